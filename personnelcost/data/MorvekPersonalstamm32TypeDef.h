#pragma once

// The payroll master data as the personnel-cost evaluation holds it in memory: one list
// per payroll table with its look-ups, the employee master with the values derived from
// an employee, the data-field table, and the process-wide list instances.
//
// The lists are filled by the readers and read-only afterwards. Look-ups never raise for
// an absent key: IndexOf gives -1, BezeichnungOf its default text. Items(i) raises
// EListError for an index outside the list.
//
// Company number 0 in an item makes it valid for every company where a look-up says so.
// Dates are integers yyyymmdd, validity months integers yyyymm (999999: open-ended).
//
// The payroll TFirmenList and TKontenList are not the suite's company and account lists
// of the same names; everything here lives in the unit's namespace.

#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <memory>

namespace MorvekPersonalstamm32TypeDef {

// The payroll's lists are owned lists (platform/OwnedList.h); the payroll calls their read
// accessor GetItem.
template <class T> class TPayrollList : public TOwnedList<T>
{
public:
    T *GetItem(int index) const { return this->Items(index); }
};

// ---- Enumerations of the report columns ---------------------------------------------------

enum TSumShowType { sstBoth, sstHeader, sstFooter, sstNone };
// "Gruppenkopf- und fuß", "Nur Gruppenkopf", "Nur Gruppenfuß", "keine".
QString SumShowTypeText(TSumShowType type);

enum TAndruckArt { aaWertBez, aaNurWert, aaNurBez };
// The placeholder suffix: "", "_NurWert", "_NurBez".
QString AndruckArtSuffix(TAndruckArt art);

enum TPlanWerteArt { pwaBetraege, pwaStellen };

// ---- Data fields ----------------------------------------------------------------------------

// The 62 fields by which an evaluation groups, filters and selects; the index is the
// data-field number. "VOLLKRAEFETWERT" and "SBH_INSTITAUSSTELLER" are spelt so everywhere.
inline constexpr int DataFieldCount = 62;
const QStringList &DataFieldNames();
// Exact, case-sensitive; -1 for a name that is not in the table.
int DataFieldIndexOf(const QString &name);

// Data-field numbers the plan costs and their callers name.
enum : int {
    dfBESCHAEFTART_KTO = 6,
    dfFIRMENNUMMER = 9,
    dfHAUSHALTSSTELLE = 11,
    dfKOSTENART_NR = 13,
    dfKOSTENSTELLE = 14,
    dfSTAMMKOSTENTRAEGER = 15,
    dfMITARBEITERGRUPPE = 17,
    dfMITARBEITERFUNKTION = 18,
};

// ---- Free-field captions --------------------------------------------------------------------

// Six groups of five captions: the employee's free texts, dates, decisions and documents,
// then the free values and amounts of the wage rates.
using TFreieFelderCaptions = std::array<std::array<QString, 5>, 6>;
TFreieFelderCaptions DefaultFreieFelderCaptions();
// The process-wide captions, replaced from the payroll's caption file when it is read.
TFreieFelderCaptions &FreieFelderCaptions();

// ---- Companies, plants and payroll circles --------------------------------------------------

class TFirmenListItem
{
public:
    int FIRMENNUMMER = 0;
    QString Bezeichnung;       // the name line for payroll circles, the short name otherwise
    int FIRMENSTRUKTURART = 0; // 0 company, 1 plant, 2 payroll circle
    int BETRIEBSSTAETTENNR = 0;
    int ABRECHNUNGSKREISNR = 0;
    int KONSOLFIRMA = 0;
    int Appl_Integrat_SZ = 0; // 2 and 3: cost-centre texts come from the cost accounting
    int Abw_Firmen_Nr_FB = 0;
    int Abw_Firmen_Nr_KR = 0; // the company in the cost accounting
    double REGELARBEIT_MONAT = 0;
    double REGELARBEIT_WOCHE = 0;
    double REGELARBEIT_TAG = 0;
    int ABRECHNUNGSMONAT = 0; // yyyymm
    QString FS_NAME_1_AK_BEZ;
    QString FIRMENNAME_2;
    QString FIRMENSTRASSE;
    QString FIRMEN_PLZ;
    QString FIRMENORTSNAME_1;
    QString FIRMENORTSNAME_2;

