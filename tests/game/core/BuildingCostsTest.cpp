/*
 * Checks the price list, which is looked up by level and by the building's name in capitals. The
 * names come from the loaded language, so changing a text changes which name finds a price. A name
 * or level without a row gives an all-zero cost and no error, so a caller cannot tell a missing
 * price from a free building by the result.
 */
#include "BuildingCosts.h"
#include "CoreFixtures.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::test {
namespace {

struct CostCase {
    std::string name; // as the caller passes it
    int stufe;
    Ressourcen expected;
};

void PrintTo(const CostCase& c, std::ostream* os) {
    *os << c.name << " level " << c.stufe;
}

// RulesTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BuildingCosts : public RulesTest, public testing::WithParamInterface<CostCase> {};

TEST_P(BuildingCosts, PriceList) {
    EXPECT_EQ(GetGebaeudeCost(static_cast<uint8_t>(GetParam().stufe), GetParam().name),
              GetParam().expected);
}

// Most kinds are priced for a fixed span of levels and cost nothing outside it, as WOHNHAUS does
// at 0 and 4. IMPORTFIRMA costs the same at each level tried, even 0 and 4. KRAFTWERK has no price
// at level 1, the level its preset buildings start with, and FIRMENSITZ goes up to level 4.
INSTANTIATE_TEST_SUITE_P(
    Rules, BuildingCosts,
    testing::Values(
        CostCase{"WOHNHAUS", 1, {3000, 0, 1000, 0, 0}},
        CostCase{"WOHNHAUS", 2, {2000, 0, 500, 0, 0}},
        CostCase{"WOHNHAUS", 3, {3000, 0, 1000, 0, 0}}, CostCase{"WOHNHAUS", 4, {}},
        CostCase{"WOHNHAUS", 0, {}}, CostCase{"Wohnhaus", 1, {}}, // not upper-cased by the caller
        CostCase{"BANK", 1, {1500, 0, 500, 0, 0}}, CostCase{"BÖRSE", 2, {1000, 0, 0, 0, 0}},
        CostCase{"BÖRSE", 3, {1000, 0, 0, 0, 0}}, CostCase{"KRAFTWERK", 1, {}},
        CostCase{"KRAFTWERK", 2, {2000, 0, 500, 0, 0}},
        CostCase{"KRAFTWERK", 3, {2000, 0, 500, 0, 0}},
        CostCase{"SOLARZELLE", 1, {1500, 0, 0, 0, 0}}, CostCase{"BAUERNHOF", 3, {1000, 0, 0, 0, 0}},
        CostCase{"SÄGEWERK", 1, {1500, 0, 0, 0, 0}}, CostCase{"SÄGEWERK", 3, {2000, 0, 0, 0, 0}},
        CostCase{"IMPORTFIRMA", 0, {5000, 0, 2000, 0, 0}},
        CostCase{"IMPORTFIRMA", 1, {5000, 0, 2000, 0, 0}},
        CostCase{"IMPORTFIRMA", 3, {5000, 0, 2000, 0, 0}},
        CostCase{"IMPORTFIRMA", 4, {5000, 0, 2000, 0, 0}},
        CostCase{"AUTOHAUS", 1, {1000, 0, 0, 0, 0}}, CostCase{"AUTOHAUS", 2, {500, 0, 0, 0, 0}},
        CostCase{"ÖLPLATTFORM", 1, {4000, 0, 2000, 0, 0}},
        CostCase{"ÖLPLATTFORM", 3, {2000, 0, 500, 0, 0}},
        CostCase{"HOTEL", 1, {4500, 0, 2000, 0, 0}}, CostCase{"HOTEL", 3, {5000, 0, 500, 0, 0}},
        CostCase{"DOCKS", 2, {3500, 0, 1000, 0, 0}}, CostCase{"HELIPAD", 1, {5000, 0, 2000, 0, 0}},
        CostCase{"FIRMENSITZ", 1, {25000, 2500, 1500, 1500, 0}},
        CostCase{"FIRMENSITZ", 2, {40000, 4000, 3000, 3000, 0}},
        CostCase{"FIRMENSITZ", 3, {70000, 15000, 7000, 7000, 0}},
        CostCase{"FIRMENSITZ", 4, {90000, 35000, 25000, 25000, 0}}, CostCase{"FIRMENSITZ", 5, {}},
        CostCase{"FIRMENSITZ", 0, {}}, CostCase{"LEER", 1, {}}, CostCase{"", 1, {}}));

// The lot holds "Sägewerk", so the capitals must include Ä. A conversion of plain ASCII letters
// alone would leave the ä, match no row and give a zero cost.
TEST_F(RulesTest, CallersUpperCaseTheLotsNameWithTheSharedFunction) {
    build(20, TypSaegewerk, 1);
    EXPECT_EQ(GetGebaeudeCost(2, UpperCase(Bauplaetze[20].Gebaeudename)),
              (Ressourcen{1000, 0, 0, 0, 0}));
}

TEST_F(RulesTest, PricesFollowTheLoadedLanguage) {
    // The old name stops matching at once, so names are read at each lookup and not kept from an
    // earlier one.
    Language().L_BUILD_WOHNHAUS = "House";
    EXPECT_EQ(GetGebaeudeCost(1, "HOUSE").Geld, 3000);
    EXPECT_EQ(GetGebaeudeCost(1, "WOHNHAUS").Geld, 0);
}

TEST_F(RulesTest, FirstMatchingRowWinsWhenTextsCollide) {
    Language().L_BUILD_HOTEL = "Bank";
    // Both rows now match "BANK". The bank's 1500 comes back and not the hotel's 4500, so the
    // order of the rows is part of the behaviour.
    EXPECT_EQ(GetGebaeudeCost(1, "BANK"), (Ressourcen{1500, 0, 500, 0, 0}));
}

} // namespace
} // namespace torvane::test
