/*
 * Checks how the tax keys of the master data are read, corrected, cached and narrowed to a
 * company. InitMWST32 hands over the database, GetMWSTTab delivers the list of the whole table,
 * and GetMWSTTabFirma picks from it the keys valid for a company at a date. Neither getter is
 * given a database, so both depend on the last InitMWST32 call, which also makes the next request
 * read the table again. One fixture runs against real SQLite and MariaDB tables. The other uses a
 * recording database, where the exact SQL text of each datasource kind and scripted result rows
 * can be checked.
 */
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Renders each entry as "company/key percent designation", so a whole list can be compared in one
// expectation, order included. The percentage is a number formatted by arg(), which gives "19" and
// "10.7" without trailing zeros. The designation has to be filled in last: it may contain a
// percent sign itself, and no later arg() can then mistake part of it for a placeholder.
QStringList keys(const TMWSTList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) {
        const TMWSTListItem &k = *list.Items(i);
        result.append(u"%1/%2 %3 %4"_s.arg(k.Firmennummer)
                          .arg(k.Schluessel)
                          .arg(k.Prozentsatz)
                          .arg(k.Bezeichnung));
    }
    return result;
}

// Returns the first match or -1. A key can occur several times for one company with different
// valid-from dates, and as the full list is sorted newest first, the hit there is the newest
// entry.
int indexOf(const TMWSTList &list, int firma, int schluessel)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Items(i)->Firmennummer == firma && list.Items(i)->Schluessel == schluessel)
            return i;
    }
    return -1;
}

// The pointer leads into the list, which keeps the item, so it must not be used once the list has
// been refilled. A missing key gives nullptr.
const TMWSTListItem *find(const TMWSTList &list, int firma, int schluessel)
{
    const int index = indexOf(list, firma, schluessel);
    return index < 0 ? nullptr : list.Items(index);
}

// Builds just as much of a company as the key selection is tested with: its number, and the flag
// that decides between its own keys and those of company 0.
std::unique_ptr<TFirmenListItem> mwstCompany(int number, bool crossCompanyKeys)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = number;
    item->UEBERGR_STEUERS = crossCompanyKeys;
    return item;
}

// ---- On the engines -------------------------------------------------------------------------

class MWSTReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // A fatal failure in SetUp keeps the test body from running, and GTEST_FAIL returns at once,
    // so InitMWST32 is reached only with an opened database.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitMWST32(u"MORVEK software AG\\Lumerantis"_s, varFiBu, &db);
    }

    // Starts from a null pointer, so a read that leaves the caller's pointer alone shows up as
    // null and not as an old list.
    TMWSTList *all()
    {
        TMWSTList *list = nullptr;
        GetMWSTTab(list);
        return list;
    }

    // Members are destroyed in reverse order: the engine goes first, while the database and the
    // builder it was opened with still exist.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Checks the full list against the seeded rows. The order matters beyond looks: entries 3 to 5 are
