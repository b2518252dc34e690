// The designer's mouse and key handling on the report document: selection, moving, copying,
// resizing, band order, deleting and the inspector of a multiple selection, each followed by
// an undo that brings the report back.

#include "reportengine/QvReport.h"

#include "ReportBuilding.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/QvReportGraphics.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/utMetaInfo.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The report's clock counts in days, so a second has to be written as a fraction of a day before
// it can be added to now.
constexpr double kDesignerSecond = 1.0 / 86400; // one second in days
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// Page header 10 mm, detail band 30 mm with two labels, page footer 10 mm; painted once in
// the design view at 96 dpi and zoom 1, so the bands know where they lie.
class DesignerTest : public ::testing::Test
{
protected:
    TQvReport report;
    // The time the report sees, in days. It stands still unless a test calls Pause, so whether two
    // changes join into one undo step depends on the test and not on how fast it runs.
    double now = 46000;
    // The raw pointers below are good for the report as SetUp builds it. After an Undo the tests
    // look bands and elements up by name instead of relying on them.
    TQvReportPageHeaderBand *header = nullptr;
    TQvReportDetailBand *detail = nullptr;
    TQvReportPageFooterBand *footer = nullptr;
    TQvReportLabel *a = nullptr;
    TQvReportLabel *b = nullptr;

    void SetUp() override
    {
        TestSupport::Responder().Reset();
        RegisterReportClasses();
        // The clock is replaced before the first band is added, so that changes made while
        // building the report are timed by now as well.
        report.Clock = [this] { return now; };
        header = AddReportBand<TQvReportPageHeaderBand>(report);
        detail = AddReportBand<TQvReportDetailBand>(report);
        detail->SetHeight(30);
        footer = AddReportBand<TQvReportPageFooterBand>(report);
        a = AddReportLabel(detail, u"A"_s, 10, 2);
        b = AddReportLabel(detail, u"B"_s, 50, 2);
        // Painting fills in LastLeft and LastTop, from which In and the tests work out their
        // pixels, so it must come after the last band is added and before the first mouse event.
        Paint();
        // Building the report counts as changing it. The flag is cleared here so that a test can
        // read Modified as the effect of its own actions, and the Pause after it keeps the first
        // action out of the undo step of the building.
        report.SetModified(false);
        Pause();
    }

    void Paint()
    {
        // 900 x 1200 pixels at 96 dpi are about 238 x 317 mm, enough for the points as far down as
        // 300 mm that the tests click on.
        QImage image(900, 1200, QImage::Format_RGB32);
        // 96 dpi are 96 / 0.0254 = 3779.5 dots per metre, rounded to 3780. Px uses the same
        // resolution, so the two have to change together.
        image.setDotsPerMeterX(3780); // 96 dpi
        image.setDotsPerMeterY(3780);
        QPainter painter(&image);
        report.PaintToCanvas(painter);
    }

    // More than the two seconds that join changes into one undo step.
    void Pause() { now += 3 * kDesignerSecond; }

    // A point of the page in mm as a pixel of the view.
    static QPoint Px(double xmm, double ymm)
    {
        // Rounds to whole pixels, so a distance is rarely exact: 10 mm are 37.8 and become 38
        // pixels, which are 10.05 mm. The tests still expect exactly 10 mm of movement, so they
        // also check that the report rounds what it reads from the mouse. The result serves both
        // as a point and as a distance to add to one.
        return QPoint(int(std::lround(xmm * 96 / 25.4)), int(std::lround(ymm * 96 / 25.4)));
    }
    // A point inside an element, dx/dy mm from its top-left corner.
    static QPoint In(const TQvReportListItem *element, const TQvReportBand *band, double dx = 3,
                     double dy = 2)
    {
        // Mixes the band's place from the last Paint with the element's present Left and Top. The
        // point follows an element that was moved, but after a band has moved or changed its
        // height it is right only once Paint has run again.
        return Px(band->LastLeft + element->Left() + dx, band->LastTop + element->Top() + dy);
    }

    void Click(QPoint p, Qt::KeyboardModifiers m = kNone)
    {
        // Press and release fall on the same pixel with no move between them, so this selects or
        // inserts but drags nothing.
        report.MouseDown(p, m);
        report.MouseUp(p, m);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers down = kNone,
              Qt::KeyboardModifiers up = kNone)
    {
        // The keys held at the press and at the release are given separately because they mean
        // different things: Ctrl at the press works on the selection, while Ctrl or Shift at the
        // release decides how the drop is carried out.
        report.MouseDown(from, down);
        report.MouseMove(to, up);
        report.MouseUp(to, up);
    }

    QStringList Captions(const TQvReportBand *band) const
    {
        // Lists labels in the order of the element list, not by their place on the band. Elements
        // of other kinds are left out, so the list can be shorter than Elements().Count().
        QStringList texts;
        for (int i = 0; i < band->Elements().Count(); ++i)
            if (auto *l = qobject_cast<TQvReportLabel *>(band->Elements().Items(i)))
                texts << l->Caption();
        return texts;
    }
    QStringList BandNames() const
    {
        QStringList names;
        for (int i = 0; i < report.BandList().Count(); ++i)
            names << report.BandList().Band(i)->Name();
        return names;
    }
    TQvReportBand *BandNamed(const QString &name) const
    {
        return report.BandList().ItemByName(name);
    }
    TQvReportListItem *Element(const QString &band, const QString &caption) const
    {
        TQvReportBand *owner = BandNamed(band);
        // A band that does not exist ends the loop at once and gives nullptr, like a caption that
        // is not found. If two labels share a caption, as after a Shift drag, the first in the
        // list is returned.
        for (int i = 0; owner && i < owner->Elements().Count(); ++i)
            if (auto *l = qobject_cast<TQvReportLabel *>(owner->Elements().Items(i));
                l && l->Caption() == caption)
                return l;
        return nullptr;
    }
};

} // namespace

