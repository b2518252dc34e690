// A chart handed to the spreadsheet program: the data sheet with title, header and the
// series' columns, the chart sheet of the active series, texts that stay texts, and the
// file as it is written.
#include "personnelcost/report/uHalvoniChartExport.h"

#include "common/TestSupport.h"
#include "platform/Workbook.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Starts with an equals sign, so a writer that judged by the text would store it as a formula. The
// tests want it back unchanged as a text in the cell, the chart title and the file.
const QString kFormulaLike = u"=SUMME(A1:A3)"_s;
// Holds both things the export has to clean: a carriage return in an inner line break, and a
// trailing blank and tab. It arrives in the sheet as "Kst 100\nVerwaltung".
const QString kLabelWithBreak = u"Kst 100\r\nVerwaltung \t"_s;

// Three bars against two pie slices, so the series fill columns of different length and the tests
// can tell which length a chart range follows.
THalvoniChartData sampleData()
{
    THalvoniChartData data;
    data.Bars = {{0, 30, kLabelWithBreak, HalvoniChartPalette()[0]},
                 {1, 5, u"Kst 200"_s, HalvoniChartPalette()[1]},
                 {2, 0.5, u"Sonstige"_s, HalvoniChartOther}};
    data.Pies = {{0, 30, u"Kst 100"_s, HalvoniChartPalette()[3]},
                 {1, 5.5, u"Sonstige"_s, HalvoniChartOther}};
    data.PieEnabled = true;
    return data;
}

// Row first, then column, both counted from 0: (3, 2) is cell C4 of the written file.
TCellValue dataCell(const TWorksheet &sheet, int row, int col)
{
    return sheet.Value(row, col);
}

// Lets the unzip program print one member of the xlsx archive to its standard output, so unzip has
// to be on the path. The check is an EXPECT because a gtest ASSERT cannot be used in a function
// that returns a value; after a failed start the result is simply empty.
QByteArray chartFilePart(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    EXPECT_TRUE(unzip.waitForFinished(60000)) << "unzip did not finish";
    return unzip.readAllStandardOutput();
}

