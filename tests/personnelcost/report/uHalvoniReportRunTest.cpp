// One run of the report without windows, on the suite's SQLite database: the checks before
// it, a run with data, a cancelled run, and failing movement queries, reported to the window
// with their message and SQL while the run goes on.

#include "personnelcost/report/uHalvoniReportRun.h"

#include "FilterCells.h"
#include "HalvoniRunTestHost.h"
#include "fixtures/SuiteDatabase.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace {

const QString kNoWageTypeFilter =
    u"Sie haben keinen Filter auf das Feld \"LOHNARTENNUMMER\" definiert!\r\n"
    u"Dadurch kann sich die Auswertungsdauer erheblich verlängern.\r\n"
    u"Möchten Sie trotzdem fortfahren?"_s;

// Records what the run asks of the window.
class RecordingHost : public IHalvoniRunHost
{
public:
    void SetStatus(const QString &Text) override { statuses.append(Text); }
    bool Cancelled() override { return cancel; }
    bool Confirm(const QString &Question) override
    {
        questions.append(Question);
        return answer;
    }
    void ShowWarning(const QString &Text) override { warnings.append(Text); }
    void ShowQueryFailure(const QString &Message, const QString &Sql) override
    {
        failures.append({Message, Sql});
        // reported while the failing pass is on, before the run goes on
        failedAt.append(statuses.size());
    }

    // The texts of the passes in the order shown (the record counters left out).
    QStringList passTexts() const
    {
        static const QStringList passes = {
            u"Lade historische Bewegungsdaten "_s, u"Generiere historische Datensätze "_s,
            u"Lade aktuelle Bewegungsdaten "_s, u"Generiere aktuelle Datensätze "_s};
        QStringList out;
        for (const QString &s : statuses)
            if (passes.contains(s) && (out.isEmpty() || out.last() != s))
                out.append(s);
        return out;
    }

    struct TFailure
    {
        QString message, sql;
    };
    QList<TFailure> failures;
    QList<qsizetype> failedAt; // how many status texts were shown by then
    QStringList statuses, questions, warnings;
    bool cancel = false;
    bool answer = true;
};

// Company and wage type grouped, one range column for the first quarter of 2024, the
// general filter on three wage types.
class HalvoniReportRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mp::FreeMasterDataLists();
        TestSupport::Responder().Reset();
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        AddFilterCell(filter, 1, 1, u"LOHNARTENNUMMER"_s, 6, u"100, 200, 300"_s);

        buildGrid();

        log.Active = true; // FileOk stays false: the lines stay in memory
        source = TestRunSource(db, engine.Kind, list, log);
    }
    void TearDown() override
    {
        list.Clear();
        mp::FreeMasterDataLists();
    }

    void buildGrid()
    {
        grid.DeleteAll();
        grid.DeleteAllColumns(false);
        grid.SetColCount(4);
        auto ownedCompany = std::make_unique<TPersColObjGroup>(&grid);
        auto *company = ownedCompany.get();
        grid.SetColObject(1, std::move(ownedCompany));
        auto ownedWageType = std::make_unique<TPersColObjGroup>(&grid);
        auto *wageType = ownedWageType.get();
        wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
        grid.SetColObject(2, std::move(ownedWageType));
        company->SetSumShowType(mp::sstFooter);
        company->SetAndruckArt(mp::aaNurWert);
        wageType->SetAndruckArt(mp::aaNurWert);
        grid.SetColObject(3, std::make_unique<TPersColObjRange>(&grid));
        range = qobject_cast<TPersColObjRange *>(grid.GetColObject(3));
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202403);
        grid.DeleteAllRows(false);
        grid.FilterDefinition = &filter;
        grid.ValueSource = &list;
        headerRows = grid.RowCount();
    }

    // The first key field (company) of every entry of the evaluation list.
    QList<int> companies() const
    {
        QList<int> out;
        for (int i = 0; i < list.Count(); ++i)
            out.append(list.Items(i)->Fields.Items(0)->AsInteger());
        return out;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFilterDefList filter;
    ThvList list;
    THalvoniGrid grid;
    TPersColObjRange *range = nullptr;
    int headerRows = 0;
    TLogger log;
    THalvoniRunSource source;
    RecordingHost host;
};

} // namespace

