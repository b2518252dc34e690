/*
 * Checks how the cost objects and value lines of the cost accounting are read, in two ways. The
 * engine tests fill a seeded database on SQLite or MariaDB, read it through GetKSTTab and GetWZTab
 * and compare the lists rendered as text; the SQL tests record the statements and compare them
 * character by character, so a changed blank or line break already fails. InitKST32 comes before
 * the reads, because it gives the reader its application and database and drops the list kept from
 * earlier reads. Message boxes land in the shared Responder and trace lines in a TraceCapture,
 * where the tests look them up.
 */
#include "masterdata/uMorvekKST32.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// "company/number kind matchcode|designation", "<" when it has superiors, ">" when it is one
QStringList objects(const TKSTList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) {
        const TKSTListItem &k = *list.Items(i);
        // A cost object with KST -1 has no number and is shown by its KSTAlpha text, as in
        // "2/KTR-A100 2 A100|Anlagenbau Nord". A summing key other than 0 adds " S" and the key,
        // so "Firmensumme S5" is the designation Firmensumme with key 5. An empty QString still
        // uses up its placeholder, which keeps the later ones in step.
        result.append(
            u"%1/%2 %3 %4|%5%6%7%8"_s.arg(k.Firmennummer)
                .arg(k.KST == -1 ? k.KSTAlpha : QString::number(k.KST))
                .arg(k.Satzart)
                .arg(k.Matchcode, k.Bezeichnung)
                .arg(k.HatUebergeordKST ? u" <"_s : QString())
                .arg(k.HatUntergeordKST ? u" >"_s : QString())
                .arg(k.SummenbildungSZ ? u" S"_s + QString::number(k.SummenbildungSZ) : QString()));
    }
    return result;
}

// A koReMaster of -1 means that the company names no cost-accounting master company: GetKSTTab
// then reads designations instead of cost objects, and GetWZTab gives an empty list. koReSatzart
// says whether a designation's number is split into number and record kind.
std::unique_ptr<TFirmenListItem> company(int number, int koReMaster, bool koReSatzart)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = number;
    item->KOREStammFirma = koReMaster;
    item->KORESatzart = koReSatzart;
    return item;
}

// ---- On the engines -------------------------------------------------------------------------

class KSTReaderTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // GTEST_FAIL leaves SetUp at once, so InitKST32 is not reached without an open database,
        // and GoogleTest does not run the test body after a fatal failure here. A missing server
        // shows as a failed test, not as a skipped one.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // The reader goes on working with the address of db, so db has to live as long as reads
        // are made.
        InitKST32(u"MORVEK software AG\\Lumerantis"_s, varFiBu, &db);
    }

    // The pointer starts as nullptr, so a list that comes back was set by the reader. It stays the
    // reader's list: the same object is handed out again and refilled for another key, so a test
    // must not delete it or expect old contents after such a read.
    TKSTList *costObjects(const TFirmenListItem *firma, bool statistical = false)
    {
        TKSTList *list = nullptr;
        GetKSTTab(firma, list, statistical);
        return list;
    }
    TKSTList *valueLines(const TFirmenListItem *firma)
    {
        TKSTList *list = nullptr;
        GetWZTab(firma, list);
        return list;
    }

    // Companies 1 and 5 both name company 1 as master and so share one read. Companies 2 and 3
    // name none and differ in the last flag, which decides how a designation's number is split.
    const std::unique_ptr<TFirmenListItem> koRe1 = company(1, 1, true);
    const std::unique_ptr<TFirmenListItem> koRe5 = company(5, 1, true);
    const std::unique_ptr<TFirmenListItem> fiBu2 = company(2, -1, false);
    const std::unique_ptr<TFirmenListItem> fiBu3 = company(3, -1, true);
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// The order is by composed number, record kind * 100000000 + number: 400004711 is kind 4, number
// 4711. FERTIGUNG counts as a superior because PERSONAL names it in its second slot, after
// VERWALTUNG.
const QStringList kBrennerObjects = {
    u"1/100001000 1 VERWALTUNG|Verwaltung >"_s,
    u"1/100001100 1 BUCHHALTUNG|Buchhaltung und Controlling <"_s,
    u"1/100001200 1 PERSONAL|Personal <"_s,
    u"1/100001300 1 ALTBAU|Altbau"_s,
    u"1/100002000 1 FERTIGUNG|Fertigung >"_s,
    u"1/200000010 2 STAHLBAU|Stahlbau >"_s,
    u"1/200000020 2 METALLBAU|Metallbau <"_s,
    u"1/300000001 3 KRAN1|Kran 1 Halle Nord"_s,
    u"1/400004711 4 AUFTRAG4711|Auftrag Müller"_s,
};

