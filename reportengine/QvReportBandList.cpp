/*
 * Keeps a report's bands in layout order and walks them for the design view, the print view and
 * the spreadsheet transfer. Adding a band sorts and renumbers the list, and the passes rely on
 * that order to tell outer from inner groups. The print pass lays out page after page, moving the
 * current row of the detail band's cache as it goes, but draws just the page that equals
 * CurrentPage. It stores its state once per page so that a later pass can resume near the page it
 * has to show. The spreadsheet pass follows the same group logic, without heights and for the
 * first detail band alone.
 */
#include "reportengine/QvReportBandList.h"

#include "foundation/uDataSetCache.h"
#include "foundation/uTrace.h"
#include "platform/SysUtils.h"

#include <QtGui/QPainter>

#include <algorithm>

TQvReportBands::TQvReportBands(TQvReportBase *ownerReport) : TQvReportList(ownerReport) {}

TQvReportBands::~TQvReportBands() = default;

// The returned pointer stays good although Sort takes the list apart: the unique_ptrs move, the
// band objects do not. Renumber has to come after Sort because it counts in list order.
TQvReportListItem *TQvReportBands::Add(std::unique_ptr<TQvReportListItem> band)
{
    TQvReportListItem *added = TQvReportList::Add(std::move(band));
    Sort();
    Renumber();
    return added;
}

TQvReportBand *TQvReportBands::Band(int index) const
{
    return qobject_cast<TQvReportBand *>(Items(index));
}

// Empties the list, orders the items by their band sort index and fills it again. The sort is
// stable, so bands with equal keys keep the order in which they were added; an item that is not a
// TQvReportBand sorts with key 0.
void TQvReportBands::Sort()
{
    std::vector<std::unique_ptr<TQvReportListItem>> items;
    while (Count() > 0)
        items.push_back(Extract(0));
    auto key = [](const std::unique_ptr<TQvReportListItem> &item) {
        const auto *band = qobject_cast<const TQvReportBand *>(item.get());
        return band ? band->GetBandSortIndex() : 0;
    };
    std::stable_sort(items.begin(), items.end(),
                     [&key](const auto &a, const auto &b) { return key(a) < key(b); });
    // The base class's Add is named on purpose: this class's own Add calls Sort and would recurse
    // without end.
    for (auto &item : items)
        TQvReportList::Add(std::move(item));
    if (OwnerReport())
        OwnerReport()->InvalidateAll();
}

// Gives detail bands, page headers and page footers their positions from 1 in list order, and
// numbers group bands separately for each detail band.
void TQvReportBands::Renumber()
{
    int details = 0;
    for (int i = 0; i < Count(); ++i) {
        auto *d = qobject_cast<TQvReportDetailBand *>(Items(i));
        if (!d)
            continue;
        d->SetVPosIndex(++details);
        int level = 0;
        // Group headers are counted from the end of the list, footers from its start, so level 1
        // is the innermost group on both sides. With headers A, B and footers b, a, the header B
        // and the footer b get 1, A and a get 2. PaintGroupFooters relies on this match to close
        // the right groups.
        for (int j = Count() - 1; j >= 0; --j)
            if (auto *h = qobject_cast<TQvReportGroupHeaderBand *>(Items(j));
                h && h->OwnerDetailBand() == d)
                h->SetVPosIndex(++level);
        level = 0;
        for (int j = 0; j < Count(); ++j)
            if (auto *f = qobject_cast<TQvReportGroupFooterBand *>(Items(j));
                f && f->OwnerDetailBand() == d)
                f->SetVPosIndex(++level);
    }
    int headers = 0;
    int footers = 0;
    for (int i = 0; i < Count(); ++i) {
        TQvReportListItem *item = Items(i);
        if (auto *h = qobject_cast<TQvReportPageHeaderBand *>(item))
            h->SetVPosIndex(++headers);
        else if (auto *f = qobject_cast<TQvReportPageFooterBand *>(item))
            f->SetVPosIndex(++footers);
    }
}

