/*
 * Pins down how expressions are compiled and run, and how named variables feed them. A
 * TVariablenList holds TVariable objects, which keep a number, a truth value and a text side by
 * side. TEvaluate compiles a text in SetExpression against its own list, and the reading calls
 * then run the program on the values the variables hold at that moment. Compile errors are
 * therefore there right after SetExpression, while run-time errors show in Error() only once a
 * result was read, so the order of set, read and check matters. Numbers appear in German form,
 * with a comma for decimals and dots for thousands.
 */
#include "reportengine/Evaluate.h"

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

// Marks a case whose number has to be NaN. NaN is unequal even to itself, so such cases are
// checked with std::isnan and not by comparing.
constexpr double kEvaluateNaN = std::numeric_limits<double>::quiet_NaN();

// The blanks and the tab around the name have to be gone once AddVariable has stored it.
const QString kPaddedName = u"  {a}\t"_s;
// The TVariable constructor adds the closing bracket that is missing here.
const QString kUnclosedName = u"{Betrag"_s;

} // namespace

// --- TVariable and TVariablenList --------------------------------------------------------

TEST(VariablenListTest, FindsByNameIgnoringCaseAndByType)
{
    // FindVariable returns positions, and these follow the order of adding: {Betrag} is 0, {Text}
    // 1 and {Über} 2.
    TVariablenList list;
    list.AddVariable(u"{Betrag}"_s, erDouble, 1.0);
    list.AddVariable(u"{Text}"_s, erString, u"x"_s);
    list.AddVariable(u"{Über}"_s, erDouble, 1.0);
    // erNone as the wanted type matches a variable of any type; another type has to fit as well,
    // or the result is -1 although the name exists.
    EXPECT_EQ(list.FindVariable(u"{BETRAG}"_s, erNone), 0);
    EXPECT_EQ(list.FindVariable(u"{betrag}"_s, erDouble), 0);
    EXPECT_EQ(list.FindVariable(u"{Betrag}"_s, erString), -1);
    EXPECT_EQ(list.FindVariable(u"{text}"_s, erString), 1);
    // only a-z fold; other letters compare as written
    EXPECT_EQ(list.FindVariable(u"{Über}"_s, erNone), 2);
    EXPECT_EQ(list.FindVariable(u"{über}"_s, erNone), -1);
    // The brackets belong to the name, so the bare word finds nothing.
    EXPECT_EQ(list.FindVariable(u"Betrag"_s, erNone), -1);
}

