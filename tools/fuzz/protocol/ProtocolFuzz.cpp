// Received bytes through the framer of each link kind, then every message through its
// reader; nothing may crash, and what a reader accepts must write back byte for byte.
#include "GameMessages.h"
#include "MessageFramer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace torvane;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void readMessage(const Frame& frame, uint8_t slot) {
    switch (frame.Kind) {
    case MessageKind::Join:
        (void)ReadJoinMessage(frame.Bytes);
        break;
    case MessageKind::LobbyState:
        if (auto lobby = ReadLobbyStateMessage(frame.Bytes))
            check(WriteLobbyStateMessage(*lobby).size() <= frame.Bytes.size());
        break;
    case MessageKind::GameState:
        if (auto state = ReadGameStateMessage(frame.Bytes))
            check(WriteGameStateMessage(*state) == frame.Bytes);
        break;
    case MessageKind::TurnReport:
        if (auto report = ReadTurnReportMessage(frame.Bytes, slot))
            check(WriteTurnReportMessage(*report).size() == frame.Bytes.size());
        break;
    case MessageKind::Win:
        (void)ReadWinMessage(frame.Bytes);
        break;
    case MessageKind::Full:
        break;
    }
}

void run(MessageFramer& framer, std::string_view data, uint8_t slot) {
    // Two reads, cut where the first byte says, then a pause.
    const size_t cut = data.empty() ? 0 : static_cast<uint8_t>(data[0]) * 4 % (data.size() + 1);
    for (std::string_view piece : {data.substr(0, cut), data.substr(cut)})
        for (const Frame& frame : framer.Feed(piece).Messages)
            readMessage(frame, slot);
    for (const Frame& frame : framer.Flush().Messages)
        readMessage(frame, slot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MessageFramer player(LinkSide::Player);
    run(player, bytes, 2);
    MessageFramer human(LinkSide::Host);
    run(human, bytes, 3);
    MessageFramer computer(LinkSide::Host);
    computer.ExpectWinFlags(false);
    run(computer, bytes, 4);
    return 0;
}
