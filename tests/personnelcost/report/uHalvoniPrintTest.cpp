// Printing the report worksheet: the page layout (strips of columns, pages of rows) as a
// pure function of the grid and the printable area, and the pages drawn into a PDF that
// poppler reads back.

#include "personnelcost/report/uHalvoniPrint.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ProgressSink.h"

#include "tests/common/TestSupport.h"

#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Grid units at the 96 pixels per inch set in SetUp; the strip widths and row positions expected
// below are multiples of these two values.
constexpr int ColWidth = 100;
constexpr int RowHeight = 20;

// A grid of plain value columns (each showing its cell texts "C<c>R<r>") and value lines.
class HalvoniPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Forgets the messages of earlier tests, because one test below checks that printing shows
        // no message at all.
        TestSupport::Responder().Reset();
        grid.SetPixelsPerInch(96);
        // Cuts the grid down to the fixed row 0 and the fixed column 0, so that whatever a test
        // adds is numbered from 1 on.
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
    }

    void addColumns(int count)
    {
        for (int i = 0; i < count; ++i)
            addColumn(std::make_unique<TPersColObject>(&grid));
    }
    // Appends one column, hands its object over to the grid and returns the new column's number.
    // The texts are filled in for the rows that exist already and addRow does the same for the
    // existing columns, so a test may add rows and columns in either order.
    int addColumn(std::unique_ptr<TPersColObject> column)
    {
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), grid.ColCount() + 1);
        const int c = grid.ColCount() - 1;
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c, std::move(column));
        grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), c, ColWidth);
        // Row 0 holds the column headings and is left alone.
        for (int r = 1; r < grid.RowCount(); ++r)
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, r, cellText(c, r));
        return c;
    }
    // Appends one line of the given kind and returns its number. AddRow puts the line at the end,
    // so its number is RowCount() - 1 afterwards. The height is set explicitly so that the page
    // arithmetic does not depend on the row's font.
    int addRow(TRowType type = ptValue, int height = RowHeight)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    type, pcaRight, 0);
        const int r = grid.RowCount() - 1;
        grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), r, height);
        for (int c = 1; c < grid.ColCount(); ++c)
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, r, cellText(c, r));
        return r;
    }
    // Gives for example "C2R4" for column 2 and row 4. The text is searched for as a plain
    // substring in the PDFs, where "C1R1" would also match "C1R10"; the PDF report stays with nine
    // columns and four rows.
    static QString cellText(int c, int r) { return u"C%1R%2"_s.arg(c).arg(r); }

    // Grid row numbers of a page in the order they are placed, repeated header lines included.
    static std::vector<int> rowsOf(const THalvoniPrintPage &page)
    {
        std::vector<int> rows;
        for (const THalvoniPrintRow &row : page.Rows)
            rows.push_back(row.Row);
        return rows;
    }

    THalvoniGrid grid;
};

} // namespace

TEST_F(HalvoniPrintTest, ReportThatFitsIsOneStrip)
{
    addColumns(3);
    addRow();
    addRow();
    // Three columns of 100 units and two rows of 20 units are far below 1000 in both directions,
    // so neither limit splits the report.
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 1000, 1000);
    ASSERT_EQ(layout.StripCount(), 1);
    EXPECT_EQ(layout.Strips[0].Columns, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(layout.Strips[0].Width, 3 * ColWidth);
    ASSERT_EQ(layout.PageCount(), 1);
    EXPECT_EQ(rowsOf(layout.Pages[0]), (std::vector<int>{1, 2}));
    // the rows start below the header box, one after the other
    EXPECT_EQ(layout.Pages[0].Rows[0].Y, layout.HeaderHeight);
    // Y is counted from the upper edge of the header box, so the second row lies one row height of
    // 20 units further down.
    EXPECT_EQ(layout.Pages[0].Rows[1].Y, layout.HeaderHeight + RowHeight);
}

