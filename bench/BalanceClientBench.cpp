// The balance worksheet at a real client's size: a report of account rows "[0] k" (every
// company) with 24 month columns of actual balances, over 20 companies with 5,000 ledger
// accounts each (100,000 accounts in the ledger's cache) and a balance of every account in
// every month of two years (2.4 million balance rows, SQLite, short schema).
//
//   BM_ClientRecalculation: the first and the second recalculation of the report of 5,000
//   rows (first_ms, second_ms), and before them the same with every statement in the general
//   form, a term per company (general_first_ms, general_second_ms). Goals: the first at most
//   4 s and at most 0.6 times the general form's (first_to_general); the second no dearer
//   than the first (second_to_first at most 1). Then the same with the sheet's balances read
//   with one statement (sheet_first_ms, sheet_second_ms), against the rows' own statements
//   (sheet_to_rows, goal at most 0.6).
//
//   BM_ClientCellMemory: the memory the first recalculation of the report of 5,000 rows keeps
//   per balance cell (bytes_per_cell: the cells' objects and their result lists, one item per
//   company in each; the heap and the block pools' chunks, the undo snapshot left out). Goal:
//   at most 1,000 bytes.
//
//   BM_ExpandAll/N: the first N account rows of the report expanded into their single
//   accounts as the host's "Einzelkonten aufklappen" over all rows does (one undo step, one
//   expansion run), then the recalculation of the expanded sheet that follows it; both on
//   the thread's processor clock in each iteration. Goal: the expansion at most 2 times the
//   recalculation (expand_to_recalc), and linear in the rows expanded (expand_us_per_row
//   the same at 500 and 5,000 rows).
//
//   BM_ExpandAllFiltered/N: the first N account rows of the recalculated report expanded as
//   above, without a value filter and with "not zero" (each on a sheet of its own). Goal: the
//   filtered expansion at most 2 times the other (filtered_to_plain).
//
//   BM_ExpandAllRowByRow/N: the same with every row reading the ledger's and the personal
//   accounts for itself (no expansion run), for comparison.
//
//   BM_PrintExpanded/N: N rows expanded and recalculated, then the whole sheet printed to PDF
//   beside the recalculation's time (pages, pages a second).
//
//   bench_balanceclient [--benchmark_filter=...]
//
// The database takes about a minute to build; it is built once for every benchmark.
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRowObjects.h"

#include "balancepanel/uSarveloVarG.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/BalanceTestHost.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/BlockPool.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QtCore/QTemporaryDir>

#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include <malloc.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kCompanies = 20;
constexpr int kAccounts = 5000; // per company
constexpr int kFirstAccount = 50000;
constexpr int kMonths = 24; // 2023 and 2024

