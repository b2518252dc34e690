/*
 * Checks the rules by which companies, their fiscal years and currencies are looked up and
 * converted, purely in memory and without a database. Two builders make a company with calendar
 * years and one with years from July to June, and most tests run a table of cases against such
 * objects. The lists take ownership of the items added to them, so the pointers compared here are
 * those handed out by Items and hold only until the item is deleted or the list cleared. Where
 * nothing is found, the tests pin the exact fallback, such as -1, nullptr, 0 or the home currency,
 * because callers can tell a miss only by it.
 */
#include "masterdata/MorvekFirmen32TypeDef.h"

#include "common/TraceCapture.h"
#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Periods are written as year times 100 plus month, so dividing the first one by 100 gives the
// calendar year the fiscal year starts in: 202307 gives 2023. The first period also serves as the
// current one.
std::unique_ptr<TGeschJahrListItem> year(const QString &name, int von, int bis, TDateTime buchVon,
                                         TDateTime buchBis, const QString &currency = u"EUR"_s)
{
    auto gj = std::make_unique<TGeschJahrListItem>();
    gj->Bezeichnung = name;
    gj->PeriodeVon = von;
    gj->PeriodeBis = bis;
    gj->BuchDatVon = buchVon;
    gj->BuchDatBis = buchBis;
    gj->Hauswaehrung = currency;
    gj->Kalenderjahr = quint16(von / 100);
    gj->AktuellePeriode = von;
    return gj;
}

// Calendar fiscal years, the later one with closing periods.
std::unique_ptr<TFirmenListItem> calendarCompany()
{
    auto c = std::make_unique<TFirmenListItem>();
    c->Firmennummer = 1;
    c->Hauswaehrung = u"EUR"_s;
    // AktuellesGJ finds the current fiscal year by this name, so it has to equal the Bezeichnung
    // of one of the years below.
    c->Geschaeftsjahr = u"2024"_s;
    c->GeschJahre.Add(year(u"2023"_s, 202301, 202312, D(2023, 1, 1), D(2023, 12, 31)));
    // Periods run on to 15 while the booking dates still end on 31 December, so a period number
    // can lie in this year without a calendar month of its own.
    c->GeschJahre.Add(year(u"2024"_s, 202401, 202415, D(2024, 1, 1), D(2024, 12, 31)));
    return c;
}

// Fiscal years from July to June.
std::unique_ptr<TFirmenListItem> julyCompany()
{
    auto c = std::make_unique<TFirmenListItem>();
    c->Firmennummer = 2;
    c->Hauswaehrung = u"EUR"_s;
    c->GeschJahre.Add(year(u"2023"_s, 202307, 202406, D(2023, 7, 1), D(2024, 6, 30)));
    c->GeschJahre.Add(year(u"2024"_s, 202407, 202506, D(2024, 7, 1), D(2025, 6, 30)));
    return c;
}

TEST(FirmenTypeDefTest, MonthToFiscalYearAndPeriod)
{
    const auto calendar = calendarCompany();
    const auto july = julyCompany();
    const struct
    {
        const TFirmenListItem *company;
        int month;
        bool first;
        // iGJ is the index in GeschJahre, or -1 if no year fits. The period counts from the start
        // of the fiscal year: 202401 is the seventh month after a start in 202307, hence 7. A
        // month part above 12 is kept instead, so 202413 gives 13 in the July company too. Without
        // a containing year, MonthToGJFirst falls forward to period 1 of a later year and
        // MonthToGJLast back to period 15 of an earlier one.
        int iGJ, period;
    } cases[] = {
        {calendar.get(), 202405, true, 1, 5},
        {calendar.get(), 202405, false, 1, 5},
        {calendar.get(), 202301, true, 0, 1},
        {calendar.get(), 202413, true, 1, 13}, // closing periods keep their number
        {calendar.get(), 202415, false, 1, 15},
        {calendar.get(), 202212, true, 0, 1}, // before every year: the next later one
        {calendar.get(), 202212, false, -1, 15},
        {calendar.get(), 202601, true, -1, 1}, // after every year: the last earlier one
        {calendar.get(), 202601, false, 1, 15},
        {july.get(), 202307, true, 0, 1},
        {july.get(), 202312, true, 0, 6},
        {july.get(), 202401, true, 0, 7},
        {july.get(), 202406, false, 0, 12},
        {july.get(), 202407, true, 1, 1},
        {july.get(), 202413, true, 1, 13},
        {july.get(), 202306, true, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "company " << c.company->Firmennummer << " month "
                                        << c.month << (c.first ? " first" : " last"));
        // 99 is no expected result, so a method that left one of its outputs unset would fail
        // here, also in the cases that find no year.
        int iGJ = 99, period = 99;
        if (c.first)
            c.company->MonthToGJFirst(c.month, iGJ, period);
        else
            c.company->MonthToGJLast(c.month, iGJ, period);
        EXPECT_EQ(iGJ, c.iGJ);
        EXPECT_EQ(period, c.period);
    }
}

