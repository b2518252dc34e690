// Control locking (real keys and clicks against locked controls) and the edit checks
// that rewrite or refuse a field's text with focus and beep.
#include "common/TestSupport.h"

#include "foundation/uTrace.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "ui/EditNumeric.h"
#include "ui/uTEdit.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Noon on 15 March 2024: EncodeDate gives the whole day and 0.5 adds half of one. The date checks
// fill in a missing month and year from the clock, so expected texts such as 05.03.2024 hold just
// as long as this date stays put.
TDateTime PinnedNow()
{
    return EncodeDate(2024, 3, 15) + 0.5;
}

// Three line edits stacked from top to bottom. The one in the middle is the field under test, and
// its neighbours show where the focus comes from and where it goes. Widgets made in a test get the
// form or one of its children as parent, so they go away with it.
class EditChecksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetNowProvider(&PinnedNow);
        form = std::make_unique<QWidget>();
        form->setGeometry(50, 50, 400, 300);
        // Qt builds the Tab chain in creation order, so these three calls must stay in this order:
        // the focus tests expect Tab to go from first to field to last.
        first = AddEdit(u"edFirst"_s, 10);
        field = AddEdit(u"edField"_s, 40);
        last = AddEdit(u"edLast"_s, 70);
    }

    // Deleting the form deletes its child widgets too, so the three raw pointers need no delete of
    // their own.
    void TearDown() override { form.reset(); }

    QLineEdit *AddEdit(const QString &name, int top)
    {
        auto *edit = new QLineEdit(form.get());
        edit->setObjectName(name);
        edit->setGeometry(10, top, 150, 22);
        return edit;
    }

    // Focus needs an active window, so tests that look at the focus widget or send Tab call this
    // first. A failing ASSERT here leaves this helper but not the test that called it.
    void ShowForm()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::unique_ptr<QWidget> form;
    QLineEdit *first = nullptr;
    QLineEdit *field = nullptr;
    QLineEdit *last = nullptr;
};

} // namespace

