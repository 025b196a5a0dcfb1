// Picking, clicks, unit moves, buildings, refresh and keys of the 3D view.

#include "ViewFixture.h"

#include "BoardGeometry.h"
#include "PlayerStocks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace torvane::test {
namespace {

// The length is compared first, because the unsigned subtraction would wrap around for a text
// shorter than its ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Starts each test with a running view. Frames and timer polls are then called by hand, so each
// step happens exactly when the test asks for it.
class RunningView : public ViewTest {
protected:
    void SetUp() override {
        // The base class must go first: it installs the engine maker that Start() depends on.
        ViewTest::SetUp();
        view = &Start();
    }
    // Sets what the next pick returns. With hits false the point is still filled in, so a view
    // that ignored the miss would act on it.
    void PointAt(float x, float z, bool hits = true) {
        fakeEngine->pickPoint = {x, 33, z};
        fakeEngine->pickHits = hits;
    }
    void PointAtCrossroads(int c) {
        const EngineVector at = GetKreuzungPosition(c);
        // The point is 3 units off the centre on both axes, so the view has to find the crossroads
        // within reach rather than by an exact match.
        PointAt(at.x + 3, at.z - 3);
    }
    void Stock(int player, StockLabel label, int64_t value) { stocks.values[{player, label}] = value; }
    // A stock that was never set reads as 0, which lets tests check ALREADYMOVED without preparing
    // it.
    int64_t Stock(int player, StockLabel label) { return stocks.values[{player, label}]; }
    frmENGINE* view = nullptr;
};

TEST_F(RunningView, TheHighestLotInReachTakesMarkerLabelAndClick) {
    view->Selector = true;
    Bauplaetze[11].Stufe = 2;
    // This point lies close to both lot 1 and lot 11, and the higher number wins.
    PointAt(-167, 205);
    fakeEngine->button1 = true;
    view->FramePass();
    const EngineVector lot11 = GetBauplatzPosition(11);
    EXPECT_EQ(Marker().position, (EngineVector{lot11.x, 5, lot11.z}));
    EXPECT_EQ(Marker().scale, (EngineVector{12, 0.3f, 12}));
    EXPECT_EQ(panels.calls.back(), "InitializeMenu 11 1");

    panels.calls.clear();
    PointAt(-155, 230);
    // The pass before used up the press, so it has to be set again.
    fakeEngine->button1 = true;
    view->FramePass();
    EXPECT_EQ(Marker().position, (EngineVector{-155, 5, 230}));
    // Lot 1 gets a marker 25 wide where lot 11 got 12, so the marker's size changes with the lot
    // as well as its place.
    EXPECT_EQ(Marker().scale, (EngineVector{25, 0.3f, 12}));
    EXPECT_EQ(panels.calls.back(), "InitializeMenu 1 1");
}

TEST_F(RunningView, ClickOnAnEmptyLotOpensTheBuildMenuForTheOwnPlayer) {
    view->Selector = true;
    const EngineVector lot42 = GetBauplatzPosition(42);
    PointAt(lot42.x, lot42.z);
    fakeEngine->button1 = true;
    view->FramePass();
    ASSERT_GE(panels.calls.size(), 4u);
    // The build menu is given the player and then the lot, while InitializeMenu gets the lot
    // first.
    EXPECT_EQ(panels.calls.back(), "ShowBuildMenu 1 42");
    EXPECT_FALSE(fakeEngine->button1) << "a press acts once";
}

TEST_F(RunningView, ClickStateMachine) {
    Kreuzungen[94].Besitzer = 1;
    Stock(1, StockLabel::STILLMOVABLE, 10);
    Stock(1, StockLabel::UNITS1, 10);
    PointAtCrossroads(94);

    // A pass looks at the click before it counts the latency down. With 1 left the press is
    // ignored and the count drops to 0, and the next pass takes the press.
    view->SetClickLatency(1);
    fakeEngine->button1 = true;
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 0) << "ignored while latency is left";
    EXPECT_EQ(view->ClickLatency(), 0);
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1) << "the held press is taken once latency is gone";
    // The move sets the latency to 20 and the same pass counts one off, which leaves 19.
    EXPECT_EQ(view->ClickLatency(), 19);
    EXPECT_EQ(view->tempSelK, 94);

    // The latency is cleared so that a second move could only be stopped by the press being used
    // up.
    view->SetClickLatency(0);
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1) << "a press acts once";

    fakeEngine->button1 = true;
    view->SetBuildMenuActive(true);
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1) << "a panel under the pointer takes the click";

    view->SetBuildMenuActive(false);
    // The local player is still 1, so with player 2 to move the click must not place a unit.
    GameState().currentPlayer = 2;
    fakeEngine->button1 = true;
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1) << "only the player to move moves";
}

