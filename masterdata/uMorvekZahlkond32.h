#pragma once

// The suite's payment terms of one company, read into a process-wide list.

#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"

#include <QtCore/QString>

class TDatabase;

// Sets List to the unit's list of the terms of company Firma (company 0's terms, each
// carrying Firma's number, when the company uses the cross-company terms), read when the
// list holds another company's. The first term is always 0 "sofort fällig". The list
// belongs to the unit: do not free it, nor use it after the next InitZahlkond32. The
// connection is checked on every call: without one List keeps its value. A read that
// failed is reported and leaves term 0 alone for that company.
void GetZahlkondTab(TZahlkondList *&List, int Firma);

// Stores the database and the application (shared with the company readers) and frees
// the list; the next GetZahlkondTab reads afresh. SettingsKey is not used.
void InitZahlkond32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database);

// Frees the list and forgets the database (finalisation; tests).
void DoneZahlkond32();
