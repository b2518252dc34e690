/*
 * Checks how a company's payment terms are read, cached and turned into due dates. InitZahlkond32
 * hands over the database, and GetZahlkondTab then delivers one list that begins with a built-in
 * term 0 and holds the terms of the company last asked for. Another company or a new
 * InitZahlkond32 call makes it read again. Companies flagged for cross-company terms get those of
 * company 0 under their own number. As with the tax keys, one fixture works on real engines and
 * the other on a recording database that exposes the SQL texts.
 */
#include "masterdata/uMorvekZahlkond32.h"
#include "masterdata/MasterDataReader.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/SysUtils.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The due date methods return 0 when a term has no such date; "-" keeps that apart from a real
// date in the expectations.
QString zahlkondDateText(TDateTime d)
{
    return d == 0 ? u"-"_s : FormatDateTime(u"dd.mm.yyyy"_s, d);
}

// Renders each entry as "company/key matchcode" in list order. The matchcode is filled in last, so
// a percent sign in it cannot be taken for a placeholder.
QStringList terms(const TZahlkondList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) {
        const TZahlkondListItem &t = *list.Items(i);
        result.append(u"%1/%2 %3"_s.arg(t.Firmennummer).arg(t.Schluessel).arg(t.Matchcode));
    }
    return result;
}

// ---- On the engines -------------------------------------------------------------------------

