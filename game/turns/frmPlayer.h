#pragma once

// The turn panel: one design, one window type per player (frmPlayer1..4), each
// loaded once for the program. Its number labels are the player's stocks (the
// label store), its buttons buy units and move-limit raises and end the turn, and
// BeginneZug starts the player's turn.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"
#include "PlayerStocks.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

class frmPlayer : public forms::Form {
    Q_OBJECT
public:
    int PlayerNumber() const { return number_; }

    // The label store: a caption's leading number (0 without one), written back as decimal.
    static int64_t CaptionNumber(std::string_view caption);
    int64_t Stock(StockLabel label) const;
    void SetStock(StockLabel label, int64_t value);
    forms::Label& StockControl(StockLabel label) const;

    // dAKTIENWERT's text: the whole per cent the share value moved, with its sign;
    // rising (green) also when there is no previous value to compare with.
    struct ShareChange {
        std::string text;
        bool rising;
    };
    static ShareChange ShareChangeText(int32_t previous, int32_t current);

    // Starts this player's turn: timer, moves, income, share payout, panel shown.
    void BeginneZug();
    // Panels 2-4. -1: a same-screen player on the host (connects his link); 0: a network client.
    void InitForPlayer(int16_t Hotseat);

    // Button i (0 soldier, 1 ship, 2 move limit, 3 end of turn, 4 never visible).
    void TextBtn_Click(int Index);
    void TextBtn_MouseMove(int Index);
    void TurnTimer_Timer();
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }

    forms::Label* playerName1;
    forms::Label* playerName2;
    forms::Label* GELD;
    forms::Label* ENERGIE;
    forms::Label* HOLZ;
    forms::Label* NAHRUNG;
    forms::Label* dAKTIENWERT;
    forms::Label* AKTIENWERT;
    std::array<forms::Image*, 9> Image{}; // 1..8
    forms::Label* lblUnits;
    forms::Label* lblSoldiers;
    forms::Label* UNITS1;
    forms::Label* lblShips;
    forms::Label* UNITS2;
    forms::Label* lblMovement;
    forms::Label* ALREADYMOVED;
    forms::Label* lblMoved;
    forms::Label* STILLMOVABLE;
    forms::Label* lblMovable;
    forms::Label* lblResearch;
    forms::Label* MOVESPERTURN;
    forms::Label* lblMovelimit;
    forms::Label* TURNTIME;
    // Soldier's price Label1..Label4, ship's price Label7..Label10.
    forms::Label* Label1;
    forms::Label* Label2;
    forms::Label* Label3;
    forms::Label* Label4;
    forms::Label* Label7;
    forms::Label* Label8;
    forms::Label* Label9;
    forms::Label* Label10;
    std::array<forms::Label*, 5> cost{}; // cost1..cost4 at 1..4
    forms::HoverButtons* Buttons;
    forms::Timer* TurnTimer;

    uint8_t LimitRaises = 0;
    int16_t HotseatFlag = 0;

protected:
    explicit frmPlayer(int number);
    void Form_Load() override;
    void Form_MouseMove() override;

private:
    void buildDesign();
    void buildStockStrip();
    void buildLeftColumn();
    void buildButtons();
    void buyUnit(StockLabel units, StockLabel secondStock);
    void raiseMoveLimit();
    void endTurn();
    void endTurnOfPlayer1();
    void endTurnOfOtherPlayer();
    void payIncome();
    void paySharesAndShowChange();

    int number_;
};

class frmPlayer1 : public frmPlayer {
    Q_OBJECT
public:
    frmPlayer1() : frmPlayer(1) {}
};

class frmPlayer2 : public frmPlayer {
    Q_OBJECT
public:
    frmPlayer2() : frmPlayer(2) {}
};

class frmPlayer3 : public frmPlayer {
    Q_OBJECT
public:
    frmPlayer3() : frmPlayer(3) {}
};

class frmPlayer4 : public frmPlayer {
    Q_OBJECT
public:
    frmPlayer4() : frmPlayer(4) {}
};

// The loaded panel of player 1..4, or nullptr (asking loads nothing).
frmPlayer* LoadedTurnPanel(int player);
// The panel of player 1..4, loaded on first use; throws std::out_of_range for others.
frmPlayer& TurnPanel(int player);

} // namespace torvane
