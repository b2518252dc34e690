#pragma once

// The dialog "Benutzer Anmeldung": user name and password of a suite user, the client to
// work with, and the test of the user's right to start the program module.
//
// Control locking and keyboard navigation come through the set-up forms' hooks
// (SetupFormHooks); without them the dialog still works with plain enabling and F3.
//
// Main thread only.

#include "foundation/uMorvekBasisInfos.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TfMORVEKlogin : public QDialog
{
    Q_OBJECT

public:
    // With CurrentUser set (named by the hand-over file) name and password are filled in
    // and checked at once.
    explicit TfMORVEKlogin(QWidget *AOwner = nullptr);
    ~TfMORVEKlogin() override;

    // Out: the chosen client's number (-1 until chosen) and the user's rights for the
    // module (empty when no test was made).
    int MandantenNr = -1;
    bool PasswordOK = false;
    TMORVEKBerechtigungen Berechtigungen;
    // In: the module whose start right is tested; ProgrammNr -1 = no test.
    TMorvekApp MorvekApp = varNone;
    int ProgrammNr = 0;

    // The password check, run when edPassword is left; Sender is null when run from the
    // constructor (then the focus is left where it is).
    void CheckPassword(QObject *Sender);
    // The OK button's work: closes with the OK result, or stays open with a message.
    void btOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void credentialsChanged();
    void updateOKButton();
    void lockMandant(bool locked);
    void showError(bool visible);

    QLineEdit *edUser = nullptr;
    QLineEdit *edPassword = nullptr;
    QComboBox *cbMandant = nullptr;
    QLabel *lbError1 = nullptr;
    QLabel *lbError2 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    QTimer *Timer1 = nullptr;
};
