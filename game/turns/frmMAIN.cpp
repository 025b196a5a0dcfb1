/*
 * Builds the main game window in code and keeps its player rows, clock and minimap up to date. The
 * constructor makes the controls at fixed pixel positions, and Form_Load then fills them from the
 * language, the settings and the game state, so it must run after construction and once those are
 * set. Form_Load also registers the window as board observer, and from then on changes come in
 * through the setters, while a timer drives the clock. Form_Unload stops the timer and hands the
 * observer role back.
 */
#include "frmMAIN.h"

#include "Board.h"
#include "GameMusic.h"
#include "HandlerGuard.h"
#include "Look.h"
#include "MinimapLayout.h"
#include "PanelServices.h"
#include "PlayerColors.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "TurnsLook.h"
#include "ViewServices.h"
#include "WindowShapes.h"

#include <cstdio>

namespace torvane {

namespace {

// Both tables are indexed by player number. Entry 0 is an invalid colour that only fills the
// place, and buildPlayerRow skips it.
const std::array<QColor, 5> BarColour = {QColor(), QColor(255, 0, 0), QColor(0, 255, 0),
                                         QColor(0, 0, 128), QColor(255, 255, 0)};
const std::array<QColor, 5> RowTint = {QColor(), QColor(32, 0, 0), QColor(0, 32, 0),
                                       QColor(0, 0, 32), QColor(32, 32, 0)};
// The colour of a minimap marker until SetGebaeudeFarbe first paints it.
const QColor Neutral{192, 192, 192};

forms::Label* label(QWidget* window, int x, int y, int width, int height, const QFont& font,
                    const QColor& colour, std::string_view caption = {}) {
    // The window is passed as parent and so owns the control, as usual in Qt; nothing in this code
    // deletes one.
    auto* made = new forms::Label(window, x, y, width, height);
    made->SetFont(font);
    made->SetForeColor(colour);
    made->SetCaption(caption);
    return made;
}

// A centred white number in a black box.
forms::Label* numberBox(QWidget* window, int x, int y, int width, int height,
                        std::string_view caption) {
    forms::Label* box =
        label(window, x, y, width, height, forms::Tahoma(8.25, true), Qt::white, caption);
    box->setAlignment(Qt::AlignCenter);
    forms::SetColors(*box, Qt::white, Qt::black);
    return box;
}

forms::Shape* filled(QWidget* window, int x, int y, int width, int height, const QColor& colour,
                     forms::Shape::Kind kind = forms::Shape::Kind::Rectangle) {
    auto* shape = new forms::Shape(window, x, y, width, height, kind);
    // Fill and border get the same colour so that no outline shows. Whoever recolours a shape
    // later must set both.
    shape->SetFillColor(colour);
    shape->SetBorderColor(colour);
    return shape;
}

forms::Image* picture(QWidget* window, int x, int y, int width, int height, std::string_view file) {
    auto* image = new forms::Image(window, x, y, width, height, true);
    image->LoadPicture(turns::SkinFile(file));
    return image;
}

// Red sits in the lowest byte, then green, then blue. The value 0x0080FF gives red 255, green 128
// and blue 0.
QColor fromPlayerColour(std::optional<int32_t> colour) {
    int32_t value = colour.value_or(0); // no colour reads as black
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

frmMAIN::frmMAIN() {
    resize(1000, 700);
    SetSkin(turns::SkinFile("ingame.png"));

    GameTime = new forms::Timer(this, 1000, true);
    connect(GameTime, &forms::Timer::tick, this,
            [this] { turns::Guarded("frmMAIN.GameTime", [this] { GameTime_Timer(); }); });

    const QFont bold = forms::Tahoma(8.25, true);
    Fenstertitel = label(this, 40, 3, 0, 0, bold, turns::LightBlue, "TORVANE");
    lblStatistiken = label(this, 40, 418, 0, 0, forms::Tahoma(6.75, true), turns::LightBlue);
    for (int n = 0; n <= 4; ++n)
        buildPlayerRow(n);

    lblTurns1 = numberBox(this, 8, 648, 37, 18, "1");
    lblTurns2 = label(this, 48, 648, 0, 0, bold, Qt::white);
    lblGameTime1 = numberBox(this, 8, 673, 71, 18, "0:00:00");
    lblGameTime2 = label(this, 84, 674, 0, 0, bold, Qt::white);
    lblMusikTyp = label(this, 197, 682, 95, 13, bold, turns::LightBlue);
    lblMusikTyp->setAlignment(Qt::AlignCenter);
    lblMusikTitel = label(this, 301, 682, 388, 13, bold, turns::LightBlue);

    pctImportfirma = picture(this, 949, 444, 19, 16, "icon_importfirm.png");
    pctImportfirma->hide();
    connect(pctImportfirma, &forms::Image::clicked, this, [this] {
        turns::Guarded("frmMAIN.pctImportfirma", [this] { pctImportfirma_Click(); });
    });
    // Two pictures share one place and only one may show. Units is the mode at the start, and
    // SetSelectionMode swaps them.
    pctEinheiten = picture(this, 977, 445, 15, 15, "icon_mode_units.png");
    pctGebaeude = picture(this, 977, 445, 15, 15, "icon_mode_buildings.png");
    pctGebaeude->hide();

    lblMap = label(this, 864, 466, 0, 0, bold, turns::LightBlue);
    // Qt draws later siblings above earlier ones, so the order counts: the map picture first, then
    // the lot markers, then the camera marker on top.
    imgMap = new forms::Image(this, 828, 479, 168, 168, true);
    buildMinimap();
    Marker1 = picture(this, 912, 624, 30, 20, "marker.png");

    lblTitle = label(this, 833, 659, 0, 0, turns::StarNext(12), turns::LightBlue, "TORVANE");
    Label1 = label(this, 966, 653, 0, 0, turns::StarNext(6.75), turns::LightBlue, "3D");
}

// Row n: link mark, avatar, colour bars and tint, name, units and headquarters stage.
void frmMAIN::buildPlayerRow(int n) {
    // Rows are 52 pixels apart and their bars 50 high, so row 1 starts at 436 and row 4 at 592.
    // The bars and the tint are made before the texts so that they lie beneath them.
    const int y = 436 + 52 * (n - 1);
    if (n > 0) {
        filled(this, 64, y, 4, 50, BarColour[n]);
        filled(this, 186, y, 4, 50, BarColour[n]);
        filled(this, 68, y, 118, 50, RowTint[n]);
    }
    Connected[n] = filled(this, 6, y, 9, 9, QColor(0, 255, 0), forms::Shape::Kind::Oval);
    Avatar[n] = new forms::Image(this, 18, y + 4, 41, 41, true);
    QFont underlined = forms::Tahoma(6.75, true);
    underlined.setUnderline(true);
    Playername[n] = label(this, 72, y + 2, 115, 11, underlined, Qt::white);
    UnitsOnField1[n] = numberBox(this, 72, y + 16, 37, 15, "0");
    UnitsOnField2[n] = label(this, 110, y + 18, 0, 0, forms::Tahoma(6.75, true), Qt::white);
    // The range 0 to 4 matches the headquarters stages that SetStageBar writes.
    Winpart1[n] = new forms::ProgressBar(this, 72, y + 33, 37, 13, 0, 4);
    forms::UseDarkLook(*Winpart1[n]);
    Winpart2[n] = label(this, 110, y + 34, 0, 0, forms::Tahoma(6.75, true), Qt::white);
    // Row 0 exists only so that the arrays can be indexed by player number. Its position would be
    // above row 1, so it is hidden.
    if (n == 0) {
        for (QWidget* spare : std::initializer_list<QWidget*>{
                 Connected[0], Avatar[0], Playername[0], UnitsOnField1[0], UnitsOnField2[0],
                 Winpart1[0], Winpart2[0]})
            spare->hide();
    }
}

void frmMAIN::buildMinimap() {
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        QRect place = MinimapMarker(lot);
        Build1[lot] = filled(this, place.x(), place.y(), place.width(), place.height(), Neutral);
    }
    // These two numbers get hidden markers, so a colour written to them lands on a real shape
    // without showing. A number with no marker at all is skipped in SetGebaeudeFarbe.
    for (int spare : {0, 255}) {
        Build1[spare] = filled(this, 0, 0, 9, 9, Neutral);
        Build1[spare]->hide();
    }
}

void frmMAIN::Form_Load() {
    // The observer that was set before is kept, so that Form_Unload can put it back.
    previousObserver_ = SetBoardObserver(this);
    const clsLanguage& language = Language();
    clsGameSettings& settings = GameSettings();

    lblStatistiken->SetCaption(language.L_INTERFACE_1_STATISTICS);
    lblMap->SetCaption(language.L_INTERFACE_1_WORLDMAP);
    for (int n = 1; n <= 4; ++n) {
        UnitsOnField2[n]->SetCaption(language.L_INTERFACE_2_UNITS);
        Winpart2[n]->SetCaption(language.L_INTERFACE_1_FIRMENSITZ);
    }
    lblGameTime2->SetCaption(language.L_INTERFACE_1_GAMETIME);
    lblTurns2->SetCaption(language.L_INTERFACE_1_TURNS);

    SetMainWindowRegion(*this);
    Place(turns::MainWindowOffset, turns::MainWindowOffset);
    media::EnterGameMusic(lblMusikTitel, lblMusikTyp);

    for (int n = 1; n <= 4; ++n)
        Playername[n]->SetCaption(settings.PlayerName(n));
    hideAbsentRows();
    // The game may start above stage 0; the view writes the bars only on later changes.
    for (int n = 1; n <= 4; ++n)
        SetStageBar(n, GameState().GetWinPart(static_cast<uint8_t>(n)));
    // A picture that cannot be loaded leaves its place empty; the load goes on.
    for (int n = 1; n <= 4; ++n)
        Avatar[n]->LoadPicture(settings.PlayerAvatarPath(n));
    // On a joined machine the link marks of rows 2 to 4 are hidden. The host, as player 1, keeps
    // them for the players who are present, since hideAbsentRows has already taken away the
    // others.
    if (settings.myPlayerNumber > 1)
        for (int n = 2; n <= 4; ++n)
            Connected[n]->hide();

    // Cleared before the board is set up, so that a lot stored through SetImportfirm during the
    // setup is not wiped. Lot 0 means that none is known.
    ImportfirmaLot.fill(0);
    InitBauplaetze();
    imgMap->LoadPicture(ProgramFolder() / "objekte" / settings.GetMapName(settings.SelectedMap) /
                        "map.dat");
    if (PanelServices* panels = GetPanelServices())
        for (Panel panel : {Panel::BuildMenu, Panel::BuildMenu2, Panel::Create})
            panels->CreatePanel(panel);
}

// Rows of absent players 2-4 keep only their name, colour bars and tint.
void frmMAIN::hideAbsentRows() {
    // Starts at 2, so player 1's row is complete whatever his type. A control hidden here can
    // still be written by the setters, which change its value without showing it.
    for (int n = 2; n <= 4; ++n) {
        if (GameSettings().PlayerType(n) != 0)
            continue;
        for (QWidget* control :
             std::initializer_list<QWidget*>{UnitsOnField1[n], UnitsOnField2[n], Winpart1[n],
                                             Winpart2[n], Connected[n], Avatar[n]})
            control->hide();
    }
}

void frmMAIN::Form_Unload() {
    GameTime->SetEnabled(false);
    // Restored only while this window is still the observer; one that registered later is not
    // pushed out.
    if (GetBoardObserver() == this)
        SetBoardObserver(previousObserver_);
}

void frmMAIN::Form_MouseMove() {
    if (PanelServices* panels = GetPanelServices())
        panels->HidePanel(Panel::QuickInfo);
}

// ---- The clock

std::string frmMAIN::ClockText(int hours, int minutes, int seconds) {
    char text[32];
    // Hours have no leading zero and may grow past two digits: 1, 5 and 9 give "1:05:09".
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, seconds);
    return text;
}

void frmMAIN::GameTime_Timer() {
    // Seconds carry into minutes before minutes are tested, so one tick turns 0:59:59 into
    // 1:00:00. Time is counted in ticks and not read from a clock, so a tick that is missed is not
    // made up.
    if (++Sekunden == 60) {
        Sekunden = 0;
        ++Minuten;
    }
    if (Minuten == 60) {
        Minuten = 0;
        ++Stunden;
    }
    lblGameTime1->SetCaption(ClockText(Stunden, Minuten, Sekunden));
    // Written with each tick as well as by SetTurnLabel, so a turn number changed elsewhere shows
    // up with the next tick.
    lblTurns1->SetCaption(std::to_string(GameState().currentTurn));
}

// ---- What the rules and the 3D view write

void frmMAIN::SetGebaeudeFarbe(uint8_t Gebaeude, uint8_t Spielernummer) {
    forms::Shape* marker = Build1[Gebaeude];
    if (!marker)
        return; // no marker for this number
    // The lot's type is read at this moment, so the board must be updated before this call. A
    // built lot gets the player's full colour, an empty one his dark colour.
    bool built = Bauplaetze[Gebaeude].Typ != 0;
    QColor colour =
        fromPlayerColour(built ? GetPlayerColor(Spielernummer) : GetPlayerColorDark(Spielernummer));
    // Unchanged markers are not repainted; changed ones repaint with the next frame.
    if (marker->FillColor() == colour)
        return;
    marker->SetFillColor(colour);
    marker->SetBorderColor(colour);
}

void frmMAIN::SetImportfirm(uint8_t Spielernummer, uint8_t Gebaeude) {
    // A number beyond the array is ignored, which protects the write since the value comes from
    // the caller.
    if (Spielernummer < ImportfirmaLot.size())
        ImportfirmaLot[Spielernummer] = Gebaeude;
}

void frmMAIN::SetImportfirmaVisible(bool visible) {
    pctImportfirma->setVisible(visible);
}

void frmMAIN::SetCameraMarker(double left, double top) {
    // The position is in window coordinates, because the marker is a child of the window and not
    // of the map picture.
    Marker1->move(qRound(left), qRound(top));
}

void frmMAIN::SetStageBar(int player, int stage) {
    // Numbers outside 1 to 4 are ignored, which also keeps the hidden row 0 unwritten.
    if (player >= 1 && player <= 4)
        Winpart1[player]->SetValue(stage);
}

void frmMAIN::SetUnitsOnField(int player, int units) {
    if (player >= 1 && player <= 4)
        UnitsOnField1[player]->SetCaption(std::to_string(units));
}

void frmMAIN::SetTurnLabel(int turn) {
    lblTurns1->SetCaption(std::to_string(turn));
}

void frmMAIN::SetSelectionMode(bool buildings) {
    pctGebaeude->setVisible(buildings);
    pctEinheiten->setVisible(!buildings);
}

// Opens the information panel of the own import firm; the panel checks the turn.
void frmMAIN::pctImportfirma_Click() {
    if (ViewServices* view = GetViewServices())
        view->SetClickLatency(30);
    uint8_t me = GameSettings().myPlayerNumber;
    // Falls back to lot 0 when the own number lies outside the array. The panel is opened with
    // that 0 too, just as when no import firm has been stored.
    uint8_t lot = me < ImportfirmaLot.size() ? ImportfirmaLot[me] : 0;
    if (PanelServices* panels = GetPanelServices())
        panels->InitializeMenu(lot, me);
}

} // namespace torvane
