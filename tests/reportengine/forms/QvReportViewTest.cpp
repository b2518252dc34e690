// The report view driven as a user drives it: real mouse, key and wheel events on the
// widget in a scroll area, the page it paints, the outline of a drag and the inspector.

#include "reportengine/forms/QvReportView.h"

#include "../ReportBuilding.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/QvReportGraphics.h"
#include "reportengine/ReportDataSets.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// One second as a fraction of a day, 1/86400, since the clock given to the report counts in days.
constexpr double kViewSecond = 1.0 / 86400;

// A report with a page header and a detail band holding labels a and b, shown in a scroll area at
// zoom 1. The members are destroyed in reverse order, so area deletes the view while report still
// exists. That order must stay, because the view takes its hooks out of the report when it goes.
class ReportViewTest : public ::testing::Test
{
protected:
    TQvReport report;
    // The report's Clock reads this on every call, so a test moves the time on by changing it.
    double now = 46000;
    QScrollArea area;
    // Owned by area through setWidget. The bands and labels below belong to the report, and after
    // an Undo the tests look them up again instead of using these pointers.
    TQvReportView *view = nullptr;
    TQvReportPageHeaderBand *header = nullptr;
    TQvReportDetailBand *detail = nullptr;
    TQvReportLabel *a = nullptr;
    TQvReportLabel *b = nullptr;

    void SetUp() override
    {
        TestSupport::Responder().Reset();
        RegisterReportClasses();
        report.Clock = [this] { return now; };
        header = AddReportBand<TQvReportPageHeaderBand>(report);
        detail = AddReportBand<TQvReportDetailBand>(report);
        detail->SetHeight(30);
        a = AddLabel(u"A"_s, 10, 2);
        b = AddLabel(u"B"_s, 50, 2);
        area.resize(1000, 1300); // larger than the page at zoom 1
        view = new TQvReportView(&report, &area);
        area.setWidget(view);
        area.show();
        // Painting and focus need a window that is really on screen, so nothing further runs if it
        // isn't exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        Grab(); // the bands learn where they lie
        // Building the report counts as a change. Clearing the flag here lets a test read
        // Modified() as the result of its own actions.
        report.SetModified(false);
        // Puts three seconds on the report's clock between building it and a test's first action.
        now += 3 * kViewSecond;
    }

    TQvReportLabel *AddLabel(const QString &caption, double left, double top)
    {
        return AddReportLabel(detail, caption, left, top);
    }

    // Renders the widget through its own paint code. This also has effects: the bands' LastLeft
    // and LastTop, which In() needs, come from painting.
    QImage Grab() { return view->grab().toImage(); }

    // Zoom is a divisor, so a larger value gives a smaller page. At 96 dpi there are 3.78 pixels
    // to the millimetre at zoom 1 and 3.44 at zoom 1.1.
    double PxPerMM() const { return view->logicalDpiX() / 25.4 / report.Zoom(); }
    // Page millimetres to the nearest widget pixel: at 96 dpi, 10 mm are 37.8 and become 38.
    QPoint Px(double xmm, double ymm) const
    {
        return QPoint(int(std::lround(xmm * PxPerMM())), int(std::lround(ymm * PxPerMM())));
    }
    // A point within the element, by default 3 mm right of and 2 mm below its corner, well inside
    // a label of 20 x 5. The band's position is the one of the last paint, so the view must have
    // been painted after the bands last moved. With dx and dy at 0 it gives the corner itself.
    QPoint In(const TQvReportListItem *e, double dx = 3, double dy = 2) const
    {
        return Px(detail->LastLeft + e->Left() + dx, detail->LastTop + e->Top() + dy);
    }

