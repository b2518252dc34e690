#pragma once

// THalvoniGrid: the report worksheet of the personnel-cost program as a model without
// widgets. Rows are report lines (a TPersRowObject in the row header's object slot, cell
// (0, r)), columns are report columns (a TPersColObject in the column header's slot, cell
// (c, 0)); every other cell holds a text and a 32-bit frame word:
//
//   bits 0-3 top edge, 4-7 right, 8-11 bottom, 12-15 left, 16 percent suppression,
//   17-31 kept as stored.
//
// An edge value is a line style code in bits 0-1 (0 none, 1 solid, 2 dashed, 3 dotted) and
// a width code in bits 2-3 (pen width twice the code). Neighbouring cells share an edge:
// its effective value is the OR of both sides (GetFrameTop and its siblings).
//
// Row 0 and column 0 are fixed. The view (personnelcost/forms) paints the cells through the
// column objects and keeps the current cell, selection and scroll position here, as one
// value (THalvoniViewState). Every modifying operation sets Changed; the report file clears
// it. What only a window can answer (the column and cell editors) the grid asks its own host
// (IHalvoniGridHost, SetHost), and so the progress display of its long operations; nothing
// of it is process-wide.
//
// While an evaluation runs on the grid (THalvoniEvaluationRun) it reads the group columns,
// their sub-groups, the general filter and the report's settings, and writes the rows. It
// runs in the window's thread and lets others run only where it hands control away
// (THalvoniRunYield: its status texts, its cancel question, its messages, the grid's
// signals); a change asked for there, by a timer, a queued call, a slot or the user, would
// pull the ground from under it. Such a change is refused: every change entry
// (THalvoniGridChange) asks RefusedWhileEvaluating, which says why in the host's status line;
// the grid's operations that change it, down to the writers of single cells, sizes, frames
// and objects, take the token only an open change gives (THalvoniGridWrite).
//
// Ownership of the row and column objects: the slot owns its object. SetRowObject and
// SetColObject take the object as a unique_ptr and free the one the slot held; deleting or
// shrinking away a row or column frees its object; TakeRowObject and TakeColObject hand
// the object back to the caller as a unique_ptr. The grid is also each slotted object's
// QObject parent, but only as the back link the objects navigate by (a column object finds
// its grid, a row object numbers itself among the grid's children): a taken object leaves
// the grid's children, and nothing else ever deletes a slotted object. An object created
// for a slot (with the grid as parent) is held in a unique_ptr until the slot takes it.

#include "personnelcost/report/uHalvoniPanelDefs.h"

#include "platform/CellGrid.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/ProgressSink.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IHvdFilterLists;
class QIODevice;
class TFilterDefList;
class TPersColObject;
class IHalvoniValueSource;
class TPersRowObject;
class IHalvoniGridHost;
class THalvoniGrid;
class THalvoniGridChange;

// The steps the column editor offers and gives back: previous and next column.
enum TNavigationStep : int { nsPrevious = 0x1, nsNext = 0x2 };
using TNavigation = int;

// The view's state of a grid: the current cell, the selection and the scroll position. The
// grid keeps it so that its operations work without a view; the view reads and sets it. An
// undo snapshot carries it whole and gives it back; a report file keeps none of it.
struct THalvoniViewState
{
    // A new grid stands on cell (1, 1), selected alone.
    int Col = 1;
    int Row = 1;
    // -1 in a coordinate: no selection.
    TGridRect Selection{1, 1, 1, 1};
    // The first row and column shown beside the fixed ones.
    int TopRow = 1;
    int LeftCol = 1;

    // The current cell, selected alone.
    void SetCurrentCell(int ACol, int ARow);
    bool operator==(const THalvoniViewState &) const = default;
};

// The right to write the grid, made only by an open change (THalvoniGridChange::Write, see
// there): the grid's operations that change it take it, so an operation outside a change has
// no token to pass and does not compile. The change asks once whether the running evaluation
// refuses it; the operations ask nothing themselves.
class THalvoniGridWrite
{
public:
    THalvoniGridWrite(const THalvoniGridWrite &) = delete;
    THalvoniGridWrite &operator=(const THalvoniGridWrite &) = delete;
    THalvoniGrid &Grid() const { return fGrid; }

private:
    friend class THalvoniGridChange;
    explicit THalvoniGridWrite(THalvoniGrid &Grid) : fGrid(Grid) {}
    THalvoniGrid &fGrid;
};

