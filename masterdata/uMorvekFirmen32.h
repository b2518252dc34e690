#pragma once

// The companies of one suite application (financial accounting, cost accounting or
// fixed assets) with their settings and fiscal years, read once into a process-wide
// list; and the init entry of the company side of the master data.

#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekFirmen32TypeDef.h"

#include <QtCore/QString>

class TDatabase;

// Sets List to the unit's company list, reading it on first use for MasterDataApp().
// The list belongs to the unit: do not free it, nor use it after the next InitFirmen32.
// Without a connection List keeps its value. A read that failed is not kept: the next
// call reads again. A failing settings query raises after its message.
void GetCompanies(TFirmenList *&List);
// The same as a result; nullptr without a connection.
TFirmenList *GetCompanies();

// Stores the database and the application and frees the company list; the next
// GetCompanies reads afresh. SettingsKey is not used.
void InitFirmen32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database);

// Frees the list and forgets the database (finalisation; tests).
void DoneFirmen32();

// The program number whose start right opens a company to the user.
inline constexpr int FirmenZugriffProgrammNr = 76;

class TKontenListItem;

// Sets List to the unit's currency list, read afresh for the company (company 0's rows
// when it shares its currencies). The list belongs to the unit and is refilled by the
// next call; without a connection List keeps its value.
void GetWaehrungen(int Firma, TWaehrungList *&List);

// The factor for the currency on the date, seen from the account (nullptr allowed): the
// newest rate valid on the date, the company's own rows before company 0's; the middle
// rate for rate kind 1, else the bid rate for creditors and the ask rate otherwise;
// divided by 100 or 1000 for unit codes 2 and 3; the reciprocal for a company whose
// home currency is not EUR. Found (when given) tells whether a rate was there: without
// one the factor is 1 and a warning is traced (kind 17); without a connection too, and
// no list is touched. A failing rate query is traced and raised.
double GetKurs(TFirmenListItem *Firma, const TKontenListItem *Konto, const QString &Waehrung,
               TDateTime Datum, bool *Found = nullptr);
