#pragma once

// What the filter's windows decide without a widget: the checks of the condition editor
// (one cell of the general filter), the state of its edits, the fields the field picker
// offers, the text of the filter summary and where a pop-up window is placed.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TFilterGrid;

// ---- Condition editor ---------------------------------------------------------------------

// The text as a whole number (optional sign, digits, blanks around) in its plain decimal
// form ("007" gives "7"); nullopt for anything else, a number beyond 32 bits included.
std::optional<QString> PlainWholeNumber(const QString &Text);

// Whether the value picker serves a field: ABRECHNUNGSMONAT, ABTEILUNG and AUFTRAGSNUMMER
// have no values to pick.
bool FilterFieldHasLookup(const QString &FieldName);

// The editor's edits for an operation (-1 none): which are open, which are white (silver
// otherwise), which look-up buttons work, and the values they show.
struct TFilterEditState
{
    bool FromEnabled = false;
    bool ToEnabled = false;
    bool FromLookup = false;
    bool ToLookup = false;
    QString FromValue;
    QString ToValue;
};
// Without an operation both values are emptied; with one an empty from value becomes "0";
// the to value is kept (an empty one becoming "0") for a range only, emptied otherwise.
TFilterEditState FilterEditRefresh(int Operation, const QString &FromValue, const QString &ToValue,
                                   const QString &FieldName);

enum class TFilterEditField { None, From, To };

// The outcome of a check: Ok with the values rewritten, or the message and the edit that
// takes the focus.
struct TFilterEditCheck
{
    bool Ok = true;
    TFilterEditField Field = TFilterEditField::None;
    QString Message;
    QString FromValue;
    QString ToValue;
};

// Leaving the from edit: a value list for "enthält" and "enthält nicht", else a whole number.
TFilterEditCheck CheckFilterFromValue(int Operation, const QString &FromValue);
// Leaving the to edit: a whole number.
TFilterEditCheck CheckFilterToValue(const QString &ToValue);
// Closing with OK: every check in order; the first failing one ends them.
TFilterEditCheck CheckFilterCondition(int Operation, const QString &FromValue,
                                      const QString &ToValue);

// The messages of the checks.
QString FilterFromNotNumericMessage();    // "Fehler: Von-Wert ist nicht numerisch"
QString FilterToNotNumericMessage();      // "Fehler: Bis-Wert ist nicht numerisch"
QString FilterValueListMessage();         // the invalid value list
QString FilterFromGreaterThanToMessage(); // "Fehler: Von-Wert ist größer als Bis-Wert"

// ---- Field picker ---------------------------------------------------------------------------

// The data fields a filter column can be bound to: every data field except ABTEILUNG, braces
// removed, sorted.
QStringList FilterFieldChoices();
// The message when the chosen field is bound to another column already.
QString FilterFieldTakenMessage();

// ---- Summary ------------------------------------------------------------------------------------

// The lines of the summary window: the introduction, then per condition row its heading and
// a line for each bound column whose cell holds a condition (field and filter text).
QStringList HalvoniFilterInfoLines(const TFilterGrid &Grid);

// ---- Placing --------------------------------------------------------------------------------

// The top left corner for a window of that width wanted at At: At itself, moved left so that
// the window ends 4 pixels inside MainRight (the main window's right edge) when it would pass
// that edge.
QPoint PlaceWindowAt(const QPoint &At, int Width, int MainRight);
