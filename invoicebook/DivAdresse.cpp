/*
 * Reads and writes the single address row that belongs to one voucher, found by application,
 * company, Kasse, personal account and voucher number. One table of columns drives the reading,
 * the column list of the statements and their parameter values, so the three stay in step.
 * LoadData has to run before SaveData: it notes whether the row exists and whether the table has
 * the SWIFT and IBAN columns, and SaveData chooses between update and insert, and its columns, by
 * these notes.
 */
#include "invoicebook/DivAdresse.h"

#include "foundation/UtStrin.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The address columns with their texts, in the table's order; the numbers are apart.
struct TDivAdresseSpalte
{
    // Serves as column name and as parameter name, so it must match the table exactly.
    const char16_t *name;
    // A pointer to member, so that one loop can both fill and read the fields of any
    // TDivAdresseDaten.
    QString TDivAdresseDaten::*text;
    // The length a text is cut to before it is written; reading does not use it.
    int width;
};

// A line added here is at once read, listed in the statement and given its value; nothing else
// needs changing for a plain text column.
constexpr TDivAdresseSpalte kDivAdresseTexte[] = {
    {u"Name_1", &TDivAdresseDaten::Name1, 40},
    {u"Name_2", &TDivAdresseDaten::Name2, 40},
    {u"Abteilung_Empfaeng", &TDivAdresseDaten::Ortsteil, 40},
    {u"PLZ_Postfach", &TDivAdresseDaten::PostfachPLZ, 10},
    {u"Postfach", &TDivAdresseDaten::Postfach, 10},
    {u"Strasse", &TDivAdresseDaten::Strasse, 40},
    {u"Postleitzahl", &TDivAdresseDaten::PLZ, 10},
    {u"Ort_1", &TDivAdresseDaten::Ort1, 40},
    {u"Ort_2", &TDivAdresseDaten::Ort2, 40},
    {u"Kurzanschrift", &TDivAdresseDaten::Kurzanschrift, 20},
    {u"Telefaxnummer", &TDivAdresseDaten::Telefax, 20},
    {u"Bank1_Leitzahl", &TDivAdresseDaten::BankBLZ, 20},
    {u"Bank1_Kontonummer", &TDivAdresseDaten::BankKontonummer, 20},
};
// Kept apart from the table above because these two columns may be missing from the database.
constexpr int kSwiftBreite = 15;
constexpr int kIbanBreite = 35;
// Not shown: a new row gets one blank in them, a stored row keeps what they hold.
constexpr const char16_t *kDivAdresseLeer[] = {u"Zust_Postamt", u"Land", u"Region",
                                               u"Telefonnummer1", u"Telefonnummer2"};

// Used by the select and the update alike, so a save reaches the row that the same key loaded.
const char16_t *const kDivAdresseWhere =
    u"WHERE Applikation = :Applikation AND Firmennummer = :Firmennummer AND Kasse = :Kasse "
    u"AND PersKto = :PersKto AND Belegnummer = :Belegnummer";

// The four numbers are all int and come in another order than in the statement, so a swapped pair
// would compile without complaint. The insert uses the same parameter names in its VALUES.
void divAdresseKey(TQuery &q, const QString &app, int firma, int belegNr, int persKto, int kasse)
{
    q.ParamByName(u"Applikation"_s).SetAsString(app);
    q.ParamByName(u"Firmennummer"_s).SetAsInteger(firma);
    q.ParamByName(u"Kasse"_s).SetAsInteger(kasse);
    q.ParamByName(u"PersKto"_s).SetAsInteger(persKto);
    q.ParamByName(u"Belegnummer"_s).SetAsInteger(belegNr);
}

// The written columns other than the key (neu: those not shown too).
QStringList divAdresseSpalten(bool swiftIban, bool neu)
{
    // Each name listed here becomes a parameter that divAdresseWerte has to fill; both must
    // therefore get the same two flags.
    QStringList columns;
    for (const TDivAdresseSpalte &c : kDivAdresseTexte)
        columns << QString::fromUtf16(c.name);
    // These two are numbers in TDivAdresseDaten and so cannot stand in the text table.
    columns << u"Sprachen_SZ"_s << u"Bank1_Land"_s;
    for (const char16_t *c : kDivAdresseLeer) {
        if (neu)
            columns << QString::fromUtf16(c);
    }
    if (swiftIban)
        columns << u"SWIFT_Adresse"_s << u"Internat_Bank_Nr"_s;
    return columns;
}