// the same key 0/1 with dates 2021, 2020 and 2007, and a search from the front meets the newest
// first.
TEST_P(MWSTReaderTest, ReadsEveryKeyNewestFirstAndMendsImpossibleValues)
{
    // Has to exist before the first read, because the corrections are traced while the table is
    // being read.
    TraceCapture trace;
    TMWSTList *list = all();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(MasterDataApp(), varFiBu);
    // by key, company descending, the newest valid-from date first
    EXPECT_EQ(keys(*list).mid(0, 8),
              (QStringList{u"2/1 16 Vorsteuer Senkung"_s, u"2/1 19 Vorsteuer allgemein"_s,
                           u"1/1 17 Brenner eigen"_s, u"0/1 19 Vorsteuer 19 %"_s,
                           u"0/1 16 Vorsteuer 16 %"_s, u"0/1 19 Vorsteuer 19 %"_s,
                           u"0/2 7 Vorsteuer 7 %"_s, u"0/2 5 Vorsteuer 5 %"_s}));
    ASSERT_EQ(list->Count(), 20);
    EXPECT_EQ(list->Items(3)->GueltigAb, D(2021, 1, 1));
    EXPECT_EQ(list->Items(4)->GueltigAb, D(2020, 7, 1));
    EXPECT_EQ(list->Items(5)->GueltigAb, D(2007, 1, 1));
    // (the SQLite driver keeps 15 digits)
    EXPECT_NEAR(list->Items(3)->RueckrechFaktor, 19.0 / 119, 1e-14);
    // GetSteuerFaktor takes a list index, not a key number, and returns the percentage divided by
    // 100: entry 3 has 19, giving 0.19.
    EXPECT_DOUBLE_EQ(list->GetSteuerFaktor(3), 0.19);
    EXPECT_DOUBLE_EQ(list->GetSteuerFaktor(4), 0.16);

    const TMWSTListItem *notDeductible = find(*list, 0, 4);
    ASSERT_NE(notDeductible, nullptr);
    // the designation is cut to 25 characters
    EXPECT_EQ(notDeductible->Bezeichnung, u"Vorsteuer 19 % nicht abzu"_s);
    EXPECT_TRUE(notDeductible->nichtAbzgfhg);
    EXPECT_FALSE(notDeductible->iH);
    EXPECT_TRUE(find(*list, 0, 5)->iH);
    // The base percentage is held as a factor, so 1.0 stands for 100 percent.
    EXPECT_DOUBLE_EQ(find(*list, 0, 5)->BasisEntgelt, 1.0);

    // a percentage above 100 and the known bad base percentage read as 0
    const TMWSTListItem *tooHigh = find(*list, 2, 6);
    // The stored 120 percent is replaced by 0, and the back-calculation factor is cleared with it
    // so that the two still agree.
    EXPECT_EQ(tooHigh->Prozentsatz, 0);
    EXPECT_EQ(tooHigh->RueckrechFaktor, 0);
    EXPECT_EQ(find(*list, 2, 7)->BasisEntgelt, 0);
    // Only the faulty base is cleared in key 7; its percentage of 19 stays. Key 8 shows that a
    // base of 2.020202 is left as it is.
    EXPECT_EQ(find(*list, 2, 7)->Prozentsatz, 19);
    EXPECT_DOUBLE_EQ(find(*list, 2, 8)->BasisEntgelt, 2.020202);
    // The index is needed here, not the item, for the GetSteuerFaktor call below. Exactly 100
    // percent is the upper limit that is still accepted, giving a factor of 1.0.
    const int hundred = indexOf(*list, 2, 10);
    ASSERT_GE(hundred, 0);
    EXPECT_EQ(list->Items(hundred)->Prozentsatz, 100);
    EXPECT_DOUBLE_EQ(list->GetSteuerFaktor(hundred), 1.0);
    // (the viewer link announces the process with settings records of its own)
    QStringList settings;
    for (const auto &r : trace.OfKind(tkSettings)) {
        if (r.text.startsWith(u"MWST"_s))
            settings.append(r.text);
    }
    // Two corrections, two records, in list order: key 6 comes before key 7. The second text
    // prints the base as 2,0, the value already turned into a factor.
    ASSERT_EQ(settings.size(), 2);
    EXPECT_EQ(settings[0],
              u"MWST Lesen: Firma=002 Schlüssel=006 Prozentsatz=120,0% korrigiert auf Null!"_s);
    EXPECT_EQ(settings[1],
              u"MWST Lesen: Firma=002 Schlüssel=007 BasisEntgelt=  2,0% korrigiert auf Null!"_s);

    // The lock depends on the date asked about: with a lock date of 31.12.2023 the key is locked
    // on 02.01.2024 but not on 30.12.2023. A lock date of 0 means that none is stored.
    const TMWSTListItem *locked = find(*list, 2, 9);
    EXPECT_TRUE(locked->Altteilsteuer);
    EXPECT_FALSE(find(*list, 2, 8)->Altteilsteuer);
    EXPECT_EQ(locked->Sperrdatum, D(2023, 12, 31));
    EXPECT_TRUE(locked->Gesperrt(D(2024, 1, 2)));
    EXPECT_FALSE(locked->Gesperrt(D(2023, 12, 30)));
    EXPECT_EQ(find(*list, 2, 8)->Sperrdatum, 0);
    // a stored date that names no day
    EXPECT_EQ(find(*list, 2, 12)->GueltigAb, 0);
}

