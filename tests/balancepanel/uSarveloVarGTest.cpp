#include "balancepanel/uSarveloVarG.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SqliteEngine.h"
#include "tests/masterdata/SuiteEngine.h"

#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>

#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(u" | "_s).toStdString() << ']';
}

namespace {

// Plan names and designations a statement must never take for SQL or a format.
const QString kQuotedPlan = u"Plan O'Brien %d"_s;

std::unique_ptr<TFirmenListItem> company(int number, const QString &homeCurrency,
                                         const QList<std::pair<int, QString>> &years)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = number;
    item->Hauswaehrung = homeCurrency;
    item->ZugriffErlaubt = true;
    for (const auto &[year, currency] : years) {
        auto gj = std::make_unique<TGeschJahrListItem>();
        gj->Bezeichnung = QString::number(year);
        gj->PeriodeVon = year * 100 + 1;
        gj->PeriodeBis = year * 100 + 12;
        gj->Hauswaehrung = currency;
        item->GeschJahre.Add(std::move(gj));
    }
    return item;
}

TAccountList ranges(const QString &text, TEvaluationType sign = atAlways)
{
    TAccountList list;
    list.BuildFromString(text, sign);
    return list;
}

QString results(const TResultList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TResultListItem *r = list.Items(i);
        out << u"%1/%2=%3%4"_s.arg(r->CompanyNo)
                   .arg(r->AccountNo)
                   .arg(r->Value, 0, 'f', 2)
                   .arg(r->AccountName().isEmpty() ? QString() : u" "_s + r->AccountName());
    }
    return out.join(u"; "_s);
}

// ---- Statements and reading rules through the recording runner ----------------------------

class SarveloSqlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SuiteEngine::OpenRecording(db);
        SetCurrentDatasourceType(dtTransoft);
        SetSarveloDatabase(&db);
        firmen.Add(company(1, u"EUR"_s, {{2001, u"DEM"_s}, {2002, u"EUR"_s}, {2005, u"EUR"_s}}));
        firmen.Add(company(2, u"EUR"_s, {{2005, u"EUR"_s}}));
    }
    void TearDown() override { SetSarveloDatabase(nullptr); }

    // The balance rows the next statement gets: company, account, period * 10 + kind, debit,
    // credit, quantity.
    void script(const QList<QVariantList> &rows, int columns = 6)
    {
        QList<TFieldDef> fields = SuiteEngine::Columns(columns, ftFloat);
        db.QueueResult(TScriptedResult::Rows(fields, rows));
    }

    double ist(const TAccountList &accounts, bool vortrag, bool lastPeri, int dataField = 0,
               const QList<quint32> &branches = {})
    {
        return uSarveloVarG::GetIstData(0, 999, &firmen, 200501, 200512, &accounts, vortrag,
                                        lastPeri, dataField, branches, &list);
    }

    TDatabase db;
    TFirmenList firmen;
    TResultList list;
};

TEST_F(SarveloSqlTest, PeriodLineOfBothSchemasBindsThePeriodsAndCompanies)
{
    const TAccountList accounts = ranges(u"[1] 1200"_s);
    ist(accounts, false, false);
    SetCurrentDatasourceType(dtMySQL);
    ist(accounts, false, false);
    SetCurrentDatasourceType(dtMSSQL);
    ist(accounts, false, false);
    ASSERT_EQ(db.Recorded().size(), 3);

    const TRecordedStatement &isam = db.Recorded().at(0);
    EXPECT_EQ(isam.lines,
              QStringList({u"SELECT FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                           u"sum(SOLL_ANFANGS_SALDO*100)/100, sum(HABEN_SALDO*100)/100, "
                           u"sum(Menge_Warenwert*100)/100 FROM FBSAP WHERE "_s,
                           u"  ((BUCHUNGSPERIODE>=:PVON) and (BUCHUNGSPERIODE<=:PBIS))"_s,
                           u"and (((FIRMENNUMMER=1) and (KONTO_NR=1200)) )"_s,
                           u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS))"_s,
                           u"GROUP BY FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE"_s,
                           u"ORDER BY FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE"_s}));
    // every kind of the first and the last month
    EXPECT_EQ(isam.Param(u"PVON"_s).toInt(), 2005010);
    EXPECT_EQ(isam.Param(u"PBIS"_s).toInt(), 2005129);
    EXPECT_EQ(isam.Param(u"FVON"_s).toInt(), 0);
    EXPECT_EQ(isam.Param(u"FBIS"_s).toInt(), 999);

    const TRecordedStatement &mysql = db.Recorded().at(1);
    EXPECT_EQ(mysql.lines.at(0),
              u"SELECT Firmennummer, Konto_SA*100000000+Konto_NR \"KontoNr\", "
              u"Buch_Periode*10+Buch_Periode_Art, sum(Soll_Anfangs_Saldo), sum(Haben_Saldo), "
              u"sum(Menge_Warenwert), Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art FROM "
              u"Periodensaldo WHERE "_s);
    EXPECT_EQ(mysql.lines.at(1), u"  ((Buch_Periode>=:PVON) and (Buch_Periode<=:PBIS))"_s);
    EXPECT_EQ(mysql.lines.at(4),
              u"GROUP BY Firmennummer, Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art"_s);
    EXPECT_EQ(mysql.Param(u"PVON"_s).toInt(), 200501);
    EXPECT_EQ(mysql.Param(u"PBIS"_s).toInt(), 200512);

    EXPECT_EQ(db.Recorded().at(2).lines.at(0),
              u"SELECT Firmennummer, convert(int, Konto_SA)*100000000+Konto_NR  \"KontoNr\", "
              u"Buch_Periode*10+convert(int, Buch_Periode_Art), sum(Soll_Anfangs_Saldo), "
              u"sum(Haben_Saldo), sum(Menge_Warenwert) FROM Periodensaldo WHERE "_s);
}

TEST_F(SarveloSqlTest, StatementHeadsOfEveryDialect)
{
    const TAccountList accounts = ranges(u"[1] 1200"_s);
    const struct
    {
        TDatasourceType kind;
        QString balances, statistics, plans, names;
    } cases[] = {
        {dtORACLE,
         u"SELECT Firmennummer, Konto_SA*100000000+Konto_NR \"KontoNr\", "
         u"Buch_Periode*10+Buch_Periode_Art, sum(Soll_Anfangs_Saldo), sum(Haben_Saldo), "
         u"sum(Menge_Warenwert) FROM Periodensaldo WHERE "_s,
         u"SELECT Firmennummer, Konto_SA*100000000+Konto_NR \"KontoNr\", Periode*10+Periode_Art, "
         u"sum(Anfangs_Saldo+Soll_Saldo), sum(Haben_Saldo), sum(Menge_Warenwert) FROM "
         u"Statistik_Saldo WHERE "_s,
         u"SELECT Firmennummer, Position_Konto, Plan_Periode, sum(Anfangs_Saldo), "
         u"sum(Soll_Saldo), sum(Haben_Saldo), Euroumstellung_SZ FROM Plansaldo WHERE "_s,
         u"SELECT DISTINCT Bezeichnung FROM Planstamm "_s},
        {dtInformix,
         u"SELECT Firmennummer, Konto_SA*100000000+Konto_NR as KontoNr, "
         u"Buch_Periode*10+Buch_Periode_Art, sum(Soll_Anfangs_Saldo), sum(Haben_Saldo), "
         u"sum(Menge_Warenwert), Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art FROM "
         u"Periodensaldo WHERE "_s,
         u"SELECT Firmennummer, Konto_SA*100000000+Konto_NR as KontoNr, Periode*10+Periode_Art, "
         u"sum(Anfangs_Saldo+Soll_Saldo), sum(Haben_Saldo), sum(Menge_Warenwert), Konto_SA, "
         u"Konto_NR, Periode, Periode_Art, Art, Unter_Konto_SA, Unter_Konto_NR, Filialnummer "
         u"FROM Statistik_Saldo WHERE "_s,
         u"SELECT Firmennummer, Position_Konto, Plan_Periode, sum(Anfangs_Saldo), "
         u"sum(Soll_Saldo), sum(Haben_Saldo), Euroumstellung_SZ, Bezeichnung, Plan_Periode_Art "
         u"FROM Plansaldo WHERE "_s,
         u"SELECT DISTINCT Bezeichnung FROM Planstamm "_s},
        {dtDB2,
         u"SELECT Firmennummer, int(Konto_SA)*100000000+Konto_NR \"KontoNr\", "
         u"Buch_Periode*10+int(Buch_Periode_Art), sum(Soll_Anfangs_Saldo), sum(Haben_Saldo), "
         u"sum(Menge_Warenwert),   Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art FROM "
         u"Periodensaldo WHERE "_s,
         u"SELECT Firmennummer, int(Konto_SA)*100000000+Konto_NR \"KontoNr\", "
         u"Periode*10+int(Periode_Art), sum(Anfangs_Saldo+Soll_Saldo), sum(Haben_Saldo), "
         u"sum(Menge_Warenwert) FROM Statistik_Saldo WHERE "_s,
         u"SELECT Firmennummer, Position_Konto, Plan_Periode, sum(Anfangs_Saldo), "
         u"sum(Soll_Saldo), sum(Haben_Saldo), Euroumstellung_SZ, Bezeichnung, Plan_Periode_Art "
         u"FROM Plansaldo WHERE "_s,
         u"SELECT DISTINCT Bezeichnung FROM Planstamm "_s},
        {dtTransoftServer, QString(), QString(),
         u"SELECT FIRMENNUMMER, POSITION_KONTO, PLAN_PERIODE, sum(ANFANGS_SALDO*100)/100, "
         u"sum(SOLL_SALDO*100)/100, sum(HABEN_SALDO*100)/100, EUROUMSTELLUNG_SZ FROM FBPSA "
         u"WHERE "_s,
         u"SELECT DISTINCT PLAN_BEZEICHNUNG FROM FBPLA "_s},
    };
    for (const auto &c : cases) {
        SetCurrentDatasourceType(c.kind);
        db.ClearRecorded();
        uSarveloVarG::ClearPlanCache();
        ist(accounts, false, false);
        ist(accounts, false, false, 0, {4});
        uSarveloVarG::GetPlanData(0, 999, &firmen, 200501, 200512, &accounts, u"P"_s, &list);
        uSarveloVarG::GetPlan(list);
        ASSERT_EQ(db.Recorded().size(), 4) << c.kind;
        if (!c.balances.isEmpty()) {
            EXPECT_EQ(db.Recorded().at(0).lines.first(), c.balances) << c.kind;
            EXPECT_EQ(db.Recorded().at(1).lines.first(), c.statistics) << c.kind;
            EXPECT_EQ(db.Recorded().at(0).lines.at(1),
                      u"  ((Buch_Periode>=:PVON) and (Buch_Periode<=:PBIS))"_s);
        }
        EXPECT_EQ(db.Recorded().at(2).lines.first(), c.plans) << c.kind;
        EXPECT_EQ(db.Recorded().at(3).lines.first(), c.names) << c.kind;
    }
}