TEST_F(HalvoniPrintTest, WideReportIsPrintedInStripsWithTheRepeatedColumns)
{
    addColumns(7);
    addRow();
    // One left margin line means that column 1 is repeated at the start of each strip.
    grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
    // room for the repeated column and two more
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 3 * ColWidth + 50, 1000);
    // 350 units hold the repeated column and two others, 300 units in all; a fourth column would
    // need 400. The six columns 2 to 7 therefore take three strips of two.
    ASSERT_EQ(layout.StripCount(), 3);
    EXPECT_EQ(layout.Strips[0].Columns, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(layout.Strips[1].Columns, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(layout.Strips[2].Columns, (std::vector<int>{1, 6, 7}));
    for (const THalvoniPrintStrip &strip : layout.Strips)
        EXPECT_LE(strip.Width, 3 * ColWidth + 50);
}

TEST_F(HalvoniPrintTest, ColumnWiderThanThePageGetsAStripOfItsOwn)
{
    addColumns(3);
    addRow();
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 2, 5000);
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 3 * ColWidth, 1000);
    // Column 1 is closed off alone because column 2 does not fit beside it. Column 2 gets a strip
    // although its 5000 units exceed the 300 available, otherwise it would not be printed at all,
    // and column 3 starts again behind it.
    ASSERT_EQ(layout.StripCount(), 3);
    EXPECT_EQ(layout.Strips[0].Columns, (std::vector<int>{1}));
    EXPECT_EQ(layout.Strips[1].Columns, (std::vector<int>{2}));
    EXPECT_EQ(layout.Strips[2].Columns, (std::vector<int>{3}));
}

TEST_F(HalvoniPrintTest, PageBreakColumnEndsTheStripThoughMoreWouldFit)
{
    addColumns(2);
    // The break column is number 3, after two ordinary columns.
    const int pageBreak = addColumn(std::make_unique<TPersColObjFF>(&grid));
    addColumns(2);
    addRow();
    // With 10000 units of width the page is never full, so the break column alone can be the
    // reason for a second strip.
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 10000, 1000);
    ASSERT_EQ(layout.StripCount(), 2);
    // Last names the break column although Columns leaves it out, so the last entry of Columns is
    // not a substitute for Last.
    EXPECT_EQ(layout.Strips[0].Last, pageBreak);
    // the break itself is not printed
    EXPECT_EQ(layout.Strips[0].Columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(layout.Strips[1].Columns, (std::vector<int>{4, 5}));
}

TEST_F(HalvoniPrintTest, PageBreakLineStartsANewPageAndIsNotPrinted)
{
    addColumns(1);
    addRow();
    addRow();
    // The break line is row 3; rows 1 and 2 stand before it and row 4 after it.
    const int pageBreak = addRow(ptFF);
    addRow();
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 1000, 1000);
    ASSERT_EQ(layout.PageCount(), 2);
    EXPECT_EQ(rowsOf(layout.Pages[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(rowsOf(layout.Pages[1]), (std::vector<int>{pageBreak + 1}));
    // The break line takes up no height on the new page either: the next row starts directly below
    // the header box.
    EXPECT_EQ(layout.Pages[1].Rows[0].Y, layout.HeaderHeight);
}

TEST_F(HalvoniPrintTest, RowGoesToTheNextPageWhenItWouldEndBelowNinetyFivePercent)
{
    addColumns(1);
    const int height = 1000;
    // The header box takes 15 mm, converted to grid units, and the rows share what is left of the
    // page.
    const int header = HalvoniPrintMM(grid, 15);
    // the first row ends exactly at 95 %: it stays; one unit more moves the second row on
    const struct
    {
        // Header, first row and second row add up to header + (950 - header - 20) + 20 = 950,
        // which is 95 % of the page height of 1000 and still allowed. With one unit more the
        // second row would end at 951 and goes to page 2.
        int firstHeight;
        int pages;
    } cases[] = {{950 - header - RowHeight, 1}, {950 - header - RowHeight + 1, 2}};
    for (const auto &c : cases) {
        // Drops the rows of the previous case; the column stays.
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
        addRow(ptValue, c.firstHeight);
        addRow();
        const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 1000, height);
        EXPECT_EQ(layout.PageCount(), c.pages) << "first row height " << c.firstHeight;
    }
}

TEST_F(HalvoniPrintTest, HeaderLinesRepeatOnEveryFollowingPage)
{
    addColumns(1);
    // Thirty rows of 20 units need 600 units, while a page of 300 offers 285 including its header
    // box, so the report runs over several pages.
    for (int i = 0; i < 30; ++i)
        addRow();
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 2);
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, 1000, 300);
    ASSERT_GE(layout.PageCount(), 3);
    EXPECT_EQ(rowsOf(layout.Pages[0]).front(), 1);
    for (int p = 1; p < layout.PageCount(); ++p) {
        const std::vector<int> rows = rowsOf(layout.Pages[size_t(p)]);
        // Two repeated lines and at least one further row: a page holding nothing but repeated
        // lines would not get the report any further.
        ASSERT_GE(rows.size(), 3u) << "page " << p + 1;
        EXPECT_EQ(rows[0], 1) << "page " << p + 1;
        EXPECT_EQ(rows[1], 2) << "page " << p + 1;
        EXPECT_GT(rows[2], 2) << "page " << p + 1;
    }
    // every row beyond the header lines is printed exactly once
    std::vector<int> body;
    for (const THalvoniPrintPage &page : layout.Pages)
        for (const THalvoniPrintRow &row : page.Rows)
            body.push_back(row.Row);
    // Takes out rows 1 and 2 wherever they occur. What remains is in page order, so the comparison
    // with 3, 4, 5 and so on finds a missing row, a doubled row and a wrong order alike.
    std::erase_if(body, [](int r) { return r <= 2; });
    std::vector<int> expected;
    for (int r = 3; r < grid.RowCount(); ++r)
        expected.push_back(r);
    EXPECT_EQ(body, expected);
}

