#pragma once

// The save of the invoice editor: the binding checks of the head in their fixed order,
// the values the head takes from its split lines, the rows written for the lines, the
// voucher-number memory of the cash desk, and the writing of head, lines, deletions and
// one-time address in one transaction.
//
// Every message goes through the dialog seam (platform/Dialogs.h); nothing here touches a
// widget: the checks name the control that is to get the focus.
//
// Main thread only, except SpeichereRechnung, which runs on any thread on a connection of
// its own.

#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "platform/DateTime.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

class TDatabase;
class TFirmenListItem;
class TKontenListItem;
class TMWSTList;
class TZahlkondList;

// ---- The checks ---------------------------------------------------------------------------

// The head control a refused save puts the focus into.
enum class TKopfFeld {
    Keins,
    BelegNr,
    BelegDat,
    Valuta,
    BuchPer,
    Filiale,
    Konto,
    Brutto,
    ZK,
    Skontofaehig,
    Fremdbeleg,
    Waehrung,
};
// The control's object name ("edBelegNr", ...); empty for Keins.
QString KopfFeldName(TKopfFeld feld);

struct TKopfPruefEingabe
{
    const TFirmenListItem *Firma = nullptr;
    const TZahlkondList *Zahlkond = nullptr;
    QString BuchPerText;      // the period edit's text
    bool ValutaAktiv = false; // the value-date edit is enabled and visible
    bool FilialeSichtbar = false;
    bool FilialeGewaehlt = false;
    bool FilialenVorhanden = true;  // the company has branches to choose from
    bool AufteilungSichtbar = true; // the split lines are shown
    double SummeBrutto = 0;         // the lines' gross sum (the lines' side)
    QString WaehrungText;           // the currency combo's text
    // Why the currency cannot give the rate ("Währung: ..."): one the company does not hold,
    // or none valid at the voucher date; empty when it can. A foreign amount is never
    // stored as a home amount.
    QString WaehrungHinweis;
    bool SperrdatumIgnorieren = false;
    // The duplicate-voucher check on the head as it is now.
    std::function<bool()> BelegExists;
    // The external voucher number check; false with its message.
    std::function<bool(QString &message)> FremdbelegOk;
    TDateTime Jetzt = 0; // now; 0 takes the clock
};

struct TKopfPruefung
{
    bool Ok = false;
    TKopfFeld Feld = TKopfFeld::Keins; // the focus on a refusal
    bool Markieren = true;             // select the control's text (not the branch combo)
    QString Hinweis; // a refusal without a message: the field and the reason, for the status line
    int Periode = 0; // yyyymm read from the period text
    const TKontenListItem *Konto = nullptr; // the head account, when it was found
};

// "Es sind keine Filialen für Firma %d angelegt. ...": the company keeps branches and has
// none (shown when the editor opens and again by the save, which refuses such an invoice).
QString KeineFilialenText(int firma);

// The hints of a refused head account: none typed, or one that is neither a debtor nor a
// creditor of the company; and of an account text that does not read as an account number.
QString KontoHinweis(const TFirmenListItem *firma, int kontoNr);
QString KontoTextHinweis(const QString &text);

// The period of the period edit as the save reads it: the four characters after the first
// point followed by those before it, which must give 200001..210000; 0 when not.
int PeriodeDesSpeicherns(const QString &text);

// Runs the 13 checks of the save in their order on the head row; the first failing one
// ends with its control (a plain refusal beeps, the others show their message). Check 12
// writes the gross into BetragSkontofaehig; the Ignore answer of the duplicate question
// sets alreadyIgnoredBNr.
TKopfPruefung PruefeKopf(const TKopfPruefEingabe &e, TRechnungRow &kopf, bool &alreadyIgnoredBNr);

// The duplicate-voucher question: when the voucher exists and was not ignored, "Ein Beleg
// %.0f existiert auf diesem Konto bereits!" with OK and Ignore. False for OK (the focus
// belongs to the voucher number then); Ignore is remembered in alreadyIgnored.
bool BelegDuplikatFrage(bool exists, double belegnummer, bool &alreadyIgnored);

// ---- Voucher numbers of the cash desk --------------------------------------------------

// "__LfdBuchungsNr%8.8d%2d" (cash desk, |folded key|) when all booking kinds are
// captured, else "__LfdBuchungsNr%8.8d".
QString LfdBuchungsNrKey(int kasse, int storedKey, bool alleBuchungsarten);
// The last voucher number stored under the key plus 1 ("+" in the voucher number).
double NaechsteBelegNr(int kasse, int storedKey, bool alleBuchungsarten);
// Remembers the saved voucher number and period for the next new invoice.
void MerkeVorerfassung(int kasse, int storedKey, bool alleBuchungsarten, double belegnummer,
                       int periode);

// ---- The head from its lines -----------------------------------------------------------

struct TZeilenUmgebung
{
    const TFirmenListItem *Firma = nullptr;
    const TMWSTList *MWST = nullptr;
    TDateTime BelegDatum = 0;
    // The cost unit is the add-on cost accounting's text (Ulx or Obn integration and no
    // cost-accounting master company).
    bool AlphaKTR = false;
    double Kurs = 1; // the exchange rate of the head's currency
};

