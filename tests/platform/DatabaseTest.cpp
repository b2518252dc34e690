#include "common/CuttingProxy.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"

#include "platform/Database.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "platform/SqliteEngine.h"
#include "platform/SysUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUmlautName = u"Müller & Söhne"_s;
const QString kColonAndQuote = u"O'Neil: 12:30 ::"_s;
constexpr qint64 kBigValue = (qint64(1) << 40) + 7;

using TestSupport::TraceCollector;
using TestSupport::TraceLine;

QString sqliteConnection(const QString &file)
{
    return u"DRIVER=SQLite3;Database="_s + file + u";StepAPI=1"_s;
}

// The engine a test runs on: the SQLite file driver or the CI MariaDB.
struct Engine
{
    QString name;
    QString connection;
    QString dateTimeType; // a date-time column with milliseconds
    QString textType;     // an unbounded text column
};

Engine engineNamed(const QString &name)
{
    if (name == u"sqlite"_s) {
        const QString dir = TestSupport::FreshDir(u"db-"_s + name);
        return {name, sqliteConnection(dir + u"/test.db"_s), u"TIMESTAMP"_s, u"TEXT"_s};
    }
    const TestSupport::MariaDbConnection m = TestSupport::RequireMariaDb();
    if (m.host.isEmpty())
        return {};
    return {name, TestSupport::MariaDbConnectionString(m, m.database), u"DATETIME(3)"_s,
            u"LONGTEXT"_s};
}

class DatabaseEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // "sqliteodbc": the SQLite database through its ODBC driver instead of natively
        const QString param = QString::fromLatin1(GetParam());
        engine = engineNamed(param == u"sqliteodbc"_s ? u"sqlite"_s : param);
        if (engine.connection.isEmpty())
            GTEST_SKIP() << "no server";
        if (param == u"sqliteodbc"_s)
            db.Params() << u"SQLITE ENGINE=ODBC"_s;
        else if (param == u"sqlite"_s)
            db.Params() << u"SQLITE ENGINE=NATIVE"_s;
        db.SetDatabaseName(u"dbTest"_s);
        db.SetLoginPrompt(false);
        db.SetConnectionString(engine.connection);
        db.Open();
        // Unique per test, so tests may run side by side on one server.
        table = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                    .section(u'/', 0, 0)
                    .toLower()
                    .prepend(u"h7_"_s);
        db.Execute(u"DROP TABLE IF EXISTS "_s + table);
    }
    void TearDown() override
    {
        if (db.Connected()) {
            if (db.InTransaction())
                db.Rollback();
            db.Execute(u"DROP TABLE IF EXISTS "_s + table);
        }
    }

    // The statement opened, read in blocks of the size (0: the engine's) with the next block
    // fetched ahead or not.
    std::unique_ptr<TQuery> openRead(const QString &sql, int blockSize, bool ahead)
    {
        auto q = std::make_unique<TQuery>(&db);
        q->SetFetchBlockSize(blockSize);
        q->SetReadAhead(ahead);
        q->SQL().Add(sql);
        q->Open();
        return q;
    }

    Engine engine;
    TDatabase db;
    QString table;
};

TEST_P(DatabaseEngineTest, TypedValuesRoundTripThroughParametersAndFields)
{
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, big BIGINT, amount DOUBLE PRECISION, "
                              "day DATE, stamp %2, name VARCHAR(40), memo %3)")
                   .arg(table, engine.dateTimeType, engine.textType));
    const TDateTime day = EncodeDate(2024, 2, 29);
    const TDateTime stamp = EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 125);
    const QString longMemo = QString(5000, u'ä') + u"Ende"_s;

    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO "_s + table + u" (id, big, amount, day, stamp, name, memo)"_s);
    ins.SQL().Add(u"VALUES (:ID, :BIG, :AMOUNT, :DAY, :STAMP, :NAME, :MEMO)"_s);
    ins.ParamByName(u"ID"_s).SetAsInteger(1);
    ins.ParamByName(u"big"_s).SetAsLargeInt(kBigValue);
    ins.ParamByName(u"AMOUNT"_s).SetAsFloat(-1234.5678);
    ins.ParamByName(u"DAY"_s).SetAsDate(day);
    ins.ParamByName(u"STAMP"_s).SetAsDateTime(stamp);
    ins.ParamByName(u"NAME"_s).SetAsString(kUmlautName);
    ins.ParamByName(u"MEMO"_s).SetAsString(longMemo);
    ins.ExecSQL();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // A row of NULLs, and a text that looks like SQL.
    ins.ParamByName(u"ID"_s).SetAsInteger(2);
    for (const char *name : {"BIG", "AMOUNT", "DAY", "STAMP", "MEMO"})
        ins.ParamByName(QString::fromLatin1(name)).Clear();
    ins.ParamByName(u"NAME"_s).SetAsString(kColonAndQuote);
    ins.ExecSQL();

    TQuery q(&db);
    q.SQL().Add(u"SELECT id, big, amount, day, stamp, name, memo FROM "_s + table +
                u" ORDER BY id"_s);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(u"ID"_s).DataType(), ftInteger);
    EXPECT_EQ(q.FieldByName(u"big"_s).DataType(), ftLargeint);
    EXPECT_EQ(q.FieldByName(u"amount"_s).DataType(), ftFloat);
    EXPECT_EQ(q.FieldByName(u"day"_s).DataType(), ftDate);
    EXPECT_EQ(q.FieldByName(u"stamp"_s).DataType(), ftDateTime);
    EXPECT_EQ(q.FieldByName(u"name"_s).DataType(), ftString);
    EXPECT_EQ(q.FieldByName(u"name"_s).Size(), 40);
    EXPECT_EQ(q.FieldByName(u"memo"_s).DataType(), ftMemo);

    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    EXPECT_EQ(q.Fields(1).AsLargeInt(), kBigValue);
    EXPECT_THROW(q.Fields(1).AsInteger(), EConvertError);
    EXPECT_DOUBLE_EQ(q.Fields(2).AsFloat(), -1234.5678);
    EXPECT_EQ(q.Fields(2).AsString(), u"-1234,5678"_s);
    EXPECT_DOUBLE_EQ(q.Fields(3).AsDateTime(), day);
    EXPECT_EQ(q.Fields(3).Value().toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(q.Fields(3).AsString(), u"29.02.2024"_s);
    EXPECT_NEAR(q.Fields(4).AsDateTime(), stamp, 0.5 / 86400000.0);
    EXPECT_EQ(q.Fields(4).Value().toDateTime(),
              QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58, 125)));
    EXPECT_EQ(q.Fields(5).AsString(), kUmlautName);
    EXPECT_EQ(q.Fields(6).AsString(), longMemo);
    EXPECT_FALSE(q.Fields(6).IsNull());

    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    for (int i = 1; i <= 6; ++i) {
        if (i == 5)
            continue;
        EXPECT_TRUE(q.Fields(i).IsNull()) << i;
        EXPECT_FALSE(q.Fields(i).Value().isValid()) << i;
        EXPECT_EQ(q.Fields(i).AsString(), QString()) << i;
    }
    EXPECT_EQ(q.Fields(1).AsLargeInt(), 0);
    EXPECT_EQ(q.Fields(3).AsDateTime(), 0.0);
    EXPECT_EQ(q.Fields(5).AsString(), kColonAndQuote);
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_P(DatabaseEngineTest, CatalogListsTablesAndViewsOfTheDatabase)
{
    db.Execute(u"CREATE TABLE "_s + table + u" (id INTEGER)"_s);
    const QString view = table + u"_v"_s;
    db.Execute(u"DROP VIEW IF EXISTS "_s + view);
    db.Execute(u"CREATE VIEW "_s + view + u" AS SELECT id FROM "_s + table);
    const auto dropView = qScopeGuard([&] { db.Execute(u"DROP VIEW IF EXISTS "_s + view); });

    QStringList names;
    for (const TCatalogTable &t : db.CatalogTables())
        names << t.Name.toLower();
    EXPECT_TRUE(names.contains(table)) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(view)) << names.join(u',').toStdString();
    // no system tables
    EXPECT_FALSE(std::any_of(names.begin(), names.end(), [](const QString &n) {
        return n.startsWith(u"sqlite_"_s) || n == u"user"_s;
    }));

    TDatabase recording;
    recording.SetRecording(true);
    EXPECT_TRUE(recording.CatalogTables().isEmpty());
}

TEST_P(DatabaseEngineTest, BlockFetchStreamsMoreRowsThanOneBlock)
{
    // Dates and time stamps too: fixed-size columns are laid out by their own size in a block.
    // A truth value and a decimal are NULL in every fifth row: a NULL stays with its row.
    db.Execute(
        QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20), amount DOUBLE PRECISION, "
                       "day DATE, stamp %2, flag BIT, price DECIMAL(15,2))")
            .arg(table, engine.dateTimeType));
    const TDateTime firstDay = EncodeDate(2024, 1, 1);
    auto stampOf = [&](int i) { return firstDay + i + EncodeTime(i % 24, i % 60, 0, 0); };
    auto nullAt = [](int i) { return i % 5 == 0; };
    constexpr int rows = 1300; // more than two default blocks
    {
        TTransaction tx(db);
        TQuery ins(&db);
        ins.SQL().Add(u"INSERT INTO "_s + table +
                      u" VALUES (:ID, :NAME, :AMOUNT, :DAY, :STAMP, :FLAG, :PRICE)"_s);
        ins.Prepare();
        for (int i = 0; i < rows; ++i) {
            ins.ParamByName(u"ID"_s).SetAsInteger(i);
            ins.ParamByName(u"NAME"_s).SetAsString(u"Zeile ä"_s + QString::number(i));
            ins.ParamByName(u"AMOUNT"_s).SetAsFloat(i / 4.0);
            ins.ParamByName(u"DAY"_s).SetAsDate(firstDay + i);
            ins.ParamByName(u"STAMP"_s).SetAsDateTime(stampOf(i));
            if (nullAt(i)) {
                ins.ParamByName(u"FLAG"_s).Clear();
                ins.ParamByName(u"PRICE"_s).Clear();
            } else {
                ins.ParamByName(u"FLAG"_s).SetAsBoolean(i % 3 == 0);
                ins.ParamByName(u"PRICE"_s).SetAsFloat(i + 0.25);
            }
            ins.ExecSQL();
        }
        tx.Commit();
    }
    for (const auto &[blockSize, ahead] :
         {std::pair{0, false}, {7, false}, {1, false}, {0, true}, {7, true}, {1, true}}) {
        SCOPED_TRACE(testing::Message() << blockSize << (ahead ? " ahead" : ""));
        const auto read = openRead(u"SELECT id, name, amount, day, stamp, flag, price FROM "_s +
                                       table + u" ORDER BY id"_s,
                                   blockSize, ahead);
        TQuery &q = *read;
        EXPECT_EQ(q.Fields(5).DataType(), ftBoolean);
        EXPECT_EQ(q.Fields(6).DataType(), ftFloat);
        int expected = 0;
        while (!q.Eof()) {
            ASSERT_EQ(q.Fields(0).AsInteger(), expected);
            ASSERT_EQ(q.Fields(1).AsString(), u"Zeile ä"_s + QString::number(expected));
            ASSERT_DOUBLE_EQ(q.Fields(2).AsFloat(), expected / 4.0);
            ASSERT_DOUBLE_EQ(q.Fields(3).AsDateTime(), firstDay + expected) << expected;
            ASSERT_NEAR(q.Fields(4).AsDateTime(), stampOf(expected), 1.0 / 86400.0) << expected;
            ASSERT_EQ(q.Fields(5).IsNull(), nullAt(expected)) << expected;
            ASSERT_EQ(q.Fields(6).IsNull(), nullAt(expected)) << expected;
            if (!nullAt(expected)) {
                ASSERT_EQ(q.Fields(5).AsBoolean(), expected % 3 == 0) << expected;
                ASSERT_EQ(q.Fields(6).Value(), QVariant(expected + 0.25)) << expected;
            }
            ++expected;
            q.Next();
        }
        EXPECT_EQ(expected, rows);
        EXPECT_EQ(q.RecordCount(), rows);
        // At the end the last row stays readable.
        EXPECT_EQ(q.Fields(0).AsInteger(), rows - 1);
        // Back to the start of a result that no longer is in the buffer.
        q.First();
        EXPECT_FALSE(q.Eof());
        EXPECT_TRUE(q.Bof());
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
        q.Next();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    }
}

