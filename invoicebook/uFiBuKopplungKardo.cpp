/*
 * Builds and reads fixed-width character records of three kinds: postings, their tax splits and
 * addresses. Each kind has a table with the offset, width and format of its fields, and a buffer
 * that starts as blanks. Setters format a value straight into the buffer and getters parse it back
 * out, so the buffer holds nearly all the state. The table-driven readers do the same for raw
 * content that has been split into records. Postings draw their running number from one shared
 * counter, and a tax split copies its head from a posting. The posting kind, the payment term and
 * the company settings must be set before the setters that depend on them.
 */
#include "invoicebook/uFiBuKopplungKardo.h"

#include "foundation/UtStrin.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

using F = TFeldFormat;

// ---- XXSEQINP -------------------------------------------------------------------------------

namespace Inp {
// The values are used as indexes into kInpFelder, so a new field must go into the enum and the
// table at the same position. Some code also relies on neighbours: a class field (_SA) is directly
// followed by its number field (_Nr), which is addressed as field + 1.
enum Feld : int {
    Applik_KZ,
    Firmennummer,
    Buchungsperiode,
    Erfassungsdatum,
    ErfassungsStapelNr,
    Laufende_Nr,
    Transakt_Nr,
    Buchungsart_KZ,
    Buchungs_ID,
    Konto_SA,
    Konto_Nr,
    Gegenkonto_SA,
    Gegenkonto_Nr,
    An_Firmennummer,
    Von_Filialnummer,
    An_Filialnummer,
    Belegnummer,
    Unter_Belegnummer,
    Belegdatum,
    Valutadatum,
    BS_Bezeichnung,
    BS_Nummer_KD,
    BS_Bezeichnung_KD,
    Herkunft,
    Soll_Haben_SZ,
    Storno_SZ,
    Betrag_EW,
    Steuer_Betrag_EW,
    Skonto_Betrag_EW,
    Steuersatznummer,
    Steuer_Art,
    Steuerprozentsatz,
    Entgelt_Betrag,
    Skontofaehig_SZ,
    UST_ID_Nummer,
    UST_ID_Nummer_KD,
    Werksleistungs_KZ,
    Dreiecksgeschaefts_KZ,
    Betrag_FW,
    Steuer_Betrag_FW,
    Skonto_Betrag_FW,
    Waehrungsnummer,
    Waehrungskurs,
    Waehrungseinheit,
    Waehrungsbezeichnung,
    Sachkonto_F_V_SA,
    Sachkonto_F_V_Nr,
    Ford_Verbindl_KZ,
    Text_Fremdbeleg_Nr,
    Zuordnung,
    Buchungstext,
    Zusatztext_SZ,
    Menge,
    Mengen_KZ,
    KST_KTR1_SA,
    KST_KTR1_Nr,
    KST_KTR2_SA,
    KST_KTR2_Nr,
    KST_KTR3_SA,
    KST_KTR3_Nr,
    KOA_KST_SA,
    KOA_KST_Nr,
    KOA_KTR_SA,
    KOA_KTR_Nr,
    KOA_Projekt_SA,
    KOA_Projekt_Nr,
    Zahlungskonditionsnummer,
    Skonto1_Tage,
    Skonto1_Prozent,
    Skonto2_Tage,
    Skonto2_Prozent,
    Netto_Faellig_Tage,
    Skonto1_Faelligdatum,
    Skonto2_Faelligdatum,
    Netto_Faelligdatum,
    Skontofaehiger_Betrag,
    Skonto1_Betrag,
    Skonto2_Betrag,
    Stichtag_Zahlungsanweisung,
    Verrechnungs_Belegnummer,
    Unter_Verr_Belegnummer,
    OP_Status_KZ,
    OP_Status_KZ_Extern,
    OP_Sperr_KZ,
    OP_Sperrdat_von,
    OP_Sperrdat_bis,
    Auftragsnummer,
    Auftragsdatum,
    Lieferscheinnummer,
    Lieferdatum,
    Mahnstufe,
    Datum_letzte_Mahnung,
    Betrag_EW_EURO,
    Count
};
} // namespace Inp

// Offsets count from zero and the fields follow each other without gaps: each offset is the one
// before plus its width, up to 631 + 1 = 632, the record length. Widening one field therefore
// moves all later offsets. The format column only steers FieldValue; the setters of TKardoBuchung
// choose their own formatting.
constexpr TSatzFeld kInpFelder[] = {
    {"Applik_KZ", 0, 2, F::Kennzeichen},
    {"Firmennummer", 2, 3, F::Zahl},
    {"Buchungsperiode", 5, 6, F::Periode},
    {"Erfassungsdatum", 11, 6, F::Datum},
    {"ErfassungsStapelNr", 17, 6, F::Zahl},
    {"Laufende_Nr", 23, 5, F::Zahl},
    {"Transakt_Nr", 28, 5, F::Zahl},
    {"Buchungsart_KZ", 33, 3, F::Kennzeichen},
    {"Buchungs_ID", 36, 3, F::Leer},
    {"Konto_SA", 39, 1, F::Konto},
    {"Konto_Nr", 40, 8, F::Konto},
    {"Gegenkonto_SA", 48, 1, F::Konto},
    {"Gegenkonto_Nr", 49, 8, F::Konto},
    {"An_Firmennummer", 57, 3, F::Leer},
    {"Von_Filialnummer", 60, 4, F::ZahlOderLeer},
    {"An_Filialnummer", 64, 4, F::ZahlOderLeer},
    {"Belegnummer", 68, 11, F::Ganzzahl},
    {"Unter_Belegnummer", 79, 3, F::Leer},
    {"Belegdatum", 82, 6, F::Datum},
    {"Valutadatum", 88, 6, F::Datum},
    {"BS_Bezeichnung", 94, 3, F::Kennzeichen},
    {"BS_Nummer_KD", 97, 3, F::Leer},
    {"BS_Bezeichnung_KD", 100, 3, F::Leer},
    {"Herkunft", 103, 10, F::Leer},
    {"Soll_Haben_SZ", 113, 1, F::Kennzeichen},
    {"Storno_SZ", 114, 1, F::Leer},
    {"Betrag_EW", 115, 15, F::Betrag},
    {"Steuer_Betrag_EW", 130, 15, F::Betrag},
    {"Skonto_Betrag_EW", 145, 15, F::Leer},
    {"Steuersatznummer", 160, 3, F::ZahlOderLeer},
    {"Steuer_Art", 163, 5, F::Leer},
    {"Steuerprozentsatz", 168, 6, F::Prozent},
    {"Entgelt_Betrag", 174, 15, F::Leer},
    {"Skontofaehig_SZ", 189, 1, F::Leer},
    {"UST_ID_Nummer", 190, 15, F::Leer},
    {"UST_ID_Nummer_KD", 205, 15, F::Leer},
    {"Werksleistungs_KZ", 220, 1, F::Leer},
    {"Dreiecksgeschaefts_KZ", 221, 1, F::Leer},
    {"Betrag_FW", 222, 15, F::BetragOderLeer},
    {"Steuer_Betrag_FW", 237, 15, F::BetragOderLeer},
    {"Skonto_Betrag_FW", 252, 15, F::Leer},
    {"Waehrungsnummer", 267, 3, F::Zahl},
    {"Waehrungskurs", 270, 8, F::Leer},
    {"Waehrungseinheit", 278, 1, F::Leer},
    {"Waehrungsbezeichnung", 279, 3, F::Leer},
    {"Sachkonto_F_V_SA", 282, 1, F::Leer},
    {"Sachkonto_F_V_Nr", 283, 8, F::Leer},
    {"Ford_Verbindl_KZ", 291, 1, F::Leer},
    {"Text_Fremdbeleg_Nr", 292, 25, F::Text},
    {"Zuordnung", 317, 20, F::Text},
    {"Buchungstext", 337, 50, F::Text},
    {"Zusatztext_SZ", 387, 1, F::Leer},
    {"Menge", 388, 15, F::BetragOderLeer},
    {"Mengen_KZ", 403, 3, F::Kennzeichen},
    {"KST_KTR1_SA", 406, 1, F::Kostenobjekt},
    {"KST_KTR1_Nr", 407, 8, F::Kostenobjekt},
    {"KST_KTR2_SA", 415, 1, F::Kostenobjekt},
    {"KST_KTR2_Nr", 416, 8, F::Kostenobjekt},
    {"KST_KTR3_SA", 424, 1, F::Leer},
    {"KST_KTR3_Nr", 425, 8, F::Leer},
    {"KOA_KST_SA", 433, 1, F::Kostenobjekt},
    {"KOA_KST_Nr", 434, 8, F::Kostenobjekt},
    {"KOA_KTR_SA", 442, 1, F::Kostenobjekt},
    {"KOA_KTR_Nr", 443, 8, F::Kostenobjekt},
    {"KOA_Projekt_SA", 451, 1, F::Leer},
    {"KOA_Projekt_Nr", 452, 8, F::Leer},
    {"Zahlungskonditionsnummer", 460, 3, F::Zahl},
    {"Skonto1_Tage", 463, 3, F::Zahl},
    {"Skonto1_Prozent", 466, 5, F::Prozent},
    {"Skonto2_Tage", 471, 3, F::Zahl},
    {"Skonto2_Prozent", 474, 5, F::Prozent},
    {"Netto_Faellig_Tage", 479, 4, F::Zahl},
    {"Skonto1_Faelligdatum", 483, 6, F::Datum},
    {"Skonto2_Faelligdatum", 489, 6, F::Datum},
    {"Netto_Faelligdatum", 495, 6, F::Datum},
    {"Skontofaehiger_Betrag", 501, 15, F::BetragOderLeer},
    {"Skonto1_Betrag", 516, 15, F::BetragOderLeer},
    {"Skonto2_Betrag", 531, 15, F::BetragOderLeer},
    {"Stichtag_Zahlungsanweisung", 546, 6, F::Leer},
    {"Verrechnungs_Belegnummer", 552, 11, F::Kennzeichen},
    {"Unter_Verr_Belegnummer", 563, 3, F::Leer},
    {"OP_Status_KZ", 566, 1, F::Text},
    {"OP_Status_KZ_Extern", 567, 1, F::Text},
    {"OP_Sperr_KZ", 568, 2, F::Text},
    {"OP_Sperrdat_von", 570, 6, F::Datum},
    {"OP_Sperrdat_bis", 576, 6, F::Datum},
    {"Auftragsnummer", 582, 15, F::Text},
    {"Auftragsdatum", 597, 6, F::Leer},
    {"Lieferscheinnummer", 603, 15, F::Text},
    {"Lieferdatum", 618, 6, F::Leer},
    {"Mahnstufe", 624, 1, F::ZahlOderLeer},
    {"Datum_letzte_Mahnung", 625, 6, F::Datum},
    {"Betrag_EW_EURO", 631, 1, F::Kennzeichen},
};
// Catches a field added to only one of enum and table. Two swapped entries pass unnoticed, because
// only the number of entries is compared.
static_assert(std::size(kInpFelder) == Inp::Count);
static_assert(Inp::Count == 93);

