/*
 * Translates filter conditions between their forms: operation numbers, the short text of a cell,
 * parsed conditions, and SQL. FilterDefItemToText writes a cell as text in the syntax that
 * TFilterList::SetFilterText reads, and the list then tests values in memory with CheckStringValue
 * or CheckFloatValue, or becomes an SQL expression in GetSqlText. The match mode and the
 * conjunction use the same numbers, 0 for AND and 1 for OR. TFilterDefList keeps the cells of one
 * field next to each other. FilterList hands out one shared list, so its text has to be set before
 * it is used.
 */
#include "personnelcost/report/uHalvoniFilterInterface.h"

#include "platform/Exception.h"
#include "platform/SysUtils.h"

#include <QtCore/QStringList>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace HalvoniFilterInterfaceUnit {

struct TOperationText
{
    const char16_t *caption;
    const char16_t *symbol;
};

// The position in this table is the operation number stored in cells and filter files, and the
// code below uses 0, 6 and 7 directly, so the order must not change. The blanks after "in" and
// "not in" belong to the symbols.
const TOperationText operations[FilterOperationCount] = {
    {u"von-bis", u"-"},   {u"gleich", u"="},
    {u"größer", u">"},    {u"größer/gleich", u">="},
    {u"kleiner", u"<"},   {u"kleiner/gleich", u"<="},
    {u"enthält", u"in "}, {u"enthält nicht", u"not in "},
    {u"ungleich", u"<>"},
};

// Parsed conditions carry these texts, blank included, as their operator, and the checks compare
// them whole.
const QString notIn = u"not in "_s;
const QString in = u"in "_s;
constexpr int maxValueLength = 100;
// The longest operator, "not in " with its blank, has 7 characters and so is not cut.
constexpr int maxOperatorLength = 8;

