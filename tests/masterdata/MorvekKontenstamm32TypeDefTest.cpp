// Accounts and addresses in memory: the table of the 63 account fields with their texts
// and sort orders, the account tests, address texts and likeness, and the list's
// ownership, look-ups, sub-lists and sorting.
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include "common/TraceCapture.h"
#include "masterdata/uBezeichList.h"
#include "platform/Exception.h"
#include "tests/masterdata/TestDates.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A list with two accounts A and B; the case fills them.
struct TPair
{
    // SatzartFiBu alone is on, which decides how numbers are written: 200070001 becomes "70001.2"
    // and a FixKST of 9 stays "9". Numbers 1 and 2 are mere defaults that a case may overwrite.
    // Both items get an address because some setters write through Adresse without testing it.
    TPair()
    {
        list.SatzartFiBu = true;
        list.SatzartKoRe = false;
        a = list.Add(std::make_unique<TKontenListItem>());
        b = list.Add(std::make_unique<TKontenListItem>());
        a->Kontonummer = 1;
        b->Kontonummer = 2;
        a->Adresse = std::make_unique<TAdresse>();
        b->Adresse = std::make_unique<TAdresse>();
    }
    // True when A stays in front after sorting by the field.
    bool aFirstBy(TktoFields field)
    {
        // Field and direction are set before sorting, since SortList works with what the list
        // holds at that moment. The ascending order is set each time, so an earlier descending
        // sort has no effect here.
        list.SetSortBy(field);
        list.SetSortOrder(sokontoAscending);
        list.SortList();
        return list.Items(0) == a;
    }

    TKontenList list;
    // Both pointers refer to items that the list owns. Sorting changes their places in the list,
    // not the items, so comparing Items(0) with the pointer tells which account is in front.
    TKontenListItem *a;
    TKontenListItem *b;
};

using Setter = std::function<void(TKontenListItem &, bool isA)>;

// Nine and ten: as numbers nine comes first, as texts "10".
Setter nineTen(std::function<void(TKontenListItem &, int)> set)
{
    // A gets 9 and B gets 10. A row with aFirst true therefore shows a comparison by number, one
    // with false a comparison by text, where "10" stands before "9". KonzernKontoNr is compared by
    // number in this way, Status by text.
    return [set](TKontenListItem &i, bool isA) { set(i, isA ? 9 : 10); };
}
// 2 January and 1 February: as dates January comes first, as texts "01.02.".
Setter janFeb(std::function<void(TKontenListItem &, TDateTime)> set)
{
    // The rows that use this setter all expect A in front, so they are compared as dates and not
    // by the displayed text "02.01.2024".
    return [set](TKontenListItem &i, bool isA) { set(i, isA ? D(2024, 1, 2) : D(2024, 2, 1)); };
}
// "Apfel" before "birne", whatever the case.
Setter apfelBirne(std::function<void(TKontenListItem &, const QString &)> set)
{
    return [set](TKontenListItem &i, bool isA) { set(i, isA ? u"Apfel"_s : u"birne"_s); };
}

// One row of the field table: first the properties the field must report, then a setter that gives
// A and B different values, and last the text of A and the place of A after sorting.
struct TFieldCase
{
    TktoFields field;
    QString name;
    QString dispName;
    Qt::AlignmentFlag align;
    int width;
    TFieldtypes typ;
    // Called once for each account. The flag says which one is being filled, so a single function
    // can give the two their differing values.
    Setter set;
    QString textOfA;
    bool aFirst; // sorted ascending by the field
};

constexpr Qt::AlignmentFlag L = Qt::AlignLeft;
constexpr Qt::AlignmentFlag R = Qt::AlignRight;

