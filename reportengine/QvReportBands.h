#pragma once

// The horizontal bands of a report: the plain band, page header and footer, the detail band
// that repeats once per data row of its dataset, and the group header and footer around runs
// of rows with equal group values. Each band owns its elements.
//
// A band lies at the left edge of the printable area and is as wide as it; where it lies on
// a page is decided while paging (LastLeft/LastTop remember where it was painted).

#include "foundation/uDataSetCache.h"
#include "reportengine/QvReportElements.h"

#include <memory>

class TDataSet;
class TMetaInfo;
class TMetaInfoDataSet;

enum TVPosition {
    vpPageHeader,
    vpTop,
    vpGroupHeader,
    vpDetail,
    vpOther,
    vpGroupFooter,
    vpBottom,
    vpPageFooter,
};

class TQvReportBand : public TQvReportListItem
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(bool Pagebreak READ Pagebreak WRITE SetPagebreak)
    Q_PROPERTY(bool Minimized READ Minimized WRITE SetMinimizedProp)

public:
    explicit TQvReportBand(TQvReportList *ownerList);
    ~TQvReportBand() override;

    void Assign(const TQvReportListItem &source) override;

    const QString &Name() const { return m_name; }
    void SetName(const QString &value);
    bool Pagebreak() const { return m_pagebreak; }
    virtual void SetPagebreak(bool value);
    void SetMinimizedProp(bool value) { SetMinimized(value); }
    TVPosition VPosition() const { return m_vPosition; }
    int VPosIndex() const { return m_vPosIndex; }
    void SetVPosIndex(int value);
    TQvReportElements &Elements() const { return *m_elements; }
    // Any element holds rich text.
    bool RTFused() const;
    // The order of the band in the report: page headers, groups and details, footers.
    virtual int GetBandSortIndex() const { return m_vPosIndex; }

    // Top never moves a band: the band is moved in the list to where Top points.
    void SetTop(double value) override;
    void SetLeft(double value) override;
    // The band's font, brush and pen pass to elements that still have the band's.
    void SetFont(const TQvFont &value) override;
    void SetBrush(const TQvBrush &value) override;
    void SetPen(const TQvPen &value) override;
    void SetSelected(bool value) override;

    double RealHeight() const override;
    QRect ScreenRect() const override;
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    void Prepare() override;
    // One sheet row: the elements in their cells, the band's background and frame over
    // the report's element columns; row moves on by one.
    void OLEtoExcel(TWorksheet &sheet, int &row) override;
    TQvCoordListItem *RememberCoordinates(const QRect &screenRect) override;
    void SavePassState(std::vector<int> &state) const override;
    void RestorePassState(const std::vector<int> &state, size_t &pos) override;

protected:
    // The number of bands of exactly that class in the list.
    int CountOfClass(const QMetaObject &cls) const;
    void InitBand(TVPosition position, const QMetaObject &cls, const QString &namePrefix,
                  bool numberedByIndex);
    // Co-selects the bands that go with this selected band.
    virtual void CoSelect() {}

    TVPosition m_vPosition = vpOther;
    int m_vPosIndex = 0;

private:
    QString m_name;
    bool m_pagebreak = false;
    std::unique_ptr<TQvReportElements> m_elements;
};

class TQvReportPageHeaderBand : public TQvReportBand
{
    Q_OBJECT

public:
    explicit TQvReportPageHeaderBand(TQvReportList *ownerList);
    int GetBandSortIndex() const override { return VPosIndex() - 100; }
    // With a page break the header is a title page: visible on page one only.
    void SetPagebreak(bool value) override;
    // Raises Exception while Pagebreak is set and value is not 1.
    void SetVisibility(int value) override;

protected:
    void CoSelect() override;
};

class TQvReportPageFooterBand : public TQvReportBand
{
    Q_OBJECT
    Q_PROPERTY(bool PrintIfEOF READ PrintIfEOF WRITE SetPrintIfEOF)

public:
    explicit TQvReportPageFooterBand(TQvReportList *ownerList);
    int GetBandSortIndex() const override { return VPosIndex() + 100000; }
    bool PrintIfEOF() const { return m_printIfEOF; }
    void SetPrintIfEOF(bool value);

protected:
    void CoSelect() override;

private:
    bool m_printIfEOF = true;
};

class TQvReportDetailBand : public TQvReportBand
{
    Q_OBJECT
    Q_PROPERTY(QString DataSetName READ DataSetName WRITE SetDataSetName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool FilterActive READ FilterActive WRITE SetFilterActive)
    Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)

