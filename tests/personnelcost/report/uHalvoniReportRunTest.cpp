// One run of the report without windows, on the suite's SQLite database: the checks before
// it, a run with data, a cancelled run, failing movement queries, reported to the window
// with their message and SQL while the run goes on, and every change of the grid refused
// while the run hands control away.

#include "personnelcost/report/uHalvoniReportRun.h"

#include "FilterCells.h"
#include "HalvoniRunTestHost.h"
#include "HalvoniTestHost.h"
#include "WageTypeReport.h"
#include "fixtures/SuiteDatabase.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniWorksheetCommands.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaMethod>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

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
    void SetStatus(const QString &Text) override
    {
        statuses.append(Text);
        if (onStatus)
            onStatus(Text);
    }
    void SetPosition(int Position, const QString &) override { positions.append(Position); }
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
    QList<int> positions;      // of HalvoniRunSteps
    QStringList statuses, questions, warnings;
    bool cancel = false;
    bool answer = true;
    // what the window does while it shows a status text
    std::function<void(const QString &)> onStatus;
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
        AddWageTypeFilter(filter);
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
        buildGrid(grid);
        range = qobject_cast<TPersColObjRange *>(grid.GetColObject(3));
        headerRows = grid.RowCount();
    }
    void buildGrid(THalvoniGrid &g)
    {
        g.DeleteAll(THalvoniGridChange(g, u"Bericht leeren").Write());
        g.DeleteAllColumns(THalvoniGridChange(g, u"Spalten löschen").Write(), false);
        g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 4);
        auto ownedCompany = std::make_unique<TPersColObjGroup>(&g);
        auto *company = ownedCompany.get();
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 1, std::move(ownedCompany));
        auto ownedWageType = std::make_unique<TPersColObjGroup>(&g);
        auto *wageType = ownedWageType.get();
        wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 2,
                       std::move(ownedWageType));
        company->SetSumShowType(mp::sstFooter);
        company->SetAndruckArt(mp::aaNurWert);
        wageType->SetAndruckArt(mp::aaNurWert);
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 3,
                       std::make_unique<TPersColObjRange>(&g));
        auto *months = qobject_cast<TPersColObjRange *>(g.GetColObject(3));
        months->SetPeriodFrom(202401);
        months->SetPeriodTo(202403);
        g.DeleteAllRows(THalvoniGridChange(g, u"Zeilen löschen").Write(), false);
        g.FilterDefinition = &filter;
        g.ValueSource = &list;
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
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                              std::make_unique<TPersColObject>(&grid));
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 2,
                              std::make_unique<TPersColObject>(&grid));
        } else if (c.column == 3) {
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3,
                              std::make_unique<TPersColObject>(&grid));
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

// The run's bar stands at the share of the records read: the queries return seven records,
// five of the history and two current ones; the first record of each pass is shown (a pass
// shows its count at once, then at most every 800 ms).
TEST_F(HalvoniReportRunTest, TheBarShowsTheShareOfTheRecordsRead)
{
    ASSERT_EQ(RunHalvoniRequest(grid, source, host).Outcome, THalvoniRunOutcome::Completed);
    EXPECT_EQ(host.positions,
              QList<int>({1 * HalvoniRunReadSteps / 7, (5 + 1) * HalvoniRunReadSteps / 7}));
}

TEST_F(HalvoniReportRunTest, ACancelledRunLeavesNoDataRowsAndSaysSo)
{
    ASSERT_EQ(RunHalvoniRequest(grid, source, host).Outcome, THalvoniRunOutcome::Completed);
    ASSERT_GT(grid.RowCount(), headerRows);
    host = RecordingHost();
    host.cancel = true;
    const THalvoniRunResult result = RunHalvoniRequest(grid, source, host);
    EXPECT_EQ(result.Outcome, THalvoniRunOutcome::Cancelled);
    EXPECT_TRUE(result.Message.isEmpty());
    // the empty report says why it is empty
    EXPECT_EQ(result.StatusText, u"Die Auswertung wurde abgebrochen."_s);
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

// ---- changes while the run works ----------------------------------------------------------------

namespace {

const QString kRefusedWhileRunning = u" ist nicht möglich: Die Daten werden gerade aktualisiert."_s;

QByteArray reportBytes(THalvoniGrid &g)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    g.SaveToFile(buffer);
    return buffer.data();
}

} // namespace

