/*
 * Edits a column computed from two others by one operator; the constructor creates the controls,
 * so the pointers below are set before Fill, CheckOK or Apply use them.
 */
#pragma once

// TfEditPersColObjCalc ("Differenz"): title, name, two operand columns and the operator.

#include "personnelcost/forms/ufEditPersColObjBase.h"

class TfEditPersColObjCalc : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjCalc(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;

protected:
    bool CheckOK() override;

    QLineEdit *edTitle = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cbColumn1 = nullptr;
    QComboBox *cbOperator = nullptr;
    QComboBox *cbColumn2 = nullptr;
    QCheckBox *cbVisible = nullptr;
};
