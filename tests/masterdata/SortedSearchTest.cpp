// The bisection of the sorted master-data lists: every key that an item holds is found, in
// lists of every length; a key below, between or above the items is not.
#include "masterdata/SortedSearch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Sorted ranges [from, to] with gaps between them.
std::vector<std::pair<int, int>> searchRanges(int count)
{
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < count; ++i)
        result.push_back({10 * i + 10, 10 * i + 14});
    return result;
}

int find(const std::vector<std::pair<int, int>> &items, int key)
{
    return BisectSorted(int(items.size()), [&](int i) {
        if (key < items[size_t(i)].first)
            return -1;
        return key > items[size_t(i)].second ? 1 : 0;
    });
}

TEST(SortedSearchTest, FindsEveryHeldKeyAndNoOther)
{
    for (int count = 0; count <= 9; ++count) {
        SCOPED_TRACE(count);
        const auto items = searchRanges(count);
        for (int i = 0; i < count; ++i) {
            for (int key = items[size_t(i)].first; key <= items[size_t(i)].second; ++key)
                EXPECT_EQ(find(items, key), i) << key;
            EXPECT_EQ(find(items, items[size_t(i)].second + 3), -1); // in the gap after it
        }
        EXPECT_EQ(find(items, 0), -1);    // below the first
        EXPECT_EQ(find(items, 1000), -1); // above the last
    }
}

TEST(SortedSearchTest, EqualItemsGiveOneOfThem)
{
    const std::vector<int> items = {1, 3, 3, 3, 3, 8};
    const int found = BisectSorted(int(items.size()), [&](int i) {
        return 3 < items[size_t(i)] ? -1 : (3 > items[size_t(i)] ? 1 : 0);
    });
    ASSERT_GE(found, 1);
    EXPECT_LE(found, 4);
}

} // namespace
