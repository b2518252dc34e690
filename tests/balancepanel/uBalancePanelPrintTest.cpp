/*
 * Checks how a balance report is split into pages and drawn on them. The first tests give
 * LayoutBalancePrint hand-made sheets, where widths, heights and breaks are plain numbers; the
 * later ones fill a TBalanceGrid through addColumn and addRow and print it to a PDF file, an image
 * or a paint device that records texts. PDF files are read back with pdftotext, pdftoppm and qpdf,
 * which the tests start as programs. Range and page go into a print by reference as the selection
 * and come back as totals, so they must be set again before another print.
 */
#include "balancepanel/uBalancePanelPrint.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "fixtures/BalanceSampleSheet.h"
#include "fixtures/BalanceTestHost.h"
#include "tests/balancepanel/TableRange.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextItem>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// ---- the pure layout ---------------------------------------------------------------------------

// A sheet of Cols data columns of Width pixels and Rows rows of Height pixels.
TBalancePrintSheet plainSheet(int cols, int colWidth, int rows, int rowHeight)
{
    // Column 0 and row 0 have entries but are not printed, so an index here equals the grid's own
    // number. That is why both loops include the count itself: seven columns give eight widths.
    // Each list gets an entry per column or row, and a test may then change any index up to the
    // count.
    TBalancePrintSheet s;
    for (int c = 0; c <= cols; ++c) {
        s.ColWidths << colWidth;
        s.ColPrinted << (c > 0);
        s.ColPageEnd << false;
    }
    for (int r = 0; r <= rows; ++r) {
        s.RowHeights << rowHeight;
        s.RowTypes << (r > 0 ? int(ptConst) : -1);
        s.RowVisible << (r > 0);
        s.AccountLines << 0;
        s.AccountLineHeights << 0;
    }
    return s;
}

// Takes the rows of one kind from a page, in page order. The kind matters because the same row can
// appear in two ways: a header row is an ikRow where it is first printed and an ikHeading where it
// is repeated.
QList<int> rowsOf(const TBalancePrintPage &page, TBalancePrintItem::TKind kind)
{
    QList<int> rows;
    for (const TBalancePrintItem &item : page.Items)
        if (item.Kind == kind)
            rows << item.Row;
    return rows;
}

TEST(BalancePrintLayoutTest, ColumnRangesRepeatTheTitleColumnsAndAreLettered)
{
    TBalancePrintSheet sheet = plainSheet(7, 100, 3, 20);
    sheet.LeftMarginLines = 1;
    // 350 wide: the title column and two more fit, then a third would pass the width
    const TBalancePrintLayout layout = LayoutBalancePrint(sheet, 350, 1000);
    ASSERT_EQ(layout.Ranges.size(), 3);
    EXPECT_EQ(layout.TitleColumns, QList<int>{1});
    // First and Last name the data columns alone, while Width includes the repeated title column:
    // 100 + 2 * 100 = 300. Column 1 is therefore in TitleColumns and in none of these ranges.
    const std::pair<int, int> expected[] = {{2, 3}, {4, 5}, {6, 7}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.Ranges[i].First, expected[i].first) << i;
        EXPECT_EQ(layout.Ranges[i].Last, expected[i].second) << i;
        EXPECT_EQ(layout.Ranges[i].Width, 300) << i;
    }
    for (const TBalancePrintRange &r : layout.Ranges)
        EXPECT_TRUE(r.Lettered);
    // The range number turns into a letter, 1 into a and 3 into c. Without lettering the page
    // number stands alone, whatever the range.
    EXPECT_EQ(BalancePrintPageText(2, 1, true), u"Seite 2 a"_s);
    EXPECT_EQ(BalancePrintPageText(1, 3, true), u"Seite 1 c"_s);
    EXPECT_EQ(BalancePrintPageText(4, 1, false), u"Seite 4"_s);

    const TBalancePrintLayout fits = LayoutBalancePrint(sheet, 5000, 1000);
    ASSERT_EQ(fits.Ranges.size(), 1);
    EXPECT_FALSE(fits.Ranges[0].Lettered);
    EXPECT_EQ(fits.Ranges[0].Last, 7);
}

TEST(BalancePrintLayoutTest, APageBreakColumnEndsARange)
{
    TBalancePrintSheet sheet = plainSheet(5, 50, 2, 20);
    // Five columns of 50 need 250 of the 10000 allowed, so the width cannot cause the split. The
    // flagged column still belongs to the range it ends.
    sheet.ColPageEnd[2] = true;
    const TBalancePrintLayout layout = LayoutBalancePrint(sheet, 10000, 1000);
    ASSERT_EQ(layout.Ranges.size(), 2);
    EXPECT_EQ(layout.Ranges[0].First, 1);
    EXPECT_EQ(layout.Ranges[0].Last, 2);
    EXPECT_EQ(layout.Ranges[1].First, 3);
    EXPECT_EQ(layout.Ranges[1].Last, 5);
}

