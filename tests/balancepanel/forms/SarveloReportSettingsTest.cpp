// The host's read-only reports and its report settings, driven by object names: every
// editing command refused on a read-only report (greyed, and a message naming why when it
// is reached anyway), the settings dialog's tabs with their refusals, one undo step per
// confirmed dialog, the load password and the password of the lock settings.

#include "SarveloHostFixture.h"
#include "SarveloReportProbes.h"
#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/forms/ufReportSettings.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "expression/uVariables.h"
#include "fixtures/BalanceTestChange.h"
#include "makedemo/DemoBalanceReports.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

using SarveloProbes::reportBytes;

// Passwords a report cannot hold as typed: letters outside Windows-1252, a character beyond
// the 16-bit range, one character too many.
const QString kPolishCity = u"Łódź-2026"_s;
// The refusal is expected to name the first character that does not fit. Here that is the very
// first letter, П (U+041F); in kPolishCity it is likewise the first one, Ł (U+0141).
const QString kCyrillic = u"Пароль"_s;
// Six letters that fit stand before the lock sign, so the check has to get past them. A QString
// holds the sign as two surrogates, yet the expected message names one code point, U+1F512, not
// the halves.
const QString kWithEmoji = u"Geheim🔒"_s;
// 256 characters against a limit of 255. The letter x fits the character set, so the length alone
// can be the reason for the refusal.
const QString kTooLong = QString(BalancePasswordMaxLength + 1, u'x');
// And what it holds: umlauts, the euro sign, the longest.
const QString kWestern = u"Müller-€-2026"_s;
// ä takes one byte in Windows-1252 but two in UTF-8. A limit counted in UTF-8 bytes would see 510
// here and turn away a password that has exactly the permitted 255 characters.
const QString kLongest = QString(BalancePasswordMaxLength, u'ä');
// What reports written before such passwords were refused hold of kPolishCity.
const QString kPolishCityHeld = u"?ód?-2026"_s;

// Adds to the host fixture what these tests repeat: a report file that is read-only before a
// window ever opens it, and one passage through the settings dialog with its steps scripted. Each
// hands back what the test needs next, the file's name or the names of the dialogs that were seen.
class SarveloReportSettingsTest : public SarveloHostFixture
{
protected:
    // A demo report saved read-only.
    QString readOnlyReport()
    {
        const QString name = QDir(folder).absoluteFilePath(u"Schreibgeschuetzt.bpr"_s);
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(1, grid, 2025);
        // The lock is set after the report has been filled and before it is saved, so the file
        // carries it and the window that opens the file finds MayEdit() false without any step in
        // its own settings dialog.
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_ReadOnly = true; });
        grid.SaveToFile(name);
        return name;
    }

    // Opens the settings by a double click on the corner cell and runs the steps in it.
    QStringList runSettings(TfMainSarvelo &w, QList<DialogScript::Step> steps)
    {
        // The script is in place before the double click, because the click returns only after the
        // dialog has been worked through: Seen() is read straight afterwards and already holds the
        // dialog's name.
        DialogScript script(std::move(steps));
        // CellRect takes the column first, then the row. (0, 0) is the corner; further down (0,
        // accountRow) is the heading of a row and (2, 0) that of a column. The rectangle is in
        // viewport coordinates, so the click goes to the viewport and not to the view.
        const QRect corner = w.View()->CellRect(0, 0);
        QTest::mouseDClick(w.View()->viewport(), Qt::LeftButton, {}, corner.center());
        return script.Seen();
    }
};