TEST_F(RunningView, AQuickClickBetweenTwoPassesCountsOnce) {
    Kreuzungen[94].Besitzer = 1;
    Stock(1, StockLabel::STILLMOVABLE, 10);
    Stock(1, StockLabel::UNITS1, 10);
    PointAtCrossroads(94);
    const QPointF at(400, 300);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the button is down and up again before the pass runs. The
    // view has to remember the press rather than read the button's current state.
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1);
    view->SetClickLatency(0);
    view->FramePass();
    EXPECT_EQ(Kreuzungen[94].Einheiten, 1) << "released: no second move";
}

TEST_F(RunningView, APickThatHitsNothingChangesNothing) {
    PointAtCrossroads(94);
    // A first pass with a hit gives the selection and marker known values to compare with after
    // the miss.
    view->FramePass();
    EXPECT_EQ(view->tempSelK, 94);
    const EngineVector before = Marker().position;
    // Crossroads 50 could take a unit: it belongs to player 1, who has soldiers and moves. Only
    // the failed pick stands in the way.
    Kreuzungen[50].Besitzer = 1;
    Stock(1, StockLabel::STILLMOVABLE, 5);
    Stock(1, StockLabel::UNITS1, 5);
    PointAt(GetKreuzungPosition(50).x, GetKreuzungPosition(50).z, false);
    fakeEngine->button1 = true;
    view->FramePass();
    EXPECT_EQ(view->tempSelK, 94);
    EXPECT_EQ(Marker().position, before);
    EXPECT_EQ(Kreuzungen[50].Einheiten, 0);
}

TEST_F(RunningView, HeadquartersShowTheirStageAndOnlyTheOwnOpensItsPanel) {
    view->Selector = true;
    GameState().SetWinPart(2, 3);
    PointAt(-300, 280);
    fakeEngine->button1 = true;
    view->FramePass();
    EXPECT_EQ(Marker().position, (EngineVector{-300, 5, 280}));
    // The press over another player's headquarters brings up the stage, here 3, as quick info
    // instead of a panel.
    EXPECT_EQ(panels.calls.back(), "SetQuickInfo 3 65280");
    PointAt(300, -280);
    // The press is not set again. Nothing used it over the other headquarters, so it still counts
    // here and opens the own panel under lot number 255.
    view->FramePass();
    EXPECT_EQ(panels.calls.back(), "InitializeMenu 255 1");
}

TEST_F(RunningView, SendUnitOutcomesAndCharges) {
    // An attack removes one defender but leaves the owner, even when the count falls from 1 to 0.
    // Taking over needs an empty crossroads and puts one unit there. A crossroads holds at most 99
    // units. Player 3, the computer, attacks with no stocks at all and is charged nothing.
    struct Case {
        const char* what;
        uint8_t owner, units, neighbourOwner;
        int player;
        int64_t still, units1;
        uint8_t wantOwner, wantUnits;
        bool charged;
    } cases[] = {
        {"reinforce", 1, 4, 0, 1, 3, 3, 1, 5, true},
        {"attack", 2, 1, 1, 1, 3, 3, 2, 0, true},
        {"take over", 2, 0, 1, 1, 3, 3, 1, 1, true},
        {"out of reach", 0, 0, 2, 1, 3, 3, 0, 0, false},
        {"no moves left", 1, 4, 0, 1, 0, 3, 1, 4, false},
        {"no soldiers", 1, 4, 0, 1, 3, 0, 1, 4, false},
        {"full", 1, 99, 0, 1, 3, 3, 1, 99, false},
        {"computer attacks", 1, 1, 3, 3, 0, 0, 1, 0, false},
    };
    const uint8_t k = 50, neighbour = GetKreuzungXPlus(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kreuzungen[k] = {c.owner, c.units, true};
        // The neighbour's owner decides reach: in the out of reach case it belongs to player 2, so
        // player 1 has no foothold beside the target.
        Kreuzungen[neighbour].Besitzer = c.neighbourOwner;
        // Stocks left from the case before would otherwise upset the charge and the ALREADYMOVED
        // count.
        stocks.values.clear();
        Stock(c.player, StockLabel::STILLMOVABLE, c.still);
        Stock(c.player, StockLabel::UNITS1, c.units1);
        view->SetClickLatency(0);
        view->SendUnit(k, c.player);
        EXPECT_EQ(Kreuzungen[k].Besitzer, c.wantOwner);
        EXPECT_EQ(Kreuzungen[k].Einheiten, c.wantUnits);
        EXPECT_EQ(Stock(c.player, StockLabel::STILLMOVABLE), c.still - (c.charged ? 1 : 0));
        EXPECT_EQ(Stock(c.player, StockLabel::UNITS1), c.units1 - (c.charged ? 1 : 0));
        EXPECT_EQ(Stock(c.player, StockLabel::ALREADYMOVED), c.charged ? 1 : 0);
        // A computer move is free but still sets the latency to 20; a refused move leaves it at 0.
        const bool moved = c.charged || c.player == 3;
        EXPECT_EQ(view->ClickLatency(), moved ? 20 : 0);
    }
}

