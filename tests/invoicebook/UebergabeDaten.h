#pragma once

// The invoices the transfer tests post, written by us: company 2 in euro with invoices of
// every voucher kind, in euro, dollar, Swedish crowns (rates per thousand) and pounds
// (no rate on the date), single and split bookings with one and several tax keys, a
// reversal, sundry accounts with their one-time addresses, a line the order separates
// from its head, and four runs with the company's four cost-object forms. Also the
// master data they need: the company's exchange rates and the account lists the company
// switch would fill.
//
// Used by the tests, the helper process that dies in the middle of a run, and the
// benchmark.

#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uFiBuUebergabe.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class TDatabase;
class TFirmenListItem;

namespace SuiteDb {
class TSuiteDatabase;
}

namespace UebergabeDaten {

inline constexpr int Firma = 2;
inline constexpr int Laeufe = 4;

// A one-time address for the head of an invoice.
struct TAnschrift
{
    QString Name1, Name2, Strasse, Plz, Ort, Land, Kurz, Telefon, Blz, Konto, Swift, Iban;
    int Sprache = 0;
};

struct TBeleg
{
    TRechnungRow Kopf;
    QList<TRechnungRow> Zeilen;
    bool MitAnschrift = false;
    TAnschrift Anschrift;
};

// The invoices of run 1 to 4. Numbers are not set yet (see Insert).
QList<TBeleg> Lauf(int lauf);
// Invoices of company 2 and 3 that no run may take: captured, transferred, another
// company, a line whose head is only captured.
QList<TBeleg> Fremde();

// The company as the run sees it (cost-object form of the run) and its settings.
std::unique_ptr<TFirmenListItem> Firmeneintrag(int lauf);
TUebergabeEinstellungen Einstellungen(int lauf);

// Empties the invoice, address and rate tables and writes company 2's rates and the tax keys
// its invoices carry that its own table lacks (2 to 5); the account
// lists of company 2 in the master-data caches. Needs the table names set and
// InitFirmen32/InitKontenstamm32 on db.
void Vorbereiten(TDatabase &db, const SuiteDb::TSuiteDatabase &builder);
void KontenlistenFuellen();

// Inserts the invoices under the next free numbers, each head followed by its lines (the
// separated pair of run 1 in the order that parts them), with their addresses. Returns
// the heads' numbers.
QList<int> Insert(TDatabase &db, QList<TBeleg> &belege);

} // namespace UebergabeDaten
