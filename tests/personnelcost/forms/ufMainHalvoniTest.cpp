// The personnel-cost program's main window: the report-file commands (save with its backup,
// reopen, the release warning of old files, damaged and missing files), the question that
// protects unsaved changes, the recent files and the start right, the currency switch while
// the data are stale, the text export's overwrite question; and the whole program on the
// demo client: start, open a demo report, evaluate.
#include "personnelcost/forms/ufMainHalvoni.h"

#include "personnelcost/forms/HalvoniStartup.h"
#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/forms/uframeHalvoniFilter.h"

#include "../report/CostCentreRecords.h"
#include "../report/HalvoniRunTestHost.h"
#include "../report/HvdLegacyWriter.h"
#include "../report/WageTypeReport.h"
#include "HalvoniSampleGrid.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "common/DemoClientCopy.h"
#include "common/DialogDriver.h"
#include "common/ProgramServicesProbe.h"
#include "common/ProgressWindowProbe.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/forms/uSplash.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uPropertyStream.h"
#include "foundation/uSQL.h"
#include "foundation/uVisionObj.h"
#include "foundation/uWindows.h"
#include "makedemo/DemoClient.h"
#include "makedemo/DemoInvoices.h"
#include "makedemo/DemoPayroll.h"
#include "makedemo/DemoReports.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/forms/uHalvoniGridView.h"
#include "personnelcost/forms/ufEditPersColObjBase.h"
#include "personnelcost/forms/ufHvUpdateProgress.h"
#include "personnelcost/report/uHalvoniExport.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniFilterLists.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniPrint.h"
#include "personnelcost/report/uHalvoniReportFile.h"
#include "personnelcost/report/uHalvoniReportRun.h"
#include "personnelcost/report/uHalvoniTableGeneration.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/FileReplace.h"
#include "platform/IniFile.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "ui/Printer.h"
#include "ui/ProgramStart.h"
#include "ui/uOOCalc.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUmlautName = u"Personalkosten März"_s;

class MainHalvoniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::FreshDir(u"mainhalvoni"_s);
        TestSupport::InitSettingsIn(m_root, u"Halvoni"_s);
        window = std::make_unique<TfMainHalvoni>(db);
        TestSupport::Responder().Reset();
    }
    void TearDown() override
    {
        window->PersGrid().SetChanged(false);
        window.reset();
    }

    THalvoniGrid &grid() { return window->PersGrid(); }
    QString file(const QString &name) const { return m_root + u'/' + name; }
    // The demo's first report in the window, as if the user had built it.
    void buildDemoReport()
    {
        DemoClient::BuildDemoReport(0, grid(), window->FilterGrid());
        grid().SetChanged(true);
    }
    QStringList messages() const { return TestSupport::Responder().Texts(); }
    // The caption of the demo report's column over the payroll's current year.
    static QString currentYearCaption()
    {
        return u"Ist %1"_s.arg(DemoClient::DemoPayrollMonth(SuiteDb::TSeed()) / 100);
    }

    QString m_root;
    TDatabase db;
    std::unique_ptr<TfMainHalvoni> window;
};

TEST_F(MainHalvoniTest, NewReportTakesItsPeriodAndDateFromThePlatformClock)
{
    const TDateTime pinned = EncodeDate(2031, 3, 15) + EncodeTime(9, 30, 0, 0);
    SetNowProvider([pinned] { return pinned; });
    window->NewReport();
    SetNowProvider({});
    EXPECT_EQ(grid().ReportPeriod(), 203103);
    EXPECT_EQ(grid().ReportDate(), pinned);
}

TEST_F(MainHalvoniTest, SavingANewReportAsksForANameThenKeepsOneBackupOfTheFileBefore)
{
    buildDemoReport();
    const QString name = file(kUmlautName + u".HVD"_s);
    TestSupport::Responder().fileAnswers = {name};
    ASSERT_TRUE(window->tbSaveClick());
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 1);
    EXPECT_EQ(TestSupport::Responder().fileRequests.at(0).defaultExt, u"HVD"_s);
    EXPECT_FALSE(grid().Changed());
    EXPECT_EQ(window->CurrentFileName(), name);
    EXPECT_TRUE(window->windowTitle().endsWith(u" - Report: "_s + name));
    EXPECT_EQ(HistoryFiles().value(0), name);
    EXPECT_FALSE(QFileInfo::exists(name + u".BAK"_s));
    const QByteArray first = TestSupport::ReadFile(name);

    // the second and third saves ask nothing; the backup is always the file before
    grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(), u"zweiter Stand"_s);
    ASSERT_TRUE(window->tbSaveClick());
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 1);
    EXPECT_EQ(TestSupport::ReadFile(name + u".BAK"_s), first);
    const QByteArray second = TestSupport::ReadFile(name);
    EXPECT_NE(second, first);
    grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(), u"dritter Stand"_s);
    ASSERT_TRUE(window->tbSaveClick());
    EXPECT_EQ(TestSupport::ReadFile(name + u".BAK"_s), second);
    // nothing else is left in the folder: no temporary file, no second backup
    EXPECT_EQ(QDir(m_root).entryList(QDir::Files, QDir::Name),
              QStringList({kUmlautName + u".HVD"_s, kUmlautName + u".HVD.BAK"_s}));

    // reopened: columns, captions and the general filter as saved, the data stale
    window->NewReport();
    EXPECT_EQ(window->CurrentFileName(), u"unbenannt"_s);
    EXPECT_TRUE(window->windowTitle().endsWith(u" - Report: unbenannt"_s));
    EXPECT_TRUE(window->FilterGrid().FieldNames().join(QString()).isEmpty());
    ASSERT_TRUE(window->LoadReport(name));
    EXPECT_EQ(grid().ReportTitle(), u"dritter Stand"_s);
    ASSERT_EQ(grid().ColCount(), 6);
    auto *group = qobject_cast<TPersColObjGroup *>(grid().GetColObject(2));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->DataFieldName(), u"LOHNARTENNUMMER"_s);
    EXPECT_EQ(grid().Cells(4, 0), currentYearCaption());
    EXPECT_EQ(window->FilterGrid().FieldNames().value(0), u"LOHNARTENNUMMER"_s);
    const TFilterDefList &cells = window->FilterGrid().FilterDefs();
    ASSERT_EQ(cells.Count(), 1);
    EXPECT_EQ(cells.Items(0)->FromValue, u"1"_s);
    EXPECT_EQ(cells.Items(0)->ToValue, u"9999"_s);
    EXPECT_TRUE(window->DataStale());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// A saved report is readable as any new file is (not by its owner only), and a save keeps
// the mode the file had.
TEST_F(MainHalvoniTest, SavingKeepsTheModeOfTheReportFile)
{
    buildDemoReport();
    const QString name = file(u"modus.HVD"_s);
    const QByteArray path = QFile::encodeName(name);
    const mode_t mask = ::umask(022);
    TestSupport::Responder().fileAnswers = {name};
    ASSERT_TRUE(window->tbSaveClick());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(), u"zweiter Stand"_s);
    ASSERT_TRUE(window->tbSaveClick());
    ::umask(mask);
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(name + u".BAK"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(MainHalvoniTest, SaveAsAlwaysAsksAndCancellingWritesNothing)
{
    buildDemoReport();
    const QString name = file(u"a.HVD"_s);
    TestSupport::Responder().fileAnswers = {name};
    ASSERT_TRUE(window->tbSaveClick());
    window->Speichernunter1Click(); // cancelled: no answer queued
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(name + u".BAK"_s));

    // a name without extension gets ".HVD"
    TestSupport::Responder().fileAnswers = {file(u"b"_s)};
    window->Speichernunter1Click();
    EXPECT_TRUE(QFileInfo::exists(file(u"b.HVD"_s)));
    EXPECT_EQ(window->CurrentFileName(), file(u"b.HVD"_s));
}

// A save that cannot write keeps the report under its name and says why in German; the
// read-only folder only stops a user who is not root. A file whose close is refused (as a
// network share may refuse a write only there) is no saved report either.
TEST_F(MainHalvoniTest, AFailedSaveKeepsTheReportsNameAndSaysWhyInGerman)
{
    buildDemoReport();
    const QString name = file(u"bisher.HVD"_s);
    TestSupport::Responder().fileAnswers = {name};
    ASSERT_TRUE(window->tbSaveClick());
    const QString title = window->windowTitle();
    const QByteArray saved = TestSupport::ReadFile(name);

    struct Case
    {
        QString folder;
        QString reason;
        bool closeRefused = false;
    };
    const QString share = file(u"netz"_s);
    ASSERT_TRUE(QDir().mkpath(share));
    QList<Case> cases = {
        {file(u"fehlt"_s), u"Der Ordner \""_s + file(u"fehlt"_s) + u"\" ist nicht vorhanden."_s},
        {share,
         u"Die Datei konnte nicht vollständig geschrieben werden (ist der Datenträger voll?)."_s,
         true}};
    const QString locked = file(u"gesperrt"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    if (::geteuid() != 0) {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        cases.append({locked, u"Sie haben keine Schreibberechtigung für den Ordner \""_s + locked +
                                  u"\"."_s});
    }
    auto *saveAs = window->findChild<QAction *>(u"Speichernunter1"_s);
    ASSERT_TRUE(saveAs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TestSupport::Responder().Reset();
        grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(), u"geändert"_s);
        grid().SetChanged(true);
        TestSupport::Responder().fileAnswers = {c.folder + u"/neu.HVD"_s};
        if (c.closeRefused)
            Platform::SetReplaceFileHook([](Platform::TReplaceStep s) {
                return s == Platform::TReplaceStep::TemporaryFilled
                           ? Platform::TReplaceHookAnswer::Fail
                           : Platform::TReplaceHookAnswer::Go;
            });
        saveAs->trigger();
        Platform::SetReplaceFileHook({});
        EXPECT_EQ(window->CurrentFileName(), name);
        EXPECT_EQ(window->SaveFileName(), name);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_TRUE(grid().Changed());
        EXPECT_EQ(HistoryFiles().value(0), name);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().at(0).startsWith(u"Der Bericht konnte nicht unter \""_s + c.folder +
                                                u"/neu.HVD\" gespeichert werden."_s))
            << messages().at(0).toStdString();
        EXPECT_TRUE(messages().at(0).contains(c.reason)) << messages().at(0).toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.folder + u"/neu.HVD"_s));
        // the next plain save still goes to the old name, without asking
        ASSERT_TRUE(window->tbSaveClick());
        EXPECT_NE(TestSupport::ReadFile(name), saved);
        EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 1);
    }
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Every demo report prints on A4 portrait in one strip that begins with its label columns
// (groups and names), which repeat on every strip of a wider report.
TEST_F(MainHalvoniTest, TheDemoReportsPrintTheirLabelsAndValuesInOneStrip)
{
    for (int i = 0; i < DemoClient::DemoReportCount(); ++i) {
        SCOPED_TRACE(i);
        DemoClient::BuildDemoReport(i, grid(), window->FilterGrid());
        int labels = 0;
        for (int c = 1; c < grid().ColCount(); ++c)
            if (!qobject_cast<TPersColObjRange *>(grid().GetColObject(c)))
                labels = c;
        EXPECT_EQ(grid().LeftMarginLines(), labels);
        const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid(), QSizeF(210, 297));
        ASSERT_EQ(layout.StripCount(), 1);
        std::vector<int> all;
        for (int c = 1; c < grid().ColCount(); ++c)
            all.push_back(c);
        EXPECT_EQ(layout.Strips.front().Columns, all);
    }
}

// The demo's payroll runs up to the month the demo is made in: its reports cover that year
// and the one before by the platform clock, not fixed years.
TEST_F(MainHalvoniTest, TheDemoReportsCoverThePayrollsYearsByThePlatformClock)
{
    SetNowProvider([] { return EncodeDate(2031, 3, 15) + EncodeTime(9, 30, 0, 0); });
    struct Case
    {
        QString title;
        QStringList captions;
        QList<std::pair<int, int>> periods;
    };
    const Case cases[] = {
        {u"Personalkosten 2030/2031 nach Firma und Lohnart"_s,
         {u"Ist 2030"_s, u"Ist 2031"_s, u"März 2031"_s},
         {{203001, 203012}, {203101, 203112}, {203103, 203103}}},
        {u"Gehälter und Löhne 2031 nach Kostenstelle und Mitarbeiter"_s,
         {u"1. Halbjahr 2031"_s, u"2. Halbjahr 2031"_s},
         {{203101, 203106}, {203107, 203112}}},
    };
    ASSERT_EQ(DemoClient::DemoReportCount(), int(std::size(cases)));
    for (int i = 0; i < DemoClient::DemoReportCount(); ++i) {
        SCOPED_TRACE(i);
        DemoClient::BuildDemoReport(i, grid(), window->FilterGrid());
        QStringList captions;
        QList<std::pair<int, int>> periods;
        for (int c = 1; c < grid().ColCount(); ++c)
            if (auto *range = qobject_cast<TPersColObjRange *>(grid().GetColObject(c))) {
                captions << range->Caption();
                periods << std::pair(range->PeriodFrom(), range->PeriodTo());
            }
        EXPECT_EQ(grid().ReportTitle(), cases[i].title);
        EXPECT_EQ(captions, cases[i].captions);
        EXPECT_EQ(periods, cases[i].periods);
        EXPECT_EQ(grid().ReportPeriod(), 203103);
        EXPECT_EQ(grid().ReportDate(), EncodeDate(2031, 3, 31));
    }
    SetNowProvider({});
}

