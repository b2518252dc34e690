/*
 * Fills two process-wide lists of TKSTListItem for one company at a time: the cost objects and the
 * value lines. GetKSTTab either queries the cost-accounting table or, for a company without a
 * cost-accounting master company, turns designations into cost objects; it then sorts the list and
 * marks the superiors. GetWZTab does the same for value lines from one table. Both keep their list
 * together with the company number it was read for and query again when that number changes. The
 * SQL texts differ by datasource, but the row readers take columns by position, so the texts and
 * readers must change together. InitKST32 has to supply the database first.
 */
#include "masterdata/uMorvekKST32.h"

#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kKstUnit = u"uMORVEKKST32"_s;
// Cost object numbers carry their record kind above the eighth digit: kind 2 with number 4711 is 2
// * 100000000 + 4711 = 200004711. Dividing by the factor gives the kind back, the remainder gives
// the number.
constexpr int kKstKindFactor = 100000000;
// Designation kind of the alphanumeric cost units.
constexpr int kArtAlphaKTR = 24;

// What the unit keeps between calls. The lists are owned here and handed out as plain pointers;
// the database belongs to the caller of InitKST32.
struct TKSTState
{
    TDatabase *database = nullptr;
    TMorvekApp app = varNone;
    std::unique_ptr<TKSTList> costObjects;
    // The company number the list was read for, -1 while nothing is loaded. It is the
    // cost-accounting master company where there is one, else the company itself.
    int costObjectsKey = -1;
    std::unique_ptr<TKSTList> valueLines;
    int valueLinesKey = -1;
    // Survives InitKST32, which resets the other fields; DoneKST32 is what switches it off again.
    bool noSubordinates = false;
};

TKSTState &kstState()
{
    return RunState<TKSTState>();
}

