/*
 * Looks up payroll master data (companies, cost centres, wage types, employees, texts, tariffs) in
 * lists held in memory and derives values from them, such as ages, working hours, split postings
 * and plan sums. The lists sit in one state object per run, reached through MasterDataLists();
 * some methods read the company or text list from there themselves, so those lists have to be
 * filled before such labels or hours are asked for. A search yields an index or -1, which the item
 * and label methods turn into a null pointer or a substitute text. Wage types and employees are
 * found by bisection and need their Sort() after loading, while the other lists are scanned from
 * one end.
 */
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"

#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace MorvekPersonalstamm32TypeDef {

namespace {

// Shared substitute for texts and tariff labels without an entry, so that a report shows a
// readable word instead of a gap.
const QString OhneZuordnung = u"ohne Zuordnung"_s;

// Both ends belong to the range, so a period equal to the first or last month of an entry still
// matches. With from greater than to, no value matches.
bool inRange(int value, int from, int to)
{
    return from <= value && value <= to;
}

// The bisection of the sorted look-ups: test the low end, the high end, stop without a hit
// when they are less than two apart, else test the middle and go on in the half that can
// hold the key. cmp(i) < 0 when item i lies before the key.
template <class Compare> int bisect(int count, Compare cmp)
{
    // Without this test hi would start at -1 and cmp(0) would read an item that does not exist.
    if (count <= 0)
        return -1;
    // The items must be sorted in the order cmp judges by; otherwise the wrong half is dropped and
    // an existing key is reported as missing. With four items and the key at index 2, both ends
    // miss, the middle 1 lies before the key and becomes lo, and the next middle, (1 + 3) / 2 = 2,
    // is the hit.
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        if (cmp(lo) == 0)
            return lo;
        if (cmp(hi) == 0)
            return hi;
        // Both ends have just been tested, so with a gap of 0 or 1 no untested item is left
        // between them.
        if (hi - lo < 2)
            return -1;
        // The gap is at least two here, so mid lies strictly between lo and hi. That is why
        // setting lo or hi to mid itself still shrinks the range in each round and the loop ends.
        const int mid = (lo + hi) / 2;
        const int c = cmp(mid);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid;
        else
            hi = mid;
    }
}

// The last item of company Firma that matches, else the last of company 0 that does: a
// company's own entry wins over the one for every company, in whatever order the list was
// read (not every reader orders its rows).
template <class List, class Match> int ownOrCommonIndex(const List &list, int Firma, Match matches)
{
    // Holds the best entry of company 0 while the scan goes on looking for one of the company's
    // own. For company 7 and matching entries of the companies 0, 7, 0 the scan notes index 2,
    // then meets index 1 and returns it.
    int common = -1;
    for (int i = list.Count() - 1; i >= 0; --i) {
        const auto &it = *list.Items(i);
        if ((it.FIRMENNUMMER != Firma && it.FIRMENNUMMER != 0) || !matches(it))
            continue;
        if (it.FIRMENNUMMER == Firma)
            return i;
        // The scan runs backwards, so the first common entry it meets is the last in the list; the
        // test keeps earlier ones from replacing it. When Firma is itself 0, the return above
        // already ends the scan.
        if (common < 0)
            common = i;
    }
    return common;
}

// Gives the sign that bisect expects. Comparing instead of subtracting avoids an integer overflow
// for values far apart.
int compareInt(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The amounts of a posting and its parts are equal when they differ by float noise only:
// a real remainder is at least a cent or a hundredth of a quantity.
bool differs(double total, double sum)
{
    // The tolerance grows with the amount but never falls below 1e-12: for a total of 1,000,000 it
    // is 1e-6, still far below a cent. The lower bound keeps a total of 0 from demanding exact
    // equality.
    return std::abs(total - sum) > 1e-12 * std::max(1.0, std::abs(total));
}

// Used for the trace lines of GetBuchList.
QString boolText(bool value)
{
    return value ? u"True"_s : u"False"_s;
}

} // namespace

// ---- Enumerations ---------------------------------------------------------------------------

QString SumShowTypeText(TSumShowType type)
{
    // The switch has no default, which lets a compiler warn when a new enumerator has no text. A
    // value outside the enumeration ends in the empty string below.
    switch (type) {
    case sstBoth:
        return u"Gruppenkopf- und fuß"_s;
    case sstHeader:
        return u"Nur Gruppenkopf"_s;
    case sstFooter:
        return u"Nur Gruppenfuß"_s;
    case sstNone:
        return u"keine"_s;
    }
    return QString();
}

// An empty suffix is the regular result for aaWertBez and also the one for an unknown value, so a
// caller cannot tell the two apart.
QString AndruckArtSuffix(TAndruckArt art)
{
    switch (art) {
    case aaWertBez:
        return QString();
    case aaNurWert:
        return u"_NurWert"_s;
    case aaNurBez:
        return u"_NurBez"_s;
    }
    return QString();
}

// ---- Data fields ----------------------------------------------------------------------------

const QStringList &DataFieldNames()
{
    // The position of a name is its data field number. DataFieldIndexOf hands that position to
    // GetPlanValue, which compares it with the df constants, so the order here has to agree with
    // them: FIRMENNUMMER stands at position 9 and KOSTENSTELLE at 14. Inserting or moving a name
    // without changing the constants would make plan look-ups use the wrong field. The list is
    // built on the first call and the returned reference stays valid afterwards.
    static const QStringList names = {
        u"ABRECHNUNGSART_SZ"_s,
        u"ABRECHNUNGSKREISNR"_s,
        u"ABRECHNUNGSMONAT"_s,
        u"ABTEILUNG"_s,
        u"ALTER"_s,
        u"AUFTRAGSNUMMER"_s,
        u"BESCHAEFTART_KTO"_s,
        u"BESCHAEFTIGUNGSDAUER"_s,
        u"BETRIEBSSTAETTENNR"_s,
        u"FIRMENNUMMER"_s,
        u"GESCHLECHT_SZ"_s,
        u"HAUSHALTSSTELLE"_s,
        u"KONSOLIDIERUNGSFIRMA"_s,
        u"KOSTENART_NR"_s,
        u"KOSTENSTELLE"_s,
        u"STAMMKOSTENTRAEGER"_s,
        u"LOHNARTENNUMMER"_s,
        u"MITARBEITERGRUPPE"_s,
        u"MITARBEITERFUNKTION"_s,
        u"TEXTABTEILUNG"_s,
        u"PERSONALNUMMER"_s,
        u"SACHKONTO_NR"_s,
        u"TARIFGRUPPEN_SL"_s,
        u"TARIFSTUFEN_SL"_s,
        u"TARIFTABELLEN_SL"_s,
        u"TARIFGRUPPEN_SL_LOHNSATZ"_s,
        u"TARIFSTUFEN_SL_LOHNSATZ"_s,
        u"TARIFTABELLEN_SL_LOHNSATZ"_s,
        u"PERSONENGRUPPE"_s,
        u"STELLUNG_IM_BERUF"_s,
        u"AUSBILDUNG"_s,
        u"BESCHAEFTIGUNG_KLARTEXT"_s,
        u"ARBEITSZEIT_SZ"_s,
        u"BEITRAGSGRUPPE_KV"_s,
        u"BEITRAGSGRUPPE_RV"_s,
        u"BEITRAGSGRUPPE_AV"_s,
        u"BEITRAGSGRUPPE_PV"_s,
        u"FUNKTION_AMT"_s,
        u"TEXTAUSBILDUNG"_s,
        u"BEWERTUNGSZAHL"_s,
        u"KRANKENKASSE_SV"_s,
        u"VOLLKRAEFETWERT"_s,
        u"TAETIGKEITSSCHLUESSEL"_s,
        u"ZUSCHLAG_PV_KINDERLOS"_s,
        u"KARTEN_FREIBETRAG_JAHR"_s,
        u"KARTEN_FREIBETRAG_MONAT"_s,
        u"SBH_ART"_s,
        u"GLEITZONE"_s,
        u"SBH_INSTITAUSSTELLER"_s,
        u"SBH_BESCHAEFTIGUNGSART"_s,
        u"SBH_ZULASSUNG_AA"_s,
        u"STAMMKOSTENSTELLE"_s,
        u"FAMILIENSTAND_STEUER"_s,
        u"FAMILIENSTAND_SV"_s,
        u"ANREDE_SZ"_s,
        u"ZUSATZURLAUB_SZ"_s,
        u"TAETIGKEITSSCHLUESSEL_NEU"_s,
        u"TAETIGKEITS_ID"_s,
        u"SCHUL_BILDUNG"_s,
        u"BERUFL_AUSBILDUNG"_s,
        u"AN_UEBERLASSUNG"_s,
        u"ARBEITSVERTRAG"_s,
    };
    return names;
}

int DataFieldIndexOf(const QString &name)
{
    // The comparison is exact, including case, and an unknown name gives -1.
    return int(DataFieldNames().indexOf(name));
}

// ---- Free-field captions --------------------------------------------------------------------

