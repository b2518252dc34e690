#pragma once

// The column editor dialogs of the balance grid with a period range and their frame: the
// caption column (TfColObjHeadline), the balance column (TfColObjRange, TfColObjRange_PW in
// staff-statistics reports), the plan column (TfColObjPlan) and the value-line columns
// (TfColObjKST, TfColObjWZ). Each shows its column's settings and writes them back on OK;
// a field that cannot be read (a company or month that is no whole number, a factor that
// is no number, a branch list out of form) is refused with a message naming it and keeps
// the dialog open. Periods are stored as YYYYPP; a relative period is entered as the year
// "relativ" with a signed offset in the month field. Return walks to the next field and
// confirms from the last one (on a button it presses that one; a range list and a formula
// memo keep it), as in the range entry and the personnel-cost program's column dialogs.

#include "balancepanel/uBalancePanelColObjects.h"

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TKeybNav;
class TRangeListEditor;

// A number as the dialogs show it ("%.7n": German decimal comma, thousands points); false
// for an empty text, a text that is no number and an infinite value.
bool ReadGermanNumber(const QString &Text, double &Value);
class TStringWithParamsButton;

// Where a column dialog stands: 4 pixels right of and below the point; moved left so that
// it ends 4 pixels inside the main window's right edge.
QPoint ColumnDialogPosition(const QPoint &ScreenPoint, const QSize &Dialog, const QRect &Bounds);

// The years the period lists offer: 1992 to the current year + 5, then "relativ".
QStringList PeriodYearItems();
// The company lists: "0", the companies of GetCompanies but 0 and 999, "999".
QStringList CompanyItems();
// The plan names the plan dialog lists; installed by the program (the balance queries).
void SetPlanNamesProvider(std::function<QStringList()> Provider);

class TfColObjHeadline : public QDialog
{
    Q_OBJECT

public:
    TfColObjHeadline(TColObject *Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    ~TfColObjHeadline() override;

    TColObject *Column() const { return fColumn; }
    // Checks and saves; stays open when that fails.
    void accept() override;

    QLineEdit *Edit1 = nullptr;
    TStringWithParamsButton *StringWithParams1 = nullptr;
    QCheckBox *cbVisible = nullptr;
    QCheckBox *cbShowInChart = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *BitBtn1 = nullptr;
    TKeybNav *KeybNav1 = nullptr;

protected:
    // Writes the fields into the column; false keeps the dialog open.
    virtual bool Save();
    void showEvent(QShowEvent *event) override;

    QVBoxLayout *Body() const { return fBody; }
    QCheckBox *AddCheck(const QString &Name, const QString &Caption);
    QComboBox *AddCombo(const QString &Caption, const QString &Name, const QStringList &Items,
                        bool Editable);
    // Shows a refusal: the control focused (its text selected), the message.
    bool Refuse(QWidget *Control, const QString &Message);

private:
    TColObject *fColumn;
    QPoint fScreenPoint;
    QVBoxLayout *fBody = nullptr;
    // Tab walks the fields in the order they stand (the derived dialogs add theirs to the
    // body after the frame's buttons were made): set when the dialog is first shown.
    bool fTabsOrdered = false;
};

// The controls the period dialogs share and their reading.
class TfColObjPeriodBase : public TfColObjHeadline
{
    Q_OBJECT
public:
    TfColObjPeriodBase(TColObjPeriodRange &Column, const QPoint &ScreenPoint, QWidget *parent,
                       bool WithPeriods, bool WithCompanies = true);

    QComboBox *cbCompanyFrom = nullptr;
    QComboBox *cbCompanyTo = nullptr;
    QComboBox *cbYearFrom = nullptr;
    QComboBox *cbYearTo = nullptr;
    QComboBox *cbMonthFrom = nullptr;
    QComboBox *cbMonthTo = nullptr;
    QCheckBox *cbChangeSign = nullptr;
    QCheckBox *cbUseVortrag = nullptr;
    QLineEdit *edFactor = nullptr;
    QComboBox *cbDivide = nullptr;
    QComboBox *cbDigits = nullptr;

protected:
    // Factor, division and rounding ("edFactor", "cbDivide", "cbDigits").
    void AddFactorRow(double Factor, bool Divide);
    // The company texts as numbers; false after a refusal.
    bool ReadCompanies(int &From, int &To);
    // The periods as stored (see the head of the unit); false after a refusal.
    bool ReadPeriods(int &From, int &To);
    // The factor; false after a refusal.
    bool ReadFactor(double &Factor);
    QGridLayout *fGrid = nullptr;
    TColObjPeriodRange &fRange;
};

class TfColObjRange : public TfColObjPeriodBase
{
    Q_OBJECT
public:
    TfColObjRange(TColObjRange &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QCheckBox *cbUseLastPeri = nullptr;
    QComboBox *cbUseDataField = nullptr;
    QLabel *lbFilialen = nullptr;
    QLineEdit *edFilialen = nullptr;

protected:
    bool Save() override;
};

class TfColObjRange_PW : public TfColObjPeriodBase
{
    Q_OBJECT
public:
    TfColObjRange_PW(TColObjRange &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);

protected:
    bool Save() override;
};

class TfColObjPlan : public TfColObjPeriodBase
{
    Q_OBJECT
public:
    TfColObjPlan(TColObjPlan &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QComboBox *cbPlan = nullptr;

protected:
    bool Save() override;
};

// TfColObjKST and TfColObjWZ
class TfColObjValueLines : public TfColObjPeriodBase
{
    Q_OBJECT
public:
    TfColObjValueLines(TColObjValueLines &Column, const QPoint &ScreenPoint, QWidget *parent,
                       bool IsKST);
    QComboBox *cbVerdichtet = nullptr;
    QComboBox *cbIstSollPlan = nullptr;
    QComboBox *cbFixProp = nullptr;
    QComboBox *cbUseData = nullptr;
    QCheckBox *cbAbschluss = nullptr;
    TRangeListEditor *Ranges = nullptr;

protected:
    bool Save() override;
};

class TfColObjKST : public TfColObjValueLines
{
    Q_OBJECT
public:
    TfColObjKST(TColObjKST &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
};

class TfColObjWZ : public TfColObjValueLines
{
    Q_OBJECT
public:
    TfColObjWZ(TColObjWZ &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
};
