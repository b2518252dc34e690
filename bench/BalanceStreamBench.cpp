// The balance report stream: save and load of a report of 5,000 rows by 20 columns with a
// text in every cell and a cell object in 20 % of them (goals: at most 300 ms each; the
// personnel-cost report file of 10,000 x 30 takes 413/272 ms), one undo snapshot of
// 1,000 x 20 (goal: at most 30 ms), and the memory of 50 snapshots (goal: at most 1.1 x 50 x
// the stream's size).
//
// At a large client's size: the first save of a new report (its rows without ids yet) and its
// first undo snapshot at 1,000, 10,000 and 100,000 rows by 4 columns, all in each iteration
// (goal: the time per row grows at most 1.3 times from 10,000 to 100,000); the first save of
// a report of 50,000 rows by 10 columns against its second save (goal: at most 2 times); a
// report of about 46 MB loaded from its file against the same stream from memory (goal: at
// most 2 times); the undo snapshot against the save to a file of the same sheet of 10,000
// and 100,000 rows by 20 columns, fresh and after a recalculation (goals: at most 1.0 x the
// save; growth per row from 10,000 to 100,000 at most 1.3).
//
//   bench_balancestream [--benchmark_filter=...]
//
// Times are counters: milliseconds of processor time per pass, the best of the iterations.
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/BlockPool.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

double cpuMs()
{
    return ThreadCpuMs();
}

// The heap in use and the chunks of the block pools (the cells).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + Platform::TBlockPool::MappedBytes();
}

// A report of rows x cols data cells: a caption column and value columns, a row object per
// row, a text in every cell, a cell object (value and format) in every fifth cell.
std::unique_ptr<TBalanceGrid> makeReport(int rows, int cols)
{
    auto grid = std::make_unique<TBalanceGrid>();
    TestHost(*grid).Clock = [] { return 46000.5; };
    grid->SetRowCount(rows + 1);
    grid->SetColCount(cols + 1);
    grid->SetColObject(1, std::make_unique<TColObjHeadline>(grid.get(), 1));
    for (int c = 2; c <= cols; ++c) {
        auto column = std::make_unique<TColObjManual>(grid.get(), c);
        column->SetCaption(u"Spalte %1"_s.arg(c));
        grid->SetColObject(c, std::move(column));
        grid->SetColWidthMM(c, 25);
    }
    for (int r = 1; r <= rows; ++r) {
        auto row = std::make_unique<TRowObject>(grid.get());
        row->SetCaption(u"Zeile %1"_s.arg(r));
        row->SetPanelType(BalanceRowDefs::ptAccount);
        grid->SetRowObject(r, std::move(row));
        for (int c = 1; c <= cols; ++c) {
            grid->SetCells(c, r, QString::number(r * 31 + c * 7) + u",50"_s);
            if ((r * cols + c) % 5 == 0) {
                grid->SetCellValue(c, r, r * 31.5 + c);
                grid->SetNumberFormat(c, r, 1);
            }
        }
    }
    grid->EndLoading();
    return grid;
}

QByteArray save(TBalanceGrid &grid, TBalanceStreamKind kind)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    grid.SaveToFile(u"bench.bpr"_s, buffer, kind);
    return data;
}

