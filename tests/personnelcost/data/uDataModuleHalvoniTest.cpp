/*
 * Checks how picker lists and payroll look-ups are derived from master data, and how the data
 * module connects and registers itself. The first fixture fills the global master-data lists by
 * hand, so expected values can be worked out from its rows; TLookupList then reads those globals
 * and the result is flattened for comparison. The data-module tests work on ODBC data sources set
 * up for them, one that opens and one that cannot. The last suite repeats the picker checks
 * against generated databases on two engines. The lists, the flags for loaded and cancelled, the
 * loader and the module pointer are shared state, so the order of resets and builds matters
 * throughout.
 */
#include "personnelcost/data/uDataModuleHalvoni.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"
#include "platform/RunState.h"
#include "tests/personnelcost/PayrollTestUser.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// A plain copy of one look-up row. The defaulted == compares company, value and description
// together, so whole vectors can be checked in one EXPECT_EQ.
struct Entry
{
    int company, value;
    QString description;
    bool operator==(const Entry &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry;
// without it a failed comparison would print raw bytes instead of the row.
void PrintTo(const Entry &e, std::ostream *os)
{
    *os << "(" << e.company << ", " << e.value << ", \"" << e.description.toStdString() << "\")";
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<Entry> Entries(const TLookupList &list)
{
    std::vector<Entry> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(
            {list.Items(i)->Company, list.Items(i)->Value, list.Items(i)->Description});
    return entries;
}

// Creates the list on first use and hands back the new item, which the list owns, for the caller
// to fill in. An existing list is extended, not replaced.
template <class TList, class TItem> TItem &Append(std::unique_ptr<TList> &list)
{
    if (!list)
        list = std::make_unique<TList>();
    return *list->Add(std::make_unique<TItem>());
}

// Master-data lists held in memory, as the readers would leave them.
class LookupListTest : public testing::Test
{
protected:
    // Fills the global lists through Append, which keeps whatever is already there. The expected
    // values therefore hold only if these lists are empty when a test starts.
    void SetUp() override
    {
        TMasterDataLists &l = MasterDataLists();
        // One list holds three levels, told apart by art: 0 is a company, 1 a site with its bst, 2
        // a payroll group with bst and ak. Only the company rows carry monthly hours, 160, which
        // are the base for the full-time percentage.
        const auto firma = [&l](int nr, int art, int bst, int ak, const QString &name, int konsol) {
            TFirmenListItem &f = Append<TFirmenList, TFirmenListItem>(l.FirmenList);
            f.FIRMENNUMMER = nr;
            f.FIRMENSTRUKTURART = art;
            f.BETRIEBSSTAETTENNR = bst;
            f.ABRECHNUNGSKREISNR = ak;
            f.Bezeichnung = name;
            f.KONSOLFIRMA = konsol;
            f.REGELARBEIT_MONAT = art == 0 ? 160 : 0;
        };
        // Companies 1 and 2 both point to consolidation company 1 and company 5 to itself, so that
        // field has to offer just 1 and 5, each under the name of the company with that number.
        firma(1, 0, 0, 0, u"Brenner"_s, 1);
        firma(1, 1, 2, 0, u"Werk Süd"_s, 0);
        firma(1, 2, 2, 3, u"Lohnkreis Süd"_s, 0);
        firma(2, 0, 0, 0, u"Hofmann"_s, 1);
        firma(5, 0, 0, 0, u"Meier"_s, 5);

        const auto text = [&l](int firma, int art, int nr, const QString &t) {
            TPersonalTexteListItem &x =
                Append<TPersonalTexteList, TPersonalTexteListItem>(l.PersonalTexteList);
            x.FIRMENNUMMER = firma;
            x.TEXTART = art;
            x.STANDARDTEXT_NR = nr;
            x.STANDARDTEXT = t;
        };
        // Numbers are added out of order and some twice on purpose. Kind 20 has to come out sorted
        // with both texts of number 1, while kind 12 keeps only the first text per company and
        // number. Company 1's own text 1 of kind 12 is a separate entry beside company 0's.
        text(0, 20, 2, u"Büro"_s);
        text(0, 20, 1, u"Produktion"_s);
        text(0, 20, 1, u"Produktion (alt)"_s);
        text(0, 12, 1, u"Schlosser"_s);
        text(0, 12, 1, u"Schlosser (alt)"_s);
        text(1, 12, 1, u"Schlosser Brenner"_s);
        text(0, 21, 1, u"Meister"_s);

        // Dates are whole numbers in the form yyyymmdd. Only the first entry date is given and the
        // other arguments stay 0, so the length of service runs from that day.
        const auto person = [&l](int firma, int nr, const QString &name, int geburt,
                                 int eintritt) -> TPersonalstammListItem & {
            TPersonalstammListItem &p =
                Append<TPersonalstammList, TPersonalstammListItem>(l.PersonalstammList);
            p.FIRMENNUMMER = firma;
            p.PERSONALNUMMER = nr;
            p.FAMILIENNAME = name;
            p.VORNAME = u"Eva"_s;
            p.GEBURTSDATUM = geburt;
            p.SetEintrittAustritt(eintritt, 0, 0, 0, 0, 0);
            p.BETRIEBSSTAETTENSL = 0;
            return p;
        };
        TPersonalstammListItem &a = person(2, 5, u"Zeller"_s, 19800515, 20100101);
        // 80 of the company's 160 hours give 50 percent. The employee below without own hours
        // gives 0, not 100.
        a.REGELARBEIT_MONAT = 80;
        a.TAETIGKEITS_ID = 1;
        // The first five digits supply the occupation entry, 43104, and the last one the contract
        // entry, here 1 for full-time without a time limit. The key 252121112 below gives 25212
        // and contract 2 in the same way.
        a.SetTaetSchluessel(431041131);
        a.TARIFSTUFEN_SL = 3;
        // Selects the ledger account kept for employment kind 2, so wage type 100 leads to 4110
        // for this employee and to 4100 for the others.
        a.BESCHAEFTART_KTO = 2;
        TPersonalstammListItem &b = person(1, 3, u"Adam"_s, 19800601, 20150701);
        // An id that has no description, so the picker has to show it as "unbekannt" and not drop
        // it.
        b.TAETIGKEITS_ID = 999999;
        b.SetTaetSchluessel(252121112);
        b.TARIFSTUFEN_SL = 3;
        TPersonalstammListItem &c = person(1, 1, u"Berg"_s, 19900101, 20200101);
        c.REGELARBEIT_MONAT = 120;
        c.TAETIGKEITS_ID = 1;
        c.SetTaetSchluessel(431041131);
        c.TARIFSTUFEN_SL = 1;
        // The employees were added as 2/5, 1/3, 1/1, so the list has to be put in its own order
        // before anything searches it.
        l.PersonalstammList->Sort();

        const auto amt = [&l](int firma, int nr, int funktion) {
            TAnPersonalamtListItem &x =
                Append<TAnPersonalamtList, TAnPersonalamtListItem>(l.AnPersonalamtList);
            x.FIRMENNUMMER = firma;
            x.PERSONALNUMMER = nr;
            x.FUNKTION_ZUORD_SL = funktion;
        };
        // Two employees of company 1 share function 3, which must give one entry; company 2 adds
        // function 4.
        amt(1, 1, 3);
        amt(1, 3, 3);
        amt(2, 5, 4);

        const auto konto = [&l](int firma, int nr, int art, int sachkonto, int koa,
                                const QString &t) {
            TKontenListItem &k = Append<TKontenList, TKontenListItem>(l.KontenList);
            k.FIRMENNUMMER = firma;
            k.KONTOZUORDNUNGS_NR = nr;
            k.BESCHAEFTIGUNGSART = art;
            k.SACHKONTO_NR = sachkonto;
            k.KOSTENART_NR = koa;
            k.KONTOBEZEICHNUNG = t;
        };
        // Number 10 exists for employment kinds 0 and 2, which lets the look-ups tell them apart.
        // Ledger account 4100 and cost type 6100 each occur twice, so the pickers have to merge
        // them; 4100 keeps the text of its first row, "Löhne".
        konto(0, 10, 0, 4100, 6100, u"Löhne"_s);
        konto(0, 10, 2, 4110, 6100, u"Löhne Aushilfen"_s);
        konto(0, 20, 0, 4100, 6200, u"Löhne (Stunden)"_s);
        konto(2, 30, 0, 4300, 6300, u"Akkord"_s);

        const auto loa = [&l](int firma, int nr, int zwisumme, int buchzeile, const QString &t) {
            TLohnartenListItem &x = Append<TLohnartenList, TLohnartenListItem>(l.LohnartenList);
            x.FIRMENNUMMER = firma;
            x.LOHNARTENNUMMER = nr;
            x.KTO_ZWISUMME_SL = zwisumme;
            x.KTO_BUCHZEILE_SL = buchzeile;
            // The validity range is in the form yyyymm and is wide enough to cover the report
            // dates used here.
            x.VON_MONATSDATUM = 200001;
            x.BIS_MONATSDATUM = 999999;
            x.LOHNARTENBEZEICHNG = t;
        };
        // The third argument is the subtotal assignment, the fourth the booking line. Wage type
        // 100 has both, 200 only the subtotal and 300 neither, and company 2 has its own 300 that
        // takes the place of company 0's.
        loa(0, 100, 20, 10, u"Gehalt"_s);
        loa(0, 200, 20, 0, u"Stundenlohn"_s);
        loa(0, 300, 0, 0, u"Nettobezug"_s);
        loa(2, 300, 30, 0, u"Akkord"_s);
        l.LohnartenList->Sort();
    }

    // Builds a list for a field given by name. The report date and both bases are inputs of Build,
    // so they are set before it runs; a report date of 0 will do for fields that don't depend on a
    // date.
    std::vector<Entry> build(const QString &field, TDateTime reportDate = 0, int durationBase = 0,
                             int fteBase = 0)
    {
        TLookupList list;
        list.ReportDate = reportDate;
        list.DurationBase = durationBase;
        list.FteBase = fteBase;
        list.Build(DataFieldIndexOf(field));
        return Entries(list);
    }
};

TEST_F(LookupListTest, ValuesOfEachFieldAreDistinctAndSortedPerCompany)
{
    // The day is Zeller's birthday (15 May 1980), so the age has to be 44 on the day itself, while
    // Adam, born on 1 June 1980, is still 43. Service counts full years too: from 1 July 2015 it
    // is 8, not 9.
    const TDateTime reportDate = EncodeDate(2024, 5, 15);
    const struct
    {
        const char16_t *field;
        std::vector<Entry> expected;
    } cases[] = {
        {u"PERSONALNUMMER",
         {{1, 1, u"Berg, Eva"_s}, {1, 3, u"Adam, Eva"_s}, {2, 5, u"Zeller, Eva"_s}}},
        {u"FIRMENNUMMER", {{1, 1, u"Brenner"_s}, {2, 2, u"Hofmann"_s}, {5, 5, u"Meier"_s}}},
        {u"BETRIEBSSTAETTENNR", {{1, 2, u"Werk Süd"_s}}},
        {u"ABRECHNUNGSKREISNR", {{1, 3, u"BST 2 - Lohnkreis Süd"_s}}},
        {u"KONSOLIDIERUNGSFIRMA", {{0, 1, u"Brenner"_s}, {0, 5, u"Meier"_s}}},
        {u"GESCHLECHT_SZ", {{0, 1, u"weiblich"_s}, {0, 2, u"männlich"_s}}},
        {u"ANREDE_SZ", {{0, 1, u"Fräulein"_s}, {0, 2, u"Frau"_s}, {0, 3, u"Herr"_s}}},
        {u"ZUSATZURLAUB_SZ", {{0, 0, u"nein"_s}, {0, 1, u"ja"_s}}},
        {u"ABRECHNUNGSART_SZ",
         {{0, 0, u"aktiv"_s},
          {0, 1, u"inaktiv-1"_s},
          {0, 2, u"inaktiv-2"_s},
          {0, 5, u"ausgesch.-1"_s},
          {0, 6, u"ausgesch.-2"_s},
          {0, 9, u"Tod"_s}}},
        {u"ARBEITSZEIT_SZ", {{0, 0, u"Vollzeit"_s}, {0, 1, u"Teilzeit"_s}}},
        {u"FAMILIENSTAND_SV", {{0, 0, u"nicht verheiratet"_s}, {0, 1, u"verheiratet"_s}}},
        {u"BEITRAGSGRUPPE_AV",
         {{0, 0, u"keine AV"_s}, {0, 1, u"1/1 Beitrag"_s}, {0, 2, u"1/2 Beitrag"_s}}},
        // all texts of a kind, or each (company, number) once
        {u"MITARBEITERGRUPPE",
         {{0, 1, u"Produktion"_s}, {0, 1, u"Produktion (alt)"_s}, {0, 2, u"Büro"_s}}},
        {u"BESCHAEFTIGUNG_KLARTEXT", {{0, 1, u"Schlosser"_s}, {1, 1, u"Schlosser Brenner"_s}}},
        {u"MITARBEITERFUNKTION", {{0, 1, u"Meister"_s}}},
        {u"TEXTABTEILUNG", {}},
        {u"FUNKTION_AMT", {{1, 3, u" "_s}, {2, 4, u" "_s}}},
        {u"KOSTENART_NR", {{0, 6100, QString()}, {0, 6200, QString()}, {2, 6300, QString()}}},
        {u"SACHKONTO_NR",
         {{0, 4100, u"Löhne"_s}, {0, 4110, u"Löhne Aushilfen"_s}, {2, 4300, u"Akkord"_s}}},
        {u"LOHNARTENNUMMER",
         {{0, 100, u"Gehalt"_s},
          {0, 200, u"Stundenlohn"_s},
          {0, 300, u"Nettobezug"_s},
          {2, 300, u"Akkord"_s}}},
        {u"TARIFSTUFEN_SL_LOHNSATZ", {{1, 1, QString()}, {1, 3, QString()}, {2, 3, QString()}}},
        {u"TAETIGKEITSSCHLUESSEL_NEU",
         {{1, 25212, QString()}, {1, 43104, QString()}, {2, 43104, QString()}}},
        {u"TAETIGKEITS_ID",
         {{1, 1, TaetigkeitsBezeichnungOf(1)},
          {1, 999999, u"unbekannt"_s},
          {2, 1, TaetigkeitsBezeichnungOf(1)}}},
        {u"SCHUL_BILDUNG", {{1, 1, u"ohne Schulabschluss"_s}, {2, 1, u"ohne Schulabschluss"_s}}},
        {u"ARBEITSVERTRAG",
         {{1, 1, u"Vollzeit unbefristet"_s},
          {1, 2, u"Teilzeit unbefristet"_s},
          {2, 1, u"Vollzeit unbefristet"_s}}},
        {u"ALTER", {{1, 34, QString()}, {1, 43, QString()}, {2, 44, QString()}}},
        {u"BESCHAEFTIGUNGSDAUER", {{1, 4, QString()}, {1, 8, QString()}, {2, 14, QString()}}},
        // own hours of the company's 160: 120 is 75 %, 80 is 50 %, none is 0
        {u"VOLLKRAEFETWERT", {{1, 0, QString()}, {1, 75, QString()}, {2, 50, QString()}}},
        // no values to offer
        {u"ABRECHNUNGSMONAT", {}},
        {u"ABTEILUNG", {}},
        {u"AUFTRAGSNUMMER", {}},
        {u"BEWERTUNGSZAHL", {}},
    };
    for (const auto &c : cases) {
        const QString field = QString::fromUtf16(c.field);
        // An unknown name would give an index that builds an empty list, so a misspelt field among
        // the rows that expect nothing would pass unnoticed without this check.
        ASSERT_GE(DataFieldIndexOf(field), 0) << field.toStdString();
        EXPECT_EQ(build(field, reportDate), c.expected) << field.toStdString();
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(LookupListTest, BuiltInKindsOfferOnlyNumbersWithAText)
{
    // Built-in kinds come from fixed texts and not from the master data. The first and last
    // entries pin the range 0 to 120, and the loop makes sure that numbers without a text, such as
    // 115 and 117, are left out.
    const std::vector<Entry> groups = build(u"PERSONENGRUPPE"_s);
    ASSERT_EQ(groups.size(), 19u);
    EXPECT_EQ(groups.front(), (Entry{0, 0, u"kein PGS im Sinne der DEÜV"_s}));
    EXPECT_EQ(groups.back(), (Entry{0, 120, u"vermutete Beschäftigung"_s}));
    for (const Entry &e : groups) {
        EXPECT_NE(e.value, 115);
        EXPECT_NE(e.value, 117);
        EXPECT_FALSE(e.description.trimmed().isEmpty()) << e.value;
    }
    const struct
    {
        const char16_t *field;
        size_t count;
    } counts[] = {{u"STELLUNG_IM_BERUF", 10},
                  {u"AUSBILDUNG", 8},
                  {u"BEITRAGSGRUPPE_KV", 8},
                  {u"BEITRAGSGRUPPE_RV", 7},
                  {u"BEITRAGSGRUPPE_PV", 3},
                  {u"GLEITZONE", 4},
                  {u"SBH_ART", 4},
                  {u"FAMILIENSTAND_STEUER", 5}};
    // Only the number of entries is compared here, so a changed wording would not fail this loop.
    for (const auto &c : counts)
        EXPECT_EQ(build(QString::fromUtf16(c.field)).size(), c.count)
            << QString::fromUtf16(c.field).toStdString();
}

TEST_F(LookupListTest, FieldNumbersOutsideTheTableGiveAnEmptyList)
{
    // Covers the number just below the first field, the one just past the last and one far beyond.
    for (int index : {-1, DataFieldCount, 1000}) {
        TLookupList list;
        list.Build(index);
        EXPECT_EQ(list.Count(), 0) << index;
    }
}

TEST_F(LookupListTest, SortIsByCompanyValueAndOrdinalDescription)
{
    // Ordinal order goes by character code: "B" is 66, "b" 98 and "Ä" 196, so "Ä" comes last,
    // where a German dictionary order would put it near "A".
    TLookupList list;
    const Entry items[] = {{2, 1, u"b"_s}, {1, 7, u"z"_s}, {1, 2, u"b"_s},
                           {1, 2, u"B"_s}, {1, 2, u"Ä"_s}, {0, 9, QString()}};
    for (const Entry &e : items) {
        auto item = std::make_unique<TLookupListItem>();
        item->Company = e.company;
        item->Value = e.value;
        item->Description = e.description;
        list.Add(std::move(item));
    }
    list.Sort();
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{0, 9, QString()},
                                                 {1, 2, u"B"_s},
                                                 {1, 2, u"b"_s},
                                                 {1, 2, u"Ä"_s},
                                                 {1, 7, u"z"_s},
                                                 {2, 1, u"b"_s}}));
    // Three entries share company 1 and value 2, at positions 1 to 3, and the search must return
    // the first of them. A pair that does not occur gives -1.
    EXPECT_EQ(list.IndexOf(1, 2), 1);
    EXPECT_EQ(list.IndexOf(2, 1), 5);
    EXPECT_EQ(list.IndexOf(2, 2), -1);
}

TEST_F(LookupListTest, MissingEmployeeDataAreLoadedOnceThroughTheLoader)
{
    int loads = 0;
    SetEmployeeDataLoader([&loads] {
        ++loads;
        Append<TPersonalstammList, TPersonalstammListItem>(MasterDataLists().PersonalstammList)
            .FIRMENNUMMER = 9;
    });
    // all three lists there: nothing is loaded
    build(u"GESCHLECHT_SZ"_s);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(EmployeeDataLoaded());

    // Taking away one of the lists is enough to make the next build call the loader, even for a
    // single field.
    MasterDataLists().PersonalstammList.reset();
    const std::vector<Entry> entries = build(u"PERSONALNUMMER"_s);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(EmployeeDataLoaded());
    EXPECT_EQ(entries, (std::vector<Entry>{{9, 0, u", "_s}}));

    // once the flag is set, a missing list stays missing
    MasterDataLists().AnPersonalamtList.reset();
    EXPECT_TRUE(build(u"FUNKTION_AMT"_s).empty());
    EXPECT_EQ(loads, 1);

    // the master-data reload clears the flag
    SetEmployeeDataLoaded(false);
    // The loader never creates the function list, so it is still missing here. With the flag
    // cleared, that alone triggers a second load.
    build(u"FUNKTION_AMT"_s);
    EXPECT_EQ(loads, 2);
}

// A new run (ResetRunState) clears both flags and forgets the main window's loader: missing
// employee data are then read by LoadEmployeeMasterData, which has no database yet.
TEST_F(LookupListTest, ANewRunClearsTheFlagsAndForgetsTheLoader)
{
    // Must stay 0 to the end: any call would mean that the loader had survived the reset.
    int loads = 0;
    SetEmployeeDataLoader([&loads] { ++loads; });
    SetEvaluationCancelled(true);
    SetEmployeeDataLoaded(true);

    ResetRunState();

    EXPECT_FALSE(EvaluationCancelled());
    EXPECT_FALSE(EmployeeDataLoaded());
    // The reset also drops the lists the fixture filled, which is why the next build has to load
    // at all.
    EXPECT_EQ(MasterDataLists().PersonalstammList, nullptr);
    build(u"PERSONALNUMMER"_s);
    EXPECT_EQ(loads, 0);
    // The flag is set even though the read failed with a message. Later pickers therefore stay
    // empty instead of trying again and repeating the message.
    EXPECT_TRUE(EmployeeDataLoaded());
    EXPECT_FALSE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(LookupListTest, EmployeeAndWageTypeLookUps)
{
    // Five days before the birthday of employee 2/5, so the age is 43 years and 11 months. The
    // month functions return the remainder after full years, not the total.
    const TDateTime date = EncodeDate(2024, 5, 10);
    const struct
    {
        const char *name;
        int company, wageType, persNr;
        int assignment, ledger, costType;
    } cases[] = {
        {"booking line before subtotal", 1, 100, 1, 10, 4100, 6100},
        {"employment kind of the employee", 2, 100, 5, 10, 4110, 6100},
        {"subtotal when no booking line", 1, 200, 1, 20, 4100, 6200},
        {"neither: 0", 1, 300, 1, 0, 0, 0},
        {"the company's wage type", 2, 300, 5, 30, 4300, 6300},
        {"unknown employee: employment kind 0", 1, 100, 77, 10, 4100, 6100},
        {"unknown wage type", 1, 999, 1, 0, 0, 0},
        {"another company reads company 0's", 3, 200, 1, 20, 4100, 6200},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WageTypeAssignmentNo(c.company, c.wageType), c.assignment) << c.name;
        EXPECT_EQ(WageTypeLedgerAccount(c.company, c.wageType, c.persNr), c.ledger) << c.name;
        EXPECT_EQ(WageTypeCostType(c.company, c.wageType, c.persNr), c.costType) << c.name;
    }
    EXPECT_EQ(EmployeeAccountKind(2, 5), 2);
    EXPECT_EQ(EmployeeAccountKind(2, 6), 0);
    EXPECT_EQ(EmployeeAgeYears(2, 5, date), 43);
    EXPECT_EQ(EmployeeAgeMonths(2, 5, date), 11);
    EXPECT_EQ(EmployeeAgeYears(2, 6, date), 0);
    // From 1 July 2015 to 10 May 2024 is 8 full years and 10 full months. An employee who does not
    // exist, such as 9/3 below, gives 0.
    EXPECT_EQ(EmployeeDurationYears(1, 3, 0, date), 8);
    EXPECT_EQ(EmployeeDurationMonths(1, 3, 0, date), 10);
    EXPECT_EQ(EmployeeDurationMonths(9, 3, 0, date), 0);

    // without lists every look-up answers 0
    FreeMasterDataLists();
    EXPECT_EQ(WageTypeLedgerAccount(1, 100, 1), 0);
    EXPECT_EQ(EmployeeAgeYears(2, 5, date), 0);
}

// ---- The data module -----------------------------------------------------------------------

class DataModuleHalvoniTest : public testing::Test
{
protected:
    // Gives each test its own directory and settings and an empty set of ODBC data sources.
    void SetUp() override
    {
        m_root = TestSupport::FreshDir(u"dmhalvoni"_s);
        TestSupport::InitSettingsIn(m_root, u"Halvoni"_s);
        const QString odbcDir = QString::fromLocal8Bit(qgetenv("ODBCSYSINI"));
        // ODBCSYSINI names a directory and ODBCINI a file, hence the two ways of building the
        // path. Data sources left from an earlier test would otherwise still be found.
        QFile::remove(odbcDir + u"/odbc.ini"_s);
        QFile::remove(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        SetOdbcConfigMode(TOdbcConfigMode::Both);
    }

    // Directory that holds the settings and the client data of the running test.
    QString m_root;
};

TEST_F(DataModuleHalvoniTest, ModuleConnectsTheClientsDataSourceAndClearsTheFlags)
{
    const QString data = m_root + u"/daten/M001"_s;
    QDir().mkpath(data);
    // the client's database (an empty file is an empty SQLite database); a missing one is
    // an error at connect
    TestSupport::WriteFile(SqliteDatabasePath(data), QByteArray());
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"Testmandant"_s, dictionary, data, false));
    // Both flags are set first, so that finding them false afterwards shows that the constructor
    // cleared them.
    SetEvaluationCancelled(true);
    SetEmployeeDataLoaded(true);
    {
        // The constructor registers the object behind dmHalvoni() and connects it. The inner block
        // ends its life before the last check, which expects the pointer to be gone again.
        TdmHalvoni module;
        EXPECT_EQ(dmHalvoni(), &module);
        EXPECT_FALSE(EvaluationCancelled());
        EXPECT_FALSE(EmployeeDataLoaded());
        ASSERT_TRUE(module.dbHalvoni.Connected()) << module.ResultText().toStdString();
        EXPECT_TRUE(module.ResultText().isEmpty());
        EXPECT_EQ(module.dbHalvoni.DatabaseName(), u"dbHalvoni"_s);
        EXPECT_EQ(module.dbHalvoni.AliasName(), u"Reporting"_s);
        EXPECT_FALSE(module.dbHalvoni.LoginPrompt());
        EXPECT_TRUE(module.dbHalvoni.KeepConnection());
        EXPECT_EQ(CurrentDatasourceType(), dtTransoft);
        // The default -1 differs from the expected 5, so a setting that was never written cannot
        // pass as the right one.
        EXPECT_EQ(GetHKLocalInteger(HalvoniSettingsSection(), u"DatasourceType"_s, -1, true), 5);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

        // the readers work on the module's connection
        SuiteDb::TSuiteDatabase suite{SuiteDb::TSeed{SuiteEngine::Today()}};
        // Cuts the generated fixture down to the one table that is read below.
        suite.Tables() = {suite.Table(u"PWTXT"_s)};
        suite.Build(module.dbHalvoni, dtTransoft);
        SetMasterDataDatabase(HalvoniSettingsSection(), 3, &module.dbHalvoni);
        TPersonalTexteList *texte = nullptr;
        LoadPersonalTexteList(texte);
        ASSERT_NE(texte, nullptr);
        EXPECT_EQ(texte->BezeichnungOf(0, 17, 1), u"Gewerbliche"_s);
        // The master data holds a pointer to the module's connection, so it has to be detached
        // before the block ends and the module is destroyed.
        SetMasterDataDatabase(QString(), 0, nullptr);
        FreeMasterDataLists();
    }
    EXPECT_EQ(dmHalvoni(), nullptr);
}

TEST_F(DataModuleHalvoniTest, ModuleWithoutConnectionExistsAfterTheMessage)
{
    // The data source points to port 1 on the local machine, where no database server is expected
    // to listen, so connecting fails without any outside server.
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"Testmandant"_s, u"127.0.0.1:1"_s, u"kardo"_s));
    SetHKLocalInteger(HalvoniSettingsSection(), u"DatasourceType"_s, dtMySQL);
    SetHKLocalText(HalvoniSettingsSection(), u"DatasourceName"_s, u"KardoMySQL"_s);
    WriteStoredDBLogin(HalvoniSettingsSection(), MakeDBLogin(u"kardo"_s, u"kardo-kennwort"_s));

    // A failed connection does not throw out of the constructor: the object exists, keeps the
    // error in ResultText and reports it in exactly one message.
    TdmHalvoni module;
    EXPECT_FALSE(module.dbHalvoni.Connected());
    EXPECT_TRUE(module.ResultText().startsWith(
        u"dbHalvoni: Fehler beim Verbinden mit der Datenquelle [KardoMySQL]"_s))
        << module.ResultText().toStdString();
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages.first().text.startsWith(module.ResultText()));
    // The message may name the data source but must not give away the stored password.
    EXPECT_FALSE(TestSupport::Responder().messages.first().text.contains(u"kardo-kennwort"_s));

    // the module is part of the run state, as the invoice book's is: a new run forgets it,
    // resetting the run flags alone does not
    EXPECT_EQ(dmHalvoni(), &module);
    ResetDataModuleHalvoni();
    EXPECT_EQ(dmHalvoni(), &module);
    // Only the registered pointer is dropped. The object is a local variable and lives on until
    // the end of the test.
    ResetRunState();
    EXPECT_EQ(dmHalvoni(), nullptr);
}

