// The cell drawing of the column objects, painted into images: which rows a column kind
// leaves empty, traffic lights, frames, the note and error marks, "########" for a value
// too wide, the percent bar's direction, and the moves of whole rows and columns; the percent
// bars' measures the grid keeps, against a fresh copy after each kind of change.

#include "balancepanel/uBalancePanelPaint.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"

#include <QtCore/QBuffer>

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

const QRect kCell(0, 0, 120, 24);

class BalancePaintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        grid.EndLoading();
        grid.SetColCount(4);
        grid.SetRowCount(4);
    }

    template <typename T> T *column(int c)
    {
        auto object = std::make_unique<T>(&grid, c);
        T *raw = object.get();
        MarkExecuted(*raw, true);
        grid.SetColObject(c, std::move(object));
        return raw;
    }

    TRowObject *row(int r, TRowType type)
    {
        auto object = std::make_unique<TRowObject>(&grid);
        object->SetPanelType(type);
        QFont font(TestSupport::PinnedFontFamily());
        SetFontHeight(font, -12);
        object->SetFont(font);
        MarkExecuted(*object, true);
        grid.SetRowObject(r, std::move(object));
        return grid.GetRowObject(r);
    }

    // The cell painted on white.
    QImage paint(TColObject &col, TRowObject *rowObject, const QString &text = QString(),
                 TGridDrawState state = 0)
    {
        QImage image(kCell.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawColumnCell(p, kCell, text, col, rowObject, state, TBalancePaintContext());
        return image;
    }

    static int darkPixels(const QImage &image, const QRect &area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++n;
        return n;
    }

    TBalanceGrid grid;
};

