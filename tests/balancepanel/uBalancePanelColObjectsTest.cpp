/*
 * Exercises the column objects of the balance grid: naming and renaming, periods, captions, branch
 * lists, and the kinds of column that compute, take input or select value lines. A fixture owns a
 * real grid that has finished loading, and helpers put columns and rows into it, so setters,
 * signals and lookups between columns run as they do after a user's change. Pure helpers such as
 * the branch list parser and the bar geometry are tested from tables of cases without a grid. The
 * later tests pin the stored properties, send a column through writer, registry and reader, and
 * check branch lists against a seeded suite database. Process-wide state (the responder, the now
 * provider, the company list) has to be reset or released between tests.
 */
#include "balancepanel/uBalancePanelColObjects.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"
#include "foundation/cStringWithParams.h"
#include "foundation/uPropertyStream.h"
#include "foundation/uValueStream.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "reportengine/uPropertyList.h"

#include <QtCore/QBuffer>
#include <QtCore/QMetaProperty>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// Awkward inputs.
const QString NameWithBracesAndBlanks = u" {A} "_s;
const QString NaNText = u"nan"_s;

// A grid with objects put where a test wants them; not loading, so setters behave as after
// a user's change.
class ColumnGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The responder is shared by the whole test program; without the reset, messages from an
        // earlier test would break the checks that none were shown.
        Responder().Reset();
        // set while the grid still loads: no undo snapshot reads the columns before a test
        grid.SetBasisPeriode(200512);
        // From here on setters count as user changes. Tests that need load behaviour switch the
        // Loading flag back on for a scope.
        grid.EndLoading();
    }

    // Puts a new column of kind T at index c, widening the grid when c lies beyond its last
    // column. The grid owns the object; the returned pointer is a borrowed one and is valid only
    // while the grid keeps that column.
    template <typename T> T *addColumn(int c)
    {
        if (grid.ColCount() <= c)
            grid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&grid, c);
        // Taken before the move, because the unique_ptr is empty afterwards.
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        return raw;
    }

    // Row counterpart of addColumn: grows the grid as needed, hands ownership over and returns a
    // borrowed pointer. The type is set before the row enters the grid, so the grid never holds it
    // untyped.
    TRowObject *addRow(int r, TRowType type)
    {
        if (grid.RowCount() <= r)
            grid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        return raw;
    }

    TBalanceGrid grid;
};

} // namespace

// ---- names and renames ---------------------------------------------------------------------

// A new period column covers the year of the engine's now: the grid's clock, without a grid
// the platform's.
TEST_F(ColumnGridTest, NewPeriodColumnsCoverTheYearOfTheEnginesClock)
{
    // One hour before the year ends, so a period taken from the following day would show up as
    // 2030 instead of 202901 to 202912.
    TestHost(grid).Clock = [] { return EncodeDate(2029, 12, 31) + EncodeTime(23, 0, 0, 0); };
    const TColObjPeriodRange *range = addColumn<TColObjRange>(2);
    const TColObjPeriodRange *plan = addColumn<TColObjPlan>(3);
    for (const TColObjPeriodRange *column : {range, plan}) {
        EXPECT_EQ(column->PeriodFrom(), 202901);
        EXPECT_EQ(column->PeriodTo(), 202912);
        EXPECT_TRUE(column->Headline().contains(u"[29/1 - 29/12;"_s))
            << column->Headline().toStdString();
    }
    // The provider is global. It is put back right after the construction, which also shows that
    // the periods are fixed in the constructor: they still read 2031 when the provider is gone.
    SetNowProvider([] { return EncodeDate(2031, 6, 1); });
    const TColObjRange copy(nullptr, -1);
    SetNowProvider({});
    EXPECT_EQ(copy.PeriodFrom(), 203101);
    EXPECT_EQ(copy.PeriodTo(), 203112);
}

TEST_F(ColumnGridTest, ColumnNamesAreTrimmedAndLoseTheirBraces)
{
    struct Case
    {
        QString typed;
        QString stored;
    };
    // Blanks at the ends go first, then each brace becomes a parenthesis: " {A} " turns into "{A}"
    // and then "(A)". Braces cannot stay in a name, because formulas use them to mark a column
    // reference. A name of blanks alone ends up empty.
    const Case cases[] = {
        {NameWithBracesAndBlanks, u"(A)"_s},
        {u"Umsatz"_s, u"Umsatz"_s},
        {u"{{x}}"_s, u"((x))"_s},
        {u"  "_s, QString()},
    };
    auto *column = addColumn<TColObjRange>(2);
    for (const Case &c : cases) {
        // A known name comes first, so that the blank case proves the old name is replaced and not
        // merely left alone.
        column->SetColumnName(u"vorher"_s);
        column->SetColumnName(c.typed);
        EXPECT_EQ(column->ColumnName(), c.stored) << c.typed.toStdString();
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

// Renaming refuses a name another column carries: the answer is the message naming the name,
// the old name stays; the setter (a report read as it was written) stores the name and shows
// nothing.
TEST_F(ColumnGridTest, RenamingRefusesANameAnotherColumnCarriesTheSetterStores)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *b = addColumn<TColObjPlan>(3);
    a->SetColumnName(u"Ist"_s);
    b->SetColumnName(u"Plan"_s);
    // The comparison uses the trimmed name, so " Ist " collides with "Ist", and the message quotes
    // the trimmed form.
    EXPECT_EQ(b->Rename(u" Ist "_s),
              u"Der Name \"Ist\" ist schon vergeben! Bitte geben Sie eine andere, eindeutige "
              u"Bezeichnung ein."_s);
    EXPECT_EQ(b->ColumnName(), u"Plan"_s);
    // An empty answer means success. A column may be given the name it already has, since only
    // other columns count as a clash.
    EXPECT_EQ(a->Rename(u"Ist"_s), QString());
    EXPECT_EQ(b->Rename(u"{Soll}"_s), QString());
    EXPECT_EQ(b->ColumnName(), u"(Soll)"_s);
    // The setter takes the duplicate without a check, so uniqueness is a rule of Rename and not of
    // the stored data.
    b->SetColumnName(u"Ist"_s);
    EXPECT_EQ(b->ColumnName(), u"Ist"_s);
    EXPECT_TRUE(Responder().messages.isEmpty());
    // Makes the names unique again; the lookups below need exactly one column called "Ist".
    b->SetColumnName(u"Plan"_s);
    EXPECT_EQ(b->IndexOfColumnName(u"Ist"_s), 2);
    // Columns without a name must not be found by searching for the empty name.
    EXPECT_EQ(b->IndexOfColumnName(QString()), -1);
    EXPECT_EQ(a->IndexOfColumnName(u"Ist"_s), -1); // not itself
}

TEST_F(ColumnGridTest, RenamingAColumnRewritesFormulasAndPercentReferences)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *formula = addColumn<TColObjCalc2>(3);
    auto *percent = addColumn<TColObjPercent>(4);
    auto *other = addColumn<TColObjPercent>(5);
    a->SetColumnName(u"A"_s);
    // {AB} begins with the old name but is a different reference. Only the whole braced name may
    // be replaced, and at both places where it occurs.
    formula->SetExpression(u"{A}+{A}*{AB}"_s);
    percent->SetColumn(u"A"_s);
    other->SetColumn(u"C"_s);
    QStringList renames;
    QObject::connect(
        &grid, &TBalanceGrid::OnColumnNameChanged,
        [&](TColObject *, const QString &o, const QString &n) { renames << o + u'>' + n; });

    // The setter does the whole job: it rewrites the formula, moves the percent column's reference
    // and emits the signal. The naming to "A" happened before the connect, so just one entry,
    // "A>B", is recorded.
    a->SetColumnName(u"B"_s);

    EXPECT_EQ(formula->Expression(), u"{B}+{B}*{AB}"_s);
    EXPECT_EQ(percent->Column(), u"B"_s);
    EXPECT_EQ(other->Column(), u"C"_s);
    // The reference is held by name, and the new name resolves to the same column index as before.
    EXPECT_EQ(percent->ColumnIndex(), 2);
    EXPECT_EQ(renames, QStringList{u"A>B"_s});
}

