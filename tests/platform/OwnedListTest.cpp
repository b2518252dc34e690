// The owned list: items freed with the list, stable sort, and one rule for every index
// out of range.
#include "platform/OwnedList.h"

#include "platform/DataSet.h"
#include "platform/Database.h"

#include "common/TestSupport.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Count of live Item objects: the constructor raises it and the destructor lowers it, so an item
// the list failed to free leaves it above zero.
int g_alive = 0;

struct Item
{
    explicit Item(QString name, int rank = 0) : Name(std::move(name)), Rank(rank) { ++g_alive; }
    ~Item() { --g_alive; }
    QString Name;
    int Rank;
};

class TItemList : public TOwnedList<Item>
{
public:
    // Flattens the current order into one value, so a test can check order and length in a single
    // comparison.
    QStringList Names() const
    {
        QStringList names;
        for (const auto &item : *this)
            names << item->Name;
        return names;
    }
};

TEST(OwnedListTest, KeepsOrderFreesItemsAndSortsStably)
{
    // The counter is global and the other test also creates items, so the count starts afresh
    // here.
    g_alive = 0;
    {
        // The inner block ends the life of the list and of the extracted item before the final
        // count is read.
        TItemList list;
        list.Add(std::make_unique<Item>(QStringLiteral("b"), 2));
        Item *a = list.Insert(0, std::make_unique<Item>(QStringLiteral("a"), 1));
        list.Insert(2, std::make_unique<Item>(QStringLiteral("c"), 1)); // at the end
        EXPECT_EQ(list.Names(),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        EXPECT_EQ(list.IndexOf(a), 0);
        EXPECT_EQ(list[0], a);
        EXPECT_EQ(list.GetItems(0), a);
        ASSERT_EQ(list.Span().size(), 3u);
        EXPECT_EQ(list.Span()[0].get(), a);
        EXPECT_EQ(list.Span()[2]->Name, QStringLiteral("c"));

        // Ranks are a=1, b=2, c=1. Since a and c tie, a stable sort must keep a ahead of c, which
        // gives a, c, b.
        list.Sort([](const Item &x, const Item &y) { return x.Rank < y.Rank; });
        EXPECT_EQ(list.Names(),
                  (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));

        // Ownership moves to the caller: c leaves the list but stays alive, and a and b remain.
        std::unique_ptr<Item> taken = list.Extract(1);
        EXPECT_EQ(taken->Name, QStringLiteral("c"));
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.IndexOf(taken.get()), -1);
        // Replacing index 0 frees a, then Delete(1) frees b. Four items were created and two
        // destroyed, hence the count of 2 below.
        list.SetItems(0, std::make_unique<Item>(QStringLiteral("z")));
        list.Delete(1);
        EXPECT_EQ(list.Names(), QStringList{QStringLiteral("z")});
        EXPECT_EQ(g_alive, 2); // "z" and the extracted "c"
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(OwnedListTest, EveryIndexOutOfRangeRaisesTheListError)
{
    TItemList list;
    list.Add(std::make_unique<Item>(QStringLiteral("a")));
    // the dataset layer's lists: one row and one field, a statement of one line
    TMemDataSet data({TFieldDef{QStringLiteral("NAME"), ftString, 10}});
    data.AppendRecord({QStringLiteral("x")});
    data.Open();
    TQuery query;
    query.SQL().Add(QStringLiteral("SELECT 1 FROM X WHERE A = :A"));
    // Each call is wrapped in a lambda so that it throws inside the loop's try block, not while
    // the table is built. The captures are references, so the cases share one list, dataset and
    // query.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"Items(1)", [&] { list.Items(1); }},
        {"Items(-1)", [&] { list.Items(-1); }},
        {"[5]", [&] { list[5]; }},
        {"GetItems(1)", [&] { list.GetItems(1); }},
        {"Insert(2)", [&] { list.Insert(2, std::make_unique<Item>(QStringLiteral("x"))); }},
        {"SetItems(1)", [&] { list.SetItems(1, std::make_unique<Item>(QStringLiteral("x"))); }},
        {"Delete(1)", [&] { list.Delete(1); }},
        {"Extract(-1)", [&] { list.Extract(-1); }},
        // the rule of the lists that only refer to their items
        {"CheckListIndex(3, 3)", [] { CheckListIndex(3, 3); }},
        {"CheckListIndex(-1, 3)", [] { CheckListIndex(-1, 3); }},
        {"CheckListIndex(0, 0)", [] { CheckListIndex(0, 0); }},
        {"Fields(1)", [&] { data.Fields(1); }},
        {"CellValue(1, 0)", [&] { data.CellValue(1, 0); }},
        {"CellValue(0, -1)", [&] { data.CellValue(0, -1); }},
        {"SetCellValue(0, 1)", [&] { data.SetCellValue(0, 1, 5); }},
        {"Params(1)", [&] { query.Params().Items(1); }},
        {"SQL().Strings(1)", [&] { query.SQL().Strings(1); }},
        {"SQL().Insert(2)", [&] { query.SQL().Insert(2, QStringLiteral("x")); }},
    };
    for (const auto &[name, call] : cases) {
        try {
            call();
            // Reached only when the call returns normally. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << name << " raised nothing";
        } catch (const EListError &e) {
            // Only the start of the message is compared, because what follows the bracket may
            // differ between cases.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("List index out of bounds (")))
                << name;
        }
    }
    // The rejected Insert, SetItems, Delete and Extract calls must leave the list unchanged.
    EXPECT_EQ(list.Names(), QStringList{QStringLiteral("a")});
    // Index 0 is valid once the count is 1, the counterpart of the (0, 0) case above.
    EXPECT_NO_THROW(CheckListIndex(0, 1));
}

} // namespace