TEST(FirmenTypeDefTest, LaterOverlappingFiscalYearWins)
{
    auto c = calendarCompany();
    // 202405 lies both in "2024" at index 1 and in "R24" at index 2. The later entry wins, and
    // since it starts in April, May is its period 2 and not 5.
    c->GeschJahre.Add(year(u"R24"_s, 202404, 202503, D(2024, 4, 1), D(2025, 3, 31)));
    int iGJ = -1, period = 0;
    c->MonthToGJFirst(202405, iGJ, period);
    EXPECT_EQ(iGJ, 2);
    EXPECT_EQ(period, 2);
}

TEST(FirmenTypeDefTest, MonthToFiscalYearIsTraced)
{
    // The capture has to exist before the calls whose trace it is to collect.
    TraceCapture trace;
    const auto c = calendarCompany();
    int iGJ = 0, period = 0;
    c->MonthToGJFirst(202405, iGJ, period);
    c->MonthToGJLast(202212, iGJ, period);
    EXPECT_TRUE(trace.Has(tkFinish,
                          u"MonthToGJFirst(Firma: 1, Monat: 202405 ->, GJ: [2024], Period: 5)"_s));
    // With no year found the trace says so in place of the name in brackets, yet still gives the
    // fallback period 15.
    EXPECT_TRUE(trace.Has(
        tkFinish, u"MonthToGJLast (Firma: 1, Monat: 202212 ->, GJ: nicht gefunden, Period: 15)"_s));
}

TEST(FirmenTypeDefTest, MonthWithoutDateGivesNoFiscalYearAndIsTraced)
{
    TraceCapture trace;
    const auto c = calendarCompany();
    // 202400 and 0 have no valid month, and 12 is a month without a year. They end like a search
    // that finds nothing, with -1 and period 1 or 15, but leave an error in the trace and throw
    // nothing.
    for (int month : {202400, 0, 12}) {
        SCOPED_TRACE(month);
        int iGJ = 7, period = 7;
        EXPECT_NO_THROW(c->MonthToGJFirst(month, iGJ, period));
        EXPECT_EQ(iGJ, -1);
        EXPECT_EQ(period, 1);
        EXPECT_NO_THROW(c->MonthToGJLast(month, iGJ, period));
        EXPECT_EQ(iGJ, -1);
        EXPECT_EQ(period, 15);
    }
    // Three months, with one error from each of the two methods, make six.
    EXPECT_EQ(trace.OfKind(tkError).size(), 6u);
    EXPECT_TRUE(
        trace.OfKind(tkError).front().text.startsWith(u"MonthToGJFirst(Firma: 1, Monat: 202400"_s));
}

TEST(FirmenTypeDefTest, FiscalYearOfDate)
{
    const auto c = calendarCompany();
    EXPECT_EQ(c->GetGJ(D(2024, 2, 29)), c->GeschJahre.Items(1));
    // The added 0.75 is 18:00 on the last day. The time of day does not push the date out of its
    // fiscal year, although BuchDatBis itself stands for midnight.
    EXPECT_EQ(c->GetGJ(D(2023, 12, 31) + 0.75), c->GeschJahre.Items(0));
    EXPECT_EQ(c->GetGJ(D(2020, 6, 1)), c->GeschJahre.Items(0)); // before every year
    EXPECT_EQ(c->GetGJ(D(2025, 1, 1)), nullptr);                // after every year
    EXPECT_EQ(c->AktuellesGJ(), c->GeschJahre.Items(1));
    // No fiscal year has this name, and AktuellesGJ does not fall back to another one.
    c->Geschaeftsjahr = u"2030"_s;
    EXPECT_EQ(c->AktuellesGJ(), nullptr);
}

