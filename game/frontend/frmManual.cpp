/*
 * Shows a page from disk in a browser widget that refuses whatever does not resolve to a local
 * file. Form_Load builds the page's path, loads it, widens its lines and scrolls to the section of
 * the selected language; if the page is missing, a plain message takes its place.
 */
#include "frmManual.h"

#include "Look.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Text.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <filesystem>

namespace torvane {

// With external opening off, a clicked link goes through setSource and so reaches the check in
// doSetSource.
LocalPageBrowser::LocalPageBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
}

// Relative names resolve against the page shown; what is not a file on this
// machine is neither loaded nor followed.
QVariant LocalPageBrowser::loadResource(int type, const QUrl& name) {
    // A relative name such as a.png beside anleitung/index.html becomes a file address in that
    // folder, while a full web address stays itself and yields an empty QVariant.
    QUrl resolved = source().resolved(name);
    return resolved.isLocalFile() ? QTextBrowser::loadResource(type, resolved) : QVariant();
}

void LocalPageBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    QUrl resolved = source().resolved(name);
    if (resolved.isLocalFile())
        QTextBrowser::doSetSource(resolved, type);
}

namespace {

// Dark like the page and the skin, without the light frame and scroll bars.
const char* const BrowserStyle = R"(
QTextBrowser { background: #000010; color: #d8d8ff; border: none; }
QScrollBar:vertical { background: #000010; width: 12px; border: 1px solid #404080; }
QScrollBar:horizontal { background: #000010; height: 12px; border: 1px solid #404080; }
QScrollBar::handle { background: #5050a0; border: 1px solid #8080ff; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

constexpr int LineHeightPercent = 135;

void spaceLines(QTextDocument& page) {
    QTextCursor all(&page);
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(LineHeightPercent, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
}

} // namespace

frmManual::frmManual() : MenuSubScreen({167, 108}) {
    WB1 = new LocalPageBrowser(this);
    WB1->setGeometry(167, 145, 654, 384);
    WB1->setFrameShape(QFrame::NoFrame);
    WB1->setStyleSheet(BrowserStyle);
    AddCancelButton({167, 532});
}

void frmManual::Form_Load() {
    ShowTexts(UpperCase(Language().L_MAINMENU_MANUAL));
    const auto page = ProgramFolder() / "anleitung" / "index.html";
    std::error_code error;
    // The overload with an error code returns false on a failed lookup instead of throwing, so
    // such an error also ends in the message.
    if (!std::filesystem::is_regular_file(page, error)) {
        WB1->setPlainText(QString::fromStdString("Manual page not found / Anleitung nicht gefunden: " +
                                                 page.string()));
        return;
    }
    // The order matters: loading replaces the document's content and its formats, and the spacing
    // moves the sections, so the scroll to the anchor has to come last.
    WB1->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    spaceLines(*WB1->document());
    // The page has a section per language, marked with the language's name.
    WB1->scrollToAnchor(QString::fromStdString(Language().SelectedLanguage).toLower());
}

} // namespace torvane