TFreieFelderCaptions DefaultFreieFelderCaptions()
{
    // The first index of the captions is the kind of field in this order, the second the field
    // within it. captions[1][2] therefore becomes "Freier Datum 3". The placeholders of the free
    // fields are built in the same order of kinds.
    static const QString stems[6] = {u"Freier Text"_s,   u"Freier Datum"_s, u"Freier Entsch."_s,
                                     u"Freies Dokum."_s, u"Freier Wert"_s,  u"Freier Betrag"_s};
    TFreieFelderCaptions captions;
    for (int g = 0; g < 6; ++g) {
        for (int f = 0; f < 5; ++f)
            captions[size_t(g)][size_t(f)] = stems[g] + u' ' + QString::number(f + 1);
    }
    return captions;
}

namespace {

// The process-wide lists and captions; a new run starts without lists.
struct TPayrollState
{
    TMasterDataLists lists;
    // Every fresh state starts with the default captions, so resetting the state also discards
    // captions changed through FreieFelderCaptions().
    TFreieFelderCaptions captions = DefaultFreieFelderCaptions();
};

// The single way to the shared state within these functions. It returns a reference, so changes
// made through it are seen by later calls in the same run.
TPayrollState &state()
{
    return RunState<TPayrollState>();
}

} // namespace

// The caller gets the stored captions themselves, not a copy, and may overwrite them.
// FreeMasterDataLists() sets them back to the defaults.
TFreieFelderCaptions &FreieFelderCaptions()
{
    return state().captions;
}

// ---- Companies ------------------------------------------------------------------------------

QString TFirmenListItem::NameUndOrt() const
{
    // The trimmed copies serve the comparisons, so blanks used as padding neither count as a name
    // nor hide that name and town are equal.
    const QString name2 = Trim(FIRMENNAME_2);
    const QString town = Trim(FIRMENORTSNAME_1);
    QString result = Trim(FS_NAME_1_AK_BEZ);
    // When the second name line only repeats the town, it is written once: "Muster GmbH", "Berlin"
    // and town "Berlin" give "Muster GmbH, Berlin". With "Werk 2" as the second line the result is
    // "Muster GmbH Werk 2, Berlin".
    if (!name2.isEmpty() && name2 == town)
        return result + u", "_s + town;
    // The outer Trim removes the joining blank again when the second name line is empty.
    result = Trim(result + u' ' + FIRMENNAME_2);
    if (!town.isEmpty())
        result += u", "_s + town;
    return result;
}

// All four parts of the key have to match, and there is no fallback to company 0 or to a higher
// level. Callers pass 0 for the parts a level does not use: (Firma, 0, 0, 0) is the company,
// (Firma, 1, plant, 0) a plant and (Firma, 2, plant, circle) a payroll circle. The first match
// wins if a key occurs twice.
int TFirmenList::IndexOf(int Firma, int Strukturart, int Betriebsstaette,
                         int Abrechnungskreis) const
{
    for (int i = 0; i < Count(); ++i) {
        const TFirmenListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.FIRMENSTRUKTURART == Strukturart &&
            it.BETRIEBSSTAETTENNR == Betriebsstaette && it.ABRECHNUNGSKREISNR == Abrechnungskreis)
            return i;
    }
    return -1;
}

// The pointer refers to an item owned by the list, so it must not be deleted or kept beyond the
// life of the list. It is null when there is no entry.
TFirmenListItem *TFirmenList::ItemOf(int Firma, int Strukturart, int Betriebsstaette,
                                     int Abrechnungskreis) const
{
    const int i = IndexOf(Firma, Strukturart, Betriebsstaette, Abrechnungskreis);
    return i < 0 ? nullptr : Items(i);
}

// A missing entry gives an empty string, the same as an entry whose label is empty. Use ItemOf
// where the difference matters.
QString TFirmenList::BezeichnungOf(int Firma, int Strukturart, int Betriebsstaette,
                                   int Abrechnungskreis) const
{
    const TFirmenListItem *it = ItemOf(Firma, Strukturart, Betriebsstaette, Abrechnungskreis);
    return it ? it->Bezeichnung : QString();
}

QString TFirmenList::NameUndOrtOf(int Firma, int Strukturart, int Betriebsstaette,
                                  int Abrechnungskreis) const
{
    const TFirmenListItem *it = ItemOf(Firma, Strukturart, Betriebsstaette, Abrechnungskreis);
    return it ? it->NameUndOrt() : QString();
}

// ---- Institutions ---------------------------------------------------------------------------

int TInstitutionenList::IndexOf(int Firma, int InstitutNr) const
{
    // An institution of company 0 is found for every company, unless the company has an entry of
    // its own with the same number.
    return ownOrCommonIndex(*this, Firma, [&](const TInstitutionenListItem &it) {
        return it.INSTITUT_KRK_NR == InstitutNr;
    });
}

QString TInstitutionenList::BezeichnungOf(int Firma, int InstitutNr) const
{
    const int i = IndexOf(Firma, InstitutNr);
    return i < 0 ? QString() : Items(i)->INSTITUT_KURZNAME;
}

// ---- Cost centres ---------------------------------------------------------------------------

int TKostenstellenList::IndexOf(int Firma, int Nummer, int Art) const
{
    // The number alone is not enough, as the same number can occur under a different Art.
    // BezeichnungOf decides which Art applies to a company.
    return ownOrCommonIndex(*this, Firma, [&](const TKostenstellenListItem &it) {
        return it.Nummer == Nummer && it.Art == Art;
    });
}

QString TKostenstellenList::BezeichnungOf(int Firma, int Nummer) const
{
    // Starts with the company's own cost centres, Art 0. This also stays in force when no company
    // list is loaded or the company is not in it.
    int firma = Firma;
    int art = 0;
    if (const TFirmenList *companies = MasterDataLists().FirmenList.get()) {
        const TFirmenListItem *company = companies->ItemOf(Firma, 0, 0, 0);
        // For the values 2 and 3 the company's cost centres are looked up under the company number
        // in Abw_Firmen_Nr_KR and with Art 1. If company 5 has the value 2 and names 90 there,
        // number 4711 is sought as (90, 4711, 1), and entries of company 5 itself no longer count.
        if (company && (company->Appl_Integrat_SZ == 2 || company->Appl_Integrat_SZ == 3)) {
            firma = company->Abw_Firmen_Nr_KR;
            art = 1;
        }
    }
    // The fallback to entries of company 0 in IndexOf still applies after the switch, but only to
    // those with the chosen Art.
    const int i = IndexOf(firma, Nummer, art);
    return i < 0 ? u"ohne Bezeichnung"_s : Items(i)->Bezeichnung;
}

// ---- Wage types -----------------------------------------------------------------------------

double TLohnartenListItem::MengenFaktor() const
{
    // The result is the product of two scales: IST_MENGE_SZ gives the base and MENGEN_EINHEIT_SZ
    // shifts it by powers of ten. IST_MENGE_SZ 8 with MENGEN_EINHEIT_SZ 2 gives 0.001 * 100 = 0.1.
    double factor = 1;
    switch (IST_MENGE_SZ) {
    case 0:
    case 6:
        factor = 1;
        break;
    case 3:
        // The one case that depends on a third field: with ZEITLOHNART_SZ from 20 to 29 the
        // quantity is taken as it is, otherwise as hundredths.
        factor = inRange(ZEITLOHNART_SZ, 20, 29) ? 1 : 0.01;
        break;
    case 8:
        factor = 0.001;
        break;
    case 9:
        factor = 0.0001;
        break;
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
        factor = 0.01;
        break;
    default:
        factor = 1;
        break;
    }
    // The codes 1 to 4 multiply by 10 up to 10000, and 5 to 8 divide by the same steps. Any other
    // code, 0 included, leaves the base unchanged.
    switch (MENGEN_EINHEIT_SZ) {
    case 1:
        return factor * 10;
    case 2:
        return factor * 100;
    case 3:
        return factor * 1000;
    case 4:
        return factor * 10000;
    case 5:
        return factor / 10;
    case 6:
        return factor / 100;
    case 7:
        return factor / 1000;
    case 8:
        return factor / 10000;
    default:
        return factor;
    }
}

// Finds an entry of exactly this company, without the fallback of IndexOf. The list has to be in
// the order set by Sort(), and the periods of one wage type must not overlap, because otherwise
// the bisection has no clear direction.
int TLohnartenList::find(int Firma, int Lohnart, int Periode) const
{
    return bisect(Count(), [&](int i) {
        const TLohnartenListItem &it = *Items(i);
        if (const int c = compareInt(it.FIRMENNUMMER, Firma))
            return c;
        if (const int c = compareInt(it.LOHNARTENNUMMER, Lohnart))
            return c;
        if (inRange(Periode, it.VON_MONATSDATUM, it.BIS_MONATSDATUM))
            return 0;
        // The period lies outside the entry here, so a start before it means that the whole entry
        // is over, and the search goes on to the right. For the ranges 1 to 12 and 13 to 24 and
        // the period 15, the first entry gives -1 and the second is the hit.
        return it.VON_MONATSDATUM < Periode ? -1 : 1;
    });
}