    void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mousePress(view, Qt::LeftButton, m, p);
    }
    void Release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseRelease(view, Qt::LeftButton, m, p);
    }
    // QTest moves carry no modifiers: the event is built here.
    void Move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // A move is caused by no button, but the left one is reported as held. Without that the
        // view would see a hover and not a drag.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)),
                          Qt::NoButton, Qt::LeftButton, m);
        QApplication::sendEvent(view, &event);
    }
    // The modifiers of the press are separate from those of the moves and the release, because
    // Ctrl and Shift mean something else once the drag is under way. The move comes in two steps,
    // halfway and to the end.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers down = Qt::NoModifier,
              Qt::KeyboardModifiers up = Qt::NoModifier)
    {
        Press(from, down);
        Move((from + to) / 2, up);
        Move(to, up);
        Release(to, up);
    }
    // The delta is in eighths of a degree, 120 to a notch; negative values turn the wheel towards
    // the user.
    void Wheel(int delta, Qt::KeyboardModifiers m)
    {
        const QPointF p(50, 50);
        QWheelEvent event(p, view->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, m,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }

    // Dark pixels on the vertical lines x - 1 to x + 1 from y0 to y1.
    static int DarkPixels(const QImage &image, int x, int y0, int y1)
    {
        int dark = 0;
        // Three columns are read, so a line that rounding put one pixel to either side is still
        // found.
        for (int column = x - 1; column <= x + 1; ++column)
            for (int y = y0; y <= y1; ++y)
                if (qGray(image.pixel(column, y)) < 100)
                    ++dark;
        return dark;
    }
};

} // namespace

TEST_F(ReportViewTest, SizesItselfFromThePageAndZoomAndIsCentred)
{
    const int dpi = view->logicalDpiX();
    // An A4 page at zoom 1: at 96 dpi, 210 mm give 794 pixels and 297 mm give 1123. Both fit into
    // the area of 1000 x 1300, so the view can be centred in it.
    EXPECT_EQ(view->width(), int(std::lround(210 / 25.4 * dpi)));
    EXPECT_EQ(view->height(), int(std::lround(297 / 25.4 * view->logicalDpiY())));
    EXPECT_EQ(view->x(), (area.viewport()->width() - view->width()) / 2);

    Wheel(-120, Qt::ControlModifier); // wheel down: smaller
    EXPECT_DOUBLE_EQ(report.Zoom(), 1.1);
    // One notch divides the width by 1.1: 793.7 pixels become 722 at 96 dpi. The expected value is
    // computed from the millimetres and not from the rounded 794.
    EXPECT_EQ(view->width(), int(std::lround(210 / 25.4 * dpi / 1.1)));
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(report.Zoom(), 1);
    EXPECT_EQ(view->width(), int(std::lround(210 / 25.4 * dpi)));

    // The page turned to landscape width. At 96 dpi the widget grows to 1123 pixels, more than the
    // area is wide.
    report.SetWidthMM(297);
    report.Resize();
    EXPECT_EQ(view->width(), int(std::lround(297 / 25.4 * dpi)));
}

TEST_F(ReportViewTest, PaintsThePageWithItsBands)
{
    const QImage image = Grab();
    // The pixel reads below need an image of the expected size, so the test stops here if it
    // differs.
    ASSERT_EQ(image.size(), view->size() * view->devicePixelRatio());
    // white paper inside, the page frame black at the edge
    EXPECT_EQ(image.pixel(Px(105, 5)), qRgb(255, 255, 255));
    EXPECT_LT(qGray(image.pixel(0, 50)), 100);
    EXPECT_GT(detail->LastTop, 10) << "the design view placed the detail band below the header";
}

TEST_F(ReportViewTest, CtrlClickThenDragMovesAllSelected)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(a));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, In(b));
    ASSERT_TRUE(a->Selected());
    ASSERT_TRUE(b->Selected());
    // The press is plain and hits a label that is already selected; this must keep b in the
    // selection, or b would stay behind. At 96 dpi the pointer goes 38 by 19 pixels, which is
    // 10.05 by 5.03 mm, so the even results below rest on the view rounding the position.
    Drag(In(a), In(a) + Px(10, 5));
    EXPECT_DOUBLE_EQ(a->Left(), 20);
    EXPECT_DOUBLE_EQ(b->Left(), 60);
    EXPECT_DOUBLE_EQ(a->Top(), 7);
    EXPECT_DOUBLE_EQ(b->Top(), 7);
    EXPECT_FALSE(report.Dragging());

    // A single Undo has to take back the move of both labels.
    report.Undo();
    // The test gave the band no name; this is the one the report made up for it.
    TQvReportBand *band = report.BandList().ItemByName(u"Detailband 1"_s);
    EXPECT_DOUBLE_EQ(band->Elements().Items(0)->Left(), 10);
    EXPECT_DOUBLE_EQ(band->Elements().Items(1)->Left(), 50);
}

