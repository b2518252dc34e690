/*
 * Tests the loaders that read payroll company and employee data from a database into shared lists,
 * and the lookups on those lists. One fixture runs them on a filled SQLite and a filled MariaDB
 * database; another records the SQL sent for each data source kind and answers with scripted rows.
 * Further tests cover the payroll right per company and the captions of the free fields. User,
 * client, data source and lists are global state, so a test must set the first three before it
 * loads: the kind decides the SQL, and rows of companies without the right are dropped.
 */
#include "personnelcost/data/uMorvekPersonalstamm.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uVisionObj.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Database.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// The blank line that separates the parts of an error box: the head with the data source, the
// driver's text and, for some tables, the SQL statement.
const QString kCrLf2 = u"\r\n\r\n"_s;

// The clipboard for one test.
class ClipboardCapture
{
public:
    // The handler keeps a pointer to this object, so the capture has to outlive every clipboard
    // write made while it is installed. Creating a second capture replaces the handler of the
    // first.
    ClipboardCapture()
    {
        Platform::SetClipboardHandler([this](const QString &text) {
            Text = text;
            ++Count;
        });
    }
    // Replaces the handler by an empty one; otherwise the next clipboard write would go into a
    // destroyed object.
    ~ClipboardCapture() { Platform::SetClipboardHandler({}); }
    // A copy would not be known to the installed handler, and its destructor would take the
    // handler away from the original. Both copy operations are therefore deleted.
    ClipboardCapture(const ClipboardCapture &) = delete;
    ClipboardCapture &operator=(const ClipboardCapture &) = delete;

    // Holds the last text written, since each write overwrites the one before. Count tells whether
    // there was more than one.
    QString Text;
    int Count = 0;
};

// A user with payroll rights (application "PW", program 92) of client 1 for the companies
// given; the rights entries of other clients, applications and programs are noise.
void LogInPayrollUser(const QList<std::pair<int, TMORVEKBerechtigungen>> &companies)
{
    // Owned here until the list of users takes it over further down. The entries are therefore
    // added first, while the pointer is still filled.
    auto user = std::make_unique<TUserListItem>();
    user->Username = u"LOHN"_s;
    user->SetUsergroup(u"PERSONAL"_s);
    // Captures the pointer by reference, so it can be called only as long as the user has not been
    // moved into the list.
    const auto add = [&user](int mandant, const QString &app, int firma, int programm,
                             TMORVEKBerechtigungen rights) {
        auto right = std::make_unique<TMORVEKRightListItem>();
        right->Mandant = mandant;
        right->Applikation = app;
        right->Firma = firma;
        right->ProgrammNr = programm;
        right->Berechtigung = rights;
        user->Rights().Add(std::move(right));
    };
    for (const auto &[firma, rights] : companies)
        add(1, u"PW"_s, firma, PersonalstammProgrammNr, rights);
    // Each of these three entries misses a valid right for company 2 in one field: the client, the
    // application or the program. A check that ignores one of the three fields would grant company
    // 2 to a user who has no right there.
    add(2, u"PW"_s, 2, PersonalstammProgrammNr, {berStart});
    add(1, u"FB"_s, 2, PersonalstammProgrammNr, {berStart});
    add(1, u"PW"_s, 2, 91, {berStart});
    // Set once the entries are complete, so that the list counts as read with exactly these
    // rights.
    user->Rights().RightsRead = true;
    // The list takes ownership of the user, and what Add returns becomes the current user. The
    // client is set as well, because a right counts for one client.
    SetCurrentUser(UserList().Add(std::move(user)));
    SetCurrentMandant(1);
}

void LogOut()
{
    // The current user is cleared before the basis data is reset, so no current user is set while
    // the reset runs. Client 0 undoes the client 1 set at login.
    SetCurrentUser(nullptr);
    ResetMorvekBasisInfos();
    SetCurrentMandant(0);
}

// Runs one of the two loaders with a callback that collects its progress texts in the order they
// arrive. The callback refers to a local list, which is complete once the loader has returned.
QStringList Statuses(void (*load)(const TLoadStatus &))
{
    QStringList texts;
    load([&texts](const QString &text) { texts << text; });
    return texts;
}

// ---- The readers on the two engines -----------------------------------------------------------

class PersonalstammReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // Prepares one engine per test: first the filled database, then its registration as the source
    // of the master data, then the login. The loaders called in the tests depend on all three.
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, so without a server the test counts as failed and is not
        // silently skipped.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        SetMasterDataDatabase(u"MORVEK software AG\\Halvonistat"_s, 3, &db);
        // Company 1 gets the view right and company 2 the start right. Either is enough to read a
        // company, so the expected counts of the full fixture cover both ways of being admitted.
        LogInPayrollUser({{1, {berView}}, {2, {berStart, berPrint}}});
    }

    // The MySQL kind stands for the new table and column names, the other engine for the old ones.
    // Expectations that differ between the schemas ask this method.
    bool newSchema() const { return engine.Kind == dtMySQL; }
    // Translates the old table name used in the tests, such as PWLOA, into the name the table has
    // on the engine under test.
    QString tableName(const QString &name) const { return builder.Table(name).Name(engine.Kind); }
    // Prints the texts of the boxes shown when the expectation fails, so that a loader's error can
    // be read in the test log.
    void expectNoMessage() const
    {
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
            << TestSupport::Responder().Texts().join(u'\n').toStdString();
    }

    // Builder and database are declared before the engine that is opened on them. Members are
    // destroyed in reverse order, so the engine goes first and both still exist at that moment.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    // Installed when the fixture is constructed, so it is in place before SetUp and before a
    // loader can put a failing statement on the clipboard.
    ClipboardCapture clipboard;
};

// Loads the company-level lists once and compares counts, order and lookups with the fixture. The
// same numbers hold on both engines, apart from the tariff groups.
TEST_P(PersonalstammReaderTest, CompanyLevelListsReadTheFixture)
{
    // One text per step, not per statement: the cost centres send two queries under one text,
    // while the captions of the free fields come from a file and send none.
    EXPECT_EQ(
        Statuses(LoadMasterData),
        (QStringList{u"Lade Firmenstamm..."_s, u"Lade Institutionen..."_s, u"Lade Lohnarten..."_s,
                     u"Lade Kontenstamm..."_s, u"Lade Kostenstellen..."_s,
                     u"Lade Personaltexte..."_s, u"Lade Tariftabellen..."_s,
                     u"Lade Tarifgruppen..."_s, u"Lade Bez. für Freie Felder..."_s}));
    expectNoMessage();
    // The clipboard is written for failing statements, so a load without errors has to leave it
    // untouched.
    EXPECT_EQ(clipboard.Count, 0);
    const TMasterDataLists &lists = MasterDataLists();

    // companies: only the current rows, ordered by company and structure
    const TFirmenList *firmen = lists.FirmenList.get();
    // ASSERT ends the test here; the lines below use the pointer and the index without a further
    // check.
    ASSERT_NE(firmen, nullptr);
    ASSERT_EQ(firmen->Count(), 5);
    // The rows are in the order the list must have: company, then structure kind, then plant, then
    // accounting circle. Company 1 therefore comes as its own row, two plants and one circle
    // before company 2 starts.
    const struct
    {
        int firma, art, bst, ak;
        const char16_t *bezeichnung;
        double monat;
        int abwFB, abwKR;
    } companies[] = {
        {1, 0, 0, 0, u"Brenner", 173.33, 1, 1},
        {1, 1, 1, 0, u"Werk Nord", 0, 1, 1},
        {1, 1, 2, 0, u"Werk Süd", 160, 1, 1},
        {1, 2, 1, 1, u"Lohnkreis Gewerblich", 0, 1, 1}, // a circle shows its name line
        {2, 0, 0, 0, u"Hofmann", 168, 20, 2},
    };
    for (int i = 0; i < 5; ++i) {
        const auto &c = companies[i];
        const TFirmenListItem *f = firmen->Items(i);
        // The four key fields are compared as one list, so a failure prints the whole key and a
        // row in the wrong place is recognised at once.
        EXPECT_EQ((QList<int>{f->FIRMENNUMMER, f->FIRMENSTRUKTURART, f->BETRIEBSSTAETTENNR,
                              f->ABRECHNUNGSKREISNR}),
                  (QList<int>{c.firma, c.art, c.bst, c.ak}))
            << i;
        EXPECT_EQ(f->Bezeichnung, QString::fromUtf16(c.bezeichnung)) << i;
        EXPECT_DOUBLE_EQ(f->REGELARBEIT_MONAT, c.monat) << i;
        EXPECT_EQ(f->Abw_Firmen_Nr_FB, c.abwFB) << i;
        EXPECT_EQ(f->Abw_Firmen_Nr_KR, c.abwKR) << i;
    }
    EXPECT_EQ(firmen->NameUndOrtOf(1, 0, 0, 0), u"Brenner Metallbau GmbH, Bonn"_s);
    EXPECT_EQ(firmen->Items(0)->KONSOLFIRMA, 1);
    EXPECT_DOUBLE_EQ(firmen->Items(2)->REGELARBEIT_WOCHE, 38.5);
    EXPECT_EQ(firmen->Items(0)->ABRECHNUNGSMONAT, 202405);
    EXPECT_EQ(firmen->Items(4)->Appl_Integrat_SZ, 3);

    // institutions: rates read from their texts, a text that is no number is 0
    const TInstitutionenList *inst = lists.InstitutionenList.get();
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->Count(), 4);
    EXPECT_EQ(inst->BezeichnungOf(1, 1), u"AOK Rheinland"_s);
    EXPECT_EQ(inst->BezeichnungOf(2, 60), u"IKK Hofmann"_s);
    const TInstitutionenListItem *bkk = inst->Items(inst->IndexOf(1, 50));
    EXPECT_DOUBLE_EQ(bkk->KrK_Beitrag_G_Proz, 14.9);
    EXPECT_DOUBLE_EQ(bkk->KrK_Beitrag_H_Proz, 0);
    EXPECT_DOUBLE_EQ(bkk->KrK_Beitrag_F_Proz, 14.3);
    EXPECT_DOUBLE_EQ(bkk->KVdR_Beitrag_Proz, 0);
    EXPECT_EQ(bkk->DUEVO_Betriebs_Nr, 98765432);
    EXPECT_DOUBLE_EQ(inst->Items(inst->IndexOf(1, 1))->KrK_Beitrag_H_Proz, 15.9);

    // wage types: ordered for the bisection, validity by month, company 0 for the others
    const TLohnartenList *loa = lists.LohnartenList.get();
    ASSERT_NE(loa, nullptr);
    ASSERT_EQ(loa->Count(), 7);
    // Company 1 has two entries for wage type 100. May 2023 falls into the older one and January
    // 2024 into the current one. December 2022 lies before both, so the entry of company 0
    // answers, as it does for company 2, which has no entry of its own.
    EXPECT_EQ(loa->BezeichnungOf(1, 100, 202305), u"Gehalt Brenner alt"_s);
    EXPECT_EQ(loa->BezeichnungOf(1, 100, 202401), u"Gehalt Brenner"_s);
    EXPECT_EQ(loa->BezeichnungOf(2, 100, 202401), u"Gehalt"_s);
    EXPECT_EQ(loa->BezeichnungOf(1, 100, 202212), u"Gehalt"_s);
    const TLohnartenListItem *stunden = loa->ItemOf(1, 200, 202401);
    ASSERT_NE(stunden, nullptr);
    EXPECT_EQ(stunden->KOSTENVERTEIL_SZ, 0); // 5 is no distribution
    EXPECT_EQ(stunden->ZEITLOHNART_SZ, 25);
    EXPECT_EQ(stunden->KTO_ZWISUMME_SL, 20);
    EXPECT_DOUBLE_EQ(stunden->MengenFaktor(), 0.01);
    EXPECT_FALSE(stunden->Druck_Kst_Liste_SZ);
    const TLohnartenListItem *akkord = loa->ItemOf(2, 300, 202401);
    ASSERT_NE(akkord, nullptr);
    EXPECT_EQ(akkord->KOSTENVERTEIL_SZ, 2);
    EXPECT_EQ(akkord->Mengen_Kurzbezeich, u"Stüc"_s);
    EXPECT_TRUE(akkord->Druck_Kst_Liste_SZ);
    // Asked for company 0 directly, which is a company number like the others to the lookup.
    EXPECT_EQ(loa->ItemOf(0, 1000, 202401)->KOSTENVERTEIL_SZ, 3);

    // account assignments: the company's entry before company 0's, the kind's before kind 0
    const TKontenList *konten = lists.KontenList.get();
    ASSERT_NE(konten, nullptr);
    ASSERT_EQ(konten->Count(), 5);
    // Gives the account found or -1, so a missing assignment appears as a wrong number in the
    // failure text and Items is not called with a negative index.
    const auto account = [konten](int firma, int nr, int art) {
        const int i = konten->IndexOf(firma, nr, art);
        return i < 0 ? -1 : konten->Items(i)->SACHKONTO_NR;
    };
    // The company counts more than the kind. Company 1 with kind 2 gets 4120, the account of its
    // own kind 0, and not the 4110 that company 2 receives for kind 2. Company 2 with kind 1 ends
    // at 4100.
    EXPECT_EQ(account(1, 10, 0), 4120);
    EXPECT_EQ(account(1, 10, 2), 4120);
    EXPECT_EQ(account(2, 10, 2), 4110);
    EXPECT_EQ(account(2, 10, 1), 4100);
    EXPECT_EQ(account(2, 30, 0), 4300);
    EXPECT_EQ(konten->Items(konten->IndexOf(1, 10, 0))->KONTOBEZEICHNUNG, u"Gehälter Brenner"_s);

    // cost centres: the payroll's texts of every company, then the cost accounting's (company
    // 1's six cost centres of the shared cost-object table, company 2's two)
    const TKostenstellenList *kst = lists.KostenstellenList.get();
    ASSERT_NE(kst, nullptr);
    // 14 is made of 6 texts from the payroll table and 8 rows from the cost accounting, namely 6
    // of company 1 and 2 of company 2. The tests for missing rights and failing queries use the
    // same parts.
    ASSERT_EQ(kst->Count(), 14);
    EXPECT_EQ(kst->BezeichnungOf(1, 100), u"Fertigung"_s);
    EXPECT_EQ(kst->BezeichnungOf(1, 400), u"Lager"_s);
    EXPECT_EQ(kst->BezeichnungOf(1, 900), u"Allgemeine Kosten"_s);
    EXPECT_EQ(kst->BezeichnungOf(2, 47111), u"KoRe Montage"_s); // integrated company
    EXPECT_EQ(kst->BezeichnungOf(2, 47121), u"KoRe Prüffeld"_s);
    // Number 100 has a text in company 1, but company 2 must not borrow it and gets the substitute
    // text.
    EXPECT_EQ(kst->BezeichnungOf(2, 100), u"ohne Bezeichnung"_s);
    EXPECT_EQ(kst->IndexOf(2, 90002, 1), -1); // cost units are not read
    EXPECT_GE(kst->IndexOf(1, 10001, 1), 0);

    // payroll texts of table kind 2
    const TPersonalTexteList *texte = lists.PersonalTexteList.get();
    ASSERT_NE(texte, nullptr);
    ASSERT_EQ(texte->Count(), 19);
    EXPECT_EQ(texte->BezeichnungOf(1, 12, 1), u"Schlosser (Brenner)"_s);
    EXPECT_EQ(texte->BezeichnungOf(2, 12, 1), u"Schlosser"_s);
    EXPECT_EQ(texte->BezeichnungOf(1, 24, 1), u"Abteilung Technik"_s);
    EXPECT_EQ(texte->BezeichnungOf(0, 20, 9), u"ohne Zuordnung"_s);

    // tariff tables: the start of validity comes from the index table in the SQL schema
    const TTariftabellenList *tabellen = lists.TariftabellenList.get();
    ASSERT_NE(tabellen, nullptr);
    ASSERT_EQ(tabellen->Count(), 3);
    // The month picks the version: May 2023 gives the 2023 table and December 2022 the one before.
    // March 2022 lies before the first validity, so the lookup answers with its substitute text,
    // not with the nearest table.
    EXPECT_EQ(tabellen->BezeichnungOf(1, 1, 202305), u"ERA Metall NRW 2023"_s);
    EXPECT_EQ(tabellen->BezeichnungOf(1, 1, 202212), u"ERA Metall NRW 2022"_s);
    EXPECT_EQ(tabellen->BezeichnungOf(1, 1, 202203), u"ohne Zuordnung"_s);
    EXPECT_EQ(tabellen->BezeichnungOf(2, 5, 202401), u"Haustarif Hofmann"_s);

    // tariff groups: a group whose index row ends elsewhere is not joined
    const TTarifgruppenList *gruppen = lists.TarifgruppenList.get();
    ASSERT_NE(gruppen, nullptr);
    // The new schema reads the groups joined with the index table, and group 2 of table 5 finds no
    // index row with the same end of validity. The old schema has the start date in the group
    // table itself and keeps all six rows.
    ASSERT_EQ(gruppen->Count(), newSchema() ? 5 : 6);
    EXPECT_EQ(gruppen->IndexOf(2, 5, 2, 202001) >= 0, !newSchema());
    const TTarifgruppenListItem *eg1 = gruppen->Items(gruppen->IndexOf(1, 1, 1, 202401));
    EXPECT_EQ(eg1->TARIFGRUPPEN_BEZ, u"EG 1"_s);
    EXPECT_EQ(eg1->VON_MONATSDATUM, 202304);
    // The array starts at 0 and the columns at TARIFSTUFE_01, so index 0 is step 1 and index 15
    // the last of the sixteen steps.
    EXPECT_DOUBLE_EQ(eg1->TARIFSTUFE[0], 2345.67);
    EXPECT_DOUBLE_EQ(eg1->TARIFSTUFE[1], 2410.5);
    EXPECT_DOUBLE_EQ(eg1->TARIFSTUFE[2], 2480);
    EXPECT_DOUBLE_EQ(eg1->TARIFSTUFE[15], 0);
    const TTarifgruppenListItem *eg2 = gruppen->Items(gruppen->IndexOf(1, 1, 2, 202401));
    EXPECT_DOUBLE_EQ(eg2->TARIFSTUFE[0], 2512);
    EXPECT_DOUBLE_EQ(eg2->TARIFSTUFE[1], 0); // empty
    EXPECT_DOUBLE_EQ(eg2->TARIFSTUFE[2], 0); // "k. A."
}