// Walks through the fields in the order of their numbers. Each row checks the properties, the
// displayed text and the sort order in both directions. A new field needs a row at its own
// position, or the size or number check fails.
TEST(KontenFieldTableTest, EveryFieldGivesItsCaptionTextAndSortOrder)
{
    // group account 100 of kind 0 has the designation key 1000
    auto bez = std::make_unique<TBezeichListItem>();
    bez->Bez = u"000000000001000"_s;
    bez->Bezeichnung = u"Zentrale"_s;
    // The list takes the designation over and has to hold it before the rows run. The row for
    // ktoKonzernKontoBez gives A the group account 100 and expects "Zentrale" as its text.
    KonzernKontoBezList().Add(std::move(bez));

    // Several rows share one member: ktoMenge and ktoBestand both read Menge, ktoKontoNr and
    // ktoArtikelgruppeNr both read KontoNrInt. Some texts are built rather than copied: a
    // Gruppenschl1 of 9 shows as "Gruppe[9]" and sorts behind "Gruppe[10]", and flags show as "J",
    // "X" or a single blank.
    const TFieldCase cases[] = {
        {ktoFirmennummer, u"Firmennummer"_s, u"Firma"_s, R, 50, typInteger,
         [](TKontenListItem &i, bool isA) {
             // Company and account number run in opposite directions. B must come first because of
             // its company 1; a sort by account number would put A first.
             i.Firmennummer = isA ? 2 : 1;
             i.Kontonummer = isA ? 1 : 2;
         },
         u"2"_s, false},
        {ktoSatzart, u"Satzart"_s, u"Satzart"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Satzart = quint16(v); }), u"9"_s, false},
        {ktoKontenart, u"Kontenart"_s, u"Kontenart"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Kontenart = quint16(v); }), u"9"_s, false},
        {ktoKontonummer, u"KontoNr"_s, u"Konto"_s, R, 70, typMorvekKto,
         [](TKontenListItem &i, bool isA) {
             // A has the higher company but the lower number. A in front shows that the number
             // ranks before the company. Its text "70001.2" is 200070001 split into kind 2 and
             // number 70001.
             i.Firmennummer = isA ? 2 : 1;
             i.Kontonummer = isA ? 200070001 : 200070002;
         },
         u"70001.2"_s, true},
        {ktoKontoNr, u"Kontonummer"_s, u"Konto"_s, R, 70, typInteger,
         nineTen([](auto &i, int v) { i.KontoNrInt = v; }), u"9"_s, false},
        {ktoKontonummerAlpha, u"KontoNr Alpha"_s, u"Konto (Alpha.)"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) {
             // every item has a number: sorted by the numbers
             i.KontonummerAlpha = isA ? u"a"_s : u"b"_s;
             // The numbers contradict the codes on purpose: by code "a" would lead, by number 9
             // stands before 10, so B is expected in front.
             i.Kontonummer = isA ? 10 : 9;
         },
         u"a"_s, false},
        {ktoKonzernKontoNr, u"KonzernKontoNr"_s, u"Konzernkonto"_s, R, 70, typMorvekKto,
         nineTen([](auto &i, int v) { i.KonzernKontoNr = v; }), u"9.0"_s, true},
        {ktoStatus, u"Status"_s, u"Status"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Status = quint16(v); }), u"9"_s, false},
        {ktoMatchcode, u"Matchcode"_s, u"Matchcode"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Matchcode = v; }), u"Apfel"_s, true},
        {ktoKurzanschrift, u"Kurzanschrift"_s, u"Kurzanschrift"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Kurzanschrift = v; }), u"Apfel"_s, true},
        {ktoBezeichnung, u"Bezeichnung"_s, u"Bezeichnung"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Bezeichnung = v; }), u"Apfel"_s, true},
        {ktoKostenrechnungSZ, u"KostenrechnungSZ"_s, u"KoReSZ"_s, R, 50, typInteger,
         [](TKontenListItem &i, bool isA) { i.KostenrechnungSZ = isA; }, u"J"_s, false},
        {ktoFixKST, u"Fix Kostenstelle"_s, u"Fix KST"_s, R, 70, typMorvekKto,
         nineTen([](auto &i, int v) { i.FixKST = v; }), u"9"_s, false},
        {ktoFixSachkonto, u"Fix Sachkonto"_s, u"Fix SachKto"_s, R, 70, typMorvekKto,
         nineTen([](auto &i, int v) { i.FixSachkonto = v; }), u"9.0"_s, false},
        {ktoUStSchl, u"USt Schlüssel"_s, u"USt Schlüssel"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.UStSchl = qint16(v); }), u"9"_s, false},
        {ktoOhneUst, u"Ohne USt"_s, u"USt?"_s, R, 50, typInteger,
         [](TKontenListItem &i, bool isA) { i.OhneUst = !isA; }, u" "_s, true},
        {ktoZahlKond, u"Zahlungskondition"_s, u"ZahlKond"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.ZahlKond = qint16(v); }), u"9"_s, false},
        {ktoWaehrung, u"Währung"_s, u"Währung"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Waehrung = qint16(v); }), u"9"_s, false},
        {ktoMenge, u"Menge"_s, u"Menge"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Menge = v; }), u"9"_s, false},
        {ktoMengeneinheit, u"Mengeneinheit"_s, u"Einheit"_s, R, 50, typInteger,
         apfelBirne([](auto &i, const QString &v) { i.Mengeneinheit = v; }), u"Apfel"_s, true},
        {ktoA_Sortierbegriff1, u"Sortierbegriff 1"_s, u"Sort 1"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.A_Sortierbegriff1 = v; }), u"Apfel"_s, true},
        {ktoA_Sortierbegriff2, u"Sortierbegriff 2"_s, u"Sort 2"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.A_Sortierbegriff2 = v; }), u"Apfel"_s, true},
        {ktoOrt, u"Ort"_s, u"Ort"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) {
             // The blanks around the two parts must go and one blank joins them: " Berlin " and
             // "Mitte " give "Berlin Mitte". Aachen sorts before it, so B leads.
             i.Adresse->Ort1 = isA ? u" Berlin "_s : u"Aachen"_s;
             i.Adresse->Ort2 = isA ? u"Mitte "_s : QString();
         },
         u"Berlin Mitte"_s, false},
        {ktoPLZ, u"Postleitzahl"_s, u"PLZ"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.Adresse->PLZ = isA ? u"10115"_s : u"01067"_s; },
         u"10115"_s, false},
        {ktoLand, u"Land"_s, u"Land"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.Adresse->Land = isA ? u"AT"_s : u"CH"_s; }, u"AT"_s,
         true},
        {ktoKundengruppe, u"Kundengruppe"_s, u"Kundengruppe"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Adresse->Kundengruppe = qint16(v); }), u"9"_s, false},
        {ktoZahlgruppe, u"Zahlgruppe"_s, u"Zahlgruppe"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Adresse->Zahlgruppe = qint16(v); }), u"9"_s, false},
        {ktoLoeschdatum, u"Löschdatum"_s, u"Löschdatum"_s, R, 50, typDate,
         janFeb([](auto &i, TDateTime v) { i.Loeschdatum = v; }), u"02.01.2024"_s, true},
        {ktoBuchSperrDatVon, u"Sperrdatum von"_s, u"Sperrdatum von"_s, R, 50, typDate,
         janFeb([](auto &i, TDateTime v) { i.BuchSperrDatVon = v; }), u"02.01.2024"_s, true},
        {ktoFordVerbindlSZ, u"Ford/Verb."_s, u"Ford/Verb."_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.FordVerbindlSZ = isA ? u'V' : u'F'; }, u"V"_s,
         false},
        {ktoVertrieb_Eink_Nr, u"Vertreter/Sachbearb"_s, u"Vertreter/Sachb."_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Vertrieb_Eink_Nr = v; }), u"Apfel"_s, true},
        {ktoProfitcenter, u"Profitcenter"_s, u"Profitcenter"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Profitcenter = v; }), u"9"_s, false},
        {ktoVerkaufsbezirk, u"Verkaufsbezirk"_s, u"Verkaufsbezirk"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Verkaufsbezirk = v; }), u"Apfel"_s, true},
        {ktoPositionBWA, u"Position BWA"_s, u"Position BWA"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.PositionBWA = qint16(v); }), u"9"_s, true},
        {ktoFinanzplanGruppe, u"Finanzplan Gruppe"_s, u"FinanzplanGrp"_s, L, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.FinanzplanGruppe = v; }), u"Apfel"_s, true},
        {ktoKonzernKontoBez, u"KonzernKonto Bez"_s, u"KonzernKto Bez"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.KonzernKontoNr = isA ? 100 : 0; }, u"Zentrale"_s,
         false},
        {ktoStatusAnz, u"Verschlüsselung"_s, u"Verschlüsselung"_s, L, 50, typInteger,
         nineTen([](auto &i, int v) { i.StatusAnz = quint16(v); }), u"9"_s, true},
        {ktoBuchSperrDatBis, u"Sperrdatum bis"_s, u"Sperrdatum bis"_s, R, 50, typDate,
         janFeb([](auto &i, TDateTime v) { i.BuchSperrDatBis = v; }), u"02.01.2024"_s, true},
        {ktoFreigabedatum, u"Freigabedatum"_s, u"Freigabedatum"_s, R, 50, typDate,
         janFeb([](auto &i, TDateTime v) { i.Freigabedatum = v; }), u"02.01.2024"_s, true},
        {ktoGruppenschl1, u"Gruppenschlüssel 1"_s, u"GS 1"_s, L, 50, typInteger,
         nineTen([](auto &i, int v) { i.Gruppenschl1 = v; }), u"9"_s, true},
        {ktoGruppenschl2, u"Gruppenschlüssel 2"_s, u"GS 2"_s, L, 50, typInteger,
         nineTen([](auto &i, int v) { i.Gruppenschl2 = v; }), u"9"_s, true},
        {ktoHirarchiestufe, u"Hierarchiestufe"_s, u"Hierarchie"_s, L, 50, typInteger,
         nineTen([](auto &i, int v) { i.Hirarchiestufe = quint16(v); }), u"9"_s, true},
        {ktoSummenbildung, u"Summenbildung"_s, u"Summenbildung"_s, L, 50, typInteger,
         nineTen([](auto &i, int v) { i.SummenbildungSZ = quint16(v); }), u"9"_s, true},
        {ktoBankKonto, u"Bankkonto"_s, u"Bankkonto"_s, R, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.Bank1Konto = v; }), u"Apfel"_s, true},
        {ktoBankBLZ, u"BankBLZ"_s, u"Bankleitzahl"_s, R, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.Bank1BLZ = v; }), u"Apfel"_s, true},
        {ktoFirmaAlpha, u"Firma"_s, u"Firma"_s, L, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.Firma = v; }), u"Apfel"_s, true},
        {ktoKontenplan, u"Kontenplan"_s, u"Kontenplan"_s, L, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.Kontenplan = v; }), u"Apfel"_s, true},
        {ktoArtikelNr, u"ArtikelNr"_s, u"Artikel"_s, L, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.KontonummerAlpha = v; }), u"Apfel"_s, true},
        {ktoBestand, u"Bestand"_s, u"Bestand"_s, R, 50, typInteger,
         nineTen([](auto &i, int v) { i.Menge = v; }), u"9"_s, false},
        {ktoArtikelgruppeNr, u"Nummer"_s, u"Nummer"_s, L, 40, typInteger,
         nineTen([](auto &i, int v) { i.KontoNrInt = v; }), u"9"_s, false},
        {ktoArtikelgruppe, u"Artikelgruppe"_s, u"Artikelgruppe"_s, L, 80, typString,
         nineTen([](auto &i, int v) { i.Gruppenschl1 = v; }), u"Gruppe[9]"_s, false},
        {ktoArtikelgruppeChildlist, u"Untergruppen"_s, u"Untergruppen"_s, L, 80, typString,
         apfelBirne([](auto &i, const QString &v) { i.Kontenplan = v; }), u"Apfel"_s, true},
        {ktoQuv_CC, u"KST"_s, u"KST"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) {
             // Same arrangement as for ktoKontonummerAlpha: the code is shown, but the account
             // numbers decide the order while both items have one.
             i.KontonummerAlpha = isA ? u"a"_s : u"b"_s;
             i.Kontonummer = isA ? 10 : 9;
         },
         u"a"_s, false},
        {ktoQuv_CT, u"KOA"_s, u"KOA"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.KontonummerAlpha = isA ? u"x"_s : u"y"_s; }, u"x"_s,
         true},
        {ktoQuv_CU, u"KTR"_s, u"KTR"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.KontonummerAlpha = isA ? u"x"_s : u"y"_s; }, u"x"_s,
         true},
        {ktoQuv_CQ, u"Menge"_s, u"Menge"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.KontonummerAlpha = isA ? u"x"_s : u"y"_s; }, u"x"_s,
         true},
        {ktoUnterKOA, u"Unter KOA"_s, u"Unter KOA"_s, L, 100, typString,
         [](TKontenListItem &i, bool isA) { i.A_Sortierbegriff1 = isA ? u"00"_s : u"01"_s; },
         QString(), false},
        {ktoValidFrom, u"Gültig von"_s, u"Gültig von"_s, R, 100, typDate,
         janFeb([](auto &i, TDateTime v) { i.ValidFrom = v; }), u"02.01.2024"_s, true},
        {ktoValidUntil, u"Gültig bis"_s, u"Gültig bis"_s, R, 100, typDate,
         janFeb([](auto &i, TDateTime v) { i.ValidUntil = v; }), u"02.01.2024"_s, true},
        {ktoZugriffVerboten, u"Zugriff verboten"_s, u"Zugriff verboten"_s, R, 100, typString,
         [](TKontenListItem &i, bool isA) { i.ZugriffVerboten = isA; }, u"X"_s, false},
        {ktoBankIBAN, u"IBAN"_s, u"IBAN"_s, R, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Bank1IBAN = v; }), u"Apfel"_s, true},
        {ktoBankBIC, u"BIC"_s, u"BIC"_s, R, 100, typString,
         apfelBirne([](auto &i, const QString &v) { i.Bank1BIC = v; }), u"Apfel"_s, true},
        {ktoNone, QString(), QString(), L, 40, typString, [](TKontenListItem &, bool) {},
         QString(), true},
    };
    // Stops the test when the number of rows and fields differ. Together with the check of each
    // row's number below, this guarantees that no field is left out or listed twice.
    ASSERT_EQ(std::size(cases), size_t(KontoFieldCount));

    for (size_t n = 0; n < std::size(cases); ++n) {
        const TFieldCase &c = cases[n];
        SCOPED_TRACE(testing::Message() << int(c.field) << " " << c.name.toStdString());
        // A row must stand at the position given by its field's number. A swapped pair of rows
        // would pass the size check but fail here.
        EXPECT_EQ(int(c.field), int(n));
        const TFieldProperties &p = KontoFieldProperties(c.field);
        EXPECT_EQ(p.Name, c.name);
        EXPECT_EQ(p.DispName, c.dispName);
        EXPECT_EQ(p.Alignment, c.align);
        EXPECT_EQ(p.Width, c.width);
        EXPECT_EQ(p.Typ, c.typ);

        // A fresh pair for each row keeps values set by one row from influencing the text or order
        // of the next.
        TPair pair;
        c.set(*pair.a, true);
        c.set(*pair.b, false);
        EXPECT_EQ(pair.a->GetFieldValue(c.field), c.textOfA);
        EXPECT_EQ(pair.aFirstBy(c.field), c.aFirst);
        // descending turns a difference round and keeps equal items where they were
        pair.list.SetSortOrder(sokontoDescending);
        // The list is still in ascending order from aFirstBy when it is sorted again. For ktoNone
        // nothing differs, so A must stay in front; a sort that simply reversed the list would put
        // B there.
        pair.list.SortList();
        if (c.field != ktoNone)
            EXPECT_EQ(pair.list.Items(0) == pair.a, !c.aFirst);
        else
            EXPECT_EQ(pair.list.Items(0), pair.a);
    }
}

