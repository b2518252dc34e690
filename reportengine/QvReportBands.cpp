/*
 * Implements the bands of a report: how they are painted, moved, selected and written to a sheet,
 * and how rows reach them. A detail band finds its data set by name and holds the rows in a cache
 * that CacheData fills, filters and sorts. Group headers compare rows of that cache to find where
 * a group begins and ends, and group footers take their row range from the matching header.
 * Prepare has to run before a pass, because it resets the group state that StartNewGroup and Paint
 * then carry from row to row.
 */
#include "reportengine/QvReportBands.h"

#include "expression/Evaluate.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/uOLEtoExcelSupport.h"
#include "reportengine/utMetaInfo.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace QvReportBandsDetail {

// The flag exists because FillVariablenList treats booleans in two ways: for the band's own fields
// they count as numbers, for other data sets they are read separately through AsBoolean.
static bool IsNumberField(TFieldType t, bool withBoolean)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
        return true;
    case ftBoolean:
        return withBoolean;
    default:
        return false;
    }
}

// A cut "[a..b]" or "[a]" at the end of a key.
static void ParseCut(const QString &token, int &from, int &to)
{
    // A failed parse may have set one bound already, so both are put back to 0 and callers get
    // either a complete pair or 0 and 0.
    from = to = 0;
    if (!ParseBracketRange(BracketPart(token), from, to))
        from = to = 0;
}

} // namespace QvReportBandsDetail

// --- TQvReportBand -------------------------------------------------------------------------

TQvReportBand::TQvReportBand(TQvReportList *ownerList)
    : TQvReportListItem(ownerList),
      m_elements(std::make_unique<TQvReportElements>(this, OwnerReport()))
{
    m_drawRect = {0, 0, -1, 10};
    TPropertyList &p = PropertyList();
    // A band has no free position: SetLeft keeps it at the left edge and SetTop only changes its
    // place in the list, so neither is offered as a property.
    p.RemoveItem(QStringLiteral("Left"));
    p.RemoveItem(QStringLiteral("Top"));
    p.AddItem(QStringLiteral("Name"), QStringLiteral("Name"), dfString);
    p.AddItem(QStringLiteral("Pagebreak"), QStringLiteral("Seitenumbruch"), dfBoolean);
    p.AddItem(QStringLiteral("AutoHeight"), QStringLiteral("Auto. Höhe"), dfBoolean);
    p.AddItem(QStringLiteral("Minimized"), QStringLiteral("Minimiert"), dfBoolean);
    InitBand(vpOther, staticMetaObject, QStringLiteral("Band "), false);
}

TQvReportBand::~TQvReportBand() = default;

// Compares the exact meta object, so bands of derived classes do not count. The band itself is
// left out, which makes the result the same whether or not it is already in the list.
int TQvReportBand::CountOfClass(const QMetaObject &cls) const
{
    int n = 0;
    if (TQvReportList *list = OwnerList())
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i) != this && list->Items(i)->metaObject() == &cls)
                ++n;
    return n;
}

// Index and name come from counts taken at creation. With two detail bands in the list, a new one
// gets index 3 and the name "Detailband 3". A plain band takes its name from the length of the
// whole list instead: the fifth band is "Band 5" even if it is the first plain one.
void TQvReportBand::InitBand(TVPosition position, const QMetaObject &cls, const QString &namePrefix,
                             bool numberedByIndex)
{
    m_vPosition = position;
    m_vPosIndex = CountOfClass(cls) + 1;
    if (numberedByIndex) {
        m_name = namePrefix + QString::number(m_vPosIndex);
    } else if (position == vpOther) {
        m_name = namePrefix + QString::number(OwnerList() ? OwnerList()->Count() + 1 : 1);
    } else {
        m_name = namePrefix + QString::number(CountOfClass(cls) + 1);
    }
}

// The fields are written directly, so side effects of overridden setters do not run here, such as
// the visibility change in the page header's SetPagebreak.
void TQvReportBand::Assign(const TQvReportListItem &source)
{
    TQvReportListItem::Assign(source);
    if (const auto *b = qobject_cast<const TQvReportBand *>(&source)) {
        m_name = b->m_name;
        m_vPosIndex = b->m_vPosIndex;
        m_pagebreak = b->m_pagebreak;
    }
}

void TQvReportBand::SetName(const QString &value)
{
    ChangeProperty(m_name, value);
}

void TQvReportBand::SetPagebreak(bool value)
{
    ChangeProperty(m_pagebreak, value, false);
}

void TQvReportBand::SetVPosIndex(int value)
{
    ChangeProperty(m_vPosIndex, value, false);
}

bool TQvReportBand::RTFused() const
{
    for (int i = 0; i < m_elements->Count(); ++i)
        if (auto *e = qobject_cast<TQvReportElement *>(m_elements->Items(i)); e && e->RichText())
            return true;
    return false;
}