TEST_F(ColumnGridTest, NamingAColumnForTheFirstTimeRewritesNothing)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *formula = addColumn<TColObjCalc2>(3);
    auto *percent = addColumn<TColObjPercent>(4);
    // The old name is empty here, so a plain replacement of {old} by {new} would turn "{}" into
    // "{A}". The percent column's empty reference would be caught the same way, so a first naming
    // has to skip the rewriting.
    formula->SetExpression(u"{}+1"_s);
    a->SetColumnName(u"A"_s);
    EXPECT_EQ(formula->Expression(), u"{}+1"_s);
    EXPECT_EQ(percent->Column(), QString());
}

TEST_F(ColumnGridTest, CaptionChangeFollowsTheDifferenceOperands)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *b = addColumn<TColObjPlan>(3);
    auto *diff = addColumn<TColObjCalc>(4);
    // "Wert" and "Budget" are the captions that new range and plan columns start with. The
    // difference column refers to its operands by caption, not by column name.
    diff->SetColumn1(u"Wert"_s);
    diff->SetColumn2(u"Budget"_s);
    // Resolves the operand once before the caption changes, so the later check also covers an
    // index that is already cached.
    EXPECT_EQ(diff->ColumnIndex1(), 2);
    a->SetCaption(u"Ist"_s);
    EXPECT_EQ(diff->Column1(), u"Ist"_s);
    EXPECT_EQ(diff->Column2(), u"Budget"_s);
    EXPECT_EQ(diff->ColumnIndex1(), 2);
    EXPECT_EQ(diff->ColumnIndex2(), 3);
    // a caption given where there was none is no rename of an operand not chosen yet
    auto *unset = addColumn<TColObjCalc>(5);
    unset->SetColumn1(QString());
    auto *formula = addColumn<TColObjCalc2>(6);
    // The formula column's caption goes from empty to "Formel". An operand that is still empty
    // equals the old caption, yet it must stay unset.
    formula->SetCaption(u"Formel"_s);
    EXPECT_EQ(unset->Column1(), QString());
    EXPECT_EQ(b->Caption(), u"Budget"_s);
}

TEST_F(ColumnGridTest, CopyHasNoNameAndIsNotCurrent)
{
    auto *source = addColumn<TColObjRange>(2);
    source->SetColumnName(u"Quelle"_s);
    source->SetCaption(u"Erlöse"_s);
    source->SetPeriodFrom(-3);
    source->SetFactor(2.5);
    source->SetDigits(3);
    source->SetAccounts(u"+4000 - 4999; "_s);
    MarkExecuted(*source, true);
    auto *copy = addColumn<TColObjRange>(3);
    // Both columns are marked executed, so the copy can only come out as not executed through what
    // Assign does.
    MarkExecuted(*copy, true);
    copy->Assign(*source);
    EXPECT_EQ(copy->ColumnName(), QString());
    EXPECT_FALSE(copy->Executed());
    EXPECT_EQ(copy->Caption(), u"Erlöse"_s);
    // The offset itself is copied, not the period it stands for: with base 200512 the value -3
    // would read as 200509, and the copy would no longer move with the base.
    EXPECT_EQ(copy->PeriodFromRaw(), -3);
    EXPECT_EQ(copy->Factor(), 2.5);
    EXPECT_EQ(copy->Digits(), 3);
    EXPECT_EQ(copy->Accounts(), source->Accounts());
    // The parsed list has to follow the text; a copy with the right text and an empty list would
    // select no accounts.
    EXPECT_EQ(copy->AccountList().Count(), 1);
}

TEST_F(ColumnGridTest, InvalidAccountsTextChangesNothing)
{
    auto *column = addColumn<TColObjKST>(2);
    column->SetAccounts(u"+4000; "_s);
    // The text has to be parsed completely before anything is stored, so that on an exception both
    // the text and the parsed list keep their earlier state.
    EXPECT_THROW(column->SetAccounts(u"4000 { x"_s), Exception);
    EXPECT_EQ(column->Accounts(), u"+4000; "_s);
    EXPECT_EQ(column->AccountList().Count(), 1);
}

