/*
 * Drives the keyboard handling of forms by real key events: the walk from field to field, the OK,
 * page and Escape keys, closing by an outside click, the tracking of left and right modifier keys,
 * and the Return walk installed for dialogs without a navigation of their own. A test builds a
 * form, waits until it is active, sets the focus and sends keys to whatever has it, then reads
 * focus, visibility, dialog result and click counters. The wait must come before the first key,
 * since an inactive window has no focus widget. Spies on single controls tell whether a key was
 * taken before it arrived there.
 */
#include "common/TestSupport.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "ui/FormMessage.h"
#include "ui/KeyState.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the keys that reach a control.
class KeySpy : public QObject
{
public:
    // In order of arrival, so tests can compare both the number of keys and their sequence.
    QList<int> keys;
    bool consume = false; // the control takes the keys itself

protected:
    // Looks at KeyPress only: one keystroke also brings a release and possibly a shortcut query,
    // which would count it more than once.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        keys << static_cast<QKeyEvent *>(event)->key();
        return consume;
    }
};

// A small input form as the programs build them: fields in tab order, OK and Cancel.
class NavForm : public QDialog
{
public:
    // The fields have no parent until the loop hands them to the layout, so the order of the add()
    // calls becomes the tab order that the tests walk through.
    NavForm()
    {
        setObjectName(u"fInput"_s);
        auto *layout = new QVBoxLayout(this);
        edName = add(new QLineEdit, u"edName"_s);
        edCity = add(new QLineEdit, u"edCity"_s);
        mmNotes = add(new QPlainTextEdit, u"mmNotes"_s);
        cbKind = add(new QComboBox, u"cbKind"_s);
        cbKind->addItems({u"Kreditor"_s, u"Debitor"_s, u"Sachkonto"_s});
        edLast = add(new QLineEdit, u"edLast"_s);
        btOK = add(new QPushButton(u"OK"_s), u"btOK"_s);
        // The click itself is connected to a counter only. Nothing in this class closes the form,
        // so when a test sees it closed with mrOk, that came from the code under test.
        btOK->setProperty("modalResult", int(mrOk));
        btOK->setDefault(true);
        connect(btOK, &QPushButton::clicked, this, [this] { ++okClicks; });
        for (QWidget *w : fields)
            layout->addWidget(w);
        nav = new TKeybNav(this);
    }

    // Returns the concrete type, so a field can be created, named and stored in one line.
    template <class W> W *add(W *w, const QString &name)
    {
        w->setObjectName(name);
        fields << w;
        return w;
    }

    // open() shows the dialog modally but returns at once, unlike exec(), so the test can go on
    // sending keys. It also resets the dialog's result.
    void showActive()
    {
        open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }

    QList<QWidget *> fields;
    QLineEdit *edName, *edCity, *edLast;
    QPlainTextEdit *mmNotes;
    QComboBox *cbKind;
    QPushButton *btOK;
    // Owned by the form, though a test may delete it earlier to see the form without it.
    TKeybNav *nav;
    int okClicks = 0;
};

// Asks for the focus widget on each call, so a second press goes to the field the first one moved
// to. Something must have the focus.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
}

} // namespace

TEST(KeybNavTest, NeedsAForm)
{
    QWidget form;
    auto *child = new QWidget(&form);
    // Lying inside a form is not enough: the parent itself has to be the form.
    EXPECT_THROW({ TKeybNav nav(child); }, Exception);
    QObject plain;
    try {
        TKeybNav nav(&plain);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"TKeybNav has to be placed on a TForm!"_s);
    }
}

TEST(KeybNavTest, ReturnMovesToTheNextFieldWithoutReachingTheControlOrTheDefaultButton)
{
    NavForm form;
    form.showActive();
    form.edName->setFocus();
    form.edName->setText(u"Müller"_s);
    // Sits on the control itself, so an empty list means the Return was taken before the control
    // was given it.
    KeySpy spy;
    form.edName->installEventFilter(&spy);

    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.edCity);
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_EQ(form.edName->text(), u"Müller"_s);
    EXPECT_EQ(form.okClicks, 0) << "the default button must not take the Return";
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(TestSupport::Responder().beeps, 0);

    // The keypad's Enter arrives with KeypadModifier set, which must not count as a held shift
    // key.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.mmNotes);
}

