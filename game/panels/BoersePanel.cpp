/*
 * Draws the share values of seven companies and trades one share per click. Fill is the entry
 * point: it names the players' companies, hides the trading controls of empty slots, has fillChart
 * turn the value histories into segments for BoerseChart, and fixes the prices for the exchange's
 * level. buy and sell use these stored prices until the next Fill. Arrays are indexed by company
 * number, from 1, while the columns on screen follow the order given by ColumnCompany.
 */
#include "BoersePanel.h"

#include "Look.h"
#include "MessageBox.h"
#include "PanelCommon.h"
#include "Shared.h"
#include "Shares.h"
#include "Text.h"

#include <QPainter>
#include <algorithm>

namespace torvane {

namespace {

const std::array<QColor, 8> lineColors = {QColor(),
                                          QColor(255, 0, 0),
                                          QColor(0, 255, 0),
                                          QColor(0, 0, 255),
                                          QColor(255, 255, 0),
                                          QColor(255, 128, 0),
                                          QColor(0, 255, 255),
                                          QColor(255, 0, 255)};

// Company 3 gets a darker blue than its line; the others share the line colour.
QColor markerColor(int company) {
    return company == 3 ? QColor(0, 0, 192) : lineColors[company];
}

// A company's name stands between its marker's top and the holdings box.
constexpr int NameHeight = 10;

// Read from element 5 on: companies 1 to 4 get their players' names in Fill.
const std::array<const char*, 8> exchangeNames = {
    "", "", "", "", "", "Fruity Orange", "Cyan Dream", "Tinky Pink"};

} // namespace

BoerseChart::BoerseChart(QWidget* parent) : QWidget(parent) {
    setGeometry(45, 1, Boerse::ChartWidth, Boerse::ChartHeight);
}

void BoerseChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(224, 224, 224));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(0, StartLineY), QPointF(476, StartLineY));
    // Later companies are painted over earlier ones, so where lines meet the higher number shows.
    // The start line lies beneath them.
    for (int company = 1; company <= Boerse::Companies; ++company) {
        p.setPen(QPen(lineColors[company], 2));
        for (int i = 1; i <= Boerse::ChartSegments; ++i) {
            const Segment& s = Spieler[company][i];
            if (s.visible)
                p.drawLine(QPointF(Boerse::SegmentLeft(company, i), s.y1),
                           QPointF(Boerse::SegmentRight(company, i), s.y2));
        }
    }
}

BoersePanel::BoersePanel(QWidget* parent) : PictureBox(parent, 212, 36, 524, 222) {
    Picture1 = new BoerseChart(this);
    static const char* const axis[] = {"10000", "8750", "7500", "6250", "5000",
                                       "3750",  "2500", "1250", "0"};
    static const int axisTops[] = {-1, 13, 29, 45, 62, 78, 94, 110, 128};
    for (int i = 0; i < 9; ++i) {
        forms::Label* label =
            panels::MakeLabel(this, {13, axisTops[i], 29, 12}, 6, forms::CaptionNormal);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->SetCaption(axis[i]);
    }
    for (int k = 2; k <= 16; ++k) {
        // Label k stands under the end of segment k - 1: segment 1 ends at x 82 or 83 of the
        // panel, and label 2 spans 71 to 101.
        lblTurn[k] = panels::MakeLabel(this, {Boerse::TurnLabelLeft(k), 137, 30, 12}, 6,
                                       forms::CaptionNormal);
        lblTurn[k]->SetCaption(std::to_string(k - 1));
    }
    lblBoerseText = panels::MakeLabel(this, {4, 144, 0, 0}, 8.25, Qt::white);

    for (int column = 0; column < Boerse::Companies; ++column) {
        // The column sets the position, the company number k the array slot: column 0 holds
        // company 7, column 3 company 1.
        const int k = Boerse::ColumnCompany(column);
        const int x = Boerse::ColumnLeft(column);
        if (column > 0)
            new forms::Line(this, x, 154, x, 220, forms::CaptionNormal);
        auto* marker = new forms::Shape(this, x + 2, 154, 9, 29, forms::Shape::Kind::Rectangle);
        marker->SetFillColor(markerColor(k));
        markers_[k] = marker;
        // A name is cut at the next column's line rather than run over its caption.
        const int nameWidth = Boerse::ColumnLeft(column + 1) - x - 15;
        // With columns 70 apart the width is 55, so the name ends at x + 69, one pixel before the
        // next line.
        lblPLName[k] =
            panels::MakeLabel(this, {x + 14, 156, nameWidth, NameHeight}, 6, Qt::white, false);
        lblOwn[k] = panels::MakeAmountBox(this, {x + 14, 166, 45, 16}, Qt::white);
        Kauf[k] = new forms::Image(this, x + 2, 184, 16, 16, true);
        Verkauf[k] = new forms::Image(this, x + 2, 201, 16, 16, true);
        lblKauf[k] = panels::MakeLabel(this, {x + 34, 185, 35, 15}, 6.75, panels::MoneyColor);
        lblVerkauf[k] = panels::MakeLabel(this, {x + 34, 202, 35, 15}, 6.75, panels::MoneyColor);
        moneyIcons_[k] = {panels::ResourceIcon(this, x + 18, 166, 0),
                          panels::ResourceIcon(this, x + 18, 184, 0),
                          panels::ResourceIcon(this, x + 18, 201, 0)};
        if (k >= 5)
            lblPLName[k]->SetCaption(exchangeNames[k]);
        // k is captured by value, so each button keeps its own company after the loop has moved
        // on.
        connect(Kauf[k], &forms::Image::clicked, this, [this, k] { buy(k); });
        connect(Verkauf[k], &forms::Image::clicked, this, [this, k] { sell(k); });
    }
    hide();
}

