/*
 * Checks cost-centre items and their list, and how that list feeds result lists and account lists.
 * The cases mostly build items with one helper that derives the record kind from the number, put
 * them in a list, and compare look-ups, copies or generated rows with expected values. A number is
 * a kind times Kind plus a running number, so 2 * Kind + 10 is number 10 of kind 2. Cases that add
 * items out of order call SortList before they look up by company and number. The ownership case
 * keeps an owning list alive around a list that merely refers to its items.
 */
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Derives Satzart from the number: 4 * Kind + 4711 gives 4, a plain 110 gives 0. A negative number
// belongs to an item known by its alphanumeric key; the division would give 0 for it, so 2 is set
// directly. The caller gets ownership and can pass the item straight on to Add.
std::unique_ptr<TKSTListItem> item(int firma, int kst, const QString &text = QString(),
                                   int summing = 0)
{
    auto i = std::make_unique<TKSTListItem>();
    i->Firmennummer = firma;
    i->KST = kst;
    i->Satzart = kst < 0 ? 2 : kst / Kind;
    i->Bezeichnung = text;
    i->SummenbildungSZ = quint16(summing);
    return i;
}

// For Satzart 1 to 4 the rows expect one area per kind. Satzart 0 depends on the number as well:
// KST 0 is the total, KST 100 is unknown. 5 and -1 lie outside the known kinds.
TEST(KSTListItemTest, AreaByRecordKind)
{
    const struct
    {
        int satzart, kst;
        TKoReBereich area;
    } cases[] = {
        {1, Kind + 1000, koreKST},
        {2, 2 * Kind + 10, koreKTR},
        {3, 3 * Kind + 1, koreGER},
        {4, 4 * Kind + 4711, koreAUF},
        {0, 0, koreSUM},
        {0, 100, koreUnknown},
        {5, 5 * Kind, koreUnknown},
        {-1, 0, koreUnknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.satzart);
        TKSTListItem i;
        i.Satzart = c.satzart;
        i.KST = c.kst;
        EXPECT_EQ(i.Bereich(), c.area);
    }
}

TEST(KSTListItemTest, LockAndCopy)
{
    TKSTListItem i;
    EXPECT_FALSE(i.IsLocked(D(2024, 1, 1)));
    // The lock begins on the date itself: 29 June is still open, 30 June is locked. Without a
    // date, as in the check above, nothing is locked.
    i.Sperrdatum = D(2023, 6, 30);
    EXPECT_FALSE(i.IsLocked(D(2023, 6, 29)));
    EXPECT_TRUE(i.IsLocked(D(2023, 6, 30)));

    i.Firmennummer = 1;
    i.KST = -1;
    // Key and match code are longer than the 15 characters that Assign keeps, and the 100 letters
    // of the name exceed its limit of 90. The copy must come out cut, not rejected.
    i.KSTAlpha = u"KTR-A100-SONDER-X"_s;
    i.Matchcode = u"ANLAGENBAU-NORD-WEST"_s;
    i.Bezeichnung = QString(100, u'b');
    i.UebergeordKST = {Kind + 1, Kind + 2, 0, 0, 0};
    i.HatUebergeordKST = true;
    i.HatUntergeordKST = true;
    i.Gruppenschl1 = 3;
    i.Hirarchiestufe = 2;
    i.SummenbildungSZ = 5;
    i.Freigabedatum = D(2010, 1, 1);
    TKSTListItem copy;
    copy.Assign(&i);
    EXPECT_EQ(copy.KSTAlpha, u"KTR-A100-SONDER"_s);
    EXPECT_EQ(copy.Matchcode, u"ANLAGENBAU-NORD"_s);
    EXPECT_EQ(copy.Bezeichnung, QString(90, u'b'));
    EXPECT_EQ(copy.UebergeordKST, i.UebergeordKST);
    EXPECT_TRUE(copy.HatUebergeordKST && copy.HatUntergeordKST);
    EXPECT_EQ(copy.Gruppenschl1, 3);
    EXPECT_EQ(copy.Hirarchiestufe, 2);
    EXPECT_EQ(copy.SummenbildungSZ, 5);
    EXPECT_EQ(copy.Freigabedatum, D(2010, 1, 1));
    EXPECT_EQ(copy.Sperrdatum, D(2023, 6, 30));
    // Assigning nullptr leaves the item as it was, so the KST copied before is still -1.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.KST, -1);
}

