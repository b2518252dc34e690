// The two account-range lists (the personnel-cost report's and the balance panels') share
// one base; one table of ranges runs through both, and only the text rule tells them apart.

#include "masterdata/uBalancePanelDefs.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TRange
{
    int Company, From, To;
    quint8 Rule; // 0 none, 1 +, 2 -, 3 both
};

struct TProbe
{
    int Company, Account;
    int Count;
    quint8 Types;
};

struct TRangeCase
{
    const char *Name;
    std::vector<TRange> Ranges;
    bool Strip;
    // after Merge(nullptr)
    QString PersonnelText;
    QString BalanceText;
    std::vector<TProbe> Probes;
};

const TRangeCase kCases[] = {
    {"unsorted ranges come out sorted",
     {{5, 300, 300, 1}, {0, 100, 200, 2}, {5, 100, 150, 3}},
     false,
     u"-100 - 200; [5] ±100 - 150; [5] +300; "_s,
     u"-100 - 200; [5] ±100 - 150; [5] +300; "_s,
     {{5, 120, 2, 3}, {5, 300, 1, 1}, {7, 150, 1, 2}, {0, 150, 1, 2}, {5, 99, 0, 0}}},
    {"a range without sign rule",
     {{0, 4711, 4711, 0}, {2, 8, 9, 2}},
     false,
     u"4711; [2] -8 - 9; "_s,
     // no sign: it reads back as the reader's default rule, not as both signs
     u"4711; [2] -8 - 9; "_s,
     {{2, 4711, 1, 0}, {2, 8, 1, 2}}},
    {"duplicates and contained ranges are stripped",
     {{1, 10, 90, 1}, {1, 10, 90, 1}, {1, 20, 30, 1}, {1, 20, 30, 2}, {0, 5, 5, 3}},
     true,
     u"±5; [1] +10 - 90; [1] -20 - 30; "_s,
     u"±5; [1] +10 - 90; [1] -20 - 30; "_s,
     // the minus range shares no bit with the plus range before it
     {{1, 25, 1, 3}, {1, 50, 1, 1}}},
    {"without stripping the duplicates stay",
     {{1, 10, 90, 1}, {1, 10, 90, 1}},
     false,
     u"[1] +10 - 90; [1] +10 - 90; "_s,
     u"[1] +10 - 90; [1] +10 - 90; "_s,
     // the second range shares a bit with what the first one collected
     {{1, 10, 2, 1}}},
    {"a later range sharing no bit with the collected rule does not count",
     {{0, 100, 200, 1}, {5, 140, 160, 2}},
     false,
     u"+100 - 200; [5] -140 - 160; "_s,
     u"+100 - 200; [5] -140 - 160; "_s,
     {{5, 150, 1, 3}}},
};

template <class List> void runCase(const TRangeCase &c, const QString &expectedText)
{
    List list;
    list.SetStripDuplicates(c.Strip);
    for (const TRange &r : c.Ranges)
        list.Add(r.Company, r.From, r.To, typename List::Rule(r.Rule));
    list.Merge(nullptr);
    EXPECT_EQ(list.BuildAccountString(), expectedText);
    for (const TProbe &p : c.Probes) {
        SCOPED_TRACE(p.Company * 100000 + p.Account);
        typename List::Rule types{};
        EXPECT_EQ(list.ContainsAccount(p.Company, p.Account, types), p.Count);
        EXPECT_EQ(quint8(types), p.Types);
    }
    // every range takes one rule
    list.SetRule(typename List::Rule(2));
    for (const TProbe &p : c.Probes) {
        typename List::Rule types{};
        if (list.ContainsAccount(p.Company, p.Account, types) > 0)
            EXPECT_EQ(quint8(types), 2);
    }
}

} // namespace

TEST(AccountRangeListTest, BothListsShareRangesAndDifferInTheTextRule)
{
    for (const TRangeCase &c : kCases) {
        SCOPED_TRACE(c.Name);
        {
            SCOPED_TRACE("personnel-cost list");
            runCase<HalvoniPanelDefs::TAccountList>(c, c.PersonnelText);
        }
        {
            SCOPED_TRACE("balance-panel list");
            runCase<::TAccountList>(c, c.BalanceText);
        }
    }
}

TEST(AccountRangeListTest, OnlyTheBalanceListLeavesOutRangesTheProgramMade)
{
    ::TAccountList balance;
    balance.Add(0, 10, 10, atPositive);
    balance.Add(0, 20, 20, atPositive)->AutoCreated = true;
    EXPECT_EQ(balance.BuildAccountString(), u"+10; "_s);

    // merging an equal range keeps it as the user's unless both were made by the program
    balance.SetStripDuplicates(true);
    balance.Add(0, 20, 20, atPositive);
    balance.Merge(nullptr);
    ASSERT_EQ(balance.Count(), 2);
    EXPECT_FALSE(balance.Items(1)->AutoCreated);
    EXPECT_EQ(balance.BuildAccountString(), u"+10; +20; "_s);

    HalvoniPanelDefs::TAccountList personnel;
    personnel.Add(0, 10, 10, HalvoniPanelDefs::atPositive);
    personnel.Add(0, 20, 20, HalvoniPanelDefs::atPositive);
    EXPECT_EQ(personnel.BuildAccountString(), u"+10; +20; "_s);
}
