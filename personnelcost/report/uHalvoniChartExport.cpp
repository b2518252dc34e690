/*
 * Turns chart points into a chart description and writes that description into a workbook.
 * HalvoniChartExport copies bars and pie into two series and marks the one in view as active.
 * FillChartWorkbook lays out all series side by side, three columns each, and draws only the
 * active ones on a chart sheet. The chart refers to cell ranges for labels and values, so the row
 * and column arithmetic of the table and of the ranges must stay in step.
 */
#include "personnelcost/report/uHalvoniChartExport.h"

#include "platform/Workbook.h"

#include <QtCore/QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace HalvoniChartExportDetail {

// Swaps the outer bytes and keeps the middle one: 0xFF0000, blue as a TColor, becomes 0x0000FF.
// The mask first drops anything above the three colour bytes.
quint32 chartRgb(TColor color)
{
    const quint32 bgr = quint32(color) & 0xFFFFFF;
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// A text cell; a text that trims to nothing is left out.
void putChartText(TWorksheet &sheet, int row, int col, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    sheet.SetText(row, col, ChartExportText(text));
}

// Bar leaves the switch and reaches the Column at the end, which also serves a value that is not
// listed.
TChartKind chartKindOf(TChartExportKind kind)
{
    switch (kind) {
    case TChartExportKind::Line:
        return TChartKind::Line;
    case TChartExportKind::Pie:
        return TChartKind::Pie;
    case TChartExportKind::Bar:
        break;
    }
    return TChartKind::Column;
}

} // namespace HalvoniChartExportDetail

QString ChartExportText(const QString &Text)
{
    QString s = Text;
    s.remove(u'\r');
    // With the carriage returns gone, "A\r\nB \r\n" is now "A\nB \n" and is cut to "A\nB". Blanks
    // at the start and line breaks inside stay.
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).unicode() <= 32)
        --end;
    s.truncate(end);
    return s;
}

