#pragma once

// The three fixed-width records that hand invoices to the financial accounting: the
// posting record XXSEQINP (632 characters), the tax-split record XXSEQISA (394) and the
// address record XXSEQIKO (1276), each with its builder class, and the field tables that
// lay them out.
//
// - A record is 8-bit text in Windows-1252 without separators; a new record is all
//   blanks and a field the builder never sets stays blank.
// - Every field is described once, in its record's field table (name, offset, width,
//   format). The builders write through the table, and the table reads any record back
//   (ReadFields, FieldValue): the tests and the checks of a transfer use that.
// - Amounts are always written with "," as decimal separator, whatever the regional
//   settings, and read back the same way.
// - Formats: N (integer zero-padded to the width, "-" inside the width), A9 (an account
//   "%9.9d" across a one-character class field and the eight-character number after it),
//   D6 (date "YYMMDD", blanks for none), S (signed amount: |value| with two decimals,
//   zero-filled, then "+" or "-"), U (unsigned amount, zero-filled, negative values
//   refused), T (text cut or blank-filled), F (whole number, zero-filled). A formatted
//   value longer than its field keeps its leading characters.
//
// Main thread only (the running number of the posting records is process-wide).

#include "platform/DateTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <span>

class TFirmenListItem;

// ---- Field tables ----------------------------------------------------------------------------

enum class TFeldFormat {
    Leer,           // never written by the builder: stays blank
    Text,           // T: text, cut or filled with blanks
    Zahl,           // N: integer zero-padded
    ZahlOderLeer,   // N, blanks for a negative value
    Konto,          // A9: class digit or eight-digit number of an account
    Datum,          // D6: "YYMMDD", blanks for no date
    Betrag,         // S: signed amount, always written
    BetragOderLeer, // S, blanks for 0
    Prozent,        // U: unsigned amount
    Periode,        // "YYYYMM"
    Ganzzahl,       // F: whole number in a double, zero-filled ("%11.0f")
    Kennzeichen,    // a code the builder sets (kinds, flags, voucher kind, unit)
    Kostenobjekt,   // class character and number of a cost object (three forms)
    Slots,          // five repeated slots of the tax split
};

struct TSatzFeld
{
    const char *Name;
    int Offset;
    int Breite;
    TFeldFormat Format;
};

struct TSatzLayout
{
    const char *Name; // "XXSEQINP", also the file's name
    int Laenge;
    std::span<const TSatzFeld> Felder;

    // The index of the field with that name (exact), -1 when there is none.
    int IndexOf(const QString &name) const;
};

const TSatzLayout &XXSEQINPLayout();
const TSatzLayout &XXSEQISALayout();
const TSatzLayout &XXSEQIKOLayout();

// One field of a record as it stands.
struct TSatzFeldText
{
    QString Name;
    int Offset = 0;
    QByteArray Text; // the field's raw characters
};

// Every field of the record in table order; a record of another length is read as far as
// it goes (missing characters count as blanks).
QList<TSatzFeldText> ReadFields(const TSatzLayout &layout, const QByteArray &record);

// The field's value by its format: texts and codes as QString (raw, Windows-1252
// decoded), N, A9 and cost-object parts as int (-1 when not a number), D6 as QDate
// (invalid for blanks), S and U as double (0 when unreadable), the period as int yyyymm
// (0 when unreadable), F as double (-1 when unreadable).
QVariant FieldValue(const TSatzLayout &layout, const QByteArray &record, int field);
QVariant FieldValue(const TSatzLayout &layout, const QByteArray &record, const QString &name);

// The records of an interface file: lines of exactly the record length, each ended by
// CR LF. Raises Exception naming the file and the record number at a line that is not.
QList<QByteArray> SplitRecords(const TSatzLayout &layout, const QByteArray &content,
                               const QString &fileName);

// ---- Shared helpers --------------------------------------------------------------------------

