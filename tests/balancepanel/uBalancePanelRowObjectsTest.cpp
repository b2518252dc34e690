/*
 * Checks the row objects of a balance grid and the functions that classify row kinds. The kind
 * tests run through the enumeration and compare each predicate with a list written out by name.
 * The row tests call setters and then read back what follows from them: account text parsed into
 * signed ranges, height, the Executed flag, names and ids. GridFixture supplies a grid wherever
 * rows must find each other, since renaming, lookup by name and id assignment work across the rows
 * of one grid. The order of setter calls matters in several tests, because the row kind, the sign
 * rule and the grid's Loading flag decide how an account text is treated.
 */
#include "balancepanel/uBalancePanelRowObjects.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"

#include <QtCore/QMetaProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// A grid with Count data rows, each with a fresh row object; the loading flag cleared as a
// started report has it.
struct GridFixture
{
    explicit GridFixture(int Count)
    {
        // One row more than Count, because the data rows start at 1; the fixture gives row 0 no
        // row object.
        grid.SetRowCount(Count + 1);
        for (int r = 1; r <= Count; ++r)
            grid.SetRowObject(r, std::make_unique<TRowObject>(&grid));
        // SetPanelShowOn leaves the account texts alone while Loading is set, so the tests that
        // expect rewritten texts depend on this call.
        grid.EndLoading();
        // Cleared last, so that a Changed flag seen later comes from the test and not from filling
        // the grid.
        SetGridChanged(grid, false);
    }
    // Dereferences without a check, so r must be between 1 and Count and its row object must not
    // have been removed.
    TRowObject &row(int r) { return *grid.GetRowObject(r); }
    TBalanceGrid grid;
};

struct NameChange
{
    // Only good for comparing addresses: the signal is also sent for a row that is being freed,
    // and the recorded pointer outlives that row.
    TRowObject *sender;
    QString oldName, newName;
};

} // namespace

TEST(RowObjectTest, KindsHaveTheirLongAndShortNames)
{
    EXPECT_EQ(RowTypeLongName(ptAccount), u"Kontenzeile"_s);
    EXPECT_EQ(RowTypeShortName(ptAccount), u"Konten"_s);
    EXPECT_EQ(RowTypeLongName(ptColHeader), u"Zeilenüberschriften"_s);
    EXPECT_EQ(RowTypeShortName(ptColHeader), u"Spaltenüberschriften"_s);
    EXPECT_EQ(RowTypeShortName(ptCenterCol), u"Überschrift: Zentriert (Spalte)"_s);
    EXPECT_EQ(RowTypeLongName(ptKelboKassen), u"Kassenzeile"_s);
    EXPECT_EQ(RowTypeShortName(ptKelboKassen), u"Kassen"_s);
    // A number outside the enumeration, above or below, gives an empty name instead of reading
    // past the names.
    EXPECT_TRUE(RowTypeLongName(28).isEmpty());
    EXPECT_TRUE(RowTypeShortName(-1).isEmpty());
    // the stored identifiers of the enumeration
    const QMetaEnum meta = QMetaEnum::fromType<TRowType>();
    // The loops further down cast 0 to RowTypeCount - 1 to TRowType. A kind added without raising
    // the count would escape them, and this comparison notices it.
    EXPECT_EQ(meta.keyCount(), RowTypeCount);
    EXPECT_STREQ(meta.valueToKey(ptKelboKassen), "ptKelboKassen");
    EXPECT_TRUE(IsGeneratedRowType(ptSingleKOA));
    EXPECT_FALSE(IsGeneratedRowType(ptKOA));
}

// The kinds that hold balances, named once beside the row type: the data columns compute
// them, the calculation sums them, the editing finds a row's balance siblings by them.
TEST(RowObjectTest, ElevenKindsHoldBalances)
{
    const QList<TRowType> balances = {ptAccount,   ptCapital,      ptSingleAccount, ptKST,
                                      ptWZ,        ptSingleKST,    ptSingleWZ,      ptKOA,
                                      ptSingleKOA, ptKelboArtikel, ptKelboKassen};
    for (int t = 0; t < RowTypeCount; ++t) {
        const auto type = TRowType(t);
        // Comparing with contains() works both ways: a kind missing from the predicate fails just
        // as one that it wrongly accepts.
        EXPECT_EQ(IsBalanceRowType(type), balances.contains(type))
            << RowTypeShortName(t).toStdString();
    }
    // every kind that expands, and every kind it expands into, holds balances
    for (int t = 0; t < RowTypeCount; ++t) {
        // GeneratedRowType is asked only for kinds that expand; the test expects nothing of it for
        // the others.
        if (IsExpandableRowType(TRowType(t))) {
            EXPECT_TRUE(IsBalanceRowType(TRowType(t)));
            EXPECT_TRUE(IsBalanceRowType(GeneratedRowType(TRowType(t))));
        }
    }
}

