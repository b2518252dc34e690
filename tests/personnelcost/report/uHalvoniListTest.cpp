/*
 * Exercises the evaluation list behind a personnel cost report: filing records, summing them,
 * filtering, naming groups and feeding the report grid. Most tests build a key and a data row with
 * the helpers, hand both to AddSorted and read the result back through Items and GetSums. An entry
 * stands for one key; below it lie its periods, and below those the data rows. The texts of a
 * key's fields decide both its place and whether two records share an entry, so many checks turn
 * on exact texts. Master data lists and format settings are shared by the whole process and are
 * therefore reset or restored around their use.
 */
#include "personnelcost/report/uHalvoniList.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniFilterLists.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;
using HalvoniPanelDefs::waPersonalNrCount;
using HalvoniPanelDefs::waQuantity;
using HalvoniPanelDefs::waValue;

namespace {

// A key field of integer form.
std::unique_ptr<ThvFieldListItem> intField(const QString &name, qint64 v)
{
    auto f = std::make_unique<ThvFieldListItem>();
    f->FieldName = name;
    f->FieldType = ftInteger;
    f->SetAsInteger(v);
    return f;
}

// The fields become the key's levels in the order given, so the first pair is the outermost group.
// Amounts travel on the key as well as on the row; tests that check sums give both the same
// figures. The mark amount follows from the fixed rate of 1.95583 marks per euro: 100 euro become
// 195.583.
std::unique_ptr<ThvFieldList> evalKey(std::initializer_list<std::pair<QString, qint64>> fields,
                                      double euro = 0, double quantity = 0)
{
    auto key = std::make_unique<ThvFieldList>();
    for (const auto &[name, v] : fields)
        key->Add(intField(name, v));
    key->AmountEuro = euro;
    key->AmountDM = euro * 1.95583;
    key->Quantity = quantity;
    return key;
}

// Written with designated initializers, which must follow the order of the fields here, for
// example {.firma = 1, .persnr = 7}. Fields left out keep their defaults, so records that name no
// employee all belong to company 1, number 100.
struct RowSpec
{
    int firma = 1;
    int persnr = 100;
    int lohnart = 0;
    int kst = -1;
    double euro = 0;
    double quantity = 0;
};

// The period is a separate argument because AddSorted needs it too; callers pass the same number
// to both, so that a row agrees with the period it is filed under.
std::unique_ptr<ThvDataRowListItem> evalRow(const RowSpec &s, int periode)
{
    auto r = std::make_unique<ThvDataRowListItem>();
    r->Firma = s.firma;
    r->Personalnummer = s.persnr;
    r->Lohnart = s.lohnart;
    r->Kostenstelle = s.kst;
    r->Periode = periode;
    r->AmountEuro = s.euro;
    r->AmountDM = s.euro * 1.95583;
    r->Quantity = s.quantity;
    return r;
}

// Files one record under a one-field KOSTENSTELLE key.
void fileRecord(ThvList &list, int kst, int periode, const RowSpec &s)
{
    // The copy lets the row's cost centre follow the key: a kst set by the caller in s is
    // overwritten, so key and row cannot disagree.
    RowSpec spec = s;
    spec.kst = kst;
    list.AddSorted(evalKey({{u"KOSTENSTELLE"_s, kst}}, s.euro, s.quantity), periode,
                   evalRow(spec, periode));
}

// The operation is passed as its stored code. In these tests 0 is a from-to range, 1 equality and
// 7 the exclusion of a list of values, while -1 tests nothing. AddSorted chooses the cell's place,
// so an index into the list need not match the order of the calls.
void addFilterCell(TFilterDefList &filters, const QString &field, int op, const QString &from,
                   const QString &to = QString())
{
    auto c = std::make_unique<TFilterDefListItem>();
    c->DataField = field;
    c->Operation = qint8(op);
    c->FromValue = from;
    c->ToValue = to;
    filters.AddSorted(std::move(c));
}

class EvaluationListTest : public ::testing::Test
{
protected:
    // The master data lists outlive a single test. Clearing them before and after keeps names set
    // by one test, such as those of cost centres, out of the descriptions another one reads.
    void SetUp() override { FreeMasterDataLists(); }
    void TearDown() override { FreeMasterDataLists(); }

    // The default report's range column over the list, for 2024, and a value line of
    // level 1 on entry 0.
    TPersColObjRange *rangeOverList(THalvoniGrid &grid, TPersRowObject *&row)
    {
        // The change object is a temporary that lives to the end of the full expression, so it
        // covers the whole DeleteAll call. The same holds for AddRow below. Emptying the grid
        // leaves the default columns, among which the range column is then looked up.
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        // The grid holds a plain pointer to the fixture's list. That works because the grids are
        // locals of the test bodies and are gone before the fixture is destroyed.
        grid.ValueSource = &list;
        auto *range = qobject_cast<TPersColObjRange *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
        // Periods are numbers of the form year times 100 plus month, and both ends count, so this
        // covers January to December.
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202412);
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    HalvoniPanelDefs::ptValue, HalvoniPanelDefs::pcaRight, 1);
        // AddRow appends, so the new line is the last one. SetPwHisIndex then ties it to entry 0
        // of the list, which is the entry with the smallest key and not the one filed first.
        row = grid.GetRowObject(grid.RowCount() - 1);
        row->SetPwHisIndex(0);
        return range;
    }

    ThvList list;
};

} // namespace

