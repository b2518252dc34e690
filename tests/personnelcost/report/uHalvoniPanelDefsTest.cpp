/*
 * Exercises TAccountList, a list of account ranges that each carry a company number and a sign
 * type, from its text form through lookup and merging to the SQL condition built from it. Ranges
 * go in through Add as company, first account, last account and type; company 0 stands for all
 * companies. Lookups work on a list in sorted order, so the tests call Sort first unless they
 * filled it in that order. AddWhereToSQL also depends on the current data source type, which is
 * shared state that a scope object sets and resets around each case.
 */
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include "foundation/uSQL.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// The placeholder takes the company number, once for each clause written.
const QString kCompanyCondition = u"P.FIRMENNUMMER=%d"_s;

// The list takes over ownership of the item.
void addCompany(MorvekPersonalstamm32TypeDef::TFirmenList &list, int number)
{
    auto item = std::make_unique<MorvekPersonalstamm32TypeDef::TFirmenListItem>();
    item->FIRMENNUMMER = number;
    list.Add(std::move(item));
}

// Resets the type at the end of each loop pass, so that no later test writes SQL in the dialect of
// an earlier one. The scope itself remembers no earlier type.
struct DatasourceTypeScope
{
    explicit DatasourceTypeScope(TDatasourceType type) { SetCurrentDatasourceType(type); }
    ~DatasourceTypeScope() { ResetCurrentDatasourceType(); }
};

} // namespace

TEST(HalvoniAccountListTest, BuildsTheTextFormRangeByRange)
{
    // The list is not sorted here, so the text follows the order of the Add calls. A range of one
    // account prints a single number, company 0 gets no bracket, and the sign shows the type: none
    // for atNever, ± for atAlways.
    TAccountList list;
    list.Add(0, 4711, 4711, atNever);
    list.Add(5, 100, 200, atNegative);
    list.Add(0, 7, 9, atAlways);
    list.Add(0, 8, 8, atPositive);
    EXPECT_EQ(list.BuildAccountString(), u"4711; [5] -100 - 200; ±7 - 9; +8; "_s);
}