void FillChartWorkbook(const TChartExport &Chart, TWorksheet &Data)
{
    using namespace HalvoniChartExportDetail;
    TWorkbook &book = Data.Workbook();
    // Renamed before anything else, because the chart ranges below take the sheet's name from
    // Data.Name() and must point to the new one.
    book.RenameSheet(book.IndexOfSheet(Data.Name(), Qt::CaseSensitive), u"Daten"_s);

    const int seriesCount = int(Chart.Series.size());
    const int columns = 3 * seriesCount;
    int points = 0;
    for (const TChartExportSeries &s : Chart.Series)
        points = std::max(points, int(s.Points.size()));

    // 0-based row of the header line: below the title when there is one
    int header = 0;
    const QString title = Chart.Title;
    if (!title.trimmed().isEmpty() && columns > 0) {
        putChartText(Data, 0, 0, title);
        TCellFormat centred;
        centred.HorzAlign = THorzAlign::Center;
        Data.FormatRange(0, 0, 0, 0, centred);
        if (columns > 1)
            Data.Merge(0, 0, 0, columns - 1);
        // Row 1 stays blank under the title, so the first point stands in row 3 with a title and
        // in row 1 without one.
        header = 2;
    }
    // Without series the title was skipped as well, so the sheet is renamed and stays empty.
    if (columns == 0)
        return;

    // Series i owns the columns 3 * i to 3 * i + 2, so the second series takes columns 3, 4 and 5.
    for (int i = 0; i < seriesCount; ++i) {
        const TChartExportSeries &s = Chart.Series[size_t(i)];
        const QString name = s.Name.trimmed().isEmpty() ? s.Title : s.Name;
        putChartText(Data, header, 3 * i, name + u".Caption"_s);
        putChartText(Data, header, 3 * i + 1, name + u".x"_s);
        putChartText(Data, header, 3 * i + 2, name + u".y"_s);
    }
    // The frame is made in three passes: top and bottom lines along the whole header, then the
    // left edge of its first cell and the right edge of its last.
    TCellFormat grey;
    grey.BackColor = 0xC0C0C0;
    grey.BorderTop = TBorderLine::Thin;
    grey.BorderBottom = TBorderLine::Thin;
    Data.FormatRange(header, 0, header, columns - 1, grey);
    TCellFormat left;
    left.BorderLeft = TBorderLine::Thin;
    Data.FormatRange(header, 0, header, 0, left);
    TCellFormat right;
    right.BorderRight = TBorderLine::Thin;
    Data.FormatRange(header, columns - 1, header, columns - 1, right);

    for (int i = 0; i < seriesCount; ++i) {
        const TChartExportSeries &s = Chart.Series[size_t(i)];
        for (int j = 0; j < int(s.Points.size()); ++j) {
            const TChartExportPoint &p = s.Points[size_t(j)];
            putChartText(Data, header + 1 + j, 3 * i, p.Label);
            Data.SetNumber(header + 1 + j, 3 * i + 1, p.X);
            Data.SetNumber(header + 1 + j, 3 * i + 2, p.Y);
        }
    }
    TCellFormat numbers;
    numbers.Bold = false;
    numbers.NumberFormat = u"#,##0.00"_s;
    Data.FormatRange(header + 1, 0, header + 1 + points, columns - 1, numbers);
    TCellFormat bold;
    bold.Bold = true;
    Data.FormatRange(0, 0, header, columns - 1, bold);

    TChart chart;
    bool first = true;
    // The longest series sets the last row for all of them: with the header in row 2 and five
    // points the ranges run from row 3 to 7. The minimum of 1 keeps a range from ending above its
    // start when there are no points.
    const int lastRow = header + std::max(points, 1);
    for (int i = 0; i < seriesCount; ++i) {
        const TChartExportSeries &s = Chart.Series[size_t(i)];
        if (!s.Active)
            continue;
        // The first active series decides the kind of the whole chart; later ones only add their
        // ranges and colours.
        if (first)
            chart.Kind = chartKindOf(s.Kind);
        first = false;
        TChartSeries series;
        // Labels and Y values are drawn; the X column between them is written to the sheet only.
        series.Categories = {Data.Name(), header + 1, 3 * i, lastRow, 3 * i};
        series.Values = {Data.Name(), header + 1, 3 * i + 2, lastRow, 3 * i + 2};
        if (s.Kind == TChartExportKind::Line)
            series.LineColor = chartRgb(s.PenColor);
        else
            for (const TChartExportPoint &p : s.Points)
                series.PointColors << chartRgb(p.Color);
        chart.Series << series;
    }
    // Still true when no series was active, and then no chart sheet is added.
    if (first)
        return;
    chart.CategoryLabelsLow = chart.Kind != TChartKind::Pie;
    chart.Legend = Chart.LegendVisible;
    const QString shownTitle = ChartExportText(Chart.Title);
    if (Chart.TitleVisible && !shownTitle.isEmpty())
        chart.Title = shownTitle;
    book.AddChartSheet(u"Diagramm"_s).Chart = chart;
}

TChartExport HalvoniChartExport(const THalvoniChartData &Data, const QString &Title, bool PieView,
                                bool View3D)
{
    TChartExport chart;
    chart.Title = Title;
    chart.TitleVisible = true;
    chart.LegendVisible = PieView;
    chart.View3D = View3D;
    auto series = [](const QString &name, TChartExportKind kind, bool active,
                     const std::vector<THalvoniChartPoint> &points) {
        TChartExportSeries s;
        s.Name = name;
        s.Kind = kind;
        s.Active = active;
        for (const THalvoniChartPoint &p : points)
            s.Points.push_back({p.Label, p.X, p.Y, p.Color});
        return s;
    };
    // Both series are exported whichever is in view, so the data sheet holds the bars and the pie
    // while the chart shows one of them.
    chart.Series.push_back(series(u"Series1"_s, TChartExportKind::Bar, !PieView, Data.Bars));
    chart.Series.push_back(series(u"Series2"_s, TChartExportKind::Pie, PieView, Data.Pies));
    return chart;
}