int TLohnartenList::IndexOf(int Firma, int Lohnart, int Periode) const
{
    const int i = find(Firma, Lohnart, Periode);
    // An entry of the company itself wins over one of company 0. For company 0 the first search
    // was already the common one, so repeating it would find nothing new.
    if (i >= 0 || Firma == 0)
        return i;
    return find(0, Lohnart, Periode);
}

TLohnartenListItem *TLohnartenList::ItemOf(int Firma, int Lohnart, int Periode) const
{
    const int i = IndexOf(Firma, Lohnart, Periode);
    return i < 0 ? nullptr : Items(i);
}

QString TLohnartenList::BezeichnungOf(int Firma, int Lohnart, int Periode) const
{
    const TLohnartenListItem *it = ItemOf(Firma, Lohnart, Periode);
    if (!it)
        return QString();
    // The unit is added only if the list is set to show it and it holds more than blanks. A wage
    // type "Überstunden" with the unit "Std" then reads "Überstunden  (Std)".
    if (MitEinheit && !Trim(it->Mengen_Kurzbezeich).isEmpty())
        return it->LOHNARTENBEZEICHNG + u"  ("_s + it->Mengen_Kurzbezeich + u')';
    return it->LOHNARTENBEZEICHNG;
}

// Has to run after entries were added or their keys changed and before any search, because find()
// relies on this order.
void TLohnartenList::Sort()
{
    TOwnedList::Sort([](const TLohnartenListItem &a, const TLohnartenListItem &b) {
        if (a.FIRMENNUMMER != b.FIRMENNUMMER)
            return a.FIRMENNUMMER < b.FIRMENNUMMER;
        if (a.LOHNARTENNUMMER != b.LOHNARTENNUMMER)
            return a.LOHNARTENNUMMER < b.LOHNARTENNUMMER;
        // Sorting by the end of the period gives the same order as sorting by its start, as long
        // as the periods of a wage type do not overlap. That is what find() needs when it compares
        // the starts.
        return a.BIS_MONATSDATUM < b.BIS_MONATSDATUM;
    });
}

// ---- Account assignments --------------------------------------------------------------------

int TKontenList::IndexOf(int Firma, int Kontozuordnung, int Beschaeftigungsart) const
{
    // Company 0 and employment kind 0 act as wildcards here. Unlike in ownOrCommonIndex, an exact
    // entry has no precedence of its own: the last match in the list wins, so with a company entry
    // at index 3 and a common one at index 5 the result is 5. The order in which the list is
    // filled therefore matters.
    for (int i = Count() - 1; i >= 0; --i) {
        const TKontenListItem &it = *Items(i);
        if (it.KONTOZUORDNUNGS_NR == Kontozuordnung &&
            (it.FIRMENNUMMER == Firma || it.FIRMENNUMMER == 0) &&
            (it.BESCHAEFTIGUNGSART == Beschaeftigungsart || it.BESCHAEFTIGUNGSART == 0))
            return i;
    }
    return -1;
}

// ---- Payroll texts --------------------------------------------------------------------------

namespace {

struct TBuiltInText
{
    int code;
    // Points to a string literal, which lives as long as the program, so nothing has to be
    // released.
    const char16_t *text;
};

struct TBuiltInKind
{
    int kind;
    std::vector<TBuiltInText> texts;
    // The text for a code that the kind does not list. For some kinds it is a single blank, so the
    // result is not an empty string and a test with isEmpty() does not detect it.
    const char16_t *other;
};

// The reference points to static tables and stays valid for the whole run of the program. A kind
// without a table, such as 1011 or 1012, yields an entry with no texts, so each code gets its
// general text.
const TBuiltInKind &builtInKind(int kind)
{
    static const TBuiltInKind kinds[] = {
        {1001, {{1, u"weiblich"}, {2, u"männlich"}}, u"unbekannt"},
        {1002,
         {{0, u"aktiv"},
          {1, u"inaktiv-1"},
          {2, u"inaktiv-2"},
          {5, u"ausgesch.-1"},
          {6, u"ausgesch.-2"},
          {9, u"Tod"}},
         u"unbekannt"},
        {1003,
         {{0, u"kein PGS im Sinne der DEÜV"},
          {101, u"SV-pflichtig Beschäftigte"},
          {102, u"Auszubildende"},
          {103, u"Beschäftigte in Altersteilzeit"},
          {104, u"Hausgewerbetreibende"},
          {105, u"Praktikanten"},
          {106, u"Werksstudenten"},
          {107, u"Jugendhilfe/Behinderte"},
          {108, u"Vorruhestand"},
          {109, u"Geringfügig Beschäftigte"},
          {110, u"Kurzfristig Beschäftigte"},
          {111, u"Berufsfördernde Maßnahmen"},
          {112, u"Familienangehörige Landwirtschaft"},
          {113, u"Nebenerwerbslandwirte"},
          {114, u"Nebenerwerbslandwirte-saisonal"},
          {116, u"Ausgleichsgeld FELEG"},
          {118, u"Unständig Beschäftigte"},
          {119, u"Altersrentner/Pensionäre"},
          {120, u"vermutete Beschäftigung"}},
         u" "},
        {1004,
         {{0, u"Auszubildender"},
          {1, u"Arbeiter"},
          {2, u"Facharbeiter"},
          {3, u"Meister,Polier"},
          {4, u"Angestellter"},
          {5, u"Behinderter"},
          {6, u"Rehabilitant"},
          {7, u"Heimarbeiter"},
          {8, u"weniger 18 Std."},
          {9, u"18 Std. u.mehr"}},
         u" "},
        {1005,
         {{0, u"nicht bekannt"},
          {1, u"o. Berunfsausb."},
          {2, u"m. Berufsausb."},
          {3, u"Abitur o. Ausb."},
          {4, u"Abitur m. Ausb."},
          {5, u"höh. Fachschule"},
          {6, u"Uni-Abschluß"},
          {7, u"unbekannt"}},
         u" "},
        {1006, {{0, u"Vollzeit"}, {1, u"Teilzeit"}}, u" "},
        {1007,
         {{0, u"keine KV"},
          {1, u"\"G\" allgemein"},
          {2, u"\"H\" erhöht"},
          {3, u"\"F\" ermässigt"},
          {4, u"Beitrag LKK"},
          {5, u"AG-Beitrag LKK"},
          {6, u"AG-Beitrag GfB"},
          {9, u"Freiw. KV Firmenzahler"}},
         u" "},
        {1008,
         {{0, u"keine RV"},
          {1, u"1/1 Arbeiter"},
          {2, u"1/1 Angestellt"},
          {3, u"1/2 Arbeiter"},
          {4, u"1/2 Angestellt"},
          {5, u"ArV Beitrag GfB"},
          {6, u"AnV Beitrag GfB"}},
         u" "},
        {1009, {{0, u"keine AV"}, {1, u"1/1 Beitrag"}, {2, u"1/2 Beitrag"}}, u" "},
        {1010, {{0, u"keine PV"}, {1, u"1/1 Beitrag"}, {2, u"1/2 Beitrag"}}, u" "},
        {1013, {{0, u"nein"}, {1, u"ja"}}, u"unbekannt"},
        {1014,
         {{0, u"keine Gleitzone"},
          {1, u"Gleitzone"},
          {2, u"Gleitzone ohne RV"},
          {3, u"Gleitzone nur AV"}},
         u"unbekannt"},
        {1015,
         {{0, u"keine Behinderung"}, {1, u"behindert"}, {2, u"gleichgest-1"}, {3, u"gleichgest-2"}},
         u"unbekannt"},
        {1016,
         {{0, u"ledig"},
          {1, u"verheiratet"},
          {2, u"getrennt lebend"},
          {3, u"geschieden"},
          {4, u"verwitwet"}},
         u"unbekannt"},
        {1017, {{0, u"nicht verheiratet"}, {1, u"verheiratet"}}, u"unbekannt"},
        {1018, {{1, u"Fräulein"}, {2, u"Frau"}, {3, u"Herr"}}, u"keine Anrede"},
        {1019,
         {{0, u"Leistungszulage"},
          {1, u"Akkord"},
          {2, u"Prämie"},
          {3, u"Prämie/Prov.Ang."},
          {4, u"kein Leist.Entg."}},
         u"unbekannt"},
        {1020,
         {{1, u"ohne Schulabschluss"},
          {2, u"Haupt-/Volksschulabschluss"},
          {3, u"Mittlere Reife o. gleichwertiger Abschluss"},
          {4, u"Abitur/Fachabitur"},
          {9, u"Abschluss unbekannt"}},
         u"unbekannt"},
        {1021,
         {{1, u"ohne ohne berufl. Ausbildungsabschluss"},
          {2, u"Abschluss einer annerkanten Berufsausbildung"},
          {3, u"Meister/Techniker/gleichw. Fachschulabschluss"},
          {4, u"Bachelor"},
          {5, u"Diplom/Magister/Master/Staatsexamen"},
          {6, u"Promotion"},
          {9, u"Abschluss unbekannt"}},
         u"unbekannt"},
        {1022, {{1, u"nein"}, {2, u"ja"}}, u"unbekannt"},
        {1023,
         {{1, u"Vollzeit unbefristet"},
          {2, u"Teilzeit unbefristet"},
          {3, u"Vollzeit befristet"},
          {4, u"Teilzeit befristet"}},
         u"unbekannt"},
    };
    static const TBuiltInKind none{0, {}, u"ohne Zuordnung"};
    for (const TBuiltInKind &k : kinds) {
        if (k.kind == kind)
            return k;
    }
    return none;
}

} // namespace

