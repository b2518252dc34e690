#pragma once

// What the dataset layer's native SQLite engine shares with the SQLite ODBC driver it stands
// in for: which file a connection names (the driver's own attributes, from the connection
// text or the data source), how a declared column type becomes an SQL type, and how a
// stored value is read as a number, truth value, date or time. The engine itself is in
// DatabaseSqlite.cpp; these rules are here so that they can be tested one by one.

#include <QtCore/QString>

#include <optional>

namespace Sqlite {

// Whether a connection to SQLite's ODBC driver is served natively. The connection's parameter
// line "SQLITE ENGINE=ODBC" (or "=NATIVE"; its value is given here) decides; without it the
// environment variable MORVEK_SQLITE_ENGINE does ("odbc"); else it is served natively.
bool NativeWanted(const QString &connectionSetting);

// What TDatabase::OdbcDriverName gives for a connection served natively.
extern const QString NativeDriverName;

// The database file and the driver's settings of one connection.
struct TTarget
{
    QString file;
    int busyTimeoutMs = 100000; // "Timeout"
    bool noCreate = false;      // "NoCreat": a missing file is an error, not a new database
};

// The target when the connection text (as handed to the driver) leads to SQLite's ODBC
// driver, either by "DRIVER=" or through a data source ("DSN=", its entries in odbc.ini);
// nullopt for any other driver or when the text names neither.
std::optional<TTarget> TargetOf(const QString &connectionText);

// A declared column type as the driver reports it: the ODBC SQL type and column size.
struct TColumnType
{
    int sqlType = 0;
    unsigned long size = 0;
};
// declType may be null (an expression): a text column of 255 characters.
TColumnType ColumnTypeOf(const char *declType);

// A stored text read as the driver reads it for a numeric column: leading blanks, a sign,
// "0x" for hexadecimal and a leading zero for octal (integers); the number ends at the
// first character that does not belong to it; nullopt when there is no number at all.
std::optional<qint64> TextToInteger(const char *text);
std::optional<double> TextToFloat(const char *text);
// A truth value: text starting with a digit is true when its number is not zero; else
// "yes", "y", "true" and "on" (in any case) are true, everything else false.
bool TextToBoolean(const char *text);

struct TStamp
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};
// "YYYY-MM-DD" (also with one-digit month and day), optionally followed by a time; false
// for anything else or a day that does not exist.
bool TextToDate(const char *text, TStamp &stamp);
// "HH:MM[:SS]", also the time part of a date-time text.
bool TextToTime(const char *text, TStamp &stamp);
// A date with an optional time ("HH:MM:SS", after a blank or "T", with a fraction of a second
// read to the millisecond), or a time alone (then on today's date).
bool TextToTimestamp(const char *text, TStamp &stamp);

// A binary value shown in a text column: "X'4142'".
QString BlobAsText(const void *data, int length);

} // namespace Sqlite
