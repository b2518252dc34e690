#pragma once

// The readers of the payroll master data: one reader per list of MorvekPersonalstamm32TypeDef,
// each running its query on the master-data database and replacing the process-wide list.
// The table names follow the kind of the current data source: the short names of the payroll
// files (PWFIRMA, PWANST, ...) for the indexed-file kinds and the unknown kind, the long names
// of the SQL schema (FIRMENSTAMM_PW, ARBEITNEHMER_2003, ...) for the server kinds.
//
// Values are read by their type: numbers as numbers, never through the regional settings; a
// text column that holds a number is read in the database's plain form ("1234.50"), a text
// that is no number reads as 0. Rows of companies the logged-in user may not see in the
// payroll are dropped; company 0 (valid for all companies) is always kept.
//
// A reader without a connection shows "Fehler beim Lesen ...: Es existiert keine Verbindung zu
// den Morvek-Daten!" and leaves its list as it was. A query that fails puts its SQL text on the
// clipboard, traces it (kind 11) and shows "MorvekPersonalstamm32 [DSN: <name>]: Fehler bei der
// Abfrage der <table>"; the rows of that query are missing and the other readers go on.
//
// Main thread only.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"

#include <QtCore/QString>

#include <functional>

class TDatabase;

// The program number of the payroll rights ("PW").
inline constexpr int PersonalstammProgrammNr = 92;

// The database every reader queries; the other two arguments are accepted for the callers'
// sake. nullptr: no database (the readers report no connection).
void SetMasterDataDatabase(const QString &SettingsSection, int Application, TDatabase *Database);
TDatabase *MasterDataDatabase();

// True for company 0; otherwise the logged-in user needs the start or view right of the payroll
// program for the current client and the company. False without a user.
bool HasCompanyPayrollRight(int Firma);

// True when the current kind of data source reads the long table names.
bool UsesNewPayrollSchema();

// ---- The readers --------------------------------------------------------------------------------

void LoadFirmenList(MorvekPersonalstamm32TypeDef::TFirmenList *&List);
void LoadInstitutionenList(MorvekPersonalstamm32TypeDef::TInstitutionenList *&List);
void LoadLohnartenList(MorvekPersonalstamm32TypeDef::TLohnartenList *&List);
void LoadKontenList(MorvekPersonalstamm32TypeDef::TKontenList *&List);
void LoadKostenstellenList(MorvekPersonalstamm32TypeDef::TKostenstellenList *&List);
void LoadPersonalTexteList(MorvekPersonalstamm32TypeDef::TPersonalTexteList *&List);
void LoadTariftabellenList(MorvekPersonalstamm32TypeDef::TTariftabellenList *&List);
void LoadTarifgruppenList(MorvekPersonalstamm32TypeDef::TTarifgruppenList *&List);

void LoadPersonalstammList(MorvekPersonalstamm32TypeDef::TPersonalstammList *&List);
void LoadAnPersonalamtList(MorvekPersonalstamm32TypeDef::TAnPersonalamtList *&List);
void LoadAnIstStellenplanList(MorvekPersonalstamm32TypeDef::TAnIstStellenplanList *&List);
// Twelve items per plan row (one a month); rows whose amount and positions are both 0 are
// skipped. December takes what the rounded monthly positions leave of the year's positions.
void LoadPlankostenList(MorvekPersonalstamm32TypeDef::TPlankostenList *&List);
// A row without any slot whose cost centre and share are both not 0 is dropped.
void LoadNebenKstList(MorvekPersonalstamm32TypeDef::TNebenKstList *&List);
void LoadLohnsaetzeList(MorvekPersonalstamm32TypeDef::TLohnsaetzeList *&List);
void LoadLohnfaktorenList(MorvekPersonalstamm32TypeDef::TLohnfaktorenList *&List);
void LoadWiedervorlageList(MorvekPersonalstamm32TypeDef::TWiedervorlageList *&List);
void LoadAnUeberweisungenList(MorvekPersonalstamm32TypeDef::TAnUeberweisungenList *&List);
void LoadAnEraList(MorvekPersonalstamm32TypeDef::TAnEraList *&List);
void LoadAnFreieFelderList(MorvekPersonalstamm32TypeDef::TAnFreieFelderList *&List);
// Only the server kinds have the table; with the short names the list stays empty.
void LoadAnBGList(MorvekPersonalstamm32TypeDef::TAnBGList *&List);

// The captions of the free fields from "global/PWCAL007.INI" below the server directory: the
// first line, padded or cut to 900 characters, holds six groups of five captions of 30
// characters each. Without the file, or when it cannot be read, the captions stay as they are.
void LoadFreieFelderCaptions();
// The caption file's path; empty when there is none.
QString FreieFelderCaptionsFile();

// ---- The two loaders ----------------------------------------------------------------------------

// Called before each reader with its status text ("Lade Firmenstamm..."), for a splash.
using TLoadStatus = std::function<void(const QString &text)>;

// Companies, institutions, wage types, account assignments, cost centres, payroll texts,
// tariff tables and groups, free-field captions.
void LoadMasterData(const TLoadStatus &status = {});
// Employees, personnel office, staff plan, plan costs, secondary cost centres, wage rates,
// performance factors, reminders, transfers, collective-agreement rates, free fields,
// employers' liability.
void LoadEmployeeMasterData(const TLoadStatus &status = {});
