// The open-item list's query: the items each filter brings on both engines (the suite
// files' family on SQLite, the MySQL dialect on MariaDB), the exact texts of the dialects
// no engine here speaks, the bound values, and what a row carries and shows.
#include "invoicebook/OpenItemList.h"

#include "common/TestSupport.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/InvoiceList.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two of these are longer than 20 characters (25 and 30) and one is shorter (15), so the cut of
// the bound texts shows in the first two only. Their order gives the parameter numbers :Zuordnung1
// to :Zuordnung3.
const QStringList kTexts = {u"Eingangsrechnung Material"_s, u"Fremdleistungen Subunternehmer"_s,
                            u"Rechnung prüfen"_s};

// With no text given, the items of all three assignment texts are asked for through the numbered
// parameters; a given text replaces them by the single parameter :Zuordnung.
TOpenItemsFilter filterOf(int firma, int satzart, int kinds, const QString &text = {})
{
    TOpenItemsFilter f;
    f.Firma = firma;
    f.Satzart = satzart;
    f.Kinds = kinds;
    f.Zuordnungen = kTexts;
    f.Zuordnung = text;
    return f;
}

// Runs its tests once per engine name. The members are built in the order builder, db, engine and
// destroyed in reverse, so the engine goes before the database it was opened with.
class OpenItemListTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest leave out the test body, so no test queries an
        // unopened database; the run counts as failed, not as skipped.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }
    // GoogleTest calls this also after a failed SetUp. The datasource type is not a member, so
    // without the reset it would carry over into the next test.
    void TearDown() override { ResetCurrentDatasourceType(); }

    // The voucher numbers the filter lists.
    std::set<int> vouchers(const TOpenItemsFilter &filter)
    {
        // The set drops row order and repeats: the comparison tells which vouchers are listed, not
        // how often or in what sequence.
        TQuery q(&db);
        EXPECT_TRUE(SetOpenItemsQuery(q, engine.Kind, filter));
        std::set<int> result;
        q.Open();
        // The op constants index the fields by position, so a column added to or removed from the
        // SELECT must change the constants too.
        EXPECT_EQ(q.FieldCount(), int(opColumnCount));
        for (; !q.Eof(); q.Next())
            result.insert(q.Fields(opBelegNr).AsInteger());
        return result;
    }

    // Seeded with the engine's current day, so that dates and locks of the items lie at fixed
    // distances from today whenever the test runs.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// The expected sets complement each other: 5004 comes with all kinds but neither with bfER nor
