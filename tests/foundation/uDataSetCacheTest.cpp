// The dataset row cache: reading rows, typed multi-key sorting, searching, single-row
// refresh and erase.
#include "foundation/uDataSetCache.h"
#include "foundation/UtStrin.h"
#include "foundation/uCollationKeys.h"
#include "foundation/uTrace.h"

#include "common/EngineConnection.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMultiLine = u"Zeile 1\r\nZeile 2"_s;
// Texts the engines compare otherwise than the record test (German order, case counting).
const QString kUmlautFirst = u"Ärger"_s;
// Differs from "Müller" and "müller" in case only, which an engine's collation may ignore but the
// record test does not.
const QString kUpperCase = u"MÜLLER"_s;
// The trailing blank is the point: some engines treat this as equal to "Leer".
const QString kTrailingBlank = u"Leer "_s;

using TestSupport::TracedLines;

// These are field indexes, so the order must stay that of the AddField calls in fillTypedRows().
enum Column { cID, cBetrag, cKonto, cPeriode, cDatum, cName };

// Rows whose columns need the typed comparison: amounts as German texts, account
// numbers, periods, dates and names, with nulls.
void fillTypedRows(TMemDataSet &ds)
{
    // Each column holds at least one value that plain text order would misplace, such as "1200"
    // and "900". ID runs from 1 to 6 in the order of appending, so a list of IDs describes an
    // order completely.
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"Betrag"_s, ftString, 20);
    ds.AddField(u"Konto"_s, ftString, 12);
    ds.AddField(u"Periode"_s, ftString, 7);
    ds.AddField(u"Datum"_s, ftDate);
    ds.AddField(u"Name"_s, ftString, 40);
    const QVariant null;
    ds.AppendRecord({1, u"1.234,50"_s, u"70001"_s, u"03.2024"_s, QDate(2024, 3, 1), u"Zebra"_s});
    ds.AppendRecord({2, u"99,99"_s, u"1200"_s, u"12.2023"_s, null, u"Apfel"_s});
    ds.AppendRecord({3, null, u"8400"_s, u"01.2024"_s, QDate(2023, 12, 24), u"Birne"_s});
    ds.AppendRecord({4, u"-5"_s, null, u"03.2024"_s, QDate(2024, 1, 2), null});
    ds.AppendRecord({5, u"abc"_s, u"900"_s, u"11.2023"_s, QDate(2024, 1, 2), u"apfel"_s});
    ds.AppendRecord({6, u"1.000"_s, u"10000"_s, null, QDate(2022, 5, 5), u""_s});
}

// Reads the IDs in the present row order. It goes through operator[], which hands out row objects;
// tests of rows without such objects must read by index instead.
QList<int> ids(const TDataSetCache &cache)
{
    QList<int> result;
    for (int i = 0; i < cache.Count(); ++i)
        result.append(cache[i]->GetAsInteger(cID));
    return result;
}

// The cut positions count characters from 1, and 0 means no cut: key(cName, true, 4, 0) compares
// from the fourth character to the end, so "Birne" counts as "ne".
TSortField key(int field, bool ascending = true, int cutFrom = 0, int cutTo = 0)
{
    return TSortField{field, ascending, cutFrom, cutTo};
}

// Writes the calls down in order. The cache receives a sink of its own from the factory, so the
// log is held by reference and must outlive the caching.
class RecordingProgress : public Platform::IProgressSink
{
public:
    explicit RecordingProgress(QStringList &log) : m_log(log) {}
    void Start(int max, QString caption) override
    {
        m_log.append(u"start %1 "_s.arg(max) + caption);
    }
    void Step(int n) override { m_log.append(u"step %1"_s.arg(n)); }
    void Finish() override { m_log.append(u"finish"_s); }

private:
    QStringList &m_log;
};

} // namespace

// The cache keeps a pointer to the dataset. ds is therefore declared first, which makes it the
// last of the two to be destroyed.
class DataSetCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fillTypedRows(ds);
        cache.CacheRows();
        // These columns are texts by field type; the types set here make them compare as amounts,
        // accounts and periods. The other columns keep the type the cache derives from their
        // field.
        cache.SetColumnType(cBetrag, sctNumeric);
        cache.SetColumnType(cKonto, sctMorvekKonto);
        cache.SetColumnType(cPeriode, sctPeriod);
    }

    TMemDataSet ds;
    TDataSetCache cache{&ds};
};

TEST_F(DataSetCacheTest, ReadsEveryRowWithItsFieldTypes)
{
    EXPECT_TRUE(cache.Valid());
    EXPECT_FALSE(cache.IsCaching());
    EXPECT_FALSE(cache.Bof());
    EXPECT_FALSE(cache.Eof());
    EXPECT_EQ(ids(cache), (QList<int>{1, 2, 3, 4, 5, 6}));
    for (int i = 0; i < cache.Count(); ++i) {
        // Identifiers start at 1, while row indexes start at 0.
        EXPECT_EQ(cache[i]->UniqueID(), i + 1);
        EXPECT_EQ(cache[i]->Owner, &cache);
    }
    EXPECT_EQ(cache[0]->Data[cDatum], QVariant(QDate(2024, 3, 1)));
    EXPECT_EQ(cache.GetColumnType(cID), sctNumeric);
    EXPECT_EQ(cache.GetColumnType(cName), sctString);
    EXPECT_EQ(cache.GetColumnType(cDatum), sctNumeric); // a date-only field
    // A column number beyond the last field gives sctNone instead of failing.
    EXPECT_EQ(cache.GetColumnType(99), sctNone);
    // The cache opens the dataset for reading and closes it again; the rows live on without it.
    EXPECT_FALSE(ds.Active());
}

TEST_F(DataSetCacheTest, SortsByTypedKeys)
{
    // The amounts show the rules: null (3), -5 (4), "abc" read as 0 (5), 99.99 (2), 1000 (6),
    // 1234.5 (1). Periods go by year and then month, so 12.2023 stands before 01.2024. Descending
    // order turns nulls round too: row 2, without a date, comes last.
    const struct
    {
        const char *what;
        TSortFields keys;
        QList<int> order;
    } cases[] = {
        // nulls first; German separators; text that is no number reads as 0
        {"amount", {key(cBetrag)}, {3, 4, 5, 2, 6, 1}},
        {"amount descending", {key(cBetrag, false)}, {1, 6, 2, 5, 4, 3}},
        {"account", {key(cKonto)}, {4, 5, 2, 3, 6, 1}},
        {"period, then amount descending",
         {key(cPeriode), key(cBetrag, false)},
         {6, 5, 2, 3, 1, 4}},
        {"date descending, then id", {key(cDatum, false), key(cID)}, {1, 4, 5, 3, 6, 2}},
        // case is ignored; an empty text is one blank and comes first
        {"name", {key(cName), key(cID)}, {4, 6, 2, 5, 3, 1}},
        // a cut behind the text's end leaves nothing, which sorts last
        {"name from the 4th character", {key(cName, true, 4, 0), key(cID)}, {4, 2, 5, 3, 1, 6}},
        {"inert key", {key(-1), key(cID, false)}, {6, 5, 4, 3, 2, 1}},
    };
    for (const auto &c : cases) {
        // Makes the cache forget its keys, since setting the same keys again would skip the sort.
        cache.ClearSortOrder();
        cache.SetSortOrder(c.keys);
        EXPECT_EQ(ids(cache), c.order) << c.what;
    }
    // the same on rows that were never asked for as row objects (as a list shows them)
    for (const auto &c : cases) {
        // A fresh cache for each case, read by row index only, so no row object exists when the
        // sort runs.
        TDataSetCache stored(&ds);
        stored.CacheRows();
        stored.SetColumnType(cBetrag, sctNumeric);
        stored.SetColumnType(cKonto, sctMorvekKonto);
        stored.SetColumnType(cPeriode, sctPeriod);
        stored.SetSortOrder(c.keys);
        QList<int> order;
        for (int row = 0; row < stored.Count(); ++row)
            order << stored.GetAsInteger(row, cID);
        EXPECT_EQ(order, c.order) << c.what << " (stored rows)";
    }
}

