// The chart points behind a sum line (by groups) and behind one line (by periods): groups
// found by walking the outline, the signs, merging small points into "Sonstige", and the
// moves between lines of the chart window.
#include "personnelcost/report/uHalvoniChart.h"

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// A report with two group columns (company, cost centre) and one amount column; lines are
// added by the tests.
class HalvoniChartTest : public ::testing::Test
{
protected:
    // Builds the columns anew on an emptied grid and looks up their indexes afterwards instead of
    // assuming them. Column 0 is the fixed column, so a usable index is at least 1. Tests that
    // need a second report within one test call this again.
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
        company = grid.GroupColumnOfLevel(0);
        costCentre = grid.GroupColumnOfLevel(1);
        amount = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        ASSERT_GE(company, 1);
        ASSERT_GE(costCentre, 1);
        ASSERT_GE(amount, 1);
        grid.GetColObject(company)->SetCaption(u"Firma"_s);
        grid.GetColObject(costCentre)->SetCaption(u"Kostenstelle"_s);
        grid.GetColObject(amount)->SetCaption(u"Ist 2026"_s);
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 2);
    }

    // Appends a line and returns its index, which is the last one. The text goes into the company
    // column for level 0 and into the cost-centre column for every other level, so persons of
    // level 2 stand there too.
    int addRow(TRowType type, int level, const QString &text, const QString &value = {})
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, text, false, type,
                    pcaRight, level);
        const int r = grid.RowCount() - 1;
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(),
                      level == 0 ? company : costCentre, r, text);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, r, value);
        return r;
    }

    // A head sum of level 0 over cost centres with the given value lines each.
    int headSumOver(const QList<QList<QString>> &groups)
    {
        // The 999,00 is not the total of the groups on purpose: it shows that the title takes its
        // total from the cell of the sum line, while the points are added up from the value lines.
        const int sum = addRow(ptSum, 0, u"Firma 1"_s, u"999,00"_s);
        int n = 0;
        for (const QList<QString> &values : groups) {
            // The 1,00 must not turn up in a point either; a group's own sum cell is not what is
            // charted.
            addRow(ptSum, 1, u"Kst %1"_s.arg(++n), u"1,00"_s);
            for (const QString &v : values)
                addRow(ptValue, 2, u"Person"_s, v);
        }
        addRow(ptSum, 0, u"Firma 2"_s, u"7,00"_s); // ends the walk
        addRow(ptValue, 1, u"Kst 9"_s, u"7,00"_s);
        return sum;
    }

    // The Y values in point order, so that a whole series can be compared at once, including its
    // length.
    static QList<double> ys(const std::vector<THalvoniChartPoint> &points)
    {
        QList<double> out;
        for (const THalvoniChartPoint &p : points)
            out << p.Y;
        return out;
    }
    static QStringList labels(const std::vector<THalvoniChartPoint> &points)
    {
        QStringList out;
        for (const THalvoniChartPoint &p : points)
            out << p.Label;
        return out;
    }

    THalvoniGrid grid;
    // -1 until SetUp has found the columns.
    int company = -1, costCentre = -1, amount = -1;
};

TEST_F(HalvoniChartTest, GroupsOfTheNextLevelBecomePointsWithTitle)
{
    // Kst 1 gives 10 + 20 = 30 and Kst 2 gives 5; Kst 3 has no value lines and drops out.
    const int sum = headSumOver({{u"10,00"_s, u"20,00"_s}, {u"5,00"_s}, {}});
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Title,
              u"Werteübersicht \r\nFirma: Firma 1\r\nZeitraum: Ist 2026, Gesamt: 999,00"_s);
    // the group without value lines gives no point
    EXPECT_EQ(ys(data->Bars), (QList<double>{30, 5}));
    EXPECT_EQ(labels(data->Bars), (QStringList{u"Kst 1"_s, u"Kst 2"_s}));
    EXPECT_EQ(ys(data->Pies), (QList<double>{30, 5}));
    // X is the place among the points, counted from 0.
    EXPECT_EQ(data->Bars[1].X, 1);
    EXPECT_TRUE(data->PieEnabled);
    // bars take the palette by their place
    EXPECT_EQ(data->Bars[0].Color, HalvoniChartPalette()[0]);
    EXPECT_EQ(data->Bars[1].Color, HalvoniChartPalette()[1]);
}

