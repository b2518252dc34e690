/*
 * Tests the common behaviour of report items and their lists through a bare element class and a
 * report that counts repaint requests. The fixture owns one report and one element list. A test
 * adds elements, sets state on the element or report, and reads the result back as property
 * values, list order, painted pixels or printer commands. Report state such as Designing,
 * PageCount and PrintOriginal is shared by the elements and stays set until changed, so tests set
 * it just before the call that depends on it.
 */
#include "reportengine/QvReportListItem.h"

#include "platform/SysUtils.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The smallest element: placed by its own rectangle, painted where its band was put at
// (0, 0), so its screen rectangle is its rectangle in pixels.
class TTestElement : public TQvReportListItem
{
    Q_OBJECT

public:
    using TQvReportListItem::TQvReportListItem;

    void SetLeft(double value) override
    {
        // The rectangle stores edges, not a size, so the width is taken before Left is
        // overwritten. Moving an element from 10..50 to Left 20 gives 20..60; setting Left alone
        // would shrink it to 20..50.
        const double w = m_drawRect.Right - m_drawRect.Left;
        m_drawRect.Left = value;
        m_drawRect.Right = value + w;
    }
    void SetTop(double value) override
    {
        const double h = m_drawRect.Bottom - m_drawRect.Top;
        m_drawRect.Top = value;
        m_drawRect.Bottom = value + h;
    }
    double RealHeight() const override { return Height(); }
    QRect ScreenRect() const override
    {
        // Positions are in millimetres and the conversion works on hundredths, hence the factor
        // 100. LogicalToScreen changes the points in place. Left 10 becomes 1000, which at 96 dpi
        // is pixel 38.
        QPoint tl(int(Round(Left() * 100)), int(Round(Top() * 100)));
        QPoint br(int(Round((Left() + Width()) * 100)), int(Round((Top() + Height()) * 100)));
        LogicalToScreen(OwnerReport()->ScreenCaps, tl, OwnerReport()->Zoom);
        LogicalToScreen(OwnerReport()->ScreenCaps, br, OwnerReport()->Zoom);
        QRect r;
        // Both corners are converted on their own and given to setCoords as coordinates, so the
        // right and bottom pixels belong to the rectangle.
        r.setCoords(tl.x(), tl.y(), br.x(), br.y());
        return r;
    }

    // Writes the rectangle directly, past the snapping and limits of SetWidth and SetHeight. That
    // lets a test store a zero or negative width.
    void Place(double left, double top, double width, double height)
    {
        m_drawRect = {left, top, left + width, top + height};
    }
};

// Claims to have a view and counts the repaint requests instead of drawing, so a test can see that
// a change asked for one.
class TTestReport : public TQvReportBase
{
public:
    bool HasView() const override { return true; }
    void InvalidateScreenRect(const QRect &) override { ++invalidated; }
    void InvalidateAll() override { ++invalidatedAll; }
    int invalidated = 0;
    int invalidatedAll = 0;
};

class ReportItemTest : public ::testing::Test
{
protected:
    TTestReport report;
    // Must stay declared after the report: it is built with the report's address, and members are
    // destroyed in reverse order, so the elements go first.
    TQvReportElements elements{nullptr, &report};

    // The list owns the new element. The returned pointer is good until the element is deleted
    // from the list or the fixture ends.
    TTestElement *AddElement(double left, double top, double width, double height)
    {
        auto *e =
            static_cast<TTestElement *>(elements.Add(std::make_unique<TTestElement>(&elements)));
        e->Place(left, top, width, height);
        return e;
    }
};

} // namespace