TEST_F(SarveloSqlTest, BranchLinesOfOneBranchAndOneRange)
{
    const TAccountList accounts = ranges(u"[1] 8400"_s);
    ist(accounts, false, false, 0, {3, 5 * 65536 + 2});
    ASSERT_EQ(db.Recorded().size(), 1);
    const QStringList lines = db.Recorded().first().lines;
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines.at(0).endsWith(u"FROM FBSSA WHERE "_s));
    EXPECT_EQ(lines.at(1), u"  ((PERIODE>=:PVON) and (PERIODE<=:PBIS))"_s);
    EXPECT_EQ(lines.at(3),
              u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS)) and (Art=0) and ("_s);
    EXPECT_EQ(lines.at(4), u" (Filialnummer=3) or "_s);
    EXPECT_EQ(lines.at(5), u" (Filialnummer between 2 and 5) ) "_s);
    EXPECT_EQ(lines.at(6), u"GROUP BY FIRMENNUMMER, ART, KONTO_NR, UNTER_KONTO_NR, PERIODE"_s);
}

// A range of every company names the companies the user may read as a list and the range
// once, its values bound, on SQLite's and MariaDB's kinds; every other condition, and the
// other kinds, keep a term per company.
TEST_F(SarveloSqlTest, ARangeOfEveryCompanyListsTheCompaniesOnSqliteAndMariaDb)
{
    const struct Case
    {
        TDatasourceType kind;
        const char16_t *accounts;
        bool denied2; // the user may not read company 2
        bool lists;   // SetCompanyListStatements
        const char16_t *condition;
        QList<std::pair<const char16_t *, QVariant>> values;
    } cases[] = {
        {dtTransoft,
         u"1200",
         false,
         true,
         u"and ((FIRMENNUMMER IN (:K1, :K2)) and (KONTO_NR=:K3))",
         {{u"K1", 1}, {u"K2", 2}, {u"K3", 1200}}},
        {dtTransoft,
         u"1000 - 100001300",
         false,
         true,
         u"and ((FIRMENNUMMER IN (:K1, :K2)) and (KONTO_NR>=:K3) and (KONTO_NR<=:K4))",
         {{u"K1", 1}, {u"K2", 2}, {u"K3", 1000}, {u"K4", 100001300}}},
        {dtTransoft,
         u"1200",
         true,
         true,
         u"and ((FIRMENNUMMER IN (:K1)) and (KONTO_NR=:K2))",
         {{u"K1", 1}, {u"K2", 1200}}},
        {dtMySQL,
         u"100001200",
         false,
         true,
         u"and ((Firmennummer IN (:K1, :K2)) and (Konto_SA=:K3) and (Konto_NR=:K4))",
         {{u"K1", 1}, {u"K2", 2}, {u"K3", u"1"_s}, {u"K4", 1200}}},
        {dtMySQL,
         u"1000 - 1300",
         false,
         true,
         u"and ((Firmennummer IN (:K1, :K2)) and (Konto_SA=:K3) and (Konto_NR>=:K4) and "
         u"(Konto_NR<=:K5))",
         {{u"K1", 1}, {u"K2", 2}, {u"K3", u"0"_s}, {u"K4", 1000}, {u"K5", 1300}}},
        // the general form
        {dtTransoft,
         u"1200",
         false,
         false,
         u"and (((FIRMENNUMMER=1) and (KONTO_NR=1200)) or ((FIRMENNUMMER=2) and (KONTO_NR=1200)) )",
         {}},
        {dtTransoft,
         u"[1] 1200",
         false,
         true,
         u"and (((FIRMENNUMMER=1) and (KONTO_NR=1200)) )",
         {}},
        {dtTransoft,
         u"1200; 1300",
         false,
         true,
         u"and (((FIRMENNUMMER=1) and (KONTO_NR=1200)) or ((FIRMENNUMMER=2) and (KONTO_NR=1200)) "
         u"or ((FIRMENNUMMER=1) and (KONTO_NR=1300)) or ((FIRMENNUMMER=2) and (KONTO_NR=1300)) )",
         {}},
        {dtTransoftServer,
         u"1200",
         false,
         true,
         u"and (((FIRMENNUMMER=1) and (KONTO_NR=1200)) or ((FIRMENNUMMER=2) and (KONTO_NR=1200)) )",
         {}},
        {dtMSSQL,
         u"1200",
         false,
         true,
         u"and (((Firmennummer=1) and (Konto_SA='0') and (Konto_NR=1200) ) or ((Firmennummer=2) "
         u"and (Konto_SA='0') and (Konto_NR=1200) ) )",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " " << QString::fromUtf16(c.accounts).toStdString()
                     << (c.denied2 ? " denied" : "") << (c.lists ? "" : " general"));
        SetCurrentDatasourceType(c.kind);
        SetCompanyListStatements(c.lists);
        firmen.ItemOf(2)->ZugriffErlaubt = !c.denied2;
        db.ClearRecorded();
        ist(ranges(QString::fromUtf16(c.accounts)), false, false);
        {
            // a recalculation's statements: the same, a row of a shape met before too
            const TBalanceQueryReuse reuse;
            ist(ranges(QString::fromUtf16(c.accounts)), false, false);
            ist(ranges(QString::fromUtf16(c.accounts)), false, false);
        }
        ASSERT_EQ(db.Recorded().size(), 3);
        for (const TRecordedStatement &run : db.Recorded()) {
            ASSERT_GE(run.lines.size(), 4);
            EXPECT_EQ(run.lines.at(2), QString::fromUtf16(c.condition));
            for (const auto &[name, value] : c.values)
                EXPECT_EQ(run.Param(QString::fromUtf16(name)), value)
                    << QString::fromUtf16(name).toStdString();
            EXPECT_EQ(run.lines.at(3), u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS))"_s);
        }
    }
    SetCompanyListStatements(true);
    firmen.ItemOf(2)->ZugriffErlaubt = true;
}

TEST_F(SarveloSqlTest, ReadingRulesOfTheBalanceKinds)
{
    // company, account, period * 10 + kind, debit, credit, quantity
    const QList<QVariantList> rows{
        {0, 1200, 2005011, 999, 0, 0},   // no company: skipped
        {1, 1200, 2005011, 100, -30, 5}, // movement
        {1, 1200, 2005020, 1000, 0, 0},  // carry-forward replaces
        {1, 1200, 2005023, 10, 0, 0},    // correction in the carry-forward month
        {1, 1200, 2005033, 20, 0, 0},    // correction in another month
        {1, 1200, 2005122, 7, 0, 0},     // closing period
        {1, 1200, 2005125, 1, 0, 0},     // other kinds always count
    };
    const struct
    {
        bool vortrag, lastPeri;
        int dataField;
        double total;
    } cases[] = {
        {false, false, 0, 70 + 1},    {true, false, 0, 1000 + 10 + 1},
        {false, true, 0, 70 + 7 + 1}, {true, true, 0, 1000 + 10 + 7 + 1},
        {false, false, 1, 5},
    };
    const TAccountList accounts = ranges(u"1200"_s);
    for (const auto &c : cases) {
        script(rows);
        EXPECT_DOUBLE_EQ(ist(accounts, c.vortrag, c.lastPeri, c.dataField), c.total)
            << c.vortrag << c.lastPeri << c.dataField;
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Items(0)->CompanyNo, 1);
    }
}

TEST_F(SarveloSqlTest, SignFilterAndFactorPerMonth)
{
    const QList<QVariantList> rows{
        {1, 1200, 2001061, 1955.83, 0, 0}, // Deutsche Mark year of a euro company
        {1, 1200, 2002061, 1000, 0, 0},
        {1, 8400, 2005011, 0, -500, 0},
    };
    script(rows);
    const TAccountList always = ranges(u"1200; 8400"_s);
    EXPECT_NEAR(ist(always, false, false), 2000 - 500, 1e-9);
    EXPECT_EQ(results(list), u"1/1200=2000.00; 1/8400=-500.00"_s);

    // an atPositive range with a negative value: 0, not listed, nothing to the total
    script(rows);
    const TAccountList positive = ranges(u"+1200; +8400"_s);
    EXPECT_NEAR(ist(positive, false, false), 2000, 1e-9);
    EXPECT_EQ(results(list), u"1/1200=2000.00"_s);

    script(rows);
    const TAccountList negative = ranges(u"-1200; -8400"_s);
    EXPECT_NEAR(ist(negative, false, false), -500, 1e-9);
    EXPECT_EQ(results(list), u"1/8400=-500.00"_s);
}