// A foot sum stands below its lines, so the walk runs towards the top and stops at the line of
// level 0 above. The points come in walking order, Kst 2 before Kst 1. Here the value lines stand
// directly on the level below the sum, and each becomes a point of its own.
TEST_F(HalvoniChartTest, AFootSumWalksUpwards)
{
    addRow(ptSum, 0, u"Firma 0"_s, u"1,00"_s); // above the walk
    addRow(ptValue, 1, u"Kst 1"_s, u"3,00"_s);
    addRow(ptValue, 1, u"Kst 2"_s, u"4,00"_s);
    const int foot = addRow(ptSumPrevious, 0, u"xSumme"_s, u"7,00"_s);
    const auto data = HalvoniGroupChart(grid, amount, foot);
    ASSERT_TRUE(data);
    EXPECT_EQ(labels(data->Bars), (QStringList{u"Kst 2"_s, u"Kst 1"_s}));
    EXPECT_EQ(ys(data->Bars), (QList<double>{4, 3}));
}

// When no group is positive, the sign carries no information: -30 and -5 are turned to 30 and 5,
// and a pie becomes possible.
TEST_F(HalvoniChartTest, AllNegativeGroupsShowPositiveBarsAndAPie)
{
    const int sum = headSumOver({{u"-10,00"_s, u"-20,00"_s}, {u"-5,00"_s}});
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_EQ(ys(data->Bars), (QList<double>{30, 5}));
    EXPECT_EQ(ys(data->Pies), (QList<double>{30, 5}));
    EXPECT_TRUE(data->PieEnabled);
}

TEST_F(HalvoniChartTest, MixedSignsDisableThePieAndLeaveItUnmerged)
{
    // 0,10 lies below 1 % of the total and would be merged into the pie's "Sonstige"
    const int sum = headSumOver({{u"100,00"_s}, {u"50,00"_s}, {u"-20,00"_s}, {u"0,10"_s}});
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->PieEnabled);
    // A disabled pie still gets its points, unmerged and with their signs.
    EXPECT_EQ(ys(data->Pies), (QList<double>{100, 50, -20, 0.1}));
    // the bars merge below 2 % of 100, and keep their signs
    EXPECT_EQ(ys(data->Bars), (QList<double>{100, 50, -20, 0.1}));
    // Only one group, 0,10, falls below the limit of 2, so merging leaves the value list as it
    // was; label and colour are what show the merge.
    EXPECT_EQ(labels(data->Bars).last(), u"Sonstige"_s);
    EXPECT_EQ(data->Bars.back().Color, HalvoniChartOther);
    EXPECT_EQ(data->Bars.back().X, 3);
}

TEST_F(HalvoniChartTest, SmallGroupsMergeIntoOthers)
{
    // bars: below 2 % of 200 (4); pie (without the minus): below 1 % of 205,5
    const int sum = headSumOver({{u"200,00"_s}, {u"1,50"_s}, {u"3,00"_s}, {u"-1,00"_s, u"0,00"_s}});
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->PieEnabled); // -1 makes the signs mixed
    // The limit goes by size without sign, but the merged point adds up with signs: 1,5 + 3 - 1 =
    // 3,5.
    EXPECT_EQ(ys(data->Bars), (QList<double>{200, 3.5}));
    EXPECT_EQ(labels(data->Bars), (QStringList{u"Kst 1"_s, u"Sonstige"_s}));

    for (int r = sum; r < grid.RowCount(); ++r) { // the -1 becomes +1: no more mixed signs
        if (grid.Cells(amount, r) == u"-1,00"_s)
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, r, u"1,00"_s);
    }
    const auto positive = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(positive);
    EXPECT_TRUE(positive->PieEnabled);
    // The total is now 200 + 1,5 + 3 + 1 = 205,5 and the limit 2,055. So 3 stays a slice of its
    // own, and 1,5 and 1 become 2,5. The bars' limit of 4 would have taken the 3 as well.
    EXPECT_EQ(ys(positive->Pies), (QList<double>{200, 3, 2.5}));
    EXPECT_EQ(labels(positive->Pies), (QStringList{u"Kst 1"_s, u"Kst 3"_s, u"Sonstige"_s}));
    // Kst 3 gets the second palette colour: colours go by the place among the points that remain,
    // not by the group's place in the report.
    EXPECT_EQ(positive->Pies[1].Color, HalvoniChartPalette()[1]);
    EXPECT_EQ(positive->Pies[2].Color, HalvoniChartOther);
    EXPECT_EQ(positive->Pies[2].X, 2);
}

// A sum line without anything to add up still gives a result, only one without points; no result
// at all is kept for a column that does not exist.
TEST_F(HalvoniChartTest, GroupsWithoutValueLinesGiveAnEmptyChart)
{
    const int sum = headSumOver({{}, {}});
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->Bars.empty());
    EXPECT_TRUE(data->Pies.empty());
    EXPECT_FALSE(data->PieEnabled);
}

