// Currencies and exchange rates of uMorvekFirmen32: the currency list of a company (or of
// company 0), the rate of a currency on a date for an account, on SQLite and MariaDB, and
// the exact SQL of the other dialects.
#include "masterdata/uMorvekFirmen32.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Flat copy of the three list fields the tests look at. The defaulted comparison covers them all,
// so a whole list can be checked with one EXPECT_EQ.
struct TCurrency
{
    int firma, nummer;
    QString name;
    bool operator==(const TCurrency &) const = default;
};

// Copies the values out in list order. The list object is refilled by later GetWaehrungen calls,
// so a check has to work on its content at this moment.
QList<TCurrency> currenciesOf(const TWaehrungList &list)
{
    QList<TCurrency> result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(
            {list.Items(i)->Firmennummer, list.Items(i)->WaehrungNr, list.Items(i)->Bezeichnung});
    return result;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TCurrency. A mismatch then prints as 2/5/GBP instead of raw bytes.
void PrintTo(const TCurrency &c, std::ostream *os)
{
    *os << c.firma << "/" << c.nummer << "/" << c.name.toStdString();
}

TEST(WaehrungListTest, LookupsByCompanyNumberAndName)
{
    TWaehrungList list;
    list.Hauswaehrung = u"EUR"_s;
    // Number 2 occurs under company 0 and company 2 with different names, so lookups by company
    // and number can be told apart from lookups by number alone.
    const TCurrency items[] = {{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}, {2, 2, u"US$"_s}};
    for (const TCurrency &c : items) {
        auto item = std::make_unique<TWaehrungListItem>();
        item->Firmennummer = c.firma;
        item->WaehrungNr = c.nummer;
        item->Bezeichnung = c.name;
        list.Add(std::move(item));
    }
    EXPECT_EQ(list.IndexOf(2, 2), 2);
    // The company must match exactly: number 2 exists for companies 0 and 2, but asking for
    // company 1 does not fall back to company 0.
    EXPECT_EQ(list.IndexOf(1, 2), -1);
    EXPECT_EQ(list.ItemOf(0, 2), list.Items(1));
    EXPECT_EQ(list.ItemOf(0, 3), nullptr);
    // by number the first of any company; 0 and unknown numbers give the home currency
    EXPECT_EQ(list.GetBezeichnung(2), u"USD"_s);
    EXPECT_EQ(list.GetBezeichnung(0), u"EUR"_s);
    EXPECT_EQ(list.GetBezeichnung(9), u"EUR"_s);
    // Names are compared with case, so "usd" does not find "USD" and yields 0, the result for an
    // unknown name.
    EXPECT_EQ(list.GetWaehrungNr(u"US$"_s), 2);
    EXPECT_EQ(list.GetWaehrungNr(u"usd"_s), 0);
    // The entry put in beforehand has to be gone afterwards: filling replaces the content. Both
    // currencies with number 2 are kept, as duplicates are not merged.
    TStringObjectList strings{{u"alt"_s, 7}};
    list.FillStringList(strings);
    EXPECT_EQ(strings, (TStringObjectList{{u"EUR"_s, 1}, {u"USD"_s, 2}, {u"US$"_s, 2}}));
    EXPECT_THROW(list.Items(3), EListError);
}

// ---- On the engines -------------------------------------------------------------------------

class WaehrungReaderTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, so the reader is not initialised on a database that did
        // not open. GoogleTest then skips the test body but still runs TearDown.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitFirmen32(QString(), varFiBu, &db);
    }
    // Runs before the fixture members are destroyed, so the reader is shut down while the database
    // whose address it was given still exists.
    void TearDown() override { DoneFirmen32(); }

    // Gives a pointer to the entry held by the company list, not a copy, and null if the list or
    // the company is missing. A change made through it is seen by later calls.
    TFirmenListItem *company(int firma)
    {
        TFirmenList *list = GetCompanies();
        return list ? list->ItemOf(firma) : nullptr;
    }

    // Members are destroyed in reverse order, so the engine goes before the database and the
    // builder that Open received. Keep this order.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_P(WaehrungReaderTest, CurrenciesOfTheCompanyOrOfCompanyZero)
{
    TWaehrungList *list = nullptr;
    // Brenner shares the currencies of company 0; the cross rate is no currency of its own
    GetWaehrungen(1, list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(
        currenciesOf(*list),
        (QList<TCurrency>{{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}, {0, 3, u"CHF"_s}, {0, 4, u"JPY"_s}}));
    EXPECT_EQ(list->Hauswaehrung, u"EUR"_s);

    // Hofmann keeps its own; the first reference shows them now
    TWaehrungList *second = nullptr;
    // Starting from null, the second reference receives the same pointer as the first: there is
    // one shared list, and a call for another company replaces its content for all holders.
    GetWaehrungen(2, second);
    EXPECT_EQ(second, list);
    EXPECT_EQ(
        currenciesOf(*list),
        (QList<TCurrency>{{2, 1, u"EUR"_s}, {2, 2, u"USD"_s}, {2, 5, u"GBP"_s}, {2, 6, u"SEK"_s}}));

    // a company that is not there: an empty list and no message
    GetWaehrungen(7, second);
    EXPECT_EQ(second, list);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_P(WaehrungReaderTest, RateOfACurrencyOnADateForAnAccount)
{
    // Has to exist before the first GetKurs call, since the checks after the loop search the
    // traces of the whole table.
    TraceCapture trace;
    TKontenListItem creditor, debtor, ledger;
    creditor.Satzart = 2;
    debtor.Satzart = 1;
    // A TDateTime counts days, so the added half is noon. The lookups thus also run with a time
    // part on the date.
    const TDateTime july = D(2024, 7, 1) + 0.5;
    const struct
    {
        int firma;
        const TKontenListItem *konto;
        QString waehrung;
        TDateTime datum;
        double factor;
        // Where no rate is found the factor is 1, the same as for the home currency, so this flag
        // is what tells the two apart.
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
        // Starts as the opposite of the expected value, so a call that leaves the flag unset fails
        // the check below.
        bool found = !c.found;
        EXPECT_NEAR(GetKurs(firma, c.konto, c.waehrung, c.datum, &found), c.factor, 1e-12);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_TRUE(
        trace.Has(tkGetData, u"uMORVEKFirmen32.GetKurs: Ermittelt: USD per 01.07.2024: 1,08500"_s));
    // Four rows of the table expect no rate: CHF at the end of 2023, USD in December 2023, GBP and
    // XYZ. Each gives one warning, so a new row of that sort raises this number.
    int warnings = 0;
    for (const auto &r : trace.OfKind(tkWarning))
        warnings += r.text.startsWith(u"uMORVEKFirmen32.GetKurs: kein gültiger Kurs für "_s);
    EXPECT_EQ(warnings, 4);

    // a company whose home currency is not the euro gets the reciprocal
    TFirmenListItem *hofmann = company(2);
    // Changes the loaded company entry itself. The creditor rate of 1.10 from the table above then
    // comes back as 1 / 1.10, about 0.909, and CHF as the new home currency gives 1.
    hofmann->Hauswaehrung = u"CHF"_s;
    EXPECT_NEAR(GetKurs(hofmann, &creditor, u"USD"_s, july), 1 / 1.10, 1e-12);
    EXPECT_EQ(GetKurs(hofmann, &creditor, u"CHF"_s, july), 1);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_P(WaehrungReaderTest, WithoutConnectionNotFoundAndNoListTouched)
{
    TWaehrungList *list = nullptr;
    // Fills the shared list with the four currencies of company 0 while the connection is open, so
    // the end of the test can show that the failed call neither cleared nor refilled it.
    GetWaehrungen(1, list);
    ASSERT_NE(list, nullptr);
    // Fetched before the connection is closed, because GetKurs needs the company entry.
    TFirmenListItem *brenner = company(1);
    ASSERT_NE(brenner, nullptr);
    db.Close();
    db.SetKeepConnection(true);
    bool found = true;
    // A closed connection is reported in a message and by the flag, with factor 1. It does not
    // raise, unlike a rate query that fails on an open connection.
    EXPECT_EQ(GetKurs(brenner, nullptr, u"USD"_s, D(2024, 7, 1), &found), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"Database not connected!"_s});
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Items(1)->Bezeichnung, u"USD"_s);
}

TEST_P(WaehrungReaderTest, FailingRateQueryIsTracedAndRaised)
{
    // Loads the companies before tracing starts and the table is dropped, so the failures checked
    // below come from the currency and rate queries.
    GetCompanies();
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"Waehrungskurs"_s).Name(engine.Kind));
    // Both queries of GetKurs read the dropped table. The failed list query ends in a message box
    // and lets the call go on; the failed rate query is traced and raises.
    EXPECT_THROW(GetKurs(company(1), nullptr, u"USD"_s, D(2024, 7, 1)), Exception);
    // the currency list failed first, with its message
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    const QString dsn = engine.Kind == dtMySQL ? u"KardoMySQL"_s : u"Reporting"_s;
    EXPECT_TRUE(boxes[0].startsWith(u"MorvekFirmen32.DLL [DSN: "_s + dsn +
                                    u"]: Fehler bei der Abfrage der Währungstabelle\r\n\r\n"_s))
        << boxes[0].toStdString();
    bool traced = false;
    for (const auto &r : trace.OfKind(tkErrorSQL))
        traced = traced || r.text.startsWith(u"uMORVEKFirmen32.GetKurs: "_s);
    EXPECT_TRUE(traced);
}