TEST_F(EditChecksTest, LockStatesSetEnabledVisibleTabStopReadOnlyAndColour)
{
    ShowForm();
    // The expected colours come from the application palette for this kind of widget, not from the
    // field's own palette, which LockField changes. This keeps the rows independent of the desktop
    // theme.
    const QColor buttonFace =
        QApplication::palette(field).color(QPalette::Active, QPalette::Button);
    const QColor window = QApplication::palette(field).color(QPalette::Active, QPalette::Base);
    // The rows run one after another on the same field with no reset between them, so each lock
    // must set the complete state. For example, lockDefault follows lockInvisible and has to make
    // the field visible again.
    const struct
    {
        TLock lock;
        bool enabled, visible, tabStop, readOnly;
        QColor color;
    } cases[] = {
        {lockNone, true, true, true, false, QColor(255, 255, 255)},
        {lockDisabled, false, true, true, true, buttonFace},
        {lockInvisible, false, false, true, true, QColor(128, 128, 0)},
        {lockDefault, false, true, true, true, QColor(255, 255, 0)},
        {lockDisabledWhite, false, true, true, true, QColor(255, 255, 255)},
        {lockNoFocus, true, true, false, false, buttonFace},
        {lockReadOnly, true, true, true, true, window},
        {lockReadOnlyGray, true, true, true, true, buttonFace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(LockName(c.lock).toStdString());
        LockField(field, c.lock);
        EXPECT_EQ(field->isEnabled(), c.enabled);
        EXPECT_EQ(field->isVisible(), c.visible);
        // The focus policy is a set of flags. Masking out the Tab bit tests the tab stop alone and
        // leaves open whether a click may still give the focus.
        EXPECT_EQ(bool(field->focusPolicy() & Qt::TabFocus), c.tabStop);
        EXPECT_EQ(field->isReadOnly(), c.readOnly);
        EXPECT_EQ(field->palette().color(QPalette::Base), c.color);
    }
}

TEST_F(EditChecksTest, LockedEditRefusesInputButPassesTab)
{
    ShowForm();
    field->setText(u"fest"_s);
    // The field must hold the focus before it is locked, otherwise the move to the next control
    // would not be exercised.
    field->setFocus(Qt::OtherFocusReason);
    LockField(field, lockReadOnly);
    // locking the focused field moved the focus on
    EXPECT_EQ(QApplication::focusWidget(), last);

    field->setFocus(Qt::OtherFocusReason);
    // The read-only field is still enabled, so code can focus it again. Without this check the Tab
    // test below could pass simply because the focus had stayed on last.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, u"xyz"_s);
    EXPECT_EQ(field->text(), u"fest"_s);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);

    // a field without tab stop is skipped by Tab but still writable
    LockField(field, lockNoFocus);
    // Starting at first, Tab would normally stop at field; landing on last shows that it was
    // skipped.
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
    // The click hits the middle of the 150 pixel wide field, to the right of the short text, so
    // the caret lands behind it and the typed character is appended.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, u"!"_s);
    EXPECT_TRUE(field->text().endsWith(u'!'));

    LockField(field, lockNone);
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(EditChecksTest, LockedComboBoxOpensNoListAndTakesNoKeysButPassesTab)
{
    // An editable combo box holds a line edit of its own, so mouse, keys and focus can take
    // another path than in a list-only box. Both kinds must obey the lock.
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "list only");
        auto *combo = new QComboBox(form.get());
        combo->setObjectName(u"cbArt"_s);
        combo->setEditable(editable);
        combo->addItems({u"Alpha"_s, u"Beta"_s, u"Gamma"_s});
        combo->setGeometry(200, 10, 150, 22);
        // A combo box created now would come after last in the Tab chain. These two calls place it
        // between field and last, which the Tab check below relies on.
        QWidget::setTabOrder(field, combo);
        QWidget::setTabOrder(combo, last);
        ShowForm();

        LockField(combo, lockReadOnly);
        // QComboBox has no read-only property, so the lock is emulated while the box stays
        // enabled.
        EXPECT_TRUE(IsReadOnlyEmulated(combo));
        EXPECT_TRUE(combo->isEnabled());
        QTest::mouseClick(combo, Qt::LeftButton);
        EXPECT_FALSE(combo->view()->isVisible());
        // the click still gives the focus
        EXPECT_TRUE(combo->hasFocus() || (combo->lineEdit() && combo->lineEdit()->hasFocus()));
        // Unlocked, Down would step to Beta, B would jump to Beta or be typed into the edit, and
        // Alt+Down would open the list. The text is checked besides the index because typing into
        // an editable box can change the text alone.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_B);
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(combo->currentText(), u"Alpha"_s);
        EXPECT_FALSE(combo->view()->isVisible());
        QTest::keyClick(combo, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), last);

        LockField(combo, lockNone);
        EXPECT_FALSE(IsReadOnlyEmulated(combo));
        // The same Down key now moves from index 0 to 1, which shows that the lock was what
        // stopped it before.
        combo->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentIndex(), 1);
        // Deleting the box takes it out of the form and the Tab chain before the next pass adds
        // its own.
        delete combo;
    }
}

TEST_F(EditChecksTest, LockedCheckBoxAndRadioButtonCannotBeToggled)
{
    auto *check = new QCheckBox(u"Gesperrt"_s, form.get());
    check->setGeometry(200, 40, 150, 22);
    check->setChecked(true);
    auto *radio = new QRadioButton(u"Auswahl"_s, form.get());
    radio->setGeometry(200, 70, 150, 22);
    // A separate box serves the drawing comparison, because clicks and focus would change the
    // picture of the one being tested for input.
    auto *shown = new QCheckBox(u"Nur Anzeige"_s, form.get());
    shown->setGeometry(200, 100, 150, 22);
    shown->setChecked(true);
    ShowForm();
    const QImage unlocked = shown->grab().toImage();
    LockField(shown, lockReadOnlyGray);
    // the locked box is drawn inactive, with its mark
    EXPECT_NE(shown->grab().toImage(), unlocked);

    LockField(check, lockReadOnlyGray);
    LockField(radio, lockReadOnly);
    QTest::mouseClick(check, Qt::LeftButton);
    // The locked check box takes the focus from a click, so the Space key that follows is a real
    // attempt to toggle it.
    EXPECT_TRUE(check->hasFocus());
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->isChecked());
    // The click is aimed at the left edge, where the radio button's circle is, instead of the
    // middle of the wide widget. The same point is used again after unlocking, so the lock is the
    // one difference.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
    EXPECT_FALSE(radio->isChecked());
    // Unlike the check box above, a locked radio button does not take the focus from a click
    // either.
    EXPECT_FALSE(radio->hasFocus());

    LockField(check, lockNone);
    LockField(radio, lockNone);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isChecked());
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
    EXPECT_TRUE(radio->isChecked());
}

