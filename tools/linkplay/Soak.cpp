/*
 * Plays a series of complete games in one process, driven by timers on the Qt event loop. SoakRun
 * stands in for the turn windows and TableView for the 3D view; both are installed before the host
 * listens and work on the game's global tables and settings. A game starts in newGame(), each turn
 * of player 1 begins in BeginneZug() and ends in endPlayerOneTurn(), which either passes the move
 * on or announces the win and schedules the next game. A full view refresh triggers check(), and
 * its failures decide the exit code.
 */
#include "BoardGeometry.h"
#include "GameMessages.h"
#include "LinkSteps.h"
#include "NewGame.h"
#include "Ownership.h"
#include "PeerStandIns.h"
#include "Random.h"
#include "Shared.h"
#include "Shares.h"
#include "TestLanguage.h"
#include "Text.h"
#include "TurnLink.h"
#include "TurnOrder.h"
#include "TurnWindows.h"
#include "ViewServices.h"
#include "frmConHost.h"

#include <QCoreApplication>
#include <QTimer>
#include <iostream>
#include <random>
#include <set>

namespace torvane {

// RunSoak does not call this itself, and TableView takes its building names from Language().
void UsePeerLanguage() {
    test::UseBuildingTexts();
    test::UseLinkTexts();
}

// Shares, player and turn are set before Launch(), so the host starts from a complete first turn.
void LaunchHostGame() {
    for (int player = 1; player <= 4; ++player)
        ShareHistory(player, 0) = 5000;
    GameState().currentPlayer = 1;
    GameState().currentTurn = 1;
    frmConHost& host = forms::Instance<frmConHost>();
    host.Launch();
    host.Timer2.SetEnabled(true);
}

// Call this only while a turn link exists. The broadcast is stopped before the win messages go
// out.
void TellPlayerOnesWin(int points) {
    TurnLink* link = GetTurnLink();
    link->GameWon();
    for (int slot = 2; slot <= 4; ++slot)
        link->SendToSlot(slot, WriteWinMessage({1, points}));
}

namespace {

// The game's generator, seeded from the printed seed.
struct SeededRandom : RandomSource {
    explicit SeededRandom(unsigned seed) : engine(seed) {}
    // The distribution is built anew for each call, so the engine's position alone decides the
    // next number.
    float Next() override { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine); }
    std::mt19937 engine;
};

// What the 3D view does to the tables for a computer's moves and buildings, and
// the name refill of the full board refresh.
class TableView : public ViewServices {
public:
    std::function<void()> afterFullRefresh;

    void StartEngine() override {}
    // A quick refresh neither refills names nor runs the checks. In a full one the names come
    // first, because CreateBuilding changes only Typ and check() captures the tables afterwards.
    void UpdateSettings(bool QuickCount) override {
        if (QuickCount)
            return;
        for (int lot = 1; lot <= BauplatzCount; ++lot)
            Bauplaetze[lot].Gebaeudename = GebaeudenameOf(Language(), Bauplaetze[lot].Typ);
        if (afterFullRefresh)
            afterFullRefresh();
    }
    // Player p must own crossroads k or one of its neighbours; a neighbour number of 0 means there
    // is none on that side. An own crossroads gains a unit up to 99, another one loses a unit, and
    // one without units is taken. Two foreign units therefore need three calls: 2 to 1, 1 to 0,
    // then the capture with one unit.
    void SendUnit(int k, int p) override {
        Kreuzung& target = Kreuzungen[static_cast<size_t>(k)];
        const auto at = static_cast<uint8_t>(k);
        bool reach = target.Besitzer == p;
        for (int n : {GetKreuzungXMinus(at), GetKreuzungXPlus(at), GetKreuzungZPlus(at),
                      GetKreuzungZMinus(at)})
            reach = reach || (n != 0 && Kreuzungen[static_cast<size_t>(n)].Besitzer == p);
        if (!reach)
            return;
        if (target.Besitzer == p) {
            if (target.Einheiten < 99)
                ++target.Einheiten;
        } else if (target.Einheiten > 0) {
            --target.Einheiten;
        } else {
            target.Einheiten = 1;
            target.Besitzer = static_cast<uint8_t>(p);
            // Lot owners derive from the crossroads, so they are recomputed at once; check() would
            // otherwise report these lots.
            UpdateGebaeudeBesitzer();
        }
    }
    // Only the building's name is put in lower case, so word must arrive that way. It may also be
    // one of the fixed words below. A match that does not fit the lot ends the search without
    // building.
    void CreateBuilding(int lot, const std::string& word) override {
        for (uint8_t typ = TypWohnhaus; typ <= TypHelipad; ++typ)
            if (LowerCase(GebaeudenameOf(Language(), typ)) == word || kindWord(typ) == word) {
                if (TypFitsBauplatz(typ, lot))
                    Bauplaetze[static_cast<size_t>(lot)].Typ = typ;
                return;
            }
    }
    // Stufe stops at 3, and empty lots and import firms are left as they are.
    void UpgradeBuilding(int lot, int) override {
        Bauplatz& target = Bauplaetze[static_cast<size_t>(lot)];
        if (lot >= 1 && lot <= BauplatzCount && target.Typ != TypLeer &&
            target.Typ != TypImportfirma && target.Stufe < 3)
            ++target.Stufe;
    }
    void SetClickLatency(uint8_t) override {}
    uint8_t ClickLatency() const override { return 0; }
    void SetBuildMenuActive(bool) override {}
    bool BuildMenuActive() const override { return false; }
    void SetEngineWindowRegion() override {}
    void EndView() override {}
    bool ViewRunning() const override { return true; }

private:
    static std::string kindWord(uint8_t typ) {
        // The index is the building type's number, so the words must keep the order of the types.
        static const char* words[] = {"",           "wohnhaus",    "bank",        "börse",
                                      "solarzelle", "saegewerk",   "importfirma", "bauernhof",
                                      "autohaus",   "ölplattform", "hotel",       "docks",
                                      "helipad"};
        return typ <= TypHelipad ? words[typ] : "";
    }
};

// Player 1 ends each turn at once; the checks run after every report.
class SoakRun : public TurnWindows {
public:
    // The same seed feeds two separate generators, so the winning turns do not depend on how many
    // numbers the game itself draws.
    SoakRun(int games, unsigned seed) : games_(games), random_(seed), draw_(seed) {}

