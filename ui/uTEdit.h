#pragma once

#include "platform/DateTime.h"

#include <QtCore/QString>

class QLineEdit;
class QObject;
class QWidget;

// Lock states of input controls, each with a colour that shows it.
enum TLock {
    lockNone,
    lockDisabled,
    lockInvisible,
    lockDefault,
    lockDisabledWhite,
    lockNoFocus,
    lockReadOnly,
    lockReadOnlyGray,
};

// "lockReadOnly" and so on, as traced.
QString LockName(TLock lock);

// Applies a lock state to one control. Combo boxes, check boxes and radio buttons,
// which have no read-only mode of their own, get an event filter that lets only Tab,
// Return and Escape through. Labels and speed buttons (QToolButton) count as graphic
// controls and are ignored here.
void LockField(QWidget *Control, TLock Lock);
// Every control below Parent whose "tag" property holds all bits of TagMask
// (0 = every control); graphic controls are only enabled or disabled.
void LockControlsByTag(QObject *Parent, TLock Lock, int TagMask);
// The controls tagged 42 (and any tag with those bits).
void LockPanelControls(QWidget *Panel, TLock Lock);
// True while the read-only filter is in place on the control.
bool IsReadOnlyEmulated(const QWidget *Control);

// Called from a field's textEdited signal while the user types: insert the date
// separator ("120" becomes "12.0") or the period point ("052" becomes "05.2").
void AutoDateSeparator(QWidget *Sender);
void AutoPeriodSeparator(QWidget *Sender);

// Checks of a field's text. On failure the field gets the focus (when enabled and
// visible), its text is selected and the system beeps; the result is false.
// The numeric checks read a line edit or a combo box; the others a line edit.
bool CheckNumericEdit(QWidget *Edit);
// An empty text is valid, a decimal number too (it would be rounded).
bool CheckIntegerEdit(QWidget *Edit);
// A bare day ("5") becomes that day of the current month, written into the field.
bool CheckDateEdit(QLineEdit *Edit, TDateTime MinDate);
// Bounds of 0 or less are not checked; an empty field counts as now.
bool CheckDateEditRange(QLineEdit *Edit, TDateTime MinDate, TDateTime MaxDate);
bool CheckPeriodEdit(QLineEdit *Edit, bool AllowClosingPeriods);
// An empty text is valid; any other is read as every typed account is (ReadTypedKonto).
bool CheckKontoEdit(QLineEdit *Edit, bool LastDigitIsGroup);
