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

#include "platform/OwnedList.h"
#include "expression/uExecFunc.h"
#include "expression/uInterpreter.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

// One named value in three forms (number, text, truth value) with its type. The forms
// are kept apart: setting one does not change the others. Texts are held 8-bit
// (Windows-1252), as the expressions read them.
class TVariable
{
public:
    TVariable() = default;
    explicit TVariable(const QString &name) { SetName(name); }

    // With braces as looked up ("{Betrag}"); "#" marks a free slot. A name that begins
    // with "{" but does not end with "}" gets the "}".
    const QString &Name() const { return m_name; }
    void SetName(const QString &value);
    bool Deleted() const { return m_name == u"#"; }
    QString Name_NoBrackets() const;
    QString Name_WithBrackets() const;

    TExpressionResults Typ() const { return m_typ; }
    // erError is refused (the type stays).
    void SetTyp(TExpressionResults value);

    double AsFloat() const { return m_asFloat; }
    void SetAsFloat(double value) { m_asFloat = value; }
    bool AsBoolean() const { return m_asBoolean; }
    void SetAsBoolean(bool value) { m_asBoolean = value; }
    QString AsString() const;
    void SetAsString(const QString &value);
    const QByteArray &AsAnsiString() const { return m_asString; }
    void SetAsAnsiString(const QByteArray &value) { m_asString = value; }

    // An expression that defines the value. Setting a different text evaluates it at once
    // (RefreshValue).
    const QString &Expression() const { return m_expression; }
    void SetExpression(const QString &value);
    // Evaluates Expression without any variables and takes its kind as Typ and its
    // results as the three forms. An expression that does not compile gives NaN and false;
    // one whose run fails gives an empty text, NaN and false.
    void RefreshValue();

    // Set by the caller when the value is undefined: an expression that reads the variable
    // then ends with error 20 (the value is used all the same).
    bool Invalid() const { return m_invalid; }
    void SetInvalid(bool value) { m_invalid = value; }

    const QString &ObjectID() const { return m_objectID; }
    void SetObjectID(const QString &value) { m_objectID = value; }
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    // Name, type and the three forms; a source with an expression sets it here (and so
    // recomputes). ObjectID, Invalid and Tag are not copied.
    void Assign(const TVariable &source);

private:
    friend class TVariablenList;

    QString m_name;
    QString m_objectID;
    TExpressionResults m_typ = erNone;
    double m_asFloat = 0;
    bool m_asBoolean = false;
    QByteArray m_asString;
    QString m_expression;
    bool m_invalid = false;
    int m_tag = 0;
};

// The variables one evaluator sees. Owns them. Positions are stable, because compiled
// programs refer to them: a deleted variable stays as a free slot ("#") that the next new
// name reuses. Names compare without regard to the case of a-z. So of the owned list only
// what keeps positions is offered (no Delete, Insert or Sort).
class TVariablenList : private TOwnedList<TVariable>
{
public:
    TVariablenList() = default;
    ~TVariablenList();

    using TOwnedList::begin;
    using TOwnedList::Count;
    using TOwnedList::end;
    using TOwnedList::IndexOf;
    // Raises EListError outside 0..Count-1.
    using TOwnedList::Items;
    // The executor reads the variables by position through it, without a check per read.
    using TOwnedList::Span;
    // Variables that are not free slots.
    int CountActive() const;

    // Free for the caller: for which data row the list was last filled (-65536 at first).
    int RowIndex() const { return m_rowIndex; }
    void SetRowIndex(int value) { m_rowIndex = value; }

    // The first variable of that name and type (any type for erNone); -1 when none.
    int FindVariable(const QString &name, TExpressionResults typ) const;
    // The variable of that name (any type), else the first free slot renamed (type erNone;
    // it keeps its expression, ObjectID, Invalid and Tag), else a new one. The name is
    // trimmed first.
    TVariable *AddVariable(const QString &name);
    // As above, then type and value: erBoolean sets the truth value, 1/0 and "1"/"0";
    // erString the text, false and the number read from it (0 when none); erDouble the
    // number, |value| > 1e-7 and the text "%.2f". erNone sets nothing more.
    TVariable *AddVariable(const QString &name, TExpressionResults typ, const QVariant &value);
    // Appends a variable the caller made; the list owns it from now on.
    using TOwnedList::Add;
    // AddVariable(name), then its SetExpression.
    TVariable *SetExpression(const QString &name, const QString &expression);
    // Position of the renamed variable, -1 when there is none of that name.
    int RenameVariable(const QString &name, const QString &newName);
    // The variable becomes a free slot: "#", erNone, false, 0, empty text.
    void DeleteVariable(const QString &name);

    // Empties the list and copies every variable of source in order, free slots
    // included, so a program compiled against source runs against the copy.
    void Assign(const TVariablenList &source);
    void RefreshValues();
    // Every "{name}" replaced by that variable's text, variable by variable in list order,
    // left to right without rescanning. Raises EConvertError when a value contains its own
    // name in braces.
    QString TextReplace(const QString &text) const;
    using TOwnedList::Clear;

private:
    int m_rowIndex = -65536;
};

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
