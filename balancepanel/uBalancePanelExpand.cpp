// Row expansion, collapse and folding of the balance worksheet, and the dispatch of the row
// editor dialogs.
//
// An account, cost-centre or value-line row expands into generated rows, one per account
// or object of its ranges (mode 1) or one per group account (mode 2); the row itself
// becomes a sum over them and remembers its kind in OrgPanelType. The generated rows stand
// on the side the grid's SingleLineDown names (the row's SumDown afterwards), in ascending
// order of account, and are then sorted by the caption column like the grid's row sort.
//
// The rows are built first and put into the grid in one move (InsertRowsAt), so an
// expansion into n rows costs O(n + rows of the grid), not one shift of the grid per row.
// Every expansion, refresh or collapse takes one undo snapshot before it changes anything.

#include "balancepanel/uBalancePanelRowObjects.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"

#include <QtCore/QHash>
#include <QtCore/QScopeGuard>

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int KindFactor = 100000000;
// The key of a generated row whose account list is empty (matches no result).
constexpr int EmptyRowCompany = 9999;
constexpr int EmptyRowAccount = 123456789;

// While a bulk change of the rows runs the grid does not paint; painting comes back and the
// grid is repainted at the end, also after an error. (The wait cursor is the host's.)
class TBusyRows
{
public:
    explicit TBusyRows(TBalanceGrid &Grid) : fGrid(Grid)
    {
        fNoPaint.emplace(Grid, TBalanceFlag::PaintingEnabled, false);
    }
    ~TBusyRows()
    {
        fNoPaint.reset(); // painting again before the repaint
        Q_EMIT fGrid.Invalidated();
    }
    TBusyRows(const TBusyRows &) = delete;
    TBusyRows &operator=(const TBusyRows &) = delete;

private:
    TBalanceGrid &fGrid;
    std::optional<TBalanceFlagScope> fNoPaint;
};

quint64 resultKey(int Company, int Account)
{
    return (quint64(quint32(Company)) << 32) | quint32(Account);
}

// The general-ledger accounts by company and account, and by account alone for results of
// company 0 (which stand for every company: the first account in list order).
class TLedgerIndex
{
public:
    explicit TLedgerIndex(const TKontenList *Ledger)
    {
        if (!Ledger)
            return;
        for (int i = 0; i < Ledger->Count(); ++i) {
            const TKontenListItem *item = Ledger->Items(i);
            const quint64 key = resultKey(item->Firmennummer, item->Kontonummer);
            if (!fByKey.contains(key))
                fByKey.insert(key, item);
            if (!fByAccount.contains(item->Kontonummer))
                fByAccount.insert(item->Kontonummer, item);
        }
    }
    const TKontenListItem *Find(int Company, int Account) const
    {
        if (Company == 0)
            return fByAccount.value(Account, nullptr);
        return fByKey.value(resultKey(Company, Account), nullptr);
    }

private:
    QHash<quint64, const TKontenListItem *> fByKey;
    QHash<int, const TKontenListItem *> fByAccount;
};

// The general-ledger accounts of every company; nullptr when neither the cache holds them
// nor a database is there to read them from.
TKontenList *ledgerAccounts()
{
    TKontenList *ledger = nullptr;
    const TKontenList &cache = SachkontenCache();
    if ((cache.FirmennummerVon == 0 && cache.FirmennummerBis == 999) || KontenDatabase())
        GetSachkonten(0, 999, ledger);
    return ledger;
}

// The accounts an account row expands into: the ledger and the personal accounts, each with
// the look-up CompleteResultList uses, and the ledger's index of group accounts.
class TExpansionSources
{
public:
    TExpansionSources()
        : fLedger(ledgerAccounts()), fLedgerCount(fLedger ? fLedger->Count() : 0),
          fLedgerIndex(fLedger)
    {
        if (fLedger)
            fLedgerLookup.emplace(*fLedger);
        if (KontenDatabase())
            GetPersonenkontenIntern(0, 999, fPersonal, 0);
        if (fPersonal)
            fPersonalLookup.emplace(*fPersonal);
    }
    // Whether the ledger read is still the one the cache holds (a read of other companies
    // in between fills the cache anew).
    bool Current() const
    {
        return !fLedger || (fLedger == &SachkontenCache() && fLedger->Count() == fLedgerCount);
    }
    void Complete(const TAccountList &Accounts, TResultList &Results) const
    {
        if (fLedgerLookup)
            uSarveloVarG::CompleteResultList(0, 999, *fLedgerLookup, Accounts, Results, true);
        if (fPersonalLookup)
            uSarveloVarG::CompleteResultList(0, 999, *fPersonalLookup, Accounts, Results, true);
    }
    const TLedgerIndex &LedgerIndex() const { return fLedgerIndex; }

private:
    TKontenList *fLedger;
    int fLedgerCount;
    TLedgerIndex fLedgerIndex;
    std::optional<uSarveloVarG::TKontenLookup> fLedgerLookup;
    std::unique_ptr<TKontenList> fPersonal;
    std::optional<uSarveloVarG::TKontenLookup> fPersonalLookup;
};