// The search uses the field's Name, not its display name: "Firma" is the display name of
// ktoFirmennummer but the Name of ktoFirmaAlpha, and the latter is found. "Menge" is the Name of
// both ktoMenge and ktoQuv_CQ, and the first one counts. An empty name gives the company too,
// although ktoNone has an empty Name.
TEST(KontenFieldTableTest, FieldByNameIsExactAndFallsBackToTheCompany)
{
    const struct
    {
        QString name;
        TktoFields field;
    } cases[] = {
        {u"KontoNr"_s, ktoKontonummer},
        {u"kontonr"_s, ktoFirmennummer},
        {QString(), ktoFirmennummer},
        {u"Menge"_s, ktoMenge},
        {u"Firma"_s, ktoFirmaAlpha},
        {u"Firmennummer"_s, ktoFirmennummer},
        {u"BIC"_s, ktoBankBIC},
        {u"Gültig bis"_s, ktoValidUntil},
        {u"Zugriff verboten"_s, ktoZugriffVerboten},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TKontenListItem::GetFieldIndexByName(c.name), c.field) << c.name.toStdString();
}

// Values 0 and 1 both count as no date. The validity fields also hide their limits themselves: 1
// January 1950 and 31 December 2099 give an empty text, while the days just inside are shown. The
// deletion date has no such limits in these rows.
TEST(KontenFieldTableTest, DatesShowOnlyWhenSetAndValidityWithinItsLimits)
{
    TKontenList list;
    TKontenListItem *item = list.Add(std::make_unique<TKontenListItem>());
    const struct
    {
        TDateTime value;
        QString loesch, valid;
    } cases[] = {
        {0, QString(), QString()},
        {1, QString(), QString()},
        {D(1950, 1, 1), u"01.01.1950"_s, QString()},
        {D(1950, 1, 2), u"02.01.1950"_s, u"02.01.1950"_s},
        {D(2099, 12, 30), u"30.12.2099"_s, u"30.12.2099"_s},
        {D(2099, 12, 31), u"31.12.2099"_s, QString()},
    };
    for (const auto &c : cases) {
        item->Loeschdatum = c.value;
        item->ValidFrom = c.value;
        item->ValidUntil = c.value;
        EXPECT_EQ(item->GetFieldValue(ktoLoeschdatum), c.loesch) << c.value;
        EXPECT_EQ(item->GetFieldValue(ktoValidFrom), c.valid) << c.value;
        EXPECT_EQ(item->GetFieldValue(ktoValidUntil), c.valid) << c.value;
    }
}

