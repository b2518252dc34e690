/*
 * Builds numbers, captions and subitem lists from CellText and ColumnCount alone, so overriding
 * those two serves both readings.
 */
#include "ui/ListRowSource.h"

#include "foundation/UtStrin.h"

double TListRowSource::CellFloat(int col, int row) const
{
    return ParseFloatOrZero(CellText(col, row));
}

void TListRowSource::ItemTexts(int row, QString &caption, QStringList &subItems) const
{
    caption = CellText(0, row);
    subItems.clear();
    for (int c = 1; c < ColumnCount(); ++c)
        subItems.append(CellText(c, row));
}
