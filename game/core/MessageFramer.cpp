#include "MessageFramer.h"

#include "GameMessages.h"
#include "Windows1252.h"

#include <array>

namespace torvane {

namespace {

constexpr size_t CommandLength = 3;
constexpr size_t MaxJoinLength = CommandLength + MaxWireNameBytes;
constexpr size_t MaxWinPointDigits = 5; // 10000
constexpr size_t LobbyOptionDigits = 6;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

struct MessageFramer::Cut {
    enum { NeedMore, Complete, Bad } state = NeedMore;
    MessageKind kind = MessageKind::Full;
    size_t length = 0;
    std::string reason;
};

MessageFramer::Cut MessageFramer::cut(std::string_view data, bool streamPaused) const {
    auto complete = [](MessageKind kind, size_t length) {
        return Cut{Cut::Complete, kind, length, {}};
    };
    auto bad = [](std::string reason) {
        return Cut{Cut::Bad, MessageKind::Full, 0, std::move(reason)};
    };
    auto fixed = [&](MessageKind kind, size_t length) {
        return data.size() >= length ? complete(kind, length) : Cut{};
    };

    struct Header {
        std::string_view text;
        MessageKind kind;
    };
    const std::array<Header, 2> hostHeaders{
        {{"rom", MessageKind::Join}, {"gam", MessageKind::TurnReport}}};
    const std::array<Header, 4> playerHeaders{{{"rom", MessageKind::LobbyState},
                                               {"gam", MessageKind::GameState},
                                               {"win", MessageKind::Win},
                                               {FullMessage, MessageKind::Full}}};
    const Header* found = nullptr;
    bool prefix = false;
    auto look = [&](const auto& headers) {
        for (const Header& header : headers) {
            if (data.substr(0, header.text.size()) == header.text)
                found = &header;
            else if (data.size() < header.text.size() && header.text.substr(0, data.size()) == data)
                prefix = true;
        }
    };
    if (side_ == LinkSide::Host)
        look(hostHeaders);
    else
        look(playerHeaders);
    if (!found)
        return prefix ? Cut{} : bad("data that starts no known message");

    switch (found->kind) {
    case MessageKind::Full:
        return complete(MessageKind::Full, FullMessage.size());
    case MessageKind::GameState:
        return fixed(MessageKind::GameState, GameStateMessageLength);
    case MessageKind::TurnReport:
        return fixed(MessageKind::TurnReport,
                     winFlags_ ? HumanTurnReportLength : ComputerTurnReportLength);
    case MessageKind::Join:
        // No end mark: the join is whatever came, up to the longest name.
        if (data.size() >= MaxJoinLength || streamPaused)
            return complete(MessageKind::Join, std::min(data.size(), MaxJoinLength));
        return Cut{};
    case MessageKind::Win: {
        // "win", the winner's digit, then the points' digits up to the first other byte.
        size_t end = CommandLength + 1;
        while (end < data.size() && end < CommandLength + 1 + MaxWinPointDigits &&
               isDigit(data[end]))
            ++end;
        const bool ended = end < data.size() || end == CommandLength + 1 + MaxWinPointDigits;
        if (ended || (streamPaused && data.size() > CommandLength))
            return complete(MessageKind::Win, std::min(end, data.size()));
        return Cut{};
    }
    case MessageKind::LobbyState: {
        // Four captions, each after its two-digit length; the turn time of 3 or 4
        // characters (4 when the fourth is a blank); six option digits.
        size_t pos = CommandLength;
        for (int caption = 0; caption < 4; ++caption) {
            if (data.size() < pos + 2)
                return Cut{};
            if (!isDigit(data[pos]) || !isDigit(data[pos + 1]))
                return bad("lobby caption without a two-digit length");
            pos += 2 + static_cast<size_t>((data[pos] - '0') * 10 + (data[pos + 1] - '0'));
        }
        if (data.size() < pos + 4)
            return Cut{};
        pos += data[pos + 3] == ' ' ? 4 : 3;
        return fixed(MessageKind::LobbyState, pos + LobbyOptionDigits);
    }
    }
    return bad("unknown message");
}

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
        const Cut c = cut(std::string_view(buffer_).substr(used), streamPaused);
        if (c.state == Cut::NeedMore)
            break;
        if (c.state == Cut::Bad) {
            out.Dropped.push_back(c.reason + " (" + std::to_string(buffer_.size() - used) +
                                  " bytes)");
            used = buffer_.size();
            break;
        }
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
    return out;
}

FramerOutput MessageFramer::Feed(std::string_view bytes) {
    buffer_.append(bytes);
    return drain(false);
}

FramerOutput MessageFramer::Flush() {
    FramerOutput out = drain(true);
    if (!buffer_.empty()) {
        out.Dropped.push_back("a message cut short (" + std::to_string(buffer_.size()) +
                              " bytes, nothing more before the pause)");
        buffer_.clear();
    }
    return out;
}

} // namespace torvane
