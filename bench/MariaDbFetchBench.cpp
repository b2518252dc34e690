// The fetch of 1,000,000 payroll history records from MariaDB through the dataset layer (the
// ODBC engine and MariaDB's ODBC driver) against the same rows through MariaDB's C client
// library. Each repetition times the client library's loop and the dataset's read one right
// after the other, so that the ratio holds under load.
//
//   bench_mariadbfetch [--benchmark_filter=...]
//
// The server is the tests' one: MORVEK_TEST_MARIADB_HOST, _PORT, _USER and _PASSWORD (e.g.
// after `source ./run.sh && start_mariadb`). The table is made once in the database
// "morvek_bench_fetch" and reused while it holds the rows.
#include "MovementBenchData.h"
#include "fixtures/SuiteDatabase.h"
#include "platform/Database.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 1000000;
const QString kDatabase = u"morvek_bench_fetch"_s;
const QString kSelect =
    u"SELECT FIRMENNUMMER, PERSONALNUMMER, ABRECHNUNGSMONAT, LOHNARTENNUMMER, WAEHRUNGS_SZ, "
    u"END_BETRAG, MENGE, BETRIEBSSTAETTENNR, ABRECHNUNGSKREISNR, HERKUNFT_SZ, KOSTENSTELLE "
    u"FROM PWHIS"_s;

SuiteDb::TMariaDbServer server()
{
    SuiteDb::TMariaDbServer s;
    s.host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
    s.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
    s.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
    s.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
    return s;
}

qint64 countRows(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().SetText(u"SELECT COUNT(*) FROM PWHIS"_s);
    q.Open();
    return q.Fields(0).AsLargeInt();
}

// The table with the movement benchmarks' history rows, made when it is missing or short.
void makeTable()
{
    TDatabase db;
    db.SetLoginPrompt(false);
    try {
        SuiteDb::OpenMariaDb(db, server(), kDatabase);
        if (countRows(db) == kRows)
            return;
    } catch (const std::exception &) {
    }
    SuiteDb::RecreateMariaDbDatabase(server(), kDatabase);
    TDatabase fresh;
    fresh.SetLoginPrompt(false);
    SuiteDb::OpenMariaDb(fresh, server(), kDatabase);
    fresh.Execute(u"CREATE TABLE PWHIS (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
                  u"ABRECHNUNGSMONAT INTEGER, LOHNARTENNUMMER INTEGER, WAEHRUNGS_SZ CHAR(1), "
                  u"END_BETRAG DOUBLE, MENGE DOUBLE, BETRIEBSSTAETTENNR INTEGER, "
                  u"ABRECHNUNGSKREISNR INTEGER, HERKUNFT_SZ CHAR(1), KOSTENSTELLE INTEGER)"_s);
    fresh.Execute(u"INSERT INTO PWHIS SELECT 1 + (seq DIV 12) MOD 2, "
                  u"1 + ((seq DIV 12) DIV 2) MOD 2000, 202401 + seq MOD 12, "
                  u"100 + (seq * 7) MOD 60, 'E', 10 + (seq MOD 997) * 1.5, 1 + seq MOD 3, 0, 0, "
                  u"'1', 0 FROM seq_0_to_%1"_s.arg(kRows - 1));
}

// The same rows through the client library, streamed: numbers converted from the text
// protocol's digits as the driver converts them, texts counted.
__attribute__((noinline)) MovementBenchData::TSums readClient(const std::vector<bool> &isText)
{
    MovementBenchData::TSums s;
    MYSQL *my = mysql_init(nullptr);
    mysql_options(my, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const SuiteDb::TMariaDbServer srv = server();
    if (!mysql_real_connect(my, srv.host.toUtf8().constData(), srv.user.toUtf8().constData(),
                            srv.password.toUtf8().constData(), kDatabase.toUtf8().constData(),
                            unsigned(srv.port), nullptr, 0)) {
        std::fprintf(stderr, "connect: %s\n", mysql_error(my));
        std::exit(1);
    }
    const QByteArray sql = kSelect.toUtf8();
    if (mysql_real_query(my, sql.constData(), sql.size()) != 0) {
        std::fprintf(stderr, "query: %s\n", mysql_error(my));
        std::exit(1);
    }
    MYSQL_RES *result = mysql_use_result(my);
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c) {
            if (!row[c])
                continue;
            if (c < isText.size() && isText[c])
                s.textLength += qint64(lengths[c]);
            else
                s.numbers += std::strtod(row[c], nullptr);
        }
        ++s.rows;
    }
    mysql_free_result(result);
    mysql_close(my);
    return s;
}

void BM_DatasetVsClientLibrary(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("MORVEK_TEST_MARIADB_HOST")) {
        state.SkipWithError("no server: MORVEK_TEST_MARIADB_HOST is not set");
        return;
    }
    makeTable();
    TDatabase db;
    db.SetLoginPrompt(false);
    SuiteDb::OpenMariaDb(db, server(), kDatabase);
    const std::vector<bool> isText = MovementBenchData::TextColumns(db, kSelect + u" LIMIT 1"_s);
    MovementBenchData::CompareWithDataset(
        state, "client", "the dataset read other rows than the client library",
        [&] { return readClient(isText); },
        [&] { return MovementBenchData::ReadDataset(db, kSelect); });
}
BENCHMARK(BM_DatasetVsClientLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
