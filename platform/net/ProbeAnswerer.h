#pragma once

// Answers game probes: listens on a port and gives each connection one answer to
// its first data, then closes it. A new connection drops the one still being
// answered, so a slow prober cannot hold the answerer.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace torvane::net {

class ProbeAnswerer : public QObject {
    Q_OBJECT
public:
    // answer builds the reply from the current state each time.
    ProbeAnswerer(std::function<QByteArray()> answer, QObject* parent = nullptr);

    // Stops listening and drops the connection, then listens on address:port (0: any
    // free port). False when the port cannot be had.
    bool Listen(const QString& address, quint16 port);
    void Close();
    quint16 Port() const { return server_.serverPort(); }
    bool Listening() const { return server_.isListening(); }
    QString ListenAddress() const;

private:
    void onConnection();
    void onData();

    std::function<QByteArray()> answer_;
    QTcpServer server_;
    QPointer<QTcpSocket> current_;
    bool answered_ = false;
};

} // namespace torvane::net
