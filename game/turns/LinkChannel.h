#pragma once

// One end of a game link: the socket control, the framer that cuts whole messages
// out of what arrives, and the short pause after which a join or win (which have
// no end mark) counts as complete; a game state or turn report still short waits
// on for its rest (see MessageFramer::Flush). Messages are handed on one at a
// time; one that arrives while another is being handled waits its turn, so a
// handler never runs nested in another. No exception leaves a socket or timer
// event.

#include "MessageFramer.h"
#include "TcpSocket.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

namespace torvane {

// How long a link waits for more bytes before a join or win counts as complete
// and a win or lobby message still short is given up.
constexpr int DefaultFlushPauseMs = 100;

// Writes one line to the program's log, with the link it concerns.
void LinkLog(const std::string& link, const std::string& what);

class LinkChannel : public QObject {
    Q_OBJECT
public:
    LinkChannel(LinkSide side, std::string name, QObject* parent = nullptr);

    net::TcpSocket& Socket() { return socket_; }
    MessageFramer& Framer() { return framer_; }
    const std::string& Name() const { return name_; }

    // Every complete message, in order of arrival.
    std::function<void(const Frame&)> OnMessage;
    // The other side closed or reset the link, or it failed after it was made.
    std::function<void()> OnLost;

    // Takes a connection request of a listener onto this link.
    bool Accept(int requestId);
    bool Send(const std::string& bytes);
    bool IsConnected() const { return socket_.State() == net::SocketState::Connected; }
    // Closes the link and forgets what was half received.
    void Close();
    // Handles the complete messages already waiting on the socket, now.
    void PollWaiting();
    // Takes what waits on the socket now and throws away every game state among
    // the messages not yet handled, and the one whose first bytes wait when it
    // completes: a link that just reported must not act on a broadcast sent
    // before its report arrived.
    void DropWaitingGameStates();
    void SetFlushPause(int ms) { pause_.setInterval(ms); }
    // While muted every message is dropped (the game's view has ended).
    void SetMuted(bool muted) { muted_ = muted; }

private:
    void take();
    void pauseEnded();
    void enqueue(FramerOutput out);
    void dispatch();

    std::string name_;
    LinkSide side_;
    net::TcpSocket socket_;
    MessageFramer framer_;
    QTimer pause_;
    std::deque<Frame> waiting_;
    bool dispatching_ = false;
    bool muted_ = false;
    bool wasConnected_ = false;
};

} // namespace torvane
