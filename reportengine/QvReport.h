#pragma once

// The report document: its bands, page geometry, printer settings and variables, the
// modified flag with the designer's undo ring, the page count and the files it is read
// from and written to. It is a model without widgets: a view (the designer's control)
// installs OnResize/OnInvalidate and shows it; headless callers page and paint it on any
// QPainter.
//
// Lengths are millimetres. The page is PageRect (Left and Top stay 0); the print area is
// DrawRect; the right and bottom margins are measured from the page's far edges, so
// changing the page width moves the right margin, not the print area.
//
// The undo ring: setters mark the report modified before they change it. The first
// change after more than two seconds of quiet stores the whole report (as its file
// stream) in the next of ten slots, so one snapshot holds the state before a burst of
// changes; the ring keeps at most nine steps back.

#include "reportengine/QvReportBandList.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <array>
#include <functional>
#include <memory>

class QIODevice;
class QPagedPaintDevice;
class TMetaInfoField;
class TMetafile;
class TPDFFile;
class TWorkbook;

// Where a print goes: a paged device (Qt's printer; a printer or PDF writer on a file in
// tests) with what names its job, and the painter of a document a host may have begun on
// it to gather several reports into one job (the report then adds its pages and leaves the
// document open).
struct TReportPrinter
{
    QPagedPaintDevice *Device = nullptr;
    std::function<void(const QString &title)> SetTitle;
    QPainter *Canvas = nullptr;
    bool Printing() const;
};

enum TPrinterOrientation { poPortrait, poLandscape };
enum TPrinterType { ptStandard, ptZebra203, ptZebra300 };
enum TInsElementMode {
    iemNone,
    iemLabel,
    iemField,
    iemSystemData,
    iemSum,
    iemGraphic,
    iemBarCode,
    iemGraphicField,
};
enum TQvReportEvent {
    qvreStateChanged,
    qvreUndoStateChanged,
    qvreDesignModeChanged,
    qvreGridVisibleChanged,
    qvreGridSnapChanged,
    qvreCurrentPageChanged,
    qvrePropertyListChanged,
    qvrePropertyChanged,
};

class TQvReport;
using TQvReportNotification =
    std::function<void(TQvReport *report, TQvReportEvent event, int value)>;

// Where the control lies in its parent and how large it is (pixels).
struct TQvReportPlacement
{
    QRect Bounds;
    int ScreenToCanvasX = 1;
    int ScreenToCanvasY = 1;
};

class TQvReport : public QObject, public TQvReportBase
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Subtitle READ Subtitle WRITE SetSubtitle)
    Q_PROPERTY(QString Username READ Username WRITE SetUsername)
    Q_PROPERTY(int PrinterOrientation READ PrinterOrientation WRITE SetPrinterOrientation)
    Q_PROPERTY(int PrinterType READ PrinterType WRITE SetPrinterType)
    Q_PROPERTY(double WidthMM READ WidthMM WRITE SetWidthMM)
    Q_PROPERTY(double HeightMM READ HeightMM WRITE SetHeightMM)
    Q_PROPERTY(double LeftMargin READ LeftMargin WRITE SetLeftMargin)
    Q_PROPERTY(double TopMargin READ TopMargin WRITE SetTopMargin)
    Q_PROPERTY(double RightMargin READ RightMargin WRITE SetRightMargin)
    Q_PROPERTY(double BottomMargin READ BottomMargin WRITE SetBottomMargin)
    Q_PROPERTY(QString ParentReport READ ParentReport WRITE SetParentReport)
    Q_PROPERTY(int Grid READ GridProp WRITE SetGridProp)
    Q_PROPERTY(int Originals READ Originals WRITE SetOriginals)
    Q_PROPERTY(int Copies READ Copies WRITE SetCopies)
    Q_PROPERTY(QString Variables READ VariablesText WRITE SetVariablesText)
    Q_PROPERTY(int PrinterFontSizeDeviation READ PrinterFontSizeDeviationPercent WRITE
                   SetPrinterFontSizeDeviation)
    Q_PROPERTY(QString PrinterInitStr READ PrinterInitStr WRITE SetPrinterInitStr)

