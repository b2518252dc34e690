// TBalanceGrid: rows and columns (insert, append, delete, move, sort) and the editing
// operations on the selection (row settings, accounts, editors, format painter, clipboard).
//
// Every operation the user can undo asks SaveForUndo once, before it changes anything, with
// the kind that names it; the cell and row writes inside one operation go to the fields
// directly, so one user action stays one undo step. Structural changes run under the busy
// flag that keeps the view's size bookkeeping out of them.
//
// Rows and columns carry their size in millimetres with them wherever they move, so a
// report saved after a move keeps each height and width on its own row and column.

#include "balancepanel/uBalancePanel.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "expression/uVariables.h"
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uPropertyStream.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// A cell text as one clipboard field: a text with a line break or tab goes in double quotes
// with its line breaks as bare line feeds, as the pasting side reads it back.
QString clipboardField(const QString &text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'\t'))
        return text;
    QString field = text;
    field.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\t', u' ');
    return u'"' + field + u'"';
}

// A pasted field as the cell gets it: NUL characters dropped; a field in double quotes
// loses them and its line feeds become CR LF.
QString pastedField(QStringView field)
{
    QString text = field.toString();
    text.remove(QChar(u'\0'));
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2);
        text.replace(u'\n', u"\r\n"_s);
    }
    return text;
}

} // namespace

// ---- current cell and selection --------------------------------------------------------------

void TBalanceViewState::SetCurrentCell(int ACol, int ARow)
{
    Col = ACol;
    Row = ARow;
    Selection = TGridRect{Col, Row, Col, Row};
}

bool TBalanceViewState::SelectionEmpty() const
{
    return Selection.Left < 0 || Selection.Top < 0 || Selection.Right < 0 || Selection.Bottom < 0;
}

bool TBalanceGrid::WholeRowsSelected() const
{
    return !fView.SelectionEmpty() && fView.Selection.Left == 1 &&
           fView.Selection.Right == ColCount() - 1;
}

bool TBalanceGrid::WholeColumnsSelected() const
{
    return !fView.SelectionEmpty() && fView.Selection.Top <= 1 &&
           fView.Selection.Bottom == RowCount() - 1 && fView.Selection.Left > 0;
}

// All data rows of one column, all data columns of one row: what the view's gestures on
// the headings and the marker column ask.
bool TBalanceGrid::IsWholeColumnSelected(int ACol) const
{
    return ACol >= 1 && ACol >= fView.Selection.Left && ACol <= fView.Selection.Right &&
           fView.Selection.Top <= 1 && fView.Selection.Top >= 0 &&
           fView.Selection.Bottom >= RowCount() - 1;
}

bool TBalanceGrid::IsWholeRowSelected(int ARow) const
{
    return ARow >= 1 && ARow >= fView.Selection.Top && ARow <= fView.Selection.Bottom &&
           fView.Selection.Left <= 1 && fView.Selection.Left >= 0 &&
           fView.Selection.Right >= ColCount() - 1;
}

std::pair<int, int> TBalanceGrid::selectedDataRows() const
{
    if (fView.SelectionEmpty())
        return {1, 0};
    return {qMax(fView.Selection.Top, 1), qMin(fView.Selection.Bottom, RowCount() - 1)};
}

void TBalanceGrid::clampCurrentCell()
{
    const auto clampIndex = [](int value, int count) {
        if (count < 2)
            return -1;
        return value >= count ? count - 1 : value;
    };
    fView.Row = clampIndex(fView.Row, RowCount());
    fView.Col = clampIndex(fView.Col, ColCount());
    if (fView.SelectionEmpty())
        return;
    fView.Selection.Right = qMin(fView.Selection.Right, ColCount() - 1);
    fView.Selection.Bottom = qMin(fView.Selection.Bottom, RowCount() - 1);
    if (fView.Selection.Left > fView.Selection.Right ||
        fView.Selection.Top > fView.Selection.Bottom)
        fView.SetCurrentCell(fView.Col, fView.Row);
}

// ---- structural primitives -------------------------------------------------------------------

template <typename F> void TBalanceGrid::writeCell(int ACol, int ARow, F &&write)
{
    if (TCellObject *cell = EditCellObject(ACol, ARow)) {
        write(*cell);
        ReleaseIfDefault(ACol, ARow);
    }
}

void TBalanceGrid::insertEmptyRow(int ARow, double HeightMM)
{
    DropBarMeasures();
    TGridRow row;
    row.cells.resize(size_t(fColCount), nullptr);
    fRows.insert(fRows.begin() + ARow, std::move(row));
    fRowHeightsMM.insert(fRowHeightsMM.begin() + ARow, HeightMM);
}

void TBalanceGrid::removeRow(int ARow)
{
    // what read the row where it stood
    NoteRowsChanged(ARow, ARow);
    DropBarMeasures();
    // the object goes last, when the grid is consistent again (its destructor tells the host)
    std::unique_ptr<TRowObject> object = std::move(fRows[size_t(ARow)].object);
    freeRowCells(fRows[size_t(ARow)]);
    fRows.erase(fRows.begin() + ARow);
    fRowHeightsMM.erase(fRowHeightsMM.begin() + ARow);
    object.reset();
}

void TBalanceGrid::insertEmptyColumn(int ACol, double WidthMM)
{
    DropBarMeasures();
    for (TGridRow &row : fRows) {
        if (!row.texts.empty())
            row.texts.insert(row.texts.begin() + ACol, QString());
        row.cells.insert(row.cells.begin() + ACol, nullptr);
    }
    fColObjects.insert(fColObjects.begin() + ACol, nullptr);
    fColWidthsMM.insert(fColWidthsMM.begin() + ACol, WidthMM);
    ++fColCount;
}

void TBalanceGrid::removeColumn(int ACol)
{
    // what read the column, while it still has its place and name
    if (const TColObject *column = GetColObject(ACol))
        NoteColumnChanged(*column);
    DropBarMeasures();
    std::unique_ptr<TColObjectBase> object = std::move(fColObjects[size_t(ACol)]);
    for (TGridRow &row : fRows) {
        freeCell(row.cells[size_t(ACol)]);
        row.cells.erase(row.cells.begin() + ACol);
        if (!row.texts.empty())
            row.texts.erase(row.texts.begin() + ACol);
    }
    fColObjects.erase(fColObjects.begin() + ACol);
    fColWidthsMM.erase(fColWidthsMM.begin() + ACol);
    --fColCount;
    object.reset();
}

std::unique_ptr<TColObjectBase> TBalanceGrid::createColumnObject(const QString &ClassName)
{
    const TComponentFactory factory = FindComponentClass(ClassName);
    if (!factory)
        throw EInvalidArgument(u"Die Spaltenart \"%1\" ist unbekannt."_s.arg(ClassName));
    // made without a place: a kind that empties its column when made (the manual column) would
    // empty the column that stands there now; the grid gives it its place when it puts it in
    std::unique_ptr<QObject> object(factory(this, -1));
    auto *column = qobject_cast<TColObjectBase *>(object.get());
    if (!column)
        throw EInvalidArgument(u"Die Klasse \"%1\" ist keine Spaltenart."_s.arg(ClassName));
    object.release();
    return std::unique_ptr<TColObjectBase>(column);
}