// ---- XXSEQISA -------------------------------------------------------------------------------

namespace Isa {
// Index into kIsaFelder, in the same order as that table.
enum Feld : int {
    Applik_KZ,
    Firmennummer,
    Buchungsperiode,
    Erfassungsdatum,
    ErfassungsStapelNr,
    Laufende_Nr,
    Transakt_Nr,
    Konto_SA,
    Konto_Nr,
    Belegnummer,
    Unter_Belegnummer,
    Belegdatum,
    SkontofaehigSZ,
    Steuersatznummer,
    Steuerbetrag,
    Entgeltbetrag,
    Steuerprozentsatz,
    Applikation,
    SkontoauftNr,
    SkontoauftBetrag,
    Count
};
} // namespace Isa

// The fields with format Slots are small arrays inside the record. Their widths all hold five
// slots: 5 x 3 for the tax keys, 5 x 15 for both amounts and 5 x 6 for the percentages. Slot n of
// each field belongs to slot n of the others.
constexpr TSatzFeld kIsaFelder[] = {
    {"Applik_KZ", 0, 2, F::Kennzeichen},
    {"Firmennummer", 2, 3, F::Zahl},
    {"Buchungsperiode", 5, 6, F::Periode},
    {"Erfassungsdatum", 11, 6, F::Datum},
    {"ErfassungsStapelNr", 17, 6, F::Zahl},
    {"Laufende_Nr", 23, 5, F::Zahl},
    {"Transakt_Nr", 28, 5, F::Zahl},
    {"Konto_SA", 33, 1, F::Konto},
    {"Konto_Nr", 34, 8, F::Konto},
    {"Belegnummer", 42, 11, F::Ganzzahl},
    {"Unter_Belegnummer", 53, 3, F::Leer},
    {"Belegdatum", 56, 6, F::Datum},
    {"SkontofaehigSZ", 62, 5, F::Leer},
    {"Steuersatznummer", 67, 15, F::Slots},
    {"Steuerbetrag", 82, 75, F::Slots},
    {"Entgeltbetrag", 157, 75, F::Slots},
    {"Steuerprozentsatz", 232, 30, F::Slots},
    {"Applikation", 262, 2, F::Leer},
    {"SkontoauftNr", 264, 55, F::Leer},
    {"SkontoauftBetrag", 319, 75, F::Leer},
};
// As with the posting table, this compares the number of entries and not their order.
static_assert(std::size(kIsaFelder) == Isa::Count);

// The head fields of the tax split, copied character for character from the posting
// record: (tax-split field, posting field).
constexpr std::pair<Isa::Feld, Inp::Feld> kIsaKopf[] = {
    {Isa::Applik_KZ, Inp::Applik_KZ},
    {Isa::Firmennummer, Inp::Firmennummer},
    {Isa::Buchungsperiode, Inp::Buchungsperiode},
    {Isa::Erfassungsdatum, Inp::Erfassungsdatum},
    {Isa::ErfassungsStapelNr, Inp::ErfassungsStapelNr},
    {Isa::Laufende_Nr, Inp::Laufende_Nr},
    {Isa::Transakt_Nr, Inp::Transakt_Nr},
    {Isa::Konto_SA, Inp::Konto_SA},
    {Isa::Konto_Nr, Inp::Konto_Nr},
    {Isa::Belegnummer, Inp::Belegnummer},
    {Isa::Unter_Belegnummer, Inp::Unter_Belegnummer},
    {Isa::Belegdatum, Inp::Belegdatum},
};

// ---- XXSEQIKO -------------------------------------------------------------------------------

constexpr TSatzFeld kIkoFelder[] = {
    {"Applik_KZ", 0, 2, F::Kennzeichen},
    {"Firmennummer", 2, 3, F::Zahl},
    {"Konto_SA", 5, 1, F::Konto},
    {"Konto_Nr", 6, 8, F::Konto},
    {"Belegnummer", 14, 11, F::Ganzzahl},
    {"Matchcode", 25, 15, F::Text},
    {"Datenschutzklasse", 40, 3, F::Zahl},
    {"Aenderungs_ID", 43, 3, F::Text},
    {"Format_Kennzeichen", 46, 3, F::Text},
    {"Anrede_Kennzeichen", 49, 4, F::Text},
    {"Name_1", 53, 40, F::Text},
    {"Name_2", 93, 40, F::Text},
    {"Abteilung_Empfaenger", 133, 40, F::Text},
    {"PLZ_Postfach", 173, 10, F::Text},
    {"Postfach", 183, 10, F::Text},
    {"Strasse", 193, 40, F::Text},
    {"Postleitzahl", 233, 10, F::Text},
    {"Ort_1", 243, 40, F::Text},
    {"Ort_2", 283, 40, F::Text},
    {"Zustell_Postamt", 323, 40, F::Text},
    {"Staaten_Kennzeichen", 363, 3, F::Text},
    {"Laender_Kennzeichen", 366, 3, F::Text},
    {"Sprachenschluessel", 369, 2, F::Zahl},
    {"Waehrungsnummer", 371, 3, F::Zahl},
    {"Kurzanschrift", 374, 20, F::Text},
    {"Brief_Anrede", 394, 50, F::Text},
    {"Telefonnummer_2", 444, 20, F::Text},
    {"Telefonnummer_1", 464, 20, F::Text},
    {"Telexnummer", 484, 20, F::Text},
    {"Telefaxnummer", 504, 20, F::Text},
    {"Teletexnummer", 524, 20, F::Text},
    {"BTX_Nummer", 544, 20, F::Text},
    {"Mail_Box_Nummer", 564, 20, F::Text},
    {"Umsatzsteuer_ID_Land_KZ", 584, 2, F::Text},
    {"Umsatzsteuer_ID_Nummer", 586, 13, F::Text},
    {"Werksleistung", 599, 1, F::Text},
    {"Dreiecksgeschaeft_KZ", 600, 1, F::Text},
    {"BBN_BBS_Nummer", 601, 13, F::Ganzzahl},
    {"Kreditlimit", 614, 11, F::Ganzzahl},
    {"Versicherungslimit", 625, 11, F::Ganzzahl},
    {"Konzernlimit", 636, 11, F::Ganzzahl},
    {"Wechselobligo", 647, 11, F::Ganzzahl},
    {"Versicherungs_Gesellschaft", 658, 10, F::Text},
    {"Vertragsart", 668, 10, F::Text},
    {"Vertragsnummer", 678, 25, F::Text},
    {"Mahngruppe", 703, 2, F::Zahl},
    {"Mahnung_Fax_Sz", 705, 1, F::Zahl},
    {"Mahnungsart", 706, 1, F::ZahlOderLeer},
    {"Finanzdispogruppe", 707, 2, F::ZahlOderLeer},
    {"Mahn_Info1", 709, 2, F::Text},
    {"Mahn_Info2", 711, 2, F::Text},
    {"Zinsart", 713, 1, F::ZahlOderLeer},
    {"Zinsgruppe", 714, 2, F::ZahlOderLeer},
    {"Letztes_Zinsdatum", 716, 6, F::ZahlOderLeer},
    {"Naechstes_Zinsdatum", 722, 6, F::ZahlOderLeer},
    {"Zahlungs_Schluesselziffer", 728, 2, F::Zahl},
    {"Abw_Bank_Personenkonto_SA", 730, 1, F::Konto},
    {"Abw_Bank_Personenkonto_NR", 731, 8, F::Konto},
    {"Abw_Bank_Kontoinhaber", 739, 40, F::Text},
    {"Zahlung_Vorg_Bank", 779, 3, F::ZahlOderLeer},
    {"Zahlgruppe", 782, 2, F::Zahl},
    {"Bundesbank_Melde_Sz", 784, 2, F::Zahl},
    {"PBC_ESR_Nr_CH", 786, 10, F::Text},
    {"Bank1_Land", 796, 3, F::Zahl},
    {"Bank1_Leitzahl", 799, 15, F::Text},
    {"Bank1_Bankkonto_Nummer", 814, 25, F::Text},
    {"Bank1_Bezeichnung", 839, 40, F::Text},
    {"Bank2_Land", 879, 3, F::Zahl},
    {"Bank2_Leitzahl", 882, 15, F::Text},
    {"Bank2_Bankkonto_Nummer", 897, 25, F::Text},
    {"Bank2_Bezeichnung", 922, 40, F::Text},
    {"Bank3_Land", 962, 3, F::Zahl},
    {"Bank3_Typ", 965, 10, F::Text},
    {"Bank3_Leitzahl", 975, 15, F::Text},
    {"Bank3_Bankkonto_Nummer", 990, 25, F::Text},
    {"Bank3_Name1", 1015, 40, F::Text},
    {"Bank3_Name2", 1055, 40, F::Text},
    {"Bank3_Strasse", 1095, 40, F::Text},
    {"Bank3_Ort", 1135, 40, F::Text},
    {"Zahl_Info1", 1175, 2, F::Text},
    {"Zahl_Info2", 1177, 2, F::Text},
    {"AZV_Land", 1179, 3, F::Text},
    {"AZV_Zahlungsart", 1182, 2, F::Zahl},
    {"AZV_Weisungsschluessel", 1184, 2, F::Zahl},
    {"AZV_Kostenverrechnung", 1186, 2, F::Zahl},
    {"AZV_Dienstleistung", 1188, 3, F::Zahl},
    {"Betrag_EW_EURO", 1191, 1, F::Text},
    {"IBAN_Nummer", 1192, 35, F::Text},
    {"Vers_Anteil", 1227, 2, F::Zahl},
    {"Limits_bis_Datum", 1229, 6, F::Zahl},
    {"Email", 1235, 40, F::Text},
    {"Sz_Refefax", 1275, 1, F::Zahl},
};
// The enum for this table comes from the header, so both places have to change together when a
// field is added.
static_assert(std::size(kIkoFelder) == Iko::Count);
static_assert(Iko::Count == 92);