    // Name line, second line and town; a second line that only repeats the town is
    // written once ("Muster GmbH, Bonn").
    QString NameUndOrt() const;
};

class TFirmenList : public TPayrollList<TFirmenListItem>
{
public:
    // The first item with all four values equal. The company itself is (Firma, 0, 0, 0),
    // a plant (Firma, 1, Plant, 0), a payroll circle (Firma, 2, Plant, Circle).
    int IndexOf(int Firma, int Strukturart, int Betriebsstaette, int Abrechnungskreis) const;
    TFirmenListItem *ItemOf(int Firma, int Strukturart, int Betriebsstaette,
                            int Abrechnungskreis) const;
    QString BezeichnungOf(int Firma, int Strukturart, int Betriebsstaette,
                          int Abrechnungskreis) const;
    QString NameUndOrtOf(int Firma, int Strukturart, int Betriebsstaette,
                         int Abrechnungskreis) const;
};

// ---- Institutions ---------------------------------------------------------------------------

class TInstitutionenListItem
{
public:
    int FIRMENNUMMER = 0;
    int INSTITUT_KRK_NR = 0;
    QString INSTITUT_KURZNAME;
    double KrK_Beitrag_G_Proz = 0; // general
    double KrK_Beitrag_H_Proz = 0; // increased
    double KrK_Beitrag_F_Proz = 0; // reduced
    double KVdR_Beitrag_Proz = 0;
    int DUEVO_Betriebs_Nr = 0;
};

class TInstitutionenList : public TPayrollList<TInstitutionenListItem>
{
public:
    // The last item of the company with that number, else the last of company 0.
    int IndexOf(int Firma, int InstitutNr) const;
    QString BezeichnungOf(int Firma, int InstitutNr) const;
};

// ---- Cost centres ---------------------------------------------------------------------------

class TKostenstellenListItem
{
public:
    int FIRMENNUMMER = 0;
    int Nummer = 0; // kind 1: cost centre number * 10 + its record-kind digit
    QString Bezeichnung;
    quint8 Art = 0; // 0 payroll text, 1 cost centre of the cost accounting
};

class TKostenstellenList : public TPayrollList<TKostenstellenListItem>
{
public:
    // The last item of the company with that number and kind, else the last of company 0
    // (the reader does not order the rows: the company's own name wins in any order).
    int IndexOf(int Firma, int Nummer, int Art) const;
    // "ohne Bezeichnung" when absent. A company integrated with the cost accounting
    // (Appl_Integrat_SZ 2 or 3) reads the cost accounting's centres of its cost-accounting
    // company number; the others the payroll's texts.
    QString BezeichnungOf(int Firma, int Nummer) const;
};

// ---- Wage types -----------------------------------------------------------------------------

class TLohnartenListItem
{
public:
    int FIRMENNUMMER = 0;
    int LOHNARTENNUMMER = 0;
    QString LOHNARTENBEZEICHNG;
    int LOHNARTEN_TYP_SZ = 0;
    int KTO_ZWISUMME_SL = 0;
    int KTO_BUCHZEILE_SL = 0;
    int KOSTENVERTEIL_SZ = 0; // 1, 2 or 3; 0 no distribution
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
    int MENGEN_EINHEIT_SZ = 0;
    int IST_MENGE_SZ = 0;
    int Bezug_Abzug_SZ = 0;
    int ZEITLOHNART_SZ = 0;
    QString Mengen_Kurzbezeich; // at most 4 characters
    bool Druck_Kst_Liste_SZ = false;

    // The factor by which a booked quantity of this wage type is multiplied.
    double MengenFaktor() const;
};

// Ordered by company, wage-type number and validity; Sort() restores that order.
class TLohnartenList : public TPayrollList<TLohnartenListItem>
{
public:
    // Set while a group caption is written: descriptions then carry the quantity unit.
    bool MitEinheit = false;

