// The calculation passes: a whole report computed from values in memory, cell for cell,
// and the rules of sums, person counts, formulas and progress one by one.

#include "InMemoryValueSource.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

using MorvekPersonalstamm32TypeDef::sstBoth;
using MorvekPersonalstamm32TypeDef::sstFooter;
using MorvekPersonalstamm32TypeDef::sstHeader;

// Sink that turns each progress call into one text line in steps, in the order of the calls, so
// that a test can compare the whole run of a calculation with a plain string list. Start puts its
// text before the maximum, SetPosition its number before the text.
class TRecordingProgress : public Platform::IProgressSink
{
public:
    void Start(int Maximum, QString Text) override
    {
        steps << u"start %1 %2"_s.arg(Text).arg(Maximum);
    }
    void SetPosition(int Position, const QString &Text) override
    {
        steps << u"%1 %2"_s.arg(Position).arg(Text);
    }
    void Finish() override { steps << u"finish"_s; }
    QStringList steps;
};

// A report of two cost centres with three employees over January to March 2024: the
// cost-centre and employee group columns, actual values, head count, plan, difference,
// a formula, a percentage and an information column.
class PassesTest : public ::testing::Test
{
protected:
    // Builds the columns out of the default report and then gives them names, periods and
    // references. The names must match what is used further down, because the difference, formula
    // and percentage columns refer to the others by column name.
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.ValueSource = &source;
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202403);
        // the default report: cost-centre group, actual values, separator line
        kst = grid.LastColumnOfClass(u"TPersColObjGroup"_s);
        grid.SetCol(kst);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
        ist = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        grid.SetCol(ist);
        // Plan, difference, formula and percentage each land in front of the column that is last
        // at the time, so a range column stays at the end. That is why the head count ends up as
        // column 10 and the actual values as column 5, although both have the same class.
        for (const char16_t *cls : {u"TPersColObjRange", u"TPersColObjPlan", u"TPersColObjCalc",
                                    u"TPersColObjFormula", u"TPersColObjPercent"}) {
            grid.SetCol(grid.ColCount() - 1);
            grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                           QString::fromUtf16(cls));
        }
        // The information column joins the leading group columns even though the last column is
        // current. It pushes the line and the number columns one to the right, so the indices used
        // below hold only after this step.
        grid.SetCol(grid.ColCount() - 1);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjPersonInfo"_s);
        // 1 cost centre, 2 employee, 3 information, 4 line, 5 actual, 6 plan, 7 difference,
        // 8 formula, 9 percentage, 10 head count
        ASSERT_EQ(grid.ColCount(), 11);
        group(1)->SetSumShowType(sstBoth);
        group(2)->SetSumShowType(sstBoth);
        auto *actual = qobject_cast<TPersColObjRange *>(grid.GetColObject(5));
        auto *count = qobject_cast<TPersColObjRange *>(grid.GetColObject(10));
        auto *plan = qobject_cast<TPersColObjPlan *>(grid.GetColObject(6));
        auto *calc = qobject_cast<TPersColObjCalc *>(grid.GetColObject(7));
        formula = qobject_cast<TPersColObjFormula *>(grid.GetColObject(8));
        auto *percent = qobject_cast<TPersColObjPercent *>(grid.GetColObject(9));
        ASSERT_TRUE(actual && count && plan && calc && formula && percent);
        actual->SetColumnName(u"Ist"_s);
        count->SetColumnName(u"Koepfe"_s);
        plan->SetColumnName(u"Plan"_s);
        for (TPersColObjRange *range : {actual, count}) {
            range->SetPeriodFrom(202401);
            range->SetPeriodTo(202403);
        }
        // Same months as the actual values, but counting persons instead of adding amounts. With
        // zeros hidden, a count of 0 shows as two blanks in the head sum of the second cost
        // centre, while its foot sum still shows "0".
        count->SetWerteArt(waPersonalNrCount);
        count->SetShowZeroValues(false);
        plan->SetPeriodFrom(202401);
        plan->SetPeriodTo(202403);
        plan->SetShowZeroValues(false);
        calc->SetColumn1(u"Ist"_s);
        calc->SetColumn2(u"Plan"_s);
        formula->SetExpression(u"{Ist} * 2"_s);
        formula->SetMakeSums(true);
        percent->SetColumn(u"Ist"_s);
        group(1)->SetDataFieldName(u"KOSTENSTELLE"_s);
        group(2)->SetDataFieldName(u"PERSONALNUMMER"_s);
        // The reference goes by caption, so the caption is read from the group column itself after
        // its data field is set. A text that matches no group caption would leave the information
        // cells empty.
        qobject_cast<TPersColObjPersonInfo *>(grid.GetColObject(3))->SetColumn(group(2)->Caption());
    }

    // Appends one line and ties it to an entry of the value source; -1 means no entry, as for the
    // sum lines. The change object is a temporary that lives until the end of the call statement.
    // Returns the index of the new line, which is the last one.
    int addRow(TRowType type, int level, int entry = -1)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    type, pcaRight, level);
        grid.GetRowObject(grid.RowCount() - 1)->SetPwHisIndex(entry);
        return grid.RowCount() - 1;
    }

    TPersColObjGroup *group(int c)
    {
        return qobject_cast<TPersColObjGroup *>(grid.GetColObject(c));
    }

    // Two cost centres: employees 1 and 2, and employee 3.
    void addReport()
    {
        // December 2023 lies before the period start 202401, so employee 1 must come to 1000 +
        // 1000 + 1200 = 3200. A result of 4199 would mean that the start of the period is ignored.
        source.SetValue(1, 202312, 999, 0, 1); // before the months
        for (int month : {202401, 202402, 202403}) {
            source.SetValue(1, month, month == 202403 ? 1200 : 1000, 0, 1);
            source.SetValue(2, month, 500, 0, 1);
            source.SetPlan(1, 1, month, 1000);
            source.SetPlan(2, 1, month, 600);
            source.SetPersons(1, month, {u"1.101"_s});
        }
        source.SetValue(3, 202401, 2000, 0, 1);
        // Sums count distinct persons: 1.101 and 1.102 make 2, although 1.101 stands in both
        // lines. The counts 3, 3 and 1 of the employee lines agree with the number of months that
        // hold a value in the period. The second cost centre has no persons here, hence its 0.
        source.SetPersons(2, 202401, {u"1.102"_s});
        // employee 101 also stands in the second line
        source.SetPersons(2, 202403, {u"1.102"_s, u"1.101"_s});
        addRow(ptSum, 0);
        addRow(ptValue, 1, 1);
        addRow(ptValue, 1, 2);
        addRow(ptSumPrevious, 0);
        addRow(ptSum, 0);
        addRow(ptValue, 1, 3);
        addRow(ptSumPrevious, 0);
    }

    // Texts of one line from column from to column to, both included. The default range covers the
    // six number columns in the order actual, plan, difference, formula, percentage, head count.
    QStringList row(int r, int from = 5, int to = 10) const
    {
        QStringList texts;
        for (int c = from; c <= to; ++c)
            texts << grid.Cells(c, r);
        return texts;
    }

    // Declared before the grid because the grid is given its address: members are destroyed in
    // reverse order, so the source outlives the grid.
    InMemoryValueSource source;
    THalvoniGrid grid;
    TPersColObjFormula *formula = nullptr;
    int kst = -1;
    int ist = -1;
};

} // namespace

