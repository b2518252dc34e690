// The balance grid's cells: 200,000 values set and read back against the same loop over a
// plain std::vector<double> (goals: at most 40 ms each way and at most 20 times the vector),
// the cell objects a sheet of texts costs (goal: none), and the memory of a 10,000 x 20
// sheet with a text in every cell and 10 % of the cells not in the default state (goal: at
// most twice the memory of its texts plus those cell objects).
//
//   bench_balancegrid [--benchmark_filter=...]
//
// The times and ratios are counters (milliseconds of processor time per pass, the best of
// the iterations).
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"

#include "platform/BlockPool.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 20;
constexpr int kCells = kRows * kCols;

// The thread's processor time: the machine may be busy with other work, which wall time
// would count.
struct Clock
{
    using time_point = double;
    static double now() { return ThreadCpuMs(); }
};

double msSince(Clock::time_point start)
{
    return Clock::now() - start;
}

std::unique_ptr<TBalanceGrid> makeGrid()
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->SetColCount(kCols + 1);
    grid->SetRowCount(kRows + 1);
    grid->EndLoading();
    return grid;
}

double cellNumber(int c, int r)
{
    return double(r * 37 + c) * 0.25;
}

// Setting every value of a fresh grid and reading them all back, then the same with a
// vector; the best of the iterations is reported.
void BM_CellValues(benchmark::State &state)
{
    double bestSet = 1e9, bestGet = 1e9, bestVecSet = 1e9, bestVecGet = 1e9;
    double sink = 0;
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = makeGrid();
        std::vector<double> plain;
        state.ResumeTiming();

        auto start = Clock::now();
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                grid->SetCellValue(c, r, cellNumber(c, r));
        bestSet = std::min(bestSet, msSince(start));

        start = Clock::now();
        double sum = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                sum += grid->GetCellValue(c, r);
        bestGet = std::min(bestGet, msSince(start));
        sink += sum;
        objects = grid->CellObjectCount();

        // the plain form: a vector of the same size filled and summed
        start = Clock::now();
        plain.resize(kCells);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                plain[size_t((r - 1) * kCols + c - 1)] = cellNumber(c, r);
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        bestVecSet = std::min(bestVecSet, msSince(start));

        start = Clock::now();
        double plainSum = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                plainSum += plain[size_t((r - 1) * kCols + c - 1)];
        benchmark::DoNotOptimize(plainSum);
        bestVecGet = std::min(bestVecGet, msSince(start));
        sink += plainSum;

        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["set_ms"] = bestSet;
    state.counters["get_ms"] = bestGet;
    state.counters["vector_set_ms"] = bestVecSet;
    state.counters["vector_get_ms"] = bestVecGet;
    state.counters["set_ratio"] = bestSet / bestVecSet;
    state.counters["get_ratio"] = bestGet / bestVecGet;
    state.counters["cell_objects"] = objects;
}
BENCHMARK(BM_CellValues)->Unit(benchmark::kMillisecond)->Iterations(5);

// Texts alone cost no cell object.
void BM_TextsCostNoObjects(benchmark::State &state)
{
    int objects = -1;
    for (auto _ : state) {
        auto grid = makeGrid();
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                grid->SetCells(c, r, u"Text"_s);
        objects = grid->CellObjectCount();
        // reading the attributes of a default cell creates nothing either
        int frames = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                frames += grid->GetFrameTop(c, r) + grid->GetNumberFormat(c, r);
        benchmark::DoNotOptimize(frames);
        objects += grid->CellObjectCount();
    }
    state.counters["cell_objects"] = objects;
}
BENCHMARK(BM_TextsCostNoObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heap in use and the chunks of the block pools (the cells).
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks + Platform::TBlockPool::MappedBytes();
}

QString cellText(int c, int r)
{
    return Format(u"%.2n"_s, {cellNumber(c, r) * 1000.37});
}

// The sheet against its texts (the same strings in a vector) plus its cell objects.
void BM_SheetMemory(benchmark::State &state)
{
    double sheetBytes = 0, textBytes = 0, objectBytes = 0;
    int objects = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        {
            std::vector<QString> texts;
            texts.reserve(kCells);
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    texts.push_back(cellText(c, r));
            textBytes = double(heapInUse() - before);
        }

        before = heapInUse();
        auto grid = makeGrid();
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kCols; ++c) {
                grid->SetCells(c, r, cellText(c, r));
                if ((r * kCols + c) % 10 == 0)
                    grid->SetNumberFormat(c, r, 10);
            }
        }
        sheetBytes = double(heapInUse() - before);
        objects = grid->CellObjectCount();
        objectBytes = double(objects) * double(sizeof(TCellObject));
        grid.reset();
    }
    state.counters["sheet_MB"] = sheetBytes / 1e6;
    state.counters["texts_MB"] = textBytes / 1e6;
    state.counters["objects_MB"] = objectBytes / 1e6;
    state.counters["cell_objects"] = objects;
    state.counters["ratio"] = sheetBytes / (textBytes + objectBytes);
}
BENCHMARK(BM_SheetMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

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
