// The balance worksheet view driven by real mouse, key and wheel events over a computed
// sample sheet (found by its objectName): zoom by keys and wheel with sizes from
// millimetres, moving a block of columns and rows by the heading's edge (and a release
// that is only a click), drops beyond the last cell, resize zones, automatic width by a
// double click on a border, the bookkeeping of a user resize, note hints, each gesture a signal
// of the view, failing slots shown as messages, a sheet of 10,000 columns; and the pure
// selection rectangles.

#include "balancepanel/forms/uBalanceGridView.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceSampleSheet.h"
#include "platform/Exception.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// ---- pure rectangles ------------------------------------------------------------------------

TEST(BalanceSelectionRect, SelectRangeTable)
{
    // a 6 x 10 grid: data columns 1..5, data rows 1..9
    const TGridRect none;
    const TGridRect old{2, 2, 3, 3};
    struct Case
    {
        int sc, sr, ec, er;
        bool extend;
        std::optional<TGridRect> expected;
        const char *what;
    };
    const Case cases[] = {
        {-1, 2, 3, 3, false, TGridRect{}, "a coordinate -1: no selection"},
        {0, 0, 0, 0, false, TGridRect{1, 1, 5, 9}, "the corner: all data cells"},
        {4, 0, 2, 5, false, TGridRect{2, 1, 4, 9}, "from a heading: whole columns"},
        {0, 7, 3, 4, false, TGridRect{1, 4, 5, 7}, "from a marker: whole rows"},
        {2, 2, 4, 4, false, std::nullopt, "data cells: the grid's own selection"},
        {3, 3, 1, 0, false, TGridRect{1, 0, 3, 3}, "an end in the fixed row"},
        // Extend: overlapping takes the new band out of the old rectangle, else the union
        {2, 0, 2, 5, true, TGridRect{3, 2, 3, 3}, "extend over a column of the old"},
        {5, 0, 5, 5, true, TGridRect{2, 1, 5, 9}, "extend beside the old: union"},
    };
    for (const Case &c : cases) {
        const std::optional<TGridRect> got =
            SelectRangeRect(6, 10, c.extend ? old : none, c.sc, c.sr, c.ec, c.er, c.extend);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.what << ": " << got->Left << "," << got->Top << ","
                                         << got->Right << "," << got->Bottom;
        }
    }
}

TEST(BalanceSelectionRect, SubtractRemovesOnlyFullBandsAtAnEdge)
{
    const TGridRect a{1, 1, 4, 6};
    struct Case
    {
        TGridRect cut, expected;
    };
    const Case cases[] = {
        {{1, 1, 4, 2}, {1, 3, 4, 6}}, // top band
        {{0, 5, 9, 9}, {1, 1, 4, 4}}, // bottom band reaching beyond
        {{1, 1, 1, 6}, {2, 1, 4, 6}}, // left band
        {{4, 0, 4, 7}, {1, 1, 3, 6}}, // right band
        {{2, 2, 3, 3}, {1, 1, 4, 6}}, // a hole: the old stays
        {{1, 3, 4, 4}, {1, 1, 4, 6}}, // a band through the middle: the old stays
        {{0, 0, 9, 9}, {}},           // everything: empty
        {{7, 7, 8, 8}, {1, 1, 4, 6}}, // apart
    };
    for (const Case &c : cases)
        EXPECT_EQ(SubtractGridRect(a, c.cut), c.expected)
            << c.cut.Left << "," << c.cut.Top << "," << c.cut.Right << "," << c.cut.Bottom;
    // right and bottom count one cell further out: neighbours do not overlap
    EXPECT_FALSE(GridRectsOverlap({1, 1, 2, 2}, {3, 1, 4, 2}));
    EXPECT_TRUE(GridRectsOverlap({1, 1, 2, 2}, {2, 2, 4, 4}));
    EXPECT_EQ(UnionGridRect({1, 1, 2, 2}, {4, 5, 4, 5}), (TGridRect{1, 1, 4, 5}));
    EXPECT_EQ(UnionGridRect({}, {4, 5, 4, 5}), (TGridRect{4, 5, 4, 5}));
}