TEST_F(MainHalvoniTest, AReportOfBuild93WarnsAboutTheSystemWageTypesAndBuild94DoesNot)
{
    for (const int id : {93, 94}) {
        SCOPED_TRACE(id);
        TestSupport::Responder().Reset();
        const QString name = file(u"alt%1.HVD"_s.arg(id));
        TestSupport::WriteFile(name, HvdLegacy::writeLegacy({id, u"Lohn"_s, {}, {}}));
        ASSERT_TRUE(window->LoadReport(name));
        EXPECT_EQ(grid().FileId, id);
        EXPECT_EQ(grid().Cells(2, 2), u"Lohn"_s); // the report is shown before the warning
        const bool warned = messages().join(QString()).contains(u"kleiner Release 2.60"_s);
        EXPECT_EQ(warned, id < 94) << messages().join(u'\n').toStdString();
        if (warned) {
            EXPECT_EQ(TestSupport::Responder().messages.at(0).type, mtWarning);
        }
    }
}

TEST_F(MainHalvoniTest, ADamagedReportLeavesANewOneAndAMissingOneLeavesTheRecentFiles)
{
    buildDemoReport();
    const QString good = file(u"gut.HVD"_s);
    TestSupport::Responder().fileAnswers = {good};
    ASSERT_TRUE(window->tbSaveClick());
    QByteArray bytes = TestSupport::ReadFile(good);
    bytes.truncate(bytes.size() / 2);
    const QString damaged = file(u"kaputt.HVD"_s);
    TestSupport::WriteFile(damaged, bytes);

    TestSupport::Responder().fileAnswers = {damaged};
    window->tbLoadClick();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).startsWith(u"Beim Laden der Berichtsdatei \n\""_s + damaged))
        << messages().at(0).toStdString();
    EXPECT_TRUE(messages().at(0).contains(u"defekt"_s));
    EXPECT_EQ(window->CurrentFileName(), u"unbenannt"_s);
    EXPECT_EQ(grid().ReportTitle(), u"Berichtstitel"_s); // a new report
    EXPECT_EQ(window->FilterGrid().FilterDefs().Count(), 0);
    EXPECT_FALSE(window->findChild<QAction *>(u"Speichern1"_s)->isEnabled());
    EXPECT_EQ(TestSupport::ReadFile(damaged), bytes); // the file is not touched

    // a file that went away: its message, and out of the recent files
    TestSupport::Responder().Reset();
    AddHistoryFile(file(u"weg.HVD"_s));
    window->HistoryItemClick(file(u"weg.HVD"_s));
    EXPECT_EQ(messages(),
              QStringList({u"Die Datei "_s + file(u"weg.HVD"_s) + u" ist nicht vorhanden."_s}));
    EXPECT_FALSE(HistoryFiles().contains(file(u"weg.HVD"_s)));
    EXPECT_TRUE(HistoryFiles().contains(good));
}

TEST_F(MainHalvoniTest, UnsavedChangesGoOnOnlyAfterACompletedSave)
{
    buildDemoReport();
    auto &r = TestSupport::Responder();
    // "Ja", but the name is not given: the report stays, the caller does not go on
    r.answers = {mrYes};
    EXPECT_FALSE(window->CheckSave());
    EXPECT_TRUE(grid().Changed());
    EXPECT_EQ(r.messages.at(0).text, u"Wollen Sie die geänderten Daten speichern?"_s);
    EXPECT_EQ(r.messages.at(0).buttons, mbYesNoCancel);
    // "Abbrechen"
    r.answers = {mrCancel};
    EXPECT_FALSE(window->CheckSave());
    // "Ja" with a name: saved
    r.answers = {mrYes};
    r.fileAnswers = {file(u"c.HVD"_s)};
    EXPECT_TRUE(window->CheckSave());
    EXPECT_TRUE(QFileInfo::exists(file(u"c.HVD"_s)));
    // "Nein": the changes are given up
    grid().SetChanged(true);
    r.answers = {mrNo};
    EXPECT_TRUE(window->CheckSave());
    EXPECT_FALSE(grid().Changed());
    // and the window closes only when the question lets it
    grid().SetChanged(true);
    window->show();
    r.answers = {mrCancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    r.answers = {mrNo};
    EXPECT_TRUE(window->close());
}

// The evaluation needs a group and a period column, and asks before it runs without a
// wage-type filter; refused or declined, the report stays as it was.
TEST_F(MainHalvoniTest, TheEvaluationNeedsGroupAndPeriodColumnsAndAsksWithoutAWageTypeFilter)
{
    auto &r = TestSupport::Responder();
    SetEmployeeDataLoaded(true); // nothing to read without a connection
    const auto deleteColumns = [&](int from, int to) {
        grid().SetSelection({from, 1, to, 1});
        grid().DeleteSelectedColumns(THalvoniGridChange(grid(), u"Spalten löschen").Write());
    };
    const struct
    {
        const char *what;
        int from, to; // columns taken out of the demo report
        QString message;
    } refused[] = {
        {"no group column", 1, 2,
         u"Es sind keine Gruppierungspalten definiert! Bitte legen Sie mindestens eine an."_s},
        {"no period column", 3, 5,
         u"Es sind keine Periodenspalten definiert! Bitte legen Sie mindestens eine an."_s},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        buildDemoReport();
        deleteColumns(c.from, c.to);
        r.Reset();
        window->tbRequestDataClick();
        EXPECT_EQ(messages(), QStringList({c.message}));
        EXPECT_EQ(r.messages.value(0).type, mtError);
    }

    buildDemoReport();
    window->SetDataStale(true);
    window->FilterGrid().SetColumnField(TFilterGridChange(window->FilterGrid(), u"Filter").Write(),
                                        1, QString()); // no filter on LOHNARTENNUMMER
    const int rows = grid().RowCount();
    r.Reset();
    r.answers = {mrNo};
    window->tbRequestDataClick();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).startsWith(
        u"Sie haben keinen Filter auf das Feld \"LOHNARTENNUMMER\" definiert!"_s));
    EXPECT_EQ(r.messages.at(0).buttons, mbYesNo);
    EXPECT_EQ(grid().RowCount(), rows);
    EXPECT_TRUE(window->DataStale());
}

// What the clipboard held and whether the run's splash was up when each message box came.
class TClipboardAtMessage : public TForwardingResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        clipboard.append(TestSupport::ClipboardText());
        bool splash = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            splash = splash || (qobject_cast<TfSplash *>(w) && w->isVisible());
        splashUp.append(splash);
        return TForwardingResponder::Message(text, type, buttons, caption);
    }
    QStringList clipboard;
    QList<bool> splashUp;
};

// Neither movement query can be read (here: no database to open): one message, as the run's
// result; the rows shown before stay and the data count as not current.
TEST_F(MainHalvoniTest, WhenNoMovementQueryCanBeReadTheDataShownBeforeStayAsNotCurrent)
{
    auto &r = TestSupport::Responder();
    SetEmployeeDataLoaded(true);
    buildDemoReport();
    window->SetDataStale(false);
    const int rows = grid().RowCount();
    r.Reset();
    TClipboardAtMessage seen;
    window->tbRequestDataClick();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(r.messages.at(0).type, mtError);
    EXPECT_TRUE(messages().at(0).startsWith(u"Halvonistat [DSN: "_s));
    EXPECT_TRUE(messages().at(0).contains(u"Die Bewegungsdaten konnten nicht gelesen werden"_s))
        << messages().at(0).toStdString();
    EXPECT_FALSE(seen.splashUp.at(0)) << "shown as the run's result, after its splash";
    EXPECT_EQ(grid().RowCount(), rows);
    EXPECT_TRUE(window->DataStale());
    EXPECT_EQ(window->statusBar()->currentMessage(), HalvoniNotCurrentText());
}

TEST_F(MainHalvoniTest, TheFindDialogSearchesTheWorksheetInItsDirection)
{
    buildDemoReport();
    grid().SetRowCount(THalvoniGridChange(grid(), u"Rastergröße").Write(), 7);
    grid().SetCells(THalvoniGridChange(grid(), u"Zelltext").Write(), 2, 3, u"Urlaubsgeld"_s);
    grid().SetCells(THalvoniGridChange(grid(), u"Zelltext").Write(), 4, 5, u"Urlaubsgeld"_s);
    grid().SetCol(1);
    grid().SetRow(1);
    window->tbFindClick();
    auto *dialog = window->findChild<QDialog *>(u"FindDialog1"_s);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QLineEdit *>(u"edFind"_s)->setText(u"Urlaubsgeld"_s);
    auto *next = dialog->findChild<QPushButton *>(u"btFind"_s);
    next->click();
    EXPECT_EQ(std::pair(grid().Col(), grid().Row()), std::pair(2, 3));
    next->click();
    EXPECT_EQ(std::pair(grid().Col(), grid().Row()), std::pair(4, 5));
    dialog->findChild<QRadioButton *>(u"rbUp"_s)->setChecked(true);
    next->click();
    EXPECT_EQ(std::pair(grid().Col(), grid().Row()), std::pair(2, 3));
    EXPECT_TRUE(messages().isEmpty());
    dialog->findChild<QLineEdit *>(u"edFind"_s)->setText(u"Weihnachtsgeld"_s);
    next->click();
    EXPECT_EQ(messages(), QStringList({u"Der Text \"Weihnachtsgeld\" wurde nicht gefunden."_s}));
    EXPECT_EQ(std::pair(grid().Col(), grid().Row()), std::pair(2, 3));
}

// After a text export, the status line says where the workbook went, not where the CSV did.
TEST_F(MainHalvoniTest, TheSpreadsheetExportHandsAWorkbookOfTheWorksheetToTheDesktop)
{
    buildDemoReport();
    TestSupport::Responder().fileAnswers = {file(u"Bericht.CSV"_s)};
    window->findChild<QAction *>(u"Export1"_s)->trigger();
    ASSERT_EQ(window->statusBar()->currentMessage(),
              u"Exportiert nach "_s + QDir::toNativeSeparators(file(u"Bericht.CSV"_s)));
    QStringList opened;
    SetSpreadsheetOpener([&](const QString &fileName) {
        opened << fileName;
        return true;
    });
    window->findChild<QAction *>(u"tbExcel"_s)->trigger();
    SetSpreadsheetOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).endsWith(u"Halvonistat.xlsx"_s)) << opened.at(0).toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(),
              u"Exportiert nach "_s + QDir::toNativeSeparators(opened.at(0)));
    const auto part = [&](const QString &name) {
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, opened.at(0), name});
        unzip.waitForFinished();
        return QString::fromUtf8(unzip.readAllStandardOutput());
    };
    EXPECT_TRUE(part(u"xl/workbook.xml"_s).contains(u"name=\"Halvonistat\""_s));
    EXPECT_TRUE(part(u"xl/sharedStrings.xml"_s).contains(currentYearCaption()));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// With "NOEXCEL" as the fifth parameter the spreadsheet command saves the native file where
// the user says, and hands nothing to the desktop.
TEST_F(MainHalvoniTest, WithNoExcelTheSpreadsheetCommandSavesTheNativeFile)
{
    buildDemoReport();
    QStringList opened;
    SetSpreadsheetOpener([&](const QString &fileName) {
        opened << fileName;
        return true;
    });
    window->SetCommandLine({u"halvoni"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"NOEXCEL"_s});
    auto &r = TestSupport::Responder();
    const QString xls = file(u"Bericht.xls"_s);
    r.fileAnswers = {xls};
    window->findChild<QAction *>(u"tbExcel"_s)->trigger();
    SetSpreadsheetOpener({});
    window->SetCommandLine({});
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(r.fileRequests.size(), 1);
    EXPECT_EQ(r.fileRequests.at(0).defaultExt, u"xls"_s);
    const QByteArray written = TestSupport::ReadFile(xls);
    // the native file starts with its BOF record (0x0809, little-endian)
    ASSERT_GE(written.size(), 4);
    EXPECT_EQ(quint8(written.at(0)), 0x09);
    EXPECT_EQ(quint8(written.at(1)), 0x08);
    EXPECT_TRUE(written.contains(currentYearCaption().toLatin1()));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              u"Exportiert nach "_s + QDir::toNativeSeparators(xls));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

QString mainHalvoniPdfText(const QString &file)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The print command prints the worksheet; the options' print button prints through it, the
// preview shows it; a loaded report turns the printer to its orientation.
TEST_F(MainHalvoniTest, PrintingOptionsAndPreviewWorkOnTheReportInHand)
{
    buildDemoReport();
    grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(),
                          u"Druckprobe Kostenstellen"_s);
    const QString pdf = file(u"bericht.pdf"_s);
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);
    const auto action = [&](const QString &name) {
        auto *a = window->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        EXPECT_TRUE(a && a->isEnabled()) << name.toStdString();
        return a;
    };

    action(u"tbPrint"_s)->trigger();
    EXPECT_TRUE(mainHalvoniPdfText(pdf).contains(u"Druckprobe Kostenstellen"_s));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();

    QFile::remove(pdf);
    grid().SetReportTitle(THalvoniGridChange(grid(), u"Eigenschaften").Write(), u"Zweiter Druck"_s);
    {
        TestSupport::DialogScript script({[](QDialog *options) {
            TestSupport::click(options, u"btnPrint"_s);
            options->reject();
        }});
        action(u"Drucken1"_s)->trigger();
        EXPECT_EQ(script.Seen(), QStringList({u"TfHalvoniPrinterSettings"_s}));
    }
    EXPECT_TRUE(mainHalvoniPdfText(pdf).contains(u"Zweiter Druck"_s));

    {
        int pages = 0;
        TestSupport::DialogScript script({[&](QDialog *preview) {
            pages = qobject_cast<TfPrintPreview *>(preview)->PageCount();
            preview->reject();
        }});
        action(u"tbPreview"_s)->trigger();
        EXPECT_EQ(script.Seen(), QStringList({u"TfPrintPreview"_s}));
        EXPECT_GE(pages, 1);
    }

    // a report saved in landscape turns the printer when it is loaded, a new one back
    Printer().SetLandscape(false);
    grid().SetPrinterOrientation(THalvoniGridChange(grid(), u"Eigenschaften").Write(), 1);
    const QString name = file(u"quer.HVD"_s);
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        grid().SaveToFile(out);
    }
    window->NewReport();
    EXPECT_FALSE(Printer().Landscape());
    ASSERT_TRUE(window->LoadReport(name));
    EXPECT_TRUE(Printer().Landscape());
    EXPECT_GT(grid().PrinterPaperMM.width(), grid().PrinterPaperMM.height());
    window->NewReport();
    EXPECT_FALSE(Printer().Landscape());
    Printer().Device().setOutputFileName(QString());
}

