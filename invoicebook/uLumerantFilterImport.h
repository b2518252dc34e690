#pragma once

// The import of invoices through an exchangeable filter library ("LumerantFilter"): the
// library is loaded once per program run and hands the program one fixed binary record
// of 488 bytes per invoice; each record becomes a new, unchecked invoice (status "0") with
// one split line per tax line. The C interface of the library is described in
// plugins/lumerantfilter/LumerantFilter.h.
//
// Record layout (little-endian, read byte by byte; offsets in bytes):
//     0 u16 Firmennummer        2 u16 Kasse              4 i32 Belegnummer
//     8 i32 KontoNr            12 i32 Buchungsschluessel
//    16 f64 Bruttobetrag       24 f64 Steuerbetrag      32 f64 FW_Betrag
//    40 f64 BelegDat           48 f64 BuchDat           56 f64 FaelligDat (days since 30.12.1899)
//    64 i32 Buchungsperiode    68 4 × UTF-16 Waehrung   76 i32 ZahlkondSchluessel
//    80 i32 USTSchluessel      88 f64 UStProz
//    96 length byte + 20 characters Zuordnungstext
//   117 length byte + 25 characters Fremdbelegnummer
//   143 length byte + 72 characters Buchungstext
//   216 i32 Anzahl (0 .. 11)  224 11 lines of 24 bytes:
//        +0 i32 Gegenkonto, +8 f64 Betrag (net), +16 i32 KST
// Texts are Windows-1252.
//
// A record is taken when every value fits its layout and the column of the invoice table
// that receives it: Firmennummer, Buchungsschluessel, ZahlkondSchluessel and
// USTSchluessel go to smallint columns and must lie in -32768 .. 32767 (a company above
// 32767 is refused); amounts and the tax rate may be any finite number, as may the gross
// and tax that a line's net and the rate give; dates must lie in 1.1.0001 .. 31.12.9999
// (dates before 1900 are stored as 0); the line count must lie in 0 .. 11 and a length
// byte within its field; a currency code is three capital letters (or none). Kasse, the
// account numbers, the voucher number, the period and the lines' contra accounts and cost
// centres go to int or float columns and are taken as they come. Texts lose their control
// characters (each becomes a blank: a tab or line break in a text would break the lines of
// the text export) and are cut to their columns; the import names the records whose texts
// it changed. Anything else is refused with a German message naming the record and the
// field; nothing of a refused record is written and the import goes on with the next one.
//
// Amounts: Bruttobetrag is the gross in the home currency, FW_Betrag the gross in the
// invoice currency (Waehrung); Steuerbetrag and the lines' net amounts are in the home
// currency. The record's rate is FW_Betrag / Bruttobetrag. The rows keep, as the editor
// does, the gross in both currencies and the tax in the invoice currency, and the lines
// add up to their head in both currencies.

#include "platform/Exception.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <span>

class TDatabase;
class TQuery;
struct TRechnungRow;

inline constexpr int ImportFilterRecSize = 488;
inline constexpr int ImportFilterMaxLines = 11;
// The file name the program asks the library for.
inline const QString ImportFilterFileName = QStringLiteral("F150.Qus");

MORVEK_DECLARE_EXCEPTION(EImportFilterRecord, Exception)

struct TImportFilterLine
{
    int Gegenkonto = 0;
    double Betrag = 0; // net
    int KST = 0;
};

struct TImportFilterRec
{
    int Firmennummer = 0;
    int Kasse = 0;
    int Belegnummer = 0;
    int KontoNr = 0;
    int Buchungsschluessel = 0;
    double Bruttobetrag = 0;
    double Steuerbetrag = 0;
    double FW_Betrag = 0;
    double BelegDat = 0; // TDateTime
    double BuchDat = 0;
    double FaelligDat = 0;
    int Buchungsperiode = 0;
    QString Waehrung;
    int ZahlkondSchluessel = 0;
    int USTSchluessel = 0;
    double UStProz = 0;
    QString Zuordnungstext;
    QString Fremdbelegnummer;
    QString Buchungstext;
    QList<TImportFilterLine> Zeilen; // Anzahl entries
};

// Decodes one record; recordNo (from 1) names it in the message of a refusal
// (EImportFilterRecord). A buffer of any other size than 488 bytes is refused too.
TImportFilterRec DecodeImportFilterRec(std::span<const std::uint8_t> data, int recordNo);
// The bytes of a record (the library's side; the tests and the demo write their files
// with it). Texts are cut to their fields.
QByteArray EncodeImportFilterRec(const TImportFilterRec &rec);

