#pragma once

// A computed balance sheet for the view's tests, its screenshots and its benchmark: a
// caption column, value columns (balances, plan, difference, percent with bars, manual) and
// a separator line, rows in groups (a centred heading, account rows, a sum with frames),
// every value current and formatted. Nothing is read from a database.

#include <QtCore/QString>

class TBalanceGrid;

struct TBalanceSampleShape
{
    // Data rows (headings, accounts and sums) and data columns (at least 2: the caption
    // column and one value column).
    int Rows = 24;
    int Cols = 8;
    // The row fonts' family (tests pin theirs).
    QString FontFamily;
    // Extras for the looks: a note, a traffic light, an error mark, a coloured cell.
    bool Decorations = true;
};

// Replaces the grid's report by the sample; Loading ends, Changed is false.
void BuildBalanceSampleSheet(TBalanceGrid &Grid, const TBalanceSampleShape &Shape);