// ---- Look-up lists from the fixture on both engines ---------------------------------------------

class LookupListEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // Opens the engine named by the test parameter and points the master data at it. GTEST_FAIL
    // returns from here, and a fatal failure in SetUp keeps the test body from running on a
    // database that never opened.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        SetMasterDataDatabase(HalvoniSettingsSection(), 3, &db);
        SignInPayrollClerk({1, 2});
    }

    // Members are destroyed in reverse order, so the engine goes first, while the database and the
    // builder it was given in Open still exist.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_P(LookupListEngineTest, PickersOfferTheClientsValues)
{
    LoadMasterData();
    // the first picker loads the employee-level data itself
    TLookupList people;
    people.Build(DataFieldIndexOf(u"PERSONALNUMMER"_s));
    EXPECT_TRUE(EmployeeDataLoaded());
    // Company 1 fills positions 0 to 199 and company 2 positions 200 to 299, so 2/1 is found at
    // 200 and 2/100 at 299.
    ASSERT_EQ(people.Count(), 300);
    EXPECT_EQ(Entries(people).front(), (Entry{1, 1, u"Müller, Anna"_s}));
    EXPECT_EQ(people.Items(200)->Company, 2);
    EXPECT_EQ(people.Items(200)->Value, 1);
    EXPECT_EQ(people.IndexOf(2, 100), 299);

    TLookupList groups;
    groups.Build(DataFieldIndexOf(u"MITARBEITERGRUPPE"_s));
    EXPECT_EQ(
        Entries(groups),
        (std::vector<Entry>{{0, 1, u"Produktion"_s}, {0, 2, u"Büro"_s}, {2, 1, u"Montageteam"_s}}));

    TLookupList centres;
    centres.Build(DataFieldIndexOf(u"KOSTENSTELLE"_s));
    ASSERT_EQ(centres.Count(), 14); // with company 1's six of the shared cost-object table
    EXPECT_EQ(Entries(centres).front(), (Entry{0, 900, u"Allgemeine Kosten"_s}));

    TLookupList durations;
    // Service is counted up to this date, so it has to be set before Build.
    durations.ReportDate = EncodeDate(2024, 5, 15);
    durations.Build(DataFieldIndexOf(u"BESCHAEFTIGUNGSDAUER"_s));
    // The fixture is seeded with the current day, so the test asks for a minimum and not for an
    // exact list.
    EXPECT_GT(durations.Count(), 10);
    for (int i = 1; i < durations.Count(); ++i) {
        const TLookupListItem *a = durations.Items(i - 1);
        const TLookupListItem *b = durations.Items(i);
        // Strictly smaller, not just smaller or equal: this shows the order and also that no pair
        // of company and value occurs twice.
        EXPECT_LT(std::pair(a->Company, a->Value), std::pair(b->Company, b->Value)) << i;
    }

    EXPECT_EQ(WageTypeLedgerAccount(1, 100, 1), 4120);
    EXPECT_EQ(WageTypeCostType(2, 300, 1), 6100);
    EXPECT_EQ(WageTypeLedgerAccount(1, 200, 1), 4200);
    EXPECT_EQ(EmployeeAgeYears(1, 1, EncodeDate(2024, 5, 15)), 44);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupListEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The engine name becomes the suffix of the test name. GoogleTest
                             // accepts only letters, digits and underscores there, which a new
                             // engine name has to respect.
                             return std::string(info.param);
                         });

} // namespace
