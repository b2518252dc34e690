// The login dialog, driven offscreen by its controls' names on a small installation's
// system files.
#include "foundation/forms/ufMORVEKlogin.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "fixtures/SystemFiles.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uVisionObj.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A user the assignment file gives no client.
const QString kGuest = u"GAST"_s;
const QString kGuestPassword = u"gast"_s;

using TestSupport::child;
using TestSupport::entries;
using TestSupport::leave;
using TestSupport::ModalRun;
using TestSupport::runModal;
using TestSupport::typeInto;

// Leaving the password field is what starts the check, so the order matters: both fields must be
// filled before leave() is called.
void logIn(QWidget *form, const QString &user, const QString &password)
{
    typeInto(form, u"edUser"_s, user);
    typeInto(form, u"edPassword"_s, password);
    leave(form, u"edPassword"_s);
}

bool okEnabled(QWidget *form)
{
    return child<QPushButton>(form, u"btOK"_s)->isEnabled();
}

// Each test gets a freshly written installation and the user and client lists read from it. Those
// lists, the current user and the form hooks are reached through global functions, not through the
// dialog.
class LoginDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = TestSupport::FreshDir(u"logindlg"_s);
        TestSupport::InitSettingsIn(root);

        const QString server = root + u"/server/"_s;
        SystemFiles::Installation inst = SystemFiles::DemoInstallation(u"./"_s);
        // Adds a fifth user to the demo installation. No client is assigned to it, which gives the
        // case of a valid password with nothing to choose.
        inst.Users.append({kGuest, kGuestPassword, u"GA"_s, false, u'J'});
        QString error;
        // The files must be on disk before the lists below read them. A failed assertion in SetUp
        // also keeps googletest from running the test body.
        ASSERT_TRUE(inst.Write(server, &error)) << error.toStdString();
        SetServerDirectory(server);
        UserList().GetData(server);
        MandantenList().GetData(server);
        // The demo installation's four users and the guest. A wrong count here points to the
        // system files, not to the dialog.
        ASSERT_EQ(UserList().Count(), 5);
        ASSERT_EQ(MandantenList().Count(), 2);
    }

    // The hooks are global, and the tests' lambdas refer to local lists. Fresh default hooks keep
    // the next dialog from calling into a finished test.
    void TearDown() override { SetupFormHooks() = TSetupFormHooks(); }
};

// Follows a login from the locked dialog to the rights: a passed check unlocks the client list and
// OK, and OK then takes over client, user and rights.
TEST_F(LoginDlgTest, CorrectLoginSetsClientAndRights)
{
    TfMORVEKlogin dlg;
    dlg.MorvekApp = varFiBu;
    dlg.ProgrammNr = 10;
    auto *cbMandant = child<QComboBox>(&dlg, u"cbMandant"_s);
    EXPECT_FALSE(cbMandant->isEnabled());
    EXPECT_FALSE(okEnabled(&dlg));

    const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
        // typed in lower case: the user file keeps names in upper case
        logIn(&d, u"meier"_s, u"GEHEIM"_s);
        // The name was changed while typing, and the password "GEHEIM" passes although other tests
        // log in with "geheim": its case does not count.
        EXPECT_EQ(child<QLineEdit>(&d, u"edUser"_s)->text(), u"MEIER"_s);
        EXPECT_TRUE(d.PasswordOK);
        EXPECT_TRUE(cbMandant->isEnabled());
        EXPECT_EQ(entries(cbMandant), QStringList{u"0001 Muster GmbH"_s});
        // With the check passed the focus goes on to the client list, the next thing to decide.
        EXPECT_EQ(d.focusWidget(), cbMandant);
        ASSERT_TRUE(okEnabled(&d));
        child<QPushButton>(&d, u"btOK"_s)->click();
    });

    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(dlg.MandantenNr, 1);
    ASSERT_NE(CurrentUser(), nullptr);
    EXPECT_EQ(CurrentUser()->Username, u"MEIER"_s);
    // the clerks' group may start and edit but is no boss
    EXPECT_TRUE(dlg.Berechtigungen.Contains(berStart));
    EXPECT_TRUE(dlg.Berechtigungen.Contains(berEdit));
    EXPECT_FALSE(dlg.Berechtigungen.Contains(berChef));
    // A successful login shows no message at all.
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_F(LoginDlgTest, ChosenClientOfSeveralIsTaken)
{
    TfMORVEKlogin dlg;
    dlg.MorvekApp = varFiBu;
    dlg.ProgrammNr = 10;
    const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
        logIn(&d, u"SCHULZ"_s, u"chefin"_s);
        auto *cbMandant = child<QComboBox>(&d, u"cbMandant"_s);
        EXPECT_EQ(entries(cbMandant), (QStringList{u"0001 Muster GmbH"_s, u"0002 Beispiel KG"_s}));
        // The first client is preselected, so pressing OK at once would give client 1. Choosing
        // index 1 must give the client's number, 2, and not its index.
        EXPECT_EQ(cbMandant->currentIndex(), 0);
        cbMandant->setCurrentIndex(1);
        child<QPushButton>(&d, u"btOK"_s)->click();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(dlg.MandantenNr, 2);
    EXPECT_TRUE(dlg.Berechtigungen.Contains(berChef));
}

