// The host window of the balance engine driven by its controls' names: the menus, opening
// a demo report, editing a caption in place, undo, save as, the question on closing, the
// password of a locked report, the row and column settings, print and export.

#include "balancepanel/forms/ufMainSarvelo.h"
#include "SarveloHostFixture.h"
#include "SarveloReportProbes.h"
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelExport.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/DialogDriver.h"
#include "common/ProgressLog.h"
#include "common/ProgressWindowProbe.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceSampleSheet.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "makedemo/DemoBalanceReports.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Guard.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// Types text key by key, umlauts included (QTest's key clicks take ASCII only).
void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class SarveloWindowTest : public SarveloHostFixture
{
};

// What the status line says after a run the user stopped (where it left values not current).
const QString Stopped = u"Die Berechnung wurde abgebrochen."_s;
const QString StoppedNotCurrent =
    u"Die Berechnung wurde abgebrochen: Die Werte sind nicht aktuell."_s;

// A data column that may be not ready or fail as a lost data source does, and notes whether
// the wait cursor shows while it is asked.
class TCursorColumn : public TColObject
{
public:
    using TColObject::TColObject;
    bool DataColumn() const override { return true; }
    void GetErrorText(QString &Text) const override { Text = ErrorText; }
    void GetValue(TRowObject *, QString &Text) override
    {
        WaitCursor << (QApplication::overrideCursor() != nullptr);
        if (Asked)
            Asked();
        if (Failing)
            RaiseBalanceQueryError(u"Fehler bei der Datenabfrage! Überprüfen Sie die "
                                   u"Datenquelle [Testquelle].\r\nVerbindung verloren"_s);
        Text = u"1"_s;
    }
    QString ErrorText;
    bool Failing = false;
    QList<bool> WaitCursor;
    std::function<void()> Asked; // while the run asks for a value
};

// Notes whether the wait cursor shows while a message is up.
class TCursorAtMessages : public TForwardingResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        WaitCursor << (QApplication::overrideCursor() != nullptr);
        return TForwardingResponder::Message(text, type, buttons, caption);
    }
    QList<bool> WaitCursor;
};

TEST_F(SarveloWindowTest, GermanMenusWithTheUsualKeys)
{
    TfMainSarvelo w;
    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{u"&Datei"_s, u"&Bearbeiten"_s, u"&Ansicht"_s, u"&Format"_s,
                                  u"Be&richt"_s}));
    const struct
    {
        QString name;
        QKeySequence key;
    } expected[] = {
        {u"acNew"_s, QKeySequence::New},
        {u"acOpen"_s, QKeySequence::Open},
        {u"acSave"_s, QKeySequence::Save},
        {u"acSaveAs"_s, QKeySequence(u"Ctrl+Shift+S"_s)},
        {u"acUndo"_s, QKeySequence::Undo},
        {u"acRedo"_s, QKeySequence(u"Ctrl+Y"_s)},
        {u"acZoomIn"_s, QKeySequence(u"Ctrl++"_s)},
        {u"acZoomOut"_s, QKeySequence(u"Ctrl+-"_s)},
        {u"acRecalculate"_s, QKeySequence(u"F9"_s)},
        {u"acExit"_s, QKeySequence(u"Ctrl+Q"_s)},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        QAction *a = action(w, e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), e.key);
    }
    EXPECT_NE(w.findChild<QMenu *>(u"mRecent"_s), nullptr);
    EXPECT_TRUE(w.Grid().MayEdit());
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Unbenannt"_s);
}

namespace {

// The letter after a single "&" of a menu text ("&&" is an ampersand), in lower case; none:
// an empty character.
QChar acceleratorLetter(const QString &Text)
{
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != u'&')
            continue;
        if (Text[i + 1] != u'&')
            return Text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The entries of one menu (or the menu bar) that share an accelerator letter, as
// "menu: letter: entry, entry".
QStringList sharedLetters(const QString &Menu, const QList<QAction *> &Actions)
{
    QMap<QChar, QStringList> entries;
    for (QAction *a : Actions)
        if (!a->isSeparator() && a->isVisible() && !acceleratorLetter(a->text()).isNull())
            entries[acceleratorLetter(a->text())] << a->text();
    QStringList shared;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it.value().size() > 1)
            shared << u"%1: %2: %3"_s.arg(Menu, it.key(), it.value().join(u", "_s));
    return shared;
}

} // namespace

// Each letter once in every menu of the host (and in its menu bar and the context menus of
// the markers, headings and cells): typing the letters of an entry reaches that entry. The
// recent files keep their numbers.
TEST_F(SarveloWindowTest, EachMenuOfTheHostGivesEveryLetterOnce)
{
    TfMainSarvelo w;
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    QStringList shared = sharedLetters(u"Menüleiste"_s, w.menuBar()->actions());
    int menus = 0;
    for (QMenu *menu : w.findChildren<QMenu *>()) {
        if (menu->objectName() == u"mRecent"_s || menu->actions().isEmpty())
            continue;
        ++menus;
        shared << sharedLetters(menu->title().remove(u'&'), menu->actions());
    }
    EXPECT_GE(menus, 8);
    for (const QPoint cell : {QPoint(0, 2), QPoint(2, 0), QPoint(2, 2)}) {
        QMenu *context = w.RowToolsContextMenu(cell.x(), cell.y());
        ASSERT_NE(context, nullptr);
        shared << sharedLetters(context->objectName(), context->actions());
    }
    EXPECT_TRUE(shared.isEmpty()) << shared.join(u'\n').toStdString();
}