TEST(BalancePaintRules, TrafficLightsFollowTheThresholdsDirection)
{
    struct Case
    {
        double red, yellow, value;
        int light;
    };
    const Case cases[] = {
        {100, 50, 120, 2}, {100, 50, 70, 1},  {100, 50, 20, 0}, {100, 50, 100, 2}, {50, 100, 20, 2},
        {50, 100, 70, 1},  {50, 100, 120, 0}, {0, 50, 120, 0},  {100, 0, 120, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrafficLightOf(c.value, c.red, c.yellow), c.light)
            << c.red << " " << c.yellow << " " << c.value;
}

TEST_F(BalancePaintTest, ColumnKindsDrawTextOnlyInTheirRows)
{
    TColObject *range = column<TColObjRange>(1);
    TColObject *plan = column<TColObjPlan>(2);
    TColObjPercent *percent = column<TColObjPercent>(3);
    struct Case
    {
        const TColObject *col;
        TRowType type;
        TCellPaintRule rule;
    };
    const Case cases[] = {
        {range, ptAccount, cprText},      {range, ptKST, cprBackground},
        {range, ptPersStat, cprText},     {plan, ptPersStat, cprBackground},
        {plan, ptSum, cprText},           {range, ptCenterCol, cprBackground},
        {percent, ptAccount, cprText},    {percent, ptColHeader, cprText},
        {percent, ptLeft, cprBackground},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellPaintRule(*c.col, c.type), c.rule) << int(c.type);
    percent->SetShowBar(true);
    EXPECT_EQ(CellPaintRule(*percent, ptSum), cprBar);
    TColObjLine line(&grid, 1);
    EXPECT_EQ(CellPaintRule(line, ptColHeader), cprText);
    EXPECT_EQ(CellPaintRule(line, ptAccount), cprBackground);
    TColObjHeadline caption(&grid, 1);
    EXPECT_EQ(CellPaintRule(caption, ptSum), cprCaption);
    EXPECT_EQ(CellPaintRule(caption, ptLeft), cprText);
}

// Every kind, and what is no kind, in the column kinds that leave rows to their background:
// the rows each draws text in, named kind by kind.
TEST_F(BalancePaintTest, EveryKindIsDrawnOrLeftByItsColumnsRule)
{
    TColObjLine line(&grid, 1);
    TColObjFF pageBreak(&grid, 1);
    TColObjCalc calc(&grid, 1);
    TColObjCalc2 formula(&grid, 1);
    TColObjManual manual(&grid, 1);
    TColObjPercent percent(&grid, 1);
    const QList<int> across = {ptColHeader, ptCenter, ptFF, ptLeftPage, ptRightPage};
    const QList<int> plain = {ptConst, ptLeft, ptRight, ptSpace, ptCenterCol, -1, RowTypeCount};
    const QList<int> statistics = {ptPersStat, ptKelboStat, ptKelboArtikel, ptKelboKassen};
    const struct Case
    {
        const char *name;
        const TColObject &column;
        QList<int> background; // the other kinds are drawn as text
        QList<int> text;       // else the other kinds are the background
    } cases[] = {
        {"line", line, {}, across},
        {"page break", pageBreak, {}, across},
        {"calculation", calc, plain + statistics, {}},
        {"formula", formula, plain + QList<int>{ptPersStat}, {}},
        {"manual", manual, plain, {}},
        {"percent", percent, plain, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int t = -1; t <= RowTypeCount; ++t) {
            const bool text = c.text.isEmpty() ? !c.background.contains(t) : c.text.contains(t);
            EXPECT_EQ(CellPaintRule(c.column, t), text ? cprText : cprBackground) << t;
        }
    }
}

// Painting writes nothing of the report: a caption cell shows its row's caption with the
// variables, and keeps the text it holds (none here); what it shows is what a copy of the
// cell takes (ShownCellText).
TEST_F(BalancePaintTest, PaintingACaptionWritesNothing)
{
    TColObjHeadline &caption = *column<TColObjHeadline>(1);
    TRowObject *account = row(1, ptAccount);
    account->SetCaption(u"Umsatz {Jahr}"_s);
    SetGridVariable(grid, u"{Jahr}"_s, u"\"2026\""_s);
    // a snapshot holds the time it was taken
    TestHost(grid).Clock = [] { return TDateTime(46002.25); };
    const QByteArray before = grid.UndoSnapshotNow().Bytes();
    SetGridChanged(grid, false);
    int told = 0;
    QObject::connect(&grid, &TBalanceGrid::Invalidated, [&told] { ++told; });
    const QImage painted = paint(caption, account);
    EXPECT_GT(darkPixels(painted, painted.rect()), 0);
    EXPECT_EQ(grid.Cells(1, 1), QString());
    EXPECT_TRUE(grid.UndoSnapshotNow().Bytes() == before);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(ShownCellText(grid, 1, 1), u"Umsatz 2026"_s);
    // a heading row's caption cell shows its text
    TRowObject *heading = row(2, ptLeft);
    heading->SetCaption(u"Erlöse"_s);
    grid.SetCells(1, 2, u"eigener Text"_s);
    EXPECT_EQ(ShownCellText(grid, 1, 2), u"eigener Text"_s);
}

TEST_F(BalancePaintTest, AValueTooWideShowsHashesAndOneThatFitsShowsItself)
{
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -12);
    const QFontMetrics metrics(font);
    EXPECT_EQ(FittedCellText(metrics, u"1.234,00 "_s, 200), u"1.234,00 "_s);
    EXPECT_EQ(FittedCellText(metrics, u"123.456.789.012,34 "_s, 40), u"########"_s);

    TColObject *range = column<TColObjRange>(1);
    TRowObject *account = row(1, ptAccount);
    grid.SetCells(1, 1, u"123.456.789.012,34"_s);
    const QImage narrow = paint(*range, account);
    grid.SetCells(1, 1, u"12,34"_s);
    const QImage fits = paint(*range, account);
    // "########" is drawn with its right edge 10 pixels in and fills more of the cell than
    // the short value
    EXPECT_GT(darkPixels(narrow, kCell), darkPixels(fits, kCell));
    EXPECT_EQ(darkPixels(fits, QRect(0, 0, 40, 24)), 0);
}

TEST_F(BalancePaintTest, AValueIsDrawnAsItsTextRightAlignedInItsRoomWrappedOnlyWhenItMustBe)
{
    TColObject *range = column<TColObjRange>(1);
    TRowObject *account = row(1, ptAccount);
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -12);
    // the room: the cell less 4 pixels at the top (four tenths of the font) and 10 at the right
    const QRect room = kCell.adjusted(0, 4, -10, 0);
    struct Case
    {
        QString value;
        int flags; // how the text itself is drawn
    };
    const Case cases[] = {
        {u"1.234,00"_s, Qt::AlignRight | Qt::AlignTop},
        {u"-98.765.432,10"_s, Qt::AlignRight | Qt::AlignTop},
        {u"1,00\n2,00"_s, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap},
        {u"1.234,00 5.678,00 9.012,00"_s, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap},
    };
    for (const Case &c : cases) {
        grid.SetCells(1, 1, c.value);
        QImage expected(kCell.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(room, c.flags, c.value + u' ');
        }
        EXPECT_EQ(paint(*range, account), expected) << c.value.toStdString();
    }
}

