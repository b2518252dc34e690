/*
 * Holds the rules for editing one filter condition, apart from any window: which edits are open,
 * what they may contain and which German message a refusal shows. The single-edit checks and the
 * check of the whole condition both rest on PlainWholeNumber and IsIntegerList, and they return
 * the values in the form to be kept. The remaining functions list the fields to choose from,
 * describe a whole filter grid in words and place a window. Nothing here keeps state between
 * calls.
 */
#include "personnelcost/report/uHalvoniFilterEdit.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"

using namespace Qt::StringLiterals;

namespace HalvoniFilterEditUnit {

// The operations with rules of their own. The range takes two numbers and the two list operations
// a list of whole numbers; the other valid operations take one whole number.
constexpr int opRange = 0;
constexpr int opIn = 6;
constexpr int opNotIn = 7;

bool isListOperation(int Operation)
{
    return Operation == opIn || Operation == opNotIn;
}

TFilterEditCheck refused(TFilterEditField Field, const QString &Message, const QString &From,
                         const QString &To)
{
    return TFilterEditCheck{false, Field, Message, From, To};
}

} // namespace HalvoniFilterEditUnit

namespace hfe = HalvoniFilterEditUnit;

// Brings a typed number into its plain form, or gives nullopt: " +007 " becomes "7" and "-0"
// becomes "0", while "-", "1.5" and "1 000" are refused.
std::optional<QString> PlainWholeNumber(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int digitsFrom = 0;
    if (t[0] == u'+' || t[0] == u'-')
        digitsFrom = 1;
    if (digitsFrom >= t.size())
        return std::nullopt;
    for (int i = digitsFrom; i < t.size(); ++i) {
        // Only the digits 0 to 9 pass, not digits of other scripts.
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    // Digits alone do not make a valid number: "2147483648" is one more than an int holds and is
    // refused here.
    if (!ok)
        return std::nullopt;
    return QString::number(value);
}

bool FilterFieldHasLookup(const QString &FieldName)
{
    // The names are compared exactly, including case, and a name not listed here counts as having
    // a lookup.
    return FieldName != u"ABRECHNUNGSMONAT"_s && FieldName != u"ABTEILUNG"_s &&
           FieldName != u"AUFTRAGSNUMMER"_s;
}

TFilterEditState FilterEditRefresh(int Operation, const QString &FromValue, const QString &ToValue,
                                   const QString &FieldName)
{
    TFilterEditState s;
    const bool chosen = Operation >= 0 && Operation < FilterOperationCount;
    if (!chosen)
        return s; // both empty and closed
    // An empty edit starts with "0", so that it holds a valid number as soon as an operation is
    // chosen.
    s.FromValue = FromValue.isEmpty() ? u"0"_s : FromValue;
    // For operations without a second bound ToValue stays empty, which drops a bound left over
    // from an earlier range.
    if (Operation == hfe::opRange)
        s.ToValue = ToValue.isEmpty() ? u"0"_s : ToValue;
    s.FromEnabled = true;
    s.ToEnabled = Operation == hfe::opRange;
    const bool lookup = FilterFieldHasLookup(FieldName);
    s.FromLookup = s.FromEnabled && lookup;
    s.ToLookup = s.ToEnabled && lookup;
    return s;
}

QString FilterFromNotNumericMessage()
{
    return u"Fehler: Von-Wert ist nicht numerisch"_s;
}

QString FilterToNotNumericMessage()
{
    return u"Fehler: Bis-Wert ist nicht numerisch"_s;
}

QString FilterValueListMessage()
{
    return u"Fehler: Sie haben eine ungültige Werteliste angegeben.\r\n"
           u"Die Werteliste muss im Format \"Wert1, Wert2, Wert3\" erfasst werden."_s;
}

QString FilterFromGreaterThanToMessage()
{
    return u"Fehler: Von-Wert ist größer als Bis-Wert"_s;
}

TFilterEditCheck CheckFilterFromValue(int Operation, const QString &FromValue)
{
    if (hfe::isListOperation(Operation)) {
        if (!IsIntegerList(FromValue))
            return hfe::refused(TFilterEditField::From, FilterValueListMessage(), FromValue, {});
        // A list is kept exactly as typed, while a single number below is returned in its plain
        // form.
        return TFilterEditCheck{true, TFilterEditField::None, {}, FromValue, {}};
    }
    // Covers the lower bound of a range as well. Whether it exceeds the upper bound is left to
    // CheckFilterCondition, as the other edit may not be filled yet.
    const std::optional<QString> plain = PlainWholeNumber(FromValue);
    if (!plain)
        return hfe::refused(TFilterEditField::From, FilterFromNotNumericMessage(), FromValue, {});
    return TFilterEditCheck{true, TFilterEditField::None, {}, *plain, {}};
}

TFilterEditCheck CheckFilterToValue(const QString &ToValue)
{
    const std::optional<QString> plain = PlainWholeNumber(ToValue);
    if (!plain)
        return hfe::refused(TFilterEditField::To, FilterToNotNumericMessage(), {}, ToValue);
    // Only the To value is filled in. The empty From value of this result says nothing about the
    // other edit.
    return TFilterEditCheck{true, TFilterEditField::None, {}, {}, *plain};
}

TFilterEditCheck CheckFilterCondition(int Operation, const QString &FromValue,
                                      const QString &ToValue)
{
    // Without a valid operation there is no condition, so whatever the edits hold is accepted and
    // both values come back empty.
    if (Operation < 0 || Operation >= FilterOperationCount)
        return TFilterEditCheck{true, TFilterEditField::None, {}, {}, {}};
    QString from = FromValue;
    // Only a range keeps its second value. For the other operations it is dropped unchecked, so a
    // leftover text there cannot block OK.
    QString to = Operation == hfe::opRange ? ToValue : QString();
    if (hfe::isListOperation(Operation)) {
        if (!IsIntegerList(from))
            return hfe::refused(TFilterEditField::From, FilterValueListMessage(), from, to);
    } else if (Operation != hfe::opRange) {
        const std::optional<QString> plain = PlainWholeNumber(from);
        if (!plain)
            return hfe::refused(TFilterEditField::From, FilterFromNotNumericMessage(), from, to);
        from = *plain;
    } else {
        // A range bound that is no number would slip past the from edit's own check when
        // OK is clicked without leaving the edit.
        const std::optional<QString> plainFrom = PlainWholeNumber(from);
        if (!plainFrom)
            return hfe::refused(TFilterEditField::From, FilterFromNotNumericMessage(), from, to);
        from = *plainFrom;
        const std::optional<QString> plain = PlainWholeNumber(to);
        if (!plain)
            return hfe::refused(TFilterEditField::To, FilterToNotNumericMessage(), from, to);
        to = *plain;
        // Compared as numbers, because as texts "9" would come after "10". Equal bounds pass,
        // giving a range of one value.
        if (from.toLongLong() > to.toLongLong())
            return hfe::refused(TFilterEditField::From, FilterFromGreaterThanToMessage(), from, to);
    }
    return TFilterEditCheck{true, TFilterEditField::None, {}, from, to};
}

QStringList FilterFieldChoices()
{
    QStringList names;
    for (const QString &name : MorvekPersonalstamm32TypeDef::DataFieldNames()) {
        if (name == u"ABTEILUNG"_s)
            continue;
        QString plain = name;
        plain.remove(u'{').remove(u'}');
        names << plain;
    }
    // Sorted only after the braces are gone. "{" comes after the letters, so names in braces would
    // otherwise gather at the end of the list.
    names.sort();
    return names;
}

QString FilterFieldTakenMessage()
{
    return u"Fehler: Das von ihnen angegebene Feld ist schon in einer anderen\r\n"
           u"Filterspalte hinterlegt. Bitte nehmen Sie Ihre Änderungen dort vor.\r\n"
           u"(Jedes Feld darf nur einmal in den Filterspalten hinterlegt sein.)"_s;
}

QStringList HalvoniFilterInfoLines(const TFilterGrid &Grid)
{
    QStringList lines{u"Liefere alle Datensätze für die selektierten Zeiträume, "_s,
                      u"bei denen folgende Bedingungen zutreffen: "_s, u" "_s};
    const TFilterDefList &cells = Grid.FilterDefs();
    // Rows are alternatives joined by "oder", and the conditions within one row must hold
    // together. A row without conditions still gets its heading, so the numbering matches the rows
    // of the grid.
    for (int row = 1; row < Grid.RowCount(); ++row) {
        lines << u" "_s;
        if (row == 1) {
            lines << u"1. BEDINGUNG"_s << u"============="_s;
        } else {
            lines << u"oder "_s + QString::number(row) + u". BEDINGUNG "_s
                  << u"=================="_s;
        }
        for (int col = 1; col <= TFilterGrid::DataColCount; ++col) {
            if (!Grid.IsColumnFiltered(col))
                continue;
            // A filtered column need not have a cell in each row, which gives a negative index. A
            // cell with a negative operation holds no condition and is passed over as well.
            const int i = cells.GetIndexByColRow(col, row);
            if (i < 0 || cells[i]->Operation < 0)
                continue;
            lines << u"  "_s + cells[i]->DataField + u' ' + FilterDefItemToText(*cells[i]);
        }
    }
    return lines;
}

QPoint PlaceWindowAt(const QPoint &At, int Width, int MainRight)
{
    // A window that would reach past the right edge is moved left to end 4 pixels before it: at x
    // = 900 with width 300 and an edge at 1100 it goes to 1100 - 4 - 300 = 796. One that just
    // touches the edge stays, and the height on the screen is never changed.
    if (At.x() + Width > MainRight)
        return QPoint(MainRight - 4 - Width, At.y());
    return At;
}
