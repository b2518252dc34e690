/*
 * Pins down how tax key entries are locked, copied, converted to a rate and looked up by date.
 * Entries are tested alone first, then inside a TMWSTList that the tests fill through key(). The
 * positions in which entries are added matter, because the expected results are list indexes.
 * Lookups depend on the company entry passed in as well as on key and date.
 */
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekFirmen32TypeDef.h"

#include "common/TraceCapture.h"
#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds an entry with just the fields that lookup and rate tests read. The caller gets ownership
// and passes it on to the list through Add.
std::unique_ptr<TMWSTListItem> key(int firma, int schluessel, TDateTime gueltigAb,
                                   double factor = 0)
{
    auto item = std::make_unique<TMWSTListItem>();
    item->Firmennummer = firma;
    item->Schluessel = schluessel;
    item->GueltigAb = gueltigAb;
    item->RueckrechFaktor = factor;
    return item;
}

// A lock date of 0 means no lock. Otherwise the booking date must be above 1 and not before the
// lock date, so the lock day itself is already locked.
TEST(MWSTListItemTest, LockedFromTheLockDateOnForRealBookingDates)
{
    const struct
    {
        TDateTime lock, booking;
        bool locked;
    } cases[] = {
        {0, D(2024, 5, 1), false},
        {D(2024, 5, 1), D(2024, 5, 1), true},
        {D(2024, 5, 1), D(2024, 4, 30), false},
        {D(2024, 5, 1), D(2025, 1, 1), true},
        // a booking date of 1 or less is no date
        {0.5, 1, false},
        {0.5, 1.5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << " " << c.booking);
        TMWSTListItem item;
        item.Sperrdatum = c.lock;
        EXPECT_EQ(item.Gesperrt(c.booking), c.locked);
    }
}

TEST(MWSTListItemTest, AssignCopiesEverythingAndCutsTheDesignation)
{
    TMWSTListItem source;
    source.Firmennummer = 2;
    source.Schluessel = 9;
    source.GueltigAb = D(2007, 1, 1);
    source.Prozentsatz = 10.7;
    source.Bezeichnung = u"Altteilsteuer gesperrt mit langem Text"_s;
    source.RueckrechFaktor = 0.1;
    source.iH = true;
    source.nichtAbzgfhg = true;
    source.BasisEntgelt = 1;
    source.Altteilsteuer = true;
    source.Sperrdatum = D(2023, 12, 31);
    TMWSTListItem copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.Firmennummer, 2);
    EXPECT_EQ(copy.Schluessel, 9);
    EXPECT_EQ(copy.GueltigAb, D(2007, 1, 1));
    EXPECT_EQ(copy.Prozentsatz, 10.7);
    // The designation is cut to 25 characters, which here ends inside the word "mit".
    EXPECT_EQ(copy.Bezeichnung, u"Altteilsteuer gesperrt mi"_s);
    EXPECT_EQ(copy.RueckrechFaktor, 0.1);
    EXPECT_TRUE(copy.iH);
    EXPECT_TRUE(copy.nichtAbzgfhg);
    EXPECT_EQ(copy.BasisEntgelt, 1);
    EXPECT_TRUE(copy.Altteilsteuer);
    EXPECT_EQ(copy.Sperrdatum, D(2023, 12, 31));
    // Assigning null must leave the entry as it was, not reset it.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Schluessel, 9);
    EXPECT_EQ(ProzentEinheit(false), u"%"_s);
    EXPECT_EQ(ProzentEinheit(true), u"i.H."_s);
}

// The rate follows from the factor f as f / (1 - f), rounded to six decimals. For 0.159664 that is
// 0.159664 / 0.840336 = 0.1900002, which becomes 0.19; without rounding the comparison would fail.
TEST(MWSTListTest, TaxRateFromTheBackCalculationFactor)
{
    TMWSTList list;
    const struct
    {
        double factor;
        double rate;
    } cases[] = {
        {19.0 / 119, 0.19}, {0.159664, 0.19}, {7.0 / 107, 0.07},     {16.0 / 116, 0.16}, {0, 0},
        {0.5, 1},           {1.0 / 3, 0.5},   {0.0999999, 0.111111},
    };
    for (const auto &c : cases)
        list.Add(key(0, list.Count() + 1, 0, c.factor));
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(cases[i].factor);
        EXPECT_DOUBLE_EQ(list.GetSteuerFaktor(i), cases[i].rate);
        EXPECT_EQ(list.GetRueckrechFaktor(i), cases[i].factor);
    }
    // An index outside the list gives neutral values, rate 0 and factor 1, whereas Items raises
    // for the same index.
    EXPECT_EQ(list.GetSteuerFaktor(-1), 0);
    EXPECT_EQ(list.GetSteuerFaktor(list.Count()), 0);
    EXPECT_EQ(list.GetRueckrechFaktor(-1), 1);
    EXPECT_EQ(list.GetRueckrechFaktor(list.Count()), 1);
    EXPECT_THROW(list.Items(list.Count()), EListError);
}

// With a factor of 1 the divisor 1 - f is zero, so the rate falls back to 0 and one error is
// traced. Its text carries company and key padded to three digits.
TEST(MWSTListTest, FactorOfOneNamesNoRateAndIsTraced)
{
    TraceCapture trace;
    TMWSTList list;
    list.Add(key(2, 14, 0, 1.0));
    EXPECT_EQ(list.GetSteuerFaktor(0), 0);
    const auto errors = trace.OfKind(tkError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(u"Firma=002 Schlüssel=014"_s))
        << errors[0].text.toStdString();
}

// The entry with the latest valid-from date not after the given date wins, wherever it stands:
// index 1 is newer than index 2. On equal dates the first one stays, so 4 is found and not 5. With
// UEBERGR_STEUERS set, company 0 is searched instead of the company's own number, hence no hit for
// key 7, which only company 2 has.
TEST(MWSTListTest, IndexOfFindsTheKeyValidAtTheDate)
{
    TMWSTList list;
    list.Add(key(0, 1, D(2007, 1, 1))); // 0
    list.Add(key(0, 1, D(2021, 1, 1))); // 1
    list.Add(key(0, 1, D(2020, 7, 1))); // 2
    list.Add(key(2, 1, D(2007, 1, 1))); // 3
    list.Add(key(2, 1, D(2020, 7, 1))); // 4
    list.Add(key(2, 1, D(2020, 7, 1))); // 5: the same date again
    list.Add(key(2, 7, 0));             // 6: no valid-from date
    TFirmenListItem own, crossCompany;
    own.Firmennummer = 2;
    crossCompany.Firmennummer = 2;
    crossCompany.UEBERGR_STEUERS = true;
    const struct
    {
        const TFirmenListItem *firma;
        int key;
        TDateTime date;
        int index;
    } cases[] = {
        {&own, 1, D(2015, 3, 15), 3},          {&own, 1, D(2020, 7, 1), 4},
        {&own, 1, D(2030, 1, 1), 4},           {&own, 1, D(2006, 12, 31), -1},
        {&own, 7, D(1990, 1, 1), 6},           {&own, 2, D(2024, 1, 1), -1},
        {&crossCompany, 1, D(2020, 6, 30), 0}, {&crossCompany, 1, D(2020, 12, 31), 2},
        {&crossCompany, 1, D(2024, 5, 15), 1}, {&crossCompany, 7, D(2024, 5, 15), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.firma->UEBERGR_STEUERS << " key " << c.key << " " << c.date);
        EXPECT_EQ(list.IndexOf(*c.firma, c.key, c.date), c.index);
    }
}

} // namespace
