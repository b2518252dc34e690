#pragma once

// TfEditPersColObjRange ("Periodenbereich") and TfEditPersColObjPlan ("Plankosten"): title
// with the parameter button, name, the period range with "lt. Berichtsmonat" and offsets,
// the kind of values, the three check boxes; the range dialog adds the value filters
// ("Werte-Filter"), one condition row per filter cell.

#include "personnelcost/forms/ufEditPersColObjBase.h"

class QRadioButton;
class QTabWidget;
class TStringWithParamsButton;

class TfEditPersColObjRange : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    // Plan builds the plan dialog (no filter tab, plan value kinds).
    TfEditPersColObjRange(TPersColObject &Column, QWidget *parent, bool Plan = false);

    void Fill() override;
    void Apply() override;

    // The filter-row commands (buttons "Untergruppe hinzufügen", "Untergruppe löschen",
    // "Markierte Zeile duplizieren").
    void AddFilterRow();
    void DeleteFilterRows();
    void DuplicateFilterRow();

protected:
    bool CheckOK() override;
    void showEvent(QShowEvent *event) override;

    int ReportPeriod() const;

    bool fPlan = false;
    QLineEdit *edTitle = nullptr;
    TStringWithParamsButton *btParams = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edFrom = nullptr;
    QLineEdit *edTo = nullptr;
    TDynamicPeriod *fFromDyn = nullptr;
    TDynamicPeriod *fToDyn = nullptr;
    QRadioButton *rbValues[3] = {};
    QCheckBox *cbVisible = nullptr;
    QCheckBox *cbShowZero = nullptr;
    QCheckBox *cbChangeSign = nullptr;
    QTabWidget *Tabs = nullptr;
    QTableWidget *sgFilter = nullptr;
};

class TfEditPersColObjPlan : public TfEditPersColObjRange
{
    Q_OBJECT
public:
    TfEditPersColObjPlan(TPersColObject &Column, QWidget *parent)
        : TfEditPersColObjRange(Column, parent, true)
    {}
};
