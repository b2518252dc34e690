#pragma once

// The ground of the banded report: the base class of every object placed on a report
// (bands and the elements inside them), the item lists, the record of painted rectangles
// for drill-down, and the registry that re-creates items by class name.
//
// Geometry is held in millimetres (TDoubleRect; an element's coordinates relative to its
// band). Painting turns millimetres into logical units of 1/100 mm (x 100, rounded halves
// to even) on a painter mapped by SetZoomMapping. The report itself (document, paging,
// view) is TQvReportBase's descendant; items only ask it what is listed there.

#include "reportengine/uPropertyList.h"
#include "reportengine/ucInvoiceUtils.h"

#include "platform/SysUtils.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class QImage;
class QPainter;
class TDataSet;
class TDataSetCache;
class TDataSetCacheItem;
class TReportDataSets;
class TEvaluate;
class TVariablenList;
class TQvReportList;
class TWorksheet;
class TQvReportListItem;

enum TInheritanceLevel { ihNone, ihNoDelete, ihReadOnly };
// What the designer's mouse is doing.
enum TQvDragMode { dmNone, dmDrag, dmResize };

// One painted rectangle (logical units) with the detail rows it shows, for drill-down.
class TQvCoordListItem
{
public:
    QRect ScreenRect;
    int RecNo = 0;
    int RecNoRangeFrom = 0;
    int RecNoRangeTo = 0;
    TQvReportListItem *Owner = nullptr;

    // The point (logical units) lies in ScreenRect, edges included.
    bool Inside(QPoint p) const;
};

class TQvCoordList
{
public:
    int Count() const { return int(m_items.size()); }
    TQvCoordListItem *Items(int index) const;
    TQvCoordListItem *Add(std::unique_ptr<TQvCoordListItem> item);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQvCoordListItem>> m_items;
};

enum TQvPaintState : unsigned {
    psPageHeaders = 1,
    psDetails = 2,
    psGroupFooters = 4,
    psPageFooters = 8,
};

// What only the designer keeps of a report: the mouse's drag, the snap grid, the inspector's
// panel and value filter, the selection and inspector callbacks, the names-and-frames switch.
// The rest of TQvReportBase is what items need to paint, which every host provides.
class TDesignState
{
public:
    TQvDragMode DragMode = dmNone;
    TCorner DragCorner = coNoCorner;
    // An item changed on the screen since the view last painted.
    bool NeedsPainting = false;
    // Snap grid in whole millimetres (at least 1).
    int Grid() const { return m_grid; }
    void SetGrid(int value) { m_grid = value < 1 ? 1 : value; }
    bool GridSnap = false;
    // The panel of the designer that shows the property editors (a widget).
    QObject *PropertyPanel = nullptr;
    TEditorFilter EditorFilter;
    std::function<void(TQvReportListItem *item, bool selected)> OnSelect;
    // The inspector has to be rebuilt (an entry depends on the changed property).
    std::function<void(TQvReportListItem *item)> OnPropertyListChanged;
    // Names and outlines of all elements are shown.
    bool ShowNamesAndFrames = false;

private:
    int m_grid = 1;
};

// What items need of their report. The report document derives from it.
class TQvReportBase
{
public:
    TQvReportBase();
    virtual ~TQvReportBase();

