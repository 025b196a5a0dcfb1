#include "MessageFramer.h"

#include "GameMessages.h"
#include "Windows1252.h"

#include <algorithm>
#include <array>
#include <span>

namespace torvane {

namespace {

constexpr size_t CommandLength = 3;
constexpr size_t MaxJoinLength = CommandLength + MaxWireNameBytes;
constexpr size_t MaxWinPointDigits = 5; // 10000
constexpr size_t LobbyOptionDigits = 6;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Header {
    std::string_view text;
    MessageKind kind;
};

// What each side receives; "rom" and "gam" mean different messages in the two
// directions.
constexpr std::array<Header, 2> HostHeaders{
    {{"rom", MessageKind::Join}, {"gam", MessageKind::TurnReport}}};
constexpr std::array<Header, 4> PlayerHeaders{{{"rom", MessageKind::LobbyState},
                                               {"gam", MessageKind::GameState},
                                               {"win", MessageKind::Win},
                                               {FullMessage, MessageKind::Full}}};

std::span<const Header> headersOf(LinkSide side) {
    if (side == LinkSide::Host)
        return HostHeaders;
    return PlayerHeaders;
}

struct HeaderMatch {
    const Header* whole = nullptr; // the data begins with this header
    bool partial = false;          // the data is the first part of a header
};

HeaderMatch matchHeader(std::string_view data, std::span<const Header> headers) {
    HeaderMatch match;
    for (const Header& header : headers) {
        if (data.starts_with(header.text))
            match.whole = &header;
        else if (data.size() < header.text.size() && header.text.starts_with(data))
            match.partial = true;
    }
    return match;
}

// How many bytes at the front of the data are the first part of a header.
size_t headerPrefixLength(std::string_view data, std::span<const Header> headers) {
    size_t longest = 0;
    for (const Header& header : headers) {
        size_t length = 0;
        while (length < data.size() && length < header.text.size() &&
               data[length] == header.text[length])
            ++length;
        longest = std::max(longest, length);
    }
    return longest;
}

// Whether the data is, or may still become, a game state.
bool beginsGameState(std::string_view data, std::span<const Header> headers) {
    for (const Header& header : headers)
        if (header.kind == MessageKind::GameState &&
            (data.starts_with(header.text) || header.text.starts_with(data)))
            return true;
    return false;
}

// Where the front of the data stands.
struct Cut {
    // CutShort: the first `length` bytes are a message whose rest never came, as
    // the next message begins right after them.
    enum { NeedMore, Complete, CutShort, Bad } state = NeedMore;
    MessageKind kind = MessageKind::Full;
    size_t length = 0;
    std::string reason;
    // With NeedMore: its rest may come after any pause. Otherwise the pause ends
    // the message, or drops it when it is still short.
    bool awaitsLateRest = false;
};

Cut needMore(bool awaitsLateRest) {
    Cut c;
    c.awaitsLateRest = awaitsLateRest;
    return c;
}

Cut complete(MessageKind kind, size_t length) {
    return Cut{Cut::Complete, kind, length, {}, false};
}

Cut cutShort(size_t length) {
    return Cut{Cut::CutShort, MessageKind::Full, length, {}, false};
}

Cut bad(std::string reason) {
    return Cut{Cut::Bad, MessageKind::Full, 0, std::move(reason), false};
}

// A game state or turn report holds only digits and its "x" after the command, so
// a whole header within its length is the next message, begun where this one's
// rest was due. A header's first bytes at the end of the data wait for the rest.
Cut cutBoardMessage(std::string_view data, MessageKind kind, size_t length,
                    std::span<const Header> headers) {
    for (size_t at = CommandLength; at < std::min(data.size(), length); ++at) {
        if (isDigit(data[at]))
            continue;
        const HeaderMatch match = matchHeader(data.substr(at), headers);
        if (match.whole)
            return cutShort(at);
        if (match.partial)
            return needMore(true);
    }
    return data.size() >= length ? complete(kind, length) : needMore(true);
}

// The first bytes of a header whose rest never came, then the next message.
Cut cutHeaderPrefix(std::string_view data, std::span<const Header> headers) {
    const size_t prefix = headerPrefixLength(data, headers);
    if (prefix > 0) {
        const HeaderMatch next = matchHeader(data.substr(prefix), headers);
        if (next.whole)
            return cutShort(prefix);
        if (next.partial)
            return needMore(true);
    }
    return bad("data that starts no known message");
}

Cut cutJoin(std::string_view data, bool streamPaused) {
    // No end mark: the join is whatever came, up to the longest name.
    if (data.size() >= MaxJoinLength || streamPaused)
        return complete(MessageKind::Join, std::min(data.size(), MaxJoinLength));
    return needMore(false);
}

Cut cutWin(std::string_view data, bool streamPaused) {
    // "win", the winner's digit, then the points' digits up to the first other byte.
    size_t end = CommandLength + 1;
    while (end < data.size() && end < CommandLength + 1 + MaxWinPointDigits && isDigit(data[end]))
        ++end;
    const bool ended = end < data.size() || end == CommandLength + 1 + MaxWinPointDigits;
    if (ended || (streamPaused && data.size() > CommandLength))
        return complete(MessageKind::Win, std::min(end, data.size()));
    return needMore(false);
}

Cut cutLobbyState(std::string_view data) {
    // Four captions, each after its two-digit length; the turn time of 3 or 4
    // characters (4 when the fourth is a blank); six option digits. Captions may
    // hold any bytes, so a late rest could not be told from a new message: a lobby
    // message still short at the pause is given up (the next comes soon).
    size_t pos = CommandLength;
    for (int caption = 0; caption < 4; ++caption) {
        if (data.size() < pos + 2)
            return needMore(false);
        if (!isDigit(data[pos]) || !isDigit(data[pos + 1]))
            return bad("lobby caption without a two-digit length");
        pos += 2 + static_cast<size_t>((data[pos] - '0') * 10 + (data[pos + 1] - '0'));
    }
    if (data.size() < pos + 4)
        return needMore(false);
    pos += data[pos + 3] == ' ' ? 4 : 3;
    const size_t length = pos + LobbyOptionDigits;
    return data.size() >= length ? complete(MessageKind::LobbyState, length) : needMore(false);
}

Cut cutMessage(std::string_view data, LinkSide side, bool winFlags, bool streamPaused) {
    const std::span<const Header> headers = headersOf(side);
    const HeaderMatch match = matchHeader(data, headers);
    if (!match.whole)
        return match.partial ? needMore(true) : cutHeaderPrefix(data, headers);

    switch (match.whole->kind) {
    case MessageKind::Full:
        return complete(MessageKind::Full, FullMessage.size());
    case MessageKind::GameState:
        return cutBoardMessage(data, MessageKind::GameState, GameStateMessageLength, headers);
    case MessageKind::TurnReport:
        return cutBoardMessage(data, MessageKind::TurnReport,
                               winFlags ? HumanTurnReportLength : ComputerTurnReportLength,
                               headers);
    case MessageKind::Join:
        return cutJoin(data, streamPaused);
    case MessageKind::Win:
        return cutWin(data, streamPaused);
    case MessageKind::LobbyState:
        return cutLobbyState(data);
    }
    return bad("unknown message");
}

} // namespace

FramerOutput MessageFramer::drain(bool streamPaused) {
    FramerOutput out;
    if (skippingJoinRest_) {
        // Whatever comes before the pause is still the cut join's name, however
        // the reads were split.
        if (!buffer_.empty())
            out.Dropped.push_back("join name longer than 99 bytes cut");
        buffer_.clear();
        if (!streamPaused)
            return out;
        skippingJoinRest_ = false;
    }
    // Cut from the front without moving the rest after every message.
    size_t used = 0;
    while (used < buffer_.size()) {
        const std::string_view rest = std::string_view(buffer_).substr(used);
        const Cut c = cutMessage(rest, side_, winFlags_, streamPaused);
        if (c.state == Cut::NeedMore) {
            if (streamPaused && !c.awaitsLateRest) {
                out.Dropped.push_back("a message cut short (" + std::to_string(rest.size()) +
                                      " bytes, nothing more before the pause)");
                used = buffer_.size();
            }
            break;
        }
        if (c.state == Cut::Bad) {
            out.Dropped.push_back(c.reason + " (" + std::to_string(rest.size()) + " bytes)");
            used = buffer_.size();
            break;
        }
        if (c.state == Cut::CutShort) {
            out.Dropped.push_back("a message cut short (" + std::to_string(c.length) +
                                  " bytes, the next one began where its rest was due)");
            used += c.length;
            continue;
        }
        if (used == 0 && dropFront_ && c.kind == MessageKind::GameState)
            out.Dropped.push_back("a game state that began arriving while the link took none");
        else
            out.Messages.push_back({c.kind, buffer_.substr(used, c.length)});
        used += c.length;
        if (c.kind == MessageKind::Join && c.length == MaxJoinLength && !streamPaused) {
            // The rest of an over-long name belongs to the same join.
            if (used < buffer_.size())
                out.Dropped.push_back("join name longer than 99 bytes cut");
            used = buffer_.size();
            skippingJoinRest_ = true;
        }
    }
    buffer_.erase(0, used);
    if (used > 0)
        dropFront_ = false;
    return out;
}

void MessageFramer::DropPendingGameState() {
    if (!buffer_.empty() && beginsGameState(buffer_, headersOf(side_)))
        dropFront_ = true;
}

FramerOutput MessageFramer::Feed(std::string_view bytes) {
    buffer_.append(bytes);
    return drain(false);
}

FramerOutput MessageFramer::Flush() {
    return drain(true);
}

} // namespace torvane