// The invoice currency's units per home unit the record's gross amounts give
// (FW_Betrag / Bruttobetrag); 1 where they give none (a zero amount, different signs).
double ImportFilterKurs(const TImportFilterRec &rec);
// The rows that a record gives, head first (LfdNr and KopfsatzLfdNr still to be set).
// The head carries the record's rate (Kurs, Kursdatum = BelegDat), Valutadatum = BelegDat,
// its tax in the invoice currency, and the cost centre, contra account and tax key of its
// lines where they all carry the same (else 0, 0 and 999). A line carries the home gross
// (UStProz + 100) × net / 100 in Bruttobetrag, that gross in the invoice currency in
// FW_Betrag and the negated tax net × UStProz / 100 in the invoice currency in
// Steuerbetrag, each in cents; where the record's lines add up to its head, the rounding
// remainders go to the largest line so that they still do. Texts as the table takes them
// (ImportFilterTextChanges).
QList<TRechnungRow> ImportFilterRows(const TImportFilterRec &rec);
// What the rows change of the record's texts: control characters replaced, text beyond a
// column cut ("„Buchungstext“ auf 50 Zeichen gekürzt"); empty when nothing.
QStringList ImportFilterTextChanges(const TImportFilterRec &rec);
// Writes the record's head and lines in one transaction under new running numbers;
// returns the head's number. A database error rolls back and passes to the caller. An
// import passes its own insert query (on db), which then stays prepared from record to
// record.
int ImportFilterRecord(TDatabase &db, const TImportFilterRec &rec, TQuery *insert = nullptr);

// ---- The library --------------------------------------------------------------------------

// Loads the library and binds its five entry points (each may be missing). Without a file
// name, "libLumerantFilter.so" is looked for in the program's folder, then in the build's
// plugin folder, then through the system's search. True when a library was loaded; a
// missing library is no error (the import stays unavailable). Loads only once.
bool LoadFilterLibrary(const QString &fileName = QString());
// Calls ExitDLL (when bound) and unloads the library.
void UnloadFilterLibrary();
bool FilterLibraryLoaded();
// True while GetData was found: the main window offers the import only then.
bool FilterImportAvailable();
// The loaded file's name (without folder), its folder, and the library's version text
// (GetVersionInfo; empty without it): the about box's row.
QString FilterLibraryName();
QString FilterLibraryFolder();
QString FilterLibraryVersion();

// A row of the invoice book's about box: caption, value, third column.
struct TAboutRow
{
    QString Caption;
    QString Value;
    QString Comment;
    bool operator==(const TAboutRow &) const = default;
};
// The about box's rows after the common ones: the loaded import library (name, version
// text, folder; none without a library), then "Ulx", "Obn KoRe" and "Zelbau" with "aktiv"
// for each integration that is switched on and for a current company with the Zelbau flag.
QList<TAboutRow> LumerantAboutRows(bool ulxIntegration, bool obnIntegration, bool zelbau);

// ---- The import run ---------------------------------------------------------------------

// One import: Start calls InitDLL and GetCount, then each Step fetches one record with
// GetData and writes it. The caller decides the pace (the window pauses between records
// without blocking). A record that is refused is named in Refused() and skipped, one whose
// texts were changed in Changed(); a database error passes to the caller (the records
// before it stay written). When the library delivers fewer records than it counted (our
// library counts a record that the end of its file cuts off), Incomplete() says where the
// data ended.
class TFilterImport
{
public:
    explicit TFilterImport(TDatabase &db);
    ~TFilterImport();

    // The library's count: 0 = nothing to import, negative = unknown. Raises when the
    // library has no GetData.
    int Start();
    // False when the library has no more records.
    bool Step();

    int Imported() const;
    const QStringList &Refused() const;
    // "Importsatz 3: „Buchungstext“ auf 50 Zeichen gekürzt", one entry per change.
    const QStringList &Changed() const;
    // Empty while the data ended where the count said; else the message naming the record.
    QString Incomplete() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The message for the end of an import that refused records (empty when none was).
QString FilterImportRefusedMessage(const QStringList &refused);
// The message for the records whose texts the import changed (empty when none).
QString FilterImportChangedMessage(const QStringList &changed);
