/*
 * Holds the fixed list of buildable kinds and finds an entry by its build word or by its name in a
 * given language. Both searches run through the same list in order and return pointers into it,
 * which stay valid until the program ends.
 */
#include "BuildingKinds.h"

#include "Board.h"

namespace torvane {

// The array size must equal the number of rows: a missing row would leave an entry with null
// pointers that the searches then read.
const std::array<BuildingKind, 12>& BuildingKinds() {
    // The import firm stands at level 3 at once: it is never upgraded.
    static const std::array<BuildingKind, 12> kinds = {{
        {TypWohnhaus, &clsLanguage::L_BUILD_WOHNHAUS, "wohnhaus", 1},
        {TypBank, &clsLanguage::L_BUILD_BANK, "bank", 1},
        {TypBoerse, &clsLanguage::L_BUILD_BOERSE, "börse", 1},
        {TypSolarzelle, &clsLanguage::L_BUILD_SOLARZELLE, "solarzelle", 1},
        {TypSaegewerk, &clsLanguage::L_BUILD_SAEGEWERK, "saegewerk", 1},
        {TypImportfirma, &clsLanguage::L_BUILD_IMPORTFIRMA, "importfirma", 3},
        {TypBauernhof, &clsLanguage::L_BUILD_BAUERNHOF, "bauernhof", 1},
        {TypAutohaus, &clsLanguage::L_BUILD_AUTOHAUS, "autohaus", 1},
        {TypOelplattform, &clsLanguage::L_BUILD_OELPLATTFORM, "ölplattform", 1},
        {TypHotel, &clsLanguage::L_BUILD_HOTEL, "hotel", 1},
        {TypDocks, &clsLanguage::L_BUILD_DOCKS, "docks", 1},
        {TypHelipad, &clsLanguage::L_BUILD_HELIPAD, "helipad", 1},
    }};
    return kinds;
}

const BuildingKind* KindOfWord(std::string_view word) {
    for (const BuildingKind& kind : BuildingKinds())
        if (word == kind.word)
            return &kind;
    return nullptr;
}

// Names are stored as member pointers, so one list serves any language object passed in.
const BuildingKind* FindBuildingKind(const clsLanguage& language, std::string_view name) {
    for (const BuildingKind& kind : BuildingKinds())
        if (language.*kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace torvane
