// The memo with limits, the in-place cell editor over a grid and the password dialog,
// driven offscreen by their controls' names.

#include "balancepanel/forms/cDBMemoLimit.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/forms/ufPasswordDlg.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

// Awkward inputs.
const QString TwoEmptyLinesAtTheEnd = u"Umsatz\n\n \n"_s;
// The break is CR LF because this is the form in which the editor hands a text back:
// OnlyCtrlEnterBreaksTheLine compares its result with it.
const QString CellTextWithLineBreak = u"Zeile 1\r\nZeile 2"_s;
// Twenty digits: far beyond what an amount may be.
const QString HugeAmount = u"99999999999999999999"_s;

// Types text key by key, umlauts included (QTest's key clicks take ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    // Each character travels as its own key press with key code 0, so the widget has to take it
    // from the event's text. The event goes straight to the widget, whichever widget has the
    // focus, and no release follows. A character outside the basic plane would arrive as two
    // halves.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// ---- the memo ----------------------------------------------------------------------------

class MemoLimitTest : public testing::Test
{
protected:
    // The responder outlives the single test, so what an earlier test left in it is cleared first.
    // The size matters for the tests that count lines: the memo's limit follows from its visible
    // height.
    void SetUp() override
    {
        Responder().Reset();
        memo.resize(300, 120);
        memo.show();
    }

    // Moves the caret first because setPlainText leaves it at the start and typed text goes in at
    // the caret.
    void typeAtEnd(const QString &text)
    {
        memo.moveCursor(QTextCursor::End);
        QTest::keyClicks(&memo, text);
    }

    // Good for a selection within one line only: Qt returns a paragraph break in selectedText as
    // U+2029, not as a line feed.
    QString selected() const { return memo.textCursor().selectedText(); }

    TMemoLimit memo;
};