// with bfEG | bfAG, so it is of the remaining kind. Likewise 5001 and 5005 are missing from both
// single-text cases and therefore carry the first text.
TEST_P(OpenItemListTest, ItemsOfTheAssignmentTextsKindsAndRecordKind)
{
    const struct
    {
        const char *what;
        TOpenItemsFilter filter;
        std::set<int> expected;
    } cases[] = {
        // without the paid item, the other record kind, the unknown assignment text and the
        // account that has no address of its own
        {"all texts, all kinds", filterOf(1, 10, bfAlle), {5001, 5002, 5003, 5004, 5005, 5006}},
        {"one text", filterOf(1, 10, bfAlle, u"Rechnung prüfen"_s), {5002, 5004, 5006}},
        {"a text longer than the column is cut to 20 characters",
         filterOf(1, 10, bfAlle, u"Fremdleistungen Subunternehmer"_s),
         {5003}},
        {"incoming invoices", filterOf(1, 10, bfER), {5001, 5002, 5006}},
        {"credit notes", filterOf(1, 10, bfEG | bfAG), {5003, 5005}},
        {"no button pressed", filterOf(1, 10, 0), {}},
        {"record kind 0 of a company keeping another home currency",
         filterOf(1, 0, bfAlle),
         {5008}},
        {"a quote in the text is a value", filterOf(1, 10, bfAlle, u"x' OR '1'='1"_s), {}},
        {"the other company", filterOf(2, 10, bfAlle), {6001, 6002}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vouchers(c.filter), c.expected) << c.what;
}

TEST_P(OpenItemListTest, RowsCarryTheirItemTextsAndLock)
{
    TQuery q(&db);
    ASSERT_TRUE(SetOpenItemsQuery(q, engine.Kind, filterOf(1, 10, bfER | bfEG)));
    q.Open();
    // Taken from the same source as the seed, so the expected dates below are plain offsets from
    // it.
    const QDate today = ToQDate(SuiteEngine::Today());
    // Counts the vouchers examined in detail. Without it an empty result would pass, since the
    // checks stand inside the loop.
    int seen = 0;
    for (; !q.Eof(); q.Next()) {
        const TOPListItem item = OpenItemOf(q, 1, Now());
        const int beleg = q.Fields(opBelegNr).AsInteger();
        SCOPED_TRACE(beleg);
        EXPECT_EQ(item.Firmennummer, 1);
        EXPECT_EQ(int(item.Belegnummer), beleg);
        // Reads the current row of q. The result is optional: a column without a text of its own
        // gives no value, which is different from an empty text.
        const auto text = [&](int column) { return OpenItemText(column, q.Fields(column)); };
        switch (beleg) {
        case 5001:
            ++seen;
            // Record kind and account number in one integer: 2 * 100000000 + 70001 = 200070001.
            // The list shows it turned round, as 70001.2.
            EXPECT_EQ(item.Kontonummer, 200070001);
            EXPECT_EQ(*text(opKonto), u"70001.2"_s);
            EXPECT_EQ(q.Fields(opKurzanschrift).AsString().trimmed(), u"Schröder Baustoffe"_s);
            EXPECT_EQ(q.Fields(opBS).AsString().trimmed(), u"ER"_s);
            EXPECT_EQ(*text(opBetrag), u"-1.190,00"_s);
            EXPECT_EQ(*text(opUStProz), u"19,0"_s);
            EXPECT_EQ(*text(opBelegDat), today.addDays(-20).toString(u"dd.MM.yyyy"_s));
            EXPECT_EQ(*text(opNettoDat), today.addDays(10).toString(u"dd.MM.yyyy"_s));
            EXPECT_EQ(q.Fields(opBuchungstext).AsString().trimmed(), u"RE-2024-0815"_s);
            // locked from yesterday to tomorrow
            EXPECT_TRUE(item.Locked);
            break;
        case 5002:
            ++seen;
            // the lock ended yesterday
            EXPECT_FALSE(item.Locked);
            // The end date is still shown although the lock no longer holds; the display does not
            // depend on Locked.
            EXPECT_EQ(*text(opSperreBis), today.addDays(-1).toString(u"dd.MM.yyyy"_s));
            break;
        case 5003:
            ++seen;
            EXPECT_EQ(item.Kontonummer, 200070005);
            EXPECT_EQ(item.Unterbelegnummer, 1);
            EXPECT_EQ(item.UnterOPnummer, 2);
            EXPECT_EQ(item.WaehrungFW, u"USD"_s);
            EXPECT_EQ(*text(opBetragFW), u"271,40"_s);
            EXPECT_FALSE(item.Locked);
            // no lock dates: empty texts
            EXPECT_EQ(*text(opSperreVon), QString());
            break;
        // The filter brings further items, such as 5006; for them only the common checks before
        // and after the switch apply.
        default:
            break;
        }
        // The short address has no text from OpenItemText, so a caller must take the field's own
        // value.
        EXPECT_FALSE(text(opKurzanschrift).has_value());
    }
    EXPECT_EQ(seen, 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenItemListTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Becomes the suffix of the test name, which may hold only letters,
                             // digits and underscores.
                             return std::string(info.param);
                         });

// ---- Dialects without an engine here ---------------------------------------------------------

const QString kAssignmentAll =
    u"AND (O.Zuordnung = :Zuordnung1 OR O.Zuordnung = :Zuordnung2 OR O.Zuordnung = :Zuordnung3)"_s;

// The address key is built from company, twice the record kind and the account. For company 1 and
// account 2/70001: 1001 gives "001", then "2" and "2", and 200070001 from its second character
// gives "00070001", together "0012200070001". Adding 1000 and 200000000 keeps the leading zeros.
TEST(OpenItemListSqlTest, MsSqlText)
{
    const QStringList expected = {
        u"SELECT O.Zuordnung AS \"Zuordnungstext\", O.Belegnummer AS \"BelegNr\", "
        u"convert(int, O.Konto_SA) * 100000000 + O.Konto_NR AS \"Konto\", A.Kurzanschrift, "
        u"O.BS_Bezeichnung AS \"BS\", O.Belegdatum, O.Eroeffnungsdatum, "
        u"O.EW_Betrag AS \"Betrag\", O.FW_Betrag AS \"Betrag [FW]\", O.Waehrungs_ISO_Bez, "
        u"O.Steuerprozentsatz, O.Text_Fremdbeleg_Nr, O.Netto_Faelligdatum, "
        u"O.Skto1_Faelligdatum, O.Skonto1_Betrag, O.Unter_Belegnummer, O.Unter_OP_Nummer, "
        u"O.Sperr_KZ AS \"Sperre\", O.Sperrdat_von AS \"Sperre von\", "
        u"O.Sperrdat_bis AS \"Sperre bis\""_s,
        u"FROM Offene_Posten O, Anschrift A"_s,
        u"WHERE O.Firmennummer = :Firma"_s,
        u"AND O.Satzart = :Satzart"_s,
        u"AND (O.BS_Bezeichnung = 'ER' OR O.BS_Bezeichnung = 'AG' OR "
        u"O.BS_Bezeichnung = 'xx')"_s,
        kAssignmentAll,
        u"AND O.EW_Betrag <> 0"_s,
        u"AND A.Anschriften_SL = Substring(Str(1000+O.Firmennummer,4),2,3)+O.Konto_SA+"
        u"O.Konto_SA+Substring(Str(200000000+O.Konto_NR,9),2,8)"_s,
        u"AND A.Belegnummer = 0"_s,
        u"AND A.Unter_Belegnummer = 0"_s,
    };
    for (TDatasourceType kind : {dtMSSQL, dtMSSQLNative})
        EXPECT_EQ(OpenItemsSQL(kind, filterOf(1, 10, bfER | bfAG)), expected) << kind;
}

TEST(OpenItemListSqlTest, OracleInformixAndMySqlTestTheRecordKindPerVoucherKind)
{
    const QString columns =
        u"SELECT O.Zuordnung Zuordnungstext, O.Belegnummer BelegNr, "
        u"O.KONTO_SA*100000000+O.KONTO_NR Konto, A.Kurzanschrift, O.BS_Bezeichnung BS, "
        u"O.Belegdatum BelegDat, O.Eroeffnungsdatum EroeffnungsDat, O.EW_BETRAG+0 Betrag, "
        u"O.FW_BETRAG+0 BetragFW, O.Waehrungs_ISO_Bez Waehrung, O.Steuerprozentsatz USt, "
        u"O.Text_Fremdbeleg_Nr Buchungstext, O.Netto_Faelligdatum, O.Skto1_Faelligdatum, "
        u"O.Skonto1_Betrag, O.Unter_Belegnummer, O.Unter_OP_Nummer, O.Sperr_KZ Sperre, "
        u"O.Sperrdat_von SperreVon, O.Sperrdat_bis SperreBis"_s;
    // in the order ER, AR, EG, AG
    const QString kinds = u"AND ((O.SATZART=:Satzart and O.BS_BEZEICHNUNG = 'AR') OR "
                          u"(O.SATZART=:Satzart and O.BS_BEZEICHNUNG = 'EG') OR "
                          u"(O.SATZART=:Satzart and O.BS_BEZEICHNUNG = 'xx'))"_s;
    // Six entries up to the amount condition, shared by these dialects; the MySQL comparison at
    // the end cuts its list at the same length.
    const QStringList head = {
        columns, u"FROM Offene_Posten O, Anschrift A"_s, u"WHERE O.Firmennummer = :Firma"_s,
        kinds,   u"AND (O.Zuordnung = :Zuordnung)"_s,    u"AND O.EW_BETRAG <> 0"_s};
    // The key has 3 + 1 + 1 + 8 = 13 characters, and the two blanks bring it to 15. FM keeps
    // To_Char from putting a blank in front of the digits. Unlike the other joins here, this one
    // has no conditions on the address's voucher numbers.
    const QStringList oracle = {u"AND To_Char(O.Firmennummer,'FM099')||To_Char(O.Konto_SA)||"
                                u"To_Char(O.Konto_SA)||To_Char(O.Konto_NR,'FM09999999')||'  ' = "
                                u"A.Anschriften_SL"_s};
    const QStringList informix = {u"AND Substr(1000+O.Firmennummer,2,3)||O.Konto_SA||O.Konto_SA||"
                                  u"Substr(200000000+O.Konto_NR,2,8) = A.Anschriften_SL"_s,
                                  u"AND A.Belegnummer = 0"_s, u"AND A.Unter_Belegnummer = 0"_s};
    const struct
    {
        TDatasourceType kind;
        QStringList join;
    } cases[] = {
        {dtORACLE, oracle},
        {dtOracleNative, oracle},
        {dtInformix, informix},
    };
    // The flags are given as EG, AR, yet the text must list AR first: the order comes from the
    // query builder, not from the caller. The single text yields :Zuordnung without a number.
    const TOpenItemsFilter f = filterOf(3, 0, bfEG | bfAR, u"Rechnung prüfen"_s);
    for (const auto &c : cases)
        EXPECT_EQ(OpenItemsSQL(c.kind, f), head + c.join) << c.kind;
    // the MySQL text runs on the MariaDB engine above; it differs only in its join
    EXPECT_EQ(OpenItemsSQL(dtMySQL, f).mid(0, 6), head);
}

TEST(OpenItemListSqlTest, Db2Text)
{
    const QStringList expected = {
        u"SELECT O.Zuordnung Zuordnungstext, O.Belegnummer BelegNr, "
        u"int(O.KONTO_SA)*100000000+O.KONTO_NR Konto, A.Kurzanschrift, O.BS_Bezeichnung BS, "
        u"O.Belegdatum BelegDat, O.Eroeffnungsdatum EroeffnungsDat, O.EW_BETRAG Betrag, "
        u"O.FW_BETRAG BetragFW, O.Waehrungs_ISO_Bez Waehrung, O.Steuerprozentsatz USt, "
        u"O.Text_Fremdbeleg_Nr Buchungstext, O.Netto_Faelligdatum, O.Skto1_Faelligdatum, "
        u"O.Skonto1_Betrag, O.Unter_Belegnummer, O.Unter_OP_Nummer, O.Sperr_KZ Sperre, "
        u"O.Sperrdat_von SperreVon, O.Sperrdat_bis SperreBis"_s,
        u"FROM Offene_Posten O, Anschrift A"_s,
        u"WHERE O.Firmennummer = :Firma"_s,
        u"AND O.Satzart = :Satzart"_s,
        u"AND (O.BS_Bezeichnung = 'xx')"_s,
        kAssignmentAll,
        u"AND O.EW_BETRAG <> 0"_s,
        u"AND Substring(Char(1000+O.Firmennummer),2,3)||O.Konto_SA||O.Konto_SA||"
        u"Substring(Char(200000000+O.Konto_NR),2,8) = A.Anschriften_SL"_s,
        u"AND A.Belegnummer = 0"_s,
        u"AND A.Unter_Belegnummer = 0"_s,
    };
    // With no kind chosen only the comparison with 'xx' remains in the brackets. The statement
    // stays valid SQL, and the same filter lists nothing on the engines above.
    for (TDatasourceType kind : {dtDB2, dtDB2native})
        EXPECT_EQ(OpenItemsSQL(kind, filterOf(1, 10, 0)), expected) << kind;
}

// The indexed-file kinds join the account's own address by its empty blank column: the
// condition is the production text, the stand-in's data holds what the suite's driver reads.
TEST(OpenItemListSqlTest, IndexedFileKindsJoinTheOwnAddressByAnEmptyBlankColumn)
{
    for (TDatasourceType kind : {dtISAM, dtISAMp, dtTransoft, dtTransoftServer}) {
        const QStringList sql = OpenItemsSQL(kind, filterOf(1, 10, bfAlle));
        // Must stop the test here, because last() may not be called on an empty list.
        ASSERT_FALSE(sql.isEmpty()) << kind;
        EXPECT_EQ(sql.last(), u"AND A.Leerstelle = ''"_s) << kind;
        EXPECT_TRUE(sql.filter(u"Leerstelle"_s).size() == 1) << kind;
    }
}

TEST(OpenItemListSqlTest, KindsWithoutTextAndCompaniesWithoutAssignmentTexts)
{
    for (TDatasourceType kind :
         {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3, dtInformixNative, dtUnknown})
        EXPECT_TRUE(OpenItemsSQL(kind, filterOf(1, 10, bfAlle)).isEmpty()) << kind;
    // Without assignment texts there is no statement at all, even for a dialect that has one; the
    // result is not a query over all items.
    TOpenItemsFilter none = filterOf(1, 10, bfAlle);
    none.Zuordnungen.clear();
    EXPECT_TRUE(OpenItemsSQL(dtMySQL, none).isEmpty());

    TDatabase db;
    db.SetRecording(true);
    TQuery q(&db);
    // An earlier statement in the query shows that a refused dialect leaves the text as it was, so
    // callers must look at the return value before opening.
    q.SQL().Add(u"SELECT 1"_s);
    EXPECT_FALSE(SetOpenItemsQuery(q, dtParadox, filterOf(1, 10, bfAlle)));
    EXPECT_EQ(q.SQL().Lines(), QStringList{u"SELECT 1"_s});
}

TEST(OpenItemListSqlTest, EveryValueIsBoundAndEachTextCutToTwentyCharacters)
{
    TDatabase db;
    db.SetRecording(true);
    TQuery q(&db);
    ASSERT_TRUE(SetOpenItemsQuery(q, dtMSSQL, filterOf(4, 0, bfAlle)));
    q.Open();
    // Guards first() and shows that opening the list takes a single statement.
    ASSERT_EQ(db.Recorded().size(), 1);
    const TRecordedStatement &s = db.Recorded().first();
    EXPECT_EQ(s.Param(u"Firma"_s), QVariant(4));
    // Record kind 0 is an ordinary value and is bound like the others, not taken as "no filter".
    EXPECT_EQ(s.Param(u"Satzart"_s), QVariant(0));
    EXPECT_EQ(s.Param(u"Zuordnung1"_s), QVariant(u"Eingangsrechnung Mat"_s));
    EXPECT_EQ(s.Param(u"Zuordnung2"_s), QVariant(u"Fremdleistungen Subu"_s));
    EXPECT_EQ(s.Param(u"Zuordnung3"_s), QVariant(u"Rechnung prüfen"_s));
    // Ten characters lie within the 20 that survive the cut, so this finds a text in the statement
    // whether it was cut or not.
    for (const QString &t : kTexts)
        EXPECT_FALSE(s.text.contains(t.left(10))) << t.toStdString();
}

TEST(OpenItemListSqlTest, LockCoversBothDaysOfItsRange)
{
    // 0.6 of a day is 14:24. A lock ending on 15 May is stored as midnight, which is earlier than
    // this moment, so "ends today" holds only if whole days are compared.
    const TDateTime today = EncodeDate(2024, 5, 15) + 0.6;
    const auto d = [](int m, int day) { return EncodeDate(2024, m, day); };
    const struct
    {
        const char *what;
        // 0 stands for a missing date, and the two sides differ: without a start the lock reaches
        // back without limit, without an end there is no lock.
        TDateTime von, bis;
        bool locked;
    } cases[] = {
        {"yesterday to tomorrow", d(5, 14), d(5, 16), true},
        {"ended yesterday", d(5, 1), d(5, 14), false},
        {"ends today", d(5, 1), d(5, 15), true},
        {"starts today", d(5, 15), d(5, 30), true},
        {"starts tomorrow", d(5, 16), d(5, 30), false},
        {"without an end", d(5, 1), 0, false},
        {"without a start, up to tomorrow", 0, d(5, 16), true},
        {"no lock", 0, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenItemLocked(c.von, c.bis, today), c.locked) << c.what;
}

TEST(OpenItemListSqlTest, DatesOfTheListFromEveryKindOfField)
{
    // The same day as a date, as a yyyymmdd number and as yyyymmdd text, the forms in which a date
    // field may arrive.
    TMemDataSet data({{u"Datum"_s, ftDate}, {u"Zahl"_s, ftInteger}, {u"Text"_s, ftString, 10}});
    data.AppendRecord({QDate(2024, 3, 15), 20240315, u"20240315"_s});
    data.AppendRecord({QVariant(), 0, u"kein Datum"_s});
    data.AppendRecord({QVariant(), 20241399, QVariant()});
    data.Open();
    const TDateTime march = EncodeDate(2024, 3, 15);
    EXPECT_EQ(OpenItemDate(data.Fields(0)), march);
    EXPECT_EQ(OpenItemDate(data.Fields(1)), march);
    EXPECT_EQ(OpenItemDate(data.Fields(2)), march);
    data.Next();
    // Null, the number 0 and a text that is no date all give 0, the value for "no date".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OpenItemDate(data.Fields(i)), 0) << i;
    data.Next();
    EXPECT_EQ(OpenItemDate(data.Fields(1)), 0) << "no such day";
    // 20241399 has month 13 and day 99. The date column still has a text, an empty one; a missing
    // value would not compare equal to QString().
    EXPECT_EQ(OpenItemText(opBelegDat, data.Fields(1)), QString());
}

} // namespace
