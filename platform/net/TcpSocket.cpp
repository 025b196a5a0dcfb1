/*
 * Wraps one Qt socket or one listening server at a time and turns its signals into this control's
 * events. Listen raises each incoming connection as a numbered request, which a handler takes with
 * Accept, on this or another TcpSocket, while the signal runs. Accept and Connect both pass their
 * socket to adopt, which wires the events. Each change of role first goes through release, which
 * cuts the old socket off before closing it. The request table is shared by all instances without
 * a lock, so they belong on one thread.
 */
#include "TcpSocket.h"

#include "ContactGuard.h"

#include <QHostAddress>
#include <QTimer>
#include <map>

namespace torvane::net {

namespace {

// Connections a listener has raised and nobody has accepted yet, by request id.
std::map<int, QPointer<QTcpSocket>>& pendingRequests() {
    // An entry turns null when Qt deletes its socket, for instance together with the server that
    // is its parent, so users of the table test for that.
    static std::map<int, QPointer<QTcpSocket>> requests;
    return requests;
}

int nextRequestId() {
    // Shared by all listeners, so an id names one request in the common table; the first id is 1.
    static int id = 0;
    return ++id;
}

} // namespace

TcpSocket::TcpSocket(QObject* parent) : QObject(parent) {}

TcpSocket::~TcpSocket() {
    // The released socket has no parent, so it outlives this object and can still deliver what was
    // sent.
    Close();
}

int TcpSocket::LocalPort() const {
    if (server_ && server_->isListening())
        return server_->serverPort();
    // localPort_ itself is never overwritten here, so a control set to port 0 gets a newly chosen
    // port at each Listen.
    if (socket_)
        return socket_->localPort();
    return localPort_;
}

bool TcpSocket::Listen(const std::string& address) {
    Close();
    QHostAddress bindTo = QHostAddress::Any;
    // An address that cannot be parsed gives false without an Error event, while a failed bind
    // raises Error first. The previous link is closed in both cases.
    if (!address.empty() && address != "0.0.0.0" &&
        !bindTo.setAddress(QString::fromStdString(address)))
        return false;
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &TcpSocket::onNewConnection);
    if (!server_->listen(bindTo, static_cast<quint16>(localPort_))) {
        emit Error(static_cast<int>(server_->serverError()), server_->errorString());
        release();
        return false;
    }
    return true;
}

void TcpSocket::onNewConnection() {
    // server_ is tested again each round because a handler may Accept on this very object, which
    // closes the listener and ends the loop.
    while (QTcpSocket* incoming = server_ ? server_->nextPendingConnection() : nullptr) {
        const int id = nextRequestId();
        pendingRequests()[id] = incoming;
        emit ConnectionRequest(id);
        // Not accepted during its event: the request is turned away.
        auto left = pendingRequests().find(id);
        // Accept erases the entry it takes, so an id still found here was taken by no handler.
        if (left != pendingRequests().end()) {
            if (left->second)
                left->second->abort(), left->second->deleteLater();
            pendingRequests().erase(left);
        }
    }
}

bool TcpSocket::Accept(int requestId) {
    auto found = pendingRequests().find(requestId);
    if (found == pendingRequests().end() || !found->second)
        return false;
    QTcpSocket* socket = found->second;
    pendingRequests().erase(found);
    // If this object is the listener itself, its server is only marked for deletion here, so
    // setParent can still take the socket away from it in time.
    Close();
    socket->setParent(this);
    adopt(socket);
    // Bytes that came with the connection are announced like any later ones.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, guard = QPointer<QTcpSocket>(socket)] {
            // Before the timer fires the control may have moved to another socket or the bytes may
            // have been read; then nothing is announced.
            if (guard && guard == socket_ && socket_->bytesAvailable() > 0)
                emit DataArrival(socket_->bytesAvailable());
        });
    return true;
}

void TcpSocket::Connect(const std::string& host, int port) {
    Close();
    if (!MayContact(QString::fromStdString(host))) {
        // Refused like a host nobody answers for, and as late as a real refusal.
        QTimer::singleShot(0, this, [this] {
            emit Error(static_cast<int>(QAbstractSocket::HostNotFoundError),
                       QStringLiteral("only this machine may be contacted"));
        });
        return;
    }
    auto* socket = new QTcpSocket(this);
    adopt(socket);
    // Wired only for outgoing sockets, since an accepted one is already connected when it is
    // adopted.
    connect(socket, &QTcpSocket::connected, this, [this] { emit Connected(); });
    socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void TcpSocket::adopt(QTcpSocket* socket) {
    socket_ = socket;
    closeRaised_ = false;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (socket_)
            emit DataArrival(socket_->bytesAvailable());
    });
    // Qt may report one send in several portions. SendComplete waits for an empty write buffer, so
    // several sends can also share one event.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_ && socket_->bytesToWrite() == 0)
            emit SendComplete();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, &TcpSocket::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &TcpSocket::onDisconnected);
}

void TcpSocket::onSocketError(QAbstractSocket::SocketError error) {
    // The other side closing or resetting the link is its Close, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return onDisconnected();
    // A poll that found nothing waiting reports a time-out; the link is fine.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    const QString text = socket_ ? socket_->errorString() : QString();
    emit Error(static_cast<int>(error), text);
}

// A remote close can arrive twice, as RemoteHostClosedError and as disconnected; closeRaised_ lets
// only the first raise Closed. socket_ stays set, so GetData can still take bytes received before
// the end.
void TcpSocket::onDisconnected() {
    if (closeRaised_ || !socket_)
        return;
    closeRaised_ = true;
    emit Closed();
}

bool TcpSocket::SendData(const std::string& bytes) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        return false;
    // Without this the bytes would wait in Qt's buffer for the event loop.
    socket_->flush();
    return true;
}

std::string TcpSocket::GetData() {
    if (!socket_)
        return {};
    const QByteArray data = socket_->readAll();
    // The explicit size keeps zero bytes inside the data.
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void TcpSocket::PollData() {
    // Reads without the event loop: new bytes raise readyRead, which adopt has tied to
    // DataArrival.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->waitForReadyRead(0);
}

void TcpSocket::Close() {
    release();
}

void TcpSocket::release() {
    if (socket_) {
        QTcpSocket* socket = socket_;
        // Cleared and disconnected before the shutdown, so our own close raises no Closed and a
        // nested call finds nothing to release.
        socket_ = nullptr;
        socket->disconnect(this);
        // A graceful end lets what was sent arrive before the end of file; the
        // socket goes away once it is down, or after a short grace.
        socket->setParent(nullptr);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the timer dies with it if it is deleted sooner.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(), socket->deleteLater(); });
        socket->disconnectFromHost();
        // A socket that was never connected emits no disconnected signal, so it is deleted here; a
        // repeated deleteLater does no harm.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    }
    if (server_) {
        QTcpServer* server = server_;
        server_ = nullptr;
        server->close();
        // Deferred because release can run inside this server's own newConnection signal.
        server->deleteLater();
    }
}

SocketState TcpSocket::State() const {
    if (server_ && server_->isListening())
        return SocketState::Listening;
    if (!socket_)
        return SocketState::Closed;
    switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
        return SocketState::Connected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return SocketState::Connecting;
    // A link that is still shutting down also counts as Closed.
    default:
        return SocketState::Closed;
    }
}

std::string TcpSocket::RemoteHostIP() const {
    return socket_ ? socket_->peerAddress().toString().toStdString() : std::string();
}

int TcpSocket::RemotePort() const {
    return socket_ ? socket_->peerPort() : 0;
}

} // namespace torvane::net
