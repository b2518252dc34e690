// The balance worksheet's calculation (TBalanceGrid::UpdateGridData) without the database:
// the columns give fixed values, so what is measured is the calculation's own work.
//
//   BM_FormulaChain: 2,000 rows by 12 columns, every row named, with sum rows and a chain of
//   300 formula rows each naming the next one below (the worst case of the passes: ten of
//   them, each evaluating what is still undefined). Goal: at most 0.5 s.
//   BM_AccountSheet: 500 account rows by 12 columns with sums, profit and loss rows: the
//   work of the calculation above the values the columns hand over.
//   BM_QueriedSheet: 500 account rows by 12 month columns of actual balances over a table of
//   100,000 balance rows (SQLite, short schema), against the same 6,000 statements run bare
//   (bound, opened, every field of every row read). Goal: the work above the bare
//   statements at most 0.5 times their time.
//
//   BM_RecalculationCurve: account rows by 12 month columns of actual balances at 1,000, 10,000
//   and 100,000 accounts (each with a balance in every month of 2024, SQLite), each recalculated
//   once per iteration (the first recalculation: the rows' ids are given, the undo snapshot
//   taken), against the same statements through the sqlite3 C API, each text prepared once and
//   run for the twelve months with its values bound, and against the recalculation's own
//   statements through the C API (own_us_per_row_*: one a row over the twelve months, the
//   rows' numbers bound into one text prepared once). Goals: the time per row grows at most
//   1.1 times from 10,000 to 100,000; 100,000 rows at most 1.0 times the C API and at most
//   1.3 times its own statements (ratio_100k_to_own). Beside them the
//   memory the recalculation keeps per row (kept_bytes_per_row_*: the cells' objects, results
//   and texts, the undo snapshot; the heap and the block pools' chunks), whose pages are first
//   touched in the run.
//   Bound by --benchmark_filter; the 100,000 accounts' database takes a while to build.
//
//   BM_RowReadsAgainstOwnStatements: the reading of those statements alone at 10,000 accounts,
//   each row's twelve columns read as a recalculation reads a row's balance cells
//   (uSarveloVarG::GetIstDataColumns, queries kept and reads held as in a run: statement, rows, the
//   groups placed into the columns' totals and result lists), against the same own statements
//   through the C API, both in each iteration (reads_to_own).
//
//   BM_FormulaColumnChain/N: 1,000 rows (blocks of 19 accounts under a sum row) with a named
//   data column and N named formula columns, chained (C1 = {Ist} + 1, Ck = {C(k-1)} + 1: N
//   levels of columns, each computed after the one it reads) against the same N columns
//   independent (Ck = {Ist} + k: one level), both in each iteration, for N = 10, 20, 40, 80.
//   Goal: the chain at most 1.3 times the independent columns (ratio_chain).
//   BM_YearCumulation: 2,000 rows with twelve named month columns and a year's cumulation of
//   them in twelve chained formula columns (K1 = {M1}, Kk = {K(k-1)} + {Mk}) against twelve
//   formula columns of the same shape reading the months only (Kk = {M(k-1)} + {Mk}), which
//   compute in one level as every sheet did before the columns fell into levels, both in each
//   iteration. Goal: the cumulation no dearer (ratio_cumulation at most 1.0).
//
//   bench_balancecalc [--benchmark_filter=...]
//
// Times are milliseconds of processor time per run, the best of the iterations.
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"

#include "balancepanel/uSarveloVarG.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/BalanceTestHost.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/BlockPool.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <malloc.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kCols = 12;

