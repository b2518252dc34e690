/*
 * Provides the common behaviour of report items and the lists that own them, together with the
 * class registry and parts of the report base. A factory registered by name builds an item, which
 * takes its id and default look from its list and report and is then handed to the list. Setters
 * mark the report modified and ask for a repaint; painting tests page rules and the visibility
 * expression, then fills, frames and records the rectangle. Lists pass calls on in their own
 * order, which is also the painting order, so rearranging items changes what covers what.
 */
#include "reportengine/QvReportListItem.h"

#include "reportengine/uOLEtoExcelSupport.h"

#include "expression/Evaluate.h"
#include "expression/uExecFunc.h"
#include "platform/DataSet.h"
#include "platform/OwnedList.h"
#include "platform/SysUtils.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/uShapedText.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <map>

namespace QvReportListItemDetail {

// Orders class names without regard to case, so "tqvreportgraphic" finds the factory registered as
// "TQvReportGraphic".
struct ClassKey
{
    bool operator()(const QString &a, const QString &b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

std::map<QString, TQvReportItemFactory, ClassKey> &ItemClasses()
{
    // Built on first use, so a registration made during static initialisation already finds the
    // map in place.
    static std::map<QString, TQvReportItemFactory, ClassKey> classes;
    return classes;
}

// The choices of the inspector's dfOrderProp lists, by entry name.
QList<TPropertyChoice> OrderPropChoices(const QString &name)
{
    auto list = [](std::initializer_list<std::pair<const char16_t *, int>> items) {
        QList<TPropertyChoice> result;
        for (const auto &[text, value] : items)
            result.append({QString::fromUtf16(text), value, nullptr});
        return result;
    };
    if (name == u"SystemDataType")
        return list({{u"Seitennummer", 0},
                     {u"Seitenanzahl", 1},
                     {u"Datum/Uhrzeit", 2},
                     {u"Titel", 3},
                     {u"Untertitel", 4},
                     {u"Benutzername", 5},
                     {u"Programmversion", 6},
                     {u"Dateiname", 7},
                     {u"Datensatznummer", 8},
                     {u"Variable", 9}});
    if (name == u"AlignmentH")
        return list({{u"Links", 0}, {u"Rechts", 1}, {u"Zentriert", 2}});
    if (name == u"AlignmentV")
        return list({{u"Oben", 0}, {u"Mitte", 1}, {u"Unten", 2}, {u"Mehrzeilig", 3}});
    if (name == u"SumType")
        return list({{u"Summe", 0}, {u"Anzahl", 1}, {u"Texte verketten", 2}});
    if (name == u"BarCodeType")
        return list({{u"Code39", 0}, {u"Code128B", 1}});
    if (name == u"BarCodeBarWidth")
        return list({{u"automatisch", 0},
                     {u"1", 1},
                     {u"2", 2},
                     {u"3", 3},
                     {u"4", 4},
                     {u"5", 5},
                     {u"6", 6}});
    // The stored values are not the list positions: "1:2" is position 1 but value 2.
    if (name == u"BarCodeBarRatio")
        return list({{u"automatisch", 0}, {u"1:2", 2}, {u"1:3", 3}});
    // An unknown entry name yields no choices instead of an error.
    return {};
}

constexpr int HandleZone = 9; // pixels
// Data sets whose "tag" property has this value are left out of the choices in NeedMoreData.
constexpr int HiddenDataSetTag = 99887766;

} // namespace QvReportListItemDetail

// --- coordinates -------------------------------------------------------------------------

bool TQvCoordListItem::Inside(QPoint p) const
{
    // The right and bottom edges belong to the rectangle as well.
    return p.x() >= ScreenRect.left() && p.x() <= ScreenRect.right() && p.y() >= ScreenRect.top() &&
           p.y() <= ScreenRect.bottom();
}

TQvCoordListItem *TQvCoordList::Items(int index) const
{
    // The vector access below does no check of its own, so the index is tested first.
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

TQvCoordListItem *TQvCoordList::Add(std::unique_ptr<TQvCoordListItem> item)
{
    // The list owns the item. The returned pointer survives later growth of the vector, because
    // only the owning pointers move.
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TQvReportBase::TQvReportBase()
{
    DrawRect = {10, 10, 200, 287}; // A4 less 1 cm margins
}

TQvReportBase::~TQvReportBase()
{
    m_calcCanvas.reset(); // ends painting before the image goes
}

QPainter &TQvReportBase::CalcCanvas()
{
    if (!m_calcCanvas) {
        // A tiny image made on first use gives the painter a device with a fixed resolution. The
        // resolution is set before the painter starts on it.
        m_calcImage = std::make_unique<QImage>(8, 8, QImage::Format_ARGB32_Premultiplied);
        m_calcImage->setDotsPerMeterX(3780); // 96 dpi
        m_calcImage->setDotsPerMeterY(3780);
        m_calcCanvas = std::make_unique<QPainter>(m_calcImage.get());
    }
    return *m_calcCanvas;
}

TShapedTextCache &TQvReportBase::ShapedText()
{
    if (!m_shapedText)
        m_shapedText = std::make_unique<TShapedTextCache>();
    return *m_shapedText;
}

TDateTime TQvReportBase::Now() const
{
    // The leading colons pick the global function; without them the method would call itself.
    return ::Now();
}

// --- registry ----------------------------------------------------------------------------

void RegisterReportItemClass(const QString &className, TQvReportItemFactory factory)
{
    // Registering a name again, even in different case, replaces the earlier factory.
    QvReportListItemDetail::ItemClasses()[className] = std::move(factory);
}

std::unique_ptr<TQvReportListItem> CreateReportItem(const QString &className,
                                                    TQvReportList *ownerList)
{
    const auto &classes = QvReportListItemDetail::ItemClasses();
    const auto it = classes.find(className);
    // A name that is unknown or registered with an empty factory gives null, which the caller has
    // to check. The new item is not yet in the list; adding it is up to the caller.
    if (it == classes.end() || !it->second)
        return nullptr;
    return it->second(ownerList);
}

bool IsReportItemClass(const QString &className)
{
    return QvReportListItemDetail::ItemClasses().count(className) > 0;
}

TPropertyEditorHooks &PropertyEditorHooks()
{
    // One set of hooks serves the whole program. Hooks may be empty, and the callers in this code
    // test for that, so the items work without an editor.
    static TPropertyEditorHooks hooks;
    return hooks;
}

// --- TQvReportListItem -------------------------------------------------------------------

TQvReportListItem::TQvReportListItem(TQvReportList *ownerList)
    : m_ownerList(ownerList), m_ownerReport(ownerList ? ownerList->OwnerReport() : nullptr)
{
    // The id is taken from the items already in the list. Two items created before the first one
    // is added would therefore get the same id.
    if (m_ownerList)
        m_itemID = m_ownerList->NextItemID();
    if (m_ownerReport) {
        // New items start with the report's current font, brush and pen; later changes to these in
        // the report are not followed here.
        m_font = m_ownerReport->Font;
        m_brush = m_ownerReport->Brush;
        m_pen = m_ownerReport->Pen;
    }
    m_propertyList = std::make_unique<TPropertyList>(this, QStringLiteral("Report-Element"));
    // The callbacks capture this, which holds as long as the property list belongs to the item and
    // goes with it.
    m_propertyList->PropertyEdited = [this](TPropertyListItem *) {
        if (m_ownerList)
            m_ownerList->InvalidateSelection();
    };
    m_propertyList->NeedMoreData = [this](TPropertyListItem *sender, TPropertyMoreData &data) {
        NeedMoreData(sender, data);
    };
    if (m_ownerReport)
        m_propertyList->EditorFilter = m_ownerReport->Design.EditorFilter;

    TPropertyList &p = *m_propertyList;
    // These entries are the common ground; derived constructors add their own and remove those
    // that do not apply, as the picture elements do.
    p.AddItem(QStringLiteral("Left"), QStringLiteral("X"), dfNumeric);
    p.AddItem(QStringLiteral("Top"), QStringLiteral("Y"), dfNumeric);
    p.AddItem(QStringLiteral("Width"), QStringLiteral("Breite"), dfNumeric);
    p.AddItem(QStringLiteral("Height"), QStringLiteral("Höhe"), dfNumeric);
    p.AddItem(QStringLiteral("Frame"), QStringLiteral("Rahmen"), dfFrame);
    p.AddItem(QStringLiteral("FrameOfs"), QStringLiteral("Rahmen Abst."), dfNumeric);
    p.AddItem(QStringLiteral("Invisible"), QStringLiteral("Unsichtbar"), dfBoolean);
    p.AddItem(QStringLiteral("Visibility"), QStringLiteral("Sichtbar auf"), dfVisibility);
    p.AddItem(QStringLiteral("VisibleFunc"), QStringLiteral("Sichtbar"), dfString);

    if (m_ownerReport)
        m_ownerReport->MarkModified();
}

TQvReportListItem::~TQvReportListItem() = default;

void TQvReportListItem::Assign(const TQvReportListItem &source)
{
    // Identity is not copied: the item keeps its own id, list, report and selection state. No
    // repaint is requested, so the caller has to see to that.
    m_drawRect = source.m_drawRect;
    m_invisible = source.m_invisible;
    m_font = source.m_font;
    m_brush = source.m_brush;
    m_pen = source.m_pen;
    m_frame = source.m_frame;
    m_frameOfs = source.m_frameOfs;
    m_visibility = source.m_visibility;
    m_autoHeight = source.m_autoHeight;
    m_inheritanceLevel = source.m_inheritanceLevel;
    m_minimized = source.m_minimized;
    SetVisibleFunc(source.m_visibleFunc);
    if (m_ownerReport)
        m_ownerReport->MarkModified();
}

double TQvReportListItem::Width() const
{
    const double w = m_drawRect.Right - m_drawRect.Left;
    // A stored width below 1 stands for the full printable width. With the default DrawRect that
    // is 200 - 10 = 190 mm.
    if (w >= 1 || !m_ownerReport)
        return w;
    return m_ownerReport->DrawRect.Right - m_ownerReport->DrawRect.Left;
}

double TQvReportListItem::SnapToGrid(double value) const
{
    const int grid = m_ownerReport ? m_ownerReport->Design.Grid() : 1;
    // Adding half a grid step before the integer division picks the nearest line: with a grid of
    // 5, 13 becomes 15 and 12.4 becomes 10. The grid must be at least 1, or this divides by zero.
    return double((Round(value + grid / 2) / grid) * grid);
}

void TQvReportListItem::SetWidth(double value)
{
    const double old = Width();
    const int grid = m_ownerReport ? m_ownerReport->Design.Grid() : 1;
    // Values from 0 up to the grid are raised to one step, but a negative one passes and makes
    // Width() report the full printable width.
    if (value >= 0 && value < grid)
        value = grid;
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    m_drawRect.Right = m_drawRect.Left + value;
    // The right edge is snapped, not the width: with Left 3, width 10 and a grid of 5, the edge
    // moves from 13 to 15 and the width becomes 12.
    if (m_ownerReport && m_ownerReport->Design.GridSnap)
        m_drawRect.Right = SnapToGrid(m_drawRect.Right);
    // A grown item covers its old area, so repainting its own rectangle is enough. A smaller one
    // leaves a strip outside its new rectangle, so the whole view is repainted.
    if (Width() > old)
        Invalidate();
    else if (m_ownerReport)
        m_ownerReport->InvalidateAll();
}

void TQvReportListItem::SetHeight(double value)
{
    const double old = Height();
    const int grid = m_ownerReport ? m_ownerReport->Design.Grid() : 1;
    // Unlike the width, the height has no special value for "full", so negative values are raised
    // to one grid step too.
    value = std::max(value, double(grid));
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    m_drawRect.Bottom = m_drawRect.Top + value;
    if (m_ownerReport && m_ownerReport->Design.GridSnap)
        m_drawRect.Bottom = SnapToGrid(m_drawRect.Bottom);
    if (Height() > old)
        Invalidate();
    else if (m_ownerReport)
        m_ownerReport->InvalidateAll();
}

void TQvReportListItem::SetfWidth(double value)
{
    // Sets the exact width, without minimum, snapping or repaint.
    m_drawRect.Right = m_drawRect.Left + value;
    if (m_ownerReport)
        m_ownerReport->MarkModified();
}

void TQvReportListItem::SetfHeight(double value)
{
    // Sets the exact height, without minimum or snapping, but does ask for a repaint.
    m_drawRect.Bottom = m_drawRect.Top + value;
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    Invalidate();
}

void TQvReportListItem::SetAutoHeight(bool value)
{
    ChangeProperty(m_autoHeight, value);
}

void TQvReportListItem::SetFont(const TQvFont &value)
{
    // The value is not compared with the old one, so setting an equal font also marks the report
    // modified. The brush and pen setters do the same.
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    m_font = value;
    Invalidate();
}

void TQvReportListItem::SetBrush(const TQvBrush &value)
{
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    m_brush = value;
    Invalidate();
}

void TQvReportListItem::SetPen(const TQvPen &value)
{
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    m_pen = value;
    Invalidate();
}

void TQvReportListItem::SetFrame(int value)
{
    ChangeProperty(m_frame, value);
}

void TQvReportListItem::SetFrameOfs(double value)
{
    ChangeProperty(m_frameOfs, value);
}

void TQvReportListItem::SetInvisible(bool value)
{
    ChangeProperty(m_invisible, value);
}

void TQvReportListItem::SetVisibility(int value)
{
    // Bit 4 shows the item on the last page and bit 8 hides it there; showing wins, so 15 is
    // stored as 7.
    if (value & 4)
        value &= ~8;
    ChangeProperty(m_visibility, value);
}

void TQvReportListItem::SetVisibleFunc(const QString &value)
{
    const QString trimmed = Trim(value);
    if (trimmed == m_visibleFunc)
        return;
    // The evaluator is not touched here; VisibleEval notices the changed text the next time it
    // runs.
    m_visibleFunc = trimmed;
    if (m_ownerReport)
        m_ownerReport->MarkModified();
}

void TQvReportListItem::SetSelected(bool value)
{
    if (value == m_selected)
        return;
    // Set before the handler is called, so that a handler asking the item sees the new state.
    m_selected = value;
    if (m_ownerReport && m_ownerReport->Design.OnSelect)
        m_ownerReport->Design.OnSelect(this, value);
    // A real change of selection ends the co-selection in either direction; the early return above
    // leaves it as it was.
    m_coSelected = false;
    Invalidate();
}

bool TQvReportListItem::Minimized() const
{
    // The stored flag takes effect in the designer only, and selecting the item opens it for as
    // long as it stays selected.
    return m_minimized && !m_selected && m_ownerReport && m_ownerReport->Designing;
}

TQvReportListItem *TQvReportListItem::OwnerDetailBand() const
{
    // Found once and then kept, so the band has to outlive this item's use of it. A null result is
    // not remembered, and the search is repeated on the next call.
    if (m_ownerDetailBand)
        return m_ownerDetailBand;
    // An element asks the band that owns its list; an item in another kind of list falls back to
    // the report's first detail band.
    if (auto *elements = dynamic_cast<TQvReportElements *>(m_ownerList);
        elements && elements->OwnerBand())
        m_ownerDetailBand = elements->OwnerBand()->OwnerDetailBand();
    else if (m_ownerReport)
        m_ownerDetailBand = m_ownerReport->FirstDetailBand();
    return m_ownerDetailBand;
}

void TQvReportListItem::FillVariablenList(TVariablenList &variables, int row)
{
    Q_UNUSED(variables);
    Q_UNUSED(row);
}

int TQvReportListItem::Index() const
{
    return m_ownerList ? m_ownerList->IndexOf(this) : -1;
}

TQvReportListItem *TQvReportListItem::ItemByID(int id) const
{
    if (!m_ownerList)
        return nullptr;
    for (int i = 0; i < m_ownerList->Count(); ++i) {
        TQvReportListItem *item = m_ownerList->Items(i);
        // The item itself is passed over, so its own id gives null unless another item shares it.
        if (item != this && item->ItemID() == id)
            return item;
    }
    return nullptr;
}

bool TQvReportListItem::IsVisibleOnPage(int page)
{
    bool visible = true;
    // The designer ignores the page and copy rules, so that such items can still be edited;
    // m_invisible hides the item even there.
    if (!m_ownerReport || !m_ownerReport->Designing) {
        const int pageCount = m_ownerReport ? m_ownerReport->PageCount : 1;
        const bool counting = m_ownerReport && m_ownerReport->CountingPages;
        // Bits 1, 2 and 4 stand for the first, middle and last page. With 2 alone and five pages,
        // the item appears on pages 2 to 4. If all three are set, the exclusions in bits 8 and 64
        // are not looked at.
        if ((m_visibility & 7) != 7) {
            visible = false;
            if ((m_visibility & 1) && page == 1)
                visible = true;
            // While pages are being counted the total is not final, so the middle rule accepts
            // every page and the last-page rule also accepts the one before the last.
            if ((m_visibility & 2) && ((page > 1 && page < pageCount) || counting))
                visible = true;
            if ((m_visibility & 4) && (page == pageCount || (counting && page == pageCount - 1)))
                visible = true;
            // The exclusions come after the inclusions in order to override them: with 1 and 8
            // set, a one-page report first shows the item and then hides it.
            if ((m_visibility & 64) && page == 1)
                visible = false;
            if ((m_visibility & 8) && page == pageCount)
                visible = false;
        }
        const bool original = !m_ownerReport || m_ownerReport->PrintOriginal;
        // Bits 16 and 32 work together: neither means the original only, 16 alone means original
        // and copies, and both mean copies only. 32 without 16 never shows the item.
        if (!(m_visibility & 16))
            visible = visible && original;
        if (m_visibility & 32)
            visible = visible && !original;
    }
    // The expression comes last, so it is not evaluated for an item that is hidden anyway.
    return visible && !m_invisible && VisibleEval();
}

bool TQvReportListItem::VisibleEval()
{
    if ((m_ownerReport && m_ownerReport->Designing) || m_visibleFunc.isEmpty())
        return true;
    if (!m_visibleEval)
        m_visibleEval = std::make_unique<TEvaluate>();
    // The band's variables are refilled on every call, while the expression is set again only when
    // its text has changed.
    if (TQvReportListItem *band = OwnerDetailBand())
        band->FillVariablenList(m_visibleEval->VariablenList(), -1);
    if (m_visibleEval->Expression() != m_visibleFunc)
        m_visibleEval->SetExpression(m_visibleFunc);
    // A run fault of the expression hides the item instead of breaking the paint.
    try {
        return m_visibleEval->ResultBoolean();
    } catch (const EExecFunction &) {
        return false;
    }
}

void TQvReportListItem::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    // An item without real width or height is left out altogether, so no rectangle is recorded for
    // it here either.
    if (!IsVisibleOnPage(page) || !pVisible || RealWidth() == 0 || RealHeight() == 0)
        return;
    QRect r;
    // Millimetres become hundredths: an origin of 10, Left 20 and a real width of 40 put the edges
    // at 3000 and 7000.
    r.setCoords(int(Round((x0 + Left()) * 100)), int(Round((y0 + Top()) * 100)),
                int(Round((RealWidth() + x0 + Left()) * 100)),
                int(Round((RealHeight() + y0 + Top()) * 100)));
    PaintFrame(canvas, r, false);
}

void TQvReportListItem::PaintFrame(QPainter &canvas, const QRect &r, bool frameOnly)
{
    const bool designing = m_ownerReport && m_ownerReport->Designing;
    const int px = m_ownerReport ? m_ownerReport->ScreenToCanvasX : 1;
    // White counts as "no background", so what lies beneath stays visible. Inherited items are not
    // filled in the designer.
    if (!frameOnly && m_brush.Color != clWhite && (m_inheritanceLevel == ihNone || !designing)) {
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ToQBrush(m_brush));
        canvas.drawRect(
            QRectF(r.left(), r.top(), r.right() + px - r.left(), r.bottom() + px - r.top()));
        canvas.restore();
    }
    // Comes before the test for a frame, so items without one are recorded too.
    RememberCoordinates(r);
    if (!m_frame)
        return;
    // A copy is recoloured, so the marking of read-only inherited items does not end up in the
    // item's own pen.
    TQvPen pen = m_pen;
    if (designing && m_inheritanceLevel == ihReadOnly)
        pen.Color = clMaroon;
    if (m_ownerReport && m_ownerReport->PrintResultStr) {
        const double dpiX = m_ownerReport->LabelPrinterDpiX;
        const double dpiY = m_ownerReport->LabelPrinterDpiY;
        // Hundredths of a millimetre become printer dots: 2540 is one inch, which at 203 dpi gives
        // 203, less 2 dots of spacing. The right and bottom edges get 2 dots added instead.
        const double x0 = r.left() / 100.0 / 25.4 * dpiX - 2;
        const double y0 = r.top() / 100.0 / 25.4 * dpiY - 2;
        const double x1 = r.right() / 100.0 / 25.4 * dpiX + 2;
        const double y1 = r.bottom() / 100.0 / 25.4 * dpiY + 2;
        auto line = [this](double a, double b, double c, double d) {
            *m_ownerReport->PrintResultStr +=
                Format(QStringLiteral("LO%.0f,%.0f,%.0f,%.0f"), {a, b, c, d}) + QLatin1Char('\n');
        };
        // Bits 1, 2, 4 and 8 are the top, right, bottom and left sides, so 5 draws top and bottom.
        // A side is written as position, width and height, with a thickness of 2 dots.
        if (m_frame & 1)
            line(x0, y0, x1 - x0, 2);
        if (m_frame & 2)
            line(x1, y0, 2, y1 - y0);
        if (m_frame & 4)
            line(x0, y1, x1 - x0, 2);
        if (m_frame & 8)
            line(x0, y0, 2, y1 - y0);
        // The frame has gone out as text, so it must not be drawn on the canvas as well.
        return;
    }
    canvas.save();
    canvas.setPen(ToQPen(pen));
    if (m_frame & 1)
        canvas.drawLine(r.left(), r.top(), r.right() - px, r.top());
    if (m_frame & 2)
        canvas.drawLine(r.right() - px, r.top(), r.right() - px, r.bottom());
    if (m_frame & 4)
        canvas.drawLine(r.right() - px, r.bottom(), r.left(), r.bottom());
    if (m_frame & 8)
        canvas.drawLine(r.left(), r.bottom(), r.left(), r.top());
    canvas.restore();
}

void TQvReportListItem::PaintDragged(QPainter &canvas, int dx, int dy)
{
    QRect r = ScreenRect();
    // Without a report the mode is dmNone, which is why the resize branch can use m_ownerReport
    // without testing it.
    const TQvDragMode mode = m_ownerReport ? m_ownerReport->Design.DragMode : dmNone;
    if (mode == dmDrag) {
        r.translate(dx, dy);
    } else if (mode == dmResize) {
        switch (m_ownerReport->Design.DragCorner) {
        case coTopLeft:
            r.setLeft(r.left() + dx);
            r.setTop(r.top() + dy);
            break;
        case coBottomRight:
            r.setRight(r.right() + dx);
            r.setBottom(r.bottom() + dy);
            break;
        case coBottom:
            r.setBottom(r.bottom() + dy);
            break;
        case coRight:
            r.setRight(r.right() + dx);
            break;
        // Only the bottom-right corner, the top-left corner, the bottom and the right side resize;
        // with other handles the outline stays where it is.
        default:
            break;
        }
    }
    // Dragging an edge past the opposite one turns the rectangle inside out, so its sides are put
    // in order before drawing.
    NormalizeRect(r, false);
    // Drawn by the view's paint over the freshly painted page (no inverting pen): the
    // next paint takes the outline away again.
    canvas.save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    // A cosmetic pen stays one pixel wide whatever the scale of the canvas.
    pen.setCosmetic(true);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(r);
    canvas.restore();
}

bool TQvReportListItem::Inside(TVector v, TCorner &corner) const
{
    using QvReportListItemDetail::HandleZone;
    // The point arrives in millimetres and is taken through hundredths to screen pixels at the
    // current zoom, because ScreenRect and the handle zone are in pixels.
    QPoint p(int(Round(v.x * 100)), int(Round(v.y * 100)));
    if (m_ownerReport)
        LogicalToScreen(m_ownerReport->ScreenCaps, p, m_ownerReport->Zoom);
    const QRect r = ScreenRect();
    const int x = p.x();
    const int y = p.y();
    // On a miss corner is left untouched, so a caller going through several items keeps the value
    // of the last hit.
    if (x < r.left() || x > r.right() || y < r.top() || y > r.bottom())
        return false;
    const int dTop = y - r.top();
    const int dLeft = x - r.left();
    const int dBottom = r.bottom() - y;
    const int dRight = r.right() - x;
    // Corners are tested before sides: 4 pixels from the top is coTopLeft when also 5 from the
    // left, but coTop when 20 from it. In an item lower than the zone, the top wins over the
    // bottom.
    if (dTop < HandleZone && dLeft < HandleZone)
        corner = coTopLeft;
    else if (dTop < HandleZone && dRight < HandleZone)
        corner = coTopRight;
    else if (dTop < HandleZone)
        corner = coTop;
    else if (dBottom < HandleZone && dLeft < HandleZone)
        corner = coBottomLeft;
    else if (dBottom < HandleZone && dRight < HandleZone)
        corner = coBottomRight;
    else if (dBottom < HandleZone)
        corner = coBottom;
    else if (dRight < HandleZone)
        corner = coRight;
    else if (dLeft < HandleZone)
        corner = coLeft;
    else
        corner = coNoCorner;
    return true;
}

TQvCoordListItem *TQvReportListItem::RememberCoordinates(const QRect &screenRect)
{
    // Rectangles are recorded outside the designer only, and the result is null otherwise. The
    // entry points back to the item, so it must not be used after the item is gone.
    if (!m_ownerReport || m_ownerReport->Designing)
        return nullptr;
    auto entry = std::make_unique<TQvCoordListItem>();
    entry->ScreenRect = screenRect;
    entry->Owner = this;
    return m_ownerReport->CoordList().Add(std::move(entry));
}

void TQvReportListItem::Invalidate()
{
    // Without a view there is nothing to repaint, as when the report is only printed.
    if (!m_ownerReport || !m_ownerReport->HasView())
        return;
    m_ownerReport->InvalidateScreenRect(ScreenRect());
    m_ownerReport->Design.NeedsPainting = true;
}

void TQvReportListItem::EditProperties()
{
    if (!m_ownerReport || !m_ownerReport->Designing)
        return;
    UpdatePropertyList();
    const TPropertyEditorHooks &hooks = PropertyEditorHooks();
    QObject *panel = m_ownerReport->Design.PropertyPanel;
    if (!hooks.MakeEditor || !panel)
        return;
    // The editors have to exist before field choices can be put into them. An item inherited as
    // read-only is passed on as not editable.
    hooks.MakeEditor(*m_propertyList, panel, m_inheritanceLevel == ihReadOnly);
    FillFieldChoices(*m_propertyList);
}

void TQvReportListItem::FillFieldChoices(TPropertyList &list)
{
    const TPropertyEditorHooks &hooks = PropertyEditorHooks();
    QObject *panel = m_ownerReport ? m_ownerReport->Design.PropertyPanel : nullptr;
    if (!hooks.FillFieldChoices || !panel)
        return;
    TQvReportListItem *band = OwnerDetailBand();
    TDataSet *dataSet = band ? band->DataSet() : nullptr;
    if (!dataSet)
        return;
    QStringList fields;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField &f = dataSet->Fields(i);
        // A hidden field adds an empty text instead of being skipped, so the position in the list
        // stays equal to the field index.
        fields << (f.Visible() ? f.DisplayName() : QString());
    }
    for (int i = 0; i < list.Count(); ++i) {
        TPropertyListItem *entry = list.Items(i);
        if (entry->DisplayFormat() == dfField)
            hooks.FillFieldChoices(*entry, panel, fields, entry->CurrentValue());
    }
    const TReportDataSets *sets = m_ownerReport->DataSets;
    if (!hooks.AddFieldChoices || !sets)
        return;
    QStringList foreign;
    for (const QString &name : sets->Names()) {
        TDataSet *other = sets->Find(name);
        // The band's own data set is already covered above, and closed ones are left out.
        if (!other || other == dataSet || !other->Active())
            continue;
        for (int i = 0; i < other->FieldCount(); ++i)
            if (other->Fields(i).Visible())
                foreign << name + QLatin1Char('.') + other->Fields(i).DisplayName();
    }
    if (foreign.isEmpty())
        return;
    for (int i = 0; i < list.Count(); ++i) {
        TPropertyListItem *entry = list.Items(i);
        if (entry->DisplayFormat() == dfField)
            hooks.AddFieldChoices(*entry, panel, foreign, entry->CurrentValue());
    }
}

void TQvReportListItem::RemovePropertyEditor()
{
    const TPropertyEditorHooks &hooks = PropertyEditorHooks();
    if (m_ownerReport && m_ownerReport->Design.PropertyPanel && hooks.RemovePropertyEditor)
        hooks.RemovePropertyEditor(m_ownerReport->Design.PropertyPanel);
}

void TQvReportListItem::NeedMoreData(TPropertyListItem *sender, TPropertyMoreData &data)
{
    switch (sender->DisplayFormat()) {
    case dfSortOrder:
    case dfFieldlist:
    case dfDataSetFilter: {
        // An item with a data set of its own uses that one; others use their detail band's.
        TQvReportListItem *band = DataSet() ? this : OwnerDetailBand();
        data.DataSet = band ? band->DataSet() : nullptr;
        break;
    }
    case dfDataSet:
        if (m_ownerReport) {
            const QList<QObject *> sets = m_ownerReport->OwnerDataSets();
            for (QObject *set : sets)
                if (set->property("tag").toInt() != QvReportListItemDetail::HiddenDataSetTag)
                    data.Choices.append({set->objectName(), 0, set});
        }
        break;
    case dfVariable:
        data.Choices.clear();
        if (m_ownerReport)
            for (const QString &line : std::as_const(m_ownerReport->Variables))
                data.Choices.append({line.section(QLatin1Char('='), 0, 0), 0, nullptr});
        break;
    case dfOrderProp:
        data.Choices = QvReportListItemDetail::OrderPropChoices(sender->Name());
        break;
    default:
        break;
    }
}

// --- TQvReportList -----------------------------------------------------------------------

TQvReportList::TQvReportList(TQvReportBase *ownerReport) : m_ownerReport(ownerReport) {}

TQvReportList::~TQvReportList() = default;

TQvReportListItem *TQvReportList::Items(int index) const
{
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

TQvReportListItem *TQvReportList::Add(std::unique_ptr<TQvReportListItem> item)
{
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TQvReportListItem *TQvReportList::Insert(int index, std::unique_ptr<TQvReportListItem> item)
{
    // One more than the count is allowed, so that inserting at the end works.
    CheckListIndex(index, Count() + 1);
    return m_items.insert(m_items.begin() + index, std::move(item))->get();
}

void TQvReportList::Delete(int index)
{
    // The extracted owner is dropped at once, which destroys the item.
    Extract(index);
}

std::unique_ptr<TQvReportListItem> TQvReportList::Extract(int index)
{
    CheckListIndex(index, Count());
    // Ownership passes to the caller and the later items move up by one, so indexes taken before
    // are no longer valid.
    std::unique_ptr<TQvReportListItem> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    return item;
}

void TQvReportList::Clear()
{
    m_items.clear();
}

int TQvReportList::IndexOf(const TQvReportListItem *item) const
{
    // A null pointer matches nothing and gives -1; ItemFromPoint relies on this when nothing is
    // selected.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TQvReportListItem *TQvReportList::Selected() const
{
    TQvReportListItem *result = nullptr;
    for (const auto &item : m_items)
        if (item->Selected())
            result = item.get();
    return result;
}

int TQvReportList::SelCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [](const auto &item) { return item->Selected(); }));
}

TQvReportListItem *TQvReportList::ItemFromPoint(TVector v, TCorner &corner) const
{
    const int s = IndexOf(Selected());
    TQvReportListItem *result = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TQvReportListItem *item = m_items[size_t(i)].get();
        if (item->Inside(v, corner)) {
            result = item;
            // Stops at the first hit behind the selected item, otherwise keeps the last hit. With
            // hits at 1, 3 and 5 and item 3 selected, the result is 5; with nothing selected it is
            // 1.
            if (i > s)
                break;
        }
    }
    return result;
}

