#pragma once

// The host's game setup: every game is set up here. Its option captions are the
// lobby the game server reads and writes; it answers probes, registers with the
// internet game list and shows the machine's address while it is loaded.

#include "Controls.h"
#include "DiscoveryMessages.h"
#include "Form.h"
#include "HoverButtons.h"

#include <array>
#include <optional>
#include <string>

namespace torvane {

namespace net {
class HttpFetch;
class ProbeAnswerer;
class TextLink;
} // namespace net

class frmMenuMultiplayerHost : public forms::Form {
    Q_OBJECT
public:
    frmMenuMultiplayerHost();

    static constexpr int ButtonCount = 12; // 11: hidden, clears the highlight
    static constexpr int CancelButton = 9;
    static constexpr int LaunchButton = 10;

    // LobbyOptions: TextOpt(0..8) and SelectedMapNum.
    std::array<forms::Label*, 9> TextOpt{};
    int SelectedMapNum = 1;
    // Connected(1..3); element 0 is unused.
    std::array<forms::Shape*, 4> Connected{};
    std::string LocalIP;

    forms::Label* Fenstertitel;
    forms::Label* status;
    forms::TextBox* TextBox;
    forms::Image* imgMap;
    std::array<forms::PictureBox*, 4> Picture{};
    forms::HoverButtons* Buttons;
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }

    net::ProbeAnswerer* Listener;
    net::TextLink* InetBroadcast;
    net::HttpFetch* Inet1;
    forms::Timer* IPScanner;

    std::string Option(int index) const {
        return TextOpt.at(static_cast<size_t>(index))->Caption();
    }
    // Sets caption index; a slot 1-3 that becomes open loses its link and turns red.
    void SetOption(int index, const std::string& text);
    void SetConnected(int slot, bool joined);
    ServerInfo CurrentServerInfo() const;
    // "set" with the current values on the registration link, when it is open.
    void SendRegistration();

    void Btn_Click(int Index);
    void Btn_MouseMove(int Index);
    // A popup entry chosen (caption C) for what the popup edits.
    void ChooseOption(const std::string& caption, int boxUsing);
    // Enter in a name box of this setup.
    void NameEntered(const std::string& typed, int boxUsing);

    // A computer or same-screen player is being added (only Cancel acts meanwhile).
    bool Adding() const { return adding_.has_value(); }
    // The game server placed a join in slot 1-3.
    void SlotPlaced(int slot);
    // The game server refused the link of local player 2-4 (the game is full).
    void LocalAddRefused(int player);

    void IPScanner_Tick();
    void Launch();
    void CancelSetup();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_MouseMove() override;

private:
    struct PendingAdd {
        int player = 0;
        bool computer = false;
        std::string hostName; // Last_Used_Playername before the add
        std::array<bool, 4> placeholders{};
    };
    void buildControls();
    void openPopup(int button);
    void chooseMap(int map);
    void startAdd(int player, bool computer, const std::string& name);
    void finishAdd(bool placed);
    void showAddress(const std::optional<std::string>& publicAddress);
    void openServices();

    std::optional<PendingAdd> adding_;
    forms::Timer* addTimer_;
};

} // namespace torvane