// Two steps of substitution apply: a known kind with an unknown code gives the text of that kind,
// an unknown kind gives "ohne Zuordnung". (1001, 2) yields "männlich", (1001, 9) yields
// "unbekannt" and (1011, 1) yields "ohne Zuordnung".
QString BuiltInPersonalText(int Textart, int Code)
{
    const TBuiltInKind &kind = builtInKind(Textart);
    for (const TBuiltInText &t : kind.texts) {
        if (t.code == Code)
            return QString::fromUtf16(t.text);
    }
    return QString::fromUtf16(kind.other);
}

int TPersonalTexteList::IndexOf(int Firma, int Textart, int Nummer) const
{
    return ownOrCommonIndex(*this, Firma, [&](const TPersonalTexteListItem &it) {
        return it.TEXTART == Textart && it.STANDARDTEXT_NR == Nummer;
    });
}

QString TPersonalTexteList::BezeichnungOf(int Firma, int Textart, int Code) const
{
    // Kinds below 1000 are kept in the list and can differ by company. From 1000 on the texts are
    // built in, so neither Firma nor the content of the list has any influence.
    if (Textart < 1000) {
        const int i = IndexOf(Firma, Textart, Code);
        return i < 0 ? OhneZuordnung : Items(i)->STANDARDTEXT;
    }
    return BuiltInPersonalText(Textart, Code);
}

QString TPersonalTexteList::GetLand(const QString &)
{
    return OhneZuordnung;
}

// ---- Tariff tables and groups ---------------------------------------------------------------

int TTariftabellenList::IndexOf(int Firma, int Tabelle, int Periode) const
{
    // The period is part of the match. A common table valid in the period is therefore found even
    // if the company has an entry for the same table in other periods.
    return ownOrCommonIndex(*this, Firma, [&](const TTariftabellenListItem &it) {
        return it.TARIFTABELLEN_NR == Tabelle &&
               inRange(Periode, it.VON_MONATSDATUM, it.BIS_MONATSDATUM);
    });
}

QString TTariftabellenList::BezeichnungOf(int Firma, int Tabelle, int Periode) const
{
    const int i = IndexOf(Firma, Tabelle, Periode);
    return i < 0 ? OhneZuordnung : Items(i)->TARIFTABELLEN_BEZ;
}

int TTarifgruppenList::IndexOf(int Firma, int Tabelle, int Gruppe, int Periode) const
{
    // A group is matched together with its table, so equal group numbers in different tables are
    // kept apart.
    return ownOrCommonIndex(*this, Firma, [&](const TTarifgruppenListItem &it) {
        return it.TARIFTABELLEN_NR == Tabelle && it.TARIFGRUPPEN_NR == Gruppe &&
               inRange(Periode, it.VON_MONATSDATUM, it.BIS_MONATSDATUM);
    });
}

QString TTarifgruppenList::BezeichnungOf(int Firma, int Tabelle, int Gruppe, int Periode) const
{
    const int i = IndexOf(Firma, Tabelle, Gruppe, Periode);
    return i < 0 ? OhneZuordnung : Items(i)->TARIFGRUPPEN_BEZ;
}

// ---- Employees ------------------------------------------------------------------------------

void YearsAndMonthsBetween(TDateTime a, TDateTime b, int &years, int &months)
{
    int yA = 0, mA = 0, dA = 0, yB = 0, mB = 0, dB = 0;
    DecodeDate(a, yA, mA, dA);
    DecodeDate(b, yB, mB, dB);
    // The -1 keeps the month count just below the next full year; for different months it does not
    // change the quotient otherwise. March 2000 to May 2010 gives (120 + 2 - 1) / 12 = 10 years,
    // May 2000 to March 2010 gives (120 - 2 - 1) / 12 = 9.
    years = ((yB - yA) * 12 + (mB - mA) - 1) / 12; // truncates towards 0
    if (mA == mB) {
        // In the month of the anniversary the day decides. From 10 May 1990 to 9 May 2020 the
        // quotient is 359 / 12 = 29, and 11 months are added to it.
        if (dB < dA) {
            months = 11;
        } else {
            months = 0;
            // On or after the anniversary day the -1 above has cost one year, which is put back
            // here: 10 May 1990 to 10 May 2020 gives 29 + 1 = 30 years. Within the same year
            // nothing was lost, as -1 / 12 truncates to 0.
            if (yA != yB)
                ++years;
        }
        return;
    }
    // Adding 12 keeps the remainder positive when the month of b comes earlier in the year: May to
    // March gives (3 - 5 + 12) % 12 = 10.
    months = (mB - mA + 12) % 12;
    // The last month is not complete yet. The months differ here, so the value was at least 1 and
    // cannot become negative.
    if (dB < dA)
        --months;
}

namespace {

// The digit at a 0-based position of a text, 0 when there is none.
int digitAt(const QString &text, int pos)
{
    // A key that is too short thus supplies zeros for its missing digits instead of being read
    // past its end.
    if (pos < 0 || pos >= text.size())
        return 0;
    const QChar c = text.at(pos);
    return c.isDigit() ? c.digitValue() : 0;
}

// The number written with at least `digits` digits, leading zeros included.
QString padded(int value, int digits)
{
    // A key stored as a number has lost its leading zeros, and reading digits by position would be
    // shifted without them. The width is a minimum: a longer number is not cut, and its first
    // digits are the ones read.
    return QStringLiteral("%1").arg(value, digits, 10, QChar(u'0'));
}

// 0 for an empty or invalid date, so that a missing date gives no age since 1899.
void yearsAndMonthsSince(int intDate, TDateTime datum, int &years, int &months)
{
    years = 0;
    months = 0;
    const TDateTime start = IntDateToDate(intDate);
    if (start == 0)
        return;
    YearsAndMonthsBetween(start, datum, years, months);
}

} // namespace

// Keeps the six dates as given and derives the current entry and exit from them. The dates are
// compared as numbers, which works because year, month and day stand in this order, and an empty
// date of 0 never wins over a real one.
void TPersonalstammListItem::SetEintrittAustritt(int eintritt, int erneutEintritt1,
                                                 int erneutEintritt2, int austritt,
                                                 int erneutAustritt1, int erneutAustritt2)
{
    EINTRITTSDATUM_0 = eintritt;
    EINTRITTSDATUM_1 = erneutEintritt1;
    EINTRITTSDATUM_2 = erneutEintritt2;
    AUSTRITTSDATUM_0 = austritt;
    AUSTRITTSDATUM_1 = erneutAustritt1;
    AUSTRITTSDATUM_2 = erneutAustritt2;
    EINTRITTSDATUM = std::max({eintritt, erneutEintritt1, erneutEintritt2});
    AUSTRITTSDATUM = std::max({austritt, erneutAustritt1, erneutAustritt2});
    // An exit before the latest entry belongs to an earlier employment. With an exit on 20151231
    // and a new entry on 20180401 the employee counts as not having left, so the exit becomes 0.
    // An exit on the day of entry is kept.
    if (AUSTRITTSDATUM < EINTRITTSDATUM)
        AUSTRITTSDATUM = 0;
}

void TPersonalstammListItem::SetTaetigkeitAngaben(const QString &text)
{
    // The digits are read from the trimmed text and not from the number, so leading zeros keep
    // their places. "07814" is stored as 7814, but the positions 3 and 4 still give 1 and 4.
    const QString key = Trim(text);
    bool ok = false;
    const int value = key.toInt(&ok);
    // A text that is empty, not a number or zero clears all three fields, so no values of an
    // earlier key remain.
    if (!ok || value == 0) {
        TAETIGKEITSSCHLUESSEL = 0;
        STELLUNG_IM_BERUF = 0;
        AUSBILDUNG = 0;
        return;
    }
    TAETIGKEITSSCHLUESSEL = value;
    STELLUNG_IM_BERUF = digitAt(key, 3);
    AUSBILDUNG = digitAt(key, 4);
}

void TPersonalstammListItem::SetBeitragsgruppeNeu(int key)
{
    // One digit for each branch, in the order KV, RV, AV, PV. The key 110 becomes "0110" and gives
    // 0, 1, 1, 0; without the padding RV would be read as KV.
    const QString digits = padded(key, 4);
    BEITRAGSGRUPPE_KV = digitAt(digits, 0);
    BEITRAGSGRUPPE_RV = digitAt(digits, 1);
    BEITRAGSGRUPPE_AV = digitAt(digits, 2);
    BEITRAGSGRUPPE_PV = digitAt(digits, 3);
}

