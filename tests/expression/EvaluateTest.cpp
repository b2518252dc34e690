/*
 * Exercises TEvaluate from the outside: setting an expression compiles it against the evaluator's
 * own variable list, and each result getter runs the compiled program on the values the variables
 * hold at that moment. A variable therefore has to be in the list before the expression that names
 * it is set, while its value may change freely afterwards. Compile errors stay readable through
 * Error, ErrorPos and ErrorMsg. For a run-time fault ResultString gives an empty text and leaves
 * the code in Error, whereas ResultDouble and ResultBoolean throw EExecFunction. The last test
 * runs two evaluators in parallel threads to show that they share no state.
 */
#include "expression/Evaluate.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kEvaluateNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// --- TEvaluate ---------------------------------------------------------------------------

TEST(EvaluateTest, NewComponentIsEmpty)
{
    TEvaluate e;
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(e.ResultType(), erNone);
    EXPECT_TRUE(e.ResultString().isEmpty());
    // With no expression the numeric getter gives 0 and throws nothing, so a fresh evaluator can
    // be read without a check first.
    EXPECT_EQ(e.ResultDouble(), 0);
    EXPECT_FALSE(e.ResultBoolean());
    EXPECT_TRUE(e.ErrorMsg().isEmpty());
    // Two decimals with grouping is the default, and the expected texts of later tests such as
    // "2,00" and "4,00" rest on it.
    EXPECT_EQ(e.FormatDouble(), u"%.2n"_s);
    EXPECT_TRUE(e.VariablenTypeStrict());
    EXPECT_FALSE(e.FuncModified());
    EXPECT_EQ(e.VariablenList().Count(), 0);
}

TEST(EvaluateTest, ResultsByKindAndFormat)
{
    TEvaluate e;
    e.SetExpression(u"1/4"_s);
    EXPECT_FALSE(e.IsEmpty());
    EXPECT_EQ(e.ResultString(), u"0,25"_s);
    // The format is applied when the result is read: the same expression gives "0,2500" now,
    // without being set again.
    e.SetFormatDouble(u"%.4n"_s);
    EXPECT_EQ(e.ResultString(), u"0,2500"_s);
    // Four decimals from the format still in force, dots between the thousands and a decimal
    // comma: 1234567.891 is padded to "1.234.567,8910".
    e.SetExpression(u"1234567.891"_s);
    EXPECT_EQ(e.ResultString(), u"1.234.567,8910"_s);

    e.SetExpression(u"1=1"_s);
    // A truth value can be read in each form: "1" as text, true, and 1 as a number.
    EXPECT_EQ(e.ResultType(), erBoolean);
    EXPECT_EQ(e.ResultString(), u"1"_s);
    EXPECT_TRUE(e.ResultBoolean());
    EXPECT_EQ(e.ResultDouble(), 1);

    // a text result read as a number
    e.SetExpression(u"'12,5'+'0'"_s);
    EXPECT_EQ(e.ResultType(), erString);
    // The two literals are joined to "12,50", and that text is then read with the decimal comma,
    // which gives 12.5.
    EXPECT_EQ(e.ResultDouble(), 12.5);
    EXPECT_EQ(e.ResultAnsiString(), "12,50");
    e.SetExpression(u"'kein'"_s);
    // A text that is no number reads as 0 and false instead of raising a fault.
    EXPECT_EQ(e.ResultDouble(), 0);
    EXPECT_FALSE(e.ResultBoolean());
    e.SetExpression(u"2"_s);
    // ResultAnsiString stays empty for the numeric result 2, where it returned the joined text of
    // the string expression above.
    EXPECT_TRUE(e.ResultAnsiString().isEmpty());

    // 8-bit texts come back as they went in
    e.SetExpression(u"'Größe € ' + upper('ä')"_s);
    // The euro sign does not exist in Latin-1, so a detour through that encoding would lose it;
    // upper has to handle the umlaut as well.
    EXPECT_EQ(e.ResultString(), u"Größe € Ä"_s);
}