// Loads the employee-level lists once and checks each of them against the fixture, including
// values that arrive as texts, open dates and columns that exist in one schema only.
TEST_P(PersonalstammReaderTest, EmployeeLevelListsReadTheFixture)
{
    // The text for the employers' liability data is reported on both engines, although the old
    // schema sends no query for it.
    EXPECT_EQ(Statuses(LoadEmployeeMasterData),
              (QStringList{u"Lade Personalstamm..."_s, u"Lade Personalamt..."_s,
                           u"Lade Stellenplan..."_s, u"Lade Plankosten..."_s,
                           u"Lade Nebenkostenstellen..."_s, u"Lade Lohnsätze..."_s,
                           u"Lade Lohnfaktoren..."_s, u"Lade Sonstige Angaben..."_s,
                           u"Lade Überweisungen/VWL..."_s, u"Lade ERA-Lohnsätze..."_s,
                           u"Lade Freie Felder..."_s, u"Lade BG-Angaben..."_s}));
    expectNoMessage();
    const TMasterDataLists &lists = MasterDataLists();

    // employees, ordered by company and personnel number whatever the insertion order
    const TPersonalstammList *personal = lists.PersonalstammList.get();
    ASSERT_NE(personal, nullptr);
    ASSERT_EQ(personal->Count(), 300);
    // Strictly smaller, not smaller or equal: besides the order this excludes two entries with the
    // same company and personnel number, which would make the result of a bisection depend on
    // chance.
    for (int i = 1; i < personal->Count(); ++i) {
        const TPersonalstammListItem *a = personal->Items(i - 1);
        const TPersonalstammListItem *b = personal->Items(i);
        ASSERT_TRUE(std::pair(a->FIRMENNUMMER, a->PERSONALNUMMER) <
                    std::pair(b->FIRMENNUMMER, b->PERSONALNUMMER))
            << i;
    }
    // Company 1 has 200 employees and company 2 has 100, so personnel number 100 of company 2 is
    // the last of the 300 entries, index 299.
    EXPECT_EQ(personal->IndexOf(2, 100), 299);
    EXPECT_EQ(personal->BezeichnungOf(1, 1), u"Müller, Anna"_s);

    const TPersonalstammListItem *anna = personal->ItemOf(1, 1);
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->MATCHCODE, u"MUELLER A"_s);
    EXPECT_EQ(anna->ARBEITNEHMER_STR, u"Hauptstraße 1"_s);
    EXPECT_EQ(anna->ARBEITNEHMERORT_2, u"Beuel"_s);
    EXPECT_EQ(anna->STAMMKOSTENSTELLE, 200);
    EXPECT_EQ(anna->BESCHAEFTART_KTO, 1);
    EXPECT_EQ(anna->TARIFTABELLEN_SL, 1);
    EXPECT_EQ(anna->TARIFGRUPPEN_SL, 2);
    EXPECT_EQ(anna->TARIFSTUFEN_SL, 2);
    EXPECT_EQ(anna->ABTEILUNG, u"Technik"_s);
    // Both schemas select the constant 0 for this field, so it is 0 whatever the database holds.
    EXPECT_EQ(anna->HAUSHALTSSTELLE, 0);
    EXPECT_EQ(anna->MITARBEITERGRUPPE, 2);
    EXPECT_EQ(anna->MITARBEITERFUNK, 2);
    EXPECT_EQ(anna->ABRECHNUNGSART_SZ, u"0"_s);
    // Both fields show the same value because LAENDERKENNZEICHEN is selected from the column
    // NATIONALITAET.
    EXPECT_EQ(anna->NATIONALITAET, u"000"_s);
    EXPECT_EQ(anna->LAENDERKENNZEICHEN, u"000"_s);
    EXPECT_EQ(anna->GEBURTSDATUM, 19800515);
    EXPECT_EQ(anna->EINTRITTSDATUM, 20100301);
    EXPECT_EQ(anna->DATUM_SOZIALLEIST, 20090901);
    EXPECT_EQ(anna->AUSTRITTSDATUM, 0);
    EXPECT_DOUBLE_EQ(anna->REGELARBEIT_MONAT, 80);
    EXPECT_EQ(anna->KIST_ARBEITNEHMER, u"rk"_s);
    EXPECT_DOUBLE_EQ(anna->T_URLAUB_ANSPRUCH, 30);
    EXPECT_DOUBLE_EQ(anna->T_URLAUB_GENOMMEN, 1);
    EXPECT_EQ(anna->PERSONENGRUPPE, 101);
    EXPECT_EQ(anna->BETRIEBSSTAETTENSL, 2);
    // For the key 12345 the next two fields are 4 and 5, equal to its last two digits. The
    // employee checked further down has the key 0, and there both are 0.
    EXPECT_EQ(anna->TAETIGKEITSSCHLUESSEL, 12345);
    EXPECT_EQ(anna->STELLUNG_IM_BERUF, 4);
    EXPECT_EQ(anna->AUSBILDUNG, 5);
    // The old schema has a column per insurance branch, the new one selects BEITRAGGRUPP_NEU for
    // them. Both have to end in the same four numbers.
    EXPECT_EQ((QList<int>{anna->BEITRAGSGRUPPE_KV, anna->BEITRAGSGRUPPE_RV, anna->BEITRAGSGRUPPE_AV,
                          anna->BEITRAGSGRUPPE_PV}),
              (QList<int>{1, 1, 1, 1}));
    EXPECT_EQ(anna->GESCHLECHT_SZ, 1);
    EXPECT_EQ(anna->ANREDE_SZ, 2);
    EXPECT_DOUBLE_EQ(anna->KINDERFREIBETR_ANZ, 1.5);
    EXPECT_DOUBLE_EQ(anna->SBH_STELLEN_BELEGT, 0); // "relativ"
    EXPECT_EQ(anna->SBH_AUSWEIS, u"A-4711"_s);
    EXPECT_EQ(anna->SBH_BEFRISTET_BIS, 20261231);
    EXPECT_EQ(anna->LNR_KOSTENVERTEIL, 1);
    EXPECT_DOUBLE_EQ(anna->REGELARBEIT_MONAT_TARIF, 151.67);
    EXPECT_DOUBLE_EQ(anna->REGELARBEIT_WOCHE_TARIF, 35);
    EXPECT_EQ(anna->BO_LDKZ, u"D"_s);
    // the keys only the SQL schema has
    if (newSchema()) {
        EXPECT_EQ(anna->TAETIGKEITS_ID, 3);
        EXPECT_EQ(anna->TAETIGKEITSSCHLUESSEL_NEU, 43104);
        EXPECT_EQ((QList<int>{anna->SCHUL_BILDUNG, anna->BERUFL_AUSBILDUNG, anna->AN_UEBERLASSUNG,
                              anna->ARBEITSVERTRAG}),
                  (QList<int>{1, 1, 3, 1}));
        EXPECT_EQ(anna->Elster_ID_Nr, u"12345678901"_s);
    } else {
        // The query for the old schema puts constants in place of the missing columns: 0 for the
        // keys and a single blank for Elster_ID_Nr. The blank has to arrive as an empty text.
        EXPECT_EQ(anna->TAETIGKEITS_ID, 0);
        EXPECT_EQ(anna->TAETIGKEITSSCHLUESSEL_NEU, 0);
        EXPECT_EQ((QList<int>{anna->SCHUL_BILDUNG, anna->BERUFL_AUSBILDUNG, anna->AN_UEBERLASSUNG,
                              anna->ARBEITSVERTRAG}),
                  (QList<int>{0, 0, 0, 0}));
        EXPECT_EQ(anna->Elster_ID_Nr, QString());
    }

    // contribution groups of both schemas, an activity key of 0
    const TPersonalstammListItem *ben = personal->ItemOf(1, 2);
    // Four different positions, 0 1 0 1, show a branch that was taken from the wrong place; the
    // four ones of the first employee could not.
    EXPECT_EQ((QList<int>{ben->BEITRAGSGRUPPE_KV, ben->BEITRAGSGRUPPE_RV, ben->BEITRAGSGRUPPE_AV,
                          ben->BEITRAGSGRUPPE_PV}),
              (QList<int>{0, 1, 0, 1}));
    EXPECT_EQ((QList<int>{ben->TAETIGKEITSSCHLUESSEL, ben->STELLUNG_IM_BERUF, ben->AUSBILDUNG}),
              (QList<int>{0, 0, 0}));

    // entries, exits and re-entries
    const struct
    {
        int nr, eintritt, austritt;
    } dates[] = {
        {7, 20180401, 0},        // back after the exit
        {8, 20180401, 20200630}, // back and gone again
        {10, 20101101, 20221231}, {50, 20230401, 0}, {3, 20030401, 0},
    };
    // The fields compared are the dates that count at present. After a re-entry without a new
    // exit, as for number 7, the exit date must be 0 again and not the old one.
    for (const auto &d : dates) {
        const TPersonalstammListItem *p = personal->ItemOf(1, d.nr);
        ASSERT_NE(p, nullptr) << d.nr;
        EXPECT_EQ(p->EINTRITTSDATUM, d.eintritt) << d.nr;
        EXPECT_EQ(p->AUSTRITTSDATUM, d.austritt) << d.nr;
    }
    // The single dates behind the result for number 8: out on 20151231, back on 20180401, out
    // again on 20200630. The current entry and exit are the last pair, while the first exit stays
    // readable.
    EXPECT_EQ(personal->ItemOf(1, 8)->AUSTRITTSDATUM_0, 20151231);
    EXPECT_EQ(personal->ItemOf(1, 8)->AUSTRITTSDATUM_1, 20200630);
    EXPECT_EQ(personal->ItemOf(1, 8)->EINTRITTSDATUM_1, 20180401);

    // personnel office: only the kind of data 5
    ASSERT_NE(lists.AnPersonalamtList, nullptr);
    EXPECT_EQ(lists.AnPersonalamtList->Count(), 4);
    EXPECT_EQ(lists.AnPersonalamtList->IndexOf(1, 4), -1);

    // staff plan: an open end is 999999, a factor of 0 is 1.0
    const TAnIstStellenplanList *plan = lists.AnIstStellenplanList.get();
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->Count(), 4);
    // The factor is a whole number with 10000 for 1.0, so 5000 is half a position and 12500 one
    // and a quarter.
    const struct
    {
        int firma, nr, bis, faktor;
    } staff[] = {
        {1, 1, 999999, 5000}, {1, 2, 202312, 10000}, {1, 5, 999999, 10000}, {2, 1, 999999, 12500}};
    for (int i = 0; i < 4; ++i) {
        const TAnIstStellenplanListItem *s = plan->Items(i);
        EXPECT_EQ((QList<int>{s->FIRMENNUMMER, s->PERSONALNUMMER, s->BIS_GUELTIG_DATUM,
                              s->BEWERTUNGSFAKTOR}),
                  (QList<int>{staff[i].firma, staff[i].nr, staff[i].bis, staff[i].faktor}))
            << i;
    }

    // plan costs: twelve months per row, nothing for a row without amount and positions
    const TPlankostenList *kosten = lists.PlankostenList.get();
    ASSERT_NE(kosten, nullptr);
    // Four planned rows with twelve months each make 48 entries.
    ASSERT_EQ(kosten->Count(), 48);
    // The arguments are company, first and last month, kind of value, two fields and then the
    // number for each field. The whole year gives back the full amount of the row.
    EXPECT_DOUBLE_EQ(kosten->GetPlanValue(1, 202401, 202412, pwaBetraege, dfKOSTENSTELLE,
                                          dfMITARBEITERGRUPPE, 100, 2),
                     1200);
    // The pair is named the other way round here, employee group 2 before cost centre 100. The
    // order of the two fields must not matter as long as the numbers are swapped with them.
    EXPECT_DOUBLE_EQ(kosten->GetPlanValue(1, 202403, 202405, pwaStellen, dfMITARBEITERGRUPPE,
                                          dfKOSTENSTELLE, 2, 100),
                     12);
    // Compared with a tolerance because the total comes from monthly shares, and a sum of binary
    // fractions rarely hits the decimal value exactly. Field dfFIRMENNUMMER with number 0 fills
    // the unused second place.
    EXPECT_NEAR(
        kosten->GetPlanValue(1, 202401, 202412, pwaStellen, dfKOSTENSTELLE, dfFIRMENNUMMER, 200, 0),
        10, 1e-9);
    EXPECT_NEAR(kosten->GetPlanValue(1, 202401, 202412, pwaBetraege, dfBESCHAEFTART_KTO,
                                     dfFIRMENNUMMER, 1, 0),
                1234.5, 1e-9);
    // The months are weighted 1 to 12, which adds up to 78. December alone therefore gets 12/78 of
    // 1234.5, about 189.92.
    EXPECT_NEAR(kosten->GetPlanValue(1, 202412, 202412, pwaBetraege, dfBESCHAEFTART_KTO,
                                     dfFIRMENNUMMER, 1, 0),
                12 * 1234.5 / 78, 1e-9);

    // secondary cost centres: rows without a usable slot are dropped
    const TNebenKstList *neben = lists.NebenKstList.get();
    ASSERT_NE(neben, nullptr);
    ASSERT_EQ(neben->Count(), 3);
    // A wage type with default values is enough here, because the split is to follow from the
    // employee's shares.
    const TLohnartenListItem gehalt;
    // Splits an amount of 100: 50 go to cost centre 100, 25 to cost centre 200, and the 25 that no
    // share covers appear on cost centre 0. The parts add up to the amount again. The caller owns
    // the list returned.
    const std::unique_ptr<TKstBuchList> split =
        neben->GetBuchList(1, 202405, 1, &gehalt, anna, 100, 100, 0);
    ASSERT_EQ(split->Count(), 3);
    EXPECT_EQ(split->Items(0)->Kostenstelle, 100);
    EXPECT_DOUBLE_EQ(split->Items(0)->BetragEuro, 50);
    EXPECT_EQ(split->Items(1)->Kostenstelle, 200);
    EXPECT_DOUBLE_EQ(split->Items(1)->BetragEuro, 25);
    EXPECT_EQ(split->Items(2)->Kostenstelle, 0);
    EXPECT_DOUBLE_EQ(split->Items(2)->BetragEuro, 25);

    // wage rates: a DECIMAL column and numbers in text columns
    const TLohnsaetzeList *saetze = lists.LohnsaetzeList.get();
    ASSERT_NE(saetze, nullptr);
    ASSERT_EQ(saetze->Count(), 40);
    const TLohnsaetzeListItem *satz = saetze->Items(saetze->IndexOf(1, 1, 202405));
    // The arrays count from 0, so index 4 of the allowances is the fifth one.
    EXPECT_DOUBLE_EQ(satz->LOHNSATZ_ALLGEM[0], 1234.5);
    EXPECT_DOUBLE_EQ(satz->STUNDENLOHNSATZ[0], 18.75);
    EXPECT_DOUBLE_EQ(satz->ZULAGEN_BETRAG[4], 99.99);
    EXPECT_DOUBLE_EQ(satz->FREIER_WERT[0], 1234.5);
    EXPECT_DOUBLE_EQ(satz->FREIER_WERT[1], 0);
    EXPECT_DOUBLE_EQ(satz->FREIER_BETRAG[0], -12.5);
    EXPECT_DOUBLE_EQ(satz->FREIER_BETRAG[4], 7);
    EXPECT_EQ(satz->TARIFSTUFEN_SL, 2);

    ASSERT_NE(lists.LohnfaktorenList, nullptr);
    ASSERT_EQ(lists.LohnfaktorenList->Count(), 2);
    EXPECT_DOUBLE_EQ(lists.LohnfaktorenList->Items(0)->LEISTUNGSFAKTOR, 1.125);

    const TWiedervorlageList *wv = lists.WiedervorlageList.get();
    ASSERT_NE(wv, nullptr);
    ASSERT_EQ(wv->Count(), 4);
    EXPECT_EQ(wv->Items(0)->WVL_TEXTNUMMER, 1);
    EXPECT_EQ(wv->Items(0)->INFORMATIONSTEXT, u"Gespräch führen"_s);
    EXPECT_EQ(wv->Items(1)->ERINNERUNGSDATUM_1, 202406);

    const TAnUeberweisungenList *ueb = lists.AnUeberweisungenList.get();
    ASSERT_NE(ueb, nullptr);
    ASSERT_EQ(ueb->Count(), 1);
    // Bank code and account number are held as double. A ten-digit number can exceed a 32-bit
    // integer, while a double holds whole numbers exactly up to 2^53.
    EXPECT_DOUBLE_EQ(ueb->Items(0)->EMPFAENGER_BLZ, 37050198);
    EXPECT_DOUBLE_EQ(ueb->Items(0)->EMPFAENGER_KTO_NR, 1234567890);
    EXPECT_EQ(ueb->Items(0)->VON_GUELTIG_DATUM, 20230101);
    EXPECT_EQ(ueb->Items(0)->BIS_GUELTIG_DATUM, 20251231);
    EXPECT_DOUBLE_EQ(ueb->Items(0)->UEBERW_BETRAG_1, 40);

    const TAnEraList *era = lists.AnEraList.get();
    ASSERT_NE(era, nullptr);
    ASSERT_EQ(era->Count(), 1);
    EXPECT_EQ(era->Items(0)->Arbeitsaufgabe_Bez_1, u"Schweißen von Baugruppen"_s);
    EXPECT_EQ(era->Items(0)->Arbeitsaufgabe_Bez_2, u"Schweißen von Baugruppen"_s);
    EXPECT_EQ(era->Items(0)->Entgeltgruppe, 7);
    EXPECT_DOUBLE_EQ(era->Items(0)->Proz_Leist_Zul, 12.5);
    EXPECT_DOUBLE_EQ(era->Items(0)->Zul_Betr[8], 45.5);
    EXPECT_DOUBLE_EQ(era->Items(0)->Betrag10, 10.1);
    EXPECT_EQ(era->Items(0)->SZ_Tariferh_Verr, 1);

    // free fields: texts cut to 40, documents to 128 characters
    const TAnFreieFelderList *frei = lists.AnFreieFelderList.get();
    ASSERT_NE(frei, nullptr);
    ASSERT_EQ(frei->Count(), 2);
    const TAnFreieFelderListItem *ff = frei->Items(frei->IndexOf(1, 1));
    // This caption-length text has exactly 40 characters, so it shows where the cut falls.
    EXPECT_EQ(ff->FREIER_TEXT[0], u"Führerschein Klasse CE und Staplerschein"_s);
    EXPECT_EQ(ff->FREIER_TEXT[4], u"Spind 17"_s);
    EXPECT_EQ(ff->FREIES_DOK[0].size(), 128);
    EXPECT_TRUE(ff->FREIES_DOK[0].startsWith(u"\\\\server\\personal\\xxx"_s));
    EXPECT_EQ(ff->FREIES_DATUM[1], 20240630);
    EXPECT_EQ(ff->FREIE_SZ[2], 1);

    // employers' liability: only the SQL schema has the table
    const TAnBGList *bg = lists.AnBGList.get();
    // The list exists on both engines. Where the table is missing it is empty rather than null, so
    // callers need no case for the schema.
    ASSERT_NE(bg, nullptr);
    if (newSchema()) {
        ASSERT_EQ(bg->Count(), 1);
        EXPECT_EQ(bg->Items(0)->Institut_BG_Nr, 45);
        EXPECT_EQ(bg->Items(0)->BG_Gefahrtarif[0], u"0815"_s);
        EXPECT_EQ(bg->Items(0)->GTS_Kurzname[0], u"Metall   "_s); // trailing blanks kept
        EXPECT_DOUBLE_EQ(bg->Items(0)->GTS_Prozent[0], 100);
    } else {
        EXPECT_EQ(bg->Count(), 0);
    }
}

