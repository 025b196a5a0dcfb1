/*
 * Sets up a small window with a boxed text field beside a colour field, and hides it as soon as
 * the mouse moves over either.
 */
#include "frmQuickInfo.h"

#include "PanelCommon.h"

namespace torvane {

frmQuickInfo::frmQuickInfo() {
    resize(71, 28);
    lblUnits = panels::MakeLabel(this, {4, 5, 23, 17}, 8.25, Qt::white);
    lblUnits->setFrameShape(QFrame::Box);
    lblUnits->SetCaption("0");
    BesitzerK = new forms::PictureBox(this, 28, 5, 38, 17, QColor(128, 128, 128));
    auto* border = new forms::Shape(this, 28, 5, 38, 17);
    // The frame covers BesitzerK exactly, so without this it would take the mouse moves that hide
    // the window.
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(lblUnits, &forms::Label::mouseMoved, this, &frmQuickInfo::Hide);
    connect(BesitzerK, &forms::PictureBox::mouseMoved, this, &frmQuickInfo::Hide);
}

void frmQuickInfo::Form_Load() {
    SetSkin(panels::ArtFile("quickinfo.png"));
}

} // namespace torvane
