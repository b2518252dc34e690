/*
 * Holds a report's page geometry, bands, property lists and undo ring, and drives them through
 * loading, saving, painting, printing, PDF export and the mouse and keyboard work of the designer.
 * Page output goes through PaintToCanvas, which lays out the bands for CurrentPage on the screen,
 * on a printer, on a recorded page or on the measuring canvas that GetPageCount uses. State flags
 * steer this shared path: Designing, Loading, CountingPages, m_inPaint, InPrint and InMouseDown
 * decide whether a call paints, counts or returns at once. A change of content or mode drops the
 * page count and the page starts, and the next preview paint counts again. A drag runs from
 * MouseDown over MouseMove to MouseUp, with Design.DragMode and m_dragItem carrying it from one
 * call to the next.
 */
#include "reportengine/QvReport.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/Workbook.h"
#include "reportengine/PDFsupport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/QvReportFile.h"
#include "reportengine/QvReportGraphics.h"
#include "reportengine/uInternet.h"
#include "reportengine/uMetafile.h"
#include "reportengine/uPrinter.h"
#include "reportengine/utMetaInfo.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>

#include <cmath>

namespace QvReportDetail {

// Stands in CurrentPage during the first counting pass. GetPageCount recognises an unchanged value
// afterwards as a pass that produced no page, so the number must stay above any page count a
// report can reach.
constexpr int CountingSentinel = 999999;
// A chain of parent reports deeper than this names itself somewhere.
constexpr int MaxParentDepth = 16;

// One value for the whole program, shared by all reports and handed out by reference so that
// SetPrinterType can write it. The report whose label printer type was set last decides it; going
// back to the standard type leaves the number alone.
int &LabelPrinterResolution()
{
    static int dpi = 203;
    return dpi;
}

// Restores a value when the scope ends, also on an exception.
template <class T> class TRestore
{
public:
    // The value to put back is given separately from the target, so a guard can save the present
    // value (target passed twice) or set a fixed one at the end, as PaintToCanvas does with false
    // for m_inPaint. The target is held by reference and must outlive the guard.
    TRestore(T &target, T value) : m_target(target), m_value(std::move(value)) {}
    ~TRestore() { m_target = m_value; }
    TRestore(const TRestore &) = delete;
    TRestore &operator=(const TRestore &) = delete;

private:
    T &m_target;
    T m_value;
};

} // namespace QvReportDetail

// The bands are built before the two property lists, and while they are built m_bands is still
// null; methods that can be reached that early therefore test it.
TQvReport::TQvReport(QObject *parent)
    : QObject(parent), m_bands(std::make_unique<TQvReportBands>(this)),
      m_propertyList(std::make_unique<TPropertyList>(this, QStringLiteral("Report-Element"))),
      m_selectionList(std::make_unique<TPropertyList>(this, QStringLiteral("Selection")))
{
    // Clock, Download and LoadImageFromURL are replaceable functions. SetModified measures the
    // pause between changes with Clock, and LoadFromFile fetches web reports through Download.
    Clock = [] { return ::Now(); };
    Download = [](const QString &url, const QString &kind, QByteArray &data) {
        return LoadStreamFromURL(url, kind, data, false);
    };
    LoadImageFromURL = [](const QString &url, QByteArray &data) {
        return LoadStreamFromURL(url, QStringLiteral("IMAGE"), data, false);
    };
    TQvReportBase::Font.Name = QStringLiteral("Arial");
    PrinterFontSizeDeviation = 98; // 2 %
    // Clear sets the defaults before the properties are listed. It already needs m_propertyList,
    // from which it removes the entry that only label printers have.
    Clear();
    TPropertyList &p = *m_propertyList;
    p.AddItem(QStringLiteral("Title"), QStringLiteral("Titel"), dfString);
    p.AddItem(QStringLiteral("Subtitle"), QStringLiteral("Untertitel"), dfString);
    p.AddItem(QStringLiteral("Username"), QStringLiteral("Username"), dfString);
    p.AddItem(QStringLiteral("PrinterOrientation"), QStringLiteral("Papierformat"), dfOrderProp);
    p.AddItem(QStringLiteral("PrinterType"), QStringLiteral("Druckertyp"), dfOrderProp);
    p.AddItem(QStringLiteral("WidthMM"), QStringLiteral("Seitenbreite"), dfNumeric);
    p.AddItem(QStringLiteral("HeightMM"), QStringLiteral("Seitenhöhe"), dfNumeric);
    p.AddItem(QStringLiteral("LeftMargin"), QStringLiteral("Rand links"), dfNumeric);
    p.AddItem(QStringLiteral("TopMargin"), QStringLiteral("Rand oben"), dfNumeric);
    p.AddItem(QStringLiteral("RightMargin"), QStringLiteral("Rand rechts"), dfNumeric);
    p.AddItem(QStringLiteral("BottomMargin"), QStringLiteral("Rand unten"), dfNumeric);
    p.AddItem(QStringLiteral("ParentReport"), QStringLiteral("Basis Report"), dfString);
    p.AddItem(QStringLiteral("Grid"), QStringLiteral("Rasterweite"), dfInteger);
    p.AddItem(QStringLiteral("Originals"), QStringLiteral("Anz. Originale"), dfInteger);
    p.AddItem(QStringLiteral("Copies"), QStringLiteral("Anz. Kopien"), dfInteger);
    p.AddItem(QStringLiteral("Variables"), QStringLiteral("Variablen"), dfMemo);
    p.AddItem(QStringLiteral("PrinterFontSizeDeviation"), QStringLiteral("Größenfehler %"),
              dfInteger);
    // The choices are matched by the property name given to AddItem, not by the German caption, so
    // renaming a property there means renaming it here too.
    p.NeedMoreData = [](TPropertyListItem *sender, TPropertyMoreData &data) {
        if (sender->Name() == u"PrinterOrientation")
            data.Choices = {{QStringLiteral("Hochformat"), 0, nullptr},
                            {QStringLiteral("Querformat"), 1, nullptr}};
        else if (sender->Name() == u"PrinterType")
            data.Choices = {{QStringLiteral("Windows GDI"), 0, nullptr},
                            {QStringLiteral("Zebra 203dpi"), 1, nullptr},
                            {QStringLiteral("Zebra 300dpi"), 2, nullptr}};
    };
}

TQvReport::~TQvReport()
{
    m_bands.reset(); // the items still ask their report while they go
}

// Bands being destroyed can still call this. m_bands is already null at that moment, because
// unique_ptr clears its pointer before it deletes the object, and the answer is then null.
TQvReportListItem *TQvReport::FirstDetailBand() const
{
    return m_bands ? m_bands->FirstDetailBand() : nullptr;
}

// Brings the report back to an empty A4 portrait page in design mode with 10 mm margins. The order
// matters at the start: the editor and m_dragItem refer to items, so they are let go before the
// bands are deleted. Title, printer font deviation and zoom are not touched here.
void TQvReport::Clear()
{
    // the inspector's editors point into the items that go
    DropPropertyEditor();
    m_dragItem = nullptr;
    Design.DragMode = dmNone;
    if (m_bands)
        m_bands->ClearSelection();
    // The old bands go completely before new ones are made, so the two sets never exist side by
    // side under one report.
    m_bands.reset();
    m_bands = std::make_unique<TQvReportBands>(this);
    // A load sets Loading before it calls Clear, so the file name that LoadFromFile has just
    // stored survives. A Clear outside a load forgets the name.
    if (!Loading)
        ReportFilename.clear();
    Designing = true;
    PaintState = 0;
    CurrentPage = 1;
    PageCount = -1;
    TraceMsg(tkOther, 0, QStringLiteral("TQvReport.Clear: fPageCount:=-1"));
    Design.SetGrid(1);
    m_gridVisible = false;
    Design.GridSnap = true;
    Design.ShowNamesAndFrames = true;
    m_modified = false;
    m_isLoadingParentReport = false;
    m_printerOrientation = poPortrait;
    m_printerType = ptStandard;
    LabelPrinterType = false;
    if (m_propertyList)
        m_propertyList->RemoveItem(QStringLiteral("PrinterInitStr"));
    m_parentReport.clear();
    TQvReportBase::Variables.clear();
    m_variablesText.clear();
    m_originals = 1;
    m_copies = 0;
    m_pageRect = {0, 0, 210, 297};
    DrawRect = {10, 10, 200, 287};
    Invalidate();
}

// --- geometry ------------------------------------------------------------------------------

void TQvReport::SetWidthMM(double value)
{
    if (value == m_pageRect.Right)
        return;
    m_pageRect.Left = 0;
    m_pageRect.Right = value;
    Resize();
}

void TQvReport::SetHeightMM(double value)
{
    if (value == m_pageRect.Bottom)
        return;
    m_pageRect.Top = 0;
    m_pageRect.Bottom = value;
    Resize();
}

// Gives all bands the width between the margins, in millimetres: on a 210 mm page with 10 mm on
// either side that is 210 - 0 - 10 - 10 = 190. Both horizontal margin setters call it after they
// have changed DrawRect.
void TQvReport::ApplyBandWidths()
{
    const double width = m_pageRect.Right - m_pageRect.Left - DrawRect.Left - RightMargin();
    for (int i = 0; i < m_bands->Count(); ++i)
        m_bands->Items(i)->SetfWidth(width);
}

