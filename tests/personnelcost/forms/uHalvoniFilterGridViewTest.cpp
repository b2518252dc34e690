/*
 * Drives a filter grid view with synthetic mouse and key events and checks the resulting edits,
 * selection, cursor shape and painted colour. Each test starts from a fresh fixture with two bound
 * columns and three rows, shown on screen before any event is sent. Edits reach the test through
 * callbacks assigned on the view, and their effect is then read back from the grid model. Model
 * indexes and header sections count from 0, while the grid's own columns and rows and the selected
 * range count from 1.
 */
#include "personnelcost/forms/uHalvoniFilterGridView.h"

#include <QtGui/QImage>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class FilterGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each change object is a temporary that is destroyed at the end of its statement, so one
        // change has ended before the next begins.
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
        grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 2, u"LOHNARTENNUMMER"_s);
        grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
        grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
        grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 2, 1, u"4711"_s,
                          QString());
        view.resize(900, 300);
        view.show();
        // Mouse positions come from the laid-out widget, so the window must be exposed first. A
        // fatal failure here makes the framework skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QPoint sectionCentre(QHeaderView *h, int section) const
    {
        // The viewport position already allows for scrolling, so the point can be sent straight to
        // the header's viewport.
        const int mid = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
        return h->orientation() == Qt::Horizontal ? QPoint(mid, h->height() / 2)
                                                  : QPoint(h->width() / 2, mid);
    }
    void pressSection(QHeaderView *h, int section, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(h->viewport(), Qt::LeftButton, mods, sectionCentre(h, section));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, mods, sectionCentre(h, section));
    }

    // The tester and the view both point to the grid, so it must be declared first: members are
    // destroyed in reverse order and the grid has to outlive them. The tester is attached before
    // SetUp runs, so it also watches the setup changes and aborts on a model inconsistency.
    TFilterGrid grid;
    QAbstractItemModelTester tester{&grid, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TFilterGridView view{&grid};
};

} // namespace

TEST_F(FilterGridViewTest, DoubleClickOnAHeaderEditsTheColumnsField)
{
    QList<std::pair<int, QString>> asked;
    view.OnEditColumnField = [&](int col, const QString &field,
                                 const QPoint &) -> std::optional<QString> {
        asked.append({col, field});
        // An empty optional stands for a cancelled edit; only grid column 3 receives a new field.
        return col == 3 ? std::optional<QString>(u"PERSONALNUMMER"_s) : std::nullopt;
    };
    QHeaderView *h = view.horizontalHeader();
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, sectionCentre(h, 1));
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, sectionCentre(h, 2));
    // Stops the test here on a wrong count, because the next lines index into the list.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], std::make_pair(2, u"LOHNARTENNUMMER"_s));
    EXPECT_EQ(asked[1], std::make_pair(3, QString()));
    EXPECT_EQ(grid.FieldNames()[2], u"PERSONALNUMMER"_s);
    // Three bound columns times three rows give nine definitions.
    EXPECT_EQ(grid.FilterDefs().Count(), 9);
    EXPECT_EQ(grid.FieldNames()[1], u"LOHNARTENNUMMER"_s); // cancelled: unchanged
}

TEST_F(FilterGridViewTest, DoubleClickAndEnterEditTheCondition)
{
    int calls = 0;
    view.OnEditCondition = [&](TFilterDefListItem &cell, const QPoint &) {
        ++calls;
        EXPECT_EQ(cell.DataField, u"KOSTENSTELLE"_s);
        cell.Operation = 0;
        cell.FromValue = u"1"_s;
        // The call count goes into the upper value, so the cell text shows which call wrote it:
        // "1-1" for the double click, "1-2" for the Return key.
        cell.ToValue = QString::number(calls);
        return true;
    };
    const QRect r = view.visualRect(grid.index(1, 0));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(grid.CellText(1, 2), u"1-1"_s);
    EXPECT_EQ(grid.Row(), 2);

    // An unbound column is not edited.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.visualRect(grid.index(0, 4)).center());
    EXPECT_EQ(calls, 1);

    // Model index (2, 0) is grid column 1, row 3, so the handler's check for the same field still
    // holds.
    view.setCurrentIndex(grid.index(2, 0));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(grid.CellText(1, 3), u"1-2"_s);
}

TEST_F(FilterGridViewTest, HeaderClicksSelectColumnsAndRowsWithShiftJoiningOrRemoving)
{
    QHeaderView *cols = view.horizontalHeader();
    QHeaderView *rows = view.verticalHeader();
    pressSection(cols, 1);
    // The rectangle reads left column, top row, width, height: header section 1 is grid column 2,
    // across all three rows.
    EXPECT_EQ(view.SelectedRange(), QRect(2, 1, 1, 3));
    pressSection(cols, 3, Qt::ShiftModifier); // joined into the smallest rectangle
    // Joining columns 2 and 4 also takes in column 3, which was not clicked, hence a width of 3.
    EXPECT_EQ(view.SelectedRange(), QRect(2, 1, 3, 3));
    pressSection(cols, 3, Qt::ShiftModifier); // taken away at the edge
    EXPECT_EQ(view.SelectedRange(), QRect(2, 1, 2, 3));
    pressSection(rows, 1, Qt::ShiftModifier); // would leave a hole: unchanged
    EXPECT_EQ(view.SelectedRange(), QRect(2, 1, 2, 3));
    pressSection(rows, 0);
    EXPECT_EQ(view.SelectedRange(), QRect(1, 1, 15, 1));

    auto *corner = view.findChild<QAbstractButton *>();
    // The corner button is found by type alone, so another button child of the view could be
    // picked up instead.
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton);
    EXPECT_EQ(view.SelectedRange(), QRect(1, 1, 15, 3));
}

TEST_F(FilterGridViewTest, DraggingOverHeadersExtendsTheSelection)
{
    QHeaderView *rows = view.verticalHeader();
    QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, sectionCentre(rows, 0));
    // A move event names no button of its own; the held left button goes in the buttons state,
    // which marks the move as a drag.
    QMouseEvent move(QEvent::MouseMove, sectionCentre(rows, 2),
                     rows->viewport()->mapToGlobal(sectionCentre(rows, 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows->viewport(), &move);
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, sectionCentre(rows, 2));
    EXPECT_EQ(view.SelectedRange(), QRect(1, 1, 15, 3));
}

TEST_F(FilterGridViewTest, CursorAndPainting)
{
    const QPoint bound = view.visualRect(grid.index(0, 0)).center();
    QTest::mouseMove(view.viewport(), bound);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(view.viewport(), view.visualRect(grid.index(0, 3)).center());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);

    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The unbound fourth column is grey.
    const QPoint grey = view.viewport()->mapTo(&view, view.visualRect(grid.index(0, 3)).center());
    // The grabbed image is in device pixels, so the logical point is scaled: at a ratio of 2,
    // (100, 50) is read at (200, 100).
    EXPECT_EQ(image.pixelColor(grey * image.devicePixelRatio()), QColor(Qt::lightGray));
}