// Accepts ASCII digits only and sets no limit on their number. An empty text or a lone sign is
// refused. sqlLiteral relies on this strictness, because it writes such a text without quotes.
bool isWholeNumber(const QString &text)
{
    int i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The value at the front of a piece: a quoted text with both quotes (an unclosed quote runs
// to the end) or a run of digits.
QString readValue(const QString &piece, QString &rest)
{
    int end = 0;
    // The quotes stay part of the value: 'A-1'-'B' splits into 'A-1' and the rest -'B', so a dash
    // inside the quotes does not start a range.
    if (piece.startsWith(u'\'')) {
        const int close = piece.indexOf(u'\'', 1);
        end = close < 0 ? int(piece.size()) : close + 1;
    } else {
        while (end < piece.size() && isDigit(piece[end]))
            ++end;
    }
    rest = piece.mid(end);
    return piece.left(end);
}

// The comparison operator at the front of a piece; empty when there is none.
QString readOperator(const QString &piece, QString &rest)
{
    QString op;
    if (piece.startsWith(u'<') || piece.startsWith(u'=') || piece.startsWith(u'>'))
        op = piece.left(1);
    else if (piece.startsWith(notIn))
        op = notIn;
    else if (piece.startsWith(in))
        op = in;
    else
        return QString();
    int pos = int(op.size());
    // "<=", ">=", "<>"; the list operators take nothing more ("in =5" looks for "=5").
    if (pos < piece.size() && (op == u"<" || op == u">")) {
        // The second character is taken only if it completes an operator: "<>5" gives "<>" and
        // "5", while "><" stays ">" with "<" as the value.
        if (piece[pos] == u'=' || (piece[pos] == u'>' && op == u"<"))
            op += piece[pos++];
    }
    rest = piece.mid(pos);
    return op;
}

// One condition on a text value, compared ordinally.
bool checkText(const QString &value, const TFilterListItem &c)
{
    const QString &op = c.Operator;
    if (op == u"=")
        return value == c.FromValue;
    if (op == u"<>")
        return value != c.FromValue;
    // Both ends belong to the range. The order is that of text, so "10" lies below "9".
    if (op == u"-")
        return QString::compare(c.FromValue, value) <= 0 && QString::compare(value, c.ToValue) <= 0;
    if (op == u">")
        return QString::compare(value, c.FromValue) > 0;
    if (op == u">=")
        return QString::compare(value, c.FromValue) >= 0;
    if (op == u"<")
        return QString::compare(value, c.FromValue) < 0;
    if (op == u"<=")
        return QString::compare(value, c.FromValue) <= 0;
    // List values can still carry the blanks that stood behind the operator, so they are trimmed
    // here; the tested value is compared as it is.
    if (op == in)
        return c.FromValue.trimmed() == value;
    if (op == notIn)
        return c.FromValue.trimmed() != value;
    return true;
}

// A bound in whole cents; nullopt keeps the previous one (blank), false in ok: not a number.
bool boundInCents(const QString &text, std::optional<double> &bound)
{
    const QString t = Trim(text);
    if (t.isEmpty())
        return true;
    double v = 0;
    if (!TryStrToFloat(t, v) || !std::isfinite(v))
        return false;
    // Rounding to whole cents removes binary residue: 0.29 * 100 gives 28.999999999999996 and
    // becomes 29. CheckFloatValue rounds its value in the same way, so equality can be tested
    // exactly.
    bound = std::nearbyint(v * 100);
    return true;
}

// -1, 0, 1; a missing bound lies below every value.
int compareCents(double value, const std::optional<double> &bound)
{
    // As a consequence a missing from value lets ">" and "<>" match and "<" and "=" fail, and a
    // missing to value makes a range fail.
    if (!bound)
        return 1;
    return value < *bound ? -1 : (value > *bound ? 1 : 0);
}

bool checkNumber(double value, const QString &op, const std::optional<double> &from,
                 const std::optional<double> &to)
{
    // The list operators act like "=" and "<>" because each list element is a condition of its
    // own; the caller's mode joins them. An operator not named here lets the value pass.
    const int cf = compareCents(value, from);
    if (op == u"=" || op == in)
        return cf == 0;
    if (op == u"<>" || op == notIn)
        return cf != 0;
    if (op == u"-")
        return cf >= 0 && compareCents(value, to) <= 0;
    if (op == u">")
        return cf > 0;
    if (op == u">=")
        return cf >= 0;
    if (op == u"<")
        return cf < 0;
    if (op == u"<=")
        return cf <= 0;
    return true;
}

// The value as an SQL literal.
QString sqlLiteral(const QString &value, bool trimText)
{
    // Only blanks may surround a number written as it stands.
    qsizetype b = 0;
    qsizetype e = value.size();
    while (b < e && value[b] == u' ')
        ++b;
    while (e > b && value[e - 1] == u' ')
        --e;
    // A whole number is returned unquoted with its blanks, so " 42" stays " 42". Anything else
    // goes on to be quoted and escaped.
    if (isWholeNumber(value.mid(b, e - b)))
        return value;
    QString text = trimText ? value.trimmed() : value;
    // Quotes the user typed around the value are removed first, since the literal gets its own
    // below: 'AB' is not quoted twice.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    for (const QChar c : std::as_const(text)) {
        // Some SQL dialects read a backslash as an escape, which could move the end of the
        // literal. Such a value is therefore refused, as are control characters, rather than
        // rewritten.
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // The message shows control characters as question marks so that it stays printable.
            QString shown = text;
            for (QChar &s : shown)
                if (s.unicode() < 0x20 || s.unicode() == 0x7f)
                    s = u'?';
            throw EConvertError(
                u"Der Filterwert \"%1\" enthält ein unzulässiges Zeichen."_s.arg(shown));
        }
    }
    // Doubling follows the removal of the outer quotes, so only quotes inside the value are
    // affected: a'b becomes 'a''b'.
    text.replace(u'\'', u"''"_s);
    return u'\'' + text + u'\'';
}

} // namespace HalvoniFilterInterfaceUnit

namespace hfi = HalvoniFilterInterfaceUnit;

