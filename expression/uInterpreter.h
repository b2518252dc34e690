#pragma once

// The expression language of reports, worksheets and panels, and its compiler.
//
// An expression is numeric, a text or a truth value; the compiler tries the numeric
// grammar, then the text grammar, then the truth-value grammar, and the first that
// accepts the text decides its kind (or a caller fixes the kind). The result is a token
// program: a byte sequence in postfix order that uExecFunc runs against a variable list.
//
// Texts are 8-bit (Windows-1252) inside the program and on the value stack; the caller's
// QString is converted once per compilation.
//
// The token program, little-endian, ending with a byte 0:
//   1  number literal    8 bytes IEEE double
//   2  integer literal   32-bit signed integer
//   3  text literal      16-bit length n, n bytes, byte 0
//   every other code     no inline data (Token below)
// The program and its terminating 0 fit into TokenBufferSize bytes, or the compilation
// fails with error 19.
//
// A compiler is an ordinary object: two threads may compile at the same time, each with
// its own compiler, buffer and variable list.
//
// Compiling takes time linear in the length of the text: the brackets, quotes and braces
// are matched once per compilation, a scan steps over a bracketed part in one step, and
// the outcome of compiling a part of the text in one grammar is kept for the rest of the
// compilation, so trying an operand first as a number and then as a text does not double
// the work at every level. Brackets and functions nest at most NestingLimit deep; deeper
// nesting ends the compilation with error 19.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The kind of a compiled expression and the type of a variable; the numbers are stored.
enum TExpressionResults {
    erNone = 0,
    erError = 1,
    erOverflow = 2, // declared, never produced
    erBoolean = 3,
    erString = 4,
    erDouble = 5,
};

// The error codes of compiling and running; their texts are ExpressionErrorText.
namespace ExprError {
enum : int {
    None = 0,
    RunTimeFault = 1, // division by zero and other floating-point faults of a run
    DoubleOperator = 2,
    SignWithoutOperand = 3,
    BadConstant = 4,
    MissingParenthesis = 5,
    UnknownFunction = 6,
    UnknownVariable = 7,
    NotNumeric = 8,
    NotString = 9,
    Empty = 10,
    MissingQuote = 11,
    BadCut = 12,
    BadOperator = 13,
    NoComparison = 14, // never raised
    MissingParameter = 15,
    NotBoolean = 16,
    WidthTooSmall = 17,
    ParameterRange = 18,
    ProgramFull = 19, // also a value stack that overflows while running
    VariableUndefined = 20,
};
constexpr int Count = 21;
} // namespace ExprError

// The German text of an error code (at most 50 characters); empty outside 0-20.
QString ExpressionErrorText(int code);
// "code (Pos.: pos) - text - detail", empty for code 0.
QString ExpressionErrorMsg(int code, int pos, const QString &detail);

// Operation codes of the token program.
namespace Token {
enum : std::uint8_t {
    End = 0,
    Number = 1,
    Integer = 2,
    Text = 3,
    True = 4,
    False = 5,
    Multiply = 6,
    Divide = 7,
    Add = 8,
    Subtract = 9,
    Negate = 10,
    Sin = 11,
    Cos = 12,
    Tan = 13,
    Sqr = 14,
    Sqrt = 15,
    Abs = 16,
    Sgn = 17,
    Positive = 18,
    Negative = 19,
    Round = 20,
    Trunc = 21,
    AddWeek = 22,
    SubWeek = 23,
    AddMonth = 24,
    SubMonth = 25,
    Date = 26,
    Time = 27,
    BtoN = 28,
    Value = 29,
    Val = 30,
    Length = 31,
    Concat = 32,
    Cut = 33,
    FormatNumber = 34,
    Ord = 35,
    Upper = 36,
    Lower = 37,
    Trim = 38,
    LTrim = 39,
    Erase = 40,
    Replace = 41,
    Rep = 42,
    LStripN = 43,
    BtoS = 44,
    BtoSe = 45,
    CompareNumbers = 46,
    CompareTexts = 47,
    And = 48,
    Or = 49,
    Not = 50,
    IfNumber = 51,
    IfText = 52,
    IfBoolean = 53,
    NumberVariable = 54,
    TextVariable = 55,
    BooleanVariable = 56,
    Even = 57,
    Odd = 58,
    Reserved = 59,
    Digits = 60,
    In = 61,
    Range = 62,
    BitSet = 63,
    Sum = 64,
};
} // namespace Token

// The comparison kinds written before CompareNumbers and CompareTexts.
enum TCompareKind {
    ckEqual = 0,
    ckLess = 1,
    ckGreater = 2,
    ckUnequal = 3,
    ckLessEqual = 4,
    ckGreaterEqual = 5
};

constexpr int TokenBufferSize = 1024;
using TTokenBuffer = std::array<std::uint8_t, TokenBufferSize>;

// The one-character forms of "<=" and ">=" after normalisation.
constexpr char NormalizedLessEqual = char(171);
constexpr char NormalizedGreaterEqual = char(187);

// The expression as the compiler reads it: outside quotes and braces every character
// of code 32 or below removed, ">=" and "<=" folded to one character, "!=" and "<>" to
// "#". Origin[i] is the 0-based index in the written text of the character that became
// Text[i]; Origin has one more entry, for the place behind the last character.
struct TNormalizedExpression
{
    QByteArray Text;
    std::vector<int> Origin;
};
TNormalizedExpression NormalizeExpression(const QByteArray &expression);