struct Clock
{
    static double now() { return ThreadCpuMs(); }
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
    grid->EndLoading();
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

// Rows in blocks of 19 accounts under a sum row.
void addBlockRows(TBalanceGrid &grid, int rows)
{
    for (int r = 1; r <= rows; ++r)
        addRow(grid, r, r % 20 == 0 ? ptSum : ptAccount, r % 20 == 0 ? 0 : 1);
}

// A grid of `rows` block rows with the named data columns and the named formula columns.
std::unique_ptr<TBalanceGrid> formulaColumnGrid(int rows, const QStringList &dataNames,
                                                const QList<std::pair<QString, QString>> &formulas)
{
    auto grid = std::make_unique<TBalanceGrid>();
    grid->EndLoading();
    grid->SetColCount(int(dataNames.size() + formulas.size()) + 1);
    grid->SetRowCount(rows + 1);
    int c = 1;
    for (const QString &name : dataNames) {
        auto column = std::make_unique<TFixedColumn>(grid.get(), c);
        column->SetColumnName(name);
        grid->SetColObject(c++, std::move(column));
    }
    for (const auto &[name, expression] : formulas) {
        auto column = std::make_unique<TColObjCalc2>(grid.get(), c);
        column->SetColumnName(name);
        column->SetExpression(expression);
        column->SetSumsValid(true);
        grid->SetColObject(c++, std::move(column));
    }
    addBlockRows(*grid, rows);
    return grid;
}

// Runs both sheets' calculations in each iteration, by turns first, each on fresh grids; the
// best processor time of each.
template <typename Make>
void runBothSides(benchmark::State &state, Make makeA, Make makeB, double &bestA, double &bestB)
{
    bestA = 1e18;
    bestB = 1e18;
    bool aFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto a = makeA();
        auto b = makeB();
        state.ResumeTiming();
        for (int side = 0; side < 2; ++side) {
            const bool runA = (side == 0) == aFirst;
            TBalanceGrid &grid = runA ? *a : *b;
            const double start = Clock::now();
            grid.UpdateGridData();
            (runA ? bestA : bestB) = std::min(runA ? bestA : bestB, Clock::now() - start);
        }
        aFirst = !aFirst;
        state.PauseTiming();
        a.reset();
        b.reset();
        state.ResumeTiming();
    }
}

void BM_FormulaColumnChain(benchmark::State &state)
{
    constexpr int kRows = 1000;
    const int n = int(state.range(0));
    QList<std::pair<QString, QString>> chain;
    QList<std::pair<QString, QString>> independent;
    for (int k = 1; k <= n; ++k) {
        chain.append({u"C%1"_s.arg(k), k == 1 ? u"{Ist} + 1"_s : u"{C%1} + 1"_s.arg(k - 1)});
        independent.append({u"C%1"_s.arg(k), u"{Ist} + %1"_s.arg(k)});
    }
    double chained = 0;
    double side = 0;
    runBothSides(state, std::function([&] { return formulaColumnGrid(kRows, {u"Ist"_s}, chain); }),
                 std::function([&] { return formulaColumnGrid(kRows, {u"Ist"_s}, independent); }),
                 chained, side);
    state.counters["chain_ms"] = chained;
    state.counters["independent_ms"] = side;
    state.counters["ratio_chain"] = chained / side;
}
BENCHMARK(BM_FormulaColumnChain)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

void BM_YearCumulation(benchmark::State &state)
{
    constexpr int kRows = 2000;
    QStringList months;
    QList<std::pair<QString, QString>> cumulation;
    QList<std::pair<QString, QString>> sameShape;
    for (int k = 1; k <= 12; ++k) {
        months << u"M%1"_s.arg(k);
        cumulation.append(
            {u"K%1"_s.arg(k), k == 1 ? u"{M1}"_s : u"{K%1} + {M%2}"_s.arg(k - 1).arg(k)});
        sameShape.append(
            {u"K%1"_s.arg(k), k == 1 ? u"{M1}"_s : u"{M%1} + {M%2}"_s.arg(k - 1).arg(k)});
    }
    double chained = 0;
    double oneLevel = 0;
    runBothSides(state, std::function([&] { return formulaColumnGrid(kRows, months, cumulation); }),
                 std::function([&] { return formulaColumnGrid(kRows, months, sameShape); }),
                 chained, oneLevel);
    state.counters["cumulation_ms"] = chained;
    state.counters["one_level_ms"] = oneLevel;
    state.counters["ratio_cumulation"] = chained / oneLevel;
}
BENCHMARK(BM_YearCumulation)->Unit(benchmark::kMillisecond)->Iterations(20);