// Loads everything again under different rights and compares the number of entries left in each
// list. The differences between the cases show which rows belong to which company.
TEST_P(PersonalstammReaderTest, RowsOfCompaniesWithoutThePayrollRightAreDropped)
{
    // One number per list, used both for the expectation and for the result, so the order of the
    // fields must match the initialisers in the cases and in the lambda below.
    struct Counts
    {
        int firmen, lohnarten, texte, kostenstellen, personal, neben, saetze, plan, institutionen;
    };
    // Fetches the lists anew at each call, so it counts the result of the latest load and not
    // lists remembered from an earlier case.
    const auto count = [] {
        const TMasterDataLists &l = MasterDataLists();
        return Counts{l.FirmenList->Count(),        l.LohnartenList->Count(),
                      l.PersonalTexteList->Count(), l.KostenstellenList->Count(),
                      l.PersonalstammList->Count(), l.NebenKstList->Count(),
                      l.LohnsaetzeList->Count(),    l.PlankostenList->Count(),
                      l.InstitutionenList->Count()};
    };
    // The counts can be taken apart by company. The wage types are 4 of company 0, 2 of company 1
    // and 1 of company 2, which gives 7, 6 and 4. For the cost centres the parts are 6 payroll
    // texts plus 6 and 2 rows of the cost accounting, hence 14, 12 and 6.
    const struct
    {
        const char *name;
        QList<std::pair<int, TMORVEKBerechtigungen>> rights;
        Counts expected;
    } cases[] = {
        {"both companies", {{1, {berView}}, {2, {berStart}}}, {5, 7, 19, 14, 300, 3, 40, 48, 4}},
        // company 0 rows stay; the payroll's cost-centre texts are read for every company
        {"only company 1",
         {{1, {berStart}}, {2, {berEdit, berPrint}}},
         {4, 6, 18, 12, 200, 2, 20, 36, 3}},
        {"no payroll right", {}, {0, 4, 14, 6, 0, 0, 0, 0, 2}},
    };
    for (const auto &c : cases) {
        // SetUp has already logged in a user with both companies. Without the logout that user
        // would stay in the list beside the new one.
        LogOut();
        LogInPayrollUser(c.rights);
        LoadMasterData();
        LoadEmployeeMasterData();
        const Counts got = count();
        EXPECT_EQ((QList<int>{got.firmen, got.lohnarten, got.texte, got.kostenstellen, got.personal,
                              got.neben, got.saetze, got.plan, got.institutionen}),
                  (QList<int>{c.expected.firmen, c.expected.lohnarten, c.expected.texte,
                              c.expected.kostenstellen, c.expected.personal, c.expected.neben,
                              c.expected.saetze, c.expected.plan, c.expected.institutionen}))
            << c.name;
    }
    // without a logged-in user only company 0 is readable
    LogOut();
    // Having no user leads to the same counts as a user without rights: the 4 wage types of
    // company 0 and no company at all.
    LoadMasterData();
    EXPECT_EQ(MasterDataLists().LohnartenList->Count(), 4);
    EXPECT_EQ(MasterDataLists().FirmenList->Count(), 0);
    expectNoMessage();
}

