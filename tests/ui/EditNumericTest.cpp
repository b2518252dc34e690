// The numeric edit: formatting on leaving, reading, account numbers, clear-on-enter,
// and the small calculator driven by real keys from its host.
#include "common/TestSupport.h"

#include "platform/FormatSettings.h"
#include "ui/EditNumeric.h"
#include "ui/ufSmallCalculator.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives each test a fresh, active window with three fields in the tab order before, edit, after,
// which is simply the order they are created in. The field under test sits in the middle, so one
// Tab enters it and another leaves it, and both focus changes can be checked against a known
// neighbour.
class EditNumericTest : public testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        form->setObjectName(u"fTest"_s);
        form->setGeometry(100, 100, 300, 80);
        before = new QLineEdit(form.get());
        before->setObjectName(u"edBefore"_s);
        before->setGeometry(10, 10, 100, 22);
        edit = new TEditNumeric(form.get());
        edit->setObjectName(u"edBetrag"_s);
        edit->setGeometry(120, 10, 100, 22);
        after = new QLineEdit(form.get());
        after->setObjectName(u"edAfter"_s);
        after->setGeometry(10, 40, 100, 22);
        form->show();
        QApplication::setActiveWindow(form.get());
        // Focus is only handed out in an active window. A failed ASSERT in SetUp also keeps the
        // test body from running, so no test has to check this again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Deletes the three fields with the form; their raw pointers are not to be used after this.
    void TearDown() override { form.reset(); }

    // Enters the field by Tab, types and leaves it by Tab, as a user would.
    void TypeAndLeave(const QString &typed)
    {
        // Focus goes to the neighbour first, so that the Tab really enters the field even if it
        // already had the focus from an earlier row of a table.
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        // Clears what an earlier row left behind by keys rather than by setText, so that the field
        // counts as edited by the user and is formatted on leaving.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        // An ASSERT in a helper returns from the helper only; the calling test goes on with its
        // own checks.
        ASSERT_EQ(QApplication::focusWidget(), after);
    }

    std::unique_ptr<QWidget> form;
    QLineEdit *before = nullptr;
    TEditNumeric *edit = nullptr;
    QLineEdit *after = nullptr;
};

// What happened while a calculator was open.
struct CalculatorRun
{
    // Stays false when the key was typed into the field as plain text.
    bool opened = false;
    // True only if the typed keys themselves closed the calculator, not the helper's reject().
    bool closedByKeys = false;
    // Remains -1, which is neither Accepted nor Rejected, when no calculator came up.
    int result = -1;
};

// Types `key` into the host; when that opens the modal calculator, the remaining
// keys are typed on it ("\r" Return, "\x1b" Escape, "\b" Backspace). A calculator
// still open after them is cancelled.
CalculatorRun TypeWithCalculator(QWidget *host, QChar key, const QString &keys)
{
    // Declared before the timer, so it outlives the timer whose callback writes into it by
    // reference.
    CalculatorRun run;
    QTimer watcher;
    watcher.setSingleShot(true);
    // The key click does not return while the modal calculator is open, so the remaining keys have
    // to come from inside its event loop. A timer of 0 ms, started before the click, fires as soon
    // as that loop runs. If no calculator opens, the timer ends with this function and `opened`
    // stays false.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *calculator = qobject_cast<TfSmallCalculator *>(QApplication::activeModalWidget());
        if (!calculator)
            return;
        run.opened = true;
        for (QChar ch : keys) {
            // The keys may close the calculator before they are used up; the rest must not go to a
            // hidden dialog.
            if (!calculator->isVisible())
                break;
            if (ch == u'\r')
                QTest::keyClick(calculator, Qt::Key_Return);
            else if (ch == u'\x1b')
                QTest::keyClick(calculator, Qt::Key_Escape);
            else if (ch == u'\b')
                QTest::keyClick(calculator, Qt::Key_Backspace);
            else
                QTest::keyClick(calculator, ch.toLatin1());
        }
        // Has to be read before reject(), after which every calculator would look closed.
        run.closedByKeys = !calculator->isVisible();
        if (!run.closedByKeys)
            calculator->reject();
        // For a calculator still open after its keys this is Rejected, caused by the reject()
        // above and not by the keys.
        run.result = calculator->result();
    });
    watcher.start();
    QTest::keyClick(host, key.toLatin1());
    return run;
}

} // namespace