// A sheet of rows rows with a column of actual balances for each month of 2024.
void addMonthColumns(TBalanceGrid &grid, int rows)
{
    grid.SetColCount(kCols + 1);
    grid.SetRowCount(rows);
    for (int c = 1; c <= kCols; ++c) {
        auto column = std::make_unique<TColObjRange>(&grid, c);
        column->SetPeriodFrom(202400 + c);
        column->SetPeriodTo(202400 + c);
        grid.SetColObject(c, std::move(column));
    }
}

// The suite's balance tables in a fresh SQLite file, 100,000 balance rows in FBSAP: the 500
// accounts 50000 .. 50499 of company 1 in every month of 2023 and 2024 and, as the rest of a
// ledger the statements must pass over, other accounts in the same months.
class TQueriedDatabase
{
public:
    // accounts > 0: that many accounts 50000 ... of company 1, each with one balance in every
    // month of 2024, instead of the ledger above.
    explicit TQueriedDatabase(int accounts = 0)
    {
        SetNowProvider([] { return EncodeDate(2024, 5, 15) + 0.4; });
        SuiteDb::AddBalanceTables(builder);
        db.SetDatabaseName(u"dbMORVEK"_s);
        SetCurrentDatasourceName(u"Reporting"_s);
        SetCurrentDatasourceType(dtTransoft);
        SuiteDb::OpenSqlite(db, dir.path() + u"/Saldo.db"_s);
        builder.Build(db, dtTransoft);
        int rows = 0;
        {
            TTransaction tx(db);
            QStringList values;
            const auto flush = [&] {
                if (values.isEmpty())
                    return;
                db.Execute(u"INSERT INTO FBSAP (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                           u"SOLL_ANFANGS_SALDO, HABEN_SALDO, MENGE_WARENWERT) VALUES "_s +
                           values.join(u","_s));
                values.clear();
            };
            for (int account = 50000; accounts > 0 && account < 50000 + accounts; ++account) {
                for (int month = 1; month <= 12; ++month, ++rows) {
                    values << u"(1,%1,%2,%3,%4,0)"_s.arg(account)
                                  .arg((202400 + month) * 10 + 1)
                                  .arg(account % 97 + month)
                                  .arg(account % 13);
                    if (values.size() == 500)
                        flush();
                }
            }
            for (int account = 50000; accounts == 0 && rows < 100000; ++account) {
                for (int year : {2023, 2024}) {
                    for (int month = 1; month <= 12; ++month, ++rows) {
                        values << u"(1,%1,%2,%3,%4,0)"_s.arg(account)
                                      .arg((year * 100 + month) * 10 + 1)
                                      .arg(account % 97 + month)
                                      .arg(account % 13);
                        if (values.size() == 500)
                            flush();
                    }
                }
            }
            flush();
            tx.Commit();
        }
        // the key of the suite's balance file
        db.Execute(u"CREATE INDEX FBSAP_KEY ON FBSAP (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE)"_s);
        BalanceFixtures::SignInWithCompanyRights(u"MEIER"_s, {u"FB"_s}, 1);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
    }
    ~TQueriedDatabase() { SetSarveloDatabase(nullptr); }

    QTemporaryDir dir;
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{EncodeDate(2024, 5, 15) + 0.4}};
    TDatabase db;
};