TEST_F(DataSetCacheTest, SameKeysDoNotSortAgain)
{
    QStringList trace = TracedLines([&] { cache.SetSortOrder({key(cID, false)}); });
    EXPECT_TRUE(TestSupport::AnyLineContains(trace, u"TDataSetCache.Sort;"_s));
    EXPECT_TRUE(TestSupport::AnyLineContains(trace, u"  FieldNo=0; ColumnType=sctNumeric"_s));
    // Disturbs the order on purpose. If the same keys sorted again, 6 would return to the front;
    // 5, 6, 4 shows that nothing was sorted.
    cache.Swap(0, 1);
    trace = TracedLines([&] { cache.SetSortOrder({key(cID, false)}); });
    EXPECT_FALSE(TestSupport::AnyLineContains(trace, u"TDataSetCache.Sort;"_s));
    EXPECT_EQ(ids(cache), (QList<int>{5, 6, 4, 3, 2, 1}));
    // With the keys forgotten the same request sorts again and repairs the swap.
    cache.ClearSortOrder();
    cache.SetSortOrder({key(cID, false)});
    EXPECT_EQ(ids(cache), (QList<int>{6, 5, 4, 3, 2, 1}));
}

TEST(DataSetCacheSortTest, TextOrderIsThatOfTheTextComparison)
{
    const QStringList words = {u"Müller"_s,  u"mueller"_s, u"Muller"_s, u"MÜLLER"_s, u"Maier"_s,
                               u"Ölmühle"_s, u"oel"_s,     u"Zander"_s, u"straße"_s, u"Strasse"_s,
                               u"Äbte"_s,    u"abt"_s,     u"10"_s,     u"9"_s,      u"x-ray"_s,
                               u"x ray"_s,   u"É"_s};
    // Without a dataset there are no fields to take types from, so the rows are added by hand and
    // the column type has to be set.
    TDataSetCache cache(nullptr);
    for (const QString &w : words) {
        auto row = std::make_unique<TDataSetCacheItem>();
        row->Data = {w};
        cache.Add(std::move(row));
    }
    cache.SetColumnType(0, sctString);
    cache.SetSortOrder({key(0)});
    ASSERT_EQ(cache.Count(), words.size());
    for (int i = 1; i < cache.Count(); ++i) {
        // The comparison puts empty texts last, but the sort treats an empty text as one blank.
        // Appending a blank to both sides gives the test the sort's own view.
        const QString a = cache[i - 1]->GetAsString(0) + u' ';
        const QString b = cache[i]->GetAsString(0) + u' ';
        // Checks neighbours only and allows equality, because texts may compare equal and their
        // order is then open.
        EXPECT_LE(CompareStrEmptyLast(a, b), 0) << a.toStdString() << " / " << b.toStdString();
    }
}

// A point is equal to 1 and to 2 although 1 is less than 2. A standard sort given such a
// comparison has undefined behaviour, so what is tested is that the cache keeps its rows, not the
// order they end up in.
TEST(DataSetCacheSortTest, UncomparableValuesAreEqualAndLoseNoRow)
{
    // Values without a number compare equal to everything: no strict weak ordering.
    TDataSetCache cache(nullptr);
    // The fixed seed gives the same rows in each run.
    QRandomGenerator random(42);
    for (int i = 0; i < 500; ++i) {
        auto row = std::make_unique<TDataSetCacheItem>();
        if (i % 7 == 3)
            row->Data = {QVariant(QPoint(i, i))};
        else
            row->Data = {QVariant(double(random.bounded(100)))};
        // The tag remembers where the row came from. As many different tags after the sort as rows
        // before it means that none was lost or doubled.
        row->Tag = i;
        cache.Add(std::move(row));
    }
    cache.SetColumnType(0, sctNumeric);
    QStringList trace;
    trace = TracedLines([&] { cache.SetSortOrder({key(0)}); });
    ASSERT_EQ(cache.Count(), 500);
    std::set<int> tags;
    for (int i = 0; i < cache.Count(); ++i)
        tags.insert(cache[i]->Tag);
    EXPECT_EQ(tags.size(), 500u);
    // The values that cannot be compared are not passed over silently: the trace names the column
    // and its type.
    EXPECT_TRUE(TestSupport::AnyLineContains(
        trace, u"uDataSetCache: CompareDataSetCacheItems(0): sctNumeric: "_s));

    // In a column of the other types a text that is no number meets numbers.
    TDataSetCache mixed(nullptr);
    for (int i = 0; i < 300; ++i) {
        auto row = std::make_unique<TDataSetCacheItem>();
        // Every fifth row holds a text such as "x5", 60 of the 300, among whole numbers from 0 to
        // 49.
        row->Data = {i % 5 == 0 ? QVariant(u"x%1"_s.arg(i)) : QVariant(int(random.bounded(50)))};
        row->Tag = i;
        mixed.Add(std::move(row));
    }
    mixed.SetColumnType(0, sctInteger);
    trace = TracedLines([&] { mixed.SetSortOrder({key(0, false)}); });
    tags.clear();
    for (int i = 0; i < mixed.Count(); ++i)
        tags.insert(mixed[i]->Tag);
    EXPECT_EQ(tags.size(), 300u);
    EXPECT_TRUE(TestSupport::AnyLineContains(trace, u"): sctOther: "_s));
}

// The search keeps the last found row and tests it before going through the rows from the top, so
// the answer can depend on the search before.
TEST_F(DataSetCacheTest, FindTriesTheLastFoundRowFirst)
{
    // Sorting by this key ignores case, but the search does not: "apfel" finds row 5 and passes
    // over "Apfel" in row 2.
    const TSortFields byName = {key(cName)};
    TDataSetCacheItem *row = cache.Find(byName, {u"apfel"_s});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetAsInteger(cID), 5);
    EXPECT_EQ(cache.Find(byName, {u"APFEL"_s}), nullptr); // texts compare exactly

    // nulls are wildcards; a number given as text finds the number
    const TSortFields byDateAndId = {key(cDatum), key(cID)};
    // Rows 4 and 5 share this date and the null ID matches both; row 4 comes first and is found.
    row = cache.Find(byDateAndId, {QDate(2024, 1, 2), QVariant()});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetAsInteger(cID), 4);
    row = cache.Find(byDateAndId, {QVariant(), u"5"_s});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetAsInteger(cID), 5);
    // row 5 was found last and matches again, although row 4 comes first
    row = cache.Find(byDateAndId, {QDate(2024, 1, 2), QVariant()});
    EXPECT_EQ(row->GetAsInteger(cID), 5);
    // The failed search also forgets the last found row, which is why the next one starts at the
    // top and gives row 4 again instead of 5.
    EXPECT_EQ(cache.Find(byDateAndId, {QDate(2000, 1, 1), QVariant()}), nullptr);
    row = cache.Find(byDateAndId, {QDate(2024, 1, 2), QVariant()});
    EXPECT_EQ(row->GetAsInteger(cID), 4);
}

