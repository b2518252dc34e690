/*
 * Drives the filter frame and the dialogs around it (condition editor, field picker and value
 * picker) through their widgets, and checks the resulting TFilterGrid cells, fields and messages.
 * Answers to questions and file dialogs are queued in the shared Responder() before the click that
 * needs them, and the shown texts are read from it afterwards, so it is reset at the start of a
 * test. A dialog opened by a click is handled by a DialogScript set up beforehand; a dialog the
 * test owns goes through runModal. Grid rows and columns count from 1, and RowCount() includes row
 * 0.
 */
#include "personnelcost/forms/uframeHalvoniFilter.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/ufEditHalvoniFilter.h"
#include "personnelcost/forms/ufEditHalvoniFilterFields.h"
#include "personnelcost/forms/ufHalvoniFilterInfo.h"
#include "personnelcost/forms/ufLookupList.h"
#include "personnelcost/report/uHalvoniFilterEdit.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "platform/Exception.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// Begins with digits on purpose: a check that stops at the first character it cannot read would
// take it for 12, so the whole text has to be tested.
const QString kNumberWithLetter = u"12a"_s;

QLineEdit *frameEdit(QWidget *form, const QString &name)
{
    return child<QLineEdit>(form, name);
}

QComboBox *frameCombo(QWidget *form, const QString &name)
{
    return child<QComboBox>(form, name);
}

// A null widget is read as not enabled instead of being dereferenced.
bool frameEnabled(QWidget *form, const QString &name)
{
    auto *w = child<QWidget>(form, name);
    return w && w->isEnabled();
}

// Starts with two bound columns and one condition row: =100 in column 1, and column 2 without a
// condition. Tests change the grid either through the frame's buttons or directly, and the
// difference shows in the stale signal.
class FilterFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        frame.resize(900, 220);
        frame.Grid()->SetColumnField(TFilterGridChange(*frame.Grid(), u"Filter").Write(), 1,
                                     u"KOSTENSTELLE"_s);
        frame.Grid()->SetColumnField(TFilterGridChange(*frame.Grid(), u"Filter").Write(), 2,
                                     u"LOHNARTENNUMMER"_s);
        frame.Grid()->SetCondition(TFilterGridChange(*frame.Grid(), u"Filter").Write(), 1, 1, 1,
                                   u"100"_s, QString());
    }

    TframeHalvoniFilter frame;
    // Must stay below frame: members are initialised in the order of declaration and the spy
    // connects to the finished frame. On destruction it goes first.
    QSignalSpy stale{&frame, &TframeHalvoniFilter::DataStale};
};

} // namespace

// ---- Frame --------------------------------------------------------------------------------

TEST_F(FilterFrameTest, DeleteButtonFollowsTheNumberOfConditionRows)
{
    EXPECT_EQ(frame.title(), u"Allgemeiner Filter"_s);
    EXPECT_EQ(child<QLabel>(&frame, u"lbFilter"_s)->text(), u"unbenannt"_s);
    EXPECT_FALSE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    click(&frame, u"sbAddFilterRow"_s);
    // Row 0 and two condition rows. Deleting is possible from two conditions on, so that one row
    // is left in the end.
    EXPECT_EQ(frame.Grid()->RowCount(), 3);
    EXPECT_TRUE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    EXPECT_EQ(stale.count(), 1);

    // the user says no: the row stays
    frame.Grid()->SetCurrentCell(1, 2);
    // The queued answer must be there before the click, because the question is asked while the
    // click is being handled.
    Responder().answers = {mrNo};
    click(&frame, u"sbDelFilterRow"_s);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Möchten Sie die 2. Bedingung wirklich löschen?"_s});
    EXPECT_EQ(frame.Grid()->RowCount(), 3);

    Responder().answers = {mrYes};
    click(&frame, u"sbDelFilterRow"_s);
    EXPECT_EQ(frame.Grid()->RowCount(), 2);
    EXPECT_FALSE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    EXPECT_EQ(frame.Grid()->CellText(1, 1), u"=100"_s); // row 1 untouched
    // One signal for the added row, one for the deletion that was answered with no, and one for
    // the deletion carried out. Pressing the button is what counts, not its success.
    EXPECT_EQ(stale.count(), 3);
}