// One list goes through adding, deleting, reuse, renaming and clearing. The expected positions and
// counts build on the steps before, so a step put in between shifts the numbers that follow.
TEST(VariablenListTest, AddingFindsReusesOrAppends)
{
    TVariablenList list;
    TVariable *a = list.AddVariable(kPaddedName);
    EXPECT_EQ(a->Name(), u"{a}"_s);
    EXPECT_EQ(a->Typ(), erNone);
    // {A} finds the untyped {a} and gives it the type and value of this call, so no second
    // variable appears.
    EXPECT_EQ(list.AddVariable(u"{A}"_s, erString, u"t"_s), a) << "any type is the same name";
    EXPECT_EQ(a->Typ(), erString);
    TVariable *b = list.AddVariable(u"{b}"_s);
    list.AddVariable(u"{c}"_s);
    // These four fields are set to see what outlives the deletion: name, type and value are reset,
    // the four come back with the next name in the slot.
    b->SetExpression(u"1+1"_s);
    b->SetObjectID(u"feld"_s);
    b->SetTag(7);
    b->SetInvalid(true);

    // deleting leaves a free slot: positions stay, the count of active ones drops
    list.DeleteVariable(u" {B} "_s);
    // An assertion, because the steps below count on exactly three slots.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.CountActive(), 2);
    EXPECT_TRUE(b->Deleted());
    EXPECT_EQ(b->Name(), u"#"_s);
    EXPECT_EQ(b->Typ(), erNone);
    EXPECT_EQ(b->AsFloat(), 0);
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_TRUE(b->AsString().isEmpty());
    EXPECT_EQ(list.FindVariable(u"{c}"_s, erNone), 2);

    // the next new name takes the slot and keeps what the caller put there
    TVariable *d = list.AddVariable(u"{d}"_s);
    // The same object is reused, not just its position. A pointer kept from before the deletion
    // now shows the new variable.
    EXPECT_EQ(d, b);
    EXPECT_EQ(list.IndexOf(d), 1);
    EXPECT_EQ(d->Typ(), erNone);
    EXPECT_EQ(d->Expression(), u"1+1"_s);
    EXPECT_EQ(d->ObjectID(), u"feld"_s);
    EXPECT_EQ(d->Tag(), 7);
    EXPECT_TRUE(d->Invalid());
    EXPECT_EQ(list.CountActive(), 3);
    TVariable *e = list.AddVariable(u"{e}"_s);
    // No free slot is left, so the new variable goes to the end.
    EXPECT_EQ(list.IndexOf(e), 3);

    // The old name is searched without regard to case, the new one is stored as written, and the
    // position stays.
    EXPECT_EQ(list.RenameVariable(u"{C}"_s, u"{Neu}"_s), 2);
    EXPECT_EQ(list.Items(2)->Name(), u"{Neu}"_s);
    // A name that is not there gives -1 here and is passed over by DeleteVariable, so {a}, {d},
    // {Neu} and {e} remain active.
    EXPECT_EQ(list.RenameVariable(u"{fehlt}"_s, u"{x}"_s), -1);
    list.DeleteVariable(u"{fehlt}"_s);
    EXPECT_EQ(list.CountActive(), 4);
    // a variable the caller made is the list's from now on
    TVariable *own = list.Add(std::make_unique<TVariable>(u"{Eigen}"_s));
    EXPECT_EQ(list.FindVariable(u"{eigen}"_s, erNone), 4);
    EXPECT_EQ(list.Items(4), own);
    // Valid positions run from 0 to Count() - 1, here 0 to 4; anything beyond throws instead of
    // returning null.
    EXPECT_THROW(list.Items(5), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_EQ(list.RowIndex(), -65536);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(VariablenListTest, TypedValuesFillAllThreeForms)
{
    TVariablenList list;
    struct Case
    {
        TExpressionResults typ;
        QVariant value;
        double asFloat;
        bool asBoolean;
        QString asString;
    };
    // A number as good as zero is false: 0.00000005 stays in AsFloat but gives false and the text
    // 0,00. A text added this way is false even when it reads as a number, and the dot in 1.234,5
    // counts as thousands mark, which gives 1234.5.
    const Case cases[] = {
        {erDouble, 1234.5, 1234.5, true, u"1234,50"_s},
        {erDouble, 0.00000005, 0.00000005, false, u"0,00"_s},
        {erDouble, -0.5, -0.5, true, u"-0,50"_s},
        {erDouble, u"2,5"_s, 2.5, true, u"2,50"_s},
        {erString, u"keine Zahl"_s, 0, false, u"keine Zahl"_s},
        {erString, u"1.234,5"_s, 1234.5, false, u"1.234,5"_s},
        {erString, 2.5, 2.5, false, u"2,5"_s},
        {erBoolean, true, 1, true, u"1"_s},
        {erBoolean, 0, 0, false, u"0"_s},
        {erBoolean, u"True"_s, 1, true, u"1"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        // The cases share the variable {v}, so each one also has to replace what the case before
        // left in the three forms.
        TVariable *v = list.AddVariable(u"{v}"_s, c.typ, c.value);
        EXPECT_EQ(v->Typ(), c.typ);
        EXPECT_DOUBLE_EQ(v->AsFloat(), c.asFloat);
        EXPECT_EQ(v->AsBoolean(), c.asBoolean);
        EXPECT_EQ(v->AsString(), c.asString);
    }
    // erNone names the variable and sets nothing; erError is no type
    TVariable *v = list.AddVariable(u"{v}"_s, erNone, 99);
    // The value is still that of the last case, where "True" became 1; the 99 was ignored.
    EXPECT_EQ(v->AsString(), u"1"_s);
    v->SetTyp(erError);
    EXPECT_EQ(v->Typ(), erBoolean);
    // A text that is no number throws when the type is erDouble, while the erString case above
    // quietly reads it as 0.
    EXPECT_THROW(list.AddVariable(u"{w}"_s, erDouble, u"abc"_s), EConvertError);
}

TEST(VariablenListTest, NamesAndBrackets)
{
    TVariable v(kUnclosedName);
    EXPECT_EQ(v.Name(), u"{Betrag}"_s);
    // Only one outer pair of brackets is taken off, so {{x}} gives {x}. Brackets are added only
    // where they are missing, and {} leaves an empty name.
    const std::tuple<QString, QString, QString> cases[] = {
        {u"{Betrag}"_s, u"Betrag"_s, u"{Betrag}"_s},
        {u"Betrag"_s, u"Betrag"_s, u"{Betrag}"_s},
        {u"{{x}}"_s, u"{x}"_s, u"{{x}}"_s},
        {u"{}"_s, QString(), u"{}"_s},
    };
    for (const auto &[name, without, with] : cases) {
        v.SetName(name);
        EXPECT_EQ(v.Name_NoBrackets(), without) << name.toStdString();
        EXPECT_EQ(v.Name_WithBrackets(), with) << name.toStdString();
    }
}

TEST(VariablenListTest, TextReplace)
{
    // Replacement goes through the list from first to last and puts each value into the text as it
    // stands by then. The order of adding therefore decides whether a name inside a value is
    // replaced too.
    TVariablenList list;
    list.AddVariable(u"{a}"_s, erString, u"12"_s);
    list.AddVariable(u"{b}"_s, erDouble, 3.5);
    list.AddVariable(u"{Leer}"_s);
    EXPECT_EQ(list.TextReplace(u"Summe {a}"_s), u"Summe 12"_s);
    // names are found as written
    EXPECT_EQ(list.TextReplace(u"{a}+{b}={A}{Leer}!"_s), u"12+3,50={A}!"_s);
    // no rescanning: a value that names another variable stays as it is
    list.AddVariable(u"{c}"_s, erString, u"{d}"_s);
    list.AddVariable(u"{d}"_s, erString, u"x"_s);
    // {c} turns the text into {d}, and {d}, whose turn is still to come, turns that into x.
    EXPECT_EQ(list.TextReplace(u"{c}"_s), u"x"_s) << "{d} comes later in the list";
    list.AddVariable(u"{e}"_s, erString, u"{a}"_s);
    // The turn of {a} is over when {e} brings its name into the text, so it stays.
    EXPECT_EQ(list.TextReplace(u"{e}"_s), u"{a}"_s) << "{a} came earlier";
    // a value holding its own name would not end
    list.AddVariable(u"{f}"_s, erString, u"<{f}>"_s);
    // Replacing {f} gives <{f}>, then <<{f}>> and so on; an exception ends this.
    EXPECT_THROW(list.TextReplace(u"{f}"_s), EConvertError);
}

TEST(VariablenListTest, ExpressionsDefineValues)
{
    TVariablenList list;
    struct Case
    {
        const char16_t *expression;
        TExpressionResults typ;
        QString asString;
        double asFloat;
        bool asBoolean;
    };
    // The type of the variable follows from the expression. 1/0 is still a number, but with NaN
    // and an empty text, while an expression that does not compile gives erError. The text '12,5'
    // counts as true here, unlike a text value handed to AddVariable.
    const Case cases[] = {
        {u"2*3", erDouble, u"6,00"_s, 6, true},
        {u"'12,5'", erString, u"12,5"_s, 12.5, true},
        {u"1=2", erBoolean, u"0"_s, 0, false},
        {u"1/0", erDouble, QString(), kEvaluateNaN, false},
        {u"{a}+1", erError, QString(), kEvaluateNaN,
         false}, // no variables in a variable's expression
        {u"", erNone, QString(), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.expression).toStdString());
        TVariable *v = list.SetExpression(u"{v}"_s, QString::fromUtf16(c.expression));
        EXPECT_EQ(v->Typ(), c.typ);
        EXPECT_EQ(v->AsString(), c.asString);
        if (std::isnan(c.asFloat))
            EXPECT_TRUE(std::isnan(v->AsFloat()));
        else
            EXPECT_DOUBLE_EQ(v->AsFloat(), c.asFloat);
        EXPECT_EQ(v->AsBoolean(), c.asBoolean);
    }
    // the same text again does not evaluate again; RefreshValues does
    TVariable *v = list.SetExpression(u"{v}"_s, u"2*3"_s);
    // The 1 is a marker: it survives when the equal text is skipped and gives way to 6 when the
    // expression is run again.
    v->SetAsFloat(1);
    list.SetExpression(u"{v}"_s, u"2*3"_s);
    EXPECT_EQ(v->AsFloat(), 1);
    list.RefreshValues();
    EXPECT_EQ(v->AsFloat(), 6);
}

TEST(VariablenListTest, AssignCopiesEveryVariableInPlace)
{
    TVariablenList source;
    source.AddVariable(u"{a}"_s, erDouble, 1.0)->SetInvalid(true);
    source.AddVariable(u"{gone}"_s, erDouble, 2.0);
    source.AddVariable(u"{gone2}"_s, erDouble, 2.0);
    source.AddVariable(u"{b}"_s, erString, u"x"_s)->SetTag(3);
    source.SetExpression(u"{c}"_s, u"4*2"_s);
    // Two neighbouring slots are freed so that the copy has to carry them along. If it left them
    // out, {b} would move from position 3 to 1.
    source.DeleteVariable(u"{gone}"_s);
    source.DeleteVariable(u"{gone2}"_s);

    TVariablenList copy;
    // Assign has to drop what the target held before; the equal counts below would not come out
    // otherwise.
    copy.AddVariable(u"{alt}"_s);
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), source.Count());
    for (int i = 0; i < source.Count(); ++i)
        EXPECT_EQ(copy.Items(i)->Name(), source.Items(i)->Name()) << i;
    EXPECT_EQ(copy.FindVariable(u"{b}"_s, erString), 3);
    EXPECT_EQ(copy.Items(3)->AsString(), u"x"_s);
    EXPECT_EQ(copy.Items(3)->Tag(), 0) << "Tag is not copied";
    EXPECT_FALSE(copy.Items(0)->Invalid()) << "Invalid is not copied";
    EXPECT_EQ(copy.Items(4)->Expression(), u"4*2"_s);
    // The value of {c} comes along with its expression, so 4*2 reads as 8 without RefreshValues.
    EXPECT_EQ(copy.Items(4)->AsFloat(), 8);

    // a program compiled against the source runs against the copy
    TEvaluate e;
    e.VariablenList().Assign(source);
    // Names are resolved in the evaluator's own list, which now holds {c} = 8 and {a} = 1, hence
    // 9.
    e.SetExpression(u"{c}+{a}"_s);
    EXPECT_EQ(e.ResultDouble(), 9);
    // Assigning a list to itself must leave it whole. Clearing the target first would empty the
    // source as well.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), source.Count());
}