// Drops one table at a time and checks that its reader shows one error box, copies the statement,
// writes a trace record and leaves an empty list, while the other readers carry on.
TEST_P(PersonalstammReaderTest, FailingQueryIsShownWithItsDataSourceAndTheSqlGoesToTheClipboard)
{
    // For each table the name used in the error box and whether the box ends with the SQL
    // statement. The clipboard gets the statement in either case.
    const struct
    {
        const char16_t *table;
        const char16_t *tableText;
        bool sqlInMessage;
    } cases[] = {
        {u"PWLOA", u"Lohnartenstamm-Tabelle", false}, {u"PWFIRMA", u"FirmenstammPw-Tabelle", true},
        {u"PWINS", u"Institutionen-Tabelle", true},   {u"PWBEZ", u"BezeichnungPW-Tabelle", false},
        {u"KRKST", u"Kostenstellen PW", false},       {u"PWTARGRP", u"Tariftabellen Pw", false},
    };
    // The name of the data source depends on the engine and is part of the head of the message.
    const QString dsn = newSchema() ? u"KardoMySQL"_s : u"Reporting"_s;
    for (const auto &c : cases) {
        const QString table = QString::fromUtf16(c.table);
        SCOPED_TRACE(table.toStdString());
        // A missing table makes the driver itself refuse the query, so the message contains a real
        // driver text. It is rebuilt at the end of the pass.
        db.Execute(u"DROP TABLE "_s + tableName(table));
        // Messages and clipboard are cleared in each pass; otherwise the counts of 1 below would
        // include the case before.
        TestSupport::Responder().Reset();
        clipboard.Text.clear();
        clipboard.Count = 0;
        // Opened before the load, so that the record of the failing query is caught.
        TraceCapture viewer;
        LoadMasterData();
        ResetTrace();

        // Exactly one box: the failure of one reader must neither be reported twice nor make the
        // following readers fail.
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1)
            << TestSupport::Responder().Texts().join(u'\n').toStdString();
        const TRecordingResponder::Shown &shown = TestSupport::Responder().messages.first();
        EXPECT_EQ(shown.type, mtError);
        EXPECT_EQ(shown.buttons, mbOK);
        // The fixed beginning of the box, up to and including the blank line. What follows comes
        // from the driver and differs between the engines, so it is not compared literally.
        const QString head = u"MorvekPersonalstamm32 [DSN: "_s + dsn +
                             u"]: Fehler bei der Abfrage der "_s + QString::fromUtf16(c.tableText) +
                             kCrLf2;
        EXPECT_TRUE(shown.text.startsWith(head)) << shown.text.toStdString();
        // the clipboard has the statement exactly as it was sent, the box the driver's text
        EXPECT_EQ(clipboard.Count, 1);
        EXPECT_TRUE(clipboard.Text.startsWith(u"SELECT "_s)) << clipboard.Text.toStdString();
        // Upper and lower case are ignored, as the builder's spelling of a table need not be that
        // of the statement.
        EXPECT_TRUE(clipboard.Text.contains(tableName(table), Qt::CaseInsensitive));
        EXPECT_TRUE(clipboard.Text.endsWith(u"\r\n"_s));
        // Comparing with the flag checks both directions: the SQL must be at the end where it is
        // expected and must not be there for the other tables.
        EXPECT_EQ(shown.text.endsWith(kCrLf2 + clipboard.Text), c.sqlInMessage);
        // For a box without the SQL this demands that something follows the head, which is the
        // driver's text.
        EXPECT_GT(shown.text.size(), head.size() + (c.sqlInMessage ? clipboard.Text.size() : 0));
        // Looks for one SQL error record whose text starts with Load and whose detail is the
        // statement on the clipboard. Other error records may be present.
        bool traced = false;
        for (const TraceRec::Decoded &r : viewer.OfKind(tkErrorSQL))
            traced = traced || (r.text.startsWith(u"Load"_s) && r.detail == clipboard.Text);
        EXPECT_TRUE(traced);

        // the other lists are read and usable
        const TMasterDataLists &lists = MasterDataLists();
        // A failed query leaves an empty list, not a null pointer and not the entries of an
        // earlier load. All other lists have their usual counts.
        EXPECT_EQ(lists.FirmenList->Count(), table == u"PWFIRMA"_s ? 0 : 5);
        EXPECT_EQ(lists.LohnartenList->Count(), table == u"PWLOA"_s ? 0 : 7);
        EXPECT_EQ(lists.PersonalTexteList->Count(), 19);
        EXPECT_EQ(lists.TariftabellenList->Count(), 3);
        // the cost-centre reader runs its second query after a failed first one
        const int kst = table == u"PWBEZ"_s ? 8 : table == u"KRKST"_s ? 6 : 14;
        EXPECT_EQ(lists.KostenstellenList->Count(), kst);
        // With the table gone the lookup in the empty list answers with an empty text and does not
        // fail.
        EXPECT_EQ(lists.LohnartenList->BezeichnungOf(0, 100, 202401),
                  table == u"PWLOA"_s ? QString() : u"Gehalt"_s);

        // the table back for the next case
        SuiteDb::TSuiteDatabase one{SuiteDb::TSeed{SuiteEngine::Today()}};
        // Rebuilds just the dropped table in the open database. If it stayed away, the next pass
        // would find two failing queries and two boxes.
        one.Tables() = {builder.Table(table)};
        one.Build(db, engine.Kind);
    }
}

// Without a connection a loader has to report and return before it touches anything: a list
// already loaded keeps its entries, and one never loaded stays null. This differs from a failing
// query, which leaves an empty list.
TEST_P(PersonalstammReaderTest, WithoutConnectionTheListsStayAsTheyWere)
{
    // The loader takes the pointer by reference and sets it to the list that MasterDataLists owns.
    // The test must not delete it.
    TFirmenList *firmen = nullptr;
    LoadFirmenList(firmen);
    ASSERT_NE(firmen, nullptr);
    ASSERT_EQ(firmen, MasterDataLists().FirmenList.get());
    ASSERT_EQ(firmen->Count(), 5);

    // a database that cannot connect
    TDatabase broken;
    // Without this a failed connection could wait for somebody to enter a login.
    broken.SetLoginPrompt(false);
    broken.SetConnectionString(u"DRIVER={Kein Treiber};DATABASE=nirgends"_s);
    // Two ways to have no connection: a database whose driver does not exist and no database at
    // all. The cast gives both elements the same type, without which the braced list could not be
    // deduced.
    for (TDatabase *database : {&broken, static_cast<TDatabase *>(nullptr)}) {
        TestSupport::Responder().Reset();
        SetMasterDataDatabase(QString(), 3, database);
        // A copy is passed, so a loader that replaced or cleared the pointer would be noticed by
        // comparison with the original.
        TFirmenList *kept = firmen;
        LoadFirmenList(kept);
        TPersonalstammList *personal = nullptr;
        LoadPersonalstammList(personal);
        EXPECT_EQ(kept, firmen);
        EXPECT_EQ(MasterDataLists().FirmenList.get(), firmen);
        EXPECT_EQ(firmen->Count(), 5);
        EXPECT_EQ(personal, nullptr);
        EXPECT_EQ(MasterDataLists().PersonalstammList, nullptr);
        // One text per call, in the order of the calls, each naming the data that could not be
        // read.
        EXPECT_EQ(TestSupport::Responder().Texts(),
                  (QStringList{u"Fehler beim Lesen der Firmen: Es existiert keine Verbindung zu "
                               u"den Morvek-Daten!"_s,
                               u"Fehler beim Lesen der Arbeitnehmer: Es existiert keine "
                               u"Verbindung zu den Morvek-Daten!"_s}));
    }
    // No statement was sent, so there is none to copy.
    EXPECT_EQ(clipboard.Count, 0);
}