TEST(BalancePrintLayoutTest, PagesBreakAt95PercentAndOnPageBreakRowsWithHeadingsRepeated)
{
    // rows of 10 in 100: 95 % allow nine rows on a page
    TBalancePrintSheet sheet = plainSheet(1, 50, 25, 10);
    // Row 1 is printed as an ordinary row on the first page and repeated as a heading on the later
    // ones, where it uses 10 of the 95. Page 1 holds nine rows, 1 to 10 without row 5; page 3
    // holds the heading and eight rows, 13 to 20, again 90 in height; rows 21 to 25 are left for
    // page 4.
    sheet.HeaderLines = 1;
    sheet.RowTypes[12] = ptFF;
    sheet.RowVisible[12] = false; // a page-break row breaks even when not shown
    sheet.RowVisible[5] = false;  // left out (hidden or beyond the print level)
    const TBalancePrintLayout layout = LayoutBalancePrint(sheet, 1000, 100);
    ASSERT_EQ(layout.Pages.size(), 4);
    EXPECT_EQ(rowsOf(layout.Pages[0], TBalancePrintItem::ikRow),
              (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(rowsOf(layout.Pages[0], TBalancePrintItem::ikHeading).isEmpty());
    // row 11 starts page 2, the page-break row ends it early and is not printed
    EXPECT_EQ(rowsOf(layout.Pages[1], TBalancePrintItem::ikHeading), QList<int>{1});
    EXPECT_EQ(rowsOf(layout.Pages[1], TBalancePrintItem::ikRow), QList<int>{11});
    EXPECT_EQ(rowsOf(layout.Pages[2], TBalancePrintItem::ikRow),
              (QList<int>{13, 14, 15, 16, 17, 18, 19, 20}));
    // Positions count from the top of the page, not of the sheet: the heading lies at 0 and is 10
    // high, so row 13 starts at 10.
    EXPECT_EQ(layout.Pages[2].Items[0],
              (TBalancePrintItem{TBalancePrintItem::ikHeading, 1, 0, 0, 10}));
    EXPECT_EQ(layout.Pages[2].Items[1],
              (TBalancePrintItem{TBalancePrintItem::ikRow, 13, 0, 10, 10}));
    EXPECT_EQ(rowsOf(layout.Pages[3], TBalancePrintItem::ikRow), (QList<int>{21, 22, 23, 24, 25}));
    EXPECT_EQ(layout.PageCount(1), 4);
}

TEST(BalancePrintLayoutTest, SingleAccountLinesFollowTheirRowAndBreakPages)
{
    TBalancePrintSheet sheet = plainSheet(1, 50, 3, 20);
    sheet.AccountLines[2] = 5;
    sheet.AccountLineHeights[2] = 15;
    const TBalancePrintLayout layout = LayoutBalancePrint(sheet, 1000, 100);
    // 95 of 100: row 1 (20), row 2 (20), three lines (45) -> 85; the fourth would pass
    ASSERT_EQ(layout.Pages.size(), 2);
    QList<TBalancePrintItem::TKind> kinds;
    for (const TBalancePrintItem &item : layout.Pages[0].Items)
        kinds << item.Kind;
    EXPECT_EQ(kinds,
              (QList<TBalancePrintItem::TKind>{
                  TBalancePrintItem::ikRow, TBalancePrintItem::ikRow, TBalancePrintItem::ikAccount,
                  TBalancePrintItem::ikAccount, TBalancePrintItem::ikAccount}));
    EXPECT_EQ(layout.Pages[1].Items[0].Kind, TBalancePrintItem::ikAccount);
    EXPECT_EQ(layout.Pages[1].Items[0].Line, 3);
    EXPECT_EQ(layout.Pages[1].Items.last().Row, 3);
}

// ---- the grid ----------------------------------------------------------------------------------

class BalancePrintTest : public testing::Test
{
protected:
    // SetSingleAccountText works without a grid and returns the function it replaces. TearDown has
    // to put that one back, or later tests in the same program would still get the account texts
    // made here.
    void SetUp() override
    {
        grid.EndLoading();
        // A printed date would make the pages differ from run to run, which a comparison with
        // stored pictures could not bear. Tests that want the date switch it on again.
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ShowDate = false; });
        previousText = SetSingleAccountText([](const TResultListItem &item) {
            return u"%1 - %2"_s.arg(item.AccountNo).arg(item.AccountName());
        });
    }
    void TearDown() override { SetSingleAccountText(previousText); }
    TSingleAccountText previousText;

    // Grows the grid when the column number is not there yet, so tests need not set a size first.
    // The grid takes ownership of the object; the returned pointer serves to set it up and holds
    // as long as the grid keeps that column.
    template <typename T> T *addColumn(int c, double widthMM = 30)
    {
        if (grid.ColCount() <= c)
            grid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&grid, c);
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        grid.SetColWidthMM(c, widthMM);
        return raw;
    }

    // Grows the grid as addColumn does. The pinned font with a fixed pixel size keeps the texts
    // independent of the machine's default font. The row is not marked as executed, and the test
    // of values not computed anew builds on that.
    TRowObject *addRow(int r, TRowType type, const QString &caption = QString())
    {
        if (grid.RowCount() <= r)
            grid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        row->SetCaption(caption);
        QFont font(TestSupport::PinnedFontFamily());
        font.setPixelSize(13);
        row->SetFont(font);
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        grid.SetRowHeightMM(r, 6);
        return raw;
    }

    TBalanceGrid grid;
};

