/*
 * Checks the payroll master data: look-ups by company, number and validity month, values derived
 * from an employee's fields, the split of a posting over cost centres, reminder texts and plan
 * sums. Most tests build a list by hand and run a table of inputs with expected results against
 * it. Some look-ups also read the shared MasterDataLists, such as the company list for working
 * hours and cost centre texts, so those lists have to be filled or reset before the call. Months
 * are numbers like 202403 and days numbers like 20240315, with 999999 as the open end of a
 * validity.
 */
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"

#include "common/TraceCapture.h"
#include "platform/Exception.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// Answer of the payroll texts and the tariff look-ups when nothing matches. Other lists answer
// differently: cost centres with "ohne Bezeichnung", institutions, wage types and employees with
// an empty string.
const QString OhneZuordnung = u"ohne Zuordnung"_s;

// Holds no state of its own: both helpers are static and work on the list passed in or on the
// shared master data.
class PersonalstammTest : public testing::Test
{
protected:
    // Returns a plain pointer to the new entry so that a test can set further fields. The list
    // owns the entry, so the pointer is good only while the list keeps it. In these tests art 0 is
    // the company itself, 1 a plant and 2 an accounting circle: F1/2/3/4 is circle 4 of plant 3 in
    // company 1.
    static TFirmenListItem *addCompany(TFirmenList &list, int firma, int art, int plant, int circle,
                                       double month = 0, double week = 0, double day = 0)
    {
        auto it = std::make_unique<TFirmenListItem>();
        it->FIRMENNUMMER = firma;
        it->FIRMENSTRUKTURART = art;
        it->BETRIEBSSTAETTENNR = plant;
        it->ABRECHNUNGSKREISNR = circle;
        it->REGELARBEIT_MONAT = month;
        it->REGELARBEIT_WOCHE = week;
        it->REGELARBEIT_TAG = day;
        it->Bezeichnung = QStringLiteral("F%1/%2/%3/%4").arg(firma).arg(art).arg(plant).arg(circle);
        return list.Add(std::move(it));
    }
    // Creates the shared company list on first use and hands out the same one afterwards. Cost
    // centre texts and working hours depend on it, so adding a company here changes what those
    // look-ups return.
    static TFirmenList &companies()
    {
        auto &lists = MasterDataLists();
        if (!lists.FirmenList)
            lists.FirmenList = std::make_unique<TFirmenList>();
        return *lists.FirmenList;
    }
};

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// von and bis are the first and the last month of validity, and both still count. 190001 and
// 999999 serve as open start and open end.
std::unique_ptr<TLohnartenListItem> wageType(int firma, int nr, int von, int bis,
                                             const QString &name, const QString &unit = {})
{
    auto it = std::make_unique<TLohnartenListItem>();
    it->FIRMENNUMMER = firma;
    it->LOHNARTENNUMMER = nr;
    it->VON_MONATSDATUM = von;
    it->BIS_MONATSDATUM = bis;
    it->LOHNARTENBEZEICHNG = name;
    it->Mengen_Kurzbezeich = unit;
    return it;
}

// Tests that look only at the numbers can leave the names out. The list later joins them as family
// name, comma, first name, as in "Name10, Max".
std::unique_ptr<TPersonalstammListItem> employee(int firma, int persNr,
                                                 const QString &name = u"Muster"_s,
                                                 const QString &vorname = u"Max"_s)
{
    auto it = std::make_unique<TPersonalstammListItem>();
    it->FIRMENNUMMER = firma;
    it->PERSONALNUMMER = persNr;
    it->FAMILIENNAME = name;
    it->VORNAME = vorname;
    return it;
}

} // namespace

// ---- Lists in general ----------------------------------------------------------------------

TEST_F(PersonalstammTest, ItemsOutsideTheListRaiseTheListError)
{
    // With a single entry, 0 is the only valid index, so -1 and 1 are the nearest wrong ones on
    // either side.
    TInstitutionenList list;
    list.Add(std::make_unique<TInstitutionenListItem>());
    EXPECT_NO_THROW(list.Items(0));
    for (int bad : {-1, 1, 7}) {
        EXPECT_THROW(list.Items(bad), EListError) << bad;
        EXPECT_THROW(list.GetItem(bad), EListError) << bad;
        EXPECT_THROW(list.Delete(bad), EListError) << bad;
    }
    // The refused Delete calls must not have removed anything.
    EXPECT_EQ(list.Count(), 1);
}

// Freeing the lists and a new run (ResetRunState) both restore the start state.
TEST_F(PersonalstammTest, FreeingTheListsRestoresTheStartState)
{
    const std::pair<const char *, void (*)()> ways[] = {
        {"FreeMasterDataLists", FreeMasterDataLists},
        {"ResetRunState", ResetRunState},
    };
    for (const auto &[name, free] : ways) {
        SCOPED_TRACE(name);
        MasterDataLists().LohnartenList = std::make_unique<TLohnartenList>();
        MasterDataLists().PersonalstammList = std::make_unique<TPersonalstammList>();
        // Called only for its side effect of creating the company list, so that there is something
        // to free.
        companies();
        // The caption has to differ from its default, otherwise the last check would pass even if
        // freeing left the captions alone.
        FreieFelderCaptions()[0][0] = u"Zeugnis"_s;

        free();

        EXPECT_EQ(MasterDataLists().LohnartenList, nullptr);
        EXPECT_EQ(MasterDataLists().PersonalstammList, nullptr);
        EXPECT_EQ(MasterDataLists().FirmenList, nullptr);
        EXPECT_EQ(FreieFelderCaptions()[0][0], u"Freier Text 1"_s);
    }
}

// ---- Data fields and captions --------------------------------------------------------------

TEST_F(PersonalstammTest, DataFieldIndexOfComparesExactly)
{
    // The comparison is exact, so lower case, a trailing blank and a subgroup marker all miss and
    // give -1, as does an empty name.
    const std::pair<QString, int> cases[] = {
        {u"ABRECHNUNGSART_SZ"_s, 0},
        {u"FIRMENNUMMER"_s, 9},
        {u"KOSTENSTELLE"_s, 14},
        {u"MITARBEITERFUNKTION"_s, 18},
        {u"VOLLKRAEFETWERT"_s, 41},
        {u"SBH_INSTITAUSSTELLER"_s, 48},
        {u"TAETIGKEITS_ID"_s, 57},
        {u"ARBEITSVERTRAG"_s, 61},
        // the correct spelling is not the field's name
        {u"VOLLKRAEFTEWERT"_s, -1},
        {u"mitarbeiterfunktion"_s, -1},
        {u"KOSTENSTELLE "_s, -1},
        {u"@@Subgroup@@Nord"_s, -1},
        {QString(), -1},
    };
    for (const auto &[name, index] : cases)
        EXPECT_EQ(DataFieldIndexOf(name), index) << name.toStdString();

    const QStringList &names = DataFieldNames();
    ASSERT_EQ(names.size(), DataFieldCount);
    // The set drops duplicates, so an equal size proves that no name occurs twice; a double name
    // could not be told apart by a look-up.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), DataFieldCount);
    // the numbers the plan costs use name these fields
    const std::pair<int, QString> numbers[] = {
        {dfBESCHAEFTART_KTO, u"BESCHAEFTART_KTO"_s},
        {dfFIRMENNUMMER, u"FIRMENNUMMER"_s},
        {dfHAUSHALTSSTELLE, u"HAUSHALTSSTELLE"_s},
        {dfKOSTENART_NR, u"KOSTENART_NR"_s},
        {dfKOSTENSTELLE, u"KOSTENSTELLE"_s},
        {dfSTAMMKOSTENTRAEGER, u"STAMMKOSTENTRAEGER"_s},
        {dfMITARBEITERGRUPPE, u"MITARBEITERGRUPPE"_s},
        {dfMITARBEITERFUNKTION, u"MITARBEITERFUNKTION"_s},
    };
    for (const auto &[number, name] : numbers)
        EXPECT_EQ(names.at(number), name);
}