// Stores no coordinate. The wanted top is turned into a place in the list, judged by where the
// bands were last painted, so the result depends on the LastTop values of the previous Paint.
// Nothing happens while a report is loading, when the stored order must stand.
void TQvReportBand::SetTop(double value)
{
    TQvReportBase *report = OwnerReport();
    TQvReportList *list = OwnerList();
    if ((report && report->Loading) || !list)
        return;
    if (report)
        report->MarkModified();
    // The middle of the band decides, not its top. With three bands of height 10 painted at 0, 10
    // and 20, SetTop(17) on the first gives a middle of 22, which lies in the third band, so the
    // first band moves to the end.
    const double c = value + Height() / 2;
    const int n = list->Count();
    int target = -1;
    for (int i = 0; i < n; ++i) {
        const TQvReportListItem *b = list->Items(i);
        if (b->LastTop < c && c < b->LastTop + b->Height()) {
            target = i;
            break;
        }
    }
    // Beyond the last band or above the first, the nearest end is taken. A middle exactly on the
    // border between two bands matches neither test and leaves the order as it is.
    if (target < 0 && n > 0) {
        const TQvReportListItem *lastBand = list->Items(n - 1);
        if (c > lastBand->LastTop + lastBand->Height())
            target = n - 1;
        else if (c < list->Items(0)->LastTop)
            target = 0;
    }
    if (target < 0)
        return;
    // Moving by swaps of neighbours keeps the other bands in their order among themselves.
    int i = list->IndexOf(this);
    while (i < target) {
        list->SwapItems(i, i + 1);
        ++i;
    }
    while (i > target) {
        list->SwapItems(i, i - 1);
        --i;
    }
}

// The value is ignored: bands start at the left edge. A rectangle that has been shifted is put
// back to 0 with its width kept, and the report is marked as modified only in that case.
void TQvReportBand::SetLeft(double value)
{
    Q_UNUSED(value);
    if (m_drawRect.Left == 0)
        return;
    const double w = m_drawRect.Right - m_drawRect.Left;
    m_drawRect.Left = 0;
    m_drawRect.Right = w;
    if (OwnerReport())
        OwnerReport()->MarkModified();
}

// Passes a change on to the elements attribute by attribute, but only where an element still had
// the band's old value. With a band size of 10 and elements of 10 and 14, setting 12 gives 12 and
// 14. The old font has to be copied before the base class stores the new one, or there would be
// nothing to compare with.
void TQvReportBand::SetFont(const TQvFont &value)
{
    const TQvFont old = Font();
    for (int i = 0; i < m_elements->Count(); ++i) {
        TQvReportListItem *e = m_elements->Items(i);
        TQvFont f = e->Font();
        if (f.Style == old.Style)
            f.Style = value.Style;
        if (f.Name == old.Name)
            f.Name = value.Name;
        if (f.Size == old.Size)
            f.Size = value.Size;
        if (f.Color == old.Color)
            f.Color = value.Color;
        if (!(f == e->Font()))
            e->SetFont(f);
    }
    if (OwnerReport())
        OwnerReport()->MarkModified();
    TQvReportListItem::SetFont(value);
}

// Follows the same rule as SetFont, for style and colour: an element with its own brush colour
// keeps it while its style may still follow the band.
void TQvReportBand::SetBrush(const TQvBrush &value)
{
    const TQvBrush old = Brush();
    for (int i = 0; i < m_elements->Count(); ++i) {
        TQvReportListItem *e = m_elements->Items(i);
        TQvBrush b = e->Brush();
        if (b.Style == old.Style)
            b.Style = value.Style;
        if (b.Color == old.Color)
            b.Color = value.Color;
        if (!(b == e->Brush()))
            e->SetBrush(b);
    }
    if (OwnerReport())
        OwnerReport()->MarkModified();
    TQvReportListItem::SetBrush(value);
}

// Only style and colour are handed down to elements that matched the old pen; other pen attributes
// of an element stay untouched.
void TQvReportBand::SetPen(const TQvPen &value)
{
    const TQvPen old = Pen();
    for (int i = 0; i < m_elements->Count(); ++i) {
        TQvReportListItem *e = m_elements->Items(i);
        TQvPen p = e->Pen();
        if (p.Style == old.Style)
            p.Style = value.Style;
        if (p.Color == old.Color)
            p.Color = value.Color;
        if (!(p == e->Pen()))
            e->SetPen(p);
    }
    if (OwnerReport())
        OwnerReport()->MarkModified();
    TQvReportListItem::SetPen(value);
}

// Keeps at most one band of the list selected, along with its co-selected relatives. Deselecting
// the others calls this method again with false, and that branch does not call SetSelected on
// further bands, so the recursion ends after one level.
void TQvReportBand::SetSelected(bool value)
{
    if (value == Selected())
        return;
    TQvReportList *list = OwnerList();
    if (list) {
        for (int i = 0; i < list->Count(); ++i)
            list->Items(i)->SetCoSelected(false);
        if (value) {
            for (int i = 0; i < list->Count(); ++i)
                if (list->Items(i) != this)
                    list->Items(i)->SetSelected(false);
        }
    }
    // Elements cannot stay selected inside a band that is not.
    if (!value)
        m_elements->ClearSelection();
    TQvReportListItem::SetSelected(value);
    SetCoSelected(false);
    // Has to come last, because the loop above has just cleared the co-selection of the whole
    // list.
    if (value && list)
        CoSelect();
}

// With AutoHeight the band follows the real bottom of its elements and keeps the smallest gap
// designed below them. In a band of height 20, an element at top 2 with height 10 leaves a gap of
// 8; if it grows to 25, the result is 27 + 8 = 35, and if it shrinks to 5, it is 7 + 8 = 15.
// Design view ignores this and uses the set height.
double TQvReportBand::RealHeight() const
{
    if (Minimized())
        return 5;
    const TQvReportBase *report = OwnerReport();
    if (!AutoHeight() || (report && report->Designing) || m_elements->Count() == 0)
        return Height();
    double b = 0;
    double a = Height();
    for (int i = 0; i < m_elements->Count(); ++i) {
        const TQvReportListItem *e = m_elements->Items(i);
        b = std::max(b, e->Top() + e->RealHeight());
        // The gap is measured with the designed height, not the real one. It turns negative for an
        // element that reaches below the band, which then shortens the result.
        a = std::min(a, Height() - (e->Top() + e->Height()));
    }
    return b + a;
}

