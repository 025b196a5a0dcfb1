/*
 * Looks up a price in a table that is built anew on each call from the texts of the given
 * language. A row is chosen by comparing names, then the level picks one of its four prices, and
 * the result is copied into a Ressourcen. Because the rows point into the language object, they
 * must not outlive it.
 */
#include "BuildingCosts.h"

#include "Language.h"
#include "Shared.h"
#include "Text.h"

#include <array>
#include <string>

namespace torvane {

namespace {

struct Price {
    int32_t geld = 0, energie = 0, holz = 0, nahrung = 0;
};

// One row can serve two kinds that cost the same, such as bank and stock exchange.
struct PriceRow {
    std::array<const std::string*, 2> names; // second may be null
    std::array<Price, 4> levels;             // levels 1-4; a missing level is all zero
    bool anyLevel = false;                   // the same price at every level
};

// The numbers stand in the order money, energy, wood, food. Levels left out of a row are zero,
// which is also how the power plant's level 1 is written.
std::array<PriceRow, 11> priceRows(const clsLanguage& l) {
    return {{
        {{&l.L_BUILD_WOHNHAUS, nullptr},
         {{{3000, 0, 1000, 0}, {2000, 0, 500, 0}, {3000, 0, 1000, 0}}}},
        {{&l.L_BUILD_BANK, &l.L_BUILD_BOERSE},
         {{{1500, 0, 500, 0}, {1000, 0, 0, 0}, {1000, 0, 0, 0}}}},
        {{&l.L_BUILD_KRAFTWERK, nullptr}, {{{0, 0, 0, 0}, {2000, 0, 500, 0}, {2000, 0, 500, 0}}}},
        {{&l.L_BUILD_SOLARZELLE, &l.L_BUILD_BAUERNHOF},
         {{{1500, 0, 0, 0}, {1000, 0, 0, 0}, {1000, 0, 0, 0}}}},
        {{&l.L_BUILD_SAEGEWERK, nullptr}, {{{1500, 0, 0, 0}, {1000, 0, 0, 0}, {2000, 0, 0, 0}}}},
        {{&l.L_BUILD_IMPORTFIRMA, nullptr}, {{{5000, 0, 2000, 0}}}, true},
        {{&l.L_BUILD_AUTOHAUS, nullptr}, {{{1000, 0, 0, 0}, {500, 0, 0, 0}, {500, 0, 0, 0}}}},
        {{&l.L_BUILD_OELPLATTFORM, nullptr},
         {{{4000, 0, 2000, 0}, {1500, 0, 500, 0}, {2000, 0, 500, 0}}}},
        {{&l.L_BUILD_HOTEL, nullptr}, {{{4500, 0, 2000, 0}, {2000, 0, 500, 0}, {5000, 0, 500, 0}}}},
        {{&l.L_BUILD_DOCKS, &l.L_BUILD_HELIPAD},
         {{{5000, 0, 2000, 0}, {3500, 0, 1000, 0}, {3500, 0, 1000, 0}}}},
        {{&l.L_BUILD_FIRMENSITZ, nullptr},
         {{{25000, 2500, 1500, 1500},
           {40000, 4000, 3000, 3000},
           {70000, 15000, 7000, 7000},
           {90000, 35000, 25000, 25000}}}},
    }};
}

// Only the table's text is upper-cased here; a name passed in mixed case matches nothing.
bool matches(const PriceRow& row, std::string_view name) {
    for (const std::string* text : row.names)
        if (text && UpperCase(*text) == name)
            return true;
    return false;
}

} // namespace

Ressourcen GetGebaeudeCost(uint8_t Stufe, std::string_view Gebaeude) {
    return GetGebaeudeCost(Language(), Stufe, Gebaeude);
}

Ressourcen GetGebaeudeCost(const clsLanguage& language, uint8_t Stufe, std::string_view Gebaeude) {
    // The headquarters row is the only one with a fourth level; for the buildings it stays zero.
    for (const PriceRow& row : priceRows(language)) {
        if (!matches(row, Gebaeude))
            continue;
        // Starts at zero, so level 0 or 5 costs nothing, while the import firm costs 5000 money
        // and 2000 wood whatever the level. Level 3 of the hotel reads levels[2]: 5000 money and
        // 500 wood.
        Price price;
        if (row.anyLevel)
            price = row.levels[0];
        else if (Stufe >= 1 && Stufe <= 4)
            price = row.levels[Stufe - 1];
        return {price.geld, price.energie, price.holz, price.nahrung, 0};
    }
    return {};
}

} // namespace torvane