struct TExpansionRunState
{
    int depth = 0;
    std::unique_ptr<TExpansionSources> sources;
    // the changes noted before the run were marked, at its first value filter
    bool marked = false;
};

TExpansionRunState &expansionRun()
{
    thread_local TExpansionRunState state;
    return state;
}

// The accounts of the run, read at its first expansion (every expansion runs inside one:
// ExpandRow opens its own when no caller did).
const TExpansionSources &expansionSources()
{
    std::unique_ptr<TExpansionSources> &sources = expansionRun().sources;
    if (!sources || !sources->Current())
        sources = std::make_unique<TExpansionSources>();
    return *sources;
}

bool strictlyAscending(const TResultList &Results)
{
    for (int i = 1; i < Results.Count(); ++i)
        if (CompareResultListItems(*Results.Items(i - 1), *Results.Items(i)) >= 0)
            return false;
    return true;
}

// The group account of a result's general-ledger account; 0 when none is kept.
int groupAccountOf(const TLedgerIndex &Ledger, const TResultListItem &Result)
{
    const TKontenListItem *account = Ledger.Find(Result.CompanyNo, Result.AccountNo);
    return account ? account->KonzernKontoNr : 0;
}

// The sign of the row's own range that holds the account; atAlways when none does.
TEvaluationType rangeSign(const TAccountList &Accounts, int Company, int Account)
{
    const int index = Accounts.FindAccount(Company, Account);
    return index >= 0 ? Accounts.Items(index)->EvaluationType : atAlways;
}

} // namespace

TExpansionRun::TExpansionRun()
{
    ++expansionRun().depth;
}

TExpansionRun::~TExpansionRun()
{
    TExpansionRunState &run = expansionRun();
    if (--run.depth == 0) {
        run.sources.reset();
        run.marked = false;
    }
}

// ---- the row editor ---------------------------------------------------------------------

int TRowObject::EditDialog(const QPoint &ScreenPoint)
{
    if (RowEditorClassName(fPanelType).isEmpty()) {
        Beep();
        return 4;
    }
    // a row outside a grid has no host to ask: cancelled
    if (!fGrid)
        return 3;
    // the dialog's writes are one operation: refused while a calculation runs, one undo step
    // at its first write (a cancelled dialog leaves none)
    const TBalanceChangeScope change(*fGrid, u"EditDialog", unSetProperties);
    if (!change)
        return 3;
    const int result = fGrid->Host().RowEditDialog(*this, ScreenPoint);
    // a row the dialog left shown is folded under no sum
    if (result != 3 && fTheRow >= 1 && fGrid->RowHeights(fTheRow) > 0)
        SetFoldedUp(-1);
    return result;
}

// ---- the grid's raw row moves --------------------------------------------------------------