class THalvoniGrid : public QObject, public ICellGrid
{
    Q_OBJECT

public:
    enum TSingleLineFilter { slfNone, slfNotZero, slfGreaterThan, slfLessThan };
    Q_ENUM(TSingleLineFilter)

private:
    Q_PROPERTY(int ColCount READ ColCount)
    Q_PROPERTY(int RowCount READ RowCount)
    // The counts, the colour, the print scale and the report's settings are read by name only:
    // their setters take a change's token
    Q_PROPERTY(int Color READ Color)
    Q_PROPERTY(int ColorInvalidData READ ColorInvalidData)
    Q_PROPERTY(bool AutoCalc READ AutoCalc)
    Q_PROPERTY(int LevelIndent READ LevelIndent)
    Q_PROPERTY(int HeaderLines READ HeaderLines)
    Q_PROPERTY(int LeftMarginLines READ LeftMarginLines)
    Q_PROPERTY(bool ShowOutline READ ShowOutline)
    Q_PROPERTY(bool SmartCursor READ SmartCursor WRITE SetSmartCursor)
    Q_PROPERTY(bool PrintAccounts READ PrintAccounts)
    Q_PROPERTY(bool PrintNoZero READ PrintNoZero)
    Q_PROPERTY(bool ClipBrdHasData READ ClipBrdHasData)
    Q_PROPERTY(bool Changed READ Changed WRITE SetChanged)
    Q_PROPERTY(TSingleLineFilter SingleLineFilter READ SingleLineFilter)
    Q_PROPERTY(double SingleLineFValue READ SingleLineFValue)
    Q_PROPERTY(double PrintScale READ PrintScale)
    Q_PROPERTY(bool FixWindow READ FixWindow)
    Q_PROPERTY(int ReportPeriod READ ReportPeriod)

public:
    // The empty report: one column-header row and a group column.
    explicit THalvoniGrid(QObject *parent = nullptr);
    ~THalvoniGrid() override;

    // ---- cells ----------------------------------------------------------------------
    int ColCount() const override { return int(fCols.size()); }
    int RowCount() const override { return int(fRows.size()); }
    // The writers of the storage below take the token of an open change (Write).
    // Grows with empty cells; shrinking frees the objects of the rows or columns dropped.
    void SetColCount(const THalvoniGridWrite &Write, int value);
    void SetRowCount(const THalvoniGridWrite &Write, int value);
    int FixedCols() const override { return fFixedCols; }
    int FixedRows() const override { return fFixedRows; }
    void SetFixedCols(int value) { fFixedCols = value; }
    void SetFixedRows(int value) { fFixedRows = value; }
    // Empty outside the grid; writing outside the grid does nothing.
    QString Cells(int ACol, int ARow) const;
    void SetCells(const THalvoniGridWrite &Write, int ACol, int ARow, const QString &text);
    // The raw frame word of a cell (c, r >= 1); 0 outside.
    quint32 FrameWord(int ACol, int ARow) const;
    void SetFrameWord(const THalvoniGridWrite &Write, int ACol, int ARow, quint32 word);
    // Takes the texts and frame words of every cell of the grid Source is the token of (a
    // change of it), a grid of the same size, whose cells are left empty (as this grid's
    // were); Write is the token of a change of this grid. False, and neither grid touched,
    // for a grid of another size.
    bool TakeCells(const THalvoniGridWrite &Write, const THalvoniGridWrite &Source);
    int ColWidths(int ACol) const;
    void SetColWidths(const THalvoniGridWrite &Write, int ACol, int width);
    int RowHeights(int ARow) const;
    void SetRowHeights(const THalvoniGridWrite &Write, int ARow, int height);
    // The view shows the sizes as they are (folded lines have no height).
    int ShownColWidth(int ACol) const override { return ColWidths(ACol); }
    int ShownRowHeight(int ARow) const override { return RowHeights(ARow); }
    int DefaultColWidth() const override { return 64; }
    int DefaultRowHeight() const override { return 24; }
    // Screen resolution for the millimetre sizes and the font scaling of printing.
    int PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(int value) { fPixelsPerInch = value > 0 ? value : 96; }
    // Moves a column or row with its texts, objects, frame words and size; takes the token of
    // an open change.
    void MoveColumn(const THalvoniGridWrite &Write, int FromIndex, int ToIndex);
    void MoveRow(const THalvoniGridWrite &Write, int FromIndex, int ToIndex);

    // ---- the view's state (THalvoniViewState) ------------------------------------------
    const THalvoniViewState &ViewState() const { return fView; }
    void SetViewState(const THalvoniViewState &value) { fView = value; }
    int Col() const override { return fView.Col; }
    int Row() const override { return fView.Row; }
    // Setting the current cell selects it alone.
    void SetCol(int value);
    void SetRow(int value);
    TGridRect Selection() const override { return fView.Selection; }
    void SetSelection(const TGridRect &value) { fView.Selection = value; }
    int TopRow() const override { return fView.TopRow; }
    void SetTopRow(int value) override { fView.TopRow = value; }
    int LeftCol() const override { return fView.LeftCol; }
    void SetLeftCol(int value) override { fView.LeftCol = value; }

    // ---- host ---------------------------------------------------------------------------
    // The host this grid asks (shared: one host may serve several grids); nullptr, or what
    // a host leaves to its base, answers with IHalvoniGridHost's defaults.
    void SetHost(std::shared_ptr<IHalvoniGridHost> Host) { fHost = std::move(Host); }
    IHalvoniGridHost &Host() const;
    // The host's progress display of a long operation of the grid; while an evaluation runs,
    // each of its calls counts as handing control away (THalvoniRunYield).
    std::unique_ptr<Platform::IProgressSink> CreateProgress();

