// LoadEmployeeMasterData of 20,000 employees from SQLite (the short table names of kind 5)
// against the bare fetch of the same statements: each opened through TQuery and every column
// of every row read raw, without items, conversions or rights.
//
//   bench_personalstamm [--benchmark_filter=...]
//
// The database is built once from the test fixture (each employee with a wage-rate and a
// staff-plan row, the other employee tables for a part of them) in
// $TMPDIR/morvek-bench-personalstamm-<version>.db and reused by later runs. The SQLite3
// driver comes from the ODBC set-up (ODBCSYSINI, else /etc/odbcinst.ini).
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "tests/personnelcost/PayrollTestUser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

constexpr int kEmployees = 20000;
// Raise when the generated data change, so an old file is not reused.
constexpr int kDataVersion = 1;

// Employee-level tables: one row for every n-th employee, cloned from the fixture's row of
// employee (1, 1).
struct THanging
{
    const char16_t *table;
    int every;
};
constexpr THanging kHanging[] = {
    {u"PWANLS", 1}, {u"PWANSPL", 1}, {u"PWANUEB", 2}, {u"PWANLSE", 2},  {u"PWANOEV", 3},
    {u"PWANFF", 4}, {u"PWANLF", 4},  {u"PWANSAG", 5}, {u"PWANNKP", 10},
};

// The fixture's employees cloned into blocks of 1000 personnel numbers.
void multiply(SuiteDb::TSuiteDatabase &suite)
{
    SuiteDb::TTable &employees = suite.Table(u"PWANST"_s);
    const QList<QVariantMap> templates = employees.Rows;
    employees.Rows.clear();
    QList<std::pair<int, int>> keys;
    for (int block = 0; employees.Rows.size() < kEmployees; ++block) {
        for (QVariantMap row : templates) {
            if (employees.Rows.size() == kEmployees)
                break;
            const int nr = row.value(u"PERSONALNUMMER"_s).toInt() + block * 1000;
            row[u"PERSONALNUMMER"_s] = nr;
            employees.Rows.append(row);
            keys.append({row.value(u"FIRMENNUMMER"_s).toInt(), nr});
        }
    }
    for (const THanging &h : kHanging) {
        SuiteDb::TTable &table = suite.Table(QString::fromUtf16(h.table));
        const auto key = [&table](const QString &name) { return table.FindColumn(name)->Key(); };
        QVariantMap model;
        for (const QVariantMap &row : table.Rows) {
            if (row.value(key(u"FIRMENNUMMER"_s)).toInt() == 1 &&
                row.value(key(u"PERSONALNUMMER"_s)).toInt() == 1) {
                model = row;
                break;
            }
        }
        if (model.isEmpty())
            model = table.Rows.first();
        if (const SuiteDb::TColumn *art = table.FindColumn(u"MEHRFACHDATENART"_s))
            model[art->Key()] = table.ShortName == u"PWANSPL"_s ? u"7"_s : u"5"_s;
        if (const SuiteDb::TColumn *folge = table.FindColumn(u"FOLGENUMMER"_s);
            folge && table.ShortName == u"PWANSPL"_s)
            model[folge->Key()] = 0;
        table.Rows.clear();
        for (int i = 0; i < keys.size(); i += h.every) {
            QVariantMap row = model;
            row[key(u"FIRMENNUMMER"_s)] = keys[i].first;
            row[key(u"PERSONALNUMMER"_s)] = keys[i].second;
            table.Rows.append(row);
        }
    }
}

struct TBench
{
    TDatabase db;
    QStringList statements; // what LoadEmployeeMasterData sends for kind 5
};

TBench &bench()
{
    static TBench *b = [] {
        auto *b = new TBench;
        const QString file =
            QDir::tempPath() + u"/morvek-bench-personalstamm-%1.db"_s.arg(kDataVersion);
        const bool exists = QFile::exists(file);
        b->db.SetDatabaseName(u"dbHalvoni"_s);
        SuiteDb::OpenSqlite(b->db, file);
        if (!exists) {
            SuiteDb::TSuiteDatabase suite;
            multiply(suite);
            QList<SuiteDb::TTable> payroll = SuiteDb::PayrollTables(suite.Seed());
            for (SuiteDb::TTable &t : payroll)
                t = suite.Table(t.ShortName.isEmpty() ? t.LongName : t.ShortName);
            suite.Tables() = payroll;
            std::fprintf(stderr, "building %s ...\n", qPrintable(file));
            suite.Build(b->db, dtTransoft);
        }
        SetCurrentDatasourceType(dtTransoft);
        SetCurrentDatasourceName(u"Bench"_s);

        SignInPayrollClerk({1, 2});

        // the statements, as the loader sends them
        TDatabase recorder;
        recorder.SetRecording(true);
        recorder.SetConnected(true);
        SetMasterDataDatabase(QString(), 3, &recorder);
        LoadEmployeeMasterData();
        for (const TRecordedStatement &s : recorder.Recorded())
            b->statements << s.text;
        FreeMasterDataLists();
        SetMasterDataDatabase(QString(), 3, &b->db);
        return b;
    }();
    return *b;
}

void BM_LoadEmployeeMasterData(benchmark::State &state)
{
    TBench &b = bench();
    for (auto _ : state) {
        LoadEmployeeMasterData();
        benchmark::DoNotOptimize(MasterDataLists().PersonalstammList->Count());
    }
    if (MasterDataLists().PersonalstammList->Count() != kEmployees)
        state.SkipWithError("not every employee was read");
    state.counters["employees"] = MasterDataLists().PersonalstammList->Count();
    state.counters["statements"] = b.statements.size();
}
BENCHMARK(BM_LoadEmployeeMasterData)->Unit(benchmark::kMillisecond);

// The same statements, every value of every row read raw.
void BM_BareFetch(benchmark::State &state)
{
    TBench &b = bench();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        qint64 touched = 0;
        for (const QString &sql : b.statements) {
            TQuery query(&b.db);
            query.SQL().SetText(sql);
            query.Open();
            const int columns = query.FieldCount();
            while (!query.Eof()) {
                for (int i = 0; i < columns; ++i) {
                    TFieldData d;
                    query.Fields(i).GetData(d);
                    touched += d.kind + d.length;
                }
                ++rows;
                query.Next();
            }
        }
        benchmark::DoNotOptimize(touched);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond);

// Only the employee query, with and without the reader.
void BM_LoadPersonalstammList(benchmark::State &state)
{
    bench();
    for (auto _ : state) {
        TPersonalstammList *list = nullptr;
        LoadPersonalstammList(list);
        benchmark::DoNotOptimize(list->Count());
    }
}
BENCHMARK(BM_LoadPersonalstammList)->Unit(benchmark::kMillisecond);

void BM_BareFetchPersonalstamm(benchmark::State &state)
{
    TBench &b = bench();
    for (auto _ : state) {
        qint64 touched = 0;
        TQuery query(&b.db);
        query.SQL().SetText(b.statements.first());
        query.Open();
        const int columns = query.FieldCount();
        while (!query.Eof()) {
            for (int i = 0; i < columns; ++i) {
                TFieldData d;
                query.Fields(i).GetData(d);
                touched += d.kind + d.length;
            }
            query.Next();
        }
        benchmark::DoNotOptimize(touched);
    }
}
BENCHMARK(BM_BareFetchPersonalstamm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
