#pragma once

// The option popup of the host setup and the client lobby: up to four entries 24
// pixels apart, or a name box over the first one.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <array>
#include <cstdint>
#include <string>

namespace torvane {

class frmPopupMenu : public forms::Form {
    Q_OBJECT
public:
    frmPopupMenu();

    static constexpr int Width = 150;
    static constexpr int EntryHeight = 24;

    // What the popup edits: 1 the host's name, 2-4 that player's slot, 0 another option.
    uint8_t BoxUsing = 0;
    bool BoxSpecial = false; // the name box stands in place of entry 0
    bool BoxClient = false;  // opened in the client lobby

    forms::HoverButtons* Buttons;
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::TextBox* TextBox;

    // Empty options count as absent (except the first) and shorten the popup.
    void InitializeMenu(int MLeft, int MTop, const std::string& Option1, const std::string& Option2,
                        const std::string& Option3, const std::string& Option4, bool Special,
                        uint8_t Using, bool NetClient);
    void Entry_Click(int Index);
    // Enter in the name box.
    void TextBox_Enter();

protected:
    void Form_Load() override;
};

// Closes the popup when it is open.
void ClosePopupMenu();

} // namespace torvane

#include <optional>

namespace torvane {

// A name typed into a name box as the lobby takes it: cut to 99 characters,
// quotes and control characters replaced. Nothing for an empty name or one that
// poses as a computer player ("(CPU)...").
std::optional<std::string> AcceptedName(const std::string& typed);

} // namespace torvane
