/*
 * Gives variables their value in three parallel forms, number, text and truth value, either
 * converted from a caller's QVariant or computed from an expression. An expression is compiled and
 * run at once, and the three forms are read from the resulting value stack. The list finds
 * variables by a linear search over names and hands out positions that stay fixed: deletion only
 * blanks an entry, and the next new name takes it over. Next to the owned items the list maintains
 * m_values, a parallel array of pointers in the same order, so both change together when a
 * variable is added or the list is cleared.
 */
#include "expression/uVariables.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kVariableNaN = std::numeric_limits<double>::quiet_NaN();

// Names compare without regard to the case of a-z only.
bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Only A-Z is folded, so "{Betrag}" equals "{BETRAG}", but names differing in an umlaut's
        // case stay different.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

double variantToFloat(const QVariant &value)
{
    // Texts go through StrToFloat instead of QVariant's own parsing; for other types a failed
    // conversion raises EConvertError.
    if (value.typeId() == QMetaType::QString)
        return StrToFloat(value.toString());
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        throw EConvertError(u"Der Wert \"%1\" ist keine Zahl"_s.arg(value.toString()));
    return v;
}

QString variantToString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    // Spelled with a capital, unlike QVariant's "true" and "false"; variantToBool reads either
    // spelling back.
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    default:
        return value.toString();
    }
}

bool variantToBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString s = Trim(value.toString());
        if (SameText(s, u"True"_s))
            return true;
        if (SameText(s, u"False"_s))
            return false;
        // Any other text must be a number: "0" gives false, "2" gives true.
        return StrToFloat(s) != 0;
    }
    return value.toBool();
}

} // namespace

// --- TVariable ---------------------------------------------------------------------------

void TVariable::SetName(const QString &value)
{
    m_name = value;
    if (m_name.startsWith(u'{') && !m_name.endsWith(u'}'))
        m_name += u'}';
}

QString TVariable::Name_NoBrackets() const
{
    // Each end loses at most one brace, independently of the other, so "{Betrag}" and "Betrag"
    // both give "Betrag".
    QString s = m_name;
    if (s.startsWith(u'{'))
        s.remove(0, 1);
    if (s.endsWith(u'}'))
        s.chop(1);
    return s;
}

QString TVariable::Name_WithBrackets() const
{
    // Stripping first keeps a name that already has braces from getting a second pair.
    return u'{' + Name_NoBrackets() + u'}';
}

void TVariable::SetTyp(TExpressionResults value)
{
    if (value != erError)
        m_typ = value;
}

QString TVariable::AsString() const
{
    return Cp1252::toUnicode(m_asString);
}

void TVariable::SetAsString(const QString &value)
{
    // Characters that Windows-1252 lacks do not survive this conversion, so AsString can differ
    // from the value passed in.
    m_asString = Cp1252::fromUnicode(value);
}

void TVariable::SetExpression(const QString &value)
{
    // An unchanged text is not evaluated again, so forms set by hand since then stay; RefreshValue
    // forces the evaluation.
    if (value == m_expression)
        return;
    m_expression = value;
    RefreshValue();
}

void TVariable::RefreshValue()
{
    // Without variables, so a variable's expression cannot depend on other variables; read
    // as an evaluator with its default number format reads it.
    TTokenBuffer program{};
    TExpressionCompiler compiler(program, nullptr, true);
    // Assigned directly, so SetTyp's refusal of erError does not apply here.
    m_typ = compiler.CompileExpression(m_expression);
    m_asString.clear();
    m_asBoolean = false;
    if (compiler.Error() != 0) {
        m_asFloat = kVariableNaN;
        if (TraceActive)
            TraceMsg(tkError, 0,
                     u"Fehler in Rechenoperation: "_s + ExpressionErrorMsg(compiler.Error(),
                                                                           compiler.ErrorPos(),
                                                                           compiler.ErrorDetail()),
                     m_expression);
        return;
    }
    m_asFloat = 0;
    // A blank expression ends here with erNone, 0, false and an empty text.
    if (program[0] == Token::End)
        return;
    TValueStack stack;
    try {
        ExecFunction(program.data(), stack, nullptr);
    } catch (const EExecFunction &) {
        m_asFloat = kVariableNaN;
        return;
    }
    m_asString = Cp1252::fromUnicode(StackResultString(stack, m_typ, u"%.2n"_s));
    m_asFloat = StackResultDouble(stack, m_typ);
    // NaN compares unequal to 0, so without the second test an undefined number would count as
    // true.
    m_asBoolean = m_asFloat != 0 && !std::isnan(m_asFloat);
}

void TVariable::Assign(const TVariable &source)
{
    m_name = source.m_name;
    m_typ = source.m_typ;
    m_asFloat = source.m_asFloat;
    m_asBoolean = source.m_asBoolean;
    m_asString = source.m_asString;
    // Comes last because evaluating overwrites the type and forms copied above. If this variable
    // already holds the same expression, nothing is evaluated and the copied forms stay. A source
    // without an expression leaves this variable's own expression in place.
    if (!source.m_expression.isEmpty())
        SetExpression(source.m_expression);
}

// --- TVariablenList ----------------------------------------------------------------------

TVariablenList::~TVariablenList() = default;

