// The data list view's keys, mouse, header and painting: type-ahead search by column
// type and its restart after a pause, the key events, cell clicks and the picture click,
// columns under a point, header sizing and locked columns, tooltips, scrolling and the
// watermark. Real key and mouse events, offscreen.
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/FormatSettings.h"
#include "tests/ui/DBListViewTestRows.h"
#include "ui/DBListViewPreload.h"
#include "ui/KeyState.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace ListViewTest;

namespace {

// The list's clock, moved by the tests.
struct FakeClock
{
    qint64 now = 5'000'000;
    // The list keeps a function that refers to this object, so the clock must stay in scope while
    // keys are sent, and a change of now counts from the next key on. The unit is the millisecond:
    // 3000 stands for three seconds below.
    void attach(TDBListViewPreload &list)
    {
        list.SetTickSource([this] { return now; });
    }
};

// Keys up again after a test that held one.
struct SideKeys
{
    // Which side's Ctrl is held is kept outside the list. Resetting before and after means that a
    // case neither inherits a held key nor leaves one behind, even if an assertion ends it early.
    SideKeys() { ResetSideKeys(); }
    ~SideKeys() { ResetSideKeys(); }
};

class DBListViewKeysTest : public testing::TestWithParam<bool>
{
protected:
    bool cached() const { return GetParam(); }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Type-ahead

TEST_P(DBListViewKeysTest, TypeAheadFindsTheRowByTheSortColumnsType)
{
    // For text, the search stops at the first row that begins with the typed characters or sorts
    // after them. In the first case it takes that row, in the second the row before it. Numeric
    // columns take the smallest amount not below the typed number.
    struct Case
    {
        const char *what;
        int column;
        TSortColType type;
        TSortOrder order;
        QString typed;
        QString found; // NAME of the focused row
    };
    // The rows by name are Adler, Meier, meister, Müller, Zander. MZ matches none, Zander is the
    // first beyond it, so Müller is taken. Typed amounts compare as numbers: 5 finds Meier and 10
    // goes on to Müller, although as text 10 would sort before 5.
    const Case cases[] = {
        {"letters in any case", cName, sctString, soAscending, u"me"_s, u"Meier"_s},
        {"more letters", cName, sctString, soAscending, u"meis"_s, u"meister"_s},
        // no row starts with MZ: the row before the first greater one (Zander)
        {"between two rows", cName, sctString, soAscending, u"mz"_s, u"Müller"_s},
        {"after every row: the last one", cName, sctString, soAscending, u"zz"_s, u"Zander"_s},
        {"descending: the scan starts at the end", cName, sctString, soDescending, u"me"_s,
         u"Meier"_s},
        {"the first amount of at least 5", cBetrag, sctNumeric, soAscending, u"5"_s, u"Meier"_s},
        {"descending: again the smallest amount of at least 5", cBetrag, sctNumeric, soDescending,
         u"5"_s, u"Meier"_s},
        {"two digits", cBetrag, sctNumeric, soAscending, u"10"_s, u"Müller"_s},
        {"telephone digits, blanks left out", cTelefon, sctTelephone, soAscending, u"0171 6"_s,
         u"meister"_s},
        {"telephone: before the first greater number", cTelefon, sctTelephone, soAscending, u"02"_s,
         u"meister"_s},
        // compared as dates: the first of March of this year lies after every row (as a
        // text, "01.03.2024" would start with it)
        {"a date after every row", cDatum, sctDateTime, soAscending, u"01.03"_s, u"Zander"_s},
    };
    for (const Case &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached());
        FakeClock clock;
        clock.attach(h.list);
        h.load(ds);
        h.list.SetSortColumn(c.column);
        h.list.SetSortOrder(c.order);
        ASSERT_EQ(h.list.SortColType(), c.type) << c.what;
        // Typed in steps of 100 ms on the fake clock. Six characters take 600 ms at most, far
        // below the pause that would start a new search.
        for (const QChar ch : c.typed) {
            QTest::keyClicks(&h.list, QString(ch));
            clock.now += 100;
        }
        EXPECT_EQ(str(h.focusedName()), str(c.found)) << c.what;
        EXPECT_EQ(h.list.SelCount(), 1) << c.what;
        EXPECT_TRUE(h.list.RowSelected(h.list.FocusedRow())) << c.what;
        EXPECT_EQ(h.list.SearchString(), c.typed.toUpper()) << c.what;
    }
}

TEST_P(DBListViewKeysTest, APauseOfMoreThanThreeSecondsStartsANewSearch)
{
    const struct
    {
        const char *what;
        qint64 pause;
        QString found;
    } cases[] = {
        {"typed on at once: MEIZ lies before Müller", 100, u"meister"_s},
        {"exactly three seconds still count", 3000, u"meister"_s},
        {"after the pause Z starts from the first row", 3001, u"Zander"_s},
    };
    // The keys of mei share one tick, so the pause runs from the i to the z. Up to 3000 ms the
    // text is MEIZ: Müller is the first row beyond it, hence meister. At 3001 ms it is Z alone and
    // finds Zander.
    for (const auto &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached());
        FakeClock clock;
        clock.attach(h.list);
        h.load(ds);
        h.list.SetSortColumn(cName);
        QTest::keyClicks(&h.list, u"mei"_s);
        clock.now += c.pause;
        QTest::keyClicks(&h.list, u"z"_s);
        EXPECT_EQ(str(h.focusedName()), str(c.found)) << c.what;
    }
}