// An integer is written with at least 14 digits, zeros in front, and a minus sign before the
// digits, which makes a negative text 15 characters long. A float is written 14 wide with two
// decimals and blanks in front. The same number in the two forms therefore gives two different
// texts.
TEST_F(EvaluationListTest, KeyTextFormsDecideOrderAndIdentity)
{
    ThvFieldListItem f;
    f.SetAsInteger(42);
    EXPECT_EQ(f.Text, u"00000000000042"_s);
    f.SetAsInteger(-42);
    EXPECT_EQ(f.Text, u"-00000000000042"_s);
    EXPECT_EQ(f.AsInteger(), -42);
    // The magnitude of the smallest value is 9223372036854775808, which does not fit into a
    // qint64, so turning the sign first would overflow. With 19 digits it needs no zeros in front.
    f.SetAsInteger(std::numeric_limits<qint64>::min());
    EXPECT_EQ(f.Text, u"-9223372036854775808"_s);
    // 1e300 lies far outside the range of qint64, where a plain conversion would be undefined;
    // AsInteger answers 0 instead.
    f.SetAsFloat(1e300);
    EXPECT_EQ(f.AsInteger(), 0);
    f.SetAsFloat(42);
    EXPECT_EQ(f.Text, u"         42,00"_s);
    // A text that is no number resets Value, so the 42 set just before does not linger.
    f.SetAsString(u"Abt"_s);
    EXPECT_EQ(f.Value, 0);

    // Float 42, integer -42, integer 0 and integer 42 are four keys, in blank, minus and
    // digit order.
    const auto file = [this](std::unique_ptr<ThvFieldListItem> item) {
        // The key is moved into the list and the item into the key, so each call needs a fresh
        // item. The period is the same throughout, which leaves the field text as the sole
        // difference between the records.
        auto key = std::make_unique<ThvFieldList>();
        key->Add(std::move(item));
        list.AddSorted(std::move(key), 202401, evalRow({}, 202401));
    };
    file(intField(u"KOSTENSTELLE"_s, 42));
    auto asFloat = std::make_unique<ThvFieldListItem>();
    asFloat->FieldName = u"KOSTENSTELLE"_s;
    asFloat->SetAsFloat(42);
    file(std::move(asFloat));
    file(intField(u"KOSTENSTELLE"_s, 0));
    file(intField(u"KOSTENSTELLE"_s, -42));
    file(intField(u"KOSTENSTELLE"_s, 42));
    // Five records give four entries because the second integer 42 joins the first. A blank is
    // 0x20, a minus 0x2D and the digit zero 0x30, so float 42 comes before integer -42: the order
    // is that of the texts, not of the numbers.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0)->Fields[0]->Text, u"         42,00"_s);
    EXPECT_EQ(list.Items(1)->Fields[0]->Text, u"-00000000000042"_s);
    EXPECT_EQ(list.Items(2)->Fields[0]->Text, u"00000000000000"_s);
    EXPECT_EQ(list.Items(3)->Fields[0]->Text, u"00000000000042"_s);
    EXPECT_EQ(list.Items(3)->Periods[0]->DataRows.Count(), 2);
}

// Whole numbers get their float text without Format; every value must still read exactly
// as Format gives it, with the decimal separator of the current settings.
TEST_F(EvaluationListTest, FloatKeyTextsAreFormatsText)
{
    // The values step across the borders where a shortcut could differ from Format:
    // 999999999999999 has 15 digits and 1e15 has 16, -0.004 rounds to zero while negative, 2.675
    // and 42.005 have no exact binary form, and NaN and the infinities have no digits at all.
    const double values[] = {0,
                             -0.0,
                             1,
                             -1,
                             42,
                             -42,
                             1234567,
                             1e14,
                             -1e14,
                             999999999999999.0,
                             -999999999999999.0,
                             1e15,
                             -1e15,
                             1e16,
                             0.5,
                             -0.004,
                             2.675,
                             42.005,
                             1e300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // The settings are global, so they are saved here and put back after the loop. The EXPECT
    // checks carry on after a mismatch and let the loop reach that point, whereas an ASSERT would
    // return with the changed separator still in force.
    const TFormatSettings saved = FormatSettings();
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        TFormatSettings s = saved;
        s.DecimalSeparator = separator;
        SetFormatSettings(s);
        for (const double x : values) {
            ThvFieldListItem f;
            f.SetAsFloat(x);
            EXPECT_EQ(f.Text, Format(u"%14.2f"_s, {x})) << x << " " << int(separator.unicode());
            // NaN is unequal to itself, so it needs its own test; the other values must be stored
            // unrounded even though the text shows two decimals.
            EXPECT_TRUE(std::isnan(x) ? std::isnan(f.Value) : f.Value == x);
        }
    }
    SetFormatSettings(saved);
    ThvFieldListItem f;
    f.SetAsFloat(-7);
    EXPECT_EQ(f.Text, u"         -7,00"_s);
    // With sign, separator and decimals this takes 19 characters. The width of 14 is a minimum, so
    // the text grows and nothing is cut off.
    f.SetAsFloat(-123456789012345.0);
    EXPECT_EQ(f.Text, u"-123456789012345,00"_s);
}