void TBalanceGrid::MoveRow(int FromIndex, int ToIndex)
{
    if (RefusedWhileCalculating(u"MoveRow"_s))
        return;
    if (FromIndex == ToIndex || FromIndex < 1 || ToIndex < 1 || FromIndex >= RowCount() ||
        ToIndex >= RowCount())
        return;
    const auto rotate = [FromIndex, ToIndex](auto &items) {
        if (FromIndex < ToIndex)
            std::rotate(items.begin() + FromIndex, items.begin() + FromIndex + 1,
                        items.begin() + ToIndex + 1);
        else
            std::rotate(items.begin() + ToIndex, items.begin() + FromIndex,
                        items.begin() + FromIndex + 1);
    };
    // what read the rows where they stood, and what reads them where they stand now
    const TChangeScope scope(*this);
    NoteRowsChanged(qMin(FromIndex, ToIndex), qMax(FromIndex, ToIndex), true);
    DropBarMeasures();
    rotate(fRows);
    rotate(fRowHeightsMM);
    for (int r = qMin(FromIndex, ToIndex); r <= qMax(FromIndex, ToIndex); ++r)
        if (TRowObject *object = GetRowObject(r))
            object->SetTheRow(r);
    noteRowsCame(qMin(FromIndex, ToIndex), qMax(FromIndex, ToIndex), true);
    fChanged = true;
}

void TBalanceGrid::MoveColumn(int FromIndex, int ToIndex)
{
    if (RefusedWhileCalculating(u"MoveColumn"_s))
        return;
    if (FromIndex == ToIndex || FromIndex < 1 || ToIndex < 1 || FromIndex >= ColCount() ||
        ToIndex >= ColCount())
        return;
    const auto rotate = [FromIndex, ToIndex](auto &items) {
        if (FromIndex < ToIndex)
            std::rotate(items.begin() + FromIndex, items.begin() + FromIndex + 1,
                        items.begin() + ToIndex + 1);
        else
            std::rotate(items.begin() + ToIndex, items.begin() + FromIndex,
                        items.begin() + FromIndex + 1);
    };
    // the moved columns and what reads them (a column's values may depend on its place)
    const TChangeScope scope(*this);
    for (int c = qMin(FromIndex, ToIndex); c <= qMax(FromIndex, ToIndex); ++c)
        noteColumnItself(c);
    DropBarMeasures();
    for (TGridRow &row : fRows) {
        if (!row.texts.empty())
            rotate(row.texts);
        rotate(row.cells);
    }
    rotate(fColObjects);
    rotate(fColWidthsMM);
    for (int c = qMin(FromIndex, ToIndex); c <= qMax(FromIndex, ToIndex); ++c)
        (void)GetColObjectBase(c); // sets TheCol
    fChanged = true;
}

// ---- inserting rows --------------------------------------------------------------------------

int TBalanceGrid::InsertRow(bool Below)
{
    if (RefusedWhileCalculating(u"InsertRow"_s))
        return -1;
    const TChangeScope changes(*this);
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingRows);
    SaveForUndo(unInsertRow);
    auto object = std::make_unique<TRowObject>(this);
    int index = RowCount();
    int source = -1;
    if (fView.Row >= 0 && fView.Row < RowCount()) {
        const int current = fView.Row;
        if (const TRowObject *model = GetRowObject(current)) {
            object->SetFont(model->Font());
            object->SetPanelLevel(model->PanelLevel());
            object->SetHeight(model->Height());
            object->SetColor(model->Color());
        }
        index = current != 0 && !Below ? current : current + 1;
        // the current row moves down by one when the new row goes above it
        source = index == current ? current + 1 : current;
    }
    insertEmptyRow(index, PixelsToMM(object->Height()) * GetZoom());
    if (source >= 1) {
        for (int c = 1; c < ColCount(); ++c) {
            const TCellObject &from = *GetCellObject(c, source);
            const quint8 left = from.FrameLeft;
            const quint8 right = from.FrameRight;
            const qint32 barGroup = from.BarGroup();
            writeCell(c, index, [&](TCellObject &cell) {
                cell.FrameLeft = left;
                cell.FrameRight = right;
                cell.SetBarGroup(barGroup);
            });
        }
    }
    SetRowObject(index, std::move(object));
    if (fSettings.HeaderLines >= index)
        ++fSettings.HeaderLines;
    fChanged = true;
    return index;
}

void TBalanceGrid::appendFreshRow()
{
    auto object = std::make_unique<TRowObject>(this);
    insertEmptyRow(RowCount(), PixelsToMM(object->Height()) * GetZoom());
    SetRowObject(RowCount() - 1, std::move(object));
}

TRowObject *TBalanceGrid::AddRow(const QString &PanelName, TRowType PanelType, int PanelLevel,
                                 const QString &Caption, const QString &Accounts,
                                 TPanelColumn ResultColumn, TEvaluationType PanelShowOn,
                                 bool NotSummed, int Unused)
{
    if (RefusedWhileCalculating(u"AddRow"_s))
        return nullptr;
    const TChangeScope changes(*this);
    Q_UNUSED(Unused);
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingRows);
    // a row of that name takes the accounts (every row is looked at, the first one too);
    // the name is compared as a row stores it
    QString name = Trim(PanelName);
    name.replace(u'{', u'(').replace(u'}', u')');
    int found = -1;
    if (!name.isEmpty()) {
        for (int r = 1; r < RowCount() && found < 0; ++r)
            if (const TRowObject *row = GetRowObject(r); row && row->PanelName() == name)
                found = r;
    }
    TRowObject *result = nullptr;
    int resultRow = -1;
    if (found < 0) {
        double height = GetRowHeightMM(RowCount() - 1);
        if (height <= 0)
            height = PixelsToMM(DefaultRowHeight()) * GetZoom();
        fRowHeightsMM[size_t(RowCount() - 1)] = height;
        resultRow = RowCount();
        insertEmptyRow(resultRow, height);
        SetRowObject(resultRow, std::make_unique<TRowObject>(this));
        result = GetRowObject(resultRow);
        result->SetPanelName(name);
        result->SetPanelType(PanelType);
        result->SetSumSameLevel(false);
        QString accounts = Accounts;
        if (PanelType == ptSum && accounts == u"SumSameLevel"_s) {
            result->SetSumSameLevel(true);
            accounts.clear();
        } else if (PanelType == ptManual) {
            SetCells(2, resultRow, accounts);
            accounts.clear();
        }
        result->SetPanelLevel(PanelLevel);
        result->SetCaption(Caption);
        result->SetPanelShowOn(PanelShowOn);
        result->SetAccounts(accounts);
        result->SetResultColumn(ResultColumn);
        result->SetNotSummed(NotSummed);
        fRowHeightsMM[size_t(resultRow)] = PixelsToMM(result->Height()) * GetZoom();
    } else {
        resultRow = found;
        result = GetRowObject(found);
        TRowObject parsed(nullptr);
        parsed.SetPanelType(PanelType);
        parsed.SetPanelShowOn(PanelShowOn);
        parsed.SetAccounts(Accounts);
        result->MergeAccountList(&parsed.AccountList());
    }
    if (PanelType == ptColHeader) {
        for (int c = 1; c < ColCount(); ++c) {
            writeCell(c, resultRow, [](TCellObject &cell) {
                cell.FrameTop = 3;
                cell.FrameBottom = 3;
            });
            if (resultRow > 1)
                writeCell(c, resultRow - 1, [](TCellObject &cell) { cell.FrameBottom = 3; });
            writeCell(c, resultRow + 1, [](TCellObject &cell) { cell.FrameTop = 3; });
        }
    }
    fChanged = true;
    return result;
}

// ---- inserting columns -----------------------------------------------------------------------