TEST_P(DBListViewKeysTest, TelephoneSearchTracesEachComparison)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetSortColumn(cTelefon);
    // The trace writes the digits without blanks and 1 where the search stops. 03012345 does not
    // start with 02 but is greater, which also ends the search; 01716000 is smaller and gives 0.
    const QStringList lines = TestSupport::TracedLines([&] { QTest::keyClicks(&h.list, u"02"_s); });
    EXPECT_TRUE(
        TestSupport::AnyLineContains(lines, u"Suchen: [02] Item: [03012345] gefunden = 1"_s))
        << str(lines.join(u'\n'));
    EXPECT_TRUE(
        TestSupport::AnyLineContains(lines, u"Suchen: [02] Item: [01716000] gefunden = 0"_s));
}

TEST_P(DBListViewKeysTest, KeysOtherThanSearchCharacters)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    FakeClock clock;
    clock.attach(h.list);
    h.load(ds);
    h.list.SetSortColumn(cName);
    int enter = 0, escape = 0;
    h.list.OnKey_Enter = [&](TDBListViewPreload &) { ++enter; };
    h.list.OnKey_Escape = [&](TDBListViewPreload &) { ++escape; };

    // Backspace shortens the search and goes no further
    QTest::keyClicks(&h.list, u"mei"_s);
    // mei has put the focus on Meier. Backspace changes just the string, and the shorter ME is not
    // searched for until the next character comes.
    const int focused = h.list.FocusedRow();
    QTest::keyClick(&h.list, Qt::Key_Backspace);
    EXPECT_EQ(h.list.SearchString(), u"ME"_s);
    EXPECT_EQ(h.list.FocusedRow(), focused);
    QTest::keyClicks(&h.list, u"s"_s); // MES: after Meier and meister comes Müller
    EXPECT_EQ(str(h.focusedName()), "meister");

    // Ctrl+A in a single-select list selects nothing more and keeps the search
    QTest::keyClick(&h.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(h.list.SelCount(), 1);
    EXPECT_EQ(h.list.SearchString(), u"MES"_s);
    h.list.SetMultiSelect(true);
    QTest::keyClick(&h.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(h.list.SelCount(), 5);

    // Enter and Escape end the search and tell the host; Enter marks the list modified
    h.list.SetModified(false);
    QTest::keyClick(&h.list, Qt::Key_Return);
    EXPECT_EQ(enter, 1);
    EXPECT_TRUE(h.list.Modified());
    EXPECT_TRUE(h.list.SearchString().isEmpty());
    QTest::keyClicks(&h.list, u"z"_s);
    QTest::keyClick(&h.list, Qt::Key_Escape);
    EXPECT_EQ(escape, 1);
    EXPECT_TRUE(h.list.SearchString().isEmpty());

    // an arrow key moves and leaves the search as it is
    QTest::keyClicks(&h.list, u"a"_s);
    QTest::keyClick(&h.list, Qt::Key_Down);
    EXPECT_EQ(h.list.SearchString(), u"A"_s);
    EXPECT_EQ(str(h.focusedName()), "Meier");
    // another character ends it
    QTest::keyClicks(&h.list, u"{"_s);
    EXPECT_TRUE(h.list.SearchString().isEmpty());
}

// With -1 as sort column the list has no column type to compare by and leaves the characters to
// Qt's item view, which goes to the next row starting with them. The list's own search string
// stays empty.
TEST_P(DBListViewKeysTest, WithoutSortColumnTheViewSearchesItself)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.list.SetSortColumn(-1);
    h.load(ds);
    h.list.SetFocusedRow(0);
    QTest::keyClicks(&h.list, u"z"_s);
    EXPECT_TRUE(h.list.SearchString().isEmpty());
    EXPECT_EQ(str(h.focusedName()), "Zander"); // the view's own search by the first column
}

