// The company reader: the companies of the financial, cost and fixed-asset accounting with
// their settings and fiscal years, the currency list of a company (or of company 0) and the
// rate of a currency on a date for an account, on SQLite and MariaDB, and the exact SQL of
// the other dialects.
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/MasterDataReader.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---- On the engines -------------------------------------------------------------------------

class FirmenReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // database that was not opened.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }

    // Runs the init for one application and then requests the list, so each call reads afresh from
    // the database. The pointer starts as null, which lets a caller tell "no list given" from
    // "list given but empty". The list belongs to the reader; callers do not delete it.
    TFirmenList *read(TMorvekApp app)
    {
        InitFirmen32(u"MORVEK software AG\\Lumerantis"_s, app, &db);
        TFirmenList *list = nullptr;
        GetCompanies(list);
        return list;
    }

    // The seed is built around the fixed day of SuiteEngine, 15 May 2024 in the expected SQL
    // texts, so "current" years and periods do not drift with the clock. Members are destroyed in
    // reverse order: the engine goes first, then the database and the builder that were handed to
    // its Open.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Checks one read in depth. Brenner has calendar years, Hofmann years from July to June and
// Schäfer closing periods, so between them they cover the cases in which the current year or a
// period is easily computed wrongly.
TEST_P(FirmenReaderTest, ReadsFinancialAccountingCompaniesWithSettingsAndFiscalYears)
{
    TFirmenList *list = read(varFiBu);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    ASSERT_EQ(list->Count(), 3);

    // ItemOf takes the company number, not a position: the cost accounting list further down has
    // two entries and still finds company 3 with ItemOf(3).
    const TFirmenListItem *brenner = list->ItemOf(1);
    ASSERT_NE(brenner, nullptr);
    // the latest fiscal year that has begun; the one set up for next year is not current
    EXPECT_EQ(brenner->Geschaeftsjahr, u"2024"_s);
    EXPECT_EQ(brenner->Bezeichnung, u"Brenner Metallbau"_s);
    EXPECT_EQ(brenner->Hauswaehrung, u"EUR"_s);
    EXPECT_TRUE(brenner->IsEUR());
    EXPECT_TRUE(brenner->Filiallogik);
    EXPECT_FALSE(brenner->Valutaeingabe);
    EXPECT_TRUE(brenner->KORE);
    EXPECT_FALSE(brenner->Zelbau);
    EXPECT_TRUE(brenner->KSTundKTRnull);
    EXPECT_TRUE(brenner->KOAeingabe);
    EXPECT_EQ(brenner->KOREfirma, 1);
    EXPECT_EQ(brenner->KOREStammFirma, -1);
    EXPECT_FALSE(brenner->KORESatzart);
    EXPECT_TRUE(brenner->KSTundKTReingabe);
    // The depreciation area stays invalid in this read. The same company read for fixed assets
    // gets afaFiskalisch.
    EXPECT_EQ(brenner->AFABereich, afaInvalid);
    EXPECT_TRUE(brenner->UEBERGR_ANSCHRIFT);
    EXPECT_FALSE(brenner->UEBERGR_SACHKONTEN);
    EXPECT_FALSE(brenner->UEBERGR_BILGUV_POS);
    EXPECT_TRUE(brenner->UEBERGR_STEUERS);
    EXPECT_FALSE(brenner->UEBERGR_ZAHLKOND);
    EXPECT_TRUE(brenner->UEBERGR_WAEHRUNGEN);
    EXPECT_EQ(brenner->Waehrung_Kurstyp, 1);
    EXPECT_TRUE(brenner->Waehrung_Kursdatum);
    EXPECT_FALSE(brenner->Waehrung_FesteKurse);
    EXPECT_EQ(brenner->BelegnummerLen, 11);
    EXPECT_EQ(brenner->PersonenkontoLen, 5);
    EXPECT_EQ(brenner->SachkontoLen, 4);
    EXPECT_FALSE(brenner->ZugriffErlaubt); // nobody logged in

    // every fiscal year, ascending; periods undivided whatever the table stores
    ASSERT_EQ(brenner->GeschJahre.Count(), 4);
    // The years are in ascending order: index 1 is 2023, index 2 is 2024 and index 3 contains
    // February 2025. The current year is therefore the last but one and not simply the end of the
    // list.
    const TGeschJahrListItem *gj = brenner->AktuellesGJ();
    ASSERT_NE(gj, nullptr);
    // Compares pointers: the current year is the list's own item and not a copy, so it lives no
    // longer than the list does.
    EXPECT_EQ(gj, brenner->GeschJahre.Items(2));
    // Periods are year times 100 plus period number, so 202401 is the first period of 2024 and
    // 202405 the fifth.
    EXPECT_EQ(gj->PeriodeVon, 202401);
    EXPECT_EQ(gj->PeriodeBis, 202412);
    EXPECT_EQ(gj->AktuellePeriode, 202405);
    EXPECT_EQ(gj->Kalenderjahr, 2024);
    EXPECT_EQ(gj->BuchDatVon, D(2024, 1, 1));
    EXPECT_EQ(gj->BuchDatBis, D(2024, 12, 31));
    // Zero stands for "no locked range" here; the year before has one.
    EXPECT_EQ(gj->SperrdatumVon, 0);
    // 31 May lies after the test's today, 15 May, and is still accepted: the posting date is held
    // against the fiscal year, not against the current day.
    EXPECT_TRUE(gj->CheckBuchungsdatum(D(2024, 5, 31)));
    const TGeschJahrListItem *previous = brenner->GeschJahre.Items(1);
    EXPECT_EQ(previous->Bezeichnung, u"2023"_s);
    EXPECT_EQ(previous->SperrdatumVon, D(2023, 1, 1));
    EXPECT_EQ(previous->SperrdatumBis, D(2023, 6, 30));
    // The locked range is 1 January to 30 June 2023. 1 March lies inside it; 1 July is the first
    // day after it and must be free again.
    EXPECT_TRUE(previous->IsLocked(D(2023, 3, 1)));
    EXPECT_FALSE(previous->IsLocked(D(2023, 7, 1)));
    // The search by date also finds a year that has not begun yet, unlike the choice of the
    // current year.
    EXPECT_EQ(brenner->GetGJ(D(2025, 2, 1)), brenner->GeschJahre.Items(3));

    // July to June: the fiscal year begun last July; the short address is empty
    const TFirmenListItem *hofmann = list->ItemOf(2);
    ASSERT_NE(hofmann, nullptr);
    EXPECT_EQ(hofmann->Geschaeftsjahr, u"2023"_s);
    // With the short address empty, the name has to come from the other text column of the address
    // query, Name_1.
    EXPECT_EQ(hofmann->Bezeichnung, u"Hofmann Elektrotechnik KG"_s);
    EXPECT_FALSE(hofmann->KORE);
    EXPECT_TRUE(hofmann->Valutaeingabe);
    EXPECT_TRUE(hofmann->UEBERGR_BILGUV_POS);
    EXPECT_TRUE(hofmann->UEBERGR_ZAHLKOND);
    EXPECT_EQ(hofmann->Waehrung_Kurstyp, 2);
    EXPECT_TRUE(hofmann->Waehrung_FesteKurse);
    EXPECT_EQ(hofmann->BelegnummerLen, 7);
    EXPECT_EQ(hofmann->PersonenkontoLen, 6);
    // The index starts at -1 so that a month without a fiscal year shows up in the assertion below
    // before it is used as an index into the year list.
    int iGJ = -1, period = 0;
    hofmann->MonthToGJFirst(202405, iGJ, period);
    ASSERT_GE(iGJ, 0);
    EXPECT_EQ(hofmann->GeschJahre.Items(iGJ)->Bezeichnung, u"2023"_s);
    // The year 2023 starts in July: July is period 1, December 6, January 7, and so May 2024 is
    // period 11. Taking the month number as the period would give 5.
    EXPECT_EQ(period, 11);

    // since the Deutsche Mark, with closing periods now
    const TFirmenListItem *schaefer = list->ItemOf(3);
    ASSERT_NE(schaefer, nullptr);
    EXPECT_EQ(schaefer->Bezeichnung, u"Schäfer Holzhandel"_s);
    EXPECT_TRUE(schaefer->Zelbau);
    EXPECT_TRUE(schaefer->KORE);
    // June 2001 lies before the change of the home currency to the euro, so amounts are divided by
    // 1.95583, a factor of about 0.5113. June 2002 is already in euro and gives 1.
    EXPECT_DOUBLE_EQ(schaefer->GetConversionFactor(200106), 1 / 1.95583);
    EXPECT_DOUBLE_EQ(schaefer->GetConversionFactor(200206), 1);
    // The last two digits can exceed 12: closing periods belong to the same year and are no
    // calendar months. Code that turns a period into a date has to allow for this.
    EXPECT_EQ(schaefer->AktuellesGJ()->PeriodeBis, 202415);
}

