#pragma once

// Downloads for the report engine: report files and pictures given as "http:" addresses.
// The download is synchronous for the caller, but waits in a local event loop, so the
// window keeps painting; a transfer that exchanges no data for the timeout (30 s) is given
// up. Failures never raise: the result is false and LastDownloadError() says why, in the
// texts the report engine has always used.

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

// Milliseconds without data after which a transfer is given up; tests shorten it.
int DownloadTimeout();
void SetDownloadTimeout(int milliseconds);
