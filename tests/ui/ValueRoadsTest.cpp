// Every column type on both engines: each value read, printed under a caption and filtered
// through every road a filter takes (the record test over the query, the row cache, a
// report's detail band, a cached list view). Every road keeps the record test's rows, and a
// value reads and prints as it is stored.

#include "common/EngineConnection.h"
#include "common/TestSupport.h"

#include "foundation/UtStrin.h"
#include "foundation/uDataSetCache.h"
#include "foundation/uDataSetFilterDefinition.h"
#include "platform/Database.h"
#include "ui/DBListViewPreload.h"
#include "ui/ValueRoadsReport.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// (a namespace of its own: the folder's test files are compiled in batches)
namespace ValueRoads {
namespace {

// A column of each type, as each engine declares it, and the caption it prints under.
struct Column
{
    QString name;
    QString sqlite;
    QString mariadb;
    QString caption;
};
const Column kColumns[] = {
    {u"DEZ"_s, u"DECIMAL(15,2)"_s, u"DECIMAL(15,2)"_s, u"%m"_s},
    {u"NUM"_s, u"NUMERIC(15,2)"_s, u"NUMERIC(15,2)"_s, u"%.1f"_s},
    {u"DBL"_s, u"DOUBLE PRECISION"_s, u"DOUBLE"_s, u"%.2f"_s},
    {u"FLT"_s, u"FLOAT"_s, u"FLOAT"_s, u"%.2f"_s},
    {u"GANZ"_s, u"INTEGER"_s, u"INTEGER"_s, u"%d Stück"_s},
    {u"FLAG"_s, u"BOOLEAN"_s, u"BIT"_s, u"%ja;nein&"_s},
    {u"TAG"_s, u"DATE"_s, u"DATE"_s, u"%DD.MM.YYYY#"_s},
    {u"ZEIT"_s, u"TIMESTAMP"_s, u"DATETIME(3)"_s, u"%DD.MM.YYYY HH:NN:SS#"_s},
    {u"NAME"_s, u"VARCHAR(40)"_s, u"VARCHAR(40)"_s, u"<%s>"_s},
};
constexpr int kColumnCount = int(std::size(kColumns));

// "Müller" as the user types it, and as other programs store it: decomposed (u, combining
// diaeresis), with a soft hyphen and with a zero-width space.
const QString kComposed = u"Müller"_s;
const QString kDecomposed = u"Mu\u0308ller"_s;
const QString kSoftHyphen = u"Mül\u00ADler"_s;
const QString kZeroWidth = u"Mül\u200Bler"_s;

// A row: the literals written into the table (the double of row 2 is computed by the engine,
// as computed columns and sums are; the date-times partly without milliseconds and a day
// with a time of day, as other programs write them) and the values they stand for; the name
// is bound.
struct Row
{
    int id;
    QString literals; // DEZ .. ZEIT
    QVariantList values;
};

QVariant stamp(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2024, 2, 1), QTime(h, m, s, ms));
}

QList<Row> rows()
{
    const QVariant null;
    return {
        {1,
         u"NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL"_s,
         {null, null, null, null, null, null, null, null, null}},
        {2,
         u"12.5, 38.5, 0.1e0 + 0.2e0, 0.5, 7, 1, '2024-02-01', '2024-02-01 10:00:00'"_s,
         {12.5, 38.5, 0.1 + 0.2, 0.5, 7, true, QDate(2024, 2, 1), stamp(10, 0, 0, 0), kComposed}},
        {3,
         u"1234.56, 0.1, 0.3, 12.25, -3, 0, '2023-12-31', '2024-02-01 10:00:00.250'"_s,
         {1234.56, 0.1, 0.3, 12.25, -3, false, QDate(2023, 12, 31), stamp(10, 0, 0, 250),
          kDecomposed}},
        {4,
         u"0.1, 1234.5, 1234.5, -3.75, 0, 1, '2024-02-29', '2024-02-01 10:00:00.000'"_s,
         {0.1, 1234.5, 1234.5, -3.75, 0, true, QDate(2024, 2, 29), stamp(10, 0, 0, 0),
          kSoftHyphen}},
        {5,
         u"NULL, 12.5, NULL, 0.5, NULL, 1, NULL, '2024-02-01 09:59:59'"_s,
         {null, 12.5, null, 0.5, null, true, null, stamp(9, 59, 59, 0), kZeroWidth}},
        {6,
         u"-0.5, NULL, -0.1e0 - 0.2e0, NULL, 7, NULL, '2024-02-01 08:30:00', NULL"_s,
         {-0.5, null, -0.1 - 0.2, null, 7, null, QDate(2024, 2, 1), null, u"Meier"_s}},
        {7,
         u"12.5, 38.5, 0.3, 0.5, 8, 0, '2024-02-02', '2024-02-01 10:00:01'"_s,
         {12.5, 38.5, 0.3, 0.5, 8, false, QDate(2024, 2, 2), stamp(10, 0, 1, 0), null}},
    };
}

