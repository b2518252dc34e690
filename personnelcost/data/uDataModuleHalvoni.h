#pragma once

// The personnel-cost program's data module: its one database connection, the two run flags
// of the evaluation, the look-up lists that offer the values of a data field to the pickers,
// and the employee and wage-type look-ups of the evaluation. Every value comes from the
// payroll master-data lists (MorvekPersonalstamm32TypeDef), which must be loaded first; a list
// that is not loaded counts as empty.
//
// Main thread only.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "platform/Database.h"
#include "platform/DateTime.h"

#include <QtCore/QString>

#include <functional>

// "MORVEK software AG\Halvonistat" and "MORVEK software AG\Mandanten".
QString HalvoniSettingsSection();
QString HalvoniClientsSection();

// ---- The run flags ---------------------------------------------------------------------------

// Set when the user cancels a running evaluation; the evaluation tests it between records.
bool EvaluationCancelled();
void SetEvaluationCancelled(bool cancelled);
// Set once the employee-level master data have been loaded; the master-data reload clears it.
bool EmployeeDataLoaded();
void SetEmployeeDataLoaded(bool loaded);

// How the look-up lists load the employee-level master data when they find them missing; the
// main window installs its loader (with its splash). Without one, LoadEmployeeMasterData runs.
void SetEmployeeDataLoader(std::function<void()> loader);

// ---- The data module -------------------------------------------------------------------------

class TdmHalvoni
{
public:
    // DataModule1Create.
    TdmHalvoni();
    // Disconnects.
    ~TdmHalvoni();
    TdmHalvoni(const TdmHalvoni &) = delete;
    TdmHalvoni &operator=(const TdmHalvoni &) = delete;

    // Clears both run flags and connects dbHalvoni to the current client's data source
    // (OpenClientDatabase with the program's sections, which reports a failed connection
    // itself: the module then exists unconnected and ResultText holds the message).
    void DataModule1Create();

    TDatabase dbHalvoni;
    const QString &ResultText() const { return m_resultText; }

private:
    QString m_resultText;
};

// The one data module while it exists; nullptr before and after.
TdmHalvoni *dmHalvoni();

// ---- Look-up lists ---------------------------------------------------------------------------

class TLookupListItem
{
public:
    int Company = 0; // 0 for values that belong to no company
    int Value = 0;
    QString Description;
};

// The values of one data field for a picker, made, built, read and freed in one go.
class TLookupList : public MorvekPersonalstamm32TypeDef::TPayrollList<TLookupListItem>
{
public:
    // Copied from the report before Build: the date of the age and employment duration, the
    // base of the duration (0-2) and of the full-time equivalent (0-2).
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    int FteBase = 0;

    // Clears the list, fills it with the values of the data field with that number (loading
    // the employee-level master data first when they are missing) and sorts it. A field
    // without values (ABRECHNUNGSMONAT, ABTEILUNG, AUFTRAGSNUMMER, BEWERTUNGSZAHL, or a
    // number outside the table) gives an empty list.
    void Build(int FieldIndex);
    // The first item with both; -1 when none.
    int IndexOf(int Company, int Value) const;
    // By company, value, then description (ordinal).
    void Sort();

private:
    class Builder;
};

// ---- Employee and wage-type look-ups (0 when the employee or wage type is not found) ------------

// The employee's employment kind for the account assignment.
int EmployeeAccountKind(int Company, int PersNr);
// The booking-line assignment of the wage type valid up to 999999 when above 0, else its
// subtotal assignment when above 0, else 0.
int WageTypeAssignmentNo(int Company, int WageType);
// The ledger account and the cost type of the account-assignment entry (company, the wage
// type's assignment number, the employee's employment kind); 0 when the assignment number is
// not above 0 or there is no entry.
int WageTypeLedgerAccount(int Company, int WageType, int PersNr);
int WageTypeCostType(int Company, int WageType, int PersNr);
// Age and employment duration at Date, in full years and remaining months.
int EmployeeAgeYears(int Company, int PersNr, TDateTime Date);
int EmployeeAgeMonths(int Company, int PersNr, TDateTime Date);
int EmployeeDurationYears(int Company, int PersNr, int Base, TDateTime Date);
int EmployeeDurationMonths(int Company, int PersNr, int Base, TDateTime Date);

// Back to the state at program start (tests): flags cleared, the default loader.
void ResetDataModuleHalvoni();