void TPersonalstammListItem::SetTaetSchluessel(int key)
{
    // The nine digits are split into a number of five and four single ones. The key 12345678
    // becomes "012345678" and gives TAETIGKEITSSCHLUESSEL_NEU 1234, then 5, 6, 7 and 8 for the
    // fields below.
    const QString digits = padded(key, 9);
    // The number is built up digit by digit, so it has to start from 0; a value left from an
    // earlier call would otherwise be carried along.
    TAETIGKEITSSCHLUESSEL_NEU = 0;
    for (int i = 0; i < 5; ++i)
        TAETIGKEITSSCHLUESSEL_NEU = TAETIGKEITSSCHLUESSEL_NEU * 10 + digitAt(digits, i);
    SCHUL_BILDUNG = digitAt(digits, 5);
    BERUFL_AUSBILDUNG = digitAt(digits, 6);
    AN_UEBERLASSUNG = digitAt(digits, 7);
    ARBEITSVERTRAG = digitAt(digits, 8);
}

// Completed years at the given day, 0 if the date of birth is missing.
int TPersonalstammListItem::Alter(TDateTime Datum) const
{
    int years = 0, months = 0;
    yearsAndMonthsSince(GEBURTSDATUM, Datum, years, months);
    return years;
}

// The months beyond the completed years and not the whole age in months, so it belongs together
// with Alter().
int TPersonalstammListItem::AlterMonate(TDateTime Datum) const
{
    int years = 0, months = 0;
    yearsAndMonthsSince(GEBURTSDATUM, Datum, years, months);
    return months;
}

// Picks the day from which employment is counted. A date below the limit, 0 included, counts as
// not set, and the latest entry date from SetEintrittAustritt takes its place, as it does for any
// other basis.
int TPersonalstammListItem::durationStart(int basis) const
{
    if (basis == 1 && DATUM_SOZIALLEIST >= 19000102)
        return DATUM_SOZIALLEIST;
    if (basis == 2 && BESCHAEFT_BEGINN >= 19000102)
        return BESCHAEFT_BEGINN;
    return EINTRITTSDATUM;
}

int TPersonalstammListItem::Beschaeftigungsdauer(int Basis, TDateTime Datum) const
{
    int years = 0, months = 0;
    yearsAndMonthsSince(durationStart(Basis), Datum, years, months);
    return years;
}

// The months left after the years of Beschaeftigungsdauer(). Both calls need the same Basis and
// Datum, or the two parts do not fit together.
int TPersonalstammListItem::BeschaeftigungsdauerMonate(int Basis, TDateTime Datum) const
{
    int years = 0, months = 0;
    yearsAndMonthsSince(durationStart(Basis), Datum, years, months);
    return months;
}

namespace {

// The kind is passed as the number of a THoursKind, so 0 and 1 have to remain the values of
// hkMonat and hkWoche. Any other value is answered with the daily hours.
double hoursOf(const TFirmenListItem &entry, int kind)
{
    switch (kind) {
    case 0:
        return entry.REGELARBEIT_MONAT;
    case 1:
        return entry.REGELARBEIT_WOCHE;
    default:
        return entry.REGELARBEIT_TAG;
    }
}

// Hours of one structure entry of the process-wide company list; 0 when it is missing.
double structureHours(int firma, int art, int plant, int circle, int kind)
{
    const TFirmenList *companies = MasterDataLists().FirmenList.get();
    const TFirmenListItem *entry =
        companies ? companies->ItemOf(firma, art, plant, circle) : nullptr;
    return entry ? hoursOf(*entry, kind) : 0;
}

} // namespace

double TPersonalstammListItem::arbeitszeit(THoursKind kind) const
{
    // The hours agreed with the employee come first; 0 means that none are set, and then the
    // company structure is asked.
    double hours = kind == hkMonat ? REGELARBEIT_MONAT
                                   : (kind == hkWoche ? REGELARBEIT_WOCHE : REGELARBEIT_TAG);
    const TFirmenList *companies = MasterDataLists().FirmenList.get();
    if (hours != 0 || !companies)
        return hours;
    // payroll circle, plant, company
    const int chain[3][3] = {
        {2, BETRIEBSSTAETTENSL, ABRECHNUNGSKREISSL}, {1, BETRIEBSSTAETTENSL, 0}, {0, 0, 0}};
    // Goes from the narrowest level to the widest and stops at the first one with hours. If the
    // circle has 0 and the plant 160, the result is 160 and the company is not asked.
    for (const auto &key : chain) {
        const TFirmenListItem *entry = companies->ItemOf(FIRMENNUMMER, key[0], key[1], key[2]);
        // A level without an entry ends the search with 0, and wider levels are not tried. Only an
        // entry that exists but holds 0 hours leads on to the next level.
        if (!entry)
            break;
        hours = hoursOf(*entry, kind);
        if (hours != 0)
            break;
    }
    return hours;
}

double TPersonalstammListItem::ArbeitszeitMonat() const
{
    return arbeitszeit(hkMonat);
}

double TPersonalstammListItem::ArbeitszeitWoche() const
{
    return arbeitszeit(hkWoche);
}

double TPersonalstammListItem::ArbeitszeitTag() const
{
    return arbeitszeit(hkTag);
}

// The three methods for monthly hours read one level each, without the employee's own hours and
// without falling back to a wider level. They return 0 when the entry or the whole company list is
// missing.
double TPersonalstammListItem::RegelarbeitMonatAK() const
{
    return structureHours(FIRMENNUMMER, 2, BETRIEBSSTAETTENSL, ABRECHNUNGSKREISSL, hkMonat);
}

double TPersonalstammListItem::RegelarbeitMonatBS() const
{
    return structureHours(FIRMENNUMMER, 1, BETRIEBSSTAETTENSL, 0, hkMonat);
}

double TPersonalstammListItem::RegelarbeitMonatFirma() const
{
    return structureHours(FIRMENNUMMER, 0, 0, 0, hkMonat);
}

double TPersonalstammListItem::RegelarbeitWocheFirma() const
{
    return structureHours(FIRMENNUMMER, 0, 0, 0, hkWoche);
}

double TPersonalstammListItem::RegelarbeitTagFirma() const
{
    return structureHours(FIRMENNUMMER, 0, 0, 0, hkTag);
}

// The employee's monthly hours as a percentage of the regular hours of the chosen level: 80 of 160
// hours give 50. Basis 0 is the company, 1 the plant and 2 the payroll circle; another basis gives
// 0.
int TPersonalstammListItem::Vollkraeftewert(int Basis) const
{
    if (Basis < 0 || Basis > 2)
        return 0;
    const double bases[3] = {RegelarbeitMonatFirma(), RegelarbeitMonatBS(), RegelarbeitMonatAK()};
    // A level whose hours round to 0.00 is skipped in favour of the next wider one, which also
    // rules out a division by zero. With 160 for the company and 0 for plant and circle, basis 2
    // ends up dividing by 160. If no level has hours, the result is 0.
    for (int b = Basis; b >= 0; --b) {
        if (Round(bases[b] * 100) != 0)
            return int(Round(ArbeitszeitMonat() / bases[b] * 100));
    }
    return 0;
}

// Bisection over company and personnel number, so the list must be in the order of Sort(). There
// is no fallback to company 0, as an employee belongs to one company.
int TPersonalstammList::IndexOf(int Firma, int PersNr) const
{
    return bisect(Count(), [&](int i) {
        const TPersonalstammListItem &it = *Items(i);
        if (const int c = compareInt(it.FIRMENNUMMER, Firma))
            return c;
        return compareInt(it.PERSONALNUMMER, PersNr);
    });
}

TPersonalstammListItem *TPersonalstammList::ItemOf(int Firma, int PersNr) const
{
    const int i = IndexOf(Firma, PersNr);
    return i < 0 ? nullptr : Items(i);
}

// Gives "family name, first name", or an empty string for an unknown employee.
QString TPersonalstammList::BezeichnungOf(int Firma, int PersNr) const
{
    const TPersonalstammListItem *it = ItemOf(Firma, PersNr);
    return it ? it->FAMILIENNAME + u", "_s + it->VORNAME : QString();
}

// Uses the same keys in the same order as the comparison in IndexOf. The two have to be changed
// together, or employees are no longer found.
void TPersonalstammList::Sort()
{
    TOwnedList::Sort([](const TPersonalstammListItem &a, const TPersonalstammListItem &b) {
        if (a.FIRMENNUMMER != b.FIRMENNUMMER)
            return a.FIRMENNUMMER < b.FIRMENNUMMER;
        return a.PERSONALNUMMER < b.PERSONALNUMMER;
    });
}

// ---- Posting split --------------------------------------------------------------------------

TKstBuchListItem *TKstBuchList::Add(int kostenstelle, double betragDM, double betragEuro,
                                    double menge)
{
    auto item = std::make_unique<TKstBuchListItem>();
    item->Kostenstelle = kostenstelle;
    item->BetragDM = betragDM;
    item->BetragEuro = betragEuro;
    item->Menge = menge;
    return Add(std::move(item));
}