// Every stored number is a multiple of 10 above Kind, so Kind + 10 * i + 1 hits a gap right behind
// each item. Together with the sizes 1 to 9 this tries first, last and middle positions in lists
// of odd and even length.
TEST(KSTListTest, IndexOfFindsEveryItemInSortedListsOfEverySize)
{
    for (int size = 1; size <= 9; ++size) {
        TKSTList list;
        // added backwards: SortList puts them in order of company and number
        for (int i = size - 1; i >= 0; --i)
            list.Add(item(i % 3, Kind + 10 * i));
        list.SortList();
        // Neighbours must compare strictly less. No two items share company and number, so a
        // result of 0 would be an error too.
        for (int i = 1; i < list.Count(); ++i)
            ASSERT_LT(list.Items(i - 1)->CompareTo(*list.Items(i)), 0);
        for (int i = 0; i < size; ++i) {
            SCOPED_TRACE(testing::Message() << "size " << size << " item " << i);
            const int index = list.IndexOf(i % 3, Kind + 10 * i);
            ASSERT_GE(index, 0);
            EXPECT_EQ(list.Items(index)->KST, Kind + 10 * i);
            EXPECT_EQ(list.FindItem(i % 3, Kind + 10 * i), list.Items(index));
            EXPECT_EQ(list.IndexOf(i % 3, Kind + 10 * i + 1), -1);
        }
        // below the first and above the last item
        EXPECT_EQ(list.IndexOf(0, 0), -1);
        EXPECT_EQ(list.IndexOf(0, 9 * Kind), -1);
        EXPECT_EQ(list.FindItem(0, 9 * Kind), nullptr);
        EXPECT_EQ(list.IndexOf(5, Kind + 1), -1);
    }
    // An empty list must report -1 for company 0 as well as for a company that would fall back to
    // 0.
    TKSTList empty;
    EXPECT_EQ(empty.IndexOf(0, Kind), -1);
    EXPECT_EQ(empty.IndexOf(7, Kind), -1);
}

// A look-up tries the company itself first and then company 0. For 3 and Kind + 2 both have an
// item and company 3's own wins; for 1 and Kind + 2 the item of company 0 is returned.
TEST(KSTListTest, CompanyZeroStandsInForACompanyWithoutTheItem)
{
    TKSTList list;
    list.Add(item(0, Kind + 1, u"Gesamt"_s));
    list.Add(item(0, Kind + 2, u"Verwaltung"_s));
    list.Add(item(3, Kind + 2, u"Verwaltung Schäfer"_s));
    list.SortList();
    const struct
    {
        int firma, kst;
        const char16_t *found;
    } cases[] = {
        // a company above every company of the list
        {7, Kind + 1, u"Gesamt"},
        {3, Kind + 1, u"Gesamt"},
        {3, Kind + 2, u"Verwaltung Schäfer"},
        {1, Kind + 2, u"Verwaltung"},
        {0, Kind + 2, u"Verwaltung"},
        {7, Kind + 3, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firma << " " << c.kst);
        const TKSTListItem *found = list.FindItem(c.firma, c.kst);
        if (c.found) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Bezeichnung, QString::fromUtf16(c.found));
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    // company 0 has no stand-in
    TKSTList own;
    own.Add(item(3, Kind + 5));
    own.Add(item(4, Kind + 5));
    EXPECT_EQ(own.IndexOf(0, Kind + 5), -1);
    // IndexOf0 takes the first item with the number whatever its company, here company 3 at index
    // 0. IndexOf with company 0 asks for company 0 itself and finds nothing.
    EXPECT_EQ(own.IndexOf0(Kind + 5), 0);
    EXPECT_EQ(own.FindItem0(Kind + 6), nullptr);
}

// The list is left unsorted, so the indexes are the order of adding. Company 2 must get its own
// KTR-A100 at index 2 although company 0's stands before it at index 1. Lower case or just the
// beginning of a key does not match.
TEST(KSTListTest, AlphanumericKeysAreMatchedExactlyOwnCompanyFirst)
{
    TKSTList list;
    list.Add(item(0, -1))->KSTAlpha = u"ALLG"_s;
    list.Add(item(0, -1))->KSTAlpha = u"KTR-A100"_s;
    list.Add(item(2, -1))->KSTAlpha = u"KTR-A100"_s;
    list.Add(item(2, Kind + 1));
    EXPECT_EQ(list.FindItemAlpha(2, u"KTR-A100"_s), list.Items(2));
    EXPECT_EQ(list.FindItemAlpha(2, u"ALLG"_s), list.Items(0));
    EXPECT_EQ(list.FindItemAlpha(5, u"KTR-A100"_s), list.Items(1));
    EXPECT_EQ(list.FindItemAlpha(2, u"ktr-a100"_s), nullptr);
    EXPECT_EQ(list.FindItemAlpha(2, u"KTR"_s), nullptr);
}