// The window is its grid's host: the column dialogs stand in it at the header with the
// filter frame's condition editor, the cell editor over the cell the view shows, and the
// grid's messages go through the dialog seam with their weight.
TEST_F(MainHalvoniTest, TheWindowAnswersItsGridAsItsHost)
{
    EXPECT_EQ(&grid().Host(), static_cast<IHalvoniGridHost *>(window.get()));
    buildDemoReport();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const int range = grid().LastColumnOfClass(u"TPersColObjRange"_s);
    ASSERT_GT(range, 0);

    QWidget *parent = nullptr;
    QPoint placedAt;
    bool conditionEditor = false;
    {
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            parent = dlg->parentWidget();
            placedAt = dlg->frameGeometry().topLeft();
            if (auto *columnDialog = qobject_cast<TfEditPersColObjBase *>(dlg))
                conditionEditor = bool(columnDialog->ConditionEditor);
            TestSupport::click(dlg, u"btCancel"_s);
        }});
        QPoint header = window->geometry().topLeft() + QPoint(100, 120);
        TNavigation navigation = 0;
        EXPECT_FALSE(grid().GetColObject(range)->Edit(header, navigation));
        ASSERT_EQ(script.Seen().size(), 1);
        EXPECT_EQ(parent, window.get());
        EXPECT_EQ(placedAt, header + QPoint(4, 4)) << "below and beside the header's corner";
        EXPECT_TRUE(conditionEditor);
    }

    grid().AddRow(THalvoniGridChange(grid(), u"Zeile anfügen").Write(), u"M"_s, u"Manuell"_s, false,
                  HalvoniPanelDefs::ptManual, HalvoniPanelDefs::pcaRight, 0);
    const int manual = grid().RowCount() - 1;
    auto *view = window->findChild<THalvoniGridView *>();
    ASSERT_NE(view, nullptr);
    view->ScrollToCell(range, manual);
    const QRect cell = view->CellRect(range, manual);
    ASSERT_FALSE(cell.isEmpty());
    {
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            parent = dlg->parentWidget();
            placedAt = dlg->pos();
            TestSupport::typeInto(dlg, u"Memo1"_s, u"12"_s);
            QTest::keyClick(TestSupport::child<QWidget>(dlg, u"Memo1"_s), Qt::Key_PageDown);
        }});
        ASSERT_TRUE(grid().GetColObject(range)->EditValue(
            THalvoniGridChange(grid(), u"Wert bearbeiten").Write(), range, manual));
    }
    EXPECT_EQ(parent, window.get());
    EXPECT_EQ(placedAt, view->viewport()->mapToGlobal(cell.topLeft()));
    EXPECT_EQ(grid().Cells(range, manual), u"12,00"_s);

    const ThvList noRecords;
    const struct
    {
        const char *name;
        std::function<void()> operation;
        QString text;
        TMsgDlgType type;
    } cases[] = {
        {"folding the level of a range column",
         [&] {
             EXPECT_FALSE(grid().CollapseLevel(
                 THalvoniGridChange(grid(), u"Ebene schließen").Write(), range));
         },
         u"Bitte setzen Sie den Fokus auf eine Gruppierungsspalte."_s, mtInformation},
        {"an evaluation without records",
         [&] {
             EXPECT_TRUE(GenerateTable(THalvoniGridChange(grid(), u"Daten aktualisieren").Write(),
                                       noRecords));
         },
         u"Es konnten keine Datensatze ermittelt werden!"_s, mtCustom},
        {"the spreadsheet command without a spreadsheet program",
         [&] {
             THalvoniSpreadsheetExport how;
             how.SpreadsheetAvailable = false;
             // the window asks for the native file's name; the dialog is cancelled
             EXPECT_TRUE(HalvoniExportToSpreadsheet(grid(), how).isEmpty());
             ASSERT_EQ(TestSupport::Responder().fileRequests.size(), 1);
             EXPECT_EQ(TestSupport::Responder().fileRequests.first().filter,
                       u"Microsoft Excel Datei|*.xls"_s);
         },
         u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob Excel korrekt "
         u"installiert ist."_s,
         mtError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::Responder().Reset();
        c.operation();
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
        EXPECT_EQ(TestSupport::Responder().messages.first().text, c.text);
        EXPECT_EQ(TestSupport::Responder().messages.first().type, c.type);
    }
}

// Each window answers its own grid: a second window's column dialogs stand in it.
TEST_F(MainHalvoniTest, EachWindowIsTheHostOfItsOwnGrid)
{
    TfMainHalvoni second(db);
    EXPECT_EQ(&second.PersGrid().Host(), static_cast<IHalvoniGridHost *>(&second));
    for (TfMainHalvoni *w : {window.get(), &second}) {
        THalvoniGrid &g = w->PersGrid();
        TPersColObject *column = g.GetColObject(
            g.AddColumn(THalvoniGridChange(g, u"Spalte anfügen").Write(), u"TPersColObjPercent"_s));
        ASSERT_TRUE(column);
        QWidget *parent = nullptr;
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            parent = dlg->parentWidget();
            TestSupport::click(dlg, u"btCancel"_s);
        }});
        QPoint at(100, 100);
        TNavigation navigation = 0;
        EXPECT_FALSE(column->Edit(at, navigation));
        EXPECT_EQ(parent, w);
        g.SetChanged(false);
    }
}

// A double click on a value cell of a period-range column opens its single values, refused
// while the data are stale; on a column header it opens the column's editor, on the corner
// the report's properties.
TEST_F(MainHalvoniTest, DoubleClicksOpenTheSingleValuesAndTheColumnEditor)
{
    ThvList list;
    for (const int period : {201503, 201504, 201506})
        AddCostCentre7Record(list, period, 42, 100, 10);
    IHalvoniValueSource *const previousSource = grid().ValueSource;
    grid().ValueSource = &list;
    const int range = grid().LastColumnOfClass(u"TPersColObjRange"_s);
    ASSERT_GT(range, 0);
    auto *column = qobject_cast<TPersColObjRange *>(grid().GetColObject(range));
    column->SetPeriodFrom(201503);
    column->SetPeriodTo(201504);
    grid().AddRow(THalvoniGridChange(grid(), u"Zeile anfügen").Write(), u"W"_s, u"Wert"_s, false,
                  HalvoniPanelDefs::ptValue, HalvoniPanelDefs::pcaRight, 0);
    const int valueRow = grid().RowCount() - 1;
    grid().GetRowObject(valueRow)->SetPwHisIndex(0);

    window->resize(1200, 800);
    window->show();
    auto *view = window->findChild<THalvoniGridView *>();
    ASSERT_NE(view, nullptr);
    view->Refresh();
    const auto doubleClick = [&](int c, int r) {
        view->ScrollToCell(c, r);
        const QRect cell = view->CellRect(c, r);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    };

    window->SetDataStale(true);
    {
        TestSupport::DialogScript script({});
        doubleClick(range, valueRow);
        EXPECT_TRUE(script.Seen().isEmpty()) << script.Seen().join(u' ').toStdString();
    }
    EXPECT_EQ(messages().size(), 1) << "the drill-down is refused while the data are stale";
    EXPECT_EQ(std::pair(grid().Col(), grid().Row()), std::pair(range, valueRow));
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(
        u"Zeile "_s + QString::number(valueRow) + u", Zeilentyp "_s))
        << window->statusBar()->currentMessage().toStdString();

    TestSupport::Responder().Reset();
    window->SetDataStale(false);
    int shownLines = -1;
    {
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            if (auto *table = dlg->findChild<QTableView *>())
                shownLines = table->model()->rowCount();
            dlg->reject();
        }});
        doubleClick(range, valueRow);
        EXPECT_EQ(script.Seen(), QStringList{u"TfPwhisData"_s});
    }
    EXPECT_EQ(shownLines, 2) << "the column's periods 201503..201504";
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();

    // the header: the column editor installed with the window
    {
        TestSupport::DialogScript script({});
        doubleClick(range, 0);
        ASSERT_EQ(script.Seen().size(), 1);
        EXPECT_TRUE(script.Seen().at(0).startsWith(u"TfEditPersColObj"_s))
            << script.Seen().at(0).toStdString();
    }
    // the corner: the report's properties
    {
        TestSupport::DialogScript script({});
        doubleClick(0, 0);
        EXPECT_EQ(script.Seen(), QStringList{u"TfHalvoniReportSettings"_s});
    }
    grid().ValueSource = previousSource;
}

// The column commands change the columns, clear the rows and make the data stale; deleting
// asks first and "Nein" keeps the columns.
TEST_F(MainHalvoniTest, ColumnCommandsChangeTheColumnsAndMakeTheDataStale)
{
    buildDemoReport();
    window->SetDataStale(false);
    const auto trigger = [&](const QString &name) {
        auto *a = window->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    };
    const int before = grid().ColCount();
    const int fixedRows = grid().RowCount();
    grid().AddRow(THalvoniGridChange(grid(), u"Zeile anfügen").Write(), u"W"_s, u"Wert"_s, false,
                  HalvoniPanelDefs::ptValue, HalvoniPanelDefs::pcaRight, 0);
    ASSERT_EQ(grid().RowCount(), fixedRows + 1);

    trigger(u"Spalteeinfuegen1"_s);
    EXPECT_EQ(grid().ColCount(), before + 1);
    EXPECT_TRUE(window->DataStale());
    EXPECT_EQ(grid().RowCount(), fixedRows) << "the rows are cleared";

    // delete the current column: "Nein" keeps it, "Ja" deletes it
    window->SetDataStale(false);
    const int range = grid().LastColumnOfClass(u"TPersColObjRange"_s);
    ASSERT_GT(range, 0);
    grid().SetCol(range);
    grid().SetSelection({range, 1, range, 1});
    TestSupport::Responder().answers = {mrNo};
    trigger(u"Loeschen1"_s);
    EXPECT_EQ(grid().ColCount(), before + 1);
    EXPECT_FALSE(window->DataStale());
    ASSERT_EQ(messages(), QStringList{u"Wollen Sie die markierten Spalten löschen?"_s});
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes};
    trigger(u"tbColDel"_s);
    EXPECT_EQ(grid().ColCount(), before);
    EXPECT_TRUE(window->DataStale());

    // copy and paste a column; paste without a copied column only beeps
    TestSupport::Responder().Reset();
    window->SetDataStale(false);
    grid().ClipboardList().clear();
    trigger(u"Einfuegen1"_s);
    EXPECT_EQ(grid().ColCount(), before);
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
    EXPECT_FALSE(window->DataStale());
    const int column = grid().LastColumnOfClass(u"TPersColObjRange"_s);
    grid().SetCol(column);
    grid().SetSelection({column, 1, column, 1});
    trigger(u"Kopieren1"_s);
    trigger(u"Einfuegen1"_s);
    EXPECT_EQ(grid().ColCount(), before + 1);
    EXPECT_TRUE(window->DataStale());

    // a period column of three months becomes three month columns before it
    window->SetDataStale(false);
    const int split = grid().LastColumnOfClass(u"TPersColObjRange"_s);
    auto *months = qobject_cast<TPersColObjRange *>(grid().GetColObject(split));
    months->SetPeriodFromDynamic(false);
    months->SetPeriodToDynamic(false);
    months->SetPeriodFrom(202401);
    months->SetPeriodTo(202403);
    grid().SetCol(split);
    const int count = grid().ColCount();
    trigger(u"Periodenspalteaufloesen1"_s);
    EXPECT_EQ(grid().ColCount(), count + 3);
    EXPECT_TRUE(window->DataStale());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// The view command switches between tree and table view; fixing the window fixes the header
// lines and columns, and releasing it frees them.
TEST_F(MainHalvoniTest, TheViewAndFixWindowCommandsChangeTheWorksheet)
{
    buildDemoReport();
    for (int i = 0; i < 3; ++i)
        grid().AddRow(THalvoniGridChange(grid(), u"Zeile anfügen").Write(), u"W"_s, u"Wert"_s,
                      false, HalvoniPanelDefs::ptValue, HalvoniPanelDefs::pcaRight, 0);
    grid().SetHeaderLines(THalvoniGridChange(grid(), u"Druckoptionen").Write(), 1);
    grid().SetLeftMarginLines(THalvoniGridChange(grid(), u"Druckoptionen").Write(), 1);
    const auto action = [&](const QString &name) {
        auto *a = window->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        EXPECT_TRUE(a && a->isEnabled()) << name.toStdString();
        return a;
    };
    // the menu's and the drop-down's items choose a view, the button switches
    auto *button = window->findChild<QToolButton *>(u"tbChangeOutline"_s);
    ASSERT_NE(button, nullptr);
    const auto expectView = [&](bool outline) {
        EXPECT_EQ(grid().ShowOutline(), outline);
        EXPECT_EQ(action(u"Baumansicht1"_s)->isChecked(), outline);
        EXPECT_EQ(action(u"Baumansicht1"_s)->font().bold(), outline);
        EXPECT_EQ(action(u"Tabellenansicht1"_s)->isChecked(), !outline);
        EXPECT_EQ(action(u"pmTabellenansicht"_s)->isChecked(), !outline);
        EXPECT_EQ(button->icon().cacheKey(),
                  action(outline ? u"pmBaumansicht"_s : u"pmTabellenansicht"_s)->icon().cacheKey());
    };
    action(u"Tabellenansicht1"_s)->trigger();
    expectView(false);
    action(u"pmBaumansicht"_s)->trigger();
    expectView(true);
    button->click();
    expectView(false);
    button->click();
    expectView(true);
    action(u"Baumansicht1"_s)->trigger();
    expectView(true);

    QAction *fix = action(u"Fensterfixieren1"_s);
    fix->trigger();
    EXPECT_TRUE(fix->isChecked());
    EXPECT_EQ(grid().FixedCols(), 2);
    EXPECT_EQ(grid().FixedRows(), 2);
    EXPECT_TRUE(grid().FixWindow());
    fix->trigger();
    EXPECT_FALSE(fix->isChecked());
    EXPECT_EQ(grid().FixedCols(), 1);
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_FALSE(grid().FixWindow());
}