TEST_F(DesignerTest, CtrlClickAddsToSelectionAndTheDragMovesAllSelected)
{
    Click(In(a, detail));
    EXPECT_TRUE(a->Selected());
    // The order matters for the check of Selected(): both labels are selected, but the report
    // names the one clicked last.
    Click(In(b, detail), kCtrl);
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_EQ(report.Selected(), b);
    EXPECT_DOUBLE_EQ(b->Left(), 50) << "a Ctrl click only selects";

    // The press comes without Ctrl on a label that is already selected, and this must not reduce
    // the selection to that label, or b would stay behind. The move is 38 x 19 pixels, read as 10
    // x 5 mm: a goes from 10 to 20 and b from 50 to 60.
    Drag(In(a, detail), In(a, detail) + Px(10, 5)); // 10 mm right, 5 mm down
    EXPECT_DOUBLE_EQ(a->Left(), 20);
    EXPECT_DOUBLE_EQ(b->Left(), 60);
    EXPECT_DOUBLE_EQ(a->Top(), 7);
    EXPECT_DOUBLE_EQ(b->Top(), 7);

    report.Undo();
    // Looked up by name because the check must not depend on a and b still being part of the
    // report after the undo.
    EXPECT_DOUBLE_EQ(Element(u"Detailband 1"_s, u"A"_s)->Left(), 10);
    EXPECT_DOUBLE_EQ(Element(u"Detailband 1"_s, u"B"_s)->Left(), 50);
    EXPECT_DOUBLE_EQ(Element(u"Detailband 1"_s, u"B"_s)->Top(), 2);
}

TEST_F(DesignerTest, AClickWithoutCtrlSelectsOnlyTheElementHit)
{
    Click(In(a, detail));
    Click(In(b, detail));
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    // Selecting an element selects its band too, so a selected band does not mean that the band
    // itself was clicked.
    EXPECT_TRUE(detail->Selected());
    QList<std::pair<TQvReportListItem *, bool>> heard;
    // Set only now, so that the list holds just what the click on the empty page reports.
    report.Design.OnSelect = [&](TQvReportListItem *item, bool selected) {
        heard.append({item, selected});
    };
    Click(Px(150, 300)); // below every band
    EXPECT_FALSE(b->Selected());
    EXPECT_FALSE(detail->Selected());
    EXPECT_EQ(report.Selected(), nullptr);
    ASSERT_FALSE(heard.isEmpty());
    // Only the last call is checked, because deselecting b and the band may be reported before it.
    // A null item together with true is the signal for an empty selection.
    EXPECT_EQ(heard.last(), (std::pair<TQvReportListItem *, bool>{nullptr, true}))
        << "the host hears that nothing is selected";
}

TEST_F(DesignerTest, ADragThatStartsWithCtrlHeldMovesNothing)
{
    Click(In(a, detail));
    // Ctrl is down from the press on, so the press is taken as a change of the selection and no
    // drag begins. The 10 mm of movement that follow must leave no trace, not even in Modified.
    Drag(In(a, detail), In(a, detail) + Px(10, 0), kCtrl, kCtrl);
    EXPECT_DOUBLE_EQ(a->Left(), 10);
    EXPECT_FALSE(report.Modified());
    EXPECT_FALSE(report.Dragging());
}

