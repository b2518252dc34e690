/*
 * Keeps accounts in memory as items in lists, with one column table behind their titles, sorting
 * and display. A list either owns its items and frees them, or borrows items another list owns; an
 * item knows both its current list and its owning one, and formats its numbers by the current
 * list's flags. SortList takes a field's sort kind from the table and compares numbers, stored
 * texts or displayed texts accordingly. BuildSubLists fills borrowing lists, which must be emptied
 * before the owning list goes, because releasing a borrowed item still touches it. Addresses can
 * be scored for likeness and printed as a block.
 */
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include "foundation/uTrace.h"
#include "masterdata/uBezeichList.h"
#include "platform/OwnedList.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// How SortList compares two items by a field.
enum class TSortKind : quint8 {
    FirmaKonto, // company, then account
    KontoFirma, // account, then company
    Alpha,      // numbers when every item has one, else the codes
    Number,     // the field's value
    Date,       // the field's value
    Flag,       // false before true
    Text,       // the field's own text
    ColumnText, // the texts GetFieldValue gives
};

// One row of the column table: what a view needs to show the field, and how compareItems orders
// it.
struct TKontoField
{
    TFieldProperties props;
    TSortKind sort;
};

constexpr Qt::AlignmentFlag L = Qt::AlignLeft;
constexpr Qt::AlignmentFlag R = Qt::AlignRight;

