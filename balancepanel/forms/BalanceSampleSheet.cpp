/*
 * Fills a grid with a report that is computed from row and column numbers alone, so the same shape
 * gives the same sheet. The column objects come first, because the row loop looks at the type of
 * each column to decide what goes into a cell. The rows are then created from top to bottom, and
 * each one is handed to the grid before its cells are written. The decorations follow last, since
 * they mark or overwrite cells of the first group. Grid.Loading stays true from the first resize
 * until the cursor and scroll position are set.
 */
#include "balancepanel/forms/BalanceSampleSheet.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/SysUtils.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace BalanceSampleSheetDetail {

// Accounts per group; a group is a heading, its accounts and their sum.
constexpr int kGroupAccounts = 6;

// Column 1 holds the captions; from column 2 on the kinds repeat every six columns: range, range,
// plan, calc, percent, manual. Column 6 gives (6 - 2) % 6 = 4, a percent column, and column 8
// starts the cycle again with a range.
std::unique_ptr<TColObject> makeColumn(TBalanceGrid &grid, int c)
{
    if (c == 1)
        return std::make_unique<TColObjHeadline>(&grid, c);
    switch ((c - 2) % 6) {
    case 0:
    case 1: {
        auto range = std::make_unique<TColObjRange>(&grid, c);
        // Only column 2 is "Ist"; the other range columns, such as 3, 8 and 9, are "Vorjahr".
        range->SetCaption(c == 2 ? u"Ist"_s : u"Vorjahr"_s);
        return range;
    }
    case 2: {
        auto plan = std::make_unique<TColObjPlan>(&grid, c);
        plan->SetCaption(u"Budget"_s);
        return plan;
    }
    case 3:
        return std::make_unique<TColObjCalc>(&grid, c);
    case 4: {
        auto percent = std::make_unique<TColObjPercent>(&grid, c);
        percent->SetShowBar(true);
        return percent;
    }
    default:
        return std::make_unique<TColObjManual>(&grid, c);
    }
}

} // namespace BalanceSampleSheetDetail

using namespace BalanceSampleSheetDetail;

