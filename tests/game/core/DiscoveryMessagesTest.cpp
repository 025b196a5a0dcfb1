/*
 * Builds discovery messages as byte strings, passes them to the readers and writers, and compares
 * the result with literal bytes or whole rows. Two helpers nest for the server list: one assembles
 * a record, the other puts its length in front, so a test can damage either layer alone. The
 * remaining tests cover the short server info, the answer to a probe, the page that holds a public
 * address, and the dotted address check.
 */
#include "DiscoveryMessages.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvane;

namespace {

// The length is always three digits with leading zeros and does not count itself. The buffer holds
// exactly three digits and the terminator, so a record must stay below 1000 bytes or the number is
// cut.
std::string lengthPrefixed(const std::string& record) {
    char length[4];
    std::snprintf(length, sizeof length, "%03zu", record.size());
    return length + record;
}

std::string record(char map, char players, const std::string& address, const std::string& name) {
    char length[3];
    std::snprintf(length, sizeof length, "%02zu", address.size());
    return std::string{map, players} + length + address + name;
}

} // namespace

TEST(ServerInfoTest, MapAndPlayerDigitsThenTheName) {
    EXPECT_EQ(WriteServerInfo({3, 2, "Anna"}), "32Anna");
    EXPECT_EQ(WriteServerInfo({1, 1, ""}), "11");
    EXPECT_EQ(WriteRegistration({1, 1, "Ann"}), "set11Ann");
    // Two digits come first, then the name cut to 99 bytes, so 150 characters give 101 bytes.
    EXPECT_EQ(WriteServerInfo({1, 1, std::string(150, 'x')}).size(), 2u + 99u);
    // The letter ö goes out as the single byte F6, not as its two UTF-8 bytes.
    EXPECT_EQ(WriteServerInfo({2, 1, "Jörg"}), "21J\xF6rg");
}

// The first digit picks the map name and the second is the player count, kept as text. An unknown
// map such as 9 is still accepted, with an empty map name. A quote in the name becomes an
// apostrophe, and CR and LF become one blank each.
TEST(ProbeAnswerTest, NeedsTwoLeadingDigits) {
    struct Case {
        std::string bytes;
        bool accepted;
        ServerRow row;
    } cases[] = {
        {"32Anna", true, {"127.0.0.1", "Anna", "2", "Snowy Hills"}},
        {"11", true, {"127.0.0.1", "", "1", "Tropical Island"}},
        {"92x", true, {"127.0.0.1", "x", "2", ""}},
        {"1", false, {}},
        {"", false, {}},
        {"x1Anna", false, {}},
        {"1xAnna", false, {}},
        {"14a\"b\r\nc", true, {"127.0.0.1", "a'b  c", "4", "Tropical Island"}},
    };
    for (const Case& c : cases) {
        const auto row = ReadProbeAnswer(c.bytes, "127.0.0.1");
        // This must be an ASSERT, because the row is dereferenced below only when the answer was
        // accepted.
        ASSERT_EQ(row.ok(), c.accepted) << c.bytes;
        if (c.accepted) {
            EXPECT_EQ(*row, c.row) << c.bytes;
        }
    }
    EXPECT_EQ(ReadProbeAnswer("11" + std::string(300, 'n'), "10.0.0.1")->HostName.size(), 99u);
    // The sender's address must itself be plain dotted IPv4; the IPv6-mapped form is refused
    // although the answer is well formed.
    EXPECT_FALSE(ReadProbeAnswer("11a", "::ffff:127.0.0.1").ok());
}

TEST(ServerListReplyTest, ReadsTheTwoEntryExample) {
    const std::string reply = lengthPrefixed(record('2', '3', "10.1.2.3", "Bob")) +
                              lengthPrefixed(record('1', '1', "0.0.0.0", ""));
    // Checks the helper's own arithmetic: 2 digits, 2 for the address length, 8 for the address
    // and 3 for the name make 15.
    ASSERT_EQ(reply.substr(0, 3), "015");
    const ServerListReply entries = ReadServerListReply(reply);
    EXPECT_EQ(entries[0], (ServerRow{"10.1.2.3", "Bob", "3", "Rocky Mountain"}));
    EXPECT_EQ(entries[1].Address, "0.0.0.0");
    for (size_t i = 2; i < ServerListEntries; ++i)
        EXPECT_EQ(entries[i], ServerRow{}) << i;
}

