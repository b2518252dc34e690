/*
 * Runs token programs through ExecFunction on a value stack the caller supplies. Most programs
 * come from TExpressionCompiler; those the compiler never produces are put together byte by byte
 * with the append helpers. A run leaves its result at the bottom of the stack, where BottomNumber
 * or BottomText reads it, and returns 0 or a code such as 20, while faults like overflow or
 * division by zero are thrown as EExecFunction. Compiled programs refer to variables by their
 * position in the list, so the variables have to be added before compiling and the same list has
 * to be given to the run.
 */
#include "expression/uExecFunc.h"

#include "expression/Evaluate.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/DateTime.h"
#include "platform/RunState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A program compiled against a list, run on a stack of its own.
class ExecFunctionTest : public testing::Test
{
protected:
    // With erNone the compiler detects the kind, otherwise it tries only the one given. The ASSERT
    // ends this helper and not the calling test, which carries on after reporting the failure.
    void compile(const QString &expression, TExpressionResults kind = erNone)
    {
        TExpressionCompiler compiler(program, &variables, true);
        if (kind == erNone)
            compiler.CompileExpression(expression);
        else
            compiler.CompileExpressionAs(expression, kind);
        ASSERT_EQ(compiler.Error(), 0) << expression.toStdString();
    }
    // Passes the list the program was compiled against, since its variable positions have a
    // meaning only there.
    int run() { return ExecFunction(program.data(), stack, &variables); }
    // The code of the fault a run ends with, nothing when it ends normally.
    std::optional<int> faultOf()
    {
        // The value run returns is dropped, so an undefined variable, which returns 20 without
        // throwing, counts as a normal end here.
        try {
            run();
        } catch (const EExecFunction &e) {
            return e.Code();
        }
        return std::nullopt;
    }

    TVariablenList variables;
    // Zero-filled, which makes it an empty program until compile has written to it, as 0 is the
    // end token.
    TTokenBuffer program{};
    // Reused by all runs of a test; each run has to start from the bottom again, whatever the last
    // one left.
    TValueStack stack;
};

// Hand-written programs for what the compiler never writes.
std::vector<std::uint8_t> bytes(std::initializer_list<int> codes)
{
    std::vector<std::uint8_t> v;
    for (int c : codes)
        v.push_back(std::uint8_t(c));
    return v;
}
// A number takes 9 bytes: its token and the 8 bytes of the double in the machine's own order.
void appendNumber(std::vector<std::uint8_t> &p, double v)
{
    p.push_back(Token::Number);
    const auto *b = reinterpret_cast<const std::uint8_t *>(&v);
    p.insert(p.end(), b, b + 8);
}
// An integer takes 5 bytes: its token and four value bytes, the lowest first. The unsigned
// conversion makes the shifts well defined for negative values too, so -1 gives four bytes of
// 0xFF.
void appendInteger(std::vector<std::uint8_t> &p, std::int32_t v)
{
    p.push_back(Token::Integer);
    for (int i = 0; i < 4; ++i)
        p.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}
// A text takes its token, a length of two bytes with the lower first, the characters and a closing
// 0 that the length does not count. "ab" thus becomes token, 2, 0, a, b, 0. Since strlen measures
// it, the text ends at its first 0.
void appendText(std::vector<std::uint8_t> &p, const char *s)
{
    const auto n = std::uint16_t(std::strlen(s));
    p.push_back(Token::Text);
    p.push_back(std::uint8_t(n & 0xff));
    p.push_back(std::uint8_t(n >> 8));
    p.insert(p.end(), s, s + n);
    p.push_back(0);
}

} // namespace