// The comparison is exact, including case. With duplicate names the first band in list order wins;
// null when none matches.
TQvReportBand *TQvReportBands::ItemByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (TQvReportBand *band = Band(i); band && band->Name() == name)
            return band;
    return nullptr;
}

TQvReportDetailBand *TQvReportBands::FirstDetailBand() const
{
    for (int i = 0; i < Count(); ++i)
        if (auto *d = qobject_cast<TQvReportDetailBand *>(Items(i)))
            return d;
    return nullptr;
}

// The row at which the running or last pass left the current detail band; null when there is no
// such band or it has no cache.
TDataSetCacheItem *TQvReportBands::CurrentCacheItem() const
{
    if (!m_currentDetailBand || !m_currentDetailBand->DataCache())
        return nullptr;
    return m_currentDetailBand->DataCache()->CurrentRow();
}

// A stored page start holds band indices, positions and row numbers, which fit just the layout
// they were taken from. With the map empty the next pass begins at page 1.
void TQvReportBands::InvalidatePageStarts()
{
    m_pageStarts.clear();
}

// Shows the bands once, one after another from the corner of the print area, with no paging and no
// data rows. They share x0 and y0 by reference, so the position one band leaves is where the next
// starts.
void TQvReportBands::PaintDesign(QPainter &canvas, double &x0, double &y0)
{
    TQvReportBase *report = OwnerReport();
    x0 = report->DrawRect.Left;
    y0 = report->DrawRect.Top;
    for (int i = 0; i < Count(); ++i)
        Items(i)->Paint(canvas, x0, y0, 1, true);
}

// One print-view pass over the bands. Its page counter, arrays and flags live only
// while it runs; the band list keeps the detail band and row it reached.
class TQvReportPagingPass
{
public:
    // x0 and y0 are the caller's variables, so the caller sees the position the pass ended at.
    TQvReportPagingPass(TQvReportBands &bands, QPainter &canvas, double &x0, double &y0)
        : m_bands(bands), m_report(*bands.OwnerReport()), m_canvas(canvas), m_x0(x0), m_y0(y0),
          m_kind(m_report.InPrint ? tkPrinting : tkPainting)
    {}

    void Run();

private:
    // Pages before the shown one are laid out with the same calls but with visibility false,
    // because their heights decide where the shown page begins.
    bool Drawn() const { return m_page == m_report.CurrentPage; }
    TDataSetCache *Cache() const
    {
        return m_bands.m_currentDetailBand ? m_bands.m_currentDetailBand->DataCache() : nullptr;
    }
    // A detail band without a cache counts as finished; the row loop tests this at its end, so
    // such a band is still painted once.
    bool AtEnd() const
    {
        TDataSetCache *cache = Cache();
        return !cache || cache->Eof();
    }
    int CacheRow() const
    {
        TDataSetCache *cache = Cache();
        return cache ? cache->CurrentRowIndex() : 0;
    }
    void SetCacheRow(int row)
    {
        if (TDataSetCache *cache = Cache())
            cache->SetCurrentRowIndex(row);
    }
    // Called after m_page has been raised. With page 3 shown, opening page 4 keeps the list, so
    // the entries of page 3 survive the step that ends the pass.
    void ClearCoordinates()
    {
        if (m_page <= m_report.CurrentPage)
            m_report.CoordList().Clear();
    }

    double PaintFooter(bool measureOnly);
    double PaintHeader(bool measureOnly);
    void NewPage();
    void PaintGroupFooters(int level);
    bool GroupChangeAhead();
    void CollectGroupBands();
    void RememberPageStart();
    bool ResumeFromPageStart();

    TQvReportBands &m_bands;
    TQvReportBase &m_report;
    QPainter &m_canvas;
    double &m_x0;
    double &m_y0;
    const TTraceKind m_kind;
    // 0 until the first NewPage, which therefore has no earlier page to close with footers.
    int m_page = 0;
    // Where the page footers begin, in mm; rows and group bands must end above it. NewPage
    // measures it anew because the visible footers can differ from page to page.
    double m_yBottom = 0;
    bool m_endOfData = false;
    // The detail band finished last, put back as the current one when the loop has run out of
    // bands.
    TQvReportDetailBand *m_remembered = nullptr;
    std::vector<TQvReportGroupHeaderBand *> m_headers;
    std::vector<TQvReportGroupFooterBand *> m_footers;
};