void TBalanceGrid::InsertRowsAt(int Index, std::vector<std::unique_ptr<TRowObject>> Objects)
{
    const TBalanceChangeScope change(*this, u"InsertRowsAt");
    if (!change || Objects.empty())
        return;
    Index = std::clamp(Index, 1, RowCount());
    const TBalanceFlagScope inserting(*this, TBalanceFlag::InsertingRows);
    const size_t count = Objects.size();
    std::vector<TGridRow> rows(count);
    std::vector<double> heights(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        rows[i].cells.resize(size_t(ColCount()));
        if (Objects[i]) {
            Objects[i]->SetGrid(this);
            heights[i] = PixelsToMM(Objects[i]->Height()) * GetZoom();
        }
        rows[i].object = std::move(Objects[i]);
    }
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(change.Change());
    sheet.Rows.insert(sheet.Rows.begin() + Index, std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    sheet.RowHeightsMM.insert(sheet.RowHeightsMM.begin() + Index, heights.begin(), heights.end());
    const int end = Index + int(count);
    for (int r = end; r < RowCount(); ++r)
        if (TRowObject *object = sheet.Rows[size_t(r)].object.get())
            object->SetTheRow(r);
    // one pass over the new rows: their places and (outside Loading) their ids, in order
    for (int r = Index; r < end; ++r)
        if (TRowObject *object = sheet.Rows[size_t(r)].object.get()) {
            object->SetTheRow(r);
            if (!Loading())
                object->GetObjectID();
        }
    if (sheet.Settings.HeaderLines >= Index)
        sheet.Settings.HeaderLines += int(count);
    noteRowsCame(Index, end - 1);
}

void TBalanceGrid::DeleteRowList(std::vector<int> Rows)
{
    if (const TBalanceChangeScope change(*this, u"DeleteRowList"); change)
        deleteRowList(change.Change(), std::move(Rows));
}

void TBalanceGrid::deleteRowList(const TBalanceChange &Change, std::vector<int> Rows)
{
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    std::erase_if(Rows, [this](int r) { return r < 1 || r >= RowCount(); });
    if (Rows.empty())
        return;
    // what read the rows where they stood
    noteRowList(Rows);
    const TBalanceFlagScope deleting(*this, TBalanceFlag::DeletingRows);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    // the objects are freed after the grid is consistent again (their destructors may ask it)
    std::vector<std::unique_ptr<TRowObject>> freed;
    freed.reserve(Rows.size());
    size_t next = 0;
    size_t write = size_t(Rows.front());
    for (size_t r = size_t(Rows.front()); r < sheet.Rows.size(); ++r) {
        if (next < Rows.size() && size_t(Rows[next]) == r) {
            ++next;
            freeRowCells(sheet, sheet.Rows[r]);
            freed.push_back(std::move(sheet.Rows[r].object));
            continue;
        }
        if (write != r) {
            sheet.Rows[write] = std::move(sheet.Rows[r]);
            sheet.RowHeightsMM[write] = sheet.RowHeightsMM[r];
        }
        ++write;
    }
    // the height array has one entry more than rows
    for (size_t r = sheet.Rows.size(); r < sheet.RowHeightsMM.size(); ++r, ++write)
        sheet.RowHeightsMM[write] = sheet.RowHeightsMM[r];
    sheet.Rows.resize(sheet.Rows.size() - Rows.size());
    sheet.RowHeightsMM.resize(sheet.Rows.size() + 1);
    // from the bottom up, as deleting one row after the other would
    for (auto it = Rows.rbegin(); it != Rows.rend(); ++it)
        if (sheet.Settings.HeaderLines >= *it)
            --sheet.Settings.HeaderLines;
    for (int r = Rows.front(); r < RowCount(); ++r)
        if (TRowObject *object = sheet.Rows[size_t(r)].object.get())
            object->SetTheRow(r);
    freed.clear();
}

void TBalanceGrid::PermuteRows(int First, const std::vector<int> &Order)
{
    const size_t count = Order.size();
    if (count < 2 || First < 1 || size_t(First) + count > size_t(RowCount()))
        return;
    const TBalanceChangeScope change(*this, u"PermuteRows");
    if (!change)
        return;
    NoteRowsChanged(First, First + int(count) - 1, true);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(change.Change());
    std::vector<TGridRow> rows(count);
    std::vector<double> heights(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t from = size_t(First) + size_t(Order[i]);
        rows[i] = std::move(sheet.Rows[from]);
        heights[i] = sheet.RowHeightsMM[from];
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t to = size_t(First) + i;
        sheet.Rows[to] = std::move(rows[i]);
        sheet.RowHeightsMM[to] = heights[i];
        if (TRowObject *object = sheet.Rows[to].object.get())
            object->SetTheRow(int(to));
    }
    noteRowsCame(First, First + int(count) - 1, true);
}

// ---- expansion -------------------------------------------------------------------------------

bool TRowObject::HasExpandedRows()
{
    if (!fGrid || fTheRow < 1)
        return false;
    const int next = fSumDown ? fTheRow + 1 : fTheRow - 1;
    if (next < 1 || next >= fGrid->RowCount())
        return false;
    const TRowObject *row = fGrid->GetRowObject(next);
    return row && IsGeneratedRowType(row->fPanelType);
}

void TRowObject::collectExpansionResults(TRowType K, int Mode, TResultList &Results) const
{
    switch (K) {
    case ptAccount:
    case ptKelboArtikel: {
        const TExpansionSources &sources = expansionSources();
        sources.Complete(*fAccountList, Results);
        if (Mode == 2) {
            // group accounts exist for general-ledger accounts only
            const TLedgerIndex &index = sources.LedgerIndex();
            Results.Filter([&index](const TResultListItem &item, size_t) {
                return index.Find(item.CompanyNo, item.AccountNo) != nullptr;
            });
        }
        break;
    }
    case ptKST:
        CostObjectCache().ExpandResultList(fAccountList.get(), Results, false);
        break;
    case ptWZ:
    case ptKOA:
        ValueLineCache().ExpandResultList(fAccountList.get(), Results, false);
        break;
    default:
        break;
    }
    // descending: the list's stable sort with the comparison turned round. The caches
    // deliver their results strictly ascending (sorted, no key twice): turned round, that is
    // the same order, without the sort.
    if (strictlyAscending(Results))
        Results.Reverse();
    else
        Results.Sort([](const TResultListItem &a, const TResultListItem &b) {
            return CompareResultListItems(b, a) < 0;
        });
}

// The values the value filter takes from the expanded row's own cells. A balance column's
// cell that the last recalculation computed holds the result of each account its statement
// kept; a single account's value follows from its item without a statement of its own (a
// sheet's expansion asked one per account and column). Only where the row is the account
// row it was when computed, and the cell is current by that run, not by a lock against
// recalculation nor after an undo (whose snapshot holds no results).
// What was changed before the run is marked once, at the run's first filter: the run's own
// single rows change no expandable row's value and no balance column's, so after that the
// flags answer; marking again at every row would walk the whole sheet once per row.
class TSingleLineCells
{
public:
    TSingleLineCells(TBalanceGrid &Grid, TRowObject &Row, bool Usable)
    {
        if (!Usable || Grid.Settings().UseKonzernkonto)
            return;
        if (TExpansionRunState &run = expansionRun(); !run.marked) {
            Grid.MarkReadersOutdated();
            run.marked = true;
        }
        if (!Row.Executed())
            return;
        const int r = Row.TheRow();
        if (r < 1 || r >= Grid.RowCount() || Grid.GetRowObject(r) != &Row)
            return;
        fAccounts = &Row.AccountList();
        fColumns.resize(size_t(std::max(Grid.ColCount(), 0)));
        for (int c = 1; c < Grid.ColCount(); ++c) {
            TColObjRange *range = RangeColumnReadWithRow(Grid.GetColObject(c), Row);
            const TCellObject *cell = Grid.GetCellObject(c, r);
            if (!range || !range->Executed() || !cell || !cell->HasResultList() ||
                cell->ErrorCode != 0 || !cell->HasValue)
                continue;
            fColumns[size_t(c)].range = range;
            fColumns[size_t(c)].results = Grid.KeptResultList(c, r);
        }
    }

    // The value column C shows for the result's one account with the rule Sign, as the
    // column gives it for Probe; nullopt: the column is to be asked.
    std::optional<double> Value(int C, const TResultListItem &Result, TEvaluationType Sign,
                                const TRowObject &Probe) const
    {
        if (size_t(C) >= fColumns.size() || !fColumns[size_t(C)].range)
            return std::nullopt;
        const TColumn &column = fColumns[size_t(C)];
        fItems.clear();
        for (const TResultListItem *item : column.itemsOf(Result.AccountNo)) {
            if (Result.CompanyNo != 0 && item->CompanyNo != Result.CompanyNo)
                continue;
            fItems.push_back(item);
            if (Result.CompanyNo != 0)
                break;
        }
        const std::optional<double> total = uSarveloVarG::SingleAccountTotal(
            *fAccounts, Result.CompanyNo, Result.AccountNo, Sign, fItems);
        if (!total)
            return std::nullopt;
        return column.range->CellValue(Probe, *total);
    }

private:
    struct TColumn
    {
        TColObjRange *range = nullptr;
        const TResultList *results = nullptr;
        // the items by account, each account's in the list's order; made when first asked
        mutable std::vector<const TResultListItem *> byAccount;
        mutable bool indexed = false;

        std::span<const TResultListItem *const> itemsOf(int Account) const
        {
            if (!indexed) {
                byAccount.reserve(size_t(results->Count()));
                for (int i = 0; i < results->Count(); ++i)
                    byAccount.push_back(results->Items(i));
                std::stable_sort(byAccount.begin(), byAccount.end(),
                                 [](const TResultListItem *a, const TResultListItem *b) {
                                     return a->AccountNo < b->AccountNo;
                                 });
                indexed = true;
            }
            const auto [first, last] =
                std::equal_range(byAccount.begin(), byAccount.end(), Account, TByAccount());
            return {first, last};
        }
    };

    struct TByAccount
    {
        bool operator()(const TResultListItem *a, int b) const { return a->AccountNo < b; }
        bool operator()(int a, const TResultListItem *b) const { return a < b->AccountNo; }
    };

    const TAccountList *fAccounts = nullptr;
    std::vector<TColumn> fColumns;
    // the items of the account asked last
    mutable std::vector<const TResultListItem *> fItems;
};

bool TRowObject::passesSingleLineFilter(TRowObject &Probe, const TResultListItem &Result,
                                        const TSingleLineCells &Cells) const
{
    const TSingleLineFilter filter = fGrid->Settings().SingleLineFilter;
    const double limit = fGrid->Settings().SingleLineFValue;
    const TEvaluationType sign = rangeSign(*fAccountList, Result.CompanyNo, Result.AccountNo);
    bool probed = false;
    for (int c = 1; c < fGrid->ColCount(); ++c) {
        TColObject *column = fGrid->GetColObject(c);
        if (!column || !column->DataColumn())
            continue;
        double value = 0;
        if (const std::optional<double> kept = Cells.Value(c, Result, sign, Probe)) {
            value = *kept;
        } else {
            if (!probed) {
                TAccountList single;
                single.Add(Result.CompanyNo, Result.AccountNo, Result.AccountNo, sign);
                Probe.fAccountList->Clear();
                Probe.MergeAccountList(&single);
                probed = true;
            }
            try {
                QString text;
                column->GetValue(&Probe, text);
                value = ParseFloatOrZero(text);
            } catch (const std::exception &e) {
                TraceMsg(tkWarning, 0, u"Zeilenfilter: Spalte %1 ohne Wert"_s.arg(c),
                         ExceptionText(e));
            }
        }
        switch (filter) {
        case slfNotZero:
            if (value != 0)
                return true;
            break;
        case slfGreaterThan:
            if (value > limit)
                return true;
            break;
        case slfLessThan:
            if (value < limit)
                return true;
            break;
        case slfNone:
            return true;
        }
    }
    return false;
}

void TRowObject::sortGeneratedRows(int First, int Count)
{
    if (Count < 2)
        return;
    std::vector<int> order(static_cast<size_t>(Count));
    std::iota(order.begin(), order.end(), 0);
    // the key of the grid's row sort on column 1: the caption in upper case when the column
    // shows the captions, else the cell's value; stable, so equal keys keep their order
    if (qobject_cast<TColObjHeadline *>(fGrid->GetColObjectBase(1))) {
        const auto keyOf = [this](int Row) {
            const TRowObject *row = fGrid->GetRowObject(Row);
            return row ? row->CaptionWithVariables().toUpper() : QString();
        };
        // rows already in order (captions led by the ascending account numbers) stay as
        // they are: a look at neighbours, without a key kept per row
        QString previous = keyOf(First);
        bool ordered = true;
        for (int i = 1; i < Count && ordered; ++i) {
            QString key = keyOf(First + i);
            ordered = QString::compare(previous, key) <= 0;
            previous = std::move(key);
        }
        if (ordered)
            return;
        std::vector<QString> keys(static_cast<size_t>(Count));
        for (int i = 0; i < Count; ++i)
            keys[size_t(i)] = keyOf(First + i);
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            return QString::compare(keys[size_t(a)], keys[size_t(b)]) < 0;
        });
    } else {
        std::vector<double> keys(static_cast<size_t>(Count));
        for (int i = 0; i < Count; ++i)
            keys[size_t(i)] = fGrid->GetCellValue(1, First + i);
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    if (!std::is_sorted(order.begin(), order.end()))
        fGrid->PermuteRows(First, order);
}

