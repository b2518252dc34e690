// TBalanceGrid: rows and columns (insert, append, delete, move, sort) and the editing
// operations on the selection (row settings, accounts, editors, format painter, clipboard).
//
// Every operation opens a change scope (TBalanceChangeScope) with the undo kind that names
// it and writes through its change: refused while a calculation runs, one undo snapshot at
// its first write, so one user action stays one undo step; the operations it calls write
// under the same scope. Structural changes run under the busy flag that keeps the view's size
// bookkeeping out of them.
//
// Rows and columns carry their size in millimetres with them wherever they move, so a
// report saved after a move keeps each height and width on its own row and column.

#include "balancepanel/uBalancePanel.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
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

template <typename F>
void TBalanceGrid::writeCell(const TBalanceChange &Change, int ACol, int ARow, F &&write)
{
    if (TCellObject *cell = EditCellObject(Change, ACol, ARow)) {
        write(*cell);
        ReleaseIfDefault(Change, ACol, ARow);
    }
}

void TBalanceGrid::insertEmptyRow(const TBalanceChange &Change, int ARow, double HeightMM)
{
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    TGridRow row;
    row.cells.resize(size_t(sheet.ColCount));
    sheet.Rows.insert(sheet.Rows.begin() + ARow, std::move(row));
    sheet.RowHeightsMM.insert(sheet.RowHeightsMM.begin() + ARow, HeightMM);
}

void TBalanceGrid::removeRow(const TBalanceChange &Change, int ARow)
{
    // what read the row where it stood
    NoteRowsChanged(ARow, ARow);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    // the object goes last, when the grid is consistent again (its destructor tells the host)
    std::unique_ptr<TRowObject> object = std::move(sheet.Rows[size_t(ARow)].object);
    freeRowCells(sheet, sheet.Rows[size_t(ARow)]);
    sheet.Rows.erase(sheet.Rows.begin() + ARow);
    sheet.RowHeightsMM.erase(sheet.RowHeightsMM.begin() + ARow);
    object.reset();
}

void TBalanceGrid::insertEmptyColumn(const TBalanceChange &Change, int ACol, double WidthMM)
{
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    for (TGridRow &row : sheet.Rows) {
        if (!row.texts.empty())
            row.texts.insert(row.texts.begin() + ACol, QString());
        row.cells.insert(row.cells.begin() + ACol, TCellSlot());
    }
    sheet.ColObjects.insert(sheet.ColObjects.begin() + ACol, nullptr);
    sheet.ColWidthsMM.insert(sheet.ColWidthsMM.begin() + ACol, WidthMM);
    ++sheet.ColCount;
}

void TBalanceGrid::removeColumn(const TBalanceChange &Change, int ACol)
{
    // what read the column, while it still has its place and name
    if (const TColObject *column = GetColObject(ACol))
        NoteColumnChanged(*column);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    std::unique_ptr<TColObjectBase> object = std::move(sheet.ColObjects[size_t(ACol)]);
    for (TGridRow &row : sheet.Rows) {
        freeCell(sheet, row.cells[size_t(ACol)]);
        row.cells.erase(row.cells.begin() + ACol);
        if (!row.texts.empty())
            row.texts.erase(row.texts.begin() + ACol);
    }
    sheet.ColObjects.erase(sheet.ColObjects.begin() + ACol);
    sheet.ColWidthsMM.erase(sheet.ColWidthsMM.begin() + ACol);
    --sheet.ColCount;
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

namespace {

// The item at FromIndex moved to ToIndex, those between one place towards FromIndex.
template <typename V> void rotateOne(V &items, int FromIndex, int ToIndex)
{
    if (FromIndex < ToIndex)
        std::rotate(items.begin() + FromIndex, items.begin() + FromIndex + 1,
                    items.begin() + ToIndex + 1);
    else
        std::rotate(items.begin() + ToIndex, items.begin() + FromIndex,
                    items.begin() + FromIndex + 1);
}

} // namespace

void TBalanceGrid::MoveRow(int FromIndex, int ToIndex)
{
    if (const TBalanceChangeScope change(*this, u"MoveRow"); change)
        moveRow(change.Change(), FromIndex, ToIndex);
}

void TBalanceGrid::moveRow(const TBalanceChange &Change, int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 1 || ToIndex < 1 || FromIndex >= RowCount() ||
        ToIndex >= RowCount())
        return;
    // what read the rows where they stood, and what reads them where they stand now
    NoteRowsChanged(qMin(FromIndex, ToIndex), qMax(FromIndex, ToIndex), true);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    rotateOne(sheet.Rows, FromIndex, ToIndex);
    rotateOne(sheet.RowHeightsMM, FromIndex, ToIndex);
    for (int r = qMin(FromIndex, ToIndex); r <= qMax(FromIndex, ToIndex); ++r)
        (void)GetRowObject(r); // sets TheRow
    noteRowsCame(qMin(FromIndex, ToIndex), qMax(FromIndex, ToIndex), true);
}

