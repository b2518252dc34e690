#pragma once

// Cost objects (cost centres, cost units, devices, orders) and value lines of the cost
// accounting: one list class for both, sorted by company and number for the look-ups.

#include "masterdata/uBalancePanelDefs.h"
#include "platform/DateTime.h"

#include <QtCore/QString>

#include <array>
#include <memory>
#include <vector>

class TKontenList;

inline constexpr int KSTAlphaLen = 15;
inline constexpr int KSTMatchcodeLen = 15;
inline constexpr int KSTBezeichnungLen = 90;
inline constexpr int KSTUebergeordCount = 5;

class TKSTListItem
{
public:
    int Firmennummer = 0; // of the cost-accounting table: the cost-accounting master company
    // Record kind * 100000000 + number; -1 for an alphanumeric cost unit.
    int KST = 0;
    QString KSTAlpha; // the key of an alphanumeric cost unit, at most 15 characters
    // 1 cost centre, 2 cost unit, 3 device, 4 order; value lines: KST / 100000000.
    int Satzart = 0;
    QString Matchcode;   // at most 15 characters (value lines: the short designation)
    QString Bezeichnung; // at most 90 characters
    // The superior cost objects, packed from the first slot; 0 = empty.
    std::array<int, KSTUebergeordCount> UebergeordKST{};
    TDateTime Freigabedatum = 0;
    TDateTime Sperrdatum = 0; // 0: not locked
    quint16 Gruppenschl1 = 0;
    quint16 Gruppenschl2 = 0;
    quint16 Hirarchiestufe = 0;
    bool HatUntergeordKST = false; // another cost object names this one as superior
    bool HatUebergeordKST = false; // a superior slot is filled
    quint16 SummenbildungSZ = 0;   // summing key of a value line

    // Copies every field, the texts cut to their lengths; nullptr leaves the item as it is.
    void Assign(const TKSTListItem *Item);
    // koreKST … koreAUF by record kind 1 … 4, koreSUM for kind 0 with number 0.
    TKoReBereich Bereich() const;
    bool IsLocked(TDateTime Datum) const;
    // By company, then number; -1, 0 or 1.
    int CompareTo(const TKSTListItem &other) const;
};

class TKSTList
{
public:
    TKSTList() = default;
    virtual ~TKSTList();
    TKSTList(const TKSTList &) = delete;
    TKSTList &operator=(const TKSTList &) = delete;

    // On (the default) the list owns its items and frees those it drops. Off, it holds
    // items owned elsewhere (AddReference) and frees nothing; switch it only while the
    // list is empty.
    bool AutoFree() const { return fAutoFree; }
    void SetAutoFree(bool on);

    int Count() const { return int(m_items.size()); }
    // Raises EListError for an index outside the list.
    TKSTListItem *Items(int index) const;
    TKSTListItem *operator[](int index) const { return Items(index); }
    // The list takes the item (AutoFree lists only).
    TKSTListItem *Add(std::unique_ptr<TKSTListItem> item);
    // An item owned elsewhere (lists without AutoFree only).
    void AddReference(TKSTListItem *item);
    void Delete(int index);
    void Clear();

    // By company and number (TKSTListItem::CompareTo).
    void SortList();
    // The first item of that number, whatever its company; -1 when none.
    int IndexOf0(int KST) const;
    // Binary search in the sorted list; when Firma is not 0 and has no such item, the
    // item of company 0. -1 when none.
    int IndexOf(int Firma, int KST) const;
    TKSTListItem *FindItem0(int KST) const;
    TKSTListItem *FindItem(int Firma, int KST) const;
    // The first alphanumeric item of the company with exactly that key, else the first of
    // company 0; nullptr when none.
    TKSTListItem *FindItemAlpha(int Firmennummer, const QString &KSTAlpha) const;
    // Appends copies of OtherList's items; sorts afterwards when asked and when there were
    // any.
    void Merge(const TKSTList &OtherList, bool SortAftermerge);
    // Gives the results the designation of their cost object, adds a result (value 0) for
    // every cost object inside a range of AAccountList (company 0 on either side matches
    // every company; value lines with summing key 4 to 8 left out) that is not there yet,
    // then sorts the results and drops duplicates. With UseIndependend a range of company
    // 0 gives results of company 0.
    void ExpandResultList(const TAccountList *AAccountList, TResultList &AResultList,
                          bool UseIndependend) const;
    // Clears the given account lists (any may be nullptr) and adds every item, shown like an
    // account, to the list of its record kind: SA0 for kind 0 … SA9 for kind 9; items of a
    // kind whose list is not given, or outside 0 to 9, go nowhere. A lock date locks the
    // account from then on. The lists must own their items. FilterFirma is not used.
    void BuildSubLists(TKontenList *SA0, TKontenList *SA1, TKontenList *SA2, TKontenList *SA3,
                       TKontenList *SA4, TKontenList *SA5, TKontenList *SA6, TKontenList *SA7,
                       TKontenList *SA8, TKontenList *SA9, int FilterFirma) const;

private:
    int search(int Firma, int KST) const;

    std::vector<TKSTListItem *> m_items;
    bool fAutoFree = true;
};