int TBalanceGrid::InsertColumn(const QString &ClassName, bool CopySideFrames)
{
    if (RefusedWhileCalculating(u"InsertColumn"_s))
        return -1;
    const TChangeScope changes(*this);
    const bool hasCurrent = fView.Col >= 1 && fView.Col < ColCount();
    const int n = hasCurrent ? fView.Col : ColCount();
    // created first: an unknown class leaves the grid (and the undo list) as it was
    std::unique_ptr<TColObjectBase> object = createColumnObject(ClassName);
    // the snapshot before the busy flag, which keeps the writes inside out of the undo list
    SaveForUndo(unInsertColumn);
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingColumn);
    const int oldRow = fView.Row;
    const TGridRect oldSelection = fView.Selection;
    const bool selectionWasEmpty = fView.SelectionEmpty();
    // the column whose top and bottom edges the new one takes (after the move)
    const int reference = hasCurrent ? n + 1 : n - 1;
    const double width = GetColWidthMM(hasCurrent ? n : n - 1);
    insertEmptyColumn(n, width);
    TColObjectBase *column = object.get();
    SetColObject(n, std::move(object));
    SetCells(n, 0, column->Headline());
    if (reference >= 1) {
        for (int r = 1; r < RowCount(); ++r) {
            const TCellObject &from = *GetCellObject(reference, r);
            const quint8 top = from.FrameTop;
            const quint8 bottom = from.FrameBottom;
            const quint8 left = from.FrameLeft;
            const quint8 right = from.FrameRight;
            writeCell(n, r, [&](TCellObject &cell) {
                cell.FrameTop = top;
                cell.FrameBottom = bottom;
                if (CopySideFrames) {
                    cell.FrameLeft = left;
                    cell.FrameRight = right;
                }
            });
        }
    }
    if (!selectionWasEmpty)
        fView.Selection = TGridRect{oldSelection.Left + 1, oldSelection.Top, oldSelection.Right + 1,
                                    oldSelection.Bottom};
    if (hasCurrent) {
        fView.Col = n + 1;
        fView.Row = oldRow;
    }
    fChanged = true;
    return n;
}

void TBalanceGrid::AddColumn(const QString &ClassName)
{
    if (RefusedWhileCalculating(u"AddColumn"_s))
        return;
    const TChangeScope changes(*this);
    const int n = ColCount();
    std::unique_ptr<TColObjectBase> object = createColumnObject(ClassName);
    SaveForUndo(unInsertColumn);
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingColumn);
    insertEmptyColumn(n, PixelsToMM(DefaultColWidth()) * GetZoom());
    TColObjectBase *column = object.get();
    SetColObject(n, std::move(object));
    SetCells(n, 0, column->Headline());
    fChanged = true;
}

// ---- deleting rows ---------------------------------------------------------------------------

// What refuses a delete is asked before its undo snapshot, so a refused delete leaves the sheet
// and the undo lists as they were.
bool TBalanceGrid::mayDelete(int First, int &Last, int Count, const QString &Operation)
{
    if (RefusedWhileCalculating(Operation))
        return false;
    Last = qMin(Last, Count - 1);
    return First >= 1 && First <= Last;
}

// One row and the selected rows go this one way.
bool TBalanceGrid::deleteRows(int First, int Last, const QString &Operation)
{
    if (!mayDelete(First, Last, RowCount(), Operation))
        return false;
    SaveForUndo(unDelete);
    const TChangeScope scope(*this);
    {
        const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingRows);
        const TBalanceFlagScope noPaint(*this, TBalanceFlag::PaintingEnabled, false);
        // one pass over the rows below (deleting row by row would shift them per row)
        std::vector<int> rows;
        rows.reserve(size_t(Last - First + 1));
        for (int r = First; r <= Last; ++r)
            rows.push_back(r);
        DeleteRowList(std::move(rows));
        // a grid keeps one data row
        if (RowCount() < 2)
            DeleteAllRows();
    }
    fChanged = true;
    return true;
}

void TBalanceGrid::DeleteARow(int ARow)
{
    if (!deleteRows(ARow, ARow, u"DeleteARow"_s))
        return;
    clampCurrentCell();
    Q_EMIT Invalidated();
}

void TBalanceGrid::DeleteSelectedRows()
{
    if (fView.SelectionEmpty())
        return;
    const TGridRect old = fView.Selection;
    const int oldTopRow = fView.TopRow;
    if (!deleteRows(old.Top, old.Bottom, u"DeleteSelectedRows"_s))
        return;
    fView.Row = old.Top < RowCount() ? qMax(old.Top, 1) : RowCount() - 1;
    fView.TopRow = oldTopRow < old.Top ? oldTopRow : fView.Row;
    fView.Col = ColCount() > 1 ? 1 : -1;
    fView.LeftCol = qMax(fView.Col, 1);
    fView.SetCurrentCell(fView.Col, fView.Row);
    Q_EMIT Invalidated();
}

void TBalanceGrid::DeleteAllRows()
{
    if (RefusedWhileCalculating(u"DeleteAllRows"_s))
        return;
    const TChangeScope scope(*this);
    // no row is left to read what goes; the columns' readers are in the columns
    const QScopedValueRollback notesOff(fNotesOff, fNotesOff + 1);
    SaveForUndo(unDelete);
    const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingRows);
    for (int r = RowCount() - 1; r >= 1; --r)
        removeRow(r);
    appendFreshRow();
    const double fixedSize = PixelsToMM(DefaultRowHeight()) * GetZoom();
    for (QString &text : fRows[0].texts)
        text.clear();
    // the columns are still there: their headings come back
    UpdateColHeaders();
    fRowHeightsMM[0] = fixedSize;
    fColWidthsMM[0] = fixedSize;
    fSettings.HeaderLines = 0;
    fView.Row = 1;
    clampCurrentCell();
    fChanged = true;
}

// ---- deleting columns ------------------------------------------------------------------------

// One column and the selected columns go this one way.
bool TBalanceGrid::deleteColumns(int First, int Last, const QString &Operation)
{
    if (!mayDelete(First, Last, ColCount(), Operation))
        return false;
    SaveForUndo(unDelete);
    const TChangeScope scope(*this);
    {
        const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingColumns);
        for (int c = Last; c >= First; --c) {
            removeColumn(c);
            if (fSettings.LeftMarginLines >= c)
                --fSettings.LeftMarginLines;
        }
        // the formulas and percent columns find their columns again by name
        for (int c = 1; c < ColCount(); ++c)
            if (TColObject *column = GetColObject(c))
                column->ColumnRenamed(QString(), QString());
    }
    if (ColCount() < 2)
        DeleteAllColumns();
    clampCurrentCell();
    fChanged = true;
    return true;
}

void TBalanceGrid::DeleteAColumn(int ACol)
{
    deleteColumns(ACol, ACol, u"DeleteAColumn"_s);
}

void TBalanceGrid::DeleteSelectedColumns()
{
    // only whole columns go
    if (!WholeColumnsSelected())
        return;
    deleteColumns(fView.Selection.Left, fView.Selection.Right, u"DeleteSelectedColumns"_s);
}

void TBalanceGrid::DeleteAllColumns()
{
    if (RefusedWhileCalculating(u"DeleteAllColumns"_s))
        return;
    const TChangeScope scope(*this);
    // the new caption column is made first: without the class the grid stays as it is
    std::unique_ptr<TColObjectBase> headline = createColumnObject(u"TColObjHeadline"_s);
    SaveForUndo(unDelete);
    const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingColumns);
    for (int c = ColCount() - 1; c >= 1; --c)
        removeColumn(c);
    insertEmptyColumn(1, PixelsToMM(DefaultColWidth()) * GetZoom());
    TColObjectBase *column = headline.get();
    SetColObject(1, std::move(headline));
    SetCells(1, 0, column->Headline());
    for (int r = 1; r < RowCount(); ++r) {
        SetCells(0, r, QString());
        SetCells(1, r, QString());
    }
    const double fixedSize = PixelsToMM(DefaultRowHeight()) * GetZoom();
    fRowHeightsMM[0] = fixedSize;
    fColWidthsMM[0] = fixedSize;
    fSettings.LeftMarginLines = 0;
    fView.Col = 1;
    clampCurrentCell();
    fChanged = true;
}

