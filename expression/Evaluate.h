#pragma once

// The expression evaluator as the rest of the system uses it, with its named variables.
//
//   TEvaluate e;
//   e.SetFormatDouble(u"%.2n"_s);
//   e.VariablenList().AddVariable(u"{Betrag}"_s, erDouble, 0.0);
//   e.SetExpression(u"round({Betrag} * 1.19)"_s);   // compiles at once
//   for (each row) { e.VariablenList().Items(0)->SetAsFloat(x); use(e.ResultDouble()); }
//
// Compile errors never raise: they are in Error, ErrorPos, ErrorDetail and ErrorMsg, and
// the program is empty. Every result read runs the program again on the current values.
// Faults of a run (division by zero, overflow, NaN rounded or compared; a value stack that
// overflows): ResultString gives an empty text, ResultDouble and ResultBoolean raise
// EExecFunction; all three set Error to the fault's code (1, or 19 for the stack).
//
// Each evaluator has its own program buffer, value stack and compiler, so evaluators in
// different threads do not disturb each other; one evaluator serves one thread at a time.

#include "expression/uExecFunc.h"
#include "expression/uInterpreter.h"
#include "expression/uVariables.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

class TEvaluate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool FuncModified READ FuncModified)
    Q_PROPERTY(QString FormatDouble READ FormatDouble WRITE SetFormatDouble)
    Q_PROPERTY(bool VariablenTypeStrict READ VariablenTypeStrict WRITE SetVariablenTypeStrict)

public:
    explicit TEvaluate(QObject *owner = nullptr);
    ~TEvaluate() override;

    const QString &Expression() const { return m_expression; }
    // Stores and compiles the text (also when it did not change). A blank text gives the
    // kind erNone and the empty program; otherwise the kind is the one fixed through
    // SetResultType, or detected.
    void SetExpression(const QString &text);
    bool IsEmpty() const { return m_isEmpty; }

    // The kind of the compiled expression.
    TExpressionResults ResultType() const { return m_kind; }
    // Fixes the kind for the next compilation (erNone: detect it); does not compile.
    void SetResultType(TExpressionResults kind);
    bool FuncModified() const { return m_funcModified; }

    // The format of numeric results in ResultString; "%.2n" at first. A text that cannot
    // format a number is refused (at design time with a message).
    const QString &FormatDouble() const { return m_formatDouble; }
    void SetFormatDouble(const QString &format);
    bool VariablenTypeStrict() const { return m_strict; }
    void SetVariablenTypeStrict(bool strict) { m_strict = strict; }
    // Design time: the report designer shows the evaluator's complaints.
    bool Designing() const { return m_designing; }
    void SetDesigning(bool designing) { m_designing = designing; }

    // Owned by the evaluator; callers fill it, they do not replace it.
    TVariablenList &VariablenList() { return m_variables; }
    const TVariablenList &VariablenList() const { return m_variables; }

    // Each runs the program. A truth value gives "1" or "0", a text itself, a number
    // formatted by FormatDouble (NaN as "NAN"); an empty program or a run fault the empty
    // text.
    QString ResultString();
    // The number at the bottom of the stack; a text result gives the number read from it
    // (0 when none). Blank expression 0, compile error NaN. A fault raises EExecFunction.
    double ResultDouble();
    // ResultDouble() is neither 0 nor NaN; false for an empty program.
    bool ResultBoolean();
    // For text expressions: the result text without a copy, valid until the next run.
    // Other kinds give an empty view. A fault raises EExecFunction.
    QByteArrayView ResultAnsiString();

    // The last error of compiling or running (0 none); after a compile error the program
    // is empty and result reads leave Error as it is.
    int Error() const { return m_error; }
    int ErrorPos() const { return m_errorPos; }
    const QString &ErrorDetail() const { return m_errorDetail; }
    // "code (Pos.: pos) - text - detail", empty without an error.
    QString ErrorMsg() const;

    // Compiles the expression again with the current kind.
    void Tokenize();
    void EvaluateExpression();
    // The compiled program (first byte 0: empty).
    const TTokenBuffer &Tokenization() const { return m_program; }

private:
    // Runs the program; false when there is none to run.
    bool run();

    QString m_expression;
    bool m_isEmpty = true;
    TExpressionResults m_kind = erNone;
    TExpressionResults m_manualKind = erNone;
    QString m_formatDouble;
    TVariablenList m_variables;
    bool m_strict = true;
    bool m_funcModified = false;
    bool m_designing = false;
    bool m_compileFailed = false;
    int m_error = 0;
    int m_errorPos = 0;
    QString m_errorDetail;
    TTokenBuffer m_program{};
    TPreparedProgram m_prepared; // m_program ready to run
    TValueStack m_stack;
};
