// In-place editing of the column objects. The editor itself is the view's (the grid's
// host's EditCellText, installed by balancepanel/forms): these routines only decide what text
// the editor starts with and what an accepted text does to the cell.

#include "balancepanel/uBalancePanelColObjects.h"

#include "balancepanel/uBalancePanelRowObjects.h"
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

bool runCellEditor(TBalanceGrid *grid, TBalanceGrid::TCellEditRequest request, QString &Text)
{
    return grid && grid->Host().EditCellText(request, Text);
}

// A number typed into a cell beyond what an amount may be is refused, naming the column, by
// the grid's host; the caller opens the editor again with the text typed. NaN (no number) is
// no amount.
bool refusedAmount(TBalanceGrid &Grid, const TColObject &Column, double Value)
{
    if (std::isnan(Value) || AmountInRange(Value))
        return false;
    Grid.Host().ShowError(ColumnAmountRangeMessage(&Column));
    return true;
}

} // namespace

bool TColObject::InplaceEdit(int Col, int Row, QString &Text, bool UseRowFont)
{
    TBalanceGrid *grid = Grid();
    if (!grid)
        return false;
    TBalanceGrid::TCellEditRequest request;
    request.Col = Col;
    request.Row = Row;
    request.Typed = grid->TakeCellEditTyped();
    if (UseRowFont) {
        if (TRowObject *row = grid->GetRowObject(Row))
            request.Font = row->Font();
    }
    return runCellEditor(grid, request, Text);
}

bool TColObject::EditText(int Col, int Row, QString &Text)
{
    TBalanceGrid::TCellEditRequest request;
    request.Col = Col;
    request.Row = Row;
    request.Beside = true;
    if (TBalanceGrid *grid = Grid())
        request.Typed = grid->TakeCellEditTyped();
    return runCellEditor(Grid(), request, Text);
}

bool TColObject::EditCell(int Col, int Row)
{
    TBalanceGrid *grid = Grid();
    if (!grid)
        return false;
    TRowObject *row = grid->GetRowObject(Row);
    if (!row || row->PanelType() != ptManual)
        return false;
    const TCellObject *cell = grid->GetCellObject(Col, Row);
    QString text = cell->HasValue ? FloatToStr(cell->Value) : grid->Cells(Col, Row);
    double value = 0;
    do {
        if (!InplaceEdit(Col, Row, text, true))
            return false;
        if (!TryParseFloat(text.trimmed(), value) || !std::isfinite(value))
            value = NaNValue(); // no number: the cell keeps no value
    } while (refusedAmount(*grid, *this, value));
    if (!std::isnan(value))
        text = FormatBalanceNumber(u"%.2n"_s, value);
    grid->SetCellValue(Col, Row, value);
    grid->SetCells(Col, Row, TBalanceGrid::FormatValue(*grid->GetCellObject(Col, Row), text));
    return true;
}

bool TColObjHeadline::EditCell(int Col, int Row)
{
    TBalanceGrid *grid = Grid();
    TRowObject *row = grid ? grid->GetRowObject(Row) : nullptr;
    if (!row)
        return false;
    QString text = row->Caption();
    if (!InplaceEdit(Col, Row, text, true))
        return false;
    try {
        grid->SetCells(Col, Row, text);
        row->SetCaption(text);
    } catch (const Exception &e) {
        TraceMsg(tkError, 0,
                 u"TColObjHeadline.EditCell(%1,%2): %3"_s.arg(Col).arg(Row).arg(e.Message()));
    }
    return true;
}

bool TColObjManual::EditCell(int Col, int Row)
{
    TBalanceGrid *grid = Grid();
    if (!grid)
        return false;
    QString text = grid->Cells(Col, Row);
    do {
        if (!InplaceEdit(Col, Row, text, false))
            return false;
    } while (refusedAmount(*grid, *this, ParseManualInput(text).Value));
    StoreCellInput(Col, Row, text);
    return true;
}
