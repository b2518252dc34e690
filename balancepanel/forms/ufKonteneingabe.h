#pragma once

// The range entry of the balance dialogs: one company and an account range (or a range of
// cost centres or value lines), "Konteneingabe", "Kostenstelleneingabe" and
// "Wertzeileneingabe". Accounts are read with their group digit after the point (a comma
// serves as the point; without one the kind is 0); both ends of a range must have the same
// record kind (number div 100000000), a refusal names both. Return confirms.
// The company field takes only whole numbers, the account fields only account numbers:
// anything else typed is cleared with a beep. OK re-reads every field, so a text put in
// without typing is refused with a message as well; a refusal keeps the dialog open.

#include "masterdata/uBalancePanelDefs.h"

#include <QtWidgets/QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TKeybNav;

class TfKonteneingabe : public QDialog
{
    Q_OBJECT

public:
    enum TEntryKind { ekAccounts, ekWZ, ekKST };

    explicit TfKonteneingabe(QWidget *parent = nullptr, TEntryKind Kind = ekAccounts);
    ~TfKonteneingabe() override;

    TEntryKind Kind() const { return fKind; }
    // Presets the fields (texts as a range list shows them) and the sign choice.
    void Preset(const QString &Company, const QString &From, const QString &To,
                TEvaluationType ShowOn);
    void PresetShowOn(TEvaluationType ShowOn);

    // After OK: the company, the first account, the last one (-1 when left empty) and the
    // chosen sign (atNever when no button is checked).
    int Company() const { return fCompany; }
    int AccountFrom() const { return fFrom; }
    int AccountTo() const { return fTo; }
    TEvaluationType ShowOn() const;

    // Checks all fields; on success stores the values and closes with OK.
    void accept() override;

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QGroupBox *gbShowOn = nullptr;
    QRadioButton *rbAlways = nullptr;
    QRadioButton *rbPositive = nullptr;
    QRadioButton *rbNegative = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLabel *lbAccount = nullptr;
    TKeybNav *KeybNav1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void companyEdited();
    void accountEdited(QLineEdit *Edit);
    void accountLeft(QLineEdit *Edit);
    bool checkFields();
    void refuse(QLineEdit *Edit, const QString &Message);

    TEntryKind fKind;
    int fCompany = 0;
    int fFrom = 0;
    int fTo = -1;
};

// The account number of a typed text in the form "Konto.Art": the kind (group digit) after
// the point, a comma as the point; without a point the number is the account of kind 0
// ("8000" is 8000.0). False for an empty or unreadable text and for a number of more than
// eight digits.
bool ReadRangeAccount(const QString &Text, int &Account);
// The text of an account number as the range lists show it (group digit after a point).
QString RangeAccountText(int Account);