// A missing length must not break the read or fall back to some default. One column is set to 0
// and the other to NULL, and both have to arrive as 0.
TEST_P(FirmenReaderTest, StoredLengthZeroAndEmptyColumnsGiveZero)
{
    // Table returns a reference, so the change lands in the builder's own rows. It reaches the
    // database only through the Build call after the loop, which has to come before the read.
    SuiteDb::TTable &t = builder.Table(u"Firmenstamm_FB"_s);
    for (QVariantMap &row : t.Rows) {
        // There is one row per fiscal year. Changing each row of company 2 makes the test
        // independent of which year the reader takes as the current one.
        if (row.value(u"Firmennummer"_s).toInt() == 2) {
            row[u"Laenge_Sachkto_Nr"_s] = 0;
            row[u"Laenge_Perskto_Nr"_s] = QVariant();
        }
    }
    builder.Build(db, engine.Kind);
    TFirmenList *list = read(varFiBu);
    ASSERT_NE(list->ItemOf(2), nullptr);
    EXPECT_EQ(list->GetSachkontoLen(2), 0);
    EXPECT_EQ(list->GetPersonenkontoLen(2), 0);
}

// The access flag is worked out while the companies are read, from the rights of the current user.
// User and client therefore have to be set before the read.
TEST_P(FirmenReaderTest, AccessFollowsTheStartRightOfTheCompanyProgram)
{
    auto user = std::make_unique<TUserListItem>();
    user->Username = u"MEIER"_s;
    user->SetUsergroup(u"BUCHHALT"_s);
    auto right = std::make_unique<TMORVEKRightListItem>();
    // Client, application and company of the right all have to match. It is given for client 1,
    // which is made current below, and for company 2 alone.
    right->Mandant = 1;
    right->Applikation = u"FB"_s;
    right->Firma = 2;
    right->ProgrammNr = 76;
    right->Berechtigung = {berStart, berView};
    user->Rights().Add(std::move(right));
    // The right is put in by hand and not read from a table, so the flag that tells the rights are
    // read has to be set by hand too.
    user->Rights().RightsRead = true;
    // The user list takes over ownership with the move; from here on the local pointer is empty
    // and must not be used.
    SetCurrentUser(UserList().Add(std::move(user)));
    SetCurrentMandant(1);

    TFirmenList *list = read(varFiBu);
    // A missing right does not take a company off the list. All three are there, and only the
    // access flag of companies 1 and 3 stays false.
    ASSERT_EQ(list->Count(), 3);
    EXPECT_FALSE(list->ItemOf(1)->ZugriffErlaubt);
    EXPECT_TRUE(list->ItemOf(2)->ZugriffErlaubt);
    EXPECT_FALSE(list->ItemOf(3)->ZugriffErlaubt);
}

// The list is a cache. Rows are deleted behind its back, and the count then tells whether a call
// answered from memory (3) or from the database (2).
TEST_P(FirmenReaderTest, ListIsReadOnceUntilTheNextInit)
{
    TFirmenList *list = read(varFiBu);
    ASSERT_EQ(list->Count(), 3);
    // Deletes company 3 with all its fiscal years; a single remaining year that has begun would
    // keep it in the company query.
    db.Execute(u"DELETE FROM "_s + builder.Table(u"FBFIR"_s).Name(engine.Kind) +
               u" WHERE Firmennummer=3"_s);
    TFirmenList *again = nullptr;
    GetCompanies(again);
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), 3);
    // a new application alone does not read again; the init entry does
    SetMasterDataApp(varKoRe);
    // Cost accounting has two companies in this data, so a count of 3 proves that the financial
    // accounting list is still the one being returned.
    EXPECT_EQ(GetCompanies()->Count(), 3);
    EXPECT_EQ(read(varFiBu)->Count(), 2);
}

// A failed company query ends in a message box and an empty list, not in an exception, and the
// empty list must not count as read. Otherwise one short failure would leave the program without
// companies until the next init.
TEST_P(FirmenReaderTest, FailedReadIsReportedAndReadAgainOnTheNextRequest)
{
    // The capture has to exist before the read, since the error is traced while the query fails.
    TraceCapture trace;
    const QString table = builder.Table(u"FBFIR"_s).Name(engine.Kind);
    db.Execute(u"DROP TABLE "_s + table);
    TFirmenList *list = read(varFiBu);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    // The message names the data source, which differs between the two engines.
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    EXPECT_TRUE(boxes[0].startsWith(
        u"[DSN: "_s + dsn + u"]: Fehler bei der Abfrage der Firmenstammdatei FiBu\r\n\r\n"_s))
        << boxes[0].toStdString();
    // The two dialects of the same condition. FBFIR keeps the period with one more digit, 2024050
    // for 202405, and has to divide by ten before comparing; Firmenstamm_FB compares directly.
    EXPECT_TRUE(boxes[0].contains(u"WHERE ERSTE_PERIODE/10<=202405"_s) ||
                boxes[0].contains(u"WHERE Erste_Periode<=202405"_s))
        << boxes[0].toStdString();
    // The trace entry splits the error: the text begins with the failing routine, the detail holds
    // the SQL statement.
    const auto errors = trace.OfKind(tkErrorSQL);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.front().text.startsWith(u"uMORVEKFirmen32.GetCompaniesFiBu: "_s));
    EXPECT_TRUE(errors.front().detail.contains(u"ORDER BY"_s, Qt::CaseInsensitive));

    // the table is back: the next request reads without a new init
    SuiteDb::TSuiteDatabase only;
    // A second builder with just the dropped table restores it without rebuilding the others.
    only.Tables() = {builder.Table(u"FBFIR"_s)};
    only.Build(db, engine.Kind);
    TFirmenList *again = nullptr;
    GetCompanies(again);
    // The pointer from the failed read stays valid: the same list object is filled now, so callers
    // holding it see the companies.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), 3);
    // Still the one box from the failure; the repeated read went through without a message.
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
}

// The counterpart to the failed company query: when the settings of a company cannot be read, the
// box is shown and the exception goes on to the caller. A company with unread settings is not
// handed out.
TEST_P(FirmenReaderTest, FailingSettingsQueryIsReportedAndRaised)
{
    const QString table = builder.Table(u"FBFIR"_s).Name(engine.Kind);
    // the company query still works, the settings query does not
    db.Execute(u"ALTER TABLE "_s + table + u" DROP COLUMN "_s +
               (engine.Kind == dtMySQL ? u"Kurs_Diff_Buchart"_s : u"KURS_DIFF_BUCHUNG"_s));
    // Calls the init directly and not through read(), because the pointer inside read() would be
    // lost with the exception and could not be checked afterwards.
    InitFirmen32(QString(), varFiBu, &db);
    TFirmenList *list = nullptr;
    EXPECT_THROW(GetCompanies(list), Exception);
    // The caller's pointer is not assigned when the read throws, so it keeps its old value.
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(TestSupport::Responder().Texts().size(), 1);
    // The placeholder in the message shows that the failing statement was the settings query; the
    // company query has no parameter.
    EXPECT_TRUE(TestSupport::Responder().Texts()[0].contains(u":GESCHAEFTSJAHR"_s));
}

