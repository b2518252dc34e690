#pragma once

// The band list of a report and its paging pass.
//
// The list keeps its bands in page order (page headers, plain bands, each detail band
// between its group headers and footers, page footers) and numbers them. Its Paint lays
// out every page up to the report's CurrentPage and draws only that page: page headers
// (a header with a page break makes a title page), group headers at group changes, one
// detail band per row, group footers innermost first, page footers stacked upwards from
// the bottom of the print area. The report's PageCount counts pages by a pass that never
// reaches its CurrentPage.
//
// A pass remembers where each page began (the first detail row laid out on it, with the
// group and sum ranges of that moment). A later pass for a page further on starts from
// the page before it instead of the first page, so painting every page of a report in
// turn costs time in proportion to the number of pages. The remembered starts belong to
// one state of data and report; the report forgets them whenever anything changes.

#include "reportengine/QvReportBands.h"

#include <map>
#include <memory>
#include <vector>

class TQvReportBands : public TQvReportList
{
public:
    explicit TQvReportBands(TQvReportBase *ownerReport);
    ~TQvReportBands() override;

    // Appends the band, sorts the list and numbers it again.
    TQvReportListItem *Add(std::unique_ptr<TQvReportListItem> band);
    // By GetBandSortIndex ascending; invalidates the report's view.
    void Sort();
    // Detail bands 1, 2, ... in list order; the group headers of each detail band from the
    // end backwards and its group footers from the start (level 1 next to the detail
    // band); page headers and page footers 1, 2, ... each. Plain bands keep theirs.
    void Renumber();
    // The first band of exactly that name, null when none.
    TQvReportBand *ItemByName(const QString &name) const;
    TQvReportBand *Band(int index) const;
    TQvReportDetailBand *FirstDetailBand() const;

    TQvReportDetailBand *CurrentDetailBand() const { return m_currentDetailBand; }
    int CurrentCacheIndex() const { return m_currentCacheIndex; }
    // The current row of the current detail band, null when there is none.
    TDataSetCacheItem *CurrentCacheItem() const;

    // Design view: every band one below the other. Print view: the paging pass (page is
    // not used; the pass counts its own pages and draws the report's CurrentPage).
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;

    // The spreadsheet pass: the rows of the first detail band with its group headers and
    // footers and the page bands, one sheet row per band; pages break only where a band
    // asks for it. Without a detail band nothing is written.
    void OLEtoExcel(TWorksheet &sheet, int &row) override;

    // Forgets the remembered page starts.
    void InvalidatePageStarts();
    // How many page starts are remembered (for tests and diagnosis).
    int PageStartCount() const { return int(m_pageStarts.size()); }
    // The page the last print-view pass started from (0: the first page).
    int LastResumedFrom() const { return m_lastResumedFrom; }

private:
    friend class TQvReportPagingPass;
    friend class TQvReportExcelPass;
    struct PageStart
    {
        double X0 = 0;
        double Y0 = 0;
        double YBottom = 0;
        bool EndOfData = false;
        int DetailBand = -1;
        int Remembered = -1;
        int CacheIndex = 0;
        std::vector<int> CacheRows; // of every detail band, in list order
        std::vector<int> Items;     // SavePassState of every band
    };

    void PaintDesign(QPainter &canvas, double &x0, double &y0);

    TQvReportDetailBand *m_currentDetailBand = nullptr;
    int m_currentCacheIndex = 0;
    std::map<int, PageStart> m_pageStarts; // by page
    int m_lastResumedFrom = 0;
};