void TKstBuchList::Assign(const TKstBuchList *List)
{
    // Checked before the list is cleared, so the previous content survives the exception.
    if (!List)
        throw Exception(u"TKstBuchList.Assign the \"List\"-Object is not assigned!"_s);
    // Assigning a list to itself must stop here, because Clear() below would delete the very items
    // that are to be copied.
    if (List == this)
        return;
    Clear();
    // Each item is copied, so the two lists share nothing and can be changed or freed
    // independently.
    for (const auto &item : *List)
        Add(std::make_unique<TKstBuchListItem>(*item));
}

double TKstBuchList::SumDM() const
{
    double sum = 0;
    for (const auto &item : *this)
        sum += item->BetragDM;
    return sum;
}

double TKstBuchList::SumEuro() const
{
    double sum = 0;
    for (const auto &item : *this)
        sum += item->BetragEuro;
    return sum;
}

double TKstBuchList::SumMenge() const
{
    double sum = 0;
    for (const auto &item : *this)
        sum += item->Menge;
    return sum;
}

// Splits one posting over the secondary cost centres of the employee that are valid in the month.
// The result has at least one item, and its items add up to the amounts passed in, apart from
// float noise. Lohnart and Person may be null; the split then follows the manual records. The
// returned list belongs to the caller.
std::unique_ptr<TKstBuchList> TNebenKstList::GetBuchList(int Firma, int Monat, int PersNr,
                                                         const TLohnartenListItem *Lohnart,
                                                         const TPersonalstammListItem *Person,
                                                         double BetragDM, double BetragEuro,
                                                         double Menge) const
{
    // Runs once per movement record: trace texts are built only while someone listens.
    const bool tracing = TraceActive.load(std::memory_order_relaxed);
    // Without a wage type both values are 0, which cannot switch on the automatic distribution
    // below.
    const int loaNr = Lohnart ? Lohnart->LOHNARTENNUMMER : 0;
    const int loaVerteilung = Lohnart ? Lohnart->KOSTENVERTEIL_SZ : 0;
    if (tracing)
        TraceMsg(tkStart, 0,
                 Format(u"GetBuchList(Firma=%d, Monat=%d, PersNr=%d, Loa=%d, "
                        u"LoaKostenverteilung= %d), NebenKstList.Count=%d"_s,
                        {Firma, Monat, PersNr, loaNr, loaVerteilung, Count()}));

    auto result = std::make_unique<TKstBuchList>();
    const bool hasDistribution = Person && Person->LNR_KOSTENVERTEIL > 0;
    if (tracing)
        TraceMsg(tkHint, 0, u"PersonHasKostenverteilung="_s + boolText(hasDistribution));

    // Every matching record contributes, not just the first one found. The scan runs backwards, so
    // the parts of the last record come first in the result.
    for (int i = Count() - 1; i >= 0; --i) {
        const TNebenKstListItem &nk = *Items(i);
        if (nk.FIRMENNUMMER != Firma || nk.PERSONALNUMMER != PersNr ||
            !inRange(Monat, nk.VON_MONATSDATUM, nk.BIS_MONATSDATUM))
            continue;
        // The automatic records apply only if the employee has a distribution and the wage type
        // takes part in it, either by a number from 1000 on or by the setting 1 or 3. For an
        // employee with a distribution, wage type 500 with setting 0 still uses the manual
        // records.
        const bool useAuto =
            hasDistribution && (loaNr >= 1000 || loaVerteilung == 1 || loaVerteilung == 3);
        if (tracing) {
            TraceMsg(tkHint, 0,
                     Format(u"NebenKst found (index=%d, Folgenr=%d)"_s, {i, nk.FOLGENUMMER}));
            TraceMsg(tkHint, 0, u"UseAutoKostenverteilung="_s + boolText(useAuto));
        }
        bool split = false;
        // The sequence number tells the two kinds of record apart: up to 899 manual, from 900 on
        // automatic. A posting uses only one kind, so an amount is not distributed twice when an
        // employee has both.
        if (nk.FOLGENUMMER <= 899 && !useAuto) {
            if (tracing)
                TraceMsg(tkHint, 0, u"using manual Nebenkst, Folgenr<900"_s);
            split = true;
        } else if (nk.FOLGENUMMER >= 900 && useAuto) {
            if (tracing)
                TraceMsg(tkHint, 0, u"use automatic Nebenkst, Folgenr>=900"_s);
            split = true;
        } else if (tracing) {
            TraceMsg(tkHint, 0, u"ignore Nebenkst"_s);
        }
        if (!split)
            continue;
        for (size_t slot = 0; slot < nk.NEBENKOSTENST.size(); ++slot) {
            const double share = nk.NEBENKST_ANTEIL[slot];
            // Empty slots and shares that round to 0.00 percent would only produce postings
            // without a cost centre or without an amount.
            if (nk.NEBENKOSTENST[slot] == 0 || Round(share * 100) == 0)
                continue;
            // The share is a percentage, so amount times share is already the part in hundredths.
            // It is rounded there and then divided by 100: 10.00 at 33.33 gives Round(333.3) = 333
            // and thus 3.33. The quantity is rounded to two decimals in the same way.
            result->Add(nk.NEBENKOSTENST[slot], double(Round(BetragDM * share)) / 100,
                        double(Round(BetragEuro * share)) / 100,
                        double(Round(Menge * share)) / 100);
        }
    }
    if (tracing)
        TraceMsg(tkHint, 0, Format(u"BuchList.Count after dividing=%d"_s, {result->Count()}));

    if (result->Count() == 0) {
        // Nothing was distributed, so the whole posting is returned unrounded as one item with
        // cost centre 0.
        result->Add(0, BetragDM, BetragEuro, Menge);
    } else {
        // The sums have to be taken before the remainder is added, as they are what the remainder
        // is measured against.
        const double sumDM = result->SumDM();
        const double sumEuro = result->SumEuro();
        const double sumMenge = result->SumMenge();
        // What the shares leave over goes to cost centre 0, be it an undistributed part or a
        // rounding difference. A share of 30 on 100.00 leaves 70.00, and three shares of 33.33 on
        // 10.00 leave 0.01. One differing amount is enough, and the item then carries all three
        // remainders.
        if (differs(BetragDM, sumDM) || differs(BetragEuro, sumEuro) || differs(Menge, sumMenge))
            result->Add(0, BetragDM - sumDM, BetragEuro - sumEuro, Menge - sumMenge);
    }
    if (tracing)
        TraceMsg(tkFinish, 0, u"GetBuchList"_s);
    return result;
}

// ---- Wage rates, performance factors, reminders ---------------------------------------------

int TLohnsaetzeList::IndexOf(int Firma, int PersNr, int Periode) const
{
    // Runs from the end, so the later of two entries valid in the same period wins. Entries of
    // company 0 are not considered.
    for (int i = Count() - 1; i >= 0; --i) {
        const TLohnsaetzeListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.PERSONALNUMMER == PersNr &&
            inRange(Periode, it.VON_MONATSDATUM, it.BIS_MONATSDATUM))
            return i;
    }
    return -1;
}

// Follows the same rule as the wage rates: exact company and employee, period within the validity,
// last match first.
int TLohnfaktorenList::IndexOf(int Firma, int PersNr, int Periode) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TLohnfaktorenListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.PERSONALNUMMER == PersNr &&
            inRange(Periode, it.VON_MONATSDATUM, it.BIS_MONATSDATUM))
            return i;
    }
    return -1;
}

QString TWiedervorlageList::GetInfoTexte(int Firma, int PersNr, int GrundVon, int GrundBis,
                                         int PeriodeVon, int PeriodeBis) const
{
    // The text list may be missing; each reason then reads "ohne Zuordnung" instead of the method
    // failing.
    const TPersonalTexteList *texts = MasterDataLists().PersonalTexteList.get();
    QStringList lines;
    for (int i = Count() - 1; i >= 0; --i) {
        const TWiedervorlageListItem &it = *Items(i);
        if (it.FIRMENNUMMER != Firma || it.PERSONALNUMMER != PersNr ||
            !inRange(it.WVL_TEXTNUMMER, GrundVon, GrundBis))
            continue;
        // A reminder has up to three dates, and those inside the period are gathered in one line.
        // A reminder with none of them in the period is left out entirely.
        QStringList periods;
        for (int value : {it.ERINNERUNGSDATUM_1, it.ERINNERUNGSDATUM_2, it.ERINNERUNGSDATUM_3}) {
            if (inRange(value, PeriodeVon, PeriodeBis))
                periods.append(PeriodToStr12(value));
        }
        if (periods.isEmpty())
            continue;
        const QString reason =
            texts ? texts->BezeichnungOf(Firma, ptkWiedervorlageGrund, it.WVL_TEXTNUMMER)
                  : OhneZuordnung;
        // A line starts with the number of the reason in three digits, so 5 becomes "005",
        // followed by the reason, the information text and the dates in brackets. As the scan runs
        // backwards, the last record of the list forms the first line.
        lines.append(FormatFloat(u"000"_s, it.WVL_TEXTNUMMER) + u' ' + reason + u": "_s +
                     it.INFORMATIONSTEXT + u" ("_s + periods.join(u", "_s) + u')');
    }
    return lines.join(u"\r\n"_s);
}