namespace {

// A column whose value lines paint red ten units beyond their cell, as the group column's tree
// lines reach into the line above; its heading paints its white background.
class TReachingColumn : public TPersColObject
{
public:
    using TPersColObject::TPersColObject;
    // Value lines are painted red from 10 units above to 10 units below their cell, so a cell 20
    // units high leaves a patch of 40. A null Row and other kinds of line take the white branch.
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &, TPersRowObject *Row,
                      TGridDrawState) override
    {
        if (Row && Row->PanelType() == ptValue)
            Canvas.fillRect(Rect.adjusted(0, -10, 0, 10), Qt::red);
        else
            Canvas.fillRect(Rect, Qt::white);
    }
};

} // namespace

// On a page after the first the repeated heading line shows nothing of the line printed below
// it, whose tree lines reach up into the line above (on the screen each cell is clipped).
TEST_F(HalvoniPrintTest, TheRepeatedHeadingShowsNothingOfTheLineBelowIt)
{
    addColumn(std::make_unique<TReachingColumn>(&grid));
    addRow(ptColHeader);
    // Eighty rows of 20 units are 1600 units, more than the 1123 of the whole sheet, which gives
    // the second page the test looks at.
    for (int i = 0; i < 80; ++i)
        addRow();
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(grid, QSizeF(210, 297));
    ASSERT_GE(layout.PageCount(), 2);
    const THalvoniPrintRow heading = layout.Pages[1].Rows.at(0);
    ASSERT_EQ(heading.Row, 1);

    // 210 mm / 25.4 * 96 is 793.7 and 297 mm / 25.4 * 96 is 1122.5, both rounded up to whole
    // pixels.
    QImage page(QSize(794, 1123), QImage::Format_RGB32); // A4 at 96 dpi
    page.fill(Qt::white);
    {
        // The painter lives in a block of its own, so it has finished with the image before the
        // pixels are read.
        QPainter painter(&page);
        THalvoniPrintTarget target;
        target.Canvas = &painter;
        // The same resolution as the grid's, so that one grid unit is one image pixel and cells
        // can be found by counting units.
        target.Dpi = 96;
        // Strips and pages are counted from 1 here, so page 2 is the one described by
        // layout.Pages[1].
        PrintHalvoniGrid(grid, target, 1, 2);
    }
    // the heading's place on the page: below the top margin, within the column
    const int top = int(std::lround(grid.MarginTop() * 96 / 25.4)) + heading.Y;
    const int left = int(std::lround(grid.MarginLeft() * 96 / 25.4));
    int red = 0;
    // Leaves out one pixel on each side of the cell, so that lines drawn on its edge are not part
    // of the count.
    for (int y = top + 1; y < top + grid.RowHeights(1) - 1; ++y)
        for (int x = left + 1; x < left + ColWidth - 1; ++x)
            red += page.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(red, 0);
    // the line below shows its own
    EXPECT_EQ(page.pixelColor(left + ColWidth / 2, top + grid.RowHeights(1) + RowHeight / 2),
              QColor(Qt::red));
}