    // Design mode: the designer shows every item, selections and outlines.
    bool Designing = false;
    // The printable area of the page in mm.
    TDoubleRect DrawRect;
    // The defaults new items take.
    TQvFont Font;
    TQvBrush Brush;
    TQvPen Pen;
    // Printing the original (copies are printed with it false).
    bool PrintOriginal = true;
    int PageCount = 0;
    // True during the pass that counts the pages.
    bool CountingPages = false;
    // A print or PDF run is active.
    bool InPrint = false;
    double Zoom = 1;
    // The screen the designer paints on.
    TDeviceCaps ScreenCaps;
    // The width of one device pixel in logical units on the canvas being painted.
    int ScreenToCanvasX = 1;
    // Label-printer output: when set, frames become "LO" line commands appended here.
    QString *PrintResultStr = nullptr;
    int LabelPrinterDpiX = 203;
    int LabelPrinterDpiY = 203;
    // The report's variables, one name=value pair per line.
    QStringList Variables;
    // The designer's state: drag, snap grid, inspector, selection callback.
    TDesignState Design;
    // The printer is a label printer: text is set in "Courier New" on every canvas.
    bool LabelPrinterType = false;
    // Scales the wrap width of text (90 to 110).
    int PrinterFontSizeDeviation = 100;
    // The page being painted (from 1).
    int CurrentPage = 0;
    QString Title;
    QString Subtitle;
    QString Username;
    QString ReportFilename;
    // The version text of the running program.
    QString ProgramVersion;
    // May replace the text an element prints (report, element, text).
    std::function<void(TQvReportBase *report, TQvReportListItem *item, QString &text)> OnGetValue;
    // The clock of date and time elements.
    virtual TDateTime Now() const;
    // The page count; a report may run a counting pass for it.
    virtual int PageCountForPrint() { return PageCount; }
    // Reading a report file: items take stored values as they are.
    bool Loading = false;
    // Painting the change between two groups (fields may read the next row).
    bool GroupChanging = false;
    // What is being painted (TQvPaintState bits).
    unsigned PaintState = 0;
    // The datasets the host offers to the report by name (null: none).
    TReportDataSets *DataSets = nullptr;
    // Before a foreign field ("Kunden.Ort") is read: the host may position that dataset for
    // the row (field element, row of the detail band, dataset, field name).
    std::function<void(TQvReportListItem *field, TDataSetCacheItem *row, TDataSet *dataSet,
                       const QString &fieldName)>
        OnGetForeignDataSetField;
    // Around each band's paint: the host may hide a band (report, band, visible).
    std::function<void(TQvReportBase *report, TQvReportListItem *band, bool &visible)>
        BeforePaintBand;
    std::function<void(TQvReportBase *report, TQvReportListItem *band, bool visible)>
        AfterPaintBand;
    // After a detail band read its rows (band, its cache).
    std::function<void(TQvReportListItem *band, TDataSetCache *cache)> AfterCacheData;
    // The rows changed: the page count is counted again.
    virtual void InvalidatePageCount() { PageCount = 0; }
    // The report's bands (null before the report has any).
    virtual TQvReportList *Bands() const { return nullptr; }
    // Picture elements: the report's folder replaces any path of a new picture file name
    // (UseReportPath), or names below the program's folder are stored relative to it.
    bool UseReportPath = false;
    bool ForceRelativePath = false;
    QString ReportPath;
    // Loads an "http:" address whose content type is an image; false on failure.
    std::function<bool(const QString &url, QByteArray &data)> LoadImageFromURL;
    // The host supplies the picture for a key (picture field, key, picture to fill).
    std::function<void(TQvReportListItem *field, const QString &key, QImage &picture)> OnGetPicture;
    // The measuring canvas: unmapped, so fonts sized in logical units measure in them.
    QPainter &CalcCanvas();
    // The text lines the report's items laid out, for measuring and painting them again.
    TShapedTextCache &ShapedText();

    TQvCoordList &CoordList() { return m_coordList; }
    int ModifiedCount() const { return m_modifiedCount; }

    // Every writer of an item property calls it; the document feeds its undo ring from it.
    virtual void MarkModified() { ++m_modifiedCount; }
    // A view shows the report (a form owns it): items invalidate their screen rectangles.
    virtual bool HasView() const { return false; }
    virtual void InvalidateScreenRect(const QRect &pixels) { Q_UNUSED(pixels); }
    virtual void InvalidateAll() {}
    // The largest element count of a band other than the page bands, at least 1.
    virtual int MaxElementCount() const { return 1; }
    // The first detail band (null when none).
    virtual TQvReportListItem *FirstDetailBand() const { return nullptr; }
    // The datasets of the form that owns the report (their "tag" property 99887766 hides one).
    virtual QList<QObject *> OwnerDataSets() const { return {}; }

private:
    int m_modifiedCount = 0;
    std::unique_ptr<QImage> m_calcImage;
    std::unique_ptr<QPainter> m_calcCanvas;
    std::unique_ptr<TShapedTextCache> m_shapedText;
    TQvCoordList m_coordList;
};

class TQvReportListItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ItemID READ ItemID WRITE SetItemID)
    Q_PROPERTY(double Top READ Top WRITE SetTop)
    Q_PROPERTY(double Left READ Left WRITE SetLeft)
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool AutoHeight READ AutoHeight WRITE SetAutoHeight)
    Q_PROPERTY(TQvFont Font READ Font WRITE SetFont)
    Q_PROPERTY(TQvBrush Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(TQvPen Pen READ Pen WRITE SetPen)
    Q_PROPERTY(int Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(double FrameOfs READ FrameOfs WRITE SetFrameOfs)
    Q_PROPERTY(bool Invisible READ Invisible WRITE SetInvisible)
    Q_PROPERTY(int Visibility READ Visibility WRITE SetVisibility)
    Q_PROPERTY(QString VisibleFunc READ VisibleFunc WRITE SetVisibleFunc)

public:
    // Visible on every page, on copies too, nowhere excluded.
    static constexpr int DefaultVisibility = 0x7FFFFF9F;

    // Takes the next free ID of the list and the report's font, brush and pen; the caller
    // adds the item to ownerList.
    explicit TQvReportListItem(TQvReportList *ownerList);
    ~TQvReportListItem() override;

    // Where the item was last painted on its page, in mm (bands set it while painting).
    double LastLeft = 0;
    double LastTop = 0;

    // Copies the geometry and drawing attributes of another item.
    virtual void Assign(const TQvReportListItem &source);

    int ItemID() const { return m_itemID; }
    void SetItemID(int value) { m_itemID = value; }
    TQvReportList *OwnerList() const { return m_ownerList; }
    TQvReportBase *OwnerReport() const { return m_ownerReport; }
    TPropertyList &PropertyList() { return *m_propertyList; }

    // Geometry in mm.
    const TDoubleRect &DrawRect() const { return m_drawRect; }
    double Left() const { return m_drawRect.Left; }
    double Top() const { return m_drawRect.Top; }
    virtual void SetLeft(double value) = 0;
    virtual void SetTop(double value) = 0;
    // A stored width below 1 mm means the full printable width of the report.
    double Width() const;
    void SetWidth(double value);
    double Height() const { return m_drawRect.Bottom - m_drawRect.Top; }
    void SetHeight(double value);
    // Without limits or snapping (loading).
    void SetfWidth(double value);
    void SetfHeight(double value);
    // What the item occupies when painted.
    virtual double RealWidth() const { return Width(); }
    virtual double RealHeight() const = 0;
    // The painted rectangle on the screen, in device pixels.
    virtual QRect ScreenRect() const = 0;

    bool AutoHeight() const { return m_autoHeight; }
    void SetAutoHeight(bool value);
    const TQvFont &Font() const { return m_font; }
    virtual void SetFont(const TQvFont &value);
    const TQvBrush &Brush() const { return m_brush; }
    virtual void SetBrush(const TQvBrush &value);
    const TQvPen &Pen() const { return m_pen; }
    virtual void SetPen(const TQvPen &value);
    // Bits 1 top, 2 right, 4 bottom, 8 left.
    int Frame() const { return m_frame; }
    void SetFrame(int value);
    double FrameOfs() const { return m_frameOfs; }
    void SetFrameOfs(double value);
    bool Invisible() const { return m_invisible; }
    void SetInvisible(bool value);
    // Bits: 1 first page, 2 middle pages, 4 last page, 8 not on the last page, 16 on copies,
    // 32 not on the original, 64 never on the first page. Bit 4 clears bit 8.
    int Visibility() const { return m_visibility; }
    virtual void SetVisibility(int value);
    const QString &VisibleFunc() const { return m_visibleFunc; }
    void SetVisibleFunc(const QString &value);

    bool Selected() const { return m_selected; }
    virtual void SetSelected(bool value);
    bool CoSelected() const { return m_coSelected; }
    void SetCoSelected(bool value) { m_coSelected = value; }
    virtual bool Minimized() const;
    void SetMinimized(bool value) { m_minimized = value; }
    // The stored flag (Minimized() is what the designer shows).
    bool MinimizedFlag() const { return m_minimized; }
    TInheritanceLevel InheritanceLevel() const { return m_inheritanceLevel; }
    void SetInheritanceLevel(TInheritanceLevel value) { m_inheritanceLevel = value; }

    // The detail band whose data the item shows: the cached one, else the owner band's, else
    // the report's first detail band.
    // The detail band the item belongs to, found once from its band or report and kept.
    TQvReportListItem *OwnerDetailBand() const;
    void SetOwnerDetailBand(TQvReportListItem *band) { m_ownerDetailBand = band; }
    const QString &OwnerDetailBandName() const { return m_ownerDetailBandName; }
    void SetOwnerDetailBandName(const QString &name) { m_ownerDetailBandName = name; }
    // Detail bands: their dataset and the variables of the current row (row -1).
    virtual TDataSet *DataSet() const { return nullptr; }
    virtual void FillVariablenList(TVariablenList &variables, int row);
    // Detail bands: the row cache of their data (null without one).
    virtual TDataSetCache *DataCache() const { return nullptr; }
    // Group header bands: the last row of the group being printed.
    virtual bool GroupLastRow(int &last)
    {
        Q_UNUSED(last);
        return false;
    }
    // Detail bands: the index of the current row of their data; false without one.
    virtual bool CurrentRowIndex(int &index) const
    {
        Q_UNUSED(index);
        return false;
    }

    int Index() const;
    // Another item of the same list with that ID (duplicate IDs), null when none.
    TQvReportListItem *ItemByID(int id) const;

    bool IsVisibleOnPage(int page);
    // The visibility expression's value (true without one, or in design mode).
    bool VisibleEval();

    // x0, y0: the band's origin on the page in mm; page from 1; pVisible: the band's say.
    virtual void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible);
    void PaintFrame(QPainter &canvas, const QRect &itemRect, bool frameOnly);
    virtual void PaintDragged(QPainter &canvas, int dx, int dy);
    // Designer hit test (v in mm); corner tells which handle zone was hit.
    virtual bool Inside(TVector v, TCorner &corner) const;
    virtual TQvCoordListItem *RememberCoordinates(const QRect &screenRect);
    virtual void Invalidate();
    // The spreadsheet transfer: writes the item into row (from 0) of the sheet (base:
    // nothing).
    virtual void OLEtoExcel(TWorksheet &sheet, int &row);
    // Writes the frame sides (bits 1 top, 2 right, 4 bottom, 8 left) of the item's frame
    // as borders of the range with the item's pen.
    void ExcelFrame(TWorksheet &sheet, int row1, int col1, int row2, int col2) const;
    virtual void Prepare() {}
    virtual void Cleanup() {}
    // What a paging pass changes in the item (group and sum ranges), so a pass can be
    // resumed at a page it passed before; restored in the order it was saved.
    virtual void SavePassState(std::vector<int> &state) const { Q_UNUSED(state); }
    virtual void RestorePassState(const std::vector<int> &state, size_t &pos)
    {
        Q_UNUSED(state);
        Q_UNUSED(pos);
    }
    // Before the inspector is built: entries that depend on the item's state.
    virtual void UpdatePropertyList() {}
    // Builds the inspector on the report's property panel (design mode only).
    virtual void EditProperties();
    // Fills the field choices of list's field entries on the panel with the visible fields
    // of the item's detail band, then those of the report's other open datasets as
    // "Dataset.Field" (after the editors were built).
    void FillFieldChoices(TPropertyList &list);
    void RemovePropertyEditor();

protected:
    double SnapToGrid(double value) const;
    // The body of a stored property's setter: an unchanged value changes nothing; else the
    // report is marked modified, the member takes the value and, with repaint, the item is
    // repainted. True when the value changed (the setter then does what else it must).
    template <typename T, typename V>
    bool ChangeProperty(T &member, const V &value, bool repaint = true)
    {
        if (member == value)
            return false;
        if (m_ownerReport)
            m_ownerReport->MarkModified();
        member = value;
        if (repaint)
            Invalidate();
        return true;
    }

    TDoubleRect m_drawRect;

private:
    void NeedMoreData(TPropertyListItem *sender, TPropertyMoreData &data);

    int m_itemID = 0;
    TQvFont m_font;
    TQvBrush m_brush;
    TQvPen m_pen;
    TQvReportList *m_ownerList;
    TQvReportBase *m_ownerReport;
    mutable TQvReportListItem *m_ownerDetailBand = nullptr; // resolved by OwnerDetailBand()
    QString m_ownerDetailBandName;
    bool m_selected = false;
    bool m_coSelected = false;
    bool m_invisible = false;
    bool m_autoHeight = false;
    bool m_minimized = false;
    int m_visibility = DefaultVisibility;
    QString m_visibleFunc;
    std::unique_ptr<TEvaluate> m_visibleEval;
    TInheritanceLevel m_inheritanceLevel = ihNone;
    int m_frame = 0;
    double m_frameOfs = 0;
    std::unique_ptr<TPropertyList> m_propertyList;
};

