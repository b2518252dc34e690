#pragma once

// The suite's value-added-tax keys: the whole table read once into a process-wide list,
// and the keys of one company valid at one date.

#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekMWST32TypeDef.h"

#include <QtCore/QString>

class TDatabase;
class TFirmenListItem;

// Sets List to the unit's list of every key (by key, company descending, newest valid-from
// date first), reading it on first use. The list belongs to the unit: do not free it, nor
// use it after the next InitMWST32. Without a connection List keeps its value and nothing
// is read. A read that failed is reported and leaves an empty list in the cache until the
// next InitMWST32.
void GetMWSTTab(TMWSTList *&List);

// Sets List to the unit's list of the keys of Firma (of company 0 when it uses the
// cross-company keys) valid at Datum, the newest row of each key, followed by the key 999
// "Aufteilung". The next call overwrites it.
void GetMWSTTabFirma(TMWSTList *&List, const TFirmenListItem &Firma, TDateTime Datum);

// Stores the database and the application (shared with the company readers) and frees
// the list of every key; the next GetMWSTTab reads afresh. SettingsKey is not used.
void InitMWST32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database);

// Frees both lists and forgets the database (finalisation; tests).
void DoneMWST32();