// The record length is a number of its own and is not derived from the table. It must equal offset
// plus width of the last field, since it sizes the blank buffers and is the length SplitRecords
// insists on.
const TSatzLayout kInpLayout{"XXSEQINP", 632, kInpFelder};
const TSatzLayout kIsaLayout{"XXSEQISA", 394, kIsaFelder};
const TSatzLayout kIkoLayout{"XXSEQIKO", 1276, kIkoFelder};

// ---- Formatting -------------------------------------------------------------------------------

// The records always carry "," as decimal separator, whatever the regional settings.
const TFormatSettings &recordFormat()
{
    // Built once on first use and shared afterwards. Both separators are set explicitly so that
    // the text form does not depend on what the German preset contains.
    static const TFormatSettings settings = [] {
        TFormatSettings s = TFormatSettings::German();
        s.DecimalSeparator = u',';
        s.ThousandSeparator = u'.';
        return s;
    }();
    return settings;
}

// Places text in exactly width characters: cut, or filled with blanks.
void place(char *dest, int width, const char *text, qsizetype length)
{
    // Text that is too long loses its right end, so "12345" in a width of 3 becomes "123". For
    // numbers this would drop the low digits, which is why values have to fit their field. No
    // terminating zero is written, as the next field starts right behind.
    const qsizetype n = std::min<qsizetype>(length, width);
    std::memcpy(dest, text, size_t(n));
    if (n < width)
        std::memset(dest + n, ' ', size_t(width - n));
}

void place(char *dest, int width, const QByteArray &text)
{
    place(dest, width, text.constData(), text.size());
}

QByteArray latin(const QString &text)
{
    return text.toLatin1();
}

// "%w.wd": at least w digits, a "-" in front of a negative number.
QByteArray zeroPadded(int value, int width)
{
    // The digits are written from the end of the buffer towards its front, so no reversal is
    // needed. 24 characters leave ample room for the ten digits of an int, the widths used here
    // and the sign.
    char buf[24];
    // Negating in unsigned arithmetic also works for the smallest int, whose positive counterpart
    // does not fit into an int.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    int n = 0;
    // The loop runs at least once, so that 0 yields a digit as well.
    do {
        buf[sizeof buf - 1 - n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n < width)
        buf[sizeof buf - 1 - n++] = '0';
    // The sign comes on top of the width: -5 with width 3 gives "-005", four characters.
    if (value < 0)
        buf[sizeof buf - 1 - n++] = '-';
    return QByteArray(buf + sizeof buf - n, n);
}

// A whole field as an integer the way StrToInt reads it: blanks before, a sign, digits to
// the end; -1 for anything else.
int fieldInt(const char *p, int width)
{
    // Examples with width 3: "007" and "  7" give 7, "7  " gives -1 because blanks are accepted
    // only in front, and a blank field gives -1 too. A stored -1 cannot be told apart from an
    // unreadable field.
    int i = 0;
    while (i < width && p[i] == ' ')
        ++i;
    bool negative = false;
    if (i < width && (p[i] == '-' || p[i] == '+')) {
        negative = p[i] == '-';
        ++i;
    }
    // Blank fields and a lone sign end here; without the check they would come out as 0.
    if (i == width)
        return -1;
    qint64 value = 0;
    for (; i < width; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
        // Checked after every digit, so the 64-bit value can never overflow, however wide the
        // field is.
        if (value > 0x7fffffffLL)
            return -1;
    }
    return int(negative ? -value : value);
}

int fieldInt(const QByteArray &record, const TSatzFeld &f)
{
    // A record that ends before or inside the field counts as unreadable, which keeps the read
    // within the buffer.
    if (record.size() < f.Offset + f.Breite)
        return -1;
    return fieldInt(record.constData() + f.Offset, f.Breite);
}

// A number of a field: "," is the decimal separator, "." groups thousands, blanks around
// it are ignored; NaN when the text is no number.
double parseNumber(const QByteArray &text)
{
    char buf[64];
    int n = 0;
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    // Blank text has no value, and text of 64 or more characters is refused because the loop below
    // writes up to one character per input character into buf.
    if (i == end || end - i >= qsizetype(sizeof buf))
        return std::nan("");
    for (; i < end; ++i) {
        const char c = text[i];
        // Dots are dropped wherever they stand, and the comma becomes the point that from_chars
        // expects: "1.234,50" turns into "1234.50".
        if (c == '.')
            continue;
        if (c == ',')
            buf[n++] = '.';
        else if ((c >= '0' && c <= '9') || c == '-' || c == '+')
            buf[n++] = c;
        else
            return std::nan("");
    }
    double value = 0;
    const char *first = buf;
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped here.
    if (n > 0 && *first == '+')
        ++first;
    const auto res = std::from_chars(first, buf + n, value);
    // The whole text has to be consumed. Something like "12-3" stops at the second sign and gives
    // NaN instead of 12.
    if (res.ec != std::errc() || res.ptr != buf + n)
        return std::nan("");
    return value;
}

// The "%11.0f" voucher number, -1 when unreadable.
double fieldFloat(const QByteArray &text)
{
    const double v = parseNumber(text);
    return std::isnan(v) ? -1 : v;
}

TDateTime periodToDate(const QByteArray &text)
{
    // "202403" is split into year 2024 and month 3 and becomes 1 March 2024. 0 stands for no date
    // and is returned for blanks, for other text and for a month that does not exist.
    if (text.size() != 6)
        return 0;
    const int value = fieldInt(text.constData(), 6);
    TDateTime result = 0;
    if (value < 0 || !TryEncodeDate(value / 100, value % 100, 1, result))
        return 0;
    return result;
}

QByteArray fieldBytes(const QByteArray &record, const TSatzFeld &f)
{
    // mid returns less than the width, or nothing, when the record is too short. The rest is
    // filled with blanks so that callers can read the full width without a check of their own.
    QByteArray text = record.mid(f.Offset, f.Breite);
    if (text.size() < f.Breite)
        text.append(QByteArray(f.Breite - text.size(), ' '));
    return text;
}

// The running number of the posting records; atomic only so that runs on connections of
// their own (tests) stay well-defined.
struct TKardoState
{
    // Counts up before use, so the first posting after a reset gets number 1.
    std::atomic<int> laufendeNr{0};
    void Reset() { laufendeNr = 0; }
};

TKardoState &kardoState()
{
    return RunState<TKardoState>();
}

} // namespace

// ---- Field tables ----------------------------------------------------------------------------

int TSatzLayout::IndexOf(const QString &name) const
{
    // Compares names exactly, including upper and lower case. The -1 for an unknown name can be
    // passed on to FieldValue, which answers it with an invalid QVariant.
    for (size_t i = 0; i < Felder.size(); ++i)
        if (name == QLatin1String(Felder[i].Name))
            return int(i);
    return -1;
}

const TSatzLayout &XXSEQINPLayout()
{
    return kInpLayout;
}

const TSatzLayout &XXSEQISALayout()
{
    return kIsaLayout;
}

const TSatzLayout &XXSEQIKOLayout()
{
    return kIkoLayout;
}

// Lists the raw text of each field in table order, with its padding and without any conversion,
// which shows a record as it stands.
QList<TSatzFeldText> ReadFields(const TSatzLayout &layout, const QByteArray &record)
{
    QList<TSatzFeldText> fields;
    fields.reserve(qsizetype(layout.Felder.size()));
    for (const TSatzFeld &f : layout.Felder)
        fields.append({QLatin1String(f.Name), f.Offset, fieldBytes(record, f)});
    return fields;
}

// Converts one field according to its format in the table. What a blank or unreadable field turns
// into depends on the format: -1 for whole numbers, accounts and voucher numbers, 0 for amounts,
// percentages and periods. Text keeps its fill blanks.
QVariant FieldValue(const TSatzLayout &layout, const QByteArray &record, int field)
{
    if (field < 0 || field >= int(layout.Felder.size()))
        return {};
    const TSatzFeld &f = layout.Felder[size_t(field)];
    const QByteArray text = fieldBytes(record, f);
    switch (f.Format) {
    case F::Zahl:
    case F::ZahlOderLeer:
    case F::Konto:
    case F::Kostenobjekt:
        // Only this one field is read. For an account that is either the class digit or the
        // eight-digit number, whereas the account getters of the classes join both.
        return fieldInt(text.constData(), f.Breite);
    case F::Datum:
        return ToQDate(YYMMDDToDate(text));
    case F::Betrag:
    case F::BetragOderLeer:
        return ParseSignedAmountField(text);
    case F::Prozent: {
        const double v = parseNumber(text);
        return std::isnan(v) ? 0.0 : v;
    }
    case F::Periode: {
        const TDateTime d = periodToDate(text);
        // A missing period has to be returned before DecodeDate, which would otherwise produce the
        // year and month of day zero.
        if (d == 0)
            return 0;
        int y, m, day;
        DecodeDate(d, y, m, day);
        return y * 100 + m;
    }
    case F::Ganzzahl:
        return fieldFloat(text);
    case F::Leer:
    case F::Text:
    case F::Kennzeichen:
    case F::Slots:
        // These formats have no single number or date to convert. A Slots field in particular
        // comes back as one long text with all its slots.
        break;
    }
    return Cp1252::toUnicode(text);
}

QVariant FieldValue(const TSatzLayout &layout, const QByteArray &record, const QString &name)
{
    return FieldValue(layout, record, layout.IndexOf(name));
}

