// The worksheet's interaction without widgets: selection arithmetic, moving blocks of rows
// and columns, the spreading of a resized height or width over the selection, outline
// folding, sum-line navigation, column and cell editing, search and the internal clipboard.
// The view (personnelcost/forms/uHalvoniGridView) turns mouse and keys into these calls.

#include "personnelcost/report/uHalvoniPanel.h"

#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/PlatformHooks.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace HalvoniInteractionDetail {

// A negative or inverted edge means that nothing is selected.
bool selectionIsSet(const TGridRect &r)
{
    return r.Left >= 0 && r.Top >= 0 && r.Right >= r.Left && r.Bottom >= r.Top;
}

// Both edges belong to a rectangle, so two that share a single row and column already overlap.
bool overlaps(const TGridRect &a, const TGridRect &b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// What remains of Existing without Cut when that is one rectangle; false otherwise
// (nothing left, or a remainder of two or more pieces).
bool remainder(const TGridRect &Existing, const TGridRect &Cut, TGridRect &Rest)
{
    // The caller must have checked that the two rectangles overlap. With rows 2..8 selected across
    // the same columns, cutting 5..8 leaves 2..4, while cutting 4..5 would leave two pieces and
    // gives false.
    const bool allColumns = Cut.Left <= Existing.Left && Cut.Right >= Existing.Right;
    const bool allRows = Cut.Top <= Existing.Top && Cut.Bottom >= Existing.Bottom;
    if (allColumns && allRows)
        return false;
    if (allColumns) {
        // The case of all rows is already gone, so a cut that covers the top edge leaves at least
        // one row below it.
        if (Cut.Top <= Existing.Top) {
            Rest = {Existing.Left, Cut.Bottom + 1, Existing.Right, Existing.Bottom};
            return true;
        }
        if (Cut.Bottom >= Existing.Bottom) {
            Rest = {Existing.Left, Existing.Top, Existing.Right, Cut.Top - 1};
            return true;
        }
        return false;
    }
    if (allRows) {
        if (Cut.Left <= Existing.Left) {
            Rest = {Cut.Right + 1, Existing.Top, Existing.Right, Existing.Bottom};
            return true;
        }
        if (Cut.Right >= Existing.Right) {
            Rest = {Existing.Left, Existing.Top, Cut.Left - 1, Existing.Bottom};
            return true;
        }
    }
    // Neither all columns nor all rows are cut, so what remains is not a rectangle, for example an
    // L shape after a cut corner.
    return false;
}

bool isFoldedKind(TRowType type)
{
    return IsEvaluatedLineType(type);
}

} // namespace HalvoniInteractionDetail

// ---- selection ------------------------------------------------------------------------------

void THalvoniGrid::ExtendSelection(int FromCol, int FromRow, bool Toggle, int ToRow, int ToCol)
{
    using namespace HalvoniInteractionDetail;
    // -1 in a coordinate means that the mouse is over no cell.
    if (FromCol == -1 || FromRow == -1 || ToRow == -1 || ToCol == -1)
        return;
    // Row 0 and column 0 are headers; without a line and a column beside them there is nothing to
    // select, and the bounds 1..last below would be inverted.
    if (ColCount() < 2 || RowCount() < 2)
        return;
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    TGridRect formed;
    // A click on the corner cell selects the whole body.
    if (FromCol == 0 && FromRow == 0 && ToRow == 0 && ToCol == 0) {
        formed = {1, 1, lastCol, lastRow};
    } else if (FromRow == 0) {
        // A drag along the header row selects whole columns. Minimum and maximum allow dragging in
        // both directions, and the bounds keep column 0 out: from 3 to 0 selects 1..3.
        formed = {qBound(1, qMin(FromCol, ToCol), lastCol), 1,
                  qBound(1, qMax(FromCol, ToCol), lastCol), lastRow};
    } else if (FromCol == 0) {
        formed = {1, qBound(1, qMin(FromRow, ToRow), lastRow), lastCol,
                  qBound(1, qMax(FromRow, ToRow), lastRow)};
    } else {
        // A drag that starts in the body is not a header selection and leaves everything as it
        // was.
        return;
    }
    if (Toggle && selectionIsSet(fView.Selection)) {
        const TGridRect existing = fView.Selection;
        if (overlaps(existing, formed)) {
            TGridRect rest;
            // The selection is a single rectangle. When toggling would leave nothing or several
            // pieces, the old selection stays.
            if (!remainder(existing, formed, rest))
                return;
            formed = rest;
        } else {
            // Separate blocks are joined to the rectangle around both, including what lies between
            // them: columns 2 and 5 give 2..5.
            formed = {qMin(existing.Left, formed.Left), qMin(existing.Top, formed.Top),
                      qMax(existing.Right, formed.Right), qMax(existing.Bottom, formed.Bottom)};
        }
    }
    fView.Selection = formed;
    // The focused cell must lie inside the selection, so it is moved to the nearest cell of it.
    fView.Col = qBound(formed.Left, fView.Col, formed.Right);
    fView.Row = qBound(formed.Top, fView.Row, formed.Bottom);
    invalidate();
}