TEST_F(ReportItemTest, DefaultsAndProperties)
{
    report.Font.Name = u"DejaVu Sans"_s;
    report.Brush.Color = 0x00FF00;
    // Read after the font and brush are set, so that the difference below comes from adding the
    // element alone.
    const int before = report.ModifiedCount();
    TTestElement *e = AddElement(0, 0, 10, 10);
    EXPECT_EQ(report.ModifiedCount(), before + 1);
    // Bits 0 to 30 without 32 and 64, the two that bar an item from the original and from the
    // first page. Both 4 and 8 are set here, although storing a value through SetVisibility keeps
    // just one of them.
    EXPECT_EQ(e->Visibility(), 0x7FFFFF9F);
    EXPECT_EQ(e->Frame(), 0);
    EXPECT_FALSE(e->Invisible());
    EXPECT_EQ(e->Font().Name, u"DejaVu Sans"_s);
    EXPECT_EQ(e->Brush().Color, 0x00FF00);
    EXPECT_EQ(e->InheritanceLevel(), ihNone);

    QStringList captions;
    for (const auto &entry : e->PropertyList())
        captions << entry->DisplayName();
    // The order counts too: the entries are sorted by their German captions, while ItemByName
    // looks them up by the property's own name, such as Width.
    EXPECT_EQ(captions,
              (QStringList{u"Breite"_s, u"Höhe"_s, u"Rahmen"_s, u"Rahmen Abst."_s, u"Sichtbar"_s,
                           u"Sichtbar auf"_s, u"Unsichtbar"_s, u"X"_s, u"Y"_s}));
    EXPECT_EQ(e->PropertyList().ItemByName(u"Width"_s)->CurrentValue(), u"10,00"_s);
    EXPECT_EQ(e->PropertyList().ItemByName(u"Invisible"_s)->CurrentValue(), u"Nein"_s);

    // the inspector's visibility buttons act on the item
    TPropertyListItem *vis = e->PropertyList().ItemByName(u"Visibility"_s);
    e->SetVisibility(7);
    // Bits 4 and 8 exclude each other. From 7 (1, 2 and 4), switching 8 on drops 4 and gives 1 + 2
    // + 8 = 11; switching 4 on again drops 8 and gives 7.
    vis->ToggleVisibility(8, true);
    EXPECT_EQ(e->Visibility(), 11);
    vis->ToggleVisibility(4, true);
    EXPECT_EQ(e->Visibility(), 7);
    // storing bit 4 clears bit 8
    e->SetVisibility(4 | 8);
    EXPECT_EQ(e->Visibility(), 4);

    // Blanks around the expression are cut off when it is stored.
    e->SetVisibleFunc(u"  1=1 "_s);
    EXPECT_EQ(e->VisibleFunc(), u"1=1"_s);

    // a value the inspector writes reaches the item through its published property
    e->PropertyList().ItemByName(u"FrameOfs"_s)->SetValue(u"1,5"_s);
    EXPECT_DOUBLE_EQ(e->FrameOfs(), 1.5);
}

TEST_F(ReportItemTest, WidthAndHeightFollowTheGrid)
{
    // The edges are left, top, right and bottom, so the printable width is 200 - 10 = 190. An
    // element whose own width is zero or negative reports this value, wherever its left edge is.
    report.DrawRect = {10, 10, 200, 287};
    TTestElement *e = AddElement(0, 0, 0, 10);
    EXPECT_DOUBLE_EQ(e->Width(), 190); // width 0: the whole printable width
    e->Place(5, 0, -3, 10);
    EXPECT_DOUBLE_EQ(e->Width(), 190);

    report.Design.SetGrid(5);
    report.Design.GridSnap = true;
    e->Place(0, 0, 10, 10);
    e->SetWidth(23.4);
    EXPECT_DOUBLE_EQ(e->DrawRect().Right, 25); // (Round(25.4) div 5) x 5
    e->SetWidth(2);
    EXPECT_DOUBLE_EQ(e->DrawRect().Right, 5); // at least one grid step
    e->SetHeight(-4);
    EXPECT_DOUBLE_EQ(e->Height(), 5);
    // The same rounding as for the width: 12.6 + 2 is 14.6, rounded 15, and 15 div 5 x 5 stays 15.
    // Without the added 2 it would fall back to 10.
    e->SetHeight(12.6);
    EXPECT_DOUBLE_EQ(e->DrawRect().Bottom, 15);

    report.Design.GridSnap = false;
    e->SetWidth(23.4);
    EXPECT_DOUBLE_EQ(e->Width(), 23.4);
    e->SetfWidth(0.5); // loading: no limits
    EXPECT_DOUBLE_EQ(e->DrawRect().Right, 0.5);
    EXPECT_GT(report.invalidatedAll, 0);
}

// Snapping divides by the grid, so a grid of 0 would be a division by zero. Values below 1 are
// raised to 1 and larger ones are kept.
TEST(DesignStateTest, GridIsAtLeastOneMillimetre)
{
    const struct
    {
        int value;
        int grid;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {7, 7}};
    for (const auto &c : cases) {
        TDesignState design;
        design.SetGrid(c.value);
        EXPECT_EQ(design.Grid(), c.grid) << "value " << c.value;
    }
}

