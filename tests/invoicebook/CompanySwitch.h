#pragma once

// A company's lists as the main window's company switch reads them for capturing invoices of
// every booking kind: its master data, assignment texts and the other designations.

#include "invoicebook/CompanyMasterData.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"

class TDatabase;

// nullptr (and the lists left empty) for a company the client does not have.
inline TFirmenListItem *SwitchToCompany(TDatabase &db, int nummer)
{
    CompanyLists().Reset();
    TFirmenListItem *firma = GetCompanies() ? GetCompanies()->ItemOf(nummer) : nullptr;
    if (!firma)
        return nullptr;
    TCompanyLoadSettings load;
    load.Vorerfassung = true;
    load.AlleBuchungsarten = true;
    const TCompanyStep step = [](const QString &, const QString &) {};
    LoadCompanyMasterData(*firma, db, load, step, {});
    LoadAssignmentTexts(nummer, db, step);
    LoadOtherDesignations(nummer, db, step);
    return firma;
}