TEST_F(ExecFunctionTest, LeavesTheResultAtTheBottomOfTheStack)
{
    compile(u"1+2"_s);
    EXPECT_EQ(run(), 0);
    // Two numbers of 8 bytes were pushed and their sum replaced both.
    EXPECT_EQ(stack.Pos, 8);
    EXPECT_EQ(stack.BottomNumber(), 3.0);

    // a text: its bytes, a 0, its length
    compile(u"'ab'+'c'"_s);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(stack.Pos, 8);
    // Three characters, the 0 and a length of four bytes make 8 bytes, in general n + 5. That Pos
    // equals the size of a number here is a coincidence, so it says nothing about the kind of the
    // result.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(stack.Data), 8),
              QByteArray("abc\0\3\0\0\0", 8));
    EXPECT_EQ(stack.BottomText(), "abc");

    compile(u"'abc'[2..5]"_s);
    run();
    // Positions 2 to 5 ask for four characters and the text has only two from there on, so blanks
    // fill the rest. The open range below pads nothing.
    EXPECT_EQ(stack.BottomText(), "bc  ");
    compile(u"'abc'[2..]"_s);
    run();
    EXPECT_EQ(stack.BottomText(), "bc");
}

TEST_F(ExecFunctionTest, InvalidVariableReportsTwentyAndStillGivesItsValue)
{
    TVariable *a = variables.AddVariable(u"{a}"_s, erDouble, 4.0);
    variables.AddVariable(u"{t}"_s, erString, u"x"_s);
    compile(u"{a}*2"_s);
    EXPECT_EQ(run(), 0);
    a->SetInvalid(true);
    // Reported through the return value and not thrown, so the result 4*2 is on the stack
    // nevertheless.
    EXPECT_EQ(run(), ExprError::VariableUndefined);
    EXPECT_EQ(stack.BottomNumber(), 8.0);

    // any grammar, and a variable that is read but not the result
    compile(u"{t}+IStr({a},1)"_s);
    EXPECT_EQ(run(), ExprError::VariableUndefined);
    // The undefined number went through IStr into the text, and the flag has to survive that
    // conversion.
    EXPECT_EQ(stack.BottomText(), "x4");
    a->SetInvalid(false);
    EXPECT_EQ(run(), 0);
}

TEST_F(ExecFunctionTest, StackOverflowEndsTheRunWithOneTraceAndOneMessagePerReportRun)
{
    TraceCapture trace;
    // Each text takes 605 bytes on the stack, so the second one cannot be pushed on top of the
    // first.
    variables.AddVariable(u"{s}"_s, erString, QString(600, u'a'));
    variables.AddVariable(u"{t}"_s, erString, QString(600, u'b'));
    compile(u"{s}+{t}"_s);
    const QString text = u"ExecFunction: Stack overflow"_s;

    for (int row = 0; row < 3; ++row) {
        // Caught by hand rather than with EXPECT_THROW, because both the code and the message of
        // the exception are checked.
        try {
            run();
            ADD_FAILURE() << "no overflow";
        } catch (const EExecFunction &e) {
            EXPECT_EQ(e.Code(), ExprError::ProgramFull);
            EXPECT_EQ(e.Message(), text);
        }
        EXPECT_LE(stack.Pos, TValueStack::Size);
    }
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{text});
    // Every failing run is traced, while the message box above came only for the first of the
    // three.
    EXPECT_EQ(trace.OfKind(1).size(), 3u);
    EXPECT_TRUE(trace.Has(1, text));

    // the next report run shows it again
    ResetStackOverflowNotice();
    EXPECT_EQ(faultOf(), ExprError::ProgramFull);
    EXPECT_EQ(TestSupport::Responder().Texts(), (QStringList{text, text}));

    // texts that grow on the stack are checked too
    const char16_t *growing[] = {u"'a'[1..2000]", u"Rep('*',2000)", u"IStr(1,2000)",
                                 u"{s}+Rep('a',400)", u"Str({n},996,2)"};
    // The Str case in the list needs {n}, so it has to be added before the loop compiles that
    // expression.
    variables.AddVariable(u"{n}"_s, erDouble, 1.0);
    for (const char16_t *expression : growing) {
        compile(QString::fromUtf16(expression));
        // Most of these start with small operands and outgrow the stack in a single operation:
        // 'a'[1..2000] pads one character to 2000. {s}+Rep('a',400) has 1000 characters, which is
        // too much once the closing 0 and the length are added.
        EXPECT_EQ(faultOf(), ExprError::ProgramFull)
            << QString::fromUtf16(expression).toStdString();
        EXPECT_LE(stack.Pos, TValueStack::Size);
    }
    // and what just fits, does
    compile(u"Rep('*',995)"_s);
    EXPECT_EQ(faultOf(), std::nullopt);
    // 995 characters plus the closing 0 and four bytes of length take 1000 bytes.
    EXPECT_EQ(stack.BottomText().size(), 995);
}