TQvReportListItem *TQvReportList::ItemByID(int id) const
{
    for (const auto &item : m_items)
        if (item->ItemID() == id)
            return item.get();
    return nullptr;
}

int TQvReportList::ObjectCount(const QMetaObject &cls) const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [&cls](const auto &item) {
        // Items of derived classes count too.
        return item->metaObject()->inherits(&cls);
    }));
}

bool TQvReportList::ClearSelection()
{
    bool any = false;
    for (const auto &item : m_items) {
        if (item->Selected()) {
            item->SetSelected(false);
            any = true;
        }
    }
    // SetSelected returns early for items that were not selected, so their co-selection has to be
    // cleared separately. The result does not take co-selected items into account.
    for (const auto &item : m_items)
        item->SetCoSelected(false);
    return any;
}

void TQvReportList::SelectionSetFont(const TQvFont &font)
{
    for (const auto &item : m_items)
        if (item->Selected())
            item->SetFont(font);
}

void TQvReportList::SelectionSetBrush(const TQvBrush &brush)
{
    for (const auto &item : m_items)
        if (item->Selected())
            item->SetBrush(brush);
}

void TQvReportList::SelectionSetPen(const TQvPen &pen)
{
    for (const auto &item : m_items)
        if (item->Selected())
            item->SetPen(pen);
}