// Checks the selection by company and date: for each key the newest entry whose valid-from date is
// not after the given date, followed by the split key 999. A company with its own keys gets
// nothing from company 0, which is why company 3 is left with 3/999 alone.
TEST_P(MWSTReaderTest, KeysOfACompanyAtADate)
{
    const auto hofmann = mwstCompany(2, false);
    const auto brenner = mwstCompany(1, true);
    const auto schaefer = mwstCompany(3, false);
    // The keys of company 2 that are the same at every date tested. Key 12 is among them even for
    // 2015, since its unreadable valid-from date became 0 and so lies before any date. Key 9 stays
    // in although it is locked, so a lock does not remove a key from the selection.
    const QStringList hofmannKeys = {u"2/3 0 steuerfrei"_s,
                                     u"2/6 0 Prozent zu hoch"_s,
                                     u"2/7 19 Basis 202,02"_s,
                                     u"2/8 19 Basis 202,0202"_s,
                                     u"2/9 10.7 Altteilsteuer gesperrt"_s,
                                     u"2/10 100 Hundert Prozent"_s,
                                     u"2/12 13 Datum kaputt"_s,
                                     u"2/999 0 Aufteilung"_s};
    // Adding 0.99 to a date means about 23:45 on that day, so 30.06.2020 late in the evening still
    // gets the 19 percent entry and not the one from 01.07.2020. For 2099 key 11 joins in, between
    // key 10 and key 12; mid(0, 6) ends after key 10. Before 2007 no key of company 0 is valid
    // yet, and only 0/999 remains. The split key carries the company whose keys were used, hence 0
    // for company 1.
    const struct
    {
        const TFirmenListItem *firma;
        TDateTime date;
        QStringList expected;
    } cases[] = {
        {hofmann.get(), D(2015, 3, 15), QStringList{u"2/1 19 Vorsteuer allgemein"_s} + hofmannKeys},
        // a valid-from date equal to the date counts
        {hofmann.get(), D(2020, 7, 1), QStringList{u"2/1 16 Vorsteuer Senkung"_s} + hofmannKeys},
        {hofmann.get(), D(2020, 6, 30) + 0.99,
         QStringList{u"2/1 19 Vorsteuer allgemein"_s} + hofmannKeys},
        {hofmann.get(), D(2099, 1, 1),
         QStringList{u"2/1 16 Vorsteuer Senkung"_s} + hofmannKeys.mid(0, 6) +
             QStringList{u"2/11 25 erst ab 2099"_s} + hofmannKeys.mid(6)},
        // the cross-company keys, and never the company's own
        {brenner.get(),
         D(2024, 5, 15),
         {u"0/1 19 Vorsteuer 19 %"_s, u"0/2 7 Vorsteuer 7 %"_s, u"0/3 0 steuerfrei"_s,
          u"0/4 19 Vorsteuer 19 % nicht abzu"_s, u"0/5 19 Reverse Charge i.H."_s,
          u"0/999 0 Aufteilung"_s}},
        {brenner.get(),
         D(2020, 8, 15),
         {u"0/1 16 Vorsteuer 16 %"_s, u"0/2 5 Vorsteuer 5 %"_s, u"0/3 0 steuerfrei"_s,
          u"0/4 19 Vorsteuer 19 % nicht abzu"_s, u"0/5 19 Reverse Charge i.H."_s,
          u"0/999 0 Aufteilung"_s}},
        {brenner.get(), D(2006, 12, 31), {u"0/999 0 Aufteilung"_s}},
        {schaefer.get(), D(2024, 5, 15), {u"3/999 0 Aufteilung"_s}},
    };
    TMWSTList *previous = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firma->Firmennummer << " " << c.date);
        TMWSTList *list = nullptr;
        GetMWSTTabFirma(list, *c.firma, c.date);
        ASSERT_NE(list, nullptr);
        // Must be compared within the pass, as the next call refills the same list.
        EXPECT_EQ(keys(*list), c.expected);
        // one list, refilled by each call, apart from the list of every key
        if (previous) {
            EXPECT_EQ(list, previous);
        }
        EXPECT_NE(list, all());
        previous = list;
    }
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Changes the table behind the reader's back to show that the list comes from memory until
// InitMWST32 is called.
TEST_P(MWSTReaderTest, TableIsReadOnceUntilTheNextInit)
{
    TMWSTList *list = all();
    ASSERT_EQ(list->Count(), 20);
    // The table name is taken from the builder because it depends on the engine.
    db.Execute(u"DELETE FROM "_s + builder.Table(u"ANSTS"_s).Name(engine.Kind) +
               u" WHERE Firmennummer = 2"_s);
    EXPECT_EQ(all(), list);
    EXPECT_EQ(list->Count(), 20);
    InitMWST32(QString(), varKoRe, &db);
    EXPECT_EQ(MasterDataApp(), varKoRe);
    // Ten of the 20 rows belonged to company 2: key 1 twice and the keys 3 and 6 to 12 once each.
    // The new read therefore finds 10.
    EXPECT_EQ(all()->Count(), 10);
}