TEST_F(HalvoniReportRunTest, ARunWithDataFillsTheGridAndEndsTheLoggerTransaction)
{
    const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
    EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Completed);
    EXPECT_TRUE(result.Message.isEmpty());
    EXPECT_TRUE(host.failures.isEmpty());
    EXPECT_EQ(result.StatusText, u"Bereit"_s);
    EXPECT_EQ(
        host.passTexts(),
        QStringList({u"Lade historische Bewegungsdaten "_s, u"Generiere historische Datensätze "_s,
                     u"Lade aktuelle Bewegungsdaten "_s, u"Generiere aktuelle Datensätze "_s}));
    EXPECT_TRUE(host.questions.isEmpty());
    // 1/100, 1/200, 2/300 (as the movement query reads them)
    EXPECT_EQ(companies(), QList<int>({1, 1, 2}));
    EXPECT_GT(grid.RowCount(), headerRows + 3);
    bool sum = false;
    for (int r = headerRows; r < grid.RowCount(); ++r)
        sum = sum || grid.Cells(3, r) == u"11.600,00"_s;
    EXPECT_TRUE(sum) << "the history and the current pass of 1/100 in euro";
    ASSERT_GT(log.Count(), 0);
    EXPECT_EQ(log.Items(0)->TransactionName, u"TfMainHalvoni.BuildHalvoniList()"_s);
    EXPECT_EQ(log.Items(log.Count() - 1)->Info, u"Logging beendet"_s);
    // each pass: the list's transaction, then building and opening its query
    QStringList started;
    for (int i = 0; i < log.Count(); ++i) {
        if (log.Items(i)->Info == u"gestartet"_s)
            started << log.Items(i)->TransactionName;
    }
    const QStringList pass = {u"TfMainHalvoni.BuildHalvoniList()"_s, u"Build Query"_s,
                              u"Open Query"_s};
    EXPECT_EQ(started.mid(0, 3), pass);
    EXPECT_EQ(started.count(u"Build Query"_s), 2);
    EXPECT_EQ(started.count(u"Open Query"_s), 2);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// The checks come before anything is read: a report without group or range column is
// refused with its message, one without a wage-type filter only when the user declines.
TEST_F(HalvoniReportRunTest, ChecksRefuseBeforeAnythingIsRead)
{
    const struct
    {
        const char *what;
        int column; // made a plain column (1: both group columns; 0: none)
        bool filtered, answer;
        QString message;
        bool asked;
    } cases[] = {
        {"no group column", 1, true, true,
         u"Es sind keine Gruppierungspalten definiert! Bitte legen Sie mindestens eine an."_s,
         false},
        {"no period column", 3, true, true,
         u"Es sind keine Periodenspalten definiert! Bitte legen Sie mindestens eine an."_s, false},
        {"no wage-type filter, declined", 0, false, false, QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        buildGrid();
        if (c.column == 1) {
            grid.SetColObject(1, std::make_unique<TPersColObject>(&grid));
            grid.SetColObject(2, std::make_unique<TPersColObject>(&grid));
        } else if (c.column == 3) {
            grid.SetColObject(3, std::make_unique<TPersColObject>(&grid));
        }
        source.FilterFields =
            c.filtered ? QStringList({u"LOHNARTENNUMMER"_s}) : QStringList({u"FIRMENNUMMER"_s});
        host = RecordingHost();
        host.answer = c.answer;
        const int rows = grid.RowCount();
        const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
        EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Refused);
        EXPECT_EQ(result.Message, c.message);
        EXPECT_TRUE(result.StatusText.isEmpty());
        EXPECT_EQ(host.questions, c.asked ? QStringList({kNoWageTypeFilter}) : QStringList());
        EXPECT_TRUE(host.statuses.isEmpty());
        EXPECT_EQ(grid.RowCount(), rows);
        EXPECT_EQ(log.Count(), 0);
    }
    // accepted, the run goes on
    buildGrid();
    source.FilterFields.clear();
    host = RecordingHost();
    EXPECT_EQ(RunHalvoniRequest(grid, source, host).Outcome, THalvoniRunOutcome::Completed);
    EXPECT_EQ(host.questions, QStringList({kNoWageTypeFilter}));
}

TEST_F(HalvoniReportRunTest, ACancelledRunLeavesNoDataRows)
{
    ASSERT_EQ(RunHalvoniRequest(grid, source, host).Outcome, THalvoniRunOutcome::Completed);
    ASSERT_GT(grid.RowCount(), headerRows);
    host = RecordingHost();
    host.cancel = true;
    const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
    EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Cancelled);
    EXPECT_TRUE(result.Message.isEmpty());
    EXPECT_EQ(result.StatusText, u"Bereit"_s);
    EXPECT_EQ(grid.RowCount(), headerRows);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// The failure's text: data source, the database's error, the SQL of the pass.
