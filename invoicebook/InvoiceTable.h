#pragma once

// The invoice table of the invoice book: one row per invoice head, per split line and per
// booking template, with its status codes, booking keys, account numbers and the stored
// exchange rate; and the writing of new rows.
//
// Row kinds: a head has KopfsatzLfdNr 0 and a company above 0; a split line carries its
// head's LfdNr in KopfsatzLfdNr and repeats the head's company, account, voucher data,
// status and key; a booking template has company 0, account 0 and KopfsatzLfdNr 0 and
// keeps its owner (company, 0 = all) in Kasse. Dates are integers yyyymmdd (0 = none),
// periods yyyymm.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class TDataSet;
class TQuery;

// ---- Status ---------------------------------------------------------------------------------

// The column Status holds the digit.
enum TRechnungStatus : int {
    stErfasst = 0,            // captured, not checked
    stGeprueft = 1,           // checked (approved)
    stUebergabeStorniert = 2, // transfer undone; may be transferred again
    stUebergeben = 3,         // transferred, or moved to the history without transfer
    stStorniert = 4,          // reversed
};
// The status icon of an invoice that is not complete enough to be checked.
inline constexpr int StatusIconUnvollstaendig = 5;

// "0" .. "4".
QString StatusCode(TRechnungStatus status);
// The list of current invoices shows 0 to 2, the history 3 and 4.
bool IsHistoryStatus(int status);

// ---- Booking keys and voucher kinds ------------------------------------------------------------

enum TBuchungsschluessel : int {
    bsSollbuchung = 1,
    bsHabenbuchung = 2,
    bsAusgangsrechnung = 3,
    bsEingangsrechnung = 4,
    bsAusgangsgutschrift = 5,
    bsEingangsgutschrift = 6,
    bsAusgangszahlung = 7,
    bsEingangszahlung = 8,
};

// The two-letter voucher kind of a stored key (folded first, sign ignored): 1 "SO",
// 2 "HA", 3 "AR", 4 "ER", 5 "AG", 6 "EG", 7 and 9 "AZ", 8 and 10 "EZ"; two blanks for 0
// and for keys outside the table.
QString Belegart(int storedKey);
// The kind as lists show it: "storno " before the kind of a reversal.
QString BuchungsschluesselText(int storedKey);
// The editor's names of keys 1 to 8 ("1 - Sollbuchung" ... "8 - Eingangszahlung").
QStringList BuchungsschluesselNamen();

// ---- Account numbers --------------------------------------------------------------------------

// kind × 100000000 + number; kind 0 general ledger, 1 debtor, 2 creditor.
inline constexpr int KontoArtFaktor = 100000000;
inline constexpr int kaSachkonto = 0;
inline constexpr int kaDebitor = 1;
inline constexpr int kaKreditor = 2;

constexpr int KontoArt(int konto)
{
    return konto / KontoArtFaktor;
}
constexpr int KontoNummer(int konto)
{
    return konto % KontoArtFaktor;
}
constexpr int MakeKonto(int art, int nummer)
{
    return art * KontoArtFaktor + nummer;
}
// "number.kind" as lists show an account ("70001.2").
QString KontoAnzeige(int konto);

// ---- Exchange rate --------------------------------------------------------------------------

// The rate as the head stores it: eight significant digits without the decimal point,
// round(r × 10^(7 − trunc(log10 r))) with halves to even; 150.5 gives 15050000, 0.85
// gives 8500000. 0 for a rate that is not above 0 or beyond the powers of ten of a double.
int KursToInt(double rate);
// The rate back from the stored value: the decimal point is placed by the ratio of the
// amounts in the invoice currency and in the home currency; 1 when the amounts give no
// ratio (zero, or of different signs).
double KursFromInt(int kurs, double fwBetrag, double bruttobetrag);
// The gross amount in the home currency of an amount in the invoice currency:
// round(fw / rate × 100) / 100 with halves to even.
double BruttoAusFW(double fwBetrag, double rate);

// ---- Fixed-width texts --------------------------------------------------------------------

// Every text written into a column of fixed width is cut to it first, and every reader that
// compares a text with such a column cuts it the same way: one database keeps a longer text
// whole, another refuses it, so only a text that fits is the same text everywhere.

