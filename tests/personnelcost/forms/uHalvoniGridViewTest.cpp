// The worksheet view driven by real mouse and key events over a computed sample report:
// folding, moving a block of columns by its header's lower edge, resizing a selection of
// rows and columns, search, selecting whole columns and rows with Shift, the internal and
// the system clipboard, smart cursors, column editing with previous/next, painting marks.

#include "personnelcost/forms/uHalvoniGridView.h"
#include "personnelcost/forms/HalvoniSampleGrid.h"

#include "../report/HalvoniTestHost.h"

#include "common/TestSupport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniWorksheetCommands.h"

#include <QtCore/QDate>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Rows of the default sample (2 companies x 2 cost centres x 3 wage types):
// 1 column header; 2 company head; 3 centre head; 4-6 values; 7 centre foot; 8 centre head;
// 9-11 values; 12 centre foot; 13 company foot; 14 second company head ... 25 its foot.
// Columns: 1-3 groups, 4 separator line, 5-8 range columns Q1..Q4.
class HalvoniGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override { build({}); }

    void build(const THalvoniSampleShape &shape)
    {
        window.reset();
        BuildHalvoniSampleGrid(grid, source, shape);
        window = std::make_unique<QWidget>();
        new THalvoniGridView(&grid, window.get());
        view = window->findChild<THalvoniGridView *>(u"HalvoniGrid"_s);
        ASSERT_NE(view, nullptr);
        view->setGeometry(0, 0, 900, 600);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        grid.SetCol(5);
        grid.SetRow(4);
    }

    QWidget *port() const { return view->viewport(); }
    QRect rect(int c, int r) const
    {
        const QRect cell = view->CellRect(c, r);
        EXPECT_FALSE(cell.isEmpty()) << "cell " << c << "," << r << " not shown";
        return cell;
    }
    QPoint centre(int c, int r) const { return rect(c, r).center(); }
    // Two pixels above a header's lower edge (the zone that moves a selected column).
    QPoint headerLowerEdge(int c) const
    {
        const QRect h = rect(c, 0);
        return {h.center().x(), h.top() + h.height() - 2};
    }

    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent event(type, QPointF(pos), QPointF(port()->mapToGlobal(pos)), button, buttons,
                          mods);
        QApplication::sendEvent(port(), &event);
    }
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
    }
    void click(const QPoint &pos, Qt::KeyboardModifiers mods = {}) { drag(pos, pos, mods); }
    void hover(const QPoint &pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

    // Height and visibility of every row, to see that an operation changed nothing.
    QList<std::pair<int, bool>> rowState() const
    {
        QList<std::pair<int, bool>> state;
        for (int r = 0; r < grid.RowCount(); ++r) {
            const TPersRowObject *line = grid.GetRowObject(r);
            state.append({grid.RowHeights(r), line ? line->Visible() : true});
        }
        return state;
    }

    THalvoniGrid grid;
    THalvoniSampleSource source;
    std::unique_ptr<QWidget> window;
    THalvoniGridView *view = nullptr;
};

TEST_F(HalvoniGridViewTest, SampleLayout)
{
    ASSERT_EQ(grid.RowCount(), 26);
    ASSERT_EQ(grid.ColCount(), 9);
    EXPECT_EQ(grid.GetRowObject(3)->PanelType(), ptSum);
    EXPECT_EQ(grid.GetRowObject(7)->PanelType(), ptSumPrevious);
    EXPECT_EQ(grid.GetRowObject(7)->PanelLevel(), 1);
    // the calculation summed the centre's three values into its head line
    EXPECT_NEAR(grid.GetCellValue(5, 3),
                grid.GetCellValue(5, 4) + grid.GetCellValue(5, 5) + grid.GetCellValue(5, 6), 0.005);
    EXPECT_GT(grid.GetCellValue(5, 4), 0);
}

// The user's gestures are the view's own signals: a click on a header, a double click on the
// corner and on a report cell.
TEST_F(HalvoniGridViewTest, TheUsersGesturesAreSignalsOfTheView)
{
    QSignalSpy header(view, &THalvoniGridView::HeaderClicked);
    QSignalSpy corner(view, &THalvoniGridView::CornerDoubleClicked);
    QSignalSpy cell(view, &THalvoniGridView::CellDoubleClicked);
    const auto doubleClick = [&](int c, int r) {
        QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(c, r));
    };
    click(centre(6, 0));
    click(centre(0, 5));
    EXPECT_EQ(header.count(), 2);
    click(centre(6, 5));
    EXPECT_EQ(header.count(), 2) << "a report cell is no header";
    doubleClick(0, 0);
    EXPECT_EQ(corner.count(), 1);
    EXPECT_EQ(cell.count(), 0);
    doubleClick(6, 5);
    ASSERT_EQ(cell.count(), 1);
    EXPECT_EQ(cell.at(0), (QVariantList{6, 5}));
    EXPECT_EQ(corner.count(), 1);
}