TEST_F(HalvoniPrintTest, PrintScaleIsKeptInRangeAndSizesThePage)
{
    // The page size in pixels is derived from this paper size, so it has to be set before the
    // scale.
    grid.PrinterPaperMM = QSizeF(210, 297);
    const struct
    {
        // Scales outside 0.5 to 2.0 are moved to the nearer limit; a value in between is kept as
        // given.
        double set;
        double kept;
    } cases[] = {{3.0, 2.0}, {0.2, 0.5}, {1.25, 1.25}};
    for (const auto &c : cases) {
        grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), c.set);
        EXPECT_EQ(grid.PrintScale(), c.kept) << c.set;
        // A larger scale leaves fewer units on the sheet: at 2.0 the width is 793.7 / 2, rounded
        // to 397, and at 0.5 it is 1587.
        EXPECT_EQ(grid.PageWidthPx, qRound(210 / 25.4 * 96 / c.kept)) << c.set;
        EXPECT_EQ(grid.PageHeightPx, qRound(297 / 25.4 * 96 / c.kept)) << c.set;
    }
}

TEST_F(HalvoniPrintTest, LargerPrintScaleHoldsFewerColumnsOnAPage)
{
    addColumns(12);
    addRow();
    grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1.0);
    const int stripsAtOne = ComputeHalvoniPrintLayout(grid, QSizeF(210, 297)).StripCount();
    grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), 2.0);
    const int stripsAtTwo = ComputeHalvoniPrintLayout(grid, QSizeF(210, 297)).StripCount();
    // At scale 2 the sheet is 397 units wide before its margins come off, which is room for three
    // columns of 100, so twelve columns need four strips. At scale 1 it is 794 units wide and two
    // strips are enough.
    EXPECT_EQ(stripsAtOne, 2);
    EXPECT_EQ(stripsAtTwo, 4);
}

namespace {

// Returns the text poppler reads from one page, counted from 1, or from the whole document when
// page is 0. The -layout option keeps cells of one row on one text line, which the patterns for
// neighbouring columns need.
QString pdfText(const QString &file, int page = 0)
{
    QProcess pdftotext;
    QStringList args{u"-layout"_s};
    if (page > 0)
        args << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    args << file << u"-"_s;
    pdftotext.start(u"pdftotext"_s, args);
    // An ASSERT cannot be used in a function that returns a value, so a tool that is missing or
    // hangs is noted here and the text comes back empty.
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Returns the exit code of qpdf's check, 0 for a well-formed file. When pages is given, a second
// run fetches the number of pages as text.
int qpdfCheck(const QString &file, QString *pages = nullptr)
{
    QProcess qpdf;
    qpdf.start(u"qpdf"_s, {u"--check"_s, file});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    if (pages) {
        QProcess count;
        count.start(u"qpdf"_s, {u"--show-npages"_s, file});
        EXPECT_TRUE(count.waitForFinished(60000));
        *pages = QString::fromUtf8(count.readAllStandardOutput()).trimmed();
    }
    return qpdf.exitCode();
}

} // namespace

class HalvoniPdfPrintTest : public HalvoniPrintTest
{
protected:
    void SetUp() override
    {
        // The base class must set up the grid first, since the columns and rows below are numbered
        // from its empty state.
        HalvoniPrintTest::SetUp();
        dir = TestSupport::FreshDir(u"halvoni-print"_s);
        // two strips on A4 portrait (about 680 units wide), two pages by a page-break line
        addColumns(9);
        grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
        addRow();
        addRow();
        // Row 3 is the page break: rows 1 and 2 are on page 1 and row 4 is on page 2 of each
        // strip.
        addRow(ptFF);
        addRow();
        grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                            u"Personalkosten Übersicht"_s);
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 201503);
        grid.SetReportDate(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                           EncodeDate(2015, 3, 31));
        grid.FileName = u"/daten/kosten.HVD"_s;
    }

    // Prints into a PDF file. Strip and page count from 1, and -1 stands for all of them. With
    // failOnNewPage the first sheet is still drawn, because a new page is requested only for the
    // second one.
    THalvoniPrintResult print(const QString &file, int strip = -1, int page = -1,
                              bool failOnNewPage = false)
    {
        QPdfWriter writer(file);
        // Differs from the grid's 96 on purpose, so that positions and fonts have to be converted.
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The grid applies its own margins, measured from the edge of the paper; margins of the
        // writer would be added to them.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        THalvoniPrintTarget target = HalvoniPrintTarget(painter, writer);
        if (failOnNewPage)
            target.NewPage = [] { throw EInOutError(u"Papierstau"_s); };
        // the painter ends whatever happens, so the file can be read back
        struct End
        {
            QPainter &painter;
            // Declared after the painter and therefore destroyed before it and the writer, on a
            // normal return as well as when an exception passes through.
            ~End() { painter.end(); }
        } end{painter};
        return PrintHalvoniGrid(grid, target, strip, page);
    }

    QString dir;
};