// The filter frame's changes make the data stale; the filter command shows and hides it.
TEST_F(MainHalvoniTest, TheFilterFrameMakesTheDataStaleAndCanBeHidden)
{
    buildDemoReport();
    window->show();
    window->SetDataStale(false);
    auto *frame = window->findChild<QWidget *>(u"frameHalvoniFilter"_s);
    ASSERT_TRUE(frame);
    window->findChild<QToolButton *>(u"sbAddFilterRow"_s)->click();
    EXPECT_TRUE(window->DataStale());
    EXPECT_EQ(window->FilterGrid().RowCount(), 3); // header and two condition rows

    auto *showFilter = window->findChild<QAction *>(u"Filteranzeigen1"_s);
    showFilter->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(showFilter->isChecked());
    showFilter->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(MainHalvoniTest, RecentFilesShowOnlyForAUserWithTheStartRight)
{
    const QString server = m_root + u"/server"_s;
    QString error;
    ASSERT_TRUE(DemoClient::Installation().Write(server, &error)) << error.toStdString();
    SetServerDirectory(server + u'/');
    UserList().GetData(server + u'/');
    MandantenList().GetData(server + u'/');
    SetCurrentMandant(1);
    AddHistoryFile(file(u"eins.HVD"_s));
    AddHistoryFile(file(u"zwei.HVD"_s));

    const auto shown = [&] {
        window->Datei1Click();
        QStringList names;
        for (QAction *a : window->findChild<QMenu *>(u"Datei1"_s)->actions())
            if (a->objectName().startsWith(u"mHistList"_s))
                names << a->data().toString();
        return names;
    };
    ASSERT_TRUE(UserList().ItemOf(u"ADMIN"_s)) << UserList().LastError().toStdString();
    SetCurrentUser(UserList().ItemOf(u"ADMIN"_s));
    EXPECT_TRUE(CurrentUser()->CheckRight(1, u"PW"_s, 0, 92).Contains(berStart));
    EXPECT_EQ(shown(), QStringList({file(u"zwei.HVD"_s), file(u"eins.HVD"_s)}));
    SetCurrentUser(UserList().ItemOf(u"GAST"_s));
    EXPECT_EQ(shown(), QStringList());
    SetCurrentUser(nullptr);
    EXPECT_EQ(shown(), QStringList());
}

TEST_F(MainHalvoniTest, TheCurrencySwitchIsRefusedWhileTheDataAreStale)
{
    buildDemoReport();
    const QString name = file(u"w.HVD"_s);
    TestSupport::Responder().fileAnswers = {name};
    ASSERT_TRUE(window->tbSaveClick());
    ASSERT_TRUE(window->LoadReport(name));
    TestSupport::Responder().Reset();
    window->tbCurrencyClick();
    EXPECT_EQ(grid().Currency(), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(
        messages().at(0).startsWith(u"Die Funktion kann momentan nicht aufgerufen werden"_s));
    EXPECT_EQ(TestSupport::Responder().messages.at(0).type, mtError);

    // once the data are current it switches back and forth
    window->SetDataStale(false);
    window->tbCurrencyClick();
    EXPECT_EQ(grid().Currency(), 1);
    window->tbCurrencyClick();
    EXPECT_EQ(grid().Currency(), 0);
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(MainHalvoniTest, TheTextExportAsksBeforeOverwritingAFile)
{
    buildDemoReport();
    const QString csv = file(u"export.CSV"_s);
    TestSupport::WriteFile(csv, "alt");
    auto &r = TestSupport::Responder();
    r.fileAnswers = {csv};
    r.answers = {mrNo};
    window->Export1Click();
    EXPECT_EQ(r.fileRequests.at(0).title, u"Datenexport..."_s);
    EXPECT_EQ(r.fileRequests.at(0).defaultExt, u"CSV"_s);
    EXPECT_EQ(messages(), QStringList({u"Die Datei "_s + csv +
                                       u" existiert. Soll Sie überschrieben werden?"_s}));
    EXPECT_EQ(TestSupport::ReadFile(csv), "alt");
    const QString exported = u"Exportiert nach "_s;
    EXPECT_FALSE(window->statusBar()->currentMessage().startsWith(exported));

    // the status line says where the file went
    r.Reset();
    r.fileAnswers = {csv};
    r.answers = {mrYes};
    window->Export1Click();
    const QByteArray written = TestSupport::ReadFile(csv);
    EXPECT_TRUE(written.startsWith("\"")) << written.constData();
    EXPECT_TRUE(written.contains(currentYearCaption().toLatin1()));
    EXPECT_EQ(window->statusBar()->currentMessage(), exported + QDir::toNativeSeparators(csv));

    // a new file is written without a question
    r.Reset();
    r.fileAnswers = {file(u"neu"_s)};
    window->Export1Click();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file(u"neu.CSV"_s)));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              exported + QDir::toNativeSeparators(file(u"neu.CSV"_s)));
}

// Each menu's shown items are reached by letters of their own, and no caption has a doubled
// blank.
TEST_F(MainHalvoniTest, EveryMenuItemHasALetterOfItsOwnAndSingleBlanks)
{
    const auto letterOf = [](const QString &text) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != u'&')
                continue;
            if (text.at(i + 1) != u'&')
                return text.at(i + 1).toLower();
            ++i; // "&&" is an ampersand
        }
        return QChar();
    };
    int menus = 0;
    const std::function<void(const QString &, const QList<QAction *> &)> check =
        [&](const QString &menu, const QList<QAction *> &actions) {
            ++menus;
            QHash<QChar, QString> taken;
            for (QAction *a : actions) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QString text = a->text();
                EXPECT_FALSE(text.contains(u"  "_s))
                    << menu.toStdString() << ": " << text.toStdString();
                const QChar letter = letterOf(text);
                if (!letter.isNull()) {
                    EXPECT_FALSE(taken.contains(letter))
                        << menu.toStdString() << ": " << text.toStdString() << " and "
                        << taken.value(letter).toStdString() << " share "
                        << QString(letter).toStdString();
                    taken.insert(letter, text);
                }
                if (a->menu())
                    check(text, a->menu()->actions());
            }
        };
    check(u"Menüleiste"_s, window->menuBar()->actions());
    EXPECT_GE(menus, 7) << "the menu bar, its five menus and their submenus";
}

// The program's main window once it is shown and the start has returned to the event loop
// (no modal dialog open), else nullptr.
static TfMainHalvoni *idleMainWindow()
{
    TfMainHalvoni *main = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfMainHalvoni *>(w); m && m->isVisible())
            main = m;
    if (!main || QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() != 1)
        return nullptr;
    return main;
}

// The demo client of the program's runs with its ready reports: the kind the balance panel's
// tests take (a kind is built once a run and copied), the reports written into the copy.
static bool makeProgramDemo(const QString &root, QString *error)
{
    DemoClient::TOptions options;
    options.PrivateOdbc = false;
    options.Invoices = {{1, 1}};
    options.Reports = false;
    if (!TestSupport::MakeDemoClient(root, options, error))
        return false;
    return DemoClient::WriteDemoReports(DemoClient::ReportDir(root)).size() ==
           DemoClient::DemoReportCount();
}

// The hand-over file of the suite's main program for ADMIN in client 1 (owner-only, as it
// holds the login); gives its path.
static QString writeAdminHandOver(const QString &root)
{
    const QString cfg = root + u"/Halvoni.CFG"_s;
    TestSupport::WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
    QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
    return cfg;
}

namespace {

// A run's window that shows nothing and answers yes.
using QuietRunHost = THalvoniQuietRunHost;

// Evaluates Grid into List from the demo's database Db of that kind, every company allowed;
// the run's messages go to Host.
THalvoniRunOutcome evaluateOnDemo(THalvoniGrid &Grid, ThvList &List, TDatabase &Db,
                                  TDatasourceType Kind, QuietRunHost &Host)
{
    Grid.ValueSource = &List;
    TLogger log;
    return RunHalvoniRequest(Grid, TestRunSource(Db, Kind, List, log), Host).Outcome;
}

} // namespace

// The demo's pay varies by person and month, so that a period or a person mixed up shows: the
// salaried staff earn different salaries, the two halves of a year differ on every line of
// the salary report, and so do two years. Each line of that report is one employee of one
// company, though both companies number their staff from 1.
TEST(HalvoniDemoTest, TheDemoPayVariesByPersonAndMonthAndEachSalaryLineIsOnePerson)
{
    const auto clock = qScopeGuard([] { SetNowProvider({}); });
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    DemoClient::MakeDemoMasterData(builder);
    TDatabase db;
    SuiteEngine engine;
    ASSERT_TRUE(engine.Open(u"sqlite"_s, db, builder));
    DemoClient::AddDemoPayroll(db, engine.Kind, builder);
    ASSERT_EQ(DemoClient::DemoPayrollMonth(builder.Seed()), 202412);

    TQuery distinct(&db);
    distinct.SQL().SetText(u"SELECT COUNT(DISTINCT END_BETRAG) FROM PWHIS "
                           u"WHERE LOHNARTENNUMMER = 100 AND ABRECHNUNGSMONAT = 202403"_s);
    distinct.Open();
    EXPECT_GT(distinct.Fields(0).AsInteger(), 20) << "salaries by person";

    // The value lines of demo report Index: the cells of its first two range columns, the
    // entry's key of level Level and how many employees the line adds.
    struct TLine
    {
        QString first, second;
        qint64 key = 0;
        qsizetype employees = 0;
    };
    const auto evaluate = [&](int index, int level) {
        QList<TLine> lines;
        THalvoniGrid grid;
        TFilterGrid filter;
        ThvList list;
        DemoClient::BuildDemoReport(index, grid, filter);
        grid.Visible = true; // the records stay for the person counts
        QuietRunHost host;
        EXPECT_EQ(evaluateOnDemo(grid, list, db, engine.Kind, host), THalvoniRunOutcome::Completed);
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'\n').toStdString();
        std::vector<int> ranges;
        for (int c = 1; c < grid.ColCount(); ++c)
            if (qobject_cast<TPersColObjRange *>(grid.GetColObject(c)))
                ranges.push_back(c);
        EXPECT_GE(ranges.size(), 2u);
        for (int r = 1; r < grid.RowCount() && ranges.size() >= 2; ++r) {
            const TPersRowObject *row = grid.GetRowObject(r);
            if (!row || row->PanelType() != HalvoniPanelDefs::ptValue)
                continue;
            const int entry = row->PwHisIndex();
            lines.append({grid.Cells(ranges[0], r).trimmed(), grid.Cells(ranges[1], r).trimmed(),
                          list.Items(entry)->Fields.Items(level)->AsInteger(),
                          list.GetPersonCountStrList(entry, 0, 999999).size()});
        }
        grid.FilterDefinition = nullptr;
        return lines;
    };

    // "Personalkosten nach Firma und Lohnart": the pay of 2023 and 2024 differs
    int pay = 0;
    for (const TLine &line : evaluate(0, 1)) {
        if (line.key != 100 && line.key != 200 && line.key != 300)
            continue;
        ++pay;
        EXPECT_NE(line.first, line.second) << "wage type " << line.key;
    }
    EXPECT_EQ(pay, 4) << "salaries and hours of company 1, piece wages and hours of company 2";

    // "Gehälter nach Kostenstelle": every line is one employee; the halves of 2024 differ on
    // every line of someone employed in both
    const QList<TLine> salaries = evaluate(1, 0);
    ASSERT_GT(salaries.size(), 100);
    int both = 0;
    for (const TLine &line : salaries) {
        EXPECT_EQ(line.employees, 1)
            << "cost centre " << line.key << ": " << line.first.toStdString();
        if (line.first.isEmpty() || line.second.isEmpty())
            continue;
        ++both;
        EXPECT_NE(line.first, line.second) << "cost centre " << line.key;
    }
    EXPECT_GT(both, 100);
}