TEST_P(KSTReaderTest, CostObjectsOfTheCostAccountingWithTheirHierarchy)
{
    // Has to exist before the read, since the trace lines checked at the end are written while the
    // list is being filled.
    TraceCapture trace;
    TKSTList *list = costObjects(koRe1.get());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    // the statistical cost object is left out
    EXPECT_EQ(objects(*list), kBrennerObjects);

    // The lookup takes the company stored in the item and the composed number, so number 1200 of
    // kind 1 is Kind + 1200, or 100001200.
    const TKSTListItem *personal = list->FindItem(1, Kind + 1200);
    ASSERT_NE(personal, nullptr);
    // the superiors packed from the first slot
    EXPECT_EQ(personal->UebergeordKST, (std::array<int, 5>{Kind + 1000, Kind + 2000, 0, 0, 0}));
    EXPECT_EQ(personal->Gruppenschl1, 1);
    EXPECT_EQ(personal->Gruppenschl2, 2);
    EXPECT_EQ(personal->Hirarchiestufe, 2);
    EXPECT_EQ(personal->Freigabedatum, D(2010, 1, 1));
    EXPECT_EQ(personal->Bereich(), koreKST);
    EXPECT_EQ(personal->Sperrdatum, 0);
    // A lock date in the past locks the cost object, here 30 June 2023 seen from 1 January 2024.
    // The 0 checked just above is the value of an object without lock date.
    const TKSTListItem *locked = list->FindItem(1, Kind + 1300);
    EXPECT_EQ(locked->Sperrdatum, D(2023, 6, 30));
    EXPECT_TRUE(locked->IsLocked(D(2024, 1, 1)));
    EXPECT_EQ(list->FindItem(1, 4 * Kind + 4711)->Bereich(), koreAUF);
    // another company with the same cost-accounting master company finds them too
    EXPECT_EQ(list->FindItem(5, Kind + 1000), nullptr);

    EXPECT_TRUE(
        trace.Has(tkGetData, u"uMORVEKKST32.GetKSTTab: Table [KST_KTR_GER_AUFTR] Firma [1]"_s));
    // This line and the next enclose the step that marks the superiors with HatUntergeordKST. The
    // following test takes their absence as the sign that the step was left out.
    EXPECT_TRUE(
        trace.Has(tkProfiling, u"uMORVEKKST32.GetKSTTab: Auflösen der Untergeordneten KST"_s));
    EXPECT_TRUE(trace.Has(tkProfiling,
                          u"uMORVEKKST32.GetKSTTab: Auflösen der Untergeordneten KST - beendet"_s));
}

TEST_P(KSTReaderTest, StatisticalOnRequestAndSubordinatesOnlyWhenWanted)
{
    TKSTList *withStatistical = costObjects(koRe1.get(), true);
    ASSERT_EQ(withStatistical->Count(), 10);
    // The statistical object makes ten out of the nine. Its number 100009000 sorts behind the five
    // other objects of kind 1 and before 200000010, hence index 5.
    EXPECT_EQ(objects(*withStatistical)[5], u"1/100009000 1 STATISTIK|Statistik Fläche"_s);
    // the switch is not part of what the list is kept for
    EXPECT_EQ(costObjects(koRe1.get(), false)->Count(), 10);

    SetUntergeordneteKSTNichtAuswerten(true);
    // Drops the kept list. Without this call the ten objects read above would come back, marks
    // included, and the switch set one line earlier would have no visible effect.
    InitKST32(QString(), varFiBu, &db);
    TraceCapture trace;
    // The " >" mark comes from resolving the subordinates, so it goes when that step is switched
    // off. The " <" mark stays, because it needs no more than the superiors named in the object's
    // own row.
    QStringList unmarked = kBrennerObjects;
    for (QString &line : unmarked)
        line.remove(u" >"_s);
    EXPECT_EQ(objects(*costObjects(koRe1.get())), unmarked);
    EXPECT_TRUE(trace.OfKind(tkProfiling).empty());
}

