/*
 * Checks how MessageFramer cuts a byte stream into whole messages, however the reads split it.
 * Bytes go in through Feed, which returns each message as soon as its end is certain; Flush stands
 * for a pause in the stream and ends messages that carry no length. Board messages have a fixed
 * length and may wait across pauses, while a known header arriving too early makes the framer drop
 * the part before it. The player's and the host's side accept different messages, and the host's
 * side must also be told whether win flags follow a report.
 */
#include "MessageFramer.h"
#include "GameMessages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace torvane {
namespace {

// Different seeds give different boards, so a test can tell which message came out. The first
// value of a crossing stays within 0 to 4 and the second within 0 to 99 for the seeds used here.
BoardState sampleBoard(int seed) {
    BoardState board;
    board.WinParts = {static_cast<uint8_t>(seed % 5), 0, 1, 2};
    for (int k = 0; k < KreuzungCount; ++k)
        board.Kreuzungen[k] = {static_cast<uint8_t>((k + seed) % 5),
                               static_cast<uint8_t>((k * seed) % 100)};
    return board;
}

// What the host sends a client during a game's start: lobby updates (the opening
// turn time of three characters and a chosen one of four), the last with started
// "1", board broadcasts, a win at the end.
std::vector<std::string> playerStream() {
    LobbyStateMessage lobby;
    lobby.Captions = {"Host", "Jürgen", "", "(CPU) Gelb"};
    lobby.OwnSlot = 3;
    std::vector<std::string> stream{WriteLobbyStateMessage(lobby)};
    lobby.TurnTime = "090 ";
    lobby.Captions[2] = " ";
    // This message, at index 1, also serves later as the sample lobby message.
    stream.push_back(WriteLobbyStateMessage(lobby));
    lobby.Started = true;
    stream.push_back(WriteLobbyStateMessage(lobby));
    stream.push_back(WriteGameStateMessage({sampleBoard(1), 1}));
    stream.push_back(WriteGameStateMessage({sampleBoard(2), 3}));
    stream.push_back(WriteGameStateMessage({sampleBoard(3), 5}));
    // Its four digits leave room for a fifth, so this message is complete only at the pause. That
    // is why the stream needs the Flush at its end.
    stream.push_back(WriteWinMessage({3, 7450}));
    return stream;
}

std::string joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const auto& m : messages)
        all += m;
    return all;
}

// Feeds the pieces, then lets the stream pause; returns the messages cut.
std::vector<std::string> frame(MessageFramer& framer, const std::vector<std::string>& pieces,
                               std::vector<std::string>* dropped = nullptr) {
    // The result starts empty on every call, but dropped is only added to, so a caller that reuses
    // its list must clear it first.
    std::vector<std::string> out;
    auto take = [&](FramerOutput o) {
        for (auto& m : o.Messages)
            out.push_back(m.Bytes);
        if (dropped)
            dropped->insert(dropped->end(), o.Dropped.begin(), o.Dropped.end());
    };
    for (const auto& piece : pieces)
        take(framer.Feed(piece));
    // Flushes even when nothing is pending, unlike PausingLink below, which asks the framer first.
    take(framer.Flush());
    return out;
}

TEST(MessageFramer, EveryCutPointOfThePlayersStream) {
    const auto messages = playerStream();
    const std::string all = joined(messages);
    // Both ends are included, so the framer is also fed an empty piece before and after the whole
    // stream. There is no pause at the cut itself.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        MessageFramer framer(LinkSide::Player);
        ASSERT_EQ(frame(framer, {all.substr(0, cut), all.substr(cut)}), messages)
            << "cut at " << cut;
        EXPECT_FALSE(framer.HasPending());
    }
}

