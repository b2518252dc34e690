#pragma once

#include <QtCore/QChar>
#include <QtCore/QMap>
#include <QtCore/QString>

// Paths stored by the suite (settings, system files, report files) were written on
// Windows: backslashes, drive letters. These helpers turn them into local paths.

// A stored path as a local one: every "\" becomes "/"; a leading drive letter ("X:")
// is replaced by the folder the drive map gives for it, else by the root "/".
// "C:\MORVEK\Daten" -> "/MORVEK/Daten", or "/srv/morvek/Daten" with C mapped there.
// Paths without a drive letter only get their separators changed.
QString LocalPath(const QString &storedPath);

// The drive map: drive letter (either case) -> local folder. Replaces the whole map.
void SetDriveMap(const QMap<QChar, QString> &map);
QMap<QChar, QString> DriveMap();

// The entry of folder dir whose name equals name without regard to case ("TTSMA" finds
// "ttsma" or "Ttsma"); an exact match wins. The full path, or empty when there is none.
QString FindFileCaseInsensitive(const QString &dir, const QString &name);

// The full path of an ODBC driver library ("libsqlite3odbc.so") in the folders Debian and
// other distributions install drivers to; empty when it is in none of them.
QString FindOdbcDriverLibrary(const QString &fileName);