void TQvReportList::SelectionSetZOrder(int ofs)
{
    // Only elements change their order; bands keep theirs.
    if (m_items.empty() || !dynamic_cast<TQvReportElements *>(this))
        return;
    if (m_ownerReport)
        m_ownerReport->MarkModified();
    const int count = Count();
    // Only the sign counts: negative moves the selection one place towards the front of the list,
    // where items are painted first, and anything else towards the end.
    if (ofs < 0) {
        // If the foremost item is selected nothing moves at all, so the selected items keep their
        // places relative to each other.
        if (m_items.front()->Selected())
            return;
        // Runs in the direction opposite to the movement, so an item moves just one place: A B C D
        // with B and C selected becomes B C A D. The other way round, a moved item would be met
        // again and carried on.
        for (int i = 1; i < count; ++i)
            if (m_items[size_t(i)]->Selected())
                SwapItems(i, i - 1);
    } else {
        if (m_items.back()->Selected())
            return;
        for (int i = count - 2; i >= 0; --i)
            if (m_items[size_t(i)]->Selected())
                SwapItems(i, i + 1);
    }
    if (m_ownerReport)
        m_ownerReport->InvalidateAll();
}

void TQvReportList::InvalidateSelection()
{
    for (const auto &item : m_items)
        if (item->Selected())
            item->Invalidate();
    // Set even when nothing is selected.
    if (m_ownerReport)
        m_ownerReport->Design.NeedsPainting = true;
}

