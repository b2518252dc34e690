/*
 * Checks how payment terms turn document and value dates into due dates. CalcFaelligkeit does the
 * date arithmetic; a TZahlkondListItem first picks its reference date from the two dates and then
 * yields one due date for each discount and one for the net amount. A date of 0 stands for no date
 * throughout, both as input and as result. The last test covers copying a term and finding it in
 * its list by company and key.
 */
#include "masterdata/MorvekZahlkond32TypeDef.h"

#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Renders the day alone, so failures read as calendar dates; a difference in the time of day would
// go unnoticed.
std::string dateText(TDateTime d)
{
    return FormatDateTime(u"dd.mm.yyyy"_s, d).toStdString();
}

// Days other than 0 are simply added to the date. Otherwise the whole part of the rule is the day
// of the month and the thousandths are the months to move on: 15.014 from 20 November 2024 goes 14
// months ahead to January 2026, day 15. The thousandths have to be rounded, not truncated, since a
// stored fraction can lie slightly below its decimal value. With both at 0 the date comes back
// unchanged.
TEST(CalcFaelligkeitTest, DaysOrFixedDayRule)
{
    const struct
    {
        int days;
        double rule;
        TDateTime date, due;
    } cases[] = {
        {30, 0, D(2024, 1, 15), D(2024, 2, 14)},
        {-10, 0, D(2024, 1, 15), D(2024, 1, 5)},
        // days win over a rule
        {14, 15.001, D(2024, 1, 15), D(2024, 1, 29)},
        {0, 0, D(2024, 1, 15), D(2024, 1, 15)},
        {0, 15.001, D(2024, 1, 20), D(2024, 2, 15)},
        // the rule as the suite stores it, in single precision
        {0, double(15.001f), D(2024, 1, 20), D(2024, 2, 15)},
        {0, double(10.001f), D(2024, 12, 5), D(2025, 1, 10)},
        {0, 31.0, D(2023, 2, 10), D(2023, 2, 28)},
        {0, 31.0, D(2024, 2, 10), D(2024, 2, 29)},
        {0, 31.0, D(2024, 4, 30), D(2024, 4, 30)},
        // a fixed day before the date stays in this month
        {0, 1.0, D(2024, 6, 20), D(2024, 6, 1)},
        // the day is cut to the length of the month it falls in
        {0, 31.001, D(2024, 1, 31), D(2024, 2, 29)},
        {0, 31.001, D(2023, 1, 31), D(2023, 2, 28)},
        {0, 31.001, D(2024, 2, 10), D(2024, 3, 31)},
        {0, 30.001, D(2024, 3, 31), D(2024, 4, 30)},
        // no day: the date's own, cut as well
        {0, 0.001, D(2024, 1, 31), D(2024, 2, 29)},
        // leap years with the century rule
        {0, 31.0, D(2100, 2, 10), D(2100, 2, 28)},
        {0, 29.0, D(2000, 2, 1), D(2000, 2, 29)},
        {0, 31.012, D(2099, 2, 1), D(2100, 2, 28)},
        // months carry past December as far as they go
        {0, 31.003, D(2024, 11, 30), D(2025, 2, 28)},
        {0, 15.014, D(2024, 11, 20), D(2026, 1, 15)},
        {0, 1.025, D(2024, 12, 31), D(2027, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.days << " / " << c.rule << " from " << dateText(c.date));
        EXPECT_EQ(dateText(CalcFaelligkeit(c.days, c.rule, c.date)), dateText(c.due));
    }
    // days keep the time of day; a rule gives the day
    EXPECT_EQ(CalcFaelligkeit(1, 0, D(2024, 1, 15) + 0.5), D(2024, 1, 16) + 0.5);
    // Compared as raw values, because dateText would hide the half day that the rule drops.
    EXPECT_EQ(CalcFaelligkeit(0, 15.001, D(2024, 1, 20) + 0.5), D(2024, 2, 15));
}

// The chosen date is used if it is set, otherwise the other one. For bezdatOther, and for a value
// outside the enumeration such as 7, the value date comes first and the document date is the
// fallback.
TEST(ZahlkondListItemTest, ReferenceDateByTheTermsChoice)
{
    const TDateTime beleg = D(2024, 3, 1);
    const TDateTime valuta = D(2024, 3, 10);
    const struct
    {
        TBezugsdatum bezug;
        TDateTime beleg, valuta, expected;
    } cases[] = {
        {bezdatBeleg, beleg, valuta, beleg},
        {bezdatValuta, beleg, valuta, valuta},
        // without its own date the other one counts
        {bezdatValuta, beleg, 0, beleg},
        {bezdatBeleg, 0, valuta, valuta},
        {bezdatOther, beleg, valuta, valuta},
        {bezdatOther, beleg, 0, beleg},
        {bezdatBeleg, 0, 0, 0},
        {TBezugsdatum(7), beleg, valuta, valuta},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bezug) << " " << c.beleg << " " << c.valuta);
        TZahlkondListItem term;
        term.Bezugsdatum = c.bezug;
        EXPECT_EQ(term.SelectBezugsdatum(c.beleg, c.valuta), c.expected);
    }
}