TEST_F(PersonalstammTest, FreeFieldCaptionsDefaultToNumberedNames)
{
    // Group and field count from 0 while the text counts from 1: group 1, field 1 is "Freier Datum
    // 2", group 5, field 4 is "Freier Betrag 5".
    const TFreieFelderCaptions captions = DefaultFreieFelderCaptions();
    const struct
    {
        int group, field;
        QString caption;
    } cases[] = {
        {0, 0, u"Freier Text 1"_s},    {0, 4, u"Freier Text 5"_s},   {1, 1, u"Freier Datum 2"_s},
        {2, 2, u"Freier Entsch. 3"_s}, {3, 3, u"Freies Dokum. 4"_s}, {4, 0, u"Freier Wert 1"_s},
        {5, 4, u"Freier Betrag 5"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(captions[size_t(c.group)][size_t(c.field)], c.caption);
    // The shared captions must still hold the defaults here, so a test that changes one has to
    // restore it.
    EXPECT_EQ(FreieFelderCaptions(), captions);
}

// ---- Companies -----------------------------------------------------------------------------

TEST_F(PersonalstammTest, CompanyLookupMatchesAllFourValues)
{
    // The expected indexes below are the positions in this order of adding. Entries 2 and 3 have
    // plant and circle swapped (3/4 and 4/3), so a look-up that mixed up the two values would find
    // the wrong one.
    TFirmenList list;
    addCompany(list, 1, 0, 0, 0);
    addCompany(list, 1, 1, 3, 0);
    addCompany(list, 1, 2, 3, 4);
    addCompany(list, 1, 2, 4, 3);
    addCompany(list, 2, 0, 0, 0);
    // Same four values as entry 2 but another name, at index 5. If the look-up took the last
    // match, both the index and the name below would differ.
    addCompany(list, 1, 2, 3, 4)->Bezeichnung = u"second copy"_s;
    const struct
    {
        int firma, art, plant, circle;
        int index;
    } cases[] = {
        {1, 0, 0, 0, 0},  {1, 1, 3, 0, 1},  {1, 2, 3, 4, 2}, // the first of two equal entries
        {1, 2, 4, 3, 3},  {2, 0, 0, 0, 4},  {1, 2, 4, 4, -1},
        {1, 1, 4, 0, -1}, {3, 0, 0, 0, -1}, {2, 1, 0, 0, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(list.IndexOf(c.firma, c.art, c.plant, c.circle), c.index)
            << c.firma << "/" << c.art << "/" << c.plant << "/" << c.circle;
        // A miss gives an empty name. On a hit the name is taken from the expected index, which is
        // how the second copy would be noticed.
        EXPECT_EQ(list.BezeichnungOf(c.firma, c.art, c.plant, c.circle),
                  c.index < 0 ? QString() : list.Items(c.index)->Bezeichnung);
    }
    EXPECT_EQ(list.NameUndOrtOf(3, 0, 0, 0), QString());
}

TEST_F(PersonalstammTest, NameAndTownWriteARepeatedTownOnce)
{
    // The second name is dropped when it equals the town after trimming: "  Bonn " and "Bonn  "
    // leave "Muster GmbH, Bonn". "Bonn-Beuel" merely begins with the town and therefore stays.
    // Without a town there is no comma, but without both names the comma stays in front, as in ",
    // Bonn".
    const struct
    {
        QString name1, name2, town, expected;
    } cases[] = {
        {u"Muster GmbH"_s, u"Bonn"_s, u"Bonn"_s, u"Muster GmbH, Bonn"_s},
        {u"Muster GmbH"_s, u"Werk Süd"_s, u"Bonn"_s, u"Muster GmbH Werk Süd, Bonn"_s},
        {u"Muster GmbH"_s, QString(), QString(), u"Muster GmbH"_s},
        {u"Muster GmbH"_s, QString(), u"Bonn"_s, u"Muster GmbH, Bonn"_s},
        {u"Muster GmbH"_s, u"Werk Süd"_s, QString(), u"Muster GmbH Werk Süd"_s},
        {u" Muster GmbH  "_s, u"  Bonn "_s, u"Bonn  "_s, u"Muster GmbH, Bonn"_s},
        {u"Muster GmbH"_s, u"Bonn-Beuel"_s, u"Bonn"_s, u"Muster GmbH Bonn-Beuel, Bonn"_s},
        {QString(), QString(), u"Bonn"_s, u", Bonn"_s},
    };
    for (const auto &c : cases) {
        TFirmenListItem item;
        item.FS_NAME_1_AK_BEZ = c.name1;
        item.FIRMENNAME_2 = c.name2;
        item.FIRMENORTSNAME_1 = c.town;
        EXPECT_EQ(item.NameUndOrt(), c.expected) << c.name2.toStdString();
    }

    TFirmenList list;
    TFirmenListItem *plant = addCompany(list, 1, 1, 2, 0);
    plant->FS_NAME_1_AK_BEZ = u"Muster GmbH"_s;
    plant->FIRMENNAME_2 = u"Werk Süd"_s;
    plant->FIRMENORTSNAME_1 = u"Bonn"_s;
    // The look-up by the four numbers has to give the same text as the item itself.
    EXPECT_EQ(list.NameUndOrtOf(1, 1, 2, 0), u"Muster GmbH Werk Süd, Bonn"_s);
}

// ---- Institutions and cost centres ---------------------------------------------------------

TEST_F(PersonalstammTest, InstitutionsOfTheCompanyOrOfAllCompanies)
{
    TInstitutionenList list;
    for (const auto &[firma, nr, name] :
         {std::tuple{0, 5, u"AOK alle"_s}, std::tuple{1, 5, u"AOK eins"_s},
          std::tuple{2, 7, u"TK zwei"_s}}) {
        auto it = std::make_unique<TInstitutionenListItem>();
        it->FIRMENNUMMER = firma;
        it->INSTITUT_KRK_NR = nr;
        it->INSTITUT_KURZNAME = name;
        list.Add(std::move(it));
    }
    // Number 5 exists for companies 0 and 1, so company 1 gets "AOK eins" while 2 and 3, which
    // have none, get company 0's "AOK alle". Number 7 belongs to company 2 alone: company 1 gets
    // an empty text, since only company 0 stands in for others.
    const struct
    {
        int firma, nr;
        QString name;
    } cases[] = {
        {1, 5, u"AOK eins"_s}, {3, 5, u"AOK alle"_s}, {2, 5, u"AOK alle"_s},
        {2, 7, u"TK zwei"_s},  {1, 7, QString()},     {0, 5, u"AOK alle"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.BezeichnungOf(c.firma, c.nr), c.name) << c.firma << "/" << c.nr;
}

// Not every reader orders its rows (cost centres and tariffs come as the database gives them):
// a company's own name wins over the one for every company in whichever order the two were
// read, in every list that keeps both.
TEST_F(PersonalstammTest, ACompanysOwnNameWinsOverTheOneForEveryCompanyInEitherOrder)
{
    // With a company list present, the cost centre look-up would follow each company's integration
    // setting, and company 3, not being listed, might be treated differently. Without the list it
    // reads the payroll texts directly, which is what this test compares.
    MasterDataLists().FirmenList.reset();
    // Both orders are needed, as a look-up that simply took the first match, or the last, would
    // pass with one of them by chance.
    for (const bool commonFirst : {true, false}) {
        SCOPED_TRACE(commonFirst ? "company 0 read first" : "company 0 read last");
        std::vector<std::pair<int, QString>> rows = {{0, u"alle"_s}, {1, u"eigen"_s}};
        if (!commonFirst)
            std::reverse(rows.begin(), rows.end());
        TKostenstellenList centres;
        TInstitutionenList institutions;
        TPersonalTexteList texts;
        TTariftabellenList tables;
        TTarifgruppenList groups;
        for (const auto &[firma, name] : rows) {
            auto centre = std::make_unique<TKostenstellenListItem>();
            centre->FIRMENNUMMER = firma;
            centre->Nummer = 100;
            centre->Bezeichnung = name;
            centres.Add(std::move(centre));
            auto institution = std::make_unique<TInstitutionenListItem>();
            institution->FIRMENNUMMER = firma;
            institution->INSTITUT_KRK_NR = 5;
            institution->INSTITUT_KURZNAME = name;
            institutions.Add(std::move(institution));
            auto text = std::make_unique<TPersonalTexteListItem>();
            text->FIRMENNUMMER = firma;
            text->TEXTART = 12;
            text->STANDARDTEXT_NR = 3;
            text->STANDARDTEXT = name;
            texts.Add(std::move(text));
            auto table = std::make_unique<TTariftabellenListItem>();
            table->FIRMENNUMMER = firma;
            table->TARIFTABELLEN_NR = 7;
            table->TARIFTABELLEN_BEZ = name;
            table->VON_MONATSDATUM = 200001;
            // The look-ups below ask for 999999, so the validity has to reach up to the open end.
            table->BIS_MONATSDATUM = 999999;
            tables.Add(std::move(table));
            auto group = std::make_unique<TTarifgruppenListItem>();
            group->FIRMENNUMMER = firma;
            group->TARIFTABELLEN_NR = 7;
            group->TARIFGRUPPEN_NR = 2;
            group->TARIFGRUPPEN_BEZ = name;
            group->VON_MONATSDATUM = 200001;
            group->BIS_MONATSDATUM = 999999;
            groups.Add(std::move(group));
        }
        // Company 1 has an entry of its own in each list and must get "eigen"; company 3 has none
        // and must get company 0's "alle".
        for (const auto &[firma, name] : {std::pair{1, u"eigen"_s}, std::pair{3, u"alle"_s}}) {
            SCOPED_TRACE(firma);
            EXPECT_EQ(centres.BezeichnungOf(firma, 100), name);
            EXPECT_EQ(institutions.BezeichnungOf(firma, 5), name);
            EXPECT_EQ(texts.BezeichnungOf(firma, 12, 3), name);
            EXPECT_EQ(tables.BezeichnungOf(firma, 7, 999999), name);
            EXPECT_EQ(groups.BezeichnungOf(firma, 7, 2, 999999), name);
        }
    }
}

TEST_F(PersonalstammTest, CostCentreTextsFollowTheCompanysIntegration)
{
    // The settings 2 and 3 send a look-up to another company's entries with Art 1, while 0 and 1
    // stay with the own company's entries with Art 0.
    TFirmenList &firms = companies();
    addCompany(firms, 1, 0, 0, 0)->Appl_Integrat_SZ = 0;
    TFirmenListItem *integrated3 = addCompany(firms, 2, 0, 0, 0);
    integrated3->Appl_Integrat_SZ = 3;
    // The company whose texts are read instead: a request for company 2, number 100 is answered
    // from company 20, number 100, Art 1.
    integrated3->Abw_Firmen_Nr_KR = 20;
    TFirmenListItem *integrated2 = addCompany(firms, 4, 0, 0, 0);
    integrated2->Appl_Integrat_SZ = 2;
    integrated2->Abw_Firmen_Nr_KR = 40;
    addCompany(firms, 6, 0, 0, 0)->Appl_Integrat_SZ = 1;

    // Company 6 has number 100 with both kinds of Art, and the Art 1 entry is added first. Its
    // setting 1 must pick "Lohn 100 F6" by Art and not by position.
    TKostenstellenList list;
    for (const auto &[firma, nr, art, text] :
         {std::tuple{1, 100, 0, u"Lohn 100 F1"_s}, std::tuple{2, 100, 0, u"Lohn 100 F2"_s},
          std::tuple{20, 100, 1, u"KORE 100 F20"_s}, std::tuple{40, 100, 1, u"KORE 100 F40"_s},
          std::tuple{0, 200, 0, u"Lohn 200 alle"_s}, std::tuple{6, 100, 1, u"KORE 100 F6"_s},
          std::tuple{6, 100, 0, u"Lohn 100 F6"_s}}) {
        auto it = std::make_unique<TKostenstellenListItem>();
        it->FIRMENNUMMER = firma;
        it->Nummer = nr;
        it->Art = quint8(art);
        it->Bezeichnung = text;
        list.Add(std::move(it));
    }
    const struct
    {
        int firma, nr;
        QString text;
    } cases[] = {
        {1, 100, u"Lohn 100 F1"_s},      {1, 200, u"Lohn 200 alle"_s},
        {2, 100, u"KORE 100 F20"_s},     // integration 3: the cost accounting's company 20
        {4, 100, u"KORE 100 F40"_s},     // integration 2 likewise
        {2, 200, u"ohne Bezeichnung"_s}, // no fall-back to the payroll texts
        {6, 100, u"Lohn 100 F6"_s},      // integration 1 keeps the payroll texts
        {5, 100, u"ohne Bezeichnung"_s}, // company not in the company list
        {5, 200, u"Lohn 200 alle"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.BezeichnungOf(c.firma, c.nr), c.text) << c.firma << "/" << c.nr;

    // The index look-up takes Art literally and does not follow the setting. Company 20 has number
    // 100 only with Art 1, as the third entry, hence -1 for Art 0 and 2 for Art 1.
    EXPECT_EQ(list.IndexOf(20, 100, 0), -1);
    EXPECT_EQ(list.IndexOf(20, 100, 1), 2);
    // without a company list every company reads the payroll texts
    MasterDataLists().FirmenList.reset();
    // The same request gave "KORE 100 F20" above; without a setting to read, company 2 gets its
    // own text.
    EXPECT_EQ(list.BezeichnungOf(2, 100), u"Lohn 100 F2"_s);
}

// ---- Wage types ----------------------------------------------------------------------------

TEST_F(PersonalstammTest, WageTypeValidityAndCompanyZeroFallBack)
{
    // The entries are added in ascending order of company, number and start month. The look-up
    // bisects and Sort is not called here, so a new row has to be put in its place.
    TLohnartenList list;
    list.Add(wageType(0, 1000, 190001, 999999, u"Systemlohn"_s));
    list.Add(wageType(0, 1001, 190001, 202312, u"System alt"_s));
    list.Add(wageType(1, 100, 202301, 202306, u"Lohn alt"_s));
    list.Add(wageType(1, 100, 202307, 999999, u"Lohn neu"_s));
    list.Add(wageType(1, 200, 202401, 202406, u"Zulage"_s));
    list.Add(wageType(1, 1000, 202401, 999999, u"Systemlohn F1"_s));
    list.Add(wageType(3, 300, 202301, 202306, u"Prämie"_s));
    // Company 1's own entry for 1000 starts in 202401, so 202312 is answered by company 0. The
    // first and last months still count: 202306 finds "Lohn alt" and 202307 "Lohn neu". Number
    // 1001 ended in 202312, so 202401 finds nothing. Company 0 itself never gets another company's
    // entry, as 0/100 shows.
    const struct
    {
        int firma, nr, periode;
        QString name;
    } cases[] = {
        {1, 100, 202303, u"Lohn alt"_s},       {1, 100, 202306, u"Lohn alt"_s},
        {1, 100, 202307, u"Lohn neu"_s},       {1, 100, 999999, u"Lohn neu"_s},
        {1, 100, 202212, QString()},           {1, 200, 202407, QString()},
        {3, 300, 202301, u"Prämie"_s},         {3, 300, 202307, QString()},
        {1, 1000, 202401, u"Systemlohn F1"_s}, // the company's own entry wins
        {1, 1000, 202312, u"Systemlohn"_s},    // before it, company 0's
        {5, 1000, 202405, u"Systemlohn"_s},    {5, 1001, 202312, u"System alt"_s},
        {5, 1001, 202401, QString()},          {0, 100, 202303, QString()},
        {2, 100, 202303, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.BezeichnungOf(c.firma, c.nr, c.periode), c.name)
            << c.firma << "/" << c.nr << "/" << c.periode;
    // An empty list has to answer -1 without touching an entry.
    EXPECT_EQ(TLohnartenList().IndexOf(1, 100, 202401), -1);
}

TEST_F(PersonalstammTest, WageTypeBisectionFindsEveryEntryOnceSorted)
{
    // several validities per wage type, in a shuffled order as a database might deliver
    TLohnartenList list;
    // Kept outside the list at first, so that the order can be shuffled before the list takes the
    // entries over.
    std::vector<std::unique_ptr<TLohnartenListItem>> items;
    for (int firma : {0, 1, 2, 7}) {
        // Runs through 1, 3, 4, 6, 7, 9 and so on: from 1 the step is 2, from 3 it is 1. Every
        // third number (2, 5, 8) is left out, which gives the search gaps between neighbours.
        for (int nr = 1; nr <= 60; nr += (nr % 3) + 1) {
            items.push_back(wageType(firma, nr, 202001, 202112, QString()));
            items.push_back(wageType(firma, nr, 202201, 202212, QString()));
            items.push_back(wageType(firma, nr, 202301, 999999, QString()));
        }
    }
    // The fixed seed gives the same order on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(23);
    std::shuffle(items.begin(), items.end(), random);
    for (auto &item : items)
        list.Add(std::move(item));
    // Needed before any look-up, because the bisection relies on the order that Sort makes.
    list.Sort();

    for (int i = 0; i < list.Count(); ++i) {
        const TLohnartenListItem *it = list.Items(i);
        // Tries the first month, the last month and the arithmetic middle. The middle need not be
        // a real month: 202001 and 202112 give 202056, which still lies between the two as a
        // number.
        for (int periode : {it->VON_MONATSDATUM, it->BIS_MONATSDATUM,
                            (it->VON_MONATSDATUM + it->BIS_MONATSDATUM) / 2}) {
            EXPECT_EQ(list.ItemOf(it->FIRMENNUMMER, it->LOHNARTENNUMMER, periode), it)
                << it->FIRMENNUMMER << "/" << it->LOHNARTENNUMMER << "/" << periode;
        }
    }
    // numbers between the listed ones and periods before the first validity
    EXPECT_EQ(list.IndexOf(1, 2, 202401), -1);
    // Company 0's entries start in 202001 as well, so the fall-back finds nothing either.
    EXPECT_EQ(list.IndexOf(1, 1, 201912), -1);
    // Company 8 lies behind the last company and 61 behind the last number, so neither the own
    // entries nor company 0's can match.
    EXPECT_EQ(list.IndexOf(8, 61, 202401), -1);
    // a company without own wage types finds company 0's
    EXPECT_EQ(list.ItemOf(5, 1, 202205)->FIRMENNUMMER, 0);
}

TEST_F(PersonalstammTest, WageTypeDescriptionWithItsUnit)
{
    TLohnartenList list;
    list.Add(wageType(1, 100, 190001, 999999, u"Stunden"_s, u"Std"_s));
    list.Add(wageType(1, 200, 190001, 999999, u"Gehalt"_s, u"  "_s));
    list.Add(wageType(1, 300, 190001, 999999, u"Urlaub"_s));

    EXPECT_EQ(list.BezeichnungOf(1, 100, 202401), u"Stunden"_s);
    // The switch belongs to the list and affects the look-ups that follow: 100 changes from
    // "Stunden" to "Stunden  (Std)", with two blanks before the bracket. A unit made only of
    // blanks (200) counts as none, and an unknown wage type (400) stays empty instead of showing a
    // bare bracket.
    list.MitEinheit = true;
    const std::pair<int, QString> cases[] = {
        {100, u"Stunden  (Std)"_s},
        {200, u"Gehalt"_s},
        {300, u"Urlaub"_s},
        {400, QString()},
    };
    for (const auto &[nr, text] : cases)
        EXPECT_EQ(list.BezeichnungOf(1, nr, 202401), text) << nr;
}

TEST_F(PersonalstammTest, QuantityFactorByQuantityKindAndUnit)
{
    // The result is the product of a factor for IST_MENGE_SZ and one for MENGEN_EINHEIT_SZ: kind 1
    // gives 0.01, unit 2 gives 100, together 1; with unit 3, which gives 1000, it is 10. For kind
    // 3, ZEITLOHNART_SZ decides as well: 20 and 29 give 1, 19 and 30 give 0.01. Values without a
    // factor of their own, such as kind 10 or unit 9, count as 1.
    const struct
    {
        int istMenge, zeitlohnart, einheit;
        double factor;
    } cases[] = {
        {0, 0, 0, 1},       {6, 0, 0, 1},     {3, 25, 0, 1},    {3, 20, 0, 1},     {3, 29, 0, 1},
        {3, 19, 0, 0.01},   {3, 30, 0, 0.01}, {8, 0, 0, 0.001}, {9, 0, 0, 0.0001}, {1, 0, 0, 0.01},
        {2, 0, 0, 0.01},    {4, 0, 0, 0.01},  {5, 0, 0, 0.01},  {7, 0, 0, 0.01},   {10, 0, 0, 1},
        {-1, 0, 0, 1},      {3, 25, 6, 0.01}, {0, 0, 1, 10},    {0, 0, 4, 10000},  {1, 0, 2, 1},
        {1, 0, 3, 10},      {0, 0, 5, 0.1},   {9, 0, 8, 1e-8},  {0, 0, 9, 1},      {0, 0, -1, 1},
        {7, 0, 7, 0.00001},
    };
    for (const auto &c : cases) {
        TLohnartenListItem it;
        it.IST_MENGE_SZ = c.istMenge;
        it.ZEITLOHNART_SZ = c.zeitlohnart;
        it.MENGEN_EINHEIT_SZ = c.einheit;
        // Products such as 0.0001 times 0.0001 are not exact in binary, so the comparison allows
        // the last few bits to differ.
        EXPECT_DOUBLE_EQ(it.MengenFaktor(), c.factor)
            << c.istMenge << "/" << c.zeitlohnart << "/" << c.einheit;
    }
}

// ---- Account assignments -------------------------------------------------------------------

TEST_F(PersonalstammTest, AccountAssignmentPreferenceOrder)
{
    // company, assignment, employment kind; ordered as the reader delivers them
    const auto build = [](std::initializer_list<std::tuple<int, int, int>> rows) {
        auto list = std::make_unique<TKontenList>();
        for (const auto &[firma, nr, kind] : rows) {
            auto it = std::make_unique<TKontenListItem>();
            it->FIRMENNUMMER = firma;
            it->KONTOZUORDNUNGS_NR = nr;
            it->BESCHAEFTIGUNGSART = kind;
            // The text names the row it comes from, so a wrong choice can be read from the
            // failure: "F1 A2" is company 1, employment kind 2.
            it->KONTOBEZEICHNUNG = QStringLiteral("F%1 A%2").arg(firma).arg(kind);
            list->Add(std::move(it));
        }
        return list;
    };
    // The lists stay owned here, since the table below holds only plain pointers to them.
    const auto all = build({{0, 10, 0}, {0, 10, 2}, {1, 10, 0}, {1, 10, 2}, {1, 11, 0}});
    const auto noOwnKind = build({{0, 10, 0}, {0, 10, 2}, {1, 10, 0}});
    const auto onlyZero = build({{0, 10, 0}, {0, 10, 2}});
    // The order of preference is own company with the kind asked for, own company with kind 0,
    // company 0 with the kind, company 0 with kind 0. In noOwnKind the request 1/10/2 therefore
    // takes "F1 A0", although company 0 has an exact entry for kind 2: the company outweighs the
    // kind.
    const struct
    {
        const TKontenList *list;
        int firma, nr, kind;
        QString text;
    } cases[] = {
        {all.get(), 1, 10, 2, u"F1 A2"_s},      {noOwnKind.get(), 1, 10, 2, u"F1 A0"_s},
        {onlyZero.get(), 1, 10, 2, u"F0 A2"_s}, {onlyZero.get(), 1, 10, 3, u"F0 A0"_s},
        {all.get(), 1, 10, 3, u"F1 A0"_s},      {all.get(), 2, 10, 2, u"F0 A2"_s},
        {all.get(), 2, 10, 0, u"F0 A0"_s},      {all.get(), 1, 11, 5, u"F1 A0"_s},
        {all.get(), 2, 11, 0, QString()},       {all.get(), 1, 12, 0, QString()},
    };
    for (const auto &c : cases) {
        const int i = c.list->IndexOf(c.firma, c.nr, c.kind);
        EXPECT_EQ(i < 0 ? QString() : c.list->Items(i)->KONTOBEZEICHNUNG, c.text)
            << c.firma << "/" << c.nr << "/" << c.kind;
    }
}

// ---- Payroll texts -------------------------------------------------------------------------

TEST_F(PersonalstammTest, PayrollTextsFromTheListAndBuiltInKinds)
{
    TPersonalTexteList list;
    // Kinds 999 and 1001 lie on either side of the border to the built-in ones. The entry for 999
    // must be found, while the one for 1001 must stay hidden behind the built-in "weiblich".
    for (const auto &[firma, kind, nr, text] :
         {std::tuple{0, 15, 1, u"Geburtstag"_s}, std::tuple{1, 15, 1, u"Jubiläum F1"_s},
          std::tuple{1, 20, 3, u"Gruppe 3"_s}, std::tuple{0, 1001, 1, u"nicht eingebaut"_s},
          std::tuple{0, 999, 4, u"Art 999"_s}}) {
        auto it = std::make_unique<TPersonalTexteListItem>();
        it->FIRMENNUMMER = firma;
        it->TEXTART = kind;
        it->STANDARDTEXT_NR = nr;
        it->STANDARDTEXT = text;
        list.Add(std::move(it));
    }
    // Company 1 gets its own text for 15/1 and company 2 that of company 0. In the built-in kinds,
    // a code without a wording depends on the kind: 1002/3 gives "unbekannt", 1003/115 and 1006/7
    // a single blank. Kinds such as 1000 and 1024 give "ohne Zuordnung". The texts are compared
    // letter for letter, spelling included.
    const struct
    {
        int firma, kind, code;
        QString text;
    } cases[] = {
        {1, 15, 1, u"Jubiläum F1"_s},
        {2, 15, 1, u"Geburtstag"_s},
        {1, 20, 4, OhneZuordnung},
        {2, 20, 3, OhneZuordnung},
        {1, 999, 4, u"Art 999"_s},
        {1, -5, 0, OhneZuordnung},
        // built-in kinds never read the list
        {1, 1001, 1, u"weiblich"_s},
        {1, 1001, 2, u"männlich"_s},
        {1, 1001, 0, u"unbekannt"_s},
        {1, 1000, 0, OhneZuordnung},
        {1, 1011, 5, OhneZuordnung},
        {1, 1012, 0, OhneZuordnung},
        {1, 1024, 0, OhneZuordnung},
        {1, 1002, 9, u"Tod"_s},
        {1, 1002, 3, u"unbekannt"_s},
        {1, 1003, 0, u"kein PGS im Sinne der DEÜV"_s},
        {1, 1003, 109, u"Geringfügig Beschäftigte"_s},
        {1, 1003, 115, u" "_s},
        {1, 1004, 3, u"Meister,Polier"_s},
        {1, 1005, 1, u"o. Berunfsausb."_s},
        {1, 1005, 6, u"Uni-Abschluß"_s},
        {1, 1006, 7, u" "_s},
        {1, 1007, 1, u"\"G\" allgemein"_s},
        {1, 1007, 3, u"\"F\" ermässigt"_s},
        {1, 1008, 6, u"AnV Beitrag GfB"_s},
        {1, 1009, 2, u"1/2 Beitrag"_s},
        {1, 1010, 0, u"keine PV"_s},
        {1, 1013, 1, u"ja"_s},
        {1, 1013, 2, u"unbekannt"_s},
        {1, 1014, 2, u"Gleitzone ohne RV"_s},
        {1, 1015, 3, u"gleichgest-2"_s},
        {1, 1016, 2, u"getrennt lebend"_s},
        {1, 1017, 0, u"nicht verheiratet"_s},
        {1, 1018, 1, u"Fräulein"_s},
        {1, 1018, 0, u"keine Anrede"_s},
        {1, 1019, 3, u"Prämie/Prov.Ang."_s},
        {1, 1020, 3, u"Mittlere Reife o. gleichwertiger Abschluss"_s},
        {1, 1021, 1, u"ohne ohne berufl. Ausbildungsabschluss"_s},
        {1, 1021, 2, u"Abschluss einer annerkanten Berufsausbildung"_s},
        {1, 1021, 7, u"unbekannt"_s},
        {1, 1022, 1, u"nein"_s},
        {1, 1023, 4, u"Teilzeit befristet"_s},
        {1, 1023, 0, u"unbekannt"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.BezeichnungOf(c.firma, c.kind, c.code), c.text)
            << c.firma << "/" << c.kind << "/" << c.code;
    EXPECT_EQ(TPersonalTexteList::GetLand(u"D"_s), OhneZuordnung);
}

// ---- Tariff tables and groups --------------------------------------------------------------

TEST_F(PersonalstammTest, TariffTablesAndGroupsByValidity)
{
    TTariftabellenList tables;
    TTarifgruppenList groups;
    // The same rows fill both lists, so tables and groups have to choose the same validity; the
    // group's text is the table's with "Gruppe " in front.
    for (const auto &[firma, table, von, bis, text] :
         {std::tuple{0, 1, 190001, 999999, u"Tarif alle"_s},
          std::tuple{1, 1, 202301, 202312, u"Tarif 2023"_s},
          std::tuple{1, 1, 202401, 999999, u"Tarif 2024"_s}}) {
        auto t = std::make_unique<TTariftabellenListItem>();
        t->FIRMENNUMMER = firma;
        t->TARIFTABELLEN_NR = table;
        t->VON_MONATSDATUM = von;
        t->BIS_MONATSDATUM = bis;
        t->TARIFTABELLEN_BEZ = text;
        tables.Add(std::move(t));
        auto g = std::make_unique<TTarifgruppenListItem>();
        g->FIRMENNUMMER = firma;
        g->TARIFTABELLEN_NR = table;
        g->TARIFGRUPPEN_NR = 5;
        g->VON_MONATSDATUM = von;
        g->BIS_MONATSDATUM = bis;
        g->TARIFGRUPPEN_BEZ = u"Gruppe "_s + text;
        groups.Add(std::move(g));
    }
    // Company 1's own tables begin in 202301, so 202212 is answered by company 0's open entry. The
    // months 202306 and 202401 fall into the 2023 and the 2024 validity, and 999999 still lies
    // inside the open end. Table 2 does not exist for either company.
    const struct
    {
        int firma, table, periode;
        QString text;
    } cases[] = {
        {1, 1, 202306, u"Tarif 2023"_s}, {1, 1, 202401, u"Tarif 2024"_s},
        {1, 1, 999999, u"Tarif 2024"_s}, {1, 1, 202212, u"Tarif alle"_s},
        {2, 1, 202306, u"Tarif alle"_s}, {1, 2, 202306, OhneZuordnung},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tables.BezeichnungOf(c.firma, c.table, c.periode), c.text)
            << c.firma << "/" << c.table << "/" << c.periode;
        // On a miss the answer carries no "Gruppe " prefix, hence the two cases.
        EXPECT_EQ(groups.BezeichnungOf(c.firma, c.table, 5, c.periode),
                  c.text == OhneZuordnung ? OhneZuordnung : u"Gruppe "_s + c.text);
    }
    // The table is there and valid, but it has no group 6; neither the table's text nor group 5's
    // may stand in for it.
    EXPECT_EQ(groups.BezeichnungOf(1, 1, 6, 202401), OhneZuordnung);
}

// ---- Employees: values derived while reading -----------------------------------------------

TEST_F(PersonalstammTest, EffectiveEntryAndExitFollowReEntries)
{
    // e0 to e2 are the entry dates, a0 to a2 the exits, and 0 means not set. The latest entry
    // counts, and an exit only if it does not lie before that entry. In the second row the exit
    // 20151231 precedes the re-entry 20180401, so it ended the earlier employment and the result
    // is 0. In the third row 20200630 follows the re-entry and stays.
    const struct
    {
        int e0, e1, e2, a0, a1, a2;
        int entry, exit;
    } cases[] = {
        {20100301, 0, 0, 20151231, 0, 0, 20100301, 20151231},
        {20100301, 20180401, 0, 20151231, 0, 0, 20180401, 0},
        {20100301, 20180401, 0, 20151231, 20200630, 0, 20180401, 20200630},
        {20100301, 0, 0, 0, 0, 0, 20100301, 0},
        {20100301, 20120101, 20180401, 20111231, 20150630, 0, 20180401, 0},
        {20100301, 20120101, 20180401, 20111231, 20150630, 20190101, 20180401, 20190101},
        // a re-entry date before the first entry does not move it back
        {20100301, 20080101, 0, 0, 0, 0, 20100301, 0},
        // leaving on the day of the re-entry keeps the exit
        {20100301, 20180401, 0, 20151231, 20180401, 0, 20180401, 20180401},
    };
    for (const auto &c : cases) {
        TPersonalstammListItem it;
        it.SetEintrittAustritt(c.e0, c.e1, c.e2, c.a0, c.a1, c.a2);
        EXPECT_EQ(it.EINTRITTSDATUM, c.entry) << c.e0 << "/" << c.e1 << "/" << c.e2;
        EXPECT_EQ(it.AUSTRITTSDATUM, c.exit) << c.a0 << "/" << c.a1 << "/" << c.a2;
        // The effective pair is kept beside the six dates and must not overwrite them.
        EXPECT_EQ(std::tuple(it.EINTRITTSDATUM_0, it.EINTRITTSDATUM_1, it.EINTRITTSDATUM_2),
                  std::tuple(c.e0, c.e1, c.e2));
        EXPECT_EQ(std::tuple(it.AUSTRITTSDATUM_0, it.AUSTRITTSDATUM_1, it.AUSTRITTSDATUM_2),
                  std::tuple(c.a0, c.a1, c.a2));
    }
}

TEST_F(PersonalstammTest, ActivityAndContributionKeyDigits)
{
    // Characters four and five of the trimmed text give the two single values: "01134" yields 3
    // and 4 while the key itself becomes 1134. "123" is too short for them, so they are 0 although
    // the key is 123. Text that is no number gives 0 throughout.
    const struct
    {
        QString text;
        int key, stellung, ausbildung;
    } activities[] = {
        {u"0"_s, 0, 0, 0},           {u"12345"_s, 12345, 4, 5}, {u"01134"_s, 1134, 3, 4},
        {u" 71234 "_s, 71234, 3, 4}, {u"123"_s, 123, 0, 0},     {QString(), 0, 0, 0},
        {u"abc"_s, 0, 0, 0},
    };
    for (const auto &c : activities) {
        TPersonalstammListItem it;
        // Preset to 9 to prove that the expected zeros are really written and not merely left
        // over.
        it.STELLUNG_IM_BERUF = it.AUSBILDUNG = it.TAETIGKEITSSCHLUESSEL = 9;
        it.SetTaetigkeitAngaben(c.text);
        EXPECT_EQ(std::tuple(it.TAETIGKEITSSCHLUESSEL, it.STELLUNG_IM_BERUF, it.AUSBILDUNG),
                  std::tuple(c.key, c.stellung, c.ausbildung))
            << c.text.toStdString();
    }

    // Each decimal digit is one group, the thousands first: 3121 gives 3, 1, 2, 1. A shorter
    // number counts as filled with zeros on the left, so 101 is 0101 and 9 sets only the last
    // group.
    const struct
    {
        int key, kv, rv, av, pv;
    } groups[] = {
        {1111, 1, 1, 1, 1}, {101, 0, 1, 0, 1}, {0, 0, 0, 0, 0}, {3121, 3, 1, 2, 1}, {9, 0, 0, 0, 9},
    };
    for (const auto &c : groups) {
        TPersonalstammListItem it;
        it.SetBeitragsgruppeNeu(c.key);
        EXPECT_EQ(std::tuple(it.BEITRAGSGRUPPE_KV, it.BEITRAGSGRUPPE_RV, it.BEITRAGSGRUPPE_AV,
                             it.BEITRAGSGRUPPE_PV),
                  std::tuple(c.kv, c.rv, c.av, c.pv))
            << c.key;
    }

    // Counted from the right, the last four digits are single values and the rest is the code:
    // 431041131 splits into 43104 and 1, 1, 3, 1. This keeps working when a leading zero is lost
    // in the number, as 11041234 gives 1104 and 1, 2, 3, 4.
    const struct
    {
        int key, code, schule, beruf, ueberlassung, vertrag;
    } keys[] = {
        {431041131, 43104, 1, 1, 3, 1},
        {11041234, 1104, 1, 2, 3, 4}, // eight digits: the leading zero counts
        {0, 0, 0, 0, 0, 0},
        {94794922, 9479, 4, 9, 2, 2},
    };
    for (const auto &c : keys) {
        TPersonalstammListItem it;
        it.SetTaetSchluessel(c.key);
        EXPECT_EQ(std::tuple(it.TAETIGKEITSSCHLUESSEL_NEU, it.SCHUL_BILDUNG, it.BERUFL_AUSBILDUNG,
                             it.AN_UEBERLASSUNG, it.ARBEITSVERTRAG),
                  std::tuple(c.code, c.schule, c.beruf, c.ueberlassung, c.vertrag))
            << c.key;
    }
}

// ---- Employees: age and length of employment -----------------------------------------------

TEST_F(PersonalstammTest, YearsAndMonthsAtMonthEndsAndLeapDays)
{
    // months is what remains beyond the full years, not a total. From 15 May 1980 to 10 July 2024
    // there are 44 years and 1 month, because the 15th of July is not yet reached. Month ends get
    // no special treatment: from 31 January to 30 April only 2 months count, as day 30 is below
    // 31, and someone born on 29 February completes the first year on 1 March 2001.
    const struct
    {
        int from;
        TDateTime to;
        int years, months;
    } cases[] = {
        {19800515, D(2024, 5, 20), 44, 0},
        {19800515, D(2024, 5, 15), 44, 0},
        {19800515, D(2024, 5, 14), 43, 11},
        {19800515, D(2024, 5, 10), 43, 11},
        {19800515, D(2024, 7, 10), 44, 1},
        {19800515, D(2024, 6, 15), 44, 1},
        {19800515, D(2024, 4, 20), 43, 11},
        {19800515, D(2024, 4, 10), 43, 10},
        {20000229, D(2001, 2, 28), 0, 11},
        {20000229, D(2001, 3, 1), 1, 0},
        {20000229, D(2004, 2, 29), 4, 0},
        {20000229, D(2004, 2, 28), 3, 11},
        {20240131, D(2024, 2, 29), 0, 0},
        {20240131, D(2024, 3, 31), 0, 2},
        {20240131, D(2024, 4, 30), 0, 2},
        {20231231, D(2024, 1, 31), 0, 1},
        {20231231, D(2024, 1, 30), 0, 0},
        {20231231, D(2024, 12, 31), 1, 0},
        {20240315, D(2024, 3, 20), 0, 0},
        // a missing or impossible date gives no age since 1899
        {0, D(2024, 5, 20), 0, 0},
        {20240230, D(2024, 5, 20), 0, 0},
    };
    for (const auto &c : cases) {
        TPersonalstammListItem it;
        it.GEBURTSDATUM = c.from;
        EXPECT_EQ(it.Alter(c.to), c.years) << c.from << " -> " << DateToStr(c.to).toStdString();
        EXPECT_EQ(it.AlterMonate(c.to), c.months)
            << c.from << " -> " << DateToStr(c.to).toStdString();
        // With a single entry date the length of employment must match the age worked out from the
        // same day; basis 0 counts from the effective entry.
        it.SetEintrittAustritt(c.from, 0, 0, 0, 0, 0);
        EXPECT_EQ(it.Beschaeftigungsdauer(0, c.to), c.years);
        EXPECT_EQ(it.BeschaeftigungsdauerMonate(0, c.to), c.months);
    }
}

TEST_F(PersonalstammTest, LengthOfEmploymentByItsBase)
{
    TPersonalstammListItem it;
    // The re-entry makes 20180401 the effective entry, from which basis 0 counts.
    it.SetEintrittAustritt(20100301, 20180401, 0, 20151231, 0, 0);
    it.DATUM_SOZIALLEIST = 20050701;
    it.BESCHAEFT_BEGINN = 19000101; // below the first valid start: not set
    const TDateTime when = D(2024, 6, 30);
    // Basis 0 runs from 20180401 to 30 June 2024, 6 years and 2 months. Basis 1 uses
    // DATUM_SOZIALLEIST: from 1 July 2005 that is one day short of 19 years, hence 18 and 11.
    // Basis 2 has no valid date here and, like the unknown bases 3 and -1, falls back to the
    // effective entry.
    const struct
    {
        int basis, years, months;
    } cases[] = {
        {0, 6, 2}, {1, 18, 11}, {2, 6, 2}, {3, 6, 2}, {-1, 6, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(it.Beschaeftigungsdauer(c.basis, when), c.years) << c.basis;
        EXPECT_EQ(it.BeschaeftigungsdauerMonate(c.basis, when), c.months) << c.basis;
    }
    // The first start that is accepted, one day after the one refused above: from 2 January 1900
    // to 30 June 2024 are 124 full years.
    it.BESCHAEFT_BEGINN = 19000102;
    EXPECT_EQ(it.Beschaeftigungsdauer(2, when), 124);
    // Without its own date basis 1 falls back too, so 18 years become 6.
    it.DATUM_SOZIALLEIST = 0;
    EXPECT_EQ(it.Beschaeftigungsdauer(1, when), 6);
    // Basis 0 now has no date at all and gives 0, although BESCHAEFT_BEGINN is still set; the
    // fall-back does not work in that direction.
    it.SetEintrittAustritt(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(it.Beschaeftigungsdauer(0, when), 0);
}

// ---- Employees: working time and full-time equivalent --------------------------------------

TEST_F(PersonalstammTest, WorkingTimeChainOfCircleAndPlantAndCompany)
{
    TFirmenList &firms = companies();
    // A hit at index 0 is valid, and with the company entry in this place a look-up that took 0
    // for a miss would fail.
    addCompany(firms, 1, 0, 0, 0, 170, 40, 8); // the first entry of the list
    addCompany(firms, 1, 1, 1, 0);
    addCompany(firms, 1, 2, 1, 1);
    addCompany(firms, 1, 1, 2, 0, 160, 38, 7.6);
    addCompany(firms, 1, 2, 2, 1);
    addCompany(firms, 1, 2, 2, 2, 150, 35, 7);
    addCompany(firms, 2, 0, 0, 0, 168, 39, 7.8);
    // The employee's own hours come first, then those of the circle, the plant and the company,
    // and an entry with 0 hours passes on to the next. 1/1/1 finds 0 at circle and plant and takes
    // the company's 170; 1/2/1 stops at the plant's 160. An entry that is missing is not the same
    // as one with 0: 1/3/1 gets 0 although its company has 170.
    const struct
    {
        int firma, plant, circle;
        double own;
        double month, week, day;
        // The three levels read singly, without passing on: for 1/2/1 the circle shows its own 0,
        // even though the chain arrives at 160.
        double ak, bs, firmaMonth;
    } cases[] = {
        {1, 1, 1, 0, 170, 40, 8, 0, 0, 170},
        {1, 2, 1, 0, 160, 38, 7.6, 0, 160, 170},
        {1, 2, 2, 0, 150, 35, 7, 150, 160, 170},
        {1, 1, 1, 80, 80, 80, 80, 0, 0, 170},
        // a missing circle or plant entry ends the chain
        {1, 3, 1, 0, 0, 0, 0, 0, 0, 170},
        {2, 1, 1, 0, 0, 0, 0, 0, 0, 168},
        {9, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        TPersonalstammListItem it;
        it.FIRMENNUMMER = c.firma;
        it.BETRIEBSSTAETTENSL = c.plant;
        it.ABRECHNUNGSKREISSL = c.circle;
        // One value serves month, week and day, so in the row with 80 all three must come from the
        // employee.
        it.REGELARBEIT_MONAT = it.REGELARBEIT_WOCHE = it.REGELARBEIT_TAG = c.own;
        const std::string where = std::to_string(c.firma) + "/" + std::to_string(c.plant) + "/" +
                                  std::to_string(c.circle);
        EXPECT_DOUBLE_EQ(it.ArbeitszeitMonat(), c.month) << where;
        EXPECT_DOUBLE_EQ(it.ArbeitszeitWoche(), c.week) << where;
        EXPECT_DOUBLE_EQ(it.ArbeitszeitTag(), c.day) << where;
        EXPECT_DOUBLE_EQ(it.RegelarbeitMonatAK(), c.ak) << where;
        EXPECT_DOUBLE_EQ(it.RegelarbeitMonatBS(), c.bs) << where;
        EXPECT_DOUBLE_EQ(it.RegelarbeitMonatFirma(), c.firmaMonth) << where;
    }
    TPersonalstammListItem it;
    // The company's hours need only the company number; plant and circle are left unset.
    it.FIRMENNUMMER = 2;
    EXPECT_DOUBLE_EQ(it.RegelarbeitWocheFirma(), 39);
    EXPECT_DOUBLE_EQ(it.RegelarbeitTagFirma(), 7.8);

    // Without a company list each of these has to end at 0 rather than read through a null
    // pointer. The employee's own hours are cleared as well, so that they cannot answer instead.
    MasterDataLists().FirmenList.reset();
    it.REGELARBEIT_MONAT = 0;
    EXPECT_DOUBLE_EQ(it.ArbeitszeitMonat(), 0);
    EXPECT_DOUBLE_EQ(it.RegelarbeitMonatFirma(), 0);
}

TEST_F(PersonalstammTest, FullTimeEquivalentPassesZeroBasesOn)
{
    TFirmenList &firms = companies();
    addCompany(firms, 1, 0, 0, 0, 170);
    addCompany(firms, 1, 1, 2, 0, 160);
    addCompany(firms, 1, 2, 2, 1, 0);
    addCompany(firms, 1, 2, 2, 2, 150);
    // Taken as it stands, 0.004 would turn 85 hours into 2,125,000 per cent. Rounded to 0 it
    // passes on to the company's 170, which gives 50.
    addCompany(firms, 1, 1, 3, 0, 0.004); // rounds to no base at all
    addCompany(firms, 1, 2, 3, 1, 0);
    addCompany(firms, 4, 0, 0, 0, 200);
    addCompany(firms, 5, 0, 0, 0, 0);
    // The result is the employee's monthly hours in whole per cent of a base. Basis 2 starts at
    // the circle, 1 at the plant and 0 at the company, each moving on while the hours are 0: for
    // 1/2/1, 80 of 160 is 50, but against the company 80 of 170 is 47. Unlike the chain of working
    // hours, a missing circle or plant does not end the search, as company 4 shows. An unknown
    // basis or a company without hours gives 0, so there is no division by zero.
    const struct
    {
        int firma, plant, circle;
        double own;
        int basis, fte;
    } cases[] = {
        {1, 2, 1, 80, 2, 50}, // circle 0 hours: the plant's 160
        {1, 2, 1, 80, 1, 50}, {1, 2, 1, 80, 0, 47}, {1, 2, 2, 75, 2, 50}, {1, 2, 2, 75, 1, 47},
        {1, 3, 1, 85, 2, 50}, {1, 3, 1, 85, 1, 50}, {4, 0, 0, 85, 0, 42}, // 42.5 rounds to even
        {4, 0, 0, 87, 0, 44},                                             // 43.5 rounds to even
        {4, 0, 0, 85, 2, 42}, // no circle or plant entry: the company's hours
        {5, 0, 0, 80, 0, 0},  {9, 0, 0, 80, 0, 0},  {1, 2, 2, 75, 3, 0},  {1, 2, 2, 75, -1, 0},
        {1, 2, 2, 0, 2, 100}, // without own hours: the circle's
    };
    for (const auto &c : cases) {
        TPersonalstammListItem it;
        it.FIRMENNUMMER = c.firma;
        it.BETRIEBSSTAETTENSL = c.plant;
        it.ABRECHNUNGSKREISSL = c.circle;
        // With 0 here the hours come from the chain: the last row takes the circle's 150 and
        // compares it with the same 150, which makes 100.
        it.REGELARBEIT_MONAT = c.own;
        EXPECT_EQ(it.Vollkraeftewert(c.basis), c.fte)
            << c.firma << "/" << c.plant << "/" << c.circle << " own " << c.own << " basis "
            << c.basis;
    }
}

// ---- Employee list -------------------------------------------------------------------------

TEST_F(PersonalstammTest, EmployeeBisectionFindsEveryEmployeeOnceSorted)
{
    TPersonalstammList list;
    std::vector<std::unique_ptr<TPersonalstammListItem>> items;
    for (int firma : {1, 2, 5}) {
        // Runs 3, 10, 17 up to 395, so between two listed numbers there are always some that must
        // not be found.
        for (int nr = 3; nr < 400; nr += 7)
            items.push_back(employee(firma, nr, QStringLiteral("Name%1").arg(nr)));
    }
    std::mt19937 random(6);
    std::shuffle(items.begin(), items.end(), random);
    for (auto &item : items)
        list.Add(std::move(item));
    // As with the wage types, the look-up bisects and is valid only after sorting.
    list.Sort();

    for (int i = 0; i < list.Count(); ++i) {
        const TPersonalstammListItem *it = list.Items(i);
        // Each pair of company and number occurs once, so the index found must be the position
        // itself.
        EXPECT_EQ(list.IndexOf(it->FIRMENNUMMER, it->PERSONALNUMMER), i);
    }
    // Misses on all sides: 4 lies between two listed numbers, 0 and 400 outside a company's range,
    // company 3 between two listed companies, and companies 0 and 6 before the first and after the
    // last.
    for (const auto &[firma, nr] : {std::pair{1, 4}, std::pair{1, 0}, std::pair{1, 400},
                                    std::pair{3, 10}, std::pair{0, 3}, std::pair{6, 3}})
        EXPECT_EQ(list.IndexOf(firma, nr), -1) << firma << "/" << nr;
    EXPECT_EQ(list.BezeichnungOf(2, 10), u"Name10, Max"_s);
    EXPECT_EQ(list.BezeichnungOf(2, 11), QString());

    // Lists with no entry and with one entry are the borders of the bisection, where a wrong limit
    // would read outside the list or never end.
    TPersonalstammList single;
    EXPECT_EQ(single.IndexOf(1, 1), -1);
    single.Add(employee(1, 1));
    EXPECT_EQ(single.IndexOf(1, 1), 0);
    EXPECT_EQ(single.IndexOf(1, 2), -1);
}

// ---- Posting split -------------------------------------------------------------------------

TEST_F(PersonalstammTest, BookingListAssignCopiesAndRefusesNoList)
{
    TKstBuchList source;
    source.Add(10, 1.5, 0.77, 2);
    source.Add(20, 2.5, 1.28, 3);
    TKstBuchList copy;
    // An entry already in the target shows that Assign replaces the contents; if it appended, the
    // count would be 3.
    copy.Add(99, 9, 9, 9);
    copy.Assign(&source);
    // Changed only after the copy. The entries are copied and not shared, so the copy still has to
    // say 10.
    source.Items(0)->Kostenstelle = 11;
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Kostenstelle, 10);
    // The amounts were given in the order DM, Euro, quantity: 1.5 + 2.5, 0.77 + 1.28 and 2 + 3.
    EXPECT_DOUBLE_EQ(copy.SumDM(), 4);
    EXPECT_DOUBLE_EQ(copy.SumEuro(), 2.05);
    EXPECT_DOUBLE_EQ(copy.SumMenge(), 5);

    try {
        copy.Assign(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"TKstBuchList.Assign the \"List\"-Object is not assigned!"_s);
    }
    // The refusal has to come before the target is emptied, so the two entries are still there.
    EXPECT_EQ(copy.Count(), 2);
}

namespace {

// Serves both as one expected part and as the posting handed in; in the posting, kst is not used.
struct Part
{
    int kst;
    double dm, euro, menge;
};

// Builds a record of company 1; slots that are not given keep their defaults. folge decides the
// kind of split: the records below 900 are manual ones, 900 is an automatic one. Each pair is a
// cost centre with its share in per cent.
std::unique_ptr<TNebenKstListItem> secondary(int persNr, int folge, int von, int bis,
                                             std::initializer_list<std::pair<int, double>> slots)
{
    auto it = std::make_unique<TNebenKstListItem>();
    it->FIRMENNUMMER = 1;
    it->PERSONALNUMMER = persNr;
    it->FOLGENUMMER = folge;
    it->VON_MONATSDATUM = von;
    it->BIS_MONATSDATUM = bis;
    size_t i = 0;
    for (const auto &[kst, share] : slots) {
        it->NEBENKOSTENST[i] = kst;
        it->NEBENKST_ANTEIL[i] = share;
        ++i;
    }
    return it;
}

} // namespace

TEST_F(PersonalstammTest, PostingSplitOverSecondaryCostCentres)
{
    TNebenKstList list;
    // This employee has both kinds of record for the same months, so the choice between them shows
    // in the result: the manual one hands out 75 per cent, the automatic one all of it.
    list.Add(secondary(4711, 1, 202401, 202412, {{10, 50}, {20, 25}}));
    list.Add(secondary(4711, 900, 202401, 202412, {{30, 60}, {40, 40}}));
    list.Add(secondary(4712, 1, 202401, 202406, {{10, 33.33}, {20, 33.33}, {30, 33.34}}));
    list.Add(secondary(4713, 1, 202401, 202412, {{10, 10}}));
    list.Add(secondary(4714, 1, 202401, 202412, {{10, 50}}));
    list.Add(secondary(4714, 2, 202401, 202412, {{20, 50}}));
    // Three of the four slots have no effect: one has no cost centre, one a share of 0, and one a
    // share of 0.004 that rounds to 0. Only the 40 per cent on 30 remain.
    list.Add(secondary(4715, 1, 202401, 202412, {{0, 50}, {10, 0}, {20, 0.004}, {30, 40}}));
    auto otherCompany = secondary(4716, 1, 202401, 202412, {{10, 100}});
    otherCompany->FIRMENNUMMER = 2;
    list.Add(std::move(otherCompany));

    TLohnartenListItem plain; // no cost distribution
    plain.LOHNARTENNUMMER = 100;
    TLohnartenListItem distributed;
    distributed.LOHNARTENNUMMER = 110;
    distributed.KOSTENVERTEIL_SZ = 1;
    TLohnartenListItem kind2;
    kind2.LOHNARTENNUMMER = 120;
    kind2.KOSTENVERTEIL_SZ = 2;
    TLohnartenListItem kind3;
    kind3.LOHNARTENNUMMER = 130;
    kind3.KOSTENVERTEIL_SZ = 3;
    TLohnartenListItem system;
    system.LOHNARTENNUMMER = 1000;
    // The automatic split needs this mark on the employee and also a suitable wage type:
    // distribution kind 1 or 3, or a system number such as 1000. If either is missing, the manual
    // records are used.
    TPersonalstammListItem automatic;
    automatic.LNR_KOSTENVERTEIL = 1;
    TPersonalstammListItem manual;

    // Splits one posting and compares every part; the parts always add up to the posting.
    const auto expectSplit = [&](const char *what, int persNr, int monat,
                                 const TLohnartenListItem *loa,
                                 const TPersonalstammListItem *person, const Part &posting,
                                 const std::vector<Part> &parts) {
        SCOPED_TRACE(what);
        const auto result = list.GetBuchList(1, monat, persNr, loa, person, posting.dm,
                                             posting.euro, posting.menge);
        // A failing ASSERT leaves only this lambda, so the splits after it are still checked.
        ASSERT_TRUE(result);
        ASSERT_EQ(result->Count(), int(parts.size()));
        for (int i = 0; i < result->Count(); ++i) {
            const TKstBuchListItem *got = result->Items(i);
            const Part &want = parts[size_t(i)];
            EXPECT_EQ(got->Kostenstelle, want.kst) << "part " << i;
            EXPECT_NEAR(got->BetragDM, want.dm, 1e-9) << "part " << i;
            EXPECT_NEAR(got->BetragEuro, want.euro, 1e-9) << "part " << i;
            EXPECT_NEAR(got->Menge, want.menge, 1e-9) << "part " << i;
        }
        // Whatever open shares or rounding leave over goes to cost centre 0, which is why the sums
        // must agree with the posting.
        EXPECT_NEAR(result->SumDM(), posting.dm, 1e-9);
        EXPECT_NEAR(result->SumEuro(), posting.euro, 1e-9);
        EXPECT_NEAR(result->SumMenge(), posting.menge, 1e-9);
    };
    const Part posting{0, 100, 60.2, 8};
    // 50 and 25 per cent of 60.20 are 30.10 and 15.05. The rest, 60.20 - 45.15 = 15.05, follows as
    // the last part on cost centre 0.
    const std::vector<Part> manualSplit = {
        {10, 50, 30.1, 4}, {20, 25, 15.05, 2}, {0, 25, 15.05, 2}};
    // 60 and 40 per cent cover the whole, 36.12 + 24.08 = 60.20, so no part on cost centre 0
    // follows.
    const std::vector<Part> autoSplit = {{30, 60, 36.12, 4.8}, {40, 40, 24.08, 3.2}};
    // Even without a matching record the result is a list, with the whole posting as its only
    // part.
    const std::vector<Part> undivided = {{0, 100, 60.2, 8}};

    expectSplit("shares 50 and 25 leave 25 on cost centre 0", 4711, 202403, &plain, &manual,
                posting, manualSplit);
    expectSplit("no record in that month", 4711, 202501, &plain, &manual, posting, undivided);
    expectSplit("no record for the employee", 4799, 202403, &plain, &manual, posting, undivided);
    expectSplit("another company's record", 4716, 202403, &plain, &manual, posting, undivided);
    expectSplit("automatic split of a distributed wage type", 4711, 202403, &distributed,
                &automatic, posting, autoSplit);
    expectSplit("distribution kind 3 uses the automatic split too", 4711, 202403, &kind3,
                &automatic, posting, autoSplit);
    expectSplit("distribution kind 2 keeps the manual split", 4711, 202403, &kind2, &automatic,
                posting, manualSplit);
    expectSplit("system wage types use the automatic split", 4711, 202403, &system, &automatic,
                posting, autoSplit);
    expectSplit("without an employee the manual split", 4711, 202403, &system, nullptr, posting,
                manualSplit);
    expectSplit("without a wage type the manual split", 4711, 202403, nullptr, &automatic, posting,
                manualSplit);
    // 202406 is the last month of the record and still counts. For the quantity 3 the shares give
    // 0.9999 and 1.0002, which both round to 1.00, so nothing is left over.
    expectSplit("shares of 100 leave no remainder", 4712, 202406, &plain, &manual, {0, 100, 100, 3},
                {{10, 33.33, 33.33, 1}, {20, 33.33, 33.33, 1}, {30, 33.34, 33.34, 1}});
    // 33.33 and 33.34 per cent of 10.01 are 3.336 and 3.337, each rounded to 3.34. Together that
    // is 10.02, one cent too much, and cost centre 0 takes the -0.01.
    expectSplit(
        "rounded parts leave a cent on cost centre 0", 4712, 202401, &plain, &manual,
        {0, 10.01, 10.01, 0},
        {{10, 3.34, 3.34, 0}, {20, 3.34, 3.34, 0}, {30, 3.34, 3.34, 0}, {0, -0.01, -0.01, 0}});
    // Ten per cent of 0.25 is 0.025, which goes down to the even 0.02; ten per cent of 0.75 is
    // 0.075, which goes up to the even 0.08. The remainders are 0.23 and 0.67.
    expectSplit("cents round halves to even", 4713, 202401, &plain, &manual, {0, 0.25, 0.75, 0},
                {{10, 0.02, 0.08, 0}, {0, 0.23, 0.67, 0}});
    // The records are searched from the end of the list, so cost centre 20 of the second record
    // comes before 10 of the first. Their two halves together leave no remainder.
    expectSplit("the later record is split first", 4714, 202401, &plain, &manual, {0, 10, 10, 2},
                {{20, 5, 5, 1}, {10, 5, 5, 1}});
    expectSplit("slots without cost centre or share are skipped", 4715, 202401, &plain, &manual,
                {0, 10, 10, 0}, {{30, 4, 4, 0}, {0, 6, 6, 0}});
    // The remainder keeps its sign, -60.20 + 45.15 = -15.05, so it must be recognised by being
    // different from 0 and not by being above it.
    expectSplit("negative postings split likewise", 4711, 202403, &plain, &manual,
                {0, -100, -60.2, -8},
                {{10, -50, -30.1, -4}, {20, -25, -15.05, -2}, {0, -25, -15.05, -2}});
}

TEST_F(PersonalstammTest, PostingSplitTracesItsDecisions)
{
    TNebenKstList list;
    // Index 0 and index 1 in the messages below refer to these two records in the order of adding.
    list.Add(secondary(4711, 1, 202401, 202412, {{10, 50}}));
    list.Add(secondary(4711, 900, 202401, 202412, {{30, 100}}));
    TLohnartenListItem loa;
    loa.LOHNARTENNUMMER = 100;
    loa.KOSTENVERTEIL_SZ = 3;
    // LNR_KOSTENVERTEIL is left at its default. The wage type with kind 3 would allow the
    // automatic split, but the employee does not, so the manual record must win.
    TPersonalstammListItem person;

    TraceCapture trace;
    const auto result = list.GetBuchList(1, 202403, 4711, &loa, &person, 10, 5, 0);
    ASSERT_EQ(result->Count(), 2);

    EXPECT_TRUE(trace.Has(tkStart, u"GetBuchList(Firma=1, Monat=202403, PersNr=4711, Loa=100, "
                                   u"LoaKostenverteilung= 3), NebenKstList.Count=2"_s));
    EXPECT_TRUE(trace.Has(tkHint, u"PersonHasKostenverteilung=False"_s));
    // The search starts at the end, so record 900 is met first and passed over, and only then is
    // record 1 at index 0 used.
    EXPECT_TRUE(trace.Has(tkHint, u"NebenKst found (index=1, Folgenr=900)"_s));
    EXPECT_TRUE(trace.Has(tkHint, u"ignore Nebenkst"_s));
    EXPECT_TRUE(trace.Has(tkHint, u"NebenKst found (index=0, Folgenr=1)"_s));
    EXPECT_TRUE(trace.Has(tkHint, u"UseAutoKostenverteilung=False"_s));
    EXPECT_TRUE(trace.Has(tkHint, u"using manual Nebenkst, Folgenr<900"_s));
    // Dividing yields one part for cost centre 10. The other half is added on cost centre 0 only
    // after this message, which makes the two parts counted above.
    EXPECT_TRUE(trace.Has(tkHint, u"BuchList.Count after dividing=1"_s));
    EXPECT_TRUE(trace.Has(tkFinish, u"GetBuchList"_s));
}

// ---- Employee-related look-ups -------------------------------------------------------------

TEST_F(PersonalstammTest, EmployeeRelatedLookupsByValidity)
{
    TLohnsaetzeList rates;
    TLohnfaktorenList factors;
    TAnIstStellenplanList plan;
    TAnPersonalamtList office;
    TAnFreieFelderList free;
    // two overlapping records of employee 1/7, one of 1/8 and one of 2/7
    const struct
    {
        int firma, persNr, von, bis;
    } rows[] = {
        {1, 7, 202301, 999999},
        {1, 7, 202401, 202406},
        {1, 8, 202301, 999999},
        {2, 7, 202301, 999999},
    };
    // Row numbers equal list indexes in all five lists, so one table of expected indexes can serve
    // them together.
    for (const auto &r : rows) {
        auto rate = std::make_unique<TLohnsaetzeListItem>();
        rate->FIRMENNUMMER = r.firma;
        rate->PERSONALNUMMER = r.persNr;
        rate->VON_MONATSDATUM = r.von;
        rate->BIS_MONATSDATUM = r.bis;
        rates.Add(std::move(rate));
        auto factor = std::make_unique<TLohnfaktorenListItem>();
        factor->FIRMENNUMMER = r.firma;
        factor->PERSONALNUMMER = r.persNr;
        factor->VON_MONATSDATUM = r.von;
        factor->BIS_MONATSDATUM = r.bis;
        factors.Add(std::move(factor));
        auto p = std::make_unique<TAnIstStellenplanListItem>();
        p->FIRMENNUMMER = r.firma;
        p->PERSONALNUMMER = r.persNr;
        p->VON_GUELTIG_DATUM = r.von;
        p->BIS_GUELTIG_DATUM = r.bis;
        plan.Add(std::move(p));
        // This list and the next hold no validity, so employee 1/7 simply occurs twice in them.
        auto o = std::make_unique<TAnPersonalamtListItem>();
        o->FIRMENNUMMER = r.firma;
        o->PERSONALNUMMER = r.persNr;
        office.Add(std::move(o));
        auto f = std::make_unique<TAnFreieFelderListItem>();
        f->FIRMENNUMMER = r.firma;
        f->PERSONALNUMMER = r.persNr;
        free.Add(std::move(f));
    }
    const struct
    {
        int firma, persNr, periode;
        // dated is the answer of the three lists asked with a month, undated that of the second
        // last list, first that of the free fields. For 1/7 rows 0 and 1 both fit: in 202403 the
        // dated lists take row 1, in 202407 only row 0 is still valid, and in 202212 none is.
        // Without a month, one list takes the last match, 1, and the other the first, 0.
        int dated, undated, first;
    } cases[] = {
        {1, 7, 202403, 1, 1, 0}, // the later record wins where both are valid
        {1, 7, 202407, 0, 1, 0}, {1, 7, 202212, -1, 1, 0},   {1, 8, 999999, 2, 2, 2},
        {2, 7, 202403, 3, 3, 3}, {2, 8, 202403, -1, -1, -1}, {0, 7, 202403, -1, -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rates.IndexOf(c.firma, c.persNr, c.periode), c.dated)
            << c.firma << "/" << c.persNr;
        EXPECT_EQ(factors.IndexOf(c.firma, c.persNr, c.periode), c.dated);
        EXPECT_EQ(plan.IndexOf(c.firma, c.persNr, c.periode), c.dated);
        EXPECT_EQ(office.IndexOf(c.firma, c.persNr), c.undated);
        EXPECT_EQ(free.IndexOf(c.firma, c.persNr), c.first);
    }
}

TEST_F(PersonalstammTest, ReminderInfoTexts)
{
    auto texts = std::make_unique<TPersonalTexteList>();
    for (const auto &[firma, nr, text] :
         {std::tuple{0, 1, u"Geburtstag"_s}, std::tuple{1, 2, u"Probezeit"_s},
          std::tuple{1, 1000, u"Sonderfall"_s}}) {
        auto it = std::make_unique<TPersonalTexteListItem>();
        it->FIRMENNUMMER = firma;
        // Only texts of this kind explain a reminder's reason, and the text number is the reason's
        // number.
        it->TEXTART = ptkWiedervorlageGrund;
        it->STANDARDTEXT_NR = nr;
        it->STANDARDTEXT = text;
        texts->Add(std::move(it));
    }
    // GetInfoTexte takes the reason texts from the shared list and not from a parameter, so they
    // have to be in place before the first call.
    MasterDataLists().PersonalTexteList = std::move(texts);

    TWiedervorlageList list;
    const struct
    {
        int firma, persNr, grund;
        // Up to three reminder months for one entry, 0 for one that is not used.
        int e1, e2, e3;
        QString info;
    } rows[] = {
        {1, 4711, 1, 202403, 0, 202405, u"Blumen"_s},
        {1, 4711, 2, 202312, 202402, 0, u"Gespräch"_s},
        {1, 4711, 3, 202403, 0, 0, u"ohne Text"_s},
        {1, 4712, 1, 202403, 0, 0, u"andere Person"_s},
        {2, 4711, 1, 202403, 0, 0, u"andere Firma"_s},
        {1, 4711, 7, 202501, 0, 0, u"später"_s},
        {1, 4711, 1000, 202403, 0, 0, u"vierstellig"_s},
    };
    for (const auto &r : rows) {
        auto it = std::make_unique<TWiedervorlageListItem>();
        it->FIRMENNUMMER = r.firma;
        it->PERSONALNUMMER = r.persNr;
        it->WVL_TEXTNUMMER = r.grund;
        it->ERINNERUNGSDATUM_1 = r.e1;
        it->ERINNERUNGSDATUM_2 = r.e2;
        it->ERINNERUNGSDATUM_3 = r.e3;
        it->INFORMATIONSTEXT = r.info;
        list.Add(std::move(it));
    }
    // An entry appears when its reason lies in the range and at least one of its months in the
    // period, and only those months are printed: the second row has 202312 and 202402, so for 2024
    // it shows just 02.2024. Lines are joined by a line break, with none at the end. The reason is
    // padded to three digits, 1 becoming 001, while 1000 is printed in full. Reason 1 has its text
    // only under company 0, which answers for company 1.
    const struct
    {
        int persNr, grundVon, grundBis, von, bis;
        QString text;
    } cases[] = {
        {4711, 1, 2, 202401, 202412,
         u"002 Probezeit: Gespräch (02.2024)\r\n001 Geburtstag: Blumen (03.2024, 05.2024)"_s},
        {4711, 1, 1, 202404, 202412, u"001 Geburtstag: Blumen (05.2024)"_s},
        {4711, 1, 9, 202312, 202312, u"002 Probezeit: Gespräch (12.2023)"_s},
        {4711, 3, 3, 202401, 202412, u"003 ohne Zuordnung: ohne Text (03.2024)"_s},
        {4711, 1, 2, 202406, 202412, QString()},
        {4711, 4, 6, 202401, 202412, QString()},
        {4713, 1, 9, 202401, 202412, QString()},
        {4711, 1000, 1000, 202401, 202412, u"1000 Sonderfall: vierstellig (03.2024)"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.GetInfoTexte(1, c.persNr, c.grundVon, c.grundBis, c.von, c.bis), c.text)
            << c.persNr << " " << c.grundVon << "-" << c.grundBis << " " << c.von << "-" << c.bis;

    // Without the text list only the reason's wording is replaced; the reminder itself is still
    // reported.
    MasterDataLists().PersonalTexteList.reset();
    EXPECT_EQ(list.GetInfoTexte(1, 4711, 1, 1, 202404, 202412),
              u"001 ohne Zuordnung: Blumen (05.2024)"_s);
}

// ---- Plan costs ----------------------------------------------------------------------------

namespace {

// Twelve months of one plan row, as the reader creates them.
void addPlanRow(TPlankostenList &list, int firma, int art1, int art2, int key1, int key2,
                int vonJahr, int bisJahr, double betrag, double stellen)
{
    // Each month carries the full amount and the full number of posts: betrag is a monthly value
    // and is not divided over the year.
    for (int month = 1; month <= 12; ++month) {
        auto it = std::make_unique<TPlankostenListItem>();
        it->FIRMENNUMMER = firma;
        it->Art1 = quint8(art1);
        it->Art2 = quint8(art2);
        it->BEZEICHNUNGS_NR = key1;
        it->BEZEICHNUNGS_NR1 = key2;
        // Plain years here, unlike the validity months of the other lists; the month comes from
        // Monat.
        it->VON_MONATSDATUM = vonJahr;
        it->BIS_MONATSDATUM = bisJahr;
        it->Monat = month;
        it->Betrag = betrag;
        it->Stellen = stellen;
        list.Add(std::move(it));
    }
}

// Evaluation entries with their group keys (field name, value), company first.
class FakeEntries : public TPlanKeySource
{
public:
    // The outer index is the entry, the inner one the level of grouping, starting at 0.
    std::vector<std::vector<std::pair<QString, int>>> keys;

    int Count() const override { return int(keys.size()); }
    int KeyFieldCount(int entry) const override { return int(keys[size_t(entry)].size()); }
    QString KeyFieldName(int entry, int level) const override
    {
        return keys[size_t(entry)][size_t(level)].first;
    }
    int KeyFieldValue(int entry, int level) const override
    {
        return keys[size_t(entry)][size_t(level)].second;
    }
    int Firmennummer(int entry) const override
    {
        // Searched by name, so the company need not stand at level 0; an entry without one reports
        // company 0.
        for (const auto &[name, value] : keys[size_t(entry)]) {
            if (name == u"FIRMENNUMMER"_s)
                return value;
        }
        return 0;
    }
    // Equal only if field names, values and their order agree on every level.
    bool SameKey(int a, int b) const override { return keys[size_t(a)] == keys[size_t(b)]; }
};

} // namespace

TEST_F(PersonalstammTest, PlanValuesByKeysAndPeriods)
{
    TPlankostenList list;
    addPlanRow(list, 1, dfKOSTENSTELLE, dfKOSTENART_NR, 100, 5, 2024, 2024, 100, 1);
    // Follows on from the row before with ten times the amount, so a period across the turn of the
    // year shows which row each month came from.
    addPlanRow(list, 1, dfKOSTENSTELLE, dfKOSTENART_NR, 100, 5, 2025, 9999, 1000, 2);
    // The key beside the company kind is 0, because FIRMENNUMMER already names the company.
    addPlanRow(list, 1, dfFIRMENNUMMER, dfKOSTENSTELLE, 0, 100, 2024, 2024, 10, 0.5);
    // The one row that spans two years, for the rule about rows ending in a later year.
    addPlanRow(list, 1, dfKOSTENSTELLE, dfMITARBEITERGRUPPE, 200, 3, 2024, 2025, 7, 0);
    addPlanRow(list, 2, dfKOSTENSTELLE, dfKOSTENART_NR, 100, 5, 2024, 2024, 55, 5);
    const int KST = dfKOSTENSTELLE, KOA = dfKOSTENART_NR, FIRMA = dfFIRMENNUMMER,
              MAG = dfMITARBEITERGRUPPE;
    // Amounts are added up by month: 202403 to 202405 gives 3 times 100, and 202412 to 202501
    // gives 100 + 1000. Posts count for the whole year whatever the months asked for, so 1 post
    // gives 12. Kinds and keys belong together in pairs: swapping both finds the row, swapping
    // only the keys does not. The two-year row counts each month once, so 202403 to 202512 gives
    // months 3 to 12 at 7, which is 70. A period that ends before it starts gives 0.
    const struct
    {
        int firma, von, bis;
        TPlanWerteArt art;
        int art1, art2, key1, key2;
        double value;
    } cases[] = {
        {1, 202403, 202405, pwaBetraege, KST, KOA, 100, 5, 300},
        {1, 202403, 202405, pwaBetraege, KOA, KST, 5, 100, 300}, // keys in either order
        {1, 202403, 202405, pwaStellen, KST, KOA, 100, 5, 12},   // whole years
        {1, 202412, 202501, pwaBetraege, KST, KOA, 100, 5, 1100},
        {1, 202501, 202512, pwaStellen, KST, KOA, 100, 5, 24},
        {2, 202403, 202405, pwaBetraege, KST, KOA, 100, 5, 165},
        {3, 202403, 202405, pwaBetraege, KST, KOA, 100, 5, 0},
        {1, 202403, 202405, pwaBetraege, KST, KOA, 101, 5, 0},
        {1, 202403, 202405, pwaBetraege, KST, KOA, 5, 100, 0},
        // the company as a key kind ignores the key given for it
        {1, 202401, 202412, pwaBetraege, FIRMA, KST, 777, 100, 120},
        {1, 202401, 202412, pwaBetraege, KST, FIRMA, 100, 777, 120},
        {1, 202401, 202412, pwaStellen, FIRMA, KST, 1, 100, 6},
        // a row that ends in a later year counts only up to that year's month
        {1, 202403, 202405, pwaBetraege, KST, MAG, 200, 3, 0},
        {1, 202403, 202512, pwaBetraege, KST, MAG, 200, 3, 70},
        {1, 202405, 202403, pwaBetraege, KST, KOA, 100, 5, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(
            list.GetPlanValue(c.firma, c.von, c.bis, c.art, c.art1, c.art2, c.key1, c.key2),
            c.value)
            << c.firma << " " << c.von << "-" << c.bis << " art " << c.art << " " << c.art1 << "/"
            << c.art2 << " " << c.key1 << "/" << c.key2;
}

TEST_F(PersonalstammTest, PlanSumOfAnEvaluationEntry)
{
    TPlankostenList list;
    addPlanRow(list, 1, dfKOSTENSTELLE, dfKOSTENART_NR, 100, 5, 2024, 2024, 100, 1);
    addPlanRow(list, 1, dfFIRMENNUMMER, dfKOSTENSTELLE, 0, 100, 2024, 2024, 10, 0.5);
    FakeEntries entries;
    // Entries 0 and 1 share the cost centre but not the last key. The third has a subgroup in the
    // middle, whose name is no data field, so no plan row can belong to it.
    entries.keys = {
        {{u"FIRMENNUMMER"_s, 1}, {u"KOSTENSTELLE"_s, 100}, {u"KOSTENART_NR"_s, 5}},
        {{u"FIRMENNUMMER"_s, 1}, {u"KOSTENSTELLE"_s, 100}, {u"KOSTENART_NR"_s, 6}},
        {{u"FIRMENNUMMER"_s, 1}, {u"@@Subgroup@@Nord"_s, 0}, {u"KOSTENART_NR"_s, 5}},
    };
    // ebene names the lower of two neighbouring levels whose keys are looked up. Level 2 takes
    // cost centre 100 with 5, giving 3 times 100; level 1 takes the company with cost centre 100,
    // giving 3 times 10. Level 0 has no level above it and level 3 does not exist, so both give 0,
    // and so do the entries -1 and 3 outside the source.
    const struct
    {
        int start, ebene;
        TPlanWerteArt art;
        double value;
    } cases[] = {
        {0, 2, pwaBetraege, 300}, {0, 2, pwaStellen, 12},  {0, 1, pwaBetraege, 30},
        {1, 2, pwaBetraege, 0},   {1, 1, pwaBetraege, 30}, {2, 2, pwaBetraege, 0},
        {0, 0, pwaBetraege, 0},   {0, 3, pwaBetraege, 0},  {3, 2, pwaBetraege, 0},
        {-1, 2, pwaBetraege, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(list.GetPlanSum(entries, c.start, 202403, 202405, c.ebene, c.art), c.value)
            << "entry " << c.start << " level " << c.ebene << " art " << c.art;
}

TEST_F(PersonalstammTest, PlanKindsMapToDataFields)
{
    // Kinds 1 to 7 have a field each; 0 and 8, just outside that range, give the company number.
    const std::pair<int, QString> cases[] = {
        {1, u"KOSTENSTELLE"_s},        {2, u"KOSTENART_NR"_s},     {3, u"STAMMKOSTENTRAEGER"_s},
        {4, u"HAUSHALTSSTELLE"_s},     {5, u"BESCHAEFTART_KTO"_s}, {6, u"MITARBEITERGRUPPE"_s},
        {7, u"MITARBEITERFUNKTION"_s}, {0, u"FIRMENNUMMER"_s},     {8, u"FIRMENNUMMER"_s},
    };
    for (const auto &[kind, field] : cases)
        EXPECT_EQ(DataFieldNames().at(PlanArtToDataField(kind)), field) << kind;
}

// ---- Employee placeholders -----------------------------------------------------------------

TEST_F(PersonalstammTest, PlaceholdersInFourGroups)
{
    const QStringList &names = PersonPlaceholders();
    ASSERT_EQ(names.size(), PersonPlaceholderCount);
    // The four groups share one list, so a name added without raising its group's count would
    // shift the borders of the groups behind it.
    EXPECT_EQ(PlaceholdersMasterCount + PlaceholdersTransferCount + PlaceholdersEraCount +
                  PlaceholdersBGCount,
              PersonPlaceholderCount);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), PersonPlaceholderCount);
    for (const QString &name : names) {
        // Exactly one opening brace also catches two names run together, as happens when the comma
        // between two string literals is missing.
        EXPECT_TRUE(name.startsWith(u'{') && name.endsWith(u'}') && name.count(u'{') == 1)
            << name.toStdString();
    }
    // The first and last names pin the borders of the groups. The numbered names prove runs
    // without a gap: LS_BETRAG_01 at 50 puts LS_BETRAG_09 at 58.
    const std::pair<int, QString> cases[] = {
        {0, u"{PERSONALNUMMER}"_s},
        {50, u"{LS_BETRAG_01}"_s},
        {58, u"{LS_BETRAG_09}"_s},
        {72, u"{LS_ZULAGE_05}"_s},
        {102, u"{VOLLKRAEFETWERT}"_s},
        {103, u"{FREIER_TEXT_1}"_s},
        {132, u"{LS_FREIER_BETRAG_5}"_s},
        {136, u"{SV-NUMMER}"_s},
        {PlaceholdersMasterStart + PlaceholdersMasterCount - 1, u"{ID_NUMMER}"_s},
        {PlaceholdersTransferStart, u"{UEBERWEISUNGSART}"_s},
        {PlaceholdersTransferStart + PlaceholdersTransferCount - 1, u"{BETRAG}"_s},
        {PlaceholdersEraStart, u"{BEWERTUNGSPUNKTE}"_s},
        {PlaceholdersEraStart + 15, u"{ZULAGE_01}"_s},
        {PlaceholdersEraStart + 27, u"{BETRAG_05}"_s},
        {PlaceholdersEraStart + PlaceholdersEraCount - 1, u"{TARIFERHOEH_VERRECHNET}"_s},
        {PlaceholdersBGStart, u"{INSTITUT_BG}"_s},
        {PlaceholdersBGStart + 1, u"{BETRIEBSNUMMER_GTS_1}"_s},
        {PersonPlaceholderCount - 1, u"{PROZENT_5}"_s},
    };
    for (const auto &[index, name] : cases)
        EXPECT_EQ(names.at(index), name) << index;
}
