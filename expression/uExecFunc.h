#pragma once

// Runs a token program (uInterpreter) on a value stack and leaves the result at the
// bottom of that stack. Variables are read by their position in the list, so one compiled
// program serves every data row: the caller changes the values and runs it again.
//
// The stack belongs to its caller (each evaluator has its own), so runs on different
// stacks may happen at the same time in different threads. Numbers take 8 bytes (an IEEE
// double); a text of n bytes takes n + 5: the bytes, a byte 0, then n as a 32-bit integer.
// A run allocates nothing on the heap except in "Str", "IStr", "Value", "Val", "Date" and
// "Time", which go through the regional conversions.
//
// Floating-point faults do not trap in C++; the run checks them itself and ends with
// EExecFunction code 1 where the arithmetic would have raised: a division by zero, an
// overflow to infinity, an invalid operation (0/0, inf-inf, sin(inf)), and rounding,
// truncating or comparing a NaN. A NaN that comes in through a variable passes through
// "+", "-", "*", "/" unchanged, so a text result shows "NAN".

#include "expression/uInterpreter.h"

#include "platform/Exception.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// What a program reads of a variable: its number, its text, its truth value and whether it
// is undefined. TVariable (uVariables) is one; the executor needs nothing else of it.
class TVariableValue
{
public:
    double AsFloat() const { return m_asFloat; }
    bool AsBoolean() const { return m_asBoolean; }
    const QByteArray &AsAnsiString() const { return m_asString; }
    bool Invalid() const { return m_invalid; }

protected:
    double m_asFloat = 0;
    bool m_asBoolean = false;
    QByteArray m_asString;
    bool m_invalid = false;
};

// The values a program reads, by the positions the compiler wrote. TVariablenList keeps
// them in step with its items.
class TVariableValues
{
public:
    std::span<const TVariableValue *const> Values() const { return m_values; }

protected:
    std::vector<const TVariableValue *> m_values;
};

class TValueStack
{
public:
    static constexpr int Size = 1000;

    // The result of the last run: the number, or the text, at the bottom.
    double BottomNumber() const
    {
        double v = 0;
        if (Pos >= 8)
            std::memcpy(&v, Data, 8);
        return v;
    }
    QByteArrayView BottomText() const;
    bool IsEmpty() const { return Pos == 0; }

    alignas(8) unsigned char Data[Size];
    int Pos = 0; // bytes in use
};

// A run that ended with a fault: code 1 (floating-point fault) or 19 (the value stack
// overflowed). The message is the German text of the code, or "ExecFunction: Stack
// overflow".
class EExecFunction : public Exception
{
public:
    EExecFunction(int code, QString message, SourceLocation where = SourceLocation::current());
    int Code() const { return m_code; }
    const char *ClassName() const override { return "EExecFunction"; }

private:
    int m_code;
};

// A token program made ready for many runs: decoded once, so that a run does not read the
// bytes again. It points into the program's bytes (text literals), which must stay as they
// are while it is used; prepare it again after every compilation.
class TPreparedProgram
{
public:
    TPreparedProgram();
    ~TPreparedProgram();
    TPreparedProgram(const TPreparedProgram &) = delete;
    TPreparedProgram &operator=(const TPreparedProgram &) = delete;

    void Prepare(const std::uint8_t *program);
    void Clear();
    bool IsEmpty() const { return m_ops.empty(); }

    struct Op;

private:
    friend int ExecPrepared(const TPreparedProgram &, TValueStack &, const TVariableValues *);
    static int execute(const std::uint8_t *program, TPreparedProgram *into, const Op *prepared,
                       TValueStack *stack, const TVariableValues *variables);
    std::vector<Op> m_ops;
};

// Runs program against variables (may be null when the program reads none). Returns 20
// when a variable marked invalid was read, 18 when the bit number of "BitSet" lay outside
// 0-31 (that bit then counts as clear), else 0; neither stops the run. Raises
// EExecFunction for a fault and EListError for a variable position outside the list.
// A push beyond the stack's 1000 bytes is not carried out: the run ends with
// EExecFunction 19, traced each time, with a message box once per report run.
// ExecFunction prepares the program for this one run; ExecPrepared runs a program
// prepared before (the evaluator prepares once per compilation).
int ExecFunction(const std::uint8_t *program, TValueStack &stack, const TVariableValues *variables);
int ExecPrepared(const TPreparedProgram &program, TValueStack &stack,
                 const TVariableValues *variables);

// The result of the last run on stack as the evaluator gives it for an expression of kind:
// a truth value "1" or "0", a text itself, a number formatted with formatDouble (NaN as
// "NAN"); the empty text for any other kind.
QString StackResultString(const TValueStack &stack, TExpressionResults kind,
                          const QString &formatDouble);
// The number at the bottom; for a text result the number read from the text (0 when none).
double StackResultDouble(const TValueStack &stack, TExpressionResults kind);

// The message box for a stack overflow is shown once until this is called (or a new run
// starts: ResetRunState); a report run calls it when it starts, so its rows do not repeat
// the box.
void ResetStackOverflowNotice();
