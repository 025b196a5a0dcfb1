#pragma once

// The building information panel: kind, level and owner of a built lot or of the
// player's headquarters, the present and the next level, the upgrade with its
// price, and the kind's own panel (bank, exchange, sales, import firm).

#include "BankPanel.h"
#include "BoersePanel.h"
#include "Controls.h"
#include "Form.h"
#include "PanelCommon.h"
#include "ProductPanels.h"
#include "Ressourcen.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace torvane {

class frmGebaeudeInfo : public forms::Form {
    Q_OBJECT
public:
    frmGebaeudeInfo();

    // Fills the panel for lot 1..92 or the headquarters (255) of the player and shows
    // it; hides it when the player is not the current one or does not own the lot.
    void InitializeMenu(int Gebaeudenummer, int Spielernummer);

    uint8_t SelGebaeude = 0;
    uint8_t BoxSpielernummer = 0;
    static constexpr int Headquarters = 255;

    forms::Label* Fenstertitel;
    forms::Label* lblBuildname;
    forms::Image* imgBuilding;
    forms::PictureBox* pctOwner;
    // 0 the cancel button, 1 and 2 the bank's borrow and pay-back buttons.
    std::array<forms::Image*, 3> ImageBtn{};
    std::array<forms::Label*, 1> TextBtn{};
    forms::Label* lblKindPanel;
    forms::Label* lblCurrentUpgrade1;
    forms::Label* lblCurrentUpgrade2;
    forms::Label* lblCurrentDescribtion;
    forms::Image* imgUpgrade;
    forms::Label* txtUpgrade;
    forms::Label* costGeld;
    forms::Label* costEnergie;
    forms::Label* costHolz;
    forms::Label* costNahrung;
    forms::Label* lblUpgradable1;
    forms::Label* lblUpgradable2;
    forms::Label* lblUpgradeDescribtion;

    BankPanel* pctBankPanel;
    BoersePanel* pctBoersePanel;
    SalePanel* pctSolarzellePanel;
    SalePanel* pctSaegewerkPanel;
    SalePanel* pctBauernhofPanel;
    ImportfirmaPanel* pctImportfirmaPanel;

    // Whether the upgrade group is shown.
    bool UpgradeOffered() const { return upgradeOffered_; }

protected:
    void Form_Load() override;
    void Form_MouseMove() override;

private:
    void buildMainArea();
    void buildUpgradeGroup();
    void wireHover();
    void fillHeadquarters(int player);
    bool fillLot(int lot, int player);
    void showUpgradeGroup(bool shown, int nextLevel);
    void showKindPanel(int level);
    void upgrade();
    void close();

    // Every button back to its plain picture (R), and the upgrade button (U).
    void resetButtons();
    void resetUpgrade();
    void onHover(forms::ClickableLabel* control, bool blocksView, bool resetsUpgrade,
                 std::function<void()> highlight);

    int level_ = 0; // the level or stage shown
    Ressourcen upgradePrice_;
    panels::PriceBoxes priceBoxes_;
    bool upgradeOffered_ = false;
    std::vector<QWidget*> upgradeGroup_;
    panels::HoverPicture upgradePicture_;
    std::vector<panels::HoverPicture> plainButtons_;
};

} // namespace torvane
