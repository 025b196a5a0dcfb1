/*
 * Checks the sentence that describes what a building does at a given level. Each sentence is put
 * together from language texts and fixed numbers, and the bracketed texts set up here make every
 * joint, space and comma visible in the expected string. The building is found by its name as the
 * language spells it, and a name or level without a description gives an empty string.
 */
#include "BuildingDescriptions.h"
#include "CoreFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::test {
namespace {

// Texts marked so the joins show: each L_BTEXT_ text is its short name in brackets.
class Descriptions : public RulesTest {
protected:
    void SetUp() override {
        // Must run first: it loads the test language, and the lines below then replace the
        // description texts. The building names stay as loaded, which is why the cases can use
        // "Wohnhaus" or "Bank".
        RulesTest::SetUp();
        clsLanguage& l = Language();
        l.L_BTEXT_VERBRAUCHT = "[uses]";
        l.L_BTEXT_UND = "[and]";
        l.L_BTEXT_PRODUZIERT = "[makes]";
        l.L_BTEXT_GELD = "[money]";
        l.L_BTEXT_ENERGIE = "[energy]";
        l.L_BTEXT_HOLZ = "[wood]";
        l.L_BTEXT_NAHRUNG = "[food]";
        l.L_BTEXT_PRORUNDE = "[per turn]";
        l.L_BTEXT_ERMOEGLICHTKREDITAUFNAHMEMIT = "[credit at]";
        l.L_BTEXT_ZINSEN = "[interest]";
        l.L_BTEXT_ERMOEGLICHTAKTIENKAUFZU = "[shares at]";
        l.L_BTEXT_DESAKTIENWERTES = "[of value]";
        l.L_BTEXT_ERMOEGLICHTKAUFZUAKTIENWERT = "[shares at value]";
        l.L_BTEXT_IMPORTFIRMA = "[trades]";
        l.L_BTEXT_ERHOEHTAKTIENTWERTUM = "[raises value by]";
        l.L_BTEXT_PUNKTE = "[points]";
        l.L_BTEXT_ERHOEHTDASEINKOMMENPRORUNDEUM = "[raises income by]";
        l.L_BTEXT_ERHOEHTDENRESSOURCENGEWINNPRORUNDEUM = "[raises gain by]";
    }
};

// The name is given in its normal spelling, unlike the price list, which expects capitals.
struct DescriptionCase {
    std::string kind;
    int stufe;
    std::string expected;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) {
    *os << c.kind << " level " << c.stufe;
}

// Takes its marked texts from Descriptions and only adds the parameter, so the plain tests below
// share the same set-up.
class DescriptionText : public Descriptions, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionText, JoinsTextsAndPieces) {
    EXPECT_EQ(GetGebaeudeDescription(GetParam().kind, static_cast<uint8_t>(GetParam().stufe)),
              GetParam().expected);
}

// Texts and numbers are separated by one space, but a percent sign or a comma follows directly, as
// in "20% [interest]" and "2000 [money], 1000 [energy]". Börse switches to a different text at
// level 3, where no percentage is named. Importfirma reads the same at each level tried, even 0
// and 4, whereas Wohnhaus has nothing at level 4. Names in capitals find nothing, and neither
// Firmensitz nor Leer has a description.
INSTANTIATE_TEST_SUITE_P(
    Rules, DescriptionText,
    testing::Values(
        DescriptionCase{"Wohnhaus", 1, "[uses] 500 [energy] [and] [makes] 2000 [money] [per turn]"},
        DescriptionCase{"Wohnhaus", 3, "[uses] 500 [energy] [and] [makes] 5000 [money] [per turn]"},
        DescriptionCase{"Wohnhaus", 4, ""},
        DescriptionCase{"Bank", 1,
                        "[makes] 1000 [money] [per turn] [and] [credit at] 20% [interest]"},
        DescriptionCase{"Bank", 3,
                        "[makes] 2000 [money] [per turn] [and] [credit at] 10% [interest]"},
        DescriptionCase{"Börse", 1, "[shares at] 130% [of value]"},
        DescriptionCase{"Börse", 2, "[shares at] 110% [of value]"},
        DescriptionCase{"Börse", 3, "[shares at value]"}, DescriptionCase{"Börse", 0, ""},
        DescriptionCase{"Kraftwerk", 2, "[makes] 2500 [energy] [per turn]"},
        DescriptionCase{"Solarzelle", 2, "[makes] 750 [energy] [per turn]"},
        DescriptionCase{"Sägewerk", 3, "[makes] 3000 [wood] [per turn]"},
        DescriptionCase{"Bauernhof", 1, "[makes] 1000 [food] [per turn]"},
        DescriptionCase{"Importfirma", 0, "[trades]"},
        DescriptionCase{"Importfirma", 3, "[trades]"},
        DescriptionCase{"Importfirma", 4, "[trades]"},
        DescriptionCase{"Autohaus", 2, "[raises value by] 100 [points] [per turn]"},
        DescriptionCase{"Ölplattform", 1,
                        "[makes] 2000 [money], 1000 [energy], 1000 [wood] [per turn]"},
        DescriptionCase{"Ölplattform", 3,
                        "[makes] 3500 [money], 2000 [energy], 2000 [wood] [per turn]"},
        DescriptionCase{"Hotel", 3, "[uses] 2000 [food] [and] [makes] 12000 [money] [per turn]"},
        DescriptionCase{"Docks", 2, "[raises income by] 15%"},
        DescriptionCase{"Helipad", 2, "[raises gain by] 8%"},
        DescriptionCase{"Helipad", 3, "[raises gain by] 10%"}, DescriptionCase{"Firmensitz", 1, ""},
        DescriptionCase{"Leer", 1, ""}, DescriptionCase{"WOHNHAUS", 1, ""},
        DescriptionCase{"BANK", 2, ""}));

TEST_F(Descriptions, KindsAreFoundInTheirOrder) {
    // A language that names two kinds alike describes the first in the order.
    Language().L_BUILD_HELIPAD = "Bank";
    // Both the bank and the helipad match now. The bank's credit sentence is expected, not the
    // helipad's "[raises gain by]", so moving the helipad ahead of the bank would break this.
    EXPECT_EQ(GetGebaeudeDescription("Bank", 1),
              "[makes] 1000 [money] [per turn] [and] [credit at] 20% [interest]");
}

} // namespace
} // namespace torvane::test