bool THalvoniGrid::IsWholeColumnSelected(int ACol) const
{
    return ACol >= fView.Selection.Left && ACol <= fView.Selection.Right &&
           fView.Selection.Top <= 1 && fView.Selection.Top >= 0 &&
           fView.Selection.Bottom == RowCount() - 1;
}

bool THalvoniGrid::IsWholeRowSelected(int ARow) const
{
    return fView.Selection.Left <= 1 && fView.Selection.Left >= 0 &&
           fView.Selection.Right == ColCount() - 1 && ARow >= fView.Selection.Top &&
           ARow <= fView.Selection.Bottom;
}

// ---- moving blocks ----------------------------------------------------------------------------

void THalvoniGrid::MoveColumnTo(const THalvoniGridWrite &Write, int From, int To)
{
    MoveColumn(Write, From, To);
    fChanged = true;
}

namespace HalvoniInteractionDetail {

// Moves the columns or lines First..Last (all within 1..Count-1) one at a time so that the
// block starts at Target, without painting meanwhile; the block's shift, or nothing when the
// move is refused (out of range, or a target inside the block).
template <class Move>
std::optional<int> moveGridBlock(int First, int Last, int Target, int Count, bool &Painting,
                                 Move move)
{
    // Index 0 is the header and can neither be moved nor be a target.
    if (First < 1 || Last < First || Last >= Count || Target < 1 || Target >= Count)
        return std::nullopt;
    if (Target >= First && Target <= Last)
        return std::nullopt;
    const int size = Last - First + 1;
    // The former state is put back at the end instead of simply switching painting on, so a caller
    // that has already switched it off keeps it off.
    const bool paint = Painting;
    Painting = false;
    int newFirst = Target;
    // Towards the front the first element goes first: block 5..6 to 2 runs as 5 to 2, then 6 to 3.
    // Element 6 has kept its place because the first move only shifted what lies before it.
    if (Target < First) {
        for (int i = 0; i < size; ++i)
            move(First + i, Target + i);
    } else {
        // Towards the back the last element goes first, and the block ends on Target: 2..3 to 6
        // runs as 3 to 6, then 2 to 5. The block then starts at 6 - 2 + 1 = 5, a shift of 3.
        for (int i = 0; i < size; ++i)
            move(Last - i, Target - i);
        newFirst = Target - size + 1;
    }
    Painting = paint;
    return newFirst - First;
}

} // namespace HalvoniInteractionDetail

bool THalvoniGrid::MoveColumnBlock(const THalvoniGridWrite &Write, int Left, int Right, int Target)
{
    const std::optional<int> shift = HalvoniInteractionDetail::moveGridBlock(
        Left, Right, Target, ColCount(), PaintingEnabled,
        [&](int from, int to) { MoveColumn(Write, from, to); });
    if (!shift)
        return false;
    // The focus goes along when it was inside the moved block; a focus outside keeps its index.
    if (fView.Col >= Left && fView.Col <= Right)
        fView.Col += *shift;
    // The selection follows only when it spans exactly the moved columns. A wider or narrower one
    // keeps its indexes, since its columns need not have stayed together.
    if (fView.Selection.Left == Left && fView.Selection.Right == Right) {
        fView.Selection.Left += *shift;
        fView.Selection.Right += *shift;
    }
    fChanged = true;
    invalidate();
    return true;
}

