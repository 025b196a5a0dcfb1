#pragma once

// Distinct texts for the tests' language: the building kinds' names and what the
// game link shows and compares (slot colours, lobby options, the result's words).

#include "Shared.h"

namespace torvane::test {

inline void UseBuildingTexts() {
    clsLanguage& l = Language();
    l.L_BUILD_LEER = "Leer";
    l.L_BUILD_WOHNHAUS = "Wohnhaus";
    l.L_BUILD_BANK = "Bank";
    l.L_BUILD_BOERSE = "Börse";
    l.L_BUILD_SOLARZELLE = "Solarzelle";
    l.L_BUILD_SAEGEWERK = "Sägewerk";
    l.L_BUILD_IMPORTFIRMA = "Importfirma";
    l.L_BUILD_BAUERNHOF = "Bauernhof";
    l.L_BUILD_AUTOHAUS = "Autohaus";
    l.L_BUILD_KRAFTWERK = "Kraftwerk";
    l.L_BUILD_OELPLATTFORM = "Ölplattform";
    l.L_BUILD_HOTEL = "Hotel";
    l.L_BUILD_DOCKS = "Docks";
    l.L_BUILD_HELIPAD = "Helipad";
    l.L_BUILD_FIRMENSITZ = "Firmensitz";
}

inline void UseLinkTexts() {
    clsLanguage& l = Language();
    l.L_COLOR_GREEN = "Green";
    l.L_COLOR_BLUE = "Blue";
    l.L_COLOR_YELLOW = "Yellow";
    l.L_MPLAYER_YES = "yes";
    l.L_MPLAYER_NO = "no";
    l.L_MPLAYER_LESS = "less";
    l.L_MPLAYER_NORMAL = "normal";
    l.L_MPLAYER_MANY = "many";
    l.L_INTERFACE_1_TURNS = "Turns";
    l.L_BTEXT_PUNKTE = "points";
}

} // namespace torvane::test
