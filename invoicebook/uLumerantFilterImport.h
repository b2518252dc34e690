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
// byte within its field. Kasse, the account numbers, the voucher number, the period and
// the lines' contra accounts and cost centres go to int or float columns and are taken as
// they come. Blanks and NUL bytes that pad a text or the currency code to its field carry
// nothing and are dropped without a word (an engine that keeps trailing blanks would find
// such a text by no filter). Texts lose their control characters (each becomes a blank: a
// tab or line break in a text would break the lines of the text export) and are cut to
// their columns; the import names the records whose texts it changed. Anything else is
// refused with a German message naming the record and the field; nothing of a refused
// record is written and the import goes on with the next one.
//
// The record's company must be set up, and its currency (whole, as the field holds it; none
// means the home currency) be one of the company's currencies with a rate at the voucher
// date (IImportStammdaten); otherwise the record is refused, naming the company or the code.
//
// Amounts: Bruttobetrag is the gross in the home currency, FW_Betrag the gross in the
// invoice currency (Waehrung); Steuerbetrag and the lines' net amounts are in the home
// currency. The record's rate is FW_Betrag / Bruttobetrag. The invoice is stored as the
// editor stores it, in cents: the amounts in the invoice currency come from the record
// (the gross as it stands, the tax and the lines' gross and tax at the record's rate,
// adding up to the head), the amounts in the home currency and the rate (Kurs, of the
// voucher date) from the company's rate, each line's gross converted on its own. A record
// whose home amounts differ from that rate by more than rounding is named, and so is one
// whose lines do not add up to its head, that has no lines or whose gross in the invoice
// currency is 0: the editor would refuse it until it is put right. A record in the home
// currency has no rate: its gross is its Bruttobetrag, its lines keep its amounts, and a
// FW_Betrag that differs from that gross is named.

#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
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

// What the import needs of a record's company.
class IImportStammdaten
{
public:
    virtual ~IImportStammdaten() = default;
    // The company's home currency; nullopt when the company is not set up.
    virtual std::optional<QString> Hauswaehrung(int firma) = 0;
    // Whether the company's currencies hold the code.
    virtual bool WaehrungAngelegt(int firma, const QString &waehrung) = 0;
    // The company's rate of the currency at the date for the account (units of the currency
    // per home unit); nullopt when it has none.
    virtual std::optional<double> Kurs(int firma, int kontoNr, const QString &waehrung,
                                       TDateTime datum) = 0;
};

