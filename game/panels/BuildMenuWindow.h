#pragma once

// What the land and the water build menu share: one picture and one caption per
// kind, the lot they were opened for, and the choice that opens frmCreate.

#include "Controls.h"
#include "Form.h"
#include "Language.h"

#include <string>
#include <vector>

namespace torvane {

class BuildMenuWindow : public forms::Form {
    Q_OBJECT
public:
    using KindText = std::string clsLanguage::*;

    // Opens the menu for the lot when the player is the current player and owns it;
    // otherwise closes it.
    void ShowBuildMenu(int Spielernummer, int Gebaeudenummer);
    int Lot() const { return lot_; }

    // Kind k (1..) in menu order; element 0 is not used.
    std::vector<forms::Image*> imgBuilding;
    std::vector<forms::Label*> lblBuilding;

protected:
    BuildMenuWindow(int width, std::vector<KindText> kinds);
    void Form_Load() override;
    void Form_MouseMove() override;
    // After a kind was chosen: the land menu hides, the water menu unloads.
    virtual void AfterChoice() = 0;

private:
    void choose(int kind);

    std::vector<KindText> kinds_;
    int lot_ = 0;
};

} // namespace torvane
