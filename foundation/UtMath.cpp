#include "foundation/UtMath.h"

#include "platform/SysUtils.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kNaN = std::bit_cast<double>(std::uint64_t{0x7FFFFFFFFFFFFFFF});

constexpr std::array<double, 13> kPowersOfTen = {
    1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6,
};

// Beyond 2^52 every double is a whole number: nothing is left to round, and the
// platform's Round would overflow further up.
constexpr double kNoFraction = 4503599627370496.0;

double roundHalfEven(double x)
{
    return x >= kNoFraction ? x : static_cast<double>(Round(x));
}

} // namespace

double NaNValue()
{
    return kNaN;
}

void SetNaN(double &x)
{
    x = kNaN;
}

int FloatSign(double x)
{
    if (x > 0)
        return 1;
    if (x < 0)
        return -1;
    return 0; // zero and NaN
}

double PowerOfTen(int decimals)
{
    if (decimals >= -6 && decimals <= 6)
        return kPowersOfTen[static_cast<size_t>(decimals + 6)];
    return std::pow(10.0, decimals);
}

double RoundToDecimals(int decimals, double value)
{
    if (std::isnan(value) || std::isinf(value))
        return value;
    const double a = std::fabs(value);
    const double f = PowerOfTen(decimals);
    double result;
    if (decimals <= 0 || a > 100000000.0) {
        result = roundHalfEven(a * f + 0.0001) / f;
    } else {
        // the fraction is rounded apart from the integer part, so that large amounts
        // keep their cents
        const double whole = std::trunc(a);
        result = whole + roundHalfEven((a - whole) * f + 0.0001) / f;
    }
    return FloatSign(value) * result;
}

bool AmountInRange(double amount)
{
    return std::isfinite(amount) && std::fabs(amount) <= MaxAmount;
}

QString AmountRangeMessage(const QString &field)
{
    return field + QStringLiteral(u": Der Betrag ist zu groß, höchstens ") +
           Format(QStringLiteral(u"%.2n"), {MaxAmount}) + QStringLiteral(u" sind möglich.");
}