TEST(KSTListTest, MergeCopiesAndSortsOnRequest)
{
    TKSTList list, other;
    list.Add(item(1, Kind + 5));
    other.Add(item(1, Kind + 3, u"drei"_s));
    other.Add(item(0, Kind + 9));
    list.Merge(other, false);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1)->Bezeichnung, u"drei"_s);
    EXPECT_NE(list.Items(1), other.Items(0));
    // Merging the same list again adds its items again; duplicates are not filtered out, so three
    // become five. Sorted by company and then number, the two Kind + 9 of company 0 lead and Kind
    // + 5 of company 1 ends the list.
    list.Merge(other, true);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Items(0)->KST, Kind + 9);
    EXPECT_EQ(list.Items(4)->KST, Kind + 5);
    TKSTList empty;
    list.Add(item(0, 1));
    list.Merge(empty, true);
    EXPECT_EQ(list.Items(5)->KST, 1) << "nothing merged, nothing sorted";
}

// A list with AutoFree off stores bare pointers. The list that owns the items has to outlive it,
// which the inner block ensures.
TEST(KSTListTest, ListWithoutAutoFreeHoldsItemsOwnedElsewhere)
{
    TKSTList owner;
    owner.Add(item(1, Kind + 1));
    owner.Add(item(1, Kind + 2));
    {
        TKSTList view;
        view.SetAutoFree(false);
        EXPECT_FALSE(view.AutoFree());
        view.AddReference(owner.Items(1));
        view.AddReference(owner.Items(0));
        view.SortList();
        EXPECT_EQ(view.FindItem(1, Kind + 2), owner.Items(1));
        // Both Delete and Clear must drop just the pointers here. If they freed the items, the
        // owner would be left with dangling pointers and free them a second time.
        view.Delete(0);
        view.Clear();
    }
    // the owner's items are still there
    EXPECT_EQ(owner.Items(0)->KST, Kind + 1);
    EXPECT_EQ(owner.Items(1)->KST, Kind + 2);
    EXPECT_TRUE(owner.AutoFree());
    owner.Delete(0);
    EXPECT_EQ(owner.Count(), 1);
    EXPECT_THROW(owner.Items(1), EListError);
}

std::unique_ptr<TResultListItem> result(int company, int account, double value)
{
    auto r = std::make_unique<TResultListItem>();
    r->CompanyNo = company;
    r->AccountNo = account;
    r->Value = value;
    return r;
}

// Writes each result as company/account, name and value. A star marks a result with Data set,
// which tells lines added by the expansion from those that were there. A missing name leaves two
// blanks, as in "3/110  7".
QStringList results(const TResultList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TResultListItem &r = *list.Items(i);
        out.append(u"%1/%2 %3 %4%5"_s.arg(r.CompanyNo)
                       .arg(r.AccountNo)
                       .arg(r.AccountName())
                       .arg(r.Value)
                       .arg(r.Data() ? u" *"_s : QString()));
    }
    return out;
}

