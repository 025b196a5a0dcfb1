/*
 * Checks the text messages of a game byte for byte and then reads them back. Each message starts
 * with a three-letter tag, and the tag "rom" serves both a join and the lobby state, so the caller
 * must know which one to expect. Board messages have fixed offsets, while the lobby puts a length
 * before each name. Readers refuse a damaged message as a whole through a failed result, which the
 * refusal tests provoke one field at a time.
 */
#include "GameMessages.h"
#include "Windows1252.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace torvane {
namespace {

// Each player's stage equals the player's number, so a test can compare a stage directly with the
// sender. Positions are written as number minus one because the arrays start at 0 and the numbers
// at 1.
BoardState sampleBoard() {
    BoardState board;
    board.WinParts = {1, 2, 3, 4};
    board.Kreuzungen[95 - 1] = {1, 12};
    board.Kreuzungen[1 - 1] = {2, 5};
    board.Bauplaetze[20 - 1] = {3, 2, TypBank};
    board.Bauplaetze[88 - 1] = {4, 3, TypDocks};
    return board;
}

// ---- game state ----

TEST(GameStateMessages, ExactlySevenHundredSixtyNineBytes) {
    const GameStateMessage message{sampleBoard(), 3};
    const std::string bytes = WriteGameStateMessage(message);
    // Three bytes of tag, 765 of board and one digit for the current player make 769.
    ASSERT_EQ(bytes.size(), 769u);
    EXPECT_EQ(bytes.substr(0, 7), "gam1234");
    EXPECT_EQ(bytes.back(), '3');
    // The board text is embedded unchanged and begins with the four stages, which is why the
    // message starts with "gam1234".
    EXPECT_EQ(bytes.substr(3, 765), WriteBoardStateText(message.Board));
    auto read = ReadGameStateMessage(bytes);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, message);
}

// The current player may be 1 to 5, one more than there are players; the next test shows 0 and 6
// refused.
TEST(GameStateMessages, PassingValueFiveIsCarried) {
    auto read = ReadGameStateMessage(WriteGameStateMessage({sampleBoard(), 5}));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->CurrentPlayer, 5);
}

TEST(GameStateMessages, RefusedWhole) {
    const std::string good = WriteGameStateMessage({sampleBoard(), 2});
    std::string zero = good, six = good, letter = good, badBoard = good;
    zero.back() = '0';
    six.back() = '6';
    letter.back() = 'x';
    // Index 476 lies inside the board part, bytes 3 to 767, so this refusal has to come from
    // reading the board and not from the tag or the last digit.
    badBoard[3 + 4 * 20 + 394 - 1] = '7';
    for (const std::string& bad : {zero, six, letter, badBoard, good.substr(0, 768), good + "1",
                                   "win" + good.substr(3), std::string("gam")}) {
        auto read = ReadGameStateMessage(bad);
        EXPECT_FALSE(read.ok()) << bad.size();
        // A refusal must also give a reason, not just fail.
        EXPECT_FALSE(read.error().empty());
    }
}

// ---- turn reports ----

struct ReportCase {
    // The sender is 2, 3 or 4. The texts are the expected bytes: four stages at offset 3, and
    // three flags after the "x".
    uint8_t sender;
    bool noCredit;
    std::string stages, flags;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << "sender " << int(c.sender) << (c.noCredit ? " without credit" : "");
}

class TurnReports : public testing::TestWithParam<ReportCase> {};

