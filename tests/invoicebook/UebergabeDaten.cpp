/*
 * Builds the vouchers that four numbered runs work on and brings the database and the account
 * caches into a matching state. Each voucher is first put together in memory, a head plus the
 * split lines derived from it; only Insert writes vouchers and gives them their running numbers.
 * Vouchers, company entry and settings are all selected by run number, so a caller has to pass the
 * same number to all three. Vorbereiten empties tables, the one-time addresses among them, and
 * therefore has to run before Insert. The account lists are filled in shared caches, not in the
 * database.
 */
#include "UebergabeDaten.h"

#include "fixtures/SuiteDatabase.h"
#include "foundation/uSQL.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"

#include <QtCore/QDate>

using namespace Qt::Literals::StringLiterals;

namespace UebergabeDaten {

namespace {

// Personal accounts are kind × 100000000 + number: 200070001 is kind 2 with number 70001,
// 100010001 is kind 1 with number 10001. KontenlistenFuellen enters them with Satzart 2 and 1, so
// a changed account has to keep its leading digit in step with that entry.
constexpr int kKreditor = 200070001;
constexpr int kDiverseKreditoren = 200079999;
constexpr int kDebitor = 100010001;
constexpr int kDiverseDebitoren = 100019999;

// A head: gross and tax in the invoice currency as captured (fw), the gross in euro.
TRechnungRow kopf(int konto, int key, double brutto, double steuer, int ust, double proz,
                  double belegnummer, const QString &waehrung = u"EUR"_s, double fw = 0,
                  int kurs = 10000000)
{
    // Gross and tax carry opposite signs. An incoming invoice has a negative gross and a positive
    // tax (-1190.00 and 190.00), an outgoing one the reverse (595.00 and -95.00), and credit notes
    // turn the signs of their invoice kind round.
    TRechnungRow r;
    r.Firmennummer = Firma;
    r.KontoNr = konto;
    r.BelegDat = 20240510;
    r.BuchDat = 20240513;
    r.FaelligDat = 20240609;
    r.Valutadatum = 20240511;
    // The exchange rate date decides which rows of the rate table fit: on 2024-05-10 the dollar
    // rate from January applies and the one from June does not yet.
    r.Kursdatum = 20240510;
    r.Buchungsperiode = 202405;
    // In these runs the odd keys go with debtors and the even ones with creditors: 3 and 4 are
    // invoices, 5 and 6 credit notes, 7 and 8 payments. The reversal is stored as 96.
    r.Buchungsschluessel = key;
    r.Status = u"1"_s;
    r.Waehrung = waehrung;
    // The rate is scaled by 10000000, so the default is a factor of 1 and 10850000 means 1.085.
    r.Kurs = kurs;
    r.Bruttobetrag = brutto;
    // For euro vouchers fw is ignored and the gross is used for both amounts. A head in another
    // currency has to pass fw, otherwise its captured amount stays 0.
    r.FW_Betrag = waehrung == u"EUR"_s ? brutto : fw;
    r.BetragSkontofaehig = r.FW_Betrag;
    r.Steuerbetrag = steuer;
    r.UstSchluessel = ust;
    r.UStProz = proz;
    r.ZahlkondSchluessel = 1;
    r.Belegnummer = belegnummer;
    // The voucher number is a double; the cast prints it as a whole number, so 200001 gives
    // RE-200001. Two heads with one voucher number therefore get the same text unless the caller
    // replaces it.
    r.Fremdbelegnummer = u"RE-%1"_s.arg(qint64(belegnummer));
    r.Buchungstext = u"Wareneingang"_s;
    r.Zuordnungstext = u"Einkauf"_s;
    r.KTR_Ulx = u" "_s;
    r.Aenderungs_ID = u"ANN"_s;
    r.Freigabe_ID = u"BRN"_s;
    r.Aenderungsdatum = 20240513;
    return r;
}

// A split line: the other side of its head; the tax stored as the line carries it.
TRechnungRow zeile(const TRechnungRow &k, int gegenkonto, double brutto, double steuer, int ust,
                   double proz, double fw = 0)
{
    // The line starts as a full copy of the head, so status, company, account, dates and texts
    // come along as they are at this moment. Whatever the line should inherit has to be set on the
    // head before this call.
    TRechnungRow r = k;
    r.Gegenkonto = gegenkonto;
    r.Bruttobetrag = brutto;
    r.FW_Betrag = k.Waehrung == u"EUR"_s ? brutto : fw;
    r.BetragSkontofaehig = r.FW_Betrag;
    r.Steuerbetrag = steuer;
    r.UstSchluessel = ust;
    r.UStProz = proz;
    // Cost centre, cost unit and quantity are not inherited, even if the head has them. A line
    // that should carry them has to set them itself after this call.
    r.KST = 0;
    r.KTR = 0;
    r.Menge = 0;
    r.Mengeneinheit = QString();
    return r;
}

// Head and lines are copied into the voucher, which is why Lauf can go on to reuse one k and one z
// for the next voucher without changing those already appended.
TBeleg beleg(const TRechnungRow &k, const QList<TRechnungRow> &zeilen)
{
    TBeleg b;
    b.Kopf = k;
    b.Zeilen = zeilen;
    return b;
}

} // namespace

// Returns the vouchers of one run without running numbers; an unknown run gives an empty list.
// Within a voucher that has lines, the gross amounts of the lines add up to the head's gross with
// the sign turned, and so do the taxes.
QList<TBeleg> Lauf(int lauf)
{
    QList<TBeleg> belege;
    switch (lauf) {
    case 1: {
        // incoming invoice, single booking, quantity, cost centre
        TRechnungRow k = kopf(kKreditor, 4, -1190.00, 190.00, 1, 19, 200001);
        k.Gegenkonto = 3400;
        k.KST = 1000;
        k.Fremdbelegnummer = u"RE-2024-0815"_s;
        k.Zuordnungstext = u"Einkauf Müller"_s;
        k.Buchungstext = u"Stahlträger HEB 200"_s;
        k.Auftragsnummer = u"A-4711"_s;
        k.ZahlkondSchluessel = 3;
        TRechnungRow z = zeile(k, 3400, 1190.00, -190.00, 1, 19);
        z.KST = 1000;
        z.Menge = 10;
        z.Mengeneinheit = u"Stk"_s;
        belege.append(beleg(k, {z}));

        // credit note whose transfer was undone, branch 3, cost unit and centre
        k = kopf(kKreditor, 6, 107.00, -7.00, 2, 7, 200002);
        k.Status = u"2"_s;
        k.Gegenkonto = 3400;
        k.Filiale = 3;
        k.KST = 1100;
        k.KTR = 2001;
        k.Buchungstext = u"Gutschrift Rücksendung"_s;
        z = zeile(k, 3400, -107.00, 7.00, 2, 7);
        z.KST = 1100;
        z.KTR = 2001;
        z.Menge = 5;
        z.Mengeneinheit = u"kg"_s;
        belege.append(beleg(k, {z}));

        // dollar invoice split over three lines with two tax keys
        k = kopf(kKreditor, 4, -921.66, 140.81, 999, 0, 200003, u"USD"_s, -1000.00, 10850000);
        k.Buchungstext = u"Ersatzteile USA"_s;
        // The gross is in euro, the tax in dollars: 500.00 at 19 % contains 500 × 19 / 119 =
        // 79.83, while the gross is 500.00 / 1.085 = 460.83. Over the three lines this gives
        // 921.66 euro gross and 140.81 dollars tax, the head's amounts. As the lines mix tax keys,
        // the head has key 999 and 0 percent.
        TRechnungRow z1 = zeile(k, 3400, 460.83, -79.83, 1, 19, 500.00);
        z1.KST = 1000;
        TRechnungRow z2 = zeile(k, 4930, 276.50, -47.90, 1, 19, 300.00);
        z2.KST = 1000;
        z2.KTR = 2002;
        TRechnungRow z3 = zeile(k, 3400, 184.33, -13.08, 2, 7, 200.00);
        belege.append(beleg(k, {z1, z2, z3}));

        // outgoing invoice split over two lines of one tax key
        k = kopf(kDebitor, 3, 595.00, -95.00, 1, 19, 200004);
        k.Buchungstext = u"Brötchen Mai"_s;
        belege.append(beleg(
            k, {zeile(k, 8400, -357.00, 57.00, 1, 19), zeile(k, 8400, -238.00, 38.00, 1, 19)}));

        // the reversal of an incoming invoice (key stored as 96)
        k = kopf(kKreditor, 96, 238.00, -38.00, 1, 19, 200005);
        k.Gegenkonto = 4930;
        k.Herkunft = u"4711"_s;
        k.Buchungstext = u"Storno Büromaterial"_s;
        z = zeile(k, 4930, -238.00, 38.00, 1, 19);
        // Replaces the 4711 copied from the head, so that head and line of the reversal differ in
        // their origin.
        z.Herkunft = u"4712"_s;
        z.Menge = -2;
        z.Mengeneinheit = u"Stk"_s;
        belege.append(beleg(k, {z}));

        // outgoing invoice without goods value and without lines
        k = kopf(kDebitor, 3, 1190.00, -190.00, 1, 19, 200006);
        // Without lines the contra account stands on the head alone.
        k.Gegenkonto = 8400;
        k.OhneWarenwert = u"1"_s;
        k.Buchungstext = u"Anzahlung Einbau"_s;
        belege.append(beleg(k, {}));

        // a sundry creditor with its one-time address
        k = kopf(kDiverseKreditoren, 4, -476.00, 76.00, 1, 19, 200007);
        k.Gegenkonto = 4200;
        k.KST = 1200;
        k.Buchungstext = u"Reparatur Tor"_s;
        z = zeile(k, 4200, 476.00, -76.00, 1, 19);
        z.KST = 1200;
        TBeleg b = beleg(k, {z});
        b.MitAnschrift = true;
        // The values are assigned by position and have to stay in the member order of TAnschrift.
        // This address fills every field, bank details included; the next one leaves several empty
        // to cover the other branch in Insert.
        b.Anschrift = {u"Weiß & Söhne GmbH"_s,
                       u"Niederlassung Süd"_s,
                       u"Hauptstraße 12"_s,
                       u"89073"_s,
                       u"Ulm"_s,
                       u"D"_s,
                       u"WEISS"_s,
                       u"0731 12345"_s,
                       u"63050000"_s,
                       u"1234567"_s,
                       u"SOLADES1ULM"_s,
                       u"DE89630500000001234567"_s,
                       1};
        belege.append(b);

        // a sundry debtor, split over two tax keys, with its one-time address
        k = kopf(kDiverseDebitoren, 3, 226.00, -26.00, 999, 0, 200008);
        k.Buchungstext = u"Catering Sommerfest"_s;
        b = beleg(k, {zeile(k, 8400, -119.00, 19.00, 1, 19), zeile(k, 8300, -107.00, 7.00, 2, 7)});
        b.MitAnschrift = true;
        b.Anschrift = {u"Bäckerei Öztürk"_s,
                       QString(),
                       u"Lindenallee 3"_s,
                       u"80331"_s,
                       u"München"_s,
                       u"D"_s,
                       u"OEZTUERK"_s,
                       QString(),
                       QString(),
                       QString(),
                       QString(),
                       QString(),
                       0};
        belege.append(b);

        // Swedish crowns: rates per thousand
        k = kopf(kKreditor, 4, -104385.96, 1900.00, 1, 19, 200009, u"SEK"_s, -11900.00, 11400000);
        k.Gegenkonto = 3400;
        k.Buchungstext = u"Holz Göteborg"_s;
        belege.append(beleg(k, {zeile(k, 3400, 104385.96, -1900.00, 1, 19, 11900.00)}));

        // pounds: the company has no rate on the date yet (factor 1)
        k = kopf(kKreditor, 4, -595.00, 95.00, 1, 19, 200010, u"GBP"_s, -595.00);
        k.Gegenkonto = 3400;
        k.Buchungstext = u"Messestand London"_s;
        belege.append(beleg(k, {zeile(k, 3400, 595.00, -95.00, 1, 19, 595.00)}));

        // a payment without tax and without lines
        k = kopf(kKreditor, 8, 500.00, 0, 0, 0, 200011);
        k.Gegenkonto = 1200;
        k.Buchungstext = u"Zahlung Rechnung 200001"_s;
        belege.append(beleg(k, {}));

        // two split bookings of one voucher number: the order puts the first one's lines
        // after the second head (see Insert)
        k = kopf(kKreditor, 4, -357.00, 57.00, 1, 19, 200012);
        k.Buchungstext = u"Sammelrechnung Teil 1"_s;
        b = beleg(k,
                  {zeile(k, 3400, 238.00, -38.00, 1, 19), zeile(k, 4930, 119.00, -19.00, 1, 19)});
        // Insert pairs only direct neighbours with the same voucher number, so no other voucher
        // may be appended between this one and Teil 2.
        belege.append(b);
        k = kopf(kKreditor, 4, -107.00, 7.00, 2, 7, 200012);
        k.Buchungstext = u"Sammelrechnung Teil 2"_s;
        // the supplier's number of each part is its own (the transfer posts a number once)
        k.Fremdbelegnummer = u"RE-200012-2"_s;
        belege.append(beleg(k, {zeile(k, 3400, 107.00, -7.00, 2, 7)}));
        break;
    }
    case 2: {
        // cost types captured; every booking split; no assignment text
        TRechnungRow k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200020);
        k.Gegenkonto = 3400;
        k.KST = 1000;
        k.KTR = 2500;
        // The settings of this run switch on ZuordnungstextLeeren, so the voucher needs a text
        // that can be emptied.
        k.Zuordnungstext = u"Lager Süd"_s;
        TRechnungRow z = zeile(k, 3400, 119.00, -19.00, 1, 19);
        z.KST = 1000;
        z.KTR = 2500;
        z.Menge = 3;
        z.Mengeneinheit = u"Stk"_s;
        belege.append(beleg(k, {z}));
        k = kopf(kDebitor, 3, 119.00, -19.00, 1, 19, 200021);
        k.Gegenkonto = 8400;
        belege.append(beleg(k, {}));
        break;
    }
    case 3: {
        // the Ulx integration: its cost unit as delivery note, cost centres in its form
        TRechnungRow k = kopf(kKreditor, 4, -238.00, 38.00, 1, 19, 200030);
        k.Gegenkonto = 3400;
        k.KST = 12345;
        k.KTR_Ulx = u"ULX-4711"_s;
        TRechnungRow z = zeile(k, 3400, 238.00, -38.00, 1, 19);
        z.KST = 12345;
        z.KTR_Ulx = u"ULX-4711"_s;
        belege.append(beleg(k, {z}));
        k = kopf(kKreditor, 4, -357.00, 57.00, 1, 19, 200031);
        // This line keeps the cost centre 0 that zeile gave it and has only a KTR_Ulx; the second
        // line has both, so the two cases stand side by side in one voucher.
        TRechnungRow z1 = zeile(k, 3400, 238.00, -38.00, 1, 19);
        z1.KTR_Ulx = u"ULX-1"_s;
        TRechnungRow z2 = zeile(k, 4930, 119.00, -19.00, 1, 19);
        z2.KST = 23456;
        z2.KTR_Ulx = u"ULX-2"_s;
        belege.append(beleg(k, {z1, z2}));
        break;
    }
    case 4: {
        // cost objects carry their record kind in the last digit
        TRechnungRow k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200040);
        k.Gegenkonto = 3400;
        k.KST = 12345;
        k.KTR = 678;
        TRechnungRow z = zeile(k, 3400, 119.00, -19.00, 1, 19);
        z.KST = 12345;
        z.KTR = 678;
        belege.append(beleg(k, {z}));
        // the other voucher kinds: debit and credit entries, an outgoing credit note with
        // its quantity, an outgoing payment
        k = kopf(kDebitor, 1, 50.00, 0, 0, 0, 200041);
        k.Gegenkonto = 1200;
        k.Buchungstext = u"Sollbuchung Kasse"_s;
        belege.append(beleg(k, {}));
        k = kopf(kKreditor, 2, -50.00, 0, 0, 0, 200042);
        k.Gegenkonto = 1200;
        k.Buchungstext = u"Habenbuchung Kasse"_s;
        belege.append(beleg(k, {}));
        k = kopf(kDebitor, 5, -119.00, 19.00, 1, 19, 200043);
        k.Gegenkonto = 8400;
        k.Buchungstext = u"Gutschrift Reklamation"_s;
        z = zeile(k, 8400, 119.00, -19.00, 1, 19);
        z.Menge = 4;
        z.Mengeneinheit = u"Stk"_s;
        belege.append(beleg(k, {z}));
        k = kopf(kDebitor, 7, -500.00, 0, 0, 0, 200044);
        k.Gegenkonto = 1200;
        k.Buchungstext = u"Rückzahlung Guthaben"_s;
        belege.append(beleg(k, {}));
        break;
    }
    default:
        break;
    }
    return belege;
}