    // ---- the evaluation's run (THalvoniEvaluationRun) ------------------------------------
    // True while an evaluation runs on the grid.
    bool Evaluating() const { return fRun.Depth > 0; }
    // True while an evaluation runs and has handed control away: whoever asks for a change
    // now is not the run.
    bool ChangesRefused() const { return fRun.Depth > 0 && fRun.Yields > 0; }
    // True when the change Operation ("Spalte löschen") is refused now (ChangesRefused): traced
    // and told to the host's status line ("... ist nicht möglich: Die Daten werden gerade
    // aktualisiert."). THalvoniGridChange and the window's command runner ask it.
    bool RefusedWhileEvaluating(QStringView Operation) const;

    // ---- published properties -----------------------------------------------------------
    // The setters of the colours, the print layout (header lines, margin lines, level indent,
    // outline, scale, accounts, zero lines), the automatic calculation, the single-line filter,
    // the fixed window and the report period take the token of an open change; a changed
    // colour, layout, filter, window or period marks the report changed.
    HalvoniPanelDefs::TColor Color() const { return fColor; }
    void SetColor(const THalvoniGridWrite &Write, HalvoniPanelDefs::TColor value);
    HalvoniPanelDefs::TColor ColorInvalidData() const { return fColorInvalidData; }
    void SetColorInvalidData(const THalvoniGridWrite &Write, HalvoniPanelDefs::TColor value);
    bool AutoCalc() const { return fAutoCalc; }
    void SetAutoCalc(const THalvoniGridWrite &, bool value) { fAutoCalc = value; }
    int LevelIndent() const { return fLevelIndent; }
    void SetLevelIndent(const THalvoniGridWrite &Write, int value);
    int HeaderLines() const { return fHeaderLines; }
    void SetHeaderLines(const THalvoniGridWrite &Write, int value);
    int LeftMarginLines() const { return fLeftMarginLines; }
    void SetLeftMarginLines(const THalvoniGridWrite &Write, int value);
    bool ShowOutline() const { return fShowOutline; }
    void SetShowOutline(const THalvoniGridWrite &Write, bool value);
    bool SmartCursor() const { return fSmartCursor; }
    void SetSmartCursor(bool value) { fSmartCursor = value; }
    bool PrintAccounts() const { return fPrintAccounts; }
    void SetPrintAccounts(const THalvoniGridWrite &, bool value) { fPrintAccounts = value; }
    bool PrintNoZero() const { return fPrintNoZero; }
    void SetPrintNoZero(const THalvoniGridWrite &, bool value) { fPrintNoZero = value; }
    bool ClipBrdHasData() const { return !fClipboard.empty(); }
    bool Changed() const { return fChanged; }
    void SetChanged(bool value) { fChanged = value; }
    TSingleLineFilter SingleLineFilter() const { return fSingleLineFilter; }
    void SetSingleLineFilter(const THalvoniGridWrite &Write, TSingleLineFilter value);
    double SingleLineFValue() const { return fSingleLineFValue; }
    void SetSingleLineFValue(const THalvoniGridWrite &Write, double value);
    double PrintScale() const { return fPrintScale; }
    // Kept in 0.5 .. 2.0; a change recomputes the page size. Takes the token of an open change.
    void SetPrintScale(const THalvoniGridWrite &Write, double value);
    // PageWidthPx and PageHeightPx: the paper in screen pixels at the print scale
    // (uHalvoniPrint.cpp); the view is repainted.
    void UpdatePageSize();
    bool FixWindow() const { return fFixWindow; }
    void SetFixWindow(const THalvoniGridWrite &Write, bool value);
    int ReportPeriod() const { return fReportPeriod; }
    void SetReportPeriod(const THalvoniGridWrite &, int value) { fReportPeriod = value; }
    // The report's general filter; the main window's filter grid owns it.
    TFilterDefList *FilterDefinition = nullptr;