// "1" <-> "2", anything else a blank.
char SwapSollHabenChar(char c);
// "YYMMDD" of a date, six blanks for 0.
QByteArray DateToYYMMDD(TDateTime date);
// Six characters YYMMDD as a date (two-digit years by the regional century window); 0
// when they are not a date.
TDateTime YYMMDDToDate(const QByteArray &text);
// The value zero-padded to width digits ("-" counts inside), in exactly width characters.
void PutIntField(int value, int width, char *dest);
// width blanks for a negative value, else PutIntField.
void PutIntFieldOrBlank(int value, int width, char *dest);
// The value with the decimals right-aligned in width characters, leading blanks as "0".
void PutFloatField(int width, int decimals, char *dest, double value);
// The value with the decimals as the class library's Format("%.*f") writes it, with ","
// as decimal separator: rounded to 18 significant digits, then halves away from zero.
QByteArray FixedText(double value, int decimals);
// |value| with two decimals in width - 1 characters, zero-filled, then "+" or "-".
QByteArray SignedAmountField(int width, double value);
// The value with two decimals in width characters, zero-filled, no sign; raises
// EConvertError "FloatToMORVEKFloat does not accept negative numbers" for a negative value.
QByteArray UnsignedAmountField(int width, double value);
// The amount of a signed field: a trailing "-" negates, "+" or a blank is dropped, ","
// is the decimal separator; 0 when unreadable.
double ParseSignedAmountField(const QByteArray &text);

// ---- Record kinds and voucher kinds -----------------------------------------------------------

enum TBuchungsart { baUnknown, baBUC, baDIV, baSAB, baSVO, baSVP };

// The voucher-kind table by the absolute value of the folded booking key (0 to 10).
struct TBelegartEintrag
{
    const char *Code;     // two characters
    char SollHaben;       // '1' debit, '2' credit, ' ' none
    int MengenVorzeichen; // sign of a posted quantity
};
// Index -1 gives "??"; indexes outside -1..10 give the entry of index 0.
const TBelegartEintrag &BelegartEintrag(int index);
// The index of a stored booking key: the folded key's absolute value (keys above 50 taken
// minus 100); -1 when it lies outside the table.
int BelegartIndex(int storedKey);

// ---- XXSEQINP ---------------------------------------------------------------------------------

// The builder of one posting record. Set the kind first, then the other properties, take
// DataStr and drop the builder. Setters that depend on the kind: in a DIV record the
// contra account and the four cost objects are blank; in a SAB record the value date, the
// tax amount and the payment term are blank. The payment-term detail fields can only be
// set while the payment term is 999. Getters never raise: integers read -1 and amounts 0
// when the field is not a number.
class TKardoBuchung
{
public:
    // A blank record of Applikation (first two characters) with the voucher kind
    // Buchungsschluessel ("ER"; the lowest matching table index, 0 when none), kind BUC,
    // the debit/credit flag of the voucher kind and the next running number.
    TKardoBuchung(const QString &Applikation, const QString &Buchungsschluessel);

    // The company decides the cost-object form; not owned, may be nullptr.
    const TFirmenListItem *Firma = nullptr;
    // The two add-on cost-accounting integrations (the program settings).
    bool UlxIntegration = false;
    bool ObnIntegration = false;

    const QByteArray &DataStr() const { return m_data; }
    QString Applik_KZ() const;
    void InvertSollHabenKZ();