TEST_F(HalvoniPdfPrintTest, EveryStripAndPageInOrderWithHeaderAndFooter)
{
    const QString file = dir + u"/all.pdf"_s;
    const THalvoniPrintResult result = print(file);
    EXPECT_EQ(result.Strips, 2);
    // Pages counts the pages of one strip, while Printed counts sheets: 2 strips of 2 pages make
    // 4.
    EXPECT_EQ(result.Pages, 2);
    EXPECT_EQ(result.Printed, 4);
    EXPECT_FALSE(grid.IsPrinting);
    QString pages;
    EXPECT_EQ(qpdfCheck(file, &pages), 0);
    EXPECT_EQ(pages, u"4"_s);

    // strip a, page 1: the first columns of rows 1 and 2 in order, the header box texts
    const QString first = pdfText(file, 1);
    EXPECT_TRUE(first.contains(u"Personalkosten Übersicht"_s)) << first.toStdString();
    EXPECT_TRUE(first.contains(u"Halvoni/"_s + THalvoniGrid::GetVersionText()));
    EXPECT_TRUE(QRegularExpression(u"EUR\\s+Monat:"_s).match(first).hasMatch());
    EXPECT_TRUE(first.contains(u"Berichtsdatum: 31.03.2015"_s));
    EXPECT_TRUE(first.contains(u"/daten/kosten.HVD"_s));
    EXPECT_TRUE(first.contains(u"Seite 1"_s));
    // The gaps between cells vary with the layout, so any run of white space is accepted between
    // neighbouring columns.
    const QRegularExpression rowOne(u"C1R1\\s+C2R1\\s+C3R1"_s);
    EXPECT_TRUE(rowOne.match(first).hasMatch()) << first.toStdString();
    EXPECT_LT(first.indexOf(u"C1R1"_s), first.indexOf(u"C1R2"_s));
    EXPECT_FALSE(first.contains(u"C1R4"_s)) << "the row after the page break is on page 2";

    // strip a, page 2
    const QString second = pdfText(file, 2);
    EXPECT_TRUE(second.contains(u"C1R4"_s));
    EXPECT_TRUE(second.contains(u"Seite 2"_s));

    // strip b, page 1: the repeated column 1, then the columns the first strip left
    const QString third = pdfText(file, 3);
    // Looks from column 9 downwards for the last one printed on the first sheet, so the test does
    // not depend on how many columns fit. If it were 9 there would be no second strip to check,
    // hence the ASSERT below.
    const int lastOfA = [&] {
        int c = 9;
        while (c > 1 && !first.contains(cellText(c, 1)))
            --c;
        return c;
    }();
    ASSERT_LT(lastOfA, 9);
    const QRegularExpression stripB(u"C1R1\\s+C%1R1"_s.arg(lastOfA + 1));
    EXPECT_TRUE(stripB.match(third).hasMatch()) << third.toStdString();
    EXPECT_TRUE(third.contains(u"C9R1"_s));
    EXPECT_FALSE(third.contains(cellText(lastOfA, 1)));
    EXPECT_TRUE(third.contains(u"Seite 1"_s)) << "pages count within the strip";
}

