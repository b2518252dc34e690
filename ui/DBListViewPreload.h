#pragma once

// The list of the whole system: a report-style table of the rows of a query
// (PreloadQuery). The rows are either copied into the list's own items with formatted
// texts, or (Cached) held in a TDataSetCache and shown through a model that reads the
// cache row by row when a row is painted; the list then holds nothing per row. It sorts by
// a column with a detected column type, keeps a column translation and a display order,
// and turns its column layout into a line of text and back.
//
// Columns are addressed by their index in creation order ("display column"); the header
// may show them in another order (the order array: entry p = the column shown at display
// position p). Rows are addressed by index, 0 = the first row shown.
//
// Loading lets the event loop run (the window repaints, the user can cancel); a second
// Preload while one runs stops the running load and loads once more when it has ended.

#include "foundation/ListCellText.h"
#include "foundation/uDataSetCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class TField;
class TDBListViewPreload;
class TCheckComboBox;
class TfInPlaceLineEdit;
class QHelpEvent;
class QIODevice;
class QMenu;
class QPainter;
class QStandardItemModel;

enum TSortOrder { soAscending, soDescending };
enum TPrinterOrientation { poPortrait, poLandscape, poDefault };
// Column alignments, numbered as stored in the layout strings.
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
// A header order: entry p = index of the column shown at display position p.
using TManyIntegers = std::array<int, 257>;

// The colour (BGR, $F8F8E0) in which host windows paint the rows with an even index.
constexpr quint32 AlternateRowColor = 0xF8F8E0;

// One row of the list. A list that holds its rows (not Cached) keeps one per row; a
// Cached list fills one fetch item for the row asked for, which is valid until the next
// row is fetched. Changing a kept item repaints its row.
class TListItem
{
public:
    TListItem() = default;
    TListItem(const TListItem &) = delete;
    TListItem &operator=(const TListItem &) = delete;

    TDBListViewPreload *Owner() const { return m_owner; }
    // The row index; -1 for an item that belongs to no list.
    int Index() const { return m_index; }

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    const QStringList &SubItems() const { return m_subItems; }
    void SetSubItems(const QStringList &subItems);
    // Subitem i (column i + 1); missing subitems are added as empty texts.
    void SetSubItem(int i, const QString &text);
    void AddSubItem(const QString &text);
    // The text of display column col (0: the caption); empty when there is none.
    QString Text(int col) const;

    qintptr Data() const { return m_data; }
    void SetData(qintptr data) { m_data = data; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int StateIndex() const { return m_stateIndex; }
    void SetStateIndex(int index) { m_stateIndex = index; }
    int OverlayIndex() const { return m_overlayIndex; }
    void SetOverlayIndex(int index) { m_overlayIndex = index; }
    // The tick of the row's check box (lists with Checkboxes that keep their rows).
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);

    bool Selected() const;
    void SetSelected(bool selected);
    bool Focused() const;
    void SetFocused(bool focused);

    // Copies texts, data and image indexes (not the position).
    void Assign(const TListItem &source);

private:
    friend class TDBListViewPreload;
    void changed();

    TDBListViewPreload *m_owner = nullptr;
    int m_index = -1;
    bool m_kept = false; // one of the list's own items (not the fetch item)
    QString m_caption;
    QStringList m_subItems;
    qintptr m_data = 0;
    int m_imageIndex = -1;
    int m_stateIndex = -1;
    int m_overlayIndex = -1;
    bool m_checked = false;
};

// Pictures of one size for the rows (SmallImages), addressed by the rows' image index.
class TImageList
{
public:
    explicit TImageList(int width = 16, int height = 16) : m_width(width), m_height(height) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Scaled to the list's size when it has another; returns the new index.
    int Add(const QPixmap &image);
    // A null pixmap for an index outside the list.
    QPixmap Image(int index) const;

private:
    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};

// One column: caption, width, alignment and a free tag (the field it shows when the list
// uses column tags).
class TListColumn
{
public:
    int Index() const { return m_index; }
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int Width() const;
    void SetWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

private:
    friend class TDBListViewPreload;
    TDBListViewPreload *m_owner = nullptr;
    int m_index = 0;
    QString m_caption;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
    int m_tag = 0;
};