// The percentage of the company's tax key at the date; 0 when there is none.
double UStProzent(const TZeilenUmgebung &u, int key);

// Tax key and percentage, contra account, cost centre, quantity and cost unit the head
// takes from the lines not marked for deletion (several tax keys: 999 and 0 %, different
// contra accounts: 0, different units: 0 "div", different cost units: 0 or "div.").
// gelesen: the stored head as read; while its key and voucher date stay, so does its
// percentage (a rate is never rewritten by a save that did not change it).
void KopfAusZeilen(TRechnungRow &kopf, const std::vector<TRechZeile> &zeilen,
                   const TZeilenUmgebung &u, const TRechnungRow *gelesen = nullptr);

// The stored row of a split line: the head's voucher data with the line's values. base is
// the line as stored (a default row for a new line); its other columns stay, and so does
// its percentage while its key and voucher date stay.
TRechnungRow ZeilenRow(const TRechnungRow &kopf, const TRechZeile &z, const TZeilenUmgebung &u,
                       const TRechnungRow &base = TRechnungRow());

// The lines not marked for deletion that fail the rules every line meets (ZeilenMangel on the
// row the save would store, without the completeness an invoice needs only before it is
// checked), in list order; the save stores none that is Geaendert (and keeps the others as they
// were read, naming them: BehalteneZeilenHinweis). Geaendert: a new line, or one whose
// contra account, cost objects, key, quantity or unit differ from its stored row (gelesen) or
// whose dates changed (an unchanged one came so from the database).
struct TZeilenBefund
{
    int Zeile = -1; // the place in the list
    TZeilenMangel Mangel;
    bool Geaendert = true;
};
std::vector<TZeilenBefund> ZeilenBefunde(const TRechnungRow &kopf,
                                         const std::vector<TRechZeile> &zeilen,
                                         const std::vector<TRechnungRow> &gelesen,
                                         const TZeilenUmgebung &u);
// The save's refusal: "Steuerschlüssel: Beleg 310016 (Konto 70001.2), Zeile 2: …" (the field,
// the invoice, the line and why), and what to do.
QString ZeilenBefundHinweis(const TRechnungRow &kopf, const TZeilenBefund &b);
// A stored line kept unchanged although it fails (not Geaendert) gives the head no key: the
// head keeps the key and rate it was read with (gelesen) until that line is mended.
void KopfBehaeltSchluessel(TRechnungRow &kopf, const TRechnungRow &gelesen,
                           const std::vector<TZeilenBefund> &befunde);
// What the save says of the stored lines it kept unchanged although they fail (not
// Geaendert): each named with invoice, line and field, and that "geprüft" and the transfer
// refuse the invoice so; "" when there is none.
QString BehalteneZeilenHinweis(const TRechnungRow &kopf, const std::vector<TZeilenBefund> &befunde);

// ---- Writing ------------------------------------------------------------------------------

struct TRechnungSpeicherung
{
    TRechnungRow Kopf;    // complete, as it is to be stored
    TRechnungRow KopfAlt; // as it was read (a new head: ignored)
    bool Neu = true;
    std::vector<TRechZeile> Zeilen;      // in list order, with their deletion marks
    std::vector<TRechnungRow> ZeilenAlt; // the stored lines as read (TRechZeilenModel::Gelesen)
    TZeilenUmgebung Umgebung;
    // Writes the one-time address of the saved head inside the transaction; empty: none.
    std::function<void(TDatabase &db, const TRechnungRow &kopf)> Adresse;
};

// Writes everything in one transaction: a new head under the next running number
// (SaveWithNewLfdNr), a changed head updated, each line in list order (a marked line
// deleted, a new one inserted under the following numbers, a stored one updated when it
// changed), then the address. Returns the head's LfdNr. Any error rolls everything back
// and raises. It runs on db.ShortWaits(): the user waits for it, and a silent server ends it
// after the short read wait, not after the long one of the evaluations.
//
// A stored invoice is written only while its head and lines are as they were read:
// another workstation may have transferred, checked, reversed, deleted or changed it since
// the editor opened it, and a save over that would put back what the other one changed (a
// transferred invoice would be posted again). The head and the lines read are locked and
// compared with KopfAlt and ZeilenAlt first; a difference, or a line that came or went,
// raises ZeileGeaendertText (a deleted head: a message of its own) with nothing written.
// Rows that hold exactly what this save writes are its own: an earlier save of the same edit
// that went through without its end being confirmed; nothing is written again then.
//
// When the connection is lost with the commit's answer, the rows written are read back on a
// new connection, once the server has ended the lost connection's session (so that a COMMIT
// held on a silent line cannot commit after the read): all there, the save returns normally
// and Hinweis (when given) gets RechnungDochGespeichertText; none there, it raises
// RechnungNichtGespeichertText; when the session cannot be ended or the rows cannot be read,
// RechnungUnbekanntText (never that nothing was saved).
int SpeichereRechnung(TDatabase &db, const TRechnungSpeicherung &s, QString *Hinweis = nullptr);

// What the save waits for while the database is silent ("… – warte auf die Datenbank …"): its
// checks as well as its writing.
QString RechnungSpeichernWarteText();

QString RechnungDochGespeichertText(int lfdNr);
QString RechnungNichtGespeichertText();
QString RechnungUnbekanntText();