TEST_P(KSTReaderTest, CompaniesOfOneCostAccountingMasterCompanyShareOneRead)
{
    TKSTList *list = costObjects(koRe1.get());
    ASSERT_EQ(list->Count(), 9);
    // Empties the table behind the reader's back. If company 5 caused a read of its own, its list
    // would now be empty; the same pointer with the old nine objects shows that the key is the
    // master company, not the company asked for.
    db.Execute(u"DELETE FROM "_s + builder.Table(u"KRKST"_s).Name(engine.Kind));
    EXPECT_EQ(costObjects(koRe5.get()), list);
    EXPECT_EQ(objects(*list), kBrennerObjects);
    // another key reads again; nullptr empties the list
    EXPECT_EQ(costObjects(fiBu2.get())->Count(), 2);
    EXPECT_EQ(costObjects(nullptr)->Count(), 0);
    // The count of 0 proves a real read: the request for company 1 no longer matches the kept key,
    // and the rows were deleted above.
    EXPECT_EQ(costObjects(koRe1.get())->Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Follows the way of companies without master company. Company 2 has designations of its own and
// keeps the number 50011 whole, while company 3 takes over those of company 0 and has the record
// kind split off.
TEST_P(KSTReaderTest, CostObjectsFromTheFinancialDesignations)
{
    TraceCapture trace;
    // the company's own designations, numbers without record kind; its alphanumeric cost unit
    EXPECT_EQ(objects(*costObjects(fiBu2.get())),
              (QStringList{u"2/KTR-A100 2 A100|Anlagenbau Nord"_s,
                           u"2/50011 1 WERKSTATT|Werkstatt Süd"_s}));
    // The table's name depends on the application and on the engine, so the expected trace line is
    // put together from the engine's kind.
    EXPECT_TRUE(trace.Has(tkGetData, u"uMORVEKKST32.GetKSTTab: Table [Bezeichnung_"_s +
                                         (engine.Kind == dtMySQL ? u"FB"_s : u"AN"_s) +
                                         u"] Firma [2] Bezeichnungsart [9]"_s));
    // a company without own ones gets company 0's as its own; the last digit is the kind
    TKSTList *list = costObjects(fiBu3.get());
    // The object without number comes first, as its KST of -1 sorts below the real numbers. With
    // the kind as last digit, a designation number 10021 turns into kind 1 and number 1002,
    // composed as 100001002.
    EXPECT_EQ(objects(*list), (QStringList{u"3/ALLG 2 ALLGEMEIN|Allgemeine Kostenträger"_s,
                                           u"3/100001001 1 VERWALTUNG|Verwaltung"_s,
                                           u"3/100001002 1 VERTRIEB|Vertrieb Inland"_s,
                                           u"3/200002001 2 PROJEKTNORD|Projekt Nord"_s}));
    EXPECT_EQ(list->FindItem(3, Kind + 1002)->Bezeichnung, u"Vertrieb Inland"_s);
    // Objects without number are found by their text alone. The unit KTR-A100 belongs to company
    // 2, read before, and must be gone from the list now filled for company 3.
    EXPECT_EQ(list->FindItemAlpha(3, u"ALLG"_s), list->Items(0));
    EXPECT_EQ(list->FindItemAlpha(3, u"KTR-A100"_s), nullptr);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_P(KSTReaderTest, ValueLinesOfTheCostAccountingMasterCompanySorted)
{
    // Company 5 has company 1 as master, so the lines read and the number shown in front of them
    // are those of company 1.
    TKSTList *list = valueLines(koRe5.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(
        objects(*list),
        (QStringList{u"1/100 0 MATERIAL|Materialkosten"_s, u"1/110 0 LOEHNE|Löhne und Gehälter"_s,
                     u"1/100000200 1 MENGENBEWERTUNG|Betrag Mengenbewertung"_s,
                     u"1/400000400 4 KSTSUMME|KST/KTR Summe S4"_s,
                     u"1/500000500 5 FIRMENSUMME|Firmensumme S5"_s,
                     u"1/800000800 8 UMLAGEMENGE|Menge aus Umlage S8"_s,
                     u"1/900000900 9 SONSTIGES|Sonstige Werte S9"_s}));
    // The items carry the number of the master company. A lookup under company 5 finds nothing,
    // although the list was asked for by company 5.
    EXPECT_EQ(list->FindItem(5, 4 * Kind + 400), nullptr);
    EXPECT_NE(list->FindItem(1, 4 * Kind + 400), nullptr);
    // the value lines complete the results of ranges
    TAccountList ranges;
    // The range takes in all seven keys of company 1, from 100 up to 900000900, so a line missing
    // from the results was left out for its summing key and not for its number.
    ranges.Add(1, 0, 999999999, atAlways);
    TResultList results;
    list->ExpandResultList(&ranges, results, false);
    // the summing keys 4 to 8 are left out
    EXPECT_EQ(results.Count(), 4);

    EXPECT_EQ(valueLines(fiBu2.get())->Count(), 0);
    EXPECT_EQ(valueLines(koRe1.get())->Count(), 7);
    EXPECT_EQ(valueLines(nullptr)->Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// A company of the financial accounting names no cost-accounting master company: the value
// lines its cost types are looked up in are its own, as its cost objects fall back on it.
TEST_P(KSTReaderTest, ValueLinesOfAFinancialAccountingCompanyAreItsOwn)
{
    // The same company 1 as in the fixture, but without a master company. GetWZTab therefore gives
    // nothing, even though company 1 has seven value lines.
    const std::unique_ptr<TFirmenListItem> fiBu1 = company(1, -1, false);
    EXPECT_EQ(valueLines(fiBu1.get())->Count(), 0);
    TKSTList *list = nullptr;
    // With no master company named, this call falls back on the company's own number, here 1, and
    // finds the seven lines that GetWZTab left out.
    GetWZTabOfCostAccounting(fiBu1.get(), list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 7);
    EXPECT_NE(list->FindItem(1, 110), nullptr);
    // a master company named is the one read
    list = nullptr;
    GetWZTabOfCostAccounting(koRe5.get(), list);
    EXPECT_EQ(list->Count(), 7);
    list = nullptr;
    // The fallback leads to company 2, which has no value lines. That is an empty list without a
    // message box, and so is the call without any company further down.
    GetWZTabOfCostAccounting(fiBu2.get(), list);
    EXPECT_EQ(list->Count(), 0);
    list = nullptr;
    GetWZTabOfCostAccounting(nullptr, list);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_P(KSTReaderTest, FailedReadsAreReportedAndKeptUntilTheKeyChanges)
{
    TraceCapture trace;
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"KRKST"_s).Name(engine.Kind));
    EXPECT_EQ(costObjects(koRe1.get())->Count(), 0);
    // Company 5 has the same master company, so the failed read is not tried again. That is why a
    // single box is expected after two requests.
    EXPECT_EQ(costObjects(koRe5.get())->Count(), 0);
    QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"[DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Kostenstellen\r\n\r\n"_s))
        << boxes[0].toStdString();
    // The user sees the database's message without the statement. The SQL text goes into the
    // detail of the trace entry, which is checked below.
    EXPECT_FALSE(boxes[0].contains(u"SELECT"_s, Qt::CaseInsensitive));
    ASSERT_FALSE(trace.OfKind(tkErrorSQL).empty());
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().text.startsWith(u"uMORVEKKST32.GetKSTTab: "_s));
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().detail.contains(u"KST_KTR"_s));

    // without the designations neither the cost objects nor the cost units can be read
    db.Execute(u"DROP TABLE "_s + builder.Table(u"ANBEZ"_s).Name(engine.Kind));
    // One request gives two more boxes with the same text, one from the query for the cost objects
    // and one from that for the cost units, which makes three in all. The last trace entry names
    // GetUlxKTR, so the cost units come second.
    EXPECT_EQ(costObjects(fiBu2.get())->Count(), 0);
    boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[1].startsWith(u"[DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Kostenstellenbezeichnungen"_s));
    EXPECT_EQ(boxes[2], boxes[1]);
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().text.startsWith(u"uMORVEKKST32.GetUlxKTR: "_s));

    // The value lines keep a failure under the master company as well: the requests of companies 1
    // and 5 add one box together, the fourth.
    db.Execute(u"DROP TABLE "_s + builder.Table(u"KRWZS"_s).Name(engine.Kind));
    EXPECT_EQ(valueLines(koRe1.get())->Count(), 0);
    EXPECT_EQ(valueLines(koRe5.get())->Count(), 0);
    boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_TRUE(boxes[3].startsWith(u"[DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage des Wertzeilenstammes\r\n\r\n"_s));
}

