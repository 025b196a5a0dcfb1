/*
 * Builds one player's turn panel from fixed twip positions, fills it on load and handles its
 * mouse, buttons and countdown. The number labels are both display and storage: Stock parses a
 * caption, SetStock writes one, and purchases, move-limit raises and the timer all work through
 * that pair. Design captions therefore count as start values until Form_Load or a later write
 * replaces them. The constructor has to run buildDesign first, because the handlers and the store
 * dereference the controls made there. Clicks and ticks run inside turns::Guarded, and two free
 * functions find the panel for a player number.
 */
#include "frmPlayer.h"

#include "HandlerGuard.h"
#include "Look.h"
#include "PanelServices.h"
#include "Shared.h"
#include "TurnPanelStocks.h"
#include "TurnsLook.h"
#include "ViewServices.h"
#include "WindowShapes.h"
#include "frmPlayerWait.h"

#include <limits>
#include <stdexcept>

namespace torvane {

using turns::Px;

namespace {

const QColor Money{255, 255, 0};
const QColor Energy{0, 255, 0};
const QColor Wood{128, 64, 0};
const QColor Food{255, 128, 128};
const QColor Red{255, 0, 0};
const QColor Navy{0, 0, 128};
// The order money, energy, wood, food is shared by the price captions, the cost boxes and the
// stocks array in raiseMoveLimit; changing it in one place puts a price under the wrong colour or
// charges the wrong stock.
const QColor PriceColour[] = {Money, Energy, Wood, Food}; // cost1..4, Label1..4, Label7..10

// A soldier costs 500 money and 100 food, a ship 500 money and 100 wood.
constexpr int UnitMoney = 500, UnitGoods = 100;
// Each raise adds one to MOVESPERTURN, so five raises take the design's 4 moves to 9.
constexpr int MaxLimitRaises = 5;
// The name's room: the design's label spans the panel; the name keeps clear of the
// left column (it ends at pixel 189) with its frame's corner, and of the top
// strip's frame on the right.
constexpr int NameDesignWidth = 992;
constexpr int NameLeft = 192;
constexpr int NameRight = 988;

// A label at a design place in twips; width 0 sizes it to its text.
forms::Label* designLabel(QWidget* window, int x, int y, int width, int height,
                          std::string_view caption, const QFont& font, const QColor& colour) {
    // Px turns twips into pixels at 15 to one, so a 1260 by 225 stock label becomes 84 by 15
    // pixels.
    auto* label = new forms::Label(window, Px(x), Px(y), Px(width), Px(height));
    label->SetFont(font);
    label->SetForeColor(colour);
    label->SetCaption(caption);
    return label;
}

// A bordered, centred box on black: the number and price boxes.
forms::Label* box(QWidget* window, int x, int y, int width, int height, std::string_view caption,
                  const QColor& colour, const QFont& font = forms::Tahoma(8.25, true)) {
    forms::Label* label = designLabel(window, x, y, width, height, caption, font, colour);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    forms::SetColors(*label, colour, Qt::black);
    return label;
}

forms::Label* stockLabel(QWidget* window, int x, std::string_view caption, const QColor& colour) {
    forms::Label* label =
        designLabel(window, x, 300, 1260, 225, caption, forms::Tahoma(9, true), colour);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A name stands centred over the panel while it fits between the corner and the
// corner's mirror image; a longer one runs from the corner on and is cut before the frame.
void placeName(forms::Label& label, const std::string& name, int shift) {
    label.SetCaption(name);
    // The centred room is 992 - 2 * 192 = 608 pixels. The width is measured with the label's own
    // font, so the font has to be set before this call, as buildDesign does.
    const bool fits =
        label.fontMetrics().horizontalAdvance(label.text()) <= NameDesignWidth - 2 * NameLeft;
    // A fitting name gets pixels 192 to 800, whose middle, 496, is also the middle of the
    // 992-pixel design. A longer one gets 192 to 988, which is 796 pixels.
    const int right = fits ? NameDesignWidth - NameLeft : NameRight;
    // Only x is shifted. The shadow's pixel downwards comes from the design places, y 30 twips
    // against 15, and label.y() keeps it.
    label.setGeometry(NameLeft + shift, label.y(), right - NameLeft, label.height());
    label.setAlignment((fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

forms::Image* icon(QWidget* window, int x, int y, int width, int height, std::string_view picture) {
    auto* image = new forms::Image(window, Px(x), Px(y), Px(width), Px(height), true);
    image->LoadPicture(turns::SkinFile(picture));
    return image;
}

} // namespace

// The control pointers have no initial values in the class, so they are set here, before Form_Load
// or any handler can use them. number_ is already set when buildDesign reads it for the width.
frmPlayer::frmPlayer(int number) : number_(number) {
    buildDesign();
}

void frmPlayer::buildDesign() {
    // frmPlayer3's design is one pixel narrower than the others'.
    resize(Px(number_ == 3 ? 14895 : 14910), Px(4935));
    SetSkin(turns::SkinFile("panel.png"));

    // The black name first, so the coloured one lies on its shadow.
    playerName2 = designLabel(this, 15, 30, 14880, 255, "", turns::StarNext(9.75), Qt::black);
    playerName1 = designLabel(this, 0, 15, 14880, 255, "", turns::StarNext(9.75), {128, 128, 255});
    playerName1->setAlignment(Qt::AlignCenter);
    playerName2->setAlignment(Qt::AlignCenter);
    buildStockStrip();
    buildLeftColumn();
    buildButtons();

    TurnTimer = new forms::Timer(this, 1000, false);
    // Each tick takes one off the number in TURNTIME, so the label itself holds the time left.
    connect(TurnTimer, &forms::Timer::tick, this, &frmPlayer::TurnTimer_Timer);
}

// The top strip: the stocks and the share value, each with its icon.
void frmPlayer::buildStockStrip() {
    // These captions are placeholders. They start with a letter, so CaptionNumber reads them as 0
    // until a number is written.
    GELD = stockLabel(this, 2895, "G_GELD", Money);
    ENERGIE = stockLabel(this, 4440, "G_ENERGIE", Energy);
    HOLZ = stockLabel(this, 5985, "G_HOLZ", Wood);
    NAHRUNG = stockLabel(this, 7530, "G_NAHRUNG", Food);
    dAKTIENWERT = stockLabel(this, 11850, "+ G_DELTA%", Energy);
    AKTIENWERT = stockLabel(this, 13395, "G_AKTIEN", Qt::white);
    const char* stockIcons[] = {"icon_money.png", "icon_energy.png", "icon_wood.png",
                                "icon_food.png",  "icon_delta.png",  "icon_shares.png"};
    // Each icon stands one pixel right of its label: the money label ends at 2895 + 1260 = 4155
    // twips and its icon starts at 4170. Image is filled from element 1, and element 0 stays null.
    const int iconX[] = {4170, 5715, 7260, 8805, 13125, 14670};
    for (int i = 0; i < 6; ++i)
        Image[i + 1] = icon(this, iconX[i], 300, 240, 225, stockIcons[i]);
}

// The left column: units with their prices, moves, the move limit and the clock.
void frmPlayer::buildLeftColumn() {
    const QFont heading = forms::Tahoma(8.25, true);
    lblUnits = designLabel(this, 120, 285, 0, 0, "L_UNITS", heading, Qt::white);
    new forms::Line(this, Px(120), Px(510), Px(2670), Px(510), Navy);
    Image[7] = icon(this, 120, 555, 240, 240, "icon_soldier.png");
    lblSoldiers = designLabel(this, 390, 585, 0, 0, "L_SOLDIERS", heading, Qt::white);
    // The 8 here, the 4 in UNITS2 and the 4 in MOVESPERTURN are more than sample text: Form_Load
    // does not write these labels, so the captions are the player's starting numbers.
    UNITS1 = box(this, 120, 840, 555, 270, "8", Qt::white);
    Image[8] = icon(this, 120, 1260, 240, 240, "icon_ship.png");
    lblShips = designLabel(this, 390, 1290, 0, 0, "L_SHIPS", heading, Qt::white);
    UNITS2 = box(this, 120, 1560, 555, 270, "4", Qt::white);

    // The steps of 495 twips equal the box width, so the four price boxes stand edge to edge.
    const int priceX[] = {720, 1215, 1710, 2205};
    forms::Label** soldierPrice[] = {&Label1, &Label2, &Label3, &Label4};
    forms::Label** shipPrice[] = {&Label7, &Label8, &Label9, &Label10};
    // These unit prices are for display only. buyUnit charges UnitMoney and UnitGoods, so a price
    // change has to be made in both places.
    const char* soldierCaption[] = {"500", "0", "0", "100"};
    const char* shipCaption[] = {"500", "0", "100", "0"};
    for (int i = 0; i < 4; ++i) {
        *soldierPrice[i] = box(this, priceX[i], 1020, 495, 210, soldierCaption[i], PriceColour[i]);
        *shipPrice[i] = box(this, priceX[i], 1725, 495, 210, shipCaption[i], PriceColour[i]);
    }

    lblMovement = designLabel(this, 120, 2145, 0, 0, "L_MOVEMENT", heading, Qt::white);
    new forms::Line(this, Px(120), Px(2370), Px(2670), Px(2370), Navy);
    ALREADYMOVED = box(this, 120, 2430, 555, 270, "0", Qt::white);
    lblMoved = designLabel(this, 720, 2475, 0, 0, "L_MOVED", heading, Qt::white);
    STILLMOVABLE = box(this, 120, 2730, 555, 270, "0", Qt::white);
    lblMovable = designLabel(this, 720, 2775, 0, 0, "L_MOVABLE", heading, Qt::white);
    lblResearch = designLabel(this, 120, 3225, 0, 0, "L_RESEARCH", heading, Qt::white);
    new forms::Line(this, Px(120), Px(3465), Px(2670), Px(3465), Navy);
    MOVESPERTURN = box(this, 120, 3495, 555, 270, "4", Qt::white);
    lblMovelimit = designLabel(this, 720, 3480, 0, 0, "L_MOVELIMIT", heading, Qt::white);
    const int costX[] = {360, 855, 1350, 1860};
    // Unlike the unit prices, these captions are the real prices: raiseMoveLimit parses them to
    // check and charge the stocks.
    const char* costCaption[] = {"2000", "200", "200", "200"};
    for (int i = 0; i < 4; ++i)
        cost[i + 1] = box(this, costX[i], 4050, 495, 210, costCaption[i], PriceColour[i]);
    TURNTIME = box(this, 120, 4455, 600, 345, "120", Qt::white, forms::Tahoma(11.25, true));
}

// Buttons 0-3 and the hidden button 4 that stands for the window's background.
void frmPlayer::buildButtons() {
    Buttons = new forms::HoverButtons(this, turns::SkinFile("button_selected.png"),
                                      turns::SkinFile("button_unselected.png"));
    struct ButtonPlace {
        int x, y, width, height, captionX, captionY;
        const char* caption;
    };
    // The position in this list is the button's index, which TextBtn_Click switches on and
    // Form_Load uses for the captions, so a new entry in the middle would shift the meaning of
    // those after it.
    const ButtonPlace buttons[] = {{720, 780, 1980, 225, 1200, 825, "L_BUYUNIT"},
                                   {720, 1485, 1980, 225, 1200, 1530, "L_BUYUNIT"},
                                   {360, 3810, 1980, 225, 840, 3855, "L_INCREASE"},
                                   {765, 4455, 1935, 345, 1200, 4530, "L_ENDTURN"},
                                   {4920, 3720, 1980, 225, 5400, 3765, "L_ENDTURN"}};
    for (const ButtonPlace& b : buttons) {
        Buttons->Add(QRect(Px(b.x), Px(b.y), Px(b.width), Px(b.height)),
                     QPoint(Px(b.captionX), Px(b.captionY)), forms::Tahoma(8.25, true));
        // Add has just appended the button, so the last index is the new one.
        int index = Buttons->Count() - 1;
        TextBtn(index).SetCaption(b.caption);
        TextBtn(index).SetForeColor(Qt::white); // white until the first mouse move
    }
    // The entry stays in the list although it is hidden, because Form_MouseMove passes index 4 to
    // Highlight when the mouse is over no other button.
    ImageBtn(4).hide();
    TextBtn(4).hide();
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmPlayer::TextBtn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, this, &frmPlayer::TextBtn_MouseMove);
}

void frmPlayer::Form_Load() {
    RegisterTurnPanelStocks();
    const clsLanguage& language = Language();
    lblUnits->SetCaption(language.L_INTERFACE_2_UNITS);
    lblSoldiers->SetCaption(language.L_INTERFACE_2_SOLDIERS);
    lblShips->SetCaption(language.L_INTERFACE_2_SHIPS);
    TextBtn(0).SetCaption(language.L_INTERFACE_2_BUYUNIT);
    TextBtn(1).SetCaption(language.L_INTERFACE_2_BUYUNIT);
    TextBtn(2).SetCaption(language.L_INTERFACE_2_INCREASE);
    TextBtn(3).SetCaption(language.L_INTERFACE_2_ENDTURN);
    lblMovement->SetCaption(language.L_INTERFACE_2_MOVEMENT);
    lblMoved->SetCaption(language.L_INTERFACE_2_MOVED);
    lblMovable->SetCaption(language.L_INTERFACE_2_MOVABLE);
    lblMovelimit->SetCaption(language.L_INTERFACE_2_MOVELIMIT_A + "\r\n" +
                             language.L_INTERFACE_2_MOVELIMIT_B);
    lblResearch->SetCaption(language.L_INTERFACE_2_RESEARCH);

    SetPanelWindowRegion(*this);
    Place(turns::PanelLeft, turns::PanelTop);

    const std::string& name = GameSettings().PlayerName(number_);
    placeName(*playerName1, name, 0);
    placeName(*playerName2, name, 1); // the shadow, a pixel right and down

    // Only the four goods come from the settings. The share value is not written here and keeps
    // its placeholder, which reads as 0.
    const clsGameSettings& settings = GameSettings();
    SetStock(StockLabel::GELD, settings.GetGeld());
    SetStock(StockLabel::ENERGIE, settings.GetEnergie());
    SetStock(StockLabel::NAHRUNG, settings.GetNahrung());
    SetStock(StockLabel::HOLZ, settings.GetHolz());

    // This comes last because starting a turn pays income into the stock labels; the SetStock
    // calls above would overwrite it if they ran afterwards.
    if (number_ == 1)
        BeginneZug();
    else
        Hide();
}

// ---- The label store

int64_t frmPlayer::CaptionNumber(std::string_view caption) {
    // Only leading spaces are skipped, and one sign may follow. Parsing stops at the first
    // character that is no digit, so "-12%" gives -12, while "+ 5" gives 0 because of the space
    // after the sign.
    size_t at = caption.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return 0;
    bool negative = false;
    if (caption[at] == '-' || caption[at] == '+') {
        negative = caption[at] == '-';
        ++at;
    }
    int64_t value = 0;
    for (; at < caption.size() && caption[at] >= '0' && caption[at] <= '9'; ++at) {
        int digit = caption[at] - '0';
        // The test runs before the multiplication, since signed overflow is undefined.
        // 922337203685477580 followed by 7 still fits as the largest int64_t; followed by 8 it
        // returns the limit for its sign, which for a minus is exactly the right value.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

forms::Label& frmPlayer::StockControl(StockLabel label) const {
    switch (label) {
    case StockLabel::GELD:
        return *GELD;
    case StockLabel::ENERGIE:
        return *ENERGIE;
    case StockLabel::HOLZ:
        return *HOLZ;
    case StockLabel::NAHRUNG:
        return *NAHRUNG;
    case StockLabel::AKTIENWERT:
        return *AKTIENWERT;
    case StockLabel::UNITS1:
        return *UNITS1;
    case StockLabel::UNITS2:
        return *UNITS2;
    case StockLabel::MOVESPERTURN:
        return *MOVESPERTURN;
    case StockLabel::ALREADYMOVED:
        return *ALREADYMOVED;
    case StockLabel::STILLMOVABLE:
        return *STILLMOVABLE;
    case StockLabel::TURNTIME:
        return *TURNTIME;
    }
    // Reached only by a value outside the listed labels. With no default case, a compiler can warn
    // when a new StockLabel is not handled above.
    throw std::out_of_range("no such stock label");
}

int64_t frmPlayer::Stock(StockLabel label) const {
    return CaptionNumber(StockControl(label).Caption());
}

void frmPlayer::SetStock(StockLabel label, int64_t value) {
    StockControl(label).SetCaption(std::to_string(value));
}

// ---- Hover, buttons and the timer

void frmPlayer::Form_MouseMove() {
    TextBtn_MouseMove(4);
}

void frmPlayer::TextBtn_MouseMove(int Index) {
    Buttons->Highlight(Index);
    // Both services may be absent, so each pointer is tested before use.
    if (PanelServices* panels = GetPanelServices())
        panels->HidePanel(Panel::QuickInfo);
    if (ViewServices* view = GetViewServices())
        view->SetBuildMenuActive(true);
}

void frmPlayer::TextBtn_Click(int Index) {
    turns::Guarded("frmPlayer.TextBtn_Click", [&] {
        switch (Index) {
        case 0:
            buyUnit(StockLabel::UNITS1, StockLabel::NAHRUNG);
            break;
        case 1:
            buyUnit(StockLabel::UNITS2, StockLabel::HOLZ);
            break;
        case 2:
            raiseMoveLimit();
            break;
        case 3:
            endTurn();
            break;
        default:
            break;
        }
    });
}

// Nothing happens when the stocks fall short.
void frmPlayer::buyUnit(StockLabel units, StockLabel secondStock) {
    // Both stocks are checked before anything is written, so a refused purchase changes nothing.
    // Exact amounts are enough: with 500 money and 100 food a soldier leaves both at 0 and takes
    // UNITS1 from 8 to 9.
    if (Stock(StockLabel::GELD) < UnitMoney || Stock(secondStock) < UnitGoods)
        return;
    SetStock(units, Stock(units) + 1);
    SetStock(StockLabel::GELD, Stock(StockLabel::GELD) - UnitMoney);
    SetStock(secondStock, Stock(secondStock) - UnitGoods);
}

void frmPlayer::raiseMoveLimit() {
    const StockLabel stocks[] = {StockLabel::GELD, StockLabel::ENERGIE, StockLabel::HOLZ,
                                 StockLabel::NAHRUNG};
    // All four stocks have to cover their price before the first is charged, or a raise could be
    // paid in part and then refused.
    for (int i = 0; i < 4; ++i)
        if (Stock(stocks[i]) < CaptionNumber(cost[i + 1]->Caption()))
            return;
    if (LimitRaises >= MaxLimitRaises)
        return;
    // The charge has to come before the captions change below, because the price is read from
    // them.
    for (int i = 0; i < 4; ++i)
        SetStock(stocks[i], Stock(stocks[i]) - CaptionNumber(cost[i + 1]->Caption()));
    SetStock(StockLabel::MOVESPERTURN, Stock(StockLabel::MOVESPERTURN) + 1);
    // The extra move also counts for the current turn, not just for later ones.
    SetStock(StockLabel::STILLMOVABLE, Stock(StockLabel::STILLMOVABLE) + 1);

    int raises = ++LimitRaises;
    // The new price follows from the number of raises: after the first it is 3000 money and 300 of
    // each other good. The fifth and last raise costs 6000 and 600.
    cost[1]->SetCaption(std::to_string(2000 + 1000 * raises));
    for (int i = 2; i <= 4; ++i)
        cost[i]->SetCaption(std::to_string(200 + 100 * raises));
    // After the last raise the prices and the button disappear. The LimitRaises test above still
    // holds the limit if a click for index 2 arrives by another way.
    if (raises == MaxLimitRaises) {
        for (int i = 1; i <= 4; ++i)
            cost[i]->hide();
        TextBtn(2).hide();
        ImageBtn(2).hide();
    }
}

void frmPlayer::TurnTimer_Timer() {
    turns::Guarded("frmPlayer.TurnTimer", [&] {
        int64_t left = Stock(StockLabel::TURNTIME) - 1;
        SetStock(StockLabel::TURNTIME, left);
        // From 120, the ticks show 119 down to 11 in white and 10 down to 0 in red. The colour is
        // set on every tick, so a refilled clock turns white again by itself.
        TURNTIME->SetForeColor(left > 10 ? QColor(Qt::white) : Red);
        if (number_ != 1 && left > 10)
            forms::Instance<frmPlayerWait>().Hide();
        // A turn that starts at 0 or below ends on its next tick instead of never.
        if (left <= 0)
            endTurn();
    });
}

// ---- The four panels

frmPlayer* LoadedTurnPanel(int player) {
    // IsLoaded is asked first because Instance would create and load the panel, and loading panel
    // 1 starts its turn in Form_Load.
    switch (player) {
    case 1:
        return forms::IsLoaded<frmPlayer1>() ? &forms::Instance<frmPlayer1>() : nullptr;
    case 2:
        return forms::IsLoaded<frmPlayer2>() ? &forms::Instance<frmPlayer2>() : nullptr;
    case 3:
        return forms::IsLoaded<frmPlayer3>() ? &forms::Instance<frmPlayer3>() : nullptr;
    case 4:
        return forms::IsLoaded<frmPlayer4>() ? &forms::Instance<frmPlayer4>() : nullptr;
    default:
        return nullptr;
    }
}

// Use this when the panel has to exist, as it loads a missing one. A number outside 1 to 4 throws
// here, where LoadedTurnPanel returns nullptr.
frmPlayer& TurnPanel(int player) {
    switch (player) {
    case 1:
        return forms::Instance<frmPlayer1>();
    case 2:
        return forms::Instance<frmPlayer2>();
    case 3:
        return forms::Instance<frmPlayer3>();
    case 4:
        return forms::Instance<frmPlayer4>();
    default:
        throw std::out_of_range("no turn panel for this player");
    }
}

} // namespace torvane
