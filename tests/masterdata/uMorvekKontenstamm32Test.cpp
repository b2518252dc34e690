// The account readers: general-ledger and personal accounts from the suite's database on
// SQLite (kind 5) and MariaDB (kind 16), the open-item check, caching, aborting and failed
// reads, the rows of the personal-account queries read from scripted results, and the
// exact SQL of the dialects no engine here speaks.
#include "masterdata/uMorvekKontenstamm32.h"

#include "KontenExpectations.h"
#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Exception.h"
#include "platform/RunState.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

using KontenExpectations::accountsWithAddress;
using KontenExpectations::numbersOf;

// EXPECT_NE notes the failure with the account's number but does not end the test, so nullptr can
// still come back to the caller.
TKontenListItem *find(TKontenList &list, int firma, int konto)
{
    TKontenListItem *item = list.FindItem(firma, konto);
    EXPECT_NE(item, nullptr) << "no account " << konto << " of company " << firma;
    return item;
}

// ---- On the engines -------------------------------------------------------------------------

class KontenReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // As a fatal failure, GTEST_FAIL ends SetUp before init, and the test body is not run without
    // a database.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        init(varFiBu);
    }

    // Sets up both units with the same application and database. The company list is needed as
    // well, because it decides which companies of a range are read and whether they share
    // addresses or a chart of accounts. Calling init again drops the kept accounts, which tests
    // use to force a new read.
    void init(TMorvekApp app)
    {
        InitFirmen32(QString(), app, &db);
        InitKontenstamm32(u"MORVEK software AG\\Lumerantis"_s, app, &db);
    }
    // Translates a table's name into the one it has on the current engine. Statements sent
    // directly through db need this, since the suite files name their tables differently.
    QString table(const QString &name) const { return builder.Table(name).Name(engine.Kind); }
    bool mariaDb() const { return engine.Kind == dtMySQL; }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Asks for a range from company 1 to company 1. A complete read stores that range in the list,
// where later requests are compared with it; the failed and aborted reads further down leave -1
// there.
TEST_P(KontenReaderTest, ReadsGeneralLedgerAccountsWithTheirSettings)
{
    TraceCapture trace;
    TKontenList *list = nullptr;
    GetSachkonten(1, 1, list);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    EXPECT_EQ(list->ReadStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(list->FirmennummerVon, 1);
    EXPECT_EQ(list->FirmennummerBis, 1);
    EXPECT_EQ(numbersOf(*list), (QList<int>{200, 800, 1000, 1200, 1600, 3400, 4200, 4930, 4980,
                                            8125, 8200, 8400, 900009000}));
    // What marks a general-ledger account: record kind 0 and no address. Owner points back to the
    // list that holds the item.
    for (int i = 0; i < list->Count(); ++i) {
        const TKontenListItem *item = list->Items(i);
        EXPECT_EQ(item->Firmennummer, 1);
        EXPECT_EQ(item->Satzart, 0);
        EXPECT_EQ(item->Adresse, nullptr);
        EXPECT_EQ(item->Owner(), list);
    }

    const TKontenListItem *raum = find(*list, 1, 4200);
    ASSERT_NE(raum, nullptr);
    EXPECT_EQ(raum->Bezeichnung, u"Raumkosten"_s);
    EXPECT_EQ(raum->Matchcode, u"RAUM"_s);
    EXPECT_EQ(raum->Kontenart, saAufwandt);
    EXPECT_TRUE(raum->KostenrechnungSZ);
    // cost centre 100 of kind 1, composed as number * 10 + kind
    EXPECT_EQ(raum->FixKST, 1001);
    EXPECT_EQ(raum->A_Sortierbegriff1, u"RAUM"_s);
    EXPECT_EQ(raum->A_Sortierbegriff2, u"MIETE"_s);

    const TKontenListItem *buero = find(*list, 1, 4930);
    ASSERT_NE(buero, nullptr);
    EXPECT_EQ(buero->Bezeichnung, u"Bürobedarf"_s);
    EXPECT_EQ(buero->Menge, 1);
    EXPECT_EQ(buero->Mengeneinheit, u"Stk"_s);

    EXPECT_EQ(find(*list, 1, 3400)->UStSchl, 1);
    EXPECT_TRUE(find(*list, 1, 8125)->OhneUst);
    EXPECT_FALSE(find(*list, 1, 8400)->OhneUst);
    EXPECT_EQ(find(*list, 1, 8400)->Bezeichnung, u"Erlöse 19 % USt"_s);
    EXPECT_EQ(find(*list, 1, 800)->KonzernKontoNr, 800);
    EXPECT_EQ(find(*list, 1, 200)->PositionBWA, 1);
    EXPECT_EQ(find(*list, 1, 1200)->FinanzplanGruppe, u"LIQ"_s);
    // Deleted from the view of the day after: the date is 31 December 2023 and the question is
    // asked for 1 January 2024.
    EXPECT_EQ(find(*list, 1, 8200)->Loeschdatum, D(2023, 12, 31));
    EXPECT_TRUE(find(*list, 1, 8200)->IsDeleted(D(2024, 1, 1)));

    // A lock has a first and a last day; 15 May lies inside the year 2024 they enclose. Reading
    // such an account also writes a trace line, looked for below.
    const TKontenListItem *locked = find(*list, 1, 4980);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->BuchSperrDatVon, D(2024, 1, 1));
    EXPECT_EQ(locked->BuchSperrDatBis, D(2024, 12, 31));
    EXPECT_TRUE(locked->IsLocked(D(2024, 5, 15)));
    bool lockTraced = false;
    // Goes through all entries of this kind, because others may stand before or after the wanted
    // one. The text inside the square brackets is left out of the comparison.
    for (const auto &r : trace.OfKind(tkOther)) {
        lockTraced =
            lockTraced ||
            (r.text.startsWith(u"Sachkontensperre auf 4980.0: Sperrdat von 01.01.2024 ["_s) &&
             r.text.contains(u"] bis 31.12.2024 ["_s));
    }
    EXPECT_TRUE(lockTraced);
}

TEST_P(KontenReaderTest, FilterSwitchesLeaveOutClassNineAndDayAccounts)
{
    // The third column names the accounts that a pair of switches removes: 900009000 as the
    // account of class nine and 1000 as the day account. With both switches on, 11 of the 13
    // accounts remain.
    const struct
    {
        bool ohneKlasse9, ohneTageskonten;
        QList<int> missing;
    } cases[] = {
        {false, false, {}},
        {true, false, {900009000}},
        {false, true, {1000}},
        {true, true, {1000, 900009000}},
    };
    const QList<int> all{200,  800,  1000, 1200, 1600, 3400,     4200,
                         4930, 4980, 8125, 8200, 8400, 900009000};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ohneKlasse9 << " " << c.ohneTageskonten);
        // Drops the list of the case before. All four cases ask for the same range, so without
        // this they would get the first list again, whatever the switches say.
        init(varFiBu);
        SetSachkontenFilter(c.ohneKlasse9, c.ohneTageskonten);
        TKontenList *list = nullptr;
        GetSachkonten(1, 1, list);
        ASSERT_NE(list, nullptr);
        QList<int> expected = all;
        for (int konto : c.missing)
            expected.removeOne(konto);
        EXPECT_EQ(numbersOf(*list), expected);
    }
    // the switches act from the next read on: the cached range stays as read
    init(varFiBu);
    SetSachkontenFilter(false, false);
    TKontenList *list = nullptr;
    GetSachkonten(1, 1, list);
    SetSachkontenFilter(true, true);
    TKontenList *again = nullptr;
    GetSachkonten(1, 1, again);
    EXPECT_EQ(again, list);
    // Still 13 accounts and not 11, so changing the switches does not throw away a range already
    // read.
    EXPECT_EQ(again->Count(), int(all.size()));
}

TEST_P(KontenReaderTest, CachedRangeIsHandedOutWithoutTouchingTheDatabase)
{
    TKontenList *list = nullptr;
    GetSachkonten(1, 1, list);
    ASSERT_NE(list, nullptr);
    const int count = list->Count();
    // Removes the rows without telling the reader. Unchanged pointer and count then show that the
    // second request did not read.
    db.Execute(u"DELETE FROM "_s + table(u"Sachkonto"_s));
    TKontenList *again = nullptr;
    GetSachkonten(1, 1, again);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), count);
    // another range reads again into the same object
    GetSachkonten(2, 2, again);
    EXPECT_EQ(again, list);
    // The table is empty by now. A read that finds no rows still counts as complete, which sets it
    // apart from a failed one.
    EXPECT_EQ(again->Count(), 0);
    EXPECT_EQ(again->ReadStatus(), TKontenReadStatus::Complete);
}

