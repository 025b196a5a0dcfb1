#pragma once

// Settings of the program (kept in configuration.ini) and of the current game
// (fixed by the game setup at the launch).

#include <cstdint>
#include <string>

namespace torvane {

class clsGameSettings {
public:
    // Host of the internet game list. Empty: the internet list stays off until a user sets it.
    std::string InetMainServer;
    // The page that tells a host its public address ("http://host/ip-address.php").
    // Empty: the address check shows the local address only.
    std::string PublicAddressPage;

    int32_t Player1_PlayerType = 0; // 0 none, 1 human, 2 computer
    int32_t Player2_PlayerType = 0;
    int32_t Player3_PlayerType = 0;
    int32_t Player4_PlayerType = 0;
    std::string Player1_Name;
    std::string Player2_Name;
    std::string Player3_Name;
    std::string Player4_Name;
    int32_t SelectedMap = 0;
    uint8_t TurnTimeLimit = 0;
    uint8_t myPlayerNumber = 0;
    std::string Player1_AvatarPath;
    std::string Player2_AvatarPath;
    std::string Player3_AvatarPath;
    std::string Player4_AvatarPath;
    bool HighscoreEntry = false;
    std::string Last_Used_Playername;
    std::string Last_Used_Avatar;
    uint8_t EnvMapping = 0;
    uint8_t Trees = 0;
    uint8_t DynWater = 0;
    std::string TexQuali;

    // "Tropical Island", "Rocky Mountain", "Snowy Hills", "Glass City" for 1-4; else empty.
    std::string GetMapName(int32_t Nummer) const;
    // Start resources from the lobby's resources caption, compared with the loaded language.
    void SetRessourcen(const std::string& Menge);
    int32_t GetGeld() const { return geld_; }
    int32_t GetEnergie() const { return energie_; }
    int32_t GetHolz() const { return holz_; }
    int32_t GetNahrung() const { return nahrung_; }
    int32_t GetAktien() const { return aktien_; }

    // Player 1-4 by number, for code that loops over the players; throws std::out_of_range.
    int32_t& PlayerType(int player);
    std::string& PlayerName(int player);
    std::string& PlayerAvatarPath(int player);

private:
    int32_t geld_ = 0;
    int32_t energie_ = 0;
    int32_t holz_ = 0;
    int32_t nahrung_ = 0;
    int32_t aktien_ = 0;
};

} // namespace torvane
