/*
 * Holds the fixed table of building kinds and looks a kind up by its name. The table stores member
 * pointers instead of texts, so a lookup compares with the language loaded at that moment and the
 * table needs no rebuilding when the language changes.
 */
#include "BuildingKinds.h"

#include "Board.h"
#include "Shared.h"

namespace torvane {

const std::array<BuildingKind, 12>& BuildingKinds() {
    // The import firm stands at level 3 at once: it is never upgraded.
    static const std::array<BuildingKind, 12> kinds = {{
        {&clsLanguage::L_BUILD_WOHNHAUS, "wohnhaus", TypWohnhaus, 1},
        {&clsLanguage::L_BUILD_BANK, "bank", TypBank, 1},
        {&clsLanguage::L_BUILD_BOERSE, "börse", TypBoerse, 1},
        {&clsLanguage::L_BUILD_SOLARZELLE, "solarzelle", TypSolarzelle, 1},
        {&clsLanguage::L_BUILD_SAEGEWERK, "saegewerk", TypSaegewerk, 1},
        {&clsLanguage::L_BUILD_IMPORTFIRMA, "importfirma", TypImportfirma, 3},
        {&clsLanguage::L_BUILD_BAUERNHOF, "bauernhof", TypBauernhof, 1},
        {&clsLanguage::L_BUILD_AUTOHAUS, "autohaus", TypAutohaus, 1},
        {&clsLanguage::L_BUILD_OELPLATTFORM, "ölplattform", TypOelplattform, 1},
        {&clsLanguage::L_BUILD_HOTEL, "hotel", TypHotel, 1},
        {&clsLanguage::L_BUILD_DOCKS, "docks", TypDocks, 1},
        {&clsLanguage::L_BUILD_HELIPAD, "helipad", TypHelipad, 1},
    }};
    return kinds;
}

const BuildingKind* FindBuildingKind(std::string_view name) {
    // The comparison is exact, case included. The returned pointer leads into the static table and
    // so stays valid for the run.
    for (const BuildingKind& kind : BuildingKinds())
        if (Language().*kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace torvane