// Swap() exchanges values and tags between two rows and leaves their identifiers in place. Sorting
// moves whole rows, identifiers included.
TEST_F(DataSetCacheTest, FindByIDFollowsTheRowObjects)
{
    // Identifiers begin at 1, so neither -1 nor 0 can belong to a row; -1 is also the answer for
    // not found.
    EXPECT_EQ(cache.FindByID(-1), -1);
    EXPECT_EQ(cache.FindByID(0), -1);
    EXPECT_EQ(cache.FindByID(3), 2);
    cache[0]->Tag = 11;
    cache.Swap(0, 4);
    EXPECT_EQ(cache.FindByID(1), 0);
    EXPECT_EQ(cache[0]->GetAsInteger(cID), 5);
    EXPECT_EQ(cache[4]->GetAsInteger(cID), 1);
    EXPECT_EQ(cache[4]->Tag, 11);
    EXPECT_EQ(cache[0]->Tag, 0);
    // The swap gave the first row object, identifier 1, the values of ID 5. In descending order
    // these come second, and the object is found there.
    cache.SetSortOrder({key(cID, false)});
    EXPECT_EQ(cache.FindByID(1), 1); // the row object with ID 5's values now sits second
    EXPECT_EQ(cache[1]->GetAsInteger(cID), 5);
}

TEST_F(DataSetCacheTest, EraseRowFreesTheFirstMatchingRow)
{
    cache.EraseRow(cID, 3);
    EXPECT_EQ(ids(cache), (QList<int>{1, 2, 4, 5, 6}));
    // No row has this ID, and an erase without a match changes nothing.
    cache.EraseRow(cID, 42);
    cache.EraseRow(cName, 1); // texts that are no number match nothing
    EXPECT_EQ(cache.Count(), 5);
    EXPECT_EQ(cache.FindByID(3), -1);
}

// The cursor may stand one place outside the rows on either side: -1 is before the first and
// Count() after the last. Anything further out is drawn back to these two.
TEST_F(DataSetCacheTest, CursorAndOwner)
{
    QList<QPair<int, int>> moves;
    cache.SetCurrentRowChanged([&](TDataSetCache &, int from, int to) {
        moves.append({from, to});
    });
    EXPECT_EQ(cache.CurrentRow()->GetAsInteger(cID), 1);
    cache.SetCurrentRowIndex(-7);
    EXPECT_EQ(cache.CurrentRowIndex(), -1);
    EXPECT_TRUE(cache.Bof());
    EXPECT_EQ(cache.CurrentRow(), nullptr);
    // The cursor is already at -1, so this must not call the handler. That is why only three moves
    // are expected from four calls.
    cache.SetCurrentRowIndex(-1);
    cache.SetCurrentRowIndex(100);
    EXPECT_EQ(cache.CurrentRowIndex(), 6);
    EXPECT_TRUE(cache.Eof());
    EXPECT_FALSE(cache.Bof());
    cache.SetCurrentRowIndex(2);
    EXPECT_EQ(cache.CurrentRow()->GetAsInteger(cID), 3);
    EXPECT_EQ(moves, (QList<QPair<int, int>>{{0, -1}, {-1, 6}, {6, 2}}));

    // Setting the owner it already has keeps the rows; a different dataset makes them worthless,
    // so they are dropped and the cache becomes invalid.
    cache.SetOwner(&ds);
    EXPECT_EQ(cache.Count(), 6);
    TMemDataSet other;
    cache.SetOwner(&other);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.Valid());

    TDataSetCache orphan(nullptr);
    auto row = std::make_unique<TDataSetCacheItem>();
    orphan.Add(std::move(row));
    // Without an owner nothing can be read, yet the row added by hand goes too: caching starts
    // from an empty list, and the trace gives the reason.
    const QStringList trace = TracedLines([&] { orphan.CacheRows(); });
    EXPECT_EQ(orphan.Count(), 0);
    EXPECT_TRUE(TestSupport::AnyLineContains(
        trace, u"TDataSetCache.CacheRows: Owner is NIL; no rows to cache!"_s));
}

TEST(DataSetCacheRowTest, ValuesReadAsTextNumberAndInteger)
{
    TMemDataSet ds;
    ds.AddField(u"Betrag"_s, ftFloat).SetDisplayFormat(u"#,##0.00"_s);
    ds.AddField(u"Menge"_s, ftFloat);
    ds.AppendRecord({1234.5, 2.25});
    TDataSetCache cache(&ds);
    cache.CacheRows();
    TDataSetCacheItem &row = *cache[0];
    // Extends the row from the dataset's two fields to six values. Indexes 2 to 5 have no field
    // and hence no display format.
    row.CheckLength(6);
    row.SetAsString(2, u"12,5"_s);
    row.SetAsString(3, u"abc"_s);
    row.SetAsInteger(4, 7);
    row.Data[5] = QVariant(0.75f);

    EXPECT_EQ(row.GetAsString(0), u"1.234,50"_s);
    EXPECT_EQ(row.GetAsString(1), u"2,25"_s); // no display format: "%.2n"
    // The single-precision 0.75 gets one decimal and is rounded up to "0,8", whereas doubles
    // without a format get two.
    EXPECT_EQ(row.GetAsString(5), u"0,8"_s);  // no field: "%.1n"
    EXPECT_EQ(row.GetAsString(9), QString());
    EXPECT_EQ(row.GetAsFloat(2), 12.5);
    // A text that is no number reads as 0 here, and so does an index outside the row.
    // GetAsInteger() throws for the same text, so the two cannot be exchanged freely.
    EXPECT_EQ(row.GetAsFloat(3), 0);
    EXPECT_EQ(row.GetAsFloat(-1), 0);
    EXPECT_EQ(row.GetAsInteger(4), 7);
    // 12.5 lies exactly between 12 and 13 and goes to the even neighbour.
    EXPECT_EQ(row.GetAsInteger(2), 12); // halves to even
    EXPECT_THROW(row.GetAsInteger(3), EConvertError);

    TDataSetCacheItem loose;
    loose.CheckLength(1);
    loose.SetAsFloat(0, 1234.567);
    EXPECT_EQ(loose.GetAsString(0), u"1.234,57"_s); // no owner: "%.2n"
    loose.Tag = 3;
    TDataSetCacheItem copy;
    copy.Assign(loose);
    EXPECT_EQ(copy.Data, loose.Data);
    EXPECT_EQ(copy.Tag, 3);
    // Neither item was ever added to a cache, so there is no identifier to carry over; 0 stands
    // for none.
    EXPECT_EQ(copy.UniqueID(), 0);
}