// Returns the text of the whole file, or of the pages firstPage to lastPage counted from 1, when
// firstPage is above 0. The -layout option keeps the texts at their horizontal places, so a
// position within a line can be compared with another; the final "-" sends the text to standard
// output. The checks are EXPECT and not ASSERT because ASSERT needs a function that returns
// nothing.
QString pdfText(const QString &pdf, int firstPage = 0, int lastPage = 0)
{
    QStringList args{u"-layout"_s};
    if (firstPage > 0)
        args << u"-f"_s << QString::number(firstPage) << u"-l"_s << QString::number(lastPage);
    args << pdf << u"-"_s;
    QProcess p;
    p.start(u"pdftotext"_s, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    return int(pdfText(pdf).count(u'\f'));
}

TEST_F(BalancePrintTest, SingleAccountsFollowPrintNoZeroAndDivisionByZeroGivesEmptyTexts)
{
    addColumn<TColObjHeadline>(1);
    auto *ist = addColumn<TTableRange>(2);
    auto *vj = addColumn<TTableRange>(3);
    auto *calc = addColumn<TColObjCalc>(4);
    ist->SetCaption(u"Ist"_s);
    vj->SetCaption(u"VJ"_s);
    // The calculation names its two columns by caption, so the captions set above must match these
    // names. Operation 3 divides the first by the second: 10 / 4 gives the 2,50 expected for
    // Kasse.
    calc->SetColumn1(u"Ist"_s);
    calc->SetColumn2(u"VJ"_s);
    calc->SetOP(3);
    ist->Items = {{u"Kasse"_s, 10}, {u"Bank"_s, 0}, {u"Post"_s, 6}};
    vj->Items = {{u"Kasse"_s, 4}, {u"Bank"_s, 0}, {u"Post"_s, 0}};
    addRow(1, ptAccount, u"Konten"_s);

    QList<QStringList> lines = SingleAccountLines(grid, 1);
    ASSERT_EQ(lines.size(), 3);
    // The second index is the grid's column number: 1 is the caption column with the account text,
    // 2 and 3 the amounts, 4 the quotient.
    EXPECT_EQ(lines[0][2].trimmed(), u"10,00"_s);
    EXPECT_EQ(lines[0][3].trimmed(), u"4,00"_s);
    EXPECT_EQ(lines[0][4].trimmed(), u"2,50"_s);
    EXPECT_TRUE(lines[2][4].isEmpty()); // 6 / 0
    EXPECT_TRUE(lines[0][1].contains(u"Kasse"_s));

    // The first argument passes the present setting back, so just the leaving out of zeros
    // changes. Bank is 0 in both columns and disappears; Post is 0 in VJ but 6 in Ist and stays.
    grid.SetSingleAccountPrint(grid.PrintAccounts(), true);
    lines = SingleAccountLines(grid, 1);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0][1].contains(u"Kasse"_s));
    EXPECT_TRUE(lines[1][1].contains(u"Post"_s));
}

TEST_F(BalancePrintTest, SingleAccountLinesTraceTheirResultListsBeforeAndAfterLeavingZeros)
{
    addColumn<TColObjHeadline>(1);
    auto *ist = addColumn<TTableRange>(2);
    auto *vj = addColumn<TTableRange>(3);
    ist->Items = {{u"Kasse"_s, 10}, {u"Bank"_s, 0}, {u"Post"_s, 6}};
    vj->Items = {{u"Kasse"_s, 4}, {u"Bank"_s, 0}, {u"Post"_s, 0}};
    addRow(1, ptAccount, u"Konten"_s);
    grid.SetSingleAccountPrint(grid.PrintAccounts(), true);
    const QStringList lines =
        TestSupport::TracedLines([&] { EXPECT_EQ(SingleAccountLines(grid, 1).size(), 2); });
    QStringList lists;
    for (const QString &line : lines)
        if (const qsizetype at = line.indexOf(u"Zugewiesene ResLists: "_s); at >= 0)
            lists << line.mid(at);
    // Each part is a column number with the length of its result list in brackets. Both lists hold
    // 3 accounts at first and 2 after Bank, which is 0 in both, has been left out. The lists stay
    // equally long because an account is taken out of both or of neither.
    EXPECT_EQ(lists, (QStringList{u"Zugewiesene ResLists: 2 [  3] - 3 [  3] - "_s,
                                  u"Zugewiesene ResLists: 2 [  2] - 3 [  2] - "_s}));
}

