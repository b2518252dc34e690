#pragma once

// Account ranges of the balance-sheet panels and the results collected for them.
//
// A report row or column names the accounts it covers as a list of ranges: per range a
// company (0 = every company), a first and a last account number (kind digit * 100000000
// + number; cost objects and value lines use the same form with their record kind) and a
// sign rule. The list has a text form that report files store ("[5] +100 - 200; -300; "),
// a list-view form, merging, look-ups, and the WHERE condition that restricts a query to
// the ranges. The condition is built from the numbers of the list only; the column names
// and the company format are the caller's own constants.

#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uAccountRangeList.h"
#include "platform/OwnedList.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

class TKontenList;
class TSQLStrings;

// The sign rule of a range; the values combine as bits (atPositive | atNegative is
// atAlways). Stored in report files: never renumber.
enum TEvaluationType : quint8 {
    atNever = 0,
    atPositive = 1,
    atNegative = 2,
    atAlways = 3,
};
constexpr TEvaluationType EvaluationTypeOr(TEvaluationType a, TEvaluationType b)
{
    return TEvaluationType((a | b) & 3);
}

// The area of a cost object.
enum TKoReBereich : quint8 { koreKST, koreKTR, koreGER, koreAUF, koreSUM, koreUnknown };
// A set of areas, bit n for area n.
using TKoReBereiche = quint8;
constexpr TKoReBereiche KoReBereichBit(TKoReBereich area)
{
    return TKoReBereiche(1u << area);
}

// The kind of report of the panels.
enum TReportType : quint8 {
    repFiBu,
    repKSTvsWZ,
    repWZvsKST,
    repPWstat,
    repUnused,
    repKOAvsTime,
    repQUV,
    repKELBO,
    repQUV_CCvsCT,
    repQUV_CTvsCC,
};

enum TPanelColumn : quint8 { pcRight, pcCenter, pcLeft };

// Texts the panels show.
QString rsSumme();        // "Summe:"
QString rsMenge();        // "Menge"
QString rsSoll();         // "S"
QString rsHaben();        // "H"
QString rsNeuerBericht(); // "Neuer Bericht"
QString rsBezeichnung();  // "Bezeichnung"
// Formats with the column number (%d) and the column's caption (%s).
QString rsSpalteUngueltigeFirma();
QString rsSpalteUngueltigesBudget();
QString rsSpalteUngueltigesGeschaeftsjahr();
QString rsSpalteUngueltigeWaehrung();

class TAccountListItem
{
public:
    int CompanyNumber = 0; // 0: every company
    int AccountFrom = 0;
    int AccountTo = 0; // AccountFrom for a single account
    QString ObjectID;  // the object the range stands for; copied, not interpreted
    TEvaluationType EvaluationType = atNever;
    bool AutoCreated = false; // made by the program; not written to the text form

    void Assign(const TAccountListItem &AnItem) { *this = AnItem; }
};

// One row of a list view that shows ranges: the company as caption, the first and (when
// it differs) the last account as sub-items, the sign rule as image index.
struct TAccountListViewRow
{
    QString Caption;
    QStringList SubItems;
    int ImageIndex = 0;
};
using TAccountListViewRows = QList<TAccountListViewRow>;

// The ranges of a row or column (adding, sorting, counting, merging and the text form come
// from TAccountRangeList). The text form leaves out the ranges the program made and writes
// a range without sign rule (atNever) without sign: a row reads its text with its own rule
// (PanelShowOn) as the default, so a row shown "Nie" reads its ranges back as atNever.
class TAccountList : public TAccountRangeList<TAccountListItem, &TAccountListItem::EvaluationType>
{
public:
    TAccountList() : TAccountRangeList(TAccountRangeTextRule{.SkipsAutoCreated = true}) {}

    // A range reaches a personal account (a bound above 99999999).
    bool HasPersonenkonten() const;

    // By company, then AccountFrom, then AccountTo; -1, 0 or 1.
    static int CompareAccountListItems(const TAccountListItem &a, const TAccountListItem &b)
    {
        return CompareRanges(a, b);
    }