// Companies 1 and 3 keep cost accounting here and company 2 does not, so the numbers have a gap.
// Settings that depend on the application, such as KORESatzart, differ from the financial
// accounting read of the same company.
TEST_P(FirmenReaderTest, ReadsCostAccountingCompanies)
{
    TFirmenList *list = read(varKoRe);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    ASSERT_EQ(list->Count(), 2);

    const TFirmenListItem *brenner = list->ItemOf(1);
    ASSERT_NE(brenner, nullptr);
    EXPECT_EQ(brenner->Geschaeftsjahr, u"2024"_s);
    // cost-accounting companies are keyed without leading zeros
    EXPECT_EQ(brenner->Bezeichnung, u"Brenner KoRe"_s);
    EXPECT_EQ(brenner->Hauswaehrung, u"EUR"_s);
    EXPECT_TRUE(brenner->KORE);
    EXPECT_TRUE(brenner->KORESatzart);
    EXPECT_EQ(brenner->KOREfirma, 1);
    // Here the field holds the company's own number, while the financial accounting read of
    // Brenner leaves it at -1. Schäfer below has -1 although it is in the list as well.
    EXPECT_EQ(brenner->KOREStammFirma, 1);
    EXPECT_TRUE(brenner->KSTundKTReingabe);
    EXPECT_TRUE(brenner->Filiallogik);
    EXPECT_FALSE(brenner->KOAeingabe);
    EXPECT_FALSE(brenner->Zelbau);
    EXPECT_EQ(brenner->SachkontoLen, 4);
    // Cost accounting keeps its own fiscal years: three for Brenner, against four in financial
    // accounting.
    ASSERT_EQ(brenner->GeschJahre.Count(), 3);
    const TGeschJahrListItem *gj = brenner->AktuellesGJ();
    ASSERT_NE(gj, nullptr);
    EXPECT_EQ(gj->Hauswaehrung, u"EUR"_s);
    EXPECT_EQ(gj->PeriodeVon, 202401);
    EXPECT_EQ(gj->AktuellePeriode, 202405);
    // In cost accounting the dates follow from the periods: first period 202401 gives 1 January
    // 2024. The test with period 202500 further down relies on this.
    EXPECT_EQ(gj->BuchDatVon, D(2024, 1, 1));
    EXPECT_EQ(gj->BuchDatBis, D(2024, 12, 31));

    const TFirmenListItem *schaefer = list->ItemOf(3);
    ASSERT_NE(schaefer, nullptr);
    EXPECT_EQ(schaefer->Bezeichnung, u"Schäfer KoRe"_s);
    EXPECT_EQ(schaefer->KOREStammFirma, -1);
    EXPECT_TRUE(schaefer->KORESatzart);
    EXPECT_FALSE(schaefer->KSTundKTReingabe);
    // closing period 15 ends with December
    EXPECT_EQ(schaefer->AktuellesGJ()->PeriodeBis, 202415);
    // There is no month 15, so the end date is held at the last day of December. Without that
    // limit the period would give no date or run into the next year.
    EXPECT_EQ(schaefer->AktuellesGJ()->BuchDatBis, D(2024, 12, 31));
}

// A broken period in one year must cost that one date and nothing else. The company stays in the
// list, the other end of the year keeps its date, and the trace names the company and the bad
// value.
TEST_P(FirmenReaderTest, CostAccountingPeriodWithoutMonthGivesNoDate)
{
    TraceCapture trace;
    for (QVariantMap &row : builder.Table(u"KRFIR"_s).Rows) {
        // Changes only the year 2025. The current year 2024 stays intact, so the rest of the read
        // is the normal one.
        if (row.value(u"Firmennummer"_s).toInt() == 1 &&
            row.value(u"Geschaeftsjahr"_s) == u"2025"_s)
            row[u"Erste_Periode"_s] = 202500;
    }
    builder.Build(db, engine.Kind);
    TFirmenList *list = read(varKoRe);
    ASSERT_NE(list->ItemOf(1), nullptr);
    const TGeschJahrListItem *gj = list->ItemOf(1)->GeschJahre.GetJahr(u"2025"_s);
    ASSERT_NE(gj, nullptr);
    // 202500 has month 00, so no first day can be formed and the date stays 0. The last period is
    // converted on its own and still gives 31 December.
    EXPECT_EQ(gj->BuchDatVon, 0);
    EXPECT_EQ(gj->BuchDatBis, D(2025, 12, 31));
    bool traced = false;
    // Other errors may be traced as well, so one entry holding both the company and the bad period
    // is enough.
    for (const auto &r : trace.OfKind(tkError))
        traced = traced || (r.text.contains(u"Firma 1"_s) && r.text.contains(u"202500"_s));
    EXPECT_TRUE(traced);
}

// Fixed assets take the name from Firmenname_1 of the company table and not from the address
// table, which is why Brenner carries its legal form here.
TEST_P(FirmenReaderTest, ReadsFixedAssetCompanies)
{
    TFirmenList *list = read(varAnBu);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    ASSERT_EQ(list->Count(), 2);
    const TFirmenListItem *brenner = list->ItemOf(1);
    ASSERT_NE(brenner, nullptr);
    EXPECT_EQ(brenner->Geschaeftsjahr, u"2024"_s);
    EXPECT_EQ(brenner->Bezeichnung, u"Brenner Metallbau GmbH"_s);
    // AFABereich is the one area in use and AFABereiche the set of active ones, one bit each. The
    // first cannot be derived from the set: both companies have the fiscal bit, yet Schäfer below
    // gets afaHandelsrechtlich.
    EXPECT_EQ(brenner->AFABereich, afaFiskalisch);
    EXPECT_EQ(brenner->AFABereiche,
              AFABereichBit(afaFiskalisch) | AFABereichBit(afaHandelsrechtlich));
    EXPECT_TRUE(brenner->KORE);
    EXPECT_TRUE(brenner->KSTundKTReingabe);
    EXPECT_EQ(brenner->KOREfirma, 1);
    EXPECT_EQ(brenner->KOREStammFirma, 1);
    EXPECT_TRUE(brenner->UEBERGR_SACHKONTEN);
    // This read fills neither the home currency nor the fiscal years, though the year in
    // Geschaeftsjahr is known. Code working on such a list has no year items to look up.
    EXPECT_TRUE(brenner->Hauswaehrung.isEmpty());
    EXPECT_EQ(brenner->GeschJahre.Count(), 0);

    const TFirmenListItem *schaefer = list->ItemOf(3);
    ASSERT_NE(schaefer, nullptr);
    EXPECT_EQ(schaefer->Bezeichnung, u"Schäfer Holzhandel e.K."_s);
    EXPECT_EQ(schaefer->AFABereich, afaHandelsrechtlich);
    EXPECT_EQ(schaefer->AFABereiche, AFABereichBit(afaFiskalisch) |
                                         AFABereichBit(afaHandelsrechtlich) |
                                         AFABereichBit(afaKalkulatorisch));
    EXPECT_FALSE(schaefer->KORE);
    // Without cost accounting both company numbers are -1.
    EXPECT_EQ(schaefer->KOREfirma, -1);
    EXPECT_EQ(schaefer->KOREStammFirma, -1);
    EXPECT_TRUE(schaefer->UEBERGR_BILGUV_POS);
    EXPECT_TRUE(schaefer->KORESatzart);
}