    QString GetBuchungsschluessel() const;
    void SetBuchungsschluessel(const QString &value);
    TBuchungsart GetBuchungsart() const;
    void SetBuchungsart(TBuchungsart value);
    int GetFirmennummer() const;
    void SetFirmennummer(int value);
    int GetFiliale() const;
    void SetFiliale(int value);
    // A period number yyyymm, or a date whose month is meant.
    TDateTime GetBuchungsperiode() const;
    void SetBuchungsperiode(TDateTime value);
    TDateTime GetErfassungsdatum() const;
    void SetErfassungsdatum(TDateTime value);
    int GetErfassungsStapelNr() const;
    void SetErfassungsStapelNr(int value);
    int GetLaufende_Nr() const;
    void SetLaufende_Nr(int value);
    int GetTransaktionsNr() const;
    void SetTransaktionsNr(int value);
    int GetKonto() const;
    void SetKonto(int value);
    int GetGegenkonto() const;
    void SetGegenkonto(int value);
    int GetKST_KTR1() const;
    void SetKST_KTR1(int value);
    int GetKST_KTR2() const;
    void SetKST_KTR2(int value);
    int GetKOA_KST() const;
    void SetKOA_KST(int value);
    int GetKOA_KTR() const;
    void SetKOA_KTR(int value);
    TDateTime GetBelegdatum() const;
    void SetBelegdatum(TDateTime value);
    TDateTime GetValutadatum() const;
    void SetValutadatum(TDateTime value);
    double GetBetragEW() const;
    void SetBetragEW(double value);
    double GetSteuerbetragEW() const;
    void SetSteuerbetragEW(double value);
    int GetSteuersatznummer() const;
    void SetSteuersatznummer(int value);
    double GetSteuerprozentsatz() const;
    void SetSteuerprozentsatz(double value);
    double GetBetragFW() const;
    void SetBetragFW(double value);
    double GetSteuerbetragFW() const;
    void SetSteuerbetragFW(double value);
    int GetWaehrungsnummer() const;
    void SetWaehrungsnummer(int value);
    double GetBelegnummer() const;
    void SetBelegnummer(double value);
    QString GetVerrechBelegNr() const;
    void SetVerrechBelegNr(const QString &value);
    QString GetBuchungstext() const;
    void SetBuchungstext(const QString &value);
    QString GetZuordnung() const;
    void SetZuordnung(const QString &value);
    QString GetTextFremdbelegNr() const;
    void SetTextFremdbelegNr(const QString &value);
    QString GetLieferscheinnummer() const;
    void SetLieferscheinnummer(const QString &value);
    int GetZahlungskondition() const;
    void SetZahlungskondition(int value);
    int GetSkonto1Tage() const;
    void SetSkonto1Tage(int value);
    double GetSkonto1Prozent() const;
    void SetSkonto1Prozent(double value);
    int GetSkonto2Tage() const;
    void SetSkonto2Tage(int value);
    double GetSkonto2Prozent() const;
    void SetSkonto2Prozent(double value);
    int GetNettoFaelligTage() const;
    void SetNettoFaelligTage(int value);
    TDateTime GetSkto1FaelligDatum() const;
    void SetSkto1FaelligDatum(TDateTime value);
    TDateTime GetSkto2FaelligDatum() const;
    void SetSkto2FaelligDatum(TDateTime value);
    TDateTime GetNettoFaelligDatum() const;
    void SetNettoFaelligDatum(TDateTime value);
    double GetSkontofaehig() const;
    void SetSkontofaehig(double value);
    double GetSkonto1Betrag() const;
    void SetSkonto1Betrag(double value);
    double GetSkonto2Betrag() const;
    void SetSkonto2Betrag(double value);
    QString GetOP_Status_KZ() const;
    void SetOP_Status_KZ(const QString &value);
    QString GetOP_Status_KZ_Extern() const;
    void SetOP_Status_KZ_Extern(const QString &value);
    QString GetOP_Sperr_KZ() const;
    void SetOP_Sperr_KZ(const QString &value);
    TDateTime GetOP_Sperrdat_von() const;
    void SetOP_Sperrdat_von(TDateTime value);
    TDateTime GetOP_Sperrdat_bis() const;
    void SetOP_Sperrdat_bis(TDateTime value);
    int GetMahnstufe() const;
    void SetMahnstufe(int value);
    TDateTime GetDatumLetzteMahung() const;
    void SetDatumLetzteMahung(TDateTime value);
    // True writes "N" (the amounts are not in euro), false "J".
    bool GetBetragEW_EUR() const;
    void SetBetragEW_EUR(bool value);
    double GetMenge() const;
    void SetMenge(double value);
    QString GetME() const;
    void SetME(const QString &value);
    QString GetAuftragsnummer() const;
    void SetAuftragsnummer(const QString &value);
    bool GetOhneWarenwert() const { return m_ohneWarenwert; }
    void SetOhneWarenwert(bool value);

private:
    void setCostObject(int field, int value, bool integrationForm);
    int getCostObject(int field) const;
    bool rotatedCostObjects() const;
    void requirePaymentTerm999() const;

    QByteArray m_data;
    int m_bs = 0; // index in the voucher-kind table
    bool m_ohneWarenwert = false;
};

// The process-wide running number of the posting records: 0 at program start (and after
// ResetRunState), raised by each new builder and each change of the voucher kind.
int KardoLaufendeNr();
// Back to 0.
void ResetKardoLaufendeNr();

// ---- XXSEQISA ---------------------------------------------------------------------------------

// How the tax and the net amount of a split booking divide over up to five tax keys.
class TKardoSteueraufteilung
{
public:
    static constexpr int SlotCount = 5;

    TKardoSteueraufteilung();

    const QByteArray &DataStr() const { return m_data; }

    // Copies the head fields of the posting record of the DIV head; nullptr changes
    // nothing.
    void FillFrom(const TKardoBuchung *Parent);
    // Adds one line's amounts to the slot of its key: the first slot holding the key or,
    // failing that, the first empty one. Raises "Zu viele verschiedene
    // Steuerschlüssel!" (record unchanged) for a sixth key.
    void AddRecord(int Steuersatz, double BetragNetto, double BetragSteuer);