void BM_QueriedSheet(benchmark::State &state)
{
    constexpr int kAccounts = 500;
    TQueriedDatabase database;
    TFirmenList *companies = GetCompanies();
    double bestRun = 1e9;
    double bestBare = 1e9;
    double sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBalanceGrid grid;
        grid.EndLoading();
        addMonthColumns(grid, kAccounts + 2);
        std::vector<std::unique_ptr<TAccountList>> accounts;
        for (int r = 1; r <= kAccounts; ++r) {
            TRowObject *row = addRow(grid, r, ptAccount, 1);
            row->SetAccounts(u"[1] %1"_s.arg(50000 + r - 1));
            accounts.push_back(std::make_unique<TAccountList>());
            accounts.back()->BuildFromString(row->Accounts(), atAlways);
        }
        addRow(grid, kAccounts + 1, ptSum, 0);
        state.ResumeTiming();

        double start = Clock::now();
        grid.UpdateGridData();
        bestRun = std::min(bestRun, Clock::now() - start);
        sink += grid.GetCellValue(1, kAccounts + 1);

        // the same statements, bare
        start = Clock::now();
        for (int r = 1; r <= kAccounts; ++r) {
            const QStringList sql =
                uSarveloVarG::IstDataStatement(*companies, *accounts[size_t(r - 1)], {});
            for (int c = 1; c <= kCols; ++c) {
                TQuery q(&database.db);
                q.SQL().Assign(sql);
                q.ParamByName(u"PVON"_s).SetAsInteger((202400 + c) * 10);
                q.ParamByName(u"PBIS"_s).SetAsInteger((202400 + c) * 10 + 9);
                q.ParamByName(u"FVON"_s).SetAsInteger(0);
                q.ParamByName(u"FBIS"_s).SetAsInteger(999);
                q.Open();
                for (; !q.Eof(); q.Next())
                    for (int f = 0; f < q.FieldCount(); ++f)
                        sink += q.Fields(f).AsFloat();
            }
        }
        bestBare = std::min(bestBare, Clock::now() - start);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["run_ms"] = bestRun;
    state.counters["bare_ms"] = bestBare;
    state.counters["above_ratio"] = (bestRun - bestBare) / bestBare;
}
BENCHMARK(BM_QueriedSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

// One recalculation of accounts rows by 12 month columns over database (filled for them):
// the processor time of the run, and of the same statements through the sqlite3 C API.
struct TCurvePoint
{
    double runMs = 1e9;
    double bareMs = 1e9;
    double ownMs = 1e9;
    double keptBytes = 0;
};

// A row's statement as the recalculation runs it: the numbers its conditions compare with
// (after the select line) bound as :K1, :K2, ..., so that the rows share one text.
struct TOwnStatement
{
    QByteArray text;
    std::vector<int> values;
};

TOwnStatement ownStatement(const QStringList &lines)
{
    TOwnStatement own;
    QStringList bound;
    static const QRegularExpression literal(u"=(-?[0-9]+)(?=[) ]|$)"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i > 0) {
            QString text;
            qsizetype from = 0;
            for (auto it = literal.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                own.values.push_back(m.captured(1).toInt());
                text += QStringView(line).mid(from, m.capturedStart() + 1 - from);
                text += u":K"_s + QString::number(own.values.size());
                from = m.capturedEnd();
            }
            text += QStringView(line).mid(from);
            line = text;
        }
        bound << line;
    }
    own.text = bound.join(u'\n').toUtf8();
    return own;
}

// The bytes of the heap in use (glibc's arena and its mapped blocks) and the chunks of the
// block pools (the cells).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd + Platform::TBlockPool::MappedBytes());
}

// Every field of every row of the statement as a number into sink; the statement reset.
void readAll(sqlite3_stmt *st, double &sink)
{
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int f = 0; f < sqlite3_column_count(st); ++f)
            sink += sqlite3_column_double(st, f);
    sqlite3_reset(st);
}