INSTANTIATE_TEST_SUITE_P(Engines, KSTReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // GoogleTest would otherwise number the instances. The returned name
                             // may hold only letters, digits and underscores.
                             return std::string(info.param);
                         });

// ---- Exact SQL texts through the recording runner ----------------------------------------------

class KSTSqlTest : public testing::Test
{
protected:
    // No engine runs here: db notes the statements, and rows come back only where a test queues
    // them.
    void SetUp() override { SuiteEngine::OpenRecording(db); }

    // The statements of one read, each with the company bound to it.
    QStringList run(TDatasourceType kind, TMorvekApp app, const TFirmenListItem &firma,
                    bool statistical = false, bool valueLines = false)
    {
        // The kind chooses the dialect of the statements, so it has to be set before the read.
        SetCurrentDatasourceType(kind);
        db.ClearRecorded();
        // Also drops the kept list. Several cases ask for the same company, and without a fresh
        // start a later one could be answered without any statement.
        InitKST32(QString(), app, &db);
        TKSTList *list = nullptr;
        if (valueLines)
            GetWZTab(&firma, list);
        else
            GetKSTTab(&firma, list, statistical);
        QStringList texts;
        // A statement that binds FIRMA gets the bound value appended, as in " | 4". The queries
        // for company 0 have the number written in the text and stay without this ending.
        for (const TRecordedStatement &st : db.Recorded()) {
            texts.append(st.lines.join(u'\n') + (st.HasParam(u"FIRMA"_s)
                                                     ? u" | "_s + st.Param(u"FIRMA"_s).toString()
                                                     : QString()));
        }
        return texts;
    }

