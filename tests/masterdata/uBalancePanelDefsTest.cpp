/*
 * Checks account-range lists (TAccountList) and result lists (TResultList) through table-driven
 * cases. Small literals of type R are loaded into a list by fill, one operation runs, and the list
 * is turned back into text by ranges, so a failed comparison prints readable ranges. The same
 * lists then go through the text form, look-ups, merging, the list-view rows and the WHERE
 * conditions, first as plain SQL text and then on real engines. The kind of data source is shared
 * state outside the lists, so the tests set it through KindScope before they build a condition.
 * The result-list tests cover order, duplicates, copies and the padded account text.
 */
#include "masterdata/uBalancePanelDefs.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Account numbers of the kinds: a general-ledger account, a debtor, a cost unit.
constexpr int Debtor1200 = 1 * Kind + 1200;
// An account number is its kind digit times Kind plus a number of up to 8 digits. The expected
// texts show 1 * Kind + 1200 as 100001200, so Kind is 100000000. CostCentre1200 and Debtor1200 are
// therefore the same int; the two names just tell the reader which data a case has in mind.
constexpr int CostCentre1000 = 1 * Kind + 1000;
constexpr int CostCentre1200 = 1 * Kind + 1200;
constexpr int CostUnit10 = 2 * Kind + 10;

// One expected or given range in the order company, first account, last account, sign. The braces
// in the case tables fill it by position, so a new field has to go at the end and needs a default,
// as autoCreated has.
struct R
{
    int company, from, to;
    TEvaluationType ev;
    bool autoCreated = false;
};

// Both overloads of ranges go through this function, so a list and its expectation are compared in
// one notation that covers all five values, for example "(5, 100, 200, +)" with ", auto" added for
// a range made by the program.
QString text(const R &r)
{
    // Indexed by the numeric value of the sign, which has to lie between 0 and 3 in the order
    // atNever, atPositive, atNegative, atAlways. Reordering the enum would mislabel the failure
    // messages without failing the comparisons, as both sides use this table.
    static const char *const names[] = {"never", "+", "-", "always"};
    return u"(%1, %2, %3, %4%5)"_s.arg(r.company)
        .arg(r.from)
        .arg(r.to)
        .arg(QString::fromLatin1(names[r.ev]))
        .arg(r.autoCreated ? u", auto"_s : QString());
}

// Keeps the order of the list, so comparing two results also checks the sorting and not just which
// ranges are there.
QStringList ranges(const TAccountList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) {
        const TAccountListItem &r = *list.Items(i);
        result.append(
            text({r.CompanyNumber, r.AccountFrom, r.AccountTo, r.EvaluationType, r.AutoCreated}));
    }
    return result;
}

QStringList ranges(const QList<R> &list)
{
    QStringList result;
    for (const R &r : list)
        result.append(text(r));
    return result;
}

// Replaces the content of the list. The sign goes in through Add, while the flag for program-made
// ranges has to be set afterwards on the item that Add returns.
void fill(TAccountList &list, const QList<R> &items)
{
    list.Clear();
    for (const R &r : items)
        list.Add(r.company, r.from, r.to, r.ev)->AutoCreated = r.autoCreated;
}

// Sets the kind of data source for one test.
class KindScope
{
public:
    // The kind is set outside the lists, where the condition builders pick it up, so the object
    // has to live until the condition has been built. Being a scope object, it resets the kind
    // even when a failed assertion leaves the test early. It keeps no record of the kind that held
    // before.
    explicit KindScope(TDatasourceType kind) { SetCurrentDatasourceType(kind); }
    ~KindScope() { ResetCurrentDatasourceType(); }
};

// The caller owns the item. Most tests hand it on to a TFirmenList; the test for a single company
// keeps it and passes it by reference.
std::unique_ptr<TFirmenListItem> company(int number, bool access)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = number;
    item->ZugriffErlaubt = access;
    return item;
}

// ---- The text form ------------------------------------------------------------------------

