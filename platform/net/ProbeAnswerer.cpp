#include "ProbeAnswerer.h"

#include <QHostAddress>

namespace torvane::net {

ProbeAnswerer::ProbeAnswerer(std::function<QByteArray()> answer, QObject* parent)
    : QObject(parent), answer_(std::move(answer)) {
    connect(&server_, &QTcpServer::newConnection, this, &ProbeAnswerer::onConnection);
}

bool ProbeAnswerer::Listen(const QString& address, quint16 port) {
    Close();
    return server_.listen(QHostAddress(address), port);
}

void ProbeAnswerer::Close() {
    server_.close();
    if (current_) {
        current_->abort();
        current_->deleteLater();
        current_ = nullptr;
    }
}

QString ProbeAnswerer::ListenAddress() const {
    return server_.serverAddress().toString();
}

void ProbeAnswerer::onConnection() {
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        if (current_) {
            current_->abort();
            current_->deleteLater();
        }
        current_ = next;
        answered_ = false;
        connect(next, &QTcpSocket::readyRead, this, &ProbeAnswerer::onData);
        connect(next, &QTcpSocket::bytesWritten, next, [next] {
            if (next->bytesToWrite() == 0)
                next->disconnectFromHost();
        });
        connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
    }
}

void ProbeAnswerer::onData() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    socket->readAll(); // what a probe says is never read: any data asks for the answer
    if (socket != current_ || answered_)
        return;
    answered_ = true;
    socket->write(answer_());
    // Out at once: a prober that shut its sending side after the probe ends the
    // link as soon as that end is read, and a write still buffered would be lost.
    socket->flush();
}

} // namespace torvane::net