    // The wage type valid in Periode (yyyymm, 999999 = now), found by bisection; without
    // a hit for the company, the one of company 0.
    int IndexOf(int Firma, int Lohnart, int Periode) const;
    TLohnartenListItem *ItemOf(int Firma, int Lohnart, int Periode) const;
    // Empty when absent; with MitEinheit "Description  (Std)".
    QString BezeichnungOf(int Firma, int Lohnart, int Periode) const;
    // Stable sort by company, wage type and end of validity, as the look-up expects.
    void Sort();

private:
    int find(int Firma, int Lohnart, int Periode) const;
};

// ---- Account assignments --------------------------------------------------------------------

class TKontenListItem
{
public:
    int FIRMENNUMMER = 0;
    int TABELLENART = 0;
    int KONTOZUORDNUNGS_NR = 0;
    int BESCHAEFTIGUNGSART = 0;
    int SACHKONTO_NR = 0;
    int KOSTENART_NR = 0;
    QString KONTOBEZEICHNUNG;
};

// Ordered by company, assignment number and employment kind.
class TKontenList : public TPayrollList<TKontenListItem>
{
public:
    // Scanning from the end: the company's entry wins over company 0's, the employment
    // kind's over kind 0's.
    int IndexOf(int Firma, int Kontozuordnung, int Beschaeftigungsart) const;
};

// ---- Payroll texts --------------------------------------------------------------------------

class TPersonalTexteListItem
{
public:
    int FIRMENNUMMER = 0;
    int TEXTART = 0;
    int STANDARDTEXT_NR = 0;
    QString STANDARDTEXT;
};

// Text kinds of the payroll that the program reads.
enum : int {
    ptkBeschaeftigungKlartext = 12,
    ptkWiedervorlageGrund = 15,
    ptkFunktionAmt = 16,
    ptkBeschaeftArtKto = 17,
    ptkSbhBeschaeftigungsart = 18,
    ptkTextAusbildung = 19,
    ptkMitarbeitergruppe = 20,
    ptkMitarbeiterfunktion = 21,
    ptkTextAbteilung = 24,
};

class TPersonalTexteList : public TPayrollList<TPersonalTexteListItem>
{
public:
    // The last item of the company with that kind and number, else the last of company 0.
    int IndexOf(int Firma, int Textart, int Nummer) const;
    // Kinds below 1000 from the list, 1001-1023 built in; "ohne Zuordnung" otherwise.
    QString BezeichnungOf(int Firma, int Textart, int Code) const;
    static QString GetLand(const QString &Code);
};

// The text of a built-in kind (1001-1023) for a code; "ohne Zuordnung" for other kinds.
QString BuiltInPersonalText(int Textart, int Code);

// ---- Tariff tables and groups ---------------------------------------------------------------

class TTariftabellenListItem
{
public:
    int FIRMENNUMMER = 0;
    int TARIFTABELLEN_NR = 0;
    QString TARIFTABELLEN_BEZ;
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
};

class TTariftabellenList : public TPayrollList<TTariftabellenListItem>
{
public:
    // The last item of the company valid in Periode, else the last of company 0 (the reader
    // does not order the rows).
    int IndexOf(int Firma, int Tabelle, int Periode) const;
    // "ohne Zuordnung" when absent.
    QString BezeichnungOf(int Firma, int Tabelle, int Periode) const;
};

class TTarifgruppenListItem
{
public:
    int FIRMENNUMMER = 0;
    int TARIFTABELLEN_NR = 0;
    int TARIFGRUPPEN_NR = 0;
    QString TARIFGRUPPEN_BEZ;
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
    std::array<double, 16> TARIFSTUFE{}; // steps 1-16
};

class TTarifgruppenList : public TPayrollList<TTarifgruppenListItem>
{
public:
    // As TTariftabellenList::IndexOf.
    int IndexOf(int Firma, int Tabelle, int Gruppe, int Periode) const;
    // "ohne Zuordnung" when absent.
    QString BezeichnungOf(int Firma, int Tabelle, int Gruppe, int Periode) const;
};

// ---- Employees ------------------------------------------------------------------------------

// Full years and remaining months from a to b (birthday-style: a month counts once its
// day is reached). Both are date values.
void YearsAndMonthsBetween(TDateTime a, TDateTime b, int &years, int &months);

class TPersonalstammListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    QString MATCHCODE;
    QString FAMILIENNAME;
    QString VORNAME;
    QString ARBEITNEHMER_STR;
    QString ARBEITNEHMER_PLZ;
    QString ARBEITNEHMERORT_1;
    QString ARBEITNEHMERORT_2;
    int STAMMKOSTENSTELLE = 0;
    int BESCHAEFTART_KTO = 0;
    int TARIFTABELLEN_SL = 0;
    int TARIFGRUPPEN_SL = 0;
    int TARIFSTUFEN_SL = 0;
    QString ABTEILUNG;
    int HAUSHALTSSTELLE = 0; // always 0
    int MITARBEITERGRUPPE = 0;
    int MITARBEITERFUNK = 0;
    QString ABRECHNUNGSART_SZ; // 1 character
    QString NATIONALITAET;     // at most 3 characters
    QString TELEFONNUMMER;
    QString SACHBEARBEITER;
    int EINTRITTSGRUND_SL = 0;
    int GEBURTSDATUM = 0;
    int DATUM_SOZIALLEIST = 0;
    int BESCHAEFT_BEGINN = 0;
    int EINTRITTSDATUM = 0; // effective entry (SetEintrittAustritt)
    int AUSTRITTSDATUM = 0; // effective exit, 0 after a re-entry
    int EINTRITTSDATUM_0 = 0;
    int EINTRITTSDATUM_1 = 0;
    int EINTRITTSDATUM_2 = 0;
    int AUSTRITTSDATUM_0 = 0;
    int AUSTRITTSDATUM_1 = 0;
    int AUSTRITTSDATUM_2 = 0;
    int AUSTRITTSGRUND_SL = 0;
    double REGELARBEIT_MONAT = 0;
    double REGELARBEIT_TAG = 0;
    double REGELARBEIT_WOCHE = 0;
    int STEUERKLASSE = 0;
    QString LST_ERMITTLUNG_SZ; // 1 character
    QString KIST_ARBEITNEHMER; // 2 characters
    QString KIST_EHEGATTE;     // 2 characters
    QString LSTJA_SZ;          // 1 character
    double T_URLAUB_ANSPRUCH = 0;
    double T_URLAUB_GENOMMEN = 0;
    double T_URLAUB_REST_JAHR = 0;
    double T_URLAUB_REST_VJ = 0;
    int PERSONENGRUPPE = 0;
    int BETRIEBSSTAETTENSL = 0;
    int ABRECHNUNGSKREISSL = 0;
    int TAETIGKEITSSCHLUESSEL = 0; // the old five-digit activity key (SetTaetigkeitAngaben)
    int STELLUNG_IM_BERUF = 0;
    int AUSBILDUNG = 0;
    int BESCHAEFTIGUNG_KLARTEXT = 0;
    QString GEFAHRENKLASSE;
    int ARBEITSZEIT_SZ = 0;
    int BEITRAGSGRUPPE_KV = 0;
    int BEITRAGSGRUPPE_RV = 0;
    int BEITRAGSGRUPPE_AV = 0;
    int BEITRAGSGRUPPE_PV = 0;
    int TEXTAUSBILDUNG = 0;
    int EU_GEBURTSLAND = 0;
    int Staatszugehoerigk = 0;
    int ABTEILUNG_TNR = 0;
    int KRANKENKASSE_SV = 0;
    int GESCHLECHT_SZ = 0;
    QString GEBURTSORT;
    QString GEBURTSNAME;
    QString VERSICHERUNGS_NR;
    int ZUSCHLAG_PV_KINDERLOS = 0;
    double KINDERFREIBETR_ANZ = 0;
    int FREIBETRAG_JAHR = 0;
    int FREIBETRAG_MONAT = 0;
    int PROBEZEIT_ENDE = 0;
    int ARBEITSERL_BEGINN = 0;
    int ARBEITSERL_ENDE = 0;
    int AUFENTHALTS_BEGINN = 0;
    int AUFENTHALTS_ENDE = 0;
    QString VORSATZWORT;
    QString TITEL;
    int SBH_ART = 0;
    int GLEITZONE_SZ = 0;
    QString SBH_AUSWEIS;
    int SBH_BEFRISTET_BIS = 0;
    int SBH_GUELTIG_AB = 0;
    int SBH_INSTITAUSSTELLER = 0;
    int SBH_BESCHAEFTIGUNGSART = 0;
    double SBH_STELLEN_BELEGT = 0;
    int AUSBILDUNG_BEGINN = 0;
    int AUSBILDUNG_ENDE = 0;
    int SBH_ZULASSUNG_AA = 0;
    QString NAMENSZUSATZ;
    int LNR_KOSTENVERTEIL = 0; // above 0: the employee has an automatic cost distribution
    double REGELARBEIT_MONAT_TARIF = 0;
    double REGELARBEIT_TAG_TARIF = 0;
    double REGELARBEIT_WOCHE_TARIF = 0;
    int FREISTELLUNG_ATZ = 0;
    int ALTERSTEILZEIT_VON = 0;
    int ALTERSTEILZEIT_BIS = 0;
    QString LAENDERKENNZEICHEN; // at most 3 characters
    int Finanzamt_Zuord_SL = 0;
    int Gemeinde_Zuord_SL = 0;
    QString Amtl_GemeindeSchl;
    int KrK_Umlage_ZuordSL = 0;
    int KrK_Umlage_1_SZ = 0;
    int KrK_Umlage_2_SZ = 0;
    QString Finanzamt;
    QString Gemeinde;
    int FAMILIENSTAND_ZVK = 0;
    int SV_FAMILSTAND_SZ = 0;
    int ANREDE_SZ = 0;
    int ZUSATZURLAUB_SZ = 0;
    double S_URLAUB_ANSPRUCH = 0;
    double S_URLAUB_GENOMMEN = 0;
    double S_URLAUB_REST_JAHR = 0;
    double S_URLAUB_REST_VJ = 0;
    int KOSTENTRAEGER_OEV = 0;
    QString BO_POSTLEITZAHL;
    QString BO_ORT;
    QString BO_LDKZ; // at most 3 characters
    int TAETIGKEITS_ID = 0;
    int TAETIGKEITSSCHLUESSEL_NEU = 0; // the occupation code of the nine-digit key
    int SCHUL_BILDUNG = 0;
    int BERUFL_AUSBILDUNG = 0;
    int AN_UEBERLASSUNG = 0;
    int ARBEITSVERTRAG = 0;
    QString Elster_ID_Nr;