void TBalanceGrid::DeleteAll()
{
    if (RefusedWhileCalculating(u"DeleteAll"_s))
        return;
    const TChangeScope scope(*this);
    SaveForUndo(unDelete);
    fView.Col = 1;
    fView.Row = 1;
    fView.Selection = TGridRect{1, 1, 1, 1};
    DeleteAllRows();
    DeleteAllColumns();
    fVariables->Assign(TVariablenList());
    fChanged = false;
}

void TBalanceGrid::DeleteSelection()
{
    if (RefusedWhileCalculating(u"DeleteSelection"_s))
        return;
    const TChangeScope scope(*this);
    if (fView.SelectionEmpty())
        return;
    // the undo snapshot is the deleting routine's: a selection of cells deletes nothing
    const TGridRect old = fView.Selection;
    if (WholeRowsSelected()) {
        DeleteSelectedRows();
        SelectRows(qMin(qMax(old.Top, 1), RowCount() - 1));
    } else if (WholeColumnsSelected()) {
        DeleteSelectedColumns();
        SelectColumns(qMin(old.Right, ColCount() - 1));
    } else {
        fView.Selection =
            TGridRect{qMax(old.Left, 1), qMax(old.Top, 1), qMin(old.Right, ColCount() - 1),
                      qMin(old.Bottom, RowCount() - 1)};
        if (fView.Selection.Left > fView.Selection.Right ||
            fView.Selection.Top > fView.Selection.Bottom)
            fView.Selection = TGridRect{};
    }
}

void TBalanceGrid::ClearCells()
{
    if (RefusedWhileCalculating(u"ClearCells"_s))
        return;
    const TChangeScope scope(*this);
    SaveForUndo(unGeneralChange);
    clearCellData();
    fChanged = true;
    Q_EMIT Invalidated();
}

void TBalanceGrid::SettingsApplied(bool ValuesRead)
{
    UpdateColHeaders();
    fChanged = true;
    if (ValuesRead)
        NoteSheetChanged();
    MarkReadersOutdated();
    Q_EMIT Invalidated();
}

void TBalanceGrid::ResizeColumnByUser(int ACol, double MM)
{
    if (Moving() || Zooming() || Loading() || DeletingColumns() || Calculating() || ACol < 0 ||
        ACol >= ColCount()) {
        Q_EMIT Invalidated();
        return;
    }
    SaveForUndo(unColumnWidth);
    const TGridRect sel = fView.Selection;
    // the resized column's width goes to every selected column when it is one of them
    if (ACol >= sel.Left && ACol <= sel.Right && IsWholeColumnSelected(ACol)) {
        for (int c = sel.Left; c <= sel.Right; ++c)
            SetColWidthMM(c, MM);
    } else {
        SetColWidthMM(ACol, MM);
    }
    fChanged = true;
    Q_EMIT OnColWidthChanged();
    Q_EMIT Invalidated();
}

void TBalanceGrid::ResizeRowByUser(int ARow, int Pixels)
{
    if (Moving() || Zooming() || Loading() || InsertingRows() || DeletingRows() || Calculating() ||
        ARow < 0 || ARow >= RowCount()) {
        Q_EMIT Invalidated();
        return;
    }
    SaveForUndo(unRowHeight);
    const double mm = PixelsToMM(Pixels);
    const auto apply = [&](int r) {
        SetRowHeightMM(r, mm);
        if (TRowObject *row = GetRowObject(r)) {
            row->SetHeight(Pixels);
            row->SetAutoHeight(Pixels == DefaultRowHeight());
        }
    };
    const TGridRect sel = fView.Selection;
    if (ARow >= sel.Top && ARow <= sel.Bottom && IsWholeRowSelected(ARow)) {
        for (int r = sel.Top; r <= sel.Bottom; ++r)
            if (GetRowObject(r))
                apply(r);
    } else {
        apply(ARow);
    }
    fChanged = true;
    Q_EMIT OnRowHeightChanged();
    Q_EMIT Invalidated();
}

void TBalanceGrid::ClearSelectedCells()
{
    if (RefusedWhileCalculating(u"ClearSelectedCells"_s) || fView.SelectionEmpty())
        return;
    const TGridRect sel = fView.Selection;
    const int top = qMax(sel.Top, 1);
    const int bottom = qMin(sel.Bottom, RowCount() - 1);
    const int left = qMax(sel.Left, 1);
    const int right = qMin(sel.Right, ColCount() - 1);
    if (top > bottom || left > right)
        return;
    if (top == 1 && left == 1 && bottom == RowCount() - 1 && right == ColCount() - 1) {
        ClearCells();
        return;
    }
    const TChangeScope changes(*this);
    SaveForUndo(unSetCellObject);
    for (int c = left; c <= right; ++c) {
        const bool captions = qobject_cast<TColObjHeadline *>(GetColObject(c)) != nullptr;
        for (int r = top; r <= bottom; ++r) {
            TRowObject *row = GetRowObject(r);
            // a caption cell shows the row's caption: that is what goes
            if (captions && row)
                row->SetCaption(QString());
            SetCells(c, r, QString());
            // the cell keeps its format; its value goes
            if (HasCellObject(c, r)) {
                if (TCellObject *cell = EditCellObject(c, r)) {
                    cell->HasValue = false;
                    cell->Value = 0;
                    ReleaseIfDefault(c, r);
                }
            }
            if (row)
                row->SetExecuted(false);
        }
    }
    // the sums and formulas over the cleared rows no longer show what the rows hold
    NoteRowsChanged(top, bottom);
    fChanged = true;
    Q_EMIT Invalidated();
}

bool TBalanceGrid::MoveSelectedColumns(bool Left)
{
    if (RefusedWhileCalculating(u"MoveSelectedColumns"_s) || !WholeColumnsSelected())
        return false;
    const TGridRect sel = fView.Selection;
    const int left = qMax(sel.Left, 1);
    const int right = qMin(sel.Right, ColCount() - 1);
    if (Left ? left <= 1 : right >= ColCount() - 1)
        return false;
    const TChangeScope changes(*this);
    SaveForUndo(unMoveSelectedPanel);
    // the neighbour goes to the other side of the block
    if (Left)
        MoveColumn(left - 1, right);
    else
        MoveColumn(right + 1, left);
    const int step = Left ? -1 : 1;
    // the formulas refer to the columns by name: they resolve their references again
    for (int c = 1; c < ColCount(); ++c)
        if (TColObject *column = GetColObject(c))
            column->ColumnRenamed(QString(), QString());
    SelectColumns(left + step, right + step);
    SetSelection(TGridRect{left + step, sel.Top, right + step, sel.Bottom});
    fChanged = true;
    Q_EMIT Invalidated();
    return true;
}

void TBalanceGrid::clearCellData()
{
    for (int r = 1; r < RowCount(); ++r) {
        for (int c = 1; c < ColCount(); ++c) {
            SetCells(c, r, QString());
            SetCellValue(c, r, 0);
        }
        if (TRowObject *row = GetRowObject(r))
            row->SetExecuted(false);
    }
    for (int c = 1; c < ColCount(); ++c)
        if (TColObject *column = GetColObject(c))
            column->SetExecuted(false);
}

TBalanceGrid::TCellData TBalanceGrid::eraseCellData()
{
    // emptied for the file and filled again: no change of the sheet
    const QScopedValueRollback notesOff(fNotesOff, fNotesOff + 1);
    TCellData data;
    const int rows = RowCount();
    const int cols = ColCount();
    data.Texts.resize(size_t(rows));
    data.Values.reserve(size_t(qMax(rows - 1, 0)) * size_t(qMax(cols - 1, 0)));
    data.RowsExecuted.resize(size_t(rows));
    data.ColsExecuted.resize(size_t(cols));
    for (int r = 1; r < rows; ++r) {
        data.Texts[size_t(r)] = fRows[size_t(r)].texts;
        for (int c = 1; c < cols; ++c) {
            const TCellObject *cell = cellSlot(c, r);
            data.Values.push_back(
                cell ? TCellData::TValue{cell->Value, cell->HasValue, true, cell->TextShowsValue()}
                     : TCellData::TValue{});
        }
        if (const TRowObject *row = GetRowObject(r))
            data.RowsExecuted[size_t(r)] = row->Executed();
    }
    for (int c = 1; c < cols; ++c)
        if (const TColObject *column = GetColObject(c))
            data.ColsExecuted[size_t(c)] = column->Executed();
    clearCellData();
    return data;
}

