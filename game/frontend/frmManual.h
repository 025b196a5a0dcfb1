#pragma once

// The manual: the local page anleitung/index.html in a viewer.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <QTextBrowser>

namespace torvane {

// Shows local pages only: it loads no remote resource and opens no outside link.
class LocalPageBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit LocalPageBrowser(QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
};

class frmManual : public forms::Form {
    Q_OBJECT
public:
    frmManual();

    forms::Label* Fenstertitel;
    LocalPageBrowser* WB1;
    // ImageBtn(0) and TextBtn(0): cancel.
    forms::HoverButtons* Buttons;
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }

    void Btn_Click(int Index);

protected:
    void Form_Load() override;
    void Form_MouseMove() override;
};

} // namespace torvane