// The counterpart of MoveColumnBlock for lines, with the same rules for focus and selection.
bool THalvoniGrid::MoveRowBlock(const THalvoniGridWrite &Write, int Top, int Bottom, int Target)
{
    const std::optional<int> shift = HalvoniInteractionDetail::moveGridBlock(
        Top, Bottom, Target, RowCount(), PaintingEnabled,
        [&](int from, int to) { MoveRow(Write, from, to); });
    if (!shift)
        return false;
    if (fView.Row >= Top && fView.Row <= Bottom)
        fView.Row += *shift;
    if (fView.Selection.Top == Top && fView.Selection.Bottom == Bottom) {
        fView.Selection.Top += *shift;
        fView.Selection.Bottom += *shift;
    }
    fChanged = true;
    invalidate();
    return true;
}

// ---- sizes ----------------------------------------------------------------------------------

void THalvoniGrid::RowHeightsChanged(const THalvoniGridWrite &Write, int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    // The new height is already in the grid when this is called; here it is read back and passed
    // on to the selected lines and their objects.
    const int height = RowHeights(ARow);
    const bool spread = ARow >= fView.Selection.Top && ARow <= fView.Selection.Bottom;
    // Spreading leaves out the header row. A resized row outside the selection is handled alone.
    const int first = spread ? qMax(fView.Selection.Top, 1) : ARow;
    const int last = spread ? qMin(fView.Selection.Bottom, RowCount() - 1) : ARow;
    for (int r = first; r <= last; ++r) {
        TPersRowObject *object = GetRowObject(r);
        // Rows without an object are skipped in the spread, but the resized row itself is still
        // written.
        if (!object && r != ARow)
            continue;
        SetRowHeights(Write, r, height);
        if (object) {
            object->SetHeight(height);
            // Going back to the default height turns the automatic height on again; another height
            // turns it off.
            object->SetAutoHeight(height == DefaultRowHeight());
        }
    }
    fChanged = true;
    invalidate();
    // The signal runs code outside the grid, so it comes last, when heights, objects and the
    // changed mark are complete. The guard stays in force until the slots have returned.
    const THalvoniRunYield away(*this);
    Q_EMIT OnRowHeightChanged();
}

void THalvoniGrid::ColWidthsChanged(const THalvoniGridWrite &Write, int ACol)
{
    // Widths that change while columns are being deleted are no resizing by the user and must not
    // be spread over the selection.
    if (ColumnDeletionActive || ACol < 0 || ACol >= ColCount())
        return;
    const int width = ColWidths(ACol);
    // A column outside the selection already has its width and needs no further writing.
    if (ACol >= fView.Selection.Left && ACol <= fView.Selection.Right) {
        for (int c = qMax(fView.Selection.Left, 1);
             c <= qMin(fView.Selection.Right, ColCount() - 1); ++c)
            SetColWidths(Write, c, width);
    }
    fChanged = true;
    invalidate();
    const THalvoniRunYield away(*this);
    Q_EMIT OnColWidthChanged();
}

// ---- outline --------------------------------------------------------------------------------

void THalvoniGrid::CollapseGroup(const THalvoniGridWrite &Write, int ARow)
{
    // Only a head sum that is still open can be folded, so a second call does nothing.
    TPersRowObject *head = GetRowObject(ARow);
    if (!head || head->PanelType() != ptSum || head->Collapsed())
        return;
    head->SetCollapsed(true);
    const int level = head->PanelLevel();
    int r = ARow + 1;
    // The block reaches to the first line whose level is not deeper than the head's, or to a row
    // without an object. Below a head of level 1, lines of level 2 and 3 are hidden and the next
    // line of level 1 ends the loop.
    for (; r < RowCount(); ++r) {
        TPersRowObject *line = GetRowObject(r);
        if (!line || line->PanelLevel() <= level)
            break;
        // A hidden line is one of height 0; the object's visible flag has to be kept in step with
        // it.
        SetRowHeights(Write, r, 0);
        line->SetVisible(false);
        // Heads inside the block are marked as folded too, so that their state matches their
        // hidden lines.
        if (line->PanelType() == ptSum)
            line->SetCollapsed(true);
    }
    // The loop stopped on r, the row straight after the block. A foot sum of the same level there
    // belongs to this group and is hidden with it.
    if (TPersRowObject *foot = GetRowObject(r);
        foot && foot->PanelLevel() == level && foot->PanelType() == ptSumPrevious) {
        SetRowHeights(Write, r, 0);
        foot->SetVisible(false);
        foot->SetCollapsed(true);
    }
    invalidate();
}