// The counters lagged behind the board: a move showed only at the next refresh.
TEST_F(RunningView, UnitCountersFollowEveryMove) {
    uint8_t own = 0;
    // Takes the first crossroads that player 1 owns on the starting board, so the test does not
    // depend on a fixed number.
    for (int c = 1; c <= KreuzungCount && !own; ++c)
        if (Kreuzungen[c].Besitzer == 1) own = static_cast<uint8_t>(c);
    ASSERT_NE(own, 0);
    uint8_t next = 0;
    for (uint8_t n : {GetKreuzungXPlus(own), GetKreuzungXMinus(own), GetKreuzungZPlus(own), GetKreuzungZMinus(own)})
        if (n != 0 && Kreuzungen[n].Land) next = n;
    ASSERT_NE(next, 0);
    Kreuzungen[own].Einheiten = 6;
    Kreuzungen[next] = {3, 2, true};
    Stock(1, StockLabel::STILLMOVABLE, 3);
    Stock(1, StockLabel::UNITS1, 3);
    view->SendUnit(own, 1);
    EXPECT_EQ(window.unitsOnField[1], 7);
    // Player 3's two units were put straight on the board, so this value shows that a move by
    // player 1 recounts the other players too.
    EXPECT_EQ(window.unitsOnField[3], 2);
    view->SendUnit(next, 1);
    EXPECT_EQ(window.unitsOnField[3], 1) << "an attack lowers the defender's counter";
}

TEST_F(RunningView, TakeOverRecoloursAndAShipMoveCostsAShip) {
    const uint8_t water = 100;
    // All four neighbours belong to player 2, so reach cannot be the reason for a refusal.
    Kreuzungen[GetKreuzungXMinus(water)].Besitzer = 2;
    Kreuzungen[GetKreuzungZPlus(water)].Besitzer = 2;
    Kreuzungen[GetKreuzungXPlus(water)].Besitzer = 2;
    Kreuzungen[GetKreuzungZMinus(water)].Besitzer = 2;
    Stock(2, StockLabel::STILLMOVABLE, 2);
    // With no soldiers and one ship in stock, the move can only be paid from UNITS2.
    Stock(2, StockLabel::UNITS1, 0);
    Stock(2, StockLabel::UNITS2, 1);
    view->SendUnit(water, 2);
    EXPECT_EQ(Kreuzungen[water].Besitzer, 2);
    EXPECT_EQ(CrossroadsMesh(water).texture, fakeEngine->textures.at("green"));
    EXPECT_EQ(Stock(2, StockLabel::UNITS2), 0);
}

TEST_F(RunningView, KindWordsCompareByteForByte) {
    // The lots are emptied first, so a kind found afterwards must come from the call.
    for (int lot : {40, 43, 42}) Bauplaetze[lot].Typ = TypLeer;
    // The word passed in is lower case, while the name stored on the lot comes from the language
    // texts. The umlaut takes part in the comparison, so this file and the view must use the same
    // text encoding.
    view->CreateBuilding(40, "börse");
    EXPECT_EQ(Bauplaetze[40].Typ, TypBoerse);
    EXPECT_EQ(Bauplaetze[40].Gebaeudename, "Börse");
    EXPECT_TRUE(EndsWith(LotMesh(40).model, "boerse_stufe1.x"));
    EXPECT_EQ(LotMesh(40).scale, (EngineVector{0.44f, 0.22f, 0.44f}));
    EXPECT_EQ(view->ClickLatency(), 20);

    // The capital letter makes the word unknown: the lot stays empty and gets no model, yet
    // Zustand is still set to 2.
    view->CreateBuilding(43, "Börse");
    EXPECT_EQ(Bauplaetze[43].Typ, TypLeer);
    EXPECT_TRUE(LotMesh(43).model.empty());
    EXPECT_EQ(Bauplaetze[43].Zustand, 2);

    GameState().currentPlayer = 3;
    view->CreateBuilding(42, "importfirma");
    // An import firm goes straight to level 3 and has one model without a level in its name.
    EXPECT_EQ(Bauplaetze[42].Stufe, 3);
    EXPECT_TRUE(EndsWith(LotMesh(42).model, "importfirma.x"));
    // The marker takes the colour of the current player, which was set to 3 just before.
    EXPECT_EQ(window.colours[42], 3);

    view->CreateBuilding(80, "ölplattform");
    EXPECT_EQ(Bauplaetze[80].Typ, TypOelplattform);
    view->CreateBuilding(81, "docks");
    EXPECT_TRUE(EndsWith(LotMesh(81).model, "docks_stufe1.x"));
}