// The lookup ignores case, so "mfg" and "MFG" give the same phrase, and the memo's case mode is
// applied to what is inserted. A word without a phrase stays as typed but ends up selected, which
// the last row checks with "xyz".
TEST_F(MemoLimitTest, F8ExpandsTheWordBeforeTheCaret)
{
    struct Case
    {
        QString typed;
        TMemoLimit::TEditCharCase charCase;
        QString text;
        QString stillSelected;
    };
    const Case cases[] = {
        {u"Gruss mfg"_s, TMemoLimit::ecNormal, u"Gruss Mit freunlichen Grüßen"_s, QString()},
        {u"Gruss MFG"_s, TMemoLimit::ecNormal, u"Gruss Mit freunlichen Grüßen"_s, QString()},
        {u"hau"_s, TMemoLimit::ecUpperCase, u"HERRENARMBANDUHR"_s, QString()},
        {u"dau"_s, TMemoLimit::ecLowerCase, u"damenarmbanduhr"_s, QString()},
        {u"Gruss xyz"_s, TMemoLimit::ecNormal, u"Gruss xyz"_s, u"xyz"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clearing comes first so that the new case mode meets an empty memo and the word typed
        // next is the whole text.
        memo.clear();
        memo.SetCharCase(c.charCase);
        typeAtEnd(c.typed);
        QTest::keyClick(&memo, Qt::Key_F8);
        // In upper-case mode the whole phrase is expected in capitals, so the expectation is
        // folded the same way. The lower-case row already holds the folded text.
        const QString expectedText =
            c.charCase == TMemoLimit::ecUpperCase ? c.text.toUpper() : c.text;
        EXPECT_EQ(memo.toPlainText(), expectedText);
        EXPECT_EQ(selected(), c.stillSelected);
    }
}

// After a blank there is no word before the caret, so ExpandPhrase reports false and F8 must leave
// the text as it is.
TEST_F(MemoLimitTest, F8AfterABlankIsLeftToTheControl)
{
    typeAtEnd(u"mfg "_s);
    EXPECT_FALSE(memo.ExpandPhrase());
    QTest::keyClick(&memo, Qt::Key_F8);
    EXPECT_EQ(memo.toPlainText(), u"mfg "_s);
    // The second half removes the other condition: the text is now "mfg mfg" with the caret right
    // behind a word, so the false result comes from the emptied phrase list and not from a blank.
    memo.Phrases.clear();
    typeAtEnd(u"mfg"_s);
    EXPECT_FALSE(memo.ExpandPhrase());
}

// A line holding nothing but a blank counts as empty too, so everything after "Umsatz" goes, the
// last line break included.
TEST_F(MemoLimitTest, LeavingTrimsEmptyLinesAtTheEnd)
{
    memo.setPlainText(TwoEmptyLinesAtTheEnd);
    // The event is delivered by hand, so the test does not depend on which widget really has the
    // focus. sendEvent does not take ownership, which is why the same object on the stack can be
    // sent again below.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&memo, &out);
    EXPECT_EQ(memo.toPlainText(), u"Umsatz"_s);

    // With trimming switched off the same text has to survive the same event unchanged.
    memo.SetTrimEmptyLines(false);
    memo.setPlainText(TwoEmptyLinesAtTheEnd);
    QApplication::sendEvent(&memo, &out);
    EXPECT_EQ(memo.toPlainText(), TwoEmptyLinesAtTheEnd);
}

// Return is refused once a further line would no longer be visible, while letters are still taken
// as long as they fit on the last line.
TEST_F(MemoLimitTest, TypingStopsAtTheLastVisibleLine)
{
    const int lines = 3;
    // Three line spacings and 4 pixels: enough for three lines, not for a fourth.
    memo.resize(300, lines * QFontMetrics(memo.font()).lineSpacing() + 4);
    for (int i = 0; i < 10; ++i) {
        typeAtEnd(u"x"_s);
        QTest::keyClick(&memo, Qt::Key_Return);
    }
    // the line breaks beyond the third line were refused, the letters fit on it
    EXPECT_EQ(memo.LineCount(), lines);
    // Ten rounds type "x" and Return. The first two Returns break the line, the third and later
    // ones are refused, so the letters of rounds 3 to 10 gather on the third line: 8 of them.
    EXPECT_EQ(memo.toPlainText(), u"x\nx\n"_s + QString(8, u'x'));
    // a refused keystroke leaves nothing on the undo stack: undo takes the last letter
    memo.undo();
    // Had a refused Return been recorded, undo would take that back first and all 8 letters would
    // still stand.
    EXPECT_EQ(memo.toPlainText(), u"x\nx\n"_s + QString(7, u'x'));

    // The scrolling memo has the same size but no such limit: ten Returns are taken, which makes
    // ten lines with an "x" and an empty eleventh.
    TMemoLimitVScroll scrolling;
    scrolling.resize(memo.size());
    scrolling.show();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClicks(&scrolling, u"x"_s);
        QTest::keyClick(&scrolling, Qt::Key_Return);
    }
    EXPECT_EQ(scrolling.LineCount(), 11);
}

// Comparing two heights cancels whatever margin GetTextHeight adds, so one more line must make
// exactly one line spacing. LineCount counts lines as shown: 200 letters without a break are one
// paragraph but wrap to more than two lines in 300 pixels.
TEST_F(MemoLimitTest, TextHeightCountsWrappedLines)
{
    memo.setPlainText(u"a"_s);
    const int one = memo.GetTextHeight();
    memo.setPlainText(u"a\nb"_s);
    const int two = memo.GetTextHeight();
    EXPECT_EQ(two - one, QFontMetrics(memo.font()).lineSpacing());
    memo.setPlainText(QString(200, u'w'));
    EXPECT_GT(memo.LineCount(), 2);
}

// ---- the cell editor ---------------------------------------------------------------------

// Runs the editor over a host widget; Steps act on the memo once the editor is up.
class CellEditorTest : public testing::Test
{
protected:
    // The editor is created with the host as its parent, so Qt deletes it together with the host
    // and the fixture keeps a plain pointer. The host is shown and made the active window before
    // any test opens the editor, so that the memo can take the focus.
    void SetUp() override
    {
        Responder().Reset();
        host.resize(600, 400);
        host.show();
        QApplication::setActiveWindow(&host);
        editor = new TfEditCell(&host);
    }