// Rows read as numbers (ReadNumbers) give what their fields give, bit for bit, in blocks of
// every size: integers, doubles, decimals, NULLs, sums of an expression without a declared
// type (SQLite gives their numbers for a text column), a sum whose fifteen digits are not the
// double (read as its text, as the field reads it) and numbers stored as texts in either
// form. A stop leaves the cursor on its row; what AsFloat refuses raises the same.
TEST_P(DatabaseEngineTest, RowsReadAsNumbersGiveWhatTheirFieldsGive)
{
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, amount DOUBLE PRECISION, "
                              "price DECIMAL(15,2), name VARCHAR(20))")
                   .arg(table));
    constexpr int rows = 1300; // more than two default blocks
    {
        TTransaction tx(db);
        TQuery ins(&db);
        ins.SQL().Add(u"INSERT INTO "_s + table + u" VALUES (:ID, :AMOUNT, :PRICE, :NAME)"_s);
        ins.Prepare();
        for (int i = 0; i < rows; ++i) {
            ins.ParamByName(u"ID"_s).SetAsInteger(i);
            ins.ParamByName(u"AMOUNT"_s).SetAsFloat(i * 1.01 - 300);
            if (i % 5 == 0)
                ins.ParamByName(u"PRICE"_s).Clear();
            else
                ins.ParamByName(u"PRICE"_s).SetAsFloat(i + 0.25);
            ins.ParamByName(u"NAME"_s).SetAsString(i % 2 ? QString::number(i) + u",5"_s
                                                         : QString::number(i) + u".25"_s);
            ins.ExecSQL();
        }
        tx.Commit();
    }
    const QString sql =
        u"SELECT id, sum(amount*100)/100, price, name, sum(amount)+0.1, id*2 FROM "_s + table +
        u" GROUP BY id, price, name ORDER BY id"_s;
    const std::array<int, 6> all{0, 1, 2, 3, 4, 5};
    std::vector<std::array<double, 6>> expected;
    {
        const auto read = openRead(sql, 0, false);
        for (; !read->Eof(); read->Next()) {
            std::array<double, 6> row{};
            for (int f = 0; f < 6; ++f)
                row[size_t(f)] = read->Fields(f).AsFloat();
            expected.push_back(row);
        }
    }
    ASSERT_EQ(expected.size(), size_t(rows));
    for (int blockSize : {0, 7, 1}) {
        SCOPED_TRACE(blockSize);
        const auto read = openRead(sql, blockSize, false);
        TQuery &q = *read;
        std::array<double, 6> values{};
        int at = 0;
        // up to a stop in the middle of the rows
        const int stop = 600 + blockSize;
        q.ReadNumbers(all, values, [&] {
            EXPECT_EQ(values, expected[size_t(at)]) << at;
            return at++ < stop;
        });
        ASSERT_EQ(at, stop + 1);
        EXPECT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsInteger(), stop);
        EXPECT_EQ(q.Fields(3).AsString(), QString::number(stop) + (stop % 2 ? u",5"_s : u".25"_s));
        q.Next();
        EXPECT_EQ(q.Fields(0).AsInteger(), stop + 1);
        // the rest, fewer columns than the row has, in an order of their own
        at = stop + 1;
        const std::array<int, 3> some{4, 1, 3};
        q.ReadNumbers(some, values, [&] {
            EXPECT_EQ(values[0], expected[size_t(at)][4]) << at;
            EXPECT_EQ(values[1], expected[size_t(at)][1]) << at;
            EXPECT_EQ(values[2], expected[size_t(at)][3]) << at;
            ++at;
            return true;
        });
        EXPECT_EQ(at, rows);
        EXPECT_TRUE(q.Eof());
        EXPECT_FALSE(q.Bof());
        EXPECT_EQ(q.RecordCount(), rows);
        // nothing more to read
        q.ReadNumbers(all, values, [&] { return ++at > 0; });
        EXPECT_EQ(at, rows);
        // back to the start
        q.First();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
        const std::array<int, 1> missing{6};
        EXPECT_ANY_THROW(q.ReadNumbers(missing, values, [] { return true; }));
        std::array<double, 2> tooFew{};
        EXPECT_THROW(q.ReadNumbers(all, tooFew, [] { return true; }), EDatabaseError);
    }
    // a text that is no number raises as the field does
    const auto read = openRead(u"SELECT id, 'kein Betrag' FROM "_s + table, 1, false);
    EXPECT_THROW(read->Fields(1).AsFloat(), Exception);
    std::array<double, 2> values{};
    int seen = 0;
    const std::array<int, 2> both{0, 1};
    EXPECT_THROW(read->ReadNumbers(both, values, [&] { return ++seen > 0; }), Exception);
    EXPECT_EQ(seen, 0);
}

TEST_P(DatabaseEngineTest, ReadAheadSharesTheConnectionWithOtherStatements)
{
    // Two lists read ahead side by side while other statements run on the same connection
    // between their rows; one is closed half-way and read again.
    const QString other = table + u"_n"_s;
    db.Execute(u"DROP TABLE IF EXISTS "_s + other);
    const auto dropOther = qScopeGuard([&] {
        if (db.Connected())
            db.Execute(u"DROP TABLE IF EXISTS "_s + other);
    });
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20))").arg(table));
    db.Execute(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(other));
    constexpr int rows = 200;
    {
        TTransaction tx(db);
        TQuery ins(&db);
        ins.SQL().Add(u"INSERT INTO "_s + table + u" VALUES (:ID, :NAME)"_s);
        ins.Prepare();
        for (int i = 0; i < rows; ++i) {
            ins.ParamByName(u"ID"_s).SetAsInteger(i);
            ins.ParamByName(u"NAME"_s).SetAsString(u"Zeile "_s + QString::number(i));
            ins.ExecSQL();
        }
        tx.Commit();
    }
    const auto list = [&](const QString &order) {
        auto q = std::make_unique<TQuery>(&db);
        q->SetFetchBlockSize(6);
        q->SetReadAhead(true);
        q->SQL().Add(u"SELECT id, name FROM "_s + table + u" ORDER BY id "_s + order);
        q->Open();
        return q;
    };
    auto up = list(u"ASC"_s);
    auto down = list(u"DESC"_s);
    TQuery count(&db);
    count.SQL().Add(u"SELECT COUNT(*) FROM "_s + other);
    TQuery add(&db);
    add.SQL().Add(u"INSERT INTO "_s + other + u" VALUES (:N)"_s);
    int n = 0;
    for (; !up->Eof(); up->Next(), down->Next(), ++n) {
        ASSERT_EQ(up->Fields(0).AsInteger(), n);
        ASSERT_EQ(up->Fields(1).AsString(), u"Zeile "_s + QString::number(n));
        ASSERT_FALSE(down->Eof());
        ASSERT_EQ(down->Fields(0).AsInteger(), rows - 1 - n);
        if (n % 3 == 0) {
            add.ParamByName(u"N"_s).SetAsInteger(n);
            add.ExecSQL();
        }
        count.Open();
        ASSERT_EQ(count.Fields(0).AsInteger(), n / 3 + 1);
        count.Close();
        if (n == 37) {
            down->Close();
            down = list(u"DESC"_s);
            for (int i = 0; i < n; ++i)
                down->Next();
            ASSERT_EQ(down->Fields(0).AsInteger(), rows - 1 - n);
        }
    }
    EXPECT_EQ(n, rows);
    EXPECT_TRUE(down->Eof());

    // A prepared statement keeps its handle while its long result is let go in the
    // background; the next opening waits for that and reads its own rows.
    TQuery from(&db);
    from.SetFetchBlockSize(6);
    from.SetReadAhead(true);
    from.SQL().Add(u"SELECT id FROM "_s + table + u" WHERE id >= :FROM ORDER BY id"_s);
    from.Prepare();
    for (int start : {0, 150, 190}) {
        SCOPED_TRACE(start);
        from.ParamByName(u"FROM"_s).SetAsInteger(start);
        from.Open();
        int expected = start;
        for (; !from.Eof() && expected < start + 40; from.Next(), ++expected)
            ASSERT_EQ(from.Fields(0).AsInteger(), expected);
        from.Close();
        EXPECT_EQ(expected, std::min(start + 40, rows));
        EXPECT_TRUE(from.Prepared());
    }
}

TEST_P(DatabaseEngineTest, ColumnNamesWithUmlautsKeepTheirLength)
{
    TQuery q(&db);
    q.SQL().Add(
        u"SELECT 1 AS \"Währung\", 2 AS \"EröffnungsDat\", 3 AS \"Größe über\", 4 AS plain"_s);
    q.Open();
    EXPECT_EQ(q.FieldNames(),
              (QStringList{u"Währung"_s, u"EröffnungsDat"_s, u"Größe über"_s, u"plain"_s}));
    EXPECT_EQ(q.FieldByName(u"Größe über"_s).AsInteger(), 3);
}

