#pragma once

// The balances of the demo client, so that the balance panels show real reports: for every
// general-ledger account of the three companies two fiscal years of period balances (the
// year before the demo's and its own up to the demo's month) with carry-forwards of the
// balance-sheet accounts, statistics balances of Brenner's revenues by its two branches, the
// plan "Budget <year>" of every company, and value lines of Brenner's cost centres (actual
// and plan amounts, hours as quantities). The same builder on the same day always gives the
// same rows.

#include "fixtures/SuiteDatabase.h"

namespace DemoClient {

// The demo's plan ("Budget <year of the seed>").
QString DemoPlanName(const SuiteDb::TSeed &Seed);
// The last month with balances (yyyymm): the seed's month.
int DemoBalanceMonth(const SuiteDb::TSeed &Seed);
// The amount of one account in one month of the demo (a movement; negative for credit).
double DemoMonthlyAmount(int Firma, int Account, int Kontenart, int Month);

// Adds the balance tables to the builder and fills them with the demo's rows in place of the
// fixture's test rows.
void MakeDemoBalances(SuiteDb::TSuiteDatabase &builder);

} // namespace DemoClient
