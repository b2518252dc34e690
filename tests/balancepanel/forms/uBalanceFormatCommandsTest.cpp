// The "Format" menu and tool bar of the host window driven by their object names: frames on a
// selection with the frame buttons showing its state, number format, background colour, note,
// traffic-light thresholds, the format painter and a percent column's reference row; saved
// and opened again.

#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "SarveloHostFixture.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestChange.h"
#include "makedemo/DemoBalanceReports.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// Runs format commands on a live report window and checks what they leave in the grid. SetUp opens
// the second demo report in a shown window, and a test then selects cells, triggers an action by
// object name and reads back cell values, undo count and button states. The helpers share the
// window in w and the grid it holds. The selection has to be set before a command is triggered,
// because the command works on it. Dialogs are answered by steps handed to trigger before the
// action runs.
class SarveloFormatTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareSarveloHost();
        folder = FreshDir(u"sarveloformat"_s);
        files = DemoClient::WriteDemoBalanceReports(folder);
        w = std::make_unique<TfMainSarvelo>();
        w->resize(1100, 700);
        w->show();
        ASSERT_TRUE(w->FileOpen(files.at(1)));
        // The tests on this report address rows up to 6 and columns up to 3, counted from 0, hence
        // at least 7 rows and 4 columns. A fatal failure here keeps the test body from running.
        ASSERT_GE(w->Grid().RowCount(), 7);
        ASSERT_GE(w->Grid().ColCount(), 4);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so w may still be null. The tests leave the
        // grid changed, and the flag is cleared before the fixture destroys the window.
        if (w)
            SetGridChanged(w->Grid(), false);
    }

    // A missing action is recorded as a non-fatal failure and returned as null, so a caller that
    // uses the result directly would crash. trigger tests for null first.
    QAction *action(const QString &name)
    {
        auto *a = w->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }

    // Triggers the named action and returns the class names of the dialogs that appeared, in a
    // list that is empty when none did. The script has to exist before the action is triggered,
    // since a modal dialog holds up the call until one of its steps closes it.
    QStringList trigger(const QString &name, QList<DialogScript::Step> steps = {})
    {
        QAction *a = action(name);
        if (!a)
            return {};
        DialogScript script(std::move(steps));
        a->trigger();
        return script.Seen();
    }

    // Gives access to the command object itself, for replacing its colour picker; null if the
    // window has no such child.
    TBalanceFormatCommands *commands()
    {
        return w->findChild<TBalanceFormatCommands *>(u"BalanceFormatCommands"_s);
    }

    // Selects the data cells from (l, t) to (r, b) as a drag would, the current cell at (l, t).
    void select(int l, int t, int r, int b)
    {
        TBalanceGrid &grid = w->Grid();
        grid.SetCol(l);
        grid.SetRow(t);
        // The range is set after the current cell, so that it is what stands at the end whatever
        // moving the cell did to the selection.
        grid.SetSelection(TGridRect{l, t, r, b});
        // The grid was set directly and not through the view, so the signal is sent by hand; the
        // frame buttons are expected to follow it.
        Q_EMIT w->View()->SelectionChanged();
    }

    QString folder;
    // Paths of the demo reports: index 1 is opened by SetUp, index 0 serves as the other report in
    // the painter test.
    QStringList files;
    std::unique_ptr<TfMainSarvelo> w;
};

// Presses OK and makes sure the dialog really closes. If the input is refused the dialog stays
// open, which would leave the triggering call waiting, so the failure is recorded with the
// messages shown and the dialog is rejected.
void confirmDialog(QDialog *d)
{
    click(d, u"btOK"_s);
    if (d->isVisible()) {
        ADD_FAILURE() << d->metaObject()->className()
                      << " stayed open: " << Responder().Texts().join(u" | "_s).toStdString();
        d->reject();
    }
}

} // namespace