TEST(BalanceNoteHint, AHundredKilobyteNoteIsCutToAHint)
{
    QString note;
    while (note.size() < 100 * 1024)
        note += u"Zeile mit einer Anmerkung zur Abgrenzung der Erl\u00f6se\r\n"_s;
    const QString hint = NoteHintText(note);
    EXPECT_LE(hint.size(), 4010);
    EXPECT_LE(hint.count(u'\n'), 39);
    EXPECT_TRUE(hint.startsWith(u"Zeile mit einer Anmerkung"_s));
    EXPECT_TRUE(hint.endsWith(u"\u2026"_s));
    EXPECT_FALSE(hint.contains(u'\r'));
    EXPECT_EQ(NoteHintText(u"kurz"_s), u"kurz"_s);
}

// ---- the view ---------------------------------------------------------------------------------

// Sample rows: 1 column heading; then groups of 8: 2 heading, 3-8 accounts, 9 sum, 10 heading
// ... Columns: 1 caption, 2 Ist, 3 Vorjahr, 4 Budget, 5 Differenz, 6 Prozent, 7 manual,
// 8 Ist ...
class BalanceGridViewTest : public testing::Test
{
protected:
    void SetUp() override { build({}); }

    void build(TBalanceSampleShape shape, QSize size = QSize(1000, 600))
    {
        window.reset();
        shape.FontFamily = TestSupport::PinnedFontFamily();
        BuildBalanceSampleSheet(grid, shape);
        grid.SetMayEdit(true);
        window = std::make_unique<QWidget>();
        new TBalanceGridView(&grid, window.get());
        view = window->findChild<TBalanceGridView *>(u"BalanceGrid"_s);
        ASSERT_NE(view, nullptr);
        view->setGeometry(QRect(QPoint(0, 0), size));
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QWidget *port() const { return view->viewport(); }
    QRect rect(int c, int r) const
    {
        const QRect cell = view->CellRect(c, r);
        EXPECT_FALSE(cell.isEmpty()) << "cell " << c << "," << r << " not shown";
        return cell;
    }
    QPoint centre(int c, int r) const { return rect(c, r).center(); }
    // Two pixels above a heading's lower edge: the zone that moves a selected column.
    QPoint headingLowerEdge(int c) const
    {
        const QRect h = rect(c, 0);
        return {h.center().x(), h.top() + h.height() - 2};
    }
    QPoint headingRightBorder(int c) const
    {
        const QRect h = rect(c, 0);
        return {h.left() + h.width() - 2, h.center().y() - 2};
    }

    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent event(type, QPointF(pos), QPointF(port()->mapToGlobal(pos)), button, buttons,
                          mods);
        QApplication::sendEvent(port(), &event);
    }
    void press(const QPoint &pos, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void moveTo(const QPoint &pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(const QPoint &pos)
    {
        mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        moveTo((from + to) / 2);
        moveTo(to);
        release(to);
    }
    void doubleClick(const QPoint &pos)
    {
        press(pos);
        release(pos);
        mouse(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(pos);
    }
    void hover(const QPoint &pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    void key(int k, Qt::KeyboardModifiers mods)
    {
        QKeyEvent event(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(view, &event);
    }
    QStringList headings() const
    {
        QStringList list;
        for (int c = 1; c < grid.ColCount(); ++c)
            list << grid.Cells(c, 0);
        return list;
    }
    void expectSizesFromMillimetres()
    {
        const double zoom = grid.GetZoom();
        for (int c = 0; c < grid.ColCount(); ++c)
            EXPECT_EQ(view->CellRect(c, 0).isEmpty() ? grid.ColWidths(c) : rect(c, 0).width(),
                      int(std::nearbyint(96 * grid.GetColWidthMM(c) / 25.4 * zoom)))
                << "column " << c;
        for (int r = 1; r < grid.RowCount(); ++r)
            EXPECT_EQ(grid.RowHeights(r),
                      int(std::nearbyint(96 * grid.GetRowHeightMM(r) / 25.4 * zoom)))
                << "row " << r;
    }

    TBalanceGrid grid;
    std::unique_ptr<QWidget> window;
    TBalanceGridView *view = nullptr;
};

TEST_F(BalanceGridViewTest, CtrlPlusThreeTimesZoomsTo1331WithSizesFromMillimetres)
{
    const int before = rect(2, 0).width();
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_NEAR(view->GetZoom(), 1.331, 1e-9);
    EXPECT_NEAR(grid.GetZoom(), 1.331, 1e-9);
    expectSizesFromMillimetres();
    EXPECT_GT(rect(2, 0).width(), before);
    // the main keyboard's minus, then the wheel with Ctrl
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(view->GetZoom(), 1.21, 1e-9);
    QWheelEvent wheel(QPointF(centre(2, 3)), QPointF(port()->mapToGlobal(centre(2, 3))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port(), &wheel);
    EXPECT_NEAR(view->GetZoom(), 1.1, 1e-9);
    expectSizesFromMillimetres();
    // Shift or Alt with Ctrl is no zoom
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(view->GetZoom(), 1.1, 1e-9);
}

TEST_F(BalanceGridViewTest, CtrlPlusEnlargesTheHeadingTextWithTheCells)
{
    view->setFont(QFont(TestSupport::PinnedFontFamily(), 9));
    // the height of the dark pixels (the text) inside a heading cell, its button frame left
    // out: a long heading is cut at the cell's edge, its glyphs' height is not
    const auto textHeight = [this](int c) {
        const QImage image = port()->grab().toImage();
        const QRect inside = rect(c, 0).adjusted(3, 3, -3, -3);
        int top = inside.bottom() + 1;
        int bottom = inside.top() - 1;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(image.pixel(x, y)) < 80) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        return bottom - top + 1;
    };
    const int before = textHeight(2);
    ASSERT_GT(before, 4) << grid.Cells(2, 0).toStdString();
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(view->GetZoom(), 1.331, 1e-9);
    EXPECT_NEAR(view->HeadingFont().pointSizeF(), 9 * 1.331, 1e-6);
    EXPECT_GE(textHeight(2), before * 1.2);
}

TEST_F(BalanceGridViewTest, ABlockOfThreeColumnsMovesByItsHeadingAndStaysSelected)
{
    const QStringList original = headings();
    // select the columns 3 to 5 by dragging over their headings
    drag(centre(3, 0), centre(5, 0));
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 5, grid.RowCount() - 1}));
    EXPECT_EQ(view->MouseMode(), 1);
    // drag the block by the lower edge of a selected heading into the left half of column 2
    const QPoint from = headingLowerEdge(4);
    press(from);
    EXPECT_EQ(view->MouseMode(), 2);
    const QRect target = rect(2, 0);
    const QPoint to(target.left() + 3, from.y());
    moveTo(to);
    EXPECT_EQ(view->DropCol(), 2);
    EXPECT_EQ(view->CursorKind(), bcDrag);
    release(to);
    EXPECT_EQ(view->MouseMode(), 0);
    const QStringList moved = headings();
    EXPECT_EQ(moved.mid(0, 4), (QStringList{original[0], original[2], original[3], original[4]}));
    EXPECT_EQ(moved[4], original[1]);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 1, 4, grid.RowCount() - 1}));
    EXPECT_TRUE(grid.Changed());
    for (int c = 1; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.GetColObject(c)->TheCol(), c);
}