TEST(DataSetCacheRowTest, FloatsWithoutDisplayFormatShowTwoDecimalsAndThousands)
{
    TMemDataSet ds;
    ds.AddField(u"Betrag"_s, ftFloat);
    ds.AddField(u"Preis"_s, ftCurrency);
    // The percent sign is plain text in this format and does not multiply: 12.25 shows as "12,3
    // %".
    ds.AddField(u"Quote"_s, ftFloat).SetDisplayFormat(u"0.0 %"_s);
    const struct
    {
        double betrag, preis, quote;
        QString betragText, preisText, quoteText;
    } rows[] = {
        {1234.5, 99, 12.25, u"1.234,50"_s, u"99,00"_s, u"12,3 %"_s},
        {-1234567.891, 0.5, 0, u"-1.234.567,89"_s, u"0,50"_s, u"0,0 %"_s},
        {0, 1e6, 100, u"0,00"_s, u"1.000.000,00"_s, u"100,0 %"_s},
    };
    for (const auto &r : rows)
        ds.AppendRecord({r.betrag, r.preis, r.quote});
    TDataSetCache cache(&ds);
    cache.CacheRows();
    ASSERT_FALSE(ds.Active()); // as after every caching: the owner is closed again
    ASSERT_EQ(cache.Count(), int(std::size(rows)));
    for (int i = 0; i < cache.Count(); ++i) {
        SCOPED_TRACE(i);
        const auto &r = rows[i];
        // kept column by column and as a row object: the same texts
        EXPECT_EQ(cache.GetAsString(i, 0), r.betragText);
        EXPECT_EQ(cache.GetAsString(i, 1), r.preisText);
        EXPECT_EQ(cache.GetAsString(i, 2), r.quoteText);
        EXPECT_EQ(cache[i]->GetAsString(0), r.betragText);
        EXPECT_EQ(cache[i]->GetAsString(1), r.preisText);
        EXPECT_EQ(cache[i]->GetAsString(2), r.quoteText);
    }
}

// Three things shape the result: the filter drops IDs 21 to 25, the handler refuses ID 3, and the
// field's text handler replaces the code. 19 rows remain of 25.
TEST_F(DataSetCacheTest, FilterVetoTextsAndProgressWhileCaching)
{
    TMemDataSet many;
    many.AddField(u"ID"_s, ftInteger);
    many.AddField(u"Text"_s, ftString, 40);
    many.AddField(u"Code"_s, ftInteger);
    // Row 2 gets a text with a line break, which matters for the clipboard at the end. The code is
    // the ID modulo 3.
    for (int i = 1; i <= 25; ++i)
        many.AppendRecord({i, i == 2 ? kMultiLine : u"T%1"_s.arg(i), i % 3});
    many.Fields(2).SetOnGetText([](const TField &f, QString &text, bool) {
        text = u"#"_s + QString::number(f.AsInteger());
    });

    QStringList log;
    // The factory is global. The previous one is kept and put back right after the caching, since
    // the lambda refers to the local log.
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory(
        [&log] { return std::make_unique<RecordingProgress>(log); });
    TDataSetCache c(&many);
    c.FilterDef().SetFilterStr(u"[ID] <= 20"_s);
    bool cachingSeen = false;
    // Called for a row before it is stored; returning false leaves the row out.
    c.SetBeforeCacheRow([&](TDataSetCache &sender, TDataSet &dataSet) {
        cachingSeen = sender.IsCaching();
        return dataSet.Fields(0).AsInteger() != 3;
    });
    c.SetShowProgress(true);
    c.CacheRows();
    Platform::SetProgressSinkFactory(previous);

    EXPECT_TRUE(cachingSeen);
    ASSERT_EQ(c.Count(), 19);
    // ID 3 was refused, so ID 4 has moved up to index 2. Its code is 4 % 3 = 1, which the handler
    // turns into "#1".
    EXPECT_EQ(c[2]->GetAsInteger(0), 4);
    EXPECT_EQ(c[2]->Data[2], QVariant(u"#1"_s)); // the field's text handler
    EXPECT_EQ(log,
              (QStringList{u"start 100 Daten laden..."_s, u"step 1"_s, u"step 1"_s, u"finish"_s}));

    // From here on the values are kept as texts, so the ID becomes "1". With the progress switched
    // off the log must stay at its four entries.
    c.SetCacheAsStrings(true);
    c.SetShowProgress(false);
    c.CacheRows();
    EXPECT_EQ(c[0]->Data[0], QVariant(u"1"_s));
    EXPECT_EQ(log.size(), 4);

    c.FilterDef().SetFilterStr(u"[ID] <= 2"_s);
    c.CacheRows();
    c.CachedRowsToClipboard();
    // Each value is followed by a tab and each row by CR LF. The line break inside the text is
    // replaced by a dot between blanks, as it would otherwise split the row in two.
    EXPECT_EQ(TestSupport::ClipboardText(),
              u"1\tT1\t#1\t\r\n2\tZeile 1\u00a0\u00b7 Zeile 2\t#2\t\r\n"_s);
}

TEST(DataSetCacheOpenTest, AQueryJustOpenedIsReadWithoutRunningItAgain)
{
    TDatabase db;
    // In recording mode the statements are noted and answered by the provider below, so no server
    // is needed and the number of opens can be counted.
    db.SetRecording(true);
    db.SetResultProvider([](const TRecordedStatement &) {
        return TScriptedResult::Rows({{u"ID"_s, ftInteger, 0}, {u"Name"_s, ftString, 20}},
                                     {{1, u"Apfel"_s}, {2, u"Birne"_s}, {3, u"Kirsche"_s}});
    });
    const auto opens = [&db] {
        int n = 0;
        for (const TRecordedStatement &s : db.Recorded())
            n += s.kind == TRecordedStatement::Open ? 1 : 0;
        return n;
    };
    TQuery q(&db);
    q.SQL().Add(u"SELECT ID, Name FROM Obst"_s);
    TDataSetCache cache(&q);
    // An open query is read as it stands only if the caller says so, it is still on its first row
    // and the filter leaves its text alone. In the other cases it is opened anew, which gives 2
    // with the caller's own open.
    const struct
    {
        const char *what;
        bool openFirst, moveOn, filter, justOpened;
        int opens;
    } cases[] = {
        {"opened by the caller for this read", true, false, false, true, 1},
        {"the default opens afresh", true, false, false, false, 2},
        {"not open yet", false, false, false, true, 1},
        {"already moved past the first row", true, true, false, true, 2},
        {"a filter that changes the text", true, false, true, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts its own opens only.
        db.ClearRecorded();
        cache.FilterDef().SetFilterStr(c.filter ? u"[ID] >= 2"_s : QString());
        if (c.openFirst)
            q.Open();
        if (c.moveOn)
            q.Next();
        cache.CacheRows(c.justOpened);
        EXPECT_EQ(opens(), c.opens);
        // all three rows (the filter is kept in the text, the scripted rows ignore it)
        ASSERT_EQ(cache.Count(), c.filter ? 2 : 3);
        // The scripted result still contains ID 1 when a filter is set. The record test removes it
        // while caching, so "Birne" comes first.
        EXPECT_EQ(cache.GetAsString(0, 1), c.filter ? u"Birne"_s : u"Apfel"_s);
        // Whoever opened the query, caching leaves it closed and with its original text.
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(q.SQL().Lines(), QStringList{u"SELECT ID, Name FROM Obst"_s});
    }
}

// --- on the engines: the filter in the SQL, refreshing and failures ---------------------------

class DataSetCacheEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        const QString connection = TestSupport::EngineConnection(QString::fromLatin1(GetParam()),
                                                                 u"cachedb"_s, u"cache.db"_s);
        // An engine that cannot be reached is a failure and not a skipped test, so it cannot go
        // unnoticed.
        if (connection.isEmpty())
            GTEST_FAIL() << "no server";
        db.SetLoginPrompt(false);
        db.SetConnectionString(connection);
        db.Open();
        // A run that broke off may have left a table under the same process number.
        db.Execute(T(u"DROP TABLE IF EXISTS h12_cache"_s));
        db.Execute(
            T(u"CREATE TABLE h12_cache (ID INTEGER, Name VARCHAR(40), Betrag DOUBLE PRECISION)"_s));
        db.Execute(T(u"INSERT INTO h12_cache VALUES (1, 'Apfel', 5), (2, 'Birne', 20), "
                     u"(3, 'Kirsche', 30), (4, 'Pflaume', 40), (5, 'Quitte', 50)"_s));
    }
    void TearDown() override
    {
        // TearDown() also runs when SetUp() gave up before opening the database, and then there is
        // nothing to drop.
        if (db.Connected())
            db.Execute(T(u"DROP TABLE IF EXISTS h12_cache"_s));
    }

    // One table per process: tests of several processes share the server's database.
    QString T(QString sql) const { return sql.replace(u"h12_cache"_s, table); }

    TDatabase db;
    // SetUp() and the tests write the short name, and T() replaces it with this one. An SQL text
    // that is not passed through T() misses the table.
    QString table = u"h12_cache_"_s + QString::number(QCoreApplication::applicationPid());
};