// Looks the field up by its enumerator value, so the rows must stand in exactly the order of
// TktoFields. A row left out would shift the titles and sort kinds of the rows behind it. A value
// outside the table gets the nameless ktoNone row instead of reading past the end.
const TKontoField &fieldOf(TktoFields field)
{
    using S = TSortKind;
    // Static, so the strings are built once, on the first call, and the references handed out by
    // KontoFieldProperties stay valid afterwards.
    static const TKontoField table[KontoFieldCount] = {
        {{u"Firmennummer"_s, u"Firma"_s, R, 50, typInteger}, S::FirmaKonto},
        {{u"Satzart"_s, u"Satzart"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Kontenart"_s, u"Kontenart"_s, R, 50, typInteger}, S::ColumnText},
        {{u"KontoNr"_s, u"Konto"_s, R, 70, typMorvekKto}, S::KontoFirma},
        {{u"Kontonummer"_s, u"Konto"_s, R, 70, typInteger}, S::ColumnText},
        {{u"KontoNr Alpha"_s, u"Konto (Alpha.)"_s, L, 100, typString}, S::Alpha},
        {{u"KonzernKontoNr"_s, u"Konzernkonto"_s, R, 70, typMorvekKto}, S::Number},
        {{u"Status"_s, u"Status"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Matchcode"_s, u"Matchcode"_s, L, 100, typString}, S::Text},
        {{u"Kurzanschrift"_s, u"Kurzanschrift"_s, L, 100, typString}, S::Text},
        {{u"Bezeichnung"_s, u"Bezeichnung"_s, L, 100, typString}, S::Text},
        {{u"KostenrechnungSZ"_s, u"KoReSZ"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Fix Kostenstelle"_s, u"Fix KST"_s, R, 70, typMorvekKto}, S::ColumnText},
        {{u"Fix Sachkonto"_s, u"Fix SachKto"_s, R, 70, typMorvekKto}, S::ColumnText},
        {{u"USt Schlüssel"_s, u"USt Schlüssel"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Ohne USt"_s, u"USt?"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Zahlungskondition"_s, u"ZahlKond"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Währung"_s, u"Währung"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Menge"_s, u"Menge"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Mengeneinheit"_s, u"Einheit"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Sortierbegriff 1"_s, u"Sort 1"_s, L, 100, typString}, S::ColumnText},
        {{u"Sortierbegriff 2"_s, u"Sort 2"_s, L, 100, typString}, S::ColumnText},
        {{u"Ort"_s, u"Ort"_s, L, 100, typString}, S::ColumnText},
        {{u"Postleitzahl"_s, u"PLZ"_s, L, 100, typString}, S::ColumnText},
        {{u"Land"_s, u"Land"_s, L, 100, typString}, S::ColumnText},
        {{u"Kundengruppe"_s, u"Kundengruppe"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Zahlgruppe"_s, u"Zahlgruppe"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Löschdatum"_s, u"Löschdatum"_s, R, 50, typDate}, S::Date},
        {{u"Sperrdatum von"_s, u"Sperrdatum von"_s, R, 50, typDate}, S::Date},
        {{u"Ford/Verb."_s, u"Ford/Verb."_s, L, 100, typString}, S::ColumnText},
        {{u"Vertreter/Sachbearb"_s, u"Vertreter/Sachb."_s, L, 100, typString}, S::ColumnText},
        {{u"Profitcenter"_s, u"Profitcenter"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Verkaufsbezirk"_s, u"Verkaufsbezirk"_s, L, 100, typString}, S::ColumnText},
        {{u"Position BWA"_s, u"Position BWA"_s, R, 50, typInteger}, S::Number},
        {{u"Finanzplan Gruppe"_s, u"FinanzplanGrp"_s, L, 100, typString}, S::ColumnText},
        {{u"KonzernKonto Bez"_s, u"KonzernKto Bez"_s, L, 100, typString}, S::ColumnText},
        {{u"Verschlüsselung"_s, u"Verschlüsselung"_s, L, 50, typInteger}, S::Number},
        {{u"Sperrdatum bis"_s, u"Sperrdatum bis"_s, R, 50, typDate}, S::Date},
        {{u"Freigabedatum"_s, u"Freigabedatum"_s, R, 50, typDate}, S::Date},
        {{u"Gruppenschlüssel 1"_s, u"GS 1"_s, L, 50, typInteger}, S::Number},
        {{u"Gruppenschlüssel 2"_s, u"GS 2"_s, L, 50, typInteger}, S::Number},
        {{u"Hierarchiestufe"_s, u"Hierarchie"_s, L, 50, typInteger}, S::Number},
        {{u"Summenbildung"_s, u"Summenbildung"_s, L, 50, typInteger}, S::Number},
        {{u"Bankkonto"_s, u"Bankkonto"_s, R, 80, typString}, S::Text},
        {{u"BankBLZ"_s, u"Bankleitzahl"_s, R, 80, typString}, S::Text},
        {{u"Firma"_s, u"Firma"_s, L, 80, typString}, S::Text},
        {{u"Kontenplan"_s, u"Kontenplan"_s, L, 80, typString}, S::Text},
        {{u"ArtikelNr"_s, u"Artikel"_s, L, 80, typString}, S::ColumnText},
        {{u"Bestand"_s, u"Bestand"_s, R, 50, typInteger}, S::ColumnText},
        {{u"Nummer"_s, u"Nummer"_s, L, 40, typInteger}, S::ColumnText},
        {{u"Artikelgruppe"_s, u"Artikelgruppe"_s, L, 80, typString}, S::ColumnText},
        {{u"Untergruppen"_s, u"Untergruppen"_s, L, 80, typString}, S::ColumnText},
        {{u"KST"_s, u"KST"_s, L, 100, typString}, S::Alpha},
        {{u"KOA"_s, u"KOA"_s, L, 100, typString}, S::Alpha},
        {{u"KTR"_s, u"KTR"_s, L, 100, typString}, S::Alpha},
        {{u"Menge"_s, u"Menge"_s, L, 100, typString}, S::Alpha},
        {{u"Unter KOA"_s, u"Unter KOA"_s, L, 100, typString}, S::ColumnText},
        {{u"Gültig von"_s, u"Gültig von"_s, R, 100, typDate}, S::Date},
        {{u"Gültig bis"_s, u"Gültig bis"_s, R, 100, typDate}, S::Date},
        {{u"Zugriff verboten"_s, u"Zugriff verboten"_s, R, 100, typString}, S::Flag},
        {{u"IBAN"_s, u"IBAN"_s, R, 100, typString}, S::Text},
        {{u"BIC"_s, u"BIC"_s, R, 100, typString}, S::Text},
        {{QString(), QString(), L, 40, typString}, S::ColumnText},
    };
    return table[field < KontoFieldCount ? field : ktoNone];
}

std::atomic<int> g_itemCount{0};

QString number(qint64 value)
{
    return QString::number(value);
}

// "No" is one blank here, not an empty text, unlike ktoZugriffVerboten, which shows nothing at
// all.
QString yesBlank(bool value)
{
    return value ? u"J"_s : u" "_s;
}

// Dates that are set (the suite keeps 1 for "none" in some tables).
QString dateText(TDateTime value)
{
    return value > 1 ? DateToStr(value) : QString();
}

// Validity dates outside these limits are the suite's "always".
QString validityText(TDateTime value)
{
    // Both limits are themselves blank: 1 January 1950 and 31 December 2099 show nothing, 2
    // January 1950 is shown. An unset 0 falls below the lower limit and is blank too.
    static const TDateTime from = EncodeDate(1950, 1, 1);
    static const TDateTime until = EncodeDate(2099, 12, 31);
    return value > from && value < until ? DateToStr(value) : QString();
}

// Compares instead of subtracting, so extreme values cannot overflow. Account numbers, keys and
// dates can share it because a double holds whole numbers up to 2^53 exactly.
int sign(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Serves the sort kinds Number, Date and Flag. A field given one of these kinds in the table needs
// a case here as well; with the default 0 its items would compare as equal and the sort would
// leave them where they are.
double numberOf(const TKontenListItem &item, TktoFields field)
{
    switch (field) {
    case ktoKonzernKontoNr:
        return item.KonzernKontoNr;
    case ktoPositionBWA:
        return item.PositionBWA;
    case ktoStatusAnz:
        return item.StatusAnz;
    case ktoGruppenschl1:
        return item.Gruppenschl1;
    case ktoGruppenschl2:
        return item.Gruppenschl2;
    case ktoHirarchiestufe:
        return item.Hirarchiestufe;
    case ktoSummenbildung:
        return item.SummenbildungSZ;
    case ktoLoeschdatum:
        return item.Loeschdatum;
    case ktoBuchSperrDatVon:
        return item.BuchSperrDatVon;
    case ktoBuchSperrDatBis:
        return item.BuchSperrDatBis;
    case ktoFreigabedatum:
        return item.Freigabedatum;
    case ktoValidFrom:
        return item.ValidFrom;
    case ktoValidUntil:
        return item.ValidUntil;
    case ktoZugriffVerboten:
        return item.ZugriffVerboten ? 1 : 0;
    default:
        return 0;
    }
}

// Serves the sort kind Text and returns a reference into the item, which saves a copy per
// comparison. ktoBezeichnung is handled by the default, so another field given the kind Text
// without a case here would be sorted by its designation.
const QString &ownTextOf(const TKontenListItem &item, TktoFields field)
{
    switch (field) {
    case ktoMatchcode:
        return item.Matchcode;
    case ktoKurzanschrift:
        return item.Kurzanschrift;
    case ktoBankKonto:
        return item.Bank1Konto;
    case ktoBankBLZ:
        return item.Bank1BLZ;
    case ktoFirmaAlpha:
        return item.Firma;
    case ktoKontenplan:
        return item.Kontenplan;
    case ktoBankIBAN:
        return item.Bank1IBAN;
    case ktoBankBIC:
        return item.Bank1BIC;
    default:
        return item.Bezeichnung;
    }
}

// Returns -1, 0 or 1 for the ascending order; SortList turns it round for descending. With company
// 1 account 2000 and company 2 account 1000, FirmaKonto puts the first item in front, KontoFirma
// the second.
int compareItems(const TKontenListItem &a, const TKontenListItem &b, TktoFields by)
{
    switch (fieldOf(by).sort) {
    case TSortKind::FirmaKonto: {
        const int c = sign(a.Firmennummer, b.Firmennummer);
        return c != 0 ? c : sign(a.Kontonummer, b.Kontonummer);
    }
    case TSortKind::KontoFirma: {
        const int c = sign(a.Kontonummer, b.Kontonummer);
        return c != 0 ? c : sign(a.Firmennummer, b.Firmennummer);
    }
    case TSortKind::Alpha:
        // Asks the item's current list whether its accounts are all numbered. A single account
        // with number -1 in that list makes the codes decide, and so does an item that belongs to
        // no list.
        if (a.Owner() && a.Owner()->IsNumeric_Code()) {
            const int c = sign(a.Kontonummer, b.Kontonummer);
            return c != 0 ? c : sign(a.Firmennummer, b.Firmennummer);
        }
        return CompareStrEmptyLast(a.KontonummerAlpha, b.KontonummerAlpha);
    case TSortKind::Number:
    case TSortKind::Date:
    case TSortKind::Flag:
        return sign(numberOf(a, by), numberOf(b, by));
    case TSortKind::Text:
        return CompareStrEmptyLast(ownTextOf(a, by), ownTextOf(b, by));
    case TSortKind::ColumnText:
        // Numeric columns of this kind are compared as the texts on display, not by value. The
        // texts are built anew for each comparison, which makes this the costliest kind on long
        // lists.
        return CompareStrEmptyLast(a.GetFieldValue(by), b.GetFieldValue(by));
    }
    return 0;
}

// Postal codes that differ in more than one of their first four characters.
bool codesDiffer(const QString &a, const QString &b)
{
    // "80331" and "80469" are cut to "8033" and "8046", which differ in two places, so they count
    // as different. "80331" and "80339" are both cut to "8033" and do not.
    return StrDifference(a.left(4), b.left(4), false) > 1;
}

} // namespace

const TFieldProperties &KontoFieldProperties(TktoFields field)
{
    return fieldOf(field).props;
}

namespace {

// Creates the list together with the state, so KonzernKontoBezList has something to refer to from
// the first call.
struct TKonzernKontoBezState
{
    std::unique_ptr<TBezeichList> list = std::make_unique<TBezeichList>();
};

} // namespace

// The shared list of designations in which GetFieldValue looks up ktoKonzernKontoBez. Callers get
// a reference to the list itself, so entries they change show up in every account's column.
TBezeichList &KonzernKontoBezList()
{
    return *RunState<TKonzernKontoBezState>().list;
}

// ---- TAdresse -------------------------------------------------------------------------------

void TAdresse::Assign(const TAdresse &item)
{
    *this = item;
}

// Scores the likeness from 0 to 100. The rules for postcode, post-box postcode and country come
// first and end with 0 on a mismatch; the texts are scored only after that. 0 therefore also
// stands for a missing item, or for rules that left no text to compare.
int TAdresse::Compare(const TAdresse *item, TCheckingRules checkingRules) const
{
    if (!item)
        return 0;
    const auto has = [checkingRules](TCheckingRule rule) {
        return (checkingRules & CheckingRuleBit(rule)) != 0;
    };
    // Applies whenever this address has a postcode. The two checks below need a value on both
    // sides and are passed over otherwise.
    if (has(checkPLZ) && !PLZ.isEmpty() && codesDiffer(PLZ, item->PLZ))
        return 0;
    if (has(checkPLZ_Postfach) && !PLZ_Postfach.isEmpty() && !item->PLZ_Postfach.isEmpty() &&
        codesDiffer(PLZ_Postfach, item->PLZ_Postfach))
        return 0;
    if (has(checkStaat) && !Land.isEmpty() && !item->Land.isEmpty() && Land != item->Land)
        return 0;

    int length = 0, distance = 0, differs = 0;
    // Sums the three measures over the compared parts, so name, street and town end in one score
    // and a long part weighs more than a short one.
    const auto add = [&](const QString &own, const QString &other) {
        int f = 0, d = 0, l = 0;
        CompareNormalizedNames(own, other, f, d, l);
        length += l;
        distance += d;
        differs += f;
    };
    if (has(checkName))
        add(Name1 + u' ' + Name2, item->Name1 + u' ' + item->Name2);
    if (has(checkStrasse))
        add(Strasse, item->Strasse);
    if (has(checkOrt))
        add(Ort1 + u' ' + Ort2, item->Ort1 + u' ' + item->Ort2);
    // nothing to compare tells nothing about the likeness
    if (length == 0)
        return 0;
    // length is not 0 here, so the division is defined. The shorter the compared text, the dearer
    // each step of distance: with length 20, distance 2 and differs 1 it is (3 + 4) * 2 + 3 = 17,
    // giving 83; with length 10 it is (6 + 4) * 2 + 3 = 23, giving 77.
    const qint64 n = Round((60.0 / length + 4) * distance + 3.0 * differs);
    // Large distances push the deduction past 100; the result then stays at 0.
    return int(std::max<qint64>(0, 100 - n));
}

// Builds the address as a block: names and street, a blank line, postcode and town, then the
// country if it is a foreign one. adressFormat has no influence on the result.
QString TAdresse::Adresse(TAdressFormat adressFormat) const
{
    Q_UNUSED(adressFormat);
    QString names = TrimTrailing(Name1 + sLineBreak + Name2 + sLineBreak + Strasse);
    // Closes the gap an empty Name2 leaves between Name1 and the street. The literal has to match
    // two sLineBreak in a row, or the gap stays.
    names.replace(u"\r\n\r\n"_s, sLineBreak);
    const QString town = TrimTrailing(PLZ + u' ' + Ort1 + sLineBreak + Ort2);
    QString result = names + sLineBreak + sLineBreak + town;
    const QString land = Land.trimmed().toUpper();
    // The bars make this a match on whole words: " de " becomes "|DE|" and is found, while "EU"
    // becomes "|EU|" and is not. An empty country gives "||", with which the list begins, so it
    // counts as domestic. A foreign country is printed as stored, not in the upper-case form used
    // for the test.
    if (!u"||D|DEUTSCHLAND|GERMANY|DE|GER|"_s.contains(u'|' + land + u'|'))
        result += sLineBreak + Land;
    return result;
}

// ---- TKontenListItem ----------------------------------------------------------------------

TKontenListItem::TKontenListItem()
{
    // Relaxed order is enough, as the counter stands for itself and no other data is published
    // through it.
    g_itemCount.fetch_add(1, std::memory_order_relaxed);
}

TKontenListItem::~TKontenListItem()
{
    g_itemCount.fetch_sub(1, std::memory_order_relaxed);
}

int TKontenListItem::InstanceCount()
{
    return g_itemCount.load(std::memory_order_relaxed);
}

// An account without a tax key of its own (0) accepts every key; otherwise the keys must be equal.
bool TKontenListItem::ValidateUStSchl(int checkUStSchl) const
{
    return UStSchl == 0 || UStSchl == checkUStSchl;
}

// Both ends belong to the lock, and 0 leaves an end open. From 45000 with no end, the account is
// locked on 45000 and from then on; with 0 to 45010 it is locked up to and including 45010. Only
// when both are 0 is there no lock at all, which is why that case is tested first.
bool TKontenListItem::IsLocked(TDateTime dat) const
{
    if (BuchSperrDatVon == 0 && BuchSperrDatBis == 0)
        return false;
    return BuchSperrDatVon <= dat && (BuchSperrDatBis >= dat || BuchSperrDatBis == 0);
}

// The account still counts as existing on the deletion date itself and as deleted after it; 0
// means no deletion date.
bool TKontenListItem::IsDeleted(TDateTime dat) const
{
    return Loeschdatum > 0 && Loeschdatum < dat;
}

// True as soon as a deletion date is set, be it past or future; dat is not looked at.
bool TKontenListItem::WillBeDeleted(TDateTime dat) const
{
    Q_UNUSED(dat);
    return Loeschdatum > 0;
}

// The digit above the lower eight is the account kind, so this range covers kinds 1 and 2. An
// alphanumeric account, with number -1, falls outside.
bool TKontenListItem::IsPersonenkonto() const
{
    return Kontonummer >= 100000000 && Kontonummer <= 299999999;
}

// Copies the fields named here and no others: Menge or Bank1IBAN, for instance, keep their value
// in the target. A new field is copied only if it gets a line here. The links to the lists are
// left alone, since the target stays in its own list. nullptr changes nothing.
void TKontenListItem::Assign(const TKontenListItem *item)
{
    if (!item)
        return;
    LinkedObject = item->LinkedObject;
    Firmennummer = item->Firmennummer;
    Satzart = item->Satzart;
    Kontenart = item->Kontenart;
    Kontonummer = item->Kontonummer;
    Status = item->Status;
    Matchcode = item->Matchcode;
    Kurzanschrift = item->Kurzanschrift;
    Bezeichnung = item->Bezeichnung;
    KostenrechnungSZ = item->KostenrechnungSZ;
    FixKST = item->FixKST;
    UStSchl = item->UStSchl;
    OhneUst = item->OhneUst;
    ZahlKond = item->ZahlKond;
    A_Sortierbegriff1 = item->A_Sortierbegriff1;
    Waehrung = item->Waehrung;
    Loeschdatum = item->Loeschdatum;
    BuchSperrDatVon = item->BuchSperrDatVon;
    BuchSperrDatBis = item->BuchSperrDatBis;
    ValidFrom = item->ValidFrom;
    ValidUntil = item->ValidUntil;
    FordVerbindlSZ = item->FordVerbindlSZ;
    Vertrieb_Eink_Nr = item->Vertrieb_Eink_Nr;
    Profitcenter = item->Profitcenter;
    Verkaufsbezirk = item->Verkaufsbezirk;
    PositionBWA = item->PositionBWA;
    FinanzplanGruppe = item->FinanzplanGruppe;
    Freigabedatum = item->Freigabedatum;
    Gruppenschl1 = item->Gruppenschl1;
    Gruppenschl2 = item->Gruppenschl2;
    Hirarchiestufe = item->Hirarchiestufe;
    SummenbildungSZ = item->SummenbildungSZ;
    ZugriffVerboten = item->ZugriffVerboten;
    Firma = item->Firma;
    Kontenplan = item->Kontenplan;
    // Each item has a TAdresse of its own, so a later change to the source's address does not
    // reach the copy. An address object already there is reused; it is dropped when the source has
    // none.
    if (item->Adresse) {
        if (!Adresse)
            Adresse = std::make_unique<TAdresse>();
        Adresse->Assign(*item->Adresse);
    } else {
        Adresse.reset();
    }
}

// The name must match exactly, including upper and lower case. "Menge" stands in two rows and
// yields the first. An unknown or empty name falls back to ktoFirmennummer, so a caller cannot
// tell it from a real hit on that field.
TktoFields TKontenListItem::GetFieldIndexByName(const QString &name)
{
    for (int i = 0; i < ktoNone; ++i) {
        if (fieldOf(TktoFields(i)).props.Name == name)
            return TktoFields(i);
    }
    return ktoFirmennummer;
}

// Gives the text a column shows and the one ColumnText sorts by, so a change to a format here can
// change the sort order too. Columns drawn from the address are empty for an account without one.
QString TKontenListItem::GetFieldValue(TktoFields field) const
{
    // The flags come from the list the item is in at the moment, so an account borrowed by a
    // sub-list is formatted by that list's settings. Without a list both stay true and the call
    // leaves an error in the trace, but still returns a text.
    bool satzartFiBu = true;
    bool satzartKoRe = true;
    if (m_owner) {
        satzartFiBu = m_owner->SatzartFiBu;
        satzartKoRe = m_owner->SatzartKoRe;
    } else {
        TraceMsg(tkError, 0,
                 u"TKontenListItem.GetFieldValue(): Access to Owner failed: "
                 u"das Konto gehört zu keiner Liste"_s);
    }

    switch (field) {
    case ktoFirmennummer:
        return number(Firmennummer);
    case ktoSatzart:
        return number(Satzart);
    case ktoKontenart:
        return number(Kontenart);
    case ktoKontonummer:
        return KontoToStr(Kontonummer, satzartFiBu);
    case ktoKontoNr:
    case ktoArtikelgruppeNr:
        return number(KontoNrInt);
    case ktoKontonummerAlpha:
    case ktoArtikelNr:
    case ktoQuv_CC:
    case ktoQuv_CT:
    case ktoQuv_CU:
    case ktoQuv_CQ:
        return KontonummerAlpha;
    case ktoKonzernKontoNr:
        return KontoToStr(KonzernKontoNr, satzartFiBu);
    case ktoStatus:
        return number(Status);
    case ktoMatchcode:
        return Matchcode;
    case ktoKurzanschrift:
        return Kurzanschrift;
    case ktoBezeichnung:
        return Bezeichnung;
    case ktoKostenrechnungSZ:
        return yesBlank(KostenrechnungSZ);
    case ktoFixKST:
        return KontoToStr(FixKST, satzartKoRe);
    case ktoFixSachkonto:
        return KontoToStr(FixSachkonto, satzartFiBu);
    case ktoUStSchl:
        return number(UStSchl);
    case ktoOhneUst:
        return yesBlank(OhneUst);
    case ktoZahlKond:
        return number(ZahlKond);
    case ktoWaehrung:
        return number(Waehrung);
    case ktoMenge:
    case ktoBestand:
        return number(Menge);
    case ktoMengeneinheit:
        return Mengeneinheit;
    case ktoA_Sortierbegriff1:
        return A_Sortierbegriff1;
    case ktoA_Sortierbegriff2:
        return A_Sortierbegriff2;
    case ktoOrt:
        return Adresse ? (Adresse->Ort1.trimmed() + u' ' + Adresse->Ort2.trimmed()).trimmed()
                       : QString();
    case ktoPLZ:
        return Adresse ? Adresse->PLZ : QString();
    case ktoLand:
        return Adresse ? Adresse->Land : QString();
    case ktoKundengruppe:
        return Adresse ? number(Adresse->Kundengruppe) : QString();
    case ktoZahlgruppe:
        return Adresse ? number(Adresse->Zahlgruppe) : QString();
    case ktoLoeschdatum:
        return dateText(Loeschdatum);
    case ktoBuchSperrDatVon:
        return dateText(BuchSperrDatVon);
    case ktoBuchSperrDatBis:
        return dateText(BuchSperrDatBis);
    case ktoFreigabedatum:
        return dateText(Freigabedatum);
    case ktoFordVerbindlSZ:
        return FordVerbindlSZ.isNull() ? QString() : QString(FordVerbindlSZ);
    case ktoVertrieb_Eink_Nr:
        return Vertrieb_Eink_Nr;
    case ktoProfitcenter:
        return number(Profitcenter);
    case ktoVerkaufsbezirk:
        return Verkaufsbezirk;
    case ktoPositionBWA:
        return number(PositionBWA);
    case ktoFinanzplanGruppe:
        return FinanzplanGruppe;
    // The list is keyed with the kind as the last digit, padded to 15 places: 100012345 is kind 1
    // and number 12345, which gives 12345 * 10 + 1 = 123451 and the key "000000000123451".
    case ktoKonzernKontoBez: {
        // the number times ten plus its kind digit
        const qint64 key = KonzernKontoNr / 100000000 + qint64(KonzernKontoNr % 100000000) * 10;
        return KonzernKontoBezList().BezeichnungOf(u"%1"_s.arg(key, 15, 10, QLatin1Char('0')));
    }
    case ktoStatusAnz:
        return number(StatusAnz);
    case ktoGruppenschl1:
        return number(Gruppenschl1);
    case ktoGruppenschl2:
        return number(Gruppenschl2);
    case ktoHirarchiestufe:
        return number(Hirarchiestufe);
    case ktoSummenbildung:
        return number(SummenbildungSZ);
    case ktoBankKonto:
        return Bank1Konto;
    case ktoBankBLZ:
        return Bank1BLZ;
    case ktoFirmaAlpha:
        return Firma;
    case ktoKontenplan:
    case ktoArtikelgruppeChildlist:
        return Kontenplan;
    case ktoArtikelgruppe:
        return u"Gruppe["_s + number(Gruppenschl1) + u']';
    case ktoUnterKOA:
        // "00" stands for no superior entry and is shown as blank.
        return A_Sortierbegriff1 == u"00"_s ? QString() : A_Sortierbegriff1;
    case ktoValidFrom:
        return validityText(ValidFrom);
    case ktoValidUntil:
        return validityText(ValidUntil);
    case ktoZugriffVerboten:
        return ZugriffVerboten ? u"X"_s : QString();
    case ktoBankIBAN:
        return Bank1IBAN;
    case ktoBankBIC:
        return Bank1BIC;
    case ktoNone:
        return QString();
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a case; this
    // line answers values outside the enumeration.
    return QString();
}

// ---- TKontenList --------------------------------------------------------------------------

TKontenList::TKontenList() = default;

// A borrowing list looks at its items here to give them back, so it must be destroyed or cleared
// before the list that owns them.
TKontenList::~TKontenList()
{
    releaseAll();
}

TKontenListItem *TKontenList::Items(int index) const
{
    CheckListIndex(index, Count());
    return m_items[size_t(index)];
}

// Takes ownership and makes this list both the item's current and its owning list. A borrowing
// list or a null item is refused with nullptr, and a refused item is freed along with the
// parameter. The returned pointer is valid until the item is deleted or the list cleared.
TKontenListItem *TKontenList::Add(std::unique_ptr<TKontenListItem> item)
{
    MORVEK_CHECK_RETURN(fAutoFree && item, nullptr);
    TKontenListItem *raw = item.release();
    m_items.push_back(raw);
    raw->m_owner = this;
    raw->m_home = this;
    fIsNumeric_Code = -1;
    return raw;
}

// Makes this list the item's current one and leaves m_home as it is, so release can find the way
// back. If several lists borrow the same item, the last one to add it is its current list.
void TKontenList::AddReference(TKontenListItem *item)
{
    MORVEK_CHECK(!fAutoFree && item);
    m_items.push_back(item);
    item->m_owner = this;
    fIsNumeric_Code = -1;
}

// Frees an owned item, or hands a borrowed one back to its owning list. If another list has
// borrowed the item in the meantime, m_owner no longer points here and is left alone.
void TKontenList::release(TKontenListItem *item)
{
    if (fAutoFree) {
        delete item;
    } else if (item->m_owner == this) {
        item->m_owner = item->m_home;
    }
}

void TKontenList::releaseAll()
{
    // taken out first: freeing never meets a half-emptied list
    std::vector<TKontenListItem *> items;
    items.swap(m_items);
    for (TKontenListItem *item : items)
        release(item);
}

void TKontenList::Delete(int index)
{
    // Items raises the error for a bad index before anything is changed. The item is released
    // last, once the vector no longer holds it.
    TKontenListItem *item = Items(index);
    m_items.erase(m_items.begin() + index);
    fIsNumeric_Code = -1;
    release(item);
}

// Returns the list to its unread state: company range, read status and notice go along with the
// items. Sort settings, Satzart flags and AutoFree are kept, so the list can be filled again in
// the same way.
void TKontenList::Clear()
{
    FirmennummerVon = -1;
    FirmennummerBis = -1;
    fIsNumeric_Code = -1;
    m_readStatus = TKontenReadStatus::NotRead;
    m_readNotice.clear();
    releaseAll();
}

// Moves all items over without copying them, so pointers to them stay valid. Both lists must own
// their items and must not be the same one, because the first Clear would otherwise free what is
// to be moved.
void TKontenList::TakeOver(TKontenList &source)
{
    MORVEK_CHECK(fAutoFree && source.fAutoFree && &source != this);
    Clear();
    m_items.swap(source.m_items);
    // Without this the items would still name source as their list and take their formatting flags
    // from it.
    for (TKontenListItem *item : m_items) {
        item->m_owner = this;
        item->m_home = this;
    }
    FirmennummerVon = source.FirmennummerVon;
    FirmennummerBis = source.FirmennummerBis;
    fSortOrder = source.fSortOrder;
    fSortBy = source.fSortBy;
    m_readStatus = source.m_readStatus;
    m_readNotice = source.m_readNotice;
    // Has to come last, since it resets the range, status and notice read above. It frees no
    // account, as the swap left source with the emptied vector.
    source.Clear();
}

// The sort is stable, in descending order too, because the comparison is turned round and not the
// finished list. Sorting by ktoBezeichnung and then by ktoPositionBWA thus leaves accounts of the
// same position in order of designation.
void TKontenList::SortList()
{
    const TktoFields by = fSortBy;
    const bool descending = fSortOrder == sokontoDescending;
    std::stable_sort(m_items.begin(), m_items.end(),
                     [by, descending](const TKontenListItem *a, const TKontenListItem *b) {
                         const int c = compareItems(*a, *b, by);
                         // Must be a strict comparison: with <= or >= equal items would each come
                         // before the other, which std::stable_sort does not allow.
                         return descending ? c > 0 : c < 0;
                     });
}

// Appends copies to the items already here; a caller who wants a plain copy clears the list first.
// The list must own its items, as Add requires, and sourceList must be another list, since Add
// grows m_items while the loop runs.
void TKontenList::Assign(const TKontenList &sourceList)
{
    FirmennummerVon = sourceList.FirmennummerVon;
    FirmennummerBis = sourceList.FirmennummerBis;
    SatzartFiBu = sourceList.SatzartFiBu;
    SatzartKoRe = sourceList.SatzartKoRe;
    for (const TKontenListItem *source : sourceList.m_items) {
        auto item = std::make_unique<TKontenListItem>();
        item->Assign(source);
        Add(std::move(item));
    }
}

// The first match in the current order, or -1. Company 0 matches every company and account -1
// every account, so (0, -1) finds the first item. As -1 is also the number of alphanumeric
// accounts, those are looked up with IndexOfAlpha. The search is linear because the list may be
// sorted by any field or by none.
int TKontenList::IndexOf(int firmennummer, int kontonummer) const
{
    if (m_items.empty())
        return -1;
    // Tested first so that the message text is not put together on every look-up while tracing is
    // off.
    if (TraceActive) {
        TraceMsg(tkProfiling, 0,
                 u"TKontenList.IndexOf("_s + number(firmennummer) + u',' + number(kontonummer) +
                     u"): linear search"_s);
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TKontenListItem *item = m_items[i];
        if ((firmennummer == 0 || item->Firmennummer == firmennummer) &&
            (kontonummer == -1 || item->Kontonummer == kontonummer))
            return int(i);
    }
    return -1;
}

TKontenListItem *TKontenList::FindItem(int firmennummer, int kontonummer) const
{
    const int index = IndexOf(firmennummer, kontonummer);
    return index < 0 ? nullptr : m_items[size_t(index)];
}

// Both parts must match exactly: company 0 finds only items of company 0 here and is no wildcard
// as in IndexOf.
int TKontenList::IndexOfAlpha(int firmennummer, const QString &kontonummerAlpha) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TKontenListItem *item = m_items[i];
        if (item->Firmennummer == firmennummer && item->KontonummerAlpha == kontonummerAlpha)
            return int(i);
    }
    return -1;
}

// Sorts the accounts into the given lists without copying them: Satzart 1 to DEB, 2 to KRE, and
// Satzart 0 by Kontenart to BIL or GuV. Accounts of another kind, or whose list is nullptr, are
// left out. One list may serve two parameters, for instance DEB and KRE, and then collects both.
// filterFirma 0 takes every company.
void TKontenList::BuildSubLists(TKontenList *BIL, TKontenList *GuV, TKontenList *DEB,
                                TKontenList *KRE, int filterFirma)
{
    for (TKontenList *sub : {BIL, GuV, DEB, KRE}) {
        if (sub) {
            // Clear comes first because SetAutoFree may switch only an empty list; it also gives
            // back what the list borrowed in an earlier call.
            sub->Clear();
            sub->SetAutoFree(false);
        }
    }
    for (TKontenListItem *item : m_items) {
        if (filterFirma != 0 && item->Firmennummer != filterFirma)
            continue;
        TKontenList *target = nullptr;
        if (item->Satzart == 1)
            target = DEB;
        else if (item->Satzart == 2)
            target = KRE;
        else if (item->Satzart == 0 && item->Kontenart <= saPassiva)
            target = BIL;
        else if (item->Satzart == 0 &&
                 (item->Kontenart == saAufwandt || item->Kontenart == saErtrag))
            target = GuV;
        if (target && target != this)
            target->AddReference(item);
    }
}

// One row per account of the wanted kinds, in list order: the packed number, the number as shown,
// the designation.
QList<QStringList> TKontenList::ListViewRows(TSachkontenarten sachkontenarten) const
{
    QList<QStringList> rows;
    for (const TKontenListItem *item : m_items) {
        // Kinds above 7 are turned away before a bit is worked out for them.
        if (item->Kontenart > 7 || (sachkontenarten & SachkontenartBit(item->Kontenart)) == 0)
            continue;
        // The shown number puts the kind behind the point and pads the rest to eight places:
        // 100012345 becomes "   12345.1".
        rows.append(
            {number(item->Kontonummer),
             Format(u"%8d.%1.1d"_s, {item->Kontonummer % 100000000, item->Kontonummer / 100000000}),
             item->Bezeichnung});
    }
    return rows;
}

// Switching a filled list would make it free items owned elsewhere, or never free its own; setting
// the value it already has is fine at any time.
void TKontenList::SetAutoFree(bool on)
{
    MORVEK_CHECK(on == fAutoFree || m_items.empty());
    fAutoFree = on;
}

// Remembers the answer, with -1 for "not known yet"; Add, AddReference, Delete and Clear reset it.
// Changing an item's Kontonummer does not, so the number should be set before the first call. An
// empty list counts as numeric.
bool TKontenList::IsNumeric_Code() const
{
    if (fIsNumeric_Code == -1) {
        fIsNumeric_Code = 1;
        for (const TKontenListItem *item : m_items) {
            if (item->Kontonummer == -1) {
                fIsNumeric_Code = 0;
                break;
            }
        }
    }
    return fIsNumeric_Code == 1;
}

void TKontenList::SetReadStatus(TKontenReadStatus status, const QString &notice)
{
    m_readStatus = status;
    m_readNotice = notice;
}

// Hands the notice out once: a second call returns an empty text until SetReadStatus sets a new
// one. The read status itself stays.
QString TKontenList::TakeReadNotice()
{
    QString notice;
    notice.swap(m_readNotice);
    return notice;
}
