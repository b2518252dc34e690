#pragma once

// Guessing the type of a column from its texts (for its sort and the spreadsheet
// transfer), apart from the list view so that any list or grid can use it headless.

#include "foundation/uDataSetCache.h"

#include <QtCore/QString>

#include <functional>

// The text of a row's cell of the one column looked at.
using TColumnTextOf = std::function<QString(int row)>;

// The type of a column of rowCount rows: the first cell that is neither empty nor "-"
// (else the last) proposes a type (a plain "0,00" numeric; then integer, period,
// account, date-time, number, telephone number, text in that order); the next 40 cells
// with a value may only weaken it (a date or an integer to a number, anything to text).
// sctDetect for no rows.
TSortColType GuessColumnType(int rowCount, const TColumnTextOf &cellText);

// The decimal places the texts of rows 0 .. rowCount - 1 show after decimalSeparator:
// the largest count, and where that is above 2 the rounded mean (at least 2).
int GuessDecimalPlaces(int rowCount, const TColumnTextOf &cellText, QChar decimalSeparator);
