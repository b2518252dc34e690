// Sorting 100,000 cached rows by an amount and a name, against std::stable_sort of the
// same rows held as plain typed structs with a comparator giving the same order.
//
//   bench_cache [--benchmark_filter=...]
//
// Argument 0: amounts with about 50 rows per value (the name decides often);
// argument 1: all amounts distinct (the name is hardly looked at). Rows come in a
// random order.
#include "foundation/UtStrin.h"
#include "foundation/uDataSetCache.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 100000;

struct TypedRow
{
    double amount;
    QString name;
};

// The cache is built on a raw pointer to the data set, so the data set is declared first: members
// are destroyed in reverse order and the cache goes before it.
struct Data
{
    std::unique_ptr<TMemDataSet> dataSet;
    std::unique_ptr<TDataSetCache> cache;
    std::vector<TypedRow> rows; // in the order of the column "Pos"
};

// The rows in a random order; "Pos" numbers that order, so sorting by it restores it.
Data &data(int distinctAmounts)
{
    // Each set is built on its first request and kept until the program ends, so benchmarks with
    // the same argument share rows. The argument is the index and must be 0 or 1.
    static Data sets[2];
    Data &d = sets[distinctAmounts];
    // The cache is created after all rows are filled in, so its presence marks a finished set.
    if (d.cache)
        return d;
    SetFormatSettings(TFormatSettings::German());
    const QStringList last = {u"Müller"_s,   u"Schmidt"_s,  u"Schneider"_s, u"Fischer"_s,
                              u"Weber"_s,    u"Meyer"_s,    u"Wagner"_s,    u"Becker"_s,
                              u"Schulz"_s,   u"Hoffmann"_s, u"Schäfer"_s,   u"Koch"_s,
                              u"Bauer"_s,    u"Richter"_s,  u"Klein"_s,     u"Wolf"_s,
                              u"Schröder"_s, u"Neumann"_s,  u"Özdemir"_s,   u"Zimmermann"_s};
    const QStringList first = {u"Anna"_s,  u"Bernd"_s,  u"Claudia"_s, u"Dieter"_s, u"Eva"_s,
                               u"Frank"_s, u"Gisela"_s, u"Hans"_s,    u"Ingrid"_s, u"Jürgen"_s};
    // A fixed seed, so that runs can be compared with each other.
    QRandomGenerator random(20240501);
    d.dataSet = std::make_unique<TMemDataSet>();
    d.dataSet->AddField(u"Pos"_s, ftInteger);
    d.dataSet->AddField(u"Betrag"_s, ftFloat);
    d.dataSet->AddField(u"Name"_s, ftString, 60);
    std::vector<int> shuffled(kRows);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (int i = 0; i < kRows; ++i) {
        // Distinct: each shuffled number occurs once and the random part is at most 0.099, below
        // the step of 0.37, so 10 gives 3.7 to 3.799 and 11 starts at 4.07. Otherwise 2,000 values
        // from 0 to 999.5 share the 100,000 rows.
        const double amount = distinctAmounts
                                  ? shuffled[std::size_t(i)] * 0.37 + random.bounded(100) * 0.001
                                  : random.bounded(2000) * 0.5;
        const QString name = last[random.bounded(last.size())] + u", "_s +
                             first[random.bounded(first.size())] + u' ' +
                             QString::number(random.bounded(1000));
        // Both copies get the same row at the same position, with "Pos" equal to its index in
        // rows.
        d.dataSet->AppendRecord({i, amount, name});
        d.rows.push_back({amount, name});
    }
    d.cache = std::make_unique<TDataSetCache>(d.dataSet.get());
    d.cache->CacheRows();
    return d;
}

void BM_CacheRows(benchmark::State &state)
{
    Data &d = data(0);
    // A cache of its own leaves the shared one and its sort order alone; from the second iteration
    // on it is filled again rather than for the first time.
    TDataSetCache cache(d.dataSet.get());
    for (auto _ : state) {
        cache.CacheRows();
        benchmark::DoNotOptimize(cache.Count());
    }
}
BENCHMARK(BM_CacheRows)->Unit(benchmark::kMillisecond);

void BM_CacheSort(benchmark::State &state)
{
    Data &d = data(int(state.range(0)));
    TDataSetCache &cache = *d.cache;
    const TSortFields restore = {TSortField{0, true, 0, 0}};
    const TSortFields byAmountAndName = {TSortField{1, true, 0, 0}, TSortField{2, true, 0, 0}};
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the random order outside the timing; otherwise each iteration after the first
        // would sort rows already in order.
        cache.SetSortOrder(restore);
        state.ResumeTiming();
        cache.SetSortOrder(byAmountAndName);
        benchmark::DoNotOptimize(cache[0]);
    }
}
BENCHMARK(BM_CacheSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StableSortTyped(benchmark::State &state)
{
    Data &d = data(int(state.range(0)));
    std::vector<TypedRow> rows;
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting works on a copy, so d.rows keeps its random order for the next iteration.
        rows = d.rows;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), [](const TypedRow &a, const TypedRow &b) {
            if (a.amount != b.amount)
                return a.amount < b.amount;
            // Reached only for equal amounts. Rows equal in both compare as not less, and the
            // stable sort keeps their order.
            return CompareStrEmptyLast(a.name, b.name) < 0;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSortTyped)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the options it knows; a mistyped one left over ends the program
    // before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