INSTANTIATE_TEST_SUITE_P(Engines, FirmenReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The parameter becomes the suffix of the test name. GoogleTest
                             // accepts only letters, digits and underscores there, and the names
                             // have to be unique.
                             return std::string(info.param);
                         });

// The demo client's way: the database file in the client's data folder, reached through
// the client's ODBC data source of kind 5 as the program connects.
TEST(FirmenDemoClientTest, CompaniesThroughTheClientsDataSource)
{
    const QString folder = TestSupport::FreshDir(u"Mandant001"_s);
    const QString file = SuiteDb::CreateSqliteClientDatabase(folder, {SuiteEngine::Today()});
    // The file must lie where the program looks for it, or the data source would point to a
    // different place.
    EXPECT_EQ(file, SqliteDatabasePath(folder));
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"Demo"_s, dictionary, folder, false));

    TConnectInput in;
    in.DatabaseName = u"dbMORVEK"_s;
    in.DatasourceName = u"Reporting"_s;
    const TConnectParams params = BuildConnectParams(dtTransoft, in);
    TDatabase db;
    db.SetDatabaseName(in.DatabaseName);
    db.SetAliasName(params.AliasName);
    db.Params() = params.Params;
    db.SetLoginPrompt(false);
    // With false the reader may open the connection itself. The tests for a missing connection set
    // true and get a message in its place.
    db.SetKeepConnection(false);
    // The reader picks the SQL dialect from the current type, so it has to match the connection
    // built above.
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentDatasourceName(u"Reporting"_s);
    // The current fiscal year depends on today, so the clock has to be fixed before the first
    // request.
    SetNowProvider([] { return SuiteEngine::Today(); });

    // not connected yet: the reader connects on demand
    InitFirmen32(QString(), varFiBu, &db);
    TFirmenList *list = GetCompanies();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 3);
    // The umlaut also checks that text comes through file and driver unchanged.
    EXPECT_EQ(list->ItemOf(3)->Bezeichnung, u"Schäfer Holzhandel"_s);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// ---- Exact SQL texts through the recording runner ----------------------------------------------

class FirmenSqlTest : public testing::Test
{
protected:
    // No database is behind this fixture: the recorder keeps each statement, and the provider
    // answers just enough for the reader to go on to the next one. The fixed clock matters because
    // period and date appear literally in the texts.
    void SetUp() override
    {
        SetNowProvider([] { return SuiteEngine::Today(); });
        SuiteEngine::OpenRecording(db);
        // company 1 in two fiscal years, company 2 in one; one settings row each
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            const QString sql = st.text;
            // Tells the company query by its descending order. The settings query also names the
            // fiscal year, but has no "desc", and the query for the fiscal years sorts ascending.
            if (sql.contains(u"GESCHAEFTSJAHR"_s, Qt::CaseInsensitive) && sql.contains(u"desc"_s)) {
                // The newest year comes first within a company, as the ORDER BY promises. The
                // reader has to take the first row of company 1, 2024, and pass over 2023.
                return TScriptedResult::Rows(
                    SuiteEngine::Columns(2),
                    {{u"1"_s, u"2024"_s}, {u"1"_s, u"2023"_s}, {u"2"_s, u"2024"_s}});
            }
            // The aggregate marks the fixed-asset company query. It gets a number of its own, 4,
            // so its settings statement cannot be mistaken for one of companies 1 and 2.
            if (sql.contains(u"max("_s))
                return TScriptedResult::Rows(SuiteEngine::Columns(3),
                                             {{u"4"_s, u"2024"_s, u"Anlagen"_s}});
            if (sql.startsWith(u"SELECT HAUSWAEHRUNG"_s, Qt::CaseInsensitive) ||
                sql.startsWith(u"SELECT A.HAUSWAEHRUNG"_s)) {
                // 27 is the width of the widest settings query, that of financial accounting. Cost
                // accounting reads 25 columns and fixed assets 13, so one row serves all three.
                QVariantList row;
                for (int i = 0; i < 27; ++i)
                    row.append(u"0"_s);
                return TScriptedResult::Rows(SuiteEngine::Columns(27), {row});
            }
            // Names and fiscal years get no scripted rows; their texts are recorded all the same.
            return std::nullopt;
        });
    }

    // Returns the statements of one complete read in the order they were sent. The record is
    // cleared first and the init discards the cached list, so nothing from an earlier run is mixed
    // in and no run is answered from memory.
    QStringList run(TDatasourceType kind, TMorvekApp app)
    {
        SetCurrentDatasourceType(kind);
        db.ClearRecorded();
        InitFirmen32(QString(), app, &db);
        GetCompanies();
        QStringList texts;
        for (const TRecordedStatement &st : db.Recorded())
            texts.append(st.lines.join(u'\n'));
        return texts;
    }

    TDatabase db;
};