// Key texts are written into the item's own buffer; a copy of the text taken before must
// keep its value, and a longer or shorter text must replace the old one whole.
TEST_F(EvaluationListTest, KeyTextsReplaceTheOldTextWithoutTouchingCopies)
{
    // 99999999999999 fills the 14 digits exactly and 100000000000000 is the first to exceed them,
    // so the texts change length in both directions along the loop.
    const qint64 values[] = {0,
                             7,
                             -7,
                             99999999999999,
                             100000000000000,
                             -100000000000000,
                             std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    ThvFieldListItem f;
    // This start text has 39 characters, more than the 20 of the longest integer text, so a tail
    // left over from it would show up in the first comparison.
    f.SetAsString(u"ein recht langer Text als Ausgangspunkt"_s);
    for (const qint64 v : values) {
        const QString before = f.Text;
        const QString copy = before;
        f.SetAsInteger(v);
        // Subtracting in unsigned arithmetic wraps to the magnitude without overflow: for -7 the
        // conversion gives 2^64 - 7, and 0 minus that gives 7. It also holds for the smallest
        // qint64, whose magnitude has no positive qint64.
        const quint64 magnitude = v < 0 ? 0 - quint64(v) : quint64(v);
        const QString digits = QString::number(magnitude).rightJustified(14, u'0');
        EXPECT_EQ(f.Text, v < 0 ? u'-' + digits : digits) << v;
        EXPECT_EQ(f.Value, double(v));
        EXPECT_EQ(copy, before);
        // QString copies share their buffer until one of them is written. SetAsFloat below writes
        // the field again, and this copy is then compared with digits that were built separately,
        // so a write into a shared buffer would be noticed.
        const QString integerText = f.Text;
        // The remainder keeps the sign and has at most three digits, for example 807 for the
        // largest qint64 and -808 for the smallest. A text of 14 characters thus follows the much
        // longer integer text.
        f.SetAsFloat(double(v % 1000));
        EXPECT_EQ(f.Text, Format(u"%14.2f"_s, {double(v % 1000)}));
        EXPECT_EQ(integerText, v < 0 ? u'-' + digits : digits);
    }
}

// A key the caller keeps: taken as a new entry (left without fields), else left as it was
// for the next record. Entries come out in key order whatever order they were filed in.
TEST_F(EvaluationListTest, AKeptKeyIsTakenOnlyForANewEntry)
{
    ThvFieldList key;
    // The loop tops the key up to two fields: it adds both when the list has taken them and none
    // when the key was refused, in which case the old items are overwritten in place.
    const auto fill = [&key](qint64 a, qint64 b, double euro) {
        while (key.Count() < 2)
            key.Add(std::make_unique<ThvFieldListItem>());
        key[0]->FieldName = u"FIRMENNUMMER"_s;
        key[0]->SetAsInteger(a);
        key[1]->FieldName = u"KOSTENSTELLE"_s;
        key[1]->SetAsInteger(b);
        key.AmountEuro = euro;
    };
    fill(2, 10, 1);
    EXPECT_TRUE(list.AddSorted(key, 202401, evalRow({.euro = 1}, 202401)));
    EXPECT_EQ(key.Count(), 0);
    fill(2, 10, 2);
    // The result tells whether a new entry arose, not whether something was stored. The record
    // opens a new period under the existing key, yet the answer is false and the key keeps its
    // fields.
    EXPECT_FALSE(list.AddSorted(key, 202402, evalRow({.euro = 2}, 202402)));
    ASSERT_EQ(key.Count(), 2);
    EXPECT_EQ(key[1]->Text, u"00000000000010"_s);
    // the same key object, filled again with other values, is another entry
    fill(1, 10, 4);
    EXPECT_TRUE(list.AddSorted(key, 202401, evalRow({.euro = 4}, 202401)));
    // Entry 1/10 has since moved entry 2/10 from index 0 to 1. The record must still find it, and
    // joins the 1 already filed for 202401, giving the 9 checked below.
    fill(2, 10, 8);
    EXPECT_FALSE(list.AddSorted(key, 202401, evalRow({.euro = 8}, 202401)));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Fields.GetFirmennummer(), 1);
    EXPECT_EQ(list.Items(1)->Fields.GetFirmennummer(), 2);
    EXPECT_EQ(list.Items(1)->Fields[1]->FieldName, u"KOSTENSTELLE"_s);
    ASSERT_EQ(list.Items(1)->Periods.Count(), 2);
    EXPECT_EQ(list.Items(1)->Periods[0]->Periode, 202401);
    EXPECT_DOUBLE_EQ(list.Items(1)->Periods[0]->AmountEuro, 9);
    EXPECT_EQ(list.Items(1)->Periods[0]->DataRows.Count(), 2);
    EXPECT_DOUBLE_EQ(list.Items(1)->Periods[1]->AmountEuro, 2);
    EXPECT_DOUBLE_EQ(list.GetSums(0, 1, 0, 999999, waValue, 0), 4);
    // the entry's own amounts are not the first record's
    EXPECT_EQ(list.Items(1)->Fields.AmountEuro, 0);
}

// Texts that are equal in the byte order (characters Windows-1252 lacks all count as '?')
// are one key, however their UTF-16 differs.
TEST_F(EvaluationListTest, TextsEqualInByteOrderAreOneKey)
{
    const QString texts[] = {u"Abt \u0100"_s, u"Abt \u0101"_s, u"Abt ?"_s, u"Abt \u4e00"_s};
    std::vector<std::unique_ptr<ThvFieldList>> keys;
    for (const QString &t : texts) {
        auto key = std::make_unique<ThvFieldList>();
        auto f = std::make_unique<ThvFieldListItem>();
        f->FieldName = u"ABTEILUNG"_s;
        f->SetAsString(t);
        key->Add(std::move(f));
        key->AmountEuro = 1;
        keys.push_back(std::move(key));
    }
    // The comparison has to come before the filing loop, which moves the keys out and leaves null
    // pointers in the vector.
    for (const auto &k : keys)
        ASSERT_EQ(ThvList::CompareFields(*keys[0], *k), 0);
    for (auto &k : keys)
        list.AddSorted(std::move(k), 202401, evalRow({.euro = 1}, 202401));
    ASSERT_EQ(list.Count(), 1);
    // The entry keeps the text of the record that created it; later spellings add their amounts
    // but do not replace it.
    EXPECT_EQ(list.Items(0)->Fields[0]->Text, texts[0]);
    EXPECT_DOUBLE_EQ(list.GetSums(0, 1, 0, 999999, waValue, 0), 4);
}

// The texts are filed in exactly the reverse of the expected order, so neither keeping the filing
// order nor a UTF-16 comparison, which would put "ä" (U+00E4) before "€", can pass.
TEST_F(EvaluationListTest, TextKeysCompareInByteOrder)
{
    // Windows-1252: "Z" 0x5A < "a" 0x61 < "€" 0x80 < "ä" 0xE4; in UTF-16 "€" is U+20AC.
    for (const QString &t : {u"ä"_s, u"€"_s, u"a"_s, u"Z"_s}) {
        auto key = std::make_unique<ThvFieldList>();
        auto f = std::make_unique<ThvFieldListItem>();
        f->FieldName = u"ABTEILUNG"_s;
        f->SetAsString(t);
        key->Add(std::move(f));
        list.AddSorted(std::move(key), 202401, evalRow({}, 202401));
    }
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0)->Fields[0]->Text, u"Z"_s);
    EXPECT_EQ(list.Items(1)->Fields[0]->Text, u"a"_s);
    EXPECT_EQ(list.Items(2)->Fields[0]->Text, u"€"_s);
    EXPECT_EQ(list.Items(3)->Fields[0]->Text, u"ä"_s);
}

