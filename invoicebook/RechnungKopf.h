#pragma once

// The head of the invoice open in the invoice editor: the row as it was read and as it
// is now, the sign rules of its amounts, the text conversions of its date, amount and
// period fields, and the duplicate-voucher check. Nothing is written to the database
// here; the editor's save writes the row.
//
// Sign rules. The stored booking key is the kind 1 to 8; a reversal copy stores the
// negated kind plus 100 (96 for kind 4), which NormalizeBuchungsschluessel folds back to
// the negative kind. The head's gross in the entered currency is stored as
// BetragSign(key) × |amount|: an outgoing invoice (3) positive, an incoming one (4)
// negative, a reversal the opposite of what it reverses; the head's tax has the opposite
// sign of the gross. Split lines book the other side: their amounts carry ZeilenVZ(key).
//
// Main thread only.

#include "foundation/UtMath.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "platform/DateTime.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class TDatabase;
class TFirmenListItem;
class TQuery;

// ---- Sign rules -------------------------------------------------------------------------

// The sign of a booking kind, indexed by the absolute kind 0..10; 0 outside.
int BuchungsartSign(int kind);
// FloatSign(folded key) × BuchungsartSign(|folded key|): the sign of a head's gross.
int BetragSign(int storedKey);
// The multiplier of amounts typed into a split line: -BetragSign.
int ZeilenVZ(int storedKey);
// |amount| with the head's sign for the key.
double HeadAmount(int storedKey, double amount);
// True when the kinds book on opposite sides (the split lines change their sign).
bool SeiteWechselt(int oldStoredKey, int newStoredKey);

// ---- Field texts ------------------------------------------------------------------------

// Dates are shown with IntDateText, amounts with BetragText (InvoiceList.h).
// The stored value of a date typed into a head date field: an empty text is today, an
// unreadable one 0.
int IntDateFromText(const QString &text);
// The gross as typed: with automatic decimals a text without the decimal separator is
// read in cents ("11900" = 119,00). Unreadable gives 0.
double BetragFromText(const QString &text, bool autoDezimal);
// The largest amount the posting records carry (foundation/UtMath): a larger one typed into
// an amount field is refused instead of being stored as another number.
constexpr double MaxBetrag = MaxAmount;
bool BetragImRahmen(double amount);
// "Brutto: höchstens 99.999.999.999,99 ..." for the field named.
QString BetragRahmenHinweis(const QString &feld);
// "Netto: „12,3x“ ist kein gültiger Betrag." for a field whose text is no amount.
QString BetragLesbarHinweis(const QString &feld, const QString &text);
// "Gegenkonto: „9x“ ist keine gültige Nummer." for an account or cost object that cannot be read.
QString KontoLesbarHinweis(const QString &feld, const QString &text);
// The period typed as "MM.YYYY": without a point (or ending with it) the current year is
// taken; months 1 to 15 (the closing periods too); a year below 50 is 20xx, below 100
// 19xx. False for anything else.
bool PeriodeAusText(const QString &text, int currentYear, int &period);
// "MM.YYYY" of a period yyyymm.
QString PeriodText(int period);

// ---- The head ------------------------------------------------------------------------

// True when every column of the two rows holds the same value.
bool SameRechnungRow(const TRechnungRow &a, const TRechnungRow &b);

class TRechnungKopf
{
public:
    // The row now and as it was read (equal right after Load or StartAppend).
    TRechnungRow Row;
    TRechnungRow OldRow;
    bool IsNew = false;

    // A new head of the company: LfdNr -1, status "0", today's booking date, the home
    // currency, several tax keys (999), the preset period and booking key of the settings
    // and the contra account of the cash desk (0 without one).
    void StartAppend(const TFirmenListItem *firma, int firmennummer, int kasse, int kassenKonto);
    // Reads the head with LfdNr; false when there is none (nothing changed then).
    bool Load(TDatabase &db, int lfdNr);

    // True when a field differs from the value it was read with.
    bool Modified() const { return !SameRechnungRow(Row, OldRow); }
    // Forgets the changes.
    void Cancel() { Row = OldRow; }

    int FoldedKey() const;
    // A reversal copy (IstStornoSchluessel).
    bool IsReversal() const;
    int VZ() const { return ZeilenVZ(Row.Buchungsschluessel); }
    // FW_Betrag gets the sign of the current key.
    void NormalizeBetragSign();
    // The gross as the user typed it, given the key's sign.
    void SetBrutto(double typed);
    // Gross plus tax.
    double Nettobetrag() const { return Row.FW_Betrag + Row.Steuerbetrag; }
    // The date the voucher date names; today when it names none.
    TDateTime BelegDatum() const;
};

// The duplicate-voucher check: another head of the company with the same voucher
// number, booking key and account (never account 0, never the head itself), or else an
// open item of the accounting for the company, account and voucher number. The head's answer
// is kept while the four values stay the same. It reads on the database's ShortWaits
// connection: the user waits for it (the save checks with it). Never raises: an error gives
// false (traced).
class TBelegExists
{
public:
    explicit TBelegExists(TDatabase &db);
    ~TBelegExists();
    TBelegExists(const TBelegExists &) = delete;
    TBelegExists &operator=(const TBelegExists &) = delete;

    bool Check(const TRechnungRow &head);
    // The open-item look-up; the accounting's CheckOP unless tests put another in.
    std::function<bool(int firma, int konto, double belegnummer)> CheckOP;

private:
    TDatabase &m_db;
    bool m_known = false; // m_found holds the answer for the values below
    bool m_found = false;
    int m_firma = 0, m_key = 0, m_konto = 0, m_lfdNr = 0;
    double m_beleg = 0;
};
