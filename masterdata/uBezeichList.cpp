/*
 * Loads, searches and rewrites small code lists in which a company's own rows stand together with
 * those of company 0. GetData chooses a SELECT by database kind and application, fills the list
 * and keeps a text copy of company 0's rows. SetData deletes the company's stored rows and inserts
 * the list again, using that copy to skip shared rows that were not changed. So the list must be
 * loaded for the same company, kind and application before SetData, or stored rows missing from
 * the list are lost. Lookups compare the text key; the integer variants build it with KeyText.
 */
#include "masterdata/uBezeichList.h"

#include "foundation/UtStrin.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNothingChanged = u"Es wurde nichts gespeichert; die bisherigen Bezeichnungen "
                                u"bleiben erhalten."_s;

// The indexed-file kinds keep the short table names (IsamKinds); the SQL servers and the
// desktop database (7) have the long ones.
const TDatasourceTypes kLongNames = RelationalKinds | DatasourceTypeBit(dtParadox);

// GetData reads the first four columns by position as key, matchcode, text and company, so the
// variants must keep this order whatever the columns are called. An unsupported database kind or
// application gives an empty text.
QString selectSql(TDatasourceType kind, TMorvekApp app, int firma, int art)
{
    const bool shortNames = KindIn(kind, IsamKinds);
    if (!shortNames && !KindIn(kind, kLongNames))
        return QString();
    QString head, where, order;
    if (app == varFiBu) {
        if (shortNames) {
            head = u"SELECT SCHLUESSEL, MATCHCODE, BEZEICHNUNG, FIRMENNUMMER, ART FROM ANBEZ "_s;
            where = u"WHERE (FIRMENNUMMER=%d or FIRMENNUMMER=0) and ART=%d"_s;
            order = u" ORDER BY FIRMENNUMMER, ART, SCHLUESSEL "_s;
        } else {
            head = u"SELECT Schluessel, Matchcode, Bezeichnung, Firmennummer, Bezeichnungsart "
                   u"FROM Bezeichnung_FB "_s;
        }
    } else if (app == varAnBu) {
        if (shortNames) {
            head = u"SELECT SCHLUESSEL, MATCHCODE, BEZEICHNUNG_1, FIRMENNUMMER, BEZEICHNUNGSART "
                   u"FROM ABBEZ "_s;
            where = u"WHERE (FIRMENNUMMER=%d or FIRMENNUMMER=0) and BEZEICHNUNGSART=%d"_s;
            order = u" ORDER BY FIRMENNUMMER, BEZEICHNUNGSART, SCHLUESSEL "_s;
        } else {
            head = u"SELECT Schluessel, Matchcode, Bezeichnung_1, Firmennummer, Bezeichnungsart "
                   u"FROM Bezeichnung_AB "_s;
        }
    } else {
        return QString();
    }
    if (!shortNames) {
        where = u"WHERE (Firmennummer=%d or Firmennummer=0) and Bezeichnungsart=%d"_s;
        order = u" ORDER BY Firmennummer, Bezeichnungsart, Schluessel "_s;
    }
    // Only the WHERE part holds placeholders: company 5 and kind 7 give "(FIRMENNUMMER=5 or
    // FIRMENNUMMER=0) and ART=7". Sorting by company first puts company 0's rows ahead of the
    // company's own, and BezeichnungOf depends on that order.
    return head + Format(where, {firma, art}) + order;
}

// The names that differ between the tables SetData writes to. The remaining column names are the
// same apart from upper and lower case, so SetData spells them out itself.
struct TWriteNames
{
    QString table, kindColumn, textColumn;
};

// Must name the same table and text column as selectSql for a given kind and application, or
// SetData would write somewhere GetData does not read. An unsupported database kind gives empty
// names.
TWriteNames writeNames(TDatasourceType kind, TMorvekApp app)
{
    const bool fiBu = app == varFiBu;
    if (KindIn(kind, IsamKinds)) {
        return fiBu ? TWriteNames{u"ANBEZ"_s, u"ART"_s, u"BEZEICHNUNG"_s}
                    : TWriteNames{u"ABBEZ"_s, u"BEZEICHNUNGSART"_s, u"BEZEICHNUNG_1"_s};
    }
    if (KindIn(kind, kLongNames)) {
        return fiBu ? TWriteNames{u"Bezeichnung_FB"_s, u"Bezeichnungsart"_s, u"Bezeichnung"_s}
                    : TWriteNames{u"Bezeichnung_AB"_s, u"Bezeichnungsart"_s, u"Bezeichnung_1"_s};
    }
    return {};
}