void kstTraceIfActive(int kind, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

// ---- Designations ---------------------------------------------------------------------------

// Where an application keeps the designations that stand for cost objects.
struct TDesignationTable
{
    QString word; // "AN" -> ANBEZ, "FB" -> Bezeichnung_FB
    // kindColumn is used by the ISAM texts alone. The relational texts name the column
    // Bezeichnungsart themselves, so changing it here does not reach them.
    QString text1, text2, kindColumn;
    int art = 9;
};

// Chooses table word, text columns and designation kind. The two named applications use the same
// word for both families of datasources; the others read ANBEZ on ISAM kinds and Bezeichnung_FB
// elsewhere.
TDesignationTable designationTable(TMorvekApp app, TDatasourceType kind)
{
    switch (app) {
    case varPW:
        return {u"PW"_s, u"Bezeichnung_1"_s, u"Bezeichnung_2"_s, u"Bezeichnungsart"_s, 9};
    case varAnBu:
        return {u"AB"_s, u"Bezeichnung_1"_s, u"Bezeichnung_2"_s, u"Bezeichnungsart"_s, 3};
    default:
        return {KindIn(kind, IsamKinds) ? u"AN"_s : u"FB"_s, u"Bezeichnung"_s, u"Bezeichnung2"_s,
                u"Art"_s, 9};
    }
}

// The designations of one kind of the company (":FIRMA"); empty for kinds without SQL.
QStringList designationSql(const TDesignationTable &t, TDatasourceType kind)
{
    // The readers rely on the column order: 1 is the key, 2 the matchcode, 3 and 4 the two texts.
    // The relational text below keeps the same order.
    if (KindIn(kind, IsamKinds)) {
        return {u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, "_s + t.text1 + u", "_s + t.text2 +
                u"  FROM "_s + t.word + u"BEZ  WHERE (FIRMENNUMMER=:FIRMA) AND ("_s + t.kindColumn +
                u'=' + QString::number(t.art) +
                u") ORDER BY FIRMENNUMMER, SCHLUESSEL, MATCHCODE"_s};
    }
    if (KindIn(kind, RelationalKinds)) {
        return {u" SELECT Firmennummer, Schluessel, Matchcode, "_s + t.text1 + u", "_s + t.text2 +
                u"  FROM Bezeichnung_"_s + t.word +
                u"  WHERE (Firmennummer=:FIRMA) AND (Bezeichnungsart="_s + QString::number(t.art) +
                u") ORDER BY Firmennummer, Schluessel, Matchcode"_s};
    }
    return {};
}

// The same for company 0, ordered on a line of its own.
QStringList companyZeroDesignationSql(const TDesignationTable &t, TDatasourceType kind)
{
    // The company number is written into the text, so there is no :FIRMA parameter to set. With
    // ORDER BY as the last line, GetUlxKTR can join the lines and append a further sort column.
    if (KindIn(kind, IsamKinds)) {
        return {u" SELECT FIRMENNUMMER, SCHLUESSEL, MATCHCODE, "_s + t.text1 + u", "_s + t.text2 +
                    u"  FROM "_s + t.word + u"BEZ WHERE (FIRMENNUMMER=0) AND ("_s + t.kindColumn +
                    u'=' + QString::number(t.art) + u')',
                u"ORDER BY FIRMENNUMMER, SCHLUESSEL"_s};
    }
    if (KindIn(kind, RelationalKinds)) {
        return {u" SELECT Firmennummer, Schluessel, Matchcode, "_s + t.text1 + u", "_s + t.text2 +
                    u"  FROM Bezeichnung_"_s + t.word +
                    u" WHERE (Firmennummer=0) AND (Bezeichnungsart="_s + QString::number(t.art) +
                    u')',
                u"ORDER BY Firmennummer, Schluessel"_s};
    }
    return {};
}

// Opens the company's designations, else those of company 0; raises when a query fails.
void openDesignations(TQuery &query, const TDesignationTable &t, int firma, const QString &trace)
{
    const TDatasourceType kind = CurrentDatasourceType();
    SetQueryText(query, designationSql(t, kind));
    // The parameter is looked up rather than assumed, because a kind without SQL gives an empty
    // text that has no :FIRMA.
    if (TParam *p = query.Params().FindParam(u"FIRMA"_s))
        p->SetAsInteger(firma);
    kstTraceIfActive(tkGetData, trace);
    OpenQuery(query);
    // Company 0 replaces the company's designations as a whole and is never mixed with them: a
    // single row of its own is enough to keep company 0 out.
    if (!query.Eof())
        return;
    SetQueryText(query, companyZeroDesignationSql(t, kind));
    kstTraceIfActive(tkGetData, trace);
    OpenQuery(query);
}

QString joinedText(const TQuery &query, int first)
{
    // Joins the two text columns without a blank between them and cuts the result to the field
    // length. readCostObjects, in contrast, trims its three texts and puts blanks between them.
    return (query.Fields(first).AsString() + query.Fields(first + 1).AsString())
        .left(KSTBezeichnungLen);
}

void readDesignations(TDatabase &db, TKSTList &list, const TFirmenListItem &firma, TMorvekApp app)
{
    const TDesignationTable t = designationTable(app, CurrentDatasourceType());
    const int f = firma.Firmennummer;
    TQuery query(&db);
    try {
        openDesignations(query, t, f,
                         kKstUnit + u".GetKSTTab: Table [Bezeichnung_"_s + t.word + u"] Firma ["_s +
                             QString::number(f) + u"] Bezeichnungsart ["_s +
                             QString::number(t.art) + u']');
        // Clears the list before filling it, so anything to be added from another source, as
        // GetUlxKTR does, must come after this function.
        list.Clear();
        while (!query.Eof()) {
            auto item = std::make_unique<TKSTListItem>();
            // The item gets the requested company even when the row came from company 0; look-ups
            // by company and number then find the shared designations too.
            item->Firmennummer = f;
            const int key = save_AsInteger(query.Fields(1));
            // With KORESatzart, key 47112 becomes 47112 / 10 + 2 * 100000000 = 200004711 with kind
            // 2. Without it, the key 4711 stays 4711 and the kind is fixed at 1, with no factor
            // added to the number.
            if (firma.KORESatzart) {
                // the key's last digit is the record kind
                item->KST = key / 10 + (key % 10) * kKstKindFactor;
                item->Satzart = key % 10;
            } else {
                item->KST = key;
                item->Satzart = 1;
            }
            item->Matchcode = query.Fields(2).AsString().left(KSTMatchcodeLen);
            item->Bezeichnung = joinedText(query, 3);
            list.Add(std::move(item));
            query.Next();
        }
    } catch (const Exception &e) {
        // The rows read so far are dropped, so a failed read leaves an empty list instead of a
        // partial one.
        query.Close();
        list.Clear();
        ReportQueryError(kKstUnit + u".GetKSTTab"_s, e, query.SQL().Text(),
                         u"Fehler bei der Abfrage der Kostenstellenbezeichnungen"_s +
                             ErrorTextBreak + e.Message());
    }
}

// ---- The cost-accounting table ----------------------------------------------------------

QStringList costObjectSql(TDatasourceType kind, bool mitStatistischen)
{
    // Columns 0 to 16 must stand in the same order in both branches, since readCostObjects reads
    // by position: company, number, kind, matchcode, three texts, superiors from 7 to 11, release
    // date, two group keys, hierarchy level and lock date.
    QString select, statistic, order;
    if (KindIn(kind, IsamKinds)) {
        select = u"SELECT FIRMENNUMMER, KST_KTR_NR, KST_KTR_SA, KST_KTR_MATCHCODE, BEZEICHNUNG_1, "
                 u"BEZEICHNUNG_2, BEZEICHNUNG_3, KST_UEBERGEORD1_NR, KST_UEBERGEORD2_NR, "
                 u"KST_UEBERGEORD3_NR, KST_UEBERGEORD4_NR, KST_UEBERGEORD5_NR, FREIGABEDATUM, "
                 u"GRUPPEN_SL_1, GRUPPEN_SL_2, HIERARCHIESTUFE, SPERRDATUM FROM KRKST"_s;
        statistic = u"AND BEBUCHBAR_STATIST=0 "_s;
        order = u"ORDER BY FIRMENNUMMER, KST_KTR_SA, KST_KTR_NR"_s;
    } else {
        // the record kind is a text column that some dialects must convert to a number
        QString open, close, lockDate;
        // Where open and close stay empty, the kind column enters the multiplication as it is. For
        // SQL Server the number reads "convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer".
        switch (kind) {
        case dtMSSQL:
        case dtMSSQLNative:
            open = u"convert(int, "_s;
            close = u")"_s;
            lockDate = u"Sperrdatum"_s;
            statistic = u"AND Bebuchbar_statist='0' "_s;
            break;
        case dtDB2:
        case dtDB2native:
            open = u"int("_s;
            close = u")"_s;
            lockDate = u"Sperrdatum"_s;
            statistic = u"AND Bebuchbar_statist='0' "_s;
            break;
        case dtORACLE:
        case dtInformix:
        case dtOracleNative:
        case dtMySQL:
            lockDate = u"SPERRDATUM"_s;
            statistic = u"AND BEBUCHBAR_STATIST='0' "_s;
            break;
        default:
            return {};
        }
        const auto number = [&](const QString &sa, const QString &nr) {
            return open + sa + close + u"*100000000+"_s + nr;
        };
        // Builds one number expression for each superior. The count has to agree with the five
        // columns 7 to 11 in readCostObjects, or the columns after them shift.
        QStringList superiors;
        for (int i = 1; i <= KSTUebergeordCount; ++i) {
            superiors.append(
                number(u"KST_Uebergeord%1_SA"_s.arg(i), u"KST_Uebergeord%1_NR"_s.arg(i)));
        }
        // KST_KTR_Nummer is placed last, behind the lock date, so that it does not move the
        // positions shared with the ISAM text. The reader does not fetch it.
        select = u"SELECT Firmennummer, "_s + number(u"KST_KTR_Satzart"_s, u"KST_KTR_Nummer"_s) +
                 u", KST_KTR_Satzart, KST_KTR_Matchcode, Bezeichnung_1, Bezeichnung_2, "
                 u"Bezeichnung_3, "_s +
                 superiors.join(u", "_s) +
                 u", Freigabedatum, Gruppen_SL_1, Gruppen_SL_2, "
                 u"Hierarchiestufe, "_s +
                 lockDate + u", KST_KTR_Nummer FROM KST_KTR_GER_AUFTR"_s;
        order = u"ORDER BY Firmennummer, KST_KTR_Satzart, KST_KTR_Nummer"_s;
    }
    QStringList lines{select, u"WHERE Firmennummer = :FIRMA"_s};
    if (!mitStatistischen)
        lines.append(statistic);
    lines.append(order);
    return lines;
}

void readCostObjects(TDatabase &db, TKSTList &list, const TFirmenListItem &firma,
                     bool mitStatistischen)
{
    TQuery query(&db);
    SetQueryText(query, costObjectSql(CurrentDatasourceType(), mitStatistischen));
    // The query runs for the master company, and each item takes its company from the row. The
    // items therefore carry the master company's number, not that of the company asked for.
    if (TParam *p = query.Params().FindParam(u"FIRMA"_s))
        p->SetAsInteger(firma.KOREStammFirma);
    kstTraceIfActive(tkGetData, kKstUnit + u".GetKSTTab: Table [KST_KTR_GER_AUFTR] Firma ["_s +
                                    QString::number(firma.Firmennummer) + u']');
    try {
        OpenQuery(query);
        list.Clear();
        while (!query.Eof()) {
            auto item = std::make_unique<TKSTListItem>();
            item->Firmennummer = save_AsInteger(query.Fields(0));
            item->KST = save_AsInteger(query.Fields(1));
            item->Satzart = save_AsInteger(query.Fields(2));
            item->Matchcode = query.Fields(3).AsString().left(KSTMatchcodeLen);
            item->Bezeichnung =
                Trim(Trim(query.Fields(4).AsString()) + u' ' + Trim(query.Fields(5).AsString()) +
                     u' ' + Trim(query.Fields(6).AsString()))
                    .left(KSTBezeichnungLen);
            // Packs the superiors to the front: columns holding 0, 200000005, 0, 200000007, 0 fill
            // slot 0 with 200000005 and slot 1 with 200000007. HatUebergeordKST then tells whether
            // a slot was used.
            int slot = 0;
            for (int column = 7; column <= 11; ++column) {
                const int superior = save_AsInteger(query.Fields(column));
                if (superior != 0)
                    item->UebergeordKST[size_t(slot++)] = superior;
            }
            item->HatUebergeordKST = slot > 0;
            item->Freigabedatum = FieldToDateTime(query.Fields(12));
            item->Gruppenschl1 = quint16(save_AsInteger(query.Fields(13)));
            item->Gruppenschl2 = quint16(save_AsInteger(query.Fields(14)));
            item->Hirarchiestufe = quint16(save_AsInteger(query.Fields(15)));
            item->Sperrdatum = FieldToDateTime(query.Fields(16));
            list.Add(std::move(item));
            query.Next();
        }
    } catch (const Exception &e) {
        query.Close();
        list.Clear();
        ReportQueryError(kKstUnit + u".GetKSTTab"_s, e, query.SQL().Text(),
                         u"Fehler bei der Abfrage der Kostenstellen"_s + ErrorTextBreak +
                             e.Message());
    }
}

// Marks every cost object that another one names as superior.
void markSuperiors(TKSTList &list)
{
    // Needs the sorted list, because FindItem searches it. If 200004712 names 200004711 as
    // superior, the item 200004711 gets HatUntergeordKST. The superior is sought in the company of
    // the item that names it.
    kstTraceIfActive(tkProfiling, kKstUnit + u".GetKSTTab: Auflösen der Untergeordneten KST"_s);
    for (int i = 0; i < list.Count(); ++i) {
        const TKSTListItem &item = *list.Items(i);
        if (!item.HatUebergeordKST)
            continue;
        for (int superior : item.UebergeordKST) {
            if (superior == 0)
                continue;
            // A superior that is not in the list, for instance a statistical cost object the query
            // left out, is passed over.
            if (TKSTListItem *found = list.FindItem(item.Firmennummer, superior))
                found->HatUntergeordKST = true;
        }
    }
    kstTraceIfActive(tkProfiling,
                     kKstUnit + u".GetKSTTab: Auflösen der Untergeordneten KST - beendet"_s);
}

// ---- Value lines ----------------------------------------------------------------------------

QStringList valueLineSql(TDatasourceType kind)
{
    // The reader takes columns 0, 1, 3, 4 and 5; Kostenart_SZ at position 2 is selected but not
    // used. Dropping it would shift the columns behind it.
    if (KindIn(kind, IsamKinds)) {
        return {u"SELECT FIRMENNUMMER, WERTZEILEN_NR, KOSTENART_SZ, KURZBEZEICHNUNG, BEZEICHNUNG, "
                u"SUMMENBILDUNG_SZ FROM KRWZS WHERE Firmennummer = :FIRMA"_s};
    }
    if (KindIn(kind, RelationalKinds | DatasourceTypeBit(dtInformixNative))) {
        return {u"SELECT Firmennummer, "_s +
                    KontoColumnExpr(u"Wertzeilen"_s, u"WertzeilenNr"_s, kind) +
                    u", Kostenart_SZ, Kurzbezeichnung, Bezeichnung, Summenbildung_SZ "_s,
                u"FROM Wertzeilen_SL "_s, u"WHERE Firmennummer = :FIRMA"_s};
    }
    return {};
}

void readValueLines(TDatabase &db, TKSTList &list, int company)
{
    TQuery query(&db);
    SetQueryText(query, valueLineSql(CurrentDatasourceType()));
    if (TParam *p = query.Params().FindParam(u"FIRMA"_s))
        p->SetAsInteger(company);
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            auto item = std::make_unique<TKSTListItem>();
            item->Firmennummer = save_AsInteger(query.Fields(0));
            item->KST = save_AsInteger(query.Fields(1));
            // The kind is taken from the number, not from a column: 300001234 / 100000000 gives 3.
            // This needs the number column to contain the kind already.
            item->Satzart = item->KST / kKstKindFactor;
            item->Matchcode = query.Fields(3).AsString().left(KSTMatchcodeLen);
            item->Bezeichnung = Trim(query.Fields(4).AsString()).left(KSTBezeichnungLen);
            item->SummenbildungSZ = quint16(save_AsInteger(query.Fields(5)));
            list.Add(std::move(item));
            query.Next();
        }
    } catch (const Exception &e) {
        query.Close();
        list.Clear();
        ReportQueryError(kKstUnit + u".GetWZTab"_s, e, query.SQL().Text(),
                         u"Fehler bei der Abfrage des Wertzeilenstammes"_s + ErrorTextBreak +
                             e.Message());
    }
    // the table gives no order; the look-ups search the sorted list
    list.SortList();
}

} // namespace

