#pragma once

// The bank's own panel: loans of 1000 with the interest added at once, and
// repayments of 1000, for the player at this machine.

#include "Controls.h"

namespace torvane {

class BankPanel : public forms::PictureBox {
    Q_OBJECT
public:
    explicit BankPanel(QWidget* parent);

    // Shows the panel for a bank of this level.
    void Fill(int level);
    void Load();

    forms::Label* lblAddBorrow;
    forms::Image* ImageBtn1;
    forms::Label* lblKredit;
    forms::Label* lblCurrentBorrow;
    forms::Label* lblKreditrahmen;
    forms::Label* lblZinssatz;
    forms::Label* lblInterest;
    forms::Label* lblRemoveBorrow;
    forms::Image* ImageBtn2;
    forms::Label* lblAttention;

private:
    void borrow();
    void payBack();
    void showDebt(int debt);

    int rate_ = 0;
};

} // namespace torvane