TEST_F(EditChecksTest, LockFieldTracesWhatItDid)
{
    const QString file = TestSupport::FreshDir(u"locktrace"_s) + u"/trace.txt"_s;
    InitTrace(u"lumerant"_s);
    SetTraceFileName(file);
    SetTraceFileMode(true);
    LockField(field, lockReadOnly);
    ResetTrace();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    // The trace line names the control by its object name, then the lock and the property that was
    // set. Searching for a part of the text ignores whatever else the file holds.
    EXPECT_TRUE(text.contains(u"LockField(edField; lockReadOnly) TEdit(Control).ReadOnly=True"_s))
        << text.toStdString();
}

TEST_F(EditChecksTest, LockPanelControlsLocksTheControlsTagged42)
{
    auto *panel = new QWidget(form.get());
    panel->setGeometry(0, 100, 400, 200);
    // The group box puts a level between the panel and the tagged controls, so the locking has to
    // reach nested children.
    auto *group = new QGroupBox(u"Daten"_s, panel);
    group->setGeometry(5, 5, 390, 190);
    // The tag is compared as a bit mask, not as a number: a control is taken when its tag has all
    // the bits of 42. 43 is 42 plus the lowest bit and matches; 40 lacks the bit worth 2 and 0 has
    // none, so both stay unlocked.
    const int tags[] = {42, 43, 0, 40};
    QList<QLineEdit *> edits;
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(group);
        edit->setProperty("tag", tags[i]);
        edit->setGeometry(10, 20 + i * 25, 100, 22);
        edits << edit;
    }
    auto *label = new QLabel(u"Betrag"_s, group);
    label->setProperty("tag", 42);
    auto *combo = new QComboBox(group);
    combo->setProperty("tag", 42);
    combo->setEditable(true);

    LockPanelControls(panel, lockDisabled);
    EXPECT_FALSE(edits[0]->isEnabled());
    EXPECT_FALSE(edits[1]->isEnabled());
    EXPECT_TRUE(edits[2]->isEnabled());
    EXPECT_TRUE(edits[3]->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    // The form is not shown in this test, so isVisible would be false regardless of the lock.
    // isVisibleTo asks whether the label would appear along with the form.
    EXPECT_TRUE(label->isVisibleTo(form.get()));
    // The untagged group must stay enabled, because in Qt a disabled parent disables its children,
    // including the two edits that have to stay usable.
    EXPECT_TRUE(group->isEnabled());
    EXPECT_TRUE(IsReadOnlyEmulated(combo));

    // a mask of 0 takes every control, but the combo's own edit window is part of
    // the combo, not a control of the form
    LockControlsByTag(panel, lockReadOnly, 0);
    for (QLineEdit *edit : edits)
        EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(IsReadOnlyEmulated(combo));
    EXPECT_FALSE(combo->lineEdit()->isReadOnly());

    LockControlsByTag(panel, lockNone, 0);
    for (QLineEdit *edit : edits)
        EXPECT_TRUE(edit->isEnabled() && !edit->isReadOnly());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_FALSE(IsReadOnlyEmulated(combo));
}

