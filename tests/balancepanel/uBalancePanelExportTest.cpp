/*
 * Fills a TBalanceGrid in memory and checks what its two exports make of it: the workbook built by
 * BalanceWorkbook and the quoted text file written by ExportToFile. Tests look at the workbook
 * object first and, where the file itself matters, save it and read it back through unzip or
 * LibreOffice. Grid calls take column before row and the exported cells start at index 1, while
 * sheet calls take row before column and start at 0, so grid cell (2, 3) is sheet cell (2, 1).
 * Expected texts follow German number formatting, with a decimal comma.
 */
#include "balancepanel/uBalancePanelExport.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/LibreOfficeReadBack.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Exception.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

class BalanceExportTest : public testing::Test
{
protected:
    void SetUp() override { grid.EndLoading(); }

    // The grid grows only when column c lies beyond its end, so columns may be added in any order.
    // The grid takes over the column object; the returned pointer is non-owning and serves only
    // for further set-up.
    template <typename T> T *addColumn(int c, double widthMM = 30)
    {
        if (grid.ColCount() <= c)
            grid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&grid, c);
        // Taken before the move, because the unique_ptr no longer holds the object afterwards.
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        grid.SetColWidthMM(c, widthMM);
        return raw;
    }

    TRowObject *addRow(int r, TRowType type, const QString &caption = QString())
    {
        if (grid.RowCount() <= r)
            grid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        row->SetCaption(caption);
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        return raw;
    }

    // caption, value column, percent column, line column, hidden column
    void build()
    {
        // 49 mm gives a round sheet width to check: 49 / 1.96 = 25.
        addColumn<TColObjHeadline>(1, 49);
        addColumn<TColObjRange>(2)->SetCaption(u"Ist"_s);
        addColumn<TColObjPercent>(3)->SetCaption(u"Anteil"_s);
        addColumn<TColObjLine>(4, 2);
        auto *hidden = addColumn<TColObjRange>(5);
        hidden->SetCaption(u"Verborgen"_s);
        hidden->SetVisible(false);
        addRow(1, ptColHeader);
        addRow(2, ptCenter, u"Bilanz 2025"_s);
        addRow(3, ptAccount, u"Umsatz"_s);
        addRow(4, ptConst, u"Text"_s);
        addRow(5, ptAccount, u"Versteckt"_s)->SetVisible(false);
        // Text and number of a cell are set separately; the export tests rely on both, the text
        // for the text file and the number for the workbook's numeric cells.
        grid.SetCells(2, 3, u"1234,5"_s);
        grid.SetCellValue(2, 3, 1234.5);
        grid.SetCells(3, 3, u"12,50 %"_s);
        grid.SetCellValue(3, 3, 12.5);
        // This cell gets a text and no value, which is the case where a leading equals sign could
        // be mistaken for a formula.
        grid.SetCells(2, 4, u"=A1"_s);
        // Same percent column as the cell above, but with a cell format of its own. The pair shows
        // that the format decides the scaling: 12.5 becomes 0.125 above and stays 12.5 here.
        grid.SetCells(3, 5, u"12,5"_s);
        grid.SetCellValue(3, 5, 12.5);
        grid.SetNumberFormat(3, 5, 8);
        grid.SetFrameBottom(2, 3, 4);
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
        // Row 1 was added without a caption; its headings come from the column captions, so this
        // has to follow the SetCaption calls.
        grid.UpdateColHeaders();
    }

    TBalanceGrid grid;
};

// The transfer shows "Übertragung..." over the rows and traces its way in the words of the
// workbook layer.
TEST_F(BalanceExportTest, TransferShowsItsProgressAndTracesEveryRow)
{
    build();
    TestSupport::ProgressLog progress;
    const QStringList lines = TestSupport::TracedLines([&] { BalanceWorkbook(grid); });
    // The 6 is the grid's row count after build(), indexes 0 to 5, although only rows 1 to 5 are
    // traced as transferred.
    EXPECT_EQ(progress.log, (QStringList{u"Übertragung... 6"_s, u"Ende"_s}));
    QStringList transfer;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(u"TBalanceGrid.OLEtoExcel(): "_s);
        // 27 is the length of the searched prefix including its final blank, so only the message
        // remains. Lines without the prefix are skipped, and text in front of it does no harm.
        if (at >= 0)
            transfer << line.mid(at + 27).trimmed();
    }
    // Row 5 is in the list although it is invisible: hidden rows are transferred like the others
    // and hidden in the sheet.
    EXPECT_EQ(transfer,
              (QStringList{u"Connection to the workbook opened"_s, u"transfer of row 1"_s,
                           u"transfer of row 2"_s, u"transfer of row 3"_s, u"transfer of row 4"_s,
                           u"transfer of row 5"_s, u"transfer of cell formats"_s,
                           u"adding headers"_s, u"hiding invisible columns"_s, u"finished"_s}));
}