// Stacks the page footers upwards from the bottom of the print area and returns the top of the
// stack. With the bottom at 280 and footers of 10 and 5 in list order, the second is placed at
// 275, the first at 265, and 265 is returned. When measuring, the bands run through the same code
// without being drawn, so both uses agree.
double TQvReportPagingPass::PaintFooter(bool measureOnly)
{
    m_report.PaintState |= psPageFooters;
    const int r = CacheRow();
    // During group footers the cache already stands on the last printed row; a second step back
    // would show the row before it.
    if (!(m_report.PaintState & psGroupFooters))
        SetCacheRow(r - 1); // footers show the last printed row
    double bottom = m_report.DrawRect.Bottom;
    for (int i = m_bands.Count() - 1; i >= 0; --i) {
        auto *footer = qobject_cast<TQvReportPageFooterBand *>(m_bands.Items(i));
        if (!footer || !footer->IsVisibleOnPage(m_page) || (!footer->PrintIfEOF() && m_endOfData))
            continue;
        bottom -= footer->RealHeight();
        // Paint takes the position by reference, so it gets a copy and bottom keeps the stacking
        // position.
        double y = bottom;
        footer->Paint(m_canvas, m_x0, y, m_page, Drawn() && !measureOnly);
    }
    SetCacheRow(r);
    m_report.PaintState &= ~unsigned(psPageFooters);
    return bottom;
}

// Paints the page headers downwards and returns the y below them. A visible header with a page
// break ends its page at once and the method calls itself for the next page; this stops at the
// first page where no visible header has a page break.
double TQvReportPagingPass::PaintHeader(bool measureOnly)
{
    m_yBottom = m_report.DrawRect.Bottom;
    const int r = CacheRow();
    double y = m_report.DrawRect.Top;
    for (int i = 0; i < m_bands.Count(); ++i) {
        auto *header = qobject_cast<TQvReportPageHeaderBand *>(m_bands.Items(i));
        if (!header)
            continue;
        header->Paint(m_canvas, m_x0, y, m_page, Drawn() && !measureOnly);
        if (header->Pagebreak() && header->IsVisibleOnPage(m_page)) {
            // a title page: it closes here, and the next page gets the headers again
            PaintFooter(measureOnly);
            ++m_page;
            ClearCoordinates();
            m_x0 = m_report.DrawRect.Left;
            m_y0 = m_report.DrawRect.Top;
            m_y0 = PaintHeader(measureOnly);
            m_yBottom = PaintFooter(true);
            // The inner call has already placed the headers of the new page, so its position is
            // taken over and the rest of this loop is dropped; going on would paint the later
            // headers twice.
            y = m_y0;
            break;
        }
    }
    SetCacheRow(r);
    if (TraceKindWanted(m_kind))
        TraceMsg(m_kind, 0,
                 Format(QStringLiteral("PaintHeader y0=%.1f; yBottom=%.1f"), {y, m_yBottom}));
    return y;
}

// The order matters: the old page's footers are painted while m_page still names that page, since
// their visibility and Drawn() depend on it. Then come the headers of the new page, and last the
// measuring of its footers.
void TQvReportPagingPass::NewPage()
{
    if (m_page > 0)
        PaintFooter(false);
    ++m_page;
    ClearCoordinates();
    m_x0 = m_report.DrawRect.Left;
    m_y0 = m_report.DrawRect.Top;
    m_y0 = PaintHeader(false);
    m_yBottom = PaintFooter(true);
}