// The view shows what an operation of the grid changed from the grid's signal alone: taller
// lines set by a worksheet command give the scroll bar a longer way.
TEST_F(HalvoniGridViewTest, TheViewFollowsTheGridsSignals)
{
    const int before = view->verticalScrollBar()->maximum();
    HalvoniCommands::ApplyRowHeightText(grid, {1, 1, grid.ColCount() - 1, grid.RowCount() - 1},
                                        u"20"_s);
    EXPECT_GT(view->verticalScrollBar()->maximum(), before);
}

TEST_F(HalvoniGridViewTest, DoubleClickOnAHeadSumFoldsAndUnfoldsItsGroup)
{
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 5, 40);
    const int below = rect(0, 8).top();
    QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(0, 3));
    const TPersRowObject *head = grid.GetRowObject(3);
    EXPECT_TRUE(head->Collapsed());
    for (int r : {4, 5, 6, 7}) {
        EXPECT_EQ(grid.RowHeights(r), 0) << r;
        EXPECT_FALSE(grid.GetRowObject(r)->Visible()) << r;
        EXPECT_TRUE(view->CellRect(1, r).isEmpty()) << r;
    }
    EXPECT_TRUE(grid.GetRowObject(7)->Collapsed());
    EXPECT_TRUE(grid.GetRowObject(8)->Visible());
    // the next centre follows the folded head directly
    EXPECT_EQ(rect(0, 8).top(), rect(0, 3).top() + rect(0, 3).height());
    EXPECT_LT(rect(0, 8).top(), below);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 3);

    // folding again changes nothing
    const auto folded = rowState();
    view->CollapseGroup(3);
    EXPECT_EQ(rowState(), folded);

    // the down key passes over the folded lines
    grid.SetCol(5);
    grid.SetRow(3);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 8);

    QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(0, 3));
    EXPECT_FALSE(head->Collapsed());
    for (int r : {4, 5, 6}) {
        EXPECT_EQ(grid.RowHeights(r), grid.DefaultRowHeight()) << r;
        EXPECT_TRUE(grid.GetRowObject(r)->Visible()) << r;
    }
    EXPECT_EQ(grid.RowHeights(7), grid.RowHeights(3));
    EXPECT_FALSE(grid.GetRowObject(7)->Collapsed());

    // a value line's header and a company foot do not fold
    const auto unfolded = rowState();
    QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(0, 4));
    QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(0, 13));
    EXPECT_EQ(rowState(), unfolded);
}

TEST_F(HalvoniGridViewTest, FoldingACompanyHidesItsNestedGroupsAndFoot)
{
    view->CollapseGroup(2);
    for (int r = 3; r <= 13; ++r)
        EXPECT_EQ(grid.RowHeights(r), 0) << r;
    EXPECT_TRUE(grid.GetRowObject(3)->Collapsed());
    EXPECT_TRUE(grid.GetRowObject(8)->Collapsed());
    EXPECT_GT(grid.RowHeights(14), 0);
    view->ExpandGroup(2);
    for (int r = 3; r <= 12; ++r)
        EXPECT_EQ(grid.RowHeights(r), grid.DefaultRowHeight()) << r;
    EXPECT_FALSE(grid.GetRowObject(8)->Collapsed());
}

TEST_F(HalvoniGridViewTest, FoldingByLevel)
{
    ASSERT_TRUE(view->CollapseLevel(2));
    for (int r = 2; r < grid.RowCount(); ++r) {
        const TPersRowObject *line = grid.GetRowObject(r);
        const bool hidden = line->PanelLevel() >= 2 ||
                            (line->PanelType() == ptSumPrevious && line->PanelLevel() == 1);
        EXPECT_EQ(grid.RowHeights(r) == 0, hidden) << r;
        EXPECT_EQ(line->Visible(), !hidden) << r;
        EXPECT_EQ(line->Collapsed(), line->PanelLevel() >= 1) << r;
    }
    ASSERT_TRUE(view->ExpandLevel(2));
    for (int r = 2; r < grid.RowCount(); ++r) {
        EXPECT_GT(grid.RowHeights(r), 0) << r;
        EXPECT_FALSE(grid.GetRowObject(r)->Collapsed()) << r;
    }

    // a range column is no group column: the grid's host is told, nothing is folded
    const auto host = THalvoniTestHost::Install(grid);
    const auto before = rowState();
    EXPECT_FALSE(view->CollapseLevel(6));
    EXPECT_EQ(host->Messages,
              (std::vector<THalvoniTestHost::TMessage>{
                  {u"Bitte setzen Sie den Fokus auf eine Gruppierungsspalte."_s, mtInformation}}));
    EXPECT_EQ(rowState(), before);
}

