#include "common/TestSupport.h"

#include "platform/Database.h"
#include "platform/FormatSettings.h"
#include "platform/SqliteEngine.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <bit>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString connectionTo(const QString &file)
{
    return u"DRIVER=SQLite3;Database="_s + file + u";StepAPI=1"_s;
}

// engine: "NATIVE" or "ODBC", the connection's own choice
void openOn(TDatabase &db, const QString &file, const QString &engine)
{
    db.SetDatabaseName(engine);
    db.SetLoginPrompt(false);
    db.Params() << u"SQLITE ENGINE="_s + engine;
    db.SetConnectionString(connectionTo(file));
    db.Open();
}

// A native connection that waits that many milliseconds for a lock.
void openWaiting(TDatabase &db, const QString &file, int timeoutMs)
{
    db.SetLoginPrompt(false);
    db.Params() << u"SQLITE ENGINE=NATIVE"_s;
    db.SetConnectionString(connectionTo(file) + u";Timeout=%1"_s.arg(timeoutMs));
    db.Open();
}

bool servedNatively(const TDatabase &db)
{
    return db.Connected() && db.OdbcDriverName() == Sqlite::NativeDriverName;
}

// Every declared type family the driver knows, and some it reads as text.
const QString kTable = u"CREATE TABLE %1 (id INTEGER, i INT, big BIGINT, small SMALLINT, "
                       "tiny TINYINT, num NUMERIC(15,2), dbl DOUBLE, rl REAL, dec DECIMAL(12,2), "
                       "vc VARCHAR(40), ch CHAR(10), txt TEXT, memo MEMO, d DATE, tm TIME, "
                       "ts TIMESTAMP, dt DATETIME, bit BIT, bool BOOLEAN, bl BLOB, "
                       "vb VARBINARY(16), lvb LONGVARBINARY, untyped, wide VARCHAR(300))"_s;

struct ParamRow
{
    const char *what;
    QVariantList values; // id, i, big, num, dbl, vc, txt, d, tm, ts, bit, bl (invalid: NULL)
};

const TFieldType kParamTypes[] = {ftInteger, ftInteger, ftLargeint, ftFloat,    ftFloat,   ftString,
                                  ftMemo,    ftDate,    ftTime,     ftDateTime, ftBoolean, ftBlob};
const char *const kParamNames[] = {"id",  "i", "big", "num", "dbl", "vc",
                                   "txt", "d", "tm",  "ts",  "bit", "bl"};

QList<ParamRow> paramRows()
{
    const auto stamp = [](int y, int m, int d, int h, int n, int s, int ms) {
        return QVariant(EncodeDate(y, m, d) + EncodeTime(h, n, s, ms));
    };
    return {
        {"ordinary values",
         {1, 42, qint64(1) << 40, 1234.56, 0.1, u"Müller & Söhne"_s, u"Größe: ÄÖÜ äöü ß €"_s,
          EncodeDate(2024, 2, 29), EncodeTime(13, 14, 15, 0), stamp(2023, 12, 31, 23, 59, 58, 125),
          true, QByteArray("\x00\x01\xfe\xff", 4)}},
        {"all NULL", {2, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}},
        {"empty texts and zeros",
         {3, 0, qint64(0), 0.0, -0.0, u""_s, u""_s, EncodeDate(1899, 12, 30), 0.0,
          stamp(1900, 1, 1, 0, 0, 0, 0), false, QByteArray()}},
        {"large integers and decimals",
         {4, std::numeric_limits<int>::min(), std::numeric_limits<qint64>::max(), -0.01,
          123456789012.345, u"x"_s.repeated(40), u"lang "_s.repeated(2000),
          EncodeDate(9999, 12, 31), EncodeTime(23, 59, 59, 0), stamp(1970, 1, 1, 0, 0, 0, 1), true,
          QByteArray(20000, 'b')}},
        {"negative and quoted",
         {5, -7, std::numeric_limits<qint64>::min() + 1, -98765.43, 1e-7, u"O'Neil: 12:30 ::"_s,
          u"Zeile 1\r\nZeile 2\t\"zitiert\""_s, EncodeDate(1601, 1, 1), EncodeTime(0, 0, 1, 0),
          stamp(2000, 2, 29, 12, 0, 0, 999), false, QByteArray("'")}},
    };
}

// Values the suite's own statements do not write: texts in numeric columns, odd dates.
const QString kLiteralRows =
    u"INSERT INTO %1 (id, i, big, num, dbl, vc, d, tm, ts, bit, bool, untyped, dec, wide) VALUES "
    "(10, '12abc', ' -5', '1,5', ' 2.5x', 12, '2024-2-9', '10:11', '2024-02-29T10:11:12.5', "
    "'true', 'no', 1.5, '12.50', 'ä'), "
    "(11, 'abc', '', 'abc', '', 1.25, '29.02.2024', '2024-02-29 10:11:12', '10:11:12', '-1', 2, "
    "X'4142', 3, ''), "
    "(12, 1.7, '0x10', '1e3', 45000, X'00', 45000, '25:00', '2024-02-29', 2, 'Y', '', NULL, "
    "'2024-02-30'), "
    "(13, 9223372036854775807, 9.5, -1.5, 3, NULL, '2024-13-45', '', '', '', 0, NULL, -0.5, "
    "NULL)"_s;