// The button must follow the grid itself, not the frame's own commands: adding, deleting and
// assigning directly all have to update it.
TEST_F(FilterFrameTest, RowsChangedBehindTheFramesBackUpdateTheButtons)
{
    frame.Grid()->AddARow(TFilterGridChange(*frame.Grid(), u"Filter")
                              .Write()); // the main window's own commands work on the grid
    EXPECT_TRUE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    frame.Grid()->DeleteARow(TFilterGridChange(*frame.Grid(), u"Filter").Write(), 2);
    EXPECT_FALSE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    // Three cells for column 1 in rows 1 to 3. Assign has to size the grid after them, which gives
    // 4 with row 0, and the delete button must be enabled again.
    TFilterDefList loaded;
    for (int row : {1, 2, 3}) {
        auto cell = std::make_unique<TFilterDefListItem>();
        cell->DataField = u"PERSONALNUMMER"_s;
        cell->Operation = 1;
        cell->FromValue = QString::number(row);
        cell->Column = 1;
        cell->Row = row;
        loaded.Add(std::move(cell));
    }
    frame.Grid()->Assign(TFilterGridChange(*frame.Grid(), u"Filter").Write(), loaded);
    EXPECT_EQ(frame.Grid()->RowCount(), 4);
    EXPECT_TRUE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    EXPECT_EQ(stale.count(), 0); // only the frame's own buttons say so
}

