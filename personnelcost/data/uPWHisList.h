#pragma once

// Monthly sums over 24 months, kept in ascending order of a key of ten integers.

#include "platform/OwnedList.h"

#include <array>
#include <memory>

class TPWHisListItem
{
public:
    std::array<double, 24> Sums{}; // months 0-23 counted from the list's BasePeriod
    std::array<int, 10> Key{};
};

class TPWHisList : public TOwnedList<TPWHisListItem>
{
public:
    int BasePeriod = 0; // yyyymm of slot 0

    // -1, 0 or 1 by the first differing key element.
    static int CompareItems(const TPWHisListItem &a, const TPWHisListItem &b);

    // Files Amount in the entry's month slot: into the entry with the same key when there
    // is one (the new entry then stays with the caller), else the new entry is inserted in
    // key order and taken over (entry becomes empty). A period outside the 24 months
    // changes nothing.
    void AddSorted(std::unique_ptr<TPWHisListItem> &entry, int Period, double Amount);

    // Sets the query's key element KeyIndex to the largest integer and adds the sums of the
    // entries from Start on while their key is smaller than the query's: started at the
    // first entry of a group that shares the query's first KeyIndex elements, it totals
    // that group.
    void GetSums(TPWHisListItem &Query, int KeyIndex, int Start) const;
};

// The process-wide list.
TPWHisList &PWHisList();