// The kind sets of the calculation, the drawing and the column kinds, each kind by name: a
// kind is a text row or one with a value (formed by the calculation, added by sums, or both),
// never two of them at once, and every kind is in one of them.
TEST(RowObjectTest, TextFormedSummableValueCostAndStatisticsKindsByName)
{
    const QList<TRowType> texts = {ptConst, ptColHeader, ptLeft,     ptCenter,    ptRight,
                                   ptFF,    ptSpace,     ptLeftPage, ptCenterCol, ptRightPage};
    const QList<TRowType> formed = {ptLoss, ptCapitalLoss, ptSum, ptCalc};
    // ptSum is the one kind that has a value and yet is not added by sums, so IsValueRowType and
    // IsSummableRowType differ exactly there.
    const QList<TRowType> notSummable = texts + QList<TRowType>{ptSum};
    const QList<TRowType> costs = {ptKST, ptWZ, ptSingleKST, ptSingleWZ, ptKOA, ptSingleKOA};
    const QList<TRowType> statistics = {ptPersStat, ptKelboStat, ptKelboArtikel, ptKelboKassen};
    for (int t = 0; t < RowTypeCount; ++t) {
        const auto type = TRowType(t);
        SCOPED_TRACE(RowTypeShortName(t).toStdString());
        EXPECT_EQ(IsTextRowType(type), texts.contains(type));
        EXPECT_EQ(IsFormedRowType(type), formed.contains(type));
        EXPECT_EQ(IsSummableRowType(type), !notSummable.contains(type));
        EXPECT_EQ(IsValueRowType(type), !texts.contains(type));
        // Compares the two predicates with each other, without the lists, so a kind that is both
        // or neither fails here even if a list was edited wrongly.
        EXPECT_NE(IsTextRowType(type), IsValueRowType(type));
        EXPECT_EQ(IsCostRowType(type), costs.contains(type));
        EXPECT_EQ(IsStatisticsRowType(type), statistics.contains(type));
        if (IsCostRowType(type) || IsStatisticsRowType(type))
            EXPECT_TRUE(IsSummableRowType(type));
        // what holds balances is added by sums
        if (IsBalanceRowType(type))
            EXPECT_TRUE(IsSummableRowType(type));
    }
}

// The kind sets of the print, the drawing, the workbook, the view and the row dialog, each
// kind by name: the headings (over a column or the page), the kinds whose single accounts a
// print lists, the kinds the view's data cursor marks.
TEST(RowObjectTest, HeadingAccountListAndDataCursorKindsByName)
{
    const QList<TRowType> headings = {ptLeft,     ptCenter,    ptRight,
                                      ptLeftPage, ptCenterCol, ptRightPage};
    // ptCenter belongs to the page headings while ptCenterCol, which is a heading too, does not.
    const QList<TRowType> pageHeadings = {ptCenter, ptLeftPage, ptRightPage};
    const QList<TRowType> accountLists = {ptAccount, ptCapital, ptKST, ptWZ, ptKOA, ptKelboArtikel};
    // Not a subset of the balance kinds: ptKelboStat is marked although it holds no balances,
    // while ptKOA and ptSingleKOA hold balances and are not marked.
    const QList<TRowType> dataCursor = {ptAccount, ptCapital,   ptSingleAccount, ptKST,
                                        ptWZ,      ptSingleKST, ptSingleWZ,      ptKelboStat};
    for (int t = 0; t < RowTypeCount; ++t) {
        const auto type = TRowType(t);
        SCOPED_TRACE(RowTypeShortName(t).toStdString());
        EXPECT_EQ(IsHeadingRowType(type), headings.contains(type));
        EXPECT_EQ(IsPageHeadingRowType(type), pageHeadings.contains(type));
        EXPECT_EQ(IsAccountListRowType(type), accountLists.contains(type));
        EXPECT_EQ(IsDataCursorRowType(type), dataCursor.contains(type));
        // the headings are texts; what lists single accounts holds balances
        if (IsHeadingRowType(type))
            EXPECT_TRUE(IsTextRowType(type));
        if (IsAccountListRowType(type))
            EXPECT_TRUE(IsBalanceRowType(type) && !IsGeneratedRowType(type));
    }
}