// The demo's report files, opened and evaluated, print their column headings (row 1) again
// at the top of every page after the first, below the header box: the evaluation clears the
// rows but keeps the heading line, and with it the lines the report repeats.
TEST(HalvoniDemoTest, TheEvaluatedDemoReportsRepeatTheirColumnHeadingsOnEveryPrintedPage)
{
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    DemoClient::MakeDemoMasterData(builder);
    TDatabase db;
    SuiteEngine engine;
    ASSERT_TRUE(engine.Open(u"sqlite"_s, db, builder));
    DemoClient::AddDemoPayroll(db, engine.Kind, builder);
    const QStringList files =
        DemoClient::WriteDemoReports(TestSupport::FreshDir(u"demoheadings"_s));
    ASSERT_EQ(files.size(), DemoClient::DemoReportCount());
    size_t mostPages = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        THalvoniGrid grid;
        TFilterGrid filter;
        THalvoniFilterLists lists(grid);
        grid.FilterLists = &lists;
        grid.FilterDefinition = &filter.WritableFilterDefs();
        LoadReportFile(THalvoniGridChange(grid, u"Öffnen").Write(), file, &lists);
        ThvList list;
        QuietRunHost host;
        ASSERT_EQ(evaluateOnDemo(grid, list, db, engine.Kind, host), THalvoniRunOutcome::Completed);
        EXPECT_EQ(grid.HeaderLines(), 1);
        ASSERT_EQ(grid.GetRowObject(1)->PanelType(), HalvoniPanelDefs::ptColHeader);
        const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, QSizeF(210, 297));
        mostPages = std::max(mostPages, layout.Pages.size());
        for (size_t p = 1; p < layout.Pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            ASSERT_FALSE(layout.Pages[p].Rows.empty());
            EXPECT_EQ(layout.Pages[p].Rows.front().Row, 1);
            EXPECT_EQ(layout.Pages[p].Rows.front().Y, layout.HeaderHeight);
        }
        grid.FilterDefinition = nullptr;
        grid.FilterLists = nullptr;
    }
    EXPECT_GE(mostPages, 3u);
}

// The whole program on the demo client: the start with the handed-over user, a demo report
// opened from the recent files, evaluated, and the window closed.
TEST(HalvoniProgramTest, StartsOnTheDemoClientAndEvaluatesADemoReport)
{
    const QString root = TestSupport::FreshDir(u"halvonidemo"_s);
    QString error;
    ASSERT_TRUE(makeProgramDemo(root, &error)) << error.toStdString();
    const QString cfg = writeAdminHandOver(root);
    const QString report = DemoClient::ReportDir(root) + u'/' + DemoClient::DemoReportFileName(0);

    QString title;
    bool stale = true;
    int rows = 0;
    QString total2024;
    QStringList foldedSums;
    bool textsKept = false;
    QStringList costCentres;
    QStringList costCentreFeet;
    QStringList companies;
    bool closed = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TfMainHalvoni *main = idleMainWindow();
        if (!main)
            return;
        driver.stop();
        title = main->windowTitle();
        main->HistoryItemClick(report);
        main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
        stale = main->DataStale();
        THalvoniGrid &g = main->PersGrid();
        rows = g.RowCount();
        // the last line is the closing sum of the last company
        total2024 = g.Cells(4, g.RowCount() - 1);
        // folded to the companies, their head lines still show the sums; unfolded, every
        // text is as before
        const auto texts = [&g] {
            QStringList all;
            for (int r = 0; r < g.RowCount(); ++r)
                for (int c = 0; c < g.ColCount(); ++c)
                    all << g.Cells(c, r);
            return all;
        };
        const QStringList unfolded = texts();
        g.CollapseLevel(THalvoniGridChange(g, u"Ebene schließen").Write(), 1);
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.RowHeights(r) > 0 && g.GetRowObject(r) &&
                g.GetRowObject(r)->PanelType() == HalvoniPanelDefs::ptSum)
                foldedSums << g.Cells(4, r).trimmed();
        g.ExpandLevel(THalvoniGridChange(g, u"Ebene öffnen").Write(), 1);
        textsKept = texts() == unfolded;
        // the second demo report groups by cost centre, then by company
        g.SetChanged(false);
        main->HistoryItemClick(DemoClient::ReportDir(root) + u'/' +
                               DemoClient::DemoReportFileName(1));
        main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
        for (int r = 1; r < g.RowCount(); ++r) {
            const TPersRowObject *row = g.GetRowObject(r);
            if (row && row->PanelType() == HalvoniPanelDefs::ptSumPrevious &&
                row->PanelLevel() == 0)
                costCentreFeet << g.Cells(1, r).trimmed();
            if (!row || row->PanelType() != HalvoniPanelDefs::ptSum)
                continue;
            if (!g.Cells(1, r).trimmed().isEmpty())
                costCentres << g.Cells(1, r).trimmed();
            else
                companies << g.Cells(2, r).trimmed();
        }
        // the evaluated report counts as changed: the closing asks, "Nein" gives it up
        TestSupport::Responder().answers = {mrNo};
        closed = main->close();
    });
    driver.start();
    const int code = RunHalvoni({root + u"/bin/Halvoni"_s, {cfg}, DemoClient::ConfigDir(root)});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(title, u"Halvonistat - 1 Brenner-Gruppe - Report: unbenannt"_s);
    // a display name set on the application is appended by the desktop to every window
    // and message title, which would name the program twice
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(Platform::ApplicationTitle(), u"Halvonistat"_s);
    EXPECT_FALSE(stale);
    EXPECT_GT(rows, 6);
    EXPECT_FALSE(total2024.isEmpty());
    ASSERT_EQ(foldedSums.size(), 2) << "the two payroll companies";
    for (const QString &sum : foldedSums)
        EXPECT_FALSE(sum.isEmpty());
    EXPECT_TRUE(textsKept);
    ASSERT_EQ(costCentres.size(), 3) << costCentres.join(u" | "_s).toStdString();
    EXPECT_TRUE(costCentres.at(0).contains(u"Produktion"_s)) << costCentres.at(0).toStdString();
    EXPECT_TRUE(costCentres.at(1).contains(u"Verwaltung"_s)) << costCentres.at(1).toStdString();
    EXPECT_TRUE(costCentres.at(2).contains(u"Vertrieb und Service"_s))
        << costCentres.at(2).toStdString();
    // each cost centre's foot line reads as its head line
    EXPECT_EQ(costCentreFeet, costCentres) << costCentreFeet.join(u" | "_s).toStdString();
    // under each of them the two payroll companies
    EXPECT_EQ(companies, QStringList({u"1  Brenner"_s, u"2  Hofmann"_s, u"1  Brenner"_s,
                                      u"2  Hofmann"_s, u"1  Brenner"_s, u"2  Hofmann"_s}))
        << companies.join(u" | "_s).toStdString();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList({u"Wollen Sie die geänderten Daten speichern?"_s}));
}

namespace {

// What of the report's texts its columns cut, as the painting does: a caption wider than its
// header cell, a value or sum too wide for its cell (shown as "#####"), a group's name wider
// than the group columns it may run over.
QStringList cutTexts(const THalvoniGrid &g)
{
    using namespace HalvoniPanelDefs;
    QStringList cut;
    for (int r = 0; r < g.RowCount(); ++r) {
        const TPersRowObject *row = g.GetRowObject(r);
        if (!row || !row->Visible() || g.RowHeights(r) <= 0)
            continue;
        const QFontMetrics metrics(row->Font());
        for (int c = 1; c < g.ColCount(); ++c) {
            const TPersColObject *column = g.GetColObject(c);
            if (!column)
                continue;
            const int width = g.ColWidths(c);
            QString text;
            int room = width;
            if (row->PanelType() == ptColHeader) {
                // one word of a caption cannot wrap
                text = column->GetCaptionText();
                room = width - 14;
                for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
                    if (metrics.horizontalAdvance(word) > room)
                        cut << u"Spalte %1 Kopf: %2 (%3 > %4)"_s.arg(c)
                                   .arg(word)
                                   .arg(metrics.horizontalAdvance(word))
                                   .arg(room);
                continue;
            }
            if (auto *group = qobject_cast<const TPersColObjGroup *>(column)) {
                text = group->GroupText(g, *row);
                if (text.isEmpty() || text.trimmed() != g.Cells(c, r).trimmed())
                    continue; // drawn from the column before: measured there
                // a group's text runs on into the next column when that is a group too
                if (c + 1 < g.ColCount() &&
                    qobject_cast<const TPersColObjGroup *>(g.GetColObject(c + 1)))
                    room += g.ColWidths(c + 1);
                room -= g.LevelIndent() * int(row->ColumnAlign()) * 3 + 10;
            } else if (row->PanelType() == ptValue || row->PanelType() == ptSum) {
                text = g.Cells(c, r) + u' ';
                room -= g.LevelIndent() * int(row->ColumnAlign()) * 3 + 10;
                if (FitCellText(metrics, text, room) == text)
                    continue;
                cut << u"Zeile %1 Spalte %2: %3 (%4 > %5)"_s.arg(r)
                           .arg(c)
                           .arg(text)
                           .arg(metrics.horizontalAdvance(text))
                           .arg(room);
                continue;
            } else {
                continue;
            }
            if (metrics.horizontalAdvance(text) > room)
                cut << u"Zeile %1 Spalte %2: %3 (%4 > %5)"_s.arg(r)
                           .arg(c)
                           .arg(text)
                           .arg(metrics.horizontalAdvance(text))
                           .arg(room);
        }
    }
    return cut;
}

} // namespace

// A new report with the wizard's defaults (the first company, wage type 1033, the current
// year) finds the demo's payroll of this month, in columns whose widths the wizard proposed
// so that the sums, names and captions show whole (no "#####" for a sum, no name cut off);
// the columns keep their kinds and texts.
TEST(HalvoniProgramTest, ANewReportWithTheWizardsDefaultsFindsTheDemosPayrollAndShowsItWhole)
{
    const QString root = TestSupport::FreshDir(u"halvoniwizard"_s);
    QString error;
    ASSERT_TRUE(makeProgramDemo(root, &error)) << error.toStdString();
    const QString cfg = writeAdminHandOver(root);

    QStringList filter;
    QStringList values;
    QStringList columns;
    QStringList cut;
    int sums = 0;
    bool closed = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TfMainHalvoni *main = idleMainWindow();
        if (!main)
            return;
        driver.stop();
        {
            // "weiter", "weiter", "OK": every preset as it stands
            TestSupport::DialogScript wizard({[](QDialog *dlg) {
                TestSupport::click(dlg, u"btNext"_s);
                TestSupport::click(dlg, u"btNext"_s);
                TestSupport::click(dlg, u"btOK"_s);
            }});
            main->tbNewClick();
        }
        for (int i = 0; i < main->FilterGrid().FilterDefs().Count(); ++i) {
            const TFilterDefListItem *cell = main->FilterGrid().FilterDefs().Items(i);
            filter << cell->DataField + u'=' + cell->FromValue;
        }
        main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
        THalvoniGrid &g = main->PersGrid();
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.GetRowObject(r) && g.GetRowObject(r)->PanelType() == HalvoniPanelDefs::ptValue)
                values << g.Cells(g.ColCount() - 1, r).trimmed();
        for (int c = 1; c < g.ColCount(); ++c)
            if (const TPersColObject *column = g.GetColObject(c))
                columns << QString::fromLatin1(column->metaObject()->className()) + u':' +
                               column->Caption();
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.GetRowObject(r) && g.GetRowObject(r)->PanelType() == HalvoniPanelDefs::ptSum)
                ++sums;
        cut = cutTexts(g);
        TestSupport::Responder().answers = {mrNo};
        closed = main->close();
    });
    driver.start();
    const int code = RunHalvoni({root + u"/bin/Halvoni"_s, {cfg}, DemoClient::ConfigDir(root)});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(filter.contains(u"LOHNARTENNUMMER=1033"_s)) << filter.join(u", "_s).toStdString();
    EXPECT_FALSE(values.isEmpty());
    for (const QString &value : values)
        EXPECT_FALSE(value.isEmpty());
    EXPECT_EQ(columns, QStringList({u"TPersColObjGroup:FIRMENNUMMER"_s,
                                    u"TPersColObjGroup:LOHNARTENNUMMER"_s,
                                    u"TPersColObjGroup:PERSONALNUMMER"_s,
                                    u"TPersColObjRange:{BisMonat}.{BisJahr}"_s}));
    EXPECT_GT(sums, 0) << "the demo's groups have sums";
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList({u"Wollen Sie die geänderten Daten speichern?"_s}));
}

TEST(HalvoniProgramTest, AStartWithoutAUserEndsWithItsMessageAndCodeOne)
{
    const QString root = TestSupport::FreshDir(u"halvoninouser"_s);
    DemoClient::TOptions options;
    options.PrivateOdbc = false;
    options.Invoices = {{1, 1}};
    options.Reports = false;
    QString error;
    ASSERT_TRUE(TestSupport::MakeDemoClient(root, options, &error)) << error.toStdString();
    // the login the start shows is cancelled: no user
    QStringList dialogs;
    QTimer canceller;
    canceller.setInterval(20);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogs << dialog->windowTitle();
            dialog->reject();
        }
    });
    canceller.start();
    // the program names the classes of the engine it carries (main_halvoni.cpp)
    int registrations = 0;
    const int code = RunHalvoni({root + u"/bin/Halvoni"_s, {}, DemoClient::ConfigDir(root)}, [&] {
        ++registrations;
        RegisterBalancePanelClasses();
    });
    EXPECT_EQ(dialogs, QStringList({u"Benutzer Anmeldung"_s}));
    EXPECT_EQ(code, 1);
    // the start registered the balance-panel engine's classes for its report streams
    EXPECT_EQ(registrations, 1);
    for (const QString &name : {u"TColObjRange"_s, u"TColObjGenericRange"_s, u"TRowObject"_s})
        EXPECT_TRUE(FindComponentClass(name)) << name.toStdString();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget *w) { return qobject_cast<TfMainHalvoni *>(w); }));
}