TEST_P(DatabaseEngineTest, FieldsStayKnownAfterCloseAndKeepTheirSettings)
{
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, amount DOUBLE PRECISION)").arg(table));
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 1234.5)").arg(table));
    TQuery q(&db);
    q.SQL().Add(u"SELECT id, amount FROM "_s + table);
    q.Open();
    TField *amount = &q.FieldByName(u"AMOUNT"_s);
    amount->SetDisplayFormat(u"#,##0.00"_s);
    EXPECT_EQ(amount->DisplayText(), u"1.234,50"_s);
    q.Close();

    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.FieldNames(), (QStringList{u"id"_s, u"amount"_s}));
    EXPECT_EQ(q.FindField(u"amount"_s), amount);
    EXPECT_TRUE(amount->IsNull());
    EXPECT_EQ(amount->DisplayText(), QString());
    EXPECT_THROW(q.Next(), EDatabaseError);

    q.Open(); // the same columns: the same field objects with their formats
    EXPECT_EQ(q.FindField(u"amount"_s), amount);
    EXPECT_EQ(amount->DisplayText(), u"1.234,50"_s);
}

TEST_P(DatabaseEngineTest, TransactionsCommitAndRollBack)
{
    TraceCollector traces;
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(table));
    auto count = [&] {
        TQuery q(&db);
        q.SQL().Add(u"SELECT COUNT(*) FROM "_s + table);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    db.StartTransaction();
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    EXPECT_TRUE(db.InTransaction());
    EXPECT_THROW(db.StartTransaction(), EDatabaseError);
    db.Rollback();
    EXPECT_EQ(count(), 0);

    {
        TTransaction tx(db);
        db.Execute(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(table));
        tx.Commit();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(count(), 1);

    // The guard left by an exception rolls back and says so in the trace.
    try {
        TTransaction tx(db);
        db.Execute(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(table));
        db.Execute(QStringLiteral("INSERT INTO %1_missing VALUES (4)").arg(table));
        tx.Commit();
        FAIL() << "the second insert must fail";
    } catch (const EDatabaseError &) {
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(count(), 1);
    bool traced = false;
    for (const TraceLine &l : traces.ofKind(1))
        traced = traced || l.text.contains(u"Rollback"_s);
    EXPECT_TRUE(traced);
}

TEST_P(DatabaseEngineTest, ErrorsCarryTheDriverTextAndAreTraced)
{
    TraceCollector traces;
    TQuery q(&db);
    q.SQL().Add(u"SELECT * FROM "_s + table + u"_nowhere WHERE id = :ID"_s);
    q.ParamByName(u"ID"_s).SetAsInteger(5);
    try {
        q.Open();
        FAIL() << "must raise";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(e.Message().contains(table + u"_nowhere"_s, Qt::CaseInsensitive))
            << e.Message().toStdString();
        EXPECT_FALSE(e.SqlState().isEmpty());
    }
    EXPECT_FALSE(q.Active());
    const auto failures = traces.ofKind(11);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text.contains(u"dbTest"_s));
    EXPECT_TRUE(failures[0].detail.contains(u"_nowhere WHERE id = :ID"_s));
    ASSERT_EQ(traces.ofKind(7).size(), 1u);
    EXPECT_TRUE(traces.ofKind(7)[0].detail.contains(u"ID=[5]"_s));
}

TEST_P(DatabaseEngineTest, TextLongerThanTheReportedWidthComesBackWhole)
{
    // SQLite keeps texts longer than the declared width; expressions are reported
    // with a guessed width on both engines.
    TraceCollector traces;
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(300))").arg(table));
    const QString longText = QString(290, u'x') + u"ÄÖÜ"_s;
    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO "_s + table + u" VALUES (:ID, :NAME)"_s);
    for (int i = 0; i < 20; ++i) {
        ins.ParamByName(u"ID"_s).SetAsInteger(i);
        ins.ParamByName(u"NAME"_s).SetAsString(i % 3 == 0 ? longText : u"kurz"_s);
        ins.ExecSQL();
    }
    for (const auto &[blockSize, ahead] :
         {std::pair{0, false}, {4, false}, {1, false}, {4, true}}) {
        SCOPED_TRACE(testing::Message() << blockSize << (ahead ? " ahead" : ""));
        const auto read = openRead(
            engine.name == u"sqlite"_s
                ? u"SELECT id, name || name AS twice FROM "_s + table + u" ORDER BY id"_s
                : u"SELECT id, CONCAT(name, name) AS twice FROM "_s + table + u" ORDER BY id"_s,
            blockSize, ahead);
        TQuery &q = *read;
        int n = 0;
        while (!q.Eof()) {
            const QString expected = n % 3 == 0 ? longText + longText : u"kurzkurz"_s;
            ASSERT_EQ(q.FieldByName(u"twice"_s).AsString(), expected) << n;
            ASSERT_EQ(q.Fields(0).AsInteger(), n);
            ++n;
            q.Next();
        }
        EXPECT_EQ(n, 20);
    }
    // SQLite's ODBC driver cannot re-read one value inside a block: the query went on row by
    // row (the native engine has no width to exceed).
    if (engine.name == u"sqlite"_s && db.OdbcDriverName() != Sqlite::NativeDriverName) {
        EXPECT_TRUE(traces.anyContains(u"zeilenweise"_s));
    }
}