TEST_P(KontenReaderTest, RangeReadsEveryKnownCompanyInOrder)
{
    TKontenList *list = nullptr;
    // company 0 and 4 to 9 are not in the company list
    GetSachkonten(0, 9, list);
    ASSERT_NE(list, nullptr);
    // One term for each of the three known companies, beginning with the 13 accounts of company 1.
    // The other numbers between 0 and 9 add nothing and cause no error.
    EXPECT_EQ(list->Count(), 13 + 7 + 3);
    // Start values below any account, so that the first item passes the comparison.
    int previous = -1, previousFirma = 0;
    QSet<int> companies;
    for (int i = 0; i < list->Count(); ++i) {
        const TKontenListItem *item = list->Items(i);
        companies.insert(item->Firmennummer);
        // The list is ordered by account number first and by company second: account 1200 of
        // company 1 comes before 1200 of company 2, and both before any 1600. No pair of number
        // and company may appear twice.
        EXPECT_TRUE(item->Kontonummer > previous ||
                    (item->Kontonummer == previous && item->Firmennummer > previousFirma))
            << item->Kontonummer;
        previous = item->Kontonummer;
        previousFirma = item->Firmennummer;
    }
    EXPECT_EQ(companies, (QSet<int>{1, 2, 3}));
    // an empty range reads nothing and is recorded
    GetSachkonten(5, 3, list);
    // The lower end 5 is above the upper end 3. The list loses its old contents and still takes
    // over both limits as given.
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->FirmennummerVon, 5);
    EXPECT_EQ(list->FirmennummerBis, 3);
}

TEST_P(KontenReaderTest, SharedChartIsReadFromCompanyZeroUnderTheCompanysNumber)
{
    // cost accounting reads the switch the financial accounting leaves alone
    for (QVariantMap &row : builder.Table(u"Firmenstamm_FB"_s).Rows) {
        if (row.value(u"Firmennummer"_s).toInt() == 3)
            row[u"Uebergr_Sachkonten"_s] = u"1"_s;
    }
    // Writes the changed rows to the database. It has to happen before init, so that the company
    // list is read with the switch turned on.
    builder.Build(db, engine.Kind);
    init(varKoRe);
    TKontenList *list = nullptr;
    GetSachkonten(3, 3, list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(numbersOf(*list), (QList<int>{1200, 4200}));
    EXPECT_EQ(list->Items(0)->Bezeichnung, u"Bank (Kontenrahmen)"_s);
    // The rows belong to company 0, but the items carry the number of the company asked for. A
    // lookup under company 3 therefore works as it does with a chart of its own.
    EXPECT_EQ(list->Items(0)->Firmennummer, 3);

    // a cost-accounting company with record kinds shows fixed cost centres kind first
    GetSachkonten(1, 1, list);
    const TKontenListItem *raum = find(*list, 1, 4200);
    ASSERT_NE(raum, nullptr);
    // The financial accounting shows the same cost centre, number 100 of kind 1, as 100 * 10 + 1 =
    // 1001. Here it is 1 * 100000000 + 100.
    EXPECT_EQ(raum->FixKST, 100000100);
}

TEST_P(KontenReaderTest, PersonalAccountsOfEachCompanyAndKindWithAddresses)
{
    // Record kind 2 stands for creditors and 1 for debtors. The flag tells accountsWithAddress
    // whether shared addresses count for the company; company 2 does not share, so its accounts
    // linked to a shared address are not expected.
    const struct
    {
        int firma, satzart;
        bool shares;
    } cases[] = {{1, 2, true},  {1, 1, true}, {2, 2, false},
                 {2, 1, false}, {3, 2, true}, {3, 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "Firma " << c.firma << " Satzart " << c.satzart);
        TKontenList *list = nullptr;
        if (c.satzart == 2)
            GetKreditoren(c.firma, c.firma, list, false);
        else
            GetDebitoren(c.firma, c.firma, list, false);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ReadStatus(), TKontenReadStatus::Complete);
        // Worked out from the rows of the builder and not from the database, so it does not depend
        // on the query under test.
        const QList<int> expected = accountsWithAddress(builder, c.firma, c.satzart, c.shares);
        // Guards the comparison after it: with an empty expectation, a reader that finds nothing
        // would pass.
        EXPECT_GT(expected.size(), 20);
        EXPECT_EQ(numbersOf(*list), expected);
        for (int i = 0; i < list->Count(); ++i) {
            const TKontenListItem *item = list->Items(i);
            EXPECT_EQ(item->Firmennummer, c.firma);
            EXPECT_EQ(item->Satzart, c.satzart);
            ASSERT_NE(item->Adresse, nullptr);
            EXPECT_EQ(item->Adresse->Name1, item->Bezeichnung);
            EXPECT_FALSE(item->Bezeichnung.isEmpty());
        }
    }
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());

    // both kinds at once
    std::unique_ptr<TKontenList> both;
    // Record kind 0 asks for debtors and creditors together. The list belongs to the caller here,
    // through the unique_ptr, and not to the kept lists of GetDebitoren and GetKreditoren.
    GetPersonenkontenIntern(1, 1, both, 0);
    ASSERT_NE(both, nullptr);
    // The numbers contain the kind, so debtors from 100000000 on sort before creditors from
    // 200000000 on. The sort brings the expectation into the order of the list.
    QList<int> expected =
        accountsWithAddress(builder, 1, 1, true) + accountsWithAddress(builder, 1, 2, true);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbersOf(*both), expected);
}

TEST_P(KontenReaderTest, FullFormCarriesAddressBankAndBookingData)
{
    TKontenList *list = nullptr;
    GetKreditoren(1, 1, list, false);
    ASSERT_NE(list, nullptr);

    // The number is composed of kind 2 and 70001, which gives 200070001.
    const TKontenListItem *schroeder = find(*list, 1, 200070001);
    ASSERT_NE(schroeder, nullptr);
    EXPECT_EQ(schroeder->Bezeichnung, u"Schröder & Söhne Baustoffe GmbH"_s);
    EXPECT_EQ(schroeder->Kurzanschrift, u"Schröder Baustoffe"_s);
    EXPECT_EQ(schroeder->Matchcode, u"SCHROEDER"_s);
    EXPECT_EQ(schroeder->ZahlKond, 3);
    EXPECT_EQ(schroeder->UStSchl, 1);
    EXPECT_EQ(schroeder->Waehrung, 1);
    EXPECT_EQ(schroeder->FixSachkonto, 3400);
    EXPECT_EQ(schroeder->A_Sortierbegriff1, u"BAU"_s);
    // The query selects A_Sortierbegriff1 and A_Sortierbegriff3, so the item's second sort term
    // comes from the third one of the address.
    EXPECT_EQ(schroeder->A_Sortierbegriff2, u"SÜD"_s);
    EXPECT_EQ(schroeder->FordVerbindlSZ, QChar(u'V'));
    EXPECT_EQ(schroeder->Vertrieb_Eink_Nr, u"EK01"_s);
    EXPECT_EQ(schroeder->Profitcenter, 10);
    EXPECT_EQ(schroeder->Verkaufsbezirk, u"BY"_s);
    EXPECT_EQ(schroeder->Bank1Konto, u"1234567890"_s);
    EXPECT_EQ(schroeder->Bank1BLZ, u"70150000"_s);
    // A date of 0 stands for no date, so the account is not due for deletion.
    EXPECT_EQ(schroeder->Loeschdatum, 0);
    EXPECT_FALSE(schroeder->IsLocked(D(2024, 5, 15)));
    ASSERT_NE(schroeder->Adresse, nullptr);
    const TAdresse &a = *schroeder->Adresse;
    EXPECT_EQ(a.Name2, u"Niederlassung Süd"_s);
    EXPECT_EQ(a.Abteilung, u"Buchhaltung"_s);
    EXPECT_EQ(a.Strasse, u"Mühlenweg 12"_s);
    EXPECT_EQ(a.PLZ, u"80331"_s);
    EXPECT_EQ(a.Ort1, u"München"_s);
    EXPECT_EQ(a.Ort2, QString());
    EXPECT_EQ(a.Land, u"D"_s);
    EXPECT_EQ(a.Telefon1, u"089 123456"_s);
    EXPECT_EQ(a.Telefon2, QString());
    EXPECT_EQ(a.Kundengruppe, 2);
    EXPECT_EQ(a.Zahlgruppe, 1);
    // an own address carries no IBAN in the suite files
    if (mariaDb()) {
        EXPECT_EQ(schroeder->Bank1IBAN, u"DE89370400440532013000"_s);
        EXPECT_EQ(schroeder->Bank1BIC, u"COBADEFFXXX"_s);
    } else {
        // For own addresses the query on the suite files selects the literal ' ' as IBAN, hence
        // the trim before the comparison.
        EXPECT_EQ(schroeder->Bank1IBAN.trimmed(), QString());
    }
    // The address block of the German form leaves out the country D and the empty second town. The
    // blank line between street and town is part of the expected text.
    EXPECT_EQ(a.Adresse(adfGermany),
              u"Schröder & Söhne Baustoffe GmbH\r\nNiederlassung Süd\r\nMühlenweg 12\r\n\r\n"
              u"80331 München"_s);

    // locked, to be deleted, without receivables indicator, postal codes with blanks, a
    // country in lower case, a number field of blanks in the suite files
    const TKontenListItem *weiss = find(*list, 1, 200070002);
    ASSERT_NE(weiss, nullptr);
    EXPECT_EQ(weiss->FordVerbindlSZ, QChar(u' '));
    EXPECT_EQ(weiss->FixSachkonto, 0);
    // The lock is over by 1 July 2024 but holds on 1 April, so the end of the period is taken into
    // account.
    EXPECT_TRUE(weiss->IsLocked(D(2024, 4, 1)));
    EXPECT_FALSE(weiss->IsLocked(D(2024, 7, 1)));
    // The two questions differ in time: the deletion date is set but lies after 15 May 2024, so
    // the account will be deleted and is not deleted yet.
    EXPECT_TRUE(weiss->WillBeDeleted(D(2024, 5, 15)));
    EXPECT_FALSE(weiss->IsDeleted(D(2024, 5, 15)));
    ASSERT_NE(weiss->Adresse, nullptr);
    EXPECT_EQ(weiss->Adresse->PLZ, u"1010"_s);
    EXPECT_EQ(weiss->Adresse->PLZ_Postfach, u"1011"_s);
    EXPECT_EQ(weiss->Adresse->Land, u"AT"_s);
    // Without a country form the second town and the country code both appear, each on its own
    // line after the town.
    EXPECT_EQ(weiss->Adresse->Adresse(adfNone),
              u"Elektro Weiß KG\r\nKärntner Straße 5\r\n\r\n1010 Wien\r\nInnere Stadt\r\nAT"_s);

    // the shared address of the public utility
    const TKontenListItem *swm = find(*list, 1, 200070003);
    ASSERT_NE(swm, nullptr);
    EXPECT_EQ(swm->Bezeichnung, u"Stadtwerke München GmbH"_s);
    EXPECT_EQ(swm->Matchcode, u"SWM"_s);
    // Expected on both engines, unlike the IBAN of an own address, because the query for shared
    // addresses selects the real columns on the suite files too.
    EXPECT_EQ(swm->Bank1IBAN, u"DE43701500000000102988"_s);
    EXPECT_EQ(swm->Bank1BIC, u"SSKMDEMMXXX"_s);
    ASSERT_NE(swm->Adresse, nullptr);
    EXPECT_EQ(swm->Adresse->Strasse, u"Emmy-Noether-Straße 2"_s);
    EXPECT_EQ(swm->Adresse->Kundengruppe, 9);

    // an account without any address is not in the full form
    EXPECT_EQ(list->IndexOf(1, 200070099), -1);
}

