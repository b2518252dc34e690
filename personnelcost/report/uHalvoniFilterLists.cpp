/*
 * Gives the report file access to the filter model's lists in place: a request wraps one
 * TFilterDefList in a fresh Adapter, and reads and writes through it go straight to the list owned
 * by the grid or the column. The adapters are kept in m_adapters under the address of their list.
 * A cell read from the file enters through Adapter::Add, which settles its place and then tells
 * the owner. ParseFilterText stands apart and needs no adapter.
 */
#include "personnelcost/report/uHalvoniFilterLists.h"

#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <functional>

// One filter list of the model seen as the file's list. The general filter sorts a cell in
// by its field; the other lists append. A changed list tells its owner.
class THalvoniFilterLists::Adapter : public IHvdFilterList
{
public:
    Adapter(TFilterDefList &List, bool Sorted, ThvSubGroupList *SubGroups,
            std::function<void()> Changed)
        : m_list(List), m_sorted(Sorted), m_subGroups(SubGroups), m_changed(std::move(Changed))
    {}
    int Count() const override { return m_list.Count(); }
    THvdFilterItem Item(int Index) const override
    {
        const TFilterDefListItem &cell = *m_list.Items(Index);
        return {cell.DataField, cell.Operation, cell.FromValue,
                cell.ToValue,   cell.Column,    cell.Row};
    }
    void Clear() override
    {
        m_list.Clear();
        changed();
    }
    void Add(const THvdFilterItem &Item) override
    {
        auto cell = std::make_unique<TFilterDefListItem>();
        cell->DataField = Item.DataField;
        cell->Operation = qint8(Item.Operation);
        cell->FromValue = Item.FromValue;
        cell->ToValue = Item.ToValue;
        cell->Column = Item.Column;
        cell->Row = Item.Row;
        // Sorting in keeps the cells of one field together. Sub-groups must keep the order of the
        // file, because the first cell that holds names the group.
        if (m_sorted)
            m_list.AddSorted(std::move(cell));
        else
            m_list.Add(std::move(cell));
        changed();
    }
    void KonvertOlderVersions() override { m_list.KonvertOlderVersions(); }
    QString OthersCaption() const override
    {
        return m_subGroups ? m_subGroups->OthersCaption : IHvdFilterList::OthersCaption();
    }
    void SetOthersCaption(const QString &Caption) override
    {
        if (m_subGroups)
            m_subGroups->OthersCaption = Caption;
    }
    bool OthersActive() const override
    {
        return m_subGroups ? m_subGroups->OthersActive : IHvdFilterList::OthersActive();
    }
    void SetOthersActive(bool Active) override
    {
        if (m_subGroups)
            m_subGroups->OthersActive = Active;
    }

private:
    void changed()
    {
        // Empty for the general filter and the sub-groups, whose owners are not told of a change.
        if (m_changed)
            m_changed();
    }

    TFilterDefList &m_list;
    bool m_sorted;
    ThvSubGroupList *m_subGroups;
    std::function<void()> m_changed;
};

THalvoniFilterLists::THalvoniFilterLists(THalvoniGrid &Grid) : m_grid(Grid) {}

THalvoniFilterLists::~THalvoniFilterLists() = default;

IHvdFilterList *THalvoniFilterLists::adapterFor(const void *key, std::unique_ptr<Adapter> made)
{
    std::unique_ptr<Adapter> &slot = m_adapters[key];
    // Destroys the adapter made earlier for the same list, so a pointer from the previous request
    // must not be used after this.
    slot = std::move(made);
    return slot.get();
}

IHvdFilterList *THalvoniFilterLists::GeneralFilter()
{
    if (!m_grid.FilterDefinition)
        return nullptr;
    return adapterFor(m_grid.FilterDefinition,
                      std::make_unique<Adapter>(*m_grid.FilterDefinition, true, nullptr, nullptr));
}

IHvdFilterList *THalvoniFilterLists::SubGroups(TPersColObjGroup &Column)
{
    // The same list goes in twice: as the cells and as the holder of the rest group's caption and
    // switch.
    return adapterFor(&Column.SubGroups(), std::make_unique<Adapter>(Column.SubGroups(), false,
                                                                     &Column.SubGroups(), nullptr));
}

IHvdFilterList *THalvoniFilterLists::ValueFilters(TPersColObjRange &Column)
{
    // The callback holds a reference to Column, so the column must outlive the use of its adapter.
    return adapterFor(&Column.ValueFilters(),
                      std::make_unique<Adapter>(Column.ValueFilters(), false, nullptr,
                                                [&Column] { Column.ValueFiltersChanged(); }));
}

std::vector<THvdFilterCondition> THalvoniFilterLists::ParseFilterText(const QString &Text)
{
    // A local parser leaves the text that a caller has set in the shared FilterList() untouched.
    TFilterList parsed;
    parsed.SetFilterText(Text);
    std::vector<THvdFilterCondition> conditions;
    for (int i = 0; i < parsed.Count(); ++i) {
        const TFilterListItem &item = *parsed.Items(i);
        // The symbol becomes its operation index, so "<>3" gives operation 8 with the value "3".
        conditions.push_back({FilterSymbolIndex(item.Operator), item.FromValue, item.ToValue});
    }
    return conditions;
}