TEST_P(DBListViewKeysTest, InsertAndDeleteFireWhenReleased)
{
    // X11 key codes of the two Ctrl keys
    constexpr quint32 leftCtrl = 0xffe3, rightCtrl = 0xffe4;
    const struct
    {
        const char *what;
        Qt::Key key;
        quint32 ctrl; // the Ctrl key held (0: none)
        bool useCtrlCVX;
        int inserts, deletes;
    } cases[] = {
        {"Insert", Qt::Key_Insert, 0, true, 1, 0},
        {"Delete", Qt::Key_Delete, 0, true, 0, 1},
        {"left Ctrl+V", Qt::Key_V, leftCtrl, true, 1, 0},
        {"left Ctrl+X", Qt::Key_X, leftCtrl, true, 0, 1},
        {"right Ctrl+V", Qt::Key_V, rightCtrl, true, 0, 0},
        {"right Ctrl+X", Qt::Key_X, rightCtrl, true, 0, 0},
        {"left Ctrl+V without UseCtrl_CVX", Qt::Key_V, leftCtrl, false, 0, 0},
        {"V alone", Qt::Key_V, 0, true, 0, 0},
    };
    for (const auto &c : cases) {
        SideKeys keys;
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached());
        h.load(ds);
        h.list.SetUseCtrl_CVX(c.useCtrlCVX);
        int inserts = 0, deletes = 0;
        h.list.OnKey_Insert = [&](TDBListViewPreload &) { ++inserts; };
        h.list.OnKey_Delete = [&](TDBListViewPreload &) { ++deletes; };
        h.list.SetModified(false);
        // the events as the window system sends them, with the keys' native codes
        const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                              quint32 native) {
            // Both Ctrl keys are Qt::Key_Control to Qt and differ in the native virtual key, the
            // fifth argument, which QTest::keyClick does not set. The other native values stay 0.
            QKeyEvent event(type, key, mods, 0, native, 0);
            QApplication::sendEvent(&h.list, &event);
        };
        // The modifier looks the same for left and right Ctrl. Which of them is down can be
        // learned just from the key event sent before the V or X.
        const Qt::KeyboardModifiers mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        if (c.ctrl)
            send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, c.ctrl);
        send(QEvent::KeyPress, c.key, mods, 0);
        EXPECT_EQ(inserts + deletes, 0) << c.what << ": not yet while the key is down";
        send(QEvent::KeyRelease, c.key, mods, 0);
        if (c.ctrl)
            send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, c.ctrl);
        EXPECT_EQ(inserts, c.inserts) << c.what;
        EXPECT_EQ(deletes, c.deletes) << c.what;
        EXPECT_EQ(h.list.Modified(), c.inserts + c.deletes > 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DBListViewKeysTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(modeName(info.param));
                         });

// ---------------------------------------------------------------------------------------
// Mouse