// Every entry of the table is tried directly, through a method, a signal, a key or a double click,
// and must then give exactly one refusal. Entries with an action name first have that greyed
// action triggered, which must stay silent. The serialised report is compared with its earlier
// bytes after each entry, so a change to anything a snapshot holds shows up at the command that
// made it.
TEST_F(SarveloReportSettingsTest, EveryEditingCommandIsRefusedOnAReadOnlyReport)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(readOnlyReport()));
    TBalanceGrid &grid = w.Grid();
    ASSERT_FALSE(grid.MayEdit());
    ASSERT_GE(grid.RowCount(), 4);
    // The table below double-clicks the heading of column 2, so columns 0, 1 and 2 must be there.
    ASSERT_GE(grid.ColCount(), 3);
    // what the commands would work on: a whole account row, a text on the clipboard
    int accountRow = -1;
    // Row 0 holds the headings, so the search starts at 1. It ends at the first row whose type can
    // be expanded; without one accountRow stays -1, and the assertion below stops the test before
    // that value is used as a row.
    for (int r = 1; r < grid.RowCount() && accountRow < 0; ++r)
        if (IsExpandableRowType(grid.GetRowObject(r)->PanelType()))
            accountRow = r;
    ASSERT_GT(accountRow, 0);
    grid.SelectRows(accountRow);
    // With text on the clipboard, pasting has something to insert: an unchanged report then comes
    // from the lock and not from an empty clipboard.
    QGuiApplication::clipboard()->setText(u"Eingefügt\tEingefügt"_s);
    // Taken after the selection is made, because the snapshot holds the selection too. reportBytes
    // pins the clock of the grid, so two snapshots of an unchanged report are equal byte for byte.
    const QByteArray before = reportBytes(grid);
    // Looks the command object up among the window's children at each use. The assertion below
    // makes sure it is found before an entry of the table dereferences the result.
    const auto format = [&] { return w.findChild<TBalanceFormatCommands *>(); };
    ASSERT_NE(format(), nullptr);

    // The command is the text the refusal begins with, and it need not be unique: acMoveRowsUp and
    // acMoveRowsDown are both refused as "Zeilen verschieben". That is why the trace of a failure
    // prefers the action's name and falls back on the command only where there is none. The
    // functions capture the window and the grid by reference, so the table must not outlive them.
    const struct
    {
        QString action; // empty: reached only by the view or a call
        QString command;
        std::function<void()> run;
    } commands[] = {
        {u"acUndo"_s, u"Rückgängig"_s, [&] { w.Undo(); }},
        {u"acRedo"_s, u"Wiederherstellen"_s, [&] { w.Redo(); }},
        {u"acCut"_s, u"Ausschneiden"_s, [&] { w.CutRows(); }},
        {u"acPaste"_s, u"Einfügen"_s, [&] { w.PasteRows(); }},
        {u"acEditRow"_s, u"Zeile bearbeiten"_s, [&] { w.EditCurrentRow(); }},
        {u"acEditColumn"_s, u"Spalte bearbeiten"_s, [&] { w.EditCurrentColumn(); }},
        {u"acExpand"_s, u"Einzelkonten aufklappen"_s, [&] { w.ExpandSelectedRows(); }},
        {u"acCollapse"_s, u"Einzelkonten zuklappen"_s, [&] { w.CollapseSelectedRows(); }},
        {u"mInsertRow"_s, u"Zeile einfügen"_s, [&] { w.InsertRowOfKind(ptSum); }},
        {u"mInsertColumn"_s, u"Spalte einfügen"_s,
         [&] { w.InsertColumnOfKind(u"TColObjManual"_s); }},
        {u"acExpandGroup"_s, u"Einzelkonten aufklappen"_s, [&] { w.ExpandGroupAccounts(); }},
        {u"acExpandRefresh"_s, u"Aufgeklappte Zeilen aktualisieren"_s,
         [&] { w.RefreshExpandedRows(); }},
        {u"acExpandOptions"_s, u"Einzelkonten aufklappen"_s, [&] { w.ExpandWithOptions(); }},
        {u"acFrameOutline"_s, u"Rahmen"_s,
         [&] { format()->SetFrames(TBalanceFormatCommands::fkOutline, 3); }},
        {u"mZahlenformat"_s, u"Zahlenformat"_s, [&] { format()->SetNumberFormat(3); }},
        {u"acBackColorNone"_s, u"Hintergrundfarbe"_s, [&] { format()->SetBackColor(clWhite); }},
        {u"acNote"_s, u"Notiz"_s, [&] { format()->EditNote(); }},
        {u"acThresholds"_s, u"Ampelschwellen"_s, [&] { format()->EditThresholds(); }},
        {u"acReferenceRow"_s, u"Bezugszeile"_s, [&] { format()->ChooseReferenceRow(); }},
        {u"acCopyFormat"_s, u"Format übertragen"_s, [&] { format()->StartFormatPainter(); }},
        {u"acClearCells"_s, u"Zellinhalte löschen"_s, [&] { w.ClearCellsOfSelection(); }},
        {u"acDeleteRows"_s, u"Zeilen löschen"_s, [&] { w.DeleteRows(); }},
        {u"acDeleteColumns"_s, u"Spalten löschen"_s, [&] { w.DeleteColumns(); }},
        {u"acMoveRowsUp"_s, u"Zeilen verschieben"_s, [&] { w.MoveRowsUp(); }},
        {u"acMoveRowsDown"_s, u"Zeilen verschieben"_s, [&] { w.MoveRowsDown(); }},
        {u"acMoveColumnsLeft"_s, u"Spalten verschieben"_s, [&] { w.MoveColumnsLeft(); }},
        {u"acMoveColumnsRight"_s, u"Spalten verschieben"_s, [&] { w.MoveColumnsRight(); }},
        {u"acRowProperties"_s, u"Zeileneigenschaften"_s, [&] { w.RowPropertiesAsked(); }},
        {u"acSortRows"_s, u"Zeilen sortieren"_s, [&] { w.SortAsked(); }},
        {u"acDeleteAccount"_s, u"Konto entfernen"_s, [&] { w.DeleteAccountAsked(); }},
        {QString(), u"Zelle bearbeiten"_s,
         [&] { Q_EMIT w.View()->CellEditRequested(1, accountRow); }},
        {QString(), u"Zelle bearbeiten"_s,
         [&] {
             // F2 goes to the current cell, so that is first set to column 1 of the account row,
             // the same cell the entry before names in its signal.
             grid.SetCol(1);
             grid.SetRow(accountRow);
             QTest::keyClick(w.View(), Qt::Key_F2);
         }},
        {QString(), u"Zeile bearbeiten"_s,
         [&] {
             QTest::mouseDClick(w.View()->viewport(), Qt::LeftButton, {},
                                w.View()->CellRect(0, accountRow).center());
         }},
        {QString(), u"Spalte bearbeiten"_s,
         [&] {
             QTest::mouseDClick(w.View()->viewport(), Qt::LeftButton, {},
                                w.View()->CellRect(2, 0).center());
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE((c.action.isEmpty() ? c.command : c.action).toStdString());
        // The refusal is checked as exactly one message, so those of the entry before must be
        // gone.
        Responder().Reset();
        if (!c.action.isEmpty()) {
            // A name may belong to a submenu instead of an action. The submenu's own menuAction
            // then carries the enabled state and the status tip, and it is checked in the same
            // way.
            QAction *a = w.findChild<QAction *>(c.action);
            if (!a)
                if (auto *menu = w.findChild<QMenu *>(c.action))
                    a = menu->menuAction();
            ASSERT_NE(a, nullptr);
            // greyed: the menu entry and its shortcut do nothing
            EXPECT_FALSE(a->isEnabled());
            EXPECT_EQ(a->statusTip(), u"Der Bericht ist schreibgeschützt."_s);
            // QAction::trigger does nothing while the action is disabled. A message at this point
            // would mean that the command had been reached through its greyed entry.
            a->trigger();
            EXPECT_TRUE(Responder().messages.isEmpty());
        }
        // reached anyway: refused with the reason, no dialog opened
        SarveloProbes::expectRefusedAsReadOnly(w, c.command, c.run);
        // (the clicks moved the current cell: the selection is put back before comparing)
        grid.SelectRows(accountRow);
        EXPECT_EQ(reportBytes(grid), before);
        // Asked apart from the bytes: a refused command must not leave the report marked as
        // changed either, or closing it could ask about saving something nobody edited.
        EXPECT_FALSE(grid.Changed());
    }
    // reading goes on: copy, the zoom and the settings stay enabled
    for (const QString &name : {u"acCopy"_s, u"acZoomIn"_s, u"acReportSettings"_s, u"acSave"_s})
        EXPECT_TRUE(action(w, name)->isEnabled()) << name.toStdString();
}

// The keys of the greyed commands and the buttons of the format tool bar do nothing on a
// read-only report, but say why in the status line, naming the command.
TEST_F(SarveloReportSettingsTest, TheKeysAndButtonsOfGreyedCommandsSayWhyOnAReadOnlyReport)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    // Key focus and window shortcuts depend on the active window, so this one is made active
    // before the view is given the focus and the keys are sent.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.FileOpen(readOnlyReport()));
    TBalanceGrid &grid = w.Grid();
    ASSERT_FALSE(grid.MayEdit());
    grid.SelectRows(3);
    w.View()->setFocus();
    const QByteArray before = reportBytes(grid);
    const auto refusal = [](const QString &command) {
        return u"%1 ist nicht möglich: Der Bericht ist schreibgeschützt."_s.arg(command);
    };
    // Unlike the direct calls in the test above, a key or a button must raise no message: the
    // status line alone carries the refusal. The report, its selection and its changed flag are
    // checked each time, so a failure points to the key or button that caused it.
    const auto expectSaid = [&](const QString &command) {
        EXPECT_EQ(w.statusBar()->currentMessage(), refusal(command));
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u'\n').toStdString();
        EXPECT_EQ(reportBytes(grid), before);
        // The rectangle reads left, top, right, bottom. A selected row begins at column 1, past
        // the heading column, and ends at the last one: with five columns, row 3 gives {1, 3, 4,
        // 3}.
        EXPECT_EQ(grid.Selection(), (TGridRect{1, 3, grid.ColCount() - 1, 3}));
        EXPECT_FALSE(grid.Changed());
    };

    // The texts are those of the single action and can differ from the ones of a direct call:
    // Alt+Up is refused as "Zeilen nach oben verschieben", while MoveRowsUp in the test above is
    // refused as "Zeilen verschieben".
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString command;
    } keys[] = {
        {Qt::Key_Delete, Qt::NoModifier, u"Zellinhalte löschen"_s},
        {Qt::Key_Delete, Qt::ControlModifier, u"Zeilen löschen"_s},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, u"Spalten löschen"_s},
        {Qt::Key_Up, Qt::AltModifier, u"Zeilen nach oben verschieben"_s},
        {Qt::Key_Down, Qt::AltModifier, u"Zeilen nach unten verschieben"_s},
        {Qt::Key_Left, Qt::AltModifier, u"Spalten nach links verschieben"_s},
        {Qt::Key_Right, Qt::AltModifier, u"Spalten nach rechts verschieben"_s},
        {Qt::Key_Z, Qt::ControlModifier, u"Rückgängig"_s},
        {Qt::Key_Y, Qt::ControlModifier, u"Wiederherstellen"_s},
        {Qt::Key_X, Qt::ControlModifier, u"Ausschneiden"_s},
        {Qt::Key_V, Qt::ControlModifier, u"Einfügen"_s},
        {Qt::Key_F2, Qt::ShiftModifier, u"Notiz"_s},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.command.toStdString());
        // Emptied before each key, so that the text read afterwards comes from this key and a key
        // that says nothing is seen as an empty line.
        w.statusBar()->clearMessage();
        Responder().Reset();
        QTest::keyClick(w.View(), k.key, k.modifiers);
        expectSaid(k.command);
    }

    auto *bar = w.findChild<QToolBar *>(u"tbFormat"_s);
    ASSERT_NE(bar, nullptr);
    const struct
    {
        QString action;
        QString command;
    } buttons[] = {
        {u"acFrameOutline"_s, u"Rahmen außen"_s},
        {u"acFrameInner"_s, u"Alle Innenlinien"_s},
        {u"acFrameNone"_s, u"Kein Rahmen"_s},
        {u"acCopyFormat"_s, u"Format übertragen"_s},
        {u"acNote"_s, u"Notiz"_s},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.action.toStdString());
        // The tool bar makes a widget of its own for each action. The click has to go to that
        // widget, because triggering the action would not show what a user gets from pressing the
        // greyed button.
        QWidget *button = bar->widgetForAction(action(w, b.action));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        w.statusBar()->clearMessage();
        Responder().Reset();
        // The button is disabled, so the click does not trigger its action; the status line must
        // name the command all the same.
        QTest::mouseClick(button, Qt::LeftButton);
        expectSaid(b.command);
    }

    // an editable report: the keys work as before, no word
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    // The reference taken before this second FileOpen is still used: the window loads the next
    // report into the same grid, so MayEdit() now answers for the editable one.
    ASSERT_TRUE(grid.MayEdit());
    w.View()->setFocus();
    w.statusBar()->clearMessage();
    const int rows = grid.RowCount();
    grid.SelectRows(3);
    // The counterpart to Ctrl+Delete in the table above. With one row selected the count must fall
    // by exactly one, which shows that the refusals came from the lock and not from keys that
    // never arrive.
    QTest::keyClick(w.View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid.RowCount(), rows - 1);
    EXPECT_FALSE(w.statusBar()->currentMessage().contains(u"nicht möglich"_s));
}