    // RunCellEditor returns only when the editing has ended, so the steps are queued beforehand
    // and run from its event loop. They are captured by reference, which holds because this call
    // is still on the stack then. The steps must themselves end the editing by a key or a focus
    // change, otherwise the call does not come back.
    template <typename Steps> bool run(QString &text, Steps &&steps)
    {
        QTimer::singleShot(0, &host, [&] {
            auto *memo = editor->findChild<TMemoLimitVScroll *>(u"Memo1"_s);
            ASSERT_NE(memo, nullptr);
            steps(memo);
        });
        return RunCellEditor(*editor, text);
    }

    QWidget host;
    TfEditCell *editor = nullptr;
};

// One editor is run four times, and the text carries over from run to run, so each expectation
// also shows that the run before left the right value.
TEST_F(CellEditorTest, EnterAcceptsEscCancelsLeavingAccepts)
{
    PlaceCellEditor(*editor, QPoint(10, 20), 120, 24);
    QString text = u"alt"_s;
    // Typing "neu" replaces "alt" instead of extending it, so the editor has to open with its old
    // text selected.
    EXPECT_TRUE(run(text, [](QWidget *memo) {
        QTest::keyClicks(memo, u"neu"_s);
        QTest::keyClick(memo, Qt::Key_Return);
    }));
    EXPECT_EQ(text, u"neu"_s);
    EXPECT_EQ(editor->Result(), TfEditCell::erAccepted);
    EXPECT_FALSE(editor->isVisible());

    // Escape yields false and leaves the caller's string untouched, although the memo already held
    // other text.
    EXPECT_FALSE(run(text, [](QWidget *memo) {
        QTest::keyClicks(memo, u"verworfen"_s);
        QTest::keyClick(memo, Qt::Key_Escape);
    }));
    EXPECT_EQ(text, u"neu"_s);
    EXPECT_EQ(editor->Result(), TfEditCell::erCancelled);

    // Losing the focus takes the text over just as Return does; Result tells the two apart.
    EXPECT_TRUE(run(text, [](QWidget *memo) {
        QTest::keyClicks(memo, u"weg  "_s);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(memo, &out);
    }));
    EXPECT_EQ(text, u"weg"_s); // trimmed when the memo was left
    EXPECT_EQ(editor->Result(), TfEditCell::erLeft);

    // Page Down also ends the editing and takes the text over.
    EXPECT_TRUE(run(text, [](QWidget *memo) {
        QTest::keyClicks(memo, u"Seite"_s);
        QTest::keyClick(memo, Qt::Key_PageDown);
    }));
    EXPECT_EQ(text, u"Seite"_s);
}

// Starting from "Zeile 1", Shift+Return neither closes the editor nor breaks the line, Ctrl+Return
// breaks it, and the plain Return at the end accepts. A break from the shifted key would show as
// an extra empty line in the result.
TEST_F(CellEditorTest, OnlyCtrlEnterBreaksTheLine)
{
    PlaceCellEditor(*editor, QPoint(0, 0), 200, 24);
    QString text = u"Zeile 1"_s;
    EXPECT_TRUE(run(text, [](QWidget *memo) {
        // End drops the selection the editor opens with; without it the next input would replace
        // "Zeile 1".
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(memo, u"Zeile 2"_s);
        QTest::keyClick(memo, Qt::Key_Return);
    }));
    EXPECT_EQ(text, CellTextWithLineBreak);
}