// Columns whose results hold different accounts: each line is one account with each
// column's own value for it (0 where a column lacks it), the difference computed from the
// same account's values.
TEST_F(BalancePrintTest, SingleAccountLinesAreTheAccountsOfEveryColumnMatchedByAccount)
{
    addColumn<TColObjHeadline>(1);
    auto *ist = addColumn<TTableRange>(2);
    auto *vj = addColumn<TTableRange>(3);
    auto *calc = addColumn<TColObjCalc>(4);
    ist->SetCaption(u"Ist"_s);
    vj->SetCaption(u"VJ"_s);
    calc->SetColumn1(u"Ist"_s);
    calc->SetColumn2(u"VJ"_s);
    calc->SetOP(0);
    ist->Items = {{u"Kasse"_s, 10}, {u"Bank"_s, 20}}; // 1000, 1001
    // Items are numbered upwards from FirstAccount. Starting at 1001 makes Bank the second item of
    // one column and the first of the other, so matching by position instead of account would set
    // it beside Kasse and show wrong differences.
    vj->FirstAccount = 1001;
    vj->Items = {{u"Bank"_s, 5}, {u"Post"_s, 7}}; // 1001, 1002
    addRow(1, ptAccount, u"Konten"_s);

    QStringList shown;
    for (const QStringList &line : SingleAccountLines(grid, 1)) {
        QStringList cells;
        // Index 0 is skipped, since the shown texts begin with column 1. Operation 0 subtracts: 10
        // - 0 = 10 for Kasse, 20 - 5 = 15 for Bank and 0 - 7 = -7 for Post.
        for (qsizetype i = 1; i < line.size(); ++i)
            cells << line.at(i).trimmed();
        shown << cells.join(u" | "_s);
    }
    EXPECT_EQ(shown, (QStringList{u"1000 - Kasse | 10,00 | 0,00 | 10,00"_s,
                                  u"1001 - Bank | 20,00 | 5,00 | 15,00"_s,
                                  u"1002 - Post | 0,00 | 7,00 | -7,00"_s}));
}

// A column that tells, at each read of its single accounts, what the progress display shows.
class TWatchedRange : public TTableRange
{
public:
    using TTableRange::TTableRange;
    std::function<void(int)> OnRead;
    // Calls the hook before the table is read and hands it the row number. A hook that throws
    // therefore ends the read before this column has given results for the row, which is how a
    // failed query is imitated below. Without a hook the column behaves like its base class.
    bool GetData(TRowObject *Row, TResultList &Results) override
    {
        if (OnRead)
            OnRead(Row->TheRow());
        return TTableRange::GetData(Row, Results);
    }
};

// The print's display opens before the single accounts are read, the slow part of a print,
// and moves on with the rows while they are read.
TEST_F(BalancePrintTest, PrintProgressOpensBeforeTheSingleAccountsAreReadAndMovesWithThem)
{
    addColumn<TColObjHeadline>(1);
    auto *ist = addColumn<TWatchedRange>(2);
    ist->Items = {{u"Kasse"_s, 10}, {u"Bank"_s, 20}};
    for (int r = 1; r <= 6; ++r)
        addRow(r, r == 2 || r == 5 ? ptAccount : ptSum, u"Zeile%1"_s.arg(r));
    grid.SetSingleAccountPrint(true, grid.PrintNoZero());
    TestSupport::ProgressLog progress;
    QStringList seen;
    // Runs in the middle of the print and notes the display as it stands at that moment. The
    // opening entry must already be in the log and "Ende" must not. Rows 2 and 5 are the account
    // rows, so two notes are expected, and the position equals the row being read.
    ist->OnRead = [&](int row) {
        seen << u"%1: %2 bei %3"_s.arg(row).arg(progress.log.join(u" / "_s)).arg(progress.position);
    };
    const QString pdf = TestSupport::FreshDir(u"balanceprintorder"_s) + u"/bericht.pdf"_s;
    PrintBalanceToPdf(grid, pdf);
    EXPECT_EQ(seen, (QStringList{u"2: Drucken [Spalte 1-2] 6 bei 2"_s,
                                 u"5: Drucken [Spalte 1-2] 6 bei 5"_s}));
    EXPECT_EQ(progress.log, (QStringList{u"Drucken [Spalte 1-2] 6"_s, u"Ende"_s}));
}

// A single account's query that fails in the print ends the print (its accounts would be
// missing) and goes to the grid's host, once, which shows it; the engine shows nothing.
TEST_F(BalancePrintTest, AFailedSingleAccountQueryEndsThePrintAndReachesTheHost)
{
    addColumn<TColObjHeadline>(1);
    auto *ist = addColumn<TWatchedRange>(2);
    ist->Items = {{u"Kasse"_s, 10}};
    for (int r = 1; r <= 3; ++r)
        addRow(r, ptAccount, u"Zeile%1"_s.arg(r));
    grid.SetSingleAccountPrint(true, grid.PrintNoZero());
    const QString failure =
        u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [Kardo]."_s;
    // Row 1 is read normally and the query fails at row 2, so the print has already begun its
    // reading when the error comes.
    ist->OnRead = [&failure](int row) {
        if (row == 2)
            RaiseBalanceQueryError(failure);
    };
    // The responder is shared by the tests of the program. It is emptied first so that the check
    // at the end sees messages of this print alone.
    TestSupport::Responder().Reset();
    QStringList shown;
    TestHost(grid).Error = [&shown](const QString &message) { shown << message; };
    const QString pdf = TestSupport::FreshDir(u"balanceprintfailure"_s) + u"/bericht.pdf"_s;
    // The error has to arrive twice over: as an exception at the caller, who must not take the
    // file for a finished print, and as a single message at the host.
    EXPECT_THROW(PrintBalanceToPdf(grid, pdf), EBalanceQueryError);
    EXPECT_EQ(shown, QStringList{failure});
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

// A report wide enough for three column ranges, long enough for several pages.
class BalancePdfTest : public BalancePrintTest
{
protected:
    // Column 1 is 50 mm wide and repeats as the title column, followed by nine columns of 40 mm.
    // Three of them beside the title take 170 mm and a fourth would make 210, the full width of an
    // A4 page, so the ranges are 2-4, 5-7 and 8-10. Rows with a number divisible by 7 are account
    // rows; the others are sums.
    void build(int rows)
    {
        addColumn<TColObjHeadline>(1, 50);
        for (int c = 2; c <= 10; ++c) {
            auto *column = addColumn<TTableRange>(c, 40);
            column->SetCaption(u"Spalte%1"_s.arg(c));
            column->Items = {{u"Einzelkonto%1"_s.arg(c), 1.5 * c}};
        }
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 1; });
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
        addRow(1, ptColHeader);
        for (int r = 2; r <= rows; ++r) {
            // The number is padded to three digits so that one row's name is never the beginning
            // of another's: "Zeile1" would also be found in "Zeile10".
            addRow(r, r % 7 == 0 ? ptAccount : ptSum, u"Zeile%1"_s.arg(r, 3, 10, QChar(u'0')));
            grid.SetCells(1, r, u"Zeile%1"_s.arg(r, 3, 10, QChar(u'0')));
            for (int c = 2; c <= 10; ++c)
                grid.SetCells(c, r, u"W%1x%2"_s.arg(r).arg(c));
        }
        // Comes last, when the captions and the heading row are both in place, since the heading
        // texts are made from them.
        grid.UpdateColHeaders();
    }
};