TEST_F(DesignerTest, CtrlOnReleaseKeepsTheLargerAxis)
{
    const struct
    {
        // Each row gives the distance dragged and the place expected from a start at 10, 2. For
        // 12, 4 the horizontal part is larger, so Left becomes 10 + 12 = 22 and Top stays 2. The
        // row with -6 shows that the sizes are compared without their sign: 6 beats 2 and Left
        // becomes 4.
        double dx, dy; // mm
        double left, top;
    } cases[] = {
        {12, 4, 22, 2},  // mostly right: stays at its height
        {3, 10, 10, 12}, // mostly down: stays in its column
        {-6, 2, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Click(In(a, detail));
        // Ctrl is missing at the press and held from the move on. Held at the press, it would
        // prevent the drag altogether.
        Drag(In(a, detail), In(a, detail) + Px(c.dx, c.dy), kNone, kCtrl);
        EXPECT_DOUBLE_EQ(a->Left(), c.left);
        EXPECT_DOUBLE_EQ(a->Top(), c.top);
        // The expected places are absolute, so the label goes back to its start before the next
        // row.
        a->SetLeft(10);
        a->SetTop(2);
        Pause();
    }
}

TEST_F(DesignerTest, CtrlWhileMovingLocksTheOutlineToOneAxis)
{
    Click(In(a, detail));
    const QPoint start = In(a, detail);
    report.MouseDown(start, kNone);
    // MouseMove returns whether the outline has moved. With Ctrl the 8 pixels down are dropped, as
    // 30 across is the larger part.
    EXPECT_TRUE(report.MouseMove(start + QPoint(30, 8), kCtrl));
    EXPECT_EQ(report.DragLast, start + QPoint(30, 0));
    // The pointer has moved from 8 to 5 pixels down, but the locked point is 30, 0 both times, so
    // there is nothing to redraw.
    EXPECT_FALSE(report.MouseMove(start + QPoint(30, 5), kCtrl)) << "same locked point";
    // The lock is worked out afresh for each move from the keys held at that moment; letting go of
    // Ctrl brings the vertical part back at once.
    EXPECT_TRUE(report.MouseMove(start + QPoint(30, 5), kNone));
    EXPECT_EQ(report.DragLast, start + QPoint(30, 5));
    report.MouseUp(start + QPoint(30, 5), kNone);
}

// The inspector shows the place and size an element was dragged to, not those it had when
// it was selected.
TEST_F(DesignerTest, TheInspectorFollowsAMoveAndAResize)
{
    QObject panel;
    report.Design.PropertyPanel = &panel;
    QStringList shown; // X, Breite of each inspector built
    // The hooks are shared by the whole program, and the one set below refers to a local variable.
    // They must be put back however the test ends, since an ASSERT leaves the function early.
    const TPropertyEditorHooks before = PropertyEditorHooks();
    // Declared after panel and shown, so it runs before those are destroyed. The report belongs to
    // the fixture and outlives this function, which is why its pointer to the panel is cleared
    // too.
    const auto restore = qScopeGuard([&] {
        PropertyEditorHooks() = before;
        report.Design.PropertyPanel = nullptr;
    });
    // Stands in for the real editor and only notes what it would show, for example 10/20 for Left
    // and Width. A missing entry is noted as a dash, so it fails a comparison instead of crashing.
    PropertyEditorHooks().MakeEditor = [&shown](TPropertyList &list, QObject *, bool) {
        const TPropertyListItem *x = list.ItemByName(u"Left"_s);
        const TPropertyListItem *w = list.ItemByName(u"Width"_s);
        shown << (x ? x->GetValue() : u"-"_s) + u'/' + (w ? w->GetValue() : u"-"_s);
    };
    Click(In(a, detail));
    report.EditProperties(); // the view builds the inspector of the selection
    ASSERT_EQ(shown.size(), 1);
    // Kept as text so that the check after the drag shows a new inspector was built and not the
    // first one read again.
    const QString selected = shown.last();
    Drag(In(a, detail), In(a, detail) + Px(5, 0));
    EXPECT_DOUBLE_EQ(a->Left(), 15);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_NE(shown.last(), selected);
    EXPECT_TRUE(shown.last().startsWith(u"15"_s)) << shown.last().toStdString();
    // Worked out after the move from the label's present place. One pixel is taken off in both
    // directions so that the point lies inside the label, where its corner can be grabbed.
    const QPoint corner =
        Px(detail->LastLeft + a->Left() + a->Width(), detail->LastTop + a->Top() + a->Height()) -
        QPoint(1, 1);
    const QString moved = shown.last();
    Drag(corner, corner + Px(5, 3));
    EXPECT_NE(shown.last(), moved) << "the new width is shown";
}

TEST_F(DesignerTest, ResizingAtTheBottomRightCornerGrowsEverySelectedElement)
{
    // Both labels are selected first; the drag then takes hold of a's corner only, and b has to
    // grow along with it.
    Click(In(a, detail));
    Click(In(b, detail), kCtrl);
    const QPoint corner =
        Px(detail->LastLeft + a->Left() + a->Width(), detail->LastTop + a->Top() + a->Height()) -
        QPoint(1, 1);
    // ItemFromXY returns the element and reports through this argument which corner was hit. The
    // start value differs from the one expected, so the call must really have set it.
    TCorner hit = coNoCorner;
    EXPECT_EQ(report.ItemFromXY(corner.x(), corner.y(), hit), a);
    EXPECT_EQ(hit, coBottomRight);
    Drag(corner, corner + Px(5, 3));
    // The drag is 5 x 3 mm. Each width goes from 20 to 25 and the height from 5 to 8.
    EXPECT_DOUBLE_EQ(a->Width(), 25);
    EXPECT_DOUBLE_EQ(a->Height(), 8);
    EXPECT_DOUBLE_EQ(b->Width(), 25);
    EXPECT_DOUBLE_EQ(a->Left(), 10) << "resizing does not move";
    report.Undo();
    EXPECT_DOUBLE_EQ(Element(u"Detailband 1"_s, u"A"_s)->Width(), 20);
}

TEST_F(DesignerTest, DraggingABandsBottomEdgeChangesItsHeight)
{
    // One pixel above the lower edge still belongs to the band. From there a drag changes the
    // height, whereas a drag from the middle of the band moves it.
    const QPoint edge = Px(100, detail->LastTop + detail->Height()) - QPoint(0, 1);
    Drag(edge, edge + Px(0, 8));
    EXPECT_DOUBLE_EQ(detail->Height(), 38);
    // The order is checked as well, because the same drag read as a move of the band could have
    // put it elsewhere.
    EXPECT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Detailband 1"_s, u"Fußzeile 1"_s}));
    report.Undo();
    EXPECT_DOUBLE_EQ(BandNamed(u"Detailband 1"_s)->Height(), 30);
}

TEST_F(DesignerTest, DraggingABandPastHalfItsNeighbourReordersAndRenumbers)
{
    auto *second = AddReportBand<TQvReportDetailBand>(report); // 10 mm high, below the first
    // The new band has no place on the page until it is painted, and the drop is judged by where
    // the bands lie.
    Paint();
    Pause();
    // The band was added after the page footer but stands before it: the list puts bands in the
    // order of their kinds, not in the order of adding.
    ASSERT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Detailband 1"_s, u"Detailband 2"_s,
                                        u"Fußzeile 1"_s}));
    // A move whose centre stays in the band itself changes nothing.
    Drag(Px(100, detail->LastTop + 10), Px(100, detail->LastTop + 20));
    // The band is 30 mm high, so its centre is at 15 mm. Moved down by 10 mm the centre reaches 25
    // mm, still inside the band, and the band keeps its index.
    EXPECT_EQ(report.BandList().IndexOf(detail), 1);
    Paint();
    Pause();

    // The first detail band's centre lands in the second band.
    Drag(Px(100, detail->LastTop + 10), Px(100, detail->LastTop + 10 + 20));
    // Moved by 20 mm, the centre reaches 35 mm, inside the second band, which lies from 30 to 40
    // mm. The names stay with their bands; only the order and VPosIndex change.
    EXPECT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Detailband 2"_s, u"Detailband 1"_s,
                                        u"Fußzeile 1"_s}));
    EXPECT_EQ(second->VPosIndex(), 1);
    EXPECT_EQ(detail->VPosIndex(), 2);
    // The first detail band is found by position, so it is now another object than before the
    // drag.
    EXPECT_EQ(report.FirstDetailBand(), second);
    EXPECT_TRUE(detail->Selected());

    report.Undo();
    EXPECT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Detailband 1"_s, u"Detailband 2"_s,
                                        u"Fußzeile 1"_s}));
    EXPECT_EQ(BandNamed(u"Detailband 1"_s)->VPosIndex(), 1);
}

