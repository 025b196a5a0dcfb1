// The start and the end of a player's turn on his turn panel.

#include "frmPlayer.h"

#include "GameMessages.h"
#include "HandlerGuard.h"
#include "Income.h"
#include "PanelServices.h"
#include "Shared.h"
#include "Shares.h"
#include "TurnLink.h"
#include "ViewServices.h"
#include "WinResult.h"
#include "frmPlayerWait.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvane {

namespace {

int32_t heldToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The quick board refresh every end of turn closes with.
void refreshView() {
    if (ViewServices* view = GetViewServices())
        view->UpdateSettings(true);
}

// Panels 2-4 name the player they expect next; the host may skip an absent one.
int expectedNextPlayer(int player) {
    return player == 4 ? 1 : player + 1;
}

} // namespace

void frmPlayer::BeginneZug() {
    clsGameSettings& settings = GameSettings();
    clsGameState& state = GameState();
    // A same-screen player's panel was loaded before the game's start stocks were set.
    if (number_ != 1 && state.currentTurn == 1 && HotseatFlag == -1) {
        SetStock(StockLabel::GELD, settings.GetGeld());
        SetStock(StockLabel::ENERGIE, settings.GetEnergie());
        SetStock(StockLabel::NAHRUNG, settings.GetNahrung());
        SetStock(StockLabel::HOLZ, settings.GetHolz());
    }
    forms::Instance<frmPlayerWait>().Hide();
    if (number_ == 1)
        settings.myPlayerNumber = 1;
    SetStock(StockLabel::TURNTIME, settings.TurnTimeLimit);
    TurnTimer->SetEnabled(true);
    if (number_ != 1 && HotseatFlag == 0)
        state.currentTurn = static_cast<int16_t>(state.currentTurn + 1);
    SetStock(StockLabel::ALREADYMOVED, 0);
    STILLMOVABLE->SetCaption(MOVESPERTURN->Caption());

    payIncome();
    UpdateShareValues();
    UpdateCompanyPrices();
    paySharesAndShowChange();

    Show();
    if (number_ != 1)
        settings.myPlayerNumber = static_cast<uint8_t>(number_);
}

// Four income calls, each seeing the stocks as the calls before it left them.
void frmPlayer::payIncome() {
    auto income = [this] {
        return CalculateIncome(static_cast<uint8_t>(number_),
                               heldToInt32(Stock(StockLabel::ENERGIE)),
                               heldToInt32(Stock(StockLabel::NAHRUNG)));
    };
    SetStock(StockLabel::GELD, Stock(StockLabel::GELD) + income().Geld);
    SetStock(StockLabel::ENERGIE, Stock(StockLabel::ENERGIE) + income().Energie);
    SetStock(StockLabel::NAHRUNG, Stock(StockLabel::NAHRUNG) + income().Nahrung);
    SetStock(StockLabel::HOLZ, Stock(StockLabel::HOLZ) + income().Holz);
}

void frmPlayer::paySharesAndShowChange() {
    int turn = GameState().currentTurn;
    int32_t previous = ShareHistory(number_, turn > 15 ? 14 : turn - 1);
    int32_t current = ShareHistory(number_, turn > 15 ? 15 : turn);
    SetStock(StockLabel::GELD, Stock(StockLabel::GELD) + current);
    SetStock(StockLabel::AKTIENWERT, current);

    ShareChange change = ShareChangeText(previous, current);
    dAKTIENWERT->SetCaption(change.text);
    dAKTIENWERT->SetForeColor(change.rising ? QColor(0, 255, 0) : QColor(255, 0, 0));
}

frmPlayer::ShareChange frmPlayer::ShareChangeText(int32_t previous, int32_t current) {
    // A previous value of 0 or less gives no percentage: shown as no change.
    if (previous <= 0)
        return {"+ 0 %", true};
    double moved = std::abs(static_cast<double>(current) - previous);
    auto percent = static_cast<int64_t>(std::trunc(100.0 * moved / previous));
    bool rising = current >= previous;
    return {(rising ? "+ " : "- ") + std::to_string(percent) + " %", rising};
}

void frmPlayer::InitForPlayer(int16_t Hotseat) {
    if (Hotseat == -1) {
        GameSettings().Last_Used_Playername = GameSettings().PlayerName(number_);
        if (TurnLink* link = GetTurnLink())
            link->ConnectSameScreenPlayer(number_);
        Hide();
    }
    HotseatFlag = Hotseat;
}

// ---- End of turn

void frmPlayer::endTurn() {
    TurnTimer->SetEnabled(false);
    // Only the player to move ends a turn: a second click after a win, or a timer
    // left running, changes nothing.
    if (GameState().currentPlayer != number_)
        return;
    HideBuildingPanels();
    if (number_ == 1)
        endTurnOfPlayer1();
    else
        endTurnOfOtherPlayer();
}

void frmPlayer::endTurnOfPlayer1() {
    clsGameSettings& settings = GameSettings();
    clsGameState& state = GameState();
    if (state.GetWinPart(1) == 4 && state.GetKredit(1) == 0) {
        TurnLink* link = GetTurnLink();
        if (link)
            link->GameWon();
        state.currentPlayer = 0;
        const int32_t points = CurrentShareValue(1);
        // From here on a failing step of the win is passed over and the next one runs.
        const std::string win = WriteWinMessage({1, points});
        for (int slot = 2; slot <= 4; ++slot)
            turns::Guarded("win: WinMessage", [&] {
                if (link)
                    link->SendToSlot(slot, win);
            });
        ShowWinResult(settings.Player1_Name, state.currentTurn, points);
        turns::Guarded("win: refresh", refreshView);
        return;
    }

    int next = 0;
    for (int player = 2; player <= 4 && next == 0; ++player)
        if (settings.PlayerType(player) != 0)
            next = player;
    if (next != 0) {
        state.currentPlayer = static_cast<uint8_t>(next);
        forms::Instance<frmPlayerWait>().ShowFor(next);
        Hide();
    } else {
        state.currentTurn = static_cast<int16_t>(state.currentTurn + 1);
        BeginneZug();
    }
    refreshView();
}

void frmPlayer::endTurnOfOtherPlayer() {
    const int next = expectedNextPlayer(number_);
    forms::Instance<frmPlayerWait>().ShowFor(next);
    Hide();

    TurnReportMessage report;
    report.Board = CaptureBoardState();
    report.Sender = static_cast<uint8_t>(number_);
    report.NoCredit = GameState().GetKredit(static_cast<int16_t>(number_)) == 0;
    if (HotseatFlag == -1 || HotseatFlag == 0)
        if (TurnLink* link = GetTurnLink())
            link->SendTurnReport(number_, HotseatFlag, WriteTurnReportMessage(report), next);
    refreshView();
}

} // namespace torvane