    // ---- the report's settings ------------------------------------------------------------
    // Read by the evaluation, the print and the report file; their setters take the token of
    // an open change (the report properties, a new or read report, the print options).
    const QString &ReportTitle() const { return fReportTitle; }
    void SetReportTitle(const THalvoniGridWrite &, const QString &value) { fReportTitle = value; }
    TDateTime ReportDate() const { return fReportDate; }
    void SetReportDate(const THalvoniGridWrite &, TDateTime value) { fReportDate = value; }
    // 0..2, see the report properties
    int DurationBase() const { return fDurationBase; }
    void SetDurationBase(const THalvoniGridWrite &, int value) { fDurationBase = value; }
    int FteBase() const { return fFteBase; }
    void SetFteBase(const THalvoniGridWrite &, int value) { fFteBase = value; }
    bool SuppressNullValues() const { return fSuppressNullValues; }
    void SetSuppressNullValues(const THalvoniGridWrite &, bool value)
    {
        fSuppressNullValues = value;
    }
    bool IgnoreNebenKst() const { return fIgnoreNebenKst; }
    void SetIgnoreNebenKst(const THalvoniGridWrite &, bool value) { fIgnoreNebenKst = value; }
    bool PrintFilename() const { return fPrintFilename; }
    void SetPrintFilename(const THalvoniGridWrite &, bool value) { fPrintFilename = value; }
    bool UseArbeitnehmerBstArk() const { return fUseArbeitnehmerBstArk; }
    void SetUseArbeitnehmerBstArk(const THalvoniGridWrite &, bool value)
    {
        fUseArbeitnehmerBstArk = value;
    }
    // 0 portrait, 1 landscape
    quint8 PrinterOrientation() const { return fPrinterOrientation; }
    void SetPrinterOrientation(const THalvoniGridWrite &, quint8 value)
    {
        fPrinterOrientation = value;
    }
    // 0 euro, 1 German mark
    quint8 Currency() const { return fCurrency; }
    void SetCurrency(const THalvoniGridWrite &, quint8 value) { fCurrency = value; }
    int YearPeriodFrom() const { return fYearPeriodFrom; }
    void SetYearPeriodFrom(const THalvoniGridWrite &, int value) { fYearPeriodFrom = value; }
    int YearPeriodTo() const { return fYearPeriodTo; }
    void SetYearPeriodTo(const THalvoniGridWrite &, int value) { fYearPeriodTo = value; }
    // The margins in mm (SetMargins).
    int MarginTop() const { return fMarginTop; }
    int MarginLeft() const { return fMarginLeft; }
    int MarginBottom() const { return fMarginBottom; }
    int MarginRight() const { return fMarginRight; }
    // 88 bytes kept as stored
    const QByteArray &ColorLimits() const { return fColorLimits; }
    void SetColorLimits(const THalvoniGridWrite &, const QByteArray &value)
    {
        fColorLimits = value;
    }

    // ---- state fields ---------------------------------------------------------------------
    // The numbers of the data columns (not owned); nullptr: the columns show nothing.
    IHalvoniValueSource *ValueSource = nullptr;
    // Where the calculation shows its progress (not owned); nullptr: nowhere.
    Platform::IProgressSink *UpdateProgress = nullptr;
    QString FileName; // not stored in the file
    int FileId = 0;
    int PageWidthPx = 99999;
    int PageHeightPx = 99999;
    // The printer's paper in mm with its orientation applied; the forms layer keeps it
    // current and calls UpdatePageSize.
    QSizeF PrinterPaperMM{210.0, 297.0};
    QByteArray SnapshotStream;
    quint8 LastSnapshotKind = 0;
    TDateTime LastSnapshotTime = 0;
    bool SnapshotsSuspended = true;
    bool PaintingEnabled = true;
    bool ColumnDeletionActive = false;
    bool IsPrinting = false;
    // True while a view shows the grid: long operations then show a progress display.
    bool Visible = false;
    QImage ExpandedImage;
    QImage CollapsedImage;
    QImage SumPreviousImage;
    QImage PropertiesImage;
    QList<QImage> ColumnImages;
    // The grid's internal clipboard of row or column copies, owned here alone: a copy has
    // no parent, so it stays out of the grid's children (and the numbering of the lines).
    std::vector<std::unique_ptr<QObject>> &ClipboardList() { return fClipboard; }

    // ---- accessors ------------------------------------------------------------------------
    // nullptr outside the grid or for an empty slot; sets the object's TheRow. The const
    // reader only reads: the grid keeps TheRow and TheCol current when rows and columns
    // are inserted, deleted or moved.
    TPersRowObject *GetRowObject(int ARow);
    const TPersRowObject *GetRowObject(int ARow) const;
    // The slot takes the object (nullptr empties it) and frees the one it held; the object
    // gets the grid as parent, its TheRow and, with AutoHeight, the row its height. A row
    // outside the grid is a programming error (soft assertion; the object is freed,
    // nothing else changes).
    void SetRowObject(const THalvoniGridWrite &Write, int ARow,
                      std::unique_ptr<TPersRowObject> RowObject);
    // Hands the slot's object to the caller (no longer a child of the grid); nullptr for an
    // empty slot; outside the grid a soft assertion and nullptr.
    std::unique_ptr<TPersRowObject> TakeRowObject(const THalvoniGridWrite &Write, int ARow);
    // As GetRowObject, with TheCol.
    TPersColObject *GetColObject(int ACol);
    const TPersColObject *GetColObject(int ACol) const;
    // As SetRowObject and TakeRowObject, with TheCol.
    void SetColObject(const THalvoniGridWrite &Write, int ACol,
                      std::unique_ptr<TPersColObject> ColObject);
    std::unique_ptr<TPersColObject> TakeColObject(const THalvoniGridWrite &Write, int ACol);
    bool IsColumnObject(int ACol) const;
    // The cell text as a number (German format; a trailing "%" divides by 100); 0 for a
    // text that is no number.
    double GetCellValue(int ACol, int ARow) const;
    int CountColumnsOfClass(const QString &ClassName, int LastCol) const;
    int GetGroupLevel(int ACol) const;
    int LastColumnOfClass(const QString &ClassName) const;
    int GroupColumnOfLevel(int Level) const;
    int FindGroupColumn(const QString &DataFieldName) const;
    int FindOtherColumnByName(int ExceptCol, const QString &Name) const;
    // Header texts of a column: ColumnName in row 0, Headline in row 1.
    void RefreshColumnHeader(const THalvoniGridWrite &Write, int ACol);
    static QString GetVersionText();
    static int GetBuildNumber();