TEST(HalvoniChartExportTest, WithoutTitleTheHeaderStandsInTheFirstRow)
{
    TWorkbook book;
    TWorksheet &data = book.AddSheet(u"Tabelle1"_s);
    TChartExport chart = HalvoniChartExport(sampleData(), QString(), false, false);
    // Series 0 holds the bars and series 1 the pie; only the second loses its name, so the header
    // shows both sources of a prefix side by side.
    chart.Series[1].Name = u" "_s; // a blank name: the title stands in
    chart.Series[1].Title = u"Torte"_s;
    FillChartWorkbook(chart, data);

    EXPECT_EQ(data.Name(), u"Daten"_s);
    // Each series takes three columns, the bars 0 to 2 and the pie 3 to 5.
    const QStringList header = {u"Series1.Caption"_s, u"Series1.x"_s, u"Series1.y"_s,
                                u"Torte.Caption"_s,   u"Torte.x"_s,   u"Torte.y"_s};
    for (int c = 0; c < header.size(); ++c) {
        EXPECT_EQ(dataCell(data, 0, c).Kind, TCellKind::Text);
        EXPECT_EQ(dataCell(data, 0, c).Text, header[c]);
        EXPECT_EQ(data.EffectiveFormat(0, c).BackColor, 0xC0C0C0u);
        EXPECT_EQ(data.EffectiveFormat(0, c).Bold, true);
    }
    // The header is framed as one block: left line on the first column, right line on the last, no
    // left line set in between, while the top line is there on an inner column too.
    EXPECT_EQ(data.EffectiveFormat(0, 0).BorderLeft, TBorderLine::Thin);
    EXPECT_EQ(data.EffectiveFormat(0, 5).BorderRight, TBorderLine::Thin);
    EXPECT_EQ(data.EffectiveFormat(0, 2).BorderLeft, std::nullopt);
    EXPECT_EQ(data.EffectiveFormat(0, 2).BorderTop, TBorderLine::Thin);
    // points from the second row on: label, X, Y per series
    EXPECT_EQ(dataCell(data, 1, 0).Text, u"Kst 100\nVerwaltung"_s);
    EXPECT_EQ(dataCell(data, 2, 1).Number, 1);
    EXPECT_EQ(dataCell(data, 3, 2).Number, 0.5);
    EXPECT_EQ(dataCell(data, 2, 4).Number, 1);
    EXPECT_EQ(dataCell(data, 2, 5).Number, 5.5);
    EXPECT_EQ(dataCell(data, 3, 3).Kind, TCellKind::Empty); // the pie has two points
    EXPECT_EQ(data.EffectiveFormat(1, 2).NumberFormat, u"#,##0.00"_s);
    EXPECT_EQ(data.EffectiveFormat(1, 2).Bold, false);

    ASSERT_EQ(book.ChartSheetCount(), 1);
    const TChartSheet &sheet = book.ChartSheet(0);
    EXPECT_EQ(sheet.Name, u"Diagramm"_s);
    EXPECT_EQ(sheet.Chart.Kind, TChartKind::Column); // the bar view
    ASSERT_EQ(sheet.Chart.Series.size(), 1);
    // First row, first column, last row, last column: the Y values of the three bars in rows 1 to
    // 3 of column 2. The range names the sheet "Daten", the name it got during filling, not
    // "Tabelle1".
    EXPECT_EQ(sheet.Chart.Series[0].Values, (TChartRange{u"Daten"_s, 1, 2, 3, 2}));
    EXPECT_EQ(sheet.Chart.Series[0].Categories, (TChartRange{u"Daten"_s, 1, 0, 3, 0}));
    // TColor is blue-green-red, the workbook RGB
    EXPECT_EQ(sheet.Chart.Series[0].PointColors, (QList<quint32>{0x000080, 0x008000, 0xC0C0C0}));
    EXPECT_FALSE(sheet.Chart.Legend);
    EXPECT_FALSE(sheet.Chart.Title); // nothing to show
    EXPECT_TRUE(sheet.Chart.CategoryLabelsLow);
}

TEST(HalvoniChartExportTest, ATitleFillsTheFirstRowAndStaysText)
{
    TWorkbook book;
    TWorksheet &data = book.AddSheet(u"Tabelle1"_s);
    // The inner break has to become a plain line feed, and the blank and break at the end have to
    // go.
    const QString title = kFormulaLike + u"\r\nZeitraum: 2026 \r\n"_s;
    FillChartWorkbook(HalvoniChartExport(sampleData(), title, true, true), data);

    EXPECT_EQ(dataCell(data, 0, 0).Kind, TCellKind::Text);
    EXPECT_EQ(dataCell(data, 0, 0).Text, kFormulaLike + u"\nZeitraum: 2026"_s);
    // The title spans all six columns, two series of three each.
    EXPECT_EQ(data.Merges(), (QList<TWorksheet::TRange>{{0, 0, 0, 5}}));
    EXPECT_EQ(data.EffectiveFormat(0, 0).HorzAlign, THorzAlign::Center);
    EXPECT_EQ(data.EffectiveFormat(0, 0).Bold, true);
    EXPECT_EQ(dataCell(data, 1, 0).Kind, TCellKind::Empty);
    EXPECT_EQ(dataCell(data, 2, 0).Text, u"Series1.Caption"_s); // the header in row 3
    EXPECT_EQ(dataCell(data, 3, 2).Number, 30);

    ASSERT_EQ(book.ChartSheetCount(), 1);
    const TChart &chart = book.ChartSheet(0).Chart;
    EXPECT_EQ(chart.Kind, TChartKind::Pie); // the pie view
    ASSERT_EQ(chart.Series.size(), 1);
    // Column 5 holds the pie's Y values. The range runs over rows 3 to 5, as many as the three
    // bars need, although the pie's two points end in row 4.
    EXPECT_EQ(chart.Series[0].Values, (TChartRange{u"Daten"_s, 3, 5, 5, 5}));
    EXPECT_TRUE(chart.Legend);
    EXPECT_EQ(chart.Title, kFormulaLike + u"\nZeitraum: 2026"_s);
    EXPECT_FALSE(chart.CategoryLabelsLow);
}

