#pragma once

// The invoice book's data module: its one database connection, the program settings read
// at start, the table names of the data-source kind, the program's scratch folder and the
// two checks made before an invoice is saved or checked.
//
// Main thread only.

#include "foundation/cVerInfo.h"
#include "foundation/uSQL.h"
#include "platform/Database.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

class TBezeichList;
class TFirmenListItem;
struct TRechnungRow;

// ---- Program settings -------------------------------------------------------------------------

// The settings of the program section, read once when the data module is created. A missing
// key is written back with its default. "On" means: only the value 1 for the options read
// as an integer switch, any value but 0 for the plain switches (see ReadProgramSettings).
struct TProgramSettings
{
    bool MeldungenAnzeigen = true; // information messages of the status and open-item actions
    QString Zusatztext = QStringLiteral("alle"); // preselected assignment text
    QString Datenpfad;                           // shown in the about box
    bool Vorerfassung = false;                   // invoices are captured in this program
    bool OPVerfolgung = true;                    // the open-item list
    bool AlleBuchungsarten = false;              // all booking keys, debtors loaded
    bool MatchcodeStattKontoname = true;         // kept for the set-up program only
    int FarbeTabellierpapier = 16777200;         // colour (BGR) of every second list row
    bool Archivsystem = false;                   // the archive button
    bool PruefBelegdatum = true;                 // voucher date against the current period
    bool PruefFremdbelegnummer = true;           // external voucher number unique
    bool PruefKSTEingabe = true;                 // entered cost centres and units checked
    bool ZuordnungstextLeeren = false;           // the transfer clears the assignment text
    bool ImmerDivSab = false;                    // the transfer always splits
    bool PersonenkontenThread = false;           // personal accounts read in the background
    bool UntergeordneteKSTNichtAuswerten = true; // handed to the cost-centre reader
    bool ERBuchungstextKreditor = false;         // incoming invoice: text from the creditor
    bool ARBuchungstextDebitor = false;          // outgoing invoice: text from the debtor
    bool LoeschenInHistorie = true;              // the history may be deleted for good
    int StandardMwStSchluessel = 1;              // tax key of a new split line
    int StandardGegenkonto = 0;                  // contra account of a new split line
    bool StandardGegenkontoNegativ = false;      // the stored contra account was negative
    bool GegenkontoBeibehalten = true;           // the next line keeps the contra account
    bool SperrdatumIgnorieren = false;           // booking locks of accounts not checked
    bool BeleglisteAktualisieren = true;         // the invoice list is reloaded after a save
    // The two add-on cost-accounting integrations, one yes or no for the installation.
    bool UlxIntegration = false;
    bool ObnIntegration = false;
};

// Reads every setting of Section in the order above, writing missing keys with their
// defaults, and deletes the keys of older versions ("Ist die Hauswährung EURO?",
// "Vorerfassung: Matchcode statt Kontoname").
TProgramSettings ReadProgramSettings(const QString &Section);

// The settings the data module has read; the defaults before that.
const TProgramSettings &ProgramSettings();
void SetProgramSettings(const TProgramSettings &settings);

// ---- Table names and scratch folder -----------------------------------------------------------

// Sets the invoice, remark and address table of the kind ("FBLMR", "FBLMB", "FBKRA" for
// kinds 5 and 10, else "LMRechnungen", "LMBemerkungen", "KRAnschrift") and clears the
// cash-book program's two names, which the connection set-up then fills.
void SetInvoiceBookTableNames(TDatasourceType type);

// The program's own folder below the temporary path ("Lumerant-<user>"), created when
// missing, readable by its user only. Raises Exception when it cannot be created or
// belongs to someone else.
QString PrepareScratchFolder();

// ---- The designation lists of the current company ---------------------------------------------

// Assignment texts, booking texts, bank countries and languages; created empty, filled by
// the company switch.
TBezeichList &Zuordnungstexte();
TBezeichList &Buchungstexte();
TBezeichList &BankLaender();
TBezeichList &Sprachen();

// ---- Checks on the invoice table --------------------------------------------------------------