// The first width characters of the text; a character outside the basic plane (two UTF-16
// units, one character of the column) is kept whole or left out whole.
QString ColumnText(const QString &text, int width);
// The assignment text of an invoice (Zuordnungstext) and of an open item of the accounting
// (Zuordnung).
inline constexpr int ZuordnungBreite = 20;
// The width of a text column of the invoice table; 0 for the other columns.
int RechnungTextBreite(const QString &column);

// ---- Rows -------------------------------------------------------------------------------------

// One row of the invoice table, columns in their stored order. Text columns are
// fixed-width: a text is written cut to its column (RechnungTextBreite), an empty one as
// one blank.
struct TRechnungRow
{
    int LfdNr = -1; // -1 until saved
    int Firmennummer = 0;
    int KontoNr = 0;
    int KST = 0;
    int BelegDat = 0;
    int FaelligDat = 0;
    int Gegenkonto = 0;
    int BuchDat = 0;
    QString IsDM;
    int UstSchluessel = 0; // 999 on a head whose lines carry different keys
    int ZahlkondSchluessel = 0;
    QString Zuordnungstext;   // 20
    QString Fremdbelegnummer; // 25
    QString Status = QStringLiteral("0");
    int Buchungsschluessel = 0;
    double Bruttobetrag = 0;
    double UStProz = 0;
    double Steuerbetrag = 0;
    int Buchungsperiode = 0;
    int Valutadatum = 0;
    int KopfsatzLfdNr = 0;
    QString Buchungstext; // 50
    int Filiale = 0;
    double BetragSkontofaehig = 0;
    int Kasse = 0;
    QString Waehrung; // 3
    int Kursdatum = 0;
    int Kurs = 0;
    double FW_Betrag = 0;
    QString Herkunft = QStringLiteral("0"); // 10
    int UebergabeDat = 0;
    int UebergabeNr = 0;
    int KTR = 0;
    QString HatBemerkung = QStringLiteral("0");
    double Belegnummer = 0;
    QString KTR_Ulx; // 15
    QString OhneWarenwert = QStringLiteral("0");
    double Menge = 0;
    QString Mengeneinheit; // 3
    QString Auftragsnummer;
    int Lfd_Nr_Adresse = 0;
    int Aenderungsdatum = 0;
    QString Aenderungs_ID; // 3
    QString Freigabe_ID;   // 3
};

// The 44 column names in stored order.
const QStringList &RechnungColumns();
// "INSERT INTO  LMRechnungen (...) VALUES (:LfdNr, ...)", logical name, one line.
QString RechnungInsertSQL();
// Sets the query to the insert statement (mapped to the current names) unless it holds it
// already, binds every column of the row and executes it.
void InsertRechnungRow(TQuery &query, const TRechnungRow &row);
// "UPDATE  LMRechnungen SET ... WHERE LfdNr = :LfdNr", every column but LfdNr.
QString RechnungUpdateSQL();
// Writes every column of the stored row row.LfdNr, as InsertRechnungRow binds them;
// returns the number of rows changed (0: there is no such row).
qint64 UpdateRechnungRow(TQuery &query, const TRechnungRow &row);
// "Die Rechnungszeile %1 wurde inzwischen an einem anderen Arbeitsplatz geändert oder
// übertragen.": the row is no longer as it was read, and nothing was written.
QString ZeileGeaendertText(int lfdNr);
// The row at the data set's cursor, by column name; a missing column or NULL keeps the
// row's default (texts read as stored, servers may have cut their trailing blanks).
TRechnungRow ReadRechnungRow(const TDataSet &dataSet);

// The rows of the negated copy that stands beside a reversed invoice, for data prepared as
// rows of column name -> value (head first, then its lines in the given order). Every row
// of the copy takes the next running number after lfdNr (which is advanced), the stored
// key of the reversal (-k or 100 - k for kind k), status "0", no transfer (UebergabeNr and
// UebergabeDat 0), no approval (Freigabe_ID " ") and no remark; Herkunft holds the
// number of the row it reverses, and the lines point to the copy's head. FW_Betrag,
// Bruttobetrag and Steuerbetrag are negated on every row, BetragSkontofaehig on the head,
// whose amount it is; every other column is the original's. The program itself reverses
// through CopyOrReverseBeleg (uSharedFunc.h).
QList<QVariantMap> ReversalRows(const QVariantMap &head, const QList<QVariantMap> &lines, int key,
                                int &lfdNr);