// The suite's tables with the fixture's three companies copied to 20, their balances and the
// ledger's cache of 100,000 accounts; a user with the rights to every company.
class TClientDatabase
{
public:
    TClientDatabase()
    {
        SetNowProvider([] { return EncodeDate(2024, 12, 15) + 0.4; });
        SuiteDb::AddBalanceTables(builder);
        db.SetDatabaseName(u"dbMORVEK"_s);
        SetCurrentDatasourceName(u"Reporting"_s);
        SetCurrentDatasourceType(dtTransoft);
        SuiteDb::OpenSqlite(db, dir.path() + u"/Saldo.db"_s);
        builder.Build(db, dtTransoft);
        {
            TTransaction tx(db);
            // companies 4 .. 20 as copies of company 1 (fiscal years and name)
            for (int company = 4; company <= kCompanies; ++company) {
                db.Execute(
                    u"CREATE TEMP TABLE FIRMA AS SELECT * FROM FBFIR WHERE FIRMENNUMMER=1"_s);
                db.Execute(u"UPDATE FIRMA SET FIRMENNUMMER=%1"_s.arg(company));
                db.Execute(u"INSERT INTO FBFIR SELECT * FROM FIRMA"_s);
                db.Execute(u"DROP TABLE FIRMA"_s);
                db.Execute(
                    u"CREATE TEMP TABLE NAME AS SELECT * FROM ANKOM_M WHERE ANSCHRIFTEN_SCHL='001'"_s);
                db.Execute(u"UPDATE NAME SET ANSCHRIFTEN_SCHL='%1', NAME_1='Firma %2'"_s
                               .arg(company, 3, 10, QLatin1Char('0'))
                               .arg(company));
                db.Execute(u"INSERT INTO ANKOM_M SELECT * FROM NAME"_s);
                db.Execute(u"DROP TABLE NAME"_s);
            }
            // a balance of every account of every company in every month of 2023 and 2024
            db.Execute(u"INSERT INTO FBSAP (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                       u"SOLL_ANFANGS_SALDO, HABEN_SALDO, MENGE_WARENWERT) "
                       u"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<%1), "
                       u"a(k) AS (SELECT %2 UNION ALL SELECT k+1 FROM a WHERE k<%3), "
                       u"m(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM m WHERE i<%4) "
                       u"SELECT n, k, ((2023 + i / 12) * 100 + i % 12 + 1) * 10 + 1, "
                       u"k % 97 + i + n, k % 13, 0 FROM c, a, m"_s.arg(kCompanies)
                           .arg(kFirstAccount)
                           .arg(kFirstAccount + kAccounts - 1)
                           .arg(kMonths - 1));
            tx.Commit();
        }
        db.Execute(u"CREATE INDEX FBSAP_KEY ON FBSAP (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE)"_s);
        BalanceFixtures::SignInWithCompanyRights(u"MEIER"_s, {u"FB"_s}, kCompanies);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
        // the ledger as the expansion finds it: every account of every company
        TKontenList &ledger = SachkontenCache();
        ledger.Clear();
        for (int company = 1; company <= kCompanies; ++company)
            for (int k = kFirstAccount; k < kFirstAccount + kAccounts; ++k) {
                auto item = std::make_unique<TKontenListItem>();
                item->Firmennummer = quint16(company);
                item->Kontonummer = k;
                item->Bezeichnung = u"Konto %1"_s.arg(k);
                ledger.Add(std::move(item));
            }
        ledger.FirmennummerVon = 0;
        ledger.FirmennummerBis = 999;
    }
    ~TClientDatabase() { SetSarveloDatabase(nullptr); }

    QTemporaryDir dir;
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{EncodeDate(2024, 12, 15) + 0.4}};
    TDatabase db;
};

TClientDatabase &clientDatabase()
{
    static TClientDatabase database;
    return database;
}

// rows account rows "[0] k" with 24 month columns and a sum row.
std::unique_ptr<TBalanceGrid> clientReport(int rows)
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->EndLoading();
    grid->SetColCount(kMonths + 2);
    grid->SetRowCount(rows + 2);
    grid->SetColObject(1, std::make_unique<TColObjHeadline>(grid.get(), 1));
    for (int i = 0; i < kMonths; ++i) {
        auto column = std::make_unique<TColObjRange>(grid.get(), i + 2);
        const int period = (2023 + i / 12) * 100 + i % 12 + 1;
        column->SetPeriodFrom(period);
        column->SetPeriodTo(period);
        grid->SetColObject(i + 2, std::move(column));
    }
    {
        const TBalanceFlagScope loading(*grid, TBalanceFlag::Loading);
        for (int r = 1; r <= rows; ++r) {
            auto row = std::make_unique<TRowObject>(grid.get());
            row->SetPanelType(ptAccount);
            row->SetPanelLevel(1);
            row->SetAccounts(u"[0] %1"_s.arg(kFirstAccount + r - 1));
            grid->SetRowObject(r, std::move(row));
        }
        auto sum = std::make_unique<TRowObject>(grid.get());
        sum->SetPanelType(ptSum);
        grid->SetRowObject(rows + 1, std::move(sum));
    }
    grid->SetSingleLineDown(true);
    TestHost(*grid).Clock = [] { return 46000.5; };
    return grid;
}