TEST_F(RunningView, UpgradesStopAtLevelThreeAndStageFour) {
    // Sets the starting level by hand so that the upgrades below count from 1: the first gives 2,
    // the second 3.
    Bauplaetze[42].Stufe = 1;
    view->CreateBuilding(42, "bank");
    view->UpgradeBuilding(42, 1);
    EXPECT_TRUE(EndsWith(LotMesh(42).model, "bank_stufe2.x"));
    EXPECT_EQ(Bauplaetze[42].Stufe, 2);
    view->UpgradeBuilding(42, 1);
    EXPECT_EQ(Bauplaetze[42].Stufe, 3);
    const int loads = LotMesh(42).loads;
    view->UpgradeBuilding(42, 1);
    EXPECT_EQ(Bauplaetze[42].Stufe, 3);
    // At level 3 a further call leaves the level alone and does not load the model again, which
    // the mesh's load count shows.
    EXPECT_EQ(LotMesh(42).loads, loads);
    EXPECT_EQ(view->ClickLatency(), 30);

    view->UpgradeBuilding(1, 1); // the preset power plant
    EXPECT_TRUE(EndsWith(LotMesh(1).model, "kraftwerk_stufe2.x"));
    EXPECT_EQ(LotMesh(1).scale, (EngineVector{0.45f, 0.3f, 0.45f}));

    Bauplaetze[43].Stufe = 1;
    view->CreateBuilding(43, "solarzelle");
    view->UpgradeBuilding(43, 1);
    // Solar cells are as tall as they are wide at this level, unlike the flatter power plant
    // above.
    EXPECT_EQ(LotMesh(43).scale, (EngineVector{0.44f, 0.44f, 0.44f}));

    GameState().SetWinPart(2, 3);
    // Number 255 stands for a headquarters, and the second argument picks whose. Its stage lives
    // in the game state rather than on a lot, and stops at 4.
    view->UpgradeBuilding(255, 2);
    EXPECT_EQ(GameState().GetWinPart(2), 4);
    EXPECT_TRUE(EndsWith(HeadquartersMesh(2).model, "firmensitz_stufe4.x"));
    EXPECT_EQ(window.calls.back(), "stage 2 4");
    view->UpgradeBuilding(255, 2);
    EXPECT_EQ(GameState().GetWinPart(2), 4);
}

TEST_F(RunningView, QuickAndFullRefresh) {
    Kreuzungen[50] = {2, 7, true};
    Kreuzungen[60] = {2, 5, true};
    // These 9 units have no owner and must not enter any player's sum; player 2 gets 7 + 5 = 12.
    Kreuzungen[61] = {0, 9, true};
    Bauplaetze[44].Typ = TypBoerse, Bauplaetze[44].Stufe = 2;
    Bauplaetze[45].Typ = TypWohnhaus, Bauplaetze[45].Stufe = 1, Bauplaetze[45].Variante = 0;
    Bauplaetze[46].Typ = TypImportfirma, Bauplaetze[46].Stufe = 1;
    Bauplaetze[11].Typ = TypLeer; // a loaded game emptied a preset house
    GameState().currentTurn = 7;
    GameSettings().Player4_PlayerType = 0;
    const int hq4Loads = HeadquartersMesh(4).loads;

    // The quick refresh updates unit counts and crossroads colours but loads no building and
    // writes neither stage nor turn to the window.
    view->UpdateSettings(true);
    EXPECT_EQ(window.unitsOnField[2], 12);
    EXPECT_EQ(window.unitsOnField[3], 0);
    EXPECT_EQ(CrossroadsMesh(50).texture, fakeEngine->textures.at("green"));
    EXPECT_TRUE(LotMesh(44).model.empty());
    EXPECT_TRUE(window.calls.empty());

    view->UpdateSettings(false);
    EXPECT_TRUE(EndsWith(LotMesh(44).model, "boerse_stufe2.x"));
    EXPECT_EQ(Bauplaetze[44].Gebaeudename, "Börse");
    EXPECT_EQ(Bauplaetze[44].Zustand, 2);
    // Variant 0 means none was chosen yet, so the full refresh picks one from 1 to 4. The second
    // refresh below must keep it, or houses would change their look each time.
    const int variant = Bauplaetze[45].Variante;
    EXPECT_TRUE(variant >= 1 && variant <= 4);
    // The refresh raises an import firm stored at level 1 to 3, the level that creating one gives
    // it.
    EXPECT_EQ(Bauplaetze[46].Stufe, 3);
    // The lot is empty on the board, so the model loaded for its preset house has to be taken
    // away.
    EXPECT_TRUE(LotMesh(11).model.empty());
    EXPECT_EQ(HeadquartersMesh(4).loads, hq4Loads) << "an absent player's headquarters stays empty";
    EXPECT_EQ(window.calls.back(), "turn 7");

    view->UpdateSettings(false);
    EXPECT_EQ(Bauplaetze[45].Variante, variant);
}