TEST_F(EditNumericTest, FormatsTheTextWhenLeavingTheField)
{
    struct Case
    {
        bool autoDezimal;
        int places;
        bool thousands;
        QString typed;
        QString shown;
        double value;
    };
    // With AutoDezimal, digits typed without a comma are shifted by the number of places: "1250"
    // with 2 places becomes 12,50, and "-12345" with 3 becomes -12,345. A typed comma switches the
    // shift off for that entry, so "1250,0" is 1.250,00. Text that is no number becomes zero.
    const Case cases[] = {
        {false, 2, true, u"1234,5"_s, u"1.234,50"_s, 1234.5},
        {true, 2, true, u"1250"_s, u"12,50"_s, 12.5},
        {true, 2, true, u"1250,0"_s, u"1.250,00"_s, 1250},
        {false, 2, false, u"1234,5"_s, u"1234,50"_s, 1234.5},
        {true, 3, true, u"-12345"_s, u"-12,345"_s, -12.345},
        {false, 2, true, u"abc"_s, u"0,00"_s, 0},
        {false, 2, true, u"1.234.567,891"_s, u"1.234.567,89"_s, 1234567.89},
        // no fixed decimals: the text stays as typed
        {false, -1, true, u"1234,5"_s, u"1234,5"_s, 1234.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        edit->SetAutoDezimalPlaces(c.places);
        edit->SetAutoDezimal(c.autoDezimal);
        edit->SetAutoThousandSeparator(c.thousands);
        TypeAndLeave(c.typed);
        EXPECT_EQ(edit->text(), c.shown);
        // Read after leaving, hence from the formatted text: 1.234.567,891 has already become
        // 1.234.567,89.
        EXPECT_DOUBLE_EQ(edit->ValueAsFloat(), c.value);
    }
}

TEST_F(EditNumericTest, LeavesATextUnchangedThatTheUserDidNotEdit)
{
    // setText is not an edit by the user. Entering and leaving by Tab must therefore keep "12,5"
    // and not turn it into "12,50".
    edit->setText(u"12,5"_s);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(edit->text(), u"12,5"_s);
}

TEST_F(EditNumericTest, ReadsValuesRoundedHalfToEven)
{
    const struct
    {
        QString text;
        double value;
        qint64 integer;
    } cases[] = {
        {u"0,125"_s, 0.12, 0},
        {u"0,375"_s, 0.38, 0},
        {u"2,5"_s, 2.5, 2},
        {u"3,5"_s, 3.5, 4},
        {u"-1.000,005"_s, -1000.0, -1000},
        {u"kein Betrag"_s, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        edit->setText(c.text);
        EXPECT_DOUBLE_EQ(edit->ValueAsFloat(), c.value);
        EXPECT_EQ(edit->ValueAsInteger(), c.integer);
    }
    edit->setText(u"12"_s);
    EXPECT_TRUE(edit->IsNumeric());
    // Digits behind a letter do not make the text numeric.
    edit->setText(u"a12"_s);
    EXPECT_FALSE(edit->IsNumeric());
}

TEST_F(EditNumericTest, ValueReadsAndWritesInTheEditsFormat)
{
    edit->setText(u"1234,5"_s);
    // Reading through Value() also writes the text back in the edit's format, here with the two
    // places and the separators that a new edit has.
    EXPECT_DOUBLE_EQ(edit->Value(), 1234.5);
    EXPECT_EQ(edit->text(), u"1.234,50"_s);

    edit->SetAutoThousandSeparator(false);
    edit->SetAutoDezimalPlaces(3);
    // SetValue formats at once, without the field being entered or left.
    edit->SetValue(-9876.5);
    EXPECT_EQ(edit->text(), u"-9876,500"_s);
    EXPECT_EQ(edit->ValueFmt(), u"-9876,500"_s);
}

TEST_F(EditNumericTest, NegativeDecimalPlacesMeanNoFixedDecimals)
{
    // Switched on first, so that the check below shows the negative count switching it off again.
    edit->SetAutoDezimal(true);
    // Any negative count is meant to end up as -1; -3 stands for the others.
    edit->SetAutoDezimalPlaces(-3);
    EXPECT_EQ(edit->AutoDezimalPlaces(), -1);
    EXPECT_FALSE(edit->AutoDezimal());

    edit->setText(u"0,125"_s);
    EXPECT_DOUBLE_EQ(edit->ValueAsFloat(), 0.125);
    // With two fixed places this would read 0.12, as in the rounding test; without fixed decimals
    // the third one is kept.
    EXPECT_DOUBLE_EQ(edit->Value(), 0.125);
    EXPECT_EQ(edit->text(), u"0,125"_s); // not rewritten without fixed decimals
    // Writing a number still needs some count of places, and two are used although the property is
    // -1.
    edit->SetValue(1234.5);
    EXPECT_EQ(edit->text(), u"1.234,50"_s);
}

TEST_F(EditNumericTest, AccountNumberModeWritesNumberPointGroup)
{
    const struct
    {
        bool withGroup;
        QString typed;
        QString shown;
        double value;
    } cases[] = {
        {true, u"123453"_s, u"12345.3"_s, 300012345},
        {true, u"12345,3"_s, u"12345.3"_s, 300012345},
        {true, u"abc"_s, u"0.0"_s, 0},
        {false, u"12345"_s, u"12345"_s, 12345},
    };
    // Set before the account mode, so that the check below proves the mode switches it off.
    edit->SetAutoDezimal(true);
    edit->SetMORVEKKonto(true);
    EXPECT_EQ(edit->AutoDezimalPlaces(), -1);
    EXPECT_FALSE(edit->AutoDezimal());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        edit->SetMORVEKKontoSA(c.withGroup);
        TypeAndLeave(c.typed);
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_DOUBLE_EQ(edit->ValueAsFloat(), c.value);
    }
}

TEST_F(EditNumericTest, ClearOnEnterEmptiesOnlyAWritableZero)
{
    const struct
    {
        QString text;
        bool readOnly;
        QString afterEnter;
    } cases[] = {
        {u"0,00"_s, false, QString()},
        {u"1,00"_s, false, u"1,00"_s},
        {u"0,00"_s, true, u"0,00"_s},
    };
    // Only a zero in a writable field is cleared; another value or a locked field keeps its text
    // on entering.
    edit->SetClearOnEnter(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        edit->setText(c.text);
        edit->setReadOnly(c.readOnly);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->text(), c.afterEnter);
        // leaving an emptied field does not write a zero back
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->text(), c.afterEnter);
    }
}