// The recalculation's own statements through the C API on the connection lite: one a row
// over the twelve months, the rows' texts one text with their numbers bound, prepared once;
// the milliseconds of processor time (-1 when a text does not prepare).
double ownStatementsMs(sqlite3 *lite, int accounts, double &sink)
{
    TFirmenList *companies = GetCompanies();
    std::vector<TOwnStatement> own;
    own.reserve(size_t(accounts));
    for (int r = 1; r <= accounts; ++r) {
        TAccountList list;
        list.BuildFromString(u"[1] %1"_s.arg(50000 + r - 1), atAlways);
        own.push_back(ownStatement(uSarveloVarG::IstDataStatement(*companies, list, {})));
    }
    const double start = Clock::now();
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    QByteArray prepared;
    std::vector<int> slots; // :PVON, :PBIS, :FVON, :FBIS, :K1, ...
    for (const TOwnStatement &row : own) {
        if (row.text != prepared) {
            sqlite3_finalize(st);
            st = nullptr;
            if (sqlite3_prepare_v2(lite, row.text.constData(), int(row.text.size()), &st,
                                   nullptr) != SQLITE_OK)
                return -1;
            prepared = row.text;
            slots.clear();
            for (const char *name : {":PVON", ":PBIS", ":FVON", ":FBIS"})
                slots.push_back(sqlite3_bind_parameter_index(st, name));
            for (size_t k = 1; k <= row.values.size(); ++k)
                slots.push_back(
                    sqlite3_bind_parameter_index(st, (":K" + QByteArray::number(k)).constData()));
        }
        sqlite3_bind_int(st, slots[0], 202401 * 10);
        sqlite3_bind_int(st, slots[1], 202412 * 10 + 9);
        sqlite3_bind_int(st, slots[2], 0);
        sqlite3_bind_int(st, slots[3], 999);
        for (size_t k = 0; k < row.values.size(); ++k)
            sqlite3_bind_int(st, slots[4 + k], row.values[k]);
        readAll(st, sink);
    }
    sqlite3_finalize(st);
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
    return Clock::now() - start;
}