// Records with the same key and period add up in one period item but stay separate data rows. Cost
// centre 10 is filed last and still becomes entry 0, which makes 4711 entry 1.
TEST_F(EvaluationListTest, EqualKeyAndPeriodSumIntoOneEntry)
{
    fileRecord(list, 4711, 202401, {.euro = 100, .quantity = 2});
    fileRecord(list, 4711, 202401, {.euro = 50.5, .quantity = 1});
    fileRecord(list, 4711, 202402, {.euro = 7});
    fileRecord(list, 10, 202401, {.euro = 1});
    ASSERT_EQ(list.Count(), 2);
    const ThvListItem *e = list.Items(1);
    // The key has no company field, and the getter answers 0 for that instead of raising.
    EXPECT_EQ(e->Fields.GetFirmennummer(), 0);
    ASSERT_EQ(e->Periods.Count(), 2);
    EXPECT_EQ(e->Periods[0]->Periode, 202401);
    EXPECT_DOUBLE_EQ(e->Periods[0]->AmountEuro, 150.5);
    EXPECT_DOUBLE_EQ(e->Periods[0]->Quantity, 3);
    EXPECT_EQ(e->Periods[0]->DataRows.Count(), 2);
    // Both ends of the period range count: January gives 150.5 and February 7, together 157.5,
    // while the range 202402 to 202402 gives the 7 alone. The last argument selects the currency,
    // 0 for euro and 1 for marks.
    EXPECT_DOUBLE_EQ(list.GetSums(1, 1, 202401, 202412, waValue, 0), 157.5);
    EXPECT_DOUBLE_EQ(list.GetSums(1, 1, 202402, 202402, waValue, 0), 7);
    EXPECT_DOUBLE_EQ(list.GetSums(1, 1, 202401, 202412, waValue, 1), 157.5 * 1.95583);
    EXPECT_DOUBLE_EQ(list.GetSums(1, 1, 202401, 202412, waQuantity, 0), 3);
    // The list has entries 0 and 1, so 2 and -1 name no entry; the sum is then 0 and no exception
    // is raised.
    EXPECT_EQ(list.GetSums(2, 1, 0, 999999, waValue, 0), 0);
    EXPECT_EQ(list.GetSums(-1, 1, 0, 999999, waValue, 0), 0);

    // Through the grid's interface.
    const IHalvoniValueSource &source = list;
    EXPECT_DOUBLE_EQ(source.GetSums(1, 1, 202401, 202401, waValue, 0, nullptr), 150.5);
}

TEST_F(EvaluationListTest, PeriodZeroIsRefusedAndLeavesTheListAlone)
{
    fileRecord(list, 1, 202401, {.euro = 1});
    try {
        // Key 2 is new, so a list that inserted the entry before it looked at the period would be
        // left with a second, empty entry. The count after the catch block shows that the refusal
        // changes nothing.
        fileRecord(list, 2, 0, {.euro = 1});
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"ThvPeriodList.Add\r\nPeriode=0 ist nicht zugelassen!"_s);
    }
    EXPECT_EQ(list.Count(), 1);
}

// An employee is identified by company and number, written as "1.100", so number 100 counts once
// in company 1 and once more in company 2. Counts cannot be added over periods: January to March
// have two people each, yet the three months together have two and not six.
TEST_F(EvaluationListTest, PersonCountsCountEachEmployeeOnce)
{
    for (const int period : {202401, 202402, 202403}) {
        fileRecord(list, 5, period, {.firma = 1, .persnr = 100, .lohnart = 1000});
        fileRecord(list, 5, period, {.firma = 1, .persnr = 100, .lohnart = 2000});
        fileRecord(list, 5, period, {.firma = 2, .persnr = 100});
    }
    fileRecord(list, 5, 202405, {.firma = 1, .persnr = 7});
    EXPECT_EQ(list.GetPersonCountStrList(0, 202401, 202403), QStringList({u"1.100"_s, u"2.100"_s}));
    // The whole year adds employee 1.7 from May to the two of the first quarter, which makes 3.
    // The range starting in April sees that one alone.
    EXPECT_EQ(list.GetSums(0, 1, 202401, 202412, waPersonalNrCount, 0), 3);
    EXPECT_EQ(list.GetSums(0, 1, 202404, 202412, waPersonalNrCount, 0), 1);
    // Entry 1 does not exist; the answer is an empty list.
    EXPECT_TRUE(list.GetPersonCountStrList(1, 0, 999999).isEmpty());
}

TEST_F(EvaluationListTest, ValueFiltersAndAcrossFieldsOrWithinOne)
{
    // All records under one key; the filters look at the rows.
    ThvList one;
    // The amounts are powers of two, so a sum tells exactly which rows passed: 5 can only be the
    // first and third, 1 + 4. Without a filter the total is 31.
    const struct
    {
        int kst;
        int lohnart;
        double euro;
    } records[] = {{5, 100, 1}, {20, 100, 2}, {5, 200, 4}, {5, 300, 8}, {-3, 200, 16}};
    for (const auto &r : records)
        one.AddSorted(evalKey({{u"FIRMENNUMMER"_s, 1}}, r.euro), 202401,
                      evalRow({.lohnart = r.lohnart, .kst = r.kst, .euro = r.euro}, 202401));
    ASSERT_EQ(one.Count(), 1);

    TFilterDefList filters;
    addFilterCell(filters, u"LOHNARTENNUMMER"_s, 1, u"100"_s);
    addFilterCell(filters, u"KOSTENSTELLE"_s, 0, u"1"_s, u"10"_s);
    addFilterCell(filters, u"LOHNARTENNUMMER"_s, 1, u"200"_s);
    // This cell was added first or last, not second: AddSorted does not keep the order of the
    // calls, and cells of one field may be separated when they are added.
    ASSERT_EQ(filters[1]->DataField, u"LOHNARTENNUMMER"_s);
    // A row needs wage type 100 or 200 and a cost centre from 1 to 10. The second row fails with
    // cost centre 20, the fourth with wage type 300 and the fifth with cost centre -3, which
    // leaves 1 + 4.
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &filters), 1 + 4);
    // The filter can also be parsed once beforehand and passed in that form; both ways must give
    // the same sum.
    const ThvValueFilter parsed(filters);
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, parsed), 1 + 4);
    const bool expected[] = {true, false, true, false, false};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(one.CheckValueFilters(0, 0, filters, r), expected[r]) << r;

    TFilterDefList negative;
    addFilterCell(negative, u"KOSTENSTELLE"_s, 4, u"0"_s);
    // Among the cost centres 5, 20 and -3, just the row with -3 passes, so the bound "0" is read
    // as a number and negative values are compared with their sign.
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &negative), 16);

    // "enthält nicht" holds when none of its values matches; beside another cell of the
    // field it is one alternative
    TFilterDefList excluded;
    addFilterCell(excluded, u"LOHNARTENNUMMER"_s, 7, u"100, 200"_s);
    // The cell lists two values, and a row with either one is dropped: wage types 100 and 200 go,
    // and 300 with its 8 stays. The equality cell added next brings back the two rows of type 100,
    // worth 1 and 2.
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &excluded), 8);
    addFilterCell(excluded, u"LOHNARTENNUMMER"_s, 1, u"100"_s);
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &excluded), 1 + 2 + 8);
    // a cell without an operation tests nothing: beside it the other cells still decide
    addFilterCell(excluded, u"LOHNARTENNUMMER"_s, -1, QString());
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &excluded), 1 + 2 + 8);

    TFilterDefList empty;
    // An empty filter list means no restriction to GetSums, which returns the full 31, but
    // CheckValueFilters answers false for it. Code that tests row by row has to handle the empty
    // list itself.
    EXPECT_DOUBLE_EQ(one.GetSums(0, 1, 202401, 202401, waValue, 0, &empty), 31);
    EXPECT_FALSE(one.CheckValueFilters(0, 0, empty, 0));

    TFilterDefList unknown;
    addFilterCell(unknown, u"PERSONALNUMMER"_s, 1, u"1"_s);
    try {
        // The field names a filter may use are those the row's look-up knows. An unknown one
        // raises at this level rather than counting as a row that fails; the grid column handles
        // the same case differently.
        one.GetSums(0, 1, 202401, 202401, waValue, 0, &unknown);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(
            e.Message(),
            u"ThvDataRowListItem.FieldByNameAsInteger unknown Fieldname \"PERSONALNUMMER\""_s);
    }
}