// A click on a row label must move the grid's current row, since the delete button takes its row
// from there. Row 3 holds 300 so that it can be recognised after moving up.
TEST_F(FilterFrameTest, ARowPickedByItsLabelIsTheOneDeleted)
{
    frame.Grid()->AddARow(TFilterGridChange(*frame.Grid(), u"Filter").Write());
    frame.Grid()->AddARow(TFilterGridChange(*frame.Grid(), u"Filter").Write());
    frame.Grid()->SetCondition(TFilterGridChange(*frame.Grid(), u"Filter").Write(), 1, 3, 1,
                               u"300"_s, QString());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QHeaderView *labels = frame.View()->verticalHeader();
    // Section 1 of the header is grid row 2, because sections count from 0. The point is the
    // middle of that label in viewport coordinates, which is why the frame has to be shown first.
    const QPoint row2(labels->width() / 2,
                      labels->sectionViewportPosition(1) + labels->sectionSize(1) / 2);
    QTest::mousePress(labels->viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseRelease(labels->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(frame.Grid()->Row(), 2);
    Responder().answers = {mrYes};
    click(&frame, u"sbDelFilterRow"_s);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Möchten Sie die 2. Bedingung wirklich löschen?"_s});
    EXPECT_EQ(frame.Grid()->RowCount(), 3);
    EXPECT_EQ(frame.Grid()->CellText(1, 2), u"=300"_s); // row 3 moved up
}

TEST_F(FilterFrameTest, DuplicateCopiesTheCurrentRow)
{
    frame.Grid()->SetCurrentCell(1, 1);
    click(&frame, u"sbCopyAndPasteFilter"_s);
    EXPECT_EQ(frame.Grid()->RowCount(), 3);
    EXPECT_EQ(frame.Grid()->CellText(1, 2), u"=100"_s);
    EXPECT_EQ(frame.Grid()->Row(), 2);
    // The view counts from 0, so its row 1 is grid row 2. Grid and view keep a current row each,
    // and both must move to the copy.
    EXPECT_EQ(frame.View()->currentIndex().row(), 1); // the table shows the copy as current
    EXPECT_TRUE(frameEnabled(&frame, u"sbDelFilterRow"_s));
    EXPECT_EQ(stale.count(), 1);
}

TEST_F(FilterFrameTest, EditOpensTheConditionEditorOnTheCurrentCell)
{
    frame.Grid()->SetCurrentCell(1, 1);
    QString caption;
    // Must exist before the click: the editor is modal, so the click does not return until the
    // script has closed it.
    DialogScript script({[&](QDialog *dlg) {
        caption = dlg->windowTitle();
        choose(frameCombo(dlg, u"cbbOperation"_s), 0);
        // The leading zero is dropped on acceptance: 010 and 20 with operation 0 give the cell
        // text 10-20.
        typeInto(dlg, u"edFromValue"_s, u"010"_s);
        typeInto(dlg, u"edToValue"_s, u"20"_s);
        click(dlg, u"btOK"_s);
    }});
    click(&frame, u"sbEditFilterRow"_s);
    EXPECT_EQ(caption, u"1. Bedingung: KOSTENSTELLE"_s);
    EXPECT_EQ(frame.Grid()->CellText(1, 1), u"10-20"_s);
    EXPECT_EQ(stale.count(), 1);
}

// The invalid number is typed to show that cancelling skips the check that OK would make. The
// stale signal comes from having opened the editor, as the cell itself stays unchanged.
TEST_F(FilterFrameTest, CancelledEditorLeavesTheCellButMarksTheDataStale)
{
    frame.Grid()->SetCurrentCell(1, 1);
    DialogScript script({[&](QDialog *dlg) {
        typeInto(dlg, u"edFromValue"_s, kNumberWithLetter);
        click(dlg, u"btCancel"_s);
    }});
    click(&frame, u"sbEditFilterRow"_s);
    EXPECT_EQ(frame.Grid()->CellText(1, 1), u"=100"_s);
    EXPECT_TRUE(Responder().Texts().isEmpty()); // cancel checks nothing
    EXPECT_EQ(stale.count(), 1);
}

TEST_F(FilterFrameTest, FieldPickerBindsAColumnAndRefusesATakenField)
{
    QStringList seenTexts;
    DialogScript script({[&](QDialog *dlg) {
        QComboBox *fields = frameCombo(dlg, u"cbbFilterField"_s);
        EXPECT_EQ(fields->currentIndex(), -1); // column 3 is unbound
        choose(fields, fields->findText(u"KOSTENSTELLE"_s));
        click(dlg, u"btOK"_s); // refused: column 1 has it
        // Copied between the two clicks on OK, so the text is known to come from the refused field
        // and not from the accepted one.
        seenTexts = Responder().Texts();
        EXPECT_TRUE(dlg->isVisible());
        choose(fields, fields->findText(u"PERSONALNUMMER"_s));
        click(dlg, u"btOK"_s);
    }});
    frame.View()->EditColumn(3);
    EXPECT_EQ(seenTexts, QStringList{FilterFieldTakenMessage()});
    // FieldNames() counts from 0: entry 2 is column 3, entry 0 is column 1.
    EXPECT_EQ(frame.Grid()->FieldNames()[2], u"PERSONALNUMMER"_s);
    EXPECT_EQ(frame.Grid()->FieldNames()[0], u"KOSTENSTELLE"_s);
}

TEST_F(FilterFrameTest, SummaryShowsTheFilterInWords)
{
    QString text;
    QString caption;
    DialogScript script({[&](QDialog *dlg) {
        caption = dlg->windowTitle();
        text = child<QPlainTextEdit>(dlg, u"mmInfo"_s)->toPlainText();
        dlg->accept();
    }});
    click(&frame, u"sbFilterInfo"_s);
    EXPECT_EQ(caption, u"Allgmeiner Filter"_s);
    EXPECT_EQ(text, HalvoniFilterInfoLines(*frame.Grid()).join(u'\n'));
    EXPECT_TRUE(text.contains(u"  KOSTENSTELLE =100"_s));
}

// Clearing the filter between saving and opening makes sure that =100 really comes back from the
// file and is not left over. The label follows along: path after saving, unbenannt after clearing,
// path again after opening.
TEST_F(FilterFrameTest, SaveAndOpenGoThroughTheFilterFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"kosten.HVF"_s);
    Responder().fileAnswers = {name};
    click(&frame, u"sbSaveFilter"_s);
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().fileRequests[0].title, u"Filter speichern unter..."_s);
    EXPECT_EQ(Responder().fileRequests[0].filter, u"Halvonistat Filterdateien|*.HVF"_s);
    EXPECT_EQ(Responder().fileRequests[0].defaultExt, u"HVF"_s);
    EXPECT_EQ(child<QLabel>(&frame, u"lbFilter"_s)->text(), name);

    frame.ClearFilter(TFilterGridChange(*frame.Grid(), u"Filter").Write());
    EXPECT_EQ(child<QLabel>(&frame, u"lbFilter"_s)->text(), u"unbenannt"_s);
    EXPECT_FALSE(frame.Grid()->IsColumnFiltered(1));

    Responder().fileAnswers = {name};
    click(&frame, u"sbOpenFilter"_s);
    EXPECT_EQ(Responder().fileRequests.last().title, u"Datei öffnen..."_s);
    EXPECT_EQ(frame.Grid()->CellText(1, 1), u"=100"_s);
    EXPECT_EQ(frame.Grid()->FileName, name);
    EXPECT_EQ(child<QLabel>(&frame, u"lbFilter"_s)->text(), name);
    EXPECT_TRUE(Responder().Texts().isEmpty());
}