// The items of one report level (the bands of a report, the elements of a band). Owns them.
class TQvReportList
{
public:
    explicit TQvReportList(TQvReportBase *ownerReport);
    virtual ~TQvReportList();
    TQvReportList(const TQvReportList &) = delete;
    TQvReportList &operator=(const TQvReportList &) = delete;

    TQvReportBase *OwnerReport() const { return m_ownerReport; }
    // True while two items change places (the list frees nothing meanwhile).
    bool InSwap = false;

    int Count() const { return int(m_items.size()); }
    // Raises EListError outside 0..Count-1.
    TQvReportListItem *Items(int index) const;
    TQvReportListItem *Add(std::unique_ptr<TQvReportListItem> item);
    TQvReportListItem *Insert(int index, std::unique_ptr<TQvReportListItem> item);
    // Frees the item.
    void Delete(int index);
    std::unique_ptr<TQvReportListItem> Extract(int index);
    void Clear();
    int IndexOf(const TQvReportListItem *item) const;

    // The last selected item in list order, null when none.
    TQvReportListItem *Selected() const;
    int SelCount() const;
    virtual TQvReportListItem *ItemFromPoint(TVector v, TCorner &corner) const;
    TQvReportListItem *ItemByID(int id) const;
    // Items of that class or a subclass.
    int ObjectCount(const QMetaObject &cls) const;
    // True when anything was selected.
    bool ClearSelection();
    void SelectionSetFont(const TQvFont &font);
    void SelectionSetBrush(const TQvBrush &brush);
    void SelectionSetPen(const TQvPen &pen);
    // ofs < 0: the selected elements one step back; else one step forward.
    void SelectionSetZOrder(int ofs);
    void InvalidateSelection();
    // The highest ItemID plus 1; 0 for an empty list.
    int NextItemID() const;
    void SwapItems(int a, int b);