int TQvReportList::NextItemID() const
{
    if (m_items.empty())
        return 0;
    // One above the highest id, so ids 0, 3 and 7 give 8 and gaps are not refilled. Deleting the
    // item with the highest id frees that id for the next one.
    int highest = m_items.front()->ItemID();
    for (const auto &item : m_items)
        highest = std::max(highest, item->ItemID());
    return highest + 1;
}

void TQvReportList::SwapItems(int a, int b)
{
    CheckListIndex(a, Count());
    CheckListIndex(b, Count());
    // The flag is up only during the exchange; the index checks come first, so a bad index cannot
    // leave it set.
    InSwap = true;
    std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    InSwap = false;
}

void TQvReportList::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    // Later items are painted over earlier ones. x0 and y0 are references, so a change made by one
    // item carries over to the next.
    for (const auto &item : m_items)
        item->Paint(canvas, x0, y0, page, pVisible);
}

void TQvReportList::PaintDragged(QPainter &canvas, int dx, int dy)
{
    for (const auto &item : m_items)
        if (item->Selected())
            item->PaintDragged(canvas, dx, dy);
}

void TQvReportListItem::OLEtoExcel(TWorksheet &sheet, int &row)
{
    // The base item writes nothing and leaves the row where it is.
    Q_UNUSED(sheet);
    Q_UNUSED(row);
}