TEST_F(DesignerTest, PlainBandsKeepTheOrderTheyAreDraggedInto)
{
    auto *first = AddReportBand<TQvReportBand>(report);
    auto *second = AddReportBand<TQvReportBand>(report);
    Paint();
    Pause();
    const QStringList before = BandNames();
    // The drag below can only swap the two if they are neighbours, so this is checked before
    // anything else.
    ASSERT_EQ(before.indexOf(first->Name()) + 1, before.indexOf(second->Name()));
    Drag(Px(100, first->LastTop + 5), Px(100, first->LastTop + 5 + 9));
    const QStringList after = BandNames();
    EXPECT_EQ(after.indexOf(second->Name()) + 1, after.indexOf(first->Name()));
    // Not only the list but also VPosIndex must have changed. The Sort that follows would
    // otherwise be free to put the bands back.
    EXPECT_LT(second->VPosIndex(), first->VPosIndex());
    report.BandList().Sort(); // sorting again keeps the new order
    EXPECT_EQ(BandNames(), after);
}

TEST_F(DesignerTest, ShiftDragDuplicatesWithinTheBand)
{
    Click(In(a, detail));
    // Shift is looked at when the button is released; the press is an ordinary one and starts a
    // normal drag.
    Drag(In(a, detail), In(a, detail) + Px(30, 0), kNone, kShift);
    EXPECT_EQ(Captions(detail), (QStringList{u"A"_s, u"B"_s, u"A"_s}));
    // The copy is added at the end of the list, so it has index 2 although it lies between A and B
    // on the band.
    auto *copy = static_cast<TQvReportLabel *>(detail->Elements().Items(2));
    EXPECT_DOUBLE_EQ(a->Left(), 10) << "the original stays";
    EXPECT_DOUBLE_EQ(copy->Left(), 40);
    EXPECT_DOUBLE_EQ(copy->Top(), 2);
    EXPECT_DOUBLE_EQ(copy->Width(), 20);
    // A copy that kept the ID could not be told from its original by it.
    EXPECT_NE(copy->ItemID(), a->ItemID());
    // The selection passes to the copy, so the next key or drag works on the copy.
    EXPECT_TRUE(copy->Selected());
    EXPECT_FALSE(a->Selected());

    report.Undo();
    EXPECT_EQ(Captions(BandNamed(u"Detailband 1"_s)), (QStringList{u"A"_s, u"B"_s}));
}