// The first and the second recalculation of the same report of 5,000 rows, both on the
// thread's processor clock in each iteration; before them the first and the second with
// every statement in the general form (a term per company), for the ratio in one run.
void BM_ClientRecalculation(benchmark::State &state)
{
    constexpr int kRows = 5000;
    clientDatabase();
    double firstMs = 1e9, secondMs = 1e9, generalFirstMs = 1e9, generalSecondMs = 1e9;
    double sheetFirstMs = 1e9, sheetSecondMs = 1e9;
    const bool sheets = SheetStatements();
    double sink = 0;
    const auto twice = [&](bool lists, bool sheet, double &first, double &second) {
        state.PauseTiming();
        auto grid = clientReport(kRows);
        SetCompanyListStatements(lists);
        SetSheetStatements(sheet);
        state.ResumeTiming();
        double start = ThreadCpuMs();
        grid->UpdateGridData(false, false);
        first = std::min(first, ThreadCpuMs() - start);
        sink += grid->GetCellValue(2, kRows + 1);
        start = ThreadCpuMs();
        grid->UpdateGridData(false, false);
        second = std::min(second, ThreadCpuMs() - start);
        sink += grid->GetCellValue(2, kRows + 1);
    };
    for (auto _ : state) {
        twice(false, false, generalFirstMs, generalSecondMs);
        twice(true, false, firstMs, secondMs);
        twice(true, true, sheetFirstMs, sheetSecondMs);
    }
    SetSheetStatements(sheets);
    benchmark::DoNotOptimize(sink);
    state.counters["sheet_first_ms"] = sheetFirstMs;
    state.counters["sheet_second_ms"] = sheetSecondMs;
    state.counters["sheet_to_rows"] = sheetFirstMs / firstMs;
    state.counters["general_first_ms"] = generalFirstMs;
    state.counters["general_second_ms"] = generalSecondMs;
    state.counters["first_ms"] = firstMs;
    state.counters["second_ms"] = secondMs;
    state.counters["second_to_first"] = secondMs / firstMs;
    state.counters["first_to_general"] = firstMs / generalFirstMs;
}
BENCHMARK(BM_ClientRecalculation)->Unit(benchmark::kMillisecond)->Iterations(2);

// The bytes of the heap in use (glibc's arena and its mapped blocks) and the chunks of the
// block pools (the cells).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd + Platform::TBlockPool::MappedBytes());
}

// What the first recalculation of the report of 5,000 rows keeps per balance cell: the heap
// after the run without the undo snapshot it took, less the heap before it.
void BM_ClientCellMemory(benchmark::State &state)
{
    constexpr int kRows = 5000;
    clientDatabase();
    double bytesPerCell = 0;
    int items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = clientReport(kRows);
        SetCompanyListStatements(true);
        state.ResumeTiming();
        const double before = heapInUse();
        grid->UpdateGridData(false, false);
        grid->ClearUndo();
        bytesPerCell = (heapInUse() - before) / (double(kRows) * kMonths);
        items = grid->KeptResultList(2, 1)->Count();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    state.counters["items_per_cell"] = items;
}
BENCHMARK(BM_ClientCellMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// With inOneRun false each row reads the accounts for itself, as every expansion did before
// an expansion run kept them.
void expandAll(benchmark::State &state, bool inOneRun)
{
    const int rows = int(state.range(0));
    clientDatabase();
    double expandMs = 1e9, recalcMs = 1e9;
    int expanded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = clientReport(rows);
        std::vector<TRowObject *> parents;
        for (int r = 1; r <= rows; ++r)
            parents.push_back(grid->GetRowObject(r));
        state.ResumeTiming();

        double start = ThreadCpuMs();
        {
            TBalanceUndoStep undo(*grid);
            std::optional<TExpansionRun> run;
            if (inOneRun)
                run.emplace();
            for (TRowObject *row : parents)
                row->ExpandRow(1);
        }
        expandMs = std::min(expandMs, ThreadCpuMs() - start);
        start = ThreadCpuMs();
        grid->UpdateGridData(false, false);
        recalcMs = std::min(recalcMs, ThreadCpuMs() - start);
        expanded = grid->RowCount() - 2 - rows;
    }
    state.counters["expand_ms"] = expandMs;
    state.counters["recalc_ms"] = recalcMs;
    state.counters["expand_to_recalc"] = expandMs / recalcMs;
    state.counters["single_rows"] = expanded;
    state.counters["expand_us_per_row"] = expandMs * 1000 / std::max(expanded, 1);
}
void BM_ExpandAll(benchmark::State &state)
{
    expandAll(state, true);
}
BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(500)->Arg(5000);