// --- TEvaluate ---------------------------------------------------------------------------

TEST(EvaluateTest, NewComponentIsEmpty)
{
    // Reading results before any expression is set is allowed: it gives empty values and no
    // exception.
    TEvaluate e;
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(e.ResultType(), erNone);
    EXPECT_TRUE(e.ResultString().isEmpty());
    EXPECT_EQ(e.ResultDouble(), 0);
    EXPECT_FALSE(e.ResultBoolean());
    EXPECT_TRUE(e.ErrorMsg().isEmpty());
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
    // The format is applied when the text is read, so a new one takes effect without setting the
    // expression again.
    e.SetFormatDouble(u"%.4n"_s);
    EXPECT_EQ(e.ResultString(), u"0,2500"_s);
    e.SetExpression(u"1234567.891"_s);
    EXPECT_EQ(e.ResultString(), u"1.234.567,8910"_s);

    e.SetExpression(u"1=1"_s);
    EXPECT_EQ(e.ResultType(), erBoolean);
    EXPECT_EQ(e.ResultString(), u"1"_s);
    EXPECT_TRUE(e.ResultBoolean());
    // A truth value read as a number is 1 or 0.
    EXPECT_EQ(e.ResultDouble(), 1);

    // a text result read as a number
    e.SetExpression(u"'12,5'+'0'"_s);
    EXPECT_EQ(e.ResultType(), erString);
    EXPECT_EQ(e.ResultDouble(), 12.5);
    // ResultAnsiString gives the text as the program built it, '12,5' + '0', not a number
    // formatted anew.
    EXPECT_EQ(e.ResultAnsiString(), "12,50");
    e.SetExpression(u"'kein'"_s);
    EXPECT_EQ(e.ResultDouble(), 0);
    EXPECT_FALSE(e.ResultBoolean());
    e.SetExpression(u"2"_s);
    // A numeric result has no such text, and nothing of an earlier text result may show up here.
    EXPECT_TRUE(e.ResultAnsiString().isEmpty());

    // 8-bit texts come back as they went in
    e.SetExpression(u"'Größe € ' + upper('ä')"_s);
    EXPECT_EQ(e.ResultString(), u"Größe € Ä"_s);
}