void BM_SaveAndLoad(benchmark::State &state)
{
    auto grid = makeReport(5000, 20);
    double bestSave = 1e9;
    double bestLoad = 1e9;
    qint64 bytes = 0;
    for (auto _ : state) {
        double start = cpuMs();
        const QByteArray data = save(*grid, TBalanceStreamKind::File);
        bestSave = std::min(bestSave, cpuMs() - start);
        bytes = data.size();
        TBalanceGrid other;
        QByteArray copy = data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        start = cpuMs();
        other.LoadFromFile(u"bench.bpr"_s, buffer, TBalanceStreamKind::File);
        bestLoad = std::min(bestLoad, cpuMs() - start);
        benchmark::DoNotOptimize(other.RowCount());
    }
    state.counters["save_ms"] = bestSave;
    state.counters["load_ms"] = bestLoad;
    state.counters["stream_MB"] = double(bytes) / 1e6;
    state.counters["cell_objects"] = grid->CellObjectCount();
}
BENCHMARK(BM_SaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoSnapshot(benchmark::State &state)
{
    auto grid = makeReport(1000, 20);
    double now = 46000;
    TestHost(*grid).Clock = [&now] { return now; };
    double best = 1e9;
    for (auto _ : state) {
        now += 1.0 / 86400; // a second later: every request takes a snapshot
        const double start = cpuMs();
        grid->SaveForUndo(unForcedSave);
        best = std::min(best, cpuMs() - start);
    }
    state.counters["snapshot_ms"] = best;
    state.counters["stream_KB"] = double(save(*grid, TBalanceStreamKind::Memory).size()) / 1e3;
}
BENCHMARK(BM_UndoSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FiftySnapshotsMemory(benchmark::State &state)
{
    auto grid = makeReport(1000, 20);
    double now = 46000;
    TestHost(*grid).Clock = [&now] { return now; };
    const double stream = double(save(*grid, TBalanceStreamKind::Memory).size());
    double ratio = 0;
    for (auto _ : state) {
        grid->ClearUndo();
        malloc_trim(0);
        const size_t before = heapInUse();
        for (int i = 0; i < TBalanceGrid::UndoLimit; ++i) {
            now += 1.0 / 86400;
            grid->SaveForUndo(unForcedSave);
        }
        ratio = double(heapInUse() - before) / (TBalanceGrid::UndoLimit * stream);
    }
    state.counters["snapshots"] = grid->UndoCount();
    state.counters["stream_KB"] = stream / 1e3;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_FiftySnapshotsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The save into memory written once before (its pages are there), so that the curve shows the
// save's own work rather than the first touch of fresh memory.
double saveIntoTouchedMemory(TBalanceGrid &grid, QByteArray &data)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    const double start = cpuMs();
    grid.SaveToFile(u"bench.bpr"_s, buffer, TBalanceStreamKind::File);
    return cpuMs() - start;
}

void BM_NewReportSizeCurve(benchmark::State &state)
{
    const int sizes[] = {1000, 10000, 100000};
    double saveMs[3] = {1e9, 1e9, 1e9};
    double secondMs[3] = {1e9, 1e9, 1e9};
    double snapshotMs[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            auto grid = makeReport(sizes[i], 4);
            QByteArray data(qsizetype(sizes[i]) * 400, '\0');
            saveMs[i] = std::min(saveMs[i], saveIntoTouchedMemory(*grid, data));
            secondMs[i] = std::min(secondMs[i], saveIntoTouchedMemory(*grid, data));
            grid = makeReport(sizes[i], 4);
            const double start = cpuMs();
            grid->SaveForUndo(unForcedSave);
            snapshotMs[i] = std::min(snapshotMs[i], cpuMs() - start);
        }
    }
    const char *names[] = {"1k", "10k", "100k"};
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string("save_us_per_row_") + names[i]] = saveMs[i] * 1000 / sizes[i];
        state.counters[std::string("snapshot_us_per_row_") + names[i]] =
            snapshotMs[i] * 1000 / sizes[i];
    }
    state.counters["save_growth_10k_100k"] = (saveMs[2] / sizes[2]) / (saveMs[1] / sizes[1]);
    state.counters["second_save_growth_10k_100k"] =
        (secondMs[2] / sizes[2]) / (secondMs[1] / sizes[1]);
    state.counters["snapshot_growth_10k_100k"] =
        (snapshotMs[2] / sizes[2]) / (snapshotMs[1] / sizes[1]);
}
BENCHMARK(BM_NewReportSizeCurve)->Unit(benchmark::kMillisecond)->Iterations(2);

// A report after a recalculation: every data cell of a value column holds its value, its text
// shown from it, and its result list (one account, as a balance cell mostly has), rows and
// columns are current.
void computeReport(TBalanceGrid &grid)
{
    // written as the calculation writes them
    const TBalanceChangeScope change(grid, u"Berechnung");
    for (int r = 1; r < grid.RowCount(); ++r) {
        for (int c = 2; c < grid.ColCount(); ++c) {
            grid.SetCellValueShown(change.Change(), c, r, r * 12.25 + c);
            const TCellObject *cell = grid.GetCellObject(c, r);
            TResultList *results = grid.CellResultList(change.Change(), c, r);
            results->Clear();
            TResultListItem item;
            item.CompanyNo = 1 + c % 20;
            item.AccountNo = 100000 + r;
            item.SetAccountName(u"Konto %1"_s.arg(r));
            item.Value = cell->Value;
            item.SetAmmountDebit(cell->Value);
            results->Add(std::move(item));
        }
        grid.GetRowObject(r)->SetExecuted(change.Change(), true);
    }
    for (int c = 1; c < grid.ColCount(); ++c)
        grid.GetColObject(c)->SetExecuted(change.Change(), true);
}