// Compares the first statement of a read, the company query, for each pair of database kind and
// application. Upper and lower case, double blanks and trailing blanks are part of the expected
// text.
TEST_F(FirmenSqlTest, CompanyQueryOfEachKind)
{
    const QString fb =
        u"SELECT Firmennummer, Geschaeftsjahr FROM Firmenstamm_FB WHERE Erste_Periode<=202405 ORDER BY Firmennummer, Erste_Periode desc"_s;
    const QString fbUpper =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FIRMENSTAMM_FB WHERE Erste_Periode<=202405 ORDER BY FIRMENNUMMER, Erste_Periode desc"_s;
    // For Informix and DB2 the sort column is also in the select list; the other kinds sort by a
    // column they do not select.
    const QString fbPeriod =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR, Erste_Periode FROM FIRMENSTAMM_FB WHERE Erste_Periode<=202405 ORDER BY FIRMENNUMMER, Erste_Periode desc"_s;
    // The place marker takes the date literal of each kind, since 15 May 2024 is written
    // differently in each of them.
    const QString kr =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FIRMENSTAMM_KR WHERE BUCHUNGSDATUM_VON<=%1 ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s;
    const QString krDate =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR, BUCHUNGSDATUM_VON FROM FIRMENSTAMM_KR WHERE BUCHUNGSDATUM_VON<=%1 ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s;
    // Fixed assets need no sorting: max() and the grouping already leave one row with the latest
    // begun year for each company and name.
    const QString ab =
        u"SELECT Firmennummer, max(Geschaeftsjahr), Firmenname_1 FROM Firmenstamm_AB WHERE FISK_Anfang_Per<=202405  GROUP BY Firmennummer, Firmenname_1 "_s;
    const struct
    {
        TDatasourceType kind;
        // Applications without a company table of their own in these cases, varPW and varNone, are
        // expected to use the financial accounting text.
        TMorvekApp app;
        QString sql;
    } cases[] = {
        {dtTransoft, varFiBu,
         u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FBFIR WHERE ERSTE_PERIODE/10<=202405 ORDER BY FIRMENNUMMER, ERSTE_PERIODE desc"_s},
        {dtTransoftServer, varPW,
         u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FBFIR WHERE ERSTE_PERIODE/10<=202405 ORDER BY FIRMENNUMMER, ERSTE_PERIODE desc"_s},
        {dtMSSQL, varFiBu, fb},
        {dtMSSQLNative, varNone, fb},
        {dtMySQL, varFiBu, fb},
        {dtInformix, varFiBu, fbPeriod},
        {dtDB2, varFiBu, fbPeriod},
        {dtDB2native, varFiBu, fbPeriod},
        {dtORACLE, varFiBu, fbUpper},
        {dtOracleNative, varFiBu, fbUpper},
        {dtTransoft, varKoRe,
         u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM KRFIR WHERE BUCHUNGSDATUM_VON<=20240515 ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s},
        {dtMSSQL, varKoRe,
         u"SELECT Firmennummer, Geschaeftsjahr FROM Firmenstamm_KR WHERE Buchungsdatum_von<=convert(DateTime, '15.05.2024', 104) ORDER BY Firmennummer, Buchungsdatum_von desc"_s},
        {dtMSSQLNative, varKoRe,
         u"SELECT Firmennummer, Geschaeftsjahr FROM Firmenstamm_KR WHERE Buchungsdatum_von<=convert(DateTime, '15.05.2024', 104) ORDER BY Firmennummer, Buchungsdatum_von desc"_s},
        {dtInformix, varKoRe, krDate.arg(u"TO_DATE('15.05.2024', '%d.%m.%Y')"_s)},
        {dtMySQL, varKoRe, kr.arg(u"'2024-05-15'"_s)},
        {dtORACLE, varKoRe, kr.arg(u"TO_DATE('15.05.2024', 'DD.MM.YYYY')"_s)},
        {dtOracleNative, varKoRe, kr.arg(u"TO_DATE('15.05.2024', 'DD.MM.YYYY')"_s)},
        {dtDB2, varKoRe, krDate.arg(u"DATE('2024-05-15')"_s)},
        {dtDB2native, varKoRe, krDate.arg(u"DATE('2024-05-15')"_s)},
        {dtTransoft, varAnBu,
         u"SELECT FIRMENNUMMER, max(GESCHAEFTSJAHR), FIRMENNAME_1 FROM ABFIR WHERE (FISK_ANFANG_PER<=202405)  GROUP BY FIRMENNUMMER, FIRMENNAME_1 "_s},
        {dtMSSQL, varAnBu, ab},
        {dtORACLE, varAnBu, ab},
        {dtMySQL, varAnBu, ab},
    };
    for (const auto &c : cases) {
        // All cases share the assertions below, so the trace adds kind and application to a
        // failure.
        SCOPED_TRACE(testing::Message() << DatasourceTypeName(c.kind).toStdString() << " "
                                        << MorvekAppName(c.app).toStdString());
        const QStringList texts = run(c.kind, c.app);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts[0], c.sql);
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

// For these kinds no statement is sent at all. The user gets the same box as for a failed query
// and the caller an empty list.
TEST_F(FirmenSqlTest, KindsWithoutTextShowTheErrorBoxAndGiveAnEmptyList)
{
    for (TDatasourceType kind : {dtISAM, dtISAMp, dtPervasiveSQL, dtParadox, dtPervasive2000,
                                 dtPlaceholder3, dtInformixNative}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        // The boxes are counted for each kind, so those of the kind before have to go.
        TestSupport::Responder().Reset();
        // Each application requests the list twice, once in run() and once for the count. Three
        // applications make six boxes: 0 and 1 for FiBu, 2 and 3 for KoRe, 4 and 5 for AnBu.
        for (TMorvekApp app : {varFiBu, varKoRe, varAnBu}) {
            EXPECT_TRUE(run(kind, app).isEmpty());
            EXPECT_EQ(GetCompanies()->Count(), 0);
        }
        const QStringList boxes = TestSupport::Responder().Texts();
        // one box per read: the empty list is not kept, so each request tries again
        ASSERT_EQ(boxes.size(), 6);
        EXPECT_TRUE(boxes[0].startsWith(
            u"[DSN: Kardo]: Fehler bei der Abfrage der Firmenstammdatei FiBu"_s));
        EXPECT_TRUE(boxes[2].startsWith(
            u"[DSN: Kardo]: Fehler bei der Abfrage der Firmenstammdatei KoRe"_s));
        EXPECT_TRUE(boxes[4].startsWith(
            u"[DSN: Kardo]: Fehler bei der Abfrage der Firmenstammdatei AnBu"_s));
    }
}

// Fixes the order of a whole read. For two companies these are six statements: the company query,
// the settings of 1 and of 2, one name query for both, then the fiscal years of 1 and of 2.
TEST_F(FirmenSqlTest, SettingsNamesAndFiscalYearTexts)
{
    const QStringList suite = run(dtTransoft, varFiBu);
    ASSERT_EQ(suite.size(), 6);
    // KR_FREMD_ANWENDUNG appears twice in the select list, and both places count towards the 27
    // columns of the scripted row.
    EXPECT_EQ(suite[1],
              u"SELECT HAUSWAEHRUNG, EING_FIL_UNTERKTN, EING_VALUTADATUM, EING_KORE_2_KST, "
              u"KR_ITEGRATION_SZ, KR_UEBERG_FIRMA, KR_PRUEF_FIRMA, SKTO_AN_KST_SZ, "
              u"KR_FREMD_ANWENDUNG, BA_INTEGRATION_SZ, UEBERGR_ANSCHRIFT, UEBERGR_SACHKONTEN, "
              u"UEBERGR_BILGUV_POS, UEBERGR_BUCHARTEN, UEBERGR_STEUERS, UEBERGR_ZAHLKOND, "
              u"UEBERGR_WAEHRUNGEN, KURSVORGABE, EING_KURSDATUM, KURS_DIFF_BUCHUNG, "
              u"KR_FREMD_ANWENDUNG, KR_FREMD_KST_SA, BELEG_11ST_SZ, LAENGE_PERS_KTO_NR, "
              u"LAENGE_SACHKTO_NR, EING_KORE_KST_NULL, EING_KORE_KOA_NR FROM FBFIR WHERE "
              u"FIRMENNUMMER=1 AND GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s);
    // the fiscal year read from the database is bound, not pasted
    EXPECT_EQ(db.Recorded()[1].Param(u"GESCHAEFTSJAHR"_s).toString(), u"2024"_s);
    EXPECT_EQ(db.Recorded()[2].Param(u"GESCHAEFTSJAHR"_s).toString(), u"2024"_s);
    EXPECT_TRUE(suite[2].endsWith(
        u" FROM FBFIR WHERE FIRMENNUMMER=2 AND GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s));
    // One query fetches the names of all companies. Financial accounting pads the company number
    // to three digits, so company 1 is looked up as '001'.
    EXPECT_EQ(suite[3], u"SELECT ANSCHRIFTEN_SCHL, KURZANSCHRIFT, NAME_1 FROM ANKOM_M WHERE (\n"
                        u"ANSCHRIFTEN_SCHL='001' OR\nANSCHRIFTEN_SCHL='002') "_s);
    // The periods of FBFIR are divided by ten in the select list, just as in the condition of the
    // company query.
    EXPECT_EQ(suite[4],
              u" SELECT GESCHAEFTSJAHR, HAUSWAEHRUNG, ERSTE_PERIODE/10, LETZTE_PERIODE/10, "
              u"KALENDERJAHR, BUCHUNGSDATUM_VON, BUCHUNGSDATUM_BIS, AKTUELLE_PERIODE/10,    "
              u"BUCHENSPERRDAT_VON, BUCHENSPERRDAT_BIS  FROM FBFIR WHERE FIRMENNUMMER=1 "
              u"ORDER BY ERSTE_PERIODE "_s);

    const QStringList mssql = run(dtMSSQL, varFiBu);
    ASSERT_EQ(mssql.size(), 6);
    EXPECT_TRUE(mssql[1].startsWith(
        u"SELECT Hauswaehrung, Eing_Fil_Unterkten, Eing_Valutadatum, Eing_KORE_KST2, KR_Integration_SZ, "_s));
    EXPECT_TRUE(mssql[1].endsWith(
        u"Laenge_Sachkto_Nr, Eing_KORE_KST_Null, Eing_KORE_KOA_Nr FROM Firmenstamm_FB WHERE Firmennummer=1 AND Geschaeftsjahr=:GESCHAEFTSJAHR"_s));
    EXPECT_EQ(mssql[3], u"SELECT Anschriften_SL, Kurzanschrift, Name_1 FROM Anschrift WHERE (\n"
                        u"Anschriften_SL='001' OR\nAnschriften_SL='002')"_s);
    // Index 5 is the second company. This dialect has plain periods and needs no division.
    EXPECT_EQ(mssql[5], u" SELECT Geschaeftsjahr, Hauswaehrung, Erste_Periode, Letzte_Periode, "
                        u"Kalenderjahr, Buchungsdatum_von, Buchungsdatum_bis, Akt_Periode,    "
                        u"Buchensperrdat_von, Buchensperrdat_bis  FROM Firmenstamm_FB WHERE "
                        u"Firmennummer=2 ORDER BY Erste_Periode "_s);

    const QStringList mysql = run(dtMySQL, varFiBu);
    ASSERT_EQ(mysql.size(), 6);
    // On MySQL the address key is trimmed both in the select list and in the comparison, so stored
    // padding neither hides a row nor gets into the key read back.
    EXPECT_EQ(mysql[3],
              u"SELECT trim(Anschriften_SL), Kurzanschrift, Name_1 FROM Anschrift WHERE (\n"
              u"trim(Anschriften_SL)='001' OR\ntrim(Anschriften_SL)='002')"_s);

    // cost accounting: 25 settings columns, names without leading zeros and without trim
    const QStringList koRe = run(dtMySQL, varKoRe);
    ASSERT_EQ(koRe.size(), 6);
    // Cost accounting reads its settings from the financial accounting table too; just the company
    // list and the fiscal years come from the table of its own.
    EXPECT_TRUE(koRe[1].endsWith(
        u"Belegnr_11st_SZ, Laenge_Perskto_Nr, Laenge_Sachkto_Nr FROM "
        u"Firmenstamm_FB WHERE Firmennummer=1 AND Geschaeftsjahr=:GESCHAEFTSJAHR"_s))
        << koRe[1].toStdString();
    EXPECT_EQ(koRe[3], u"SELECT Anschriften_SL, Kurzanschrift, Name_1 FROM Anschrift WHERE (\n"
                       u"Anschriften_SL='1' OR\nAnschriften_SL='2')"_s);
    // Compared with financial accounting, the currency column has another name and the two columns
    // for locked dates are absent.
    EXPECT_EQ(koRe[4], u" SELECT Geschaeftsjahr, ISO_Waehrungs_KZ, Erste_Periode, Letzte_Periode, "
                       u"Kalenderjahr, Buchungsdatum_von, Buchungsdatum_bis, Akt_Periode  FROM "
                       u"Firmenstamm_KR WHERE Firmennummer=1 ORDER BY Erste_Periode "_s);
    const QStringList koReSuite = run(dtTransoft, varKoRe);
    ASSERT_EQ(koReSuite.size(), 6);
    EXPECT_EQ(koReSuite[3], u"SELECT ANSCHRIFTEN_SCHL, KURZANSCHRIFT, NAME_1 FROM ANKOM_M WHERE (\n"
                            u"ANSCHRIFTEN_SCHL='1' OR\nANSCHRIFTEN_SCHL='2') "_s);
    // KRFIR stores plain periods, so unlike with FBFIR there is no division by ten here.
    EXPECT_EQ(koReSuite[4],
              u" SELECT GESCHAEFTSJAHR, ISO_WAEHRUNGS_KZ, ERSTE_PERIODE, LETZTE_PERIODE, "
              u"KALENDERJAHR, BUCHUNGSDATUM_VON, BUCHUNGSDATUM_BIS, AKT_PERIODE  FROM "
              u"KRFIR WHERE FIRMENNUMMER=1 ORDER BY ERSTE_PERIODE "_s);

    // fixed assets: the settings with the cost-accounting part joined
    const QStringList anBu = run(dtORACLE, varAnBu);
    // Two statements are the whole read: the name came with the company query and no fiscal years
    // are fetched.
    ASSERT_EQ(anBu.size(), 2);
    // The third area's flag lies in a table of its own and is joined by company and fiscal year.
    // Joining by company alone would return one row for every year of that table.
    EXPECT_EQ(anBu[1],
              u"SELECT A.HAUSWAEHRUNG, A.PRUEFUNG_KORE_SZ, A.KR_UEBERG_FIRMA, A.KR_PRUEF_FIRMA, "
              u"A.INTEGRAT_FREMD_SZ,       A.UEBERGREIF_KSTKTR, A.UEBERGREIF_GRUPPEN, "
              u"A.UEBERGREIF_BILPOS, A.UEBERGREIF_SACH, A.ABSUMMIERUNGS_SZ,       "
              u"A.FISK_SZ_Aktiv, A.HAND_SZ_Aktiv, K.KALK_SZ_Aktiv FROM Firmenstamm_AB A, "
              u"Firmenstamm_KALK K WHERE K.Firmennummer=A.Firmennummer AND "
              u"K.GESCHAEFTSJAHR=A.GESCHAEFTSJAHR AND A.Firmennummer=4 AND "
              u"A.GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s);
    EXPECT_EQ(db.Recorded()[1].Param(u"GESCHAEFTSJAHR"_s).toString(), u"2024"_s);
    const QStringList anBuSuite = run(dtTransoft, varAnBu);
    ASSERT_EQ(anBuSuite.size(), 2);
    // In this dialect all three area flags are in ABFIR, so the join falls away.
    EXPECT_EQ(anBuSuite[1],
              u"SELECT HAUSWAEHRUNG, INTEGRATION_KR_SZ, KR_UEBERG_FIRMA, KR_PRUEF_FIRMA, "
              u"INTEGRAT_FREMD_SZ,       UEBERGREIF_KSTKTR, UEBERGREIF_GRUPPEN, "
              u"UEBERGREIF_BILPOS, UEBERGREIF_SACH, ABSUMMIERUNGS_SZ,       "
              u"FISK_SZ_AKTIV, HAND_SZ_AKTIV, KALK_SZ_AKTIV FROM ABFIR WHERE "
              u"FIRMENNUMMER=4 AND GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s);
}

// A lost connection is reported before anything is changed, so the caller's pointer must come back
// untouched.
TEST_F(FirmenSqlTest, NotConnectedDatabaseShowsItsNameAndKeepsTheList)
{
    TDatabase closed;
    closed.SetDatabaseName(u"dbMORVEK"_s);
    // Keeps the reader from connecting on demand; otherwise it would try to open this database.
    closed.SetKeepConnection(true);
    InitFirmen32(QString(), varFiBu, &closed);
    // The address of a local list serves as a value the reader cannot produce by itself. A null
    // pointer would not show whether the reader had cleared it.
    TFirmenList marker;
    TFirmenList *list = &marker;
    GetCompanies(list);
    EXPECT_EQ(list, &marker);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Database [dbMORVEK] not connected!"_s});
}

TEST_F(FirmenSqlTest, ReaderIsTracedWhenTheViewerListens)
{
    // The capture comes before the run, because the first expected entry is written on entering
    // the request.
    TraceCapture trace;
    run(dtTransoft, varFiBu);
    EXPECT_TRUE(trace.Has(tkStart, u"uMORVEKFirmen32.GetCompanies"_s));
    EXPECT_TRUE(trace.Has(
        tkStart, u"uMORVEKFirmen32.GetCompanies - list is empty, loading data for varFiBu"_s));
    EXPECT_TRUE(trace.Has(tkGetData, u"uMORVEKFirmen32.GetCompaniesFiBu: Firma [1] GJ: [2024]"_s));
    // Three scripted rows give a count of 2, since the two years of company 1 become one company.
    EXPECT_TRUE(trace.Has(tkFinish, u"uMORVEKFirmen32.GetCompanies done - Count=2"_s));
}

// ---- Currencies and exchange rates ---------------------------------------------------------

struct TCurrency
{
    int firma, nummer;
    QString name;
    // Lets EXPECT_EQ compare whole lists by value.
    bool operator==(const TCurrency &) const = default;
};

// Copies the entries in list order, so a comparison also checks the sorting. The copy is taken at
// once because the reader refills the same list on the next request.
QList<TCurrency> currenciesOf(const TWaehrungList &list)
{
    QList<TCurrency> result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(
            {list.Items(i)->Firmennummer, list.Items(i)->WaehrungNr, list.Items(i)->Bezeichnung});
    return result;
}

// GoogleTest finds this through the argument's namespace and prints an entry as 0/2/USD in a
// failure message.
void PrintTo(const TCurrency &c, std::ostream *os)
{
    *os << c.firma << "/" << c.nummer << "/" << c.name.toStdString();
}

// ---- Currencies and exchange rates on the engines ------------------------------------------

class WaehrungReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // The init comes after the engine is open and binds the reader to this test's database, so
    // that no list of an earlier test is used.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitFirmen32(QString(), varFiBu, &db);
    }

    // Requests the company from the reader each time and does not keep the item, so it belongs to
    // the list that is current at that moment.
    TFirmenListItem *company(int firma)
    {
        TFirmenList *list = GetCompanies();
        return list ? list->ItemOf(firma) : nullptr;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Which company's currencies are shown depends on the setting that shares them. There is one list
// object for all requests: each call empties and refills it, and every pointer handed out before
// shows the new content.
TEST_P(WaehrungReaderTest, CurrenciesOfTheCompanyOrOfCompanyZero)
{
    TWaehrungList *list = nullptr;
    // Brenner shares the currencies of company 0; the cross rate is no currency of its own
    GetWaehrungen(1, list);
    ASSERT_NE(list, nullptr);
    // USD has several rates over time and still appears once: the list holds currencies, not
    // rates.
    EXPECT_EQ(
        currenciesOf(*list),
        (QList<TCurrency>{{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}, {0, 3, u"CHF"_s}, {0, 4, u"JPY"_s}}));
    EXPECT_EQ(list->Hauswaehrung, u"EUR"_s);

    // Hofmann keeps its own; the first reference shows them now
    TWaehrungList *second = nullptr;
    GetWaehrungen(2, second);
    EXPECT_EQ(second, list);
    // GBP is in the list although its first rate is valid only from next year, so a listed
    // currency does not guarantee a rate.
    EXPECT_EQ(
        currenciesOf(*list),
        (QList<TCurrency>{{2, 1, u"EUR"_s}, {2, 2, u"USD"_s}, {2, 5, u"GBP"_s}, {2, 6, u"SEK"_s}}));

    // a company that is not there: an empty list and no message
    GetWaehrungen(7, second);
    EXPECT_EQ(second, list);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Covers the choice of a rate by company, date, kind of account and currency. When no rate applies
// the factor is 1, which is also the factor of the home currency, so the found flag alone tells
// the two apart.
TEST_P(WaehrungReaderTest, RateOfACurrencyOnADateForAnAccount)
{
    TraceCapture trace;
    TKontenListItem creditor, debtor, ledger;
    // The record type decides the side of the rate: 2, the creditor, gets the bid rate. The debtor
    // with 1, the ledger account with its default and no account at all get the ask rate.
    creditor.Satzart = 2;
    debtor.Satzart = 1;
    // Noon, so a date with a time of day has to work as well.
    const TDateTime july = D(2024, 7, 1) + 0.5;
    const struct
    {
        int firma;
        const TKontenListItem *konto;
        QString waehrung;
        TDateTime datum;
        double factor;
        bool found;
    } cases[] = {
        // Brenner: middle rates of company 0, the newest valid on the day
        {1, nullptr, u"USD"_s, july, 1.085, true},
        {1, &creditor, u"USD"_s, D(2024, 6, 1), 1.085, true},
        {1, nullptr, u"USD"_s, D(2024, 5, 31), 1.095, true},
        {1, nullptr, u"JPY"_s, july, 1.628512, true}, // quoted per 100
        {1, nullptr, u"EUR"_s, july, 1, true},
        {1, nullptr, u"CHF"_s, D(2023, 12, 31), 1, false}, // no rate valid yet
        {1, nullptr, u"CHF"_s, july, 0.9412, true},        // not the newer cross rate
        // Hofmann: its own January rate before company 0's June rate; bid for creditors,
        // ask otherwise
        {2, &creditor, u"USD"_s, july, 1.10, true},
        {2, &debtor, u"USD"_s, july, 1.12, true},
        {2, &ledger, u"USD"_s, july, 1.12, true},
        {2, nullptr, u"USD"_s, july, 1.12, true},
        {2, nullptr, u"USD"_s, D(2023, 12, 15), 1, false},
        {2, nullptr, u"SEK"_s, july, 0.1234567, true}, // quoted per 1000
        {2, nullptr, u"GBP"_s, july, 1, false},        // only from next year
        {2, nullptr, u"XYZ"_s, july, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.firma << " " << c.waehrung.toStdString() << " " << c.datum);
        TFirmenListItem *firma = company(c.firma);
        ASSERT_NE(firma, nullptr);
        // Starts with the opposite of the expected value, so a call that leaves the flag alone
        // fails.
        bool found = !c.found;
        EXPECT_NEAR(GetKurs(firma, c.konto, c.waehrung, c.datum, &found), c.factor, 1e-12);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_TRUE(
        trace.Has(tkGetData, u"uMORVEKFirmen32.GetKurs: Ermittelt: USD per 01.07.2024: 1,08500"_s));
    int warnings = 0;
    for (const auto &r : trace.OfKind(tkWarning))
        warnings += r.text.startsWith(u"uMORVEKFirmen32.GetKurs: kein gültiger Kurs für "_s);
    // One warning for each case with found = false: CHF for Brenner, and the early USD, GBP and
    // XYZ for Hofmann.
    EXPECT_EQ(warnings, 4);

    // a company whose home currency is not the euro gets the reciprocal
    TFirmenListItem *hofmann = company(2);
    // Changes the item in the reader's cached list, so it has to come after the table above, which
    // needs Hofmann with its euro setting.
    hofmann->Hauswaehrung = u"CHF"_s;
    // The bid rate of 1.10 turned round gives about 0.909. The flag is left out here, as it is
    // optional.
    EXPECT_NEAR(GetKurs(hofmann, &creditor, u"USD"_s, july), 1 / 1.10, 1e-12);
    EXPECT_EQ(GetKurs(hofmann, &creditor, u"CHF"_s, july), 1);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// GetKurs normally refills the shared currency list on its way to the rate. Without a connection
// it has to stop before that, or callers holding the list would suddenly see it empty.
TEST_P(WaehrungReaderTest, WithoutConnectionNotFoundAndNoListTouched)
{
    TWaehrungList *list = nullptr;
    GetWaehrungen(1, list);
    ASSERT_NE(list, nullptr);
    // Company and currency list are fetched while the connection is still open; it is closed only
    // afterwards.
    TFirmenListItem *brenner = company(1);
    ASSERT_NE(brenner, nullptr);
    db.Close();
    // Without this the reader could simply connect again and find the rate.
    db.SetKeepConnection(true);
    bool found = true;
    EXPECT_EQ(GetKurs(brenner, nullptr, u"USD"_s, D(2024, 7, 1), &found), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"Database not connected!"_s});
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Items(1)->Bezeichnung, u"USD"_s);
}

// Two queries fail here, and in different ways: the currency list shows a box and goes on, the
// rate query is traced and throws without a second box.
TEST_P(WaehrungReaderTest, FailingRateQueryIsTracedAndRaised)
{
    // Loads the companies before the table is dropped and the capture starts, so both see just the
    // work of GetKurs.
    GetCompanies();
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"Waehrungskurs"_s).Name(engine.Kind));
    EXPECT_THROW(GetKurs(company(1), nullptr, u"USD"_s, D(2024, 7, 1)), Exception);
    // the currency list failed first, with its message
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    EXPECT_TRUE(boxes[0].startsWith(u"MorvekFirmen32.DLL [DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Währungstabelle\r\n\r\n"_s))
        << boxes[0].toStdString();
    bool traced = false;
    // The failed currency list leaves an SQL error of its own, so the entry of GetKurs is searched
    // for and not expected in first place.
    for (const auto &r : trace.OfKind(tkErrorSQL))
        traced = traced || r.text.startsWith(u"uMORVEKFirmen32.GetKurs: "_s);
    EXPECT_TRUE(traced);
}

INSTANTIATE_TEST_SUITE_P(Engines, WaehrungReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Exact SQL texts of currencies and rates through the recording runner
// ----------------------------------------------

class WaehrungSqlTest : public testing::Test
{
protected:
    // Scripts the three queries needed before a rate can be asked for: companies, settings and
    // currencies. The rate query itself gets no rows.
    void SetUp() override
    {
        SetNowProvider([] { return SuiteEngine::Today(); });
        SuiteEngine::OpenRecording(db);
        // company 1 shares its currencies, company 2 does not; USD is currency 2
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            const QString sql = st.text;
            if (sql.contains(u"GESCHAEFTSJAHR"_s, Qt::CaseInsensitive) && sql.contains(u"desc"_s))
                return TScriptedResult::Rows(SuiteEngine::Columns(2),
                                             {{u"1"_s, u"2024"_s}, {u"2"_s, u"2024"_s}});
            if (sql.startsWith(u"SELECT HAUSWAEHRUNG"_s, Qt::CaseInsensitive)) {
                QVariantList row;
                for (int i = 0; i < 27; ++i)
                    row.append(u"0"_s);
                row[0] = u"EUR"_s;
                // Index 16 is UEBERGR_WAEHRUNGEN, the 17th settings column. The text "=1 AND"
                // occurs in the settings query of company 1 alone, so company 1 shares its
                // currencies and company 2 does not.
                row[16] = sql.contains(u"=1 AND"_s) ? u"1"_s : u"0"_s;
                return TScriptedResult::Rows(SuiteEngine::Columns(27), {row});
            }
            // Matches the currency list but not the rate query, in which a closing bracket stands
            // between "=0" and ORDER BY. Ignoring case lets BASIS_KURS_NR and Basis_Waehrung both
            // match.
            if (sql.contains(u"Basis"_s, Qt::CaseInsensitive) && sql.contains(u"=0 ORDER BY"_s))
                return TScriptedResult::Rows(
                    {{u"F"_s, ftInteger, 0}, {u"N"_s, ftInteger, 0}, {u"B"_s, ftString, 3}},
                    {{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}});
            return std::nullopt;
        });
    }

    TDatabase db;
};

// GetKurs needs two statements: the list, which turns USD into currency number 2, and then the
// rates for that number. Company 1 shares its currencies, so the list is asked for company 0.
TEST_F(WaehrungSqlTest, CurrencyAndRateTextsOfEachKind)
{
    const QString suiteList =
        u"SELECT FIRMENNUMMER, KURS_NR, KURZBEZEICHNUNG FROM ANWKU WHERE FIRMENNUMMER=0 AND "
        u"BASIS_KURS_NR=0 ORDER BY FIRMENNUMMER, BASIS_KURS_NR, KURS_NR, GUELTIG_AB_DATUM"_s;
    // Asks for the company and company 0 together. The descending company number puts the
    // company's own rates before the shared ones, and within a company the dates ascend.
    const QString suiteRate =
        u" SELECT FIRMENNUMMER, GUELTIG_AB_DATUM,    BRIEFKURS, ANZ_NACHK_B_KURS,    GELDKURS, "
        u"ANZ_NACHK_G_KURS,    MITTELKURS, ANZ_NACHK_M_KURS, RUNDUNGS_SZ,    WAEHRUNGSEINHEIT  "
        u"FROM ANWKU  WHERE (FIRMENNUMMER=1 or FIRMENNUMMER=0)    AND (KURS_NR=2)    AND "
        u"(BASIS_KURS_NR=0)  ORDER BY "
        u"FIRMENNUMMER desc, GUELTIG_AB_DATUM "_s;
    const QString sqlList =
        u"SELECT Firmennummer, Waehrungsnummer, Waehrungs_ISO_Bez, Basis_Waehrung, "
        u"Gueltig_ab_Dat_umg FROM Waehrungskurs WHERE Firmennummer=0 AND Basis_Waehrung=0 ORDER "
        u"BY Firmennummer, Basis_Waehrung, Waehrungsnummer, Gueltig_ab_Dat_umg"_s;
    const QString sqlRate =
        u" SELECT Firmennummer, Gueltig_ab_Dat_umg,    Briefkurs_neu, Anz_Nachk_B_Kurs,    "
        u"Geldkurs_neu, Anz_Nachk_G_Kurs,    Mittelkurs_neu, Anz_Nachk_M_Kurs, Rundungs_SZ,    "
        u"Waehrungseinheit  FROM Waehrungskurs  WHERE (Firmennummer=1 or Firmennummer=0)    AND "
        u"(Waehrungsnummer=2)    AND (Basis_Waehrung=0)  ORDER BY Firmennummer desc, "
        u"Gueltig_ab_Dat_umg "_s;
    const struct
    {
        TDatasourceType kind;
        QString list, rate;
    } cases[] = {
        {dtTransoft, suiteList, suiteRate}, {dtTransoftServer, suiteList, suiteRate},
        {dtMSSQL, sqlList, sqlRate},        {dtMSSQLNative, sqlList, sqlRate},
        {dtORACLE, sqlList, sqlRate},       {dtOracleNative, sqlList, sqlRate},
        {dtInformix, sqlList, sqlRate},     {dtDB2, sqlList, sqlRate},
        {dtDB2native, sqlList, sqlRate},    {dtMySQL, sqlList, sqlRate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        SetCurrentDatasourceType(c.kind);
        InitFirmen32(QString(), varFiBu, &db);
        TFirmenListItem *brenner = GetCompanies()->ItemOf(1);
        ASSERT_NE(brenner, nullptr);
        // Cleared after the companies are loaded, so the record holds only what GetKurs sends.
        db.ClearRecorded();
        bool found = true;
        // the home currency needs no query
        EXPECT_EQ(GetKurs(brenner, nullptr, u"EUR"_s, D(2024, 7, 1), &found), 1);
        EXPECT_TRUE(found);
        EXPECT_TRUE(db.Recorded().isEmpty());
        // no rate rows: factor 1, not found
        EXPECT_EQ(GetKurs(brenner, nullptr, u"USD"_s, D(2024, 7, 1), &found), 1);
        EXPECT_FALSE(found);
        QStringList texts;
        for (const TRecordedStatement &st : db.Recorded())
            texts.append(st.lines.join(u'\n'));
        // Also shows that the EUR call before added nothing and that each query is sent once.
        EXPECT_EQ(texts, (QStringList{c.list, c.rate}));
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

// A kind without a currency text gives a box and an empty list; the pointer is set all the same.
TEST_F(WaehrungSqlTest, KindWithoutCurrencyTextShowsItsMessage)
{
    SetCurrentDatasourceType(dtMSSQL);
    InitFirmen32(QString(), varFiBu, &db);
    GetCompanies();
    // the company list stays from the kind that has one
    SetCurrentDatasourceType(dtParadox);
    TWaehrungList *list = nullptr;
    GetWaehrungen(2, list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(
        u"MorvekFirmen32.DLL [DSN: Kardo]: Fehler bei der Abfrage der Währungstabelle\r\n\r\n"_s));
}

} // namespace