TEST_F(SarveloWindowTest, OpenEditUndoAndSaveAs)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - GuV.bpr"_s);
    EXPECT_EQ(grid.Settings().ReportName, u"Gewinn- und Verlustrechnung"_s);
    ASSERT_GE(grid.RowCount(), 3);
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Umsatzerlöse"_s);
    EXPECT_FALSE(grid.Changed());
    EXPECT_FALSE(action(w, u"acUndo"_s)->isEnabled());

    // the caption is typed over in place, as a double click on it does
    w.View()->setFocus();
    QTimer::singleShot(0, &w, [&] {
        auto *editor = w.View()->viewport()->findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        typeKeys(editor->Memo(), u"Erlöse"_s);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
    Q_EMIT w.View()->CellEditRequested(1, 2);
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Erlöse"_s);
    EXPECT_TRUE(grid.Changed());
    EXPECT_TRUE(action(w, u"acUndo"_s)->isEnabled());

    action(w, u"acUndo"_s)->trigger();
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Umsatzerlöse"_s);
    EXPECT_TRUE(action(w, u"acRedo"_s)->isEnabled());
    action(w, u"acRedo"_s)->trigger();
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Erlöse"_s);

    const QString copy = QDir(folder).absoluteFilePath(u"Kopie.bpr"_s);
    Responder().fileAnswers << copy;
    action(w, u"acSaveAs"_s)->trigger();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Kopie.bpr"_s);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    TfMainSarvelo reopened;
    ASSERT_TRUE(reopened.FileOpen(copy));
    EXPECT_EQ(reopened.Grid().GetRowObject(2)->Caption(), u"Erlöse"_s);
}

// Strg+N after a report: the new one has no name, description or author of its own yet, so
// neither the workbook nor the saved file takes the report shown before as its name.
TEST_F(SarveloWindowTest, ANewReportStartsWithoutTheNameAndDescriptionOfTheLast)
{
    TfMainSarvelo w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    grid.ChangeSettings([](TBalanceReportSettings &s) { s.ReportOwner = u"Schulz"_s; });
    SetGridChanged(grid, false);
    ASSERT_FALSE(grid.Settings().ReportName.isEmpty());
    ASSERT_FALSE(grid.Settings().ReportDescription.isEmpty());

    w.View()->setFocus();
    QTest::keyClick(w.View(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(w.windowTitle(), u"Sarvelo - Unbenannt"_s);
    EXPECT_EQ(grid.Settings().ReportName, QString());
    EXPECT_EQ(grid.Settings().ReportDescription, QString());
    EXPECT_EQ(grid.Settings().ReportOwner, QString());
    EXPECT_EQ(BalanceWorkbookName(grid), u"Bericht"_s);
    EXPECT_FALSE(grid.Changed());

    const QString file = QDir(folder).absoluteFilePath(u"Neu.bpr"_s);
    ASSERT_TRUE(w.FileSaveAs(file));
    TfMainSarvelo reopened;
    ASSERT_TRUE(reopened.FileOpen(file));
    EXPECT_EQ(reopened.Grid().Settings().ReportName, QString());
    EXPECT_EQ(reopened.Grid().Settings().ReportDescription, QString());
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

namespace {

// The sample sheet in the window: row 4 an account row, column 2 a balance column, column 7
// a manual column.
void showSampleSheet(TfMainSarvelo &w)
{
    TBalanceSampleShape shape;
    shape.FontFamily = PinnedFontFamily();
    BuildBalanceSampleSheet(w.Grid(), shape);
    w.Grid().SetMayEdit(true);
    w.View()->Refresh();
    w.resize(1000, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

void mouseOn(QWidget *port, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(port->mapToGlobal(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(port, &event);
}

void doubleClickOn(QWidget *port, const QPoint &pos)
{
    mouseOn(port, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    mouseOn(port, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    mouseOn(port, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
    mouseOn(port, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// What the cell editor showed when it opened, and the keys then typed into it.
struct TEditorSeen
{
    bool opened = false;
    QString text;
    int caret = -1;
};

// Once the editor is open: notes what it shows, types Keys and Return.
void typeIntoEditorWhenOpen(TfMainSarvelo &w, TEditorSeen &seen, const QString &keys)
{
    QTimer::singleShot(0, &w, [&w, &seen, keys] {
        auto *editor = w.View()->viewport()->findChild<TfEditCell *>();
        if (!editor || !editor->isVisible())
            return;
        seen.opened = true;
        seen.text = editor->Memo()->toPlainText();
        seen.caret = editor->Memo()->textCursor().position();
        typeKeys(editor->Memo(), keys);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
}

} // namespace

TEST_F(SarveloWindowTest, ADoubleClickOrAKeyTypedOnACellEditsItAndARefusedCellSaysWhy)
{
    TfMainSarvelo w;
    showSampleSheet(w);
    TBalanceGrid &grid = w.Grid();
    ASSERT_NE(qobject_cast<TColObjManual *>(grid.GetColObject(7)), nullptr);
    QWidget *port = w.View()->viewport();

    // a double click opens the editor over a manual cell, as on a heading or a marker
    TEditorSeen seen;
    typeIntoEditorWhenOpen(w, seen, u"12,5"_s);
    doubleClickOn(port, w.View()->CellRect(7, 4).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(grid.Cells(7, 4), u"12,50"_s);
    EXPECT_DOUBLE_EQ(grid.GetCellObject(7, 4)->Value, 12.5);

    // a printable key starts the edit with itself, the caret after it
    grid.SetCol(7);
    grid.SetRow(5);
    seen = {};
    typeIntoEditorWhenOpen(w, seen, u"5"_s);
    typeKeys(w.View(), u"7"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.text, u"7"_s);
    EXPECT_EQ(seen.caret, 1);
    EXPECT_EQ(grid.Cells(7, 5), u"75,00"_s);
    EXPECT_TRUE(grid.Changed());

    // a balance cell is computed: the key is refused in the status line, nothing changes
    grid.SetCol(2);
    grid.SetRow(4);
    const QString before = grid.Cells(2, 4);
    seen = {};
    typeIntoEditorWhenOpen(w, seen, u"9"_s);
    typeKeys(w.View(), u"7"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.opened);
    EXPECT_EQ(grid.Cells(2, 4), before);
    EXPECT_EQ(w.statusBar()->currentMessage(),
              u"Diese Zelle kann nicht bearbeitet werden: der Wert wird berechnet. Werte "
              u"werden in manuellen Zeilen und Spalten eingegeben."_s);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// The fold icon of a sum reaches the window by the view's signal: a double click on it folds
// the sum as one undo step, a second one opens it again.
TEST_F(SarveloWindowTest, ADoubleClickOnASumsFoldIconFoldsItAsOneUndoStep)
{
    TfMainSarvelo w;
    showSampleSheet(w);
    TBalanceGrid &grid = w.Grid();
    int sum = -1;
    for (int r = 1; r < grid.RowCount() && sum < 0; ++r)
        if (grid.GetRowObject(r)->PanelType() == BalanceRowDefs::ptSum)
            sum = r;
    ASSERT_GT(sum, 0);
    const TRowObject &row = *grid.GetRowObject(sum);
    ASSERT_FALSE(row.Folded());
    ASSERT_FALSE(row.SumDown());
    grid.ClearUndo();
    ASSERT_FALSE(action(w, u"acUndo"_s)->isEnabled());
    QWidget *port = w.View()->viewport();
    const auto onIcon = [&] { return w.View()->CellRect(1, sum).topLeft() + QPoint(4, 4); };

    doubleClickOn(port, onIcon());
    EXPECT_TRUE(row.Folded());
    ASSERT_TRUE(action(w, u"acUndo"_s)->isEnabled());
    doubleClickOn(port, onIcon());
    EXPECT_FALSE(row.Folded());
    action(w, u"acUndo"_s)->trigger();
    EXPECT_TRUE(grid.GetRowObject(sum)->Folded());
    action(w, u"acUndo"_s)->trigger();
    EXPECT_FALSE(grid.GetRowObject(sum)->Folded());
    EXPECT_FALSE(action(w, u"acUndo"_s)->isEnabled());
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// The window leaves the telling to the grid: every command that changes the sheet or its
// selection reaches every view over the grid through the grid's Invalidated, not through a
// repaint of the window's own view.
TEST_F(SarveloWindowTest, EveryCommandTellsTheViewsThroughTheGrid)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    int told = 0;
    QObject::connect(&grid, &TBalanceGrid::Invalidated, &w, [&] { ++told; });
    const struct
    {
        const char16_t *action;
        std::function<void()> select;
    } commands[] = {
        {u"acSelectAll", {}},
        {u"acMoveRowsDown", [&] { grid.SelectRows(2); }},
        {u"acClearCells",
         [&] {
             grid.SetSelection(TGridRect{2, 3, 2, 3});
         }},
        {u"acMoveColumnsRight", [&] { grid.SelectColumns(2); }},
        {u"acDeleteRows", [&] { grid.SelectRows(3); }},
        {u"acCut", [&] { grid.SelectRows(2); }},
        {u"acUndo", {}},
        {u"acRedo", {}},
    };
    for (const auto &c : commands) {
        const QString name = QString::fromUtf16(c.action);
        SCOPED_TRACE(name.toStdString());
        if (c.select)
            c.select();
        told = 0;
        action(w, name)->trigger();
        EXPECT_GE(told, 1);
    }
}

TEST_F(SarveloWindowTest, ClosingWithChangesAsks)
{
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(0)));
    SetGridChanged(w.Grid(), true);
    Responder().answers << mrCancel;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages.at(0).text.contains(u"wurde geändert"_s));
    Responder().answers << mrNo;
    EXPECT_TRUE(w.close());
}

TEST_F(SarveloWindowTest, ANewReportRepeatsItsCaptionColumnAndHeadingRowOnEveryStrip)
{
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(0)));
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "by Neu" : "as the window opens");
        std::unique_ptr<TfMainSarvelo> fresh;
        if (started)
            action(w, u"acNew"_s)->trigger();
        else
            fresh = std::make_unique<TfMainSarvelo>();
        TBalanceGrid &grid = started ? w.Grid() : fresh->Grid();
        ASSERT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.GetRowObject(1)->PanelType(), BalanceRowDefs::ptColHeader);
        EXPECT_EQ(grid.Settings().HeaderLines, 1);
        EXPECT_EQ(grid.Settings().LeftMarginLines, 1);
        EXPECT_FALSE(grid.Changed());
        // two value columns wider than a page beside the caption column: two strips, both
        // with the caption column, each page beginning with the heading row
        grid.SetMayEdit(true);
        for (int i = 0; i < 2; ++i) {
            grid.SetCol(grid.ColCount()); // appended, as wide as the caption column
            grid.InsertColumn(u"TColObjManual"_s, true);
        }
        for (int i = 0; i < 6; ++i) {
            grid.SetRow(grid.RowCount() - 1);
            grid.InsertRow(true);
        }
        const TBalancePrintSheet sheet = BalancePrintSheet(grid);
        int tallest = 1;
        for (int h : sheet.RowHeights)
            tallest = std::max(tallest, h);
        const TBalancePrintLayout layout =
            LayoutBalancePrint(sheet, sheet.ColWidths.value(1) + 1, int(3.5 * tallest));
        EXPECT_EQ(layout.TitleColumns, QList<int>{1});
        EXPECT_EQ(layout.Ranges.size(), 2);
        ASSERT_GT(layout.Pages.size(), 2);
        for (const TBalancePrintPage &page : layout.Pages) {
            ASSERT_FALSE(page.Items.isEmpty());
            EXPECT_EQ(page.Items.first().Row, 1) << "range " << page.Range << " page " << page.Page;
        }
        SetGridChanged(grid, false);
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloWindowTest, ALockedReportAsksForItsPassword)
{
    const QString locked = QDir(folder).absoluteFilePath(u"Gesperrt.bpr"_s);
    {
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(0, grid, 2025);
        grid.ChangeSettings([&](TBalanceReportSettings &s) {
            s.Lock_PasswordRequired = true;
            s.Lock_PasswordLoad = u"Geheim"_s;
        });
        grid.SaveToFile(locked);
    }
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(2)));
    const int rowsBefore = w.Grid().RowCount();

    // cancelled: refused, the report shown before stays
    {
        DialogScript script({[](QDialog *d) { click(d, u"btCancel"_s); }});
        EXPECT_FALSE(RunGuarded(&w, u"Öffnen"_s, [&] { w.FileOpen(locked); }));
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_TRUE(Responder().Texts().join(u'\n').contains(u"Ungültiges Passwort!"_s));
    EXPECT_EQ(w.Grid().RowCount(), rowsBefore);
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Kostenstellen.bpr"_s);

    // typed: opened
    {
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Geheim"_s);
            click(d, u"btOK"_s);
        }});
        EXPECT_TRUE(w.FileOpen(locked));
    }
    EXPECT_EQ(w.Grid().Settings().ReportName, u"Bilanz"_s);
}

// The class name of the dialog a row or a column opens (what the host must show).
QString rowDialogClass(TRowObject &row)
{
    std::unique_ptr<TfRowObjHeadline> dlg = CreateRowDialog(row, {});
    return dlg ? QString::fromLatin1(dlg->metaObject()->className()) : QString();
}

QString columnDialogClass(TColObject &column)
{
    std::unique_ptr<QDialog> dlg = CreateColumnDialog(column, {});
    return dlg ? QString::fromLatin1(dlg->metaObject()->className()) : QString();
}

// The window is its grid's host: the grid reaches the window's in-place editor over the cell,
// its row and column dialogs and the rows' own dialog (each kept inside the window) through
// it; what belongs to the program (here its clock) the window asks the program's host.
TEST_F(SarveloWindowTest, TheWindowIsItsGridsHostAndItsEditorsAreReachedThroughIt)
{
    TfMainSarvelo w;
    showSampleSheet(w);
    TBalanceGrid &grid = w.Grid();
    EXPECT_EQ(grid.OwnHost().get(), static_cast<IBalanceGridHost *>(&w));

    TEditorSeen seen;
    typeIntoEditorWhenOpen(w, seen, u"3"_s);
    grid.EditCell(7, 4);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(grid.Cells(7, 4), u"3,00"_s);

    TRowObject &row = *grid.GetRowObject(4);
    const struct
    {
        const char *what;
        std::function<void()> open;
        QString dialog;
    } cases[] = {
        {"the row's settings", [&] { grid.EditRow(4); }, rowDialogClass(row)},
        {"the column's settings", [&] { grid.EditColumn(7); },
         columnDialogClass(*grid.GetColObject(7))},
        {"the row's own dialog", [&] { row.EditDialog(QPoint(40, 60)); }, rowDialogClass(row)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.dialog.isEmpty());
        QWidget *owner = nullptr;
        DialogScript script({[&owner](QDialog *d) {
            owner = d->parentWidget();
            d->reject();
        }});
        c.open();
        EXPECT_EQ(script.Seen(), QStringList{c.dialog});
        EXPECT_EQ(owner, &w);
    }

    const std::shared_ptr<IBalanceGridHost> program = BalanceGridHost();
    const auto restore = qScopeGuard([&program] { SetBalanceGridHost(program); });
    auto clock = std::make_shared<TBalanceTestHost>();
    clock->Clock = [] { return TDateTime(47001.25); };
    SetBalanceGridHost(clock);
    EXPECT_EQ(grid.ClockNow(), TDateTime(47001.25));
}

// A balance column whose single accounts cannot be read: its data source is lost.
class TLostRange : public TColObjRange
{
public:
    using TColObjRange::TColObjRange;
    bool GetData(TRowObject *, TResultList &) override
    {
        RaiseBalanceQueryError(LostSourceMessage);
    }
    static inline const QString LostSourceMessage =
        u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [Testquelle].\r\n"
        u"Verbindung verloren"_s;
};

// What the engine gives its host to show, the window shows as an error message: a single
// account's query that fails in the print (which then ends). The engine itself shows nothing:
// the same failure on a grid whose host shows nothing (a headless one) leaves no message.
TEST_F(SarveloWindowTest, TheWindowShowsTheErrorsTheEngineGivesItsHost)
{
    TfMainSarvelo w;
    showSampleSheet(w);
    TBalanceGrid headless;
    TBalanceSampleShape shape;
    shape.FontFamily = PinnedFontFamily();
    BuildBalanceSampleSheet(headless, shape);
    headless.SetHost(std::make_shared<IBalanceGridHost>());
    const struct
    {
        const char *what;
        TBalanceGrid &grid;
        QStringList shown;
    } cases[] = {
        {"the window's grid", w.Grid(), {TLostRange::LostSourceMessage}},
        {"a grid whose host shows nothing", headless, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TColObjectBase> balance = c.grid.TakeColObject(2);
        c.grid.SetColObject(2, std::make_unique<TLostRange>(&c.grid, 2));
        c.grid.SetSingleAccountPrint(true, false);
        Responder().Reset();
        const QString pdf = FreshDir(u"sarvelo-lost"_s) + u"/bericht.pdf"_s;
        EXPECT_THROW(PrintBalanceToPdf(c.grid, pdf), EBalanceQueryError);
        EXPECT_EQ(Responder().Texts(), c.shown);
        for (const auto &message : Responder().messages)
            EXPECT_EQ(message.type, mtError);
    }
}

// The column dialogs list the suite's companies.
class SarveloSettingsTest : public SarveloWindowTest
{
protected:
    void SetUp() override
    {
        SarveloWindowTest::SetUp();
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
    }
    void TearDown() override { DoneFirmen32(); }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// A calculation lets events through while it runs (its progress paints). Events posted before
// F9 reach the window during the run: what they would change is greyed and refused in the
// status line (a message box would let every event through), the rows stay those the run
// holds; afterwards the same commands run.
TEST_F(SarveloSettingsTest, NothingTakesTheRowsFromUnderARunningCalculation)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    // the first account row: the run stands on it when it lets events through first
    int accountRow = -1;
    for (int r = 1; r < grid.RowCount() && accountRow < 0; ++r)
        if (grid.GetRowObject(r)->PanelType() == BalanceRowDefs::ptAccount)
            accountRow = r;
    ASSERT_GT(accountRow, 0);
    ASSERT_LT(accountRow + 1, grid.RowCount());
    grid.SelectRows(accountRow, accountRow + 1);
    const int rows = grid.RowCount();
    const QString fileName = grid.FileName;
    const QStringList greyedNames{u"acDeleteRows"_s, u"acClearCells"_s, u"acUndo"_s,
                                  u"acOpen"_s,       u"acNew"_s,        u"acSave"_s,
                                  u"acExit"_s,       u"mRecent"_s,      u"mInsertRow"_s};
    const auto enabled = [&](const QString &name) {
        if (auto *menu = w.findChild<QMenu *>(name))
            return menu->menuAction()->isEnabled();
        return action(w, name)->isEnabled();
    };

    struct TSeen
    {
        bool calculating = false;
        QStringList enabled;
        QStringList status;
        bool opened = true;
        bool closed = true;
    } seen;
    const auto said = [&] { seen.status << w.statusBar()->currentMessage(); };
    // the event that deletes rows (by the menu's key and by the command), undoes, closes
    QMetaObject::invokeMethod(
        &w,
        [&] {
            seen.calculating = grid.Calculating();
            for (const QString &name : greyedNames)
                if (enabled(name))
                    seen.enabled << name;
            action(w, u"acDeleteRows"_s)->trigger();
            w.DeleteRows();
            said();
            w.Undo();
            said();
            seen.closed = w.close();
            said();
        },
        Qt::QueuedConnection);
    // the event that opens another report
    QMetaObject::invokeMethod(
        &w,
        [&] {
            seen.opened = w.FileOpen(files.at(2));
            said();
        },
        Qt::QueuedConnection);
    action(w, u"acRecalculate"_s)->trigger();

    EXPECT_TRUE(seen.calculating);
    EXPECT_EQ(seen.enabled, QStringList());
    EXPECT_EQ(
        seen.status,
        (QStringList{u"Zeilen löschen ist nicht möglich: Der Bericht wird gerade berechnet."_s,
                     u"Rückgängig ist nicht möglich: Der Bericht wird gerade berechnet."_s,
                     u"Beenden ist nicht möglich: Der Bericht wird gerade berechnet."_s,
                     u"Öffnen ist nicht möglich: Der Bericht wird gerade berechnet."_s}));
    EXPECT_FALSE(seen.opened);
    EXPECT_FALSE(seen.closed);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(grid.Calculating());
    // the sheet the run computed, every row in its place
    EXPECT_EQ(grid.FileName, fileName);
    ASSERT_EQ(grid.RowCount(), rows);
    for (int r = 1; r < grid.RowCount(); ++r)
        EXPECT_EQ(grid.GetRowObject(r)->TheRow(), r);
    for (const QString &name : greyedNames)
        EXPECT_TRUE(enabled(name)) << name.toStdString();

    // afterwards the commands run
    grid.SelectRows(accountRow, accountRow + 1);
    action(w, u"acDeleteRows"_s)->trigger();
    EXPECT_EQ(grid.RowCount(), rows - 2);
    ASSERT_TRUE(w.FileOpen(files.at(2)));
    EXPECT_NE(grid.FileName, fileName);
}

// Hands every event the application delivers to Note while it lives.
class TEventSpy : public QObject
{
public:
    explicit TEventSpy(std::function<void(QObject *, QEvent *)> Note) : fNote(std::move(Note))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TEventSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *Receiver, QEvent *Event) override
    {
        fNote(Receiver, Event);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> fNote;
};

// The user's input as the window system delivers it: queued, it reaches the window when the
// application next processes events (QTest sends its events at once instead).
void queueDrag(QWidget &Window, QWidget &Widget, const QPoint &From, const QPoint &To)
{
    QWindow *window = Window.windowHandle();
    const auto queue = [&](const QPoint &At, Qt::MouseButtons Buttons, Qt::MouseButton Button,
                           QEvent::Type Type) {
        const QPoint local = Widget.mapTo(&Window, At);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, Window.mapToGlobal(local), Buttons, Button, Type);
    };
    queue(From, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    queue(To, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    queue(To, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void queueKey(QWidget &Window, int Key)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            Window.windowHandle(), type, Key, Qt::NoModifier);
}

// While a calculation runs only painting and posted events get through: a drag over the cells
// and a key the user gives during F9 wait until the run has ended, and the run leaves the
// cells, the selection, the rows and the undo steps as a run without them does.
TEST_F(SarveloSettingsTest, TheUsersMouseAndKeysWaitWhileACalculationRuns)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    TBalanceGridView &view = *w.View();
    ASSERT_GE(grid.RowCount(), 5);
    ASSERT_GE(grid.ColCount(), 3);
    view.setFocus();
    struct TSheet
    {
        QByteArray report; // cells, rows, selection
        int col = 0;
        int row = 0;
        int undoSteps = 0;
        bool canRedo = false;
        bool changed = false;
    };
    const auto sheet = [&] {
        return TSheet{SarveloProbes::reportBytes(grid),
                      grid.Col(),
                      grid.Row(),
                      grid.UndoCount(),
                      grid.CanRedo(),
                      grid.Changed()};
    };
    // the values settle, then a run without input shows what a run leaves
    action(w, u"acRecalculate"_s)->trigger();
    const TSheet settled = sheet();
    action(w, u"acRecalculate"_s)->trigger();
    const TSheet quiet = sheet();

    // the input the view receives, and whether a run was under way then
    QList<QPair<QEvent::Type, bool>> received;
    const auto noteInput = [&](QObject *Receiver, QEvent *Event) {
        const QEvent::Type type = Event->type();
        if ((Receiver == &view || Receiver == view.viewport()) &&
            (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::KeyPress))
            received << qMakePair(type, grid.Calculating());
    };
    TEventSpy spy(noteInput);
    queueDrag(w, *view.viewport(), view.CellRect(1, 2).center(), view.CellRect(2, 4).center());
    queueKey(w, Qt::Key_Down);
    action(w, u"acRecalculate"_s)->trigger();

    EXPECT_TRUE(received.isEmpty());
    const TSheet after = sheet();
    EXPECT_TRUE(after.report == quiet.report);
    EXPECT_EQ(after.col, quiet.col);
    EXPECT_EQ(after.row, quiet.row);
    EXPECT_EQ(after.undoSteps - quiet.undoSteps, quiet.undoSteps - settled.undoSteps);
    EXPECT_EQ(after.canRedo, quiet.canRedo);
    EXPECT_EQ(after.changed, quiet.changed);

    // afterwards the input arrives and does what it does: the drag makes the cell it started
    // on current, the key moves it a row down
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QList<QPair<QEvent::Type, bool>>{{QEvent::MouseButtonPress, false},
                                                          {QEvent::MouseButtonRelease, false},
                                                          {QEvent::KeyPress, false}}));
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 3);
}

// A data column whose value is a statement on the engine's database.
class TStatementColumn : public TColObject
{
public:
    using TColObject::TColObject;
    bool DataColumn() const override { return true; }
    void GetValue(TRowObject *, QString &Text) override
    {
        if (Asked)
            Asked();
        TQuery q(SarveloDatabase());
        q.SQL().Add(u"SELECT COUNT(*) FROM sqlite_master"_s);
        try {
            q.Open();
        } catch (const std::exception &e) {
            RaiseBalanceQueryError(u"Fehler bei der Datenabfrage!\r\n"_s + ExceptionText(e));
        }
        Text = q.Fields(0).AsString();
    }
    std::function<void()> Asked;
};

// F9 while another program holds the database locked: the run's first statement waits. Half a
// second after the key the run's window shows, and the program's wait display over the host
// window says that the report waits for the database; once the lock goes the run ends as any
// other and the display goes with it. The window's cancel gives the wait up: the run stops
// without a message of the statement given up, and the status line says that it was stopped;
// the cell whose statement was given up keeps the value it had, not current.
TEST_F(SarveloSettingsTest, ARunWaitingForALockedDatabaseShowsItsWindowAndSaysSo)
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    const auto restore = qScopeGuard([&] {
        Platform::SetProgressSinkFactory(previous);
        SetSarveloDatabase(nullptr);
        DoneKST32();
    });
    InstallUpdateProgressSink();
    // a wait that cannot end the test by itself: it runs out after seconds
    db.Close();
    db.SetConnectionString(db.ConnectionString() + u";Timeout=5000"_s);
    InitKST32(QString(), varFiBu, &db);
    SetSarveloDatabase(&db);
    TfMainSarvelo w;
    w.FileNew();
    w.resize(900, 500);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TBalanceGrid &grid = w.Grid();
    grid.SetRowCount(3);
    grid.SetColCount(3);
    auto account = std::make_unique<TRowObject>(&grid);
    account->SetPanelType(BalanceRowDefs::ptAccount);
    grid.SetRowObject(2, std::move(account));
    auto owned = std::make_unique<TStatementColumn>(&grid, 2);
    TStatementColumn *column = owned.get();
    grid.SetColObject(2, std::move(owned));
    // the clock stands until the run's first statement, then each look at it finds 10 ms gone
    TestSupport::SteppedClock clock;
    const QString waiting = TDatabaseWait::Text(u"Der Bericht wird berechnet"_s);
    double computed = 0;

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped while it waits" : "the lock goes");
        Responder().Reset();
        MarkExecuted(*grid.GetRowObject(2), false);
        TDatabase locker;
        locker.SetLoginPrompt(false);
        locker.SetConnectionString(db.ConnectionString());
        locker.Execute(u"BEGIN EXCLUSIVE"_s);
        bool locked = true;
        qint64 askedAt = -1, shownAt = -1, saidAt = -1;
        bool windowWhileSaid = false;
        QString said;
        column->Asked = [&] {
            if (askedAt < 0) {
                askedAt = clock.Ticks();
                clock.MoveOnEachRead(10);
            }
        };
        TEventSpy spy([&](QObject *receiver, QEvent *event) {
            if (event->type() == QEvent::Show && qobject_cast<TfUpdateProgress *>(receiver) &&
                shownAt < 0)
                shownAt = clock.Ticks();
            if (event->type() != QEvent::Paint ||
                receiver->objectName() != TDatabaseWaitDisplay::StripName() || saidAt >= 0)
                return;
            saidAt = clock.Ticks();
            said = static_cast<QLabel *>(receiver)->text();
            TfUpdateProgress *window = TestSupport::ShownProgressWindow();
            windowWhileSaid = window != nullptr;
            if (stop && window) {
                TestSupport::QueueClick(*window->btCancel());
            } else if (!stop) {
                locker.Execute(u"ROLLBACK"_s);
                locked = false;
            }
        });
        action(w, u"acRecalculate"_s)->trigger();
        clock.MoveOnEachRead(0);
        QCoreApplication::processEvents();

        // half a second after the statement began to wait (the clock stood until then)
        ASSERT_GE(askedAt, 0);
        EXPECT_EQ(said, waiting);
        EXPECT_GE(saidAt - askedAt, TfUpdateProgress::ShowDelayMs);
        EXPECT_LT(saidAt - askedAt, TfUpdateProgress::ShowDelayMs + 50);
        EXPECT_GE(shownAt - askedAt, TfUpdateProgress::ShowDelayMs);
        EXPECT_LT(shownAt - askedAt, TfUpdateProgress::ShowDelayMs + 50);
        EXPECT_TRUE(windowWhileSaid);
        // gone with the run
        EXPECT_EQ(w.findChild<QLabel *>(TDatabaseWaitDisplay::StripName()), nullptr);
        EXPECT_EQ(TestSupport::ShownProgressWindow(), nullptr);
        EXPECT_FALSE(grid.Calculating());
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u" | "_s).toStdString();
        if (stop) {
            // the wait was given up while the lock was still held
            EXPECT_TRUE(locked);
            EXPECT_EQ(w.statusBar()->currentMessage(), StoppedNotCurrent);
            locker.Execute(u"ROLLBACK"_s);
            EXPECT_TRUE(grid.GetCellObject(2, 2)->HasValue);
            EXPECT_EQ(grid.GetCellValue(2, 2), computed);
            EXPECT_EQ(grid.GetCellError(2, 2), 0);
            EXPECT_FALSE(grid.IsValueCurrent(2, 2));
        } else {
            EXPECT_EQ(grid.GetCellError(2, 2), 0);
            EXPECT_GT(grid.GetCellValue(2, 2), 0);
            computed = grid.GetCellValue(2, 2);
            EXPECT_TRUE(grid.GetRowObject(2)->Executed());
            EXPECT_EQ(w.statusBar()->currentMessage(), QString());
        }
    }
}

TEST_F(SarveloSettingsTest, ExpandingARowIsOneUndoStepWithItsValues)
{
    TfMainSarvelo w;
    TBalanceGrid &grid = w.Grid();
    // every snapshot request is a second after the last: none merges by time
    TestHost(grid).Clock = [t = TDateTime(46000)]() mutable { return t += 1.0 / 86400; };
    CostObjectCache().Clear();
    for (const auto &[number, name] :
         {std::pair{10, u"Verwaltung"_s}, {20, u"Fertigung"_s}, {30, u"Vertrieb"_s}}) {
        auto item = std::make_unique<TKSTListItem>();
        item->Firmennummer = 1;
        item->KST = 100000000 + number;
        item->Satzart = 1;
        item->Bezeichnung = name;
        CostObjectCache().Add(std::move(item));
    }
    CostObjectCache().SortList();
    // the caption column, a manual column, one cost-centre row
    grid.SetColCount(3);
    grid.SetColObject(2, std::make_unique<TColObjManual>(&grid, 2));
    TRowObject *row = grid.GetRowObject(1);
    ASSERT_NE(row, nullptr);
    row->SetPanelType(BalanceRowDefs::ptKST);
    row->SetAccounts(u"[1] 100000010 - 100000030; "_s);
    grid.SelectRows(1, -1);
    const int rows = grid.RowCount();
    const int steps = grid.UndoCount();

    action(w, u"acExpand"_s)->trigger();
    ASSERT_EQ(grid.RowCount(), rows + 3);
    EXPECT_TRUE(row->Expanded());
    EXPECT_EQ(grid.UndoCount(), steps + 1);

    // one undo: the row as it was, no single rows left with blank values
    action(w, u"acUndo"_s)->trigger();
    EXPECT_EQ(grid.RowCount(), rows);
    ASSERT_NE(grid.GetRowObject(1), nullptr);
    EXPECT_FALSE(grid.GetRowObject(1)->Expanded());
    EXPECT_EQ(grid.GetRowObject(1)->PanelType(), BalanceRowDefs::ptKST);
    EXPECT_EQ(grid.UndoCount(), steps);
    CostObjectCache().Clear();
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloSettingsTest, RowAndColumnSettingsOpenFromTheMenuAndByDoubleClicks)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    ASSERT_GE(grid.RowCount(), 4);
    ASSERT_GE(grid.ColCount(), 3);
    const QString rowClass = rowDialogClass(*grid.GetRowObject(2));
    ASSERT_TRUE(rowClass.startsWith(u"TfRowObj"_s)) << rowClass.toStdString();

    // the menu entry edits the current row: a new caption, confirmed, is a change to undo
    grid.SetCol(1);
    grid.SetRow(2);
    {
        QWidget *owner = nullptr;
        DialogScript script({[&](QDialog *d) {
            owner = d->parentWidget();
            child<QPlainTextEdit>(d, u"Memo1"_s)->setPlainText(u"Erlöse"_s);
            click(d, u"btOK"_s);
        }});
        action(w, u"acEditRow"_s)->trigger();
        EXPECT_EQ(script.Seen(), QStringList{rowClass});
        EXPECT_EQ(owner, &w);
    }
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Erlöse"_s);
    EXPECT_TRUE(grid.Changed());
    EXPECT_TRUE(action(w, u"acUndo"_s)->isEnabled());
    action(w, u"acUndo"_s)->trigger();
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Umsatzerlöse"_s);

    // the current column's dialog; cancelled, nothing changes
    SetGridChanged(grid, false);
    grid.SetCol(2);
    const QString columnClass = columnDialogClass(*grid.GetColObject(2));
    ASSERT_TRUE(columnClass.startsWith(u"TfColObj"_s)) << columnClass.toStdString();
    {
        DialogScript script({[](QDialog *d) { d->reject(); }});
        action(w, u"acEditColumn"_s)->trigger();
        EXPECT_EQ(script.Seen(), QStringList{columnClass});
    }
    EXPECT_FALSE(grid.Changed());

    // double clicks on a row's marker and a column's heading take the same way
    {
        DialogScript script({[](QDialog *d) { d->reject(); }, [](QDialog *d) { d->reject(); }});
        Q_EMIT w.View()->RowEditRequested(3);
        Q_EMIT w.View()->ColumnEditRequested(2);
        EXPECT_EQ(script.Seen(), (QStringList{rowDialogClass(*grid.GetRowObject(3)), columnClass}));
    }
    // the row objects' own editor entry opens the same dialogs
    {
        DialogScript script({[](QDialog *d) { d->reject(); }});
        EXPECT_EQ(grid.GetRowObject(2)->EditDialog({}), 3);
        EXPECT_EQ(script.Seen(), QStringList{rowClass});
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

namespace {

// The dialog's way out without a change: Escape, or its "Abbrechen" button.
enum class TCancel { Escape, Button };

void cancelDialog(QDialog *d, TCancel How)
{
    if (How == TCancel::Escape) {
        QWidget *target = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(target, Qt::Key_Escape);
    } else {
        QAbstractButton *cancel = nullptr;
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text().remove(u'&') == u"Abbrechen"_s && b->isVisible())
                cancel = b;
        ASSERT_NE(cancel, nullptr) << d->metaObject()->className();
        cancel->click();
    }
    if (d->isVisible()) {
        ADD_FAILURE() << d->metaObject()->className() << " stays open";
        d->reject();
    }
}

} // namespace

// Every dialog of the host opened by its command (a menu entry or a double click on a marker
// or a heading) and cancelled, by Escape or by "Abbrechen", leaves the report as it was: no
// undo step ("Rückgängig" stays grey) and no change (opening another report asks nothing).
TEST_F(SarveloSettingsTest, EveryDialogCancelledByItsCommandLeavesNoUndoStepAndNoChange)
{
    TfMainSarvelo w;
    w.resize(1000, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    TBalanceGrid &grid = w.Grid();
    // a report with a row of every kind a user places and a column of every kind, each
    // inserted through its menu entry with its dialog confirmed as it opens
    for (const char *menu : {"mInsertRow", "mInsertColumn"}) {
        auto *m = w.findChild<QMenu *>(QString::fromLatin1(menu));
        ASSERT_NE(m, nullptr) << menu;
        for (QAction *a : m->actions()) {
            DialogScript script({[](QDialog *d) {
                d->accept();
                EXPECT_FALSE(d->isVisible()) << d->metaObject()->className();
                if (d->isVisible())
                    d->reject();
            }});
            a->trigger();
        }
    }
    const QString file = QDir(folder).absoluteFilePath(u"Alle Arten.bpr"_s);
    ASSERT_TRUE(w.FileSaveAs(file));
    ASSERT_TRUE(w.FileOpen(file));
    ASSERT_GE(grid.RowCount(), 20);
    ASSERT_GE(grid.ColCount(), 10);
    QAction *undo = action(w, u"acUndo"_s);
    ASSERT_FALSE(grid.CanUndo());
    ASSERT_FALSE(grid.Changed());

    struct TCase
    {
        QString what;
        std::function<void()> open;
    };
    std::vector<TCase> cases;
    const auto atCell = [&grid](int ACol, int ARow) {
        grid.SetCol(ACol);
        grid.SetRow(ARow);
    };
    for (int r = 1; r < grid.RowCount(); ++r) {
        const QString kind = rowDialogClass(*grid.GetRowObject(r));
        if (kind.isEmpty())
            continue; // a page break or a blank row opens nothing
        cases.push_back({u"Zeile bearbeiten: "_s + kind, [&, r] {
                             atCell(1, r);
                             action(w, u"acEditRow"_s)->trigger();
                         }});
        cases.push_back({u"Doppelklick auf die Zeile: "_s + kind, [&, r] {
                             atCell(1, r);
                             Q_EMIT w.View()->RowEditRequested(r);
                         }});
    }
    int percent = -1;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const QString kind = columnDialogClass(*grid.GetColObject(c));
        if (kind == u"TfColObjPercent"_s)
            percent = c;
        if (kind.isEmpty())
            continue; // a line or a page break opens nothing
        cases.push_back({u"Spalte bearbeiten: "_s + kind, [&, c] {
                             atCell(c, 1);
                             action(w, u"acEditColumn"_s)->trigger();
                         }});
        cases.push_back({u"Doppelklick auf die Überschrift: "_s + kind, [&, c] {
                             atCell(c, 1);
                             Q_EMIT w.View()->ColumnEditRequested(c);
                         }});
    }
    ASSERT_GT(percent, 0);
    const int dataRow = 2;
    for (const QString &name : {u"acReportSettings"_s, u"acPrintOptions"_s, u"acExpandOptions"_s,
                                u"acRowProperties"_s, u"acSortRows"_s, u"acDeleteAccount"_s,
                                u"acNote"_s, u"acThresholds"_s, u"acReferenceRow"_s}) {
        cases.push_back({name, [&, name] {
                             atCell(name == u"acReferenceRow"_s ? percent : 2, dataRow);
                             action(w, name)->trigger();
                         }});
    }
    for (const TCase &c : cases) {
        for (const TCancel how : {TCancel::Escape, TCancel::Button}) {
            SCOPED_TRACE((c.what + (how == TCancel::Escape ? u" (Esc)"_s : u" (Abbrechen)"_s))
                             .toStdString());
            {
                DialogScript script({[how](QDialog *d) { cancelDialog(d, how); }});
                c.open();
                EXPECT_EQ(script.Seen().size(), 1) << script.Seen().join(u", "_s).toStdString();
            }
            EXPECT_FALSE(grid.CanUndo());
            EXPECT_FALSE(undo->isEnabled());
            EXPECT_FALSE(grid.Changed());
            if (grid.CanUndo() || grid.Changed()) {
                // the next case starts from the report as it was
                SetGridChanged(grid, false);
                ASSERT_TRUE(w.FileOpen(file));
            }
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// A row or a column inserted through "Zeile einfügen" or "Spalte einfügen" whose dialog is
// cancelled, by Escape or by "Abbrechen", is not inserted: the report, its undo and redo
// steps, its changed flag and the current cell stay as they were. A dialog that saved the new
// row and went on to the next one keeps it.
TEST_F(SarveloSettingsTest, ACancelledInsertInsertsNothing)
{
    TfMainSarvelo w;
    w.resize(1000, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    TBalanceGrid &grid = w.Grid();
    ASSERT_TRUE(w.FileOpen(files.at(0)));
    ASSERT_GE(grid.RowCount(), 5);
    ASSERT_GE(grid.ColCount(), 3);
    // a step to undo and one to redo
    for (int step = 0; step < 2; ++step) {
        const TBalanceUndoStep undo(grid);
        grid.SetRow(2);
        grid.InsertRow(true);
    }
    ASSERT_TRUE(grid.Undo());
    const int undoSteps = grid.UndoCount();
    ASSERT_EQ(grid.RedoCount(), 1);
    grid.SetCol(2);
    grid.SetRow(3);
    const TBalanceViewState view = grid.ViewState();
    const bool changed = grid.Changed();
    const int rows = grid.RowCount();
    const int cols = grid.ColCount();
    const QByteArray report = grid.UndoSnapshotNow().Bytes();

    // nothing to cancel where nothing opens
    const QStringList withoutDialog = {u"acInsertRow_ptSpace"_s, u"acInsertRow_ptFF"_s,
                                       u"acInsertColumn_TColObjLine"_s,
                                       u"acInsertColumn_TColObjFF"_s};
    int cancelled = 0;
    for (const char *menu : {"mInsertRow", "mInsertColumn"}) {
        auto *m = w.findChild<QMenu *>(QString::fromLatin1(menu));
        ASSERT_NE(m, nullptr) << menu;
        for (QAction *a : m->actions()) {
            if (withoutDialog.contains(a->objectName()))
                continue;
            for (const TCancel how : {TCancel::Escape, TCancel::Button}) {
                SCOPED_TRACE(
                    (a->objectName() + (how == TCancel::Escape ? u" (Esc)"_s : u" (Abbrechen)"_s))
                        .toStdString());
                {
                    DialogScript script({[how](QDialog *d) { cancelDialog(d, how); }});
                    a->trigger();
                    EXPECT_EQ(script.Seen().size(), 1);
                }
                EXPECT_EQ(grid.RowCount(), rows);
                EXPECT_EQ(grid.ColCount(), cols);
                EXPECT_EQ(grid.UndoSnapshotNow().Bytes(), report) << "the report changed";
                EXPECT_EQ(grid.UndoCount(), undoSteps);
                EXPECT_EQ(grid.RedoCount(), 1);
                EXPECT_TRUE(action(w, u"acRedo"_s)->isEnabled());
                EXPECT_EQ(grid.Changed(), changed);
                EXPECT_TRUE(grid.ViewState() == view);
                ++cancelled;
            }
        }
    }
    EXPECT_EQ(cancelled, 2 * (19 + 9));

    // saved and on to the next row, whose dialog is cancelled: the new row stays, one step
    {
        DialogScript script({[](QDialog *d) { click(d, u"sbNextLine"_s); },
                             [](QDialog *d) { cancelDialog(d, TCancel::Escape); }});
        action(w, u"acInsertRow_ptAccount"_s)->trigger();
        EXPECT_EQ(script.Seen().size(), 2);
    }
    EXPECT_EQ(grid.RowCount(), rows + 1);
    EXPECT_EQ(grid.GetRowObject(4)->PanelType(), BalanceRowDefs::ptAccount);
    EXPECT_EQ(grid.UndoCount(), undoSteps + 1);
    EXPECT_TRUE(grid.Changed());
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// The entries of "Zeile einfügen" and "Spalte einfügen" each have a letter of their own, and
// the dialog a new column opens is titled as its entry (no two entries open dialogs of one
// title).
TEST_F(SarveloSettingsTest, TheInsertEntriesHaveLettersAndTheirDialogsTheirTitles)
{
    TfMainSarvelo w;
    w.show();
    for (const char *name : {"mInsertRow", "mInsertColumn"}) {
        auto *menu = w.findChild<QMenu *>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_FALSE(acceleratorLetter(menu->title()).isNull());
        for (QAction *a : menu->actions())
            EXPECT_FALSE(acceleratorLetter(a->text()).isNull()) << a->text().toStdString();
        EXPECT_TRUE(sharedLetters(menu->title(), menu->actions()).isEmpty())
            << sharedLetters(menu->title(), menu->actions()).join(u'\n').toStdString();
    }
    QMap<QString, QString> titleOf;
    for (QAction *a : w.findChild<QMenu *>(u"mInsertColumn"_s)->actions()) {
        QString title;
        DialogScript script({[&title](QDialog *d) {
            title = d->windowTitle();
            d->reject();
        }});
        a->trigger();
        if (!title.isEmpty())
            titleOf.insert(a->text().remove(u'&').remove(u"..."_s), title);
    }
    EXPECT_EQ(titleOf.value(u"Differenz"_s), u"Differenz"_s);
    EXPECT_EQ(titleOf.value(u"Rechenspalte"_s), u"Rechenspalte"_s);
    QStringList titles = titleOf.values();
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), titleOf.size()) << titleOf.values().join(u", "_s).toStdString();
}

// The text export and the workbook's "Speichern unter" (no program opens workbooks here) both
// start in the reports folder: the report's own, and for a new report the last one's.
TEST_F(SarveloWindowTest, TheTextExportAndTheWorkbookStartInTheReportsFolder)
{
    const TSpreadsheetOpener before = SetSpreadsheetOpener([](const QString &) { return false; });
    const auto restore = qScopeGuard([&before] { SetSpreadsheetOpener(before); });
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    const QString reports = QFileInfo(files.at(1)).absolutePath();
    for (const bool fresh : {false, true}) {
        if (fresh)
            action(w, u"acNew"_s)->trigger();
        for (const QString &name : {u"acExport"_s, u"acExcel"_s}) {
            SCOPED_TRACE((name + (fresh ? u" (neuer Bericht)"_s : QString())).toStdString());
            Responder().Reset();
            // values not computed: sent as they are
            Responder().answers << mrNo;
            action(w, name)->trigger();
            ASSERT_EQ(Responder().fileRequests.size(), 1);
            EXPECT_EQ(QDir(Responder().fileRequests.first().initialDir).absolutePath(), reports);
        }
    }
    Responder().Reset();
}

TEST_F(SarveloWindowTest, PrintPreviewPrintAndTextExport)
{
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    for (const QString &name : {u"acPrintPreview"_s, u"acPrint"_s, u"acExport"_s, u"acExcel"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(action(w, name), nullptr);
    }
    EXPECT_EQ(action(w, u"acPrintPreview"_s)->text(), u"Seiten&ansicht..."_s);
    EXPECT_EQ(action(w, u"acPrint"_s)->shortcut(), QKeySequence(QKeySequence::Print));

    // the report is not computed (no database here): each command asks first, answered
    // "Nein" (as it is)
    const auto asIs = [] { Responder().answers << mrNo; };
    const auto expectAsked = [](const QString &command) {
        ASSERT_FALSE(Responder().messages.isEmpty());
        EXPECT_TRUE(Responder().messages.takeFirst().text.startsWith(
            command + u": Der Bericht ist nicht neu berechnet"_s));
    };

    // the text export: the file named in the save dialog
    const QString text = QDir(folder).absoluteFilePath(u"GuV.txt"_s);
    Responder().fileAnswers << text;
    asIs();
    action(w, u"acExport"_s)->trigger();
    expectAsked(u"Exportieren als Text"_s);
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().fileRequests.at(0).title, u"Exportieren als Text"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString exported = QString::fromLatin1(file.readAll()); // Windows-1252
    EXPECT_TRUE(exported.contains(u"\"Umsatzerlöse\""_s)) << exported.toStdString();
    EXPECT_TRUE(exported.contains(u"\r\n"_s));
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    // a folder that does not exist: a German message, the program goes on
    Responder().fileAnswers << QDir(folder).absoluteFilePath(u"fehlt/GuV.txt"_s);
    asIs();
    action(w, u"acExport"_s)->trigger();
    expectAsked(u"Exportieren als Text"_s);
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages.at(0).text.contains(u"fehlt"_s))
        << Responder().Texts().join(u'\n').toStdString();

    // printing asks for the print options and the printer first: cancelled, nothing printed;
    // confirmed, printed
    const QString pdf = QDir(folder).absoluteFilePath(u"GuV.pdf"_s);
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);
    const auto options = [](QDialog *d) { click(d, u"btOK"_s); };
    Responder().Reset();
    {
        DialogScript script({options});
        asIs();
        action(w, u"acPrint"_s)->trigger();
        expectAsked(u"Drucken"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    Responder().printerAnswers << true;
    {
        DialogScript script({options});
        asIs();
        action(w, u"acPrint"_s)->trigger();
        expectAsked(u"Drucken"_s);
        EXPECT_EQ(script.Seen(), QStringList{u"TfBalancePrintOptions"_s});
    }
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 500);

    // the preview opens on the same pages, after the print options
    {
        DialogScript script({options, [](QDialog *d) { d->reject(); }});
        asIs();
        action(w, u"acPrintPreview"_s)->trigger();
        expectAsked(u"Seitenansicht"_s);
        EXPECT_EQ(script.Seen(), (QStringList{u"TfBalancePrintOptions"_s, u"TfPrintPreview"_s}));
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

} // namespace

TEST_F(SarveloWindowTest, TheWindowShowsTheCalculationsMessagesAndTheWaitCursorWhileItRuns)
{
    TfMainSarvelo w;
    w.FileNew();
    TBalanceGrid &grid = w.Grid();
    // the heading row and one account row, the caption column and the data column
    grid.SetRowCount(3);
    grid.SetColCount(3);
    auto account = std::make_unique<TRowObject>(&grid);
    account->SetPanelType(BalanceRowDefs::ptAccount);
    grid.SetRowObject(2, std::move(account));
    auto owned = std::make_unique<TCursorColumn>(&grid, 2);
    TCursorColumn *column = owned.get();
    grid.SetColObject(2, std::move(owned));
    const QString failure = u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle "
                            u"[Testquelle].\r\nVerbindung verloren"_s;
    const struct Case
    {
        const char *name;
        QString errorText;
        bool failing;
        QStringList texts;
        bool asked; // the column was asked for values
    } cases[] = {
        {"a column not ready",
         u"Spalte Ist: kein Zeitraum"_s,
         false,
         {u"Spalte Ist: kein Zeitraum\r\n"_s},
         false},
        {"a failed source", QString(), true, {failure}, true},
        {"completed", QString(), false, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Responder().Reset();
        column->ErrorText = c.errorText;
        column->Failing = c.failing;
        column->WaitCursor.clear();
        TCursorAtMessages cursors;
        action(w, u"acRecalculate"_s)->trigger();
        EXPECT_EQ(Responder().Texts(), c.texts);
        for (const auto &shown : std::as_const(Responder().messages))
            EXPECT_EQ(shown.type, mtError);
        // asked (for the heading row and the account row) under the wait cursor
        EXPECT_EQ(!column->WaitCursor.isEmpty(), c.asked);
        EXPECT_FALSE(column->WaitCursor.contains(false));
        // the messages come after the run, with the normal cursor
        EXPECT_EQ(cursors.WaitCursor, QList<bool>(c.texts.size(), false));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// The user's cancel of a running calculation, the progress display's answer, stops the run
// after the cell it computes, through the grid's one way to cancel; the window has no key of
// its own for it (its keys wait while a run goes). The window's commands follow the grid's
// running state, also while a run goes that the window did not start.
TEST_F(SarveloWindowTest, TheUsersCancelStopsARunningCalculationAndTheCommandsFollowTheGrid)
{
    TfMainSarvelo w;
    w.FileNew();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TBalanceGrid &grid = w.Grid();
    // the heading row and two account rows, the caption column and the data column
    grid.SetRowCount(4);
    grid.SetColCount(3);
    for (int r : {2, 3}) {
        auto account = std::make_unique<TRowObject>(&grid);
        account->SetPanelType(BalanceRowDefs::ptAccount);
        grid.SetRowObject(r, std::move(account));
    }
    auto owned = std::make_unique<TCursorColumn>(&grid, 2);
    TCursorColumn *column = owned.get();
    grid.SetColObject(2, std::move(owned));
    EXPECT_EQ(w.findChild<QAction *>(u"acCancelCalculation"_s), nullptr);
    for (const QAction *a : w.findChildren<QAction *>())
        EXPECT_NE(a->shortcut(), QKeySequence(Qt::Key_Escape)) << a->objectName().toStdString();
    TestSupport::ProgressLog progress;
    const struct Case
    {
        const char *name;
        bool byWindow; // F9, or a run of the grid's own
        bool cancel;
    } cases[] = {
        {"F9, cancelled", true, true},
        {"F9 to its end", true, false},
        {"the grid's own run, cancelled", false, true},
        {"the grid's own run to its end", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int r : {2, 3})
            MarkExecuted(*grid.GetRowObject(r), false);
        int asked = 0;
        QList<bool> opening, saving;
        column->Asked = [&] {
            ++asked;
            opening << action(w, u"acOpen"_s)->isEnabled();
            saving << action(w, u"acSave"_s)->isEnabled();
            progress.cancelled = c.cancel;
        };
        progress.log.clear();
        if (c.byWindow)
            action(w, u"acRecalculate"_s)->trigger();
        else
            grid.UpdateGridData();
        column->Asked = nullptr;
        progress.cancelled = false;

        // one value when cancelled at the first, else one per row
        EXPECT_EQ(asked, c.cancel ? 1 : grid.RowCount() - 1);
        EXPECT_EQ(opening, QList<bool>(asked, false));
        EXPECT_EQ(saving, QList<bool>(asked, false));
        // the run's own display, opened and closed once
        EXPECT_EQ(progress.log.size(), 2) << progress.log.join(u'|').toStdString();
        EXPECT_EQ(progress.log.value(1), u"Ende"_s);
        for (int r : {2, 3})
            EXPECT_EQ(grid.GetRowObject(r)->Executed(), !c.cancel) << r;
        EXPECT_FALSE(grid.Calculating());
        EXPECT_TRUE(action(w, u"acOpen"_s)->isEnabled());
        EXPECT_TRUE(action(w, u"acSave"_s)->isEnabled());
    }
}

// The program's progress window on F9: a run of half a second or more of the platform clock
// shows it, painted over the host window before the run goes on (the value asked next stands
// for a read that blocks), active, with the button and Escape that stop the run at its next
// cell; then it goes and the host window has the focus again. A shorter run shows nothing and
// leaves the focus where it is.
TEST_F(SarveloWindowTest, ALongCalculationShowsItsWindowOverTheHostAndStopsAtItsCancel)
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    const auto restore = qScopeGuard([&] { Platform::SetProgressSinkFactory(previous); });
    InstallUpdateProgressSink();
    TfMainSarvelo w;
    w.FileNew();
    w.resize(900, 500);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TBalanceGrid &grid = w.Grid();
    // the heading row and ten account rows, the caption column and the data column
    constexpr int Rows = 12;
    grid.SetRowCount(Rows);
    grid.SetColCount(3);
    for (int r = 2; r < Rows; ++r) {
        auto account = std::make_unique<TRowObject>(&grid);
        account->SetPanelType(BalanceRowDefs::ptAccount);
        grid.SetRowObject(r, std::move(account));
    }
    auto owned = std::make_unique<TCursorColumn>(&grid, 2);
    TCursorColumn *column = owned.get();
    grid.SetColObject(2, std::move(owned));
    TestSupport::SteppedClock clock;
    enum class TStop { None, Button, Escape };
    const struct Case
    {
        const char *name;
        int msPerValue; // how long each value takes on the platform clock
        TStop stop;
    } cases[] = {
        {"a short run", TfUpdateProgress::ShowDelayMs / (Rows - 1), TStop::None},
        {"a long run to its end", 200, TStop::None},
        {"a long run stopped by the button", 200, TStop::Button},
        {"a long run stopped by Escape", 200, TStop::Escape},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int r = 2; r < Rows; ++r)
            MarkExecuted(*grid.GetRowObject(r), false);
        TestSupport::ProgressWindowSpy spy;
        int asked = 0;
        int heldAt = 0; // the value asked first with the window shown
        bool hostKeptFocus = true;
        struct
        {
            QImage onScreen, drawn;
            QPoint centre;
            QWindow *over = nullptr;
            bool button = false;
            bool active = false;
        } held;
        column->Asked = [&] {
            ++asked;
            if (TfUpdateProgress *shown = TestSupport::ShownProgressWindow()) {
                if (!heldAt) {
                    heldAt = asked;
                    held.onScreen = TestSupport::OnScreen(*shown);
                    held.drawn = TestSupport::Drawn(*shown);
                    held.centre = shown->geometry().center();
                    held.over = shown->windowHandle()->transientParent();
                    held.button = shown->btCancel()->isVisible();
                    held.active = QApplication::activeWindow() == shown;
                    if (c.stop == TStop::Button)
                        TestSupport::QueueClick(*shown->btCancel());
                    if (c.stop == TStop::Escape)
                        TestSupport::QueueKey(*shown, Qt::Key_Escape);
                    // the run lets events through at most every 25 ms: the next such pass
                    // comes before it asks whether to stop, and must not drop the input
                    QThread::msleep(30);
                }
            } else {
                hostKeptFocus = hostKeptFocus && QApplication::activeWindow() == &w;
            }
            clock.Advance(c.msPerValue);
        };
        action(w, u"acRecalculate"_s)->trigger();
        column->Asked = nullptr;
        QCoreApplication::processEvents();

        EXPECT_EQ(TestSupport::ShownProgressWindow(), nullptr);
        EXPECT_EQ(QApplication::activeWindow(), &w);
        if (c.msPerValue * (Rows - 1) <= TfUpdateProgress::ShowDelayMs) {
            EXPECT_EQ(spy.shown, 0);
            EXPECT_EQ(heldAt, 0);
            EXPECT_TRUE(hostKeptFocus);
            EXPECT_EQ(asked, Rows - 1);
            continue;
        }
        // shown at the first cell after the half second (three values took 600 ms), and on
        // the screen at the next value
        EXPECT_EQ(spy.shown, 1);
        EXPECT_EQ(heldAt, 4);
        EXPECT_FALSE(held.onScreen.isNull()) << "never painted";
        EXPECT_TRUE(held.onScreen == held.drawn);
        EXPECT_EQ(held.centre, w.frameGeometry().center());
        EXPECT_EQ(held.over, w.windowHandle());
        EXPECT_TRUE(held.button);
        EXPECT_TRUE(held.active);
        // stopped before the next value (the rows after it not computed), or to the end
        EXPECT_EQ(asked, c.stop == TStop::None ? Rows - 1 : heldAt);
        for (int r = 2; r < Rows; ++r)
            EXPECT_EQ(grid.GetRowObject(r)->Executed(), c.stop == TStop::None || r <= heldAt) << r;
        EXPECT_FALSE(grid.Calculating());
        EXPECT_TRUE(action(w, u"acRecalculate"_s)->isEnabled());
    }
}

// An undo and a redo of a large report write the report shown into one snapshot and read the
// other: half a second after the key the progress window shows, saying what it does (without a
// cancel: neither stops halfway), and goes when the report is back; a small report's shows
// nothing. The clock moves on each time it is read.
TEST_F(SarveloWindowTest, AnUndoOrRedoOfALargeReportShowsTheProgressWindowAfterHalfASecond)
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    const auto restore = qScopeGuard([&] { Platform::SetProgressSinkFactory(previous); });
    InstallUpdateProgressSink();
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TBalanceGrid &grid = w.Grid();
    for (const int rows : {8, 400}) {
        SCOPED_TRACE(rows);
        BuildBalanceSampleSheet(grid, {.Rows = rows, .Cols = 8, .FontFamily = {}});
        grid.ClearUndo();
        grid.SelectRows(3);
        action(w, u"acDeleteRows"_s)->trigger();
        ASSERT_EQ(grid.UndoCount(), 1);
        const int rowsLeft = grid.RowCount();
        TestSupport::SteppedClock clock(10);
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(redo ? "redo" : "undo");
            TestSupport::ProgressWindowSpy spy;
            qint64 shownAt = -1;
            QString text;
            bool cancel = true;
            TEventSpy shows([&](QObject *receiver, QEvent *event) {
                auto *window = qobject_cast<TfUpdateProgress *>(receiver);
                if (!window || event->type() != QEvent::Show || shownAt >= 0)
                    return;
                shownAt = clock.Ticks();
                text = window->lbText()->text();
                cancel = window->btCancel()->isVisible();
            });
            const qint64 keyAt = clock.Ticks();
            action(w, redo ? u"acRedo"_s : u"acUndo"_s)->trigger();
            QCoreApplication::processEvents();

            EXPECT_EQ(grid.RowCount(), redo ? rowsLeft : rowsLeft + 1);
            EXPECT_EQ(TestSupport::ShownProgressWindow(), nullptr);
            if (rows < 10) {
                EXPECT_EQ(spy.shown, 0);
                continue;
            }
            EXPECT_EQ(spy.shown, 1);
            EXPECT_GE(shownAt - keyAt, TfUpdateProgress::ShowDelayMs);
            EXPECT_LT(shownAt - keyAt, TfUpdateProgress::ShowDelayMs + 50);
            EXPECT_EQ(text, redo ? u"Wiederherstellen..."_s : u"Rückgängig..."_s);
            EXPECT_FALSE(cancel);
            EXPECT_EQ(QApplication::activeWindow(), &w);
        }
    }
}

// What the run's window names as the step under way, in the order of the run.
const QString SnapshotStep = u"Sichere den Stand für Rückgängig..."_s;
const QStringList CalculationSteps = {SnapshotStep,
                                      u"Berechne manuelle Spalten..."_s,
                                      u"Lese die Daten..."_s,
                                      u"Berechne Gewinn- und Verlustzeilen..."_s,
                                      u"Berechne Formelzeilen und Summen..."_s,
                                      u"Berechne Formelspalten..."_s,
                                      u"Berechne Summen der Formelspalten..."_s,
                                      u"Berechne abhängige Formelzeilen..."_s,
                                      u"Berechne Differenzspalten..."_s,
                                      u"Berechne Prozentspalten..."_s};

// F9 on a sheet whose time goes into its formulas, with the platform clock moving on each time
// the run looks at it. The window shows half a second after the key, while the run takes its undo
// snapshot, names each step as it comes and moves its bar by each step's share of the whole. The
// cancel pressed in any step (the snapshot included) stops the run in that step: every column not
// current and one undo step, which brings back the values before; stopped in its snapshot, the
// run has written nothing and leaves no undo step. The status line says that the calculation
// was stopped, and that the values are not current where they are not.
TEST_F(SarveloWindowTest, ACalculationOfFormulasStopsInEveryStepAtTheWindowsCancel)
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    const auto restore = qScopeGuard([&] { Platform::SetProgressSinkFactory(previous); });
    InstallUpdateProgressSink();
    TfMainSarvelo w;
    w.FileNew();
    w.resize(900, 500);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TBalanceGrid &grid = w.Grid();
    BuildBalanceFormulaSheet(grid, {});
    // every look at the clock finds 10 ms gone: the run asks at every cell
    TestSupport::SteppedClock clock(10);
    const auto values = [&grid] {
        QList<double> all;
        for (int r = 1; r < grid.RowCount(); ++r)
            for (int c = 2; c < grid.ColCount(); ++c)
                all << (grid.GetCellObject(c, r)->HasValue ? grid.GetCellValue(c, r) : -1e300);
        return all;
    };

    QStringList stops{QString()}; // the first run goes to its end
    stops << CalculationSteps;
    QList<double> computed;
    for (const QString &stop : std::as_const(stops)) {
        SCOPED_TRACE(stop.isEmpty() ? "to its end" : stop.toStdString());
        // what the window showed (its step and the bar) as it painted, when it showed, and the
        // painting after which the cancel was clicked
        QList<QPair<QString, int>> painted;
        qint64 shownAt = -1;
        qsizetype clickedAt = -1;
        TEventSpy spy([&](QObject *receiver, QEvent *event) {
            auto *window = qobject_cast<TfUpdateProgress *>(receiver);
            if (!window)
                return;
            if (event->type() == QEvent::Show && shownAt < 0)
                shownAt = clock.Ticks();
            if (event->type() != QEvent::Paint)
                return;
            const QPair<QString, int> seen{window->lbText()->text(),
                                           window->ProgressBar1()->value()};
            if (painted.isEmpty() || painted.last() != seen)
                painted << seen;
            if (!stop.isEmpty() && clickedAt < 0 && seen.first == stop) {
                TestSupport::QueueClick(*window->btCancel());
                clickedAt = painted.size();
            }
        });
        const QList<double> before = values();
        const int undoSteps = grid.UndoCount();
        const qint64 keyAt = clock.Ticks();
        action(w, u"acRecalculate"_s)->trigger();
        QCoreApplication::processEvents();

        EXPECT_EQ(TestSupport::ShownProgressWindow(), nullptr);
        EXPECT_FALSE(grid.Calculating());
        // half a second after the key, in the undo snapshot
        ASSERT_FALSE(painted.isEmpty());
        EXPECT_GE(shownAt - keyAt, TfUpdateProgress::ShowDelayMs);
        EXPECT_LT(shownAt - keyAt, TfUpdateProgress::ShowDelayMs + 50);
        EXPECT_EQ(painted.first().first, SnapshotStep);
        // the bar moves on with the work, from its first picture on
        EXPECT_LT(painted.first().second, 100);
        for (qsizetype i = 1; i < painted.size(); ++i)
            EXPECT_GE(painted[i].second, painted[i - 1].second) << painted[i].first.toStdString();
        QStringList steps;
        for (const auto &[text, bar] : std::as_const(painted))
            if (!steps.contains(text))
                steps << text;

        if (stop.isEmpty()) {
            // every step named, in its order
            EXPECT_EQ(steps, CalculationSteps) << steps.join(u" | "_s).toStdString();
            EXPECT_GT(painted.last().second, 900);
            EXPECT_FALSE(HasNotCurrentValues(grid));
            // the chain computed: the first account's Ist and its six steps
            EXPECT_DOUBLE_EQ(grid.GetCellValue(8, 2), grid.GetCellValue(2, 2) + 6);
            EXPECT_EQ(w.statusBar()->currentMessage(), QString());
            EXPECT_EQ(grid.UndoCount(), undoSteps + 1);
            computed = values();
            continue;
        }
        // stopped in the step it was clicked in: no later step began
        ASSERT_GT(clickedAt, 0) << "never named";
        for (qsizetype i = clickedAt; i < painted.size(); ++i)
            EXPECT_EQ(painted[i].first, stop);
        EXPECT_EQ(steps.last(), stop);
        EXPECT_LT(painted.last().second, 1000);
        if (stop == SnapshotStep) {
            EXPECT_EQ(grid.UndoCount(), undoSteps);
            EXPECT_EQ(values(), before);
            EXPECT_FALSE(HasNotCurrentValues(grid));
            EXPECT_EQ(w.statusBar()->currentMessage(), Stopped);
            continue;
        }
        EXPECT_EQ(grid.UndoCount(), undoSteps + 1);
        for (int c = 2; c < grid.ColCount(); ++c)
            EXPECT_FALSE(grid.GetColObject(c)->Executed()) << c;
        EXPECT_TRUE(HasNotCurrentValues(grid));
        EXPECT_EQ(w.statusBar()->currentMessage(), StoppedNotCurrent);
        // one undo step: the values computed before, current
        action(w, u"acUndo"_s)->trigger();
        EXPECT_EQ(grid.UndoCount(), undoSteps);
        EXPECT_EQ(values(), computed);
        EXPECT_FALSE(HasNotCurrentValues(grid));
        EXPECT_EQ(w.statusBar()->currentMessage(), QString());
    }
}
