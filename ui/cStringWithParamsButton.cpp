/*
 * Runs the pop-up modally and writes the picked name between its marks into the attached edit.
 */
#include "ui/cStringWithParamsButton.h"

#include "ui/ufStringWithParams.h"

#include <QtWidgets/QLineEdit>

using namespace Qt::Literals::StringLiterals;

TStringWithParamsButton::TStringWithParamsButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(u"StringWithParams"_s);
    setText(u"{…}"_s);
    setToolTip(u"Parameter einfügen"_s);
    connect(this, &QToolButton::clicked, this, &TStringWithParamsButton::ShowPopup);
}

void TStringWithParamsButton::ShowPopup()
{
    if (!fAttachedEdit)
        return;
    TfStringWithParams popup(fParams.GetParamNames(), this);
    popup.move(mapToGlobal(QPoint(0, 0)));
    popup.exec();
    const QString name = popup.SelectedName();
    // exec() runs its own event loop, in which the edit can be destroyed, so the QPointer is
    // tested a second time.
    if (name.isEmpty() || !fAttachedEdit)
        return;
    const QString token = fParams.ParamBegin + name + fParams.ParamEnd;
    QLineEdit *edit = fAttachedEdit;
    int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    edit->insert(token); // replaces the selection
    // Selects the token just inserted, so another pick replaces it instead of adding to it.
    edit->setSelection(start, int(token.size()));
}
