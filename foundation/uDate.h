#pragma once

#include "platform/DateTime.h"

#include <QtCore/QString>

class TField;

// Dates, periods and date offsets.
// - Integer date: yyyymmdd (20240331), 0 = no date.
// - Period: yyyy * 100 + p; p is the month 1-12 ("12" routines) or an accounting
//   period 1-15 with the closing periods 13-15 after December ("15" routines).
// - Period text: "MM.YYYY" shown, "YYYY/MM" also read; "Aktuell" = the current period.
// - Offset text: an optional signed number and a unit letter, W M D T Y J (-1M, 3D, 0Y).
// Parsers raise Exception with the texts below, or EConvertError for a part that is no
// number; the other routines never raise unless noted.

// The value OfsStringToDate gives for an absolute date text it cannot read.
inline constexpr TDateTime OfsStringInvalidDate = -99999876.0;

// The field's text; when reading raises, "SaveCall_AsString(<field>): <message>".
QString SaveCall_AsString(const TField &field);
// A date-time field's value; any other field's integer read as yyyymmdd (empty: 0).
// When reading raises: an SQL error trace with the field and its text, and 0.
TDateTime FieldToDateTime(const TField &field);

TDateTime FirstDayOfMonth(TDateTime date);
TDateTime LastDayOfMonth(TDateTime date);
TDateTime FirstDayOfYear(TDateTime date);
TDateTime LastDayOfYear(TDateTime date);

// 0 for dates before 1900.
int DateToIntDate(TDateTime date);
// 0 for values not above 0 and for values that are no date.
TDateTime IntDateToDate(int value);
TDateTime IntDateStrToDate(const QString &text);
bool IsIntDateStr(const QString &text);

// Lenient: "", "*", "Aktuell" (current month), "MM.YYYY", "M.YY", "YYYY/MM", "YY/MM",
// "M" or "MM" (current year), "MYY"/"MMYY", "MYYYY"/"MMYYYY". Two-digit years 0-49
// are 2000-2049, 50-99 are 1950-1999.
// Raises "Period out of range", "Illegal date format; please use PP.YYYY".
int StrToPeriodMax(const QString &text, int maxPeriod);
int StrToPeriod12(const QString &text);
// The same without raising: false, and period left as it was, where those raise.
bool TryStrToPeriodMax(const QString &text, int maxPeriod, int &period);
bool TryStrToPeriod12(const QString &text, int &period);
int StrToPeriod15(const QString &text);
// Strict "MM.YYYY" or "YYYY/MM", periods 1-15. Raises "Illegal period format [TEXT],
// use MM.YYYY or YYYY/MM", "Illegal date format; please use MM.YYYY", "Month out of range".
int CheckedStrToPeriod(const QString &text);

// "03.2024", or "Aktuell" when the period part is not 1-12 (1-15).
QString PeriodToStr12(int period);
QString PeriodToStr15(int period);
// Months from b to a (negative when a lies before b).
int MonthsBetweenPeriods(int a, int b);
// The period moved by offset months (accounting periods). An offset of 0 turns a period
// part of 0 into the last period of the year before.
int IncPeriod12(int period, int offset);
int IncPeriod15(int period, int offset);

// The date of an offset text relative to baseDate ("M" and "Y": the first of the month,
// or its last day with endOfMonth), or of an absolute date text (integer date, then the
// forms of ParseDateTime). An unreadable date text gives OfsStringInvalidDate after a
// warning trace. A year outside 1-9999 raises EConvertError.
TDateTime OfsStringToDate(const QString &text, bool endOfMonth, TDateTime baseDate);
bool IsOfsString(const QString &text);
bool IsAbsoluteDateStr(const QString &text);