TEST(EvaluateTest, EveryReadRunsOnTheCurrentValues)
{
    TEvaluate e;
    // AddVariable returns the entry in the list, and the pointer is kept so that values can be
    // changed after the expression is compiled.
    TVariable *a = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 1.0);
    TVariable *s = e.VariablenList().AddVariable(u"{s}"_s, erString, u"x"_s);
    e.SetExpression(u"{a}*2"_s);
    const std::pair<double, QString> rows[] = {{1, u"2,00"_s}, {2.5, u"5,00"_s}, {-1, u"-2,00"_s}};
    for (const auto &[value, text] : rows) {
        // Only the value changes here, the expression is not set again. A result kept from an
        // earlier run would still show "2,00" when {a} is 2.5 and "5,00" is due.
        a->SetAsFloat(value);
        EXPECT_EQ(e.ResultString(), text);
        EXPECT_EQ(e.ResultDouble(), value * 2);
    }
    e.SetExpression(u"{s}+'!'"_s);
    s->SetAsString(u"Zeile 1"_s);
    EXPECT_EQ(e.ResultString(), u"Zeile 1!"_s);
    s->SetAsString(u"Zeile 2"_s);
    EXPECT_EQ(e.ResultString(), u"Zeile 2!"_s);
}

TEST(EvaluateTest, UnknownVariableMessage)
{
    TEvaluate e;
    // {x} is not in the list yet. Positions count from 1, so the error sits at the first character
    // of the text.
    e.SetExpression(u"{x}+1"_s);
    EXPECT_EQ(e.ResultType(), erError);
    EXPECT_EQ(e.Error(), 7);
    EXPECT_EQ(e.ErrorPos(), 1);
    EXPECT_EQ(e.ErrorDetail(), u"{x}+1"_s);
    // The message is put together from the code, the position, the text of the error table and the
    // detail, in that order.
    EXPECT_EQ(e.ErrorMsg(), u"7 (Pos.: 1) - Variable ist nicht bekannt - {x}+1"_s);
    // A failed compile leaves a program that starts with its end token, so there is nothing to
    // execute.
    EXPECT_EQ(e.Tokenization()[0], Token::End);
    // reading a result leaves the compile error in place
    EXPECT_TRUE(e.ResultString().isEmpty());
    // After a compile error ResultDouble answers NaN; the exception is kept for faults that happen
    // while a program runs.
    EXPECT_TRUE(std::isnan(e.ResultDouble()));
    EXPECT_FALSE(e.ResultBoolean());
    EXPECT_EQ(e.Error(), 7);

    // the same with the variable, after setting the expression again
    e.VariablenList().AddVariable(u"{x}"_s, erDouble, 2.0);
    // The text is the same as before, so the setter has to compile even when the text has not
    // changed. Now 2+1 gives 3.
    e.SetExpression(u"{x}+1"_s);
    EXPECT_EQ(e.Error(), 0);
    EXPECT_TRUE(e.ErrorMsg().isEmpty());
    EXPECT_EQ(e.ResultDouble(), 3);
}

TEST(EvaluateTest, CompileErrorsAreTracedWhenTheViewerListens)
{
    // Created before the expression is set, so that the line traced for the compile error is
    // caught.
    TraceCapture trace;
    TEvaluate e;
    e.SetExpression(u"round(2"_s);
    EXPECT_EQ(e.ResultType(), erDouble) << "an unclosed group keeps the numeric kind";
    EXPECT_EQ(e.Error(), 5);
    const auto errors = trace.OfKind(1);
    // Reading the kind and the error must add no further line. The ASSERT also protects the access
    // to errors[0] below.
    ASSERT_EQ(errors.size(), 1u);
    // An unclosed group carries no error detail, so this text ends after the dash; the expression
    // itself travels in the detail of the trace line.
    EXPECT_EQ(errors[0].text,
              u"Fehler in Rechenoperation: 5 (Pos.: 1) - Klammersetzung: \")\" zu wenig - "_s);
    EXPECT_EQ(errors[0].detail, u"round(2"_s);
    e.SetExpression(u"round(2)"_s);
    // Still one line: an expression that compiles traces nothing of kind 1.
    EXPECT_EQ(trace.OfKind(1).size(), 1u);
}

