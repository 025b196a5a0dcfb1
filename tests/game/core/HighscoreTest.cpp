/*
 * Checks the highscore file from a single record line up to the text shown in the list. Some tests
 * use the line, parse and display functions on plain strings; the others redirect the program
 * folder to a temporary one, add entries and read the file back. New records go to the end, and a
 * file that cannot be read counts as having no records.
 */
#include "Highscore.h"

#include "Language.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvane {
namespace {

class HighscoreFileTest : public testing::Test {
protected:
    // Members are constructed before the constructor body runs, so the folder already exists here
    // even though it is declared below. Without this redirection the tests would write to the real
    // program folder.
    HighscoreFileTest() { SetProgramFolder(folder.path()); }
    test::TempProgramFolder folder;
};

struct PointsCase {
    int16_t points;
    const char* text;
};

void PrintTo(const PointsCase& c, std::ostream* os) {
    *os << c.points << " points";
}

class HighscorePointsTest : public testing::TestWithParam<PointsCase> {};

// Negative points are raised to 0 before padding, so -5 is written as "00000" and the field keeps
// its five digits.
TEST_P(HighscorePointsTest, PointsArePaddedToFiveDigitsAndNeverNegative) {
    EXPECT_EQ(HighscoreRecordLine("Anna", 17, GetParam().points),
              "\"" + std::string(GetParam().text) + "\",\"Anna\",17\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HighscorePointsTest,
                         testing::Values(PointsCase{0, "00000"}, PointsCase{7, "00007"},
                                         PointsCase{42, "00042"}, PointsCase{9999, "09999"},
                                         PointsCase{10000, "10000"}, PointsCase{12345, "12345"},
                                         PointsCase{-5, "00000"}));

// The comma may stay because the name is quoted. Inner quotes become apostrophes and CR LF two
// blanks, which keeps the record on one line.
TEST(HighscoreRecordLine, NameCannotBreakItsFieldOrRecord) {
    EXPECT_EQ(HighscoreRecordLine("A, \"B\"\r\nC", 3, 9), "\"00009\",\"A, 'B'  C\",3\r\n");
    std::string longName(120, 'x');
    auto line = HighscoreRecordLine(longName, 3, 9);
    EXPECT_NE(line.find("\"" + std::string(99, 'x') + "\""), std::string::npos);
    // With the line above this proves a cut at exactly 99: that many are found, one more is not.
    EXPECT_EQ(line.find(std::string(100, 'x')), std::string::npos);
}

TEST_F(HighscoreFileTest, TwoWinsAppendTwoRecordsOldestFirstAndReadBack) {
    AddHighscoreEntry("Anna", 17, 42);
    AddHighscoreEntry("Bob, the builder", 30, 1200);
    EXPECT_EQ(folder.read("menu.trv"),
              "\"00042\",\"Anna\",17\r\n\"01200\",\"Bob, the builder\",30\r\n");

    auto records = ReadHighscoreFile();
    ASSERT_EQ(records.size(), 2u);
    // Points stay text with their leading zeros, while the turns become a number.
    EXPECT_EQ(records[1].points, "01200");
    EXPECT_EQ(records[1].name, "Bob, the builder");
    EXPECT_EQ(records[1].turns, 30);
}

// The missing line end has to be supplied before the new record. Otherwise 17 and "00300" would
// run together, and both records would be lost.
TEST_F(HighscoreFileTest, AppendingAfterALastLineWithoutLineEndStartsANewRecord) {
    folder.write("menu.trv", "\"00042\",\"Anna\",17");
    AddHighscoreEntry("Bob", 5, 300);
    EXPECT_EQ(ReadHighscoreFile().size(), 2u);
}

TEST_F(HighscoreFileTest, MissingFileReadsAsNoRecords) {
    EXPECT_TRUE(ReadHighscoreFile().empty());
    folder.write("menu.trv", "");
    EXPECT_TRUE(ReadHighscoreFile().empty());
}

// A record needs exactly three well-formed fields, with digits for points and turns. The unclosed
// quote ends at its own line, so the record after it still reads, even without a final line end.
TEST(HighscoreRecords, RecordsThatDoNotReadAreSkippedAndReadingGoesOnToTheEnd) {
    const std::string text = "\"00100\",\"Ok one\",4\r\n"
                             "\"00200\",\"Two fields\"\r\n"
                             "\"00300\",\"Bad \"quote\",5\r\n"
                             "\"abc\",\"Letters for points\",5\r\n"
                             "\"00400\",\"Letters for turns\",x\r\n"
                             "\"00500\",\"Four\",5,6\r\n"
                             "\r\n"
                             "\"00600\",\"Unclosed,7\r\n"
                             "\"00700\",\"Ok two\",8";
    auto records = ParseHighscoreRecords(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Ok one");
    EXPECT_EQ(records[1].name, "Ok two");
    EXPECT_EQ(records[1].turns, 8);
}

// The name comes last, after a tab, so a comma in it does no harm and nothing behind it can shift.
TEST(HighscoreList, LineShowsPointsTurnsAndTheWholeName) {
    clsLanguage language;
    language.L_BTEXT_PUNKTE = "Points";
    language.L_INTERFACE_1_TURNS = "Turns";
    EXPECT_EQ(HighscoreListLine({"00950", "Smith, Anna", 12}, language),
              "00950 Points\t(Turns 12)\tSmith, Anna");
}

TEST_F(HighscoreFileTest, UnreadableFileReadsAsNoRecordsAndIsNeverReplaced) {
    std::filesystem::create_directory(HighscoreFilePath()); // a folder where the file should be
    EXPECT_TRUE(ReadHighscoreFile().empty());
    // The entry is dropped silently here. Treating an unreadable file like a missing one would
    // start a new file and lose the old records.
    AddHighscoreEntry("Anna", 3, 10);
    EXPECT_TRUE(std::filesystem::is_directory(HighscoreFilePath()));
}

// The byte FC is not valid UTF-8, so the file is read as Windows-1252 and the name arrives in
// UTF-8.
TEST_F(HighscoreFileTest, AnsiNamesFromAWindowsInstallationReadAsTheirLetters) {
    folder.write("menu.trv", "\"00042\",\"M\xFCller\",7\r\n");
    auto records = ReadHighscoreFile();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "M\u00fcller");
}

} // namespace
} // namespace torvane
