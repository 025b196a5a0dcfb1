/*
 * Checks a single turn panel closely: its layout and colours, the stocks it keeps, what its
 * buttons buy, its countdown and the payout at the start of a turn. Stocks are read and written
 * through the panel, which shows them as label captions. Most tests use panel 2, whose load starts
 * nothing; those about the countdown and the payout also use panel 1, whose load begins a turn, so
 * settings and the turn number must be set before it is fetched.
 */
#include "TurnsFixture.h"

#include "Board.h"
#include "ControlDriver.h"
#include "LookProbe.h"
#include "Random.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

#include <QColor>
#include <QImage>

namespace torvane::test {
namespace {

using S = StockLabel;

class TurnPanelTest : public TurnsTest {
protected:
    // Panel 2 loads hidden and starts no turn: a quiet panel for the buttons.
    frmPlayer& quietPanel() { return forms::Instance<frmPlayer2>(); }
};

// Stocks are held as captions, so any text must give a number: leading blanks are skipped,
// trailing text is ignored, a caption without a number counts as 0, and one too large stops at
// INT64_MAX instead of wrapping.
TEST(LabelStore, ReadsTheLeadingNumber) {
    const struct {
        const char* caption;
        int64_t value;
    } cases[] = {{"12abc", 12}, {"-5", -5},  {"G_GELD", 0},
                 {"", 0},       {" 42", 42}, {"99999999999999999999", INT64_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(frmPlayer::CaptionNumber(c.caption), c.value) << '"' << c.caption << '"';
}

TEST_F(TurnPanelTest, ControlsStandAtTheirDesignPixels) {
    frmPlayer& panel = quietPanel();
    const struct {
        const char* name;
        QWidget* control;
        QRect place;
    } cases[] = {{"GELD", panel.GELD, {193, 20, 84, 15}},
                 {"AKTIENWERT", panel.AKTIENWERT, {893, 20, 84, 15}},
                 {"UNITS1", panel.UNITS1, {8, 56, 37, 18}},
                 {"TURNTIME", panel.TURNTIME, {8, 297, 40, 23}},
                 {"ImageBtn(3)", &panel.ImageBtn(3), {51, 297, 129, 23}},
                 {"cost1", panel.cost[1], {24, 270, 33, 14}},
                 {"Label10", panel.Label10, {147, 115, 33, 14}}};
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.place) << c.name;
    EXPECT_EQ(panel.geometry(), QRect(4, 26, 994, 329));
    // Panel 3 is one pixel narrower than panel 2.
    EXPECT_EQ(forms::Instance<frmPlayer3>().width(), 993);
    frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
    EXPECT_EQ(waiting.geometry(), QRect(4, 26, 994, 329));
    EXPECT_EQ(waiting.TurnTime->geometry(), QRect(12, 96, 165, 13));
    EXPECT_EQ(waiting.PLAYERNUM->geometry(), QRect(157, 44, 21, 17));
}

// The name stays clear of the frame's corner at the left column's top right
// (the column ends at pixel 189): a short name stands whole in the middle, the
// longest shows its start from the corner on and is cut before the strip's frame.
TEST_F(TurnPanelTest, TheNameStaysClearOfTheFramesCorner) {
    for (const std::string& name : {std::string("Ben"), std::string(99, 'W')}) {
        SCOPED_TRACE(name);
        forms::UnloadAll();
        // Set before the panel is fetched, because the load puts the name on the label.
        GameSettings().Player2_Name = name;
        frmPlayer& panel = quietPanel();
        EXPECT_EQ(panel.playerName1->Caption(), name);
        // The name's ink: its light blue over the black ground.
        const QImage shown = panel.grab().toImage();
        // Start values outside the picture, so the first inked pixel replaces both.
        int first = shown.width(), last = -1;
        // Covers the full width of the panel, not just the label, so ink that strays out of its
        // place is found too.
        for (int y = 0; y <= panel.playerName1->geometry().bottom(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y).blue() >= 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        EXPECT_GT(first, 189);
        if (name.size() < 10) {
            // Half of the panel's 994 pixels is 497, so a short name has to stand near the middle
            // of the whole panel.
            EXPECT_NEAR((first + last) / 2.0, 496, 2);
        } else {
            // The long name must begin between 190 and 196 and end between 970 and 988: it fills
            // the strip without touching the frame on either side.
            EXPECT_LE(first, 196);
            EXPECT_GE(last, 970);
            EXPECT_LT(last, 989);
        }
    }
}

// A player's stocks can be reached only while his panel is loaded. Without one, a read gives 0 and
// a write is dropped, so callers need no check of their own.
TEST_F(TurnPanelTest, StocksAreOfferedByPlayerNumber) {
    // Fetched first, because loading the panel is what makes HasPanel(2) true.
    frmPlayer& panel = quietPanel();
    EXPECT_TRUE(GetPlayerStocks()->HasPanel(2));
    EXPECT_FALSE(GetPlayerStocks()->HasPanel(3));
    EXPECT_EQ(ReadStock(2, S::GELD), 3000);
    WriteStock(2, S::UNITS1, -7);
    EXPECT_EQ(panel.UNITS1->Caption(), "-7");
    WriteStock(3, S::GELD, 5); // no panel: nothing to write
    EXPECT_EQ(ReadStock(3, S::GELD), 0);
}

// A unit costs 500 money and 100 goods, food for the first kind and wood for the second. Exactly
// that amount buys one and leaves 0 of both; with 499 or 99 nothing at all is taken.
TEST_F(TurnPanelTest, UnitsAreBoughtAtExactlyThePriceAndNotOneShort) {
    const struct {
        int button;
        int64_t money, goods, unitsAfter, moneyAfter, goodsAfter;
    } cases[] = {
        {0, 500, 100, 9, 0, 0}, {0, 499, 100, 8, 499, 100}, {0, 500, 99, 8, 500, 99},
        {1, 500, 100, 5, 0, 0}, {1, 499, 100, 4, 499, 100}, {1, 500, 99, 4, 500, 99},
    };
    for (const auto& c : cases) {
        // A fresh panel brings the units back to their start of 8 and 4, on which the expected
        // values rest.
        forms::UnloadAll();
        frmPlayer& panel = quietPanel();
        S goods = c.button == 0 ? S::NAHRUNG : S::HOLZ;
        S units = c.button == 0 ? S::UNITS1 : S::UNITS2;
        panel.SetStock(S::GELD, c.money);
        panel.SetStock(goods, c.goods);
        click(panel.ImageBtn(c.button));
        SCOPED_TRACE(testing::Message() << "button " << c.button << " money " << c.money);
        EXPECT_EQ(panel.Stock(units), c.unitsAfter);
        EXPECT_EQ(panel.Stock(S::GELD), c.moneyAfter);
        EXPECT_EQ(panel.Stock(goods), c.goodsAfter);
    }
}

// Each raise costs 1000 money and 100 of each of the three goods more than the one before. The
// limit goes from 4 to 9 moves, and each raise also adds one move to the current turn.
TEST_F(TurnPanelTest, FiveMoveLimitRaisesAtRisingPricesAndNoSixth) {
    frmPlayer& panel = quietPanel();
    const S stocks[] = {S::GELD, S::ENERGIE, S::HOLZ, S::NAHRUNG};
    // The five raises take 20000 money and 2000 of each good, so it is the limit and not a lack of
    // stock that stops the sixth.
    for (S stock : stocks)
        panel.SetStock(stock, 100000);
    const int prices[][2] = {{2000, 200}, {3000, 300}, {4000, 400}, {5000, 500}, {6000, 600}};
    int64_t money = 100000, goods = 100000;
    for (int raise = 0; raise < 5; ++raise) {
        SCOPED_TRACE(raise + 1);
        EXPECT_EQ(panel.cost[1]->Caption(), std::to_string(prices[raise][0]));
        panel.ImageBtn(2).clicked();
        money -= prices[raise][0];
        goods -= prices[raise][1];
        EXPECT_EQ(panel.Stock(S::GELD), money);
        for (S stock : {S::ENERGIE, S::HOLZ, S::NAHRUNG})
            EXPECT_EQ(panel.Stock(stock), goods);
        // raise counts from 0: after the first purchase the limit is 5 and one move is open.
        EXPECT_EQ(panel.Stock(S::MOVESPERTURN), 5 + raise);
        EXPECT_EQ(panel.Stock(S::STILLMOVABLE), 1 + raise);
    }
    // The labels still move on to the next price, although they are hidden from here on.
    EXPECT_EQ(panel.cost[1]->Caption(), "7000");
    EXPECT_EQ(panel.cost[4]->Caption(), "700");
    // isHidden looks at the control itself. The panel was never shown, so isVisible would be false
    // for all its controls and prove nothing.
    EXPECT_TRUE(panel.cost[1]->isHidden());
    EXPECT_TRUE(panel.TextBtn(2).isHidden());
    EXPECT_TRUE(panel.ImageBtn(2).isHidden());
    // A hidden button cannot be clicked, so the handler is called directly to show that it keeps
    // the limit by itself.
    panel.TextBtn_Click(2);
    EXPECT_EQ(panel.Stock(S::MOVESPERTURN), 9);
    EXPECT_EQ(panel.Stock(S::GELD), money);
}

TEST_F(TurnPanelTest, HoverHighlightsOneButtonAndTheBackgroundNone) {
    frmPlayer& panel = quietPanel();
    EXPECT_EQ(panel.TextBtn(0).ForeColor(), QColor(Qt::white)); // white until the first move
    hover(panel.ImageBtn(1));
    EXPECT_EQ(panel.TextBtn(1).ForeColor(), QColor(Qt::white));
    EXPECT_EQ(panel.TextBtn(0).ForeColor(), QColor(192, 192, 255));
    // A point on the bare panel: moving there takes the highlight off all four buttons, makes the
    // build menu active again and hides the quick info.
    hover(panel, {600, 20});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel.TextBtn(i).ForeColor(), QColor(192, 192, 255)) << i;
    EXPECT_TRUE(view.buildMenuActive);
    EXPECT_EQ(panels.calls.back(), "Hide frmQuickInfo");
}

// The clock starts at 30. After tick 19 it shows 11 and is still white; tick 20 brings 10 and red.
// Tick 29 leaves 1, and tick 30 ends the turn, after which the clock is back at 30.
TEST_F(TurnPanelTest, ThirtySecondTurnTurnsRedAtTenAndEndsOnTheTickThatReachesZero) {
    frmPlayer& panel = forms::Instance<frmPlayer1>(); // alone: the end starts turn 2 at once
    for (int tick = 1; tick <= 29; ++tick) {
        panel.TurnTimer->tick();
        EXPECT_EQ(panel.TURNTIME->ForeColor(), tick < 20 ? QColor(Qt::white) : QColor(255, 0, 0))
            << tick;
    }
    EXPECT_EQ(panel.Stock(S::TURNTIME), 1);
    EXPECT_EQ(GameState().currentTurn, 1);
    panel.TurnTimer->tick();
    EXPECT_EQ(GameState().currentTurn, 2);
    EXPECT_EQ(panel.Stock(S::TURNTIME), 30);
}

// The clock is already at 0 here, so the end cannot depend on stepping from 1 to 0; otherwise such
// a turn would count on below zero.
TEST_F(TurnPanelTest, ATurnStartingAtZeroEndsOnTheNextTick) {
    GameSettings().TurnTimeLimit = 0;
    frmPlayer& panel = forms::Instance<frmPlayer1>();
    panel.TurnTimer->tick();
    EXPECT_EQ(GameState().currentTurn, 2);
}

// The time is compared after the tick. From 12 it falls to 11 and panel 2 hides the waiting panel;
// from 11 it falls to 10 and leaves it showing. Panel 1 leaves it alone in both cases.
TEST_F(TurnPanelTest, OnlyPanelsTwoToFourHideTheWaitingPanelWhileMoreThanTenSecondsAreLeft) {
    for (int player : {1, 2}) {
        forms::UnloadAll();
        GameState().currentPlayer = static_cast<uint8_t>(player);
        frmPlayer& panel = TurnPanel(player);
        panel.BeginneZug();
        frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
        for (int left : {12, 11}) {
            // Shown again for each value, because the tick before may have hidden it.
            waiting.Show();
            panel.SetStock(S::TURNTIME, left);
            panel.TurnTimer->tick();
            EXPECT_EQ(waiting.isVisible(), player == 1 || left - 1 <= 10) << player << " " << left;
        }
    }
}

TEST_F(TurnPanelTest, WaitingPanelsCountdownWearsTheDarkSkin) {
    frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
    waiting.ShowFor(2);
    waiting.TurnTime->SetValue(12); // both the bar and its empty rest show
    EXPECT_EQ(LightPixels(*waiting.TurnTime), 0);
}

// The per cent are cut, not rounded: 100 on 4000 is 2.5 and gives "+ 2 %". The sign comes from the
// direction and not from the printed number, so 5000 to 4990 reads "- 0 %". No change counts as
// rising, and a previous value of 0 or below gives 0 per cent, which avoids a division by zero.
TEST(ShareChange, WholePerCentWithSign) {
    const struct {
        int32_t previous, current;
        const char* text;
        bool rising;
    } cases[] = {{4000, 4100, "+ 2 %", true}, {5000, 4990, "- 0 %", false},
                 {5000, 5000, "+ 0 %", true}, {0, 4000, "+ 0 %", true},
                 {-3, 10, "+ 0 %", true},     {4000, 2000, "- 50 %", false}};
    for (const auto& c : cases) {
        auto change = frmPlayer::ShareChangeText(c.previous, c.current);
        EXPECT_EQ(change.text, c.text) << c.previous << " -> " << c.current;
        EXPECT_EQ(change.rising, c.rising) << c.previous << " -> " << c.current;
    }
}

// The same number each time makes a turn's results repeatable.
class FixedRandom : public RandomSource {
public:
    float Next() override { return 0.5f; }
};

// Buildings whose yield depends on the energy and food stocks handed in.
class TurnStartTest : public TurnPanelTest {
protected:
    void SetUp() override {
        TurnPanelTest::SetUp();
        InitBauplaetze();
        // Takes every lot from its owner first, so that only the three buildings placed below can
        // yield anything.
        for (int lot = 1; lot <= BauplatzCount; ++lot) {
            Bauplaetze[lot].Besitzer = 0;
        }
        build(3, "Wohnhaus", 2); // money 2000 for 500 energy
        build(78, "Helipad", 2); // + energy and food / 20
        build(79, "Hotel", 2);   // money 6000 for 500 food
    }
    static void build(int lot, const std::string& name, uint8_t owner) {
        Bauplaetze[lot].Gebaeudename = name;
        Bauplaetze[lot].Besitzer = owner;
        Bauplaetze[lot].Stufe = 1;
    }
    // Must be declared before scoped, which is built from it: members are built in this order and
    // destroyed in reverse.
    FixedRandom random;
    ScopedRandomSource scoped{random};
};

// Order decides the result. The gain of 100 is a twentieth of the full 2000, so it is worked out
// before the house and the hotel take their 500; after that it would be 1500 / 20 = 75. Both
// stocks therefore end at 1600.
TEST_F(TurnStartTest, IncomeCallsSeeTheStocksAsTheCallsBeforeLeftThem) {
    Language().L_BUILD_WOHNHAUS = "Wohnhaus";
    Language().L_BUILD_HELIPAD = "Helipad";
    Language().L_BUILD_HOTEL = "Hotel";
    frmPlayer& panel = quietPanel();
    // With 0 the panel acts as a client's own, so BeginneZug raises currentTurn from 0 to 1; a
    // panel set up with -1 leaves the number alone.
    panel.InitForPlayer(0);
    GameState().currentTurn = 0; // a client counts its own turns from 0
    panel.SetStock(S::ENERGIE, 2000);
    panel.SetStock(S::NAHRUNG, 2000);
    panel.SetStock(S::GELD, 0);
    panel.BeginneZug();

    EXPECT_EQ(GameState().currentTurn, 1);
    EXPECT_EQ(panel.Stock(S::ENERGIE), 2000 + 100 - 500);
    EXPECT_EQ(panel.Stock(S::NAHRUNG), 2000 + 100 - 500);
    // Money: house and hotel, then the share value of turn 1.
    EXPECT_EQ(panel.Stock(S::GELD), 8000 + ShareHistory(2, 1));
    EXPECT_EQ(panel.Stock(S::AKTIENWERT), ShareHistory(2, 1));
    EXPECT_EQ(panel.dAKTIENWERT->Caption(),
              frmPlayer::ShareChangeText(ShareHistory(2, 0), ShareHistory(2, 1)).text);
    // The moves are filled up again to the starting limit of 4.
    EXPECT_EQ(panel.Stock(S::STILLMOVABLE), 4);
    EXPECT_EQ(panel.Stock(S::TURNTIME), 30);
    EXPECT_TRUE(panel.TurnTimer->Enabled());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(GameSettings().myPlayerNumber, 2);
}

// The share history is used up to entry 15. Turn 3 pays entry 3 and compares it with entry 2;
// turns 16 and 40 both pay entry 15 and compare it with entry 14, so a long game never reads past
// the last entry.
TEST_F(TurnStartTest, PayoutTakesTheTurnsEntryAndAfterTurnFifteenTheLast) {
    for (int turn : {3, 15, 16, 40}) {
        forms::UnloadAll();
        GameState().currentTurn = static_cast<int16_t>(turn);
        ShareHistory(1, 14) = 4000;                       // the previous entry of turns above 15
        frmPlayer& panel = forms::Instance<frmPlayer1>(); // its load starts the turn
        int entry = turn > 15 ? 15 : turn;
        SCOPED_TRACE(turn);
        EXPECT_EQ(panel.Stock(S::AKTIENWERT), ShareHistory(1, entry));
        int32_t previous = ShareHistory(1, turn > 15 ? 14 : turn - 1);
        EXPECT_EQ(panel.dAKTIENWERT->Caption(),
                  frmPlayer::ShareChangeText(previous, ShareHistory(1, entry)).text);
    }
}

TEST_F(TurnStartTest, SameScreenPlayerTakesTheStartStocksOnlyInTurnOne) {
    frmPlayer& panel = quietPanel();
    panel.InitForPlayer(-1);
    EXPECT_EQ(link.calls.back(), "ConnectSameScreenPlayer 2");
    EXPECT_EQ(GameSettings().Last_Used_Playername, "Ben");
    for (int turn : {1, 2}) {
        GameState().currentTurn = static_cast<int16_t>(turn);
        // 7 is a marker: turn 1 replaces it with the starting 2000, while turn 2 must leave it as
        // it is.
        panel.SetStock(S::HOLZ, 7);
        panel.BeginneZug();
        EXPECT_EQ(panel.Stock(S::HOLZ), turn == 1 ? 2000 : 7) << turn;
        EXPECT_EQ(GameState().currentTurn, turn) << "a same-screen panel counts no turns";
    }
}

} // namespace
} // namespace torvane::test
