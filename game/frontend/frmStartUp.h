#pragma once

// The language picker shown before the main window: a combo box of the language
// files found, confirmed by OK, its picture or Enter.

#include "Controls.h"
#include "Form.h"

namespace torvane {

class frmStartUp : public forms::Form {
    Q_OBJECT
public:
    frmStartUp();

    forms::FileListBox File1{"*.lng"};
    forms::ComboBox* cmbLangSel;
    forms::Image* Image1;
    forms::Label* TextBtn;

    // Stores a non-empty combo text as the selected language and unloads the picker.
    void Confirm();

signals:
    void confirmed();

protected:
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace torvane