class ZahlkondReaderTest : public testing::TestWithParam<const char *>
{
protected:
    // As GTEST_FAIL leaves the method and keeps the test body from running, the reader is set up
    // only when the engine could be opened.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitZahlkond32(u"MORVEK software AG\\Lumerantis"_s, varFiBu, &db);
    }

    // The list belongs to the reader and is shared between calls: reading another company changes
    // the contents behind pointers returned earlier.
    TZahlkondList *read(int firma)
    {
        TZahlkondList *list = nullptr;
        GetZahlkondTab(list, firma);
        return list;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Checks the fields of company 1 and then the due dates calculated from them, so that a field read
// into the wrong place also shows in the dates.
TEST_P(ZahlkondReaderTest, ReadsTheCompanysTermsAfterTheBuiltInOne)
{
    TZahlkondList *list = read(1);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    // the deleted term 5 is left out; texts are cut to their lengths
    EXPECT_EQ(terms(*list), (QStringList{u"1/0 sofort fällig"_s, u"1/1 NETTO30"_s,
                                         u"1/2 3/8 2/14 N30"_s, u"1/3 VALUTA60 AB WERTSTEL"_s,
                                         u"1/4 MONATSENDE"_s, u"1/6 ULTIMO FOLGEMONAT"_s}));
    EXPECT_EQ(list->Items(0)->Bezeichnung, u"sofort fällig"_s);
    const TZahlkondListItem &discounts = *list->Items(2);
    // Cut after 50 characters, in the middle of "netto"; the matchcode of term 3 above ends after
    // 20.
    EXPECT_EQ(discounts.Bezeichnung, u"8 Tage 3 % Skonto, 14 Tage 2 % Skonto, 30 Tage net"_s);
    EXPECT_EQ(discounts.SkontoTage, 8);
    EXPECT_EQ(discounts.SkontoProzent, 3.0f);
    EXPECT_EQ(discounts.Skonto2Tage, 14);
    EXPECT_EQ(discounts.Skonto2Prozent, 2.0f);
    EXPECT_EQ(discounts.NettoTage, 30);
    EXPECT_EQ(discounts.Bezugsdatum, bezdatBeleg);
    EXPECT_EQ(list->Items(3)->Bezugsdatum, bezdatValuta);
    // The fixed days are kept as floats whose fraction matters. For the invoice of 31.01.2024
    // below, 31.0 gives 31.01.2024, while 10.001 gives 10.02.2024.
    EXPECT_EQ(list->Items(4)->NettoStichtag, 31.0f);
    EXPECT_EQ(list->Items(4)->SkontoStichtag, 10.001f);

    // the due dates the terms give an invoice of 31.01.2024 with value date 15.02.2024
    const struct
    {
        int key;
        const char16_t *skonto, *skonto2, *netto;
    } cases[] = {
        {0, u"-", u"-", u"31.01.2024"},
        {1, u"-", u"-", u"01.03.2024"},
        {2, u"08.02.2024", u"14.02.2024", u"01.03.2024"},
        {3, u"-", u"-", u"15.04.2024"},
        {4, u"10.02.2024", u"-", u"31.01.2024"},
        {6, u"-", u"-", u"29.02.2024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Looked up by number, because position and number drift apart: the deleted term 5 puts
        // term 6 at index 5.
        const int index = list->IndexOf(1, c.key);
        ASSERT_GE(index, 0);
        const TZahlkondListItem &t = *list->Items(index);
        EXPECT_EQ(zahlkondDateText(t.SkontoFaellig(D(2024, 1, 31), D(2024, 2, 15))),
                  QString::fromUtf16(c.skonto));
        EXPECT_EQ(zahlkondDateText(t.Skonto2Faellig(D(2024, 1, 31), D(2024, 2, 15))),
                  QString::fromUtf16(c.skonto2));
        EXPECT_EQ(zahlkondDateText(t.NettoFaellig(D(2024, 1, 31), D(2024, 2, 15))),
                  QString::fromUtf16(c.netto));
    }
}

// The terms come from the rows of company 0 but are entered under company 2. Callers therefore
// search with the company's own number, and a search for company 0 finds nothing.
TEST_P(ZahlkondReaderTest, CompanyWithCrossCompanyTermsGetsThoseOfCompanyZeroAsItsOwn)
{
    TZahlkondList *list = read(2);
    EXPECT_EQ(terms(*list), (QStringList{u"2/0 sofort fällig"_s, u"2/1 NETTO30"_s,
                                         u"2/2 2/10 N30"_s, u"2/3 15. FOLGEMONAT"_s}));
    // These lookups have to come before read(3) below, which refills the same list for company 3.
    const int index = list->IndexOf(2, 3);
    ASSERT_EQ(index, 3);
    // The value date is passed as 0 here, as this term needs only the invoice date: 20.01.2024
    // leads to the 15th of the following month.
    EXPECT_EQ(list->Items(index)->NettoFaellig(D(2024, 1, 20), 0), D(2024, 2, 15));
    EXPECT_EQ(list->IndexOf(0, 3), -1);

    // a company without terms has the built-in one
    EXPECT_EQ(terms(*read(3)), QStringList{u"3/0 sofort fällig"_s});
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Only the last company is remembered. The deleted rows stay visible for company 1 until company 3
// has been read in between, because that replaces the list.
TEST_P(ZahlkondReaderTest, ReadAgainOnlyForAnotherCompany)
{
    TZahlkondList *list = read(1);
    ASSERT_EQ(list->Count(), 6);
    // Table and key column are named differently on MySQL, so the statement is put together per
    // engine. Terms 3, 4 and 6 go, leaving the built-in term and terms 1 and 2.
    db.Execute(u"DELETE FROM "_s + builder.Table(u"ANZAK"_s).Name(engine.Kind) +
               u" WHERE Firmennummer = 1 AND "_s +
               (engine.Kind == dtMySQL ? u"Zahl_Kond_Nummer"_s : u"KONDITIONS_NR"_s) + u" > 2"_s);
    EXPECT_EQ(read(1), list);
    EXPECT_EQ(list->Count(), 6);
    EXPECT_EQ(read(3)->Count(), 1);
    EXPECT_EQ(read(1), list);
    EXPECT_EQ(terms(*list),
              (QStringList{u"1/0 sofort fällig"_s, u"1/1 NETTO30"_s, u"1/2 3/8 2/14 N30"_s}));
    InitZahlkond32(QString(), varKoRe, &db);
    EXPECT_EQ(MasterDataApp(), varKoRe);
    EXPECT_EQ(read(1)->Count(), 3);
}

// A failed read still counts as the read for that company: the built-in term is kept and no second
// attempt follows until the company changes.
TEST_P(ZahlkondReaderTest, FailedReadLeavesTheBuiltInTermForThatCompany)
{
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"ANZAK"_s).Name(engine.Kind));
    EXPECT_EQ(terms(*read(1)), QStringList{u"1/0 sofort fällig"_s});
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    // Compared only up to the blank line, after which the engine's own error text begins.
    EXPECT_TRUE(boxes[0].startsWith(u"MorvekZahlKond32.DLL [DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Zahlungskonditionen\r\n\r\n"_s))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(u"SELECT"_s, Qt::CaseInsensitive));
    const auto errors = trace.OfKind(tkErrorSQL);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.back().text.startsWith(u"uMORVEKZahlkond32.GetZahlkondTab: "_s));
    EXPECT_TRUE(errors.back().detail.contains(u"FIRMENNUMMER = :FIRMA"_s, Qt::CaseInsensitive));
    // kept for the company until another one is asked for
    EXPECT_EQ(read(1)->Count(), 1);
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
    // Another company means another query, which fails in turn and brings the second box.
    EXPECT_EQ(read(2)->Count(), 1);
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ZahlkondReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Exact SQL texts through the recording runner ----------------------------------------------

class ZahlkondSqlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SuiteEngine::OpenRecording(db);
        // company 7 uses the cross-company terms
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            if (st.text.startsWith(u"SELECT * FROM"_s)) {
                const int firma = st.Param(u"FIRMA"_s).toInt();
                return TScriptedResult::Rows(
                    {{u"UEBERGR_ZAHLKOND"_s, ftString, 1}, {u"UEBERGR_ZAHL_KOND"_s, ftString, 1}},
                    {{firma == 7 ? u"1"_s : u"0"_s, firma == 7 ? u"1"_s : u"0"_s}});
            }
            return std::nullopt;
        });
    }

    // The statements on the terms table with the company bound to them.
    QStringList run(TDatasourceType kind, int firma)
    {
        SetCurrentDatasourceType(kind);
        db.ClearRecorded();
        InitZahlkond32(QString(), varFiBu, &db);
        TZahlkondList *list = nullptr;
        GetZahlkondTab(list, firma);
        QStringList texts;
        for (const TRecordedStatement &st : db.Recorded()) {
            // The company record query is recorded too and is left out here. The bound company is
            // added to the text because the SQL shows only :FIRMA and would look the same for
            // company 7 and company 0.
            if (!st.text.startsWith(u"SELECT * FROM"_s))
                texts.append(st.lines.join(u'\n') + u" | FIRMA="_s +
                             st.Param(u"FIRMA"_s).toString());
        }
        return texts;
    }

    TDatabase db;
};