static void ExpectQueryFailure(const RecordingHost::TFailure &Failure, const QString &Sql)
{
    EXPECT_EQ(Failure.sql, Sql);
    EXPECT_TRUE(Failure.message.startsWith(
        u"Halvonistat [DSN: Reporting]: Fehler bei der Abfrage der Bewegungsdaten\r\n\r\n"_s))
        << Failure.message.toStdString();
    EXPECT_TRUE(Failure.message.endsWith(u"\r\n\r\n"_s + Sql));
    EXPECT_GT(Failure.message.size(),
              HalvoniQueryFailureMessage(u"Reporting"_s, QString(), Sql).size())
        << "the database's error text is in the message";
}

// A current pass that cannot be opened is reported at once with its message and SQL; it
// reads nothing and the run goes on: the history pass's values are in the grid.
TEST_F(HalvoniReportRunTest, AFailingQueryIsReportedAndTheOtherPassStillFillsTheGrid)
{
    db.Execute(u"DROP TABLE "_s +
               (SuiteDb::UsesShortNames(engine.Kind) ? u"PWAUS"_s : u"AUSWERT_POSITION"_s));

    const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
    EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Completed);
    EXPECT_TRUE(result.Message.isEmpty());
    EXPECT_EQ(result.StatusText, u"Bereit"_s);
    const TMovementQueryReport report = TMovementQueryReport::FromGrid(grid, engine.Kind);
    THalvoniMovementQuery sql(report);
    ASSERT_EQ(host.failures.size(), 1);
    ExpectQueryFailure(host.failures.at(0), sql.BuildMovementSelect(TMovementPass::Current));
    EXPECT_EQ(host.statuses.at(host.failedAt.at(0) - 1), u"Lade aktuelle Bewegungsdaten "_s);
    EXPECT_EQ(host.passTexts(), QStringList({u"Lade historische Bewegungsdaten "_s,
                                             u"Generiere historische Datensätze "_s,
                                             u"Lade aktuelle Bewegungsdaten "_s}));
    // the history pass alone: 1/100 without its current records
    EXPECT_EQ(companies(), QList<int>({1, 1, 2}));
    EXPECT_GT(grid.RowCount(), headerRows + list.Count());
    QStringList values;
    for (int r = headerRows; r < grid.RowCount(); ++r)
        values.append(grid.Cells(3, r));
    EXPECT_FALSE(values.contains(u"11.600,00"_s)) << "no current records in the sums";
    EXPECT_TRUE(values.contains(u"8.500,00"_s)) << values.join(u" | "_s).toStdString();
    ASSERT_GT(log.Count(), 0);
    EXPECT_EQ(log.Items(log.Count() - 1)->Info, u"Logging beendet"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// Both passes failing: the run read nothing, which is no result. One message (the database's
// error once), no failure of each pass, and the rows and the list of the run before stay.
TEST_F(HalvoniReportRunTest, BothQueriesFailingLeaveTheDataShownBeforeWithOneMessage)
{
    ASSERT_EQ(RunHalvoniRequest(grid, source, host).Outcome, THalvoniRunOutcome::Completed);
    ASSERT_GT(list.Count(), 0);
    const int rows = grid.RowCount();
    const QList<int> before = companies();
    QStringList shown;
    for (int r = headerRows; r < rows; ++r)
        shown.append(grid.Cells(3, r));
    TDatabase empty; // no movement tables
    SuiteDb::OpenSqlite(empty, TestSupport::FreshDir(u"run-empty"_s) + u"/empty.db"_s);
    source.Database = &empty;
    host = RecordingHost();
    log.Clear();

    const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
    EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Failed);
    EXPECT_TRUE(result.Message.startsWith(
        HalvoniNothingReadMessage(u"Reporting"_s, QString(), QString()).trimmed()))
        << result.Message.toStdString();
    EXPECT_GT(result.Message.size(),
              HalvoniNothingReadMessage(u"Reporting"_s, QString(), QString()).size())
        << "the database's error text is in the message";
    EXPECT_EQ(result.StatusText, HalvoniNotCurrentText());
    EXPECT_TRUE(host.failures.isEmpty());
    EXPECT_EQ(host.passTexts(), QStringList({u"Lade historische Bewegungsdaten "_s,
                                             u"Lade aktuelle Bewegungsdaten "_s}));
    EXPECT_EQ(grid.RowCount(), rows);
    EXPECT_EQ(companies(), before);
    QStringList after;
    for (int r = headerRows; r < grid.RowCount(); ++r)
        after.append(grid.Cells(3, r));
    EXPECT_EQ(after, shown);
    ASSERT_GT(log.Count(), 0);
    EXPECT_EQ(log.Items(log.Count() - 1)->Info, u"Logging beendet"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}