    // Values derived while an employee is read.

    // Keeps the dates as read (the _0, _1, _2 fields) and sets the effective entry and
    // exit: each is raised to a later re-entry or re-exit; an exit before the effective
    // entry (re-entered after the last exit) becomes 0.
    void SetEintrittAustritt(int eintritt, int erneutEintritt1, int erneutEintritt2, int austritt,
                             int erneutAustritt1, int erneutAustritt2);
    // The old activity key as its column text: the whole value, and its 4th and 5th
    // character as position in the occupation and education; all 0 for a key of 0.
    void SetTaetigkeitAngaben(const QString &text);
    // The contribution groups of the new schema: one key of four digits (leading zeros
    // counted), KV RV AV PV.
    void SetBeitragsgruppeNeu(int key);
    // The nine-digit activity key: digits 1-5 the occupation code, then school education,
    // vocational training, temporary employment and contract kind.
    void SetTaetSchluessel(int key);

    // Full years and remaining months of age at Datum; 0 without a birth date.
    int Alter(TDateTime Datum) const;
    int AlterMonate(TDateTime Datum) const;
    // Length of employment at Datum from the social-benefit date (Basis 1), the start of
    // employment (Basis 2) or, when those are not set and for every other Basis, the
    // effective entry; 0 without a start date.
    int Beschaeftigungsdauer(int Basis, TDateTime Datum) const;
    int BeschaeftigungsdauerMonate(int Basis, TDateTime Datum) const;