// The dialog is left by Cancel, then confirmed after several refusals, and finally opened from the
// menu. All refused attempts and the confirmed one happen in the same open dialog, and the undo
// count has to grow by one for the whole of it, not once per field or per press of OK.
TEST_F(SarveloReportSettingsTest, TheSettingsTabsChangeTheReportAsOneUndoStep)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    const QByteArray before = reportBytes(grid);
    const int undoBefore = grid.UndoCount();
    const int headerLinesBefore = grid.Settings().HeaderLines;

    // cancelled: nothing changes
    EXPECT_EQ(runSettings(w, {[](QDialog *d) {
                              // Something is typed before cancelling, so the unchanged bytes show
                              // that the text was thrown away and not merely that nothing was
                              // entered.
                              typeInto(d, u"edReportName"_s, u"Anderer Name"_s);
                              click(d, u"btCancel"_s);
                          }}),
              QStringList{u"TfReportSettings"_s});
    EXPECT_EQ(reportBytes(grid), before);
    EXPECT_EQ(grid.UndoCount(), undoBefore);

    // refused fields keep the dialog open with a message naming them; then confirmed
    QStringList refusals;
    EXPECT_EQ(
        runSettings(
            w, {[&](QDialog *d) {
                auto *tabs = child<QTabWidget>(d, u"pcTabs"_s);
                QStringList tabTexts;
                for (int i = 0; i < tabs->count(); ++i)
                    tabTexts << tabs->tabText(i);
                // The order of the tabs matters to other tests here, which choose them by number:
                // 2 is "Variablen" and 3 is "Sperren".
                EXPECT_EQ(tabTexts, (QStringList{u"Allgemein"_s, u"Darstellung"_s, u"Variablen"_s,
                                                 u"Sperren"_s}));
                EXPECT_EQ(child<QLineEdit>(d, u"edReportName"_s)->text(),
                          u"Gewinn- und Verlustrechnung"_s);
                // Both texts have the right shape and fail on their value: there is no month 13,
                // and February has no 31st. A check of the pattern alone would let them through.
                const struct
                {
                    QString field;
                    QString text;
                    QString message;
                } bad[] = {
                    {u"edBasisPeriode"_s, u"13.2025"_s, u"Basisperiode: \"13.2025\""_s},
                    {u"edBaseDate"_s, u"31.02.2025"_s, u"Basisdatum: \"31.02.2025\""_s},
                };
                for (const auto &b : bad) {
                    // The valid text is kept and typed back at the end of the round. If the period
                    // still read 13.2025 in the second round, the refusal could name that field
                    // instead of the date.
                    const QString good = child<QLineEdit>(d, b.field)->text();
                    Responder().Reset();
                    typeInto(d, b.field, b.text);
                    click(d, u"btOK"_s);
                    EXPECT_TRUE(d->isVisible()) << b.field.toStdString();
                    ASSERT_EQ(Responder().messages.size(), 1);
                    EXPECT_TRUE(Responder().messages.at(0).text.startsWith(b.message))
                        << Responder().messages.at(0).text.toStdString();
                    EXPECT_EQ(tabs->currentIndex(), 0);
                    refusals << Responder().messages.at(0).text;
                    typeInto(d, b.field, good);
                }
                typeInto(d, u"edReportName"_s, u"GuV 2025"_s);
                typeInto(d, u"edReportOwner"_s, u"Controlling"_s);
                typeInto(d, u"edBasisPeriode"_s, u"06.2025"_s);
                typeInto(d, u"edBaseDate"_s, u"30.06.2025"_s);
                child<QSpinBox>(d, u"seHeaderLines"_s)->setValue(2);
                child<QSpinBox>(d, u"seLeftMarginLines"_s)->setValue(2);
                child<QCheckBox>(d, u"chkShowOutline"_s)->setChecked(true);
                // The count of lights sets the number of rows in the table, so it comes before the
                // second row is filled. Row 1 of the table is read back later as Levels[1].
                child<QSpinBox>(d, u"seLightCount"_s)->setValue(2);
                auto *lights = child<QTableWidget>(d, u"tbLights"_s);
                ASSERT_EQ(lights->rowCount(), 2);
                lights->item(1, 0)->setText(u"250"_s);
                click(d, u"btAddVariable"_s);
                auto *variables = child<QTableWidget>(d, u"tbVariables"_s);
                // A new variable is appended, so it stands in the last row. The index counts from
                // 0 and the refusal from 1: at index 0 the message says "Zeile 1", hence the row +
                // 1 below.
                const int row = variables->rowCount() - 1;
                variables->item(row, 0)->setText(u"Mandant"_s);
                // An expression with an open bracket and a missing operand. The name beside it is
                // valid, so the refusal can only concern the expression.
                variables->item(row, 1)->setText(u"(1 +"_s);
                Responder().Reset();
                click(d, u"btOK"_s);
                ASSERT_EQ(Responder().messages.size(), 1);
                EXPECT_TRUE(Responder().messages.at(0).text.startsWith(
                    u"Variable in Zeile %1: Der Ausdruck von \"Mandant\" ist fehlerhaft"_s.arg(row +
                                                                                               1)))
                    << Responder().messages.at(0).text.toStdString();
                EXPECT_TRUE(d->isVisible());
                // The field holds an expression, not plain text, so a text value needs its own
                // quotation marks. They belong to the expression and are expected again when it is
                // read from the grid.
                variables->item(row, 1)->setText(u"\"Demo GmbH\""_s);
                click(d, u"btOK"_s);
            }}),
        QStringList{u"TfReportSettings"_s});
    // One refusal for each bad field. The list lives outside the step, so its size also shows that
    // the loop in the dialog ran to its end.
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_EQ(grid.Settings().ReportName, u"GuV 2025"_s);
    EXPECT_EQ(grid.Settings().ReportOwner, u"Controlling"_s);
    // The period is typed as month and year and held as year times 100 plus month: 06.2025 becomes
    // 2025 * 100 + 6 = 202506.
    EXPECT_EQ(grid.BasisPeriode(), 202506);
    EXPECT_EQ(ToQDate(grid.BaseDate()), QDate(2025, 6, 30));
    EXPECT_EQ(grid.Settings().HeaderLines, 2);
    EXPECT_EQ(grid.Settings().LeftMarginLines, 2);
    EXPECT_TRUE(grid.Settings().ShowOutline);
    EXPECT_EQ(grid.Settings().TrafficLights.Count, 2);
    EXPECT_EQ(grid.Settings().TrafficLights.Levels[1].Threshold, 250);
    // Typed as Mandant, looked up in braces, since that is how the grid stores it. A name that is
    // not found gives a negative index, which is what the check after the undo relies on.
    const int mandant = grid.Variables().FindVariable(u"{Mandant}"_s, erNone);
    ASSERT_GE(mandant, 0);
    EXPECT_EQ(grid.Variables().Items(mandant)->Expression(), u"\"Demo GmbH\""_s);
    EXPECT_TRUE(grid.Changed());
    EXPECT_EQ(grid.UndoCount(), undoBefore + 1);

    // one undo step takes all of it back
    action(w, u"acUndo"_s)->trigger();
    EXPECT_EQ(grid.Settings().ReportName, u"Gewinn- und Verlustrechnung"_s);
    EXPECT_EQ(grid.Settings().HeaderLines, headerLinesBefore);
    EXPECT_LT(grid.Variables().FindVariable(u"{Mandant}"_s, erNone), 0);

    // from the menu as well
    {
        DialogScript script({[](QDialog *d) { click(d, u"btCancel"_s); }});
        action(w, u"acReportSettings"_s)->trigger();
        EXPECT_EQ(script.Seen(), QStringList{u"TfReportSettings"_s});
    }
}