// Closes the groups up to the given level, or every group of the detail band for -1 at the end of
// its data. The cache steps back one row meanwhile, because it already stands on the row after the
// group.
void TQvReportPagingPass::PaintGroupFooters(int level)
{
    m_report.PaintState |= psGroupFooters;
    const int r = CacheRow();
    SetCacheRow(r - 1);
    std::vector<TQvReportGroupFooterBand *> qualifying;
    for (TQvReportGroupFooterBand *footer : m_footers)
        if (footer->IsVisibleOnPage(m_page) && (level == -1 || footer->VPosIndex() <= level))
            qualifying.push_back(footer);
    // Adds up the footers that must stay together on this page, up to and including the first with
    // a page break. For heights 8, 6 (with break) and 10 the sum is 14: at y 250 with the limit at
    // 262 the block moves to a new page.
    double sum = 0;
    for (TQvReportGroupFooterBand *footer : qualifying) {
        sum += footer->RealHeight();
        if (footer->Pagebreak())
            break;
    }
    if (m_y0 + sum > m_yBottom)
        NewPage();
    for (TQvReportGroupFooterBand *footer : qualifying) {
        footer->Paint(m_canvas, m_x0, m_y0, m_page, Drawn());
        // The last footer at the end of the data opens no page, which would otherwise follow
        // without any rows of this band.
        if (footer->Pagebreak() && m_bands.m_currentCacheIndex > 0 &&
            (level != -1 || footer != m_footers.back()))
            NewPage();
    }
    SetCacheRow(r);
    m_report.PaintState &= ~unsigned(psGroupFooters);
}

// Asks about the row that comes next, to which the cache has already moved. The row loop asks the
// headers again, with false, when it starts on that row.
bool TQvReportPagingPass::GroupChangeAhead()
{
    for (TQvReportGroupHeaderBand *header : m_headers)
        if (header->StartNewGroup(CacheRow(), true))
            return true;
    return false;
}

// Keeps list order: the row loop needs outer headers before inner ones, and PaintGroupFooters
// takes the last entry as the outermost footer.
void TQvReportPagingPass::CollectGroupBands()
{
    m_headers.clear();
    m_footers.clear();
    TQvReportDetailBand *detail = m_bands.m_currentDetailBand;
    for (int i = 0; i < m_bands.Count(); ++i) {
        TQvReportListItem *item = m_bands.Items(i);
        if (auto *h = qobject_cast<TQvReportGroupHeaderBand *>(item);
            h && h->OwnerDetailBand() == detail)
            m_headers.push_back(h);
        else if (auto *f = qobject_cast<TQvReportGroupFooterBand *>(item);
                 f && f->OwnerDetailBand() == detail)
            m_footers.push_back(f);
    }
}

// Stores the state at the first row step that begins on a page; later rows of the same page find
// the entry and leave it alone.
void TQvReportPagingPass::RememberPageStart()
{
    // Only passes that draw: a counting pass sees other visibilities.
    if (m_report.CountingPages || m_page < 1 || m_bands.m_pageStarts.count(m_page))
        return;
    TQvReportBands::PageStart start;
    start.X0 = m_x0;
    start.Y0 = m_y0;
    start.YBottom = m_yBottom;
    start.EndOfData = m_endOfData;
    start.DetailBand = m_bands.IndexOf(m_bands.m_currentDetailBand);
    start.Remembered = m_bands.IndexOf(m_remembered);
    start.CacheIndex = m_bands.m_currentCacheIndex;
    // Rows are stored without naming their band, one for each item that has a cache. Resuming
    // reads them back in the same order, so the list and its caches must not change in between.
    for (int i = 0; i < m_bands.Count(); ++i)
        if (TDataSetCache *cache = m_bands.Items(i)->DataCache())
            start.CacheRows.push_back(cache->CurrentRowIndex());
    m_bands.SavePassState(start.Items);
    m_bands.m_pageStarts.emplace(m_page, std::move(start));
}