TEST_F(BalanceGridViewTest, AClickOnAMarkerOrHeadingLeavesNoEarlierCellHighlighted)
{
    QApplication::setActiveWindow(window.get());
    const QColor highlight = view->palette().color(QPalette::Highlight);
    // most of the cell's pixels in the highlight colour (its text and frame lines aside)
    const auto highlighted = [&](int c, int r) {
        const QImage image = port()->grab().toImage();
        const QRect cell = rect(c, r).adjusted(1, 1, -1, -1);
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += QColor(image.pixel(x, y)) == highlight;
        return count * 2 > cell.width() * cell.height();
    };
    const struct
    {
        const char *gesture;
        QPoint click;
        TGridRect selection;
        QPoint inside; // a cell of the new selection
    } cases[] = {
        {"row marker", centre(0, 7), {1, 7, grid.ColCount() - 1, 7}, {2, 7}},
        {"column heading", centre(5, 0), {5, 1, 5, grid.RowCount() - 1}, {5, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gesture);
        // an earlier block of cells, the current cell at its corner
        drag(centre(2, 3), centre(3, 4));
        ASSERT_EQ(grid.Selection(), (TGridRect{2, 3, 3, 4}));
        ASSERT_TRUE(view->hasFocus());
        ASSERT_TRUE(highlighted(2, 3));
        press(c.click);
        release(c.click);
        EXPECT_EQ(grid.Selection(), c.selection);
        EXPECT_EQ(grid.Col(), c.selection.Left);
        EXPECT_EQ(grid.Row(), c.selection.Top);
        for (const QPoint cell : {QPoint(2, 3), QPoint(3, 3), QPoint(2, 4), QPoint(3, 4)})
            EXPECT_FALSE(highlighted(cell.x(), cell.y())) << cell.x() << "," << cell.y();
        EXPECT_TRUE(highlighted(c.inside.x(), c.inside.y()));
    }
}

TEST_F(BalanceGridViewTest, AReadOnlyReportRefusesMovingColumnsAndRowsAndEditing)
{
    QStringList refused;
    QObject::connect(view, &TBalanceGridView::EditRefused,
                     [&](const QString &Command) { refused << Command; });
    int rowEdits = 0;
    QObject::connect(view, &TBalanceGridView::RowEditRequested, [&](int) { ++rowEdits; });
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_ReadOnly = true; });
    const QStringList original = headings();
    SetGridChanged(grid, false);
    // the column block dragged by its heading stays where it was
    drag(centre(3, 0), centre(5, 0));
    const QPoint from = headingLowerEdge(4);
    press(from);
    const QPoint to(rect(2, 0).left() + 3, from.y());
    moveTo(to);
    release(to);
    EXPECT_EQ(headings(), original);
    // a marker's double click and F2
    doubleClick(centre(0, 4));
    key(Qt::Key_F2, {});
    EXPECT_EQ(refused, (QStringList{u"Spalten verschieben"_s, u"Zeile bearbeiten"_s,
                                    u"Zelle bearbeiten"_s}));
    EXPECT_EQ(rowEdits, 0);
    EXPECT_FALSE(grid.Changed());
}