TEST_F(ReportViewTest, CtrlOnReleaseKeepsTheLargerAxis)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(a));
    // Ctrl is held from the first move on and not at the press, where it would act on the
    // selection. Of 12 mm across and 4 mm down the larger counts: Left goes from 10 to 22 and Top
    // stays at 2.
    Drag(In(a), In(a) + Px(12, 4), Qt::NoModifier, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(a->Left(), 22);
    EXPECT_DOUBLE_EQ(a->Top(), 2);
    report.Undo();
    EXPECT_DOUBLE_EQ(report.BandList().ItemByName(u"Detailband 1"_s)->Elements().Items(0)->Left(),
                     10);
}

TEST_F(ReportViewTest, TheDragOutlineIsPaintedAndGoesWithTheDrop)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(a));
    // Label a at 10, 2 would land at 50, 14, which is below the row of b, so b's own pixels can't
    // be taken for the outline.
    const QPoint offset = Px(40, 12);
    // the outline's left edge at the offset lies on empty paper before the drag
    const int x = In(a, 0, 0).x() + offset.x();
    // Three pixels are left out at the top and at the bottom, so the outline's horizontal edges
    // don't count.
    const int y0 = In(a, 0, 0).y() + offset.y() + 3;
    const int y1 = In(a, 0, 5).y() + offset.y() - 3;
    ASSERT_EQ(DarkPixels(Grab(), x, y0, y1), 0);

    // Press and moves are sent one by one here, as the outline has to be looked at while the
    // button is still down.
    Press(In(a));
    Move(In(a) + offset);
    EXPECT_GT(DarkPixels(Grab(), x, y0, y1), 0) << "the dotted outline is drawn";
    // Forty pixels are about 10.6 mm at 96 dpi, more than the label's height of 5 mm, so the moved
    // outline no longer touches the strip being read.
    Move(In(a) + offset + QPoint(0, 40));
    EXPECT_EQ(DarkPixels(Grab(), x, y0, y1), 0) << "and leaves the place it moved from";
    // The way across is 40 mm and the way down about 22.6 mm, so the lock keeps the horizontal
    // part: Left 10 becomes 50.
    Release(In(a) + offset + QPoint(0, 40), Qt::ControlModifier); // locked: back onto the row
    EXPECT_DOUBLE_EQ(a->Top(), 2);
    EXPECT_DOUBLE_EQ(a->Left(), 50);
}

TEST_F(ReportViewTest, ShiftDragDuplicatesAndUndoTakesTheCopyAway)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(a));
    // Shift during the moves and at the release turns the move into a copy: a stays at Top 2 and
    // the copy lands at 2 + 15 = 17.
    Drag(In(a), In(a) + Px(0, 15), Qt::NoModifier, Qt::ShiftModifier);
    ASSERT_EQ(detail->Elements().Count(), 3);
    // The copy is appended behind the two labels, so its index is 2.
    auto *copy = qobject_cast<TQvReportLabel *>(detail->Elements().Items(2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Caption(), u"A"_s);
    EXPECT_DOUBLE_EQ(copy->Top(), 17);
    EXPECT_DOUBLE_EQ(a->Top(), 2);
    report.Undo();
    EXPECT_EQ(report.BandList().ItemByName(u"Detailband 1"_s)->Elements().Count(), 2);
}

TEST_F(ReportViewTest, AnInheritedElementCannotBeDragged)
{
    // Read-only by inheritance: neither the plain drag nor the copying one with Shift may have an
    // effect.
    a->SetInheritanceLevel(ihReadOnly);
    Drag(In(a), In(a) + Px(20, 5));
    EXPECT_DOUBLE_EQ(a->Left(), 10);
    EXPECT_DOUBLE_EQ(a->Top(), 2);
    Drag(In(a), In(a) + Px(20, 5), Qt::NoModifier, Qt::ShiftModifier);
    EXPECT_EQ(detail->Elements().Count(), 2);
    // Meaningful because SetUp cleared the flag after the report was built.
    EXPECT_FALSE(report.Modified());
}

TEST_F(ReportViewTest, DeleteKeyRemovesTheDetailBandAndKeepsThePageHeader)
{
    // At 150 mm across and 20 mm down the band there is no label, as they end at 70 and 7 mm. The
    // click therefore selects the band itself.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, Px(150, detail->LastTop + 20));
    ASSERT_EQ(report.Selected(), detail);
    // Deleting the band asks first, so the answer has to be queued before the key is sent.
    TestSupport::Responder().answers.append(mrYes);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(report.BandList().Count(), 1);
    EXPECT_EQ(report.BandList().Band(0)->Name(), u"Überschrift 1"_s);
    Grab(); // paints without the band
    report.Undo();
    EXPECT_EQ(report.BandList().Count(), 2);
}