TEST_P(KontenReaderTest, ShortFormHasNumberAndMatchcodeOnly)
{
    TKontenList *list = nullptr;
    GetKreditoren(1, 1, list, true);
    ASSERT_NE(list, nullptr);
    // every creditor of the company, with or without address
    int creditors = 0;
    for (const QVariantMap &row : builder.Table(u"Personenkonto"_s).Rows) {
        // Adds 1 for a row that meets both conditions and 0 otherwise. Company 1 is compared as a
        // number, the record kind as text.
        creditors += row.value(u"Firmennummer"_s).toInt() == 1 &&
                     row.value(u"Perskto_SA"_s).toString() == u"2"_s;
    }
    EXPECT_EQ(list->Count(), creditors);
    // This account has no address. It appears here because the short query reads the account table
    // alone, without the join that drops it from the full form.
    const TKontenListItem *item = find(*list, 1, 200070099);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Bezeichnung, u"OHNEANSCHR"_s);
    EXPECT_EQ(item->Kurzanschrift, u"OHNEANSCHR"_s);
    EXPECT_EQ(item->Matchcode, u"OHNEANSCHR"_s);
    EXPECT_EQ(item->Satzart, 2);
    EXPECT_EQ(item->Adresse, nullptr);
    // The full form shows "Schröder & Söhne Baustoffe GmbH" for this account; the short form has
    // no name to show and puts the matchcode in its place.
    EXPECT_EQ(find(*list, 1, 200070001)->Bezeichnung, u"SCHROEDER"_s);
}

TEST_P(KontenReaderTest, OpenItemCheck)
{
    // Two results for each case, since the engines differ in one of them: the settled item 4712 is
    // still found in the suite files, while the SQL text also asks for an amount other than 0. The
    // document number is a double because a value such as 12345678901 does not fit into 32 bits.
    const struct
    {
        int firma, konto;
        double beleg;
        bool suiteFiles, sql; // the suite files do not look at the amount
    } cases[] = {
        {1, 200070001, 4711, true, true},
        {1, 100010001, 20240017, true, true},      // record kind 10
        {1, 200070002, 4712, true, false},         // settled: no amount left
        {1, 200070001, 4713, false, false},        // record kind 5 does not count
        {1, 200070005, 12345678901.0, true, true}, // eleven digits, no decimals
        {2, 200070001, 4711, false, false},        // another company
        {1, 100070001, 4711, false, false},        // same number, other kind
        {1, 200070001, 4714, false, false},
    };
    for (const auto &c : cases) {
        // The cast prints the document number in full; as a double, a long one would appear with
        // an exponent.
        SCOPED_TRACE(testing::Message() << c.firma << " " << c.konto << " " << qint64(c.beleg));
        EXPECT_EQ(CheckOP(c.firma, c.konto, c.beleg), mariaDb() ? c.sql : c.suiteFiles);
    }
}

TEST_P(KontenReaderTest, AbortedReadIsIncompleteAndReadAgainAfterReset)
{
    // Set before the read begins, so the read ends before its first row.
    AbortKontenRead();
    TKontenList *list = nullptr;
    GetKreditoren(1, 1, list, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->ReadStatus(), TKontenReadStatus::Aborted);
    EXPECT_TRUE(list->Incomplete());
    // The range is not stored after an aborted read. Otherwise the next request for company 1
    // would match it and get the empty list as if it were complete.
    EXPECT_EQ(list->FirmennummerVon, -1);
    // Taking the notice also clears it, so a caller can show it once; the second call returns an
    // empty text.
    const QString notice = list->TakeReadNotice();
    EXPECT_TRUE(notice.contains(u"Kreditoren"_s)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(u"abgebrochen"_s));
    EXPECT_TRUE(list->TakeReadNotice().isEmpty());

    // still set: the same request ends before its first row again
    TKontenList *again = nullptr;
    GetKreditoren(1, 1, again, false);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), 0);

    // The stop stays set until this call. The same request then reads again into the same list
    // object and no longer leaves a notice.
    ResetKontenRead();
    GetKreditoren(1, 1, again, false);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->ReadStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(numbersOf(*again), accountsWithAddress(builder, 1, 2, true));
    EXPECT_TRUE(again->TakeReadNotice().isEmpty());
}

// In contrast to the cost objects, a failed read of accounts shows no box. The list itself carries
// the failure, through its status and a notice that the caller takes, and the statement goes into
// the trace.
TEST_P(KontenReaderTest, FailedQueryIsTracedNotShownAndReadAgain)
{
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + table(u"Personenkonto"_s));
    TKontenList *list = nullptr;
    GetKreditoren(1, 1, list, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->ReadStatus(), TKontenReadStatus::Failed);
    // As with an aborted read, -1 keeps the failure from being taken for a kept range.
    EXPECT_EQ(list->FirmennummerVon, -1);
    EXPECT_EQ(list->TakeReadNotice(),
              u"Die Kreditoren der Firma 1 konnten nicht gelesen werden; die Liste ist "
              u"unvollständig."_s);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    const auto errors = trace.OfKind(tkErrorSQL);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(
        errors.front().text.startsWith(u"uMORVEKKontenstamm32.GetPersonenkontenIntern: "_s));
    // Company 1 shares addresses, so its statement has two parts joined by UNION ALL. Finding
    // these words shows that the detail holds the statement.
    EXPECT_TRUE(errors.front().detail.contains(u"UNION ALL"_s))
        << errors.front().detail.toStdString();

    SuiteDb::TSuiteDatabase only;
    // Puts back just the table that was dropped; the others are still in the database.
    only.Tables() = {builder.Table(u"Personenkonto"_s)};
    only.Build(db, engine.Kind);
    TKontenList *again = nullptr;
    // The same range is asked for once more without a new init. It succeeds, so the earlier
    // failure was not kept.
    GetKreditoren(1, 1, again, false);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->ReadStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(numbersOf(*again), accountsWithAddress(builder, 1, 2, true));
}