TEST_F(BalancePaintTest, TrafficLightFramesAndMarksArePainted)
{
    TColObject *range = column<TColObjRange>(1);
    TRowObject *account = row(1, ptAccount);
    grid.SetCells(1, 1, u"120,00"_s);
    grid.SetRedThreshold(1, 1, 100);
    grid.SetYellowThreshold(1, 1, 50);
    grid.SetFrameBottom(1, 1, 6); // solid, 4 pixels
    grid.SetNote(1, 1, u"Hinweis"_s);
    const QImage image = paint(*range, account);
    // the red light at (left + 2, top + 2), 12 pixels wide at zoom 1
    const QColor light = image.pixelColor(8, 8);
    EXPECT_GT(light.red(), 180);
    EXPECT_LT(light.green(), 80);
    // the bottom frame runs along the cell's lower edge (a 4-pixel pen straddles it)
    EXPECT_GT(darkPixels(image, QRect(20, 22, 60, 2)), 100);
    // the note's red triangle top right
    EXPECT_EQ(image.pixelColor(kCell.width() - 2, 1), QColor(Qt::red));
    // the error's black triangle bottom right
    TRowObject *other = row(2, ptAccount);
    EXPECT_GT(qGray(paint(*range, other).pixel(kCell.width() - 1, kCell.height() - 2)), 128);
    grid.SetCellError(1, 2, 1);
    EXPECT_LT(qGray(paint(*range, other).pixel(kCell.width() - 1, kCell.height() - 2)), 64);

    grid.SetCells(1, 1, u"20,00"_s);
    const QImage none = paint(*range, account);
    EXPECT_EQ(none.pixelColor(8, 8), QColor(Qt::white));
}

// The thresholds are amounts: a value shown in thousands or rounded lights by its full
// amount, not by the digits on the screen; a cell without a value is read from its text.
TEST_F(BalancePaintTest, TrafficLightsCompareTheAmountNotTheDisplayedDigits)
{
    TColObject *range = column<TColObjRange>(1);
    TRowObject *account = row(1, ptAccount);
    struct Case
    {
        double value; // NaN: no value, the text alone
        int format;
        QString text;
        bool red;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {48780, 11, u"48,8"_s, true},     {48780, 12, u"49"_s, true},
        {39999.6, 3, u"40.000"_s, false}, {none, 0, u"48.780,00"_s, true},
        {none, 0, u"48,8"_s, false},      {12500, 10, u"12,50"_s, false},
    };
    grid.SetRedThreshold(1, 1, 40000);
    grid.SetYellowThreshold(1, 1, 20000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        grid.SetNumberFormat(1, 1, c.format);
        grid.SetCellValue(1, 1, c.value);
        grid.SetCells(1, 1, c.text);
        const QColor light = paint(*range, account).pixelColor(8, 8);
        EXPECT_EQ(light.red() > 180 && light.green() < 80, c.red) << light.name().toStdString();
    }
}

TEST_F(BalancePaintTest, PercentBarsGrowFromTheZeroLine)
{
    TColObjPercent *percent = column<TColObjPercent>(1);
    percent->SetShowBar(true);
    TRowObject *a = row(1, ptAccount);
    row(2, ptAccount);
    for (int r : {1, 2})
        grid.SetBarGroup(1, r, 7);
    // computed since the cells took their reference row
    MarkExecuted(*percent, true);
    grid.SetCellValue(1, 1, 50);
    grid.SetCells(1, 1, u"50,00 %"_s);
    grid.SetCellValue(1, 2, -50);
    grid.SetCells(1, 2, u"-50,00 %"_s);
    const QImage image = paint(*percent, a);
    // both signs in the group: the zero line in the middle of the box, a positive bar grows
    // to the left of it in blue
    int blue = 0;
    int blueRightOfMiddle = 0;
    const int boxRight = kCell.width() - 10;
    for (int x = 10; x < boxRight; ++x) {
        const QColor c = image.pixelColor(x, 12);
        if (c.blue() > 200 && c.red() < 60) {
            ++blue;
            if (x > 60)
                ++blueRightOfMiddle;
        }
    }
    EXPECT_GT(blue, 3);
    EXPECT_EQ(blueRightOfMiddle, 0);
}

TEST_F(BalancePaintTest, NotCurrentValuesUseTheInvalidColourUnlessLocked)
{
    TColObject *range = column<TColObjRange>(1);
    TRowObject *account = row(1, ptAccount);
    grid.SetCells(1, 1, u"12,34"_s);
    grid.SetColorInvalidData(0x0000FF); // red
    MarkExecuted(*range, false);
    const auto redPixels = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    };
    EXPECT_GT(redPixels(paint(*range, account)), 5);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_UpdateGrid = true; });
    EXPECT_EQ(redPixels(paint(*range, account)), 0);
}