    // Slots 1 to 5.
    int GetSteuersatznummer(int slot) const; // -1 when blank
    void SetSteuersatznummer(int slot, int value);
    double GetSteuerbetrag(int slot) const;
    void SetSteuerbetrag(int slot, double value);
    double GetEntgeltbetrag(int slot) const;
    void SetEntgeltbetrag(int slot, double value);
    double GetSteuerprozentsatz(int slot) const;
    void SetSteuerprozentsatz(int slot, double value);

private:
    char *slotField(int field, int slot, int width);
    QByteArray slotText(int field, int slot, int width) const;
    QByteArray m_data;
};

// ---- XXSEQIKO ---------------------------------------------------------------------------------

// The one-time address of an invoice on a sundry personal account.
class TKardoAnschriften
{
public:
    // Blanks, Applikation's first two characters, then the defaults of a new address
    // (zeros in the numeric fields, reminder group 1, reminder by fax 1, zeros in the
    // bank codes and account numbers).
    explicit TKardoAnschriften(const QString &Applikation);

    const QByteArray &DataStr() const { return m_data; }
    QString Applik_KZ() const;

    // By the field table: texts are cut or filled, integers written in their format
    // (N, N or blank for negative values, A9 accounts), doubles as whole numbers.
    void SetText(int field, const QString &value);
    QString GetText(int field) const;
    void SetInteger(int field, int value);
    int GetInteger(int field) const;
    void SetFloat(int field, double value);
    double GetFloat(int field) const;

    // The account of the invoice (Konto_SA with Konto_Nr).
    int GetKonto() const;
    void SetKonto(int value);
    // A different bank account: 0 writes the class character "0" and eight blanks.
    int GetAbw_Bank_Personenkonto() const;
    void SetAbw_Bank_Personenkonto(int value);

private:
    QByteArray m_data;
};

// The field indexes of the address record, in table order.
namespace Iko {
enum Feld : int {
    Applik_KZ,
    Firmennummer,
    Konto_SA,
    Konto_Nr,
    Belegnummer,
    Matchcode,
    Datenschutzklasse,
    Aenderungs_ID,
    Format_Kennzeichen,
    Anrede_Kennzeichen,
    Name_1,
    Name_2,
    Abteilung_Empfaenger,
    PLZ_Postfach,
    Postfach,
    Strasse,
    Postleitzahl,
    Ort_1,
    Ort_2,
    Zustell_Postamt,
    Staaten_Kennzeichen,
    Laender_Kennzeichen,
    Sprachenschluessel,
    Waehrungsnummer,
    Kurzanschrift,
    Brief_Anrede,
    Telefonnummer_2,
    Telefonnummer_1,
    Telexnummer,
    Telefaxnummer,
    Teletexnummer,
    BTX_Nummer,
    Mail_Box_Nummer,
    Umsatzsteuer_ID_Land_KZ,
    Umsatzsteuer_ID_Nummer,
    Werksleistung,
    Dreiecksgeschaeft_KZ,
    BBN_BBS_Nummer,
    Kreditlimit,
    Versicherungslimit,
    Konzernlimit,
    Wechselobligo,
    Versicherungs_Gesellschaft,
    Vertragsart,
    Vertragsnummer,
    Mahngruppe,
    Mahnung_Fax_Sz,
    Mahnungsart,
    Finanzdispogruppe,
    Mahn_Info1,
    Mahn_Info2,
    Zinsart,
    Zinsgruppe,
    Letztes_Zinsdatum,
    Naechstes_Zinsdatum,
    Zahlungs_Schluesselziffer,
    Abw_Bank_Personenkonto_SA,
    Abw_Bank_Personenkonto_NR,
    Abw_Bank_Kontoinhaber,
    Zahlung_Vorg_Bank,
    Zahlgruppe,
    Bundesbank_Melde_Sz,
    PBC_ESR_Nr_CH,
    Bank1_Land,
    Bank1_Leitzahl,
    Bank1_Bankkonto_Nummer,
    Bank1_Bezeichnung,
    Bank2_Land,
    Bank2_Leitzahl,
    Bank2_Bankkonto_Nummer,
    Bank2_Bezeichnung,
    Bank3_Land,
    Bank3_Typ,
    Bank3_Leitzahl,
    Bank3_Bankkonto_Nummer,
    Bank3_Name1,
    Bank3_Name2,
    Bank3_Strasse,
    Bank3_Ort,
    Zahl_Info1,
    Zahl_Info2,
    AZV_Land,
    AZV_Zahlungsart,
    AZV_Weisungsschluessel,
    AZV_Kostenverrechnung,
    AZV_Dienstleistung,
    Betrag_EW_EURO,
    IBAN_Nummer,
    Vers_Anteil,
    Limits_bis_Datum,
    Email,
    Sz_Refefax,
    Count
};
} // namespace Iko