public:
    // The format version this program writes; files of versions 0 to it load.
    static constexpr int FileVersion = 38;
    static constexpr int UndoSlots = 10;

    explicit TQvReport(QObject *parent = nullptr);
    ~TQvReport() override;

    TQvReportBands &BandList() const { return *m_bands; }
    TQvReportList *Bands() const override { return m_bands.get(); }
    TQvReportListItem *FirstDetailBand() const override;

    // An empty document in design mode (title, subtitle, user name, custom colours,
    // printer init text, font size deviation and zoom are kept).
    void Clear();

    // --- page geometry (mm) ---
    const TDoubleRect &PageRect() const { return m_pageRect; }
    double WidthMM() const { return m_pageRect.Right; }
    double HeightMM() const { return m_pageRect.Bottom; }
    void SetWidthMM(double value);
    void SetHeightMM(double value);
    double LeftMargin() const { return DrawRect.Left; }
    double TopMargin() const { return DrawRect.Top; }
    double RightMargin() const { return WidthMM() - DrawRect.Right; }
    double BottomMargin() const { return HeightMM() - DrawRect.Bottom; }
    void SetLeftMargin(double value);
    void SetTopMargin(double value);
    void SetRightMargin(double value);
    void SetBottomMargin(double value);

    // --- printer ---
    int PrinterOrientation() const { return m_printerOrientation; }
    void SetPrinterOrientation(int value);
    int PrinterType() const { return m_printerType; }
    void SetPrinterType(int value);
    const QString &PrinterInitStr() const { return m_printerInitStr; }
    void SetPrinterInitStr(const QString &value);
    // -10 .. 10 percent; held as 100 - value (PrinterFontSizeDeviation of the base).
    int PrinterFontSizeDeviationPercent() const { return 100 - PrinterFontSizeDeviation; }
    void SetPrinterFontSizeDeviation(int value);
    void SetPrintOriginal(bool value);
    int Originals() const { return m_originals; }
    void SetOriginals(int value) { m_originals = value; }
    int Copies() const { return m_copies; }
    void SetCopies(int value) { m_copies = value; }
    // The label-printer resolution, one setting of the program (203 at start).
    static int LabelPrinterDpi();

    // --- texts ---
    const QString &Title() const { return TQvReportBase::Title; }
    void SetTitle(const QString &value);
    const QString &Subtitle() const { return TQvReportBase::Subtitle; }
    void SetSubtitle(const QString &value);
    const QString &Username() const { return TQvReportBase::Username; }
    void SetUsername(const QString &value);
    const QString &EMail() const { return m_eMail; }
    void SetEMail(const QString &value);
    // Lines name=value, the text exactly as it was set or read from the file; the lines
    // go to Variables. When Variables was assigned directly since, its lines joined by
    // CR LF.
    QString VariablesText() const;
    void SetVariablesText(const QString &value);
    QString CustomColors;

    // --- designer ---
    // The snap grid as the report's "Grid" property; setting it marks the report modified.
    int GridProp() const { return Design.Grid(); }
    void SetGridProp(int value);
    bool GridVisible() const { return m_gridVisible; }
    void SetGridVisible(bool value);
    void SetGridSnap(bool value);
    double Zoom() const { return TQvReportBase::Zoom; }
    // Clamped to 0.25 .. 3 (below, or not a number: 0.25).
    void SetZoom(double value);
    bool DesignMode() const { return Designing; }
    void SetDesignMode(bool value);
    int InsElementMode() const { return m_insElementMode; }
    void SetInsElementMode(int value);
    // Reading counts the pages when they are not counted (print view); -1 in design view.
    int GetPageCount();
    void SetCurrentPage(int value);
    // Drops the page count and goes back to page 1.
    void InvalidatePageCount() override;
    // Invalidates the cached data, leaves the insert mode and the selection, page 1.
    void Reset();
    void CacheData();
    void InvalidateCachedData();
    void ClearSelection();
    // Any data-field element of any band shows exactly this field.
    bool FieldUsed(const QString &fieldName) const;
    // The selected element of the selected band, else the selected band, else null.
    TQvReportListItem *Selected() const;
    // The largest element count of a band other than the page bands, at least 1.
    int MaxElementCount() const override;
    bool RTFused() const;
    TPropertyList &PropertyList() { return *m_propertyList; }
    TEditorFilter GetEditorFilter() const { return m_propertyList->EditorFilter; }
    // Stored in the report's inspector entries and those of every band and element.
    void SetEditorFilter(const TEditorFilter &filter);

    // --- modified tracking and undo ---
    bool Modified() const { return m_modified; }
    void SetModified(bool value);
    void MarkModified() override { SetModified(true); }
    // How many steps back the ring holds.
    int UndoCount() const;
    // Loads the newest snapshot. A snapshot that cannot be read stays in its slot and the
    // report keeps its state (the failure is traced).
    void Undo();
    // The clock of the undo ring (days); tests replace it.
    std::function<TDateTime()> Clock;

    // --- files ---
    // The parent report this one inherits from; setting it loads that file into this
    // report (its items read-only).
    const QString &ParentReport() const { return m_parentReport; }
    void SetParentReport(const QString &value);
    bool IsLoading() const { return Loading; }
    bool IsLoadingParentReport() const { return m_isLoadingParentReport; }
    // The whole report as a file stream (a buffer is written and read from position 0).
    void SaveToStream(QIODevice &stream);
    QByteArray SaveToBytes();
    // Reads a whole file stream into the report (cleared first unless a parent is read).
    // Raises on a newer version or damaged data; the report then holds what was read.
    void LoadFromStream(QIODevice &stream);
    void LoadFromBytes(const QByteArray &bytes);
    // A file name (below the program's folder, else beside the last report file) or an
    // "http:" address. A missing file clears the report and is traced. A damaged file is
    // refused with a German message naming it; the report keeps what it showed.
    void LoadFromFile(const QString &fileName);
    // Writes a temporary file and puts it in place; the previous file becomes
    // name + ".BAK". A failure leaves the previous file as it was and raises.
    void SaveToFile(const QString &fileName);
    // Downloads an "http:" address (expected kind "TEXT" or an image kind) into data;
    // false when it fails. The web helper (uInternet) unless a host installs another.
    std::function<bool(const QString &url, const QString &kind, QByteArray &data)> Download;

    // --- events ---
    TQvReportNotification OnNotification;
    std::function<void(TQvReport *report)> AfterLoad;
    // True aborts the save.
    std::function<bool(TQvReport *report)> BeforeSave;
    // The view: size or placement changed, or the report needs repainting.
    std::function<void(TQvReport *report)> OnResize;
    std::function<void(TQvReport *report)> OnInvalidate;
    // The view takes the keyboard focus (it keeps its scroll position); failures are ignored.
    std::function<void(TQvReport *report)> OnSetFocus;
    void SetFocus();
    void Notify(TQvReportEvent event, int value);

    // --- view ---
    // The control's size for the page at the zoom and its place in a parent of that
    // client size: centred when smaller, else at the scroll position.
    TQvReportPlacement Placement(int dpiX, int dpiY, QSize parentClient,
                                 QPoint scrollPosition = QPoint()) const;
    void Resize();
    void Invalidate();
    void InvalidateAll() override { Invalidate(); }
    bool HasView() const override { return bool(OnInvalidate); }
    bool InPaint() const { return m_inPaint; }
    // The current page (print view) or the design view on any canvas; refused while a
    // paint runs, while the report is read and while the view handles a mouse button
    // going down. The first paint lets the view size itself.
    void PaintToCanvas(QPainter &canvas);
    // Set by the view while it handles a mouse button going down.
    bool InMouseDown = false;

    int PageCountForPrint() override { return GetPageCount(); }
    void InvalidateScreenRect(const QRect &pixels) override;

    // --- designer interaction ---
    // The view hands its mouse and key events to these; positions are device pixels of the
    // view, whose (0, 0) is the corner of the page. In print view the mouse only pages,
    // zooms and reports double clicks.
    //
    // A drag lasts from the left button going down to it going up. Ctrl held when the
    // button goes down adds the element to the selection and moves nothing; Ctrl held when
    // it goes up keeps the larger axis of the movement. Shift held when it goes up copies
    // instead of moving. Dropped onto another band, elements move (or are copied) into it.
    // Items inherited read-only from a parent report are never dragged.
    //
    // The band (or its element) under a point in mm; corner tells which handle zone was hit.
    TQvReportListItem *ItemFromPoint(TVector v, TCorner &corner) const;
    // The same for a device pixel of the view.
    TQvReportListItem *ItemFromXY(int x, int y, TCorner &corner) const;
    // A device pixel of the view in mm of the page.
    TVector PixelToMM(QPoint pixel) const;
    void MouseDown(QPoint pixel, Qt::KeyboardModifiers modifiers);
    // True when the drag outline moved (the view repaints it).
    bool MouseMove(QPoint pixel, Qt::KeyboardModifiers modifiers);
    void MouseUp(QPoint pixel, Qt::KeyboardModifiers modifiers);
    // The cursor over a pixel while no drag runs: the insert cursor's place (Qt::CrossCursor)
    // in an insert mode, else a resize cursor over a handle.
    Qt::CursorShape CursorAt(QPoint pixel) const;
    // A drag is under way (the left button is down on an item).
    bool Dragging() const { return Design.DragMode != dmNone; }
    // Draws the outline of the dragged items at the present offset (nothing before the
    // mouse moved). The view calls it at the end of its paint.
    void PaintDragOutline(QPainter &canvas);
    // Drill-down: the painted items under the pixel that the host accepted (in design
    // mode every one hit); the view outlines them. Nothing in print view without
    // DrillDownEnabled.
    QList<TQvCoordListItem *> DoubleClick(QPoint pixel);
    // A key pressed in the view; true when it was handled.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The wheel with Ctrl held zooms (towards the user: larger); true when it was handled.
    bool MouseWheel(int angleDelta, Qt::KeyboardModifiers modifiers);
    // Deletes the selected item after the questions a band asks; inherited items stay.
    void DeleteSelection();
    // A data-field element for the field, placed where the pixel lies in the band under
    // it, selected; null outside every band.
    TQvReportListItem *AddFieldFromMetaInfo(const TMetaInfoField &field, int x, int y);
    // Builds the inspector of the selection on Design.PropertyPanel (design mode only): the
    // report's own entries, a band's, or the entries every selected element shares.
    void EditProperties();
    // The shared entries of the selected elements.
    TPropertyList &SelectionPropertyList() { return *m_selectionList; }

    TQvReportListItem *DragItem() const { return m_dragItem; }
    QPoint DragStart;
    QPoint DragLast;
    bool DragStartCtrl = false;
    bool DragAtStartpoint = true;
    bool InMouseAction() const { return InMouseDown; }
    // Double clicks in print view are reported to OnElementDblClick.
    bool DrillDownEnabled = false;
    // A painted item was double clicked (report, its coordinate entry); true outlines it.
    std::function<bool(TQvReport *report, TQvCoordListItem *entry)> OnElementDblClick;

    // --- output ---
    // Prints pages from..to (none when to < from); from -1 prints every page, from 0 paints
    // once without paging (design view). Refused while pages are counted, while another
    // print or PDF run is active and without bands. A label printer gets one raw job of
    // printer commands (a failed job is told to the user); otherwise the pages go to
    // Printer, in a document begun here unless the host has one open. printToMetafile
    // records the pages into DiagnosticMetafile() instead.
    void Print(int pageNoFrom, int pageNoTo, bool doPrintOriginal, bool printToMetafile);
    // Adds every page as a page of the PDF file, painted at the current zoom.
    void MakePDF(TPDFFile &pdf);
    // The pages are being drawn for a print.
    bool Printing() const { return m_printing; }
    TReportPrinter Printer;
    // The recording of the last print to a metafile (null before one).
    const TMetafile *DiagnosticMetafile() const { return m_diagnosticMetafile.get(); }
    std::function<void(TQvReport *report)> BeforePrint;
    std::function<void(TQvReport *report)> AfterPrint;
    // The report ended the printer's document it had begun.
    std::function<void(TQvReport *report)> OnPrinterEndDoc;
    // The spreadsheet transfer: a sheet "Report" added to the book with one row per band
    // of the first detail band's pass, portrait or landscape as the report. Print view
    // only: in design mode it raises Exception.
    void OLEtoExcel(TWorkbook &book);