// ---- Personnel office, staff plan, plan costs -----------------------------------------------

int TAnPersonalamtList::IndexOf(int Firma, int PersNr) const
{
    // The last entry of the employee wins; there is no validity period to choose by.
    for (int i = Count() - 1; i >= 0; --i) {
        const TAnPersonalamtListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.PERSONALNUMMER == PersNr)
            return i;
    }
    return -1;
}

int TAnIstStellenplanList::IndexOf(int Firma, int PersNr, int Periode) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TAnIstStellenplanListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.PERSONALNUMMER == PersNr &&
            inRange(Periode, it.VON_GUELTIG_DATUM, it.BIS_GUELTIG_DATUM))
            return i;
    }
    return -1;
}

// Translates the record kind of a plan entry into a data field number, the numbering that
// GetPlanValue compares. An unknown kind becomes dfFIRMENNUMMER, which GetPlanValue treats as a
// field without a key.
int PlanArtToDataField(int satzart)
{
    switch (satzart) {
    case 1:
        return dfKOSTENSTELLE;
    case 2:
        return dfKOSTENART_NR;
    case 3:
        return dfSTAMMKOSTENTRAEGER;
    case 4:
        return dfHAUSHALTSSTELLE;
    case 5:
        return dfBESCHAEFTART_KTO;
    case 6:
        return dfMITARBEITERGRUPPE;
    case 7:
        return dfMITARBEITERFUNKTION;
    default:
        return dfFIRMENNUMMER;
    }
}

// Adds up the planned amounts or posts of one company for a pair of fields and keys. PeriodeVon
// and PeriodeBis are year and month in the form 202403 and both count. Without a matching entry
// the result is 0.
double TPlankostenList::GetPlanValue(int Firma, int PeriodeVon, int PeriodeBis,
                                     TPlanWerteArt WerteArt, int Art1, int Art2, int Schluessel1,
                                     int Schluessel2) const
{
    // The company is already selected by Firma, so its key is set to 0; entries for this field are
    // matched only if they hold 0 there.
    if (Art1 == dfFIRMENNUMMER)
        Schluessel1 = 0;
    else if (Art2 == dfFIRMENNUMMER)
        Schluessel2 = 0;
    int from = PeriodeVon;
    int to = PeriodeBis;
    // Posts are looked up for whole years: 202403 to 202405 is widened to 202401 to 202412.
    // Amounts keep the exact months.
    if (WerteArt == pwaStellen) {
        from = (PeriodeVon / 100) * 100 + 1;
        to = (PeriodeBis / 100) * 100 + 12;
    }
    double sum = 0;
    for (const auto &item : *this) {
        const TPlankostenListItem &it = *item;
        if (it.FIRMENNUMMER != Firma)
            continue;
        // The validity of a plan entry is stored as years and its month separately, so the two are
        // joined before comparing: 2024 and month 3 become 202403.
        if (!inRange(it.VON_MONATSDATUM * 100 + it.Monat, from, to))
            continue;
        // The same month in the last year of validity must not lie beyond the end of the period,
        // while 9999 as last year is exempt from this test. For a period up to 202412 and month 3,
        // the last year 2024 gives 202403 and passes, 2025 gives 202503 and does not.
        if (it.BIS_MONATSDATUM != 9999 && it.BIS_MONATSDATUM * 100 + it.Monat > to)
            continue;
        const bool straight = it.Art1 == Art1 && it.Art2 == Art2 &&
                              it.BEZEICHNUNGS_NR == Schluessel1 &&
                              it.BEZEICHNUNGS_NR1 == Schluessel2;
        // An entry may hold the two fields in the opposite order, for instance cost type before
        // cost centre. Fields and keys have to be swapped together, or a key would be compared
        // with the wrong field. An entry that fits both ways is still added only once.
        const bool crossed = it.Art1 == Art2 && it.Art2 == Art1 &&
                             it.BEZEICHNUNGS_NR == Schluessel2 &&
                             it.BEZEICHNUNGS_NR1 == Schluessel1;
        if (!straight && !crossed)
            continue;
        sum += WerteArt == pwaBetraege ? it.Betrag : it.Stellen;
    }
    return sum;
}

double TPlankostenList::GetPlanSum(const TPlanKeySource &entries, int Start, int PeriodeVon,
                                   int PeriodeBis, int Ebene, TPlanWerteArt WerteArt) const
{
    // The method needs the key field of the level and the one above it, so Ebene starts at 1 and
    // has to stay below the number of key fields. Anything outside gives 0 instead of an access
    // out of range.
    if (Start < 0 || Start >= entries.Count() || Ebene < 1 || Ebene >= entries.KeyFieldCount(Start))
        return 0;
    const int art1 = DataFieldIndexOf(entries.KeyFieldName(Start, Ebene - 1));
    const int art2 = DataFieldIndexOf(entries.KeyFieldName(Start, Ebene));
    const int key1 = entries.KeyFieldValue(Start, Ebene - 1);
    const int key2 = entries.KeyFieldValue(Start, Ebene);
    const int firma = entries.Firmennummer(Start);
    double sum = 0;
    // Runs over the entries that follow Start and share its key, and stops at the first different
    // one. Entries with equal keys therefore have to stand next to each other.
    for (int i = Start; i < entries.Count() && entries.SameKey(i, Start); ++i)
        sum += GetPlanValue(firma, PeriodeVon, PeriodeBis, WerteArt, art1, art2, key1, key2);
    return sum;
}

// ---- Free fields ----------------------------------------------------------------------------

int TAnFreieFelderList::IndexOf(int Firma, int PersNr) const
{
    // Searches from the front, unlike the other employee look-ups that scan: if an employee occurs
    // twice, the first entry wins.
    for (int i = 0; i < Count(); ++i) {
        const TAnFreieFelderListItem &it = *Items(i);
        if (it.FIRMENNUMMER == Firma && it.PERSONALNUMMER == PersNr)
            return i;
    }
    return -1;
}

// ---- Employee placeholders ------------------------------------------------------------------

