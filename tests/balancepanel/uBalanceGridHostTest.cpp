// How the grid talks to its host: what happened goes out as the grid's signals, what it needs
// it asks through IBalanceGridHost, whose defaults answer as a program that installed nothing.

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelExport.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ProgressSink.h"
#include "platform/Workbook.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// A manual column the calculation cannot compute (its check names a missing period).
class TFailingColumn : public TColObjManual
{
public:
    using TColObjManual::TColObjManual;
    void GetErrorText(QString &Text) const override { Text = u"Spalte Plan: kein Zeitraum"_s; }
};

class BalanceGridHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        RegisterBalancePanelClasses();
        grid.EndLoading();
        grid.SetColCount(3);
        grid.SetRowCount(4);
        for (int r = 1; r < 4; ++r) {
            auto row = std::make_unique<TRowObject>(&grid);
            row->SetPanelType(ptManual);
            row->SetCaption(u"R%1"_s.arg(r));
            grid.SetRowObject(r, std::move(row));
        }
        grid.SetColObject(2, std::make_unique<TColObjManual>(&grid, 2));
        grid.SetMayEdit(true);
    }

    TBalanceGrid grid;
};

// Each event of the grid reaches the host as the grid's signal, once.
TEST_F(BalanceGridHostTest, WhatHappenedGoesOutAsTheGridsSignals)
{
    // the objects take their ids on the first snapshot, which is told as a name change too
    (void)grid.UndoSnapshotNow();
    std::map<QString, int> told;
    QStringList names;
    QObject::connect(&grid, &TBalanceGrid::OnPanelNameChanged,
                     [&](TRowObject *, const QString &o, const QString &n) {
                         ++told[u"row name"_s];
                         names << o + u'>' + n;
                     });
    QObject::connect(&grid, &TBalanceGrid::OnColumnNameChanged,
                     [&](TColObject *, const QString &o, const QString &n) {
                         ++told[u"column name"_s];
                         names << o + u'>' + n;
                     });
    QObject::connect(&grid, &TBalanceGrid::OnUndoStateChanged, [&] { ++told[u"undo"_s]; });
    std::vector<TGridRect> selected;
    QObject::connect(&grid, &TBalanceGrid::OnSelectCells, [&](int l, int t, int r, int b) {
        ++told[u"select"_s];
        selected.push_back({l, t, r, b});
    });
    const struct
    {
        QString signal;
        std::function<void()> event;
        QString names;
    } cases[] = {
        {u"row name"_s, [&] { grid.GetRowObject(1)->SetPanelName(u"Umsatz"_s); }, u">Umsatz"_s},
        {u"column name"_s, [&] { grid.GetColObject(2)->SetColumnName(u"Plan"_s); }, u">Plan"_s},
        {u"undo"_s, [&] { grid.SaveForUndo(unEditCell); }, QString()},
        {u"select"_s,
         [&] {
             grid.SetColObject(2, std::make_unique<TFailingColumn>(&grid, 2));
             told.erase(u"column name"_s); // the replaced column went away by name
             names.clear();
             grid.UpdateGridData();
         },
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal.toStdString());
        told.clear();
        names.clear();
        c.event();
        EXPECT_EQ(told, (std::map<QString, int>{{c.signal, 1}}));
        EXPECT_EQ(names.join(u','), c.names);
    }
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], (TGridRect{2, 1, 2, 3}));
}

