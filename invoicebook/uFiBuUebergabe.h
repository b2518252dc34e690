#pragma once

// The transfer of the checked invoices of one company to the financial accounting: every
// head and split line of status "1" or "2" becomes a posting record (XXSEQINP), a split
// booking with several tax keys adds a tax-split record (XXSEQISA), an invoice on a sundry
// personal account adds its one-time address (XXSEQIKO); the rows get status "3", the
// run's transfer number and today's date.
//
// A run is all or nothing:
// - every record is built, and so checked, before the first byte is written (a sixth tax
//   key, a line's tax key the company's tax table lacks, a negative tax percentage, an
//   unreadable "without goods value" flag, a missing account or contra account end the run
//   with nothing written);
// - the lines are appended while one database transaction is open, the files are synced,
//   then the transaction commits; on any error the transaction is rolled back and every
//   file is cut back to its old size (uFiBuSchnittstelle keeps the journal that lets the
//   next run finish a run that died);
// - runs are serialised: by a lock on the interface folder and in the database (the
//   transfer number is read under a table lock, on MariaDB under a named lock of the
//   server, so that no invoice row waits for a run), and a row is only set to status "3"
//   when it still has status "1" or "2";
// - transfer numbers only grow: a run takes the highest number of the invoice table or the
//   highest one the interface folder has kept (uFiBuSchnittstelle), whichever is larger,
//   plus 1, so that a run after an undone transfer does not reuse its number;
// - the interface files, the number lock and the transaction are guards: any exit without
//   commit, by an error of whatever type, rolls back the database and cuts the files back.
// Heads and lines come in the order of voucher number, voucher date and running number;
// each head is followed by its own lines, wherever the order put them.
//
// The run and the recovery use the database's ShortWaits connection: the user waits for
// them, and a silent server ends them after the short read wait.
//
// Main thread only.

#include "foundation/uSQL.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

class TDatabase;
class TFirmenListItem;
struct TProgramSettings;
struct TRechnungRow;

// ---- What the transfer needs of the master data ------------------------------------------------

struct TUebergabeKonto
{
    bool Gefunden = false;
    bool Personenkonto = false;
    int Satzart = 0;   // record kind of a personal account (1 debtor, 2 creditor)
    int Kontenart = 0; // 2: a sundry account shared by occasional partners
};

class IUebergabeStammdaten
{
public:
    virtual ~IUebergabeStammdaten() = default;
    // The invoice's account in the company's account lists.
    virtual TUebergabeKonto Konto(int kontoNr) = 0;
    // The factor of the currency on the date for the account (1 for the home currency).
    virtual double Kurs(int kontoNr, const QString &waehrung, TDateTime datum) = 0;
    // The number of the currency code; 0 when unknown.
    virtual int WaehrungNr(const QString &waehrung) = 0;
    // What a split line fails of the rules every line meets (ZeilenMangel); "" when it
    // meets them. A line that fails stops the run.
    virtual QString Zeilenmangel(const TRechnungRow &zeile) = 0;
};

// The master data of the current company: accounts through FindKonto (the lists the
// company switch filled), rates through GetKurs, currency numbers through the company's
// currency list, a line's rules (ZeilenMangel) on the whole tax table (GetMWSTTab); every
// answer but a line's (the tables are read once anyway) is kept for the run.
class TUebergabeStammdaten : public IUebergabeStammdaten
{
public:
    explicit TUebergabeStammdaten(TFirmenListItem &firma);
    TUebergabeKonto Konto(int kontoNr) override;
    double Kurs(int kontoNr, const QString &waehrung, TDateTime datum) override;
    int WaehrungNr(const QString &waehrung) override;
    QString Zeilenmangel(const TRechnungRow &zeile) override;

private:
    TFirmenListItem &m_firma;
    std::map<int, TUebergabeKonto> m_konten;
    std::map<std::tuple<QString, TDateTime, bool>, double> m_kurse;
    std::map<QString, int> m_waehrungen;
};

// ---- Records a transfer writes again -----------------------------------------------------------
//
// The interface files only grow: an undone transfer, a reactivated or a deleted invoice
// leaves its records in them, and a transfer of the invoice writes them a second time. The
// accounting imports the files on its own; until it has, every such record would be posted
// twice. The commands tell the user how many there are before it happens.

// Records of the posting file (XXSEQINP) and the tax-split file (XXSEQISA), and the
// transfer numbers they were written by, ascending.
struct TUebergabeSaetze
{
    int Buchungen = 0;
    int Steueraufteilungen = 0;
    QList<int> UebergabeNrn;

    bool Leer() const { return Buchungen == 0 && Steueraufteilungen == 0; }
};

// An invoice as its records name it: company, voucher number, account.
struct TRechnungKennung
{
    int Firma = 0;
    qint64 Belegnummer = 0;
    int Konto = 0;
    auto operator<=>(const TRechnungKennung &) const = default;
};
// The records of the folder's files that a transfer of the company now writes a second
// time: records of its invoices of status "1" or "2" (company, voucher number, account)
// under a transfer number that the invoice table no longer holds for the invoice (the
// transfer was undone, the invoice reactivated or deleted), unless a later transfer of
// the invoice is held, which has written them again already. Records of invoices that this
// transfer does not take are not counted: they are not written again now.
TUebergabeSaetze UebergabeReste(TDatabase &db, const QString &verzeichnis, int firma);
// The records of transfer uebergabeNr in the folder's files; with a head given, only those of
// that invoice (company, voucher number, account).
TUebergabeSaetze SaetzeDerUebergabe(const QString &verzeichnis, int uebergabeNr,
                                    const std::optional<TRechnungKennung> &rechnung = {});