void TBalanceGrid::MoveColumn(int FromIndex, int ToIndex)
{
    if (const TBalanceChangeScope change(*this, u"MoveColumn"); change)
        moveColumn(change.Change(), FromIndex, ToIndex);
}

void TBalanceGrid::moveColumn(const TBalanceChange &Change, int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 1 || ToIndex < 1 || FromIndex >= ColCount() ||
        ToIndex >= ColCount())
        return;
    // the moved columns and what reads them (a column's values may depend on its place)
    for (int c = qMin(FromIndex, ToIndex); c <= qMax(FromIndex, ToIndex); ++c)
        noteColumnItself(c);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    for (TGridRow &row : sheet.Rows) {
        if (!row.texts.empty())
            rotateOne(row.texts, FromIndex, ToIndex);
        rotateOne(row.cells, FromIndex, ToIndex);
    }
    rotateOne(sheet.ColObjects, FromIndex, ToIndex);
    rotateOne(sheet.ColWidthsMM, FromIndex, ToIndex);
    for (int c = qMin(FromIndex, ToIndex); c <= qMax(FromIndex, ToIndex); ++c)
        (void)GetColObjectBase(c); // sets TheCol
}

void TBalanceGrid::DragColumns(int First, int Last, int To)
{
    const int count = Last - First + 1;
    if (First < 1 || count < 1 || Last >= ColCount() || To < 1 || To + count > ColCount() ||
        To == First)
        return;
    const TBalanceChangeScope change(*this, u"Spalten verschieben", unDrag);
    if (!change)
        return;
    {
        const TBalanceFlagScope moving(*this, TBalanceFlag::Moving);
        // one place at a time, as the class library moves columns
        if (To < First)
            for (int i = 0; i < count; ++i)
                moveColumn(change.Change(), First + i, To + i);
        else
            for (int i = count - 1; i >= 0; --i)
                moveColumn(change.Change(), First + i, To + i);
    }
    // the formulas refer to the columns by name: they resolve their references again
    for (int c = 1; c < ColCount(); ++c)
        if (TColObject *column = GetColObject(c))
            column->ColumnRenamed(QString(), QString());
    fView.Selection = TGridRect{To, 1, To + count - 1, RowCount() - 1};
}

void TBalanceGrid::DragRows(int First, int Last, int To)
{
    const int count = Last - First + 1;
    if (First < 1 || count < 1 || Last >= RowCount() || To < 1 || To + count > RowCount() ||
        To == First)
        return;
    const TBalanceChangeScope change(*this, u"Zeilen verschieben", unDrag);
    if (!change)
        return;
    {
        const TBalanceFlagScope moving(*this, TBalanceFlag::Moving);
        if (To < First)
            for (int i = 0; i < count; ++i)
                moveRow(change.Change(), First + i, To + i);
        else
            for (int i = count - 1; i >= 0; --i)
                moveRow(change.Change(), First + i, To + i);
    }
    fView.Selection = TGridRect{1, To, ColCount() - 1, To + count - 1};
}

// ---- inserting rows --------------------------------------------------------------------------

int TBalanceGrid::InsertRow(bool Below)
{
    const TBalanceChangeScope change(*this, u"InsertRow", unInsertRow);
    return change ? insertRow(change.Change(), Below) : -1;
}

int TBalanceGrid::insertRow(const TBalanceChange &Change, bool Below)
{
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingRows);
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
    insertEmptyRow(Change, index, PixelsToMM(object->Height()) * GetZoom());
    if (source >= 1) {
        for (int c = 1; c < ColCount(); ++c) {
            const TCellObject &from = *GetCellObject(c, source);
            const quint8 left = from.FrameLeft;
            const quint8 right = from.FrameRight;
            const qint32 barGroup = from.BarGroup();
            writeCell(Change, c, index, [&](TCellObject &cell) {
                cell.FrameLeft = left;
                cell.FrameRight = right;
                cell.SetBarGroup(barGroup);
            });
        }
    }
    SetRowObject(Change, index, std::move(object));
    if (Settings().HeaderLines >= index)
        ++fSheet.Edit(Change).Settings.HeaderLines;
    return index;
}

void TBalanceGrid::appendFreshRow(const TBalanceChange &Change)
{
    auto object = std::make_unique<TRowObject>(this);
    insertEmptyRow(Change, RowCount(), PixelsToMM(object->Height()) * GetZoom());
    SetRowObject(Change, RowCount() - 1, std::move(object));
}