// Added lines get value 0, and the result list comes out in order of company and number. A line of
// company 0 also serves the range of another company: 0/120 appears for the range 100 to 120 of
// company 5. The lines with summing 4 and 8 do not appear even for the range 0 to 999999999, while
// the one with 9 does. Overlapping ranges give a line once.
TEST(KSTListTest, ExpandResultListAddsTheValueLinesOfTheRanges)
{
    // value lines of company 1 and one of company 0
    TKSTList lines;
    lines.Add(item(1, 100, u"Material"_s));
    lines.Add(item(1, 110, u"Löhne"_s));
    lines.Add(item(1, Kind + 200, u"Mengenbewertung"_s));
    lines.Add(item(1, 4 * Kind + 400, u"KST/KTR Summe"_s, 4));
    lines.Add(item(1, 8 * Kind + 800, u"Menge aus Umlage"_s, 8));
    lines.Add(item(1, 9 * Kind + 900, u"Sonstige"_s, 9));
    lines.Add(item(0, 120, u"Allgemein"_s));
    lines.SortList();

    const struct
    {
        QList<std::tuple<int, int, int>> ranges; // company, from, to
        bool independent;
        QStringList expected;
    } cases[] = {
        // existing results keep their values and get their names
        {{}, false, {u"1/100 Material 5"_s, u"3/110  7"_s}},
        {{{1, 0, 999999999}},
         false,
         {u"0/120 Allgemein 0 *"_s, u"1/100 Material 5"_s, u"1/110 Löhne 0 *"_s,
          u"1/100000200 Mengenbewertung 0 *"_s, u"1/900000900 Sonstige 0 *"_s, u"3/110  7"_s}},
        {{{1, 105, 115}, {5, 100, 120}},
         false,
         {u"0/120 Allgemein 0 *"_s, u"1/100 Material 5"_s, u"1/110 Löhne 0 *"_s, u"3/110  7"_s}},
        // a range of every company gives results of company 0 when asked
        {{{0, 100, 120}},
         true,
         {u"0/110 Löhne 0 *"_s, u"0/120 Allgemein 0 *"_s, u"1/100 Material 5"_s, u"3/110  7"_s}},
        {{{0, 100, 120}, {0, 110, 110}},
         false,
         {u"0/120 Allgemein 0 *"_s, u"1/100 Material 5"_s, u"1/110 Löhne 0 *"_s, u"3/110  7"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.join(u", "_s).toStdString());
        TResultList list;
        list.Add(result(3, 110, 7));
        list.Add(result(1, 100, 5));
        TAccountList ranges;
        for (const auto &[company, from, to] : c.ranges)
            ranges.Add(company, from, to, atAlways);
        // The case without ranges passes nullptr, not an empty list: nothing is added then, but
        // the names are still filled in.
        lines.ExpandResultList(c.ranges.isEmpty() ? nullptr : &ranges, list, c.independent);
        EXPECT_EQ(results(list), c.expected);
    }
}

TEST(KSTListTest, SubListsShowEachRecordKindLikeAccounts)
{
    TKSTList list;
    list.Add(item(1, Kind + 1000, u"Verwaltung"_s));
    list.Add(item(1, Kind + 1300, u"Altbau"_s))->Sperrdatum = D(2023, 6, 30);
    list.Add(item(1, 2 * Kind + 10, u"Stahlbau"_s));
    TKSTListItem *alpha = list.Add(item(1, -1, u"Anlagenbau"_s));
    alpha->KSTAlpha = u"KTR-A100"_s;
    list.Add(item(1, 3 * Kind + 1, u"Kran 1"_s));
    list.Add(item(1, 4 * Kind + 4711, u"Auftrag Müller"_s));
    list.Add(item(1, 110, u"Löhne"_s));
    list.Add(item(1, 9 * Kind + 900, u"Sonstige"_s, 9));
    // Satzart is overwritten after the helper has set 0. Kind 12 has no list, so this item must
    // appear nowhere, not even under kind 0, whose count stays 1.
    list.Add(item(1, 0, u"ohne Art"_s))->Satzart = 12;
    // the dialog's lists hold what the last company gave
    const struct
    {
        QList<int> given;  // kinds whose list is there
        QList<int> counts; // items per kind 0 to 9
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 2, 1, 1, 0, 0, 0, 0, 1}},
        {{1}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4}, {0, 2, 2, 1, 1, 0, 0, 0, 0, 0}},
        {{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.size() << " lists");
        // every list holds an old item; the ones not given are left alone
        TKontenList lists[10];
        TKontenList *given[10] = {};
        // The old item tells two outcomes apart: a given list is emptied first, even for kinds 5
        // to 8 that receive nothing, while a list not given keeps its count of 1.
        for (TKontenList &l : lists)
            l.Add(std::make_unique<TKontenListItem>());
        for (int k : c.given)
            given[k] = &lists[k];
        list.BuildSubLists(given[0], given[1], given[2], given[3], given[4], given[5], given[6],
                           given[7], given[8], given[9], 0);
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(lists[k].Count(), c.given.contains(k) ? c.counts[k] : 1);
        }
        if (!c.given.contains(1))
            continue;
        const TKontenListItem &verwaltung = *lists[1].Items(0);
        EXPECT_EQ(verwaltung.Firmennummer, 1);
        EXPECT_EQ(verwaltung.Kontenart, 1);
        EXPECT_EQ(verwaltung.Kontonummer, Kind + 1000);
        EXPECT_EQ(verwaltung.Bezeichnung, u"Verwaltung"_s);
        EXPECT_FALSE(verwaltung.IsLocked(D(2030, 1, 1)));
        const TKontenListItem &altbau = *lists[1].Items(1);
        EXPECT_EQ(altbau.BuchSperrDatVon, D(2023, 6, 30));
        // A cost centre has just a start date for its lock. The account gets this far date as the
        // end, so that the lock stays in force on 15 May 2024.
        EXPECT_EQ(altbau.BuchSperrDatBis, D(3997, 8, 8));
        EXPECT_FALSE(altbau.IsLocked(D(2023, 6, 29)));
        EXPECT_TRUE(altbau.IsLocked(D(2024, 5, 15)));
        if (c.given.contains(2)) {
            EXPECT_EQ(lists[2].Items(1)->Kontonummer, -1);
            EXPECT_EQ(lists[2].Items(1)->KontonummerAlpha, u"KTR-A100"_s);
        }
        // The summing value of the cost centre is carried over to the account.
        if (c.given.contains(9)) {
            EXPECT_EQ(lists[9].Items(0)->SummenbildungSZ, 9);
        }
    }
}

} // namespace