// The owner's two switches decide whether the kind is split off. With SatzartFiBu off and
// SatzartKoRe on, the account number appears undivided and FixKST gets its kind, "1001.0". That is
// the reverse of what the field table expects for its pairs.
TEST(KontenFieldTableTest, KindDigitFollowsTheOwnerAndWithoutOwnerIsShownWithATrace)
{
    TKontenList list;
    TKontenListItem *item = list.Add(std::make_unique<TKontenListItem>());
    item->Kontonummer = 200070001;
    item->FixKST = 1001;
    list.SatzartFiBu = false;
    list.SatzartKoRe = true;
    EXPECT_EQ(item->GetFieldValue(ktoKontonummer), u"200070001"_s);
    EXPECT_EQ(item->GetFieldValue(ktoFixKST), u"1001.0"_s);

    TraceCapture trace;
    // An item outside a list has no owner to ask. Both fields are then written with the kind digit
    // instead of failing, and each of the two look-ups leaves one error trace.
    TKontenListItem loose;
    loose.Kontonummer = 200070001;
    loose.FixKST = 1001;
    EXPECT_EQ(loose.GetFieldValue(ktoKontonummer), u"70001.2"_s);
    EXPECT_EQ(loose.GetFieldValue(ktoFixKST), u"1001.0"_s);
    const auto errors = trace.OfKind(tkError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(
        errors[0].text.startsWith(u"TKontenListItem.GetFieldValue(): Access to Owner failed: "_s));
}

// ---- Single accounts ----------------------------------------------------------------------

TEST(KontenItemTest, PersonalAccountRange)
{
    const struct
    {
        int konto;
        bool personal;
    } cases[] = {{0, false},         {99999999, false},  {100000000, true},
                 {199999999, true},  {200070001, true},  {299999999, true},
                 {300000000, false}, {900009000, false}, {-1, false}};
    TKontenListItem item;
    for (const auto &c : cases) {
        item.Kontonummer = c.konto;
        EXPECT_EQ(item.IsPersonenkonto(), c.personal) << c.konto;
    }
}

// A lock date of 0 leaves that side open: with an end of 30 June 2024 alone, even 1990 is locked,
// and with a start alone, 2099 is. Both ends belong to the lock. With both dates 0 there is no
// lock at all.
TEST(KontenItemTest, LockDeletionAndTaxKey)
{
    const struct
    {
        TDateTime von, bis, dat;
        bool locked;
    } cases[] = {
        {0, 0, D(2024, 5, 1), false},
        {0, D(2024, 6, 30), D(1990, 1, 1), true},
        {0, D(2024, 6, 30), D(2024, 6, 30), true},
        {0, D(2024, 6, 30), D(2024, 7, 1), false},
        {D(2024, 3, 1), 0, D(2024, 2, 29), false},
        {D(2024, 3, 1), 0, D(2024, 3, 1), true},
        {D(2024, 3, 1), 0, D(2099, 1, 1), true},
        {D(2024, 3, 1), D(2024, 6, 30), D(2024, 7, 1), false},
    };
    TKontenListItem item;
    for (const auto &c : cases) {
        // The item is reused, so both dates are written for each row, including the zeros.
        // Otherwise a date from the row before would remain in force.
        item.BuchSperrDatVon = c.von;
        item.BuchSperrDatBis = c.bis;
        EXPECT_EQ(item.IsLocked(c.dat), c.locked) << c.von << " " << c.bis << " " << c.dat;
    }

    // The deletion date is the last day on which the account still exists: it counts as deleted
    // from 1 January 2025. WillBeDeleted already answers true for a day in 2020, because a date is
    // set.
    item.Loeschdatum = D(2024, 12, 31);
    EXPECT_FALSE(item.IsDeleted(D(2024, 12, 31)));
    EXPECT_TRUE(item.IsDeleted(D(2025, 1, 1)));
    EXPECT_TRUE(item.WillBeDeleted(D(2020, 1, 1)));
    item.Loeschdatum = 0;
    EXPECT_FALSE(item.IsDeleted(D(2025, 1, 1)));
    EXPECT_FALSE(item.WillBeDeleted(D(2025, 1, 1)));

    // An account with tax key 0 accepts any key, here 9. Once it has a key of its own, just that
    // one passes: 9 does, 3 does not.
    item.UStSchl = 0;
    EXPECT_TRUE(item.ValidateUStSchl(9));
    item.UStSchl = 9;
    EXPECT_TRUE(item.ValidateUStSchl(9));
    EXPECT_FALSE(item.ValidateUStSchl(3));
}

// Assign copies a selection of members, not the whole item. Members that are to stay behind are
// filled in the source as well, since an empty source value could not show whether it had been
// copied.
TEST(KontenItemTest, AssignCopiesTheAccountFieldsAndTheAddress)
{
    TKontenListItem source;
    // Serves just as an address to compare with. LinkedObject is copied as a pointer, so source
    // and target refer to the same object afterwards.
    int marker = 0;
    source.LinkedObject = &marker;
    source.Firmennummer = 3;
    source.Satzart = 2;
    source.Kontonummer = 200070001;
    source.Bezeichnung = u"Schröder"_s;
    source.FixKST = 1001;
    source.Waehrung = 2;
    source.ZugriffVerboten = true;
    source.Kontenplan = u"SKR03"_s;
    source.KontonummerAlpha = u"A1"_s;
    source.FixSachkonto = 3400;
    source.Bank1IBAN = u"DE02"_s;
    source.A_Sortierbegriff2 = u"S2"_s;
    source.Adresse = std::make_unique<TAdresse>();
    source.Adresse->Ort1 = u"München"_s;
    source.Adresse->Zahlgruppe = 2;

    // The target sits in a list so that it has an owner. Assign must leave that owner alone even
    // though the source has none.
    TKontenList list;
    TKontenListItem *target = list.Add(std::make_unique<TKontenListItem>());
    target->Assign(&source);
    EXPECT_EQ(target->LinkedObject, &marker);
    EXPECT_EQ(target->Firmennummer, 3);
    EXPECT_EQ(target->Kontonummer, 200070001);
    EXPECT_EQ(target->Bezeichnung, u"Schröder"_s);
    EXPECT_EQ(target->FixKST, 1001);
    EXPECT_EQ(target->Waehrung, 2);
    EXPECT_TRUE(target->ZugriffVerboten);
    EXPECT_EQ(target->Kontenplan, u"SKR03"_s);
    // left as they were
    EXPECT_EQ(target->KontonummerAlpha, QString());
    EXPECT_EQ(target->FixSachkonto, 0);
    EXPECT_EQ(target->Bank1IBAN, QString());
    EXPECT_EQ(target->A_Sortierbegriff2, QString());
    EXPECT_EQ(target->Owner(), &list);
    // an own copy of the address
    ASSERT_NE(target->Adresse, nullptr);
    // The addresses must be different objects with equal content. Each item holds its address in a
    // unique_ptr, so a shared one would be freed twice.
    EXPECT_NE(target->Adresse.get(), source.Adresse.get());
    EXPECT_EQ(target->Adresse->Ort1, u"München"_s);
    EXPECT_EQ(target->Adresse->Zahlgruppe, 2);

    // a source without address takes this item's away; nullptr changes nothing
    TKontenListItem plain;
    // Copying from an empty item is a real copy: the number goes back to 0 and the address is
    // removed. Passing nullptr below is different and keeps the 5.
    target->Assign(&plain);
    EXPECT_EQ(target->Adresse, nullptr);
    EXPECT_EQ(target->Kontonummer, 0);
    target->Kontonummer = 5;
    target->Assign(nullptr);
    EXPECT_EQ(target->Kontonummer, 5);
}

// ---- Addresses ----------------------------------------------------------------------------

TAdresse address(const QString &name1, const QString &name2, const QString &strasse,
                 const QString &plz, const QString &ort1, const QString &ort2, const QString &land)
{
    TAdresse a;
    a.Name1 = name1;
    a.Name2 = name2;
    a.Strasse = strasse;
    a.PLZ = plz;
    a.Ort1 = ort1;
    a.Ort2 = ort2;
    a.Land = land;
    return a;
}

// The lines are joined by CR LF, with an empty line between the street and the place that remains
// even when there is no street. Missing names, streets and second places take up no line. An
// address with nothing but a name still ends in two line breaks, for that empty line and an empty
// place line.
TEST(KontenAdresseTest, AddressTextLeavesOutEmptyLinesAndGermany)
{
    const struct
    {
        // The country is recognised as Germany without regard to case or surrounding blanks: "de",
        // " deutschland " and "GER" are all dropped. Another country is printed just as stored, so
        // " ch" keeps its leading blank, whereas the trailing blank of a second name is removed.
        TAdresse a;
        QString text;
    } cases[] = {
        {address(u"Bäckerei Müller"_s, QString(), u"Domplatz 3"_s, u"50667"_s, u"Köln"_s, QString(),
                 u"de"_s),
         u"Bäckerei Müller\r\nDomplatz 3\r\n\r\n50667 Köln"_s},
        {address(u"Elektro Weiß KG"_s, u"Filiale"_s, u"Kärntner Straße 5"_s, u"1010"_s, u"Wien"_s,
                 u"Innere Stadt"_s, u"AT"_s),
         u"Elektro Weiß KG\r\nFiliale\r\nKärntner Straße 5\r\n\r\n1010 Wien\r\nInnere Stadt\r\nAT"_s},
        {address(u"Müller"_s, QString(), QString(), u"80331"_s, u"München"_s, QString(),
                 u" deutschland "_s),
         u"Müller\r\n\r\n80331 München"_s},
        {address(u"Müller"_s, u"z. Hd. Frau Weiß "_s, QString(), u"80331"_s, u"München"_s,
                 QString(), u"GER"_s),
         u"Müller\r\nz. Hd. Frau Weiß\r\n\r\n80331 München"_s},
        {address(u"Zürcher Käserei"_s, QString(), u"Bahnhofstrasse 1"_s, u"8001"_s, u"Zürich"_s,
                 QString(), u" ch"_s),
         u"Zürcher Käserei\r\nBahnhofstrasse 1\r\n\r\n8001 Zürich\r\n ch"_s},
        {address(u"Nur Name"_s, QString(), QString(), QString(), QString(), QString(), QString()),
         u"Nur Name\r\n\r\n"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.a.Adresse(adfGermany), c.text) << c.a.Name1.toStdString();
        // The two settings must give the same text for these addresses, so adfNone does not bring
        // the dropped country back.
        EXPECT_EQ(c.a.Adresse(adfNone), c.text);
    }
}

// Compare gives a score from 0 to 100. Postal code and country act as gates that can force 0,
// while name, street and place supply the degree of likeness.
TEST(KontenAdresseTest, LikenessScoreByTheRulesAsked)
{
    const TAdresse mueller = address(u"Bäckerei Müller"_s, QString(), u"Domplatz 3"_s, u"50667"_s,
                                     u"Köln"_s, QString(), u"D"_s);
    // The rules are bits that can be combined and taken out singly, as the later check without the
    // postal code does. checkTelefon is left out here and added where its lack of effect is
    // tested.
    const TCheckingRules all = CheckingRuleBit(checkName) | CheckingRuleBit(checkStrasse) |
                               CheckingRuleBit(checkOrt) | CheckingRuleBit(checkPLZ) |
                               CheckingRuleBit(checkStaat);
    TAdresse typo = mueller;
    typo.Name1 = u"Bäckerei Müler"_s;
    TAdresse otherCode = mueller;
    otherCode.PLZ = u"80331"_s;
    // 50668 differs from 50667 in the last digit alone and is accepted as near enough, with a full
    // score when the place is equal. 80331 is too far away and gives 0.
    TAdresse nearCode = mueller;
    nearCode.PLZ = u"50668"_s;
    TAdresse otherLand = mueller;
    otherLand.Land = u"A"_s;
    const TAdresse stranger = address(u"Metallbau Schröder"_s, QString(), u"Mühlenweg 12"_s,
                                      u"50667"_s, u"Köln"_s, QString(), u"D"_s);
    const TAdresse empty;

    EXPECT_EQ(mueller.Compare(&mueller, all), 100);
    EXPECT_EQ(mueller.Compare(nullptr, all), 0);
    // the postal code or the country decides at once
    EXPECT_EQ(mueller.Compare(&otherCode, all), 0);
    EXPECT_GT(mueller.Compare(&otherCode, all & ~CheckingRuleBit(checkPLZ)), 0);
    EXPECT_EQ(mueller.Compare(&nearCode, CheckingRuleBit(checkPLZ) | CheckingRuleBit(checkOrt)),
              100);
    EXPECT_EQ(mueller.Compare(&otherLand, all), 0);
    // one missing letter costs little, a different name much
    const int nearly = mueller.Compare(&typo, all);
    EXPECT_GT(nearly, 50);
    EXPECT_LT(nearly, 100);
    // Place, postal code and country are equal here, so just the different name and street can
    // pull the score below that of the typing error.
    EXPECT_LT(mueller.Compare(&stranger, all), nearly);
    // the telephone is never looked at
    TAdresse phone = mueller;
    phone.Telefon1 = u"0221 1"_s;
    EXPECT_EQ(mueller.Compare(&phone, all | CheckingRuleBit(checkTelefon)), 100);
    // nothing to compare: the lowest score, no division by zero
    EXPECT_EQ(mueller.Compare(&typo, CheckingRuleBit(checkPLZ)), 0);
    EXPECT_EQ(empty.Compare(&empty, CheckingRuleBit(checkStrasse)), 0);
}

// ---- Lists --------------------------------------------------------------------------------

std::unique_ptr<TKontenListItem> account(int firma, int konto, quint16 kontenart = 0,
                                         const QString &name = QString())
{
    auto item = std::make_unique<TKontenListItem>();
    item->Firmennummer = quint16(firma);
    item->Kontonummer = konto;
    item->Satzart = quint16(konto < 0 ? 0 : konto / 100000000);
    item->Kontenart = kontenart;
    item->Bezeichnung = name;
    return item;
}

// Company 0 and account -1 each stand for any value, and the first match in list order is
// returned: 2 with -1 gives index 1, 0 with -1 gives index 0. Company 3 finds nothing, so unlike
// in the cost-centre list no other company stands in.
TEST(KontenListTest, LookupsWithWildcards)
{
    TKontenList list;
    list.Add(account(1, 4200));
    list.Add(account(2, 4200));
    list.Add(account(2, 200070001));
    // The index follows from the order of adding, as the list is not sorted here. Look-ups by code
    // need the exact company and the exact case.
    list.Items(2)->KontonummerAlpha = u"K1"_s;
    const struct
    {
        int firma, konto, index;
    } cases[] = {{1, 4200, 0}, {2, 4200, 1},  {0, 4200, 0},       {2, -1, 1},
                 {0, -1, 0},   {3, 4200, -1}, {1, 200070001, -1}, {0, 200070001, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(list.IndexOf(c.firma, c.konto), c.index) << c.firma << " " << c.konto;
        EXPECT_EQ(list.FindItem(c.firma, c.konto), c.index < 0 ? nullptr : list.Items(c.index));
    }
    EXPECT_EQ(list.IndexOfAlpha(2, u"K1"_s), 2);
    EXPECT_EQ(list.IndexOfAlpha(0, u"K1"_s), -1); // no wildcard here
    EXPECT_EQ(list.IndexOfAlpha(2, u"k1"_s), -1);
    EXPECT_THROW(list.Items(3), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    // Even with both wildcards an empty list must return -1 and not index 0, which Items would
    // answer with an exception.
    TKontenList empty;
    EXPECT_EQ(empty.IndexOf(0, -1), -1);
}

TEST(KontenListTest, OwningListFreesAndClearForgetsTheRead)
{
    // The counter covers all live items of the program, so the test compares with the count at its
    // start instead of with 0.
    const int before = TKontenListItem::InstanceCount();
    {
        TKontenList list;
        list.Add(account(1, 1200));
        list.Add(account(1, 4200));
        list.Add(account(1, 8400));
        EXPECT_EQ(TKontenListItem::InstanceCount(), before + 3);
        // Deleting frees the item and closes the gap: 8400 moves from index 2 to index 1.
        list.Delete(1);
        EXPECT_EQ(TKontenListItem::InstanceCount(), before + 2);
        EXPECT_EQ(list.Items(1)->Kontonummer, 8400);
        list.FirmennummerVon = 1;
        list.FirmennummerBis = 1;
        // A failed read with a notice is recorded so that Clear has something to forget.
        // Afterwards the status is NotRead, the notice is empty and both ends of the company range
        // are -1.
        list.SetReadStatus(TKontenReadStatus::Failed, u"unvollständig"_s);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.FirmennummerVon, -1);
        EXPECT_EQ(list.FirmennummerBis, -1);
        EXPECT_EQ(list.ReadStatus(), TKontenReadStatus::NotRead);
        EXPECT_TRUE(list.TakeReadNotice().isEmpty());
        EXPECT_EQ(TKontenListItem::InstanceCount(), before);
        // Leaves one item in the list when the block ends, so that the destructor has to free it
        // without a Clear beforehand.
        list.Add(account(1, 1200));
    }
    EXPECT_EQ(TKontenListItem::InstanceCount(), before);
}

// The account type sorts general accounts into the balance or the result list, and the kind of the
// number picks out debtors and creditors. A sub-list holds pointers and is entered as the owner of
// its items until it is cleared or destroyed.
TEST(KontenListTest, SubListsReferToTheItemsAndGiveTheOwnerBack)
{
    const int before = TKontenListItem::InstanceCount();
    TKontenList list;
    list.Add(account(1, 200, saAktiva));
    list.Add(account(1, 1600, saPassiva));
    list.Add(account(1, 999, saEntgelt));
    list.Add(account(1, 4200, saAufwandt));
    list.Add(account(1, 8400, saErtrag));
    list.Add(account(1, 9000, 5)); // no balance or result account
    list.Add(account(1, 100010001));
    list.Add(account(2, 100010002));
    list.Add(account(1, 200070001));

    // Held by a pointer so that the list can be destroyed in the middle of the test. That is how
    // the return of the accounts by the destructor is checked, next to the return by Clear on the
    // other two lists.
    auto bil = std::make_unique<TKontenList>();
    TKontenList guv, deb;
    // The last argument filters by company, and 0 lets all companies through. A nullptr in place
    // of a list, here the one for creditors, means that those accounts go nowhere.
    list.BuildSubLists(bil.get(), &guv, &deb, nullptr, 0);
    EXPECT_FALSE(bil->AutoFree());
    QList<int> numbers;
    for (int i = 0; i < bil->Count(); ++i)
        numbers.append(bil->Items(i)->Kontonummer);
    EXPECT_EQ(numbers, (QList<int>{200, 1600, 999}));
    EXPECT_EQ(guv.Count(), 2);
    EXPECT_EQ(deb.Count(), 2); // creditors are dropped without a list
    // The item now names the sub-list as its owner, although the main list still has to free it.
    // The owner also supplies the switches for writing numbers, so display follows the list an
    // account is shown in.
    EXPECT_EQ(list.Items(0)->Owner(), bil.get());

    // the company filter; building again clears first
    list.BuildSubLists(bil.get(), &guv, &deb, nullptr, 2);
    EXPECT_EQ(bil->Count(), 0);
    EXPECT_EQ(deb.Count(), 1);
    EXPECT_EQ(deb.Items(0)->Kontonummer, 100010002);

    // the sub-lists own nothing: freeing them frees no account, and the accounts belong
    // to the main list again
    list.BuildSubLists(bil.get(), &guv, &deb, nullptr, 0);
    bil.reset();
    guv.Clear();
    deb.Clear();
    // All nine accounts must still be alive after the three sub-lists have let go of them. The
    // loop then covers every one, including account 9000 and the creditor, which were in no
    // sub-list.
    EXPECT_EQ(TKontenListItem::InstanceCount(), before + 9);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Items(i)->Owner(), &list);
}

// The cache first frees what it held and then receives the items themselves, not copies. Company
// range and read status come along, while the switch SatzartKoRe stays as the cache had it. The
// list that was read is left empty with its range reset.
TEST(KontenListTest, TakeOverMovesTheItemsAndKeepsTheDisplaySwitches)
{
    TKontenList cache;
    cache.SatzartKoRe = false;
    cache.Add(account(9, 1));
    TKontenList read;
    read.Add(account(1, 200070001));
    read.Add(account(1, 200070002));
    read.FirmennummerVon = 1;
    read.FirmennummerBis = 1;
    read.SetReadStatus(TKontenReadStatus::Complete);
    // Taken while both lists are filled, three items in all. One less afterwards means that the
    // old item of the cache was freed and the two others were moved without copying.
    const int before = TKontenListItem::InstanceCount();
    cache.TakeOver(read);
    EXPECT_EQ(TKontenListItem::InstanceCount(), before - 1);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Items(0)->Owner(), &cache);
    EXPECT_EQ(cache.FirmennummerVon, 1);
    EXPECT_EQ(cache.ReadStatus(), TKontenReadStatus::Complete);
    EXPECT_FALSE(cache.SatzartKoRe);
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.FirmennummerVon, -1);
}