// A field's type, size and current value, as a text that shows any difference.
std::string describeField(const TField &f)
{
    const QVariant v = f.Value();
    QString text = f.FieldName() + u" type="_s + QString::number(int(f.DataType())) + u" size="_s +
                   QString::number(f.Size());
    if (f.IsNull()) {
        text += u" NULL"_s;
    } else {
        text += u" "_s + QString::fromLatin1(v.typeName()) + u":"_s;
        if (v.typeId() == QMetaType::Double)
            text += QString::number(v.toDouble(), 'g', 17);
        else if (v.typeId() == QMetaType::QByteArray)
            text += QString::fromLatin1(v.toByteArray().toHex());
        else
            text += v.toString();
        text += u" as '"_s + f.AsString() + u'\'';
    }
    return text.toStdString();
}

std::vector<std::vector<std::string>> readAll(TDatabase &db, const QString &sql,
                                              const QVariantList &params = {})
{
    TQuery q(&db);
    q.SQL().SetText(sql);
    for (int i = 0; i < params.size(); ++i) {
        q.Params().Items(i).SetValue(params[i]);
    }
    q.Open();
    std::vector<std::vector<std::string>> rows;
    while (!q.Eof()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row.push_back(describeField(q.Fields(i)));
        rows.push_back(row);
        q.Next();
    }
    return rows;
}

void insertRows(TDatabase &db, const QString &table)
{
    db.Execute(kTable.arg(table));
    TQuery insert(&db);
    QStringList names, markers;
    for (const char *name : kParamNames) {
        names << QString::fromLatin1(name);
        markers << u":"_s + QString::fromLatin1(name);
    }
    insert.SQL().Add(u"INSERT INTO "_s + table + u" ("_s + names.join(u", "_s) + u") VALUES ("_s +
                     markers.join(u", "_s) + u')');
    TTransaction tx(db);
    for (const ParamRow &row : paramRows()) {
        for (int i = 0; i < row.values.size(); ++i) {
            TParam &p = insert.ParamByName(QString::fromLatin1(kParamNames[i]));
            if (row.values[i].isValid())
                p.SetValue(row.values[i]);
            else
                p.Clear();
            p.SetDataType(kParamTypes[i]);
        }
        insert.ExecSQL();
        EXPECT_EQ(insert.RowsAffected(), 1) << row.what;
    }
    db.Execute(kLiteralRows.arg(table));
    tx.Commit();
}

class SqliteEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        file = TestSupport::FreshDir(u"sqlite-engines"_s) + u"/both.db"_s;
        openOn(odbc, file, u"ODBC"_s);
        openOn(native, file, u"NATIVE"_s);
        ASSERT_FALSE(servedNatively(odbc));
        ASSERT_TRUE(servedNatively(native));
        // each engine writes its own table with the same statements
        insertRows(odbc, u"by_odbc"_s);
        insertRows(native, u"by_native"_s);
    }

    QString file;
    TDatabase odbc;
    TDatabase native;
};

TEST_F(SqliteEngineTest, BothEnginesReadTheSameFieldsAndValues)
{
    struct Statement
    {
        const char *what;
        QString sql;
        QVariantList params;
    };
    const QList<Statement> statements = {
        {"every column", u"SELECT * FROM %1 ORDER BY id"_s, {}},
        {"expressions without a declared type",
         u"SELECT id + 1 AS next, num * 2 AS twice, vc || '-' AS joined, COUNT(*) AS n, "
         "NULL AS none, MAX(d) AS latest, CAST(big AS TEXT) AS bigtext, x'00ff' AS raw "
         "FROM %1 GROUP BY id ORDER BY id"_s,
         {}},
        {"aggregates", u"SELECT COUNT(*) AS n, SUM(i) AS si, MIN(ts) AS first FROM %1"_s, {}},
        {"a join with umlaut names",
         u"SELECT a.id AS \"Schlüssel\", b.vc AS \"Größe\", b.d FROM %1 a JOIN %1 b ON "
         "b.id = a.id WHERE a.vc = :name OR a.dbl > :limit ORDER BY a.id"_s,
         {u"Müller & Söhne"_s, 1000.0}},
        {"no rows", u"SELECT id, vc FROM %1 WHERE id < 0"_s, {}},
        {"names with a table or a dot",
         u"SELECT a.id + 1, a.vc || b.txt, a.num AS \"x.y\", 1.5, b.* FROM %1 a JOIN %1 b ON "
         "b.id = a.id ORDER BY a.id"_s,
         {}},
    };
    for (const QString &table : {u"by_odbc"_s, u"by_native"_s}) {
        for (const Statement &s : statements) {
            const QString sql = s.sql.arg(table);
            const auto expected = readAll(odbc, sql, s.params);
            const auto actual = readAll(native, sql, s.params);
            ASSERT_EQ(actual.size(), expected.size()) << s.what << " on " << table.toStdString();
            for (size_t r = 0; r < expected.size(); ++r)
                EXPECT_EQ(actual[r], expected[r])
                    << s.what << ", row " << r << " of " << table.toStdString();
        }
    }
    // and what each engine wrote reads the same, through either
    EXPECT_EQ(readAll(odbc, u"SELECT * FROM by_native WHERE id < 10 ORDER BY id"_s),
              readAll(odbc, u"SELECT * FROM by_odbc WHERE id < 10 ORDER BY id"_s));
    EXPECT_EQ(readAll(native, u"SELECT * FROM by_native WHERE id < 10 ORDER BY id"_s),
              readAll(native, u"SELECT * FROM by_odbc WHERE id < 10 ORDER BY id"_s));
}