TEST_F(ReportViewTest, KeysAndThePlainWheelReachTheirPlaces)
{
    // Nothing is selected yet: Up lands on the header, and Down then goes on to the band after it.
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(report.Selected(), header);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(report.Selected(), detail);
    Wheel(-120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(report.Zoom(), 1) << "without Ctrl the wheel scrolls";
    QTest::keyClick(view, Qt::Key_F11);
    EXPECT_FALSE(report.DesignMode());
}

TEST_F(ReportViewTest, TheInspectorShowsWhatTheSelectionShares)
{
    // A local panel, gone at the end of the test while the view lives on. The view has to let go
    // of it by itself.
    QWidget panel;
    panel.resize(250, 800);
    view->SetPropertyPanel(&panel);
    EXPECT_EQ(report.Design.PropertyPanel, &panel);
    // The panel is never shown, so isVisible would be false for any label; isVisibleTo asks
    // whether it would appear with the panel. A missing label and a hidden one both count as no
    // caption.
    auto caption = [&panel] {
        auto *label = panel.findChild<QLabel *>(u"PropEdLabelCaption"_s);
        return label && label->isVisibleTo(&panel);
    };

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(a));
    view->EditProperties();
    EXPECT_TRUE(caption());

    // Placed at 100 mm, clear of both labels, so that the click below meets the picture.
    auto picture = std::make_unique<TQvReportGraphic>(&detail->Elements());
    picture->SetLeft(100);
    picture->SetTop(2);
    picture->SetWidth(20);
    picture->SetHeight(10);
    TQvReportListItem *graphic = detail->Elements().Add(std::move(picture));
    // Ctrl adds the picture to the label already selected, so the inspector has to find what the
    // two have in common: the position, but no caption.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, In(graphic));
    ASSERT_TRUE(graphic->Selected());
    view->EditProperties();
    EXPECT_FALSE(caption()) << "a picture has no caption";
    auto left = [&panel] {
        auto *label = panel.findChild<QLabel *>(u"PropEdLabelLeft"_s);
        return label && label->isVisibleTo(&panel);
    };
    EXPECT_TRUE(left());

    // deleting the element the inspector shows takes its editors away first
    QTest::keyClick(view, Qt::Key_Delete);
    // There were three elements before the key: a, b and the picture.
    EXPECT_EQ(detail->Elements().Count(), 2);
    EXPECT_FALSE(left());
}

TEST_F(ReportViewTest, PanelGoneLeavesTheReportWithoutOne)
{
    // On the heap, so that it can be destroyed while the view still refers to it.
    auto *panel = new QWidget;
    view->SetPropertyPanel(panel);
    delete panel;
    EXPECT_EQ(report.Design.PropertyPanel, nullptr);
}

TEST_F(ReportViewTest, DoubleClickOutlinesTheDrillDownEntriesTheHostAccepts)
{
    auto entry = std::make_unique<TQvCoordListItem>();
    entry->ScreenRect = QRect(QPoint(3000, 15000), QPoint(8000, 17000)); // 1/100 mm
    entry->Owner = a;
    QList<TQvCoordListItem *> asked;
    // Stands in for the host: it notes the entry it was asked about and accepts it by returning
    // true.
    report.OnElementDblClick = [&](TQvReport *, TQvCoordListItem *e) {
        asked << e;
        return true;
    };
    report.SetDesignMode(false);
    Grab(); // the print view's paint fills the list anew: the entry is added after it
    // The list owns the entry from here on; the plain pointer is kept to compare with what the
    // host is asked about.
    TQvCoordListItem *added = report.CoordList().Add(std::move(entry));
    // The entry covers 30 to 80 mm across and 150 to 170 mm down, so 50, 160 lies inside and 10,
    // 160 further down lies to its left.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, Px(50, 160));
    EXPECT_TRUE(asked.isEmpty()) << "drill-down is off";

    report.DrillDownEnabled = true;
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, Px(10, 160));
    EXPECT_TRUE(asked.isEmpty()) << "outside the entry";
    EXPECT_TRUE(view->DrillDownOutlines().isEmpty());
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, Px(50, 160));
    ASSERT_EQ(asked, QList<TQvCoordListItem *>{added});
    ASSERT_EQ(view->DrillDownOutlines().size(), 1);
    const QRect r = view->DrillDownOutlines().first();
    // The outline is in widget pixels: 3000 hundredths are 30 mm, which is pixel 113 at 96 dpi.
    EXPECT_EQ(r.left(), Px(30, 150).x());
    EXPECT_EQ(r.top(), Px(30, 150).y());
}