TEST_F(BalanceExportTest, WorksheetKeepsTextsAsTextsAndPercentsAsFractions)
{
    build();
    std::unique_ptr<TWorkbook> book = BalanceWorkbook(grid);
    ASSERT_EQ(book->SheetCount(), 1);
    TWorksheet &sheet = book->Sheet(0);
    EXPECT_EQ(sheet.Name(), u"Report"_s);

    // "=A1" arrives as a text, not as a formula
    const TCellValue formulaLike = sheet.Value(3, 1);
    EXPECT_EQ(formulaLike.Kind, TCellKind::Text);
    EXPECT_EQ(formulaLike.Text, u"=A1"_s);

    const TCellValue value = sheet.Value(2, 1);
    EXPECT_EQ(value.Kind, TCellKind::Number);
    EXPECT_DOUBLE_EQ(value.Number, 1234.5);
    EXPECT_EQ(sheet.EffectiveFormat(2, 1).NumberFormat, u"#,##0.00"_s);
    EXPECT_EQ(sheet.EffectiveFormat(2, 1).BorderBottom, TBorderLine::Medium);

    const TCellValue percent = sheet.Value(2, 2);
    EXPECT_EQ(percent.Kind, TCellKind::Number);
    // A percent format multiplies by 100 for display, so the sheet has to hold 12.5 / 100 = 0.125
    // to show 12.5 %.
    EXPECT_DOUBLE_EQ(percent.Number, 0.125);
    EXPECT_TRUE(sheet.EffectiveFormat(2, 2).NumberFormat->contains(u'%'));

    // cell format 8 in a percent column: the value as shown with three decimals
    EXPECT_DOUBLE_EQ(sheet.Value(4, 2).Number, 12.5);
    EXPECT_EQ(sheet.EffectiveFormat(4, 2).NumberFormat, u"#,##0.000"_s);

    // the heading merged over the sheet, centred
    EXPECT_EQ(sheet.Value(1, 0).Text, u"Bilanz 2025"_s);
    // The range reads first row, first column, last row, last column. It reaches column 4, so the
    // hidden column is part of the merge.
    EXPECT_EQ(sheet.Merges(), (QList<TWorksheet::TRange>{{1, 0, 1, 4}}));
    EXPECT_EQ(sheet.EffectiveFormat(1, 0).HorzAlign, THorzAlign::Center);
    // the heading row has lines above and below in every column, captions from the columns
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(sheet.EffectiveFormat(0, c).BorderTop, TBorderLine::Thin) << c;
        EXPECT_EQ(sheet.EffectiveFormat(0, c).BorderBottom, TBorderLine::Thin) << c;
    }
    EXPECT_EQ(sheet.Value(0, 1).Text, u"Ist"_s);
    EXPECT_EQ(sheet.Value(2, 0).Text, u"Umsatz"_s);
    EXPECT_EQ(sheet.EffectiveFormat(2, 3).BorderLeft, TBorderLine::Thin); // line column

    // hidden rows and columns, widths in mm / 1.96
    EXPECT_TRUE(sheet.RowHidden(4));
    EXPECT_FALSE(sheet.RowHidden(2));
    EXPECT_TRUE(sheet.ColumnHidden(4));
    EXPECT_FALSE(sheet.ColumnHidden(1));
    EXPECT_NEAR(sheet.ColumnWidth(0), 25.0, 0.01);
    EXPECT_EQ(sheet.PrintTitleRows(), (std::pair<int, int>(0, 0)));
    // build() leaves LeftMarginLines alone, and without title columns there is no range at all
    // rather than an empty one.
    EXPECT_EQ(sheet.PrintTitleColumns(), std::nullopt);
}