TEST_F(SqliteEngineTest, BothEnginesStoreTheSameValues)
{
    // the stored form, as SQLite itself shows it
    const QString sql = u"SELECT typeof(i), i, typeof(big), big, typeof(num), num, typeof(dbl), "
                        "dbl, vc, txt, d, tm, ts, typeof(bit), bit, hex(bl) FROM %1 WHERE id < 10 "
                        "ORDER BY id"_s;
    EXPECT_EQ(readAll(native, sql.arg(u"by_native"_s)), readAll(native, sql.arg(u"by_odbc"_s)));
}

TEST(SqliteEngine, DeclaredTypesMapAsTheDriverMapsThem)
{
    struct Case
    {
        const char *declared;
        int sqlType;
        unsigned long size;
    };
    const Case cases[] = {
        {"INTEGER", SQL_INTEGER, 10},
        {"int4", SQL_INTEGER, 10},
        {"INTERVAL", SQL_VARCHAR, 255},
        {"MEDIUMINT", SQL_INTEGER, 10},
        {"BIGINT", SQL_BIGINT, 20},
        {"SMALLINT", SQL_SMALLINT, 6},
        {"TINYINT", SQL_TINYINT, 4},
        {"NUMERIC", SQL_DOUBLE, 54},
        {"NUMERIC(15,2)", SQL_DOUBLE, 15},
        {"DECIMAL", SQL_DOUBLE, 54},
        {"DECIMAL(12)", SQL_DOUBLE, 12},
        {"decimal(15,2)", SQL_DOUBLE, 15},
        {"DEC(5,1)", SQL_DOUBLE, 5},
        {"NUMBER(10)", SQL_DOUBLE, 10},
        {"FLOAT", SQL_DOUBLE, 54},
        {"DOUBLE PRECISION", SQL_DOUBLE, 54},
        {"REAL", SQL_DOUBLE, 54},
        {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 32},
        {"DATETIME", SQL_TYPE_TIMESTAMP, 32},
        {"TIME", SQL_TYPE_TIME, 8},
        {"DATE", SQL_TYPE_DATE, 10},
        {"TEXT", SQL_LONGVARCHAR, 65536},
        {"MEMO", SQL_LONGVARCHAR, 65536},
        {"BOOLEAN", SQL_BIT, 1},
        {"BIT", SQL_BIT, 1},
        {"BLOB", SQL_BINARY, 255},
        {"VARBINARY(10)", SQL_VARBINARY, 10},
        {"LONGVARBINARY", SQL_LONGVARBINARY, 65536},
        {"BINARY(8)", SQL_VARCHAR, 8},
        {"VARCHAR(40)", SQL_VARCHAR, 40},
        {"VARCHAR(255)", SQL_VARCHAR, 255},
        {"VARCHAR(5000)", SQL_LONGVARCHAR, 5000},
        {"CHAR(0)", SQL_VARCHAR, 0},
        {"UNSIGNED INT", SQL_BIGINT, 20},
        {"UNSIGNED BIG INT", SQL_BIGINT, 20},
        {"UNSIGNED CHAR(2)", SQL_VARCHAR, 2},
        {"", SQL_VARCHAR, 255},
    };
    for (const Case &c : cases) {
        const Sqlite::TColumnType type = Sqlite::ColumnTypeOf(c.declared);
        EXPECT_EQ(type.sqlType, c.sqlType) << c.declared;
        EXPECT_EQ(type.size, c.size) << c.declared;
    }
    EXPECT_EQ(Sqlite::ColumnTypeOf(nullptr).sqlType, SQL_VARCHAR);
}