// The check fails, the labels appear and the timer takes them away, after which the same dialog
// accepts a correct password.
TEST_F(LoginDlgTest, WrongPasswordShowsTheRedLabelsUntilTheTimerHidesThem)
{
    TfMORVEKlogin dlg;
    dlg.ProgrammNr = -1;
    const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
        auto *lbError1 = child<QLabel>(&d, u"lbError1"_s);
        auto *lbError2 = child<QLabel>(&d, u"lbError2"_s);
        EXPECT_FALSE(lbError1->isVisible());

        logIn(&d, u"MEIER"_s, u"falsch"_s);
        EXPECT_FALSE(d.PasswordOK);
        // A failed check must leave nobody logged in, since the rest of the program asks
        // CurrentUser().
        EXPECT_EQ(CurrentUser(), nullptr);
        EXPECT_TRUE(lbError1->isVisible());
        EXPECT_TRUE(lbError2->isVisible());
        // The message is split over two labels; joined with a blank they give the whole sentence.
        EXPECT_EQ(lbError1->text() + u' ' + lbError2->text(),
                  u"Benutzername oder Passwort falsch!"_s);
        EXPECT_FALSE(okEnabled(&d));
        EXPECT_FALSE(child<QComboBox>(&d, u"cbMandant"_s)->isEnabled());
        auto *edUser = child<QLineEdit>(&d, u"edUser"_s);
        EXPECT_EQ(d.focusWidget(), edUser);
        // The name is selected as well as focused, so the next typing replaces it.
        EXPECT_EQ(edUser->selectedText(), u"MEIER"_s);

        auto *timer = d.findChild<QTimer *>(u"Timer1"_s);
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 3000);
        // The real wait of 3000 ms was checked just above. With interval 0 the timer fires on the
        // next round of events and the test need not wait.
        timer->setInterval(0);
        timer->start();
        // At most 20 rounds, so a timer that never stops fails the test instead of hanging it.
        for (int i = 0; i < 20 && timer->isActive(); ++i)
            QApplication::processEvents();
        EXPECT_FALSE(timer->isActive());
        EXPECT_FALSE(lbError1->isVisible());
        EXPECT_FALSE(lbError2->isVisible());

        // another try without limit
        logIn(&d, u"MEIER"_s, u"geheim"_s);
        EXPECT_TRUE(okEnabled(&d));
        // Calls the handler directly instead of clicking the button; the result must be the same
        // Accepted.
        d.btOKClick();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    // no program number: no rights test
    EXPECT_TRUE(dlg.Berechtigungen.IsEmpty());
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// A failed check normally moves the focus to the user name. For someone tabbing towards Cancel
// that would be a trap, so Tab must win over it while Return must not.
TEST_F(LoginDlgTest, TabFromAWrongPasswordReachesAbbrechen)
{
    TfMORVEKlogin dlg;
    dlg.ProgrammNr = -1;
    runModal(dlg, [&](TfMORVEKlogin &d) {
        auto *edPassword = child<QLineEdit>(&d, u"edPassword"_s);
        auto *btCancel = child<QPushButton>(&d, u"btCancel"_s);
        // QApplication::focusWidget() names a widget only while the application has an active
        // window. The loop gives the platform up to 100 rounds to activate the dialog.
        d.activateWindow();
        for (int i = 0; i < 100 && !d.isActiveWindow(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(d.isActiveWindow());
        typeInto(&d, u"edUser"_s, u"MEIER"_s);
        typeInto(edPassword, u"falsch"_s);
        // Twice: also after a first failed check the way to "Abbrechen" stays open.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            edPassword->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), edPassword);
            // A real key event is needed here instead of leave(), because the dialog has to tell
            // Tab from other ways of leaving the field.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(edPassword, &tab);
            // the check ran and says so, but the focus went where the user sent it
            EXPECT_TRUE(child<QLabel>(&d, u"lbError1"_s)->isVisible());
            EXPECT_FALSE(d.PasswordOK);
            EXPECT_EQ(QApplication::focusWidget(), btCancel);
        }
        // Return in the password field still sends the user back to the name.
        edPassword->setFocus(Qt::TabFocusReason);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edPassword, &enter);
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(&d, u"edUser"_s));
    });
}

