#pragma once

// The SELECT over the payroll movements of one evaluation pass.
//
// An evaluation reads the movement history (alias "PWHIS") and then the current evaluation
// positions (alias "PWAUS"), each joined with the employee master (PWANST) and the payroll
// account (PWKONTO). The statement returns twelve fixed columns and one column per group
// column of the report, restricted to the period ranges of the range columns and to the part
// of the general filter that SQL can test. The servers with long table names (SQL Server,
// Oracle, Informix, DB2, MySQL) read the new schema; every other kind the short PW tables.
//
// The builder works on a read-only view of the report (TMovementQueryReport), so it needs no
// window and no grid. Field names of group columns and filter cells reach the SQL only when
// they are data-field names (IsMovementFieldName); anything else raises EConvertError with a
// German message. Filter values reach it only as literals (TFilterList::GetSqlText).
//
// The rows of the general filter are alternatives: a record passes when, for some row, every
// tested cell of that row holds, whichever part the query tests and whichever the evaluation
// tests in memory (FilterCellTest). The query's condition admits a record when one row's
// query cells hold; when a row has memory cells and another row is an alternative to it, the
// query also tells per row whether its own cells held (a flag column per row,
// FilterRowFlagName), so that the memory cells are tested together with the query cells of
// their own row. A row of memory cells only admits every record the query reads: the query
// then has no filter condition.

#include "foundation/uSQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class TFilterDefList;
class TFilterDefListItem;
class THalvoniGrid;

enum class TMovementPass { History, Current };

// "PWHIS" or "PWAUS".
QString MovementPassAlias(TMovementPass Pass);

// One group column of the report, in grid order.
struct TMovementQueryGroup
{
    int Column = 0; // grid column
    QString DataFieldName;
    bool Gesamtsumme = false;
    bool IsValueGroup = false;
};

// The calculated bounds (yyyymm) of one period-range column, in grid order.
struct TMovementQueryPeriod
{
    int From = 0;
    int To = 0;
};

// What the builder reads of a report.
struct TMovementQueryReport
{
    std::vector<TMovementQueryGroup> Groups;
    std::vector<TMovementQueryPeriod> Periods;
    const TFilterDefList *Filter = nullptr; // the general filter; nullptr: none
    TDatasourceType Kind = dtMSSQL;
    bool UseArbeitnehmerBstArk = false;
    // Whether the query also returns the cost centre booked on the record (RecordCostCentreName):
    // a range column's value filter tests the cost centre while no group column holds it.
    bool RecordCostCentre = false;

    // The group and range columns (plan columns do not count) of Grid, its general filter
    // (FilterDefinition) and its plant setting; Kind as given.
    static TMovementQueryReport FromGrid(const THalvoniGrid &Grid, TDatasourceType Kind);
    // Index into Groups of the group column of Field; -1 when none.
    int FindGroup(const QString &Field) const;
};

// Whether a value filter of one of Grid's period-range columns has a cell on Field.
bool ValueFiltersTest(const THalvoniGrid &Grid, const QString &Field);
// The query's column with the cost centre booked on the record, when the report asks for it.
QString RecordCostCentreName();

// Whether Name may stand as a group or filter field: a name of the data-field table, the
// computed month fields ALTER_MONATE and BESCHAEFTIGUNGSDAUER_MONATE, or the names of the
// total and value-group columns (GESAMTSUMME, WERTEGRUPPE).
bool IsMovementFieldName(const QString &Name);
// Raises EConvertError "Das Feld "…" ist kein bekanntes Datenfeld…" for a name that is not.
void CheckMovementFieldName(const QString &Name);
// The fields whose values come from the master data in memory; the query returns 0 for them.
bool IsComputedGroupField(const QString &Name);
// Whether a kind reads the long table names.
bool IsNewMovementSchema(TDatasourceType Kind);

// Where a cell of the general filter is tested: not at all (no operation, HAUSHALTSSTELLE, a
// key field without its group column), by the query, or in memory on the record's key (the
// computed fields, the cost centre and the key digits with their group column).
enum class TFilterCellTest { None, Query, Memory };
TFilterCellTest FilterCellTest(const TFilterDefListItem &Cell, bool HasGroupColumn);

// One alternative of the general filter: a row with at least one tested cell, its cells in
// column order. A row without a tested cell is none.
struct TFilterAlternative
{
    int Row = 0;
    std::vector<const TFilterDefListItem *> QueryCells;
    std::vector<const TFilterDefListItem *> MemoryCells;
};
// The alternatives of Filter (nullptr: none) in row order; HasGroupColumn says whether the
// report has a group column on a field.
std::vector<TFilterAlternative>
FilterAlternatives(const TFilterDefList *Filter,
                   const std::function<bool(const QString &Field)> &HasGroupColumn);
// Whether the query must tell each row's own result: more than one alternative, and memory
// cells in one of them.
bool FilterNeedsRowFlags(const std::vector<TFilterAlternative> &Alternatives);
// The query's column with 1 when the query cells of filter row Row hold for the record, else
// 0: "FILTERZEILE<Row>".
QString FilterRowFlagName(int Row);

class THalvoniMovementQuery
{
public:
    // The fixed result columns before the group columns.
    static constexpr int FixedSelectColumns = 12;

    explicit THalvoniMovementQuery(const TMovementQueryReport &Report);

    // The whole statement (lines joined with CR LF).
    QString BuildMovementSelect(TMovementPass Pass);
    // The number of records the pass's statement returns: "SELECT COUNT(*)" over its tables
    // and conditions.
    QString BuildMovementCount(TMovementPass Pass);
    // One expression per group column, each beginning with ", ".
    QString BuildGroupFieldColumns(TMovementPass Pass) const;
    // "( (A.P BETWEEN f AND t)\r\n OR(…)\r\n ) ".
    QString BuildPeriodCondition(TMovementPass Pass) const;
    // Empty, or " AND \r\n(   (row) OR (row)   )"; empty as well when a row has memory cells
    // only.
    QString BuildFilterCondition(TMovementPass Pass);
    // The flag columns of the filter rows with query cells, each "\r\n, CASE WHEN row THEN 1
    // ELSE 0 END FILTERZEILE<Row>"; empty unless FilterNeedsRowFlags.
    QString BuildFilterRowColumns(TMovementPass Pass);

    // Warnings of the history pass: a filter on a field that only a group column's key can
    // test (key digits, cost centre) while the report has no group column for it. The caller
    // shows them; the filter cell is then not applied.
    const QStringList &Warnings() const { return fWarnings; }

private:
    QString periodColumn(TMovementPass Pass) const;
    QString filterFieldExpression(TMovementPass Pass, const QString &Field) const;
    // The alternatives of the report's filter (the history pass collects the warnings).
    std::vector<TFilterAlternative> filterAlternatives(TMovementPass Pass);
    // The query cells of an alternative as one condition ("c1 AND c2"); empty when none.
    QString alternativeSql(TMovementPass Pass, const TFilterAlternative &Alternative);

    const TMovementQueryReport &fReport;
    bool fNewSchema = true;
    QStringList fWarnings;
};