// RefreshRow() reads one record by its key and brings the cache into line with it: a changed
// record is updated, a new one appended and a vanished one removed. It returns true only when a
// cached row was removed.
TEST_P(DataSetCacheEngineTest, RefreshAndEraseFollowTheDatabase)
{
    TQuery query(&db);
    const QStringList sql = {T(u"SELECT ID, Name, Betrag FROM h12_cache"_s),
                             u"WHERE Name <> 'Pflaume' OR ID = 4"_s, u"ORDER BY ID"_s};
    query.SQL().Assign(sql);
    TDataSetCache cache(&query);
    // The filter is added to the SQL for the time of the reading only. Row 1 falls out because its
    // amount is 5; the query's three lines must be the same afterwards.
    cache.FilterDef().SetFilterStr(u"[Betrag] >= 10~AND~[Name] {.} \"e\""_s);
    cache.CacheRows();
    EXPECT_EQ(query.SQL().Lines(), sql);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(ids(cache), (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(cache.GetColumnType(2), sctNumeric);

    db.Execute(T(u"UPDATE h12_cache SET Name = 'Birnen', Betrag = 21.5 WHERE ID = 2"_s));
    EXPECT_FALSE(cache.RefreshRow(0, 2));
    EXPECT_EQ(cache[0]->GetAsString(1), u"Birnen"_s);
    EXPECT_EQ(cache[0]->GetAsFloat(2), 21.5);
    // The refresh changes the values within the existing row, so its identifier stays valid for
    // whoever remembered it.
    EXPECT_EQ(cache[0]->UniqueID(), 1);
    EXPECT_EQ(query.SQL().Lines(), sql);
    EXPECT_FALSE(cache.IsCaching());

    // the key condition binds to the whole old condition, not to its first part
    db.Execute(T(u"UPDATE h12_cache SET Name = 'Pflaume' WHERE ID = 3"_s));
    // The query's condition is Name <> 'Pflaume' OR ID = 4. Adding the key with AND but without
    // brackets would let row 4 answer for row 3; in brackets nothing is found and row 3 goes.
    EXPECT_TRUE(cache.RefreshRow(0, 3));
    EXPECT_EQ(ids(cache), (QList<int>{2, 4, 5}));

    db.Execute(T(u"INSERT INTO h12_cache VALUES (6, 'Zitrone', 60)"_s));
    EXPECT_FALSE(cache.RefreshRow(0, 6));
    // The new row is appended at the end and not put in its place by ORDER BY; here the two happen
    // to agree.
    EXPECT_EQ(ids(cache), (QList<int>{2, 4, 5, 6}));
    // identifiers are never given twice, also after a row was dropped
    EXPECT_EQ(cache[3]->UniqueID(), 5);
    EXPECT_EQ(cache.FindByID(5), 3);
    EXPECT_EQ(cache.FindByID(4), 2);

    db.Execute(T(u"DELETE FROM h12_cache WHERE ID = 5"_s));
    EXPECT_TRUE(cache.RefreshRow(0, 5));
    // The return value tells of a removal only, so a second call for the same missing record gives
    // false.
    EXPECT_FALSE(cache.RefreshRow(0, 5)); // nothing cached, nothing there
    cache.EraseRow(0, 4);
    EXPECT_EQ(ids(cache), (QList<int>{2, 6}));

    // a query without WHERE but with ORDER BY and GROUP BY
    const QStringList grouped = {
        T(u"SELECT ID, MAX(Name) AS Name FROM h12_cache GROUP BY ID ORDER BY ID"_s)};
    query.SQL().Assign(grouped);
    TDataSetCache byGroup(&query);
    byGroup.CacheRows();
    // The table now holds the IDs 1, 2, 3, 4 and 6. The first cache's filter does not apply to
    // this one.
    EXPECT_EQ(byGroup.Count(), 5);
    db.Execute(T(u"UPDATE h12_cache SET Name = 'Birne' WHERE ID = 2"_s));
    // A key condition cannot simply be put into a grouped query, so the row has to be found in the
    // whole result. From outside the refresh must behave the same.
    EXPECT_FALSE(byGroup.RefreshRow(0, 2));
    EXPECT_EQ(byGroup[1]->GetAsString(1), u"Birne"_s);
    EXPECT_EQ(query.SQL().Lines(), grouped);
}

// A condition appended to a line that ends in a "--" comment would be part of the comment and the
// query would return every row. The three texts put such a comment at the places where a condition
// may be inserted.
TEST_P(DataSetCacheEngineTest, RefreshKeepsItsConditionOutOfLineComments)
{
    const QStringList head = {T(u"SELECT ID, Name, Betrag FROM h12_cache -- alle Sorten"_s)};
    const QList<QStringList> texts = {
        head,
        {head[0], u"ORDER BY ID -- nach Nummer"_s},
        {head[0], u"WHERE Betrag > 1 -- nicht umsonst"_s, u"ORDER BY ID"_s},
    };
    for (const QStringList &sql : texts) {
        SCOPED_TRACE(sql.join(u" | "_s).toStdString());
        // The table lives through the whole loop, so the name changed by the previous text is set
        // back first.
        db.Execute(T(u"UPDATE h12_cache SET Name = 'Kirsche' WHERE ID = 3"_s));
        TQuery query(&db);
        query.SQL().Assign(sql);
        TDataSetCache cache(&query);
        cache.CacheRows();
        ASSERT_EQ(cache.Count(), 5);
        db.Execute(T(u"UPDATE h12_cache SET Name = 'Sauerkirsche' WHERE ID = 3"_s));
        EXPECT_FALSE(cache.RefreshRow(0, 3));
        const int row = cache.FindByID(3);
        ASSERT_GE(row, 0);
        // Had the condition been lost, the first record of the table could have been taken for the
        // one wanted; the ID shows that it was not.
        EXPECT_EQ(cache.GetAsInteger(row, 0), 3);
        EXPECT_EQ(cache.GetAsString(row, 1), u"Sauerkirsche"_s);
        EXPECT_EQ(cache.Count(), 5);
        EXPECT_EQ(query.SQL().Lines(), sql);
    }
}

// An open that fails must not leave the filter in the SQL, the caching state switched on or old
// rows that look current.
TEST_P(DataSetCacheEngineTest, FailedOpensLeaveTheTextAndNoRows)
{
    TQuery query(&db);
    query.SQL().Add(T(u"SELECT ID, Name FROM h12_cache ORDER BY ID"_s));
    TDataSetCache cache(&query);
    cache.CacheRows();
    ASSERT_EQ(cache.Count(), 5);

    const QStringList broken = {u"SELECT ID, Name FROM h12_fehlt"_s};
    query.SQL().Assign(broken);
    cache.FilterDef().SetFilterStr(u"[ID] > 1"_s);
    EXPECT_THROW(cache.CacheRows(), EDatabaseError);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.IsCaching());
    EXPECT_FALSE(cache.Valid());
    // The filter had already been worked into the text when the open failed; the text must be put
    // back on this way out too.
    EXPECT_EQ(query.SQL().Lines(), broken);
    EXPECT_THROW(cache.RefreshRow(0, 1), EDatabaseError);
    EXPECT_EQ(query.SQL().Lines(), broken);
    EXPECT_FALSE(cache.IsCaching());

    TMemDataSet mem;
    TDataSetCache notAQuery(&mem);
    // Caught by hand because the message is to be compared as well as the type. Without an
    // exception the ADD_FAILURE line reports it.
    try {
        notAQuery.RefreshRow(0, 1);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"TDataSetCache.RefreshRow(): Owner is not a TQuery"_s);
    }
}

