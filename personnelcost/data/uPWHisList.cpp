#include "personnelcost/data/uPWHisList.h"

#include "foundation/uDate.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <limits>

TPWHisListItem *TPWHisList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

int TPWHisList::CompareItems(const TPWHisListItem &a, const TPWHisListItem &b)
{
    for (size_t i = 0; i < a.Key.size(); ++i) {
        if (a.Key[i] < b.Key[i])
            return -1;
        if (a.Key[i] > b.Key[i])
            return 1;
    }
    return 0;
}

void TPWHisList::AddSorted(std::unique_ptr<TPWHisListItem> &entry, int Period, double Amount)
{
    MORVEK_CHECK(entry != nullptr);
    const int slot = MonthsBetweenPeriods(Period, BasePeriod);
    if (slot < 0 || slot >= int(entry->Sums.size()))
        return;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const int c = CompareItems(**it, *entry);
        if (c > 0) {
            entry->Sums[size_t(slot)] = Amount;
            m_items.insert(it, std::move(entry));
            return;
        }
        if (c == 0) {
            (*it)->Sums[size_t(slot)] += Amount;
            return;
        }
    }
    entry->Sums[size_t(slot)] = Amount;
    m_items.push_back(std::move(entry));
}

void TPWHisList::GetSums(TPWHisListItem &Query, int KeyIndex, int Start) const
{
    if (Start >= Count())
        return;
    MORVEK_CHECK(Start >= 0 && KeyIndex >= 0 && KeyIndex < int(Query.Key.size()));
    Query.Key[size_t(KeyIndex)] = std::numeric_limits<int>::max();
    for (int i = Start; i < Count() && CompareItems(*m_items[size_t(i)], Query) < 0; ++i) {
        for (size_t m = 0; m < Query.Sums.size(); ++m)
            Query.Sums[m] += m_items[size_t(i)]->Sums[m];
    }
}

TPWHisList &PWHisList()
{
    static TPWHisList list;
    return list;
}