TEST(KontenListTest, SortingIsStableAndCodesSortByNumberOnlyWhenAllHaveOne)
{
    TKontenList list;
    list.Add(account(1, 4200, 3, u"Miete"_s));
    list.Add(account(2, 1200, 1, u"Bank"_s));
    list.Add(account(3, 4200, 3, u"miete"_s));
    list.Add(account(1, 1200, 1, u"Kasse"_s));
    // Captures the list by reference, so each call reads the order at that moment. The companies
    // serve as marks to tell items with equal names or numbers apart.
    const auto order = [&list] {
        QList<int> firmen;
        for (int i = 0; i < list.Count(); ++i)
            firmen.append(list.Items(i)->Firmennummer);
        return firmen;
    };
    list.SetSortBy(ktoKontonummer);
    list.SortList();
    // Equal account numbers are ordered by company: the two accounts 1200 come out as 1, 2
    // although company 2 was added first. The two 4200 follow as 1, 3.
    EXPECT_EQ(order(), (QList<int>{1, 2, 1, 3}));
    // equal names ("Miete", "miete") keep their order, either way round
    list.SetSortBy(ktoBezeichnung);
    list.SortList();
    EXPECT_EQ(order(), (QList<int>{2, 1, 1, 3}));
    list.SetSortOrder(sokontoDescending);
    list.SortList();
    // Descending turns the names round but not the equal ones: "Miete" of company 1 still stands
    // before "miete" of company 3, followed by Kasse and Bank.
    EXPECT_EQ(order(), (QList<int>{1, 3, 1, 2}));

    // codes: numbers while every item has one, else the codes themselves
    TKontenList codes;
    codes.Add(account(1, 20))->KontonummerAlpha = u"A-20"_s;
    codes.Add(account(1, 10))->KontonummerAlpha = u"B-10"_s;
    codes.SetSortBy(ktoKontonummerAlpha);
    EXPECT_TRUE(codes.IsNumeric_Code());
    codes.SortList();
    EXPECT_EQ(codes.Items(0)->KontonummerAlpha, u"B-10"_s);
    // A single item without a number switches the whole list from numbers to codes. Before, 10 led
    // 20 and so "B-10" came first; now the texts give "0-ohne", "A-20", "B-10".
    codes.Add(account(1, -1))->KontonummerAlpha = u"0-ohne"_s;
    EXPECT_FALSE(codes.IsNumeric_Code());
    codes.SortList();
    EXPECT_EQ(codes.Items(0)->KontonummerAlpha, u"0-ohne"_s);
    EXPECT_EQ(codes.Items(1)->KontonummerAlpha, u"A-20"_s);
    codes.Clear();
    // An empty list counts as numeric again, because no item without a number is left in it.
    EXPECT_TRUE(codes.IsNumeric_Code());
}

