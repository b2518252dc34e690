// The fetch of the payroll movement join (1,000,000 history records on SQLite) through the
// dataset layer, on the native SQLite engine and on SQLite's ODBC driver, against the bare
// sqlite3 C API loop over the same statement. Each repetition times the bare loop and the
// dataset's read one right after the other, so that the ratio holds under load.
//
//   bench_sqlitefetch [--benchmark_filter=...]
//
// The database is the one bench_movementevaluation makes (in the temporary folder); it is
// made here when missing. The SQLite3 ODBC driver comes from the ODBC set-up.
#include "MovementBenchData.h"
#include "platform/Database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

using MovementBenchData::kRows;

// The same with nothing between the caller and SQLite: each value in its stored type, and
// as text in the columns the dataset layer gives as text.
__attribute__((noinline)) MovementBenchData::TSums readBare(const QString &sql,
                                                            const std::vector<bool> &isText)
{
    MovementBenchData::TSums s;
    sqlite3 *lite = nullptr;
    const QByteArray file = MovementBenchData::DatabaseFile().toUtf8();
    if (sqlite3_open_v2(file.constData(), &lite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(lite));
        std::exit(1);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare16_v2(lite, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(lite));
        std::exit(1);
    }
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(st, c);
            if (type != SQLITE_NULL && size_t(c) < isText.size() && isText[size_t(c)]) {
                sqlite3_column_text16(st, c);
                s.textLength += sqlite3_column_bytes16(st, c) / 2;
                continue;
            }
            switch (type) {
            case SQLITE_INTEGER:
                s.numbers += double(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                s.numbers += sqlite3_column_double(st, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                sqlite3_column_text16(st, c);
                s.textLength += sqlite3_column_bytes16(st, c) / 2;
                break;
            }
        }
        ++s.rows;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(lite);
    return s;
}

void compare(benchmark::State &state, const QString &engine)
{
    MovementBenchData::Make();
    TDatabase db;
    MovementBenchData::Open(db, engine);
    db.Open();
    const QString sql = MovementBenchData::MovementSql();
    const std::vector<bool> isText = MovementBenchData::TextColumns(db, sql);
    MovementBenchData::CompareWithDataset(
        state, "bare", "the dataset read other rows than the bare loop",
        [&] { return readBare(sql, isText); },
        [&] { return MovementBenchData::ReadDataset(db, sql); });
}

void BM_NativeEngineVsBareSqlite(benchmark::State &state)
{
    compare(state, u"NATIVE"_s);
}
BENCHMARK(BM_NativeEngineVsBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OdbcDriverVsBareSqlite(benchmark::State &state)
{
    compare(state, u"ODBC"_s);
}
BENCHMARK(BM_OdbcDriverVsBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
