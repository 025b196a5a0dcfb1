/*
 * Accepts the joiners of a network game, gives each a slot link, and moves the game on from the
 * reports those links bring. A request goes through onConnectionRequest to a slot or to refuse,
 * and later messages go through onSlotMessage to onJoin or ProtocolPlayerTurn. Before the launch
 * the lobby's captions hold the state, afterwards GameState and GameSettings do, and two timers
 * send one or the other to the slot links. The launch has an order: MarkStarted, then the copy of
 * the lobby into the settings, then Launch, because applyLaunch closes links by the player types
 * found there. StopGame ends message handling for good, while GameWon only halts the state
 * broadcast, which ResumeAfterLoad can turn on again.
 */
#include "frmConHost.h"

#include "GameMessages.h"
#include "LinkSteps.h"
#include "LobbyServices.h"
#include "LocalLinks.h"
#include "Shared.h"
#include "Shares.h"
#include "TurnOrder.h"
#include "TurnWindows.h"
#include "ViewServices.h"
#include "WinResult.h"

#include <QTimer>
#include <exception>

namespace torvane {

namespace {

std::string slotName(int slot) {
    return "slot " + std::to_string(slot);
}

LobbyServices* lobby() {
    return GetLobbyServices();
}

// Wraps work that Qt's event loop calls, since an exception must not travel through a Qt signal
// handler. The failure is logged under the given name and the program goes on; what the handler
// had changed before it threw stays changed.
template <class Handler> void guarded(const char* what, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        LinkLog("host", std::string(what) + " failed: " + error.what());
    }
}

} // namespace

// A joiner turned away: it gets "full" once it speaks and is closed when that is
// sent, or after a while of silence.
struct frmConHost::Refusal {
    // The idle time runs from construction, so a joiner that never speaks is dropped too.
    explicit Refusal(frmConHost& host) : link(&host), idle(&host) {
        idle.setSingleShot(true);
        idle.start(RefusalIdleMs);
    }
    net::TcpSocket link;
    QTimer idle;
    bool done = false;
};

frmConHost::frmConHost()
    : wsListener(this), Timer1(this, LobbyBroadcastMs, true),
      Timer2(this, StateBroadcastMs, false) {
    InstallGameLink();
    // Slots are numbered 2 to 4 and the arrays start at 0, hence slot - 2 here. Lobby captions
    // count from 0 for player 1, so the lobby calls use slot - 1 instead: slot 3 is slots_[1] and
    // caption 2.
    for (int slot = 2; slot <= 4; ++slot) {
        auto link = std::make_unique<LinkChannel>(LinkSide::Host, slotName(slot), this);
        link->OnMessage = [this, slot](const Frame& frame) { onSlotMessage(slot, frame); };
        link->OnLost = [this, slot] { guarded("lost link", [&] { onLostLink(slot); }); };
        slots_[slot - 2] = std::move(link);
        auto* joinTimer = new QTimer(this);
        joinTimer->setSingleShot(true);
        joinTimer->setInterval(JoinTimeoutMs);
        connect(joinTimer, &QTimer::timeout, this, [this, slot] {
            guarded("join time-out", [&] {
                LinkLog(slotName(slot), "closed: no join came in time");
                freeSlot(slot);
            });
        });
        joinTimers_[slot - 2] = joinTimer;
    }
    connect(&wsListener, &net::TcpSocket::ConnectionRequest, this,
            [this](int id) { guarded("accepting a join", [&] { onConnectionRequest(id); }); });
    connect(&Timer1, &forms::Timer::tick, this,
            [this] { guarded("lobby broadcast", [&] { lobbyBroadcast(); }); });
    connect(&Timer2, &forms::Timer::tick, this,
            [this] { guarded("state broadcast", [&] { stateBroadcast(); }); });
    hide();
}

frmConHost::~frmConHost() {
    closeAll();
}

bool frmConHost::Listen(int port, const std::string& address) {
    // Closing first lets the method be called again with another port or address.
    wsListener.Close();
    wsListener.SetLocalPort(port);
    return wsListener.Listen(address);
}