TEST_F(HalvoniGridViewTest, DraggingASelectedColumnBlockByItsLowerEdge)
{
    // select Q3 and Q4 by dragging over their headers
    drag(centre(7, 0), centre(8, 0));
    EXPECT_EQ(grid.Selection(), (TGridRect{7, 1, 8, grid.RowCount() - 1}));
    ASSERT_TRUE(grid.IsWholeColumnSelected(7));
    TPersColObject *q1 = grid.GetColObject(5);
    TPersColObject *q3 = grid.GetColObject(7);
    TPersColObject *q4 = grid.GetColObject(8);
    const QString q3value = grid.Cells(7, 4);
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 8, 120);

    // a release below the header row moves nothing
    drag(headerLowerEdge(7), centre(5, 4));
    EXPECT_EQ(grid.GetColObject(7), q3);
    EXPECT_FALSE(grid.Changed());

    drag(headerLowerEdge(7), centre(5, 0));
    EXPECT_EQ(grid.GetColObject(5), q3);
    EXPECT_EQ(grid.GetColObject(6), q4);
    EXPECT_EQ(grid.GetColObject(7), q1);
    EXPECT_EQ(grid.Cells(5, 4), q3value);
    EXPECT_EQ(grid.ColWidths(6), 120);
    EXPECT_EQ(grid.Cells(6, 0), u"Q4 2024"_s);
    EXPECT_EQ(grid.Selection(), (TGridRect{5, 1, 6, grid.RowCount() - 1}));
    EXPECT_TRUE(grid.Changed());

    // and to the right: the block's last column lands on the release column
    drag(headerLowerEdge(5), centre(8, 0));
    EXPECT_EQ(grid.GetColObject(7), q3);
    EXPECT_EQ(grid.GetColObject(8), q4);

    // a group column cannot be dropped among the data columns
    TPersColObject *centres = grid.GetColObject(2);
    click(centre(2, 0));
    drag(headerLowerEdge(2), centre(6, 0));
    EXPECT_EQ(grid.GetColObject(2), centres);
}

TEST_F(HalvoniGridViewTest, DraggingSelectedLinesByTheirHeadersRightEdge)
{
    drag(centre(0, 4), centre(0, 5));
    TPersRowObject *four = grid.GetRowObject(4);
    TPersRowObject *five = grid.GetRowObject(5);
    TPersRowObject *nine = grid.GetRowObject(9);
    const QRect header = rect(0, 4);
    const QPoint edge(header.left() + header.width() - 2, header.center().y());

    // released over a report cell: nothing moves
    drag(edge, centre(5, 9));
    EXPECT_EQ(grid.GetRowObject(4), four);
    EXPECT_FALSE(grid.Changed());

    drag(edge, centre(0, 9));
    EXPECT_EQ(grid.GetRowObject(8), four);
    EXPECT_EQ(grid.GetRowObject(9), five);
    EXPECT_EQ(grid.GetRowObject(7), nine);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 8, grid.ColCount() - 1, 9}));
    EXPECT_TRUE(grid.Changed());

    // a line that is not wholly selected is not dragged: the press selects it instead
    const QRect other = rect(0, 12);
    drag({other.left() + other.width() - 2, other.center().y()}, centre(0, 2));
    EXPECT_EQ(grid.GetRowObject(8), four);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, grid.ColCount() - 1, 12}));
}

TEST_F(HalvoniGridViewTest, ResizingOneOfFiveSelectedRowsResizesAllFive)
{
    QSignalSpy heightChanged(&grid, &THalvoniGrid::OnRowHeightChanged);
    drag(centre(0, 4), centre(0, 8));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 4, grid.ColCount() - 1, 8}));
    const int untouched = grid.RowHeights(9);

    const QRect six = rect(0, 6);
    const QPoint edge(six.center().x(), six.top() + six.height() - 2);
    drag(edge, edge + QPoint(0, 17));
    const int height = six.height() - 2 + 17;
    for (int r = 4; r <= 8; ++r) {
        EXPECT_EQ(grid.RowHeights(r), height) << r;
        EXPECT_EQ(grid.GetRowObject(r)->Height(), height) << r;
        EXPECT_FALSE(grid.GetRowObject(r)->AutoHeight()) << r;
    }
    EXPECT_EQ(grid.RowHeights(9), untouched);
    EXPECT_TRUE(grid.Changed());
    EXPECT_EQ(heightChanged.count(), 1);

    // back to the default height: the lines follow their automatic height again
    const QRect resized = rect(0, 6);
    const QPoint lower(resized.center().x(), resized.top() + resized.height() - 2);
    drag(lower, QPoint(lower.x(), resized.top() + grid.DefaultRowHeight()));
    for (int r = 4; r <= 8; ++r) {
        EXPECT_EQ(grid.RowHeights(r), grid.DefaultRowHeight()) << r;
        EXPECT_TRUE(grid.GetRowObject(r)->AutoHeight()) << r;
    }
}