TEST(KeybNavTest, ReturnInAMemoMakesANewLine)
{
    NavForm form;
    form.showActive();
    form.mmNotes->setFocus();
    QTest::keyClicks(form.mmNotes, u"ab"_s);
    press(Qt::Key_Return);
    QTest::keyClicks(form.mmNotes, u"c"_s);
    EXPECT_EQ(QApplication::focusWidget(), form.mmNotes);
    EXPECT_EQ(form.mmNotes->toPlainText(), u"ab\nc"_s);

    // a read-only memo takes no line break: Return moves on
    form.mmNotes->setReadOnly(true);
    // The focus moves on to cbKind and the text gets no further line.
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.cbKind);
}

// With ReturnConfirmsFromLast, Return walks from field to field, passing the buttons and
// the other radio buttons of a group over, and confirms from the last field through the OK
// button; on a button it presses that one, in a list it is the list's.
TEST(KeybNavTest, ReturnWalksTheFieldsAndConfirmsFromTheLast)
{
    QDialog form;
    auto *layout = new QVBoxLayout(&form);
    // Adds to the layout in the order of the calls, which is the tab order of the walk below.
    const auto add = [&](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
        return w;
    };
    auto *edFirst = static_cast<QLineEdit *>(add(new QLineEdit, "edFirst"));
    auto *sbPick = static_cast<QToolButton *>(add(new QToolButton, "sbPick"));
    auto *edSecond = static_cast<QLineEdit *>(add(new QLineEdit, "edSecond"));
    auto *rbOne = static_cast<QRadioButton *>(add(new QRadioButton(u"eins"_s), "rbOne"));
    auto *rbTwo = static_cast<QRadioButton *>(add(new QRadioButton(u"zwei"_s), "rbTwo"));
    auto *list = static_cast<QListWidget *>(add(new QListWidget, "lvList"));
    auto *cbLast = static_cast<QCheckBox *>(add(new QCheckBox(u"zuletzt"_s), "cbLast"));
    auto *btOK = static_cast<QPushButton *>(add(new QPushButton(u"OK"_s), "btOK"));
    auto *btCancel = static_cast<QPushButton *>(add(new QPushButton(u"Abbrechen"_s), "btCancel"));
    // Both radio buttons have the same parent and so exclude each other; the walk is to stop at
    // the checked one, although rbOne comes first.
    rbTwo->setChecked(true);
    list->addItems({u"a"_s, u"b"_s});
    int picks = 0;
    int confirms = 0;
    QObject::connect(sbPick, &QToolButton::clicked, &form, [&] { ++picks; });
    QObject::connect(btOK, &QPushButton::clicked, &form, [&] {
        ++confirms;
        form.accept();
    });
    QObject::connect(btCancel, &QPushButton::clicked, &form, &QDialog::reject);
    auto *nav = new TKeybNav(&form);
    // the way of every dialog, without a word from the form
    EXPECT_TRUE(nav->ReturnConfirmsFromLast());
    // the list edits its row on Enter, as a range list does
    KeySpy listKeys;
    // Taking the key makes the spy act as the list's own Enter handling, and the recorded key
    // shows that the navigation let it through.
    listKeys.consume = true;
    list->installEventFilter(&listKeys);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // the fields in their order; the picker and the unchecked radio are passed over
    edFirst->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edSecond);
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), rbTwo);
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // the list takes its Enter
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(listKeys.keys, QList<int>{Qt::Key_Return});
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(confirms, 0);
    EXPECT_TRUE(form.isVisible());
    // from the last field Return confirms
    cbLast->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(confirms, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // on a button Return presses it
    form.open();
    // The second opening starts with a cleared result, so the acceptance from above cannot leak
    // into the checks that follow.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    sbPick->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(form.isVisible());
    btCancel->setFocus();
    press(Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Still the one confirmation from before: Return on Cancel pressed Cancel and not the OK
    // button.
    EXPECT_EQ(confirms, 1);
    (void)rbOne;
}

TEST(KeybNavTest, ArrowKeysMoveExceptInControlsThatUseThem)
{
    NavForm form;
    form.showActive();
    form.edCity->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), form.edName);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.edCity);
    // backwards past the first field wraps like Shift+Tab
    form.edName->setFocus();
    press(Qt::Key_Up);
    // Only leaving the first field is checked, not which control the wrap ends on.
    EXPECT_NE(QApplication::focusWidget(), form.edName);

    form.cbKind->setFocus();
    form.cbKind->setCurrentIndex(0);
    // A combo box uses the arrows for its own selection: the index goes from 0 to 1 and the focus
    // stays.
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.cbKind);
    EXPECT_EQ(form.cbKind->currentIndex(), 1);

    form.mmNotes->setFocus();
    form.mmNotes->setPlainText(u"eins\nzwei"_s);
    // In a memo the arrow moves the caret between the lines, so it must not leave the field.
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.mmNotes);
}

