#include "reportengine/uInternet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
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
enum class Stop { None, TooLarge, Deadline };

int port(const QUrl &url)
{
    return url.port(url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// Redirects followed at most; one more fails the download.
constexpr int kMaxRedirects = 5;

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// One answer of a download; a redirect is not followed by the network layer but by the
// caller, so that every answer is read through the same bounded buffer.
struct Answer
{
    // A session of its own: the answer after a redirect comes on a fresh connection, whose
    // socket is bounded from its first byte; a connection kept alive from the redirect could
    // take in a flood before the bound reached it.
    std::unique_ptr<QNetworkAccessManager> session;
    std::unique_ptr<QNetworkReply> reply; // a child of the session: goes first
    QByteArray body;                      // of an answer with status 200 only
    Stop stopped = Stop::None;

    Answer() = default;
    Answer(Answer &&) = default;
    Answer &operator=(Answer &&other) noexcept
    {
        reply.reset();
        session = std::move(other.session);
        reply = std::move(other.reply);
        body = std::move(other.body);
        stopped = other.stopped;
        return *this;
    }
};

// Asks for address and reads its answer. received holds what every answer of the download
// took in, kept or not, against the one size limit; started is the download's start, against
// the one deadline.
Answer fetch(const QUrl &address, const TDownloadLimits &limits, const QElapsedTimer &started,
             qint64 &received)
{
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"TestIL"_s);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(limits.InactivityMs);

    Answer answer;
    answer.session = std::make_unique<QNetworkAccessManager>();
    answer.reply.reset(answer.session->get(request));
    QNetworkReply *reply = answer.reply.get();
    // Without a bound the network thread reads whatever the server sends while this one
    // is busy; bounded, it stops reading until this one has taken the data, so a flood is
    // cut off at the size limit.
    reply->setReadBufferSize(kReadBufferBytes);
    QObject listening; // ends the connections below when this answer is read
    const auto stop = [&](Stop why) {
        if (answer.stopped == Stop::None)
            answer.stopped = why;
        reply->abort();
    };
    // the announced length first, then what arrives, against the limit
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &listening, [&] {
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (ok && length > limits.MaxBytes - received)
            stop(Stop::TooLarge);
    });
    // Whatever arrives is taken from the reply at once (left there, it would pile up without
    // limit) and counts against the limit, whatever the answer's status; the deadline is
    // checked here too, since a flood of data may hold the timer back.
    const auto take = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray data = reply->read(limits.MaxBytes - received + 1);
        received += data.size();
        if (!status.isValid() || status.toInt() == 200)
            answer.body += data; // an answer refused by its status keeps no body
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &listening, [&] {
        if (answer.stopped != Stop::None)
            return;
        take();
        if (received > limits.MaxBytes)
            stop(Stop::TooLarge);
        else if (started.hasExpired(limits.TotalMs))
            stop(Stop::Deadline);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { stop(Stop::Deadline); });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        deadline.start(int(std::max<qint64>(0, limits.TotalMs - started.elapsed())));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (answer.stopped == Stop::None && reply->isOpen()) {
        take(); // what the last signal left (a reply that failed is closed)
        if (received > limits.MaxBytes)
            answer.stopped = Stop::TooLarge;
    }
    return answer;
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
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty())
        return fail(u"Cannot open http connection"_s);
    const TDownloadLimits limits = DownloadLimits();

    QElapsedTimer started;
    started.start();
    qint64 received = 0; // of every answer, kept or not
    Answer answer = fetch(address, limits, started, received);
    // a redirect only within the same server and scheme, under the same limits
    for (int redirects = 0; answer.stopped == Stop::None; ++redirects) {
        const QVariant target =
            answer.reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!target.isValid())
            break;
        const QUrl to = answer.reply->url().resolved(target.toUrl());
        if (!sameServer(to, address) || redirects == kMaxRedirects)
            return fail(u"Cannot open URL "_s + url);
        answer = fetch(to, limits, started, received);
    }
    QNetworkReply *reply = answer.reply.get();

    switch (answer.stopped) {
    case Stop::TooLarge:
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
    stream = std::move(answer.body);
    return true;
}