TEST_F(EvaluationListTest, FieldDescriptionsByMode)
{
    auto centres = std::make_unique<TKostenstellenList>();
    auto c = std::make_unique<TKostenstellenListItem>();
    c->FIRMENNUMMER = 1;
    c->Nummer = 4711;
    c->Bezeichnung = u"Vertrieb"_s;
    centres->Add(std::move(c));
    // The global lists take ownership here, and TearDown releases them. The name is found by
    // company and number together, which is why the key below has a company field beside the cost
    // centre.
    MasterDataLists().KostenstellenList = std::move(centres);

    auto key = evalKey({{u"FIRMENNUMMER"_s, 1}, {u"KOSTENSTELLE"_s, 4711}, {u"ANREDE_SZ"_s, 2}});
    auto sub = std::make_unique<ThvFieldListItem>();
    // A field with this prefix brings its caption as its own text, so the description is that text
    // even when the mode asks for the value.
    sub->FieldName = u"@@Subgroup@@Nord"_s;
    sub->SetAsString(u"Region Nord"_s);
    key->Add(std::move(sub));
    auto dept = std::make_unique<ThvFieldListItem>();
    dept->FieldName = u"ABTEILUNG"_s;
    // A text of blanks alone counts as no assignment, which the description reports in words
    // instead of showing an empty group name.
    dept->SetAsString(u"  "_s);
    key->Add(std::move(dept));
    list.AddSorted(std::move(key), 202401, evalRow({}, 202401));

    // The value is shown as a plain number without the zeros of the key text, and two blanks
    // separate it from the name.
    EXPECT_EQ(list.GetFieldDescription(0, 1, aaWertBez), u"4711  Vertrieb"_s);
    EXPECT_EQ(list.GetFieldDescription(0, 1, aaNurWert), u"4711"_s);
    EXPECT_EQ(list.GetFieldDescription(0, 1, aaNurBez), u"Vertrieb"_s);
    EXPECT_EQ(list.GetFieldDescription(0, 2, aaNurBez), u"Frau"_s);
    EXPECT_EQ(list.GetFieldDescription(0, 3, aaNurWert), u"Region Nord"_s);
    EXPECT_EQ(list.GetFieldDescription(0, 4, aaNurBez), u"ohne Zuordnung"_s);
    // The key has the fields 0 to 4 and the list has one entry, so field 5 and entry 1 both lie
    // outside; each gives an empty text.
    EXPECT_EQ(list.GetFieldDescription(0, 5, aaNurBez), QString());
    EXPECT_EQ(list.GetFieldDescription(1, 0, aaNurBez), QString());
}

// A group's name comes from its first entry that has one, whichever entry of the group asks:
// the look-up reads the key's company too, which differs inside a group of a cost centre.
TEST_F(EvaluationListTest, AGroupIsNamedByItsFirstEntry)
{
    // Cost centre 100 exists in both companies under different names, so the description depends
    // on which entry of the group is used for the look-up.
    auto centres = std::make_unique<TKostenstellenList>();
    for (const auto &[firma, text] : {std::pair{1, u"Fertigung"_s}, std::pair{2, u"Montage"_s}}) {
        auto c = std::make_unique<TKostenstellenListItem>();
        c->FIRMENNUMMER = firma;
        c->Nummer = 100;
        c->Bezeichnung = text;
        centres->Add(std::move(c));
    }
    MasterDataLists().KostenstellenList = std::move(centres);
    for (const auto &[kst, firma] : {std::pair{100, 2}, std::pair{200, 1}, std::pair{100, 1}})
        list.AddSorted(evalKey({{u"KOSTENSTELLE"_s, kst}, {u"FIRMENNUMMER"_s, firma}}), 202401,
                       evalRow({}, 202401));
    ASSERT_EQ(list.Count(), 3); // 100/1, 100/2, 200/1
    // The second argument is the level: entries belong to one group when their fields from 0 up to
    // that level agree. Entries 0 and 1 share cost centre 100, so both lead to 0 at level 0, while
    // at level 1 the company separates them.
    EXPECT_EQ(list.GroupFirstEntry(1, 0), 0);
    EXPECT_EQ(list.GroupFirstEntry(1, 1), 1);
    EXPECT_EQ(list.GroupFirstEntry(2, 0), 2);
    EXPECT_EQ(list.GetFieldDescription(0, 0, aaWertBez), u"100  Fertigung"_s);
    // Entry 1 belongs to company 2 and would be called "Montage" if it were looked up by itself;
    // the group's first entry decides instead.
    EXPECT_EQ(list.GetFieldDescription(1, 0, aaWertBez), u"100  Fertigung"_s);
    EXPECT_EQ(list.GetFieldDescription(1, 1, aaNurWert), u"2"_s);
    EXPECT_EQ(list.GetFieldDescription(2, 0, aaNurBez), u"ohne Bezeichnung"_s);

    // a new entry lays the groups out anew; the group's new first entry (company 0) has no
    // name for it: the group takes the name of its first entry that has one, on every line
    list.AddSorted(evalKey({{u"KOSTENSTELLE"_s, 100}, {u"FIRMENNUMMER"_s, 0}}), 202401,
                   evalRow({}, 202401));
    // The new key 100/0 sorts to the front and moves the others up by one: the group of 100 now
    // covers entries 0 to 2, and 200/1 has become entry 3. Group starts remembered from before the
    // insertion would be wrong here.
    EXPECT_EQ(list.GroupFirstEntry(2, 0), 0);
    EXPECT_EQ(list.GroupFirstEntry(3, 0), 3);
    for (const int entry : {0, 1, 2})
        EXPECT_EQ(list.GetFieldDescription(entry, 0, aaWertBez), u"100  Fertigung"_s) << entry;
    EXPECT_EQ(list.GetFieldDescription(3, 0, aaNurBez), u"ohne Bezeichnung"_s);
    EXPECT_EQ(list.GroupFirstEntry(-1, 0), -1);
}

