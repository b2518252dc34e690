#pragma once

// The balances of the demo client, so that the balance panels show real reports: the three
// companies keep double-entry books over two fiscal years (the year before the demo's and its
// own up to the demo's month): sales paid into the bank, material bought on credit and paid
// the month after, other costs paid from the bank; every month's movements add up to zero.
// The balance-sheet accounts carry their balance into the next year, the equity also the
// year's result, so a balance sheet's result is the income statement's. Besides: statistics
// balances of Brenner's revenues by its two branches, the plan "Budget <year>" of every
// company, and value lines of Brenner's cost centres (actual and plan amounts, hours as
// quantities) at the decimal places of the value-line master. A company whose chart has no
// equity account gets "Gezeichnetes Kapital" (800). The same builder on the same day always
// gives the same rows.

#include "fixtures/SuiteDatabase.h"

namespace DemoClient {

// The demo's plan ("Budget <year of the seed>").
QString DemoPlanName(const SuiteDb::TSeed &Seed);
// The last month with balances (yyyymm): the seed's month.
int DemoBalanceMonth(const SuiteDb::TSeed &Seed);
// The amount of one account in one month of the demo (a movement; negative for credit).
double DemoMonthlyAmount(int Firma, int Account, int Kontenart, int Month);

// The demo's value lines of Brenner's cost centres with their amounts as a user reads them
// (before they are stored as whole numbers).
QList<SuiteDb::TValueLineRow> DemoValueLines(const SuiteDb::TSuiteDatabase &builder);

// Adds the balance tables to the builder and fills them with the demo's rows in place of the
// fixture's test rows.
void MakeDemoBalances(SuiteDb::TSuiteDatabase &builder);

} // namespace DemoClient