TEST_F(SarveloSqlTest, BadValuesOfTheResultRows)
{
    const TAccountList accounts = ranges(u"1200"_s);
    // NULL sums count as nothing
    script({{1, 1200, 2005011, QVariant(), QVariant(), QVariant()}});
    EXPECT_EQ(ist(accounts, false, false), 0);

    // a text where a number belongs is a failed read, not a 0
    TBalanceErrorCollector errors;
    db.QueueResult(TScriptedResult::Rows(
        SuiteEngine::Columns(6), {{u"1"_s, u"1200"_s, u"2005011"_s, u"zwölf"_s, u"0"_s, u"0"_s}}));
    EXPECT_THROW(ist(accounts, false, false), EBalanceQueryError);
    ASSERT_EQ(errors.Messages().size(), 1);
    EXPECT_TRUE(errors.Messages().first().startsWith(
        u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [Kardo].\r\n\r\n"_s));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    // a period kind outside 0 to 9 in the long schema's own column is passed over
    SetCurrentDatasourceType(dtMySQL);
    script({{1, 1200, 2005022, 100, 0, 0, 0, 1200, 200501, 12},
            {1, 1200, 2005011, 5, 0, 0, 0, 1200, 200501, 1}},
           10);
    EXPECT_EQ(ist(accounts, false, false), 5);
}

TEST_F(SarveloSqlTest, FailingQueryGoesTheOneErrorPath)
{
    const TAccountList accounts = ranges(u"1200"_s);
    TraceCapture trace;
    // without a sink: no message box (the engine shows none), the silent abort for the event
    // boundary, carrying the message
    db.QueueResult(TScriptedResult::Error(u"Table 'FBSAP' doesn't exist"_s));
    try {
        ist(accounts, false, false);
        ADD_FAILURE() << "a failed query gave a value";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(),
                  u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [Kardo].\r\n\r\n"
                  u"Table 'FBSAP' doesn't exist"_s);
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    bool traced = false;
    for (const TraceRec::Decoded &r : trace.OfKind(11)) {
        traced = traced || (r.text.startsWith(u"uSarveloVarG.GetIstData: "_s) &&
                            r.detail.contains(u"FROM FBSAP"_s));
    }
    EXPECT_TRUE(traced);

    // with a sink: collected once however often it fails, no box
    TestSupport::Responder().Reset();
    TBalanceErrorCollector errors;
    for (int i = 0; i < 3; ++i) {
        db.QueueResult(TScriptedResult::Error(u"gone"_s));
        EXPECT_THROW(ist(accounts, false, false), EBalanceQueryError);
    }
    EXPECT_EQ(errors.Messages().size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    db.QueueResult(TScriptedResult::Error(u"plan gone"_s));
    EXPECT_THROW(
        uSarveloVarG::GetPlanData(0, 999, &firmen, 200501, 200512, &accounts, u"P"_s, &list),
        EBalanceQueryError);
    EXPECT_EQ(errors.Messages().last(),
              u"Fehler bei der Plan-Datenabfrage! Überprüfen Sie die Datenquelle [Kardo].\r\n\r\n"
              u"plan gone"_s);
}

TEST_F(SarveloSqlTest, KindsWithoutStatementAreRefusedBeforeAnyQuery)
{
    const TAccountList accounts = ranges(u"1200"_s);
    for (TDatasourceType kind :
         {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3, dtInformixNative}) {
        SetCurrentDatasourceType(kind);
        TBalanceErrorCollector errors;
        EXPECT_THROW(ist(accounts, false, false), EBalanceQueryError) << kind;
        EXPECT_THROW(
            uSarveloVarG::GetPlanData(0, 999, &firmen, 200501, 200512, &accounts, u"P"_s, &list),
            EBalanceQueryError);
        EXPECT_THROW(uSarveloVarG::GetPlan(list), EBalanceQueryError);
        ASSERT_EQ(errors.Messages().size(), 1);
        EXPECT_TRUE(errors.Messages().first().startsWith(u"Für die Datenquellenart "_s));
    }
    EXPECT_TRUE(db.Recorded().isEmpty());
}

TEST_F(SarveloSqlTest, PlanNameIsBoundAndPlanFactorFollowsTheConversionMark)
{
    const TAccountList accounts = ranges(u"8400"_s);
    db.QueueResult(TScriptedResult::Rows(
        SuiteEngine::Columns(7, ftFloat),
        {{1, 8400, 2005010, 0, 0, -1955.83, 0}, {1, 8400, 2005020, 0, 0, -100, 1}}));
    const double v =
        uSarveloVarG::GetPlanData(0, 999, &firmen, 200501, 200512, &accounts, kQuotedPlan, &list);
    EXPECT_NEAR(v, -1100, 1e-9);
    ASSERT_EQ(db.Recorded().size(), 1);
    const TRecordedStatement &st = db.Recorded().first();
    EXPECT_EQ(st.Param(u"PLAN"_s).toString(), kQuotedPlan);
    EXPECT_FALSE(st.text.contains(u"O'Brien"_s));
    EXPECT_EQ(st.lines.at(1), u"  ((PLAN_PERIODE>=:PVON) and (PLAN_PERIODE<=:PBIS) and (ART=3))"_s);
    EXPECT_EQ(st.lines.at(2),
              u"and (((FIRMENNUMMER=1 AND BEZEICHNUNG=:PLAN) and (POSITION_KONTO=8400)) or "
              u"((FIRMENNUMMER=2 AND BEZEICHNUNG=:PLAN) and (POSITION_KONTO=8400)) )"_s);
    EXPECT_EQ(st.Param(u"PVON"_s).toInt(), 2005010);
    EXPECT_EQ(st.Param(u"PBIS"_s).toInt(), 2005120);
}

TEST_F(SarveloSqlTest, PlanNamesAreReadOnceAndAgainAfterAFailure)
{
    db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
        if (st.text.contains(u"FBPLA"_s))
            return TScriptedResult::Rows(SuiteEngine::Columns(1), {{u"Budget"_s}, {kQuotedPlan}});
        return std::nullopt;
    });
    for (int i = 0; i < 3; ++i)
        uSarveloVarG::GetPlan(list);
    EXPECT_EQ(uSarveloVarG::PlanReadCount(), 1);
    EXPECT_EQ(results(list), u"0/0=0.00 Budget; 0/1=0.00 "_s + kQuotedPlan);

    // another database: read again; a failed read is not kept
    TDatabase other;
    SuiteEngine::OpenRecording(other);
    other.SetResultProvider([](const TRecordedStatement &) -> std::optional<TScriptedResult> {
        return TScriptedResult::Error(u"no plans"_s);
    });
    SetSarveloDatabase(&other);
    TBalanceErrorCollector errors;
    EXPECT_THROW(uSarveloVarG::GetPlan(list), EBalanceQueryError);
    EXPECT_THROW(uSarveloVarG::GetPlan(list), EBalanceQueryError);
    EXPECT_EQ(uSarveloVarG::PlanReadCount(), 3);
    SetSarveloDatabase(&db);
    uSarveloVarG::GetPlan(list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(uSarveloVarG::PlanReadCount(), 4);
}

namespace {

struct TAccountSpec
{
    int firma, nr;
    const char16_t *name;
};

void addAccounts(TKontenList &konten, std::initializer_list<TAccountSpec> accounts)
{
    for (const TAccountSpec &a : accounts) {
        auto k = std::make_unique<TKontenListItem>();
        k->Firmennummer = quint16(a.firma);
        k->Kontonummer = a.nr;
        k->Bezeichnung = QString::fromUtf16(a.name);
        konten.Add(std::move(k));
    }
}

} // namespace

TEST_F(SarveloSqlTest, CompleteResultListNamesAndAddsTheAccountsOfTheRanges)
{
    TKontenList konten;
    addAccounts(konten, {{1, 1000, u"Kasse"},
                         {1, 1200, u"Bank"},
                         {2, 1200, u"Bank Zwei"},
                         {2, 1600, u"Verbindlichkeiten"},
                         {5, 1200, u"Fremd"}});
    auto seed = [this] {
        list.Clear();
        auto r = std::make_unique<TResultListItem>();
        r->CompanyNo = 1;
        r->AccountNo = 1200;
        r->Value = 5;
        list.Add(std::move(r));
    };
    seed();
    uSarveloVarG::CompleteResultList(0, 4, &konten, ranges(u"1000 - 1300"_s), list, false);
    EXPECT_EQ(results(list), u"1/1000=0.00 Kasse; 1/1200=5.00 Bank; 2/1200=0.00 Bank Zwei"_s);
    seed();
    uSarveloVarG::CompleteResultList(0, 4, &konten, ranges(u"1200"_s), list, true);
    EXPECT_EQ(results(list), u"0/1200=0.00 Bank Zwei; 1/1200=5.00 Bank"_s);
    seed();
    uSarveloVarG::CompleteResultList(0, 4, nullptr, ranges(u"1200"_s), list, true);
    EXPECT_EQ(results(list), u"1/1200=5.00"_s);
}

TEST_F(SarveloSqlTest, CompleteResultListTable)
{
    // two items of one account (the first names it) and an account of company 0
    TKontenList konten;
    addAccounts(konten, {{1, 1000, u"Kasse"},
                         {1, 1000, u"Kasse doppelt"},
                         {1, 1200, u"Bank"},
                         {2, 1200, u"Bank Zwei"},
                         {2, 1600, u"Verbindlichkeiten"},
                         {5, 1200, u"Fremd"},
                         {0, 1300, u"Alle"}});
    struct Seed
    {
        int company, account;
        double value;
    };
    const struct Case
    {
        const char *what;
        std::vector<Seed> seeds;
        const char16_t *ranges;
        int from, to;
        bool zeroCompany;
        const char16_t *expected;
    } cases[] = {
        {"names: exact, any company, any account, both, none",
         {{1, 1000, 1}, {0, 1200, 2}, {2, -1, 3}, {0, -1, 4}, {3, 999, 5}},
         u"9999",
         0,
         4,
         false,
         u"0/-1=4.00 Kasse; 0/1200=2.00 Bank; 1/1000=1.00 Kasse; 2/-1=3.00 Bank Zwei; "
         u"3/999=5.00"},
        {"a range adds what is missing once",
         {{1, 1200, 5}},
         u"1000 - 1300",
         0,
         4,
         false,
         u"0/1300=0.00 Alle; 1/1000=0.00 Kasse; 1/1200=5.00 Bank; 2/1200=0.00 Bank Zwei"},
        {"company 0 for a range of company 0",
         {{1, 1200, 5}},
         u"1200",
         0,
         4,
         true,
         u"0/1200=0.00 Bank Zwei; 1/1200=5.00 Bank"},
        {"a range of one company takes the accounts of company 0",
         {},
         u"[2] 1000 - 2000",
         0,
         9,
         true,
         u"0/1300=0.00 Alle; 2/1200=0.00 Bank Zwei; 2/1600=0.00 Verbindlichkeiten"},
        {"the companies' bounds",
         {},
         u"1000 - 1300",
         1,
         1,
         true,
         u"0/1000=0.00 Kasse; 0/1200=0.00 Bank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list.Clear();
        for (const Seed &seed : c.seeds) {
            auto r = std::make_unique<TResultListItem>();
            r->CompanyNo = seed.company;
            r->AccountNo = seed.account;
            r->Value = seed.value;
            list.Add(std::move(r));
        }
        uSarveloVarG::CompleteResultList(c.from, c.to, &konten,
                                         ranges(QString::fromUtf16(c.ranges)), list, c.zeroCompany);
        EXPECT_EQ(results(list), QString::fromUtf16(c.expected));
    }
}

// ---- On the engines -------------------------------------------------------------------------

class BalanceEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        SuiteDb::AddBalanceTables(builder);
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        BalanceFixtures::SignInWithCompanyRights(u"MEIER"_s, {u"FB"_s, u"KR"_s}, 3);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
        firmen = GetCompanies();
        ASSERT_NE(firmen, nullptr);
    }
    void TearDown() override { SetSarveloDatabase(nullptr); }

    QString table(const QString &name) const { return builder.Table(name).Name(engine.Kind); }

    // A period balance (kind 1) of the account with that kind digit, in either schema.
    void addBalance(int company, int kind, int account, int month, double debit, int quantity)
    {
        const QString balances = table(u"Periodensaldo"_s);
        db.Execute(SuiteDb::UsesShortNames(engine.Kind)
                       ? u"INSERT INTO %1 (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                         u"SOLL_ANFANGS_SALDO, HABEN_SALDO, MENGE_WARENWERT) "
                         u"VALUES (%2, %3, %4, %5, 0, %6)"_s.arg(balances)
                             .arg(company)
                             .arg(qint64(kind) * 100000000 + account)
                             .arg(month * 10 + 1)
                             .arg(debit, 0, 'f', 2)
                             .arg(quantity)
                       : u"INSERT INTO %1 (Firmennummer, Konto_SA, Konto_Nr, Buch_Periode, "
                         u"Buch_Periode_Art, Soll_Anfangs_Saldo, Haben_Saldo, Menge_Warenwert) "
                         u"VALUES (%2, '%3', %4, %5, 1, %6, 0, %7)"_s.arg(balances)
                             .arg(company)
                             .arg(kind)
                             .arg(account)
                             .arg(month)
                             .arg(debit, 0, 'f', 2)
                             .arg(quantity));
    }

    double ist(const QString &accounts, int from, int to, bool vortrag, bool lastPeri,
               const QList<quint32> &branches = {}, int dataField = 0)
    {
        const TAccountList a = ranges(accounts);
        return uSarveloVarG::GetIstData(0, 999, firmen, from, to, &a, vortrag, lastPeri, dataField,
                                        branches, &list);
    }

    // The text of a cell of the column in a row over those ranges.
    QString cell(TColObject &column, const QString &rowAccounts, int rowDataField = 0,
                 TRowType kind = ptAccount)
    {
        TRowObject row;
        row.SetPanelType(kind);
        row.SetAccounts(rowAccounts);
        row.SetUseDataField(rowDataField);
        QString text = u"unverändert"_s;
        column.GetValue(&row, text);
        return text;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenList *firmen = nullptr;
    TResultList list;
};

TEST_P(BalanceEngineTest, PeriodBalancesWithCarryForwardClosingPeriodAndFactor)
{
    // 2024: carry-forward 1650, its correction 25, movements 300, a correction outside the
    // carry-forward month (7) that never counts
    EXPECT_NEAR(ist(u"[1] 1200"_s, 202401, 202412, true, false), 1975, 1e-6);
    EXPECT_NEAR(ist(u"[1] 1200"_s, 202401, 202412, false, false), 300, 1e-6);
    // over two years the later carry-forward replaces what the first year added
    EXPECT_NEAR(ist(u"[1] 1200"_s, 202301, 202412, true, true), 1975, 1e-6);
    EXPECT_NEAR(ist(u"[1] 1200"_s, 202301, 202412, false, true), 300 + 300 + 50 + 300, 1e-6);
    // the row of company 0 is skipped; company 2 has a bank of its own
    EXPECT_NEAR(ist(u"1200"_s, 202401, 202401, false, false), 700, 1e-6);
    EXPECT_EQ(results(list), u"1/1200=0.00; 2/1200=700.00"_s);
    // Schäfer's Deutsche Mark year is turned into euro month by month
    EXPECT_NEAR(ist(u"[3] 1200"_s, 200101, 200212, false, false), 2000, 1e-6);
    // quantities instead of amounts
    EXPECT_NEAR(ist(u"[1] 3400"_s, 202401, 202412, false, false, {}, 1), 40, 1e-6);
    // unknown companies give nothing
    EXPECT_EQ(ist(u"[7] 1200"_s, 202401, 202412, false, false), 0);
    EXPECT_EQ(list.Count(), 0);
}

// A caption column and the balances of 2024 with the carry-forward of company 1 (column 2)
// and company 2 (column 3).
void addBalanceColumns(TBalanceGrid &grid)
{
    grid.EndLoading();
    grid.SetColCount(4);
    grid.SetColObject(1, std::make_unique<TColObjHeadline>(&grid, 1));
    for (int c : {2, 3}) {
        auto range = std::make_unique<TColObjRange>(&grid, c);
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202412);
        range->SetUseVortrag(true);
        range->SetCompanyFrom(c - 1);
        range->SetCompanyTo(c - 1);
        grid.SetColObject(c, std::move(range));
    }
}

