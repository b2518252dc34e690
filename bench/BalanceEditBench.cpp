// The balance grid's editing: pasting clipboard texts into a 10,000 x 20 sheet of manual
// columns. Linear: 10,000 lines at most 4.5 times 2,500 lines; what lies outside the grid
// costs a scan only: 10 MB (some 27,000 lines) at most 1.5 times the 10,000 lines the sheet
// takes, and a line of 10,000 fields at most a millisecond. Also sorting a block of 10,000
// balance rows by value.
//
//   bench_balanceedit [--benchmark_filter=...]
//
// The times are counters (milliseconds of processor time, the best of the iterations).
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"

#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 20;

// The thread's processor time: the machine may be busy with other work.
double nowMs()
{
    return ThreadCpuMs();
}

std::unique_ptr<TBalanceGrid> makeSheet()
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->EndLoading();
    grid->SetColCount(kCols + 1);
    grid->SetRowCount(kRows + 1);
    for (int c = 2; c <= kCols; ++c)
        grid->SetColObject(c, std::make_unique<TColObjManual>(grid.get(), c));
    for (int r = 1; r <= kRows; ++r) {
        auto row = std::make_unique<TRowObject>(grid.get());
        row->SetPanelType(BalanceRowDefs::ptAccount);
        grid->SetRowObject(r, std::move(row));
    }
    return grid;
}

// Lines of 19 numbers: Lines of them, or as many as reach Bytes (two bytes a character).
QString clipboardText(qsizetype lines, qsizetype bytes = 0)
{
    QString line;
    for (int c = 2; c <= kCols; ++c)
        line += u"%1,25\t"_s.arg(c * 1000);
    line += u"\r\n"_s;
    QString text;
    text.reserve(qMax(lines * line.size(), bytes / 2 + line.size()));
    for (qsizetype n = 0; n < lines || text.size() * 2 < bytes; ++n)
        text += line;
    return text;
}

double pasteMs(const QString &text)
{
    auto grid = makeSheet();
    grid->SetCol(2);
    grid->SetRow(1);
    const double start = nowMs();
    grid->PasteCellTexts(text);
    return nowMs() - start;
}

void BM_PasteCellTexts(benchmark::State &state)
{
    const QString quarter = clipboardText(kRows / 4);
    const QString full = clipboardText(kRows);
    const QString large = clipboardText(0, 10 * 1024 * 1024);
    QString wide;
    for (int c = 0; c < 10000; ++c)
        wide += u"%1\t"_s.arg(c);
    double bestQuarter = 1e9, bestFull = 1e9, bestLarge = 1e9, bestWide = 1e9;
    for (auto _ : state) {
        bestQuarter = std::min(bestQuarter, pasteMs(quarter));
        bestFull = std::min(bestFull, pasteMs(full));
        bestLarge = std::min(bestLarge, pasteMs(large));
        bestWide = std::min(bestWide, pasteMs(wide));
    }
    state.counters["ms_2500_lines"] = bestQuarter;
    state.counters["ms_10000_lines"] = bestFull;
    state.counters["ratio_lines"] = bestFull / bestQuarter;
    state.counters["ms_10MB_clipped"] = bestLarge;
    state.counters["ratio_10MB_to_sheet"] = bestLarge / bestFull;
    state.counters["ms_10000_fields"] = bestWide;
}
BENCHMARK(BM_PasteCellTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortRows(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = makeSheet();
        for (int r = 1; r <= kRows; ++r)
            grid->SetCellValue(2, r, double((r * 7919) % kRows));
        state.ResumeTiming();
        const double start = nowMs();
        grid->SortRows(2, 1, true, 1);
        best = std::min(best, nowMs() - start);
    }
    state.counters["ms_sort_10000"] = best;
}
BENCHMARK(BM_SortRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    RegisterBalancePanelClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