// In these cases bit 1 stands for the first page, 2 for the pages between, 4 for the last, 16
// admits copies, 32 bars the original and 64 bars the first page. With 4 | 64 on page 1 of 1, bit
// 4 would show the item as on the last page, but 64 hides it.
TEST_F(ReportItemTest, VisibilityOnPages)
{
    struct Case
    {
        int visibility;
        int page;
        int pageCount;
        // Goes into PrintOriginal; false means a copy is being printed.
        bool original;
        bool invisible;
        bool expected;
    } cases[] = {
        {7 | 64, 1, 3, true, false, true}, // all three page bits: exclusions do not apply
        {1 | 4, 1, 1, true, false, true},  // first and last page of a one-page report
        {1, 2, 3, true, false, false},
        {2, 2, 3, true, false, true},
        {2, 3, 3, true, false, false},
        {4, 3, 3, true, false, true},
        {4 | 64, 1, 1, true, false, false}, // never on the first page
        {2 | 8, 3, 3, true, false, false},
        {7 | 16, 2, 3, false, false, true}, // copies
        {7, 2, 3, false, false, false},     // no bit 16: not on copies
        {7 | 16 | 32, 2, 3, true, false, false},
        {7 | 16 | 32, 2, 3, false, false, true}, // copies only
        {0x7FFFFF9F, 1, 1, true, true, false},   // Invisible wins
    };
    for (const Case &c : cases) {
        // A new element for each case, so no flag is carried over. PageCount and PrintOriginal
        // live in the shared report and are therefore set again every time.
        TTestElement *e = AddElement(0, 0, 10, 10);
        e->SetVisibility(c.visibility);
        e->SetInvisible(c.invisible);
        report.PageCount = c.pageCount;
        report.PrintOriginal = c.original;
        EXPECT_EQ(e->IsVisibleOnPage(c.page), c.expected)
            << c.visibility << " page " << c.page << "/" << c.pageCount;
    }

    // while counting, the middle and the last page bits are generous
    TTestElement *e = AddElement(0, 0, 10, 10);
    // Page 2 of 3 is not the last page, so bit 4 alone hides the item there. While pages are still
    // being counted the total is not final, and the item is shown.
    e->SetVisibility(4 | 16);
    report.PrintOriginal = true;
    report.PageCount = 3;
    report.CountingPages = true;
    EXPECT_TRUE(e->IsVisibleOnPage(2));
    report.CountingPages = false;
    EXPECT_FALSE(e->IsVisibleOnPage(2));

    // design mode shows everything not Invisible
    report.Designing = true;
    // With no bit set the item would appear on no page of a print; design mode does not look at
    // the bits.
    e->SetVisibility(0);
    EXPECT_TRUE(e->IsVisibleOnPage(2));
    report.Designing = false;
}

TEST_F(ReportItemTest, VisibleFuncDecidesThroughTheEvaluator)
{
    TTestElement *e = AddElement(0, 0, 10, 10);
    // Page 1 of 1 passes the default page bits, which leaves the expression alone to decide.
    report.PageCount = 1;
    e->SetVisibleFunc(u"1=2"_s);
    EXPECT_FALSE(e->IsVisibleOnPage(1));
    e->SetVisibleFunc(u"2>1"_s);
    EXPECT_TRUE(e->IsVisibleOnPage(1));
    e->SetVisibleFunc(u"1/0 > 1"_s); // a run fault hides the item
    EXPECT_FALSE(e->IsVisibleOnPage(1));
    report.Designing = true;
    // The faulty expression is still set, yet the item counts as visible while designing, so it
    // can be reached and corrected.
    EXPECT_TRUE(e->VisibleEval());
}

TEST_F(ReportItemTest, NextItemIdAndLookups)
{
    // An empty list starts at 0. Otherwise the next ID is the highest one plus 1, not the count:
    // with 0, 5 and 2 it is 6, and the gaps are not filled.
    EXPECT_EQ(elements.NextItemID(), 0);
    for (int id : {0, 5, 2})
        AddElement(0, 0, 1, 1)->SetItemID(id);
    EXPECT_EQ(elements.NextItemID(), 6);
    EXPECT_EQ(AddElement(0, 0, 1, 1)->ItemID(), 6); // a new item takes the next ID
    EXPECT_EQ(elements.ItemByID(5), elements.Items(1));
    // The list's lookup finds any holder of the ID, the item's own lookup skips the item itself.
    // It thus tells whether an ID is taken by someone else; SetItemID does not refuse the
    // duplicate made next.
    EXPECT_EQ(elements.Items(1)->ItemByID(5), nullptr); // only another item counts
    elements.Items(3)->SetItemID(5);
    EXPECT_EQ(elements.Items(1)->ItemByID(5), elements.Items(3));
    EXPECT_EQ(elements.Items(2)->Index(), 2);
    // Objects of derived classes count for their base classes too, so all three queries give 4.
    // The element needs Q_OBJECT for this: without it, its staticMetaObject would be that of the
    // base class.
    EXPECT_EQ(elements.ObjectCount(TTestElement::staticMetaObject), 4);
    EXPECT_EQ(elements.ObjectCount(TQvReportListItem::staticMetaObject), 4);
    EXPECT_EQ(elements.ObjectCount(QObject::staticMetaObject), 4);
}