TEST_P(KontenReaderTest, InitDropsTheCaches)
{
    TKontenList *sach = nullptr, *kred = nullptr;
    GetSachkonten(1, 1, sach);
    GetKreditoren(1, 1, kred, false);
    ASSERT_NE(kred, nullptr);
    const int before = KontenCacheGeneration();
    // Counts the items alive in the whole process. That can be more than those of the two lists,
    // so the check below compares the difference and not the total.
    const int items = TKontenListItem::InstanceCount();
    // Taken before InitKontenstamm32, as the items counted here are destroyed by that call.
    const int cached = sach->Count() + kred->Count();
    EXPECT_GE(items, cached);
    InitKontenstamm32(QString(), varFiBu, &db);
    // The generation goes up by one whenever the kept lists are dropped, which lets a holder of
    // list pointers notice that they are out of date.
    EXPECT_EQ(KontenCacheGeneration(), before + 1);
    EXPECT_EQ(TKontenListItem::InstanceCount(), items - cached);
    EXPECT_EQ(KreditorenCache().Count(), 0);
    EXPECT_EQ(KreditorenCache().FirmennummerVon, -1);
}

// The end of the unit and the start of a new run (ResetRunState) leave the same state: no
// caches, no database, no stop, and a new generation.
TEST_P(KontenReaderTest, DoneAndANewRunForgetCachesDatabaseAndStop)
{
    // Two ways to the same end state. The loop runs the same checks after each, so a step added to
    // one and forgotten in the other shows up.
    const std::pair<const char *, void (*)()> ways[] = {
        {"DoneKontenstamm32", DoneKontenstamm32},
        {"ResetRunState", ResetRunState},
    };
    // Taken before any read, so that the count must return to exactly this value once the kept
    // lists are gone.
    const int itemsBefore = TKontenListItem::InstanceCount();
    for (const auto &[name, end] : ways) {
        SCOPED_TRACE(name);
        // Needed in each round, because the way tried before leaves the unit without a database.
        init(varFiBu);
        TKontenList *sach = nullptr, *kred = nullptr;
        GetSachkonten(1, 1, sach);
        GetDebitoren(1, 1, kred, false);
        ASSERT_NE(sach, nullptr);
        ASSERT_GT(sach->Count(), 0);
        // Sets the stop on purpose: the check that it is cleared means nothing unless it was set.
        AbortKontenRead();
        const int generation = KontenCacheGeneration();

        end();

        EXPECT_EQ(KontenDatabase(), nullptr);
        EXPECT_FALSE(KontenReadAborted());
        EXPECT_EQ(KontenCacheGeneration(), generation + 1);
        EXPECT_EQ(TKontenListItem::InstanceCount(), itemsBefore);
        EXPECT_EQ(SachkontenCache().FirmennummerVon, -1);
        EXPECT_EQ(DebitorenCache().Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, KontenReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Gives the instances the engine's name in place of a running number.
                             return std::string(info.param);
                         });

// ---- Rows of the personal-account queries, scripted ---------------------------------------

// The full query's columns: 37 (SQL) or 38 (suite files), texts as far as they may be.
QList<TFieldDef> personenFields(bool isam)
{
    QList<TFieldDef> result;
    for (int i = 0; i < (isam ? 38 : 37); ++i)
        result.append({u"C"_s + QString::number(i), ftString, 40});
    // Company and account number are integers; everything else arrives as text, so a test can put
    // an unreadable value into a number column.
    result[0].type = ftInteger;
    result[2].type = ftInteger;
    return result;
}

// Fills one row by position, in the order of the query's columns: 3 is the name, 6 the payment
// term, 23 the fixed general-ledger account, 27 the customer group. Positions not set stay empty
// texts.
QVariantList personenRow(bool isam, int satzart, int nummer, const QString &name,
                         const QString &kundengruppe = u"1"_s)
{
    QVariantList row;
    for (int i = 0; i < (isam ? 38 : 37); ++i)
        row.append(QString());
    row[0] = 1;
    row[1] = QString::number(satzart);
    // The suite files deliver the composed number, 200070001 for kind 2 and 70001. The SQL kinds
    // deliver 70001 alone, and the reader adds the kind.
    row[2] = isam ? satzart * 100000000 + nummer : nummer;
    row[3] = name;
    row[4] = name.left(10);
    row[5] = u"MC"_s + QString::number(nummer);
    row[6] = u"2"_s;
    row[7] = u"9"_s;
    row[8] = u"1"_s;
    row[9] = u"0"_s;
    row[14] = u"Hauptstraße 1"_s;
    // The blanks here and the lower case of the country below are there to be removed: the item
    // must show 80331 and DE.
    row[15] = u" 80331 "_s;
    row[16] = u"München"_s;
    row[18] = u" de "_s;
    // On the suite files the account has one more digit at the end. Both spellings must lead to
    // account 3400.
    row[23] = isam ? u"34000"_s : u"3400"_s;
    row[27] = kundengruppe;
    row[28] = u"2"_s;
    // A whole word where the item keeps one character; the reader takes the first, V.
    row[29] = u"Verbindlichkeit"_s;
    row[31] = u"20"_s;
    return row;
}

class KontenRowTest : public testing::Test
{
protected:
    // Opens db in recording mode, so that the rows queued by read() take the place of an engine's
    // answer.
    void SetUp() override
    {
        db.SetDatabaseName(u"dbMORVEK"_s);
        db.SetRecording(true);
        db.Open();
    }

    // Queues the rows and calls ReadPersonenkonten directly, past the kept lists and the company
    // list. The options are taken by value: kind and record kind are set here, while a stop flag
    // or row hook given by the test is passed on.
    TKontenReadStatus read(TDatasourceType kind, const QList<QVariantList> &rows, bool shares,
                           TKontenReadOptions options = {})
    {
        // The result must be queued before the call and have the width of the kind's query: 38
        // columns for dtTransoft, 37 otherwise.
        db.QueueResult(TScriptedResult::Rows(personenFields(kind == dtTransoft), rows));
        options.Kind = kind;
        options.Satzart = 2;
        TKontenFirma firma;
        firma.Firmennummer = 1;
        firma.UebergrAnschrift = shares;
        return ReadPersonenkonten(db, {firma}, 1, 1, list, options);
    }

    TDatabase db;
    TKontenList list;
};

TEST_F(KontenRowTest, SuiteFilesDeliverComposedNumbersAndTheNamesContinuation)
{
    // The name ends in a blank because it goes on in column 35, where the suite files keep the
    // rest. Joined, the two give "Schröder & Söhne Baustoffe GmbH".
    QVariantList row = personenRow(true, 2, 70001, u"Schröder & Söhne "_s);
    row[35] = u"Baustoffe GmbH"_s;
    // IBAN and BIC follow the continuation of the name, so they stand in columns 36 and 37, one
    // further than in the SQL kinds.
    row[36] = u"DE02"_s;
    row[37] = u"BIC2"_s;
    QVariantList blanks = personenRow(true, 2, 70002, u"Weiß"_s);
    // A filling of the number field that must read as no account. It gives 0 and not some large
    // account number.
    blanks[23] = u"202020202"_s;
    QVariantList unreadable = personenRow(true, 2, 70003, u"Krämer"_s);
    // Text that is no number also gives 0 here. The row is kept and its later columns are still
    // read, unlike with the payment term tested further down.
    unreadable[23] = u"x"_s;
    ASSERT_EQ(read(dtTransoft, {row, blanks, unreadable}, false), TKontenReadStatus::Complete);
    ASSERT_EQ(list.Count(), 3);
    const TKontenListItem *first = list.Items(0);
    EXPECT_EQ(first->Kontonummer, 200070001);
    EXPECT_EQ(first->Satzart, 2);
    EXPECT_EQ(first->Bezeichnung, u"Schröder & Söhne Baustoffe GmbH"_s);
    EXPECT_EQ(first->Adresse->Name1, first->Bezeichnung);
    EXPECT_EQ(first->FixSachkonto, 3400);
    EXPECT_EQ(first->Bank1IBAN, u"DE02"_s);
    EXPECT_EQ(first->Bank1BIC, u"BIC2"_s);
    EXPECT_EQ(first->FordVerbindlSZ, QChar(u'V'));
    EXPECT_EQ(first->Adresse->PLZ, u"80331"_s);
    EXPECT_EQ(first->Adresse->Land, u"DE"_s);
    EXPECT_EQ(list.Items(1)->FixSachkonto, 0);
    EXPECT_EQ(list.Items(2)->FixSachkonto, 0);
    EXPECT_EQ(list.Items(2)->Bezeichnung, u"Krämer"_s);
}

TEST_F(KontenRowTest, SqlRowsComposeTheNumberFromKindAndNumber)
{
    QVariantList row = personenRow(false, 2, 70001, u"Schröder"_s);
    // Without a column for the rest of the name, IBAN and BIC stand in 35 and 36.
    row[35] = u"DE01"_s;
    row[36] = u"BIC1"_s;
    ASSERT_EQ(read(dtMSSQL, {row}, false), TKontenReadStatus::Complete);
    ASSERT_EQ(list.Count(), 1);
    // Composed by the reader: 2 * 100000000 + 70001.
    EXPECT_EQ(list.Items(0)->Kontonummer, 200070001);
    EXPECT_EQ(list.Items(0)->FixSachkonto, 3400);
    EXPECT_EQ(list.Items(0)->Bank1IBAN, u"DE01"_s);
    EXPECT_EQ(list.Items(0)->Bank1BIC, u"BIC1"_s);
}

TEST_F(KontenRowTest, BadColumnsKeepWhatWasReadAndBadAddressesDropNewRowsOnly)
{
    TraceCapture trace;
    // a payment term that is no number: traced, the later columns are left out, the
    // account keeps its address
    QVariantList badTerm = personenRow(false, 2, 70001, u"Schröder"_s);
    // Column 6 is read before the tax key in column 7. When it fails, the account stays with what
    // was read up to there, and the later account columns keep their default of 0.
    badTerm[6] = u"drei"_s;
    // a customer group that is no number: the new account goes, without a trace
    const QVariantList badAddress = personenRow(false, 2, 70002, u"Weiß"_s, u"x"_s);
    // an account listed twice (own and shared address): the second row fills it again,
    // and when that row's address fails, the account read before stays as it was
    const QVariantList first = personenRow(false, 2, 70003, u"Krämer"_s);
    // The name is good and the customer group is not, so the row gets as far as changing the
    // account before its address fails.
    QVariantList twice = personenRow(false, 2, 70003, u"Krämer Nord"_s, u"x"_s);
    // A sound row after the faulty ones shows that the read goes on to the end.
    const QVariantList good = personenRow(false, 2, 70004, u"Lößl"_s);
    // Address sharing has to be on here. Without it the two rows of account 70003 would not meet
    // in one item.
    ASSERT_EQ(read(dtMSSQL, {badTerm, badAddress, first, twice, good}, true),
              TKontenReadStatus::Complete);

    EXPECT_EQ(numbersOf(list), (QList<int>{200070001, 200070003, 200070004}));
    const TKontenListItem *schroeder = list.Items(0);
    EXPECT_EQ(schroeder->Bezeichnung, u"Schröder"_s);
    EXPECT_EQ(schroeder->ZahlKond, 0);
    EXPECT_EQ(schroeder->UStSchl, 0); // after the failing column
    ASSERT_NE(schroeder->Adresse, nullptr);
    EXPECT_EQ(schroeder->Adresse->Ort1, u"München"_s);

    const TKontenListItem *kraemer = list.Items(1);
    ASSERT_NE(kraemer->Adresse, nullptr);
    // The old address is kept whole, with name and customer group of the first row. The failed
    // second address does not replace it in part.
    EXPECT_EQ(kraemer->Adresse->Name1, u"Krämer"_s);
    EXPECT_EQ(kraemer->Adresse->Kundengruppe, 1);
    EXPECT_EQ(kraemer->Bezeichnung, u"Krämer Nord"_s); // the account columns were read again

    int rowErrors = 0;
    for (const auto &r : trace.OfKind(tkError))
        rowErrors += r.text.startsWith(u"uMORVEKKontenstamm32.GetPersonenkontenIntern: "_s);
    // Three rows fail in some column, but only the payment term leaves a trace entry; the two
    // failing addresses do not.
    EXPECT_EQ(rowErrors, 1);
}

TEST_F(KontenRowTest, AccountTwiceIsOneItemOnlyWhenTheCompanySharesAddresses)
{
    const QList<QVariantList> rows = {personenRow(false, 2, 70003, u"Krämer"_s),
                                      personenRow(false, 2, 70003, u"Krämer Nord"_s)};
    // With shared addresses the second row finds the account already in the list and fills it
    // again, so the number appears once.
    read(dtMySQL, rows, true);
    EXPECT_EQ(numbersOf(list), (QList<int>{200070003}));
    read(dtMySQL, rows, false);
    // Two items and not three: the list is started anew for each read. Without sharing, rows are
    // added without looking for an earlier one of the same number.
    EXPECT_EQ(numbersOf(list), (QList<int>{200070003, 200070003}));
}

TEST_F(KontenRowTest, HookAndStopFlagEndTheReadBeforeTheNextRow)
{
    std::atomic<bool> stop{false};
    int rowsSeen = 0;
    TKontenReadOptions options;
    options.Stop = &stop;
    // Called once for each row before the row is taken. The third call sets the flag, and the
    // reader sees it before adding row 3, so accounts 70001 and 70002 remain of the five.
    options.RowHook = [&] {
        if (++rowsSeen == 3)
            stop.store(true);
    };
    QList<QVariantList> rows;
    for (int i = 0; i < 5; ++i)
        rows.append(personenRow(false, 2, 70001 + i, u"Konto"_s));
    EXPECT_EQ(read(dtMSSQL, rows, false, options), TKontenReadStatus::Aborted);
    EXPECT_EQ(numbersOf(list), (QList<int>{200070001, 200070002}));
    // The rows read so far stay in the list, but the range is not stored, so the part cannot pass
    // for the whole.
    EXPECT_EQ(list.FirmennummerVon, -1);
}

TEST_F(KontenRowTest, ShortFormTakesTheMatchcodeForEveryName)
{
    // The short query has four columns, so the rows are queued here and not through read(). The
    // number of the second row cannot be read, and that account is left out.
    db.QueueResult(TScriptedResult::Rows(
        {{u"F"_s, ftInteger, 0},
         {u"SA"_s, ftString, 1},
         {u"NR"_s, ftString, 8},
         {u"MC"_s, ftString, 15}},
        {{1, u"1"_s, u"10001"_s, u"MUELLER"_s}, {1, u"1"_s, u"x"_s, u"KAPUTT"_s}}));
    TKontenReadOptions options;
    options.Kind = dtMSSQL;
    options.Satzart = 1;
    options.Kurz = true;
    TKontenFirma firma;
    firma.Firmennummer = 1;
    ReadPersonenkonten(db, {firma}, 1, 1, list, options);
    ASSERT_EQ(list.Count(), 1);
    // Kind 1 and number 10001 give 100010001.
    EXPECT_EQ(list.Items(0)->Kontonummer, 100010001);
    EXPECT_EQ(list.Items(0)->Bezeichnung, u"MUELLER"_s);
    EXPECT_EQ(list.Items(0)->Kurzanschrift, u"MUELLER"_s);
    EXPECT_EQ(list.Items(0)->Matchcode, u"MUELLER"_s);
    EXPECT_EQ(list.Items(0)->Adresse, nullptr);
}

// ---- Exact SQL texts through the recording runner -----------------------------------------

// Companies 1 (sharing addresses) and 2 (not) for every kind; no accounts.
class KontenSqlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the current date, so nothing that depends on it changes from one run to the next.
        SetNowProvider([] { return SuiteEngine::Today(); });
        SuiteEngine::OpenRecording(db);
        // Answers the statements that the company list needs, told apart by their text. For the
        // others it returns nullopt, so the account queries come back without rows.
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            const QString sql = st.text;
            // Gives companies 1 and 2 the fiscal year 2024. Both words must be in the statement,
            // so one that merely names the year is not caught.
            if (sql.contains(u"GESCHAEFTSJAHR"_s, Qt::CaseInsensitive) && sql.contains(u"desc"_s))
                return TScriptedResult::Rows(SuiteEngine::Columns(2),
                                             {{u"1"_s, u"2024"_s}, {u"2"_s, u"2024"_s}});
            // Settings of one company in 27 columns. All are "0" except column 10, which is "1"
            // for company 1; the company is recognised by "=1 AND" in the text.
            if (sql.startsWith(u"SELECT HAUSWAEHRUNG"_s, Qt::CaseInsensitive)) {
                QVariantList row;
                for (int i = 0; i < 27; ++i)
                    row.append(u"0"_s);
                const bool first = sql.contains(u"=1 AND"_s);
                row[10] = first ? u"1"_s : u"0"_s; // shared addresses
                return TScriptedResult::Rows(SuiteEngine::Columns(27), {row});
            }
            return std::nullopt;
        });
    }

    // The statements one reader call made, each as its lines joined by "\n".
    template <typename Call> QStringList run(TDatasourceType kind, Call call)
    {
        SetCurrentDatasourceType(kind);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        // Reads the company list now, so that its statements fall before ClearRecorded. Otherwise
        // the first account read would trigger them and they would stand among the texts to be
        // compared.
        GetCompanies();
        db.ClearRecorded();
        // Runs after the two Init calls, so switches or queued results belong inside the call, not
        // before run().
        call();
        QStringList texts;
        for (const TRecordedStatement &st : db.Recorded())
            texts.append(st.lines.join(u'\n'));
        return texts;
    }

    TDatabase db;
};