// The writer sets the other players' stages to 0 and gives players 2, 3 and 4 the flags at offsets
// 769, 770 and 771. Sender 3 without credit thus sends the stages "0030" and the flags "010".
TEST_P(TurnReports, CarryOnlyTheSendersStageAndFlag) {
    const auto& c = GetParam();
    TurnReportMessage report{sampleBoard(), c.sender, false, c.noCredit};
    const std::string bytes = WriteTurnReportMessage(report);
    // Tag 3, board 765, the "x" and three flags.
    ASSERT_EQ(bytes.size(), 772u);
    EXPECT_EQ(bytes.substr(3, 4), c.stages);
    EXPECT_EQ(bytes.substr(768, 1), "x");
    EXPECT_EQ(bytes.substr(769), c.flags);

    auto read = ReadTurnReportMessage(bytes, c.sender);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->Sender, c.sender);
    // Holds because the sample board gives each player a stage equal to the player's number.
    EXPECT_EQ(read->SenderWinPart(), c.sender);
    EXPECT_EQ(read->NoCredit, c.noCredit);
    EXPECT_FALSE(read->Computer);
    // The boards are compared in parts because the stages of the other players were dropped on
    // writing, so the whole boards differ.
    EXPECT_EQ(read->Board.Kreuzungen, report.Board.Kreuzungen);
    EXPECT_EQ(read->Board.Bauplaetze, report.Board.Bauplaetze);
}

INSTANTIATE_TEST_SUITE_P(Codec, TurnReports,
                         testing::Values(ReportCase{2, true, "0200", "100"},
                                         ReportCase{2, false, "0200", "000"},
                                         ReportCase{3, true, "0030", "010"},
                                         ReportCase{4, true, "0004", "001"},
                                         ReportCase{4, false, "0004", "000"}));

// A computer's report has no flags after the "x", and the length alone tells it from a human's.
// NoCredit is set here but has no place in the message, so it reads back as false. At 769 bytes it
// is as long as a game state.
TEST(TurnReportMessages, ComputerReportEndsWithTheX) {
    const std::string bytes = WriteTurnReportMessage({sampleBoard(), 3, true, true});
    ASSERT_EQ(bytes.size(), 769u);
    EXPECT_EQ(bytes.back(), 'x');
    auto read = ReadTurnReportMessage(bytes, 3);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(read->Computer);
    EXPECT_FALSE(read->NoCredit) << "a computer player never wins";
}

// The sender is not named in the message; the reader gets it from the caller and checks that the
// flag fits. The same bytes are therefore good for player 3 and refused for player 2.
TEST(TurnReportMessages, RefusedWhole) {
    const std::string good = WriteTurnReportMessage({sampleBoard(), 3, false, true});
    std::string otherFlag = good, badFlag = good, noX = good, badStage = good;
    otherFlag[769] = '1'; // player 2's flag in player 3's report
    badFlag[770] = '2';
    noX[768] = '0';
    // This is player 1's stage, which the reader does not use, yet a value out of range still
    // spoils the message.
    badStage[3] = '8';
    for (const std::string& bad :
         {otherFlag, badFlag, noX, badStage, good.substr(0, 770), good.substr(0, 768), good + "0"})
        EXPECT_FALSE(ReadTurnReportMessage(bad, 3).ok()) << bad.size();
    EXPECT_FALSE(ReadTurnReportMessage(good, 1).ok()) << "player 1 has no link";
    EXPECT_FALSE(ReadTurnReportMessage(good, 2).ok()) << "flag of player 3 on player 2's link";
}

// Offset 5 is player 3's stage. A valid value there is accepted in player 2's report, so the
// sender cannot change it for others.
TEST(TurnReportMessages, OtherStagesAreIgnored) {
    std::string bytes = WriteTurnReportMessage({sampleBoard(), 2, false, false});
    bytes[3 + 2] = '4';
    auto read = ReadTurnReportMessage(bytes, 2);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->SenderWinPart(), 2);
}

// ---- joins ----

TEST(JoinMessages, NameInWindows1252) {
    EXPECT_EQ(WriteJoinMessage("Anna"), "romAnna");
    EXPECT_EQ(WriteJoinMessage("Jürgen €"), "romJ\xFCrgen \x80");
    // A character without a Windows-1252 byte gives one "?", however many UTF-8 bytes it had.
    EXPECT_EQ(WriteJoinMessage("日本"), "rom??");
    EXPECT_EQ(WriteJoinMessage("(CPU) Grün"), "rom(CPU) Gr\xFCn");
    EXPECT_EQ(WriteJoinMessage("a\"b\r\nc"), "roma'b  c");
    EXPECT_EQ(WriteJoinMessage(std::string(150, 'n')), "rom" + std::string(99, 'n'));
    // Each stray lead byte counts as one broken character, so 120 of them become question marks
    // and are then cut to 99.
    EXPECT_EQ(WriteJoinMessage(std::string(120, '\xC3') + ""), "rom" + std::string(99, '?'));
}