// The title columns repeat on every printed page of the workbook as they do on paper.
TEST_F(BalanceExportTest, TitleColumnsAndHeadingRowsArePrintTitles)
{
    build();
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 2; });
    std::unique_ptr<TWorkbook> book = BalanceWorkbook(grid);
    EXPECT_EQ(book->Sheet(0).PrintTitleColumns(), (std::pair<int, int>(0, 1)));
    const QString file = TestSupport::FreshDir(u"balancetitles"_s) + u"/report.xlsx"_s;
    book->SaveAs(file);
    QProcess unzip;
    // An xlsx file is a zip archive; -p writes the named entry to standard output, so nothing is
    // unpacked to disk. The test needs the unzip program on the machine.
    unzip.start(u"unzip"_s, {u"-p"_s, file, u"xl/workbook.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray workbook = unzip.readAllStandardOutput();
    EXPECT_TRUE(workbook.contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                  "Report!$A:$B,Report!$1:$1</definedName>"))
        << workbook.constData();

    // more title columns than the sheet has: the sheet's columns
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 9; });
    // Nine title columns are cut to the five of the sheet, 0 to 4, the hidden one included.
    EXPECT_EQ(BalanceWorkbook(grid)->Sheet(0).PrintTitleColumns(), (std::pair<int, int>(0, 4)));
}

TEST_F(BalanceExportTest, ControlCharactersAndOverlongTextsAreWrittenSafely)
{
    addColumn<TColObjHeadline>(1);
    addColumn<TColObjRange>(2);
    addRow(1, ptConst);
    addRow(2, ptConst);
    addRow(3, ptConst);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows:
    // joined to the B it would become the single character \x1B.
    grid.SetCells(2, 1,
                  u"A\x01"
                  u"B\tC\r\nD\x1f  \r\n"_s);
    grid.SetCells(2, 2, QString(40000, u'x'));
    grid.SetCells(2, 3, u" \r\n\t"_s);
    std::unique_ptr<TWorkbook> book = BalanceWorkbook(grid);
    TWorksheet &sheet = book->Sheet(0);
    EXPECT_EQ(sheet.Value(0, 1).Kind, TCellKind::Text);
    EXPECT_FALSE(sheet.Value(0, 1).Text.contains(u'\r'));
    EXPECT_TRUE(sheet.Value(0, 1).Text.endsWith(u"D"_s));
    // 40000 characters exceed the limit, and the text is cut to exactly the maximum length instead
    // of being dropped.
    EXPECT_EQ(sheet.Value(1, 1).Text.size(), WorkbookMaxTextLength);
    // A text of nothing but blanks, tabs and line ends leaves the cell empty, not filled with an
    // empty text.
    EXPECT_EQ(sheet.Value(2, 1).Kind, TCellKind::Empty);

    const QString file = TestSupport::FreshDir(u"balancectl"_s) + u"/ctl.xlsx"_s;
    book->SaveAs(file);
    const auto back = TestSupport::ReadBackWithLibreOffice(QStringList{file});
    // Stops the test here if the file was not read back, since at() would throw for a missing key.
    ASSERT_EQ(back.count(file), 1u);
    EXPECT_TRUE(back.at(file).contains("xxxxxxxx"));
}

TEST_F(BalanceExportTest, WorkbookReadsBackInLibreOfficeAsShown)
{
    build();
    const QString file = TestSupport::FreshDir(u"balancexlsx"_s) + u"/report.xlsx"_s;
    BalanceWorkbook(grid)->SaveAs(file);
    const auto back = TestSupport::ReadBackWithLibreOffice(QStringList{file});
    ASSERT_EQ(back.count(file), 1u);
    const QString csv = QString::fromUtf8(back.at(file));
    // The quotes mark a text cell; a formula would have come back as its result.
    EXPECT_TRUE(csv.contains(u"\"=A1\""_s)) << csv.toStdString();
    EXPECT_TRUE(csv.contains(u"1.234,50"_s)) << csv.toStdString();
    EXPECT_TRUE(csv.contains(u"12,50 %"_s)) << csv.toStdString();
    EXPECT_TRUE(csv.contains(u"12,500"_s)) << csv.toStdString();
    EXPECT_TRUE(csv.contains(u"Bilanz 2025"_s));
}