// A percentage is taken from the sum one level up: 3.200 of 4.700 gives 68,09 % for employee 1. A
// cost centre is measured against both centres together, so 4.700 of 6.700 gives 70,15 %.
TEST_F(PassesTest, AWholeReportCellForCell)
{
    addReport();
    TRecordingProgress progress;
    grid.UpdateProgress = &progress;
    // Building the report has marked it changed; clearing the mark here makes the check below show
    // that the calculation itself sets it.
    grid.SetChanged(false);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    // actual, plan, difference, formula, percentage, head count
    const QStringList expected[] = {
        {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"4.700,00"_s, u"4.800,00"_s, u"-100,00"_s, u"9.400,00"_s, u"70,15 %"_s, u"2"_s},
        {u"3.200,00"_s, u"3.000,00"_s, u"200,00"_s, u"6.400,00"_s, u"68,09 %"_s, u"3"_s},
        {u"1.500,00"_s, u"1.800,00"_s, u"-300,00"_s, u"3.000,00"_s, u"31,91 %"_s, u"3"_s},
        {u"4.700,00"_s, u"4.800,00"_s, u"-100,00"_s, u"9.400,00"_s, u"70,15 %"_s, u"2"_s},
        {u"2.000,00"_s, u"0,00"_s, u"2.000,00"_s, u"4.000,00"_s, u"29,85 %"_s, u"  "_s},
        {u"2.000,00"_s, u"  "_s, u"2.000,00"_s, u"4.000,00"_s, u"100,00 %"_s, u"1"_s},
        {u"2.000,00"_s, u"0,00"_s, u"2.000,00"_s, u"4.000,00"_s, u"29,85 %"_s, u"0"_s},
    };
    ASSERT_EQ(grid.RowCount(), 9);
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(row(r), expected[r - 1]) << "line " << r;
    // the information column: the employees' lines, from the source
    EXPECT_EQ(grid.Cells(3, 3), source.GetPersonInfo(1, 2, 2, QString(), true));
    EXPECT_EQ(grid.Cells(3, 7), source.GetPersonInfo(3, 2, 2, QString(), true));
    for (int r : {1, 2, 5, 6, 8})
        EXPECT_TRUE(grid.Cells(3, r).isEmpty()) << r;
    EXPECT_TRUE(grid.Changed());
    EXPECT_TRUE(formula->Executed());

    // Formula columns run after the sums and the difference column and then get two sum passes of
    // their own. The percentages come later still, since they divide by finished sums. The
    // positions end at 11 although the announced maximum is 12.
    const QStringList steps = {
        u"start Berechnung läuft... 12"_s,
        u"1 Berechne Wertezeilen..."_s,
        u"2 Berechne Summenzeilen (Planspalten)..."_s,
        u"3 Berechne Summenzeilen 1/2..."_s,
        u"4 Berechne Summenzeilen 2/2..."_s,
        u"5 Berechne Rechenspalten..."_s,
        u"6 Berechne Formelspalten..."_s,
        u"7 Berechne Summen 1/2 (Formelspalten)..."_s,
        u"8 Berechne Summen 2/2 (Formelspalten)..."_s,
        u"9 Berechne Infospalten..."_s,
        u"10 Berechne Prozentangabenspalten..."_s,
        u"11 Stelle autom. Zeilenhöhen ein..."_s,
        u"finish"_s,
    };
    EXPECT_EQ(progress.steps, steps);
}