TEST_F(HalvoniGridViewTest, ResizingASelectedColumnResizesTheSelection)
{
    QSignalSpy widthChanged(&grid, &THalvoniGrid::OnColWidthChanged);
    drag(centre(5, 0), centre(7, 0));
    const QRect six = rect(6, 0);
    const QPoint edge(six.left() + six.width() - 2, six.center().y());
    drag(edge, edge + QPoint(30, 0));
    const int width = six.width() - 2 + 30;
    for (int c = 5; c <= 7; ++c)
        EXPECT_EQ(grid.ColWidths(c), width) << c;
    EXPECT_EQ(grid.ColWidths(8), 96);
    EXPECT_EQ(widthChanged.count(), 1);

    // a column outside the selection changes alone
    const QRect eight = rect(8, 0);
    const QPoint right(eight.left() + eight.width() - 1, eight.center().y());
    drag(right, right - QPoint(20, 0));
    EXPECT_EQ(grid.ColWidths(8), eight.width() - 1 - 20);
    EXPECT_EQ(grid.ColWidths(7), width);
}

TEST_F(HalvoniGridViewTest, FindWalksTheCellsWithoutWrappingAround)
{
    build({8, 3, 4, 4});
    grid.SetCol(0);
    grid.SetRow(0);
    // from the fixed area the search starts at the first report cell
    ASSERT_TRUE(view->Find(u"hansa"_s, 1));
    const int company = grid.Row();
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Cells(1, company), u"1050 Hansa Handel"_s);
    EXPECT_EQ(grid.GetRowObject(company)->PanelType(), ptSum);
    // the hit lies far below the first page: it was scrolled into view
    EXPECT_GT(company, 60);
    EXPECT_FALSE(view->CellRect(1, company).isEmpty());
    EXPECT_EQ(grid.Selection(), (TGridRect{1, company, 1, company}));

    // forwards again: the company's foot line, then nothing more
    ASSERT_TRUE(view->Find(u"HANSA"_s, 1));
    const int foot = grid.Row();
    EXPECT_EQ(grid.GetRowObject(foot)->PanelType(), ptSumPrevious);
    EXPECT_FALSE(view->Find(u"Hansa"_s, 1));
    EXPECT_EQ(grid.Row(), foot);
    EXPECT_EQ(grid.Col(), 1);

    // backwards finds the head again; other directions do nothing
    ASSERT_TRUE(view->Find(u"hansa"_s, 0));
    EXPECT_EQ(grid.Row(), company);
    EXPECT_FALSE(view->Find(u"hansa"_s, 2));
    EXPECT_EQ(grid.Row(), company);
    EXPECT_FALSE(view->Find(u"nirgendwo"_s, 1));

    // a hit inside folded groups unfolds the outermost one and is shown
    view->CollapseLevel(2);
    view->CollapseGroup(company);
    grid.SetCol(1);
    grid.SetRow(company);
    ASSERT_TRUE(view->Find(u"Überstunden"_s, 1));
    const int wage = grid.Row();
    EXPECT_GT(wage, company);
    EXPECT_GT(grid.RowHeights(wage), 0);
    EXPECT_FALSE(grid.GetRowObject(company)->Collapsed());
    EXPECT_FALSE(view->CellRect(3, wage).isEmpty());
    // lines of other companies stay folded
    EXPECT_EQ(grid.RowHeights(company + 20 + 2), 0);
}