TEST(RowObjectTest, PropertiesInDeclarationOrderWithTheirStoredFlags)
{
    TRowObject row;
    const QMetaObject *meta = row.metaObject();
    QStringList stored, notStored;
    // Starting at propertyOffset() skips the inherited properties, such as objectName of QObject,
    // and leaves those the row class declares itself.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        (p.isStored() ? stored : notStored).append(QString::fromLatin1(p.name()));
    }
    // Both names and order are fixed here. PanelType stands before Accounts and Accounts before
    // PanelShowOn, the same order in which the test of read rows calls the setters, so moving a
    // declaration can change what a read row covers.
    EXPECT_EQ(
        stored,
        (QStringList{u"PanelType"_s,    u"Accounts"_s,       u"Accounts2"_s,    u"Alignment"_s,
                     u"AutoHeight"_s,   u"Caption"_s,        u"ChangeSign"_s,   u"Color"_s,
                     u"Font"_s,         u"FontColor"_s,      u"Height"_s,       u"Expanded"_s,
                     u"ExpandedInt"_s,  u"ExpandedFrom"_s,   u"Folded"_s,       u"FoldedUp"_s,
                     u"NotSummed"_s,    u"PanelName"_s,      u"OrgPanelType"_s, u"PanelLevel"_s,
                     u"PanelShowOn"_s,  u"ReferencePanel"_s, u"ResultColumn"_s, u"ObjectID"_s,
                     u"SumSameLevel"_s, u"SumDown"_s,        u"UseDataField"_s, u"Visible"_s}));
    EXPECT_EQ(notStored, (QStringList{u"CaptionWithVariables"_s, u"Executed"_s, u"TheRow"_s}));
    EXPECT_EQ(row.PanelType(), ptSpace);
    EXPECT_EQ(row.OrgPanelType(), ptSpace);
    EXPECT_EQ(row.Font().family(), u"ARIAL"_s);
    EXPECT_EQ(row.Height(), 20);
    EXPECT_EQ(row.PanelShowOn(), atAlways);
    EXPECT_EQ(row.ResultColumn(), pcRight);
    EXPECT_EQ(row.FoldedUp(), -1);
    EXPECT_EQ(row.TheRow(), -1);
    EXPECT_TRUE(row.AutoHeight());
    EXPECT_TRUE(row.Visible());
    EXPECT_TRUE(row.AccountList().StripDuplicates());
    // the sign rule through the property system, as a stream reader sets it
    row.setProperty("PanelShowOn", int(atNegative));
    EXPECT_EQ(row.PanelShowOn(), atNegative);
    // 9 is no valid column. The row held pcRight before, so this shows that 9 is not stored, but
    // not whether the old value was kept or the default put in its place.
    row.setProperty("ResultColumn", 9);
    EXPECT_EQ(row.ResultColumn(), pcRight);
}

// With AutoHeight on, as it is by default, both SetCaption and SetFont recompute the height as
// lines times font height times 1.8. The rounding is done once on the total: three lines of 11
// give 59.4 and so 59, while rounding line by line would give 3 * 20 = 60. An empty caption counts
// as one line.
TEST(RowObjectTest, HeightFollowsTheCaptionLines)
{
    TRowObject row;
    row.SetCaption(QString());
    EXPECT_EQ(row.Height(), 20); // round(11 * 1.8)
    row.SetCaption(u"Umsatz\nErlöse\nSonstige"_s);
    EXPECT_EQ(row.Height(), 59); // round(33 * 1.8)
    QFont font = row.Font();
    // The sign of the font height does not matter for the row height, only its size: 3 lines * 20
    // * 1.8 = 108.
    SetFontHeight(font, -20);
    row.SetFont(font);
    EXPECT_EQ(row.Height(), 108);
}

TEST(RowObjectTest, SettersThatChangeValuesClearExecuted)
{
    TRowObject row;
    // All entries work on the same row, one after the other, so each must set a value that differs
    // from what the row has at that moment; otherwise the first call would change nothing and
    // Executed would stay set.
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"PanelType", [&] { row.SetPanelType(ptCapital); }},
        {"OrgPanelType", [&] { row.SetOrgPanelType(ptAccount); }},
        {"ChangeSign", [&] { row.SetChangeSign(true); }},
        {"SumSameLevel", [&] { row.SetSumSameLevel(true); }},
        {"SumDown", [&] { row.SetSumDown(true); }},
        {"PanelShowOn", [&] { row.SetPanelShowOn(atPositive); }},
        {"Accounts", [&] { row.SetAccounts(u"4000"_s); }},
    };
    for (const auto &[name, change] : changes) {
        MarkExecuted(row, true);
        change();
        EXPECT_FALSE(row.Executed()) << name;
        MarkExecuted(row, true);
        // Setting an equal value must leave the flag alone, so that a setter called without a real
        // change does not discard a calculated result.
        change(); // the same value again
        EXPECT_TRUE(row.Executed()) << name << " again";
    }
}

