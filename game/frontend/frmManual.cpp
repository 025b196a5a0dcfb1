#include "frmManual.h"

#include "Look.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Text.h"

namespace torvane {

LocalPageBrowser::LocalPageBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
}

// Relative names resolve against the page shown; what is not a file on this
// machine is neither loaded nor followed.
QVariant LocalPageBrowser::loadResource(int type, const QUrl& name) {
    QUrl resolved = source().resolved(name);
    return resolved.isLocalFile() ? QTextBrowser::loadResource(type, resolved) : QVariant();
}

void LocalPageBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    QUrl resolved = source().resolved(name);
    if (resolved.isLocalFile())
        QTextBrowser::doSetSource(resolved, type);
}

frmManual::frmManual() : MenuSubScreen({167, 108}) {
    WB1 = new LocalPageBrowser(this);
    WB1->setGeometry(167, 145, 654, 384);
    AddCancelButton({167, 532});
}

void frmManual::Form_Load() {
    ShowTexts(UpperCase(Language().L_MAINMENU_MANUAL));
    auto page = ProgramFolder() / "anleitung" / "index.html";
    WB1->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

} // namespace torvane