// Built from the position stored by the last Paint, so it is meaningful only after the band has
// been painted. Corners are scaled by 100 as in Paint and then converted in place for the zoom.
QRect TQvReportBand::ScreenRect() const
{
    QPoint tl(int(Round(LastLeft * 100)), int(Round(LastTop * 100)));
    QPoint br(int(Round((LastLeft + Width()) * 100)), int(Round((LastTop + RealHeight()) * 100)));
    if (const TQvReportBase *report = OwnerReport()) {
        LogicalToScreen(report->ScreenCaps, tl, report->Zoom);
        LogicalToScreen(report->ScreenCaps, br, report->Zoom);
    }
    QRect r;
    r.setCoords(tl.x(), tl.y(), br.x(), br.y());
    return r;
}

// Lays the band out at x0, y0 and moves y0 below it. Two flags are kept apart: pVisible says
// whether this pass draws, visible whether the band belongs on this page.
void TQvReportBand::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    TQvReportBase *report = OwnerReport();
    bool visible = IsVisibleOnPage(page);
    if (report && report->BeforePaintBand)
        report->BeforePaintBand(report, this, visible);
    // built only when someone listens: the paging pass paints bands by the thousand
    if (TraceKindWanted(tkEnter))
        TraceMsg(tkEnter, 0,
                 QString::fromLatin1(metaObject()->className()) + QStringLiteral(".Paint(") +
                     QString::number(m_vPosIndex) + QLatin1Char('|') + m_name +
                     QStringLiteral(") y=") + Format(QStringLiteral("%.1f"), {y0}) +
                     QStringLiteral(" IsVisible=") +
                     (visible ? QStringLiteral("Ja") : QStringLiteral("Nein")));
    // Recorded even when nothing is drawn, since SetTop and ScreenRect work from these values.
    // BeforePaintBand has run by now and still saw the previous position.
    LastTop = y0;
    LastLeft = x0;
    const bool designing = report && report->Designing;
    const double height = Minimized() ? 5 : RealHeight();
    if (pVisible && designing) {
        canvas.save();
        QColor pen = QColor(0xC0, 0xC0, 0xC0);
        QBrush brush = Qt::NoBrush;
        if (Minimized()) {
            brush = ColorToQColor(0xAFFFFF);
        } else if (Selected()) {
            pen = ColorToQColor(0x800000);
            brush = ColorToQColor(0xF8F8F8);
        }
        // Comes after the selection colours on purpose: an inherited band shows its maroon frame
        // without fill even while selected.
        if (InheritanceLevel() != ihNone) {
            pen = ColorToQColor(clMaroon);
            brush = Qt::NoBrush;
        }
        canvas.setPen(QPen(pen, 0));
        canvas.setBrush(brush);
        canvas.drawRect(
            QRectF(Round(x0 * 100), Round(y0 * 100), Round(Width() * 100), Round(height * 100)));
        canvas.restore();
    }
    // Elements are run through with the flag off as well, so a pass that only lays out pages goes
    // the same way as one that draws. Minimized bands skip their elements.
    TQvReportListItem::Paint(canvas, x0, y0, page, pVisible && visible);
    if (!Minimized())
        m_elements->Paint(canvas, x0, y0, page, pVisible && visible);
    // The step depends on visible and not on pVisible, so page breaks fall in the same places
    // whether or not the page is drawn. In print view a visible band with a real height of 35
    // moves y0 from 40 to 75, while one hidden on this page leaves it at 40. Design view steps
    // over hidden bands too, so they remain reachable.
    if (Minimized())
        y0 += 5;
    else if (designing)
        y0 += Height();
    else if (visible)
        y0 += height;
    if (report && report->AfterPaintBand)
        report->AfterPaintBand(report, this, visible);
}

void TQvReportBand::Prepare()
{
    m_elements->Prepare();
    TQvReportListItem::Prepare();
}

// A plain band has no pass state of its own and stores only that of its elements. RestorePassState
// must read in the same order, because the values are a bare sequence without keys.
void TQvReportBand::SavePassState(std::vector<int> &state) const
{
    m_elements->SavePassState(state);
}

void TQvReportBand::RestorePassState(const std::vector<int> &state, size_t &pos)
{
    m_elements->RestorePassState(state, pos);
}

// Adds the current row of the owning detail band to the remembered place. A detail band is its own
// owner and so records its own row; a band without an owner leaves RecNo as the base class set it.
TQvCoordListItem *TQvReportBand::RememberCoordinates(const QRect &screenRect)
{
    TQvCoordListItem *entry = TQvReportListItem::RememberCoordinates(screenRect);
    if (!entry)
        return nullptr;
    TQvReportListItem *detail = OwnerDetailBand();
    if (TDataSetCache *cache = detail ? detail->DataCache() : nullptr)
        entry->RecNo = cache->CurrentRowIndex();
    return entry;
}

// --- page header and footer ----------------------------------------------------------------

