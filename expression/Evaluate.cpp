#include "expression/Evaluate.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names compare without regard to the case of a-z only.
bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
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
        return StrToFloat(s) != 0;
    }
    return value.toBool();
}

QString textOf(QByteArrayView bytes)
{
    return Cp1252::toUnicode(QByteArray::fromRawData(bytes.data(), bytes.size()));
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
    QString s = m_name;
    if (s.startsWith(u'{'))
        s.remove(0, 1);
    if (s.endsWith(u'}'))
        s.chop(1);
    return s;
}

QString TVariable::Name_WithBrackets() const
{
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
    m_asString = Cp1252::fromUnicode(value);
}

void TVariable::SetExpression(const QString &value)
{
    if (value == m_expression)
        return;
    m_expression = value;
    RefreshValue();
}

void TVariable::RefreshValue()
{
    // Without variables, so a variable's expression cannot depend on other variables.
    TEvaluate evaluate;
    evaluate.SetExpression(m_expression);
    m_typ = evaluate.ResultType();
    m_asString = Cp1252::fromUnicode(evaluate.ResultString());
    try {
        m_asFloat = evaluate.ResultDouble();
        m_asBoolean = evaluate.ResultBoolean();
    } catch (const EExecFunction &) {
        m_asFloat = kNaN;
        m_asBoolean = false;
    }
}

void TVariable::Assign(const TVariable &source)
{
    m_name = source.m_name;
    m_typ = source.m_typ;
    m_asFloat = source.m_asFloat;
    m_asBoolean = source.m_asBoolean;
    m_asString = source.m_asString;
    if (!source.m_expression.isEmpty())
        SetExpression(source.m_expression);
}

// --- TVariablenList ----------------------------------------------------------------------

TVariablenList::~TVariablenList() = default;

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
        if ((typ == erNone || v.m_typ == typ) && sameName(v.m_name, name))
            return i;
    }
    return -1;
}

TVariable *TVariablenList::AddVariable(const QString &name)
{
    const QString trimmed = Trim(name);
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
        v->m_asBoolean = std::abs(d) > 1e-7;
        v->SetAsString(Format(u"%.2f"_s, {d}));
        break;
    }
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
    if (found >= 0)
        Items(found)->SetName(newName);
    return found;
}

void TVariablenList::DeleteVariable(const QString &name)
{
    const int found = FindVariable(Trim(name), erNone);
    if (found < 0)
        return;
    TVariable &v = *Items(found);
    v.m_name = u"#"_s;
    v.m_typ = erNone;
    v.m_asBoolean = false;
    v.m_asFloat = 0;
    v.m_asString.clear();
}

void TVariablenList::Assign(const TVariablenList &source)
{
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
    for (const auto &v : *this)
        v->RefreshValue();
}

QString TVariablenList::TextReplace(const QString &text) const
{
    QString s = text;
    for (const auto &v : *this)
        s = ReplaceStr(s, v->Name_WithBrackets(), v->AsString());
    return s;
}

// --- TEvaluate ---------------------------------------------------------------------------

TEvaluate::TEvaluate(QObject *owner) : QObject(owner), m_formatDouble(u"%.2n"_s) {}

TEvaluate::~TEvaluate() = default;

void TEvaluate::SetExpression(const QString &text)
{
    m_isEmpty = IsBlankExpression(text);
    m_kind = m_isEmpty ? erNone : m_manualKind;
    m_expression = text;
    m_error = 0;
    Tokenize();
}

void TEvaluate::Tokenize()
{
    m_isEmpty = IsBlankExpression(m_expression);
    try {
        EvaluateExpression();
    } catch (...) {
        m_program[0] = Token::End;
        m_prepared.Clear();
        throw;
    }
}

void TEvaluate::EvaluateExpression()
{
    TExpressionCompiler compiler(m_program, &m_variables, m_strict);
    if (m_kind != erNone)
        compiler.CompileExpressionAs(m_expression, m_kind);
    else
        m_kind = compiler.CompileExpression(m_expression);
    m_error = compiler.Error();
    m_errorPos = compiler.ErrorPos();
    m_errorDetail = compiler.ErrorDetail();
    m_compileFailed = m_error != 0;
    if (m_compileFailed) {
        m_program[0] = Token::End;
        if (TraceActive)
            TraceMsg(tkError, 0, u"Fehler in Rechenoperation: "_s + ErrorMsg(), m_expression);
    }
    if (m_program[0] == Token::End)
        m_prepared.Clear();
    else
        m_prepared.Prepare(m_program.data());
    m_funcModified = false;
}

void TEvaluate::SetResultType(TExpressionResults kind)
{
    m_manualKind = kind;
    if (kind != m_kind) {
        m_kind = kind;
        m_funcModified = true;
    }
}

void TEvaluate::SetFormatDouble(const QString &format)
{
    if (format == m_formatDouble)
        return;
    try {
        Format(format, {1.2});
        m_formatDouble = format;
    } catch (const std::exception &) {
        if (m_designing)
            MessageDlg(u"Ungültiger Formatstring ["_s + format + u']', mtError, mbOK);
    }
}

inline bool TEvaluate::run()
{
    if (m_prepared.IsEmpty()) {
        m_stack.Pos = 0;
        return false;
    }
    try {
        m_error = ExecPrepared(m_prepared, m_stack, &m_variables);
    } catch (const EExecFunction &e) {
        m_error = e.Code();
        throw;
    }
    return true;
}

QString TEvaluate::ResultString()
{
    try {
        if (!run())
            return QString();
    } catch (const EExecFunction &) {
        return QString();
    }
    switch (m_kind) {
    case erBoolean:
        return m_stack.BottomNumber() != 0 ? u"1"_s : u"0"_s;
    case erString:
        return textOf(m_stack.BottomText());
    case erDouble:
        return Format(m_formatDouble, {m_stack.BottomNumber()});
    default:
        return QString();
    }
}

double TEvaluate::ResultDouble()
{
    if (!run())
        return m_compileFailed ? kNaN : 0.0;
    if (m_kind == erString)
        return ParseFloatOrZero(textOf(m_stack.BottomText()));
    return m_stack.BottomNumber();
}

bool TEvaluate::ResultBoolean()
{
    if (m_prepared.IsEmpty()) {
        m_stack.Pos = 0;
        return false;
    }
    const double d = ResultDouble();
    return d != 0 && !std::isnan(d);
}

QByteArrayView TEvaluate::ResultAnsiString()
{
    if (!run() || m_kind != erString)
        return {};
    return m_stack.BottomText();
}

QString TEvaluate::ErrorMsg() const
{
    if (m_error == 0)
        return QString();
    return Format(u"%d (Pos.: %d) - %s - %s"_s,
                  {m_error, m_errorPos, ExpressionErrorText(m_error), m_errorDetail});
}