    // Working hours: the employee's own, else those of the payroll circle, the plant, the
    // company (from the process-wide company list). A structure entry that does not exist
    // ends the chain with the value reached so far.
    double ArbeitszeitMonat() const;
    double ArbeitszeitWoche() const;
    double ArbeitszeitTag() const;
    // Monthly hours of the employee's payroll circle and plant; 0 when the entry is missing.
    double RegelarbeitMonatAK() const;
    double RegelarbeitMonatBS() const;
    // Hours of the company entry; 0 when it is missing.
    double RegelarbeitMonatFirma() const;
    double RegelarbeitWocheFirma() const;
    double RegelarbeitTagFirma() const;
    // Full-time equivalent in percent of the circle's (2), plant's (1) or company's (0)
    // monthly hours; a base of 0 passes on to the next; 0 for any other Basis.
    int Vollkraeftewert(int Basis) const;

private:
    enum THoursKind { hkMonat, hkWoche, hkTag };
    double arbeitszeit(THoursKind kind) const;
    int durationStart(int basis) const;
};

// Ordered by company and personnel number; Sort() restores that order.
class TPersonalstammList : public TPayrollList<TPersonalstammListItem>
{
public:
    // By bisection.
    int IndexOf(int Firma, int PersNr) const;
    TPersonalstammListItem *ItemOf(int Firma, int PersNr) const;
    // "FAMILIENNAME, VORNAME"; empty when absent.
    QString BezeichnungOf(int Firma, int PersNr) const;
    // Stable sort by company and personnel number, as the look-up expects.
    void Sort();
};

