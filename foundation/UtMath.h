#pragma once

// Rounding helpers shared by the amount calculations.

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