// Leaves Firmennummer at its default of -1, so SetData treats such an item as new and stores it
// for the company being saved.
std::unique_ptr<TBezeichListItem> makeItem(const QString &bez, const QString &matchcode,
                                           const QString &text)
{
    auto item = std::make_unique<TBezeichListItem>();
    item->Bez = bez;
    item->Matchcode = matchcode;
    item->Bezeichnung = text;
    return item;
}

} // namespace

TBezeichList::TBezeichList(TDatabase *database) : theDatabase(database) {}

TBezeichList::~TBezeichList() = default;

// Pads with zeros to 15 digits, so 42 becomes "000000000000042". Stored keys are compared as text,
// so a number has to pass through here before it can match one.
QString TBezeichList::KeyText(int key)
{
    return Format(u"%15.15d"_s, {key});
}

void TBezeichList::GetData(int Firma, int Bezeichnungsart, TMorvekApp Anwendung)
{
    MORVEK_CHECK(theDatabase);
    TQuery query(theDatabase);
    SetQueryText(query, {selectSql(CurrentDatasourceType(), Anwendung, Firma, Bezeichnungsart)});
    try {
        OpenQuery(query);
    } catch (const Exception &e) {
        // Closing the query makes the Active test below fail, so a failed query leads to an empty
        // list instead of a read from a broken result.
        query.Close();
        TraceMsg(
            tkErrorSQL, 0,
            Format(u"TBezeichList.GetData(%d,%d): %s"_s, {Firma, Bezeichnungsart, e.Message()}),
            query.SQL().Text());
        MessageDlg(DsnPrefix() + u"Fehler bei der Abfrage der Bezeichnungsarten"_s +
                       ErrorTextBreak + e.Message(),
                   mtError, mbOK);
    }
    // The list and the copy of company 0's rows are emptied together, because the copy must
    // describe exactly the rows of the current load.
    Clear();
    m_companyZeroRows.clear();
    if (query.Active()) {
        try {
            while (!query.Eof()) {
                auto item = std::make_unique<TBezeichListItem>();
                item->Bez = query.Fields(0).AsString();
                item->Schluessel = int(ParseIntOrZero(item->Bez));
                item->Matchcode = query.Fields(1).AsString();
                item->Bezeichnung = query.Fields(2).AsString();
                // The cut comes before the row is remembered below. Otherwise the remembered text
                // would be longer than the item's, and an untouched row of company 0 would look
                // changed.
                if (Bezeichnungsart == bzaZuordnungstexte)
                    item->Bezeichnung = Trim(item->Bezeichnung.left(20));
                item->Firmennummer = query.Fields(3).AsInteger();
                // Remembers key, matchcode and text in the form isUnchangedCompanyZeroRow
                // rebuilds, for example "000000000000003|3|verschrottet". Both places must join
                // the same fields in the same order.
                if (item->Firmennummer == 0)
                    m_companyZeroRows.append(item->Bez + u'|' + item->Matchcode + u'|' +
                                             item->Bezeichnung);
                Add(std::move(item));
                query.Next();
            }
        } catch (const Exception &e) {
            TraceMsg(
                tkErrorSQL, 0,
                Format(u"TBezeichList.GetData(%d,%d): %s"_s, {Firma, Bezeichnungsart, e.Message()}),
                query.SQL().Text());
            MessageDlg(DsnPrefix() + u"Fehler bei der Abfrage der Bezeichnungsarten"_s +
                           ErrorTextBreak + e.Message(),
                       mtError, mbOK);
        }
    }
    // Built-in asset states stand in only while the list is empty; a single stored row is enough
    // to suppress them. SetData would store them as the company's own rows.
    if (Bezeichnungsart == bzaAnlagenzustand && Anwendung == varAnBu && Count() == 0) {
        Add(makeItem(u"000000000000000"_s, u"0"_s, u"---"_s));
        Add(makeItem(u"000000000000001"_s, u"1"_s, u"defekt"_s));
        Add(makeItem(u"000000000000002"_s, u"2"_s, u"unvollständig"_s));
        // Key 0 has to exist among the languages, so German is put in front when no row carries
        // that key. Stored languages stay as they are.
        Add(makeItem(u"000000000000003"_s, u"3"_s, u"verschrottet"_s));
    } else if (Bezeichnungsart == bzaSprachen && !FindBez(0)) {
        Insert(0, makeItem(KeyText(0), u"D"_s, u"deutsch"_s));
    }
    // Built-in entries added above do not count as a change made by the user.
    fModified = false;
}