// The class library's plain conversion of a number: optional sign, digits with at most
// one ".", optional exponent, nothing else. False for anything else or a value that is
// not finite.
bool PlainStrToFloat(const char *text, int length, double &value);

// True for an empty text or one of characters below 33 only.
bool IsBlankExpression(const QString &expression);

// What the compiler asks of the variables an expression may read. TVariablenList
// (uVariables) answers; the compiler needs nothing else of it.
class TVariableLookup
{
public:
    // The position of the first variable of that name (any type), -1 when there is none;
    // typ is set to its type.
    virtual int LookupVariable(const QString &name, TExpressionResults &typ) const = 0;

protected:
    ~TVariableLookup() = default;
};

// Compiles into a caller's buffer. The error code, position (1-based in the text as
// written, 0 without error) and detail (the operand text for unknown names and type
// errors) describe the first error of the last attempt.
class TExpressionCompiler
{
public:
    // variables may be null (no variables known); strict: a variable counts only in the
    // grammar of its type.
    TExpressionCompiler(TTokenBuffer &buffer, const TVariableLookup *variables, bool strict);

    // Detects the kind and compiles. A blank text gives erNone and the empty program.
    TExpressionResults CompileExpression(const QString &text);
    // Compiles in the grammar of kind: erDouble numeric, erString text, every other kind
    // the truth-value grammar.
    void CompileExpressionAs(const QString &text, TExpressionResults kind);

    int Error() const { return m_error; }
    int ErrorPos() const { return m_errorPos; }
    QString ErrorDetail() const { return m_errorDetail; }

    // How deep brackets and function calls may nest.
    static constexpr int NestingLimit = 256;
    // The work of the last compilation: characters scanned and parts compiled. Tests use it
    // to show that the work grows with the length of the text and no faster.
    std::int64_t Steps() const { return m_steps; }

private:
    enum Grammar { gNumeric, gText, gBoolean };
    struct FunctionDef;
    struct Nesting;
    // A part of the text compiled in one grammar: where, and for which write position when
    // the outcome depended on it (-1: for any at which its peak still fits).
    struct PartKey
    {
        int grammar;
        int b;
        int e;
        int start;
        bool operator==(const PartKey &) const = default;
    };
    struct PartKeyHash
    {
        std::size_t operator()(const PartKey &k) const;
    };
    // What compiling the part did: the bytes it left, the furthest the program reached
    // and the deepest nesting (both relative to the start), the error and the operand place
    // it left behind.
    struct PartOutcome
    {
        int bytesAt;
        int bytesLength;
        int peak;
        int depth;
        int error;
        int errorPlace;
        QString errorDetail;
        int placeAfter;
        bool programFull;
    };

    void reset();
    // Normalises the text and matches its brackets, quotes and braces.
    void prepare(const QString &text);
    void attempt(Grammar grammar);

    // Error state: the first error wins.
    bool failed() const { return m_error != 0; }
    void fail(int code, int place, int detailEnd = -1);
    void clearError();

    // Writing the program.
    bool room(int bytes);
    void emit(std::uint8_t code);
    void emitNumber(double value);
    void emitInteger(std::int32_t value);
    void emitText(int begin, int end);

    // Scanning the normalised text.
    int matchClose(int open, int e) const;
    int findTopLevel(int b, int e, const char *chars) const;
    bool startsWithName(int b, int e, const char *name) const;
    const FunctionDef *findFunction(int b, int e, Grammar grammar) const;
    static const FunctionDef *functionTable(std::size_t &count);
    bool readConstant(int b, int e, double &value) const;

    // The three grammars. compileSum, compileConcat and compileChain compile a part once
    // per compilation (compilePart) and replay it after.
    void compilePart(Grammar grammar, int b, int e);
    bool replayPart(const PartOutcome &outcome);
    void compileSum(int b, int e) { compilePart(gNumeric, b, e); }
    void compileSumOnce(int b, int e);
    void compileTerm(int b, int e);
    void compileNumericOperand(int b, int e);
    void compileUnsignedOperand(int b, int e);
    void compileConcat(int b, int e) { compilePart(gText, b, e); }
    void compileConcatOnce(int b, int e);
    void compileTextOperand(int b, int e);
    void compileCutAndEnd(int p, int e, int operandStart);
    void compileChain(int b, int e) { compilePart(gBoolean, b, e); }
    void compileChainOnce(int b, int e);
    void compileCondition(int b, int e);
    void compileGrammar(Grammar grammar, int b, int e);
    int compileFunction(int b, int e, const FunctionDef &f);
    void compileVariable(int b, int e, Grammar grammar);

    TTokenBuffer &m_buffer;
    const TVariableLookup *m_variables;
    bool m_strict;

    TNormalizedExpression m_norm;
    const char *m_s = nullptr; // m_norm.Text
    int m_write = 0;
    int m_place = 0; // the operand being compiled, the place of error 19
    // Per compilation: where each opening bracket, quote or brace closes (-1 elsewhere) and
    // the error of an unclosed one; the outcomes of the parts compiled so far.
    std::vector<int> m_close;
    int m_balanceError = 0;
    std::unordered_map<PartKey, PartOutcome, PartKeyHash> m_parts;
    std::vector<std::uint8_t> m_partBytes;
    int m_peak = 0;  // the furthest write of the part being compiled
    int m_depth = 0; // brackets and functions open around the operand
    int m_maxDepth = 0;
    int m_programFullCount = 0;
    bool m_nestingExceeded = false;
    mutable std::int64_t m_steps = 0;
    int m_error = 0;
    int m_errorPlace = -1;
    int m_errorPos = 0;
    QString m_errorDetail;
};