// The report's variables as "name=expression", the deleted slots left out.
QStringList activeVariables(const TBalanceGrid &grid)
{
    QStringList list;
    const TVariablenList &variables = grid.Variables();
    // A deleted variable keeps its place and is still counted by Count(). Without the test on
    // Deleted() the case that deletes {FAKTOR} would go on finding it in the list.
    for (int i = 0; i < variables.Count(); ++i)
        if (!variables.Items(i)->Deleted())
            list << variables.Items(i)->Name() + u'=' + variables.Items(i)->Expression();
    return list;
}

// A report variable is stored in braces, as a formula names it: the dialog shows it, changes
// and deletes it as the same variable, and the report saved and opened again holds what the
// window holds.
TEST_F(SarveloReportSettingsTest, AReportVariableIsEditedAsTheSameVariableAndSavedAsShown)
{
    const QString report = QDir(folder).absoluteFilePath(u"Variablen.bpr"_s);
    {
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(1, grid, 2025);
        // Stored with its braces here, while the table in the dialog is expected to show plain
        // FAKTOR. Were the braces not put back on OK, the report would end up with a second
        // variable beside this one.
        SetGridVariable(grid, u"{FAKTOR}"_s, u"2"_s);
        grid.SaveToFile(report);
    }
    const auto cell = [](QDialog *d, int row, int col) {
        return child<QTableWidget>(d, u"tbVariables"_s)->item(row, col);
    };
    const struct
    {
        const char *name;
        std::function<void(QDialog *)> edit;
        QStringList variables; // the report's own, after the dialog
    } cases[] = {
        {"left as it is", [](QDialog *) {}, {u"{FAKTOR}=2"_s}},
        {"its expression changed",
         [&](QDialog *d) { cell(d, 0, 1)->setText(u"3"_s); },
         {u"{FAKTOR}=3"_s}},
        {"deleted",
         [](QDialog *d) {
             // The delete button needs a current row, so row 0 is made current before it is
             // pressed.
             child<QTableWidget>(d, u"tbVariables"_s)->setCurrentCell(0, 0);
             click(d, u"btDeleteVariable"_s);
         },
         {}},
        {"another one added",
         [&](QDialog *d) {
             // FAKTOR occupies row 0, so the added variable is filled in at row 1. It is typed
             // without braces and expected with them, as {Rabatt}.
             click(d, u"btAddVariable"_s);
             cell(d, 1, 0)->setText(u"Rabatt"_s);
             cell(d, 1, 1)->setText(u"0.1"_s);
         },
         {u"{FAKTOR}=2"_s, u"{Rabatt}=0.1"_s}},
    };
    // Each case opens the same file in a window of its own and therefore starts from {FAKTOR}=2.
    // The result is saved under another name, so one case cannot change what the next one finds.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfMainSarvelo w;
        w.resize(900, 500);
        w.show();
        ASSERT_TRUE(w.FileOpen(report));
        TBalanceGrid &grid = w.Grid();
        // The variables the grid keeps itself are picked out by their names and remembered before
        // the dialog opens, to be taken out of the list again afterwards.
        const QStringList grids = activeVariables(grid).filter(u"{Base"_s);
        EXPECT_EQ(runSettings(w, {[&](QDialog *d) {
                                  child<QTabWidget>(d, u"pcTabs"_s)->setCurrentIndex(2);
                                  auto *table = child<QTableWidget>(d, u"tbVariables"_s);
                                  EXPECT_EQ(table->rowCount(), 1);
                                  // The edit runs only if the one expected row is there, because
                                  // item(0, 0) of an empty table is null. OK is pressed in either
                                  // case so that the dialog closes.
                                  if (table->rowCount() == 1) {
                                      EXPECT_EQ(cell(d, 0, 0)->text(), u"FAKTOR"_s);
                                      EXPECT_EQ(cell(d, 0, 1)->text(), u"2"_s);
                                      c.edit(d);
                                  }
                                  click(d, u"btOK"_s);
                              }}),
                  QStringList{u"TfReportSettings"_s});
        QStringList own = activeVariables(grid);
        // removeOne takes out a single match. If the dialog had written one of the grid's own
        // variables a second time, the extra entry would stay in the list and the comparison below
        // would fail.
        for (const QString &v : grids)
            own.removeOne(v);
        EXPECT_EQ(own, c.variables);
        // the names the grid keeps itself stay once each
        EXPECT_EQ(activeVariables(grid).size(), own.size() + grids.size());
        const QString copy = QDir(folder).absoluteFilePath(u"Kopie.bpr"_s);
        ASSERT_TRUE(w.FileSaveAs(copy));
        TBalanceGrid reopened;
        reopened.LoadFromFile(copy);
        EXPECT_EQ(activeVariables(reopened), activeVariables(grid));
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u'\n').toStdString();
        Responder().Reset();
    }
}