QList<QByteArray> SplitRecords(const TSatzLayout &layout, const QByteArray &content,
                               const QString &fileName)
{
    QList<QByteArray> records;
    // The two extra characters are the CR LF behind each record.
    const qsizetype lineLength = layout.Laenge + 2;
    qsizetype pos = 0;
    while (pos < content.size()) {
        const int number = int(records.size()) + 1;
        // The first CR LF from the start of a record must stand exactly at the record length. A
        // record that is too short, too long or without line end therefore stops the whole import,
        // since later offsets could no longer be trusted. Empty content gives an empty list.
        const qsizetype end = content.indexOf("\r\n", pos);
        if (end < 0 || end - pos != layout.Laenge) {
            throw Exception(u"%1, Satz %2: der Satz ist nicht %3 Zeichen lang oder nicht mit "
                            u"CR LF abgeschlossen."_s.arg(fileName)
                                .arg(number)
                                .arg(layout.Laenge));
        }
        records.append(content.mid(pos, layout.Laenge));
        pos += lineLength;
    }
    return records;
}

// ---- Shared helpers --------------------------------------------------------------------------

char SwapSollHabenChar(char c)
{
    // Turns '1' into '2' and back. Anything else becomes blank, so a posting whose key has no side
    // stays without one.
    return c == '1' ? '2' : c == '2' ? '1' : ' ';
}

QByteArray DateToYYMMDD(TDateTime date)
{
    // A date of 0 means none and is written as six blanks, which YYMMDDToDate reads back as 0.
    if (date == 0)
        return QByteArray(6, ' ');
    int y, m, d;
    DecodeDate(date, y, m, d);
    // The double remainder keeps the two digits between 0 and 99 even for a negative year.
    QByteArray out = zeroPadded(((y % 100) + 100) % 100, 2);
    out += zeroPadded(m, 2);
    out += zeroPadded(d, 2);
    return out;
}

// Returns 0 for everything that is not six digits forming an existing date, so callers see blank
// and damaged dates alike as no date.
TDateTime YYMMDDToDate(const QByteArray &text)
{
    if (text.size() != 6)
        return 0;
    for (char c : text)
        if (c < '0' || c > '9')
            return 0;
    const int yy = (text[0] - '0') * 10 + (text[1] - '0');
    const int mm = (text[2] - '0') * 10 + (text[3] - '0');
    const int dd = (text[4] - '0') * 10 + (text[5] - '0');
    // Two-digit years as the regional settings read them: within the century window
    // around the current year.
    int year = yy;
    const int window = recordFormat().TwoDigitYearCenturyWindow;
    int currentYear, cm, cd;
    DecodeDate(Date(), currentYear, cm, cd);
    // With a window of 50 in the year 2024 the threshold is 1974. Then 73 is first read as 1973,
    // lies below the threshold and becomes 2073, while 74 stays 1974 and 24 becomes 2024. The
    // result depends on the current date, so the same two digits can mean another century years
    // later.
    const int threshold = currentYear - window;
    year += threshold / 100 * 100;
    if (window > 0 && year < threshold)
        year += 100;
    TDateTime result = 0;
    if (!TryEncodeDate(year, mm, dd, result))
        return 0;
    return result;
}

// Fills with zeros on the left: 42 in width 5 is written as "00042". The value should be
// non-negative and fit the width, because place cuts what is too long.
void PutIntField(int value, int width, char *dest)
{
    place(dest, width, zeroPadded(value, width));
}

// Zero counts as a value and is written as zeros; only a negative value leaves the field blank.
void PutIntFieldOrBlank(int value, int width, char *dest)
{
    if (value < 0)
        std::memset(dest, ' ', size_t(width));
    else
        PutIntField(value, width, dest);
}

QByteArray FixedText(double value, int decimals)
{
    // Beyond the fast path's range the class library's own formatting decides.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15 || decimals < 0 || decimals > 15)
        return latin(Format(u"%.*f"_s, {decimals, value}, recordFormat()));
    // Asks for 18 significant digits, more than a double needs to be told apart from its
    // neighbours. The rounding thus works on the stored binary value: 1.005 is stored slightly
    // below that and gives "1,00" with two decimals.
    constexpr int kDigits = 18;
    char digits[kDigits + 2];
    int count = 0;
    int exponent = 0; // digits before the decimal point
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // The text has the form d.ddde+xx. The digits are collected without the point, and the
    // exponent becomes the position of the decimal point: 12.5 gives the digits "125" and the
    // exponent 2.
    if (magnitude != 0) {
        char buf[48];
        const auto res = std::to_chars(buf, buf + sizeof buf, magnitude,
                                       std::chars_format::scientific, kDigits - 1);
        const char *p = buf;
        digits[count++] = *p++;
        if (*p == '.')
            ++p;
        while (p < res.ptr && *p != 'e' && count < kDigits)
            digits[count++] = *p++;
        int exp = 0;
        if (p < res.ptr && *p == 'e') {
            // As for numbers in parseNumber, from_chars would stop at a plus sign, and exp would
            // stay 0.
            ++p;
            if (*p == '+')
                ++p;
            std::from_chars(p, res.ptr, exp);
        }
        exponent = exp + 1;
        // Trailing zeros are dropped so that count covers the significant digits only. A value
        // that already fits the decimals then skips the rounding below.
        while (count > 0 && digits[count - 1] == '0')
            --count;
    }
    // to the decimals, halves away from zero
    const int keep = std::min(kDigits, exponent + decimals);
    if (count > keep) {
        // The first digit lies more than one place behind the last decimal, so the value rounds to
        // zero: 0.0001 with two decimals has the exponent -3 and keep -1.
        if (keep < 0) {
            count = 0;
        } else {
            // For 0.125 with two decimals, keep is 2 and the third digit 5 rounds the 2 up to 3,
            // which gives "0,13".
            const bool up = digits[keep] >= '5';
            count = keep;
            if (up) {
                // Nines at the end turn into zeros and carry to the left. They are simply cut off,
                // as the lambda below supplies zeros for missing digits.
                int i = keep - 1;
                while (i >= 0 && digits[i] == '9')
                    --i;
                // All kept digits were nines, or none were kept. 99.5 without decimals becomes the
                // single digit 1 with exponent 3, that is "100"; 0.005 with two decimals becomes
                // "0,01".
                if (i < 0) {
                    digits[0] = '1';
                    count = 1;
                    ++exponent;
                } else {
                    ++digits[i];
                    count = i + 1;
                }
            }
        }
        while (count > 0 && digits[count - 1] == '0')
            --count;
    }
    // Without digits the value is zero, and resetting the exponent makes it print a single "0"
    // before the comma.
    if (count == 0)
        exponent = 0;
    // Positions outside the collected digits read as zero. This covers trimmed zeros at the end as
    // well as the zeros between the comma and the first digit of a small number.
    const auto at = [&](int i) { return i >= 0 && i < count ? digits[i] : '0'; };
    char out[64];
    int n = 0;
    // The sign depends on the rounded digits, so -0.001 with two decimals gives "0,00" and not
    // "-0,00".
    if (negative && count > 0)
        out[n++] = '-';
    if (exponent <= 0) {
        out[n++] = '0';
    } else {
        for (int i = 0; i < exponent; ++i)
            out[n++] = at(i);
    }
    if (decimals > 0) {
        out[n++] = ',';
        for (int k = 0; k < decimals; ++k)
            out[n++] = at(exponent + k);
    }
    return QByteArray(out, n);
}

namespace {
// The text right-aligned in width characters, the blanks before it as "0" (a longer text
// is left as it is).
QByteArray zeroFilled(const QByteArray &text, int width)
{
    if (text.size() >= width)
        return text;
    return QByteArray(width - text.size(), '0') + text;
}
} // namespace

// Used for whole numbers too large for an int, such as the eleven-digit voucher numbers: 4711 with
// width 11 and no decimals becomes "00000004711".
void PutFloatField(int width, int decimals, char *dest, double value)
{
    place(dest, width, zeroFilled(FixedText(value, decimals), width));
}

// The sign stands behind the amount and takes one place of the width: -12.5 in width 8 gives
// "0012,50-". Zero gets a plus. The result grows beyond the width when the amount needs more
// places.
QByteArray SignedAmountField(int width, double value)
{
    QByteArray text = zeroFilled(FixedText(std::fabs(value), 2), std::max(width - 1, 0));
    text.append(value >= 0 ? '+' : '-');
    return text;
}

// For fields without room for a sign, so a negative value raises an error instead of losing its
// sign. 19 in width 6 gives "019,00".
QByteArray UnsignedAmountField(int width, double value)
{
    if (value < 0)
        throw EConvertError(u"FloatToMORVEKFloat does not accept negative numbers"_s);
    // + 0.0 turns a negative zero into zero: the field has no sign
    return zeroFilled(FixedText(value + 0.0, 2), std::max(width, 0));
}

double ParseSignedAmountField(const QByteArray &text)
{
    // Reads what SignedAmountField writes, "0012,50-" becoming -12.5, and also amounts without a
    // sign. Only one trailing character is taken off here, as parseNumber ignores further blanks.
    // Blank or unreadable text counts as 0, so an empty optional amount needs no special case.
    qsizetype end = text.size();
    bool negative = false;
    if (end > 0 && text[end - 1] == '-') {
        negative = true;
        --end;
    } else if (end > 0 && (text[end - 1] == '+' || text[end - 1] == ' ')) {
        --end;
    }
    // fromRawData does not copy the characters. That is fine here because text outlives the call.
    const double v = parseNumber(QByteArray::fromRawData(text.constData(), end));
    if (std::isnan(v))
        return 0;
    return negative ? -v : v;
}

// ---- Record kinds and voucher kinds -----------------------------------------------------------

namespace {
constexpr TBelegartEintrag kUnbekannt = {"??", ' ', 1};
// The position in this table is the normalized posting key, so entries must not be reordered. The
// codes AZ and EZ occur twice, with a different sign in the last column but the same side; a
// search by code finds the first of the two.
constexpr TBelegartEintrag kBelegarten[] = {
    {"  ", ' ', 1}, {"SO", '1', 1},  {"HA", '2', 1},  {"AR", '1', 1},
    {"ER", '2', 1}, {"AG", '2', -1}, {"EG", '1', -1}, {"AZ", '2', 1},
    {"EZ", '1', 1}, {"AZ", '2', -1}, {"EZ", '1', -1},
};
constexpr int kBelegartCount = int(std::size(kBelegarten));

int belegartOfCode(const QString &code)
{
    // The code has to match completely: "AR" is found, "AR " with a fill blank is not. Unknown
    // codes fall back to entry 0, whose side is blank.
    const QByteArray c = latin(code);
    for (int i = 0; i < kBelegartCount; ++i)
        if (c == kBelegarten[i].Code)
            return i;
    return 0;
}
} // namespace