TEST(MessageFramer, ByteByByteAndInRandomPieces) {
    const auto messages = playerStream();
    const std::string all = joined(messages);
    std::vector<std::string> bytes;
    for (char c : all)
        bytes.push_back(std::string(1, c));
    // One framer takes the entire stream, a byte per read, and so has to carry its state across
    // every message boundary.
    MessageFramer byByte(LinkSide::Player);
    EXPECT_EQ(frame(byByte, bytes), messages);

    // A fixed seed makes a failing run repeatable with the same library.
    std::mt19937 random(5);
    for (int run = 0; run < 300; ++run) {
        std::vector<std::string> pieces;
        for (size_t pos = 0; pos < all.size();) {
            // Up to 900 bytes is more than one board message of 769, so pieces can hold the end of
            // one message and the start of the next. The last piece is simply shorter.
            size_t length = std::uniform_int_distribution<size_t>(1, 900)(random);
            pieces.push_back(all.substr(pos, length));
            pos += length;
        }
        MessageFramer framer(LinkSide::Player);
        ASSERT_EQ(frame(framer, pieces), messages) << "run " << run;
    }
}

TEST(MessageFramer, ManyMessagesInOneRead) {
    std::string all;
    for (int i = 0; i < 500; ++i)
        all += WriteGameStateMessage({sampleBoard(i), static_cast<uint8_t>(1 + i % 4)});
    MessageFramer framer(LinkSide::Player);
    // All 500 messages must come from a single Feed without a pause. The two extra bytes could
    // begin another message and stay pending.
    auto out = framer.Feed(all + "ga");
    ASSERT_EQ(out.Messages.size(), 500u);
    // Each game state takes 769 bytes, so the last of the 500 begins at 499 * 769 = 383731.
    EXPECT_EQ(out.Messages[499].Bytes, all.substr(499 * 769));
    EXPECT_TRUE(framer.HasPending());
}

// The first 500 bytes give nothing. The other 269 complete the message, which is returned at once
// although "gam" follows and no pause has come.
TEST(MessageFramer, MessagesComeOutAsSoonAsTheyAreWhole) {
    MessageFramer framer(LinkSide::Player);
    const std::string state = WriteGameStateMessage({sampleBoard(4), 2});
    EXPECT_TRUE(framer.Feed(state.substr(0, 500)).Messages.empty());
    auto out = framer.Feed(state.substr(500) + "gam");
    ASSERT_EQ(out.Messages.size(), 1u);
    EXPECT_EQ(out.Messages[0].Kind, MessageKind::GameState);
    EXPECT_EQ(out.Messages[0].Bytes, state);
    EXPECT_TRUE(framer.HasPending());
}

// A win of fewer than five digits and a join end only where the stream pauses.
struct PauseCase {
    const char* what;
    LinkSide side;
    // Fed one by one without a pause between; none of them may release a message yet.
    std::vector<std::string> pieces;
    MessageKind kind;
    std::string bytes;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.what;
}

// "win37450" is winner 3 with four digits, and a fifth could still arrive. A join has no length at
// all, so more of the name could follow.
class EndedByThePause : public testing::TestWithParam<PauseCase> {};

TEST_P(EndedByThePause, WaitsForItAndLeavesNothingPending) {
    MessageFramer framer(GetParam().side);
    for (const std::string& piece : GetParam().pieces)
        EXPECT_TRUE(framer.Feed(piece).Messages.empty()) << piece;
    auto paused = framer.Flush();
    ASSERT_EQ(paused.Messages.size(), 1u);
    EXPECT_EQ(paused.Messages[0].Kind, GetParam().kind);
    EXPECT_EQ(paused.Messages[0].Bytes, GetParam().bytes);
    EXPECT_FALSE(framer.HasPending());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EndedByThePause,
    testing::Values(
        PauseCase{"win", LinkSide::Player, {"win374", "50"}, MessageKind::Win, "win37450"},
        PauseCase{"join", LinkSide::Host, {"romAn", "na"}, MessageKind::Join, "romAnna"}));

// After "win1", the digits 10000 reach the limit of five and end the message without a pause. In
// "win27full" the "f" is no digit, so the win ends there and "full" is recognised in the same
// read.
TEST(MessageFramer, WinEndsAfterFiveDigitsOrWhereTheNextMessageStarts) {
    MessageFramer framer(LinkSide::Player);
    auto five = framer.Feed("win110000");
    ASSERT_EQ(five.Messages.size(), 1u) << "five digits are the most";
    EXPECT_EQ(five.Messages[0].Bytes, "win110000");

    auto followed = framer.Feed("win27full");
    ASSERT_EQ(followed.Messages.size(), 2u);
    EXPECT_EQ(followed.Messages[0].Bytes, "win27");
    EXPECT_EQ(followed.Messages[1].Kind, MessageKind::Full);
}