// What the question before appending to an existing XXSEQINP (which it names) adds for the
// records of undone transfers that this transfer writes again (UebergabeReste); empty when
// there are none.
QString UebergabeResteText(const QString &verzeichnis, const TUebergabeSaetze &reste);
// What the question of the undo of transfer uebergabeNr adds for its records that the files
// still hold; empty when there are none.
QString UebergabeRueckgaengigText(const QString &verzeichnis, const TUebergabeSaetze &saetze);
// The same for the reactivation of one invoice of that transfer.
QString ReaktivierungText(const QString &verzeichnis, int uebergabeNr,
                          const TUebergabeSaetze &saetze);
// What a question adds when the files could not be read: the count is not known.
QString SaetzeUnbekanntText(const QString &error);

// ---- The run -----------------------------------------------------------------------------------

struct TUebergabeEinstellungen
{
    bool ZuordnungstextLeeren = false; // "FiBu Übergabe: Zuordnungstext auf [leer] stellen?"
    bool ImmerDivSab = false;          // "FiBu Übergabe: Immer in DIV/SAB aufteilen?"
    bool UlxIntegration = false;
    bool ObnIntegration = false;

    static TUebergabeEinstellungen Aus(const TProgramSettings &settings);
};

// Points of a run where tests break in (a database error, a dying process).
enum class TUebergabeSchritt {
    VorZeile,  // before a row's lines are appended and its status is set (index: the row)
    NachZeile, // after a row's status is set
    VorSync,   // all rows done, before the files are synced
    VorCommit, // files synced, before the database commits
    NachCommit // the database has committed, the journal still exists
};
using TUebergabeHook = std::function<void(TUebergabeSchritt schritt, int zeile)>;

struct TUebergabeErgebnis
{
    int UebergabeNr = 0;
    QList<int> Koepfe;          // the transferred heads
    int Zeilen = 0;             // rows set to status "3", heads and lines
    int Buchungen = 0;          // lines of XXSEQINP
    int Steueraufteilungen = 0; // lines of XXSEQISA
    int Anschriften = 0;        // lines of XXSEQIKO
    QString DateiBuchungen;
    QString DateiSteueraufteilung;
};

class TFiBuUebergabe
{
public:
    TFiBuUebergabe(TDatabase &db, TFirmenListItem &firma, IUebergabeStammdaten &stammdaten);

    TUebergabeEinstellungen Einstellungen;
    // The user's short name for Aenderungs_ID and Freigabe_ID ("..." when nobody is logged
    // in, one blank when the user has none).
    QString Kuerzel;
    TUebergabeHook Hook;
    // How long to wait for a transfer of another workstation into the same folder.
    int SperrTimeoutMs = 10000;

    // Whether the company has invoices of status "1" or "2".
    bool HatRechnungen();
    // UebergabeReste of the folder for the company, on the run's connection.
    TUebergabeSaetze Reste(const QString &verzeichnis);
    // The whole run into the folder. Raises with nothing transferred when anything fails
    // (a database that cannot be reached or a connection lost included: the message says
    // so); a run without rows writes nothing and gives transfer number 0.
    TUebergabeErgebnis Ausfuehren(const QString &verzeichnis);

private:
    TUebergabeErgebnis lauf(const QString &verzeichnis);

    TDatabase &m_db;
    TFirmenListItem &m_firma;
    IUebergabeStammdaten &m_stammdaten;
};

// The folder of the interface files: the client's data folder when it exists, else the
// suite's server folder. Empty when there is neither.
QString UebergabeVerzeichnis(int mandant);

// Finishes a run into the folder that died (at program start, or before a run): keeps its
// lines when the database holds its rows, else cuts them off. Waits up to timeoutMs for
// the folder's lock; a transfer that still holds it is alive and nothing is done. The database
// is asked only once the dead run's session has ended for good: on MariaDB the transfer
// number's lock, which that session holds until it ends, is waited for up to sperrMs; a
// session that still holds it leaves the journal and raises that it cannot be told yet.
TWiederherstellung RecoverUebergabe(TDatabase &db, const QString &verzeichnis, int timeoutMs = 1000,
                                    int sperrMs = 10000);

// The statements that read the next transfer number, for the kind's dialect; the last one
// gives the highest number. They lock the invoice table, except on MariaDB, where the runs
// are serialised by the named lock of UebergabeSperreSQL and no row is locked for the
// number.
QStringList UebergabeNummerSQL(TDatasourceType kind);
// MariaDB: the statement that takes (parameter "Sekunden": how long to wait; gives 1 when
// taken) or releases the server's named lock of the transfer number of this database.
QString UebergabeSperreSQL(bool nehmen);

// The command "Übertragung der geprüften Rechnungen an die FiBu" with its questions: none
// to transfer (a message when meldungenAnzeigen), the confirmation (only then), whether to
// append to an existing XXSEQINP, the run, nachUebergabe (the window updates its list),
// and the success message, which is always shown. nullopt when nothing ran. An error of
// the run passes to the caller.
std::optional<TUebergabeErgebnis> UebertrageGepruefteRechnungen(
    TFiBuUebergabe &uebergabe, const QString &verzeichnis, bool meldungenAnzeigen,
    const std::function<void(const TUebergabeErgebnis &)> &nachUebergabe = {});
