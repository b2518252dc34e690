/*
 * Declares the editor for a percentage column, whose widgets are created in the constructor and
 * then shared by Fill, CheckOK and Apply as the column's values pass through them.
 */
#pragma once

// TfEditPersColObjPercent ("Prozentangabe"): title, name, the reference column, bars.

#include "personnelcost/forms/ufEditPersColObjBase.h"

class TfEditPersColObjPercent : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjPercent(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;

protected:
    bool CheckOK() override;

    QLineEdit *edTitle = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cbColumn = nullptr;
    QCheckBox *cbVisible = nullptr;
    QCheckBox *cbShowBar = nullptr;
};