TEST_F(BalanceGridViewTest, AReleaseWithinFourPixelsMovesNothing)
{
    drag(centre(3, 0), centre(4, 0));
    const QStringList original = headings();
    const QPoint from = headingLowerEdge(3);
    press(from);
    ASSERT_EQ(view->MouseMode(), 2);
    moveTo(from + QPoint(4, 0));
    release(from + QPoint(4, 0));
    EXPECT_EQ(headings(), original);
    EXPECT_FALSE(grid.Changed());
    // five pixels is a drag; a drop on the block's own place still moves nothing
    press(from);
    moveTo(from + QPoint(5, 0));
    release(from + QPoint(5, 0));
    EXPECT_EQ(headings(), original);
}

TEST_F(BalanceGridViewTest, ADropBeyondTheLastColumnAndRowPutsTheBlockLast)
{
    TBalanceSampleShape shape;
    shape.Rows = 10;
    shape.Cols = 5;
    build(shape);
    const QStringList original = headings();
    drag(centre(2, 0), centre(3, 0));
    const QPoint from = headingLowerEdge(2);
    const QRect last = rect(5, 0);
    // right of the last column (the sheet is narrower than the view), below the heading row
    const QPoint beyond(last.left() + last.width() + 40, last.bottom() + 200);
    press(from);
    moveTo(beyond);
    EXPECT_EQ(view->DropCol(), 6);
    release(beyond);
    EXPECT_EQ(headings(),
              (QStringList{original[0], original[3], original[4], original[1], original[2]}));
    EXPECT_EQ(grid.Selection(), (TGridRect{4, 1, 5, grid.RowCount() - 1}));

    // rows: select 2..3 by their markers, drop below the last row
    TRowObject *second = grid.GetRowObject(2);
    TRowObject *third = grid.GetRowObject(3);
    drag(centre(0, 2), centre(0, 3));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, grid.ColCount() - 1, 3}));
    const QRect marker = rect(0, 2);
    const QPoint rowFrom(marker.left() + marker.width() - 2, marker.center().y());
    press(rowFrom);
    EXPECT_EQ(view->MouseMode(), 3);
    const QRect lastRow = rect(0, grid.RowCount() - 1);
    const QPoint below(rowFrom.x(), lastRow.top() + lastRow.height() + 30);
    moveTo(below);
    EXPECT_EQ(view->DropRow(), grid.RowCount());
    release(below);
    EXPECT_EQ(grid.GetRowObject(grid.RowCount() - 2), second);
    EXPECT_EQ(grid.GetRowObject(grid.RowCount() - 1), third);
}

