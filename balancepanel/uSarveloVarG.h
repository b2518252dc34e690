#pragma once

// The balance queries of the panel engine: actual balances of accounts (period balances,
// or statistics balances when branches are chosen), the plan names, plan balances, and the
// completion of a result list with account names and the accounts of a range without a
// balance. All statements exist in two schemas: the short names of the suite's indexed
// files (kinds 0, 1, 5, 10) and the long names of the SQL schema (the other kinds); periods,
// companies, the plan name and fiscal-year designations are bound as parameters.
//
// One error path for the queries and the data columns: a failing statement (or a kind that
// has no statement) is traced (kind 11 with the SQL text), its German message naming the
// data source with the driver's text goes to the installed error sink, and
// EBalanceQueryError is raised, so that no caller can take the failure for a valid 0. The
// engine shows no message: the calculation installs a TBalanceErrorCollector for its run,
// catches EBalanceQueryError per cell, marks the cell with CellErrorFailedValue and returns
// the collected messages in its result; the readers outside it (the print's single accounts,
// the expansion's value filter) collect them for the grid's host (IBalanceGridHost::ShowError).

#include "masterdata/uBalancePanelDefs.h"
#include "platform/Exception.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class TDatabase;
class TFirmenList;
class TKontenList;

// A balance query failed; its message has gone to the error sink (whose owner hands it on),
// so an event boundary ends the action without a second message.
MORVEK_DECLARE_EXCEPTION(EBalanceQueryError, EAbort)

// The cell error code of a value whose query failed (the code of a failed value: the cell
// reads as NaN and carries the error mark).
inline constexpr int CellErrorFailedValue = 1;

// Where the messages of failing balance queries go while one is installed.
class IBalanceErrorSink
{
public:
    virtual ~IBalanceErrorSink() = default;
    virtual void BalanceQueryFailed(const QString &Message) = 0;
};

// The installed sink (nullptr: the messages go nowhere); returns the previous one.
IBalanceErrorSink *SetBalanceErrorSink(IBalanceErrorSink *Sink);
IBalanceErrorSink *BalanceErrorSink();

// Collects the messages while it lives (installed by the constructor, the previous sink
// restored by the destructor); each distinct message once, in order.
class TBalanceErrorCollector : public IBalanceErrorSink
{
public:
    TBalanceErrorCollector();
    ~TBalanceErrorCollector() override;
    TBalanceErrorCollector(const TBalanceErrorCollector &) = delete;
    TBalanceErrorCollector &operator=(const TBalanceErrorCollector &) = delete;

    void BalanceQueryFailed(const QString &Message) override;
    bool Failed() const { return !fMessages.isEmpty(); }
    const QStringList &Messages() const { return fMessages; }

private:
    IBalanceErrorSink *fPrevious = nullptr;
    QStringList fMessages;
};

// Reports Message through the sink (without one: to nobody) and raises EBalanceQueryError.
[[noreturn]] void RaiseBalanceQueryError(const QString &Message);

// The database the engine's queries run on ("dbBalancePanel"); set by the host. Setting it
// clears the plan-name cache and refills the cost-object and value-line caches of the
// columns from the master data (the host initialises the master-data readers on the same
// database first); nullptr empties them.
TDatabase *SarveloDatabase();
void SetSarveloDatabase(TDatabase *Database);

// The cost objects and value lines of every company of GetCompanies, read through the
// master-data readers into CostObjectCache and ValueLineCache (emptied first).
void FillCostObjectCaches();

// While one lives, the balance queries (GetIstData, GetPlanData) keep a query for each of the
// last few statement texts and run it again with the new values instead of making, parsing
// and opening a query of their own per call (a recalculation asks each account's statement
// for every column). The outermost one frees the kept queries; setting the database does too.
class TBalanceQueryReuse
{
public:
    TBalanceQueryReuse();
    ~TBalanceQueryReuse();
    TBalanceQueryReuse(const TBalanceQueryReuse &) = delete;
    TBalanceQueryReuse &operator=(const TBalanceQueryReuse &) = delete;
};