void divAdresseWerte(TQuery &q, const TDivAdresseDaten &d, bool swiftIban, bool neu)
{
    for (const TDivAdresseSpalte &c : kDivAdresseTexte)
        q.ParamByName(QString::fromUtf16(c.name))
            .SetAsString(BlankIfEmpty(ColumnText(d.*(c.text), c.width)));
    q.ParamByName(u"Sprachen_SZ"_s).SetAsInteger(d.Sprache);
    // The country is stored as text with at least three digits: 49 becomes "049", while 0 is
    // written as a single "0".
    q.ParamByName(u"Bank1_Land"_s)
        .SetAsString(d.BankLand != 0 ? Format(u"%3.3d"_s, {d.BankLand}) : u"0"_s);
    for (const char16_t *c : kDivAdresseLeer) {
        if (neu)
            q.ParamByName(QString::fromUtf16(c)).SetAsString(u" "_s);
    }
    if (swiftIban) {
        q.ParamByName(u"SWIFT_Adresse"_s)
            .SetAsString(BlankIfEmpty(ColumnText(d.SWIFT, kSwiftBreite)));
        q.ParamByName(u"Internat_Bank_Nr"_s)
            .SetAsString(BlankIfEmpty(ColumnText(d.IBAN, kIbanBreite)));
    }
}

} // namespace

bool TDivAdresse::LoadData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr,
                           int PersKto, int Kasse)
{
    // The same key again changes nothing and returns false, so entries made in Daten since the
    // last load survive; true means that Daten was replaced.
    if (m_loaded && Firma == m_firma && Kasse == m_kasse && PersKto == m_persKto &&
        BelegNr == m_belegNr)
        return false;
    TQuery q(&db);
    q.SQL().Add(u"SELECT * FROM  KRAnschrift"_s);
    q.SQL().Add(QString::fromUtf16(kDivAdresseWhere));
    MapDataSetTableNames(q);
    divAdresseKey(q, Applikation, Firma, BelegNr, PersKto, Kasse);
    q.Open();
    // Must be set before the text lambda runs, because the lambda tests it. Up to here no member
    // has changed, so a failing Open keeps the former address with its key.
    m_wasLoaded = !q.Eof();
    // Looks at the columns of the result, not at a row, so it also holds when no address is stored
    // yet. Both columns must be there, else neither is read or written.
    m_useSwiftIban = q.FindField(u"SWIFT_Adresse"_s) && q.FindField(u"Internat_Bank_Nr"_s);
    // No row, a missing column and NULL all give an empty text; trimming turns the single blank
    // stored for an empty field back into an empty one.
    const auto text = [&q, this](const QString &name) {
        const TField *f = q.FindField(name);
        return m_wasLoaded && f && !f->IsNull() ? TrimTrailing(f->AsString()) : QString();
    };
    // Starts from an empty address, so that SWIFT and IBAN of the former voucher do not remain
    // when the table lacks these columns.
    Daten = TDivAdresseDaten();
    for (const TDivAdresseSpalte &c : kDivAdresseTexte)
        Daten.*(c.text) = text(QString::fromUtf16(c.name));
    Daten.Sprache = int(ParseIntOrZero(Trim(text(u"Sprachen_SZ"_s))));
    Daten.BankLand = int(ParseIntOrZero(Trim(text(u"Bank1_Land"_s))));
    if (m_useSwiftIban) {
        Daten.SWIFT = text(u"SWIFT_Adresse"_s);
        Daten.IBAN = text(u"Internat_Bank_Nr"_s);
    }
    q.Close();
    m_loaded = true;
    m_firma = Firma;
    m_kasse = Kasse;
    m_persKto = PersKto;
    m_belegNr = BelegNr;
    return true;
}

void TDivAdresse::SaveData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr,
                           int PersKto, int Kasse)
{
    // the columns the form does not show keep what a stored row holds
    const QStringList columns = divAdresseSpalten(m_useSwiftIban, !m_wasLoaded);
    TQuery q(&db);
    // The choice rests on the last LoadData, not on a new look at the table, so the key given here
    // should be the one loaded.
    if (m_wasLoaded) {
        QStringList sets;
        // Gives "Ort_1 = :Ort_1" and so on; the key columns are not in the list and stay as they
        // are.
        for (const QString &c : columns)
            sets << c + u" = :"_s + c;
        q.SQL().Add(u"UPDATE  KRAnschrift SET "_s + sets.join(u", "_s));
        q.SQL().Add(QString::fromUtf16(kDivAdresseWhere));
        MapDataSetTableNames(q);
    } else {
        TQuery max(&db);
        max.SQL().Add(u"SELECT max(LfdNr) FROM  KRAnschrift"_s);
        MapDataSetTableNames(max);
        max.Open();
        const int lfdNr = max.Fields(0).AsInteger() + 1;
        max.Close();
        q.SQL().Add(u"INSERT INTO  KRAnschrift (LfdNr, Applikation, Firmennummer, Kasse, "
                    u"PersKto, Belegnummer, "_s +
                    columns.join(u", "_s) + u')');
        // The separator carries the colon for every name but the first, whose colon ends the text
        // before it: ":Name_1, :Name_2". Names and values come from the same list, so their order
        // agrees.
        q.SQL().Add(u"VALUES (:LfdNr, :Applikation, :Firmennummer, :Kasse, :PersKto, "
                    u":Belegnummer, :"_s +
                    columns.join(u", :"_s) + u')');
        MapDataSetTableNames(q);
        q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    }
    divAdresseKey(q, Applikation, Firma, BelegNr, PersKto, Kasse);
    divAdresseWerte(q, Daten, m_useSwiftIban, !m_wasLoaded);
    q.ExecSQL();
}