private:
    friend class TQvReportFileReader;
    void ApplyBandWidths();
    void TakeUndoSnapshot();

    std::unique_ptr<TQvReportBands> m_bands;
    TDoubleRect m_pageRect;
    int m_printerOrientation = poPortrait;
    int m_printerType = ptStandard;
    QString m_printerInitStr;
    int m_originals = 1;
    int m_copies = 0;
    QString m_eMail;
    // The variables text as set, kept so that a load and save gives back the same bytes.
    QString m_variablesText;
    QString m_parentReport;
    bool m_gridVisible = false;
    int m_insElementMode = iemNone;
    bool m_modified = false;
    bool m_isLoadingParentReport = false;
    bool m_inPaint = false;
    bool m_printing = false;
    bool m_paintedOnce = false;
    std::unique_ptr<TMetafile> m_diagnosticMetafile;
    std::array<std::unique_ptr<QByteArray>, UndoSlots> m_undo;
    int m_undoCurrent = 0;
    int m_undoFirst = 0;
    TDateTime m_lastChange = -1;
    std::unique_ptr<TPropertyList> m_propertyList;
    std::unique_ptr<TPropertyList> m_selectionList;
    QPointer<TQvReportListItem> m_dragItem;
    bool m_dragLockedX = false; // Ctrl on release kept the vertical axis only
    bool m_dragLockedY = false;

    void DropPropertyEditor();
    void DropDrag(QPoint pixel, Qt::KeyboardModifiers modifiers);
    void CopyElements(TQvReportBand *source, TQvReportBand *target, TVector start, TVector drop,
                      bool keepSource);
    void SelectNeighbour(int step);
    void SelectBandStep(int step);
};

void RegisterReportClasses();