// The value each column is filtered by, as the user types it.
const char16_t *const kFilterValues[] = {
    u"[DEZ] OP 12,5",
    u"[DEZ] OP 0,1",
    u"[NUM] OP 38,5",
    u"[DBL] OP 0,3",
    u"[DBL] OP -0,3",
    u"[FLT] OP 0,5",
    u"[GANZ] OP 7",
    u"[FLAG] OP \"True\"",
    u"[TAG] OP \"01.02.2024\"",
    u"[ZEIT] OP \"01.02.2024 10:00:00\"",
    u"[NAME] OP \"Müller\"",
};
const char16_t *const kOperators[] = {u"=", u"<>", u"<", u">="};

class ValueRoadsTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        engine = QString::fromLatin1(GetParam());
        const QString connection =
            TestSupport::EngineConnection(engine, u"valueroads"_s, u"werte.db"_s);
        if (connection.isEmpty())
            GTEST_FAIL() << "no server";
        db.SetLoginPrompt(false);
        db.SetConnectionString(connection);
        db.Open();
        db.Execute(u"DROP TABLE IF EXISTS "_s + table);
        QString create = u"CREATE TABLE "_s + table + u" (ID INTEGER"_s;
        for (const Column &c : kColumns)
            create += u", "_s + c.name + u' ' + (engine == u"sqlite"_s ? c.sqlite : c.mariadb);
        db.Execute(create + u')');
        for (const Row &row : rows()) {
            TQuery one(&db);
            one.SQL().Add(u"INSERT INTO "_s + table + u" VALUES (:ID, "_s + row.literals +
                          u", :NAME)"_s);
            one.ParamByName(u"ID"_s).SetAsInteger(row.id);
            if (row.values.last().isNull())
                one.ParamByName(u"NAME"_s).Clear();
            else
                one.ParamByName(u"NAME"_s).SetAsString(row.values.last().toString());
            one.ExecSQL();
        }
    }
    void TearDown() override
    {
        if (db.Connected())
            db.Execute(u"DROP TABLE IF EXISTS "_s + table);
    }

    QString select() const { return u"SELECT * FROM "_s + table + u" ORDER BY ID"_s; }

    QString engine;
    TDatabase db;
    // one table per test: the tests may run side by side on one server
    const QString table =
        u"h117_"_s +
        QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
            .section(u'/', 0, 0)
            .left(40)
            .toLower();
};

QList<int> idsOf(const TDataSetCache &cache)
{
    QList<int> ids;
    for (int i = 0; i < cache.Count(); ++i)
        ids << cache.GetAsString(i, 0).toInt();
    return ids;
}

// The stored value as the field reads it, on the scale of the expected one.
void expectRead(const TField &field, const QVariant &expected, const QString &where)
{
    SCOPED_TRACE(where.toStdString());
    ASSERT_EQ(field.IsNull(), expected.isNull());
    if (expected.isNull())
        return;
    switch (expected.typeId()) {
    case QMetaType::Double:
        EXPECT_TRUE(IsFloatFieldType(field.DataType()))
            << FieldTypeName(field.DataType()).toStdString();
        EXPECT_EQ(field.AsFloat(), expected.toDouble());
        break;
    case QMetaType::Int:
        EXPECT_TRUE(IsIntegerFieldType(field.DataType()));
        EXPECT_EQ(field.AsLargeInt(), expected.toInt());
        break;
    case QMetaType::Bool:
        EXPECT_EQ(field.DataType(), ftBoolean);
        EXPECT_EQ(field.AsBoolean(), expected.toBool());
        break;
    case QMetaType::QDate:
        EXPECT_EQ(field.Value().toDate(), expected.toDate());
        break;
    case QMetaType::QDateTime:
        EXPECT_EQ(field.Value().toDateTime(), expected.toDateTime());
        break;
    default:
        EXPECT_EQ(field.AsString(), expected.toString());
        break;
    }
}

} // namespace

