#include "reportengine/uInternet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace uInternetDetail {

struct State
{
    QString lastError;
    TDownloadLimits limits;
};

State &state()
{
    static State s;
    return s;
}

bool fail(const QString &text)
{
    state().lastError = text;
    return false;
}

constexpr qint64 kReadBufferBytes = qint64(64) << 10;

// Why a transfer was given up before its end.
enum class Stop { None, TooLarge, Redirect, Deadline };

int port(const QUrl &url)
{
    return url.port(url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace uInternetDetail

bool IsWebAddress(const QString &name)
{
    return name.startsWith(u"http:"_s);
}

QString LastDownloadError()
{
    return uInternetDetail::state().lastError;
}

TDownloadLimits DownloadLimits()
{
    return uInternetDetail::state().limits;
}

void SetDownloadLimits(const TDownloadLimits &limits)
{
    const TDownloadLimits defaults;
    TDownloadLimits &l = uInternetDetail::state().limits;
    l.InactivityMs = limits.InactivityMs > 0 ? limits.InactivityMs : defaults.InactivityMs;
    l.TotalMs = limits.TotalMs > 0 ? limits.TotalMs : defaults.TotalMs;
    l.MaxBytes = limits.MaxBytes > 0 ? limits.MaxBytes : defaults.MaxBytes;
}

bool LoadStreamFromURL(const QString &url, const QString &contentType, QByteArray &stream,
                       bool requireSize)
{
    using namespace uInternetDetail;
    if (!QCoreApplication::instance())
        return fail(u"Cannot open internet session"_s);
    QNetworkAccessManager session;
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty())
        return fail(u"Cannot open http connection"_s);
    const TDownloadLimits limits = DownloadLimits();

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"TestIL"_s);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(limits.InactivityMs);

    QElapsedTimer started;
    started.start();
    std::unique_ptr<QNetworkReply> reply(session.get(request));
    // Without a bound the network thread reads whatever the server sends while this one
    // is busy; bounded, it stops reading until this one has taken the data, so a flood is
    // cut off at the size limit.
    reply->setReadBufferSize(kReadBufferBytes);
    QByteArray body;
    qint64 received = 0; // of every answer, kept or not
    Stop stopped = Stop::None;
    const auto stop = [&](Stop why) {
        if (stopped == Stop::None)
            stopped = why;
        reply->abort();
    };
    // the announced length first, then what arrives, against the limit
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (ok && length > limits.MaxBytes)
            stop(Stop::TooLarge);
    });
    // Whatever arrives is taken from the reply at once (left there, it would pile up without
    // limit) and counts against the limit, whatever the answer's status; the deadline is
    // checked here too, since a flood of data may hold the timer back.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        if (stopped != Stop::None)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray data = reply->read(limits.MaxBytes - received + 1);
        received += data.size();
        if (!status.isValid() || status.toInt() == 200)
            body += data; // an answer refused by its status keeps no body
        if (received > limits.MaxBytes)
            stop(Stop::TooLarge);
        else if (started.hasExpired(limits.TotalMs))
            stop(Stop::Deadline);
    });
    // a redirect only within the same server and scheme
    QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl &target) {
        const QUrl to = address.resolved(target);
        if (to.scheme().compare(address.scheme(), Qt::CaseInsensitive) == 0 &&
            to.host().compare(address.host(), Qt::CaseInsensitive) == 0 &&
            port(to) == port(address)) {
            body.clear();
            Q_EMIT reply->redirectAllowed();
        } else {
            stop(Stop::Redirect);
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { stop(Stop::Deadline); });

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        deadline.start(limits.TotalMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    switch (stopped) {
    case Stop::TooLarge:
    case Stop::Redirect:
        return fail(u"Cannot open URL "_s + url);
    case Stop::Deadline:
        return fail(u"Cannot open http connection"_s);
    case Stop::None:
        break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return fail(u"Cannot open http connection"_s);
    if (status.toInt() != 200)
        return fail(u"Cannot open URL "_s + url);
    if (reply->error() != QNetworkReply::NoError)
        return fail(u"Cannot open http connection"_s);
    if (!contentType.isEmpty()) {
        const QString type = QString::fromLatin1(reply->rawHeader("Content-Type")).toUpper();
        if (!type.contains(contentType))
            return fail(u"Resource is not of image type : "_s + url);
    }
    if (requireSize) {
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || length == 0)
            return fail(u"Size is 0"_s);
    }
    const QByteArray rest = reply->read(limits.MaxBytes - received + 1);
    received += rest.size();
    body += rest;
    if (received > limits.MaxBytes)
        return fail(u"Cannot open URL "_s + url);
    stream = std::move(body);
    return true;
}