void frmConHost::SetBroadcastPeriods(int lobbyMs, int stateMs) {
    Timer1.SetInterval(lobbyMs);
    Timer2.SetInterval(stateMs);
}

void frmConHost::SetJoinTimeout(int ms) {
    // QTimer restarts a running timer when its interval is set, so a link already waiting gets the
    // whole new time.
    for (QTimer* timer : joinTimers_)
        timer->setInterval(ms);
}

bool frmConHost::awaitingJoin(int slot) const {
    return joinTimers_[slot - 2]->isActive();
}

LinkChannel& frmConHost::wsCommunicator(int slot) {
    // Throws for a bad number because it must return a reference; IsSlotConnected answers false
    // for the same number.
    if (slot < 2 || slot > 4)
        throw std::out_of_range("game server slot not 2-4");
    return *slots_[slot - 2];
}

bool frmConHost::IsSlotConnected(int slot) const {
    return slot >= 2 && slot <= 4 && slots_[slot - 2]->IsConnected();
}

bool frmConHost::IsComputerSlot(int slot) const {
    if (!IsSlotConnected(slot))
        return false;
    // A computer player is known by the address and port of the peer, never by the name it sends,
    // so the slot must be connected before the question makes sense.
    net::TcpSocket& socket = slots_[slot - 2]->Socket();
    return IsOwnComputerLink(socket.RemoteHostIP(), socket.RemotePort());
}

bool frmConHost::IsOwnSlot(int slot) const {
    if (!IsSlotConnected(slot))
        return false;
    net::TcpSocket& socket = slots_[slot - 2]->Socket();
    return IsOwnLink(socket.RemoteHostIP(), socket.RemotePort());
}

void frmConHost::onConnectionRequest(int requestId) {
    // After the launch nobody new gets a slot.
    if (!GameStarted) {
        // The lowest open slot wins. With a name in slot 2, and slot 3 uncaptioned but still
        // linked, the joiner gets slot 4. If the accept itself fails, neither the timer nor the
        // caption is touched and the request is not refused either.
        for (int slot = 2; slot <= 4; ++slot) {
            // A caption alone is not enough: a joiner whose name has not come yet
            // holds his slot too.
            const bool open = !lobby() || lobby()->TextOpt(slot - 1).empty();
            if (open && !IsSlotConnected(slot)) {
                if (wsCommunicator(slot).Accept(requestId)) {
                    // Until the name comes the slot reads as taken, like one a
                    // local player is joining, and its mark shows the link; a
                    // link that stays silent loses it.
                    joinTimers_[slot - 2]->start();
                    if (lobby()) {
                        lobby()->SetTextOpt(slot - 1, " ");
                        lobby()->SetConnected(slot - 1, true);
                    }
                }
                return;
            }
        }
    }
    refuse(requestId);
}

void frmConHost::refuse(int requestId) {
    auto refusal = std::make_unique<Refusal>(*this);
    // The handlers below keep this raw pointer. It stays valid after the unique_ptr moves into
    // refusals_, because only the pointer moves and not the object, and growth of the vector does
    // not disturb it.
    Refusal* r = refusal.get();
    if (!r->link.Accept(requestId))
        return;
    // Several signals can end one refusal, for example SendComplete followed by Closed. A second
    // run only sets the mark again and queues a removal that finds nothing left to erase.
    auto finish = [this, r] {
        r->done = true;
        r->link.Close();
        // Removed once control is back in the event loop, never inside its own event.
        QTimer::singleShot(0, this, [this] {
            std::erase_if(refusals_, [](const auto& each) { return each->done; });
        });
    };
    connect(&r->link, &net::TcpSocket::DataArrival, this, [r](qint64) {
        r->link.GetData();
        r->link.SendData(std::string(FullMessage));
    });
    connect(&r->link, &net::TcpSocket::SendComplete, this, finish);
    connect(&r->link, &net::TcpSocket::Closed, this, finish);
    connect(&r->link, &net::TcpSocket::Error, this, finish);
    connect(&r->idle, &QTimer::timeout, this, finish);
    refusals_.push_back(std::move(refusal));
}