// A human's report carries win flags after the "x" and has 772 bytes; a computer's ends with the
// "x" at 769. The bytes don't announce which it is, so the length has to be set on the framer
// beforehand.
TEST(MessageFramer, HostSideReportsByThePlayersKind) {
    BoardState board = sampleBoard(6);
    const std::string human = WriteTurnReportMessage({board, 2, false, true});
    const std::string computer = WriteTurnReportMessage({board, 3, true, false});

    MessageFramer humanLink(LinkSide::Host);
    std::vector<std::string> twoReports{human, human};
    const std::string all = joined(twoReports);
    // Steps of 7 keep the run short; a later test tries every split of a single report.
    for (size_t cut = 0; cut <= all.size(); cut += 7) {
        MessageFramer link(LinkSide::Host);
        EXPECT_EQ(frame(link, {all.substr(0, cut), all.substr(cut)}), twoReports) << cut;
    }

    MessageFramer computerLink(LinkSide::Host);
    // Without this call the framer expects flags, as the human link above relies on, and would
    // take the first bytes of the next report for the flags of this one.
    computerLink.ExpectWinFlags(false);
    // Ten bytes of a second report follow directly. Exactly one message may come out, and it must
    // end before them.
    auto out = computerLink.Feed(computer + computer.substr(0, 10));
    ASSERT_EQ(out.Messages.size(), 1u);
    EXPECT_EQ(out.Messages[0].Kind, MessageKind::TurnReport);
    EXPECT_EQ(out.Messages[0].Bytes, computer);
}

// The join is returned as soon as 99 name bytes are in, without waiting for the pause. The other
// 151 belong to no message, so the framer stays pending to skip them, and the pause ends the
// skipping without a second message.
TEST(MessageFramer, JoinTakesAtMostNinetyNineNameBytes) {
    MessageFramer link(LinkSide::Host);
    auto longName = link.Feed("rom" + std::string(250, 'z'));
    ASSERT_EQ(longName.Messages.size(), 1u);
    EXPECT_EQ(longName.Messages[0].Bytes, "rom" + std::string(99, 'z'));
    EXPECT_TRUE(link.HasPending()) << "its rest is skipped up to the pause";
    EXPECT_TRUE(link.Flush().Messages.empty());
    EXPECT_FALSE(link.HasPending());
}

TEST(MessageFramer, EveryCutPointOfAnOverLongJoinGivesTheSameOneJoin) {
    // A name that reads as joins itself: its rest must never become a second one.
    std::string name;
    while (name.size() < 120)
        name += "romEve";
    // The name has 120 bytes and the join 123, of which 102 are kept. The 21 left over read "Eve"
    // and then "romEve" three times, which would pass for joins if skipping ended early.
    const std::string join = "rom" + name;
    for (size_t cut = 0; cut <= join.size(); ++cut) {
        MessageFramer framer(LinkSide::Host);
        EXPECT_EQ(frame(framer, {join.substr(0, cut), join.substr(cut)}),
                  std::vector<std::string>{join.substr(0, 102)})
            << "cut at " << cut;
        EXPECT_FALSE(framer.HasPending());
        // The next join after the pause is read as usual.
        EXPECT_EQ(frame(framer, {"romAnna"}), std::vector<std::string>{"romAnna"});
    }
}

// Unknown bytes at the front cost the whole read, including the valid win behind them. A message
// known only to the other side counts as unknown too: a win at the host, a join at the player.
TEST(MessageFramer, UnknownDataIsDroppedWithItsReason) {
    MessageFramer player(LinkSide::Player);
    std::vector<std::string> dropped;
    EXPECT_TRUE(frame(player, {"Blubb" + WriteWinMessage({2, 5})}, &dropped).empty());
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find("no known message"), std::string::npos);

    MessageFramer host(LinkSide::Host);
    // The helper adds to the list, so the count below would otherwise include the first drop.
    dropped.clear();
    EXPECT_TRUE(frame(host, {"win37450"}, &dropped).empty()) << "the host receives no wins";
    EXPECT_EQ(dropped.size(), 1u);

    MessageFramer lobby(LinkSide::Player);
    dropped.clear();
    EXPECT_TRUE(frame(lobby, {"rom0xAnna"}, &dropped).empty());
    EXPECT_EQ(dropped.size(), 1u);

    // After dropped data the next read starts afresh.
    EXPECT_EQ(frame(lobby, {"full"}), std::vector<std::string>{"full"});
}

