/*
 * Holds the game's texts as public strings that other code reads directly, and declares the loader
 * that fills them. The loader walks a list of member pointers in file order, so the order of the
 * declarations has no effect on loading. Some of the texts are more than wording: the rules
 * compare building names and lobby captions as values, and a file in which those are missing or
 * clash is refused. Code should therefore rely on the texts only after a load has returned Loaded.
 */
#pragma once

// Every text the game shows, filled from the chosen language file.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace torvane {

// A new object has every text empty, which the loader itself would refuse as unusable. Adding a
// text takes three changes that belong together: the member, its place in the reading order and
// TextCount. Adding the member alone compiles, but it then stays empty after each load.
class clsLanguage {
public:
    // Not read from the file and not set by LoadLanguageFile, which carries the present value
    // over. Whoever switches the language has to store the name here himself.
    std::string SelectedLanguage;

    std::string L_MAINMENU_STARTGAME;
    std::string L_MAINMENU_JOINGAME;
    std::string L_MAINMENU_OPTIONS;
    std::string L_MAINMENU_HIGHSCORES;
    std::string L_MAINMENU_MANUAL;
    std::string L_MAINMENU_CREDITS;
    std::string L_MAINMENU_QUIT;
    std::string L_MAINMENU_MUSICSTYLE0;
    std::string L_MAINMENU_MUSICSTYLE1;
    std::string L_MAINMENU_MUSICSTYLE2;
    std::string L_MDI_FILE_FILEMENU;
    std::string L_MDI_FILE_BACKTOMAINMENU;
    std::string L_MDI_FILE_SAVEGAME;
    std::string L_MDI_FILE_LOADGAME;
    std::string L_MDI_FILE_QUIT;
    std::string L_MDI_MUSIC_MUSICMENU;
    std::string L_MDI_MUSIC_MUSICTYPE;
    std::string L_MDI_MUSIC_STYLE0;
    std::string L_MDI_MUSIC_STYLE1;
    std::string L_MDI_MUSIC_STYLE2;
    std::string L_MDI_MUSIC_VOLUME;
    // Kept as written even when it is a bare number, as are six others: L_MPLAYER_MANY,
    // L_CREDITS_CAPTION, L_BUILD_FIRMENSITZ, L_INTERFACE3_LEVEL, L_BTEXT_EX_CREDIT_LINE and
    // L_OPTIONS_GENERATE. In the remaining texts an unquoted 05 turns into 5.
    std::string L_MDI_INFO;
    std::string L_JOIN_CAPTION;
    std::string L_JOIN_DCONNECT;
    std::string L_JOIN_FINDGAMES;
    std::string L_JOIN_SERVER;
    std::string L_JOIN_HOST;
    std::string L_JOIN_PLAYERS;
    std::string L_JOIN_MAP;
    std::string L_JOIN_CANCEL;
    std::string L_JOIN_BUTTON;
    std::string L_MPLAYER_YOURNAME;
    std::string L_MPLAYER_PLAYERS;
    std::string L_MPLAYER_TURNTIME;
    std::string L_MPLAYER_HIGHSCORE;
    std::string L_MPLAYER_RESSOURCES;
    std::string L_MPLAYER_WINPART;
    std::string L_MPLAYER_MAP;
    std::string L_MPLAYER_CANCEL;
    std::string L_MPLAYER_LAUNCH;
    // From here to L_MPLAYER_MANY the captions are lobby values, in one group with
    // L_OPTIONS_SECONDS, L_MPLAYER_NOTHING and L_MPLAYER_OPEN. All eight must be filled and
    // differ, with case counting as a difference.
    std::string L_MPLAYER_YES;
    std::string L_MPLAYER_NO;
    std::string L_MPLAYER_LESS;
    std::string L_MPLAYER_NORMAL;
    std::string L_MPLAYER_MANY;
    // Read as field 24, right after L_JOIN_CAPTION, and not after L_MPLAYER_MANY as its place here
    // suggests.
    std::string L_HOST_CAPTION;
    std::string L_INTERFACE_1_STATISTICS;
    std::string L_INTERFACE_1_WORLDMAP;
    std::string L_INTERFACE_2_UNITS;
    std::string L_INTERFACE_2_SOLDIERS;
    std::string L_INTERFACE_2_SHIPS;
    std::string L_INTERFACE_2_BUYUNIT;
    std::string L_INTERFACE_2_MOVEMENT;
    std::string L_INTERFACE_2_MOVED;
    std::string L_INTERFACE_2_MOVABLE;
    std::string L_INTERFACE_2_RESEARCH;
    std::string L_INTERFACE_2_MOVELIMIT_A;
    std::string L_INTERFACE_2_MOVELIMIT_B;
    std::string L_INTERFACE_2_INCREASE;
    std::string L_INTERFACE_1_FIRMENSITZ;
    std::string L_INTERFACE_1_TURNS;
    std::string L_INTERFACE_1_GAMETIME;
    std::string L_INTERFACE_2_ENDTURN;
    std::string L_CREDITS_CAPTION;
    std::string L_CREDITS_CONCEPT;
    std::string L_CREDITS_PROGRAMMING;
    std::string L_CREDITS_INTERFACE;
    std::string L_CREDITS_3DMODELLING;
    std::string L_CREDITS_INGAMEMUSIC;
    std::string L_CREDITS_LEVELDESIGN;
    std::string L_CREDITS_TEXTURING;
    std::string L_CREDITS_TRANSLATIONS;
    // The fifteen L_BUILD_ names identify the kind of a lot, and the income calculation matches
    // lots by them. They must be filled and differ even when case is ignored, so a translation
    // cannot use one word for two kinds.
    std::string L_BUILD_LEER;
    std::string L_BUILD_WOHNHAUS;
    std::string L_BUILD_BANK;
    std::string L_BUILD_BOERSE;
    std::string L_BUILD_SOLARZELLE;
    std::string L_BUILD_SAEGEWERK;
    std::string L_BUILD_IMPORTFIRMA;
    std::string L_BUILD_BAUERNHOF;
    std::string L_BUILD_AUTOHAUS;
    std::string L_BUILD_KRAFTWERK;
    std::string L_BUILD_OELPLATTFORM;
    std::string L_BUILD_HOTEL;
    std::string L_BUILD_DOCKS;
    std::string L_BUILD_HELIPAD;
    std::string L_BUILD_FIRMENSITZ;
    std::string L_OPTIONS_SECONDS;
    std::string L_MPLAYER_NOTHING;
    std::string L_MPLAYER_OPEN;
    std::string L_MPLAYER_CPU;
    std::string L_COLOR_RED;
    std::string L_COLOR_GREEN;
    std::string L_COLOR_BLUE;
    std::string L_COLOR_YELLOW;
    std::string L_INTERFACE3_BUILDINGINFO;
    std::string L_INTERFACE3_CURRENTLEVEL;
    std::string L_INTERFACE3_NEXTLEVEL;
    std::string L_INTERFACE3_BUILDINGSPECIAL;
    std::string L_INTERFACE3_UPGRADE;
    // This text and the next come later in the file than here: they are fields 121 and 122, after
    // L_BTEXT_FIRMENSITZ2.
    std::string L_INTERFACE3_BUILD;
    std::string L_INTERFACE3_LEVEL;
    std::string L_BTEXT_VERBRAUCHT;
    std::string L_BTEXT_UND;
    std::string L_BTEXT_PRODUZIERT;
    std::string L_BTEXT_GELD;
    std::string L_BTEXT_ENERGIE;
    std::string L_BTEXT_HOLZ;
    std::string L_BTEXT_NAHRUNG;
    std::string L_BTEXT_PRORUNDE;
    std::string L_BTEXT_ERMOEGLICHTKREDITAUFNAHMEMIT;
    std::string L_BTEXT_ZINSEN;
    std::string L_BTEXT_ERMOEGLICHTAKTIENKAUFZU;
    std::string L_BTEXT_DESAKTIENWERTES;
    std::string L_BTEXT_ERMOEGLICHTKAUFZUAKTIENWERT;
    std::string L_BTEXT_IMPORTFIRMA;
    std::string L_BTEXT_ERHOEHTAKTIENTWERTUM;
    std::string L_BTEXT_PUNKTE;
    std::string L_BTEXT_ERHOEHTDASEINKOMMENPRORUNDEUM;
    std::string L_BTEXT_ERHOEHTDENRESSOURCENGEWINNPRORUNDEUM;
    std::string L_BTEXT_FIRMENSITZ1;
    std::string L_BTEXT_FIRMENSITZ2;
    std::string L_BTEXT_EX_ADD_BORROW;
    std::string L_BTEXT_EX_CURRENT_BORROW;
    std::string L_BTEXT_EX_CREDIT_LINE;
    std::string L_BTEXT_EX_INTEREST_RATE;
    std::string L_BTEXT_EX_REMOVE_BORROW;
    std::string L_BTEXT_EX_ATTENTION1;
    std::string L_BTEXT_EX_ATTENTION2;
    std::string L_BTEXT_EX_ERROR1;
    std::string L_BTEXT_EX_ERROR2;
    std::string L_BTEXT_EX2_ERROR1;
    std::string L_BTEXT_EX2_ERROR2;
    std::string L_BTEXT_EX2_DESCRIBTION;
    std::string L_BTEXT_EX3_DESCRIBTION;
    std::string L_BTEXT_EX3_DESCRIBTION2;
    std::string L_MPLAYER_GAMEFULL;
    std::string L_MPLAYER_DISCONNECT;
    std::string L_MPLAYER_WAITFORPLAYER;
    std::string L_OPTIONS_GRAPHICS;
    std::string L_OPTIONS_BROWSE;
    std::string L_OPTIONS_GENERATE;

    // Missing: no readable file by that name. NotText: a field read holds control bytes.
    // ValuesUnusable: a building name or lobby value is missing, empty or equal to
    // another, so the rules could not tell those apart.
    enum class LoadResult { Loaded, Missing, NotText, ValuesUnusable };

    // Reads languages/<Sprache>.lng from the program folder, one field per text in
    // reading order; texts past the file's last field, and fields that do not read,
    // stay empty. A refused file changes no text.
    LoadResult LoadLanguageFile(std::string_view Sprache);

    // Counts the texts in the reading order, without SelectedLanguage. It fixes the size of the
    // array, so it has to change together with the list in the source file.
    static constexpr int TextCount = 142;
    // The members in the order the file holds them.
    static const std::array<std::string clsLanguage::*, TextCount>& ReadingOrder();
};

// True for a plain base name: not empty, not "..", no folder separators, no control characters.
bool IsPlainBaseName(std::string_view name);

} // namespace torvane