// The filter works twice, as a condition in the SQL and as a test of each record. The SQL may let
// too many rows through but never too few, since the record test can only remove. The cached rows
// must equal those of the record test alone.
TEST_P(DataSetCacheEngineTest, FilteredRowsAreTheRecordTestsRows)
{
    // The engine's collation (SQLite: by code; MariaDB: case-blind, trailing blanks
    // ignored) and its NULLs must not cut rows the record test keeps.
    const QString texts = T(u"h12_cache_texte"_s);
    db.Execute(u"DROP TABLE IF EXISTS "_s + texts);
    db.Execute(u"CREATE TABLE "_s + texts +
               u" (ID INTEGER, Name VARCHAR(40), Note VARCHAR(40), Betrag DOUBLE PRECISION)"_s);
    // Drops the table however the test ends, also when an error is thrown on the way.
    const auto dropTexts = qScopeGuard([&] { db.Execute(u"DROP TABLE IF EXISTS "_s + texts); });
    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO "_s + texts + u" VALUES (:ID, :NAME, :NOTE, :BETRAG)"_s);
    const QVariant null;
    // The rows pair up what engines like to equate: umlauts with base letters, upper with lower
    // case, "Leer" with "Leer ", and null with empty text, blank or 0.
    const QList<QVariantList> rows = {
        {1, kUmlautFirst, u"a"_s, 5.0},  {2, u"apfel"_s, null, null},
        {3, u"Birne"_s, u""_s, 0.0},     {4, u"Müller"_s, u"x"_s, 10.0},
        {5, kUpperCase, null, -3.0},     {6, u"müller"_s, u" "_s, 7.5},
        {7, u"Leer"_s, u"b"_s, null},    {8, kTrailingBlank, u""_s, 0.0},
        {9, u""_s, null, 20.0},          {10, null, u"c"_s, 5.0},
        {11, u"ähnlich"_s, u"d"_s, 1.0}, {12, u"zebra"_s, null, 100.0},
    };
    for (const QVariantList &row : rows) {
        ins.ParamByName(u"ID"_s).SetAsInteger(row[0].toInt());
        const char16_t *names[] = {u"NAME", u"NOTE", u"BETRAG"};
        // Column 0 is the ID, set above; columns 1 to 3 use names[c - 1]. A null needs Clear(),
        // because an empty text is a value of its own in this test.
        for (int c = 1; c < 4; ++c) {
            TParam &param = ins.ParamByName(QString::fromUtf16(names[c - 1]));
            if (row[c].isNull())
                param.Clear();
            else if (c == 3)
                param.SetAsFloat(row[c].toDouble());
            else
                param.SetAsString(row[c].toString());
        }
        ins.ExecSQL();
    }

    // Each comparison is tried plain or negated on texts and numbers. The negated ones matter most
    // for nulls: SQL gives "unknown" for them either way, while the record test has to decide yes
    // or no.
    const char16_t *filters[] = {
        u"[Name] < \"b\"",
        u"[Name] > \"ä\"",
        u"[Name] >= \"M\"",
        u"*NOT*[Name] < \"m\"",
        u"[Name] <= \"Leer\"",
        u"[Name] <> \"Müller\"",
        u"[Name] <> \"Leer\"",
        u"*NOT*[Name] = \"Müller\"",
        u"*NOT*[Name] = \"Leer \"",
        u"[Name] = \"Müller\"",
        u"[Name] = \"Leer\"",
        u"[Name] = \"\"",
        u"[Name] NULL \"\"",
        u"[Note] ZERO \"\"",
        u"*NOT*[Note] ZERO \"\"",
        u"[Note] = \"\"",
        u"[Note] <> \"a\"",
        u"[Betrag] ZERO 0",
        u"*NOT*[Betrag] ZERO 0",
        u"[Betrag] < 6",
        u"[Betrag] <> 5",
        u"*NOT*[Betrag] = 5",
        u"[Betrag] >= 5",
        u"[Name] = \"Leer\"~OR~[Betrag] < 0",
        u"[Name] <> \"Müller\"~AND~[Note] ZERO \"\"",
    };
    TQuery query(&db);
    const QStringList sql = {u"SELECT ID, Name, Note, Betrag FROM "_s + texts, u"ORDER BY ID"_s};
    for (const char16_t *filter : filters) {
        const QString text = QString::fromUtf16(filter);
        SCOPED_TRACE(text.toStdString());
        query.SQL().Assign(sql);
        TDataSetFilterDef def;
        def.SetFilterStr(text);
        // The yardstick: the query is read without any filter in its text and each record is
        // judged by the definition alone.
        QList<int> byRecord;
        for (query.Open(); !query.Eof(); query.Next())
            if (def.RecordOK(&query))
                byRecord.append(query.Fields(0).AsInteger());
        // The cache starts from a closed query, so that it opens it itself with the filter in the
        // text.
        query.Close();

        TDataSetCache cache(&query);
        cache.FilterDef().SetFilterStr(text);
        cache.CacheRows();
        EXPECT_EQ(ids(cache), byRecord);
        EXPECT_EQ(query.SQL().Lines(), sql);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataSetCacheEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Names the tests after their engine instead of by number, so a
                             // failure shows at once which one is concerned.
                             return std::string(info.param);
                         });

// --- rows kept column by column ----------------------------------------------------------