TEST_F(SarveloFormatTest, AFormatMenuBeforeTheReportsAndAFormatToolBar)
{
    QStringList menus;
    for (QAction *a : w->menuBar()->actions())
        menus << a->text();
    const qsizetype format = menus.indexOf(u"&Format"_s);
    // Has to be fatal: with -1 for a missing menu, the next check would compare against position 0
    // and could pass by accident.
    ASSERT_GE(format, 0) << menus.join(u", "_s).toStdString();
    EXPECT_EQ(menus.indexOf(u"Be&richt"_s), format + 1);

    auto *bar = w->findChild<QToolBar *>(u"tbFormat"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), u"Format"_s);
    QStringList onBar;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator())
            continue;
        EXPECT_FALSE(a->objectName().isEmpty()) << a->text().toStdString();
        // In a menu text the ampersand marks the shortcut letter; in a tool tip it would be shown
        // as a character.
        EXPECT_FALSE(a->toolTip().contains(u'&')) << a->toolTip().toStdString();
        onBar << a->objectName();
    }
    for (const QString &name :
         {u"acFrameOutline"_s, u"acFrameInner"_s, u"acFrameTop"_s, u"acFrameBottom"_s,
          u"acFrameLeft"_s, u"acFrameRight"_s, u"acFrameNone"_s, u"acBackColor"_s, u"acNote"_s,
          u"acThresholds"_s, u"acCopyFormat"_s})
        EXPECT_TRUE(onBar.contains(name)) << name.toStdString();
    // The number format is a button widget on the bar, so it is looked up as a child and not by an
    // action name.
    EXPECT_NE(bar->findChild<QWidget *>(u"btNumberFormat"_s), nullptr);
    EXPECT_EQ(action(u"acNote"_s)->shortcut(), QKeySequence(u"Shift+F2"_s));
    // every number format of the engine is offered, its example in the menu
    for (int i = 0; i < NumberFormatCount; ++i)
        EXPECT_NE(action(u"acNumberFormat%1"_s.arg(i)), nullptr);
    EXPECT_EQ(action(u"acNumberFormat3"_s)->text(), u"Zahl &ohne Dezimalstellen (1.235)"_s);
    EXPECT_EQ(action(u"acNumberFormat7"_s)->text(), u"Wert &ausblenden"_s);
}

TEST_F(SarveloFormatTest, EachFrameCommandDrawsItsLinesAndItsButtonShowsThem)
{
    TBalanceGrid &grid = w->Grid();
    using K = TBalanceFormatCommands;
    // (2, 3) .. (3, 5): which lines each command draws
    const struct
    {
        QString name;
        K::TFrameKind kind;
        // Line values expected after the command, 3 for a drawn line and 0 for none. innerH stands
        // for the horizontal lines between the rows of the selection, innerV for the vertical ones
        // between its columns.
        int top, bottom, left, right, innerH, innerV;
    } cases[] = {
        {u"acFrameOutline"_s, K::fkOutline, 3, 3, 3, 3, 0, 0},
        {u"acFrameInner"_s, K::fkInner, 0, 0, 0, 0, 3, 3},
        {u"acFrameTop"_s, K::fkTop, 3, 0, 0, 0, 0, 0},
        {u"acFrameBottom"_s, K::fkBottom, 0, 3, 0, 0, 0, 0},
        {u"acFrameLeft"_s, K::fkLeft, 0, 0, 3, 0, 0, 0},
        {u"acFrameRight"_s, K::fkRight, 0, 0, 0, 3, 0, 0},
    };
    // Two columns by three rows, so there are inner lines in both directions, and row 4 is a
    // middle row where left and right lines can be read away from the corners.
    const int l = 2, t = 3, r = 3, b = 5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        select(l, t, r, b);
        const int undo = grid.UndoCount();
        trigger(c.name);
        EXPECT_EQ(grid.UndoCount(), undo + 1) << "one undo step";
        EXPECT_TRUE(grid.Changed());
        EXPECT_EQ(grid.GetFrameTop(l, t), c.top);
        EXPECT_EQ(grid.GetFrameTop(r, t), c.top);
        EXPECT_EQ(grid.GetFrameBottom(l, b), c.bottom);
        EXPECT_EQ(grid.GetFrameLeft(l, 4), c.left);
        EXPECT_EQ(grid.GetFrameRight(r, 4), c.right);
        // Inner lines are read on the cells beside them: the bottom of the first row, the top of
        // the last row and the right side of the left column. For acFrameInner the bottom of (2,
        // 3) is 3 while its top stays 0; for acFrameOutline it is the reverse.
        EXPECT_EQ(grid.GetFrameBottom(l, t), c.innerH);
        EXPECT_EQ(grid.GetFrameTop(r, b), c.innerH);
        EXPECT_EQ(grid.GetFrameRight(l, 4), c.innerV);
        // the button of the command is checked, the others as their lines are
        EXPECT_TRUE(action(c.name)->isChecked());
        // One command can light several buttons. After acFrameOutline the top, bottom, left and
        // right buttons must be checked as well, as their values are 3, and the inner one must
        // not. After acFrameTop the other buttons compared are all off. The outline button is not
        // compared here unless it is the command under test.
        for (const auto &other : cases)
            if (other.name != c.name && other.kind != K::fkOutline)
                EXPECT_EQ(action(other.name)->isChecked(),
                          other.kind == K::fkInner ? c.innerH != 0
                                                   : (other.kind == K::fkTop      ? c.top
                                                      : other.kind == K::fkBottom ? c.bottom
                                                      : other.kind == K::fkLeft   ? c.left
                                                                                  : c.right) != 0)
                    << other.name.toStdString();
        // another cell: the buttons follow the selection
        select(1, 6, 1, 6);
        EXPECT_FALSE(action(c.name)->isChecked());
        select(l, t, r, b);
        EXPECT_TRUE(action(c.name)->isChecked());
        // the checked button takes its lines away again
        trigger(c.name);
        EXPECT_FALSE(action(c.name)->isChecked());
        // These variables just fill the parameters of GetFrameState. What counts is its return
        // value, false once the selection has no lines left.
        int first = 0;
        bool uniform = false, allSet = false;
        EXPECT_FALSE(grid.GetFrameState(TGridRect{l, t, r, b}, 0x3F, first, uniform, allSet));
        // undo brings the lines back in one step, and the button shows them with the repaint
        action(u"acUndo"_s)->trigger();
        // No selection signal is sent after the undo, so the button can catch up only through
        // painting. repaint paints at once, and processEvents delivers what was queued by it.
        w->View()->viewport()->repaint();
        QApplication::processEvents();
        EXPECT_TRUE(action(c.name)->isChecked());
        select(l, t, r, b);
        // Clears the lines that undo brought back, so the next case starts from a selection
        // without frames.
        trigger(u"acFrameNone"_s);
        EXPECT_FALSE(action(c.name)->isChecked());
    }
    // nothing to take away: no undo step
    select(l, t, r, b);
    const int undo = grid.UndoCount();
    trigger(u"acFrameNone"_s);
    EXPECT_EQ(grid.UndoCount(), undo);
}