TEST_F(ColumnGridTest, SettersClearExecutedAndMarkTheGridChanged)
{
    auto *column = addColumn<TColObjRange>(2);
    MarkExecuted(*column, true);
    // Cleared after the setup, because adding a column and marking it may already have set the
    // flag.
    SetGridChanged(grid, false);
    column->SetUseVortrag(false); // unchanged: nothing happens
    EXPECT_TRUE(column->Executed());
    EXPECT_FALSE(grid.Changed());
    column->SetUseVortrag(true);
    EXPECT_FALSE(column->Executed());
    EXPECT_TRUE(grid.Changed());
}

// ---- identity, periods, formats ------------------------------------------------------------

TEST_F(ColumnGridTest, ObjectIdsAreAssignedOnFirstRead)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *b = addColumn<TColObjPlan>(3);
    // Numbers are given out when they are first asked for, not at construction, and then stay:
    // reading again returns the same value. Whichever column is read first gets the lower number.
    EXPECT_EQ(a->ObjectID(), 100000001);
    EXPECT_EQ(b->ObjectID(), 100000002);
    EXPECT_EQ(a->ObjectID(), 100000001);
    const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
    auto *c = addColumn<TColObjCalc>(4);
    // While loading, the column gets 100000001 although column 2 already carries it, so an ID
    // first read during a load need not be unique.
    EXPECT_EQ(c->ObjectID(), 100000001);
}

TEST_F(ColumnGridTest, StoredPeriodsResolveAgainstTheBasePeriod)
{
    struct Case
    {
        int basis;
        int stored;
        int read;
    };
    // A small stored value is a distance in months from the base period, a value such as 200503 is
    // a period of its own. Offsets cross the year: 200501 with -1 gives 200412, 200512 with 12
    // gives 200612. From the closing period 200513, one step back is 200512.
    const Case cases[] = {
        {200512, -1, 200511}, {200513, -1, 200512}, {200512, 200503, 200503},
        {200506, 0, 200506},  {200501, -1, 200412}, {200512, 12, 200612},
    };
    auto *column = addColumn<TColObjRange>(2);
    for (const Case &c : cases) {
        grid.SetBasisPeriode(c.basis);
        column->SetPeriodFrom(c.stored);
        EXPECT_EQ(column->PeriodFrom(), c.read) << c.basis << " " << c.stored;
        EXPECT_EQ(column->PeriodFromRaw(), c.stored);
    }
    // a stream writer gets the stored offset
    column->SetPeriodFrom(-1);
    // The same property answers differently in writing mode: -1 while writing, 200511 otherwise.
    // Writing the resolved period would tie a saved report to the base it was saved with.
    column->SetWriting(true);
    EXPECT_EQ(column->property("PeriodFrom").toInt(), -1);
    column->SetWriting(false);
    EXPECT_EQ(column->property("PeriodFrom").toInt(), 200511);
}

TEST_F(ColumnGridTest, DigitsChooseRoundingAndFormat)
{
    struct Case
    {
        int digits;
        double value;
        QString text;
    };
    // Digits d rounds to steps of 10 to the power d-2: 0 keeps cents, 1 gives 1.234,60, 2 whole
    // units, 3 tens (1234.5 becomes 1.230) and 5 thousands (1.000). From 2 upwards the decimals
    // are no longer printed.
    const Case cases[] = {
        {0, 1234.567, u"1.234,57"_s}, {1, 1234.567, u"1.234,60"_s}, {2, 1234.567, u"1.235"_s},
        {3, 1234.5, u"1.230"_s},      {5, 1234.5, u"1.000"_s},
    };
    auto *column = addColumn<TColObjRange>(2);
    for (const Case &c : cases) {
        column->SetDigits(c.digits);
        EXPECT_EQ(column->FormatRounded(c.value), c.text) << c.digits;
        EXPECT_EQ(column->GetFormatString(), c.digits < 2 ? u"%.2n"_s : u"%.0n"_s);
    }
}

// ---- headings, date texts, parameters ------------------------------------------------------

TEST_F(ColumnGridTest, PeriodColumnsHeadTheirRanges)
{
    auto *range = addColumn<TColObjRange>(2);
    range->SetPeriodFrom(200501);
    range->SetPeriodTo(200512);
    // A year is shortened to its last digits without a leading zero, so 200501 prints as 5/1.
    // Different company bounds use the plural with both numbers; equal bounds, as for the plan
    // column below, print one company.
    EXPECT_EQ(range->Headline(), u"Wert  [5/1 - 5/12; Firmen 0 - 999]"_s);
    auto *plan = addColumn<TColObjPlan>(3);
    plan->SetPeriodFrom(200601);
    plan->SetPeriodTo(200603);
    plan->SetCompanyFrom(3);
    plan->SetCompanyTo(3);
    EXPECT_EQ(plan->Headline(), u"Budget  [6/1 - 6/3; Firma 3]"_s);
    auto *kst = addColumn<TColObjKST>(4);
    // Offsets are resolved before they are printed: with base 200512, -1 and 0 become 5/11 and
    // 5/12.
    kst->SetPeriodFrom(-1);
    kst->SetPeriodTo(0);
    EXPECT_EQ(kst->Headline(), u"KST  [5/11 - 5/12; Firmen 0 - 999]"_s);
}

TEST_F(ColumnGridTest, CaptionParametersAndVariablesAreFilledIn)
{
    auto *plan = addColumn<TColObjPlan>(2);
    plan->SetPeriodFrom(200501);
    plan->SetPeriodTo(200612);
    plan->SetPlanname(u"Plan A"_s);
    // {vonJahr} takes the year of 200501 and {bisPeriode} the month of 200612, hence "2005/12". A
    // placeholder nobody fills stays in the text with its braces, so a typing error remains
    // visible.
    plan->SetCaption(u"{Planname} {vonJahr}/{bisPeriode} {unbekannt}"_s);
    EXPECT_EQ(plan->GetCaptionWithVariables(), u"Plan A 2005/12 {unbekannt}"_s);
    TStringWithParams params;
    plan->FillParams(params);
    EXPECT_EQ(params.GetParamNames(),
              (QStringList{u"vonFirma"_s, u"bisFirma"_s, u"vonJahr"_s, u"bisJahr"_s,
                           u"vonPeriode"_s, u"bisPeriode"_s, u"Planname"_s}));
}

