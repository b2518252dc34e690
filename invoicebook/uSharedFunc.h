#pragma once

// What every part of the invoice book shares: the mapping of the logical table names that
// all its SQL texts are written with, new running numbers of the invoice table, the
// booking-key folding, the user's rights, the look-ups of accounts and cost objects of the
// current company and the booking templates of the booking assistant.
//
// Main thread only, except where a routine says otherwise.

#include "foundation/uMorvekBasisInfos.h"
#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class TDatabase;
class TFirmenListItem;
class TKSTList;
class TKSTListItem;
class TKontenListItem;
class TMWSTList;
class TQuery;
class TZahlkondList;
struct TRechnungRow;

// ---- Table names ------------------------------------------------------------------------

// The SQL texts name the tables with one leading blank (" LMRechnungen", " FBLMR", ...);
// each such name, in either naming family and also the cash-book program's names, is
// replaced by one blank and the current name (SharedTableNames()), left to right without
// rescanning. A name with no blank before it (at the start of the text or of a line) is
// left alone, and so is text that is already mapped. Case-sensitive.
QString MapTableNames(const QString &sql);
// Maps the query's SQL text line by line; the text is only touched when a name changes
// (so a prepared query with the current names stays prepared).
void MapDataSetTableNames(TQuery &query);

// True when the invoice table is the cash-book program's ("FBPXR", "PXRechnungen"). The
// invoice book itself is never one: it keys its one-time addresses with "R" and its
// booking templates by company.
bool IsCashBookTable();

// ---- Running numbers ----------------------------------------------------------------------

// "SELECT max(LfdNr) FROM <invoice table>" plus 1; 1 for an empty table. A database error
// passes to the caller. Any thread, on a connection of its own.
int GetNextLfdNr(TDatabase &db);

// Inserts a new invoice so that two workstations saving at the same moment never get the
// same number: one transaction takes the next number and calls insertRows with it (which
// writes the head and may take further numbers with GetNextLfdNr for its lines, inside
// the same transaction); when the insert collides with rows that another connection
// committed meanwhile, or the server gave it up (a serialisation failure), the transaction
// is rolled back and the whole step runs again. A lock wait that ran out (MariaDB's 1205:
// another connection holds its transaction open) is tried three times in all, then raises
// LockWaitText with the driver's message.
// Returns the head's number. Any other error, and a conflict that persists over
// maxAttempts tries, rolls back and raises. The tries are many: a save beside a long series
// of saves on another workstation can lose round after round until that series ends (each
// round a few milliseconds), and should then wait rather than fail. Any thread, on a
// connection of its own.
int SaveWithNewLfdNr(TDatabase &db, const std::function<void(int lfdNr)> &insertRows,
                     int maxAttempts = 1000);
// Another workstation holds the invoices a save waited for; nothing was saved.
QString LockWaitText();

// ---- Booking keys ---------------------------------------------------------------------------

// A reversal carries the negated key, stored as such or plus 100: keys above 50 are
// returned minus 100 (96 gives -4), all others unchanged.
int NormalizeBuchungsschluessel(int key);
// True for the stored key of a reversal (its folded key is negative): 96, 104, -4 and the
// like; false for 4, 0, 150.
bool IstStornoSchluessel(int storedKey);

// ---- Rights ---------------------------------------------------------------------------------

// True when the bit is set in the current user's rights (CurrentRights()); bits outside
// 0..31 are never set.
bool HasRight(int bit);

// ---- Accounts and cost objects of the current company ---------------------------------------
//
// The look-ups search what the company switch has read:
// - general-ledger accounts, debtors and creditors in the caches of uMorvekKontenstamm32
//   (SachkontenCache(), DebitorenCache(), KreditorenCache()); a cache that has not been
//   read counts as missing. The background reader of the personal accounts hands its lists
//   into these caches on the main thread (see uPersonenkontenThread.h), so a look-up never
//   waits for the reader nor stops it: until the hand-over the company's personal accounts
//   are simply not there yet, and a later look-up finds them.
// - cost objects and value lines in the invoice book's own lists (LoadKostenobjekte).
// Item pointers stay valid until the next read of their list.

// The account of company Firma. Its kind (Konto div 100000000) must be at most 15 and its
// bit set in Mask (7: general ledger, debtors and creditors); kind 1 is looked up among the
// debtors, 2 among the creditors, every other kind among the general-ledger accounts.
// nullptr when the kind is not allowed, the list has not been read or does not hold the
// account, and for a negative number.
TKontenListItem *FindKontoItem(int Firma, int Konto, int Mask);
// The same for the company of the item; nullptr without one.
TKontenListItem *FindKonto(const TFirmenListItem *Firma, int Konto, int Mask);

// The text of an account of kind 0 (general ledger), 1 (debtor) or 2 (creditor): Textart
// 1 gives "<Matchcode>/<Bezeichnung>", 2 the short address (Kurzanschrift), any other
// value the designation. Empty for other kinds and when the account's list has not been
// read or does not hold it. Firma 0 takes the first account of that number in the list.
QString GetKontoText(int Firma, int Konto, int Textart);

// The cost objects (cost centres, cost units, devices, orders) and the value lines of the
// current company. The invoice book keeps copies: the reading unit has one list for
// whatever company was asked for last. Empty until LoadKostenobjekte.
const TKSTList &KSTListe();
const TKSTList &WZListe();
// Reads both lists for the company, as its company switch does: a company that keeps cost
// accounting (KORE) gets its cost objects, one that also captures cost types (KOAeingabe)
// its value lines, which then serve as its cost units; a list the company does not use is
// left empty (nullptr empties both). Needs InitKST32; the reader reports its own errors.
void LoadKostenobjekte(const TFirmenListItem *Firma);
// Whether the cost-object copies are the company's (LoadKostenobjekte ran for it): only
// then can a look-up tell that the company lacks a cost object.
bool KostenobjekteGelesen(const TFirmenListItem *Firma);