// Pages of printed reports, rendered from the PDF file, against reference pictures made from
// the same reports: every cell kind of the sample sheet (frames, bars, notes, traffic
// lights, a value too wide, values not computed anew, headings over the page) and single
// accounts under their rows, on the first and on a later column range. Pixel for pixel: the
// print is a document, and a changed way of drawing it must not move a pixel. A picture is
// redrawn into the source tree with MORVEK_WRITE_REFERENCES=1.
TEST_F(BalancePdfTest, PrintedPagesMatchTheirReferencePictures)
{
    const struct
    {
        QString Name;
        std::function<void()> Build;
        QList<int> Pages; // in the file's order
    } reports[] = {
        // one grid: the sample replaces the first report
        {u"accounts"_s,
         [&] {
             build(40);
             addRow(41, ptLeftPage, u"LinksSeite"_s);
             addRow(42, ptCenter, u"MitteSeite"_s);
             addRow(43, ptRightPage, u"RechtsSeite"_s);
             grid.SetSingleAccountPrint(true, grid.PrintNoZero());
         },
         {1}},
        {u"sample"_s,
         [&] {
             TBalanceSampleShape shape;
             shape.Rows = 70;
             shape.Cols = 14;
             shape.FontFamily = TestSupport::PinnedFontFamily();
             BuildBalanceSampleSheet(grid, shape);
             // The grid is the one the first report used, with its single accounts switched on.
             // They are switched off here so that the sample is printed without them; the order of
             // the reports thus matters.
             grid.SetSingleAccountPrint(false, false);
             grid.ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 1; });
             grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
             // Gives the picture a row of values that count as not computed anew, which are drawn
             // differently from current ones.
             MarkExecuted(*grid.GetRowObject(5), false);
         },
         {1, 4}},
    };
    const QString dir = TestSupport::FreshDir(u"balanceprintpictures"_s);
    for (const auto &report : reports) {
        SCOPED_TRACE(report.Name.toStdString());
        report.Build();
        const QString pdf = dir + u'/' + report.Name + u".pdf"_s;
        PrintBalanceToPdf(grid, pdf);
        for (int page : report.Pages) {
            SCOPED_TRACE(page);
            const QString stem = dir + u'/' + report.Name + u'-' + QString::number(page);
            QProcess render;
            // Renders one page at 100 dpi. With -singlefile the tool writes exactly stem.png and
            // adds no page number, so the name can be built again below.
            render.start(u"pdftoppm"_s,
                         {u"-r"_s, u"100"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s,
                          QString::number(page), u"-l"_s, QString::number(page), pdf, stem});
            ASSERT_TRUE(render.waitForFinished(60000));
            ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
            const QImage printed = QImage(stem + u".png"_s).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(printed.isNull());
            const QString file = QStringLiteral(MORVEK_REFERENCE_DIR) + u"/balance-print-"_s +
                                 report.Name + u'-' + QString::number(page) + u".png"_s;
            // In this mode the new picture replaces the stored one and the comparison is skipped,
            // so such a run proves nothing about the drawing. Any other value of the variable, or
            // none, compares.
            if (qEnvironmentVariableIntValue("MORVEK_WRITE_REFERENCES") == 1) {
                QDir().mkpath(QStringLiteral(MORVEK_REFERENCE_DIR));
                ASSERT_TRUE(printed.save(file, "PNG", 0)) << file.toStdString();
                continue;
            }
            const QImage reference = QImage(file).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(reference.isNull()) << "no reference picture " << file.toStdString();
            // Must hold before the loops, which read both pictures at the same coordinates: a
            // smaller reference would be read outside its area. Both were converted to RGB32 so
            // that equal colours give equal pixel values.
            ASSERT_EQ(printed.size(), reference.size());
            int differing = 0;
            for (int y = 0; y < printed.height(); ++y)
                for (int x = 0; x < printed.width(); ++x)
                    differing += printed.pixel(x, y) != reference.pixel(x, y);
            EXPECT_EQ(differing, 0) << "printed as " << stem.toStdString() << ".png";
        }
    }
}