TEST_F(HalvoniGridViewTest, ShiftOnAHeaderJoinsOrTakesOutColumns)
{
    const int last = grid.RowCount() - 1;
    click(centre(5, 0));
    EXPECT_EQ(grid.Selection(), (TGridRect{5, 1, 5, last}));
    struct Step
    {
        int column;
        TGridRect expected;
    };
    const std::vector<Step> steps = {
        {7, {5, 1, 7, last}}, // apart: joined into one block
        {6, {5, 1, 7, last}}, // in the middle: two pieces would remain, the selection stays
        {7, {5, 1, 6, last}}, // at the edge: taken out
        {5, {6, 1, 6, last}}, {6, {6, 1, 6, last}}, // nothing would remain: stays
    };
    for (const Step &step : steps) {
        click(centre(step.column, 0), Qt::ShiftModifier);
        EXPECT_EQ(grid.Selection(), step.expected) << "shift on column " << step.column;
    }
    // the current cell stays inside the selection
    EXPECT_EQ(grid.Col(), 6);

    // rows by their headers, everything by the corner cell
    drag(centre(0, 6), centre(0, 3));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 3, grid.ColCount() - 1, 6}));
    click(centre(0, 0));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, grid.ColCount() - 1, last}));

    // a range of report cells from the current cell
    click(centre(5, 4));
    click(centre(7, 6), Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{5, 4, 7, 6}));
    EXPECT_EQ(grid.Col(), 7);
    EXPECT_EQ(grid.Row(), 6);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{5, 4, 7, 7}));

    // a current cell the host set is where the next range starts
    grid.SetCol(6);
    grid.SetRow(9);
    click(centre(8, 11), Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{6, 9, 8, 11}));
}

TEST_F(HalvoniGridViewTest, DraggingASelectionPastTheBottomScrolls)
{
    build({4, 3, 4, 4});
    ASSERT_EQ(grid.TopRow(), 1);
    ASSERT_TRUE(view->CellRect(5, grid.RowCount() - 1).isEmpty());
    const QPoint below(centre(6, 4).x(), port()->height() + 10);
    mouse(QEvent::MouseButtonPress, centre(5, 4), Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        mouse(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(grid.TopRow(), 6);
    const TGridRect selection = grid.Selection();
    EXPECT_EQ(selection.Left, 5);
    EXPECT_EQ(selection.Top, 4);
    EXPECT_EQ(selection.Right, 6);
    // the selection reaches the line at the bottom of the scrolled page
    EXPECT_FALSE(view->CellRect(6, selection.Bottom).isEmpty());
    EXPECT_TRUE(view->CellRect(6, selection.Bottom + 1).isEmpty());
    EXPECT_EQ(grid.Row(), selection.Bottom);
}

TEST_F(HalvoniGridViewTest, KeysAndTheWheelScrollPastFoldedLines)
{
    build({4, 3, 4, 4});
    click(centre(5, 4));
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Col(), grid.ColCount() - 1);
    EXPECT_EQ(grid.Row(), grid.RowCount() - 1);
    EXPECT_GT(grid.TopRow(), 1);
    EXPECT_FALSE(view->CellRect(grid.Col(), grid.Row()).isEmpty());
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.TopRow(), 1);

    // the first cost centre folded (its four wage types and its foot, lines 4-8): a wheel
    // step of three lines from the top lands on the next centre's head
    view->CollapseGroup(3);
    const QPoint at = centre(6, 2);
    QWheelEvent wheel(QPointF(at), QPointF(port()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port(), &wheel);
    EXPECT_EQ(grid.TopRow(), 9);
    EXPECT_EQ(grid.GetRowObject(9)->PanelType(), ptSum);
    EXPECT_EQ(rect(1, 9).top(), rect(1, 0).top() + rect(1, 0).height());
}

TEST_F(HalvoniGridViewTest, RowsGoThroughTheInternalClipboard)
{
    drag(centre(0, 4), centre(0, 5));
    grid.GetRowObject(5)->SetCaption(u"Zweite"_s);
    const int children = int(grid.children().size());
    grid.CopyToClipboard();
    EXPECT_TRUE(grid.ClipBrdHasData());
    // the copies are no lines of the grid
    EXPECT_EQ(int(grid.children().size()), children);

    click(centre(5, 9));
    const int rows = grid.RowCount();
    TPersRowObject *former = grid.GetRowObject(9);
    grid.PasteFromClipboard(THalvoniGridChange(grid, u"Zeilen einfügen").Write());
    ASSERT_EQ(grid.RowCount(), rows + 2);
    EXPECT_EQ(grid.GetRowObject(11), former);
    EXPECT_EQ(grid.GetRowObject(9)->PanelType(), ptValue);
    EXPECT_EQ(grid.GetRowObject(9)->PanelLevel(), 2);
    EXPECT_EQ(grid.GetRowObject(10)->Caption(), u"Zweite"_s);
    EXPECT_NE(grid.GetRowObject(10), grid.GetRowObject(5));
    EXPECT_EQ(grid.RowHeights(10), grid.GetRowObject(10)->Height());
    EXPECT_TRUE(grid.Changed());
    // the copies stay for another paste; rows are never pasted as columns
    grid.PasteFromClipboard(THalvoniGridChange(grid, u"Zeilen einfügen").Write());
    EXPECT_EQ(grid.RowCount(), rows + 4);
    const int cols = grid.ColCount();
    grid.PasteColumnFromClipboard(THalvoniGridChange(grid, u"Spalte einfügen").Write());
    EXPECT_EQ(grid.ColCount(), cols);
}

TEST_F(HalvoniGridViewTest, AColumnGoesThroughBothClipboards)
{
    // a calculation column refers to a column by the name a new range column starts with
    const QString year = QString::number(QDate::currentDate().year());
    grid.GetColObject(5)->TakeColumnName(year);
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), grid.ColCount() + 1);
    auto ownedCalc = std::make_unique<TPersColObjCalc>(&grid);
    auto *calc = ownedCalc.get();
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), grid.ColCount() - 1,
                      std::move(ownedCalc));
    calc->SetColumn1(year);
    calc->SetColumn2(u"Q4 2024"_s);

    drag(centre(6, 0), centre(8, 0));
    grid.CopyColumnToClipboard();
    // only the leftmost of the three columns, with all its texts
    const QStringList fields = TestSupport::ClipboardText().split(u'\t');
    ASSERT_EQ(fields.size(), grid.RowCount() + 1);
    EXPECT_EQ(fields.first(), u"Q2 2024"_s);
    EXPECT_EQ(fields.at(4), grid.Cells(6, 4));
    EXPECT_EQ(fields.at(13), grid.Cells(6, 13));
    EXPECT_FALSE(fields.at(4).isEmpty());
    EXPECT_EQ(fields.last(), u"\r\n"_s);
    // copying told no column of a rename
    EXPECT_EQ(calc->Column1(), year);

    click(centre(5, 4));
    const int cols = grid.ColCount();
    grid.PasteColumnFromClipboard(THalvoniGridChange(grid, u"Spalte einfügen").Write());
    ASSERT_EQ(grid.ColCount(), cols + 1);
    const auto *pasted = qobject_cast<TPersColObjRange *>(grid.GetColObject(5));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->PeriodFrom(), 202404);
    EXPECT_EQ(pasted->PeriodTo(), 202406);
    EXPECT_EQ(pasted->Caption(), u"Q2 2024"_s);
    // the copy has a name of its own; the original and the references keep theirs
    EXPECT_NE(pasted->ColumnName(), u"Q2 2024"_s);
    EXPECT_EQ(grid.Cells(5, 0), pasted->ColumnName());
    EXPECT_EQ(grid.GetColObject(7)->ColumnName(), u"Q2 2024"_s);
    EXPECT_EQ(calc->Column1(), year);
    EXPECT_EQ(calc->Column2(), u"Q4 2024"_s);
    // a column copy is not pasted as rows
    const int rows = grid.RowCount();
    grid.PasteFromClipboard(THalvoniGridChange(grid, u"Zeilen einfügen").Write());
    EXPECT_EQ(grid.RowCount(), rows);
}