// A single-account line of print shows one account in every balance column: each column
// lists the accounts of every company in use (the company ranges of its balance and plan
// columns), not only those of its own companies.
TEST_P(BalanceEngineTest, SingleAccountLinesListTheAccountsOfEveryCompanyInUse)
{
    const TSingleAccountText previous = SetSingleAccountText([](const TResultListItem &item) {
        return u"%1/%2"_s.arg(item.CompanyNo).arg(item.AccountNo);
    });
    TBalanceGrid grid;
    addBalanceColumns(grid);
    auto row = std::make_unique<TRowObject>(&grid);
    row->SetPanelType(ptAccount);
    row->SetAccounts(u"1000 - 1300"_s);
    grid.SetRowObject(1, std::move(row));

    const QList<QStringList> lines = SingleAccountLines(grid, 1);
    SetSingleAccountText(previous);
    QStringList shown;
    for (const QStringList &line : lines)
        shown << line.value(1) + u' ' + line.value(2).trimmed() + u' ' + line.value(3).trimmed();
    EXPECT_EQ(shown.join(u"; "_s), u"1/1000 0,00 0,00; 1/1200 1.975,00 0,00; "
                                   u"2/1000 0,00 0,00; 2/1200 0,00 700,00"_s);
}

// Printed single-account lines are matched by account: a balance on an account the ledger
// master lacks (1500 of company 1) stands in the column that has it and makes no other
// column's values slide onto the next account; the difference column computes from the
// values of the same account. A cost-centre or value-line column standing last (its results
// hold no accounts) takes no line away.
TEST_P(BalanceEngineTest, SingleAccountLinesMatchEveryColumnByAccount)
{
    const bool shortNames = SuiteDb::UsesShortNames(engine.Kind);
    const QString balances = table(u"Periodensaldo"_s);
    // company, account, month, debit, credit
    const auto addBalance = [&](int account, int month, double debit, double credit) {
        db.Execute(shortNames
                       ? u"INSERT INTO %1 (FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                         u"SOLL_ANFANGS_SALDO, HABEN_SALDO, MENGE_WARENWERT) "
                         u"VALUES (1, %2, %3, %4, %5, 0)"_s.arg(balances)
                             .arg(account)
                             .arg(month * 10 + 1)
                             .arg(debit, 0, 'f', 2)
                             .arg(credit, 0, 'f', 2)
                       : u"INSERT INTO %1 (Firmennummer, Konto_SA, Konto_Nr, Buch_Periode, "
                         u"Buch_Periode_Art, Soll_Anfangs_Saldo, Haben_Saldo, Menge_Warenwert) "
                         u"VALUES (1, '0', %2, %3, 1, %4, %5, 0)"_s.arg(balances)
                             .arg(account)
                             .arg(month)
                             .arg(debit, 0, 'f', 2)
                             .arg(credit, 0, 'f', 2));
    };
    addBalance(1500, 202402, 1234.56, 0); // no master record
    addBalance(1600, 202401, 0, -6.20);

    const TSingleAccountText previous = SetSingleAccountText([](const TResultListItem &item) {
        return u"%1/%2 %3"_s.arg(item.CompanyNo).arg(item.AccountNo).arg(item.AccountName());
    });
    const struct
    {
        const char *last; // the column standing last
    } cases[] = {{"keine"}, {"TColObjKST"}, {"TColObjWZ"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        TBalanceGrid grid;
        grid.EndLoading();
        grid.SetColCount(5);
        grid.SetColObject(1, std::make_unique<TColObjHeadline>(&grid, 1));
        const struct
        {
            int col, month;
            QString caption;
        } periods[] = {{2, 202402, u"Februar"_s}, {3, 202401, u"Januar"_s}};
        for (const auto &p : periods) {
            auto range = std::make_unique<TColObjRange>(&grid, p.col);
            range->SetCaption(p.caption);
            range->SetPeriodFrom(p.month);
            range->SetPeriodTo(p.month);
            range->SetCompanyFrom(1);
            range->SetCompanyTo(1);
            grid.SetColObject(p.col, std::move(range));
        }
        auto difference = std::make_unique<TColObjCalc>(&grid, 4);
        difference->SetColumn1(u"Februar"_s);
        difference->SetColumn2(u"Januar"_s);
        difference->SetOP(0);
        grid.SetColObject(4, std::move(difference));
        if (QByteArray(c.last) != "keine") {
            grid.SetColCount(6);
            std::unique_ptr<TColObjValueLines> valueLines;
            if (QByteArray(c.last) == "TColObjKST")
                valueLines = std::make_unique<TColObjKST>(&grid, 5);
            else
                valueLines = std::make_unique<TColObjWZ>(&grid, 5);
            valueLines->SetPeriodFrom(202401);
            valueLines->SetPeriodTo(202402);
            grid.SetColObject(5, std::move(valueLines));
        }
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(ptAccount);
        row->SetAccounts(u"[1] 1500 - 1699"_s);
        grid.SetRowObject(1, std::move(row));

        QStringList shown;
        for (const QStringList &line : SingleAccountLines(grid, 1)) {
            QStringList cells;
            for (qsizetype i = 1; i < line.size(); ++i)
                cells << line.at(i).trimmed();
            shown << cells.join(u" | "_s);
        }
        const QString valueLine = grid.ColCount() > 5 ? u" | 0,00"_s : QString();
        EXPECT_EQ(shown, (QStringList{
                             u"1/1500 Konto 1500 | 1.234,56 | 0,00 | 1.234,56"_s + valueLine,
                             u"1/1600 Verbindlichkeiten aus Lieferungen und Leistungen | 0,00 | "
                             u"-6,20 | 6,20"_s +
                                 valueLine,
                         }));
    }
    SetSingleAccountText(previous);
}

// A recalculation keeps each balance cell's single results in its cell object: the same
// accounts and values a query of its own gives, one list per cell however often the sheet is
// recalculated, untouched by an undo snapshot and by printing the single accounts.
TEST_P(BalanceEngineTest, ACellKeepsTheSingleResultsOfItsRecalculation)
{
    TBalanceGrid grid;
    addBalanceColumns(grid);
    grid.SetRowCount(4);
    const QString rowRanges[] = {u"1000 - 1300"_s, u"[1] 1200; [2] 1000 - 1300"_s};
    for (int r : {1, 2}) {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(ptAccount);
        row->SetAccounts(rowRanges[r - 1]);
        grid.SetRowObject(r, std::move(row));
    }
    auto row = std::make_unique<TRowObject>(&grid);
    row->SetPanelType(ptSum);
    grid.SetRowObject(3, std::move(row));

    // the results of each cell by a query of its own
    QString expected[3][4];
    for (int r : {1, 2}) {
        for (int c : {2, 3}) {
            const TAccountList a = ranges(rowRanges[r - 1]);
            uSarveloVarG::GetIstData(c - 1, c - 1, firmen, 202401, 202412, &a, true, false, 0, {},
                                     &list);
            expected[r][c] = results(list);
        }
    }
    EXPECT_EQ(expected[1][2], u"1/1200=1975.00"_s);
    EXPECT_EQ(expected[2][3], expected[1][3]);
    const auto cellResults = [&grid](int c, int r) {
        if (!grid.GetCellObject(c, r)->HasResultList())
            return u"keine"_s;
        return results(*grid.KeptResultList(c, r));
    };
    const auto expectKept = [&] {
        for (int r : {1, 2})
            for (int c : {2, 3}) {
                SCOPED_TRACE(testing::Message() << "cell " << c << "/" << r);
                EXPECT_EQ(cellResults(c, r), expected[r][c]);
            }
        // the sum row computes no single results
        EXPECT_EQ(cellResults(2, 3), u"keine"_s);
    };

    grid.UpdateGridData();
    expectKept();
    grid.UpdateGridData();
    expectKept();
    grid.SaveForUndo(unGeneralChange);
    expectKept();
    const QList<QStringList> lines = SingleAccountLines(grid, 1);
    EXPECT_EQ(lines.size(), 4);
    expectKept();
}

TEST_P(BalanceEngineTest, StatisticsBalancesOfBranchesAndRanges)
{
    // branch 3 and the range 2 to 5 (branches 2, 3 and 5); branches 1 and 7 and the rows of
    // another kind stay out
    EXPECT_NEAR(ist(u"[1] 8400"_s, 202401, 202401, false, false, {3, 5 * 65536 + 2}),
                -200 - 300 - 500, 1e-6);
    EXPECT_NEAR(ist(u"[1] 8400"_s, 202401, 202401, false, false, {7}), -700, 1e-6);
}

