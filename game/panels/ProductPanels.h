#pragma once

// The panels of the solar cells, the sawmill, the farm and the import
// firm inside frmGebaeudeInfo: fixed sales, trades and unit purchases for the
// player at this machine.

#include "Controls.h"

#include <array>

namespace torvane {

// One sale row: 1000 of a product for 200 money (product 1 energy, 2 wood, 3 food).
class SalePanel : public forms::PictureBox {
    Q_OBJECT
public:
    SalePanel(QWidget* parent, int product);

    forms::Label* lblSellProducts;
    forms::Image* btnSell;

    void Load();
};

class ImportfirmaPanel : public forms::PictureBox {
    Q_OBJECT
public:
    explicit ImportfirmaPanel(QWidget* parent);

    forms::Label* lblSellProducts4;
    forms::Label* lblBuyProducts;
    forms::Label* lblBuyUnits;
    forms::Label* lblSoldiers;
    forms::Label* lblShips;
    std::array<forms::Image*, 6> btnTrade;
    forms::Image* btnBuyU1;
    forms::Image* btnBuyU2;
    forms::Label* txtBuyU1;
    forms::Label* txtBuyU2;

    void Load();
};

} // namespace torvane