TEST_F(BalanceGridViewTest, TheHeadingsBorderResizesInsteadOfMovingAndTheWidthIsBookedInMillimetres)
{
    drag(centre(3, 0), centre(3, 0) + QPoint(5, 0));
    ASSERT_TRUE(grid.IsWholeColumnSelected(3));
    int booked = 0;
    QObject::connect(&grid, &TBalanceGrid::OnColWidthChanged, [&] { ++booked; });
    const QPoint border = headingRightBorder(3);
    const int width = rect(3, 0).width();
    // the lower right corner of a selected heading: the border wins over the move
    press(QPoint(border.x(), headingLowerEdge(3).y()));
    EXPECT_EQ(view->MouseMode(), 4);
    release(QPoint(border.x(), headingLowerEdge(3).y()));
    press(border);
    moveTo(border + QPoint(10, 0));
    moveTo(border + QPoint(30, 0));
    EXPECT_EQ(rect(3, 0).width(), width + 30);
    release(border + QPoint(30, 0));
    EXPECT_EQ(booked, 1);
    EXPECT_NEAR(grid.GetColWidthMM(3), (width + 30) * 25.4 / 96, 1e-9);
    EXPECT_EQ(rect(3, 0).width(), width + 30);
    EXPECT_TRUE(grid.Changed());
}