// The start installs the services every program installs, through the one start the programs
// share (a service added there reaches this program too): the dialogs answered by Qt's message
// boxes, the set-up forms, the program's own progress window as the display of every long run
// (the printing, the lists, the caches), which otherwise shows nothing. It does so before
// anything can end it.
TEST(HalvoniStartTest, TheStartInstallsEveryProgramService)
{
    const TestSupport::ProgramServicesSeen seen =
        TestSupport::ProgramServicesAfter(InstallHalvoniServices);
    EXPECT_EQ(seen.missing, QStringList());
    EXPECT_NE(dynamic_cast<TfHvUpdateProgress *>(seen.progress.get()), nullptr);

    // the program's start goes through it first (the test's answers to the dialogs stay)
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    const TClientForms forms = ClientForms();
    const TSetupFormHooks hooks = SetupFormHooks();
    const auto restore = qScopeGuard([&] {
        Platform::SetProgressSinkFactory(previous);
        ClientForms() = forms;
        SetupFormHooks() = hooks;
    });
    ClientForms() = TClientForms();
    SetupFormHooks() = TSetupFormHooks();
    ASSERT_EQ(MissingProgramServices(),
              QStringList({u"Formulare der Einrichtung"_s, u"Tastaturführung"_s,
                           u"Fortschrittsfenster"_s}));
    // a start without client data ends after its message; a dialog it opens is cancelled
    QTimer canceller;
    canceller.setInterval(20);
    QObject::connect(&canceller, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    canceller.start();
    QStringList missingDuringStart{u"-"_s};
    bool ownWindow = false;
    const int code =
        RunHalvoni({u"/nowhere/bin/Halvoni"_s, {}, TestSupport::FreshDir(u"progress-cfg"_s)}, [&] {
            missingDuringStart = MissingProgramServices();
            const std::unique_ptr<Platform::IProgressSink> display = Platform::CreateProgressSink();
            ownWindow = dynamic_cast<TfHvUpdateProgress *>(display.get()) != nullptr;
        });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(missingDuringStart, QStringList());
    EXPECT_TRUE(ownWindow);
}

// The fourth parameter names a user only when the client set-up left none, and only a
// confirmed password makes that user the current one.
TEST(HalvoniStartTest, AUserNamedOnTheCommandLineNeedsAConfirmedPassword)
{
    const QString server = TestSupport::FreshDir(u"cmduser"_s) + u"/server"_s;
    QString error;
    ASSERT_TRUE(DemoClient::Installation().Write(server, &error)) << error.toStdString();
    SetServerDirectory(server + u'/');
    UserList().GetData(server + u'/');
    const QStringList args = {u"cfg"_s, u"1"_s, u"1"_s, u" meier "_s};
    const struct
    {
        const char *what;
        QStringList arguments;
        std::optional<QString> password;
        QString user; // the current user afterwards; empty: none
        QStringList asked;
    } cases[] = {
        {"confirmed", args, u"geheim"_s, u"MEIER"_s, {u"MEIER"_s}},
        {"wrong password", args, u"falsch"_s, QString(), {u"MEIER"_s}},
        {"prompt cancelled", args, std::nullopt, QString(), {u"MEIER"_s}},
        {"unknown user", {u"cfg"_s, u"1"_s, u"1"_s, u"NIEMAND"_s}, u"x"_s, QString(), {}},
        {"three parameters only", {u"cfg"_s, u"1"_s, u"1"_s}, u"geheim"_s, QString(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentUser(nullptr);
        QStringList asked;
        const bool taken = TakeCommandLineUser(c.arguments, [&](const QString &user) {
            asked << user;
            return c.password;
        });
        EXPECT_EQ(taken, !c.user.isEmpty());
        EXPECT_EQ(CurrentUser() ? CurrentUser()->Username : QString(), c.user);
        EXPECT_EQ(asked, c.asked);
    }
    // a user the client set-up left is kept and nobody is asked
    SetCurrentUser(UserList().ItemOf(u"ADMIN"_s));
    bool prompted = false;
    EXPECT_TRUE(TakeCommandLineUser(args, [&](const QString &) {
        prompted = true;
        return std::optional<QString>(u"geheim"_s);
    }));
    EXPECT_FALSE(prompted);
    EXPECT_EQ(CurrentUser()->Username, u"ADMIN"_s);
}

TEST(HalvoniStartTest, TheDataDictionaryIsSoughtAboveThenInTheProgramsFolder)
{
    const QString root = TestSupport::FreshDir(u"udd"_s);
    const QString program = root + u"/suite/Halvoni"_s;
    QDir().mkpath(program);
    EXPECT_EQ(FindHalvoniDataDictionary(program), QString());
    QDir().mkpath(program + u"/udd"_s);
    TestSupport::WriteFile(program + u"/udd/HALVONIDICT.UDD"_s, "x");
    EXPECT_EQ(FindHalvoniDataDictionary(program), program + u"/udd/HALVONIDICT.UDD"_s);
    QDir().mkpath(root + u"/suite/UDD"_s);
    TestSupport::WriteFile(root + u"/suite/UDD/Halvonidict.UDD"_s, "x");
    EXPECT_EQ(FindHalvoniDataDictionary(program), root + u"/suite/UDD/Halvonidict.UDD"_s);
}

TEST(HalvoniStartTest, TheMessageWithoutClientDataNamesWhatTheKindNeeds)
{
    for (int kind = dtISAM; kind <= dtUnknown; ++kind) {
        SCOPED_TRACE(kind);
        const bool server = QList<int>({2, 3, 4, 6, 9, 12, 13, 14, 15, 16}).contains(kind);
        const QString text = NoHalvoniClientDataMessage(TDatasourceType(kind));
        EXPECT_TRUE(text.contains(server ? u"(Name der Datenbank des Mandanten)"_s
                                         : u"(Pfad zu den Mandantendaten)"_s));
        EXPECT_TRUE(text.startsWith(u"Sie haben keine Mandantendaten eingegeben"_s));
    }
}

} // namespace

namespace {

// The sample report (three group columns, a separator, four quarter columns) computed in the
// window's worksheet, the window shown.
class MainHalvoniWorksheetTest : public MainHalvoniTest
{
protected:
    void SetUp() override
    {
        MainHalvoniTest::SetUp();
        m_previousSource = grid().ValueSource;
        BuildHalvoniSampleGrid(grid(), m_source);
        grid().SetChanged(false);
        window->resize(1300, 800);
        window->show();
        view = window->findChild<THalvoniGridView *>();
        ASSERT_NE(view, nullptr);
        view->Refresh();
    }
    void TearDown() override
    {
        grid().ValueSource = m_previousSource;
        MainHalvoniTest::TearDown();
    }
    // The current cell and the selection as a click in the grid leaves them.
    void select(int ACol, int ARow, const TGridRect &Selection)
    {
        grid().SetCol(ACol);
        grid().SetRow(ARow);
        grid().SetSelection(Selection);
        window->PersGridClick();
    }
    template <class T> T *child(const QString &name)
    {
        T *w = window->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    int firstValueRow()
    {
        for (int r = 1; r < grid().RowCount(); ++r)
            if (const TPersRowObject *line = grid().GetRowObject(r);
                line && line->PanelType() == HalvoniPanelDefs::ptValue)
                return r;
        return -1;
    }

    THalvoniGridView *view = nullptr;

private:
    THalvoniSampleSource m_source;
    IHalvoniValueSource *m_previousSource = nullptr;
};

} // namespace

// The millimetre fields show the current cell's sizes; Enter applies a value to every column
// (row) of the selection, a text that is no number beeps and changes nothing.
TEST_F(MainHalvoniWorksheetTest, TheMillimetreFieldsFollowTheCellAndSizeTheSelection)
{
    auto *width = child<QLineEdit>(u"edColWidth"_s);
    auto *height = child<QLineEdit>(u"edRowHeight"_s);
    ASSERT_TRUE(width && height);
    const int row = firstValueRow();
    ASSERT_GT(row, 1);
    select(6, row, {5, row, 7, row + 1});
    const auto mm = [](double value) {
        return QString::asprintf("%.1f", value).replace(u'.', u',');
    };
    EXPECT_EQ(width->text(), mm(grid().GetColWidthMM(6)));
    EXPECT_EQ(height->text(), mm(grid().GetRowHeightMM(row)));

    const int before8 = grid().ColWidths(8);
    width->setText(u"31,5"_s);
    QTest::keyClick(width, Qt::Key_Return);
    for (int c = 5; c <= 7; ++c)
        EXPECT_NEAR(grid().GetColWidthMM(c), 31.5, 0.3) << c;
    EXPECT_EQ(grid().ColWidths(8), before8);
    EXPECT_EQ(width->text(), mm(grid().GetColWidthMM(6)));
    EXPECT_TRUE(grid().Changed());

    height->setText(u"9"_s);
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_NEAR(grid().GetRowHeightMM(row), 9, 0.3);
    EXPECT_NEAR(grid().GetRowHeightMM(row + 1), 9, 0.3);

    // refused: a beep, nothing changed, the text kept for correcting
    const int widthBefore = grid().ColWidths(5);
    for (const QString &bad : {u"breit"_s, u"-4"_s, u""_s}) {
        TestSupport::Responder().Reset();
        width->setText(bad);
        QTest::keyClick(width, Qt::Key_Return);
        EXPECT_EQ(TestSupport::Responder().beeps, 1) << bad.toStdString();
        EXPECT_EQ(grid().ColWidths(5), widthBefore);
        EXPECT_EQ(width->text(), bad);
        EXPECT_TRUE(width->isModified()) << "leaving the field checks it again";
    }

    // a click elsewhere shows that cell's sizes
    select(2, row, {2, row, 2, row});
    EXPECT_EQ(width->text(), mm(grid().GetColWidthMM(2)));
}

// A frame button sets the style box's frame over the selection and shows the state of the
// selection's frames; released, it removes them.
TEST_F(MainHalvoniWorksheetTest, FrameButtonsSetAndShowTheFramesOfTheSelection)
{
    auto *style = child<QComboBox>(u"cbFrameWidth"_s);
    auto *rect = child<QToolButton>(u"tbFrameRect"_s);
    auto *top = child<QToolButton>(u"tbFrameTop"_s);
    auto *inside = child<QToolButton>(u"tbFrameInside"_s);
    ASSERT_TRUE(style && rect && top && inside);
    EXPECT_EQ(style->count(), 6);
    EXPECT_EQ(style->currentIndex(), -1);
    const int row = firstValueRow();
    const TGridRect sel{5, row, 7, row + 2};
    select(5, row, sel);
    EXPECT_FALSE(rect->isChecked());

    // nothing chosen in the style box: value 1
    rect->click();
    for (int c = 5; c <= 7; ++c) {
        EXPECT_EQ(grid().GetFrameTop(c, row), 1) << c;
        EXPECT_EQ(grid().GetFrameBottom(c, row + 2), 1) << c;
    }
    for (int r = row; r <= row + 2; ++r) {
        EXPECT_EQ(grid().GetFrameLeft(5, r), 1) << r;
        EXPECT_EQ(grid().GetFrameRight(7, r), 1) << r;
    }
    EXPECT_EQ(grid().GetFrameRight(5, row + 1), 0) << "no inner line";
    EXPECT_TRUE(rect->isChecked());
    EXPECT_TRUE(top->isChecked());
    EXPECT_FALSE(inside->isChecked());
    EXPECT_TRUE(grid().Changed());

    // the inner lines with style item 3 (value 5)
    style->setCurrentIndex(3);
    inside->click();
    EXPECT_EQ(grid().GetFrameRight(5, row + 1), 5);
    EXPECT_EQ(grid().GetFrameBottom(6, row), 5);
    EXPECT_EQ(grid().GetFrameRight(7, row + 1), 1) << "the outer edge kept";
    EXPECT_TRUE(inside->isChecked());

    // released: the top edge is removed
    top->click();
    EXPECT_FALSE(top->isChecked());
    for (int c = 5; c <= 7; ++c)
        EXPECT_EQ(grid().GetFrameTop(c, row), 0) << c;
    EXPECT_FALSE(rect->isChecked());

    // a top edge over part of the selection only: shown undecided
    grid().SetFrameTop(THalvoniGridChange(grid(), u"Feldrahmen").Write(), 6, row, 1);
    window->PersGridClick();
    EXPECT_TRUE(top->property("indeterminate").toBool());
    select(6, row, {6, row, 6, row});
    EXPECT_FALSE(top->property("indeterminate").toBool());
    EXPECT_TRUE(top->isChecked());

    // on the header line nothing is framed
    const quint32 word = grid().FrameWord(5, 0);
    select(5, 0, {5, 0, 5, 0});
    rect->click();
    EXPECT_EQ(grid().FrameWord(5, 0), word);
    EXPECT_FALSE(rect->isChecked());
}

// The column buttons: the drop-down chooses the kind that the button inserts; moving keeps
// the group area; the level buttons fold a group column's level; the status bar names the line.
TEST_F(MainHalvoniWorksheetTest, ColumnButtonsInsertMoveAndFoldAndTheStatusBarNamesTheLine)
{
    const auto trigger = [&](const QString &name) {
        auto *a = window->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    };
    const int row = firstValueRow();
    select(6, row, {6, row, 6, row});
    EXPECT_EQ(window->statusBar()->currentMessage(),
              u"Zeile "_s + QString::number(row) + u", Zeilentyp Wert, Ebene "_s +
                  QString::number(grid().GetRowObject(row)->PanelLevel() + 1));
    EXPECT_FALSE(window->findChild<QAction *>(u"tbColOpen"_s)->isEnabled());

    // levels: the first group column folds every company's lines
    select(1, row, {1, row, 1, row});
    ASSERT_TRUE(window->findChild<QAction *>(u"tbColOpen"_s)->isEnabled());
    ASSERT_TRUE(window->findChild<QAction *>(u"tbColClose"_s)->isEnabled());
    const auto visibleLines = [&] {
        int n = 0;
        for (int r = 1; r < grid().RowCount(); ++r)
            if (const TPersRowObject *line = grid().GetRowObject(r); !line || line->Visible())
                ++n;
        return n;
    };
    const int allLines = visibleLines();
    trigger(u"tbColClose"_s);
    EXPECT_LT(visibleLines(), allLines);
    trigger(u"tbColOpen"_s);
    EXPECT_EQ(visibleLines(), allLines);
    // the last group column has a data column after it: no level buttons
    select(3, row, {3, row, 3, row});
    EXPECT_FALSE(window->findChild<QAction *>(u"tbColClose"_s)->isEnabled());

    // moving: a quarter column left and right, not into the group area
    TPersColObject *q2 = grid().GetColObject(6);
    select(6, row, {6, row, 6, row});
    trigger(u"tbColMoveLeft"_s);
    EXPECT_EQ(grid().GetColObject(5), q2);
    EXPECT_EQ(grid().Col(), 5);
    trigger(u"tbColMoveLeft"_s);
    EXPECT_EQ(grid().GetColObject(4), q2) << "before the separator line";
    TestSupport::Responder().Reset();
    trigger(u"tbColMoveLeft"_s);
    EXPECT_EQ(grid().GetColObject(4), q2) << "not into the group columns";
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
    trigger(u"tbColMoveRight"_s);
    EXPECT_EQ(grid().GetColObject(5), q2);
    TPersColObject *centres = grid().GetColObject(2);
    select(2, row, {2, row, 2, row});
    trigger(u"tbColMoveLeft"_s);
    EXPECT_EQ(grid().GetColObject(1), centres);
    EXPECT_GT(grid().RowCount(), 2) << "moving by the buttons keeps the lines";

    // the edit button opens the current column's editor
    select(6, row, {6, row, 6, row});
    {
        TestSupport::DialogScript script({});
        trigger(u"tbColEdit"_s);
        ASSERT_EQ(script.Seen().size(), 1);
        EXPECT_EQ(script.Seen().at(0), u"TfEditPersColObjRange"_s);
    }

    // inserting: the drop-down's item becomes the default, the button inserts that kind
    auto *add = child<QToolButton>(u"tbAddColumn"_s);
    ASSERT_NE(add, nullptr);
    QAction *rangeItem = window->findChild<QAction *>(u"pmAddColumn2"_s);
    ASSERT_NE(rangeItem, nullptr);
    EXPECT_TRUE(window->findChild<QAction *>(u"pmAddColumn1"_s)->isChecked());
    EXPECT_EQ(add->menu()->actions().first()->text(), u"Spalte einfügen:"_s);
    EXPECT_FALSE(add->menu()->actions().first()->isEnabled());
    const int columns = grid().ColCount();
    window->SetDataStale(false);
    rangeItem->trigger();
    EXPECT_EQ(grid().ColCount(), columns) << "choosing a kind inserts nothing";
    EXPECT_TRUE(rangeItem->isChecked());
    EXPECT_EQ(add->icon().cacheKey(), rangeItem->icon().cacheKey());
    add->click();
    EXPECT_EQ(grid().ColCount(), columns + 1);
    EXPECT_EQ(grid().LastColumnOfClass(u"TPersColObjRange"_s), columns);
    EXPECT_TRUE(window->DataStale());
    EXPECT_EQ(grid().RowCount(), 2) << "the lines are cleared";
}

// What a command of the window changes in the worksheet, the grid tells its view, once: the
// window repaints nothing itself.
TEST_F(MainHalvoniWorksheetTest, EachCommandIsToldToTheViewOnceByTheGrid)
{
    const auto trigger = [&](const QString &name) {
        auto *a = window->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        a->trigger();
    };
    const auto typeSize = [&](const QString &field, const QString &mm) {
        auto *edit = child<QLineEdit>(field);
        ASSERT_NE(edit, nullptr);
        edit->setText(mm);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    const int row = firstValueRow();
    ASSERT_GT(row, 1);
    const struct
    {
        const char *what;
        std::function<void()> command;
    } cases[] = {
        {"a frame button",
         [&] {
             select(5, row, {5, row, 7, row});
             child<QToolButton>(u"tbFrameTop"_s)->click();
         }},
        {"a column width", [&] { typeSize(u"edColWidth"_s, u"30"_s); }},
        {"a row height", [&] { typeSize(u"edRowHeight"_s, u"9"_s); }},
        {"fixing the window", [&] { trigger(u"Fensterfixieren1"_s); }},
        {"the table view", [&] { window->OnMniChangeOutlineClick(false); }},
        {"the tree view", [&] { window->OnMniChangeOutlineClick(true); }},
        {"the report properties",
         [&] {
             TestSupport::DialogScript script({[](QDialog *dlg) {
                 TestSupport::typeInto(dlg, u"edTitle"_s, u"Neuer Titel"_s);
                 TestSupport::click(dlg, u"btOK"_s);
             }});
             window->Eigenschaften1Click();
             EXPECT_EQ(grid().ReportTitle(), u"Neuer Titel"_s);
         }},
        {"the report currency",
         [&] {
             window->SetDataStale(false);
             window->tbCurrencyClick();
         }},
        {"moving a column",
         [&] {
             select(6, row, {6, row, 6, row});
             trigger(u"tbColMoveRight"_s);
         }},
        {"inserting a column", [&] { window->tbAddColumnClick(); }},
        {"a new report", [&] { window->NewReport(); }},
    };
    QSignalSpy told(&grid(), &THalvoniGrid::Invalidated);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        c.command();
        EXPECT_EQ(told.count(), 1);
    }
}

// A column block dragged in the worksheet clears the lines only when group columns moved.
TEST_F(MainHalvoniWorksheetTest, DraggingColumnsClearsTheLinesOnlyAtGroupColumns)
{
    const auto drag = [&](int fromCol, int toCol) {
        QWidget *port = view->viewport();
        const QRect header = view->CellRect(fromCol, 0);
        const QRect target = view->CellRect(toCol, 0);
        ASSERT_FALSE(header.isEmpty() || target.isEmpty());
        // select the column by its header, then drag it by the header's lower edge
        QTest::mouseClick(port, Qt::LeftButton, {}, header.center());
        const QPoint edge(header.center().x(), header.bottom() - 1);
        QTest::mousePress(port, Qt::LeftButton, {}, edge);
        QMouseEvent move(QEvent::MouseMove, QPointF(target.center()),
                         QPointF(port->mapToGlobal(target.center())), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, target.center());
    };
    const int lines = grid().RowCount();
    TPersColObject *q1 = grid().GetColObject(5);
    window->SetDataStale(false);
    drag(5, 7);
    EXPECT_EQ(grid().GetColObject(7), q1);
    EXPECT_EQ(grid().RowCount(), lines);
    EXPECT_FALSE(window->DataStale());
    EXPECT_TRUE(grid().Changed());

    TPersColObject *wageTypes = grid().GetColObject(3);
    drag(3, 1);
    EXPECT_EQ(grid().GetColObject(1), wageTypes);
    EXPECT_EQ(grid().RowCount(), 2);
    EXPECT_TRUE(window->DataStale());
}

// ---- the window while its evaluation runs -------------------------------------------------------

namespace {

const QString kRefusedWhileRunning = u" ist nicht möglich: Die Daten werden gerade aktualisiert."_s;
const QString kGenerating = u"Generiere historische Datensätze "_s;

// The program's progress display as the run shows it: Step calls what the test asks for when
// the history's records are filed (the window's own display would let timers and posted calls
// through there).
class TRunDisplay : public Platform::IProgressSink
{
public:
    explicit TRunDisplay(std::function<void(const QString &)> onStatus)
        : m_onStatus(std::move(onStatus))
    {}
    void SetStatus(const QString &text) override
    {
        if (m_onStatus)
            m_onStatus(text);
    }

private:
    std::function<void(const QString &)> m_onStatus;
};

// The window on the suite's payroll movements in SQLite: a user with the payroll right of its
// companies, company and wage type grouped (the wage types in two sub-groups), the first
// quarter of 2024, the general filter on three wage types.
class MainHalvoniRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNowProvider([] { return EncodeDate(2025, 2, 10) + EncodeTime(8, 0, 0, 0); });
        root = TestSupport::FreshDir(u"mainhalvonirun"_s);
        TestSupport::InitSettingsIn(root, u"Halvoni"_s);
        ASSERT_TRUE(engine.Open(u"sqlite"_s, db, builder));
        previousKind = CurrentDatasourceType();
        SetCurrentDatasourceType(engine.Kind);
        auto user = std::make_unique<TUserListItem>();
        user->Username = u"LOHN"_s;
        for (int firma = 1; firma <= 3; ++firma) {
            auto right = std::make_unique<TMORVEKRightListItem>();
            right->Mandant = 1;
            right->Applikation = u"PW"_s;
            right->Firma = firma;
            right->ProgrammNr = PersonalstammProgrammNr;
            right->Berechtigung = {berStart};
            user->Rights().Add(std::move(right));
        }
        user->Rights().RightsRead = true;
        SetCurrentUser(UserList().Add(std::move(user)));
        SetCurrentMandant(1);
        SetEmployeeDataLoaded(true);
        SetMasterDataDatabase(QString(), 0, &db);
        window = std::make_unique<TfMainHalvoni>(db);
        TestSupport::Responder().Reset();
    }
    void TearDown() override
    {
        Platform::SetProgressSinkFactory(previousDisplay);
        window->PersGrid().SetChanged(false);
        window.reset();
        EvaluationList().Clear();
        SetMasterDataDatabase(QString(), 0, nullptr);
        SetCurrentUser(nullptr);
        SetCurrentDatasourceType(previousKind);
        SetNowProvider({});
    }

    THalvoniGrid &grid() { return window->PersGrid(); }

    // A new report built as the user would, the current cell on the wage-type column.
    void buildReport()
    {
        window->NewReport();
        THalvoniGrid &g = grid();
        g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 4);
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 1,
                       std::make_unique<TPersColObjGroup>(&g));
        auto wageType = std::make_unique<TPersColObjGroup>(&g);
        wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
        AddWageTypeSubGroups(*wageType);
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 2, std::move(wageType));
        auto range = std::make_unique<TPersColObjRange>(&g);
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202403);
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 3, std::move(range));
        for (int c = 1; c < g.ColCount(); ++c)
            g.RefreshColumnHeader(THalvoniGridChange(g, u"Spaltenkopf").Write(), c);
        TFilterDefList filter;
        AddWageTypeFilter(filter);
        window->FilterGrid().Assign(TFilterGridChange(window->FilterGrid(), u"Filter").Write(),
                                    filter);
        g.SetCol(3);
        window->Kopieren1Click();
        // the level buttons follow a group column
        g.SetCol(1);
        g.SetRow(1);
        window->PersGridClick();
    }

    QByteArray reportBytes()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        grid().SaveToFile(buffer);
        return buffer.data();
    }

    // The evaluation with onStatus called on each of its status texts.
    void evaluate(std::function<void(const QString &)> onStatus)
    {
        Platform::SetProgressSinkFactory([onStatus] {
            return std::unique_ptr<Platform::IProgressSink>(new TRunDisplay(onStatus));
        });
        window->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
        Platform::SetProgressSinkFactory({});
    }

    template <class T> T *child(const QString &name)
    {
        T *w = window->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    SuiteEngine engine;
    TDatabase db;
    QString root;
    TDatasourceType previousKind = dtISAM;
    Platform::ProgressSinkFactory previousDisplay = Platform::SetProgressSinkFactory({});
    std::unique_ptr<TfMainHalvoni> window;
};

} // namespace