// "fu" can still become "full", so it is neither returned nor dropped.
TEST(MessageFramer, PartOfACommandWaits) {
    MessageFramer framer(LinkSide::Player);
    auto out = framer.Feed("fu");
    EXPECT_TRUE(out.Messages.empty());
    EXPECT_TRUE(out.Dropped.empty());
    EXPECT_EQ(framer.Feed("ll").Messages.size(), 1u);
}

// Drives a framer as a link does: after a pause it flushes only when the framer
// says something is pending.
struct PausingLink {
    explicit PausingLink(LinkSide side) : framer(side) {}
    void feed(const std::string& bytes) { take(framer.Feed(bytes)); }
    void pause() {
        // Because the flush depends on HasPending, a framer that wrongly reports nothing pending
        // would keep its bytes here and spoil the next read.
        if (framer.HasPending())
            take(framer.Flush());
    }
    void take(FramerOutput out) {
        for (auto& m : out.Messages)
            messages.push_back(m.Bytes);
        dropped.insert(dropped.end(), out.Dropped.begin(), out.Dropped.end());
    }
    MessageFramer framer;
    std::vector<std::string> messages;
    std::vector<std::string> dropped;
};

// The three lengths lie just below the limit, on it and well beyond it, and every split is tried.
// Below the limit the pause ends the join; on or above it the framer may already have returned it.
// In each case the same pause must leave the framer ready for the next name and then for a report.
TEST(MessageFramer, ALongJoinAtAnyReadSplitLeavesTheLinkReadingWhatFollows) {
    const std::string report = WriteTurnReportMessage({sampleBoard(9), 2, false, true});
    for (size_t nameLength : {98u, 99u, 300u}) {
        const std::string join = "rom" + std::string(nameLength, 'n');
        const std::vector<std::string> expected{
            join.substr(0, 3 + std::min<size_t>(nameLength, 99)), "romBob", report};
        for (size_t cut = 0; cut <= join.size(); ++cut) {
            PausingLink link(LinkSide::Host);
            link.feed(join.substr(0, cut));
            link.feed(join.substr(cut));
            // Needed before "romBob": without the pause those bytes would count as more of the
            // first name.
            link.pause();
            link.feed("romBob"); // a name change
            link.pause();
            link.feed(report); // after the launch
            link.pause();
            ASSERT_EQ(link.messages, expected) << nameLength << " bytes cut at " << cut;
            EXPECT_FALSE(link.framer.HasPending());
        }
    }
}

// Each sample has its own seed, so no test can pass by returning the wrong board.
const std::string humanReport = WriteTurnReportMessage({sampleBoard(10), 2, false, true});
const std::string computerReport = WriteTurnReportMessage({sampleBoard(11), 3, true, false});
const std::string gameState = WriteGameStateMessage({sampleBoard(12), 3});
const std::string lobbyState = playerStream()[1];

// Sends with a pause after each: what comes out, and how much was thrown away.
struct SendsCase {
    // Also the test's name through the lambda at the end of the suite, so it must be unique and
    // consist of letters, digits or underscores.
    const char* what;
    LinkSide side;
    // Passed to ExpectWinFlags before the first send: true for reports of 772 bytes, false for
    // those of 769.
    bool winFlags;
    std::vector<std::string> sends;
    std::string message; // the one whole message that comes out
    size_t cutShort;     // parts dropped as cut short
};

void PrintTo(const SendsCase& c, std::ostream* os) {
    *os << c.what;
}

class SendsWithPauses : public testing::TestWithParam<SendsCase> {};