TEST_F(HalvoniGridViewTest, TheCursorFollowsTheCellUnderTheMouse)
{
    grid.GetRowObject(5)->SetPwHisIndex(-1);
    struct Case
    {
        int col;
        int row;
        THalvoniCursor expected;
    };
    const std::vector<Case> cases = {
        {0, 0, hcProperties}, {6, 0, hcProperties}, {6, 4, hcHasData},  {6, 5, hcInvalidData},
        {6, 3, hcShowPie},    {6, 7, hcShowPieUp},  {3, 4, hcShowPieH}, {2, 3, hcShowPieH},
        {1, 4, hcDefault},    {4, 4, hcDefault},    {0, 4, hcDefault},
    };
    for (const Case &c : cases) {
        hover(centre(c.col, c.row));
        EXPECT_EQ(view->CursorKind(), c.expected) << c.col << "," << c.row;
    }
    // the lower edge of a wholly selected column's header offers the drag
    click(centre(6, 0));
    hover(headerLowerEdge(6));
    EXPECT_EQ(view->CursorKind(), hcDrag);
    hover(headerLowerEdge(7));
    EXPECT_EQ(view->CursorKind(), hcProperties);
    // the edges of the headers offer resizing
    const QRect header = rect(6, 0);
    hover({header.left() + header.width() - 2, header.center().y()});
    EXPECT_EQ(view->CursorKind(), hcSplitH);
    hover({header.left() + 1, header.center().y()});
    EXPECT_EQ(view->CursorKind(), hcSplitH);
    const QRect line = rect(0, 5);
    hover({line.center().x(), line.top() + line.height() - 2});
    EXPECT_EQ(view->CursorKind(), hcSplitV);
    // without the smart cursor it stays as it is, but for the sizing cursors
    grid.SetSmartCursor(false);
    hover(centre(6, 0));
    EXPECT_EQ(view->CursorKind(), hcDefault);
    hover(centre(6, 4));
    EXPECT_EQ(view->CursorKind(), hcDefault);
    hover({header.left() + header.width() - 2, header.center().y()});
    EXPECT_EQ(view->CursorKind(), hcSplitH);
}