TEST(KeybNavTest, KeysWithAShiftKeyHeldAreLeftAlone)
{
    NavForm form;
    form.showActive();
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Down, Qt::ControlModifier}, {Qt::Key_Down, Qt::AltModifier},
        {Qt::Key_Escape, Qt::ShiftModifier},
    };
    // With Escape captured, the Shift+Escape row shows that the held key prevents the capture;
    // without it the row would prove nothing.
    form.nav->SetCaptureESC(true);
    for (const auto &c : cases) {
        form.edName->setFocus();
        press(c.key, c.mods);
        EXPECT_EQ(QApplication::focusWidget(), form.edName) << c.key;
        EXPECT_TRUE(form.isVisible()) << c.key;
    }
}

TEST(KeybNavTest, OKKeyPressesTheOKButtonOfAModalForm)
{
    NavForm form;
    // Set before the form is shown; the key is compared together with its modifiers, so Shift+F3
    // below is a different key.
    form.nav->SetOKKey(QKeyCombination(Qt::Key_F3));
    form.showActive();
    form.edName->setFocus();
    KeySpy spy;
    form.edName->installEventFilter(&spy);

    press(Qt::Key_F3, Qt::ShiftModifier); // not the OK key
    EXPECT_EQ(form.okClicks, 0);
    press(Qt::Key_F3);
    EXPECT_EQ(form.okClicks, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(mrOk));
    // the OK key is not consumed
    EXPECT_EQ(spy.keys.count(Qt::Key_F3), 2);
}

TEST(KeybNavTest, OKKeyRespectsAHandlerThatKeepsTheFormOpen)
{
    // The handler's mrNone has to win over the button's modalResult property, so the decision to
    // close must follow the click and not precede it.
    NavForm form;
    form.nav->SetOKKey(QKeyCombination(Qt::Key_F3));
    // a check that fails: the handler takes the modal result back
    QObject::connect(form.btOK, &QPushButton::clicked, &form, [&form] { form.setResult(mrNone); });
    form.showActive();
    form.edName->setFocus();
    press(Qt::Key_F3);
    EXPECT_EQ(form.okClicks, 1);
    EXPECT_TRUE(form.isVisible());
}

TEST(KeybNavTest, OKKeyFallsBackToTheSaveButtonWhenOKIsDisabled)
{
    NavForm form;
    form.nav->SetOKKey(QKeyCombination(Qt::Key_F3));
    // A child of the form but not in its layout: it is found by its name.
    auto *sbSave = new QToolButton(&form);
    sbSave->setObjectName(u"sbSave"_s);
    int saves = 0;
    QObject::connect(sbSave, &QToolButton::clicked, &form, [&saves] { ++saves; });
    form.btOK->setEnabled(false);
    form.showActive();
    form.edName->setFocus();

    press(Qt::Key_F3);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(form.okClicks, 0);
    EXPECT_TRUE(form.isVisible()) << "a speed button leaves the modal result alone";
    EXPECT_EQ(form.result(), int(mrNone));
    // An enabled save button goes before a disabled OK button.
    EXPECT_EQ(form.nav->SearchOKButton(), sbSave);

    // Deleting it takes it out of the form's children, and the next search must not return it from
    // memory.
    delete sbSave;
    EXPECT_EQ(form.nav->SearchOKButton(), form.btOK) << "the disabled OK button is the last choice";
    // The search still yields the OK button, but a disabled button cannot be clicked, so the count
    // stays 0.
    press(Qt::Key_F3);
    EXPECT_EQ(form.okClicks, 0);
}

