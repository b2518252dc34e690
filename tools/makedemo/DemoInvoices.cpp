#include "makedemo/DemoInvoices.h"

#include "invoicebook/InvoiceTable.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QDate>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace DemoClient {

namespace {

using SuiteDb::TTable;

// The currencies an invoice may be written in; it takes one its company holds with a rate
// at the voucher date, else the home currency.
struct TCurrency
{
    const char16_t *code;
    int weight;
};
const TCurrency kCurrencies[] = {
    {u"EUR", 80}, {u"USD", 8}, {u"CHF", 6}, {u"GBP", 4}, {u"JPY", 2},
};

struct TKind
{
    int key;
    bool incoming;
    int sign; // of the head's amount
    int weight;
};
const TKind kKinds[] = {
    {bsEingangsrechnung, true, -1, 55},
    {bsEingangsgutschrift, true, 1, 10},
    {bsAusgangsrechnung, false, 1, 25},
    {bsAusgangsgutschrift, false, -1, 10},
};

const int kStatusWeights[] = {34, 24, 6, 30, 6};

const char16_t *const kIncomingTexts[] = {
    u"Stahlträger HEA 200",
    u"Schweißdraht SG2 1,0 mm",
    u"Wartung Kran 1",
    u"Frachtkosten Spedition",
    u"Büromaterial",
    u"Strom Abschlag",
    u"Telefon und Internet",
    u"Miete Lagerhalle",
    u"Fremdleistung Montage",
    u"Schutzkleidung",
    u"Flachstahl S235",
    u"Schrauben und Dübel",
    u"Lackierung Fremdfirma",
    u"Gasflaschen Argon",
    u"Reparatur Biegemaschine",
    u"Software-Wartungsvertrag",
    u"Reisekosten Montage",
    u"Entsorgung Späne",
};
const char16_t *const kOutgoingTexts[] = {
    u"Treppengeländer Objekt Lindenweg",
    u"Montage Carport",
    u"Reparatur Hoftor",
    u"Balkongeländer verzinkt",
    u"Stahlkonstruktion Halle",
    u"Gitterroste",
    u"Vordach Edelstahl",
    u"Wartungsvertrag Tore",
    u"Zaunanlage 40 m",
};
const char16_t *const kRemarks[] = {
    u"Rückfrage beim Lieferanten wegen Mengenabweichung",
    u"Lieferschein fehlt noch, bei Lager nachfragen",
    u"Preis laut Angebot vom Vormonat prüfen",
    u"Skonto nur bei Zahlung bis Monatsende",
    u"Teillieferung – Restmenge folgt",
    u"Gutschrift für Transportschaden angefordert",
    u"Bitte mit Kostenstelle Fertigung abstimmen",
    u"Zahlung erst nach Abnahme durch Bauleitung",
};
const char16_t *const kUsers[] = {u"ADM", u"MEI", u"HUB", u"SUL"};

// The designations of kind 9 are the cost objects of a company without a cost-accounting
// master company (every company of the financial accounting).
constexpr int kArtKostenobjekt = 9;

// The output-tax key of an input-tax key's rate: 7 for the reduced rate (key 2), else 6.
int outputTaxKey(int inputKey)
{
    return inputKey == 2 ? 7 : 6;
}

int intDate(const QDate &d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

double cents(double v)
{
    return std::round(v * 100) / 100;
}

// A general-ledger account of the company as the invoice book reads it: what a line on it
// takes from it (the editor's proposals) and when it can be booked.
struct TDemoAccount
{
    int nr = 0;
    int kontenart = 0;           // 3 expense, 4 revenue
    int key = 0;                 // the tax key it prescribes; 0 none
    bool ohneUst = false;        // booked without tax
    bool kostenrechnung = false; // a line on it names a cost object
    int fixKST = 0;              // the cost centre it prescribes (number × 10 + kind); 0 none
    QString einheit;             // the unit of the quantity its lines capture; empty: none
    QDate lockFrom, lockTo;      // locked for booking (an open end: from then on)
    bool deleted = false;        // deleted, or marked for deletion

    // What the line editor lets a line book on it at the booking date: neither deleted nor
    // marked for deletion (that asks), nor locked.
    bool bookable(const QDate &buchDat) const
    {
        if (deleted)
            return false;
        if (!lockFrom.isValid() && !lockTo.isValid())
            return true;
        return !(lockFrom <= buchDat && (!lockTo.isValid() || lockTo >= buchDat));
    }
};

// The master data of one company that its invoices refer to.
struct TCompanyData
{
    QList<int> kreditoren, debitoren, zahlkond;
    QList<TDemoAccount> aufwand, erloese;
    // whether the company keeps cost accounting (its lines on accounts that ask for one
    // carry a cost centre), and its cost centres as the invoice book reads them
    bool kore = false;
    QList<int> kst;
    std::map<int, TZahlkondListItem> terms; // by number
    QStringList zuordnungen;
    int diverse = 0; // the sundry creditor, whose invoices carry a one-time address; 0 none
};

// The number of the demo's sundry creditor ("Diverse Kreditoren") of company 1.
constexpr int kDiverseKreditor = 200079999;

// The company's settings row (its settings are the same in every fiscal year).
QVariantMap settingsRow(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    for (const QVariantMap &r : builder.Table(u"Firmenstamm_FB"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() == firma)
            return r;
    }
    return {};
}

// The company's switch for the cross-company tables ("1": it reads those of company 0).
bool usesCrossCompany(const SuiteDb::TSuiteDatabase &builder, int firma, const QString &flag)
{
    return settingsRow(builder, firma).value(flag).toString() == u"1"_s;
}

// Whether the company keeps cost accounting: one of its integration switches is on.
bool keepsCostAccounting(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    const QVariantMap r = settingsRow(builder, firma);
    for (const QString &column : {u"KR_Integration_SZ"_s, u"Skt_an_KST_SZ"_s,
                                  u"KR_Fremd_Anwendung"_s, u"BA_Integration_SZ"_s}) {
        if (r.value(column).toInt() != 0)
            return true;
    }
    return false;
}

bool deletedRow(const QVariantMap &r)
{
    return r.value(u"Loeschdatum"_s).toDate().isValid() || r.value(u"LOESCHDATUM"_s).toInt() > 0;
}

// The payment terms the company's invoices can name, by number: its own, or those of
// company 0 when it uses the cross-company terms; deleted ones never.
std::map<int, TZahlkondListItem> usableTerms(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    const int source = usesCrossCompany(builder, firma, u"Uebergr_Zahl_Kond"_s) ? 0 : firma;
    std::map<int, TZahlkondListItem> terms;
    for (const QVariantMap &r : builder.Table(u"Zahlungskondition"_s).Rows) {
        const int key = r.value(u"Zahl_Kond_Nummer"_s).toInt();
        if (r.value(u"Firmennummer"_s).toInt() != source || deletedRow(r) || terms.count(key))
            continue;
        TZahlkondListItem &t = terms[key];
        t.Firmennummer = firma;
        t.Schluessel = key;
        t.Matchcode = r.value(u"Matchcode"_s).toString();
        t.Bezeichnung = r.value(u"Bezeichnung"_s).toString();
        t.Bezugsdatum = TBezugsdatum(quint8(r.value(u"Bezugsdatum_SZ"_s).toInt()));
        t.SkontoTage = qint16(r.value(u"Skonto1_Tage"_s).toInt());
        t.SkontoStichtag = r.value(u"Skonto1_Stichtag"_s).toFloat();
        t.SkontoProzent = r.value(u"Skonto1_Proz"_s).toFloat();
        t.Skonto2Tage = qint16(r.value(u"Skonto2_Tage"_s).toInt());
        t.Skonto2Stichtag = r.value(u"Skonto2_Stichtag"_s).toFloat();
        t.Skonto2Prozent = r.value(u"Skonto2_Proz"_s).toFloat();
        t.NettoTage = qint16(r.value(u"Netto_Faellig_Tage"_s).toInt());
        t.NettoStichtag = r.value(u"Netto_Stichtag"_s).toFloat();
    }
    return terms;
}

// The designations of kind 9, the cost objects of a company without a cost-accounting master
// company: the company's own, else those of company 0.
QList<QVariantMap> costObjectDesignations(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    QList<QVariantMap> own, shared;
    for (const QVariantMap &r : builder.Table(u"Bezeichnung_FB"_s).Rows) {
        if (r.value(u"Bezeichnungsart"_s).toInt() != kArtKostenobjekt)
            continue;
        const int f = r.value(u"Firmennummer"_s).toInt();
        if (f == firma)
            own << r;
        else if (f == 0)
            shared << r;
    }
    return own.isEmpty() ? shared : own;
}

TDemoAccount demoAccount(const QVariantMap &r)
{
    TDemoAccount a;
    a.nr = r.value(u"Sachkonto_NR"_s).toInt();
    a.kontenart = r.value(u"Kontenart"_s).toInt();
    a.key = r.value(u"Steuersatznummer"_s).toInt();
    const int gruppe = r.value(u"Kontengruppe_KZ"_s).toInt();
    a.ohneUst = gruppe >= 1 && gruppe <= 4;
    a.kostenrechnung = r.value(u"Kostenrechnung_SZ"_s).toInt() != 0;
    // read as the SQL schema composes it: the number, then the kind digit
    a.fixKST = r.value(u"Kst_Fix_Nr"_s).toInt() * 10 + r.value(u"KST_FIX_SA"_s).toInt();
    if (r.value(u"Mengen_SZ"_s).toInt() != 0)
        a.einheit = r.value(u"Mengen_KZ"_s).toString().trimmed();
    a.lockFrom = r.value(u"Sperrdat_von"_s).toDate();
    a.lockTo = r.value(u"Sperrdat_bis"_s).toDate();
    a.deleted = deletedRow(r);
    return a;
}

TCompanyData companyData(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    TCompanyData c;
    // the accounts that have a name: an address of their own with one, or a shared one
    QSet<qint64> named;
    for (const QVariantMap &r : builder.Table(u"ANKOM"_s).Rows) {
        if (!r.value(u"Name_1"_s).toString().trimmed().isEmpty())
            named.insert(qint64(r.value(u"Firmennummer"_s).toInt()) * 1000000000 +
                         r.value(u"PERSKTO_NR"_s).toInt());
    }
    for (const QVariantMap &r : builder.Table(u"Personenkonto"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() != firma)
            continue;
        const int konto = r.value(u"PERSKTO_NR"_s).toInt();
        const bool shared = r.value(u"Anschriftsverb_Art"_s).toInt() == 0;
        if (r.value(u"Kontenart"_s).toInt() == 2) {
            // a sundry account: its invoices are written with their own address
            c.diverse = r.value(u"PERSKTO_NR"_s).toInt();
            continue;
        }
        // deleted or blocked accounts take no new invoices
        if (r.value(u"Loeschdatum"_s).toDate().isValid() ||
            r.value(u"Buchensperrdat_von"_s).toDate().isValid() ||
            (!shared && !named.contains(qint64(firma) * 1000000000 + konto)))
            continue;
        (r.value(u"Perskto_SA"_s).toString() == u"2"_s ? c.kreditoren : c.debitoren) << konto;
    }
    // the company's own chart: the accounts of company 0 are not among its lists
    for (const QVariantMap &r : builder.Table(u"Sachkonto"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() != firma ||
            r.value(u"Sachkonto_SA"_s).toString() != u"0"_s)
            continue;
        const TDemoAccount a = demoAccount(r);
        if (a.deleted)
            continue;
        if (a.kontenart == 3)
            c.aufwand << a;
        else if (a.kontenart == 4)
            c.erloese << a;
    }
    c.kore = keepsCostAccounting(builder, firma);
    for (const QVariantMap &r : costObjectDesignations(builder, firma)) {
        // the cost centres: kind digit 1
        const int key = r.value(u"Schluessel"_s).toString().toInt();
        if (key % 10 == 1)
            c.kst << key;
    }
    c.terms = usableTerms(builder, firma);
    for (const auto &term : c.terms)
        c.zahlkond << term.first;
    for (const QVariantMap &r : builder.Table(u"Bezeichnung_FB"_s).Rows) {
        const int f = r.value(u"Firmennummer"_s).toInt();
        if ((f == firma || f == 0) && r.value(u"Bezeichnungsart"_s).toInt() == 11)
            c.zuordnungen << r.value(u"Bezeichnung"_s).toString().left(20);
    }
    if (c.kreditoren.isEmpty() || c.debitoren.isEmpty() || c.aufwand.isEmpty() ||
        c.erloese.isEmpty())
        throw Exception(u"Demo-Mandant: Firma %1 fehlen Personen- oder Sachkonten."_s.arg(firma));
    if (c.zahlkond.isEmpty())
        c.zahlkond << 0;
    return c;
}

// The payment term of the number (the built-in "sofort fällig" for 0 or one not listed).
TZahlkondListItem termOf(const TCompanyData &data, int key)
{
    const auto found = data.terms.find(key);
    return found != data.terms.end() ? found->second : TZahlkondListItem();
}

// The rate of the company's tax key at the date: the newest version valid then (company 0's
// keys when the company uses the cross-company ones).
double taxRate(const SuiteDb::TSuiteDatabase &builder, int firma, int key, const QDate &date)
{
    const int source = usesCrossCompany(builder, firma, u"Uebergr_Steuer_S"_s) ? 0 : firma;
    const int day = intDate(date);
    int newest = 0;
    double rate = 0;
    for (const QVariantMap &r : builder.Table(u"Steuersatz"_s).Rows) {
        const int from = 99999999 - r.value(u"Gueltig_ab_Dat_umg"_s).toInt();
        if (r.value(u"Firmennummer"_s).toInt() == source &&
            r.value(u"Steuersatznummer"_s).toInt() == key && from <= day && from > newest) {
            newest = from;
            rate = r.value(u"Steuerprozentsatz"_s).toDouble();
        }
    }
    return rate;
}

// The tax keys of outgoing invoices: an output-tax twin of the input-tax keys 1 and 2
// (Vorsteuer 19 % -> Umsatzsteuer 19 %, at the same rates over time), which the revenue
// accounts and the customers propose.
void addOutputTaxKeys(SuiteDb::TSuiteDatabase &builder)
{
    QList<QVariantMap> &taxKeys = builder.Table(u"Steuersatz"_s).Rows;
    QList<QVariantMap> output;
    for (const QVariantMap &r : std::as_const(taxKeys)) {
        const int key = r.value(u"Steuersatznummer"_s).toInt();
        if (r.value(u"Firmennummer"_s).toInt() != 0 || (key != 1 && key != 2))
            continue;
        QVariantMap twin = r;
        twin.insert(u"Steuersatznummer"_s, outputTaxKey(key));
        twin.insert(
            u"Bezeichnung"_s,
            r.value(u"Bezeichnung"_s).toString().replace(u"Vorsteuer"_s, u"Umsatzsteuer"_s));
        output << twin;
    }
    taxKeys << output;
    // revenue accounts and customers propose output tax
    for (QVariantMap &r : builder.Table(u"Sachkonto"_s).Rows) {
        const int key = r.value(u"Steuersatznummer"_s).toInt();
        if (r.value(u"Kontenart"_s).toInt() == 4 && key != 0)
            r.insert(u"Steuersatznummer"_s, outputTaxKey(key));
    }
    for (QVariantMap &r : builder.Table(u"Personenkonto"_s).Rows) {
        const int key = r.value(u"Steuersatznummer"_s).toInt();
        if (r.value(u"Perskto_SA"_s).toString() == u"1"_s && (key == 1 || key == 2))
            r.insert(u"Steuersatznummer"_s, outputTaxKey(key));
    }
}

// A personal account's fixed contra account names an account of its company's chart that its
// invoices can book on (an expense account for a creditor, a revenue account for a
// customer); one its chart lacks is dropped.
void keepBookableContraAccounts(SuiteDb::TSuiteDatabase &builder)
{
    QSet<qint64> bookable; // company, account kind, number
    const auto key = [](int firma, int kontenart, int nr) {
        return (qint64(firma) * 10 + kontenart) * 1000000000 + nr;
    };
    for (const QVariantMap &r : builder.Table(u"Sachkonto"_s).Rows) {
        if (!deletedRow(r) && r.value(u"Sachkonto_SA"_s).toString() == u"0"_s)
            bookable.insert(key(r.value(u"Firmennummer"_s).toInt(), r.value(u"Kontenart"_s).toInt(),
                                r.value(u"Sachkonto_NR"_s).toInt()));
    }
    for (QVariantMap &r : builder.Table(u"Personenkonto"_s).Rows) {
        const int fix = r.value(u"Fix_Sachkonto_NR"_s).toInt();
        const int kontenart = r.value(u"Perskto_SA"_s).toString() == u"2"_s ? 3 : 4;
        if (fix == 0 || bookable.contains(key(r.value(u"Firmennummer"_s).toInt(), kontenart, fix)))
            continue;
        r.remove(u"Fix_Sachkonto_NR"_s);
        r.insert(u"FIX_SACHKONTO_NR"_s, 202020202); // blanks in the suite files
    }
}

// The cost objects of a company's financial accounting that keeps cost accounting are the
// bookable ones of its cost accounting (neither statistical nor locked) that its cost-object
// fields take: cost centres, devices and orders, and cost units where the cost-unit field
// holds no value lines (the company captures no cost types). They are designations of kind 9
// whose key is the number followed by the record kind: the list the invoice book's
// cost-centre field, its picker and its checks read, and the form the transfer hands the
// cost objects on in. The seed's designations of kind 9 go; an account's fixed cost centre
// names one of the list.
void addCostObjectDesignations(SuiteDb::TSuiteDatabase &builder)
{
    SuiteDb::TTable &designations = builder.Table(u"Bezeichnung_FB"_s);
    designations.Rows.removeIf([](const QVariantMap &r) {
        return r.value(u"Bezeichnungsart"_s).toInt() == kArtKostenobjekt;
    });
    QSet<qint64> listed; // company, number × 10 + kind
    const auto listKey = [](int firma, int kst) { return qint64(firma) * 1000000000 + kst; };
    for (const QVariantMap &r : builder.Table(u"KST_KTR_GER_AUFTR"_s).Rows) {
        const int firma = r.value(u"Firmennummer"_s).toInt();
        const int kind = r.value(u"KST_KTR_Satzart"_s).toString().toInt();
        const bool costTypes =
            settingsRow(builder, firma).value(u"Eing_KORE_KOA_Nr"_s).toInt() != 0;
        if (!keepsCostAccounting(builder, firma) || (kind == 2 && costTypes) ||
            r.value(u"Bebuchbar_statist"_s).toString() == u"1"_s ||
            r.value(u"Sperrdatum"_s).toDate().isValid())
            continue;
        const int kst = r.value(u"KST_KTR_Nummer"_s).toInt() * 10 + kind;
        QStringList parts;
        for (const QString &column : {u"Bezeichnung_1"_s, u"Bezeichnung_2"_s, u"Bezeichnung_3"_s}) {
            const QString part = r.value(column).toString().trimmed();
            if (!part.isEmpty())
                parts << part;
        }
        const QString name = parts.join(u' ');
        designations.Row({{u"Firmennummer"_s, firma},
                          {u"Bezeichnungsart"_s, kArtKostenobjekt},
                          {u"Schluessel"_s, u"%1"_s.arg(kst, 15, 10, QLatin1Char('0'))},
                          {u"Matchcode"_s, r.value(u"KST_KTR_Matchcode"_s).toString()},
                          {u"Bezeichnung"_s, name.left(40)},
                          {u"Bezeichnung2"_s, name.mid(40, 40)}});
        listed.insert(listKey(firma, kst));
    }
    // Brenner's premises costs go to its administration
    const int verwaltung = 1000;
    for (QVariantMap &r : builder.Table(u"Sachkonto"_s).Rows) {
        const int firma = r.value(u"Firmennummer"_s).toInt();
        if (firma == 1 && r.value(u"Sachkonto_NR"_s).toInt() == 4200) {
            r.insert({{u"KST_FIX_NR"_s, verwaltung * 10 + 1},
                      {u"KST_FIX_SA"_s, u"1"_s},
                      {u"Kst_Fix_Nr"_s, verwaltung}});
        }
        const int fix = demoAccount(r).fixKST;
        if (fix != 0 &&
            (!keepsCostAccounting(builder, firma) || !listed.contains(listKey(firma, fix))))
            r.insert({{u"KST_FIX_NR"_s, 0}, {u"KST_FIX_SA"_s, u"0"_s}, {u"Kst_Fix_Nr"_s, 0}});
    }
}

// The company's row of the fiscal year the date lies in (its settings are the same in every
// year; the home currency is that year's).
QVariantMap companyRow(const SuiteDb::TSuiteDatabase &builder, int firma, const QDate &date)
{
    QVariantMap found;
    for (const QVariantMap &r : builder.Table(u"Firmenstamm_FB"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() != firma)
            continue;
        if (found.isEmpty() || r.value(u"Buchungsdatum_von"_s).toDate() <= date)
            found = r;
    }
    return found;
}

// The exchange rate the invoice book takes for an amount of the company in the currency at
// the date (the master data's rule): the currency's number in the company's list (company
// 0's when it shares the currencies), the newest rate valid at the date against the home
// currency, the company's own rates before company 0's; the middle rate for rate kind 1,
// else the bid rate for a creditor and the ask rate otherwise; per 100 or 1000 units for
// unit codes 2 and 3; the reciprocal for a home currency other than EUR. 0 when the company
// holds no such currency or no rate is valid then.
double masterRate(const SuiteDb::TSuiteDatabase &builder, int firma, int konto, const QString &code,
                  const QDate &date)
{
    const QVariantMap company = companyRow(builder, firma, date);
    const QString home = company.value(u"Hauswaehrung"_s).toString().trimmed();
    if (code == home)
        return 1;
    const QList<QVariantMap> &rates = builder.Table(u"Waehrungskurs"_s).Rows;
    const int source = company.value(u"Uebergr_Waehrungen"_s).toString() == u"1"_s ? 0 : firma;
    int nummer = 0;
    for (const QVariantMap &r : rates) {
        if (r.value(u"Firmennummer"_s).toInt() == source &&
            r.value(u"Basis_Waehrung"_s).toInt() == 0 &&
            r.value(u"Waehrungs_ISO_Bez"_s).toString().left(3) == code) {
            nummer = r.value(u"Waehrungsnummer"_s).toInt();
            break;
        }
    }
    if (nummer == 0)
        return 0;
    const int day = date.year() * 10000 + date.month() * 100 + date.day();
    const QVariantMap *best = nullptr;
    for (const QVariantMap &r : rates) {
        const int f = r.value(u"Firmennummer"_s).toInt();
        if ((f != firma && f != 0) || r.value(u"Waehrungsnummer"_s).toInt() != nummer ||
            r.value(u"Basis_Waehrung"_s).toInt() != 0)
            continue;
        const int from = 99999999 - r.value(u"Gueltig_ab_Dat_umg"_s).toInt();
        if (from > day)
            continue;
        const auto firmaOf = [](const QVariantMap *x) {
            return x->value(u"Firmennummer"_s).toInt();
        };
        const auto fromOf = [](const QVariantMap *x) {
            return 99999999 - x->value(u"Gueltig_ab_Dat_umg"_s).toInt();
        };
        if (!best || f > firmaOf(best) || (f == firmaOf(best) && from > fromOf(best)))
            best = &r;
    }
    if (!best)
        return 0;
    const auto stored = [best](const QString &rate, const QString &decimals) {
        return best->value(rate).toDouble() / std::pow(10.0, best->value(decimals).toInt());
    };
    double rate = 0;
    if (company.value(u"Kursvorgabe"_s).toInt() == 1)
        rate = stored(u"Mittelkurs_neu"_s, u"Anz_Nachk_M_Kurs"_s);
    else if (konto / 100000000 == 2)
        rate = stored(u"Geldkurs_neu"_s, u"Anz_Nachk_G_Kurs"_s);
    else
        rate = stored(u"Briefkurs_neu"_s, u"Anz_Nachk_B_Kurs"_s);
    const int unit = best->value(u"Waehrungseinheit"_s).toInt();
    if (unit == 2)
        rate /= 100;
    else if (unit == 3)
        rate /= 1000;
    if (rate == 0)
        return 0;
    return home == u"EUR"_s ? rate : 1 / rate;
}

class TGenerator
{
public:
    explicit TGenerator(quint32 seed) : m_random(seed) {}

    int below(int n) { return n <= 0 ? 0 : int(m_random() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QList<T> &list)
    {
        return list.at(below(int(list.size())));
    }
    template <typename T, size_t N> const T &weighted(const T (&items)[N])
    {
        int total = 0;
        for (const T &i : items)
            total += i.weight;
        int r = below(total);
        for (const T &i : items) {
            if (r < i.weight)
                return i;
            r -= i.weight;
        }
        return items[0];
    }
    int status()
    {
        int r = below(100);
        for (int s = 0; s < 5; ++s) {
            if (r < kStatusWeights[s])
                return s;
            r -= kStatusWeights[s];
        }
        return 0;
    }
    // Many small amounts, few large ones.
    double amount() { return cents(40 * std::exp(below(6000) / 1000.0) + below(100) / 100.0); }

private:
    std::mt19937 m_random;
};

// An account of the list that a line can book on at the booking date, and today: a copy of
// the invoice ("Kopieren") is dated today and books its lines on the same accounts.
const TDemoAccount &pickAccount(TGenerator &g, const QList<TDemoAccount> &accounts,
                                const QDate &buchDat, const QDate &today)
{
    QList<const TDemoAccount *> open;
    for (const TDemoAccount &a : accounts) {
        if (a.bookable(buchDat) && a.bookable(today))
            open << &a;
    }
    if (open.isEmpty())
        throw Exception(
            u"Demo-Mandant: kein buchbares Konto am %1."_s.arg(buchDat.toString(u"dd.MM.yyyy"_s)));
    return *g.pick(open);
}

} // namespace

QList<TDemoInvoiceCounts> DemoInvoiceCounts()
{
    return {{1, 320}, {2, 160}, {3, 100}};
}

void MakeDemoMasterData(SuiteDb::TSuiteDatabase &builder)
{
    // every company takes the cross-company tax keys, which are all valid; the keys of
    // single companies in the suite's seed are the damaged ones tests read
    for (QVariantMap &r : builder.Table(u"Firmenstamm_FB"_s).Rows)
        r.insert(u"Uebergr_Steuer_S"_s, u"1"_s);
    QList<QVariantMap> &taxKeys = builder.Table(u"Steuersatz"_s).Rows;
    taxKeys.erase(std::remove_if(
                      taxKeys.begin(), taxKeys.end(),
                      [](const QVariantMap &r) { return r.value(u"Firmennummer"_s).toInt() != 0; }),
                  taxKeys.end());
    // a company without payment terms of its own uses those of company 0
    QList<int> firmen;
    for (const QVariantMap &r : builder.Table(u"Firmenstamm_FB"_s).Rows) {
        if (!firmen.contains(r.value(u"Firmennummer"_s).toInt()))
            firmen << r.value(u"Firmennummer"_s).toInt();
    }
    for (int firma : firmen) {
        if (!usableTerms(builder, firma).empty())
            continue;
        for (QVariantMap &r : builder.Table(u"Firmenstamm_FB"_s).Rows) {
            if (r.value(u"Firmennummer"_s).toInt() == firma)
                r.insert(u"Uebergr_Zahl_Kond"_s, u"1"_s);
        }
    }
    // Brenner Metallbau captures its branch on every invoice: the demo gives it two, so
    // that its invoices can be saved (the seed's company keeps branches and has none)
    for (const auto &[key, name] :
         {std::pair{1, u"Werk Nord (Zentrale)"_s}, std::pair{2, u"Werk Süd"_s}}) {
        builder.Table(u"Bezeichnung_FB"_s)
            .Row({{u"Firmennummer"_s, 1},
                  {u"Bezeichnungsart"_s, 22}, // the branches
                  {u"Schluessel"_s, u"%1"_s.arg(key, 15, 10, QLatin1Char('0'))},
                  {u"Matchcode"_s, name.left(20).toUpper()},
                  {u"Bezeichnung"_s, name}});
    }
    // the demo's open items follow its own invoices
    builder.Table(u"Offene_Posten"_s).Rows.clear();
    // Brenner's sundry creditor, made from its first creditor with an address of its own
    QList<QVariantMap> &personen = builder.Table(u"Personenkonto"_s).Rows;
    for (const QVariantMap &r : std::as_const(personen)) {
        if (r.value(u"Firmennummer"_s).toInt() != 1 || r.value(u"Perskto_SA"_s) != u"2"_s ||
            r.value(u"Anschriftsverb_Art"_s).toInt() != 1 ||
            r.value(u"Loeschdatum"_s).toDate().isValid() ||
            r.value(u"Buchensperrdat_von"_s).toDate().isValid())
            continue;
        const int source = r.value(u"PERSKTO_NR"_s).toInt();
        QVariantMap account = r;
        account.insert({{u"PERSKTO_NR"_s, kDiverseKreditor},
                        {u"Perskto_NR"_s, kDiverseKreditor % 100000000},
                        {u"Matchcode"_s, u"DIVERSE"_s},
                        {u"Kontenart"_s, 2},
                        {u"Steuersatznummer"_s, 0},
                        {u"FIX_SACHKONTO_NR"_s, 202020202}});
        account.remove(u"Fix_Sachkonto_NR"_s);
        personen << account;
        // its name, in the own-address table of the suite files and the SQL schema's
        // address table (keyed by company, kind and number)
        for (const QString &table : {u"ANKOM"_s, u"Anschrift"_s}) {
            QList<QVariantMap> &rows = builder.Table(table).Rows;
            for (const QVariantMap &a : std::as_const(rows)) {
                const QString key = a.value(u"Anschriften_SL"_s).toString();
                const bool own = table == u"ANKOM"_s
                                     ? a.value(u"Firmennummer"_s).toInt() == 1 &&
                                           a.value(u"PERSKTO_NR"_s).toInt() == source
                                     : key.startsWith(u"00122"_s) &&
                                           key.endsWith(u"%1"_s.arg(source % 100000000, 8, 10,
                                                                    QLatin1Char('0')));
                if (!own)
                    continue;
                QVariantMap address = a;
                address.insert(
                    {{u"Name_1"_s, u"Diverse Kreditoren"_s}, {u"Kurzanschrift"_s, u"Diverse"_s}});
                if (table == u"ANKOM"_s)
                    address.insert(u"PERSKTO_NR"_s, kDiverseKreditor);
                else
                    address.insert(
                        u"Anschriften_SL"_s,
                        key.left(key.size() - 8) +
                            u"%1"_s.arg(kDiverseKreditor % 100000000, 8, 10, QLatin1Char('0')));
                rows << address;
                break;
            }
        }
        break;
    }
    // rates reach back over the demo's invoices: the seed's first rate of each currency also
    // from 2020 on (Brenner shares company 0's currencies, Hofmann keeps its own, Schäfer
    // holds none and writes its invoices in euro)
    QList<QVariantMap> &rates = builder.Table(u"Waehrungskurs"_s).Rows;
    const int from2020 = 99999999 - 20200101;
    QList<QVariantMap> earlier;
    for (const QVariantMap &r : rates) {
        if (r.value(u"Basis_Waehrung"_s).toInt() != 0 || r.value(u"Waehrungsnummer"_s).toInt() == 1)
            continue;
        const bool seen = std::any_of(earlier.begin(), earlier.end(), [&](const QVariantMap &e) {
            return e.value(u"Firmennummer"_s) == r.value(u"Firmennummer"_s) &&
                   e.value(u"Waehrungsnummer"_s) == r.value(u"Waehrungsnummer"_s);
        });
        if (seen)
            continue;
        // the oldest row of the currency comes first in the seed
        QVariantMap e = r;
        e.insert(u"Gueltig_ab_Dat_umg"_s, from2020);
        earlier << e;
    }
    rates << earlier;

    // the proposals of the accounts name keys, accounts and cost centres the company has
    addOutputTaxKeys(builder);
    keepBookableContraAccounts(builder);
    addCostObjectDesignations(builder);
}

namespace {

// The demo's rows of the four tables, which take the place of the fixture's invoices (the
// booking templates stay), remarks, open items and one-time addresses of the invoice book.
struct TDemoRows
{
    TTable invoices, remarks, openItems, addresses;
};

TDemoRows demoRows(const SuiteDb::TSuiteDatabase &builder, const QList<TDemoInvoiceCounts> &counts)
{
    TTable invoices = builder.Table(u"LMRechnungen"_s);
    TTable remarks = builder.Table(u"LMBemerkungen"_s);
    TTable openItems = builder.Table(u"Offene_Posten"_s);
    TTable addresses = builder.Table(u"KRAnschrift"_s);
    // running numbers continue after the fixture's
    int lfdNr = 0;
    for (const QVariantMap &r : invoices.Rows)
        lfdNr = std::max(lfdNr, r.value(u"LfdNr"_s).toInt());
    int addressNr = 0;
    for (const QVariantMap &r : addresses.Rows)
        addressNr = std::max(addressNr, r.value(u"LfdNr"_s).toInt());
    invoices.Rows.clear();
    remarks.Rows.clear();
    openItems.Rows.clear();
    addresses.Rows.clear();

    // the day the demo is made, unless the builder has a day of its own
    const QDate today = builder.Seed().Today > 0 ? ToQDate(builder.Seed().Today) : ToQDate(Date());
    int transfer = 500;
    for (const TDemoInvoiceCounts &count : counts) {
        const int firma = count.Firma;
        const TCompanyData data = companyData(builder, firma);
        TGenerator g(quint32(4242 + firma));
        for (int i = 0; i < count.Count; ++i) {
            const TKind &k = g.weighted(kKinds);
            const int status = g.status();
            const TCurrency &wanted = g.weighted(kCurrencies);
            const QDate belegDat = today.addDays(-g.below(420));
            int konto = k.incoming ? g.pick(data.kreditoren) : g.pick(data.debitoren);
            // every 25th incoming invoice comes from a supplier without an account of its
            // own: booked on the sundry creditor with its address for this voucher
            const bool divers = k.incoming && data.diverse != 0 && i % 25 == 7;
            if (divers)
                konto = data.diverse;
            // a currency the company holds with a rate at the voucher date, else its own
            QString currency = QString::fromUtf16(wanted.code);
            double kurs = masterRate(builder, firma, konto, currency, belegDat);
            if (kurs <= 0) {
                currency = companyRow(builder, firma, belegDat)
                               .value(u"Hauswaehrung"_s)
                               .toString()
                               .trimmed();
                kurs = 1;
            }
            const double fw = k.sign * g.amount();
            const double brutto = BruttoAusFW(fw, kurs);
            const int head = ++lfdNr;
            const QString assignment =
                !data.zuordnungen.isEmpty() && g.chance(80) ? g.pick(data.zuordnungen) : u" "_s;
            const QString text = QString::fromUtf16(
                k.incoming ? kIncomingTexts[g.below(int(std::size(kIncomingTexts)))]
                           : kOutgoingTexts[g.below(int(std::size(kOutgoingTexts)))]);
            const double belegnummer = 300000 + firma * 10000 + i;
            // the supplier's numbers differ within the company (the save checks that)
            const QString fremd =
                k.incoming ? u"RE-%1-%2"_s.arg(belegDat.year()).arg(10000 + 7 * i + g.below(7))
                           : u"AR-%1"_s.arg(int(belegnummer));
            const QString user = QString::fromUtf16(kUsers[g.below(4)]);
            const QDate buchDat = belegDat.addDays(1 + g.below(4));
            const QString auftrag = k.incoming ? u" "_s : u"A-%1"_s.arg(2000 + g.below(800));
            const QString freigabe = status >= 1 ? QString::fromUtf16(kUsers[g.below(4)]) : u" "_s;
            // due as its payment term says, from the voucher date (the value date is the same)
            const int zahlkond = g.pick(data.zahlkond);
            const TZahlkondListItem term = termOf(data, zahlkond);
            const QDate faellig =
                ToQDate(term.NettoFaellig(FromQDate(belegDat), FromQDate(belegDat)));
            QVariantMap row{
                {u"LfdNr"_s, head},
                {u"Firmennummer"_s, firma},
                {u"KontoNr"_s, konto},
                {u"BelegDat"_s, intDate(belegDat)},
                {u"FaelligDat"_s, intDate(faellig)},
                {u"BuchDat"_s, intDate(buchDat)},
                {u"Valutadatum"_s, intDate(belegDat)},
                // company 1 books on its two branches in turn, the others keep none
                {u"Filiale"_s, firma == 1 ? 1 + i % 2 : 0},
                {u"Kursdatum"_s, intDate(belegDat)},
                {u"Buchungsperiode"_s, belegDat.year() * 100 + belegDat.month()},
                {u"Buchungsschluessel"_s, k.key},
                {u"Status"_s, QString::number(status)},
                {u"IsDM"_s, u" "_s},
                {u"Herkunft"_s, u"0"_s},
                {u"KTR_Ulx"_s, u" "_s},
                {u"Mengeneinheit"_s, u" "_s},
                {u"Auftragsnummer"_s, auftrag},
                {u"OhneWarenwert"_s, u"0"_s},
                {u"HatBemerkung"_s, u"0"_s},
                {u"Aenderungs_ID"_s, user},
                {u"Freigabe_ID"_s, freigabe},
                {u"Fremdbelegnummer"_s, fremd},
                {u"Zuordnungstext"_s, assignment},
                {u"Buchungstext"_s, text},
                {u"Belegnummer"_s, belegnummer},
                {u"Waehrung"_s, currency},
                {u"Kurs"_s, KursToInt(kurs)},
                {u"FW_Betrag"_s, fw},
                {u"Bruttobetrag"_s, brutto},
                // a term without a discount has no discountable amount (the editor empties it)
                {u"BetragSkontofaehig"_s, term.SkontoProzent != 0 ? fw : 0.0},
                {u"ZahlkondSchluessel"_s, zahlkond},
                {u"Aenderungsdatum"_s, intDate(belegDat.addDays(2))},
            };
            if (status >= 3) {
                row.insert(u"UebergabeNr"_s, transfer + i / 12);
                row.insert(u"UebergabeDat"_s, intDate(std::min(today, belegDat.addDays(12))));
            }
            if (g.chance(15)) {
                row.insert(u"HatBemerkung"_s, u"1"_s);
                remarks.Row({{u"LfdNr"_s, head},
                             {u"Bemerkung"_s,
                              QString::fromUtf16(kRemarks[g.below(int(std::size(kRemarks)))])}});
            }

            // split lines: the other side, tax of the opposite sign; each line as the line
            // editor leaves it on its account: the account's tax key (none on an account
            // booked without tax), its fixed cost centre, a cost centre where the account
            // asks for one in a company with cost accounting, a quantity in the account's
            // unit where it captures one
            const int lines = 1 + g.below(3);
            double rest = -fw;
            double taxSum = 0;
            QList<QVariantMap> lineRows;
            for (int l = 0; l < lines; ++l) {
                const double lineFw = l == lines - 1 ? cents(rest) : cents(-fw / lines);
                rest -= lineFw;
                const bool reduced = !g.chance(85);
                const TDemoAccount &account =
                    pickAccount(g, k.incoming ? data.aufwand : data.erloese, buchDat, today);
                int taxKey = account.key;
                if (account.ohneUst)
                    taxKey = 0;
                else if (taxKey == 0)
                    taxKey = k.incoming ? (reduced ? 2 : 1) : outputTaxKey(reduced ? 2 : 1);
                const double rate = taxKey != 0 ? taxRate(builder, firma, taxKey, belegDat) : 0;
                const double tax = cents(std::fabs(lineFw) * rate / (100 + rate));
                const double lineTax = lineFw > 0 ? -tax : tax;
                taxSum += lineTax;
                int kst = 0;
                if (data.kore && account.kostenrechnung) {
                    kst = account.fixKST;
                    if (kst == 0 && !data.kst.isEmpty())
                        kst = g.pick(data.kst);
                }
                const bool menge = !account.einheit.isEmpty();
                QVariantMap line = row;
                line.insert({{u"LfdNr"_s, ++lfdNr},
                             {u"KopfsatzLfdNr"_s, head},
                             {u"Gegenkonto"_s, account.nr},
                             {u"KST"_s, kst},
                             {u"UstSchluessel"_s, taxKey},
                             {u"UStProz"_s, rate},
                             {u"FW_Betrag"_s, lineFw},
                             {u"Bruttobetrag"_s, BruttoAusFW(lineFw, kurs)},
                             {u"Steuerbetrag"_s, lineTax},
                             {u"HatBemerkung"_s, u"0"_s},
                             {u"Menge"_s, menge ? double(1 + g.below(40)) : 0.0},
                             {u"Mengeneinheit"_s, menge ? account.einheit : u" "_s}});
                lineRows << line;
            }
            // the head holds what its lines have in common, as the editor's save gives it
            const auto common = [&lineRows](const QString &column) {
                const QVariant first = lineRows.first().value(column);
                for (const QVariantMap &line : lineRows) {
                    if (line.value(column) != first)
                        return QVariant();
                }
                return first;
            };
            // one key on every line (a stored key 0, none, too), else the several-keys marker
            const QVariant headKey = common(u"UstSchluessel"_s);
            double menge = 0;
            for (const QVariantMap &line : lineRows)
                menge += line.value(u"Menge"_s).toDouble();
            const QVariant einheit = common(u"Mengeneinheit"_s);
            row.insert(
                {{u"UstSchluessel"_s, headKey.isValid() ? headKey.toInt() : 999},
                 {u"UStProz"_s, headKey.isValid() ? lineRows.first().value(u"UStProz"_s) : 0.0},
                 {u"Steuerbetrag"_s, cents(-taxSum)},
                 {u"Gegenkonto"_s, common(u"Gegenkonto"_s).toInt()},
                 {u"KST"_s, common(u"KST"_s).toInt()},
                 {u"Menge"_s, einheit.isValid() ? menge : 0.0},
                 {u"Mengeneinheit"_s, einheit.isValid() ? einheit.toString() : u"div"_s}});
            invoices.Row(row);
            for (const QVariantMap &line : lineRows)
                invoices.Row(line);
            if (divers) {
                addresses.Row({{u"LfdNr"_s, ++addressNr},
                               {u"Applikation"_s, u"R"_s},
                               {u"Firmennummer"_s, firma},
                               {u"Kasse"_s, 0},
                               {u"PersKto"_s, konto},
                               {u"Belegnummer"_s, head},
                               {u"Name_1"_s, u"Metallhandel Özdemir"_s},
                               {u"Name_2"_s, u"Inh. Ayşe Özdemir"_s},
                               {u"Abteilung_Empfaeng"_s, u" "_s},
                               {u"PLZ_Postfach"_s, u" "_s},
                               {u"Postfach"_s, u" "_s},
                               {u"Strasse"_s, u"Gießereistraße %1"_s.arg(1 + i % 40)},
                               {u"Postleitzahl"_s, u"90431"_s},
                               {u"Ort_1"_s, u"Nürnberg"_s},
                               {u"Ort_2"_s, u" "_s},
                               {u"Sprachen_SZ"_s, 0},
                               {u"Kurzanschrift"_s, u"OEZDEMIR"_s},
                               {u"Telefaxnummer"_s, u" "_s},
                               {u"Bank1_Land"_s, u"001"_s},
                               {u"Bank1_Leitzahl"_s, u"76050101"_s},
                               {u"Bank1_Kontonummer"_s, u"%1"_s.arg(4000000 + i)},
                               {u"SWIFT_Adresse"_s, u"SSKNDE77XXX"_s},
                               {u"Internat_Bank_Nr"_s, u"DE06760501010004%1"_s.arg(100000 + i)},
                               {u"Zust_Postamt"_s, u" "_s},
                               {u"Land"_s, u"D"_s},
                               {u"Region"_s, u" "_s},
                               {u"Telefonnummer1"_s, u"0911 %1"_s.arg(400000 + i)},
                               {u"Telefonnummer2"_s, u" "_s}});
            }

            // a reversed invoice has its negated copy, still to be transferred
            if (status == 4) {
                const int copyKey = g.chance(50) ? -k.key : 100 - k.key;
                for (const QVariantMap &r : ReversalRows(row, lineRows, copyKey, lfdNr))
                    invoices.Row(r);
            }

            // a transferred invoice not paid yet is an open item of the accounting
            if (status == 3 && assignment != u" "_s && g.chance(70)) {
                const bool locked = g.chance(15);
                const QDate skonto =
                    ToQDate(term.SkontoFaellig(FromQDate(belegDat), FromQDate(belegDat)));
                openItems.Row({
                    {u"Firmennummer"_s, firma},
                    {u"Satzart"_s, 10},
                    {u"KONTO_NR"_s, konto},
                    {u"Konto_SA"_s, QString::number(konto / 100000000)},
                    {u"Konto_NR"_s, konto % 100000000},
                    {u"Belegnummer"_s, belegnummer},
                    {u"Belegdatum"_s, belegDat},
                    {u"Faellig_Datum"_s, faellig},
                    {u"EW_Betrag"_s, brutto},
                    {u"FW_Betrag"_s, fw},
                    {u"Buchungstext"_s, text.left(40)},
                    {u"Zuordnung"_s, assignment},
                    {u"BS_Bezeichnung"_s, Belegart(k.key)},
                    {u"Eroeffnungsdatum"_s, belegDat.addDays(12)},
                    {u"Waehrungs_ISO_Bez"_s, currency},
                    {u"Steuerprozentsatz"_s, row.value(u"UStProz"_s)},
                    {u"Text_Fremdbeleg_Nr"_s, fremd},
                    {u"Netto_Faelligdatum"_s, faellig},
                    {u"Skto1_Faelligdatum"_s, skonto},
                    {u"Skonto1_Betrag"_s, cents(brutto * term.SkontoProzent / 100)},
                    {u"Unter_Belegnummer"_s, 0},
                    {u"Unter_OP_Nummer"_s, 0},
                    {u"Status_KZ"_s, u"0"_s},
                    {u"Sperr_KZ"_s, locked ? u"1"_s : u"0"_s},
                    {u"Sperrdat_von"_s, locked ? today.addDays(-3) : QDate()},
                    {u"Sperrdat_bis"_s, locked ? today.addDays(14) : QDate()},
                });
            }
        }
        transfer += count.Count / 12 + 1;
    }

    return {invoices, remarks, openItems, addresses};
}

// The invoice book's one-time addresses; the cash book's ("K") are not the demo's.
bool invoiceBookAddress(const QVariantMap &r)
{
    return r.value(u"Applikation"_s).toString() == u"R"_s;
}

// A booking template's cost centre below it is a number of the cost accounting still, not
// yet the demo's key of number and record kind.
constexpr int kTemplateKstBelow = 10000;

} // namespace

void MakeDemoInvoices(SuiteDb::TSuiteDatabase &builder, const QList<TDemoInvoiceCounts> &counts)
{
    const TDemoRows rows = demoRows(builder, counts);
    QList<QVariantMap> &invoices = builder.Table(u"LMRechnungen"_s).Rows;
    invoices.removeIf([](const QVariantMap &r) { return r.value(u"Firmennummer"_s).toInt() > 0; });
    // the booking templates name their cost centres as the demo's lines do (cost centre 1000
    // of kind 1 is 10001)
    for (QVariantMap &r : invoices) {
        const int kst = r.value(u"KST"_s).toInt();
        if (r.value(u"KontoNr"_s).toInt() == 0 && kst > 0 && kst < kTemplateKstBelow)
            r.insert(u"KST"_s, kst * 10 + 1);
    }
    invoices << rows.invoices.Rows;
    builder.Table(u"LMBemerkungen"_s).Rows = rows.remarks.Rows;
    builder.Table(u"Offene_Posten"_s).Rows = rows.openItems.Rows;
    QList<QVariantMap> &addresses = builder.Table(u"KRAnschrift"_s).Rows;
    addresses.removeIf(invoiceBookAddress);
    addresses << rows.addresses.Rows;
}

void AddDemoInvoices(TDatabase &db, TDatasourceType kind, const SuiteDb::TSuiteDatabase &builder,
                     const QList<TDemoInvoiceCounts> &counts)
{
    const TDemoRows rows = demoRows(builder, counts);
    TTransaction tx(db);
    db.Execute(u"DELETE FROM "_s + rows.invoices.Name(kind) + u" WHERE Firmennummer > 0"_s);
    db.Execute(u"UPDATE "_s + rows.invoices.Name(kind) +
               u" SET KST = KST * 10 + 1 WHERE Firmennummer = 0 AND KontoNr = 0 AND KST > 0 AND "
               u"KST < %1"_s.arg(kTemplateKstBelow));
    db.Execute(u"DELETE FROM "_s + rows.remarks.Name(kind));
    db.Execute(u"DELETE FROM "_s + rows.openItems.Name(kind));
    db.Execute(u"DELETE FROM "_s + rows.addresses.Name(kind) + u" WHERE Applikation = 'R'"_s);
    builder.InsertRows(db, kind, rows.invoices);
    builder.InsertRows(db, kind, rows.remarks);
    builder.InsertRows(db, kind, rows.openItems);
    builder.InsertRows(db, kind, rows.addresses);
    tx.Commit();
}

QList<TImportFilterRec> DemoImportRecords(const SuiteDb::TSuiteDatabase &builder,
                                          const QDate &today)
{
    struct TImportInvoice
    {
        const char16_t *text;
        int rate;        // 19 or 7
        QList<int> nets; // whole euros per line, so that every tax is whole cents
    };
    const TImportInvoice invoices[] = {
        {u"Flachstahl S235 und Zuschnitt", 19, {1840, 265}},
        {u"Schweißdraht und Gasflaschen Argon", 19, {312, 148, 96}},
        {u"Fachbücher Schweißtechnik", 7, {89}},
        {u"Wartung Kran 1 mit Ersatzteilen", 19, {620, 1185}},
        {u"Montage Vordach, Fremdleistung", 19, {2450}},
    };
    const int firma = 1;
    const TCompanyData data = companyData(builder, firma);
    TGenerator g(quint32(9150));
    QList<TImportFilterRec> records;
    int n = 0;
    for (const TImportInvoice &invoice : invoices) {
        ++n;
        // this month, up to today
        const QDate belegDat = today.addDays(-std::min(today.day() - 1, g.below(10)));
        TImportFilterRec rec;
        rec.Firmennummer = firma;
        rec.Kasse = 0;
        rec.Belegnummer = 700000 + n;
        rec.KontoNr = g.pick(data.kreditoren);
        rec.Buchungsschluessel = bsEingangsrechnung;
        rec.BelegDat = FromQDate(belegDat);
        rec.BuchDat = FromQDate(today);
        rec.Buchungsperiode = belegDat.year() * 100 + belegDat.month();
        rec.Waehrung = u"EUR"_s;
        rec.ZahlkondSchluessel = g.pick(data.zahlkond);
        rec.FaelligDat =
            termOf(data, rec.ZahlkondSchluessel).NettoFaellig(rec.BelegDat, rec.BelegDat);
        rec.USTSchluessel = invoice.rate == 19 ? 1 : 2;
        rec.UStProz = invoice.rate;
        rec.Zuordnungstext = data.zuordnungen.isEmpty() ? QString() : g.pick(data.zuordnungen);
        rec.Fremdbelegnummer = u"RE-%1-%2"_s.arg(belegDat.year()).arg(4100 + 17 * n);
        rec.Buchungstext = QString::fromUtf16(invoice.text);
        double net = 0;
        // the record's key on every line: accounts that prescribe no other
        QList<TDemoAccount> accounts;
        for (const TDemoAccount &a : data.aufwand) {
            if (!a.ohneUst && (a.key == 0 || a.key == rec.USTSchluessel))
                accounts << a;
        }
        for (int lineNet : invoice.nets) {
            const TDemoAccount &account = pickAccount(g, accounts, today, today);
            int kst = 0;
            if (data.kore && account.kostenrechnung)
                kst = account.fixKST != 0 || data.kst.isEmpty() ? account.fixKST : g.pick(data.kst);
            rec.Zeilen << TImportFilterLine{account.nr, double(lineNet), kst};
            net += lineNet;
        }
        // the head is the creditor's side: gross and foreign amount negative, tax positive
        const double tax = cents(net * invoice.rate / 100);
        rec.Bruttobetrag = -cents(net + tax);
        rec.FW_Betrag = rec.Bruttobetrag;
        rec.Steuerbetrag = tax;
        records << rec;
    }
    return records;
}

} // namespace DemoClient