void TQvReport::SetLeftMargin(double value)
{
    if (value == DrawRect.Left)
        return;
    MarkModified();
    DrawRect.Left = value;
    ApplyBandWidths();
    Invalidate();
}

void TQvReport::SetRightMargin(double value)
{
    if (value == RightMargin())
        return;
    MarkModified();
    // DrawRect holds edges, not margins, so the right margin is turned into a distance from the
    // left: a margin of 15 on a 210 mm page puts the edge at 195. The bottom margin is handled the
    // same way.
    DrawRect.Right = WidthMM() - value;
    ApplyBandWidths();
    Invalidate();
}

void TQvReport::SetTopMargin(double value)
{
    if (value == DrawRect.Top)
        return;
    MarkModified();
    DrawRect.Top = value;
    Invalidate();
}

void TQvReport::SetBottomMargin(double value)
{
    if (value == BottomMargin())
        return;
    MarkModified();
    DrawRect.Bottom = HeightMM() - value;
    Invalidate();
}

// --- printer -------------------------------------------------------------------------------

void TQvReport::SetPrinterOrientation(int value)
{
    MarkModified();
    m_printerOrientation = value;
    Resize();
}

int TQvReport::LabelPrinterDpi()
{
    return QvReportDetail::LabelPrinterResolution();
}

// Any type but ptStandard is a label printer: it gets the additional property for the
// initialisation string and a resolution of 300 dpi for ptZebra300 and 203 for the others.
// Listeners are told that the property list changed, since an entry came or went.
void TQvReport::SetPrinterType(int value)
{
    if (value == m_printerType)
        return;
    MarkModified();
    m_printerType = value;
    LabelPrinterType = value != ptStandard;
    if (value == ptStandard) {
        m_propertyList->RemoveItem(QStringLiteral("PrinterInitStr"));
    } else {
        m_propertyList->AddItem(QStringLiteral("PrinterInitStr"), QStringLiteral("Drucker InitStr"),
                                dfString);
        QvReportDetail::LabelPrinterResolution() = value == ptZebra300 ? 300 : 203;
    }
    LabelPrinterDpiX = LabelPrinterDpiY = QvReportDetail::LabelPrinterResolution();
    Notify(qvrePropertyListChanged, value);
}

void TQvReport::SetPrinterInitStr(const QString &value)
{
    MarkModified();
    m_printerInitStr = value;
}

// Takes a percentage between -10 and 10 and keeps it as the remaining size in percent: 2 is stored
// as 98, -10 as 110, and 25 is first cut to 10 and stored as 90. The comparison uses the stored
// form, so an unchanged setting does not mark the report.
void TQvReport::SetPrinterFontSizeDeviation(int value)
{
    value = std::clamp(value, -10, 10);
    if (100 - value == PrinterFontSizeDeviation)
        return;
    MarkModified();
    PrinterFontSizeDeviation = 100 - value;
    Invalidate();
}

// Switching between original and copy discards the page count and the page starts, since the two
// may differ in length, and returns to the first page. In preview this step counts the pages anew.
void TQvReport::SetPrintOriginal(bool value)
{
    PrintOriginal = value;
    PageCount = -1;
    m_bands->InvalidatePageStarts();
    SetCurrentPage(1);
    Invalidate();
}

// --- texts ---------------------------------------------------------------------------------

void TQvReport::SetTitle(const QString &value)
{
    MarkModified();
    TQvReportBase::Title = value;
    Invalidate();
}

void TQvReport::SetSubtitle(const QString &value)
{
    // an inspector being built (a panel without editors yet) is no change of the user's
    if (!Design.PropertyPanel || !Design.PropertyPanel->children().isEmpty())
        MarkModified();
    TQvReportBase::Subtitle = value;
    Invalidate();
}

void TQvReport::SetUsername(const QString &value)
{
    MarkModified();
    TQvReportBase::Username = value;
    Invalidate();
}

void TQvReport::SetEMail(const QString &value)
{
    m_eMail = value;
    Invalidate();
}

