#pragma once

// The ready reports of the demo client: report files (".HVD") over the demo's payroll
// movements, written by the program's own report-file writer. They cover the payroll's
// current year (its current month by the platform clock, DemoPayrollMonth) and the year before.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TFilterGrid;
class THalvoniGrid;

namespace DemoClient {

// The folder of the demo's reports: <root>/Berichte.
QString ReportDir(const QString &root);

// How many reports the demo offers.
int DemoReportCount();
// The file name of report Index (without folder).
QString DemoReportFileName(int Index);

// Sets Grid and Filter up as demo report Index (columns, captions, the general filter);
// Grid's FilterDefinition becomes Filter's cell list. Nothing is evaluated.
void BuildDemoReport(int Index, THalvoniGrid &Grid, TFilterGrid &Filter);

// Writes every demo report into Folder (made when missing); gives the files written.
// Raises the writer's error.
QStringList WriteDemoReports(const QString &Folder);

} // namespace DemoClient