TEST_P(BalanceEngineTest, PlansByNameWithQuotesAndConversionMark)
{
    const TAccountList revenue = ranges(u"8400"_s);
    EXPECT_NEAR(uSarveloVarG::GetPlanData(0, 999, firmen, 202401, 202412, &revenue,
                                          u"Budget 2024"_s, &list),
                -14400 - 1000 + 100, 1e-6);
    EXPECT_EQ(results(list), u"1/8400=-14400.00; 2/8400=100.00; 3/8400=-1000.00"_s);
    EXPECT_NEAR(
        uSarveloVarG::GetPlanData(0, 999, firmen, 202401, 202412, &revenue, kQuotedPlan, &list), -1,
        1e-9);
    EXPECT_EQ(uSarveloVarG::GetPlanData(0, 999, firmen, 202401, 202412, &revenue,
                                        u"Budget 2024' OR '1'='1"_s, &list),
              0);

    uSarveloVarG::GetPlan(list);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->AccountName();
    names.sort();
    EXPECT_EQ(names, QStringList({u"Budget 2024"_s, kQuotedPlan, u"Vorschau"_s}));
    uSarveloVarG::GetPlan(list);
    EXPECT_EQ(uSarveloVarG::PlanReadCount(), 1);
}

TEST_P(BalanceEngineTest, BalanceAndPlanColumns)
{
    TColObjRange range(nullptr);
    range.SetPeriodFrom(202401);
    range.SetPeriodTo(202412);
    range.SetUseVortrag(true);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), u"1.975,00"_s);
    range.SetDivide(true);
    range.SetFactor(2);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), u"987,50"_s);
    range.SetChangeSign(true);
    range.SetDigits(3);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), u"-990"_s);
    // rows the column does not compute keep their text; staff statistics show 0
    EXPECT_EQ(cell(range, u"[1] 1200"_s, 0, ptSum), u"unverändert"_s);
    EXPECT_EQ(cell(range, u"[1] 1200"_s, 0, ptPersStat), u"0"_s);

    TRowObject row;
    row.SetPanelType(ptAccount);
    row.SetAccounts(u"[1] 1000 - 1300"_s);
    TResultList data;
    ASSERT_TRUE(range.GetData(&row, data));
    EXPECT_EQ(results(data), u"1/1000=0.00 Kasse; 1/1200=1975.00 Bank Sparkasse München"_s);

    TColObjPlan plan(nullptr);
    plan.SetPeriodFrom(202401);
    plan.SetPeriodTo(202412);
    plan.SetPlanname(u"Budget 2024"_s);
    EXPECT_EQ(cell(plan, u"[1] 4200; [1] 8400"_s), u"-3.600,00"_s);
    EXPECT_EQ(cell(plan, u"[1] 4200"_s, 0, ptPersStat), u"unverändert"_s);

    TColObjGenericRange generic(nullptr);
    EXPECT_EQ(cell(generic, u"[1] 1200"_s), u"0,00"_s);
}

TEST_P(BalanceEngineTest, ValueLineColumnsOverFiscalYears)
{
    TColObjKST kst(nullptr);
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom(202311);
    kst.SetPeriodTo(202402);
    // 2023 from period 11 to its end (period 13 included), 2024 periods 1 and 2
    EXPECT_EQ(cell(kst, u"100"_s), u"470,00"_s);
    kst.SetUseVortrag(true);
    EXPECT_EQ(cell(kst, u"100"_s), u"5.220,00"_s);
    // a whole year ends at its period 13; period 14 is not read
    kst.SetUseVortrag(false);
    kst.SetPeriodFrom(202301);
    EXPECT_EQ(cell(kst, u"100"_s), u"1.470,00"_s);
    // a range that names period 14 (or a period beyond it) reads it; period 15 reads as 14
    // at either end (2023: 12 x 100, period 13 50, period 14 999; 2024: 110 a month)
    {
        const struct
        {
            int from, to;
            QString text;
        } cases[] = {
            {202301, 202313, u"1.250,00"_s}, {202301, 202314, u"2.249,00"_s},
            {202301, 202315, u"2.249,00"_s}, {202314, 202314, u"999,00"_s},
            {202314, 202402, u"1.219,00"_s}, {202315, 202402, u"1.219,00"_s},
            {202315, 202315, u"999,00"_s},   {202314, 202315, u"999,00"_s},
            {202315, 202401, u"1.109,00"_s},
        };
        for (const auto &c : cases) {
            kst.SetPeriodFrom(c.from);
            kst.SetPeriodTo(c.to);
            EXPECT_EQ(cell(kst, u"100"_s), c.text) << c.from << "-" << c.to;
        }
        kst.SetPeriodTo(202402);
    }
    // two decimal groups in one year: both carry-forwards count
    kst.SetUseVortrag(true);
    kst.SetPeriodFrom(202401);
    EXPECT_EQ(cell(kst, u"100; 110"_s), u"7.520,00"_s);
    kst.SetUseVortrag(false);

    // key 103 reads IF, IV, VF, VV; with Abschluss also AF, AV, BF, BV
    kst.SetPeriodTo(202401);
    kst.SetWZZuordnung(103);
    EXPECT_EQ(cell(kst, u"100"_s), u"15,00"_s);
    kst.SetAbschluss(true);
    EXPECT_EQ(cell(kst, u"100"_s), u"255,00"_s);
    // the row's high byte turns key 100 into 102 (IV, VV)
    kst.SetAbschluss(false);
    kst.SetWZZuordnung(100);
    EXPECT_EQ(cell(kst, u"100"_s), u"110,00"_s);
    EXPECT_EQ(cell(kst, u"100"_s, 2 * 256 + 2), u"10,00"_s);
    // key 010 has no amounts; quantities only against quantity rows
    kst.SetWZZuordnung(10);
    EXPECT_EQ(cell(kst, u"100"_s), u"0,00"_s);
    kst.SetWZZuordnung(0);
    kst.SetUseDataField(1);
    EXPECT_EQ(cell(kst, u"100"_s), u"0,00"_s);
    EXPECT_EQ(cell(kst, u"100"_s, 1), u"7,00"_s);
    kst.SetUseDataField(0);
    // an empty row range: 0 without a query
    EXPECT_EQ(cell(kst, QString()), u"0,00"_s);

    TColObjWZ wz(nullptr);
    wz.SetAccounts(u"100"_s);
    wz.SetPeriodFrom(202401);
    wz.SetPeriodTo(202402);
    wz.SetFactor(10);
    EXPECT_EQ(cell(wz, u"[1] 100001000 - 100002000"_s), u"6.600,00"_s);
    TRowObject row;
    row.SetPanelType(ptKST);
    row.SetAccounts(u"[1] 100001000 - 100002000"_s);
    TResultList data;
    ASSERT_TRUE(wz.GetData(&row, data));
    // one entry per cost object of the cache, the values without factor
    QStringList withValue;
    for (int i = 0; i < data.Count(); ++i) {
        if (data.Items(i)->Value != 0)
            withValue << u"%1=%2"_s.arg(data.Items(i)->AccountNo).arg(data.Items(i)->Value);
    }
    EXPECT_EQ(withValue, QStringList({u"100001000=220"_s, u"100002000=440"_s}));
    EXPECT_GE(data.Count(), 4);
}

TEST_P(BalanceEngineTest, BadDecimalPlacesAreClamped)
{
    TColObjKST kst(nullptr);
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom(202401);
    kst.SetPeriodTo(202401);
    const QString master = table(u"Wertzeilen_SL"_s);
    // the stored whole number of 110,00 in period 1 of line 100 is 11000 in the SQL schema
    // and 110 in the suite files: with 0 places both read 11.000,00
    const struct
    {
        QString decimals;
        QString text;
    } cases[] = {
        {u"NULL"_s, u"11.000,00"_s},
        {u"-1"_s, u"11.000,00"_s},
        {u"40"_s, u"0,00"_s},
        {u"2"_s, u"110,00"_s},
    };
    for (const auto &c : cases) {
        db.Execute(u"UPDATE %1 SET Nachkommastellen = %2 WHERE Firmennummer = 1"_s.arg(master,
                                                                                       c.decimals));
        EXPECT_EQ(cell(kst, u"100"_s), c.text) << c.decimals.toStdString();
    }
}

TEST_P(BalanceEngineTest, SingleValueLinesFromTheCache)
{
    TColObjKST kst(nullptr);
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom(202401);
    kst.SetPeriodTo(202402);
    kst.SetUseVortrag(true);
    TRowObject row;
    row.SetPanelType(ptWZ);
    row.SetAccounts(u"100 - 110"_s);
    TResultList data;
    ASSERT_TRUE(kst.GetData(&row, data));
    // one entry per value line of the cache, the carry-forward and periods 1 and 2 of each
    QStringList withValue;
    for (int i = 0; i < data.Count(); ++i) {
        if (data.Items(i)->Value != 0)
            withValue << u"%1=%2"_s.arg(data.Items(i)->AccountNo).arg(data.Items(i)->Value);
    }
    EXPECT_EQ(withValue, QStringList({u"100=5220"_s, u"110=2300"_s}));

    // no rows for the year: nothing, no message
    kst.SetPeriodFrom(202501);
    kst.SetPeriodTo(202512);
    TBalanceErrorCollector errors;
    EXPECT_EQ(cell(kst, u"100"_s), u"0,00"_s);
    EXPECT_FALSE(errors.Failed());
}

TEST_P(BalanceEngineTest, FiscalYearDesignationWithQuoteAndFormatIsBound)
{
    // four characters at most: a quote and a format placeholder
    const QString awkward = u"O'%d"_s;
    for (const QString &t : {table(u"Firmenstamm_FB"_s), table(u"Wertzeilenwert"_s)}) {
        db.Execute(u"UPDATE %1 SET Geschaeftsjahr = 'O''%%d' WHERE Firmennummer = 1 AND "
                   u"Geschaeftsjahr = '2023'"_s.arg(t)
                       .replace(u"%%"_s, u"%"_s));
    }
    InitFirmen32(QString(), varFiBu, &db);
    TFirmenList *list = GetCompanies();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ItemOf(1)->GeschJahre.GetJahr(awkward), nullptr);
    TColObjKST kst(nullptr);
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom(202301);
    kst.SetPeriodTo(202312);
    // the last year of the range ends at its period 12
    EXPECT_EQ(cell(kst, u"100"_s), u"1.200,00"_s);
}

TEST_P(BalanceEngineTest, ConnectionEndedByTheServerIsMadeAnewForTheNextRead)
{
    if (engine.Kind != dtMySQL)
        GTEST_SKIP() << "a connection the server ends";
    TQuery id(&db);
    id.SQL().Add(u"SELECT CONNECTION_ID()"_s);
    id.Open();
    const int connection = id.Fields(0).AsInteger();
    id.Close();
    TDatabase admin;
    SuiteDb::OpenMariaDb(admin, engine.Server(), engine.DatabaseName());
    admin.Execute(u"KILL CONNECTION %1"_s.arg(connection));

    // a read runs once more on a new session: the right value, no message
    TBalanceErrorCollector errors;
    TColObjRange range(nullptr);
    range.SetPeriodFrom(202401);
    range.SetPeriodTo(202412);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), u"300,00"_s);
    EXPECT_FALSE(errors.Failed());
}