TEST_P(DatabaseEngineTest, TextsOfEveryScriptAndWidthComeBackAsStored)
{
    // Up to the declared width in characters: two-byte and three-byte UTF-8, and characters
    // outside the basic plane, which take four bytes in UTF-8 and two UTF-16 units (so some
    // of those texts are wider than the column in UTF-16).
    db.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(6))").arg(table));
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QList<QString> texts = {QString(),        u""_s,       u"E"_s,         u"Müller"_s,
                                  u"ÄÖÜäöß"_s,      u"€€€€€€"_s, u"ab"_s + face, face.repeated(4),
                                  face.repeated(6), u"x"_s};
    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO "_s + table + u" VALUES (:ID, :NAME)"_s);
    for (int i = 0; i < texts.size(); ++i) {
        ins.ParamByName(u"ID"_s).SetAsInteger(i);
        if (texts[i].isNull())
            ins.ParamByName(u"NAME"_s).Clear().SetDataType(ftString);
        else
            ins.ParamByName(u"NAME"_s).SetAsString(texts[i]);
        ins.ExecSQL();
    }
    for (const auto &[blockSize, ahead] : {std::pair{0, false}, {3, true}, {1, false}}) {
        SCOPED_TRACE(testing::Message() << blockSize << (ahead ? " ahead" : ""));
        const auto read =
            openRead(u"SELECT name, id FROM "_s + table + u" ORDER BY id"_s, blockSize, ahead);
        TQuery &q = *read;
        int n = 0;
        for (; !q.Eof(); q.Next(), ++n) {
            ASSERT_LT(n, texts.size());
            EXPECT_EQ(q.Fields(0).IsNull(), texts[n].isNull()) << n;
            EXPECT_EQ(q.Fields(0).AsString(), texts[n]) << n;
            EXPECT_EQ(q.Fields(1).AsInteger(), n);
        }
        EXPECT_EQ(n, texts.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseEngineTest,
                         testing::Values("sqlite", "sqliteodbc", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---------------------------------------------------------------------------------------
// Lost connections

TEST(ConnectionLostTest, ClassifiesTheErrorsOfAGoneConnection)
{
    const struct
    {
        const char *state;
        int native;
        bool lost;
    } cases[] = {
        {"08S01", 0, true},     // communication link failure
        {"08003", 0, true},     // connection not open
        {"08007", 0, true},     // connection failed during a transaction
        {"HY000", 2006, true},  // server has gone away
        {"HY000", 2013, true},  // lost during the query
        {"HY000", 2055, true},  // lost (system error)
        {"70100", 1927, true},  // connection killed
        {"08S01", 1053, true},  // server shutting down
        {"HY000", 4031, true},  // closed by the server for inactivity
        {"HY000", 5013, true},  // read error on the link
        {"HY000", 5014, true},  // write error on the link (connection reset)
        {"42S02", 1146, false}, // table missing
        {"23000", 1062, false}, // duplicate key
        {"HY000", 1205, false}, // lock wait timeout: the connection lives on
        {"40001", 1213, false}, // deadlock
        {"", 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsConnectionLost(QString::fromLatin1(c.state), c.native), c.lost)
            << c.state << "/" << c.native;
}

class MariaDbConnectionLostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine = engineNamed(u"mariadb"_s);
        if (engine.connection.isEmpty())
            GTEST_FAIL() << "no server";
        db.SetDatabaseName(u"dbLost"_s);
        db.SetLoginPrompt(false);
        db.SetConnectionString(engine.connection);
        table = u"h13_lost_"_s +
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                    .left(20)
                    .toLower();
        db.Execute(u"DROP TABLE IF EXISTS "_s + table);
        db.Execute(u"CREATE TABLE "_s + table + u" (id INTEGER)"_s);
    }
    void TearDown() override
    {
        if (!engine.connection.isEmpty() && db.Connected() && !db.InTransaction())
            db.Execute(u"DROP TABLE IF EXISTS "_s + table);
    }
    int scalar(const QString &sql)
    {
        TQuery q(&db);
        q.SQL().Add(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // Ends this connection from a second one, as a server restart or an administrator does.
    void killConnection(int id)
    {
        TDatabase admin;
        admin.SetLoginPrompt(false);
        admin.SetConnectionString(engine.connection);
        admin.Execute(u"KILL CONNECTION "_s + QString::number(id));
    }

    Engine engine;
    TDatabase db;
    QString table;
};

TEST_F(MariaDbConnectionLostTest, AfterTheIdleTimeoutTheConnectionIsMadeAnew)
{
    const int first = scalar(u"SELECT CONNECTION_ID()"_s);
    const auto idle = [this] {
        db.Execute(u"SET SESSION wait_timeout = 1"_s);
        ASSERT_EQ(scalar(u"SELECT @@SESSION.wait_timeout"_s), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the server ends it
    };
    idle();

    // A read runs once more on a new session (with the server's own timeout).
    TraceCollector traces;
    const int second = scalar(u"SELECT CONNECTION_ID()"_s);
    EXPECT_NE(second, first);
    EXPECT_TRUE(db.Connected());
    EXPECT_TRUE(traces.anyContains(u"Verbindung verloren"_s));
    EXPECT_GT(scalar(u"SELECT @@SESSION.wait_timeout"_s), 1);

    // A change is not repeated (it may have reached the server): its error reaches the
    // caller, the connection is freed, and the next statement connects anew.
    idle();
    try {
        db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
        ADD_FAILURE() << "the dead link must be reported";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(IsConnectionLost(e.SqlState(), e.NativeError()))
            << e.SqlState().toStdString() << "/" << e.NativeError() << " "
            << e.Message().toStdString();
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(db.InTransaction());
    db.Execute(u"INSERT INTO "_s + table + u" VALUES (2)"_s);
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM "_s + table), 1);
    EXPECT_NE(scalar(u"SELECT CONNECTION_ID()"_s), second);
}

TEST_F(MariaDbConnectionLostTest, InATransactionTheErrorReachesTheCallerAndNothingIsKept)
{
    const int id = scalar(u"SELECT CONNECTION_ID()"_s);
    try {
        TTransaction tx(db);
        db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
        killConnection(id);
        db.Execute(u"INSERT INTO "_s + table + u" VALUES (2)"_s);
        tx.Commit();
        FAIL() << "the statement after the cut must fail";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(IsConnectionLost(e.SqlState(), e.NativeError()))
            << e.SqlState().toStdString() << "/" << e.NativeError();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.Connected());
    // A new connection: autocommit on, the half-done transaction gone.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM "_s + table), 0);
    EXPECT_EQ(scalar(u"SELECT @@autocommit"_s), 1);
    TTransaction tx(db);
    db.Execute(u"INSERT INTO "_s + table + u" VALUES (3)"_s);
    tx.Commit();
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM "_s + table), 1);
}

// A write that finds its connection cut shows the German message, with the driver's own
// text below it as the detail; a commit says that whether it went through is not known.
TEST_F(MariaDbConnectionLostTest, AWriteAfterACutShowsTheGermanMessageWithTheDriversText)
{
    const auto cut = [this] { killConnection(scalar(u"SELECT CONNECTION_ID()"_s)); };
    const struct
    {
        const char *name;
        std::function<void()> write;
        const QString &message;
    } writes[] = {
        {"insert",
         [&] {
             cut();
             db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
         },
         ConnectionLostMessage},
        {"insert in a transaction",
         [&] {
             TTransaction tx(db);
             cut();
             db.Execute(u"INSERT INTO "_s + table + u" VALUES (2)"_s);
             tx.Commit();
         },
         ConnectionLostMessage},
        {"commit",
         [&] {
             TTransaction tx(db);
             db.Execute(u"INSERT INTO "_s + table + u" VALUES (3)"_s);
             cut();
             tx.Commit();
         },
         CommitUnknownMessage},
    };
    for (const auto &[name, write, message] : writes) {
        SCOPED_TRACE(name);
        try {
            write();
            ADD_FAILURE() << "the cut must be reported";
        } catch (const EODBCError &e) {
            EXPECT_TRUE(IsConnectionLost(e.SqlState(), e.NativeError()));
            EXPECT_FALSE(e.DriverMessage().isEmpty());
            EXPECT_EQ(e.Message(), message + u"\n\n"_s + e.DriverMessage());
        }
        EXPECT_FALSE(db.Connected());

        TestSupport::Responder().Reset();
        EXPECT_FALSE(RunGuarded(nullptr, u"Speichern"_s, write));
        const QStringList shown = TestSupport::Responder().Texts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(message + u"\n\n"_s)) << shown[0].toStdString();
        EXPECT_GT(shown[0].size(), message.size() + 2);
    }
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM "_s + table), 0);
}

TEST_F(MariaDbConnectionLostTest, ARollbackOnADeadLinkLeavesNoTransactionBehind)
{
    const int id = scalar(u"SELECT CONNECTION_ID()"_s);
    db.StartTransaction();
    db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
    killConnection(id);
    EXPECT_THROW(db.Rollback(), EODBCError);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM "_s + table), 0);
    EXPECT_EQ(scalar(u"SELECT @@autocommit"_s), 1);
    // The guard's rollback on a dead link is traced, not thrown out of the destructor.
    const int again = scalar(u"SELECT CONNECTION_ID()"_s);
    TraceCollector traces;
    {
        TTransaction tx(db);
        killConnection(again);
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.Connected());
    EXPECT_TRUE(traces.anyContains(u"Rollback"_s));
}

// ---------------------------------------------------------------------------------------
// A connection cut by the forwarder, at a command of the client

TEST(ServerTimeoutTest, AMariaDbConnectionGetsTheTimeoutsItDoesNotSetItself)
{
    const QString all = u";CONN_TIMEOUT=30;READ_TIMEOUT=600;WRITE_TIMEOUT=120"_s;
    const struct
    {
        QString text;
        QString added;
    } cases[] = {
        {u"DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=3306"_s, all},
        {u"driver={/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so};SERVER=h"_s, all},
        {u"DRIVER={MariaDB Unicode};READ_TIMEOUT=5;SERVER=h"_s,
         u";CONN_TIMEOUT=30;WRITE_TIMEOUT=120"_s},
        {u"DRIVER={MariaDB Unicode};conn_timeout = 3;Write_Timeout={7}"_s, u";READ_TIMEOUT=600"_s},
        {u"DRIVER=SQLite3;Database=/tmp/x.db"_s, QString()},
        {u"DSN=NichtDa"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServerTimeoutAttributes(c.text), c.added) << c.text.toStdString();
    // a data source's own keys win
    TestSupport::WriteFile(qEnvironmentVariable("ODBCINI"),
                           "[ServerMitZeiten]\nDriver=MariaDB Unicode\nREAD_TIMEOUT=900\n"
                           "Server=127.0.0.1\n");
    const auto cleared = qScopeGuard([] { TestSupport::ClearOdbcDataSources(); });
    EXPECT_EQ(ServerTimeoutAttributes(u"DSN=ServerMitZeiten"_s),
              u";CONN_TIMEOUT=30;WRITE_TIMEOUT=120"_s);
    EXPECT_EQ(ServerTimeoutAttributes(u"DSN=ServerMitZeiten;WRITE_TIMEOUT=1"_s),
              u";CONN_TIMEOUT=30"_s);
    TServerTimeouts shorter;
    shorter.ReadSeconds = 2;
    EXPECT_EQ(ServerTimeoutAttributes(cases[0].text, shorter),
              u";CONN_TIMEOUT=30;READ_TIMEOUT=2;WRITE_TIMEOUT=120"_s);
}

// The waits a connection gets: its own keys, else its data source's, else the defaults.
TEST(ServerTimeoutTest, TheWaitsAreTheTextsElseTheDataSourcesElseTheDefaults)
{
    TestSupport::WriteFile(qEnvironmentVariable("ODBCINI"),
                           "[ServerMitZeiten]\nDriver=MariaDB Unicode\nREAD_TIMEOUT=900\n"
                           "SHORT_READ_TIMEOUT=45\nServer=127.0.0.1\n");
    const auto cleared = qScopeGuard([] { TestSupport::ClearOdbcDataSources(); });
    const struct
    {
        QString text;
        int connect, read, write, shortRead;
    } cases[] = {
        {u"DRIVER={MariaDB Unicode};SERVER=h"_s, 30, 600, 120, 60},
        {u"DRIVER={MariaDB Unicode};read_timeout = {5};CONN_TIMEOUT=3"_s, 3, 5, 120, 60},
        {u"DRIVER={MariaDB Unicode};READ_TIMEOUT=x;SHORT_READ_TIMEOUT=7"_s, 30, 600, 120, 7},
        {u"DSN=ServerMitZeiten"_s, 30, 900, 120, 45},
        {u"DSN=ServerMitZeiten;READ_TIMEOUT=2;WRITE_TIMEOUT=9"_s, 30, 2, 9, 45},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TServerTimeouts t = ServerTimeoutsOf(c.text);
        EXPECT_EQ(t.ConnectSeconds, c.connect);
        EXPECT_EQ(t.ReadSeconds, c.read);
        EXPECT_EQ(t.WriteSeconds, c.write);
        EXPECT_EQ(t.ShortReadSeconds, c.shortRead);
    }
}

class MariaDbCutTest : public testing::Test
{
protected:
    using Cut = TestSupport::CuttingProxy::Cut;

    void SetUp() override
    {
        const TestSupport::MariaDbConnection m = TestSupport::RequireMariaDb();
        if (m.host.isEmpty())
            GTEST_FAIL() << "no server";
        proxy = std::make_unique<TestSupport::CuttingProxy>(m);
        direct = TestSupport::MariaDbConnectionString(m, m.database);
        db.SetDatabaseName(u"dbCut"_s);
        db.SetLoginPrompt(false);
        db.SetConnectionString(TestSupport::MariaDbConnectionString(proxy->Through(), m.database));
        table = u"h7_cut_"_s +
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                    .left(24)
                    .toLower();
        db.Execute(u"DROP TABLE IF EXISTS "_s + table);
        db.Execute(u"CREATE TABLE "_s + table + u" (id INTEGER)"_s);
    }
    void TearDown() override
    {
        if (proxy) {
            proxy->Disarm();
            TDatabase other;
            other.SetLoginPrompt(false);
            other.SetConnectionString(direct);
            other.Execute(u"DROP TABLE IF EXISTS "_s + table);
        }
    }
    // What the server holds, on a connection of its own.
    int rows()
    {
        TDatabase other;
        other.SetLoginPrompt(false);
        other.SetConnectionString(direct);
        TQuery q(&other);
        q.SQL().Add(u"SELECT COUNT(*) FROM "_s + table);
        q.Open();
        return q.Fields(0).AsInteger();
    }
    void insertAndCommit(int id)
    {
        TTransaction tx(db);
        db.Execute(u"INSERT INTO "_s + table + u" VALUES ("_s + QString::number(id) + u')');
        tx.Commit();
    }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
    QString direct;
    TDatabase db;
    QString table;
};

// The commit's answer lost, or the commit lost on the way: the server may have committed or
// not, and the message says that it is not known (never that nothing was saved).
TEST_F(MariaDbCutTest, ACommitCutOnItsWayOrBeforeItsAnswerIsReportedAsUnknown)
{
    const struct
    {
        Cut how;
        int rowsAfter;
    } cases[] = {{Cut::BeforeCommand, 0}, {Cut::AfterAnswer, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.how));
        db.Execute(u"DELETE FROM "_s + table);
        proxy->ArmAtText(c.how, "COMMIT");
        try {
            insertAndCommit(1);
            ADD_FAILURE() << "the cut must be reported";
        } catch (const ECommitUnknown &e) {
            EXPECT_EQ(e.Message(), CommitUnknownMessage + u"\n\n"_s + e.DriverMessage());
            EXPECT_FALSE(e.DriverMessage().isEmpty());
        }
        EXPECT_TRUE(proxy->HasCut());
        EXPECT_FALSE(db.InTransaction());
        EXPECT_FALSE(db.Connected());
        proxy->Disarm();
        EXPECT_EQ(rows(), c.rowsAfter);
    }
}

// Turning autocommit on again after an acknowledged commit is no part of the commit.
TEST_F(MariaDbCutTest, ALossAfterTheAcknowledgedCommitIsNoFailureOfTheCommit)
{
    proxy->ArmAtText(Cut::BeforeCommand, "autocommit=1");
    TraceCollector traces;
    EXPECT_NO_THROW(insertAndCommit(1));
    EXPECT_TRUE(proxy->HasCut()) << proxy->Commands().join(' ').toStdString();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.Connected());
    EXPECT_TRUE(traces.anyContains(u"Autocommit nicht wiederhergestellt"_s));
    proxy->Disarm();
    EXPECT_EQ(rows(), 1);
    // the next statement connects anew, with autocommit on
    db.Execute(u"INSERT INTO "_s + table + u" VALUES (2)"_s);
    EXPECT_EQ(rows(), 2);
}

// A server that holds its answer back: the read timeout of the connection (here from its
// parameters, in place of the default) ends the wait with the German message.
TEST_F(MariaDbCutTest, ASilentServerEndsInTheTimeoutsMessage)
{
    db.Close();
    db.Params() << u"READ_TIMEOUT=2"_s;
    const struct
    {
        const char *statement;
        QString message;
    } cases[] = {{"INSERT", ConnectionLostMessage}, {"COMMIT", CommitUnknownMessage}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        proxy->ArmAtText(Cut::Silent, c.statement);
        QElapsedTimer waited;
        waited.start();
        try {
            // not the transaction's first statement: that one runs again on a new connection
            TTransaction tx(db);
            db.Execute(u"DELETE FROM "_s + table);
            db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
            tx.Commit();
            ADD_FAILURE() << "the silent server must be reported";
        } catch (const EODBCError &e) {
            EXPECT_TRUE(e.Message().startsWith(c.message + u"\n\n"_s)) << e.Message().toStdString();
        }
        // far below the forwarder's own end after two minutes
        EXPECT_LT(waited.elapsed(), 30000);
        EXPECT_TRUE(proxy->HasCut());
        EXPECT_FALSE(db.Connected());
        proxy->Disarm();
    }
}

// A server that is down: the German sentence, the driver's text below it.
TEST_F(MariaDbCutTest, AServerThatIsDownIsNamedInGerman)
{
    db.Close();
    proxy->SetRefusing(true);
    try {
        db.Execute(u"SELECT 1"_s);
        ADD_FAILURE() << "the connect must fail";
    } catch (const EODBCError &e) {
        EXPECT_EQ(e.Message(), ServerUnreachableMessage + u"\n\n"_s + e.DriverMessage());
        EXPECT_FALSE(e.DriverMessage().isEmpty());
        EXPECT_TRUE(IsServerUnreachable(e.SqlState(), e.NativeError()))
            << e.SqlState().toStdString() << "/" << e.NativeError();
    }
    proxy->SetRefusing(false);
    db.Execute(u"SELECT 1"_s);
    EXPECT_TRUE(db.Connected());
}

// A step that swallows the loss and goes on: its next statement must not run on a new
// connection outside the transaction (where it would be kept while the rest is lost).
TEST_F(MariaDbCutTest, AfterTheLossNothingOfTheTransactionRunsOnANewConnection)
{
    const auto insert = [this](int id) {
        db.Execute(u"INSERT INTO "_s + table + u" VALUES ("_s + QString::number(id) + u')');
    };
    proxy->ArmAtText(Cut::BeforeCommand, "VALUES (2)");
    {
        TTransaction tx(db);
        insert(1);
        EXPECT_THROW(insert(2), EODBCError);
        try {
            insert(3);
            ADD_FAILURE() << "the statement after the loss must not run";
        } catch (const EODBCError &e) {
            EXPECT_TRUE(e.Message().startsWith(ConnectionLostMessage + u"\n\n"_s));
            EXPECT_FALSE(e.DriverMessage().isEmpty());
        }
        EXPECT_TRUE(db.InTransaction());
        EXPECT_THROW(tx.Commit(), EODBCError);
    }
    EXPECT_FALSE(db.InTransaction());
    proxy->Disarm();
    EXPECT_EQ(rows(), 0);
    insert(4);
    EXPECT_EQ(rows(), 1);
}

// A transaction whose connection was lost is over: the guard's rollback raises nothing of
// its own, so the loss is what the caller reports.
TEST_F(MariaDbCutTest, ARollbackAfterTheLossLeavesTheLossToReport)
{
    proxy->ArmAtText(Cut::BeforeCommand, "INSERT");
    TTransaction tx(db);
    db.Execute(u"DELETE FROM "_s + table); // the first statement would run again
    try {
        db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
        ADD_FAILURE() << "the cut must be reported";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(e.Message().startsWith(ConnectionLostMessage));
    }
    EXPECT_NO_THROW(tx.Rollback());
    EXPECT_FALSE(tx.Active());
}

// A transaction's start or first statement that finds the connection gone (a line that died
// while idle, or one silent until the read timeout) runs on a new connection: nothing of the
// transaction was done, and the old session is ended first.
TEST_F(MariaDbCutTest, ATransactionsFirstStatementRunsAgainOnANewConnection)
{
    db.Close();
    db.Params() << u"READ_TIMEOUT=2"_s;
    const struct
    {
        Cut how;
        int index; // -1: at the INSERT
    } cases[] = {{Cut::BeforeCommand, 0},
                 {Cut::BeforeCommand, -1},
                 {Cut::AfterAnswer, -1},
                 {Cut::Silent, -1}};
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.how)) + " at " + std::to_string(c.index));
        db.Execute(u"SELECT 1"_s);
        if (c.index < 0)
            proxy->ArmAtText(c.how, "INSERT");
        else
            proxy->ArmAt(c.how, c.index);
        EXPECT_NO_THROW(insertAndCommit(++expected));
        EXPECT_TRUE(proxy->HasCut());
        proxy->Disarm();
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(rows(), expected);
    }
}