TEST(EvaluateTest, EveryReadRunsOnTheCurrentValues)
{
    TEvaluate e;
    // The pointers stay valid while the list keeps the variables, so a caller can change values
    // row by row and leave the compiled expression alone.
    TVariable *a = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 1.0);
    TVariable *s = e.VariablenList().AddVariable(u"{s}"_s, erString, u"x"_s);
    e.SetExpression(u"{a}*2"_s);
    const std::pair<double, QString> rows[] = {{1, u"2,00"_s}, {2.5, u"5,00"_s}, {-1, u"-2,00"_s}};
    for (const auto &[value, text] : rows) {
        a->SetAsFloat(value);
        EXPECT_EQ(e.ResultString(), text);
        EXPECT_EQ(e.ResultDouble(), value * 2);
    }
    e.SetExpression(u"{s}+'!'"_s);
    s->SetAsString(u"Zeile 1"_s);
    EXPECT_EQ(e.ResultString(), u"Zeile 1!"_s);
    // Only the variable changes between the two reads; a result kept from the first would still
    // say Zeile 1.
    s->SetAsString(u"Zeile 2"_s);
    EXPECT_EQ(e.ResultString(), u"Zeile 2!"_s);
}

TEST(EvaluateTest, UnknownVariableMessage)
{
    TEvaluate e;
    e.SetExpression(u"{x}+1"_s);
    EXPECT_EQ(e.ResultType(), erError);
    EXPECT_EQ(e.Error(), 7);
    // Positions count from 1, so this is the first character. ErrorMsg joins number, position,
    // text and detail.
    EXPECT_EQ(e.ErrorPos(), 1);
    EXPECT_EQ(e.ErrorDetail(), u"{x}+1"_s);
    EXPECT_EQ(e.ErrorMsg(), u"7 (Pos.: 1) - Variable ist nicht bekannt - {x}+1"_s);
    // After a failed compile the program starts with the end token, so reading a result has
    // nothing to run.
    EXPECT_EQ(e.Tokenization()[0], Token::End);
    // reading a result leaves the compile error in place
    EXPECT_TRUE(e.ResultString().isEmpty());
    // A compile error gives NaN, whereas a run-time error makes ResultDouble throw.
    EXPECT_TRUE(std::isnan(e.ResultDouble()));
    EXPECT_FALSE(e.ResultBoolean());
    EXPECT_EQ(e.Error(), 7);

    // the same with the variable, after setting the expression again
    e.VariablenList().AddVariable(u"{x}"_s, erDouble, 2.0);
    // Setting the same text compiles it again, unlike SetExpression of the variable list, which
    // skips an unchanged text.
    e.SetExpression(u"{x}+1"_s);
    EXPECT_EQ(e.Error(), 0);
    EXPECT_TRUE(e.ErrorMsg().isEmpty());
    EXPECT_EQ(e.ResultDouble(), 3);
}