// Without a row object the line has no level to read. It still has to open a group, so that the
// two persons below add up to 4 + 5 = 9 under its label instead of being lost or counted
// elsewhere.
TEST_F(HalvoniChartTest, ALineWithoutRowObjectStandsOneLevelBelowTheSum)
{
    const int sum = addRow(ptSum, 0, u"Firma 1"_s, u"9,00"_s);
    const int bare = addRow(ptSum, 1, u"Kst 1"_s);
    // Takes away only the object; the cell text "Kst 1" stays and serves as the label.
    grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), bare, nullptr);
    addRow(ptValue, 2, u"Person"_s, u"4,00"_s);
    addRow(ptValue, 2, u"Person"_s, u"5,00"_s);
    addRow(ptSum, 1, u"Kst 2"_s);
    addRow(ptValue, 2, u"Person"_s, u"2,00"_s);
    const auto data = HalvoniGroupChart(grid, amount, sum);
    ASSERT_TRUE(data);
    EXPECT_EQ(labels(data->Bars), (QStringList{u"Kst 1"_s, u"Kst 2"_s}));
    EXPECT_EQ(ys(data->Bars), (QList<double>{9, 2}));
}

// From a value line the chart comes back empty even though another line of the same level follows.
TEST_F(HalvoniChartTest, NothingIsChartedOutsideSumLines)
{
    const int value = addRow(ptValue, 1, u"Kst 1"_s, u"4,00"_s);
    addRow(ptValue, 1, u"Kst 2"_s, u"5,00"_s);
    const auto data = HalvoniGroupChart(grid, amount, value);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->Bars.empty());
    EXPECT_FALSE(HalvoniGroupChart(grid, grid.ColCount() + 3, value)); // no column object
    // The three calls change one thing at a time: a value line in the amount column, a sum line in
    // the amount column, and the same sum line in a group column. Only the second can be charted;
    // that its amount cell is empty does not matter.
    EXPECT_FALSE(HalvoniCanChartGroups(grid, amount, value));
    const int sum = addRow(ptSum, 0, u"Firma"_s);
    EXPECT_TRUE(HalvoniCanChartGroups(grid, amount, sum));
    EXPECT_FALSE(HalvoniCanChartGroups(grid, company, sum));
}

// A line over n range columns (one of them tiny), an invisible range column and a line
// column that hold no sums.
class HalvoniPeriodChartTest : public HalvoniChartTest
{
protected:
    // The values go into the shown range columns in column order; their captions are
    // "P1", "P2" ...
    int lineOver(const QList<double> &values)
    {
        const int row = addRow(ptValue, 0, u"Lohn"_s);
        // A large value in a column that is then hidden: were it charted, it would add a point and
        // raise the limits for merging.
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, row, u"1000,00"_s);
        grid.GetColObject(amount)->SetVisible(false);
        // Kept as objects and not as indexes, so that adding further columns cannot change which
        // ones are meant.
        QList<TPersColObject *> added;
        for (qsizetype i = 0; i < values.size(); ++i)
            added << grid.GetColObject(grid.AddColumn(
                THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjRange"_s));
        const int hidden = grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                                          u"TPersColObjRange"_s);
        grid.GetColObject(hidden)->SetVisible(false);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), hidden, row, u"1000,00"_s);
        int n = 0;
        // Walks the grid from left to right, past the fixed column, so value i belongs to the i-th
        // shown column wherever the grid placed it.
        for (int c = 1; c < grid.ColCount(); ++c) {
            if (!added.contains(grid.GetColObject(c)))
                continue;
            grid.GetColObject(c)->SetCaption(u"P%1"_s.arg(n + 1));
            // The cells hold German number texts with two decimals: 0.5 is written as "0,50".
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, row,
                          QString::number(values[n], 'f', 2).replace(u'.', u','));
            ++n;
        }
        // Each added column has to be met once, otherwise the values would not stand where the
        // tests expect them.
        EXPECT_EQ(n, values.size());
        return row;
    }
};