// The sizes the user booked in the view reach the host as the grid's signals, each once.
TEST_F(BalanceGridViewTest, TheSizesBookedAreToldByTheGridsSignals)
{
    std::map<QString, int> told;
    QObject::connect(&grid, &TBalanceGrid::OnColWidthChanged, [&] { ++told[u"width"_s]; });
    QObject::connect(&grid, &TBalanceGrid::OnRowHeightChanged, [&] { ++told[u"height"_s]; });
    const struct
    {
        QString signal;
        std::function<void()> gesture;
    } cases[] = {
        {u"width"_s,
         [&] {
             const QPoint border = headingRightBorder(2);
             drag(border, border + QPoint(20, 0));
         }},
        {u"height"_s,
         [&] {
             const QRect marker = rect(0, 4);
             const QPoint border(marker.center().x(), marker.bottom() - 1);
             drag(border, border + QPoint(0, 15));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal.toStdString());
        told.clear();
        c.gesture();
        EXPECT_EQ(told, (std::map<QString, int>{{c.signal, 1}}));
    }
}

namespace {

// A value column the calculation cannot compute.
class TUncomputableColumn : public TColObjManual
{
public:
    using TColObjManual::TColObjManual;
    void GetErrorText(QString &Text) const override { Text = u"Spalte Plan: kein Zeitraum"_s; }
};

} // namespace

// A calculation that stops at a column it cannot compute leaves that column selected in the
// view, with the message in the run's result, and the current cell at its top.
TEST_F(BalanceGridViewTest, ACalculationLeavesTheColumnItCannotComputeSelected)
{
    Responder().Reset();
    grid.SetColObject(3, std::make_unique<TUncomputableColumn>(&grid, 3));
    view->SelectRange(1, 2, 1, 2, false);
    grid.SetCol(1);
    grid.SetRow(2);
    const TBalanceCalcResult result = grid.UpdateGridData();
    EXPECT_EQ(BalanceCalcMessages(result), QStringList{u"Spalte Plan: kein Zeitraum\r\n"_s});
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 3, grid.RowCount() - 1}));
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(BalanceGridViewTest, ADoubleClickOnAHeadingsBorderSizesTheColumnToItsWidestText)
{
    const QString wide = u"1.234.567.890.123,45 Euro"_s;
    grid.SetCells(3, 5, wide);
    doubleClick(headingRightBorder(3));
    EXPECT_EQ(view->MouseMode(), 0);
    const TRowObject *row = grid.GetRowObject(5);
    QFont font = row->Font();
    const int expected = QFontMetrics(font).horizontalAdvance(wide) +
                         grid.Settings().LevelIndent * row->PanelLevel() + 10;
    EXPECT_EQ(grid.ColWidths(3), expected);
    // an empty column gets 10 pixels
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetCells(4, r, QString());
    view->AutoSizeColumn(4);
    EXPECT_EQ(grid.ColWidths(4), 10);
}