// A number followed by its operation is combined at once; that must not let the stack hold
// more than pushing the number first would.
// The notice is run state: a new run of the program (ResetRunState) shows the box again.
TEST_F(ExecFunctionTest, ANewRunShowsTheStackOverflowAgain)
{
    variables.AddVariable(u"{s}"_s, erString, QString(600, u'a'));
    compile(u"{s}+{s}"_s);
    const QString text = u"ExecFunction: Stack overflow"_s;
    EXPECT_EQ(faultOf(), ExprError::ProgramFull);
    // Faults like the run before, but without a second message, as the check below shows.
    EXPECT_EQ(faultOf(), ExprError::ProgramFull);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{text});

    ResetRunState();

    EXPECT_EQ(faultOf(), ExprError::ProgramFull);
    EXPECT_EQ(TestSupport::Responder().Texts(), (QStringList{text, text}));
}

TEST_F(ExecFunctionTest, NumberAndOperationTogetherKeepTheLimitOfAPush)
{
    // The text of 979 characters takes 984 bytes and the first number brings that to 992. Pushing
    // the second would need 1000 bytes, or 1001 with one character more.
    for (const int textLength : {979, 980}) {
        std::vector<std::uint8_t> p;
        appendText(p, std::string(size_t(textLength), 'x').c_str());
        appendNumber(p, 1); // the stack now holds textLength + 13 bytes
        appendNumber(p, 2);
        p.push_back(Token::Add);
        p.push_back(Token::End);
        // Derived from Size instead of the text length, so the expectation follows the stack if
        // its size is changed.
        if (textLength + 13 + 8 <= TValueStack::Size) {
            // No list is needed, as the program reads no variable.
            EXPECT_EQ(ExecFunction(p.data(), stack, nullptr), 0);
            EXPECT_EQ(stack.Pos, textLength + 13);
            // Copied with memcpy, so the read does not depend on how the number is aligned inside
            // the byte array.
            double top;
            std::memcpy(&top, stack.Data + stack.Pos - 8, 8);
            EXPECT_EQ(top, 3);
            EXPECT_EQ(stack.BottomText().size(), textLength);
        } else {
            EXPECT_THROW(ExecFunction(p.data(), stack, nullptr), EExecFunction) << textLength;
        }
    }
}

TEST_F(ExecFunctionTest, PreparedProgramRunsAgainOnNewValues)
{
    TVariable *a = variables.AddVariable(u"{a}"_s, erDouble, 1.0);
    TVariable *t = variables.AddVariable(u"{t}"_s, erString, u"x"_s);
    compile(u"IF({a} > 2, {t} + '!', 'klein') + Str({a} * 2 - 1, 4, 1)"_s);
    TPreparedProgram prepared;
    EXPECT_TRUE(prepared.IsEmpty());
    // Prepared once; the rows below change only the values of the variables, so nothing taken from
    // them may be kept in the prepared form.
    prepared.Prepare(program.data());
    // With {a} = 1 the condition fails and 1*2-1 in width 4 gives " 1,0", together "klein 1,0".
    // With {a} = 3 it holds, and "b!" is followed by " 5,0".
    const std::tuple<double, QString, QByteArray> rows[] = {
        {1, u"a"_s, "klein 1,0"}, {3, u"b"_s, "b! 5,0"}, {2.5, u"c"_s, "c! 4,0"}};
    for (const auto &[value, text, expected] : rows) {
        a->SetAsFloat(value);
        t->SetAsString(text);
        EXPECT_EQ(ExecPrepared(prepared, stack, &variables), 0);
        EXPECT_EQ(stack.BottomText(), expected);
    }
    prepared.Clear();
    // A cleared program runs as an empty one: it returns 0 and leaves no value, not even that of
    // the last row.
    EXPECT_EQ(ExecPrepared(prepared, stack, &variables), 0);
    EXPECT_EQ(stack.Pos, 0);
}

