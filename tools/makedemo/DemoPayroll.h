#pragma once

// The payroll movements of the demo client, so that the personnel-cost program shows real
// reports: for every employee of the fixture's two payroll companies, two years of monthly
// salaries, hours of some, holiday pay in June and a deduction, as movement history up to
// November 2024 and as current evaluation positions for December 2024, each month with its
// payroll account. The same builder always gives the same rows.

#include "fixtures/SuiteDatabase.h"

class TDatabase;

namespace DemoClient {

// Replaces the fixture's movements, positions and payroll accounts in the database built
// from builder (kind chooses the table names). One transaction.
void AddDemoPayroll(TDatabase &db, TDatasourceType kind, const SuiteDb::TSuiteDatabase &builder);

} // namespace DemoClient