TRowObject *TBalanceGrid::AddRow(const QString &PanelName, TRowType PanelType, int PanelLevel,
                                 const QString &Caption, const QString &Accounts,
                                 TPanelColumn ResultColumn, TEvaluationType PanelShowOn,
                                 bool NotSummed, int Unused)
{
    Q_UNUSED(Unused);
    const TBalanceChangeScope change(*this, u"AddRow");
    if (!change)
        return nullptr;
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
        setRowHeightMM(change.Change(), RowCount() - 1, height);
        resultRow = RowCount();
        insertEmptyRow(change.Change(), resultRow, height);
        SetRowObject(change.Change(), resultRow, std::make_unique<TRowObject>(this));
        result = GetRowObject(resultRow);
        result->SetPanelName(name);
        result->SetPanelType(PanelType);
        result->SetSumSameLevel(false);
        QString accounts = Accounts;
        if (PanelType == ptSum && accounts == u"SumSameLevel"_s) {
            result->SetSumSameLevel(true);
            accounts.clear();
        } else if (PanelType == ptManual) {
            SetCells(change.Change(), 2, resultRow, accounts);
            accounts.clear();
        }
        result->SetPanelLevel(PanelLevel);
        result->SetCaption(Caption);
        result->SetPanelShowOn(PanelShowOn);
        result->SetAccounts(accounts);
        result->SetResultColumn(ResultColumn);
        result->SetNotSummed(NotSummed);
        setRowHeightMM(change.Change(), resultRow, PixelsToMM(result->Height()) * GetZoom());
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
            writeCell(change.Change(), c, resultRow, [](TCellObject &cell) {
                cell.FrameTop = 3;
                cell.FrameBottom = 3;
            });
            if (resultRow > 1)
                writeCell(change.Change(), c, resultRow - 1,
                          [](TCellObject &cell) { cell.FrameBottom = 3; });
            writeCell(change.Change(), c, resultRow + 1,
                      [](TCellObject &cell) { cell.FrameTop = 3; });
        }
    }
    return result;
}

// ---- inserting columns -----------------------------------------------------------------------

int TBalanceGrid::InsertColumn(const QString &ClassName, bool CopySideFrames)
{
    const TBalanceChangeScope change(*this, u"InsertColumn", unInsertColumn);
    if (!change)
        return -1;
    // created first: an unknown class leaves the grid (and the undo list) as it was
    return insertColumn(change.Change(), createColumnObject(ClassName), CopySideFrames);
}

int TBalanceGrid::insertColumn(const TBalanceChange &Change, std::unique_ptr<TColObjectBase> Object,
                               bool CopySideFrames)
{
    const bool hasCurrent = fView.Col >= 1 && fView.Col < ColCount();
    const int n = hasCurrent ? fView.Col : ColCount();
    // the undo snapshot of the sheet before it; the busy flag keeps the view's sizes out
    Change.Writing();
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingColumn);
    const int oldRow = fView.Row;
    const TGridRect oldSelection = fView.Selection;
    const bool selectionWasEmpty = fView.SelectionEmpty();
    // the column whose top and bottom edges the new one takes (after the move)
    const int reference = hasCurrent ? n + 1 : n - 1;
    const double width = GetColWidthMM(hasCurrent ? n : n - 1);
    insertEmptyColumn(Change, n, width);
    TColObjectBase *column = Object.get();
    SetColObject(Change, n, std::move(Object));
    SetCells(Change, n, 0, column->Headline());
    if (reference >= 1) {
        for (int r = 1; r < RowCount(); ++r) {
            const TCellObject &from = *GetCellObject(reference, r);
            const quint8 top = from.FrameTop;
            const quint8 bottom = from.FrameBottom;
            const quint8 left = from.FrameLeft;
            const quint8 right = from.FrameRight;
            writeCell(Change, n, r, [&](TCellObject &cell) {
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
    return n;
}

void TBalanceGrid::AddColumn(const QString &ClassName)
{
    const TBalanceChangeScope change(*this, u"AddColumn", unInsertColumn);
    if (!change)
        return;
    const int n = ColCount();
    std::unique_ptr<TColObjectBase> object = createColumnObject(ClassName);
    change.Change().Writing();
    const TBalanceFlagScope busy(*this, TBalanceFlag::InsertingColumn);
    insertEmptyColumn(change.Change(), n, PixelsToMM(DefaultColWidth()) * GetZoom());
    TColObjectBase *column = object.get();
    SetColObject(change.Change(), n, std::move(object));
    SetCells(change.Change(), n, 0, column->Headline());
}

// ---- deleting rows ---------------------------------------------------------------------------

// One row and the selected rows go this one way. What refuses a delete (a calculation runs,
// nothing of the grid in the range) refuses it before its first write, so a refused delete
// leaves the sheet and the undo lists as they were.
bool TBalanceGrid::deleteRows(int First, int Last, QStringView Operation)
{
    const TBalanceChangeScope change(*this, Operation, unDelete);
    Last = qMin(Last, RowCount() - 1);
    if (!change || First < 1 || First > Last)
        return false;
    const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingRows);
    const TBalanceFlagScope noPaint(*this, TBalanceFlag::PaintingEnabled, false);
    // one pass over the rows below (deleting row by row would shift them per row)
    std::vector<int> rows;
    rows.reserve(size_t(Last - First + 1));
    for (int r = First; r <= Last; ++r)
        rows.push_back(r);
    deleteRowList(change.Change(), std::move(rows));
    // a grid keeps one data row
    if (RowCount() < 2)
        deleteAllRows(change.Change());
    return true;
}

void TBalanceGrid::DeleteARow(int ARow)
{
    if (deleteRows(ARow, ARow, u"DeleteARow"))
        clampCurrentCell();
}

void TBalanceGrid::DeleteSelectedRows()
{
    if (fView.SelectionEmpty())
        return;
    const TGridRect old = fView.Selection;
    const int oldTopRow = fView.TopRow;
    if (!deleteRows(old.Top, old.Bottom, u"DeleteSelectedRows"))
        return;
    fView.Row = old.Top < RowCount() ? qMax(old.Top, 1) : RowCount() - 1;
    fView.TopRow = oldTopRow < old.Top ? oldTopRow : fView.Row;
    fView.Col = ColCount() > 1 ? 1 : -1;
    fView.LeftCol = qMax(fView.Col, 1);
    fView.SetCurrentCell(fView.Col, fView.Row);
}

void TBalanceGrid::DeleteAllRows()
{
    if (const TBalanceChangeScope change(*this, u"DeleteAllRows", unDelete); change)
        deleteAllRows(change.Change());
}

void TBalanceGrid::deleteAllRows(const TBalanceChange &Change)
{
    // no row is left to read what goes; the columns' readers are in the columns
    const QScopedValueRollback notesOff(fNotesOff, fNotesOff + 1);
    Change.Writing();
    const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingRows);
    for (int r = RowCount() - 1; r >= 1; --r)
        removeRow(Change, r);
    appendFreshRow(Change);
    const double fixedSize = PixelsToMM(DefaultRowHeight()) * GetZoom();
    TSheet &sheet = fSheet.Edit(Change);
    for (QString &text : sheet.Rows[0].texts)
        text.clear();
    sheet.RowHeightsMM[0] = fixedSize;
    sheet.ColWidthsMM[0] = fixedSize;
    sheet.Settings.HeaderLines = 0;
    // the columns are still there: their headings come back
    UpdateColHeaders(Change);
    fView.Row = 1;
    clampCurrentCell();
}

// ---- deleting columns ------------------------------------------------------------------------

// One column and the selected columns go this one way.
bool TBalanceGrid::deleteColumns(int First, int Last, QStringView Operation)
{
    const TBalanceChangeScope change(*this, Operation, unDelete);
    Last = qMin(Last, ColCount() - 1);
    if (!change || First < 1 || First > Last)
        return false;
    {
        const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingColumns);
        for (int c = Last; c >= First; --c) {
            removeColumn(change.Change(), c);
            if (Settings().LeftMarginLines >= c)
                --fSheet.Edit(change.Change()).Settings.LeftMarginLines;
        }
        // the formulas and percent columns find their columns again by name
        for (int c = 1; c < ColCount(); ++c)
            if (TColObject *column = GetColObject(c))
                column->ColumnRenamed(QString(), QString());
    }
    if (ColCount() < 2)
        deleteAllColumns(change.Change());
    clampCurrentCell();
    return true;
}

