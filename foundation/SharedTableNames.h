#pragma once

// The current names of the five tables of the shared data layer. The invoice book's data
// module sets them for its own tables; the connection set-up fills those still empty.

#include "foundation/uSQL.h"

#include <QtCore/QString>

struct TSharedTableNames
{
    QString Rechnungen;  // booking (invoice) table
    QString Bemerkungen; // remarks table
    QString Kassen;      // cash-desk table
    QString WaehrDef;    // currency-definition table
    QString Anschrift;   // one-time address table
};

// The process-wide names; empty at program start.
TSharedTableNames &SharedTableNames();
void ResetSharedTableNames();
// Fills each name that is still empty with the default of the kind: the short names of
// the indexed files for kinds 5 and 10, the long names for all others.
void FillEmptySharedTableNames(TDatasourceType type);
