#pragma once

// The shared table names as the invoice book's start leaves them on a kind of data source:
// cleared, the invoice book's own set, every other one filled with the kind's default.

#include "foundation/SharedTableNames.h"
#include "invoicebook/uDataModule.h"

inline void UseInvoiceBookTableNames(TDatasourceType Kind)
{
    ResetSharedTableNames();
    SetInvoiceBookTableNames(Kind);
    FillEmptySharedTableNames(Kind);
}
