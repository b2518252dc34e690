#pragma once

// A cell of a filter list (the general filter, a group column's sub-groups, a range column's
// value filters) as the filter's grid or a column's editor puts it there.

#include "personnelcost/report/uHalvoniFilterInterface.h"

#include <memory>

inline void AddFilterCell(TFilterDefList &Filter, int Column, int Row, const QString &Field,
                          int Operation, const QString &From, const QString &To = QString())
{
    auto cell = std::make_unique<TFilterDefListItem>();
    cell->DataField = Field;
    cell->Operation = qint8(Operation);
    cell->FromValue = From;
    cell->ToValue = To;
    cell->Column = Column;
    cell->Row = Row;
    Filter.AddSorted(std::move(cell));
}
