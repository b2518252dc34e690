#pragma once

// The three interface files of the financial accounting in a client's data folder
// (XXSEQINP, XXSEQISA, XXSEQIKO) as one transfer writes them: records appended as lines
// ended by CR LF, all or nothing.
//
// - One transfer at a time per folder: an exclusive byte-range lock on the whole of
//   "XXSEQ.LCK" in the folder (an open-file-description lock, released by the system when
//   the process dies), which a network folder passes on to every workstation. Such a lock
//   needs the file open for writing: the lock file is created with mode 0660 like the
//   interface files, so that every member of the client's group can lock; an existing one
//   keeps its mode, and one that cannot be opened for writing is refused naming it.
// - The highest transfer number ever written into the folder is kept in "XXSEQ.NR": a run
//   takes a number above it (and above the database's), so that an undone transfer does
//   not give its number a second time. It is raised when a run commits (Commit, or
//   Recover of a run that had committed) and read strictly (damage stops the run).
// - The folder is shared: no file of it is opened through a symbolic link, and a name that
//   holds anything but a regular file is refused with a German message naming it (Pruefen,
//   and every open). New interface files are created with mode 0660: the client's group
//   keeps access, nobody else reads the postings.
// - Before the first byte is appended, the old sizes of the three files and the transfer
//   number are written to the journal "XXSEQ.JNL" (written through a temporary file,
//   synced, and the folder synced after the rename; when a sync fails, Oeffnen leaves no
//   journal of the run and raises: no run appends without a lasting journal). Rollback
//   cuts every file back to its old size; Commit, called once the database has committed,
//   removes the journal.
// - A journal left behind by a process that died tells the next run what to do: when the
//   database holds rows of that transfer number the run had committed and the files are
//   kept, otherwise every file is cut back (Recover). The journal is read strictly (each
//   key once, digits only, a closing line with a checksum), and a file is only cut when its
//   old size lies on a record boundary and everything behind it is records of the run the
//   journal names; otherwise no file is touched and the journal is reported as damaged.
// - The object is the run's guard: destroyed without Commit (an error of any kind), it
//   cuts the files back.
// - Appended bytes are buffered and written in blocks; Flush writes and syncs them.
//
// Main thread only; nothing here touches the database.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <compare>
#include <functional>
#include <map>
#include <memory>

enum TSchnittstelle { sdBuchungen, sdSteueraufteilung, sdAnschriften };
inline constexpr int SchnittstellenAnzahl = 3;

// "XXSEQINP", "XXSEQISA", "XXSEQIKO".
QString SchnittstellenName(TSchnittstelle datei);
// The file of the folder: an existing one of that name in any letter case, else the name
// in capitals; the folder's own spelling is kept.
QString SchnittstellenDatei(const QString &verzeichnis, TSchnittstelle datei);

// What tells the records of one invoice in one transfer apart: the transfer number, the
// company, the voucher number and the invoice's account (in a split line's posting record
// its contra account).
struct TSatzKennung
{
    int UebergabeNr = 0;
    int Firma = 0;
    qint64 Belegnummer = 0;
    int Konto = 0;
    auto operator<=>(const TSatzKennung &) const = default;
};
// How many records the file holds of each.
using TSatzZaehlung = std::map<TSatzKennung, int>;

// The invoice book's records of the folder's posting or tax-split file (the address file's
// records carry no transfer number); empty when the file does not exist. Read without the
// folder's lock: a record a transfer is still writing, and every line that is no whole
// record of this program, is left out. Raises (German, naming the file) when the file
// cannot be read or is no regular file.
TSatzZaehlung SchnittstellenSaetze(const QString &verzeichnis, TSchnittstelle datei);

// What Recover found.
enum class TWiederherstellung {
    NichtsZuTun,   // no journal
    Abgeschlossen, // the run had committed: journal removed, files kept
    Zurueckgesetzt // the run had not committed: files cut back, journal removed
};