// ---- Secondary cost centres and the split of a posting --------------------------------------

class TKstBuchListItem
{
public:
    int Kostenstelle = 0;
    double BetragDM = 0;
    double BetragEuro = 0;
    double Menge = 0;
};

class TKstBuchList : public TPayrollList<TKstBuchListItem>
{
public:
    TKstBuchListItem *Add(int kostenstelle, double betragDM, double betragEuro, double menge);
    using TPayrollList::Add;
    // Replaces the items by copies of the list's; raises for nullptr.
    void Assign(const TKstBuchList *List);
    double SumDM() const;
    double SumEuro() const;
    double SumMenge() const;
};

class TNebenKstListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int FOLGENUMMER = 0; // below 900 entered by hand, 900 and above generated
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
    std::array<int, 10> NEBENKOSTENST{};
    std::array<double, 10> NEBENKST_ANTEIL{}; // percent
};

class TNebenKstList : public TPayrollList<TNebenKstListItem>
{
public:
    // The split of one posting over the employee's secondary cost centres valid in Monat:
    // hand-entered ones, or the generated ones when the employee has an automatic
    // distribution and the wage type uses it. Each part is rounded to hundredths; the
    // rounding remainder and any undistributed share go to cost centre 0, and without a
    // split the whole posting does. A wage type that is not in the list counts as number
    // 0 without distribution.
    std::unique_ptr<TKstBuchList> GetBuchList(int Firma, int Monat, int PersNr,
                                              const TLohnartenListItem *Lohnart,
                                              const TPersonalstammListItem *Person, double BetragDM,
                                              double BetragEuro, double Menge) const;
};

// ---- Wage rates, performance factors, reminders ---------------------------------------------

class TLohnsaetzeListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
    int TARIFTABELLEN_SL = 0;
    int TARIFGRUPPEN_SL = 0;
    int TARIFSTUFEN_SL = 0;
    std::array<double, 9> LOHNSATZ_ALLGEM{};
    std::array<double, 9> STUNDENLOHNSATZ{};
    std::array<double, 5> ZULAGEN_BETRAG{};
    std::array<double, 5> FREIER_WERT{};
    std::array<double, 5> FREIER_BETRAG{};
};

class TLohnsaetzeList : public TPayrollList<TLohnsaetzeListItem>
{
public:
    int IndexOf(int Firma, int PersNr, int Periode) const;
};

class TLohnfaktorenListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int VON_MONATSDATUM = 0;
    int BIS_MONATSDATUM = 0;
    double LEISTUNGSFAKTOR = 0;
};

class TLohnfaktorenList : public TPayrollList<TLohnfaktorenListItem>
{
public:
    int IndexOf(int Firma, int PersNr, int Periode) const;
};

class TWiedervorlageListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int WVL_TEXTNUMMER = 0; // the reason, a payroll text of kind 15
    int FOLGENUMMER = 0;
    int ERINNERUNGSDATUM_1 = 0; // compared with and shown as periods yyyymm
    int ERINNERUNGSDATUM_2 = 0;
    int ERINNERUNGSDATUM_3 = 0;
    QString INFORMATIONSTEXT;
};

class TWiedervorlageList : public TPayrollList<TWiedervorlageListItem>
{
public:
    // One line per reminder of the employee with its reason in GrundVon..GrundBis and a
    // reminder month in PeriodeVon..PeriodeBis, the later record first:
    // "015 Reason: text (03.2024, 05.2024)", lines separated by CR LF; empty when none.
    QString GetInfoTexte(int Firma, int PersNr, int GrundVon, int GrundBis, int PeriodeVon,
                         int PeriodeBis) const;
};

// ---- Personnel office, staff plan, plan costs -----------------------------------------------

class TAnPersonalamtListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int FUNKTION_ZUORD_SL = 0;
};

class TAnPersonalamtList : public TPayrollList<TAnPersonalamtListItem>
{
public:
    int IndexOf(int Firma, int PersNr) const;
};

class TAnIstStellenplanListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int VON_GUELTIG_DATUM = 0;
    int BIS_GUELTIG_DATUM = 0; // 999999 for an open end
    int BEWERTUNGSFAKTOR = 0;  // factor * 10000
};

class TAnIstStellenplanList : public TPayrollList<TAnIstStellenplanListItem>
{
public:
    int IndexOf(int Firma, int PersNr, int Periode) const;
};

class TPlankostenListItem
{
public:
    int FIRMENNUMMER = 0;
    quint8 Art1 = 0; // data-field numbers of the two key kinds
    quint8 Art2 = 0;
    int BEZEICHNUNGS_NR = 0;
    int BEZEICHNUNGS_NR1 = 0;
    int VON_MONATSDATUM = 0; // the plan year
    int BIS_MONATSDATUM = 0; // the end year, 9999 open
    int Monat = 0;           // 1-12
    double Betrag = 0;
    double Stellen = 0;
};

// The data-field number of a key kind of the plan table.
int PlanArtToDataField(int satzart);

// The group keys of the evaluation entries, as the plan costs read them.
class TPlanKeySource
{
public:
    virtual ~TPlanKeySource() = default;
    virtual int Count() const = 0;
    virtual int KeyFieldCount(int entry) const = 0;
    virtual QString KeyFieldName(int entry, int level) const = 0;
    virtual int KeyFieldValue(int entry, int level) const = 0;
    virtual int Firmennummer(int entry) const = 0;
    virtual bool SameKey(int a, int b) const = 0;
};

class TPlankostenList : public TPayrollList<TPlankostenListItem>
{
public:
    // The planned amounts or positions of the company for two keys (in either order) in
    // PeriodeVon..PeriodeBis; positions count whole years.
    double GetPlanValue(int Firma, int PeriodeVon, int PeriodeBis, TPlanWerteArt WerteArt, int Art1,
                        int Art2, int Schluessel1, int Schluessel2) const;
    // The plan value of evaluation entry Start for its key fields at levels Ebene-1 and
    // Ebene; 0 for an entry or level the key does not have.
    double GetPlanSum(const TPlanKeySource &entries, int Start, int PeriodeVon, int PeriodeBis,
                      int Ebene, TPlanWerteArt WerteArt) const;
};

// ---- Free fields, transfers, collective agreement, employers' liability ---------------------

class TAnFreieFelderListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    std::array<QString, 5> FREIER_TEXT; // at most 40 characters each
    std::array<int, 5> FREIES_DATUM{};
    std::array<int, 5> FREIE_SZ{};
    std::array<QString, 5> FREIES_DOK; // at most 128 characters each
};

class TAnFreieFelderList : public TPayrollList<TAnFreieFelderListItem>
{
public:
    // The first item from the front.
    int IndexOf(int Firma, int PersNr) const;
};

class TAnUeberweisungenListItem
{
public:
    int FIRMENNUMMER = 0;
    int PERSONALNUMMER = 0;
    int UEBERWEISUNGSART = 0;
    int INSTITUT_ZUORD_NR = 0;
    int FOLGENUMMER = 0;
    int VON_GUELTIG_DATUM = 0;
    int BIS_GUELTIG_DATUM = 0;
    int INTERVALL = 0;
    double EMPFAENGER_BLZ = 0;
    double EMPFAENGER_KTO_NR = 0;
    QString EMPFAENGER_NAME;
    int VERWZWECK1_ZUOR_SL = 0;
    int VERWZWECK2_ZUOR_SL = 0;
    QString VERWENDUNGSZWECK_1;
    int ZAHLUNGSTEXT_SZ = 0;
    double UEBERW_BETRAG_1 = 0;
};

class TAnUeberweisungenList : public TPayrollList<TAnUeberweisungenListItem>
{
};