TEST_F(SarveloReportSettingsTest, ALoadPasswordSetInTheDialogIsAskedOnOpening)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    EXPECT_EQ(runSettings(w, {[](QDialog *d) {
                              child<QTabWidget>(d, u"pcTabs"_s)->setCurrentIndex(3);
                              EXPECT_FALSE(child<QLineEdit>(d, u"edPasswordLoad"_s)->isEnabled());
                              child<QCheckBox>(d, u"chkPasswordRequired"_s)->setChecked(true);
                              // an empty password and a repetition that differs are refused
                              Responder().Reset();
                              // The messages are cleared once for both attempts, so the list
                              // compared below holds the two refusals in their order: first the
                              // empty password, then "Geheim" repeated as "Geheimnis".
                              click(d, u"btOK"_s);
                              typeInto(d, u"edPasswordLoad"_s, u"Geheim"_s);
                              typeInto(d, u"edPasswordLoad2"_s, u"Geheimnis"_s);
                              click(d, u"btOK"_s);
                              EXPECT_EQ(Responder().Texts(),
                                        (QStringList{
                                            u"Passwort beim Öffnen: Bitte ein Passwort eingeben."_s,
                                            u"Passwort beim Öffnen: Die Wiederholung stimmt nicht "
                                            u"überein."_s}));
                              typeInto(d, u"edPasswordLoad2"_s, u"Geheim"_s);
                              click(d, u"btOK"_s);
                          }}),
              QStringList{u"TfReportSettings"_s});
    EXPECT_TRUE(w.Grid().Settings().Lock_PasswordRequired);
    const QString locked = QDir(folder).absoluteFilePath(u"MitPasswort.bpr"_s);
    ASSERT_TRUE(w.FileSaveAs(locked));
    // A different report is shown before the locked one is opened. Its name, "Bilanz", tells a
    // refused opening from a successful one, which would bring back "Gewinn- und Verlustrechnung".
    ASSERT_TRUE(w.FileOpen(files.at(0)));

    // without the password: refused, the report shown before stays
    Responder().Reset();
    {
        DialogScript script({[](QDialog *d) { click(d, u"btCancel"_s); }});
        // Cancelling the password makes the opening fail inside the guard: RunGuarded returns
        // false, and the reason is found among the messages.
        EXPECT_FALSE(RunGuarded(&w, u"Öffnen"_s, [&] { w.FileOpen(locked); }));
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_TRUE(Responder().Texts().join(u'\n').contains(u"Ungültiges Passwort!"_s));
    EXPECT_EQ(w.Grid().Settings().ReportName, u"Bilanz"_s);
    // with it: opened
    {
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Geheim"_s);
            click(d, u"btOK"_s);
        }});
        EXPECT_TRUE(w.FileOpen(locked));
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_EQ(w.Grid().Settings().ReportName, u"Gewinn- und Verlustrechnung"_s);
}