TEST_F(EditChecksTest, NumericChecksRefuseWithFocusSelectionAndBeep)
{
    ShowForm();
    // The two checks disagree on empty text: the integer check accepts it and the numeric one
    // refuses it. The integer check also lets 1,5 through, and the numeric one takes a thousands
    // point and a trailing minus.
    const struct
    {
        bool integer;
        QString text;
        bool valid;
    } cases[] = {
        {true, QString(), true},   {true, u"1,5"_s, true},      {true, u"x12"_s, false},
        {false, QString(), false}, {false, u"1.234,5"_s, true}, {false, u"12-"_s, true},
        {false, u"abc"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.integer ? "integer " : "numeric ") + c.text.toStdString());
        TestSupport::Responder().Reset();
        // Focus starts on another control and the beep count at zero in each pass, so a refusal
        // shows up as a move to field and exactly one beep.
        first->setFocus(Qt::OtherFocusReason);
        field->setText(c.text);
        const bool valid = c.integer ? CheckIntegerEdit(field) : CheckNumericEdit(field);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(TestSupport::Responder().beeps, c.valid ? 0 : 1);
        EXPECT_EQ(QApplication::focusWidget(), c.valid ? first : field);
        if (!c.valid) {
            // A refused text ends up fully selected, so the next key typed replaces it. For the
            // empty text this compares two empty strings.
            EXPECT_EQ(field->selectedText(), c.text);
        }
    }

    // a disabled field is not focused, but still refused with a beep
    TestSupport::Responder().Reset();
    first->setFocus(Qt::OtherFocusReason);
    field->setEnabled(false);
    field->setText(u"abc"_s);
    EXPECT_FALSE(CheckNumericEdit(field));
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(TestSupport::Responder().beeps, 1);

    // combo boxes are read too
    auto *combo = new QComboBox(form.get());
    combo->setEditable(true);
    combo->setEditText(u"7,25"_s);
    EXPECT_TRUE(CheckNumericEdit(combo));
    combo->setEditText(u"sieben"_s);
    EXPECT_FALSE(CheckIntegerEdit(combo));
}

