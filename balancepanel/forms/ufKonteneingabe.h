#pragma once

// The range entry of the balance dialogs: one company and an account range (or a range of
// cost centres or value lines), "Konteneingabe", "Kostenstelleneingabe" and
// "Wertzeileneingabe". A number is read as every field of the suite reads a typed account
// (ReadTypedKonto): its kind digit after the point, a comma serving as the point, and a
// number typed without the point ends with its kind ("8000" is 800.0, "80000" 8000.0).
// Below each number the entry shows at once what it read, with its name or that it does
// not exist (TAccountEcho over RangeNumberNames); leaving a field writes it in the form
// "Konto.Art". Both ends of a range must have the same record kind (number div 100000000),
// a refusal names both. Return walks to the next field and confirms from the last one.
// The company field takes only whole numbers, the account fields only account numbers:
// anything else typed is cleared with a beep. OK re-reads every field, so a text put in
// without typing is refused with a message as well; a refusal keeps the dialog open.

#include "masterdata/uBalancePanelDefs.h"
#include "ui/AccountEcho.h"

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
    // what "von" and "bis" read as
    QLabel *lbFromEcho = nullptr;
    QLabel *lbToEcho = nullptr;
    TKeybNav *KeybNav1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void companyEdited();
    // The names of the company now typed behind both echoes.
    void lookUpNames();
    void accountEdited(QLineEdit *Edit);
    void accountLeft(QLineEdit *Edit);
    bool checkFields();
    void refuse(QLineEdit *Edit, const QString &Message);

    TEntryKind fKind;
    TAccountEcho *fFromEcho = nullptr;
    TAccountEcho *fToEcho = nullptr;
    int fCompany = 0;
    int fFrom = 0;
    int fTo = -1;
};

// The number of a typed text as every account field reads it (ReadTypedKonto with the
// kind): "8000.0" and "80000" are 8000.0, "8000" is 800.0, a comma serves as the point.
// False for an empty or unreadable text.
bool ReadRangeAccount(const QString &Text, int &Account);
// The text of an account number as the range lists show it (group digit after a point).
QString RangeAccountText(int Account);

// The names of the numbers a range entry of that kind reads, for the company (0: any): the
// general-ledger and personal accounts, the cost centres or the value lines the program has
// read (the engine's caches, the master data's account caches); an empty lookup when it has
// no such list (no database), so that only the number read is shown. Cost centres and value
// lines are found whatever their company, as the cost-type row finds its cost centre.
TAccountEcho::TLookup RangeNumberNames(TfKonteneingabe::TEntryKind Kind, int Company);
