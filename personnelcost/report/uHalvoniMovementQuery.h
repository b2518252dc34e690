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

#include "foundation/uSQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class TFilterDefList;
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

    // The group and range columns (plan columns do not count) of Grid, its general filter
    // (FilterDefinition) and its plant setting; Kind as given.
    static TMovementQueryReport FromGrid(const THalvoniGrid &Grid, TDatasourceType Kind);
    // Index into Groups of the group column of Field; -1 when none.
    int FindGroup(const QString &Field) const;
};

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

class THalvoniMovementQuery
{
public:
    // The fixed result columns before the group columns.
    static constexpr int FixedSelectColumns = 12;

    explicit THalvoniMovementQuery(const TMovementQueryReport &Report);

    // The whole statement (lines joined with CR LF).
    QString BuildMovementSelect(TMovementPass Pass);
    // One expression per group column, each beginning with ", ".
    QString BuildGroupFieldColumns(TMovementPass Pass) const;
    // "( (A.P BETWEEN f AND t)\r\n OR(…)\r\n ) ".
    QString BuildPeriodCondition(TMovementPass Pass) const;
    // Empty, or " AND \r\n(   (row) OR (row)   )".
    QString BuildFilterCondition(TMovementPass Pass);

    // Warnings of the history pass: a filter on a field that only a group column's key can
    // test (key digits, cost centre) while the report has no group column for it. The caller
    // shows them; the filter cell is then not applied.
    const QStringList &Warnings() const { return fWarnings; }

private:
    QString periodColumn(TMovementPass Pass) const;
    QString filterFieldExpression(TMovementPass Pass, const QString &Field);

    const TMovementQueryReport &fReport;
    bool fNewSchema = true;
    QStringList fWarnings;
};