    // ---- report file (uHalvoniReportFile) -------------------------------------------------
    // The filter lists the report file reads and writes (not owned; the filter model's).
    IHvdFilterLists *FilterLists = nullptr;
    // The report as a report file from the stream's position; clears Changed.
    void SaveToFile(QIODevice &Stream);
    // False when the stream cannot be read; raises for a damaged or refused file, which
    // leaves the grid as it was.
    bool LoadFromFile(const THalvoniGridWrite &Write, QIODevice &Stream);
    void SaveUndoSnapshot(quint8 Kind);
    bool HasUndoSnapshot() const { return !SnapshotStream.isEmpty(); }

    // ---- frames -------------------------------------------------------------------------
    int GetFrameTop(int ACol, int ARow) const;
    int GetFrameRight(int ACol, int ARow) const;
    int GetFrameBottom(int ACol, int ARow) const;
    int GetFrameLeft(int ACol, int ARow) const;
    void SetFrameTop(const THalvoniGridWrite &Write, int ACol, int ARow, int Value);
    void SetFrameRight(const THalvoniGridWrite &Write, int ACol, int ARow, int Value);
    void SetFrameBottom(const THalvoniGridWrite &Write, int ACol, int ARow, int Value);
    void SetFrameLeft(const THalvoniGridWrite &Write, int ACol, int ARow, int Value);
    bool IsPercentSuppressed(int ACol, int ARow) const;
    // Which: bit 0 top edges of the top row, 1 left edges of the left column, 2 bottom
    // edges of the bottom row, 3 right edges of the right column, 4 inner horizontal, 5
    // inner vertical lines. True when any examined edge has a value.
    bool GetFrameState(const TGridRect &Rect, int Which, bool &AllSet, bool &AllEqual,
                       int &FirstValue) const;

    // ---- small operations ------------------------------------------------------------------
    // Left, top, right, bottom in mm, each at least 10; takes the token of an open change.
    void SetMargins(const THalvoniGridWrite &Write, const TGridRect &Rect);
    double GetColWidthMM(int ACol) const;
    double GetRowHeightMM(int ARow) const;
    // The sizes in mm take the token of an open change (Write).
    void SetColWidthMM(const THalvoniGridWrite &Write, int ACol, double mm);
    void SetRowHeightMM(const THalvoniGridWrite &Write, int ARow, double mm);
    void SetColumnImages(const QList<QImage> &Images) { ColumnImages = Images; }
    // Visit nothing the program needs: FindAccount gives -1 and Found 0.
    int FindAccount(int Account, int &Found) const;
    bool DeleteAccount(int Account) const;
    bool SelectNextAccount() const;

    // ---- structure ------------------------------------------------------------------------
    // The operations of the structure that change the grid take the token of an open change
    // (Write).
    void AddRow(const THalvoniGridWrite &Write, const QString &PanelName, const QString &Caption,
                bool HasChilds, HalvoniPanelDefs::TRowType PanelType,
                HalvoniPanelDefs::TPanelColAlign ColumnAlign, int PanelLevel);
    int InsertRow(const THalvoniGridWrite &Write, bool Below);
    void DeleteARow(const THalvoniGridWrite &Write, int ARow);
    void DeleteSelectedRows(const THalvoniGridWrite &Write);
    void DeleteAllRows(const THalvoniGridWrite &Write, bool NewHeader);
    // A registered column class (uHalvoniPanelColObjects); -1 and nothing done for another.
    int AddColumn(const THalvoniGridWrite &Write, const QString &ClassName);
    int InsertColumn(const THalvoniGridWrite &Write, const QString &ClassName);
    void DeleteSelectedColumns(const THalvoniGridWrite &Write);
    void DeleteAllColumns(const THalvoniGridWrite &Write, bool NewDefault);
    void DeleteAll(const THalvoniGridWrite &Write);
    int GetInsertPosition(const QString &ClassName) const;
    void MoveSelectedPanel(const THalvoniGridWrite &Write, bool Up);
    void SelectAllPanels(bool Select);
    void SetDistinctColumnName(const THalvoniGridWrite &Write, int ACol);
    // The line operations on the selection take the token of an open change (Write).
    void SetPanelFont(const THalvoniGridWrite &Write, const QFont &Font);
    void SetPanelColor(const THalvoniGridWrite &Write, HalvoniPanelDefs::TColor Color);
    void SetPanelLevel(const THalvoniGridWrite &Write, int Value, bool Relative);
    void SetRowType(const THalvoniGridWrite &Write, HalvoniPanelDefs::TRowType Type);
    void SetPanelShowOn(const THalvoniGridWrite &Write, HalvoniPanelDefs::TAccountType Value);
    void SetColumnAlign(const THalvoniGridWrite &Write, HalvoniPanelDefs::TPanelColAlign Value);
    void SetSumSameLevel(const THalvoniGridWrite &Write, bool Value);
    void SetCaption(const THalvoniGridWrite &Write, const QString &Text);
    // ---- calculation (uHalvoniPanelPasses.cpp) ---------------------------------------------
    // Computes the text of every cell in eleven passes: value lines, plan sums, head and
    // foot sums with person counts, calculation columns, formula columns and their sums,
    // information and percentage columns, automatic line heights. OnlyChanged recomputes
    // only the value cells whose line or column is not Executed. Raises nothing.
    void UpdateGridData(const THalvoniGridWrite &Write, bool OnlyChanged);
    // The employee-information columns of the value and head-sum lines.
    void UpdateInfoColumns(const THalvoniGridWrite &Write);
    // Deletes the value lines (from line 2 on) whose range, plan and difference cells all
    // read as 0; other columns do not keep a line. Nothing with fewer than three rows.
    void DeleteZeroRows(const THalvoniGridWrite &Write);
    // The line format of the group column ACol (font, colour, frames) for the value and sum
    // lines of its level; nothing for another column.
    void ApplyGroupFormat(const THalvoniGridWrite &Write, int ACol);

