/*
 * Fills the game's texts from a language file by position: field n of the file goes to entry n of
 * a fixed list of member pointers. Loading refuses names that are not plain, then reads into a
 * fresh object, field by field, rejecting control bytes and shortening bare numbers. Once the
 * reading ends it checks the texts that the rules compare as values. The caller's object is
 * replaced as the last step, so each refusal leaves it as it was.
 */
#include "Language.h"

#include <algorithm>

#include "FieldFile.h"
#include "ProgramFolder.h"
#include "Text.h"

#include <set>

namespace torvane {

namespace {

// The file carries no keys, so an entry's place in this list is all that ties a field to its text.
// Moving, adding or dropping an entry shifts every later text in existing language files. The list
// must also keep TextCount entries: one too many does not compile, while one too few compiles and
// leaves a null member pointer at the end, which the loader would then write through.
std::array<std::string clsLanguage::*, clsLanguage::TextCount> makeReadingOrder() {
    // This is not the declaration order of the class. L_HOST_CAPTION is field 24 here but is
    // declared after L_MPLAYER_MANY, and L_INTERFACE3_BUILD and L_INTERFACE3_LEVEL are fields 121
    // and 122 but are declared before the L_BTEXT_ members.
    return {
        &clsLanguage::L_MAINMENU_STARTGAME,
        &clsLanguage::L_MAINMENU_JOINGAME,
        &clsLanguage::L_MAINMENU_OPTIONS,
        &clsLanguage::L_MAINMENU_HIGHSCORES,
        &clsLanguage::L_MAINMENU_MANUAL,
        &clsLanguage::L_MAINMENU_CREDITS,
        &clsLanguage::L_MAINMENU_QUIT,
        &clsLanguage::L_MAINMENU_MUSICSTYLE0,
        &clsLanguage::L_MAINMENU_MUSICSTYLE1,
        &clsLanguage::L_MAINMENU_MUSICSTYLE2,
        &clsLanguage::L_MDI_FILE_FILEMENU,
        &clsLanguage::L_MDI_FILE_BACKTOMAINMENU,
        &clsLanguage::L_MDI_FILE_SAVEGAME,
        &clsLanguage::L_MDI_FILE_LOADGAME,
        &clsLanguage::L_MDI_FILE_QUIT,
        &clsLanguage::L_MDI_MUSIC_MUSICMENU,
        &clsLanguage::L_MDI_MUSIC_MUSICTYPE,
        &clsLanguage::L_MDI_MUSIC_STYLE0,
        &clsLanguage::L_MDI_MUSIC_STYLE1,
        &clsLanguage::L_MDI_MUSIC_STYLE2,
        &clsLanguage::L_MDI_MUSIC_VOLUME,
        &clsLanguage::L_MDI_INFO,
        &clsLanguage::L_JOIN_CAPTION,
        &clsLanguage::L_HOST_CAPTION,
        &clsLanguage::L_JOIN_DCONNECT,
        &clsLanguage::L_JOIN_FINDGAMES,
        &clsLanguage::L_JOIN_SERVER,
        &clsLanguage::L_JOIN_HOST,
        &clsLanguage::L_JOIN_PLAYERS,
        &clsLanguage::L_JOIN_MAP,
        &clsLanguage::L_JOIN_CANCEL,
        &clsLanguage::L_JOIN_BUTTON,
        &clsLanguage::L_MPLAYER_YOURNAME,
        &clsLanguage::L_MPLAYER_PLAYERS,
        &clsLanguage::L_MPLAYER_TURNTIME,
        &clsLanguage::L_MPLAYER_HIGHSCORE,
        &clsLanguage::L_MPLAYER_RESSOURCES,
        &clsLanguage::L_MPLAYER_WINPART,
        &clsLanguage::L_MPLAYER_MAP,
        &clsLanguage::L_MPLAYER_CANCEL,
        &clsLanguage::L_MPLAYER_LAUNCH,
        &clsLanguage::L_MPLAYER_YES,
        &clsLanguage::L_MPLAYER_NO,
        &clsLanguage::L_MPLAYER_LESS,
        &clsLanguage::L_MPLAYER_NORMAL,
        &clsLanguage::L_MPLAYER_MANY,
        &clsLanguage::L_INTERFACE_1_STATISTICS,
        &clsLanguage::L_INTERFACE_1_WORLDMAP,
        &clsLanguage::L_INTERFACE_2_UNITS,
        &clsLanguage::L_INTERFACE_2_SOLDIERS,
        &clsLanguage::L_INTERFACE_2_SHIPS,
        &clsLanguage::L_INTERFACE_2_BUYUNIT,
        &clsLanguage::L_INTERFACE_2_MOVEMENT,
        &clsLanguage::L_INTERFACE_2_MOVED,
        &clsLanguage::L_INTERFACE_2_MOVABLE,
        &clsLanguage::L_INTERFACE_2_RESEARCH,
        &clsLanguage::L_INTERFACE_2_MOVELIMIT_A,
        &clsLanguage::L_INTERFACE_2_MOVELIMIT_B,
        &clsLanguage::L_INTERFACE_2_INCREASE,
        &clsLanguage::L_INTERFACE_1_FIRMENSITZ,
        &clsLanguage::L_INTERFACE_1_TURNS,
        &clsLanguage::L_INTERFACE_1_GAMETIME,
        &clsLanguage::L_INTERFACE_2_ENDTURN,
        &clsLanguage::L_CREDITS_CAPTION,
        &clsLanguage::L_CREDITS_CONCEPT,
        &clsLanguage::L_CREDITS_PROGRAMMING,
        &clsLanguage::L_CREDITS_INTERFACE,
        &clsLanguage::L_CREDITS_3DMODELLING,
        &clsLanguage::L_CREDITS_INGAMEMUSIC,
        &clsLanguage::L_CREDITS_LEVELDESIGN,
        &clsLanguage::L_CREDITS_TEXTURING,
        &clsLanguage::L_CREDITS_TRANSLATIONS,
        &clsLanguage::L_BUILD_LEER,
        &clsLanguage::L_BUILD_WOHNHAUS,
        &clsLanguage::L_BUILD_BANK,
        &clsLanguage::L_BUILD_BOERSE,
        &clsLanguage::L_BUILD_SOLARZELLE,
        &clsLanguage::L_BUILD_SAEGEWERK,
        &clsLanguage::L_BUILD_IMPORTFIRMA,
        &clsLanguage::L_BUILD_BAUERNHOF,
        &clsLanguage::L_BUILD_AUTOHAUS,
        &clsLanguage::L_BUILD_KRAFTWERK,
        &clsLanguage::L_BUILD_OELPLATTFORM,
        &clsLanguage::L_BUILD_HOTEL,
        &clsLanguage::L_BUILD_DOCKS,
        &clsLanguage::L_BUILD_HELIPAD,
        &clsLanguage::L_BUILD_FIRMENSITZ,
        &clsLanguage::L_OPTIONS_SECONDS,
        &clsLanguage::L_MPLAYER_NOTHING,
        &clsLanguage::L_MPLAYER_OPEN,
        &clsLanguage::L_MPLAYER_CPU,
        &clsLanguage::L_COLOR_RED,
        &clsLanguage::L_COLOR_GREEN,
        &clsLanguage::L_COLOR_BLUE,
        &clsLanguage::L_COLOR_YELLOW,
        &clsLanguage::L_INTERFACE3_BUILDINGINFO,
        &clsLanguage::L_INTERFACE3_CURRENTLEVEL,
        &clsLanguage::L_INTERFACE3_NEXTLEVEL,
        &clsLanguage::L_INTERFACE3_BUILDINGSPECIAL,
        &clsLanguage::L_INTERFACE3_UPGRADE,
        &clsLanguage::L_BTEXT_VERBRAUCHT,
        &clsLanguage::L_BTEXT_UND,
        &clsLanguage::L_BTEXT_PRODUZIERT,
        &clsLanguage::L_BTEXT_GELD,
        &clsLanguage::L_BTEXT_ENERGIE,
        &clsLanguage::L_BTEXT_HOLZ,
        &clsLanguage::L_BTEXT_NAHRUNG,
        &clsLanguage::L_BTEXT_PRORUNDE,
        &clsLanguage::L_BTEXT_ERMOEGLICHTKREDITAUFNAHMEMIT,
        &clsLanguage::L_BTEXT_ZINSEN,
        &clsLanguage::L_BTEXT_ERMOEGLICHTAKTIENKAUFZU,
        &clsLanguage::L_BTEXT_DESAKTIENWERTES,
        &clsLanguage::L_BTEXT_ERMOEGLICHTKAUFZUAKTIENWERT,
        &clsLanguage::L_BTEXT_IMPORTFIRMA,
        &clsLanguage::L_BTEXT_ERHOEHTAKTIENTWERTUM,
        &clsLanguage::L_BTEXT_PUNKTE,
        &clsLanguage::L_BTEXT_ERHOEHTDASEINKOMMENPRORUNDEUM,
        &clsLanguage::L_BTEXT_ERHOEHTDENRESSOURCENGEWINNPRORUNDEUM,
        &clsLanguage::L_BTEXT_FIRMENSITZ1,
        &clsLanguage::L_BTEXT_FIRMENSITZ2,
        &clsLanguage::L_INTERFACE3_BUILD,
        &clsLanguage::L_INTERFACE3_LEVEL,
        &clsLanguage::L_BTEXT_EX_ADD_BORROW,
        &clsLanguage::L_BTEXT_EX_CURRENT_BORROW,
        &clsLanguage::L_BTEXT_EX_CREDIT_LINE,
        &clsLanguage::L_BTEXT_EX_INTEREST_RATE,
        &clsLanguage::L_BTEXT_EX_REMOVE_BORROW,
        &clsLanguage::L_BTEXT_EX_ATTENTION1,
        &clsLanguage::L_BTEXT_EX_ATTENTION2,
        &clsLanguage::L_BTEXT_EX_ERROR1,
        &clsLanguage::L_BTEXT_EX_ERROR2,
        &clsLanguage::L_BTEXT_EX2_ERROR1,
        &clsLanguage::L_BTEXT_EX2_ERROR2,
        &clsLanguage::L_BTEXT_EX2_DESCRIBTION,
        &clsLanguage::L_BTEXT_EX3_DESCRIBTION,
        &clsLanguage::L_BTEXT_EX3_DESCRIBTION2,
        &clsLanguage::L_MPLAYER_GAMEFULL,
        &clsLanguage::L_MPLAYER_DISCONNECT,
        &clsLanguage::L_MPLAYER_WAITFORPLAYER,
        &clsLanguage::L_OPTIONS_GRAPHICS,
        &clsLanguage::L_OPTIONS_BROWSE,
        &clsLanguage::L_OPTIONS_GENERATE,
    };
}

// Texts the rules use as values: lots keep their kind as its building name and
// find it again in upper case; lobby captions are recognised by their text. Each
// must be there and differ from the others of its group.
bool valuesUsable(const clsLanguage& texts) {
    // Compared in upper case because lots are looked up that way: "Bank" and "BANK" would be one
    // kind to the rules, so the second insert fails and the file is refused.
    std::set<std::string> buildings;
    for (auto member : {&clsLanguage::L_BUILD_LEER, &clsLanguage::L_BUILD_WOHNHAUS,
                        &clsLanguage::L_BUILD_BANK, &clsLanguage::L_BUILD_BOERSE,
                        &clsLanguage::L_BUILD_SOLARZELLE, &clsLanguage::L_BUILD_SAEGEWERK,
                        &clsLanguage::L_BUILD_IMPORTFIRMA, &clsLanguage::L_BUILD_BAUERNHOF,
                        &clsLanguage::L_BUILD_AUTOHAUS, &clsLanguage::L_BUILD_KRAFTWERK,
                        &clsLanguage::L_BUILD_OELPLATTFORM, &clsLanguage::L_BUILD_HOTEL,
                        &clsLanguage::L_BUILD_DOCKS, &clsLanguage::L_BUILD_HELIPAD,
                        &clsLanguage::L_BUILD_FIRMENSITZ})
        if ((texts.*member).empty() || !buildings.insert(UpperCase(texts.*member)).second)
            return false;
    // A set of its own, so a lobby caption may equal a building name. Case counts here, so "Open"
    // and "open" are two values. Numbers were already shortened: unquoted 1 and 01 for
    // L_MPLAYER_YES and L_MPLAYER_NO both become "1" and clash.
    std::set<std::string> lobby;
    for (auto member : {&clsLanguage::L_MPLAYER_YES, &clsLanguage::L_MPLAYER_NO,
                        &clsLanguage::L_MPLAYER_LESS, &clsLanguage::L_MPLAYER_NORMAL,
                        &clsLanguage::L_MPLAYER_MANY, &clsLanguage::L_MPLAYER_NOTHING,
                        &clsLanguage::L_MPLAYER_OPEN, &clsLanguage::L_OPTIONS_SECONDS})
        if ((texts.*member).empty() || !lobby.insert(texts.*member).second)
            return false;
    // The last text checked, L_MPLAYER_OPEN, is field 90 in reading order. A file that ends there
    // can still pass, with the 52 texts after it empty, but one with 89 fields cannot.
    return true;
}

} // namespace

const std::array<std::string clsLanguage::*, clsLanguage::TextCount>& clsLanguage::ReadingOrder() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and static initialisers elsewhere may call this too.
    static const auto order = makeReadingOrder();
    return order;
}

