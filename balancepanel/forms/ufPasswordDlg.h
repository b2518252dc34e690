#pragma once

// TfPasswordDlg ("Passwort eingeben..."): asks for the load password of a locked report.
// OK compares the entry with the expected password as the report stores it
// (BalancePasswordMatches); a wrong entry keeps the dialog open, beeps and marks the edit
// yellow until the next keystroke.

#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

class TfPasswordDlg : public QDialog
{
    Q_OBJECT

public:
    TfPasswordDlg(const QString &Password, QWidget *parent = nullptr);

private:
    void btOKClick();
    void MarkWrong(bool wrong);

    QString fPassword;
    QLineEdit *edPassword = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
};

// Shows the dialog for the expected password; true when it closed with OK.
bool AskLoadPassword(const QString &Password);