// Whatever asks for a change of the grid while the run works (the run's status pass itself,
// a timer or a queued call the pass lets through, a slot on one of the grid's signals) finds
// it refused, and the grid is byte for byte as the run alone leaves it, the evaluation list
// too. The run reads the group columns' sub-groups for every record: a column deleted under
// it left them freed, a new report or a column inserted took the columns it walks. Every
// worksheet command, every operation of the grid that changes it and its setters in the
// table; a command says why in the grid's status line.
TEST_F(HalvoniReportRunTest, EveryChangeDuringARunIsRefusedWhoeverAsksForIt)
{
    using namespace HalvoniCommands;
    using namespace HalvoniPanelDefs;
    const TDateTime pinned = EncodeDate(2025, 2, 10) + EncodeTime(8, 0, 0, 0);
    SetNowProvider([pinned] { return pinned; });
    const auto clock = qScopeGuard([] { SetNowProvider({}); });
    const QString kGenerating = u"Generiere historische Datensätze "_s;
    const auto yes = [](const QString &) { return true; };
    const TGridRect cell{2, 1, 2, 1};
    using TOp = std::function<void(THalvoniGrid &)>;
    struct TOperation
    {
        const char *name;
        // the command named in the status line; empty for a writer of single cells, sizes
        // and objects, which only traces
        QString said;
        TOp change;
    };
    // an operation that takes the grid's write token, called as its command calls it: inside a
    // change opened under the command's name
    using TWrite = std::function<void(THalvoniGrid &, const THalvoniGridWrite &)>;
    const auto inChange = [](const char *name, const QString &said, TWrite write) {
        return TOperation{name, said, [said, write](THalvoniGrid &g) {
                              if (const THalvoniGridChange change(g, said); change)
                                  write(g, change.Write());
                          }};
    };
    using W = const THalvoniGridWrite &;
    const std::vector<TOperation> operations = {
        // the worksheet commands
        {"ApplyColWidthText", u"Spaltenbreite"_s,
         [&](THalvoniGrid &g) { ApplyColWidthText(g, cell, u"40"_s); }},
        {"ApplyRowHeightText", u"Zeilenhöhe"_s,
         [&](THalvoniGrid &g) { ApplyRowHeightText(g, cell, u"20"_s); }},
        {"ApplyFrameButton", u"Feldrahmen"_s,
         [&](THalvoniGrid &g) { ApplyFrameButton(g, cell, fsRect, 1, true); }},
        {"InsertColumnCommand", u"Spalte einfügen"_s,
         [](THalvoniGrid &g) { InsertColumnCommand(g, 2); }},
        {"DeleteColumnsCommand", u"Spalte löschen"_s,
         [&](THalvoniGrid &g) { DeleteColumnsCommand(g, cell, yes); }},
        {"MoveColumnLeft", u"Spalte nach links verschieben"_s,
         [](THalvoniGrid &g) { MoveColumnLeft(g); }},
        {"MoveColumnRight", u"Spalte nach rechts verschieben"_s,
         [](THalvoniGrid &g) { MoveColumnRight(g); }},
        {"ColumnBlockMovedCommand", u"Spalte verschieben"_s,
         [](THalvoniGrid &g) { ColumnBlockMovedCommand(g, 1, 1, 2); }},
        {"PrepareColumnPaste", u"Einfügen"_s, [](THalvoniGrid &g) { PrepareColumnPaste(g); }},
        {"SetOutlineView", u"Darstellung"_s, [](THalvoniGrid &g) { SetOutlineView(g, false); }},
        {"ApplyFixWindow", u"Fenster fixieren"_s, [](THalvoniGrid &g) { ApplyFixWindow(g, true); }},
        {"SplitPeriodColumn", u"Periodenspalte auflösen"_s,
         [](THalvoniGrid &g) {
             g.SetCol(3);
             SplitPeriodColumn(g);
         }},
        {"ReplacePeriodYear", u"Jahre ersetzen"_s,
         [](THalvoniGrid &g) { ReplacePeriodYear(g, 2024, 2023); }},
        // the grid's operations
        inChange("DeleteAll", u"Bericht leeren"_s, [](THalvoniGrid &g, W w) { g.DeleteAll(w); }),
        inChange("DeleteAllColumns", u"Spalten löschen"_s,
                 [](THalvoniGrid &g, W w) { g.DeleteAllColumns(w, true); }),
        inChange("DeleteSelectedColumns", u"Spalten löschen"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({2, 1, 2, g.RowCount() - 1});
                     g.DeleteSelectedColumns(w);
                 }),
        inChange("DeleteAllRows", u"Zeilen löschen"_s,
                 [](THalvoniGrid &g, W w) { g.DeleteAllRows(w, true); }),
        inChange("DeleteSelectedRows", u"Zeilen löschen"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 1, 3, 1});
                     g.DeleteSelectedRows(w);
                 }),
        inChange("DeleteARow", u"Zeile löschen"_s,
                 [](THalvoniGrid &g, W w) { g.DeleteARow(w, 1); }),
        inChange("AddRow", u"Zeile anfügen"_s,
                 [](THalvoniGrid &g, W w) {
                     g.AddRow(w, u"Neu"_s, u"Neu"_s, false, ptManual, pcaRight, 0);
                 }),
        inChange("InsertRow", u"Zeile einfügen"_s,
                 [](THalvoniGrid &g, W w) { g.InsertRow(w, true); }),
        inChange("AddColumn", u"Spalte anfügen"_s,
                 [](THalvoniGrid &g, W w) { g.AddColumn(w, u"TPersColObjRange"_s); }),
        inChange("InsertColumn", u"Spalte einfügen"_s,
                 [](THalvoniGrid &g, W w) { g.InsertColumn(w, u"TPersColObjGroup"_s); }),
        inChange("MoveSelectedPanel", u"Zeilen verschieben"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 1, 3, 1});
                     g.MoveSelectedPanel(w, true);
                 }),
        inChange("MoveColumnTo", u"Spalte verschieben"_s,
                 [](THalvoniGrid &g, W w) { g.MoveColumnTo(w, 1, 2); }),
        inChange("MoveColumnBlock", u"Spalten verschieben"_s,
                 [](THalvoniGrid &g, W w) { g.MoveColumnBlock(w, 1, 1, 3); }),
        inChange("MoveRowBlock", u"Zeilen verschieben"_s,
                 [](THalvoniGrid &g, W w) { g.MoveRowBlock(w, 1, 1, 1); }),
        inChange("SetDistinctColumnName", u"Spaltenname"_s,
                 [](THalvoniGrid &g, W w) { g.SetDistinctColumnName(w, 1); }),
        inChange("SetPanelFont", u"Schriftart"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.SetPanelFont(w, QFont(u"DejaVu Sans"_s, 20));
                 }),
        inChange("SetPanelColor", u"Hintergrundfarbe"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.SetPanelColor(w, clYellow);
                 }),
        inChange("SetPanelLevel", u"Ebene"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.SetPanelLevel(w, 2, false);
                 }),
        inChange("SetRowType", u"Zeilentyp"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.SetRowType(w, ptManual);
                 }),
        inChange("SetCaption", u"Zeilentext"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.SetCaption(w, u"Neu"_s);
                 }),
        inChange("UpdateGridData", u"Berechnen"_s,
                 [](THalvoniGrid &g, W w) { g.UpdateGridData(w, false); }),
        inChange("DeleteZeroRows", u"Nullzeilen löschen"_s,
                 [](THalvoniGrid &g, W w) { g.DeleteZeroRows(w); }),
        inChange("ApplyGroupFormat", u"Gruppenformat"_s,
                 [](THalvoniGrid &g, W w) { g.ApplyGroupFormat(w, 1); }),
        inChange("RowHeightsChanged", u"Zeilenhöhe"_s,
                 [](THalvoniGrid &g, W w) { g.RowHeightsChanged(w, 1); }),
        inChange("ColWidthsChanged", u"Spaltenbreite"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetSelection({1, 0, 3, 1});
                     g.ColWidthsChanged(w, 1);
                 }),
        inChange("CollapseLevel", u"Ebene schließen"_s,
                 [](THalvoniGrid &g, W w) { g.CollapseLevel(w, 1); }),
        inChange("EditColumn", u"Spalte bearbeiten"_s,
                 [](THalvoniGrid &g, W w) { g.EditColumn(w, 2); }),
        inChange("PasteColumnFromClipboard", u"Spalte einfügen"_s,
                 [](THalvoniGrid &g, W w) { g.PasteColumnFromClipboard(w); }),
        inChange("LoadFromFile", u"Öffnen"_s,
                 [](THalvoniGrid &g, W w) {
                     THalvoniGrid other;
                     QBuffer buffer;
                     buffer.open(QIODevice::ReadWrite);
                     other.SaveToFile(buffer);
                     buffer.seek(0);
                     g.LoadFromFile(w, buffer);
                 }),
        // the writers of cells, sizes, objects and settings
        inChange("SetColCount", u"Rastergröße"_s,
                 [](THalvoniGrid &g, W w) { g.SetColCount(w, 2); }),
        inChange("SetRowCount", u"Rastergröße"_s,
                 [](THalvoniGrid &g, W w) { g.SetRowCount(w, 1); }),
        inChange("SetCells", u"Zelltext"_s,
                 [](THalvoniGrid &g, W w) { g.SetCells(w, 1, 0, u"Neu"_s); }),
        inChange("SetFrameWord", u"Feldrahmen"_s,
                 [](THalvoniGrid &g, W w) { g.SetFrameWord(w, 1, 1, 0x5555); }),
        inChange("SetFrameTop", u"Feldrahmen"_s,
                 [](THalvoniGrid &g, W w) { g.SetFrameTop(w, 1, 1, 5); }),
        inChange("SetColWidths", u"Spaltenbreite"_s,
                 [](THalvoniGrid &g, W w) { g.SetColWidths(w, 2, 300); }),
        inChange("SetRowHeights", u"Zeilenhöhe"_s,
                 [](THalvoniGrid &g, W w) { g.SetRowHeights(w, 1, 99); }),
        inChange("SetColWidthMM", u"Spaltenbreite"_s,
                 [](THalvoniGrid &g, W w) { g.SetColWidthMM(w, 2, 80); }),
        inChange("SetRowHeightMM", u"Zeilenhöhe"_s,
                 [](THalvoniGrid &g, W w) { g.SetRowHeightMM(w, 1, 30); }),
        inChange("MoveColumn", u"Spalte verschieben"_s,
                 [](THalvoniGrid &g, W w) { g.MoveColumn(w, 1, 3); }),
        inChange("MoveRow", u"Zeilen verschieben"_s,
                 [](THalvoniGrid &g, W w) { g.MoveRow(w, 0, 1); }),
        inChange("SetColObject", u"Spaltenobjekt"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetColObject(w, 2, std::make_unique<TPersColObjRange>(&g));
                 }),
        inChange("TakeColObject", u"Spaltenobjekt"_s,
                 [](THalvoniGrid &g, W w) { (void)g.TakeColObject(w, 2); }),
        inChange("SetRowObject", u"Zeilenobjekt"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetRowObject(w, 1, std::make_unique<TPersRowObject>(&g));
                 }),
        inChange("TakeRowObject", u"Zeilenobjekt"_s,
                 [](THalvoniGrid &g, W w) { (void)g.TakeRowObject(w, 1); }),
        inChange("TakeCells", u"Öffnen"_s,
                 [](THalvoniGrid &g, W w) {
                     THalvoniGrid other;
                     const THalvoniGridChange staged(other, u"Öffnen");
                     other.SetColCount(staged.Write(), g.ColCount());
                     other.SetRowCount(staged.Write(), g.RowCount());
                     other.SetCells(staged.Write(), 1, 1, u"Neu"_s);
                     g.TakeCells(w, staged.Write());
                 }),
        inChange("SetHeaderLines", u"Druckoptionen"_s,
                 [](THalvoniGrid &g, W w) { g.SetHeaderLines(w, 1); }),
        inChange("SetLeftMarginLines", u"Druckoptionen"_s,
                 [](THalvoniGrid &g, W w) { g.SetLeftMarginLines(w, 1); }),
        inChange("SetLevelIndent", u"Druckoptionen"_s,
                 [](THalvoniGrid &g, W w) { g.SetLevelIndent(w, 40); }),
        inChange("SetShowOutline", u"Darstellung"_s,
                 [](THalvoniGrid &g, W w) { g.SetShowOutline(w, false); }),
        inChange("SetFixWindow", u"Fenster fixieren"_s,
                 [](THalvoniGrid &g, W w) { g.SetFixWindow(w, true); }),
        inChange("SetSingleLineFilter", u"Eigenschaften"_s,
                 [](THalvoniGrid &g, W w) { g.SetSingleLineFilter(w, THalvoniGrid::slfNotZero); }),
        inChange("SetColor", u"Eigenschaften"_s,
                 [](THalvoniGrid &g, W w) { g.SetColor(w, clYellow); }),
        inChange("SetPrintScale", u"Druckoptionen"_s,
                 [](THalvoniGrid &g, W w) { g.SetPrintScale(w, 0.5); }),
        inChange("SetMargins", u"Druckoptionen"_s,
                 [](THalvoniGrid &g, W w) {
                     g.SetMargins(w, {20, 20, 20, 20});
                 }),
        inChange("SetReportPeriod", u"Eigenschaften"_s,
                 [](THalvoniGrid &g, W w) { g.SetReportPeriod(w, 202001); }),
    };

    // the report as each case starts it: the wage-type column with sub-groups, which the run
    // reads for every record, the current cell on it, the range column on the clipboard
    const auto prepare = [&](THalvoniGrid &g) {
        buildGrid(g);
        AddWageTypeSubGroups(*qobject_cast<TPersColObjGroup *>(g.GetColObject(2)));
        g.SetCol(3);
        g.CopyColumnToClipboard();
        g.SetCol(2);
        g.SetRow(1);
        auto testHost = THalvoniTestHost::Install(g);
        // editors that change what they are given
        testHost->ColumnEditor = [](TPersColObject &column, QPoint &, TNavigation &n) {
            column.SetCaption(u"Vom Dialog"_s);
            n = 0;
            return true;
        };
        testHost->CellEditor = [](THalvoniGrid &, int, int, QString &text, const QFont *) {
            text = u"77"_s;
            return true;
        };
        return testHost;
    };

    // the grid the run alone leaves
    THalvoniGrid plain;
    prepare(plain);
    host = RecordingHost();
    ASSERT_EQ(RunHalvoniRequest(plain, source, host).Outcome, THalvoniRunOutcome::Completed);
    const QByteArray computed = reportBytes(plain);
    const int entries = list.Count();
    ASSERT_GT(plain.RowCount(), headerRows + 3);
    ASSERT_TRUE(host.statuses.contains(kGenerating));

    // who asks: the status pass itself, a timer or a queued call it lets through, or a slot on
    // one of the grid's signals that the pass emits
    struct TCaller
    {
        const char *name;
        // sets Fire up to be called while the run shows kGenerating
        std::function<void(THalvoniGrid &, RecordingHost &, const std::function<void()> &)> set;
    };
    const auto atGenerating = [kGenerating](RecordingHost &h, std::function<void()> then) {
        h.onStatus = [kGenerating, then](const QString &text) {
            if (text == kGenerating)
                then();
        };
    };
    std::vector<TCaller> callers = {
        {"the status pass", [&](THalvoniGrid &, RecordingHost &h,
                                const std::function<void()> &fire) { atGenerating(h, fire); }},
        {"a timer",
         [&](THalvoniGrid &g, RecordingHost &h, const std::function<void()> &fire) {
             QTimer::singleShot(0, &g, fire);
             atGenerating(h, [] { QCoreApplication::processEvents(); });
         }},
        {"a queued call",
         [&](THalvoniGrid &g, RecordingHost &h, const std::function<void()> &fire) {
             QMetaObject::invokeMethod(&g, fire, Qt::QueuedConnection);
             atGenerating(h, [] { QCoreApplication::processEvents(); });
         }},
    };
    const auto addSignal = [&](const char *name, auto signal, auto emitter) {
        callers.push_back({name, [&, signal, emitter](THalvoniGrid &g, RecordingHost &h,
                                                      const std::function<void()> &fire) {
                               QObject::connect(&g, signal, &g, [&g, fire] {
                                   if (g.Evaluating())
                                       fire();
                               });
                               atGenerating(h, [&g, emitter] { emitter(g); });
                           }});
    };
    addSignal("Invalidated", &THalvoniGrid::Invalidated,
              [](THalvoniGrid &g) { Q_EMIT g.Invalidated(); });
    addSignal("RowInvalidated", &THalvoniGrid::RowInvalidated,
              [](THalvoniGrid &g) { Q_EMIT g.RowInvalidated(1); });
    addSignal("OnColWidthChanged", &THalvoniGrid::OnColWidthChanged,
              [](THalvoniGrid &g) { Q_EMIT g.OnColWidthChanged(); });
    addSignal("OnRowHeightChanged", &THalvoniGrid::OnRowHeightChanged,
              [](THalvoniGrid &g) { Q_EMIT g.OnRowHeightChanged(); });
    // every signal of the grid is in the table
    const QMetaObject &meta = THalvoniGrid::staticMetaObject;
    int signalCount = 0;
    for (int m = meta.methodOffset(); m < meta.methodCount(); ++m)
        signalCount += meta.method(m).methodType() == QMetaMethod::Signal;
    ASSERT_EQ(int(callers.size()) - 3, signalCount);

    for (const TOperation &operation : operations) {
        for (const TCaller &caller : callers) {
            SCOPED_TRACE(std::string(operation.name) + " from " + caller.name);
            THalvoniGrid g;
            const std::shared_ptr<THalvoniTestHost> testHost = prepare(g);
            RecordingHost runHost;
            bool asked = false;
            const std::function<void()> fire = [&g, &asked, &operation] {
                if (!std::exchange(asked, true))
                    operation.change(g);
            };
            caller.set(g, runHost, fire);
            EXPECT_EQ(RunHalvoniRequest(g, source, runHost).Outcome, THalvoniRunOutcome::Completed);
            EXPECT_TRUE(asked);
            EXPECT_TRUE(reportBytes(g) == computed);
            EXPECT_EQ(list.Count(), entries);
            if (!operation.said.isEmpty()) {
                EXPECT_EQ(testHost->Statuses,
                          std::vector<QString>({operation.said + kRefusedWhileRunning}));
            }
            EXPECT_TRUE(testHost->Messages.empty());
        }
    }
    // after the run the same command changes the grid
    THalvoniGrid after;
    prepare(after);
    ASSERT_EQ(RunHalvoniRequest(after, source, host).Outcome, THalvoniRunOutcome::Completed);
    const int columns = after.ColCount();
    after.SetCol(2);
    DeleteColumnsCommand(after, cell, yes);
    EXPECT_EQ(after.ColCount(), columns - 1);
}
