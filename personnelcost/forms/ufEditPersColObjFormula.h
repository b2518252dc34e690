#pragma once

// TfEditPersColObjFormula ("Formelspalte"): title, name, the formula with the column names
// to insert ("{name}"), and closing quotes and brackets typed along.

#include "personnelcost/forms/ufEditPersColObjBase.h"

class QPlainTextEdit;

class TfEditPersColObjFormula : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjFormula(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;
    // Puts " {name} " of the chosen column in place of the memo's selection and selects it.
    void InsertColumnName();

protected:
    bool CheckOK() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *edTitle = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cbColumnNames = nullptr;
    QPlainTextEdit *meFormula = nullptr;
    QCheckBox *cbVisible = nullptr;
    QCheckBox *cbMakeSums = nullptr;
};