TQvReportPageHeaderBand::TQvReportPageHeaderBand(TQvReportList *ownerList)
    : TQvReportBand(ownerList)
{
    // Repeats the call made in the base constructor, which had set the band up as a plain one, and
    // so replaces position, index and name. The other derived bands do the same.
    InitBand(vpPageHeader, staticMetaObject, QStringLiteral("Überschrift "), false);
}

// Turning the page break on forces the visibility to 1, the only value SetVisibility accepts from
// then on. The property list is reported as changed because a second property has moved along.
// Turning it off leaves the visibility at 1.
void TQvReportPageHeaderBand::SetPagebreak(bool value)
{
    const bool changed = value != Pagebreak();
    TQvReportBand::SetPagebreak(value);
    if (changed && value) {
        TQvReportListItem::SetVisibility(1);
        if (OwnerReport() && OwnerReport()->Design.OnPropertyListChanged)
            OwnerReport()->Design.OnPropertyListChanged(this);
    }
}

// Throws before anything is stored, so a refused value leaves the band unchanged.
void TQvReportPageHeaderBand::SetVisibility(int value)
{
    if (Pagebreak() && value != 1)
        throw Exception(
            QStringLiteral("HeaderBands with a pagebreak must be visible on page one only!"));
    TQvReportListItem::SetVisibility(value);
}

// Selecting one page header marks the others as belonging with it. The list is used without a
// check; SetSelected calls this only when there is one.
void TQvReportPageHeaderBand::CoSelect()
{
    TQvReportList *list = OwnerList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i) != this && qobject_cast<TQvReportPageHeaderBand *>(list->Items(i)))
            list->Items(i)->SetCoSelected(true);
}

TQvReportPageFooterBand::TQvReportPageFooterBand(TQvReportList *ownerList)
    : TQvReportBand(ownerList)
{
    InitBand(vpPageFooter, staticMetaObject, QStringLiteral("Fußzeile "), false);
}

void TQvReportPageFooterBand::SetPrintIfEOF(bool value)
{
    ChangeProperty(m_printIfEOF, value, false);
}

void TQvReportPageFooterBand::CoSelect()
{
    TQvReportList *list = OwnerList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i) != this && qobject_cast<TQvReportPageFooterBand *>(list->Items(i)))
            list->Items(i)->SetCoSelected(true);
}

// Fill and frame span the report's widest element count, not this band's own, so rows line up:
// with a count of 6, columns 0 to 5. The row is advanced last because both still refer to the
// current one.
void TQvReportBand::OLEtoExcel(TWorksheet &sheet, int &row)
{
    TQvReportListItem::OLEtoExcel(sheet, row);
    m_elements->OLEtoExcel(sheet, row);
    const int columns = OwnerReport() ? OwnerReport()->MaxElementCount() : 1;
    ExcelSetInterior(TExcelRange{&sheet, row, 0, row, columns - 1}, Brush());
    ExcelFrame(sheet, row, 0, row, columns - 1);
    ++row;
}

// --- TQvReportDetailBand -------------------------------------------------------------------

TQvReportDetailBand::TQvReportDetailBand(TQvReportList *ownerList)
    : TQvReportBand(ownerList), m_cache(std::make_unique<TDataSetCache>(nullptr))
{
    InitBand(vpDetail, staticMetaObject, QStringLiteral("Detailband "), false);
    m_cache->SetCacheAsStrings(false);
    m_cache->SetShowProgress(true);
    // Being its own owner lets code that asks for OwnerDetailBand, such as RememberCoordinates,
    // find the cache without treating detail bands specially.
    SetOwnerDetailBand(this);
    TPropertyList &p = PropertyList();
    p.AddItem(QStringLiteral("Filter"), QStringLiteral("Filter"), dfDataSetFilter);
    p.AddItem(QStringLiteral("FilterActive"), QStringLiteral("Filter aktiv"), dfBoolean);
    p.AddItem(QStringLiteral("SortOrder"), QStringLiteral("Sortierung"), dfSortOrder);
    p.AddItem(QStringLiteral("DataSetName"), QStringLiteral("Datenquelle"), dfDataSet);
}

TQvReportDetailBand::~TQvReportDetailBand()
{
    freeMetaInfo();
}

// Field lookups have to go through here, because a loaded meta data set takes the place of the
// registered one. m_dataSet itself is used where the registered data set is meant, for instance
// when its name is looked up.
TDataSet *TQvReportDetailBand::DataSet() const
{
    if (m_metaDataSet)
        return m_metaDataSet.get();
    return m_dataSet;
}

void TQvReportDetailBand::Assign(const TQvReportListItem &source)
{
    if (const auto *d = qobject_cast<const TQvReportDetailBand *>(&source)) {
        m_filter = d->m_filter;
        // A meta data set is built on one particular query, so it is dropped when the source uses
        // another data set. With the same one it stays, and SetOwner below then receives it
        // through DataSet().
        if (m_dataSet != d->m_dataSet)
            freeMetaInfo();
        m_dataSet = d->m_dataSet;
        m_dataSetName = d->m_dataSetName;
        m_cache->SetOwner(DataSet());
        m_sortOrder = d->m_sortOrder;
        m_sortNeeded = true;
    }
    TQvReportBand::Assign(source);
}

QString TQvReportDetailBand::DataSetName() const
{
    // A program that has not registered the band's dataset (the designer of another
    // program, a converter) still keeps and saves the name it read.
    if (!m_dataSet)
        return m_dataSetName;
    // The name registered in the report goes before the data set's own, since SetDataSetName
    // searches the same registry.
    const TQvReportBase *report = OwnerReport();
    const QString name =
        report && report->DataSets ? report->DataSets->NameOf(m_dataSet) : QString();
    return name.isEmpty() ? m_dataSet->Name() : name;
}