// The first N account rows of the recalculated report expanded in one run as BM_ExpandAll
// does, without a value filter and with "not zero", each on a sheet of its own, both on the
// thread's processor clock in each iteration. Goal: the filtered expansion at most 2 times
// the one without (filtered_to_plain).
void BM_ExpandAllFiltered(benchmark::State &state)
{
    const int rows = int(state.range(0));
    clientDatabase();
    double plainMs = 1e9, filteredMs = 1e9;
    int plainRows = 0, filteredRows = 0;
    const auto expand = [&](TSingleLineFilter filter, double &best, int &expanded) {
        state.PauseTiming();
        auto grid = clientReport(rows);
        grid->ChangeSettings([filter](TBalanceReportSettings &s) { s.SingleLineFilter = filter; });
        grid->UpdateGridData(false, false);
        std::vector<TRowObject *> parents;
        for (int r = 1; r <= rows; ++r)
            parents.push_back(grid->GetRowObject(r));
        state.ResumeTiming();
        const double start = ThreadCpuMs();
        {
            TBalanceUndoStep undo(*grid);
            TExpansionRun run;
            for (TRowObject *row : parents)
                row->ExpandRow(1);
        }
        best = std::min(best, ThreadCpuMs() - start);
        expanded = grid->RowCount() - 2 - rows;
    };
    for (auto _ : state) {
        expand(slfNone, plainMs, plainRows);
        expand(slfNotZero, filteredMs, filteredRows);
    }
    state.counters["plain_ms"] = plainMs;
    state.counters["filtered_ms"] = filteredMs;
    state.counters["filtered_to_plain"] = filteredMs / plainMs;
    state.counters["single_rows"] = plainRows;
    state.counters["filtered_rows"] = filteredRows;
}
BENCHMARK(BM_ExpandAllFiltered)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(500)->Arg(5000);

void BM_ExpandAllRowByRow(benchmark::State &state)
{
    expandAll(state, false);
}
BENCHMARK(BM_ExpandAllRowByRow)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(500);

// The first N account rows expanded in one run and recalculated, then the whole sheet printed
// to a PDF file as the host prints on a PDF writer; the recalculation and the print each on
// the thread's processor clock in every iteration. 1,900 rows expand into one single row
// each: 3,801 rows printed on 296 pages in four column ranges. Goal: the print at most 2 s.
void BM_PrintExpanded(benchmark::State &state)
{
    const int rows = int(state.range(0));
    clientDatabase();
    QTemporaryDir out;
    const QString file = out.path() + u"/bericht.pdf"_s;
    double recalcMs = 1e9, printMs = 1e9;
    int pages = 0;
    int sheetRows = 0;
    int ranges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = clientReport(rows);
        {
            TBalanceUndoStep undo(*grid);
            TExpansionRun run;
            std::vector<TRowObject *> parents;
            for (int r = 1; r <= rows; ++r)
                parents.push_back(grid->GetRowObject(r));
            for (TRowObject *row : parents)
                row->ExpandRow(1);
        }
        // sizes as a report keeps them: a caption column of 50 mm and month columns of 25 mm
        // (five to a portrait page), rows of 5 mm (about 52 to a page)
        grid->SetColWidthMM(1, 50);
        for (int c = 2; c < grid->ColCount(); ++c)
            grid->SetColWidthMM(c, 25);
        for (int r = 1; r < grid->RowCount(); ++r)
            grid->SetRowHeightMM(r, 5);
        state.ResumeTiming();
        double start = ThreadCpuMs();
        grid->UpdateGridData(false, false);
        recalcMs = std::min(recalcMs, ThreadCpuMs() - start);
        start = ThreadCpuMs();
        PrintBalanceToPdf(*grid, file);
        printMs = std::min(printMs, ThreadCpuMs() - start);
        state.PauseTiming();
        // the pages as the print laid them out: the PDF writer's page at its resolution
        QPdfWriter writer(out.path() + u"/leer.pdf"_s);
        writer.setResolution(300);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        const TBalancePrintLayout layout =
            BalancePrintLayoutFor(*grid, QSize(writer.width(), writer.height()),
                                  writer.logicalDpiX(), writer.logicalDpiY());
        pages = int(layout.Pages.size());
        ranges = int(layout.Ranges.size());
        sheetRows = grid->RowCount() - 1;
        state.ResumeTiming();
    }
    state.counters["recalc_ms"] = recalcMs;
    state.counters["print_ms"] = printMs;
    state.counters["pages"] = pages;
    state.counters["rows"] = sheetRows;
    state.counters["ranges"] = ranges;
    state.counters["pages_per_s"] = pages * 1000.0 / std::max(printMs, 1e-3);
    state.counters["print_to_recalc"] = printMs / recalcMs;
}
BENCHMARK(BM_PrintExpanded)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1900);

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