// While the evaluation works, every command of the window (its menus, tool bars and fields,
// the worksheet's gestures, the filter frame's buttons), asked for from the run's status pass,
// from a timer it lets through and from a slot on each of the grid's signals, is refused: the
// status line says which command and why, nothing is shown, and the report is byte for byte
// as the run alone leaves it.
TEST_F(MainHalvoniRunTest, EveryCommandOfTheWindowIsRefusedWhileTheEvaluationRuns)
{
    using TCommand = std::function<void(TfMainHalvoni &)>;
    const auto action = [](const char *name) -> TCommand {
        return [name](TfMainHalvoni &w) {
            QAction *a = w.findChild<QAction *>(QString::fromLatin1(name));
            ASSERT_NE(a, nullptr) << name;
            ASSERT_TRUE(a->isEnabled()) << name;
            a->trigger();
        };
    };
    const auto button = [](const char *name) -> TCommand {
        return [name](TfMainHalvoni &w) {
            auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << name;
            b->click();
        };
    };
    const auto frame = [](void (TframeHalvoniFilter::*click)()) -> TCommand {
        return [click](TfMainHalvoni &w) { (w.findChild<TframeHalvoniFilter *>()->*click)(); };
    };
    const auto field = [](const char *name) -> TCommand {
        return [name](TfMainHalvoni &w) {
            auto *edit = w.findChild<QLineEdit *>(QString::fromLatin1(name));
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(u"40"_s);
            Q_EMIT edit->returnPressed();
        };
    };
    const std::vector<std::pair<TCommand, QString>> commands = {
        {action("Neu1"), u"Neu"_s},
        {action("Oeffnen1"), u"Öffnen"_s},
        {action("Speichern1"), u"Speichern"_s},
        {action("Speichernunter1"), u"Speichern unter"_s},
        {action("Schliessen1"), u"Neu"_s},
        {action("Eigenschaften1"), u"Eigenschaften"_s},
        {action("Stammdatenneueinlesen1"), u"Stammdaten neu einlesen"_s},
        {action("Programmeinstellungen1"), u"Programmeinstellungen"_s},
        {action("Export1"), u"Export"_s},
        {action("Drucken1"), u"Drucken"_s},
        {action("Beenden1"), u"Beenden"_s},
        {action("Kopieren1"), u"Kopieren"_s},
        {action("Einfuegen1"), u"Einfügen"_s},
        {action("Loeschen1"), u"Spalte löschen"_s},
        {action("Spaltebearbeiten1"), u"Spalte bearbeiten"_s},
        {action("Periodenspalteaufloesen1"), u"Periodenspalte auflösen"_s},
        {action("PeriodenspaltenJahreersetzen1"), u"Jahre ersetzen"_s},
        {action("Schriftart1"), u"Schriftart"_s},
        {action("Hintergrundfarbe1"), u"Hintergrundfarbe"_s},
        {action("Aktualisieren1"), u"Daten aktualisieren"_s},
        {action("Baumansicht1"), u"Darstellung"_s},
        {action("Tabellenansicht1"), u"Darstellung"_s},
        {action("Fensterfixieren1"), u"Fenster fixieren"_s},
        {action("Inhalt1"), u"Hilfe"_s},
        {action("Handbuch1"), u"Handbuch"_s},
        {action("Info1"), u"Info"_s},
        {action("tbPrint"), u"Drucken"_s},
        {action("tbPreview"), u"Seitenansicht"_s},
        {action("tbCurrency"), u"Berichtswährung umschalten"_s},
        {action("tbExcel"), u"Tabelle nach Excel exportieren"_s},
        {action("tbFind"), u"Suchen"_s},
        {action("tbColEdit"), u"Spalte bearbeiten"_s},
        {action("tbColDel"), u"Spalte löschen"_s},
        {action("tbColMoveLeft"), u"Spalte nach links verschieben"_s},
        {action("tbColMoveRight"), u"Spalte nach rechts verschieben"_s},
        {action("tbColOpen"), u"Ebene öffnen"_s},
        {action("tbColClose"), u"Ebene schließen"_s},
        {action("Spalteeinfuegen1"), u"Spalte einfügen"_s},
        {action("Spalteeinfuegen9"), u"Spalte einfügen"_s},
        {button("tbAddColumn"), u"Spalte einfügen"_s},
        {button("tbChangeOutline"), u"Darstellung"_s},
        {button("tbFrameRect"), u"Feldrahmen"_s},
        {field("edColWidth"), u"Spaltenbreite"_s},
        {field("edRowHeight"), u"Zeilenhöhe"_s},
        {[](TfMainHalvoni &w) { w.HistoryItemClick(u"/nirgends/Bericht.HVD"_s); }, u"Öffnen"_s},
        {[](TfMainHalvoni &w) { w.LoadReport(u"/nirgends/Bericht.HVD"_s); }, u"Öffnen"_s},
        {[](TfMainHalvoni &w) { w.NewReport(); }, u"Neu"_s},
        {[](TfMainHalvoni &w) { w.CheckSave(); }, u"Speichern"_s},
        // the worksheet's gestures
        {[](TfMainHalvoni &w) {
             Q_EMIT w.findChild<THalvoniGridView *>()->CellDoubleClicked(3, 1);
         },
         u"Doppelklick"_s},
        {[](TfMainHalvoni &w) { Q_EMIT w.findChild<THalvoniGridView *>()->CornerDoubleClicked(); },
         u"Eigenschaften"_s},
        {[](TfMainHalvoni &w) { Q_EMIT w.findChild<THalvoniGridView *>()->ColumnsMoved(1, 1, 2); },
         u"Spalte verschieben"_s},
        // the general filter, which the run reads (its delete button is greyed for one row)
        {frame(&TframeHalvoniFilter::sbAddFilterRowClick), u"Filter hinzufügen"_s},
        {frame(&TframeHalvoniFilter::sbEditFilterRowClick), u"Filter bearbeiten"_s},
        {frame(&TframeHalvoniFilter::sbCopyAndPasteFilterClick), u"Filter duplizieren"_s},
        {frame(&TframeHalvoniFilter::sbDelFilterRowClick), u"Filter löschen"_s},
        {frame(&TframeHalvoniFilter::sbFilterInfoClick), u"Hilfe zum Filter"_s},
        {frame(&TframeHalvoniFilter::sbOpenFilterClick), u"Gespeicherten Filter öffnen"_s},
        {frame(&TframeHalvoniFilter::sbSaveFilterClick), u"Filter speichern"_s},
        // the filter table's own gestures: a column's field picker, a cell's condition editor
        {[](TfMainHalvoni &w) { w.findChild<TframeHalvoniFilter *>()->View()->EditColumn(1); },
         u"Filter bearbeiten"_s},
        {[](TfMainHalvoni &w) { w.findChild<TframeHalvoniFilter *>()->View()->EditRow(1, 1); },
         u"Filter bearbeiten"_s},
        // the filter emptied and rebuilt, each inside a change of the filter
        {[](TfMainHalvoni &w) {
             TframeHalvoniFilter &f = *w.findChild<TframeHalvoniFilter *>();
             if (const TFilterGridChange change(*f.Grid(), u"Filter leeren"); change)
                 f.ClearFilter(change.Write());
         },
         u"Filter leeren"_s},
        {[](TfMainHalvoni &w) {
             TFilterGrid &f = w.FilterGrid();
             if (const TFilterGridChange change(f, u"Filter neu aufbauen"); change)
                 f.Rebuild(change.Write());
         },
         u"Filter neu aufbauen"_s},
    };

    // the report the run alone leaves
    buildReport();
    evaluate({});
    ASSERT_FALSE(window->DataStale());
    ASSERT_GT(grid().RowCount(), 5);
    const QByteArray computed = reportBytes();
    const QString shown = window->statusBar()->currentMessage();
    ASSERT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();

    // who asks: the status pass, a timer it lets through, a slot on one of the grid's signals
    using TSetUp =
        std::function<std::function<void(const QString &)>(const std::function<void()> &)>;
    const auto atGenerating = [](std::function<void()> then) {
        return std::function<void(const QString &)>([then](const QString &text) {
            if (text == kGenerating)
                then();
        });
    };
    std::vector<std::pair<const char *, TSetUp>> callers = {
        {"the status pass", [&](const std::function<void()> &fire) { return atGenerating(fire); }},
        {"a timer",
         [&](const std::function<void()> &fire) {
             QTimer::singleShot(0, &grid(), fire);
             return atGenerating([] { QCoreApplication::processEvents(); });
         }},
    };
    std::vector<QMetaObject::Connection> connections;
    const auto addSignal = [&](const char *name, auto signal, auto emitter) {
        callers.emplace_back(name, [this, signal, emitter, atGenerating,
                                    &connections](const std::function<void()> &fire) {
            THalvoniGrid &g = grid();
            connections.push_back(QObject::connect(&g, signal, &g, [&g, fire] {
                if (g.Evaluating())
                    fire();
            }));
            return atGenerating([&g, emitter] { emitter(g); });
        });
    };
    addSignal("Invalidated", &THalvoniGrid::Invalidated,
              [](THalvoniGrid &g) { Q_EMIT g.Invalidated(); });
    addSignal("RowInvalidated", &THalvoniGrid::RowInvalidated,
              [](THalvoniGrid &g) { Q_EMIT g.RowInvalidated(1); });
    addSignal("OnColWidthChanged", &THalvoniGrid::OnColWidthChanged,
              [](THalvoniGrid &g) { Q_EMIT g.OnColWidthChanged(); });
    addSignal("OnRowHeightChanged", &THalvoniGrid::OnRowHeightChanged,
              [](THalvoniGrid &g) { Q_EMIT g.OnRowHeightChanged(); });

    for (size_t i = 0; i < commands.size(); ++i) {
        const auto &[command, said] = commands[i];
        for (const auto &[callerName, setUp] : callers) {
            SCOPED_TRACE("command " + std::to_string(i) + " (" + said.toStdString() + ") from " +
                         callerName);
            buildReport();
            TestSupport::Responder().Reset();
            bool asked = false;
            QString status;
            const std::function<void()> fire = [&, cmd = command] {
                if (std::exchange(asked, true))
                    return;
                cmd(*window);
                status = window->statusBar()->currentMessage();
            };
            evaluate(setUp(fire));
            for (const QMetaObject::Connection &c : std::exchange(connections, {}))
                QObject::disconnect(c);
            EXPECT_TRUE(asked);
            EXPECT_EQ(status, said + kRefusedWhileRunning);
            EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
                << TestSupport::Responder().Texts().join(u'\n').toStdString();
            EXPECT_TRUE(reportBytes() == computed);
            EXPECT_EQ(window->statusBar()->currentMessage(), shown);
            EXPECT_FALSE(window->DataStale());
        }
    }
}

