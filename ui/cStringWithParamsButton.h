#pragma once

// TStringWithParamsButton: the parameter button beside a title field. It holds a set of
// named parameters (TStringWithParams) and, when clicked, offers their names in a pop-up;
// the chosen one goes into the attached edit as ParamBegin + name + ParamEnd in place of
// its selection.

#include "foundation/cStringWithParams.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>

class QLineEdit;

class TStringWithParamsButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TStringWithParamsButton(QWidget *parent = nullptr);

    QLineEdit *AttachedEdit() const { return fAttachedEdit; }
    void SetAttachedEdit(QLineEdit *edit) { fAttachedEdit = edit; }
    TStringWithParams &Params() { return fParams; }
    const TStringWithParams &Params() const { return fParams; }

    // Opens the pop-up (a child of the button) at the button, only with an attached edit,
    // and inserts the chosen name.
    void ShowPopup();

private:
    TStringWithParams fParams;
    QPointer<QLineEdit> fAttachedEdit;
};
