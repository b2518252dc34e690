#pragma once

// TBalanceGrid: the worksheet of a balance-sheet or cost-accounting report as a model
// without widgets (the view is a scroll area over it, in balancepanel/forms, that reads
// it as an ICellGrid).
//
// Layout: row 0 and column 0 are fixed. The object slot of cell (0, r), r >= 1, holds the
// row's TRowObject (uBalancePanelRowObjects); the slot of cell (c, 0), c >= 1, the column's
// TColObject (uBalancePanelColObjects); the slot of a data cell a TCellObject or nothing.
// The grid owns every object in its slots and frees it with its row or column.
//
// Cell objects exist only where a cell differs from the defaults: a cell without one reads
// as the shared default object (DefaultCellObject, never written), a setter creates the
// object on demand and frees it again when the cell is back in the default state. The cell
// objects of a grid come from one pool (a freed one is reused), so filling a sheet costs
// no allocation per cell.
//
// Column objects: the grid knows them through TColObjectBase, a QObject with a virtual
// destructor and the few things the grid itself asks of a column (TheCol, Headline, the
// downcast). TColObject derives from it and overrides ColObject() to return itself; the
// grid then hands out TColObject pointers without knowing the class.
//
// Sizes are millimetres (one double per row and column, index 0 included); pixel sizes
// follow at the grid's logical resolution (PixelsPerInch) and zoom: MMToPixels rounds
// halves to even.
//
// The report stream and the undo snapshots (SaveToFile, LoadFromFile, SaveForUndo, Undo,
// Redo) are implemented in uBalancePanelStream.cpp. A repaint is the signal Invalidated,
// which the view connects.
//
// The grid tells its host what happened by signals (sizes booked, names, undo state, cells to
// select) and asks it through one interface, IBalanceGridHost (editors, the progress displays,
// the workbook's way to the user, the errors to show, the clock, the printer, the load
// password): the forms layer installs it.

#include "balancepanel/uBalancePanelCalcResult.h"
#include "balancepanel/uBalancePanelRowObjects.h"

#include "masterdata/uBalancePanelDefs.h"
#include "platform/CellGrid.h"
#include "platform/DateTime.h"
#include "reportengine/uCellPainter.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QSet>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPen>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TColObject;
class QPainter;
class TVariablenList;
class TBalanceGrid;
class TEvaluate;
class IBalanceGridHost;
class QPagedPaintDevice;
namespace Platform {
class IProgressSink;
}
class QIODevice;
class TWorkbook;

// What a progress display of the grid shows (the host may show each kind its own way).
enum class TBalanceProgressKind { Calculation, Print, Transfer, Sort, Undo, Open };

// The progress display of a print, a workbook transfer, a sort or a report file read (Open),
// created by the grid's host
// (IBalanceGridHost::CreateProgress), finished on every way out; without a display it does
// nothing.
class TBalanceProgress
{
public:
    TBalanceProgress(const TBalanceGrid &Grid, TBalanceProgressKind Kind);
    ~TBalanceProgress();
    TBalanceProgress(const TBalanceProgress &) = delete;
    TBalanceProgress &operator=(const TBalanceProgress &) = delete;
    // Shows the display with the range 0 .. Max and the caption (a running one ends first).
    void Start(int Max, const QString &Caption);
    // Moves the display forward to Position.
    void MoveTo(int Position);
    void Finish();

private:
    std::unique_ptr<Platform::IProgressSink> fSink;
    bool fRunning = false;
    int fPosition = 0;
};

// Kinds of undo snapshots (stored with a snapshot; keep the order).
enum TUndoOp : quint8 {
    unNone,
    unGeneralChange,
    unSort,
    unMoveSelectedPanel,
    unSetProperties,
    unInsertRow,
    unInsertColumn,
    unDelete,
    unEditCell,
    unDrag,
    unSetCellObject,
    unUpdateData,
    unFormatCell,
    unNew,
    unForcedSave,
    unRowHeight,
    unColumnWidth,
    unZoom,
};

// What a report stream is written into: a file, or a memory stream (undo snapshots), which
// carries the selection and the Executed flags too.
enum class TBalanceStreamKind { File, Memory };

// The row-expansion value filter.
enum TSingleLineFilter : quint8 { slfNone, slfNotZero, slfGreaterThan, slfLessThan };

// Number formats of a cell: the display format ("" hides the value), whether the value is
// shown in thousands, and the spreadsheet's format ("" none).
struct TNumberFormatInfo
{
    QString DisplayFormat;
    bool Thousands = false;
    QString SpreadsheetFormat;
    bool Hidden = false;
};
constexpr int NumberFormatCount = 13;
// The format of that index; an index outside 0..12 (a damaged file) gives format 0.
const TNumberFormatInfo &NumberFormatInfo(int index);
// Value formatted by a number format of the sheet ("%.2n", "%.0n %%", ...): every digit with
// thousands separators, also where Format falls back to the exponent form (beyond 15 digits);
// a number on the sheet never shows as "1E20".
QString FormatBalanceNumber(const QString &NumberFormat, double Value);

// Frame codes of a cell edge: 0 none, 1 dashed hair line, 2 dotted hair line, 3..6 solid
// lines of width 1..4.
constexpr int MaxFrameCode = 6;
// The effective code of an edge from the two stored codes: their OR, 3 above 6.
int CombineFrameCodes(int own, int facing);
// The black pen of a code 1..6 (Qt::NoPen for 0 or a code outside), as the cell look
// (reportengine/uCellPainter) paints it.
QPen FramePen(int code);

// A cell's attributes besides its text. Plain value type, no streaming class of its own.
// The attributes most cells carry sit in the object (32 bytes, so a sheet full of values
// touches little memory); the others live in an extension: the result list (every balance
// cell has one, requested by the calculation; 24 bytes an item) in its small block, the rarely used
// bar group, Reserved, traffic-light thresholds and note in a block of their own created when one
// of them first leaves its default and dropped again when all of them are back there.
class TCellObject
{
public:
    TCellObject() = default;
    ~TCellObject() = default;
    TCellObject(const TCellObject &) = delete;
    TCellObject &operator=(const TCellObject &) = delete;

    double Value = 0;
    TColor BackColor = clWhite; // clWhite: none, the row's colour shows
    qint32 ErrorCode = 0;       // 0 valid, 1 NaN/infinite, else the evaluator's error
    bool HasValue = false;
    quint8 FrameTop = 0;
    quint8 FrameLeft = 0;
    quint8 FrameBottom = 0;
    quint8 FrameRight = 0;
    // Kept as read: a number above 12 shows as format 0 (NumberFormatInfo).
    quint8 NumberFormat = 0;

    // ObjectID of the row a percentage refers to.
    qint32 BarGroup() const;
    void SetBarGroup(const qint32 &X);
    // No meaning; kept with the cell.
    qint32 Reserved() const;
    void SetReserved(const qint32 &X);
    double YellowThreshold() const;
    void SetYellowThreshold(const double &X);
    double RedThreshold() const;
    void SetRedThreshold(const double &X);
    QString Note() const;
    void SetNote(const QString &X);

    // Stores X; HasValue is false for NaN and infinities.
    void SetValue(double X);
    // Everything but Value and the result list at its default.
    bool IsDefault() const;
    // Back to the default state (the pool reuses freed objects).
    void Reset();
    // Copies every attribute but the result list.
    void AssignAttributes(const TCellObject &Source);
    // Created on first request, owned by the cell object.
    TResultList *GetResultList();
    bool HasResultList() const { return fHasResultList; }
    // The bytes the cell holds: the object, its extension with the result list and the items,
    // the rarely used attributes (texts not counted).
    std::size_t HeldBytes() const;
    // The cell's text is its value in its number format, made when it is read
    // (TBalanceGrid::SetCellValueShown): the grid keeps no text of its own for the cell.
    bool TextShowsValue() const { return fTextShowsValue; }

private:
    friend class TBalanceGrid;
    friend class TBalanceStreamReader;
    friend class TBalanceCellSnapshot;
    struct TAttributes
    {
        qint32 BarGroup = 0;
        qint32 Reserved = 0;
        double YellowThreshold = 0;
        double RedThreshold = 0;
        QString Note;
        bool IsEmpty() const;
    };
    // Every balance cell has a result list, few cells the other attributes: the list in the
    // extension's own small block, the attributes in one of their own.
    struct TExtension
    {
        TResultList ResultList; // valid while fHasResultList
        std::unique_ptr<TAttributes> Attributes;
        // A computed sheet has one per balance cell: they come from a pool of their own.
        static void *operator new(std::size_t size);
        static void operator delete(void *block);
    };
    const TAttributes *attributes() const
    {
        return fExtension ? fExtension->Attributes.get() : nullptr;
    }
    TAttributes &editAttributes();
    // Drops the attributes when they are back at their defaults, and the extension when it
    // holds nothing.
    void trimExtension();

    // both in the padding before fExtension
    bool fHasResultList = false;
    bool fTextShowsValue = false;
    std::unique_ptr<TExtension> fExtension;
};

// What the percent bars of one bar group of a column share (uBalancePanelPaint): the scale
// of the group's values, the fonts of its rows (each once, the font of the row nearest the
// bottom first: the room beside a bar is the sample text's width in the font of the last
// row of the group that differs from the painter's) and those widths as painted (by the
// painter's font, the zoom and the canvas's font scale).
struct TBarGroupMeasure
{
    double Lo = 0;
    double Hi = 100;
    std::vector<QFont> RowFonts;
    struct TTextWidth
    {
        QFont Canvas;
        double Zoom = 1;
        double FontScale = 1;
        int Width = 0;
    };
    std::vector<TTextWidth> TextWidths;
};

// The measures of a column's bar groups, found in one walk over the column (Measured) and
// kept by the grid (KeptBarMeasures) until a value, a text or a bar group of the column, a
// row's font or the sheet's layout changes.
struct TBarColumnMeasures
{
    bool Measured = false;
    QHash<int, TBarGroupMeasure> Groups;
};

// Base of the column objects as the grid holds them. See the head of this file.
class TColObjectBase : public QObject
{
    Q_OBJECT

public:
    explicit TColObjectBase(TBalanceGrid *Grid = nullptr);
    ~TColObjectBase() override;

    TBalanceGrid *Grid() const { return fGrid; }
    void SetGrid(TBalanceGrid *Grid) { fGrid = Grid; }
    int TheCol() const { return fTheCol; }
    void SetTheCol(int value) { fTheCol = value; }
    // The column's heading in row 0 (UpdateColHeaders); empty here.
    virtual QString Headline() const;
    // The object as a TColObject; TColObject returns itself.
    virtual TColObject *ColObject();

private:
    TBalanceGrid *fGrid = nullptr;
    int fTheCol = -1;
};

// Makes the heading column of a new grid (the column-object unit installs it; without one a
// new grid has no column object).
void SetHeadlineColumnFactory(
    std::function<std::unique_ptr<TColObjectBase>(TBalanceGrid *)> factory);

