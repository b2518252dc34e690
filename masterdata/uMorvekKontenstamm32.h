#pragma once

// The suite's accounts read straight from its database: the general-ledger accounts of
// a range of companies, the personal accounts (debtors, creditors) in full form (with
// address and bank data) or in short form, and the check whether open items exist for a
// document. Each kind of list is cached per company range in one process-wide list.
//
// - The caches belong to the unit: callers must not free them, and a reference goes
//   stale with the next InitKontenstamm32 (or DoneKontenstamm32). The next read of the
//   same kind for another range refills the same object, so every item pointer taken
//   from it goes stale then.
// - Only a complete read records its range. A read that was stopped through the abort
//   flag or in which a query failed leaves the list with the rows it got and the status
//   Aborted or Failed (TKontenList::ReadStatus, with a notice to show once); the next
//   request for the same range reads again.
// - A failing query is traced (kind 11), not shown; "not connected" is shown.
// - The caches and the Get… entries are for the main thread. The background reader of
//   the personal accounts (uPersonenkontenThread) reads through ReadPersonenkonten on a
//   connection and into a list of its own, and hands the list over on the main thread.

#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>

class TDatabase;
class TFirmenListItem;

// Stores the database and frees the three caches. SettingsKey and App are not used.
void InitKontenstamm32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database);
// Frees the caches and forgets the database (finalisation; tests). Clears the abort flag.
void DoneKontenstamm32();
// The database of the unit; nullptr before InitKontenstamm32.
TDatabase *KontenDatabase();
// Counts the init entries; a list read before the last one must not reach the caches.
int KontenCacheGeneration();

// GetSachkonten leaves out accounts of class 9 and day accounts (from the next read on).
void SetSachkontenFilter(bool OhneKlasse9, bool OhneTageskonten);

// Stops every running account read before its next row; stays set until ResetKontenRead.
// Readers (and test doubles of slow data sources) may wait on the flag
// (KontenReadAbortFlag().wait(false)).
void AbortKontenRead();
void ResetKontenRead();
bool KontenReadAborted();
const std::atomic<bool> &KontenReadAbortFlag();

// The general-ledger accounts of the companies FirmaVon to FirmaBis. List receives the
// cache; without a connection it keeps its value.
void GetSachkonten(int FirmaVon, int FirmaBis, TKontenList *&List);
// The personal accounts in full form (Kind 1 debtors, 2 creditors, 0 both) into List,
// which is made when empty.
void GetPersonenkontenIntern(int FirmaVon, int FirmaBis, std::unique_ptr<TKontenList> &List,
                             int Kind);
// The same in short form: number and matchcode, no address.
void GetPersonenkontenKurz(int FirmaVon, int FirmaBis, std::unique_ptr<TKontenList> &List,
                           int Kind);
// The debtor and creditor caches, read in short or full form; errors are swallowed.
void GetDebitoren(int FirmaVon, int FirmaBis, TKontenList *&List, bool Kurz);
void GetKreditoren(int FirmaVon, int FirmaBis, TKontenList *&List, bool Kurz);

// The cache objects themselves (made empty when missing), for lists that must be
// referred to before they are read (the account dialog's tabs).
TKontenList &SachkontenCache();
TKontenList &DebitorenCache();
TKontenList &KreditorenCache();

// True when the open items hold items of record kind 0 or 10 for the company, account and
// document (most dialects count only items with an amount). Without a connection false
// after the message; a failing query is traced and raised again. It reads on the database's
// ShortWaits connection.
bool CheckOP(int Firma, int Konto, double Belegnummer);

// ---- For readers on a connection of their own ------------------------------------------

// What a read needs to know of a company.
struct TKontenFirma
{
    int Firmennummer = 0;
    bool UebergrAnschrift = false;  // addresses shared by all companies
    bool UebergrSachkonten = false; // general-ledger accounts shared (company 0)
    bool KORESatzart = false;       // fixed cost centres carry a record kind
};
TKontenFirma KontenFirmaOf(const TFirmenListItem &company);

struct TKontenReadOptions
{
    TDatasourceType Kind = dtUnknown;        // the dialect of db
    int Satzart = 0;                         // 1 debtors, 2 creditors, 0 both
    bool Kurz = false;                       // short form
    const std::atomic<bool> *Stop = nullptr; // a reader's own abort flag, besides the unit's
    // Called before each row, before the abort flags are looked at (slow sources in tests).
    std::function<void()> RowHook;
};

// Reads the personal accounts of the companies FirmaVon to FirmaBis that Companies knows
// into List (cleared first) on db, sorts them by account and records the range when the
// read was complete. Any thread; touches no cache and shows nothing.
TKontenReadStatus ReadPersonenkonten(TDatabase &db, const QList<TKontenFirma> &Companies,
                                     int FirmaVon, int FirmaBis, TKontenList &List,
                                     const TKontenReadOptions &Options);

// The SQL lines of the personal-account query for one company, as the dialect has it.
QStringList PersonenkontenSql(TDatasourceType Kind, int Firma, int Satzart, bool Kurz,
                              bool UebergrAnschrift);