    TDatabase db;
};

TEST_F(KSTSqlTest, CostAccountingQueryOfEachKind)
{
    // In the suite files the number already contains the record kind, so it is selected as it
    // stands. The SQL dialects compose it and append the bare KST_KTR_Nummer as an eighteenth
    // column.
    const QString suite =
        u"SELECT FIRMENNUMMER, KST_KTR_NR, KST_KTR_SA, KST_KTR_MATCHCODE, BEZEICHNUNG_1, "
        u"BEZEICHNUNG_2, BEZEICHNUNG_3, KST_UEBERGEORD1_NR, KST_UEBERGEORD2_NR, "
        u"KST_UEBERGEORD3_NR, "
        u"KST_UEBERGEORD4_NR, KST_UEBERGEORD5_NR, FREIGABEDATUM, GRUPPEN_SL_1, GRUPPEN_SL_2, "
        u"HIERARCHIESTUFE, SPERRDATUM FROM KRKST\nWHERE Firmennummer = :FIRMA\n"_s;
    const QString mssql =
        u"SELECT Firmennummer, convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
        u"KST_KTR_Satzart, KST_KTR_Matchcode, Bezeichnung_1, Bezeichnung_2, Bezeichnung_3, "
        u"convert(int, KST_Uebergeord1_SA)*100000000+KST_Uebergeord1_NR, convert(int, "
        u"KST_Uebergeord2_SA)*100000000+KST_Uebergeord2_NR, convert(int, "
        u"KST_Uebergeord3_SA)*100000000+KST_Uebergeord3_NR, convert(int, "
        u"KST_Uebergeord4_SA)*100000000+KST_Uebergeord4_NR, convert(int, "
        u"KST_Uebergeord5_SA)*100000000+KST_Uebergeord5_NR, Freigabedatum, Gruppen_SL_1, "
        u"Gruppen_SL_2, Hierarchiestufe, Sperrdatum, KST_KTR_Nummer FROM KST_KTR_GER_AUFTR\n"
        u"WHERE Firmennummer = :FIRMA\n"_s;
    // DB2 differs from SQL Server in the cast alone. Replacing "convert(int, " with "int(" leaves
    // the closing bracket in place.
    QString db2 = mssql;
    db2.replace(u"convert(int, "_s, u"int("_s);
    const QString plain =
        u"SELECT Firmennummer, KST_KTR_Satzart*100000000+KST_KTR_Nummer, KST_KTR_Satzart, "
        u"KST_KTR_Matchcode, Bezeichnung_1, Bezeichnung_2, Bezeichnung_3, "
        u"KST_Uebergeord1_SA*100000000+KST_Uebergeord1_NR, "
        u"KST_Uebergeord2_SA*100000000+KST_Uebergeord2_NR, "
        u"KST_Uebergeord3_SA*100000000+KST_Uebergeord3_NR, "
        u"KST_Uebergeord4_SA*100000000+KST_Uebergeord4_NR, "
        u"KST_Uebergeord5_SA*100000000+KST_Uebergeord5_NR, Freigabedatum, Gruppen_SL_1, "
        u"Gruppen_SL_2, Hierarchiestufe, SPERRDATUM, KST_KTR_Nummer FROM KST_KTR_GER_AUFTR\n"
        u"WHERE Firmennummer = :FIRMA\n"_s;
    // The bound company is 4, the master of company 7 used below, not 7 itself.
    const QString suiteOrder = u"ORDER BY FIRMENNUMMER, KST_KTR_SA, KST_KTR_NR | 4"_s;
    const QString order = u"ORDER BY Firmennummer, KST_KTR_Satzart, KST_KTR_Nummer | 4"_s;
    // With statistical objects wanted, the line on BEBUCHBAR_STATIST is left out. Where it is
    // present, the suite files compare with the number 0 and the other kinds with the text '0'.
    const struct
    {
        TDatasourceType kind;
        bool statistical;
        QString expected;
    } cases[] = {
        {dtTransoft, false, suite + u"AND BEBUCHBAR_STATIST=0 \n"_s + suiteOrder},
        {dtTransoft, true, suite + suiteOrder},
        {dtISAM, false, suite + u"AND BEBUCHBAR_STATIST=0 \n"_s + suiteOrder},
        {dtTransoftServer, false, suite + u"AND BEBUCHBAR_STATIST=0 \n"_s + suiteOrder},
        {dtMSSQL, false, mssql + u"AND Bebuchbar_statist='0' \n"_s + order},
        {dtMSSQLNative, true, mssql + order},
        {dtDB2, false, db2 + u"AND Bebuchbar_statist='0' \n"_s + order},
        {dtDB2native, false, db2 + u"AND Bebuchbar_statist='0' \n"_s + order},
        {dtORACLE, false, plain + u"AND BEBUCHBAR_STATIST='0' \n"_s + order},
        {dtInformix, false, plain + u"AND BEBUCHBAR_STATIST='0' \n"_s + order},
        {dtOracleNative, true, plain + order},
        {dtMySQL, false, plain + u"AND BEBUCHBAR_STATIST='0' \n"_s + order},
    };
    // company 7 keeps its cost accounting in company 4
    const auto firma = company(7, 4, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        // The comparison with a list of one text also makes sure that a read sends exactly one
        // statement.
        EXPECT_EQ(run(c.kind, varFiBu, *firma, c.statistical), QStringList{c.expected});
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

TEST_F(KSTSqlTest, DesignationQueriesOfEachApplicationWithTheirCompanyZeroQueries)
{
    // Without a master company the read goes to the designations. No rows are queued, so company
    // 12 has none of its own, which is the case in which those of company 0 are asked for.
    const auto firma = company(12, -1, false);
    // Each list holds the leading statements in the order they are sent: own company, then company
    // 0, first for the cost objects and then for the cost units. The shorter lists leave out texts
    // that other cases already show.
    const struct
    {
        TDatasourceType kind;
        TMorvekApp app;
        QStringList expected;
    } cases[] = {
        {dtTransoft,
         varFiBu,
         {u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung, Bezeichnung2  FROM ANBEZ  "
          u"WHERE (FIRMENNUMMER=:FIRMA) AND (Art=9) ORDER BY FIRMENNUMMER, SCHLUESSEL, MATCHCODE | 12"_s,
          u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung, Bezeichnung2  FROM ANBEZ "
          u"WHERE (FIRMENNUMMER=0) AND (Art=9)\nORDER BY FIRMENNUMMER, SCHLUESSEL"_s,
          u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung, Bezeichnung2  FROM ANBEZ  "
          u"WHERE (FIRMENNUMMER=:FIRMA) AND (Art=24) ORDER BY FIRMENNUMMER, SCHLUESSEL, MATCHCODE | 12"_s,
          u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung, Bezeichnung2  FROM ANBEZ "
          u"WHERE (FIRMENNUMMER=0) AND (Art=24) ORDER BY FIRMENNUMMER, SCHLUESSEL, MATCHCODE"_s}},
        {dtMySQL,
         varFiBu,
         {u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung, Bezeichnung2  FROM "
          u"Bezeichnung_FB  WHERE (Firmennummer=:FIRMA) AND (Bezeichnungsart=9) ORDER BY "
          u"Firmennummer, Schluessel, Matchcode | 12"_s,
          u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung, Bezeichnung2  FROM "
          u"Bezeichnung_FB WHERE (Firmennummer=0) AND (Bezeichnungsart=9)\nORDER BY Firmennummer, "
          u"Schluessel"_s,
          u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung, Bezeichnung2  FROM "
          u"Bezeichnung_FB  WHERE (Firmennummer=:FIRMA) AND (Bezeichnungsart=24) ORDER BY "
          u"Firmennummer, Schluessel, Matchcode | 12"_s,
          u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung, Bezeichnung2  FROM "
          u"Bezeichnung_FB WHERE (Firmennummer=0) AND (Bezeichnungsart=24) ORDER BY Firmennummer, "
          u"Schluessel, Matchcode"_s}},
        {dtORACLE,
         varPW,
         {u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung_1, Bezeichnung_2  FROM "
          u"Bezeichnung_PW  WHERE (Firmennummer=:FIRMA) AND (Bezeichnungsart=9) ORDER BY "
          u"Firmennummer, Schluessel, Matchcode | 12"_s,
          u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung_1, Bezeichnung_2  FROM "
          u"Bezeichnung_PW WHERE (Firmennummer=0) AND (Bezeichnungsart=9)\nORDER BY Firmennummer, "
          u"Schluessel"_s}},
        {dtTransoftServer,
         varAnBu,
         {u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung_1, Bezeichnung_2  FROM ABBEZ  "
          u"WHERE (FIRMENNUMMER=:FIRMA) AND (Bezeichnungsart=3) ORDER BY FIRMENNUMMER, SCHLUESSEL, "
          u"MATCHCODE | 12"_s,
          u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, Bezeichnung_1, Bezeichnung_2  FROM ABBEZ "
          u"WHERE (FIRMENNUMMER=0) AND (Bezeichnungsart=3)\nORDER BY FIRMENNUMMER, SCHLUESSEL"_s}},
        {dtDB2,
         varKoRe,
         {u" SELECT Firmennummer, Schluessel, Matchcode, Bezeichnung, Bezeichnung2  FROM "
          u"Bezeichnung_FB  WHERE (Firmennummer=:FIRMA) AND (Bezeichnungsart=9) ORDER BY "
          u"Firmennummer, Schluessel, Matchcode | 12"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        const QStringList texts = run(c.kind, c.app, *firma);
        // the cost units are always the financial application's
        ASSERT_EQ(texts.size(), 4);
        // Compares just as many statements as the case lists. The count of four above it makes
        // sure that the rest were sent too.
        EXPECT_EQ(texts.mid(0, c.expected.size()), c.expected);
    }
}

TEST_F(KSTSqlTest, ValueLineQueryOfEachKind)
{
    const QString suite =
        u"SELECT FIRMENNUMMER, WERTZEILEN_NR, KOSTENART_SZ, KURZBEZEICHNUNG, "
        u"BEZEICHNUNG, SUMMENBILDUNG_SZ FROM KRWZS WHERE Firmennummer = :FIRMA | 4"_s;
    // The part shared by the SQL dialects. They differ before it, in the cast of the record kind
    // and in how the column alias is written, down to the number of blanks.
    const QString tail = u", Kostenart_SZ, Kurzbezeichnung, Bezeichnung, Summenbildung_SZ \n"
                         u"FROM Wertzeilen_SL \nWHERE Firmennummer = :FIRMA | 4"_s;
    const struct
    {
        TDatasourceType kind;
        QString expected;
    } cases[] = {
        {dtTransoft, suite},
        {dtISAMp, suite},
        {dtMSSQL, u"SELECT Firmennummer, convert(int, Wertzeilen_SA)*100000000+Wertzeilen_NR  "
                  u"\"WertzeilenNr\""_s +
                      tail},
        {dtMySQL,
         u"SELECT Firmennummer, Wertzeilen_SA*100000000+Wertzeilen_NR \"WertzeilenNr\""_s + tail},
        {dtDB2native, u"SELECT Firmennummer, int(Wertzeilen_SA)*100000000+Wertzeilen_NR "
                      u"\"WertzeilenNr\""_s +
                          tail},
        {dtInformixNative,
         u"SELECT Firmennummer, Wertzeilen_SA*100000000+Wertzeilen_NR as WertzeilenNr"_s + tail},
    };
    const auto firma = company(7, 4, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        EXPECT_EQ(run(c.kind, varFiBu, *firma, false, true), QStringList{c.expected});
    }
    // a company without cost-accounting master company reads nothing
    const auto fiBu = company(7, -1, true);
    // The list of statements is empty, so the missing master company is noticed before the
    // database is asked.
    EXPECT_TRUE(run(dtMySQL, varFiBu, *fiBu, false, true).isEmpty());
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_F(KSTSqlTest, KindsWithoutTextShowTheErrorBoxes)
{
    const auto koRe = company(7, 4, true);
    const auto fiBu = company(7, -1, true);
    for (TDatasourceType kind :
         {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3, dtUnknown}) {
        SCOPED_TRACE(DatasourceTypeName(kind).toStdString());
        // The Responder gathers boxes across the loop, so it is emptied for each kind; otherwise
        // the count of four would hold for the first kind only.
        TestSupport::Responder().Reset();
        run(kind, varFiBu, *koRe);
        run(kind, varFiBu, *fiBu);
        run(kind, varFiBu, *koRe, false, true);
        const QStringList boxes = TestSupport::Responder().Texts();
        // One box for the cost objects, two for company 7 without master (cost objects and cost
        // units from the designations) and one for the value lines.
        ASSERT_EQ(boxes.size(), 4);
        EXPECT_TRUE(
            boxes[0].startsWith(u"[DSN: Kardo]: Fehler bei der Abfrage der Kostenstellen\r\n"_s));
        EXPECT_TRUE(boxes[1].startsWith(
            u"[DSN: Kardo]: Fehler bei der Abfrage der Kostenstellenbezeichnungen\r\n"_s));
        EXPECT_EQ(boxes[2], boxes[1]);
        EXPECT_TRUE(boxes[3].startsWith(
            u"[DSN: Kardo]: Fehler bei der Abfrage des Wertzeilenstammes\r\n"_s));
    }
    // the value lines have a text for kind 15, the cost objects none
    TestSupport::Responder().Reset();
    // This run gives the one box; the run for the value lines after it finds a text and stays
    // silent.
    run(dtInformixNative, varFiBu, *koRe);
    run(dtInformixNative, varFiBu, *koRe, false, true);
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
}

TEST_F(KSTSqlTest, CostObjectsAreSortedWhateverOrderTheDatabaseGives)
{
    // Eighteen columns, as in the SQL dialects' query. Columns 3 to 6, the matchcode and the three
    // designations, are texts.
    QList<TFieldDef> fields;
    for (int i = 0; i < 18; ++i)
        fields.append(
            {u"C"_s + QString::number(i), i == 3 || (i >= 4 && i <= 6) ? ftString : ftInteger, 30});
    // Builds one row in the order of that query. The number is split back into its parts, so
    // 200000020 gives kind 2 in the third column and 20 in the last. The second superior sits in
    // the third slot, with an empty slot before it.
    const auto row = [](int kst, int superior1, int superior2) {
        return QVariantList{4,        kst,       kst / Kind, u"M"_s + QString::number(kst),
                            u"K"_s,   u""_s,     u""_s,      superior1,
                            0,        superior2, 0,          0,
                            20100101, 0,         0,          1,
                            0,        kst % Kind};
    };
    // the rows come backwards; the superiors come after those naming them
    db.QueueResult(TScriptedResult::Rows(fields, {row(2 * Kind + 20, 2 * Kind + 10, 0),
                                                  row(2 * Kind + 10, 0, 0),
                                                  row(Kind + 30, Kind + 10, Kind + 20),
                                                  row(Kind + 20, 0, 0), row(Kind + 10, 0, 0)}));
    SetCurrentDatasourceType(dtMySQL);
    InitKST32(QString(), varFiBu, &db);
    const auto firma = company(9, 4, true);
    TKSTList *list = nullptr;
    GetKSTTab(firma.get(), list, false);
    ASSERT_NE(list, nullptr);
    // Sorting has to come before the marks are of use: 100000030 names two superiors that arrive
    // after it, one of them behind the empty slot, and both must end up with " >".
    EXPECT_EQ(objects(*list),
              (QStringList{u"4/100000010 1 M100000010|K >"_s, u"4/100000020 1 M100000020|K >"_s,
                           u"4/100000030 1 M100000030|K <"_s, u"4/200000010 2 M200000010|K >"_s,
                           u"4/200000020 2 M200000020|K <"_s}));
    for (int kst : {Kind + 10, Kind + 20, Kind + 30, 2 * Kind + 10, 2 * Kind + 20})
        EXPECT_NE(list->FindItem(4, kst), nullptr) << kst;
}

TEST_F(KSTSqlTest, ConnectionIsCheckedOnEveryCall)
{
    SetCurrentDatasourceType(dtTransoft);
    TDatabase closed;
    // This database has a name but is never opened, so the reader finds it not connected.
    closed.SetDatabaseName(u"dbMORVEK"_s);
    closed.SetKeepConnection(true);
    InitKST32(QString(), varFiBu, &closed);
    const auto firma = company(1, 1, true);
    // Stands in for a list the caller already holds. When the connection is missing, the caller's
    // pointer must come back unchanged rather than as nullptr or an empty list.
    TKSTList marker;
    TKSTList *kept = &marker;
    GetKSTTab(firma.get(), kept, false);
    // Even a call without company gives the message, so the connection is checked before the
    // company is looked at.
    GetKSTTab(nullptr, kept, false);
    GetWZTab(firma.get(), kept);
    EXPECT_EQ(kept, &marker);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"Kostenstellenstamm: Database not connected!"_s,
                           u"Kostenstellenstamm: Database not connected!"_s,
                           u"Wertzeilenstamm: Database not connected!"_s}));
}

} // namespace