// The 88-byte traffic-light block of the report stream.
struct TTrafficLightLevel
{
    qint32 Threshold = 0;
    TColor Color = 0;
    bool operator==(const TTrafficLightLevel &) const = default;
};
constexpr int TrafficLightBlockSize = 88;
struct TTrafficLights
{
    bool Relative = false;
    qint32 Count = 3;
    std::array<TTrafficLightLevel, 10> Levels{};
    // The defaults of a new grid.
    static TTrafficLights Defaults();
    // Little-endian: the flag, three bytes padding, the count, ten levels of two int32.
    QByteArray ToBytes() const;
    // False (and nothing changed) for a block of another size.
    bool FromBytes(const QByteArray &bytes);
    bool operator==(const TTrafficLights &) const = default;
};

// The stored settings of a report as one value: the report stream's reader fills it and its
// writer writes it, so a new stored setting is a field here and its place in the stream. What
// a stream of an older version lacks keeps the value the grid had, unless the reader gives it
// a default (heading rows, title columns, margins, the fixed window, the report kind). The
// grid changes it as a whole (TBalanceGrid::ChangeSettings).
struct TBalanceReportSettings
{
    Q_GADGET
    Q_PROPERTY(QString ReportName MEMBER ReportName)
    Q_PROPERTY(QString ReportDescription MEMBER ReportDescription)
    Q_PROPERTY(QString ReportOwner MEMBER ReportOwner)
    Q_PROPERTY(bool AutoCalc MEMBER AutoCalc)
    Q_PROPERTY(bool UseKonzernkonto MEMBER UseKonzernkonto)
    Q_PROPERTY(bool Lock_ReadOnly MEMBER Lock_ReadOnly)
    Q_PROPERTY(bool Lock_UpdateGrid MEMBER Lock_UpdateGrid)
    Q_PROPERTY(bool Lock_EraseDataOnSave MEMBER Lock_EraseDataOnSave)
    Q_PROPERTY(bool Lock_PasswordRequired MEMBER Lock_PasswordRequired)
    Q_PROPERTY(QString Lock_PasswordLoad MEMBER Lock_PasswordLoad)
    Q_PROPERTY(bool Lock_LockLocked MEMBER Lock_LockLocked)
    Q_PROPERTY(QString Lock_PasswordLock MEMBER Lock_PasswordLock)
    Q_PROPERTY(bool ShowPage MEMBER ShowPage)
    Q_PROPERTY(bool ShowDate MEMBER ShowDate)
    Q_PROPERTY(bool ShowFilename MEMBER ShowFilename)
    Q_PROPERTY(bool ShowOutline MEMBER ShowOutline)
    Q_PROPERTY(int LevelIndent MEMBER LevelIndent)
    Q_PROPERTY(int HeaderLines MEMBER HeaderLines)
    Q_PROPERTY(int LeftMarginLines MEMBER LeftMarginLines)
    Q_PROPERTY(bool FixWindow MEMBER FixWindow)
    Q_PROPERTY(double SingleLineFValue MEMBER SingleLineFValue)
    Q_PROPERTY(double PrintScale MEMBER PrintScale)
    Q_PROPERTY(int PrintLevel MEMBER PrintLevel)

public:
    // the report
    TReportType ReportType = repFiBu; // written bounded to the kinds there are
    QString ReportName;
    QString ReportDescription;
    QString ReportOwner;
    bool AutoCalc = false;
    bool UseKonzernkonto = false;
    bool ShowOutline = false;
    int LevelIndent = 15;
    int HeaderLines = 0;
    int LeftMarginLines = 0;
    bool FixWindow = false;
    TSingleLineFilter SingleLineFilter = slfNone;
    double SingleLineFValue = 0;
    TTrafficLights TrafficLights = TTrafficLights::Defaults(); // the count written bounded
    // locks and passwords (a file holds the passwords only scrambled; they are never traced)
    bool Lock_ReadOnly = false;
    bool Lock_UpdateGrid = false;
    bool Lock_EraseDataOnSave = false;
    bool Lock_PasswordRequired = false;
    QString Lock_PasswordLoad;
    bool Lock_LockLocked = false;
    QString Lock_PasswordLock;
    // print options: the margins in millimetres (left, top, right, bottom; a file keeps whole
    // millimetres), the scale, the level printed (-1 all) and the footer's parts
    std::array<double, 4> Margins{10, 10, 10, 10};
    double PrintScale = 1.0;
    int PrintLevel = -1;
    bool ShowPage = true;
    bool ShowDate = true;
    bool ShowFilename = false;

    // No lock and no password.
    void ClearLocks();
    bool operator==(const TBalanceReportSettings &) const = default;
};

// The view's state beside the report: the current cell, the selection, the scroll position,
// the rows the view shows at once, the mouse mode and the format painter's source cell. The
// grid keeps it so that its editing operations work without a view; the view mirrors it. Of
// it only the selection travels, in undo snapshots; a report file keeps none of it.
struct TBalanceViewState
{
    // Col or Row below 0: no current cell. A new grid stands on cell (1, 1), selected alone.
    int Col = 1;
    int Row = 1;
    // -1 in a coordinate: no selection.
    TGridRect Selection{1, 1, 1, 1};
    int TopRow = 1;
    int LeftCol = 1;
    // Rows the view shows at once (the view keeps it up to date; MakeVisible uses it).
    int VisibleRowCount = 20;
    // 0 none, 1 selecting cells, 2 moving columns, 3 moving rows, 4 resizing a column,
    // 5 resizing a row, 6 format painter.
    int MouseMode = 0;
    // The format painter's source cell; -1 while no format is being copied.
    int CopyFormatCol = -1;
    int CopyFormatRow = -1;

    // The current cell, selected alone.
    void SetCurrentCell(int ACol, int ARow);
    // A selection at all (-1 in its top left: none).
    bool HasSelection() const { return Selection.Left >= 0 && Selection.Top >= 0; }
    // Some coordinate of the selection is -1.
    bool SelectionEmpty() const;
    bool CopyingFormat() const { return CopyFormatRow >= 0; }
    bool operator==(const TBalanceViewState &) const = default;
};

// The grid's busy flags: they keep undo snapshots and size bookkeeping out of the grid's own
// bulk changes (and the view's repaints out of a change under way). Read through the grid's
// accessors of the same names, set only for a scope (TBalanceFlagScope).
enum class TBalanceFlag : quint8 {
    Loading,
    Calculating,
    Moving,
    Zooming,
    InsertingRows,
    InsertingColumn,
    DeletingRows,
    DeletingColumns,
    PaintingEnabled,
};

// An undo snapshot: the memory stream of the whole report (TBalanceStreamKind::Memory), kept
// in pieces cut where the bytes say so (the cuts follow the content, not the offset). A piece
// equal to one of the snapshot made or loaded before is shared with it, so the snapshot of a
// large report after a small change takes little new memory and touches few fresh pages.
class TBalanceSnapshot
{
public:
    bool IsEmpty() const { return fSize == 0; }
    qint64 Size() const { return fSize; }
    // The stream in one piece.
    QByteArray Bytes() const;
    const std::vector<QByteArray> &Pieces() const { return fPieces; }

private:
    friend class TBalanceUndoStore;
    friend class TSnapshotWriteDevice;
    std::vector<QByteArray> fPieces;
    std::vector<size_t> fHashes; // per piece, to find it again
    qint64 fSize = 0;
};

// What a calculation writes of a report (its cells, marks and Executed flags), for its undo
// step (uBalancePanelStream.cpp).
class TBalanceCellSnapshot;

// One undo or redo step: the whole report as a snapshot, or (a calculation's) the cells it
// changed with the marks of what is current.
struct TBalanceUndoEntry
{
    TBalanceSnapshot Report; // empty when Cells holds the step
    std::shared_ptr<const TBalanceCellSnapshot> Cells;
};

// The undo and redo snapshots of a grid and what decides whether a request takes one (see
// TBalanceGrid::SaveForUndo). The grid's undo operations work on it; TBalanceUndoStep opens
// and closes its steps.
class TBalanceUndoStore
{
public:
    static constexpr int Limit = 50;
    const std::vector<TBalanceUndoEntry> &UndoList() const { return fUndo; }
    const std::vector<TBalanceUndoEntry> &RedoList() const { return fRedo; }
    // Whether a request of that kind at Now takes a snapshot; the request is remembered.
    bool Due(TUndoOp Kind, TDateTime Now);
    // A snapshot onto the list (beyond Limit the oldest goes).
    void PushUndo(TBalanceUndoEntry Entry);
    void PushRedo(TBalanceUndoEntry Entry) { fRedo.push_back(std::move(Entry)); }
    // The newest undo step replaced (a calculation's made a whole report, to cover more).
    void ReplaceNewestUndo(TBalanceUndoEntry Entry) { fUndo.back() = std::move(Entry); }
    // The pieces of the next snapshot are looked for among those of Snapshot (the one made or
    // loaded last).
    void Remember(const TBalanceSnapshot &Snapshot);
    const TBalanceSnapshot &Remembered() const { return fLast; }
    // The bytes the steps of both lists hold, each shared piece once.
    qint64 HeldBytes() const;
    // Drops the newest snapshot of the list (once it is loaded; the list holds one).
    void PopUndo() { fUndo.pop_back(); }
    void PopRedo() { fRedo.pop_back(); }
    // False when the list was empty already.
    bool ClearUndo();
    bool ClearRedo();
    // The next request starts a snapshot of its own (after an undo or redo).
    void ForgetLastRequest();
    void OpenStep();
    void CloseStep() { --fStepDepth; }

private:
    std::vector<TBalanceUndoEntry> fUndo;
    std::vector<TBalanceUndoEntry> fRedo;
    TBalanceSnapshot fLast;
    TUndoOp fLastKind = unNone;
    TDateTime fLastTime = 0;
    // TBalanceUndoStep: how many are open, and whether the step has its snapshot
    int fStepDepth = 0;
    bool fStepTaken = false;
};