TEST_F(DesignerTest, DroppingOnAnotherBandMovesOrCopiesTheElement)
{
    // The label is marked as inherited so that the check further down can show that its copy is
    // not.
    a->SetInheritanceLevel(ihNoDelete);
    Pause();
    Click(In(a, detail));
    // into the page footer, 4 mm to the right: the copy keeps its offset to the pointer
    const QPoint from = In(a, detail);
    // In takes hold of the label 3 mm right of and 2 mm below its corner. Adding the same 3 and 2
    // here puts the corner of the copy at 14, 1 in the footer.
    const QPoint to = Px(footer->LastLeft + 14 + 3, footer->LastTop + 1 + 2);
    Drag(from, to, kNone, kShift);
    EXPECT_EQ(Captions(detail), (QStringList{u"A"_s, u"B"_s}));
    ASSERT_EQ(Captions(footer), QStringList{u"A"_s});
    auto *copy = footer->Elements().Items(0);
    EXPECT_DOUBLE_EQ(copy->Left(), 14);
    EXPECT_DOUBLE_EQ(copy->Top(), 1);
    // The copy is new in this report, so it must not take over the protection of the inherited
    // label it was made from.
    EXPECT_EQ(copy->InheritanceLevel(), ihNone);
    report.Undo();
    EXPECT_TRUE(Captions(BandNamed(u"Fußzeile 1"_s)).isEmpty());

    // without Shift the element leaves its band
    Paint();
    Pause();
    // The undo lies between here and SetUp, so band and label are fetched again, and the Paint
    // above has given the bands their places.
    TQvReportBand *band = BandNamed(u"Detailband 1"_s);
    TQvReportListItem *b2 = Element(u"Detailband 1"_s, u"B"_s);
    Click(In(b2, band));
    // The pointer holds the label at 3, 2 and lands 3 mm below the top of the header, so the label
    // fits in with its corner at 1 mm.
    Drag(In(b2, band), Px(BandNamed(u"Überschrift 1"_s)->LastLeft + 30,
                          BandNamed(u"Überschrift 1"_s)->LastTop + 3));
    EXPECT_EQ(Captions(band), QStringList{u"A"_s});
    EXPECT_EQ(Captions(BandNamed(u"Überschrift 1"_s)), QStringList{u"B"_s});
    report.Undo();
    EXPECT_EQ(Captions(BandNamed(u"Detailband 1"_s)), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(Captions(BandNamed(u"Überschrift 1"_s)).isEmpty());
}

TEST_F(DesignerTest, DroppingOutsideEveryBandChangesNothing)
{
    Click(In(a, detail));
    // The element is dropped on a part of the page without a band. It neither moves nor is clipped
    // to the nearest band, and the report does not count as changed.
    Drag(In(a, detail), Px(100, 250));
    EXPECT_DOUBLE_EQ(a->Left(), 10);
    EXPECT_EQ(Captions(detail), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_FALSE(report.Modified());
}

TEST_F(DesignerTest, InheritedReadOnlyItemsAreNeverDragged)
{
    a->SetInheritanceLevel(ihReadOnly);
    Click(In(a, detail));
    EXPECT_TRUE(a->Selected()) << "it can still be selected";
    // A read-only element refuses the drag at the press. The move and the release are sent all the
    // same, to show that they do nothing without a drag, even with Shift, which would otherwise
    // copy.
    report.MouseDown(In(a, detail), kNone);
    EXPECT_FALSE(report.Dragging());
    report.MouseMove(In(a, detail) + Px(20, 0), kNone);
    report.MouseUp(In(a, detail) + Px(20, 0), kShift);
    EXPECT_DOUBLE_EQ(a->Left(), 10);
    EXPECT_EQ(Captions(detail), (QStringList{u"A"_s, u"B"_s}));

    detail->SetInheritanceLevel(ihReadOnly);
    // The press is 2 mm above the lower edge, far enough from it to mean a move of the band. The
    // 32 mm would carry the centre well out of the band if moving were allowed.
    Drag(Px(100, detail->LastTop + 28), Px(100, detail->LastTop + 60));
    EXPECT_EQ(report.BandList().IndexOf(detail), 1);
    // Setting the inheritance level does not mark the report as changed either, so this really
    // speaks for the two drags.
    EXPECT_FALSE(report.Modified());
}

TEST_F(DesignerTest, InheritedElementsNeverLeaveTheirBand)
{
    // the element dragged is inherited but may be changed; without Shift it stays put
    a->SetInheritanceLevel(ihNoDelete);
    Click(In(a, detail));
    Drag(In(a, detail), Px(footer->LastLeft + 14, footer->LastTop + 1));
    EXPECT_EQ(Captions(detail), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(Captions(footer).isEmpty());

    // an inherited element selected beside the one dragged stays too, in band and place
    Paint();
    Pause();
    a->SetInheritanceLevel(ihReadOnly);
    Click(In(b, detail));
    Click(In(a, detail), kCtrl);
    ASSERT_TRUE(a->Selected() && b->Selected());
    // The press is on b, which may leave the band. The selection holds a as well, but each element
    // is judged by its own level, so only b arrives in the footer.
    Drag(In(b, detail), Px(footer->LastLeft + 30, footer->LastTop + 1));
    EXPECT_EQ(Captions(detail), QStringList{u"A"_s});
    EXPECT_EQ(Captions(footer), QStringList{u"B"_s});
    EXPECT_DOUBLE_EQ(a->Left(), 10);
    // The label must also still name the old list as its owner; the captions alone would not show
    // a label that is listed in one band and believes it is in another.
    EXPECT_EQ(a->OwnerList(), &detail->Elements());
}

TEST_F(DesignerTest, InsertModePlacesANewElementAtTheClick)
{
    report.SetInsElementMode(iemLabel);
    // When inserting, the click itself becomes the top-left corner, with no offset to the pointer
    // as in a drag: 80, 12 gives Left 80 and Top 12.
    Click(Px(detail->LastLeft + 80, detail->LastTop + 12));
    ASSERT_EQ(detail->Elements().Count(), 3);
    auto *created = qobject_cast<TQvReportLabel *>(detail->Elements().Items(2));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Caption(), u"Neuer Text"_s);
    EXPECT_DOUBLE_EQ(created->Left(), 80);
    EXPECT_DOUBLE_EQ(created->Top(), 12);
    EXPECT_EQ(report.Selected(), created);
    EXPECT_EQ(report.InsElementMode(), iemLabel) << "the mode stays for the next click";

    // Changing from one insert mode straight to another needs no step through iemNone.
    report.SetInsElementMode(iemSystemData);
    Click(Px(header->LastLeft + 5, header->LastTop + 2));
    ASSERT_EQ(header->Elements().Count(), 1);
    auto *system = qobject_cast<TQvReportSystemDataLabel *>(header->Elements().Items(0));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Caption(), u"Seite"_s);

    Click(In(a, detail)); // onto an element: the mode ends, nothing is inserted
    EXPECT_EQ(report.InsElementMode(), iemNone);
    EXPECT_EQ(detail->Elements().Count(), 3);
    EXPECT_TRUE(a->Selected());
}

TEST_F(DesignerTest, DeletingTheDetailBandTakesItsGroupsAndKeepsThePageBands)
{
    // The band is selected while the group bands are added. Both must name it as their owner, or
    // deleting it would have no reason to take them along.
    detail->SetSelected(true);
    auto *group = AddReportBand<TQvReportGroupHeaderBand>(report);
    auto *foot = AddReportBand<TQvReportGroupFooterBand>(report);
    ASSERT_EQ(group->OwnerDetailBand(), detail);
    ASSERT_EQ(foot->OwnerDetailBand(), detail);
    // an element of the page header that found its data through the first detail band
    TQvReportLabel *title = AddReportLabel(header, u"T"_s, 0, 0);
    // Makes sure there is a reference to lose: the null expected after the deletion would prove
    // nothing if the label had never named the band.
    ASSERT_EQ(title->OwnerDetailBand(), detail);
    Paint();
    Pause();
    ASSERT_EQ(report.BandList().Count(), 5);

    // The answer has to be in the list before the key is sent, because KeyDown asks its question
    // and acts on the reply before it returns.
    TestSupport::Responder().answers.append(mrNo);
    // 20 mm down is below the labels, which end at 7 mm, so the click hits the band itself and not
    // an element.
    Click(Px(100, detail->LastTop + 20));
    ASSERT_EQ(report.Selected(), detail);
    // The key counts as handled even when the user declines the deletion.
    EXPECT_TRUE(report.KeyDown(Qt::Key_Delete, kNone));
    EXPECT_EQ(report.BandList().Count(), 5) << "answered No";

    TestSupport::Responder().answers.append(mrYes);
    report.KeyDown(Qt::Key_Delete, kNone);
    EXPECT_EQ(TestSupport::Responder().Texts().last(),
              u"Wollen Sie das Detailband und alle zugehörigen Gruppenbänder wirklich löschen?"_s);
    EXPECT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Fußzeile 1"_s}));
    EXPECT_EQ(report.FirstDetailBand(), nullptr);
    EXPECT_EQ(title->OwnerDetailBand(), nullptr) << "no pointer to the band that went";
    Paint(); // the page header's element paints without the detail band

    report.Undo();
    // One Undo brings back the detail band and its two group bands together: the deletion is a
    // single step.
    EXPECT_EQ(report.BandList().Count(), 5);
    EXPECT_NE(report.FirstDetailBand(), nullptr);
}

TEST_F(DesignerTest, DeletingAsksForBandsNotForElementsAndKeepsInheritedItems)
{
    Click(In(a, detail));
    report.DeleteSelection();
    // Elements go without a question, since Undo brings them back; questions are kept for bands.
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_EQ(Captions(detail), QStringList{u"B"_s});
    EXPECT_TRUE(report.Modified());

    b->SetInheritanceLevel(ihNoDelete);
    Click(In(b, detail));
    // For an inherited element the report shows a message in place of a question and deletes
    // nothing.
    report.DeleteSelection();
    EXPECT_EQ(TestSupport::Responder().Texts().last(),
              u"Das Element wurde von einem Vorgänger Bericht geerbt und kann nicht gelöscht "
              u"werden!"_s);
    EXPECT_EQ(Captions(detail), QStringList{u"B"_s});

    TestSupport::Responder().answers.append(mrYes);
    Click(Px(100, footer->LastTop + 5));
    report.DeleteSelection();
    // A band without groups gets a shorter question than the detail band, which names its group
    // bands.
    EXPECT_EQ(TestSupport::Responder().Texts().last(), u"Wollen Sie das Band wirklich löschen?"_s);
    EXPECT_EQ(BandNames(), (QStringList{u"Überschrift 1"_s, u"Detailband 1"_s}));
}

TEST_F(DesignerTest, ArrowKeysWalkTheSelection)
{
    EXPECT_TRUE(report.KeyDown(Qt::Key_Up, kNone));
    EXPECT_EQ(report.Selected(), header) << "nothing selected: Up takes the first band";
    report.KeyDown(Qt::Key_Up, kNone);
    EXPECT_EQ(report.Selected(), footer) << "and wraps around";
    report.KeyDown(Qt::Key_Down, kNone);
    EXPECT_EQ(report.Selected(), header);
    // While a band is selected, Right does the same as Down and goes to the next band.
    report.KeyDown(Qt::Key_Right, kNone);
    EXPECT_EQ(report.Selected(), detail);

    Click(In(a, detail));
    // With an element selected, Right stays among the elements of its band and leaves the other
    // bands alone.
    report.KeyDown(Qt::Key_Right, kNone);
    EXPECT_EQ(report.Selected(), b);
    EXPECT_FALSE(a->Selected());
    report.KeyDown(Qt::Key_Right, kNone);
    EXPECT_EQ(report.Selected(), a) << "wraps within the band";
    report.KeyDown(Qt::Key_Up, kNone);
    EXPECT_EQ(report.Selected(), detail) << "from an element up to its band";
    // Going up to the band must also deselect the element, or Delete would still find it in the
    // selection.
    EXPECT_EQ(detail->Elements().SelCount(), 0);

    report.ClearSelection();
    report.KeyDown(Qt::Key_Down, kNone);
    EXPECT_EQ(report.Selected(), footer) << "nothing selected: Down takes the last band";
}

TEST_F(DesignerTest, UpDeselectsTheBandQuietly)
{
    detail->SetSelected(true);
    QList<std::pair<TQvReportListItem *, bool>> heard;
    report.Design.OnSelect = [&](TQvReportListItem *item, bool selected) {
        heard.append({item, selected});
    };
    report.KeyDown(Qt::Key_Up, kNone);
    // Exactly one call is expected, for the band newly selected. The deselected detail band is not
    // announced with false.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].first, header);
    EXPECT_TRUE(heard[0].second);
}

TEST_F(DesignerTest, ZoomKeysAndTheWheelWithCtrl)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        // Zoom counts how much of the page a pixel covers, so a larger number means a smaller
        // picture. Plus therefore divides by 1.1 and Minus multiplies. The keypad modifier makes
        // no difference, but Alt beside Ctrl leaves the key unhandled.
        double factor;
    } keys[] = {
        {Qt::Key_Plus, kCtrl, true, 1 / 1.1},
        {Qt::Key_Plus, kCtrl | Qt::KeypadModifier, true, 1 / 1.1},
        {Qt::Key_Minus, kCtrl, true, 1.1},
        {Qt::Key_Minus, kCtrl | Qt::AltModifier, false, 1},
        {Qt::Key_Plus, kNone, false, 1},
    };
    for (const auto &k : keys) {
        // Each row starts from 1, as the factors would otherwise multiply from row to row.
        report.SetZoom(1);
        EXPECT_EQ(report.KeyDown(k.key, k.modifiers), k.handled);
        EXPECT_DOUBLE_EQ(report.Zoom(), k.factor);
    }
    report.SetZoom(1);
    EXPECT_FALSE(report.MouseWheel(-120, kNone));
    EXPECT_DOUBLE_EQ(report.Zoom(), 1);
    // Turning the wheel by -120 acts like Minus, and 120 takes the same step back to 1.
    EXPECT_TRUE(report.MouseWheel(-120, kCtrl));
    EXPECT_DOUBLE_EQ(report.Zoom(), 1.1);
    EXPECT_TRUE(report.MouseWheel(120, kCtrl));
    EXPECT_DOUBLE_EQ(report.Zoom(), 1);
    report.SetZoom(2.9);
    report.MouseWheel(-120, kCtrl);
    // 2.9 x 1.1 would be 3.19; the zoom stops at its upper limit of 3.
    EXPECT_DOUBLE_EQ(report.Zoom(), 3);
}