bool TBezeichList::SetData(int Firma, int Bezeichnungsart, TMorvekApp Anwendung)
{
    MORVEK_CHECK_RETURN(theDatabase, false);
    TDatabase &db = *theDatabase;
    const TDatasourceType kind = CurrentDatasourceType();
    const TWriteNames names = writeNames(kind, Anwendung);
    const QString routine = Format(u"TBezeichList.SetData(%d,%d): "_s, {Firma, Bezeichnungsart});

    TQuery query(&db);
    // Removes rows of this one company only. Company 0's rows stay in the table unless Firma is 0
    // itself.
    SetQueryText(query, {Format(u"DELETE FROM %s  WHERE Firmennummer=%d AND  %s=%d"_s,
                                {names.table, Firma, names.kindColumn, Bezeichnungsart})});
    // a caller's own transaction covers the change; otherwise it gets one here
    std::optional<TTransaction> tx;
    try {
        // The connection has to be open before its transaction state is asked for and a
        // transaction is begun on it.
        if (!db.Connected())
            db.Open();
        // With a transaction already running, tx stays empty and this method neither commits nor
        // rolls back. After a false result the caller has to decide about its own transaction.
        if (!db.InTransaction())
            tx.emplace(db);
        query.ExecSQL();
    } catch (const Exception &e) {
        const QString sql = query.SQL().Text();
        tx.reset(); // the guard rolls back and traces a failure of its own
        TraceMsg(tkErrorSQL, 0, routine + e.Message(), sql);
        MessageDlg(DsnPrefix() + u"Fehler beim Löschen der Bezeichnungsart "_s +
                       QString::number(Bezeichnungsart) + ErrorTextBreak + e.Message() +
                       ErrorTextBreak + sql + ErrorTextBreak + kNothingChanged,
                   mtError, mbOK);
        return false;
    }

    // The indexed-file kinds have the short insert of their own table for both applications.
    const bool plainInsert = Anwendung == varFiBu || KindIn(kind, IsamKinds);
    if (plainInsert) {
        SetQueryText(query, {Format(u"INSERT INTO %s (Firmennummer, %s, Schluessel, Matchcode, %s) "
                                    u" VALUES (:FIRMENNUMMER, :ART, :SCHLUESSEL, :MATCHCODE, "
                                    u":BEZEICHNUNG)"_s,
                                    {names.table, names.kindColumn, names.textColumn})});
    } else {
        // Company and kind are written into the text here, so this form has only four parameters
        // to fill per item. The other form passes them as parameters too, and the loop below must
        // follow the same plainInsert choice.
        SetQueryText(query, {u"INSERT INTO Bezeichnung_AB (Firmennummer, Bezeichnungsart, "
                             u"Schluessel, Matchcode, Datenschutzklasse,   Aenderungsnummer, "
                             u"Bediener_ID, Loesch_KZ, Bezeichnung_1, Bezeichnung_2 )"_s,
                             Format(u" VALUES (%d, %d, :Schluessel, :Matchcode, 0,   0, '   ', "
                                    u"'  ', :Bezeichnung_1, :Bezeichnung_2 )"_s,
                                    {Firma, Bezeichnungsart})});
    }
    // company 0's designations stay its own; the company's override them
    const auto written = [&](const TBezeichListItem &item) {
        // Saving company 0 writes its whole list, since the DELETE has just removed those rows.
        // For company 5, a row read from company 0 is skipped while unchanged and written once its
        // key, matchcode or text differs; items with company 5 or -1 are written in either case.
        return Firma == 0 || item.Firmennummer != 0 || !isUnchangedCompanyZeroRow(item);
    };
    try {
        for (const auto &item : *this) {
            if (!written(*item))
                continue;
            if (plainInsert) {
                query.ParamByName(u"FIRMENNUMMER"_s).SetAsInteger(Firma);
                query.ParamByName(u"ART"_s).SetAsInteger(Bezeichnungsart);
                query.ParamByName(u"SCHLUESSEL"_s).SetAsString(item->Bez);
                query.ParamByName(u"MATCHCODE"_s).SetAsString(item->Matchcode);
                query.ParamByName(u"BEZEICHNUNG"_s).SetAsString(item->Bezeichnung);
            } else {
                query.ParamByName(u"Schluessel"_s).SetAsString(item->Bez);
                query.ParamByName(u"Matchcode"_s).SetAsString(item->Matchcode);
                // This table splits the text over two columns: the first takes at most 40
                // characters, the second is filled with 40 blanks.
                query.ParamByName(u"Bezeichnung_1"_s).SetAsString(item->Bezeichnung.left(40));
                query.ParamByName(u"Bezeichnung_2"_s).SetAsString(QString(40, u' '));
            }
            query.ExecSQL();
        }
        // The commit stands inside the try block, so a failing commit is rolled back and reported
        // like a failing insert.
        if (tx)
            tx->Commit();
    } catch (const Exception &e) {
        tx.reset(); // the guard rolls back and traces a failure of its own
        TraceMsg(tkErrorSQL, 0, routine + e.Message(), query.SQL().Text());
        MessageDlg(DsnPrefix() + u"Fehler bei Einfügen einer Bezeichnungsart"_s + ErrorTextBreak +
                       e.Message() + ErrorTextBreak + kNothingChanged,
                   mtError, mbOK);
        return false;
    }
    // the items are now stored as the company's own
    for (const auto &item : *this) {
        if (written(*item))
            item->Firmennummer = Firma;
    }
    fModified = false;
    return true;
}

