/*
 * Lends and takes back money in fixed portions, with the debt kept in GameState and the money in
 * the player's stocks. Fill must run before the buttons are used: it sets the interest rate for
 * the bank's level, shows the current debt and loads the captions. Clicks then go to borrow and
 * payBack, which take the arithmetic from Bank and redraw the debt through showDebt.
 */
#include "BankPanel.h"

#include "Economy.h"
#include "Look.h"
#include "MessageBox.h"
#include "PanelCommon.h"
#include "Shared.h"
#include "Text.h"

namespace torvane {

namespace {

forms::Label* whiteText(QWidget* parent, int left, int top) {
    return panels::MakeLabel(parent, {left, top, 0, 0}, 8.25, Qt::white);
}

forms::Label* moneyBox(QWidget* parent, int left, int top, const QColor& color, const char* text) {
    // The icon stands 18 pixels left of the box: a box at 40 has its icon at 22.
    panels::ResourceIcon(parent, left - 18, top, 0);
    forms::Label* box = panels::MakeAmountBox(parent, {left, top, 69, 16}, color, 8.25);
    box->SetCaption(text);
    return box;
}

} // namespace

BankPanel::BankPanel(QWidget* parent) : PictureBox(parent, 212, 36, 522, 222) {
    lblAddBorrow = whiteText(this, 4, 0);
    new forms::Line(this, 0, 20, 360, 20, Qt::white);
    ImageBtn1 = new forms::Image(this, 0, 25, 20, 20, true);
    moneyBox(this, 40, 26, panels::MoneyColor, "1000");
    lblKredit = moneyBox(this, 136, 26, Qt::white, "0");
    lblCurrentBorrow = whiteText(this, 224, 26);
    moneyBox(this, 136, 44, panels::MoneyColor, "10000");
    lblKreditrahmen = whiteText(this, 224, 44);
    lblZinssatz = panels::MakeAmountBox(this, {136, 61, 45, 16}, Qt::white, 8.25);
    whiteText(this, 184, 62)->SetCaption("%");
    lblInterest = whiteText(this, 224, 61);

    lblRemoveBorrow = whiteText(this, 4, 88);
    new forms::Line(this, 0, 108, 360, 108, Qt::white);
    ImageBtn2 = new forms::Image(this, 0, 113, 20, 20, true);
    moneyBox(this, 40, 114, panels::MoneyColor, "1000");
    lblAttention = new forms::Label(this, 0, 144, 360, 29);
    lblAttention->SetFont(forms::Tahoma(8.25));
    lblAttention->SetForeColor(Qt::white);
    lblAttention->setWordWrap(true);

    connect(ImageBtn1, &forms::Image::clicked, this, &BankPanel::borrow);
    connect(ImageBtn2, &forms::Image::clicked, this, &BankPanel::payBack);
    hide();
}

// Runs at each filling, so the captions follow the language loaded at that time.
void BankPanel::Load() {
    const clsLanguage& text = Language();
    lblAddBorrow->SetCaption(UpperCase(text.L_BTEXT_EX_ADD_BORROW));
    lblCurrentBorrow->SetCaption(text.L_BTEXT_EX_CURRENT_BORROW);
    lblInterest->SetCaption(text.L_BTEXT_EX_INTEREST_RATE);
    lblKreditrahmen->SetCaption(text.L_BTEXT_EX_CREDIT_LINE);
    lblRemoveBorrow->SetCaption(UpperCase(text.L_BTEXT_EX_REMOVE_BORROW));
    lblAttention->SetCaption(text.L_BTEXT_EX_ATTENTION1 + ", " + text.L_BTEXT_EX_ATTENTION2);
}

void BankPanel::Fill(int level) {
    show();
    rate_ = Bank::InterestRate(level);
    lblZinssatz->SetCaption(std::to_string(rate_));
    const int player = panels::ActingPlayer();
    showDebt(player ? GameState().GetKredit(player) : 0);
    Load();
}

void BankPanel::showDebt(int debt) {
    lblKredit->SetCaption(std::to_string(debt));
}

void BankPanel::borrow() {
    panels::PanelClicked();
    const int player = panels::ActingPlayer();
    if (!player)
        return;
    // The debt grows by the loan plus interest, while the stock below gets the loan alone: at
    // level 1 the rate is 20, so a debt of 0 becomes 1200 for 1000 in money.
    std::optional<int> debt = Bank::Borrow(GameState().GetKredit(player), rate_);
    if (!debt) {
        const clsLanguage& text = Language();
        forms::MsgBox(text.L_BTEXT_EX_ERROR2, forms::MsgBoxButtons::OK, text.L_BTEXT_EX_ERROR1);
        return;
    }
    // Narrowed to 16 bits. Borrow refuses from the credit line on, so the debt can pass that line
    // by less than one loan with its interest.
    GameState().SetKredit(player, static_cast<int16_t>(*debt));
    showDebt(*debt);
    WriteStock(player, StockLabel::GELD, ReadStock(player, StockLabel::GELD) + Bank::LoanAmount);
}

void BankPanel::payBack() {
    panels::PanelClicked();
    const int player = panels::ActingPlayer();
    if (!player)
        return;
    const int debt = GameState().GetKredit(player);
    const int amount = Bank::RepayAmount(debt);
    // Without a debt TryExchange is not reached, and it takes nothing when the money falls short.
    // A debt of 1200 goes to 200 and then to 0, because the last payment is just the rest.
    if (debt <= 0 || !TryExchange(player, {{{StockLabel::GELD, amount}}, {}}))
        return;
    GameState().SetKredit(player, static_cast<int16_t>(debt - amount));
    showDebt(debt - amount);
}

} // namespace torvane