TEST_F(BalancePaintTest, MovingColumnsAndRowsCarriesTextsObjectsAndSizes)
{
    TColObject *first = column<TColObjRange>(1);
    column<TColObjPlan>(2);
    TColObject *third = column<TColObjManual>(3);
    grid.SetColWidthMM(1, 11);
    grid.SetColWidthMM(3, 33);
    grid.SetCells(1, 2, u"eins"_s);
    grid.SetNote(1, 2, u"n"_s);
    grid.MoveColumn(1, 3);
    EXPECT_EQ(grid.GetColObject(3), first);
    EXPECT_EQ(grid.GetColObject(2), third);
    EXPECT_EQ(first->TheCol(), 3);
    EXPECT_EQ(grid.Cells(3, 2), u"eins"_s);
    EXPECT_EQ(grid.GetNote(3, 2), u"n"_s);
    EXPECT_DOUBLE_EQ(grid.GetColWidthMM(3), 11);
    EXPECT_DOUBLE_EQ(grid.GetColWidthMM(2), 33);

    TRowObject *top = row(1, ptSum);
    row(3, ptAccount);
    grid.SetRowHeightMM(1, 9);
    grid.MoveRow(1, 3);
    EXPECT_EQ(grid.GetRowObject(3), top);
    EXPECT_EQ(top->TheRow(), 3);
    EXPECT_DOUBLE_EQ(grid.GetRowHeightMM(3), 9);
    EXPECT_EQ(grid.Cells(3, 1), u"eins"_s);
}

} // namespace

// ---- percent bars kept by the grid --------------------------------------------------------------

namespace {

// A sheet whose percent bars show each kind of change: column 2 manual amounts, columns 3
// and 4 their percentages with bars. In column 3 each row relates to its group's sum (group
// A all positive, group B with one negative row); in column 4 every row relates to sum A,
// so that the same group has another scale there. Group A's rows have three fonts: which
// differing font stands last decides the room beside the bars of its regular rows.
class KeptPercentBarsTest : public testing::Test
{
protected:
    enum Row { Header = 1, Manual, A1, ABig, ASmall, SumA, B1, BNeg, SumB, Rows };

    void SetUp() override
    {
        RegisterBalancePanelClasses();
        build(grid);
    }

    static QFont font(int Pixels)
    {
        QFont f(TestSupport::PinnedFontFamily());
        SetFontHeight(f, -Pixels);
        return f;
    }

    static void build(TBalanceGrid &g)
    {
        g.EndLoading();
        g.SetMayEdit(true);
        g.SetColCount(5);
        g.SetRowCount(Rows);
        g.SetColObject(1, std::make_unique<TColObjHeadline>(&g, 1));
        auto amounts = std::make_unique<TColObjManual>(&g, 2);
        amounts->SetColumnName(u"IST"_s);
        amounts->SetSumsValid(true);
        g.SetColObject(2, std::move(amounts));
        for (int c : {3, 4}) {
            auto percent = std::make_unique<TColObjPercent>(&g, c);
            percent->SetColumn(u"IST"_s);
            percent->SetShowBar(true);
            g.SetColObject(c, std::move(percent));
        }
        const struct
        {
            TRowType type;
            int pixels;
            double amount;
        } rows[] = {{ptColHeader, 12, 0}, {ptManual, 12, 0},    {ptAccount, 12, 10},
                    {ptAccount, 24, 30},  {ptAccount, 8, 20},   {ptSum, 12, 0},
                    {ptAccount, 12, 50},  {ptAccount, 12, -10}, {ptSum, 12, 0}};
        for (int r = Header; r < Rows; ++r) {
            auto row = std::make_unique<TRowObject>(&g);
            row->SetPanelType(rows[r - 1].type);
            row->SetFont(font(rows[r - 1].pixels));
            // a sum adds the rows one level below it
            row->SetPanelLevel(rows[r - 1].type == ptAccount ? 1 : 0);
            g.SetRowObject(r, std::move(row));
            if (rows[r - 1].type == ptAccount)
                g.SetCellValueShown(2, r, rows[r - 1].amount);
        }
        const int sumA = g.GetRowObject(SumA)->GetObjectID();
        const int sumB = g.GetRowObject(SumB)->GetObjectID();
        for (int r = Manual; r < Rows; ++r) {
            g.SetBarGroup(3, r, r <= SumA ? sumA : sumB);
            g.SetBarGroup(4, r, sumA);
        }
        g.UpdateGridData();
    }