TEST(KeybNavTest, PageDownAsOK)
{
    // without an OK control: a modal form ends with OK, a plain one closes
    {
        NavForm form;
        // The button leaves the form's children with this; form.btOK must not be used afterwards.
        delete form.btOK;
        form.nav->SetNextAsOK(true);
        form.showActive();
        form.edName->setFocus();
        press(Qt::Key_PageDown);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), int(mrOk));
    }
    {
        QWidget plain;
        plain.setObjectName(u"fList"_s);
        auto *edit = new QLineEdit(&plain);
        // Declared after the window, so it is destroyed first and the window never finds it among
        // its children.
        TKeybNav nav(&plain);
        nav.SetNextAsOK(true);
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
        edit->setFocus();
        press(Qt::Key_PageDown);
        // A plain window has no dialog result; closing is all there is to check.
        EXPECT_FALSE(plain.isVisible());
    }
    // with an OK button that has a handler: the handler runs
    {
        NavForm form;
        form.nav->SetNextAsOK(true);
        form.showActive();
        form.edName->setFocus();
        press(Qt::Key_PageDown);
        EXPECT_EQ(form.okClicks, 1);
    }
    // an OnNext handler replaces all of it
    {
        NavForm form;
        int nexts = 0;
        form.nav->SetNextAsOK(true);
        // The handler stands in for the OK button too: no click is counted and the form stays
        // open.
        form.nav->SetOnNext([&nexts](QObject *) { ++nexts; });
        form.showActive();
        form.edName->setFocus();
        press(Qt::Key_PageDown);
        EXPECT_EQ(nexts, 1);
        EXPECT_EQ(form.okClicks, 0);
        EXPECT_TRUE(form.isVisible());
    }
}

TEST(KeybNavTest, Escape)
{
    // not captured: it reaches the focused control
    {
        NavForm form;
        form.showActive();
        form.edName->setFocus();
        KeySpy spy;
        form.edName->installEventFilter(&spy);
        press(Qt::Key_Escape);
        // Only the delivery is checked: an Escape that nobody takes is then handled by QDialog
        // itself, which rejects.
        EXPECT_EQ(spy.keys, QList<int>{Qt::Key_Escape});
    }
    // captured: a modal form ends with Cancel
    {
        NavForm form;
        form.nav->SetCaptureESC(true);
        form.showActive();
        form.edName->setFocus();
        KeySpy spy;
        form.edName->installEventFilter(&spy);
        press(Qt::Key_Escape);
        // Captured means that the control does not see the key at all, not only that the form
        // closes.
        EXPECT_TRUE(spy.keys.isEmpty());
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), int(mrCancel));
    }
    // a handler replaces the closing
    {
        NavForm form;
        int escapes = 0;
        form.nav->SetCaptureESC(true);
        form.nav->SetOnEscape([&escapes](QObject *) { ++escapes; });
        form.showActive();
        form.edName->setFocus();
        press(Qt::Key_Escape);
        EXPECT_EQ(escapes, 1);
        EXPECT_TRUE(form.isVisible());
    }
}

TEST(KeybNavTest, TheFormsOwnKeyHandlersComeFirst)
{
    NavForm form;
    QList<int> seen;
    // The handler gets the key by reference and sets it to 0 to take it; neither the navigation
    // nor the control gets it then.
    form.nav->SetOnFormKeyDown([&seen](QObject *, int &key, Qt::KeyboardModifiers) {
        seen << key;
        if (key == Qt::Key_F5)
            key = 0; // the form takes it
    });
    QString typed;
    // The same for characters, with a null character meaning taken.
    form.nav->SetOnFormKeyPress([&typed](QObject *, QChar &ch) {
        typed += ch;
        if (ch == u'x')
            ch = QChar();
    });
    form.showActive();
    form.edName->setFocus();
    KeySpy spy;
    form.edName->installEventFilter(&spy);

    press(Qt::Key_F5);
    // Not taken by the handler, so the navigation moves the focus on, which is why the letters
    // below go to edCity.
    press(Qt::Key_Return);
    QTest::keyClicks(form.edCity, u"axb"_s);
    // X is in the list although its character is dropped: the key handler runs before the
    // character handler.
    EXPECT_EQ(seen, (QList<int>{Qt::Key_F5, Qt::Key_Return, Qt::Key_A, Qt::Key_X, Qt::Key_B}));
    // F5 was taken by the form's handler and Return by the navigation, so edName got neither.
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_EQ(typed, u"axb"_s);
    EXPECT_EQ(form.edCity->text(), u"ab"_s);

    // a character without key code (as an input method gives "ü") is no key the form took
    form.edName->setFocus();
    QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, u"ü"_s);
    QApplication::sendEvent(form.edName, &umlaut);
    EXPECT_EQ(form.edName->text().right(1), u"ü"_s);
}

