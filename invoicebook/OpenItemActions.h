#pragma once

// The main window's actions on the accounting's open items, written directly into its
// open-item table: lock against payment, remove the lock, hand on to an assignment text,
// mark checked (assignment and lock cleared, the item returned to the accounting); and
// the hand-on of the invoice book's own invoices.
//
// The table and its column forms follow the data-source kind: the indexed group (0, 1,
// 5, 10) writes "FBOPS" with upper-case names and dates as numbers YYYYMMDD (0 for
// none); the SQL group (2, 3, 6, 9, 12, 13, 14, 16) writes "Offene_Posten" with
// date-time values (NULL for none). Other kinds have no open items.
//
// Every value, the keys of the items included, is a bound parameter; the assignment text is
// written cut to its column (ColumnText, InvoiceTable.h), as the lists compare it. One action is
// one transaction: all its items change or none. The result says how many rows the items still
// named, so that the caller can tell the user when items vanished since the list was read.
//
// Main thread only.

#include "foundation/uSQL.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TDatabase;

enum class TOPAktion { Sperren, Entsperren, Weiterleiten, Geprueft };

// The statement's group; None for a kind without open items.
enum class TOPGruppe { None, Indexed, SQL };
TOPGruppe OPGruppe(TDatasourceType kind);

struct TOPAktionWerte
{
    TOPAktion Aktion = TOPAktion::Sperren;
    int Firma = 0;
    int Satzart = 0;   // 10 when the company's home currency is EUR, else 0
    QString Zuordnung; // hand on: the chosen assignment text
    TDateTime Heute = 0;
};

// The statement lines for the items (one row condition per item, joined by OR), with
// parameters named :Firma, :Satzart, :Konto<i> (indexed) or :KontoSA<i>/:KontoNR<i>
// (SQL), :Beleg<i>, :UBeleg<i>, :UOP<i>, and the values :StatusKZ, :SperrKZ,
// :Sperrdat_von, :Sperrdat_bis, :Zuordnung as the action writes them. Empty for no items
// or a kind without open items.
QStringList OPAktionSQL(TOPGruppe gruppe, TOPAktion aktion, int items);

// Runs the action on the items in one transaction; the rows the items named (each row
// written, also where its values were already the new ones). Nothing is run (0) for no
// items. Raises on a database error with nothing changed.
int FuehreOPAktionAus(TDatabase &db, TDatasourceType kind, const TOPAktionWerte &werte,
                      const QList<TOPListItem> &items);

// The invoice heads get the assignment text (Zuordnungstext), in one transaction; the rows
// changed.
int LeiteRechnungenWeiter(TDatabase &db, const QList<int> &lfdNrs, const QString &zuordnung);
