#pragma once

// Hands a chart to the spreadsheet program: a new workbook with the chart's data on the
// sheet "Daten" and the chart sheet "Diagramm" (personnelcost/report/uHalvoniChartExport),
// shown through the desktop's program for such files. Every failure is shown to the user.

class THalvoniGrid;
struct TChartExport;

void ChartToExcel(const TChartExport &Chart);

// The chart of the grid's current cell, by groups (a sum line in a column of sums) or by
// periods (the current line), handed over as bars without opening the chart window;
// false when the cell offers no such chart.
bool HalvoniChartToExcel(const THalvoniGrid &Grid, bool ByGroups);