TEST_F(ReportItemTest, ClicksCycleThroughOverlappingElements)
{
    TTestElement *first = AddElement(10, 10, 40, 20);
    TTestElement *second = AddElement(20, 15, 40, 20);
    // The elements cover 10..50 by 10..30 and 20..60 by 15..35.
    const TVector click{30, 20}; // inside both, away from their handles
    QList<TQvReportListItem *> picked;
    for (int i = 0; i < 3; ++i) {
        TCorner corner = coNoCorner;
        TQvReportListItem *hit = elements.ItemFromPoint(click, corner);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(corner, coNoCorner);
        // The search goes on from the selected element, so each hit must become the sole selection
        // before the next click. With nothing selected it gives the first, then the second, then
        // wraps around to the first.
        elements.ClearSelection();
        hit->SetSelected(true);
        picked << hit;
    }
    EXPECT_EQ(picked, (QList<TQvReportListItem *>{first, second, first}));

    // a handle of the selected element keeps it
    TCorner corner = coNoCorner;
    // The loop ended with the first element selected. The point is half a millimetre, about 2
    // pixels, inside its top left corner.
    EXPECT_EQ(elements.ItemFromPoint({10.5, 10.5}, corner), first);
    EXPECT_EQ(corner, coTopLeft);
    // outside every element
    corner = coRight;
    // A miss leaves the corner as the caller set it, so it means something only when an element
    // was found.
    EXPECT_EQ(elements.ItemFromPoint({100, 100}, corner), nullptr);
    EXPECT_EQ(corner, coRight);
}

TEST_F(ReportItemTest, InsideFindsTheHandleZones)
{
    TTestElement *e = AddElement(10, 10, 50, 50); // pixels 38..227 at 96 dpi
    struct Case
    {
        TVector v;
        TCorner expected;
    } cases[] = {
        {{10.5, 10.5}, coTopLeft},    {{59.5, 10.5}, coTopRight},    {{30, 10.5}, coTop},
        {{10.5, 59.5}, coBottomLeft}, {{59.5, 59.5}, coBottomRight}, {{30, 59.5}, coBottom},
        {{59.5, 30}, coRight},        {{10.5, 30}, coLeft},          {{30, 30}, coNoCorner},
    };
    for (const Case &c : cases) {
        TCorner corner = coRight;
        EXPECT_TRUE(e->Inside(c.v, corner));
        EXPECT_EQ(corner, c.expected) << c.v.x << "," << c.v.y;
    }
    TCorner corner = coTop;
    EXPECT_FALSE(e->Inside({5, 5}, corner));
    EXPECT_EQ(corner, coTop);
}

TEST_F(ReportItemTest, ZOrderSwapsWithoutFreeing)
{
    TTestElement *a = AddElement(0, 0, 1, 1);
    TTestElement *b = AddElement(0, 0, 1, 1);
    TTestElement *c = AddElement(0, 0, 1, 1);
    b->SetSelected(true);
    // Moves the selected element by one place: a, b, c becomes a, c, b. The two steps of -1
    // further down give a, b, c and then b, a, c.
    elements.SelectionSetZOrder(1);
    EXPECT_EQ(elements.Items(2), b);
    EXPECT_EQ(elements.Items(1), c);
    elements.SelectionSetZOrder(1); // already on top: nothing moves
    EXPECT_EQ(elements.Items(2), b);
    elements.SelectionSetZOrder(-1);
    elements.SelectionSetZOrder(-1);
    EXPECT_EQ(elements.Items(0), b);
    EXPECT_EQ(elements.Items(1), a);
    EXPECT_FALSE(elements.InSwap);
    EXPECT_EQ(b->ItemID(), 1); // the same objects, still alive (the sanitizer would say)
    // The selection belongs to the element and moves with it through the swaps.
    EXPECT_EQ(elements.SelCount(), 1);
    EXPECT_EQ(elements.Selected(), b);
    // The result says whether anything was selected, so a second call gives false.
    EXPECT_TRUE(elements.ClearSelection());
    EXPECT_FALSE(elements.ClearSelection());

    // bands keep their order
    TQvReportList bands(&report);
    // The same element class in the plain list type: it is the list, not the item, that decides
    // whether the order may change.
    bands.Add(std::make_unique<TTestElement>(&bands));
    bands.Add(std::make_unique<TTestElement>(&bands));
    TQvReportListItem *firstBand = bands.Items(0);
    firstBand->SetSelected(true);
    bands.SelectionSetZOrder(1);
    EXPECT_EQ(bands.Items(0), firstBand);
}