TEST_F(HalvoniGridViewTest, EditingAColumnStepsToTheNextAsTheEditorAsks)
{
    QList<int> edited;
    QList<QPoint> positions;
    THalvoniTestHost::Install(grid)->ColumnEditor = [&](TPersColObject &column, QPoint &pos,
                                                        TNavigation &navigation) {
        edited.append(column.TheCol());
        positions.append(pos);
        if (edited.size() == 1) {
            EXPECT_EQ(navigation, nsPrevious | nsNext);
            column.TakeColumnName(u"Erstes Quartal"_s);
            navigation = nsNext;
            return true;
        }
        return false;
    };
    QSignalSpy columnEdited(view, &THalvoniGridView::ColumnEdited);
    const QPoint header = port()->mapToGlobal(rect(5, 0).topLeft());
    QTest::mouseDClick(port(), Qt::LeftButton, {}, centre(5, 0));
    EXPECT_EQ(edited, (QList<int>{5, 6}));
    EXPECT_EQ(positions.value(0), header);
    // the header shows the new name
    EXPECT_EQ(grid.Cells(5, 0), u"Erstes Quartal"_s);
    EXPECT_TRUE(grid.Changed());
    // the next column was selected as a whole for its editor
    EXPECT_TRUE(grid.IsWholeColumnSelected(6));
    EXPECT_EQ(grid.Col(), 6);
    EXPECT_EQ(columnEdited.count(), 1);

    // the separator line cannot be edited: the step from column 3 goes past it
    EXPECT_EQ(grid.FindEditableColumn(3, 2), 5);
    EXPECT_EQ(grid.FindEditableColumn(5, 1), 3);
    EXPECT_EQ(grid.FindEditableColumn(8, 2), -1);
}

TEST_F(HalvoniGridViewTest, F2EditsTheCellOfAManualLine)
{
    QList<QPoint> cells;
    THalvoniTestHost::Install(grid)->CellEditor = [&](THalvoniGrid &, int ACol, int ARow,
                                                      QString &Text, const QFont *Font) {
        cells.append({ACol, ARow});
        EXPECT_NE(Font, nullptr);
        Text = u"1234,5"_s;
        return true;
    };
    grid.GetRowObject(6)->SetPanelType(ptManual);
    click(centre(6, 6));
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(cells, (QList<QPoint>{{6, 6}}));
    EXPECT_EQ(grid.Cells(6, 6), u"1.234,50"_s);
    EXPECT_TRUE(grid.Changed());

    // a value line is computed: no editor
    grid.SetChanged(false);
    const QString computed = grid.Cells(6, 5);
    click(centre(6, 5));
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(cells.size(), 1);
    EXPECT_EQ(grid.Cells(6, 5), computed);
    EXPECT_FALSE(grid.Changed());
}

TEST_F(HalvoniGridViewTest, ColourAndFontOfTheCurrentLineGoToTheSelectedLines)
{
    drag(centre(0, 4), centre(0, 5));
    click(centre(0, 4), Qt::ShiftModifier); // toggles line 4 off: only line 5 stays
    ASSERT_EQ(grid.Selection(), (TGridRect{1, 5, grid.ColCount() - 1, 5}));
    drag(centre(0, 4), centre(0, 6));
    const QColor current = ColorToQColor(grid.GetRowObject(grid.Row())->Color());
    const int otherFont = FontHeight(grid.GetRowObject(7)->Font());
    QColor offered;
    view->ColorChooser = [&](QColor &color) {
        offered = color;
        color = QColor(0x12, 0x34, 0x56);
        return true;
    };
    view->ChooseRowColor();
    EXPECT_EQ(offered, current);
    for (int r = 4; r <= 6; ++r)
        EXPECT_EQ(grid.GetRowObject(r)->Color(), 0x563412) << r;
    EXPECT_NE(grid.GetRowObject(7)->Color(), 0x563412);

    // a cancelled choice changes nothing
    view->ColorChooser = [](QColor &color) {
        color = Qt::red;
        return false;
    };
    view->ChooseRowColor();
    EXPECT_EQ(grid.GetRowObject(5)->Color(), 0x563412);

    view->FontChooser = [](QFont &font) {
        SetFontHeight(font, -20);
        return true;
    };
    view->ChooseRowFont();
    for (int r = 4; r <= 6; ++r)
        EXPECT_EQ(FontHeight(grid.GetRowObject(r)->Font()), -20) << r;
    EXPECT_EQ(FontHeight(grid.GetRowObject(7)->Font()), otherFont);
    EXPECT_NE(otherFont, -20);
}