// The internal clipboard: copies of rows or columns that know no grid, and the kind of what
// was copied last (1 cells, whose texts went to the system clipboard; 2 rows; 3 columns).
class TBalanceClipboard
{
public:
    int Kind() const { return fKind; }
    bool HasData() const { return !fItems.empty(); }
    const std::vector<std::unique_ptr<QObject>> &Items() const { return fItems; }
    // Empties the clipboard for a copy of that kind.
    void Start(int Kind)
    {
        fItems.clear();
        fKind = Kind;
    }
    void Add(std::unique_ptr<QObject> Item) { fItems.push_back(std::move(Item)); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<QObject>> fItems;
    int fKind = 0;
};

// The right to write the sheet, made only by an open change scope (TBalanceChangeScope, see
// there): the grid's writers of rows, columns, cells, sizes, settings and variables take it,
// and so do the row and column objects' marks of what is current. A change without a scope
// has no token to pass and does not compile.
class TBalanceChange
{
public:
    TBalanceChange(const TBalanceChange &) = delete;
    TBalanceChange &operator=(const TBalanceChange &) = delete;
    TBalanceGrid &Grid() const { return fGrid; }
    // What follows writes the sheet: the first write of an operation takes its undo snapshot
    // (of the sheet before it) and makes the report changed when the scope closes. The grid's
    // writers call it themselves; the row and column objects before they write their fields.
    // Anything of the report may follow: an undo step that holds cells only becomes the whole
    // report before it.
    void Writing() const;
    // As Writing, but only the texts and cell objects of data row ARow follow (a cell's text,
    // value, marks and format): the operation's undo step holds the cells it writes, each row
    // as it was before its first write in the step (TSheetStore::EditCells).
    void WritingCells(int ARow) const;

private:
    friend class TBalanceChangeScope;
    explicit TBalanceChange(TBalanceGrid &Grid) : fGrid(Grid) {}
    TBalanceGrid &fGrid;
};

class TBalanceGrid : public QObject, public ICellGrid
{
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int ColorInvalidData READ ColorInvalidData WRITE SetColorInvalidData)
    Q_PROPERTY(int ReportType READ ReportTypeInt WRITE SetReportTypeInt)
    Q_PROPERTY(bool SmartCursor MEMBER SmartCursor STORED false)
    Q_PROPERTY(bool PrintAccounts MEMBER fPrintAccounts STORED false)
    Q_PROPERTY(bool PrintNoZero MEMBER fPrintNoZero STORED false)
    Q_PROPERTY(bool ClipBrdHasData READ ClipBrdHasData STORED false)
    Q_PROPERTY(bool Changed READ Changed STORED false)
    Q_PROPERTY(int SingleLineFilter READ SingleLineFilterInt WRITE SetSingleLineFilterInt)
    Q_PROPERTY(bool SingleLineDown READ SingleLineDown WRITE SetSingleLineDown)
    Q_PROPERTY(int BasisPeriode READ BasisPeriode WRITE SetBasisPeriode)
    Q_PROPERTY(double BaseDate READ BaseDate WRITE SetBaseDate)
    Q_PROPERTY(QString BaseCurrency READ BaseCurrency WRITE SetBaseCurrency)
    Q_PROPERTY(bool MayEdit READ MayEdit WRITE SetMayEdit)

public:
    // The new grid of a host: two rows and two columns, the loading flag set until the host
    // starts a report (NewReport or LoadFromFile), Changed false.
    explicit TBalanceGrid(QObject *parent = nullptr);
    ~TBalanceGrid() override;