void TBalanceGrid::DeleteAColumn(int ACol)
{
    deleteColumns(ACol, ACol, u"DeleteAColumn");
}

void TBalanceGrid::DeleteSelectedColumns()
{
    // only whole columns go
    if (!WholeColumnsSelected())
        return;
    deleteColumns(fView.Selection.Left, fView.Selection.Right, u"DeleteSelectedColumns");
}

void TBalanceGrid::DeleteAllColumns()
{
    if (const TBalanceChangeScope change(*this, u"DeleteAllColumns", unDelete); change)
        deleteAllColumns(change.Change());
}

void TBalanceGrid::deleteAllColumns(const TBalanceChange &Change)
{
    // the new caption column is made first: without the class the grid stays as it is
    std::unique_ptr<TColObjectBase> headline = createColumnObject(u"TColObjHeadline"_s);
    Change.Writing();
    const TBalanceFlagScope busy(*this, TBalanceFlag::DeletingColumns);
    for (int c = ColCount() - 1; c >= 1; --c)
        removeColumn(Change, c);
    insertEmptyColumn(Change, 1, PixelsToMM(DefaultColWidth()) * GetZoom());
    TColObjectBase *column = headline.get();
    SetColObject(Change, 1, std::move(headline));
    SetCells(Change, 1, 0, column->Headline());
    for (int r = 1; r < RowCount(); ++r) {
        SetCells(Change, 0, r, QString());
        SetCells(Change, 1, r, QString());
    }
    const double fixedSize = PixelsToMM(DefaultRowHeight()) * GetZoom();
    TSheet &sheet = fSheet.Edit(Change);
    sheet.RowHeightsMM[0] = fixedSize;
    sheet.ColWidthsMM[0] = fixedSize;
    sheet.Settings.LeftMarginLines = 0;
    fView.Col = 1;
    clampCurrentCell();
}

void TBalanceGrid::DeleteAll()
{
    const TBalanceChangeScope change(*this, u"DeleteAll", unDelete);
    if (!change)
        return;
    fView.Col = 1;
    fView.Row = 1;
    fView.Selection = TGridRect{1, 1, 1, 1};
    deleteAllRows(change.Change());
    deleteAllColumns(change.Change());
    Variables(change.Change()).Assign(TVariablenList());
    change.KeepChanged();
    fChanged = false;
}