TEST(EvaluateTest, CompileErrorsAreTracedWhenTheViewerListens)
{
    // The capture has to exist before the expression is set, since the error is traced during
    // compiling.
    TraceCapture trace;
    TEvaluate e;
    e.SetExpression(u"round(2"_s);
    EXPECT_EQ(e.ResultType(), erDouble) << "an unclosed group keeps the numeric kind";
    EXPECT_EQ(e.Error(), 5);
    const auto errors = trace.OfKind(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              u"Fehler in Rechenoperation: 5 (Pos.: 1) - Klammersetzung: \")\" zu wenig - "_s);
    EXPECT_EQ(errors[0].detail, u"round(2"_s);
    e.SetExpression(u"round(2)"_s);
    // The count is still 1 because an expression without error traces nothing.
    EXPECT_EQ(trace.OfKind(1).size(), 1u);
}

TEST(EvaluateTest, FormatDoubleRefusesWhatCannotFormatANumber)
{
    TEvaluate e;
    e.SetExpression(u"1.5"_s);
    // Formats for whole numbers, for texts, with an unsuitable letter and without any letter:
    // after each of them the format reads %.2n.
    const QString bad[] = {u"%d"_s, u"%s"_s, u"%.2x"_s, u"%"_s};
    for (const QString &format : bad) {
        e.SetFormatDouble(format);
        EXPECT_EQ(e.FormatDouble(), u"%.2n"_s) << format.toStdString();
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty()) << "no message outside design";
    // The user sees a message only in design mode; otherwise a bad format is turned down in
    // silence.
    e.SetDesigning(true);
    e.SetFormatDouble(u"%d"_s);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"Ungültiger Formatstring [%d]"_s});
    e.SetFormatDouble(u"%8.1f €"_s);
    // Width 8 covers the number alone: five blanks and 1,5, then the rest of the format.
    EXPECT_EQ(e.ResultString(), u"     1,5 €"_s);
}