const TBelegartEintrag &BelegartEintrag(int index)
{
    if (index == -1)
        return kUnbekannt;
    if (index < 0 || index >= kBelegartCount)
        return kBelegarten[0];
    return kBelegarten[index];
}

int BelegartIndex(int storedKey)
{
    // Positive and negative keys share one entry, because only the absolute value selects it.
    const int index = std::abs(NormalizeBuchungsschluessel(storedKey));
    return index < kBelegartCount ? index : -1;
}

// ---- XXSEQINP ---------------------------------------------------------------------------------

namespace {
// Returns a pointer into the record at the start of the field. It is not terminated, and it
// becomes stale when the buffer is replaced, so it is used at once and not kept.
char *at(QByteArray &data, Inp::Feld field)
{
    return data.data() + kInpFelder[field].Offset;
}

const char *at(const QByteArray &data, Inp::Feld field)
{
    return data.constData() + kInpFelder[field].Offset;
}

int width(Inp::Feld field)
{
    return kInpFelder[field].Breite;
}

void putBytes(QByteArray &data, Inp::Feld field, const QByteArray &text)
{
    place(at(data, field), width(field), text);
}

void putText(QByteArray &data, Inp::Feld field, const QString &text)
{
    putBytes(data, field, Cp1252::fromUnicode(text));
}

// With fields greater than 1 the following fields are blanked in the same step, for example class
// and number of an account. This works because neighbouring fields have no gap between them.
void putBlank(QByteArray &data, Inp::Feld field, int fields = 1)
{
    int w = 0;
    for (int i = 0; i < fields; ++i)
        w += kInpFelder[field + i].Breite;
    std::memset(at(data, field), ' ', size_t(w));
}

void putInt(QByteArray &data, Inp::Feld field, int value)
{
    PutIntField(value, width(field), at(data, field));
}

void putDate(QByteArray &data, Inp::Feld field, TDateTime value)
{
    putBytes(data, field, DateToYYMMDD(value));
}

void putSigned(QByteArray &data, Inp::Feld field, double value)
{
    putBytes(data, field, SignedAmountField(width(field), value));
}

// Optional amounts stay blank instead of showing zeros. The getters return 0 either way.
void putSignedOrBlank(QByteArray &data, Inp::Feld field, double value)
{
    if (value == 0)
        putBlank(data, field);
    else
        putSigned(data, field, value);
}

void putUnsigned(QByteArray &data, Inp::Feld field, double value)
{
    putBytes(data, field, UnsignedAmountField(width(field), value));
}

// An account across its class field and the number field after it.
void putAccount(QByteArray &data, Inp::Feld classField, int value)
{
    // One nine-digit number covers both fields, 1 + 8 characters: 112345678 puts '1' into the
    // class and "12345678" into the number, while 4711 gives the class '0' and "00004711".
    place(at(data, classField), 9, zeroPadded(value, 9));
}

QByteArray get(const QByteArray &data, Inp::Feld field)
{
    return QByteArray(at(data, field), width(field));
}

QString getText(const QByteArray &data, Inp::Feld field)
{
    return Cp1252::toUnicode(get(data, field));
}

// Returns -1 for a field that has not been filled yet, which callers can use as a sign for
// missing.
int getInt(const QByteArray &data, Inp::Feld field)
{
    return fieldInt(at(data, field), width(field));
}

TDateTime getDate(const QByteArray &data, Inp::Feld field)
{
    return YYMMDDToDate(get(data, field));
}

double getSigned(const QByteArray &data, Inp::Feld field)
{
    return ParseSignedAmountField(get(data, field));
}

double getUnsigned(const QByteArray &data, Inp::Feld field)
{
    const double v = parseNumber(get(data, field));
    return std::isnan(v) ? 0 : v;
}

int getAccount(const QByteArray &data, Inp::Feld classField)
{
    return fieldInt(at(data, classField), 9);
}

const char *buchungsartCode(TBuchungsart kind)
{
    switch (kind) {
    case baBUC:
        return "BUC";
    case baDIV:
        return "DIV";
    case baSAB:
        return "SAB";
    case baSVO:
        return "SVO";
    case baSVP:
        return "SVP";
    case baUnknown:
        break;
    }
    // Only baUnknown gets here. Callers must not pass it, since the result is compared and copied
    // as a string.
    return nullptr;
}
} // namespace

// Starts from a blank record with the kind BUC and takes the side from the voucher kind of the
// key. Every construction uses up a running number, even if the posting is discarded later.
TKardoBuchung::TKardoBuchung(const QString &Applikation, const QString &Buchungsschluessel)
    : m_data(kInpLayout.Laenge, ' ')
{
    m_bs = belegartOfCode(Buchungsschluessel);
    putBytes(m_data, Inp::Applik_KZ, Cp1252::fromUnicode(Applikation.left(2)));
    putBytes(m_data, Inp::Buchungsart_KZ, "BUC");
    putBytes(m_data, Inp::BS_Bezeichnung, Cp1252::fromUnicode(Buchungsschluessel) + "   ");
    m_ohneWarenwert = false;
    *at(m_data, Inp::Soll_Haben_SZ) = kBelegarten[m_bs].SollHaben;
    putInt(m_data, Inp::Laufende_Nr, ++kardoState().laufendeNr);
}

QString TKardoBuchung::Applik_KZ() const
{
    return getText(m_data, Inp::Applik_KZ);
}

void TKardoBuchung::InvertSollHabenKZ()
{
    // Changes only the character in the record and not the remembered voucher kind. A later change
    // of the key or the posting kind takes the side from the table again, so the inversion has to
    // come after those.
    char &c = *at(m_data, Inp::Soll_Haben_SZ);
    c = SwapSollHabenChar(c);
}

QString TKardoBuchung::GetBuchungsschluessel() const
{
    return getText(m_data, Inp::BS_Bezeichnung);
}

// Works like the constructor and also draws a new running number. It writes the side of the table
// without regard to the posting kind and overwrites the third character that SetOhneWarenwert
// uses. The key therefore has to be set before SetBuchungsart and SetOhneWarenwert.
void TKardoBuchung::SetBuchungsschluessel(const QString &value)
{
    m_bs = belegartOfCode(value);
    putBytes(m_data, Inp::BS_Bezeichnung, Cp1252::fromUnicode(value) + "   ");
    *at(m_data, Inp::Soll_Haben_SZ) = kBelegarten[m_bs].SollHaben;
    putInt(m_data, Inp::Laufende_Nr, ++kardoState().laufendeNr);
}

TBuchungsart TKardoBuchung::GetBuchungsart() const
{
    // The kind is not kept in a member but read from the record each time, so the record text
    // decides which rules the other setters apply.
    const QByteArray code = get(m_data, Inp::Buchungsart_KZ);
    for (TBuchungsart kind : {baBUC, baDIV, baSAB, baSVO, baSVP})
        if (code == buchungsartCode(kind))
            return kind;
    return baUnknown;
}

void TKardoBuchung::SetBuchungsart(TBuchungsart value)
{
    // An unknown kind has no code to write. An unchanged kind leaves the side alone, so an
    // inversion made earlier survives. Fields already written are not revised either: set the kind
    // before accounts, value date, tax amount and payment term.
    if (value == baUnknown || value == GetBuchungsart())
        return;
    putBytes(m_data, Inp::Buchungsart_KZ, buchungsartCode(value));
    const char flag = kBelegarten[m_bs].SollHaben;
    // a split line books the opposite side of its head
    *at(m_data, Inp::Soll_Haben_SZ) = value == baSAB ? SwapSollHabenChar(flag) : flag;
}

int TKardoBuchung::GetFirmennummer() const
{
    return getInt(m_data, Inp::Firmennummer);
}

void TKardoBuchung::SetFirmennummer(int value)
{
    putInt(m_data, Inp::Firmennummer, value);
}

int TKardoBuchung::GetFiliale() const
{
    const int von = getInt(m_data, Inp::Von_Filialnummer);
    // The branch is normally the same in both fields; the second one is read only when the first
    // is blank or unreadable.
    return von != -1 ? von : getInt(m_data, Inp::An_Filialnummer);
}

void TKardoBuchung::SetFiliale(int value)
{
    // Zero and negative numbers mean no branch and blank both fields, which GetFiliale reports as
    // -1.
    if (value > 0) {
        putInt(m_data, Inp::Von_Filialnummer, value);
        putInt(m_data, Inp::An_Filialnummer, value);
    } else {
        putBlank(m_data, Inp::Von_Filialnummer);
        putBlank(m_data, Inp::An_Filialnummer);
    }
}

TDateTime TKardoBuchung::GetBuchungsperiode() const
{
    return periodToDate(get(m_data, Inp::Buchungsperiode));
}

void TKardoBuchung::SetBuchungsperiode(TDateTime value)
{
    // Zeros instead of blanks for a missing period. They contain no valid month, so
    // GetBuchungsperiode returns 0 again.
    if (value == 0) {
        putBytes(m_data, Inp::Buchungsperiode, "000000");
    } else if (value > 199801 && value <= 299912) {
        // a period number yyyymm
        putBytes(m_data, Inp::Buchungsperiode, QByteArray::number(qint64(std::trunc(value))));
    } else {
        int y, m, d;
        DecodeDate(value, y, m, d);
        putBytes(m_data, Inp::Buchungsperiode, zeroPadded(y, 4) + zeroPadded(m, 2));
    }
}

TDateTime TKardoBuchung::GetErfassungsdatum() const
{
    return getDate(m_data, Inp::Erfassungsdatum);
}