// Vouchers that differ from those of the runs in one respect each: head status 0, status 3,
// another company, or a line whose status disagrees with its head. Their numbers from 200090 on do
// not occur in Lauf.
QList<TBeleg> Fremde()
{
    QList<TBeleg> belege;
    TRechnungRow k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200090);
    k.Status = u"0"_s;
    k.Gegenkonto = 3400;
    belege.append(beleg(k, {zeile(k, 3400, 119.00, -19.00, 1, 19)}));
    k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200091);
    k.Status = u"3"_s;
    k.Gegenkonto = 3400;
    belege.append(beleg(k, {zeile(k, 3400, 119.00, -19.00, 1, 19)}));
    k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200092);
    // Set before zeile copies the head, so the line belongs to company 3 as well.
    k.Firmennummer = 3;
    k.Gegenkonto = 3400;
    belege.append(beleg(k, {zeile(k, 3400, 119.00, -19.00, 1, 19)}));
    // only the line was marked checked (damaged data): no stray posting of it
    k = kopf(kKreditor, 4, -119.00, 19.00, 1, 19, 200093);
    k.Status = u"0"_s;
    TRechnungRow z = zeile(k, 3400, 119.00, -19.00, 1, 19);
    // Has to come after zeile, which copied the head's 0. Insert leaves a differing line status
    // alone only under a head with status 0, so this 1 reaches the database.
    z.Status = u"1"_s;
    belege.append(beleg(k, {z}));
    return belege;
}