TEST(EvaluateTest, FixedKind)
{
    TEvaluate e;
    e.SetResultType(erString);
    // A fixed kind takes effect with the next SetExpression; until then FuncModified reports the
    // change.
    EXPECT_TRUE(e.FuncModified());
    e.SetExpression(u"42"_s);
    EXPECT_FALSE(e.FuncModified());
    EXPECT_EQ(e.ResultType(), erString);
    // A number where a text is demanded is error 6, a condition where a number is demanded is
    // error 13. The fixed kind stays in both cases.
    EXPECT_EQ(e.Error(), 6);

    e.SetResultType(erDouble);
    e.SetExpression(u"1<2"_s);
    EXPECT_EQ(e.Error(), 13);
    EXPECT_EQ(e.ResultType(), erDouble);

    // detection again; Tokenize keeps the detected kind, a new expression detects anew
    e.SetResultType(erNone);
    // erNone as the fixed kind switches back to finding the kind from the expression.
    e.SetExpression(u"1<2"_s);
    EXPECT_EQ(e.ResultType(), erBoolean);
    e.Tokenize();
    EXPECT_EQ(e.ResultType(), erBoolean);
    EXPECT_TRUE(e.ResultBoolean());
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
    // The 6 from before must not come back, and an empty expression is no error.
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
    // Compiling does not look at values, so the zero is noticed only when a result is read.
    EXPECT_EQ(e.Error(), 0);
    // ResultString reports a run-time error through an empty text and Error(); ResultDouble and
    // ResultBoolean throw.
    EXPECT_TRUE(e.ResultString().isEmpty());
    EXPECT_EQ(e.Error(), 1);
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
    EXPECT_EQ(e.ResultString(), u"0,25"_s);
    EXPECT_EQ(e.Error(), 0);

    // in a condition too
    e.SetExpression(u"1/{d} > 0"_s);
    // The value is changed after compiling, and the next read has to meet the zero.
    d->SetAsFloat(0);
    EXPECT_EQ(e.ResultString(), QString());
    EXPECT_EQ(e.Error(), 1);
}

TEST(EvaluateTest, StackOverflowIsErrorNineteenWithOneMessage)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{s}"_s, erString, QString(600, u'a'));
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 3.0);
    // Joining two texts of 600 characters is too much for the stack, two of 400 fit. This depends
    // on the values, so compiling reports nothing.
    e.SetExpression(u"Length({s} + {s}) + {n}"_s);
    ASSERT_EQ(e.Error(), 0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(e.ResultString().isEmpty());
        EXPECT_EQ(e.Error(), 19);
        EXPECT_THROW(e.ResultDouble(), EExecFunction);
    }
    // Six reads failed, yet there is one message: repeated rows must not flood the user.
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{u"ExecFunction: Stack overflow"_s});
    // a shorter text fits again
    e.VariablenList().Items(0)->SetAsString(QString(400, u'a'));
    // Twice 400 characters plus {n} = 3 makes 803, and the good run clears the error.
    EXPECT_EQ(e.ResultDouble(), 803);
    EXPECT_EQ(e.Error(), 0);
}

