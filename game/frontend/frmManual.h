#pragma once

// The manual: the local page anleitung/index.html in a viewer styled like the
// skin, opened at the section of the player's language.

#include "MenuSubScreen.h"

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

class frmManual : public MenuSubScreen {
    Q_OBJECT
public:
    frmManual();

    LocalPageBrowser* WB1;

protected:
    void Form_Load() override;
};

} // namespace torvane