TEST_F(ReportViewTest, FieldChoicesOfferTheBandsFieldsThenTheOtherOpenDatasets)
{
    TReportDataSets sets;
    TMemDataSet own, other, closed;
    own.AddField(u"Konto"_s, ftString, 10);
    own.AddField(u"Betrag"_s, ftFloat);
    // A field that isn't visible must not turn up among the choices.
    own.AddField(u"Intern"_s, ftString, 10).SetVisible(false);
    other.AddField(u"Ort"_s, ftString, 20);
    closed.AddField(u"Plz"_s, ftString, 5);
    own.Open();
    other.Open();
    sets.Register(&own, u"qryBelege"_s);
    sets.Register(&other, u"qryKunden"_s);
    // Registered but not opened, so its field isn't offered either.
    sets.Register(&closed, u"qryPost"_s);
    report.DataSets = &sets;
    detail->SetDataSetName(u"qryBelege"_s);

    auto created = std::make_unique<TQvReportField>(&detail->Elements());
    created->SetWidth(20);
    created->SetHeight(5);
    created->SetLeft(100);
    created->SetTop(10);
    created->SetFieldName(u"qryKunden.Ort"_s);
    TQvReportListItem *field = detail->Elements().Add(std::move(created));
    QWidget panel;
    panel.resize(250, 800);
    view->SetPropertyPanel(&panel);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, In(field));
    ASSERT_EQ(report.Selected(), field);
    view->EditProperties();

    auto *combo = panel.findChild<QComboBox *>(u"PropEdComboBoxFieldName"_s);
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // The band's own fields come sorted and without a prefix, though Konto was added first. Then
    // come the entry for no field and the other open dataset's field with its dataset's name in
    // front.
    EXPECT_EQ(items, (QStringList{u"Betrag"_s, u"Konto"_s, u"<keines>"_s, u"qryKunden.Ort"_s}));
    EXPECT_EQ(combo->currentText(), u"qryKunden.Ort"_s);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(qobject_cast<TQvReportField *>(field)->FieldName(), u"qryKunden.Ort"_s)
        << "building the choices writes nothing";
}

TEST_F(ReportViewTest, InAPlainParentItCentresItselfAndFollowsTheParentsSize)
{
    TQvReport other;
    QWidget parent;
    parent.resize(1200, 1400);
    auto *plain = new TQvReportView(&other, &parent);
    // At 96 dpi this is (1200 - 794) / 2 = 203.
    EXPECT_EQ(plain->x(), (1200 - plain->width()) / 2);
    EXPECT_EQ(plain->y(), (1400 - plain->height()) / 2);
    parent.resize(500, 1400); // narrower than the page: at the left edge
    // The parent is never shown, and Qt holds back the resize event of a hidden widget, so it is
    // sent by hand.
    QResizeEvent resized(parent.size(), QSize(1200, 1400));
    QApplication::sendEvent(&parent, &resized);
    // Centring would give a negative position here, as the page is wider than 500 pixels. The
    // height still has room, so the vertical centring stays.
    EXPECT_EQ(plain->x(), 0);
    EXPECT_EQ(plain->y(), (1400 - plain->height()) / 2);
    // Deleted before the report it shows, so that the report's hooks can be looked at afterwards.
    delete plain;
    EXPECT_FALSE(bool(other.OnInvalidate)) << "the view takes its hooks back";
    EXPECT_FALSE(bool(other.OnResize));
}

TEST_F(ReportViewTest, SwitchingTheViewModeGivesItTheFocus)
{
    auto *other = new QWidget(&area);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    // Asks for the focus within the window, which doesn't depend on the desktop making the window
    // active.
    ASSERT_EQ(area.focusWidget(), other);
    report.SetDesignMode(false);
    EXPECT_EQ(area.focusWidget(), view);
    other->setFocus();
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(area.focusWidget(), view) << "any mouse button takes the focus";
}
