/*
 * Lets the user pick a language by name from the .lng files in the program's languages folder.
 * Form_Load fills the combo box and preselects the current language; a click on OK or Enter then
 * leads to Confirm, which stores the text, emits confirmed and unloads the window. A listener
 * tells a choice from a plain close by that signal.
 */
#include "frmStartUp.h"

#include "Look.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Skins.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace torvane {

namespace {
bool isEnter(QEvent* event) {
    // The type is tested first because the cast below holds just for key events. Both the main and
    // the keypad Enter count.
    if (event->type() != QEvent::KeyPress)
        return false;
    int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

frmStartUp::frmStartUp() : Form(Kind::TopLevel) {
    setFixedSize(198, 108);
    setWindowTitle("Torvane");
    SetSkin(SkinFile("startup.png"));

    cmbLangSel = new forms::ComboBox(this, 29, 20, 145, 21);
    cmbLangSel->setFont(forms::Tahoma(8.25));
    forms::SetColors(*cmbLangSel, forms::Rgb(128, 128, 255), Qt::black);
    forms::SetColors(*cmbLangSel->lineEdit(), forms::Rgb(128, 128, 255), Qt::black);

    Image1 = new forms::Image(this, 29, 52, 142, 36);
    Image1->LoadPicture(SkinFile("startup_ok.png"));
    TextBtn = new forms::Label(this, 29, 52, 142, 36);
    TextBtn->setAlignment(Qt::AlignCenter);
    TextBtn->SetFont(forms::Tahoma(9.75, true));
    TextBtn->SetForeColor(forms::CaptionNormal);
    TextBtn->SetCaption("OK");

    // Picture and label cover the same rectangle, so both are connected: a click counts whichever
    // of them receives it.
    connect(Image1, &forms::Image::clicked, this, &frmStartUp::Confirm);
    connect(TextBtn, &forms::Label::clicked, this, &frmStartUp::Confirm);
    // The window sees Enter before its controls do.
    cmbLangSel->installEventFilter(this);
    cmbLangSel->lineEdit()->installEventFilter(this);
}

void frmStartUp::Form_Load() {
    File1.SetPath(ProgramFolder() / "languages");
    cmbLangSel->Clear();
    for (int i = 0; i < File1.ListCount(); ++i) {
        std::string name = File1.List(i);
        // Cuts the four characters of ".lng": "german.lng" is listed as "german".
        cmbLangSel->AddItem(name.substr(0, name.size() - 4));
    }
    cmbLangSel->SetText(Language().SelectedLanguage);
    CentreOnScreen();
}

void frmStartUp::Confirm() {
    std::string chosen = cmbLangSel->Text();
    if (chosen.empty())
        return;
    Language().SelectedLanguage = chosen;
    emit confirmed();
    Unload();
}

bool frmStartUp::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event)) {
        Confirm();
        // Swallows the key, even when Confirm refused an empty text, so the combo box does not
        // handle Enter as well.
        return true;
    }
    return Form::eventFilter(watched, event);
}

void frmStartUp::keyPressEvent(QKeyEvent* event) {
    if (isEnter(event))
        Confirm();
    else
        Form::keyPressEvent(event);
}

} // namespace torvane