    // ---- interaction (uHalvoniPanelInteraction.cpp) -----------------------------------------
    // The operations here that change the grid take the token of an open change (Write).
    // The selection from a press at (FromCol, FromRow) dragged to (ToCol, ToRow): all four 0
    // selects every cell, a column header whole columns, a row header whole rows; other cells
    // form no selection. Toggle with a selection present takes an overlapping rectangle out
    // (when a rectangle remains) or joins a separate one (the rectangle holding both). The
    // current cell is kept inside the new selection.
    void ExtendSelection(int FromCol, int FromRow, bool Toggle, int ToRow, int ToCol);
    bool IsWholeColumnSelected(int ACol) const;
    bool IsWholeRowSelected(int ARow) const;
    // Moves a column with its object, texts, frame words and width.
    void MoveColumnTo(const THalvoniGridWrite &Write, int From, int To);
    // Moves the columns Left..Right so that the first lands on Target (Target left of the
    // block) or the last (Target right of it); the selection follows. False for nothing moved.
    bool MoveColumnBlock(const THalvoniGridWrite &Write, int Left, int Right, int Target);
    // The same for the rows Top..Bottom.
    bool MoveRowBlock(const THalvoniGridWrite &Write, int Top, int Bottom, int Target);
    // After the height of ARow changed: every selected row (when ARow is among them) takes
    // it; their row objects keep it with AutoHeight on only at the default height. Sets
    // Changed and fires OnRowHeightChanged.
    void RowHeightsChanged(const THalvoniGridWrite &Write, int ARow);
    // After the width of ACol changed: every selected column (when ACol is among them) takes
    // it. Nothing while ColumnDeletionActive. Fires OnColWidthChanged.
    void ColWidthsChanged(const THalvoniGridWrite &Write, int ACol);

    // Outline folding of a head sum line and of every line of a group column's level.
    void CollapseGroup(const THalvoniGridWrite &Write, int ARow);
    void ExpandGroup(const THalvoniGridWrite &Write, int ARow);
    // False with the message "Bitte setzen Sie den Fokus auf eine Gruppierungsspalte." to the
    // grid's host when ACol is no group column.
    bool CollapseLevel(const THalvoniGridWrite &Write, int ACol);
    bool ExpandLevel(const THalvoniGridWrite &Write, int ACol);
    // Unfolds the outermost folded head sum line that hides ARow; false when it is shown.
    bool RevealRow(const THalvoniGridWrite &Write, int ARow);

    // The nearest sum line (or data line) below or above the current one becomes current.
    bool GotoSumRow(bool Forward);
    bool GotoDataRow(bool Forward);

    // Direction 1 walks left, 2 right from the column next to ACol; -1 when none is editable.
    int FindEditableColumn(int ACol, int Direction) const;
    // Opens the editor of column ACol (through the column object's Edit) at the screen
    // position HeaderPos gives for a column; steps to the previous or next editable column as
    // the editor asks. True when at least one column was changed.
    bool EditColumn(const THalvoniGridWrite &Write, int ACol,
                    const std::function<QPoint(int)> &HeaderPos = {});
    // Edits a cell of a manual line through the column object's EditValue.
    bool EditCell(const THalvoniGridWrite &Write, int ACol, int ARow);

    // Searches Text (case-insensitive) from the current cell: Direction 1 forwards, 0
    // backwards, no wrap-around. The hit becomes the current cell.
    bool Find(const QString &Text, int Direction);