// A COMMIT held back on a silent line until after the client gave up: the server ends the
// lost connection's session first, so the late COMMIT finds nothing to commit, and what is
// read back afterwards stays true.
TEST_F(MariaDbCutTest, AHeldCommitIsEndedWithItsSessionBeforeItCanArrive)
{
    db.Close();
    db.Params() << u"READ_TIMEOUT=2"_s;
    // here only the end of the session stops it, not the server's idle timeout
    db.Execute(u"SET SESSION idle_transaction_timeout = 0"_s);
    const qint64 session = db.SessionId();
    ASSERT_GT(session, 0);
    proxy->ArmAtText(Cut::Hold, "COMMIT");
    EXPECT_THROW(insertAndCommit(1), ECommitUnknown);
    EXPECT_TRUE(proxy->HasCut());
    EXPECT_TRUE(db.EndLostSessions());
    EXPECT_NE(db.SessionId(), session);
    {
        TDatabase other;
        other.SetLoginPrompt(false);
        other.SetConnectionString(direct);
        TQuery listed(&other);
        listed.SQL().Add(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = "_s +
                         QString::number(session));
        listed.Open();
        EXPECT_EQ(listed.Fields(0).AsInteger(), 0);
    }
    proxy->Release(); // the COMMIT arrives late
    proxy->Disarm();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(db.EndLostSessions());
}

// The server ends a transaction whose client has been silent as long as the client would
// wait for an answer, so a workstation gone silent does not hold its locks for hours.
TEST_F(MariaDbCutTest, TheServerEndsATransactionSilentAsLongAsTheReadTimeout)
{
    const struct
    {
        QString param;
        int seconds;
    } cases[] = {{QString(), TServerTimeouts().ReadSeconds}, {u"READ_TIMEOUT=3"_s, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.param.toStdString());
        db.Close();
        db.Params().clear();
        if (!c.param.isEmpty())
            db.Params() << c.param;
        TQuery q(&db);
        q.SQL().Add(u"SELECT @@SESSION.idle_transaction_timeout"_s);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), c.seconds);
    }
}

// The short statements of a step the user waits on get a connection of their own whose read
// waits the short time (the driver fixes it when it connects); the database's own reads keep
// their long wait. Where that is no shorter, the database is its own.
TEST_F(MariaDbCutTest, ShortWaitsIsASecondConnectionWithTheShortReadWait)
{
    const struct
    {
        QStringList params;
        int read;
        int shortRead;
        bool own; // a second connection
    } cases[] = {
        {{}, TServerTimeouts().ReadSeconds, TServerTimeouts().ShortReadSeconds, true},
        {{u"SHORT_READ_TIMEOUT=2"_s}, TServerTimeouts().ReadSeconds, 2, true},
        {{u"READ_TIMEOUT=30"_s, u"short_read_timeout=3"_s}, 30, 3, true},
        {{u"READ_TIMEOUT=2"_s}, 2, 2, false},
        {{u"READ_TIMEOUT=5"_s, u"SHORT_READ_TIMEOUT=0"_s}, 5, 5, false},
    };
    const auto idleSeconds = [](TDatabase &on) {
        TQuery q(&on);
        q.SQL().Add(u"SELECT @@SESSION.idle_transaction_timeout"_s);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params.join(u' ').toStdString());
        db.Close();
        db.Params() = c.params;
        TDatabase &shortWaits = db.ShortWaits();
        EXPECT_EQ(&shortWaits != &db, c.own);
        EXPECT_EQ(idleSeconds(db), c.read);
        EXPECT_EQ(idleSeconds(shortWaits), c.shortRead);
        EXPECT_EQ(&shortWaits.ShortWaits(), &shortWaits);
        if (c.own) {
            EXPECT_NE(shortWaits.SessionId(), db.SessionId());
            db.Close(); // closes its second connection too
            EXPECT_FALSE(shortWaits.Connected());
        }
    }
    TDatabase recording;
    recording.SetRecording(true);
    EXPECT_EQ(&recording.ShortWaits(), &recording);
}