void frmConHost::onSlotMessage(int slot, const Frame& frame) {
    if (stopped_)
        return;
    if (frame.Kind == MessageKind::Join)
        onJoin(slot, frame.Bytes);
    else if (frame.Kind == MessageKind::TurnReport)
        ProtocolPlayerTurn(frame.Bytes, slot);
}

void frmConHost::onJoin(int slot, const std::string& bytes) {
    if (GameStarted) {
        LinkLog(slotName(slot), "dropped a join after the launch");
        return;
    }
    auto join = ReadJoinMessage(bytes);
    if (!join) {
        LinkLog(slotName(slot), "dropped a join: " + join.error());
        return;
    }
    // Stopped only after the message proved readable, so a link that sends nothing but broken
    // joins still loses its slot when the time is up. A later valid join on the same link simply
    // renames the player.
    joinTimers_[slot - 2]->stop();
    std::string name = join->Name;
    // The prefix marks computer players, so a remote human may not use it. His name is cleared and
    // the colour name below takes its place.
    if (name.starts_with("(CPU)") && !IsComputerSlot(slot)) {
        LinkLog(slotName(slot), "a computer's name from a link that is no computer of ours");
        name.clear();
    }
    // An empty caption would open the slot under its own joiner.
    if (name.empty())
        name = SlotColourName(slot);
    if (!lobby())
        return;
    lobby()->SetTextOpt(slot - 1, name);
    lobby()->SetConnected(slot - 1, true);
    lobby()->SlotFilled(slot - 1);
}

void frmConHost::SlotEmptied(int slot) {
    if (slot < 2 || slot > 4)
        return;
    // Without this the old link's timer could run on and throw out the next joiner of the slot.
    // The caption is left to the caller: freeSlot clears it, the lobby has already done so.
    joinTimers_[slot - 2]->stop();
    wsCommunicator(slot).Close();
}

void frmConHost::freeSlot(int slot) {
    SlotEmptied(slot);
    if (lobby()) {
        lobby()->SetConnected(slot - 1, false);
        lobby()->SetTextOpt(slot - 1, "");
    }
}

void frmConHost::onLostLink(int slot) {
    if (!GameStarted) {
        freeSlot(slot);
        return;
    }
    if (stopped_)
        return;
    // The link stays as it is and the caption keeps the name: the slot takes no
    // new joiner during the game.
    GetTurnWindows().SetMainConnected(slot, false);
    const bool hadTheTurn = GameState().currentPlayer == slot;
    // The player is made absent before the turn is passed, so the search for the next player
    // already works with the new state. Whether he had the turn was read beforehand.
    GameSettings().PlayerType(slot) = 0;
    if (hadTheTurn)
        passTurnFrom(slot);
}

void frmConHost::MarkStarted() {
    GameStarted = true;
    // Links whose join has arrived have a stopped timer and are kept; only the silent ones go.
    for (int slot = 2; slot <= 4; ++slot) {
        if (awaitingJoin(slot)) {
            LinkLog(slotName(slot), "closed at the launch: no join came");
            freeSlot(slot);
        }
    }
}

void frmConHost::Launch() {
    MarkStarted();
    applyLaunch();
}

void frmConHost::applyLaunch() {
    // Runs once, for whichever caller comes first: Launch, the last lobby broadcast or the first
    // report. The latter two cover a start where only GameStarted was set. The player types must
    // be final by then, since a type of 0 costs the slot its link.
    if (launchApplied_)
        return;
    launchApplied_ = true;
    for (int slot = 2; slot <= 4; ++slot) {
        LinkChannel& link = wsCommunicator(slot);
        if (GameSettings().PlayerType(slot) == 0) {
            if (link.IsConnected())
                LinkLog(slotName(slot), "closed at the launch: the slot holds no player");
            link.Close();
            continue;
        }
        // Computers and humans send reports of different form, and the framer must know which to
        // expect before the first one arrives. ProtocolPlayerTurn checks the same distinction
        // again on the parsed report.
        link.Framer().ExpectWinFlags(!IsComputerSlot(slot));
    }
}