// Runs each test of the fixture once per engine. The parameter is the name SetUp passes to Open
// and also the test name suffix, so it may hold only characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Engines, WaehrungReaderTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Exact SQL texts through the recording runner ----------------------------------------------

QList<TFieldDef> stringFields(int count)
{
    // Columns are simply named C0, C1 and so on, which leaves the position in a scripted row to
    // carry the meaning.
    QList<TFieldDef> result;
    for (int i = 0; i < count; ++i)
        result.append({u"C"_s + QString::number(i), ftString, 20});
    return result;
}

// Runs without a server: the database records statements, and a provider answers them by matching
// their text. The datasource kind is left to the tests, which set it before InitFirmen32.
class WaehrungSqlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetNowProvider([] { return SuiteEngine::Today(); });
        SetCurrentDatasourceName(u"Kardo"_s);
        db.SetDatabaseName(u"dbMORVEK"_s);
        db.SetRecording(true);
        db.Open();
        // company 1 shares its currencies, company 2 does not; USD is currency 2
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            const QString sql = st.text;
            if (sql.contains(u"GESCHAEFTSJAHR"_s, Qt::CaseInsensitive) && sql.contains(u"desc"_s))
                return TScriptedResult::Rows(stringFields(2),
                                             {{u"1"_s, u"2024"_s}, {u"2"_s, u"2024"_s}});
            if (sql.startsWith(u"SELECT HAUSWAEHRUNG"_s, Qt::CaseInsensitive)) {
                // All 27 columns default to "0". Column 0 is the home currency and column 16 the
                // flag for sharing the currencies of company 0, set when the text contains "=1
                // AND". If the column order of that query changes, these indexes must follow.
                QVariantList row;
                for (int i = 0; i < 27; ++i)
                    row.append(u"0"_s);
                row[0] = u"EUR"_s;
                row[16] = sql.contains(u"=1 AND"_s) ? u"1"_s : u"0"_s;
                return TScriptedResult::Rows(stringFields(27), {row});
            }
            // Ignoring case lets this match both BASIS_KURS_NR and Basis_Waehrung. The rate query
            // has a bracket between "=0" and ORDER BY, so it does not match and falls through
            // without rows.
            if (sql.contains(u"Basis"_s, Qt::CaseInsensitive) && sql.contains(u"=0 ORDER BY"_s))
                return TScriptedResult::Rows(
                    {{u"F"_s, ftInteger, 0}, {u"N"_s, ftInteger, 0}, {u"B"_s, ftString, 3}},
                    {{0, 1, u"EUR"_s}, {0, 2, u"USD"_s}});
            return std::nullopt;
        });
    }
    // The clock, datasource name and kind are set through free functions and would outlive the
    // fixture, so they are put back for the tests that follow.
    void TearDown() override
    {
        DoneFirmen32();
        SetNowProvider({});
        ResetCurrentDatasourceType();
        SetCurrentDatasourceName(QString());
    }

    TDatabase db;
};