TEST(PeriodDateTextTest, FirstAndLastDayOfTheMonth)
{
    struct Case
    {
        int period;
        QString from;
        QString to;
    };
    // The last day follows the month's length, 28 for February 2005. Period 13 yields day zero of
    // the Delphi date count, 30.12.1899. Month 0 and the smallest int give the relative text
    // "+0m", so neither may reach the date arithmetic.
    const Case cases[] = {
        {200502, u"01.02.2005"_s, u"28.02.2005"_s},
        {200412, u"01.12.2004"_s, u"31.12.2004"_s},
        {200513, u"30.12.1899"_s, u"30.12.1899"_s}, // a closing period is no month
        {200500, u"+0m"_s, u"+0m"_s},
        {std::numeric_limits<int>::min(), u"+0m"_s, u"+0m"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PeriodDateFromStr(c.period), c.from) << c.period;
        EXPECT_EQ(PeriodDateToStr(c.period), c.to) << c.period;
    }
}

// ---- branch lists and factors --------------------------------------------------------------

TEST(BranchListTest, NumbersAndRanges)
{
    // A range is packed into one number with the larger bound in the upper 16 bits and the smaller
    // in the lower: 7-5 becomes 7 * 65536 + 5 = 458757. The order of the tokens is kept.
    EXPECT_EQ(ParseBranchList(u"3;7-5;9"_s), (QList<quint32>{3, 458757, 9}));
    // Blanks around tokens and one closing semicolon are accepted, and a range with equal bounds
    // collapses to the single number 4.
    EXPECT_EQ(ParseBranchList(u" 1 , 4-4;65535 ;"_s), (QList<quint32>{1, 4, 65535}));
    // Typed the other way round, the larger bound still goes to the top: 65535 * 65536 + 0. The
    // result needs all 32 bits, so the element type has to be unsigned.
    EXPECT_EQ(ParseBranchList(u"0-65535"_s), (QList<quint32>{65535u * 65536u}));
}

TEST(BranchListTest, JunkIsRefusedWithTheBranchListMessage)
{
    // Each number must fit into 16 bits, or it would spill into the other half of a packed range.
    // 4294967299 is 2^32 + 3 and would pass as branch 3 if it were cut to 32 bits before the
    // check. An empty token between two semicolons is refused, unlike the closing semicolon.
    const QString junk[] = {
        u"abc"_s,  u"1-"_s,    u"-5"_s,  u"70000"_s, u"3-70000"_s,    u"99999999999"_s,
        u"3;;5"_s, u"1-2-3"_s, u"1.5"_s, u"{A}"_s,   u"4294967299"_s, u"\u00a0"_s + u"x"_s,
    };
    for (const QString &text : junk) {
        try {
            ParseBranchList(text);
            // Records the failure without leaving the loop, so one run names every text that was
            // wrongly accepted.
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().startsWith(BranchListMessage())) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(u"Filiale"_s)) << e.Message().toStdString();
        }
    }
}

TEST(BranchListTest, TenThousandTokens)
{
    QStringList tokens;
    for (int i = 0; i < 10000; ++i)
        tokens << QString::number(i % 65536);
    const QList<quint32> branches = ParseBranchList(tokens.join(u';'));
    ASSERT_EQ(branches.size(), 10000);
    EXPECT_EQ(branches.last(), 9999u);
}

TEST_F(ColumnGridTest, FactorIsNeverZero)
{
    auto *column = addColumn<TColObjRange>(2);
    // Zero is replaced by 1, because the factor may also be used as a divisor.
    column->SetFactor(0);
    EXPECT_EQ(column->Factor(), 1.0);
    // NaN needs a check of its own, since it compares unequal to zero and would slip past a test
    // for 0.
    column->SetFactor(std::nan(""));
    EXPECT_EQ(column->Factor(), 1.0);
    column->SetFactor(2);
    column->SetDivide(true);
    // The same factor 2 gives 10 / 2 = 5 with Divide set and 10 * 2 = 20 without.
    TColumnFactor factor{column->Factor(), column->Divide()};
    EXPECT_EQ(factor.Apply(10), 5);
    factor.Divide = false;
    EXPECT_EQ(factor.Apply(10), 20);
}

// ---- the difference column -----------------------------------------------------------------