// Appends without sorting; GetKSTTab sorts afterwards. The table is chosen by datasource alone,
// not by the application as in readDesignations.
void GetUlxKTR(const TFirmenListItem &Firma)
{
    TKSTState &st = kstState();
    MORVEK_CHECK(st.database && st.costObjects);
    const TDatasourceType kind = CurrentDatasourceType();
    const TDesignationTable t{KindIn(kind, IsamKinds) ? u"AN"_s : u"FB"_s, u"Bezeichnung"_s,
                              u"Bezeichnung2"_s, u"Art"_s, kArtAlphaKTR};
    TQuery query(st.database);
    SetQueryText(query, designationSql(t, kind));
    if (TParam *p = query.Params().FindParam(u"FIRMA"_s))
        p->SetAsInteger(Firma.Firmennummer);
    // Rows are collected here first and moved to the cost-object list after the last one was read.
    // A failure halfway thus adds nothing and leaves the designations already in the list
    // untouched.
    std::vector<std::unique_ptr<TKSTListItem>> items;
    try {
        OpenQuery(query);
        if (query.Eof()) {
            // Joining the two lines lets the ORDER BY be extended: on ISAM it ends in "ORDER BY
            // FIRMENNUMMER, SCHLUESSEL, MATCHCODE", the same order as the company's own query.
            SetQueryText(query, {companyZeroDesignationSql(t, kind).join(u' ') +
                                 (KindIn(kind, IsamKinds) ? u", MATCHCODE"_s : u", Matchcode"_s)});
            OpenQuery(query);
        }
        while (!query.Eof()) {
            auto item = std::make_unique<TKSTListItem>();
            item->Firmennummer = Firma.Firmennummer;
            item->Satzart = 2;
            // An alphanumeric key has no number, so these items share -1 and are told apart by
            // KSTAlpha.
            item->KST = -1;
            item->KSTAlpha = query.Fields(1).AsString().left(KSTAlphaLen);
            item->Matchcode = query.Fields(2).AsString().left(KSTMatchcodeLen);
            item->Bezeichnung = joinedText(query, 3);
            items.push_back(std::move(item));
            query.Next();
        }
    } catch (const Exception &e) {
        query.Close();
        ReportQueryError(kKstUnit + u".GetUlxKTR"_s, e, query.SQL().Text(),
                         u"Fehler bei der Abfrage der Kostenstellenbezeichnungen"_s +
                             ErrorTextBreak + e.Message());
        return;
    }
    for (auto &item : items)
        st.costObjects->Add(std::move(item));
}

