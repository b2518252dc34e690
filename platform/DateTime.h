#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>

#include <functional>

// The class library's date-time: days since 30.12.1899 with the time of day as the
// fraction; 0 stands for "no date" where the suite's data has none.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime &result);
TDateTime EncodeDate(int year, int month, int day); // raises EConvertError
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result);
TDateTime EncodeTime(int hour, int min, int sec, int msec); // raises EConvertError
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec);
// 1 = Sunday … 7 = Saturday, as the class library counts.
int DayOfWeek(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime IncMonth(TDateTime value, int months = 1);

TDateTime Now();
TDateTime Date();
// Tests pin "now"; an empty function restores the system clock.
void SetNowProvider(std::function<TDateTime()> provider);
// Milliseconds on a steady clock, for how long something has taken: setting the system's
// time of day does not move it. Pinned with Now(): while a provider is set it is Now() in
// milliseconds.
qint64 TickCount();

QDate ToQDate(TDateTime value);         // invalid QDate for 0
QDateTime ToQDateTime(TDateTime value); // local time, invalid for 0
TDateTime FromQDate(const QDate &date); // 0 for an invalid date
TDateTime FromQDateTime(const QDateTime &value);