void frmConHost::lobbyBroadcast() {
    if (!lobby())
        return;
    const clsLanguage& language = Language();
    LobbyStateMessage message;
    for (int i = 0; i < 4; ++i)
        message.Captions[i] = lobby()->TextOpt(i);
    message.TurnTime = lobby()->TextOpt(4);
    // The options are read back from the displayed texts, so they must be in the language that is
    // loaded now. A resources text that matches neither word counts as 1, the middle value.
    message.Highscore = lobby()->TextOpt(5) == language.L_MPLAYER_YES;
    const std::string resources = lobby()->TextOpt(6);
    message.Resources = resources == language.L_MPLAYER_LESS   ? 0
                        : resources == language.L_MPLAYER_MANY ? 2
                                                               : 1;
    const std::string stage = lobby()->TextOpt(7);
    // Only a single digit from 0 to 3 is taken: "3" gives 3, while "10" or an empty text gives 0.
    message.WinPart = stage.size() == 1 && stage[0] >= '0' && stage[0] <= '3' ? stage[0] - '0' : 0;
    message.Map = static_cast<uint8_t>(lobby()->SelectedMapNum());
    message.Started = GameStarted;
    // The timer stops here but this round is still sent, so the joined clients get one message
    // with Started set. Links of slots without a player are closed before it goes out.
    if (GameStarted) {
        applyLaunch();
        Timer1.SetEnabled(false);
    }
    for (int slot = 2; slot <= 4; ++slot) {
        // The message is the same for all but this field, which tells each receiver his own
        // number, so it is written anew for each link.
        message.OwnSlot = static_cast<uint8_t>(slot);
        wsCommunicator(slot).Send(WriteLobbyStateMessage(message));
    }
}

void frmConHost::stateBroadcast() {
    if (stopped_)
        return;
    // Reports that already wait are taken first, so the broadcast names the
    // player who moves now and a reporter is never named again for his old turn.
    for (int slot = 2; slot <= 4; ++slot)
        wsCommunicator(slot).PollWaiting();
    // The reports just taken may have held a win, which turns Timer2 off through GameWon. Without
    // this second check the board would still be sent with current player 0.
    if (!Timer2.Enabled() || stopped_)
        return;
    const std::string message =
        WriteGameStateMessage({CaptureBoardState(), GameState().currentPlayer});
    for (int slot = 2; slot <= 4; ++slot)
        wsCommunicator(slot).Send(message);
}

void frmConHost::SendWinMessage(int winner, int points) {
    const std::string message =
        WriteWinMessage({static_cast<uint8_t>(winner), static_cast<int32_t>(points)});
    for (int slot = 2; slot <= 4; ++slot)
        wsCommunicator(slot).Send(message);
}

// All checks come before the first write to the board or the turn, so a dropped report leaves both
// as they were. The turn check also stops a repeated report: once the first has passed the turn
// on, the sender is no longer the current player.
void frmConHost::ProtocolPlayerTurn(const std::string& report, int k) {
    auto drop = [k](const std::string& why) { LinkLog(slotName(k), "dropped a report: " + why); };
    clsGameState& state = GameState();
    if (stopped_)
        return drop("the game has ended");
    if (!GameStarted)
        return drop("before the launch");
    applyLaunch();
    if (state.currentPlayer != k)
        return drop("not his turn (current player " + std::to_string(state.currentPlayer) + ")");
    if (GameSettings().PlayerType(k) == 0)
        return drop("the slot holds no player");
    auto read = ReadTurnReportMessage(report, static_cast<uint8_t>(k));
    if (!read)
        return drop(read.error());
    if (read->Computer != IsComputerSlot(k))
        return drop("report of the wrong length for the slot");

    // Only the sender's own stage is his to report.
    state.SetWinPart(static_cast<uint8_t>(k), read->SenderWinPart());
    ApplyBoardTables(read->Board);
    // A human wins only with both the NoCredit mark and stage 4. A report from slot 3 with the
    // mark but stage 3 just passes the turn, and a computer's report never wins here.
    if (!read->Computer && read->NoCredit && state.GetWinPart(static_cast<uint8_t>(k)) == 4)
        winOf(k);
    else
        passTurnFrom(k);
    // The turn has already moved on at this point, so a failing redraw is logged and does not
    // disturb it.
    if (ViewServices* view = GetViewServices())
        guarded("board refresh", [&] { view->UpdateSettings(false); });
}