void TBalanceGrid::DeleteSelection()
{
    const TBalanceChangeScope change(*this, u"DeleteSelection", unDelete);
    if (!change || fView.SelectionEmpty())
        return;
    // a selection of cells deletes nothing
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
    if (const TBalanceChangeScope change(*this, u"ClearCells", unGeneralChange); change)
        clearCellData(change.Change());
}

void TBalanceGrid::SettingsApplied(bool ValuesRead)
{
    const TBalanceChangeScope change(*this, u"SettingsApplied");
    if (!change)
        return;
    UpdateColHeaders(change.Change());
    if (ValuesRead)
        NoteSheetChanged();
}

void TBalanceGrid::ResizeColumnByUser(int ACol, double MM)
{
    if (!Moving() && !Zooming() && !Loading() && !DeletingColumns() && ACol >= 0 &&
        ACol < ColCount()) {
        const TBalanceChangeScope change(*this, u"Spaltenbreite", unColumnWidth);
        if (change) {
            const TGridRect sel = fView.Selection;
            // the resized column's width goes to every selected column when it is one of them
            if (ACol >= sel.Left && ACol <= sel.Right && IsWholeColumnSelected(ACol)) {
                for (int c = sel.Left; c <= sel.Right; ++c)
                    setColWidthMM(change.Change(), c, MM);
            } else {
                setColWidthMM(change.Change(), ACol, MM);
            }
            Q_EMIT OnColWidthChanged();
        }
    }
    // the view shows the sizes the grid keeps, also after a refused resize
    Q_EMIT Invalidated();
}

void TBalanceGrid::ResizeRowByUser(int ARow, int Pixels)
{
    if (!Moving() && !Zooming() && !Loading() && !InsertingRows() && !DeletingRows() && ARow >= 0 &&
        ARow < RowCount()) {
        const TBalanceChangeScope change(*this, u"Zeilenhöhe", unRowHeight);
        if (change) {
            const double mm = PixelsToMM(Pixels);
            const auto apply = [&](int r) {
                setRowHeightMM(change.Change(), r, mm);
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
            Q_EMIT OnRowHeightChanged();
        }
    }
    Q_EMIT Invalidated();
}

void TBalanceGrid::ClearSelectedCells()
{
    if (fView.SelectionEmpty())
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
    const TBalanceChangeScope change(*this, u"ClearSelectedCells", unSetCellObject);
    if (!change)
        return;
    for (int c = left; c <= right; ++c) {
        const bool captions = qobject_cast<TColObjHeadline *>(GetColObject(c)) != nullptr;
        for (int r = top; r <= bottom; ++r) {
            TRowObject *row = GetRowObject(r);
            // a caption cell shows the row's caption: that is what goes
            if (captions && row)
                row->SetCaption(QString());
            SetCells(change.Change(), c, r, QString());
            // the cell keeps its format; its value goes
            if (const TCellObject *held = cellSlot(c, r); held && held->HasValue) {
                if (TCellObject *cell = EditCellObject(change.Change(), c, r)) {
                    cell->HasValue = false;
                    cell->Value = 0;
                    ReleaseIfDefault(change.Change(), c, r);
                }
            }
            if (row && !captions)
                row->SetExecuted(change.Change(), false);
        }
    }
    // the sums and formulas over the cleared rows no longer show what the rows hold
    NoteRowsChanged(top, bottom);
}

bool TBalanceGrid::MoveSelectedColumns(bool Left)
{
    if (!WholeColumnsSelected())
        return false;
    const TGridRect sel = fView.Selection;
    const int left = qMax(sel.Left, 1);
    const int right = qMin(sel.Right, ColCount() - 1);
    if (Left ? left <= 1 : right >= ColCount() - 1)
        return false;
    const TBalanceChangeScope change(*this, u"MoveSelectedColumns", unMoveSelectedPanel);
    if (!change)
        return false;
    // the neighbour goes to the other side of the block
    if (Left)
        moveColumn(change.Change(), left - 1, right);
    else
        moveColumn(change.Change(), right + 1, left);
    const int step = Left ? -1 : 1;
    // the formulas refer to the columns by name: they resolve their references again
    for (int c = 1; c < ColCount(); ++c)
        if (TColObject *column = GetColObject(c))
            column->ColumnRenamed(QString(), QString());
    SelectColumns(left + step, right + step);
    SetSelection(TGridRect{left + step, sel.Top, right + step, sel.Bottom});
    return true;
}

void TBalanceGrid::clearCellData(const TBalanceChange &Change)
{
    for (int r = 1; r < RowCount(); ++r) {
        for (int c = 1; c < ColCount(); ++c) {
            SetCells(Change, c, r, QString());
            SetCellValue(Change, c, r, 0);
        }
        if (TRowObject *row = GetRowObject(r))
            row->SetExecuted(Change, false);
    }
    for (int c = 1; c < ColCount(); ++c)
        if (TColObject *column = GetColObject(c))
            column->SetExecuted(Change, false);
}

TBalanceGrid::TCellData TBalanceGrid::eraseCellData(const TBalanceChange &Change)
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
        data.Texts[size_t(r)] = fSheet->Rows[size_t(r)].texts;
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
    clearCellData(Change);
    return data;
}

