#pragma once

// The employee-information texts of the evaluation list: templates whose placeholders in
// braces ("{FAMILIENNAME}", "{ANREDE_SZ_NurBez}", "{FREIER_TEXT_1 (Caption)}") are replaced
// by an employee's master data, transfer, collective-agreement (ERA) or employers'-liability
// (BG) data from the process-wide master-data lists. A placeholder of an unknown name stays
// in the text; an inserted value is not searched again. Missing records never raise: they
// give the empty text, "0", "0,00", "unbekannt" or one blank as each field says.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "platform/DateTime.h"

#include <QtCore/QString>

namespace HalvoniPersonInfo {

// What the employee-dependent values are computed against (the evaluation's report date and
// the grid's duration and full-time-equivalent bases).
struct TPersonInfoContext
{
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    int FteBase = 0;
};

// "dd.mm.yyyy" of a yyyymmdd date; "00.00.0000" for no date or one on or before 01.01.1900.
QString FormatPersonDate(int D);
// ddmmyyyy → yyyymmdd; 0 stays 0.
int DdMmYyyyToYyyyMmDd(int N);
// "Lohn/Gehalt" … "Abschlag" (0-5) and "Verwend-Zweck1" … "Entgelt" (0-8); "unbekannt" else.
QString TransferKindText(int Kind);
QString PaymentKindText(int Kind);

// The text of master placeholder FieldNo (0-200) for employee EmployeeIndex of the employee
// list in the given mode.
QString GetPersonFieldText(int FieldNo, int EmployeeIndex, bool ShowZeroValues,
                           MorvekPersonalstamm32TypeDef::TAndruckArt Mode,
                           const TPersonInfoContext &Context);
// Every master placeholder of Template filled for the employee; -1 gives the empty text.
QString ReplacePersonFields(const QString &Template, int EmployeeIndex, bool ShowZeroValues,
                            const TPersonInfoContext &Context);
// The transfer, ERA and BG placeholders filled from one record of their list.
QString ReplaceUeberweisungFields(const QString &Template, int RecordIndex, bool ShowZeroValues);
QString ReplaceEraFields(const QString &Template, int RecordIndex, bool ShowZeroValues);
QString ReplaceBGFields(const QString &Template, int RecordIndex, bool ShowZeroValues);

} // namespace HalvoniPersonInfo