// Runs each test of the fixture once per engine and appends the engine's name to the test name, so
// that a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Engines, PersonalstammReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- The SQL texts of every kind, through the recording runner ---------------------------------

class PersonalstammSqlTest : public testing::Test
{
protected:
    // Uses a database that records statements, so these tests need no filled tables. Recording is
    // switched on before the connection is set, and both companies used in the scripted rows are
    // readable for the user.
    void SetUp() override
    {
        db.SetDatabaseName(u"dbHalvoni"_s);
        db.SetRecording(true);
        db.SetConnected(true);
        SetMasterDataDatabase(QString(), 3, &db);
        LogInPayrollUser({{1, {berStart}}, {2, {berStart}}});
    }

    // The statements the two loaders send for a kind.
    QStringList statements(TDatasourceType kind)
    {
        // The kind has to be set before the loaders run, because they choose tables and columns by
        // it. The record is emptied so that positions count from 0: the company loader sends
        // statements 0 to 8, the employee loader those from 9 on.
        SetCurrentDatasourceType(kind);
        db.ClearRecorded();
        LoadMasterData();
        LoadEmployeeMasterData();
        QStringList texts;
        for (const TRecordedStatement &s : db.Recorded())
            texts << s.text;
        return texts;
    }

    TDatabase db;
};