void TKardoBuchung::SetErfassungsdatum(TDateTime value)
{
    putDate(m_data, Inp::Erfassungsdatum, value);
    // An existing batch number is kept, so only the first date set on a fresh record fills it. It
    // comes from the clock and not from the given date: on 15 March at 14:30 it is "031514".
    // SetErfassungsStapelNr replaces it at any time.
    if (value != 0 && get(m_data, Inp::ErfassungsStapelNr) == QByteArray(6, ' ')) {
        // without a batch number the time of capture stands for one
        const TDateTime now = Now();
        int y, mo, d, h, mi, s, ms;
        DecodeDate(now, y, mo, d);
        DecodeTime(now, h, mi, s, ms);
        putBytes(m_data, Inp::ErfassungsStapelNr,
                 zeroPadded(mo, 2) + zeroPadded(d, 2) + zeroPadded(h, 2));
    }
}

int TKardoBuchung::GetErfassungsStapelNr() const
{
    return getInt(m_data, Inp::ErfassungsStapelNr);
}

void TKardoBuchung::SetErfassungsStapelNr(int value)
{
    putInt(m_data, Inp::ErfassungsStapelNr, value);
}

int TKardoBuchung::GetLaufende_Nr() const
{
    return getInt(m_data, Inp::Laufende_Nr);
}

void TKardoBuchung::SetLaufende_Nr(int value)
{
    putInt(m_data, Inp::Laufende_Nr, value);
}

int TKardoBuchung::GetTransaktionsNr() const
{
    return getInt(m_data, Inp::Transakt_Nr);
}

void TKardoBuchung::SetTransaktionsNr(int value)
{
    putInt(m_data, Inp::Transakt_Nr, value);
}

int TKardoBuchung::GetKonto() const
{
    return getAccount(m_data, Inp::Konto_SA);
}

void TKardoBuchung::SetKonto(int value)
{
    putAccount(m_data, Inp::Konto_SA, value);
}

int TKardoBuchung::GetGegenkonto() const
{
    return getAccount(m_data, Inp::Gegenkonto_SA);
}

// A posting of kind DIV carries no contra account, so whatever the caller passes, class and number
// are blanked and read back as -1.
void TKardoBuchung::SetGegenkonto(int value)
{
    if (GetBuchungsart() == baDIV)
        putBlank(m_data, Inp::Gegenkonto_SA, 2);
    else
        putAccount(m_data, Inp::Gegenkonto_SA, value);
}

// Tells whether the class digit of a cost object comes from the end of the number. Writing and
// reading both ask this, so Firma has to be set before the first cost object and must not change
// in between. Without a company the plain nine-digit form applies.
bool TKardoBuchung::rotatedCostObjects() const
{
    return Firma && Firma->KOREStammFirma == -1 && !Firma->KORESatzart;
}

// Writes a cost object in one of four forms: blank for DIV, a class of 1 or 0 with the plain
// number for an integration, the rotated form, or the same nine digits as an account. The first
// condition that applies wins, so an integration takes precedence over the rotated form.
void TKardoBuchung::setCostObject(int field, int value, bool integrationForm)
{
    const Inp::Feld classField = Inp::Feld(field);
    if (GetBuchungsart() == baDIV) {
        putBlank(m_data, classField, 2);
    } else if (integrationForm) {
        *at(m_data, classField) = value != 0 ? '1' : '0';
        // The class only says whether there is a number: 4711 is stored as '1' and "00004711", 0
        // as '0' and "00000000".
        PutIntField(value, 8, at(m_data, Inp::Feld(field + 1)));
    } else if (rotatedCostObjects()) {
        // the last digit is the record kind of the cost object
        *at(m_data, classField) = char('0' + std::abs(value % 10));
        // 12345 is stored with the class '5' and the number "00001234".
        PutIntField(value / 10, 8, at(m_data, Inp::Feld(field + 1)));
    } else {
        putAccount(m_data, classField, value);
    }
}

int TKardoBuchung::getCostObject(int field) const
{
    const Inp::Feld classField = Inp::Feld(field);
    if (rotatedCostObjects()) {
        // Puts the class digit back behind the number, so "00001234" and '5' read as 12345 again.
        const QByteArray text = get(m_data, Inp::Feld(field + 1)) + get(m_data, classField);
        return fieldInt(text.constData(), 9);
    }
    return getAccount(m_data, classField);
}

int TKardoBuchung::GetKST_KTR1() const
{
    return getCostObject(Inp::KST_KTR1_SA);
}

void TKardoBuchung::SetKST_KTR1(int value)
{
    // Both integrations use their own form for this field, while SetKOA_KST and SetKOA_KTR react
    // to UlxIntegration only and SetKST_KTR2 to neither.
    setCostObject(Inp::KST_KTR1_SA, value, UlxIntegration || ObnIntegration);
}

int TKardoBuchung::GetKST_KTR2() const
{
    return getCostObject(Inp::KST_KTR2_SA);
}

void TKardoBuchung::SetKST_KTR2(int value)
{
    setCostObject(Inp::KST_KTR2_SA, value, false);
}

int TKardoBuchung::GetKOA_KST() const
{
    return getCostObject(Inp::KOA_KST_SA);
}

void TKardoBuchung::SetKOA_KST(int value)
{
    setCostObject(Inp::KOA_KST_SA, value, UlxIntegration);
}

int TKardoBuchung::GetKOA_KTR() const
{
    return getCostObject(Inp::KOA_KTR_SA);
}

void TKardoBuchung::SetKOA_KTR(int value)
{
    setCostObject(Inp::KOA_KTR_SA, value, UlxIntegration);
}

TDateTime TKardoBuchung::GetBelegdatum() const
{
    return getDate(m_data, Inp::Belegdatum);
}

void TKardoBuchung::SetBelegdatum(TDateTime value)
{
    putDate(m_data, Inp::Belegdatum, value);
}

TDateTime TKardoBuchung::GetValutadatum() const
{
    return getDate(m_data, Inp::Valutadatum);
}

void TKardoBuchung::SetValutadatum(TDateTime value)
{
    // Split lines of kind SAB carry no value date. The same rule blanks the tax amount and the
    // payment term in their setters.
    if (GetBuchungsart() == baSAB)
        putBlank(m_data, Inp::Valutadatum);
    else
        putDate(m_data, Inp::Valutadatum, value);
}

double TKardoBuchung::GetBetragEW() const
{
    return getSigned(m_data, Inp::Betrag_EW);
}

void TKardoBuchung::SetBetragEW(double value)
{
    putSigned(m_data, Inp::Betrag_EW, value);
}

double TKardoBuchung::GetSteuerbetragEW() const
{
    return getSigned(m_data, Inp::Steuer_Betrag_EW);
}

void TKardoBuchung::SetSteuerbetragEW(double value)
{
    if (GetBuchungsart() == baSAB)
        putBlank(m_data, Inp::Steuer_Betrag_EW);
    else
        putSigned(m_data, Inp::Steuer_Betrag_EW, value);
}

int TKardoBuchung::GetSteuersatznummer() const
{
    return getInt(m_data, Inp::Steuersatznummer);
}

void TKardoBuchung::SetSteuersatznummer(int value)
{
    // Key 0 is a real entry and is written as "000"; a negative value means no key.
    PutIntFieldOrBlank(value, width(Inp::Steuersatznummer), at(m_data, Inp::Steuersatznummer));
}

double TKardoBuchung::GetSteuerprozentsatz() const
{
    return getUnsigned(m_data, Inp::Steuerprozentsatz);
}

void TKardoBuchung::SetSteuerprozentsatz(double value)
{
    // Raises EConvertError for a negative percentage, because this field has no place for a sign.
    putUnsigned(m_data, Inp::Steuerprozentsatz, value);
}

double TKardoBuchung::GetBetragFW() const
{
    return getSigned(m_data, Inp::Betrag_FW);
}

void TKardoBuchung::SetBetragFW(double value)
{
    putSignedOrBlank(m_data, Inp::Betrag_FW, value);
}

double TKardoBuchung::GetSteuerbetragFW() const
{
    return getSigned(m_data, Inp::Steuer_Betrag_FW);
}

void TKardoBuchung::SetSteuerbetragFW(double value)
{
    putSignedOrBlank(m_data, Inp::Steuer_Betrag_FW, value);
}

int TKardoBuchung::GetWaehrungsnummer() const
{
    return getInt(m_data, Inp::Waehrungsnummer);
}

void TKardoBuchung::SetWaehrungsnummer(int value)
{
    putInt(m_data, Inp::Waehrungsnummer, value);
}

double TKardoBuchung::GetBelegnummer() const
{
    // Returned as a double because eleven digits exceed the range of an int; -1 means blank or
    // unreadable.
    return fieldFloat(get(m_data, Inp::Belegnummer));
}

void TKardoBuchung::SetBelegnummer(double value)
{
    PutFloatField(width(Inp::Belegnummer), 0, at(m_data, Inp::Belegnummer), value);
}

QString TKardoBuchung::GetVerrechBelegNr() const
{
    return getText(m_data, Inp::Verrechnungs_Belegnummer);
}

void TKardoBuchung::SetVerrechBelegNr(const QString &value)
{
    QByteArray text = Cp1252::fromUnicode(value);
    const int w = width(Inp::Verrechnungs_Belegnummer);
    // The number is text here, and the zeros go in front: "4711" becomes "00000004711". An empty
    // text gives eleven zeros, and a longer one keeps its first eleven characters.
    if (text.size() < w)
        text.prepend(QByteArray(w - text.size(), '0'));
    putBytes(m_data, Inp::Verrechnungs_Belegnummer, text);
}

QString TKardoBuchung::GetBuchungstext() const
{
    return getText(m_data, Inp::Buchungstext);
}

void TKardoBuchung::SetBuchungstext(const QString &value)
{
    putText(m_data, Inp::Buchungstext, value);
}

QString TKardoBuchung::GetZuordnung() const
{
    return getText(m_data, Inp::Zuordnung);
}

void TKardoBuchung::SetZuordnung(const QString &value)
{
    putText(m_data, Inp::Zuordnung, value);
}

QString TKardoBuchung::GetTextFremdbelegNr() const
{
    return getText(m_data, Inp::Text_Fremdbeleg_Nr);
}

void TKardoBuchung::SetTextFremdbelegNr(const QString &value)
{
    putText(m_data, Inp::Text_Fremdbeleg_Nr, value);
}

