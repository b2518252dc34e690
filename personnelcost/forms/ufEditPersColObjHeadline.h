#pragma once

// TfEditPersColObjHeadline: the caption column's borderless editor, one edit for the
// column's heading and its visibility in print.

#include "personnelcost/forms/ufEditPersColObjBase.h"

class TfEditPersColObjHeadline : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjHeadline(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;

protected:
    QLineEdit *edTitle = nullptr;
    QCheckBox *cbVisible = nullptr;
};