TEST(HalvoniChartExportTest, WithoutActiveSeriesOnlyTheDataAreWritten)
{
    TWorkbook book;
    TChartExport chart = HalvoniChartExport(sampleData(), u"Titel"_s, false, false);
    // In the bar view series 0 is the active one; switching it off leaves none, as the pie is not
    // active there either.
    chart.Series[0].Active = false;
    FillChartWorkbook(chart, book.AddSheet(u"Tabelle1"_s));
    EXPECT_EQ(book.ChartSheetCount(), 0);
    EXPECT_EQ(book.Sheet(0).Value(2, 0).Text, u"Series1.Caption"_s);
}

// Only the end of a text is trimmed, leading blanks stay. A text of nothing but a line break
// becomes empty, and QString compares a null and an empty string as equal.
TEST(HalvoniChartExportTest, TextsLoseCarriageReturnsAndTrailingControls)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {u"a\r\nb"_s, u"a\nb"_s}, {u"Summe \t\r\n"_s, u"Summe"_s}, {u"  vorn"_s, u"  vorn"_s},
        {u"\r\n"_s, QString()},   {kFormulaLike, kFormulaLike},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChartExportText(c.in), c.out) << c.in.toStdString();
}

TEST(HalvoniChartExportTest, TheWrittenFileHoldsBothSheetsAndTheChart)
{
    const QString dir = TestSupport::FreshDir(u"chart-export"_s);
    for (const bool pie : {false, true}) {
        // A new workbook for each view, so its only chart is the one stored as chart1.xml.
        TWorkbook book;
        FillChartWorkbook(HalvoniChartExport(sampleData(), kFormulaLike, pie, false),
                          book.AddSheet(u"Tabelle1"_s));
        const QString file = dir + (pie ? u"/Torte.xlsx"_s : u"/Balken.xlsx"_s);
        book.SaveAs(file);

        const QByteArray workbook = chartFilePart(file, u"xl/workbook.xml"_s);
        EXPECT_TRUE(workbook.contains("<sheet name=\"Daten\"")) << workbook.constData();
        EXPECT_TRUE(workbook.contains("<sheet name=\"Diagramm\"")) << workbook.constData();
        const QByteArray chart = chartFilePart(file, u"xl/charts/chart1.xml"_s);
        // The file format has no element of its own for upright columns: they are a barChart as
        // well.
        EXPECT_TRUE(chart.contains(pie ? "<c:pieChart>" : "<c:barChart>")) << chart.constData();
        // The same ranges as in the workbook, now counted from 1 and with column letters: rows 3
        // to 5 become 4 to 6, column 5 becomes F and column 2 becomes C.
        EXPECT_TRUE(
            chart.contains(pie ? "<c:f>Daten!$F$4:$F$6</c:f>" : "<c:f>Daten!$C$4:$C$6</c:f>"))
            << chart.constData();
        EXPECT_TRUE(chart.contains("<a:t>=SUMME(A1:A3)</a:t>")) << chart.constData();
        EXPECT_EQ(chart.contains("<c:legend>"), pie);
        // the sheet holds the title as a text, never as a formula
        const QByteArray sheet = chartFilePart(file, u"xl/worksheets/sheet1.xml"_s);
        // A formula would stand in an f element of its cell; a text stands in the shared strings,
        // which are checked next.
        EXPECT_FALSE(sheet.contains("<f>")) << sheet.constData();
        const QByteArray strings = chartFilePart(file, u"xl/sharedStrings.xml"_s);
        EXPECT_TRUE(strings.contains("<t>=SUMME(A1:A3)</t>")) << strings.constData();
    }
}

} // namespace