// Whether the actual-balance statement of one account range of every company names the
// companies the user may read as a list and the range once, where the general form has a
// term per company (on SQLite's and MariaDB's kinds; on by default). Off, every statement
// takes the general form: for comparing the two.
void SetCompanyListStatements(bool On);

// Whether a recalculation reads the balance cells of a sheet's rows with one statement per
// branch list (uSarveloVarG::TIstSheet). Off (the default), each row reads its own: the
// sheet's statement keeps every group of the sheet in memory before the rows take them, which
// costs more than the rows' statements on a client's sheet.
void SetSheetStatements(bool On);
bool SheetStatements();

// How many queries the balance queries keep at present (for tests).
int KeptBalanceQueryCount();
// How many statements the actual-balance and plan queries have run (for tests).
int BalanceStatementRuns();
// How many actual-balance statement texts the queries have built (for tests).
int IstStatementTexts();

// "Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [%s]."
QString IstDataErrorText();
// "Fehler bei der Plan-Datenabfrage! Überprüfen Sie die Datenquelle [%s]."
QString PlanDataErrorText();
// The name of the data source the messages show: the database's alias, else the current
// data source's name, else the database's own name.
QString BalanceDatasourceName();

namespace uSarveloVarG {

// The total of the actual balances of Accounts over PeriodFrom..PeriodTo (yyyymm) and the
// companies CompanyFrom..CompanyTo; statistics balances of those branches when Branches is
// not empty (an entry above 65535 is the range low = V mod 65536 to high = V div 65536).
// Results (when given) is cleared and gets one item per kept account. 0 without a query
// when Accounts or Companies is missing or empty. Raises EBalanceQueryError after the
// error path.
double GetIstData(int CompanyFrom, int CompanyTo, TFirmenList *Companies, int PeriodFrom,
                  int PeriodTo, const TAccountList *Accounts, bool UseVortrag, bool UseLastPeri,
                  int UseDataField, const QList<quint32> &Branches, TResultList *Results);

// What GetIstData gives for the single account Account of Company (0: of every company) with
// the sign rule Sign, where the same call over the ranges Accounts gave Items as that
// account's results (of that company, or of every company in their order): an account's
// value before the rules is its item's where Accounts' rule kept it, and 0 where that rule
// keeps every value, so that no item means no balance. nullopt where the results do not tell
// (the rule may have dropped a value, or no range of Accounts holds the account).
std::optional<double> SingleAccountTotal(const TAccountList &Accounts, int Company, int Account,
                                         TEvaluationType Sign,
                                         std::span<const TResultListItem *const> Items);

// One column of GetIstDataColumns: its companies, periods and choices as GetIstData takes
// them; Total and Results (when given) as GetIstData gives them.
struct TIstColumn
{
    int CompanyFrom = 0;
    int CompanyTo = 999;
    int PeriodFrom = 0;
    int PeriodTo = 0;
    bool UseVortrag = false;
    bool UseLastPeri = false;
    int UseDataField = 0;
    TResultList *Results = nullptr;
    double Total = 0;
};

// The actual balances of Accounts for several columns of the same branches from one run of
// GetIstData's statement over all their periods and companies: its groups (company, account,
// period) are placed into each column whose companies and periods hold them, so that each
// column gets the total and results its own GetIstData would give. False, with nothing
// reported or traced, when the statement could not be run or read, or the kind's statement
// does not give the period it is grouped by: the caller asks GetIstData per column then,
// which goes the error path.
bool GetIstDataColumns(TFirmenList *Companies, const TAccountList *Accounts,
                       const QList<quint32> &Branches, std::vector<TIstColumn> &Columns);

// The actual balances of many rows for the columns of one branch list from one statement:
// GetIstData's over the union of the rows' ranges, restricted to the companies the user may
// read as each row's own statement is, over all the columns' periods and companies, grouped
// and ordered as each row's own. Its groups are kept in their order; a row then takes those
// its own statement gives (its ranges' companies and accounts, found by binary search), in
// the same order, and places them as GetIstDataColumns does.
class TIstSheet
{
public:
    TIstSheet();
    ~TIstSheet();
    TIstSheet(TIstSheet &&) noexcept;
    TIstSheet &operator=(TIstSheet &&) noexcept;