TEST(EvaluateTest, FormatDoubleRefusesWhatCannotFormatANumber)
{
    TEvaluate e;
    e.SetExpression(u"1.5"_s);
    // An integer, a text and a hexadecimal conversion, and a percent sign without one. After each
    // of them the default format has to be still in place.
    const QString bad[] = {u"%d"_s, u"%s"_s, u"%.2x"_s, u"%"_s};
    for (const QString &format : bad) {
        e.SetFormatDouble(format);
        EXPECT_EQ(e.FormatDouble(), u"%.2n"_s) << format.toStdString();
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty()) << "no message outside design";
    e.SetDesigning(true);
    // The same refused format now brings one message, because the evaluator is in design mode.
    e.SetFormatDouble(u"%d"_s);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"Ungültiger Formatstring [%d]"_s});
    // Width 8 with one decimal: "1,5" has three characters and gets five blanks in front, then the
    // literal " €" follows.
    e.SetFormatDouble(u"%8.1f €"_s);
    EXPECT_EQ(e.ResultString(), u"     1,5 €"_s);
}

TEST(EvaluateTest, FixedKind)
{
    TEvaluate e;
    e.SetResultType(erString);
    // Fixing a kind marks the function as modified until the next expression is set.
    EXPECT_TRUE(e.FuncModified());
    e.SetExpression(u"42"_s);
    EXPECT_FALSE(e.FuncModified());
    EXPECT_EQ(e.ResultType(), erString);
    // With the kind fixed to text, 42 is not retried as a number: the error is 6 and the kind
    // remains erString instead of becoming erError.
    EXPECT_EQ(e.Error(), 6);

    e.SetResultType(erDouble);
    e.SetExpression(u"1<2"_s);
    EXPECT_EQ(e.Error(), 13);
    EXPECT_EQ(e.ResultType(), erDouble);

    // detection again; Tokenize keeps the detected kind, a new expression detects anew
    e.SetResultType(erNone);
    e.SetExpression(u"1<2"_s);
    EXPECT_EQ(e.ResultType(), erBoolean);
    e.Tokenize();
    EXPECT_EQ(e.ResultType(), erBoolean);
    EXPECT_TRUE(e.ResultBoolean());
    // If Tokenize had turned the detected erBoolean into a fixed kind, this text literal could not
    // come out as erString.
    e.SetExpression(u"'a'"_s);
    EXPECT_EQ(e.ResultType(), erString);
    // a blank text is of no kind, whatever was fixed
    e.SetResultType(erDouble);
    e.SetExpression(u" "_s);
    EXPECT_EQ(e.ResultType(), erNone);
    EXPECT_TRUE(e.IsEmpty());
}

TEST(EvaluateTest, BlankExpressionDoesNotRunTheProgramBefore)
{
    TEvaluate e;
    e.SetExpression(u"2*3"_s);
    EXPECT_EQ(e.ResultDouble(), 6);
    // The blank text has to clear the program of 2*3, otherwise the next read would still give 6.
    e.SetExpression(QString());
    EXPECT_EQ(e.ResultDouble(), 0);
    EXPECT_TRUE(e.ResultString().isEmpty());
    EXPECT_EQ(e.Error(), 0);
}

TEST(EvaluateTest, DivisionByZero)
{
    TEvaluate e;
    TVariable *d = e.VariablenList().AddVariable(u"{d}"_s, erDouble, 0.0);
    e.SetExpression(u"1/{d}"_s);
    // Compiling does not evaluate, so the zero divisor shows up only when a result is read.
    EXPECT_EQ(e.Error(), 0);
    EXPECT_TRUE(e.ResultString().isEmpty());
    EXPECT_EQ(e.Error(), 1);
    // The position is 0 because a run-time fault has no place in the text.
    EXPECT_EQ(e.ErrorMsg(),
              u"1 (Pos.: 0) - Laufzeitfehler: Division durch 0, negative Wurzel  - "_s);
    try {
        e.ResultDouble();
        ADD_FAILURE() << "no exception";
    } catch (const EExecFunction &x) {
        EXPECT_EQ(x.Code(), 1);
    }
    EXPECT_THROW(e.ResultBoolean(), EExecFunction);
    EXPECT_EQ(e.Error(), 1);
    // the next row divides by something again
    d->SetAsFloat(4);
    // A run that succeeds clears the error of the run before: 1/4 gives "0,25" and Error is 0,
    // without setting the expression again.
    EXPECT_EQ(e.ResultString(), u"0,25"_s);
    EXPECT_EQ(e.Error(), 0);

    // in a condition too
    e.SetExpression(u"1/{d} > 0"_s);
    d->SetAsFloat(0);
    // The division faults before the comparison is reached, so neither "0" nor "1" comes out.
    EXPECT_EQ(e.ResultString(), QString());
    EXPECT_EQ(e.Error(), 1);
}

