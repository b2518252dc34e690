#pragma once

// The status changes of the invoice workflow that the main window's commands make, apart
// from the transfer itself (uFiBuUebergabe) and the copies, reversals and deletions
// (uSharedFunc): marking invoices checked or not checked, moving them to the history,
// undoing a whole transfer and reactivating an invoice of the history.
//
// - A status change always covers the head and its split lines.
// - Each routine is one transaction: all rows change or none.
// - The commands only change invoices of the current list (status "0" to "2"), and
//   reactivation only those of the history ("3", "4"): an invoice that another
//   workstation transferred meanwhile is left alone.
//
// Main thread only.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class TDatabase;

// A marked item of the invoice list: the head and the status icon it shows (the status
// digit as loaded, 2 after marking it checked, 0 after marking it not checked, 5 for an
// invoice that failed the completeness check).
struct TMarkierteRechnung
{
    int LfdNr = 0;
    int Icon = 0;
};

enum class TStatusBefehl {
    Pruefen,  // "Rechnung als geprüft markieren": checked or not checked, by the first item
    Historie, // "Rechnung in die Historie schieben"
};

// What one command does with the marked items.
struct TStatusAenderung
{
    bool ZielGeprueft = false; // the first item showed icon 0
    QString NeuerStatus;       // "1", "0", or "3" for the history
    QList<int> Einbezogen;     // the heads the statement changes
    QList<int> Unvollstaendig; // failed the completeness check: icon 5, no longer marked
};

// The direction from the first item; for the check command every item with icon 0 is
// validated (validate(LfdNr), the completeness check) and one that fails is taken out;
// an item is left out when it already shows the target (icon 2 when checking, icon 0
// when unchecking), which the history command applies with the same direction.
TStatusAenderung PlanStatusAenderung(const QList<TMarkierteRechnung> &markiert,
                                     TStatusBefehl befehl,
                                     const std::function<bool(int lfdNr)> &validate);

// Sets Status and Freigabe_ID (the user's short name) on the heads and their lines of
// status "0" to "2". Returns the rows changed; nothing is executed for an empty list.
int SetzeRechnungStatus(TDatabase &db, const QList<int> &lfdNrs, const QString &status,
                        const QString &kuerzel);

// The transfer number of the head; 0 when it has none or does not exist.
int LeseUebergabeNr(TDatabase &db, int lfdNr);
// Every row of transfer number uebergabeNr, of every invoice and company, goes back to
// status "2" without a transfer number, to be transferred again; the transfer date and
// the interface files stay. Returns the rows changed. A commit whose answer was lost is read
// back (EAenderungAusgang, AenderungAusgang.h).
int UebergabeRueckgaengig(TDatabase &db, int uebergabeNr);
// The head and its lines of status "3" or "4" go back to status "0" without a transfer
// number. Returns the rows changed; a lost commit as UebergabeRueckgaengig.
int ReaktiviereRechnung(TDatabase &db, int lfdNr);

// The command "Übergabe rückgängig" on the head lfdNr: undoes its transfer, or, when it
// has none or the user declines, reactivates the invoice, each after its question. The
// interface files keep the records written (the accounting may rely on them): the question
// says how many of them the files in verzeichnis still hold of that transfer (of that
// invoice), that a new transfer writes them again, or that this cannot be read. True when
// rows changed.
bool UebergabeRueckgaengigBefehl(TDatabase &db, int lfdNr, const QString &verzeichnis);