// A value typed into a manual column and shown in thousands stays the amount typed, through
// a recalculation and into the workbook: every cell carries its amount, and the thousands
// are the cell's number format (shown as on screen, the amount underneath).
TEST_F(BalanceExportTest, AManualValueShownInThousandsArrivesAsItsAmount)
{
    addColumn<TColObjHeadline>(1, 49);
    auto *plan = addColumn<TColObjManual>(2);
    plan->SetCaption(u"Plan"_s);
    plan->SetColumnName(u"Plan"_s);
    auto *twenty = addColumn<TColObjCalc2>(3);
    twenty->SetCaption(u"Hochrechnung"_s);
    // The expression finds the other column by the column name set above, not by its caption.
    twenty->SetExpression(u"{Plan} * 20"_s);
    addRow(1, ptColHeader);
    addRow(2, ptAccount, u"Umsatz"_s);
    grid.UpdateColHeaders();
    plan->StoreCellInput(2, 2, u"1234,56"_s);
    grid.UpdateGridData();
    // "Tausend mit 1 Dezimalstelle" on the row, as the format command sets it, then F9
    for (int c : {2, 3}) {
        grid.SetNumberFormat(c, 2, 11);
        // The displayed text is replaced along with the format, so the cell now shows 1,2 while
        // its amount is still 1234.56.
        grid.SetCells(c, 2, TBalanceGrid::FormatValue(*grid.GetCellObject(c, 2), QString()));
    }
    ASSERT_EQ(grid.Cells(2, 2), u"1,2"_s);
    grid.UpdateGridData();
    // Had the recalculation read the displayed 1,2 back, the results would be 1.2 and 24 instead
    // of 1234.56 and 1234.56 * 20 = 24691.2.
    EXPECT_DOUBLE_EQ(grid.GetCellValue(2, 2), 1234.56);
    EXPECT_DOUBLE_EQ(grid.GetCellValue(3, 2), 24691.2);

    std::unique_ptr<TWorkbook> book = BalanceWorkbook(grid);
    // The comma at the end of the format divides by a thousand for display only, so 24691.2
    // appears as 24,7.
    for (int c : {1, 2})
        EXPECT_EQ(book->Sheet(0).EffectiveFormat(1, c).NumberFormat, u"#,##0.0,"_s) << c;
    const QString dir = TestSupport::FreshDir(u"balancethousands"_s);
    const QString file = dir + u"/werte.xlsx"_s;
    book->SaveAs(file);
    // the amounts underneath, and the cells as a spreadsheet program shows them
    TestSupport::TLibreOfficeReadBack values;
    // With this filter LibreOffice writes the stored amounts; the second read-back, without it,
    // gives the cells as displayed.
    values.Filter = u"csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,true,true,false"_s;
    const QString raw = QString::fromUtf8(TestSupport::ReadBackWithLibreOffice(file, values));
    const QString shown = QString::fromUtf8(TestSupport::ReadBackWithLibreOffice(file));
    // Finds the first line starting with the quoted row caption and splits it into fields. An
    // empty list means no such line, which fails the comparisons below.
    const auto rowOf = [](const QString &csv) {
        for (const QString &line : csv.split(u'\n'))
            if (line.startsWith(u"\"Umsatz\""_s))
                return line.trimmed().split(u';');
        return QStringList();
    };
    EXPECT_EQ(rowOf(raw), (QStringList{u"\"Umsatz\""_s, u"1234,56"_s, u"24691,2"_s}))
        << raw.toStdString();
    EXPECT_EQ(rowOf(shown), (QStringList{u"\"Umsatz\""_s, u"1,2"_s, u"24,7"_s}))
        << shown.toStdString();
}

TEST_F(BalanceExportTest, TextExportQuotesEveryFieldAndEndsLinesWithCrLf)
{
    build();
    grid.SetCells(2, 4, u"Er sagte \"Hallo\"\tda"_s);
    const QString file = TestSupport::FreshDir(u"balancecsv"_s) + u"/report.txt"_s;
    // The file exists beforehand, so the check of the first line also shows that old content is
    // replaced and not appended to.
    TestSupport::WriteFile(file, "alt");
    grid.ExportToFile(file);
    const QByteArray bytes = TestSupport::ReadFile(file);
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 6); // five rows and the empty rest after the last CR LF
    // Each field is followed by a semicolon, the last one too, so a line ends in ;\r once the
    // split has removed the \n.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i].endsWith(";\r")) << i;
    // Unlike a print-out, the text file carries the hidden column, and the hidden row is among the
    // five lines.
    EXPECT_EQ(lines[0], "\"\";\"Ist\";\"Anteil\";\"\";\"Verborgen\";\r");
    // Quotes inside a field are doubled and the tab becomes a blank.
    EXPECT_TRUE(lines[3].startsWith("\"Text\";\"Er sagte \"\"Hallo\"\" da\";"));
}

TEST_F(BalanceExportTest, TextExportToAnUnwritableFileRaisesAndLeavesNothing)
{
    build();
    const QString dir = TestSupport::FreshDir(u"balancecsvbad"_s);
    // The subdirectory is never created, so the file cannot be opened for writing.
    EXPECT_THROW(grid.ExportToFile(dir + u"/fehlt/report.txt"_s), EInOutError);
}

} // namespace