// A session of short waits that holds a named lock outside a transaction (a transfer's number
// lock) and falls silent, as one of a workstation that died does, is ended by the server after
// its read wait, so that another workstation gets the lock; the connection is made anew for
// its next statement. The database's own connection keeps the server's idle wait.
TEST_F(MariaDbCutTest, ASilentSessionOfShortWaitsHoldsANamedLockNoLongerThanItsReadWait)
{
    db.Close();
    db.Params() << u"SHORT_READ_TIMEOUT=2"_s;
    TDatabase &shortWaits = db.ShortWaits();
    ASSERT_NE(&shortWaits, &db);
    const QString lock = u"'"_s + table + u"'"_s;
    TQuery take(&shortWaits);
    take.SQL().Add(u"SELECT GET_LOCK("_s + lock + u", 0)"_s);
    take.Open();
    ASSERT_EQ(take.Fields(0).AsInteger(), 1);
    take.Close();

    TDatabase other;
    other.SetLoginPrompt(false);
    other.SetConnectionString(direct);
    TQuery wait(&other);
    wait.SQL().Add(u"SELECT GET_LOCK("_s + lock + u", 20)"_s);
    QElapsedTimer waited;
    waited.start();
    wait.Open();
    EXPECT_EQ(wait.Fields(0).AsInteger(), 1);
    EXPECT_LT(waited.elapsed(), 15000);
    other.Execute(u"SELECT RELEASE_LOCK("_s + lock + u")"_s);

    EXPECT_NO_THROW(shortWaits.Execute(u"SELECT 1"_s));
    TQuery idle(&db);
    idle.SQL().Add(u"SELECT @@SESSION.wait_timeout, @@GLOBAL.wait_timeout"_s);
    idle.Open();
    EXPECT_EQ(idle.Fields(0).AsInteger(), idle.Fields(1).AsInteger());
}

// A session of short waits waits a third of its read wait for a row lock: a lock held longer by
// another workstation ends in the server's lock message, whatever the server's own lock wait,
// not in a lost connection after the read wait.
TEST_F(MariaDbCutTest, ALockWaitOfShortWaitsEndsInItsOwnMessageBeforeTheReadWait)
{
    db.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
    db.Close();
    db.Params() << u"SHORT_READ_TIMEOUT=6"_s;
    TDatabase &shortWaits = db.ShortWaits();
    ASSERT_NE(&shortWaits, &db);
    TQuery settings(&shortWaits);
    settings.SQL().Add(u"SELECT @@SESSION.innodb_lock_wait_timeout"_s);
    settings.Open();
    EXPECT_EQ(settings.Fields(0).AsInteger(), 2);
    settings.Close();

    TDatabase other;
    other.SetLoginPrompt(false);
    other.SetConnectionString(direct);
    TTransaction holding(other);
    other.Execute(u"UPDATE "_s + table + u" SET id = 2 WHERE id = 1"_s);
    try {
        TTransaction tx(shortWaits);
        shortWaits.Execute(u"SELECT 1"_s); // the first statement would run again after a loss
        shortWaits.Execute(u"UPDATE "_s + table + u" SET id = 3 WHERE id = 1"_s);
        ADD_FAILURE() << "the lock wait must end";
    } catch (const EODBCError &e) {
        EXPECT_EQ(e.NativeError(), 1205) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().startsWith(ConnectionLostMessage)) << e.Message().toStdString();
    }
    EXPECT_TRUE(shortWaits.Connected());
    holding.Rollback();
}

// A statement held on a silent line ends after the short wait on the second connection, while
// the database's own reads would wait a minute; what it did is rolled back.
TEST_F(MariaDbCutTest, AHeldStatementOfTheShortWaitsEndsAfterTheShortWait)
{
    // the waits in the connection's parameters, or in its data source (whose READ_TIMEOUT the
    // second connection's text overrides)
    const TestSupport::MariaDbConnection through = proxy->Through();
    TestSupport::WriteFile(
        qEnvironmentVariable("ODBCINI"),
        "[KurzeWartezeit]\nDriver=MariaDB Unicode\nServer=" + through.host.toUtf8() + "\nPort=" +
            QByteArray::number(through.port) + "\nREAD_TIMEOUT=60\nSHORT_READ_TIMEOUT=2\n");
    const auto cleared = qScopeGuard([] { TestSupport::ClearOdbcDataSources(); });
    const QString login =
        TestSupport::MariaDbConnectionString(through, TestSupport::RequireMariaDb().database);
    const struct
    {
        QString connection;
        QStringList params;
    } cases[] = {
        {db.ConnectionString(), {u"READ_TIMEOUT=60"_s, u"SHORT_READ_TIMEOUT=2"_s}},
        {u"DSN=KurzeWartezeit"_s + login.mid(login.indexOf(u";UID="_s)), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params.join(u' ').toStdString());
        db.Close();
        db.SetConnectionString(c.connection);
        db.Params() = c.params;
        db.Execute(u"SELECT 1"_s);
        TDatabase &shortWaits = db.ShortWaits();
        ASSERT_NE(&shortWaits, &db);
        proxy->ArmAtText(Cut::Silent, "VALUES (2)");
        QElapsedTimer waited;
        waited.start();
        try {
            TTransaction tx(shortWaits);
            shortWaits.Execute(u"INSERT INTO "_s + table + u" VALUES (1)"_s);
            shortWaits.Execute(u"INSERT INTO "_s + table + u" VALUES (2)"_s);
            tx.Commit();
            ADD_FAILURE() << "the silent server must be reported";
        } catch (const EODBCError &e) {
            EXPECT_TRUE(e.Message().startsWith(ConnectionLostMessage + u"\n\n"_s))
                << e.Message().toStdString();
        }
        // far below the minute of the database's own reads
        EXPECT_LT(waited.elapsed(), 30000);
        EXPECT_TRUE(proxy->HasCut());
        proxy->Disarm();
        EXPECT_TRUE(shortWaits.EndLostSessions());
        EXPECT_EQ(rows(), 0);
        // the database's own connection was not touched
        EXPECT_TRUE(db.Connected());
    }
}

// ---------------------------------------------------------------------------------------
// SQLite only

class SqliteDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        file = TestSupport::FreshDir(u"sqlite"_s) + u"/data.db"_s;
        db.SetDatabaseName(u"dbSqlite"_s);
        db.SetLoginPrompt(false);
        db.SetConnectionString(sqliteConnection(file));
    }

    QString file;
    TDatabase db;
};

TEST_F(SqliteDatabaseTest, ConnectionFailureRaisesAndTracesWithoutThePassword)
{
    TraceCollector traces;
    TDatabase bad;
    bad.SetDatabaseName(u"dbBad"_s);
    bad.SetLoginPrompt(false);
    bad.SetAliasName(u"NoSuchDataSource"_s);
    bad.Params() << u"USER NAME=anna"_s << u"PASSWORD=geheim;1"_s;
    EXPECT_THROW(bad.Open(), EDBEngineError);
    EXPECT_FALSE(bad.Connected());
    ASSERT_EQ(traces.ofKind(11).size(), 1u);
    EXPECT_TRUE(traces.ofKind(11)[0].detail.contains(u"DSN=NoSuchDataSource"_s));
    EXPECT_TRUE(traces.ofKind(11)[0].detail.contains(u"PWD=*****"_s));
    EXPECT_FALSE(traces.anyContains(u"geheim"_s));
}

TEST_F(SqliteDatabaseTest, QueriesConnectOnDemandAndKeepConnectionOffDisconnects)
{
    db.SetKeepConnection(false);
    TQuery q(&db);
    q.SQL().Add(u"SELECT 1 AS one"_s);
    q.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.Close();
    EXPECT_FALSE(db.Connected());

    db.SetKeepConnection(true);
    q.Open();
    q.Close();
    EXPECT_TRUE(db.Connected());
    // Closing the database closes its queries; the fields stay known.
    q.Open();
    db.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldCount(), 1);
}

TEST_F(SqliteDatabaseTest, AfterConnectHookRunsOnTheNewConnection)
{
    QStringList seen;
    db.SetAfterConnect([&](TDatabase &connected) {
        seen << connected.OdbcDriverName();
        connected.Execute(u"CREATE TABLE IF NOT EXISTS hooked (id INTEGER)"_s);
    });
    db.Open();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(u"sqlite"_s, Qt::CaseInsensitive)) << seen[0].toStdString();
    TQuery q(&db);
    q.SQL().Add(u"SELECT COUNT(*) FROM hooked"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);

    // The hook's own statements do not end a connection that is kept only while used.
    TDatabase onDemand;
    onDemand.SetLoginPrompt(false);
    onDemand.SetKeepConnection(false);
    onDemand.SetConnectionString(sqliteConnection(file));
    onDemand.SetAfterConnect([](TDatabase &c) { c.Execute(u"PRAGMA foreign_keys = ON"_s); });
    TQuery fk(&onDemand);
    fk.SQL().Add(u"PRAGMA foreign_keys"_s);
    fk.Open();
    EXPECT_EQ(fk.Fields(0).AsInteger(), 1);

    // A failing hook leaves the database closed.
    TDatabase other;
    other.SetLoginPrompt(false);
    other.SetConnectionString(sqliteConnection(file));
    other.SetAfterConnect([](TDatabase &) { throw EDatabaseError(u"nein"_s); });
    EXPECT_THROW(other.Open(), EDatabaseError);
    EXPECT_FALSE(other.Connected());
}

TEST_F(SqliteDatabaseTest, LoginHookSuppliesTheCredentials)
{
    db.SetLoginPrompt(true);
    int calls = 0;
    db.SetOnLogin([&](TDatabase &, QStringList &login) {
        ++calls;
        EXPECT_EQ(login, (QStringList{u"USER NAME="_s, u"PASSWORD="_s}));
        login = QStringList{u"USER NAME=anna"_s, u"PASSWORD=x"_s};
    });
    db.Open();
    EXPECT_EQ(calls, 1);

    TDatabase cancelled;
    cancelled.SetConnectionString(sqliteConnection(file));
    cancelled.SetOnLogin([](TDatabase &, QStringList &) { Abort(); });
    EXPECT_THROW(cancelled.Open(), EAbort);
    EXPECT_FALSE(cancelled.Connected());
}

