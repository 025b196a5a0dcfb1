/*
 * Turns the structs of the game link into wire bytes and back, each writer paired with a reader
 * that expects the same layout. The prefix alone does not name a message: "rom" opens both the
 * join and the lobby message, "gam" both the game state and the turn report, so the caller picks
 * the reader by who sent it. Readers test prefix and length before they index into the bytes, and
 * return a value only after the last check has passed. No state is kept between calls.
 */
#include "GameMessages.h"

#include "FieldFile.h"
#include "Windows1252.h"

#include <algorithm>

#include <stdexcept>

namespace torvane {

namespace {

constexpr std::string_view Rom = "rom";
constexpr std::string_view Gam = "gam";
constexpr std::string_view Win = "win";

// Input shorter than the command is no special case: substr stops at the end of the bytes, and the
// shorter piece compares unequal.
bool startsWith(std::string_view bytes, std::string_view command) {
    return bytes.substr(0, command.size()) == command;
}

// Holds for 0-99 only: 7 gives "07" and 42 gives "42", but from 100 on the first character would
// no longer be a digit.
std::string twoDigits(size_t value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

char digit(int value) {
    return static_cast<char>('0' + value);
}

// The plain "120" has three characters and the others four, with a trailing blank; the two are
// kept apart because the caption travels unchanged and sets the message length.
bool isTurnTime(std::string_view caption) {
    return caption == "120" || caption == "030 " || caption == "060 " || caption == "090 " ||
           caption == "120 ";
}

} // namespace

std::string WriteJoinMessage(std::string_view name) {
    return std::string(Rom) + WireName(name);
}

Result<JoinMessage> ReadJoinMessage(std::string_view bytes) {
    if (!startsWith(bytes, Rom))
        return Result<JoinMessage>::failure("not a join message");
    // A bare "rom" gives an empty name, not a failure. The cut counts wire bytes, so it comes
    // before the conversion to UTF-8, where one character may take several.
    std::string_view name = bytes.substr(Rom.size(), MaxWireNameBytes);
    return JoinMessage{fieldSafe(FromWindows1252(name))};
}

int LobbyStateMessage::TurnTimeSeconds() const {
    // The first three characters leave out the trailing blank, so "030 " is read as "030".
    return SmallNumber(TurnTime.substr(0, 3));
}

std::string WriteLobbyStateMessage(const LobbyStateMessage& lobby) {
    // Everything is checked before the first byte is built, since each option gets exactly one
    // character and the reader finds it by position.
    if (!isTurnTime(lobby.TurnTime) || lobby.Resources > 2 || lobby.WinPart > 3 || lobby.Map < 1 ||
        lobby.Map > 4 || lobby.OwnSlot < 2 || lobby.OwnSlot > 4)
        throw std::invalid_argument("lobby option out of range");
    std::string message(Rom);
    // The length counts bytes after the conversion, not the UTF-8 bytes: a caption "Jörg" has five
    // bytes in UTF-8 but four on the wire, so it goes out as "04" and the name.
    for (const std::string& caption : lobby.Captions) {
        const std::string wire = WireName(caption);
        message += twoDigits(wire.size());
        message += wire;
    }
    // With "030 ", no highscore, resources 1, stage 0, map 1, not started and slot 2, the tail
    // reads "030 010102".
    message += lobby.TurnTime;
    message += lobby.Highscore ? '1' : '0';
    message += digit(lobby.Resources);
    message += digit(lobby.WinPart);
    message += digit(lobby.Map);
    message += lobby.Started ? '1' : '0';
    message += digit(lobby.OwnSlot);
    return message;
}

Result<LobbyStateMessage> ReadLobbyStateMessage(std::string_view bytes) {
    using R = Result<LobbyStateMessage>;
    if (!startsWith(bytes, Rom))
        return R::failure("not a lobby message");
    std::string_view rest = bytes.substr(Rom.size());
    LobbyStateMessage lobby;
    for (std::string& caption : lobby.Captions) {
        // Taking the number before the size test is harmless, as substr shortens itself; the size
        // test is still needed to refuse a single digit such as "7".
        const int32_t length = SmallNumber(rest.substr(0, 2));
        if (rest.size() < 2 || length < 0)
            return R::failure("lobby caption without a two-digit length");
        // Must come before the cut: remove_prefix may not go past the end of the view.
        if (rest.size() < 2 + static_cast<size_t>(length))
            return R::failure("lobby caption shorter than its length");
        caption = fieldSafe(FromWindows1252(rest.substr(2, length)));
        rest.remove_prefix(2 + length);
    }
    // Six option digits plus a turn time of three or four characters.
    if (rest.size() != 9 && rest.size() != 10)
        return R::failure("lobby options are not 9 or 10 characters");
    // The options are counted from the end, so what is left in front is the turn time: three
    // characters of nine, four of ten.
    lobby.TurnTime = std::string(rest.substr(0, rest.size() - 6));
    if (!isTurnTime(lobby.TurnTime))
        return R::failure("unknown turn time in the lobby message");
    std::string_view options = rest.substr(rest.size() - 6);
    // Once all six are known to be digits, subtracting '0' below gives 0-9 and only the tighter
    // limits remain to be tested.
    if (!AllDigits(options))
        return R::failure("lobby options are not digits");
    auto option = [&options](int i) { return options[i] - '0'; };
    if (option(0) > 1 || option(1) > 2 || option(2) > 3 || option(3) < 1 || option(3) > 4 ||
        option(4) > 1 || option(5) < 2 || option(5) > 4)
        return R::failure("lobby option out of range");
    lobby.Highscore = option(0) == 1;
    lobby.Resources = static_cast<uint8_t>(option(1));
    lobby.WinPart = static_cast<uint8_t>(option(2));
    lobby.Map = static_cast<uint8_t>(option(3));
    lobby.Started = option(4) == 1;
    lobby.OwnSlot = static_cast<uint8_t>(option(5));
    return lobby;
}

std::string WriteGameStateMessage(const GameStateMessage& message) {
    // The limit of 9 keeps the player to one character and so the message length fixed; the reader
    // still refuses anything but 1-5.
    return std::string(Gam) + WriteBoardStateText(message.Board) +
           digit(std::min<int>(message.CurrentPlayer, 9));
}

Result<GameStateMessage> ReadGameStateMessage(std::string_view bytes) {
    using R = Result<GameStateMessage>;
    if (!startsWith(bytes, Gam))
        return R::failure("not a game state message");
    // The exact length makes both the board slice and the last byte below certain to exist.
    if (bytes.size() != GameStateMessageLength)
        return R::failure("game state message is " + std::to_string(bytes.size()) +
                          " bytes, not 769");
    auto board = ReadBoardStateText(bytes.substr(Gam.size(), BoardStateTextLength));
    if (!board)
        return R::failure(board.error());
    const char player = bytes.back();
    if (player < '1' || player > '5')
        return R::failure("current player not 1-5");
    return GameStateMessage{*board, static_cast<uint8_t>(player - '0')};
}

std::string WriteTurnReportMessage(const TurnReportMessage& report) {
    if (report.Sender < 2 || report.Sender > 4)
        throw std::invalid_argument("turn report sender not 2-4");
    // Works on a copy, so the caller's report keeps the stages that are blanked here.
    BoardState board = report.Board;
    for (int player = 1; player <= 4; ++player)
        if (player != report.Sender)
            board.WinParts[player - 1] = 0;
    std::string message = std::string(Gam) + WriteBoardStateText(board) + 'x';
    // The flags stand in the order of players 2, 3, 4: sender 3 without credit writes "010", with
    // credit "000". A computer's report stops after the "x", and that shorter length is how the
    // reader recognises it.
    if (!report.Computer)
        for (int player = 2; player <= 4; ++player)
            message += player == report.Sender && report.NoCredit ? '1' : '0';
    return message;
}

Result<TurnReportMessage> ReadTurnReportMessage(std::string_view bytes, uint8_t sender) {
    using R = Result<TurnReportMessage>;
    // The slot comes from the link, not from the message, and its range also keeps the index
    // sender - 2 within the three flags.
    if (sender < 2 || sender > 4)
        return R::failure("turn report on a link that is not a player slot");
    if (!startsWith(bytes, Gam))
        return R::failure("not a turn report");
    if (bytes.size() != ComputerTurnReportLength && bytes.size() != HumanTurnReportLength)
        return R::failure("turn report is " + std::to_string(bytes.size()) +
                          " bytes, not 769 or 772");
    auto board = ReadBoardStateText(bytes.substr(Gam.size(), BoardStateTextLength));
    if (!board)
        return R::failure(board.error());
    // A game state message can have the same length and prefix, but holds a player digit here; the
    // "x" tells the two apart.
    if (bytes[Gam.size() + BoardStateTextLength] != 'x')
        return R::failure("turn report without its \"x\"");
    TurnReportMessage report{*board, sender, bytes.size() == ComputerTurnReportLength, false};
    if (!report.Computer) {
        std::string_view flags = bytes.substr(ComputerTurnReportLength);
        for (int player = 2; player <= 4; ++player) {
            const char flag = flags[player - 2];
            if (flag != '0' && flag != '1')
                return R::failure("win flag not 0 or 1");
            if (flag == '1' && player != sender)
                return R::failure("win flag set for another player");
        }
        report.NoCredit = flags[sender - 2] == '1';
    }
    return report;
}

// Out-of-range points are held to the limits instead of throwing: 12000 is sent as 10000. Winner 3
// with 250 points gives "win3250".
std::string WriteWinMessage(const WinMessage& message) {
    return std::string(Win) + digit(std::min<int>(message.Winner, 9)) +
           std::to_string(std::clamp<int32_t>(message.Points, 0, 10000));
}

Result<WinMessage> ReadWinMessage(std::string_view bytes) {
    using R = Result<WinMessage>;
    // Five bytes are the command, the winner and at least one digit of points.
    if (!startsWith(bytes, Win) || bytes.size() < 5)
        return R::failure("not a win message");
    const char winner = bytes[3];
    if (winner < '1' || winner > '4')
        return R::failure("winner not 1-4");
    // The points have no fixed width; everything after the winner must belong to the number.
    const int32_t points = SmallNumber(bytes.substr(4));
    if (points < 0 || points > 10000)
        return R::failure("win points not a number 0-10000");
    return WinMessage{static_cast<uint8_t>(winner - '0'), points};
}

} // namespace torvane