TEST(AccountListTextTest, ReadsTheTextForm)
{
    // def is the sign for ranges that carry none of their own. "1;2" read with atPositive gives
    // two positive ranges, while "±100" read with atNever still gives atAlways, because a written
    // sign wins over the default.
    const struct
    {
        const char16_t *text;
        TEvaluationType def;
        QList<R> expected;
    } cases[] = {
        {u"100", atAlways, {{0, 100, 100, atAlways}}},
        {u"100-200", atAlways, {{0, 100, 200, atAlways}}},
        {u"[3]+7", atAlways, {{3, 7, 7, atPositive}}},
        {u"-5", atAlways, {{0, 5, 5, atNegative}}},
        {u"1;2", atPositive, {{0, 1, 1, atPositive}, {0, 2, 2, atPositive}}},
        {u"±100; ", atNever, {{0, 100, 100, atAlways}}},
        // sorted by company, first and last account
        {u"[5] +100 - 200; -300; ",
         atAlways,
         {{0, 300, 300, atNegative}, {5, 100, 200, atPositive}}},
        {u"  [5]  -  100001200 ;+4000 -4999",
         atAlways,
         {{0, 4000, 4999, atPositive}, {5, Debtor1200, Debtor1200, atNegative}}},
        {u"200 - 100", atNever, {{0, 200, 100, atNever}}},
        {u"", atAlways, {}},
        // a missing number is the open end
        {u"[5]", atAlways, {{5, 99999999, 99999999, atAlways}}},
        {u"100 - ", atPositive, {{0, 100, 99999999, atPositive}}},
        {u"99999999999", atAlways, {{0, 99999999, 99999999, atAlways}}},
        // characters above the 8-bit range are let through and end a number
        {u"100€", atAlways, {{0, 100, 100, atAlways}}},
        // letters alone give no range
        {u"Kasse", atAlways, {}},
        // report objects: "!", a kind letter, a name up to "-", then [company/from-to]
        {u"!A-[3/100-200]", atPositive, {{3, 100, 200, atPositive}}},
        {u"!S-Kasse[0/1000-1999]; +5",
         atNegative,
         {{0, 5, 5, atPositive}, {0, 1000, 1999, atNegative}}},
        {u"[7] !A-Objekt", atAlways, {{7, 0, 0, atAlways}}},
        {u"!xyz", atAlways, {{0, 0, 0, atAlways}}},
        // the kind letters are case-sensitive: "s" is one, "a" is not
        {u"!s[1/2-3]-[4/5-6]", atAlways, {{4, 5, 6, atAlways}}},
        {u"!a[1/2-3]-[4/5-6]", atAlways, {{1, 2, 3, atAlways}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        TAccountList list;
        // A range that is already in the list shows that reading replaces the content: it must be
        // gone afterwards, even for the empty text, where the expected list is empty.
        list.Add(9, 9, 9, atPositive);
        list.BuildFromString(QString::fromUtf16(c.text), c.def);
        EXPECT_EQ(ranges(list), ranges(c.expected));
    }
}

TEST(AccountListTextTest, RefusesCharactersTheFormDoesNotUse)
{
    // The refused "ä" still lies within the 8-bit range, unlike the "€" that the reading test lets
    // through. Tab, comma, full stop, parentheses, "=" and the apostrophe are refused as well,
    // although plain letters and spaces pass.
    for (const char16_t *bad : {u"12.5", u"100,200", u"100\t200", u"(100)", u"Konto ä", u"1=1",
                                u"100'; DROP TABLE KRKST; --"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        TAccountList list;
        list.Add(1, 1, 1, atPositive);
        // A try block is used instead of EXPECT_THROW so that the message can be compared too.
        // ADD_FAILURE reports the missing exception without ending the loop, so the remaining
        // strings are still checked.
        try {
            list.BuildFromString(QString::fromUtf16(bad), atAlways);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Invalid AccountList string!"_s);
        }
        // The list held one range before the call. A refused text leaves it empty rather than with
        // the old content or with a part of the new one.
        EXPECT_EQ(list.Count(), 0);
    }
}

// Report files keep the text form: what is written reads back into the same ranges.
TEST(AccountListTextTest, WrittenTextReadsBackIntoTheSameRanges)
{
    // In the written form company 0 gets no bracket, a range of one account is written as a single
    // number, and atAlways becomes "±". The last case has two ranges that differ in nothing but
    // their sign plus one lying inside them: all three must survive the reading, in the same
    // order.
    const struct
    {
        QList<R> ranges;
        const char16_t *text;
    } cases[] = {
        {{}, u""},
        {{{0, 4000, 4999, atPositive}, {5, Debtor1200, Debtor1200, atNegative}},
         u"+4000 - 4999; [5] -100001200; "},
        {{{0, 300, 300, atNegative}, {5, 100, 200, atPositive}}, u"-300; [5] +100 - 200; "},
        {{{0, 1000, 1000, atAlways}}, u"±1000; "},
        {{{12, 2 * Kind + 1, 2 * Kind + 99999999, atPositive}}, u"[12] +200000001 - 299999999; "},
        {{{0, 99999999, 99999999, atNegative}, {3, 0, 0, atAlways}}, u"-99999999; [3] ±0; "},
        {{{0, 100, 199, atNegative}, {0, 100, 199, atPositive}, {0, 150, 160, atNegative}},
         u"-100 - 199; +100 - 199; -150 - 160; "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        TAccountList list;
        fill(list, c.ranges);
        const QString written = list.BuildAccountString();
        EXPECT_EQ(written, QString::fromUtf16(c.text));
        // The ranges in these cases all have a written sign, so the default handed to the reader
        // must make no difference. Running through the four defaults would expose a sign that was
        // dropped on writing.
        for (TEvaluationType def : {atNever, atPositive, atNegative, atAlways}) {
            TAccountList read;
            read.BuildFromString(written, def);
            EXPECT_EQ(ranges(read), ranges(list));
            // Writing the list that was read must give the identical text, so repeated saving and
            // loading does not change it.
            EXPECT_EQ(read.BuildAccountString(), written);
        }
    }
}

TEST(AccountListTextTest, AutoCreatedRangesAreNotWrittenAndNeverReadsBackAsTheDefault)
{
    TAccountList list;
    // The three ranges show three ways of writing: atNever gives the bare "5", the program-made
    // range 7 is left out, and the negative range of company 2 gives "[2] -8 - 9".
    fill(list, {{0, 5, 5, atNever}, {0, 7, 7, atPositive, true}, {2, 8, 9, atNegative}});
    // a range without sign rule has no sign: it reads back as the reader's default, so a
    // row shown "Nie" (whose rule is the default of its text) keeps it
    EXPECT_EQ(list.BuildAccountString(), u"5; [2] -8 - 9; "_s);
    for (TEvaluationType def : {atNever, atPositive, atNegative, atAlways}) {
        TAccountList read;
        read.BuildFromString(list.BuildAccountString(), def);
        EXPECT_EQ(ranges(read), ranges(QList<R>{{0, 5, 5, def}, {2, 8, 9, atNegative}}));
    }
}

// ---- Look-ups ------------------------------------------------------------------------------

TEST(AccountListLookupTest, FindAccountFindsEveryRangeAndNothingElseInListsOfEverySize)
{
    // ranges of 10 accounts, 100 apart, over two companies
    for (int size = 1; size <= 9; ++size) {
        TAccountList list;
        QList<R> items;
        // The first size / 2 ranges belong to company 1 and the rest to company 2, so the items
        // are already in company and account order. With size 5, ranges 100 and 200 go to company
        // 1, and 300, 400 and 500 to company 2. For size 1 the single range belongs to company 2.
        for (int i = 0; i < size; ++i)
            items.append({i < size / 2 ? 1 : 2, 100 * (i + 1), 100 * (i + 1) + 9, atPositive});
        fill(list, items);
        for (int i = 0; i < size; ++i) {
            SCOPED_TRACE(testing::Message() << "size " << size << " range " << i);
            const R &r = items[i];
            // Both ends and a number in the middle have to be found. For the range 100 to 109 that
            // means 100, 105 and 109 give its index, while 99 and 110 fall into the gaps and give
            // -1.
            EXPECT_EQ(list.FindAccount(r.company, r.from), i);
            EXPECT_EQ(list.FindAccount(r.company, r.from + 5), i);
            EXPECT_EQ(list.FindAccount(r.company, r.to), i);
            EXPECT_EQ(list.FindAccount(r.company, r.from - 1), -1);
            EXPECT_EQ(list.FindAccount(r.company, r.to + 1), -1);
            // the other company and company 0 do not hold it
            EXPECT_EQ(list.FindAccount(3 - r.company, r.from), -1);
            EXPECT_EQ(list.FindAccount(0, r.from), -1);
        }
        // above the last range and below the first
        EXPECT_EQ(list.FindAccount(9, 100), -1);
        EXPECT_EQ(list.FindAccount(2, 99999), -1);
        EXPECT_EQ(list.FindAccount(-1, 100), -1);
    }
    TAccountList empty;
    EXPECT_EQ(empty.FindAccount(0, 100), -1);
}

TEST(AccountListLookupTest, ContainsAccountCountsTheRangesWhoseSignStillFits)
{
    // The first range that holds the account is counted; a later one is counted when it shares a
    // sign bit with what was found before. The signs are joined in either case: positive (1) and
    // negative (2) give a count of 1, yet the sign becomes atAlways (3). With atAlways first, the
    // negative range shares a bit and the count is 2.
    const struct
    {
        QList<R> ranges;
        int company, account;
        int count;
        TEvaluationType evalType;
    } cases[] = {
        // the second range shares no bit with the first one's sign
        {{{0, 100, 200, atPositive}, {5, 140, 160, atNegative}}, 5, 150, 1, atAlways},
        {{{0, 100, 200, atPositive}, {5, 140, 160, atPositive}}, 5, 150, 2, atPositive},
        {{{0, 100, 200, atPositive}, {5, 140, 160, atNegative}}, 3, 150, 1, atPositive},
        {{{5, 100, 200, atPositive}, {5, 140, 160, atNegative}}, 5, 150, 1, atAlways},
        {{{0, 100, 200, atAlways}, {5, 140, 160, atNegative}}, 5, 150, 2, atAlways},
        {{{0, 100, 200, atPositive}, {5, 140, 160, atNegative}}, 5, 999, 0, atNever},
        {{{0, 100, 200, atNever}}, 1, 150, 1, atNever},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ranges(c.ranges).join(u' ').toStdString());
        TAccountList list;
        fill(list, c.ranges);
        // The value set here must not leak into the result. The case for account 999 finds no
        // range and expects atNever, so the function has to overwrite its output parameter and not
        // just add to it.
        TEvaluationType evalType = atPositive;
        EXPECT_EQ(list.ContainsAccount(c.company, c.account, evalType), c.count);
        EXPECT_EQ(evalType, c.evalType);
    }
}

TEST(AccountListLookupTest, CompaniesPersonalAccountsDeletingAndSigns)
{
    TAccountList list;
    // Company 0 works as a wildcard in both directions. Asked for, it is found as soon as a range
    // of company 2 exists; as the company of a range, it makes the list cover company 4, which no
    // range names. An empty list does not contain even company 0.
    EXPECT_FALSE(list.ContainsCompany(0));
    EXPECT_FALSE(list.ContainsCompany(4));
    fill(list, {{2, 100, 200, atPositive}, {2, 300, 99999999, atNegative}});
    EXPECT_TRUE(list.ContainsCompany(0));
    EXPECT_TRUE(list.ContainsCompany(2));
    EXPECT_FALSE(list.ContainsCompany(4));
    // Ranges up to 99999999 stay within kind 0, so there are no personal accounts yet. The range
    // from 5 to 100001200 added further down also starts in kind 0, but its end reaches kind 1,
    // and that is enough.
    EXPECT_FALSE(list.HasPersonenkonten());
    list.Add(0, 500, 600, atAlways);
    EXPECT_TRUE(list.ContainsCompany(4));
    list.Add(3, 5, Debtor1200, atAlways);
    EXPECT_TRUE(list.HasPersonenkonten());
    // The ranges were added in the order of companies 2, 2, 0, 3. Sorting brings company 0 to the
    // front, which the expected order after the deletion relies on.
    list.Sort();

    // 250 lies between the ranges 100 to 200 and 300 to 99999999, so nothing is deleted. 150
    // removes the whole range around it; the range is not split into two.
    EXPECT_FALSE(list.DeleteAccount(2, 250));
    EXPECT_TRUE(list.DeleteAccount(2, 150));
    EXPECT_EQ(ranges(list), ranges(QList<R>{{0, 500, 600, atAlways},
                                            {2, 300, 99999999, atNegative},
                                            {3, 5, Debtor1200, atAlways}}));
    // Sets the sign of all ranges at once: the two atAlways ranges are now written with "-" as
    // well.
    list.SetEvaluationType(atNegative);
    EXPECT_EQ(list.BuildAccountString(),
              u"-500 - 600; [2] -300 - 99999999; [3] -5 - 100001200; "_s);
    EXPECT_FALSE(list.ContainsInvalidAccounts());
    // Three ranges are left, so index 3 is the first one past the end and has to raise instead of
    // returning a pointer.
    EXPECT_THROW(list.Items(3), EListError);
}

TEST(AccountListLookupTest, MergeSortsAndStripsDuplicatesAndContainedRanges)
{
    // With strip on, a range goes when another of the same company and sign covers it: +200 to 300
    // disappears into +100 to 500, while -200 to 300 stays. With strip off, both copies of +100 to
    // 500 remain next to each other.
    const struct
    {
        bool strip;
        QList<R> list, merged;
        QList<R> expected;
    } cases[] = {
        {true,
         {{0, 100, 500, atPositive}},
         {{0, 200, 300, atPositive}},
         {{0, 100, 500, atPositive}}},
        {true,
         {{0, 100, 500, atPositive}},
         {{0, 200, 300, atNegative}},
         {{0, 100, 500, atPositive}, {0, 200, 300, atNegative}}},
        // of equal ranges one stays, the user's own unless both were made by the program
        {true,
         {{0, 100, 500, atPositive, true}},
         {{0, 100, 500, atPositive}},
         {{0, 100, 500, atPositive}}},
        {true,
         {{0, 100, 500, atPositive}},
         {{0, 100, 500, atPositive, true}},
         {{0, 100, 500, atPositive}}},
        {true,
         {{0, 100, 500, atPositive, true}},
         {{0, 100, 500, atPositive, true}},
         {{0, 100, 500, atPositive, true}}},
        // another company is no duplicate
        {true,
         {{1, 100, 500, atPositive}},
         {{2, 200, 300, atPositive}, {1, 100, 500, atPositive}},
         {{1, 100, 500, atPositive}, {2, 200, 300, atPositive}}},
        {false,
         {{0, 100, 500, atPositive}},
         {{0, 200, 300, atPositive}, {0, 100, 500, atPositive}},
         {{0, 100, 500, atPositive}, {0, 100, 500, atPositive}, {0, 200, 300, atPositive}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ranges(c.list).join(u' ').toStdString() + " + " +
                     ranges(c.merged).join(u' ').toStdString());
        TAccountList list, other;
        fill(list, c.list);
        fill(other, c.merged);
        // Has to be set before Merge, because Merge itself sorts and strips; no separate call to
        // Sort follows before the comparison.
        list.SetStripDuplicates(c.strip);
        list.Merge(&other);
        EXPECT_EQ(ranges(list), ranges(c.expected));
        // Merging copies the ranges, so the source list still has as many as before.
        EXPECT_EQ(other.Count(), c.merged.size());
    }
    // with itself: everything twice, or once when duplicates go
    TAccountList self;
    fill(self, {{0, 7, 8, atNegative}, {0, 1, 2, atPositive}});
    // The list is source and target at once, so the merge must not keep running over the ranges it
    // is just adding: 2 ranges become exactly 4. They all stay because stripping has not been
    // switched on for this list.
    self.Merge(&self);
    EXPECT_EQ(self.Count(), 4);
    self.SetStripDuplicates(true);
    // Merging nothing still sorts and strips what is there, so the 4 ranges shrink to 2. Switching
    // the option on and then calling Merge with null is thus a way to clean up a list.
    self.Merge(nullptr);
    EXPECT_EQ(ranges(self), ranges(QList<R>{{0, 1, 2, atPositive}, {0, 7, 8, atNegative}}));
}

TEST(AccountListLookupTest, GroupAccountRangesBecomeRangesOfTheCompaniesOwnAccounts)
{
    // general-ledger accounts of two companies with the group accounts they belong to
    TKontenList sachkonten;
    // Accounts of different companies share a group account: 100 stands for 1200 and 1210 in
    // company 1 and for 1800 in company 2. Account 1000 of company 3 has group account 0, which
    // none of the group ranges below includes, so it never turns up in a result.
    const struct
    {
        int firma, konto, konzern;
    } accounts[] = {
        {1, 1200, 100}, {1, 1210, 100}, {1, 4000, 400}, {2, 1800, 100},
        {2, 4010, 400}, {2, 4020, 410}, {3, 1000, 0},
    };
    for (const auto &a : accounts) {
        auto account = std::make_unique<TKontenListItem>();
        account->Firmennummer = quint16(a.firma);
        account->Kontonummer = a.konto;
        account->KonzernKontoNr = a.konzern;
        sachkonten.Add(std::move(account));
    }
    const struct
    {
        // The expected ranges hold one account each, in the order of the account list. Account
        // 4010 of company 2 belongs to group 400 and is hit twice, by + through company 0 and by -
        // through company 2, and the signs join to atAlways. 4020 belongs to group 410 and gets
        // just the minus.
        QList<R> groupRanges;
        QList<R> expected;
    } cases[] = {
        {{{0, 100, 100, atPositive}},
         {{1, 1200, 1200, atPositive}, {1, 1210, 1210, atPositive}, {2, 1800, 1800, atPositive}}},
        {{{2, 400, 410, atNegative}}, {{2, 4010, 4010, atNegative}, {2, 4020, 4020, atNegative}}},
        // the company's own range adds its sign to that of every company's
        {{{0, 400, 400, atPositive}, {2, 400, 499, atNegative}},
         {{1, 4000, 4000, atPositive}, {2, 4010, 4010, atAlways}, {2, 4020, 4020, atNegative}}},
        {{{0, 1, 99, atAlways}}, {}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ranges(c.groupRanges).join(u' ').toStdString());
        TAccountList groups, target;
        fill(groups, c.groupRanges);
        // The conversion appends to the target. The range of company 9 has to stay, and to stay in
        // front of company 1, so the target is neither cleared nor sorted.
        target.Add(9, 9, 9, atNever);
        groups.ConvertKonzernKtoToKto(target, sachkonten);
        EXPECT_EQ(ranges(target), ranges(QList<R>{{9, 9, 9, atNever}} + c.expected));
    }
}

// ---- The list-view form ----------------------------------------------------------------------

TEST(AccountListViewTest, RowsReadBackIntoTheSameRanges)
{
    TAccountList list;
    fill(list, {{0, 4000, 4999, atPositive},
                {5, Debtor1200, Debtor1200, atNegative},
                {7, 2 * Kind + 10, 2 * Kind + 20, atNever}});
    // The flag selects how an account is shown: with it as number and kind digit, so 100001200
    // becomes "1200.1", without it as the whole number. Reading needs the same flag as writing.
    for (bool hasSA : {true, false}) {
        SCOPED_TRACE(hasSA);
        TAccountListViewRows rows;
        list.FillListView(rows, hasSA);
        // ASSERT ends the test here if the count is wrong, as the lines below index into the rows.
        ASSERT_EQ(rows.size(), 3);
        if (hasSA) {
            EXPECT_EQ(rows[0].SubItems, (QStringList{u"4000.0"_s, u"4999.0"_s}));
            // A range of a single account leaves the second column empty, and reading an empty or
            // blank second column makes the end equal to the start.
            EXPECT_EQ(rows[1].SubItems, (QStringList{u"1200.1"_s, QString()}));
            EXPECT_EQ(rows[2].SubItems, (QStringList{u"10.2"_s, u"20.2"_s}));
        } else {
            EXPECT_EQ(rows[1].SubItems, (QStringList{u"100001200"_s, QString()}));
        }
        EXPECT_EQ(rows[1].Caption, u"5"_s);
        // The sign has no text column; it travels as the image index of the row, which is the
        // numeric value of the sign. Changing the order of the images would therefore change what
        // is read back.
        EXPECT_EQ(rows[1].ImageIndex, int(atNegative));
        EXPECT_EQ(rows[2].ImageIndex, int(atNever));
        TAccountList read;
        read.BuildFromListView(rows, hasSA);
        EXPECT_EQ(ranges(read), ranges(list));
    }

    TAccountList read;
    // A row as a user might type it: a comma instead of the full stop before the kind digit,
    // blanks as the end, and image index 1 for atPositive.
    TAccountListViewRows rows{{u"5"_s, {u"1200,1"_s, u"  "_s}, 1}};
    read.BuildFromListView(rows, true);
    EXPECT_EQ(ranges(read), ranges(QList<R>{{5, Debtor1200, Debtor1200, atPositive}}));
    // A company that is not a number raises a conversion error, and so does an account with a
    // second separator. The caption is put right again before the account is tested, so each error
    // has a single cause.
    rows[0].Caption = u"fünf"_s;
    EXPECT_THROW(read.BuildFromListView(rows, true), EConvertError);
    rows[0].Caption = u"5"_s;
    rows[0].SubItems[0] = u"12.3.4"_s;
    EXPECT_THROW(read.BuildFromListView(rows, true), EConvertError);
}

// ---- The WHERE condition ---------------------------------------------------------------------

class AccountListWhereTest : public testing::Test
{
protected:
    // Company 2 exists but may not be opened. Ranges of company 0 are therefore expected to give
    // terms for companies 1 and 3.
    void SetUp() override
    {
        companies.Add(company(1, true));
        companies.Add(company(2, false));
        companies.Add(company(3, true));
    }

    // Builds the condition on an empty SQL text, so what comes back is the condition alone. The
    // scope object covers the whole function and keeps the chosen kind in force during the call.
    QStringList where(const QList<R> &items, TDatasourceType kind, const QString &saField)
    {
        KindScope scope(kind);
        TAccountList list;
        fill(list, items);
        TSQLStrings sql;
        list.AddWhereToSQL(sql, companies, u"FIRMENNUMMER=%d"_s, u"KONTO_NR"_s, saField);
        return sql.Lines();
    }

    TFirmenList companies;
};

TEST_F(AccountListWhereTest, OneTermPerRangeAndAccessibleCompanyInTheFormOfTheKind)
{
    // The second range belongs to company 0 and turns into one term for each company that may be
    // opened. The expected texts thus have three terms from two ranges, in the order of the ranges
    // and then of the companies.
    const QList<R> items = {{1, 100, 199, atPositive}, {0, Debtor1200, Debtor1200, atNegative}};
    // Three forms for the same ranges. Here the number column holds the whole number and the
    // column for the kind digit is ignored even if it is given. The next form compares the whole
    // number too and differs by a blank before the closing parenthesis; the third splits 100001200
    // into the digit '1' and the number 1200.
    const QString whole =
        u"and (((FIRMENNUMMER=1) and (KONTO_NR>=100) and (KONTO_NR<=199)) or "
        u"((FIRMENNUMMER=1) and (KONTO_NR=100001200)) or ((FIRMENNUMMER=3) and (KONTO_NR=100001200)) )"_s;
    const QString numberOnly =
        u"and (((FIRMENNUMMER=1) and (KONTO_NR>=100) and (KONTO_NR<=199) ) or "
        u"((FIRMENNUMMER=1) and (KONTO_NR=100001200) ) or ((FIRMENNUMMER=3) and (KONTO_NR=100001200) ) )"_s;
    const QString withKind =
        u"and (((FIRMENNUMMER=1) and (KONTO_SA='0') and (KONTO_NR>=100) and (KONTO_NR<=199) ) or "
        u"((FIRMENNUMMER=1) and (KONTO_SA='1') and (KONTO_NR=1200) ) or "
        u"((FIRMENNUMMER=3) and (KONTO_SA='1') and (KONTO_NR=1200) ) )"_s;
    // A condition on company 99999 stands for "no rows". It is also what data-source kinds without
    // a condition form of their own get, so an unsupported kind shows nothing rather than
    // everything.
    const QString nothing = u" AND (FIRMENNUMMER=99999)"_s;
    const struct
    {
        TDatasourceType kind;
        const char16_t *saField;
        QString expected;
    } cases[] = {
        {dtISAM, u"", whole},
        {dtISAMp, u"KONTO_SA", whole},
        {dtTransoft, u"KONTO_SA", whole},
        {dtTransoftServer, u"", whole},
        {dtMSSQL, u"", numberOnly},
        {dtMySQL, u"  ", numberOnly},
        {dtMSSQL, u"KONTO_SA", withKind},
        {dtORACLE, u"KONTO_SA", withKind},
        {dtInformix, u"KONTO_SA", withKind},
        {dtOracleNative, u"KONTO_SA", withKind},
        {dtMSSQLNative, u"KONTO_SA", withKind},
        {dtDB2, u"KONTO_SA", withKind},
        {dtDB2native, u"KONTO_SA", withKind},
        {dtMySQL, u"KONTO_SA", withKind},
        {dtPervasiveSQL, u"KONTO_SA", nothing},
        {dtParadox, u"", nothing},
        {dtPervasive2000, u"KONTO_SA", nothing},
        {dtPlaceholder3, u"KONTO_SA", nothing},
        {dtInformixNative, u"KONTO_SA", nothing},
    };
    // The whole condition is expected as one line of SQL. A blank column name, as in the dtMySQL
    // case with two spaces, counts as no column.
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.kind).toStdString());
        EXPECT_EQ(where(items, c.kind, QString::fromUtf16(c.saField)), QStringList{c.expected});
    }
}

TEST_F(AccountListWhereTest, KindDigitOfARangeIsThatOfItsFirstAccount)
{
    EXPECT_EQ(where({{3, CostCentre1000, CostUnit10, atAlways}}, dtMySQL, u"KONTO_SA"_s),
              QStringList{u"and (((FIRMENNUMMER=3) and (KONTO_SA='1') and (KONTO_NR>=1000) and "
                          u"(KONTO_NR<=10) ) )"_s});
}

TEST_F(AccountListWhereTest, WithoutAnyTermTheQueryYieldsNothing)
{
    // no range, or ranges only of companies the user may not open or does not have
    for (const QList<R> &items :
         {QList<R>{}, QList<R>{{2, 100, 200, atPositive}}, QList<R>{{9, 100, 200, atPositive}}}) {
        SCOPED_TRACE(ranges(items).join(u' ').toStdString());
        for (TDatasourceType kind : {dtTransoft, dtMySQL}) {
            EXPECT_EQ(where(items, kind, u"KONTO_SA"_s),
                      QStringList{u" AND (FIRMENNUMMER=99999)"_s});
        }
    }
    // The company column comes in as a format with %d, and the condition that finds nothing is
    // built from that same format. A query with an alias such as A.FIRMA therefore stays valid.
    TFirmenList locked;
    locked.Add(company(1, false));
    KindScope scope(dtTransoft);
    TAccountList list;
    fill(list, {{0, 100, 200, atPositive}});
    TSQLStrings sql;
    list.AddWhereToSQL(sql, locked, u"A.FIRMA = %d"_s, u"KONTO_NR"_s, QString());
    EXPECT_EQ(sql.Lines(), QStringList{u" AND (A.FIRMA = 99999)"_s});
}

TEST_F(AccountListWhereTest, ConditionForOneCompany)
{
    // For one company the ranges of company 0 and its own ones count together: company 3 gets the
    // first and the third, company 1 just the first, and the range of company 2 is left out for
    // both.
    const QList<R> items = {{0, 100, 199, atPositive},
                            {2, 300, 300, atNegative},
                            {3, CostCentre1000, CostCentre1200, atAlways}};
    // skip is the return value, and callers have to heed it. An empty list adds no condition and
    // returns false, so all rows of an open company are wanted. For a locked company that the list
    // does not name, no condition is added either, but the function returns true: the SQL text
    // alone would not keep the rows out.
    const struct
    {
        TDatasourceType kind;
        int company;
        bool access;
        QList<R> ranges;
        const char16_t *saField;
        QStringList expected;
        bool skip;
    } cases[] = {
        {dtTransoft,
         3,
         true,
         items,
         u"KONTO_SA",
         {u"AND ("_s, u"((FIRMENNUMMER=3) and (KONTO_NR>=100) and (KONTO_NR<=199))"_s, u"OR"_s,
          u"((FIRMENNUMMER=3) and (KONTO_NR>=100001000) and (KONTO_NR<=100001200))"_s, u"     )"_s},
         false},
        {dtMySQL,
         3,
         true,
         items,
         u"KONTO_SA",
         {u"AND ("_s,
          u"((FIRMENNUMMER=3) and (KONTO_SA='0') and (KONTO_NR>=100) and (KONTO_NR<=199) )"_s,
          u"OR"_s,
          u"((FIRMENNUMMER=3) and (KONTO_SA='1') and (KONTO_NR>=1000) and (KONTO_NR<=1200) )"_s,
          u"     )"_s},
         false},
        {dtMSSQL,
         1,
         true,
         items,
         u"KONTO_SA",
         {u"AND ("_s,
          u"((FIRMENNUMMER=1) and (KONTO_SA='0') and (KONTO_NR>=100) and (KONTO_NR<=199) )"_s,
          u"     )"_s},
         false},
        // without a kind-digit column the number column holds the whole number
        {dtMySQL,
         1,
         true,
         items,
         u"",
         {u"AND ("_s, u"((FIRMENNUMMER=1) and (KONTO_NR>=100) and (KONTO_NR<=199) )"_s,
          u"     )"_s},
         false},
        // the list has nothing for the company
        {dtMySQL,
         1,
         true,
         {{2, 300, 300, atNegative}},
         u"KONTO_SA",
         {u" AND (FIRMENNUMMER=99999)"_s},
         true},
        // an empty list restricts nothing
        {dtMySQL, 1, true, {}, u"KONTO_SA", {}, false},
        // no access: nothing of the company, when the list names it at all
        {dtTransoft, 2, false, items, u"KONTO_SA", {u" AND (FIRMENNUMMER=99999)"_s}, true},
        {dtTransoft, 2, false, {{3, 1, 2, atAlways}}, u"KONTO_SA", {}, true},
        {dtTransoft, 2, false, {}, u"KONTO_SA", {}, true},
        // a kind without SQL
        {dtParadox, 3, true, items, u"KONTO_SA", {u" AND (FIRMENNUMMER=99999)"_s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << DatasourceTypeName(c.kind).toStdString() << " company " << c.company << " "
                     << ranges(c.ranges).join(u' ').toStdString());
        KindScope scope(c.kind);
        TAccountList list;
        fill(list, c.ranges);
        TSQLStrings sql;
        // The condition is appended to a statement that is already there. Its first line is cut
        // off again before the comparison; "WHERE 1=1" allows the appended text to begin with AND.
        sql.Add(u"SELECT * FROM T WHERE 1=1"_s);
        const auto firma = company(c.company, c.access);
        EXPECT_EQ(list.AddWhereToSQLSingleCompany(sql, *firma, u"FIRMENNUMMER=%d"_s, u"KONTO_NR"_s,
                                                  QString::fromUtf16(c.saField)),
                  c.skip);
        EXPECT_EQ(sql.Lines().mid(1), c.expected);
    }
}

// The conditions run on the engines, over the cost objects of the suite's database.
class AccountListWhereEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // A server that cannot be reached fails the test instead of skipping it, and after a fatal
    // failure in SetUp googletest does not run the test body.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }

    // (company, number) of the rows the query with the condition finds
    std::set<std::pair<int, int>> run(const std::function<void(TSQLStrings &)> &addWhere)
    {
        TQuery query(&db);
        // One schema keeps the kind digit and the number in two columns, the other the whole
        // number in one. Putting them together in the query, 1 * 100000000 + 1200 for example,
        // gives both engines the same keys, so one table of expected rows serves both.
        if (engine.Kind == dtMySQL) {
            query.SQL().Add(u"SELECT Firmennummer, KST_KTR_Satzart*100000000+KST_KTR_Nummer "
                            u"FROM KST_KTR_GER_AUFTR WHERE 1=1"_s);
        } else {
            query.SQL().Add(u"SELECT FIRMENNUMMER, KST_KTR_NR FROM KRKST WHERE 1=1"_s);
        }
        addWhere(query.SQL());
        query.Open();
        std::set<std::pair<int, int>> rows;
        while (!query.Eof()) {
            // The number may be a computed column, so it is read as a floating-point value. The
            // values stay far below the range of int, and a double holds them exactly. The set
            // makes the comparison independent of the row order.
            rows.insert({query.Fields(0).AsInteger(), int(query.Fields(1).AsFloat())});
            query.Next();
        }
        return rows;
    }
    // Has to match the schema that run queries: with a column for the kind digit the condition
    // splits the number, without one it compares the whole number.
    QString saField() const { return engine.Kind == dtMySQL ? u"KST_KTR_Satzart"_s : QString(); }
    QString numberField() const
    {
        return engine.Kind == dtMySQL ? u"KST_KTR_Nummer"_s : u"KST_KTR_NR"_s;
    }

    // Members are destroyed in reverse order, so the engine goes first, before the database and
    // the builder that Open was given.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_P(AccountListWhereEngineTest, ConditionsFindTheCostObjectsOfTheRanges)
{
    using Rows = std::set<std::pair<int, int>>;
    // In the second case the range of company 0 runs from 100000100 to 100001100. It finds 1000
    // and 1100 in company 1 and 100 in company 3, but not 1200, which lies above it. In the third
    // case company 3 is locked, so neither that range nor its own one yields rows for it.
    const struct
    {
        QList<R> ranges;
        bool accessTo3;
        Rows expected;
    } cases[] = {
        {{{1, CostCentre1000, CostCentre1200, atPositive}},
         true,
         {{1, CostCentre1000}, {1, 1 * Kind + 1100}, {1, CostCentre1200}}},
        // a range of company 0 holds for every company the user may open
        {{{0, 1 * Kind + 100, 1 * Kind + 1100, atAlways}, {1, CostUnit10, CostUnit10, atPositive}},
         true,
         {{1, CostCentre1000}, {1, 1 * Kind + 1100}, {1, CostUnit10}, {3, 1 * Kind + 100}}},
        {{{0, 1 * Kind + 100, 1 * Kind + 1100, atAlways}, {3, 1 * Kind, 2 * Kind, atAlways}},
         false,
         {{1, CostCentre1000}, {1, 1 * Kind + 1100}}},
        {{{3, 1 * Kind + 100, 1 * Kind + 100, atAlways}}, false, {}},
        {{}, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ranges(c.ranges).join(u' ').toStdString());
        TFirmenList companies;
        companies.Add(company(1, true));
        companies.Add(company(3, c.accessTo3));
        TAccountList list;
        fill(list, c.ranges);
        EXPECT_EQ(run([&](TSQLStrings &sql) {
                      list.AddWhereToSQL(sql, companies, u"Firmennummer=%d"_s, numberField(),
                                         saField());
                  }),
                  c.expected);
        // one company at a time finds the same rows
        Rows single;
        // Collects the rows company by company and expects the same set as the one condition over
        // all companies, so the two ways of building the condition cannot drift apart unnoticed.
        for (int i = 0; i < companies.Count(); ++i) {
            bool skipped = false;
            const Rows rows = run([&](TSQLStrings &sql) {
                // run calls the function before it returns, so skipped is set by the time it is
                // looked at below.
                skipped = list.AddWhereToSQLSingleCompany(
                    sql, *companies.Items(i), u"Firmennummer=%d"_s, numberField(), saField());
            });
            // The two forms treat an empty list differently: the one over all companies finds
            // nothing, the one for a single company adds no condition and so finds all rows.
            // Without the check of Count the last case would collect those rows and fail.
            if (!skipped && list.Count() > 0)
                single.insert(rows.begin(), rows.end());
            if (skipped) {
                // In the cases of this table a skipped company is one that the list names or that
                // may be opened, so the SQL itself also has to find nothing.
                EXPECT_TRUE(rows.empty());
            }
        }
        EXPECT_EQ(single, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountListWhereEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The engine name becomes the end of the test name, so a single
                             // engine can be picked with a test filter. Googletest allows letters,
                             // digits and underscores there.
                             return std::string(info.param);
                         });

// ---- Results ----------------------------------------------------------------------------------

std::unique_ptr<TResultListItem> result(int company, int account, const QString &name = QString(),
                                        double value = 0)
{
    auto item = std::make_unique<TResultListItem>();
    item->CompanyNo = company;
    item->AccountNo = account;
    item->SetAccountName(name);
    item->Value = value;
    return item;
}

// Two keys twice, each with a name and value of its own, out of order.
void addSampleResults(TResultList &list)
{
    list.Add(result(2, 100, u"b"_s, 1));
    list.Add(result(1, 300, u"c"_s, 2));
    list.Add(result(1, 100, u"a"_s, 3));
    list.Add(result(2, 100, u"b2"_s, 4));
    list.Add(result(1, 100, u"a2"_s, 5));
}

TEST(ResultListTest, SortedByCompanyAndAccountWithoutDuplicates)
{
    TResultList list;
    addSampleResults(list);
    // Find is called before sorting and is expected to work on the unsorted list: 2/100 stands at
    // index 0 and again at index 3, and the first one is returned.
    EXPECT_EQ(list.Find(2, 100), 0);
    EXPECT_EQ(list.Find(1, 200), -1);
    // Sorting comes first because it brings equal keys next to each other. It must also keep their
    // order: of 1/100 the item "a" was added before "a2", and the one that was added first is the
    // one to stay.
    list.Sort();
    list.StripDuplicates();
    ASSERT_EQ(list.Count(), 3);
    // of equal ones the first stays
    QStringList seen;
    for (int i = 0; i < list.Count(); ++i) {
        const TResultListItem &r = *list.Items(i);
        seen.append(
            u"%1/%2 %3 %4"_s.arg(r.CompanyNo).arg(r.AccountNo).arg(r.AccountName()).arg(r.Value));
    }
    EXPECT_EQ(seen, (QStringList{u"1/100 a 3"_s, u"1/300 c 2"_s, u"2/100 b 1"_s}));
    EXPECT_EQ(list.Find(1, 300), 1);
    EXPECT_THROW(list.Items(3), EListError);
}

// The items are kept by value: what the changes of the list keep, and in which order, with
// the names and values of the items.
TEST(ResultListTest, ChangesKeepTheItemsLeftWithTheirNamesAndValuesInOrder)
{
    struct Case
    {
        const char *what;
        std::function<void(TResultList &)> change;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"every second by index",
         [](TResultList &l) {
             // The predicate says what stays, and its index is the position before the filtering.
             // Indexes 0, 2 and 4 stay; if the index moved along with the removed items, other
             // ones would be left.
             l.Filter([](const TResultListItem &, size_t i) { return i % 2 == 0; });
         },
         {u"2/100 b 1"_s, u"1/100 a 3"_s, u"1/100 a2 5"_s}},
        {"by item",
         [](TResultList &l) {
             l.Filter([](const TResultListItem &r, size_t) { return r.CompanyNo == 1; });
         },
         {u"1/300 c 2"_s, u"1/100 a 3"_s, u"1/100 a2 5"_s}},
        {"none",
         [](TResultList &l) { l.Filter([](const TResultListItem &, size_t) { return false; }); },
         {}},
        {"turned round",
         [](TResultList &l) { l.Reverse(); },
         {u"1/100 a2 5"_s, u"2/100 b2 4"_s, u"1/100 a 3"_s, u"1/300 c 2"_s, u"2/100 b 1"_s}},
        {"sorted descending, equal keys in their order",
         [](TResultList &l) {
             // Swapping the arguments gives the descending order. Sorting ascending and then
             // turning the list round would not do, as that would put "b2" before "b", while equal
             // keys have to keep their order.
             l.Sort([](const TResultListItem &a, const TResultListItem &b) {
                 return CompareResultListItems(b, a) < 0;
             });
         },
         {u"2/100 b 1"_s, u"2/100 b2 4"_s, u"1/300 c 2"_s, u"1/100 a 3"_s, u"1/100 a2 5"_s}},
        {"three equal keys in a row",
         [](TResultList &l) {
             l.Add(result(1, 100, u"a3"_s, 6));
             l.Sort();
             l.StripDuplicates();
         },
         {u"1/100 a 3"_s, u"1/300 c 2"_s, u"2/100 b 1"_s}},
        {"the first and the last deleted",
         [](TResultList &l) {
             // The last item goes first. After Delete(0) the list would have four items, and index
             // 4 would be out of range.
             l.Delete(4);
             l.Delete(0);
         },
         {u"1/300 c 2"_s, u"1/100 a 3"_s, u"2/100 b2 4"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TResultList list;
        addSampleResults(list);
        c.change(list);
        QStringList seen;
        for (int i = 0; i < list.Count(); ++i) {
            const TResultListItem &r = *list.Items(i);
            seen.append(u"%1/%2 %3 %4"_s.arg(r.CompanyNo)
                            .arg(r.AccountNo)
                            .arg(r.AccountName())
                            .arg(r.Value));
        }
        EXPECT_EQ(seen, c.expected);
    }
    TResultList list;
    list.Add(result(1, 100));
    // The list has one item, so 1 is just past the end and -1 before the start. Both raise, and
    // the item is still there afterwards.
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_EQ(list.Count(), 1);
}

// The name, the amounts, the source and the company's identifier sit apart from the
// company, account and value: a copy has its own, a move takes them along, an item that
// never had them reads the defaults and holds nothing for them.
TEST(ResultListTest, AnItemsNameAmountsAndSourceGoWithItsCopiesAndMoves)
{
    const int source = 7;
    // Puts all values into one string, so that one comparison shows whether something got lost. Of
    // the source pointer it shows just whether one is set, as "*" or "-". An unused item gives
    // three blanks in a row, because name and identifier are both empty.
    const auto text = [](const TResultListItem &r) {
        return u"%1/%2 %3 %4 %5 %6 %7 %8"_s.arg(r.CompanyNo)
            .arg(r.AccountNo)
            .arg(r.Value)
            .arg(r.AccountName(), r.oidCompany())
            .arg(r.AmmountDebit())
            .arg(r.AmmountCredit())
            .arg(r.Data() ? u"*"_s : u"-"_s);
    };
    TResultListItem plain;
    EXPECT_EQ(text(plain), u"0/0 0   0 0 -"_s);
    EXPECT_EQ(plain.HeldBytes(), 0u);

    TResultListItem full;
    full.CompanyNo = 2;
    full.AccountNo = 1200;
    full.Value = 1.5;
    full.SetAccountName(u"Bank Sparkasse München"_s);
    full.SetOidCompany(u"F2"_s);
    full.SetAmmountDebit(3);
    full.SetAmmountCredit(1.5);
    full.SetData(&source);
    const QString expected = u"2/1200 1.5 Bank Sparkasse München F2 3 1.5 *"_s;
    EXPECT_EQ(text(full), expected);
    EXPECT_GT(full.HeldBytes(), 0u);

    // Changing the copy must leave the original alone. The values that were not changed, such as
    // the identifier F2 and the credit of 1.5, have to come along with the copy.
    TResultListItem copy(full);
    copy.SetAccountName(u"Kasse"_s);
    copy.SetAmmountDebit(0);
    EXPECT_EQ(text(full), expected);
    EXPECT_EQ(text(copy), u"2/1200 1.5 Kasse F2 0 1.5 *"_s);
    // Assigning an item without the extra values has to drop those of the target, so the held
    // bytes go back to 0 and not merely the texts to empty.
    copy = plain;
    EXPECT_EQ(text(copy), text(plain));
    EXPECT_EQ(copy.HeldBytes(), 0u);
    copy = full;
    EXPECT_EQ(text(copy), expected);

    TResultList list;
    // Moved into the list and then moved again by Reverse, the item ends at index 1 with all its
    // values. The plain item, now at index 0, must not have picked up storage on the way.
    list.Add(std::move(copy));
    list.Add(plain);
    list.Reverse();
    EXPECT_EQ(text(*list.Items(1)), expected);
    EXPECT_EQ(list.Items(0)->HeldBytes(), 0u);
}

class ResultAccountStrTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL();
        // Loads the companies from the database, so it has to come after Open. The account lengths
        // used for the padding in the test are those of these companies.
        InitFirmen32(QString(), varFiBu, &db);
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_F(ResultAccountStrTest, AccountIsPaddedToTheLengthOfItsKindInTheCompany)
{
    // The expected texts below are written for this format, so the test stops here if another one
    // is in force.
    ASSERT_EQ(AccountStrFormat(), u"%0:s - %1:s"_s);
    // Hofmann: general-ledger accounts of 4 digits, personal accounts of 6
    const struct
    {
        // The number is padded with zeros to the length for its kind, then the kind digit follows
        // after a full stop. For company 2, account 27 of kind 0 gives "0027.0" and 12345 of kind
        // 2 gives "012345.2"; company 1 uses 5 digits for kind 1, so 77 gives "00077.1".
        int company, account;
        const char16_t *name, *expected;
    } cases[] = {
        {2, 1200, u"Kasse", u"1200.0 - Kasse"},
        {2, 2 * Kind + 12345, u"Stahlhandel Krause", u"012345.2 - Stahlhandel Krause"},
        {2, 27, u"Bank", u"0027.0 - Bank"},
        {1, 1 * Kind + 77, u"Meier", u"00077.1 - Meier"},
        // a company that is not there has no lengths
        {9, 1200, u"Kasse", u"1200.0 - Kasse"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.expected).toStdString());
        const auto item = result(c.company, c.account, QString::fromUtf16(c.name));
        EXPECT_EQ(item->AccountStr(), QString::fromUtf16(c.expected));
    }
    // The placeholders are chosen by index: 0 is the padded account, 1 the name, 2 the number
    // without its kind, 3 the kind digit and 4 the company. The number comes out unpadded here,
    // 12345 instead of 012345. The format is changed last because the cases above depend on the
    // first one.
    SetAccountStrFormat(u"[%4:d] %2:d/%3:d %1:s"_s);
    EXPECT_EQ(result(2, 2 * Kind + 12345, u"Krause"_s)->AccountStr(), u"[2] 12345/2 Krause"_s);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

} // namespace