// Stored codes of one column and the texts shown for them.
class TDBListViewPickList
{
public:
    explicit TDBListViewPickList(int column = 0) : Column(column) {}

    // The display column that the list serves.
    int Column = 0;
    // The texts; Codes[i] is the stored code of entry i (0 = none, the entry's index).
    QStringList PickList;
    QList<int> Codes;
    bool Sorted = false;
    // The cell editor's combo box: a fixed list (true) or free text.
    bool DropDownList = true;

    // Copies Column and the entries.
    void Assign(const TDBListViewPickList &source);
    // The first entry equal to value (an empty entry counts as one blank); -1 when none.
    int IndexOf(const QString &value) const;
    // The code of entry i (0 when it has none).
    int Code(int i) const { return i >= 0 && i < Codes.size() ? Codes[i] : 0; }
};

class TDBListViewPickLists
{
public:
    int Count() const { return int(m_items.size()); }
    // A new pick list for the column of the collection's next index.
    TDBListViewPickList &Add();
    TDBListViewPickList &PickListAt(int index) const;
    // The last pick list for the column; nullptr when none.
    TDBListViewPickList *FindByColumn(int column) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TDBListViewPickList>> m_items;
};

// A separate header strip (e.g. the sums under a list) whose sections follow a list's
// columns (BuildLinkedHeaderSections).
class THeaderControl : public QHeaderView
{
    Q_OBJECT

public:
    explicit THeaderControl(QWidget *parent = nullptr);
    ~THeaderControl() override;

    int SectionCount() const;
    void ClearSections();
    void AddSection(int width, const QString &text, Qt::Alignment alignment);
    int SectionWidth(int i) const { return sectionSize(i); }
    void SetSectionWidth(int i, int width) { resizeSection(i, width); }
    QString SectionText(int i) const;
    void SetSectionText(int i, const QString &text);
    Qt::Alignment SectionAlignment(int i) const;

private:
    QStandardItemModel *m_sections;
};

class TDBListViewPreload : public QTableView
{
    Q_OBJECT

public:
    // Events. "sender" is the list; BeforePreloadRec gets the row cache as well when a
    // Cached list loads (nullptr otherwise).
    using TNotifyEvent = std::function<void(TDBListViewPreload &sender)>;
    using TSetParameterEvent = std::function<void(TDBListViewPreload &sender, TDataSet &qry)>;
    using TBeforePreloadRec =
        std::function<bool(TDBListViewPreload &sender, TDataSetCache *cache, TDataSet &dataSet)>;
    using TAfterPreloadRec = std::function<void(TDBListViewPreload &sender, TListItem &item)>;
    using TAfterSort = std::function<void(TDBListViewPreload &sender, int col, TSortOrder sortOrder,
                                          TSortColType sortColType)>;
    using TOnHeaderSized = std::function<void(TDBListViewPreload &sender, int col, int newWidth)>;
    using TOnHeaderDragged = std::function<void(TDBListViewPreload &sender, int col, int order)>;
    using TColumnClick = std::function<void(TDBListViewPreload &sender, int col)>;
    // Printing: the page head or foot (the host may draw into PageRect on the printer's
    // canvas; the head may move PageRect's top down), framed sum lines (SumTexts has one
    // prepared entry per display position; AnotherLine asks for one more line) and group
    // sums (CurItem: the group's last row; true prints the line).
    using TPrintPageHeader =
        std::function<void(TDBListViewPreload &sender, QPainter &aCanvas, QRect &PageRect)>;
    using TPrintSumsEvent =
        std::function<void(TDBListViewPreload &sender, QStringList &SumTexts, bool &AnotherLine)>;
    using TPrintGroupSumsEvent = std::function<bool(
        TDBListViewPreload &sender, QStringList &SumTexts, TListItem *CurItem, bool &AnotherLine)>;
    // After each row written to a spreadsheet; may move the row counter.
    using TExportRowEvent =
        std::function<void(TDBListViewPreload &sender, int Row, int &ExportIndex)>;
    // Keys, mouse and header. Cell coordinates: col is a display position, row a row index.
    using TOnCellClick = std::function<void(TDBListViewPreload &sender, int col, int row)>;
    using TOnSmartCursor =
        std::function<void(TDBListViewPreload &sender, TListItem &item, int x, int y, int &cursor)>;
    using TScrollEvent = std::function<void(TDBListViewPreload &sender, int scrollCode, int pos)>;
    using TSetTooltipText = std::function<void(TDBListViewPreload &sender, QString &text)>;
    // Editing. The cell editor's events get the editor; the row editor's field events get
    // the field's control.
    using TCellEditAllowed = std::function<bool(TDBListViewPreload &sender, int col, int row)>;
    using TCellEditXYChanging = std::function<bool(TDBListViewPreload &sender,
                                                   TCheckComboBox &comboBox, int &col, int &row)>;
    using TCellEditXYChanged =
        std::function<void(TDBListViewPreload &sender, TCheckComboBox &comboBox, int col, int row)>;
    using TCellEditOnChange = TCellEditXYChanged;
    using TBeforeSaveEvent =
        std::function<void(TDBListViewPreload &sender, bool isInserting, bool &wasSaved)>;
    using TOnEditFieldExit = std::function<void(QWidget &sender, int col, QString &value)>;
    using TAfterFieldCreate = std::function<void(QWidget &sender, int col)>;
    // Milliseconds of a steady clock (the type-ahead's pause).
    using TTickSource = std::function<qint64()>;