    // For company 0: the list is not empty; otherwise a range has that company or 0.
    bool ContainsCompany(int CompanyNo) const;
    // A range of exactly that company holding the account (binary search over the sorted
    // list; of overlapping ranges any one); -1 when none.
    int FindAccount(int CompanyNo, int AccountNo) const;
    bool DeleteAccount(int CompanyNo, int AccountNo);
    // No range is checked against the account master: always false, and nothing removed.
    bool ContainsInvalidAccounts() const { return false; }
    void RemoveInvalidItems() {}
    void SetEvaluationType(TEvaluationType Value) { SetRule(Value); }
    // Turns ranges of group accounts into ranges of the companies' own accounts: appends to
    // Target, for every general-ledger account of Sachkonten (in its order) whose group
    // account the list contains for the account's company, a range of that one account
    // with the sign rule ContainsAccount gives.
    void ConvertKonzernKtoToKto(TAccountList &Target, const TKontenList &Sachkonten) const;

    // Reads the text form into sorted ranges; a range without sign gets DefEvalType, a
    // missing number reads as 99999999 (the open end). Raises Exception
    // "Invalid AccountList string!" (with the list empty) for a character the form does
    // not use. Everything BuildAccountString writes reads back into the same ranges, a
    // range without sign rule (written without sign) with DefEvalType.
    void BuildFromString(const QString &s, TEvaluationType DefEvalType);

    // One row per range; accounts as KontoToStr(account, HasSA).
    void FillListView(TAccountListViewRows &ListView, bool HasSA) const;
    // One range per row; a caption that is no integer raises EConvertError, an account
    // text that is no account (read with a kind digit when HasSA) raises the account
    // conversion error. An empty last account means a single account.
    void BuildFromListView(const TAccountListViewRows &ListView, bool HasSA);

    // Adds "and (…)" with one term per range and company the user may access (a range of
    // company 0 stands for every accessible company of Companies). FirmenFeld is a format
    // with one %d for the company ("FIRMENNUMMER=%d"); KontoFeld the account column (the
    // whole number, or the number part when KontoSAFeld names the kind-digit column).
    // Without any term the line " AND (<FirmenFeld of 99999>)" makes the query yield
    // nothing. Kinds without SQL add that line too.
    void AddWhereToSQL(TSQLStrings &SQL, TFirmenList &Companies, const QString &FirmenFeld,
                       const QString &KontoFeld, const QString &KontoSAFeld) const;
    // The condition for one company; true when the company yields nothing under the
    // ranges (no access, or no range for it in a list that is not empty).
    bool AddWhereToSQLSingleCompany(TSQLStrings &SQL, const TFirmenListItem &Firma,
                                    const QString &FirmenFeld, const QString &KontoFeld,
                                    const QString &KontoSAFeld) const;
};

// One account's value. The company, the account and the value are what the queries fill, in
// every balance cell of a report; the name, the amounts, the source object and the company's
// identifier only the lists a drill-down, a print or a picker makes. Those live in a block of
// their own made when one of them is first set, so an item of a cell is 24 bytes (a report of
// 100,000 rows by 20 columns over 20 companies keeps 40 million of them).
class TResultListItem
{
public:
    TResultListItem() = default;
    TResultListItem(const TResultListItem &other);
    TResultListItem &operator=(const TResultListItem &other);
    TResultListItem(TResultListItem &&) noexcept = default;
    TResultListItem &operator=(TResultListItem &&) noexcept = default;
    ~TResultListItem() = default;

    int CompanyNo = 0;
    int AccountNo = 0;
    double Value = 0;

    QString oidCompany() const { return fDetail ? fDetail->oidCompany : QString(); }
    void SetOidCompany(const QString &X) { detail().oidCompany = X; }
    QString AccountName() const { return fDetail ? fDetail->AccountName : QString(); }
    void SetAccountName(const QString &X) { detail().AccountName = X; }
    double AmmountDebit() const { return fDetail ? fDetail->AmmountDebit : 0; }
    void SetAmmountDebit(double X) { detail().AmmountDebit = X; }
    double AmmountCredit() const { return fDetail ? fDetail->AmmountCredit : 0; }
    void SetAmmountCredit(double X) { detail().AmmountCredit = X; }
    // the object the value came from; not owned
    const void *Data() const { return fDetail ? fDetail->Data : nullptr; }
    void SetData(const void *X) { detail().Data = X; }

