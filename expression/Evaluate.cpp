/*
 * Turns an expression text into a byte program, prepares that for running and runs it anew when a
 * result is read. SetExpression goes through Tokenize to EvaluateExpression, which fills
 * m_program, the error fields and m_prepared; the result methods go through run, which leaves its
 * values on m_stack. Variables are read at run time, so new values need no compiling, while a
 * changed strictness waits for the next one.
 */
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

constexpr double kEvaluateNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// --- TEvaluate ---------------------------------------------------------------------------

TEvaluate::TEvaluate(QObject *owner) : QObject(owner), m_formatDouble(u"%.2n"_s) {}

TEvaluate::~TEvaluate() = default;

void TEvaluate::SetExpression(const QString &text)
{
    m_isEmpty = IsBlankExpression(text);
    // A kind fixed by SetResultType outlasts a blank text: m_manualKind keeps it for the next one.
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
        // An exception can leave m_program half written, so neither it nor the older prepared
        // operations may stay runnable.
        m_program[0] = Token::End;
        m_prepared.Clear();
        throw;
    }
}

void TEvaluate::EvaluateExpression()
{
    TExpressionCompiler compiler(m_program, &m_variables, m_strict);
    // A detected kind goes into m_kind, so a later Tokenize compiles for that kind instead of
    // detecting it again.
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
    // Text operations in m_prepared point into m_program, so the two must be renewed together.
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
        // A trial with 1.2: if it throws, the next line is skipped and the old format stays.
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
        // The throw skipped the assignment above, so the code comes from the exception.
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
    return StackResultString(m_stack, m_kind, m_formatDouble);
}

double TEvaluate::ResultDouble()
{
    if (!run())
        return m_compileFailed ? kEvaluateNaN : 0.0;
    return StackResultDouble(m_stack, m_kind);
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
    return ExpressionErrorMsg(m_error, m_errorPos, m_errorDetail);
}
