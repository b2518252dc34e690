// The row expansion of the balance grid: a cost-centre row of a 200-row sheet with a caption
// column and eight data columns expanded into 500 and into 2,000 single rows through the
// value filter (every object asked in the first data column), then collapsed again. Goals:
// 2,000 rows in at most 1 s, and linear: the time for 2,000 at most 5 times that for 500.
//
//   bench_balanceexpand [--benchmark_filter=...]
//
// The data columns answer from memory, so the times are the engine's own (the queries of
// real balance columns come on top). Counters are milliseconds of processor time, the best
// of the iterations; BM_ExpandBySize gives the curve behind the ratio (microseconds per
// generated row).
//
// The heap keeps what it was given (no trimming, no separate mappings for large blocks), as
// in a program that has run for a while: otherwise every sheet built anew pays the page
// faults of fresh memory, which on a virtual machine cost more than the expansion itself
// and grow with the sheet's size (2,000 rows about 17 ms against 5 ms, ratio about 12).
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"

#include "masterdata/MorvekKST32TypeDef.h"
#include "platform/FormatSettings.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kSheetRows = 200;
constexpr int kDataColumns = 8;

struct Clock
{
    static double now() { return ThreadCpuMs(); }
};

// A data column whose value is the row's first account number, as a formatted text.
class TMemoryColumn : public TColObject
{
public:
    TMemoryColumn(TBalanceGrid *Grid, int Column) : TColObject(Grid, Column) {}
    bool DataColumn() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override
    {
        if (Row->AccountList().Count() > 0)
            Text = FormatRounded(double(Row->AccountList().Items(0)->AccountFrom % 100000000));
    }
};

void fillCostCentres(int count)
{
    TKSTList &cache = CostObjectCache();
    cache.Clear();
    for (int i = 1; i <= count; ++i) {
        auto item = std::make_unique<TKSTListItem>();
        item->Firmennummer = 1;
        item->KST = 100000000 + i * 10;
        item->Satzart = 1;
        item->Bezeichnung = u"Kostenstelle %1"_s.arg(i);
        cache.Add(std::move(item));
    }
    cache.SortList();
}

std::unique_ptr<TBalanceGrid> makeSheet(TRowObject *&parent)
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->SetColCount(kDataColumns + 2);
    grid->SetColObject(1, std::make_unique<TColObjHeadline>(grid.get(), 1));
    for (int c = 2; c < grid->ColCount(); ++c)
        grid->SetColObject(c, std::make_unique<TMemoryColumn>(grid.get(), c));
    grid->SetRowCount(kSheetRows + 1);
    for (int r = 1; r <= kSheetRows; ++r) {
        auto row = std::make_unique<TRowObject>(grid.get());
        row->SetPanelType(r == kSheetRows / 2 ? ptKST : ptAccount);
        row->SetCaption(u"Zeile %1"_s.arg(r));
        if (r == kSheetRows / 2)
            row->SetAccounts(u"[1] 100000000 - 199999999; "_s);
        grid->SetRowObject(r, std::move(row));
        for (int c = 2; c < grid->ColCount(); ++c)
            grid->SetNumberFormat(c, r, 1);
    }
    grid->ChangeSettings([](TBalanceReportSettings &s) { s.SingleLineFilter = slfNotZero; });
    grid->SetSingleLineDown(true);
    grid->EndLoading();
    parent = grid->GetRowObject(kSheetRows / 2);
    return grid;
}

// The page faults of the calling thread so far (first touches of memory).
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double expandOnce(int count, double *collapseMs = nullptr, long *faults = nullptr)
{
    fillCostCentres(count);
    TRowObject *parent = nullptr;
    auto grid = makeSheet(parent);
    const long faultsBefore = minorFaults();
    const double start = Clock::now();
    parent->ExpandRow(1);
    const double ms = Clock::now() - start;
    if (faults)
        *faults = minorFaults() - faultsBefore;
    if (grid->RowCount() != kSheetRows + 1 + count)
        return -1; // a wrong result is no time
    if (collapseMs) {
        const double from = Clock::now();
        parent->ExpandRow(0);
        *collapseMs = Clock::now() - from;
    }
    return ms;
}

void BM_ExpandSingleRows(benchmark::State &state)
{
    double best500 = 1e9, best2000 = 1e9, bestCollapse = 1e9;
    for (auto _ : state) {
        best500 = std::min(best500, expandOnce(500));
        double collapse = 0;
        best2000 = std::min(best2000, expandOnce(2000, &collapse));
        bestCollapse = std::min(bestCollapse, collapse);
    }
    state.counters["expand_500_ms"] = best500;
    state.counters["expand_2000_ms"] = best2000;
    state.counters["ratio_2000_500"] = best2000 / best500;
    state.counters["collapse_2000_ms"] = bestCollapse;
}
BENCHMARK(BM_ExpandSingleRows)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same for one size at a time (the curve behind the ratio).
void BM_ExpandBySize(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, expandOnce(int(state.range(0))));
    state.counters["expand_ms"] = best;
    state.counters["us_per_row"] = best * 1000 / double(state.range(0));
}
BENCHMARK(BM_ExpandBySize)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000);

// At a large client's size: 1,000, 10,000 and 100,000 single rows expanded and collapsed
// again (the collapse takes the undo snapshot of the expanded sheet), all in each iteration:
// microseconds per row, the best of three iterations, and the growth per row from 10,000 to
// 100,000 (goal: at most 1.3). The first iteration runs on memory the heap has not had yet:
// its page faults (counter expand_faults_per_row_*, the same number per row at every size)
// cost 20 to 40 microseconds each on a loaded virtual machine, about three times the
// expansion's own work, and their price moves with the machine's load, not with the rows;
// expand_first_us_per_row_* and expand_first_growth_10k_100k show that iteration.
void BM_ExpandCollapseCurve(benchmark::State &state)
{
    const int sizes[] = {1000, 10000, 100000};
    double expandMs[3] = {1e9, 1e9, 1e9};
    double collapseMs[3] = {1e9, 1e9, 1e9};
    double firstMs[3] = {0, 0, 0};
    long faults[3] = {0, 0, 0};
    bool first = true;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            double collapse = 0;
            long touched = 0;
            const double ms = expandOnce(sizes[i], &collapse, &touched);
            if (first) {
                firstMs[i] = ms;
                faults[i] = touched;
            }
            expandMs[i] = std::min(expandMs[i], ms);
            collapseMs[i] = std::min(collapseMs[i], collapse);
        }
        first = false;
    }
    const char *names[] = {"1k", "10k", "100k"};
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string("expand_us_per_row_") + names[i]] =
            expandMs[i] * 1000 / sizes[i];
        state.counters[std::string("collapse_us_per_row_") + names[i]] =
            collapseMs[i] * 1000 / sizes[i];
        state.counters[std::string("expand_first_us_per_row_") + names[i]] =
            firstMs[i] * 1000 / sizes[i];
        state.counters[std::string("expand_faults_per_row_") + names[i]] =
            double(faults[i]) / sizes[i];
    }
    state.counters["expand_growth_10k_100k"] = (expandMs[2] / sizes[2]) / (expandMs[1] / sizes[1]);
    state.counters["expand_first_growth_10k_100k"] =
        (firstMs[2] / sizes[2]) / (firstMs[1] / sizes[1]);
    state.counters["collapse_growth_10k_100k"] =
        (collapseMs[2] / sizes[2]) / (collapseMs[1] / sizes[1]);
}
BENCHMARK(BM_ExpandCollapseCurve)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
