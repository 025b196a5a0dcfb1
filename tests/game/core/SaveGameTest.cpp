/*
 * Tests that a game survives the way through savegame.trv and that a bad file leaves the running
 * game as it was. SaveGame writes one quoted record: the board text, one digit for the player,
 * then the turn without padding. LoadGame reads it back into the global board and GameState. SetUp
 * points the program folder at a temporary one and fills the board with distinctive values, and a
 * Snapshot taken before and after shows whether anything changed.
 */
#include "SaveGame.h"
#include "BoardStateText.h"
#include "CoreFixtures.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::test {
namespace {

class SaveGameFileTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        SetProgramFolder(folder.path());
        GameState().SetWinPart(2, 3);
        Kreuzungen[95] = {1, 5, true};
        build(77, TypDocks, 4, 2);
        build(30, TypAutohaus, 2, 1);
        GameState().currentPlayer = 3;
        GameState().currentTurn = 7;
    }
    struct Snapshot {
        BoardState board;
        uint8_t player;
        int16_t turn;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    static Snapshot snapshot() {
        return {CaptureBoardState(), GameState().currentPlayer, GameState().currentTurn};
    }
    // The quotes and the line end add four bytes to the text, which is the + 4 in the file size
    // check.
    static std::string recordOf(const std::string& text) { return "\"" + text + "\"\r\n"; }
    TempProgramFolder folder;
};

TEST_F(SaveGameFileTest, SavesAndLoadsBoardPlayerAndTurn) {
    const Snapshot saved = snapshot();
    ASSERT_TRUE(SaveGame().ok());
    const std::string file = folder.read("savegame.trv");
    EXPECT_EQ(file, recordOf(WriteBoardStateText(saved.board) + "37"));

    // Wipes the live game first, so that an equal snapshot afterwards can only have come from the
    // file.
    ResetForNewGame();
    InitBauplaetze();
    GameState().currentPlayer = 1;
    Status loaded = LoadGame();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(snapshot(), saved);
    EXPECT_EQ(Bauplaetze[77].Gebaeudename, "Leer") << "the refresh rebuilds the names";
}

TEST_F(SaveGameFileTest, LengthFollowsTheTurnNumber) {
    // The board takes 765 characters and the player one, so only the digits of the turn vary: turn
    // 12 gives 765 + 1 + 2 = 768. The value 32767 is the largest an int16_t holds.
    for (auto [turn, characters] :
         std::vector<std::pair<int16_t, size_t>>{{12, 768}, {100, 769}, {7, 767}, {32767, 771}}) {
        GameState().currentTurn = turn;
        ASSERT_TRUE(SaveGame().ok());
        const std::string file = folder.read("savegame.trv");
        EXPECT_EQ(file.size(), characters + 4) << turn;
        GameState().currentTurn = 1;
        ASSERT_TRUE(LoadGame().ok());
        EXPECT_EQ(GameState().currentTurn, turn);
    }
}

TEST_F(SaveGameFileTest, FieldsAtTheirPositions) {
    ASSERT_TRUE(SaveGame().ok());
    const std::string text = folder.read("savegame.trv").substr(1);
    // Positions count from 1, hence the - 1 for substr. Crossroad k takes three characters from 3k
    // + 2, the owner and two digits of units: crossroad 95 starts at 287 and reads 1, 05.
    EXPECT_EQ(text.substr(3 * 95 + 2 - 1, 3), "105");
    // Lot n takes four characters from 4n + 394: owner, level and a two-digit type. Lot 77 starts
    // at 702 and reads 4, 2, 11.
    EXPECT_EQ(text.substr(4 * 77 + 394 - 1, 4), "4211");
    EXPECT_EQ(text.substr(4 * 2 + 394 - 1, 4), "0100");
    // The four win parts come first, one digit per player; player 2 has 3.
    EXPECT_EQ(text.substr(0, 4), "0300");
}

TEST_F(SaveGameFileTest, NothingToSaveAfterAWin) {
    folder.write("savegame.trv", "old");
    GameState().currentPlayer = 0;
    Status status = SaveGame();
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(folder.read("savegame.trv"), "old");
}

TEST_F(SaveGameFileTest, AWriteThatFailsReportsIt) {
    SetProgramFolder(folder / "missing" / "deeper");
    EXPECT_FALSE(SaveGame().ok());
}

struct BadFile {
    std::string name;
    std::string bytes;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class SaveGameRejects : public SaveGameFileTest, public testing::WithParamInterface<BadFile> {};

// Loading is all or nothing: a fault in the last character must not leave a half-loaded board
// behind.
TEST_P(SaveGameRejects, BadFileChangesNothing) {
    folder.write("savegame.trv", GetParam().bytes);
    const Snapshot before = snapshot();
    Status status = LoadGame();
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.error().empty());
    EXPECT_EQ(snapshot(), before);
}

// Built from a default BoardState and not from the live board, because the test parameters are
// made before any SetUp runs. It ends in player 2, turn 12.
std::string goodText() {
    return WriteBoardStateText(BoardState{}) + "212";
}

// Replaces one character, counted from 1 as in the field positions, so each bad file differs from
// a good one in a single place.
std::string with(size_t position, char c) {
    std::string text = goodText();
    text[position - 1] = c;
    return "\"" + text + "\"\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Codec, SaveGameRejects,
    testing::Values(BadFile{"Empty", ""}, BadFile{"Unquoted", goodText() + "\r\n"},
                    BadFile{"UnclosedQuote", "\"" + goodText() + "\r\n"},
                    BadFile{"TwoFields", "\"" + goodText() + "\",\"1\"\r\n"},
                    BadFile{"TwoRecords", "\"" + goodText() + "\"\r\n\"x\"\r\n"},
                    BadFile{"TooShort", "\"" + goodText().substr(0, 766) + "\"\r\n"},
                    BadFile{"NoTurn", "\"" + goodText().substr(0, 766) + "\"\r\n"},
                    BadFile{"PlayerZero", with(766, '0')}, BadFile{"PlayerFive", with(766, '5')},
                    BadFile{"TurnLetter", with(768, 'a')},
                    BadFile{"TurnZero", "\"" + goodText().substr(0, 766) + "0\"\r\n"},
                    BadFile{"TurnTooBig", "\"" + goodText().substr(0, 766) + "32768\"\r\n"},
                    BadFile{"TurnTooLong", "\"" + goodText().substr(0, 766) + "000001\"\r\n"},
                    BadFile{"UnitsLetter", with(3 * 5 + 3, 'q')},
                    BadFile{"LevelZero", with(4 * 9 + 395, '0')},
                    BadFile{"WaterKindOnLand", with(4 * 9 + 396, '1')}));

TEST_F(SaveGameFileTest, MissingFileLoadsNothing) {
    const Snapshot before = snapshot();
    EXPECT_FALSE(LoadGame().ok());
    EXPECT_EQ(snapshot(), before);
}

// Up to this length zeros are harmless: 0012 reads as 12, while the six digits 000001 are refused
// above although their value is 1.
TEST(SaveGameText, LeadingZerosOfTheTurnAreRead) {
    auto read = ReadSaveGameText("\"" + WriteBoardStateText(BoardState{}) + "40012\"\r\n");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->CurrentPlayer, 4);
    EXPECT_EQ(read->CurrentTurn, 12);
}

} // namespace
} // namespace torvane::test