// A pause may not drop a board message that is merely incomplete, because its rest can come late.
// The part goes only when another header appears where the rest was due, and the reason then has
// to say so.
TEST_P(SendsWithPauses, GiveTheWholeMessagesOnceAndDropOnlyWhatWasCutShort) {
    PausingLink link(GetParam().side);
    link.framer.ExpectWinFlags(GetParam().winFlags);
    for (const std::string& bytes : GetParam().sends) {
        link.feed(bytes);
        link.pause();
        // The second pause in a row must change nothing: waiting bytes keep waiting, and nothing
        // is returned or reported twice.
        link.pause();
    }
    EXPECT_EQ(link.messages, std::vector<std::string>{GetParam().message});
    ASSERT_EQ(link.dropped.size(), GetParam().cutShort);
    for (const std::string& reason : link.dropped)
        EXPECT_NE(reason.find("cut short"), std::string::npos) << reason;
    EXPECT_FALSE(link.framer.HasPending());
}

// Turns literals and strings alike into a list of sends. Called without arguments it gives an
// empty list, which the stale cases use for "nothing sent" and "nothing received".
template <class... Parts> std::vector<std::string> sends(const Parts&... parts) {
    return {std::string(parts)...};
}

// A length beyond the end gives the whole message.
std::string head(const std::string& message, size_t length) {
    return message.substr(0, length);
}
// The start may equal the message's length, giving an empty text, but a larger one throws.
std::string tail(const std::string& message, size_t from) {
    return message.substr(from);
}

// With 771 of 772 bytes in, one flag is due. If the whole report follows, its first byte is a
// header's and not a flag, so the stub is dropped and the report read from there. The header may
// itself be split, "ga" in one send and the rest in the next, and still has to be recognised.
// Stubs of 771 and 769 bytes in a row count as two drops. A computer's 769 bytes where flags are
// expected are three short, so they go as a stub too.
INSTANTIATE_TEST_SUITE_P(
    Messages, SendsWithPauses,
    testing::Values(
        // A late rest: the tail of a board message is digits, its "x" and flags.
        SendsCase{"report400And372", LinkSide::Host, true,
                  sends(head(humanReport, 400), tail(humanReport, 400)), humanReport, 0},
        SendsCase{"report768AndItsX", LinkSide::Host, true,
                  sends(head(humanReport, 768), tail(humanReport, 768)), humanReport, 0},
        SendsCase{
            "reportInThreeParts", LinkSide::Host, true,
            sends(head(humanReport, 200), humanReport.substr(200, 300), tail(humanReport, 500)),
            humanReport, 0},
        SendsCase{"computerReportAndItsX", LinkSide::Host, false,
                  sends(head(computerReport, 768), "x"), computerReport, 0},
        SendsCase{"gameState400And369", LinkSide::Player, true,
                  sends(head(gameState, 400), tail(gameState, 400)), gameState, 0},
        SendsCase{"reportAfterTwoHeaderBytes", LinkSide::Host, true,
                  sends(head(humanReport, 2), tail(humanReport, 2)), humanReport, 0},
        SendsCase{"joinAfterTwoHeaderBytes", LinkSide::Host, true, sends("ro", "mAnna"), "romAnna",
                  0},
        SendsCase{"lobbyAfterTwoHeaderBytes", LinkSide::Player, true,
                  sends(head(lobbyState, 2), tail(lobbyState, 2)), lobbyState, 0},
        SendsCase{"winAfterTwoHeaderBytes", LinkSide::Player, true, sends("wi", "n27"), "win27", 0},
        // A known header where the rest was due: the part before it is given up.
        SendsCase{"report771ThenWhole", LinkSide::Host, true,
                  sends(head(humanReport, 771), humanReport), humanReport, 1},
        SendsCase{"report771AndWholeInOneSend", LinkSide::Host, true,
                  sends(head(humanReport, 771) + humanReport), humanReport, 1},
        SendsCase{"twoStubsThenWhole", LinkSide::Host, true,
                  sends(head(humanReport, 771), head(humanReport, 769), humanReport), humanReport,
                  2},
        SendsCase{"nextHeaderSplitOverTwoSends", LinkSide::Host, true,
                  sends(head(humanReport, 771), "ga", tail(humanReport, 2)), humanReport, 1},
        SendsCase{"nextHeaderSplitAfterItsFirstByte", LinkSide::Host, true,
                  sends(head(humanReport, 771) + "g", tail(humanReport, 1)), humanReport, 1},
        SendsCase{"computersLengthFromAHuman", LinkSide::Host, true,
                  sends(computerReport, humanReport), humanReport, 1},
        SendsCase{"computerReport400ThenWhole", LinkSide::Host, false,
                  sends(head(computerReport, 400), computerReport), computerReport, 1},
        SendsCase{"joinAfterAReportCutShort", LinkSide::Host, true,
                  sends(head(humanReport, 500), "romBob"), "romBob", 1},
        SendsCase{"reportAfterTwoBytesOfAJoin", LinkSide::Host, true, sends("ro", humanReport),
                  humanReport, 1},
        SendsCase{"gameState768ThenWhole", LinkSide::Player, true,
                  sends(head(gameState, 768), gameState), gameState, 1},
        SendsCase{"winAfterAGameStateCutShort", LinkSide::Player, true,
                  sends(head(gameState, 700) + "win27"), "win27", 1},
        SendsCase{"fullAfterAGameStateCutShort", LinkSide::Player, true,
                  sends(head(gameState, 700), "fu", "ll"), "full", 1},
        SendsCase{"lobbyAfterAGameStateCutShort", LinkSide::Player, true,
                  sends(head(gameState, 700), lobbyState), lobbyState, 1},
        // No fixed length: the pause ends them, and drops what is still short.
        SendsCase{"lobbyCutShortByThePause", LinkSide::Player, true,
                  sends(head(lobbyState, 20), lobbyState), lobbyState, 1},
        SendsCase{"winWithoutItsWinner", LinkSide::Player, true, sends("win", "win27"), "win27",
                  1}),
    [](const auto& info) { return std::string(info.param.what); });

