#pragma once

// A Winsock-style TCP socket control over Qt Network, as the game link uses it:
// one object either listens or carries one connection. The events are Qt signals
// (Connect and Close are called Connected and Closed, beside the methods of those
// names). Closed is raised only when the other side closes or resets the link, never for
// our own Close(); a send on a link that is not connected returns false.

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <string>

namespace torvane::net {

enum class SocketState { Closed, Listening, Connecting, Connected };

class TcpSocket : public QObject {
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    // The port to listen on (0: any free one); after Listen the port in use.
    void SetLocalPort(int port) { localPort_ = port; }
    int LocalPort() const;
    // Listens on the local port and address ("" or "0.0.0.0": every address).
    bool Listen(const std::string& address = {});
    // Takes a request raised by a listener's ConnectionRequest into this control.
    // A request nobody accepts during its event is closed.
    bool Accept(int requestId);
    // Starts a connection; Connect or Error follows.
    void Connect(const std::string& host, int port);
    // Queues the bytes and pushes them to the network at once; false (and nothing
    // sent) when the link is not connected.
    bool SendData(const std::string& bytes);
    // Every byte received and not yet taken.
    std::string GetData();
    // Collects what waits in the system's buffer now, without waiting; a DataArrival
    // may run inside the call.
    void PollData();
    void Close();

    SocketState State() const;
    std::string RemoteHostIP() const;
    int RemotePort() const;

signals:
    void ConnectionRequest(int requestId);
    void Connected();
    void DataArrival(qint64 bytesTotal);
    void SendComplete();
    void Closed();
    void Error(int number, QString description);

private:
    void adopt(QTcpSocket* socket);
    void release();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onNewConnection();

    int localPort_ = 0;
    QPointer<QTcpServer> server_;
    QPointer<QTcpSocket> socket_;
    bool closeRaised_ = false;
};

} // namespace torvane::net
