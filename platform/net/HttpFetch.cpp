/*
 * Runs one GET at a time and reports its outcome through finished(). Fetch checks the url and
 * starts the request and the timer; completion, too much data or the time-out then leads to end().
 * Arriving data does not restart the timer, so it limits the whole fetch.
 */
#include "HttpFetch.h"

#include "ContactGuard.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace torvane::net {

HttpFetch::HttpFetch(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { end(std::nullopt); });
}

HttpFetch::~HttpFetch() {
    Abort();
}

bool HttpFetch::Fetch(const QString& url) {
    if (Busy())
        return false;
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() ||
        (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")) ||
        target.host().isEmpty() || !MayContact(target.host()))
        return false;
    QNetworkRequest request(target);
    // A redirect then arrives as a 3xx status, which onFinished reports as nothing; followed, it
    // could reach a host MayContact never saw.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    body_.clear();
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpFetch::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpFetch::onFinished);
    timeout_.start(timeoutMs_);
    return true;
}

void HttpFetch::Abort() {
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        timeout_.stop();
        // abort() emits the reply's finished() at once, so the reply is cut off from this object
        // first; otherwise onFinished would run with reply_ already null.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpFetch::onReadyRead() {
    body_ += reply_->readAll();
    if (body_.size() > MaxBytes)
        end(std::nullopt);
}

void HttpFetch::onFinished() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply_->error() != QNetworkReply::NoError || status != 200) {
        end(std::nullopt);
        return;
    }
    body_ += reply_->readAll();
    end(body_.size() > MaxBytes ? std::nullopt : std::optional<QByteArray>(body_));
}

void HttpFetch::end(std::optional<QByteArray> body) {
    // Clears the request before reporting, so a slot on finished() can already start the next
    // Fetch.
    Abort();
    emit finished(std::move(body));
}

} // namespace torvane::net