namespace {

// Adds the braces here, so the names in the lists below are written without them.
void addNames(QStringList &names, std::initializer_list<const char16_t *> list)
{
    for (const char16_t *name : list)
        names.append(u'{' + QString::fromUtf16(name) + u'}');
}

// {STEM01} .. {STEMnn} (width 2) or {STEM1} .. {STEMn} (width 1).
void addRange(QStringList &names, const QString &stem, int from, int to, int width)
{
    // The width is a minimum filled with zeros: stem "BETRAG_" from 5 to 10 with width 2 gives
    // {BETRAG_05} to {BETRAG_10}, and a number with more digits is not cut.
    for (int i = from; i <= to; ++i)
        names.append(u'{' + stem + QStringLiteral("%1").arg(i, width, 10, QChar(u'0')) + u'}');
}

QStringList buildPlaceholders()
{
    QStringList n;
    addNames(n, {u"PERSONALNUMMER",
                 u"MATCHCODE",
                 u"FAMILIENNAME",
                 u"VORNAME",
                 u"ARBEITNEHMER_STR",
                 u"ARBEITNEHMER_PLZ",
                 u"ARBEITNEHMERORT_1",
                 u"ARBEITNEHMERORT_2",
                 u"STAMMKOSTENSTELLE",
                 u"BESCHAEFTART_KTO",
                 u"TARIFTABELLEN_SL",
                 u"TARIFGRUPPEN_SL",
                 u"TARIFSTUFEN_SL",
                 u"TARIFTABELLEN_SL_LOHNSATZ",
                 u"TARIFGRUPPEN_SL_LOHNSATZ",
                 u"TARIFSTUFEN_SL_LOHNSATZ",
                 u"ABTEILUNG",
                 u"HAUSHALTSSTELLE",
                 u"MITARBEITERGRUPPE",
                 u"MITARBEITERFUNKTION",
                 u"TEXTABTEILUNG",
                 u"ABRECHNUNGSART_SZ",
                 u"NATIONALITAET",
                 u"GEBURTSLAND",
                 u"STAATSZUGEHOERIGKEIT",
                 u"TELEFONNUMMER",
                 u"SACHBEARBEITER",
                 u"EINTRITTSGRUND_SL",
                 u"GEBURTSDATUM",
                 u"EINTRITTSDATUM",
                 u"DATUM_SOZIALLEIST",
                 u"BESCHAEFT_BEGINN",
                 u"AUSTRITTSDATUM",
                 u"AUSTRITTSGRUND_SL",
                 u"REGELARBEIT_MONAT",
                 u"REGELARBEIT_TAG",
                 u"REGELARBEIT_WOCHE",
                 u"STEUERKLASSE",
                 u"LST_ERMITTLUNG_SZ",
                 u"KIST_ARBEITNEHMER",
                 u"KIST_EHEGATTE",
                 u"LSTJA_SZ",
                 u"T_URLAUB_ANSPRUCH",
                 u"T_URLAUB_GENOMMEN",
                 u"T_URLAUB_REST_JAHR",
                 u"T_URLAUB_REST_VJ",
                 u"ALTER",
                 u"ALTER_MONATE",
                 u"BESCHAEFTIGUNGSDAUER",
                 u"BESCHAEFTIGUNGSDAUER_MONATE"});
    addRange(n, u"LS_BETRAG_"_s, 1, 9, 2);
    addRange(n, u"LS_STUNDE_"_s, 1, 9, 2);
    addRange(n, u"LS_ZULAGE_"_s, 1, 5, 2);
    addNames(n, {u"LEISTUNGSFAKTOR",
                 u"PERSONENGRUPPE",
                 u"REGELARBEIT_MONAT_FIRMA",
                 u"REGELARBEIT_WOCHE_FIRMA",
                 u"REGELARBEIT_TAG_FIRMA",
                 u"STELLUNG_IM_BERUF",
                 u"AUSBILDUNG",
                 u"BESCHAEFTIGUNG_KLARTEXT",
                 u"GEFAHRENKLASSE",
                 u"ARBEITSZEIT_SZ",
                 u"BEITRAGSGRUPPE_KV",
                 u"BEITRAGSGRUPPE_RV",
                 u"BEITRAGSGRUPPE_AV",
                 u"BEITRAGSGRUPPE_PV",
                 u"EINTRITTSDATUM_0",
                 u"EINTRITTSDATUM_1",
                 u"EINTRITTSDATUM_2",
                 u"AUSTRITTSDATUM_0",
                 u"AUSTRITTSDATUM_1",
                 u"AUSTRITTSDATUM_2",
                 u"FUNKTION_AMT",
                 u"TEXTAUSBILDUNG",
                 u"BEWERTUNGSZAHL",
                 u"KRANKENKASSE_SV",
                 u"ABRECHNUNGSKREISNR",
                 u"BETRIEBSSTAETTENNR",
                 u"FIRMENNUMMER",
                 u"GESCHLECHT_SZ",
                 u"TARIFGEHALT_AKTUELL",
                 u"VOLLKRAEFETWERT"});
    // The numbers of the free fields have a single digit, {FREIER_TEXT_1} to {FREIER_TEXT_5},
    // unlike the wage rates above, which start with {LS_BETRAG_01}. A width changed here would
    // give names that existing templates no longer match.
    addRange(n, u"FREIER_TEXT_"_s, 1, 5, 1);
    addRange(n, u"FREIES_DATUM_"_s, 1, 5, 1);
    addRange(n, u"FREIE_ENTSCHEIDUNG_"_s, 1, 5, 1);
    addRange(n, u"FREIES_DOKUMENT_"_s, 1, 5, 1);
    addRange(n, u"LS_FREIER_WERT_"_s, 1, 5, 1);
    addRange(n, u"LS_FREIER_BETRAG_"_s, 1, 5, 1);
    addNames(n, {u"TARIFGEHALT_AKTUELL_LS",
                 u"GEBURTSORT",
                 u"GEBURTSNAME",
                 u"SV-NUMMER",
                 u"TAETIGKEITSSCHLUESSEL",
                 u"ZUSCHLAG_PV_KINDERLOS",
                 u"KARTEN_FREIBETRAG_JAHR",
                 u"KARTEN_FREIBETRAG_MONAT",
                 u"ZAHL_KINDERFREIBETRAEGE",
                 u"PROBEZEIT_ENDE",
                 u"ARBEITSERL_BEGINN",
                 u"ARBEITSERL_ENDE",
                 u"AUFENTHALTS_BEGINN",
                 u"AUFENTHALTS_ENDE",
                 u"VORSATZWORT",
                 u"TITEL",
                 u"SBH_ART",
                 u"GLEITZONE",
                 u"SBH_AUSWEIS",
                 u"SBH_BEFRISTET_BIS",
                 u"SBH_GUELTIG_AB",
                 u"SBH_INSTITAUSSTELLER",
                 u"SBH_BESCHAEFTIGUNGSART",
                 u"SBH_STELLEN_BELEGT",
                 u"AUSBILDUNGS_BEGINN",
                 u"AUSBILDUNGS_ENDE",
                 u"SBH_ZULASSUNG_AA",
                 u"NAMENSZUSATZ",
                 u"REGELARBEIT_MONAT_TARIF",
                 u"REGELARBEIT_TAG_TARIF",
                 u"REGELARBEIT_WOCHE_TARIF",
                 u"FREISTELLUNG_ATZ",
                 u"ALTERSTEILZEIT_VON",
                 u"ALTERSTEILZEIT_BIS",
                 u"KRANKENKASSE_SATZ_ALLGEMEIN",
                 u"KRANKENKASSE_SATZ_ERHOEHT",
                 u"KRANKENKASSE_SATZ_ERMAESSIGT",
                 u"KRANKENKASSE_SATZ_KVdR",
                 u"LAENDERKENNZEICHEN",
                 u"SOZIALDATUM",
                 u"FINANZAMT_INSTITUT",
                 u"GEMEINDE_INSTITUT",
                 u"AMTL_GEMEINDESCHLUESSEL",
                 u"KRANKENKASSE_UMLAGE_1_2",
                 u"UMLAGE_1",
                 u"UMLAGE_2",
                 u"FINANZAMT",
                 u"GEMEINDE",
                 u"FAMILIENSTAND_STEUER",
                 u"FAMILIENSTAND_SV",
                 u"KRANKENKASSE_BETRIEBSNR",
                 u"ANREDE_SZ",
                 u"ZUSATZURLAUB_SZ",
                 u"ZU_URLAUB_ANSPRUCH",
                 u"ZU_URLAUB_GENOMMEN",
                 u"ZU_URLAUB_REST_JAHR",
                 u"ZU_URLAUB_REST_VJ",
                 u"STAMMKOSTENTRAEGER",
                 u"ABWEICH_BESCH_ORT_PLZ",
                 u"ABWEICH_BESCH_ORT_ORT",
                 u"ABWEICH_BESCH_ORT_LAENDERKENNZEICHEN",
                 u"TAETIGKEITSSCHLUESSEL_NEU",
                 u"TAETIGKEITS_ID",
                 u"SCHUL_BILDUNG",
                 u"BERUFL_AUSBILDUNG",
                 u"AN_UEBERLASSUNG",
                 u"ARBEITSVERTRAG",
                 u"ID_NUMMER"});
    // transfers
    addNames(n, {u"UEBERWEISUNGSART", u"INSTITUTION", u"FOLGENUMMER", u"INTERVALL", u"BANKLEITZAHL",
                 u"KONTONUMMER", u"EMPFAENGERNAME", u"VERWENDUNGSZWECK1", u"VERWENDUNGSZWECK2",
                 u"VERWENDUNGSZWECK", u"ZAHLUNGSART", u"BETRAG"});
    // wage data of the collective agreement
    addNames(n, {u"BEWERTUNGSPUNKTE", u"ENTGELTGRUPPE", u"AUSBILDUNGSVERGUETUNG", u"EINGANGSSTUFE",
                 u"ZUSATZSTUFE", u"ZUSATZSTUFENUMMER", u"NAECHSTEHOEHERSTUFUNG",
                 u"ARBEITSAUFGABE_NR", u"ARBEITSAUFGABE_BEZ_1", u"ARBEITSAUFGABE_BEZ_2",
                 u"LEISTUNGSZULAGE_PUNKTE", u"LEISTUNGSZULAGE_PROZENT", u"LEISTUNGSZULAGE_BETRAG",
                 u"ENTGELTMETHODE", u"BERUECKS_FIRMENSCHN"});
    addRange(n, u"ZULAGE_"_s, 1, 9, 2);
    addNames(n,
             {u"AUSGLEICHSBETRAG_POSITIV", u"AUSGLEICHSBETRAG_NEGATIV", u"UEBERSCHREITERZULAGE"});
    addRange(n, u"BETRAG_"_s, 5, 10, 2);
    addNames(n, {u"SYSTEMKOSTEN_ALT", u"TARIFERHOEH_VERRECHNET"});
    // employers' liability insurance
    addNames(n, {u"INSTITUT_BG"});
    addRange(n, u"BETRIEBSNUMMER_GTS_"_s, 1, 5, 1);
    addRange(n, u"GEFAHRENTARIF_"_s, 1, 5, 1);
    addRange(n, u"PROZENT_"_s, 1, 5, 1);
    return n;
}

} // namespace

const QStringList &PersonPlaceholders()
{
    // Built once on the first call and shared afterwards, so asking for the list again costs
    // nothing and the reference stays valid.
    static const QStringList names = buildPlaceholders();
    return names;
}

// ---- The process-wide lists -----------------------------------------------------------------

TMasterDataLists &MasterDataLists()
{
    // Gives access to the stored lists themselves. Each of them may still be null, which is why
    // the methods that read one from here test the pointer first.
    return state().lists;
}

void FreeMasterDataLists()
{
    // Replaces the content of the state in place, captions included. The reference from
    // MasterDataLists() remains usable, but pointers to lists or items taken from it earlier must
    // not be used any more.
    state() = TPayrollState();
}

} // namespace MorvekPersonalstamm32TypeDef
