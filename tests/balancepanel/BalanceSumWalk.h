#pragma once

// Checks a computed sheet's totals against the rows they cover as the sheet shows them,
// walking the rows by the sum rule on its own (not through the engine): a sum row adds the
// rows beyond it (below with SumDown, else above) while their level is at least its own
// level + 1 (its own with SumSameLevel), passing over sum rows, rows left out of sums and
// rows of kinds that are never summed. A covered cell that shows no number adds nothing; one
// without a value that carries an error's mark leaves the total without a value, marked.

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "foundation/UtStrin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace BalanceSumWalk {

inline bool summedKind(BalanceRowDefs::TRowType type)
{
    using namespace BalanceRowDefs;
    return type == ptAccount || type == ptCapital || type == ptLoss || type == ptCapitalLoss ||
           (type >= ptSingleAccount && type <= ptSingleKOA) || type >= ptKelboStat;
}

// The rows sum row r covers.
inline QList<int> coveredRows(TBalanceGrid &g, int r)
{
    const TRowObject *sum = g.GetRowObject(r);
    const int level = sum->PanelLevel() + (sum->SumSameLevel() ? 0 : 1);
    const int step = sum->SumDown() ? 1 : -1;
    QList<int> rows;
    for (int i = r + step; i >= 1 && i < g.RowCount(); i += step) {
        const TRowObject *row = g.GetRowObject(i);
        if (row->PanelLevel() < level)
            break;
        if (summedKind(row->PanelType()) && !row->NotSummed())
            rows << i;
    }
    return rows;
}

// Every sum cell of every column with sums shows the total of the numbers its covered rows
// show, and a covered cell without a value shows no number; a total over a marked cell
// without a value has no value and a mark. Returns the number of sum cells that showed a
// number.
inline int ExpectTotalsOfTheShownRows(TBalanceGrid &g)
{
    int checked = 0;
    for (int c = 1; c < g.ColCount(); ++c) {
        const TColObject *col = g.GetColObject(c);
        if (!col || !col->SumsValid())
            continue;
        for (int r = 1; r < g.RowCount(); ++r) {
            if (g.GetRowObject(r)->PanelType() != BalanceRowDefs::ptSum)
                continue;
            const TCellObject &total = *g.GetCellObject(c, r);
            const QList<int> covered = coveredRows(g, r);
            const bool overMarked = std::ranges::any_of(covered, [&](int i) {
                const TCellObject &cell = *g.GetCellObject(c, i);
                return !cell.HasValue && cell.ErrorCode != 0;
            });
            if (!total.HasValue) {
                EXPECT_TRUE(g.Cells(c, r).isEmpty()) << "column " << c << " sum row " << r;
                if (overMarked)
                    EXPECT_NE(total.ErrorCode, 0) << "column " << c << " sum row " << r;
                continue;
            }
            EXPECT_FALSE(overMarked)
                << "column " << c << " sum row " << r << " adds a cell without a value as a number";
            double shown = 0;
            for (int i : covered) {
                const TCellObject &cell = *g.GetCellObject(c, i);
                if (cell.HasValue) {
                    shown += cell.Value;
                    EXPECT_EQ(g.Cells(c, i), TBalanceGrid::FormatValue(cell, QString()))
                        << "column " << c << " row " << i;
                } else {
                    double number = 0;
                    EXPECT_FALSE(TryParseFloat(g.Cells(c, i), number))
                        << "column " << c << " row " << i << " shows a number without value";
                }
            }
            EXPECT_NEAR(total.Value, shown, 1e-6 * std::max(1.0, std::abs(shown)))
                << "column " << c << " sum row " << r;
            EXPECT_EQ(g.Cells(c, r), TBalanceGrid::FormatValue(total, QString()))
                << "column " << c << " sum row " << r;
            ++checked;
        }
    }
    return checked;
}

} // namespace BalanceSumWalk