// The caller owns the entry. KOAeingabe is on in run 2 only, and from run 3 on KOREStammFirma is
// -1 instead of the company's own number.
std::unique_ptr<TFirmenListItem> Firmeneintrag(int lauf)
{
    auto f = std::make_unique<TFirmenListItem>();
    f->Firmennummer = Firma;
    f->Hauswaehrung = u"EUR"_s;
    f->KORE = true;
    f->KORESatzart = false;
    f->KOREStammFirma = lauf >= 3 ? -1 : Firma;
    f->KOAeingabe = lauf == 2;
    return f;
}

// Runs 1 and 4 leave all three switches off; run 2 turns on the first two, run 3 only the Ulx
// integration.
TUebergabeEinstellungen Einstellungen(int lauf)
{
    TUebergabeEinstellungen e;
    e.ZuordnungstextLeeren = lauf == 2;
    e.ImmerDivSab = lauf == 2;
    e.UlxIntegration = lauf == 3;
    return e;
}

void Vorbereiten(TDatabase &db, const SuiteDb::TSuiteDatabase &builder)
{
    // Table names depend on the kind of data source, so deleting and inserting have to use the
    // same one.
    const TDatasourceType kind = CurrentDatasourceType();
    for (const QString &table :
         {u"LMRechnungen"_s, u"LMBemerkungen"_s, u"KRAnschrift"_s, u"Waehrungskurs"_s})
        db.Execute(u"DELETE FROM "_s + builder.Table(table).Name(kind));

    // A copy of the table definition: clearing its rows means that only the rates below are
    // inserted, while the builder stays as it is.
    SuiteDb::TTable rates = builder.Table(u"Waehrungskurs"_s);
    rates.Rows.clear();
    // Rates are whole numbers with a separate count of decimals: 10850 with 4 decimals is 1.0850,
    // the rate of the dollar invoice in run 1. The pound starts only in 2025, which leaves the
    // pound invoice of May 2024 without a rate.
    const struct
    {
        int nummer;
        const char16_t *iso;
        QDate from;
        int brief, geld, mittel, decimals, einheit;
    } kurse[] = {
        {1, u"EUR", QDate(2002, 1, 1), 1, 1, 1, 0, 1},
        {2, u"USD", QDate(2024, 1, 1), 10950, 10850, 10900, 4, 1},
        {2, u"USD", QDate(2024, 6, 1), 11950, 11850, 11900, 4, 1},
        {5, u"GBP", QDate(2025, 1, 1), 8600, 8500, 8550, 4, 1},
        {6, u"SEK", QDate(2024, 2, 1), 1150000, 1140000, 1145000, 4, 3},
    };
    for (const auto &r : kurse) {
        // Dates are stored as 99999999 minus yyyymmdd, so a later date gives a smaller number:
        // 2024-01-01 becomes 79759898 and 2024-06-01 becomes 79759398. In ascending order the
        // newest rate comes first.
        const int stored = 99999999 - (r.from.year() * 10000 + r.from.month() * 100 + r.from.day());
        rates.Row({{u"Firmennummer"_s, Firma},
                   {u"Waehrungsnummer"_s, r.nummer},
                   {u"Waehrungs_ISO_Bez"_s, QString::fromUtf16(r.iso)},
                   {u"Basis_Waehrung"_s, 0},
                   {u"Gueltig_ab_Dat_umg"_s, stored},
                   {u"Briefkurs_neu"_s, r.brief},
                   {u"Anz_Nachk_B_Kurs"_s, r.decimals},
                   {u"Geldkurs_neu"_s, r.geld},
                   {u"Anz_Nachk_G_Kurs"_s, r.decimals},
                   {u"Mittelkurs_neu"_s, r.mittel},
                   {u"Anz_Nachk_M_Kurs"_s, r.decimals},
                   {u"Waehrungseinheit"_s, r.einheit}});
    }
    builder.InsertRows(db, kind, rates);

    // the keys the invoices of the runs carry, beside the company's own (among them 3,
    // "steuerfrei"): a transfer stops at a line whose key the company's tax table lacks
    SuiteDb::TTable keys = builder.Table(u"Steuersatz"_s);
    // Only the rows of the copy are dropped. The tax table itself is not emptied above, so these
    // keys join the rows it already holds.
    keys.Rows.clear();
    const struct
    {
        int key;
        double percent;
        const char16_t *text, *kind;
    } steuer[] = {{2, 7, u"Vorsteuer 7 %", u"0"},
                  {4, 19, u"Vorsteuer 19 % nicht abzugsfähig", u"2"},
                  {5, 19, u"Reverse Charge i.H.", u"1"}};
    // The back-calculation factor takes the tax out of a gross amount: 19 / 119 times 119.00 is
    // 19.00, whereas 19 percent of the gross would be too much.
    for (const auto &k : steuer) {
        keys.Row({{u"Firmennummer"_s, Firma},
                  {u"Steuersatznummer"_s, k.key},
                  {u"Gueltig_ab_Dat_umg"_s, 99999999 - 20070101},
                  {u"Steuerprozentsatz"_s, k.percent},
                  {u"Bezeichnung"_s, QString::fromUtf16(k.text)},
                  {u"Rueckrech_Faktor"_s, k.percent / (100 + k.percent)},
                  {u"Steuerart"_s, QString::fromUtf16(k.kind)},
                  {u"Entgelt_Proz"_s, 100},
                  {u"Altteilsteuer_SZ"_s, u"0"_s},
                  {u"Sperrdatum"_s, QDate()},
                  {u"Sperr_KZ"_s, u"0"_s}});
    }
    builder.InsertRows(db, kind, keys);
}