// The master data the program has opened (the company list, each company's currencies and
// rates through GetKurs, as the editor asks them); every answer is kept for the import. The
// current company's currency list, which reading another company's refills, is read again.
class TImportStammdaten : public IImportStammdaten
{
public:
    TImportStammdaten();
    ~TImportStammdaten() override;
    std::optional<QString> Hauswaehrung(int firma) override;
    bool WaehrungAngelegt(int firma, const QString &waehrung) override;
    std::optional<double> Kurs(int firma, int kontoNr, const QString &waehrung,
                               TDateTime datum) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The company's rate of a record: its home currency, and the rate of the record's currency
// at the voucher date (1 for the home currency or none).
struct TImportKurs
{
    double Kurs = 1;
    QString Hauswaehrung;
};
// Refuses (EImportFilterRecord, naming record recordNo) a record of a company that is not
// set up, of a currency the company does not keep or one longer than the invoice's column,
// or without the company's rate at the voucher date.
TImportKurs ImportFilterKursDerFirma(const TImportFilterRec &rec, IImportStammdaten &stammdaten,
                                     int recordNo);

// The rows that a record gives at the company's rate kurs, head first (LfdNr and
// KopfsatzLfdNr still to be set). The head carries the rate (Kurs, Kursdatum = BelegDat),
// Valutadatum = BelegDat, the gross in the invoice currency in cents and in the home
// currency at kurs, its tax in the invoice currency, and the cost centre, contra account and
// tax key of its lines where they all carry the same (else 0, 0 and 999). A line carries its
// gross (UStProz + 100) × net / 100 and its negated tax net × UStProz / 100 in the invoice
// currency (FW_Betrag, Steuerbetrag; at the record's rate, else at kurs), in cents, the
// rounding remainders on the largest line so that the lines add up to the head where the
// record's lines do; and that gross in the home currency at kurs (Bruttobetrag). Texts as
// the table takes them (ImportFilterTextChanges).
QList<TRechnungRow> ImportFilterRows(const TImportFilterRec &rec, double kurs);
// The rows of a record at the company's rate; a record in the home currency has no rate:
// its head takes the record's Bruttobetrag (FW_Betrag where that is 0), its lines the
// record's amounts, and ImportFilterBetragHinweise names a FW_Betrag that differs.
QList<TRechnungRow> ImportFilterRows(const TImportFilterRec &rec, const TImportKurs &kurs);
// What the rows change of the record's texts: control characters replaced, text beyond a
// column cut ("„Buchungstext“ auf 50 Zeichen gekürzt"); empty when nothing.
QStringList ImportFilterTextChanges(const TImportFilterRec &rec);
// What the import says of a record's amounts (rows: ImportFilterRows at kurs.Kurs); each
// text empty when there is nothing to say.
struct TImportFilterBetraege
{
    // "Kurs des Satzes 1,0525 statt 1,0950 der Firma; Beträge in EUR neu berechnet"
    QString Umgerechnet;
    // "Die Zeilen ergeben brutto 118,00 USD, der Kopf 119,00 USD", "Der Bruttobetrag in USD
    // ist 0", "Der Satz hat keine Zeilen", a FW_Betrag of a home-currency record that is not
    // its gross
    QString Abweichung;
};
TImportFilterBetraege ImportFilterBetragHinweise(const TImportFilterRec &rec,
                                                 const TImportKurs &kurs,
                                                 const QList<TRechnungRow> &rows);
// What the editor would refuse of a record's rows (ImportFilterRows), "" when nothing: a
// line that fails the rules every line meets (ZeilenMangel; checked where the record's
// company is the current one, whose accounts and cost objects the program holds), an
// external voucher number the company already carries (ValidateFremdbelegNr: in the
// accounting, on an invoice, also one an earlier record of the same file brought).
QString ImportFilterMangel(TDatabase &db, const QList<TRechnungRow> &rows);
// Writes the rows of a record (ImportFilterRows) in one transaction under new running
// numbers; returns the head's number. A database error rolls back and passes to the
// caller. An import passes its own insert query (on db), which then stays prepared from
// record to record.
int ImportFilterRecord(TDatabase &db, const QList<TRechnungRow> &rows, TQuery *insert = nullptr);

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
// texts were changed in Changed(), one whose amounts were converted at the company's rate
// in Converted(), one whose amounts do not add up in ToCheck(); a database error passes to
// the caller (the records before it stay written). When the library delivers fewer records
// than it counted (our library counts a record that the end of its file cuts off),
// Incomplete() says where the data ended.
class TFilterImport
{
public:
    TFilterImport(TDatabase &db, IImportStammdaten &stammdaten);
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
    // "Importsatz 3: Kurs des Satzes …", one entry per record (TImportFilterBetraege).
    const QStringList &Converted() const;
    // "Importsatz 4: Die Zeilen ergeben …", one entry per record.
    const QStringList &ToCheck() const;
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
// The message for the records whose amounts were converted at the company's rate.
QString FilterImportConvertedMessage(const QStringList &converted);
// The message for the records taken whose amounts do not add up (empty when none).
QString FilterImportToCheckMessage(const QStringList &toCheck);

// What the end of an import says: how many invoices came, the count of each kind of note,
// and the notes themselves (where the data ended, the refused records, those that do not add
// up, those converted, those whose texts changed), each a heading with its entries.
struct TFilterImportErgebnis
{
    QString Importiert;   // "Es wurden 28 Rechnungen importiert."
    QStringList Anzahlen; // "Nicht importiert: 3", one a kind of note that has entries
    QStringList Hinweise; // the notes' lines, headings and entries
    bool Warnung() const { return !Hinweise.isEmpty(); }
    // Importiert and the notes, one a line: the whole text of a message box.
    QString Text() const;
};
TFilterImportErgebnis FilterImportErgebnis(int imported, const QString &incomplete,
                                           const QStringList &refused, const QStringList &toCheck,
                                           const QStringList &converted,
                                           const QStringList &changed);
TFilterImportErgebnis FilterImportErgebnis(const TFilterImport &import);