// Each gesture of the user is a signal of the view, told once with its cell, for the window
// that shows the view to connect: the double clicks on the corner, a marker, a heading, a data
// cell and a sum's fold icon, the keys that edit a cell, a click on a header cell, the format
// painter dropped. Without MayEdit the markers and keys open nothing and say why.
TEST_F(BalanceGridViewTest, EachGestureIsASignalOfTheView)
{
    QStringList told;
    const auto tell = [&told](const QString &what) { told << what; };
    QObject::connect(view, &TBalanceGridView::CornerDoubleClicked, [&] { tell(u"corner"_s); });
    QObject::connect(view, &TBalanceGridView::RowEditRequested,
                     [&](int r) { tell(u"row %1"_s.arg(r)); });
    QObject::connect(view, &TBalanceGridView::ColumnEditRequested,
                     [&](int c) { tell(u"column %1"_s.arg(c)); });
    QObject::connect(view, &TBalanceGridView::CellDoubleClicked,
                     [&](int c, int r) { tell(u"double click %1/%2"_s.arg(c).arg(r)); });
    QObject::connect(view, &TBalanceGridView::CellEditRequested,
                     [&](int c, int r) { tell(u"edit %1/%2"_s.arg(c).arg(r)); });
    QObject::connect(view, &TBalanceGridView::CellTyped, [&](int c, int r, const QString &text) {
        tell(u"typed %1 %2/%3"_s.arg(text).arg(c).arg(r));
    });
    QObject::connect(view, &TBalanceGridView::FoldClicked,
                     [&](int r) { tell(u"fold %1"_s.arg(r)); });
    QObject::connect(view, &TBalanceGridView::CopyFormatDropped,
                     [&] { tell(u"format dropped"_s); });
    QObject::connect(view, &TBalanceGridView::HeaderClicked, [&] { tell(u"header"_s); });
    QObject::connect(view, &TBalanceGridView::EditRefused,
                     [&](const QString &command) { tell(u"refused "_s + command); });
    // the caption of an account row takes a typed text: column 1, row 4
    const auto onCaption = [this] {
        grid.SetCol(1);
        grid.SetRow(4);
    };
    const struct
    {
        const char *name;
        std::function<void()> gesture;
        QStringList expected;
    } cases[] = {
        // the first click of a double click on a header cell is a click
        {"the corner double-clicked",
         [&] { doubleClick(centre(0, 0)); },
         {u"header"_s, u"corner"_s}},
        {"a marker double-clicked", [&] { doubleClick(centre(0, 4)); }, {u"header"_s, u"row 4"_s}},
        {"a heading double-clicked",
         [&] { doubleClick(centre(4, 0) - QPoint(0, 2)); },
         {u"header"_s, u"column 4"_s}},
        {"a data cell double-clicked", [&] { doubleClick(centre(4, 5)); }, {u"double click 4/5"_s}},
        // the fold icon of a sum row (row 9) in column 1
        {"a sum's fold icon double-clicked",
         [&] { doubleClick(rect(1, 9).topLeft() + QPoint(4, 4)); },
         {u"fold 9"_s}},
        {"Return on a caption",
         [&] {
             onCaption();
             key(Qt::Key_Return, {});
         },
         {u"edit 1/4"_s}},
        {"F2 on a caption",
         [&] {
             onCaption();
             key(Qt::Key_F2, {});
         },
         {u"edit 1/4"_s}},
        {"a letter typed on a caption",
         [&] {
             onCaption();
             QTest::keyClick(view, Qt::Key_K, Qt::NoModifier);
         },
         {u"typed k 1/4"_s}},
        {"a heading clicked",
         [&] {
             press(centre(3, 0));
             release(centre(3, 0));
         },
         {u"header"_s}},
        {"the format painter dropped",
         [&] {
             view->SelectRange(2, 4, 2, 4, false);
             view->BeginCopyFormat();
             press(centre(2, 5));
             release(centre(2, 5));
         },
         {u"format dropped"_s}},
        {"a marker double-clicked on a report that may not be edited",
         [&] {
             grid.SetMayEdit(false);
             doubleClick(centre(0, 4));
             onCaption();
             key(Qt::Key_F2, {});
             grid.SetMayEdit(true);
         },
         {u"header"_s, u"refused Zeile bearbeiten"_s, u"refused Zelle bearbeiten"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        c.gesture();
        EXPECT_EQ(told.join(u", "_s).toStdString(), c.expected.join(u", "_s).toStdString());
    }
    // a double click makes the data cell current
    doubleClick(centre(4, 5));
    EXPECT_EQ(grid.Col(), 4);
    EXPECT_EQ(grid.Row(), 5);
}

TEST_F(BalanceGridViewTest, AFailingSlotIsShownAsAMessageAndTheViewGoesOn)
{
    Responder().Reset();
    QObject::connect(view, &TBalanceGridView::ColumnEditRequested,
                     [](int) { throw EConvertError(u"Die Spalte ist defekt."_s); });
    doubleClick(centre(3, 0) - QPoint(0, 2));
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages.front().text, u"Die Spalte ist defekt."_s);
    EXPECT_EQ(Responder().messages.front().type, mtError);
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(view->GetZoom(), 1.1, 1e-9);
}

TEST_F(BalanceGridViewTest, ANoteShowsAsAHintBesideItsCell)
{
    QString note;
    while (note.size() < 100 * 1024)
        note += u"Anmerkung zur Abgrenzung\n"_s;
    grid.SetNote(3, 4, note);
    hover(centre(3, 4));
    EXPECT_EQ(view->HintText(), NoteHintText(note));
    const QRect cell = rect(3, 4);
    EXPECT_EQ(view->HintPos(),
              port()->mapToGlobal(QPoint(cell.left() + cell.width() + 5, cell.top())));
    EXPECT_TRUE(QToolTip::isVisible());
    hover(centre(3, 6));
    EXPECT_TRUE(view->HintText().isEmpty());
}

TEST_F(BalanceGridViewTest, CursorsTellWhatAClickWouldDo)
{
    hover(centre(1, 4) - QPoint(40, 0));
    EXPECT_EQ(view->CursorKind(), bcEditString); // the caption column
    hover(centre(2, 4));
    EXPECT_EQ(view->CursorKind(), bcHasData); // a balance cell of an account row
    hover(centre(2, 9));
    EXPECT_EQ(view->CursorKind(), bcShowPie); // a sum row
    hover(centre(7, 4));
    EXPECT_EQ(view->CursorKind(), bcEditString); // a manual column
    hover(centre(3, 0));
    EXPECT_EQ(view->CursorKind(), bcProperties);
    hover(headingRightBorder(3));
    EXPECT_EQ(view->CursorKind(), bcSplitH);
    view->BeginCopyFormat();
    hover(centre(4, 5));
    EXPECT_EQ(view->CursorKind(), bcCopyFormat);
    press(centre(0, 0));
    EXPECT_EQ(view->MouseMode(), 0);
}

namespace {

// The colour of a cell's text as painted: of the pixels that are not the cell's background
// (its most frequent colour), the one farthest from it; and that background.
std::pair<QColor, QColor> textAndBackground(const QImage &image, const QRect &cell)
{
    std::map<QRgb, int> counts;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto &[rgb, n] : counts)
        if (n > most) {
            most = n;
            background = rgb;
        }
    QColor text = QColor::fromRgb(background);
    for (const auto &[rgb, n] : counts)
        if (ContrastRatio(QColor::fromRgb(rgb), QColor::fromRgb(background)) >
            ContrastRatio(text, QColor::fromRgb(background)))
            text = QColor::fromRgb(rgb);
    return {text, QColor::fromRgb(background)};
}

} // namespace