TEST_P(BalanceEngineTest, CachesAreFilledWhenTheDatabaseIsSet)
{
    EXPECT_GT(CostObjectCache().Count(), 5);
    EXPECT_GE(ValueLineCache().Count(), 7);
    EXPECT_GE(CostObjectCache().IndexOf(1, 100001000), 0);
    EXPECT_GE(ValueLineCache().IndexOf(1, 110), 0);
    SetSarveloDatabase(nullptr);
    EXPECT_EQ(CostObjectCache().Count(), 0);
    EXPECT_EQ(ValueLineCache().Count(), 0);
}

TEST_P(BalanceEngineTest, FailingQueryMarksInsteadOfGivingZero)
{
    TBalanceErrorCollector errors;
    db.Execute(u"DROP TABLE "_s + table(u"Periodensaldo"_s));
    TColObjRange range(nullptr);
    range.SetPeriodFrom(202401);
    range.SetPeriodTo(202412);
    QString text = u"vorher"_s;
    TRowObject row;
    row.SetPanelType(ptAccount);
    row.SetAccounts(u"[1] 1200"_s);
    EXPECT_THROW(range.GetValue(&row, text), EBalanceQueryError);
    EXPECT_EQ(text, u"vorher"_s);
    ASSERT_EQ(errors.Messages().size(), 1);
    EXPECT_TRUE(errors.Messages().first().startsWith(u"Fehler bei der Datenabfrage!"_s));

    db.Execute(u"DROP TABLE "_s + table(u"Wertzeilenwert"_s));
    TColObjKST kst(nullptr);
    kst.SetPeriodFrom(202401);
    kst.SetPeriodTo(202401);
    EXPECT_THROW(cell(kst, u"100"_s), EBalanceQueryError);
    EXPECT_EQ(errors.Messages().size(), 2);
}

TEST_P(BalanceEngineTest, KeptQueriesGiveTheBalancesOfQueriesOfTheirOwn)
{
    // more texts than are kept, each asked for other periods: kept queries run again with
    // new values, the longest unused ones take new texts
    const struct Call
    {
        const char *accounts;
        int from, to;
        bool vortrag;
        QList<quint32> branches;
        const char *plan; // a plan query when set
    } calls[] = {
        {"[1] 1200", 202401, 202412, true, {}, nullptr},
        {"[1] 1200", 202301, 202412, false, {}, nullptr},
        {"1200", 202401, 202401, false, {}, nullptr},
        {"[1] 1000 - 1300", 202401, 202412, true, {}, nullptr},
        {"[3] 1200", 200101, 200212, false, {}, nullptr},
        {"[1] 8400", 202401, 202401, false, {3, 5 * 65536 + 2}, nullptr},
        {"[1] 8400", 202401, 202401, false, {7}, nullptr},
        {"8400", 202401, 202412, false, {}, "Budget 2024"},
        {"8400", 202401, 202412, false, {}, "Vorschau"},
        {"[2] 1200", 202401, 202412, true, {}, nullptr},
        {"[1] 3400", 202401, 202412, false, {}, nullptr},
        {"[1] 1200 - 1210", 202401, 202406, true, {}, nullptr},
        {"[1] 1200", 202401, 202401, true, {}, nullptr},
        {"[2] 1200", 202402, 202412, false, {}, nullptr},
    };
    const auto run = [&](const Call &c) {
        const TAccountList a = ranges(QString::fromLatin1(c.accounts));
        const double total = c.plan
                                 ? uSarveloVarG::GetPlanData(0, 999, firmen, c.from, c.to, &a,
                                                             QString::fromLatin1(c.plan), &list)
                                 : uSarveloVarG::GetIstData(0, 999, firmen, c.from, c.to, &a,
                                                            c.vortrag, false, 0, c.branches, &list);
        return u"%1 | %2"_s.arg(total, 0, 'f', 2).arg(results(list));
    };
    QStringList own;
    for (const Call &c : calls)
        own << run(c);
    {
        const TBalanceQueryReuse reuse;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < std::size(calls); ++i) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << ", call " << i);
                EXPECT_EQ(run(calls[i]), own[qsizetype(i)]);
                EXPECT_GT(KeptBalanceQueryCount(), 0);
                EXPECT_LE(KeptBalanceQueryCount(), 8);
            }
        }
        // a failing statement leaves its kept query closed and the others usable
        db.Execute(u"DROP TABLE "_s + table(u"Plansaldo"_s));
        TBalanceErrorCollector errors;
        EXPECT_THROW(run(calls[7]), EBalanceQueryError);
        EXPECT_EQ(run(calls[0]), own[0]);
        EXPECT_THROW(run(calls[7]), EBalanceQueryError);
        EXPECT_EQ(errors.Messages().size(), 1);
    }
    EXPECT_EQ(KeptBalanceQueryCount(), 0);
    EXPECT_EQ(run(calls[0]), own[0]);
    EXPECT_EQ(KeptBalanceQueryCount(), 0);
}

TEST_P(BalanceEngineTest, AKeptStatementIsFoundByWhatItsTextIsBuiltFrom)
{
    // one list object changed between calls, equal ranges in another object, other branches
    // and a company the user may no longer read: each call gives what a query of its own
    // gives, however the kept query was found
    const struct Step
    {
        const char *accounts;
        QList<quint32> branches;
        int deniedCompany; // the user may not read it from this step on; 0: none
    } steps[] = {
        {"[1] 1200", {}, 0}, {"[1] 4200", {}, 0},  {"[1] 1200", {}, 0},
        {"1200", {}, 0},     {"[1] 8400", {3}, 0}, {"[1] 8400", {7}, 0},
        {"[1] 8400", {}, 0}, {"1200", {}, 2},      {"[1] 1200", {}, 0},
    };
    const auto call = [&](const TAccountList &a, const Step &st) {
        const double total = uSarveloVarG::GetIstData(0, 999, firmen, 202401, 202412, &a, true,
                                                      false, 0, st.branches, &list);
        return u"%1 | %2"_s.arg(total, 0, 'f', 2).arg(results(list));
    };
    QStringList own;
    for (const Step &st : steps) {
        if (st.deniedCompany)
            firmen->ItemOf(st.deniedCompany)->ZugriffErlaubt = false;
        own << call(ranges(QString::fromLatin1(st.accounts)), st);
    }
    firmen->ItemOf(2)->ZugriffErlaubt = true;
    // the steps differ: a kept query answering for another one would show
    EXPECT_NE(own[0], own[1]);
    EXPECT_NE(own[3], own[7]);
    EXPECT_NE(own[4], own[5]);
    // the statements of those queries of their own are kept by the connection: a new one
    // starts without any
    const bool native = db.OdbcDriverName() == Sqlite::NativeDriverName;
    if (native) {
        db.Close();
        db.Open();
        ASSERT_EQ(db.KeptStatementCount(), 0);
    }
    {
        const TBalanceQueryReuse reuse;
        TAccountList same;
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step &st = steps[i];
            if (st.deniedCompany)
                firmen->ItemOf(st.deniedCompany)->ZugriffErlaubt = false;
            same.BuildFromString(QString::fromLatin1(st.accounts), atAlways);
            EXPECT_EQ(call(same, st), own[qsizetype(i)]);
            // the same again from a list of its own: the kept query, not another one
            const int kept = KeptBalanceQueryCount();
            EXPECT_EQ(call(ranges(QString::fromLatin1(st.accounts)), st), own[qsizetype(i)]);
            EXPECT_EQ(KeptBalanceQueryCount(), kept);
        }
        // the kept statements of the native engine stay with their queries, each parsed once
        // and freed when its query takes another text; none waits in the connection's store
        if (native)
            EXPECT_EQ(db.KeptStatementCount(), 0);
    }
    firmen->ItemOf(2)->ZugriffErlaubt = true;
    if (native)
        EXPECT_EQ(db.KeptStatementCount(), 0);
}

TEST_P(BalanceEngineTest, RowsOfOneShapeShareAStatementWithTheirAccountsBound)
{
    // single accounts of one company, of every company and of another company, and a range:
    // on the native engine the rows of one shape run one statement with their companies and
    // accounts bound, and each gives what a query of its own gives
    const char *rows[] = {"[1] 1200", "[1] 1000", "[1] 4200",       "[3] 1200",
                          "1200",     "1000",     "[1] 1000 - 1300"};
    const auto call = [&](const char *accounts) {
        const TAccountList a = ranges(QString::fromLatin1(accounts));
        const double total =
            uSarveloVarG::GetIstData(0, 999, firmen, 202401, 202412, &a, true, false, 0, {}, &list);
        return u"%1 | %2"_s.arg(total, 0, 'f', 2).arg(results(list));
    };
    QStringList own;
    for (const char *accounts : rows)
        own << call(accounts);
    EXPECT_NE(own[0], own[1]);
    EXPECT_NE(own[0], own[3]);
    const bool native = db.OdbcDriverName() == Sqlite::NativeDriverName;
    EXPECT_EQ(native, QString::fromLatin1(GetParam()) == u"sqlite"_s);
    const TBalanceQueryReuse reuse;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(call(rows[i]), own[qsizetype(i)]);
        // the first four share one shape: one company, one account
        if (i == 3 && native)
            EXPECT_EQ(KeptBalanceQueryCount(), 1);
    }
    // other engines: a text per row, but the rows of every company share theirs (the
    // companies as a list)
    EXPECT_EQ(KeptBalanceQueryCount(), native ? 3 : int(std::size(rows)) - 1);

    // a failure is traced with the statement and the values bound to it
    db.Execute(u"DROP TABLE "_s + table(u"Periodensaldo"_s));
    TBalanceErrorCollector errors;
    TraceCapture trace;
    EXPECT_THROW(call("[3] 4200"), EBalanceQueryError);
    bool traced = false;
    for (const TraceRec::Decoded &r : trace.OfKind(11)) {
        if (!r.text.startsWith(u"uSarveloVarG.GetIstData: "_s))
            continue;
        traced = true;
        if (native) {
            EXPECT_TRUE(r.detail.contains(u"K1=[3]"_s)) << r.detail.toStdString();
            EXPECT_TRUE(r.detail.contains(u"K2=[4200]"_s)) << r.detail.toStdString();
        } else {
            EXPECT_TRUE(r.detail.contains(u"=4200)"_s)) << r.detail.toStdString();
        }
    }
    EXPECT_TRUE(traced);
}