void recalculateOnce(TQueriedDatabase &database, int accounts, TCurvePoint &point, double &sink)
{
    TFirmenList *companies = GetCompanies();
    TBalanceGrid grid;
    grid.EndLoading();
    addMonthColumns(grid, accounts + 2);
    // made as a loaded report's rows are (their ids are given by the first save or snapshot)
    {
        const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
        for (int r = 1; r <= accounts; ++r)
            addRow(grid, r, ptAccount, 1)->SetAccounts(u"[1] %1"_s.arg(50000 + r - 1));
        addRow(grid, accounts + 1, ptSum, 0);
    }
    TestHost(grid).Clock = [] { return 46000.5; };

    const double heapBefore = heapInUse();
    double start = Clock::now();
    grid.UpdateGridData();
    point.runMs = std::min(point.runMs, Clock::now() - start);
    point.keptBytes = heapInUse() - heapBefore;
    sink += grid.GetCellValue(1, accounts + 1);

    // the same statements through the C API on a connection of its own: each text prepared
    // once, run for the twelve months with the values bound, every field of every row read
    sqlite3 *lite = nullptr;
    sqlite3_open_v2((database.dir.path() + u"/Saldo.db"_s).toUtf8().constData(), &lite,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::vector<QByteArray> texts;
    texts.reserve(size_t(accounts));
    for (int r = 1; r <= accounts; ++r) {
        TAccountList list;
        list.BuildFromString(u"[1] %1"_s.arg(50000 + r - 1), atAlways);
        texts.push_back(uSarveloVarG::IstDataStatement(*companies, list, {}).join(u'\n').toUtf8());
    }
    start = Clock::now();
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    for (const QByteArray &text : texts) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(lite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            return;
        const int pvon = sqlite3_bind_parameter_index(st, ":PVON");
        const int pbis = sqlite3_bind_parameter_index(st, ":PBIS");
        const int fvon = sqlite3_bind_parameter_index(st, ":FVON");
        const int fbis = sqlite3_bind_parameter_index(st, ":FBIS");
        for (int c = 1; c <= kCols; ++c) {
            sqlite3_bind_int(st, pvon, (202400 + c) * 10);
            sqlite3_bind_int(st, pbis, (202400 + c) * 10 + 9);
            sqlite3_bind_int(st, fvon, 0);
            sqlite3_bind_int(st, fbis, 999);
            readAll(st, sink);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
    point.bareMs = std::min(point.bareMs, Clock::now() - start);

    if (const double ms = ownStatementsMs(lite, accounts, sink); ms >= 0)
        point.ownMs = std::min(point.ownMs, ms);
    sqlite3_close(lite);
}

void BM_RecalculationCurve(benchmark::State &state)
{
    const int sizes[] = {1000, 10000, 100000};
    std::vector<std::unique_ptr<TQueriedDatabase>> databases;
    TCurvePoint points[3];
    double sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            state.PauseTiming();
            TQueriedDatabase database(sizes[i]);
            state.ResumeTiming();
            recalculateOnce(database, sizes[i], points[i], sink);
        }
    }
    benchmark::DoNotOptimize(sink);
    const char *names[] = {"1k", "10k", "100k"};
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string("run_us_per_row_") + names[i]] =
            points[i].runMs * 1000 / sizes[i];
        state.counters[std::string("bare_us_per_row_") + names[i]] =
            points[i].bareMs * 1000 / sizes[i];
        state.counters[std::string("own_us_per_row_") + names[i]] =
            points[i].ownMs * 1000 / sizes[i];
        state.counters[std::string("kept_bytes_per_row_") + names[i]] =
            points[i].keptBytes / sizes[i];
    }
    state.counters["growth_10k_100k"] = (points[2].runMs / sizes[2]) / (points[1].runMs / sizes[1]);
    state.counters["ratio_100k_to_c_api"] = points[2].runMs / points[2].bareMs;
    state.counters["ratio_100k_to_own"] = points[2].runMs / points[2].ownMs;
    state.counters["ratio_10k_to_own"] = points[1].runMs / points[1].ownMs;
}
BENCHMARK(BM_RecalculationCurve)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reading of the recalculation's statements alone: each row's twelve month columns of
// 10,000 account rows read as the run reads a row's balance cells (GetIstDataColumns, its
// queries kept as in a run), against the same statements through the C API, both in each
// iteration on the thread's processor clock.
void BM_RowReadsAgainstOwnStatements(benchmark::State &state)
{
    constexpr int kAccounts = 10000;
    TQueriedDatabase database(kAccounts);
    TFirmenList *companies = GetCompanies();
    std::vector<TAccountList> accounts(kAccounts);
    for (int r = 0; r < kAccounts; ++r)
        accounts[size_t(r)].BuildFromString(u"[1] %1"_s.arg(50000 + r), atAlways);
    std::vector<TResultList> results(size_t(kAccounts) * kCols);
    std::vector<uSarveloVarG::TIstColumn> columns(kCols);
    sqlite3 *lite = nullptr;
    sqlite3_open_v2((database.dir.path() + u"/Saldo.db"_s).toUtf8().constData(), &lite,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    double bestReads = 1e9;
    double bestOwn = 1e9;
    double sink = 0;
    for (auto _ : state) {
        double start = Clock::now();
        {
            // as a run holds them: one read transaction
            const TReadHold reads(&database.db);
            const TBalanceQueryReuse reuse;
            for (int r = 0; r < kAccounts; ++r) {
                for (int c = 0; c < kCols; ++c) {
                    uSarveloVarG::TIstColumn &column = columns[size_t(c)];
                    column.PeriodFrom = column.PeriodTo = 202401 + c;
                    column.Results = &results[size_t(r) * kCols + size_t(c)];
                }
                if (!uSarveloVarG::GetIstDataColumns(companies, &accounts[size_t(r)], {},
                                                     columns)) {
                    state.SkipWithError("GetIstDataColumns failed");
                    return;
                }
                for (const uSarveloVarG::TIstColumn &column : columns)
                    sink += column.Total;
            }
        }
        bestReads = std::min(bestReads, Clock::now() - start);
        if (const double ms = ownStatementsMs(lite, kAccounts, sink); ms >= 0)
            bestOwn = std::min(bestOwn, ms);
    }
    sqlite3_close(lite);
    benchmark::DoNotOptimize(sink);
    state.counters["reads_ms"] = bestReads;
    state.counters["own_ms"] = bestOwn;
    state.counters["reads_to_own"] = bestReads / bestOwn;
}
BENCHMARK(BM_RowReadsAgainstOwnStatements)->Unit(benchmark::kMillisecond)->Iterations(3);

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