namespace {

// Columns 100, 50, 0 (hidden), 80 and 0 pixels wide, shown in the order 3, 0, 2, 1, 4.
void reorderedColumns(TDBListViewPreload &list)
{
    // Widths go by column index, the order by position. That gives left edges of 0 for column 3,
    // 80 for column 0, and 180 both for the hidden column 2 and for column 1, with the right end
    // at 230.
    const int widths[] = {100, 50, 0, 80, 0};
    for (int c = 0; c < 5; ++c)
        list.SetColumnWidth(c, widths[c]);
    const TManyIntegers order{3, 0, 2, 1, 4};
    list.SetOrderArray(order);
}

} // namespace

// GetColAt adds the scroll offset and returns a position, in which the hidden column still counts:
// at scroll 60, x 119 is 179 and hits position 1, x 120 is 180 and hits 3, not 2. Outside the
// columns it returns -1.
TEST(DBListViewMouseTest, ColumnUnderAPointCountsDisplayPositions)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false, 150, 200);
    h.load(ds);
    reorderedColumns(h.list);
    // positions: 0 = column 3 (0..79), 1 = column 0 (80..179), 2 = hidden, 3 = column 1
    const struct
    {
        int scroll, x, pos;
    } cases[] = {
        {0, 0, 0},    {0, 79, 0},  {0, 80, 1},  {0, 179, 1},  {0, 180, 3},  {0, 229, 3},
        {0, 230, -1}, {0, -5, -1}, {60, 20, 1}, {60, 119, 1}, {60, 120, 3}, {60, 170, -1},
    };
    for (const auto &c : cases) {
        h.list.horizontalScrollBar()->setValue(c.scroll);
        ASSERT_EQ(h.list.horizontalScrollBar()->value(), c.scroll);
        EXPECT_EQ(h.list.GetColAt(c.x), c.pos) << "scroll " << c.scroll << ", x " << c.x;
    }
}