// The undo snapshot against a save to a file of the same sheet of 10,000 and 100,000 rows by
// 20 columns, a fresh sheet and one after a recalculation, all in each iteration (goals: the
// snapshot at most 1.0 x the save; its time per row grows at most 1.3 times from 10,000 to
// 100,000 rows). Each change of a user takes one snapshot while the earlier ones are held: the
// snapshot timed is the one after a change of one cell, with the snapshots before it still in
// the undo list; new_KB is the memory it took beside them.
void BM_SnapshotAgainstSave(benchmark::State &state)
{
    const int sizes[] = {10000, 100000};
    const char *names[] = {"10k", "100k"};
    const char *kinds[] = {"fresh", "computed"};
    double saveMs[2][2] = {{1e9, 1e9}, {1e9, 1e9}};
    double snapshotMs[2][2] = {{1e9, 1e9}, {1e9, 1e9}};
    double wholeMs[2][2] = {{1e9, 1e9}, {1e9, 1e9}};
    std::vector<QByteArray> wholes;
    double newKB[2][2] = {};
    double streamMB[2][2] = {};
    QTemporaryDir dir;
    const QString name = dir.path() + u"/bericht.bpr"_s;
    double now = 46000;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            auto grid = makeReport(sizes[i], 20);
            TestHost(*grid).Clock = [&now] { return now; };
            for (int k = 0; k < 2; ++k) {
                if (k == 1)
                    computeReport(*grid);
                grid->SaveToFile(name); // the rows get their ids, the file its pages
                {
                    const double start = cpuMs();
                    grid->SaveToFile(name);
                    saveMs[k][i] = std::min(saveMs[k][i], cpuMs() - start);
                }
                grid->ClearUndo();
                now += 1.0 / 86400;
                grid->SaveForUndo(unForcedSave);
                now += 1.0 / 86400;
                grid->SetCells(3, sizes[i] / 2, u"geändert"_s); // the user's change
                now += 1.0 / 86400;
                const qint64 held = grid->UndoBytes();
                double start = cpuMs();
                grid->SaveForUndo(unForcedSave);
                snapshotMs[k][i] = std::min(snapshotMs[k][i], cpuMs() - start);
                {
                    // the whole stream in one buffer grown as it is written, as a snapshot
                    // was taken before it was kept in pieces (the buffer stays held too)
                    start = cpuMs();
                    wholes.push_back(save(*grid, TBalanceStreamKind::Memory));
                    wholes.back().squeeze();
                    wholeMs[k][i] = std::min(wholeMs[k][i], cpuMs() - start);
                }
                newKB[k][i] = double(grid->UndoBytes() - held) / 1e3;
                streamMB[k][i] = double(grid->UndoSnapshot(grid->UndoCount() - 1).size()) / 1e6;
                grid->ClearUndo();
                wholes.clear();
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        const std::string kind = kinds[k];
        for (int i = 0; i < 2; ++i) {
            state.counters["save_ms_" + kind + "_" + names[i]] = saveMs[k][i];
            state.counters["snapshot_ms_" + kind + "_" + names[i]] = snapshotMs[k][i];
            state.counters["ratio_" + kind + "_" + names[i]] = snapshotMs[k][i] / saveMs[k][i];
            state.counters["new_KB_" + kind + "_" + names[i]] = newKB[k][i];
            state.counters["whole_ms_" + kind + "_" + names[i]] = wholeMs[k][i];
            state.counters["whole_ratio_" + kind + "_" + names[i]] = wholeMs[k][i] / saveMs[k][i];
            state.counters["stream_MB_" + kind + "_" + names[i]] = streamMB[k][i];
        }
        state.counters["snapshot_growth_" + kind] =
            (snapshotMs[k][1] / sizes[1]) / (snapshotMs[k][0] / sizes[0]);
        state.counters["whole_growth_" + kind] =
            (wholeMs[k][1] / sizes[1]) / (wholeMs[k][0] / sizes[0]);
        state.counters["save_growth_" + kind] =
            (saveMs[k][1] / sizes[1]) / (saveMs[k][0] / sizes[0]);
    }
}
BENCHMARK(BM_SnapshotAgainstSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstAndSecondSave(benchmark::State &state)
{
    double first = 1e9, second = 1e9;
    for (auto _ : state) {
        auto grid = makeReport(50000, 10);
        double start = cpuMs();
        benchmark::DoNotOptimize(save(*grid, TBalanceStreamKind::File).size());
        first = std::min(first, cpuMs() - start);
        start = cpuMs();
        benchmark::DoNotOptimize(save(*grid, TBalanceStreamKind::File).size());
        second = std::min(second, cpuMs() - start);
    }
    state.counters["first_save_ms"] = first;
    state.counters["second_save_ms"] = second;
    state.counters["ratio"] = first / second;
}
BENCHMARK(BM_FirstAndSecondSave)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadFileAgainstMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/gross.bpr"_s;
    QByteArray bytes;
    {
        auto grid = makeReport(50000, 20);
        bytes = save(*grid, TBalanceStreamKind::File);
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    double fromFile = 1e9, fromMemory = 1e9;
    for (auto _ : state) {
        {
            TBalanceGrid grid;
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            const double start = cpuMs();
            grid.LoadFromFile(name, file, TBalanceStreamKind::File);
            fromFile = std::min(fromFile, cpuMs() - start);
        }
        {
            TBalanceGrid grid;
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            const double start = cpuMs();
            grid.LoadFromFile(name, buffer, TBalanceStreamKind::File);
            fromMemory = std::min(fromMemory, cpuMs() - start);
        }
    }
    state.counters["stream_MB"] = double(bytes.size()) / 1e6;
    state.counters["file_ms"] = fromFile;
    state.counters["memory_ms"] = fromMemory;
    state.counters["ratio"] = fromFile / fromMemory;
}
BENCHMARK(BM_LoadFileAgainstMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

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
