// The balance worksheet's calculation (TBalanceGrid::UpdateGridData) without the database:
// the columns give fixed values, so what is measured is the calculation's own work.
//
//   BM_FormulaChain: 2,000 rows by 12 columns, every row named, with sum rows and a chain of
//   300 formula rows each naming the next one below (the worst case of the passes: ten of
//   them, each evaluating what is still undefined). Goal: at most 0.5 s.
//   BM_AccountSheet: 500 account rows by 12 columns with sums, profit and loss rows: the
//   work of the calculation above the values the columns hand over (to be set against the
//   time of the bare statements once the columns read the database).
//
//   bench_balancecalc [--benchmark_filter=...]
//
// Times are milliseconds of processor time per run, the best of the iterations.
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"

#include "platform/FormatSettings.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kCols = 12;

struct Clock
{
    static double now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
};

// A column with a value per row computed from its place, in place of a query.
class TFixedColumn : public TColObject
{
public:
    TFixedColumn(TBalanceGrid *Grid, int Col) : TColObject(Grid, Col) {}
    bool SumsValid() const override { return true; }
    bool CalcValid() const override { return true; }
    bool DataColumn() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override
    {
        Text = QString::number((Row->TheRow() * 37 + TheCol()) % 1000) + u",25"_s;
    }
};

TRowObject *addRow(TBalanceGrid &grid, int r, TRowType type, int level)
{
    auto row = std::make_unique<TRowObject>(&grid);
    row->SetPanelType(type);
    row->SetPanelLevel(level);
    TRowObject *raw = row.get();
    grid.SetRowObject(r, std::move(row));
    return raw;
}

std::unique_ptr<TBalanceGrid> makeGrid(int rows)
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->Loading = false;
    grid->SetColCount(kCols + 1);
    grid->SetRowCount(rows + 1);
    for (int c = 1; c <= kCols; ++c)
        grid->SetColObject(c, std::make_unique<TFixedColumn>(grid.get(), c));
    return grid;
}

// 2,000 rows: blocks of 16 account rows under a sum row, named; then 300 formula rows,
// each naming the next one below and an account row.
std::unique_ptr<TBalanceGrid> formulaChainGrid()
{
    constexpr int kRows = 2000;
    constexpr int kChain = 300;
    auto grid = makeGrid(kRows);
    const int accountRows = kRows - kChain;
    for (int r = 1; r <= accountRows; ++r) {
        TRowObject *row = addRow(*grid, r, r % 17 == 0 ? ptSum : ptAccount, r % 17 == 0 ? 0 : 1);
        row->SetPanelName(u"K%1"_s.arg(r));
    }
    for (int i = 0; i < kChain; ++i) {
        const int r = accountRows + 1 + i;
        TRowObject *row = addRow(*grid, r, ptCalc, 0);
        row->SetPanelName(u"F%1"_s.arg(i));
        row->SetAccounts(i + 1 < kChain ? u"{F%1} + {K%2}"_s.arg(i + 1).arg(i + 1) : u"{K1}"_s);
    }
    return grid;
}

void BM_FormulaChain(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = formulaChainGrid();
        state.ResumeTiming();
        const double start = Clock::now();
        grid->UpdateGridData();
        best = std::min(best, Clock::now() - start);
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["run_ms"] = best;
}
BENCHMARK(BM_FormulaChain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccountSheet(benchmark::State &state)
{
    constexpr int kAccounts = 500;
    double best = 1e9;
    double bare = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = makeGrid(kAccounts + 3);
        for (int r = 1; r <= kAccounts; ++r)
            addRow(*grid, r, ptAccount, 1);
        addRow(*grid, kAccounts + 1, ptSum, 0);
        addRow(*grid, kAccounts + 2, ptLoss, 0);
        addRow(*grid, kAccounts + 3, ptCapitalLoss, 0);
        state.ResumeTiming();

        double start = Clock::now();
        grid->UpdateGridData();
        best = std::min(best, Clock::now() - start);

        // what the columns alone cost: their values for every cell
        start = Clock::now();
        QString text;
        for (int r = 1; r <= kAccounts + 3; ++r)
            for (int c = 1; c <= kCols; ++c)
                grid->GetColObject(c)->GetValue(grid->GetRowObject(r), text);
        benchmark::DoNotOptimize(text);
        bare = std::min(bare, Clock::now() - start);
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["run_ms"] = best;
    state.counters["columns_ms"] = bare;
    state.counters["calc_ms"] = best - bare;
}
BENCHMARK(BM_AccountSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