namespace {

// CR LF is replaced before a lone CR, otherwise each Windows line end would become two breaks.
// Only one empty line at the end is dropped: "a\r\nb\r\n" gives a and b, "a\n\n" gives a and an
// empty line, and an empty text gives no lines at all.
QStringList variableLines(const QString &value)
{
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Returns the text exactly as it was set, line ends included, while it still describes the current
// list. Once the list was changed directly, the stored text is outdated and the list is joined
// with CR LF instead.
QString TQvReport::VariablesText() const
{
    if (variableLines(m_variablesText) == TQvReportBase::Variables)
        return m_variablesText;
    return TQvReportBase::Variables.join(QStringLiteral("\r\n"));
}

void TQvReport::SetVariablesText(const QString &value)
{
    m_variablesText = value;
    TQvReportBase::Variables = variableLines(value);
}

// --- designer ------------------------------------------------------------------------------

void TQvReport::SetGridProp(int value)
{
    if (value <= 0)
        value = 1;
    if (value == Design.Grid())
        return;
    MarkModified();
    Design.SetGrid(value);
    Invalidate();
}

void TQvReport::SetGridVisible(bool value)
{
    m_gridVisible = value;
    Notify(qvreGridVisibleChanged, value);
    Invalidate();
}

void TQvReport::SetGridSnap(bool value)
{
    MarkModified();
    Design.GridSnap = value;
    Notify(qvreGridSnapChanged, value);
    Invalidate();
}

// Zoom is a divisor: 0.25 shows the page at four times its size, 3 at a third. Values outside are
// cut to these limits before the comparison, so zooming further at a limit does nothing.
void TQvReport::SetZoom(double value)
{
    if (!(value >= 0.25)) // not a number too
        value = 0.25;
    if (value > 3)
        value = 3;
    if (value == TQvReportBase::Zoom)
        return;
    TQvReportBase::Zoom = value;
    Resize();
}

// Designing is switched before the page is set, because SetCurrentPage asks GetPageCount, which
// answers -1 in design mode and lays out the report in preview. Leaving design mode also ends a
// pending insertion and the selection.
void TQvReport::SetDesignMode(bool value)
{
    if (value == Designing)
        return;
    Designing = value;
    TraceMsg(tkOther, 0,
             QStringLiteral("TQvReport.SetDesignMode: fPageCount[") + QString::number(PageCount) +
                 QStringLiteral("]:=-1"));
    PageCount = -1;
    m_bands->InvalidatePageStarts();
    Notify(qvreDesignModeChanged, value);
    if (!value) {
        SetInsElementMode(iemNone);
        ClearSelection();
    }
    SetCurrentPage(1);
    SetFocus();
}

void TQvReport::SetFocus()
{
    if (!OnSetFocus)
        return;
    try {
        OnSetFocus(this);
    } catch (const std::exception &) {
        // a view that cannot take the focus leaves it where it is
    }
}

void TQvReport::SetInsElementMode(int value)
{
    m_insElementMode = value;
    Notify(qvreStateChanged, value);
}

// Lays out the report on the measuring canvas and reads the result from CurrentPage, which the
// passes change. A known count is returned at once, and design mode has none (-1). A count that
// really runs leaves CurrentPage at 1, so a caller that needs the shown page has to save it first,
// as PaintToCanvas does.
int TQvReport::GetPageCount()
{
    using QvReportDetail::CountingSentinel;
    TraceMsg(tkValue, 0,
             QStringLiteral("TQvReport.GetPageCount(): fCurrentPage ") +
                 QString::number(PageCount));
    if (Designing || CurrentPage == CountingSentinel)
        return -1;
    if (PageCount != -1)
        return PageCount;
    if (CountingPages)
        return 1;
    // A pass that runs cannot count without spoiling its own rows and groups.
    if (m_inPaint)
        return PageCount;
    // CountingPages keeps the two passes from starting another count in PaintToCanvas and makes
    // SetCurrentPage ignore calls meanwhile. It is cleared on an exception too, or the report
    // could never count again.
    CountingPages = true;
    CurrentPage = CountingSentinel;
    try {
        PaintToCanvas(CalcCanvas());
        if (CurrentPage == CountingSentinel) {
            PageCount = 0;
        } else {
            // The first pass runs without a known total, so elements that depend on the last page
            // cannot be decided yet. If it leaves 3 in CurrentPage, the estimate is 4, the second
            // pass is asked for page 4, and what that pass leaves behind becomes the final count.
            PageCount = CurrentPage + 1;
            CurrentPage = PageCount;
            PaintToCanvas(CalcCanvas()); // visibility tests now see the estimate
            PageCount = CurrentPage;
        }
    } catch (...) {
        CurrentPage = 1;
        CountingPages = false;
        throw;
    }
    CurrentPage = 1;
    TraceMsg(tkLeave, 0,
             QStringLiteral("TQvReport.GetPageCount(): Calculated page count: ") +
                 QString::number(PageCount));
    CountingPages = false;
    return PageCount;
}

// Limits the page to what exists: with five pages a request for 9 shows page 5, and 0 becomes 1.
// During printing the page is set without a repaint of the view. Calls while pages are being
// counted are ignored, since CurrentPage then belongs to the counting passes.
void TQvReport::SetCurrentPage(int value)
{
    if (CountingPages)
        return;
    int adjusted = std::max(value, 1);
    const int count = GetPageCount();
    if (count < adjusted)
        adjusted = count;
    if (value == CurrentPage)
        return;
    CurrentPage = adjusted;
    Notify(qvreCurrentPageChanged, adjusted);
    if (!InPrint)
        Invalidate();
}

void TQvReport::InvalidatePageCount()
{
    PageCount = -1;
    m_bands->InvalidatePageStarts();
    CurrentPage = -1;
    SetCurrentPage(1);
}

void TQvReport::Reset()
{
    InvalidateCachedData();
    m_insElementMode = iemNone;
    ClearSelection();
    PageCount = -1;
    m_bands->InvalidatePageStarts();
    CurrentPage = -1;
    SetCurrentPage(1);
    Notify(qvreStateChanged, m_insElementMode);
}

void TQvReport::CacheData()
{
    for (int i = 0; i < m_bands->Count(); ++i)
        if (auto *d = qobject_cast<TQvReportDetailBand *>(m_bands->Items(i)))
            d->CacheData();
}

void TQvReport::InvalidateCachedData()
{
    for (int i = 0; i < m_bands->Count(); ++i)
        if (auto *d = qobject_cast<TQvReportDetailBand *>(m_bands->Items(i)))
            d->InvalidateCachedData();
}

void TQvReport::ClearSelection()
{
    m_bands->ClearSelection();
}

bool TQvReport::FieldUsed(const QString &fieldName) const
{
    for (int i = 0; i < m_bands->Count(); ++i) {
        TQvReportBand *band = m_bands->Band(i);
        if (!band)
            continue;
        for (int j = 0; j < band->Elements().Count(); ++j)
            if (auto *f = qobject_cast<TQvReportField *>(band->Elements().Items(j));
                f && f->FieldName() == fieldName)
                return true;
    }
    return false;
}

// An element takes precedence over its band. Since selecting an element goes along with selecting
// its band, a band is returned only when none of its elements is selected.
TQvReportListItem *TQvReport::Selected() const
{
    auto *band = qobject_cast<TQvReportBand *>(m_bands->Selected());
    if (!band)
        return nullptr;
    if (TQvReportListItem *element = band->Elements().Selected())
        return element;
    return band;
}

// Page header and footer bands are left out of the maximum. The result is at least 1, also for a
// report without bands.
int TQvReport::MaxElementCount() const
{
    int result = 1;
    for (int i = 0; i < m_bands->Count(); ++i) {
        TQvReportBand *band = m_bands->Band(i);
        if (!band || qobject_cast<TQvReportPageHeaderBand *>(band) ||
            qobject_cast<TQvReportPageFooterBand *>(band))
            continue;
        result = std::max(result, band->Elements().Count());
    }
    return result;
}

bool TQvReport::RTFused() const
{
    for (int i = 0; i < m_bands->Count(); ++i)
        if (TQvReportBand *band = m_bands->Band(i); band && band->RTFused())
            return true;
    return false;
}

// Hands the filter to the report, the designer and every band and element that exists at this
// moment; it walks the items once and does not watch for later ones.
void TQvReport::SetEditorFilter(const TEditorFilter &filter)
{
    m_propertyList->EditorFilter = filter;
    Design.EditorFilter = filter;
    for (int i = 0; i < m_bands->Count(); ++i) {
        TQvReportBand *band = m_bands->Band(i);
        if (!band)
            continue;
        band->PropertyList().EditorFilter = filter;
        for (int j = 0; j < band->Elements().Count(); ++j)
            band->Elements().Items(j)->PropertyList().EditorFilter = filter;
    }
}

// --- modified and undo ---------------------------------------------------------------------

void TQvReport::SetModified(bool value)
{
    // anything that marks the report changes what the pages hold
    if (value && m_bands && !m_inPaint)
        m_bands->InvalidatePageStarts();
    // Unmarking leaves the undo steps in place, so a saved report can still be taken back.
    if (!value) {
        m_modified = false;
        return;
    }
    if (!Designing)
        return;
    m_modified = true;
    // TDateTime counts days, so the difference times 86400 is in seconds. Changes no more than 2
    // seconds after the previous one share its undo step: after a change at 0 s, those at 1 s and
    // 2.5 s add none, while one at 5 s does. A negative m_lastChange forces a snapshot at the next
    // change.
    const TDateTime now = Clock();
    if (!Loading && (m_lastChange < 0 || (now - m_lastChange) * 86400 > 2))
        TakeUndoSnapshot();
    m_lastChange = now;
}

// The snapshots form a ring in which m_undoCurrent is the newest and m_undoFirst lies just before
// the oldest usable one. When the newest catches up, the start moves on by one, so at most
// UndoSlots - 1 steps are kept.
void TQvReport::TakeUndoSnapshot()
{
    if (!m_bands)
        return; // still being built
    m_undoCurrent = (m_undoCurrent + 1) % UndoSlots;
    if (m_undoCurrent == m_undoFirst)
        m_undoFirst = (m_undoFirst + 1) % UndoSlots; // the oldest step goes
    // the flag keeps a nested change (an item created while writing) from snapshotting
    const bool wasLoading = Loading;
    Loading = true;
    try {
        m_undo[size_t(m_undoCurrent)] = std::make_unique<QByteArray>(SaveToBytes());
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, QStringLiteral("TQvReport.SetModified(): ") + e.Message());
    }
    Loading = wasLoading;
    Notify(qvreUndoStateChanged, 1);
}

int TQvReport::UndoCount() const
{
    // Adding UndoSlots keeps the difference from going negative after the ring has wrapped: in a
    // ring of 10, current 1 and first 3 give (1 - 3 + 10) % 10 = 8 steps.
    return (m_undoCurrent - m_undoFirst + UndoSlots) % UndoSlots;
}

void TQvReport::Undo()
{
    std::unique_ptr<QByteArray> &slot = m_undo[size_t(m_undoCurrent)];
    if (!slot)
        return;
    QByteArray current;
    try {
        // The present state is saved first, because loading clears the report before it reads. If
        // the snapshot cannot be read, this copy is loaded back, and the step stays in its slot.
        current = SaveToBytes();
        LoadFromBytes(*slot);
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, QStringLiteral("TQvReport.Undo(): ") + e.Message(), e.Location());
        if (!current.isEmpty()) {
            try {
                LoadFromBytes(current);
            } catch (const Exception &again) {
                TraceMsg(tkError, 0, QStringLiteral("TQvReport.Undo(): ") + again.Message(),
                         again.Location());
            }
        }
        return;
    }
    // The used step is emptied and the ring goes back by one, so a further call finds the next
    // older snapshot, or an empty slot and does nothing. Resetting m_lastChange gives the next
    // change a step of its own, however soon it follows.
    slot.reset();
    m_undoCurrent = (m_undoCurrent + UndoSlots - 1) % UndoSlots;
    m_lastChange = -1;
    Notify(qvreUndoStateChanged, m_undoCurrent != m_undoFirst ? 1 : 0);
}

// --- files ---------------------------------------------------------------------------------

void TQvReport::SetParentReport(const QString &value)
{
    QString stored = value;
    if (!value.isEmpty() && UseReportPath)
        stored = ReportPath + FileNamePart(value);
    else if (ForceRelativePath)
        stored = MakeProgramRelativePath(value);
    if (stored == m_parentReport)
        return;
    MarkModified();
    m_parentReport = stored;
    if (Trim(stored).isEmpty())
        return;
    // Reading a base report can lead back here for its own base, so the depth is counted across
    // report objects, separately for each thread. Reports that name each other in a circle end
    // with an error at 16 levels instead of exhausting the stack.
    static thread_local int depth = 0;
    if (depth >= QvReportDetail::MaxParentDepth)
        throw EReadError(
            QStringLiteral("Die Basisberichte verweisen im Kreis aufeinander (\"%1\").")
                .arg(stored));
    ++depth;
    QvReportDetail::TRestore<int> depthBack(depth, depth - 1);
    // While this flag is set, LoadFromStream does not clear the report and LoadFromFile neither
    // probes nor takes over the file name, so the base is read into the existing report. The guard
    // puts back the former value, which is already true in a nested chain.
    QvReportDetail::TRestore<bool> parentBack(m_isLoadingParentReport, m_isLoadingParentReport);
    // Reading the base can overwrite m_parentReport with the name of the base's own parent. The
    // guard returns the name this report refers to, also when loading fails.
    QvReportDetail::TRestore<QString> nameBack(m_parentReport, stored);
    m_isLoadingParentReport = true;
    LoadFromFile(stored);
}

// A buffer is written from its start, whatever its position was. Other devices are written from
// where they stand.
void TQvReport::SaveToStream(QIODevice &stream)
{
    if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        buffer->seek(0);
    WriteReportStream(*this, stream);
}

QByteArray TQvReport::SaveToBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return bytes;
}