class TFiBuSchnittstelle
{
public:
    // The folder must exist. Nothing is opened yet.
    explicit TFiBuSchnittstelle(const QString &verzeichnis);
    // Rolls back unless committed (whatever the error), and releases the lock.
    ~TFiBuSchnittstelle();
    TFiBuSchnittstelle(const TFiBuSchnittstelle &) = delete;
    TFiBuSchnittstelle &operator=(const TFiBuSchnittstelle &) = delete;

    const QString &Verzeichnis() const;
    QString DateiName(TSchnittstelle datei) const;

    // Takes the folder's lock, waiting up to timeoutMs for a transfer of another
    // workstation to end; raises Exception with a German message after that.
    void Sperren(int timeoutMs = 30000);
    // The same, but false when another transfer still holds the lock after timeoutMs.
    bool VersucheSperre(int timeoutMs);
    // Raises (German, naming it) when a name of the folder that a run uses holds anything
    // but a regular file: a symbolic link, a folder, a FIFO.
    void Pruefen() const;
    // With the lock held: finishes a run that died (see above). committed tells whether
    // the database holds rows of a transfer number. A journal that cannot be read raises.
    TWiederherstellung Recover(const std::function<bool(int uebergabeNr)> &committed);

    // Opens the three files for appending (creating missing ones) and writes the journal
    // with their sizes and the transfer number. Needs the lock. Raises (German, naming the
    // journal) when the journal cannot be written or synced, with nothing appended.
    void Oeffnen(int uebergabeNr);
    // Appends one record and CR LF.
    void Anhaengen(TSchnittstelle datei, const QByteArray &satz);
    // Writes what is buffered and syncs the three files.
    void Flush();
    // With the lock held: the highest transfer number written into the folder, 0 when none
    // is kept. Raises (German, naming the file) when the file is damaged.
    int HoechsteUebergabeNr() const;
    // After the database committed: closes the files, keeps the run's number as the highest
    // and removes the journal. Afterwards nothing is cut back any more. When the number
    // cannot be kept, the journal stays for the next run's Recover (traced, not raised:
    // the run itself is complete).
    void Commit();
    // Cuts the files back to their old sizes, syncs them and removes the journal. Raises
    // when a file cannot be cut back; the journal then stays for the next run.
    void Rollback();
    // Closes the files and leaves the journal as it is, for the next run to decide (the
    // database's answer to the commit was lost).
    void Offenlassen();

    bool Geoeffnet() const;
    // The size of a file when it was opened.
    qint64 AlteGroesse(TSchnittstelle datei) const;
    // Whether the file existed before it was opened.
    bool WarVorhanden(TSchnittstelle datei) const;

    // Tests: the write of every block goes through this (file, its descriptor, data, size)
    // in place of write(2); it returns the bytes written or -1 with errno set. Empty
    // restores the plain write.
    using TWriteHook =
        std::function<qint64(TSchnittstelle datei, int fd, const char *data, qint64 size)>;
    static void SetWriteHook(TWriteHook hook);
    // Tests: every sync goes through this (the descriptor of an interface file, of the
    // journal's or the number's temporary file, or of the folder) in place of fsync(2); it
    // returns 0 or -1 with errno set. Empty restores the plain fsync.
    using TSyncHook = std::function<int(int fd)>;
    static void SetSyncHook(TSyncHook hook);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// The journal's text for a run and the old sizes (-1: the file did not exist).
QByteArray SchnittstellenJournalText(int uebergabeNr,
                                     const std::array<qint64, SchnittstellenAnzahl> &groessen);

// The file's text for the highest transfer number.
QByteArray SchnittstellenNummerText(int uebergabeNr);

// The names of the lock, the journal and the highest transfer number in the folder.
QString SchnittstellenSperrDatei(const QString &verzeichnis);
QString SchnittstellenJournal(const QString &verzeichnis);
QString SchnittstellenNummerDatei(const QString &verzeichnis);