// Printing shows "Drucken [Spalte %d-%d]" for each column range over the rows, traces each
// footer and dates the pages by the engine's clock.
TEST_F(BalancePdfTest, PrintShowsItsProgressPerRangeTracesItsFootersAndDatesByTheClock)
{
    build(10);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ShowDate = true; });
    TestHost(grid).Clock = [] { return EncodeDate(2031, 3, 15) + EncodeTime(10, 15, 0, 0); };
    const QString pdf = TestSupport::FreshDir(u"balanceprintprogress"_s) + u"/bericht.pdf"_s;
    TestSupport::ProgressLog progress;
    const QStringList lines = TestSupport::TracedLines([&] { PrintBalanceToPdf(grid, pdf); });

    // ranges that follow one another from the first column after the title column to the last
    ASSERT_GE(progress.log.size(), 4);
    // The log holds pairs, an opening entry and its "Ende", so the display of one range is closed
    // before that of the next opens. The final 10 in the opening text is the number of rows built.
    ASSERT_EQ(progress.log.size() % 2, 0);
    int next = 2;
    int ranges = 0;
    for (qsizetype i = 0; i < progress.log.size(); i += 2) {
        const QRegularExpressionMatch m =
            QRegularExpression(u"^Drucken \\[Spalte (\\d+)-(\\d+)\\] 10$"_s).match(progress.log[i]);
        ASSERT_TRUE(m.hasMatch()) << progress.log[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), next);
        next = m.captured(2).toInt() + 1;
        EXPECT_EQ(progress.log[i + 1], u"Ende"_s);
        ++ranges;
    }
    // The loop leaves next one past the last range. Starting from 2 and ending at 11 with no
    // mismatch on the way means that columns 2 to 10 are covered without a gap or an overlap.
    EXPECT_EQ(next, 11);
    // Ten rows fit on one page, so each range traces a footer for its page 1: "Page 1/1", "Page
    // 2/1" and so on.
    for (int range = 1; range <= ranges; ++range)
        EXPECT_TRUE(TestSupport::AnyLineContains(lines, u"Page %1/1 - Xl=     0; Xr="_s.arg(range)))
            << range;
    EXPECT_TRUE(pdfText(pdf, 1, 1).contains(u"15.03.2031 10:15"_s));
}

TEST_F(BalancePdfTest, MultiRangeReportWithSingleAccountsMakesASoundPdfWithRowsInOrder)
{
    build(60);
    grid.SetSingleAccountPrint(true, grid.PrintNoZero());
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ShowDate = true; });
    const QString pdf = TestSupport::FreshDir(u"balanceprint"_s) + u"/bericht.pdf"_s;
    PrintBalanceToPdf(grid, pdf);

    QProcess qpdf;
    // The check reads the structure of the file; exit code 0 means that it found neither errors
    // nor warnings.
    qpdf.start(u"qpdf"_s, {u"--check"_s, pdf});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();

    const QString text = pdfText(pdf);
    // rows in order in the first range, the single account under its row
    int at = 0;
    for (int r = 2; r <= 60; ++r) {
        // Each search starts where the previous row was found, so a row printed out of order is
        // not found and stops the test. The names repeat on the pages of later ranges, but the
        // first hits lie in the first range.
        const int found = text.indexOf(u"Zeile%1"_s.arg(r, 3, 10, QChar(u'0')), at);
        ASSERT_GE(found, 0) << r;
        at = found;
        // Row 7 is the first account row. Its account must stand after its own name and before the
        // first "Zeile008", which places it directly under its row.
        if (r == 7) {
            const int account = text.indexOf(u"Einzelkonto"_s, at);
            EXPECT_GT(account, at);
            EXPECT_LT(account, text.indexOf(u"Zeile008"_s));
        }
    }
    EXPECT_TRUE(text.contains(u"Seite 1 a"_s));
    EXPECT_TRUE(text.contains(u"Seite 1 b"_s));
    EXPECT_TRUE(text.contains(u"Seite 1 c"_s));
    EXPECT_FALSE(text.contains(u"Seite 1 d"_s));
    EXPECT_TRUE(text.contains(u"W2x2"_s));
    EXPECT_TRUE(text.contains(u"W60x10"_s));
}

// A page that keeps the texts drawn on it and the clip each was drawn under.
class TTextRecorder : public QPaintDevice
{
public:
    struct TDrawn
    {
        QString Text;
        QRectF Clip; // in device pixels; empty: none
        QColor Color;
    };
    QList<TDrawn> Drawn;