void TQvReportDetailBand::SetDataSetName(const QString &value)
{
    // Setting the same name again is not idle while no data set is bound: the lookup is repeated,
    // so a name read before its data set was registered can be resolved later. Such a retry does
    // not mark the report as modified.
    if (value == DataSetName() && (m_dataSet || value.isEmpty()))
        return;
    TQvReportBase *report = OwnerReport();
    if (report && value != DataSetName())
        report->MarkModified();
    m_dataSetName = value;
    // Has to precede the new assignment, as it hands the cache back to the old data set. The meta
    // information is rebuilt below from the file name, which is kept.
    freeMetaInfo();
    m_dataSet = report && report->DataSets ? report->DataSets->Find(value) : nullptr;
    if (!m_dataSet && report && report->DataSets)
        TraceMsg(tkError, 0,
                 QStringLiteral("TQvReportDetailBand.SetDataSetName(") + value +
                     QStringLiteral("): DataSet [") + value + QStringLiteral("] not found!"));
    m_cache->SetOwner(m_dataSet);
    if (m_dataSet && !Trim(m_metaInfoFile).isEmpty())
        loadMetaInfo();
    m_sortNeeded = true;
}

bool TQvReportDetailBand::CurrentRowIndex(int &index) const
{
    index = m_cache->CurrentRowIndex();
    return true;
}

// The filter is applied while rows are read, so a change means reading again. FilterActive is
// handled the same way.
void TQvReportDetailBand::SetFilter(const QString &value)
{
    if (!ChangeProperty(m_filter, value, false))
        return;
    InvalidateCachedData();
}

void TQvReportDetailBand::SetFilterActive(bool value)
{
    if (!ChangeProperty(m_filterActive, value, false))
        return;
    InvalidateCachedData();
}

// Rows stay cached here. Only their order is out of date, and the next CacheData sorts them
// without reading.
void TQvReportDetailBand::SetSortOrder(const QString &value)
{
    if (!ChangeProperty(m_sortOrder, value, false))
        return;
    m_sortNeeded = true;
}

// The file and the data set may be set in either order: without a data set only the name is
// stored, and SetDataSetName loads the file once one is found.
void TQvReportDetailBand::SetMetaInfoFile(const QString &value)
{
    if (value == m_metaInfoFile)
        return;
    if (OwnerReport())
        OwnerReport()->MarkModified();
    freeMetaInfo();
    m_metaInfoFile = value;
    if (!Trim(value).isEmpty() && m_dataSet)
        loadMetaInfo();
}

// The cache is turned back to m_dataSet before the meta data set it points to is destroyed, and
// the data set goes before the information it was built from. While the cache is reading, nothing
// is released.
void TQvReportDetailBand::freeMetaInfo()
{
    if (!m_metaInfo)
        return;
    if (m_cache->IsCaching())
        return;
    m_cache->Invalidate();
    m_cache->SetOwner(m_dataSet);
    m_metaDataSet.reset();
    m_metaInfo.reset();
}

void TQvReportDetailBand::loadMetaInfo()
{
    auto *query = dynamic_cast<TQuery *>(m_dataSet);
    // Only a query can take the generated statement. With another kind of data set the band keeps
    // working on it directly and the problem is just traced.
    if (!query) {
        TraceMsg(tkError, 0,
                 QStringLiteral("TQvReportDetailBand.SetMetaInfoFile(") + m_metaInfoFile +
                     QStringLiteral("): the data source takes no SQL statement"));
        return;
    }
    auto info = std::make_unique<TMetaInfo>(m_metaInfoFile, query->Database());
    info->Load();
    info->BuildSQLStatements();
    if (query->Active())
        query->Close();
    info->BuildMainQuery(*query);
    // The information stays in a local pointer until the data set exists, so an exception while
    // loading leaves the band without half a setup. Moving the pointer afterwards does not move
    // the object, and the reference held by the data set remains valid.
    m_metaDataSet = std::make_unique<TMetaInfoDataSet>(*info, *query);
    m_metaInfo = std::move(info);
    m_cache->Invalidate();
    m_cache->SetOwner(m_metaDataSet.get());
    m_sortNeeded = true;
}

// Keys are separated by semicolons, with an optional cut and a trailing minus for descending
// order. "Ort[1..3]-;Name" gives Ort descending with the cut 1 to 3, then Name ascending without a
// cut. Unknown fields are skipped and do not count towards MaxSortKeys.
TSortFields TQvReportDetailBand::ParseSortOrder() const
{
    TSortFields keys;
    QString rest = m_sortOrder + QLatin1Char(';');
    while (rest.size() > 2 && keys.size() < MaxSortKeys) {
        QString token = Trim(FetchToken(rest, QStringLiteral(";")));
        TSortField key;
        // The minus stands behind the bracket and has to be removed first, so that the cut is at
        // the end of the token again.
        if (token.endsWith(QLatin1Char('-'))) {
            key.Ascending = false;
            token.chop(1);
        }
        QvReportBandsDetail::ParseCut(token, key.CutFrom, key.CutTo);
        const QString name = Trim(StripBracketPart(token));
        TField *f = DataSet() && !name.isEmpty() ? DataSet()->FindField(name) : nullptr;
        if (!f)
            continue;
        key.FieldIndex = f->Index();
        keys.append(key);
    }
    return keys;
}