// A value not computed anew stays readable on the selection (a contrast of 4.5 at least)
// and looks other than a current one selected beside it.
TEST_F(BalanceGridViewTest, AnOutdatedValueOnTheSelectionIsReadable)
{
    // the measure: black on white 21, a colour on itself 1
    ASSERT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    ASSERT_NEAR(ContrastRatio(QColor(0x30, 0x8C, 0xC6), QColor(0x30, 0x8C, 0xC6)), 1.0, 0.01);
    MarkExecuted(*grid.GetColObject(2), false);
    ASSERT_FALSE(grid.IsValueCurrent(2, 4));
    ASSERT_TRUE(grid.IsValueCurrent(3, 4));
    ASSERT_FALSE(grid.Cells(2, 4).isEmpty());
    grid.SetCol(4);
    grid.SetRow(4);
    grid.SetSelection(TGridRect{2, 3, 4, 5});
    view->Refresh();
    const QImage image = port()->grab().toImage();
    const auto [outdated, background] = textAndBackground(image, rect(2, 4));
    const auto [current, selected] = textAndBackground(image, rect(3, 4));
    EXPECT_EQ(background, view->palette().color(QPalette::Highlight));
    EXPECT_EQ(selected, background);
    EXPECT_GE(ContrastRatio(outdated, background), 4.5) << outdated.name().toStdString();
    EXPECT_GE(ContrastRatio(outdated, current), 2.0)
        << outdated.name().toStdString() << " beside " << current.name().toStdString();
}

TEST_F(BalanceGridViewTest, TenThousandColumnsDoNotHang)
{
    TBalanceSampleShape shape;
    shape.Rows = 30;
    shape.Cols = 10000;
    shape.Decorations = false;
    build(shape);
    QImage page(port()->size(), QImage::Format_ARGB32_Premultiplied);
    port()->render(&page);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Col(), 10000);
    port()->render(&page);
    press(centre(0, 0));
    release(centre(0, 0));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 10000, 30}));
    key(Qt::Key_Plus, Qt::ControlModifier);
    port()->render(&page);
    EXPECT_NEAR(view->GetZoom(), 1.1, 1e-9);
}

} // namespace