void KontenlistenFuellen()
{
    // Hands each new item over to the list and then marks the list as completely read. Nothing is
    // removed first, so a call adds to whatever the shared caches already hold.
    const auto add = [](TKontenList &list, int konto, int satzart, int kontenart,
                        const QString &name) {
        auto item = std::make_unique<TKontenListItem>();
        item->Firmennummer = Firma;
        item->Kontonummer = konto;
        item->Satzart = quint16(satzart);
        item->Kontenart = quint16(kontenart);
        item->Bezeichnung = name;
        list.Add(std::move(item));
        list.SetReadStatus(TKontenReadStatus::Complete);
    };
    // Kontenart 2 sets the two sundry accounts apart from the ordinary ones with 0; their vouchers
    // are the ones with a one-time address.
    add(KreditorenCache(), kKreditor, 2, 0, u"Schröder Baustoffe"_s);
    add(KreditorenCache(), kDiverseKreditoren, 2, 2, u"Diverse Kreditoren"_s);
    add(DebitorenCache(), kDebitor, 1, 0, u"Bäckerei Huber"_s);
    add(DebitorenCache(), kDiverseDebitoren, 1, 2, u"Diverse Debitoren"_s);
    // These are all the contra accounts used in Lauf and Fremde; a voucher with a new one needs it
    // added here too.
    for (int konto : {1200, 3400, 4200, 4930, 8300, 8400})
        add(SachkontenCache(), konto, 0, 3, QString::number(konto));
}