public:
    static constexpr int MaxSortKeys = 99;

    explicit TQvReportDetailBand(TQvReportList *ownerList);
    ~TQvReportDetailBand() override;

    void Assign(const TQvReportListItem &source) override;
    int GetBandSortIndex() const override { return VPosIndex() * 1000; }

    // The bound dataset's registered name; unbound, the name last set or read, so that a
    // program that has not registered the dataset saves the binding unchanged.
    QString DataSetName() const;
    // Binds to the dataset the report's host registered under that name.
    void SetDataSetName(const QString &value);
    // The rows the band prints: the bound dataset, or with a meta-information file its main
    // query together with the cached tables' columns.
    TDataSet *DataSet() const override;
    TDataSetCache *DataCache() const override { return m_cache.get(); }
    bool CurrentRowIndex(int &index) const override;

    const QString &Filter() const { return m_filter; }
    void SetFilter(const QString &value);
    bool FilterActive() const { return m_filterActive; }
    void SetFilterActive(bool value);
    // ";"-separated field names; "-" at the end sorts descending, "[a..b]" cuts.
    const QString &SortOrder() const { return m_sortOrder; }
    void SetSortOrder(const QString &value);
    bool SortNeeded() const { return m_sortNeeded; }
    // The meta-information file that describes the band's data source (kept with the
    // report).
    // Setting another name frees the previous meta information; a name with a bound query
    // loads the file for the query's database, builds the statements and gives the query the
    // main table's statement. A file that cannot be read raises; the band then has none.
    const QString &MetaInfoFile() const { return m_metaInfoFile; }
    void SetMetaInfoFile(const QString &value);
    // The loaded meta information (null without).
    TMetaInfo *MetaInfo() const { return m_metaInfo.get(); }
    // The sort keys of SortOrder for the bound dataset (unknown fields dropped, at most 99).
    TSortFields ParseSortOrder() const;

    // Reads the rows (when the cache is not valid) and sorts them (when needed).
    void CacheData();
    void InvalidateCachedData();
    // The variables of a row (row < 0: the current row).
    void FillVariablenList(TVariablenList &variables, int row) override;
    // The next detail band in the band list.
    TQvReportDetailBand *Next() const;

protected:
    void CoSelect() override;

private:
    void loadMetaInfo();
    void freeMetaInfo();

    TDataSet *m_dataSet = nullptr;
    // The name as set or read, bound or not.
    QString m_dataSetName;
    std::unique_ptr<TMetaInfo> m_metaInfo;
    std::unique_ptr<TMetaInfoDataSet> m_metaDataSet;
    QString m_filter;
    bool m_filterActive = false;
    QString m_sortOrder;
    QString m_metaInfoFile;
    bool m_sortNeeded = false;
    std::unique_ptr<TDataSetCache> m_cache;
};

class TQvReportGroupBand : public TQvReportBand
{
    Q_OBJECT
    Q_PROPERTY(int VPosIndex READ VPosIndex WRITE SetVPosIndex)

public:
    // Raises Exception "The report has no detail band." (unless the report is loading).
    explicit TQvReportGroupBand(TQvReportList *ownerList);

protected:
    void CoSelect() override;
};

class TQvReportGroupHeaderBand : public TQvReportGroupBand
{
    Q_OBJECT
    Q_PROPERTY(QString GroupFields READ GroupFields WRITE SetGroupFields)

public:
    explicit TQvReportGroupHeaderBand(TQvReportList *ownerList);

    void Assign(const TQvReportListItem &source) override;
    int GetBandSortIndex() const override;
    const QString &GroupFields() const { return m_groupFields; }
    void SetGroupFields(const QString &value);
    const TSortFields &GroupFieldArray() const { return m_groupFieldArray; }
    int LastCacheIndex() const { return m_lastCacheIndex; }

    void Prepare() override;
    // True when row starts a new group (always for the first row after Prepare); outside
    // test mode the current row is remembered for the next comparison.
    bool StartNewGroup(int row, bool testMode);
    // The last row of the group that starts at LastCacheIndex.
    int LastRowInGroup();
    bool GroupLastRow(int &last) override;
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    void SavePassState(std::vector<int> &state) const override;
    void RestorePassState(const std::vector<int> &state, size_t &pos) override;

private:
    QString m_groupFields;
    TSortFields m_groupFieldArray;
    int m_lastCacheIndex = -1;
    int m_lastRowInGroup = -1;
};

class TQvReportGroupFooterBand : public TQvReportGroupBand
{
    Q_OBJECT

public:
    explicit TQvReportGroupFooterBand(TQvReportList *ownerList);
    int GetBandSortIndex() const override;
    // The first group header of the list with the same group index.
    TQvReportGroupHeaderBand *GroupHeader() const;
    TQvCoordListItem *RememberCoordinates(const QRect &screenRect) override;
};

void RegisterReportBandClasses();
