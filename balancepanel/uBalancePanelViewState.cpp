// TBalanceGrid: what the view asks of the selection (whole columns and rows for its
// gestures).

#include "balancepanel/uBalancePanel.h"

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