TEST(JoinMessages, ReadBackAsUtf8CutToNinetyNineBytes) {
    EXPECT_EQ(ReadJoinMessage("romJ\xFCrgen")->Name, "Jürgen");
    EXPECT_EQ(ReadJoinMessage("rom")->Name, "");
    // The limit counts bytes of the message, not of the result: 99 letters ä take 198 bytes in
    // UTF-8.
    EXPECT_EQ(ReadJoinMessage("rom" + std::string(120, '\xE4'))->Name.size(), 99u * 2);
    // Byte 0x81 has no character in Windows-1252 and reads as "?", and the quote becomes an
    // apostrophe on reading too.
    EXPECT_EQ(ReadJoinMessage("rom\x81x\"")->Name, "?x'");
    EXPECT_FALSE(ReadJoinMessage("gamAnna").ok());
}

// ---- lobby ----

LobbyStateMessage sampleLobby() {
    // The turn time keeps its trailing blank, since that is part of the text sent. Designated
    // initialisers must follow the order in which the fields are declared.
    return {.Captions = {"Anna", "Bob", "", ""},
            .TurnTime = "060 ",
            .Highscore = true,
            .Resources = 1,
            .WinPart = 0,
            .Map = 3,
            .Started = false,
            .OwnSlot = 3};
}

TEST(LobbyMessages, WrittenByteForByte) {
    // After the tag come four names, each behind a two-digit length, so an empty one is "00". Then
    // follow the time "060 " and one digit each for highscore, resources, stage, map, started and
    // own slot: 1, 1, 0, 3, 0, 3.
    EXPECT_EQ(WriteLobbyStateMessage(sampleLobby()), "rom04Anna03Bob0000060 110303");
    // Every field other than in the sample, in the order of the message.
    const LobbyStateMessage opening{
        {"Host", " ", "", "(CPU) Gelb"}, "120", false, 2, 3, 1, true, 4};
    EXPECT_EQ(WriteLobbyStateMessage(opening), "rom04Host01 0010(CPU) Gelb120023114");
}

// Only the receiver's own slot differs between the players, and it must stay last for this to
// hold.
TEST(LobbyMessages, SameForEverySlotButTheLastCharacter) {
    LobbyStateMessage lobby = sampleLobby();
    lobby.OwnSlot = 3;
    const std::string three = WriteLobbyStateMessage(lobby);
    lobby.OwnSlot = 4;
    const std::string four = WriteLobbyStateMessage(lobby);
    EXPECT_EQ(three.back(), '3');
    EXPECT_EQ(four.back(), '4');
    EXPECT_EQ(three.substr(0, three.size() - 1), four.substr(0, four.size() - 1));
}

// The time has three or four characters and no length before it, so "120" and "120 " must both
// come back exactly as sent while giving the same seconds.
TEST(LobbyMessages, TurnTimes) {
    for (auto [caption, seconds] : std::vector<std::pair<std::string, int>>{
             {"120", 120}, {"120 ", 120}, {"090 ", 90}, {"060 ", 60}, {"030 ", 30}}) {
        LobbyStateMessage lobby = sampleLobby();
        lobby.TurnTime = caption;
        auto read = ReadLobbyStateMessage(WriteLobbyStateMessage(lobby));
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->TurnTime, caption);
        EXPECT_EQ(read->TurnTimeSeconds(), seconds);
    }
}

