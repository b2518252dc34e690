/*
 * Reads the text forms that SQLite's ODBC driver understands and turns them into typed values.
 * TargetOf splits a connection text into attributes, fills what is absent from the data source's
 * profile entries, and gives a target only when the driver turns out to be the SQLite one.
 * ColumnTypeOf matches a declared type by its beginning, so the order of its tests is part of the
 * rule. The TextTo functions move a pointer through a C string; the date and time ones build a
 * local stamp first, so the caller's stamp changes only on success. Apart from two constants made
 * once, no state is kept between calls.
 */
#include "platform/SqliteEngine.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QStringList>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

using namespace Qt::Literals::StringLiterals;

namespace Sqlite {

namespace {

// "KEY=VALUE;..." with braced values ("}}" inside braces is one "}"); keys in upper case.
QList<std::pair<QString, QString>> attributes(const QString &text)
{
    // Pairs keep the order of the text and repeated names stay in the list; TargetOf decides which
    // one counts.
    QList<std::pair<QString, QString>> result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        // Without another "=" no further pair can follow, so the rest of the text is dropped.
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        QString value;
        qsizetype j = eq + 1;
        // Inside braces a ";" belongs to the value: "{a;b}}c}" gives a;b}c. A value whose brace is
        // not closed runs to the end of the text.
        if (j < n && text.at(j) == u'{') {
            ++j;
            while (j < n) {
                if (text.at(j) == u'}') {
                    if (j + 1 < n && text.at(j + 1) == u'}') {
                        value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            // Whatever stands between the closing brace and the next ";" is skipped, so the next
            // key starts clean.
            const qsizetype semi = text.indexOf(u';', j);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = text.indexOf(u';', j);
            value = text.mid(j, (semi < 0 ? n : semi) - j);
            i = semi < 0 ? n : semi + 1;
        }
        if (!key.isEmpty())
            result.append({key, value});
    }
    return result;
}

// Looks up one entry of an ODBC profile file; a missing or empty entry gives an empty string. The
// buffer starts zeroed and its last byte is not offered to the call, so strlen finds an end even
// when the value fills it.
QString profileValue(const QString &section, const char *key, const char *file)
{
    char buffer[4096] = {};
    const QByteArray name = section.toUtf8();
    const int length =
        SQLGetPrivateProfileString(name.constData(), key, "", buffer, sizeof buffer - 1, file);
    if (length <= 0)
        return QString();
    return QString::fromUtf8(buffer, int(std::strlen(buffer))).trimmed();
}

// SQLite's own ODBC driver (version 3): by its registered name or its library.
bool isSqliteDriver(const QString &driver)
{
    // A library path such as "/usr/lib/libsqlite3odbc.so" matches here without a lookup. Another
    // text with a slash is a path to some other library; only a plain name is looked up for its
    // library.
    if (driver.contains(u"sqlite3"_s, Qt::CaseInsensitive))
        return true;
    if (driver.contains(u'/'))
        return false;
    return profileValue(driver, "Driver", "odbcinst.ini")
        .contains(u"sqlite3odbc"_s, Qt::CaseInsensitive);
}

// The C locale, made once and kept until the process ends, so that a decimal point is "." whatever
// locale the process runs in.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Compares the beginning only, so "int" also matches "integer" and "interval"; ColumnTypeOf has to
// test the longer beginnings first.
bool startsWithWord(const char *p, const char *word)
{
    return strncmp(p, word, std::strlen(word)) == 0;
}

// The first number in parentheses of a declared type ("VARCHAR(40)", "NUMERIC(15,2)").
std::optional<unsigned long> declaredSize(const char *type)
{
    // strtol stops at the comma, so "numeric(15,2)" gives 15. Empty parentheses, a word inside
    // them or a negative number give nullopt.
    const char *open = std::strchr(type, '(');
    if (!open)
        return std::nullopt;
    char *end = nullptr;
    const long value = std::strtol(open + 1, &end, 10);
    if (end == open + 1 || value < 0)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

// Digits as a number; p moves past them. -1 when there are none.
int digits(const char *&p)
{
    // Only the first nine digits count towards the value, which keeps it within an int; further
    // digits are passed over so that p still ends behind the whole number.
    int value = 0;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && n < 9) {
        value = value * 10 + (*p - '0');
        ++p;
        ++n;
    }
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
        ++n;
    }
    return n == 0 ? -1 : value;
}

// On failure p stays where reading stopped while stamp is untouched; a caller that wants to try
// another form must start again from the text.
bool parseDatePart(const char *&p, TStamp &stamp)
{
    while (*p == ' ')
        ++p;
    const int y = digits(p);
    if (y < 0 || *p != '-')
        return false;
    ++p;
    const int m = digits(p);
    if (m < 0 || *p != '-')
        return false;
    ++p;
    const int d = digits(p);
    // The calendar check refuses days such as 2023-02-29 before anything is stored.
    if (d < 0 || !QDate::isValid(y, m, d))
        return false;
    stamp.year = y;
    stamp.month = m;
    stamp.day = d;
    return true;
}

// Hours and minutes are required, seconds and fraction optional. Text behind the time is not
// looked at here, and p is left in front of it.
bool parseTimePart(const char *&p, TStamp &stamp)
{
    const int h = digits(p);
    if (h < 0 || *p != ':')
        return false;
    ++p;
    const int n = digits(p);
    if (n < 0)
        return false;
    int s = 0;
    int ms = 0;
    if (*p == ':') {
        ++p;
        s = digits(p);
        if (s < 0)
            return false;
        if (*p == '.') {
            // milliseconds: the first three digits of the fraction
            ++p;
            // Each digit is weighted by its place: ".5" gives 500, ".1239" gives 123, and the
            // digits after the third are skipped below.
            for (int scale = 100; scale > 0 && std::isdigit(static_cast<unsigned char>(*p));
                 scale /= 10)
                ms += (*p++ - '0') * scale;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
    }
    if (h > 23 || n > 59 || s > 59)
        return false;
    stamp.hour = h;
    stamp.minute = n;
    stamp.second = s;
    stamp.msec = ms;
    return true;
}

} // namespace

const QString NativeDriverName = u"sqlite3 (native)"_s;

// The setting goes before the environment variable. Only "odbc", in any case, turns the native
// engine off; an empty or unknown word leaves it on.
bool NativeWanted(const QString &connectionSetting)
{
    QString chosen = connectionSetting.trimmed();
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("MORVEK_SQLITE_ENGINE").trimmed();
    return chosen.compare(u"odbc"_s, Qt::CaseInsensitive) != 0;
}

std::optional<TTarget> TargetOf(const QString &connectionText)
{
    // The flags tell "given but empty" from "not given": an empty "Database=" in the text still
    // keeps the data source's entry out, while an empty DSN or DRIVER is passed over for a later
    // one.
    QString dsn, driver, database, timeout, noCreate;
    bool hasDatabase = false, hasTimeout = false, hasNoCreate = false;
    for (const auto &[key, value] : attributes(connectionText)) {
        // the first of a name counts, as with the driver manager
        if (key == u"DSN"_s && dsn.isEmpty())
            dsn = value;
        else if (key == u"DRIVER"_s && driver.isEmpty())
            driver = value;
        else if (key == u"DATABASE"_s && !hasDatabase)
            database = value, hasDatabase = true;
        else if (key == u"TIMEOUT"_s && !hasTimeout)
            timeout = value, hasTimeout = true;
        else if (key == u"NOCREAT"_s && !hasNoCreate)
            noCreate = value, hasNoCreate = true;
    }
    // A driver named in the text wins; the data source is asked only when there is none.
    if (driver.isEmpty() && !dsn.isEmpty())
        driver = profileValue(dsn, "Driver", "odbc.ini");
    if (driver.isEmpty() || !isSqliteDriver(driver))
        return std::nullopt;
    if (!dsn.isEmpty()) {
        if (!hasDatabase)
            database = profileValue(dsn, "Database", "odbc.ini");
        if (!hasTimeout)
            timeout = profileValue(dsn, "Timeout", "odbc.ini");
        if (!hasNoCreate)
            noCreate = profileValue(dsn, "NoCreat", "odbc.ini");
    }
    TTarget target;
    target.file = database;
    bool ok = false;
    // A timeout that is not a whole number, or is negative, leaves the default of TTarget in
    // place.
    const int ms = timeout.trimmed().toInt(&ok);
    if (ok && ms >= 0)
        target.busyTimeoutMs = ms;
    // The byte array is a named variable because TextToBoolean reads through its pointer.
    const QByteArray flag = noCreate.trimmed().toUtf8();
    target.noCreate = TextToBoolean(flag.constData());
    return target;
}

// The first matching beginning decides, so "inter" stands before "int", "timestamp" before "time"
// and "datetime" before "date". Types that return in the chain have their size settled there; the
// others reach the size rule at the end.
TColumnType ColumnTypeOf(const char *declType)
{
    TColumnType result{SQL_VARCHAR, 255};
    if (!declType)
        return result;
    QByteArray lower(declType);
    lower = lower.toLower();
    const char *p = lower.constData();
    const std::optional<unsigned long> size = declaredSize(p);
    if (startsWithWord(p, "inter")) {
        // an interval is text
    } else if (startsWithWord(p, "int") || startsWithWord(p, "mediumint")) {
        return {SQL_INTEGER, 10};
    } else if (startsWithWord(p, "numeric") || startsWithWord(p, "dec") ||
               startsWithWord(p, "number")) {
        // SQLite stores these as numbers (numeric affinity): "38.5" of a DECIMAL is a REAL
        return {SQL_DOUBLE, size.value_or(54)};
    } else if (startsWithWord(p, "tinyint")) {
        return {SQL_TINYINT, 4};
    } else if (startsWithWord(p, "smallint")) {
        return {SQL_SMALLINT, 6};
    } else if (startsWithWord(p, "float") || startsWithWord(p, "double") ||
               startsWithWord(p, "real")) {
        return {SQL_DOUBLE, size.value_or(54)};
    } else if (startsWithWord(p, "timestamp") || startsWithWord(p, "datetime")) {
        return {SQL_TYPE_TIMESTAMP, 32};
    } else if (startsWithWord(p, "time")) {
        return {SQL_TYPE_TIME, 8};
    } else if (startsWithWord(p, "date")) {
        return {SQL_TYPE_DATE, 10};
    } else if (startsWithWord(p, "text") || startsWithWord(p, "memo") ||
               startsWithWord(p, "longvarchar")) {
        return {SQL_LONGVARCHAR, 65536};
    } else if (startsWithWord(p, "bool") || startsWithWord(p, "bit")) {
        return {SQL_BIT, 1};
    } else if (startsWithWord(p, "bigint") ||
               (startsWithWord(p, "unsigned") && std::strstr(p, "int"))) {
        // "UNSIGNED INT" holds more than a signed 32-bit integer
        return {SQL_BIGINT, 20};
    } else if (startsWithWord(p, "blob")) {
        return {SQL_BINARY, 255};
    } else if (startsWithWord(p, "varbinary")) {
        return {SQL_VARBINARY, size.value_or(255)};
    } else if (startsWithWord(p, "longvarbinary")) {
        return {SQL_LONGVARBINARY, 65536};
    }
    // Here come the interval and the types no test knew, such as VARCHAR: "varchar(40)" keeps
    // SQL_VARCHAR with 40, "varchar(300)" becomes SQL_LONGVARCHAR with 300, and no size leaves
    // 255.
    if (size) {
        result.size = *size;
        // a text longer than the driver's short texts is a long one
        if (*size > 255)
            result.sqlType = SQL_LONGVARCHAR;
    }
    return result;
}

std::optional<qint64> TextToInteger(const char *text)
{
    if (!text)
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x1F" gives 31, "010" gives 8, "12abc" gives 12. A
    // number beyond 64 bits comes back as the nearest limit.
    const long long value = std::strtoll(text, &end, 0);
    if (end == text)
        return std::nullopt;
    return qint64(value);
}

std::optional<double> TextToFloat(const char *text)
{
    if (!text)
        return std::nullopt;
    char *end = nullptr;
    // With the fixed locale "38.5" reads as 38.5 under a German process locale too, and "38,5"
    // stops at the comma and gives 38.
    const double value = strtod_l(text, &end, cLocale());
    if (end == text)
        return std::nullopt;
    return value;
}

bool TextToBoolean(const char *text)
{
    if (!text || !*text)
        return false;
    // Read in base 10, so "007" is true and "0x1" is false, because the number ends at the x.
    if (std::isdigit(static_cast<unsigned char>(*text)))
        return std::strtol(text, nullptr, 10) != 0;
    return strcasecmp(text, "yes") == 0 || strcasecmp(text, "y") == 0 ||
           strcasecmp(text, "true") == 0 || strcasecmp(text, "on") == 0;
}

bool TextToDate(const char *text, TStamp &stamp)
{
    if (!text)
        return false;
    const char *p = text;
    TStamp s;
    if (!parseDatePart(p, s))
        return false;
    // The date must end here or be followed by a blank or "T"; what comes after that is not
    // checked. The time fields of the result are zero.
    if (*p && *p != ' ' && *p != 'T')
        return false;
    stamp = s;
    return true;
}

// Fills only the time fields and leaves the date in stamp as it was. A date without a time gives
// false.
bool TextToTime(const char *text, TStamp &stamp)
{
    if (!text)
        return false;
    const char *p = text;
    TStamp s;
    if (parseDatePart(p, s)) {
        if (*p != ' ' && *p != 'T')
            return false;
        while (*p == ' ' || *p == 'T')
            ++p;
    } else {
        // The failed try as a date has moved p (in "12:30" up to the colon), so reading restarts
        // at the beginning.
        p = text;
        while (*p == ' ')
            ++p;
    }
    if (!parseTimePart(p, s))
        return false;
    stamp.hour = s.hour;
    stamp.minute = s.minute;
    stamp.second = s.second;
    // The time type carries no fraction, so the milliseconds read are dropped.
    stamp.msec = 0;
    return true;
}

bool TextToTimestamp(const char *text, TStamp &stamp)
{
    if (!text)
        return false;
    const char *p = text;
    TStamp s;
    if (parseDatePart(p, s)) {
        // A date alone counts as midnight, because the time fields of s are still zero; the same
        // holds when only blanks follow it.
        if (!*p) {
            stamp = s;
            return true;
        }
        if (*p != ' ' && *p != 'T')
            return false;
        while (*p == ' ' || *p == 'T')
            ++p;
        if (*p && !parseTimePart(p, s))
            return false;
        stamp = s;
        return true;
    }
    p = text;
    while (*p == ' ')
        ++p;
    if (!parseTimePart(p, s))
        return false;
    const QDate today = QDate::currentDate();
    s.year = today.year();
    s.month = today.month();
    s.day = today.day();
    stamp = s;
    return true;
}

// The length is given, so a zero byte inside the data does not end it. Each byte becomes two
// capital hex digits.
QString BlobAsText(const void *data, int length)
{
    const QByteArray bytes(static_cast<const char *>(data), length);
    return u"X'"_s + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

} // namespace Sqlite