// A password is written to the report in Windows-1252 with at most 255 characters: one that
// cannot be held so is refused naming the field and the first character (or the length), and
// the report stays as it was; one that can opens with the same text typed again.
TEST_F(SarveloReportSettingsTest, APasswordTheReportCannotHoldIsRefusedNamingTheCharacter)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    const QByteArray before = reportBytes(grid);
    // Builds the expected refusal. The code point is written with at least four hexadecimal
    // digits, so Ł appears as 0141 and the lock sign, being longer, as 1F512.
    const auto character = [](const QString &ch, const QString &code) {
        return u"Das Zeichen \"%1\" (U+%2) kann im Bericht nicht gespeichert werden; möglich "
               u"sind die Zeichen des westeuropäischen Windows-Zeichensatzes (Windows-1252)."_s.arg(
                   ch, code);
    };
    const struct
    {
        QString password;
        QString reason;
    } refused[] = {
        {kPolishCity, character(u"Ł"_s, u"0141"_s)},
        {kCyrillic, character(u"П"_s, u"041F"_s)},
        {kWithEmoji, character(u"🔒"_s, u"1F512"_s)},
        {kTooLong, u"Das Passwort hat 256 Zeichen; der Bericht speichert höchstens 255."_s},
    };
    // Both passwords of the dialog follow the same rule and differ in the field the message names.
    // Each pair goes through all four refused passwords, which makes eight refusals in one open
    // dialog.
    const struct
    {
        QString check, edit, repeat, field;
    } fields[] = {
        {u"chkPasswordRequired"_s, u"edPasswordLoad"_s, u"edPasswordLoad2"_s,
         u"Passwort beim Öffnen"_s},
        {u"chkLockLocked"_s, u"edPasswordLock"_s, u"edPasswordLock2"_s, u"Passwort der Sperren"_s},
    };
    runSettings(w, {[&](QDialog *d) {
                    child<QTabWidget>(d, u"pcTabs"_s)->setCurrentIndex(3);
                    for (const auto &f : fields) {
                        child<QCheckBox>(d, f.check)->setChecked(true);
                        for (const auto &r : refused) {
                            SCOPED_TRACE(f.field.toStdString() + " " + r.password.toStdString());
                            // set whole: a key carries one character, not a surrogate
                            child<QLineEdit>(d, f.edit)->setText(r.password);
                            child<QLineEdit>(d, f.repeat)->setText(r.password);
                            Responder().Reset();
                            click(d, u"btOK"_s);
                            EXPECT_TRUE(d->isVisible());
                            EXPECT_EQ(Responder().Texts(),
                                      QStringList{f.field + u": "_s + r.reason});
                        }
                        // Unticked before the next pair is tried. Left ticked, the load password
                        // would still hold its last refused text, and the refusal could name that
                        // field instead of the one under test.
                        child<QCheckBox>(d, f.check)->setChecked(false);
                    }
                    click(d, u"btCancel"_s);
                }});
    EXPECT_EQ(reportBytes(grid), before);
    EXPECT_FALSE(grid.Settings().Lock_PasswordRequired);

    // set, saved and opened again with the same text
    const QString locked = QDir(folder).absoluteFilePath(u"MitPasswort.bpr"_s);
    for (const QString &password : {kWestern, kLongest}) {
        SCOPED_TRACE(password.toStdString());
        // Each round starts again from the report without a password. The second round would
        // otherwise begin with the locked report that the first one has just opened, its password
        // still set.
        ASSERT_TRUE(w.FileOpen(files.at(1)));
        Responder().Reset();
        runSettings(w, {[&](QDialog *d) {
                        child<QTabWidget>(d, u"pcTabs"_s)->setCurrentIndex(3);
                        child<QCheckBox>(d, u"chkPasswordRequired"_s)->setChecked(true);
                        typeInto(d, u"edPasswordLoad"_s, password);
                        typeInto(d, u"edPasswordLoad2"_s, password);
                        click(d, u"btOK"_s);
                    }});
        EXPECT_TRUE(Responder().Texts().isEmpty()) << Responder().Texts().join(u'\n').toStdString();
        ASSERT_TRUE(w.FileSaveAs(locked));
        ASSERT_TRUE(w.FileOpen(files.at(0)));
        DialogScript script({[&](QDialog *d) {
            typeInto(d, u"edPassword"_s, password);
            click(d, u"btOK"_s);
            // A refused password leaves its dialog open, and FileOpen does not return until it is
            // closed. The failure is recorded here and the dialog cancelled, so the test ends
            // instead of waiting.
            if (d->isVisible()) {
                ADD_FAILURE() << "the password typed again was refused";
                click(d, u"btCancel"_s);
            }
        }});
        // RunGuarded tells whether the call went through; what FileOpen itself returned is kept
        // separately and checked on its own.
        bool opened = false;
        EXPECT_TRUE(RunGuarded(&w, u"Öffnen"_s, [&] { opened = w.FileOpen(locked); }));
        EXPECT_TRUE(opened);
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
        EXPECT_EQ(grid.Settings().ReportName, u"Gewinn- und Verlustrechnung"_s);
        // The text must come back unchanged from its one-byte form in the file. The euro sign is
        // the telling case: Windows-1252 has a place for it (0x80), Latin-1 has none.
        EXPECT_EQ(grid.Settings().Lock_PasswordLoad, password);
    }
}

// The base currency is the program's, not stored in a report: the dialog shows it, says so
// beside it and does not let it be changed.
TEST_F(SarveloReportSettingsTest, TheBaseCurrencyIsShownAsTheProgramsWithoutBeingChanged)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    const QString currency = grid.BaseCurrency();
    const QByteArray before = reportBytes(grid);
    const int undoBefore = grid.UndoCount();
    runSettings(w, {[&](QDialog *d) {
                    auto *edit = child<QLineEdit>(d, u"edBaseCurrency"_s);
                    auto *note = child<QLabel>(d, u"lbBaseCurrency"_s);
                    if (edit && note) {
                        EXPECT_EQ(edit->text(), currency);
                        EXPECT_TRUE(edit->isReadOnly());
                        EXPECT_EQ(
                            note->text(),
                            u"Einstellung des Programms, wird nicht im Bericht gespeichert"_s);
                        // Typed as keys on purpose: QLineEdit::setText would change the text even
                        // of a read-only field and so show nothing about what a user can do.
                        typeInto(edit, u"CHF"_s);
                        EXPECT_EQ(edit->text(), currency);
                    }
                    Responder().Reset();
                    click(d, u"btOK"_s);
                    EXPECT_FALSE(d->isVisible());
                    EXPECT_TRUE(Responder().Texts().isEmpty());
                    if (d->isVisible())
                        click(d, u"btCancel"_s);
                }});
    EXPECT_EQ(grid.BaseCurrency(), currency);
    EXPECT_EQ(reportBytes(grid), before);
    // The dialog was confirmed, not cancelled. OK without any change must therefore add no undo
    // step and leave the report unmarked, just as Cancel would.
    EXPECT_EQ(grid.UndoCount(), undoBefore);
    EXPECT_FALSE(grid.Changed());
}