void TBalanceGrid::restoreCellData(const TBalanceChange &Change, const TCellData &Data)
{
    const QScopedValueRollback notesOff(fNotesOff, fNotesOff + 1);
    const int rows = RowCount();
    const int cols = ColCount();
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    size_t i = 0;
    for (int r = 1; r < rows; ++r) {
        TGridRow &row = sheet.Rows[size_t(r)];
        row.texts = Data.Texts[size_t(r)];
        for (int c = 1; c < cols; ++c) {
            const TCellData::TValue &v = Data.Values[i++];
            TCellSlot &slot = row.cells[size_t(c)];
            if (!v.HadObject) {
                // clearing gave the cell an object of its own
                freeCell(sheet, slot);
            } else if (TCellObject *cell = slot.get()) {
                cell->Value = v.Value;
                cell->HasValue = v.HasValue;
                cell->fTextShowsValue = v.TextShowsValue;
            }
        }
        if (TRowObject *object = GetRowObject(r))
            object->SetExecuted(Change, Data.RowsExecuted[size_t(r)]);
    }
    for (int c = 1; c < cols; ++c)
        if (TColObject *column = GetColObject(c))
            column->SetExecuted(Change, Data.ColsExecuted[size_t(c)]);
}

// ---- moving and sorting rows -----------------------------------------------------------------

void TBalanceGrid::MoveSelectedPanel(bool Up)
{
    const TBalanceChangeScope change(*this, u"MoveSelectedPanel", unMoveSelectedPanel);
    if (!change || fView.SelectionEmpty())
        return;
    const TBalanceFlagScope busy(*this, TBalanceFlag::Moving);
    // the fixed row never moves: a selection from row 0 moves from row 1
    const int top = qMax(fView.Selection.Top, 1);
    const int bottom = qMin(fView.Selection.Bottom, RowCount() - 1);
    if (Up && top > 1) {
        moveRow(change.Change(), top - 1, bottom);
    } else if (!Up && bottom >= 1 && bottom < RowCount() - 1) {
        moveRow(change.Change(), bottom + 1, top);
    } else {
        Beep();
        return;
    }
    const int step = Up ? -1 : 1;
    fView.Selection.Top = top + step;
    fView.Selection.Bottom = bottom + step;
    if (fView.Row >= 1)
        fView.Row += step;
}

void TBalanceGrid::SwapRows(int A, int B)
{
    if (A == B || A < 1 || B < 1 || A >= RowCount() || B >= RowCount())
        return;
    const TBalanceChangeScope change(*this, u"SwapRows");
    if (!change)
        return;
    NoteRowsChanged(qMin(A, B), qMax(A, B), true);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(change.Change());
    std::swap(sheet.Rows[size_t(A)], sheet.Rows[size_t(B)]);
    std::swap(sheet.RowHeightsMM[size_t(A)], sheet.RowHeightsMM[size_t(B)]);
    for (int r : {A, B})
        if (TRowObject *object = GetRowObject(r)) {
            if (object->AutoHeight())
                sheet.RowHeightsMM[size_t(r)] = PixelsToMM(object->Height()) * GetZoom();
        }
    noteRowsCame(qMin(A, B), qMax(A, B), true);
}

void TBalanceGrid::SortRows(int ACol, int ARow, bool Colourize, int Order)
{
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return;
    const TBalanceChangeScope change(*this, u"SortRows", unSort);
    if (!change)
        return;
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
        std::vector<int> permutation(order.begin(), order.end());
        PermuteRows(first, permutation);
    }
    progress.MoveTo(int(count) - 1);
    progress.Finish();

    if (Colourize && !byCaption) {
        const double reference = GetCellValue(ACol, descending ? first : last);
        for (int r = first; r <= last; ++r)
            if (TRowObject *row = GetRowObject(r))
                row->SetColor(TrafficLightColor(GetCellValue(ACol, r), reference));
    }
}