    void ShowWaitingPanel(int) override {}
    void SetWaitingPlayer(int) override {}
    void HideWaitingPanel() override {}
    void SetMainConnected(int, bool) override {}
    void BeginneZug(int) override {
        UpdateShareValues();
        UpdateCompanyPrices();
        reported_.clear();
        // The zero timer ends the turn from the event loop, after the call that began it has
        // returned.
        QTimer::singleShot(0, [this] { endPlayerOneTurn(); });
    }

    // Returns 2 if the host cannot listen, 3 on a timeout, 1 if a check failed and 0 otherwise.
    int run() {
        ScopedRandomSource useRandom(random_);
        SetViewServices(&view_);
        SetTurnWindows(this);
        view_.afterFullRefresh = [this] { check(); };
        frmConHost& host = forms::Instance<frmConHost>();
        host.SetBroadcastPeriods(10, 10);
        if (!host.Listen(0, "127.0.0.1"))
            return 2;
        clsGameSettings& settings = GameSettings();
        settings.Player1_PlayerType = 1;
        for (int slot = 2; slot <= 4; ++slot) {
            InitForAI(slot);
            settings.PlayerType(slot) = 2;
        }
        QTimer::singleShot(200, [this] { newGame(); });
        // The minute covers the whole run, not a single game.
        QTimer::singleShot(60000,
                           [] { std::cout << "TIMEOUT" << std::endl, QCoreApplication::exit(3); });
        const int code = QCoreApplication::exec();
        // Both pointers lead into this object, so they are cleared before it goes away.
        SetViewServices(nullptr);
        SetTurnWindows(nullptr);
        return code != 0 ? code : failures_ == 0 ? 0 : 1;
    }

private:
    void newGame() {
        if (played_ == games_) {
            std::cout << "GAMES " << played_ << " REPORTS " << reports_ << " FAILURES " << failures_
                      << std::endl;
            QCoreApplication::exit(0);
            return;
        }
        ResetForNewGame();
        InitBauplaetze();
        // Each computer gets one crossroads, as SendUnit lets a player reach only his own and
        // their neighbours.
        Kreuzungen[1].Besitzer = 2, Kreuzungen[60].Besitzer = 3, Kreuzungen[120].Besitzer = 4;
        // The range is turn 2 to 13: a draw of 27 leaves 3 and gives turn 5.
        winTurn_ = 2 + static_cast<int>(draw_() % 12);
        LaunchHostGame();
        BeginneZug(1);
    }
    void endPlayerOneTurn() {
        clsGameState& state = GameState();
        if (state.currentTurn >= winTurn_) {
            // With 0 nobody is to move while the win is announced and the next game waits.
            state.currentPlayer = 0;
            TellPlayerOnesWin(CurrentShareValue(1));
            ++played_;
            QTimer::singleShot(30, [this] { newGame(); });
            return;
        }
        state.currentPlayer = static_cast<uint8_t>(NextPresentPlayer(1));
    }
    void fail(const std::string& what) {
        ++failures_;
        // played_ counts finished games, so failures in the first game are printed as game 0.
        std::cout << "FAIL game " << played_ << " turn " << GameState().currentTurn << ": " << what
                  << std::endl;
    }
    // After every report: the tables round-trip through the board text, lot owners
    // follow their crossroads, the player to move is present, nobody reported twice.
    void check() {
        ++reports_;
        const BoardState board = CaptureBoardState();
        auto read = ReadBoardStateText(WriteBoardStateText(board));
        if (!read || !(*read == board))
            fail("tables do not round-trip: " + (read ? std::string("differ") : read.error()));
        // Owners are recomputed on copies, so the check leaves the live tables unchanged.
        KreuzungTable crossroads = Kreuzungen;
        BauplatzTable lots = Bauplaetze;
        UpdateGebaeudeBesitzer(crossroads, lots, nullptr);
        for (int lot = 1; lot <= BauplatzCount; ++lot)
            if (lots[static_cast<size_t>(lot)].Besitzer !=
                Bauplaetze[static_cast<size_t>(lot)].Besitzer)
                fail("lot " + std::to_string(lot) + " does not follow its crossroads");
        const int current = GameState().currentPlayer;
        if (current < 1 || current > 4 || GameSettings().PlayerType(current) == 0)
            fail("player to move " + std::to_string(current) + " is not present");
        // The reporter is the one before the player now to move.
        const int reporter = current == 1 ? 4 : current - 1;
        // BeginneZug() empties the set, so a repeat counts only within one round. With player 3 to
        // move the reporter is 2; with player 1 it is 4.
        if (!reported_.insert(reporter).second)
            fail("player " + std::to_string(reporter) + " reported twice in a round");
    }

    int games_;
    SeededRandom random_;
    std::mt19937 draw_;
    TableView view_;
    int played_ = 0;
    int reports_ = 0;
    int failures_ = 0;
    int winTurn_ = 0;
    std::set<int> reported_;
};

} // namespace

int RunSoak(int games, unsigned seed) {
    // Printed first, so a failed run can be repeated with the same seed.
    std::cout << "SEED " << seed << std::endl;
    SoakRun run(games, seed);
    return run.run();
}

} // namespace torvane