// One report goes through the dialog three times: locked with a password, tried with a wrong one,
// unlocked with the right one. The settings have to stay reachable while MayEdit() is false,
// because the lock is lifted there.
TEST_F(SarveloReportSettingsTest, TheLocksAreChangedOnlyWithTheirPassword)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    // read-only, the locks behind a password
    runSettings(w, {[](QDialog *d) {
                    child<QCheckBox>(d, u"chkReadOnly"_s)->setChecked(true);
                    child<QCheckBox>(d, u"chkLockLocked"_s)->setChecked(true);
                    typeInto(d, u"edPasswordLock"_s, u"Sperre"_s);
                    typeInto(d, u"edPasswordLock2"_s, u"Sperre"_s);
                    click(d, u"btOK"_s);
                }});
    EXPECT_FALSE(grid.MayEdit());
    EXPECT_FALSE(action(w, u"acCut"_s)->isEnabled());
    // The confirmed settings are an undo step, yet undo is greyed as well. If it were not, a
    // single undo would take the lock back without asking for its password.
    EXPECT_FALSE(action(w, u"acUndo"_s)->isEnabled());
    Responder().Reset();
    w.PasteRows();
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Einfügen ist nicht möglich: Der Bericht ist schreibgeschützt."_s});

    // a wrong password leaves the locks as they are; only the lock tab can be changed
    QStringList passwordDialogs;
    runSettings(w, {[&](QDialog *d) {
                    EXPECT_EQ(child<QTabWidget>(d, u"pcTabs"_s)->currentIndex(), 3);
                    EXPECT_FALSE(child<QWidget>(d, u"edReportName"_s)->isEnabled());
                    EXPECT_FALSE(child<QWidget>(d, u"chkReadOnly"_s)->isEnabled());
                    {
                        // The password dialog opens while the step of the settings dialog is still
                        // running, so it gets a script of its own. The inner braces end that
                        // script before the step goes on with the settings dialog.
                        DialogScript password({[](QDialog *p) {
                            typeInto(p, u"edPassword"_s, u"Falsch"_s);
                            click(p, u"btOK"_s);
                            EXPECT_TRUE(p->isVisible());
                            click(p, u"btCancel"_s);
                        }});
                        click(d, u"btUnlock"_s);
                        passwordDialogs << password.Seen();
                    }
                    EXPECT_FALSE(child<QWidget>(d, u"chkReadOnly"_s)->isEnabled());
                    // Confirmed, not cancelled, although the unlocking failed: OK must then leave
                    // the locks as they were, which the check of Lock_ReadOnly below confirms.
                    click(d, u"btOK"_s);
                }});
    EXPECT_EQ(passwordDialogs, QStringList{u"TfPasswordDlg"_s});
    EXPECT_TRUE(grid.Settings().Lock_ReadOnly);

    // with the password the lock is lifted
    runSettings(w, {[&](QDialog *d) {
                    {
                        DialogScript password({[](QDialog *p) {
                            typeInto(p, u"edPassword"_s, u"Sperre"_s);
                            click(p, u"btOK"_s);
                        }});
                        click(d, u"btUnlock"_s);
                        passwordDialogs << password.Seen();
                    }
                    // The button disappears once the right password has been given. Only then can
                    // the read-only box be changed; after the wrong password it was still
                    // disabled.
                    EXPECT_FALSE(child<QWidget>(d, u"btUnlock"_s)->isVisible());
                    child<QCheckBox>(d, u"chkReadOnly"_s)->setChecked(false);
                    click(d, u"btOK"_s);
                }});
    // The list has been filled across both attempts, so it holds one password dialog from the
    // failed try and one from the successful one.
    EXPECT_EQ(passwordDialogs, (QStringList{u"TfPasswordDlg"_s, u"TfPasswordDlg"_s}));
    EXPECT_FALSE(grid.Settings().Lock_ReadOnly);
    EXPECT_TRUE(grid.MayEdit());
    EXPECT_TRUE(action(w, u"acCut"_s)->isEnabled());
    EXPECT_TRUE(action(w, u"acUndo"_s)->isEnabled());
}