// Without a valid length the start of the next record is unknown, so reading ends there. Entries
// already read stay, and the rest keep an empty address.
TEST(ServerListReplyTest, BadLengthsStopTheReadingAndKeepEarlierEntries) {
    const std::string good = lengthPrefixed(record('1', '2', "1.2.3.4", "A"));
    struct Case {
        std::string reply;
        int readEntries;
    } cases[] = {
        {"", 0},
        {"01", 0},
        {good + "0x5abc", 1},
        {good + "099" + record('1', '1', "1.1.1.1", ""), 1}, // runs past the end
        {good + "-01", 1},
        {good + good + "00", 2},
    };
    for (const Case& c : cases) {
        const ServerListReply entries = ReadServerListReply(c.reply);
        for (int i = 0; i < static_cast<int>(ServerListEntries); ++i)
            EXPECT_EQ(entries[i].Address.empty(), i >= c.readEntries) << c.reply << " entry " << i;
    }
}

TEST(ServerListReplyTest, RecordsWithoutAnIPv4AddressBecomeUnused) {
    const std::string records[] = {
        record('1', '1', "example.org", "A"),
        record('1', '1', "::1", "A"),
        record('1', '1', "1.2.3.256", "A"),
        "11x9abc",
        "11",
        "1199",
    };
    for (const std::string& bad : records) {
        const ServerListReply entries = ReadServerListReply(
            lengthPrefixed(bad) + lengthPrefixed(record('4', '1', "5.6.7.8", "B")));
        EXPECT_EQ(entries[0].Address, "0.0.0.0") << bad;
        EXPECT_EQ(entries[1], (ServerRow{"5.6.7.8", "B", "1", "Glass City"})) << bad;
    }
}

TEST(ServerListReplyTest, SixtyEntriesGiveFiftyAndTheLastRunsToTheEnd) {
    std::string reply;
    for (int i = 0; i < 60; ++i)
        reply += lengthPrefixed(record('1', '1', "10.0.0." + std::to_string(i), "n"));
    const ServerListReply entries = ReadServerListReply(reply);
    EXPECT_EQ(entries[48].Address, "10.0.0.48");
    // Entry 50 is read without its length, so the ten that follow hang on its name.
    EXPECT_EQ(entries[49].Address, "10.0.0.49");
    // Ten records of 17 bytes follow the one-letter name, 171 bytes in all, which the usual limit
    // cuts to 99.
    EXPECT_EQ(entries[49].HostName.size(), 99u);
    // The "n" is the entry's own name and "014" is the length in front of the next record: 2 + 2 +
    // 9 + 1.
    EXPECT_EQ(entries[49].HostName.substr(0, 4), "n014");
}

TEST(PublicAddressPageTest, AddressBetweenPrefixAndFinalCharacter) {
    const std::string prefix(77, 'x');
    EXPECT_EQ(ReadPublicAddressPage(prefix + "203.0.113.9\n"), "203.0.113.9");
    EXPECT_EQ(ReadPublicAddressPage(prefix + "1\n"), std::nullopt); // 79 characters, no address
    EXPECT_EQ(ReadPublicAddressPage(prefix + "\n"), std::nullopt);  // 78
    EXPECT_EQ(ReadPublicAddressPage(prefix), std::nullopt);         // 77
    EXPECT_EQ(ReadPublicAddressPage(""), std::nullopt);
    EXPECT_EQ(ReadPublicAddressPage(prefix + "evil.example\n"), std::nullopt);
    EXPECT_EQ(ReadPublicAddressPage(prefix + "1.2.3.4"), std::nullopt); // last character cut
}

TEST(DottedIPv4Test, OnlyFourNumbersUpTo255) {
    for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "10.1.2.3"})
        EXPECT_TRUE(IsDottedIPv4(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.4 ", "a.b.c.d",
                            "localhost", "::1", "1.2.3.0004", "-1.2.3.4"})
        EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
}