// Writes the running numbers, head references and line statuses back into belege, which is why the
// list is not const. The result holds one head number per voucher in the order of belege.
QList<int> Insert(TDatabase &db, QList<TBeleg> &belege)
{
    // The next number is fetched once and then counted up here, so nothing else may add rows while
    // this runs.
    int next = GetNextLfdNr(db);
    TQuery q(&db);
    QList<int> heads;
    const auto insertHead = [&](TBeleg &b) {
        b.Kopf.LfdNr = next++;
        // 0 marks a row as a head; lines carry the running number of their head instead. A head
        // therefore has to be numbered before its lines are written.
        b.Kopf.KopfsatzLfdNr = 0;
        InsertRechnungRow(q, b.Kopf);
        heads.append(b.Kopf.LfdNr);
    };
    const auto insertLines = [&](TBeleg &b) {
        for (TRechnungRow &z : b.Zeilen) {
            z.LfdNr = next++;
            z.KopfsatzLfdNr = b.Kopf.LfdNr;
            // a line is checked with its head, except where a test wants it otherwise
            if (b.Kopf.Status != u"0"_s || z.Status == b.Kopf.Status)
                z.Status = b.Kopf.Status;
            InsertRechnungRow(q, z);
        }
    };
    for (qsizetype i = 0; i < belege.size(); ++i) {
        TBeleg &b = belege[i];
        // two heads of one voucher number before their lines
        const bool parted =
            i + 1 < belege.size() && belege[i + 1].Kopf.Belegnummer == b.Kopf.Belegnummer;
        // With a first free number n, the two parts of voucher 200012 get heads n and n + 1, lines
        // n + 2 and n + 3 for part 1 and n + 4 for part 2. Only pairs are formed: a third voucher
        // with the same number would start afresh after these lines.
        if (parted) {
            insertHead(b);
            insertHead(belege[i + 1]);
            insertLines(b);
            insertLines(belege[i + 1]);
            // The neighbour is already written; without this step the loop would insert it a
            // second time.
            ++i;
        } else {
            insertHead(b);
            insertLines(b);
        }
    }
    // Addresses need the running numbers of their heads, so they follow in a pass of their own.
    for (const TBeleg &b : belege) {
        if (!b.MitAnschrift)
            continue;
        const TAnschrift &a = b.Anschrift;
        TQuery ins(&db);
        ins.SQL().Add(MapTableNames(
            u"INSERT INTO  KRAnschrift (LfdNr, Applikation, Firmennummer, Kasse, PersKto, "
            u"Belegnummer, Name_1, Name_2, Abteilung_Empfaeng, PLZ_Postfach, Postfach, Strasse, "
            u"Postleitzahl, Ort_1, Ort_2, Sprachen_SZ, Kurzanschrift, Telefaxnummer, Bank1_Land, "
            u"Bank1_Leitzahl, Bank1_Kontonummer, SWIFT_Adresse, Internat_Bank_Nr, Zust_Postamt, "
            u"Land, Region, Telefonnummer1, Telefonnummer2) VALUES (:LfdNr, 'R', :Firma, 0, "
            u":PersKto, :Beleg, :Name1, :Name2, ' ', ' ', ' ', :Strasse, :Plz, :Ort, ' ', "
            u":Sprache, :Kurz, ' ', :Land1, :Blz, :Konto, :Swift, :Iban, ' ', :Land, ' ', "
            u":Telefon, ' ')"_s));
        // An empty value is stored as a single blank, like the fixed ' ' columns in the statement.
        const auto text = [&ins](const char16_t *name, const QString &value) {
            ins.ParamByName(QString::fromUtf16(name)).SetAsString(value.isEmpty() ? u" "_s : value);
        };
        // The offset keeps the address's own number apart from that of its head: head 7 gets
        // address 5007.
        ins.ParamByName(u"LfdNr"_s).SetAsInteger(b.Kopf.LfdNr + 5000);
        ins.ParamByName(u"Firma"_s).SetAsInteger(b.Kopf.Firmennummer);
        ins.ParamByName(u"PersKto"_s).SetAsInteger(b.Kopf.KontoNr);
        // The Belegnummer column of the address takes the head's running number, not the voucher
        // number such as 200007; this is the link back to the head.
        ins.ParamByName(u"Beleg"_s).SetAsInteger(b.Kopf.LfdNr);
        ins.ParamByName(u"Sprache"_s).SetAsInteger(a.Sprache);
        text(u"Name1", a.Name1);
        text(u"Name2", a.Name2);
        text(u"Strasse", a.Strasse);
        text(u"Plz", a.Plz);
        text(u"Ort", a.Ort);
        text(u"Kurz", a.Kurz);
        // The bank country is written only together with a bank code, so an address without bank
        // details gets a blank here too.
        text(u"Land1", a.Blz.isEmpty() ? QString() : u"001"_s);
        text(u"Blz", a.Blz);
        text(u"Konto", a.Konto);
        text(u"Swift", a.Swift);
        text(u"Iban", a.Iban);
        text(u"Land", a.Land);
        text(u"Telefon", a.Telefon);
        ins.ExecSQL();
    }
    return heads;
}

} // namespace UebergabeDaten