    // The internal clipboard: copies of the selected lines' row objects, or of the column at
    // the selection's left edge (whose texts also go to the system clipboard).
    void CopyToClipboard();
    void PasteFromClipboard(const THalvoniGridWrite &Write);
    void CopyColumnToClipboard();
    void PasteColumnFromClipboard(const THalvoniGridWrite &Write);
    // Every cell of column ACol from row 0 down, each followed by a TAB, then CR LF.
    QString ColumnClipboardText(int ACol) const;

Q_SIGNALS:
    // What the grid's operations changed, told to its view, which repaints everything or
    // one row; a change by a command is told once, when it ends (THalvoniGridChange).
    void Invalidated();
    void RowInvalidated(int ARow);
    // The user resized columns or rows in the view (ColWidthsChanged, RowHeightsChanged).
    void OnColWidthChanged();
    void OnRowHeightChanged();

private:
    struct TGridRow
    {
        std::vector<QString> texts;
        std::vector<quint32> frames; // column 0 unused
        std::unique_ptr<TPersRowObject> object;
        int height = 24;
    };
    struct TGridCol
    {
        std::unique_ptr<TPersColObject> object;
        int width = 64;
    };

    friend class THalvoniGridChange;
    friend class THalvoniEvaluationRun;
    friend class THalvoniRunYield;

    bool inside(int ACol, int ARow) const;
    TGridRow newRow() const;
    // TheRow (TheCol) of the objects from the row (column) First on, after rows (columns)
    // were inserted, deleted or moved.
    void renumberRows(int First);
    void renumberCols(int First);
    // Invalidated and RowInvalidated, unless painting is off or a change is open (which
    // tells once when it ends).
    void invalidate();
    void invalidateRow(int ARow);
    // The body of a report setting's setter: an unchanged value changes nothing; else the
    // member takes the value, the report counts as changed and, with repaint, the grid is
    // repainted.
    template <typename T> void changeSetting(T &member, const T &value, bool repaint = true)
    {
        if (value == member)
            return;
        member = value;
        fChanged = true;
        if (repaint)
            invalidate();
    }
    void setNibble(const THalvoniGridWrite &Write, int ACol, int ARow, int shift, int Value);
    int nibble(int ACol, int ARow, int shift) const;
    // Apply on the row object of each selected line.
    template <typename F> void forSelectedRows(F apply);
    bool foldLevel(const THalvoniGridWrite &Write, int ACol, bool Collapse);
    // The folded sum line ARow a step to the next sum or data line lands on, unfolded inside
    // a change of its own (refused while the evaluation runs, the step taken all the same).
    void expandFound(int ARow);

    std::vector<TGridRow> fRows;
    std::vector<TGridCol> fCols;
    int fFixedCols = 1;
    int fFixedRows = 1;
    THalvoniViewState fView;
    int fChangeDepth = 0; // open THalvoniGridChange scopes
    // THalvoniEvaluationRun and THalvoniRunYield: how many are open
    struct TRunState
    {
        int Depth = 0;
        int Yields = 0;
    };
    TRunState fRun;
    std::shared_ptr<IHalvoniGridHost> fHost;
    int fPixelsPerInch = 96;

    HalvoniPanelDefs::TColor fColor = HalvoniPanelDefs::clWhite;
    HalvoniPanelDefs::TColor fColorInvalidData = HalvoniPanelDefs::clSilver;
    bool fAutoCalc = false;
    int fLevelIndent = 15;
    int fHeaderLines = 0;
    int fLeftMarginLines = 0;
    bool fShowOutline = true;
    bool fSmartCursor = true;
    bool fPrintAccounts = false;
    bool fPrintNoZero = false;
    bool fChanged = false;
    TSingleLineFilter fSingleLineFilter = slfNone;
    double fSingleLineFValue = 0;
    double fPrintScale = 1.0;
    bool fFixWindow = false;
    int fReportPeriod = 0;
    QString fReportTitle;
    TDateTime fReportDate = 0;
    int fDurationBase = 0;
    int fFteBase = 0;
    bool fSuppressNullValues = false;
    bool fIgnoreNebenKst = false;
    bool fPrintFilename = true;
    bool fUseArbeitnehmerBstArk = false;
    quint8 fPrinterOrientation = 0;
    quint8 fCurrency = 0;
    int fYearPeriodFrom = 0;
    int fYearPeriodTo = 0;
    int fMarginTop = 10;
    int fMarginLeft = 10;
    int fMarginBottom = 10;
    int fMarginRight = 10;
    QByteArray fColorLimits;
    std::vector<std::unique_ptr<QObject>> fClipboard;
};

