/*
 * Builds the panels that sell products, trade them against money and buy units. Each row is laid
 * out from fixed captions, and its button is tied to an entry of Exchanges; a click passes that
 * entry to TryExchange for the acting player. The captions are plain text, separate from the sums
 * charged, so a changed exchange needs its caption changed here too. The panels start hidden, and
 * Load fills in the translated texts.
 */
#include "ProductPanels.h"

#include "Economy.h"
#include "Look.h"
#include "PanelCommon.h"
#include "Shared.h"
#include "Text.h"

#include <string>

namespace torvane {

namespace {

// Indexed by resource number, in the same order as the files of ResourceIcon.
const std::array<QColor, 4> resourceColors = {panels::MoneyColor, panels::EnergyColor,
                                              panels::WoodColor, panels::FoodColor};

// The label stays empty until the panel's Load; the white rule runs 20 pixels below its top.
forms::Label* heading(QWidget* parent, int left, int top, int ruleLength) {
    forms::Label* label = panels::MakeLabel(parent, {left, top, 0, 0}, 8.25, forms::CaptionNormal);
    new forms::Line(parent, left, top + 20, left + ruleLength, top + 20, Qt::white);
    return label;
}

// An amount with its resource's icon to its left (resource 0 money .. 3 food).
void amount(QWidget* parent, int left, int top, int resource, const char* caption) {
    // The icon is 16 pixels wide, so it ends exactly where the text begins.
    panels::ResourceIcon(parent, left - 16, top, resource);
    panels::MakeLabel(parent, {left, top, 0, 0}, 8.25, resourceColors[resource])
        ->SetCaption(caption);
}

// "1000" of one resource, an arrow and the amount it brings of another, and the button.
forms::Image* tradeRow(QWidget* parent, int left, int top, int from, const char* fromAmount, int to,
                       const char* toAmount, int buttonLeft) {
    // Both amounts leave 16 pixels for their icon: with left 0 the icons start at 8 and 88, the
    // texts at 24 and 104, and the arrow fills 68 to 84.
    amount(parent, left + 24, top, from, fromAmount);
    auto* arrow = new forms::Image(parent, left + 68, top + 4, 16, 8, true);
    arrow->SetPicture(panels::ArtPicture("arrow.png"));
    amount(parent, left + 104, top, to, toAmount);
    auto* button = new forms::Image(parent, buttonLeft, top - 4, 23, 23, true);
    button->SetPicture(panels::ArtPicture("ok_unselected.png"));
    return button;
}

// The exchange is captured by reference and must outlive the control. The player is read at the
// click, not at construction, and an uncovered exchange simply changes nothing.
void exchangeOnClick(forms::ClickableLabel* control, const Exchange& exchange) {
    QObject::connect(control, &forms::ClickableLabel::clicked, control, [&exchange] {
        panels::PanelClicked();
        TryExchange(panels::ActingPlayer(), exchange);
    });
}

} // namespace

// The product number picks both the icon and the exchange, so it must be 1..3.
SalePanel::SalePanel(QWidget* parent, int product) : PictureBox(parent, 212, 36, 522, 222) {
    lblSellProducts = heading(this, 0, 0, 360);
    btnSell = tradeRow(this, 0, 28, product, "1000", 0, "200", 152);
    exchangeOnClick(btnSell, Exchanges::Sell(product));
    hide();
}

void SalePanel::Load() {
    lblSellProducts->SetCaption(UpperCase(Language().L_BTEXT_EX3_DESCRIBTION));
}

ImportfirmaPanel::ImportfirmaPanel(QWidget* parent) : PictureBox(parent, 212, 36, 522, 222) {
    lblSellProducts4 = heading(this, 0, 0, 200);
    lblBuyProducts = heading(this, 216, 0, 200);
    for (int i = 0; i < 3; ++i) {
        // The left column sells product i + 1 and the right one buys it, matching the index order
        // of Exchanges::Trade. For i = 1, button 1 gives 1000 wood for 750 money and button 4
        // gives 1000 money for 750 wood.
        btnTrade[i] = tradeRow(this, 0, 28 + 24 * i, i + 1, "1000", 0, "750", 152);
        btnTrade[i + 3] = tradeRow(this, 216, 28 + 24 * i, 0, "1000", i + 1, "750", 368);
    }
    for (int i = 0; i < 6; ++i)
        exchangeOnClick(btnTrade[i], Exchanges::Trade(i));

    lblBuyUnits = heading(this, 0, 104, 360);
    lblSoldiers = panels::MakeLabel(this, {8, 132, 0, 0}, 8.25, Qt::white);
    lblShips = panels::MakeLabel(this, {8, 168, 0, 0}, 8.25, Qt::white);
    amount(this, 80, 132, 0, "300");
    amount(this, 136, 132, 3, "50");
    amount(this, 80, 168, 0, "300");
    amount(this, 136, 168, 2, "50");
    btnBuyU1 = new forms::Image(this, 174, 128, 150, 23, true);
    btnBuyU2 = new forms::Image(this, 174, 164, 150, 23, true);
    txtBuyU1 = panels::MakeLabel(this, {207, 132, 0, 0}, 8.25, forms::CaptionNormal);
    txtBuyU2 = panels::MakeLabel(this, {207, 168, 0, 0}, 8.25, forms::CaptionNormal);
    // The caption lies on top of the button picture, so both need the click; otherwise a click on
    // the words would buy nothing.
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(btnBuyU1),
                                           static_cast<forms::ClickableLabel*>(txtBuyU1)})
        exchangeOnClick(control, Exchanges::BuyUnit(1));
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(btnBuyU2),
                                           static_cast<forms::ClickableLabel*>(txtBuyU2)})
        exchangeOnClick(control, Exchanges::BuyUnit(2));
    hide();
}

void ImportfirmaPanel::Load() {
    const clsLanguage& text = Language();
    lblSellProducts4->SetCaption(UpperCase(text.L_BTEXT_EX3_DESCRIBTION));
    lblBuyProducts->SetCaption(UpperCase(text.L_BTEXT_EX3_DESCRIBTION2));
    lblBuyUnits->SetCaption(UpperCase(text.L_INTERFACE_2_UNITS));
    txtBuyU1->SetCaption(text.L_INTERFACE_2_BUYUNIT);
    txtBuyU2->SetCaption(text.L_INTERFACE_2_BUYUNIT);
    lblSoldiers->SetCaption(text.L_INTERFACE_2_SOLDIERS);
    lblShips->SetCaption(text.L_INTERFACE_2_SHIPS);
}

} // namespace torvane