TEST_P(BalanceEngineTest, RowsOfAKnownShapeTakeItsStatementWithoutBuildingTheirText)
{
    // rows of seven shapes (by company, single account or range, branches, the companies the
    // user may read) in mixed order: on the native engine each shape's text is built once,
    // the rows after it bound by the places of their accounts; each row gives what a query
    // of its own gives
    const struct Row
    {
        const char *accounts;
        QList<quint32> branches;
        bool denied; // the user may not read company 2
        int shape;
    } rows[] = {
        {"[1] 1200", {}, false, 1},
        {"[3] 1200", {}, false, 2},
        {"[1] 4200", {}, false, 1},
        {"1200", {}, false, 3},
        {"[1] 1000 - 1300", {}, false, 4},
        {"[1] 1000", {}, false, 1},
        {"[1] 4000 - 4300", {}, false, 4},
        {"[1] 1200; [2] 1000 - 1300", {}, false, 5},
        {"1000", {}, false, 3},
        {"[1] 4200; [2] 1200 - 1210", {}, false, 5},
        {"[1] 8400", {3}, false, 6},
        {"[1] 3400", {3}, false, 6},
        {"1200", {}, true, 7},
        {"1000", {}, true, 7},
        {"[1] 1200", {}, false, 1},
    };
    const auto call = [&](const Row &row) {
        firmen->ItemOf(2)->ZugriffErlaubt = !row.denied;
        const TAccountList a = ranges(QString::fromLatin1(row.accounts));
        const double total = uSarveloVarG::GetIstData(0, 999, firmen, 202401, 202412, &a, true,
                                                      false, 0, row.branches, &list);
        firmen->ItemOf(2)->ZugriffErlaubt = true;
        return u"%1 | %2"_s.arg(total, 0, 'f', 2).arg(results(list));
    };
    QStringList own;
    for (const Row &row : rows)
        own << call(row);
    // the rows differ: a statement bound with another row's values would show
    EXPECT_NE(own[0], own[2]);
    EXPECT_NE(own[4], own[6]);
    EXPECT_NE(own[7], own[9]);
    EXPECT_NE(own[3], own[12]);
    const bool native = db.OdbcDriverName() == Sqlite::NativeDriverName;
    const TBalanceQueryReuse reuse;
    const int texts = IstStatementTexts();
    int shapes = 0;
    std::set<int> listed;
    int ownTexts = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].accounts);
        EXPECT_EQ(call(rows[i]), own[qsizetype(i)]);
        shapes = std::max(shapes, rows[i].shape);
        // a range of every company names the companies as a list, on every engine
        if (rows[i].accounts[0] != '[')
            listed.insert(rows[i].shape);
        else
            ++ownTexts;
    }
    // other engines build each row's text but those of the listed shapes
    EXPECT_EQ(IstStatementTexts() - texts, native ? shapes : ownTexts + int(listed.size()));
}

// A range of every company read with the companies as a list gives, alone, kept for a
// recalculation, bound by its shape and for several columns at once, what the general form
// with a term per company gives: a company without the account, a list of one company,
// accounts of another kind, sign rules, ranges, branches.
TEST_P(BalanceEngineTest, ARangeOfEveryCompanyReadAsAListGivesWhatATermPerCompanyGives)
{
    // personal accounts 1200 of companies 1 and 2 beside their ledger accounts 1200
    for (const auto &[company, month, debit] :
         {std::tuple(1, 202401, 11.5), std::tuple(2, 202402, -4.25), std::tuple(1, 202301, 3.0)})
        addBalance(company, 1, 1200, month, debit, 0);
    const struct Row
    {
        const char *accounts;
        TEvaluationType sign;
        QList<int> denied; // companies the user may not read
        QList<quint32> branches;
    } rows[] = {
        {"1200", atAlways, {}, {}},
        {"4200", atAlways, {}, {}}, // only company 1 has it
        {"1200", atAlways, {2, 3}, {}},
        {"1200", atAlways, {1}, {}},
        {"100001200", atAlways, {}, {}},
        {"1200", atPositive, {}, {}},
        {"8400", atNegative, {}, {}},
        {"1000 - 1300", atAlways, {}, {}},
        {"1000 - 100001300", atAlways, {}, {}},
        {"800 - 8400", atNegative, {3}, {}},
        {"8400", atAlways, {}, {3, 5 * 65536 + 2}},
    };
    const struct Column
    {
        int companyFrom, companyTo, from, to;
        bool vortrag, lastPeri;
    } columns[] = {
        {0, 999, 202401, 202412, true, false}, {2, 3, 202401, 202412, false, false},
        {0, 999, 202301, 202412, false, true}, {3, 3, 200101, 200212, false, false},
        {1, 1, 202402, 202402, false, false},
    };
    // every row in every column: alone, then twice while the queries are kept (the second
    // time each row of a shape met before is bound by it), then the columns at once
    const auto read = [&](bool lists) {
        SetCompanyListStatements(lists);
        QStringList out;
        const auto rowRead = [&](const Row &row, const char *how) {
            for (int company : row.denied)
                firmen->ItemOf(company)->ZugriffErlaubt = false;
            const TAccountList a = ranges(QString::fromLatin1(row.accounts), row.sign);
            QStringList cells;
            for (const Column &c : columns) {
                const double total =
                    uSarveloVarG::GetIstData(c.companyFrom, c.companyTo, firmen, c.from, c.to, &a,
                                             c.vortrag, c.lastPeri, 0, row.branches, &list);
                cells << u"%1 | %2"_s.arg(total, 0, 'f', 2).arg(results(list));
            }
            std::vector<TResultList> lists(std::size(columns));
            std::vector<uSarveloVarG::TIstColumn> together;
            for (size_t i = 0; i < std::size(columns); ++i) {
                const Column &c = columns[i];
                together.push_back({c.companyFrom, c.companyTo, c.from, c.to, c.vortrag, c.lastPeri,
                                    0, &lists[i], -1});
            }
            EXPECT_TRUE(uSarveloVarG::GetIstDataColumns(firmen, &a, row.branches, together));
            for (size_t i = 0; i < std::size(columns); ++i)
                cells << u"%1 | %2"_s.arg(together[i].Total, 0, 'f', 2).arg(results(lists[i]));
            for (int company : row.denied)
                firmen->ItemOf(company)->ZugriffErlaubt = true;
            out << QString::fromLatin1(how) + u": "_s + cells.join(u"; "_s);
        };
        for (const Row &row : rows)
            rowRead(row, "alone");
        const TBalanceQueryReuse reuse;
        for (int pass = 0; pass < 2; ++pass)
            for (const Row &row : rows)
                rowRead(row, "kept");
        return out;
    };
    const QStringList general = read(false);
    const QStringList listed = read(true);
    SetCompanyListStatements(true);
    ASSERT_EQ(listed.size(), general.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(rows[i % qsizetype(std::size(rows))].accounts);
        EXPECT_EQ(listed[i], general[i]);
    }
    // the rows differ: a list that took another company, account or kind would show
    EXPECT_NE(general[0], general[1]);
    EXPECT_NE(general[0], general[2]);
    EXPECT_NE(general[2], general[3]);
    EXPECT_NE(general[0], general[4]);
    EXPECT_NE(general[0], general[6]);
    EXPECT_TRUE(general[4].contains(u"1/100001200=11.50"_s)) << general[4].toStdString();
}

TEST_P(BalanceEngineTest, ColumnsReadFromOneStatementGiveWhatEachAsksAlone)
{
    // columns of other companies, periods, carry-forward, closing period, data field and
    // branches: read together from one statement, each gets the total and the results a
    // query of its own gives
    const struct Column
    {
        int companyFrom, companyTo, from, to;
        bool vortrag, lastPeri;
        int dataField;
    } columns[] = {
        {0, 999, 202401, 202412, true, false, 0}, {1, 1, 202401, 202412, false, false, 0},
        {2, 3, 202401, 202401, false, false, 0},  {0, 999, 202301, 202412, true, true, 0},
        {0, 999, 202301, 202412, false, true, 0}, {3, 3, 200101, 200212, false, false, 0},
        {1, 1, 202401, 202412, false, false, 1},  {0, 999, 202407, 202407, true, false, 0},
        {0, 2, 202312, 202401, true, true, 0},
    };
    const struct Rows
    {
        const char *accounts;
        TEvaluationType sign;
        QList<quint32> branches;
    } rows[] = {
        {"[1] 1200", atAlways, {}},
        {"1200", atAlways, {}},
        {"1000 - 1300", atAlways, {}},
        {"1000 - 1300", atPositive, {}},
        {"[1] 1000 - 1300; [2] 1200", atNegative, {}},
        {"[3] 1200", atAlways, {}},
        {"[1] 3400", atAlways, {}},
        {"[7] 1200", atAlways, {}},
        {"[1] 8400", atAlways, {3, 5 * 65536 + 2}},
        {"[1] 8400", atAlways, {7}},
    };
    for (const Rows &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.accounts << " " << int(row.sign) << " " << row.branches.size());
        const TAccountList a = ranges(QString::fromLatin1(row.accounts), row.sign);
        std::vector<double> totals;
        QStringList own;
        for (const Column &c : columns) {
            totals.push_back(uSarveloVarG::GetIstData(c.companyFrom, c.companyTo, firmen, c.from,
                                                      c.to, &a, c.vortrag, c.lastPeri, c.dataField,
                                                      row.branches, &list));
            own << results(list);
        }
        std::vector<TResultList> lists(std::size(columns));
        std::vector<uSarveloVarG::TIstColumn> read;
        for (size_t i = 0; i < std::size(columns); ++i) {
            const Column &c = columns[i];
            read.push_back({c.companyFrom, c.companyTo, c.from, c.to, c.vortrag, c.lastPeri,
                            c.dataField, &lists[i], -1});
        }
        const int runs = BalanceStatementRuns();
        ASSERT_TRUE(uSarveloVarG::GetIstDataColumns(firmen, &a, row.branches, read));
        EXPECT_EQ(BalanceStatementRuns(), runs + 1);
        for (size_t i = 0; i < std::size(columns); ++i) {
            SCOPED_TRACE(testing::Message() << "column " << i);
            EXPECT_EQ(read[i].Total, totals[i]);
            EXPECT_EQ(results(lists[i]), own[qsizetype(i)]);
        }
    }
    // what the columns hold is not all zero
    const TAccountList a = ranges(u"1200"_s);
    EXPECT_NEAR(
        uSarveloVarG::GetIstData(0, 999, firmen, 202401, 202412, &a, true, false, 0, {}, &list),
        1975 + 700, 1e-6);
}