    explicit TDBListViewPreload(QWidget *parent = nullptr);
    ~TDBListViewPreload() override;

    // --- rows and columns ---
    int ItemsCount() const;
    // The row's item: a kept item, or for Cached lists the fetch item filled for the row;
    // nullptr for an index outside the rows.
    TListItem *Item(int index);
    // A new empty item at the end (or at index); not for Cached lists.
    TListItem *AddNewItem();
    TListItem *InsertNewItem(int index);
    // Rows added between these two become visible together at the end.
    void ItemsBeginUpdate();
    void ItemsEndUpdate();
    // Cached and owner-data lists: the number of rows shown.
    void SetItemsCount(int count);

    int ColumnCount() const;
    TListColumn *Column(int index) const;
    TListColumn *AddColumn();
    // Removes the last column.
    void DeleteLastColumn();

    // --- properties ---
    bool Cached() const;
    // On: creates the cache (owner PreloadQuery) and shows the rows through it; off:
    // empties the cache.
    void SetCached(bool on);
    // On for Cached lists; on by itself: the rows come from OnData (see the top).
    bool OwnerData() const;
    void SetOwnerData(bool on);
    TDataSet *PreloadQuery() const;
    void SetPreloadQuery(TDataSet *query);
    bool PreloadAuto() const;
    void SetPreloadAuto(bool on);
    // Field index whose integer value becomes each row's Data; -99: the record number.
    int UniqueIDCol() const;
    void SetUniqueIDCol(int col);
    int ImageIndexCol() const;
    void SetImageIndexCol(int col);
    int StateIndexCol() const;
    void SetStateIndexCol(int col);
    int OverlayIndexCol() const;
    void SetOverlayIndexCol(int col);
    bool UseColumnTags() const;
    // On (from off): numbers the column tags 0, 1, ... when none has a tag yet.
    void SetUseColumnTags(bool on);
    int SortColumn() const;
    // Sorts by another column, ascending; ignored outside -1 .. column count - 1.
    void SetSortColumn(int col);
    TSortOrder SortOrder() const;
    // A change sorts again.
    void SetSortOrder(TSortOrder order);
    TSortColType SortColType() const;
    void SetSortColType(TSortColType type);
    bool ZeroSuppress() const;
    void SetZeroSuppress(bool on);
    TDBListViewPickLists &PickLists();
    const TDBListViewPickLists &PickLists() const;
    THeaderControl *LinkedHeaderControl() const;
    void SetLinkedHeaderControl(THeaderControl *header);
    int ColWidthMinimum() const;
    void SetColWidthMinimum(int width);
    int ColumnsLocked() const;
    void SetColumnsLocked(int count);
    bool HeaderDragDrop() const;
    // On lets the user move columns in the header; off only stores the value.
    void SetHeaderDragDrop(bool on);
    bool ToolTips() const;
    void SetToolTips(bool on);
    bool HintPermanent() const;
    void SetHintPermanent(bool on);
    bool UseCtrl_CVX() const;
    void SetUseCtrl_CVX(bool on);
    QString Watermark() const;
    void SetWatermark(const QString &text);
    int DataType() const;
    void SetDataType(int value);
    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    bool GridLines() const;
    void SetGridLines(bool on);
    bool ColumnClick() const;
    void SetColumnClick(bool on);
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    QMenu *PopupMenu() const;
    // While PopupDefault is on, the list's own menu stays and menu is not remembered.
    void SetPopupMenu(QMenu *menu);
    // Printing.
    bool WYSIWYG() const;
    void SetWYSIWYG(bool on);
    TPrinterOrientation PrinterOrientation() const;
    void SetPrinterOrientation(TPrinterOrientation orientation);
    double PrinterLineheight() const;
    // Values below 1.0 are stored as 1.0.
    void SetPrinterLineheight(double height);
    bool PrintSelected() const;
    void SetPrintSelected(bool on);
    bool PrintGrouped() const;
    void SetPrintGrouped(bool on);
    int FooterLines() const;
    void SetFooterLines(int lines);
    int TopCounter() const;
    void SetTopCounter(int value);
    // Cell editing.
    bool CellEditEnabled() const;
    void SetCellEditEnabled(bool on);
    int CellEditRow() const;
    void SetCellEditRow(int row);
    int CellEditCol() const;
    void SetCellEditCol(int col);
    bool CellEditModified() const;
    int CellEditPopupWidth() const;
    void SetCellEditPopupWidth(int width);

