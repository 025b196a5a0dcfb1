#pragma once

// The waiting panel: in the turn panel's place while another player has the
// turn, it names that player and counts his turn's time down. The default
// instance (forms::Instance<frmPlayerWait>()) is the program's waiting panel;
// further instances made with `new` are plain, hidden objects that the game link
// turns into computer players (InitForAI).

#include "Controls.h"
#include "Form.h"

#include <array>
#include <cstdint>
#include <string>

namespace torvane {

class frmPlayerWait : public forms::Form {
    Q_OBJECT
public:
    frmPlayerWait();

    // Shows the panel for player's turn: Timer1 on, the bar full at the turn time.
    void ShowFor(int player);
    // Makes this instance the computer player of slot plNum (2-4); returns at once.
    // A `new` instance that has not run its load yet runs it first.
    void InitForAI(uint8_t plNum);
    void Timer1_Timer();

    forms::Label* lblWaiting;
    forms::Label* PLAYERNUM;
    forms::ProgressBar* TurnTime;
    forms::Timer* Timer1;
    // The computer player's working lists, hidden and unsorted.
    forms::ListBox* NeueKreuzungen;
    forms::ListBox* Prioritaetenkreuzungen;
    forms::ListBox* NeueGebaeude;
    forms::ListBox* NeueGebaeude2;
    forms::ListBox* NeueGebaeude3;
    forms::ListBox* NeueGebaeude4;

    // The link to the host is made and the join message sent.
    bool concompl = false;
    // The computer player's own number 2-4 (0 in the waiting panel).
    uint8_t EigeneNummer = 0;
    // The current player of the last game state taken into account; 5 after a computer turn.
    uint8_t LetzterSpieler = 0;
    // Kind names the computer player builds, and their names in the loaded language.
    std::array<std::string, 8> GebaeudeLand;
    std::array<std::string, 4> GebaeudeWasser;
    std::array<std::string, 8> NamenLand;
    std::array<std::string, 4> NamenWasser;

protected:
    void Form_Load() override;

private:
    bool loaded_ = false;
};

} // namespace torvane