    // ---- cells ----------------------------------------------------------------------------
    int ColCount() const override { return fSheet->ColCount; }
    int RowCount() const override { return int(fSheet->Rows.size()); }
    // Grows with empty cells and sizes 0; shrinking frees the objects of what is dropped.
    void SetColCount(int value);
    void SetRowCount(int value);
    int FixedCols() const override { return 1; }
    int FixedRows() const override { return 1; }
    // Empty outside the grid; a write outside does nothing, nor does a text the cell holds.
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &text);
    // The writers of an operation under way take its change (TBalanceChange): here and below,
    // the overload without one is the operation of its own (it opens a change scope).
    void SetCells(const TBalanceChange &Change, int ACol, int ARow, const QString &text);

    // ---- objects in cells -------------------------------------------------------------------
    // nullptr below row 0 or for an empty slot; sets the object's TheRow (the overload of a
    // grid read only leaves it).
    TRowObject *GetRowObject(int ARow);
    const TRowObject *GetRowObject(int ARow) const;
    // Takes the object (nullptr empties the slot); the previous one is freed. For an
    // object: TheRow, the row height from Height with AutoHeight, Changed. A row outside
    // the grid is a programming error (soft assertion; the object is freed, nothing else).
    void SetRowObject(int ARow, std::unique_ptr<TRowObject> RowObject);
    void SetRowObject(const TBalanceChange &Change, int ARow,
                      std::unique_ptr<TRowObject> RowObject);
    // Gives up the slot's object without freeing it; outside the grid a soft assertion and
    // nullptr (also while a calculation runs).
    std::unique_ptr<TRowObject> TakeRowObject(int ARow);
    // The highest ObjectID a row of this report was given or read with; it is raised when an
    // id is set and never lowered while the report stays (a deleted row's id is not given
    // again). A row without an id gets NextRowID: when it is put into the grid outside
    // Loading (SetRowObject, InsertRowsAt), else when its id is first read.
    int HighestRowID() const { return fHighestRowID; }
    void RaiseHighestRowID(int ID) { fHighestRowID = std::max(fHighestRowID, ID); }
    // One more than HighestRowID; the largest id there is stays positive instead of wrapping.
    int NextRowID() const
    {
        return fHighestRowID < std::numeric_limits<int>::max() ? fHighestRowID + 1 : fHighestRowID;
    }
    TColObject *GetColObject(int ACol);
    const TColObject *GetColObject(int ACol) const;
    TColObjectBase *GetColObjectBase(int ACol);
    // As SetRowObject with TheCol; ACol outside 0..ColCount-1 is a soft assertion (the
    // object is freed then).
    void SetColObject(int ACol, std::unique_ptr<TColObjectBase> ColObject);
    void SetColObject(const TBalanceChange &Change, int ACol,
                      std::unique_ptr<TColObjectBase> ColObject);
    std::unique_ptr<TColObjectBase> TakeColObject(int ACol);
    // The cell's object, or the shared default object; never nullptr, never to be written.
    const TCellObject *GetCellObject(int ACol, int ARow) const;
    // The cell's object to write, created when the slot is empty; nullptr outside the data
    // cells. The caller lets ReleaseIfDefault look at it after writing. A text shown from the
    // value (SetCellValueShown) is kept as the cell's text first.
    TCellObject *EditCellObject(const TBalanceChange &Change, int ACol, int ARow);
    // The result list of the cell's object, the object created when the slot is empty (the
    // calculation, before it asks a column for the cell); nullptr outside the data cells. The
    // cell's text stays as it is.
    TResultList *CellResultList(const TBalanceChange &Change, int ACol, int ARow);
    // The result list of a cell that has an object, else nullptr, to read: the single accounts
    // of the cell's query that the last calculation kept (the columns fill the list the
    // calculation gives them, CellResultList).
    const TResultList *KeptResultList(int ACol, int ARow) const;
    // Frees the object when it is back in the default state.
    void ReleaseIfDefault(const TBalanceChange &Change, int ACol, int ARow);
    // Frees the slot's object and empties the slot.
    void FreeCellObject(int ACol, int ARow);
    bool HasCellObject(int ACol, int ARow) const;
    // How many cell objects the grid holds.
    int CellObjectCount() const { return fSheet->CellObjectCount; }
    static const TCellObject &DefaultCellObject();

    // ---- cell values and attributes ---------------------------------------------------------
    // HasValue: Value; error 1: NaN; else the text (a trailing "%" divides by 100); 0 for a
    // text that is no number.
    double GetCellValue(int ACol, int ARow) const
    {
        const TCellObject *cell = cellSlot(ACol, ARow);
        return cell && cell->HasValue ? cell->Value : cellValueFromText(ACol, ARow);
    }
    // No undo snapshot.
    void SetCellValue(int ACol, int ARow, double X);
    void SetCellValue(const TBalanceChange &Change, int ACol, int ARow, double X);
    // As SetCellValue, and the cell's text becomes the value in the cell's number format
    // (FormatValue), made whenever the text is read: a computed sheet keeps no text per
    // cell. A later change of the value or the format (SetCellValue, SetNumberFormat,
    // EditCellObject) first keeps the text shown until then, as a stored text stays; a text
    // set (SetCells) replaces it.
    void SetCellValueShown(int ACol, int ARow, double X);
    void SetCellValueShown(const TBalanceChange &Change, int ACol, int ARow, double X);
    double GetStoredValue(int ACol, int ARow) const { return GetCellObject(ACol, ARow)->Value; }
    // With HasValue the value in the cell's number format, else Text (empty for format 7).
    static QString FormatValue(const TCellObject &Cell, const QString &Text);

    // Effective codes: the OR with the neighbour's facing edge.
    int GetFrameTop(int ACol, int ARow) const;
    int GetFrameBottom(int ACol, int ARow) const;
    int GetFrameLeft(int ACol, int ARow) const;
    int GetFrameRight(int ACol, int ARow) const;
    // Each writes both cells of the edge; the code is kept in 0..6.
    void SetFrameTop(int ACol, int ARow, int Value);
    void SetFrameBottom(int ACol, int ARow, int Value);
    void SetFrameLeft(int ACol, int ARow, int Value);
    void SetFrameRight(int ACol, int ARow, int Value);
    double GetYellowThreshold(int ACol, int ARow) const;
    void SetYellowThreshold(int ACol, int ARow, double Value);
    double GetRedThreshold(int ACol, int ARow) const;
    void SetRedThreshold(int ACol, int ARow, double Value);
    int GetBarGroup(int ACol, int ARow) const;
    void SetBarGroup(int ACol, int ARow, int Value);
    // The stored number (a damaged file may hold more than 12; it shows as format 0).
    int GetNumberFormat(int ACol, int ARow) const;
    void SetNumberFormat(int ACol, int ARow, int Value);
    TColor GetBackColor(int ACol, int ARow) const;
    void SetBackColor(int ACol, int ARow, TColor Value);
    int GetCellError(int ACol, int ARow) const;
    void SetCellError(int ACol, int ARow, int Value);
    void SetCellError(const TBalanceChange &Change, int ACol, int ARow, int Value);
    QString GetNote(int ACol, int ARow) const;
    void SetNote(int ACol, int ARow, const QString &Value);
    bool IsCellValid(int ACol, int ARow) const { return GetCellError(ACol, ARow) == 0; }

    // ---- sizes --------------------------------------------------------------------------------
    int PixelsPerInch() const { return fPixelsPerInch; }
    // The logical resolution of the view's screen; 96 for a value below 1.
    void SetPixelsPerInch(int value);
    // 1.0 while printing, else the zoom factor.
    double GetZoom() const { return fPrinting ? 1.0 : fSheet->Zoom; }
    // Bounded to MinZoomFactor..MaxZoomFactor (1.0 for a value that is no number or not
    // above 0): a report file takes no other. The user's zoom: one undo step (unZoom); the
    // pixel sizes follow from the millimetres.
    static constexpr double MinZoomFactor = 0.1;
    static constexpr double MaxZoomFactor = 10.0;
    void SetZoomFactor(double value);
    void SetPrinting(bool value) { fPrinting = value; }
    int MMToPixels(double mm) const;
    double PixelsToMM(int px) const;
    // -1 outside 0..Count.
    double GetColWidthMM(int ACol) const;
    double GetRowHeightMM(int ARow) const;
    // Bounded to 0..MaxSizeMM (0 for a value that is no number), as a report file keeps them.
    static constexpr double MaxSizeMM = 5000.0;
    void SetColWidthMM(int ACol, double mm);
    void SetRowHeightMM(int ARow, double mm);
    // Pixels at the current zoom (0 outside).
    int ColWidths(int ACol) const;
    int RowHeights(int ARow) const;
    // As the view shows them: rows folded away under a sum take no place.
    int ShownColWidth(int ACol) const override { return ColWidths(ACol); }
    int ShownRowHeight(int ARow) const override;
    void ApplyAutoHeight(int ARow);

    // ---- stored settings ---------------------------------------------------------------------
    // The report's stored settings (report, locks and passwords, print options).
    const TBalanceReportSettings &Settings() const { return fSheet->Settings; }
    // Takes the settings, bounded (each margin 10 to 1000 mm, 10 for a value that is no
    // number; the print scale in 0.5 .. 2.0, unchanged for one that is no number; a filter
    // outside TSingleLineFilter none), when they differ: Changed and the view told. No undo
    // snapshot: the caller's operation takes it. A load or lock password the report cannot
    // hold (BalancePasswordRefusal) raises Exception naming the field, and nothing changes.
    void SetSettings(const TBalanceReportSettings &value);
    // SetSettings with what Change makes of the present value (one field or several).
    template <typename F> void ChangeSettings(F &&Change)
    {
        TBalanceReportSettings value = fSheet->Settings;
        Change(value);
        SetSettings(value);
    }

    // ---- published properties ------------------------------------------------------------------
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor ColorInvalidData() const { return fSheet->ColorInvalidData; }
    void SetColorInvalidData(TColor value);
    bool SmartCursor = true;
    // Single accounts printed under the account rows, leaving out those with 0 in every
    // column: options of the session, not of the report.
    bool PrintAccounts() const { return fPrintAccounts; }
    bool PrintNoZero() const { return fPrintNoZero; }
    void SetSingleAccountPrint(bool Accounts, bool NoZero);
    bool ClipBrdHasData() const { return fClipboard.HasData(); }
    // The report differs from its file: an operation's change scope sets it when something was
    // written; a save, a report read or begun, an undo and a revert set it as they leave it.
    bool Changed() const { return fChanged; }
    void SetChanged(const TBalanceChange &Change, bool value);
    bool SingleLineDown() const { return fSheet->SingleLineDown; }
    void SetSingleLineDown(bool value);
    int BasisPeriode() const { return fSheet->BasisPeriode; }
    void SetBasisPeriode(int value);
    TDateTime BaseDate() const { return fSheet->BaseDate; }
    // Also sets the variable "{BaseDate}" to the date in quotes.
    void SetBaseDate(TDateTime value);
    QString BaseCurrency() const { return fSheet->BaseCurrency; }
    void SetBaseCurrency(const QString &value);
    // The field and not Lock_ReadOnly.
    bool MayEdit() const { return fMayEdit && !fSheet->Settings.Lock_ReadOnly; }
    void SetMayEdit(bool value) { fMayEdit = value; }

    // What the grid asks its host (not owned by the grid alone: shared with the installer).
    // Host() is the grid's own host, else the program's (SetBalanceGridHost), else the
    // default answers of IBalanceGridHost.
    void SetHost(std::shared_ptr<IBalanceGridHost> Host) { fHost = std::move(Host); }
    const std::shared_ptr<IBalanceGridHost> &OwnHost() const { return fHost; }
    IBalanceGridHost &Host() const;

    // For every column with a column object, the heading cell := its Headline.
    void UpdateColHeaders();
    void UpdateColHeaders(const TBalanceChange &Change);

    // ---- other state ---------------------------------------------------------------------------
    TDateTime SaveDate = 0;
    QString FileName;
    const TVariablenList &Variables() const { return *fSheet->Variables; }
    // The report's variables to change (the formulas and captions read them: the caller
    // notes what it changed, NoteSheetChanged).
    TVariablenList &Variables(const TBalanceChange &Change);
    const TBalanceClipboard &Clipboard() const { return fClipboard; }

    // The busy flags (TBalanceFlag): a new grid is Loading until the host starts a report
    // (NewReport or LoadFromFile) or EndLoading is called; PaintingEnabled is set.
    bool Loading() const { return Flag(TBalanceFlag::Loading); }
    bool Calculating() const { return Flag(TBalanceFlag::Calculating); }
    bool Moving() const { return Flag(TBalanceFlag::Moving); }
    bool Zooming() const { return Flag(TBalanceFlag::Zooming); }
    bool InsertingRows() const { return Flag(TBalanceFlag::InsertingRows); }
    bool InsertingColumn() const { return Flag(TBalanceFlag::InsertingColumn); }
    bool DeletingRows() const { return Flag(TBalanceFlag::DeletingRows); }
    bool DeletingColumns() const { return Flag(TBalanceFlag::DeletingColumns); }
    bool PaintingEnabled() const { return Flag(TBalanceFlag::PaintingEnabled); }
    bool Flag(TBalanceFlag Which) const { return fFlags[size_t(Which)]; }
    // A change scope is open: an operation (or a calculation) is under way.
    bool ChangeUnderWay() const { return fScope.Depth > 0; }
    // Ends the loading state of a new grid that code fills without a report.
    void EndLoading() { fFlags[size_t(TBalanceFlag::Loading)] = false; }
    // True while the grid is being destroyed (row objects then tell nobody).
    bool Destroying() const { return fDestroying; }

    // ---- percent bars ---------------------------------------------------------------------------
    // The measures of column ACol's bar groups kept for painting; nullptr outside the data
    // columns. A calculation writes its values through the cell writers as everyone does,
    // and what was kept is dropped when it starts and ends.
    TBarColumnMeasures *KeptBarMeasures(int ACol);
    // Forgets what was kept for column ACol (a value, a text or a bar group of one of its
    // cells changes), or for every column (rows or columns come, go or move, a row's font
    // changes, another report, a busy state begins or ends). Dropping more than changed
    // costs one walk of the column; keeping a stale measure paints a wrong bar.
    void DropBarMeasures(int ACol);
    void DropBarMeasures();
    // The rows walked to measure bar groups since the grid was made (what keeping saves).
    quint64 BarRowsWalked() const { return fBarRowsWalked; }
    void CountBarRowsWalked(int Rows) { fBarRowsWalked += quint64(qMax(Rows, 0)); }

    // ---- calculation (uBalancePanelCalc.cpp) ----------------------------------------------------
    // Recomputes every value of the sheet in its fixed steps, each column after the columns
    // it reads (see the head of uBalancePanelCalc.cpp). OnlyChanged asks the columns again
    // only for rows or columns not Executed; Repeated marks the automatic second run after
    // NotSummed rows. Nothing happens while Lock_UpdateGrid is set or a calculation is
    // running (Skipped). Shows nothing: the columns not ready, the failed sources, the
    // circles of columns and the sign conflict are in the result.
    TBalanceCalcResult UpdateGridData(bool OnlyChanged = false, bool Repeated = false);
    // The rows a sum in row ARow walks, its one rule (the calculation adds the summable rows of
    // it, the sums over a changed row are found by it, folding hides it): from the row next
    // to it on its side (below with SumDown) on while they have a row object of the sum's
    // level + 1 or deeper (its own level with SumSameLevel). First..Last ascending (none:
    // First > Last); End the row that stopped the walk (it ends the sum: a change of it can
    // make the walk longer), -1 at the grid's edge. None for a row without an object.
    struct TSumRows
    {
        int First = 1;
        int Last = 0;
        int End = -1;
    };
    TSumRows SumRowsOf(int ARow) const;
    // The columns column ACol reads directly, ascending: a difference column's operands, a
    // percent column's source column, the named columns a formula column's expression
    // contains ("{Name}", without regard to case); nothing for other columns. The calculation
    // computes a column after those it reads.
    QList<int> ColumnsReadBy(int ACol) const;
    // Why a value typed or pasted into the cell would not stay: the calculation forms the cell
    // and the next run replaces what was typed (a manual column's sum row, its formula and
    // profit and loss rows when the column gives sums; a formula, difference or percent
    // column's cell in a manual row). The refusal's German text naming the reason; empty when
    // the cell keeps what is typed, or takes no typed value at all.
    QString CalculatedCellRefusal(int ACol, int ARow);
    // The balance rows with ChangeSign that meet a profit or loss row (empty: none).
    TBalanceSignConflict ValidateBalanceSheet();
    // A value of the cell is current unless its row or column is not Executed (a change since
    // the last calculation); a report locked against calculation counts as current. Outdated
    // values are drawn, printed and handed to the workbook in ColorInvalidData. True for a
    // cell without a row or column object. What the changes noted since the last marking leave
    // outdated is not current before it is marked: the question writes nothing.
    bool IsValueCurrent(const TColObject &Column, const TRowObject &Row) const;
    bool IsValueCurrent(int ACol, int ARow) const;
    // What reads what, and what a change leaves outdated. Every operation that changes a
    // value, a row's or a column's definition or the sheet's layout tells the grid here what
    // it changed; when the outermost change scope closes (TBalanceUndoStep, or the operation
    // itself outside a step), MarkReadersOutdated makes every row and column that reads a
    // changed thing not current, across rows and columns and onward, and tells the view once
    // (Invalidated). Readers of a row: the sums whose walk covers it or ends at it, the
    // formula rows naming it or such a reader, the profit and loss rows when it is a balance
    // row, the percent columns relating to it; readers of a column: ColumnsReadBy. Nothing is
    // noted while a report is read or a calculation runs; a calculation first marks what is
    // pending, an undo, a redo or another report drops it.
    // A value of the cell changed (typed, pasted, cleared): what reads its row and its column.
    void NoteCellChanged(int ACol, int ARow);
    // The rows First..Last changed, came, or are about to go (called before they go): what
    // reads them where they stand; Moved: they only change their places (read again by the
    // sums alone; called before and after the move).
    void NoteRowsChanged(int First, int Last, bool Moved = false);
    // A row's definition changed (its setters call it): what reads it, before and after.
    void NoteRowChanged(const TRowObject &Row);
    // A column's definition changed, or it comes or is about to go: what reads it (taken at
    // once, while it still has its place and name).
    void NoteColumnChanged(const TColObject &Column);
    // Something every value may read changed (the variables, the base period): every column.
    void NoteSheetChanged();
    // What a cell reads changed (a percent cell's reference row, its BarGroup): the cell's value
    // is stale itself, marked through its column, with what reads the column.
    void NoteCellReadChanged(int ACol, int ARow);
    // The report's settings were written (the settings dialog): the headings anew, Changed,
    // every column not current when ValuesRead (what a column or formula reads) changed, and
    // the view told.
    void SettingsApplied(bool ValuesRead);
    // The user resized column ACol (row ARow) in the view to MM millimetres (Pixels): one undo
    // step; the width (height) goes to every selected column (row) when ACol (ARow) is one of
    // a whole-column (whole-row) selection, else to ACol (ARow) alone; a row object takes the
    // height and AutoHeight when it is the default. Changed, then OnColWidthChanged
    // (OnRowHeightChanged) and Invalidated. Nothing while moving, zooming, loading, inserting
    // or deleting (then only Invalidated: the view shows the sizes the grid keeps).
    void ResizeColumnByUser(int ACol, double MM);
    void ResizeRowByUser(int ARow, int Pixels);
    // Marks what the notes leave outdated (see above) and forgets them.
    void MarkReadersOutdated();
    // Writes the result of E (its expression set) into the cell.
    void ApplyEvaluation(const TBalanceChange &Change, int ACol, int ARow, TEvaluate &E);
    // Asks the running calculation to stop where it next asks (every step of it, its undo
    // snapshot included, asks between its cells): the one way to cancel one, for the host's
    // command and its progress display (a display that says Cancelled) alike. Nothing when no
    // calculation runs; a new one starts uncancelled.
    void CancelCalculation();
    // True while the running calculation has been asked to stop.
    bool CalculationCancelled() const { return fCalcCancelled; }

    // ---- report stream (uBalancePanelStream.cpp) ------------------------------------------------
    // Writes the report: File from the device's position (FileName := FileName; with
    // Lock_EraseDataOnSave the cells are cleared first, and put back when the write fails;
    // Changed := false; SaveDate := the date written), Memory into the emptied device, with the
    // selection and the Executed flags at the end (nothing else of the grid changes). Write errors
    // raise EWriteError.
    void SaveToFile(const QString &FileName, QIODevice &Stream,
                    TBalanceStreamKind Kind = TBalanceStreamKind::File);
    // The file through a temporary file that replaces it only when complete; a save that
    // fails leaves the report as it was (its cells too) and the file as it was.
    void SaveToFile(const QString &FileName);
    // Replaces the report by the stream's (all or nothing: read into a grid of its own and
    // put in place only when complete). A damaged stream raises EReadError naming the file;
    // a newer version or a refused password raises Exception; the report before stays.
    // A file name ending in ".WRE" (any case) gives an empty report. The loading flag is
    // cleared on every path. The stream keeps no size for the heading row and the marker
    // column: a file brings HeadingRowHeightMM and MarkerColWidthMM, an undo snapshot (Memory)
    // keeps the sizes shown before.
    void LoadFromFile(const QString &FileName, QIODevice &Stream,
                      TBalanceStreamKind Kind = TBalanceStreamKind::File);
    // Opens the file (EInOutError when it cannot be opened), with a progress display of the
    // kind Open moved by the bytes read (OpenProgressCaption).
    void LoadFromFile(const QString &FileName);
    static inline const QString OpenProgressCaption = QStringLiteral("Bericht wird geöffnet...");
    // True when the report may be saved over the file: nothing loaded yet (SaveDate 0), no
    // such file, or the file's date equals SaveDate. False for a file without a date
    // (version 9 and below) or one that cannot be read.
    bool CheckSave(const QString &FileName);
    // An empty report (undo snapshot unNew): one data row, the caption column, no
    // variables, no locks, no file name; the heading row and the marker column at
    // HeadingRowHeightMM and MarkerColWidthMM.
    void NewReport();
    // The class name of the component record at Position, read without moving the device;
    // empty when the bytes there hold none.
    static QString ReadComponentClassName(QIODevice &Stream, qint64 Position);
    // Skips the password question and keeps the undo list (undo and redo load this way).
    bool SilentLoad = false;
    // (the selection, which undo snapshots carry, is part of the view's state)
    // The engine's now: saves, undo snapshots, the printed date and the default periods of
    // new columns (the host's Now: the platform clock unless a test pins one).
    TDateTime ClockNow() const;

    // ---- undo snapshots (uBalancePanelStream.cpp) -------------------------------------------
    // Asks for a snapshot before a change of that kind: none while loading, inserting a
    // column or zooming; one is taken when none is held, for unForcedSave, for a kind other
    // than the last (unGeneralChange never starts one) or when the last request is more than
    // half a second old. At most UndoLimit snapshots are kept; the redo list is emptied.
    void SaveForUndo(TUndoOp Kind);
    // The report as an undo snapshot holds it.
    TBalanceSnapshot UndoSnapshotNow();
    static constexpr int UndoLimit = TBalanceUndoStore::Limit;
    // (TBalanceUndoStep below makes one user action one undo step.)
    bool CanUndo() const { return !fUndo.UndoList().empty(); }
    bool CanRedo() const { return !fUndo.RedoList().empty(); }
    int UndoCount() const { return int(fUndo.UndoList().size()); }
    int RedoCount() const { return int(fUndo.RedoList().size()); }
    // The report the undo step at Index goes back to, as an undo snapshot holds it (index 0
    // the oldest); a calculation's step, which keeps only what the run changed, gives it as
    // well.
    QByteArray UndoSnapshot(int Index);
    // The memory the undo and redo snapshots hold (TBalanceUndoStore::HeldBytes).
    qint64 UndoBytes() const { return fUndo.HeldBytes(); }
    void ClearUndo();
    void ClearRedo();
    // Back to the last snapshot (the report now shown goes to the redo list), and forward
    // again; silent loads. False when there is nothing to go to.
    bool Undo();
    bool Redo();

    // ---- in-place cell editing ------------------------------------------------------------------
    // What the cell editor is asked for: the cell, where the editor stands (over the cell, or
    // 200 x 200 pixels beside it), the row's font when the editor takes it, and what the user
    // typed on the cell to start the edit (the editor then starts with that instead of the
    // cell's text, the caret after it).
    struct TCellEditRequest
    {
        int Col = 0;
        int Row = 0;
        bool Beside = false;
        std::optional<QFont> Font;
        QString Typed;
    };

    // ---- the view's state (TBalanceViewState) ---------------------------------------------
    const TBalanceViewState &ViewState() const { return fView; }
    int Col() const override { return fView.Col; }
    int Row() const override { return fView.Row; }
    // Setting the current cell selects it alone.
    void SetCol(int value) { fView.SetCurrentCell(value, fView.Row); }
    void SetRow(int value) { fView.SetCurrentCell(fView.Col, value); }
    TGridRect Selection() const override { return fView.Selection; }
    void SetSelection(const TGridRect &value) { fView.Selection = value; }
    int TopRow() const override { return fView.TopRow; }
    void SetTopRow(int value) override { fView.TopRow = value; }
    int LeftCol() const override { return fView.LeftCol; }
    void SetLeftCol(int value) override { fView.LeftCol = value; }
    // At least 1.
    void SetVisibleRowCount(int value) { fView.VisibleRowCount = qMax(value, 1); }
    // The view's gesture under way (TBalanceViewState::MouseMode).
    void SetMouseMode(int value) { fView.MouseMode = value; }
    // The string grid's default sizes in pixels at zoom 1.
    int DefaultRowHeight() const override { return 24; }
    int DefaultColWidth() const override { return 64; }

    // ---- rows and columns ---------------------------------------------------------------------
    // Moves a row or column with its texts, objects, cell objects and size in millimetres
    // (the sizes travel, so a saved report keeps each height on its row). Indexes outside
    // the data rows or columns do nothing.
    void MoveRow(int FromIndex, int ToIndex);
    void MoveColumn(int FromIndex, int ToIndex);
    // The user's drag in the view: the columns (rows) First..Last moved so that they begin at
    // To, one undo step (unDrag), and selected whole where they stand then. Nothing for a
    // block outside the data columns (rows) or a place outside them.
    void DragColumns(int First, int Last, int To);
    void DragRows(int First, int Last, int To);
    // A new row with a row object beside the current row (above it unless Below or row 0;
    // appended without a current row); it takes the current row's font, level, height,
    // colour and its side frames and bar groups. Returns its index.
    int InsertRow(bool Below);
    // Appends a row of these settings, or merges Accounts into the row of that name. A sum
    // row whose Accounts is "SumSameLevel" sums its own level; a manual row's Accounts is
    // the value of its cell in column 2. The last argument is not used.
    TRowObject *AddRow(const QString &PanelName, TRowType PanelType, int PanelLevel,
                       const QString &Caption, const QString &Accounts, TPanelColumn ResultColumn,
                       TEvaluationType PanelShowOn, bool NotSummed, int Unused = 0);
    // A column of the registered column class at the current column (appended without
    // one). Raises a German message for a class that is unknown or no column; the grid is
    // then unchanged. Returns its index.
    int InsertColumn(const QString &ClassName, bool CopySideFrames);
    void AddColumn(const QString &ClassName);
    // One row or column, the selected rows, the selected whole columns, the selection's whole
    // rows or columns: each one undo step; a refused delete (a calculation runs, nothing of
    // the grid to delete, a selection of cells) changes nothing and leaves no undo step.
    void DeleteARow(int ARow);
    void DeleteSelectedRows();
    void DeleteAllRows();
    void DeleteAColumn(int ACol);
    void DeleteSelectedColumns();
    void DeleteAllColumns();
    void DeleteAll();
    void DeleteSelection();
    // Every data cell empty with the value 0, every row and column not current.
    void ClearCells();
    // Clears the texts and values of the selected data cells (a caption cell: the row's
    // caption; the cells keep their formats; the whole grid selected: ClearCells) as one undo
    // step, the cleared rows and what reads them not current; nothing without a selection.
    void ClearSelectedCells();
    // Moves the selected whole columns one column to the left or right as one undo step, the
    // selection with them; false (nothing moved) without whole columns or at the first or
    // last column.
    bool MoveSelectedColumns(bool Left);
    // The selected rows one row up or down (a beep at the first or last row).
    void MoveSelectedPanel(bool Up);
    // Exchanges two data rows whole (objects, texts, cell objects, heights).
    void SwapRows(int A, int B);
    // Sorts the block of balance rows of Row's level around Row (the selected rows when
    // the block is Row alone) by column Col: captions in a caption column, else values.
    // Order 0 ascending, or descending when already ascending; 1 ascending; 2 descending.
    // Colourize gives value-sorted rows their traffic-light colour. Values that are no
    // number sort below every number.
    void SortRows(int ACol, int ARow, bool Colourize, int Order);
    TColor TrafficLightColor(double Value, double Reference) const;

    // ---- editing, selection and clipboard --------------------------------------------------
    // Row settings applied to every selected row with a row object (one undo snapshot).
    void SetPanelFont(const QFont &Font);
    void SetPanelColor(TColor Color);
    void SetPanelLevel(int Value, bool Relative);
    void SetRowType(TRowType Value);
    void SetPanelShowOn(TEvaluationType Value);
    void SetResultColumn(TPanelColumn Value);
    // Sum rows only.
    void SetSumSameLevel(bool Value);
    void SetCaption(const QString &Text);
    void SetAccounts(const QString &Text);

    // Rows of kind ptAccount or ptCapital whose accounts hold the account: Count their
    // number, the result the first (-1 none).
    int FindAccount(int Company, int Account, int &Count);
    // Removes the range holding the account from every account and capital row.
    void DeleteAccount(int Company, int Account);
    // What DeleteAccount takes out: per row the whole range that holds the account.
    struct TAccountRangeInRow
    {
        int Row = 0;
        int Company = 0;
        int From = 0;
        int To = 0;
    };
    std::vector<TAccountRangeInRow> AccountRangesToDelete(int Company, int Account);
    void SelectNextAccount(int Company, int Account);
    void SelectNextAccountColumn(int Company, int Account);

    // Whole rows A..B (B -1: A alone; both -1: nothing) or whole columns; the current cell
    // moves to the selection's top left.
    void SelectRows(int A, int B = -1);
    void SelectColumns(int A, int B = -1);
    // All data cells, or no selection.
    void SelectAllPanels(bool All);
    // The row 1..RowCount-1 holding the object, -1 when none.
    int FindRowObject(const TRowObject *RowObject);
    bool WholeRowsSelected() const;
    bool WholeColumnsSelected() const;
    bool ExpandableRowsSelected();
    bool ExpandedRowsSelected();
    // Scrolls (TopRow) so the current row is in view.
    void MakeVisible();
    void UnfoldAllRows();
    // How the frame lines of Rect look, for a toolbar. Edges: 1 top, 2 left, 4 bottom,
    // 8 right, $10 inner horizontal, $20 inner vertical. FirstCode the first code not 0,
    // AllSet every visited edge has a line, Uniform all visited codes are equal; true when
    // some edge has a line.
    bool GetFrameState(const TGridRect &Rect, int Edges, int &FirstCode, bool &Uniform,
                       bool &AllSet) const;

    // The host's row editor on Row, then on the next or previous row while the user asks;
    // without an editor nothing happens.
    void EditRow(int ARow);
    void EditColumn(int ACol);
    // The column object edits the cell in place (the host's EditCellText); only while MayEdit.
    // One undo snapshot; Changed when the edit was accepted. Typed: the key the user typed on
    // the cell, which the editor starts with (empty: the cell's text). A cell the calculation
    // forms (CalculatedCellRefusal) raises Exception with the refusal before the editor opens.
    void EditCell(int ACol, int ARow, const QString &Typed = QString());
    // What was typed on the cell whose edit is under way, handed out once (the editor starts
    // with it; an editor opened again for the same cell starts with its text).
    QString TakeCellEditTyped() { return std::exchange(fCellEditTyped, QString()); }

    // The format painter: the current cell is the source (ViewState().CopyFormatCol and
    // CopyFormatRow); Button (a checkable action or tool button, any QObject with the
    // property "checked") is unchecked by the end.
    void BeginCopyFormat(QObject *Button = nullptr);
    void EndCopyFormat();
    // Every selected row takes the source row's look (font, colour, height, alignment).
    void ApplyCopyFormat();

    // Kind 2 whole rows, 3 whole columns, 1 cells into the internal list; the selected cells'
    // texts onto the clipboard (a text with a line break in quotes).
    void CopyToClipboard();
    void CutToClipboard();
    // Inserts the copied rows or columns at the current row or column.
    void PasteFromClipboard();
    // PasteCellTexts with the system clipboard's text.
    void PasteFromClipboardCells();
    // Tab-separated fields, lines ending in CR LF, from the current cell on into caption
    // cells, manual rows and manual columns; an empty field leaves its cell; a field in
    // double quotes loses them and its line feeds become CR LF; what lies outside the grid
    // is skipped. One undo snapshot; Changed when a cell was written. A number beyond what an
    // amount may be (AmountInRange), and a field for a cell the calculation forms
    // (CalculatedCellRefusal), leave their cells; the rest is pasted, then Exception says why
    // the first was refused.
    void PasteCellTexts(const QString &Text);

    // ---- row expansion (uBalancePanelExpand.cpp) --------------------------------------------
    // Raw row moves for the row expansion: no undo snapshot (the caller takes one for the
    // whole expansion), Changed set, the rows' TheRow kept current.
    // Puts the objects in as new rows from Index (1..RowCount; the rows there move down)
    // with empty texts and cells, each row's height from its object's Height; HeaderLines
    // grows when it reached Index.
    void InsertRowsAt(int Index, std::vector<std::unique_ptr<TRowObject>> Objects);
    // Deletes the listed data rows (any order, duplicates and rows outside 1..RowCount-1
    // ignored) with their objects and heights in one pass; HeaderLines shrinks by the
    // deleted rows it reached.
    void DeleteRowList(std::vector<int> Rows);
    // Reorders the rows First .. First+Order.size()-1 with their texts, objects and
    // heights: the row at First+i becomes the one that stood at First+Order[i] (Order is a
    // permutation of 0..n-1).
    void PermuteRows(int First, const std::vector<int> &Order);

    // ---- the selection against the grid's rows and columns -----------------------------------
    // All data rows of the column, all data columns of the row.
    bool IsWholeColumnSelected(int ACol) const;
    bool IsWholeRowSelected(int ARow) const;

    // ---- printing and export (uBalancePanelPrint.cpp, uBalancePanelExport.cpp) ----------
    // The size of single-account lines in print, in percent of the row's font.
    double PrintFontPercent = 100;
    // Canvas nullptr prints every page (or the selected ones) on the host's printer;
    // otherwise the selected page is drawn on Canvas (PageSize in its device units, Offset
    // its origin). Range and Page select the column range and page (-1: all); on return
    // Range holds the number of ranges and Page the pages of the last range.
    void Print(QPainter *Canvas, int &Range, int &Page, double Scale, QPoint Offset,
               QSize PageSize);
    // The texts as ";"-separated quoted fields, lines ending in CR LF, through a temporary
    // file; raises EInOutError with a German message.
    void ExportToFile(const QString &FileName);
    // The sheet as a workbook (BalanceWorkbook, with the host's progress display) handed to
    // the host's OpenWorkbook under BalanceWorkbookName.
    void OLEtoExcel();