QString FilterOperationCaption(int index)
{
    CheckListIndex(index, FilterOperationCount);
    return QString::fromUtf16(hfi::operations[index].caption);
}

QString FilterOperationSymbol(int index)
{
    CheckListIndex(index, FilterOperationCount);
    return QString::fromUtf16(hfi::operations[index].symbol);
}

QString FilterConjunctionWord(int index)
{
    CheckListIndex(index, 2);
    return index == 0 ? u"AND"_s : u"OR"_s;
}

// "Enthält nicht" needs all its conditions to hold, the other operations just one. For "not in
// 1,2" the value 1 fails the first condition and is rejected; joined by OR it would pass through
// the second.
int FilterCellMatchMode(int Operation)
{
    return Operation == 7 ? 0 : 1;
}

int FilterOperationIndex(const QString &Caption)
{
    for (int i = 0; i < FilterOperationCount; ++i)
        if (Caption == QStringView(hfi::operations[i].caption))
            return i;
    throw EConvertError(u"Ungültige Filteroperation : "_s + Caption);
}

// The comparison is exact, trailing blanks included: "in" without its blank raises the error.
int FilterSymbolIndex(const QString &Symbol)
{
    for (int i = 0; i < FilterOperationCount; ++i)
        if (Symbol == QStringView(hfi::operations[i].symbol))
            return i;
    throw EConvertError(u"Ungültiges Filtersymbol : "_s + Symbol);
}

// Operation 0 with 5 and 10 gives "5-10", and operation 3 with 7 gives ">=7". A cell without a
// condition gives an empty text. The list operations get a second blank behind their symbol, which
// the comparisons trim away.
QString FilterDefItemToText(const TFilterDefListItem &Item)
{
    switch (Item.Operation) {
    case 0:
        return Item.FromValue + u'-' + Item.ToValue;
    case 6:
    case 7:
        return FilterOperationSymbol(Item.Operation) + u' ' + Item.FromValue;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
        return FilterOperationSymbol(Item.Operation) + Item.FromValue;
    default:
        return QString();
    }
}

// Column and Row are left untouched, so the caller has to place the copy.
void CopyFilterCell(TFilterDefListItem &Dest, const TFilterDefListItem &Source)
{
    Dest.DataField = Source.DataField;
    Dest.Operation = Source.Operation;
    Dest.FromValue = Source.FromValue;
    Dest.ToValue = Source.ToValue;
}

// "1, 2," passes. "1,,2", a lone comma and an empty text do not, because an empty element is
// allowed only at the end and behind another one.
bool IsIntegerList(const QString &Text)
{
    const QStringList elements = Text.trimmed().split(u',');
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString e = elements[i].trimmed();
        if (e.isEmpty() && i == elements.size() - 1 && i > 0)
            return true; // one trailing comma
        if (!hfi::isWholeNumber(e))
            return false;
    }
    return true;
}

// ---- TFilterDefList ------------------------------------------------------------------------

void TFilterDefList::Assign(const TFilterDefList *Source)
{
    // The list is emptied before Source is read, so Source must be a different list. Without a
    // source it stays empty; otherwise each item is copied and owned here.
    Clear();
    if (!Source)
        return;
    for (const auto &item : *Source)
        AddSorted(std::make_unique<TFilterDefListItem>(*item));
}

// Sorted means grouped by field, not alphabetical: adding a cell of A to A, B gives A, A, B. The
// search from the back puts the new cell behind the last one of its field; a new field goes to the
// end.
TFilterDefListItem *TFilterDefList::AddSorted(std::unique_ptr<TFilterDefListItem> Item)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->DataField == Item->DataField)
            return Insert(i + 1, std::move(Item));
    return Add(std::move(Item));
}

// The given column is left out so that its own cells do not block it from keeping its field.
bool TFilterDefList::DatafieldExists(const QString &Field, int Column) const
{
    for (const auto &item : *this)
        if (item->DataField == Field && item->Column != Column)
            return true;
    return false;
}

