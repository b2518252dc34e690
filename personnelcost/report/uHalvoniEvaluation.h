#pragma once

// The evaluation of the payroll movements: the records of the two movement queries become
// keyed records of the evaluation list.
//
// Per record: the key (one field per group column, key digits and computed fields included),
// the amounts in euro and in German marks (1.95583, rounded to cents), the quantity with the
// wage type's factor, the sign and quantity rules of the wage types and of the record's origin,
// the split over secondary cost centres, the general filter's cells that SQL cannot test (on
// the key as the record gave it) and then the sub-groups of the group columns (with the rest
// group), which put their names in place of the key's values.
//
// The core works without windows: it reads an open dataset, reports progress and asks for
// cancellation through Platform::IProgressSink (the window's splash and its button: a status
// text at most every 800 ms while records are read, Cancelled asked once per record,
// HideStatus before a message of the run), and reads the report through a plain view
// (TEvaluationSettings). A cancelled or failed run leaves the evaluation list empty.

#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"
#include "platform/DateTime.h"
#include "platform/ProgressSink.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
namespace MorvekPersonalstamm32TypeDef {
class TKstBuchList;
}
class TFilterDefList;
class ThvFieldList;
class ThvList;
class THalvoniGrid;

// A run's progress: its display goes from 0 to HalvoniRunSteps, the records read taking the
// first HalvoniRunReadSteps (by their share of the records the queries return), the rows
// made the rest.
inline constexpr int HalvoniRunSteps = 1000;
inline constexpr int HalvoniRunReadSteps = 900;

// DM per euro.
inline constexpr double DMPerEuro = 1.95583;

// One group column as the evaluation reads it, in grid order (key level = position).
struct TEvaluationGroup
{
    QString DataFieldName;
    // Sub-groups: each cell's DataField holds the sub-group's name; the first cell whose
    // condition holds names the group. nullptr or empty: no sub-groups.
    const TFilterDefList *SubGroups = nullptr;
    QString OthersCaption = QStringLiteral("Sonstige");
    bool OthersActive = true;
    // A value group classifies an amount of a range column instead of the key value.
    bool IsValueGroup = false;
    bool ValueColumnIsRange = false; // the referenced column is a period-range column
    int ValueFrom = 0;
    int ValueTo = 0;
    HalvoniPanelDefs::TWerteArt ValueWerteArt = HalvoniPanelDefs::waValue;
};

struct TEvaluationSettings
{
    std::vector<TEvaluationGroup> Groups;
    const TFilterDefList *Filter = nullptr; // the general filter
    int Currency = 0;                       // 0 euro, 1 DM
    bool IgnoreNebenKst = false;
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    int FteBase = 0;
    bool SuppressNullValues = false;
    // Whether the evaluation list keeps every record (person counts, value filters and the
    // drill-down read them); without, only the sums and each entry's first record.
    bool KeepRows = true;
    // Whether the kept records carry their cost type when no group column holds it (a range
    // column's value filter tests it). Their cost centre they carry when the query returns the
    // one booked on the record (TMovementQueryReport::RecordCostCentre) or a group column
    // holds it.
    bool RecordCostType = false;
    // The records both movement queries return together; 0 when unknown (the display then
    // shows the status texts alone).
    qint64 ExpectedRecords = 0;
    // The payroll right per company; empty: HasCompanyPayrollRight.
    std::function<bool(int Company)> CompanyRight;

    // The group columns of Grid in grid order (value groups with their range column), its
    // general filter and report settings. Group columns carry no sub-groups yet. The records
    // are kept while a view shows the grid (its value cells drill down to them, and a column
    // changed later reads them) or when a range column counts persons or filters values.
    static TEvaluationSettings FromGrid(const THalvoniGrid &Grid);
};

