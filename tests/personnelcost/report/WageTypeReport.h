#pragma once

// The pieces of the small wage-type report the run tests evaluate on the suite's movements:
// the general filter on the wage types 100, 200 and 300, and the wage-type column's two
// sub-groups (salaries 100, wages 200 to 300), which the evaluation reads for every record.

#include "FilterCells.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <memory>

// The general filter's one cell: LOHNARTENNUMMER in 100, 200, 300 (first column and row).
inline void AddWageTypeFilter(TFilterDefList &Filter)
{
    AddFilterCell(Filter, 1, 1, QStringLiteral("LOHNARTENNUMMER"), 6,
                  QStringLiteral("100, 200, 300"));
}

// "Gehälter" (= 100) and "Löhne" (200 to 300) as the sub-groups of Column.
inline void AddWageTypeSubGroups(TPersColObjGroup &Column)
{
    const auto add = [&Column](const QString &name, qint8 operation, const QString &from,
                               const QString &to) {
        auto subGroup = std::make_unique<TFilterDefListItem>();
        subGroup->DataField = name;
        subGroup->Operation = operation;
        subGroup->FromValue = from;
        subGroup->ToValue = to;
        Column.SubGroups().AddSorted(std::move(subGroup));
    };
    add(QStringLiteral("Gehälter"), 1, QStringLiteral("100"), QString());
    add(QStringLiteral("Löhne"), 0, QStringLiteral("200"), QStringLiteral("300"));
}