void TQvReportListItem::ExcelFrame(TWorksheet &sheet, int row1, int col1, int row2, int col2) const
{
    const TExcelRange range{&sheet, row1, col1, row2, col2};
    // Pairs the frame bits used by PaintFrame with the sheet's edge constants; the two have to
    // agree for the export to match the print.
    static const int sides[][2] = {
        {1, xlEdgeTop}, {2, xlEdgeRight}, {4, xlEdgeBottom}, {8, xlEdgeLeft}};
    for (const auto &side : sides)
        if (m_frame & side[0])
            ExcelSetBorder(range, side[1], m_pen);
}

void TQvReportList::OLEtoExcel(TWorksheet &sheet, int &row)
{
    // The row is a reference, so an item starts where the one before it left off.
    for (const auto &item : m_items)
        item->OLEtoExcel(sheet, row);
}

void TQvReportList::Prepare()
{
    for (const auto &item : m_items)
        item->Prepare();
}

void TQvReportList::SavePassState(std::vector<int> &state) const
{
    // Items append their values in list order without any marks between them, so saving and
    // restoring must meet the same items in the same order.
    for (const auto &item : m_items)
        item->SavePassState(state);
}

void TQvReportList::RestorePassState(const std::vector<int> &state, size_t &pos)
{
    // pos runs on through the items; one that reads more or fewer values than it saved would shift
    // those of all that follow.
    for (const auto &item : m_items)
        item->RestorePassState(state, pos);
}

