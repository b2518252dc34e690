#pragma once

// What the new-report wizard does without a widget: the companies it offers, the default
// group fields and filter conditions, and the report it builds on OK.

#include <QtCore/QString>
#include <QtCore/QStringList>

class THalvoniGrid;
class TFilterDefList;
class TFilterGrid;

// The companies of the payroll master data (structure kind 0) as "001 Name", in list order;
// empty while the company list is not loaded.
QStringList NewReportCompanyEntries();
// The group fields a new report starts with: FIRMENNUMMER, LOHNARTENNUMMER, PERSONALNUMMER.
QStringList NewReportDefaultGroups();

// The widths of the wizard's filter columns 1-3 (the columns of the default conditions).
inline constexpr int NewReportFilterWidths[3] = {130, 160, 160};

// Row 1 of Filter gets the default conditions: column 1 FIRMENNUMMER "gleich" the number in
// the first three characters of CompanyEntry (none when they hold no number), column 2
// LOHNARTENNUMMER from 1033 to 1033, column 3 PERSONALNUMMER from 1 to 9999999; the grid is
// rebuilt. A column bound to another field before is rebound.
void SetNewReportDefaultFilter(TFilterGrid &Filter, const QString &CompanyEntry);

// Builds the new report on Grid: the title, a copy of Filter as the report's general filter
// (into MainFilter when given, else into the grid's FilterDefinition when it has one), one
// group column per entry of Groups in order and one period-range column captioned
// "{BisMonat}.{BisJahr}"; no other column stays. Row 1 gets twice its height. The columns
// get widths their captions, a group's number and name and a sum up to -99.999.999,99 fit in.
void ApplyNewReport(THalvoniGrid &Grid, const QString &Title, const TFilterDefList &Filter,
                    const QStringList &Groups, TFilterGrid *MainFilter);
