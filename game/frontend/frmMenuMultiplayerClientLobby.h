#pragma once

// A joined player's view of the host's setup, filled by the client link from each
// lobby message. The player can only change his own name and leave.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <array>
#include <string>

namespace torvane {

class frmMenuMultiplayerClientLobby : public forms::Form {
    Q_OBJECT
public:
    frmMenuMultiplayerClientLobby();

    static constexpr int ButtonCount = 10;
    static constexpr int LeaveButton = 9;

    std::array<forms::Label*, 9> TextOpt{};
    uint8_t SelectedMapNum = 1;
    forms::Label* Fenstertitel;
    forms::Image* imgMap;
    forms::HoverButtons* Buttons;
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }

    void SetOption(int index, const std::string& text);
    void SetMap(int map);
    // Marks the player's own slot (player 2-4) on its button.
    void SetOwnSlot(int player);

    void Btn_Click(int Index);
    void Btn_MouseMove(int Index);
    // Enter in the name popup: the new name goes to the host.
    void NameEntered(const std::string& typed);
    // The host started the game.
    void StartGame();
    void Leave();

protected:
    void Form_Load() override;
    void Form_MouseMove() override;
};

} // namespace torvane