bool IsPlainBaseName(std::string_view name) {
    // With separators refused, ".." is the one name that still leaves the folder;
    // two dots inside a name ("my..lang") are part of a file name.
    if (name.empty() || name == "..")
        return false;
    // Read as unsigned char because plain char may be signed: byte 0xFC would then be -4, fall
    // below 0x20, and a name with an accented letter would be refused.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {

// The seven members that always hold their field as text; the others hold a
// bare unquoted number as that number.
bool isPlainText(std::string clsLanguage::*member) {
    // Matched by member pointer, not by content. For these an unquoted 007 stays "007", while for
    // another text it becomes "7". A new text that must keep its leading zeros belongs here,
    // unless its field is quoted.
    static const std::string clsLanguage::*const plain[] = {
        &clsLanguage::L_MDI_INFO,           &clsLanguage::L_MPLAYER_MANY,
        &clsLanguage::L_CREDITS_CAPTION,    &clsLanguage::L_BUILD_FIRMENSITZ,
        &clsLanguage::L_INTERFACE3_LEVEL,   &clsLanguage::L_BTEXT_EX_CREDIT_LINE,
        &clsLanguage::L_OPTIONS_GENERATE,
    };
    return std::find(std::begin(plain), std::end(plain), member) != std::end(plain);
}

// "007" is the number 7, "-05" is -5; anything else stays as written.
std::string asGeneralValue(const Field& field) {
    const std::string& text = field.text;
    // Quotes mark the field as text, so a quoted 007 keeps its zeros. The empty case must leave
    // here too, as the next step looks at the first character.
    if (field.quoted || text.empty())
        return text;
    // Index of the first digit: 1 after a minus sign, else 0. A plus sign is not skipped, so "+5"
    // fails the digit test and stays as written.
    size_t digits = text[0] == '-' ? 1 : 0;
    // The size test catches a lone "-", for which all_of would see an empty range and answer true.
    // A point or a blank also ends the conversion: "1.50" keeps its last zero.
    if (digits == text.size() ||
        !std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return text;
    size_t first = text.find_first_not_of('0', digits);
    // Only zeros were found, so the sign goes too: "000" and "-0" both give "0".
    if (first == std::string::npos)
        return "0";
    // For "-05", digits is 1 and first is 2, which gives "-" and "5". The work is done on the
    // characters, never on an integer, so a number of any length keeps its value.
    return (digits ? "-" : "") + text.substr(first);
}

// A tab is the only control byte a text's field holds (line ends end a field).
bool isText(std::string_view field) {
    return std::none_of(field.begin(), field.end(), [](char c) {
        // Without the cast, bytes from 0x80 up could be negative and count as control bytes, which
        // would refuse accented letters.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

} // namespace

clsLanguage::LoadResult clsLanguage::LoadLanguageFile(std::string_view Sprache) {
    // Checked before the path is built, so such a name never reaches the disk. The caller gets the
    // same answer as for a file that is not there.
    if (!IsPlainBaseName(Sprache))
        return LoadResult::Missing;
    auto bytes = readTextFile(ProgramFolder() / "languages" / (std::string(Sprache) + ".lng"));
    if (!bytes)
        return LoadResult::Missing;

    // Starts with every text empty, so a text the new file lacks does not keep its wording from
    // the language loaded before.
    clsLanguage loaded;
    // The name is not a field of the file. Without this copy the final assignment would blank it.
    loaded.SelectedLanguage = SelectedLanguage;
    FieldReader reader(std::move(*bytes));
    // Only the fields read are looked at: what follows the last one (old editors
    // end a file with a DOS end-of-file byte) is never read.
    for (auto member : ReadingOrder()) {
        auto field = reader.next();
        // A short file is not refused for its length; the check after the loop decides. With 80
        // fields, L_BUILD_AUTOHAUS, field 81, stays empty and the result is ValuesUnusable.
        if (!field)
            break;
        // Comes before the ok test, so control bytes refuse the whole file even in a field that
        // did not read.
        if (!isText(field->text))
            return LoadResult::NotText;
        // A field that did not read still uses up its place: its text stays empty and the next
        // field goes to the next member, so later texts do not slip by one.
        if (field->ok)
            loaded.*member = isPlainText(member) ? field->text : asGeneralValue(*field);
    }
    // Must follow the loop, since it compares texts with each other in their stored form, and must
    // precede the assignment, since after that the old texts are gone.
    if (!valuesUsable(loaded))
        return LoadResult::ValuesUnusable;
    *this = std::move(loaded);
    return LoadResult::Loaded;
}

} // namespace torvane