// The height given to PlaceCellEditor is the lower bound. Two lines still fit into its 40 pixels,
// six further breaks do not, and growing must not raise the bound itself.
TEST_F(CellEditorTest, GrowsWithItsTextButNeverBelowTheMinimum)
{
    PlaceCellEditor(*editor, QPoint(0, 0), 150, 40);
    QString text = CellTextWithLineBreak;
    int shortHeight = 0;
    int tallHeight = 0;
    run(text, [&](QWidget *memo) {
        // The heights are read while the editor is up, since run returns only after it has closed.
        shortHeight = editor->height();
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        tallHeight = editor->height();
        QTest::keyClick(memo, Qt::Key_Escape);
    });
    EXPECT_EQ(shortHeight, 40);
    EXPECT_GT(tallHeight, 40);
    EXPECT_EQ(editor->MinHeight(), 40);
}

// ---- in-place editing of the column objects -------------------------------------------------

// A grid whose cells stand 100 x 20 pixels in a host widget, whose host edits them there and
// shows the engine's errors as the host window does.
class InplaceEditTest : public testing::Test
{
protected:
    // The counts are set before the objects so that the indexes they go to exist. Column 0 and row
    // 0 get no object here. The grid is left with a manual and an account row against a manual and
    // a calculated column, the combinations on which it depends whether a cell may be edited.
    void SetUp() override
    {
        Responder().Reset();
        grid.EndLoading();
        grid.SetColCount(4);
        grid.SetRowCount(3);
        headline = install<TColObjHeadline>(1);
        manual = install<TColObjManual>(2);
        calc = install<TColObjCalc>(3);
        manualRow = addRow(1, ptManual);
        accountRow = addRow(2, ptAccount);
        manualRow->SetCaption(u"Erlöse"_s);
        host.resize(600, 300);
        host.show();
        QApplication::setActiveWindow(&host);
        host.setFocus();
        // The grid has no view here, so the cell's place is computed: cell (2, 1) lies at x 200
        // and y 20, which TypingIntoAManualCell compares with the editor's real position.
        TestHost(grid).CellEditor = [this](const TBalanceGrid::TCellEditRequest &request,
                                           QString &text) {
            return EditCellInView(host, QRect(request.Col * 100, request.Row * 20, 100, 20),
                                  request, text);
        };
        // Passing errors on to MessageDlg lets the responder record them, so a test can read them
        // from Texts().
        TestHost(grid).Error = [](const QString &message) { MessageDlg(message, mtError, mbOK); };
    }

    // The grid takes ownership, so the returned pointer is good only as long as this object stays
    // installed in column c.
    template <typename T> T *install(int c)
    {
        auto column = std::make_unique<T>(&grid, c);
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        return raw;
    }

    TRowObject *addRow(int r, TRowType type)
    {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        return raw;
    }

    // Types into the editor once it is up and ends with Key.
    void typeLater(const QString &text, Qt::Key key = Qt::Key_Return)
    {
        // Must be called before the edit it serves, because EditCell blocks until the editor
        // closes. Text and key are captured by value, since this function has returned long before
        // the timer fires.
        QTimer::singleShot(0, &host, [this, text, key] {
            auto *editor = host.findChild<TfEditCell *>();
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->isVisible());
            seenGeometry = editor->geometry();
            typeText(editor->Memo(), text);
            QTest::keyClick(editor->Memo(), key);
        });
    }

    TBalanceGrid grid;
    QWidget host;
    TColObjHeadline *headline = nullptr;
    TColObjManual *manual = nullptr;
    TColObjCalc *calc = nullptr;
    TRowObject *manualRow = nullptr;
    TRowObject *accountRow = nullptr;
    QRect seenGeometry;
};

// The cell keeps both forms of an entry: the number 1234.5 and the text "1.234,50" with German
// separators and two decimals.
TEST_F(InplaceEditTest, TypingIntoAManualCell)
{
    typeLater(u"1234,5"_s);
    EXPECT_TRUE(manual->EditCell(2, 1));
    EXPECT_EQ(seenGeometry.topLeft(), QPoint(200, 20));
    EXPECT_EQ(seenGeometry.width(), 100);
    EXPECT_EQ(grid.Cells(2, 1), u"1.234,50"_s);
    EXPECT_EQ(grid.GetCellValue(2, 1), 1234.5);

    // A percent sign typed with the number is kept: the text gets two decimals and a blank before
    // the sign.
    typeLater(u"12,5%"_s);
    EXPECT_TRUE(manual->EditCell(2, 2)); // a manual column takes any row
    EXPECT_EQ(grid.Cells(2, 2), u"12,50 %"_s);

    typeLater(u"999"_s, Qt::Key_Escape);
    EXPECT_FALSE(manual->EditCell(2, 1));
    EXPECT_EQ(grid.Cells(2, 1), u"1.234,50"_s);
}