TEST_F(SqliteDatabaseTest, ParametersAreBoundNotPastedAndMustHaveValues)
{
    db.Execute(u"CREATE TABLE p (id INTEGER, name VARCHAR(40))"_s);
    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO p VALUES (:ID, :NAME)"_s);
    ins.ParamByName(u"ID"_s).SetAsInteger(1);
    try {
        ins.ExecSQL();
        FAIL() << "unbound parameter";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"Kein Wert für Parameter 'NAME'"_s);
    }
    ins.ParamByName(u"NAME"_s).SetAsString(u"x'); DROP TABLE p; --"_s);
    ins.ExecSQL();

    // The same name twice is one parameter bound at both places; ':' inside quotes
    // and comments is text; "::" is one colon.
    TQuery q(&db);
    q.SQL().Add(u"SELECT name, ':ID' AS lit, '1' || '::' || '2' AS colons -- :NOPE"_s);
    q.SQL().Add(u"FROM p WHERE id = :ID /* :ALSO_NOT */ AND (:ID = 1 OR name = :Name)"_s);
    EXPECT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.OdbcText(), u"SELECT name, ':ID' AS lit, '1' || '::' || '2' AS colons -- :NOPE\r\n"
                            "FROM p WHERE id = ? /* :ALSO_NOT */ AND (? = 1 OR name = ?)\r\n"_s);
    q.ParamByName(u"id"_s).SetAsInteger(1);
    q.ParamByName(u"NAME"_s).SetAsString(u"egal"_s);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), u"x'); DROP TABLE p; --"_s);
    EXPECT_EQ(q.Fields(1).AsString(), u":ID"_s);
    EXPECT_EQ(q.Fields(2).AsString(), u"1::2"_s);

    // A new text keeps the values of the names that stay.
    q.SQL().Clear();
    q.SQL().Add(u"SELECT COUNT(*) FROM p WHERE id = :ID OR id = :OTHER"_s);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.ParamByName(u"ID"_s).AsInteger(), 1);
    EXPECT_FALSE(q.ParamByName(u"OTHER"_s).Bound());
    EXPECT_THROW(q.ParamByName(u"NAME"_s), EDatabaseError);
    EXPECT_EQ(q.OdbcText(), u"SELECT COUNT(*) FROM p WHERE id = ? OR id = ?\r\n"_s);

    // Arithmetic signs stay, a marker may end a line, an open quote runs to the text's end.
    q.SQL().SetText(u"SELECT 6 - 2 / 1 -:ID/:OTHER FROM p WHERE id=:ID\n':X"_s);
    EXPECT_EQ(q.OdbcText(), u"SELECT 6 - 2 / 1 -?/? FROM p WHERE id=?\r\n':X\r\n"_s);
    EXPECT_EQ(q.Params().Count(), 2);
}

// Numbers in texts read in the regional form or with the database's decimal point, to the
// same double as Qt's reading of the point form; anything else raises.
TEST_F(SqliteDatabaseTest, NumbersInTextsReadInBothFormsToTheSameDouble)
{
    const QStringList point = {u"1234.5"_s,
                               u"-0.001"_s,
                               u"+3"_s,
                               u"1e5"_s,
                               u"1.5E-3"_s,
                               u" 42.25 "_s,
                               u".5"_s,
                               u"5."_s,
                               u"0.1"_s,
                               u"-0"_s,
                               u"123456789012345.67"_s,
                               u"0.30000000000000004"_s,
                               u"2.2250738585072014e-308"_s,
                               u"1.7976931348623157e308"_s};
    const QStringList regional = {u"1,5"_s, u"-1234,25"_s};
    const QStringList refused = {u"1.000,5"_s, u"1.5x"_s, u"1e400"_s, u"."_s, u"--1"_s};
    QStringList texts = point + regional + refused;
    QString sql;
    for (const QString &t : texts)
        sql += (sql.isEmpty() ? u"SELECT "_s : u" UNION ALL SELECT "_s) + u'\'' + t + u'\'';
    TQuery q(&db);
    q.SQL().Add(sql);
    q.Open();
    for (const QString &t : texts) {
        ASSERT_FALSE(q.Eof());
        SCOPED_TRACE(t.toStdString());
        TField &f = q.Fields(0);
        ASSERT_EQ(f.AsString(), t);
        if (point.contains(t)) {
            bool ok = false;
            const double expected = t.trimmed().toDouble(&ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(f.AsFloat(), expected);
            EXPECT_EQ(std::signbit(f.AsFloat()), std::signbit(expected));
        } else if (regional.contains(t)) {
            EXPECT_EQ(f.AsFloat(), QString(t).replace(u',', u'.').toDouble());
        } else {
            EXPECT_THROW(f.AsFloat(), EConvertError);
        }
        q.Next();
    }
}

TEST_F(SqliteDatabaseTest, TextValuesOfExpressionsConvertLikeTheDatabaseWritesThem)
{
    // SQLite reports expression columns as text.
    TQuery q(&db);
    q.SQL().Add(u"SELECT 2.5 * 1 AS half, 7 + 0 AS seven, '2024-01-31' AS day, 'abc' AS word"_s);
    q.Open();
    EXPECT_DOUBLE_EQ(q.Fields(0).AsFloat(), 2.5);
    EXPECT_EQ(q.Fields(1).AsInteger(), 7);
    EXPECT_DOUBLE_EQ(q.Fields(2).AsDateTime(), EncodeDate(2024, 1, 31));
    EXPECT_THROW(q.Fields(3).AsInteger(), EConvertError);
    EXPECT_THROW(q.Fields(3).AsFloat(), EConvertError);
    EXPECT_THROW(q.FieldByName(u"nothing"_s), EDatabaseError);
    EXPECT_EQ(q.FindField(u"nothing"_s), nullptr);
    q.SetName(u"qryTest"_s);
    try {
        q.FieldByName(u"nothing"_s);
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"qryTest: Feld 'nothing' nicht gefunden"_s);
    }
}

TEST_F(SqliteDatabaseTest, OpenOfAStatementWithoutRowsRaises)
{
    db.Execute(u"CREATE TABLE e (id INTEGER)"_s);
    TQuery q(&db);
    q.SQL().Add(u"DELETE FROM e"_s);
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 0);
}

// ---------------------------------------------------------------------------------------
// Connection strings and masking

TEST(DatabaseConnectionTest, BuildsTheConnectionStringFromAliasDriverAndParams)
{
    struct Case
    {
        QString alias, driver, explicitString;
        QStringList params;
        QString expected;
    };
    const Case cases[] = {
        {u"Reporting"_s,
         {},
         {},
         {u"USER NAME="_s, u"PASSWORD=;GR_UID=dba;GR_PWD=kqwpe"_s},
         u"DSN=Reporting;PWD={;GR_UID=dba;GR_PWD=kqwpe}"_s},
        {u"KardoMySQL"_s,
         {},
         {},
         {u"USER NAME=kardo"_s, u"PASSWORD=pa}ss"_s},
         u"DSN=KardoMySQL;UID=kardo;PWD={pa}}ss}"_s},
        {{},
         u"MariaDB Unicode"_s,
         {},
         {u"SERVER NAME=db1"_s, u"DATABASE NAME=kardo"_s, u"PORT=3307"_s},
         u"DRIVER={MariaDB Unicode};SERVER=db1;DATABASE=kardo;PORT=3307"_s},
        {u"Alias"_s, {}, {}, {u"ENABLE BCD=FALSE"_s, u"StepAPI=1"_s}, u"DSN=Alias;StepAPI=1"_s},
        {{},
         {},
         u"DRIVER=SQLite3;Database=/tmp/x.db;"_s,
         {u"USER NAME=a"_s},
         u"DRIVER=SQLite3;Database=/tmp/x.db;UID=a"_s},
        {{}, {}, u"DRIVER=X;UID=given"_s, {u"USER NAME=other"_s}, u"DRIVER=X;UID=given"_s},
    };
    for (const Case &c : cases) {
        TDatabase db;
        db.SetAliasName(c.alias);
        db.SetDriverName(c.driver);
        db.SetConnectionString(c.explicitString);
        db.Params() = c.params;
        EXPECT_EQ(db.BuildConnectionString().toStdString(), c.expected.toStdString());
    }
    TDatabase none;
    EXPECT_THROW(none.BuildConnectionString(), EDatabaseError);
}

// ---------------------------------------------------------------------------------------
// Recording runner

TEST(RecordingDatabaseTest, KeepsTextsAndParametersAndAnswersScriptedRows)
{
    TDatabase db;
    db.SetDatabaseName(u"dbRec"_s);
    db.SetRecording(true);
    db.SetAfterConnect([](TDatabase &c) {
        c.Execute(u"SET SESSION sql_mode=CONCAT(@@sql_mode, ',PIPES_AS_CONCAT')"_s);
    });
    db.Open(); // queued answers go to the statements in order, the hook's included
    db.QueueResult(
        TScriptedResult::Rows({{u"FIRMENNUMMER"_s, ftInteger}, {u"NAME"_s, ftString, 30}},
                              {{1, u"Erste"_s}, {2, kUmlautName}}));
    db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
        if (st.text.startsWith(u"UPDATE"_s))
            return TScriptedResult::Affected(3);
        if (st.text.contains(u"BROKEN"_s))
            return TScriptedResult::Error(u"[Fake]Syntaxfehler"_s);
        return std::nullopt;
    });

    TQuery q(&db);
    q.SQL().Add(u"SELECT FIRMENNUMMER, NAME FROM FIRMENSTAMM_FB"_s);
    q.SQL().Add(u"WHERE FIRMENNUMMER >= :VON"_s);
    q.ParamByName(u"VON"_s).SetAsInteger(1);
    q.Open();
    int n = 0;
    QStringList names;
    while (!q.Eof()) {
        ++n;
        names << q.FieldByName(u"NAME"_s).AsString();
        EXPECT_EQ(q.Fields(0).AsInteger(), n);
        q.Next();
    }
    EXPECT_EQ(names, (QStringList{u"Erste"_s, kUmlautName}));
    q.Close();

    TQuery upd(&db);
    upd.SQL().Add(u"UPDATE X SET A = :A"_s);
    upd.ParamByName(u"A"_s).Clear();
    {
        TTransaction tx(db);
        upd.ExecSQL();
        tx.Commit();
    }
    EXPECT_EQ(upd.RowsAffected(), 3);

    TQuery broken(&db);
    broken.SQL().Add(u"SELECT BROKEN"_s);
    EXPECT_THROW(broken.Open(), EDBEngineError);
    // Without a script: no rows, no fields.
    TQuery empty(&db);
    empty.SQL().Add(u"SELECT 1 FROM DUAL"_s);
    empty.Open();
    EXPECT_TRUE(empty.Eof());

    const QList<TRecordedStatement> &rec = db.Recorded();
    ASSERT_EQ(rec.size(), 7);
    EXPECT_EQ(rec[0].kind, TRecordedStatement::Exec);
    EXPECT_EQ(rec[0].lines,
              QStringList{u"SET SESSION sql_mode=CONCAT(@@sql_mode, ',PIPES_AS_CONCAT')"_s});
    EXPECT_EQ(rec[1].kind, TRecordedStatement::Open);
    EXPECT_EQ(rec[1].lines, (QStringList{u"SELECT FIRMENNUMMER, NAME FROM FIRMENSTAMM_FB"_s,
                                         u"WHERE FIRMENNUMMER >= :VON"_s}));
    EXPECT_EQ(rec[1].Param(u"von"_s), QVariant(1));
    ASSERT_EQ(rec[1].params.size(), 1);
    EXPECT_EQ(rec[1].params[0].type, ftInteger);
    EXPECT_EQ(rec[2].kind, TRecordedStatement::StartTransaction);
    EXPECT_EQ(rec[3].kind, TRecordedStatement::Exec);
    EXPECT_TRUE(rec[3].HasParam(u"A"_s));
    EXPECT_FALSE(rec[3].Param(u"A"_s).isValid());
    EXPECT_EQ(rec[4].kind, TRecordedStatement::Commit);
    EXPECT_EQ(rec[5].text, u"SELECT BROKEN\r\n"_s);
    EXPECT_EQ(rec[6].text, u"SELECT 1 FROM DUAL\r\n"_s);
}

