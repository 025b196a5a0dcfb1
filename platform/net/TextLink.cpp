/*
 * Runs one exchange at a time over a reused socket: Open connects, onConnected sends the greeting,
 * onData gathers the reply, and finish closes the link and emits replied or failed. Either timer,
 * the other side's close, a socket error or a full buffer leads to finish. With replies discarded
 * no timer is started, and finish does nothing while the link is connected.
 */
#include "TextLink.h"

#include "ContactGuard.h"

#include <QHostAddress>

namespace torvane::net {

TextLink::TextLink(QObject* parent) : QObject(parent) {
    pause_.setSingleShot(true);
    total_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &TextLink::finish);
    connect(&total_, &QTimer::timeout, this, &TextLink::finish);
    connect(&socket_, &QTcpSocket::connected, this, &TextLink::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &TextLink::onData);
    connect(&socket_, &QTcpSocket::disconnected, this, &TextLink::finish);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A remote close is skipped because the disconnected signal follows and calls finish.
        if (error != QAbstractSocket::RemoteHostClosedError)
            finish();
    });
}

bool TextLink::Open(const QString& host, quint16 port, const QByteArray& greeting) {
    Close();
    if (host.isEmpty() || !MayContact(host))
        return false;
    greeting_ = greeting;
    socket_.connectToHost(host, port);
    if (!discard_)
        total_.start(limits_.totalMs);
    return true;
}

bool TextLink::Send(const QByteArray& bytes) {
    return Connected() && socket_.write(bytes) == bytes.size();
}

void TextLink::Close() {
    pause_.stop();
    total_.stop();
    reply_.clear();
    // The abort's own disconnect must not end the conversation a second time.
    socket_.blockSignals(true);
    socket_.abort();
    socket_.blockSignals(false);
}

void TextLink::onConnected() {
    if (!greeting_.isEmpty())
        socket_.write(greeting_);
}

void TextLink::onData() {
    const QByteArray data = socket_.readAll();
    if (discard_)
        return;
    // With 16000 of 16384 bytes held, only 384 bytes of the next read are kept, and the reply ends
    // at once.
    reply_ += data.left(limits_.maxBytes - reply_.size());
    if (reply_.size() >= limits_.maxBytes)
        finish();
    else
        pause_.start(limits_.pauseMs);
}

void TextLink::finish() {
    if (discard_ && socket_.state() == QAbstractSocket::ConnectedState)
        return;
    // Reply and peer are copied first because Close clears both. The signal comes last, so a
    // handler may call Open again.
    const QByteArray reply = reply_;
    const QString peer = DottedPeer(socket_);
    const bool answered = !reply.isEmpty();
    Close();
    if (answered)
        emit replied(reply, peer);
    else
        emit failed();
}

QString DottedPeer(const QTcpSocket& socket) {
    bool mapped = false;
    // mapped reports whether the conversion worked; a true IPv6 peer gives an empty string.
    const quint32 ipv4 = socket.peerAddress().toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : QString();
}

} // namespace torvane::net
