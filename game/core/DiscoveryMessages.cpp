/*
 * Writes and parses the texts with which games find each other. A list reply is cut into
 * length-prefixed records, each record into map, players, address and host name, and addresses and
 * names pass through the same two checks as those of a probe answer. Bad input is reported through
 * an empty or unused row, a failed Result or nullopt, not by an exception.
 */
#include "DiscoveryMessages.h"

#include "GameSettings.h"
#include "Windows1252.h"

namespace torvane {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty text is not a number here, which is what makes an address with two dots in a row fail.
bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c))
            return false;
    return !text.empty();
}

// Has no overflow guard: callers pass two or three digits that allDigits has accepted.
size_t numberOf(std::string_view digits) {
    size_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<size_t>(c - '0');
    return value;
}

// A character as the list shows it (player count, map digit).
std::string shownChar(char c) {
    return ReceivedName(std::string_view(&c, 1));
}

// The check matters for list records, whose first character has not been tested before.
std::string mapName(char digit) {
    return isDigit(digit) ? clsGameSettings{}.GetMapName(digit - '0') : std::string();
}

ServerRow unusedRow() {
    return ServerRow{std::string(UnusedAddress), {}, {}, {}};
}

// Layout: map digit, player digit, two digits of address length, the address, then the host name
// up to the end. In "1209..." the map is 1, the players are 2 and the next 9 characters are the
// address.
ServerRow readRecord(std::string_view record) {
    if (record.empty())
        return {};
    if (record.size() < 4 || !allDigits(record.substr(2, 2)))
        return unusedRow();
    const size_t length = numberOf(record.substr(2, 2));
    if (4 + length > record.size())
        return unusedRow();
    const std::string_view address = record.substr(4, length);
    if (!IsDottedIPv4(address))
        return unusedRow();
    return ServerRow{std::string(address), ReceivedName(record.substr(4 + length)),
                     shownChar(record[1]), mapName(record[0])};
}

} // namespace

// The remainder keeps each number to one digit, so the name starts at the third character.
std::string WriteServerInfo(const ServerInfo& info) {
    std::string text{static_cast<char>('0' + info.Map % 10),
                     static_cast<char>('0' + info.Players % 10)};
    return text + WireName(info.HostName);
}

std::string WriteRegistration(const ServerInfo& info) {
    return std::string(RegistrationCommand) + WriteServerInfo(info);
}

Result<ServerRow> ReadProbeAnswer(std::string_view bytes, const std::string& peerAddress) {
    if (bytes.size() < 2 || !isDigit(bytes[0]) || !isDigit(bytes[1]))
        return Result<ServerRow>::failure("probe answer without its map and player digits");
    if (!IsDottedIPv4(peerAddress))
        return Result<ServerRow>::failure("probe answer from an address that is not IPv4");
    return ServerRow{peerAddress, ReceivedName(bytes.substr(2)), shownChar(bytes[1]),
                     mapName(bytes[0])};
}

ServerListReply ReadServerListReply(std::string_view bytes) {
    ServerListReply entries{};
    size_t p = 0;
    // A length of 012 moves p by 15, past the three digits and the record. Entries not reached
    // stay empty rows, the same as those sent with length 000.
    for (size_t entry = 0; entry < ServerListEntries; ++entry) {
        if (p + 3 > bytes.size() || !allDigits(bytes.substr(p, 3)))
            break;
        // The last record takes all that remains; its three digits must be there, but their value
        // is not used.
        const bool last = entry + 1 == ServerListEntries;
        const size_t length = last ? bytes.size() - p - 3 : numberOf(bytes.substr(p, 3));
        if (p + 3 + length > bytes.size())
            break;
        entries[entry] = readRecord(bytes.substr(p + 3, length));
        p += 3 + length;
    }
    return entries;
}

std::optional<std::string> ReadPublicAddressPage(std::string_view bytes) {
    constexpr size_t prefix = 77;
    // At least 79 bytes leave one character for the address between prefix and final character.
    if (bytes.size() < prefix + 2)
        return std::nullopt;
    const std::string_view address = bytes.substr(prefix, bytes.size() - prefix - 1);
    if (!IsDottedIPv4(address))
        return std::nullopt;
    return std::string(address);
}

// The length test comes first, so numberOf sees at most three digits. Leading zeros pass, and a
// trailing dot leaves an empty part that fails.
bool IsDottedIPv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.size() > 3 || !allDigits(part) || numberOf(part) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

// The cut is made before conversion, so the UTF-8 result can be longer than the wire limit.
std::string ReceivedName(std::string_view wireBytes) {
    std::string name = FromWindows1252(wireBytes.substr(0, MaxWireNameBytes));
    for (char& c : name) {
        // Without the unsigned cast, bytes of multi-byte characters could count as negative and
        // turn into spaces.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = ' ';
        else if (c == '"')
            c = '\'';
    }
    return name;
}

} // namespace torvane
