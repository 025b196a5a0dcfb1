#include "frmConClient.h"

#include "GameMessages.h"
#include "LinkSteps.h"
#include "LobbyServices.h"
#include "LocalLinks.h"
#include "Shared.h"
#include "TurnWindows.h"
#include "ViewServices.h"
#include "WinResult.h"

#include <QTimer>

namespace torvane {

namespace {

// The player a report hands on to, as panels 2-4 name him.
uint8_t nextAfter(int player) {
    return static_cast<uint8_t>(player == 4 ? 1 : player + 1);
}

std::string clientTurnTime(const std::string& caption) {
    // Read from its last three characters, where 20 stands for 120.
    return caption.size() == 4 && caption.substr(1) != "20 " ? caption.substr(1) : "120";
}

} // namespace

frmConClient::frmConClient()
    : WS(LinkSide::Player, "client", this), ManualDelay(this, ReportPauseMs, false) {
    InstallGameLink();
    WS.OnMessage = [this](const Frame& frame) { onMessage(frame); };
    connect(&WS.Socket(), &net::TcpSocket::Connected, this, [this] { onConnected(); });
    connect(&ManualDelay, &forms::Timer::tick, this, [this] { endPause(); });
    hide();
}

frmConClient::~frmConClient() {
    Form_Unload();
}

void frmConClient::Form_Unload() {
    ManualDelay.SetEnabled(false);
    if (Hotseat != 0)
        ForgetOwnLink(WS.Socket().LocalPort());
    WS.Close();
}

void frmConClient::Join(const std::string& host, int port) {
    WS.Close();
    WS.Socket().Connect(host, port);
}

void frmConClient::JoinAsHotseat(int k, const std::string& name, int port) {
    Hotseat = static_cast<uint8_t>(k);
    joinName_ = name;
    concmpl = false;
    WS.Close();
    WS.Socket().Connect("127.0.0.1", port);
}

void frmConClient::SendJoin(const std::string& name) {
    WS.Send(WriteJoinMessage(name));
}

void frmConClient::onConnected() {
    const std::string name = Hotseat != 0 ? joinName_ : GameSettings().Last_Used_Playername;
    if (Hotseat != 0)
        RegisterOwnLink(WS.Socket().LocalPort(), false);
    WS.Send(WriteJoinMessage(name));
    concmpl = true;
}

void frmConClient::onMessage(const Frame& frame) {
    if (ended_)
        return;
    if (holding_) {
        held_.push_back(frame);
        return;
    }
    handle(frame);
}

void frmConClient::handle(const Frame& frame) {
    switch (frame.Kind) {
    case MessageKind::LobbyState:
        ProtocolLobby(frame.Bytes);
        break;
    case MessageKind::GameState:
        if (Hotseat != 0)
            hotseatGameState(frame.Bytes);
        else if (GameStarted && GetInfo)
            ProtocolGameState(frame.Bytes);
        break;
    case MessageKind::Win:
        if (Hotseat != 0 || !GameStarted)
            break;
        if (GetInfo)
            ProtocolWinGame(frame.Bytes.substr(3));
        else
            pendingWin_ = frame.Bytes.substr(3);
        break;
    case MessageKind::Full:
        if (Hotseat != 0 && GetLobbyServices())
            GetLobbyServices()->LocalLinkRefused(Hotseat);
        break;
    default:
        break;
    }
}

void frmConClient::ProtocolLobby(const std::string& bytes) {
    if (Hotseat != 0 || GameStarted)
        return;
    auto read = ReadLobbyStateMessage(bytes);
    if (!read) {
        LinkLog(WS.Name(), "dropped a lobby message: " + read.error());
        return;
    }
    const LobbyStateMessage& message = *read;
    const clsLanguage& language = Language();
    if (LobbyServices* lobby = GetLobbyServices()) {
        for (int i = 0; i < 4; ++i)
            lobby->SetClientTextOpt(i, message.Captions[i]);
        lobby->SetClientTextOpt(4, clientTurnTime(message.TurnTime));
        lobby->SetClientTextOpt(5,
                                message.Highscore ? language.L_MPLAYER_YES : language.L_MPLAYER_NO);
        const std::string* resources[] = {&language.L_MPLAYER_LESS, &language.L_MPLAYER_NORMAL,
                                          &language.L_MPLAYER_MANY};
        lobby->SetClientTextOpt(6, *resources[message.Resources]);
        lobby->SetClientTextOpt(7, std::to_string(message.WinPart));
        lobby->SetClientMap(message.Map);
        lobby->SetClientTextOpt(8, GameSettings().GetMapName(message.Map));
        lobby->SetClientOwnSlot(message.OwnSlot);
        if (!serverListClosed_)
            lobby->CloseServerList();
        serverListClosed_ = true;
    }
    GameSettings().myPlayerNumber = message.OwnSlot;
    if (message.Started) {
        // The start runs once this event is over; what came after the started
        // message waits for it.
        GameStarted = true;
        holding_ = true;
        QTimer::singleShot(0, this, [this] { startGame(); });
    }
}

void frmConClient::startGame() {
    try {
        if (LobbyServices* lobby = GetLobbyServices())
            lobby->StartGame();
    } catch (const std::exception& error) {
        LinkLog(WS.Name(), std::string("game start failed: ") + error.what());
    }
    holding_ = false;
    while (!held_.empty() && !holding_) {
        const Frame frame = std::move(held_.front());
        held_.pop_front();
        if (!ended_)
            handle(frame);
    }
}

void frmConClient::ProtocolGameState(const std::string& bytes) {
    clsGameSettings& settings = GameSettings();
    clsGameState& state = GameState();
    if (settings.myPlayerNumber == curPlayer)
        return; // the own turn is running
    auto read = ReadGameStateMessage(bytes);
    if (!read) {
        LinkLog(WS.Name(), "dropped a game state: " + read.error());
        return;
    }
    // Every accepted board is taken, also the one after a passing value: a board
    // skipped there could be the one the own turn starts on.
    ApplyWinParts(read->Board);
    ApplyBoardTables(read->Board);
    if (read->CurrentPlayer == 5)
        return; // names nobody
    curPlayer = read->CurrentPlayer;
    if (state.currentPlayer != curPlayer)
        if (ViewServices* view = GetViewServices())
            view->UpdateSettings(false);
    state.currentPlayer = curPlayer;
    if (state.currentPlayer != settings.myPlayerNumber) {
        GetTurnWindows().SetWaitingPlayer(state.currentPlayer);
        return;
    }
    GetTurnWindows().HideWaitingPanel();
    GetTurnWindows().BeginneZug(settings.myPlayerNumber);
}

void frmConClient::hotseatGameState(const std::string& bytes) {
    if (curPlayer == Hotseat)
        return; // his turn is running
    auto read = ReadGameStateMessage(bytes);
    if (!read) {
        LinkLog(WS.Name(), "dropped a game state: " + read.error());
        return;
    }
    if (read->CurrentPlayer == 5)
        return;
    curPlayer = read->CurrentPlayer;
    // The tables are the host's own in this process: nothing to take.
    if (curPlayer == Hotseat)
        GetTurnWindows().BeginneZug(Hotseat);
}

void frmConClient::SendTurnReport(int player) {
    const TurnReportMessage report{CaptureBoardState(), static_cast<uint8_t>(player), false,
                                   GameState().GetKredit(static_cast<int16_t>(player)) == 0};
    SendReport(WriteTurnReportMessage(report), nextAfter(player));
}

void frmConClient::SendReport(const std::string& report, int nextPlayer) {
    if (!WS.Send(report))
        LinkLog(WS.Name(), "a turn report could not be sent");
    curPlayer = static_cast<uint8_t>(nextPlayer);
    if (Hotseat == 0) {
        GetInfo = false;
        ManualDelay.SetEnabled(true);
    }
    // Also a state whose rest comes after the pause: the host sent it before it
    // took the report, and it still names this player.
    WS.DropWaitingGameStates();
}

void frmConClient::endPause() {
    ManualDelay.SetEnabled(false);
    // A state begun in the pause is as old; a win among what waits is kept and
    // shown below.
    WS.DropWaitingGameStates();
    GetInfo = true;
    if (pendingWin_) {
        const std::string payload = *pendingWin_;
        pendingWin_.reset();
        ProtocolWinGame(payload);
    }
}

void frmConClient::ProtocolWinGame(const std::string& payload) {
    if (Hotseat != 0 || ended_)
        return;
    auto read = ReadWinMessage("win" + payload);
    if (!read) {
        LinkLog(WS.Name(), "dropped a win message: " + read.error());
        return;
    }
    ended_ = true;
    const std::string name = GameSettings().PlayerName(read->Winner);
    const int turn = GameState().currentTurn;
    const int points = read->Points;
    // Shown once this event is over: the box waits for its OK.
    QTimer::singleShot(0, this, [name, turn, points] {
        ShowWinResult(name, turn, points);
        if (LobbyServices* lobby = GetLobbyServices())
            lobby->BackToMainMenu();
    });
}

void frmConClient::GameLoaded(int loaded) {
    if (Hotseat == 0)
        return;
    // His turn was called back: the broadcast that names him again starts the next.
    if (curPlayer == Hotseat && Hotseat != loaded)
        curPlayer = static_cast<uint8_t>(loaded);
    // Sent before the load, they name the player of the game that was replaced.
    WS.DropWaitingGameStates();
}

void frmConClient::StopGame() {
    ManualDelay.SetEnabled(false);
    WS.SetMuted(true);
}

} // namespace torvane