TEST_F(WaehrungSqlTest, CurrencyAndRateTextsOfEachKind)
{
    const QString suiteList =
        u"SELECT FIRMENNUMMER, KURS_NR, KURZBEZEICHNUNG FROM ANWKU WHERE FIRMENNUMMER=0 AND "
        u"BASIS_KURS_NR=0 ORDER BY FIRMENNUMMER, BASIS_KURS_NR, KURS_NR, GUELTIG_AB_DATUM"_s;
    // Descending company order puts the rows of company 1 before those of company 0, and dates
    // ascend within a company. The comparison is exact, so the runs of spaces count.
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
    // The two Transoft kinds read ANWKU with its own column names; the other eight share one pair
    // of texts on Waehrungskurs.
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
        // Drops the statements that loaded the companies, so the recording holds just what GetKurs
        // sends.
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
        // The order matters: the list query comes first because it turns "USD" into number 2,
        // which the rate query then filters on.
        EXPECT_EQ(texts, (QStringList{c.list, c.rate}));
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

TEST_F(WaehrungSqlTest, KindWithoutCurrencyTextShowsItsMessage)
{
    SetCurrentDatasourceType(dtMSSQL);
    InitFirmen32(QString(), varFiBu, &db);
    GetCompanies();
    // the company list stays from the kind that has one
    SetCurrentDatasourceType(dtParadox);
    TWaehrungList *list = nullptr;
    // The failed query still hands out a list, empty but not null, and shows one message instead
    // of raising.
    GetWaehrungen(2, list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(
        u"MorvekFirmen32.DLL [DSN: Kardo]: Fehler bei der Abfrage der Währungstabelle\r\n\r\n"_s));
}

} // namespace