TEST(KeybNavTest, MessageSwitchesTheHandlingOffAndOn)
{
    NavForm form;
    form.showActive();
    form.edName->setFocus();

    // The first argument is the wish to switch off: 1 stops the handling, 0 starts it again.
    EXPECT_EQ(SendFormMessage(&form, UM_KeybNav, 1, 0), 0);
    EXPECT_FALSE(form.nav->Active());
    press(Qt::Key_Return);
    // The Return is left to Qt now, which does not move the focus for it.
    EXPECT_EQ(QApplication::focusWidget(), form.edName);

    SendFormMessage(&form, UM_KeybNav, 0, 0);
    EXPECT_TRUE(form.nav->Active());
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.edCity);
    // Pins the event type to 1028 above QEvent::User, so a shift in the mapping shows up here.
    EXPECT_EQ(FormMessageType(UM_KeybNav), QEvent::Type(QEvent::User + 1028));
}

TEST(KeybNavTest, KeysOfOtherFormsAreNotTouched)
{
    NavForm form;
    // This form stays open with its navigation while the second dialog gets the keys.
    form.showActive();
    QDialog other;
    auto *a = new QLineEdit(&other);
    auto *b = new QLineEdit(&other);
    new QVBoxLayout(&other);
    other.layout()->addWidget(a);
    other.layout()->addWidget(b);
    other.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    a->setFocus();
    press(Qt::Key_Down);
    // Had the navigation acted, the focus would be on b; a line edit alone does nothing with Down.
    EXPECT_EQ(QApplication::focusWidget(), a);
}

TEST(KeybNavTest, NavigationGoneWithItsComponent)
{
    NavForm form;
    form.showActive();
    // Must take its key handling with it: Down stays in the field afterwards, and a message
    // without a receiver gives 0.
    delete form.nav;
    form.edName->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.edName);
    EXPECT_EQ(SendFormMessage(&form, UM_KeybNav, 1, 0), 0);
}

TEST(KeybNavTest, ClickOutsideAPopupClosesItOnlyAfterTheAcceptanceDelay)
{
    NavForm form;
    form.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    form.nav->SetCloseOnOutsideMouseclick(true);
    form.nav->SetIsTouchPanelPC(true); // no capture here; that case is below
    form.setGeometry(100, 100, 200, 150);
    form.showActive();
    ASSERT_NE(form.nav->CloseOnMouseclickTimer(), nullptr);
    EXPECT_TRUE(form.nav->CloseOnMouseclickTimer()->isActive());
    // Counted in timer ticks, not in milliseconds; each check below uses up one.
    EXPECT_EQ(form.nav->KlickAcceptanceDelay(), 6);
    form.nav->CloseOnMouseclickTimer()->stop(); // the test gives the ticks itself

    QWidget elsewhere;
    elsewhere.setGeometry(500, 500, 50, 50);
    elsewhere.show();
    // mouseClick sends its event to the widget without moving the cursor, so the cursor is placed
    // by hand. The point lies in the second window, which covers 500 to 549 both ways.
    QCursor::setPos(520, 520);
    for (int tick = 0; tick < 6; ++tick) {
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        // The delay counts 6, 5 and so on down to 0, and a click made during it is dropped, the
        // sixth one included.
        form.nav->OutsideClickCheck();
        EXPECT_TRUE(form.isVisible()) << "tick " << tick;
    }
    EXPECT_EQ(form.nav->KlickAcceptanceDelay(), 0);

    // a click inside does not close it
    QCursor::setPos(150, 150);
    QTest::mouseClick(form.edName, Qt::LeftButton);
    form.nav->OutsideClickCheck();
    EXPECT_TRUE(form.isVisible());

    QCursor::setPos(520, 520);
    // Neither the click inside nor those made during the delay may be remembered and close the
    // form now.
    form.nav->OutsideClickCheck(); // no click: nothing
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    form.nav->OutsideClickCheck();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(mrCancel));
}

TEST(KeybNavTest, PopupTakesTheMouseWhileTheCursorIsOutside)
{
    NavForm form;
    form.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    form.nav->SetCloseOnOutsideMouseclick(true);
    form.setGeometry(100, 100, 200, 150);
    form.showActive();
    form.nav->CloseOnMouseclickTimer()->stop();
    // Uses up the acceptance delay of six ticks first, so that the next check acts on the cursor's
    // position.
    for (int tick = 0; tick < 6; ++tick)
        form.nav->OutsideClickCheck();

    QCursor::setPos(600, 600);
    form.nav->OutsideClickCheck();
    // Without the touch panel setting the form grabs the mouse, and so gets the clicks made
    // outside it.
    EXPECT_EQ(QWidget::mouseGrabber(), &form);
    QCursor::setPos(150, 150);
    form.nav->OutsideClickCheck();
    // Back inside, the grab has to end, or the form's own fields would get no mouse events.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    form.nav->SetCloseOnOutsideMouseclick(false);
    EXPECT_FALSE(form.nav->CloseOnMouseclickTimer()->isActive());
}