// Ordinary upper-casing turns "ß" into "SS", which would lengthen the name and shift the cursor.
// Converted letter by letter, "straße" stays six characters long as "STRAßE".
TEST_F(LoginDlgTest, UserIdIsUpperCasedLetterByLetter)
{
    const struct
    {
        QString typed;
        QString shown;
    } cases[] = {
        {u"meier"_s, u"MEIER"_s},
        {u"müller"_s, u"MÜLLER"_s},
        // no capital of its own: the letter stays, the length too
        {u"ßab"_s, u"ßAB"_s},
        {u"straße"_s, u"STRAßE"_s},
    };
    TfMORVEKlogin dlg;
    auto *edUser = child<QLineEdit>(&dlg, u"edUser"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(edUser, c.typed);
        EXPECT_EQ(edUser->text(), c.shown);
        // Replacing the text of a line edit could move the cursor; after typing at the end it must
        // still stand at the end.
        EXPECT_EQ(edUser->cursorPosition(), c.shown.size());
    }
    // typed in the middle: the cursor stays behind the new letter
    typeInto(edUser, u"ab"_s);
    // Puts the cursor between A and B. The typed "ß" goes in at position 1, giving "AßB" with the
    // cursor at 2.
    edUser->setCursorPosition(1);
    // The key code is 0 because only the event's text matters to the line edit when it inserts a
    // character.
    QKeyEvent sharpS(QEvent::KeyPress, 0, Qt::NoModifier, u"ß"_s);
    QApplication::sendEvent(edUser, &sharpS);
    EXPECT_EQ(edUser->text(), u"AßB"_s);
    EXPECT_EQ(edUser->cursorPosition(), 2);
}

TEST_F(LoginDlgTest, OKButtonNamesItsKey)
{
    {
        TfMORVEKlogin dlg;
        EXPECT_EQ(child<QPushButton>(&dlg, u"btOK"_s)->toolTip(), u"Bestätigen mit F3"_s);
    }
    // With the keyboard navigation Return moves on; the tip says so.
    QList<int> keys;
    // Must be set before the dialog is built, because the constructor calls it: the key is already
    // recorded when the dialog has not yet been shown.
    SetupFormHooks().AttachKeybNav = [&keys](QDialog *, int okKey, bool) { keys << okKey; };
    TfMORVEKlogin dlg;
    EXPECT_EQ(keys, QList<int>{Qt::Key_F3});
    EXPECT_EQ(child<QPushButton>(&dlg, u"btOK"_s)->toolTip(),
              u"Bestätigen mit F3 (die Eingabetaste springt zum nächsten Feld)"_s);
}

// The password is right in both cases. The refusal comes only when OK tests the start right for
// module and program number.
TEST_F(LoginDlgTest, UserWithoutStartRightIsRefused)
{
    struct Case
    {
        const char *what;
        QString user, password;
        TMorvekApp app;
        int programm;
        QString message;
    };
    const Case cases[] = {
        {"group has no rights for the module", u"HUBER"_s, u"huber1"_s, varPW, 20,
         u"Der User [HUBER] darf das Modul PW/20nicht starten!"_s},
        {"no rights entry for the program", u"ADMIN"_s, u"admin"_s, varFiBu, 18,
         u"Der User [ADMIN] darf das Modul FB/18nicht starten!"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The responder collects messages across dialogs, so without the reset the second case
        // would also see the first case's refusal.
        TestSupport::Responder().Reset();
        TfMORVEKlogin dlg;
        dlg.MorvekApp = c.app;
        dlg.ProgrammNr = c.programm;
        const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
            logIn(&d, c.user, c.password);
            ASSERT_TRUE(okEnabled(&d));
            child<QPushButton>(&d, u"btOK"_s)->click();
            // A refused user is logged off again and the focus returns to the name, ready for
            // someone else to log in.
            EXPECT_EQ(CurrentUser(), nullptr);
            EXPECT_EQ(d.focusWidget(), child<QLineEdit>(&d, u"edUser"_s));
        });
        // The refusal leaves the dialog open, so it is the end of the modal run and not OK that
        // gives Rejected.
        EXPECT_TRUE(run.openAfterSteps);
        EXPECT_EQ(run.result, QDialog::Rejected);
        EXPECT_FALSE(dlg.Berechtigungen.Contains(berStart));
        EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{c.message});
    }
}

