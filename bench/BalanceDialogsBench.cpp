// The balance grid's row and column editor dialogs over large range lists: the time to
// open each dialog (built, filled, shown) with 5,000 ranges in its row or column and 5,000
// cost centres in the cache (goal: 100 ms at most), and the resident memory that opening
// and closing every dialog 100 times leaves behind (goal: within 1 MB; counter "rss_kb",
// the growth after a first warm-up round).
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "fixtures/SuiteDatabase.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kRanges = 5000;

// Range i starts at 10000 + 10 * i and ends 5 higher, so no two overlap. The bracketed number
// cycles through 0 to 6: the text begins "[0] +10000 - 10005; " and its last entry is "[1] +59990
// - 59995; ".
QString rangeText()
{
    QString text;
    for (int i = 0; i < kRanges; ++i)
        text += u"[%1] +%2 - %3; "_s.arg(i % 7).arg(10000 + i * 10).arg(10000 + i * 10 + 5);
    return text;
}

// One sheet shared by all benchmarks: row 0 has no row object, rows 1 to 11 hold one kind each,
// and columns 0 to 8 hold the column objects. openDialog() relies on this layout.
struct TSetup
{
    TSetup()
    {
        // the suite's companies, as the period dialogs list them
        SuiteDb::TSuiteDatabase builder;
        SuiteDb::OpenSqlite(db, dir.filePath(u"suite.db"_s));
        builder.Build(db, dtTransoft);
        InitFirmen32(QString(), varFiBu, &db);
        grid.EndLoading();
        const QString ranges = rangeText();
        // each kind, and whether its row gets the account ranges
        const std::vector<std::pair<TRowType, bool>> kinds = {
            {ptAccount, true}, {ptSum, true},       {ptLoss, true},  {ptColHeader, true},
            {ptLeft, true},    {ptManual, true},    {ptCalc, false}, {ptWZ, true},
            {ptKST, true},     {ptPersStat, false}, {ptKOA, true}};
        // One more than the kinds, because row objects start at row 1.
        grid.SetRowCount(int(kinds.size()) + 1);
        int r = 1;
        for (const auto &[kind, withRanges] : kinds) {
            auto row = std::make_unique<TRowObject>(&grid);
            row->SetPanelType(kind);
            row->SetCaption(u"Zeile %1"_s.arg(r));
            if (withRanges)
                row->SetAccounts(ranges);
            grid.SetRowObject(r++, std::move(row));
        }
        // The old column count is the new column's index, so the grid has to grow before the
        // object is set.
        const auto add = [this](std::unique_ptr<TColObject> column) {
            const int c = grid.ColCount();
            grid.SetColCount(c + 1);
            grid.SetColObject(c, std::move(column));
        };
        grid.SetColCount(1);
        grid.SetColObject(0, std::make_unique<TColObjHeadline>(&grid, 0));
        add(std::make_unique<TColObjRange>(&grid));
        add(std::make_unique<TColObjPlan>(&grid));
        add(std::make_unique<TColObjKST>(&grid));
        add(std::make_unique<TColObjWZ>(&grid));
        add(std::make_unique<TColObjManual>(&grid));
        add(std::make_unique<TColObjCalc>(&grid));
        add(std::make_unique<TColObjCalc2>(&grid));
        add(std::make_unique<TColObjPercent>(&grid));
        // Only columns derived from TColObjValueLines take the range text; the cast skips the
        // others, and column 0 is left out by the start index.
        for (int c = 1; c < grid.ColCount(); ++c)
            if (qobject_cast<TColObjValueLines *>(grid.GetColObject(c)))
                grid.GetColObject(c)->SetAccounts(ranges);
        // This cache lives outside the grid, so it is emptied first to hold exactly kRanges
        // entries, numbered 100000000 to 100049990 in steps of 10.
        TKSTList &cache = CostObjectCache();
        cache.Clear();
        for (int i = 0; i < kRanges; ++i) {
            auto item = std::make_unique<TKSTListItem>();
            item->KST = 100000000 + i * 10;
            item->Satzart = 1;
            item->Bezeichnung = u"Kostenstelle %1"_s.arg(i);
            cache.Add(std::move(item));
        }
        cache.SortList();
    }
    // Members are destroyed in reverse order: the grid goes first, and the directory with the
    // database file outlasts db.
    QTemporaryDir dir;
    TDatabase db;
    TBalanceGrid grid;
};

TSetup &setup()
{
    // Built on the first call, which main() makes once the application object and the number
    // formats exist.
    static TSetup s;
    return s;
}

// Maps a flat index to a dialog, rows first: with 12 grid rows, 0 to 10 open rows 1 to 11, and 11
// to 19 open columns 0 to 8. The caller owns the dialog and has to show it.
std::unique_ptr<QDialog> openDialog(int index)
{
    TBalanceGrid &grid = setup().grid;
    if (index < grid.RowCount() - 1)
        return CreateRowDialog(*grid.GetRowObject(index + 1), {10, 10});
    return CreateColumnDialog(*grid.GetColObject(index - (grid.RowCount() - 1)), {10, 10});
}

int dialogCount()
{
    return setup().grid.RowCount() - 1 + setup().grid.ColCount();
}

long residentKB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages, taken as 4 KB each: 25,000 pages give 100,000 KB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

void BM_OpenDialog(benchmark::State &state)
{
    const int index = int(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<QDialog> dlg = openDialog(index);
        dlg->show();
        // Handles the events that showing has queued, so they count towards the opening time.
        QApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        dlg->reject();
        dlg.reset();
        // Runs after the clock has stopped, so events left from closing are not charged to the
        // next iteration.
        QApplication::processEvents();
    }
    // The timed dialogs are gone by now, so one more is built, unshown, just to read its name for
    // the label.
    std::unique_ptr<QDialog> dlg = openDialog(index);
    state.SetLabel(dlg->objectName().toStdString());
}

void BM_OpenCloseEveryDialog100Times(benchmark::State &state)
{
    const auto round = [] {
        for (int i = 0; i < dialogCount(); ++i) {
            std::unique_ptr<QDialog> dlg = openDialog(i);
            dlg->show();
            QApplication::processEvents();
            dlg->reject();
            dlg.reset();
            QApplication::processEvents();
        }
    };
    round(); // warm-up: fonts, styles and caches
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKB();
        // With 20 dialogs this makes 2,000 openings between the two memory readings.
        for (int i = 0; i < 100; ++i)
            round();
        growth = residentKB() - before;
    }
    state.counters["rss_kb"] = double(growth);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which picks its platform plugin on construction; a value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    // Building the sheet here keeps its cost out of the measurements.
    setup();
    // the process's first window pays for fonts and the style once; not a dialog's cost
    openDialog(dialogCount() - 1)->show();
    QApplication::processEvents();
    // Registration happens at run time because the number of dialogs comes from the sheet. Arg(i)
    // reaches BM_OpenDialog as state.range(0), and UseManualTime makes the library use the times
    // passed to SetIterationTime.
    for (int i = 0; i < dialogCount(); ++i)
        benchmark::RegisterBenchmark("BM_OpenDialog", BM_OpenDialog)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    // Fixed at one iteration, since the body already repeats 100 rounds and reports the growth of
    // its last iteration only.
    benchmark::RegisterBenchmark("BM_OpenCloseEveryDialog100Times", BM_OpenCloseEveryDialog100Times)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