    virtual void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible);
    void PaintDragged(QPainter &canvas, int dx, int dy);
    void Prepare();
    // Every item's transfer, in list order.
    virtual void OLEtoExcel(TWorksheet &sheet, int &row);
    void SavePassState(std::vector<int> &state) const;
    void RestorePassState(const std::vector<int> &state, size_t &pos);

private:
    TQvReportBase *m_ownerReport;
    std::vector<std::unique_ptr<TQvReportListItem>> m_items;
};

// The elements of one band.
class TQvReportElements : public TQvReportList
{
public:
    TQvReportElements(TQvReportListItem *ownerBand, TQvReportBase *ownerReport);

    TQvReportListItem *OwnerBand() const { return m_ownerBand; }
    // Repeated clicks on overlapping elements walk through them; a handle of the selected
    // element keeps it.
    TQvReportListItem *ItemFromPoint(TVector v, TCorner &corner) const override;
    // By Left, then Top.
    void Sort();

private:
    TQvReportListItem *m_ownerBand;
};

// The item classes by name, so report files can re-create them. Registered by one explicit
// function at start (RegisterReportItemClasses of the report engine).
using TQvReportItemFactory = std::function<std::unique_ptr<TQvReportListItem>(TQvReportList *)>;
void RegisterReportItemClass(const QString &className, TQvReportItemFactory factory);
// Case-insensitive; null when the class is unknown.
std::unique_ptr<TQvReportListItem> CreateReportItem(const QString &className,
                                                    TQvReportList *ownerList);
bool IsReportItemClass(const QString &className);

// The hooks the forms library installs to build and remove the property editors.
struct TPropertyEditorHooks
{
    std::function<void(TPropertyList &list, QObject *panel, bool locked)> MakeEditor;
    std::function<void(QObject *panel)> RemovePropertyEditor;
    // Fills the dfField choice of entry with the field names and selects current.
    std::function<void(TPropertyListItem &entry, QObject *panel, const QStringList &fields,
                       const QString &current)>
        FillFieldChoices;
    // Appends choices after those (the fields of the report's other open datasets as
    // "Dataset.Field") and selects current among them when it is one.
    std::function<void(TPropertyListItem &entry, QObject *panel, const QStringList &choices,
                       const QString &current)>
        AddFieldChoices;
};
TPropertyEditorHooks &PropertyEditorHooks();