TEST_F(HalvoniPdfPrintTest, CurrentPageOnlyPrintsTheChosenStripAndPage)
{
    const QString file = dir + u"/current.pdf"_s;
    const THalvoniPrintResult result = print(file, 2, 2);
    EXPECT_EQ(result.Printed, 1);
    QString pages;
    EXPECT_EQ(qpdfCheck(file, &pages), 0);
    EXPECT_EQ(pages, u"1"_s);
    const QString text = pdfText(file);
    // Column 9 belongs to the second strip and row 4 to the second page. C9R1 would come from the
    // strip's first page and C2R4 from the first strip.
    EXPECT_TRUE(text.contains(u"C9R4"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"C9R1"_s));
    EXPECT_FALSE(text.contains(u"C2R4"_s));
    EXPECT_TRUE(text.contains(u"Seite 2"_s));
}

// A failing page ends the strips with the failure's message for the caller (who aborts its
// job and shows it once); the grid is out of printing and the canvas as it was.
TEST_F(HalvoniPdfPrintTest, AFailingPageEndsThePrintWithItsMessage)
{
    const QString file = dir + u"/failed.pdf"_s;
    QString message;
    try {
        print(file, -1, -1, true);
        // Reached only if print returns normally.
        ADD_FAILURE() << "the failure reaches the caller";
    } catch (const Exception &e) {
        message = e.Message();
    }
    EXPECT_EQ(message, u"Beim Ausdruck ist ein Fehler aufgetreten. \r\n\r\nPapierstau"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty()) << "the library shows nothing";
    EXPECT_FALSE(grid.IsPrinting);
    // Printing scrolls the columns of each strip into view, so the scroll position has to be
    // restored on the way out of a failure too.
    EXPECT_EQ(grid.LeftCol(), 1);
    EXPECT_EQ(qpdfCheck(file), 0);
    EXPECT_TRUE(pdfText(file).contains(u"C1R1"_s)) << "the page drawn before stays";
}

// The strips scroll the grid while they print; afterwards the view shows the cells, the
// selection and the scroll position it showed before, also after a failing page.
TEST_F(HalvoniPdfPrintTest, PrintingGivesTheViewBackWhatItShowed)
{
    THalvoniViewState shown;
    // Current cell, selection and scroll position all lie away from the start of the grid, so a
    // part that is not restored shows up.
    shown.SetCurrentCell(4, 3);
    shown.Selection = {3, 2, 5, 3};
    shown.TopRow = 2;
    shown.LeftCol = 3;
    const struct
    {
        const char *what;
        int strip;
        int page;
        bool fail;
    } cases[] = {
        {"every page", -1, -1, false},
        {"one page", 2, 2, false},
        {"a failing page", -1, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, so that one case cannot pass on a state left by the one before.
        grid.SetViewState(shown);
        try {
            print(dir + u"/view.pdf"_s, c.strip, c.page, c.fail);
            // Together with the check in the handler this makes sure that the failing case fails
            // and the other two do not.
            EXPECT_FALSE(c.fail);
        } catch (const Exception &) {
            EXPECT_TRUE(c.fail);
        }
        EXPECT_EQ(grid.ViewState(), shown);
    }
}

TEST_F(HalvoniPdfPrintTest, CellTextsKeepTheirSizeAtThePrintersResolution)
{
    // an 11-pixel row font is 8.25 points on paper, whatever the device's resolution; twice
    // the size at print scale 2
    for (const double scale : {1.0, 2.0}) {
        grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), scale);
        const QString file = dir + u"/size.pdf"_s;
        print(file, 1, 1);
        QProcess bbox;
        // With -bbox poppler gives the box of each word in points, which does not depend on the
        // writer's resolution.
        bbox.start(u"pdftotext"_s, {u"-bbox"_s, file, u"-"_s});
        ASSERT_TRUE(bbox.waitForFinished(60000));
        const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
        const QRegularExpressionMatch word =
            QRegularExpression(u"yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">C1R1<"_s)
                .match(html);
        ASSERT_TRUE(word.hasMatch()) << html.toStdString();
        const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
        // 11 pixels * 72 / 96 are 8.25 points. The box of a word is somewhat larger than the font,
        // so 6.6 to 13.2 is accepted at scale 1 and 13.2 to 26.4 at scale 2; the two ranges do not
        // overlap, so an ignored scale is noticed.
        EXPECT_GT(height, 8.25 * scale * 0.8) << "scale " << scale;
        EXPECT_LT(height, 8.25 * scale * 1.6) << "scale " << scale;
    }
}

