/*
 * Works out bar and pie points from the report grid and moves the grid's cursor between lines.
 * HalvoniGroupChart walks away from a sum line and adds up value lines group by group, while
 * HalvoniPeriodChart reads one line across its columns. Both put the same raw values into Bars and
 * Pies and call finish as their last step, which merges small points, renumbers X and turns signs,
 * so the X values given before are provisional. The chart functions only read the grid; the two
 * Goto functions set its row and column.
 */
#include "personnelcost/report/uHalvoniChart.h"

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace HalvoniChartDetail {

// The text of a line's group cell of the given level. The group column of that level is
// sought among the columns, so that information columns in front of it do not shift it.
QString groupCellText(const THalvoniGrid &grid, int level, int row, QString *caption)
{
    // When the grid knows no group column for the level, the column one above the level number is
    // taken: level 0 reads column 1, level 1 column 2.
    int col = grid.GroupColumnOfLevel(level);
    if (col < 0)
        col = level + 1;
    if (caption) {
        const TPersColObject *object = grid.GetColObject(col);
        *caption = object ? object->GetCaptionText() : QString();
    }
    return grid.Cells(col, row);
}

THalvoniChartPoint point(double x, double y, const QString &label, TColor pieOrBar)
{
    THalvoniChartPoint p;
    p.X = x;
    p.Y = y;
    p.Label = label;
    p.Color = pieOrBar;
    return p;
}

// Zero counts as positive.
TColor signColor(double value)
{
    return value >= 0 ? HalvoniChartPositive : HalvoniChartNegative;
}

// Removes the points whose size lies below the limit and adds one "Sonstige" for them;
// the remaining points take the palette by their place.
void mergeSmall(std::vector<THalvoniChartPoint> &points, double limit)
{
    double rest = 0;
    bool merged = false;
    std::vector<THalvoniChartPoint> kept;
    for (const THalvoniChartPoint &p : points) {
        // Strictly below: a point exactly at the limit stays, and a limit of 0 merges nothing, so
        // a series of zeros is kept whole.
        if (std::abs(p.Y) < limit) {
            rest += p.Y;
            merged = true;
        } else {
            kept.push_back(p);
        }
    }
    // This overwrites the colours the points came with, sign colours included. The tenth point
    // takes the first colour again.
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].Color = HalvoniChartPalette()[i % 9];
    // Small points that cancel out, such as 1.5 and -1.5, disappear without a merged point.
    if (merged && rest != 0)
        kept.push_back(
            point(HalvoniChartOtherX, rest, HalvoniChartOtherLabel(), HalvoniChartOther));
    points = std::move(kept);
}

// Statistics, merging, numbering and signs shared by both charts. Without MergeAlways the
// series are merged only when they have more than seven points.
void finish(THalvoniChartData &data, bool mergeAlways)
{
    // bars refers to data.Bars itself, which merging replaces, so the figures are taken first and
    // the tests below rely on the values as they came in. A zero beside positive values does not
    // make them mixed.
    const std::vector<THalvoniChartPoint> &bars = data.Bars;
    double largest = 0;
    double smallest = 0;
    double total = 0;
    if (!bars.empty()) {
        largest = smallest = bars.front().Y;
        for (const THalvoniChartPoint &p : bars) {
            largest = std::max(largest, p.Y);
            smallest = std::min(smallest, p.Y);
            total += p.Y;
        }
    }
    // No points count as mixed: there is nothing a pie could show.
    const bool mixed = bars.empty() || largest * smallest < 0;

    // The pie measures a point against the whole, the bars against the longest bar. For 500, 300
    // and 4 the pie limit is 8.04 and the bar limit 10, so the 4 is merged in both.
    if (!mixed && (mergeAlways || data.Pies.size() > 7))
        mergeSmall(data.Pies, std::abs(total) * 0.01);
    if (!bars.empty() && (mergeAlways || data.Bars.size() > 7))
        mergeSmall(data.Bars, std::max(std::abs(largest), std::abs(smallest)) * 0.02);

    // Signs are turned after merging, so that the merged rest turns with the others: -50 and -30
    // become 50 and 30. Colours are left alone, so unmerged bars still show by their colour that
    // they were negative.
    for (auto *series : {&data.Bars, &data.Pies}) {
        for (size_t i = 0; i < series->size(); ++i) {
            THalvoniChartPoint &p = (*series)[i];
            p.X = double(i);
            if (!mixed && smallest < 0)
                p.Y = -p.Y;
        }
    }
    data.PieEnabled = !mixed;
}