TEST(CalcColumnTextTest, Operations)
{
    struct Case
    {
        int op;
        double v1;
        double v2;
        QString text;
    };
    const double nan = std::nan("");
    // The operations 0 to 4 are difference, sum, product, quotient and percentage; other codes
    // give no text. A zero divisor empties the quotient, but the percentage reads 100 for a
    // nonzero first value and 0 when both are zero. NaN operands and a product that overflows to
    // infinity also leave the text empty.
    const Case cases[] = {
        {0, 50, 200, u"-150,00"_s}, {1, 50, 200, u"250,00"_s},    {2, 50, 200, u"10.000,00"_s},
        {3, 50, 200, u"0,25"_s},    {3, 50, 0, QString()},        {4, 50, 200, u"25,00 %"_s},
        {4, 50, 0, u"100,00 %"_s},  {4, 0, 0, u"0,00 %"_s},       {4, -50, 0, u"100,00 %"_s},
        {5, 50, 200, QString()},    {-1, 1, 1, QString()},        {0, nan, 1, QString()},
        {4, nan, 0, QString()},     {2, 1e308, 1e308, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalcColumnText(c.op, c.v1, c.v2, u"%.2n"_s), c.text)
            << c.op << " " << c.v1 << " " << c.v2;
}

TEST_F(ColumnGridTest, DifferenceColumnReadsItsOperandsByCaption)
{
    auto *a = addColumn<TColObjRange>(2);
    auto *b = addColumn<TColObjPlan>(3);
    auto *diff = addColumn<TColObjCalc>(4);
    Q_UNUSED(a);
    Q_UNUSED(b);
    diff->SetColumn1(u"Wert"_s);
    diff->SetColumn2(u"Budget"_s);
    diff->SetOP(4);
    // Three row types take three paths: the account row is computed, the calculation row is
    // computed unless it is marked as not summed, and the text row stays empty even though its
    // cells hold values.
    TRowObject *row = addRow(1, ptAccount);
    TRowObject *calc = addRow(2, ptCalc);
    TRowObject *text = addRow(3, ptLeft);
    for (int r = 1; r <= 3; ++r) {
        grid.SetCellValue(2, r, 50);
        grid.SetCellValue(3, r, 200);
    }
    // The leftover text shows that GetValue overwrites its output and does not leave the previous
    // row's result standing.
    QString out = u"alt"_s;
    diff->GetValue(row, out);
    EXPECT_EQ(out, u"25,00 %"_s);
    calc->SetNotSummed(true);
    diff->GetValue(calc, out);
    EXPECT_EQ(out, QString());
    calc->SetNotSummed(false);
    diff->GetValue(calc, out);
    EXPECT_EQ(out, u"25,00 %"_s);
    diff->GetValue(text, out);
    EXPECT_EQ(out, QString());
    // An operand that no column carries gives an error text in the cell and no exception, so the
    // rest of the grid can still be drawn.
    diff->SetColumn2(u"Fehlt"_s);
    diff->GetValue(row, out);
    EXPECT_EQ(out, u"Fehler!"_s);
}

TEST_F(ColumnGridTest, CachedOperandIsCheckedAgainstItsCaption)
{
    auto *first = addColumn<TColObjRange>(2);
    auto *second = addColumn<TColObjRange>(3);
    first->SetCaption(u"Ist"_s);
    second->SetCaption(u"Vorjahr"_s);
    auto *diff = addColumn<TColObjCalc>(4);
    diff->SetColumn1(u"Ist"_s);
    diff->SetColumn2(u"Vorjahr"_s);
    // This read fills the cache with index 2, which is wrong after the swap. A cached index is
    // therefore only usable while the column there still has the operand's caption.
    EXPECT_EQ(diff->ColumnIndex1(), 2);
    // the two columns change places: the cache no longer holds "Ist"
    auto moved2 = grid.TakeColObject(2);
    // Both columns are taken out before either is put back, so neither is replaced and destroyed
    // by the other.
    auto moved3 = grid.TakeColObject(3);
    grid.SetColObject(2, std::move(moved3));
    grid.SetColObject(3, std::move(moved2));
    EXPECT_EQ(diff->ColumnIndex1(), 3);
    EXPECT_EQ(diff->ColumnIndex2(), 2);
}

TEST_F(ColumnGridTest, OperandsNeedSumsOrAComputedKind)
{
    auto *headline = addColumn<TColObjHeadline>(2);
    auto *manual = addColumn<TColObjManual>(3);
    headline->SetCaption(u"X"_s);
    manual->SetCaption(u"Y"_s);
    auto *diff = addColumn<TColObjCalc>(4);
    diff->SetColumn1(u"X"_s);
    diff->SetColumn2(u"Y"_s);
    // The headline column carries the wanted caption but has no values to compute with, so it does
    // not resolve. The manual column does, because its cells can hold typed numbers.
    EXPECT_EQ(diff->ColumnIndex1(), -1);
    EXPECT_EQ(diff->ColumnIndex2(), 3);
}

// ---- the percent column --------------------------------------------------------------------

TEST_F(ColumnGridTest, PercentOfTheReferenceRow)
{
    auto *base = addColumn<TColObjRange>(2);
    base->SetColumnName(u"Ist"_s);
    auto *percent = addColumn<TColObjPercent>(3);
    percent->SetColumn(u"Ist"_s);
    TRowObject *total = addRow(1, ptSum);
    TRowObject *part = addRow(2, ptAccount);
    TRowObject *zero = addRow(3, ptSum);
    TRowObject *unreferenced = addRow(4, ptAccount);
    grid.SetCellValue(2, 1, 800);
    grid.SetCellValue(2, 2, 100);
    grid.SetCellValue(2, 3, 0);
    grid.SetCellValue(2, 4, 5);
    // The bar group of a percent cell holds the object ID of the reference row, here the total:
    // 100 of 800 is 12,50 %. Using the ID rather than the row number keeps the link independent of
    // the row's position.
    grid.SetBarGroup(3, 2, total->GetObjectID());
    // Group 0 means that no reference row was chosen; the cell then stays empty.
    grid.SetBarGroup(3, 4, 0);
    QString out = u"alt"_s;
    percent->GetValue(part, out);
    EXPECT_EQ(out, u"12,50 %"_s);
    percent->GetValue(unreferenced, out);
    EXPECT_EQ(out, QString());
    // A reference value of zero has to be caught before the division; the cell is left empty, as
    // it is for an ID that no row has.
    grid.SetBarGroup(3, 2, zero->GetObjectID());
    percent->GetValue(part, out);
    EXPECT_EQ(out, QString());
    grid.SetBarGroup(3, 2, 987654); // no such row
    percent->GetValue(part, out);
    EXPECT_EQ(out, QString());
    // A missing column is reported by name in the cell, unlike a missing row, which just leaves it
    // blank.
    percent->SetColumn(u"Plan"_s);
    percent->GetValue(part, out);
    EXPECT_EQ(out, u"Spalte [Plan] nicht gefunden!"_s);
}

TEST(PercentBarTest, ScaleAndExtent)
{
    struct Case
    {
        QList<double> group;
        double value;
        int zero;
        int from;
        int to;
    };
    const double nan = std::nan("");
    // On a box 100 wide, a group with one sign uses a scale of 100, so 50 takes 50 pixels, from 50
    // to 100. With both signs the box covers 200 and the same 50 takes 25 pixels, from 25 to 50.
    // Values beyond the scale are cut at the edge, and NaN gives a bar of no length at the zero
    // line.
    const Case cases[] = {
        {{10, 20}, 50, 100, 50, 100}, // positives only: zero line at the right end
        {{-10, -20}, -50, 0, 0, 50},  // negatives only: zero line at the left end
        {{-10, 20}, 50, 50, 25, 50},  // both: the middle, positives grow to the left
        {{-10, 20}, -50, 50, 50, 75}, {{0, 0}, 0, 100, 100, 100}, // nothing: scale 0..100
        {{10}, 1e300, 100, 0, 100}, // beyond the scale: the bar stays in its box
        {{-10}, -1e300, 0, 0, 100},   {{10}, nan, 100, 100, 100},
    };
    for (const Case &c : cases) {
        const TBarRange range = GetBarRange(c.group);
        const TBarExtent extent = GetBarExtent(range, 100, c.value);
        EXPECT_EQ(extent.Zero, c.zero) << c.value;
        EXPECT_EQ(extent.From, c.from) << c.value;
        EXPECT_EQ(extent.To, c.to) << c.value;
    }
    // A box without width must give an empty bar, not a negative or divided-by-zero extent.
    EXPECT_EQ(GetBarExtent(GetBarRange({1}), 0, 50).To, 0);
}

// ---- the manual column ---------------------------------------------------------------------

TEST(ManualInputTest, NumbersPercentagesAndText)
{
    struct Case
    {
        QString typed;
        bool hasValue;
        double value;
        QString text;
    };
    // Numbers are read with the decimal comma and come back formatted with two places, and a
    // percent sign is kept as a suffix. 12,5% stores 12.5 and not 0.125. A lone percent sign has
    // no number in it and stays text.
    const Case cases[] = {
        {u"12,5%"_s, true, 12.5, u"12,50 %"_s}, {u"1234,5"_s, true, 1234.5, u"1.234,50"_s},
        {u"abc"_s, false, 0, u"abc"_s},         {u"%"_s, false, 0, u"%"_s},
        {QString(), false, 0, QString()},       {NaNText, false, 0, NaNText},
    };
    for (const Case &c : cases) {
        const TManualInput input = ParseManualInput(c.typed);
        EXPECT_EQ(input.HasValue, c.hasValue) << c.typed.toStdString();
        // The value has no meaning without HasValue, so it is compared only for numeric input.
        if (c.hasValue) {
            EXPECT_EQ(input.Value, c.value);
        }
        EXPECT_EQ(input.Text, c.text);
    }
}

TEST_F(ColumnGridTest, ManualInputIsStoredInTheCell)
{
    auto *manual = addColumn<TColObjManual>(2);
    addRow(1, ptManual);
    manual->StoreCellInput(2, 1, u"12,5%"_s);
    EXPECT_EQ(grid.Cells(2, 1), u"12,50 %"_s);
    EXPECT_EQ(grid.GetCellValue(2, 1), 12.5);
    // Text typed over a number has to drop the number as well, or later sums and differences would
    // go on using 12.5 behind the text "k.A.".
    manual->StoreCellInput(2, 1, u"k.A."_s);
    EXPECT_EQ(grid.Cells(2, 1), u"k.A."_s);
    EXPECT_FALSE(grid.GetCellObject(2, 1)->HasValue);
}

TEST_F(ColumnGridTest, NewManualColumnEmptiesItsCells)
{
    addRow(1, ptManual);
    // The text is written before the column exists, so that placing the manual column has
    // something to clear.
    grid.SetCells(2, 1, u"alt"_s);
    addColumn<TColObjManual>(2);
    EXPECT_EQ(grid.Cells(2, 1), QString());
    const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
    // The cell is filled before addColumn would widen the grid, so column 3 has to be created by
    // hand. During a load, cell texts may arrive ahead of their column and must survive its
    // placement.
    grid.SetColCount(4);
    grid.SetCells(3, 1, u"geladen"_s);
    addColumn<TColObjManual>(3);
    EXPECT_EQ(grid.Cells(3, 1), u"geladen"_s);
}

// ---- value-line columns --------------------------------------------------------------------

TEST(ValueLineCodesTest, SelectionKeyAndTables)
{
    struct Case
    {
        int key;
        int columnData;
        int rowData;
        bool closing;
        QStringList codes;
    };
    // The key picks the code table, and the data fields of column and row must agree on quantities
    // or amounts, otherwise the list is empty. Closing adds four codes to the usual four of key
    // 103. Unknown, negative and largest possible keys give an empty list, so combining key and
    // row data may not overflow into a valid key.
    const Case cases[] = {
        {103, 0, 0, false, {u"IF"_s, u"IV"_s, u"VF"_s, u"VV"_s}},
        {103, 0, 0, true, {u"IF"_s, u"IV"_s, u"VF"_s, u"VV"_s, u"AF"_s, u"AV"_s, u"BF"_s, u"BV"_s}},
        {10, 0, 0, false, {}},
        {0, 1, 0, false, {}},                             // quantities against amounts: none
        {0, 2, 1, false, {u"IM"_s}},                      // both against quantities
        {100, 0, 2 * 256 + 2, false, {u"IV"_s, u"VV"_s}}, // the row's high byte: key 102
        {999, 0, 0, false, {}},
        {-3, 0, 0, false, {}},
        {std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), false, {}},
        {123, 1, 1, false, {u"PM"_s, u"WM"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValueLineCodes(c.key, c.columnData, c.rowData, c.closing), c.codes)
            << c.key << " " << c.rowData;
    // 2 * 256 + 2 is 514 with the high byte 2, which makes key 102 out of 100. 255 has a high byte
    // of zero and leaves the key as it is.
    EXPECT_EQ(ValueLineSelectionKey(100, 2 * 256 + 2), 102);
    EXPECT_EQ(ValueLineSelectionKey(100, 255), 100);
}

TEST_F(ColumnGridTest, CostObjectColumnKnowsItsValueKind)
{
    auto *kst = addColumn<TColObjKST>(2);
    kst->SetWZZuordnung(121);
    EXPECT_FALSE(kst->UseIst());
    EXPECT_FALSE(kst->UseSoll());
    EXPECT_TRUE(kst->UsePlan());
    TRowObject *row = addRow(1, ptWZ);
    row->SetUseDataField(1);
    kst->SetUseDataField(2);
    // Column field 2 and row field 1 both select quantities. The row's high byte is zero, so key
    // 121 stays and yields the two plan codes.
    EXPECT_EQ(kst->CodesFor(*row), (QStringList{u"PM"_s, u"WM"_s}));
}

// ---- stored properties, property lists, registry -------------------------------------------

TEST(ColumnPropertiesTest, StoredPropertiesInDeclarationOrder)
{
    // Starts behind QObject's own properties, which leaves out objectName. A meta object numbers
    // inherited properties first and its own in declaration order, so the lists below also pin the
    // order in the class; moving a property declaration changes the result.
    auto storedNames = [](const QMetaObject &mo) {
        QStringList names;
        for (int i = QObject::staticMetaObject.propertyCount(); i < mo.propertyCount(); ++i) {
            const QMetaProperty p = mo.property(i);
            if (p.isStored() && p.isWritable())
                names << QString::fromLatin1(p.name());
        }
        return names;
    };
    const QStringList base = {u"AutoBuild"_s,   u"Accounts"_s,   u"Caption"_s,
                              u"ColumnName"_s,  u"ChangeSign"_s, u"DefaultWidth"_s,
                              u"DateFromStr"_s, u"DateToStr"_s,  u"ObjectID"_s,
                              u"Visible"_s,     u"Digits"_s,     u"ShowInChart"_s};
    EXPECT_EQ(storedNames(TColObject::staticMetaObject), base);
    EXPECT_EQ(storedNames(TColObjRange::staticMetaObject),
              (base + QStringList{u"PeriodFrom"_s, u"PeriodTo"_s, u"CompanyFrom"_s, u"CompanyTo"_s,
                                  u"UseDataField"_s, u"Filialen"_s, u"UseVortrag"_s,
                                  u"UseLastPeri"_s, u"Divide"_s, u"Factor"_s}));
    EXPECT_EQ(storedNames(TColObjKST::staticMetaObject),
              (base + QStringList{u"PeriodFrom"_s, u"PeriodTo"_s, u"CompanyFrom"_s, u"CompanyTo"_s,
                                  u"KSTFrom"_s, u"KSTTo"_s, u"Bereiche"_s, u"WZZuordnung"_s,
                                  u"Abschluss"_s, u"UseVortrag"_s, u"UseDataField"_s, u"Divide"_s,
                                  u"Factor"_s}));
    EXPECT_EQ(storedNames(TColObjCalc2::staticMetaObject),
              (base + QStringList{u"SumsValid"_s, u"Expression"_s}));
    EXPECT_EQ(storedNames(TColObjGenericRange::staticMetaObject),
              (base + QStringList{u"DateFrom"_s, u"DateTo"_s, u"Divide"_s, u"WithCarryOver"_s,
                                  u"Factor"_s, u"GetDelta"_s, u"Company"_s, u"ValType"_s}));
}

TEST(ColumnPropertiesTest, PropertyListsPerKind)
{
    struct Case
    {
        // Each maker returns a new object that the caller owns; the loop puts it into a unique_ptr
        // at once.
        std::function<TColObject *()> make;
        QString ownerType;
        QStringList names;
    };
    const Case cases[] = {
        {[] { return new TColObjHeadline(nullptr, 1); }, u"Überschriftenspalte"_s, {}},
        {[] { return new TColObjCalc2(nullptr, 1); },
         u"Rechenspalte"_s,
         {u"Caption"_s, u"Expression"_s}},
        {[] { return new TColObjPlan(nullptr, 1); },
         u"Planwerte"_s,
         {u"Caption"_s, u"CompanyFrom"_s, u"CompanyTo"_s, u"PeriodFrom"_s, u"PeriodTo"_s,
          u"Planname"_s}},
        {[] { return new TColObjWZ(nullptr, 1); },
         u"Wertzeilenspalte"_s,
         {u"Caption"_s, u"PeriodFrom"_s, u"PeriodTo"_s, u"Accounts"_s}},
        {[] { return new TColObjFF(nullptr, 1); }, u"Überschriftenspalte"_s, {}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TColObject> column(c.make());
        EXPECT_EQ(column->PropertyList().OwnerType(), c.ownerType);
        QStringList names;
        for (int i = 0; i < column->PropertyList().Count(); ++i)
            names << column->PropertyList().Items(i)->Name();
        // Both lists are sorted because only the set of names matters here, not the order in which
        // the property list offers them.
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected) << c.ownerType.toStdString();
    }
    TColObjWZ wz(nullptr, 1);
    // The internal name stays "Accounts" while the user sees "Wertzeilen", so lookups must go by
    // the internal name.
    EXPECT_EQ(wz.PropertyList().ItemByName(u"Accounts"_s)->DisplayName(), u"Wertzeilen"_s);
    TColObjFF ff(nullptr, 1);
    EXPECT_FALSE(ff.Visible());
}

TEST(ColumnRegistryTest, EveryEngineClassIsFoundByItsStreamedName)
{
    // The registry is filled by this call, not by static initialisation. Both registry tests make
    // it, since each may run alone, so a second call in the same process has to be harmless.
    RegisterBalancePanelClasses();
    TBalanceGrid grid;
    const QStringList names = BalancePanelClassNames();
    EXPECT_EQ(names.size(), 14);
    for (const QString &name : names) {
        // Looking up the upper-case form shows that the search ignores case, while the created
        // object still reports the name in its proper spelling.
        const TComponentFactory factory = FindComponentClass(name.toUpper());
        ASSERT_TRUE(factory) << name.toStdString();
        std::unique_ptr<QObject> object(factory(&grid, 4));
        EXPECT_EQ(QString::fromLatin1(object->metaObject()->className()), name);
        EXPECT_EQ(FindComponentMetaObject(name), object->metaObject());
        // A registered class need not be a column; where it is one, the factory must have passed
        // on both the grid and the index.
        if (auto *column = qobject_cast<TColObject *>(object.get())) {
            EXPECT_EQ(column->Grid(), &grid);
            EXPECT_EQ(column->TheCol(), 4);
        }
    }
    EXPECT_FALSE(FindComponentClass(u"TColObjUnbekannt"_s));
}

TEST(ColumnRegistryTest, ColumnWrittenByTheEngineIsReadBackThroughTheRegistry)
{
    RegisterBalancePanelClasses();
    TBalanceGrid grid;
    grid.EndLoading();
    TColObjRange source(&grid, 2);
    source.SetCaption(u"Erlöse {vonJahr}"_s);
    source.SetPeriodFrom(-1);
    source.SetCompanyTo(12);
    source.SetFactor(1.95583);
    source.SetDivide(true);
    source.SetUseVortrag(true);
    source.SetAccounts(u"+8000 - 8999; "_s);
    // Without writing mode the stream would receive the resolved period instead of the offset -1
    // that is expected back below.
    source.SetWriting(true);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TValueWriter writer(buffer);
        WriteQObjectComponent(writer, source);
        // The writer buffers its output, so it has to be flushed before the device is rewound and
        // read.
        writer.FlushBuffer();
    }
    buffer.seek(0);
    TValueReader reader(buffer);
    // The class name comes first in the stream and must be read before the object can exist,
    // because it selects the factory. The property record is then read into that new object.
    const QString className = ReadComponentClassName(reader);
    EXPECT_EQ(className, u"TColObjRange"_s);
    const TComponentFactory factory = FindComponentClass(className);
    ASSERT_TRUE(factory);
    // Stays in force until the test ends, so the setters called by the reader behave as in a real
    // load and not as user changes.
    const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
    std::unique_ptr<QObject> object(factory(&grid, 2));
    const QStringList problems = ReadQObjectRecord(reader, *object);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    auto *read = qobject_cast<TColObjRange *>(object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Caption(), source.Caption());
    EXPECT_EQ(read->PeriodFromRaw(), -1);
    EXPECT_EQ(read->CompanyTo(), 12);
    EXPECT_DOUBLE_EQ(read->Factor(), 1.95583);
    EXPECT_TRUE(read->Divide());
    EXPECT_TRUE(read->UseVortrag());
    EXPECT_EQ(read->Accounts(), source.Accounts());
    // Reading the text back also has to rebuild the parsed list through the setter.
    EXPECT_EQ(read->AccountList().Count(), 1);
}

TEST(ColumnCachesTest, TwentyAccountListsAndTwoObjectCaches)
{
    EXPECT_EQ(&CostObjectCache(), &CostObjectCache());
    EXPECT_NE(&CostObjectCache(), &ValueLineCache());
    // Valid indexes run from 0 to 19 and each end has its own list; one step outside on either
    // side throws.
    EXPECT_NE(&AccountListCache(0), &AccountListCache(19));
    EXPECT_THROW(AccountListCache(20), EListError);
    EXPECT_THROW(AccountListCache(-1), EListError);
}

// ---- branch lists against the suite's companies --------------------------------------------

namespace {

// Adds a seeded suite database and the global company list to the grid fixture, because whether a
// branch list is kept depends on the companies' settings. A failed SetUp skips the test body, but
// TearDown still runs.
class BranchCompaniesTest : public ColumnGridTest
{
protected:
    void SetUp() override
    {
        ColumnGridTest::SetUp();
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
        ASSERT_GT(GetCompanies()->Count(), 0);
    }
    // The company list was opened with the address of db, so it is released here, while that
    // member still exists.
    void TearDown() override { DoneFirmen32(); }

    // Switches branch logic off everywhere and then sets it for the last company alone, so a check
    // that looks only at the first company would be noticed as soon as there are several. SetUp
    // guarantees at least one company.
    void setBranchLogic(bool on)
    {
        TFirmenList *companies = GetCompanies();
        for (int i = 0; i < companies->Count(); ++i)
            companies->Items(i)->Filiallogik = false;
        companies->Items(companies->Count() - 1)->Filiallogik = on;
    }

    // Members are destroyed in reverse order: the engine goes first, then the connection, and the
    // seeded database last. Changing the order would take the database away from a connection that
    // is still open.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

} // namespace

TEST_F(BranchCompaniesTest, BranchesCountOnlyWhereACompanyUsesThem)
{
    auto *column = addColumn<TColObjRange>(2);
    // Has to come before the setter, which looks at the companies at the moment the list is
    // assigned.
    setBranchLogic(true);
    column->SetFilialen(u"3;7-5;9"_s);
    EXPECT_EQ(column->Filialen(), u"3;7-5;9"_s);
    EXPECT_EQ(column->Branches(), (QList<quint32>{3, 7 * 65536 + 5, 9}));

    // a refused list keeps the one before
    EXPECT_THROW(column->SetFilialen(u"3;70000"_s), EConvertError);
    EXPECT_EQ(column->Filialen(), u"3;7-5;9"_s);
    EXPECT_EQ(column->Branches().size(), 3);

    // a damaged stream clears the list instead of stopping the load
    {
        const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
        // The same kind of bad text that throws after a user's change is swallowed under the
        // Loading flag, and the earlier list is cleared rather than kept.
        column->SetFilialen(u"drei"_s);
        EXPECT_EQ(column->Filialen(), QString());
        EXPECT_TRUE(column->Branches().isEmpty());
    }

    setBranchLogic(false);
    // Without a company that uses branches, even a well-formed list is dropped without an
    // exception, leaving text and parsed list empty together.
    column->SetFilialen(u"3;7-5;9"_s);
    EXPECT_EQ(column->Filialen(), QString());
    EXPECT_TRUE(column->Branches().isEmpty());
}