// Restores the pass from a stored page start; false makes Run begin at page 1. A counting pass
// does not resume, as its visibilities differ from those the starts were taken with.
bool TQvReportPagingPass::ResumeFromPageStart()
{
    if (m_report.CountingPages)
        return false;
    // the last page start before the shown page: everything after it is laid out anew
    auto it = m_bands.m_pageStarts.lower_bound(m_report.CurrentPage);
    if (it == m_bands.m_pageStarts.begin())
        return false;
    // Stepping back skips an entry for the shown page itself: it may have been taken after a group
    // header and a row were already on that page, and those would then be missing. With page 5
    // shown and starts 1 to 5 stored, the pass resumes at 4.
    --it;
    const TQvReportBands::PageStart &start = it->second;
    if (start.DetailBand < 0 || start.DetailBand >= m_bands.Count())
        return false;
    m_page = it->first;
    m_x0 = start.X0;
    m_y0 = start.Y0;
    m_yBottom = start.YBottom;
    m_endOfData = start.EndOfData;
    m_bands.m_currentDetailBand =
        qobject_cast<TQvReportDetailBand *>(m_bands.Items(start.DetailBand));
    m_remembered = start.Remembered >= 0 && start.Remembered < m_bands.Count()
                       ? qobject_cast<TQvReportDetailBand *>(m_bands.Items(start.Remembered))
                       : m_bands.m_currentDetailBand;
    m_bands.m_currentCacheIndex = start.CacheIndex;
    size_t row = 0;
    for (int i = 0; i < m_bands.Count(); ++i)
        if (TDataSetCache *cache = m_bands.Items(i)->DataCache();
            cache && row < start.CacheRows.size())
            cache->SetCurrentRowIndex(start.CacheRows[row++]);
    size_t pos = 0;
    m_bands.RestorePassState(start.Items, pos);
    m_report.CoordList().Clear();
    m_bands.m_lastResumedFrom = m_page;
    return m_bands.m_currentDetailBand != nullptr;
}

// The outer loop goes through the detail bands, the inner one through the rows of a band; both
// stop once m_page has passed CurrentPage. Without a usable page start everything begins at row 0
// of the first detail band.
void TQvReportPagingPass::Run()
{
    TraceMsg(m_kind, 0, QStringLiteral("TQvReportBands.Paint() +++++++++++++++++++++++++++++"));
    m_bands.m_lastResumedFrom = 0;
    bool resumed = ResumeFromPageStart();
    if (!resumed) {
        m_bands.m_currentDetailBand = m_bands.FirstDetailBand();
        if (!m_bands.m_currentDetailBand)
            return; // no detail band: no page at all
        m_remembered = m_bands.m_currentDetailBand;
        m_page = 0;
        m_bands.m_currentCacheIndex = 0;
        SetCacheRow(0);
        NewPage();
    }
    while (m_bands.m_currentDetailBand && m_report.CurrentPage >= m_page) {
        TQvReportDetailBand *detail = m_bands.m_currentDetailBand;
        if (!resumed)
            TraceMsg(m_kind, 0,
                     QStringLiteral("processing Detailband[") + detail->Name() +
                         QStringLiteral("]------------------------"));
        CollectGroupBands();
        do {
            if (!resumed)
                RememberPageStart();
            resumed = false;
            bool changed = false;
            if (!AtEnd()) {
                for (TQvReportGroupHeaderBand *header : m_headers) {
                    // The header is asked before the test below, so each one is asked about the
                    // row even when an outer group has already changed.
                    const bool c = header->StartNewGroup(CacheRow(), false);
                    if (!c && !changed)
                        continue;
                    m_report.GroupChanging = true;
                    // The outermost changed header closes the ended groups once for the row. With
                    // three levels and a change in the middle one, footers 1 and 2 are painted and
                    // group 3 stays open. At row 0 there is no group to close.
                    if (!changed && m_bands.m_currentCacheIndex > 0)
                        PaintGroupFooters(header->VPosIndex()); // the groups that end
                    if (header->Pagebreak() && m_bands.m_currentCacheIndex > 0)
                        NewPage();
                    else if (m_y0 + header->RealHeight() > m_yBottom)
                        NewPage();
                    header->Paint(m_canvas, m_x0, m_y0, m_page, Drawn());
                    m_report.GroupChanging = false;
                    changed = true; // every inner header follows
                }
            }
            detail->Paint(m_canvas, m_x0, m_y0, m_page, Drawn());
            // From here the cache stands on the next row, not the printed one. That is why footers
            // step back by one and why the checks below concern the following row.
            ++m_bands.m_currentCacheIndex;
            SetCacheRow(m_bands.m_currentCacheIndex);
            if (TraceKindWanted(tkValue))
                TraceMsg(tkValue, 0,
                         Format(QStringLiteral("y0=%5.0f, h=%5.0f, yBottom=%5.0f, Page=%3d, "
                                               "RecNo=%d"),
                                {m_y0, detail->Height(), m_yBottom, m_page, CacheRow()}));
            // a group change at the next row decides about the page itself
            if (!AtEnd() && (m_y0 + detail->RealHeight() > m_yBottom || detail->Pagebreak()) &&
                !GroupChangeAhead()) {
                m_report.GroupChanging = true;
                NewPage();
                m_report.GroupChanging = false;
            }
        } while (!(m_report.CurrentPage < m_page || AtEnd()));
        // Stays false when the loop ended because the shown page was complete; the group footers
        // are then not due and the band is not left.
        m_endOfData = AtEnd();
        if (m_endOfData)
            PaintGroupFooters(-1);
        TraceMsg(m_kind, 0,
                 QStringLiteral("Detailband[") + detail->Name() +
                     QStringLiteral("] processed ------------------------"));
        if (m_endOfData) {
            m_remembered = detail;
            // The new band must be set before the row is reset, since SetCacheRow works on the
            // current band. After the last band it does nothing, and the finished band's cache
            // keeps its position behind the last row.
            m_bands.m_currentDetailBand = detail->Next();
            m_bands.m_currentCacheIndex = 0;
            SetCacheRow(0);
        }
    }
    // After the last band the current one is null. With the finished band back in place, the
    // closing PaintFooter finds a cache and can step back to the last row.
    m_bands.m_currentDetailBand = m_remembered;
    // Adds a single page. If the data ends on page 5 and the new page has no title page, page 6 is
    // drawn when asked for, while for page 8 nothing is drawn.
    if (m_report.CurrentPage > m_page && !m_report.CountingPages)
        NewPage(); // the page after the last one shows headers and footers only
    PaintFooter(false);
    // A counting pass returns its result in CurrentPage. The caller must set it high enough
    // beforehand, because the loops above stop once m_page exceeds it.
    if (m_report.CountingPages)
        m_report.CurrentPage = m_page;
}