TEST(ZahlkondListItemTest, DueDatesOfTheDiscountsAndTheNetAmount)
{
    TZahlkondListItem term;
    term.Bezugsdatum = bezdatValuta;
    term.SkontoTage = 8;
    term.SkontoProzent = 3;
    // Stored in single precision, so the due date below also depends on the month part being
    // rounded.
    term.Skonto2Stichtag = 15.001f;
    term.Skonto2Prozent = 2;
    term.NettoTage = 30;
    const TDateTime beleg = D(2024, 1, 10);
    const TDateTime valuta = D(2024, 1, 20);
    // Counted from the value date: 20 January plus 8 days. The second discount has no days, so its
    // rule applies and gives day 15 of the following month.
    EXPECT_EQ(term.SkontoFaellig(beleg, valuta), D(2024, 1, 28));
    EXPECT_EQ(term.Skonto2Faellig(beleg, valuta), D(2024, 2, 15));
    EXPECT_EQ(term.NettoFaellig(beleg, valuta), D(2024, 2, 19));
    // Without a value date the term falls back to the document date, 10 January plus 30 days.
    EXPECT_EQ(term.NettoFaellig(beleg, 0), D(2024, 2, 9));
    // no date to count from
    EXPECT_EQ(term.SkontoFaellig(0, 0), 0);
    // The 30 net days must not be added to a missing date, which would give 30 instead of 0.
    EXPECT_EQ(term.NettoFaellig(0, 0), 0);
    // a discount without percentage has no date, whatever its days
    term.SkontoProzent = 0;
    term.Skonto2Prozent = 0;
    EXPECT_EQ(term.SkontoFaellig(beleg, valuta), 0);
    EXPECT_EQ(term.Skonto2Faellig(beleg, valuta), 0);

    // the built-in term: due on the reference date, no discount
    TZahlkondListItem sofort;
    // A default term refers to the document date, and with neither days nor rule that date is
    // returned as it is.
    EXPECT_EQ(sofort.NettoFaellig(beleg, valuta), beleg);
    EXPECT_EQ(sofort.SkontoFaellig(beleg, valuta), 0);
}

TEST(ZahlkondListTest, AssignCutsTheTextsAndIndexOfTakesTheFirst)
{
    TZahlkondListItem source;
    source.Firmennummer = 1;
    source.Schluessel = 2;
    source.Matchcode = u"3/8 2/14 N30 AB VALUTA X"_s;
    source.Bezeichnung = QString(60, u'x');
    source.Bezugsdatum = bezdatValuta;
    // The day, rule and percentage fields of the three stages get differing values, so a copy that
    // mixes up stages shows.
    source.SkontoTage = 8;
    source.SkontoStichtag = 1.5f;
    source.SkontoProzent = 3;
    source.Skonto2Tage = 14;
    source.Skonto2Stichtag = 2.5f;
    source.Skonto2Prozent = 2;
    source.NettoTage = 30;
    source.NettoStichtag = 31.001f;
    TZahlkondListItem copy;
    copy.Assign(&source);
    // The match code is cut to 20 characters and the designation to 50.
    EXPECT_EQ(copy.Matchcode, u"3/8 2/14 N30 AB VALU"_s);
    EXPECT_EQ(copy.Bezeichnung, QString(50, u'x'));
    EXPECT_EQ(copy.Bezugsdatum, bezdatValuta);
    EXPECT_EQ(copy.SkontoTage, 8);
    EXPECT_EQ(copy.SkontoStichtag, 1.5f);
    EXPECT_EQ(copy.SkontoProzent, 3.0f);
    EXPECT_EQ(copy.Skonto2Tage, 14);
    EXPECT_EQ(copy.Skonto2Stichtag, 2.5f);
    EXPECT_EQ(copy.Skonto2Prozent, 2.0f);
    EXPECT_EQ(copy.NettoTage, 30);
    EXPECT_EQ(copy.NettoStichtag, 31.001f);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Schluessel, 2);

    TZahlkondList list;
    // Company 1 with key 2 occurs at positions 1 and 3, and key 0 exists for company 1 only. A
    // lookup therefore has to match both numbers and stop at the first hit.
    for (auto [firma, key] : {std::pair{1, 0}, {1, 2}, {2, 2}, {1, 2}}) {
        auto item = std::make_unique<TZahlkondListItem>();
        item->Firmennummer = firma;
        item->Schluessel = key;
        list.Add(std::move(item));
    }
    EXPECT_EQ(list.IndexOf(1, 2), 1);
    EXPECT_EQ(list.IndexOf(2, 2), 2);
    EXPECT_EQ(list.IndexOf(2, 0), -1);
    // Index 4 is one past the last of the four entries.
    EXPECT_THROW(list.Items(4), EListError);
}

} // namespace