    // --- state ---
    bool PreloadAbort() const;
    // True asks a running load to stop (at its next record); it does not wait.
    void SetPreloadAbort(bool value);
    bool PreloadAborted() const;
    bool PreloadTerminated() const;
    bool IsPreloading() const;
    void SetIsPreloading(bool value);
    bool IsPrinting() const;
    void SetIsPrinting(bool value);
    bool IsSorted() const;
    // False removes the sort arrow from the header.
    void SetIsSorted(bool value);
    // The row cache; nullptr until Cached is first switched on.
    TDataSetCache *Cache() const;
    int MaxImageIndex() const;
    int MinImageIndex() const;
    bool Modified() const;
    void SetModified(bool value);
    bool HeaderModified() const;
    void SetHeaderModified(bool value);

    // --- events (all unset at construction) ---
    TSetParameterEvent SetParameter;
    TBeforePreloadRec BeforePreloadRec;
    TAfterPreloadRec AfterPreloadRec;
    // Owner-data lists: fills the item (caption, subitems, Data, image) of row
    // item.Index() when the row is shown or read.
    TAfterPreloadRec OnData;
    TAfterPreloadRec BeforeDeleteItem;
    TNotifyEvent OnAfterPreload;
    TAfterSort OnBeforeSort;
    TAfterSort OnAfterSort;
    TOnHeaderSized OnHeaderSized;
    TOnHeaderDragged OnHeaderDragged;
    // When set, a click on a column header only calls it (no sorting).
    TColumnClick OnColumnClick;
    TPrintPageHeader PrintPageHeader;
    TPrintPageHeader PrintPageFooter;
    TPrintSumsEvent OnPrintOldSums;
    TPrintSumsEvent OnPrintSums;
    TPrintGroupSumsEvent OnPrintGroup;
    TExportRowEvent OnExportRow;