TEST(SqliteEngine, AMissingFileIsNotCreatedWhenTheConnectionSaysSo)
{
    const QString dir = TestSupport::FreshDir(u"sqlite-nocreat"_s);
    const QString missing = dir + u"/missing.db"_s;
    TDatabase db;
    db.SetLoginPrompt(false);
    db.Params() << u"SQLITE ENGINE=NATIVE"_s;
    db.SetConnectionString(connectionTo(missing) + u";NoCreat=1"_s);
    EXPECT_THROW(db.Open(), EODBCError);
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFile::exists(missing));

    // without the attribute the driver's rule is to create it
    TDatabase created;
    created.SetLoginPrompt(false);
    created.Params() << u"SQLITE ENGINE=NATIVE"_s;
    created.SetConnectionString(connectionTo(missing));
    created.Open();
    EXPECT_TRUE(servedNatively(created));
    EXPECT_TRUE(QFile::exists(missing));
}

TEST(SqliteEngine, ALockedDatabaseWaitsTheTimeoutThenReportsIt)
{
    const QString file = TestSupport::FreshDir(u"sqlite-busy"_s) + u"/busy.db"_s;
    TDatabase writer;
    openOn(writer, file, u"NATIVE"_s);
    writer.Execute(u"CREATE TABLE t (a INTEGER)"_s);
    writer.StartTransaction();
    writer.Execute(u"INSERT INTO t VALUES (1)"_s);

    TDatabase other;
    openWaiting(other, file, 50);
    try {
        other.Execute(u"INSERT INTO t VALUES (2)"_s);
        ADD_FAILURE() << "the second writer was let in";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(e.Message().contains(u"locked"_s)) << e.Message().toStdString();
        EXPECT_EQ(e.NativeError(), 5); // SQLITE_BUSY
    }
    writer.Rollback();
    EXPECT_EQ(other.Execute(u"INSERT INTO t VALUES (2)"_s), 1);
}

// A statement waiting for another connection's lock takes turns while a watch lives: on the
// watch's thread, between its pauses, as long as the turn answers true. A turn that answers
// false gives the wait up at once (the statement fails as when its wait runs out); one in which
// the lock goes lets the statement through. A statement started on the waiting connection
// during a turn is refused; one of another connection runs. Without a watch nothing is asked.
TEST(SqliteEngine, AStatementWaitingForALockTakesTurnsWhileAWatchLives)
{
    const QString file = TestSupport::FreshDir(u"sqlite-lockwait"_s) + u"/lockwait.db"_s;
    TDatabase writer;
    openOn(writer, file, u"NATIVE"_s);
    writer.Execute(u"CREATE TABLE t (a INTEGER)"_s);
    const int timeoutMs = 20000;
    TDatabase reader;
    openWaiting(reader, file, timeoutMs);
    const auto count = [&reader] {
        TQuery q(&reader);
        q.SQL().Add(u"SELECT COUNT(*) FROM t"_s);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    enum class TTurn { GiveUp, Release, Nested };
    for (const TTurn how : {TTurn::GiveUp, TTurn::Release, TTurn::Nested}) {
        SCOPED_TRACE(int(how));
        writer.Execute(u"BEGIN EXCLUSIVE"_s);
        bool locked = true;
        int turns = 0;
        QString refused;
        const TDatabaseLockWait watch(&reader, [&] {
            ++turns;
            if (how == TTurn::GiveUp)
                return turns < 3;
            if (how == TTurn::Nested && turns == 1) {
                try {
                    reader.Execute(u"SELECT 1"_s);
                } catch (const EDatabaseError &e) {
                    refused = e.Message();
                }
                // another connection runs
                TDatabase other;
                openWaiting(other, file, 0);
                other.Execute(u"SELECT 1"_s);
            }
            if (turns == 3 && locked) {
                writer.Execute(u"ROLLBACK"_s);
                locked = false;
            }
            return true;
        });
        QElapsedTimer waited;
        waited.start();
        if (how == TTurn::GiveUp) {
            try {
                count();
                ADD_FAILURE() << "the wait was not given up";
            } catch (const EODBCError &e) {
                EXPECT_TRUE(e.Message().contains(u"locked"_s)) << e.Message().toStdString();
            }
            EXPECT_EQ(turns, 3);
            EXPECT_LT(waited.elapsed(), timeoutMs / 4);
            writer.Execute(u"ROLLBACK"_s);
        } else {
            EXPECT_EQ(count(), 0);
            EXPECT_EQ(turns, 3);
            EXPECT_FALSE(locked);
        }
        if (how == TTurn::Nested)
            EXPECT_TRUE(refused.contains(u"wartet auf eine Sperre"_s)) << refused.toStdString();
    }
    // without a watch the wait asks nothing and ends with the lock
    writer.Execute(u"BEGIN EXCLUSIVE"_s);
    TDatabase quick;
    openWaiting(quick, file, 50);
    EXPECT_THROW(
        {
            TQuery q(&quick);
            q.SQL().Add(u"SELECT COUNT(*) FROM t"_s);
            q.Open();
        },
        EODBCError);
    writer.Execute(u"ROLLBACK"_s);
}

// The values of the first column of a statement's rows, run through a query of its own.
QStringList firstColumn(TDatabase &db, const QString &sql, const QVariantList &values = {})
{
    TQuery q(&db);
    q.SQL().SetText(sql);
    for (int i = 0; i < values.size(); ++i)
        q.Params().Items(i).SetValue(values[i]);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Fields(0).AsString();
    return out;
}

TEST(SqliteEngine, AQueryOpenedAgainHasTheColumnsOfTheTableAsItIsNow)
{
    const QString file = TestSupport::FreshDir(u"sqlite-described"_s) + u"/described.db"_s;
    TDatabase db;
    openOn(db, file, u"NATIVE"_s);
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "kept by its text");
        db.Execute(u"DROP TABLE IF EXISTS t"_s);
        db.Execute(u"CREATE TABLE t (v INTEGER, k INTEGER)"_s);
        db.Execute(u"INSERT INTO t VALUES (7, 1)"_s);
        TQuery q(&db);
        q.SQL().SetText(u"SELECT v FROM t WHERE k = :k"_s);
        if (prepared)
            q.Prepare();
        for (int run = 0; run < 2; ++run) {
            q.ParamByName(u"k"_s).SetAsInteger(1);
            q.Open();
            EXPECT_TRUE(IsIntegerFieldType(q.Fields(0).DataType()));
            EXPECT_EQ(q.Fields(0).AsInteger(), 7);
            q.Close();
        }
        // the same text on a table made anew with a text column
        db.Execute(u"DROP TABLE t"_s);
        db.Execute(u"CREATE TABLE t (v VARCHAR(10), k INTEGER)"_s);
        db.Execute(u"INSERT INTO t VALUES ('neu', 1)"_s);
        for (int run = 0; run < 2; ++run) {
            q.ParamByName(u"k"_s).SetAsInteger(1);
            q.Open();
            EXPECT_FALSE(IsIntegerFieldType(q.Fields(0).DataType()));
            EXPECT_EQ(q.Fields(0).AsString(), u"neu"_s);
            q.Close();
        }
    }
}