// qobject_cast returns null for a null pointer, so a missing column object simply gives false and
// callers need no check of their own.
bool chartColumn(const TPersColObject *col, bool withFormula)
{
    return qobject_cast<const TPersColObjCalc *>(col) ||
           qobject_cast<const TPersColObjPlan *>(col) ||
           qobject_cast<const TPersColObjRange *>(col) ||
           (withFormula && qobject_cast<const TPersColObjFormula *>(col));
}

} // namespace HalvoniChartDetail

const std::array<TColor, 9> &HalvoniChartPalette()
{
    // Callers reduce their index with a literal 9, so the number of entries and those places must
    // change together.
    static const std::array<TColor, 9> palette = {
        0x800000, 0x008000, 0x000080, 0xFF0000, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFFFFFF, 0x000000,
    };
    return palette;
}

QString HalvoniChartOtherLabel()
{
    return u"Sonstige"_s;
}

std::optional<THalvoniChartData> HalvoniGroupChart(const THalvoniGrid &Grid, int ACol, int ARow)
{
    using namespace HalvoniChartDetail;
    const TPersRowObject *sumRow = Grid.GetRowObject(ARow);
    const TPersColObject *column = Grid.GetColObject(ACol);
    if (!sumRow || !column)
        return std::nullopt;

    THalvoniChartData data;
    QString groupCaption;
    const QString groupText = groupCellText(Grid, sumRow->PanelLevel(), ARow, &groupCaption);
    data.Title = u"Werteübersicht \r\n"_s + groupCaption + u": "_s + groupText + u"\r\n"_s +
                 u"Zeitraum: "_s + column->GetCaptionText() + u", Gesamt: "_s +
                 Grid.Cells(ACol, ARow).trimmed();

    // The direction of the walk: the lines of a ptSum line are sought below it, those of a
    // ptSumPrevious line above it. With 0 there are no points, and finish then turns the pie off.
    int step = 0;
    if (sumRow->PanelType() == ptSum)
        step = 1;
    else if (sumRow->PanelType() == ptSumPrevious)
        step = -1;
    if (step == 0) {
        finish(data, true);
        return data;
    }

    const int firstLevel = sumRow->PanelLevel() + 1;
    // A line without a row object stands at the level below the sum line.
    auto levelOf = [&](int row) {
        const TPersRowObject *o = Grid.GetRowObject(row);
        return o ? o->PanelLevel() : firstLevel;
    };
    auto inside = [&](int row) { return row >= 1 && row < Grid.RowCount(); };

    int row = ARow + step;
    // The line next to the sum line sets the level of the groups, so they are found even where the
    // outline skips a level.
    const int level = inside(row) ? levelOf(row) : firstLevel;
    bool open = false;
    QString label;
    double sum = 0;
    int count = 0;
    int closed = 0;
    // A group is a line at this level plus the deeper lines that follow it in walking direction.
    // After a sum line of level 0, lines of levels 1, 2, 2, 1, 2 whose level 2 value lines hold
    // 10, 20 and 5 give the bars 30 and 5; the next line of level 0 ends the walk.
    for (; inside(row) && levelOf(row) >= level; row += step) {
        const int rowLevel = levelOf(row);
        if (rowLevel == level && !open) {
            open = true;
            label = groupCellText(Grid, rowLevel, row, nullptr);
            sum = 0;
            count = 0;
        }
        const TPersRowObject *o = Grid.GetRowObject(row);
        // Only value lines are added; taking nested sum lines as well would count their values
        // twice.
        if (o && o->PanelType() == ptValue) {
            sum += Grid.GetCellValue(ACol, row);
            ++count;
        }
        const int next = row + step;
        // The group ends before the next line of its own or a higher outline level, or at the edge
        // of the grid. One without value lines gives no point but still uses up a number; finish
        // closes that gap.
        if (open && (!inside(next) || levelOf(next) <= level)) {
            if (count > 0) {
                data.Bars.push_back(point(closed, sum, label, signColor(sum)));
                data.Pies.push_back(point(closed, sum, label, HalvoniChartPalette()[row % 9]));
            }
            ++closed;
            open = false;
        }
    }
    finish(data, true);
    return data;
}