// True when the external voucher number may be used for invoice LMRechnungLfdNr of the
// company: nothing is checked when the setting is off or the number is blank; otherwise
// the number must appear neither among the accounting's vouchers of the company nor on
// another invoice head of the company (a reversal and the invoice it reverses excepted, see
// FremdbelegMangel). On false, ResultStr holds the message with the accounts that carry the
// number (at most ten, then ", ..."). A database error passes to the caller.
bool ValidateFremdbelegNr(TDatabase &db, const TFirmenListItem &Firma, const QString &FremdbelegNr,
                          QString &ResultStr, int LMRechnungLfdNr);
// The same question for a stored invoice head, as "geprüft" and the transfer ask it: ""
// when its number may be used, else the field, the number and the vouchers that carry it
// ("Fremdbelegnummer „RE-7“ existiert bereits: Beleg 310001 (Konto 70001.2)", " in der
// Finanzbuchhaltung" when the accounting has it; at most ten, then "..."). A reversal and the
// invoice it reverses keep one voucher number and one external number, and so does the
// reversal of that reversal: the chain, and its postings in the accounting, do not count
// against each other. A copy is a new invoice: it carries its source's number until the user
// gives it its own.
QString FremdbelegMangel(TDatabase &db, const TRechnungRow &kopf);
// FremdbelegMangel for every head of a run at once, as the heads are stored (LfdNr and
// number): the message of each head that fails, by its LfdNr. Two heads of the run with one
// number fail both. The database is asked once per hundred heads with a number, not per
// head. A database error passes to the caller.
std::map<int, QString> FremdbelegMaengel(TDatabase &db, const QList<TRechnungRow> &koepfe);

// True when the invoice LfdNr is complete enough to be checked: its head has an account and
// an external voucher number the company carries on no other voucher (FremdbelegMangel), and
// each of its split lines meets the rules of every line with what an invoice needs
// before it is checked (ZeilenMangel, vollstaendig: a contra account that exists and may be
// booked at the line's date, a tax key of the company's table, the key the account allows,
// cost objects that exist, and one where the company keeps cost accounting and the contra
// account asks for it, unless the Ulx or Obn integration takes them; a quantity with its
// unit). A head without split lines is complete with its account. False
// when there is no such invoice. The contra account is looked up with FindKonto, the
// company in the company list. A database error passes to the caller. Grund (when given)
// gets what is missing of an incomplete invoice, naming it by its voucher number and
// account, the line by its place in the invoice and the field ("Beleg 310016 (Konto
// 70001.2), Zeile 2: fehlendes Gegenkonto").
bool ValidateRecord(TDatabase &db, int LfdNr, QString *Grund = nullptr);
// The reasons of ValidateRecord as the message about incomplete invoices lists them below
// its text: one line each after an empty line, the first ten, then how many more.
QString UnvollstaendigListe(const QStringList &gruende);

// ---- The data module ----------------------------------------------------------------------------

class TDataModule1
{
public:
    // Reads the settings (and hands "_Untergeordnete KST nicht auswerten" to the
    // cost-object reader), chooses the table names for the current data-source kind,
    // prepares the scratch folder and connects dbMORVEK with the current client's
    // data-source settings (OpenClientDatabase, which reports a failed connection itself: the
    // module then exists unconnected). A scratch folder that cannot be set up is shown
    // and ends the program (EProgramExit).
    TDataModule1();
    // Disconnects.
    ~TDataModule1();
    TDataModule1(const TDataModule1 &) = delete;
    TDataModule1 &operator=(const TDataModule1 &) = delete;

    TDatabase dbMORVEK;
    TVerInfo VerInfo1;

    const QString &ScratchFolder() const { return m_scratchFolder; }

    bool ValidateFremdbelegNr(const TFirmenListItem &Firma, const QString &FremdbelegNr,
                              QString &ResultStr, int LMRechnungLfdNr);
    bool ValidateRecord(int LfdNr);

private:
    QString m_scratchFolder;
};

// The one data module while it exists; nullptr before and after.
TDataModule1 *DataModule1();