TEST_F(DesignerTest, AtZoomTwoPixelsCoverTwiceTheMillimetres)
{
    report.SetZoom(2);
    // LastLeft and LastTop stay in mm at every zoom, which is why the point below divides by 2
    // only when it turns them into pixels.
    Paint();
    // a pixel now covers 2 x 25.4 / 96 mm
    const QPoint p(int(std::lround((detail->LastLeft + a->Left() + 3) * 96 / 25.4 / 2)),
                   int(std::lround((detail->LastTop + a->Top() + 2) * 96 / 25.4 / 2)));
    TCorner corner = coNoCorner;
    EXPECT_EQ(report.ItemFromXY(p.x(), p.y(), corner), a);
    Click(p);
    // 19 pixels x 2 x 25.4 / 96 are 10.05 mm, read as 10, so the label goes from 10 to 20.
    Drag(p, p + QPoint(19, 0)); // 19 px = 10 mm at zoom 2
    EXPECT_DOUBLE_EQ(a->Left(), 20);
}

TEST_F(DesignerTest, F11TogglesThePrintViewWhereTheMouseOnlyPages)
{
    report.KeyDown(Qt::Key_F11, kNone);
    EXPECT_FALSE(report.DesignMode());
    report.MouseDown(In(a, detail), kNone);
    EXPECT_FALSE(report.Dragging());
    EXPECT_FALSE(a->Selected());
    // Only the mouse loses its hold on the selection in the print view; the arrow keys still walk
    // the bands.
    report.KeyDown(Qt::Key_Up, kNone);
    EXPECT_EQ(report.Selected(), header);
    report.KeyDown(Qt::Key_F11, kNone);
    EXPECT_TRUE(report.DesignMode());
}