TEST_F(EditNumericTest, AHostsOwnEnterHandlerReplacesClearOnEnter)
{
    int entered = 0;
    edit->SetClearOnEnter(true);
    edit->OnEnter = [&](TEditNumeric &) { ++entered; };
    edit->setText(u"0,00"_s);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    // Exactly one call for one entry, and the zero stays because the handler stands in for the
    // clearing.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(edit->text(), u"0,00"_s);
}

TEST_F(EditNumericTest, MinusIsASignWhereItCannotBeASubtraction)
{
    edit->SetEnableCalculator(true);
    edit->setFocus(Qt::OtherFocusReason);

    struct Case
    {
        QString text;
        int caret; // -1: whole text selected
        bool opens;
        QString afterwards;
    };
    // A minus at the start, over a full selection or in an empty field can only be a sign and is
    // typed: "12" with the caret at 0 becomes "-12", and a full selection is replaced by "-".
    const Case cases[] = {
        {u"12"_s, 0, false, u"-12"_s},
        {u"12"_s, -1, false, u"-"_s},
        {QString(), 0, false, u"-"_s},
        // behind '12' it subtracts: the calculator opens, two Escapes restore '12'
        {u"12"_s, 2, true, u"12"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " caret " + std::to_string(c.caret));
        edit->setText(c.text);
        if (c.caret < 0)
            edit->selectAll();
        else
            edit->setCursorPosition(c.caret);
        // The two Escapes are used only if a calculator opens: the first empties the text, the
        // second brings back the old one and cancels.
        const CalculatorRun run = TypeWithCalculator(edit, u'-', u"\x1b\x1b"_s);
        EXPECT_EQ(run.opened, c.opens);
        if (c.opens) {
            EXPECT_TRUE(run.closedByKeys);
            EXPECT_EQ(run.result, QDialog::Rejected);
        }
        EXPECT_EQ(edit->text(), c.afterwards);
    }
}

TEST_F(EditNumericTest, ArithmeticKeysTypeNormallyWithoutCalculatorOrWhenReadOnly)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(u"5"_s);
    edit->setCursorPosition(1);
    // Without SetEnableCalculator the plus is an ordinary character of the text.
    CalculatorRun run = TypeWithCalculator(edit, u'+', QString());
    EXPECT_FALSE(run.opened);
    EXPECT_EQ(edit->text(), u"5+"_s);

    // a locked field is not changed through the calculator either
    edit->SetEnableCalculator(true);
    edit->setReadOnly(true);
    // The text is still "5+" from the step before: the locked field neither opens the calculator
    // nor takes the star.
    run = TypeWithCalculator(edit, u'*', QString());
    EXPECT_FALSE(run.opened);
    EXPECT_EQ(edit->text(), u"5+"_s);
}