TEST(LobbyMessages, RoundTripWithLongAndForeignNames) {
    LobbyStateMessage lobby = sampleLobby();
    lobby.Captions = {std::string(130, 'h'), "Jürgen", "(CPU) Blau", "Zoë \"Z\""};
    auto read = ReadLobbyStateMessage(WriteLobbyStateMessage(lobby));
    ASSERT_TRUE(read.ok()) << read.error();
    // 99 is also the largest length that two digits can state.
    EXPECT_EQ(read->Captions[0], std::string(99, 'h'));
    EXPECT_EQ(read->Captions[1], "Jürgen");
    EXPECT_EQ(read->Captions[3], "Zoë 'Z'");
    EXPECT_EQ(read->Map, 3);
    EXPECT_TRUE(read->Highscore);
    EXPECT_EQ(read->OwnSlot, 3);
}

// Each text breaks one rule: total length, name length, time, or a digit out of range. Resources
// 3, stage 4, map 5 and own slot 1 are each refused, as is a highscore or started digit of 2.
TEST(LobbyMessages, RefusedWhole) {
    for (const std::string bad :
         {"rom", "rom04Anna03Bob0000060 11030", "rom04Anna03Bob0000060 1103031",
          "rom0xAnna03Bob0000060 110303", "rom99Anna", "rom04Anna03Bob0000045 110303",
          "rom04Anna03Bob0000060 210303", "rom04Anna03Bob0000060 130303",
          "rom04Anna03Bob0000060 114303", "rom04Anna03Bob0000060 110503",
          "rom04Anna03Bob0000060 110323", "rom04Anna03Bob0000060 110301",
          "rom04Anna03Bob0000060 11030x", "gam04Anna03Bob0000060 110303"})
        EXPECT_FALSE(ReadLobbyStateMessage(bad).ok()) << bad;
    LobbyStateMessage wrong = sampleLobby();
    wrong.TurnTime = "45";
    // The writer throws on a time it cannot send, whereas the reader reports bad input through its
    // result.
    EXPECT_THROW(WriteLobbyStateMessage(wrong), std::invalid_argument);
}

// ---- win ----

TEST(WinMessages, WinnerDigitThenPoints) {
    // The points follow without padding or length and run to the end, so the winner must be
    // exactly one digit.
    EXPECT_EQ(WriteWinMessage({3, 7450}), "win37450");
    EXPECT_EQ(WriteWinMessage({1, 10000}), "win110000");
    EXPECT_EQ(WriteWinMessage({2, 0}), "win20");
    EXPECT_EQ(*ReadWinMessage("win37450"), (WinMessage{3, 7450}));
    EXPECT_EQ(*ReadWinMessage("win410000"), (WinMessage{4, 10000}));
    // The winner must be 1 to 4 and the points 0 to 10000 in plain digits; 10001, a sign, a blank
    // or a missing number refuses the message.
    for (const std::string bad : {"win3", "win", "win57450", "win07450", "win310001", "win3-5",
                                  "win3 75", "win3745x", "win3999999", "gam37450"})
        EXPECT_FALSE(ReadWinMessage(bad).ok()) << bad;
}

// ---- text encoding ----

TEST(Windows1252Text, BothWays) {
    EXPECT_EQ(ToWindows1252("äöüÄÖÜß"), "\xE4\xF6\xFC\xC4\xD6\xDC\xDF");
    EXPECT_EQ(ToWindows1252("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96"
              "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
    EXPECT_EQ(ToWindows1252("Ω😀"), "??");
    EXPECT_EQ(ToWindows1252("\xFF\xC3"), "??") << "bytes that are not UTF-8";
    // These two bytes are an overlong spelling of the zero character. They count as two broken
    // bytes instead of being decoded.
    EXPECT_EQ(ToWindows1252("\xC0\x80"), "??") << "overlong form";
    // Every byte value goes to UTF-8 and back. The five without a character turn into "?", so for
    // them the round trip loses the value.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        EXPECT_EQ(ToWindows1252(FromWindows1252(one)), undefined ? "?" : one) << byte;
    }
}

} // namespace
} // namespace torvane
