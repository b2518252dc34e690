#pragma once

// A chart handed to the spreadsheet program: its series' data on the sheet "Daten" (per
// series three columns: label, X, Y, under a grey framed header row and the title) and a
// chart sheet "Diagramm" that draws the active series as columns, a line or a pie with the
// points' colours, the legend and the title. Every text goes in as a text, never as a
// formula ("=SUMME(A1)" stays those characters).
//
// Colours are TColor values (blue-green-red), as the chart window keeps them.

#include "personnelcost/report/uHalvoniChart.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QString>

#include <vector>

class TWorkbook;
class TWorksheet;

struct TChartExportPoint
{
    QString Label;
    double X = 0;
    double Y = 0;
    HalvoniPanelDefs::TColor Color = 0;
};

enum class TChartExportKind { Bar, Line, Pie };

struct TChartExportSeries
{
    QString Name;  // the chart's own name of the series ("Series1")
    QString Title; // shown instead when the name is blank
    TChartExportKind Kind = TChartExportKind::Bar;
    bool Active = true;
    HalvoniPanelDefs::TColor PenColor = 0; // a line series' line
    std::vector<TChartExportPoint> Points;
};

struct TChartExport
{
    QString Title; // lines separated by "\r\n" or "\n"
    bool TitleVisible = true;
    bool LegendVisible = false;
    // Kept for the reader: the file's charts are drawn flat.
    bool View3D = false;
    std::vector<TChartExportSeries> Series;
};

// A text as it goes into a cell or the chart: every carriage return removed, and the
// characters of code 32 or below at its end.
QString ChartExportText(const QString &Text);

// Fills Data (renamed "Daten") and adds the chart sheet "Diagramm" to its workbook. A chart
// without active series gets its data sheet and no chart sheet.
void FillChartWorkbook(const TChartExport &Chart, TWorksheet &Data);

// The chart window's two series ("Series1" bars, "Series2" pie) as an export: the pie
// active in the pie view, the bars otherwise; the legend shows in the pie view.
TChartExport HalvoniChartExport(const THalvoniChartData &Data, const QString &Title, bool PieView,
                                bool View3D);