namespace {

// A row object of the expansion that is no row of the grid: it reaches the grid only while
// the columns read it, so the grid's handlers never hear of it.
class TDetachedRow
{
public:
    explicit TDetachedRow(TBalanceGrid *Grid) : fRow(std::make_unique<TRowObject>()), fGrid(Grid) {}
    ~TDetachedRow() { fRow->SetGrid(nullptr); }
    TDetachedRow(const TDetachedRow &) = delete;
    TDetachedRow &operator=(const TDetachedRow &) = delete;
    TRowObject &row() { return *fRow; }
    void attach() { fRow->SetGrid(fGrid); }

private:
    std::unique_ptr<TRowObject> fRow;
    TBalanceGrid *fGrid;
};

// The generated rows next to Row on its SumDown side, nearest first.
std::vector<int> generatedRowsOf(TBalanceGrid &Grid, int Row, bool SumDown)
{
    std::vector<int> rows;
    const int step = SumDown ? 1 : -1;
    for (int r = Row + step; r >= 1 && r < Grid.RowCount(); r += step) {
        const TRowObject *row = Grid.GetRowObject(r);
        if (!row || !IsGeneratedRowType(row->PanelType()))
            break;
        rows.push_back(r);
    }
    return rows;
}

} // namespace

void TRowObject::ExpandRow(int value)
{
    if (!fGrid || isLoading()) {
        fExpandedInt = value;
        return;
    }
    if (value == fExpandedInt)
        return;
    const bool refresh = value == 3;
    if (refresh && fExpandedInt == 0)
        return;
    // a refresh, or a change from one mode into the other, starts from an expanded row
    const bool expanded = fExpandedInt != 0;
    const TRowType K = expanded ? fOrgPanelType : fPanelType;
    if (value != 0 && !IsExpandableRowType(K))
        return;
    const TBalanceChangeScope change(*fGrid, u"Einzelkonten", value == 0 ? unDelete : unInsertRow);
    if (!change)
        return;
    // the undo snapshot before the row's own fields change
    change.Change().Writing();
    if (value == 0) {
        fExpandedInt = 0;
        Collapse();
        return;
    }
    if (expanded && !refresh) {
        fExpandedInt = 0;
        Collapse();
    }
    if (!refresh)
        fExpandedInt = value;
    // group accounts exist for general-ledger accounts only: mode 2 groups account rows,
    // the other kinds get one row per object in either mode
    const bool grouped = fExpandedInt == 2 && GeneratedRowType(K) == ptSingleAccount;
    // a refresh keeps the side its rows stand on; a new expansion takes the grid's
    const bool D = refresh ? fSumDown : fGrid->SingleLineDown();

    const TExpansionRun run;
    TResultList results;
    collectExpansionResults(K, grouped ? 2 : 1, results);

    {
        TBusyRows busy(*fGrid);
        TRowObject templ;
        templ.Assign(*this);
        templ.SetAccounts(QString());
        templ.SetPanelType(K);
        templ.fTheRow = fTheRow;
        templ.fColor = fColor;
        templ.fExpandedInt = fExpandedInt;
        templ.fResultColumn = pcRight;
        QFont font = templ.fFont;
        font.setBold(false);
        templ.SetFont(font);
        templ.SetSumDown(D);

        if (fGrid->Settings().SingleLineFilter != slfNone) {
            TDetachedRow probe(fGrid);
            probe.row().Assign(templ);
            probe.row().fTheRow = fTheRow;
            probe.attach();
            // a failing query counts as 0; its message goes to the host once afterwards
            TBalanceErrorCollector errors;
            const TSingleLineCells cells(*fGrid, *this, !expanded);
            results.Filter([this, &probe, &cells](const TResultListItem &item, size_t) {
                return passesSingleLineFilter(probe.row(), item, cells);
            });
            if (errors.Failed())
                fGrid->Host().ShowError(errors.Messages().join(u"\n\n"_s));
        }

        if (refresh) {
            // group rows are built anew: a group that gained or lost an account would
            // otherwise keep its old ranges or come twice
            if (grouped)
                fGrid->DeleteRowList(generatedRowsOf(*fGrid, fTheRow, fSumDown));
            else
                SyncExpandedRows(results);
        }

        // the group accounts of mode 2 and the ledger they come from
        const TLedgerIndex *ledgerIndex = grouped ? &expansionSources().LedgerIndex() : nullptr;
        const auto groupOf = [ledgerIndex](const TResultListItem &r) {
            return ledgerIndex ? groupAccountOf(*ledgerIndex, r) : 0;
        };
        QHash<int, std::vector<int>> groupMembers;
        if (grouped)
            for (int i = 0; i < results.Count(); ++i)
                groupMembers[groupOf(*results.Items(i))].push_back(i);
        // accounts without a group add up in a row of their own beside the groups; where no
        // account has one there is nothing to group, and the row stays as it is
        if (grouped && groupMembers.size() == 1 && groupMembers.contains(0))
            results.Clear();

        const TRowType single = GeneratedRowType(K);
        std::vector<std::unique_ptr<TRowObject>> rows;
        rows.reserve(size_t(results.Count()));
        for (int i = 0; i < results.Count(); ++i) {
            TResultListItem &result = *results.Items(i);
            if (result.CompanyNo == -1)
                continue;
            auto row = std::make_unique<TRowObject>();
            row->Assign(templ);
            row->SetPanelType(single);
            row->fColor = fColor;
            row->fExpandedInt = fExpandedInt;
            row->fExpandedFrom = K;
            row->fResultColumn = pcRight;
            TAccountList ranges;
            QString caption;
            if (grouped) {
                const int group = groupOf(result);
                for (int member : groupMembers[group]) {
                    TResultListItem &other = *results.Items(member);
                    if (member < i || other.CompanyNo == -1)
                        continue;
                    ranges.Add(other.CompanyNo, other.AccountNo, other.AccountNo,
                               rangeSign(*fAccountList, other.CompanyNo, other.AccountNo));
                    if (member != i)
                        other.CompanyNo = -1;
                }
                TResultListItem groupItem;
                groupItem.CompanyNo = result.CompanyNo;
                groupItem.AccountNo = group;
                groupItem.SetAccountName(KonzernKontoBezList().FindBezText(
                    (group % KindFactor) * 10 + group / KindFactor));
                caption = groupItem.AccountStr();
            } else {
                ranges.Add(result.CompanyNo, result.AccountNo, result.AccountNo,
                           rangeSign(*fAccountList, result.CompanyNo, result.AccountNo));
                caption = result.AccountStr();
            }
            ranges.Sort();
            row->SetAccounts(ranges.BuildAccountString());
            row->SetCaption(caption);
            QFont rowFont = row->fFont;
            rowFont.setBold(false);
            row->SetFont(rowFont);
            row->fPanelLevel = fPanelLevel + 1;
            rows.push_back(std::move(row));
        }
        // inserting the descending results one after the other next to the row would leave
        // them ascending: the same order in one move
        std::reverse(rows.begin(), rows.end());
        const int count = int(rows.size());
        const int parent = fTheRow;
        const int first = D ? parent + 1 : parent;
        // each new row takes the side frames and bar groups of the row below it (which the
        // block pushes down: the row after this one, or this row itself when the block goes
        // above it) and the thresholds and number format of this row
        const int frameSource = D ? (parent + 1 < fGrid->RowCount() ? parent + 1 : -1) : parent;
        struct TCellTemplate
        {
            int left = 0, right = 0, barGroup = 0, format = 0;
            double yellow = 0, red = 0;
        };
        std::vector<TCellTemplate> cells(size_t(fGrid->ColCount()));
        for (int c = 1; c < fGrid->ColCount(); ++c) {
            TCellTemplate &t = cells[size_t(c)];
            if (frameSource >= 0) {
                t.left = fGrid->GetFrameLeft(c, frameSource);
                t.right = fGrid->GetFrameRight(c, frameSource);
                t.barGroup = fGrid->GetBarGroup(c, frameSource);
            }
            t.yellow = fGrid->GetYellowThreshold(c, parent);
            t.red = fGrid->GetRedThreshold(c, parent);
            t.format = fGrid->GetNumberFormat(c, parent);
            if (t.format == 7) // a hidden value shows on the single rows
                t.format = 0;
        }
        fGrid->InsertRowsAt(first, std::move(rows));
        for (int r = first; r < first + count; ++r) {
            for (int c = 1; c < fGrid->ColCount(); ++c) {
                const TCellTemplate &t = cells[size_t(c)];
                if (t.left == 0 && t.right == 0 && t.barGroup == 0 && t.format == 0 &&
                    t.yellow == 0 && t.red == 0)
                    continue;
                TCellObject *cell = fGrid->EditCellObject(change.Change(), c, r);
                if (!cell)
                    continue;
                cell->FrameLeft = quint8(t.left);
                cell->FrameRight = quint8(t.right);
                cell->SetBarGroup(t.barGroup);
                cell->SetYellowThreshold(t.yellow);
                cell->SetRedThreshold(t.red);
                cell->NumberFormat = quint8(t.format);
                fGrid->ReleaseIfDefault(change.Change(), c, r);
            }
        }
    }
    // a request that found nothing changes nothing of the row, its sum direction included
    const std::vector<int> block = generatedRowsOf(*fGrid, fTheRow, D);
    if (!block.empty()) {
        SetSumDown(D);
        SetOrgPanelType(K);
        SetPanelType(ptSum);
        sortGeneratedRows(D ? block.front() : block.back(), int(block.size()));
    } else {
        fExpandedInt = 0;
        // only a row that an earlier expansion turned into a sum gets its kind back
        if (expanded && fPanelType == ptSum)
            SetPanelType(fOrgPanelType);
    }
}