// Up to seven points each period keeps its own bar and slice, however small. With eight, 0,5 lies
// below 2 % of 100 for the bars and below 1 % of 700,5 for the pie and is renamed "Sonstige". As
// it is the only small value, the numbers are the same in both cases and only the labels differ.
TEST_F(HalvoniPeriodChartTest, SevenColumnsAreNeverMergedEightAre)
{
    struct Case
    {
        QList<double> values;
        QList<double> bars;
        QList<double> pies;
    };
    const Case cases[] = {
        {{100, 100, 100, 100, 100, 100, 0.5},
         {100, 100, 100, 100, 100, 100, 0.5},
         {100, 100, 100, 100, 100, 100, 0.5}},
        {{100, 100, 100, 100, 100, 100, 100, 0.5},
         {100, 100, 100, 100, 100, 100, 100, 0.5},
         {100, 100, 100, 100, 100, 100, 100, 0.5}},
    };
    for (const Case &c : cases) {
        // Empties the grid again, so the columns of the previous case do not count towards this
        // one.
        SetUp();
        const int row = lineOver(c.values);
        const THalvoniChartData data = HalvoniPeriodChart(grid, company, row);
        SCOPED_TRACE(c.values.size());
        EXPECT_EQ(ys(data.Bars), c.bars);
        EXPECT_EQ(ys(data.Pies), c.pies);
        EXPECT_TRUE(data.PieEnabled);
        const bool merged = c.values.size() > 7;
        EXPECT_EQ(labels(data.Bars).last() == u"Sonstige"_s, merged);
        EXPECT_EQ(labels(data.Pies).last() == u"Sonstige"_s, merged);
        if (!merged) {
            // Periods are coloured by their sign, not by their place in the palette as groups are.
            EXPECT_EQ(data.Bars.back().Color, HalvoniChartPositive);
            EXPECT_EQ(data.Bars.back().Label, u"P7"_s);
        }
        // The column handed over gives the second line of the title: its caption "Firma" and its
        // text in the charted line, "Lohn".
        EXPECT_EQ(data.Title, u"Zeitraumübersicht \r\nFirma: Lohn\r\n"_s);
    }
}

// One positive value is enough to keep all signs: -5 stays below the axis in the colour for
// negative values, and there is no pie. Without a positive value both are turned, -10 to 10 and -5
// to 5, and the pie is back.
TEST_F(HalvoniPeriodChartTest, NegativeValuesAreRedAndAllNegativeTurn)
{
    const int mixed = lineOver({10, -5});
    const THalvoniChartData data = HalvoniPeriodChart(grid, company, mixed);
    EXPECT_EQ(ys(data.Bars), (QList<double>{10, -5}));
    EXPECT_EQ(data.Bars[0].Color, HalvoniChartPositive);
    EXPECT_EQ(data.Bars[1].Color, HalvoniChartNegative);
    EXPECT_FALSE(data.PieEnabled);

    SetUp();
    const int negative = lineOver({-10, -5});
    const THalvoniChartData turned = HalvoniPeriodChart(grid, company, negative);
    EXPECT_EQ(ys(turned.Bars), (QList<double>{10, 5}));
    EXPECT_TRUE(turned.PieEnabled);
}

TEST_F(HalvoniChartTest, MovesToTheNextSumOrDataLine)
{
    const int header = addRow(ptColHeader, 0, u"Kopf"_s);
    const int first = addRow(ptSum, 0, u"Firma 1"_s);
    const int value = addRow(ptValue, 1, u"Kst 1"_s);
    const int columnHeader = addRow(ptColHeader, 0, u"Kopf"_s);
    const int second = addRow(ptSumPrevious, 0, u"xSumme"_s);
    // The column header must stand directly before the second sum, or the step over it further
    // down would prove nothing.
    ASSERT_EQ(columnHeader + 1, second);

    grid.SetCol(amount);
    grid.SetRow(first);
    // Passes the value line and the column header, since neither is a sum; a foot sum counts as
    // one just like a head sum.
    EXPECT_TRUE(HalvoniChartGotoSumRow(grid, true));
    EXPECT_EQ(grid.Row(), second);
    EXPECT_EQ(grid.Col(), amount);
    // With no further sum below, the move reports false and leaves the cursor where it was.
    EXPECT_FALSE(HalvoniChartGotoSumRow(grid, true));
    EXPECT_EQ(grid.Row(), second);
    EXPECT_TRUE(HalvoniChartGotoSumRow(grid, false));
    EXPECT_EQ(grid.Row(), first);
    EXPECT_FALSE(HalvoniChartGotoSumRow(grid, false));
    // only from a column that holds sums
    grid.SetCol(company);
    // The cursor still stands on the first sum with another one below it, so the column alone is
    // the reason for the refusal.
    EXPECT_FALSE(HalvoniChartGotoSumRow(grid, true));

    grid.SetRow(value);
    // Data lines are value lines and sums alike, so from the value line the next stop is the foot
    // sum.
    EXPECT_TRUE(HalvoniChartGotoDataRow(grid, true));
    EXPECT_EQ(grid.Row(), second); // over the column-header line
    EXPECT_TRUE(HalvoniChartGotoDataRow(grid, false));
    EXPECT_EQ(grid.Row(), value);
    grid.SetRow(second);
    EXPECT_FALSE(HalvoniChartGotoDataRow(grid, true));
    EXPECT_EQ(grid.Row(), second);
    // Data lines follow below this header, so here too only the column stands in the way.
    grid.SetRow(header);
    grid.SetCol(0);
    EXPECT_FALSE(HalvoniChartGotoDataRow(grid, true)); // not from the fixed column
}

} // namespace