// After the sends before, the link stops taking game states: the state whose first
// bytes wait then goes when it completes, and what follows it is read as usual.
struct StaleCase {
    // Becomes the test's name, under the same rules as in SendsCase.
    const char* what;
    LinkSide side;
    // Sends made before and after the call to DropPendingGameState, with a pause after each.
    std::vector<std::string> before, after;
    // Everything that comes out over both halves, in order. A state completed before the call
    // still counts.
    std::vector<std::string> messages;
    size_t dropped; // parts dropped, stale or cut short
};

void PrintTo(const StaleCase& c, std::ostream* os) {
    *os << c.what;
}

class StaleGameState : public testing::TestWithParam<StaleCase> {};

// The waiting part can't simply be thrown away at the call, since its late rest is bare digits and
// would be taken for unknown data. The framer keeps counting the old state to its end and then
// discards it whole.
TEST_P(StaleGameState, IsDroppedAndWhatFollowsItIsRead) {
    PausingLink link(GetParam().side);
    for (const std::string& bytes : GetParam().before) {
        link.feed(bytes);
        link.pause();
    }
    // Concerns only a game state that is already waiting. With nothing pending, the next state has
    // to come out as usual.
    link.framer.DropPendingGameState();
    for (const std::string& bytes : GetParam().after) {
        link.feed(bytes);
        link.pause();
    }
    EXPECT_EQ(link.messages, GetParam().messages);
    EXPECT_EQ(link.dropped.size(), GetParam().dropped);
    EXPECT_FALSE(link.framer.HasPending());
}

// Differs from gameState in its board and player number, so the expected list shows which of the
// two came out.
const std::string laterState = WriteGameStateMessage({sampleBoard(13), 2});