TEST_F(KontenSqlTest, GeneralLedgerTextOfEachKind)
{
    // The suite files store numbers with the kind inside, so accounts and cost centres are
    // selected as they are. The other texts compose them, the cost centre as kind + number * 10.
    const QString isam =
        u"SELECT FIRMENNUMMER, KONTENART, SACHKONTO_NR, KURZBEZEICHN, MATCHCODE,   "
        u"KOSTENRECHNUNG_SZ, STEUERSATZNUMMER, KONTENGRUPPE_KZ, KST_FIX_NR, MENGEN_SZ, "
        u"MENGEN_KZ,   KONZERN_KONTO_NR, A_SORTIERBEGRIFF1, A_SORTIERBEGRIFF2, Positions_Nr_BWK, "
        u"Finanzplan_Gruppe,  SPERRDAT_VON, SPERRDAT_BIS, LOESCHDAT FROM FBSAC "_s;
    const QString mssql =
        u"SELECT Firmennummer, Kontenart, convert(int, Sachkonto_SA)*100000000+Sachkonto_NR, "
        u"Bezeichnung, Matchcode,   Kostenrechnung_SZ, Steuersatznummer, Kontengruppe_KZ, "
        u"convert(int, KST_FIX_SA)+KST_FIX_NR * 10, Mengen_SZ, Mengen_KZ,   convert(int, "
        u"Konzern_Konto_SA)*100000000+Konzern_Konto_NR, A_Sortierbegriff1, A_Sortierbegriff2, "
        u"Positions_Nr_BWK, Finanzplangruppe,   Sperrdat_von, Sperrdat_bis, Loeschdatum FROM "
        u"Sachkonto "_s;
    const QString upper =
        u"SELECT FIRMENNUMMER, KONTENART, SACHKONTO_SA*100000000+SACHKONTO_NR, BEZEICHNUNG, "
        u"MATCHCODE,   Kostenrechnung_SZ, STEUERSATZNUMMER, Kontengruppe_KZ, KST_FIX_SA+KST_FIX_NR "
        u"* 10, MENGEN_SZ, MENGEN_KZ,   Konzern_Konto_SA*100000000+Konzern_Konto_NR, "
        u"A_Sortierbegriff1, A_Sortierbegriff2, Positions_Nr_BWK, Finanzplangruppe,   "
        u"Sperrdat_von, Sperrdat_bis, Loeschdatum FROM SACHKONTO "_s;
    const QString db2 =
        u"SELECT FIRMENNUMMER, KONTENART, int(SACHKONTO_SA)*100000000+SACHKONTO_NR, BEZEICHNUNG, "
        u"MATCHCODE,   Kostenrechnung_SZ, STEUERSATZNUMMER, Kontengruppe_KZ, "
        u"int(KST_FIX_SA)+KST_FIX_NR * 10, MENGEN_SZ, MENGEN_KZ,   "
        u"int(Konzern_Konto_SA)*100000000+Konzern_Konto_NR, A_Sortierbegriff1, A_Sortierbegriff2, "
        u"Positions_Nr_BWK, Finanzplangruppe,   Sperrdat_von, Sperrdat_bis, Loeschdatum FROM "
        u"SACHKONTO "_s;
    // Class nine is cut off by number on the suite files (below 900000000) and by record kind
    // elsewhere (below '9'). The day-account switch is compared with a bare 2 for the suite files,
    // Informix and MySQL and with '2' for the rest.
    const struct
    {
        TDatasourceType kind;
        QString text;
    } cases[] = {
        {dtTransoft,
         isam + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_NR < 900000000 \n AND TAGESKONTO_SZ < 2 "_s},
        {dtTransoftServer,
         isam + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_NR < 900000000 \n AND TAGESKONTO_SZ < 2 "_s},
        {dtMSSQL,
         mssql + u"WHERE Firmennummer=2\n AND Sachkonto_SA < '9' \n AND Tageskonto_SZ < '2' "_s},
        {dtMSSQLNative,
         mssql + u"WHERE Firmennummer=2\n AND Sachkonto_SA < '9' \n AND Tageskonto_SZ < '2' "_s},
        {dtORACLE,
         upper + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < '2' "_s},
        {dtOracleNative,
         upper + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < '2' "_s},
        {dtInformix,
         upper + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < 2 "_s},
        {dtDB2,
         db2 + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < '2' "_s},
        {dtDB2native,
         db2 + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < '2' "_s},
        {dtMySQL,
         upper + u"WHERE FIRMENNUMMER=2\n AND SACHKONTO_SA < '9' \n AND TAGESKONTO_SZ < 2 "_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        const QStringList texts = run(c.kind, [] {
            SetSachkontenFilter(true, true);
            TKontenList *list = nullptr;
            GetSachkonten(2, 2, list);
        });
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], c.text);
    }
    // without filters only the first line
    const QStringList plain = run(dtMySQL, [] {
        SetSachkontenFilter(false, false);
        TKontenList *list = nullptr;
        GetSachkonten(1, 2, list);
    });
    // A range of two companies gives one statement for each, in ascending order.
    EXPECT_EQ(plain,
              (QStringList{upper + u"WHERE FIRMENNUMMER=1"_s, upper + u"WHERE FIRMENNUMMER=2"_s}));
}

// The four pieces of the personal-account columns, as the union repeats them.
const QString kMsSqlCols[4] = {
    u"SELECT P.Firmennummer, P.Perskto_SA, P.Perskto_NR, A.Name_1, A.Kurzanschrift, P.Matchcode, "
    u"P.Zahl_Kond_Nummer, P.Steuersatznummer, A.Waehrungsnummer, P.Kontenart, "_s,
    u" Name_2, Abteilung_Empfaeng, PLZ_Postfach, Postfach, Strasse, Postleitzahl, Ort_1, Ort_2, "
    u"Land, Telefonnummer1, Telefonnummer2, A_Sortierbegriff1, A_Sortierbegriff3, convert(int, "
    u"P.Fix_Sachkonto_SA)*100000000+P.Fix_Sachkonto_NR, "_s,
    u" P.Loeschdatum, P.Buchensperrdat_von, P.Buchensperrdat_bis, A.Kundengruppe, A.Zahlgruppe, "
    u"P.Ford_Verbindl_SZ, P.Vertrieb_Eink_Nr, P.Profitcenter_NR, P.Verkaufsbezirk_KZ, "_s,
    u" Bank1_Kontonummer, Bank1_Leitzahl, Internat_Bank_Nr, Bank3_Leitzahl "_s};
const QString kUpperColsHead =
    u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, A.NAME_1, A.KURZANSCHRIFT, P.MATCHCODE, "
    u"P.Zahl_Kond_Nummer, P.Steuersatznummer, A.WAEHRUNGSNUMMER, P.KONTENART, "_s;
// Ends just before the fixed general-ledger account, whose expression differs between DB2 and the
// others and is put in by the test.
const QString kUpperColsAddress =
    u" NAME_2, ABTEILUNG_EMPFAENG, PLZ_POSTFACH, POSTFACH, STRASSE, POSTLEITZAHL, ORT_1, ORT_2, "
    u"LAND, TELEFONNUMMER1, TELEFONNUMMER2, A_Sortierbegriff1, A_Sortierbegriff3, "_s;
const QString kUpperColsBooking =
    u" P.Loeschdatum, P.Buchensperrdat_von, P.Buchensperrdat_bis, A.Kundengruppe, A.Zahlgruppe, "
    u"P.Ford_Verbindl_SZ, P.Vertrieb_Eink_Nr, P.Profitcenter_Nr, P.Verkaufsbezirk_KZ, "_s;

TEST_F(KontenSqlTest, PersonalAccountTextOfEachGroup)
{
    // DB2 turns the record kind into a number with int() before multiplying; Oracle, Informix and
    // MySQL multiply the column as it is.
    const QString db2Fix = u"int(P.FIX_SACHKONTO_SA)*100000000+P.FIX_SACHKONTO_NR, "_s;
    const QString fix = u"P.FIX_SACHKONTO_SA*100000000+P.FIX_SACHKONTO_NR, "_s;
    const QString db2Bank =
        u" Bank1_Kontonummer, Bank1_Leitzahl, Internat_Bank_Nr, Bank3_Leitzahl "_s;
    const QString bank = u" BANK1_KONTONUMMER, BANK1_LEITZAHL, Internat_Bank_Nr, Bank3_Leitzahl "_s;
    const QStringList db2Cols{kUpperColsHead, kUpperColsAddress + db2Fix, kUpperColsBooking,
                              db2Bank};
    const QStringList cols{kUpperColsHead, kUpperColsAddress + fix, kUpperColsBooking, bank};
    const QStringList msCols{kMsSqlCols[0], kMsSqlCols[1], kMsSqlCols[2], kMsSqlCols[3]};

    // The first part has its columns joined into one line, the second has the four pieces on
    // separate lines. The comparison includes these breaks, which is why msCols appears once
    // joined and once as a list.
    const QStringList msSql =
        QStringList{msCols.join(QString()) + u"FROM Anschrift A, Personenkonto P "_s,
                    u"WHERE P.Firmennummer=1 "_s,
                    u" AND P.Perskto_SA = '2'"_s,
                    u"AND (Substring(Str(1000+P.Firmennummer,4),2,3)+P.Perskto_SA+P.Perskto_SA+"
                    u"Substring(str(200000000+P.Perskto_NR,9),2,8)=A.Anschriften_SL)"_s,
                    u"AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 1 "_s,
                    u"UNION ALL"_s} +
        msCols +
        QStringList{u"FROM Anschrift A, Personenkonto P "_s,
                    u"WHERE P.Matchcode = A.Anschriften_SL"_s,
                    u" AND P.Firmennummer = 1"_s,
                    u" AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 0 "_s,
                    u" AND P.Perskto_SA = '2'"_s};

    // The part for shared addresses is the same for DB2, Oracle, Informix and MySQL apart from its
    // columns and the line for the record kind, so these two are passed in.
    const auto secondPart = [](const QStringList &c, const QString &kindLine) {
        return c + QStringList{u"FROM ANSCHRIFT A, Personenkonto P "_s,
                               u"WHERE P.MATCHCODE = A.Anschriften_SL"_s,
                               u" AND P.Firmennummer = 1"_s,
                               u" AND Belegnummer=0"_s,
                               u" AND P.Anschriftsverb_Art = 0 "_s,
                               kindLine};
    };
    // The key of an own address is company in three digits, the kind twice and the number in eight
    // digits. For company 1 and account 70001 of kind 2, 1001 gives 001 and 200070001 gives
    // 00070001, together 0012200070001.
    const QStringList db2 =
        QStringList{db2Cols.join(QString()) + u"FROM ANSCHRIFT A, Personenkonto P "_s,
                    u"WHERE P.Firmennummer=1 "_s,
                    u" AND P.PersKto_SA = '2'"_s,
                    u" AND (Substring(Char(1000+P.Firmennummer),2,3)||P.PersKto_SA||P.PersKto_SA||"
                    u"Substring(Char(200000000+P.PersKto_NR),2,8)=A.Anschriften_SL)"_s,
                    u" AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 1 "_s,
                    u"UNION ALL"_s} +
        secondPart(db2Cols, u" AND P.PersKto_SA = '2'"_s);
    // With company and kind known, Oracle gets the start of the key as a literal: 001 for the
    // company and 22 for the kind. Two blanks are added behind the number.
    const QStringList oracle =
        QStringList{cols.join(QString()) + u"FROM ANSCHRIFT A, PERSONENKONTO P "_s,
                    u"WHERE P.Firmennummer = 1 "_s,
                    u" AND P.PersKto_SA = 2"_s,
                    u"and '00122'||To_Char(P.PersKto_NR,'FM09999999')||'  '=A.Anschriften_SL"_s,
                    u"AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 1 "_s,
                    u"UNION ALL"_s} +
        secondPart(cols, u" AND P.PersKto_SA = 2"_s);
    const QStringList informix =
        QStringList{cols.join(QString()) + u"FROM ANSCHRIFT A, PERSONENKONTO P "_s,
                    u"WHERE P.Firmennummer=1 "_s,
                    u" AND P.PersKto_SA = 2"_s,
                    u"AND (Substr(1000+P.Firmennummer,2,3)||P.PersKto_SA||P.PersKto_SA||"
                    u"Substr(200000000+P.PersKto_NR,2,8)=A.Anschriften_SL)"_s,
                    u"AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 1 "_s,
                    u"UNION ALL"_s} +
        secondPart(cols, u" AND P.PersKto_SA = 2"_s);
    const QStringList mysql =
        QStringList{cols.join(QString()) + u"FROM ANSCHRIFT A, PERSONENKONTO P "_s,
                    u"WHERE P.Firmennummer=1 "_s,
                    u" AND P.PersKto_SA = 2"_s,
                    u"AND (Concat(Substr(1000+P.Firmennummer,2,3),P.PersKto_SA,P.PersKto_SA,"
                    u"Substr(200000000+P.PersKto_NR,2,8))=A.Anschriften_SL)"_s,
                    u"AND Belegnummer=0"_s,
                    u" AND P.Anschriftsverb_Art = 1 "_s,
                    u"UNION ALL"_s} +
        secondPart(cols, u" AND P.PersKto_SA = 2"_s);
    // Used at the head of both parts of the suite files' statement. From the deletion date on, the
    // lines are broken differently, so they are written out for each part.
    const QStringList isamHead{
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, A.NAME_1, A.KURZANSCHRIFT, P.MATCHCODE, "_s,
        u"  P.ZAHL_KOND_NUMMER, P.STEUERSATZNUMMER, A.WAEHRUNGSNUMMER, P.KONTENART, "_s,
        u"  NAME_2, ABTEILUNG_EMPFAENG, PLZ_POSTFACH, POSTFACH, STRASSE, POSTLEITZAHL, "_s,
        u"  ORT_1, ORT_2, STAATEN_KZ, TELEFONNUMMER1, TELEFONNUMMER2, A_SORTIERBEGRIFF1, "
        u"A_SORTIERBEGRIFF3, P.FIX_SACHKONTO_NR, "_s};
    // Own addresses are joined by company, number and kind and need no composed key. This part
    // fills IBAN and BIC with blanks, so that both sides of the union have the same columns.
    const QStringList isam =
        isamHead +
        QStringList{
            u"  P.LOESCHDAT_VON, P.BUCHEN_SPERRDAT_VO, P.BUCHEN_SPERRDAT_BI, A.KUNDENGRUPPE_MAH, "_s,
            u"  A.ZAHLGRUPPE, P.FORD_VERBINDL_SZ, P.VERTRIEB_EINK_NR, P.PROFITCENTER_NR, "
            u"P.VERKAUFSBEZIRK_KZ, "_s,
            u"  A.BANK1_BANKKONTO_NR, A.BANK1_LEITZAHL, A.NAME_1_B, ' ' as IBAN, ' ' as BIC "_s,
            u"FROM ANKOM A, ANPER P "_s,
            u"WHERE (A.FIRMENNUMMER=1) "_s,
            u" AND P.FIRMENNUMMER = A.FIRMENNUMMER AND P.PERSKTO_NR = A.PERSKTO_NR AND "
            u"P.PERSKTO_SA = A.PERSKTO_SA AND A.BELEG_NR=0 "_s,
            u" AND A.LEERSTELLE < '0' "_s,
            u" AND P.PERSKTO_SA = 2"_s,
            u" AND P.ANSCHRIFTSVERB_ART = 1 "_s,
            u"UNION ALL "_s} +
        isamHead +
        QStringList{
            u"  P.LOESCHDAT_VON, P.BUCHEN_SPERRDAT_VO, P.BUCHEN_SPERRDAT_BI, "
            u"A.KUNDENGRUPPE_MAH, A.ZAHLGRUPPE, "_s,
            u"  P.FORD_VERBINDL_SZ, P.VERTRIEB_EINK_NR, P.PROFITCENTER_NR, P.VERKAUFSBEZIRK_KZ, "_s,
            u"  A.BANK1_BANKKONTO_NR, A.BANK1_LEITZAHL, A.NAME_1_B, INTERNAT_BANK_NR, BANK3_LEITZAHL "_s,
            u"FROM ANKOM_M A, ANPER P "_s,
            u" WHERE P.MATCHCODE = A.ANSCHRIFTEN_SCHL "_s,
            u" AND P.FIRMENNUMMER = 1"_s,
            u" AND A.BELEG_NR=0 "_s,
            u" AND P.ANSCHRIFTSVERB_ART = 0 "_s,
            u"  AND P.PERSKTO_SA = 2"_s};

    const struct
    {
        TDatasourceType kind;
        QStringList lines;
    } cases[] = {
        {dtTransoft, isam},     {dtTransoftServer, isam},
        {dtMSSQL, msSql},       {dtMSSQLNative, msSql},
        {dtDB2, db2},           {dtDB2native, db2},
        {dtORACLE, oracle},     {dtOracleNative, oracle},
        {dtInformix, informix}, {dtMySQL, mysql},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        const QStringList texts = run(c.kind, [] {
            TKontenList *list = nullptr;
            GetKreditoren(1, 1, list, false);
        });
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], c.lines.join(u'\n'));
    }
}

TEST_F(KontenSqlTest, PersonalAccountTextWithoutSharedAddressesOrKind)
{
    // company 2 does not share addresses: the first part alone, without the link kind
    const QStringList company2 = run(dtMSSQL, [] {
        TKontenList *list = nullptr;
        GetDebitoren(2, 2, list, false);
    });
    // Still a single statement, now without UNION ALL and without the line on Anschriftsverb_Art.
    ASSERT_EQ(company2.size(), 1);
    EXPECT_EQ(
        company2[0],
        kMsSqlCols[0] + kMsSqlCols[1] + kMsSqlCols[2] + kMsSqlCols[3] +
            u"FROM Anschrift A, Personenkonto P \nWHERE P.Firmennummer=2 \n AND P.Perskto_SA = "
            u"'1'\n"
            u"AND (Substring(Str(1000+P.Firmennummer,4),2,3)+P.Perskto_SA+P.Perskto_SA+"
            u"Substring(str(200000000+P.Perskto_NR,9),2,8)=A.Anschriften_SL)\nAND Belegnummer=0"_s);

    // both kinds: no kind line; Oracle then composes the key from the columns
    const QStringList oracle = run(dtORACLE, [] {
        std::unique_ptr<TKontenList> list;
        GetPersonenkontenIntern(2, 2, list, 0);
    });
    ASSERT_EQ(oracle.size(), 1);
    const QStringList lines = oracle[0].split(u'\n');
    // Columns with their tables, company, key and document number. The line for the record kind is
    // missing, which would have made five.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], u"WHERE P.Firmennummer = 2 "_s);
    // No literal start of the key is possible when the kind is open, so company and kind come from
    // the row. FM099 gives the company three digits, 002 here.
    EXPECT_EQ(lines[2], u"and To_Char(P.Firmennummer,'FM099')||To_Char(P.PersKto_SA)||"
                        u"To_Char(P.PersKto_SA)||To_Char(P.PersKto_NR,'FM09999999')||'  '"
                        u"=A.Anschriften_SL"_s);
    EXPECT_EQ(lines[3], u"AND Belegnummer=0"_s);
}

TEST_F(KontenSqlTest, ShortFormTextOfEachGroup)
{
    // MySQL shares this text with SQL Server, including the quoted kind, although its full form
    // has a text of its own.
    const QString msSql =
        u"SELECT P.Firmennummer, P.Perskto_SA, P.Perskto_NR, P.Matchcode FROM Personenkonto P \n"
        u"WHERE P.Firmennummer=1 \n AND P.Perskto_SA = '1'"_s;
    // Oracle and Informix share the columns but not the condition: the blanks around the equals
    // sign in the company line differ, and the comparison sees them.
    const QString oracleSelect =
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE FROM PERSONENKONTO P \n"_s;
    const QString isam =
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE \nFROM ANPER P \n"
        u"WHERE (P.FIRMENNUMMER=1) \n AND P.PERSKTO_SA = 1"_s;
    const QString db2 =
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE FROM Personenkonto P \n"
        u"WHERE P.Firmennummer=1 \n AND P.PersKto_SA = '1'"_s;
    const struct
    {
        TDatasourceType kind;
        QString text;
    } cases[] = {
        {dtTransoft, isam},
        {dtTransoftServer, isam},
        {dtMSSQL, msSql},
        {dtMSSQLNative, msSql},
        {dtMySQL, msSql},
        {dtORACLE, oracleSelect + u"WHERE P.Firmennummer = 1 \n AND P.PersKto_SA = 1"_s},
        {dtOracleNative, oracleSelect + u"WHERE P.Firmennummer = 1 \n AND P.PersKto_SA = 1"_s},
        {dtInformix, oracleSelect + u"WHERE P.Firmennummer=1 \n AND P.PersKto_SA = 1"_s},
        {dtDB2, db2},
        {dtDB2native, db2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        const QStringList texts = run(c.kind, [] {
            TKontenList *list = nullptr;
            GetDebitoren(1, 1, list, true);
        });
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], c.text);
    }
}

TEST_F(KontenSqlTest, OpenItemTextOfEachGroup)
{
    // The account 100012345 is taken apart into kind 1 and number 12345. The item is looked for
    // under the record kinds 0 and 10, which is why the condition appears twice.
    const QString conditions =
        u"( O.FIRMENNUMMER=1 and O.SATZART= 0 and O.KONTO_SA='1' and O.KONTO_NR=12345 and "
        u"O.Belegnummer=20240017 ) or \n( O.FIRMENNUMMER=1 and O.SATZART=10 and O.KONTO_SA='1' and "
        u"O.KONTO_NR=12345 and O.Belegnummer=20240017 )    "_s;
    // The brackets around the two alternatives matter. Without them the condition on the amount
    // would bind to the second one only, as AND goes before OR.
    const QString sql = u"SELECT count(1) FROM Offene_Posten O WHERE ( \n"_s + conditions +
                        u"\n ) and O.EW_BETRAG<>0"_s;
    // The suite files compare the composed account number and do not look at the amount. Informix,
    // in the last case below, leaves the amount out as well.
    const QString isam =
        u"SELECT count(1) FROM FBOPS O WHERE \n( O.FIRMENNUMMER=1 and O.SATZART= 0 and "
        u"O.KONTO_NR=100012345 and O.BELEGNUMMER=20240017 ) or \n( O.FIRMENNUMMER=1 and "
        u"O.SATZART=10 and O.KONTO_NR=100012345 and O.BELEGNUMMER=20240017 )    "_s;
    const struct
    {
        TDatasourceType kind;
        QString text;
    } cases[] = {
        {dtTransoft, isam},
        {dtTransoftServer, isam},
        {dtMSSQL, sql},
        {dtMSSQLNative, sql},
        {dtORACLE, sql},
        {dtOracleNative, sql},
        {dtDB2, sql},
        {dtDB2native, sql},
        {dtMySQL, sql},
        {dtInformix, u"SELECT count(O.FIRMENNUMMER) FROM Offene_Posten O WHERE \n"_s + conditions},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        bool found = false;
        const QStringList texts = run(c.kind, [&] {
            // Queued inside the call, after run() has read the company list; queued earlier, the
            // row could be used up by one of those statements. Its 1 is the count that makes
            // CheckOP return true.
            db.QueueResult(TScriptedResult::Rows({{u"N"_s, ftInteger, 0}}, {{1}}));
            found = CheckOP(1, 100012345, 20240017.0);
        });
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], c.text);
        EXPECT_TRUE(found);
    }
}

TEST_F(KontenSqlTest, KindsWithoutTextGiveIncompleteListsAndACheckThatRaises)
{
    TKontenFirma firma;
    firma.Firmennummer = 1;
    for (TDatasourceType kind : {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3,
                                 dtInformixNative, dtUnknown}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        TraceCapture trace;
        SetCurrentDatasourceType(kind);
        // The company list is not set up, since the company is handed to ReadPersonenkonten
        // directly.
        InitKontenstamm32(QString(), varFiBu, &db);
        for (bool kurz : {false, true}) {
            TKontenList list;
            TKontenReadOptions options;
            options.Kind = kind;
            options.Kurz = kurz;
            EXPECT_EQ(ReadPersonenkonten(db, {firma}, 1, 1, list, options),
                      TKontenReadStatus::Failed);
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(list.FirmennummerVon, -1);
        }
        // The check raises an exception, because a plain false would read as "no open item". The
        // lists can show the failure in their status.
        EXPECT_THROW(CheckOP(1, 100012345, 1), Exception);
        int traced = 0;
        for (const auto &r : trace.OfKind(tkErrorSQL)) {
            traced += r.text.startsWith(u"uMORVEKKontenstamm32.CheckOP: "_s) ||
                      r.text.startsWith(u"uMORVEKKontenstamm32.GetPersonenkontenIntern: "_s);
        }
        // One entry each for the full form, the short form and the check.
        EXPECT_EQ(traced, 3);
        // the account readers only trace
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

TEST_F(KontenSqlTest, NotConnectedDatabaseShowsTheMessageAndKeepsEverything)
{
    TDatabase closed;
    closed.SetDatabaseName(u"dbMORVEK"_s);
    closed.SetKeepConnection(true);
    InitKontenstamm32(QString(), varFiBu, &closed);
    // A list the caller already holds: the reader must leave the pointer as it is when there is no
    // connection.
    TKontenList marker;
    TKontenList *list = &marker;
    GetSachkonten(1, 1, list);
    EXPECT_EQ(list, &marker);
    TKontenList *kred = nullptr;
    GetKreditoren(1, 1, kred, false);
    ASSERT_NE(kred, nullptr);
    // The creditors behave differently from GetSachkonten above. The caller gets a list even
    // without connection, and its status NotRead tells it apart from an empty result.
    EXPECT_EQ(kred->ReadStatus(), TKontenReadStatus::NotRead);
    // Without connection the answer is false together with the message, not an exception as with a
    // kind that has no text.
    EXPECT_FALSE(CheckOP(1, 200070001, 4711));
    const QString text = u"MorvekKontenstamm32.DLL: Database not connected!"_s;
    // One message for each of the three calls, so the connection is checked anew every time.
    EXPECT_EQ(TestSupport::Responder().Texts(), (QStringList{text, text, text}));
}

} // namespace