TEST(DBListViewMouseTest, CellClicksTellThePositionAndTheRow)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    h.load(ds);
    // With the columns out of order, a position and an index can be told apart: position 1 shows
    // column 0, so a handler given the index would record 0 for the first click.
    reorderedColumns(h.list);
    QList<QPoint> clicks, doubles;
    int dblClicks = 0;
    h.list.OnCellClick = [&](TDBListViewPreload &, int col, int row) {
        clicks << QPoint(col, row);
    };
    h.list.OnCellDblClick = [&](TDBListViewPreload &, int col, int row) {
        doubles << QPoint(col, row);
    };
    h.list.OnKey_DblClick = [&](TDBListViewPreload &) { ++dblClicks; };

    h.click(1, 2);
    h.click(3, 4);
    EXPECT_EQ(clicks, (QList<QPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(h.list.FocusedRow(), 4); // the list's own handling ran

    // right of the last column, and below the last row: no cell
    const int y = h.cellAt(0, 1).y();
    // The columns end at 230, so x = 300 lies beside them at the height of row 1, while the second
    // point is under position 0 but below the five rows.
    QTest::mouseClick(h.list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    QTest::mouseClick(h.list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 200));
    EXPECT_EQ(clicks.size(), 2);

    QTest::mouseDClick(h.list.viewport(), Qt::LeftButton, Qt::NoModifier, h.cellAt(0, 3));
    EXPECT_EQ(doubles, QList<QPoint>{QPoint(0, 3)});
    EXPECT_EQ(dblClicks, 1);
    QTest::mouseDClick(h.list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    EXPECT_EQ(doubles.size(), 1);
    EXPECT_EQ(dblClicks, 2); // the key event fires for any double click
}

TEST(DBListViewMouseTest, ClickOnARowsPicture)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    TImageList images(16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(red);
    h.list.SetSmallImages(&images);
    h.load(ds);
    QList<int> clicked;
    h.list.OnIconClick = [&](TDBListViewPreload &, TListItem &item) { clicked << item.Index(); };
    // -99 marks that the handler has not run. The list offers 10 through the reference, and what
    // the host leaves in it decides the cursor: untouched it gives a bitmap, -21 the pointing
    // hand.
    int smartCursor = -99;
    h.list.OnSmartCursor = [&](TDBListViewPreload &, TListItem &, int, int, int &cursor) {
        smartCursor = cursor;
    };

    const int left = h.list.columnViewportPosition(0);
    const auto rowY = [&](int row) { return h.cellAt(0, row).y(); };
    // the cursor over the picture, as the host wants it (mouse moves without keys)
    QTest::mouseMove(h.list.viewport(), QPoint(left + 4, rowY(1)));
    EXPECT_EQ(smartCursor, 10);
    EXPECT_TRUE(h.list.viewport()->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(h.list.viewport()->cursor().shape(), Qt::BitmapCursor);
    h.list.OnSmartCursor = [](TDBListViewPreload &, TListItem &, int, int, int &cursor) {
        cursor = -21; // the hand
    };
    QTest::mouseMove(h.list.viewport(), QPoint(left + 5, rowY(1)));
    EXPECT_EQ(h.list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(h.list.viewport(), QPoint(left + 60, rowY(1)));
    // Off the picture the viewport gives up its own cursor. Qt sets WA_SetCursor while a widget
    // has one, so the cleared attribute shows that nothing is left over.
    EXPECT_FALSE(h.list.viewport()->testAttribute(Qt::WA_SetCursor));

    // The picture is 16 pixels wide and half a picture is 8, so the hit area ends at 24: an x of
    // left + 23 still fires and left + 24 does not.
    const struct
    {
        const char *what;
        int x;
        Qt::KeyboardModifiers modifiers;
        bool fires;
    } cases[] = {
        {"on the picture", left + 4, Qt::NoModifier, true},
        {"half a picture further", left + 23, Qt::NoModifier, true},
        {"beyond it", left + 24, Qt::NoModifier, false},
        {"with Ctrl", left + 4, Qt::ControlModifier, false},
        {"with Shift", left + 4, Qt::ShiftModifier, false},
    };
    for (const auto &c : cases) {
        clicked.clear();
        QTest::mouseClick(h.list.viewport(), Qt::LeftButton, c.modifiers, QPoint(c.x, rowY(2)));
        EXPECT_EQ(std::vector<int>(clicked.begin(), clicked.end()),
                  c.fires ? std::vector<int>{2} : std::vector<int>{})
            << c.what;
    }
}

TEST(DBListViewMouseTest, CheckCountCountsTickedRows)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    h.list.SetCheckboxes(true);
    h.load(ds);
    EXPECT_EQ(h.list.CheckCount(), 0);
    h.list.Item(1)->SetChecked(true);
    // Row 3 is ticked through the model, the way Qt's views do it for a click on a box, row 1
    // through its item. The checks below read each tick by the other way, so both must share one
    // state.
    h.list.model()->setData(h.list.model()->index(3, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(h.list.CheckCount(), 2);
    EXPECT_TRUE(h.list.Item(3)->Checked());
    EXPECT_EQ(h.list.model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

// ---------------------------------------------------------------------------------------
// Header

namespace {

// Drags in the header with the mouse, as the user does: press, move in steps, release.
void dragInHeader(QHeaderView *header, QPoint from, QPoint to)
{
    QWidget *port = header->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 6;
    // Multiplying before dividing lands the last step exactly on the target. For a way of 60 the
    // moves stand at 10, 20 and so on to 60, enough of them for Qt to see a drag.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(port, from + (to - from) * i / steps);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
}

int headerY(QHeaderView *header)
{
    return header->height() / 2;
}

} // namespace

TEST(DBListViewHeaderTest, SizingAColumnTellsTheHostWhileAndAfter)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    THeaderControl sums(&h.list);
    h.list.SetLinkedHeaderControl(&sums);
    h.load(ds);
    h.list.BuildLinkedHeaderSections();
    QList<int> sizing;
    QList<QPair<int, int>> sized;
    h.list.OnHeaderSizing = [&](TDBListViewPreload &, int col, int width) {
        EXPECT_EQ(col, 1);
        sizing << width;
    };
    h.list.OnHeaderSized = [&](TDBListViewPreload &, int col, int width) {
        sized << qMakePair(col, width);
    };
    h.list.SetHeaderModified(false);

    // by code: nothing
    h.list.SetColumnWidth(1, 90);
    // Setting 90 before 100 makes sure of a real change of width, and it leaves the column at 100,
    // from where the drag of 60 leads to 160.
    h.list.SetColumnWidth(1, 100);
    EXPECT_TRUE(sizing.isEmpty());
    EXPECT_FALSE(h.list.HeaderModified());

    QHeaderView *header = h.list.horizontalHeader();
    // The last pixel inside the section. A press so close to its right edge takes hold of the
    // divider and sizes column 1 instead of its neighbour; for a section from 100 that is 100 wide
    // it is 199.
    const int divider = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    dragInHeader(header, QPoint(divider, headerY(header)), QPoint(divider + 60, headerY(header)));
    // The moves of the drag report the width as it grows, and how many reports come is left open.
    // The release gives a single final one.
    EXPECT_GE(sizing.size(), 2);
    EXPECT_EQ(sizing.last(), 160);
    EXPECT_EQ(sized, (QList<QPair<int, int>>{{1, 160}}));
    EXPECT_EQ(h.list.GetColumnWidth(1), 160);
    EXPECT_TRUE(h.list.HeaderModified());
    EXPECT_EQ(sums.SectionWidth(1), 160);
}

TEST(DBListViewHeaderTest, LockedColumnsRefuseADrag)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false, 700);
    h.load(ds);
    h.list.SetHeaderDragDrop(true);
    h.list.SetColumnsLocked(2);
    QList<QPair<int, int>> dragged;
    h.list.OnHeaderDragged = [&](TDBListViewPreload &, int col, int order) {
        dragged << qMakePair(col, order);
    };
    QHeaderView *header = h.list.horizontalHeader();
    const auto centre = [&](int pos) {
        return QPoint(header->sectionViewportPosition(header->logicalIndex(pos)) + 50,
                      headerY(header));
    };
    const auto order = [&] {
        QList<int> o;
        for (int p = 0; p < h.list.ColumnCount(); ++p)
            o << h.list.ColtoOA(p);
        return o;
    };

    const struct
    {
        const char *what;
        int from, to;
        QList<int> order;
        QList<QPair<int, int>> dragged;
    } cases[] = {
        {"column 3 to position 1 would pass the locked ones", 3, 1, {0, 1, 2, 3, 4}, {}},
        {"a locked column stays", 0, 3, {0, 1, 2, 3, 4}, {}},
        {"column 4 to position 2", 4, 2, {0, 1, 4, 2, 3}, {{4, 2}}},
    };
    // The cases share one list. The first two leave the order alone, so the third starts from 0 to
    // 4; a case added behind it would start from its result.
    for (const auto &c : cases) {
        dragged.clear();
        h.list.SetHeaderModified(false);
        // On a drag to the left, QHeaderView drops a section in front of another only if the mouse
        // is left of that one's middle, hence the 30 pixels to the left of the centre.
        dragInHeader(header, centre(c.from), centre(c.to) - QPoint(30, 0));
        EXPECT_EQ(order(), c.order) << c.what;
        using Drags = std::vector<QPair<int, int>>;
        EXPECT_EQ(Drags(dragged.begin(), dragged.end()), Drags(c.dragged.begin(), c.dragged.end()))
            << c.what;
        EXPECT_EQ(h.list.IsColumnDrag(), !c.dragged.isEmpty()) << c.what;
        // Holds for refused drags too: the flag is set although the order is the same.
        // IsColumnDrag tells the two apart.
        EXPECT_TRUE(h.list.HeaderModified()) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Tooltips, scrolling, painting

namespace {

QString toolTipAt(TDBListViewPreload &list, QPoint at)
{
    // the tooltip goes at once (hideText lets it linger)
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"qtooltip_label"_s)
            w->hide();
    // Sent directly, the event is handled before sendEvent returns, so the tooltip can be read at
    // once without waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(DBListViewPaintTest, ToolTipsShowCutOffTextsOrTheHostsText)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    h.load(ds);
    h.list.SetColumnWidth(cName, 30);
    const QPoint cut = h.cellAt(cName, 0);
    const QPoint whole = h.cellAt(cID, 0);
    EXPECT_EQ(toolTipAt(h.list, cut), u"Adler"_s); // sorted by the first column
    EXPECT_EQ(toolTipAt(h.list, whole), QString());

    int asked = 0;
    // The text comes in as the host last left it and not as the cell's text: empty at first
    // although Adler was shown, then Erster Hinweis for the cut cell. So the second tooltip does
    // not contain Adler.
    h.list.SetTooltipText = [&](TDBListViewPreload &, QString &text) {
        text = text.isEmpty() ? u"Erster Hinweis"_s : text + u" und mehr"_s;
        ++asked;
    };
    EXPECT_EQ(toolTipAt(h.list, whole), u"Erster Hinweis"_s);
    EXPECT_EQ(toolTipAt(h.list, cut), u"Erster Hinweis und mehr"_s); // the last one comes in
    h.list.SetToolTips(false);
    EXPECT_EQ(toolTipAt(h.list, cut), QString());
    EXPECT_EQ(asked, 2);
    QToolTip::hideText();
}

TEST(DBListViewPaintTest, HorizontalScrollingTellsTheHostAndMovesTheLinkedHeader)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false, 200);
    THeaderControl sums(&h.list);
    h.list.SetLinkedHeaderControl(&sums);
    h.load(ds);
    QList<QPair<int, int>> scrolled;
    h.list.OnHScroll = [&](TDBListViewPreload &, int code, int pos) {
        scrolled << qMakePair(code, pos);
    };
    QScrollBar *bar = h.list.horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int step = bar->value();
    ASSERT_GT(step, 0);
    // One change of the bar gives two reports with the same position: first the code of the way it
    // moved, 1 for a single step and 4 for a value set directly, then 8.
    EXPECT_EQ(scrolled, (QList<QPair<int, int>>{{1, step}, {8, step}}));
    // The linked header starts at x = 2 and goes left by the scroll offset; for 120 that is -118.
    EXPECT_EQ(sums.x(), 2 - step);
    scrolled.clear();
    bar->setValue(120);
    EXPECT_EQ(scrolled, (QList<QPair<int, int>>{{4, 120}, {8, 120}}));
    EXPECT_EQ(sums.x(), 2 - 120);
    EXPECT_EQ(h.list.Origin().x(), 120);
}

TEST(DBListViewPaintTest, WatermarkLiesGreyBehindTheRows)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false, 500, 300);
    h.load(ds);
    // pixels of the watermark's grey in the middle of the area, and dark ones (the text) in
    // the first row
    const auto count = [&](QRect area, auto wanted) {
        const QImage image = h.list.viewport()->grab().toImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += wanted(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const auto grey = [](const QColor &c) {
        // Equal channels from 105 to 151. dark ends below 60, so a watermark pixel in this range
        // is not counted as text.
        return std::abs(c.red() - 128) < 24 && c.red() == c.green() && c.green() == c.blue();
    };
    const auto dark = [](const QColor &c) { return c.lightness() < 60; };
    const QRect middle(h.list.viewport()->width() / 4, h.list.viewport()->height() / 2 - 20,
                       h.list.viewport()->width() / 2, 40);
    const QRect firstRow(0, 0, 100, h.list.rowHeight(0));
    EXPECT_EQ(count(middle, grey), 0);
    // Counted before the watermark is set. More than 20 dark pixels make sure that there is text
    // to compare; the same number later means that nothing of it was covered.
    const int text = count(firstRow, dark);
    EXPECT_GT(text, 20);
    h.list.SetWatermark(u"ENTWURF"_s);
    EXPECT_GT(count(middle, grey), 150);
    // the rows are painted over it
    EXPECT_EQ(count(firstRow, dark), text);
}