TEST(DataSetCacheStoreTest, StoredRowsReadAsTheirRowObjects)
{
    TMemDataSet ds;
    ds.AddField(u"I"_s, ftInteger);
    ds.AddField(u"L"_s, ftLargeint);
    ds.AddField(u"F"_s, ftFloat).SetDisplayFormat(u"0.0"_s);
    ds.AddField(u"B"_s, ftBoolean);
    ds.AddField(u"D"_s, ftDate);
    ds.AddField(u"T"_s, ftTime);
    ds.AddField(u"DT"_s, ftDateTime);
    ds.AddField(u"S"_s, ftString, 40);
    ds.AddField(u"M"_s, ftMemo);
    const QVariant null;
    // An ordinary row, one of nulls only, one with negative and earliest values and one with late
    // dates and a text that reads as a number. 2 to the power of 40 does not fit into 32 bits and
    // would show a narrowing.
    const QList<QVariantList> rows = {
        {7, qlonglong(1) << 40, 2.25, true, QDate(2024, 2, 29), QTime(13, 45, 10),
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), u"Straße"_s, kMultiLine},
        {null, null, null, null, null, null, null, null, null},
        {-3, qlonglong(-5), -0.5, false, QDate(1900, 1, 1), QTime(0, 0, 1),
         QDateTime(QDate(2024, 1, 1), QTime(0, 0)), u"5 €"_s, QString()},
        {42, qlonglong(0), 1e9, true, QDate(2099, 12, 31), QTime(23, 59, 59),
         QDateTime(QDate(1999, 6, 15), QTime(12, 0)), u"12,5"_s, u"x"_s},
    };
    for (const QVariantList &r : rows)
        ds.AppendRecord(r);
    TDataSetCache cache(&ds);
    cache.CacheRows();
    ASSERT_EQ(cache.Count(), rows.size());

    // first by row index, with no row object made ...
    struct Read
    {
        QVariant value;
        QString text;
        double number;
        bool null;
        QString integer;
        // The defaulted comparison covers each member, so a later addition to Read takes part
        // without further work.
        bool operator==(const Read &) const = default;
    };
    // Goes one field beyond the range on both sides, from -1 to FieldCount(). With nine fields
    // that makes eleven reads a row, and invalid indexes must also agree in both forms.
    auto readAll = [&](const std::function<Read(int row, int field)> &read) {
        QList<Read> all;
        for (int row = 0; row < cache.Count(); ++row)
            for (int field = -1; field <= ds.FieldCount(); ++field)
                all << read(row, field);
        return all;
    };
    // Turns the conversion error into a value, so that both ways can be compared even where
    // reading an integer throws.
    auto integerOf = [](const std::function<int()> &f) {
        try {
            return QString::number(f());
        } catch (const EConvertError &) {
            return u"error"_s;
        }
    };
    // Must run before anything uses cache[row], which creates row objects and would change what is
    // being tested.
    const QList<Read> byIndex = readAll([&](int row, int field) {
        return Read{cache.Value(row, field), cache.GetAsString(row, field),
                    cache.GetAsFloat(row, field), cache.IsNull(row, field),
                    integerOf([&] { return cache.GetAsInteger(row, field); })};
    });
    EXPECT_EQ(cache.Value(0, 7), QVariant(u"Straße"_s));
    EXPECT_EQ(cache.Value(2, 7), QVariant(u"5 €"_s));
    EXPECT_EQ(cache.Value(0, 1).typeId(), QMetaType::LongLong);
    EXPECT_EQ(cache.GetAsString(0, 2), u"2,3"_s); // by the field's display format
    // ... then the same through the row objects, which hold the dataset's own values
    const QList<Read> byObject = readAll([&](int row, int field) {
        const TDataSetCacheItem &item = *cache[row];
        return Read{item.InvalidIndex(field) ? QVariant() : item.Data[field],
                    item.GetAsString(field), item.GetAsFloat(field),
                    item.InvalidIndex(field) || item.Data[field].isNull(),
                    integerOf([&] { return item.GetAsInteger(field); })};
    });
    ASSERT_EQ(byIndex.size(), byObject.size());
    // The message works the position out of the running number: with eleven reads a row, i = 25 is
    // row 2 and field 25 % 11 - 1 = 2.
    for (qsizetype i = 0; i < byIndex.size(); ++i)
        EXPECT_TRUE(byIndex[i] == byObject[i])
            << "row " << i / (ds.FieldCount() + 2) << ", field " << i % (ds.FieldCount() + 2) - 1
            << ": " << byIndex[i].text.toStdString() << " / " << byObject[i].text.toStdString();
    // Opening puts the dataset on its first record, so its fields can be compared with row 0 of
    // the cache in value and type.
    ds.Open();
    for (int field = 0; field < ds.FieldCount(); ++field)
        EXPECT_EQ(cache[0]->Data[field], ds.Fields(field).Value()) << field;
}

// The same operations as on row objects, but done by index on the stored form.
TEST(DataSetCacheStoreTest, TagsUniqueIDsAndSwapsOfStoredRows)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    for (int i = 1; i <= 5; ++i)
        ds.AppendRecord({i});
    TDataSetCache cache(&ds);
    cache.CacheRows();
    cache.SetTagOf(1, 11);
    cache.Swap(1, 3); // values and tags move, identifiers stay
    EXPECT_EQ(cache.GetAsInteger(3, 0), 2);
    EXPECT_EQ(cache.TagOf(3), 11);
    EXPECT_EQ(cache.TagOf(1), 0);
    EXPECT_EQ(cache.UniqueIDOf(1), 2);
    EXPECT_EQ(cache.UniqueIDOf(3), 4);
    // The row had one value. Writing to index 2 extends it to three; the other rows stay as they
    // are.
    cache.SetAsString(4, 2, u"neu"_s); // grows the row
    EXPECT_EQ(cache.ValueCount(4), 3);
    EXPECT_EQ(cache.GetAsString(4, 2), u"neu"_s);
    EXPECT_EQ(cache[4]->Data.size(), 3);
    cache.Delete(0);
    EXPECT_EQ(cache.Count(), 4);
    // Identifier 4 stood at index 3 and has moved up by one with the deletion.
    EXPECT_EQ(cache.FindByID(4), 2);
    EXPECT_EQ(cache.GetAsString(9, 0), QString());
    EXPECT_TRUE(cache.IsNull(-1, 0));
}

TEST(DataSetCacheStoreTest, CachingStopsWhenAsked)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    for (int i = 1; i <= 2000; ++i)
        ds.AppendRecord({i});
    TDataSetCache cache(&ds);
    QList<int> told;
    cache.SetOnCaching([&](TDataSetCache &sender, int read) {
        told << read;
        EXPECT_TRUE(sender.IsCaching());
        // Asked after every 256 rows: 256 < 512 goes on, 512 < 512 is false and stops. The rows
        // read so far stay in the cache.
        return read < 2 * TDataSetCache::CachingEventInterval;
    });
    cache.CacheRows();
    EXPECT_EQ(told, (QList<int>{256, 512}));
    EXPECT_EQ(cache.Count(), 512);
    EXPECT_TRUE(cache.Stopped());
    EXPECT_FALSE(cache.IsCaching());
    EXPECT_FALSE(ds.Active());
    cache.SetOnCaching({});
    cache.CacheRows();
    EXPECT_EQ(cache.Count(), 2000);
    // The mark belongs to the last caching only; a complete run clears it.
    EXPECT_FALSE(cache.Stopped());

    // the progress display's cancel button
    class Cancelling : public Platform::IProgressSink
    {
    public:
        void Start(int, QString) override {}
        void Step(int) override { ++steps; }
        void Finish() override {}
        // Says yes from the third step on. One step stands for ten rows, hence the 30 rows
        // expected below.
        bool Cancelled() override { return steps >= 3; }
        int steps = 0;
    };
    const Platform::ProgressSinkFactory previous =
        Platform::SetProgressSinkFactory([] { return std::make_unique<Cancelling>(); });
    cache.SetShowProgress(true);
    cache.CacheRows();
    Platform::SetProgressSinkFactory(previous);
    EXPECT_EQ(cache.Count(), 30);
    EXPECT_TRUE(cache.Stopped());
}