TEST_F(LoginDlgTest, CancelGivesTheCancelResult)
{
    TfMORVEKlogin dlg;
    dlg.MorvekApp = varFiBu;
    dlg.ProgrammNr = 10;
    const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
        logIn(&d, u"MEIER"_s, u"geheim"_s);
        child<QPushButton>(&d, u"btCancel"_s)->click();
    });
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, QDialog::Rejected);
    // The check had passed, yet the rights stay empty: a cancelled login hands none to the caller.
    EXPECT_TRUE(dlg.Berechtigungen.IsEmpty());
}

TEST_F(LoginDlgTest, EditingAfterASuccessfulCheckDisablesOKUntilThePasswordIsLeft)
{
    TfMORVEKlogin dlg;
    dlg.ProgrammNr = -1;
    runModal(dlg, [&](TfMORVEKlogin &d) {
        logIn(&d, u"MEIER"_s, u"geheim"_s);
        auto *cbMandant = child<QComboBox>(&d, u"cbMandant"_s);
        ASSERT_TRUE(okEnabled(&d));

        // The same password as before: it is the editing that cancels the check, not a difference
        // in the text. Leaving the field then checks afresh.
        typeInto(&d, u"edPassword"_s, u"geheim"_s);
        EXPECT_FALSE(d.PasswordOK);
        EXPECT_FALSE(okEnabled(&d));
        EXPECT_FALSE(cbMandant->isEnabled());
        leave(&d, u"edPassword"_s);
        EXPECT_TRUE(okEnabled(&d));
        EXPECT_TRUE(cbMandant->isEnabled());

        // a changed user name counts the same
        typeInto(&d, u"edUser"_s, u"SCHULZ"_s);
        EXPECT_FALSE(okEnabled(&d));
        // The password still in the field belongs to MEIER, so the new check for SCHULZ fails and
        // shows the labels.
        leave(&d, u"edPassword"_s);
        EXPECT_FALSE(okEnabled(&d));
        EXPECT_TRUE(child<QLabel>(&d, u"lbError1"_s)->isVisible());
    });
}

TEST_F(LoginDlgTest, UserWithoutClientsGetsAnEmptyListAndCannotPressOK)
{
    TfMORVEKlogin dlg;
    dlg.ProgrammNr = -1;
    runModal(dlg, [&](TfMORVEKlogin &d) {
        logIn(&d, kGuest, kGuestPassword);
        EXPECT_TRUE(d.PasswordOK);
        EXPECT_EQ(child<QComboBox>(&d, u"cbMandant"_s)->count(), 0);
        EXPECT_FALSE(okEnabled(&d));
        // even when forced, OK without a client keeps the dialog open and nobody logged in
        d.btOKClick();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(CurrentUser(), nullptr);
        // Still -1, the value for no client chosen.
        EXPECT_EQ(d.MandantenNr, -1);
    });
}

// A user who is already set when the dialog is built counts as checked. Name, client list and
// PasswordOK are therefore ready before the dialog is shown, and no password is typed.
TEST_F(LoginDlgTest, UserFromTheHandOverFileIsCheckedAtOnce)
{
    // Has to come before the constructor, which takes the name from the current user.
    SetCurrentUser(UserList().ItemOf(u"SCHULZ"_s));
    TfMORVEKlogin dlg;
    dlg.MorvekApp = varPW;
    dlg.ProgrammNr = 20;
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edUser"_s)->text(), u"SCHULZ"_s);
    EXPECT_TRUE(dlg.PasswordOK);
    auto *cbMandant = child<QComboBox>(&dlg, u"cbMandant"_s);
    EXPECT_TRUE(cbMandant->isEnabled());
    EXPECT_EQ(cbMandant->count(), 2);
    EXPECT_FALSE(child<QLabel>(&dlg, u"lbError1"_s)->isVisible());

    const ModalRun run = runModal(dlg, [&](TfMORVEKlogin &d) {
        EXPECT_EQ(d.focusWidget(), cbMandant);
        EXPECT_TRUE(okEnabled(&d));
        child<QPushButton>(&d, u"btOK"_s)->click();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(dlg.MandantenNr, 1);
    EXPECT_TRUE(dlg.Berechtigungen.Contains(berStart));
}

// The dialog locks and unlocks the client list through the hook when one is set. The first call
// locks it and the last, after a valid check, releases it.
TEST_F(LoginDlgTest, ClientListIsLockedThroughTheProgramsHook)
{
    QList<int> locks;
    SetupFormHooks().LockField = [&locks](QWidget *control, int lock) {
        EXPECT_EQ(control->objectName(), u"cbMandant"_s);
        locks << lock;
    };
    TfMORVEKlogin dlg;
    logIn(&dlg, u"MEIER"_s, u"geheim"_s);
    ASSERT_FALSE(locks.isEmpty());
    EXPECT_EQ(locks.first(), lockStateDisabled);
    EXPECT_EQ(locks.last(), lockStateNone);
}

} // namespace
