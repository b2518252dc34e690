/*
 * Keeps cost objects in a list, finds them by company and number or by name, and turns them into
 * result rows and account lists. TKSTList either owns its items, filled through Add, or only
 * refers to them, filled through AddReference; SetAutoFree chooses while the list is empty.
 * IndexOf, FindItem and ExpandResultList search by bisection, so SortList must have run after
 * items were added out of order. Objects of company 0 stand in where a company has none of its
 * own.
 */
#include "masterdata/MorvekKST32TypeDef.h"

#include <QtCore/QSet>

#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SortedSearch.h"
#include "platform/OwnedList.h"
#include "platform/PlatformHooks.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The end of the booking lock of a locked cost object: 08.08.3997, no end in practice.
constexpr TDateTime kLockedForever = 766135;

} // namespace

// ---- TKSTListItem -----------------------------------------------------------------------

void TKSTListItem::Assign(const TKSTListItem *Item)
{
    if (!Item)
        return;
    *this = *Item;
    // The assignment above takes the texts at full length, so they are cut afterwards, from the
    // source. A null Item leaves the target unchanged.
    KSTAlpha = Item->KSTAlpha.left(KSTAlphaLen);
    Matchcode = Item->Matchcode.left(KSTMatchcodeLen);
    Bezeichnung = Item->Bezeichnung.left(KSTBezeichnungLen);
}

TKoReBereich TKSTListItem::Bereich() const
{
    switch (Satzart) {
    case 1:
        return koreKST;
    case 2:
        return koreKTR;
    case 3:
        return koreGER;
    case 4:
        return koreAUF;
    case 0:
        // Satzart 0 means the sum only together with number 0; any other number with it is
        // unknown.
        return KST == 0 ? koreSUM : koreUnknown;
    default:
        return koreUnknown;
    }
}

bool TKSTListItem::IsLocked(TDateTime Datum) const
{
    // A lock has a start but no end: it covers Sperrdatum itself and all later dates, while 0
    // means not locked.
    return Sperrdatum > 0 && Sperrdatum <= Datum;
}

// Orders by company, then by number. SortList and search both rely on this one order, so a change
// here affects both. Comparing instead of subtracting avoids overflow with large or negative
// numbers.
int TKSTListItem::CompareTo(const TKSTListItem &other) const
{
    if (Firmennummer != other.Firmennummer)
        return Firmennummer < other.Firmennummer ? -1 : 1;
    if (KST != other.KST)
        return KST < other.KST ? -1 : 1;
    return 0;
}

// ---- TKSTList ---------------------------------------------------------------------------

TKSTList::~TKSTList()
{
    Clear();
}

void TKSTList::SetAutoFree(bool on)
{
    // Switching with items present would mix up ownership: owned items would leak, or referenced
    // ones would be deleted by Clear.
    MORVEK_CHECK(m_items.empty() || on == fAutoFree);
    fAutoFree = on;
}

TKSTListItem *TKSTList::Items(int index) const
{
    CheckListIndex(index, Count());
    return m_items[size_t(index)];
}

TKSTListItem *TKSTList::Add(std::unique_ptr<TKSTListItem> item)
{
    // The check stands before release, so an item that is refused is still freed by its
    // unique_ptr.
    MORVEK_CHECK_RETURN(fAutoFree, nullptr);
    m_items.push_back(item.release());
    return m_items.back();
}

void TKSTList::AddReference(TKSTListItem *item)
{
    MORVEK_CHECK(!fAutoFree);
    m_items.push_back(item);
}

void TKSTList::Delete(int index)
{
    CheckListIndex(index, Count());
    if (fAutoFree)
        delete m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
}

void TKSTList::Clear()
{
    if (fAutoFree) {
        for (TKSTListItem *item : m_items)
            delete item;
    }
    m_items.clear();
}

void TKSTList::SortList()
{
    // The sort is stable: objects with equal company and number keep the order in which they were
    // added.
    std::stable_sort(
        m_items.begin(), m_items.end(),
        [](const TKSTListItem *a, const TKSTListItem *b) { return a->CompareTo(*b) < 0; });
}

int TKSTList::IndexOf0(int KST) const
{
    // Ignores the company and needs no sorted list; the first object with the number wins,
    // whichever company it belongs to.
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)]->KST == KST)
            return i;
    }
    return -1;
}

int TKSTList::search(int Firma, int KST) const
{
    // The probe needs only the two key fields, because CompareTo reads nothing else.
    TKSTListItem probe;
    probe.Firmennummer = Firma;
    probe.KST = KST;
    return BisectSorted(Count(),
                        [&](int index) { return probe.CompareTo(*m_items[size_t(index)]); });
}

int TKSTList::IndexOf(int Firma, int KST) const
{
    if (m_items.empty())
        return -1;
    const int index = search(Firma, KST);
    // The company's own object takes precedence over the one of company 0. Asked for company 5 and
    // number 100, a list with only 0/100 still gives a hit.
    if (index < 0 && Firma != 0)
        return search(0, KST);
    return index;
}

TKSTListItem *TKSTList::FindItem0(int KST) const
{
    const int index = IndexOf0(KST);
    return index < 0 ? nullptr : m_items[size_t(index)];
}

TKSTListItem *TKSTList::FindItem(int Firma, int KST) const
{
    const int index = IndexOf(Firma, KST);
    return index < 0 ? nullptr : m_items[size_t(index)];
}