// Assign differs from TakeOver in two ways: the target keeps its own item and gets copies behind
// it, and it also adopts the source's switch SatzartFiBu. The source keeps its items.
TEST(KontenListTest, AssignAppendsCopiesAndTakesRangeAndSwitches)
{
    TKontenList source;
    source.Add(account(1, 4200, 3, u"Raumkosten"_s));
    source.FirmennummerVon = 1;
    source.FirmennummerBis = 3;
    source.SatzartFiBu = false;
    TKontenList target;
    target.Add(account(9, 1));
    target.Assign(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Items(1)->Bezeichnung, u"Raumkosten"_s);
    EXPECT_NE(target.Items(1), source.Items(0));
    // The copy must name the target as its owner, not the list that its original belongs to.
    EXPECT_EQ(target.Items(1)->Owner(), &target);
    EXPECT_EQ(target.FirmennummerBis, 3);
    EXPECT_FALSE(target.SatzartFiBu);
}

// The rows are chosen by a bit mask of account types, here saAktiva and 7, and keep the list
// order. Each row holds the full number, the number split into account and kind, and the name. The
// split form is padded on the left to ten characters: 900009000 becomes four blanks and "9000.9".
TEST(KontenListTest, ListViewRowsOfTheChosenKinds)
{
    TKontenList list;
    list.Add(account(1, 1200, saAktiva, u"Bank"_s));
    list.Add(account(1, 4200, saAufwandt, u"Raumkosten"_s));
    list.Add(account(1, 900009000, 7, u"Saldenvorträge"_s));
    list.Add(account(1, 8400, 8, u"Kontenart acht"_s));
    const QList<QStringList> rows =
        list.ListViewRows(SachkontenartBit(saAktiva) | SachkontenartBit(7));
    EXPECT_EQ(rows, (QList<QStringList>{{u"1200"_s, u"    1200.0"_s, u"Bank"_s},
                                        {u"900009000"_s, u"    9000.9"_s, u"Saldenvorträge"_s}}));
}

} // namespace