// The spreadsheet pass: like the paging pass, without page heights.
class TQvReportExcelPass
{
public:
    TQvReportExcelPass(TQvReportBands &bands, TWorksheet &sheet, int &row)
        : m_bands(bands), m_report(*bands.OwnerReport()), m_sheet(sheet), m_row(row)
    {}

    // Collects the group bands of the first detail band, then writes its rows in the order the
    // print view shows them, advancing the caller's row counter. The detail band is written at
    // least once, even without data.
    void Run()
    {
        TQvReportDetailBand *detail = m_bands.FirstDetailBand();
        if (!detail)
            return;
        for (int i = 0; i < m_bands.Count(); ++i) {
            TQvReportBand *band = m_bands.Band(i);
            if (!band)
                continue;
            band->Elements().Sort();
            if (auto *h = qobject_cast<TQvReportGroupHeaderBand *>(band);
                h && h->OwnerDetailBand() == detail)
                m_headers.push_back(h);
            else if (auto *f = qobject_cast<TQvReportGroupFooterBand *>(band);
                     f && f->OwnerDetailBand() == detail)
                m_footers.push_back(f);
        }
        TDataSetCache *cache = detail->DataCache();
        m_bands.m_currentDetailBand = detail;
        m_bands.m_currentCacheIndex = 0;
        cache->SetCurrentRowIndex(0);
        NewPage();
        do {
            bool changed = false;
            if (!cache->Eof()) {
                for (TQvReportGroupHeaderBand *header : m_headers) {
                    const bool c = header->StartNewGroup(cache->CurrentRowIndex(), false);
                    if (!c && !changed)
                        continue;
                    m_report.GroupChanging = true;
                    // As in the paging pass, the first changed header closes its own group and the
                    // inner ones, and nothing is closed before the first row has been written.
                    if (!changed && m_written > 0)
                        GroupFooters(header->VPosIndex());
                    if (header->Pagebreak() && m_written > 0)
                        NewPage();
                    header->OLEtoExcel(m_sheet, m_row);
                    m_report.GroupChanging = false;
                    changed = true;
                }
            }
            m_report.PaintState |= psDetails;
            detail->OLEtoExcel(m_sheet, m_row);
            m_report.PaintState &= ~unsigned(psDetails);
            ++m_written;
            m_bands.m_currentCacheIndex = m_written;
            cache->SetCurrentRowIndex(m_written);
            if (detail->Pagebreak())
                NewPage();
        } while (!cache->Eof());
        GroupFooters(-1);
        PageFooters();
    }

private:
    // A page here is just the footers of the previous one followed by the page headers again,
    // further down the same sheet.
    void NewPage()
    {
        if (m_page > 0)
            PageFooters();
        ++m_page;
        m_report.PaintState |= psPageHeaders;
        for (int i = 0; i < m_bands.Count(); ++i)
            if (auto *h = qobject_cast<TQvReportPageHeaderBand *>(m_bands.Items(i)))
                h->OLEtoExcel(m_sheet, m_row);
        m_report.PaintState &= ~unsigned(psPageHeaders);
    }
    // Footers show the last row written.
    void ToLastRow() { m_bands.FirstDetailBand()->DataCache()->SetCurrentRowIndex(m_written - 1); }
    // Rows count from 0: after three written rows ToLastRow goes to row 2, and this returns to row
    // 3, the next to be written.
    void BackToRow() { m_bands.FirstDetailBand()->DataCache()->SetCurrentRowIndex(m_written); }
    void PageFooters()
    {
        m_report.PaintState |= psPageFooters;
        // When a group footer's page break leads here, GroupFooters has already stepped back and
        // will return by itself. Moving the row forward now would make the remaining group footers
        // show the next group's data.
        const bool inGroupFooters = m_report.PaintState & psGroupFooters;
        if (!inGroupFooters)
            ToLastRow();
        for (int i = m_bands.Count() - 1; i >= 0; --i)
            if (auto *f = qobject_cast<TQvReportPageFooterBand *>(m_bands.Items(i)))
                f->OLEtoExcel(m_sheet, m_row);
        if (!inGroupFooters)
            BackToRow();
        m_report.PaintState &= ~unsigned(psPageFooters);
    }
    // Writes the footers up to the given level, all of them for -1. The flag is set around each
    // footer and its page break, so that PageFooters leaves the row alone.
    void GroupFooters(int level)
    {
        ToLastRow();
        for (size_t i = 0; i < m_footers.size(); ++i) {
            TQvReportGroupFooterBand *footer = m_footers[i];
            if (level != -1 && footer->VPosIndex() > level)
                continue;
            m_report.PaintState |= psGroupFooters;
            footer->OLEtoExcel(m_sheet, m_row);
            if (footer->Pagebreak() && m_written > 0 && (level != -1 || i + 1 < m_footers.size()))
                NewPage();
            m_report.PaintState &= ~unsigned(psGroupFooters);
        }
        BackToRow();
    }

    TQvReportBands &m_bands;
    TQvReportBase &m_report;
    TWorksheet &m_sheet;
    int &m_row;
    std::vector<TQvReportGroupHeaderBand *> m_headers;
    std::vector<TQvReportGroupFooterBand *> m_footers;
    int m_page = 0;
    // The number of detail rows written, which is also the index of the next one.
    int m_written = 0;
};

// The check must come before the pass is built, because its constructor dereferences the owner
// report.
void TQvReportBands::OLEtoExcel(TWorksheet &sheet, int &row)
{
    if (!OwnerReport())
        return;
    TQvReportExcelPass pass(*this, sheet, row);
    pass.Run();
}

// The page and visibility arguments are ignored: the paging pass finds its page from the report's
// CurrentPage, and the design view has no pages.
void TQvReportBands::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    Q_UNUSED(page);
    Q_UNUSED(pVisible);
    TQvReportBase *report = OwnerReport();
    if (!report)
        return;
    if (report->Designing) {
        PaintDesign(canvas, x0, y0);
        return;
    }
    TQvReportPagingPass pass(*this, canvas, x0, y0);
    pass.Run();
}
