#pragma once

// The row editor dialogs of the balance grid. Every row kind has a small modal dialog on
// the frame TfRowObjHeadline: the caption memo, the buttons to the previous and the next
// row (also Page Up and Page Down), OK and cancel. The dialog ends with a result code the
// grid's row walk reads: 0 saved, 1 saved and on to the next row, 2 saved and back to the
// previous row, 3 cancelled. Nothing reaches the row before the dialog was confirmed;
// a check that fails on confirmation keeps the dialog open with its field focused.
//
// The dialogs with range lists (accounts, value lines, cost centres, cost types) are in
// ufRowObjAccounts; this unit holds the frame and the dialogs without ranges.

#include "balancepanel/uBalancePanelRowObjects.h"

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TEvaluate;
class TKeybNav;

// The result codes of a row dialog.
enum TRowDialogResult {
    rdSaved = 0,
    rdNext = 1,
    rdPrevious = 2,
    rdCancelled = 3,
    rdNothingToEdit = 4,
};

// The main window a dialog keeps inside (its parent's window, else the active window);
// the screen when there is none.
QRect DialogBounds(const QWidget *Dialog);
// Selects the entry of that text, or shows the text as typed.
void ShowComboText(QComboBox *Combo, const QString &Text);

// Where a row dialog stands: 4 pixels right of the point, 4 pixels below the row drawn at
// the point; moved up to end 4 pixels above Bounds' bottom when it would reach below it.
QPoint RowDialogPosition(const QPoint &ScreenPoint, int RowHeight, const QSize &Dialog,
                         const QRect &Bounds);

// The formula memos close a typed double quote, opening bracket or apostrophe behind the
// caret (German keyboard), when the caret stands at the end or before a blank.
void InstallAutoClose(QPlainTextEdit *Memo);
// The formula test of the formula editors: the result kind from the two boxes, the memo's
// text compiled and run. An error shows "Fehler: " and the message left-aligned and
// selects the faulty part of the memo; a result shows right-aligned and sets the boxes.
bool TestFormulaInto(TEvaluate &Evaluate, QPlainTextEdit *Memo, QPlainTextEdit *Result,
                     QCheckBox *IsFloat, QCheckBox *IsText);
// Checking one box clears the other.
void LinkExclusiveChecks(QCheckBox *A, QCheckBox *B);

class TfRowObjHeadline : public QDialog
{
    Q_OBJECT

public:
    TfRowObjHeadline(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    ~TfRowObjHeadline() override;

    TRowObject &Row() const { return fRow; }
    int ResultCode() const { return fResultCode; }

    // Saves (checks first) and closes with the code 0.
    void accept() override;
    // Closes with the code 3.
    void reject() override;
    // Any end but the one of a save (Escape closes through the keyboard navigation, which
    // ends the dialog without reject) is a cancel: code 3.
    void done(int Result) override;
    // Saves and closes with the code 1 or 2, when that button is enabled.
    void NextLine();
    void PreviousLine();

    QPlainTextEdit *Memo1 = nullptr;
    QToolButton *sbPreviousLine = nullptr;
    QToolButton *sbNextLine = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *BitBtn1 = nullptr;
    TKeybNav *KeybNav1 = nullptr;

protected:
    // Checks the fields and writes them into the row; false keeps the dialog open. The
    // base writes the caption.
    virtual bool Save();
    void showEvent(QShowEvent *event) override;
    // Keys the form sees before its controls (Page Up/Down, Ctrl+Enter in the memo).
    virtual void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    QVBoxLayout *Body() const { return fBody; }
    // The choice "Werte:" (rbLeft "Links", rbCenter "Mitte", rbRight "Rechts").
    void AddValuePosition();
    void SaveValuePosition();
    // The choice "Anzeigen:" (rbAlways, rbPositive, rbNegative).
    void AddShowOn();
    TEvaluationType ChosenShowOn() const;
    QCheckBox *AddCheck(const QString &Name, const QString &Caption);

    QRadioButton *rbLeft = nullptr;
    QRadioButton *rbCenter = nullptr;
    QRadioButton *rbRight = nullptr;
    QRadioButton *rbAlways = nullptr;
    QRadioButton *rbPositive = nullptr;
    QRadioButton *rbNegative = nullptr;
    QGroupBox *gbShowOn = nullptr;

private:
    bool finish(int Code);

    TRowObject &fRow;
    QPoint fScreenPoint;
    int fResultCode = rdSaved;
    QVBoxLayout *fBody = nullptr;
};

// ptSum
class TfRowObjSum : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjSum(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QCheckBox *cbSumSameLevel = nullptr;
    QCheckBox *cbSumDown = nullptr;

protected:
    bool Save() override;
};

// ptLoss, ptCapitalLoss
class TfRowObjSaldo : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjSaldo(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);

protected:
    bool Save() override;
};

// ptColHeader: only the alignment; the caption memo is hidden.
class TfRowObjCaption : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjCaption(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);

protected:
    bool Save() override;
};

// The heading kinds, ptConst, ptKelboStat, ptKelboKassen. A row of a kind without a button
// keeps its kind unless the user checks one.
class TfRowObjText : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjText(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QRadioButton *rbLeftCol = nullptr;
    QRadioButton *rbCenterCol = nullptr;
    QRadioButton *rbRightCol = nullptr;
    QRadioButton *rbLeftPage = nullptr;
    QRadioButton *rbCenterPage = nullptr;
    QRadioButton *rbRightPage = nullptr;

protected:
    bool Save() override;

private:
    bool fKindChosen = false;
};

// ptManual
class TfRowObjManual : public TfRowObjHeadline
{
    Q_OBJECT
public:
    TfRowObjManual(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QCheckBox *cbNotSummed = nullptr;

protected:
    bool Save() override;
};

// The pieces of the formula and condition editors: the name list with its insert button,
// the memo, the test button, the result memo.
class TfRowObjFormulaBase : public TfRowObjManual
{
    Q_OBJECT
public:
    TfRowObjFormulaBase(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent,
                        const QString &NamesCaption, const QString &MemoCaption,
                        const QString &TestHint);
    QComboBox *cbZeilennamen = nullptr;
    QToolButton *sbInsertName = nullptr;
    QPlainTextEdit *memFunc = nullptr;
    QToolButton *sbTest = nullptr;
    QPlainTextEdit *memTestResult = nullptr;

protected:
    virtual void InsertName();
    // The name chosen in the list (a row's entry shows its caption beside its name).
    QString ChosenName() const;
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    QHBoxLayout *fResultRow = nullptr;
};

// ptCalc
class TfRowObjCalc : public TfRowObjFormulaBase
{
    Q_OBJECT
public:
    TfRowObjCalc(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    ~TfRowObjCalc() override;
    QCheckBox *cbResultIsFloat = nullptr;
    QCheckBox *cbResultIsText = nullptr;
    TEvaluate *Evaluate1 = nullptr;
    // Runs the formula; false on an error (shown in the result memo).
    bool TestFormula();

protected:
    bool Save() override;
};

// ptPersStat: the condition over the personnel fields.
class TfRowObjPersStat : public TfRowObjFormulaBase
{
    Q_OBJECT
public:
    TfRowObjPersStat(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QCheckBox *cbActiveOnly = nullptr;
    // Counts the person records the condition fits; the text goes into the result memo.
    void TestCondition();

protected:
    void InsertName() override;
    bool Save() override;
};