// Compares contents, not position, so sorting the list does not matter. Editing any of the three
// joined fields makes the row count as changed.
bool TBezeichList::isUnchangedCompanyZeroRow(const TBezeichListItem &item) const
{
    return item.Firmennummer == 0 &&
           m_companyZeroRows.contains(item.Bez + u'|' + item.Matchcode + u'|' + item.Bezeichnung);
}

QString TBezeichList::BezeichnungOf(const QString &Bez) const
{
    // Searching from the end lets the company's own text win over company 0's for the same key, as
    // long as the list is in the order GetData loaded it. AlphaSort gives that up.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Items(i)->Bez == Bez)
            return Items(i)->Bezeichnung;
    }
    return u"nicht gefunden"_s;
}

TBezeichListItem *TBezeichList::FindBez(const QString &Bez) const
{
    // Takes the first match from the front, unlike BezeichnungOf. The list keeps ownership of the
    // item, and changing it through the pointer does not set Modified.
    for (const auto &item : *this) {
        if (item->Bez == Bez)
            return item.get();
    }
    return nullptr;
}

TBezeichListItem *TBezeichList::FindBez(int Bez) const
{
    return FindBez(KeyText(Bez));
}

QString TBezeichList::FindBezText(int Bez) const
{
    return BezeichnungOf(KeyText(Bez));
}

TBezeichListItem *TBezeichList::FindBezeichnung(const QString &Bezeichnung) const
{
    for (const auto &item : *this) {
        if (item->Bezeichnung == Bezeichnung)
            return item.get();
    }
    return nullptr;
}

// The search needs the exact text, including upper and lower case. A new item exists only in
// memory until SetData stores it.
int TBezeichList::FindOrAdd(const QString &Bezeichnung)
{
    if (const TBezeichListItem *found = FindBezeichnung(Bezeichnung))
        return found->Schluessel;
    // the item count could name a key already in use (gaps, company 0's keys)
    int key = 0;
    // Keys 1, 2 and 7 lead to 8, and an empty list leads to 0. A key that is no number counts as 0
    // here.
    for (const auto &item : *this)
        key = std::max(key, int(ParseIntOrZero(item->Bez)) + 1);
    auto item = std::make_unique<TBezeichListItem>();
    item->Schluessel = key;
    item->Bez = KeyText(key);
    item->Matchcode = Bezeichnung;
    item->Bezeichnung = Bezeichnung;
    Add(std::move(item));
    fModified = true;
    return key;
}

QString TBezeichList::AsString() const
{
    QString result;
    for (const auto &item : *this)
        result += item->Bez + u'|' + item->Matchcode + u'|' + item->Bezeichnung + u"\r\n"_s;
    return result;
}

void TBezeichList::AlphaSort()
{
    // The comparison goes by character code, so capitals come before small letters and umlauts
    // after z. Indexes handed out earlier by the FillStringList methods no longer fit after
    // sorting.
    Sort([](const TBezeichListItem &a, const TBezeichListItem &b) {
        return QString::compare(a.Bezeichnung, b.Bezeichnung, Qt::CaseSensitive) < 0;
    });
}

void TBezeichList::FillStringList(TStringObjectList &Strings) const
{
    // The stored index is valid only until items are added, removed or sorted.
    Strings.clear();
    for (int i = 0; i < Count(); ++i)
        Strings.append({Items(i)->Bez, i});
}

void TBezeichList::FillStringListBez(TStringObjectList &Strings) const
{
    Strings.clear();
    for (const auto &item : *this) {
        int number = 0;
        // ParseInt raises for a key that is no number; catching it per item keeps the entry in the
        // list with number 0.
        try {
            number = int(ParseInt(item->Bez));
        } catch (const std::exception &) {
            number = 0;
        }
        Strings.append({item->Bezeichnung, number});
    }
}

void TBezeichList::FillStringListBezObj(TStringObjectList &Strings) const
{
    Strings.clear();
    for (int i = 0; i < Count(); ++i)
        Strings.append({Items(i)->Bezeichnung, i});
}

void TBezeichList::FillStringListNrBez(TStringObjectList &Strings) const
{
    Strings.clear();
    for (const auto &item : *this) {
        // Not caught here, so a key without a number ends the filling with the entries before it
        // already in the target. Key 7 shows as "07" before the text, key 123 as "123".
        const int number = int(ParseInt(item->Bez));
        Strings.append({Format(u"%2.2d %s"_s, {number, item->Bezeichnung}), number});
    }
}