TEST_F(DesignerTest, AFieldFromMetaInformationLandsWhereItIsDropped)
{
    TMetaInfoField field(nullptr, 0);
    field.FieldAlias = u"Betrag"_s;
    field.DefaultWidth = 25;
    field.DefaultAlignment = taRightJustify;
    // The drop is given in pixels and, as with inserting, becomes the top-left corner of the new
    // field.
    const QPoint p = Px(detail->LastLeft + 40, detail->LastTop + 10);
    auto *added = qobject_cast<TQvReportField *>(report.AddFieldFromMetaInfo(field, p.x(), p.y()));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->OwnerList(), &detail->Elements());
    EXPECT_EQ(added->FieldName(), u"Betrag"_s);
    EXPECT_DOUBLE_EQ(added->Left(), 40);
    EXPECT_DOUBLE_EQ(added->Top(), 10);
    EXPECT_DOUBLE_EQ(added->Width(), 25);
    // The height is not part of what the test sets on the meta information; it comes from the
    // report.
    EXPECT_DOUBLE_EQ(added->Height(), 4);
    EXPECT_EQ(added->AlignmentH(), int(taRightJustify));
    EXPECT_EQ(report.Selected(), added);
    const QPoint outside = Px(100, 280);
    // Without a band under the point there is no owner for the field, so none is made and the
    // caller gets nullptr.
    EXPECT_EQ(report.AddFieldFromMetaInfo(field, outside.x(), outside.y()), nullptr);
}