    QPaintEngine *paintEngine() const override { return &fEngine; }

protected:
    // Describes an A4 page at 96 dpi: 210 mm are 794 pixels and 297 mm are 1123. The painting code
    // asks for these values, so they must agree with the size the tests pass to Print.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 794;
        case PdmHeight:
            return 1123;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        // Qt divides this value by the same scale to get the pixel ratio. Returning the scale
        // gives a ratio of 1; the default of 1 would give a ratio close to 0 and spoil the
        // coordinates.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        // Claims all features, so that the painter passes drawings on as they are instead of
        // imitating what an engine lacks.
        explicit TEngine(TTextRecorder &device) : QPaintEngine(AllFeatures), fDevice(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        // Keeps text as text; the base class would turn it into a path, and the recorder ignores
        // paths. The painter gives the clip in its own coordinates, so it is mapped to device
        // pixels, where clips taken under different transforms can be compared.
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            const QPainter *p = painter();
            QRectF clip;
            if (p->hasClipping())
                clip = p->transform().mapRect(p->clipBoundingRect());
            fDevice.Drawn.push_back({item.text(), clip, p->pen().color()});
        }
        Type type() const override { return User; }

    private:
        TTextRecorder &fDevice;
    };
    // Mutable because paintEngine is const but has to return a pointer through which the engine
    // can be changed.
    mutable TEngine fEngine{*this};
};

// The headings over the page (left, centred, right) stand on the page of every column
// range in their place, however wide the whole sheet is; the columns of the page do not
// paint them over one another.
TEST_F(BalancePdfTest, PageWideHeadingsStandOnEveryRangesPageInTheirPlace)
{
    build(6);
    addRow(7, ptLeftPage, u"LinksSeite"_s);
    addRow(8, ptCenter, u"MitteSeite"_s);
    addRow(9, ptRightPage, u"RechtsSeite"_s);
    const QString pdf = TestSupport::FreshDir(u"balanceprintheadings"_s) + u"/bericht.pdf"_s;
    PrintBalanceToPdf(grid, pdf);
    ASSERT_EQ(pdfPages(pdf), 3); // one page for each of the three ranges
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QStringList lines = pdfText(pdf, page, page).split(u'\n');
        // Gives the character position of the first line that contains the text, or -1. It serves
        // as a horizontal place because the text was extracted with its layout kept.
        const auto column = [&](const QString &text) {
            for (const QString &line : lines)
                if (const qsizetype at = line.indexOf(text); at >= 0)
                    return at;
            return qsizetype(-1);
        };
        const qsizetype left = column(u"LinksSeite"_s);
        const qsizetype centre = column(u"MitteSeite"_s);
        const qsizetype right = column(u"RechtsSeite"_s);
        // the footer "Seite 1 a" ends at the page's right edge
        const qsizetype footer = column(u"Seite 1 "_s);
        ASSERT_GE(left, 0);
        ASSERT_GE(centre, 0);
        ASSERT_GE(right, 0);
        ASSERT_GE(footer, 0);
        // The numbers below are text lengths: "RechtsSeite" has 11 characters and "Seite 1 a" has
        // 9, so the ends of the two are compared, with one character allowed for rounding in the
        // extracted layout.
        EXPECT_LT(left, centre);
        EXPECT_LT(centre, right);
        // the right one ends where the page's columns end, within the page
        EXPECT_LE(right + 11, footer + 9 + 1);
    }

    // on a canvas: a heading over the page is drawn once in each column of the page, each
    // part within its own column, so that no column paints over another's part
    TTextRecorder canvas;
    QPainter painter(&canvas);
    int range = 2;
    int page = 1;
    grid.Print(&painter, range, page, 1.0, QPoint(), QSize(794, 1123));
    painter.end();
    QList<QRectF> parts; // where each drawing of the heading can leave marks
    for (const TTextRecorder::TDrawn &drawn : canvas.Drawn)
        if (drawn.Text.contains(u"MitteSeite"_s))
            parts << (drawn.Clip.isEmpty() ? QRectF(0, 0, 794, 1123) : drawn.Clip);
    ASSERT_GE(parts.size(), 1);
    // Compares each pair once. A drawing without a clip was entered above as the whole page, so
    // two unclipped drawings count as overlapping. Areas that share less than a pixel in one
    // direction merely touch.
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            const QRectF both = parts[i].intersected(parts[j]);
            EXPECT_TRUE(both.width() < 1 || both.height() < 1)
                << "drawings " << i << " and " << j << " overlap";
        }
}

// Values not computed anew are printed readable, in dark grey rather than the screen's pale
// one, and the footer of their page says so; once computed, the mark is gone.
TEST_F(BalancePrintTest, ValuesNotComputedAnewStayReadableAndTheFooterMarksThem)
{
    addColumn<TColObjHeadline>(1);
    addColumn<TTableRange>(2);
    addRow(1, ptSum, u"Summe"_s);
    grid.SetCells(2, 1, u"1.234,56"_s);
    const auto print = [&] {
        TTextRecorder canvas;
        QPainter painter(&canvas);
        // With -1 for both, the print is not limited to one range or page. The variables are made
        // anew for each call because Print writes the totals into them.
        int range = -1;
        int page = -1;
        grid.Print(&painter, range, page, 1.0, QPoint(), QSize(794, 1123));
        painter.end();
        return canvas.Drawn;
    };
    const auto drawn = [](const QList<TTextRecorder::TDrawn> &all, const QString &text) {
        for (const TTextRecorder::TDrawn &d : all)
            if (d.Text.contains(text))
                return std::optional<TTextRecorder::TDrawn>(d);
        return std::optional<TTextRecorder::TDrawn>();
    };
    ASSERT_TRUE(HasNotCurrentValues(grid));
    const QList<TTextRecorder::TDrawn> outdated = print();
    const auto value = drawn(outdated, u"1.234,56"_s);
    ASSERT_TRUE(value);
    // A grey below 0x70 of 0xFF is on the dark side of the middle, so a pale screen colour would
    // fail here.
    EXPECT_LT(qGray(value->Color.rgb()), 0x70) << value->Color.name().toStdString();
    EXPECT_TRUE(drawn(outdated, u"nicht neu berechnet"_s));

    // The marks of row 1 and column 2 are enough for the value between them to count as current;
    // the caption column is left unmarked.
    MarkExecuted(*grid.GetRowObject(1), true);
    MarkExecuted(*grid.GetColObject(2), true);
    ASSERT_FALSE(HasNotCurrentValues(grid));
    const QList<TTextRecorder::TDrawn> current = print();
    ASSERT_TRUE(drawn(current, u"1.234,56"_s));
    EXPECT_FALSE(drawn(current, u"nicht neu berechnet"_s));
}