TEST_F(EditChecksTest, DateChecksRewriteABareDayOrRefuse)
{
    ShowForm();
    const TDateTime y2021 = EncodeDate(2021, 1, 1);
    // A day alone is completed from the pinned clock, so 5 and 5. both become 05.03.2024. A full
    // date stays as typed: 1.2.2022 gains no leading zeros. 32 is no day, and 31.02.2022 has the
    // right shape but does not exist. The lower limit of 1 lies far before these dates, so it
    // plays no part in its rows.
    const struct
    {
        QString text;
        TDateTime minDate;
        bool valid;
        QString afterwards;
    } cases[] = {
        {u"5"_s, 1, true, u"05.03.2024"_s},
        {u"5."_s, 1, true, u"05.03.2024"_s},
        {u"32"_s, 1, false, u"32"_s},
        {QString(), 1, false, QString()},
        {u"1.2.2020"_s, y2021, false, u"1.2.2020"_s},
        {u"1.2.2022"_s, y2021, true, u"1.2.2022"_s},
        {u"31.02.2022"_s, 1, false, u"31.02.2022"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestSupport::Responder().Reset();
        first->setFocus(Qt::OtherFocusReason);
        field->setText(c.text);
        EXPECT_EQ(CheckDateEdit(field, c.minDate), c.valid);
        // The text is compared after a refusal too: the input must be left as it was for the user
        // to correct.
        EXPECT_EQ(field->text(), c.afterwards);
        EXPECT_EQ(TestSupport::Responder().beeps, c.valid ? 0 : 1);
        EXPECT_EQ(QApplication::focusWidget(), c.valid ? first : field);
    }
}

TEST_F(EditChecksTest, DateRangeCheckCountsAnEmptyFieldAsNow)
{
    ShowForm();
    const TDateTime future = EncodeDate(2030, 1, 1);
    const TDateTime march1 = EncodeDate(2024, 3, 1);
    // A limit of 0 means no limit on that side. Empty text stands for 15 March 2024, so it fails
    // against a minimum in 2030 but fits between 1 March 2024 and 2030. The bare 10 is completed
    // to 10.03.2024 before it is compared with 1 March.
    const struct
    {
        QString text;
        TDateTime minDate, maxDate;
        bool valid;
    } cases[] = {
        {QString(), 0, 0, true},
        {QString(), future, 0, false},
        {QString(), march1, future, true},
        {u"10.03.2024"_s, 0, march1, false},
        {u"10.03.2024"_s, march1, future, true},
        {u"10"_s, march1, 0, true},
        {u"abc"_s, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestSupport::Responder().Reset();
        first->setFocus(Qt::OtherFocusReason);
        field->setText(c.text);
        EXPECT_EQ(CheckDateEditRange(field, c.minDate, c.maxDate), c.valid);
        EXPECT_EQ(TestSupport::Responder().beeps, c.valid ? 0 : 1);
        EXPECT_EQ(QApplication::focusWidget(), c.valid ? first : field);
    }
}

TEST_F(EditChecksTest, PeriodAndAccountChecks)
{
    const struct
    {
        bool period;
        // The flag means something different to each check. For a period it admits month 13. For
        // an account it admits a part after the separator, as in 12345.3 or 12345,3; without it
        // 12345.0 still passes, but 12345.3 does not.
        bool flag;
        QString text;
        bool valid;
    } cases[] = {
        {true, true, u"13.2020"_s, true},    {true, false, u"13.2020"_s, false},
        {true, false, u"2020/05"_s, true},   {true, false, u"Aktuell"_s, true},
        {true, false, u"Mai"_s, false},      {false, false, QString(), true},
        {false, true, u"12345.3"_s, true},   {false, false, u"12345.12"_s, false},
        {false, false, u"12345.3"_s, false}, {false, false, u"12345.0"_s, true},
        {false, false, u"12 345"_s, false},  {false, true, u"12345,3"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestSupport::Responder().Reset();
        field->setText(c.text);
        EXPECT_EQ(c.period ? CheckPeriodEdit(field, c.flag) : CheckKontoEdit(field, c.flag),
                  c.valid);
        EXPECT_EQ(TestSupport::Responder().beeps, c.valid ? 0 : 1);
    }
}

TEST_F(EditChecksTest, SeparatorsAreInsertedWhileTyping)
{
    ShowForm();
    // textEdited reports typing but not text set through setText, so the handler runs on the
    // user's keys and a setText call does not trigger it.
    QObject::connect(field, &QLineEdit::textEdited, field, [this] { AutoDateSeparator(field); });
    QObject::connect(last, &QLineEdit::textEdited, last, [this] { AutoPeriodSeparator(last); });

    // The slash in a date format stands for the date separator, which is still the German point
    // here because just ShortDateFormat is replaced. That is why all three formats lead to the
    // same text.
    for (const QString &format : {u"dd.mm.yyyy"_s, u"d.m.yyyy"_s, u"dd/mm/yyyy"_s}) {
        SCOPED_TRACE(format.toStdString());
        TFormatSettings settings = TFormatSettings::German();
        settings.ShortDateFormat = format;
        SetFormatSettings(settings);
        field->clear();
        field->setFocus(Qt::OtherFocusReason);
        // The keys are sent in pieces to see the states in between. After 120 the point stands
        // between day and month, giving 12.0; 5 and 2 complete the month and start the year,
        // giving 12.05.2. The caret has to end up behind an inserted point, or the following
        // digits would land in the wrong place.
        QTest::keyClicks(field, u"120"_s);
        EXPECT_EQ(field->text(), u"12.0"_s);
        QTest::keyClicks(field, u"52"_s);
        EXPECT_EQ(field->text(), u"12.05.2"_s);
        QTest::keyClicks(field, u"024"_s);
        EXPECT_EQ(field->text(), u"12.05.2024"_s);
    }
    // The format settings are not tied to the form and outlast it, so they are put back for the
    // cases below and for later tests.
    SetFormatSettings(TFormatSettings::German());

    // typed separators are not doubled, and a text not starting with a day stays
    for (const QString &typed : {u"1.5.2024"_s, u" 120"_s, u"450"_s}) {
        field->clear();
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->text(), typed);
    }

    last->setFocus(Qt::OtherFocusReason);
    // A period has one separator, after the two digits of the month. The second case types that
    // point by hand and must not end up with two.
    QTest::keyClicks(last, u"052024"_s);
    EXPECT_EQ(last->text(), u"05.2024"_s);
    last->clear();
    QTest::keyClicks(last, u"05."_s);
    EXPECT_EQ(last->text(), u"05."_s);
}

TEST_F(EditChecksTest, NumericEditCanBeLockedLikeAnyEdit)
{
    auto *numeric = new TEditNumeric(form.get());
    // With the calculator on, a typed plus sign could begin a calculation instead of being plain
    // text, so the lock has to stop that path as well.
    numeric->SetEnableCalculator(true);
    numeric->setText(u"5,00"_s);
    ShowForm();
    LockField(numeric, lockReadOnlyGray);
    numeric->setFocus(Qt::OtherFocusReason);
    // Position 4 is behind the last character of 5,00, where +1 would be entered if the lock let
    // it through.
    numeric->setCursorPosition(4);
    QTest::keyClicks(numeric, u"+1"_s);
    EXPECT_EQ(numeric->text(), u"5,00"_s);
    EXPECT_TRUE(numeric->isReadOnly());
}