// The values of the current movement record that the rules read.
struct TMovementRecord
{
    int Period = 0;
    int Company = 0;
    int PersNr = 0;
    int WageType = 0;
    int Plant = 0;
    int Circle = 0;
    int Origin = 0;           // HERKUNFT_SZ
    int MasterCostCentre = 0; // PWKONTOSTAMMKST
    bool Euro = true;         // WAEHRUNGS_SZ "E"
    double Amount = 0;
    double Quantity = 0;
    // Per row of the general filter (index Row - 1): whether the query found that row's own
    // cells to hold (its flag column). A row the query did not tell apart counts as held: the
    // query's condition stands for it.
    std::vector<bool> FilterRowsHeld;
    bool FilterRowHeld(int Row) const
    {
        return Row > int(FilterRowsHeld.size()) || FilterRowsHeld[size_t(Row - 1)];
    }
};

class THalvoniEvaluation
{
public:
    THalvoniEvaluation(const TEvaluationSettings &Settings, ThvList &List,
                       Platform::IProgressSink *Progress = nullptr);
    ~THalvoniEvaluation();

    // Files the records of an open movement query of Pass (its columns as the movement query
    // builds them). Returns the number of records read. Raises what filing raises.
    int FileRecords(TDataSet &Records, TMovementPass Pass);
    bool Cancelled() const { return fCancelled; }

    // The amounts and the quantity of a record after the currency, wage-type and origin rules.
    void ConvertAmounts(const TMovementRecord &Record, TMovementPass Pass, ThvFieldList &Key) const;
    // The cost centres of a record's amounts (in Amounts): the record's own when it names one
    // (Booked not 0) or when its wage type is not distributed (the master cost centre then),
    // else the parts of the split over the secondary cost centres. Split tells the last apart;
    // a part's cost centre 0 stands for the master cost centre.
    struct TCostCentres
    {
        bool Split = false;
        qint64 CostCentre = 0; // without a split
        std::unique_ptr<MorvekPersonalstamm32TypeDef::TKstBuchList> Parts;
    };
    TCostCentres CostCentresOf(const TMovementRecord &Record, qint64 Booked,
                               const ThvFieldList &Amounts) const;
    // The cost-centre split: the key's field lists go into Holder (none when the split has no
    // parts).
    void MakeKstDividing(std::vector<std::unique_ptr<ThvFieldList>> &Holder,
                         std::unique_ptr<ThvFieldList> Key, const TMovementRecord &Record) const;
    // False drops the record part.
    bool ApplySubGroups(ThvFieldList &Key, int Period) const;
    // Whether the record part passes the general filter: some alternative row whose query
    // cells held (Record.FilterRowsHeld) has all its memory cells hold on Key, a key before
    // its sub-groups are applied. Without an alternative every part passes. The filter's rows
    // are taken from the settings when the evaluation is made.
    bool CheckMemoryFilters(const TMovementRecord &Record, const ThvFieldList &Key) const;
    int GetComputedFieldValue(const QString &Field, int Company, int PersNr, int WageType) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    const TEvaluationSettings &fSettings;
    ThvList &fList;
    Platform::IProgressSink *fProgress;
    bool fCancelled = false;
    qint64 fRecordsBefore = 0; // read in the passes before
};

// Runs both passes into List (cleared first). Records yields the open dataset of a pass, or
// nullptr when its query failed (that pass then contributes nothing). On cancellation or an
// exception the list is left empty; the exception goes on to the caller. True when the run
// completed.
bool RunHalvoniEvaluation(const TEvaluationSettings &Settings, ThvList &List,
                          const std::function<TDataSet *(TMovementPass)> &Records,
                          Platform::IProgressSink *Progress = nullptr);

// One whole run on Grid: data rows deleted, both passes into List, the rows generated with
// snapshots suspended, the grid recalculated, zero rows removed when the report asks for it.
// A cancelled run (false) and an exception leave the grid without data rows and List empty,
// with the snapshot setting as it was; the exception goes on to the caller. The grid is
// Evaluating meanwhile, and each call of Progress hands control away (THalvoniRunYield): a
// change of the grid asked for there is refused. A run asked for while another one on the
// grid hands control away is refused too (false; grid and List as they were).
bool RunHalvoniReport(THalvoniGrid &Grid, const TEvaluationSettings &Settings, ThvList &List,
                      const std::function<TDataSet *(TMovementPass)> &Records,
                      Platform::IProgressSink *Progress = nullptr);