Q_SIGNALS:
    // The view repaints everything, or one row.
    void Invalidated();
    void RowInvalidated(int ARow);
    // Told to the host, as the personnel-cost grid tells its own: the user resized a column or
    // a row in the view.
    void OnColWidthChanged();
    void OnRowHeightChanged();
    // A row's or a column's name changed (NewName empty: it goes away).
    void OnPanelNameChanged(TRowObject *Row, const QString &OldName, const QString &NewName);
    void OnColumnNameChanged(TColObject *Column, const QString &OldName, const QString &NewName);
    // CanUndo or CanRedo may have changed (the host's buttons).
    void OnUndoStateChanged();
    // A calculation started or ended (Calculating() tells which): the host's commands follow.
    void OnCalculatingChanged();
    // The cells from (Left, Top) to (Right, Bottom) are to be selected in the view (a column
    // the calculation cannot compute).
    void OnSelectCells(int Left, int Top, int Right, int Bottom);

private:
    friend class TBalanceChange;
    friend class TBalanceChangeScope;
    friend class TBalanceCellSnapshot;
    class TCellPool;
    // A cell's object as its row holds it: through a row of a sheet read, the object is read
    // only too.
    class TCellSlot
    {
    public:
        const TCellObject *get() const { return fCell; }
        TCellObject *get() { return fCell; }
        TCellObject *&ref() { return fCell; }

    private:
        TCellObject *fCell = nullptr;
    };
    // Row-major cells: a row's texts and cell-object slots (column 0 unused in slots). A row
    // without a text has no text slots (most rows of a sheet: data rows show their values
    // through cell objects); the first text set gives it one per column.
    struct TGridRow
    {
        std::vector<QString> texts;
        std::vector<TCellSlot> cells;
        std::unique_ptr<TRowObject> object;
    };
    // What the report is: its rows (texts, cells, row objects), its columns (column objects),
    // the sizes, the zoom, the stored settings and properties and the variables. Read through
    // fSheet (const); written only through fSheet.Edit(Change), or fSheet.EditCells(Change, Row)
    // for a data row's cells, with the token of an open change scope: a write without one does
    // not compile.
    struct TSheet
    {
        // made and destroyed where the pool and the variables are known
        TSheet();
        ~TSheet();
        TSheet(const TSheet &) = delete;
        TSheet &operator=(const TSheet &) = delete;
        std::vector<TGridRow> Rows;
        int ColCount = 0;
        std::vector<std::unique_ptr<TColObjectBase>> ColObjects;
        std::vector<double> ColWidthsMM;
        std::vector<double> RowHeightsMM;
        std::unique_ptr<TCellPool> Pool;
        int CellObjectCount = 0;
        std::unique_ptr<TVariablenList> Variables;
        double Zoom = 1.0;
        TBalanceReportSettings Settings;
        TColor ColorInvalidData = clSilver;
        bool SingleLineDown = false;
        int BasisPeriode = 0;
        TDateTime BaseDate = 0;
        QString BaseCurrency;
    };
    class TSheetStore;
    // What a cell write may touch of its row: the texts and the cell objects (taken from and
    // given back to the sheet's pool), never the row object or another row.
    class TRowCells
    {
    public:
        std::vector<QString> &Texts() { return fRow.texts; }
        TCellObject *Cell(int ACol) { return fRow.cells[size_t(ACol)].get(); }
        // The cell's object, taken from the pool when the slot is empty.
        TCellObject *Own(int ACol) { return fGrid.ownCell(fSheet, fRow.cells[size_t(ACol)]); }
        void Free(int ACol) { fGrid.freeCell(fSheet, fRow.cells[size_t(ACol)]); }

    private:
        friend class TSheetStore;
        TRowCells(TBalanceGrid &Grid, TSheet &Sheet, TGridRow &Row)
            : fGrid(Grid), fSheet(Sheet), fRow(Row)
        {}
        TBalanceGrid &fGrid;
        TSheet &fSheet;
        TGridRow &fRow;
    };
    class TSheetStore
    {
    public:
        explicit TSheetStore(TBalanceGrid &Owner) : fOwner(Owner) {}
        const TSheet &operator*() const { return fSheet; }
        const TSheet *operator->() const { return &fSheet; }
        // The change's Writing first (the operation's undo snapshot before its first write).
        TSheet &Edit(const TBalanceChange &Change);
        // Row ARow's texts and cell objects to write, and nothing else: the change's
        // WritingCells first (Writing for the heading row, which is no data row).
        TRowCells EditCells(const TBalanceChange &Change, int ARow);

    private:
        TBalanceGrid &fOwner;
        TSheet fSheet;
    };

    bool isDataCell(int ACol, int ARow) const
    {
        return ACol >= 1 && ARow >= 1 && ACol < ColCount() && ARow < RowCount();
    }
    const TCellObject *cellSlot(int ACol, int ARow) const
    {
        return isDataCell(ACol, ARow) ? fSheet->Rows[size_t(ARow)].cells[size_t(ACol)].get()
                                      : nullptr;
    }
    // GetCellValue of a cell without a valid value: NaN for error 1, else its text parsed.
    double cellValueFromText(int ACol, int ARow) const;
    // The slot's object to write, created when it is empty; nullptr outside the data cells.
    TCellObject *acquireCell(const TBalanceChange &Change, int ACol, int ARow);
    // A text shown from the cell's value becomes the cell's stored text (before what it is
    // made from changes).
    void keepShownText(const TBalanceChange &Change, int ACol, int ARow);
    void freeCell(TSheet &Sheet, TCellSlot &slot);
    // The slot's object, taken from the pool when the slot is empty.
    TCellObject *ownCell(TSheet &Sheet, TCellSlot &slot);
    void freeRowCells(TSheet &Sheet, TGridRow &row);
    // The one path of the cell attribute setters: compare, scope (refused during a
    // calculation; the undo snapshot), create, write, release.
    template <typename T>
    void setCellField(int ACol, int ARow, T TCellObject::*field, const T &value, TUndoOp undo);
    // The same for an attribute behind an accessor pair (those of the extension).
    template <typename T>
    void setCellAccessor(int ACol, int ARow, T (TCellObject::*get)() const,
                         void (TCellObject::*set)(const T &), const T &value, TUndoOp undo);
    template <typename T, typename Get, typename Set>
    void setCellAttribute(int ACol, int ARow, const T &value, Get get, Set set, TUndoOp undo);
    // The same for the grid's own properties: compare, scope, assign (the view told and
    // Changed by the scope).
    template <typename T>
    void setGridProperty(T TSheet::*field, const T &value, TUndoOp undo, QStringView Operation);
    void setFrameEdge(int ACol, int ARow, int Value, int current, int dCol, int dRow,
                      quint8 TCellObject::*own, quint8 TCellObject::*facing);
    void setZoom(const TBalanceChange &Change, double value);

    int ReportTypeInt() const { return fSheet->Settings.ReportType; }
    void SetReportTypeInt(int value)
    {
        ChangeSettings([&](TBalanceReportSettings &s) { s.ReportType = TReportType(value); });
    }
    int SingleLineFilterInt() const { return fSheet->Settings.SingleLineFilter; }
    // bounded as ChangeSettings bounds it
    void SetSingleLineFilterInt(int value)
    {
        ChangeSettings(
            [&](TBalanceReportSettings &s) { s.SingleLineFilter = TSingleLineFilter(value); });
    }
    void setSettings(const TBalanceChange &Change, const TBalanceReportSettings &value);

    // ---- rows, columns and editing -----------------------------------------------------------
    // Structural primitives without undo snapshots of their own: an empty row or column at an
    // index (sizes given in millimetres) and the removal of one with everything it holds; the
    // row or column count.
    void insertEmptyRow(const TBalanceChange &Change, int ARow, double HeightMM);
    void removeRow(const TBalanceChange &Change, int ARow);
    void insertEmptyColumn(const TBalanceChange &Change, int ACol, double WidthMM);
    void removeColumn(const TBalanceChange &Change, int ACol);
    void setColCount(const TBalanceChange &Change, int value);
    void setRowCount(const TBalanceChange &Change, int value);
    void moveRow(const TBalanceChange &Change, int FromIndex, int ToIndex);
    void moveColumn(const TBalanceChange &Change, int FromIndex, int ToIndex);
    void setColWidthMM(const TBalanceChange &Change, int ACol, double mm);
    void setRowHeightMM(const TBalanceChange &Change, int ARow, double mm);
    // The current cell back inside the grid after rows or columns went away.
    void clampCurrentCell();
    // Deletes the rows (columns) First..Last, Last clipped to the grid, as one undo step;
    // false, with nothing changed and no undo step, when refused (a calculation runs, no row
    // (column) of the grid in the range). Operation names the caller in a refusal's trace.
    bool deleteRows(int First, int Last, QStringView Operation);
    bool deleteColumns(int First, int Last, QStringView Operation);
    void deleteAllRows(const TBalanceChange &Change);
    void deleteAllColumns(const TBalanceChange &Change);
    void deleteRowList(const TBalanceChange &Change, std::vector<int> Rows);
    // A new row of the grid's default height with a fresh row object (DeleteAllRows).
    void appendFreshRow(const TBalanceChange &Change);
    int insertRow(const TBalanceChange &Change, bool Below);
    int insertColumn(const TBalanceChange &Change, std::unique_ptr<TColObjectBase> Object,
                     bool CopySideFrames);
    // A column of that class, created before the grid changes (SetColObject gives it its
    // place); raises for an unknown class or one that is no column.
    std::unique_ptr<TColObjectBase> createColumnObject(const QString &ClassName);
    // Cell fields written inside an operation; the object is released when back at its
    // defaults.
    template <typename F>
    void writeCell(const TBalanceChange &Change, int ACol, int ARow, F &&write);
    // Runs Apply on every selected data row with a row object (see the row settings).
    void
    applyToSelectedRows(QStringView Operation,
                        const std::function<void(const TBalanceChange &, TRowObject &, int)> &Apply,
                        bool EvenWithoutSelection = false);
    // The selected data rows (clipped); empty range when none.
    std::pair<int, int> selectedDataRows() const;

    TBalanceViewState fView;
    QPointer<QObject> fCopyFormatButton;
    QString fCellEditTyped;

    TSheetStore fSheet{*this};
    int fHighestRowID = 0;
    int fPixelsPerInch = 96;
    bool fPrinting = false;
    TColor fColor = clWhite;
    bool fChanged = false;
    bool fPrintAccounts = false;
    bool fPrintNoZero = false;
    bool fMayEdit = false;
    bool fDestroying = false;
    // the running calculation was asked to stop (CancelCalculation)
    bool fCalcCancelled = false;
    // indexed by TBalanceFlag; set through TBalanceFlagScope
    std::array<bool, 9> fFlags{true, false, false, false, false, false, false, false, true};
    friend class TBalanceFlagScope;
    TBalanceClipboard fClipboard;
    // by column; a column's slot is made when something is first kept for it
    std::vector<TBarColumnMeasures> fBarMeasures;
    quint64 fBarRowsWalked = 0;

    // report stream and undo
    friend class TBalanceStreamReader;
    friend class TBalanceStreamWriter;
    // While a long operation writes or reads a snapshot (a calculation's, an undo's): told the
    // cells of each row of the stream (a row object counts as StreamRowObjectCells) as they are
    // done; it may raise to stop the operation, which then gives the snapshot up.
    const std::function<void(int)> *fStreamProgress = nullptr;
    static constexpr int StreamRowObjectCells = 20;
    // The calculation's undo snapshot, taken under its running state (where TBalanceChange's
    // Writing takes none) with its progress; put on the undo list only when complete.
    void saveCalculationSnapshot(const std::function<void(int)> &RowsDone);
    // the progress display of Undo and Redo (uBalancePanelStream.cpp)
    friend class TUndoProgress;
    // Takes the cells, objects, sizes and variables of From; From gets this grid's.
    void swapContent(const TBalanceChange &Change, const TBalanceChange &FromChange);
    // The heading row's and the marker column's default sizes where they are not above 0.
    void giveFixedCellsDefaultSizes(const TBalanceChange &Change);
    void notifyUndoState();
    // Empties every data cell (value 0) and marks every row and column not current, without
    // undo snapshot (ClearCells; a file save of a report that erases its data).
    void clearCellData(const TBalanceChange &Change);
    // What clearCellData empties: the texts, the values and the Executed flags.
    struct TCellData
    {
        struct TValue
        {
            double Value = 0;
            bool HasValue = false;
            bool HadObject = false;
            bool TextShowsValue = false;
        };
        std::vector<std::vector<QString>> Texts; // per row
        std::vector<TValue> Values;              // per data cell, row by row
        std::vector<bool> RowsExecuted;
        std::vector<bool> ColsExecuted;
    };
    // clearCellData, giving what it emptied.
    TCellData eraseCellData(const TBalanceChange &Change);
    // Puts erased cells back (a save that erased them failed).
    void restoreCellData(const TBalanceChange &Change, const TCellData &Data);
    void newReport(const TBalanceChange &Change);
    void loadFromFile(const TBalanceChange &Change, const QString &FileName, QIODevice &Stream,
                      TBalanceStreamKind Kind);
    TBalanceUndoStore fUndo;
    friend class TBalanceUndoStep;
    friend class TBalanceRevertPoint;
    std::shared_ptr<IBalanceGridHost> fHost;

    // The open change scopes (TBalanceChangeScope): how many, what the outermost one asked
    // for, and whether it wrote; the open undo steps (TBalanceUndoStep).
    struct TScopeState
    {
        int Depth = 0;
        int Steps = 0;
        TUndoOp Kind = unNone;
        bool MarkAtEnd = true;
        bool KeepChanged = false;
        bool Written = false;
        // notes were pending when the outermost scope opened (left by a setter alone)
        bool PendingAtOpen = false;
    };
    TScopeState fScope;
    // A write begins: true when it is the outermost scope's first and the scope takes an undo
    // snapshot.
    bool startWrite();
    // TBalanceChange::Writing: the outermost scope's undo snapshot before its first write; a
    // cells step still taking rows (fCellStep) becomes the whole report before the write
    void writing();
    // TBalanceChange::WritingCells: the same, but the step the write starts is a cells step,
    // and the one still taking rows takes row ARow as it is before its first write
    void writingCells(int ARow);
    // What an undo step holds: the whole report; every data row's cells (a calculation's,
    // cut to the rows it changed when it ends); the cells of the rows written, each taken
    // before its first write (a command's, until something else is written).
    enum class TStepKind { Whole, RunCells, WrittenCells };
    // SaveForUndo without the busy states' refusal (an operation's first write under them)
    void saveForUndo(TUndoOp Kind, TStepKind Step = TStepKind::Whole);
    // The snapshot of a change of that kind where one is due (its rows told to RowsDone when
    // given), the redo list emptied, and the snapshot put on the undo list; one given up (the
    // progress raised) leaves the lists as they were. A request that is not due adds to the
    // newest step, which then becomes the whole report when it holds cells, unless it is the
    // cells step still taking rows and the request is a cell write's.
    void pushUndoSnapshot(TUndoOp Kind, const std::function<void(int)> *RowsDone,
                          TStepKind Step = TStepKind::Whole);
    // The newest undo step while it takes the rows its cell writes reach; null once anything
    // else is written, another step begins, or the report is read, undone or redone.
    std::shared_ptr<TBalanceCellSnapshot> fCellStep;
    // The newest step, a cells step, becomes the report before it.
    void promoteNewestStep();
    // The running calculation's cells snapshot until the run ends and cuts it to the rows it
    // changed (keepRunChanges).
    std::shared_ptr<TBalanceCellSnapshot> fRunSnapshot;
    void keepRunChanges();
    // The report before the undo step at Index, made from the newest whole report at or after
    // it (or the one shown) and the calculations' steps between.
    TBalanceSnapshot reportBefore(size_t Index);
    // The step that brings the report shown back from Entry's other side: the same kind.
    TBalanceUndoEntry entryNow(const TBalanceUndoEntry &Entry);
    void putBack(const TBalanceChange &Change, const TBalanceUndoEntry &Entry);
    // the outermost scope or step closes: the notes marked (when asked), Changed, the view told
    void closeScope(const TBalanceChange &Change);
    void stepClosed();
    // True (and traced) while a calculation runs: the scope of Operation is refused.
    bool refusedWhileCalculating(QStringView Operation) const;

    // What the notes since the last marking changed (see NoteCellChanged). Objects are kept
    // as addresses and only compared with those in the grid when marking; what a row that
    // may go gives its readers (name, id, balance kind) is taken when it is noted.
    struct TPendingChanges
    {
        QSet<const void *> ReadRows;        // rows whose values changed
        QSet<const void *> MovedRows;       // rows that changed their places only
        QSet<const void *> OutdatedRows;    // readers found when noted (before a layout change)
        QSet<const void *> ReadColumns;     // columns whose values changed
        QSet<const void *> OutdatedColumns; // readers found when noted
        QSet<QString> Names;                // folded "{name}"s of the rows read
        QSet<int> RowIDs;                   // ids of the rows read
        bool BalanceRowRead = false;
        bool WholeSheet = false;
        bool Any = false;
    };
    TPendingChanges fPending;
    // notes are off (a save emptying and refilling the cells)
    int fNotesOff = 0;
    bool notingChanges() const;
    // after a note: marked when the outermost scope or step closes, or by the next operation
    // or calculation (IsValueCurrent answers as if it were, writing nothing)
    void notedChange();
    // What the notes leave outdated, by row and column index, found without writing.
    struct TPendingOutdated
    {
        std::vector<char> Rows;
        std::vector<char> Columns;
    };
    TPendingOutdated pendingOutdated() const;
    // What an undo snapshot holds as outdated besides the marks: with no operation under way,
    // what the notes leave outdated; in an operation (its snapshot before its first write),
    // nothing when the notes are all its own, made before that write; with notes from before
    // it among them, all they leave outdated (more than was stale then, which is allowed).
    TPendingOutdated snapshotOutdated() const;
    // By row and column index, whether an undo snapshot holds it as current: Executed and not
    // among snapshotOutdated (index 0 and rows or columns without an object: false).
    TPendingOutdated snapshotCurrent() const;
    // The row or the column is among what the notes leave outdated (IsValueCurrent before the
    // marking).
    bool pendingOutdates(const TRowObject &Row, const TColObject &Column) const;
    // What pendingOutdated found, as the objects, kept while neither the sheet nor the notes
    // change (Revision): a cache, so that the question of what is current, asked for every
    // cell painted, neither walks the sheet each time nor writes the marks.
    struct TOutdatedCache
    {
        quint64 Revision = std::numeric_limits<quint64>::max();
        QSet<const void *> Objects;
    };
    mutable TOutdatedCache fOutdatedCache;
    // counts the writes of the sheet and the notes (TOutdatedCache)
    quint64 fRevision = 0;
    // Who reads which row (the sums and the rows they walk, the formula rows and the names
    // they read, the profit and loss rows) and each row's index, taken from the rows as they
    // stand. Kept while no write but a data row's cells comes: every other write counts
    // fStructureRevision, and while its outermost scope is open the index is taken anew for
    // each question, since the rows may stand half written.
    struct TReaderIndex;
    mutable std::shared_ptr<const TReaderIndex> fReaderIndex;
    quint64 fStructureRevision = 0;
    bool fStructureWriteOpen = false;
    std::shared_ptr<const TReaderIndex> readerIndex() const;
    // MarkReadersOutdated without telling the view: true when it marked something
    bool markPending(const TBalanceChange &Change);
    void noteReadRow(const TRowObject &Row);
    // the sums whose walk covers or ends at a row of First..Last, found where they stand now
    void noteSumsOver(int First, int Last);
    // rows that came (or stand where they moved): read where they stand when marking
    void noteRowsCame(int First, int Last, bool Moved = false);
    // rows about to go (sorted, in the grid)
    void noteRowList(const std::vector<int> &Rows);
    // a column whose own values may be stale (it moves), and what reads it
    void noteColumnItself(int ACol);
};