// Undoes CollapseGroup over the same block and also opens the groups nested in it, whatever their
// state was before.
void THalvoniGrid::ExpandGroup(const THalvoniGridWrite &Write, int ARow)
{
    TPersRowObject *head = GetRowObject(ARow);
    if (!head || head->PanelType() != ptSum || !head->Collapsed())
        return;
    head->SetCollapsed(false);
    const int level = head->PanelLevel();
    int r = ARow + 1;
    for (; r < RowCount(); ++r) {
        TPersRowObject *line = GetRowObject(r);
        if (!line || line->PanelLevel() <= level)
            break;
        // The lines come back with the default height, not with the one they had before folding.
        SetRowHeights(Write, r, DefaultRowHeight());
        line->SetVisible(true);
        if (line->PanelType() == ptSum)
            line->SetCollapsed(false);
    }
    if (TPersRowObject *foot = GetRowObject(r);
        foot && foot->PanelLevel() == level && foot->PanelType() == ptSumPrevious) {
        // The foot takes the current height of its head, unlike the lines between them.
        SetRowHeights(Write, r, RowHeights(ARow));
        foot->SetVisible(true);
        foot->SetCollapsed(false);
    }
    invalidate();
}

bool THalvoniGrid::CollapseLevel(const THalvoniGridWrite &Write, int ACol)
{
    return foldLevel(Write, ACol, true);
}

bool THalvoniGrid::ExpandLevel(const THalvoniGridWrite &Write, int ACol)
{
    return foldLevel(Write, ACol, false);
}

// Folds or opens one outline level throughout the report. It refuses with a message, and changes
// nothing, when the column is not a group column.
bool THalvoniGrid::foldLevel(const THalvoniGridWrite &Write, int ACol, bool Collapse)
{
    using HalvoniInteractionDetail::isFoldedKind;
    if (!qobject_cast<TPersColObjGroup *>(GetColObject(ACol))) {
        Host().ShowMessage(u"Bitte setzen Sie den Fokus auf eine Gruppierungsspalte."_s,
                           mtInformation);
        return false;
    }
    // the column's place among the group columns: employee-information columns in front
    // of it do not count
    const int index = ACol - CountColumnsOfClass(u"TPersColObjPersonInfo"_s, ACol);
    for (int r = 1; r < RowCount(); ++r) {
        TPersRowObject *line = GetRowObject(r);
        // Line kinds that are not evaluated keep their height and state.
        if (!line || !isFoldedKind(line->PanelType()))
            continue;
        const int level = line->PanelLevel();
        // For index 2 the lines of level 2 and deeper are hidden, and so is a foot sum of level 1.
        // The head of level 1 stays visible and is only marked as folded by the branch below.
        // Lines of level 0 are left alone.
        if (level >= index || (line->PanelType() == ptSumPrevious && level + 1 == index)) {
            SetRowHeights(Write, r, Collapse ? 0 : DefaultRowHeight());
            line->SetCollapsed(Collapse);
            line->SetVisible(!Collapse);
        } else if (level + 1 == index) {
            line->SetCollapsed(Collapse);
        }
    }
    invalidate();
    return true;
}