TEST(HalvoniAccountListTest, FindsTheRangeOfTheCompanyHoldingTheAccount)
{
    TAccountList list;
    list.Add(0, 100, 900, atAlways);
    list.Add(0, 200, 210, atAlways);
    list.Add(3, 50, 60, atAlways);
    list.Add(5, 100, 200, atAlways);
    list.Add(5, 300, 300, atAlways);
    list.Sort();
    // Results are positions after Sort, by company and then first account: the two ranges of
    // company 0 come first, company 3 is at 2 and company 5 at 3 and 4. Account 205 lies in both
    // ranges of company 0 and gives the later one. Company 4 gets -1 for 150, since the ranges of
    // company 0 are not searched for it.
    const struct
    {
        int company, account, found;
    } cases[] = {
        {5, 150, 3}, {5, 300, 4},  {5, 250, -1}, {3, 55, 2},
        {3, 61, -1}, {0, 500, 0}, // the long range that starts before the short one
        {0, 205, 1}, {4, 150, -1}, {0, 99, -1},  {9, 300, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.FindAccount(c.company, c.account), c.found) << c.company << "/" << c.account;
}

TEST(HalvoniAccountListTest, CountsRangesOfCompanyZeroAndOfTheCompany)
{
    TAccountList list;
    list.Add(0, 100, 200, atPositive);
    list.Add(5, 150, 150, atNegative);
    list.Add(5, 140, 160, atNegative);
    list.Sort();
    // Starts with all bits set to show that ContainsAccount overwrites the value, down to 0 when
    // nothing is found.
    quint8 types = 0xFF;
    // both of company 5 share the negative bit; the first of them does not share the
    // positive bit of company 0's range, so it does not count
    EXPECT_EQ(list.ContainsAccount(5, 150, types), 2);
    EXPECT_EQ(types, atPositive | atNegative);
    EXPECT_EQ(list.ContainsAccount(5, 120, types), 1);
    EXPECT_EQ(types, atPositive);
    EXPECT_EQ(list.ContainsAccount(7, 300, types), 0);
    EXPECT_EQ(types, 0);

    TAccountList same;
    same.Add(0, 100, 200, atAlways);
    same.Add(4, 100, 200, atAlways);
    // Here both ranges have the same type, so both count. DeleteAccount takes the one of company 4
    // and then fails, although company 0 still holds account 150.
    EXPECT_EQ(same.ContainsAccount(4, 150, types), 2);
    EXPECT_TRUE(same.DeleteAccount(4, 150));
    EXPECT_FALSE(same.DeleteAccount(4, 150));
    EXPECT_EQ(same.Count(), 1);
}

TEST(HalvoniAccountListTest, MergeDropsDuplicatesAndContainedRangesOfTheSameType)
{
    TAccountList list;
    list.SetStripDuplicates(true);
    TAccountList other;
    other.Add(0, 110, 120, atAlways);
    other.Add(0, 100, 200, atAlways);
    other.Add(0, 100, 200, atAlways);
    other.Add(0, 150, 160, atNegative);
    // One 100 - 200 stays and absorbs its duplicate and 110 - 120; 150 - 160 lies inside it too
    // but has another type, so it is kept.
    list.Merge(&other);
    EXPECT_EQ(list.BuildAccountString(), u"±100 - 200; -150 - 160; "_s);

    TAccountList kept; // without StripDuplicates everything stays, sorted
    kept.Merge(&other);
    EXPECT_EQ(kept.BuildAccountString(), u"±100 - 200; ±100 - 200; ±110 - 120; -150 - 160; "_s);
    // Merging a list into itself must read just the four ranges it had at the start: 4 + 4 = 8.
    kept.Merge(&kept);
    EXPECT_EQ(kept.Count(), 8);
}

TEST(HalvoniAccountListTest, WritesTheWhereConditionInTheDialectOfTheDataSource)
{
    MorvekPersonalstamm32TypeDef::TFirmenList companies;
    addCompany(companies, 1);
    addCompany(companies, 2);
    TAccountList list;
    list.Add(0, 100000123, 100000456, atAlways);
    list.Add(7, 300, 400, atAlways);
    // The range of company 0 is written once for each company in the list, while company 7 gets
    // its clause without being listed. With a kind field, MySQL splits the account: 100000123
    // becomes kind 1 and account 123, and 300 becomes kind 0. Transoft ignores the field and
    // compares the whole number.
    const struct
    {
        TDatasourceType type;
        QString kindField;
        QStringList sql;
    } cases[] = {
        {dtMySQL,
         u"L.SA"_s,
         {u"AND ("_s,
          u"((P.FIRMENNUMMER=1) and (L.SA='1') and (L.KTO>=123) and (L.KTO<=456) ) or"_s,
          u"((P.FIRMENNUMMER=2) and (L.SA='1') and (L.KTO>=123) and (L.KTO<=456) )"_s, u"OR"_s,
          u"((P.FIRMENNUMMER=7) and (L.SA='0') and (L.KTO>=300) and (L.KTO<=400) )"_s,
          u"     )"_s}},
        {dtMSSQL,
         QString(),
         {u"AND ("_s, u"((P.FIRMENNUMMER=1) and (L.KTO>=100000123) and (L.KTO<=100000456) ) or"_s,
          u"((P.FIRMENNUMMER=2) and (L.KTO>=100000123) and (L.KTO<=100000456) )"_s, u"OR"_s,
          u"((P.FIRMENNUMMER=7) and (L.KTO>=300) and (L.KTO<=400) )"_s, u"     )"_s}},
        {dtTransoft,
         u"L.SA"_s,
         {u"AND ("_s, u"((P.FIRMENNUMMER=1) and (L.KTO>=100000123) and (L.KTO<=100000456)) or"_s,
          u"((P.FIRMENNUMMER=2) and (L.KTO>=100000123) and (L.KTO<=100000456))"_s, u"OR"_s,
          u"((P.FIRMENNUMMER=7) and (L.KTO>=300) and (L.KTO<=400))"_s, u"     )"_s}},
    };
    for (const auto &c : cases) {
        DatasourceTypeScope scope(c.type);
        // The line already present must survive, since the condition is appended.
        QStringList sql{u"SELECT 1"_s};
        list.AddWhereToSQL(sql, companies, c.kindField, u"L.KTO"_s, kCompanyCondition);
        EXPECT_EQ(sql, QStringList{u"SELECT 1"_s} + c.sql) << int(c.type);
    }
}

TEST(HalvoniAccountListTest, WritesNoConditionWithoutAClause)
{
    MorvekPersonalstamm32TypeDef::TFirmenList noCompanies;
    TAccountList list;
    QStringList sql;
    list.AddWhereToSQL(sql, noCompanies, QString(), u"KTO"_s, kCompanyCondition);
    EXPECT_TRUE(sql.isEmpty());
    // every company, but no company known: no "AND ( )" with nothing inside
    list.Add(0, 1, 2, atAlways);
    list.AddWhereToSQL(sql, noCompanies, QString(), u"KTO"_s, kCompanyCondition);
    EXPECT_TRUE(sql.isEmpty());
    // The range of company 0 still adds nothing, so the three lines are the opening, one clause
    // for company 3 and the closing bracket, with no OR.
    list.Add(3, 1, 2, atAlways);
    list.AddWhereToSQL(sql, noCompanies, QString(), u"KTO"_s, kCompanyCondition);
    EXPECT_EQ(sql.size(), 3);
    EXPECT_EQ(sql.first(), u"AND ("_s);
}

TEST(HalvoniAccountListTest, SetsTheTypeOfEveryRange)
{
    TAccountList list;
    list.Add(0, 1, 2, atPositive);
    list.Add(0, 3, 4, atNever);
    // Ranges of type atNever change as well: 3 - 4 had no sign and now gets a minus.
    list.SetAccountType(atNegative);
    EXPECT_EQ(list.BuildAccountString(), u"-1 - 2; -3 - 4; "_s);
}