// Prints on an A4 page at 300 dpi without margins. The caller's range and page select what is
// drawn and hold the totals afterwards.
void printPdf(TBalanceGrid &grid, const QString &file, int &range, int &page)
{
    QPdfWriter writer(file);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    PrintBalanceOnDevice(grid, writer, range, page);
}

TEST_F(BalancePdfTest, TheSelectedPageAloneIsDrawnAndTheTotalsComeBack)
{
    build(80);
    const QString dir = TestSupport::FreshDir(u"balanceprintpage"_s);
    int range = -1;
    int page = -1;
    // With no selection the file holds each page of each range, so its page count is the product
    // of the two totals that come back.
    printPdf(grid, dir + u"/alle.pdf"_s, range, page);
    EXPECT_EQ(range, 3);
    ASSERT_GE(page, 2);
    EXPECT_EQ(pdfPages(dir + u"/alle.pdf"_s), 3 * page);

    int oneRange = 2;
    int onePage = 1;
    printPdf(grid, dir + u"/eine.pdf"_s, oneRange, onePage);
    // The totals are those of the full print, although one page was drawn: a caller can show "page
    // 1 of n" without printing everything.
    EXPECT_EQ(oneRange, range);
    EXPECT_EQ(onePage, page);
    EXPECT_EQ(pdfPages(dir + u"/eine.pdf"_s), 1);
    const QString text = pdfText(dir + u"/eine.pdf"_s);
    EXPECT_TRUE(text.contains(u"Seite 1 b"_s));
    EXPECT_TRUE(text.contains(u"Spalte5"_s)); // the second range's columns
    EXPECT_FALSE(text.contains(u"Spalte2"_s));
    EXPECT_TRUE(text.contains(u"Zeile002"_s));  // the title column repeats
    EXPECT_FALSE(text.contains(u"Zeile080"_s)); // on the last page only

    // on a given canvas: the same totals
    grid.SetZoomFactor(2.0);
    QImage image(794, 1123, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int canvasRange = 2;
    int canvasPage = 1;
    grid.Print(&painter, canvasRange, canvasPage, 1.0, QPoint(), image.size());
    painter.end();
    EXPECT_EQ(canvasRange, range);
    EXPECT_EQ(canvasPage, page);
    EXPECT_EQ(grid.GetZoom(), 2.0); // printing painted at 100 % and is over
    // Looks for one pixel that is not white. Stepping by two and stopping at the first hit keeps
    // the search short, and the text of a page is far too dense to be missed.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; y += 2)
        for (int x = 0; x < image.width() && !painted; x += 2)
            painted = image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(painted);
}

} // namespace

namespace {

TEST_F(BalancePrintTest, PrintLevelLeavesDeeperRowsOutAndPageBreakRowsArePageEnds)
{
    addColumn<TColObjHeadline>(1);
    addRow(1, ptSum, u"Oben"_s);
    addRow(2, ptSum, u"Tief"_s)->SetPanelLevel(2);
    addRow(3, ptFF);
    addRow(4, ptSum, u"Unten"_s)->SetPanelLevel(1);
    // Lays the grid out at the given print level and returns the printed rows page by page. At
    // 1000 by 1000 these few rows fit on one page, so a new page can come from the page-break row
    // alone.
    const auto rowsPrinted = [&](int level) {
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.PrintLevel = level; });
        const TBalancePrintLayout layout = LayoutBalancePrint(BalancePrintSheet(grid), 1000, 1000);
        QList<QList<int>> pages;
        for (const TBalancePrintPage &page : layout.Pages)
            pages << rowsOf(page, TBalancePrintItem::ikRow);
        return pages;
    };
    // -1 sets no limit. At 1 the row of level 2 is left out, and at 0 the row of level 1 as well.
    // The page-break row still ends its page then, which leaves a second page with no rows on it;
    // the break itself is not among the printed rows at any of the three levels.
    EXPECT_EQ(rowsPrinted(-1), (QList<QList<int>>{{1, 2}, {4}}));
    EXPECT_EQ(rowsPrinted(1), (QList<QList<int>>{{1}, {4}}));
    EXPECT_EQ(rowsPrinted(0), (QList<QList<int>>{{1}, {}}));
}

} // namespace