TEST(KeyStateTest, SideKeysFromNativeCodes)
{
    InstallKeyStateTracker();
    // The key states are shared by the whole program, so the test starts from none held and clears
    // them again at the end.
    ResetSideKeys();
    QWidget target;
    const auto send = [&target](QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                quint32 keysym) {
        // The native code goes in as the virtual key; scan code and native modifiers stay 0, so
        // the side can only be told from keysym.
        QKeyEvent e(type, key, mods, 0, keysym, 0);
        QCoreApplication::sendEvent(&target, &e);
    };
    // Qt reports Key_Control for both sides; only the native code 0xffe4 makes this the right one.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0xffe4);
    EXPECT_TRUE(IsSideKeyDown(vkRControl));
    EXPECT_FALSE(IsSideKeyDown(vkLControl));
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 0xffe1);
    EXPECT_TRUE(IsSideKeyDown(vkLShift));
    EXPECT_FALSE(IsSideKeyDown(vkRShift));
    // Letting Control go must not touch Shift, whose modifier is still set in this event.
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier, 0xffe4);
    EXPECT_FALSE(IsSideKeyDown(vkRControl));
    EXPECT_TRUE(IsSideKeyDown(vkLShift));
    // a key without Shift proves the Shift key was let go somewhere else
    send(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, 0x76);
    EXPECT_FALSE(IsSideKeyDown(vkLShift));
    // no native code: the left key
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0);
    EXPECT_TRUE(IsSideKeyDown(vkLControl));
    // Forgets the keys from the events, so the direct setter below is tested on its own.
    ResetSideKeys();

    SetSideKeyDown(vkRShift, true);
    EXPECT_TRUE(IsSideKeyDown(vkRShift));
    // A code that is none of the side keys counts as not held.
    EXPECT_FALSE(IsSideKeyDown(TSideKey(0x41)));
    ResetSideKeys();
    EXPECT_FALSE(IsSideKeyDown(vkRShift));
}

// Return in a dialog without a navigation of its own (the program's start installs the walk
// for every dialog): in a line edit and in an editable list it walks on past the buttons,
// never to the default button; from the last field it confirms.
TEST(ReturnWalkTest, ReturnWalksADialogsFieldsAndConfirmsFromTheLast)
{
    InstallReturnWalk();
    // The walk is installed for the whole program. The guard removes it even when an ASSERT leaves
    // the test early, and being declared before the dialog it runs after the dialog is gone.
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    QDialog form;
    auto *layout = new QVBoxLayout(&form);
    auto *edFirst = new QLineEdit(&form);
    auto *cbZoom = new QComboBox(&form);
    cbZoom->setEditable(true);
    // Return in an editable list would otherwise add the typed text to the entries.
    cbZoom->setInsertPolicy(QComboBox::NoInsert);
    cbZoom->addItems({u"100"_s, u"150"_s});
    // Push buttons in a dialog are auto-default, so without the walk a Return in a line edit could
    // press this one.
    auto *btStart = new QPushButton(u"Start"_s, &form);
    auto *edLast = new QLineEdit(&form);
    auto *btOK = new QPushButton(u"OK"_s, &form);
    btOK->setObjectName(u"btOK"_s);
    for (QWidget *w : {static_cast<QWidget *>(edFirst), static_cast<QWidget *>(cbZoom),
                       static_cast<QWidget *>(btStart), static_cast<QWidget *>(edLast),
                       static_cast<QWidget *>(btOK)})
        layout->addWidget(w);
    int starts = 0;
    QObject::connect(btStart, &QPushButton::clicked, &form, [&] { ++starts; });
    QObject::connect(btOK, &QPushButton::clicked, &form, &QDialog::accept);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    edFirst->setFocus();
    press(Qt::Key_Return);
    // The combo's inner line edit has the combo as its focus proxy, so the focus widget is cbZoom
    // itself and the next press is sent there.
    EXPECT_EQ(QApplication::focusWidget(), cbZoom);
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edLast);
    EXPECT_EQ(starts, 0) << "the default button took the Return";
    EXPECT_TRUE(form.isVisible());
    // Only the OK button follows edLast, so this Return confirms instead of moving on.
    press(Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}