TEST_F(PassesTest, SumsFollowTheirGroupColumnAndLevel)
{
    addReport();
    // an empty evaluation list: formatted zeros in the value lines, sums over them
    InMemoryValueSource empty;
    // With a source that holds nothing, the plan column shows 0,00 as well, although its zeros are
    // hidden; in the first test the plan cell of employee 3 shows two blanks.
    grid.ValueSource = &empty;
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_EQ(row(3, 5, 8), QStringList({u"0,00"_s, u"0,00"_s, u"0,00"_s, u"0,00"_s}));
    EXPECT_EQ(grid.Cells(5, 2), u"0,00"_s);

    // footers only: the head sums show one blank, the foot sums their value
    grid.ValueSource = &source;
    // The show type of group column 1 governs the level 0 sums. A sum that is switched off shows
    // one blank, unlike the two blanks of a hidden zero, so the two cases stay distinguishable in
    // the cells.
    group(1)->SetSumShowType(sstFooter);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_EQ(row(2, 5, 6), QStringList({u" "_s, u" "_s}));
    EXPECT_EQ(grid.Cells(5, 5), u"4.700,00"_s);
    group(1)->SetSumShowType(sstHeader);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_EQ(grid.Cells(5, 2), u"4.700,00"_s);
    EXPECT_EQ(grid.Cells(5, 5), u" "_s);
    EXPECT_EQ(grid.Cells(10, 5), u" "_s);
    group(1)->SetSumShowType(sstBoth);

    // a head sum directly followed by a lower level sums nothing
    grid.GetRowObject(2)->SetPanelLevel(1);
    grid.GetRowObject(3)->SetPanelLevel(0);
    // The head sum now has level 1, which belongs to group column 2, so that column has to show
    // its sums too. Otherwise the cell would be blank instead of 0,00.
    group(2)->SetSumShowType(sstBoth);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_EQ(grid.Cells(5, 2), u"0,00"_s);
    // with the same level summed, the head sum takes the lines of its own level
    grid.GetRowObject(2)->SetPanelLevel(0);
    grid.GetRowObject(3)->SetPanelLevel(1);
    // Without this flag the head sum would end at the next line of level 0. With it the sum runs
    // on through the second cost centre: 3.200 + 1.500 + 2.000 = 6.700. The foot sum in between is
    // not added a second time.
    grid.GetRowObject(2)->SetSumSameLevel(true);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    // lines 3..5 (levels 1, 1, 0) and the next head sum (level 0) stop only at a lower level
    EXPECT_EQ(grid.Cells(5, 2), u"6.700,00"_s);
}