// --- TQvReportElements -------------------------------------------------------------------

TQvReportElements::TQvReportElements(TQvReportListItem *ownerBand, TQvReportBase *ownerReport)
    : TQvReportList(ownerBand && ownerBand->OwnerReport() ? ownerBand->OwnerReport() : ownerReport),
      m_ownerBand(ownerBand)
{}

TQvReportListItem *TQvReportElements::ItemFromPoint(TVector v, TCorner &corner) const
{
    const int s = IndexOf(Selected());
    TQvReportListItem *first = nullptr;
    TQvReportListItem *result = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TQvReportListItem *item = Items(i);
        if (!item->Inside(v, corner))
            continue;
        if (!first)
            first = item;
        result = item;
        // Unlike the base list, this also stops at the selected item when the point is on one of
        // its handles, so a resize is not taken over by an element above it.
        if (i > s || (item->Selected() && corner != coNoCorner))
            break;
    }
    // Repeated clicks go round: with hits at 1, 3 and 5, a click inside the selected 5 returns 1.
    // corner then keeps coNoCorner from the selected item.
    if (result && result->Selected() && corner == coNoCorner)
        result = first;
    return result;
}

void TQvReportElements::Sort()
{
    // Stable, so equal positions keep their order; done in place without freeing.
    std::vector<std::unique_ptr<TQvReportListItem>> items;
    // The items change hands without being destroyed, so pointers to them stay valid while their
    // indexes do not.
    while (Count() > 0)
        items.push_back(Extract(0));
    // Left decides before Top, so an element at 10, 50 comes before one at 20, 5. Since the list
    // is also painted in this order, sorting can change which element covers another.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a->Left() != b->Left())
            return a->Left() < b->Left();
        return a->Top() < b->Top();
    });
    for (auto &item : items)
        Add(std::move(item));
}