    // --- printing, export and exchange formats ---
    // Prints the list on the program's printer (Printer()): page head with the caption
    // (windowTitle) and the column headers, the rows in display order, group sums when
    // PrintGrouped, the host's sum lines, page foot with date, time and page number.
    // While a print runs, a second Print is remembered and runs after it.
    void Print(double Zoom);
    // The list as a spreadsheet, shown to the user (see TListExporter).
    void OLEtoEXCEL(bool SelectedOnly, bool BuildSumFunctions, const QString &Sheetname);
    void OLEtoOOCalcInternal(bool SelectedOnly);
    void CopyToClipboard(bool OnlyColumns);
    // The tab-separated ".dat" file; WriteDatQuery asks for its name first.
    void WriteDAT(const QString &Filename);
    void WriteDatQuery();
    // The item file at the stream's position. Loading replaces the items (not for Cached
    // lists); a damaged file raises EReadError and leaves them as they were. Both clear
    // Modified.
    void SaveItemsToFile(QIODevice &FileStream);
    void LoadItemsFromFile(QIODevice &FileStream);
    // The one-line item text; loading appends (not for Cached lists). A cell holding the
    // separator cannot be saved (EWriteError); a damaged text changes nothing.
    QString SaveItemsToDBdataStr(QChar aSeparator);
    void LoadItemsFromDBdataStr(const QString &data, QChar aSeparator);
    // Kept for the callers; they do nothing.
    void SaveToFile(QIODevice &FileStream);
    void LoadFromFile(QIODevice &FileStream);
    // The list's own context menu (print, to the spreadsheet, the selection to the
    // spreadsheet) instead of the host's PopupMenu.
    bool PopupDefault() const;
    void SetPopupDefault(bool on);
    QMenu *PopupMenuPrivate() const;
    // Keys: Enter and Escape when typed; Insert and Delete (and left Ctrl+V, Ctrl+X with
    // UseCtrl_CVX) when released; a double click.
    TNotifyEvent OnKey_Enter;
    TNotifyEvent OnKey_Escape;
    TNotifyEvent OnKey_Insert;
    TNotifyEvent OnKey_Delete;
    TNotifyEvent OnKey_DblClick;
    // A click on a row's picture (SmallImages); the cursor over it.
    TAfterPreloadRec OnIconClick;
    TOnSmartCursor OnSmartCursor;
    TOnCellClick OnCellClick;
    TOnCellClick OnCellDblClick;
    // While the user drags a column divider; OnHeaderSized when he lets go.
    TOnHeaderSized OnHeaderSizing;
    TScrollEvent OnHScroll;
    // The text of a cell's tooltip (comes in as the last one given).
    TSetTooltipText SetTooltipText;
    // The cell editor.
    TCellEditAllowed CellEditAllowed;
    TCellEditXYChanging CellEditXYChanging;
    TCellEditXYChanging CellEditSave;
    TCellEditXYChanged CellEditXYChanged;
    TCellEditOnChange CellEditOnChange;
    // The row editor.
    TBeforeSaveEvent BeforeSave;
    TOnEditFieldExit OnEditFieldExit;
    TAfterFieldCreate AfterFieldCreate;

    // --- loading (rows of PreloadQuery) ---
    void Preload(bool BuildColumns, bool CalledInMouseMessagehandler = false,
                 bool RefreshOnly = false);
    // Marks the running load as terminated (its finishing steps are skipped) and stops it.
    void PreloadTerminate();
    // Re-reads the record whose UniqueIDCol field equals ID and updates, adds or removes
    // its row; with UpdateOnly a record without a row is left alone. Raises Exception
    // for a missing or unsuitable query or identifier column.
    TListItem *LoadSingleRecord(int ID, bool UpdateOnly);
    // Removes the row whose Data equals ID.
    void EraseSingleRecord(int ID);
    // The text of one field value in a cell (Column is a field index).
    QString FormatCellText(int Column, const QVariant &Value, TField *Field, bool ForEditing);
    // The row (from StartIndex, wrapping with Wrap) whose first value, as text, equals
    // FindString or with Partial contains it; -1 when none. Cached lists only.
    int OwnerDataFind(const QString &FindString, bool Partial, int StartIndex, bool Wrap) const;
    // True while both Shift keys are held and the user confirms the question.
    bool AskAbortPreload();
    // Index of the first pick list for the column; -1 when none.
    int GetPickList(int Column) const;
    // For a valid pick list: Item itself when below its entry count, else the first entry
    // whose code is not 0 and equals Item; -1 when none.
    int GetPickListItem(int APickList, int Item) const;

