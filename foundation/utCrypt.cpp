#include "foundation/utCrypt.h"

#include <algorithm>
#include <bit>
#include <cmath>

// The keystream must come out the same on every machine and compiler, or stored files
// turn unreadable. So no floating-point library maths is used: std::exp and long double
// differ between platforms and libraries in the last bits, and those last bits are
// exactly what the low byte of V holds. Instead
// - the key is turned into 16.16 fixed point (scaling by 2^16 and taking the whole and
//   fractional parts are exact IEEE operations) and reduced in integers;
// - the exponent is held in 32.32 fixed point (D is a power of two, so the division is
//   exact);
// - e^x = e^n * e^f is computed with integer arithmetic only: e^f (0 <= f < 1) by its
//   series in 2.62 fixed point, e by the same series at f = 1, and the products in a
//   small software float with a 64-bit mantissa that truncates after every step.
// The low byte of V carries the rounding of those steps; that is fine for a scrambler
// as long as it is reproducible, which integer arithmetic guarantees.

namespace {

using namespace CryptConstants;
using i128 = __int128;
using u128 = unsigned __int128;

static_assert(ReductionBound > 0 && PositionDivisor > 0 && PositionPeriod > 0);
static_assert(std::has_single_bit(static_cast<std::uint64_t>(PositionDivisor)) &&
                  PositionDivisor <= (1 << 16),
              "the position divisor must be a power of two for an exact division");
static_assert(Addend * PositionDivisor > ReductionBound,
              "the exponent must stay positive for every reduced key");
// The largest exponent, x = (B + P) / D + C, must keep F * e^x within 2^62; log2(e) < 1.443.
constexpr std::int64_t maxExponentMilli =
    (ReductionBound + PositionPeriod) * 1000 / PositionDivisor + 1 + Addend * 1000;
static_assert((maxExponentMilli * 1443 / 1000 + 999) / 1000 + ScaleShift <= 62,
              "the scaled exponential must stay within 64 bits");

// Key as 16.16 fixed point, rounded to the nearest step (halves to even). Keys that are
// no number or absurdly large count as 0 (no caller passes such a key).
i128 keyToFixed(double key)
{
    if (!std::isfinite(key) || std::fabs(key) >= 0x1p100)
        return 0;
    const double scaled = key * 65536.0;
    const double whole = std::trunc(scaled);
    const double frac = scaled - whole;
    i128 q = static_cast<i128>(whole);
    const bool odd = (q & 1) != 0;
    if (frac > 0.5 || (frac == 0.5 && odd))
        ++q;
    else if (frac < -0.5 || (frac == -0.5 && odd))
        --q;
    return q;
}

// Key - Round(Key / B) * B for keys beyond +-B, Round halving to even.
i128 reduceKey(i128 k)
{
    const i128 bound = static_cast<i128>(ReductionBound) << 16;
    if (k <= bound && k >= -bound)
        return k;
    i128 q = k / bound;
    const i128 r = k - q * bound;
    const bool odd = (q & 1) != 0;
    if (2 * r > bound || (2 * r == bound && odd))
        ++q;
    else if (2 * r < -bound || (2 * r == -bound && odd))
        --q;
    return k - q * bound;
}

// e^f in 2.62 fixed point for 0 <= f <= 1 given in 32.32 fixed point.
std::uint64_t expFraction(std::uint64_t fQ32)
{
    u128 term = u128(1) << 62;
    u128 sum = term;
    for (unsigned k = 1; term != 0; ++k) {
        term = ((term * fQ32) >> 32) / k;
        sum += term;
    }
    return static_cast<std::uint64_t>(sum);
}

// m * 2^(e - 63) with bit 63 of m set.
struct SoftFloat
{
    std::uint64_t m;
    int e;
};

SoftFloat fromQ62(std::uint64_t v)
{
    const int shift = std::countl_zero(v);
    return {v << shift, 1 - shift};
}

SoftFloat multiply(SoftFloat a, SoftFloat b)
{
    const u128 p = u128(a.m) * b.m;
    if (p >> 127)
        return {static_cast<std::uint64_t>(p >> 64), a.e + b.e + 1};
    return {static_cast<std::uint64_t>(p >> 63), a.e + b.e};
}

std::uint8_t keystreamByte(i128 reducedKey, std::uint64_t position)
{
    const i128 p = static_cast<i128>((position - 1) % PositionPeriod + 1);
    const i128 x = (((reducedKey + (p << 16)) << 16) / PositionDivisor) + (i128(Addend) << 32);
    const auto whole = static_cast<int>(x >> 32);
    const auto frac = static_cast<std::uint64_t>(x & 0xFFFFFFFFu);

    static const SoftFloat e = fromQ62(expFraction(std::uint64_t(1) << 32));
    SoftFloat v = fromQ62(expFraction(frac));
    for (int i = 0; i < whole; ++i)
        v = multiply(v, e);
    v.e += ScaleShift;
    if (v.e < 0)
        return 0;
    return static_cast<std::uint8_t>(v.m >> (63 - v.e));
}

} // namespace

void ScrambleBuffer(std::span<std::uint8_t> buffer, double key)
{
    const i128 k = reduceKey(keyToFixed(key));
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] ^= keystreamByte(k, i + 1);
}

void ScrambleToLetters(std::span<std::uint8_t> data, QByteArray &text, double key)
{
    ScrambleBuffer(data, key);
    text.resize(static_cast<qsizetype>(data.size() * 2));
    for (size_t i = 0; i < data.size(); ++i) {
        text[static_cast<qsizetype>(2 * i)] = static_cast<char>('A' + (data[i] >> 4));
        text[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>('A' + (data[i] & 0x0F));
    }
}

void LettersToUnscrambled(std::span<std::uint8_t> buffer, const QByteArray &text, double key)
{
    std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
    if (static_cast<size_t>(text.size()) != buffer.size() * 2)
        return;
    for (size_t i = 0; i < buffer.size(); ++i) {
        const int high = static_cast<unsigned char>(text.at(static_cast<qsizetype>(2 * i))) - 'A';
        const int low =
            static_cast<unsigned char>(text.at(static_cast<qsizetype>(2 * i + 1))) - 'A';
        buffer[i] = static_cast<std::uint8_t>((16 * high + low) & 0xFF);
    }
    ScrambleBuffer(buffer, key);
}

void ScrambleStringPadded(const QByteArray &s, int len, QByteArray &text, double key)
{
    len = std::clamp(len, 0, 255);
    QByteArray bytes = s.left(255).left(len);
    bytes.append(len - bytes.size(), ' ');
    ScrambleToLetters({reinterpret_cast<std::uint8_t *>(bytes.data()), size_t(bytes.size())}, text,
                      key);
}

void ScrambleString(const QByteArray &s, QByteArray &text, double key)
{
    ScrambleStringPadded(s, static_cast<int>(std::min<qsizetype>(s.size(), 255)), text, key);
}

void UnscrambleString(const QByteArray &text, QByteArray &s, double key)
{
    s = QByteArray(text.size() / 2, '\0');
    LettersToUnscrambled({reinterpret_cast<std::uint8_t *>(s.data()), size_t(s.size())}, text, key);
}