TEST(EvaluateTest, NotANumberShowsAsNAN)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 0.0)->SetAsFloat(kEvaluateNaN);
    e.SetExpression(u"{n}*2"_s);
    // NaN coming from a variable is a value and no error, in contrast to a division by zero.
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
    // Error 20 works as a warning: the stored 3 is still used and gives 4, but reading sets the
    // error again until the mark is taken away.
    a->SetInvalid(true);
    EXPECT_EQ(e.ResultString(), u"4,00"_s);
    EXPECT_EQ(e.Error(), 20);
    EXPECT_EQ(e.ResultDouble(), 4);
    EXPECT_EQ(e.Error(), 20);
    EXPECT_EQ(e.ErrorMsg(), u"20 (Pos.: 0) - Wert einer Variable ist undefiniert - "_s);
    a->SetInvalid(false);
    EXPECT_TRUE(e.ResultBoolean());
    EXPECT_EQ(e.Error(), 0);
}

TEST(EvaluateTest, StrictTyping)
{
    TEvaluate e;
    e.VariablenList().AddVariable(u"{n}"_s, erDouble, 5.0);
    e.VariablenList().AddVariable(u"{s}"_s, erString, u"7"_s);
    e.VariablenList().AddVariable(u"{b}"_s, erBoolean, true);
    // With strict typing a numeric variable does not fit where the grammar wants a text, so
    // compiling fails.
    e.SetExpression(u"'Nr. '+{n}"_s);
    EXPECT_EQ(e.ResultType(), erError);

    // without strict typing any known variable counts, with the form of the grammar
    e.SetVariablenTypeStrict(false);
    // The variable is used in the form its place asks for: {n} as the text 5,00, {s} = "7" as a
    // number, so 14, and {b} as 1, so 2.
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
    // QPointer turns null when its object is destroyed, which shows after the block that the owner
    // deleted the evaluator.
    QPointer<TEvaluate> e;
    {
        QObject owner;
        e = new TEvaluate(&owner);
        // setProperty returns true only for a property declared in the class, so a renamed one
        // fails here.
        EXPECT_TRUE(e->setProperty("Expression", u"3*3"_s));
        EXPECT_EQ(e->ResultDouble(), 9);
        EXPECT_TRUE(e->setProperty("FormatDouble", u"%.1n"_s));
        EXPECT_EQ(e->ResultString(), u"9,0"_s);
        EXPECT_TRUE(e->setProperty("VariablenTypeStrict", false));
        EXPECT_FALSE(e->VariablenTypeStrict());
        EXPECT_FALSE(e->property("FuncModified").toBool());
    }
    EXPECT_TRUE(e.isNull());
}

// Two evaluators compile and run at the same time, each in its own thread; any state
// shared between them would mix up kinds, errors, positions or results.
TEST(EvaluateTest, EvaluatorsInTwoThreadsDoNotDisturbEachOther)
{
    // An expression with the kind, error and position expected after compiling; result is filled
    // in later by a run without competition.
    struct Job
    {
        QString expression;
        TExpressionResults kind;
        int error;
        int position;
        QString result;
    };
    // The two sets differ in kinds and errors so that a mix-up shows. In the third job three
    // blanks come before {q}, hence position 4.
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
            // A new evaluator for each job keeps the reference results free of anything an earlier
            // job left behind.
            TEvaluate e;
            fill(e);
            e.SetExpression(job.expression);
            job.result = e.ResultString();
        }
    }
    // (100 x 1.19 - 19) / (14 + 2) is 6.25, and round(2.5) adds 2, not 3, which gives 8.25.
    EXPECT_EQ(expected[0][0].result, u"8,25"_s);
    EXPECT_EQ(expected[1][2].result, u"yby---"_s);

    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    auto worker = [&](int which) {
        // Each thread has its own evaluator and variables; the expected jobs are shared but only
        // read.
        TEvaluate e;
        fill(e);
        // Both threads wait for the flag, so that they really run side by side and not one after
        // the other.
        while (!go)
            std::this_thread::yield();
        for (int round = 0; round < 2000; ++round) {
            for (const Job &job : expected[which]) {
                e.SetExpression(job.expression);
                // Kind, error and position are compared before ResultString, because that call
                // runs the program and may change the error.
                if (e.ResultType() != job.kind || e.Error() != job.error ||
                    e.ErrorPos() != job.position || e.ResultString() != job.result)
                    ++mismatches;
            }
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    go = true;
    // Both threads use local variables by reference, so they must have ended before the count is
    // read and the test returns.
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}