// A grid without a host, or with a host that overrides nothing, behaves as a program that
// installed nothing: no editor does anything, nothing is shown, a workbook goes nowhere, a
// locked report is refused, the orientation written is portrait, the clock and the progress
// display are the platform's.
TEST_F(BalanceGridHostTest, TheHostsDefaultsAnswerAsNothingInstalled)
{
    const std::shared_ptr<IBalanceGridHost> plain = std::make_shared<IBalanceGridHost>();
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "a host without overrides" : "no host");
        grid.SetHost(own ? plain : nullptr);
        ASSERT_EQ(grid.OwnHost() != nullptr, own);
        Responder().Reset();
        grid.SetCells(2, 0, u"von Hand"_s);
        grid.SetSelection({1, 2, 2, 2});
        grid.ClearUndo();
        SetGridChanged(grid, false);

        // the row and column editors: nothing happens
        grid.EditRow(1);
        grid.EditColumn(2);
        EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 2, 2}));
        EXPECT_EQ(grid.Cells(2, 0), u"von Hand"_s);
        EXPECT_FALSE(grid.Changed());
        EXPECT_FALSE(grid.CanUndo());
        EXPECT_EQ(grid.GetRowObject(1)->EditDialog(QPoint(3, 4)), 3);
        // an in-place edit counts as cancelled
        grid.EditCell(2, 1, u"5"_s);
        EXPECT_TRUE(grid.Cells(2, 1).isEmpty());
        EXPECT_FALSE(grid.HasCellObject(2, 1) && grid.GetCellObject(2, 1)->HasValue);
        EXPECT_FALSE(grid.Changed());

        // the clock is the platform's, pinned here
        SetNowProvider([] { return TDateTime(47000.5); });
        EXPECT_EQ(grid.ClockNow(), TDateTime(47000.5));
        SetNowProvider({});

        // the progress display of a calculation is the platform's
        {
            TestSupport::ProgressLog progress;
            grid.UpdateGridData();
            EXPECT_EQ(progress.log.value(0).section(u' ', 0, 1), u"Berechnung läuft..."_s);
        }

        // the engine's errors are shown by nobody (only traced), a workbook taken by nobody
        grid.Host().ShowError(u"Fehler bei der Datenabfrage!"_s);
        grid.OLEtoExcel();
        EXPECT_TRUE(Responder().messages.isEmpty());

        // no printer: printing on it does nothing
        int range = -1;
        int page = -1;
        grid.Print(nullptr, range, page, 1.0, QPoint(), QSize());
        EXPECT_EQ(range, -1);

        // written as portrait; a locked report is refused and the one shown stays
        grid.ChangeSettings([](TBalanceReportSettings &s) {
            s.Lock_PasswordRequired = true;
            s.Lock_PasswordLoad = u"geheim"_s;
        });
        QBuffer file;
        file.open(QIODevice::ReadWrite);
        grid.SaveToFile(u"gesperrt.bpr"_s, file);
        TBalanceGrid written;
        TestHost(written).Password = [](const QString &) { return true; };
        int handed = -1;
        TestHost(written).SetOrientation = [&](int value) { handed = value; };
        file.seek(0);
        written.LoadFromFile(u"gesperrt.bpr"_s, file);
        EXPECT_EQ(handed, 0);

        TBalanceGrid other;
        other.SetHost(own ? plain : nullptr);
        other.EndLoading();
        other.SetCells(1, 1, u"bisher"_s);
        file.seek(0);
        try {
            other.LoadFromFile(u"gesperrt.bpr"_s, file);
            ADD_FAILURE() << "a locked report was opened";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Ungültiges Passwort!"_s);
        }
        EXPECT_EQ(other.Cells(1, 1), u"bisher"_s);
        grid.ChangeSettings([](TBalanceReportSettings &s) { s.ClearLocks(); });
    }
}

// The grid's own host answers before the program's, and the program's before the defaults.
TEST_F(BalanceGridHostTest, TheGridsOwnHostComesBeforeTheProgramsHost)
{
    const auto program = std::make_shared<TBalanceTestHost>();
    program->Clock = [] { return TDateTime(46001); };
    SetBalanceGridHost(program);
    EXPECT_EQ(grid.ClockNow(), TDateTime(46001));
    TestHost(grid).Clock = [] { return TDateTime(46002); };
    EXPECT_EQ(grid.ClockNow(), TDateTime(46002));
    grid.SetHost(nullptr);
    EXPECT_EQ(grid.ClockNow(), TDateTime(46001));
    SetBalanceGridHost(nullptr);
    SetNowProvider([] { return TDateTime(46003); });
    EXPECT_EQ(grid.ClockNow(), TDateTime(46003));
    SetNowProvider({});
}