// What the grid asks of the program that shows it. Each answer's default is what the grid
// gets where the program has installed nothing: tests and tools run on the defaults or
// override single answers.
class IBalanceGridHost
{
public:
    virtual ~IBalanceGridHost() = default;
    // The in-place editor of the view: edits Text, true when the user accepted it. Default:
    // every in-place edit counts as cancelled.
    virtual bool EditCellText(const TBalanceGrid::TCellEditRequest &Request, QString &Text);
    // The row editor: 0 saved, 1 saved and next, 2 saved and previous, 3 cancelled, 4 nothing
    // to edit. Default: no editor (nullopt), the grid's EditRow does nothing.
    virtual std::optional<int> EditRow(TRowObject &RowObject, int ARow);
    // The column editor: true when confirmed. Default: no editor, EditColumn does nothing.
    virtual std::optional<bool> EditColumn(TColObject &ColObject, int ACol);
    // The dialog of a row's kind (TRowObject::EditDialog) at ScreenPoint, answered as EditRow.
    // Default: 3, cancelled.
    virtual int RowEditDialog(TRowObject &Row, const QPoint &ScreenPoint);
    // The progress display of a calculation, a print, a workbook transfer or a sort. Default:
    // the platform's (Platform::CreateProgressSink; none where nothing is installed).
    virtual std::unique_ptr<Platform::IProgressSink> CreateProgress(TBalanceProgressKind Kind);
    // Hands the grid's workbook (OLEtoExcel) to the user under Name. Default: nobody takes
    // it, the transfer ends with it.
    virtual void OpenWorkbook(TWorkbook &Book, const QString &Name);
    // A failure of work outside the calculation that the user is to see (a balance query of
    // the print's single accounts or of the expansion's value filter): the program shows the
    // German message. The engine shows nothing itself. Default: traced as an error only.
    virtual void ShowError(const QString &Message);
    // The engine's now. Default: the platform clock (Now), which tests may pin.
    virtual TDateTime Now();
    // The password dialog of a locked report: asked with the stored password, true when the
    // user typed it. Default: false, a locked report is refused.
    virtual bool AskLoadPassword(const QString &Password);
    // The printer's orientation for the report stream (0 portrait, 1 landscape): read when a
    // report is written and handed over when one is read. Defaults: 0, and nothing is done.
    virtual int PrinterOrientation();
    virtual void SetPrinterOrientation(int Orientation);
    // The program's printer (a QPrinter). Default: none, printing on the printer does nothing.
    virtual QPagedPaintDevice *Printer();
};

