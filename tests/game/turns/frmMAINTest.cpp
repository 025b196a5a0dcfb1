/*
 * Loads the main window with chosen settings and board contents, then checks what its clock,
 * markers, player rows and buttons show. Loading happens inside the first call that fetches the
 * window and reads the global settings and state, so whatever a test wants loaded is set before
 * that call. Writes made afterwards go through the window's own setters or a timer tick. Panels
 * and the 3D view are recorders here, so a click is judged by the text or number it leaves behind.
 */
#include "TurnsFixture.h"

#include "Board.h"
#include "ControlDriver.h"
#include "GameMusic.h"
#include "LookProbe.h"
#include "MinimapLayout.h"
#include "frmMAIN.h"

#include <QBuffer>
#include <QImage>

namespace torvane::test {
namespace {

class frmMAINTest : public TurnsTest {
protected:
    frmMAIN& window() { return forms::Instance<frmMAIN>(); }
};

TEST_F(frmMAINTest, ClockCarriesSecondsIntoMinutesAndHours) {
    // Each row is one tick from a set time. For 0:59:59 the seconds wrap to 0 and carry, the
    // minutes wrap too, and the hour becomes 1. Hours are shown without padding and may pass 255,
    // so they need more than the 8 bits that hold minutes and seconds.
    const struct {
        int hours, minutes, seconds;
        const char* after;
    } cases[] = {{0, 0, 58, "0:00:59"},   {0, 0, 59, "0:01:00"},      {0, 59, 59, "1:00:00"},
                 {9, 59, 59, "10:00:00"}, {299, 59, 59, "300:00:00"}, {0, 5, 6, "0:05:07"}};
    frmMAIN& main = window();
    GameState().currentTurn = 7;
    for (const auto& c : cases) {
        main.Stunden = c.hours;
        main.Minuten = static_cast<uint8_t>(c.minutes);
        main.Sekunden = static_cast<uint8_t>(c.seconds);
        main.GameTime->tick();
        EXPECT_EQ(main.lblGameTime1->Caption(), c.after);
    }
    // The turn was changed after the window had loaded, so the 7 shows that a tick rewrites the
    // turn label as well.
    EXPECT_EQ(main.lblTurns1->Caption(), "7");
}

TEST(MinimapLayout, MarkersOfEveryColumn) {
    // The rows are the first and last lots of a column or a pair of columns: lots 1 and 10 share x
    // 872, while 19 to 38 run from x 892 to 902. Width is 19 or 9, height is 9 throughout.
    const struct {
        int lot, x, y, width;
    } cases[] = {{1, 872, 511, 19},  {10, 872, 603, 19}, {11, 882, 521, 9}, {18, 882, 593, 9},
                 {19, 892, 511, 9},  {38, 902, 603, 9},  {39, 914, 511, 9}, {58, 924, 603, 9},
                 {59, 934, 511, 19}, {68, 934, 603, 19}, {69, 944, 521, 9}, {76, 944, 593, 9},
                 {77, 843, 532, 9},  {82, 843, 583, 9},  {83, 853, 532, 9}, {84, 853, 583, 9},
                 {85, 963, 532, 9},  {86, 963, 583, 9},  {87, 973, 532, 9}, {92, 973, 583, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(MinimapMarker(c.lot), QRect(c.x, c.y, c.width, 9)) << c.lot;
    // Lots 0 and 93 lie just outside the range 1 to 92 and get an empty rectangle, which callers
    // can test for.
    EXPECT_TRUE(MinimapMarker(0).isEmpty());
    EXPECT_TRUE(MinimapMarker(93).isEmpty());
}

TEST_F(frmMAINTest, MarkersTakeDarkColoursEmptyAndBrightColoursBuilt) {
    frmMAIN& main = window();
    // Loading registers the window as the board's observer, which is how board changes reach the
    // markers.
    EXPECT_EQ(GetBoardObserver(), &main);
    EXPECT_EQ(main.Build1[59]->geometry(), MinimapMarker(59));
    // The colour comes from two inputs: the lot's Typ on the board picks dark (0) or bright, and
    // the player passed in picks the hue. Player 2 gives green 127 on an empty lot and 255 on a
    // built one; an unknown player such as 9 gives black.
    const struct {
        int lot, typ, player;
        QColor colour;
    } cases[] = {{5, 0, 0, {96, 96, 96}}, {5, 1, 0, {192, 192, 192}}, {5, 0, 2, {0, 127, 0}},
                 {5, 1, 2, {0, 255, 0}},  {80, 11, 4, {255, 255, 0}}, {7, 0, 9, {0, 0, 0}},
                 {255, 0, 3, {0, 0, 127}}};
    for (const auto& c : cases) {
        Bauplaetze[c.lot].Typ = static_cast<uint8_t>(c.typ);
        main.SetGebaeudeFarbe(static_cast<uint8_t>(c.lot), static_cast<uint8_t>(c.player));
        EXPECT_EQ(main.Build1[c.lot]->FillColor(), c.colour) << c.lot << " " << c.player;
    }
    // Number 255 has a marker object that takes a colour like the others but stays hidden.
    EXPECT_TRUE(main.Build1[255]->isHidden());
    main.SetGebaeudeFarbe(93, 1); // no marker: nothing happens
    main.SetImportfirm(5, 40);    // no such player: nothing happens
    EXPECT_EQ(main.ImportfirmaLot, (std::array<uint8_t, 5>{}));
}

TEST_F(frmMAINTest, RowsOfAbsentPlayersKeepOnlyTheirNameAndColours) {
    GameSettings().Player3_PlayerType = 2;
    frmMAIN& main = window();
    for (int n = 1; n <= 4; ++n) {
        bool present = n == 1 || n == 3;
        SCOPED_TRACE(n);
        EXPECT_FALSE(main.Playername[n]->isHidden());
        EXPECT_EQ(main.UnitsOnField1[n]->isHidden(), !present);
        EXPECT_EQ(main.Winpart1[n]->isHidden(), !present);
        EXPECT_EQ(main.Avatar[n]->isHidden(), !present);
        EXPECT_EQ(main.Connected[n]->isHidden(), !present);
    }
    EXPECT_EQ(main.Playername[3]->Caption(), "Cleo");
}

// A game set up to start at a higher headquarters stage shows that stage from the first turn.
TEST_F(frmMAINTest, StageBarsShowTheStartStage) {
    GameSettings().Player2_PlayerType = 2;
    // Absent players get stage 3 too; the state must be written before the window loads, since no
    // later call updates the bars here.
    for (uint8_t player = 1; player <= 4; ++player)
        GameState().SetWinPart(player, 3);
    frmMAIN& main = window();
    EXPECT_EQ(main.Winpart1[1]->Value(), 3);
    EXPECT_EQ(main.Winpart1[2]->Value(), 3);
    EXPECT_EQ(LightPixels(*main.Winpart1[1]), 0) << "the bars wear the dark skin";
}

TEST_F(frmMAINTest, LinkMarksBelongToTheHostOnly) {
    for (int me : {1, 3}) {
        // Without unloading, the second round would get the window already loaded for player 1.
        forms::UnloadAll();
        // All other players are present, so a hidden mark can only come from who the local player
        // is, not from an empty seat.
        for (int n = 2; n <= 4; ++n)
            GameSettings().PlayerType(n) = 1;
        GameSettings().myPlayerNumber = static_cast<uint8_t>(me);
        frmMAIN& main = window();
        EXPECT_FALSE(main.Connected[1]->isHidden());
        for (int n = 2; n <= 4; ++n)
            EXPECT_EQ(main.Connected[n]->isHidden(), me != 1) << me << " " << n;
    }
}

TEST_F(frmMAINTest, LoadGoesOnWithoutPicturesAndSetsUpTheGame) {
    QLabel* musicTitle = nullptr;
    // The handler writes to a local variable, so it is taken out again right after loading.
    media::SetGameMusicHandlers({[&](QLabel* title, QLabel*) { musicTitle = title; }, {}});
    GameSettings().Player1_AvatarPath = (folder / "avatare" / "missing.bmp").string();
    Bauplaetze[3].Besitzer = 4; // left from a game before: set up afresh
    frmMAIN& main = window();
    media::SetGameMusicHandlers({});

    EXPECT_EQ(musicTitle, main.lblMusikTitel);
    EXPECT_TRUE(main.imgMap->Picture().isNull());
    EXPECT_EQ(Bauplaetze[3].Besitzer, 0);
    // Loading creates these panels in this order.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"Create frmBuildMenu", "Create frmBuildMenu2",
                                                      "Create frmCreate"}));
    EXPECT_EQ(main.pos(), QPoint(1, 1));
    EXPECT_EQ(main.lblGameTime1->Caption(), "0:00:00");
}

TEST_F(frmMAINTest, MinimapComesFromTheMapsFolder) {
    QImage map(168, 168, QImage::Format_RGB32);
    map.fill(Qt::darkGreen);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    map.save(&bytes, "BMP");
    // The file holds BMP data under a .dat name, so the picture must be recognised by its content.
    folder.write("objekte/Tropical Island/map.dat", bytes.data().toStdString());
    EXPECT_FALSE(window().imgMap->Picture().isNull());
}

TEST_F(frmMAINTest, ImportFirmButtonOpensTheOwnFirmsPanel) {
    frmMAIN& main = window();
    // The player comes first and the lot second here, the reverse of SetGebaeudeFarbe.
    main.SetImportfirm(1, 42);
    main.SetImportfirmaVisible(true);
    EXPECT_FALSE(main.pctImportfirma->isHidden());
    click(*main.pctImportfirma);
    EXPECT_EQ(view.latency, 30);
    EXPECT_EQ(panels.calls.back(), "InitializeMenu 42 1");
}

TEST_F(frmMAINTest, ViewWritesReachTheirControls) {
    frmMAIN& main = window();
    main.SetStageBar(2, 9);
    // Stage 9 is cut to 4, the bar's top value.
    EXPECT_EQ(main.Winpart1[2]->Value(), 4);
    main.SetUnitsOnField(3, 17);
    EXPECT_EQ(main.UnitsOnField1[3]->Caption(), "17");
    main.SetTurnLabel(12);
    EXPECT_EQ(main.lblTurns1->Caption(), "12");
    main.SetSelectionMode(true);
    EXPECT_TRUE(main.pctEinheiten->isHidden());
    EXPECT_FALSE(main.pctGebaeude->isHidden());
    main.SetCameraMarker(900.4, 600.6);
    // Positions are rounded to the nearest pixel: 600.6 becomes 601, where cutting off the
    // fraction would give 600.
    EXPECT_EQ(main.Marker1->pos(), QPoint(900, 601));
}

} // namespace
} // namespace torvane::test
