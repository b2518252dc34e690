#pragma once

// The points of the chart window, worked out from the report worksheet without widgets:
// the values behind a sum line by groups of the next outline level, or one line's values
// over its data columns (periods). Both give a bar series and a pie series; small points
// are merged into one point "Sonstige", and a chart whose values are all 0 or below is
// shown with the signs turned (positive bars, a usable pie).
//
// Colours are TColor values (blue-green-red).

#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

class THalvoniGrid;

struct THalvoniChartPoint
{
    double X = 0;
    double Y = 0;
    QString Label;
    HalvoniPanelDefs::TColor Color = 0;
    bool operator==(const THalvoniChartPoint &) const = default;
};

struct THalvoniChartData
{
    // Lines separated by "\r\n".
    QString Title;
    std::vector<THalvoniChartPoint> Bars;
    std::vector<THalvoniChartPoint> Pies;
    // False when the values have mixed signs (or there are none): a pie would lie.
    bool PieEnabled = false;
};

// The nine point colours, used by index mod 9.
const std::array<HalvoniPanelDefs::TColor, 9> &HalvoniChartPalette();
inline constexpr HalvoniPanelDefs::TColor HalvoniChartPositive = 0xFF0000; // blue
inline constexpr HalvoniPanelDefs::TColor HalvoniChartNegative = 0x0000FF; // red
inline constexpr HalvoniPanelDefs::TColor HalvoniChartOther = HalvoniPanelDefs::clSilver;
// The label and X value of the merged small points.
QString HalvoniChartOtherLabel();
inline constexpr double HalvoniChartOtherX = 999;

// The chart by groups of the cell (ACol, ARow): nullopt when the cell has no row or column
// object. A line that is no sum line gives the title and no points.
std::optional<THalvoniChartData> HalvoniGroupChart(const THalvoniGrid &Grid, int ACol, int ARow);

// The chart of line ARow over the visible columns that hold sums; ACol names the column
// whose caption and text head the title.
THalvoniChartData HalvoniPeriodChart(const THalvoniGrid &Grid, int ACol, int ARow);

// True for the cells a chart by groups is offered on: a sum line (head or foot) in a
// calculation, plan, period-range or formula column.
bool HalvoniCanChartGroups(const THalvoniGrid &Grid, int ACol, int ARow);

// Moves the grid's current line to the nearest sum line below (Forward) or above; only from
// a cell with row and column object in a period-range, plan or calculation column. False,
// and nothing moved, when there is none.
bool HalvoniChartGotoSumRow(THalvoniGrid &Grid, bool Forward);
// Moves the current line to the nearest line below or above that is no column-header line.
bool HalvoniChartGotoDataRow(THalvoniGrid &Grid, bool Forward);