class TAnEraListItem
{
public:
    int Firmennummer = 0;
    int Personalnummer = 0;
    int Von_Monatsdatum = 0;
    int Bis_Monatsdatum = 0;
    int Entgeltpunkte = 0;
    int Entgeltgruppe = 0;
    double AZUBI_Verguetung = 0;
    int SZ_Eingangsstufe = 0;
    int SZ_Zusatzstufe = 0;
    int Zusatzstufennr = 0;
    int Datum_Hoeherstufng = 0;
    QString Aufgabe_Nr;
    QString Arbeitsaufgabe_Bez_1;
    QString Arbeitsaufgabe_Bez_2;
    double Punkte_Leist_Zul = 0;
    double Proz_Leist_Zul = 0;
    double Betr_Leist_Zul = 0;
    int SZ_Entg_Methode = 0;
    int SZ_Firmenschnitt = 0;
    std::array<double, 9> Zul_Betr{}; // Zul_Betr01 to Zul_Betr09
    double Pos_Ausgl_Betr = 0;
    double Neg_Ausgl_Betr = 0;
    double Ueber_Zulage = 0;
    double Betrag05 = 0;
    double Betrag06 = 0;
    double Betrag07 = 0;
    double Betrag08 = 0;
    double Betrag09 = 0;
    double Betrag10 = 0;
    double Systemkosten_Alt = 0;
    int SZ_Tariferh_Verr = 0;
};

class TAnEraList : public TPayrollList<TAnEraListItem>
{
};

class TAnBGListItem
{
public:
    int Firmennummer = 0;
    int Personalnummer = 0;
    int Von_Gueltig_Datum = 0;
    int Bis_Gueltig_Datum = 0;
    int Institut_BG_Nr = 0;
    std::array<int, 5> Betriebs_Nr_GTS{};
    std::array<QString, 5> BG_Gefahrtarif;
    std::array<QString, 5> GTS_Kurzname; // trailing blanks kept
    std::array<double, 5> GTS_Prozent{};
};

class TAnBGList : public TPayrollList<TAnBGListItem>
{
};

// ---- Employee placeholders ------------------------------------------------------------------

// The placeholders of the employee-information column in four consecutive groups; a name's
// position within its group tells the field. Each also occurs with "_NurWert" or "_NurBez"
// before its closing brace.
enum : int {
    PlaceholdersMasterStart = 0,
    PlaceholdersMasterCount = 201,
    PlaceholdersTransferStart = 201,
    PlaceholdersTransferCount = 12,
    PlaceholdersEraStart = 213,
    PlaceholdersEraCount = 35,
    PlaceholdersBGStart = 248,
    PlaceholdersBGCount = 16,
    PersonPlaceholderCount = 264,
};
const QStringList &PersonPlaceholders();

// ---- The process-wide lists -----------------------------------------------------------------

// Each list is nullptr until its reader ran; a reader replaces its list whole.
struct TMasterDataLists
{
    std::unique_ptr<TFirmenList> FirmenList;
    std::unique_ptr<TInstitutionenList> InstitutionenList;
    std::unique_ptr<TKostenstellenList> KostenstellenList;
    std::unique_ptr<TLohnartenList> LohnartenList;
    std::unique_ptr<TKontenList> KontenList;
    std::unique_ptr<TPersonalTexteList> PersonalTexteList;
    std::unique_ptr<TTariftabellenList> TariftabellenList;
    std::unique_ptr<TTarifgruppenList> TarifgruppenList;
    std::unique_ptr<TPersonalstammList> PersonalstammList;
    std::unique_ptr<TNebenKstList> NebenKstList;
    std::unique_ptr<TLohnsaetzeList> LohnsaetzeList;
    std::unique_ptr<TLohnfaktorenList> LohnfaktorenList;
    std::unique_ptr<TWiedervorlageList> WiedervorlageList;
    std::unique_ptr<TAnPersonalamtList> AnPersonalamtList;
    std::unique_ptr<TAnIstStellenplanList> AnIstStellenplanList;
    std::unique_ptr<TPlankostenList> PlankostenList;
    std::unique_ptr<TAnFreieFelderList> AnFreieFelderList;
    std::unique_ptr<TAnUeberweisungenList> AnUeberweisungenList;
    std::unique_ptr<TAnEraList> AnEraList;
    std::unique_ptr<TAnBGList> AnBGList;
};
TMasterDataLists &MasterDataLists();
// Frees every list and restores the default free-field captions.
void FreeMasterDataLists();

} // namespace MorvekPersonalstamm32TypeDef
