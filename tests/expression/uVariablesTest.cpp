/*
 * Tests for a list of named variables that an expression evaluator reads by position. One group
 * covers names: lookup, adding, renaming, deleting and slot reuse. Another covers values, which
 * reach a variable as typed data or through an expression and are read back as number, boolean and
 * text. The rest covers text substitution, copying, and the pointer array that must stay in step
 * with the list. Within a test the steps build on each other, because later index and value checks
 * depend on which slots earlier calls filled, freed or overwrote.
 */
#include "expression/uVariables.h"

#include "expression/Evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// NaN never compares equal to itself, so this value only marks a row in the expression table; the
// check there goes through std::isnan.
constexpr double kVariableNaN = std::numeric_limits<double>::quiet_NaN();

const QString kPaddedName = u"  {a}\t"_s;
const QString kUnclosedName = u"{Betrag"_s;

// The executor's view of the list names the same variables, position by position.
void expectValuesFollowItems(const TVariablenList &list)
{
    // The sizes must match before the loop indexes Values(). A failing ASSERT returns from this
    // helper only, and the calling test carries on.
    ASSERT_EQ(list.Values().size(), size_t(list.Count()));
    // Pointers are compared, not contents: each position must hold the very same object, so a
    // duplicate with equal values would fail.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Values()[size_t(i)], list.Items(i)) << i;
}

} // namespace

TEST(VariablenListTest, FindsByNameIgnoringCaseAndByType)
{
    TVariablenList list;
    list.AddVariable(u"{Betrag}"_s, erDouble, 1.0);
    list.AddVariable(u"{Text}"_s, erString, u"x"_s);
    list.AddVariable(u"{Über}"_s, erDouble, 1.0);
    // erNone as the wanted type matches a variable of any type, while a concrete type must also
    // agree: {Betrag} is found as erDouble but gives -1 as erString.
    EXPECT_EQ(list.FindVariable(u"{BETRAG}"_s, erNone), 0);
    EXPECT_EQ(list.FindVariable(u"{betrag}"_s, erDouble), 0);
    EXPECT_EQ(list.FindVariable(u"{Betrag}"_s, erString), -1);
    EXPECT_EQ(list.FindVariable(u"{text}"_s, erString), 1);
    // only a-z fold; other letters compare as written
    EXPECT_EQ(list.FindVariable(u"{Über}"_s, erNone), 2);
    EXPECT_EQ(list.FindVariable(u"{über}"_s, erNone), -1);
    // The brackets are part of the stored name, so a search without them misses.
    EXPECT_EQ(list.FindVariable(u"Betrag"_s, erNone), -1);
}

TEST(VariablenListTest, AddingFindsReusesOrAppends)
{
    TVariablenList list;
    // Surrounding blanks and tabs are trimmed before the name is stored. DeleteVariable below
    // trims and ignores case in the same way.
    TVariable *a = list.AddVariable(kPaddedName);
    EXPECT_EQ(a->Name(), u"{a}"_s);
    EXPECT_EQ(a->Typ(), erNone);
    EXPECT_EQ(list.AddVariable(u"{A}"_s, erString, u"t"_s), a) << "any type is the same name";
    EXPECT_EQ(a->Typ(), erString);
    TVariable *b = list.AddVariable(u"{b}"_s);
    list.AddVariable(u"{c}"_s);
    // These four settings are made before the delete so that the reuse of the slot can show which
    // of them survive.
    b->SetExpression(u"1+1"_s);
    b->SetObjectID(u"feld"_s);
    b->SetTag(7);
    b->SetInvalid(true);

    // deleting leaves a free slot: positions stay, the count of active ones drops
    list.DeleteVariable(u" {B} "_s);
    // The object stays in the list after the delete, so b can still be read. {c} therefore keeps
    // index 2 instead of moving down to 1.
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
    EXPECT_EQ(d, b);
    EXPECT_EQ(list.IndexOf(d), 1);
    EXPECT_EQ(d->Typ(), erNone);
    EXPECT_EQ(d->Expression(), u"1+1"_s);
    EXPECT_EQ(d->ObjectID(), u"feld"_s);
    EXPECT_EQ(d->Tag(), 7);
    EXPECT_TRUE(d->Invalid());
    EXPECT_EQ(list.CountActive(), 3);
    // The only free slot is taken by {d}, so this name is appended at index 3.
    TVariable *e = list.AddVariable(u"{e}"_s);
    EXPECT_EQ(list.IndexOf(e), 3);

    EXPECT_EQ(list.RenameVariable(u"{C}"_s, u"{Neu}"_s), 2);
    EXPECT_EQ(list.Items(2)->Name(), u"{Neu}"_s);
    EXPECT_EQ(list.RenameVariable(u"{fehlt}"_s, u"{x}"_s), -1);
    list.DeleteVariable(u"{fehlt}"_s);
    // Active are {a}, {d}, {Neu} and {e}; deleting an unknown name changed nothing.
    EXPECT_EQ(list.CountActive(), 4);
    // a variable the caller made is the list's from now on
    TVariable *own = list.Add(std::make_unique<TVariable>(u"{Eigen}"_s));
    EXPECT_EQ(list.FindVariable(u"{eigen}"_s, erNone), 4);
    EXPECT_EQ(list.Items(4), own);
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
    // Doubles are written with a decimal comma and two places, so 0.00000005 reads "0,00" and also
    // counts as false although it is not zero. Text is parsed the same way round: in "1.234,5" the
    // dot groups thousands, giving 1234.5, and text that is no number gives 0. Typed text stays
    // false as a boolean even when it holds a number.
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
        // Every row reuses the one variable {v}, so each must replace all three forms left by the
        // row before. The checks after the loop rely on the last row, which leaves a boolean with
        // text "1".
        TVariable *v = list.AddVariable(u"{v}"_s, c.typ, c.value);
        EXPECT_EQ(v->Typ(), c.typ);
        EXPECT_DOUBLE_EQ(v->AsFloat(), c.asFloat);
        EXPECT_EQ(v->AsBoolean(), c.asBoolean);
        EXPECT_EQ(v->AsString(), c.asString);
    }
    // erNone names the variable and sets nothing; erError is no type
    TVariable *v = list.AddVariable(u"{v}"_s, erNone, 99);
    EXPECT_EQ(v->AsString(), u"1"_s);
    v->SetTyp(erError);
    EXPECT_EQ(v->Typ(), erBoolean);
    // Text that is no number is refused for erDouble, whereas the erString row above accepts it
    // and reads 0.
    EXPECT_THROW(list.AddVariable(u"{w}"_s, erDouble, u"abc"_s), EConvertError);
}