void TBalanceGrid::restoreCellData(const TCellData &Data)
{
    const QScopedValueRollback notesOff(fNotesOff, fNotesOff + 1);
    const int rows = RowCount();
    const int cols = ColCount();
    DropBarMeasures();
    size_t i = 0;
    for (int r = 1; r < rows; ++r) {
        fRows[size_t(r)].texts = Data.Texts[size_t(r)];
        for (int c = 1; c < cols; ++c) {
            const TCellData::TValue &v = Data.Values[i++];
            if (!v.HadObject) {
                // clearing gave the cell an object of its own
                FreeCellObject(c, r);
            } else if (TCellObject *cell = cellSlot(c, r)) {
                cell->Value = v.Value;
                cell->HasValue = v.HasValue;
                cell->fTextShowsValue = v.TextShowsValue;
            }
        }
        if (TRowObject *row = GetRowObject(r))
            row->SetExecuted(Data.RowsExecuted[size_t(r)]);
    }
    for (int c = 1; c < cols; ++c)
        if (TColObject *column = GetColObject(c))
            column->SetExecuted(Data.ColsExecuted[size_t(c)]);
}

// ---- moving and sorting rows -----------------------------------------------------------------

void TBalanceGrid::MoveSelectedPanel(bool Up)
{
    if (RefusedWhileCalculating(u"MoveSelectedPanel"_s))
        return;
    const TChangeScope scope(*this);
    if (fView.SelectionEmpty())
        return;
    const TBalanceFlagScope busy(*this, TBalanceFlag::Moving);
    // the fixed row never moves: a selection from row 0 moves from row 1
    const int top = qMax(fView.Selection.Top, 1);
    const int bottom = qMin(fView.Selection.Bottom, RowCount() - 1);
    if (Up && top > 1) {
        SaveForUndo(unMoveSelectedPanel);
        MoveRow(top - 1, bottom);
    } else if (!Up && bottom >= 1 && bottom < RowCount() - 1) {
        SaveForUndo(unMoveSelectedPanel);
        MoveRow(bottom + 1, top);
    } else {
        Beep();
        return;
    }
    const int step = Up ? -1 : 1;
    fView.Selection.Top = top + step;
    fView.Selection.Bottom = bottom + step;
    if (fView.Row >= 1)
        fView.Row += step;
    fChanged = true;
    Q_EMIT Invalidated();
}

void TBalanceGrid::SwapRows(int A, int B)
{
    if (RefusedWhileCalculating(u"SwapRows"_s))
        return;
    if (A == B || A < 1 || B < 1 || A >= RowCount() || B >= RowCount())
        return;
    const TChangeScope scope(*this);
    NoteRowsChanged(qMin(A, B), qMax(A, B), true);
    DropBarMeasures();
    std::swap(fRows[size_t(A)], fRows[size_t(B)]);
    std::swap(fRowHeightsMM[size_t(A)], fRowHeightsMM[size_t(B)]);
    for (int r : {A, B})
        if (TRowObject *object = GetRowObject(r)) {
            if (object->AutoHeight())
                fRowHeightsMM[size_t(r)] = PixelsToMM(object->Height()) * GetZoom();
        }
    noteRowsCame(qMin(A, B), qMax(A, B), true);
    fChanged = true;
}

void TBalanceGrid::SortRows(int ACol, int ARow, bool Colourize, int Order)
{
    if (RefusedWhileCalculating(u"SortRows"_s))
        return;
    const TChangeScope scope(*this);
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return;
    SaveForUndo(unSort);
    // the block: neighbouring balance rows of Row's level
    int first = ARow;
    int last = ARow;
    if (const TRowObject *row = GetRowObject(ARow)) {
        const int level = row->PanelLevel();
        const auto belongs = [this, level](int r) {
            const TRowObject *other = GetRowObject(r);
            return other && other->PanelLevel() == level && IsBalanceRowType(other->PanelType());
        };
        while (first > 1 && belongs(first - 1))
            --first;
        while (last < RowCount() - 1 && belongs(last + 1))
            ++last;
    }
    if (first == last) {
        const auto [top, bottom] = selectedDataRows();
        first = top;
        last = bottom;
    }
    if (first < 1 || last <= first)
        return;

    const bool byCaption = qobject_cast<TColObjHeadline *>(GetColObject(ACol)) != nullptr;
    const size_t count = size_t(last - first + 1);
    TBalanceProgress progress(*this, TBalanceProgressKind::Sort);
    progress.Start(int(count) - 1, u"Sortiervorgang"_s);
    std::vector<QString> captions(byCaption ? count : 0);
    std::vector<double> values(byCaption ? 0 : count);
    for (size_t i = 0; i < count; ++i) {
        const int r = first + int(i);
        if (byCaption) {
            const TRowObject *row = GetRowObject(r);
            captions[i] = row ? row->CaptionWithVariables().toUpper() : QString();
        } else {
            values[i] = GetCellValue(ACol, r);
        }
    }
    // a value that is no number sorts below every number: a total order, so the sort is
    // well defined
    const auto less = [&](size_t a, size_t b) {
        if (byCaption)
            return captions[a] < captions[b];
        const bool nanA = std::isnan(values[a]);
        const bool nanB = std::isnan(values[b]);
        if (nanA || nanB)
            return nanA && !nanB;
        return values[a] < values[b];
    };
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    bool descending = Order == 2;
    if (Order == 0)
        descending = std::is_sorted(order.begin(), order.end(), less);
    // stable, as the pairwise exchange of neighbours that the order is defined by
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);

    bool moved = false;
    for (size_t i = 0; i < count; ++i)
        moved = moved || order[i] != i;
    if (moved) {
        DropBarMeasures();
        std::vector<TGridRow> rows;
        std::vector<double> heights;
        rows.reserve(count);
        heights.reserve(count);
        for (size_t i : order) {
            rows.push_back(std::move(fRows[size_t(first) + i]));
            heights.push_back(fRowHeightsMM[size_t(first) + i]);
        }
        for (size_t i = 0; i < count; ++i) {
            fRows[size_t(first) + i] = std::move(rows[i]);
            fRowHeightsMM[size_t(first) + i] = heights[i];
            (void)GetRowObject(first + int(i)); // sets TheRow
        }
        fChanged = true;
    }
    progress.MoveTo(int(count) - 1);
    progress.Finish();

    if (Colourize && !byCaption) {
        const double reference = GetCellValue(ACol, descending ? first : last);
        for (int r = first; r <= last; ++r)
            if (TRowObject *row = GetRowObject(r))
                row->SetColor(TrafficLightColor(GetCellValue(ACol, r), reference));
        fChanged = true;
    }
    Q_EMIT Invalidated();
}

TColor TBalanceGrid::TrafficLightColor(double Value, double Reference) const
{
    // a damaged file may carry any count: the block holds ten levels
    const TTrafficLights &lights = fSettings.TrafficLights;
    const int n = qBound(1, lights.Count, int(lights.Levels.size()));
    double reference = lights.Relative ? Reference : 100;
    if (reference == 0)
        reference = 1;
    const double percent = Value / reference * 100;
    for (int k = 1; k < n; ++k)
        if (double(lights.Levels[size_t(k)].Threshold) < percent)
            return lights.Levels[size_t(k - 1)].Color;
    return lights.Levels[size_t(n - 1)].Color;
}