TEST(SqliteEngine, KeptStatementsGiveTheSameResultsWithOtherValuesAndAreBounded)
{
    const QString file = TestSupport::FreshDir(u"sqlite-kept"_s) + u"/kept.db"_s;
    TDatabase db;
    openOn(db, file, u"NATIVE"_s);
    db.Execute(u"CREATE TABLE t (k INTEGER, v VARCHAR(10))"_s);
    for (int k = 1; k <= 9; ++k)
        db.Execute(u"INSERT INTO t VALUES (%1, 'w%1')"_s.arg(k));
    const QString sql = u"SELECT v FROM t WHERE k >= :a AND k <= :b ORDER BY k"_s;
    const struct
    {
        int a, b;
        QStringList rows;
    } cases[] = {{1, 3, {u"w1"_s, u"w2"_s, u"w3"_s}},
                 {5, 5, {u"w5"_s}},
                 {7, 2, {}},
                 {8, 100, {u"w8"_s, u"w9"_s}},
                 {1, 3, {u"w1"_s, u"w2"_s, u"w3"_s}}};
    for (const auto &c : cases)
        EXPECT_EQ(firstColumn(db, sql, {c.a, c.b}), c.rows) << c.a << ".." << c.b;
    // one statement kept for the text, whatever the values
    EXPECT_EQ(db.KeptStatementCount(), 1);

    // two queries of the text open at once read each their own rows
    TQuery first(&db), second(&db);
    for (TQuery *q : {&first, &second})
        q->SQL().SetText(sql);
    first.Params().Items(0).SetValue(2);
    first.Params().Items(1).SetValue(3);
    second.Params().Items(0).SetValue(9);
    second.Params().Items(1).SetValue(9);
    first.Open();
    second.Open();
    EXPECT_EQ(first.Fields(0).AsString(), u"w2"_s);
    EXPECT_EQ(second.Fields(0).AsString(), u"w9"_s);
    first.Next();
    EXPECT_EQ(first.Fields(0).AsString(), u"w3"_s);
    first.Close();
    second.Close();
    EXPECT_EQ(db.KeptStatementCount(), 1);

    // a changed table is read as it is now
    db.Execute(u"DROP TABLE t"_s);
    db.Execute(u"CREATE TABLE t (v VARCHAR(10), k INTEGER)"_s);
    db.Execute(u"INSERT INTO t VALUES ('neu', 2)"_s);
    EXPECT_EQ(firstColumn(db, sql, {1, 3}), QStringList{u"neu"_s});

    // many texts: the cache stays within its bound, each text still gives its own result
    const int limit = TDatabase::KeptStatementLimit();
    for (int i = 0; i < limit + 10; ++i)
        ASSERT_EQ(firstColumn(db, u"SELECT k + %1 FROM t WHERE k = :a"_s.arg(i), {2}),
                  QStringList{QString::number(2 + i)});
    EXPECT_EQ(db.KeptStatementCount(), limit);
    EXPECT_EQ(firstColumn(db, sql, {1, 3}), QStringList{u"neu"_s});

    // closing frees them; the connection opens again with none
    db.Close();
    EXPECT_EQ(db.KeptStatementCount(), 0);
    db.Open();
    EXPECT_EQ(firstColumn(db, sql, {2, 2}), QStringList{u"neu"_s});
    EXPECT_EQ(db.KeptStatementCount(), 1);
}