void frmConHost::passTurnFrom(int player) {
    // Decided in one step, with no event running in between: no broadcast can
    // name a player who is absent or the passing value 5.
    clsGameState& state = GameState();
    const int next = NextPresentPlayer(player);
    // Coming back to player 1 closes the round: if player 3 is the last one present and reports in
    // turn 12, the counter goes to 13 and the host's own turn begins.
    if (next == 1) {
        state.currentPlayer = 1;
        state.currentTurn = static_cast<int16_t>(state.currentTurn + 1);
        GetTurnWindows().BeginneZug(1);
        return;
    }
    // Nothing is sent to the player here; he learns of his turn from the next state broadcast,
    // which carries this number.
    state.currentPlayer = static_cast<uint8_t>(next);
    GetTurnWindows().ShowWaitingPanel(next);
}

void frmConHost::winOf(int player) {
    // Must come first, so that no broadcast carries the 0 set next. That 0 matches no slot, so
    // reports that arrive after the win are dropped as out of turn.
    GameWon();
    GameState().currentPlayer = 0;
    const int points = CurrentShareValue(player);
    guarded("win message", [&] { SendWinMessage(player, points); });
    // Name and turn are copied now because the box opens later, when the game state may have
    // changed.
    const std::string name = GameSettings().PlayerName(player);
    const int turn = GameState().currentTurn;
    // The box waits for its OK: shown once this socket event is over.
    QTimer::singleShot(0, this, [name, turn, points] { ShowWinResult(name, turn, points); });
}

void frmConHost::StopGame() {
    stopped_ = true;
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    // The links stay open but muted; closing them is left to closeAll.
    for (auto& link : slots_)
        link->SetMuted(true);
}

void frmConHost::GameWon() {
    Timer2.SetEnabled(false);
    // Their machines show the result and go back to the main menu.
    for (int slot = 2; slot <= 4; ++slot)
        if (!IsOwnSlot(slot))
            GameSettings().PlayerType(slot) = 0;
}

std::string frmConHost::PrepareLoad() {
    if (!inGame())
        return {};
    // A report that waits belongs to the game as it stands before the load.
    for (int slot = 2; slot <= 4; ++slot)
        wsCommunicator(slot).PollWaiting();
    // That machine's turn cannot be called back; its report would undo the load.
    const int current = GameState().currentPlayer;
    if (current >= 2 && current <= 4 && GameSettings().PlayerType(current) != 0 &&
        !IsOwnSlot(current))
        return GameSettings().PlayerName(current) +
               " is playing a turn at another machine; load the game when it has ended.";
    return {};
}

void frmConHost::ResumeAfterLoad() {
    if (!inGame())
        return;
    const int loaded = GameState().currentPlayer;
    TurnWindows& windows = GetTurnWindows();
    // The loaded player's turn goes on when it is the one running here already.
    const bool goesOn = windows.TurnRunning(loaded);
    // With player 2 loaded and his turn running, the turns of 1, 3 and 4 are withdrawn; if it is
    // not running, all four are. This comes before a new turn starts, so that two never run
    // together.
    for (int player = 1; player <= 4; ++player)
        if (player != loaded || !goesOn)
            windows.WithdrawTurn(player);
    LocalLinksAfterLoad(loaded);
    if (!goesOn) {
        if (loaded == 1)
            windows.BeginneZug(1);
        else
            windows.ShowWaitingPanel(loaded);
    }
    // Also brings the broadcast back when a win had stopped it before the load.
    Timer2.SetEnabled(true);
}

// Called on unload and again by the destructor, so each step must bear being repeated. A removal
// still queued by refuse then finds an empty list.
void frmConHost::closeAll() {
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    for (QTimer* timer : joinTimers_)
        timer->stop();
    wsListener.Close();
    for (auto& link : slots_)
        link->Close();
    refusals_.clear();
}

void frmConHost::Form_Unload() {
    closeAll();
}

} // namespace torvane