// ---- row settings on the selection -----------------------------------------------------------

void TBalanceGrid::applyToSelectedRows(const std::function<void(TRowObject &, int)> &Apply,
                                       bool EvenWithoutSelection)
{
    if ((fView.SelectionEmpty() && !EvenWithoutSelection) ||
        RefusedWhileCalculating(u"SetRowProperties"_s))
        return;
    SaveForUndo(unSetProperties);
    const auto [top, bottom] = selectedDataRows();
    for (int r = top; r <= bottom; ++r) {
        TRowObject *row = GetRowObject(r);
        if (!row)
            continue;
        Apply(*row, r);
        Q_EMIT RowInvalidated(r);
        fChanged = true;
    }
}

void TBalanceGrid::SetPanelFont(const QFont &Font)
{
    applyToSelectedRows(
        [this, &Font](TRowObject &row, int r) {
            row.SetFont(Font);
            if (row.AutoHeight())
                fRowHeightsMM[size_t(r)] = PixelsToMM(row.Height()) * GetZoom();
        },
        true);
    Q_EMIT Invalidated();
}

void TBalanceGrid::SetPanelColor(TColor Color)
{
    if (fView.SelectionEmpty() || RefusedWhileCalculating(u"SetPanelColor"_s))
        return;
    if (WholeRowsSelected() && fView.Selection.Bottom > 0) {
        applyToSelectedRows([this, Color](TRowObject &row, int r) {
            row.SetColor(Color);
            for (int c = 1; c < ColCount(); ++c)
                writeCell(c, r, [](TCellObject &cell) { cell.BackColor = clWhite; });
        });
        return;
    }
    SaveForUndo(unSetProperties);
    const auto [top, bottom] = selectedDataRows();
    const int left = qMax(fView.Selection.Left, 1);
    const int right = qMin(fView.Selection.Right, ColCount() - 1);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c)
            writeCell(c, r, [Color](TCellObject &cell) { cell.BackColor = Color; });
        Q_EMIT RowInvalidated(r);
    }
    fChanged = true;
}

void TBalanceGrid::SetPanelLevel(int Value, bool Relative)
{
    applyToSelectedRows([Value, Relative](TRowObject &row, int) {
        row.SetPanelLevel(Relative ? qMax(row.PanelLevel() + Value, 0) : Value);
    });
}

void TBalanceGrid::SetRowType(TRowType Value)
{
    applyToSelectedRows([Value](TRowObject &row, int) { row.SetPanelType(Value); });
}

void TBalanceGrid::SetPanelShowOn(TEvaluationType Value)
{
    applyToSelectedRows([Value](TRowObject &row, int) {
        if (row.PanelShowOn() != Value)
            row.SetPanelShowOn(Value);
    });
}

void TBalanceGrid::SetResultColumn(TPanelColumn Value)
{
    applyToSelectedRows([Value](TRowObject &row, int) { row.SetResultColumn(Value); });
}

void TBalanceGrid::SetSumSameLevel(bool Value)
{
    applyToSelectedRows([Value](TRowObject &row, int) {
        if (row.PanelType() == ptSum)
            row.SetSumSameLevel(Value);
    });
}

void TBalanceGrid::SetCaption(const QString &Text)
{
    applyToSelectedRows([&Text](TRowObject &row, int) { row.SetCaption(Text); });
}

void TBalanceGrid::SetAccounts(const QString &Text)
{
    applyToSelectedRows([&Text](TRowObject &row, int) { row.SetAccounts(Text); });
}

// ---- accounts --------------------------------------------------------------------------------

int TBalanceGrid::FindAccount(int Company, int Account, int &Count)
{
    Count = 0;
    int first = -1;
    for (int r = 1; r < RowCount(); ++r) {
        const TRowObject *row = GetRowObject(r);
        if (!row || !IsLedgerAccountRowType(row->PanelType()))
            continue;
        TEvaluationType evalType = atNever;
        if (row->AccountList().ContainsAccount(Company, Account, evalType) > 0) {
            ++Count;
            if (first < 0)
                first = r;
        }
    }
    return first;
}

void TBalanceGrid::DeleteAccount(int Company, int Account)
{
    if (RefusedWhileCalculating(u"DeleteAccount"_s))
        return;
    const TChangeScope changes(*this);
    SaveForUndo(unSetProperties);
    for (int r = 1; r < RowCount(); ++r) {
        TRowObject *row = GetRowObject(r);
        if (!row || !IsLedgerAccountRowType(row->PanelType()))
            continue;
        const bool removed = row->AccountList().DeleteAccount(Company, Account);
        if (removed) {
            // the text is what a report stores: it follows the list, so the account stays
            // removed after saving
            row->SetAccounts(row->AccountList().BuildAccountString());
        }
        row->SetExecuted(!removed);
    }
    fChanged = true;
    Q_EMIT Invalidated();
}

std::vector<TBalanceGrid::TAccountRangeInRow> TBalanceGrid::AccountRangesToDelete(int Company,
                                                                                  int Account)
{
    // the same look-up as DeleteAccount, so that the list names what goes
    std::vector<TAccountRangeInRow> ranges;
    for (int r = 1; r < RowCount(); ++r) {
        TRowObject *row = GetRowObject(r);
        if (!row || !IsLedgerAccountRowType(row->PanelType()))
            continue;
        const TAccountList &list = row->AccountList();
        const int index = list.FindAccount(Company, Account);
        if (index < 0)
            continue;
        const TAccountListItem &range = *list.Items(index);
        ranges.push_back({r, range.CompanyNumber, range.AccountFrom, range.AccountTo});
    }
    return ranges;
}

void TBalanceGrid::SelectNextAccount(int Company, int Account)
{
    const auto holds = [&](int r) {
        const TRowObject *row = GetRowObject(r);
        TEvaluationType evalType = atNever;
        return row && IsBalanceRowType(row->PanelType()) &&
               row->AccountList().ContainsAccount(Company, Account, evalType) > 0;
    };
    const int current = qBound(0, fView.Row, RowCount() - 1);
    int found = -1;
    for (int r = current + 1; r < RowCount() && found < 0; ++r)
        if (holds(r))
            found = r;
    for (int r = 1; r <= current && found < 0; ++r)
        if (holds(r))
            found = r;
    if (found < 0)
        return;
    SelectRows(found);
    MakeVisible();
}

void TBalanceGrid::SelectNextAccountColumn(int Company, int Account)
{
    const auto holds = [&](int c) {
        const TColObject *column = GetColObject(c);
        TEvaluationType evalType = atNever;
        return column && column->AccountList().ContainsAccount(Company, Account, evalType) > 0;
    };
    const int current = qBound(0, fView.Col, ColCount() - 1);
    int found = -1;
    for (int c = current + 1; c < ColCount() && found < 0; ++c)
        if (holds(c))
            found = c;
    for (int c = 1; c <= current && found < 0; ++c)
        if (holds(c))
            found = c;
    if (found >= 0)
        SelectColumns(found);
}

// ---- selection -------------------------------------------------------------------------------

void TBalanceGrid::SelectRows(int A, int B)
{
    if (A < 0 && B < 0)
        return;
    if (B < 0)
        B = A;
    if (A < 0)
        A = B;
    fView.Selection = TGridRect{1, qMin(A, B), ColCount() - 1, qMax(A, B)};
    fView.Col = 1;
    fView.Row = fView.Selection.Top;
}

void TBalanceGrid::SelectColumns(int A, int B)
{
    if (A < 0 && B < 0)
        return;
    if (B < 0)
        B = A;
    if (A < 0)
        A = B;
    fView.Selection = TGridRect{qMin(A, B), 1, qMax(A, B), RowCount() - 1};
    fView.Col = fView.Selection.Left;
    fView.Row = 1;
}