// Returns -1 when no cell has that place, which callers have to test before using the index.
int TFilterDefList::GetIndexByColRow(int Column, int Row) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Column == Column && Items(i)->Row == Row)
            return i;
    return -1;
}

TFilterDefListItem *TFilterDefList::GetItemByColRow(int Column, int Row) const
{
    return Items(GetIndexByColRow(Column, Row));
}

// Gives cells with column 0 a real column. A cell joins the column its field already has,
// otherwise it takes the one after the highest in use. Columns given earlier in the loop count for
// later cells: three cells of A, A, B without a column get 1, 1 and 2.
void TFilterDefList::KonvertOlderVersions()
{
    for (int i = 0; i < Count(); ++i) {
        TFilterDefListItem *item = Items(i);
        if (item->Column != 0)
            continue;
        int column = 0;
        int highest = 0;
        for (const auto &other : *this) {
            if (other->DataField == item->DataField && other->Column != 0) {
                column = other->Column;
                break;
            }
            // The highest column is complete only when the loop ends without a break, and only
            // then is it used.
            highest = std::max(highest, other->Column);
        }
        item->Column = column != 0 ? column : highest + 1;
    }
}

// ---- TFilterList ---------------------------------------------------------------------------

void TFilterList::SetFilterText(const QString &Text)
{
    // The text is split at commas into one condition each: "1,5-10,>20" gives "=" with 1, "-" with
    // 5 and 10, and ">" with 20. On an error the conditions read so far remain in the list.
    FilterText = Text;
    Clear();
    // The rest of the text is Text from pos on, behind "not in " when a list of that
    // operator carries over; walked by position so that long texts cost one pass.
    const QStringView text = QStringView(Text).trimmed();
    qsizetype pos = 0;
    bool carriesNotIn = false;
    while (pos < text.size() || carriesNotIn) {
        const QStringView rest = text.mid(pos);
        const qsizetype comma = rest.indexOf(u',');
        // Once a piece starts with "not in ", the pieces behind it inherit the operator up to the
        // end of the text, so "not in 1,2" gives two conditions, not in 1 and not in 2. A plain
        // "in " is not carried: in "in 1,2" the 2 is read as "=", which matches the same.
        const bool negated = carriesNotIn || rest.startsWith(hfi::notIn);
        QString piece;
        if (comma >= 0) {
            piece = (carriesNotIn ? hfi::notIn : QString()) + rest.left(comma).toString();
            pos += comma + 1;
            carriesNotIn = negated;
        } else {
            piece = (carriesNotIn ? hfi::notIn : QString()) + rest.toString();
            pos = text.size();
            carriesNotIn = false;
        }
        piece = piece.trimmed();
        // A carried "not in " keeps the blanks behind the comma, as the value's own.
        while (!carriesNotIn && pos < text.size() && text[pos].isSpace())
            ++pos;
        // "1,,2": nothing between the commas; a bare "not in" is what is left of
        // "not in 1,,2".
        if (piece.isEmpty() || piece == hfi::notIn.trimmed())
            continue;

        auto item = std::make_unique<TFilterListItem>();
        if (piece.startsWith(u'\'') || hfi::isDigit(piece[0])) {
            QString after;
            item->FromValue = hfi::readValue(piece, after);
            after = after.trimmed();
            if (after.isEmpty()) {
                // Only a range uses the to value, but CheckFloatValue reads it for each condition
                // and rejects a text that is no number, so it is filled with zero.
                item->ToValue = u"0"_s;
                item->Operator = u"="_s;
            } else if (after.startsWith(u'-')) {
                item->ToValue = after.mid(1).trimmed().left(hfi::maxValueLength);
                item->Operator = u"-"_s;
            } else {
                throw EConvertError(u"An der Stelle "_s + after +
                                    u" steht kein gültigert Wert oder ein Bereich"_s);
            }
        } else {
            QString after;
            const QString op = hfi::readOperator(piece, after);
            if (op.isEmpty())
                throw EConvertError(
                    u"Der Ausdruck "_s + piece +
                    u" beginnt nicht mit einem Vergleichsoperator (<, >, =, <=, >=)"_s);
            item->FromValue = after;
            item->ToValue = u"0"_s;
            item->Operator = op.left(hfi::maxOperatorLength);
        }
        item->FromValue.truncate(hfi::maxValueLength);
        Add(std::move(item));
    }
}

