#pragma once

// The messages of the game link, byte for byte as every copy of the game speaks them:
// 8-bit Windows-1252 text, the command in the first three characters. Writers take
// UTF-8 names; readers check every length, digit and range and refuse a bad message
// whole, with the reason.

#include "BoardStateText.h"
#include "Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

constexpr size_t GameStateMessageLength = 769;   // "gam" + board + current player
constexpr size_t ComputerTurnReportLength = 769; // "gam" + board + "x"
constexpr size_t HumanTurnReportLength = 772;    // ... + three win flags
constexpr std::string_view FullMessage = "full";

// Player's link -> host: "rom" + the player's name, no end mark.
struct JoinMessage {
    std::string Name; // UTF-8, at most 99 bytes on the wire
};
std::string WriteJoinMessage(std::string_view name);
// Names longer than 99 bytes on the wire are cut; quotes and line breaks replaced.
Result<JoinMessage> ReadJoinMessage(std::string_view bytes);

// Host -> links of slots 2, 3, 4, twice a second until the launch.
struct LobbyStateMessage {
    std::array<std::string, 4> Captions; // host, slots 2, 3, 4; "" open, " " joining
    std::string TurnTime = "120";        // "120" as the lobby opens, then "030 " .. "120 "
    bool Highscore = false;
    uint8_t Resources = 1; // 0 less, 1 normal, 2 many
    uint8_t WinPart = 0;   // starting headquarters stage 0-3
    uint8_t Map = 1;       // 1-4
    bool Started = false;
    uint8_t OwnSlot = 2; // the recipient's slot 2-4

    int TurnTimeSeconds() const; // 30, 60, 90 or 120
    friend bool operator==(const LobbyStateMessage&, const LobbyStateMessage&) = default;
};
// Throws std::invalid_argument for a field outside its range or an unknown turn time.
std::string WriteLobbyStateMessage(const LobbyStateMessage& lobby);
Result<LobbyStateMessage> ReadLobbyStateMessage(std::string_view bytes);

// Host -> links of slots 2, 3, 4 every two seconds during the game.
struct GameStateMessage {
    BoardState Board;
    // 1-4 the player to move; 5 for a moment while the host passes the turn, when
    // clients keep their own board.
    uint8_t CurrentPlayer = 1;
    friend bool operator==(const GameStateMessage&, const GameStateMessage&) = default;
};
std::string WriteGameStateMessage(const GameStateMessage& message);
Result<GameStateMessage> ReadGameStateMessage(std::string_view bytes);

// Player's link -> host at the end of each turn of players 2-4.
struct TurnReportMessage {
    BoardState Board;      // stages: only the sender's own is meaningful
    uint8_t Sender = 2;    // 2-4, the link's slot
    bool Computer = false; // a computer player's report carries no win flags
    bool NoCredit = false; // the sender's own win flag: he owes no credit

    uint8_t SenderWinPart() const { return Board.WinParts[Sender - 1]; }
};
// Stages of the other players are written "0", and only the sender's flag can be "1".
std::string WriteTurnReportMessage(const TurnReportMessage& report);
// Reads the report that came on the link of slot `sender`. A flag set for another
// player is refused, so only the reporting player can ever win.
Result<TurnReportMessage> ReadTurnReportMessage(std::string_view bytes, uint8_t sender);

// Host -> links of slots 2, 3, 4 when a player has won.
struct WinMessage {
    uint8_t Winner = 1; // 1-4
    int32_t Points = 0; // 0-10000
    friend bool operator==(const WinMessage&, const WinMessage&) = default;
};
std::string WriteWinMessage(const WinMessage& message);
Result<WinMessage> ReadWinMessage(std::string_view bytes);

} // namespace torvane