TEST_P(ValueRoadsTest, EveryValueReadsAndPrintsAsStored)
{
    const QList<Row> expected = rows();
    TQuery query(&db);
    query.SQL().Add(select());
    // in blocks of two rows: what a block reads never stays for the next one's rows
    query.SetFetchBlockSize(2);
    query.Open();
    for (const Row &row : expected) {
        ASSERT_FALSE(query.Eof());
        ASSERT_EQ(query.Fields(0).AsInteger(), row.id);
        for (int c = 0; c < kColumnCount; ++c)
            expectRead(query.Fields(c + 1), row.values[c],
                       kColumns[c].name + u" in row "_s + QString::number(row.id));
        query.Next();
    }
    EXPECT_TRUE(query.Eof());
    query.Close();

    // a report's detail band prints each value under its column's caption
    QStringList names, captions;
    for (const Column &c : kColumns) {
        names << c.name;
        captions << c.caption;
    }
    TReportRoad report(query, names, captions);
    const QList<QStringList> printed = report.Printed();
    ASSERT_EQ(printed.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        for (int c = 0; c < kColumnCount; ++c) {
            const QVariant &value = expected[r].values[c];
            // (what a NULL prints under a number caption is the empty row's rule)
            if (value.isNull())
                continue;
            const QString &caption = kColumns[c].caption;
            EXPECT_EQ(printed[r][c], FormatVariant(caption, value, FormatVarType(caption)))
                << kColumns[c].name.toStdString() << " in row " << expected[r].id;
        }
    }
}

TEST_P(ValueRoadsTest, EveryRoadKeepsTheRecordTestsRows)
{
    // what the record test keeps, as the user reads the values
    const struct
    {
        const char16_t *filter;
        QList<int> ids;
    } known[] = {
        {u"[DEZ] = 12,5", {2, 7}},
        {u"[DEZ] >= 100", {3}},
        {u"[NUM] = 38,5", {2, 7}},
        {u"[DBL] = 0,3", {2, 3, 7}},
        {u"[DBL] < -0,3", {}},
        {u"[FLAG] = \"True\"", {2, 4, 5}},
        {u"[TAG] = \"01.02.2024\"", {2, 6}},
        {u"[TAG] <= \"01.02.2024\"", {1, 2, 3, 5, 6}},
        {u"*NOT*[TAG] > \"01.02.2024\"", {1, 2, 3, 5, 6}},
        {u"[ZEIT] = \"01.02.2024 10:00:00\"", {2, 4}},
        {u"*NOT*[ZEIT] < \"01.02.2024 10:00:00\"", {2, 3, 4, 7}},
        {u"[ZEIT] >= \"01.02.2024 10:00:00\"", {2, 3, 4, 7}},
        {u"[NAME] = \"Müller\"", {2, 3, 4, 5}},
    };
    QStringList filters;
    for (const auto &k : known)
        filters << QString::fromUtf16(k.filter);
    for (const char16_t *value : kFilterValues)
        for (const char16_t *op : kOperators)
            for (const QString &negation : {QString(), u"*NOT*"_s})
                filters << negation + QString::fromUtf16(value).replace(
                                          u" OP "_s, u' ' + QString::fromUtf16(op) + u' ');

    TQuery plain(&db);
    TQuery cached(&db);
    TQuery reported(&db);
    TQuery listed(&db);
    for (TQuery *q : {&plain, &cached, &reported, &listed})
        q->SQL().Add(select());
    // the fields are known, as in a report or a list whose query was open before
    reported.Open();
    reported.Close();

    TReportRoad report(reported, {}, {});

    TDBListViewPreload list;
    list.SetCached(true);
    list.SetPreloadQuery(&listed);
    list.Preload(true);
    ASSERT_EQ(list.ItemsCount(), rows().size());

    for (const QString &filter : filters) {
        SCOPED_TRACE(filter.toStdString());
        TDataSetFilterDef def;
        def.SetFilterStr(filter);
        QList<int> byRecord;
        for (plain.Open(); !plain.Eof(); plain.Next())
            if (def.RecordOK(&plain))
                byRecord << plain.Fields(0).AsInteger();
        plain.Close();
        for (const auto &k : known)
            if (filter == QString::fromUtf16(k.filter))
                EXPECT_EQ(byRecord, k.ids) << "the record test";

        TDataSetCache cache(&cached);
        cache.FilterDef().SetFilterStr(filter);
        cache.CacheRows();
        EXPECT_EQ(idsOf(cache), byRecord) << "the row cache";

        EXPECT_EQ(report.Ids(filter), byRecord) << "the report's detail band";

        list.Cache()->FilterDef().SetFilterStr(filter);
        list.Preload(false);
        QList<int> shown;
        for (int r = 0; r < list.ItemsCount(); ++r)
            shown << list.GetCellText(0, r).toInt();
        EXPECT_EQ(shown, byRecord) << "the cached list view";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ValueRoadsTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace ValueRoads