void GetKSTTab(const TFirmenListItem *Firma, TKSTList *&List, bool MitStatistischen)
{
    TKSTState &st = kstState();
    MORVEK_CHECK(st.database);
    if (!ConnectOnDemand(*st.database, u"Kostenstellenstamm: Database not connected!"_s))
        return;
    if (!st.costObjects)
        st.costObjects = std::make_unique<TKSTList>();
    if (!Firma) {
        // Forgetting the key makes the next call with a company read again, since the list has
        // just been emptied.
        st.costObjectsKey = -1;
        st.costObjects->Clear();
        List = st.costObjects.get();
        return;
    }
    // Without a master company (-1) the company's own number is the key, so two such companies do
    // not share a list.
    const int key = Firma->KOREStammFirma != -1 ? Firma->KOREStammFirma : Firma->Firmennummer;
    if (key != st.costObjectsKey) {
        // The key is stored before the read. This is what keeps a failed read from being repeated
        // on each call for the same company.
        st.costObjectsKey = key;
        st.costObjects->Clear();
        if (Firma->KOREStammFirma == -1) {
            readDesignations(*st.database, *st.costObjects, *Firma, st.app);
            GetUlxKTR(*Firma);
        } else {
            readCostObjects(*st.database, *st.costObjects, *Firma, MitStatistischen);
        }
        // whatever order the table gave: the look-ups search the sorted list
        st.costObjects->SortList();
        // Must follow SortList, as the marking looks items up. The switch is consulted during a
        // read alone; changing it does not alter a list already loaded.
        if (!st.noSubordinates)
            markSuperiors(*st.costObjects);
    }
    List = st.costObjects.get();
}