// The entries are 1/10, 1/20 and 2/10. Entry 0 and its successor agree in the company but not at
// level 1. The last entry has no successor and -1 is no entry, so both answer false.
TEST_F(EvaluationListTest, NextGroupIsIdenticalComparesTheOuterLevels)
{
    for (const auto &[a, b] : {std::pair{1, 10}, std::pair{1, 20}, std::pair{2, 10}})
        list.AddSorted(evalKey({{u"FIRMENNUMMER"_s, a}, {u"KOSTENSTELLE"_s, b}}), 202401,
                       evalRow({}, 202401));
    EXPECT_TRUE(list.NextGroupIsIdentical(0, 0));
    EXPECT_FALSE(list.NextGroupIsIdentical(0, 1));
    EXPECT_FALSE(list.NextGroupIsIdentical(1, 0));
    EXPECT_FALSE(list.NextGroupIsIdentical(list.Count() - 1, 0));
    EXPECT_FALSE(list.NextGroupIsIdentical(-1, 0));

    const TPlanKeySource &keys = list;
    EXPECT_EQ(keys.Count(), 3);
    EXPECT_EQ(keys.KeyFieldCount(0), 2);
    EXPECT_EQ(keys.KeyFieldName(1, 1), u"KOSTENSTELLE"_s);
    EXPECT_EQ(keys.KeyFieldValue(1, 1), 20);
    EXPECT_EQ(keys.Firmennummer(2), 2);
    // SameKey compares the whole key, so a shared company is not enough.
    EXPECT_FALSE(keys.SameKey(0, 1));
    EXPECT_TRUE(keys.SameKey(1, 1));
}

// Assign rewrites a number in float form while the field type stays ftInteger. As the text decides
// identity, the copy of integer 42 would be a different key from its source.
TEST_F(EvaluationListTest, AssignCopiesIntoFloatForm)
{
    ThvFieldList source;
    source.Add(intField(u"KOSTENSTELLE"_s, 42));
    auto t = std::make_unique<ThvFieldListItem>();
    t->FieldName = u"ABTEILUNG"_s;
    t->SetAsString(u"Verkauf"_s);
    source.Add(std::move(t));
    source.AmountEuro = 3;
    ThvFieldList copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Text, u"         42,00"_s);
    EXPECT_EQ(copy[0]->FieldType, ftInteger);
    EXPECT_EQ(copy[1]->Text, u"Verkauf"_s);
    EXPECT_EQ(copy.AmountEuro, 3);
    EXPECT_EQ(copy.IndexOfField(u"ABTEILUNG"_s), 1);
    // A missing establishment field gives -1, unlike a missing company, for which the getter gives
    // 0.
    EXPECT_EQ(copy.GetBetriebsstaettenNr(), -1);
    EXPECT_THROW(copy.Assign(nullptr), Exception);
    EXPECT_THROW(copy[0]->Assign(nullptr), Exception);
}

