#pragma once

// One short TCP conversation of game discovery: connect, send a text, gather what
// comes back until the other side closes or pauses, within a time and size limit
// (a reply may come in several reads). With replies discarded it is a link that
// only sends (the game-list registration).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace torvane::net {

class TextLink : public QObject {
    Q_OBJECT
public:
    explicit TextLink(QObject* parent = nullptr);

    struct Limits {
        int pauseMs = 300;   // a reply ends after this long without data
        int totalMs = 10000; // and at the latest this long after the connect
        qsizetype maxBytes = 16384;
    };
    void SetLimits(Limits limits) { limits_ = limits; }
    // Incoming data is thrown away and never ends the link.
    void SetDiscardReplies(bool discard) { discard_ = discard; }

    // Closes what was open and connects to host:port; greeting goes out once the link
    // is made. False when the contact guard refuses the host.
    bool Open(const QString& host, quint16 port, const QByteArray& greeting);
    // Sends on the open link; false (and nothing sent) when it is not connected.
    bool Send(const QByteArray& bytes);
    void Close();
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

signals:
    // The reply as gathered, and the peer's address as dotted IPv4.
    void replied(QByteArray reply, QString peer);
    // The link could not be made or broke before any reply.
    void failed();

private:
    void onConnected();
    void onData();
    void finish();

    QTcpSocket socket_;
    QTimer pause_;
    QTimer total_;
    QByteArray reply_;
    QByteArray greeting_;
    Limits limits_;
    bool discard_ = false;
};

// A peer's address as dotted IPv4 ("::ffff:1.2.3.4" becomes "1.2.3.4").
QString DottedPeer(const QTcpSocket& socket);

} // namespace torvane::net