TEST_F(HalvoniGridViewTest, SumLineStepping)
{
    grid.SetCol(6);
    grid.SetRow(5);
    view->CollapseGroup(8);
    ASSERT_TRUE(view->GotoSumRow(true));
    EXPECT_EQ(grid.Row(), 7);
    ASSERT_TRUE(view->GotoSumRow(true));
    EXPECT_EQ(grid.Row(), 8);
    // a folded sum line becomes current unfolded
    EXPECT_FALSE(grid.GetRowObject(8)->Collapsed());
    EXPECT_GT(grid.RowHeights(9), 0);
    ASSERT_TRUE(view->GotoSumRow(false));
    EXPECT_EQ(grid.Row(), 7);
    ASSERT_TRUE(view->GotoDataRow(false));
    EXPECT_EQ(grid.Row(), 6);
    // a group column is no data column
    grid.SetCol(3);
    EXPECT_FALSE(view->GotoSumRow(true));
    EXPECT_EQ(grid.Row(), 6);
}

TEST_F(HalvoniGridViewTest, RowHeadersShowTheOutlineBoxOfHeadSums)
{
    // black pixels inside a row header (its button edges left out): the box's minus has
    // five, its plus nine
    const auto marks = [&](int row) {
        const QImage image = port()->grab().toImage();
        const QRect inside = rect(0, row).adjusted(2, 2, -3, -3);
        int black = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                black += image.pixel(x, y) == qRgb(0, 0, 0);
        return black;
    };
    EXPECT_EQ(marks(2), 5);
    EXPECT_EQ(marks(3), 0); // deeper head sums show their box in the group column
    EXPECT_EQ(marks(4), 0);
    view->CollapseGroup(2);
    EXPECT_EQ(marks(2), 9);
    view->ExpandGroup(2);
    // in the table view every head sum has its box in the row header
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), false);
    EXPECT_EQ(marks(3), 5);
    // header lines have a lime row header
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
    const QImage image = port()->grab().toImage();
    const QRect header = rect(0, 1);
    EXPECT_EQ(QColor(image.pixel(header.center())), QColor(0x00, 0xFF, 0x00));
}

TEST_F(HalvoniGridViewTest, HeaderColoursAndFrozenPaneBars)
{
    grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
    grid.GetColObject(6)->SetVisible(false);
    grid.SetFixedCols(4);
    view->Refresh();
    const QImage image = port()->grab().toImage();
    const auto colourAt = [&](const QPoint &p) { return QColor(image.pixel(p)); };
    const QRect margin = rect(1, 0);
    EXPECT_EQ(colourAt({margin.right() - 3, margin.bottom() - 3}), QColor(0x00, 0xFF, 0x00));
    const QRect hidden = rect(6, 0);
    EXPECT_EQ(colourAt({hidden.right() - 3, hidden.bottom() - 3}), QColor(Qt::red));
    const QRect frozen = rect(3, 4);
    EXPECT_EQ(colourAt({frozen.right(), frozen.center().y()}), QColor(0x00, 0x00, 0x80));
    // a column symbol without alpha shows the header through its white pixels
    QImage symbol(16, 16, QImage::Format_RGB32);
    symbol.fill(Qt::white);
    symbol.setPixel(4, 4, qRgb(0, 0, 255));
    grid.ColumnImages[ctRange] = symbol;
    view->Refresh();
    const QImage withSymbol = port()->grab().toImage();
    const QRect q4 = rect(8, 0);
    const QPoint symbolOrigin = q4.topLeft() + QPoint(1, 1) + QPoint(2, 2);
    EXPECT_EQ(QColor(withSymbol.pixel(symbolOrigin + QPoint(4, 4))), QColor(0, 0, 255));
    EXPECT_EQ(QColor(withSymbol.pixel(symbolOrigin + QPoint(8, 8))),
              QColor(withSymbol.pixel(q4.right() - 3, q4.bottom() - 3)));
    EXPECT_NE(QColor(withSymbol.pixel(symbolOrigin + QPoint(8, 8))), QColor(Qt::white));

    // the frozen columns stay while the rest scrolls
    view->setGeometry(0, 0, 450, 600);
    view->ScrollToCell(8, 4);
    EXPECT_GT(grid.LeftCol(), 5);
    EXPECT_TRUE(view->CellRect(5, 4).isEmpty());
    EXPECT_FALSE(view->CellRect(8, 4).isEmpty());
    EXPECT_FALSE(view->CellRect(3, 4).isEmpty());
}

} // namespace