// A long title wraps in front of the box's middle texts, every word of it printed.
TEST_F(HalvoniPdfPrintTest, ALongTitleWrapsBeforeTheMiddleOfTheHeaderBox)
{
    grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                        u"Personalkosten 2023/2024 nach Firma und Lohnart je Kostenstelle"_s);
    const QString file = dir + u"/title.pdf"_s;
    print(file, 1, 1);
    QProcess bbox;
    bbox.start(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, file, u"-"_s});
    ASSERT_TRUE(bbox.waitForFinished(60000));
    const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
    // Left and right edges by word; a word that occurs more than once keeps the box read last.
    QMap<QString, double> xMin;
    QMap<QString, double> xMax;
    const QRegularExpression word(
        u"xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]+)<"_s);
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        xMin.insert(m.captured(3), m.captured(1).toDouble());
        xMax.insert(m.captured(3), m.captured(2).toDouble());
    }
    // "Programm:" marks the left edge of the middle texts. Its presence is asserted because
    // QMap::value gives 0 for a missing key, which would make the comparisons meaningless.
    ASSERT_TRUE(xMin.contains(u"Programm:"_s)) << html.toStdString();
    for (const QString &w : grid.ReportTitle().split(u' ')) {
        // A word that was cut off or left out of the title is missing from the map.
        ASSERT_TRUE(xMax.contains(w)) << w.toStdString();
        EXPECT_LT(xMax.value(w), xMin.value(u"Programm:"_s)) << w.toStdString();
    }
}

// A title too long for two lines at full size gets smaller lines that stay inside the
// header box (10 mm below the top margin).
TEST_F(HalvoniPdfPrintTest, AVeryLongTitleStaysInsideTheHeaderBox)
{
    grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                        u"Personalkosten und Sozialabgaben 2023/2024 nach Firma, Kostenstelle, "
                        u"Lohnart und Mitarbeiter mit Vorjahresvergleich und Abweichungen"_s);
    const QString file = dir + u"/longtitle.pdf"_s;
    print(file, 1, 1);
    QProcess bbox;
    bbox.start(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, file, u"-"_s});
    ASSERT_TRUE(bbox.waitForFinished(60000));
    const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
    QMap<QString, double> yMax;
    const QRegularExpression word(
        u"xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]+)<"_s);
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        yMax.insert(m.captured(2), m.captured(1).toDouble());
    }
    // With a top margin of 10 mm, for example, the limit is 20 / 25.4 * 72 = 56.7 points.
    const double boxBottom = (grid.MarginTop() + 10) / 25.4 * 72; // points from the paper's top
    for (const QString &w : grid.ReportTitle().split(u' ')) {
        ASSERT_TRUE(yMax.contains(w)) << w.toStdString();
        EXPECT_LE(yMax.value(w), boxBottom) << w.toStdString();
    }
}

namespace {

// Records what the progress display was asked to show.
class RecordingProgress : public Platform::IProgressSink
{
public:
    // Keeps a reference to the test's list, which therefore has to outlive the sink.
    explicit RecordingProgress(QStringList &captions) : m_captions(captions) {}
    void Start(int, QString caption) override { m_captions << caption; }
    void Step(int) override {}
    // Leaves a mark in the same list, so that the order of starts and finishes can be compared.
    void Finish() override { m_captions << u"fertig"_s; }

private:
    QStringList &m_captions;
};

} // namespace

TEST_F(HalvoniPdfPrintTest, ProgressShowsTheColumnsOfEveryStrip)
{
    QStringList captions;
    // The factory holds for the whole process, so the previous one is kept and put back after
    // printing. Each progress run gets a new sink that writes into the same list.
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory(
        [&] { return std::make_unique<RecordingProgress>(captions); });
    QPdfWriter writer(dir + u"/progress.pdf"_s);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    PrintHalvoniGrid(grid, HalvoniPrintTarget(painter, writer), -1, -1, true);
    painter.end();
    Platform::SetProgressSinkFactory(previous);
    // The captions leave out the repeated column 1: the first strip brings columns 2 to 7 and the
    // second one 8 and 9, each with its own start and finish.
    EXPECT_EQ(captions, (QStringList{u"Drucken [Spalte 2-7]"_s, u"fertig"_s,
                                     u"Drucken [Spalte 8-9]"_s, u"fertig"_s}));
}