TEST_F(EditNumericTest, CalculatorComputesInTheHostsText)
{
    struct Case
    {
        QString start;
        QChar key;
        QString keys;
        QString shown;
        bool closed;
        int result;
        int beeps;
    };
    // The key that opens the calculator is already its first operator, and operators work from
    // left to right: 2 * 3 + 4 gives 10. Both comma and point start the decimals. Rows with closed
    // = false are cancelled by the helper, and that reject() leaves the calculator's text in the
    // field; only the second Escape restores the old one.
    const Case cases[] = {
        // "+" calculates at once, "12" and "=" give 17, the next "=" closes with OK
        {u"5,00"_s, u'+', u"12=="_s, u"17,00"_s, true, QDialog::Accepted, 0},
        {u"5,00"_s, u'+', u"12=\r"_s, u"17,00"_s, true, QDialog::Accepted, 0},
        {u"5,00"_s, u'+', u"12="_s, u"17,00"_s, false, QDialog::Rejected, 0},
        {u"2"_s, u'*', u"3+4=\r"_s, u"10,00"_s, true, QDialog::Accepted, 0},
        {u"12"_s, u'/', u"8=\r"_s, u"1,50"_s, true, QDialog::Accepted, 0},
        {u"1"_s, u'+', u"0,5=\r"_s, u"1,50"_s, true, QDialog::Accepted, 0},
        {u"1"_s, u'+', u"0.5=\r"_s, u"1,50"_s, true, QDialog::Accepted, 0},
        {u"5"_s, u'+', u"2\b3=\r"_s, u"8,00"_s, true, QDialog::Accepted, 0},
        // dividing by zero keeps the running value and beeps
        {u"10"_s, u'/', u"0=\r"_s, u"10,00"_s, true, QDialog::Accepted, 1},
        // CE empties, a second CE restores the text from before and cancels
        {u"7,5"_s, u'+', u"\x1b\x1b"_s, u"7,5"_s, true, QDialog::Rejected, 0},
        {u"7,5"_s, u'+', u"3\x1b"_s, QString(), false, QDialog::Rejected, 0},
    };
    edit->SetEnableCalculator(true);
    edit->setFocus(Qt::OtherFocusReason);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.start + c.key + c.keys).toStdString());
        // The beep count is shared by all rows, so the one from the division by zero must not
        // reach the next.
        TestSupport::Responder().Reset();
        edit->setText(c.start);
        edit->setCursorPosition(static_cast<int>(c.start.size()));
        const CalculatorRun run = TypeWithCalculator(edit, c.key, c.keys);
        EXPECT_TRUE(run.opened);
        EXPECT_EQ(run.closedByKeys, c.closed);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(TestSupport::Responder().beeps, c.beeps);
        if (c.closed && c.result == QDialog::Accepted) {
            // After OK the result is selected, so the next typing replaces it.
            EXPECT_EQ(edit->selectedText(), c.shown);
        }
    }
}

TEST_F(EditNumericTest, CalculatorOnAComboBoxUsesItsDecimalPlaces)
{
    auto *combo = new QComboBox(form.get());
    combo->setEditable(true);
    combo->setEditText(u"4"_s);
    ASSERT_TRUE(TfSmallCalculator::IsCalculatorKey(combo, u'*'));
    EXPECT_FALSE(TfSmallCalculator::IsCalculatorKey(combo, u'1'));

    // Not run as a modal dialog: the constructor alone takes over the 4, applies the star and
    // writes the text back with three places, and the keys are then sent to it directly.
    TfSmallCalculator calculator(form.get(), combo, 3, u'*');
    EXPECT_EQ(combo->currentText(), u"4,000"_s);
    QTest::keyClicks(&calculator, u"2,5="_s);
    EXPECT_EQ(combo->currentText(), u"10,000"_s);

    auto *negate = calculator.findChild<QToolButton *>(u"sbNeg"_s);
    ASSERT_NE(negate, nullptr);
    negate->click();
    EXPECT_EQ(combo->currentText(), u"-10,000"_s);

    // A change of places rewrites the host's text at once, without another key.
    calculator.SetDecimalPlaces(1);
    EXPECT_EQ(combo->currentText(), u"-10,0"_s);
    EXPECT_EQ(calculator.findChild<QToolButton *>(u"sbPoint"_s)->text(), u","_s);
}

TEST_F(EditNumericTest, CalculatorOpensUnderItsHostOrAboveItAtTheScreensBottom)
{
    const QRect screen = edit->screen()->geometry();
    {
        TfSmallCalculator calculator(form.get(), edit, 2, u'+');
        const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(calculator.size(), QSize(112, 112));
        // Two pixels below the host, with the right edges of both in line.
        EXPECT_EQ(calculator.y(), origin.y() + edit->height() + 2);
        EXPECT_EQ(calculator.x() + calculator.width(), origin.x() + edit->width());
    }
    // Leaves about 28 pixels below the field, too few for a calculator 112 high, and pushes the
    // field's right edge about 70 pixels off the screen, so both corrections are needed at once.
    form->move(screen.right() - 150, screen.bottom() - 60);
    QApplication::processEvents();
    {
        TfSmallCalculator calculator(form.get(), edit, 2, u'+');
        const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
        // QRect::right() is the last pixel inside, so the edge behind it may be one more.
        EXPECT_EQ(calculator.y() + calculator.height() + 2, origin.y());
        // kept on the screen at the right edge
        EXPECT_LE(calculator.x() + calculator.width(), screen.right() + 1);
        EXPECT_GE(calculator.x(), screen.left());
    }
}
