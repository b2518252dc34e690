/*
 * Accumulates monthly amounts per key in a sorted list and totals runs of neighbouring entries.
 * AddSorted keeps the order on which GetSums relies, both through CompareItems. BasePeriod gives
 * the slots their meaning, so changing it later does not move sums already filed.
 */
#include "personnelcost/data/uPWHisList.h"

#include "foundation/uDate.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <limits>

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
    // With BasePeriod 202301, period 202403 belongs in slot 14; 202501 would be slot 24 and is
    // ignored.
    const int slot = MonthsBetweenPeriods(Period, BasePeriod);
    if (slot < 0 || slot >= int(entry->Sums.size()))
        return;
    int i = 0;
    for (; i < Count(); ++i) {
        const int c = CompareItems(*Items(i), *entry);
        if (c > 0)
            break;
        if (c == 0) {
            Items(i)->Sums[size_t(slot)] += Amount;
            return;
        }
    }
    entry->Sums[size_t(slot)] = Amount;
    Insert(i, std::move(entry));
}

void TPWHisList::GetSums(TPWHisListItem &Query, int KeyIndex, int Start) const
{
    if (Start >= Count())
        return;
    MORVEK_CHECK(Start >= 0 && KeyIndex >= 0 && KeyIndex < int(Query.Key.size()));
    // With KeyIndex 2 a query key {5, 7, ...} becomes {5, 7, max, ...}: above the group's entries,
    // below {5, 8, ...}, where the loop stops. The sums are added to those the query already
    // holds.
    Query.Key[size_t(KeyIndex)] = std::numeric_limits<int>::max();
    for (int i = Start; i < Count() && CompareItems(*Items(i), Query) < 0; ++i) {
        for (size_t m = 0; m < Query.Sums.size(); ++m)
            Query.Sums[m] += Items(i)->Sums[m];
    }
}

namespace {

struct TPWHisState
{
    TPWHisList list;
};

} // namespace

TPWHisList &PWHisList()
{
    return RunState<TPWHisState>().list;
}
