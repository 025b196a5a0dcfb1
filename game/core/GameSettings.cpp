/*
 * Gives numbered access to the settings that are stored as separate fields per player, and turns a
 * lobby caption into the start resources that the getters return. SetRessourcen has to run before
 * those getters give anything but 0.
 */
#include "GameSettings.h"

#include "Language.h"
#include "Shared.h"

#include <stdexcept>

namespace torvane {

std::string clsGameSettings::GetMapName(int32_t Nummer) const {
    switch (Nummer) {
    case 1: return "Tropical Island";
    case 2: return "Rocky Mountain";
    case 3: return "Snowy Hills";
    case 4: return "Glass City";
    default: return {};
    }
}

// A caption that matches no entry leaves the previous amounts in place. Captions are compared as
// text, so the argument must come from the language that is loaded now.
void clsGameSettings::SetRessourcen(const std::string& Menge) {
    struct Start {
        std::string clsLanguage::*option;
        int32_t geld, energie, holz, nahrung, aktien;
    };
    // The table is static but holds pointers to members, not texts, so each call compares with the
    // current language. The amounts follow the field order of Start.
    static const Start starts[] = {
        {&clsLanguage::L_MPLAYER_LESS, 0, 1000, 1000, 1000, 4000},
        {&clsLanguage::L_MPLAYER_NORMAL, 3000, 2000, 2000, 2000, 5000},
        {&clsLanguage::L_MPLAYER_MANY, 9000, 5000, 5000, 5000, 6000},
    };
    for (const Start& start : starts) {
        if (Menge == Language().*start.option) {
            geld_ = start.geld;
            energie_ = start.energie;
            holz_ = start.holz;
            nahrung_ = start.nahrung;
            aktien_ = start.aktien;
            return;
        }
    }
}

namespace {
void checkPlayer(int player) {
    if (player < 1 || player > 4)
        throw std::out_of_range("player number out of range");
}
} // namespace

// Returns a reference, so callers can assign through it. Player 3 becomes index 2 and reaches
// Player3_PlayerType; the check must come first, as the array has no bounds test.
int32_t& clsGameSettings::PlayerType(int player) {
    checkPlayer(player);
    int32_t* types[] = {&Player1_PlayerType, &Player2_PlayerType, &Player3_PlayerType,
                        &Player4_PlayerType};
    return *types[player - 1];
}

std::string& clsGameSettings::PlayerName(int player) {
    checkPlayer(player);
    std::string* names[] = {&Player1_Name, &Player2_Name, &Player3_Name, &Player4_Name};
    return *names[player - 1];
}

std::string& clsGameSettings::PlayerAvatarPath(int player) {
    checkPlayer(player);
    std::string* paths[] = {&Player1_AvatarPath, &Player2_AvatarPath, &Player3_AvatarPath,
                            &Player4_AvatarPath};
    return *paths[player - 1];
}

} // namespace torvane