// Works in two lazy steps: rows are read only when the cache is invalid and sorted only when
// needed. Repeated calls therefore cost little, and a changed sort order causes no new read.
void TQvReportDetailBand::CacheData()
{
    if (!m_dataSet)
        return;
    if (!m_cache->Valid()) {
        // An inactive or blank filter clears the definition, or the one from the previous read
        // would still apply.
        if (!m_filterActive || Trim(m_filter).isEmpty())
            m_cache->FilterDef().Clear();
        else
            m_cache->FilterDef().SetFilterStr(m_filter);
        // Reading starts without a sort order, so AfterCacheData sees the rows before the band's
        // own sorting. Setting m_sortNeeded afterwards makes the step below follow every read.
        m_cache->ClearSortOrder();
        m_cache->CacheRows();
        if (OwnerReport() && OwnerReport()->AfterCacheData)
            OwnerReport()->AfterCacheData(this, m_cache.get());
        m_sortNeeded = true;
    }
    if (m_sortNeeded) {
        m_cache->SetSortOrder(ParseSortOrder());
        m_cache->Sort();
        m_sortNeeded = false;
    }
    TraceMsg(tkGetData, 0,
             QStringLiteral("TQvReportDetailBand.CacheData: fDataSetCache.Count = ") +
                 QString::number(m_cache->Count()));
}

// Ignored while the cache is reading, so that a call arriving during the read cannot discard the
// rows being collected. Otherwise the page count goes too, as it depends on the rows.
void TQvReportDetailBand::InvalidateCachedData()
{
    TraceMsg(tkGetData, 0, QStringLiteral("TQvReportDetailBand.InvalidateCachedData"));
    if (m_cache->IsCaching())
        return;
    m_cache->Invalidate();
    if (OwnerReport())
        OwnerReport()->InvalidatePageCount();
}

void TQvReportDetailBand::FillVariablenList(TVariablenList &variables, int row)
{
    TDataSetCache &cache = *m_cache;
    if (row < 0)
        row = cache.CurrentRow() ? cache.CurrentRowIndex() : -1;
    else if (row >= cache.Count())
        row = -1;
    const TQvReportBase *report = OwnerReport();
    // The report's own variables do not depend on the row, so they are added only for the first
    // row or when there is none. A line "Titel=Liste" becomes {Titel} with the text Liste; a line
    // without a name before the equals sign is skipped.
    if (row <= 0 && report) {
        for (const QString &line : report->Variables) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                variables.AddVariable(QLatin1Char('{') + line.left(eq) + QLatin1Char('}'), erString,
                                      line.mid(eq + 1));
        }
    }
    // The list remembers which row it was filled for, so several calls for the same row read the
    // band's fields once.
    if (variables.RowIndex() != row && DataSet()) {
        variables.SetRowIndex(row);
        for (const auto &f : DataSet()->FieldList()) {
            const QString name = QLatin1Char('{') + f->DisplayName() + QLatin1Char('}');
            if (QvReportBandsDetail::IsNumberField(f->DataType(), true))
                variables.AddVariable(name, erDouble,
                                      row >= 0 ? cache.GetAsFloat(row, f->Index()) : 0.0);
            else
                variables.AddVariable(name, erString,
                                      row >= 0 ? cache.GetAsString(row, f->Index()) : QString());
        }
    }
    // Fields of other data sets are read on every call, because their current record is not tied
    // to the row index of this band. They carry the data set name, as in {Dataset.Field}, which
    // keeps equal field names apart. Closed data sets are left out.
    if (report && report->DataSets) {
        for (const QString &dsName : report->DataSets->Names()) {
            TDataSet *ds = report->DataSets->Find(dsName);
            if (!ds || ds == m_dataSet || !ds->Active())
                continue;
            for (const auto &f : ds->FieldList()) {
                const QString name = QLatin1Char('{') + dsName + QLatin1Char('.') +
                                     f->DisplayName() + QLatin1Char('}');
                if (f->DataType() == ftBoolean)
                    variables.AddVariable(name, erDouble, f->AsBoolean() ? 1.0 : 0.0);
                else if (QvReportBandsDetail::IsNumberField(f->DataType(), false))
                    variables.AddVariable(name, erDouble, f->AsFloat());
                else
                    variables.AddVariable(name, erString, f->AsString());
            }
        }
    }
}

TQvReportDetailBand *TQvReportDetailBand::Next() const
{
    TQvReportList *list = OwnerList();
    if (!list)
        return nullptr;
    for (int i = list->IndexOf(this) + 1; i < list->Count(); ++i)
        if (auto *d = qobject_cast<TQvReportDetailBand *>(list->Items(i)))
            return d;
    return nullptr;
}

// Group bands are found by their owner, so headers and footers of another detail band stay
// unmarked.
void TQvReportDetailBand::CoSelect()
{
    TQvReportList *list = OwnerList();
    for (int i = 0; i < list->Count(); ++i)
        if (auto *g = qobject_cast<TQvReportGroupBand *>(list->Items(i));
            g && g->OwnerDetailBand() == this)
            g->SetCoSelected(true);
}

// --- group bands ---------------------------------------------------------------------------