// Makes a hidden line visible by opening the group around it. False means that the line was
// already visible, has no object, or could not be shown this way.
bool THalvoniGrid::RevealRow(const THalvoniGridWrite &Write, int ARow)
{
    const TPersRowObject *line = GetRowObject(ARow);
    if (!line || RowHeights(ARow) > 0)
        return false;
    // a foot line belongs to the head of its own level
    int level = line->PanelLevel() + (line->PanelType() == ptSumPrevious ? 1 : 0);
    int outermost = -1;
    // Walks upwards from head to enclosing head. Only a line of a lower level than the last one
    // counts, which skips neighbouring groups; at level 0 nothing can enclose the line any more.
    for (int r = ARow - 1; r >= 1 && level > 0; --r) {
        const TPersRowObject *head = GetRowObject(r);
        if (!head || head->PanelLevel() >= level)
            continue;
        level = head->PanelLevel();
        // Later hits overwrite earlier ones, so the outermost folded head remains: with folded
        // heads of level 2 at row 10 and level 1 at row 5, row 5 wins.
        if (head->PanelType() == ptSum && head->Collapsed())
            outermost = r;
    }
    if (outermost < 0)
        return false;
    // One call is enough because ExpandGroup opens the nested groups as well.
    ExpandGroup(Write, outermost);
    return RowHeights(ARow) > 0;
}

// ---- navigation -------------------------------------------------------------------------------

void THalvoniGrid::expandFound(int ARow)
{
    // Navigation holds no write access of its own, so it asks for a change here. If that is not
    // granted, the group stays folded while the focus has already moved.
    if (const THalvoniGridChange change(*this, u"Gruppe aufklappen"); change)
        ExpandGroup(change.Write(), ARow);
}

// Moves the focus to the next or previous sum line. It works only from a range, plan or
// calculation column; false means that the focus has not moved.
bool THalvoniGrid::GotoSumRow(bool Forward)
{
    if (fView.Col < 1 || fView.Row < 1 || !GetRowObject(fView.Row))
        return false;
    const TPersColObject *column = GetColObject(fView.Col);
    if (!column)
        return false;
    const int type = column->ColumnType();
    if (type != ctRange && type != ctPlan && type != ctCalc)
        return false;
    const int step = Forward ? 1 : -1;
    for (int r = fView.Row + step; r >= 1 && r < RowCount(); r += step) {
        const TPersRowObject *line = GetRowObject(r);
        if (line && IsSumLineType(line->PanelType())) {
            // The focus is set before opening, so it stands on the sum line even if the group
            // cannot be opened.
            SetRow(r);
            if (line->Collapsed())
                expandFound(r);
            invalidate();
            return true;
        }
    }
    return false;
}

bool THalvoniGrid::GotoDataRow(bool Forward)
{
    if (fView.Col < 1 || fView.Row < 1 || !GetRowObject(fView.Row) || !GetColObject(fView.Col))
        return false;
    const int step = Forward ? 1 : -1;
    for (int r = fView.Row + step; r >= 1 && r < RowCount(); r += step) {
        const TPersRowObject *line = GetRowObject(r);
        // Column headers are the only lines passed over; a row without an object is a valid stop.
        if (!line || line->PanelType() != ptColHeader) {
            SetRow(r);
            if (line && line->Collapsed())
                expandFound(r);
            invalidate();
            return true;
        }
    }
    return false;
}

// ---- editing ----------------------------------------------------------------------------------

int THalvoniGrid::FindEditableColumn(int ACol, int Direction) const
{
    // Direction 1 searches to the left and 2 to the right, starting beside ACol, so the column
    // itself is not found.
    if (Direction != 1 && Direction != 2)
        return -1;
    const int step = Direction == 1 ? -1 : 1;
    for (int c = ACol + step; c >= 1 && c < ColCount(); c += step) {
        const TPersColObject *column = GetColObject(c);
        // A column without an object ends the search instead of being skipped.
        if (!column)
            break;
        if (column->CanEdit())
            return c;
    }
    return -1;
}