TEST(EvaluateTest, StackOverflowIsErrorNineteenWithOneMessage)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{s}"_s, erString, QString(600, u'a'));
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 3.0);
    e.SetExpression(u"Length({s} + {s}) + {n}"_s);
    // The length of {s} is known only when the program runs, so the compile succeeds although two
    // texts of 600 characters exceed the value stack.
    ASSERT_EQ(e.Error(), 0);
    // Three rows with two reads each make six failing runs; every one reports 19, but the message
    // appears once.
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(e.ResultString().isEmpty());
        EXPECT_EQ(e.Error(), 19);
        EXPECT_THROW(e.ResultDouble(), EExecFunction);
    }
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"ExecFunction: Stack overflow"_s});
    // a shorter text fits again
    e.VariablenList().Items(0)->SetAsString(QString(400, u'a'));
    // Item 0 is {s}, the first variable added. Twice 400 characters fit, and 800 + 3 gives 803.
    EXPECT_EQ(e.ResultDouble(), 803);
    EXPECT_EQ(e.Error(), 0);
}

TEST(EvaluateTest, NotANumberShowsAsNAN)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 0.0)->SetAsFloat(kEvaluateNaN);
    e.SetExpression(u"{n}*2"_s);
    // Multiplying a NaN that was put in is no fault: the text form is "NAN" and Error stays 0. As
    // a truth value it counts as false.
    EXPECT_EQ(e.ResultString(), u"NAN"_s);
    EXPECT_EQ(e.Error(), 0);
    EXPECT_TRUE(std::isnan(e.ResultDouble()));
    EXPECT_FALSE(e.ResultBoolean());
}

TEST(EvaluateTest, InvalidVariableGivesTwentyAfterEveryRead)
{
    TEvaluate e;
    TVariable *a = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 3.0);
    e.SetExpression(u"{a}+1"_s);
    a->SetInvalid(true);
    // An undefined variable is computed with all the same, 3+1 gives "4,00"; error 20 only reports
    // that one was read.
    EXPECT_EQ(e.ResultString(), u"4,00"_s);
    EXPECT_EQ(e.Error(), 20);
    EXPECT_EQ(e.ResultDouble(), 4);
    EXPECT_EQ(e.Error(), 20);
    EXPECT_EQ(e.ErrorMsg(), u"20 (Pos.: 0) - Wert einer Variable ist undefiniert - "_s);
    a->SetInvalid(false);
    // 4 is not 0 and so reads as true. The 20 disappears with the first run after the variable is
    // valid again.
    EXPECT_TRUE(e.ResultBoolean());
    EXPECT_EQ(e.Error(), 0);
}

TEST(EvaluateTest, StrictTyping)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 5.0);
    e.VariablenList().AddVariable(u"{s}"_s, erString, u"7"_s);
    e.VariablenList().AddVariable(u"{b}"_s, erBoolean, true);
    // Joining a text with a numeric variable is refused under strict typing, which leaves no kind
    // that fits.
    e.SetExpression(u"'Nr. '+{n}"_s);
    EXPECT_EQ(e.ResultType(), erError);

    // without strict typing any known variable counts, with the form of the grammar
    e.SetVariablenTypeStrict(false);
    // Each variable is converted to what its place needs: 5 becomes "5,00" in the default format,
    // the text "7" becomes the number 7, true becomes 1, and a number other than 0 counts as true
    // in a condition.
    const std::pair<const char16_t *, QString> cases[] = {
        {u"'Nr. '+{n}", u"Nr. 5,00"_s},
        {u"{s}*2", u"14,00"_s},
        {u"{b}+1", u"2,00"_s},
        {u"{n} & {b}", u"1"_s},
    };
    for (const auto &[expression, result] : cases) {
        e.SetExpression(QString::fromUtf16(expression));
        EXPECT_EQ(e.Error(), 0) << e.ErrorMsg().toStdString();
        EXPECT_EQ(e.ResultString(), result) << QString::fromUtf16(expression).toStdString();
    }
}