    // --- cells ---
    // Display column -> field index.
    int TranslateCol(int i, int FieldCount) const;
    void SetColumnType(int Index, TSortColType Value);
    void InvalidateColumnTypeCache();
    void DeleteItem(int index);
    void Clear();
    void AddItem(const TListItem &item);
    void AddItemAt(const TListItem &item, int index);
    QString GetCellText(int Col, int Row) const;
    double GetCellFloat(int Col, int Row) const;
    // One text per column, in column order.
    QStringList GetTexts(int ARow) const;
    void SetCellText(int Col, int Row, const QString &Value);
    QString GetCellTextAtPos(int Pos, int Row) const;
    void SetCellTextAtPos(int Pos, int Row, const QString &Value);
    void SetCellTextByCaption(const QString &Caption, int Row, const QString &Value);
    int ColumnFromCaption(const QString &st) const;
    double ColumnSum(int Col) const;
    // A column of amounts, each in the currency RowCurrency names for its row (a code such
    // as "EUR", compared trimmed and upper-cased): its sum and that currency when every row
    // has the same one (no currency without rows); nullopt when the rows hold more than
    // one, whose amounts do not add up to one total.
    struct TCurrencySum
    {
        double Sum = 0;
        QString Currency;
    };
    std::optional<TCurrencySum>
    ColumnSumInOneCurrency(int Col, const std::function<QString(int Row)> &RowCurrency) const;
    // Col = -2: the largest row Data.
    double ColumnMax(int Col) const;
    bool ColumnIsUniform(int Col, qintptr Marker) const;
    QString GetHeaderCaption(int Col) const;
    int GetColumnWidth(int Col) const;
    void SetColumnWidth(int Col, int Width);
    int GetColumnWidthAtPos(int Pos) const;
    TAlignment GetHeaderAlignment(int Col) const;
    // Sum of the widths of columns 0 .. N - 1.
    int ColumnsWidth(int N) const;
    // The row's Data (its identifier).
    qintptr RowData(int row) const;

    // --- sorting, column types and order ---
    void ReSort();
    void SortCache();
    TSortColType DetectColumnType(int Col);
    int GuessNK(int Col) const;
    int GetOrderArray(TManyIntegers &OrderArray) const;
    int SetOrderArray(const TManyIntegers &OrderArray);
    int SetOrderArrayDefault();
    int ColtoOA(int idx) const;
    int OAtoCol(int idx) const;
    int FindColumnTag(int aTag) const;
    int OrgColToColIndex(int iCol) const { return FindColumnTag(iCol); }
    void Swap(int idxSrc, int idxDst);
    void Move(int idxSrc, int idxDst);
    // Row index of the match, -1 when none.
    int FindSubitem(int StartIndex, int Column, const QString &Value, bool Partial, bool Inclusive,
                    bool Wrap) const;
    int FindText(int StartIndex, const QString &Value, bool Partial, bool Inclusive, bool Wrap,
                 bool CaseSensitive) const;
    int IndexOfSubitems(int SubItem, const QString &Value) const;
    void OptimizeColumnWidths();
    void BuildLinkedHeaderSections(THeaderControl *TargetHeaderControl = nullptr);
    void UpdateHeaderSortImage(int Col);
    // The comparison of two kept items by SortColumn and SortColType.
    int CompareListItems(const TListItem &Item1, const TListItem &Item2) const;

    // --- saved layouts (8-bit texts in the system's code page) ---
    QByteArray BuildSaveString(bool WidthOnly) const;
    // Applies a stored layout (foundation/ListLayout.h). False when there was nothing
    // to apply or the text is damaged (traced): the columns stay as they are.
    bool BuildListview(const QByteArray &SaveString);
    QByteArray BuildSaveStringOrderArray(bool SaveFontSize) const;
    void RestoreOrderArray(const QByteArray &SaveString);

    // --- selection ---
    int SelectedRow() const; // the first selected row, -1 when none
    int SelCount() const;
    bool RowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    int FocusedRow() const;
    void SetFocusedRow(int row);
    void SelectAll();
    void ClearSelection();
    void PushSelection(bool DataIsUnique);
    void PopSelection();
    void RefreshDisplay();