// The sort works with prepared keys while the text comparison works on the texts themselves.
// Random texts are to show that both agree, in both directions and for small and large numbers of
// rows.
TEST(DataSetCacheSortTest, TextOrderAgreesWithTheTextComparisonAtAnySize)
{
    // Mixes case, umlauts, accents, digits, punctuation and signs outside Latin-1. The two
    // combining marks can land behind any character or at the start of a text.
    const QString alphabet =
        u"aAbBoOuUzZäÄöÖüÜßéÉèê e\u0301u\u0308 ,.-_/0189()&'\u00a0\u20ac\u0142xyzZ"_s;
    QRandomGenerator random(7);
    for (const int count : {300, 30000}) { // the larger sort makes its keys on several threads
        for (const bool ascending : {true, false}) {
            TDataSetCache cache(nullptr);
            for (int i = 0; i < count; ++i) {
                QString text;
                // Draws 0 to 6 characters, so empty texts and equal ones occur too.
                for (int k = random.bounded(7); k > 0; --k)
                    text += alphabet[random.bounded(alphabet.size())];
                auto row = std::make_unique<TDataSetCacheItem>();
                // Every seventeenth row is null, to be kept apart from the empty texts.
                row->Data = {i % 17 == 0 ? QVariant() : QVariant(text)};
                cache.Add(std::move(row));
            }
            cache.SetColumnType(0, sctString);
            cache.SetSortOrder({key(0, ascending)});
            int wrong = 0;
            for (int i = 1; i < cache.Count(); ++i) {
                const bool nullA = cache.IsNull(i - 1, 0);
                const bool nullB = cache.IsNull(i, 0);
                int c = 0;
                // A null comes before any text and equals another null; the text comparison itself
                // never sees one.
                if (nullA || nullB)
                    c = nullA == nullB ? 0 : (nullA ? -1 : 1);
                else
                    c = CompareStrEmptyLast(cache.GetAsString(i - 1, 0) + u' ',
                                            cache.GetAsString(i, 0) + u' ');
                // For descending order the sign is turned round. All wrong pairs are counted but
                // only the first three are written out, as 30000 rows could flood the log.
                if ((ascending ? c : -c) > 0 && ++wrong <= 3)
                    ADD_FAILURE() << count << (ascending ? " up: " : " down: ")
                                  << cache.GetAsString(i - 1, 0).toStdString() << " / "
                                  << cache.GetAsString(i, 0).toStdString();
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(DataSetCacheSortTest, TextsOrderByTheCollationOfTheRegionalSettings)
{
    const struct
    {
        const char *locale;
        QStringList order;
    } cases[] = {
        {"de_DE", {u"apfel"_s, u"Ärger"_s, u"Zebra"_s}},
        {"C", {u"apfel"_s, u"Zebra"_s, u"Ärger"_s}}, // character codes, without case
    };
    for (const auto &c : cases) {
        TFormatSettings settings = TFormatSettings::German();
        settings.CollationLocale = QString::fromLatin1(c.locale);
        // The settings hold for the whole process. They must be in place before the sort, which
        // takes its collation from them.
        SetFormatSettings(settings);
        TDataSetCache cache(nullptr);
        for (const QString &w : {u"Zebra"_s, u"Ärger"_s, u"apfel"_s}) {
            auto row = std::make_unique<TDataSetCacheItem>();
            row->Data = {w};
            cache.Add(std::move(row));
        }
        cache.SetColumnType(0, sctString);
        cache.SetSortOrder({key(0)});
        QStringList order;
        for (int i = 0; i < cache.Count(); ++i)
            order << cache.GetAsString(i, 0);
        EXPECT_EQ(order, c.order) << c.locale;
        // The plain comparison has to follow the same settings as the sort, or a list and a search
        // in it would disagree.
        EXPECT_LT(AnsiCompareText(c.order[0], c.order[1]), 0) << c.locale;
        EXPECT_LT(AnsiCompareText(c.order[1], c.order[2]), 0) << c.locale;
    }
    // Puts the German settings back for the tests that follow.
    SetFormatSettings(TFormatSettings::German());
}

// The key condition goes directly after WHERE, and the old condition follows in brackets so that
// an OR in it cannot escape. Words inside a text literal or a sub-query do not count. Grouped or
// united results cannot be narrowed this way and are refused.
TEST(DataSetCacheSortTest, SingleRecordQueries)
{
    const struct
    {
        const char *what;
        QString sql;
        QString expected; // empty: only the whole result can be read
    } cases[] = {
        {"no condition", u"SELECT ID, NAME FROM T"_s, u"SELECT ID, NAME FROM T WHERE  ID = :P"_s},
        {"a condition with OR is bracketed", u"SELECT ID FROM T WHERE A = 1 OR B = 2 ORDER BY ID"_s,
         u"SELECT ID FROM T WHERE ID = :P AND ( A = 1 OR B = 2) ORDER BY ID"_s},
        {"lower case, line breaks", u"select ID from T\r\nwhere A = 'where'\r\norder by 1\r\n"_s,
         u"select ID from T\r\nwhere ID = :P AND ( A = 'where')\r\norder by 1\r\n"_s},
        {"ORDER BY without WHERE", u"SELECT ID FROM T ORDER BY ID"_s,
         u"SELECT ID FROM T WHERE  ID = :P ORDER BY ID"_s},
        {"a grouping inside a sub-query",
         u"SELECT ID FROM T WHERE ID IN (SELECT X FROM U GROUP BY X)"_s,
         u"SELECT ID FROM T WHERE ID = :P AND ( ID IN (SELECT X FROM U GROUP BY X))"_s},
        {"GROUP BY", u"SELECT ID, MAX(A) FROM T GROUP BY ID"_s, QString()},
        {"HAVING", u"SELECT ID FROM T WHERE A > 0 HAVING COUNT(*) > 1"_s, QString()},
        {"UNION", u"SELECT ID FROM T UNION SELECT ID FROM U"_s, QString()},
    };
    for (const auto &c : cases) {
        // Works on a copy because the function rewrites its argument. When it refuses, the text
        // must come back unchanged.
        QString sql = c.sql;
        const bool single = SingleRecordSQL(sql, u"ID"_s, u"P"_s);
        EXPECT_EQ(single, !c.expected.isEmpty()) << c.what;
        EXPECT_EQ(sql, single ? c.expected : c.sql) << c.what;
    }
}
