#pragma once

// What the invoice book's pickers list. The cost-object picker: the current company's cost
// objects by record kind (CompanyLists().KSTSubLists 1 to 4) and the add-on cost accounting
// of the program settings (Ulx or Obn). The account picker "Kontenauswahl": the company's
// general-ledger accounts, creditors and debtors as the company switch read them, handed to
// the picker's process-wide lists (ShowCompanyAccountsInPickers).

#include "masterdata/forms/ufKSTKTRSelektion.h"

TKSTKTRSource CompanyKSTKTRSource();

// Hands the current company's accounts (CompanyLists()) to the account picker's lists, and
// the background reader of the personal accounts while it reads them (nullptr: none), as the
// company switch does after each load: the picker shows a personal-account tab once its list
// is read. Without a company the picker has no lists.
void ShowCompanyAccountsInPickers(TPersonenkontenThread *Reader);