TQvReportGroupBand::TQvReportGroupBand(TQvReportList *ownerList) : TQvReportBand(ownerList)
{
    // A group needs a detail band to belong to, so creating one in a report without any throws.
    // The owner follows the selection: a selected detail band is taken itself, a selected group
    // band passes on its own owner. While a report is loading, none of this is checked or chosen.
    TQvReportBase *report = OwnerReport();
    if (report && !report->Loading) {
        if (!report->FirstDetailBand())
            throw Exception(QStringLiteral("The report has no detail band."));
        if (TQvReportList *list = OwnerList()) {
            if (TQvReportListItem *selected = list->Selected()) {
                if (qobject_cast<TQvReportDetailBand *>(selected))
                    SetOwnerDetailBand(selected);
                else if (qobject_cast<TQvReportGroupBand *>(selected))
                    SetOwnerDetailBand(selected->OwnerDetailBand());
            }
        }
    }
    PropertyList().AddItem(QStringLiteral("VPosIndex"), QStringLiteral("Gruppenindex"), dfInteger);
}

// Marks the bands of the same level under the same detail band, so header and footer of a group
// are shown together.
void TQvReportGroupBand::CoSelect()
{
    TQvReportList *list = OwnerList();
    for (int i = 0; i < list->Count(); ++i)
        if (auto *g = qobject_cast<TQvReportGroupBand *>(list->Items(i));
            g && g != this && g->VPosIndex() == VPosIndex() &&
            g->OwnerDetailBand() == OwnerDetailBand())
            g->SetCoSelected(true);
}

TQvReportGroupHeaderBand::TQvReportGroupHeaderBand(TQvReportList *ownerList)
    : TQvReportGroupBand(ownerList)
{
    InitBand(vpGroupHeader, staticMetaObject, QStringLiteral("Gruppe "), true);
    PropertyList().AddItem(QStringLiteral("GroupFields"), QStringLiteral("Gruppierung"),
                           dfFieldlist);
}

void TQvReportGroupHeaderBand::Assign(const TQvReportListItem &source)
{
    TQvReportGroupBand::Assign(source);
    if (const auto *g = qobject_cast<const TQvReportGroupHeaderBand *>(&source))
        m_groupFields = g->m_groupFields;
}

// Headers sort above their detail band, higher levels further up. If the detail band has sort
// index 100, level 1 gets 99 and level 2 gets 98, while the footers get 101 and 102. Without an
// owner the band sorts by its level alone and a warning is traced.
int TQvReportGroupHeaderBand::GetBandSortIndex() const
{
    if (auto *d = qobject_cast<TQvReportBand *>(OwnerDetailBand()))
        return d->GetBandSortIndex() - VPosIndex();
    TraceMsg(tkWarning, 0,
             QStringLiteral("TQvReportGroupHeaderBand.GetBandSortIndex(): OwnerDetailBand "
                            "invalid; Band: \"") +
                 OwnerDetailBandName() + QLatin1Char('"'));
    return -VPosIndex();
}

void TQvReportGroupHeaderBand::SetGroupFields(const QString &value)
{
    ChangeProperty(m_groupFields, value, false);
}

// Resolves the field names to column indexes once, so that StartNewGroup need not search by name
// for each row. The reset to -1 makes the first row tested open a group. If no field can be
// resolved, that stays the only group start and all rows form one group.
void TQvReportGroupHeaderBand::Prepare()
{
    m_lastCacheIndex = -1;
    m_lastRowInGroup = -1;
    m_groupFieldArray.clear();
    TQvReportListItem *detail = OwnerDetailBand();
    TDataSet *ds = detail ? detail->DataSet() : nullptr;
    QString rest = m_groupFields + QLatin1Char(';');
    while (!rest.isEmpty()) {
        const QString token = Trim(FetchToken(rest, QStringLiteral(";")));
        const QString name = Trim(StripBracketPart(token));
        TField *f = ds && !name.isEmpty() ? ds->FindField(name) : nullptr;
        if (!f)
            continue;
        TSortField key;
        key.FieldIndex = f->Index();
        QvReportBandsDetail::ParseCut(token, key.CutFrom, key.CutTo);
        m_groupFieldArray.append(key);
    }
    TQvReportGroupBand::Prepare();
}

// Compares row with the row remembered in m_lastCacheIndex; the first differing key decides. The
// very first call has nothing to compare with, remembers the row and reports a new group, even in
// test mode.
bool TQvReportGroupHeaderBand::StartNewGroup(int row, bool testMode)
{
    if (m_lastCacheIndex == -1) {
        m_lastCacheIndex = row;
        return true;
    }
    TQvReportListItem *detail = OwnerDetailBand();
    TDataSetCache *cache = detail ? detail->DataCache() : nullptr;
    bool result = false;
    if (cache) {
        for (const TSortField &key : m_groupFieldArray) {
            const TSortColType type = cache->GetColumnType(key.FieldIndex);
            if (type == sctString || type == sctStringForced) {
                QString a = cache->GetAsString(row, key.FieldIndex) + QLatin1Char(' ');
                QString b = cache->GetAsString(m_lastCacheIndex, key.FieldIndex) + QLatin1Char(' ');
                CopyPart(a, key.CutFrom, key.CutTo);
                CopyPart(b, key.CutFrom, key.CutTo);
                // Case does not separate groups: BERLIN and Berlin stay together.
                if (a.compare(b, Qt::CaseInsensitive) != 0) {
                    result = true;
                    break;
                }
            } else {
                const QVariant a = cache->Value(row, key.FieldIndex);
                const QVariant b = cache->Value(m_lastCacheIndex, key.FieldIndex);
                bool okA = false, okB = false;
                const double da = a.toDouble(&okA);
                const double db = b.toDouble(&okB);
                // Values that both convert to numbers are compared as numbers, so the same amount
                // held in different types does not split a group. If either fails to convert, the
                // variants themselves are compared.
                const bool differ = okA && okB ? da != db : a != b;
                if (differ) {
                    result = true;
                    break;
                }
            }
        }
        // Outside test mode the comparison row moves to the cache's current row, not to the
        // argument, and it does so whether or not a new group was found. Test mode leaves it
        // alone, so that LastRowInGroup can look ahead.
        if (!testMode)
            m_lastCacheIndex = cache->CurrentRowIndex();
    }
    return result;
}

