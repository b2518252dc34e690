// TBalanceGrid: the current cell, the selection and the moves of whole rows and columns
// that the view's mouse gestures end in.

#include "balancepanel/uBalancePanel.h"

#include <algorithm>

namespace BalancePanelViewStateDetail {

// Moves the element at from to index to, the ones between shift by one.
template <typename Vector> void moveElement(Vector &v, size_t from, size_t to)
{
    if (from < to)
        std::rotate(v.begin() + qsizetype(from), v.begin() + qsizetype(from) + 1,
                    v.begin() + qsizetype(to) + 1);
    else if (to < from)
        std::rotate(v.begin() + qsizetype(to), v.begin() + qsizetype(from),
                    v.begin() + qsizetype(from) + 1);
}

} // namespace BalancePanelViewStateDetail

using namespace BalancePanelViewStateDetail;

void TBalanceGrid::SetCol(int ACol)
{
    fCurrentCol = ACol;
    fSelection = {fCurrentCol, fCurrentRow, fCurrentCol, fCurrentRow};
}

void TBalanceGrid::SetRow(int ARow)
{
    fCurrentRow = ARow;
    fSelection = {fCurrentCol, fCurrentRow, fCurrentCol, fCurrentRow};
}

bool TBalanceGrid::IsWholeColumnSelected(int ACol) const
{
    return ACol >= 1 && ACol >= fSelection.Left && ACol <= fSelection.Right &&
           fSelection.Top <= 1 && fSelection.Top >= 0 && fSelection.Bottom >= RowCount() - 1;
}

bool TBalanceGrid::IsWholeRowSelected(int ARow) const
{
    return ARow >= 1 && ARow >= fSelection.Top && ARow <= fSelection.Bottom &&
           fSelection.Left <= 1 && fSelection.Left >= 0 && fSelection.Right >= ColCount() - 1;
}

void TBalanceGrid::MoveColumn(int From, int To)
{
    if (From < 1 || To < 1 || From >= ColCount() || To >= ColCount() || From == To)
        return;
    const auto from = size_t(From);
    const auto to = size_t(To);
    for (TGridRow &row : fRows) {
        moveElement(row.texts, from, to);
        moveElement(row.cells, from, to);
    }
    moveElement(fColObjects, from, to);
    moveElement(fColWidthsMM, from, to);
    for (int c = qMin(From, To); c <= qMax(From, To); ++c)
        if (TColObjectBase *object = fColObjects[size_t(c)].get())
            object->SetTheCol(c);
}

void TBalanceGrid::MoveRow(int From, int To)
{
    if (From < 1 || To < 1 || From >= RowCount() || To >= RowCount() || From == To)
        return;
    moveElement(fRows, size_t(From), size_t(To));
    moveElement(fRowHeightsMM, size_t(From), size_t(To));
    for (int r = qMin(From, To); r <= qMax(From, To); ++r)
        if (TRowObject *object = fRows[size_t(r)].object.get())
            object->SetTheRow(r);
}