void GetWZTab(const TFirmenListItem *Firma, TKSTList *&List)
{
    TKSTState &st = kstState();
    MORVEK_CHECK(st.database);
    if (!ConnectOnDemand(*st.database, u"Wertzeilenstamm: Database not connected!"_s))
        return;
    if (!st.valueLines)
        st.valueLines = std::make_unique<TKSTList>();
    // No company and a company without a master company both give -1, for which the list is
    // emptied and no query is run.
    const int key = Firma ? Firma->KOREStammFirma : -1;
    if (!Firma || key != st.valueLinesKey) {
        st.valueLinesKey = key;
        st.valueLines->Clear();
        if (key != -1)
            readValueLines(*st.database, *st.valueLines, key);
    }
    List = st.valueLines.get();
}

void GetWZTabOfCostAccounting(const TFirmenListItem *Firma, TKSTList *&List)
{
    if (!Firma || Firma->KOREStammFirma != -1) {
        GetWZTab(Firma, List);
        return;
    }
    // A temporary company that names itself as master. GetWZTab keeps just the number, so the
    // local object may go out of scope. Company 7 without a master and company 8 with master 7
    // thus get the same list without a second read.
    TFirmenListItem own;
    own.Firmennummer = Firma->Firmennummer;
    own.KOREfirma = Firma->Firmennummer;
    own.KOREStammFirma = Firma->Firmennummer;
    own.KORESatzart = Firma->KORESatzart;
    GetWZTab(&own, List);
}

void InitKST32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database)
{
    Q_UNUSED(SettingsKey);
    TKSTState &st = kstState();
    // The pointer is stored, not owned: the database has to outlive its use here. Resetting the
    // keys along with the lists makes the next request query the new database.
    st.database = Database;
    st.app = App;
    st.costObjects.reset();
    st.costObjectsKey = -1;
    st.valueLines.reset();
    st.valueLinesKey = -1;
}

bool UntergeordneteKSTNichtAuswerten()
{
    return kstState().noSubordinates;
}

void SetUntergeordneteKSTNichtAuswerten(bool on)
{
    kstState().noSubordinates = on;
}

void DoneKST32()
{
    // Assigning a fresh state frees both lists, so pointers handed out earlier end here.
    kstState() = TKSTState();
}
