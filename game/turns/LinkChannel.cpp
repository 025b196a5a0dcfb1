/*
 * Turns the byte stream of a socket into whole messages and hands them to OnMessage one at a time.
 * Arriving bytes go through the framer into a queue, which dispatch empties in order. When a
 * message is left incomplete, a pause timer starts, and if it runs out with nothing new the framer
 * is flushed.
 */
#include "LinkChannel.h"

#include <QDebug>
#include <exception>

namespace torvane {

void LinkLog(const std::string& link, const std::string& what) {
    qWarning().noquote() << QString::fromStdString("game link " + link + ": " + what);
}

LinkChannel::LinkChannel(LinkSide side, std::string name, QObject* parent)
    : QObject(parent), name_(std::move(name)), side_(side), socket_(this), framer_(side) {
    pause_.setSingleShot(true);
    pause_.setInterval(DefaultFlushPauseMs);
    connect(&pause_, &QTimer::timeout, this, [this] { pauseEnded(); });
    connect(&socket_, &net::TcpSocket::DataArrival, this, [this](qint64) { take(), dispatch(); });
    connect(&socket_, &net::TcpSocket::Connected, this, [this] { wasConnected_ = true; });
    auto lost = [this] {
        if (OnLost)
            OnLost();
    };
    connect(&socket_, &net::TcpSocket::Closed, this, lost);
    connect(&socket_, &net::TcpSocket::Error, this, [this, lost](int, const QString& text) {
        LinkLog(name_, "socket error: " + text.toStdString());
        // Read before the socket closes. An attempt that never connected is only logged and does
        // not count as a lost link.
        const bool established = wasConnected_ || IsConnected();
        socket_.Close();
        if (established)
            lost();
    });
}

bool LinkChannel::Send(const std::string& bytes) {
    return socket_.SendData(bytes);
}

void LinkChannel::Close() {
    socket_.Close();
    framer_ = MessageFramer(side_);
    waiting_.clear();
    pause_.stop();
    wasConnected_ = false;
}

bool LinkChannel::Accept(int requestId) {
    // Clears the half-read bytes and queued messages of the former peer, so they cannot mix with
    // the new one's.
    Close();
    wasConnected_ = socket_.Accept(requestId);
    return wasConnected_;
}

void LinkChannel::take() {
    const std::string bytes = socket_.GetData();
    if (bytes.empty())
        return;
    wasConnected_ = true;
    enqueue(framer_.Feed(bytes));
    if (framer_.HasPending())
        pause_.start();
    else
        pause_.stop();
}

void LinkChannel::pauseEnded() {
    // Bytes already at the socket came in time: the pause starts over after them.
    socket_.PollData();
    // The poll can run take, which restarts the timer while a message is still incomplete;
    // flushing now would cut it in two.
    if (pause_.isActive())
        return;
    enqueue(framer_.Flush());
    dispatch();
}

void LinkChannel::enqueue(FramerOutput out) {
    for (const std::string& reason : out.Dropped)
        LinkLog(name_, "dropped " + reason);
    for (Frame& frame : out.Messages)
        waiting_.push_back(std::move(frame));
}

// A handler may cause more bytes to be read. The nested call then returns at once, and the outer
// loop handles the new frames in order.
void LinkChannel::dispatch() {
    if (dispatching_)
        return;
    dispatching_ = true;
    while (!waiting_.empty()) {
        const Frame frame = std::move(waiting_.front());
        waiting_.pop_front();
        if (muted_ || !OnMessage)
            continue;
        try {
            OnMessage(frame);
        } catch (const std::exception& error) {
            LinkLog(name_, std::string("message handling failed: ") + error.what());
        }
    }
    dispatching_ = false;
}

void LinkChannel::PollWaiting() {
    socket_.PollData();
    take();
    dispatch();
}

void LinkChannel::DropWaitingGameStates() {
    // What the poll brings is only queued here, never handled before it is sorted.
    const bool nested = dispatching_;
    dispatching_ = true;
    socket_.PollData();
    take();
    dispatching_ = nested;
    // Its rest may come late; it was sent as early as the whole ones dropped here.
    framer_.DropPendingGameState();
    std::erase_if(waiting_, [this](const Frame& frame) {
        if (frame.Kind != MessageKind::GameState)
            return false;
        LinkLog(name_, "dropped a game state sent before the own report arrived");
        return true;
    });
    dispatch();
}

} // namespace torvane