TColor TBalanceGrid::TrafficLightColor(double Value, double Reference) const
{
    // a damaged file may carry any count: the block holds ten levels
    const TTrafficLights &lights = Settings().TrafficLights;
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

void TBalanceGrid::applyToSelectedRows(
    QStringView Operation,
    const std::function<void(const TBalanceChange &, TRowObject &, int)> &Apply,
    bool EvenWithoutSelection)
{
    if (fView.SelectionEmpty() && !EvenWithoutSelection)
        return;
    const TBalanceChangeScope change(*this, Operation, unSetProperties);
    if (!change)
        return;
    const auto [top, bottom] = selectedDataRows();
    for (int r = top; r <= bottom; ++r)
        if (TRowObject *row = GetRowObject(r))
            Apply(change.Change(), *row, r);
}

void TBalanceGrid::SetPanelFont(const QFont &Font)
{
    applyToSelectedRows(
        u"SetPanelFont",
        [this, &Font](const TBalanceChange &Change, TRowObject &row, int r) {
            row.SetFont(Font);
            if (row.AutoHeight())
                setRowHeightMM(Change, r, PixelsToMM(row.Height()) * GetZoom());
        },
        true);
}

void TBalanceGrid::SetPanelColor(TColor Color)
{
    if (fView.SelectionEmpty())
        return;
    if (WholeRowsSelected() && fView.Selection.Bottom > 0) {
        applyToSelectedRows(u"SetPanelColor", [this, Color](const TBalanceChange &Change,
                                                            TRowObject &row, int r) {
            row.SetColor(Color);
            for (int c = 1; c < ColCount(); ++c)
                if (GetBackColor(c, r) != clWhite)
                    writeCell(Change, c, r, [](TCellObject &cell) { cell.BackColor = clWhite; });
        });
        return;
    }
    const TBalanceChangeScope change(*this, u"SetPanelColor", unSetProperties);
    if (!change)
        return;
    const auto [top, bottom] = selectedDataRows();
    const int left = qMax(fView.Selection.Left, 1);
    const int right = qMin(fView.Selection.Right, ColCount() - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (GetBackColor(c, r) != Color)
                writeCell(change.Change(), c, r,
                          [Color](TCellObject &cell) { cell.BackColor = Color; });
}

void TBalanceGrid::SetPanelLevel(int Value, bool Relative)
{
    applyToSelectedRows(u"SetPanelLevel",
                        [Value, Relative](const TBalanceChange &, TRowObject &row, int) {
                            row.SetPanelLevel(Relative ? qMax(row.PanelLevel() + Value, 0) : Value);
                        });
}

void TBalanceGrid::SetRowType(TRowType Value)
{
    applyToSelectedRows(u"SetRowType", [Value](const TBalanceChange &, TRowObject &row, int) {
        row.SetPanelType(Value);
    });
}

void TBalanceGrid::SetPanelShowOn(TEvaluationType Value)
{
    applyToSelectedRows(u"SetPanelShowOn", [Value](const TBalanceChange &, TRowObject &row, int) {
        row.SetPanelShowOn(Value);
    });
}

void TBalanceGrid::SetResultColumn(TPanelColumn Value)
{
    applyToSelectedRows(u"SetResultColumn", [Value](const TBalanceChange &, TRowObject &row, int) {
        row.SetResultColumn(Value);
    });
}

void TBalanceGrid::SetSumSameLevel(bool Value)
{
    applyToSelectedRows(u"SetSumSameLevel", [Value](const TBalanceChange &, TRowObject &row, int) {
        if (row.PanelType() == ptSum)
            row.SetSumSameLevel(Value);
    });
}

void TBalanceGrid::SetCaption(const QString &Text)
{
    applyToSelectedRows(u"SetCaption", [&Text](const TBalanceChange &, TRowObject &row, int) {
        row.SetCaption(Text);
    });
}

void TBalanceGrid::SetAccounts(const QString &Text)
{
    applyToSelectedRows(u"SetAccounts", [&Text](const TBalanceChange &, TRowObject &row, int) {
        row.SetAccounts(Text);
    });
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
    const TBalanceChangeScope change(*this, u"DeleteAccount", unSetProperties);
    if (!change)
        return;
    // a row that loses a range is computed anew (its setter says so), with what reads it; the
    // other rows stay as they were
    for (int r = 1; r < RowCount(); ++r) {
        TRowObject *row = GetRowObject(r);
        if (!row || !IsLedgerAccountRowType(row->PanelType()))
            continue;
        // the text follows the list, so the account stays removed after saving
        row->DeleteAccount(Company, Account);
    }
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
        if (fSheet->Rows[size_t(r)].object.get() == RowObject)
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
    const TBalanceChangeScope change(*this, u"UnfoldAllRows", unRowHeight);
    if (!change)
        return;
    for (int r = 1; r < RowCount(); ++r)
        if (TRowObject *row = GetRowObject(r); row && row->Folded())
            row->SetFolded(false);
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
    // the undo snapshot at the dialog's first write: a cancelled dialog leaves neither an
    // undo step nor a change
    const TBalanceChangeScope change(*this, u"EditRow", unSetProperties);
    if (!change)
        return;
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
        if (result >= 0 && result <= 2 && object && object->AutoHeight())
            setRowHeightMM(change.Change(), row, PixelsToMM(object->Height()) * GetZoom());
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
    if (ACol < 1 || ACol >= ColCount())
        return;
    TColObject *column = GetColObject(ACol);
    if (!column)
        return;
    // the undo snapshot at the dialog's first write: a cancelled dialog leaves neither an
    // undo step nor a change
    const TBalanceChangeScope change(*this, u"EditColumn", unSetProperties);
    if (!change)
        return;
    if (!Host().EditColumn(*column, ACol))
        return; // no editor: nothing happens
    if (TColObjectBase *object = GetColObjectBase(ACol))
        SetCells(change.Change(), ACol, 0, object->Headline());
}

void TBalanceGrid::EditCell(int ACol, int ARow, const QString &Typed)
{
    if (!MayEdit() || !isDataCell(ACol, ARow))
        return;
    TColObject *column = GetColObject(ACol);
    if (!column || !GetRowObject(ARow))
        return;
    // a value the next calculation would replace unasked is not taken
    if (const QString refusal = CalculatedCellRefusal(ACol, ARow); !refusal.isEmpty())
        throw Exception(refusal);
    // the undo snapshot when the edit is taken
    const TBalanceChangeScope change(*this, u"EditCell", unEditCell);
    if (!change)
        return;
    fCellEditTyped = Typed;
    const auto forget = qScopeGuard([this] { fCellEditTyped.clear(); });
    if (!column->EditCell(ACol, ARow))
        return;
    // a caption column's heading may follow its cells
    if (TColObjectBase *object = GetColObjectBase(ACol))
        SetCells(change.Change(), ACol, 0, object->Headline());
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
        const TBalanceChangeScope change(*this, u"ApplyCopyFormat", unFormatCell);
        if (!change)
            return;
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
            setRowHeightMM(change.Change(), r, heightMM);
        }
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
            text += clipboardField(ShownCellText(*this, c, r));
            text += u'\t';
        }
        text += u"\r\n"_s;
    }
    Platform::SetClipboardText(text);
}

