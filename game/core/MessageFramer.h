#pragma once

// Cuts whole game messages out of the bytes a link receives. TCP may join two sends
// in one read or split one over several; the messages carry no length or end mark,
// so each is cut by its known layout. No byte is changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

enum class MessageKind { Join, LobbyState, GameState, TurnReport, Win, Full };

// Host: the host's link of one player slot (joins and turn reports arrive).
// Player: a player's link to the host (lobby, game state, win and full arrive).
enum class LinkSide { Host, Player };

struct Frame {
    MessageKind Kind;
    std::string Bytes; // the whole message, command included
};

struct FramerOutput {
    std::vector<Frame> Messages;
    std::vector<std::string> Dropped; // why data was thrown away
};

class MessageFramer {
public:
    explicit MessageFramer(LinkSide side) : side_(side) {}

    // Host side: whether the slot's player sends win flags after his report (a human,
    // 772 bytes) or not (a computer player, 769 bytes). Humans are expected at first.
    void ExpectWinFlags(bool flags) { winFlags_ = flags; }

    // Adds received bytes; returns every message that is now complete. Data that
    // starts no known message is dropped whole: with no delimiters nothing after it
    // can be trusted.
    FramerOutput Feed(std::string_view bytes);

    // A join and a win end with the data sent, so they wait until the stream pauses:
    // the link calls this when no more bytes came for a short while, and gets the
    // waiting message as it stands (a join cut to 99 name bytes). A lobby message or
    // win still short then is dropped, so the next send is not glued onto it.
    // A game state or turn report keeps waiting for its rest however late that
    // comes (TCP may resend a lost tail long after the pause), and so do a header's
    // first bytes. Such a part is given up only when a known header arrives where
    // its rest was due: the rest of a board message is digits and the report's
    // "x", never a header.
    FramerOutput Flush();

    // Whether part of a message waits, or the rest of an over-long name is still
    // being skipped: the link then lets the next pause call Flush.
    bool HasPending() const { return !buffer_.empty() || skippingJoinRest_; }

    // The game state whose first bytes wait now (also a header's first bytes that
    // may become one) is dropped when it completes: the link no longer takes states
    // sent that early. What follows it is read as usual.
    void DropPendingGameState();

private:
    FramerOutput drain(bool streamPaused);

    LinkSide side_;
    bool winFlags_ = true;
    bool skippingJoinRest_ = false; // a join was cut at its longest; its rest runs to the pause
    bool dropFront_ = false;        // the message at the front of the buffer is not taken
    std::string buffer_;
};

} // namespace torvane
