#pragma once

// The column editor dialogs without a period range: the manual column (TfColObjManual),
// the difference column (TfColObjCalcTriv), the formula column (TfColObjCalc, with the
// formula test) and the percent column (TfColObjPercent, which says what its cells lack
// without a reference row).

#include "balancepanel/forms/ufColObjHeadline.h"

class QPlainTextEdit;
class QToolButton;
class TEvaluate;

class TfColObjManual : public TfColObjHeadline
{
    Q_OBJECT
public:
    TfColObjManual(TColObjManual &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QCheckBox *cbSums = nullptr;

protected:
    bool Save() override;
};

class TfColObjCalcTriv : public TfColObjHeadline
{
    Q_OBJECT
public:
    TfColObjCalcTriv(TColObjCalc &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QComboBox *cbVal1 = nullptr;
    QComboBox *cbOp = nullptr;
    QComboBox *cbVal2 = nullptr;

protected:
    bool Save() override;
};

class TfColObjCalc : public TfColObjHeadline
{
    Q_OBJECT
public:
    TfColObjCalc(TColObjCalc2 &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    ~TfColObjCalc() override;
    QComboBox *cbSpaltennamen = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPlainTextEdit *memFunc = nullptr;
    QCheckBox *cbSums = nullptr;
    QToolButton *sbTest = nullptr;
    QPlainTextEdit *memTestResult = nullptr;
    QCheckBox *cbResultIsFloat = nullptr;
    QCheckBox *cbResultIsText = nullptr;
    TEvaluate *Evaluate1 = nullptr;
    // Runs the formula; false on an error (shown in the result memo).
    bool TestFormula();

protected:
    bool Save() override;

private:
    void insertName();
};

class TfColObjPercent : public TfColObjHeadline
{
    Q_OBJECT
public:
    TfColObjPercent(TColObjPercent &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);
    QComboBox *cbVal1 = nullptr;
    QCheckBox *cbShowBar = nullptr;
    // A cell shows its percentage only once it has a reference row ("Format" >
    // "Bezugszeile..."): says how many of the column's value cells have none.
    QLabel *lbReferenceRow = nullptr;

protected:
    bool Save() override;
};