TEST(VariablenListTest, NamesAndBrackets)
{
    // The constructor adds the missing closing bracket.
    TVariable v(kUnclosedName);
    EXPECT_EQ(v.Name(), u"{Betrag}"_s);
    // Only one outer pair is removed or added: "{{x}}" gives "{x}" without brackets, and a name
    // that already has them is not wrapped again.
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
    // Variables are replaced one after another in list order, over the text as it stands by then:
    // {c} becomes {d}, and {d}, whose turn is still to come, becomes x.
    EXPECT_EQ(list.TextReplace(u"{c}"_s), u"x"_s) << "{d} comes later in the list";
    list.AddVariable(u"{e}"_s, erString, u"{a}"_s);
    EXPECT_EQ(list.TextReplace(u"{e}"_s), u"{a}"_s) << "{a} came earlier";
    // a value holding its own name would not end
    list.AddVariable(u"{f}"_s, erString, u"<{f}>"_s);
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
    // An expression's text result does get a boolean from its number: '12,5' is true here, unlike
    // typed text. Division by zero keeps the type erDouble but yields NaN, empty text and false.
    // The last row shows that an empty expression resets the variable, even after an error.
    const Case cases[] = {
        {u"2*3", erDouble, u"6,00"_s, 6, true},
        {u"'12,5'", erString, u"12,5"_s, 12.5, true},
        {u"1=2", erBoolean, u"0"_s, 0, false},
        {u"1/0", erDouble, QString(), kVariableNaN, false},
        {u"{a}+1", erError, QString(), kVariableNaN,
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
    // Setting the value directly leaves the stored expression alone, so the 1 shows whether the
    // next call evaluated again.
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
    // Two deleted slots both carry the name "#", so a copy that matched by name could merge them
    // and move {b} away from index 3.
    source.AddVariable(u"{gone2}"_s, erDouble, 2.0);
    source.AddVariable(u"{b}"_s, erString, u"x"_s)->SetTag(3);
    source.SetExpression(u"{c}"_s, u"4*2"_s);
    source.DeleteVariable(u"{gone}"_s);
    source.DeleteVariable(u"{gone2}"_s);

    TVariablenList copy;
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
    EXPECT_EQ(copy.Items(4)->AsFloat(), 8);

    // a program compiled against the source runs against the copy
    TEvaluate e;
    // The evaluator's list is filled before the expression is set, so both names are known by
    // then: {c} is 4*2 = 8 and {a} is 1, giving 9.
    e.VariablenList().Assign(source);
    e.SetExpression(u"{c}+{a}"_s);
    EXPECT_EQ(e.ResultDouble(), 9);
    // Assigning a list to itself must not empty it, as clearing first and copying afterwards
    // would.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), source.Count());
}

TEST(VariablenListTest, TheExecutorSeesEveryChangeOfTheList)
{
    TVariablenList list;
    list.AddVariable(u"{a}"_s, erDouble, 1.0);
    list.Add(std::make_unique<TVariable>(u"{eigen}"_s));
    list.AddVariable(u"{b}"_s);
    expectValuesFollowItems(list);
    list.DeleteVariable(u"{a}"_s);
    list.AddVariable(u"{c}"_s); // takes the free slot
    expectValuesFollowItems(list);
    TVariablenList copy;
    copy.AddVariable(u"{alt}"_s);
    copy.Assign(list);
    expectValuesFollowItems(copy);
    list.Clear();
    expectValuesFollowItems(list);
    EXPECT_TRUE(list.Values().empty());

    // a variable's position reaches the compiler together with its type
    TExpressionResults typ = erNone;
    // {c} took the slot freed by {a}, and the copy kept that position, hence 0. The lookup ignores
    // case.
    EXPECT_EQ(copy.LookupVariable(u"{C}"_s, typ), 0);
    EXPECT_EQ(typ, erNone);
    copy.AddVariable(u"{b}"_s, erString, u"x"_s);
    // Adding {b} again only gave the existing variable at index 2 a type, and the lookup reports
    // that new type through its second argument.
    EXPECT_EQ(copy.LookupVariable(u"{b}"_s, typ), 2);
    EXPECT_EQ(typ, erString);
    EXPECT_EQ(copy.LookupVariable(u"{fehlt}"_s, typ), -1);
}
