#pragma once

// The ready reports of the balance engine on the demo client, written by the engine's own
// report-stream writer: a balance sheet with sum, profit/loss and capital-loss rows, a
// profit and loss statement with formula rows and a difference and a percent column, and a
// cost-centre by value-line sheet. Their columns cover the current and the previous year;
// the balance sheet has a row for every balance-sheet account of Brenner's chart. Each
// prints its caption column and heading row on every strip and page.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TBalanceGrid;

namespace DemoClient {

int DemoBalanceReportCount();
// The file name of report Index (without folder).
QString DemoBalanceReportFileName(int Index);
// Sets Grid up as demo report Index (rows, columns, names, references); nothing is
// calculated. Year is the current year of the columns.
void BuildDemoBalanceReport(int Index, TBalanceGrid &Grid, int Year);
// Writes every demo balance report into Folder (made when missing); gives the files
// written. Raises the writer's error. Needs the application object of QtGui (fonts).
QStringList WriteDemoBalanceReports(const QString &Folder);

} // namespace DemoClient