// The text is kept exactly as given even if no range can be read from it. A warning goes to the
// trace only when a non-empty text yields no ranges and the row is not a formula row: "Umsatz"
// warns in a ptAccount row, "{A}*2" in a ptCalc row does not.
TEST(RowObjectTest, AccountsFallBackToAnEmptyListWithAWarning)
{
    struct Case
    {
        const char *name;
        QString text;
        TRowType type;
        int ranges; // -1: any number, as long as nothing breaks
    };
    // The numbers 1 to 10000 are all different on purpose: a row's account list strips duplicates,
    // so repeated numbers would not give 10000 ranges.
    QString manyRanges;
    for (int i = 1; i <= 10000; ++i)
        manyRanges += QString::number(i) + u"; "_s;
    // Brackets that are opened 10000 times and never closed; the parser has to survive the depth,
    // whatever number of ranges it makes of it.
    QString manyBranches;
    for (int i = 0; i < 10000; ++i)
        manyBranches += u"[1"_s;
    // In the range case the leading signs belong to the ranges and the minus between two numbers
    // joins them, so the text gives 1000 to 1999 and the single account 3000, two ranges.
    const Case cases[] = {
        {"empty", QString(), ptAccount, 0},
        {"range", u"[5] +1000 - 1999; -3000"_s, ptAccount, 2},
        {"letters", u"Umsatz"_s, ptAccount, 0},
        {"braces", u"{Umsatz}"_s, ptAccount, 0},
        {"formula kept as text", u"{A}*2"_s, ptCalc, 0},
        {"beyond 32 bits", u"99999999999999999999 - 3"_s, ptAccount, -1},
        {"10000 ranges", manyRanges, ptAccount, 10000},
        {"10000 open brackets", manyBranches, ptAccount, -1},
        {"control characters", QString(u"1\x01\x02"_s), ptAccount, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        TRowObject row;
        // The kind has to be set before the text, because it decides whether a text without ranges
        // is a formula or worth a warning.
        row.SetPanelType(c.type);
        row.SetAccounts(c.text);
        EXPECT_EQ(row.Accounts(), c.text);
        if (c.ranges >= 0) {
            EXPECT_EQ(row.AccountList().Count(), c.ranges);
        }
        // The capture is created anew for each case, so a warning of an earlier case cannot count
        // here. The expected result uses the actual number of ranges, which keeps the check valid
        // for the cases marked -1.
        const bool warned = !trace.OfKind(tkWarning).empty();
        const bool parsedNothing = row.AccountList().Count() == 0 && !c.text.isEmpty();
        EXPECT_EQ(warned, parsedNothing && c.type != ptCalc);
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST(RowObjectTest, PanelShowOnSignsEveryRangeUnlessLoading)
{
    GridFixture f(1);
    TRowObject &row = f.row(1);
    row.SetPanelType(ptAccount);
    row.SetAccounts(u"1000; 2000"_s);
    row.SetPanelShowOn(atNegative);
    for (const auto &range : row.AccountList())
        EXPECT_EQ(range->EvaluationType, atNegative);
    const TBalanceFlagScope loading(f.grid, TBalanceFlag::Loading);
    // During loading the rule is stored, but a range whose text has a sign keeps that sign. The
    // call with atNegative above has already turned the text into "-1000; -2000; ", so both ranges
    // stay negative although the row now says atPositive.
    row.SetPanelShowOn(atPositive);
    EXPECT_EQ(row.PanelShowOn(), atPositive);
    for (const auto &range : row.AccountList())
        EXPECT_EQ(range->EvaluationType, atNegative);
}

TEST(RowObjectTest, PanelShowOnWritesItsSignIntoTheAccountsTextToo)
{
    struct Case
    {
        const char *name;
        TRowType type;
        QString accounts;
        TEvaluationType showOn;
        QString text; // Accounts afterwards
    };
    // Outside loading the rule replaces signs already in the text: "+1000; -2000" with atNegative
    // becomes "-1000; -2000; ". The text is rebuilt from the ranges, with "; " after each one.
    // Formulas, unreadable and empty texts have no ranges to rebuild from and must stay as they
    // are, or the user's input would be lost.
    const Case cases[] = {
        {"without signs", ptAccount, u"[1] 8000 - 8999"_s, atPositive, u"[1] +8000 - 8999; "_s},
        {"with signs", ptAccount, u"+1000; -2000"_s, atNegative, u"-1000; -2000; "_s},
        {"always", ptKST, u"[1] 100001000"_s, atAlways, u"[1] ±100001000; "_s},
        {"formula", ptCalc, u"{A} * 2"_s, atPositive, u"{A} * 2"_s},
        {"unreadable", ptAccount, u"Umsatz"_s, atNegative, u"Umsatz"_s},
        {"empty", ptAccount, QString(), atPositive, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture f(1);
        TRowObject &row = f.row(1);
        row.SetPanelType(c.type);
        // a different rule first, so that every case changes it
        row.SetPanelShowOn(c.showOn == atAlways ? atNegative : atAlways);
        row.SetAccounts(c.accounts);
        row.SetPanelShowOn(c.showOn);
        EXPECT_EQ(row.Accounts(), c.text);
        for (const auto &range : row.AccountList())
            EXPECT_EQ(range->EvaluationType, c.showOn);
        // the text gives the same ranges again, whatever the default sign
        if (row.AccountList().Count() > 0) {
            TAccountList again;
            // atNever is a default that no case uses. If the rebuilt text lacked a sign, the range
            // would take atNever and the comparison would fail.
            again.BuildFromString(row.Accounts(), atNever);
            EXPECT_EQ(again.BuildAccountString(), row.AccountList().BuildAccountString());
        }
    }
}

TEST(RowObjectTest, ReadRowsTakeTheirShowOnAsTheDefaultSignOfTheirText)
{
    // as a stream sets them: the text first, then the sign rule
    GridFixture f(3);
    {
        const TBalanceFlagScope loading(f.grid, TBalanceFlag::Loading);
        const struct
        {
            QString accounts;
            TEvaluationType expected;
        } cases[] = {
            // a text without signs, as reports were saved before the text took the sign
            {u"[1] 8000 - 8999"_s, atPositive},
            // a sign of its own holds
            {u"[1] ±8000 - 8999; "_s, atAlways},
            {u"[1] -8000 - 8999; "_s, atNegative},
        };
        int r = 1;
        for (const auto &c : cases) {
            TRowObject &row = f.row(r++);
            row.SetPanelType(ptAccount);
            row.SetAccounts(c.accounts);
            // For "8000 - 8999" the rule supplies the missing sign, so the range becomes
            // atPositive; "±" and "-" in the other texts win over it.
            row.SetPanelShowOn(atPositive);
            // Unlike a change made outside loading, reading must not write the sign into the text.
            EXPECT_EQ(row.Accounts(), c.accounts);
            ASSERT_EQ(row.AccountList().Count(), 1);
            EXPECT_EQ(row.AccountList().Items(0)->EvaluationType, c.expected)
                << c.accounts.toStdString();
        }
    }

    // a copy of such a row covers what the row covers
    GridFixture g(1);
    // Runs after the loading scope has ended. Copying must not apply atPositive to the ranges as
    // an ordinary SetPanelShowOn would, or the "±" of the source would turn into "+" and the copy
    // would cover something else.
    g.row(1).Assign(f.row(2));
    EXPECT_EQ(g.row(1).Accounts(), f.row(2).Accounts());
    EXPECT_EQ(g.row(1).AccountList().Items(0)->EvaluationType, atAlways);
    EXPECT_EQ(g.row(1).PanelShowOn(), atPositive);
}

TEST(RowObjectTest, PanelNameIsTrimmedAndLosesItsBraces)
{
    GridFixture f(1);
    f.row(1).SetPanelName(u"  {A}  "_s);
    // Braces enclose names in formulas, so inside a name they become parentheses; "{(A)}" can then
    // still be read as one reference.
    EXPECT_EQ(f.row(1).PanelName(), u"(A)"_s);
    EXPECT_TRUE(f.row(1).HasPanelName());
}

TEST(RowObjectTest, RenameRewritesFormulasAndReferencesOfTheOtherRows)
{
    GridFixture f(3);
    std::vector<NameChange> changes;
    f.row(1).SetPanelName(u"A"_s);
    f.row(2).SetPanelType(ptCalc);
    // {AB} begins with the same letter and must survive the rename from A to B: references are
    // matched by the whole name, not by a prefix.
    f.row(2).SetAccounts(u"{A}*2+{AB}"_s);
    f.row(3).SetReferencePanel(u"A"_s);
    // The preparation above may already have marked the grid as changed; without this the check of
    // Changed() below would prove nothing about the rename.
    SetGridChanged(f.grid, false);
    QObject::connect(&f.grid, &TBalanceGrid::OnPanelNameChanged,
                     [&](TRowObject *sender, const QString &o, const QString &n) {
                         changes.push_back({sender, o, n});
                     });
    f.row(1).SetPanelName(u"B"_s);
    EXPECT_EQ(f.row(2).Accounts(), u"{B}*2+{AB}"_s);
    EXPECT_EQ(f.row(3).ReferencePanel(), u"B"_s);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].sender, &f.row(1));
    EXPECT_EQ(changes[0].oldName, u"A"_s);
    EXPECT_EQ(changes[0].newName, u"B"_s);
    // a rename is a change of the report
    EXPECT_TRUE(f.grid.Changed());
    // The lambda refers to the local vector, which is destroyed before the fixture because it was
    // declared after it. Without disconnecting, a signal sent while the grid is torn down would
    // write into a dead vector.
    QObject::disconnect(&f.grid, &TBalanceGrid::OnPanelNameChanged, nullptr, nullptr);
}

TEST(RowObjectTest, NamingAnUnnamedRowRewritesNothing)
{
    GridFixture f(3);
    f.row(2).SetPanelType(ptCalc);
    // "{}" is a reference with an empty name. Treating the first naming as a rename from empty to
    // X would wrongly turn it into "{X}".
    f.row(2).SetAccounts(u"{}+{X}"_s);
    f.row(1).SetPanelName(u"X"_s);
    EXPECT_EQ(f.row(2).Accounts(), u"{}+{X}"_s);
    // clearing a name rewrites the formulas that used it like any rename
    f.row(1).SetPanelName(QString());
    EXPECT_TRUE(f.row(1).PanelName().isEmpty());
    // Clearing loses the link for good: as the first half shows, giving the row a name again does
    // not fill in empty braces.
    EXPECT_EQ(f.row(2).Accounts(), u"{}+{}"_s);
}

// Renaming refuses a name another row has: the answer is the message naming the name, the old
// name stays; the setter (a report read as it was written) stores the name and shows nothing.
TEST(RowObjectTest, RenamingRefusesANameAnotherRowHasTheSetterStores)
{
    // Drops messages left by earlier tests, so that the check at the end sees only those of this
    // one.
    TestSupport::Responder().Reset();
    GridFixture f(3);
    f.row(1).SetPanelName(u"Umsatz"_s);
    f.row(2).SetPanelName(u"Kosten"_s);
    f.row(3).SetPanelType(ptCalc);
    f.row(3).SetAccounts(u"{Kosten}*2"_s);
    // The leading blank is trimmed before the comparison, so it does not get a duplicate past the
    // check, and the message shows the trimmed name.
    EXPECT_EQ(f.row(2).Rename(u" Umsatz"_s),
              u"Der Name \"Umsatz\" ist schon vergeben! Bitte geben Sie eine andere, eindeutige "
              u"Bezeichnung ein."_s);
    EXPECT_EQ(f.row(2).PanelName(), u"Kosten"_s);
    EXPECT_EQ(f.row(3).Accounts(), u"{Kosten}*2"_s);
    // its own name again is no duplicate; a free name is taken with its references
    EXPECT_EQ(f.row(1).Rename(u"Umsatz"_s), QString());
    EXPECT_EQ(f.row(2).Rename(u"{Aufwand}"_s), QString());
    EXPECT_EQ(f.row(2).PanelName(), u"(Aufwand)"_s);
    // The formula receives the name as stored, with parentheses, not the text passed to Rename;
    // otherwise the reference would no longer find the row.
    EXPECT_EQ(f.row(3).Accounts(), u"{(Aufwand)}*2"_s);

    f.row(2).SetPanelName(u"Umsatz"_s);
    EXPECT_EQ(f.row(2).PanelName(), u"Umsatz"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST(RowObjectTest, ObjectIDIsAssignedOnFirstRead)
{
    GridFixture f(3);
    f.row(2).SetObjectID(5);
    std::vector<NameChange> changes;
    f.row(1).SetPanelName(u"A"_s);
    QObject::connect(&f.grid, &TBalanceGrid::OnPanelNameChanged,
                     [&](TRowObject *sender, const QString &o, const QString &n) {
                         changes.push_back({sender, o, n});
                     });
    // A new id is one more than the highest in the grid: row 2 has 5, so row 1 gets 6 and then row
    // 3 gets 7. Reading again returns the id already given.
    EXPECT_EQ(f.row(1).GetObjectID(), 6);
    EXPECT_EQ(f.row(1).GetObjectID(), 6);
    EXPECT_EQ(f.row(3).GetObjectID(), 7);
    // One signal for each id assigned, to rows 1 and 3, and none for the repeated read. Old and
    // new name are equal, so a receiver of this signal must not assume that the name has changed.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldName, u"A"_s);
    EXPECT_EQ(changes[0].newName, u"A"_s);
    EXPECT_EQ(TRowObject::FindRowByObjectID(&f.grid, 7), 3);
    EXPECT_EQ(TRowObject::FindRowByObjectID(&f.grid, 8), -1);
    EXPECT_EQ(TRowObject::FindRowByObjectID(nullptr, 7), -1);
    QObject::disconnect(&f.grid, &TBalanceGrid::OnPanelNameChanged, nullptr, nullptr);
    // the largest id there is stays positive
    f.row(2).SetObjectID(std::numeric_limits<int>::max());
    auto extra = std::make_unique<TRowObject>(&f.grid);
    EXPECT_GT(extra->GetObjectID(), 0);
}

// The search is case sensitive and leaves out the row it is called on, which is why a row can be
// given its own name again without counting as a duplicate.
TEST(RowObjectTest, FindRowByPanelNameSkipsItsOwnRow)
{
    GridFixture f(3);
    f.row(1).SetPanelName(u"A"_s);
    f.row(3).SetPanelName(u"C"_s);
    EXPECT_EQ(f.row(2).FindRowByPanelName(u"A"_s), 1);
    EXPECT_EQ(f.row(2).FindRowByPanelName(u"a"_s), -1);
    EXPECT_EQ(f.row(1).FindRowByPanelName(u"A"_s), -1);
    // Row 2 has no name, yet an empty name finds nothing; unnamed rows never count as having the
    // same name.
    EXPECT_EQ(f.row(1).FindRowByPanelName(QString()), -1);
}

// A value that passes the rule is returned unchanged with its sign, and one that does not becomes
// 0: atNegative keeps -5 and turns 5 into 0.
TEST(RowObjectTest, ApplyShowOnFiltersBySign)
{
    struct Case
    {
        TEvaluationType rule;
        double value, expected;
    };
    const Case cases[] = {{atAlways, -5, -5},  {atAlways, 5, 5},   {atNegative, -5, -5},
                          {atNegative, 0, 0},  {atNegative, 5, 0}, {atPositive, 5, 5},
                          {atPositive, -5, 0}, {atPositive, 0, 0}, {atNever, 5, 0}};
    TRowObject row;
    for (const Case &c : cases) {
        row.SetPanelShowOn(c.rule);
        EXPECT_EQ(row.ApplyShowOn(c.value), c.expected) << int(c.rule) << " " << c.value;
    }
}

TEST(RowObjectTest, HeaderColourByRowAndVisibility)
{
    GridFixture f(3);
    // With one header line, row 1 is coloured as a header line and row 2 no longer is. Row 0 keeps
    // the plain colour although it lies above both.
    f.grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
    TRowObject loose(&f.grid);
    loose.SetTheRow(0);
    EXPECT_EQ(loose.GetHeaderColor(), clBtnFace);
    EXPECT_EQ(f.row(1).GetHeaderColor(), clTeal);
    EXPECT_EQ(f.row(2).GetHeaderColor(), clBtnFace);
    f.row(3).SetVisible(false);
    // Row 3 is outside the header lines, so the test leaves open which colour wins for a hidden
    // header line.
    EXPECT_EQ(f.row(3).GetHeaderColor(), clOlive);
}

TEST(RowObjectTest, AssignCopiesTheRowSettingsButNotItsIdentity)
{
    GridFixture f(2);
    TRowObject &source = f.row(1);
    source.SetPanelType(ptAccount);
    source.SetPanelShowOn(atNegative);
    // Set after the sign rule on purpose: the other order would rewrite the text to one with a
    // minus sign, and the comparison with "4000 - 4999" below would fail.
    source.SetAccounts(u"4000 - 4999"_s);
    source.SetAccounts2(u"zweiter Text"_s);
    source.SetCaption(u"Umsatz\nErlöse"_s);
    source.SetPanelName(u"U"_s);
    source.SetPanelLevel(2);
    source.SetColor(0x00FFFF);
    source.SetVisible(false);
    source.SetSumDown(true);
    source.SetSumSameLevel(true);
    source.SetAutoHeight(false);
    // stored as a report stream does (setting it on the grid's row would expand the row)
    source.Reading = true;
    source.SetExpandedInt(1);
    source.Reading = false;
    // Makes sure that the source really holds 1; otherwise the 0 expected in the copy would not
    // show that the value is left out.
    ASSERT_EQ(source.ExpandedInt(), 1);
    source.SetObjectID(42);
    TRowObject &copy = f.row(2);
    copy.Assign(source);
    EXPECT_EQ(copy.PanelType(), ptAccount);
    EXPECT_EQ(copy.Accounts(), u"4000 - 4999"_s);
    EXPECT_EQ(copy.AccountList().Count(), 1);
    EXPECT_EQ(copy.Accounts2(), u"zweiter Text"_s);
    EXPECT_EQ(copy.Caption(), source.Caption());
    EXPECT_EQ(copy.Height(), source.Height());
    EXPECT_EQ(copy.PanelShowOn(), atNegative);
    EXPECT_EQ(copy.PanelLevel(), 2);
    EXPECT_EQ(copy.Color(), 0x00FFFF);
    EXPECT_FALSE(copy.Visible());
    EXPECT_TRUE(copy.SumDown());
    // not copied
    EXPECT_TRUE(copy.PanelName().isEmpty());
    EXPECT_FALSE(copy.SumSameLevel());
    EXPECT_TRUE(copy.AutoHeight());
    EXPECT_EQ(copy.ExpandedInt(), 0);
    // Reads the id without assigning one. GetObjectID() would give the copy a fresh id here, 43
    // after the 42 of the source, and hide whether it was copied.
    EXPECT_EQ(copy.StoredObjectID(), 0);
}

TEST(RowObjectTest, MergeAccountListRewritesTheText)
{
    TRowObject row;
    row.SetPanelType(ptAccount);
    row.SetAccounts(u"1000"_s);
    TAccountList more;
    more.Add(0, 2000, 2999, atAlways);
    MarkExecuted(row, true);
    // Merging nothing is no change, so the calculated result stays valid.
    row.MergeAccountList(nullptr);
    EXPECT_TRUE(row.Executed());
    // The list is a local of the test and stays its property; the row may take over the ranges'
    // contents but must not free the list.
    row.MergeAccountList(&more);
    EXPECT_EQ(row.AccountList().Count(), 2);
    // The old text "1000" is replaced by one built from the merged list, so text and ranges keep
    // describing the same accounts.
    EXPECT_EQ(row.Accounts(), row.AccountList().BuildAccountString());
    EXPECT_TRUE(row.Accounts().contains(u"2000 - 2999"_s));
    EXPECT_FALSE(row.Executed());
}

TEST(RowObjectTest, CaptionWithVariablesUsesTheGridVariables)
{
    GridFixture f(1);
    // The value is stored as a quoted string; the quotes belong to the notation and do not appear
    // in the caption.
    SetGridVariable(f.grid, u"Firma"_s, u"\"Muster GmbH\""_s);
    f.row(1).SetCaption(u"Umsatz {Firma}"_s);
    EXPECT_EQ(f.row(1).CaptionWithVariables(), u"Umsatz Muster GmbH"_s);
    // A row without a grid has no variables to look up and returns its caption with the braces
    // untouched.
    TRowObject loose;
    loose.SetCaption(u"Umsatz {Firma}"_s);
    EXPECT_EQ(loose.CaptionWithVariables(), u"Umsatz {Firma}"_s);
}

TEST(RowObjectTest, FreeingANamedRowTellsTheGridButNotWhileTheGridGoes)
{
    // Declared outside the block so that it outlives the grid: the connection is still in place
    // while the fixture is destroyed, and a signal sent then must find a living vector.
    std::vector<NameChange> changes;
    {
        GridFixture f(2);
        f.row(1).SetPanelName(u"A"_s);
        QObject::connect(&f.grid, &TBalanceGrid::OnPanelNameChanged,
                         [&](TRowObject *sender, const QString &o, const QString &n) {
                             changes.push_back({sender, o, n});
                         });
        // Putting a null pointer in the row's place frees the row object, which reports its name
        // as changed to an empty one.
        f.grid.SetRowObject(1, nullptr);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].oldName, u"A"_s);
        EXPECT_TRUE(changes[0].newName.isEmpty());
    }
    EXPECT_EQ(changes.size(), 1u);
}