TEST_F(RunningView, CameraKeysStepWithinTheirBounds) {
    // Arrow keys move by 3 and Page Down by 1. At Z 241 a step up is refused while one down gives
    // 238; height 15 drops to 14 and stays there. Opposite keys cancel out, and two keys on
    // different axes both count in one poll.
    struct Case {
        std::set<int32_t> keys;
        EngineVector from, to;
    } cases[] = {
        {{engine::kKeyUp}, {0, 120, 241}, {0, 120, 241}},
        {{engine::kKeyDown}, {0, 120, 241}, {0, 120, 238}},
        {{engine::kKeyPageDown}, {0, 15, 0}, {0, 14, 0}},
        {{engine::kKeyPageDown}, {0, 14, 0}, {0, 14, 0}},
        {{engine::kKeyUp, engine::kKeyDown}, {0, 120, 0}, {0, 120, 0}},
        {{engine::kKeyUp, engine::kKeyRight}, {0, 120, 0}, {3, 120, 3}},
    };
    for (const Case& c : cases) {
        fakeEngine->keysDown = c.keys;
        view->CameraX = c.from.x, view->CameraY = c.from.y, view->CameraZ = c.from.z;
        view->InputT2_Timer();
        EXPECT_EQ((EngineVector{view->CameraX, view->CameraY, view->CameraZ}), c.to);
    }
}

TEST_F(RunningView, HeldTabSwitchesOnceThenEvery350Milliseconds) {
    fakeEngine->keysDown = {engine::kKeyTab};
    // The first poll switches at once and stretches the timer to 350 ms, so a held key waits that
    // long before the next switch.
    view->InputT_Timer();
    EXPECT_TRUE(view->Selector);
    EXPECT_EQ(view->InputT().interval(), 350);
    EXPECT_EQ(Marker().material, fakeEngine->materials.at("cyan"));
    EXPECT_EQ(window.calls.back(), "buildings");
    view->InputT_Timer();
    EXPECT_FALSE(view->Selector);
    // The first poll without the key switches nothing and brings the interval back to 16 ms, ready
    // for the next press.
    fakeEngine->keysDown.clear();
    view->InputT_Timer();
    EXPECT_FALSE(view->Selector);
    EXPECT_EQ(view->InputT().interval(), 16);
    EXPECT_EQ(panels.calls.back(), "Hide frmBuildMenu2");
}

// Press and release both reach the view before the key's next poll.
TEST_F(RunningView, AQuickKeyPressBetweenTwoPollsCountsOnce) {
    // The key is never entered in the engine's keysDown, so the view has to remember the press
    // from its own events until a poll takes it.
    const auto tap = [this](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    };
    tap(Qt::Key_Tab);
    view->InputT_Timer();
    EXPECT_TRUE(view->Selector);
    view->InputT_Timer();
    EXPECT_TRUE(view->Selector) << "released: no second switch";
    // The key was already up at this poll, so the timer is back to its short interval.
    EXPECT_EQ(view->InputT().interval(), 16);

    view->CameraZ = 0;
    tap(Qt::Key_Up);
    view->InputT2_Timer();
    EXPECT_EQ(view->CameraZ, 3);
    // One tap is worth one step of 3: the first poll used the remembered press and nothing is left
    // for this one.
    view->InputT2_Timer();
    EXPECT_EQ(view->CameraZ, 3) << "released: no second step";
}

} // namespace
} // namespace torvane::test