// Dropping the table makes the query fail on a connection that works, which is a different case
// from a database that is not connected: here the caller does get a list, an empty one.
TEST_P(MWSTReaderTest, FailedReadIsReportedAndKeepsAnEmptyList)
{
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"ANSTS"_s).Name(engine.Kind));
    TMWSTList *list = all();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    // Only the start is compared, since the driver's own message follows the blank line and
    // differs between the engines.
    EXPECT_TRUE(boxes[0].startsWith(u"GetMwStTab(): [DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Mehrwertsteuerdatei\r\n\r\n"_s))
        << boxes[0].toStdString();
    // the message ends the box; the statement is in the trace
    EXPECT_FALSE(boxes[0].contains(u"SELECT"_s, Qt::CaseInsensitive));
    const auto errors = trace.OfKind(tkErrorSQL);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.back().text.startsWith(u"uMORVEKMWST32.GetMWSTTab: "_s));
    EXPECT_TRUE(errors.back().detail.contains(u"ORDER BY"_s, Qt::CaseInsensitive));

    // the empty list is kept: no second box, and a company gets the split key alone
    const auto hofmann = mwstCompany(2, false);
    TMWSTList *ofCompany = nullptr;
    GetMWSTTabFirma(ofCompany, *hofmann, D(2024, 5, 15));
    EXPECT_EQ(keys(*ofCompany), QStringList{u"2/999 0 Aufteilung"_s});
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
}

// Runs each test of the fixture once per engine and appends the engine's name to the test name.
// gtest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, MWSTReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Exact SQL texts through the recording runner ----------------------------------------------

class MWSTSqlTest : public testing::Test
{
protected:
    void SetUp() override { SuiteEngine::OpenRecording(db); }

    // Returns the statements that one fresh read sends for the given kind. The kind must be set
    // before the read, because the SQL text depends on it. InitMWST32 drops the list of the
    // previous kind; without it a second run would send nothing. Earlier statements are cleared so
    // that the result holds this read alone.
    QStringList run(TDatasourceType kind)
    {
        SetCurrentDatasourceType(kind);
        db.ClearRecorded();
        InitMWST32(QString(), varFiBu, &db);
        TMWSTList *list = nullptr;
        GetMWSTTab(list);
        QStringList texts;
        for (const TRecordedStatement &st : db.Recorded())
            texts.append(st.lines.join(u'\n'));
        return texts;
    }

    TDatabase db;
};

// Comparing with a list of one text also proves that a read sends exactly one statement. Spacing
// counts, including the three blanks before the base percentage column.
TEST_F(MWSTSqlTest, QueryOfEachKind)
{
    const QString suite =
        u"SELECT FIRMENNUMMER, STEUER_NR, GUELTIG_AB_DATUM, STEUER_PROZ, BEZEICHNUNG, "
        u"RUECKRECHNUNGSFAKTOR, STEUERART,   ENTGELT_PROZ, ALTTEILSTEUER_SZ, SPERRDATUM, "
        u"SPERRMERKER FROM ANSTS ORDER BY STEUER_NR, FIRMENNUMMER desc, GUELTIG_AB_DATUM"_s;
    const QString sql =
        u"SELECT Firmennummer, Steuersatznummer, Gueltig_ab_Dat_umg, Steuerprozentsatz, "
        u"Bezeichnung, Rueckrech_Faktor, Steuerart,   Entgelt_Proz, Altteilsteuer_SZ, Sperrdatum, "
        u"Sperr_KZ FROM Steuersatz ORDER BY Steuersatznummer, Firmennummer desc, "
        u"Gueltig_ab_Dat_umg"_s;
    // These kinds get the back-calculation factor multiplied by 10000000000, so the reader has to
    // divide it again after fetching.
    const QString upper =
        u"SELECT Firmennummer, Steuersatznummer, Gueltig_ab_Dat_umg, Steuerprozentsatz, "
        u"Bezeichnung, Rueckrech_Faktor*10000000000, Steuerart,   Entgelt_Proz, "
        u"Altteilsteuer_SZ, Sperrdatum, Sperr_KZ FROM STEUERSATZ ORDER BY STEUERSATZNUMMER, "
        u"FIRMENNUMMER desc, GUELTIG_AB_DAT_UMG"_s;
    const struct
    {
        TDatasourceType kind;
        QString sql;
    } cases[] = {
        {dtISAM, suite}, {dtISAMp, suite},     {dtTransoft, suite}, {dtTransoftServer, suite},
        {dtMSSQL, sql},  {dtMSSQLNative, sql}, {dtDB2, sql},        {dtDB2native, sql},
        {dtMySQL, sql},  {dtORACLE, upper},    {dtInformix, upper}, {dtOracleNative, upper},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        EXPECT_EQ(run(c.kind), QStringList{c.sql});
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

TEST_F(MWSTSqlTest, KindsWithoutTextShowTheErrorBoxOnceAndKeepAnEmptyList)
{
    for (TDatasourceType kind : {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3,
                                 dtInformixNative, dtUnknown}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        // Boxes collect across passes, so they are cleared here to let each kind be checked for
        // exactly one.
        TestSupport::Responder().Reset();
        // The failing read happens inside run(). The GetMWSTTab call after it must be served from
        // the kept empty list, or a second box would be counted below.
        EXPECT_TRUE(run(kind).isEmpty());
        TMWSTList *list = nullptr;
        GetMWSTTab(list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), 0);
        const QStringList boxes = TestSupport::Responder().Texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(
            u"GetMwStTab(): [DSN: Kardo]: Fehler bei der Abfrage der Mehrwertsteuerdatei\r\n\r\n"_s))
            << boxes[0].toStdString();
    }
}