QString TKardoBuchung::GetLieferscheinnummer() const
{
    return getText(m_data, Inp::Lieferscheinnummer);
}

void TKardoBuchung::SetLieferscheinnummer(const QString &value)
{
    putText(m_data, Inp::Lieferscheinnummer, value);
}

int TKardoBuchung::GetZahlungskondition() const
{
    return getInt(m_data, Inp::Zahlungskonditionsnummer);
}

void TKardoBuchung::SetZahlungskondition(int value)
{
    if (GetBuchungsart() == baSAB)
        putBlank(m_data, Inp::Zahlungskonditionsnummer);
    else
        putInt(m_data, Inp::Zahlungskonditionsnummer, value);
}

void TKardoBuchung::requirePaymentTerm999() const
{
    // Discount days, percentages and due dates may only be given individually under payment term
    // 999. All their setters call this first, so SetZahlungskondition(999) has to come before
    // them. A blank term reads as -1 and fails too, which includes every SAB line, as its term is
    // always blanked.
    if (GetZahlungskondition() != 999)
        throw Exception(u"Zahlungskondition ist nicht 999"_s);
}

int TKardoBuchung::GetSkonto1Tage() const
{
    return getInt(m_data, Inp::Skonto1_Tage);
}

void TKardoBuchung::SetSkonto1Tage(int value)
{
    requirePaymentTerm999();
    putInt(m_data, Inp::Skonto1_Tage, value);
}

double TKardoBuchung::GetSkonto1Prozent() const
{
    return getUnsigned(m_data, Inp::Skonto1_Prozent);
}

void TKardoBuchung::SetSkonto1Prozent(double value)
{
    requirePaymentTerm999();
    putUnsigned(m_data, Inp::Skonto1_Prozent, value);
}

int TKardoBuchung::GetSkonto2Tage() const
{
    return getInt(m_data, Inp::Skonto2_Tage);
}

void TKardoBuchung::SetSkonto2Tage(int value)
{
    requirePaymentTerm999();
    putInt(m_data, Inp::Skonto2_Tage, value);
}

double TKardoBuchung::GetSkonto2Prozent() const
{
    return getUnsigned(m_data, Inp::Skonto2_Prozent);
}

void TKardoBuchung::SetSkonto2Prozent(double value)
{
    requirePaymentTerm999();
    putUnsigned(m_data, Inp::Skonto2_Prozent, value);
}

int TKardoBuchung::GetNettoFaelligTage() const
{
    return getInt(m_data, Inp::Netto_Faellig_Tage);
}

void TKardoBuchung::SetNettoFaelligTage(int value)
{
    requirePaymentTerm999();
    putInt(m_data, Inp::Netto_Faellig_Tage, value);
}

TDateTime TKardoBuchung::GetSkto1FaelligDatum() const
{
    return getDate(m_data, Inp::Skonto1_Faelligdatum);
}

void TKardoBuchung::SetSkto1FaelligDatum(TDateTime value)
{
    requirePaymentTerm999();
    putDate(m_data, Inp::Skonto1_Faelligdatum, value);
}

TDateTime TKardoBuchung::GetSkto2FaelligDatum() const
{
    return getDate(m_data, Inp::Skonto2_Faelligdatum);
}

void TKardoBuchung::SetSkto2FaelligDatum(TDateTime value)
{
    requirePaymentTerm999();
    putDate(m_data, Inp::Skonto2_Faelligdatum, value);
}

TDateTime TKardoBuchung::GetNettoFaelligDatum() const
{
    return getDate(m_data, Inp::Netto_Faelligdatum);
}

void TKardoBuchung::SetNettoFaelligDatum(TDateTime value)
{
    requirePaymentTerm999();
    putDate(m_data, Inp::Netto_Faelligdatum, value);
}

double TKardoBuchung::GetSkontofaehig() const
{
    return getSigned(m_data, Inp::Skontofaehiger_Betrag);
}

void TKardoBuchung::SetSkontofaehig(double value)
{
    // An amount of 0 leaves the field blank. Unlike the discount percentages, the discount amounts
    // do not require payment term 999.
    putSignedOrBlank(m_data, Inp::Skontofaehiger_Betrag, value);
}

double TKardoBuchung::GetSkonto1Betrag() const
{
    return getSigned(m_data, Inp::Skonto1_Betrag);
}

void TKardoBuchung::SetSkonto1Betrag(double value)
{
    putSignedOrBlank(m_data, Inp::Skonto1_Betrag, value);
}

double TKardoBuchung::GetSkonto2Betrag() const
{
    return getSigned(m_data, Inp::Skonto2_Betrag);
}

void TKardoBuchung::SetSkonto2Betrag(double value)
{
    putSignedOrBlank(m_data, Inp::Skonto2_Betrag, value);
}

QString TKardoBuchung::GetOP_Status_KZ() const
{
    return getText(m_data, Inp::OP_Status_KZ);
}

void TKardoBuchung::SetOP_Status_KZ(const QString &value)
{
    putText(m_data, Inp::OP_Status_KZ, value);
}

QString TKardoBuchung::GetOP_Status_KZ_Extern() const
{
    return getText(m_data, Inp::OP_Status_KZ_Extern);
}

void TKardoBuchung::SetOP_Status_KZ_Extern(const QString &value)
{
    putText(m_data, Inp::OP_Status_KZ_Extern, value);
}

QString TKardoBuchung::GetOP_Sperr_KZ() const
{
    return getText(m_data, Inp::OP_Sperr_KZ);
}

void TKardoBuchung::SetOP_Sperr_KZ(const QString &value)
{
    putText(m_data, Inp::OP_Sperr_KZ, value);
}

TDateTime TKardoBuchung::GetOP_Sperrdat_von() const
{
    return getDate(m_data, Inp::OP_Sperrdat_von);
}

void TKardoBuchung::SetOP_Sperrdat_von(TDateTime value)
{
    putDate(m_data, Inp::OP_Sperrdat_von, value);
}

TDateTime TKardoBuchung::GetOP_Sperrdat_bis() const
{
    return getDate(m_data, Inp::OP_Sperrdat_bis);
}

void TKardoBuchung::SetOP_Sperrdat_bis(TDateTime value)
{
    putDate(m_data, Inp::OP_Sperrdat_bis, value);
}