// The run's bar shows the share of the work done from its first picture on: it starts empty
// on the run's whole range and moves on with the records read, never standing full while the
// run works; the window's status line says what the run does meanwhile, and "Bereit" when it
// is over.
TEST_F(MainHalvoniRunTest, TheRunsBarShowsTheShareDoneAndTheStatusLineWhatRuns)
{
    struct TBar : Platform::IProgressSink
    {
        TfMainHalvoni *window = nullptr;
        QList<int> starts, positions;
        QStringList texts, statusLines;
        void Start(int max, QString) override { starts << max; }
        void SetPosition(int position, const QString &text) override
        {
            positions << position;
            note(text);
        }
        void SetStatus(const QString &text) override { note(text); }
        void note(const QString &text)
        {
            texts << text.trimmed();
            statusLines << window->statusBar()->currentMessage();
        }
    };
    auto bar = std::make_shared<TBar>();
    bar->window = window.get();
    struct TShared : Platform::IProgressSink
    {
        std::shared_ptr<TBar> bar;
        void Start(int max, QString caption) override
        {
            if (bar)
                bar->Start(max, caption);
        }
        void SetPosition(int position, const QString &text) override
        {
            if (bar)
                bar->SetPosition(position, text);
        }
        void SetStatus(const QString &text) override
        {
            if (bar)
                bar->SetStatus(text);
        }
    };
    buildReport();
    // the run's display is the first one made; the grid's own operations make theirs
    Platform::SetProgressSinkFactory([bar, made = false]() mutable {
        auto shared = std::make_unique<TShared>();
        if (!std::exchange(made, true))
            shared->bar = bar;
        return std::unique_ptr<Platform::IProgressSink>(std::move(shared));
    });
    window->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
    Platform::SetProgressSinkFactory({});

    ASSERT_FALSE(bar->starts.isEmpty());
    for (const int max : bar->starts)
        EXPECT_EQ(max, HalvoniRunSteps) << "the bar's range is the run's whole work";
    ASSERT_FALSE(bar->positions.isEmpty()) << "the bar moves with the records read";
    EXPECT_GT(bar->positions.first(), 0);
    for (qsizetype i = 0; i < bar->positions.size(); ++i) {
        EXPECT_LT(bar->positions[i], HalvoniRunSteps) << "not full while the run works";
        if (i > 0)
            EXPECT_GE(bar->positions[i], bar->positions[i - 1]);
    }
    ASSERT_EQ(bar->statusLines.size(), bar->texts.size());
    for (qsizetype i = 0; i < bar->texts.size(); ++i)
        EXPECT_EQ(bar->statusLines[i], bar->texts[i]) << "the status line says what runs";
    EXPECT_FALSE(bar->statusLines.contains(u"Bereit"_s));
    EXPECT_EQ(window->statusBar()->currentMessage(), u"Bereit"_s);
}

// The evaluation's only window is the program's progress window (the employees' master data
// read first included): a run shorter than half a second of the platform clock shows no
// window at all. A longer one shows it over the main window, modal, with "Abbrechen": the
// user's click on the main window's "Neu" does not reach it, the click on "Abbrechen" stops
// the run, which leaves no data rows.
TEST_F(MainHalvoniRunTest, TheRunsOnlyWindowIsTheProgressWindowAfterHalfASecondWithItsCancel)
{
    Platform::SetProgressSinkFactory({});
    InstallUpdateProgressSink([] { return std::make_unique<TfHvUpdateProgress>(); });
    window->resize(900, 600);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    buildReport();
    const int headerRows = grid().RowCount();
    const QString title = grid().ReportTitle();

    // every window shown while the run works, and the clicks given when the progress window
    // shows
    struct TShown : QObject
    {
        QStringList windows;
        std::function<void(TfUpdateProgress &)> onProgress;
        bool eventFilter(QObject *receiver, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(receiver);
            if (event->type() == QEvent::Show && widget && widget->isWindow()) {
                windows << QString::fromLatin1(widget->metaObject()->className());
                if (auto *progress = qobject_cast<TfUpdateProgress *>(widget);
                    progress && onProgress)
                    onProgress(*progress);
            }
            return false;
        }
    } shown;
    QCoreApplication::instance()->installEventFilter(&shown);
    const auto unfilter =
        qScopeGuard([&] { QCoreApplication::instance()->removeEventFilter(&shown); });

    // the platform clock stands still: the run takes no time
    SetEmployeeDataLoaded(false);
    window->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
    EXPECT_EQ(shown.windows, QStringList());
    EXPECT_GT(grid().RowCount(), headerRows + 3);

    // a clock that moves on 40 ms at every look
    TDateTime now = EncodeDate(2025, 2, 10);
    SetNowProvider([&now] { return now += 40.0 / MSecsPerDay; });
    const auto stopClock = qScopeGuard([] { SetNowProvider({}); });
    SetEmployeeDataLoaded(false);
    QWidget *newButton = window->findChild<QWidget *>(u"tbNew"_s);
    ASSERT_NE(newButton, nullptr);
    bool cancelVisible = false;
    shown.onProgress = [&](TfUpdateProgress &progress) {
        cancelVisible = progress.btCancel()->isVisible();
        TestSupport::QueueClick(*newButton);
        TestSupport::QueueClick(*progress.btCancel());
    };
    window->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.windows, QStringList({u"TfHvUpdateProgress"_s}));
    EXPECT_TRUE(cancelVisible);
    EXPECT_EQ(TestSupport::ShownProgressWindow(), nullptr);
    EXPECT_EQ(grid().RowCount(), headerRows) << "stopped by its cancel";
    EXPECT_EQ(window->statusBar()->currentMessage(), u"Die Auswertung wurde abgebrochen."_s)
        << "the empty report says why";
    EXPECT_EQ(grid().ReportTitle(), title) << "no new report";
    EXPECT_EQ(grid().ColCount(), 4);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}
