#pragma once

// Downloads for the report engine: report files and pictures given as "http:" addresses.
// The download is synchronous for the caller, but waits in a local event loop, so the
// window keeps painting. A transfer is given up when it exchanges no data for the
// inactivity timeout (30 s), when it has not finished within the total deadline (30 s),
// when the answer announces or delivers more than the size limit (64 MB; the network is read
// through a bounded buffer, so no more than that is taken in), and when it is
// redirected to another scheme, host or port (a redirect on the same server is followed,
// at most 5 times); the limits hold for every answer, whatever its status, and for all the
// answers of one download together. Failures never raise: the result
// is false and LastDownloadError() says why, in the texts the report engine has always
// used.

#include <QtCore/QByteArray>
#include <QtCore/QString>

// True for a web address as reports give them: beginning exactly with "http:".
bool IsWebAddress(const QString &name);

// Reads the resource at url into stream (replacing its bytes). contentType, when not empty,
// must occur in the upper-cased content type of the answer ("IMAGE", "TEXT"); requireSize
// refuses an answer without a content length.
bool LoadStreamFromURL(const QString &url, const QString &contentType, QByteArray &stream,
                       bool requireSize);

// The text of the last failed download.
QString LastDownloadError();

// The limits of a download; tests shorten them.
struct TDownloadLimits
{
    int InactivityMs = 30000; // without data
    int TotalMs = 30000;      // from the request to the last byte
    qint64 MaxBytes = qint64(64) << 20;
};
TDownloadLimits DownloadLimits();
// Sets the limits; a value of 0 or below takes the default.
void SetDownloadLimits(const TDownloadLimits &limits);