void TBalanceGrid::SelectAllPanels(bool All)
{
    fView.Selection = All ? TGridRect{1, 1, ColCount() - 1, RowCount() - 1} : TGridRect{};
}

int TBalanceGrid::FindRowObject(const TRowObject *RowObject)
{
    if (!RowObject)
        return -1;
    for (int r = 1; r < RowCount(); ++r)
        if (fRows[size_t(r)].object.get() == RowObject)
            return r;
    return -1;
}

bool TBalanceGrid::ExpandableRowsSelected()
{
    const auto [top, bottom] = selectedDataRows();
    for (int r = top; r <= bottom; ++r)
        if (const TRowObject *row = GetRowObject(r); row && IsExpandableRowType(row->PanelType()))
            return true;
    return false;
}

bool TBalanceGrid::ExpandedRowsSelected()
{
    const auto [top, bottom] = selectedDataRows();
    for (int r = top; r <= bottom; ++r)
        if (const TRowObject *row = GetRowObject(r);
            row && (row->Expanded() || IsGeneratedRowType(row->PanelType())))
            return true;
    return false;
}

void TBalanceGrid::MakeVisible()
{
    if (fView.Row < fView.TopRow)
        fView.TopRow = qMax(1, fView.Row - fView.VisibleRowCount / 2);
    else if (fView.Row >= fView.TopRow + fView.VisibleRowCount)
        fView.TopRow = fView.Row < 4 ? 1 : fView.Row - 3;
}

void TBalanceGrid::UnfoldAllRows()
{
    for (int r = 1; r < RowCount(); ++r)
        if (TRowObject *row = GetRowObject(r); row && row->Folded())
            row->SetFolded(false);
    Q_EMIT Invalidated();
}

bool TBalanceGrid::GetFrameState(const TGridRect &Rect, int Edges, int &FirstCode, bool &Uniform,
                                 bool &AllSet) const
{
    FirstCode = 0;
    if (Rect.Left == -1 || Rect.Top == -1 || Rect.Right == -1 || Rect.Bottom == -1)
        return false;
    int orCodes = 0;
    int andCodes = 0xFFFF;
    const auto visit = [&](int code) {
        orCodes |= code;
        andCodes &= code;
        if (FirstCode == 0 && code != 0)
            FirstCode = code;
    };
    if (Edges & 0x1)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            visit(GetFrameTop(c, Rect.Top));
    if (Edges & 0x4)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            visit(GetFrameBottom(c, Rect.Bottom));
    if (Edges & 0x2)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            visit(GetFrameLeft(Rect.Left, r));
    if (Edges & 0x8)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            visit(GetFrameRight(Rect.Right, r));
    // inner edges: a range of one column (one row) has none, so not all of them are set
    if (Edges & 0x20) {
        if (Rect.Left >= Rect.Right)
            andCodes = 0;
        for (int c = Rect.Left; c < Rect.Right; ++c)
            for (int r = Rect.Top; r <= Rect.Bottom; ++r)
                visit(GetFrameRight(c, r));
    }
    if (Edges & 0x10) {
        if (Rect.Top >= Rect.Bottom)
            andCodes = 0;
        for (int r = Rect.Top; r < Rect.Bottom; ++r)
            for (int c = Rect.Left; c <= Rect.Right; ++c)
                visit(GetFrameBottom(c, r));
    }
    AllSet = andCodes != 0;
    Uniform = orCodes == andCodes;
    return FirstCode != 0;
}

// ---- editors ---------------------------------------------------------------------------------

void TBalanceGrid::EditRow(int ARow)
{
    if (RefusedWhileCalculating(u"EditRow"_s))
        return;
    const TChangeScope changes(*this);
    // a cancelled dialog leaves neither an undo step nor a change
    TBalancePendingUndo undo(*this, unSetProperties);
    int row = ARow;
    int lastEdited = ARow;
    int previous = 0;
    int result = 0;
    do {
        TRowObject *object = row > 0 && row < RowCount() ? GetRowObject(row) : nullptr;
        if (!object)
            break;
        const std::optional<int> answer = Host().EditRow(*object, row);
        if (!answer)
            return; // no editor: nothing happens
        result = *answer;
        // the editor may have replaced or removed rows: look again
        object = row < RowCount() ? GetRowObject(row) : nullptr;
        if (result >= 0 && result <= 2) {
            undo.Commit();
            fChanged = true;
            Q_EMIT RowInvalidated(row);
            if (object && object->AutoHeight() && row < RowCount())
                fRowHeightsMM[size_t(row)] = PixelsToMM(object->Height()) * GetZoom();
        }
        if (result == 4)
            result = previous; // a row without editor is passed over
        else
            lastEdited = row;
        previous = result;
        if (result == 1)
            row = row + 1 < RowCount() ? row + 1 : lastEdited;
        else if (result == 2)
            row = row >= 2 ? row - 1 : lastEdited;
        SelectRows(row);
        MakeVisible();
    } while (result == 1 || result == 2);
}

void TBalanceGrid::EditColumn(int ACol)
{
    if (RefusedWhileCalculating(u"EditColumn"_s))
        return;
    const TChangeScope changes(*this);
    if (ACol < 1 || ACol >= ColCount())
        return;
    TColObject *column = GetColObject(ACol);
    if (!column)
        return;
    // a cancelled dialog leaves neither an undo step nor a change
    TBalancePendingUndo undo(*this, unSetProperties);
    const std::optional<bool> confirmed = Host().EditColumn(*column, ACol);
    if (!confirmed)
        return; // no editor: nothing happens
    if (*confirmed) {
        undo.Commit();
        fChanged = true;
    }
    if (TColObjectBase *object = GetColObjectBase(ACol))
        SetCells(ACol, 0, object->Headline());
    Q_EMIT Invalidated();
}

void TBalanceGrid::EditCell(int ACol, int ARow, const QString &Typed)
{
    if (RefusedWhileCalculating(u"EditCell"_s))
        return;
    if (!MayEdit() || !isDataCell(ACol, ARow))
        return;
    TColObject *column = GetColObject(ACol);
    if (!column || !GetRowObject(ARow))
        return;
    SaveForUndo(unEditCell);
    const TChangeScope scope(*this);
    fCellEditTyped = Typed;
    const auto forget = qScopeGuard([this] { fCellEditTyped.clear(); });
    if (column->EditCell(ACol, ARow))
        fChanged = true;
    if (TColObjectBase *object = GetColObjectBase(ACol))
        SetCells(ACol, 0, object->Headline());
    Q_EMIT RowInvalidated(ARow);
}

// ---- format painter --------------------------------------------------------------------------

void TBalanceGrid::BeginCopyFormat(QObject *Button)
{
    fView.CopyFormatCol = fView.Col;
    fView.CopyFormatRow = fView.Row;
    fCopyFormatButton = Button;
    Q_EMIT Invalidated();
}

void TBalanceGrid::EndCopyFormat()
{
    fView.CopyFormatCol = -1;
    fView.CopyFormatRow = -1;
    if (fCopyFormatButton)
        fCopyFormatButton->setProperty("checked", false);
    fCopyFormatButton = nullptr;
    Q_EMIT Invalidated();
}

void TBalanceGrid::ApplyCopyFormat()
{
    const TRowObject *source = GetRowObject(fView.CopyFormatRow);
    if (source && !fView.SelectionEmpty()) {
        SaveForUndo(unFormatCell);
        const QFont font = source->Font();
        const TColor color = source->Color();
        const int height = source->Height();
        const bool autoHeight = source->AutoHeight();
        const auto alignment = source->Alignment();
        const double heightMM = GetRowHeightMM(fView.CopyFormatRow);
        const auto [top, bottom] = selectedDataRows();
        for (int r = top; r <= bottom; ++r) {
            TRowObject *row = GetRowObject(r);
            if (!row)
                continue;
            row->SetFont(font);
            row->SetColor(color);
            row->SetHeight(height);
            row->SetAutoHeight(autoHeight);
            row->SetAlignment(alignment);
            fRowHeightsMM[size_t(r)] = heightMM;
        }
        fChanged = true;
    }
    EndCopyFormat();
}

