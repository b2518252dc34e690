/*
 * Converts between calendar values, Qt dates and a floating-point date-time whose whole part
 * counts days from kEpoch and whose fraction is the time of day. Encoding validates its input
 * first, with a Try form that returns false and a plain form that throws EConvertError. Decoding
 * and the Qt conversions cut the number at its truncated whole part. Now, Date and TickCount share
 * one replaceable clock held in RunState.
 */
#include "platform/DateTime.h"

#include "platform/Exception.h"
#include "platform/RunState.h"

#include <QtCore/QElapsedTimer>

#include <cmath>

namespace {

// 30.12.1899 as a Julian day: constant-initialised, so static initialisers elsewhere
// may already convert dates.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019);
// The clock tests pin; empty: the system's.
struct TClockState
{
    std::function<TDateTime()> now;
};

// The fraction of a negative date-time counts forward from the day's start as well.
void splitDays(TDateTime value, qint64 &days, double &fraction)
{
    // Truncation, not floor, keeps the day of a negative value: -1.25 gives day -1 and fraction
    // 0.25, which is 29.12.1899 06:00.
    double whole = std::trunc(value);
    fraction = std::fabs(value - whole);
    days = static_cast<qint64>(whole);
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index below; the 0 returned also means that no day fits such a month.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

// Leaves result untouched on failure. 1.1.1900 encodes as 2, two days after the epoch.
bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    if (!IsValidDate(year, month, day))
        return false;
    result = static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The 60.0 makes the whole sum floating-point, so the division keeps its fraction: 18:00 is
    // 64800000 ms, or 0.75.
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    qint64 days;
    double fraction;
    splitDays(value, days, fraction);
    const QDate d = kEpoch.addDays(days);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec)
{
    qint64 days;
    double fraction;
    splitDays(value, days, fraction);
    auto ms = static_cast<qint64>(std::llround(fraction * MSecsPerDay));
    // Rounding can carry a fraction just under 1 up to a full day; the cap yields 23:59:59.999
    // instead of hour 24.
    if (ms >= static_cast<qint64>(MSecsPerDay))
        ms = static_cast<qint64>(MSecsPerDay) - 1;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value)
{
    // 30.12.1899 was a Saturday.
    qint64 days = static_cast<qint64>(std::floor(value));
    // Numbers run from 1 for Sunday to 7 for Saturday: day 0 gives 13 % 7 + 1 = 7. Adding 7 first
    // lifts the negative remainder C++ yields for days before the epoch.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    return std::fabs(value - std::trunc(value));
}

TDateTime IncMonth(TDateTime value, int months)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Counts months from zero so that division and remainder carry across years: December 2023
    // plus 2 is 24289, which splits into 2024 and month 2.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    // Clamps to the target month's length, so 31 January 2023 plus one month is 28 February. A
    // result outside years 1 to 9999 makes EncodeDate throw.
    d = std::min(d, DaysInAMonth(y, m));
    TDateTime result = EncodeDate(y, m, d);
    return result + (value >= 0 ? TimeOf(value) : -TimeOf(value));
}

TDateTime Now()
{
    if (const auto &now = RunState<TClockState>().now)
        return now();
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return DateOf(Now());
}

// An empty provider brings the system clock back.
void SetNowProvider(std::function<TDateTime()> provider)
{
    RunState<TClockState>().now = std::move(provider);
}

qint64 TickCount()
{
    // A pinned clock drives ticks too, so elapsed times follow the provider.
    if (const auto &now = RunState<TClockState>().now)
        return std::llround(now() * MSecsPerDay);
    // Starts on the first call that gets here, so only differences between ticks carry meaning.
    static const QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.elapsed();
}

QDate ToQDate(TDateTime value)
{
    // Zero stands for no date, matching the 0 that FromQDate returns for an invalid one.
    if (value == 0)
        return QDate();
    return kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
}

QDateTime ToQDateTime(TDateTime value)
{
    if (value == 0)
        return QDateTime();
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    // Passes the uncut value, so a bare time such as 0.5 becomes 30.12.1899 12:00 rather than an
    // invalid date.
    return QDateTime(ToQDate(value), QTime(h, mi, s, ms));
}

TDateTime FromQDate(const QDate &date)
{
    if (!date.isValid())
        return 0;
    return static_cast<double>(kEpoch.daysTo(date));
}

TDateTime FromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const QTime t = value.time();
    return FromQDate(value.date()) + t.msecsSinceStartOfDay() / MSecsPerDay;
}