TEST_P(BalanceEngineTest, ARecalculationReadsTheBalanceColumnsOfARowWithOneStatement)
{
    // each row on its own (a sheet's statement for all of them: the test below)
    const auto sheets =
        qScopeGuard([previous = SheetStatements()] { SetSheetStatements(previous); });
    SetSheetStatements(false);
    TBalanceGrid grid;
    addBalanceColumns(grid);
    grid.SetColCount(6);
    // all companies in January's quantities; a factor that halves, on changed signs
    auto quantities = std::make_unique<TColObjRange>(&grid, 4);
    quantities->SetPeriodFrom(202401);
    quantities->SetPeriodTo(202412);
    quantities->SetUseDataField(1);
    grid.SetColObject(4, std::move(quantities));
    auto halved = std::make_unique<TColObjRange>(&grid, 5);
    halved->SetPeriodFrom(202301);
    halved->SetPeriodTo(202412);
    halved->SetUseLastPeri(true);
    halved->SetFactor(2);
    halved->SetDivide(true);
    halved->SetChangeSign(true);
    grid.SetColObject(5, std::move(halved));
    const QString rowRanges[] = {u"1000 - 1300"_s, u"[1] 1200; [2] 1000 - 1300"_s, u"[1] 3400"_s,
                                 u"[3] 1200"_s};
    grid.SetRowCount(int(std::size(rowRanges)) + 2);
    for (int r = 1; r <= int(std::size(rowRanges)); ++r) {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(ptAccount);
        row->SetAccounts(rowRanges[r - 1]);
        row->SetChangeSign(r == 2);
        grid.SetRowObject(r, std::move(row));
    }
    auto sum = std::make_unique<TRowObject>(&grid);
    sum->SetPanelType(ptSum);
    grid.SetRowObject(int(std::size(rowRanges)) + 1, std::move(sum));

    // each cell as its column's query of its own shows it
    std::map<std::pair<int, int>, QString> expected;
    for (int r = 1; r <= int(std::size(rowRanges)); ++r)
        for (int c = 2; c <= 5; ++c) {
            QString text;
            grid.GetColObject(c)->GetValue(grid.GetRowObject(r), text);
            expected[{c, r}] = text;
        }
    EXPECT_EQ(expected[std::pair(2, 1)], u"1.975,00"_s);

    const int runs = BalanceStatementRuns();
    grid.UpdateGridData();
    EXPECT_EQ(BalanceStatementRuns() - runs, int(std::size(rowRanges)));
    for (const auto &[cell, text] : expected) {
        SCOPED_TRACE(testing::Message() << "cell " << cell.first << "/" << cell.second);
        EXPECT_EQ(grid.GetCellError(cell.first, cell.second), 0);
        EXPECT_EQ(grid.GetCellValue(cell.first, cell.second), ParseFloatOrZero(text));
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    // a failing statement: every cell marked, one message, each statement traced with the
    // values bound to it
    db.Execute(u"DROP TABLE "_s + table(u"Periodensaldo"_s));
    TraceCapture trace;
    const TBalanceCalcResult failed = grid.UpdateGridData();
    for (const auto &[cell, text] : expected)
        EXPECT_EQ(grid.GetCellError(cell.first, cell.second), CellErrorFailedValue);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    ASSERT_EQ(BalanceCalcMessages(failed).size(), 1);
    EXPECT_TRUE(BalanceCalcMessages(failed).first().startsWith(u"Fehler bei der Datenabfrage!"_s));
    const bool native = db.OdbcDriverName() == Sqlite::NativeDriverName;
    int traced = 0;
    for (const TraceRec::Decoded &r : trace.OfKind(11)) {
        if (!r.text.startsWith(u"uSarveloVarG.GetIstData: "_s))
            continue;
        ++traced;
        EXPECT_TRUE(r.detail.contains(u"PVON=["_s)) << r.detail.toStdString();
        if (native && traced == 4 * 3 + 1) // the fourth row's first column
            EXPECT_TRUE(r.detail.contains(u"K1=[3]"_s)) << r.detail.toStdString();
    }
    EXPECT_EQ(traced, 4 * int(std::size(rowRanges)));
}

// The rows of a sheet read with one statement per branch list take what each row's own
// statements give: ranges that overlap within a row and across rows, of every company and of
// one, of a company the user may not read, the kind digit of the long schema, ranges wide
// and narrow; columns of other companies, periods, rules and branches; and the rows a later
// run reads again, a few with the sheet's statement, one with its own.
TEST_P(BalanceEngineTest, ASheetReadWithOneStatementGivesWhatEachRowReadsAlone)
{
    // accounts of kind digits 1 and 2 beside the ledger's of the same numbers
    addBalance(1, 1, 1200, 202401, 11.5, 1);
    addBalance(2, 1, 1200, 202402, -4.25, 1);
    addBalance(1, 1, 1200, 202301, 3, 1);
    addBalance(1, 2, 1250, 202403, 17, 1);
    addBalance(3, 2, 1250, 202403, 19, 1);
    addBalance(3, 0, 4200, 202405, 23, 1);

    const char *const rowRanges[] = {
        "1200",
        "[1] 1200",
        "1000 - 1300; 1200",
        "[1] 1000 - 1300; [2] 1200; [1] 1200",
        "100001200",
        "1000 - 100001300",
        "0 - 99999999",
        "200001000 - 200009000",
        "[3] 1200; [3] 4200",
        "800 - 8400",
        "[1] 4200 - 8400; 1000 - 9000",
        "[2] 8400; 8400; 3400 - 4200",
        "[7] 1200",
    };
    const int rows = int(std::size(rowRanges));
    const auto build = [&](TBalanceGrid &grid) {
        grid.EndLoading();
        grid.SetColCount(9);
        grid.SetColObject(1, std::make_unique<TColObjHeadline>(&grid, 1));
        const struct Column
        {
            int companyFrom, companyTo, from, to;
            bool vortrag, lastPeri;
            int dataField;
            const char16_t *branches;
        } columns[] = {
            {0, 999, 202401, 202412, true, false, 0, u""},
            {1, 1, 202401, 202412, false, false, 0, u""},
            {2, 3, 202401, 202403, false, false, 0, u""},
            {0, 999, 202301, 202412, true, true, 0, u""},
            {0, 999, 202401, 202412, false, false, 1, u""},
            {3, 3, 200101, 200212, false, false, 0, u""},
            {0, 999, 202401, 202412, false, false, 0, u"3;2-5"},
        };
        int c = 2;
        for (const Column &column : columns) {
            auto range = std::make_unique<TColObjRange>(&grid, c);
            range->SetCompanyFrom(column.companyFrom);
            range->SetCompanyTo(column.companyTo);
            range->SetPeriodFrom(column.from);
            range->SetPeriodTo(column.to);
            range->SetUseVortrag(column.vortrag);
            range->SetUseLastPeri(column.lastPeri);
            range->SetUseDataField(column.dataField);
            range->SetFilialen(QString::fromUtf16(column.branches));
            grid.SetColObject(c++, std::move(range));
        }
        grid.SetRowCount(rows + 2);
        for (int r = 1; r <= rows; ++r) {
            auto row = std::make_unique<TRowObject>(&grid);
            row->SetPanelType(ptAccount);
            row->SetAccounts(QString::fromLatin1(rowRanges[r - 1]));
            grid.SetRowObject(r, std::move(row));
        }
        auto sum = std::make_unique<TRowObject>(&grid);
        sum->SetPanelType(ptSum);
        grid.SetRowObject(rows + 1, std::move(sum));
    };
    // every cell: its text, mark, value and single accounts
    const auto cells = [&](const TBalanceGrid &grid) {
        QStringList out;
        for (int r = 1; r <= rows + 1; ++r)
            for (int c = 2; c < grid.ColCount(); ++c) {
                const TResultList *kept = grid.KeptResultList(c, r);
                out << u"%1/%2: %3 [%4] %5 | %6"_s.arg(c)
                           .arg(r)
                           .arg(grid.Cells(c, r))
                           .arg(grid.GetCellError(c, r))
                           .arg(grid.GetCellValue(c, r), 0, 'g', 17)
                           .arg(kept ? results(*kept) : QString());
            }
        return out;
    };
    const auto compare = [&](const TBalanceGrid &own, const TBalanceGrid &sheet) {
        const QStringList expected = cells(own);
        const QStringList read = cells(sheet);
        ASSERT_EQ(read.size(), expected.size());
        for (qsizetype i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i], expected[i]);
    };

    // the user may not read company 3
    firmen->ItemOf(3)->ZugriffErlaubt = false;
    const auto readable = qScopeGuard([&, previous = SheetStatements()] {
        firmen->ItemOf(3)->ZugriffErlaubt = true;
        SetSheetStatements(previous);
    });
    TBalanceGrid own;
    TBalanceGrid sheet;
    build(own);
    build(sheet);
    int runs[2] = {};
    const auto run = [&](bool OnlyChanged) {
        SetSheetStatements(false);
        runs[0] = BalanceStatementRuns();
        own.UpdateGridData(OnlyChanged, OnlyChanged);
        runs[0] = BalanceStatementRuns() - runs[0];
        SetSheetStatements(true);
        runs[1] = BalanceStatementRuns();
        sheet.UpdateGridData(OnlyChanged, OnlyChanged);
        runs[1] = BalanceStatementRuns() - runs[1];
    };
    run(false);
    compare(own, sheet);
    // one statement per branch list against one per row and branch list
    EXPECT_EQ(runs[0], 2 * rows);
    EXPECT_EQ(runs[1], 2);
    // what the cells hold is not all zero or all marked
    EXPECT_EQ(sheet.Cells(2, 1), own.Cells(2, 1));
    EXPECT_NE(sheet.GetCellValue(2, 1), 0);
    EXPECT_NE(sheet.GetCellValue(2, 5), sheet.GetCellValue(2, 1));

    // new balances, read by the rows that are read again: three from the sheet's
    // statements, then one from its own
    addBalance(1, 0, 1200, 202404, 101, 1);
    addBalance(2, 1, 1200, 202404, 103, 1);
    for (const std::vector<int> &again : {std::vector<int>{3, 5, 7}, std::vector<int>{4}}) {
        for (TBalanceGrid *grid : {&own, &sheet})
            for (int r : again)
                MarkExecuted(*grid->GetRowObject(r), false);
        run(true);
        compare(own, sheet);
        EXPECT_EQ(runs[0], 2 * int(again.size()));
        EXPECT_EQ(runs[1], again.size() > 1 ? 2 : 2 * int(again.size()));
    }
    EXPECT_NE(sheet.GetCellValue(2, 3), own.GetCellValue(2, 1));
}

// A balance cell read with its row takes the value its rounded text reads as, to the bit,
// for every number of digits, both signs and amounts of every size.
TEST(BalanceCellValueTest, TheValueIsWhatTheRoundedTextReads)
{
    std::vector<double> amounts = {
        0,    0.004, -0.004, 0.005,        -0.005,        0.015, 0.125, 1.005,  2.675,     -2.675,
        1975, 12.3,  -12.35, 99999999.995, 123456789.125, 1e13,  -1e15, 4.5e15, 0.1 + 0.2, 1e-9};
    quint64 seed = 20241216;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double mantissa = double(seed >> 11) / double(1ULL << 53) - 0.5;
        const double scale = std::pow(10.0, double((seed >> 3) % 14) - 3);
        amounts.push_back(mantissa * scale);
        amounts.push_back(std::round(mantissa * scale * 1000) / 1000);
    }
    TColObjRange column(nullptr);
    TRowObject row;
    row.SetPanelType(ptAccount);
    for (int digits : {-1, 0, 1, 2, 3, 4}) {
        column.SetDigits(digits);
        for (bool changed : {false, true}) {
            column.SetChangeSign(changed);
            for (double v : amounts) {
                const double text = ParseFloatOrZero(column.FormatRounded(changed ? -v : v));
                const double value = column.CellValue(row, v);
                EXPECT_EQ(std::signbit(value), std::signbit(text)) << digits << " " << v;
                EXPECT_EQ(value, text) << digits << " " << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BalanceEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