TEST(FirmenTypeDefTest, BookingDateMustLieInTheCurrentPeriod)
{
    const struct
    {
        // The check needs nothing but AktuellePeriode, from which it derives the first and last
        // day of the month. Unlike GetGJ it does compare the time: noon on 31 May is already
        // outside period 202405. Month parts outside 1 to 12 are drawn to the nearest month, so 13
        // means December and 00 January.
        int currentPeriod;
        TDateTime date;
        bool expected;
    } cases[] = {
        {202405, D(2024, 5, 1), true},
        {202405, D(2024, 5, 31), true},
        {202405, D(2024, 5, 31) + 0.5, false}, // after midnight of the last day
        {202405, D(2024, 4, 30), false},
        {202405, D(2024, 6, 1), false},
        {202413, D(2024, 12, 15), true}, // closing period: December
        {202400, D(2024, 1, 10), true},  // no month: January
        {0, D(2024, 1, 10), false},      // no current period at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.currentPeriod << " " << c.date);
        TGeschJahrListItem gj;
        gj.AktuellePeriode = c.currentPeriod;
        EXPECT_EQ(gj.CheckBuchungsdatum(c.date), c.expected);
    }
}

TEST(FirmenTypeDefTest, LockRange)
{
    const struct
    {
        // A bound of 0 means not set: with both unset nothing is locked, with one unset the range
        // is open on that side. The end date itself is still locked, the day after it is not.
        TDateTime von, bis, date;
        bool locked;
    } cases[] = {
        {0, 0, D(2024, 2, 1), false},
        {D(2024, 1, 1), D(2024, 3, 31), D(2024, 2, 15), true},
        {D(2024, 1, 1), D(2024, 3, 31), D(2024, 3, 31), true},
        {D(2024, 1, 1), D(2024, 3, 31), D(2024, 4, 1), false},
        {D(2024, 1, 1), D(2024, 3, 31), D(2023, 12, 31), false},
        {D(2024, 1, 1), 0, D(2030, 1, 1), true},  // open end
        {0, D(2024, 3, 31), D(1990, 1, 1), true}, // no start: everything up to the end
        {0, D(2024, 3, 31), D(2024, 4, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.von << " " << c.bis << " " << c.date);
        TGeschJahrListItem gj;
        gj.SperrdatumVon = c.von;
        gj.SperrdatumBis = c.bis;
        EXPECT_EQ(gj.IsLocked(c.date), c.locked);
    }
}

TEST(FirmenTypeDefTest, ConversionFactors)
{
    TFirmenListItem company;
    company.GeschJahre.Add(
        year(u"2001"_s, 200101, 200112, D(2001, 1, 1), D(2001, 12, 31), u"DEM"_s));
    company.GeschJahre.Add(year(u"2002"_s, 200201, 200212, D(2002, 1, 1), D(2002, 12, 31)));
    const double toEur = 1 / 1.95583;
    const struct
    {
        const char16_t *companyCurrency;
        int period;
        // The factor leads from the currency of the fiscal year holding the period to that of the
        // company: 100 DEM of 2001 times 1/1.95583 are 51.13 in a EUR company. If both currencies
        // agree, or no year holds the period, it is 1.
        double factor;
    } cases[] = {
        {u"EUR", 200106, toEur},                            // a DEM year in a EUR company
        {u"EUR", 200206, 1},     {u"DEM", 200206, 1.95583}, // a EUR year in a DEM company
        {u"DEM", 200106, 1},     {u"EUR", 199912, 1},       // no fiscal year holds it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << QString::fromUtf16(c.companyCurrency).toStdString() << " " << c.period);
        company.Hauswaehrung = QString::fromUtf16(c.companyCurrency);
        EXPECT_DOUBLE_EQ(company.GetConversionFactor(c.period), c.factor);
    }
    EXPECT_DOUBLE_EQ(toEur, 0.5112918811962185);

    // of overlapping years the last in list order decides
    company.Hauswaehrung = u"EUR"_s;
    // X01 covers the single period 200106 and takes EUR, the default of year(), so the factor for
    // that period changes from 0.5113 to 1.
    company.GeschJahre.Add(year(u"X01"_s, 200106, 200106, D(2001, 6, 1), D(2001, 6, 30)));
    EXPECT_DOUBLE_EQ(company.GetConversionFactor(200106), 1);

    const struct
    {
        const char16_t *companyCurrency;
        // The flag chooses the source currency, EUR if true and DEM if false; the target is the
        // company's currency. No period is passed, so the fiscal years play no part: DEM with
        // false is 1 because both sides are DEM.
        bool fromEur;
        double factor;
    } current[] = {
        {u"EUR", true, 1}, {u"DEM", true, 1.95583}, {u"EUR", false, toEur}, {u"DEM", false, 1}};
    for (const auto &c : current) {
        company.Hauswaehrung = QString::fromUtf16(c.companyCurrency);
        EXPECT_DOUBLE_EQ(company.GetCurrentConversionFactor(c.fromEur), c.factor)
            << company.Hauswaehrung.toStdString() << " " << c.fromEur;
    }
}

TEST(FirmenTypeDefTest, CompanyLookupRemembersTheLastCompany)
{
    TFirmenList list;
    // Asking an empty list for -1 must not match whatever the memory of the last lookup starts
    // with.
    EXPECT_EQ(list.ItemOf(-1), nullptr);
    list.Add(calendarCompany());
    list.Add(julyCompany());
    list.Items(0)->SachkontoLen = 4;
    list.Items(1)->PersonenkontoLen = 6;
    EXPECT_EQ(list.IndexOf(2), 1);
    EXPECT_EQ(list.IndexOf(9), -1);
    EXPECT_EQ(list.ItemOf(2), list.Items(1));
    // Found and missing numbers are asked for twice, so that the second call meets the remembered
    // result of the first and has to give the same answer.
    EXPECT_EQ(list.ItemOf(2), list.Items(1));
    EXPECT_EQ(list.ItemOf(9), nullptr);
    EXPECT_EQ(list.ItemOf(9), nullptr);
    EXPECT_EQ(list.GetSachkontoLen(1), 4);
    EXPECT_EQ(list.GetPersonenkontoLen(2), 6);
    // An unknown company gives the length 0 and no exception.
    EXPECT_EQ(list.GetSachkontoLen(9), 0);
    EXPECT_EQ(list.GetPersonenkontoLen(9), 0);

    // a remembered company that was removed is not handed out again
    list.ItemOf(2);
    // Deleting has to clear the memory filled by the lookup just before; otherwise ItemOf would
    // return a pointer to a company no longer in the list. Clear further down has the same duty.
    list.Delete(1);
    EXPECT_EQ(list.ItemOf(2), nullptr);
    list.ItemOf(1);
    list.Clear();
    EXPECT_EQ(list.ItemOf(1), nullptr);
    EXPECT_THROW(list.Items(0), EListError);
}

TEST(FirmenTypeDefTest, StringListsCarryNumbersAndIndexes)
{
    TFirmenList list;
    list.Add(julyCompany());
    list.Add(calendarCompany());
    // The old entry shows that FillStringList replaces the contents and does not append to them.
    TStringObjectList strings{{u"alt"_s, 5}};
    list.FillStringList(strings);
    EXPECT_EQ(strings, (TStringObjectList{{u"2"_s, 2}, {u"1"_s, 1}}));
    list.Items(1)->GeschJahre.FillStringList(strings);
    // Companies carry their company number beside the text, but fiscal years carry their index in
    // the list.
    EXPECT_EQ(strings, (TStringObjectList{{u"2023"_s, 0}, {u"2024"_s, 1}}));
    EXPECT_EQ(list.Items(1)->GeschJahre.GetJahr(u"2024"_s), list.Items(1)->GeschJahre.Items(1));
    // The name must match in full; the beginning of one finds nothing.
    EXPECT_EQ(list.Items(1)->GeschJahre.GetJahr(u"202"_s), nullptr);
    EXPECT_THROW(list.Items(1)->GeschJahre.Items(2), EListError);
}

TEST(FirmenTypeDefTest, AssignCopiesCompaniesWithTheirFiscalYears)
{
    TFirmenList source;
    auto c = calendarCompany();
    c->Bezeichnung = u"Schäfer Holzhandel e.K."_s;
    c->KORE = true;
    c->KOREfirma = 7;
    c->UEBERGR_WAEHRUNGEN = true;
    c->AFABereich = afaKalkulatorisch;
    c->AFABereiche = AFABereichBit(afaFiskalisch) | AFABereichBit(afaKalkulatorisch);
    c->KOAeingabe = true;
    c->KSTundKTRnull = true;
    c->Zelbau = true;
    c->GeschJahre.Items(0)->SperrdatumVon = D(2023, 1, 1);
    source.Add(std::move(c));

    TFirmenList target;
    target.Add(julyCompany());
    target.Assign(source);
    // Assign appends: the July company stays at index 0 and the copy follows at index 1.
    ASSERT_EQ(target.Count(), 2);
    const TFirmenListItem *copy = target.Items(1);
    EXPECT_NE(copy, source.Items(0));
    EXPECT_EQ(copy->Bezeichnung, u"Schäfer Holzhandel e.K."_s);
    EXPECT_TRUE(copy->KORE);
    EXPECT_EQ(copy->KOREfirma, 7);
    EXPECT_TRUE(copy->UEBERGR_WAEHRUNGEN);
    EXPECT_EQ(copy->AFABereich, afaKalkulatorisch);
    EXPECT_EQ(copy->AFABereiche, source.Items(0)->AFABereiche);
    // Not everything is carried over. These three flags are true in the source and arrive as
    // false, and SperrdatumVon of the copied fiscal year arrives as 0.
    EXPECT_FALSE(copy->KOAeingabe);
    EXPECT_FALSE(copy->KSTundKTRnull);
    EXPECT_FALSE(copy->Zelbau);
    ASSERT_EQ(copy->GeschJahre.Count(), 2);
    EXPECT_NE(copy->GeschJahre.Items(0), source.Items(0)->GeschJahre.Items(0));
    EXPECT_EQ(copy->GeschJahre.Items(1)->PeriodeBis, 202415);
    EXPECT_EQ(copy->GeschJahre.Items(0)->BuchDatBis, D(2023, 12, 31));
    EXPECT_EQ(copy->GeschJahre.Items(0)->SperrdatumVon, 0);

    // onto itself: every company once more
    target.Assign(target);
    // The two companies become four, so the loop has to stop at the count from before the first
    // copy; a limit that grew with the list would never be reached.
    EXPECT_EQ(target.Count(), 4);
    EXPECT_EQ(target.Items(3)->Bezeichnung, u"Schäfer Holzhandel e.K."_s);
}

// ---- Currencies ----------------------------------------------------------------------------

TEST(WaehrungListTest, LookupsByCompanyNumberAndName)
{
    TWaehrungList list;
    list.Hauswaehrung = u"EUR"_s;
    struct TCurrency
    {
        int firma, nummer;
        QString name;
    };
    // Number 2 is given twice, as "USD" for company 0 and "US$" for company 2, so that lookups by
    // company and lookups by number alone give different answers.
    const TCurrency items[] = {{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}, {2, 2, u"US$"_s}};
    for (const TCurrency &c : items) {
        auto item = std::make_unique<TWaehrungListItem>();
        item->Firmennummer = c.firma;
        item->WaehrungNr = c.nummer;
        item->Bezeichnung = c.name;
        list.Add(std::move(item));
    }
    EXPECT_EQ(list.IndexOf(2, 2), 2);
    // Both company and number must match; company 1 does not fall back to the entry of company 0.
    EXPECT_EQ(list.IndexOf(1, 2), -1);
    EXPECT_EQ(list.ItemOf(0, 2), list.Items(1));
    EXPECT_EQ(list.ItemOf(0, 3), nullptr);
    // by number the first of any company; 0 and unknown numbers give the home currency
    EXPECT_EQ(list.GetBezeichnung(2), u"USD"_s);
    EXPECT_EQ(list.GetBezeichnung(0), u"EUR"_s);
    EXPECT_EQ(list.GetBezeichnung(9), u"EUR"_s);
    EXPECT_EQ(list.GetWaehrungNr(u"US$"_s), 2);
    // Names are compared with their case, and a miss gives 0, the number for which GetBezeichnung
    // returns the home currency.
    EXPECT_EQ(list.GetWaehrungNr(u"usd"_s), 0);
    TStringObjectList strings{{u"alt"_s, 7}};
    list.FillStringList(strings);
    // Entries sharing a number are not merged, so 2 appears under both names.
    EXPECT_EQ(strings, (TStringObjectList{{u"EUR"_s, 1}, {u"USD"_s, 2}, {u"US$"_s, 2}}));
    EXPECT_THROW(list.Items(3), EListError);
}

} // namespace
