#pragma once

// The filter lists of a report as the report file reads and writes them: the general
// filter (the grid's FilterDefinition), the sub-groups of each group column and the value
// filters of each period-range column, all kept by the filter model (uHalvoniFilterInterface)
// and lent to the file through IHvdFilterLists.

#include "personnelcost/report/uHalvoniReportFile.h"

#include <map>
#include <memory>

class TFilterDefList;

class THalvoniFilterLists : public IHvdFilterLists
{
public:
    explicit THalvoniFilterLists(THalvoniGrid &Grid);
    ~THalvoniFilterLists() override;
    THalvoniFilterLists(const THalvoniFilterLists &) = delete;
    THalvoniFilterLists &operator=(const THalvoniFilterLists &) = delete;

    // The grid's FilterDefinition; nullptr when the grid has none.
    IHvdFilterList *GeneralFilter() override;
    IHvdFilterList *SubGroups(TPersColObjGroup &Column) override;
    IHvdFilterList *ValueFilters(TPersColObjRange &Column) override;
    // The conditions of an old filter text through the filter-text parser; raises its
    // German message for a text that is no filter.
    std::vector<THvdFilterCondition> ParseFilterText(const QString &Text) override;

private:
    class Adapter;
    IHvdFilterList *adapterFor(const void *key, std::unique_ptr<Adapter> made);

    THalvoniGrid &m_grid;
    std::map<const void *, std::unique_ptr<Adapter>> m_adapters;
};