    // Reads the groups of Rows' ranges for Columns (their totals and results untouched).
    // Poll is called every few hundred rows read and may raise to stop the reading. False,
    // with nothing reported or traced, when the kind's statement does not give what the
    // placing needs, or the statement could not be run or read: each row asks on its own then.
    bool Read(TFirmenList &Companies, std::span<const TAccountList *const> Rows,
              const QList<quint32> &Branches, const std::vector<TIstColumn> &Columns,
              const std::function<void()> &Poll);
    // What GetIstDataColumns gives for Accounts (one of the rows read) and Columns (within
    // the periods and companies of those read).
    void Place(const TAccountList &Accounts, std::vector<TIstColumn> &Columns) const;
    // How many groups the statement gave.
    size_t GroupCount() const;

private:
    struct TData;
    std::unique_ptr<TData> d;
};

// Results := one item per plan name (company 0, account = the name's index, the name). The
// names are read once per database; a failed read is read again by the next call.
void GetPlan(TResultList &Results);
// Forgets the plan names (the next GetPlan reads them).
void ClearPlanCache();
// How often the plan names were read from the database (for tests).
int PlanReadCount();

// The total of the plan balances of the named plan, as GetIstData.
double GetPlanData(int CompanyFrom, int CompanyTo, TFirmenList *Companies, int PeriodFrom,
                   int PeriodTo, const TAccountList *Accounts, const QString &PlanName,
                   TResultList *Results);

// The accounts of one TKontenList as CompleteResultList looks them up: the first of each
// (company, account), of each account in any company and of each company, as
// TKontenList::IndexOf finds them, and the accounts of a range of numbers. Built in one pass
// over the list; the list must outlive it and stay unchanged while it is used.
class TKontenLookup
{
public:
    explicit TKontenLookup(const TKontenList &Konten);
    const TKontenList &Konten() const { return fKonten; }
    // The index of the first account of Company and Account; company 0 stands for any
    // company, account -1 for any account; -1 when there is none.
    int IndexOf(int Company, int Account) const;
    // The indices of the accounts From to To, by ascending number, in list order within one.
    template <class F> void ForEachInRange(int From, int To, F &&Visit) const
    {
        auto it = std::lower_bound(fByNumber.begin(), fByNumber.end(), std::pair(From, -1));
        for (; it != fByNumber.end() && it->first <= To; ++it)
            Visit(it->second);
    }

private:
    const TKontenList &fKonten;
    std::unordered_map<quint64, int> fExact, fAnyCompany, fAnyAccount;
    std::vector<std::pair<int, int>> fByNumber; // (account, index), sorted
};

// Names the results from Konten, adds the accounts of Accounts' ranges that Results lacks
// (value 0; company 0 for a range of company 0 when ZeroCompany), then sorts and drops
// duplicates. Nothing without Konten.
void CompleteResultList(int CompanyFrom, int CompanyTo, const TKontenList *Konten,
                        const TAccountList &Accounts, TResultList &Results, bool ZeroCompany);
// The same against a look-up kept for several calls.
void CompleteResultList(int CompanyFrom, int CompanyTo, const TKontenLookup &Konten,
                        const TAccountList &Accounts, TResultList &Results, bool ZeroCompany);

// The statement lines of the actual-balance query for the current kind in the general form,
// as GetIstData runs it but where it names the companies as a list (SetCompanyListStatements)
// (parameters :PVON, :PBIS, :FVON, :FBIS); empty for a kind without a statement.
QStringList IstDataStatement(TFirmenList &Companies, const TAccountList &Accounts,
                             const QList<quint32> &Branches);

} // namespace uSarveloVarG