    // AccountStrFormat with the account text (padded to the company's account length
    // from GetCompanies), the name, the number without and the kind digit, the company.
    QString AccountStr() const;
    // The bytes of the block of name and amounts (0 without one; the texts not counted).
    std::size_t HeldBytes() const { return fDetail ? sizeof(TDetail) : 0; }

private:
    struct TDetail
    {
        QString oidCompany;
        QString AccountName;
        double AmmountDebit = 0;
        double AmmountCredit = 0;
        const void *Data = nullptr;
    };
    TDetail &detail();
    std::unique_ptr<TDetail> fDetail;
};
// moved by their bytes when a list grows: nothing points into an item
Q_DECLARE_TYPEINFO(TResultListItem, Q_RELOCATABLE_TYPE);

// The items are kept by value: a balance cell keeps the list of its single results as long as
// the report stays, for every cell of the sheet, and mostly it holds one item, which the list
// holds in itself; more go to one block of their own. A pointer or reference to an item holds
// until the list is changed or moved.
class TResultList
{
public:
    TResultList() = default;
    TResultList(TResultList &&) noexcept = default;
    TResultList &operator=(TResultList &&) noexcept = default;
    TResultList(const TResultList &) = delete;
    TResultList &operator=(const TResultList &) = delete;

    int Count() const { return int(fItems.size()); }
    // Raises the list error for an index out of range.
    TResultListItem *Items(int index)
    {
        CheckListIndex(index, Count());
        return &fItems[size_t(index)];
    }
    const TResultListItem *Items(int index) const
    {
        CheckListIndex(index, Count());
        return &fItems[size_t(index)];
    }
    TResultListItem *Add(TResultListItem item)
    {
        fItems.push_back(std::move(item));
        return &fItems.back();
    }
    TResultListItem *Add(std::unique_ptr<TResultListItem> item) { return Add(std::move(*item)); }
    void Delete(int index)
    {
        CheckListIndex(index, Count());
        fItems.erase(fItems.begin() + index);
    }
    void Clear() { fItems.clear(); }
    // Room for Count items without growing.
    void Reserve(int Count) { fItems.reserve(std::max(Count, 0)); }
    // Keeps the items keep(item, index) accepts, in their order.
    template <typename Keep> void Filter(Keep keep)
    {
        qsizetype to = 0;
        for (qsizetype i = 0; i < fItems.size(); ++i) {
            if (!keep(std::as_const(fItems[i]), size_t(i)))
                continue;
            if (to != i)
                fItems[to] = std::move(fItems[i]);
            ++to;
        }
        fItems.erase(fItems.begin() + to, fItems.end());
    }
    void Reverse() { std::reverse(fItems.begin(), fItems.end()); }
    // Stable sort by less(const TResultListItem &, const TResultListItem &).
    template <typename Less> void Sort(Less less)
    {
        std::stable_sort(fItems.begin(), fItems.end(), less);
    }
    // The first item of that company and account; -1 when none.
    int Find(int Comp, int Acc) const;
    // Sorted by CompareResultListItems.
    void Sort();
    // Drops each item whose predecessor has the same company and account (the list is
    // expected sorted).
    void StripDuplicates();
    // The bytes the items hold beyond the list's own object: their block once they outgrow
    // the one kept inside, and the items' blocks of name and amounts.
    std::size_t HeldBytes() const;

private:
    QVarLengthArray<TResultListItem, 1> fItems;
};

// By CompanyNo, then AccountNo; -1, 0 or 1.
int CompareResultListItems(const TResultListItem &a, const TResultListItem &b);

// The format of TResultListItem::AccountStr, "%0:s - %1:s" at program start. Arguments:
// 0 account text, 1 name, 2 number without kind digit, 3 kind digit, 4 company.
QString AccountStrFormat();
void SetAccountStrFormat(const QString &format);