bool TRowObject::HasGroupAccounts() const
{
    const TRowType K = fExpandedInt != 0 ? fOrgPanelType : fPanelType;
    if (GeneratedRowType(K) != ptSingleAccount)
        return true;
    const TExpansionRun run;
    TResultList results;
    collectExpansionResults(K, 2, results);
    const TLedgerIndex &index = expansionSources().LedgerIndex();
    for (int i = 0; i < results.Count(); ++i)
        if (groupAccountOf(index, *results.Items(i)) != 0)
            return true;
    return false;
}

void TRowObject::Collapse()
{
    if (!fGrid || fTheRow < 1)
        return;
    const TBalanceChangeScope change(*fGrid, u"Zuklappen", unDelete);
    if (!change)
        return;
    {
        TBusyRows busy(*fGrid);
        fGrid->DeleteRowList(generatedRowsOf(*fGrid, fTheRow, fSumDown));
    }
    // only the sum an expansion made goes back to its kind (a row of another kind would
    // otherwise take the blank kind a row carries in OrgPanelType from its start)
    if (fPanelType == ptSum && IsExpandableRowType(fOrgPanelType))
        SetPanelType(fOrgPanelType);
}

void TRowObject::SyncExpandedRows(TResultList &Results)
{
    if (!fGrid || fTheRow < 1)
        return;
    // every result by its key, in list order, so that two rows of one key take two results
    QHash<quint64, std::vector<int>> byKey;
    for (int i = 0; i < Results.Count(); ++i) {
        const TResultListItem *item = Results.Items(i);
        byKey[resultKey(item->CompanyNo, item->AccountNo)].push_back(i);
    }
    QHash<quint64, size_t> taken;
    std::vector<bool> consumed(size_t(Results.Count()), false);
    std::vector<int> stale;
    const int step = fSumDown ? 1 : -1;
    for (int r = fTheRow + step; r >= 1 && r < fGrid->RowCount(); r += step) {
        const TRowObject *row = fGrid->GetRowObject(r);
        if (!row || !IsGeneratedRowType(row->fPanelType))
            break;
        quint64 key = resultKey(EmptyRowCompany, EmptyRowAccount);
        if (row->fAccountList->Count() > 0) {
            const TAccountListItem *range = row->fAccountList->Items(0);
            key = resultKey(range->CompanyNumber, range->AccountFrom);
        }
        const auto found = byKey.constFind(key);
        size_t &next = taken[key];
        if (found == byKey.constEnd() || next >= found->size()) {
            stale.push_back(r);
            continue;
        }
        consumed[size_t((*found)[next])] = true;
        ++next;
    }
    if (!stale.empty())
        fGrid->DeleteRowList(std::move(stale));
    Results.Filter([&consumed](const TResultListItem &, size_t i) { return !consumed[i]; });
}

