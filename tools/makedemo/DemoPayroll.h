#pragma once

// The payroll movements of the demo client, so that the personnel-cost program shows real
// reports: for every employee of the fixture's two payroll companies, from January 2023 on
// monthly salaries by person or piece wages by the month's pieces, the month's hours of some
// (pay raised by 3 % every July, so that two years and two half-years differ), holiday pay in
// June, a fare allowance (wage type 1033, which the new-report wizard presets) and a
// deduction, as movement history up to the month before the demo is made and as current
// evaluation positions for that month (December 2024 at the earliest), each month with its
// payroll account; the employees' cost centres get company-wide names. The same builder on
// the same day always gives the same rows.

#include "fixtures/SuiteDatabase.h"

class TDatabase;

namespace DemoClient {

// The current payroll month of a demo made on the seed's day (yyyymm).
int DemoPayrollMonth(const SuiteDb::TSeed &Seed);

// Replaces the fixture's movements, positions and payroll accounts in the database built
// from builder (kind chooses the table names). One transaction.
void AddDemoPayroll(TDatabase &db, TDatasourceType kind, const SuiteDb::TSuiteDatabase &builder);

} // namespace DemoClient