// Goes through the data source kinds and checks which table each statement reads, in the order the
// loaders send them.
TEST_F(PersonalstammSqlTest, KindChoosesTheSchemaOfEveryReader)
{
    // The kinds that use the new table names. Whatever is not listed here is expected to use the
    // old ones, dtUnknown included.
    const TDatasourceType newKinds[] = {
        dtMSSQL,       dtORACLE, dtPervasiveSQL, dtInformix,       dtOracleNative,
        dtMSSQLNative, dtDB2,    dtDB2native,    dtInformixNative, dtMySQL};
    const QStringList oldTables{u"PWFIRMA"_s,  u"PWINS"_s,   u"PWLOA"_s,   u"PWKTO"_s,
                                u"PWBEZ"_s,    u"KRKST"_s,   u"PWTXT"_s,   u"PWTARTAB"_s,
                                u"PWTARGRP"_s, u"PWANST"_s,  u"PWANOEV"_s, u"PWANSPL"_s,
                                u"PWBUDGET"_s, u"PWANNKP"_s, u"PWANLS"_s,  u"PWANLF"_s,
                                u"PWANSAG"_s,  u"PWANUEB"_s, u"PWANLSE"_s, u"PWANFF"_s};
    // One entry more than the old list, since AN_BG has no counterpart there. The two tariff
    // readers join the index table, so their entries name two tables with their aliases.
    const QStringList newTables{u"FIRMENSTAMM_PW"_s,
                                u"INSTITUTION"_s,
                                u"LOHNART"_s,
                                u"KONTOZUORDNUNG"_s,
                                u"BEZEICHNUNG_PW"_s,
                                u"KST_KTR_GER_AUFTR"_s,
                                u"STANDARDTEXT_PW"_s,
                                u"TABELLENBASIS B, TARTAB_INDEX I"_s,
                                u"TARIFGRUPPE B, TARTAB_INDEX I"_s,
                                u"ARBEITNEHMER_2003"_s,
                                u"AN_PERSONALAMT"_s,
                                u"AN_Ist_Stellenplan"_s,
                                u"PLANKOSTEN_PW"_s,
                                u"AN_NebenKst_Proz"_s,
                                u"AN_LOHNSAETZE"_s,
                                u"AN_Lohnfaktoren"_s,
                                u"An_Sonstige_Angabe"_s,
                                u"AN_Ueberweisung"_s,
                                u"AN_Era_Lohnsatz"_s,
                                u"An_Freie_Felder"_s,
                                u"AN_BG"_s};
    // Relies on the kinds being numbered without gaps and on dtUnknown being the last. A new kind
    // placed before it is tested as well and must be added to the list above if it uses the new
    // schema.
    for (int k = 0; k <= int(dtUnknown); ++k) {
        const auto kind = TDatasourceType(k);
        const bool isNew =
            std::find(std::begin(newKinds), std::end(newKinds), kind) != std::end(newKinds);
        SetCurrentDatasourceType(kind);
        EXPECT_EQ(UsesNewPayrollSchema(), isNew) << k;
        const QStringList sql = statements(kind);
        const QStringList &tables = isNew ? newTables : oldTables;
        // Checked before the loop, which uses the position of a statement to pick its table name.
        ASSERT_EQ(sql.size(), tables.size()) << k;
        for (int i = 0; i < sql.size(); ++i) {
            const QStringList lines = sql[i].split(u"\r\n"_s);
            ASSERT_GE(lines.size(), 2) << k;
            EXPECT_EQ(lines[1], u"FROM "_s + tables[i]) << k << " " << i;
        }
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// Compares whole statements character by character. Where the schemas name a column differently,
// an alias gives the result the same column name, so one reader can serve both.
TEST_F(PersonalstammSqlTest, StatementsAreTheExactTextsOfTheirSchema)
{
    struct Case
    {
        TDatasourceType kind;
        int statement; // position among the statements of the two loaders
        QString text;
    };
    // %1 stands for the monthly working hours, the one column of this query whose name depends on
    // the schema; the old name needs an alias.
    const QString companyColumns =
        u"FIRMENNUMMER, FS_NAME_1_AK_BEZ, FIRMENNAME_2, FIRMENSTRUKTURART, BETRIEBSSTAETTENNR, "
        u"ABRECHNUNGSKREISNR, KONSOLID_FIRMEN_SL as KONSOLFIRMA, Appl_Integrat_SZ, "
        u"Abw_Firmen_Nr_FB, Abw_Firmen_Nr_KR, %1, REGELARBEIT_WOCHE, REGELARBEIT_TAG, "
        u"FIRMENKURZNAME, ABRECHNUNGSMONAT, FIRMENSTRASSE, FIRMEN_PLZ, FIRMENORTSNAME_1, "
        u"FIRMENORTSNAME_2"_s;
    const QString companyTail =
        u"WHERE BIS_MONATSDATUM=999999\r\nORDER BY FIRMENNUMMER, FIRMENSTRUKTURART, "
        u"BETRIEBSSTAETTENNR, ABRECHNUNGSKREISNR\r\n"_s;
    // Builds " ,TARIFSTUFE_01" to " ,TARIFSTUFE_16", with a blank before the comma and the number
    // filled up to two digits. The comparison is exact, so the blank matters.
    QString steps;
    for (int i = 1; i <= 16; ++i)
        steps += u" ,TARIFSTUFE_%1"_s.arg(i, 2, 10, QLatin1Char('0'));
    // January is left out because it differs: the new schema selects DIVISOR_JAN as DIVISOR_AN,
    // the old one DIVISOR_AN directly.
    const QString divisors = u"DIVISOR_FEB, DIVISOR_MAR, DIVISOR_APR, DIVISOR_MAI, DIVISOR_JUN, "
                             u"DIVISOR_JUL, DIVISOR_AUG, DIVISOR_SEP, DIVISOR_OKT, DIVISOR_NOV, "
                             u"DIVISOR_DEZ"_s;
    // The kinds vary from case to case, so the texts are checked for many of them. Besides names,
    // the schemas differ in literals, such as '4' against 4 for the kind of record, and in the old
    // cost-centre number, from which 100000000 is subtracted: 100047111 would become 47111.
    const Case cases[] = {
        // the company master under both names
        {dtMSSQL, 0,
         u"SELECT DISTINCT "_s + companyColumns.arg(u"REGELARBEIT_MONAT"_s) +
             u"\r\nFROM FIRMENSTAMM_PW\r\n"_s + companyTail},
        {dtTransoft, 0,
         u"SELECT DISTINCT "_s + companyColumns.arg(u"REGELARB_MONAT as REGELARBEIT_MONAT"_s) +
             u"\r\nFROM PWFIRMA\r\n"_s + companyTail},
        {dtISAM, 0,
         u"SELECT DISTINCT "_s + companyColumns.arg(u"REGELARB_MONAT as REGELARBEIT_MONAT"_s) +
             u"\r\nFROM PWFIRMA\r\n"_s + companyTail},
        {dtORACLE, 1,
         u"SELECT FIRMENNUMMER, INSTITUT_KRK_NR, VON_MONATSDATUM, BIS_MONATSDATUM, "
         u"INSTITUT_KURZNAME, KrK_Beitrag_G_Proz, KrK_Beitrag_H_Proz, KrK_Beitrag_F_Proz, "
         u"KVdR_Beitrag_Proz, DUEVO_Betriebs_Nr\r\nFROM INSTITUTION\r\nWHERE BIS_MONATSDATUM = "
         u"999999\r\nORDER BY Firmennummer, Institut_KRK_NR, BIS_MONATSDATUM\r\n"_s},
        {dtTransoftServer, 1,
         u"SELECT FIRMENNUMMER, INSTITUT_KRK_NR, VON_MONATSDATUM, BIS_MONATSDATUM, "
         u"INNSTITUT_KURZNAME, KrK_Beitrag_G_Proz, KrK_Beitrag_H_Proz, KrK_Beitrag_F_Proz, "
         u"KVdR_Beitrag_Proz, DUEVO_Betriebs_Nr\r\nFROM PWINS\r\nWHERE BIS_MONATSDATUM = "
         u"999999\r\nORDER BY Firmennummer, Institut_KRK_NR, BIS_MONATSDATUM\r\n"_s},
        {dtDB2, 2,
         u"SELECT FIRMENNUMMER, LOHNARTENNUMMER, LOHNARTENBEZEICHNG, LOHNARTEN_TYP_SZ, "
         u"KTO_ZWISUMME_SL, KTO_BUCHZEILE_SL, KOSTENVERTEIL_SZ, VON_MONATSDATUM, "
         u"BIS_MONATSDATUM, MENGEN_EINHEIT_SZ, IST_MENGE_SZ, Bezug_Abzug_SZ, Zeitlohnarten_SZ "
         u"as Zeitlohnart_SZ, Mengen_Kurzbezeich, Druck_Kst_Liste_SZ\r\nFROM LOHNART\r\nORDER "
         u"BY FIRMENNUMMER, LOHNARTENNUMMER, BIS_MONATSDATUM\r\n"_s},
        {dtParadox, 2,
         u"SELECT FIRMENNUMMER, LOHNARTENNUMMER, LOHNARTENBEZEICHNG, LOHNARTEN_TYP_SZ, "
         u"KTO_ZWISUMME_SL, KTO_BUCHZEILE_SL, KOSTENVERTEIL as KOSTENVERTEIL_SZ, "
         u"VON_MONATSDATUM, BIS_MONATSDATUM, MENGEN_EINHEIT_SZ, IST_MENGE_SZ, Bezug_Abzug_SZ, "
         u"ZEITLOHNART_SZ, Mengen_Kurzbezeich, Druck_Kst_Liste_SZ\r\nFROM PWLOA\r\nORDER BY "
         u"FIRMENNUMMER, LOHNARTENNUMMER, BIS_MONATSDATUM\r\n"_s},
        {dtInformix, 4,
         u"SELECT FIRMENNUMMER, BEZEICHNUNGS_NR, KST_KTR_BEZEICHNG\r\nFROM BEZEICHNUNG_PW\r\n"
         u"WHERE BEZEICH_SATZART='4'\r\n"_s},
        {dtInformix, 5,
         u"SELECT FIRMENNUMMER, KST_KTR_NUMMER, KST_KTR_SATZART, BEZEICHNUNG_1\r\nFROM "
         u"KST_KTR_GER_AUFTR\r\nWHERE KST_KTR_SATZART='1'\r\n"_s},
        {dtPervasive2000, 4,
         u"SELECT FIRMENNUMMER, BEZEICHNUNGS_NR, KST_KTR_BEZEICHNG\r\nFROM PWBEZ\r\nWHERE "
         u"BEZEICH_SATZART=4\r\n"_s},
        {dtPervasive2000, 5,
         u"SELECT FIRMENNUMMER, KST_KTR_NR-100000000 as KST_KTR_NR, KST_KTR_SA, BEZEICHNUNG_1\r\n"
         u"FROM KRKST\r\nWHERE KST_KTR_SA='1'\r\n"_s},
        {dtMSSQLNative, 6,
         u"SELECT FIRMENNUMMER, TEXTART, STANDARDTEXT_NR, STANDARDTEXT\r\nFROM "
         u"STANDARDTEXT_PW\r\nWHERE TABELLENART='2'\r\nORDER BY FIRMENNUMMER, TEXTART, "
         u"STANDARDTEXT_NR\r\n"_s},
        {dtPlaceholder3, 6,
         u"SELECT FIRMENNUMMER, TEXTART, STANDARDTEXT_NR, STANDARDTEXT\r\nFROM PWTXT\r\nWHERE "
         u"TABELLENART=2\r\nORDER BY FIRMENNUMMER, TEXTART, STANDARDTEXT_NR\r\n"_s},
        {dtOracleNative, 7,
         u"SELECT B.FIRMENNUMMER, B.TARIFTABELLEN_NR, B.TARIFTABELLEN_BEZ, I.VON_MONATSDATUM, "
         u"B.BIS_MONATSDATUM\r\nFROM TABELLENBASIS B, TARTAB_INDEX I\r\nWHERE "
         u"B.TARIFGRUPPEN_NR=0 AND B.FIRMENNUMMER=I.FIRMENNUMMER AND "
         u"B.TARIFTABELLEN_NR=I.TARIFTABELLEN_NR AND B.TARIFGRUPPEN_NR=I.TARIFGRUPPEN_NR AND "
         u"B.BIS_MONATSDATUM=I.BIS_MONATSDATUM\r\n"_s},
        {dtDB2native, 8,
         u"SELECT B.FIRMENNUMMER, B.TARIFTABELLEN_NR, B.TARIFGRUPPEN_NR, B.TARIFGRUPPEN_BEZ, "
         u"I.VON_MONATSDATUM, B.BIS_MONATSDATUM"_s +
             steps +
             u"\r\nFROM TARIFGRUPPE B, TARTAB_INDEX I\r\nWHERE B.TARIFGRUPPEN_NR>0 AND "
             u"B.FIRMENNUMMER=I.FIRMENNUMMER AND B.TARIFTABELLEN_NR=I.TARIFTABELLEN_NR AND "
             u"B.TARIFGRUPPEN_NR=I.TARIFGRUPPEN_NR AND B.BIS_MONATSDATUM=I.BIS_MONATSDATUM\r\n"_s},
        {dtUnknown, 8,
         u"SELECT FIRMENNUMMER, TARIFTABELLEN_NR, TARIFGRUPPEN_NR, TARIFGRUPPEN_BEZ, "
         u"VON_MONATSDATUM, BIS_MONATSDATUM"_s +
             steps + u"\r\nFROM PWTARGRP\r\nWHERE TARIFGRUPPEN_NR>0\r\n"_s},
        {dtInformixNative, 11,
         u"SELECT FIRMENNUMMER, PERSONALNUMMER, VON_GUELTIG_DATUM, BIS_GUELTIG_DATUM, "
         u"BEWERTUNGSFAKTOR\r\nFROM AN_Ist_Stellenplan\r\nWHERE MEHRFACHDATENART = '7' AND "
         u"FOLGENUMMER = 0\r\nORDER BY FIRMENNUMMER, PERSONALNUMMER, VON_GUELTIG_DATUM, "
         u"BIS_GUELTIG_DATUM\r\n"_s},
        {dtPervasiveSQL, 12,
         u"SELECT FIRMENNUMMER, BEREICH_SATZART, U_BEREICH_SATZART, BEZEICHNUNGS_NR, "
         u"U_BEZEICHNUNGS_NR as BEZEICHNUNGS_NR1, VON_MONATSDATUM, BIS_MONATSDATUM, "
         u"BETRAG_SOLL*1 as BETRAG_SOLL, STELLENZAHL_SOLL*1 as STELLENZAHL_SOLL, DIVISOR_JAN "
         u"as DIVISOR_AN, "_s +
             divisors +
             u"\r\nFROM PLANKOSTEN_PW\r\nORDER BY FIRMENNUMMER, BEREICH_SATZART, "
             u"U_BEREICH_SATZART\r\n"_s},
        {dtISAMp, 12,
         u"SELECT FIRMENNUMMER, SATZART, SATZART1, BEZEICHNUNGS_NR, BEZEICHNUNGS_NR1, "
         u"VON_MONATSDATUM, BIS_MONATSDATUM, BETRAG_SOLL*1 as BETRAG_SOLL, STELLENZAHL_SOLL*1 "
         u"as STELLENZAHL_SOLL, DIVISOR_AN, "_s +
             divisors + u"\r\nFROM PWBUDGET\r\nORDER BY FIRMENNUMMER, SATZART, SATZART1\r\n"_s},
        {dtMySQL, 13,
         u"SELECT FIRMENNUMMER, PERSONALNUMMER, FOLGENUMMER, VON_MONATSDATUM, BIS_MONATSDATUM, "
         u"NEBENKOSTENST_01, NEBENKOSTENST_02, NEBENKOSTENST_03, NEBENKOSTENST_04, "
         u"NEBENKOSTENST_05, NEBENKOSTENST_06, NEBENKOSTENST_07, NEBENKOSTENST_08, "
         u"NEBENKOSTENST_09, NEBENKOSTENST_10, NEBENKST_ANTEIL_01, NEBENKST_ANTEIL_02, "
         u"NEBENKST_ANTEIL_03, NEBENKST_ANTEIL_04, NEBENKST_ANTEIL_05, NEBENKST_ANTEIL_06, "
         u"NEBENKST_ANTEIL_07, NEBENKST_ANTEIL_08, NEBENKST_ANTEIL_09, NEBENKST_ANTEIL_10\r\n"
         u"FROM AN_NebenKst_Proz\r\nWHERE VERTEILUNGSART = '0'\r\n"_s},
        {dtMySQL, 20,
         u"SELECT Firmennummer, Personalnummer, Von_Gueltig_Datum, Bis_Gueltig_Datum, "
         u"Institut_BG_Nr, Betriebs_Nr_GTS_1, Betriebs_Nr_GTS_2, Betriebs_Nr_GTS_3, "
         u"Betriebs_Nr_GTS_4, Betriebs_Nr_GTS_5, BG_Gefahrtarif_1, BG_Gefahrtarif_2, "
         u"BG_Gefahrtarif_3, BG_Gefahrtarif_4, BG_Gefahrtarif_5, GTS_Kurzname_1, "
         u"GTS_Kurzname_2, GTS_Kurzname_3, GTS_Kurzname_4, GTS_Kurzname_5, GTS_Prozent_1, "
         u"GTS_Prozent_2, GTS_Prozent_3, GTS_Prozent_4, GTS_Prozent_5\r\nFROM AN_BG\r\nORDER "
         u"BY FIRMENNUMMER, PERSONALNUMMER, Bis_Gueltig_Datum\r\n"_s},
    };
    for (const Case &c : cases) {
        const QStringList sql = statements(c.kind);
        // Protects the index below. Position 20 exists in the new schema only, so a case that
        // pairs it with an old kind stops here with the kind in the message.
        ASSERT_GT(sql.size(), c.statement) << int(c.kind);
        EXPECT_EQ(sql[c.statement], c.text) << int(c.kind) << " " << c.statement;
    }
}

// Takes the employee query of each schema apart and compares the columns by position. Both must
// have the same number in the same order, because the reader finds these columns by position and
// not by name.
TEST_F(PersonalstammSqlTest, EmployeeQueryReadsTheColumnsOfItsSchema)
{
    // Statement 9 is the first one of the employee loader.
    const auto employeeSql = [this](TDatasourceType kind) {
        return statements(kind)[9].split(u"\r\n"_s);
    };
    const QStringList oldSql = employeeSql(dtTransoft);
    const QStringList newSql = employeeSql(dtMySQL);
    // Four parts although there are three lines: the text ends with CR LF, so the last part is
    // empty.
    ASSERT_EQ(oldSql.size(), 4);
    ASSERT_EQ(newSql.size(), 4);
    EXPECT_EQ(oldSql[2], u"ORDER BY FIRMENNUMMER, PERSONALNUMMER"_s);
    // Skips the seven characters of "SELECT " and cuts at the commas, which works because no
    // column expression here contains one.
    const QStringList oldColumns = oldSql[0].mid(7).split(u", "_s);
    const QStringList newColumns = newSql[0].mid(7).split(u", "_s);
    ASSERT_EQ(oldColumns.size(), 119);
    ASSERT_EQ(newColumns.size(), 119);
    // Columns worth a look: renamed ones, constants in place of missing columns, and some that are
    // alike in both schemas and have to stay so.
    const struct
    {
        int position;
        const char16_t *oldColumn, *newColumn;
    } cases[] = {
        {0, u"FIRMENNUMMER", u"FIRMENNUMMER"},
        {5, u"ARBEITNEHMER_STR_N as ARBEITNEHMER_STR", u"ARBEITNEHMER_STR_N as ARBEITNEHMER_STR"},
        {15, u"0 as HAUSHALTSSTELLE", u"0 as HAUSHALTSSTELLE"},
        {45, u"SV_PERSONENGRUPPE as PERSONENGRUPPE", u"SV_PERSONENGRUPPE as PERSONENGRUPPE"},
        {52, u"BEITRAG_GRUPPE_KV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_KV"},
        {55, u"BEITRAG_GRUPPE_PV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_PV"},
        {78, u"SCHWERBEH_AUSWEIS as SBH_AUSWEIS", u"SBH_AUSWEIS as SBH_AUSWEIS"},
        {79, u"SBH_GUELTIG_BIS as SBH_BEFRISTET_BIS", u"SBH_BEFRISTET_BIS as SBH_BEFRISTET_BIS"},
        {95, u"NATIONALITAET as LAENDERKENNZEICHEN", u"NATIONALITAET as LAENDERKENNZEICHEN"},
        {107, u"SONDERURLAUB_SZ as ZUSATZURLAUB_SZ", u"SONDERURLAUB_SZ as ZUSATZURLAUB_SZ"},
        {116, u"0 as Taet_ID", u"Taet_ID as Taet_ID"},
        {117, u"0 as Taet_Schluessel", u"Taet_Schluessel as Taet_Schluessel"},
        {118, u"' ' as Elster_ID_Nr", u"Elster_ID_Nr as Elster_ID_Nr"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(oldColumns[c.position], QString::fromUtf16(c.oldColumn)) << c.position;
        EXPECT_EQ(newColumns[c.position], QString::fromUtf16(c.newColumn)) << c.position;
    }
    // The table above shows seven of the differing positions: 52, 55, 78, 79 and 116 to 118. The
    // total of nine reveals a difference at a position that is not listed.
    int differing = 0;
    for (int i = 0; i < 119; ++i)
        differing += oldColumns[i] != newColumns[i] ? 1 : 0;
    EXPECT_EQ(differing, 9);
}

// ---- Values and rows through scripted results ---------------------------------------------------

// Answers every statement whose text contains `table` with the rows given.
void Script(TDatabase &db, const QString &table, const QList<TFieldDef> &fields,
            const QList<QVariantList> &rows)
{
    // The lambda runs later, when a loader sends its query, so it holds copies of its arguments.
    // The line end after the table name keeps PWANLS from matching PWANLSE. No value means that
    // the statement is not answered by this script.
    db.SetResultProvider([=](const TRecordedStatement &s) -> std::optional<TScriptedResult> {
        if (s.text.contains(u"FROM "_s + table + u"\r\n"_s))
            return TScriptedResult::Rows(fields, rows);
        return std::nullopt;
    });
}

// Sends each value through two fields of the same row, one read as a floating-point number and one
// as an integer, and checks both conversions.
TEST_F(PersonalstammSqlTest, ValuesAreReadByTheirTypeNeverThroughTheRegionalSettings)
{
    SetCurrentDatasourceType(dtMySQL);
    // Point and comma both count as decimal sign, but a text with both is no number and gives 0.
    // Integers are rounded to the nearest, halves to the even neighbour: 2.5 becomes 2, 3.5
    // becomes 4 and 14,60 becomes 15. A value beyond the integer range gives 0 there, while the
    // floating-point field keeps it.
    const struct
    {
        const char *name;
        TFieldType type;
        QVariant value;
        double asFloat;
        int asInt;
    } cases[] = {
        {"decimal text of a driver", ftString, u"1234.50"_s, 1234.5, 1234},
        {"point is no thousands separator", ftString, u"1.234"_s, 1.234, 1},
        {"decimal comma", ftString, u"14,60"_s, 14.6, 15},
        {"group separators are no number", ftString, u"1,234.5"_s, 0, 0},
        {"blanks around", ftString, u"  42  "_s, 42, 42},
        {"negative", ftString, u"-12.5"_s, -12.5, -12},
        {"a word", ftString, u"relativ"_s, 0, 0},
        {"empty", ftString, u""_s, 0, 0},
        {"half to even up", ftString, u"2.5"_s, 2.5, 2},
        {"half to even down", ftString, u"3.5"_s, 3.5, 4},
        {"too large for an integer", ftString, u"3e12"_s, 3e12, 0},
        {"double", ftFloat, 1234.5, 1234.5, 1234},
        {"decimal", ftBCD, 99.99, 99.99, 100},
        {"integer", ftInteger, 202401, 202401, 202401},
        {"large integer", ftLargeint, qlonglong(40000000001), 40000000001.0, 0},
        {"null", ftFloat, QVariant(), 0, 0},
        {"date", ftDate, QDate(2024, 3, 1), 0, 20240301},
    };
    for (const auto &c : cases) {
        // The value under test stands in both the start month and the factor. A new script is set
        // in each pass, so a pass sees its own row.
        Script(db, u"AN_Lohnfaktoren"_s,
               {{u"FIRMENNUMMER"_s, ftInteger},
                {u"PERSONALNUMMER"_s, ftInteger},
                {u"VON_MONATSDATUM"_s, c.type, 20},
                {u"BIS_MONATSDATUM"_s, ftInteger},
                {u"LEISTUNGSFAKTOR"_s, c.type, 20}},
               {{1, 7, c.value, 999999, c.value}});
        TLohnfaktorenList *list = nullptr;
        LoadLohnfaktorenList(list);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), 1) << c.name;
        EXPECT_DOUBLE_EQ(list->Items(0)->LEISTUNGSFAKTOR, c.asFloat) << c.name;
        EXPECT_EQ(list->Items(0)->VON_MONATSDATUM, c.asInt) << c.name;
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// Feeds single plan rows to the reader and checks the twelve entries made of each. Amounts follow
// the divisors, positions are spread evenly and rounded to hundredths.
TEST_F(PersonalstammSqlTest, PlanRowsAreSplitIntoTwelveMonthsWithTheRestInDecember)
{
    SetCurrentDatasourceType(dtTransoft);
    // The column names follow the old schema, but the divisors are numbered instead of named by
    // month, so this test depends on the reader taking them by position.
    QList<TFieldDef> fields{{u"FIRMENNUMMER"_s, ftInteger},       {u"SATZART"_s, ftInteger},
                            {u"SATZART1"_s, ftInteger},           {u"BEZEICHNUNGS_NR"_s, ftInteger},
                            {u"BEZEICHNUNGS_NR1"_s, ftInteger},   {u"VON_MONATSDATUM"_s, ftInteger},
                            {u"BIS_MONATSDATUM"_s, ftInteger},    {u"BETRAG_SOLL"_s, ftString, 20},
                            {u"STELLENZAHL_SOLL"_s, ftString, 20}};
    for (int m = 1; m <= 12; ++m)
        fields.append({u"DIVISOR_%1"_s.arg(m), ftFloat});
    // Equal weights and no weights at all; the third set, 1 to 12, has the sum 78.
    const QList<double> even(12, 1), none(12, 0);
    QList<double> weights;
    for (int m = 1; m <= 12; ++m)
        weights << m;
    // Example for the positions: 10 / 12 rounds to 0.83, eleven months make 9.13, and December
    // takes the remaining 0.87. With 0.06 the share is 0.005, which rounds to 0, so December
    // carries everything. Without divisors the amount has no key to be spread by and is 0 in each
    // month.
    const struct
    {
        const char *name;
        double betrag, stellen;
        QList<double> divisors;
        double monthlyStellen, decemberStellen;
    } cases[] = {
        {"even", 1200, 12, even, 1, 1},
        {"no divisors: no amount, positions all the same", 1200, 12, none, 1, 1},
        {"rounded months, December the rest", 0, 10, none, 0.83, 0.87},
        {"one position", 0, 1, even, 0.08, 0.12},
        {"a half hundredth rounds to even", 0, 0.06, even, 0, 0.06},
        {"weights", 1234.5, 0, weights, 0, 0},
        {"negative positions", 0, -6, even, -0.5, -0.5},
    };
    for (const auto &c : cases) {
        // Kinds 1 and 6 have to arrive as cost centre and employee group. Amount and positions are
        // passed as texts with two decimals, in the way some drivers deliver decimal columns.
        QVariantList row{1,
                         1,
                         6,
                         100,
                         2,
                         2024,
                         9999,
                         QString::number(c.betrag, 'f', 2),
                         QString::number(c.stellen, 'f', 2)};
        for (double d : c.divisors)
            row << d;
        Script(db, u"PWBUDGET"_s, fields, {row});
        TPlankostenList *list = nullptr;
        LoadPlankostenList(list);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), 12) << c.name;
        const double divisorSum = std::accumulate(c.divisors.begin(), c.divisors.end(), 0.0);
        double betrag = 0, stellen = 0;
        for (int m = 1; m <= 12; ++m) {
            const TPlankostenListItem *item = list->Items(m - 1);
            EXPECT_EQ(item->Monat, m) << c.name;
            EXPECT_EQ(item->FIRMENNUMMER, 1);
            EXPECT_EQ(item->Art1, dfKOSTENSTELLE);
            EXPECT_EQ(item->Art2, dfMITARBEITERGRUPPE);
            EXPECT_EQ(item->BEZEICHNUNGS_NR, 100);
            EXPECT_EQ(item->BEZEICHNUNGS_NR1, 2);
            EXPECT_EQ(item->VON_MONATSDATUM, 2024);
            EXPECT_EQ(item->BIS_MONATSDATUM, 9999);
            // With the weights 1 to 12, January gets 1234.5 / 78, about 15.83. The sum is tested
            // first because it is 0 in the case without divisors.
            const double expectedBetrag =
                divisorSum != 0 ? c.divisors[m - 1] * c.betrag / divisorSum : 0;
            EXPECT_NEAR(item->Betrag, expectedBetrag, 1e-9) << c.name << " " << m;
            EXPECT_NEAR(item->Stellen, m < 12 ? c.monthlyStellen : c.decemberStellen, 1e-9)
                << c.name << " " << m;
            betrag += item->Betrag;
            stellen += item->Stellen;
        }
        // However the single months were rounded, the positions must add up to the planned number.
        // The amount does so too, unless there were no divisors.
        EXPECT_NEAR(stellen, c.stellen, 1e-9) << c.name;
        EXPECT_NEAR(betrag, divisorSum != 0 ? c.betrag : 0, 1e-9) << c.name;
    }

    // nothing planned, a company without right, a kind that is no field
    QVariantList empty{1, 1, 0, 100, 0, 2024, 9999, u"0"_s, u"0.00"_s};
    // The user of this fixture has rights for companies 1 and 2, so the row of company 3 must
    // disappear although it has an amount.
    QVariantList foreign{3, 1, 0, 100, 0, 2024, 9999, u"100"_s, u"1"_s};
    // Kind 7 is the employee function. Kind 9 stands for no field and has to become dfFIRMENNUMMER
    // instead of dropping the row. The amount of 120 over twelve equal months gives 10.
    QVariantList kinds{2, 7, 9, 5, 0, 2024, 9999, u"120"_s, u"0"_s};
    // Completes each row with the twelve divisors, so that it has as many values as there are
    // fields.
    for (QVariantList *r : {&empty, &foreign, &kinds}) {
        for (int m = 0; m < 12; ++m)
            *r << 1.0;
    }
    Script(db, u"PWBUDGET"_s, fields, {empty, foreign, kinds});
    TPlankostenList *list = nullptr;
    LoadPlankostenList(list);
    // Twelve entries mean that one of the three rows was kept, and the checks below show that it
    // is the one of company 2.
    ASSERT_EQ(list->Count(), 12);
    EXPECT_EQ(list->Items(0)->FIRMENNUMMER, 2);
    EXPECT_EQ(list->Items(0)->Art1, dfMITARBEITERFUNKTION);
    EXPECT_EQ(list->Items(0)->Art2, dfFIRMENNUMMER);
    EXPECT_DOUBLE_EQ(list->Items(0)->Betrag, 10);
}

// Answers a query for seven columns with two. The reader must not reach past the row but treat the
// result like a failing query: message with the data source, statement on the clipboard and an
// empty list.
TEST_F(PersonalstammSqlTest, AQueryWithTooFewColumnsIsAFailingQuery)
{
    SetCurrentDatasourceType(dtMySQL);
    SetCurrentDatasourceName(u"KardoMySQL"_s);
    // This fixture has no capture of its own, so the test installs one before the loader runs.
    ClipboardCapture clipboard;
    Script(db, u"KONTOZUORDNUNG"_s, {{u"FIRMENNUMMER"_s, ftInteger}, {u"TABELLENART"_s, ftInteger}},
           {{1, 1}});
    TKontenList *list = nullptr;
    LoadKontenList(list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(
        TestSupport::Responder().Texts(),
        QStringList{u"MorvekPersonalstamm32 [DSN: KardoMySQL]: Fehler bei der Abfrage der "
                    u"Kontenzuordnungs-Tabelle\r\n\r\nDie Abfrage liefert 2 statt 7 Spalten"_s});
    // The last recorded statement is the one just answered, and the clipboard must hold it
    // unchanged.
    EXPECT_EQ(clipboard.Text, db.Recorded().last().text);
}

// Delivers the slot columns in reverse order, shares before cost centres, and expects slot 1 to be
// slot 1 all the same. It also shows which rows are dropped as unusable.
TEST_F(PersonalstammSqlTest, SecondaryCostCentreSlotsAreFoundByName)
{
    SetCurrentDatasourceType(dtTransoft);
    // the driver gives the columns in another order than asked for
    QList<TFieldDef> fields{{u"FIRMENNUMMER"_s, ftInteger},
                            {u"PERSONALNUMMER"_s, ftInteger},
                            {u"FOLGENUMMER"_s, ftInteger},
                            {u"VON_MONATSDATUM"_s, ftInteger},
                            {u"BIS_MONATSDATUM"_s, ftInteger}};
    for (int i = 10; i >= 1; --i)
        fields.append({u"NEBENKST_ANTEIL_%1"_s.arg(i, 2, 10, QLatin1Char('0')), ftFloat});
    for (int i = 10; i >= 1; --i)
        fields.append({u"NEBENKOSTENST_%1"_s.arg(i, 2, 10, QLatin1Char('0')), ftInteger});
    // The columns run from 10 down to 1, so slot i belongs at place 9 - i: the first pair lands at
    // the end of its block, under the name ending in 01.
    const auto row = [](int persNr, const QList<std::pair<int, double>> &slots) {
        QVariantList shares(10, 0.0), centres(10, 0);
        for (int i = 0; i < slots.size(); ++i) {
            centres[9 - i] = slots[i].first;
            shares[9 - i] = slots[i].second;
        }
        return QVariantList{1, persNr, 1, 202301, 999999} + shares + centres;
    };
    // Employee 2 has a cost centre without a share and a share without a cost centre, so no slot
    // is usable and the row is dropped. Employee 3 has a usable fourth slot, which is enough to
    // keep the row.
    Script(db, u"PWANNKP"_s, fields,
           {row(1, {{100, 50}, {0, 0}, {200, 25}}), row(2, {{100, 0}, {0, 40}}),
            row(3, {{0, 0}, {0, 0}, {0, 0}, {700, 100}})});
    TNebenKstList *list = nullptr;
    LoadNebenKstList(list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    const TNebenKstListItem *first = list->Items(0);
    EXPECT_EQ(first->PERSONALNUMMER, 1);
    EXPECT_EQ(first->NEBENKOSTENST[0], 100);
    EXPECT_DOUBLE_EQ(first->NEBENKST_ANTEIL[0], 50);
    // An unused slot between two used ones stays where it is; the following slots do not move up.
    EXPECT_EQ(first->NEBENKOSTENST[1], 0);
    EXPECT_EQ(first->NEBENKOSTENST[2], 200);
    EXPECT_DOUBLE_EQ(first->NEBENKST_ANTEIL[2], 25);
    EXPECT_EQ(list->Items(1)->PERSONALNUMMER, 3);
    EXPECT_EQ(list->Items(1)->NEBENKOSTENST[3], 700);
}

// Delivers rows in an order that contradicts the ORDER BY of the query. The lookups use bisection,
// which misses entries in an unsorted list, so the loaders must put the rows in order themselves.
TEST_F(PersonalstammSqlTest, BisectedListsAreOrderedWhateverTheDatabaseDelivers)
{
    SetCurrentDatasourceType(dtMSSQL);
    QList<TFieldDef> wageFields;
    // The field type follows from the name: whatever contains "bez" becomes a text. That covers
    // both description columns and also Bezug_Abzug_SZ, whose 0 is thus delivered in a text field.
    for (const QString &name :
         {u"FIRMENNUMMER"_s, u"LOHNARTENNUMMER"_s, u"LOHNARTENBEZEICHNG"_s, u"LOHNARTEN_TYP_SZ"_s,
          u"KTO_ZWISUMME_SL"_s, u"KTO_BUCHZEILE_SL"_s, u"KOSTENVERTEIL_SZ"_s, u"VON_MONATSDATUM"_s,
          u"BIS_MONATSDATUM"_s, u"MENGEN_EINHEIT_SZ"_s, u"IST_MENGE_SZ"_s, u"Bezug_Abzug_SZ"_s,
          u"Zeitlohnart_SZ"_s, u"Mengen_Kurzbezeich"_s, u"Druck_Kst_Liste_SZ"_s})
        wageFields.append(
            {name, name.contains(u"bez"_s, Qt::CaseInsensitive) ? ftString : ftInteger, 30});
    // The values follow the order of the fields above. What these lookups do not need is 0 or
    // empty.
    const auto wage = [](int firma, int nr, int von, int bis, const QString &text) {
        return QVariantList{firma, nr, text, 0, 0, 0, 0, von, bis, 0, 0, 0, 0, QString(), 0};
    };
    // a collation that puts company 2 first and the open validity before the old one
    Script(db, u"LOHNART"_s, wageFields,
           {wage(2, 300, 201001, 999999, u"Akkord"_s), wage(1, 100, 202307, 999999, u"neu"_s),
            wage(1, 100, 202301, 202306, u"alt"_s), wage(0, 100, 200001, 999999, u"Gehalt"_s),
            wage(1, 50, 200001, 999999, u"Vorschuss"_s)});
    TLohnartenList *loa = nullptr;
    LoadLohnartenList(loa);
    ASSERT_EQ(loa->Count(), 5) << TestSupport::Responder().Texts().join(u'\n').toStdString();
    // May 2023 lies in the older validity of wage type 100 and May 2024 in the open one. Company 2
    // has no wage type 100 and falls back to company 0, which works only if company 0 has been
    // sorted to the front.
    const struct
    {
        int firma, nr, periode;
        const char16_t *text;
    } wages[] = {{1, 100, 202305, u"alt"},
                 {1, 100, 202405, u"neu"},
                 {2, 300, 202405, u"Akkord"},
                 {2, 100, 202405, u"Gehalt"},
                 {1, 50, 202405, u"Vorschuss"}};
    for (const auto &w : wages)
        EXPECT_EQ(loa->BezeichnungOf(w.firma, w.nr, w.periode), QString::fromUtf16(w.text))
            << w.firma << " " << w.nr;

    // The 119 columns are named C0 to C118. The reader can work with them because it goes by
    // position, so the number of columns must be kept equal to that of the employee query.
    QList<TFieldDef> employeeFields;
    QVariantList templateRow;
    for (int i = 0; i < 119; ++i) {
        employeeFields.append({u"C%1"_s.arg(i), i == 3 || i == 4 ? ftString : ftInteger, 30});
        templateRow << 0;
    }
    QList<QVariantList> employees;
    // Company 2 comes first and personnel number 9 before 2. After loading the order has to be
    // 1/2, 1/9, 2/7, which the indexes 0, 1 and 2 below confirm.
    for (const auto &[firma, nr] : {std::pair(2, 7), std::pair(1, 9), std::pair(1, 2)}) {
        QVariantList row = templateRow;
        row[0] = firma;
        row[1] = nr;
        row[3] = u"Name%1"_s.arg(nr);
        row[4] = u"Vorname"_s;
        employees << row;
    }
    Script(db, u"ARBEITNEHMER_2003"_s, employeeFields, employees);
    TPersonalstammList *personal = nullptr;
    LoadPersonalstammList(personal);
    ASSERT_EQ(personal->Count(), 3);
    EXPECT_EQ(personal->IndexOf(1, 2), 0);
    EXPECT_EQ(personal->IndexOf(1, 9), 1);
    EXPECT_EQ(personal->IndexOf(2, 7), 2);
    EXPECT_EQ(personal->BezeichnungOf(2, 7), u"Name7, Vorname"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

// ---- Rights -------------------------------------------------------------------------------------

TEST(PayrollRightTest, StartOrViewRightOfThePayrollProgramForTheCurrentClient)
{
    // The user's rights are always stored for client 1; the column mandant is the client selected
    // when the question is asked. The last case gives no rights at all, so the three foreign
    // entries added at login are what must not count for company 2.
    const struct
    {
        const char *name;
        QList<std::pair<int, TMORVEKBerechtigungen>> rights;
        int mandant, firma;
        bool expected;
    } cases[] = {
        {"company 0 needs no right", {}, 1, 0, true},
        {"start right", {{4, {berStart}}}, 1, 4, true},
        {"view right", {{4, {berView}}}, 1, 4, true},
        {"other rights only", {{4, {berEdit, berDelete, berPrint}}}, 1, 4, false},
        {"another company", {{4, {berStart}}}, 1, 5, false},
        {"another client", {{4, {berStart}}}, 2, 4, false},
        {"rights of other programs and applications", {}, 1, 2, false},
    };
    for (const auto &c : cases) {
        LogInPayrollUser(c.rights);
        // Set after the login, since that selects client 1 and would overwrite the client of the
        // case.
        SetCurrentMandant(c.mandant);
        EXPECT_EQ(HasCompanyPayrollRight(c.firma), c.expected) << c.name;
        LogOut();
    }
    // The loop has logged out after its last case, so these two questions are asked without a
    // user. Company 0 stays readable even then.
    EXPECT_TRUE(HasCompanyPayrollRight(0));
    EXPECT_FALSE(HasCompanyPayrollRight(1)); // nobody logged in
}

// ---- Free-field captions ------------------------------------------------------------------------

class FreieFelderCaptionsTest : public testing::Test
{
protected:
    // A fresh directory per test keeps the file written by one test from being found by the next.
    // The closing slash is needed because folder names are appended directly.
    void SetUp() override
    {
        m_server = TestSupport::FreshDir(u"server"_s) + u'/';
        SetServerDirectory(m_server);
    }

    // Writes the bytes as they are, without any conversion of characters. The file is closed when
    // the function ends, so the content is complete before a loader opens it. A failing ASSERT
    // leaves this helper only, not the test that called it.
    void writeFile(const QString &folder, const QString &name, const QByteArray &content)
    {
        QDir().mkpath(m_server + folder);
        QFile f(m_server + folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QString m_server;
};

// The first line is a row of fixed fields: six groups of five captions with 30 characters each,
// 900 in all. The cases are a line that is too short, one that is too long and an empty one.
TEST_F(FreieFelderCaptionsTest, FirstLineHoldsSixGroupsOfFiveCaptions)
{
    // Each caption is "Feld " plus a number filled with blanks to 25 characters, together 30. The
    // number names group and field, so 43 is the third caption of the fourth group and must be
    // found at [3][2], which starts at character 510.
    QByteArray full;
    for (int g = 1; g <= 6; ++g) {
        for (int f = 1; f <= 5; ++f)
            full += QByteArray("Feld ") + QByteArray::number(g * 10 + f).leftJustified(25, ' ');
    }
    // The byte FC is the letter ü in a one-byte Latin encoding, so the test also fixes how the
    // file is decoded. The first caption has its full 30 characters, the second breaks off after
    // 10.
    const QByteArray forty =
        QByteArray("F\xFChrerschein Klasse").leftJustified(30, ' ') + "Stapler   ";
    const struct
    {
        const char *name;
        QByteArray content;
        std::function<void(const TFreieFelderCaptions &)> check;
    } cases[] = {
        {"a line of 40 characters", forty,
         [](const TFreieFelderCaptions &c) {
             EXPECT_EQ(c[0][0], u"Führerschein Klasse"_s);
             EXPECT_EQ(c[0][1], u"Stapler"_s);
             // Captions beyond the end of the line become empty. The first group is checked from
             // its third caption on, because the two before it are filled.
             for (int g = 0; g < 6; ++g) {
                 for (int f = (g == 0 ? 2 : 0); f < 5; ++f)
                     EXPECT_EQ(c[size_t(g)][size_t(f)], QString()) << g << f;
             }
         }},
        {"a full line, longer than 900 characters, with a second line",
         full + "überzählig\r\nzweite Zeile\r\n",
         [](const TFreieFelderCaptions &c) {
             EXPECT_EQ(c[0][0], u"Feld 11"_s);
             EXPECT_EQ(c[3][2], u"Feld 43"_s);
             EXPECT_EQ(c[5][4], u"Feld 65"_s);
         }},
        {"an empty file", QByteArray(),
         [](const TFreieFelderCaptions &c) {
             // An empty file is a readable file: the captions become empty and do not stay at
             // their defaults.
             EXPECT_EQ(c[0][0], QString());
             EXPECT_EQ(c[5][4], QString());
         }},
    };
    for (const auto &c : cases) {
        // The captions are global, so each case starts from the defaults. This way the empty
        // captions expected below must come from the load and not from the case before.
        FreieFelderCaptions() = DefaultFreieFelderCaptions();
        writeFile(u"Global"_s, u"pwcal007.ini"_s, c.content);
        EXPECT_TRUE(FreieFelderCaptionsFile().endsWith(u"Global/pwcal007.ini"_s));
        LoadFreieFelderCaptions();
        SCOPED_TRACE(c.name);
        c.check(FreieFelderCaptions());
    }
}

TEST_F(FreieFelderCaptionsTest, WithoutAReadableFileTheCaptionsStay)
{
    // The fresh server directory contains no caption file yet.
    LoadFreieFelderCaptions();
    EXPECT_EQ(FreieFelderCaptions(), DefaultFreieFelderCaptions());
    EXPECT_EQ(FreieFelderCaptions()[4][0], u"Freier Wert 1"_s);

    // a folder in place of the file cannot be read
    QDir().mkpath(m_server + u"global/PWCAL007.INI"_s);
    // A marker that differs from the default and from an empty caption. If it survives the load,
    // the captions were neither reset nor overwritten.
    FreieFelderCaptions()[0][0] = u"vorher"_s;
    LoadFreieFelderCaptions();
    EXPECT_EQ(FreieFelderCaptions()[0][0], u"vorher"_s);

    // no server directory
    SetServerDirectory(QString());
    // Without a server directory the path itself is empty, and the load that follows has to leave
    // the marker in place as well.
    EXPECT_EQ(FreieFelderCaptionsFile(), QString());
    LoadFreieFelderCaptions();
    EXPECT_EQ(FreieFelderCaptions()[0][0], u"vorher"_s);
}

} // namespace