// ---- folding ---------------------------------------------------------------------------------

void TRowObject::SetFolded(bool value)
{
    if (value == fFolded)
        return;
    // a report being read brings the heights of its folded rows with it
    if (!fGrid || isLoading() || fTheRow < 1) {
        fFolded = value;
        return;
    }
    const TBalanceChangeScope change(*fGrid, u"Summe auf-/zuklappen", unRowHeight);
    if (!change)
        return;
    // the undo snapshot before the row's own field changes
    change.Change().Writing();
    const int level = fSumSameLevel ? fPanelLevel : fPanelLevel + 1;
    fFolded = value;
    // the heights change without repaints; the scope tells the view once at the end
    const TBalanceFlagScope noPaint(*fGrid, TBalanceFlag::PaintingEnabled, false);
    const TBalanceFlagScope zooming(*fGrid, TBalanceFlag::Zooming);
    // the rows the sum adds up: the calculation's walk
    const TBalanceGrid::TSumRows walked = fGrid->SumRowsOf(fTheRow);
    for (int r = walked.First; r <= walked.Last; ++r) {
        TRowObject *row = fGrid->GetRowObject(r);
        if (value) {
            fGrid->SetRowHeightMM(r, 0);
            if (row && row->fFoldedUp < level)
                row->fFoldedUp = level;
        } else if (!row || level >= row->fFoldedUp) {
            fGrid->ApplyAutoHeight(r);
            if (row)
                row->fFoldedUp = -1;
        }
    }
}
