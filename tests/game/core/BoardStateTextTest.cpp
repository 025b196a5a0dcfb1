/*
 * Checks the fixed-width text that carries a board: 4 digits for the win parts, 3 for each of 131
 * crossroads and 4 for each of 92 lots, 765 in all. Boards are written, read back and compared,
 * and single fields are overwritten to see the reader refuse the whole text. Other tests capture
 * the live tables into a BoardState and apply one back to them. A BoardState counts crossroads and
 * lots from index 0, whereas the live tables use the board numbers directly.
 */
#include "BoardStateText.h"
#include "CoreFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace torvane::test {
namespace {

// A board with every field at a random value inside its range.
BoardState randomBoard(std::mt19937& random) {
    // Both ends are inclusive. The draw is made as int because the standard distribution does not
    // support uint8_t.
    auto pick = [&random](int low, int high) {
        return static_cast<uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    BoardState board;
    for (auto& stage : board.WinParts)
        stage = pick(0, 4);
    for (auto& k : board.Kreuzungen)
        k = {pick(0, 4), pick(0, 99)};
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        uint8_t typ;
        // Draws again until the kind suits the lot. The loop ends because the empty kind 0 fits
        // every lot on the board.
        do
            typ = pick(0, 13);
        while (!TypFitsBauplatz(typ, lot));
        board.Bauplaetze[lot - 1] = {pick(0, 4), pick(1, 3), typ};
    }
    return board;
}

std::string newGameText() {
    std::string text = "0000" + std::string(3 * 131, '0');
    for (int lot = 1; lot <= 92; ++lot) {
        const bool power = lot == 1 || lot == 10 || lot == 59 || lot == 68;
        const bool oil = lot == 78 || lot == 81 || lot == 88 || lot == 91;
        // The commas around each number force a whole match, so lot 1 is not found inside 11.
        const bool house = std::string(",11,18,19,22,25,28,31,36,41,46,49,52,55,58,60,67,")
                               .find("," + std::to_string(lot) + ",") != std::string::npos;
        // Digits are owner, level and two-digit kind: 0113 is a neutral level 1 building of kind
        // 13.
        text += power ? "0113" : oil ? "0109" : house ? "0101" : "0100";
    }
    return text;
}

using BoardText = RulesTest;

TEST_F(BoardText, NewGameBoardReadsAsExpected) {
    EXPECT_EQ(WriteBoardStateText(CaptureBoardState()), newGameText());
}

TEST_F(BoardText, ItemsAtTheirPositions) {
    GameState().SetWinPart(3, 4);
    // The third value does not appear in the text: this crossroads is written as 205, owner 2 with
    // 5 units.
    Kreuzungen[1] = {2, 5, true};
    Kreuzungen[7].Einheiten = 7;
    Kreuzungen[131] = {4, 99, false};
    // The helper takes kind, owner, level, but the text has owner, level, kind, so this lot reads
    // 3202.
    build(20, TypBank, 3, 2);
    build(92, TypHelipad, 1, 3);
    const std::string text = WriteBoardStateText(CaptureBoardState());
    ASSERT_EQ(text.size(), 765u);
    // Crossroads k starts at 1-based position 3k + 2, so crossroads 1 is at 5, right after the win
    // parts; the - 1 turns this into an offset.
    auto crossroads = [&text](int k) { return text.substr(3 * k + 2 - 1, 3); };
    // Lot k starts at position 4k + 394: lot 1 at 398, lot 92 at 762, ending at 765.
    auto lot = [&text](int k) { return text.substr(4 * k + 394 - 1, 4); };
    EXPECT_EQ(text.substr(0, 4), "0040");
    EXPECT_EQ(crossroads(1), "205");
    EXPECT_EQ(crossroads(2), "000");
    EXPECT_EQ(crossroads(7), "007");
    EXPECT_EQ(crossroads(131), "499");
    EXPECT_EQ(lot(2), "0100");
    EXPECT_EQ(lot(20), "3202");
    EXPECT_EQ(lot(1), "0113");
    EXPECT_EQ(lot(92), "1312");
}

TEST(BoardTextRoundTrip, RandomBoardsComeBackUnchanged) {
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const BoardState board = randomBoard(random);
        const std::string text = WriteBoardStateText(board);
        ASSERT_EQ(text.size(), 765u);
        auto read = ReadBoardStateText(text);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, board);
    }
}