// Many records in random order: entries in strictly ascending key order, and each entry's
// sums equal those of a plain tally.
TEST_F(EvaluationListTest, RandomFillMatchesAPlainTally)
{
    // The fixed seed makes a failure repeatable. Seven companies times 50 cost centres allow at
    // most 350 keys for 3000 records, so most records meet an entry that already exists.
    std::mt19937 rng(43);
    std::map<std::pair<int, int>, std::map<int, double>> tally;
    for (int i = 0; i < 3000; ++i) {
        // The remainder is unsigned and must become an int before 3 is taken off; otherwise 0 - 3
        // would wrap to a huge number instead of giving -3.
        const int a = int(rng() % 7) - 3;
        const int b = int(rng() % 50);
        const int period = 202401 + int(rng() % 12);
        const double euro = double(int(rng() % 10000) - 5000) / 100;
        list.AddSorted(evalKey({{u"FIRMENNUMMER"_s, a}, {u"KOSTENSTELLE"_s, b}}, euro), period,
                       evalRow({.euro = euro}, period));
        tally[{a, b}][period] += euro;
    }
    ASSERT_EQ(list.Count(), int(tally.size()));
    // Strictly less between neighbours proves more than the order: two entries with an equal key
    // would compare as 0 and fail.
    for (int i = 0; i + 1 < list.Count(); ++i)
        EXPECT_LT(ThvList::CompareFields(list.Items(i)->Fields, list.Items(i + 1)->Fields), 0);
    for (int i = 0; i < list.Count(); ++i) {
        const ThvFieldList &k = list.Items(i)->Fields;
        // The tally is ordered by number and the list by key text, so the two cannot be walked
        // side by side. The key is read back from the entry's fields and looked up instead.
        const auto &periods = tally[{int(k[0]->AsInteger()), int(k[1]->AsInteger())}];
        double total = 0;
        for (const auto &[p, v] : periods)
            total += v;
        // The list and the tally may add the same amounts in a different order, and floating-point
        // sums then differ in the last digits, hence the tolerance.
        EXPECT_NEAR(list.GetSums(i, 1, 0, 999999, waValue, 0), total, 1e-6);
        EXPECT_EQ(list.Items(i)->Periods.Count(), int(periods.size()));
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// The report grid's range column reads its cells from the evaluation list.
TEST_F(EvaluationListTest, RangeColumnsReadTheList)
{
    fileRecord(list, 10, 202401, {.persnr = 1, .euro = 1000.5});
    fileRecord(list, 10, 202402, {.persnr = 2, .euro = 234});
    fileRecord(list, 20, 202401, {.persnr = 1, .euro = 7});
    THalvoniGrid grid;
    TPersRowObject *row = nullptr;
    TPersColObjRange *range = rangeOverList(grid, row);
    ASSERT_NE(range, nullptr);
    // The line stands on entry 0, cost centre 10: 1000.5 + 234 = 1234.5. The 7 of cost centre 20
    // belongs to the next entry and must not appear.
    EXPECT_EQ(range->GetCellText(row), u"1.234,50"_s);
    range->SetWerteArt(waPersonalNrCount);
    EXPECT_EQ(range->GetCellText(row), u"2"_s);
}

TEST_F(EvaluationListTest, RangeColumnsApplyTheirValueFilters)
{
    fileRecord(list, 10, 202401, {.persnr = 1, .lohnart = 100, .euro = 10});
    fileRecord(list, 10, 202401, {.persnr = 2, .lohnart = 200, .euro = 20});
    fileRecord(list, 10, 202402, {.persnr = 2, .lohnart = 300, .euro = 40});
    THalvoniGrid grid;
    TPersRowObject *row = nullptr;
    TPersColObjRange *range = rangeOverList(grid, row);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetCellText(row), u"70,00"_s);
    // wage types 200 or 300
    addFilterCell(range->ValueFilters(), u"LOHNARTENNUMMER"_s, 1, u"200"_s);
    addFilterCell(range->ValueFilters(), u"LOHNARTENNUMMER"_s, 1, u"300"_s);
    // The cells were changed directly in the column's own list, so the column has to be told
    // before its cells are read again. Wage types 200 and 300 leave 20 + 40 of the 70.
    range->ValueFiltersChanged();
    EXPECT_EQ(range->GetCellText(row), u"60,00"_s);
    EXPECT_FALSE(range->Executed());

    // a copy takes the filters
    grid.SetCol(range->TheCol());
    auto *copy = qobject_cast<TPersColObjRange *>(grid.GetColObject(grid.AddColumn(
        THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjRange"_s)));
    // The copy is created as an empty column of the same class first, and Assign then transfers
    // the settings, including the two filter cells.
    copy->Assign(*range);
    EXPECT_EQ(copy->ValueFilters().Count(), 2);
    EXPECT_EQ(copy->GetCellText(row), u"60,00"_s);

    // a filter on a field the rows do not have shows nothing instead of raising
    addFilterCell(range->ValueFilters(), u"PERSONALNUMMER"_s, 1, u"1"_s);
    // The list itself raises for this field name, but a grid cell stays empty, so that one bad
    // filter does not stop the report from being shown.
    range->ValueFiltersChanged();
    EXPECT_EQ(range->GetCellText(row), QString());
}

TEST_F(EvaluationListTest, FilterListsRoundTripThroughTheReportFile)
{
    // Filters live in three places: the general list, the subgroups of the group column and the
    // value filters of the range column. One file has to carry them all, so one cell or more is
    // set in each.
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    TFilterDefList general;
    grid.FilterDefinition = &general;
    THalvoniFilterLists lists(grid);
    grid.FilterLists = &lists;
    addFilterCell(general, u"KOSTENSTELLE"_s, 0, u"100"_s, u"200"_s);
    general[0]->Column = 1;
    general[0]->Row = 1;
    auto *group = qobject_cast<TPersColObjGroup *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjGroup"_s)));
    auto *range = qobject_cast<TPersColObjRange *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
    ASSERT_TRUE(group && range);
    // Subgroups use the same list type as filters, with DataField holding the group's caption
    // instead of a field name: "Verwaltung" covers 100 to 199, "Technik" is 300.
    addFilterCell(group->SubGroups(), u"Verwaltung"_s, 0, u"100"_s, u"199"_s);
    addFilterCell(group->SubGroups(), u"Technik"_s, 1, u"300"_s);
    group->SubGroups().OthersCaption = u"Übrige"_s;
    group->SubGroups().OthersActive = false;
    addFilterCell(range->ValueFilters(), u"LOHNARTENNUMMER"_s, 6, u"100, 200"_s);

    QBuffer file;
    file.open(QIODevice::ReadWrite);
    grid.SaveToFile(file);

    THalvoniGrid read;
    TFilterDefList readGeneral;
    // Both lists must be attached before LoadFromFile, since the general filters are read back
    // from readGeneral, which the grid reaches through this pointer.
    read.FilterDefinition = &readGeneral;
    THalvoniFilterLists readLists(read);
    read.FilterLists = &readLists;
    // Writing leaves the buffer's position at its end, so it has to go back to the start before
    // loading.
    file.seek(0);
    ASSERT_TRUE(read.LoadFromFile(THalvoniGridChange(read, u"Öffnen").Write(), file));
    ASSERT_EQ(readGeneral.Count(), 1);
    EXPECT_EQ(readGeneral[0]->FromValue, u"100"_s);
    EXPECT_EQ(readGeneral[0]->ToValue, u"200"_s);
    EXPECT_EQ(readGeneral[0]->Column, 1);
    auto *readGroup = qobject_cast<TPersColObjGroup *>(
        read.GetColObject(read.LastColumnOfClass(u"TPersColObjGroup"_s)));
    auto *readRange = qobject_cast<TPersColObjRange *>(
        read.GetColObject(read.LastColumnOfClass(u"TPersColObjRange"_s)));
    ASSERT_TRUE(readGroup && readRange);
    ASSERT_EQ(readGroup->SubGroups().Count(), 2);
    EXPECT_EQ(readGroup->SubGroups()[1]->DataField, u"Technik"_s);
    EXPECT_EQ(readGroup->SubGroups().OthersCaption, u"Übrige"_s);
    EXPECT_FALSE(readGroup->SubGroups().OthersActive);
    ASSERT_EQ(readRange->ValueFilters().Count(), 1);
    EXPECT_EQ(readRange->ValueFilters()[0]->Operation, 6);
    EXPECT_EQ(readRange->ValueFilters()[0]->FromValue, u"100, 200"_s);

    // an old filter text through the parser
    const auto conditions = lists.ParseFilterText(u"100-200, <>5"_s);
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].Operation, 0);
    EXPECT_EQ(conditions[1].Operation, 8);
}

// A key field's hash follows its text whichever setter wrote it: texts in one row of the
// table are one key, the rows are different keys.
TEST_F(EvaluationListTest, TextsThatCompareEqualAreOneKeyWhicheverSetterWroteThem)
{
    using Set = std::function<void(ThvFieldListItem &)>;
    // The setters capture by value because the stored functions run later, after the arguments of
    // these lambdas are gone.
    const auto integer = [](qint64 n) {
        return Set([n](ThvFieldListItem &f) { f.SetAsInteger(n); });
    };
    const auto number = [](double x) { return Set([x](ThvFieldListItem &f) { f.SetAsFloat(x); }); };
    const auto text = [](const QString &s) {
        return Set([s](ThvFieldListItem &f) { f.SetAsString(s); });
    };
    const qint64 big = 1000000000000000000LL;
    // Numbers that round to the same two decimals share a key: 42.001 and 41.996 both read
    // "42,00", although their values differ. In contrast, one zero more or fewer, a minus before
    // zeros or a point instead of the comma gives a new key. The character U+4E00 counts as "?"
    // and so matches the text written with one.
    const std::vector<std::vector<Set>> keys = {
        {integer(42), text(u"00000000000042"_s)},
        {number(42), number(42.001), number(41.996), text(u"         42,00"_s)},
        {integer(-5), text(u"-00000000000005"_s)},
        {number(-3), number(-3.0001), text(u"         -3,00"_s)},
        {number(0), number(-0.0), number(0.001), text(u"          0,00"_s)},
        {integer(0), text(u"00000000000000"_s)},
        {text(u"-00000000000000"_s)},
        {text(u"0000000000042"_s)},
        {text(u"         42,50"_s), number(42.5)},
        {text(u"000000000000042"_s)},
        {integer(big), text(u"1000000000000000000"_s)},
        {integer(std::numeric_limits<qint64>::max()), text(u"9223372036854775807"_s)},
        {integer(std::numeric_limits<qint64>::min()), text(u"-9223372036854775808"_s)},
        {number(1e15), text(Format(u"%14.2f"_s, {1e15}))},
        {text(u"0000000000004?"_s), text(u"0000000000004\u4e00"_s)},
        {text(u"         42.00"_s)},
    };
    for (size_t k = 0; k < keys.size(); ++k) {
        for (const Set &set : keys[k]) {
            auto key = std::make_unique<ThvFieldList>();
            auto field = std::make_unique<ThvFieldListItem>();
            field->FieldName = u"KOSTENSTELLE"_s;
            set(*field);
            key->Add(std::move(field));
            key->AmountEuro = 1;
            list.AddSorted(std::move(key), 202401, evalRow({.euro = 1}, 202401));
        }
        // The first setter of a row must add exactly one entry and the others none. Checking after
        // each row names the row at fault, and stopping there keeps the later counts from failing
        // as a consequence.
        ASSERT_EQ(list.Count(), int(k + 1)) << "key " << k;
    }
}

TEST_F(EvaluationListTest, RecordsOfAPeriodKeepTheirOrderAcrossBlocks)
{
    // On the heap, and two lists filled in turn from one arena, so that their blocks lie
    // between each other across several of its chunks.
    constexpr int n = 20000;
    // Declared before the lists, the arena is destroyed after them, so the memory their rows lie
    // in outlasts them. A list gets its arena either in the constructor or through UseArena while
    // it is still empty.
    ThvDataRowArena arena;
    ThvDataRowList onHeap;
    ThvDataRowList first(&arena);
    ThvDataRowList second;
    second.UseArena(&arena);
    for (int i = 0; i < n; ++i) {
        // The row passed in is a temporary that is destroyed at the end of the statement, so Add
        // has to copy it.
        for (ThvDataRowList *rows : {&onHeap, &first})
            rows->Add(*evalRow({.persnr = i, .euro = i * 0.5}, 202401));
        // Negative numbers and a different amount step mark the rows of this list, so a row that
        // strayed from the other arena list would be recognised.
        second.Add(*evalRow({.persnr = -i, .euro = i * 0.25}, 202402));
    }
    for (ThvDataRowList *rows : {&onHeap, &first, &second}) {
        SCOPED_TRACE(rows == &onHeap ? "heap" : rows == &first ? "first" : "second");
        const int sign = rows == &second ? -1 : 1;
        const double step = rows == &second ? 0.25 : 0.5;
        ASSERT_EQ(rows->Count(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ((*rows)[i]->Personalnummer, sign * i) << i;
            // Multiples of 0.5 and 0.25 are exact in binary at this size, so the doubles can be
            // compared without a tolerance.
            ASSERT_EQ(rows->Items(i)->AmountEuro, i * step) << i;
        }
        EXPECT_THROW(rows->Items(n), EListError);
        EXPECT_THROW(rows->Items(-1), EListError);
        // Moving must hand over the blocks and leave the rows readable through the new list,
        // whether they lie on the heap or in the arena. The source is not used again afterwards.
        ThvDataRowList moved = std::move(*rows);
        EXPECT_EQ(moved[n - 1]->Personalnummer, sign * (n - 1));
    }
}

// A run that reads no records keeps the sums and each entry's first record.
TEST_F(EvaluationListTest, WithoutRecordsTheSumsAndTheFirstRecordStay)
{
    ThvList kept;
    // Set before the first record is filed. The second list keeps its rows and receives the same
    // records, so it supplies the expected figures.
    list.SetRowsKept(false);
    for (ThvList *l : {&kept, &list}) {
        fileRecord(*l, 5, 202401, {.firma = 2, .persnr = 7, .euro = 10, .quantity = 1});
        fileRecord(*l, 5, 202401, {.firma = 2, .persnr = 8, .euro = 5});
        fileRecord(*l, 5, 202402, {.firma = 2, .persnr = 9, .euro = 1, .quantity = 2});
        fileRecord(*l, 6, 202402, {.firma = 3, .persnr = 4, .euro = 2});
    }
    ASSERT_EQ(list.Count(), kept.Count());
    for (int e = 0; e < list.Count(); ++e) {
        for (const auto kind : {waValue, waQuantity})
            EXPECT_EQ(list.GetSums(e, 1, 202401, 202412, kind, 0),
                      kept.GetSums(e, 1, 202401, 202412, kind, 0));
        // FirstRow lets a reader get at the record that opened the entry, employee 7 for cost
        // centre 5, when the period's row list is empty.
        EXPECT_EQ(list.Items(e)->FirstRow.Personalnummer,
                  kept.Items(e)->Periods[0]->DataRows[0]->Personalnummer);
        EXPECT_EQ(list.Items(e)->Periods[0]->DataRows.Count(), 0);
    }
    EXPECT_FALSE(list.RowsKept());
    // Clear also switches the keeping of rows back on, so a caller that wants to go without them
    // has to say so again for the next run.
    list.Clear();
    EXPECT_TRUE(list.RowsKept());
}