// The host of every grid that has none of its own (the forms layer installs the program's at
// start; nullptr: the defaults).
void SetBalanceGridHost(std::shared_ptr<IBalanceGridHost> Host);
std::shared_ptr<IBalanceGridHost> BalanceGridHost();
// The program's host, else the defaults: what a grid without a host of its own asks, and
// what a window's host asks for the answers it leaves to the program.
IBalanceGridHost &ProgramBalanceGridHost();

// Sets one busy flag of the grid for the scope's lifetime (to Value) and gives it back the
// value it had, also when an exception leaves the scope.
class TBalanceFlagScope
{
public:
    TBalanceFlagScope(TBalanceGrid &Grid, TBalanceFlag Flag, bool Value = true)
        : fGrid(Grid), fRollback(Grid.fFlags[size_t(Flag)], Value),
          fChangesSheet(changesSheet(Flag))
    {
        if (fChangesSheet)
            fGrid.DropBarMeasures();
    }
    ~TBalanceFlagScope()
    {
        if (fChangesSheet)
            fGrid.DropBarMeasures();
    }
    TBalanceFlagScope(const TBalanceFlagScope &) = delete;
    TBalanceFlagScope &operator=(const TBalanceFlagScope &) = delete;

private:
    // the busy states in which rows, columns or values change: what was measured before
    // and during them is not kept beyond (zooming and painting change none)
    static bool changesSheet(TBalanceFlag Flag)
    {
        return Flag != TBalanceFlag::Zooming && Flag != TBalanceFlag::PaintingEnabled;
    }
    TBalanceGrid &fGrid;
    QScopedValueRollback<bool> fRollback;
    bool fChangesSheet;
};