TEST_F(ExecFunctionTest, ComparesTextsByteByByte)
{
    struct Case
    {
        const char *s, *t;
        int kind;
        double result;
    };
    // The byte 0xE4 ranks above "z" only when bytes are compared unsigned; as a signed char it
    // would be negative and come first. Of two texts with the same beginning, the shorter is the
    // lesser.
    const Case cases[] = {
        {"abc", "abd", ckLess, 1},   {"A", "a", ckEqual, 0},     {"a", "A", ckGreater, 1},
        {"ab", "abc", ckLess, 1},    {"", "", ckEqual, 1},       {"b", "abc", ckGreaterEqual, 1},
        {"\xE4", "z", ckGreater, 1}, // code order, not the alphabet
        {"x", "x", ckUnequal, 0},    {"x", "y", ckLessEqual, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> p;
        appendText(p, c.s);
        appendText(p, c.t);
        // The kind of comparison is pushed last, on top of both texts, and one operation serves
        // all kinds.
        appendInteger(p, c.kind);
        p.push_back(Token::CompareTexts);
        p.push_back(Token::End);
        EXPECT_EQ(ExecFunction(p.data(), stack, nullptr), 0);
        EXPECT_EQ(stack.BottomNumber(), c.result) << c.s << " " << c.kind << " " << c.t;
        // Both texts and the kind are gone, and one number of 8 bytes is left.
        EXPECT_EQ(stack.Pos, 8);
    }
}

TEST_F(ExecFunctionTest, FloatingPointFaultsEndTheRun)
{
    variables.AddVariable(u"{nan}"_s, erDouble, 0.0)->SetAsFloat(kNaN);
    variables.AddVariable(u"{inf}"_s, erDouble, 0.0)->SetAsFloat(kInf);
    variables.AddVariable(u"{big}"_s, erDouble, 1e200);
    // 1e-320 is a subnormal number above 0, so 1/{tiny} is no division by zero; its quotient is
    // too large for a double.
    variables.AddVariable(u"{tiny}"_s, erDouble, 0.0)->SetAsFloat(1e-320);
    variables.AddVariable(u"{zero}"_s, erDouble, 0.0);
    struct Case
    {
        const char16_t *expression;
        bool faults;
        double result; // when it does not fault; NaN compares by isnan
    };
    // What counts is whether the operation itself goes wrong. A NaN or an infinity passes through
    // {nan}+1 and {inf}+1, but {inf}-{inf} is invalid, and comparing or rounding a NaN faults.
    // 1E300*1E8 is 1e308 and still within the range of a double, whereas 1e200 squared is not.
    // sqrt(-1) gives 1 in this language and does not fault.
    const Case cases[] = {
        {u"1/0", true, 0},
        {u"0/0", true, 0},
        {u"{n}/{zero}", true, 0},
        {u"{big}*{big}", true, 0},
        {u"1/{tiny}", true, 0},
        {u"{inf}-{inf}", true, 0},
        {u"{inf}*0", true, 0},
        {u"sqr({big})", true, 0},
        {u"sin({inf})", true, 0},
        {u"round({nan})", true, 0},
        {u"trunc({inf})", true, 0},
        {u"round(1E300)", true, 0},
        {u"AddMonth({nan},1)", true, 0},
        {u"{nan}>1", true, 0},
        {u"not({nan}=1)", true, 0},
        {u"even({inf})", true, 0},
        // what does not fault
        {u"{nan}+1", false, kNaN},
        {u"-{nan}*2", false, kNaN},
        {u"{inf}+1", false, kInf},
        {u"tan({inf})", false, 0},
        {u"sqrt(-1)", false, 1},
        {u"1E300*1E8", false, 1e300 * 1e8},
        {u"0/5", false, 0},
    };
    variables.AddVariable(u"{n}"_s, erDouble, 1.0);
    for (const Case &c : cases) {
        const QString expression = QString::fromUtf16(c.expression);
        SCOPED_TRACE(expression.toStdString());
        compile(expression);
        const std::optional<int> fault = faultOf();
        if (c.faults) {
            EXPECT_EQ(fault, ExprError::RunTimeFault);
            // After a fault there is no result to compare.
            continue;
        }
        ASSERT_EQ(fault, std::nullopt);
        // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.result))
            EXPECT_TRUE(std::isnan(stack.BottomNumber()));
        else
            EXPECT_EQ(stack.BottomNumber(), c.result);
    }
}

TEST_F(ExecFunctionTest, BitNumberThatIsNoConstantIsCheckedWhenRunning)
{
    TVariable *k = variables.AddVariable(u"{k}"_s, erDouble, 2.0);
    // The compiler refuses a constant bit number that is out of range, so a variable is needed to
    // get the check into the run.
    compile(u"BitSet(5,{k})"_s);
    // 5 is binary 101: bits 0 and 2 are set and bit 1 is not. 31.4 still counts as a valid bit,
    // while 32 and -1 return 18 with the value 0 and throw nothing.
    const std::pair<double, std::pair<int, double>> cases[] = {
        {2, {0, 1}}, {1, {0, 0}}, {0, {0, 1}}, {31.4, {0, 0}}, {32, {18, 0}}, {-1, {18, 0}},
    };
    for (const auto &[bit, expected] : cases) {
        k->SetAsFloat(bit);
        EXPECT_EQ(run(), expected.first) << bit;
        EXPECT_EQ(stack.BottomNumber(), expected.second) << bit;
    }
}

TEST_F(ExecFunctionTest, VariablePositionOutsideTheListFails)
{
    variables.AddVariable(u"{a}"_s, erDouble, 1.0);
    variables.AddVariable(u"{b}"_s, erDouble, 2.0);
    compile(u"{a}+{b}"_s);
    EXPECT_EQ(run(), 0);
    TVariablenList shorter;
    shorter.AddVariable(u"{a}"_s, erDouble, 1.0);
    // {b} is stored as position 1 and the shorter list ends at position 0. The failed lookup is an
    // EListError, not an EExecFunction, so handlers for run-time faults do not catch it.
    EXPECT_THROW(ExecFunction(program.data(), stack, &shorter), EListError);
    EXPECT_THROW(ExecFunction(program.data(), stack, nullptr), EListError);
}

TEST_F(ExecFunctionTest, ToleratesProgramsTheCompilerNeverWrites)
{
    // reserved and unknown codes are skipped
    std::vector<std::uint8_t> p = bytes({Token::Reserved, 200, 99});
    appendNumber(p, 2.5);
    p.push_back(Token::End);
    // The three codes at the front have no operands, so skipping one byte for each leads straight
    // to the number.
    EXPECT_EQ(ExecFunction(p.data(), stack, nullptr), 0);
    EXPECT_EQ(stack.BottomNumber(), 2.5);

    // operations on an empty stack read nothing outside it
    const std::vector<std::uint8_t> empty[] = {
        bytes({Token::Add, Token::End}),
        bytes({Token::Concat, Token::Cut, Token::End}),
        bytes({Token::IfText, Token::Erase, Token::Replace, Token::End}),
        bytes({Token::CompareTexts, Token::Length, Token::End}),
    };
    for (const auto &program : empty) {
        // Only two things are required here: no exception, and a stack position within the limit.
        EXPECT_NO_THROW(ExecFunction(program.data(), stack, nullptr));
        EXPECT_LE(stack.Pos, TValueStack::Size);
    }
    // an operation whose first operand is missing takes 0 for it, also right after a number
    std::vector<std::uint8_t> minus;
    appendNumber(minus, 2);
    minus.push_back(Token::Subtract);
    minus.push_back(Token::End);
    EXPECT_EQ(ExecFunction(minus.data(), stack, nullptr), 0);
    EXPECT_EQ(stack.BottomNumber(), 2);
    EXPECT_EQ(stack.Pos, 8);

    // a program that leaves more than one value: the bottom one is the result
    std::vector<std::uint8_t> two;
    appendText(two, "ab");
    appendText(two, "cd");
    two.push_back(Token::End);
    ExecFunction(two.data(), stack, nullptr);
    EXPECT_EQ(stack.BottomText(), "ab");
}

TEST_F(ExecFunctionTest, TodayAndNowInTheUserFormat)
{
    // A fixed clock makes the expected text independent of the day the test runs. The date is the
    // whole part and the time the fraction of the same number, so both are added.
    SetNowProvider([] { return EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 0); });
    compile(u"Date+'|'+Heute+'|'+Time"_s);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(stack.BottomText(), "15.03.2024|15.03.2024|09:05:07");
}
