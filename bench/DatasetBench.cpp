// Reads every row of a three-column table either through TQuery or through a plain
// unixODBC SQLFetch/SQLGetData loop, for instruction counts under callgrind:
//
//   bench_dataset tquery|plain <sqlite file> [rows]
//
// A missing file is created with <rows> rows (default 100000) first; measure a second
// run, e.g. valgrind --tool=callgrind --toggle-collect='readAll*' bench_dataset plain f.db
// The SQLite3 driver comes from the ODBC set-up (ODBCSYSINI, else /etc/odbcinst.ini).
#include "platform/Database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>

namespace {

// Adds up the ids, text lengths and amounts of one table by two routes, so that the cost of the
// query class can be set against bare ODBC calls. main picks the route from the first argument and
// has createTable make the table when the file is missing. readAllTQuery and readAllPlain both
// open a connection of their own, run the same SELECT and fill a Totals; equal totals on the same
// file show that both read the same data.
struct Totals
{
    qint64 rows = 0;
    qint64 ids = 0;
    qint64 textLength = 0;
    double amounts = 0;
};

QString connectionFor(const QString &file)
{
    return QStringLiteral("DRIVER=SQLite3;Database=%1;StepAPI=1").arg(file);
}

// Ids count up from 0 and amounts are quarters, which binary floating point holds exactly, so the
// printed sum carries no rounding noise: four rows give 0 + 0.25 + 0.5 + 0.75 = 1.5 on either
// route.
void createTable(const QString &file, int rows)
{
    TDatabase db;
    db.SetLoginPrompt(false);
    db.SetConnectionString(connectionFor(file));
    db.Execute(QStringLiteral("CREATE TABLE bench (id INTEGER, name VARCHAR(40), amount DOUBLE)"));
    // One transaction spans all inserts; without it SQLite would commit after every row, which is
    // far slower.
    TTransaction tx(db);
    TQuery ins(&db);
    ins.SQL().Add(QStringLiteral("INSERT INTO bench VALUES (:ID, :NAME, :AMOUNT)"));
    ins.Prepare();
    for (int i = 0; i < rows; ++i) {
        ins.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
        ins.ParamByName(QStringLiteral("NAME"))
            .SetAsString(QStringLiteral("Müller & Söhne Nr. %1").arg(i));
        ins.ParamByName(QStringLiteral("AMOUNT")).SetAsFloat(i * 0.25);
        ins.ExecSQL();
    }
    tx.Commit();
}

// Kept out of line so that callgrind finds a function of this name to toggle on. Connecting and
// closing happen inside it and are counted too.
__attribute__((noinline)) Totals readAllTQuery(const QString &file)
{
    Totals t;
    TDatabase db;
    db.SetLoginPrompt(false);
    db.SetConnectionString(connectionFor(file));
    TQuery q(&db);
    q.SQL().Add(QStringLiteral("SELECT id, name, amount FROM bench"));
    q.Open();
    // The references are fetched once and read again for every row, so they have to follow the
    // cursor as Next moves it.
    TField &id = q.Fields(0);
    TField &name = q.Fields(1);
    TField &amount = q.Fields(2);
    while (!q.Eof()) {
        t.ids += id.AsInteger();
        t.textLength += name.AsString().size();
        t.amounts += amount.AsFloat();
        ++t.rows;
        q.Next();
    }
    return t;
}

// Prints the first diagnostic record and ends the program with status 1. SQL_NO_DATA does not
// count as success here, so the fetch loop has to test for it before calling this.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecA(type, handle, 1, state, &native, message, sizeof(message), &length);
    std::fprintf(stderr, "%s: %s %s\n", what, state, message);
    std::exit(1);
}

// What a careful hand-written reader does: one fetch and one SQLGetData per column.
__attribute__((noinline)) Totals readAllPlain(const QString &file)
{
    Totals t;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version set before a connection is allocated on the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // Held in a variable because utf16() points into the string, which must live until the call
    // returns.
    const QString connection = connectionFor(file);
    check(SQLDriverConnectW(
              dbc, nullptr,
              const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(connection.utf16())),
              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const QString sql = QStringLiteral("SELECT id, name, amount FROM bench");
    check(SQLExecDirectW(stmt,
                         const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(sql.utf16())),
                         SQL_NTS),
          SQL_HANDLE_STMT, stmt, "execute");
    SQLWCHAR text[256];
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, stmt, "fetch");
        SQLBIGINT id = 0;
        double amount = 0;
        SQLLEN ind = 0;
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &id, sizeof(id), &ind);
        t.ids += ind == SQL_NULL_DATA ? 0 : id;
        // The indicator counts bytes, two per UTF-16 unit: "Müller & Söhne Nr. 0" gives 40 and so
        // a length of 20, the same measure that size() gives on the other route.
        SQLGetData(stmt, 2, SQL_C_WCHAR, text, sizeof(text), &ind);
        if (ind != SQL_NULL_DATA)
            t.textLength +=
                QString::fromUtf16(reinterpret_cast<const char16_t *>(text), ind / 2).size();
        SQLGetData(stmt, 3, SQL_C_DOUBLE, &amount, sizeof(amount), &ind);
        t.amounts += ind == SQL_NULL_DATA ? 0 : amount;
        ++t.rows;
    }
    // Children go before parents: the statement first, and the connection is closed before its
    // handle is freed.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "tquery") != 0 && std::strcmp(argv[1], "plain") != 0)) {
        std::fprintf(stderr, "usage: %s tquery|plain <sqlite file> [rows]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
    try {
        // An existing file is read as it stands; the row argument then has no effect.
        if (!QFile::exists(file)) {
            createTable(file, rows);
            std::printf("created %s with %d rows\n", argv[2], rows);
        }
        const Totals t =
            std::strcmp(argv[1], "tquery") == 0 ? readAllTQuery(file) : readAllPlain(file);
        std::printf("%s: rows %lld, ids %lld, text %lld, amounts %.2f\n", argv[1], t.rows, t.ids,
                    t.textLength, t.amounts);
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