// Opening must succeed completely or change nothing. After the single message the old condition,
// the label and the empty file name are still there, and no stale signal has been sent.
TEST_F(FilterFrameTest, ADamagedFileLeavesFilterAndLabelAsTheyWere)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"kaputt.HVF"_s);
    WriteFile(name, QByteArray("\x02\x7d\x02\x05", 4)); // five cells announced, none there
    Responder().fileAnswers = {name};
    click(&frame, u"sbOpenFilter"_s);
    ASSERT_EQ(Responder().Texts().size(), 1);
    EXPECT_EQ(frame.Grid()->CellText(1, 1), u"=100"_s);
    EXPECT_EQ(child<QLabel>(&frame, u"lbFilter"_s)->text(), u"unbenannt"_s);
    EXPECT_TRUE(frame.Grid()->FileName.isEmpty());
    EXPECT_EQ(stale.count(), 0);
}

// ---- Condition editor -----------------------------------------------------------------------

class ConditionEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        // The field decides whether values can be looked up: KOSTENSTELLE has a look-up, while
        // AUFTRAGSNUMMER, used further down, has none.
        dlg.FieldName = u"KOSTENSTELLE"_s;
    }
    TfEditHalvoniFilter dlg;
};

// A refused OK keeps the dialog open and selects the wrong text, so that typing replaces it. After
// the correction 007 is stored as 7, and no second message appears.
TEST_F(ConditionEditorTest, RefusesToCloseWithANumberFollowedByALetter)
{
    dlg.SetCondition(1, u"5"_s, QString());
    const ModalRun run = runModal(dlg, [&](QDialog &d) {
        typeInto(&d, u"edFromValue"_s, kNumberWithLetter);
        click(&d, u"btOK"_s);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(frameEdit(&d, u"edFromValue"_s)->selectedText(), kNumberWithLetter);
        typeInto(&d, u"edFromValue"_s, u"007"_s);
        click(&d, u"btOK"_s);
    });
    EXPECT_EQ(Responder().Texts(), QStringList{u"Fehler: Von-Wert ist nicht numerisch"_s});
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages[0].type, mtError);
    EXPECT_EQ(Responder().messages[0].buttons, mbOK);
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(dlg.Operation(), 1);
    EXPECT_EQ(dlg.FromValue(), u"7"_s);
}

