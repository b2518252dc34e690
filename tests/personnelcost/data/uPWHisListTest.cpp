/*
 * Checks a list of keyed entries that each hold amounts by month: how keys compare, how AddSorted
 * files or merges an amount, how GetSums totals a group and how ResetRunState empties the
 * process-wide list. BasePeriod, written as year and month in one number, decides which month
 * belongs to slot 0, so the tests set it before they add amounts.
 */
#include "personnelcost/data/uPWHisList.h"

#include "platform/RunState.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fills only the leading key elements; the tests count on the others being 0, so {3} reads as 3, 0
// and so on. The list passed in must not be longer than Key, because std::copy checks no bounds.
std::unique_ptr<TPWHisListItem> entry(std::initializer_list<int> key)
{
    auto e = std::make_unique<TPWHisListItem>();
    std::copy(key.begin(), key.end(), e->Key.begin());
    return e;
}

// Adds one amount under a new entry of that key; true when the list took the entry over.
bool add(TPWHisList &list, std::initializer_list<int> key, int period, double amount)
{
    auto e = entry(key);
    list.AddSorted(e, period, amount);
    // AddSorted empties the caller's pointer only when it keeps the entry. After a merge or a
    // rejected period the entry is still owned here and is freed on return.
    return e == nullptr;
}

} // namespace

TEST(PWHisListTest, ComparesKeysElementByElement)
{
    // The result is exactly -1, 0 or 1, and the first differing element decides, even if it is the
    // tenth. The last pair would overflow if the elements were subtracted instead of compared.
    const struct
    {
        std::initializer_list<int> a, b;
        int result;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {1, 2, 4}, -1},
        {{1, 3}, {1, 2, 9}, 1},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0}, 1},
        {{-5}, {3}, -1},
        {{std::numeric_limits<int>::max()}, {std::numeric_limits<int>::min()}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TPWHisList::CompareItems(*entry(c.a), *entry(c.b)), c.result);
        EXPECT_EQ(TPWHisList::CompareItems(*entry(c.b), *entry(c.a)), -c.result);
    }
}

TEST(PWHisListTest, FilesAmountsInMonthSlotsInKeyOrder)
{
    TPWHisList list;
    // Slot 0 is July 2023, so 202312 falls into slot 5, 202401 into slot 6 across the turn of the
    // year, and 202506 into 23, the last slot.
    list.BasePeriod = 202307;

    EXPECT_TRUE(add(list, {2, 1}, 202307, 10));
    EXPECT_TRUE(add(list, {1, 5}, 202401, 20));
    EXPECT_TRUE(add(list, {3}, 202506, 30));
    EXPECT_TRUE(add(list, {1, 2}, 202312, 40));
    // an equal key adds to the entry there; the new one stays with the caller
    EXPECT_FALSE(add(list, {2, 1}, 202307, 5));
    EXPECT_FALSE(add(list, {2, 1}, 202308, 7));
    // outside the 24 months nothing happens
    EXPECT_FALSE(add(list, {0}, 202507, 99));
    EXPECT_FALSE(add(list, {0}, 202306, 99));
    EXPECT_FALSE(add(list, {2, 1}, 202507, 99));

    const struct
    {
        int key0, key1;
        int slot;
        double sum;
    } expected[] = {
        {1, 2, 5, 40},
        {1, 5, 6, 20},
        {2, 1, 0, 15},
        {3, 0, 23, 30},
    };
    // Stops the test on a wrong count, since the loop uses the same index for the four expected
    // rows.
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < list.Count(); ++i) {
        const TPWHisListItem *e = list.Items(i);
        const auto &x = expected[i];
        EXPECT_EQ(e->Key[0], x.key0) << i;
        EXPECT_EQ(e->Key[1], x.key1) << i;
        EXPECT_DOUBLE_EQ(e->Sums[size_t(x.slot)], x.sum) << i;
    }
    EXPECT_DOUBLE_EQ(list.Items(2)->Sums[1], 7);
    // Summing every slot of every entry shows that the rejected amounts of 99 landed nowhere, not
    // just outside the slots checked above.
    double total = 0;
    for (int i = 0; i < list.Count(); ++i) {
        for (double s : list.Items(i)->Sums)
            total += s;
    }
    EXPECT_DOUBLE_EQ(total, 40 + 20 + 15 + 7 + 30);
}

TEST(PWHisListTest, GetSumsTotalsAGroupFromItsFirstEntry)
{
    TPWHisList list;
    list.BasePeriod = 202401;
    add(list, {1, 1, 1}, 202401, 1);
    add(list, {1, 1, 2}, 202402, 2);
    add(list, {1, 2, 1}, 202401, 4);
    add(list, {2, 1, 1}, 202401, 8);
    add(list, {2, 1, 1}, 202412, 16);

    const struct
    {
        std::initializer_list<int> query;
        // keyIndex is the number of leading key elements that must match, and start is the list
        // position where summing begins. Query {1} with keyIndex 1 from position 0 takes the first
        // three entries: 1 + 4 = 5 in month 0 and 2 in month 1.
        int keyIndex, start;
        double month0, month1, month11;
    } cases[] = {
        {{1, 1}, 2, 0, 1, 2, 0}, // company 1, cost centre 1
        {{1}, 1, 0, 5, 2, 0},    // company 1
        {{2}, 1, 3, 8, 0, 16},   // company 2
        {{0}, 0, 0, 13, 2, 16},  // everything
        {{1, 2}, 2, 2, 4, 0, 0}, // started inside: that entry only
        {{1}, 1, 4, 0, 0, 0},    // at the end: nothing
        {{1}, 1, 9, 0, 0, 0},
    };
    for (const auto &c : cases) {
        auto query = entry(c.query);
        const auto keyBefore = query->Key;
        list.GetSums(*query, c.keyIndex, c.start);
        EXPECT_DOUBLE_EQ(query->Sums[0], c.month0) << c.keyIndex << "/" << c.start;
        EXPECT_DOUBLE_EQ(query->Sums[1], c.month1) << c.keyIndex << "/" << c.start;
        EXPECT_DOUBLE_EQ(query->Sums[11], c.month11) << c.keyIndex << "/" << c.start;
        // A call that starts within the list leaves the largest int in the query's key at
        // keyIndex, so a query must not be reused as if its key were unchanged. A start at or past
        // the end leaves the key alone.
        if (c.start >= list.Count())
            EXPECT_EQ(query->Key, keyBefore);
        else
            EXPECT_EQ(query->Key[size_t(c.keyIndex)], std::numeric_limits<int>::max());
    }

    // sums add to what the query already holds
    auto query = entry({1});
    query->Sums[0] = 100;
    list.GetSums(*query, 1, 0);
    EXPECT_DOUBLE_EQ(query->Sums[0], 105);
}

TEST(PWHisListTest, TheProcessWideListStartsEmptyInEveryRun)
{
    TPWHisList &list = PWHisList();
    // The list outlives a single test, so this holds only while nothing run earlier in the same
    // process has left entries in it.
    EXPECT_EQ(list.Count(), 0);
    list.BasePeriod = 202401;
    ASSERT_TRUE(add(list, {1}, 202402, 12.5));

    ResetRunState();

    // The reset clears the list in place: its address stays the same, so a reference taken before
    // the reset still refers to the list in use.
    EXPECT_EQ(&PWHisList(), &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.BasePeriod, 0);
}