TEST_F(MWSTSqlTest, ScaledFactorOfTheUpperCaseKindsIsScaledBack)
{
    // The fields stand in the order of the select list, but their names match none of its columns,
    // so the reader has to fetch the values by position.
    const QList<TFieldDef> fields = {
        {u"F"_s, ftInteger},    {u"S"_s, ftInteger}, {u"G"_s, ftInteger},   {u"P"_s, ftFloat},
        {u"B"_s, ftString, 30}, {u"R"_s, ftFloat},   {u"A"_s, ftString, 1}, {u"E"_s, ftFloat},
        {u"T"_s, ftString, 1},  {u"D"_s, ftInteger}, {u"K"_s, ftString, 1}};
    // The valid-from date is stored as 99999999 minus the date, which makes an ascending sort put
    // the newest first: 20070101 becomes 79929898, while 20210101 would be the smaller 79789898.
    // The lock date is stored plainly. The factor is 19/119 times 10000000000.
    const QVariantList row = {0,
                              1,
                              99999999 - 20070101,
                              19.0,
                              u"Vorsteuer"_s,
                              1596638655.4621849,
                              u"1"_s,
                              100.0,
                              u"0"_s,
                              20231231,
                              u"0"_s};
    for (TDatasourceType kind : {dtORACLE, dtMSSQL}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        // Queued before run(), which does the reading; GetMWSTTab afterwards returns the list
        // already filled.
        db.QueueResult(TScriptedResult::Rows(fields, {row}));
        run(kind);
        TMWSTList *list = nullptr;
        GetMWSTTab(list);
        ASSERT_EQ(list->Count(), 1);
        const TMWSTListItem &k = *list->Items(0);
        // The same raw value is divided only for the kind whose query multiplied it. For dtMSSQL
        // it has to arrive unchanged.
        if (kind == dtORACLE)
            EXPECT_NEAR(k.RueckrechFaktor, 19.0 / 119, 1e-12);
        else
            EXPECT_EQ(k.RueckrechFaktor, 1596638655.4621849);
        EXPECT_EQ(k.GueltigAb, D(2007, 1, 1));
        EXPECT_TRUE(k.iH);
        EXPECT_EQ(k.Sperrdatum, D(2023, 12, 31));
    }
}

// With a database that was named but never opened, the caller's pointer is left as it was and
// nothing is cached, so the message appears again on each request.
TEST_F(MWSTSqlTest, NotConnectedDatabaseReadsNothingAndKeepsTheList)
{
    SetCurrentDatasourceType(dtTransoft);
    TDatabase closed;
    closed.SetDatabaseName(u"dbMORVEK"_s);
    closed.SetKeepConnection(true);
    InitMWST32(QString(), varFiBu, &closed);
    // Pointing at a local list makes an untouched pointer visible; a null start could not be told
    // from a pointer set to null.
    TMWSTList marker;
    TMWSTList *list = &marker;
    GetMWSTTab(list);
    EXPECT_EQ(list, &marker);
    // each request tries again
    GetMWSTTab(list);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"GetMwStTab(): [DSN: Kardo]: Database not connected!"_s,
                           u"GetMwStTab(): [DSN: Kardo]: Database not connected!"_s}));
    // the company's list then holds the split key alone
    const auto firma = mwstCompany(4, false);
    // Here the pointer does change: it leaves the marker for the company's list, which is filled
    // even though no table could be read.
    GetMWSTTabFirma(list, *firma, D(2024, 5, 15));
    EXPECT_EQ(keys(*list), QStringList{u"4/999 0 Aufteilung"_s});
}

} // namespace