// Mode 0 stops at the first condition that fails, mode 1 at the first that holds. For "1,2" in
// mode 1 the value "2" fails the first and matches the second. A list without conditions accepts
// the value.
bool TFilterList::CheckStringValue(const QString &Value, int Mode) const
{
    bool result = true;
    for (const auto &c : *this) {
        result = hfi::checkText(Value, *c);
        if ((Mode == 0 && !result) || (Mode == 1 && result))
            break;
    }
    return result;
}

bool TFilterList::CheckFloatValue(int Mode, double Value) const
{
    if (!std::isfinite(Value))
        return false;
    const double value = std::nearbyint(Value * 100);
    // The bounds live outside the loop on purpose of boundInCents: a blank value in one condition
    // keeps the bound of the condition before it. A bound that is no number ends the check with
    // false as soon as it is reached.
    std::optional<double> from;
    std::optional<double> to;
    bool result = true;
    for (const auto &c : *this) {
        if (!hfi::boundInCents(c->FromValue, from) || !hfi::boundInCents(c->ToValue, to))
            return false;
        result = hfi::checkNumber(value, c->Operator, from, to);
        if ((Mode == 0 && !result) || (Mode == 1 && result))
            break;
    }
    return result;
}

QString TFilterList::GetSqlText(int Conjunction, const QString &FieldExpr) const
{
    QString sql;
    const QString word = FilterConjunctionWord(Conjunction);
    for (const auto &c : *this) {
        const QString &op = c->Operator;
        // List values are trimmed before quoting, in line with checkText, so the in-memory test
        // and the SQL compare the same text.
        const bool list = op == hfi::in || op == hfi::notIn;
        QString piece;
        if (op == u"=" || op == hfi::in)
            piece = u" = "_s + hfi::sqlLiteral(c->FromValue, list);
        else if (op == u"-")
            piece = u" BETWEEN  "_s + hfi::sqlLiteral(c->FromValue, false) + u" AND "_s +
                    hfi::sqlLiteral(c->ToValue, false);
        else if (op == u">" || op == u">=" || op == u"<" || op == u"<=")
            piece = u' ' + op + u' ' + hfi::sqlLiteral(c->FromValue, false);
        else if (op == u"<>" || op == hfi::notIn)
            piece = u" <> "_s + hfi::sqlLiteral(c->FromValue, list);
        else
            continue;
        // FieldExpr goes into the SQL unchanged, so it must be a known field expression and not
        // free text.
        sql += u' ' + word + u" ("_s + FieldExpr + piece + u')';
    }
    // An empty list gives an empty text without brackets, which the caller has to leave out of its
    // condition.
    if (sql.isEmpty())
        return sql;
    // Cutting four characters removes the leading conjunction, " AND" or " OR ". For field F and
    // "1,>5" with OR, " OR (F = 1) OR (F > 5)" becomes "((F = 1) OR (F > 5))".
    return u'(' + sql.mid(4) + u')';
}

// Created at the first call and shared by its callers. SetFilterText replaces the whole content,
// so a second use in between overwrites the first one's conditions.
TFilterList &FilterList()
{
    static TFilterList list;
    return list;
}

void ThvSubGroupList::AssignSubGroups(const ThvSubGroupList &Source)
{
    // The items come over through the list's own Assign; the two settings for the others belong to
    // the list as a whole and are copied separately.
    Assign(&Source);
    OthersCaption = Source.OthersCaption;
    OthersActive = Source.OthersActive;
}