// The key must work from an edit as well as from the combo box, where Page Down would normally
// change the entry. That the operation is still 2 afterwards shows that the dialog got the key
// first.
TEST_F(ConditionEditorTest, PageDownSavesLikeOk)
{
    dlg.SetCondition(2, u"5"_s, QString());
    ModalRun run = runModal(dlg, [&](QDialog &d) {
        typeInto(&d, u"edFromValue"_s, kNumberWithLetter);
        QTest::keyClick(frameEdit(&d, u"edFromValue"_s), Qt::Key_PageDown);
        EXPECT_TRUE(d.isVisible()); // checked like OK
        typeInto(&d, u"edFromValue"_s, u"08"_s);
        QTest::keyClick(frameCombo(&d, u"cbbOperation"_s), Qt::Key_PageDown);
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(dlg.Operation(), 2);
    EXPECT_EQ(dlg.FromValue(), u"8"_s);
    EXPECT_EQ(Responder().Texts(), QStringList{FilterFromNotNumericMessage()});
}

// Leaving an edit does what OK does for that one value: an invalid text is reported and selected,
// a valid one is normalised, 0042 to 42. The valid text adds no message, so two remain in the end.
TEST_F(ConditionEditorTest, LeavingAnEditChecksIt)
{
    dlg.SetCondition(0, u"1"_s, u"2"_s);
    runModal(dlg, [&](QDialog &d) {
        typeInto(&d, u"edFromValue"_s, kNumberWithLetter);
        leave(&d, u"edFromValue"_s);
        EXPECT_EQ(frameEdit(&d, u"edFromValue"_s)->selectedText(), kNumberWithLetter);
        typeInto(&d, u"edFromValue"_s, u"0042"_s);
        leave(&d, u"edFromValue"_s);
        EXPECT_EQ(frameEdit(&d, u"edFromValue"_s)->text(), u"42"_s);
        typeInto(&d, u"edToValue"_s, u"x"_s);
        leave(&d, u"edToValue"_s);
    });
    EXPECT_EQ(Responder().Texts(), (QStringList{u"Fehler: Von-Wert ist nicht numerisch"_s,
                                                u"Fehler: Bis-Wert ist nicht numerisch"_s}));
}

// Operation 6 takes a comma-separated list in which blanks are allowed but an empty element, as in
// 1,, 2, is not. Operation 0 requires that from is not greater than to, so 9 and 3 are refused.
TEST_F(ConditionEditorTest, ValueListsAndRangesAreChecked)
{
    dlg.SetCondition(6, u"1, 2, 3"_s, QString());
    ModalRun run = runModal(dlg, [&](QDialog &d) { click(&d, u"btOK"_s); });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_TRUE(Responder().Texts().isEmpty());

    TfEditHalvoniFilter second;
    second.SetCondition(6, u"1,, 2"_s, QString());
    run = runModal(second, [&](QDialog &d) { click(&d, u"btOK"_s); });
    EXPECT_TRUE(run.openAfterSteps);
    EXPECT_EQ(Responder().Texts(), QStringList{FilterValueListMessage()});

    // Clears the message of the second dialog, so that the comparison below sees just the one
    // about the range.
    Responder().Reset();
    TfEditHalvoniFilter third;
    third.SetCondition(0, u"9"_s, u"3"_s);
    run = runModal(third, [&](QDialog &d) { click(&d, u"btOK"_s); });
    EXPECT_TRUE(run.openAfterSteps);
    EXPECT_EQ(Responder().Texts(), QStringList{u"Fehler: Von-Wert ist größer als Bis-Wert"_s});
}

// Follows the edits through the kinds of operation: -1 closes both, 0 opens both, and 2 needs a
// single value and closes the second edit again.
TEST_F(ConditionEditorTest, TheOperationOpensAndClosesTheEdits)
{
    dlg.SetCondition(-1, QString(), QString());
    EXPECT_FALSE(frameEnabled(&dlg, u"edFromValue"_s));
    EXPECT_FALSE(frameEnabled(&dlg, u"btFromLookup"_s));
    QComboBox *op = frameCombo(&dlg, u"cbbOperation"_s);
    EXPECT_EQ(entries(op).first(), u"von-bis"_s);
    EXPECT_EQ(entries(op).size(), 9);
    choose(op, 0);
    EXPECT_TRUE(frameEnabled(&dlg, u"edToValue"_s));
    EXPECT_TRUE(frameEnabled(&dlg, u"btToLookup"_s));
    // Empty edits are filled with 0 when the operation opens them, so they start with a numeric
    // value.
    EXPECT_EQ(frameEdit(&dlg, u"edFromValue"_s)->text(), u"0"_s);
    EXPECT_EQ(frameEdit(&dlg, u"edToValue"_s)->text(), u"0"_s);
    EXPECT_EQ(frameEdit(&dlg, u"edToValue"_s)->palette().color(QPalette::Base), QColor(Qt::white));
    choose(op, 2);
    EXPECT_FALSE(frameEnabled(&dlg, u"edToValue"_s));
    // Closing an edit also empties it and takes away the white background, so no value of the
    // former range stays behind.
    EXPECT_EQ(frameEdit(&dlg, u"edToValue"_s)->text(), QString());
    EXPECT_NE(frameEdit(&dlg, u"edToValue"_s)->palette().color(QPalette::Base), QColor(Qt::white));

    // Delete in the combo box: no operation, both edits empty and closed
    QTest::keyClick(op, Qt::Key_Delete);
    EXPECT_EQ(dlg.Operation(), -1);
    EXPECT_FALSE(frameEnabled(&dlg, u"edFromValue"_s));
    EXPECT_EQ(frameEdit(&dlg, u"edFromValue"_s)->text(), QString());

    // "Filter löschen" clears operation and values
    dlg.SetCondition(0, u"4"_s, u"8"_s);
    click(&dlg, u"btDelete"_s);
    EXPECT_EQ(dlg.Operation(), -1);
    EXPECT_EQ(dlg.FromValue(), QString());
    EXPECT_EQ(dlg.ToValue(), QString());
}

// The callback gets the field name and its answer goes into the edit that asked: the button fills
// the second edit, F7 the one that has the focus of the key.
TEST_F(ConditionEditorTest, LookUpButtonAndF7FillTheEdit)
{
    QStringList asked;
    dlg.OnLookup = [&](const QString &field) -> std::optional<QString> {
        asked << field;
        return u"4711"_s;
    };
    dlg.SetCondition(0, u"1"_s, u"2"_s);
    click(&dlg, u"btToLookup"_s);
    EXPECT_EQ(dlg.ToValue(), u"4711"_s);
    QTest::keyClick(frameEdit(&dlg, u"edFromValue"_s), Qt::Key_F7);
    EXPECT_EQ(dlg.FromValue(), u"4711"_s);
    EXPECT_EQ(asked, (QStringList{u"KOSTENSTELLE"_s, u"KOSTENSTELLE"_s}));

    // no values to pick for the order number
    TfEditHalvoniFilter order;
    order.FieldName = u"AUFTRAGSNUMMER"_s;
    // Shares the recorder asked with the first dialog. Its size staying at 2 proves that F7 did
    // not call the look-up for this field, beyond the value being unchanged.
    order.OnLookup = dlg.OnLookup;
    order.SetCondition(1, u"3"_s, QString());
    EXPECT_FALSE(frameEnabled(&order, u"btFromLookup"_s));
    QTest::keyClick(frameEdit(&order, u"edFromValue"_s), Qt::Key_F7);
    EXPECT_EQ(order.FromValue(), u"3"_s);
    EXPECT_EQ(asked.size(), 2);
}

// ---- Field picker -----------------------------------------------------------------------------

TEST(FieldPickerTest, CancelAfterChoosingATakenFieldClosesWithoutAMessage)
{
    Responder().Reset();
    TFilterGrid grid;
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
    // The picker is opened for column 2 while column 1 already holds the field. OK would refuse
    // this choice; Cancel must close without checking it.
    TfEditHalvoniFilterFields picker(2, grid);
    EXPECT_TRUE(picker.windowFlags() & Qt::FramelessWindowHint);
    QComboBox *fields = frameCombo(&picker, u"cbbFilterField"_s);
    EXPECT_EQ(entries(fields), FilterFieldChoices());
    const ModalRun run = runModal(picker, [&](QDialog &d) {
        choose(fields, fields->findText(u"KOSTENSTELLE"_s));
        click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_TRUE(Responder().Texts().isEmpty());
}

TEST(FieldPickerTest, DeleteClearsTheChoiceAndTheOwnFieldIsAccepted)
{
    Responder().Reset();
    TFilterGrid grid;
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
    TfEditHalvoniFilterFields picker(1, grid);
    picker.SetField(u"KOSTENSTELLE"_s);
    EXPECT_EQ(picker.Field(), u"KOSTENSTELLE"_s);
    // The check for a taken field has to leave out the picker's own column, otherwise confirming
    // an unchanged choice would be refused.
    ModalRun run = runModal(picker, [&](QDialog &d) { click(&d, u"btOK"_s); });
    EXPECT_EQ(run.result, QDialog::Accepted); // its own column's field is no conflict
    EXPECT_TRUE(Responder().Texts().isEmpty());

    QTest::keyClick(frameCombo(&picker, u"cbbFilterField"_s), Qt::Key_Delete);
    EXPECT_EQ(picker.Field(), QString());
    // Sets a field again after the Delete key has cleared it, so that the button has something to
    // clear and is tested on its own.
    picker.SetField(u"LOHNARTENNUMMER"_s);
    click(&picker, u"btDelete"_s);
    EXPECT_EQ(picker.Field(), QString());
}

// ---- Value picker -----------------------------------------------------------------------------

class ValuePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        // Stands in for the code that fills the list, so no database is needed, and keeps the
        // field index it was called with.
        picker.Builder = [this](TLookupList &list, int index) {
            builtFor = index;
            for (int v : {10, 20, 30}) {
                auto item = std::make_unique<TLookupListItem>();
                item->Company = 1;
                item->Value = v;
                item->Description = u"Kostenstelle %1"_s.arg(v);
                list.Add(std::move(item));
            }
        };
    }
    TfLookupList picker{MorvekPersonalstamm32TypeDef::DataFieldIndexOf(u"KOSTENSTELLE"_s),
                        TLookupSettings{}};
    // Starts at a value that is not a field index, so a builder that was not called shows up in
    // the comparison.
    int builtFor = -1;
};

TEST_F(ValuePickerTest, OkAnswersTheValueOfTheChosenRow)
{
    const ModalRun run = runModal(picker, [&](QDialog &d) {
        auto *list = child<QTreeWidget>(&d, u"lvList"_s);
        // An ASSERT inside the lambda leaves just the lambda, not the test; the checks after
        // runModal still run.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(1)->text(2), u"Kostenstelle 20"_s);
        // rows with an even index carry the alternating colour
        EXPECT_NE(list->topLevelItem(0)->background(0), list->topLevelItem(1)->background(0));
        list->setCurrentItem(list->topLevelItem(1));
        click(&d, u"btOK"_s);
    });
    EXPECT_EQ(builtFor, MorvekPersonalstamm32TypeDef::DataFieldIndexOf(u"KOSTENSTELLE"_s));
    EXPECT_EQ(picker.windowTitle(), u"Matchcode-Anzeige für  KOSTENSTELLE"_s);
    EXPECT_EQ(run.result, QDialog::Accepted);
    // The answer is the value of the row, not its description, and can still be read after the
    // dialog has closed.
    EXPECT_EQ(picker.SelectedValue(), u"20"_s);
}

TEST_F(ValuePickerTest, OkWithoutARowAsksAndCancelCloses)
{
    // One answer for each click on OK without a chosen row: mrOk returns to the list, mrCancel
    // gives up and closes the picker as rejected.
    Responder().answers = {mrOk, mrCancel};
    bool openAfterFirst = false;
    const ModalRun run = runModal(picker, [&](QDialog &d) {
        click(&d, u"btOK"_s);
        openAfterFirst = d.isVisible();
        click(&d, u"btOK"_s);
    });
    EXPECT_TRUE(openAfterFirst);
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(Responder().Texts(), (QStringList{u"Bitte wählen Sie einen Eintrag aus!"_s,
                                                u"Bitte wählen Sie einen Eintrag aus!"_s}));
    EXPECT_EQ(picker.SelectedValue(), QString());
}

// The exception must be caught inside the picker and shown once. The dialog still opens, so that
// the user can cancel it.
TEST_F(ValuePickerTest, AFailingBuildIsShownAndLeavesTheListEmpty)
{
    picker.Builder = [](TLookupList &, int) {
        throw Exception(u"Verbindung zur Datenbank verloren"_s);
    };
    // Differs from 0, so an empty list is told apart from a script that did not run.
    int rows = -1;
    const ModalRun run = runModal(picker, [&](QDialog &d) {
        rows = child<QTreeWidget>(&d, u"lvList"_s)->topLevelItemCount();
        click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(run.result, QDialog::Rejected);
    ASSERT_EQ(Responder().Texts().size(), 1);
    EXPECT_TRUE(Responder().Texts()[0].contains(u"Verbindung zur Datenbank verloren"_s));
}
