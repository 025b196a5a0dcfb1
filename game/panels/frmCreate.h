/*
 * Declares a form that keeps one pending building between InitializeMenu and the click that builds
 * it or goes back.
 */
#pragma once

// The build confirmation: kind, level, description and price of the building
// chosen in a build menu, with create and cancel.

#include "Controls.h"
#include "Form.h"
#include "PanelCommon.h"
#include "Ressourcen.h"

#include <array>
#include <cstdint>
#include <string>

namespace torvane {

class frmCreate : public forms::Form {
    Q_OBJECT
public:
    frmCreate();

    void InitializeMenu(int Gebaeudenummer, int Spielernummer, const std::string& Gebaeudename);

    // Set by InitializeMenu once its arguments are accepted. The 0 means no lot chosen yet, which
    // create refuses.
    uint8_t SelGebaeude = 0;
    uint8_t BoxSpielernummer = 0;
    std::string BoxGName;

    forms::Label* lblSelectedBuilding;
    forms::Label* lblSelectedDescribtion;
    forms::Image* imgCreate;
    forms::Label* txtCreate;
    // The four cost labels are the ones inside priceBoxes_, not extra widgets.
    forms::Label* costGeld;
    forms::Label* costEnergie;
    forms::Label* costHolz;
    forms::Label* costNahrung;
    std::array<forms::Image*, 1> ImageBtn;
    std::array<forms::Label*, 1> TextBtn;

protected:
    void Form_Load() override;
    void Form_MouseMove() override;

private:
    void create();
    void cancel();
    void highlight(bool createButton, bool cancelButton);

    // The price shown and later charged by create; it is not looked up again at the click.
    Ressourcen price_;
    panels::PriceBoxes priceBoxes_;
    panels::HoverPicture createPicture_;
    panels::HoverPicture cancelPicture_;
};

} // namespace torvane