TEST_F(ReportItemTest, SelectionNotifiesTheReport)
{
    TTestElement *e = AddElement(0, 0, 10, 10);
    QList<bool> seen;
    report.Design.OnSelect = [&seen](TQvReportListItem *, bool selected) { seen << selected; };
    // Co-selection does not call OnSelect, and a real selection ends it. Of the three SetSelected
    // calls the repeated one changes nothing, so two notifications are expected.
    e->SetCoSelected(true);
    e->SetSelected(true);
    e->SetSelected(true);
    EXPECT_FALSE(e->CoSelected());
    e->SetSelected(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    // The flag is stored at once but takes effect just while designing and while the item is not
    // selected, so selecting a minimized item opens it.
    e->SetMinimized(true);
    EXPECT_FALSE(e->Minimized());
    report.Designing = true;
    EXPECT_TRUE(e->Minimized());
    e->SetSelected(true);
    EXPECT_FALSE(e->Minimized());
}

TEST_F(ReportItemTest, LabelPrinterFramesAreLineCommands)
{
    TTestElement *e = AddElement(0, 0, 10, 10);
    e->SetFrame(15);
    QString commands;
    report.PrintResultStr = &commands;
    report.LabelPrinterDpiX = report.LabelPrinterDpiY = 203;
    // The painter is needed for the call alone; the frame goes as text into the string that
    // PrintResultStr points to.
    QImage img(10, 10, QImage::Format_ARGB32);
    QPainter p(&img);
    QRect r;
    r.setCoords(1000, 2000, 3000, 4000);
    e->PaintFrame(p, r, true);
    // At 203 dpi, 10 mm are about 80 dots and 30 mm about 240. The lines lie 2 dots further out,
    // at 78 and 242, so each is 242 - 78 = 164 long and 2 thick. The order is top, right, bottom,
    // left.
    EXPECT_EQ(commands, u"LO78,158,164,2\nLO242,158,2,164\nLO78,322,164,2\nLO78,158,2,164\n"_s);
    // and the painted rectangle is remembered for drill-down
    ASSERT_EQ(report.CoordList().Count(), 1);
    EXPECT_EQ(report.CoordList().Items(0)->ScreenRect, r);
    EXPECT_EQ(report.CoordList().Items(0)->Owner, e);
    // The right and bottom edges still count as inside; one unit beyond does not.
    EXPECT_TRUE(report.CoordList().Items(0)->Inside({3000, 4000}));
    EXPECT_FALSE(report.CoordList().Items(0)->Inside({3001, 4000}));
    report.Designing = true;
    // While designing, nothing is remembered and the result is null.
    EXPECT_EQ(e->RememberCoordinates(r), nullptr);
}

TEST_F(ReportItemTest, BackgroundAndFrameOnTheCanvas)
{
    auto paint = [this](TColor brush, int frame, TInheritanceLevel level, bool designing) {
        TTestElement *e = AddElement(1, 1, 2, 2); // 100..300 logical units, 1:1 on the image
        e->SetBrush({brush, bsSolid});
        e->SetFrame(frame);
        e->SetInheritanceLevel(level);
        report.Designing = designing;
        QImage img(400, 400, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        double x0 = 0, y0 = 0;
        e->Paint(p, x0, y0, 1, true);
        // The painter has to finish before the image it draws on is handed out. The element is
        // then deleted, so each call starts with an empty list; Designing keeps the value of the
        // last call.
        p.end();
        elements.Delete(elements.IndexOf(e));
        return img;
    };
    report.PageCount = 1;
    const QColor white(Qt::white);
    QImage img = paint(clWhite, 0, ihNone, false);
    EXPECT_EQ(QColor(img.pixel(200, 200)), white); // white: no background at all
    img = paint(0x0000FF, 0, ihNone, false);
    // The lowest byte of a TColor is red, so 0x0000FF is red and not blue.
    EXPECT_EQ(QColor(img.pixel(200, 200)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(99, 200)), white);
    // inherited items show no background while designing
    img = paint(0x0000FF, 0, ihReadOnly, true);
    EXPECT_EQ(QColor(img.pixel(200, 200)), white);
    // frame top and left in the pen's colour; read-only inherited ones maroon in design mode
    img = paint(clWhite, 1 | 8, ihNone, false);
    EXPECT_EQ(QColor(img.pixel(200, 100)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(100, 200)), QColor(Qt::black));
    // Bits 1 and 8 are the top and left lines, at y 100 and x 100. The right edge at x 300 has no
    // bit set and stays white.
    EXPECT_EQ(QColor(img.pixel(300, 200)), white);
    img = paint(clWhite, 1, ihReadOnly, true);
    EXPECT_EQ(QColor(img.pixel(200, 100)), QColor(128, 0, 0));
    // nothing on a page the item is not visible on
    report.Designing = false;
    TTestElement *hidden = AddElement(1, 1, 2, 2);
    hidden->SetInvisible(true);
    // Red, so that a background painted in spite of Invisible would show in the pixel.
    hidden->SetBrush({0x0000FF, bsSolid});
    QImage none(400, 400, QImage::Format_ARGB32);
    none.fill(Qt::white);
    QPainter p(&none);
    double x0 = 0, y0 = 0;
    hidden->Paint(p, x0, y0, 1, true);
    p.end();
    EXPECT_EQ(QColor(none.pixel(200, 200)), white);
}

TEST_F(ReportItemTest, AssignAndRegistry)
{
    TTestElement *a = AddElement(1, 2, 3, 4);
    a->SetFrame(5);
    a->SetFrameOfs(0.5);
    a->SetVisibility(3);
    a->SetVisibleFunc(u"1=1"_s);
    a->SetInheritanceLevel(ihNoDelete);
    TTestElement *b = AddElement(0, 0, 1, 1);
    b->Assign(*a);
    EXPECT_EQ(b->DrawRect(), a->DrawRect());
    EXPECT_EQ(b->Frame(), 5);
    EXPECT_DOUBLE_EQ(b->FrameOfs(), 0.5);
    EXPECT_EQ(b->Visibility(), 3);
    EXPECT_EQ(b->VisibleFunc(), u"1=1"_s);
    EXPECT_EQ(b->InheritanceLevel(), ihNoDelete);
    // Assign copies the looks and rules of the item but not its ID, which has to stay distinct
    // within the list.
    EXPECT_NE(b->ItemID(), a->ItemID());

    RegisterReportItemClass(u"TTestElement"_s, [](TQvReportList *list) {
        return std::make_unique<TTestElement>(list);
    });
    // Class names are compared without regard to case: registered in mixed case, the class is
    // found in lower case here and in upper case below. An unknown name gives null, not an
    // exception.
    EXPECT_TRUE(IsReportItemClass(u"ttestelement"_s));
    auto made = CreateReportItem(u"TTESTELEMENT"_s, &elements);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->metaObject()->className(), "TTestElement");
    EXPECT_EQ(CreateReportItem(u"TUnbekannt"_s, &elements), nullptr);
}

TEST_F(ReportItemTest, InspectorChoices)
{
    TTestElement *e = AddElement(0, 0, 1, 1);
    report.Variables = QStringList{u"Firma=MORVEK"_s, u"Jahr=2024"_s};
    TPropertyList &list = e->PropertyList();
    TPropertyMoreData data;
    // The element has no such property itself; the entry is added by hand, and its name and kind
    // decide which choices are offered. The value of each choice is its position, from 0 to 3.
    list.NeedMoreData(list.AddItem(u"AlignmentV"_s, u"Ausrichtung"_s, dfOrderProp), data);
    QStringList texts;
    for (const TPropertyChoice &c : std::as_const(data.Choices))
        texts << c.Text + u"="_s + QString::number(c.Value);
    EXPECT_EQ(texts, (QStringList{u"Oben=0"_s, u"Mitte=1"_s, u"Unten=2"_s, u"Mehrzeilig=3"_s}));
    TPropertyMoreData vars;
    list.NeedMoreData(list.AddItem(u"Variable"_s, u"Variable"_s, dfVariable), vars);
    ASSERT_EQ(vars.Choices.size(), 2);
    // Choices for a variable come from the report's name=value list and show the name alone.
    EXPECT_EQ(vars.Choices[1].Text, u"Jahr"_s);
}

#include "QvReportListItemTest.moc"