// ---- clipboard -------------------------------------------------------------------------------

void TBalanceGrid::CopyToClipboard()
{
    fClipboard.Start(1);
    if (fView.SelectionEmpty())
        return;
    const TGridRect sel = fView.Selection;
    if (WholeRowsSelected()) {
        fClipboard.Start(2);
        const auto [top, bottom] = selectedDataRows();
        for (int r = top; r <= bottom; ++r) {
            const TRowObject *row = GetRowObject(r);
            if (!row)
                continue;
            // copies know no grid: nothing they are told reaches the sheet
            auto copy = std::make_unique<TRowObject>(nullptr);
            copy->Assign(*row);
            fClipboard.Add(std::move(copy));
        }
    } else if (WholeColumnsSelected()) {
        fClipboard.Start(3);
        for (int c = qMax(sel.Left, 1); c <= qMin(sel.Right, ColCount() - 1); ++c) {
            TColObject *column = GetColObject(c);
            if (!column)
                continue;
            const TComponentFactory factory =
                FindComponentClass(QString::fromLatin1(column->metaObject()->className()));
            if (!factory)
                continue;
            std::unique_ptr<QObject> object(factory(nullptr, -1));
            auto *copy = qobject_cast<TColObject *>(object.get());
            if (!copy)
                continue;
            copy->Assign(*column);
            copy->SetDefaultWidth(MMToPixels(GetColWidthMM(c)));
            fClipboard.Add(std::move(object));
        }
    }
    QString text;
    for (int r = qMax(sel.Top, 0); r <= qMin(sel.Bottom, RowCount() - 1); ++r) {
        for (int c = qMax(sel.Left, 0); c <= qMin(sel.Right, ColCount() - 1); ++c) {
            text += clipboardField(Cells(c, r));
            text += u'\t';
        }
        text += u"\r\n"_s;
    }
    Platform::SetClipboardText(text);
}

void TBalanceGrid::CutToClipboard()
{
    if (RefusedWhileCalculating(u"CutToClipboard"_s))
        return;
    const TChangeScope changes(*this);
    CopyToClipboard();
    DeleteSelection();
}

void TBalanceGrid::PasteFromClipboard()
{
    if (RefusedWhileCalculating(u"PasteFromClipboard"_s))
        return;
    const TChangeScope changes(*this);
    if (!fClipboard.HasData())
        return;
    const std::vector<std::unique_ptr<QObject>> &items = fClipboard.Items();
    if (fClipboard.Kind() == 2) {
        const bool append = fView.Row < 0 || fView.Row >= RowCount();
        int first = -1;
        int inserted = 0;
        const auto insertCopy = [&](const QObject *item) {
            const auto *copy = qobject_cast<const TRowObject *>(item);
            if (!copy)
                return;
            const int r = InsertRow(false);
            TRowObject *row = GetRowObject(r);
            row->Assign(*copy);
            fRowHeightsMM[size_t(r)] = PixelsToMM(row->Height()) * GetZoom();
            // appended rows follow each other; rows inserted above the current row stand
            // before the ones inserted earlier
            if (first < 0 || !append)
                first = r;
            ++inserted;
        };
        if (append)
            for (const auto &item : items)
                insertCopy(item.get());
        else
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                insertCopy(it->get());
        if (inserted > 0)
            SelectRows(first, first + inserted - 1);
    } else if (fClipboard.Kind() == 3) {
        // one snapshot for all pasted columns
        SaveForUndo(unInsertColumn);
        const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingColumn);
        const bool selectionWasEmpty = fView.SelectionEmpty();
        int first = -1;
        int last = -1;
        for (const auto &item : items) {
            const auto *copy = qobject_cast<const TColObject *>(item.get());
            if (!copy)
                continue;
            const int c = InsertColumn(QString::fromLatin1(copy->metaObject()->className()), false);
            TColObject *column = GetColObject(c);
            column->Assign(*copy);
            fColWidthsMM[size_t(c)] = PixelsToMM(copy->DefaultWidth());
            SetCells(c, 0, column->Headline());
            if (selectionWasEmpty)
                fView.Selection = TGridRect{};
            first = first < 0 ? c : qMin(first, c);
            last = qMax(last, c);
        }
        if (first >= 0)
            SelectColumns(first, last);
    }
    Q_EMIT Invalidated();
}

void TBalanceGrid::PasteFromClipboardCells()
{
    QString text;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        text = QGuiApplication::clipboard()->text();
    PasteCellTexts(text);
}

void TBalanceGrid::PasteCellTexts(const QString &Text)
{
    if (RefusedWhileCalculating(u"PasteCellTexts"_s))
        return;
    const TChangeScope scope(*this);
    const int startCol = fView.Col;
    const int startRow = fView.Row;
    if (!isDataCell(startCol, startRow) || Text.isEmpty())
        return;
    bool snapshotTaken = false;
    QString refused; // the first number refused
    const QStringView all(Text);
    const qsizetype length = all.size();
    qsizetype pos = 0;
    // one pass over the text: lines below the grid end it, fields right of it are skipped
    for (int r = startRow; r < RowCount(); ++r) {
        qsizetype lineEnd = all.indexOf(u"\r\n", pos);
        if (lineEnd < 0)
            lineEnd = length;
        const QStringView line = all.sliced(pos, lineEnd - pos);
        qsizetype fieldStart = 0;
        for (int c = startCol; c < ColCount(); ++c) {
            const qsizetype tab = line.indexOf(u'\t', fieldStart);
            const QStringView raw =
                tab < 0 ? line.sliced(fieldStart) : line.sliced(fieldStart, tab - fieldStart);
            const QString field = raw.isEmpty() ? QString() : pastedField(raw);
            if (!field.isEmpty()) {
                TColObject *column = GetColObject(c);
                TRowObject *row = GetRowObject(r);
                const bool caption = qobject_cast<TColObjHeadline *>(column) != nullptr;
                const bool manual = (row && row->PanelType() == ptManual) ||
                                    qobject_cast<TColObjManual *>(column) != nullptr;
                if (caption || manual) {
                    if (!snapshotTaken) {
                        SaveForUndo(unEditCell);
                        snapshotTaken = true;
                    }
                    if (caption) {
                        if (row) {
                            row->SetCaption(field);
                            if (row->AutoHeight())
                                fRowHeightsMM[size_t(r)] = PixelsToMM(row->Height()) * GetZoom();
                        }
                        SetCells(c, r, field);
                    } else {
                        double value = 0;
                        const bool number = TryParseFloat(field, value);
                        if (number && !AmountInRange(value)) {
                            // beyond what an amount may be: the cell stays as it was
                            if (refused.isEmpty())
                                refused = ColumnAmountRangeMessage(column);
                        } else if (number) {
                            SetCellValue(c, r, value);
                            SetCells(c, r, FormatValue(*GetCellObject(c, r), field));
                        } else {
                            // no number: the text stays, the cell holds no value
                            SetCellValue(c, r, std::numeric_limits<double>::quiet_NaN());
                            SetCells(c, r, field);
                        }
                    }
                }
            }
            if (tab < 0)
                break;
            fieldStart = tab + 1;
        }
        if (lineEnd >= length)
            break;
        pos = lineEnd + 2;
    }
    if (snapshotTaken) {
        fChanged = true;
        Q_EMIT Invalidated();
    }
    if (!refused.isEmpty())
        throw Exception(refused);
}