    // --- keys, mouse and header ---
    // The display position of the column under the viewport x-coordinate X; -1 when none.
    int GetColAt(int X) const;
    // The number of rows whose check box is ticked. Not const: an owner-data list fills its
    // fetch item (OnData) for every row it looks at.
    int CheckCount();
    bool Checkboxes() const;
    // Check boxes in front of the rows of a list that keeps its rows.
    void SetCheckboxes(bool on);
    // The scroll position of the rows' area (x and y in pixels).
    QPoint Origin() const;
    const TImageList *SmallImages() const;
    // The pictures of the rows' image indexes (the list does not own them).
    void SetSmallImages(const TImageList *images);
    // The clock of the type-ahead search; empty: the system's steady clock.
    void SetTickSource(TTickSource source);
    // The type-ahead text typed so far (upper case).
    QString SearchString() const;
    bool IsColumnDrag() const;

    // --- editing ---
    // Places the cell editor on (display position ACol, row ARow); RefreshPos only moves
    // an editor already placed along with its cell. Always true.
    virtual bool Edit(int ACol, int ARow, bool RefreshPos);
    // The row editor over the selected row, fields for the columns 0 .. LastField (all for
    // -1). 1 (OK) or 2 (Cancel).
    virtual int Edit(int LastField, bool MayEditAllFields);
    // A copy of the selected row (or an empty row at the end) edited at once; removed
    // again on Cancel.
    int InsertAndEdit(int LastField);
    // Writes the cell editor's changed text into its cell now (through CellEditSave).
    void CellEdit_ForcedSave();
    // The cell editor (nullptr until cell editing was first switched on).
    TCheckComboBox *CellEditor() const;
    // The open row editor; nullptr while none is open.
    TfInPlaceLineEdit *InPlaceLineEdit() const;
    // The text of entry Value of the column's pick list; empty when there is none.
    QString Decode(int Value, int Column) const;
    // Value (an entry text of the column's pick list) becomes its code in decimal. False,
    // with Value unchanged, when the text is no entry.
    bool Encode(QString &Value, int Column) const;
    void FormatColumnAsFloat(int Column, const QString &FormatString);
    void FormatColumnAsInteger(int Column, const QString &FormatString);
    // Cells of the column beginning with "F" or "f" become TagF, all others TagT.
    void SetTags(int Column, const QString &TagF, const QString &TagT);
    // Removes the selected rows (from the row cache as well); BeforeDeleteItem is not
    // told. The number removed.
    int DeleteSelectedRows();
    // The column-order dialog for this list; true when closed with OK.
    bool DlgMoveColumns();

    // The caption for a field name (all upper case: "KONTO_NR" -> "Konto_Nr").
    static QString CaptionFromFieldName(const QString &Name);
    static QString RtfToPlainText(const QString &Text);
    int CanvasTextWidth(const QString &Text) const;
    // the default width of a column showing the field: a sample of its type, at least the caption
    int FieldColumnWidth(const TField &field, const QString &caption) const;

    struct Private;

    struct Input;

protected:
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // keys, mouse, header and scrolling (DBListViewPreloadInput.cpp)
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPrivateMenu();

    friend class TListItem;
    friend class TListColumn;
    friend class TDBListViewModel;
    // DBListViewPreloadInput.cpp
    void setupInput();
    void typeAhead(QChar c, QKeyEvent *event);
    void headerSectionResized(int col, int newSize);
    void headerSectionMoved(int col, int from, int to);
    void headerMouseReleased();
    void horizontalScrolled(int code, bool ended);
    void verticalScrolled();
    bool showToolTip(QHelpEvent *event);
    // DBListViewPreloadEdit.cpp
    bool cellEditGoTo(int &col, int &row);
    void placeCellEditor(int oldCol, int oldRow, bool refreshPos);
    bool cellEditKeyDown(QKeyEvent *event);
    void cellEditDropDown();
    void cellEditFollowRows();
    void writeCellEditText();
    void cellTextChanged(int col, int row, const QString &value);
    int lineEdit(int lastField, bool mayEditAllFields, bool isInserting);
    void lineEditFieldExit(QWidget *control);
    void lineEditComboEnter(QWidget *control);
    // DBListViewPreload.cpp: rows the editing adds and removes without BeforeDeleteItem
    void removeRows(std::vector<int> rows);
    int insertRowCopy(int after);

    std::unique_ptr<Private> d;
    std::unique_ptr<Input> in;
};