// A refusal does not end the edit. The error names the column by its caption, the editor comes
// back with the rejected text, and EditCell returns only after the second entry, with that entry's
// result.
TEST_F(InplaceEditTest, AnAmountBeyondTheBoundIsRefusedAndTheEditorOpensAgainWithIt)
{
    manual->SetCaption(u"Schätzung"_s);
    calc->SetCaption(u"Abweichung"_s);
    // The two ways to an editable cell: a manual column in an account row, and a calculated column
    // in a manual row. Both have to check the bound.
    const struct
    {
        const char *what;
        int col;
        int row;
        QString field;
    } cases[] = {
        {"manual column", 2, 2, u"Spalte „Schätzung“"_s},
        {"manual row", 3, 1, u"Spalte „Abweichung“"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Responder().Reset();
        QString reopenedWith;
        QTimer::singleShot(0, &host, [this, &reopenedWith] {
            auto *editor = host.findChild<TfEditCell *>();
            ASSERT_NE(editor, nullptr);
            typeText(editor->Memo(), HugeAmount);
            // Return leads to the refusal and the second opening, both inside the same EditCell
            // call. That keeps the reference to reopenedWith valid for the step queued next.
            QTest::keyClick(editor->Memo(), Qt::Key_Return);
            // refused: the editor opens again with what was typed
            QTimer::singleShot(0, &host, [this, &reopenedWith] {
                auto *again = host.findChild<TfEditCell *>();
                ASSERT_NE(again, nullptr);
                ASSERT_TRUE(again->isVisible());
                reopenedWith = again->Memo()->toPlainText();
                // Selecting everything makes "12" replace the huge amount; appended to it, the
                // entry would be refused again.
                again->Memo()->selectAll();
                typeText(again->Memo(), u"12"_s);
                QTest::keyClick(again->Memo(), Qt::Key_Return);
            });
        });
        TColObject *column = grid.GetColObject(c.col);
        EXPECT_TRUE(column->EditCell(c.col, c.row));
        EXPECT_EQ(reopenedWith, HugeAmount);
        EXPECT_EQ(Responder().Texts(), QStringList{c.field + u": Der Betrag ist zu groß, höchstens "
                                                             u"99.999.999.999,99 sind möglich."_s});
        EXPECT_EQ(grid.Cells(c.col, c.row), u"12,00"_s);
        EXPECT_EQ(grid.GetCellValue(c.col, c.row), 12.0);
    }
}

// Row 1 is manual and row 2 is an account row, so the same calculated column lets the first be
// edited and refuses the second.
TEST_F(InplaceEditTest, OtherColumnsEditOnlyManualRows)
{
    // a value the cell holds starts the editor as a plain number
    grid.SetCellValue(3, 1, 7.25);
    QString started;
    QTimer::singleShot(0, &host, [&] {
        auto *editor = host.findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        started = editor->Memo()->toPlainText();
        QTest::keyClicks(editor->Memo(), u"-3,1"_s);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
    EXPECT_TRUE(calc->EditCell(3, 1));
    EXPECT_EQ(started, u"7,25"_s);
    EXPECT_EQ(grid.GetCellValue(3, 1), -3.1);
    EXPECT_EQ(grid.Cells(3, 1), u"-3,10"_s);

    typeLater(u"kein Wert"_s);
    EXPECT_TRUE(calc->EditCell(3, 1));
    // Text that is no number is accepted as text, and the cell gives up the number it had, here
    // -3.1.
    EXPECT_FALSE(grid.GetCellObject(3, 1)->HasValue);
    EXPECT_EQ(grid.Cells(3, 1), u"kein Wert"_s);

    // an account row is never edited in place, and no editor appears
    EXPECT_FALSE(calc->EditCell(3, 2));
    // The editor of the earlier edits is still a child of the host and merely hidden, so it is
    // found and can be asked.
    EXPECT_FALSE(host.findChild<TfEditCell *>()->isVisible());
}

// In the headline column an edit goes to the row object's caption, and the grid's cell text has to
// follow it. The editor takes the row's font, so the text looks the same while it is being
// changed.
TEST_F(InplaceEditTest, TheCaptionColumnEditsTheRowCaptionInTheRowFont)
{
    QFont bold(PinnedFontFamily(), 14);
    bold.setBold(true);
    manualRow->SetFont(bold);
    QString started;
    QFont editorFont;
    QTimer::singleShot(0, &host, [&] {
        auto *editor = host.findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        started = editor->Memo()->toPlainText();
        editorFont = editor->Memo()->font();
        typeText(editor->Memo(), u"Umsatzerlöse"_s);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
    EXPECT_TRUE(headline->EditCell(1, 1));
    EXPECT_EQ(started, u"Erlöse"_s);
    EXPECT_TRUE(editorFont.bold());
    EXPECT_EQ(editorFont.pointSize(), 14);
    EXPECT_EQ(manualRow->Caption(), u"Umsatzerlöse"_s);
    EXPECT_EQ(grid.Cells(1, 1), u"Umsatzerlöse"_s);
}

// With no host to supply an editor, each entry point has to report a cancel and leave the caller's
// text alone. No steps are queued, since no editor opens.
TEST_F(InplaceEditTest, WithoutAnEditorEveryEditIsCancelled)
{
    grid.SetHost(nullptr);
    QString text = u"x"_s;
    EXPECT_FALSE(manual->InplaceEdit(2, 1, text, false));
    EXPECT_FALSE(manual->EditCell(2, 1));
    EXPECT_FALSE(headline->EditText(1, 1, text));
    EXPECT_EQ(text, u"x"_s);
}

// The editor is 200 pixels square and keeps 5 pixels from the cell. Cell (1, 1) ends at x 200, so
// it stands at 205. Cell (5, 1) ends at 600, the host's full width, so it moves to the left side:
// 500 - 200 - 5 = 295. Nothing is typed, so Return hands back "Notiz".
TEST_F(InplaceEditTest, EditTextStandsBesideTheCell)
{
    QString text = u"Notiz"_s;
    typeLater(QString());
    EXPECT_TRUE(manual->EditText(1, 1, text));
    EXPECT_EQ(seenGeometry, QRect(205, 20, 200, 200));
    // no room on the right: left of the cell
    typeLater(QString());
    EXPECT_TRUE(manual->EditText(5, 1, text));
    EXPECT_EQ(seenGeometry.topLeft(), QPoint(500 - 205, 20));
    EXPECT_EQ(text, u"Notiz"_s);
}

// ---- the password dialog ---------------------------------------------------------------

TEST(PasswordDlgTest, AWrongEntryKeepsTheDialogOpen)
{
    Responder().Reset();
    TfPasswordDlg dialog(u"Geheim"_s);
    EXPECT_EQ(dialog.windowTitle(), u"Passwort eingeben..."_s);
    bool stayedOpen = false;
    bool markedWrong = false;
    bool unmarked = false;
    // The steps run while the dialog is modal and store what they see, to be checked after it has
    // closed. The wrong mark has to vanish on typing, before OK is pressed again.
    const ModalRun run = runModal(dialog, [&](TfPasswordDlg &d) {
        auto *edit = child<QLineEdit>(&d, u"edPassword"_s);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        typeInto(edit, u"geheim"_s); // case counts
        click(&d, u"btOK"_s);
        stayedOpen = d.isVisible();
        markedWrong = edit->property("wrong").toBool();
        typeInto(edit, u"Geheim"_s);
        unmarked = !edit->property("wrong").toBool();
        click(&d, u"btOK"_s);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(markedWrong);
    EXPECT_TRUE(unmarked);
    EXPECT_EQ(Responder().beeps, 1);
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, QDialog::Accepted);
}

// A report written before such passwords were refused holds "Łódź-2026" as "?ód?-2026": the
// password as it was set opens it, and so does the text it holds; other texts do not, and a
// "?" typed is a question mark.
TEST(PasswordDlgTest, APasswordTheReportHeldConvertedIsTakenAsItWasSet)
{
    const QString stored = u"?ód?-2026"_s;
    const struct
    {
        QString typed;
        bool accepted;
    } cases[] = {
        {u"Łódź-2026"_s, true}, {stored, true},          {u"Lodz-2026"_s, false},
        {u"Łódź-202"_s, false}, {u"??d?-2026"_s, false}, {u"ŁÓDŹ-2026"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Responder().Reset();
        TfPasswordDlg dialog(stored);
        bool open = false;
        const ModalRun run = runModal(dialog, [&](TfPasswordDlg &d) {
            typeInto(&d, u"edPassword"_s, c.typed);
            click(&d, u"btOK"_s);
            open = d.isVisible();
            // A refused entry leaves the dialog open, so the steps cancel it to end the modal run;
            // hence Rejected is expected for those rows.
            if (open)
                click(&d, u"btCancel"_s);
        });
        EXPECT_EQ(open, !c.accepted);
        EXPECT_EQ(run.result, c.accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(Responder().beeps, c.accepted ? 0 : 1);
    }
}

TEST(PasswordDlgTest, CancelAndTheEmptyPassword)
{
    Responder().Reset();
    // Cancelling is not a wrong entry, so it must not beep.
    TfPasswordDlg cancelled(u"Geheim"_s);
    EXPECT_EQ(runModal(cancelled, [](TfPasswordDlg &d) { click(&d, u"btCancel"_s); }).result,
              QDialog::Rejected);
    TfPasswordDlg empty{QString()};
    EXPECT_EQ(runModal(empty, [](TfPasswordDlg &d) { click(&d, u"btOK"_s); }).result,
              QDialog::Accepted);
    EXPECT_EQ(Responder().beeps, 0);
}

// The report stream asks through the installed hook: a cancel refuses the report and keeps
// the one shown before, the right password opens it.
TEST(PasswordDlgTest, OpeningALockedReportAsksForThePassword)
{
    Responder().Reset();
    InstallBalancePanelForms();
    const QString file = QDir(FreshDir(u"gesperrt"_s)).absoluteFilePath(u"Gesperrt.bpr"_s);
    {
        // The locked report lives in a grid of its own that is gone before loading starts, so the
        // password can reach the second grid only through the file.
        TBalanceGrid locked;
        locked.NewReport();
        locked.ChangeSettings([&](TBalanceReportSettings &s) {
            s.ReportName = u"Gesperrt"_s;
            s.Lock_PasswordRequired = true;
            s.Lock_PasswordLoad = u"Geheim"_s;
        });
        locked.SaveToFile(file);
    }
    TBalanceGrid grid;
    grid.NewReport();
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ReportName = u"Vorher"_s; });
    {
        // The script has to be in place before LoadFromFile, which does not return while the
        // password dialog is open. Its block ends before the second script is set up, so each sees
        // just its own dialog.
        DialogScript script({[](QDialog *d) { click(d, u"btCancel"_s); }});
        try {
            grid.LoadFromFile(file);
            ADD_FAILURE() << "a cancelled password must refuse the report";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Ungültiges Passwort!"_s);
        }
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    // The report name shows that the refusal came before anything of the loaded report replaced
    // the grid's settings.
    EXPECT_EQ(grid.Settings().ReportName, u"Vorher"_s);
    {
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Geheim"_s);
            click(d, u"btOK"_s);
        }});
        grid.LoadFromFile(file);
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_EQ(grid.Settings().ReportName, u"Gesperrt"_s);
}

} // namespace
