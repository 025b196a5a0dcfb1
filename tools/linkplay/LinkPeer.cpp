// Plays one machine's side of a game over the real game link, with stand-ins for
// the turn panels and the 3D view, for the end-to-end and soak tests:
//   link_peer host <rounds>        host on 127.0.0.1 at a free port (prints PORT),
//                                  a computer in slot 2, waits for two clients
//   link_peer client <port> <name> [pause ms]
//                                  a network client that ends each turn at once;
//                                  its pause after a report is 300 ms unless given
//   link_peer soak <games> <seed>  computers in slots 2-4, many games in a row,
//                                  the tables checked after every report
// Each prints what it saw as lines (TURN, BOARD, RESULT, RECORD) and exits 0.

#include "ComputerPlayer.h"
#include "GameMessages.h"
#include "Highscore.h"
#include "LinkSteps.h"
#include "LobbyServices.h"
#include "MessageBox.h"
#include "NewGame.h"
#include "PeerStandIns.h"
#include "ProgramFolder.h"
#include "Random.h"
#include "Shared.h"
#include "Shares.h"
#include "TurnLink.h"
#include "TurnOrder.h"
#include "TurnWindows.h"
#include "WinResult.h"
#include "frmConClient.h"
#include "frmConHost.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

using namespace torvane;

namespace {

void say(const std::string& line) {
    std::cout << line << std::endl;
}

std::string boardText() {
    return WriteBoardStateText(CaptureBoardState()).substr(4); // crossroads and lots
}

void quitSoon(int code) {
    QTimer::singleShot(300, [code] { QCoreApplication::exit(code); });
}

void printRecords() {
    for (const HighscoreRecord& record : ReadHighscoreFile())
        say("RECORD " + record.points + " " + record.name + " " + std::to_string(record.turns));
}

// --- Host -----------------------------------------------------------------

// Player 1 at the host's screen: his turn starts with his income and ends at
// once, and he wins after the given number of turns.
class HostSide : public TurnWindows, public LobbyServices {
public:
    explicit HostSide(int rounds) : rounds_(rounds) {
        SetTurnWindows(this);
        SetLobbyServices(this);
        text_ = {"Host", "", "", "", "120", "yes", "normal", "0", "Tropical Island"};
    }
    void ShowWaitingPanel(int player) override { say("TURN " + std::to_string(player)); }
    void SetWaitingPlayer(int) override {}
    void HideWaitingPanel() override {}
    void SetMainConnected(int, bool) override {}
    void BeginneZug(int player) override {
        say("TURN " + std::to_string(player));
        UpdateShareValues();
        UpdateCompanyPrices();
        ++turns_;
        QTimer::singleShot(500, [this] { endTurn(); }); // longer than the clients' pause
    }

    std::string TextOpt(int index) const override { return text_.at(static_cast<size_t>(index)); }
    void SetTextOpt(int index, const std::string& text) override {
        text_.at(static_cast<size_t>(index)) = text;
        if (text.empty() && index >= 1 && index <= 3)
            forms::Instance<frmConHost>().SlotEmptied(index + 1);
    }
    void SetConnected(int, bool) override {}
    int SelectedMapNum() const override { return 1; }
    void SlotFilled(int) override {
        // A blank caption holds a slot for a link whose name has not come yet.
        auto joined = [this](size_t slot) { return !text_[slot].empty() && text_[slot] != " "; };
        if (joined(1) && joined(2) && joined(3) && !launched_) {
            launched_ = true;
            QTimer::singleShot(0, [this] { launch(); });
        }
    }
    void SetClientTextOpt(int, const std::string&) override {}
    void SetClientMap(int) override {}
    void SetClientOwnSlot(int) override {}
    void StartGame() override {}
    void CloseServerList() override {}
    void BackToMainMenu() override {}

private:
    void launch() {
        InitBauplaetze(); // as the in-game window's load does
        clsGameSettings& settings = GameSettings();
        settings.Player1_PlayerType = 1;
        settings.Player1_Name = text_[0];
        for (int slot = 2; slot <= 4; ++slot) {
            settings.PlayerType(slot) = text_[slot - 1].starts_with("(CPU)") ? 2 : 1;
            settings.PlayerName(slot) = text_[slot - 1];
        }
        settings.TurnTimeLimit = 120;
        settings.HighscoreEntry = true;
        settings.myPlayerNumber = 1;
        LaunchHostGame();
        BeginneZug(1);
    }
    void endTurn() {
        clsGameState& state = GameState();
        if (turns_ > rounds_) {
            state.SetWinPart(1, 4);
            say("BOARD " + boardText());
            state.currentPlayer = 0;
            const int points = CurrentShareValue(1);
            TellPlayerOnesWin(points);
            ShowWinResult(GameSettings().Player1_Name, state.currentTurn, points);
            printRecords();
            quitSoon(0);
            return;
        }
        const int next = NextPresentPlayer(1);
        state.currentPlayer = static_cast<uint8_t>(next);
        ShowWaitingPanel(next);
    }

