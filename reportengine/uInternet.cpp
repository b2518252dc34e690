#include "reportengine/uInternet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace uInternetDetail {

constexpr int DefaultTimeout = 30000;

struct State
{
    QString lastError;
    int timeout = DefaultTimeout;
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

} // namespace uInternetDetail

bool IsWebAddress(const QString &name)
{
    return name.startsWith(u"http:"_s);
}

QString LastDownloadError()
{
    return uInternetDetail::state().lastError;
}

int DownloadTimeout()
{
    return uInternetDetail::state().timeout;
}

void SetDownloadTimeout(int milliseconds)
{
    uInternetDetail::state().timeout =
        milliseconds > 0 ? milliseconds : uInternetDetail::DefaultTimeout;
}

bool LoadStreamFromURL(const QString &url, const QString &contentType, QByteArray &stream,
                       bool requireSize)
{
    using uInternetDetail::fail;
    if (!QCoreApplication::instance())
        return fail(u"Cannot open internet session"_s);
    QNetworkAccessManager session;
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty())
        return fail(u"Cannot open http connection"_s);

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"TestIL"_s);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(DownloadTimeout());

    std::unique_ptr<QNetworkReply> reply(session.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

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
    stream = reply->readAll();
    return true;
}