// The kinds differ in how a term that is not deleted is recognised: deletion date 0, NULL, or
// either of them for MySQL. The blank at the end belongs to the compared text.
TEST_F(ZahlkondSqlTest, QueryOfEachKind)
{
    const QString suite =
        u"SELECT FIRMENNUMMER, KONDITIONS_NR, MATCHCODE, BEZEICHNUNG, SKONTO1_TG, SKONTO1_STICHTG, "
        u"SKONTO1_PROZENT, NETTO_TG, NETTO_STICHTG, SZ_BEZUGSDATUM,  SKONTO2_TG, SKONTO2_STICHTG, "
        u"SKONTO2_PROZENT FROM ANZAK WHERE FIRMENNUMMER = :FIRMA AND LOESCHDATUM = 0 "_s;
    const QString select =
        u"SELECT Firmennummer, Zahl_Kond_Nummer, Matchcode, Bezeichnung, Skonto1_Tage, "
        u"Skonto1_Stichtag, Skonto1_Proz, Netto_Faellig_Tage, Netto_Stichtag, Bezugsdatum_SZ,  "
        u"Skonto2_Tage, Skonto2_Stichtag, Skonto2_Proz FROM Zahlungskondition WHERE Firmennummer = "
        u":FIRMA"_s;
    const QString sql = select + u" AND Loeschdatum IS NULL "_s;
    const QString mysql = select + u" AND (Loeschdatum IS NULL or Loeschdatum=0) "_s;
    // Company 7 has the cross-company flag, so its query must be bound to 0, while company 4 is
    // bound to itself.
    const struct
    {
        TDatasourceType kind;
        int firma;
        QString expected;
    } cases[] = {
        {dtISAM, 4, suite + u" | FIRMA=4"_s},      {dtISAMp, 4, suite + u" | FIRMA=4"_s},
        {dtTransoft, 7, suite + u" | FIRMA=0"_s},  {dtTransoftServer, 4, suite + u" | FIRMA=4"_s},
        {dtMSSQL, 7, sql + u" | FIRMA=0"_s},       {dtORACLE, 4, sql + u" | FIRMA=4"_s},
        {dtInformix, 4, sql + u" | FIRMA=4"_s},    {dtOracleNative, 4, sql + u" | FIRMA=4"_s},
        {dtMSSQLNative, 4, sql + u" | FIRMA=4"_s}, {dtDB2, 4, sql + u" | FIRMA=4"_s},
        {dtDB2native, 4, sql + u" | FIRMA=4"_s},   {dtMySQL, 7, mysql + u" | FIRMA=0"_s},
        {dtMySQL, 4, mysql + u" | FIRMA=4"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        EXPECT_EQ(run(c.kind, c.firma), QStringList{c.expected});
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

TEST_F(ZahlkondSqlTest, KindsWithoutTextShowTheErrorBoxAndKeepTheBuiltInTerm)
{
    for (TDatasourceType kind : {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3,
                                 dtInformixNative, dtUnknown}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        // Without clearing the boxes, those of the previous kinds would be counted again.
        TestSupport::Responder().Reset();
        run(kind, 4);
        TZahlkondList *list = nullptr;
        // Asks for the same company as run() did, so the kept list answers and the count of one
        // box still holds.
        GetZahlkondTab(list, 4);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(terms(*list), QStringList{u"4/0 sofort fällig"_s});
        const QStringList boxes = TestSupport::Responder().Texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(u"MorvekZahlKond32.DLL [DSN: Kardo]: Fehler bei der "
                                        u"Abfrage der Zahlungskonditionen\r\n\r\n"_s))
            << boxes[0].toStdString();
    }
}

// A first read through the connected database shows that the reader works. After the switch to a
// database that was never opened, both calls must report the problem and leave the caller's
// pointer on the marker, with no built-in term offered instead.
TEST_F(ZahlkondSqlTest, ConnectionIsCheckedOnEveryCall)
{
    SetCurrentDatasourceType(dtTransoft);
    InitZahlkond32(QString(), varFiBu, &db);
    TZahlkondList *list = nullptr;
    GetZahlkondTab(list, 4);
    ASSERT_NE(list, nullptr);

    TDatabase closed;
    closed.SetDatabaseName(u"dbMORVEK"_s);
    closed.SetKeepConnection(true);
    InitZahlkond32(QString(), varFiBu, &closed);
    TZahlkondList marker;
    TZahlkondList *kept = &marker;
    GetZahlkondTab(kept, 4);
    GetZahlkondTab(kept, 4);
    EXPECT_EQ(kept, &marker);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"MorvekZahlkond32.DLL: Database not connected!"_s,
                           u"MorvekZahlkond32.DLL: Database not connected!"_s}));
}

} // namespace