// Edits a column and then, as the navigation flags ask, its editable neighbours one after another.
// The result is true once one column was accepted, even if a later one is cancelled.
bool THalvoniGrid::EditColumn(const THalvoniGridWrite &Write, int ACol,
                              const std::function<QPoint(int)> &HeaderPos)
{
    bool edited = false;
    int col = ACol;
    while (col >= 1 && col < ColCount()) {
        TPersColObject *column = GetColObject(col);
        if (!column)
            break;
        // The flags go into Edit as the directions on offer and are read again afterwards to
        // choose the next column. At the outer columns only the direction that leads somewhere is
        // offered.
        TNavigation navigation = nsPrevious | nsNext;
        if (col == 1 && FindEditableColumn(col, 2) >= 0)
            navigation = nsNext;
        else if (col == ColCount() - 1 && FindEditableColumn(col, 1) >= 0)
            navigation = nsPrevious;
        QPoint position = HeaderPos ? HeaderPos(col) : QPoint();
        if (!column->Edit(position, navigation))
            break;
        edited = true;
        fChanged = true;
        RefreshColumnHeader(Write, col);
        // A range column feeds sums and formulas, so the whole report is calculated again; an
        // information column needs only the information columns.
        if (column->ColumnType() == ctRange)
            UpdateGridData(Write, false);
        else if (column->ColumnType() == ctPersonInfo)
            UpdateInfoColumns(Write);
        ApplyGroupFormat(Write, col);
        int next = -1;
        if (navigation & nsPrevious)
            next = FindEditableColumn(col, 1);
        // The left neighbour has priority; the right one is tried only when none was found there.
        if (next < 0 && (navigation & nsNext))
            next = FindEditableColumn(col, 2);
        if (next < 0)
            break;
        // Stands for a click on the header of the next column and selects it whole. Note the
        // argument order: the target row comes before the target column.
        ExtendSelection(next, 0, false, 0, next);
        fView.Col = next;
        col = next;
    }
    invalidate();
    return edited;
}

bool THalvoniGrid::EditCell(const THalvoniGridWrite &Write, int ACol, int ARow)
{
    if (ACol < 1 || ACol >= ColCount() || ARow < 1 || ARow >= RowCount())
        return false;
    TPersColObject *column = GetColObject(ACol);
    if (!column || !GetRowObject(ARow))
        return false;
    const bool edited = column->EditValue(Write, ACol, ARow);
    if (edited)
        fChanged = true;
    // The header cell is written again from the column's name whether or not the edit was
    // accepted.
    SetCells(Write, ACol, 0, column->ColumnName());
    invalidateRow(ARow);
    return edited;
}

// ---- search ------------------------------------------------------------------------------------

bool THalvoniGrid::Find(const QString &Text, int Direction)
{
    // Direction 1 searches forwards and 0 backwards, line by line and without wrapping round at
    // the end of the grid.
    if (Direction != 0 && Direction != 1)
        return false;
    const int firstCol = qMax(fFixedCols, 1);
    const int firstRow = qMax(fFixedRows, 1);
    if (ColCount() <= firstCol || RowCount() <= firstRow)
        return false;
    // The focus may lie in the fixed area or outside the grid; bounding it gives the loop a valid
    // starting cell.
    int c = qBound(firstCol, fView.Col, ColCount() - 1);
    int r = qBound(firstRow, fView.Row, RowCount() - 1);
    const QString wanted = Text.toUpper();
    for (;;) {
        if (Direction == 1) {
            if (++c >= ColCount()) {
                c = firstCol;
                ++r;
            }
        } else if (--c < firstCol) {
            c = ColCount() - 1;
            --r;
        }
        // This must stand before the access to the texts, because the step may just have left the
        // grid.
        if (r < firstRow || r >= RowCount())
            return false;
        // Upper case on both sides makes the search ignore case; an empty search text matches the
        // very next cell.
        if (fRows[size_t(r)].texts[size_t(c)].toUpper().contains(wanted)) {
            fView.Col = c;
            fView.Row = r;
            fView.Selection = {c, r, c, r};
            invalidate();
            return true;
        }
    }
}

// ---- internal clipboard -------------------------------------------------------------------------

void THalvoniGrid::CopyToClipboard()
{
    // The old content goes first, so copying without a selection leaves the clipboard empty. Whole
    // lines are copied, whichever columns are selected.
    fClipboard.clear();
    if (fView.Selection.Top < 0)
        return;
    for (int r = qMax(fView.Selection.Top, 1); r <= qMin(fView.Selection.Bottom, RowCount() - 1);
         ++r) {
        const TPersRowObject *line = GetRowObject(r);
        if (!line)
            continue;
        // not a child of the grid: a copy must not shift the object ids of the lines
        auto copy = std::make_unique<TPersRowObject>(nullptr);
        copy->Assign(*line);
        fClipboard.push_back(std::move(copy));
    }
}