// In the basic case 400 bytes wait, the call follows, and the other 369 arrive: one drop and no
// message. If a new whole state comes instead of the rest, only the stub is dropped and the new
// state is returned. Two header bytes are enough to be marked, yet when "win27" follows them the
// win is still read. A waiting win, lobby message or host's report isn't touched and completes
// with no drop.
INSTANTIATE_TEST_SUITE_P(
    Messages, StaleGameState,
    testing::Values(
        StaleCase{"restLate", LinkSide::Player, sends(head(gameState, 400)),
                  sends(tail(gameState, 400)), sends(), 1},
        StaleCase{"wholeStateThenHeadInOneRead", LinkSide::Player,
                  sends(laterState + head(gameState, 400)), sends(tail(gameState, 400)),
                  sends(laterState), 1},
        StaleCase{"restInThreeParts", LinkSide::Player, sends(head(gameState, 400)),
                  sends(gameState.substr(400, 100), tail(gameState, 500)), sends(), 1},
        StaleCase{"onlyTwoHeaderBytes", LinkSide::Player, sends("ga"), sends(tail(gameState, 2)),
                  sends(), 1},
        StaleCase{"winInTheReadOfTheRest", LinkSide::Player, sends(head(gameState, 400)),
                  sends(tail(gameState, 400) + "win27"), sends("win27"), 1},
        StaleCase{"nextStateInTheReadOfTheRest", LinkSide::Player, sends(head(gameState, 400)),
                  sends(tail(gameState, 400) + laterState), sends(laterState), 1},
        StaleCase{"nextStateBegunInTheReadOfTheRest", LinkSide::Player, sends(head(gameState, 400)),
                  sends(tail(gameState, 400) + head(laterState, 300), tail(laterState, 300)),
                  sends(laterState), 1},
        StaleCase{"stubThenWholeState", LinkSide::Player, sends(head(gameState, 400)),
                  sends(laterState), sends(laterState), 1},
        StaleCase{"winAfterTheHeader", LinkSide::Player, sends("ga"), sends("win27"),
                  sends("win27"), 1},
        StaleCase{"nothingWaits", LinkSide::Player, sends(), sends(laterState), sends(laterState),
                  0},
        StaleCase{"aWinWaits", LinkSide::Player, sends("wi"), sends("n27"), sends("win27"), 0},
        StaleCase{"aLobbyMessageWaits", LinkSide::Player, sends(head(lobbyState, 2)),
                  sends(tail(lobbyState, 2)), sends(lobbyState), 0},
        StaleCase{"aReportWaitsAtTheHost", LinkSide::Host, sends(head(humanReport, 400)),
                  sends(tail(humanReport, 400)), sends(humanReport), 0}),
    [](const auto& info) { return std::string(info.param.what); });

// Every split of a game state or report, with pauses at the split, and every stub
// followed by the whole message, with or without a pause between.
TEST(MessageFramer, BoardMessagesSurviveEverySplitAndEveryStubBeforeThem) {
    struct Kind {
        LinkSide side;
        bool winFlags;
        std::string message;
    };
    for (const Kind& kind :
         {Kind{LinkSide::Host, true, humanReport}, Kind{LinkSide::Host, false, computerReport},
          Kind{LinkSide::Player, true, gameState}}) {
        const std::string& message = kind.message;
        // Starts at 1 and stops before the full length: an empty stub would have nothing to drop,
        // and a full one would be a message of its own.
        for (size_t cut = 1; cut < message.size(); ++cut) {
            PausingLink split(kind.side);
            split.framer.ExpectWinFlags(kind.winFlags);
            split.feed(head(message, cut));
            split.pause();
            // The rest begins in the middle of a message, after a pause, and must still be joined
            // to the first part without any drop.
            split.feed(tail(message, cut));
            split.pause();
            ASSERT_EQ(split.messages, std::vector<std::string>{message}) << "split at " << cut;
            ASSERT_TRUE(split.dropped.empty()) << "split at " << cut;

            // The stub's end is found from the new header alone, so the result has to be the same
            // with and without a pause before it.
            for (bool paused : {false, true}) {
                PausingLink stub(kind.side);
                stub.framer.ExpectWinFlags(kind.winFlags);
                stub.feed(head(message, cut));
                if (paused)
                    stub.pause();
                stub.feed(message);
                stub.pause();
                ASSERT_EQ(stub.messages, std::vector<std::string>{message})
                    << "stub of " << cut << (paused ? " and a pause" : "");
                // Exactly one: the stub has to be reported, and in one piece, even when it is a
                // single byte.
                ASSERT_EQ(stub.dropped.size(), 1u) << "stub of " << cut;
            }
        }
    }
}

} // namespace
} // namespace torvane
