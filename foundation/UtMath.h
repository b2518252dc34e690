#pragma once

// Rounding helpers shared by the amount calculations, and the bound of an amount.

#include <QtCore/QString>

// The NaN that marks "no value" (bit pattern 7FFFFFFFFFFFFFFF).
double NaNValue();
void SetNaN(double &x);
// -1, 0 or 1; 0 for zero and for NaN.
int FloatSign(double x);
// Rounds |value| to `decimals` places (negative: tens, hundreds, ...) and restores the
// sign; from 0.4999 of the last kept unit upwards rounds away from zero. NaN stays NaN.
double RoundToDecimals(int decimals, double value);
// 10^decimals, from the table for -6 ... 6.
double PowerOfTen(int decimals);

// The largest amount the posting records carry (eleven digits before the point): every
// program refuses a larger one typed into an amount instead of storing another number.
constexpr double MaxAmount = 99999999999.99;
// Finite and at most MaxAmount either way.
bool AmountInRange(double amount);
// "Brutto: Der Betrag ist zu groß, höchstens 99.999.999.999,99 sind möglich." for the field
// named.
QString AmountRangeMessage(const QString &field);