TVariable *TVariablenList::Add(std::unique_ptr<TVariable> item)
{
    // Reserving first means push_back cannot fail for lack of memory after the item is in the
    // owned list, which would leave the two arrays with different lengths.
    m_values.reserve(m_values.size() + 1);
    TVariable *v = TOwnedList::Add(std::move(item));
    m_values.push_back(v);
    return v;
}

void TVariablenList::Clear()
{
    // Destroys the variables, so pointers obtained earlier from Add or AddVariable are invalid
    // afterwards, and the entries of m_values must go too.
    TOwnedList::Clear();
    m_values.clear();
}

int TVariablenList::LookupVariable(const QString &name, TExpressionResults &typ) const
{
    const int pos = FindVariable(name, erNone);
    // For an unknown name typ keeps the value the caller gave it.
    if (pos >= 0)
        typ = Items(pos)->Typ();
    return pos;
}

int TVariablenList::CountActive() const
{
    int n = 0;
    for (const auto &v : *this) {
        if (!v->Deleted())
            ++n;
    }
    return n;
}

int TVariablenList::FindVariable(const QString &name, TExpressionResults typ) const
{
    for (int i = 0; i < Count(); ++i) {
        const TVariable &v = *Items(i);
        // The first match wins. Add and RenameVariable do not check for duplicates, so a later
        // variable of the same name and type is not found by name.
        if ((typ == erNone || v.m_typ == typ) && sameName(v.m_name, name))
            return i;
    }
    return -1;
}

TVariable *TVariablenList::AddVariable(const QString &name)
{
    const QString trimmed = Trim(name);
    // The search by name comes before the search for a free slot, otherwise an existing name could
    // get a second entry. With {A}, #, {C}, adding {C} returns position 2, while adding {D} takes
    // over position 1.
    const int found = FindVariable(trimmed, erNone);
    if (found >= 0)
        return Items(found);
    for (const auto &v : *this) {
        if (v->Deleted()) {
            v->SetName(trimmed);
            v->m_typ = erNone;
            return v.get();
        }
    }
    return Add(std::make_unique<TVariable>(trimmed));
}

TVariable *TVariablenList::AddVariable(const QString &name, TExpressionResults typ,
                                       const QVariant &value)
{
    TVariable *v = AddVariable(name);
    if (typ == erNone)
        return v;
    v->SetTyp(typ);
    switch (typ) {
    case erBoolean: {
        const bool b = variantToBool(value);
        // The fields are set one by one because no setter updates the other forms.
        v->m_asBoolean = b;
        v->m_asFloat = b ? 1 : 0;
        v->m_asString = b ? "1"_ba : "0"_ba;
        break;
    }
    case erString: {
        const QString s = variantToString(value);
        v->SetAsString(s);
        v->m_asBoolean = false;
        v->m_asFloat = ParseFloatOrZero(s);
        break;
    }
    case erDouble: {
        const double d = variantToFloat(value);
        v->m_asFloat = d;
        // Tiny values count as false here: 0.00000005 keeps its number but gives false, whereas
        // RefreshValue takes every number other than 0 and NaN as true.
        v->m_asBoolean = std::abs(d) > 1e-7;
        // Only the text is rounded to two decimals; 0.004 keeps its number and is true, though its
        // text shows zero.
        v->SetAsString(Format(u"%.2f"_s, {d}));
        break;
    }
    // Reached by erError, where the type stayed as it was, and by erOverflow, where only the type
    // changed.
    default:
        break;
    }
    return v;
}

TVariable *TVariablenList::SetExpression(const QString &name, const QString &expression)
{
    TVariable *v = AddVariable(name);
    v->SetExpression(expression);
    return v;
}

int TVariablenList::RenameVariable(const QString &name, const QString &newName)
{
    const int found = FindVariable(name, erNone);
    // Position and value stay, so a program compiled under the old name still reads this variable.
    if (found >= 0)
        Items(found)->SetName(newName);
    return found;
}

void TVariablenList::DeleteVariable(const QString &name)
{
    const int found = FindVariable(Trim(name), erNone);
    if (found < 0)
        return;
    // The entry is blanked rather than removed, since removal would shift the positions of all
    // later variables.
    TVariable &v = *Items(found);
    v.m_name = u"#"_s;
    v.m_typ = erNone;
    v.m_asBoolean = false;
    v.m_asFloat = 0;
    v.m_asString.clear();
}

void TVariablenList::Assign(const TVariablenList &source)
{
    // Clear would otherwise destroy the very variables about to be copied.
    if (&source == this)
        return;
    Clear();
    for (const auto &from : source) {
        auto v = std::make_unique<TVariable>();
        v->Assign(*from);
        Add(std::move(v));
    }
}

void TVariablenList::RefreshValues()
{
    // The order does not matter, because no expression evaluated here can read another variable.
    for (const auto &v : *this)
        v->RefreshValue();
}

QString TVariablenList::TextReplace(const QString &text) const
{
    QString s = text;
    // Text inserted by one variable is searched again for the variables after it. With {A} =
    // "x{B}" listed before {B} = "1", "{A}" becomes "x1"; with {B} listed first, it stays "x{B}".
    for (const auto &v : *this)
        s = ReplaceStr(s, v->Name_WithBrackets(), v->AsString());
    return s;
}