// A step the user waits on shows that it waits for the database from its first statement until
// it ends, whichever way: once, however many statements it runs; not at all without a
// statement, for statements of another connection, or for a scope inside another.
TEST(RecordingDatabaseTest, AWaitIsShownFromTheFirstStatementToTheEndOfItsStep)
{
    const QString wartet = u"Der Schritt läuft – warte auf die Datenbank …"_s;
    TDatabase other;
    other.SetRecording(true);
    const struct
    {
        const char *what;
        std::function<void(TDatabase &db)> step;
        QStringList shown;
    } cases[] = {
        {"no statement", [](TDatabase &) {}, {}},
        {"a transaction of statements",
         [](TDatabase &db) {
             TTransaction tx(db);
             for (int i = 0; i < 3; ++i)
                 db.Execute(u"UPDATE X SET A = 1"_s);
             tx.Commit();
         },
         {wartet + u" @ 0"_s, u"Ende @ 5"_s}},
        {"a read",
         [](TDatabase &db) {
             TQuery q(&db);
             q.SQL().Add(u"SELECT A FROM X"_s);
             q.Open();
         },
         {wartet + u" @ 0"_s, u"Ende @ 1"_s}},
        {"a failed statement",
         [](TDatabase &db) { EXPECT_THROW(db.Execute(u"DELETE FROM FEHLT"_s), EDatabaseError); },
         {wartet + u" @ 0"_s, u"Ende @ 1"_s}},
        {"another connection",
         [&other](TDatabase &) { other.Execute(u"UPDATE X SET A = 1"_s); },
         {}},
        {"a scope inside",
         [](TDatabase &db) {
             const TDatabaseWait inner(db, u"Innen"_s);
             db.Execute(u"UPDATE X SET A = 1"_s);
         },
         {wartet + u" @ 0"_s, u"Ende @ 1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TDatabase db;
        db.SetRecording(true);
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            if (st.text.contains(u"FEHLT"_s))
                return TScriptedResult::Error(u"[Fake]no such table"_s);
            return std::nullopt;
        });
        TestSupport::ProgressLog waits(Platform::TProgressDisplay::DatabaseWait);
        // the statements the database has seen so far
        waits.At = [&db] { return QString::number(db.Recorded().size()); };
        {
            const TDatabaseWait wait(db, u"Der Schritt läuft"_s);
            c.step(db);
        }
        EXPECT_EQ(waits.log, c.shown);
    }
}

TEST(RecordingDatabaseTest, GuardWithoutCommitRollsBackAndTraces)
{
    TraceCollector traces;
    TDatabase db;
    db.SetDatabaseName(u"dbRec"_s);
    db.SetRecording(true);
    {
        TTransaction tx(db);
        db.Execute(u"DELETE FROM X"_s);
    }
    EXPECT_FALSE(db.InTransaction());
    ASSERT_EQ(db.Recorded().size(), 3);
    EXPECT_EQ(db.Recorded()[2].kind, TRecordedStatement::Rollback);
    const auto errors = traces.ofKind(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(u"dbRec"_s));
    EXPECT_EQ(traces.ofKind(6).size(), 3u); // start, the delete, rollback
}

// A trace filter that drops a kind keeps the statement's text (SQL, parameters, masked)
// from being built and handed on; errors still arrive.
TEST(RecordingDatabaseTest, StatementsTraceOnlyTheKindsTheFilterWants)
{
    struct Case
    {
        const char *what;
        Platform::TraceFilter wants;
        size_t opens, execs, errors;
    };
    const Case cases[] = {
        {"every kind", nullptr, 1, 4, 1}, // start, delete, commit; the failed delete
        {"errors only", [](int kind) { return kind == 11; }, 0, 0, 1},
        {"reads only", [](int kind) { return kind == 7; }, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> kinds;
        Platform::SetTraceHandler(
            [&kinds](int kind, const QString &, const QString &) { kinds.push_back(kind); },
            c.wants);
        auto unset = qScopeGuard([] { Platform::SetTraceHandler({}); });
        TDatabase db;
        db.SetDatabaseName(u"dbRec"_s);
        db.SetRecording(true);
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            if (st.text.contains(u"FEHLT"_s))
                return TScriptedResult::Error(u"[Fake]no such table"_s);
            return std::nullopt;
        });
        TQuery q(&db);
        q.SQL().Add(u"SELECT ID FROM X WHERE NAME = :NAME"_s);
        q.ParamByName(u"NAME"_s).SetAsString(u"anna"_s);
        q.Open();
        {
            TTransaction tx(db);
            db.Execute(u"DELETE FROM X"_s);
            tx.Commit();
        }
        EXPECT_THROW(db.Execute(u"DELETE FROM FEHLT"_s), EDatabaseError);
        const auto count = [&kinds](int kind) {
            return size_t(std::count(kinds.begin(), kinds.end(), kind));
        };
        EXPECT_EQ(count(7), c.opens);
        EXPECT_EQ(count(6), c.execs);
        EXPECT_EQ(count(11), c.errors);
        EXPECT_EQ(Platform::TraceWanted(6), c.execs > 0);
    }
    EXPECT_FALSE(Platform::TraceWanted(11)); // no handler: nothing is wanted
}

// ---------------------------------------------------------------------------------------
// In-memory dataset and field texts

TEST(MemDataSetTest, IteratesConvertsAndFormatsLikeAQuery)
{
    TMemDataSet ds({{u"NR"_s, ftInteger},
                    {u"BETRAG"_s, ftFloat},
                    {u"DATUM"_s, ftDate},
                    {u"AKTIV"_s, ftBoolean},
                    {u"NAME"_s, ftString, 30}});
    ds.AppendRecord({7, 1234.5, QDate(2024, 1, 31), true, kUmlautName});
    ds.AppendRecord({u"8"_s, u"0,25"_s, EncodeDate(2024, 2, 1), false, QVariant()});
    ds.AppendRecord({});
    EXPECT_TRUE(ds.IsEmpty());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_TRUE(ds.Bof());

    TField &betrag = ds.FieldByName(u"betrag"_s);
    EXPECT_EQ(betrag.AsString(), u"1234,5"_s);
    EXPECT_EQ(betrag.DisplayText(), u"1234,5"_s);
    betrag.SetDisplayFormat(u"#,##0.00"_s);
    EXPECT_EQ(betrag.DisplayText(), u"1.234,50"_s);
    EXPECT_EQ(betrag.AsString(), u"1234,5"_s);
    EXPECT_EQ(ds.Fields(0).AsString(), u"7"_s);
    EXPECT_EQ(ds.Fields(0).Value(), QVariant(7));
    ds.Fields(2).SetDisplayFormat(u"dd.mm.yy"_s);
    EXPECT_EQ(ds.Fields(2).DisplayText(), u"31.01.24"_s);
    EXPECT_EQ(ds.Fields(2).Text(), u"31.01.2024"_s);
    EXPECT_EQ(ds.Fields(3).DisplayText(), u"True"_s);
    ds.Fields(3).SetDisplayValues(u"Ja;Nein"_s);
    EXPECT_EQ(ds.Fields(3).DisplayText(), u"Ja"_s);
    EXPECT_THROW(ds.Fields(3).AsDateTime(), EDatabaseError);
    EXPECT_EQ(QString::fromLatin1(ds.Fields(4).ClassName()), u"TStringField"_s);

    ds.Fields(4).SetOnGetText([](const TField &sender, QString &text, bool display) {
        text = display ? u"<"_s + sender.AsString() + u">"_s : sender.AsString();
    });
    EXPECT_EQ(ds.Fields(4).DisplayText(), u"<"_s + kUmlautName + u">"_s);
    EXPECT_EQ(ds.Fields(4).Text(), kUmlautName);

    ds.Next();
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(ds.Fields(0).AsInteger(), 8);
    EXPECT_DOUBLE_EQ(betrag.AsFloat(), 0.25);
    EXPECT_EQ(betrag.DisplayText(), u"0,25"_s);
    EXPECT_FALSE(ds.Fields(3).AsBoolean());
    EXPECT_TRUE(ds.Fields(4).IsNull());
    ds.Fields(4).SetAsString(u"neu"_s);
    EXPECT_EQ(ds.CellValue(1, 4), QVariant(u"neu"_s));
    ds.Fields(0).SetReadOnly(true);
    EXPECT_THROW(ds.Fields(0).SetAsInteger(1), EDatabaseError);

    ds.Next();
    EXPECT_TRUE(ds.Fields(1).IsNull());
    EXPECT_EQ(ds.Fields(1).DisplayText(), QString());
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 2);
    ds.First();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 7);
    EXPECT_THROW(ds.Fields(5), EListError);
    EXPECT_THROW(ds.AddField(u"X"_s, ftString), EDatabaseError);
}

TEST(MemDataSetTest, LoadsTheRowsOfAnotherDatasetAsACachedCopy)
{
    TDatabase db;
    db.SetRecording(true);
    db.QueueResult(
        TScriptedResult::Rows({{u"ID"_s, ftInteger}, {u"TAG"_s, ftDateTime}},
                              {{1, QDateTime(QDate(2024, 5, 1), QTime(8, 30))}, {2, QVariant()}}));
    TQuery q(&db);
    q.SQL().Add(u"SELECT ID, TAG FROM T"_s);
    q.Open();
    q.FieldByName(u"ID"_s).SetDisplayLabel(u"Nummer"_s);
    TMemDataSet copy;
    copy.LoadFrom(q);
    EXPECT_TRUE(q.Eof());
    q.Close();

    EXPECT_EQ(copy.RowCount(), 2);
    EXPECT_EQ(copy.Fields(0).DisplayLabel(), u"Nummer"_s);
    EXPECT_EQ(copy.Fields(1).DataType(), ftDateTime);
    copy.Open();
    EXPECT_EQ(copy.Fields(1).AsString(), u"01.05.2024 08:30:00"_s);
    copy.Next();
    EXPECT_EQ(copy.Fields(0).AsInteger(), 2);
    EXPECT_TRUE(copy.Fields(1).IsNull());
}

} // namespace