int TKardoBuchung::GetMahnstufe() const
{
    const char c = *at(m_data, Inp::Mahnstufe);
    // -1 stands for no dunning level, the same value that SetMahnstufe turns into a blank.
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

void TKardoBuchung::SetMahnstufe(int value)
{
    if (value == -1)
        putBlank(m_data, Inp::Mahnstufe);
    else
        putBytes(m_data, Inp::Mahnstufe, QByteArray::number(value));
}

TDateTime TKardoBuchung::GetDatumLetzteMahung() const
{
    return getDate(m_data, Inp::Datum_letzte_Mahnung);
}

void TKardoBuchung::SetDatumLetzteMahung(TDateTime value)
{
    putDate(m_data, Inp::Datum_letzte_Mahnung, value);
}

bool TKardoBuchung::GetBetragEW_EUR() const
{
    // True is stored as 'N' and false as 'J'. Getter and setter agree on this, so they can only be
    // changed together. A blank field reads as false.
    return *at(m_data, Inp::Betrag_EW_EURO) == 'N';
}

void TKardoBuchung::SetBetragEW_EUR(bool value)
{
    *at(m_data, Inp::Betrag_EW_EURO) = value ? 'N' : 'J';
}

double TKardoBuchung::GetMenge() const
{
    return getSigned(m_data, Inp::Menge);
}

void TKardoBuchung::SetMenge(double value)
{
    putSignedOrBlank(m_data, Inp::Menge, value);
}

QString TKardoBuchung::GetME() const
{
    return getText(m_data, Inp::Mengen_KZ);
}

void TKardoBuchung::SetME(const QString &value)
{
    putBytes(m_data, Inp::Mengen_KZ, Cp1252::fromUnicode(value) + "   ");
}

QString TKardoBuchung::GetAuftragsnummer() const
{
    return getText(m_data, Inp::Auftragsnummer);
}

void TKardoBuchung::SetAuftragsnummer(const QString &value)
{
    putText(m_data, Inp::Auftragsnummer, value);
}

void TKardoBuchung::SetOhneWarenwert(bool value)
{
    // The mark shares a field with the posting key, as its third character behind the two-letter
    // code: "AR" becomes "AR-". The member and the record are set together here.
    m_ohneWarenwert = value;
    at(m_data, Inp::BS_Bezeichnung)[2] = value ? '-' : ' ';
}

int KardoLaufendeNr()
{
    // Returns the last number given out, or 0 after a reset.
    return kardoState().laufendeNr;
}

void ResetKardoLaufendeNr()
{
    kardoState().Reset();
}

// ---- XXSEQISA ---------------------------------------------------------------------------------

namespace {
// These widths must divide the slot fields in kIsaFelder evenly; they are the step from one slot
// to the next.
constexpr int kSlotKeyWidth = 3;
constexpr int kSlotAmountWidth = 15;
constexpr int kSlotPercentWidth = 6;
} // namespace

TKardoSteueraufteilung::TKardoSteueraufteilung() : m_data(kIsaLayout.Laenge, ' ') {}

void TKardoSteueraufteilung::FillFrom(const TKardoBuchung *Parent)
{
    // Copies the head as it is at this moment, so later changes to the posting do not reach the
    // tax split. Call it once the posting has its account, voucher number and dates. Without a
    // posting the head stays as it was.
    if (!Parent)
        return;
    const QByteArray &source = Parent->DataStr();
    for (const auto &[target, from] : kIsaKopf) {
        // Only the width of the target is used for the copy, so both fields of a pair must be
        // equally wide.
        const TSatzFeld &t = kIsaFelder[target];
        std::memcpy(m_data.data() + t.Offset, source.constData() + kInpFelder[from].Offset,
                    size_t(t.Breite));
    }
}

char *TKardoSteueraufteilung::slotField(int field, int slot, int w)
{
    // Slots count from 1: slot 3 of the tax amounts starts at 82 + 15 * 2 = 112. The slot is not
    // checked here, so each setter does it beforehand.
    return m_data.data() + kIsaFelder[field].Offset + w * (slot - 1);
}

QByteArray TKardoSteueraufteilung::slotText(int field, int slot, int w) const
{
    // An invalid slot looks like an empty one, so the getters return -1 for the key and 0 for
    // amounts and percentages.
    if (slot < 1 || slot > SlotCount)
        return QByteArray(w, ' ');
    return QByteArray(m_data.constData() + kIsaFelder[field].Offset + w * (slot - 1), w);
}

int TKardoSteueraufteilung::GetSteuersatznummer(int slot) const
{
    const QByteArray text = slotText(Isa::Steuersatznummer, slot, kSlotKeyWidth);
    return fieldInt(text.constData(), kSlotKeyWidth);
}

void TKardoSteueraufteilung::SetSteuersatznummer(int slot, int value)
{
    if (slot < 1 || slot > SlotCount)
        return;
    PutIntField(value, kSlotKeyWidth, slotField(Isa::Steuersatznummer, slot, kSlotKeyWidth));
}

double TKardoSteueraufteilung::GetSteuerbetrag(int slot) const
{
    return ParseSignedAmountField(slotText(Isa::Steuerbetrag, slot, kSlotAmountWidth));
}

void TKardoSteueraufteilung::SetSteuerbetrag(int slot, double value)
{
    if (slot < 1 || slot > SlotCount)
        return;
    place(slotField(Isa::Steuerbetrag, slot, kSlotAmountWidth), kSlotAmountWidth,
          SignedAmountField(kSlotAmountWidth, value));
}

double TKardoSteueraufteilung::GetEntgeltbetrag(int slot) const
{
    return ParseSignedAmountField(slotText(Isa::Entgeltbetrag, slot, kSlotAmountWidth));
}

void TKardoSteueraufteilung::SetEntgeltbetrag(int slot, double value)
{
    if (slot < 1 || slot > SlotCount)
        return;
    place(slotField(Isa::Entgeltbetrag, slot, kSlotAmountWidth), kSlotAmountWidth,
          SignedAmountField(kSlotAmountWidth, value));
}

double TKardoSteueraufteilung::GetSteuerprozentsatz(int slot) const
{
    return ParseSignedAmountField(slotText(Isa::Steuerprozentsatz, slot, kSlotPercentWidth));
}

void TKardoSteueraufteilung::SetSteuerprozentsatz(int slot, double value)
{
    if (slot < 1 || slot > SlotCount)
        return;
    // Percentages here have a trailing sign, unlike the one in the posting record: 19 becomes
    // "19,00+" instead of "019,00".
    place(slotField(Isa::Steuerprozentsatz, slot, kSlotPercentWidth), kSlotPercentWidth,
          SignedAmountField(kSlotPercentWidth, value));
}

// Adds the amounts to the slot of the tax key, or opens the next empty slot for a new key. The
// keys 3, 5 and 3 end up in slots 1, 2 and 1. The percentage is not touched and has to be set
// separately.
void TKardoSteueraufteilung::AddRecord(int Steuersatz, double BetragNetto, double BetragSteuer)
{
    int slot = 1;
    while (slot <= SlotCount) {
        const int key = GetSteuersatznummer(slot);
        // An empty slot reads as -1. As slots are filled from the front here, the first empty one
        // proves that the key is not in use yet.
        if (key == Steuersatz || key == -1)
            break;
        ++slot;
    }
    // Thrown before anything is written, so the record keeps the sums collected so far.
    if (slot > SlotCount)
        throw Exception(u"Zu viele verschiedene Steuerschlüssel!"_s);
    SetSteuersatznummer(slot, Steuersatz);
    // read back from the fields, so every sum is rounded to cents at each step
    SetSteuerbetrag(slot, GetSteuerbetrag(slot) + BetragSteuer);
    SetEntgeltbetrag(slot, GetEntgeltbetrag(slot) + BetragNetto);
}

// ---- XXSEQIKO ---------------------------------------------------------------------------------

namespace {
char *at(QByteArray &data, Iko::Feld field)
{
    return data.data() + kIkoFelder[field].Offset;
}

const TSatzFeld &ikoFeld(int field)
{
    // An index outside the table is moved to the nearest valid field, so access always stays
    // inside the record. A wrong index therefore works on the first or last field without an
    // error.
    return kIkoFelder[std::clamp(field, 0, int(Iko::Count) - 1)];
}
} // namespace

// Fills the numeric fields with zeros instead of leaving them blank. Company number and account
// are not preset and stay blank until the caller sets them.
TKardoAnschriften::TKardoAnschriften(const QString &Applikation) : m_data(kIkoLayout.Laenge, ' ')
{
    place(at(m_data, Iko::Applik_KZ), 2, Cp1252::fromUnicode(Applikation.left(2)));
    SetFloat(Iko::Belegnummer, 0);
    for (Iko::Feld f : {Iko::Datenschutzklasse,
                        Iko::Waehrungsnummer,
                        Iko::Mahnungsart,
                        Iko::Finanzdispogruppe,
                        Iko::Zinsart,
                        Iko::Zinsgruppe,
                        Iko::Letztes_Zinsdatum,
                        Iko::Naechstes_Zinsdatum,
                        Iko::Zahlungs_Schluesselziffer,
                        Iko::Zahlung_Vorg_Bank,
                        Iko::Zahlgruppe,
                        Iko::Bundesbank_Melde_Sz,
                        Iko::Bank1_Land,
                        Iko::Bank2_Land,
                        Iko::Bank3_Land,
                        Iko::AZV_Zahlungsart,
                        Iko::AZV_Weisungsschluessel,
                        Iko::AZV_Kostenverrechnung,
                        Iko::AZV_Dienstleistung,
                        Iko::Vers_Anteil,
                        Iko::Limits_bis_Datum,
                        Iko::Sz_Refefax})
        SetInteger(f, 0);
    for (Iko::Feld f : {Iko::BBN_BBS_Nummer, Iko::Kreditlimit, Iko::Versicherungslimit,
                        Iko::Konzernlimit, Iko::Wechselobligo})
        SetFloat(f, 0);
    // These two start at 1 and not at 0, stored as "01" and "1" according to their widths.
    SetInteger(Iko::Mahngruppe, 1);
    SetInteger(Iko::Mahnung_Fax_Sz, 1);
    SetAbw_Bank_Personenkonto(0);
    // The bank codes and account numbers are text fields, so the zeros are written as a text of
    // the full field width.
    for (Iko::Feld f :
         {Iko::Bank1_Leitzahl, Iko::Bank1_Bankkonto_Nummer, Iko::Bank2_Leitzahl,
          Iko::Bank2_Bankkonto_Nummer, Iko::Bank3_Leitzahl, Iko::Bank3_Bankkonto_Nummer})
        SetText(f, QString(ikoFeld(f).Breite, u'0'));
}

QString TKardoAnschriften::Applik_KZ() const
{
    return GetText(Iko::Applik_KZ);
}

void TKardoAnschriften::SetText(int field, const QString &value)
{
    const TSatzFeld &f = ikoFeld(field);
    place(m_data.data() + f.Offset, f.Breite, Cp1252::fromUnicode(value));
}

QString TKardoAnschriften::GetText(int field) const
{
    return Cp1252::toUnicode(fieldBytes(m_data, ikoFeld(field)));
}

void TKardoAnschriften::SetInteger(int field, int value)
{
    const TSatzFeld &f = ikoFeld(field);
    char *dest = m_data.data() + f.Offset;
    switch (f.Format) {
    case F::ZahlOderLeer:
        PutIntFieldOrBlank(value, f.Breite, dest);
        break;
    // Class and number of an account are always written together. Either of the two indexes takes
    // the whole nine-digit account, not just its own part.
    case F::Konto:
        if (field == Iko::Abw_Bank_Personenkonto_SA || field == Iko::Abw_Bank_Personenkonto_NR)
            SetAbw_Bank_Personenkonto(value);
        else
            SetKonto(value);
        break;
    default:
        PutIntField(value, f.Breite, dest);
        break;
    }
}

// Company number and accounts give -1 when blank, as in the posting record. The other fields go
// through ParseIntOrZeroAnsi instead.
int TKardoAnschriften::GetInteger(int field) const
{
    switch (field) {
    case Iko::Firmennummer:
        return fieldInt(m_data, ikoFeld(field));
    case Iko::Konto_SA:
    case Iko::Konto_Nr:
        return GetKonto();
    case Iko::Abw_Bank_Personenkonto_SA:
    case Iko::Abw_Bank_Personenkonto_NR:
        return GetAbw_Bank_Personenkonto();
    default:
        return int(ParseIntOrZeroAnsi(fieldBytes(m_data, ikoFeld(field))));
    }
}

void TKardoAnschriften::SetFloat(int field, double value)
{
    const TSatzFeld &f = ikoFeld(field);
    PutFloatField(f.Breite, 0, m_data.data() + f.Offset, value);
}

double TKardoAnschriften::GetFloat(int field) const
{
    const QByteArray text = fieldBytes(m_data, ikoFeld(field));
    // The voucher number keeps -1 as its sign for unreadable, while limits and similar numbers
    // count as 0.
    if (field == Iko::Belegnummer)
        return fieldFloat(text);
    const double v = parseNumber(text);
    return std::isnan(v) ? 0 : v;
}

int TKardoAnschriften::GetKonto() const
{
    return fieldInt(m_data.constData() + kIkoFelder[Iko::Konto_SA].Offset, 9);
}

void TKardoAnschriften::SetKonto(int value)
{
    place(at(m_data, Iko::Konto_SA), 9, zeroPadded(value, 9));
}

int TKardoAnschriften::GetAbw_Bank_Personenkonto() const
{
    return fieldInt(m_data.constData() + kIkoFelder[Iko::Abw_Bank_Personenkonto_SA].Offset, 9);
}

void TKardoAnschriften::SetAbw_Bank_Personenkonto(int value)
{
    // No account is written as a single "0" followed by eight blanks, not as nine zeros. The
    // getter returns -1 for this, because fieldInt accepts no blanks behind the digits.
    if (value == 0)
        place(at(m_data, Iko::Abw_Bank_Personenkonto_SA), 9, "0", 1);
    else
        place(at(m_data, Iko::Abw_Bank_Personenkonto_SA), 9, zeroPadded(value, 9));
}