TEST_F(DesignerTest, TheInspectorOfAMultipleSelectionHoldsTheSharedEntries)
{
    auto picture = std::make_unique<TQvReportGraphic>(&detail->Elements());
    // The list takes over ownership, and picture is empty afterwards. The pointer returned is the
    // one to go on with.
    TQvReportListItem *graphic = detail->Elements().Add(std::move(picture));
    detail->SetSelected(true);
    a->SetSelected(true);
    graphic->SetSelected(true);
    report.EditProperties();
    // The list is filled by EditProperties from the selection at that moment, so the call has to
    // come first.
    const TPropertyList &shared = report.SelectionPropertyList();
    EXPECT_EQ(shared.ItemByName(u"Caption"_s), nullptr) << "a picture has no caption";
    ASSERT_NE(shared.ItemByName(u"Left"_s), nullptr);
    // Two owners, the label and the picture. The band is selected too but is not counted among
    // them.
    EXPECT_EQ(shared.ItemByName(u"Left"_s)->Owners().size(), 2);
    // Setting a shared entry writes the value to each of its owners, whatever values they had
    // before.
    shared.ItemByName(u"Left"_s)->SetValue(u"30"_s);
    EXPECT_DOUBLE_EQ(a->Left(), 30);
    EXPECT_DOUBLE_EQ(graphic->Left(), 30);
}

namespace {

// Five rows on a detail band of 100 mm: two rows a page, three pages.
class PrintViewTest : public ::testing::Test
{
protected:
    TQvReport report;
    TReportDataSets dataSets;
    TMemDataSet data;
    TQvReportDetailBand *detail = nullptr;
    TQvReportLabel *label = nullptr;

    void SetUp() override
    {
        TestSupport::Responder().Reset();
        RegisterReportClasses();
        // The report finds its data by name: the name given to Register must be the same as the
        // one in SetDataSetName below.
        report.DataSets = &dataSets;
        data.AddField(u"Konto"_s, ftString, 10);
        data.Open();
        // Five rows of 100 mm at two rows a page give pages with 2, 2 and 1 rows.
        for (int i = 1; i <= 5; ++i)
            data.AppendRecord({u"K%1"_s.arg(i)});
        dataSets.Register(&data, u"qryBelege"_s);
        detail = static_cast<TQvReportDetailBand *>(
            report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
        detail->SetDataSetName(u"qryBelege"_s);
        detail->SetHeight(100);
        auto text = std::make_unique<TQvReportLabel>(&detail->Elements());
        text->SetWidth(40);
        text->SetHeight(10);
        text->SetLeft(20);
        text->SetTop(30);
        text->SetCaption(u"Zeile"_s);
        label = static_cast<TQvReportLabel *>(detail->Elements().Add(std::move(text)));
        // Switched over at the end, once data, band and label are in place.
        report.SetDesignMode(false);
    }

    void Paint()
    {
        QImage image(800, 1130, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        QPainter painter(&image);
        report.PaintToCanvas(painter);
    }

    QPoint CentreOf(const TQvCoordListItem *entry) const
    {
        // ScreenRect is in the painter's logical units, while DoubleClick expects pixels.
        // LogicalToScreen changes p itself. The entry must come from a Paint at the present zoom.
        QPoint p = entry->ScreenRect.center();
        LogicalToScreen(report.ScreenCaps, p, report.Zoom());
        return p;
    }
};

} // namespace

TEST_F(PrintViewTest, PageKeysStayWithinThePages)
{
    ASSERT_EQ(report.GetPageCount(), 3);
    const struct
    {
        // The steps build on each other, starting at page 1. At either end the key still returns
        // true but the page stays: PageDown on 3 gives 3 and PageUp on 1 gives 1.
        int key;
        int page;
    } steps[] = {
        {Qt::Key_PageDown, 2}, {Qt::Key_End, 3},  {Qt::Key_PageDown, 3},
        {Qt::Key_PageUp, 2},   {Qt::Key_Home, 1}, {Qt::Key_PageUp, 1},
    };
    for (const auto &s : steps) {
        EXPECT_TRUE(report.KeyDown(s.key, Qt::NoModifier));
        EXPECT_EQ(report.CurrentPage, s.page) << "after key " << s.key;
    }
}

TEST_F(PrintViewTest, ADoubleClickReportsThePaintedItemWithItsRow)
{
    report.SetCurrentPage(2);
    // The list of painted items describes the page last painted, so the page is chosen first and
    // painted before the list is searched.
    Paint();
    const TQvCoordListItem *shown = nullptr;
    for (int i = 0; i < report.CoordList().Count(); ++i)
        if (report.CoordList().Items(i)->Owner == label) {
            shown = report.CoordList().Items(i);
            break; // the first row of the page
        }
    ASSERT_NE(shown, nullptr);
    QList<TQvCoordListItem *> asked;
    report.OnElementDblClick = [&](TQvReport *, TQvCoordListItem *entry) {
        asked << entry;
        // The return value decides what is outlined: the label is asked about but refused, so only
        // the band row ends up in the result.
        return entry->Owner == detail; // the host opens the rows of the detail band only
    };

    // With drill-down off the handler is not even called, which the empty list of questions shows.
    EXPECT_TRUE(report.DoubleClick(CentreOf(shown)).isEmpty());
    EXPECT_TRUE(asked.isEmpty()) << "drill-down is off";

    report.DrillDownEnabled = true;
    const QList<TQvCoordListItem *> outlined = report.DoubleClick(CentreOf(shown));
    ASSERT_EQ(outlined.size(), 1);
    EXPECT_EQ(outlined[0]->Owner, detail);
    // RecNo counts from 0. Page 1 holds records 0 and 1, so the first row on page 2 is record 2.
    EXPECT_EQ(outlined[0]->RecNo, 2) << "page 2 begins with the third row";
    ASSERT_EQ(asked.size(), 2) << "the label and the band row under it";
    // Either order of the two questions is accepted; what matters is that the label was among
    // them.
    EXPECT_EQ(asked[0]->Owner == label || asked[1]->Owner == label, true);
    EXPECT_TRUE(report.DoubleClick(QPoint(2, 2)).isEmpty()) << "the margin holds nothing";
}