// Looks ahead from the remembered row until a row would open a new group. With m_lastCacheIndex 4
// and the next change at row 7, the result is 6; in the last group it is the last row of the
// cache. An empty cache gives 0 rather than -1. The result is kept until Paint or Prepare clears
// it.
int TQvReportGroupHeaderBand::LastRowInGroup()
{
    if (m_lastRowInGroup != -1)
        return m_lastRowInGroup;
    TQvReportListItem *detail = OwnerDetailBand();
    TDataSetCache *cache = detail ? detail->DataCache() : nullptr;
    int row = m_lastCacheIndex + 1;
    if (cache)
        while (row < cache->Count() && !StartNewGroup(row, true))
            ++row;
    m_lastRowInGroup = std::max(row - 1, 0);
    return m_lastRowInGroup;
}

bool TQvReportGroupHeaderBand::GroupLastRow(int &last)
{
    last = LastRowInGroup();
    return true;
}

void TQvReportGroupHeaderBand::Paint(QPainter &canvas, double &x0, double &y0, int page,
                                     bool pVisible)
{
    TQvReportGroupBand::Paint(canvas, x0, y0, page, pVisible);
    // Cleared only after painting, so requests made while the header is painted share one scan,
    // and the next group is scanned afresh.
    m_lastRowInGroup = -1;
}

// Both values follow those of the elements. They are needed when a pass resumes in the middle of a
// group, which would otherwise look like the start of a new one.
void TQvReportGroupHeaderBand::SavePassState(std::vector<int> &state) const
{
    TQvReportGroupBand::SavePassState(state);
    state.push_back(m_lastCacheIndex);
    state.push_back(m_lastRowInGroup);
}

void TQvReportGroupHeaderBand::RestorePassState(const std::vector<int> &state, size_t &pos)
{
    TQvReportGroupBand::RestorePassState(state, pos);
    // A state that is too short leaves both values and the position as they are.
    if (pos + 2 > state.size())
        return;
    m_lastCacheIndex = state[pos++];
    m_lastRowInGroup = state[pos++];
}

TQvReportGroupFooterBand::TQvReportGroupFooterBand(TQvReportList *ownerList)
    : TQvReportGroupBand(ownerList)
{
    InitBand(vpGroupFooter, staticMetaObject, QStringLiteral("Gruppenfuß "), true);
}

int TQvReportGroupFooterBand::GetBandSortIndex() const
{
    if (auto *d = qobject_cast<TQvReportBand *>(OwnerDetailBand()))
        return d->GetBandSortIndex() + VPosIndex();
    TraceMsg(tkWarning, 0,
             QStringLiteral("TQvReportGroupFooterBand.GetBandSortIndex(): OwnerDetailBand "
                            "invalid; Band: \"") +
                 OwnerDetailBandName() + QLatin1Char('"'));
    return VPosIndex();
}

// Header and footer belong together by level, which is counted outwards from the detail band on
// both sides. The result is null when the footer has no header of its level, and callers check for
// that.
TQvReportGroupHeaderBand *TQvReportGroupFooterBand::GroupHeader() const
{
    TQvReportList *list = OwnerList();
    if (!list)
        return nullptr;
    for (int i = 0; i < list->Count(); ++i)
        if (auto *h = qobject_cast<TQvReportGroupHeaderBand *>(list->Items(i));
            h && h->VPosIndex() == VPosIndex())
            return h;
    return nullptr;
}

TQvCoordListItem *TQvReportGroupFooterBand::RememberCoordinates(const QRect &screenRect)
{
    TQvCoordListItem *entry = TQvReportGroupBand::RememberCoordinates(screenRect);
    if (!entry)
        return nullptr;
    TQvReportListItem *detail = OwnerDetailBand();
    TDataSetCache *cache = detail ? detail->DataCache() : nullptr;
    if (TQvReportGroupHeaderBand *header = GroupHeader(); header && cache) {
        // The footer's range ends one row before the current one, because the current row already
        // belongs to the next group. If the header remembers row 4 and the cache stands at 7, the
        // range is 4 to 6.
        entry->RecNoRangeFrom = header->LastCacheIndex();
        entry->RecNoRangeTo = cache->CurrentRowIndex() - 1;
    }
    return entry;
}

// Ties class names to factories, so that bands can be created from a name. The list passed in
// serves the constructor for counting and ownership links; the new band itself is handed to the
// caller, who has to add it. A new band class needs an entry here to be created by name.
void RegisterReportBandClasses()
{
    RegisterReportItemClass(QStringLiteral("TQvReportBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportDetailBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportDetailBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportPageHeaderBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportPageHeaderBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportPageFooterBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportPageFooterBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportGroupBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportGroupBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportGroupHeaderBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportGroupHeaderBand>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportGroupFooterBand"), [](TQvReportList *list) {
        return std::make_unique<TQvReportGroupFooterBand>(list);
    });
}