void BuildBalanceSampleSheet(TBalanceGrid &Grid, const TBalanceSampleShape &Shape)
{
    const int cols = qMax(2, Shape.Cols);
    const int rows = qMax(1, Shape.Rows);
    Grid.Loading = true;
    // Both counts go down to 1 before they grow, so that the sample starts from an empty grid. The
    // extra row and column are index 0, which is sized here but gets no object; data starts at
    // index 1.
    Grid.SetRowCount(1);
    Grid.SetColCount(1);
    Grid.SetColCount(cols + 1);
    Grid.SetRowCount(rows + 1);
    Grid.SetColWidthMM(0, 9);
    Grid.SetRowHeightMM(0, 7);
    for (int c = 1; c <= cols; ++c) {
        auto column = makeColumn(Grid, c);
        // Set before the move below, after which this pointer is empty.
        column->SetExecuted(true);
        Grid.SetColObject(c, std::move(column));
        Grid.SetColWidthMM(c, c == 1 ? 62 : 30);
    }
    Grid.UpdateColHeaders();

    QFont font;
    if (!Shape.FontFamily.isEmpty())
        font.setFamily(Shape.FontFamily);
    SetFontHeight(font, -12);
    QFont bold = font;
    bold.setBold(true);

    int group = 0;
    // Row of the latest heading; the percent cells beneath it name it as their bar group.
    int topOfGroup = 1;
    for (int r = 1; r <= rows; ++r) {
        auto row = std::make_unique<TRowObject>(&Grid);
        // Position within a block of eight rows: row 2 gives 0 (heading), rows 3 to 8 give 1 to 6
        // (accounts), row 9 gives 7 (sum), and row 10 is the next heading. Row 1 gives -1 and is
        // caught first, as the column header.
        const int at = (r - 2) % (kGroupAccounts + 2);
        TRowType type = ptAccount;
        if (r == 1)
            type = ptColHeader;
        else if (at == 0)
            type = ptCenter;
        else if (at == kGroupAccounts + 1)
            type = ptSum;
        row->SetPanelType(type);
        row->SetFont(type == ptAccount ? font : bold);
        switch (type) {
        case ptColHeader:
            break;
        case ptCenter:
            ++group;
            topOfGroup = r;
            row->SetCaption(u"Bereich %1"_s.arg(group));
            break;
        case ptSum:
            row->SetCaption(u"Summe Bereich %1"_s.arg(group));
            row->SetColor(0xF0F0F0);
            break;
        default:
            row->SetCaption(u"Konto %1 Erl\u00f6se und Ertr\u00e4ge"_s.arg(4000 + r));
            row->SetPanelLevel(1);
            break;
        }
        row->SetObjectID(r);
        row->SetExecuted(true);
        Grid.SetRowObject(r, std::move(row));
        // Header and heading rows have no value cells.
        if (type != ptAccount && type != ptSum)
            continue;
        for (int c = 2; c <= cols; ++c) {
            const TColObject *column = Grid.GetColObject(c);
            // A repeatable spread from -3000.00 to 16999.99. Row 3, column 2: 23757 + 209458 =
            // 233215, so 2332.15 - 3000 = -667.85. A sum row scales its own such value by six; it
            // does not add up the accounts above it.
            double value = ((r * 7919 + c * 104729) % 2000000) / 100.0 - 3000;
            if (type == ptSum)
                value *= kGroupAccounts;
            if (qobject_cast<const TColObjPercent *>(column)) {
                // Whole percentages from -60 to 139, so bars run both ways and past 100; row 3,
                // column 6 gives 117 - 60 = 57. These cells get a number as well as a text.
                value = ((r * 37 + c) % 200) - 60;
                Grid.SetBarGroup(c, r, topOfGroup);
                Grid.SetCellValue(c, r, value);
                Grid.SetCells(c, r, Format(u"%.2n %%"_s, {value}));
                continue;
            }
            // Manual columns keep an account value just in rows divisible by 3, which leaves gaps:
            // row 3 is filled, rows 4 and 5 stay blank.
            if (qobject_cast<const TColObjManual *>(column) && type == ptAccount && r % 3)
                continue;
            Grid.SetCells(c, r, Format(u"%.2n"_s, {value}));
        }
        if (type == ptSum)
            for (int c = 1; c <= cols; ++c) {
                Grid.SetFrameTop(c, r, 3);
                Grid.SetFrameBottom(c, r, 4);
            }
    }
    if (Shape.Decorations && rows >= 6 && cols >= 3) {
        // Arguments are column first, then row. Rows 3 to 8 are the accounts of the first group.
        Grid.SetNote(2, 3, u"Vorl\u00e4ufiger Wert: Abgrenzung fehlt noch."_s);
        // The cells under the two pairs of limits were filled from -588.66 (column 2, row 4),
        // below both limits, and 537.82 (column 3, row 5), between them.
        Grid.SetRedThreshold(2, 4, 100);
        Grid.SetYellowThreshold(2, 4, 50);
        Grid.SetRedThreshold(3, 5, 100);
        Grid.SetYellowThreshold(3, 5, 50000);
        Grid.SetCellError(3, 6, 1);
        Grid.SetBackColor(4, 3, 0xC0FFFF);
        // a value too wide for its column
        if (rows >= 8)
            Grid.SetCells(3, 8, u"123.456.789.012,34"_s);
    }
    Grid.SetCol(2);
    Grid.SetRow(2);
    Grid.SetTopRow(1);
    Grid.SetLeftCol(1);
    Grid.Loading = false;
    // Comes after the other setters, so that building the sample does not leave the grid marked as
    // changed.
    Grid.SetChanged(false);
}