void BoersePanel::Load() {
    lblBoerseText->SetCaption(UpperCase(Language().L_BTEXT_EX2_DESCRIBTION));
}

void BoersePanel::showColumn(int company, bool visible) {
    // The casts give the list one element type; a mix of label and image pointers would not deduce
    // to one.
    for (QWidget* control :
         {static_cast<QWidget*>(lblPLName[company]), static_cast<QWidget*>(lblOwn[company]),
          static_cast<QWidget*>(Kauf[company]), static_cast<QWidget*>(Verkauf[company]),
          static_cast<QWidget*>(lblKauf[company]), static_cast<QWidget*>(lblVerkauf[company])})
        control->setVisible(visible);
    for (QWidget* icon : moneyIcons_[company])
        icon->setVisible(visible);
}

void BoersePanel::Fill(int level) {
    clsGameSettings& settings = GameSettings();
    for (int player = 1; player <= 4; ++player)
        lblPLName[player]->SetCaption(settings.PlayerName(player));
    // Set before fillChart, whose update call repaints the start line too.
    Picture1->StartLineY = Boerse::ValueY(settings.GetAktien());
    // Every filling decides afresh, so a slot that is taken in a later game shows again.
    for (int player = 2; player <= 4; ++player)
        showColumn(player, settings.PlayerType(player) != 0);
    fillChart();

    const int entry = CurrentEntry(GameState().currentTurn);
    const int player = panels::ActingPlayer();
    for (int k = 1; k <= Boerse::Companies; ++k) {
        const int32_t value = Boerse::CompanyValue(k, entry);
        // At level 1 a value of 5000 buys at 650 and sells at 500; at level 3 both are 500. For a
        // level outside 1 to 3 BuyPrice gives nothing, and the stored prices and captions stay as
        // they were.
        if (std::optional<int64_t> price = Boerse::BuyPrice(value, level)) {
            buyPrice_[k] = *price;
            sellPrice_[k] = Boerse::SellPrice(value);
            lblKauf[k]->SetCaption(std::to_string(buyPrice_[k]));
            lblVerkauf[k]->SetCaption(std::to_string(sellPrice_[k]));
        }
        lblOwn[k]->SetCaption(player ? std::to_string(SharesHeld(player, k)) : "0");
    }
    show();
}

void BoersePanel::fillChart() {
    const int turn = GameState().currentTurn;
    // One segment per turn, at most 15: turn 4 shows 4, turn 20 shows 15, a negative turn none.
    const int shown = turn > 15 ? Boerse::ChartSegments : std::max(turn, 0);
    for (int k = 1; k <= Boerse::Companies; ++k) {
        // Company 1 and companies 5 to 7 have a line in any game; 2 to 4 need a player in their
        // slot.
        const bool present = k == 1 || k > 4 || GameSettings().PlayerType(k) != 0;
        for (int i = 1; i <= Boerse::ChartSegments; ++i) {
            BoerseChart::Segment& segment = Picture1->Spieler[k][i];
            segment.visible = i <= shown && present;
            if (i <= shown) {
                // Segment i joins entries i - 1 and i, so neighbouring segments meet in height and
                // entry 0 is the left end of the line.
                segment.y1 = Boerse::ValueY(Boerse::CompanyValue(k, i - 1));
                segment.y2 = Boerse::ValueY(Boerse::CompanyValue(k, i));
            }
        }
    }
    for (int k = 2; k <= 16; ++k)
        lblTurn[k]->SetCaption(std::to_string(Boerse::TurnLabelCaption(k, turn)));
    Picture1->update();
}

void BoersePanel::buy(int company) {
    panels::PanelClicked();
    const int player = panels::ActingPlayer();
    // A count past 32767 would not fit its 16-bit entry: such a buy is refused.
    if (!player || SharesHeld(player, company) >= Boerse::HoldingMax)
        return;
    // The exchange takes money and gives nothing. The share is added after it has succeeded, so a
    // refused purchase changes neither money nor holding.
    if (!TryExchange(player, {{{StockLabel::GELD, buyPrice_[company]}}, {}})) {
        const clsLanguage& text = Language();
        forms::MsgBox(text.L_BTEXT_EX2_ERROR1, forms::MsgBoxButtons::OK, text.L_BTEXT_EX2_ERROR2);
        return;
    }
    ++SharesHeld(player, company);
    lblOwn[company]->SetCaption(std::to_string(SharesHeld(player, company)));
}

void BoersePanel::sell(int company) {
    panels::PanelClicked();
    const int player = panels::ActingPlayer();
    // Keeps the count from going below zero and money from being paid for a share that is not
    // held.
    if (!player || SharesHeld(player, company) < 1)
        return;
    WriteStock(player, StockLabel::GELD, ReadStock(player, StockLabel::GELD) + sellPrice_[company]);
    --SharesHeld(player, company);
    lblOwn[company]->SetCaption(std::to_string(SharesHeld(player, company)));
}

} // namespace torvane