// Values too large for their field are capped at its widest number, 150 to 99 and 12 to 9, so
// later fields do not shift. The reader may still refuse the result, since it does not take a
// stage of 5 or more.
TEST(BoardTextWriter, KeepsTheLayoutWhateverTheValues) {
    BoardState board;
    board.Kreuzungen[0].Einheiten = 150;
    board.WinParts[0] = 12;
    const std::string text = WriteBoardStateText(board);
    ASSERT_EQ(text.size(), 765u);
    EXPECT_EQ(text.substr(0, 1), "9");
    EXPECT_EQ(text.substr(4, 3), "099");
}

struct Corruption {
    std::string name;
    size_t position; // 1-based
    std::string replacement;
};

void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

class BoardTextRejects : public testing::TestWithParam<Corruption> {};

TEST_P(BoardTextRejects, BadFieldRefusesTheWholeText) {
    std::mt19937 random(3);
    BoardState board = randomBoard(random);
    board.Bauplaetze[1 - 1].Typ = TypLeer;
    std::string text = WriteBoardStateText(board);
    // The replacement is as long as what it overwrites, so the length stays 765 and the refusal
    // must come from the field itself.
    text.replace(GetParam().position - 1, GetParam().replacement.size(), GetParam().replacement);
    auto read = ReadBoardStateText(text);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.error().empty());
}

// Position 3k + 2 is the owner of crossroads k, followed by its two unit digits. Position 4k + 394
// is a lot's owner, with the level one further and the kind two further. The NUL is built with a
// count because a "\0" literal would convert to an empty string.
INSTANTIATE_TEST_SUITE_P(Codec, BoardTextRejects,
                         testing::Values(Corruption{"StageFive", 2, "5"},
                                         Corruption{"StageLetter", 4, "a"},
                                         Corruption{"CrossroadsOwnerFive", 3 * 17 + 2, "5"},
                                         Corruption{"UnitsBlank", 3 * 131 + 3, " 7"},
                                         Corruption{"UnitsSign", 3 * 40 + 3, "-1"},
                                         Corruption{"LotOwnerNine", 4 * 50 + 394, "9"},
                                         Corruption{"LevelZero", 4 * 3 + 395, "0"},
                                         Corruption{"LevelFour", 4 * 92 + 395, "4"},
                                         Corruption{"KindFourteen", 4 * 5 + 396, "14"},
                                         Corruption{"KindNinetyNine", 4 * 5 + 396, "99"},
                                         Corruption{"WaterKindOnLand", 4 * 76 + 396, "09"},
                                         Corruption{"LandKindOnWater", 4 * 77 + 396, "01"},
                                         Corruption{"PowerStationOffItsLots", 4 * 2 + 396, "13"},
                                         Corruption{"NulByte", 300, std::string(1, '\0')}));

// A default BoardState has to be readable, so its lots must start with a level from 1 to 3. One
// character less or more is refused.
TEST(BoardTextRejects, OnlyExactLength) {
    const std::string text = WriteBoardStateText(BoardState{});
    EXPECT_TRUE(ReadBoardStateText(text).ok());
    EXPECT_FALSE(ReadBoardStateText(text.substr(0, 764)).ok());
    EXPECT_FALSE(ReadBoardStateText(text + "0").ok());
    EXPECT_FALSE(ReadBoardStateText("").ok());
}

TEST(BoardTextReader, PowerStationOnItsOwnLotsAndEmptyLotsAtAnyLevel) {
    BoardState board;
    board.Bauplaetze[68 - 1].Typ = TypKraftwerk;
    board.Bauplaetze[30 - 1].Stufe = 3; // an empty lot a computer player tried to upgrade
    auto read = ReadBoardStateText(WriteBoardStateText(board));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, board);
}

TEST_F(BoardText, ApplyWritesTheTravellingFieldsOnly) {
    std::mt19937 random(11);
    const BoardState board = randomBoard(random);
    Bauplaetze[5].Variante = 3;
    // The tables and the win parts are applied by separate calls; the comparison below needs both.
    ApplyBoardTables(board);
    ApplyWinParts(board);
    EXPECT_EQ(CaptureBoardState(), board);
    EXPECT_EQ(Bauplaetze[5].Variante, 3);
    EXPECT_EQ(Bauplaetze[2].Gebaeudename, "Leer") << "names are rebuilt by the refresh";
    // Row 0 is no crossroads, so the first record must land in row 1 and leave this one alone.
    EXPECT_EQ(Kreuzungen[0].Besitzer, 0);
}

} // namespace
} // namespace torvane::test
