#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Our own tables for the two 8-bit code pages of the suite's files: Windows-1252
// ("ANSI": records, settings, streams) and CP850 ("OEM": raw printer output).
namespace Cp1252 {
QString toUnicode(const QByteArray &bytes);
QByteArray fromUnicode(const QString &text, char replacement = '?');
QChar toUnicode(char byte);
char fromUnicode(QChar ch, char replacement = '?');
bool canEncode(QChar ch);
} // namespace Cp1252

namespace Cp850 {
QString toUnicode(const QByteArray &bytes);
QByteArray fromUnicode(const QString &text, char replacement = '?');
} // namespace Cp850