THalvoniChartData HalvoniPeriodChart(const THalvoniGrid &Grid, int ACol, int ARow)
{
    using namespace HalvoniChartDetail;
    THalvoniChartData data;
    const TPersColObject *given = Grid.GetColObject(ACol);
    data.Title = u"Zeitraumübersicht \r\n"_s + (given ? given->GetCaptionText() : QString()) +
                 u": "_s + Grid.Cells(ACol, ARow) + u"\r\n"_s;
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const TPersColObject *col = Grid.GetColObject(c);
        if (!col || !col->SumsValid() || !col->Visible())
            continue;
        const double value = Grid.GetCellValue(c, ARow);
        const QString label = col->GetCaptionText();
        const double x = double(data.Bars.size());
        data.Bars.push_back(point(x, value, label, signColor(value)));
        data.Pies.push_back(point(x, value, label, HalvoniChartPalette()[c % 9]));
    }
    // Up to seven periods keep every small value; from eight on they may go into the merged point.
    finish(data, false);
    return data;
}

bool HalvoniCanChartGroups(const THalvoniGrid &Grid, int ACol, int ARow)
{
    const TPersRowObject *row = Grid.GetRowObject(ARow);
    return row && IsSumLineType(row->PanelType()) &&
           HalvoniChartDetail::chartColumn(Grid.GetColObject(ACol), true);
}

// The search starts beside the current line, so that line is never the result. Formula columns are
// not accepted as a start, unlike in HalvoniCanChartGroups. The column is set again after the row,
// which keeps the cursor in the column it started from.
bool HalvoniChartGotoSumRow(THalvoniGrid &Grid, bool Forward)
{
    const int col = Grid.Col();
    const int from = Grid.Row();
    if (col < 1 || from < 1 || !Grid.GetRowObject(from) ||
        !HalvoniChartDetail::chartColumn(Grid.GetColObject(col), false))
        return false;
    const int step = Forward ? 1 : -1;
    for (int r = from + step; r >= 1 && r < Grid.RowCount(); r += step) {
        const TPersRowObject *o = Grid.GetRowObject(r);
        if (o && IsSumLineType(o->PanelType())) {
            Grid.SetRow(r);
            Grid.SetCol(col);
            return true;
        }
    }
    return false;
}

bool HalvoniChartGotoDataRow(THalvoniGrid &Grid, bool Forward)
{
    const int col = Grid.Col();
    const int from = Grid.Row();
    if (col < 1 || from < 1 || !Grid.GetRowObject(from) || !Grid.GetColObject(col))
        return false;
    const int step = Forward ? 1 : -1;
    for (int r = from + step; r >= 1 && r < Grid.RowCount(); r += step) {
        const TPersRowObject *o = Grid.GetRowObject(r);
        // A line without a row object is accepted, and so is a sum line; only column headings are
        // passed over.
        if (!o || o->PanelType() != ptColHeader) {
            Grid.SetRow(r);
            Grid.SetCol(col);
            return true;
        }
    }
    return false;
}