// One entry for every change of the sheet. An operation that changes the sheet opens a scope
// first and writes only through it (the token it hands out, Change, is what the grid's writers
// take):
// - while a calculation runs it is refused (false, and traced), whoever opened it: a timer, a
//   queued call, a slot on one of the grid's signals. The run reads the rows, columns and cells
//   the change would write; its own writes go through the scope it opened before it started;
// - the first write takes the operation's undo snapshot (Kind; none for unNone), of the sheet
//   as it was: a refused or empty operation leaves no undo step;
// - the notes of what changed (NoteCellChanged ...) are collected while it is open; when the
//   outermost scope closes, what reads a changed thing is marked not current (MarkAtEnd; else
//   at the next question of what is current, as a row's setter leaves it), the report counts
//   as changed when something was written (KeepChanged: as the operation left it), and the view
//   is told once (Invalidated).
// Scopes nest: an operation inside another writes under the outermost one's kind, marking and
// telling. A new command of the grid opens one, writes through its Change and returns when it
// is refused (see balancepanel/README.md).
class TBalanceChangeScope
{
public:
    TBalanceChangeScope(TBalanceGrid &Grid, QStringView Operation, TUndoOp Kind = unNone,
                        bool MarkAtEnd = true);
    ~TBalanceChangeScope();
    TBalanceChangeScope(const TBalanceChangeScope &) = delete;
    TBalanceChangeScope &operator=(const TBalanceChangeScope &) = delete;
    // False: refused, nothing may be written.
    explicit operator bool() const { return !fRefused; }
    // The token of the open scope (a refused scope's is a programming error: a soft assertion).
    const TBalanceChange &Change() const;
    // The report's Changed stays as the operation sets it (a report read or begun); inside
    // another operation that one's writes decide.
    void KeepChanged() const;

private:
    TBalanceGrid &fGrid;
    TBalanceChange fChange;
    bool fRefused;
    bool fOutermost = false;
};

// One user action, one undo step: while a step is open, only the first snapshot that its
// operations ask for is taken (an expansion and the computation of its rows undo together),
// and it is taken even within half a second of an earlier snapshot of the same kind. What its
// operations changed is marked when it closes, and the view is told once. Steps may nest; the
// outermost one counts.
class TBalanceUndoStep
{
public:
    explicit TBalanceUndoStep(TBalanceGrid &Grid) : fGrid(Grid)
    {
        fGrid.fUndo.OpenStep();
        ++fGrid.fScope.Steps;
    }
    ~TBalanceUndoStep()
    {
        fGrid.fUndo.CloseStep();
        if (--fGrid.fScope.Steps == 0)
            fGrid.stepClosed();
    }
    TBalanceUndoStep(const TBalanceUndoStep &) = delete;
    TBalanceUndoStep &operator=(const TBalanceUndoStep &) = delete;

private:
    TBalanceGrid &fGrid;
};

// The report as it is when the object is made, with its undo and redo lists, its changed
// flag and the view's state: Revert puts them all back silently, so that a command the user
// gives up once it began (an insert whose dialog is cancelled) leaves nothing, neither a row
// or column nor an undo step nor a change.
class TBalanceRevertPoint
{
public:
    explicit TBalanceRevertPoint(TBalanceGrid &Grid);
    TBalanceRevertPoint(const TBalanceRevertPoint &) = delete;
    TBalanceRevertPoint &operator=(const TBalanceRevertPoint &) = delete;
    void Revert();

private:
    TBalanceGrid &fGrid;
    TBalanceSnapshot fReport;
    TBalanceUndoStore fUndo;
    TBalanceViewState fView;
    bool fChanged;
};

// The version of the report stream that SaveToFile writes (LoadFromFile reads 1 to it).
constexpr int BalanceStreamVersion = 24;
// The sizes of the heading row and the marker column that a new or loaded report gets (the
// report stream keeps none for them).
inline constexpr double HeadingRowHeightMM = 7;
inline constexpr double MarkerColWidthMM = 9;
// The extension of a balance report file.
inline constexpr char16_t BalanceReportExtension[] = u".bpr";
// Why a report cannot keep Password as typed, empty when it can: the stream holds a password
// in Windows-1252 and at most BalancePasswordMaxLength characters; the reason names the first
// character it cannot hold, or the length. SetSettings refuses such a password, naming the
// field: the stream would cut or alter it, and the same text typed on opening would not match.
inline constexpr int BalancePasswordMaxLength = 255;
QString BalancePasswordRefusal(const QString &Password);
// Whether the text typed at a password question opens a report whose password is Stored: the
// text typed as stored, or a text the stream would store as Stored. Reports written before
// such passwords were refused hold them converted ("Łódź" as "?ód?"), and are opened by the
// password as it was set; a "?" typed stays a question mark and matches only a stored one.
bool BalancePasswordMatches(const QString &Typed, const QString &Stored);

// The engine's start: the process-wide object the grid uses (the default cell
// object) and the product's settings (uBalancePanelSettings). The host calls it once at
// start; the column-object unit adds its class registration here.
void InitBalancePanel(TReportType ProductKind = repFiBu);