TEST(SqliteEngine, HeldReadsShareOneTransactionThatEndsWithTheHold)
{
    const QString file = TestSupport::FreshDir(u"sqlite-reads"_s) + u"/reads.db"_s;
    TDatabase reader;
    openOn(reader, file, u"NATIVE"_s);
    reader.Execute(u"CREATE TABLE t (a INTEGER)"_s);
    reader.Execute(u"INSERT INTO t VALUES (1)"_s);
    TDatabase writer;
    openWaiting(writer, file, 50);
    const auto writes = [&writer] {
        try {
            writer.Execute(u"INSERT INTO t VALUES (2)"_s);
            return true;
        } catch (const EODBCError &) {
            return false;
        }
    };

    {
        const TReadHold hold(&reader);
        EXPECT_FALSE(reader.ReadsHeld()); // nothing read yet
        EXPECT_EQ(firstColumn(reader, u"SELECT COUNT(*) FROM t"_s), QStringList{u"1"_s});
        EXPECT_TRUE(reader.ReadsHeld());
        EXPECT_FALSE(reader.InTransaction());
        EXPECT_FALSE(writes()); // the reads see one state: a writer waits
        // holds nest
        {
            const TReadHold inner(&reader);
        }
        EXPECT_TRUE(reader.ReadsHeld());
        // a failing read keeps the hold and ends with it
        EXPECT_THROW(firstColumn(reader, u"SELECT x FROM fehlt"_s), EODBCError);
    }
    EXPECT_FALSE(reader.ReadsHeld());
    EXPECT_TRUE(writes());

    {
        const TReadHold hold(&reader);
        firstColumn(reader, u"SELECT a FROM t"_s);
        ASSERT_TRUE(reader.ReadsHeld());
        // a write of the reader itself is not held back with the reads
        reader.Execute(u"INSERT INTO t VALUES (3)"_s);
        EXPECT_FALSE(reader.ReadsHeld());
        EXPECT_TRUE(writes());
        // nor is a transaction of its own
        firstColumn(reader, u"SELECT a FROM t"_s);
        ASSERT_TRUE(reader.ReadsHeld());
        reader.StartTransaction();
        EXPECT_FALSE(reader.ReadsHeld());
        reader.Execute(u"INSERT INTO t VALUES (4)"_s);
        reader.Commit();
        EXPECT_EQ(firstColumn(reader, u"SELECT COUNT(*) FROM t"_s), QStringList{u"5"_s});
        EXPECT_TRUE(reader.ReadsHeld());
        // closing ends it too
        reader.Close();
        EXPECT_FALSE(reader.ReadsHeld());
        EXPECT_TRUE(writes());
    }
    EXPECT_TRUE(writes());

    // the driver's engine takes no part
    TDatabase odbc;
    openOn(odbc, file, u"ODBC"_s);
    {
        const TReadHold hold(&odbc);
        EXPECT_EQ(firstColumn(odbc, u"SELECT COUNT(*) FROM t"_s), QStringList{u"7"_s});
        EXPECT_FALSE(odbc.ReadsHeld());
        EXPECT_TRUE(writes());
    }
    const TReadHold none(nullptr);
}

// The texts SQLite itself gives for a statement, row by row (NULL as an empty optional).
std::vector<std::vector<std::optional<QString>>> sqliteTexts(const QString &file,
                                                             const QString &sql)
{
    sqlite3 *lite = nullptr;
    std::vector<std::vector<std::optional<QString>>> rows;
    if (sqlite3_open_v2(file.toUtf8().constData(), &lite, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        sqlite3_close_v2(lite);
        return rows;
    }
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare16_v2(lite, sql.utf16(), int(sql.size() * 2), &st, nullptr),
              SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(st, i));
            row.push_back(p ? std::optional<QString>(QString::fromUtf16(p)) : std::nullopt);
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(lite);
    return rows;
}