TEST(EvaluateTest, OwnerFreesTheEvaluatorAndPropertiesReachIt)
{
    QPointer<TEvaluate> e;
    {
        QObject owner;
        e = new TEvaluate(&owner);
        // setProperty returns true only for a property the class declares; a misspelled name would
        // create a dynamic property and return false.
        EXPECT_TRUE(e->setProperty("Expression", u"3*3"_s));
        EXPECT_EQ(e->ResultDouble(), 9);
        EXPECT_TRUE(e->setProperty("FormatDouble", u"%.1n"_s));
        EXPECT_EQ(e->ResultString(), u"9,0"_s);
        EXPECT_TRUE(e->setProperty("VariablenTypeStrict", false));
        EXPECT_FALSE(e->VariablenTypeStrict());
        EXPECT_FALSE(e->property("FuncModified").toBool());
    }
    // Leaving the block destroyed the owner and with it its child, and QPointer turns null when
    // its object is deleted.
    EXPECT_TRUE(e.isNull());
}

// Two evaluators compile and run at the same time, each in its own thread; any state
// shared between them would mix up kinds, errors, positions or results.
TEST(EvaluateTest, EvaluatorsInTwoThreadsDoNotDisturbEachOther)
{
    // Kind, error and position are written down in the table, whereas result is filled by a run in
    // a single thread before the parallel part starts.
    struct Job
    {
        QString expression;
        TExpressionResults kind;
        int error;
        int position;
        QString result;
    };
    const std::vector<Job> jobs[2] = {
        {
            {u"({a}*1.19 - {b}) / ({c} + 2) + round({d})"_s, erDouble, 0, 0, QString()},
            {u"'abc'[2..5] + {t}"_s, erString, 0, 0, QString()},
            {u"   {q} + 1"_s, erError, 7, 4, QString()},
            {u"Str({a}, 12, 3)"_s, erString, 0, 0, QString()},
        },
        {
            {u"{a} >= {b} & In('b', {t}) \\ false"_s, erBoolean, 0, 0, QString()},
            {u"round(2"_s, erDouble, 5, 1, QString()},
            {u"Replace({t}, 'x', 'y') + Rep('-', 3)"_s, erString, 0, 0, QString()},
            {u"AddMonth(202011, {c})"_s, erDouble, 0, 0, QString()},
        },
    };
    // what each job gives when run alone
    auto fill = [](TEvaluate &e) {
        e.VariablenList().AddVariable(u"{a}"_s, erDouble, 100.0);
        e.VariablenList().AddVariable(u"{b}"_s, erDouble, 19.0);
        e.VariablenList().AddVariable(u"{c}"_s, erDouble, 14.0);
        e.VariablenList().AddVariable(u"{d}"_s, erDouble, 2.5);
        e.VariablenList().AddVariable(u"{t}"_s, erString, u"xbx"_s);
    };
    std::vector<Job> expected[2] = {jobs[0], jobs[1]};
    for (auto &list : expected) {
        for (Job &job : list) {
            TEvaluate e;
            fill(e);
            e.SetExpression(job.expression);
            job.result = e.ResultString();
        }
    }
    // Worked out by hand so that the reference values are checked too: (100*1.19-19)/(14+2) is
    // 6.25, and round(2.5) gives the even neighbour 2, together 8.25.
    EXPECT_EQ(expected[0][0].result, u"8,25"_s);
    EXPECT_EQ(expected[1][2].result, u"yby---"_s);

    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    auto worker = [&](int which) {
        TEvaluate e;
        fill(e);
        // Both threads wait here until go is set, so that neither finishes its rounds before the
        // other has started.
        while (!go)
            std::this_thread::yield();
        for (int round = 0; round < 2000; ++round) {
            for (const Job &job : expected[which]) {
                e.SetExpression(job.expression);
                // Error is compared before ResultString is called, because reading a result runs
                // the program and may change the error.
                if (e.ResultType() != job.kind || e.Error() != job.error ||
                    e.ErrorPos() != job.position || e.ResultString() != job.result)
                    ++mismatches;
            }
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    go = true;
    // Both joins come before the counter is read and before the locals that the workers use by
    // reference go out of scope.
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}
