#pragma once

// One web page fetched in the background: one request at a time, a time-out, no
// redirects and a size cap, so a slow or hostile page never blocks or floods the game.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace torvane::net {

class HttpFetch : public QObject {
    Q_OBJECT
public:
    explicit HttpFetch(QObject* parent = nullptr);
    ~HttpFetch() override;

    static constexpr int DefaultTimeoutMs = 5000;
    static constexpr qsizetype MaxBytes = 4096;
    void SetTimeout(int ms) { timeoutMs_ = ms; }

    // Starts fetching url. False (and nothing fetched) while a fetch runs, for an
    // empty url, one that is not http or https, or a host the contact guard refuses; a started fetch
    // always ends in finished().
    bool Fetch(const QString& url);
    bool Busy() const { return !reply_.isNull(); }
    void Abort();

signals:
    // The page's body, or nothing on an error, a redirect, the time-out or too many bytes.
    void finished(std::optional<QByteArray> body);

private:
    void onReadyRead();
    void onFinished();
    void end(std::optional<QByteArray> body);

    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
    QTimer timeout_;
    QByteArray body_;
    int timeoutMs_ = DefaultTimeoutMs;
};

} // namespace torvane::net