void TBalanceGrid::CutToClipboard()
{
    const TBalanceChangeScope change(*this, u"CutToClipboard", unDelete);
    if (!change)
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TBalanceGrid::PasteFromClipboard()
{
    if (!fClipboard.HasData())
        return;
    const std::vector<std::unique_ptr<QObject>> &items = fClipboard.Items();
    if (fClipboard.Kind() == 2) {
        const TBalanceChangeScope change(*this, u"PasteFromClipboard", unInsertRow);
        if (!change)
            return;
        const bool append = fView.Row < 0 || fView.Row >= RowCount();
        int first = -1;
        int inserted = 0;
        const auto insertCopy = [&](const QObject *item) {
            const auto *copy = qobject_cast<const TRowObject *>(item);
            if (!copy)
                return;
            const int r = insertRow(change.Change(), false);
            TRowObject *row = GetRowObject(r);
            row->Assign(*copy);
            setRowHeightMM(change.Change(), r, PixelsToMM(row->Height()) * GetZoom());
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
        const TBalanceChangeScope change(*this, u"PasteFromClipboard", unInsertColumn);
        if (!change)
            return;
        const bool selectionWasEmpty = fView.SelectionEmpty();
        int first = -1;
        int last = -1;
        for (const auto &item : items) {
            const auto *copy = qobject_cast<const TColObject *>(item.get());
            if (!copy)
                continue;
            const int c = insertColumn(
                change.Change(),
                createColumnObject(QString::fromLatin1(copy->metaObject()->className())), false);
            TColObject *column = GetColObject(c);
            column->Assign(*copy);
            setColWidthMM(change.Change(), c, PixelsToMM(copy->DefaultWidth()));
            SetCells(change.Change(), c, 0, column->Headline());
            if (selectionWasEmpty)
                fView.Selection = TGridRect{};
            first = first < 0 ? c : qMin(first, c);
            last = qMax(last, c);
        }
        if (first >= 0)
            SelectColumns(first, last);
    }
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
    const int startCol = fView.Col;
    const int startRow = fView.Row;
    if (!isDataCell(startCol, startRow) || Text.isEmpty())
        return;
    // one undo snapshot, at the first cell written
    const TBalanceChangeScope change(*this, u"PasteCellTexts", unEditCell);
    if (!change)
        return;
    QString refused; // the first cell refused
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
                if (caption) {
                    if (row) {
                        row->SetCaption(field);
                        if (row->AutoHeight())
                            setRowHeightMM(change.Change(), r,
                                           PixelsToMM(row->Height()) * GetZoom());
                    }
                    SetCells(change.Change(), c, r, field);
                } else if (manual) {
                    const QString refusal = CalculatedCellRefusal(c, r);
                    double value = 0;
                    const bool number = TryParseFloat(field, value);
                    if (!refusal.isEmpty()) {
                        // a value the next calculation would replace unasked is not taken
                        if (refused.isEmpty())
                            refused = refusal;
                    } else if (number && !AmountInRange(value)) {
                        // beyond what an amount may be: the cell stays as it was
                        if (refused.isEmpty())
                            refused = ColumnAmountRangeMessage(column);
                    } else if (number) {
                        SetCellValue(change.Change(), c, r, value);
                        SetCells(change.Change(), c, r, FormatValue(*GetCellObject(c, r), field));
                    } else {
                        // no number: the text stays, the cell holds no value
                        SetCellValue(change.Change(), c, r,
                                     std::numeric_limits<double>::quiet_NaN());
                        SetCells(change.Change(), c, r, field);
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
    if (!refused.isEmpty())
        throw Exception(refused);
}