// What a field's text reads as as a number: in the regional form, then with a decimal
// point, then as Qt reads a number (nothing: the text is not a number).
std::optional<double> numberOfText(const QString &text)
{
    TFormatSettings point = FormatSettings();
    point.DecimalSeparator = u'.';
    double v = 0;
    if (TryStrToFloat(text, v, FormatSettings()) || TryStrToFloat(text, v, point))
        return v;
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// A number SQLite gives for a column or an expression without a text type is the text SQLite
// writes for it, and reads as the number of that text (not as the double SQLite computed,
// where that text has fewer digits than the double needs); the number is kept beside the
// text, and the text made only when it is read. Texts stay texts; integers stay exact.
TEST(SqliteEngine, ANumberInAColumnWithoutATextTypeReadsAsItsTextAndTheNumberOfThatText)
{
    const QString file = TestSupport::FreshDir(u"sqlite-untyped"_s) + u"/untyped.db"_s;
    TDatabase db;
    openOn(db, file, u"NATIVE"_s);
    db.Execute(u"CREATE TABLE t (k INTEGER, v)"_s);
    const struct
    {
        const char *literal;
        TFieldData::NumberForm kept; // what the native engine keeps beside the text of v
    } cases[] = {
        {"1234.5", TFieldData::FloatNumber},
        {"0.1 + 0.2", TFieldData::NoNumber}, // 0.30000000000000004: its text is "0.3"
        {"12.0", TFieldData::FloatNumber},
        {"-2469.12", TFieldData::FloatNumber},
        {"1e20", TFieldData::FloatNumber},
        {"1.5e-7", TFieldData::FloatNumber},
        {"123456789012345.6", TFieldData::NoNumber}, // sixteen digits
        {"-0.0", TFieldData::NoNumber},              // its text is "0.0"
        {"2.2250738585072014e-308", TFieldData::NoNumber},
        {"5e-324", TFieldData::NoNumber},
        {"1e999", TFieldData::NoNumber},
        {"42", TFieldData::IntegerNumber},
        {"-7", TFieldData::IntegerNumber},
        {"9007199254740993", TFieldData::IntegerNumber},
        {"9223372036854775807", TFieldData::IntegerNumber},
        {"'12,5'", TFieldData::NoNumber},
        {"'0815'", TFieldData::NoNumber},
        {"'abc'", TFieldData::NoNumber},
        // whole cents up to fifteen digits, and sums beside them
        {"1234.56", TFieldData::FloatNumber},
        {"-0.07", TFieldData::FloatNumber},
        {"9999999999999.99", TFieldData::FloatNumber},
        {"99999999999999.99", TFieldData::NoNumber}, // sixteen digits
        {"1234.56 + 0.001", TFieldData::FloatNumber},
        {"1 / 3.0", TFieldData::NoNumber},
    };
    for (int k = 0; k < int(std::size(cases)); ++k)
        db.Execute(
            u"INSERT INTO t VALUES (%1, %2)"_s.arg(k).arg(QString::fromLatin1(cases[k].literal)));
    // the column itself, an expression of it and a sum of one row without a declared type
    const QString sql = u"SELECT v, v * 1 AS times, SUM(v) AS total FROM t GROUP BY k ORDER BY k"_s;
    const auto expected = sqliteTexts(file, sql);
    ASSERT_EQ(expected.size(), std::size(cases));

    TQuery q(&db);
    q.SQL().SetText(sql);
    q.Open();
    for (size_t r = 0; r < expected.size(); ++r, q.Next()) {
        ASSERT_FALSE(q.Eof());
        const char *literal = cases[r].literal;
        TFieldData v;
        q.Fields(0).GetData(v);
        EXPECT_EQ(v.textNumber, cases[r].kept) << literal;
        for (int c = 0; c < 3; ++c) {
            const TField &f = q.Fields(c);
            ASSERT_TRUE(expected[r][size_t(c)].has_value()) << literal;
            const QString text = *expected[r][size_t(c)];
            // read as a number first: the text is made after it, as SQLite writes it
            const std::optional<double> number = numberOfText(text);
            if (number) {
                const double read = f.AsFloat();
                EXPECT_EQ(std::bit_cast<quint64>(read), std::bit_cast<quint64>(*number))
                    << literal << " column " << c << ": " << read << " for \"" << text.toStdString()
                    << '"';
            } else {
                EXPECT_THROW(f.AsFloat(), EConvertError) << literal << " column " << c;
            }
            EXPECT_EQ(f.AsString(), text) << literal << " column " << c;
            EXPECT_EQ(f.Value(), QVariant(text)) << literal << " column " << c;
            EXPECT_EQ(f.DataType(), ftString) << literal << " column " << c;
        }
    }
    q.Close();

    // integers stay exact, whatever their size
    q.SQL().SetText(u"SELECT v, SUM(v) AS total FROM t WHERE k IN (13, 14) GROUP BY k "
                    u"ORDER BY k"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(q.Fields(1).AsString(), u"9007199254740993"_s);
    q.Next();
    EXPECT_EQ(q.Fields(1).AsLargeInt(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(q.Fields(0).AsFloat(), 9223372036854775807.0);
    q.Close();
}

// The texts of numbers are made in the block as they are read: more rows than a block, each
// text read after the others of its row, and the texts read before stay as they were.
TEST(SqliteEngine, TheTextsOfNumbersMadeWhileReadingLeaveTheTextsReadBefore)
{
    const QString file = TestSupport::FreshDir(u"sqlite-untyped-rows"_s) + u"/rows.db"_s;
    TDatabase db;
    openOn(db, file, u"NATIVE"_s);
    db.Execute(u"CREATE TABLE t (k INTEGER, name VARCHAR(20))"_s);
    db.Execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
               u"INSERT INTO t SELECT i, 'Zeile ' || i FROM n"_s);
    const QString sql = u"SELECT name, k * 1.5 AS half, k * 7 AS seven, k / 3.0 AS third FROM t "
                        u"ORDER BY k"_s;
    const auto expected = sqliteTexts(file, sql);
    ASSERT_EQ(expected.size(), 2000u);
    TQuery q(&db);
    q.SQL().SetText(sql);
    q.Open();
    TFieldData data[4];
    for (size_t r = 0; r < expected.size(); ++r, q.Next()) {
        ASSERT_FALSE(q.Eof());
        // the last column as a number, then every text in turn, then all compared
        EXPECT_EQ(q.Fields(3).AsFloat(), *numberOfText(*expected[r][3])) << r;
        for (int c = 0; c < 4; ++c)
            q.Fields(c).GetData(data[c]);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(data[c].TextView(), *expected[r][size_t(c)])
                << "row " << r << " column " << c;
        // read again: the text made before
        EXPECT_EQ(q.Fields(1).AsString(), *expected[r][1]) << r;
    }
    EXPECT_TRUE(q.Eof());
}

TEST(SqliteEngine, ADataSourceNamesTheFileAndTheSettingChoosesTheEngine)
{
    const QString dir = TestSupport::FreshDir(u"sqlite-dsn"_s);
    const QString file = dir + u"/Daten.db"_s;
    QFile ini(dir + u"/odbc.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Auswertung]\nDriver=SQLite3\nDatabase=" + file.toUtf8() +
               "\nStepAPI=1\nNoCreat=0\n[Server]\nDriver=MariaDB Unicode\n"));
    ini.close();
    const QByteArray oldIni = qgetenv("ODBCINI");
    const QByteArray oldEngine = qgetenv("MORVEK_SQLITE_ENGINE");
    qputenv("ODBCINI", (dir + u"/odbc.ini"_s).toUtf8());
    const auto restore = qScopeGuard([&] {
        qputenv("ODBCINI", oldIni);
        if (oldEngine.isNull())
            qunsetenv("MORVEK_SQLITE_ENGINE");
        else
            qputenv("MORVEK_SQLITE_ENGINE", oldEngine);
    });

    const std::optional<Sqlite::TTarget> target = Sqlite::TargetOf(u"DSN=Auswertung"_s);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->file, file);
    EXPECT_FALSE(target->noCreate);
    EXPECT_EQ(target->busyTimeoutMs, 100000);
    EXPECT_FALSE(Sqlite::TargetOf(u"DSN=Server"_s).has_value());
    EXPECT_FALSE(Sqlite::TargetOf(u"DRIVER={MariaDB Unicode};SERVER=x"_s).has_value());
    const std::optional<Sqlite::TTarget> braced =
        Sqlite::TargetOf(u"DRIVER={SQLite3};Database={/a;b/c.db};Timeout=250;NoCreat=yes"_s);
    ASSERT_TRUE(braced.has_value());
    EXPECT_EQ(braced->file, u"/a;b/c.db"_s);
    EXPECT_EQ(braced->busyTimeoutMs, 250);
    EXPECT_TRUE(braced->noCreate);

    qputenv("MORVEK_SQLITE_ENGINE", "odbc");
    TDatabase db;
    db.SetLoginPrompt(false);
    db.SetAliasName(u"Auswertung"_s);
    db.Open();
    EXPECT_FALSE(servedNatively(db)); // the driver, as the variable asks
    EXPECT_EQ(db.OdbcDriverName(), u"sqlite3odbc.so"_s);
    db.Close();

    qunsetenv("MORVEK_SQLITE_ENGINE");
    db.Open();
    EXPECT_TRUE(servedNatively(db)); // natively unless asked otherwise
    db.Execute(u"CREATE TABLE t (a INTEGER)"_s);
    db.Close();
    EXPECT_TRUE(QFile::exists(file));

    // the connection's own line wins over the variable
    qputenv("MORVEK_SQLITE_ENGINE", "native");
    db.Params() << u"SQLITE ENGINE=ODBC"_s;
    db.Open();
    EXPECT_FALSE(servedNatively(db));
    db.Close();
    db.Params().clear();
    qputenv("MORVEK_SQLITE_ENGINE", "odbc");
    db.Params() << u"SQLITE ENGINE=NATIVE"_s;
    db.Open();
    EXPECT_TRUE(servedNatively(db));
}

} // namespace
