// Format and the fixed-width amount fields of the posting records against snprintf on
// the same values. snprintf writes into a stack buffer; the "_ToQString" runs add the
// conversion to a QString that our callers need anyway.
#include "foundation/UtStrin.h"

#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds 256 amounts on the first call and hands out the same vector afterwards, so the runs
// format equal values. The benchmarks mask their index with 255, which covers the whole vector
// without running past it only while the size stays 256.
const std::vector<double> &Amounts()
{
    static const std::vector<double> values = [] {
        std::vector<double> v;
        for (int i = 0; i < 256; ++i) {
            // The sizes run through eight powers of ten, and indexes divisible by 3 turn negative:
            // i = 2 gives 158.38 * 100 / 1000 = 15.838, i = 3 gives -237.57. All results stay
            // below ten million in size and so fit the field widths used below.
            const double magnitude = std::pow(10.0, i % 8);
            v.push_back(((i * 7919) % 100000) / 100.0 * magnitude / 1000.0 * (i % 3 == 0 ? -1 : 1));
        }
        return v;
    }();
    return values;
}

// Called before the timed loop; snprintf does not read these settings, so its runs leave the call
// out.
void GermanSettings()
{
    SetFormatSettings(TFormatSettings::German());
}

// --- "%13.2f" of an amount -----------------------------------------------------------------

void BM_Format_Amount(benchmark::State &state)
{
    GermanSettings();
    const auto &values = Amounts();
    // Format string and amounts are ready before the loop, so the time covers Format and the
    // building of its argument list.
    const QString format = u"%13.2f"_s;
    size_t i = 0;
    for (auto _ : state) {
        QString s = Format(format, {values[i++ & 255]});
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Format_Amount);

void BM_Snprintf_Amount(benchmark::State &state)
{
    const auto &values = Amounts();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%13.2f", values[i++ & 255]);
        // Nothing reads the buffer, so without this the compiler could drop the formatting.
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf_Amount);

void BM_Snprintf_Amount_ToQString(benchmark::State &state)
{
    const auto &values = Amounts();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        // The return value is the length without the terminator, here 13; passing it on saves
        // fromLatin1 the search for the end.
        const int n = std::snprintf(buffer, sizeof buffer, "%13.2f", values[i++ & 255]);
        QString s = QString::fromLatin1(buffer, n);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Snprintf_Amount_ToQString);

// --- the signed amount field: 12 digits with decimal comma and a trailing sign -----------------

void BM_FloatToSignedField(benchmark::State &state)
{
    GermanSettings();
    const auto &values = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        QString s = FloatToSignedField(13, 2, values[i++ & 255]);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FloatToSignedField);

void BM_Snprintf_SignedField(benchmark::State &state)
{
    const auto &values = Amounts();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        const double v = values[i++ & 255];
        // The width of 12 counts the point: nine digits, point, two decimals. -237.57 becomes
        // 000000237.57 here and 000000237,57- after the next steps.
        const int n = std::snprintf(buffer, sizeof buffer, "%012.2f", std::fabs(v));
        if (char *point = std::strchr(buffer, '.'))
            *point = ',';
        // The sign overwrites the terminator at n, so a new one must follow. Negative zero, the
        // first amount, compares as >= 0 and gets a plus.
        buffer[n] = v >= 0 ? '+' : '-';
        buffer[n + 1] = 0;
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf_SignedField);

void BM_FloatToMORVEKFloat(benchmark::State &state)
{
    GermanSettings();
    const auto &values = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        // The sign is taken off inside the timed part, unlike in BM_FloatToSignedField, which
        // passes the amount as it is.
        QString s = FloatToMORVEKFloat(13, 2, std::fabs(values[i++ & 255]));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FloatToMORVEKFloat);

// --- "%8.8d" of an integer
// ------------------------------------------------------------------------

void BM_Format_Int8(benchmark::State &state)
{
    GermanSettings();
    const QString format = u"%8.8d"_s;
    int i = 0;
    for (auto _ : state) {
        QString s = Format(format, {(i++ * 7919) % 100000000});
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Format_Int8);

// The precision of 8 fills up with zeros, so 7919 is written as 00007919.
void BM_Snprintf_Int8(benchmark::State &state)
{
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%8.8d", (i++ * 7919) % 100000000);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf_Int8);

void BM_KontoToStrDigits(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        QString s = KontoToStrDigits((i++ * 7919) % 300000000, true, 8);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_KontoToStrDigits);

// --- a posting-record-like line: text, account, amount, sign text
// ---------------------------------

void BM_Format_Record(benchmark::State &state)
{
    GermanSettings();
    const auto &values = Amounts();
    // The fields add up to 8 + 8 + 3 + 13 + 20 + 1 = 53 characters: the voucher is padded by one
    // blank, the text cut after 20.
    const QString format = u"%-8.8s%8.8d%3d%13.2f%-20.20s%s"_s;
    const QString voucher = u"RE-4711"_s;
    const QString text = u"Bürobedarf Müller GmbH und Co. KG"_s;
    const QString sign = u"S"_s;
    size_t i = 0;
    for (auto _ : state) {
        const double v = values[i & 255];
        QString s = Format(format, {voucher, static_cast<int>(i % 100000000),
                                    static_cast<int>(i % 16), v, text, sign});
        // Counted up only here because amount, account and the two-digit field of one record share
        // the same i.
        ++i;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Format_Record);

void BM_Snprintf_Record(benchmark::State &state)
{
    const auto &values = Amounts();
    const char *voucher = "RE-4711";
    // Latin-1 bytes keep one byte per character, so the precision of 20 cuts at the same letter as
    // in the QString run; in UTF-8 each umlaut would count twice.
    const char *text = "B\xFCrobedarf M\xFCller GmbH und Co. KG";
    char buffer[256];
    size_t i = 0;
    for (auto _ : state) {
        const double v = values[i & 255];
        std::snprintf(buffer, sizeof buffer, "%-8.8s%8.8d%3d%13.2f%-20.20s%s", voucher,
                      static_cast<int>(i % 100000000), static_cast<int>(i % 16), v, text, "S");
        ++i;
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf_Record);

} // namespace

BENCHMARK_MAIN();