// Print, workbook transfer, sort and the open of a report file show their steps on the display
// the grid's host gives for their kind; a host that gives none leaves them without one (the
// platform's display is not asked), and they still do their work.
TEST_F(BalanceGridHostTest, PrintTransferAndSortShowTheirStepsOnTheHostsDisplay)
{
    const QString pdf = TestSupport::FreshDir(u"balancehostprogress"_s) + u"/bericht.pdf"_s;
    const QString report = QFileInfo(pdf).absolutePath() + u"/bericht.bpr"_s;
    QStringList workbooks;
    TestHost(grid).Workbook = [&](TWorkbook &book, const QString &name) {
        workbooks << name + u' ' + book.Sheet(0).Name();
    };
    // account rows of one level with values falling, so that the sort has work to do
    const auto fallingRows = [&] {
        for (int r = 1; r < grid.RowCount(); ++r) {
            grid.GetRowObject(r)->SetPanelType(ptAccount);
            grid.SetCellValue(2, r, grid.RowCount() - r);
        }
    };
    struct Case
    {
        const char *what;
        TBalanceProgressKind kind;
        QString caption;
        std::function<void()> run;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"print", TBalanceProgressKind::Print, u"Drucken [Spalte "_s,
         [&] {
             QFile::remove(pdf);
             PrintBalanceToPdf(grid, pdf);
         },
         [&] { return QFileInfo(pdf).size() > 0; }},
        {"transfer", TBalanceProgressKind::Transfer, u"Übertragung..."_s,
         [&] {
             workbooks.clear();
             grid.OLEtoExcel();
         },
         [&] { return workbooks == QStringList{BalanceWorkbookName(grid) + u" Report"_s}; }},
        {"sort", TBalanceProgressKind::Sort, u"Sortiervorgang"_s,
         [&] {
             fallingRows();
             grid.SortRows(2, 1, false, 1);
         },
         [&] { return grid.GetCellValue(2, 1) < grid.GetCellValue(2, grid.RowCount() - 1); }},
        // the last: the report read replaces the one shown
        {"open", TBalanceProgressKind::Open, TBalanceGrid::OpenProgressCaption,
         [&] {
             grid.SetCells(2, 1, u"geöffnet"_s);
             grid.LoadFromFile(report);
         },
         [&] { return grid.Cells(2, 1) == u"gespeichert"_s; }},
    };
    grid.SetCells(2, 1, u"gespeichert"_s);
    grid.SaveToFile(report);
    for (const Case &c : cases) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (shown ? " with a display" : " without one"));
            TestSupport::ProgressLog platform;
            QList<TBalanceProgressKind> asked;
            TestHost(grid).Progress = [&](TBalanceProgressKind kind) {
                asked << kind;
                return shown ? Platform::CreateProgressSink() : nullptr;
            };
            c.run();
            EXPECT_TRUE(c.done());
            EXPECT_EQ(asked, QList<TBalanceProgressKind>{c.kind});
            if (!shown) {
                EXPECT_TRUE(platform.log.isEmpty()) << platform.log.join(u", "_s).toStdString();
                continue;
            }
            ASSERT_EQ(platform.log.size(), 2) << platform.log.join(u", "_s).toStdString();
            EXPECT_TRUE(platform.log.first().startsWith(c.caption))
                << platform.log.first().toStdString();
            EXPECT_EQ(platform.log.last(), u"Ende"_s);
            EXPECT_GT(platform.position, 0);
        }
    }
}

// Each grid hands its workbook to its own host: two windows transfer their reports apart;
// a grid without a host transfers to nobody and shows nothing.
TEST_F(BalanceGridHostTest, EachGridHandsItsWorkbookToItsOwnHost)
{
    TBalanceGrid other;
    other.EndLoading();
    other.SetColCount(2);
    other.SetRowCount(2);
    grid.FileName = u"/berichte/Erster.bpr"_s;
    other.FileName = u"/berichte/Zweiter.bpr"_s;
    std::map<QString, QStringList> received;
    const auto receiving = [&](const QString &host) {
        return [&received, host](TWorkbook &book, const QString &name) {
            received[host] << name + u' ' + book.Sheet(0).Name();
        };
    };
    TestHost(grid).Workbook = receiving(u"A"_s);
    TestHost(other).Workbook = receiving(u"B"_s);
    grid.OLEtoExcel();
    other.OLEtoExcel();
    EXPECT_EQ(received[u"A"_s], QStringList{u"Erster Report"_s});
    EXPECT_EQ(received[u"B"_s], QStringList{u"Zweiter Report"_s});

    TBalanceGrid alone;
    alone.EndLoading();
    alone.SetColCount(2);
    alone.SetRowCount(2);
    alone.OLEtoExcel();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(Responder().messages.isEmpty());
}

} // namespace