// The cost object KST in KSTListe() under the company's cost-accounting master company
// (the company itself when it has none), else under company 0. When the company's
// numbers carry their record kind (KORESatzart), that kind (KST div 100000000) must be at
// most 15 and allowed by Mask. nullptr without a company, for a negative number and when
// none is found.
TKSTListItem *FindKSTItem(const TFirmenListItem *Firma, int KST, int Mask);
// The alphanumeric cost unit of the key in KSTListe() under the company's own number (not
// its master company), else under company 0; nullptr without a company or when none is
// found.
TKSTListItem *FindKSTItemAlpha(const TFirmenListItem *Firma, const QString &KSTAlpha);
// As FindKSTItem, among the value lines (WZListe()): the invoice's cost unit KTR of a
// company that captures cost types.
TKSTListItem *FindKTRItem(const TFirmenListItem *Firma, int KTR, int Mask);
// What a cost object or value line is named by beside its number, in the fields that echo it
// and in the split lines' name columns alike: its designation, else its matchcode.
QString KostenobjektName(const TKSTListItem &item);

// ---- Booking templates --------------------------------------------------------------------

// One template of the booking assistant: a split line to be proposed again.
class TGespBuchungListItem
{
public:
    QString Bezeichnung; // template name
    int UStSchl = 0;
    int Gegenkonto = 0;
    int KST = 0;
    int KTR = 0;
    QString Buchungstext;
    int BS = 0; // booking key; 0: valid for every key
};

// The templates of the current company (rows of the invoice table with company 0 and
// account 0).
class TGespBuchungList : public TOwnedList<TGespBuchungListItem>
{
public:
    using TOwnedList::IndexOf;

    // Reloads the templates of company Firma (templates of owner 0 belong to every
    // company; the cash-book program keys them by its cash desk instead). A failing query
    // is traced and leaves the list empty; a row that cannot be read is traced and skipped.
    void LoadData(TDatabase &db, int Firma);
    // The names of the templates for the booking key (key 0: all; else those of the key
    // and those of key 0), in list order, each with its list index.
    void FillStringList(TStringObjectList &Strings, int BuchungsSchluessel) const;
    // The template that matches a split line: tax key, contra account, cost centre, cost
    // unit and booking key (a template of key 0 matches every key) must be equal; among
    // those the first whose text is also equal (case-sensitive), else the last one; -1 when
    // none matches.
    int IndexOf(int UStSchl, int Gegenkonto, int KST, int KTR, int BuchungsSchluessel,
                const QString &Buchungstext) const;
};

// The process-wide template list; empty at program start.
TGespBuchungList &GespBuchungList();
// The cash desk whose templates the cash-book program loads; -1 in the invoice book.
int GespBuchungKasse();
void SetGespBuchungKasse(int kasse);

// ---- Tax keys of stored lines -------------------------------------------------------------

// Whether the company's tax table (company 0's where it takes the cross-company keys) holds
// the key of a stored line in a version valid at the voucher date: a line the table lacks
// would book without tax, or with a rate no table gives. A line without tax (key 0) needs
// none; a fixed key and the untaxed rest of a partial base, stored negative, are looked up by
// their absolute value; the split marker 999 is no key of a line. list: the whole table
// (GetMWSTTab) or the company's at the date (GetMWSTTabFirma); without one every key counts as
// missing.
bool SteuerschluesselDerZeile(const TMWSTList *list, const TFirmenListItem &firma, int key,
                              TDateTime belegDatum);
// "Steuerschlüssel 9 fehlt in der Steuertabelle der Firma 1 (zum Belegdatum 14.05.2024)":
// why a stored line cannot be checked, saved or transferred.
QString SteuerschluesselFehltGrund(int key, int firma, TDateTime belegDatum);

// ---- Copies, reversals and deletion -------------------------------------------------------

// The user's short name for the rows a routine writes; "..." when nobody is logged in.
QString UserKuerzel();

enum TCopyOrReverseMode : int { cmReverse = 0, cmCopy = 1 };

// The net due date (yyyymmdd) the payment term of the head gives from its voucher and value
// dates; -1 when terms holds no term ZahlkondSchluessel of its company.
int FaelligDatDerZahlkond(const TZahlkondList *terms, const TRechnungRow &kopf);

// Copies (cmCopy) or reverses (cmReverse) the invoice with head LfdNr: a new head with its
// lines under new running numbers, status "0", today's voucher and booking dates (a copy's
// value date too where it was its source's voucher date), no transfer and no remark, the one-time
// address copied along. A copy is booked into the period of its voucher date and is due as its
// payment term gives from its dates (the current company's terms; a term they lack keeps the
// source's days between voucher and due date). A copy gets the next voucher number of its cash
// desk; a reversal keeps the voucher number, negates the key and the amounts, carries the reversed
// rows' numbers in Herkunft and sets the source to status "4" (only a transferred invoice, status
// "3", can be reversed). Everything happens in one transaction. Returns the new head's LfdNr; -1
// when the source no longer exists. Raises with nothing changed on any error.
int CopyOrReverseBeleg(TDatabase &db, int LfdNr, int Mode);

// Deletes the invoice with head LfdNr with its lines, its remark and its one-time
// address, in one transaction. When it was a reversal, its source goes back from status
// "4" to "3" and its number is returned; otherwise -1.
int DeleteBeleg(TDatabase &db, int LfdNr);
// DeleteBeleg for several invoices, all in one transaction: every one is deleted or none.
// The sources returned to status "3", in the order of the invoices.
QList<int> DeleteBelege(TDatabase &db, const QList<int> &LfdNrs);
