#include "frmManual.h"

#include "Look.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "frmMainMenu.h"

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

frmManual::frmManual() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, 167, 108);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
    WB1 = new LocalPageBrowser(this);
    WB1->setGeometry(167, 145, 654, 384);
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    Buttons->Add({167, 532}, {203, 537}, forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmManual::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
}

void frmManual::Form_Load() {
    Place(ScreenOffset, ScreenOffset);
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(UpperCase(text.L_MAINMENU_MANUAL));
    Buttons->Caption(0).SetCaption(text.L_MPLAYER_CANCEL);
    auto page = ProgramFolder() / "anleitung" / "index.html";
    WB1->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

void frmManual::Btn_Click(int) {
    ReturnToMainMenu(*this);
}

void frmManual::Form_MouseMove() {
    Buttons->Highlight(-1);
}

} // namespace torvane