    // The cells of the percent columns, row under row, as the view paints them.
    static QImage bars(TBalanceGrid &g)
    {
        const QSize cell(170, 40);
        QImage image(cell.width() * 2, cell.height() * (g.RowCount() - 1), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (int c = 1; c < g.ColCount(); ++c) {
            TColObject *column = g.GetColObject(c);
            const int slot = qobject_cast<TColObjPercent *>(column) ? c - 3 : -1;
            if (slot < 0 || slot > 1)
                continue;
            for (int r = 1; r < g.RowCount(); ++r)
                DrawColumnCell(p, QRect(QPoint(slot * cell.width(), (r - 1) * cell.height()), cell),
                               QString(), *column, g.GetRowObject(r), 0, TBalancePaintContext());
        }
        return image;
    }

    // The sheet read back from its own stream, shown at the same zoom.
    static QImage barsOfAFreshCopy(TBalanceGrid &g)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        g.SaveToFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::Memory);
        buffer.seek(0);
        TBalanceGrid copy;
        copy.LoadFromFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::Memory);
        copy.SetZoomFactor(g.GetZoom());
        return bars(copy);
    }

    double percent(int c, int r) { return grid.GetCellValue(c, r); }

    TBalanceGrid grid;
};

} // namespace

TEST_F(KeptPercentBarsTest, TheSheetShowsEveryScale)
{
    // what the changes below turn over
    EXPECT_GT(percent(3, A1), 0);
    EXPECT_GT(percent(3, SumA), 0);
    EXPECT_LT(percent(3, BNeg), 0);
    EXPECT_LT(percent(4, BNeg), 0);
    EXPECT_FALSE(grid.Cells(3, A1).isEmpty());
}

TEST_F(KeptPercentBarsTest, BarsAfterEachChangeEqualThoseOfAFreshCopy)
{
    const int sumA = grid.GetRowObject(SumA)->GetObjectID();
    std::shared_ptr<TBalanceTestHost> host;
    // the bars painted last before the change (the undo: before it goes back)
    QImage before;
    const struct
    {
        const char *name;
        std::function<void(TBalanceGrid &)> change;
    } changes[] = {
        // (a value typed or pasted into a percent cell is refused: the calculation forms it)
        {"a value written into a manual row",
         [](TBalanceGrid &g) { g.SetCellValue(3, Manual, -40); }},
        {"a recalculation",
         [](TBalanceGrid &g) {
             g.SetCellValueShown(2, A1, -300);
             g.UpdateGridData();
         }},
        {"a text written into a manual row",
         [](TBalanceGrid &g) {
             g.SetCellValue(3, Manual, std::numeric_limits<double>::quiet_NaN());
             g.SetCells(3, Manual, u"-25"_s);
         }},
        {"an undo",
         [&](TBalanceGrid &g) {
             {
                 const TBalanceUndoStep step(g);
                 g.SetBarGroup(3, BNeg, sumA);
             }
             before = bars(g);
             g.Undo();
         }},
        {"a sort", [](TBalanceGrid &g) { g.SortRows(2, A1, false, 1); }},
        {"a row deleted", [](TBalanceGrid &g) { g.DeleteARow(BNeg); }},
        // its cells are empty: the bars below it move down
        {"a row inserted",
         [](TBalanceGrid &g) {
             g.SetCol(2);
             g.SetRow(B1);
             g.InsertRow(false);
         }},
        {"a column inserted",
         [](TBalanceGrid &g) {
             g.SetCol(3);
             g.SetRow(A1);
             g.InsertColumn(u"TColObjManual"_s, false);
         }},
        {"a bar group changed", [&](TBalanceGrid &g) { g.SetBarGroup(3, BNeg, sumA); }},
        {"a row's font", [](TBalanceGrid &g) { g.GetRowObject(ASmall)->SetFont(font(30)); }},
        {"the zoom", [](TBalanceGrid &g) { g.SetZoomFactor(1.5); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        TBalanceGrid g;
        build(g);
        host = TBalanceTestHost::Install(g);
        // painted once before the change: what the grid keeps of the bars is filled
        before = bars(g);
        c.change(g);
        const QImage after = bars(g);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, barsOfAFreshCopy(g));
    }
}

TEST_F(KeptPercentBarsTest, APaintWalksAColumnOnceAfterItChanged)
{
    const quint64 column = quint64(grid.RowCount() - 1);
    // both percent columns, each walked once for all its groups
    (void)bars(grid);
    const quint64 first = grid.BarRowsWalked();
    EXPECT_EQ(first, 2 * column);
    (void)bars(grid);
    EXPECT_EQ(grid.BarRowsWalked(), first);
    // a value of column 4 changes: that column alone is measured anew
    grid.SetCellValueShown(4, A1, -5);
    (void)bars(grid);
    EXPECT_EQ(grid.BarRowsWalked() - first, column);
}
