#pragma once

// What the invoice book's cost-object picker lists: the current company's cost objects by
// record kind (CompanyLists().KSTSubLists 1 to 4) and the add-on cost accounting of the
// program settings (Ulx or Obn).

#include "masterdata/forms/ufKSTKTRSelektion.h"

TKSTKTRSource CompanyKSTKTRSource();