// The clipboard is shared by lines and columns; entries of the other kind are skipped, so a copied
// column pastes nothing here.
void THalvoniGrid::PasteFromClipboard(const THalvoniGridWrite &Write)
{
    bool pasted = false;
    // The copies are taken from last to first: lines inserted at one and the same place then come
    // out in the copied order.
    for (auto it = fClipboard.rbegin(); it != fClipboard.rend(); ++it) {
        const auto *copy = qobject_cast<const TPersRowObject *>(it->get());
        if (!copy)
            continue;
        const int r = InsertRow(Write, false);
        TPersRowObject *line = GetRowObject(r);
        if (!line)
            continue;
        line->Assign(*copy);
        // The grid keeps row heights apart from the line objects, so the copied height has to be
        // passed on.
        SetRowHeights(Write, r, line->Height());
        pasted = true;
    }
    if (pasted) {
        fChanged = true;
        invalidate();
    }
}

// Copies only the leftmost column of the selection, both as an object for pasting in the grid and
// as text for the system clipboard.
void THalvoniGrid::CopyColumnToClipboard()
{
    const int col = fView.Selection.Left;
    const TPersColObject *column = GetColObject(col);
    if (col < 1 || !column)
        return;
    // The copy must have the same class as the column, so it is created through the factory
    // registered for the class name.
    const TPersColObjectFactory factory =
        FindPersColObjectClass(QString::fromLatin1(column->metaObject()->className()));
    // Tested before the clipboard is cleared, so a class without a factory leaves the earlier
    // content in place.
    if (!factory)
        return;
    fClipboard.clear();
    std::unique_ptr<TPersColObject> copy = factory(this, -1);
    // outside the grid: taking the column's name must not rename references of the others
    copy->setParent(nullptr);
    copy->Assign(*column);
    fClipboard.push_back(std::move(copy));
    Platform::SetClipboardText(ColumnClipboardText(col));
}

void THalvoniGrid::PasteColumnFromClipboard(const THalvoniGridWrite &Write)
{
    std::vector<const TPersColObject *> copies;
    for (const auto &item : fClipboard)
        if (const auto *copy = qobject_cast<const TPersColObject *>(item.get()))
            copies.push_back(copy);
    if (copies.empty())
        return;
    const bool atCurrent = fView.Col >= 1 && fView.Col < ColCount();
    // At a current column the copies are inserted in reverse, as with lines; otherwise they keep
    // their order.
    if (atCurrent)
        std::reverse(copies.begin(), copies.end());
    int last = -1;
    for (const TPersColObject *copy : copies) {
        const int c = InsertColumn(Write, QString::fromLatin1(copy->metaObject()->className()));
        TPersColObject *column = GetColObject(c);
        if (!column)
            continue;
        column->Assign(*copy);
        // Set after Assign, so that the column ends up with the place it was inserted at.
        column->SetTheCol(c);
        // the copy keeps its own name apart from the column it was taken from
        SetDistinctColumnName(Write, c);
        // Written only now, because the name may have changed in the step before.
        SetCells(Write, c, 0, column->ColumnName());
        last = c;
    }
    // last is still -1 when no column came into being; the report then does not count as changed.
    if (last >= 0) {
        RefreshColumnHeader(Write, last);
        fChanged = true;
        invalidate();
    }
}

// Writes the whole column, header included, side by side in one text line: the cells A, 1 and 2
// become A, tab, 1, tab, 2, tab and a single line end. A column outside the grid gives an empty
// text.
QString THalvoniGrid::ColumnClipboardText(int ACol) const
{
    QString text;
    if (ACol < 0 || ACol >= ColCount())
        return text;
    for (int r = 0; r < RowCount(); ++r) {
        text += fRows[size_t(r)].texts[size_t(ACol)];
        text += u'\t';
    }
    text += u"\r\n"_s;
    return text;
}
