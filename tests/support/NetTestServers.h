#pragma once

// Small servers on 127.0.0.1 at a port the system picks, for the tests of the
// discovery links: each accepted connection gets a scripted answer.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <vector>

namespace torvane::test {

// Runs the event queue until done() or the time is up; returns done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Records what each connection sent; answers each connection's first data with the
// pieces given (each piece written separately, a pause between), then closes unless told not to.
class ScriptedServer : public QObject {
public:
    std::vector<QByteArray> pieces;
    int pauseMs = 50;
    bool closeAfter = true;
    std::vector<QByteArray> received; // per connection
    int connections = 0;

    ScriptedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                const size_t index = received.size();
                received.emplace_back();
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    const bool first = received[index].isEmpty();
                    received[index] += socket->readAll();
                    if (first && !pieces.empty())
                        answer(socket, 0);
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString all() const {
        QByteArray text;
        for (const QByteArray& r : received)
            text += r + "|";
        return QString::fromLatin1(text);
    }

private:
    void answer(QTcpSocket* socket, size_t piece) {
        if (piece == pieces.size()) {
            if (closeAfter)
                socket->disconnectFromHost();
            return;
        }
        socket->write(pieces[piece]);
        QTimer::singleShot(pauseMs, socket, [this, socket, piece] { answer(socket, piece + 1); });
    }
    QTcpServer server_;
};

} // namespace torvane::test