    int rounds_;
    int turns_ = 0;
    bool launched_ = false;
    std::array<std::string, 9> text_;
};

int runHost(int rounds) {
    HostSide side(rounds);
    frmConHost& host = forms::Instance<frmConHost>();
    host.SetBroadcastPeriods(50, 100);
    if (!host.Listen(0, "127.0.0.1"))
        return 2;
    say("PORT " + std::to_string(host.LocalPort()));
    InitForAI(2);
    QTimer::singleShot(30000, [] { say("TIMEOUT"), QCoreApplication::exit(3); });
    return QApplication::exec();
}

// --- Client ---------------------------------------------------------------

// A network client's player: each own turn moves one unit and ends at once.
class ClientSide : public TurnWindows, public LobbyServices {
public:
    ClientSide() {
        SetTurnWindows(this);
        SetLobbyServices(this);
    }
    void ShowWaitingPanel(int) override {}
    void SetWaitingPlayer(int) override {}
    void HideWaitingPanel() override {}
    void SetMainConnected(int, bool) override {}
    void BeginneZug(int player) override {
        ++GameState().currentTurn; // a client counts its own turns
        say("TURN " + std::to_string(player));
        Kreuzung& target =
            Kreuzungen[static_cast<size_t>(20 + player * 10 + GameState().currentTurn % 10)];
        target.Besitzer = static_cast<uint8_t>(player);
        target.Einheiten = static_cast<uint8_t>(std::min(target.Einheiten + 1, 99));
        QTimer::singleShot(100, [player] {
            const TurnReportMessage report{CaptureBoardState(), static_cast<uint8_t>(player), false,
                                           true};
            GetTurnLink()->SendTurnReport(player, 0, WriteTurnReportMessage(report),
                                          player == 4 ? 1 : player + 1);
        });
    }

    std::string TextOpt(int) const override { return {}; }
    void SetTextOpt(int, const std::string&) override {}
    void SetConnected(int, bool) override {}
    int SelectedMapNum() const override { return 1; }
    void SlotFilled(int) override {}
    void SetClientTextOpt(int index, const std::string& text) override {
        if (index >= 0 && index < 9)
            text_[static_cast<size_t>(index)] = text;
    }
    void SetClientMap(int) override {}
    void SetClientOwnSlot(int) override {}
    void StartGame() override {
        clsGameSettings& settings = GameSettings();
        for (int player = 1; player <= 4; ++player) {
            const std::string& caption = text_[static_cast<size_t>(player - 1)];
            settings.PlayerName(player) = caption;
            settings.PlayerType(player) = caption.empty()                ? 0
                                          : caption.starts_with("(CPU)") ? 2
                                                                         : 1;
        }
        settings.HighscoreEntry = text_[5] == Language().L_MPLAYER_YES;
        settings.TurnTimeLimit = 120;
        GameState().currentTurn = 0;
        InitBauplaetze();
    }
    void CloseServerList() override {}
    void BackToMainMenu() override {
        say("BOARD " + boardText());
        printRecords();
        quitSoon(0);
    }

private:
    std::array<std::string, 9> text_;
};

int runClient(int port, const std::string& name, int reportPauseMs) {
    ClientSide side;
    GameSettings().Last_Used_Playername = name;
    frmConClient& client = forms::Instance<frmConClient>();
    client.SetReportPause(reportPauseMs);
    client.Join("127.0.0.1", port);
    QTimer::singleShot(30000, [] { say("TIMEOUT"), QCoreApplication::exit(3); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    SetProgramFolder(folder.path().toStdString());
    UsePeerLanguage();
    forms::SetMessageBoxHook([](const forms::MessageBoxRequest& box) {
        say("RESULT " + box.title + " " + box.text);
        return forms::MsgBoxResult::OK;
    });
    const std::string mode = argc > 1 ? argv[1] : "";
    int code = 2;
    if (mode == "host" && argc == 3)
        code = runHost(std::stoi(argv[2]));
    else if (mode == "client" && (argc == 4 || argc == 5))
        code = runClient(std::stoi(argv[2]), argv[3], argc == 5 ? std::stoi(argv[4]) : 300);
    else if (mode == "soak" && argc == 4)
        code = RunSoak(std::stoi(argv[2]), static_cast<unsigned>(std::stoul(argv[3])));
    else
        std::cerr
            << "usage: link_peer host <rounds> | client <port> <name> [pause ms] | soak <games> "
               "<seed>\n";
    // Links and windows go while the application still exists.
    CloseLocalLinks();
    forms::UnloadAll();
    return code;
}