// One change of a grid by a command (a worksheet command, a new, built or loaded report, the
// report properties, an evaluation), the one entry every command opens before it changes
// the grid:
// - while an evaluation runs on the grid and has handed control away, it is refused (false,
//   traced, and said in the host's status line under Operation), whoever opened it: a timer,
//   a queued call, a slot on one of the grid's signals, the user. The command returns then
//   and changes nothing; the run's own writes come through;
// - the view is told once, by the grid's Invalidated when the outermost open change ends
//   (also when an exception leaves it), however many cells, sizes, frames and objects the
//   command wrote; what the grid would tell in between is left out. The writers of single
//   cells, sizes and frames tell nothing themselves, so a command that uses them opens one.
class THalvoniGridChange
{
public:
    THalvoniGridChange(THalvoniGrid &Grid, QStringView Operation);
    ~THalvoniGridChange();
    THalvoniGridChange(const THalvoniGridChange &) = delete;
    THalvoniGridChange &operator=(const THalvoniGridChange &) = delete;
    // False: refused, nothing may be changed.
    explicit operator bool() const { return !fRefused; }
    // The token the grid's changing operations take (a refused change's is a programming
    // error: a soft assertion).
    const THalvoniGridWrite &Write() const;

private:
    THalvoniGrid &fGrid;
    THalvoniGridWrite fWrite;
    bool fRefused;
};

// The evaluation running on a grid, from before it reads the report to after it wrote its
// rows: the grid's Evaluating. Opened by the run alone (RunHalvoniRequest, RunHalvoniReport);
// runs nest.
class THalvoniEvaluationRun
{
public:
    // A run started where control was handed away before (a slot on the grid's Invalidated)
    // counts its own yields from none.
    explicit THalvoniEvaluationRun(THalvoniGrid &Grid)
        : fGrid(Grid), fOuterYields(Grid.fRun.Depth == 0 ? std::exchange(Grid.fRun.Yields, 0) : 0)
    {
        ++fGrid.fRun.Depth;
    }
    ~THalvoniEvaluationRun()
    {
        if (--fGrid.fRun.Depth == 0)
            fGrid.fRun.Yields = fOuterYields;
    }
    THalvoniEvaluationRun(const THalvoniEvaluationRun &) = delete;
    THalvoniEvaluationRun &operator=(const THalvoniEvaluationRun &) = delete;

private:
    THalvoniGrid &fGrid;
    int fOuterYields;
};

// Where a running evaluation hands control away (a status text, its cancel question, a
// message, one of the grid's signals): what runs meanwhile is not the run, and every change
// it asks for is refused. Nothing while no evaluation runs.
class THalvoniRunYield
{
public:
    explicit THalvoniRunYield(THalvoniGrid &Grid) : fGrid(Grid) { ++fGrid.fRun.Yields; }
    ~THalvoniRunYield() { --fGrid.fRun.Yields; }
    THalvoniRunYield(const THalvoniRunYield &) = delete;
    THalvoniRunYield &operator=(const THalvoniRunYield &) = delete;

private:
    THalvoniGrid &fGrid;
};

// A progress display that hands control away to Display (nullptr: none) as a running
// evaluation's yield on Grid: each call is a THalvoniRunYield.
std::unique_ptr<Platform::IProgressSink> HalvoniRunProgress(THalvoniGrid &Grid,
                                                            Platform::IProgressSink *Display);
std::unique_ptr<Platform::IProgressSink>
HalvoniRunProgress(THalvoniGrid &Grid, std::unique_ptr<Platform::IProgressSink> Display);

// The 88 bytes of ColorLimits a new report starts with.
QByteArray DefaultColorLimits();

// What a grid asks of the program that shows it: the column editor and the cell editor are
// windows, which this library has none of, the progress display of a long operation while
// the grid is shown, the messages of the grid's operations and the name of a file it is to
// write (this library shows no dialog). The program's main window implements it for its grid
// (THalvoniGrid::SetHost). A grid without one gets the defaults here: no editor, the
// platform's progress display, messages traced and not shown, no file name.
class IHalvoniGridHost
{
public:
    virtual ~IHalvoniGridHost() = default;
    // The editor dialog of Column at ScreenPos (its header cell on the screen); Navigation
    // says on entry which steps are possible and holds on confirmation the one chosen (0 for
    // OK). True when confirmed. Default: no editor, false.
    virtual bool EditColumn(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation);
    // The cell editor over cell (ACol, ARow) of Grid in the line's Font (nullptr: the
    // editor's own); true when the user accepted Text. Default: cancelled, false.
    virtual bool EditCellText(THalvoniGrid &Grid, int ACol, int ARow, QString &Text,
                              const QFont *Font);
    // The progress display of a long operation on a shown grid (Visible): loading, saving,
    // printing, exporting, emptying. Default: Platform::CreateProgressSink.
    virtual std::unique_ptr<Platform::IProgressSink> CreateProgress();
    // A message of the grid's operations for the user (the German text, Kind its weight:
    // mtError, mtInformation, or mtCustom for a plain note). Default: traced (17 for an
    // error or warning, else 18), nothing shown.
    virtual void ShowMessage(const QString &Text, TMsgDlgType Kind);
    // The name of a file the grid is to write (the native spreadsheet file), asked in a save
    // dialog as Request describes; empty when the user cancelled. Default: nobody asks, empty.
    virtual QString AskSaveFileName(const TFileDialogRequest &Request);
    // A note for the program's status line: why a command is refused now (while the
    // evaluation runs). Default: traced, nothing shown.
    virtual void ShowStatus(const QString &Text);
};