TEST_F(SarveloFormatTest, FormatColourNoteThresholdsAndThePainterAreKeptOnSaveAndReopen)
{
    TBalanceGrid &grid = w->Grid();
    // the source of the painter: a row of its own look
    TRowObject *source = grid.GetRowObject(2);
    ASSERT_NE(source, nullptr);
    // A copy of the row's font, changed and handed back through SetFont. It stays at hand as the
    // value the painted and the reopened row are compared with.
    QFont font = source->Font();
    font.setBold(true);
    font.setItalic(true);
    source->SetFont(font);
    source->SetColor(0x00C0FF);
    TRowObject *target = grid.GetRowObject(6);
    ASSERT_NE(target, nullptr);
    // Row 6 must look different beforehand, or the later comparison would hold even if the painter
    // did nothing.
    ASSERT_NE(target->Font(), font);

    select(2, 3, 3, 4);
    trigger(u"acFrameOutline"_s);
    int undo = grid.UndoCount();
    trigger(u"acNumberFormat3"_s);
    EXPECT_EQ(grid.UndoCount(), undo + 1);
    // Puts a fixed answer in place of the colour choice, so the command gets its colour without a
    // dialog that the script would have to answer.
    commands()->ColorPicker = [](const QColor &, QWidget *) -> std::optional<QColor> {
        return QColor(0x80, 0xFF, 0x80);
    };
    undo = grid.UndoCount();
    trigger(u"acBackColor"_s);
    EXPECT_EQ(grid.UndoCount(), undo + 1);
    EXPECT_EQ(trigger(u"acThresholds"_s, {[](QDialog *d) {
                          typeInto(d, u"edYellow"_s, u"1000"_s);
                          // The decimal separator is a comma here; the value is read back as
                          // 2500.5 after reopening.
                          typeInto(d, u"edRed"_s, u"2500,5"_s);
                          confirmDialog(d);
                      }}),
              QStringList{u"TfCellThresholds"_s});
    undo = grid.UndoCount();
    EXPECT_EQ(
        trigger(
            u"acNote"_s, {[](QDialog *d) {
                EXPECT_EQ(d->windowTitle(), u"Notiz"_s);
                child<QPlainTextEdit>(d, u"memNote"_s)->setPlainText(u"Zeile eins\nZeile zwei\n"_s);
                confirmDialog(d);
            }}),
        QStringList{u"TfCellNote"_s});
    EXPECT_EQ(grid.UndoCount(), undo + 1);
    // The line break typed at the end is gone from the stored note, while the one between the two
    // lines is kept. The note is read at (2, 3), the current cell of the selection.
    EXPECT_EQ(grid.GetNote(2, 3), u"Zeile eins\nZeile zwei"_s);
    EXPECT_EQ(w->View()->HintText(), QString()); // no hover yet

    // the painter: picked up on row 2, painted on the cell clicked in row 6
    grid.SetCol(1);
    grid.SetRow(2);
    grid.SetSelection(TGridRect{1, 2, 1, 2});
    QAction *painter = action(u"acCopyFormat"_s);
    painter->trigger();
    EXPECT_TRUE(painter->isChecked());
    // The view reports mouse mode 6 while the painter is active and 0 once it has ended.
    EXPECT_EQ(w->View()->MouseMode(), 6);
    EXPECT_TRUE(grid.ViewState().CopyingFormat());
    const QPoint at = w->View()->CellRect(2, 6).center();
    // An empty rectangle would mean the cell is not on screen, and the click below would miss it.
    ASSERT_FALSE(w->View()->CellRect(2, 6).isEmpty());
    undo = grid.UndoCount();
    // Mouse events go to the viewport, whose coordinates the cell rectangle is used in. Keys, in
    // contrast, are sent to the view itself.
    QTest::mousePress(w->View()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w->View()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(grid.UndoCount(), undo + 1);
    // The row object is fetched again instead of using target, so the check does not depend on the
    // painter keeping the same object. The click hit a single cell, yet font and colour of the row
    // are taken over, together in one undo step.
    EXPECT_EQ(grid.GetRowObject(6)->Font(), font);
    EXPECT_EQ(grid.GetRowObject(6)->Color(), 0x00C0FF);
    EXPECT_FALSE(painter->isChecked());
    EXPECT_EQ(w->View()->MouseMode(), 0);
    EXPECT_FALSE(grid.ViewState().CopyingFormat());

    const QString copy = QDir(folder).absoluteFilePath(u"Formatiert.bpr"_s);
    ASSERT_TRUE(w->FileSaveAs(copy));
    // Covers the whole test up to here: neither the commands nor the save may have shown a
    // message.
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    // A second window that knows the report just from the file, so the values below must have been
    // written and read back.
    TfMainSarvelo reopened;
    ASSERT_TRUE(reopened.FileOpen(copy));
    TBalanceGrid &again = reopened.Grid();
    for (int r = 3; r <= 4; ++r)
        for (int c = 2; c <= 3; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
            EXPECT_EQ(again.GetNumberFormat(c, r), 3);
            EXPECT_EQ(again.GetBackColor(c, r), QColorToColor(QColor(0x80, 0xFF, 0x80)));
            EXPECT_DOUBLE_EQ(again.GetYellowThreshold(c, r), 1000);
            EXPECT_DOUBLE_EQ(again.GetRedThreshold(c, r), 2500.5);
        }
    EXPECT_EQ(again.GetNote(2, 3), u"Zeile eins\nZeile zwei"_s);
    EXPECT_EQ(again.GetFrameTop(2, 3), 3);
    EXPECT_EQ(again.GetFrameRight(3, 4), 3);
    EXPECT_EQ(again.GetRowObject(6)->Font(), font);
    EXPECT_EQ(again.GetRowObject(6)->Color(), 0x00C0FF);
    // the frame state shown is the one read
    again.SetCol(2);
    again.SetRow(3);
    again.SetSelection(TGridRect{2, 3, 3, 4});
    // The select helper works on the fixture's window, so here the selection and its signal are
    // set by hand for the second one.
    Q_EMIT reopened.View()->SelectionChanged();
    EXPECT_TRUE(reopened.findChild<QAction *>(u"acFrameOutline"_s)->isChecked());
    EXPECT_FALSE(reopened.findChild<QAction *>(u"acFrameInner"_s)->isChecked());
}

TEST_F(SarveloFormatTest, ThePainterEndsByEscapeByItsButtonAndWithItsReport)
{
    TBalanceGrid &grid = w->Grid();
    grid.SetCol(2);
    grid.SetRow(3);
    QAction *painter = action(u"acCopyFormat"_s);
    painter->trigger();
    ASSERT_TRUE(grid.ViewState().CopyingFormat());
    QTest::keyClick(w->View(), Qt::Key_Escape);
    EXPECT_EQ(w->View()->MouseMode(), 0);
    EXPECT_FALSE(grid.ViewState().CopyingFormat());
    EXPECT_FALSE(painter->isChecked());
    // the button again ends it too
    painter->trigger();
    ASSERT_TRUE(grid.ViewState().CopyingFormat());
    painter->trigger();
    EXPECT_FALSE(grid.ViewState().CopyingFormat());
    EXPECT_EQ(w->View()->MouseMode(), 0);
    // Picking up a format and dropping it again must not mark the report as changed.
    EXPECT_FALSE(grid.Changed());

    // another report opened meanwhile: the click paints nothing and ends the painter
    TRowObject *source = grid.GetRowObject(2);
    source->SetColor(0x00C0FF);
    // SetColor above altered the report directly; the flag is cleared so that FileOpen below meets
    // an unchanged one.
    SetGridChanged(grid, false);
    grid.SetCol(1);
    grid.SetRow(2);
    painter->trigger();
    ASSERT_TRUE(grid.ViewState().CopyingFormat());
    ASSERT_TRUE(w->FileOpen(files.at(0)));
    const QPoint at = w->View()->CellRect(1, 3).center();
    // Font and colour are taken after the new report is open, as the state the click must leave
    // alone. The grid reference is still used after FileOpen, whereas source belongs to the
    // earlier report and is not touched again.
    const QFont font = grid.GetRowObject(3)->Font();
    const TColor colour = grid.GetRowObject(3)->Color();
    QTest::mousePress(w->View()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w->View()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(grid.ViewState().CopyingFormat());
    EXPECT_FALSE(painter->isChecked());
    EXPECT_EQ(w->View()->MouseMode(), 0);
    EXPECT_EQ(grid.GetRowObject(3)->Font(), font);
    EXPECT_EQ(grid.GetRowObject(3)->Color(), colour);
    EXPECT_FALSE(grid.Changed());
}

TEST_F(SarveloFormatTest, ThresholdsTheLightCannotShowAreRefusedNamingTheField)
{
    TBalanceGrid &grid = w->Grid();
    select(2, 3, 2, 3);
    const struct
    {
        QString yellow, red, message;
    } refused[] = {
        {u"abc"_s, u"5"_s, u"Gelb ab: \"abc\" ist keine Zahl."_s},
        {u"5"_s, u"1,2,3"_s, u"Rot ab: \"1,2,3\" ist keine Zahl."_s},
        {u"0"_s, u"5"_s, u"Gelb ab: Die Ampel braucht beide Schwellen"_s},
        {u"5"_s, u""_s, u"Rot ab: Die Ampel braucht beide Schwellen"_s},
        {u"7"_s, u"7"_s, u"Rot ab: Die Schwelle ist gleich der gelben"_s},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        // Messages add up across the passes, so they are cleared to let the count of one below
        // hold for each case.
        Responder().Reset();
        bool stayedOpen = false;
        trigger(u"acThresholds"_s, {[&](QDialog *d) {
                    typeInto(d, u"edYellow"_s, c.yellow);
                    typeInto(d, u"edRed"_s, c.red);
                    // OK is pressed directly and not through confirmDialog, which would report a
                    // dialog staying open as a failure. Visibility is noted before reject closes
                    // it.
                    click(d, u"btOK"_s);
                    stayedOpen = d->isVisible();
                    d->reject();
                }});
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(Responder().messages.size(), 1);
        EXPECT_TRUE(Responder().messages.at(0).text.startsWith(c.message))
            << Responder().messages.at(0).text.toStdString();
        // A refused input must not be stored in part: in the case of 5 and an empty field, the
        // valid 5 must not reach the grid either.
        EXPECT_EQ(grid.GetYellowThreshold(2, 3), 0);
        EXPECT_EQ(grid.GetRedThreshold(2, 3), 0);
    }
    // both 0 switch the light off again
    grid.SetYellowThreshold(2, 3, 10);
    grid.SetRedThreshold(2, 3, 5);
    // The values were set on the grid directly and are not 0, so zeros afterwards prove that the
    // dialog wrote them. A single 0 is refused above, but the pair is accepted.
    trigger(u"acThresholds"_s, {[](QDialog *d) {
                typeInto(d, u"edYellow"_s, u"0"_s);
                typeInto(d, u"edRed"_s, u"0"_s);
                confirmDialog(d);
            }});
    EXPECT_EQ(grid.GetYellowThreshold(2, 3), 0);
    EXPECT_EQ(grid.GetRedThreshold(2, 3), 0);
}

TEST_F(SarveloFormatTest, APercentColumnShowsValuesOnceItsCellsHaveAReferenceRow)
{
    TBalanceGrid &grid = w->Grid();
    w->FileNew();
    // a caption column, a manual value column "C1" and a percent column over it
    grid.SetColCount(4);
    auto manual = std::make_unique<TColObjManual>(&grid, 2);
    manual->SetCaption(u"Werte"_s);
    manual->SetColumnName(u"C1"_s);
    manual->SetSumsValid(true);
    grid.SetColObject(2, std::move(manual));
    auto percent = std::make_unique<TColObjPercent>(&grid, 3);
    percent->SetCaption(u"Anteil"_s);
    // The percent column refers to its base column by the name given to that one above, not by its
    // index.
    percent->SetColumn(u"C1"_s);
    grid.SetColObject(3, std::move(percent));
    const QStringList captions = {u"Miete"_s, u"Strom"_s, u"Kosten gesamt"_s};
    const QStringList values = {u"300"_s, u"100"_s, u"400"_s};
    // One row more than the captions, because row 0 is the heading; entry i goes to row i + 1.
    grid.SetRowCount(int(captions.size()) + 1);
    for (int i = 0; i < captions.size(); ++i) {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(BalanceRowDefs::ptAccount);
        row->SetCaption(captions.at(i));
        grid.SetRowObject(i + 1, std::move(row));
        grid.SetCells(1, i + 1, captions.at(i));
        grid.SetCells(2, i + 1, values.at(i));
    }
    trigger(u"acRecalculate"_s);
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(grid.Cells(3, r).isEmpty()) << "no reference row, no percentage";

    // outside a percent column the command says why it does nothing
    select(2, 1, 2, 3);
    // The empty list shows that no dialog was opened; the command answers with a message instead.
    EXPECT_EQ(trigger(u"acReferenceRow"_s), QStringList());
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages.at(0).text.startsWith(u"Bezugszeile: "_s));

    select(3, 1, 3, 3);
    const int undo = grid.UndoCount();
    EXPECT_EQ(trigger(u"acReferenceRow"_s, {[](QDialog *d) {
                          auto *combo = child<QComboBox>(d, u"cbRow"_s);
                          // The list starts with an entry for no reference row, followed by the
                          // rows with caption and row number.
                          EXPECT_EQ(entries(combo), (QStringList{u"(keine)"_s, u"Miete (Zeile 1)"_s,
                                                                 u"Strom (Zeile 2)"_s,
                                                                 u"Kosten gesamt (Zeile 3)"_s}));
                          choose(combo, combo->findText(u"Kosten gesamt (Zeile 3)"_s));
                          confirmDialog(d);
                      }}),
              QStringList{u"TfReferenceRow"_s});
    EXPECT_EQ(grid.UndoCount(), undo + 1);
    // The command sets the reference; the percentages appear with the recalculation. With row 3 as
    // the base of 400, the rows give 300 / 400 = 75, 100 / 400 = 25 and 400 / 400 = 100.
    trigger(u"acRecalculate"_s);
    EXPECT_DOUBLE_EQ(grid.GetCellValue(3, 1), 75);
    EXPECT_DOUBLE_EQ(grid.GetCellValue(3, 2), 25);
    EXPECT_DOUBLE_EQ(grid.GetCellValue(3, 3), 100);
    // shown in the cell's number format; a percent format adds the sign
    EXPECT_EQ(grid.Cells(3, 1), u"75,00"_s);
    select(3, 1, 3, 3);
    trigger(u"acNumberFormat4"_s);
    EXPECT_EQ(grid.Cells(3, 1), u"75,00 %"_s);
    // The one message is still the refusal outside the percent column; nothing after it may have
    // added another.
    EXPECT_EQ(Responder().messages.size(), 1) << Responder().Texts().join(u'\n').toStdString();
}