TEST_F(PassesTest, FormulasSeeShownValuesAndMarkFailures)
{
    addReport();
    // The new formula has to stand to the right of the first one, which stays in column 8, because
    // it reads that column's result in the same pass.
    grid.SetCol(9);
    const int second = grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                                      u"TPersColObjFormula"_s);
    auto *right = qobject_cast<TPersColObjFormula *>(grid.GetColObject(second));
    ASSERT_TRUE(right);
    // the left formula gives a third, shown with two decimals; the right one sees 0,33
    formula->SetColumnName(u"Drittel"_s);
    formula->SetExpression(u"{Ist} / 9600"_s);
    // 3.200 / 9.600 is shown as 0,33, and 0,33 * 3 gives 0,99; the unrounded third would give
    // 1,00. The plan of 3.000 does not enter the result either.
    right->SetExpression(u"{Drittel} * 3 + {Plan}"_s);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_EQ(grid.Cells(8, 3), u"0,33"_s);
    EXPECT_EQ(grid.Cells(second, 3), u"0,99"_s) << "the plan column's variable stays 0";
    EXPECT_TRUE(right->Executed());

    // The open bracket makes the expression unreadable. Only the column that holds it loses its
    // executed mark; the valid formula beside it keeps its own.
    right->SetExpression(u"{Drittel} * ("_s);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    EXPECT_FALSE(right->Executed());
    EXPECT_TRUE(formula->Executed());
}

TEST_F(PassesTest, OnlyChangedRecomputesWhatIsNotExecuted)
{
    addReport();
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    // February rises from 1000 to 2000 behind the grid's back. With true as the last argument,
    // lines and columns marked as executed are skipped, so the cell keeps 3.200 until the line
    // loses its mark.
    source.SetValue(1, 202402, 2000);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), true);
    EXPECT_EQ(grid.Cells(5, 3), u"3.200,00"_s) << "line and column were executed";
    // Clearing the mark of this one line is enough: 1000 + 2000 + 1200 = 4.200 is read afresh, and
    // the cost-centre sum becomes 4.200 + 1.500 = 5.700 although the sum line was not touched.
    grid.GetRowObject(3)->SetExecuted(false);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), true);
    EXPECT_EQ(grid.Cells(5, 3), u"4.200,00"_s);
    EXPECT_EQ(grid.Cells(5, 2), u"5.700,00"_s) << "the sums follow";
    EXPECT_TRUE(grid.GetRowObject(3)->Executed());
}