// A report written with passwords it could not hold opens and unlocks with the passwords as
// they were set.
TEST_F(SarveloReportSettingsTest, PasswordsAReportHeldConvertedAreTakenAsTheyWereSet)
{
    const QString name = QDir(folder).absoluteFilePath(u"Aelter.bpr"_s);
    {
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(1, grid, 2025);
        // The held passwords are written straight into the settings, since the dialog would refuse
        // kPolishCity. Ł and ź have no place in Windows-1252 and became question marks while ó
        // stayed, which turns Łódź-2026 into ?ód?-2026.
        grid.ChangeSettings([&](TBalanceReportSettings &s) {
            s.Lock_ReadOnly = true;
            s.Lock_PasswordRequired = true;
            s.Lock_PasswordLoad = kPolishCityHeld;
            s.Lock_LockLocked = true;
            s.Lock_PasswordLock = kPolishCityHeld;
        });
        grid.SaveToFile(name);
    }
    // the password typed as it was set; a refusal keeps the dialog open, then it is cancelled
    const auto typeAsSet = [](QDialog *p) {
        typeInto(p, u"edPassword"_s, kPolishCity);
        click(p, u"btOK"_s);
        if (p->isVisible())
            click(p, u"btCancel"_s);
    };
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    {
        DialogScript script({typeAsSet});
        EXPECT_TRUE(RunGuarded(&w, u"Öffnen"_s, [&] { w.FileOpen(name); }));
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    TBalanceGrid &grid = w.Grid();
    // Makes sure that this report is the one in the window before the settings are opened;
    // otherwise the unlocking below would be tried on something else.
    ASSERT_EQ(grid.FileName, name);
    EXPECT_FALSE(grid.MayEdit());

    QStringList passwordDialogs;
    runSettings(w, {[&](QDialog *d) {
                    {
                        DialogScript password({typeAsSet});
                        click(d, u"btUnlock"_s);
                        passwordDialogs << password.Seen();
                    }
                    EXPECT_FALSE(child<QWidget>(d, u"btUnlock"_s)->isVisible());
                    child<QCheckBox>(d, u"chkReadOnly"_s)->setChecked(false);
                    click(d, u"btOK"_s);
                    if (d->isVisible())
                        click(d, u"btCancel"_s);
                }});
    EXPECT_EQ(passwordDialogs, QStringList{u"TfPasswordDlg"_s});
    EXPECT_FALSE(grid.Settings().Lock_ReadOnly);
    EXPECT_TRUE(grid.MayEdit());
    // the passwords stay as the report holds them
    EXPECT_EQ(grid.Settings().Lock_PasswordLoad, kPolishCityHeld);
    EXPECT_EQ(grid.Settings().Lock_PasswordLock, kPolishCityHeld);
}

// The menu's switch is kept by the settings store: a write the file system refuses is traced
// and the switch stays as it was stored, for this window's next program start too.
TEST_F(SarveloReportSettingsTest, ARefusedWriteOfTheSignWarningSwitchIsTracedAndKeepsIt)
{
    {
        TfMainSarvelo w;
        QAction *warning = action(w, u"acSignWarning"_s);
        // The switch has to start as on, because the test turns it off and then looks for the
        // stored state to be unchanged.
        ASSERT_TRUE(warning->isChecked());
        TestSupport::TraceCollector traces;
        {
            // Writes fail only while this object lives. The braces end it right after the switch
            // is changed, so the later write in this test goes through again.
            TestSupport::FailingReplacement failing(Platform::TReplaceStep::TemporaryWritten);
            warning->setChecked(false);
        }
        bool traced = false;
        for (const TestSupport::TraceLine &l : traces.Lines())
            traced |= l.text.contains(u"[Sarvelo]"_s) && l.text.endsWith(u"writing failed"_s);
        EXPECT_TRUE(traced);
    }
    TfMainSarvelo later;
    EXPECT_TRUE(action(later, u"acSignWarning"_s)->isChecked());
    // and a write that goes through is read by the next window
    action(later, u"acSignWarning"_s)->setChecked(false);
    // A further window reads the switch from the store as it is created, so it shows what was
    // written and not merely what the other window displays.
    TfMainSarvelo next;
    EXPECT_FALSE(action(next, u"acSignWarning"_s)->isChecked());
    // The switch outlives the window, and tests here expect it on when they begin, so it is put
    // back.
    action(next, u"acSignWarning"_s)->setChecked(true);
}

// Two kinds of silence are told apart. Ignoring holds for one report in one window and ends when
// the conflict goes or the report is opened anew; the menu's switch holds for the whole program.
// The calculate helper returns how many warnings appeared, so 1 reads as asked and 0 as not asked.
TEST_F(SarveloReportSettingsTest, TheSignWarningComesBeforeACalculationUntilIgnored)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    // a reversed sign beside a profit-and-loss row (false: the conflict taken away again)
    const auto setConflict = [](TBalanceGrid &grid, bool on) {
        int accountRow = -1;
        for (int r = 1; r < grid.RowCount() && accountRow < 0; ++r)
            if (grid.GetRowObject(r)->PanelType() == ptAccount)
                accountRow = r;
        ASSERT_GT(accountRow, 0);
        grid.GetRowObject(accountRow)->SetChangeSign(on);
        // The conflict needs both parts: the reversed sign on the first account row and a last row
        // of the type ptLoss. Taking it away resets only the sign; the row type stays, and the
        // validation must be empty all the same.
        grid.GetRowObject(grid.RowCount() - 1)->SetPanelType(ptLoss);
        ASSERT_EQ(grid.ValidateBalanceSheet().IsEmpty(), !on);
    };
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    setConflict(grid, true);
    const auto warnings = [] { return Responder().Texts().filter(u"Vorzeichenumkehr"_s).size(); };
    const auto calculate = [&](TfMainSarvelo &window, int answer = mrOk) {
        Responder().Reset();
        Responder().answers << answer;
        // The warning holds nothing up: the calculation may go on whether no question came or it
        // was answered with OK or with "Ignorieren". Only the number of warnings differs between
        // the calls.
        EXPECT_TRUE(window.MayRecalculateOrSay());
        return warnings();
    };
    QAction *warning = action(w, u"acSignWarning"_s);
    ASSERT_TRUE(warning->isChecked());

    // (the calculation itself needs the client's database: the step before it is run alone)
    // OK: asked again next time
    EXPECT_EQ(calculate(w), 1);
    EXPECT_EQ(calculate(w), 1);
    // "Ignorieren": not asked again about this report; the program's switch stays on
    EXPECT_EQ(calculate(w, mrIgnore), 1);
    EXPECT_TRUE(warning->isChecked());
    EXPECT_EQ(calculate(w), 0);
    {
        // another window (a later session) asks about its own report
        TfMainSarvelo other;
        EXPECT_TRUE(action(other, u"acSignWarning"_s)->isChecked());
        // The same file as in the first window. That it is asked about again shows that the
        // ignoring is not kept under the file's name.
        ASSERT_TRUE(other.FileOpen(files.at(1)));
        setConflict(other.Grid(), true);
        EXPECT_EQ(calculate(other), 1);
    }
    // The question in the other window has not brought the first window's warning back.
    EXPECT_EQ(calculate(w), 0);
    // the conflict gone, the ignoring is forgotten: it comes back with the conflict
    setConflict(grid, false);
    // The check runs once without a conflict before the conflict returns. Without this call the
    // test would not show a calculation passing in between.
    EXPECT_EQ(calculate(w), 0);
    setConflict(grid, true);
    EXPECT_EQ(calculate(w, mrIgnore), 1);
    // Ignored once more, so that there is something for the reopening below to clear.
    EXPECT_EQ(calculate(w), 0);
    // a report opened anew is asked about again
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    // Opening loads the file as it was saved, without the conflict made in memory, so it has to be
    // set again before the warning can come.
    setConflict(grid, true);
    EXPECT_EQ(calculate(w), 1);
    // the menu turns it off for the program and on again
    warning->setChecked(false);
    // The last answer was OK and not "Ignorieren", so the silence here comes from the switch
    // alone.
    EXPECT_EQ(calculate(w), 0);
    {
        TfMainSarvelo other;
        EXPECT_FALSE(action(other, u"acSignWarning"_s)->isChecked());
    }
    warning->setChecked(true);
    EXPECT_EQ(calculate(w), 1);

    // a report whose calculation is locked says so
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_UpdateGrid = true; });
    Responder().Reset();
    // The action is triggered and not greyed, so the reason appears as a message. It must be the
    // only one: the sign conflict is still there and the switch is on, yet no warning may come for
    // a calculation that will not take place.
    action(w, u"acRecalculate"_s)->trigger();
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Neu berechnen ist nicht möglich: Die "
                          u"Neuberechnung ist für diesen Bericht gesperrt."_s});
}

} // namespace