// Replaces the content by what the stream holds, except while a base report is loaded, when the
// content is added to. If reading throws, the report may be left half filled; callers that must
// not lose the old content keep a copy, as Undo does, or try the data on another report first, as
// LoadFromFile does.
void TQvReport::LoadFromStream(QIODevice &stream)
{
    if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        buffer->seek(0);
    // Set before Clear, which then keeps ReportFilename. The local object below resets the flag on
    // every way out, so an exception cannot leave the report unable to paint.
    Loading = true;
    struct Done
    {
        TQvReport &r;
        ~Done()
        {
            r.Loading = false;
            r.m_lastChange = -1;
            r.m_bands->InvalidatePageStarts();
        }
    } done{*this};
    if (!m_isLoadingParentReport)
        Clear();
    ReadReportStream(*this, stream);
    Resize();
}

void TQvReport::LoadFromBytes(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

// Loads a report from a file or a web address. A missing file is no exception: the report is
// emptied, or left alone when the missing file is a base report, and a warning is traced. A file
// that exists but cannot be read or understood raises EReadError.
void TQvReport::LoadFromFile(const QString &fileName)
{
    QByteArray data;
    QString path;
    const bool web = fileName.startsWith(QLatin1String("http:"));
    if (!web) {
        // The name is first resolved against the program's path. If nothing is found there, the
        // folder of the report loaded so far is tried, which lets a base report lie beside the
        // report that names it.
        path = ExpandProgramPath(fileName);
        if (!QFileInfo::exists(path) && !ReportFilename.isEmpty())
            path = ExpandRelativePath(fileName,
                                      QFileInfo(ReportFilename).absolutePath() + QLatin1Char('/'));
        if (!QFileInfo::exists(path)) {
            if (!m_isLoadingParentReport)
                Clear();
            TraceMsg(tkWarning, 0,
                     QStringLiteral("TQvReport.LoadFromFile(") + fileName +
                         QStringLiteral("): File [") + path + QStringLiteral("] not found"));
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EReadError(
                QStringLiteral("Die Berichtsdatei \"%1\" kann nicht gelesen werden: %2")
                    .arg(path, file.errorString()));
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw EReadError(
                QStringLiteral("Die Berichtsdatei \"%1\" kann nicht gelesen werden: %2")
                    .arg(path, file.errorString()));
    } else {
        path = fileName;
        path.replace(QLatin1String("/\\"), QLatin1String("/"));
        if (!Download || !Download(path, QStringLiteral("TEXT"), data))
            return; // the report stays as it was
    }
    if (!m_isLoadingParentReport) {
        // Read it once on the side: a damaged file must not touch what is shown.
        TQvReport probe;
        probe.DataSets = DataSets;
        // The trial report must resolve names exactly as this one will, so it gets the same paths
        // and download functions. The new path counts as its file name, so that base reports
        // beside the new file are found.
        probe.ReportFilename = web ? ReportFilename : path;
        probe.ReportPath = ReportPath;
        probe.UseReportPath = UseReportPath;
        probe.ForceRelativePath = ForceRelativePath;
        probe.Download = Download;
        probe.LoadImageFromURL = LoadImageFromURL;
        try {
            probe.LoadFromBytes(data);
        } catch (const Exception &e) {
            TraceMsg(tkError, 0,
                     QStringLiteral("TQvReport.LoadFromFile(") + fileName + QStringLiteral("): ") +
                         e.Message(),
                     e.Location());
            throw EReadError(
                QStringLiteral("Die Berichtsdatei \"%1\" ist beschädigt oder unvollständig und "
                               "wurde nicht geladen.\n%2")
                    .arg(path, e.Message()));
        }
        // Stored only after the trial succeeded and before the real load, since base reports are
        // searched relative to it. A web report keeps the previous name.
        if (!web)
            ReportFilename = path;
    }
    LoadFromBytes(data);
    if (AfterLoad) {
        const bool wasLoading = Loading;
        // Whatever the handler changes in the report counts as part of loading: with Loading set,
        // a change it makes takes no undo snapshot and the view is not resized.
        Loading = true;
        QvReportDetail::TRestore<bool> back(Loading, wasLoading);
        AfterLoad(this);
    }
    SetModified(false);
}

// BeforeSave can veto by returning true; nothing is written then and the report stays marked.
// Otherwise the report takes over the new path and is unmarked, but only after the file has been
// replaced.
void TQvReport::SaveToFile(const QString &fileName)
{
    if (BeforeSave && BeforeSave(this)) {
        TraceMsg(tkWarning, 0,
                 QStringLiteral("TQvReport.SaveToFile(") + fileName +
                     QStringLiteral("): BeforeSave() returned TRUE - saving aborted"));
        return;
    }
    const QString path = ExpandProgramPath(fileName);
    // The whole report is turned into bytes before the file is touched, so an error while building
    // them leaves the existing file as it is.
    const QByteArray bytes = SaveToBytes();
    auto failed = [&path](const QString &why) {
        return EWriteError(
            QStringLiteral("Die Berichtsdatei \"%1\" konnte nicht gespeichert werden: %2")
                .arg(path, why));
    };
    // the previous report stays under its name until the new one replaces it at once, and
    // is kept as "<name>.BAK"
    Platform::TReplaceOptions keep;
    keep.KeepBackup = true;
    try {
        Platform::ReplaceFileWith(path, bytes, keep);
    } catch (const EInOutError &e) {
        throw failed(e.Message());
    }
    ReportFilename = path;
    SetModified(false);
}

// --- view ----------------------------------------------------------------------------------

void TQvReport::Notify(TQvReportEvent event, int value)
{
    if (OnNotification)
        OnNotification(this, event, value);
}

// Works out where the view puts the page, in pixels, without moving anything. A 210 mm page at 96
// dpi and zoom 1 is 210 / 25.4 * 96 = 794 pixels wide, at zoom 2 it is 397. In a client area of
// 1000 pixels the first starts at (1000 - 794) / 2 = 103; a page that does not fit starts at the
// negative scroll position.
TQvReportPlacement TQvReport::Placement(int dpiX, int dpiY, QSize parentClient,
                                        QPoint scrollPosition) const
{
    TQvReportPlacement p;
    const double zoom = TQvReportBase::Zoom;
    const int width = int(std::lround(WidthMM() / 25.4 * dpiX / zoom));
    const int height = int(std::lround(HeightMM() / 25.4 * dpiY / zoom));
    // Hundredths of a millimetre per screen pixel, rounded to a whole number: at 96 dpi and zoom 1
    // this is 2540 / 96 = 26.46, so 26.
    p.ScreenToCanvasX = int(std::lround(zoom * 2540 / dpiX));
    p.ScreenToCanvasY = int(std::lround(zoom * 2540 / dpiY));
    const int left =
        width < parentClient.width() ? (parentClient.width() - width) / 2 : -scrollPosition.x();
    const int top =
        height < parentClient.height() ? (parentClient.height() - height) / 2 : -scrollPosition.y();
    p.Bounds = QRect(left, top, width, height);
    return p;
}

void TQvReport::Resize()
{
    if (Loading)
        return;
    if (OnResize)
        OnResize(this);
}

void TQvReport::Invalidate()
{
    Design.NeedsPainting = true;
    if (OnInvalidate)
        OnInvalidate(this);
}

// Paints one page, or the design layout, and is the common path of view, printer, recorded page
// and page count. A call while a paint runs, while a report loads or during a mouse press returns
// without drawing, because the bands are not in a settled state then.
void TQvReport::PaintToCanvas(QPainter &canvas)
{
    if (m_inPaint || Loading || InMouseDown)
        return;
    // Last-page visibility needs the page count; count before this pass begins.
    if (!Designing && PageCount == -1 && !CountingPages) {
        // The count paints twice through this same method and leaves CurrentPage at 1, so the page
        // to be shown is kept and put back. This has to happen before m_inPaint is set, or
        // GetPageCount would refuse to count.
        const int shown = CurrentPage;
        GetPageCount();
        CurrentPage = shown;
    }
    m_inPaint = true;
    QvReportDetail::TRestore<bool> back(m_inPaint, false);
    Design.NeedsPainting = false;
    m_bands->Prepare();
    if (!Designing)
        CacheData();
    // The counting passes are recognised by the identity of the canvas. They need only the layout,
    // so they skip zoom, background and frame, and neither save nor restore the painter.
    const bool measuring = &canvas == &CalcCanvas();
    if (!m_paintedOnce && !measuring) {
        m_paintedOnce = true;
        Resize();
    }
    if (!measuring) {
        canvas.save();
        SetZoomMapping(canvas, 0, 0, TQvReportBase::Zoom);
        const bool metafileCanvas = dynamic_cast<TMetafile *>(canvas.device()) != nullptr;
        // The white sheet is drawn for the view and for recorded pages. On a real printer the
        // paper itself is the background. The canvas works in hundredths of a millimetre, hence
        // the factor 100: an A4 page is 21000 by 29700.
        if (!m_printing || metafileCanvas) {
            canvas.setPen(QPen(Qt::black, 0));
            canvas.setBrush(Qt::white);
            canvas.drawRect(QRectF(m_pageRect.Left * 100, m_pageRect.Top * 100,
                                   (m_pageRect.Right - m_pageRect.Left) * 100,
                                   (m_pageRect.Bottom - m_pageRect.Top) * 100));
        }
    }
    double x0 = DrawRect.Left;
    double y0 = DrawRect.Top;
    if (Designing && !measuring) {
        canvas.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRectF(DrawRect.Left * 100, DrawRect.Top * 100,
                               (DrawRect.Right - DrawRect.Left) * 100,
                               (DrawRect.Bottom - DrawRect.Top) * 100));
    }
    try {
        // The painter was saved above, so it must be restored on an exception as well; the caller
        // may go on using it.
        m_bands->Paint(canvas, x0, y0, CurrentPage, true);
    } catch (...) {
        if (!measuring)
            canvas.restore();
        throw;
    }
    if (!measuring)
        canvas.restore();
}

// Needs preview mode, since only there are the detail bands given their data. The guard also runs
// when the export fails, so the next paint does not go on from the rows where the export stopped.
void TQvReport::OLEtoExcel(TWorkbook &book)
{
    if (Designing)
        throw Exception(
            QStringLiteral("The report must be in preview-mode to export data to Excel!"));
    TWorksheet &sheet = book.AddSheet(QStringLiteral("Report"));
    m_bands->Prepare();
    CacheData();
    const auto after = qScopeGuard([this] {
        // The pass moved the rows and the groups: the pages are laid out anew.
        m_bands->Prepare();
        m_bands->InvalidatePageStarts();
        Invalidate();
    });
    int row = 0;
    m_bands->OLEtoExcel(sheet, row);
    sheet.SetLandscape(m_printerOrientation == poLandscape);
}

bool TReportPrinter::Printing() const
{
    return Canvas && Canvas->isActive();
}

// Prints the pages from pageNoFrom to pageNoTo to a recording, a label printer, a print job that
// already runs or a new job. -1 as the first page means the whole report; 0 means one paint
// without page numbers, which design mode always uses. A call during counting or another print, or
// without bands, does nothing.
void TQvReport::Print(int pageNoFrom, int pageNoTo, bool doPrintOriginal, bool printToMetafile)
{
    if (CountingPages || InPrint || m_bands->Count() == 0)
        return;
    InPrint = true;
    QString labelText;
    // The surfaces outlive the painter on them.
    std::unique_ptr<QImage> labelSurface;
    std::unique_ptr<TMetafile> metafile;
    std::unique_ptr<QPainter> ownCanvas;
    bool beganDocument = false;
    // Declared after the objects it uses, so it runs before they are destroyed, on success and on
    // failure. PrintResultStr points to the local label text and must not outlive it.
    const auto cleanup = qScopeGuard([&] {
        PrintResultStr = nullptr;
        if (metafile) {
            if (ownCanvas && ownCanvas->isActive()) {
                ownCanvas->setPen(QPen(Qt::black, 0));
                ownCanvas->setBrush(Qt::NoBrush);
                ownCanvas->drawRect(QRectF(0, 0, WidthMM() * 100, HeightMM() * 100));
                // The painter has to end before the recording is handed on. The recording is kept
                // in m_diagnosticMetafile even if printing was broken off.
                ownCanvas->end();
            }
            m_diagnosticMetafile = std::move(metafile);
        }
        // Printing copies is a temporary state: the report returns to the original, with the page
        // count discarded. InPrint is still set here, so a further print cannot start in between.
        if (!PrintOriginal)
            SetPrintOriginal(true);
        InPrint = false;
        m_printing = false;
    });
    if (doPrintOriginal != PrintOriginal)
        SetPrintOriginal(doPrintOriginal);
    if (Designing) {
        pageNoFrom = 0;
        pageNoTo = 0;
    }
    // Design mode has already set the range to 0 above, so GetPageCount is asked only in preview,
    // where a count exists.
    if (pageNoFrom == -1) {
        pageNoFrom = 1;
        pageNoTo = GetPageCount();
    }
    const int rememberedPage = CurrentPage;
    const double rememberedZoom = TQvReportBase::Zoom;
    TQvReportBase::Zoom = 1;
    QPainter *canvas = nullptr;
    QPagedPaintDevice *pages = nullptr;
    const bool label = m_printerType != ptStandard;
    if (printToMetafile) {
        metafile =
            std::make_unique<TMetafile>(int(Round(WidthMM() * 100)), int(Round(HeightMM() * 100)),
                                        ScreenCaps.LogPixelsX, ScreenCaps.LogPixelsY);
        ownCanvas = std::make_unique<QPainter>(metafile.get());
        canvas = ownCanvas.get();
    } else if (label) {
        // The initialisation string is typed with #10, #13 and #9 for line feed, carriage return
        // and tab; the three-character text "#10" becomes one line feed here. The result stands
        // once at the beginning of the job, before the first label.
        QString init = m_printerInitStr;
        init.replace(QStringLiteral("#10"), QStringLiteral("\n"))
            .replace(QStringLiteral("#13"), QStringLiteral("\r"))
            .replace(QStringLiteral("#9"), QStringLiteral("\t"));
        labelText = QStringLiteral("\nJF\nS1\nN\n") + init;
        PrintResultStr = &labelText;
        // The elements append their commands; the surface only carries the mapping.
        labelSurface = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
        labelSurface->setDotsPerMeterX(int(Round(ScreenCaps.LogPixelsX / 0.0254)));
        labelSurface->setDotsPerMeterY(int(Round(ScreenCaps.LogPixelsY / 0.0254)));
        ownCanvas = std::make_unique<QPainter>(labelSurface.get());
        canvas = ownCanvas.get();
    } else if (Printer.Printing()) {
        // A job started by someone else is joined: its painter is used, and since beganDocument
        // stays false the job is not ended here. Page breaks are made only if that painter works
        // on a paged device.
        canvas = Printer.Canvas;
        pages = dynamic_cast<QPagedPaintDevice *>(canvas->device());
    } else {
        pages = Printer.Device;
        if (!pages)
            throw Exception(QStringLiteral("Es ist kein Drucker eingerichtet."));
        if (Printer.SetTitle)
            Printer.SetTitle(QStringLiteral("Report: ") + objectName());
        QPageLayout layout = pages->pageLayout();
        layout.setOrientation(m_printerOrientation == poLandscape ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
        layout.setMode(QPageLayout::FullPageMode); // the report places itself on the paper
        pages->setPageLayout(layout);
        ownCanvas = std::make_unique<QPainter>();
        if (!ownCanvas->begin(pages))
            throw Exception(QStringLiteral("Der Druckauftrag konnte nicht begonnen werden."));
        beganDocument = true;
        canvas = ownCanvas.get();
    }

    if (BeforePrint)
        BeforePrint(this);
    // From here on PaintToCanvas leaves out the white sheet on the printer. The flag is set after
    // BeforePrint, so that handler still runs with the normal setting.
    m_printing = true;
    if (pageNoFrom != 0) {
        for (int i = pageNoFrom; i <= pageNoTo; ++i) {
            CurrentPage = i;
            Notify(qvreCurrentPageChanged, i);
            PaintToCanvas(*canvas);
            // The break comes between pages, not after the last one, which would add an empty
            // sheet: pages 2 to 4 give three paints and two breaks. A label job puts its separator
            // into the text instead.
            if (i < pageNoTo) {
                if (label)
                    labelText += QStringLiteral("P1\n") + QStringLiteral("\nN\n");
                else if (pages && !metafile)
                    pages->newPage();
            }
        }
    } else {
        PaintToCanvas(*canvas);
    }
    if (label && !metafile) {
        labelText += QStringLiteral("P1\n");
        // The collected text is complete, so nothing may be appended to it any more. The whole job
        // is sent in one piece, and a refusal is reported to the user, not thrown.
        PrintResultStr = nullptr;
        if (!RawPrintToCurrentPrinter(labelText))
            MessageDlg(QStringLiteral("Der Etikettendruck ist fehlgeschlagen: Der Drucker \"") +
                           GetCurrentPrinterName() +
                           QStringLiteral("\" hat den Auftrag nicht angenommen."),
                       mtError, mbOK);
    }
    TQvReportBase::Zoom = rememberedZoom;
    CurrentPage = rememberedPage;
    m_printing = false;
    Invalidate();
    // Only a job that was begun here is ended here, and OnPrinterEndDoc follows after the painter
    // has released the device.
    if (beganDocument && ownCanvas->isActive()) {
        ownCanvas->end();
        if (OnPrinterEndDoc)
            OnPrinterEndDoc(this);
    }
    if (AfterPrint)
        AfterPrint(this);
}

// Adds one PDF page for each report page to the given document; writing the file is left to the
// caller. In design mode the count is -1, so the loop does not run and no page is added.
void TQvReport::MakePDF(TPDFFile &pdf)
{
    if (CountingPages || InPrint || m_bands->Count() == 0)
        return;
    InPrint = true;
    const auto done = qScopeGuard([this] { InPrint = false; });
    if (BeforePrint)
        BeforePrint(this);
    const int count = GetPageCount();
    const int rememberedPage = CurrentPage;
    const auto restore = qScopeGuard([this, rememberedPage] { CurrentPage = rememberedPage; });
    qsizetype records = 0;
    for (int i = 1; i <= count; ++i) {
        TMetafile page(int(Round(WidthMM() * 100)), int(Round(HeightMM() * 100)),
                       ScreenCaps.LogPixelsX, ScreenCaps.LogPixelsY);
        // The size of the previous recording is taken as a guess for the next one, which spares
        // repeated growth of the list when pages are alike. The first page starts from 0.
        page.Reserve(int(records));
        TPDFPage *pdfPage = pdf.AddPage();
        {
            // The inner block ends the painter before the records are read. Counting and
            // translating them while it is still active could miss what it has not yet delivered.
            QPainter canvas(&page);
            QFont font = canvas.font();
            font.setFamily(QStringLiteral("Arial"));
            canvas.setFont(font);
            CurrentPage = i;
            PaintToCanvas(canvas);
        }
        records = page.Records().size();
        pdfPage->FillFromMetafile(page);
    }
    if (AfterPrint)
        AfterPrint(this);
}

void RegisterReportClasses()
{
    RegisterReportElementClasses();
    RegisterReportFieldClasses();
    RegisterReportBandClasses();
    RegisterReportGraphicClasses();
}

// --- designer interaction ------------------------------------------------------------------

namespace QvReportDetail {

constexpr double ZoomStep = 1.1;

bool IsElementList(const TQvReportList *list)
{
    return dynamic_cast<const TQvReportElements *>(list) != nullptr;
}

// Returns null for anything that does not lie in an element list, so EditProperties can use it to
// tell a band from an element.
TQvReportBand *OwnerBandOf(const TQvReportListItem *element)
{
    if (const auto *elements = dynamic_cast<const TQvReportElements *>(element->OwnerList()))
        return qobject_cast<TQvReportBand *>(elements->OwnerBand());
    return nullptr;
}

// Returns null for iemNone and unknown modes, and the caller then inserts nothing. The object
// belongs to the caller until it is added to the list.
std::unique_ptr<TQvReportListItem> NewElementOfMode(int mode, TQvReportList *elements)
{
    switch (mode) {
    case iemLabel: {
        auto label = std::make_unique<TQvReportLabel>(elements);
        label->SetCaption(QStringLiteral("Neuer Text"));
        return label;
    }
    case iemField:
        return std::make_unique<TQvReportField>(elements);
    case iemSystemData: {
        auto label = std::make_unique<TQvReportSystemDataLabel>(elements);
        label->SetCaption(QStringLiteral("Seite"));
        return label;
    }
    case iemSum:
        return std::make_unique<TQvReportSum>(elements);
    case iemGraphic:
        return std::make_unique<TQvReportGraphic>(elements);
    case iemBarCode:
        return std::make_unique<TQvReportBarcode>(elements);
    case iemGraphicField:
        return std::make_unique<TQvReportGraphicField>(elements);
    default:
        return nullptr;
    }
}

} // namespace QvReportDetail

void TQvReport::InvalidateScreenRect(const QRect &pixels)
{
    // selection handles reach beyond the item's rectangle: the view repaints whole; an
    // item changed by the paint itself is shown by that paint
    Q_UNUSED(pixels);
    if (!m_inPaint)
        Invalidate();
}

// The band is looked up first and only its own elements are searched, so an element can be hit
// only where its band is hit too. Without an element the band itself is the result.
TQvReportListItem *TQvReport::ItemFromPoint(TVector v, TCorner &corner) const
{
    corner = coNoCorner;
    auto *band = qobject_cast<TQvReportBand *>(m_bands->ItemFromPoint(v, corner));
    if (!band)
        return nullptr;
    if (TQvReportListItem *element = band->Elements().ItemFromPoint(v, corner))
        return element;
    return band;
}

TQvReportListItem *TQvReport::ItemFromXY(int x, int y, TCorner &corner) const
{
    return ItemFromPoint(PixelToMM(QPoint(x, y)), corner);
}

TVector TQvReport::PixelToMM(QPoint pixel) const
{
    TVector v;
    ScreenToMM(ScreenCaps, pixel, v, TQvReportBase::Zoom);
    return v;
}

// Selects what lies under the pointer, inserts a new element if an insertion is pending, and
// prepares a drag. InMouseDown blocks painting until the end, because the selection passes through
// intermediate states here.
void TQvReport::MouseDown(QPoint pixel, Qt::KeyboardModifiers modifiers)
{
    using namespace QvReportDetail;
    InMouseDown = true;
    TRestore<bool> back(InMouseDown, false);
    if (!Designing) {
        Design.DragMode = dmNone;
        return;
    }
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const TVector v = PixelToMM(pixel);
    TCorner corner = coNoCorner;
    auto *band = qobject_cast<TQvReportBand *>(m_bands->ItemFromPoint(v, corner));
    m_dragItem = band;
    TQvReportListItem *element = nullptr;
    if (band) {
        band->SetSelected(true);
        element = band->Elements().ItemFromPoint(v, corner);
        if (element) {
            // Clicking an element outside the selection starts a new selection, while Ctrl adds to
            // the present one. Clicking an element that is already selected keeps the whole group,
            // so it can be dragged together.
            if (!ctrl && !element->Selected())
                band->Elements().ClearSelection();
            element->SetSelected(true);
            m_dragItem = element;
        } else if (band->Elements().ClearSelection()) {
            // selected again, so whoever follows the selection sees the band alone
            band->SetSelected(false);
            band->SetSelected(true);
        }
    } else {
        m_bands->ClearSelection();
        if (Design.OnSelect)
            Design.OnSelect(nullptr, true);
    }
    Design.DragCorner = corner;

    bool inserted = false;
    if (m_insElementMode != iemNone) {
        if (element) {
            // A click on an existing element ends the insertion instead of stacking a new element
            // on top of it. After a successful insertion the mode stays on, so the next click on a
            // free spot inserts another one.
            SetInsElementMode(iemNone);
        } else if (band) {
            std::unique_ptr<TQvReportListItem> created =
                NewElementOfMode(m_insElementMode, &band->Elements());
            if (created) {
                // Element positions are relative to the band: a click at 62 mm on a band last
                // painted at 50 mm gives a top of 12 mm.
                created->SetTop(v.y - band->LastTop);
                created->SetLeft(v.x - band->LastLeft);
                TQvReportListItem *added = band->Elements().Add(std::move(created));
                Design.DragCorner = coNoCorner;
                band->Elements().ClearSelection();
                band->SetSelected(true);
                added->SetSelected(true);
                // The new element is not dragged by the same press, so the drag is switched off
                // here and the choice of drag mode below is skipped.
                m_dragItem = nullptr;
                Design.DragMode = dmNone;
                inserted = true;
                Invalidate();
            }
        }
    }

    DragStart = DragLast = pixel;
    DragStartCtrl = ctrl;
    m_dragLockedX = m_dragLockedY = false;
    if (!inserted) {
        // Elements are resized at the bottom right corner, bands at their bottom edge; everywhere
        // else the press starts a move. Items that are read only by inheritance are selected but
        // not dragged.
        if (element)
            Design.DragMode = corner == coBottomRight ? dmResize : dmDrag;
        else if (band)
            Design.DragMode = corner == coBottom ? dmResize : dmDrag;
    }
    if (m_dragItem && m_dragItem->InheritanceLevel() == ihReadOnly)
        Design.DragMode = dmNone;
    DragAtStartpoint = true;
}

// Follows the pointer during a drag and returns true only if the outline has moved and the view
// must be repainted. The items themselves change only when the button is released.
bool TQvReport::MouseMove(QPoint pixel, Qt::KeyboardModifiers modifiers)
{
    if (!Designing) {
        Design.DragMode = dmNone;
        return false;
    }
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Stays true only as long as Ctrl has been held since the press, when the gesture counts as a
    // selecting click and moves nothing. Once Ctrl is let go the drag begins, and pressing it
    // again then locks the direction.
    DragStartCtrl = DragStartCtrl && ctrl;
    if (Design.DragMode == dmNone || DragStartCtrl || !m_dragItem)
        return false;
    QPoint p = pixel;
    // The longer distance decides the axis: from (100, 100) to (130, 112) the differences are 30
    // and 12, so y is held and the outline goes to (130, 100). DropDrag applies the same rule, so
    // the drop matches the outline.
    if (ctrl) {
        const QPoint d = p - DragStart;
        if (std::abs(d.x()) >= std::abs(d.y()))
            p.setY(DragStart.y());
        else
            p.setX(DragStart.x());
    }
    if (p == DragLast)
        return false;
    DragLast = p;
    DragAtStartpoint = false;
    return true;
}

Qt::CursorShape TQvReport::CursorAt(QPoint pixel) const
{
    if (!Designing)
        return Qt::ArrowCursor;
    if (m_insElementMode != iemNone)
        return Qt::CrossCursor;
    TCorner corner = coNoCorner;
    ItemFromXY(pixel.x(), pixel.y(), corner);
    switch (corner) {
    case coBottomRight:
        return Qt::SizeFDiagCursor;
    case coBottom:
        return Qt::SizeVerCursor;
    case coRight:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void TQvReport::PaintDragOutline(QPainter &canvas)
{
    if (Design.DragMode == dmNone || DragAtStartpoint || !m_dragItem)
        return;
    const QPoint offset = DragLast - DragStart;
    if (TQvReportList *list = m_dragItem->OwnerList())
        list->PaintDragged(canvas, offset.x(), offset.y());
}

void TQvReport::MouseUp(QPoint pixel, Qt::KeyboardModifiers modifiers)
{
    if (!Designing) {
        Design.DragMode = dmNone;
        return;
    }
    if (Design.DragMode == dmNone)
        return;
    // the drag ends however the drop goes
    auto ended = qScopeGuard([this] {
        Design.DragMode = dmNone;
        m_dragItem = nullptr;
        DragAtStartpoint = true;
    });
    DropDrag(pixel, modifiers);
}

// Carries out the drag: a resize, a move within the band, a move or copy to another band, or a new
// position for a band. An element released outside every band stays where it was.
void TQvReport::DropDrag(QPoint pixel, Qt::KeyboardModifiers modifiers)
{
    using namespace QvReportDetail;
    TQvReportListItem *item = m_dragItem;
    if (!item)
        return;
    QPoint drop = pixel;
    int dx = drop.x() - DragStart.x();
    int dy = drop.y() - DragStart.y();
    // These flags tell CopyElements which coordinate was held by Ctrl, so that it is taken over
    // unchanged.
    m_dragLockedX = m_dragLockedY = false;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (DragStartCtrl) {
            dx = dy = 0; // a Ctrl click only selects
        } else if (std::abs(dx) >= std::abs(dy)) {
            dy = 0;
            drop.setY(DragStart.y());
            m_dragLockedY = true;
        } else {
            dx = 0;
            drop.setX(DragStart.x());
            m_dragLockedX = true;
        }
    }
    if (dx == 0 && dy == 0)
        return;
    const TVector dropMM = PixelToMM(drop);
    const TVector startMM = PixelToMM(DragStart);
    TCorner corner = coNoCorner;
    auto *target = qobject_cast<TQvReportBand *>(m_bands->ItemFromPoint(dropMM, corner));
    // The distance is converted from pixels to hundredths of a millimetre and then to millimetres:
    // at 96 dpi and zoom 1, 96 pixels are one inch, about 25.4 mm.
    QPoint offset(dx, dy);
    PixelsToLogical(ScreenCaps, offset, TQvReportBase::Zoom);
    const double mx = offset.x() / 100.0;
    const double my = offset.y() / 100.0;
    // a move or resize in place changes what the inspector shows
    bool inspectorStale = false;

    if (IsElementList(item->OwnerList())) {
        TQvReportBand *source = OwnerBandOf(item);
        if (!source)
            return;
        TQvReportElements &elements = source->Elements();
        if (Design.DragMode == dmResize) {
            for (int i = 0; i < elements.Count(); ++i) {
                TQvReportListItem *e = elements.Items(i);
                if (!e->Selected())
                    continue;
                // The distance is added to each selected element, so all grow by the same amount
                // and do not end up with the same size.
                e->SetWidth(e->Width() + mx);
                e->SetHeight(e->Height() + my);
            }
            inspectorStale = true;
        } else if (target) {
            const bool copy = modifiers.testFlag(Qt::ShiftModifier);
            // Shift copies, also within the same band. Without it only a drop on another band
            // needs new objects, and a drop on the same band just shifts the selected elements.
            if (target != source || copy) {
                CopyElements(source, target, startMM, dropMM, copy);
            } else {
                for (int i = 0; i < elements.Count(); ++i) {
                    TQvReportListItem *e = elements.Items(i);
                    if (!e->Selected() || e->InheritanceLevel() == ihReadOnly)
                        continue;
                    e->SetLeft(e->Left() + mx);
                    e->SetTop(e->Top() + my);
                }
                inspectorStale = true;
            }
        }
    } else if (auto *band = qobject_cast<TQvReportBand *>(item)) {
        inspectorStale = true;
        if (Design.DragMode == dmResize) {
            band->SetHeight(band->Height() + my);
        } else {
            band->SetTop(band->LastTop + my);
            // Plain bands sort by their own numbers: give them theirs in the new order,
            // or sorting would put the moved band back where it was.
            std::vector<int> numbers;
            // The test compares the class exactly; a cast would let derived bands in as well,
            // which are not renumbered here. If the plain bands stand in the list with the numbers
            // 5, 2, 9, they receive 2, 5, 9 in list order.
            std::vector<TQvReportBand *> plain;
            for (int i = 0; i < m_bands->Count(); ++i) {
                TQvReportBand *b = m_bands->Band(i);
                if (b && b->metaObject() == &TQvReportBand::staticMetaObject) {
                    plain.push_back(b);
                    numbers.push_back(b->VPosIndex());
                }
            }
            std::sort(numbers.begin(), numbers.end());
            for (size_t i = 0; i < plain.size(); ++i)
                plain[i]->SetVPosIndex(numbers[i]);
            m_bands->Renumber();
            m_bands->Sort();
            band->SetSelected(false);
            band->SetSelected(true);
        }
    }
    Invalidate();
    if (inspectorStale)
        EditProperties();
}

// Makes new elements in the target band and, unless the source is to be kept, deletes the old
// ones. Elements are made by class name, and one that cannot be created is passed over and stays
// in the source.
void TQvReport::CopyElements(TQvReportBand *source, TQvReportBand *target, TVector start,
                             TVector drop, bool keepSource)
{
    TQvReportElements &from = source->Elements();
    // Collected before anything is added or deleted. Source and target can be the same band, so
    // the list may grow during the copy, and indexes shift with each deletion.
    std::vector<TQvReportListItem *> selected;
    for (int i = from.Count() - 1; i >= 0; --i) {
        TQvReportListItem *e = from.Items(i);
        // an element taken over from a parent report stays in its band: it may be copied,
        // never moved out
        if (e->Selected() && (keepSource || e->InheritanceLevel() == ihNone))
            selected.push_back(e);
    }
    if (!keepSource)
        DropPropertyEditor(); // its entries may belong to an element that goes
    // The coordinate list can refer to elements that are deleted below, so it is emptied first.
    CoordList().Clear();
    std::vector<TQvReportListItem *> copies;
    for (TQvReportListItem *e : selected) {
        std::unique_ptr<TQvReportListItem> copy = CreateReportItem(
            QString::fromLatin1(e->metaObject()->className()), &target->Elements());
        if (!copy)
            continue;
        copy->Assign(*e);
        // A copy belongs to this report even if its model was inherited, so it can later be moved,
        // changed and deleted.
        copy->SetInheritanceLevel(ihNone);
        copy->SetSelected(false);
        // the copy keeps its place relative to the mouse pointer
        double left = drop.x - target->LastLeft + (source->LastLeft + e->Left() - start.x);
        double top = drop.y - target->LastTop + (source->LastTop + e->Top() - start.y);
        if (m_dragLockedX)
            left = e->Left();
        if (m_dragLockedY)
            top = e->Top();
        copy->SetLeft(left);
        copy->SetTop(top);
        copies.push_back(target->Elements().Add(std::move(copy)));
        if (!keepSource)
            from.Delete(from.IndexOf(e));
    }
    if (copies.empty())
        return;
    target->SetSelected(true);
    target->Elements().ClearSelection();
    if (keepSource)
        from.ClearSelection();
    for (TQvReportListItem *copy : copies)
        copy->SetSelected(true);
}

// Offers each entry under the pointer to OnElementDblClick and returns those to be outlined: the
// accepted ones, in design mode all that were hit. The pointers refer to entries of CoordList()
// and end with them.
QList<TQvCoordListItem *> TQvReport::DoubleClick(QPoint pixel)
{
    QList<TQvCoordListItem *> outlined;
    if (!DrillDownEnabled && !Designing)
        return outlined;
    TVector v;
    ScreenToMM(ScreenCaps, pixel, v, TQvReportBase::Zoom); // pixel now in 1/100 mm
    TQvCoordList &list = CoordList();
    for (int i = 0; i < list.Count(); ++i) {
        TQvCoordListItem *entry = list.Items(i);
        if (!entry->Inside(pixel))
            continue;
        bool accepted = false;
        if (OnElementDblClick)
            accepted = OnElementDblClick(this, entry);
        if (accepted || Designing)
            outlined.append(entry);
    }
    return outlined;
}

// Steps through the list that holds the selected item and wraps at both ends: from index 0 of 4
// items, step -1 leads to (0 - 1 + 4) % 4 = 3. With a single item nothing changes.
void TQvReport::SelectNeighbour(int step)
{
    TQvReportListItem *selected = Selected();
    if (!selected || !selected->OwnerList())
        return;
    TQvReportList *list = selected->OwnerList();
    const int n = list->Count();
    const int next = (list->IndexOf(selected) + step + n) % n;
    TQvReportListItem *item = list->Items(next);
    if (item == selected)
        return;
    list->ClearSelection(); // a band's elements: the band stays selected
    item->SetSelected(true);
}

// Without a selection, up takes the first band and down the last. From an element the first step
// only goes up to its band; from a band the step moves to the neighbour and wraps around.
void TQvReport::SelectBandStep(int step)
{
    const int n = m_bands->Count();
    if (n == 0)
        return;
    TQvReportListItem *selected = Selected();
    if (!selected) {
        m_bands->Items(step < 0 ? 0 : n - 1)->SetSelected(true);
        return;
    }
    if (QvReportDetail::IsElementList(selected->OwnerList())) {
        TQvReportBand *band = QvReportDetail::OwnerBandOf(selected);
        band->Elements().ClearSelection();
        band->SetSelected(true);
        return;
    }
    const int next = (m_bands->IndexOf(selected) + step + n) % n;
    {
        // deselected quietly: the next band's selection is what the host hears of
        auto onSelect = std::move(Design.OnSelect);
        // A moved-from std::function may hold anything, so it is emptied explicitly. The guard
        // returns the handler before the next band is selected, which must be reported.
        Design.OnSelect = nullptr;
        auto restore = qScopeGuard([&] { Design.OnSelect = std::move(onSelect); });
        selected->SetSelected(false);
    }
    m_bands->Items(next)->SetSelected(true);
}

// Returns true when the key belongs to the report, even if it had no effect, as with the left and
// right arrows in preview. Paging needs no limits here, since SetCurrentPage applies them.
bool TQvReport::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is removed so that plus and minus of the number block work like those of the
    // main keyboard.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_PageUp:
        SetCurrentPage(CurrentPage - 1);
        return true;
    case Qt::Key_PageDown:
        SetCurrentPage(CurrentPage + 1);
        return true;
    case Qt::Key_Home:
        SetCurrentPage(1);
        return true;
    case Qt::Key_End:
        SetCurrentPage(GetPageCount());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (Designing)
            SelectNeighbour(key == Qt::Key_Left ? -1 : 1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        SelectBandStep(key == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Delete:
        DeleteSelection();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // the "+" key of layouts that need Shift for it
        if ((plain & ~Qt::ShiftModifier) != Qt::ControlModifier)
            return false;
        // Dividing enlarges the view, because zoom is a divisor: from 1 the step leads to about
        // 0.91, and one step with minus leads back.
        SetZoom(TQvReportBase::Zoom / QvReportDetail::ZoomStep);
        return true;
    case Qt::Key_Minus:
        if (plain != Qt::ControlModifier)
            return false;
        SetZoom(TQvReportBase::Zoom * QvReportDetail::ZoomStep);
        return true;
    case Qt::Key_F11:
        SetDesignMode(!Designing);
        return true;
    default:
        return false;
    }
}

bool TQvReport::MouseWheel(int angleDelta, Qt::KeyboardModifiers modifiers)
{
    if (!modifiers.testFlag(Qt::ControlModifier) || angleDelta == 0)
        return false;
    if (angleDelta < 0)
        SetZoom(TQvReportBase::Zoom * QvReportDetail::ZoomStep);
    else
        SetZoom(TQvReportBase::Zoom / QvReportDetail::ZoomStep);
    return true;
}

// Has to run before items are deleted, since the editors shown in the panel refer to them. Without
// a panel or a hook there is nothing to remove.
void TQvReport::DropPropertyEditor()
{
    const TPropertyEditorHooks &hooks = PropertyEditorHooks();
    if (Design.PropertyPanel && hooks.RemovePropertyEditor)
        hooks.RemovePropertyEditor(Design.PropertyPanel);
}

// Inherited items are refused with a message, because they belong to the base report. Bands are
// deleted only after a question, elements at once. Marking the report comes before the deletion,
// so the items are still present at that point.
void TQvReport::DeleteSelection()
{
    TQvReportListItem *selected = Selected();
    if (!selected)
        return;
    if (selected->InheritanceLevel() != ihNone) {
        ShowMessage(QStringLiteral("Das Element wurde von einem Vorgänger Bericht geerbt und "
                                   "kann nicht gelöscht werden!"));
        return;
    }
    auto *band = qobject_cast<TQvReportBand *>(selected);
    if (band && band->OwnerList() == m_bands.get()) {
        auto *detail = qobject_cast<TQvReportDetailBand *>(band);
        const QString question =
            detail ? QStringLiteral("Wollen Sie das Detailband und alle zugehörigen Gruppenbänder "
                                    "wirklich löschen?")
                   : QStringLiteral("Wollen Sie das Band wirklich löschen?");
        if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
            return;
        MarkModified();
        // A detail band takes its group bands with it. They are collected first, because deleting
        // while searching would shift the indexes, and the detail band comes last, so the groups
        // go before the band they refer to.
        std::vector<TQvReportListItem *> doomed;
        if (detail)
            for (int i = 0; i < m_bands->Count(); ++i)
                if (auto *g = qobject_cast<TQvReportGroupBand *>(m_bands->Items(i));
                    g && g->OwnerDetailBand() == detail)
                    doomed.push_back(g);
        doomed.push_back(band);
        DropPropertyEditor();
        CoordList().Clear();
        m_dragItem = nullptr;
        // items that found their data through a band that goes look for it again
        for (TQvReportListItem *gone : doomed) {
            for (int i = 0; i < m_bands->Count(); ++i) {
                TQvReportBand *b = m_bands->Band(i);
                if (!b || std::find(doomed.begin(), doomed.end(), b) != doomed.end())
                    continue;
                if (b->OwnerDetailBand() == gone)
                    b->SetOwnerDetailBand(nullptr);
                for (int j = 0; j < b->Elements().Count(); ++j)
                    if (b->Elements().Items(j)->OwnerDetailBand() == gone)
                        b->Elements().Items(j)->SetOwnerDetailBand(nullptr);
            }
        }
        // The index is looked up again for each band, since every deletion moves the ones behind
        // it.
        for (TQvReportListItem *gone : doomed)
            m_bands->Delete(m_bands->IndexOf(gone));
    } else {
        MarkModified();
        DropPropertyEditor();
        CoordList().Clear();
        selected->OwnerList()->Delete(selected->OwnerList()->IndexOf(selected));
    }
    Invalidate();
}

// Creates a field for a database column at a pixel position, usually where it was dropped, and
// selects it alone. Returns null, with the selection unchanged, when there is no band at that
// point; otherwise the band owns the returned field.
TQvReportListItem *TQvReport::AddFieldFromMetaInfo(const TMetaInfoField &field, int x, int y)
{
    const TVector v = PixelToMM(QPoint(x, y));
    TCorner corner = coNoCorner;
    auto *band = qobject_cast<TQvReportBand *>(m_bands->ItemFromPoint(v, corner));
    Design.DragCorner = corner;
    if (!band)
        return nullptr;
    ClearSelection();
    band->SetSelected(true);
    auto created = std::make_unique<TQvReportField>(&band->Elements());
    // sized first, so the band's limits apply to the field's real size
    created->SetWidth(field.DefaultWidth);
    created->SetHeight(4);
    created->SetTop(v.y - band->LastTop);
    created->SetLeft(v.x - band->LastLeft);
    created->SetFieldName(field.FieldNameInQuery());
    created->SetCaption(QString());
    created->SetAlignmentH(int(field.DefaultAlignment));
    TQvReportListItem *added = band->Elements().Add(std::move(created));
    added->SetSelected(true);
    Invalidate();
    return added;
}

// Shows the properties of the selection: those of the report when nothing is selected, those of
// the band for a band, and one merged list for selected elements. Does nothing outside design
// mode.
void TQvReport::EditProperties()
{
    if (!Designing)
        return;
    TQvReportListItem *selected = Selected();
    const TPropertyEditorHooks &hooks = PropertyEditorHooks();
    if (!selected) {
        if (hooks.MakeEditor && Design.PropertyPanel)
            hooks.MakeEditor(*m_propertyList, Design.PropertyPanel, false);
        return;
    }
    TQvReportBand *band = QvReportDetail::OwnerBandOf(selected);
    if (!band) {
        selected->EditProperties();
        return;
    }
    // The list is brought up to date and copied as the starting point, then the lists of all
    // selected elements are merged into it. The merged list is a member because the editors go on
    // using it after this method has returned.
    selected->UpdatePropertyList();
    m_selectionList->Assign(selected->PropertyList());
    TQvReportElements &elements = band->Elements();
    for (int i = 0; i < elements.Count(); ++i) {
        TQvReportListItem *e = elements.Items(i);
        if (!e->Selected())
            continue;
        e->UpdatePropertyList();
        m_selectionList->Merge(e->PropertyList());
        TraceMsg(tkOther, 0,
                 QStringLiteral("Elements.SelCount=") + QString::number(elements.SelCount()) +
                     QStringLiteral("PropertyList.Count=") +
                     QString::number(m_selectionList->Count()));
    }
    if (hooks.MakeEditor && Design.PropertyPanel)
        hooks.MakeEditor(*m_selectionList, Design.PropertyPanel,
                         selected->InheritanceLevel() == ihReadOnly);
    selected->FillFieldChoices(*m_selectionList);
}