TKSTListItem *TKSTList::FindItemAlpha(int Firmennummer, const QString &KSTAlpha) const
{
    // Same precedence as in IndexOf, but as a walk over the list, since the sort order does not
    // cover KSTAlpha.
    for (int firma : {Firmennummer, 0}) {
        for (TKSTListItem *item : m_items) {
            if (item->Firmennummer == firma && item->KSTAlpha == KSTAlpha)
                return item;
        }
    }
    return nullptr;
}

void TKSTList::Merge(const TKSTList &OtherList, bool SortAftermerge)
{
    // the list may be merged with itself
    const int count = OtherList.Count();
    for (int i = 0; i < count; ++i) {
        auto copy = std::make_unique<TKSTListItem>();
        copy->Assign(OtherList.Items(i));
        Add(std::move(copy));
    }
    // Without this sort the copies stand at the end, and the caller has to run SortList before
    // searching by company and number.
    if (SortAftermerge && count > 0)
        SortList();
}

void TKSTList::ExpandResultList(const TAccountList *AAccountList, TResultList &AResultList,
                                bool UseIndependend) const
{
    for (int i = 0; i < AResultList.Count(); ++i) {
        TResultListItem *result = AResultList.Items(i);
        // FindItem may answer with the object of company 0, so a company's result can take its
        // name from there.
        if (const TKSTListItem *item = FindItem(result->CompanyNo, result->AccountNo))
            result->SetAccountName(item->Bezeichnung);
    }
    if (AAccountList) {
        // the results there are by company and number, so that each look-up costs O(1)
        // instead of a walk over the results (a range of thousands of objects stays linear)
        const auto key = [](int company, int number) {
            // The company fills the upper 32 bits and the number the lower: company 2, number 5
            // gives 2 * 2^32 + 5 = 8589934597. The cast to quint32 keeps a negative number from
            // spilling into the company half.
            return (quint64(quint32(company)) << 32) | quint32(number);
        };
        QSet<quint64> present;
        present.reserve(AResultList.Count());
        for (int i = 0; i < AResultList.Count(); ++i)
            present.insert(key(AResultList.Items(i)->CompanyNo, AResultList.Items(i)->AccountNo));
        for (int r = 0; r < AAccountList->Count(); ++r) {
            const TAccountListItem &range = *AAccountList->Items(r);
            for (const TKSTListItem *c : m_items) {
                // Company 0 on either side matches: a range without a company takes in all
                // companies, and an object of company 0 fits each range.
                const bool company = range.CompanyNumber == c->Firmennummer ||
                                     c->Firmennummer == 0 || range.CompanyNumber == 0;
                // value lines with the summing keys 4 to 8 are left out
                const bool summing = c->SummenbildungSZ >= 4 && c->SummenbildungSZ <= 8;
                if (!company || summing || c->KST < range.AccountFrom || c->KST > range.AccountTo)
                    continue;
                if (present.contains(key(c->Firmennummer, c->KST)))
                    continue;
                TResultListItem *result = AResultList.Add(TResultListItem());
                result->CompanyNo =
                    range.CompanyNumber == 0 && UseIndependend ? 0 : c->Firmennummer;
                result->AccountNo = c->KST;
                result->SetAccountName(c->Bezeichnung);
                result->Value = 0;
                // The row is given the list's own item, not a copy, so it must not be used once
                // Delete or Clear has freed that item.
                result->SetData(c);
                present.insert(key(result->CompanyNo, result->AccountNo));
            }
        }
    }
    AResultList.Sort();
    // Still needed after the check on present, which asks with the object's own company: with
    // UseIndependend, number 100 of companies 1 and 2 can add two rows for company 0.
    AResultList.StripDuplicates();
}

void TKSTList::BuildSubLists(TKontenList *SA0, TKontenList *SA1, TKontenList *SA2, TKontenList *SA3,
                             TKontenList *SA4, TKontenList *SA5, TKontenList *SA6, TKontenList *SA7,
                             TKontenList *SA8, TKontenList *SA9, int FilterFirma) const
{
    Q_UNUSED(FilterFirma);
    TKontenList *const lists[] = {SA0, SA1, SA2, SA3, SA4, SA5, SA6, SA7, SA8, SA9};
    // Each list passed in is emptied, even if no object goes into it later; a null pointer means
    // that this Satzart is not wanted.
    for (TKontenList *list : lists) {
        if (list)
            list->Clear();
    }
    for (const TKSTListItem *c : m_items) {
        // The range test has to come first, as Satzart is used as an index into the ten lists.
        if (c->Satzart < 0 || c->Satzart > 9 || !lists[c->Satzart])
            continue;
        auto account = std::make_unique<TKontenListItem>();
        account->Firmennummer = quint16(c->Firmennummer);
        account->Kontenart = quint16(c->Satzart);
        account->Kontonummer = c->KST;
        account->KontonummerAlpha = c->KSTAlpha;
        account->Matchcode = c->Matchcode;
        account->Bezeichnung = c->Bezeichnung;
        account->Freigabedatum = c->Freigabedatum;
        account->Gruppenschl1 = c->Gruppenschl1;
        account->Gruppenschl2 = c->Gruppenschl2;
        account->Hirarchiestufe = c->Hirarchiestufe;
        account->SummenbildungSZ = c->SummenbildungSZ;
        // The cost object knows only the start of its lock, while the account takes a range, so
        // the end is set far ahead. Without a lock both dates keep their defaults.
        if (c->Sperrdatum > 0) {
            account->BuchSperrDatVon = c->Sperrdatum;
            account->BuchSperrDatBis = kLockedForever;
        }
        // The target list takes over the new account, which holds copies of the values and does
        // not depend on this list afterwards.
        lists[c->Satzart]->Add(std::move(account));
    }
}
