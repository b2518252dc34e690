#pragma once

// Hands a chart to the spreadsheet program: a new workbook with the chart's data on the
// sheet "Daten" and the chart sheet "Diagramm" (personnelcost/report/uHalvoniChartExport),
// shown through the desktop's program for such files. Every failure is shown to the user.

struct TChartExport;

void ChartToExcel(const TChartExport &Chart);
