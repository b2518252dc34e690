/*
 * Loads the tax table through one SQL text chosen by data-source kind, turns each row into a list
 * item and keeps the result in a per-run state. InitMWST32 has to supply the database before the
 * first read. The full list is then filled once and answers later calls without touching the
 * connection. The company list is rebuilt from it on each call by a single pass, which works only
 * because the SQL delivers the rows sorted by key, company and newest date.
 */
#include "masterdata/uMorvekMWST32.h"

#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The database is only pointed to, while both lists are owned here. A null "all" means the table
// has not been read yet; an empty but existing list counts as read.
struct TMWSTState
{
    TDatabase *database = nullptr;
    std::unique_ptr<TMWSTList> all;
    std::unique_ptr<TMWSTList> ofCompany;
};

TMWSTState &mwstState()
{
    return RunState<TMWSTState>();
}

// The stored back-calculation factor of these kinds is scaled up by the SQL.
const TDatasourceTypes kScaledFactor = DatasourceTypeSet({dtORACLE, dtInformix, dtOracleNative});
// Must equal the literal multiplier in the SQL of the kScaledFactor kinds, because itemFromRow
// divides by it to undo that scaling.
constexpr double kFactorScale = 10000000000.0;

// A stored base percentage in this window is a known bad value of the suite.
constexpr double kBadBaseLow = 2.020199;
constexpr double kBadBaseHigh = 2.0202001;

// All three texts return the same eleven columns in the same order, since itemFromRow reads them
// by position; a new column must go into each at the same place. The date column sorts ascending,
// but it holds the complement of the date, so the newest date comes first within a key and
// company.
QString mwstSql(TDatasourceType kind)
{
    return SqlForKind(
        kind,
        {{IsamKinds,
          u"SELECT FIRMENNUMMER, STEUER_NR, GUELTIG_AB_DATUM, STEUER_PROZ, BEZEICHNUNG, "
          u"RUECKRECHNUNGSFAKTOR, STEUERART,   ENTGELT_PROZ, ALTTEILSTEUER_SZ, SPERRDATUM, "
          u"SPERRMERKER FROM ANSTS ORDER BY STEUER_NR, FIRMENNUMMER desc, GUELTIG_AB_DATUM"_s},
         {RelationalKinds & ~kScaledFactor,
          u"SELECT Firmennummer, Steuersatznummer, Gueltig_ab_Dat_umg, Steuerprozentsatz, "
          u"Bezeichnung, Rueckrech_Faktor, Steuerart,   Entgelt_Proz, Altteilsteuer_SZ, "
          u"Sperrdatum, Sperr_KZ FROM Steuersatz ORDER BY Steuersatznummer, Firmennummer desc, "
          u"Gueltig_ab_Dat_umg"_s},
         {kScaledFactor,
          u"SELECT Firmennummer, Steuersatznummer, Gueltig_ab_Dat_umg, Steuerprozentsatz, "
          u"Bezeichnung, Rueckrech_Faktor*10000000000, Steuerart,   Entgelt_Proz, "
          u"Altteilsteuer_SZ, Sperrdatum, Sperr_KZ FROM STEUERSATZ ORDER BY STEUERSATZNUMMER, "
          u"FIRMENNUMMER desc, GUELTIG_AB_DAT_UMG"_s}});
}

// The valid-from date is stored as 99999999 - yyyymmdd; 0 when that names no date.
TDateTime validFrom(int stored)
{
    // Stored 79899898 gives 20100101, which splits into 2010, 1 and 1. Stored 0 gives 99999999,
    // whose month 99 is refused, so the result is 0.
    const int v = 99999999 - stored;
    TDateTime result = 0;
    if (!TryEncodeDate(v / 10000, (v / 100) % 100, v % 100, result))
        return 0;
    return result;
}

std::unique_ptr<TMWSTListItem> itemFromRow(const TQuery &q, TDatasourceType kind)
{
    auto item = std::make_unique<TMWSTListItem>();
    item->Firmennummer = save_AsInteger(q.Fields(0));
    item->Schluessel = save_AsInteger(q.Fields(1));
    item->GueltigAb = validFrom(save_AsInteger(q.Fields(2)));
    item->Prozentsatz = q.Fields(3).AsFloat();
    item->Bezeichnung = q.Fields(4).AsString().left(MWSTBezeichnungLen);
    item->RueckrechFaktor = q.Fields(5).AsFloat();
    // Only the kinds whose SQL multiplied the factor may be divided here; for the others the
    // column already holds the plain value.
    if (KindIn(kind, kScaledFactor))
        item->RueckrechFaktor /= kFactorScale;
    // Values other than 1 and 2 leave both flags false.
    const int taxKind = save_AsInteger(q.Fields(6));
    item->iH = taxKind == 1;
    item->nichtAbzgfhg = taxKind == 2;
    // Turns the percentage into a fraction, so 100 becomes 1.0. The window check further down
    // works on this fraction: a stored 202.02 becomes 2.0202 and falls inside it.
    item->BasisEntgelt = q.Fields(7).AsFloat() / 100;
    item->Altteilsteuer = q.Fields(8).AsString() == u"1"_s;
    item->Sperrdatum = FieldToDateTime(q.Fields(9));

    // Exactly 100 percent is still accepted. Above that the back-calculation factor is cleared
    // together with the rate, so that no factor remains for a rate that was dropped.
    if (item->Prozentsatz > 100) {
        TraceMsg(tkSettings, 0,
                 Format(u"MWST Lesen: Firma=%3.3d Schlüssel=%3.3d Prozentsatz=%5.1f%% korrigiert "
                        u"auf Null!"_s,
                        {item->Firmennummer, item->Schluessel, item->Prozentsatz}));
        item->Prozentsatz = 0;
        item->RueckrechFaktor = 0;
    }
    if (item->BasisEntgelt > kBadBaseLow && item->BasisEntgelt < kBadBaseHigh) {
        TraceMsg(tkSettings, 0,
                 Format(u"MWST Lesen: Firma=%3.3d Schlüssel=%3.3d BasisEntgelt=%5.1f%% korrigiert "
                        u"auf Null!"_s,
                        {item->Firmennummer, item->Schluessel, item->BasisEntgelt}));
        item->BasisEntgelt = 0;
    }
    return item;
}

// Appends the rows in the order the SQL delivers them. An Exception while opening or fetching is
// traced and shown here instead of reaching the caller, and rows added before it stay in the list.
void readAll(TDatabase &db, TMWSTList &list)
{
    const TDatasourceType kind = CurrentDatasourceType();
    TQuery query(&db);
    SetQueryText(query, {mwstSql(kind)});
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            list.Add(itemFromRow(query, kind));
            query.Next();
        }
    } catch (const Exception &e) {
        query.Close();
        TraceMsg(tkErrorSQL, 0, u"uMORVEKMWST32.GetMWSTTab: "_s + e.Message(), query.SQL().Text());
        MessageDlg(u"GetMwStTab(): "_s + DsnPrefix() +
                       u"Fehler bei der Abfrage der Mehrwertsteuerdatei"_s + ErrorTextBreak +
                       e.Message(),
                   mtError, mbOK);
    }
}

} // namespace

void GetMWSTTab(TMWSTList *&List)
{
    TMWSTState &st = mwstState();
    if (!st.all) {
        MORVEK_CHECK(st.database);
        if (!ConnectOnDemand(*st.database,
                             u"GetMwStTab(): "_s + DsnPrefix() + u"Database not connected!"_s))
            return;
        // The cache is set before the read, so a read that fails with a reported error is not
        // repeated, with its message box, on each later call.
        st.all = std::make_unique<TMWSTList>();
        readAll(*st.database, *st.all);
    }
    List = st.all.get();
}

void GetMWSTTabFirma(TMWSTList *&List, const TFirmenListItem &Firma, TDateTime Datum)
{
    TMWSTState &st = mwstState();
    if (!st.ofCompany)
        st.ofCompany = std::make_unique<TMWSTList>();
    // Without a connection "all" stays null. The loop below then does nothing and the caller gets
    // a list with the split entry alone.
    TMWSTList *all = st.all.get();
    if (!all)
        GetMWSTTab(all);

    const int firma = Firma.UEBERGR_STEUERS ? 0 : Firma.Firmennummer;
    TMWSTList &list = *st.ofCompany;
    list.Clear();
    // within one key and company the newest valid-from date comes first
    for (int i = 0; all && i < all->Count(); ++i) {
        // Rows starting after Datum are skipped, and a row starting on Datum itself counts. With
        // rows from 2020, 2007 and 1998 for one key and a Datum in 2010, the 2020 row is skipped,
        // 2007 is taken and 1998 is dropped by the key check below.
        const TMWSTListItem *item = all->Items(i);
        if (item->Firmennummer != firma || item->GueltigAb > Datum)
            continue;
        // Comparing with the last entry alone is enough, because the sort order keeps the rows of
        // one key together.
        if (list.Count() > 0 && list.Items(list.Count() - 1)->Schluessel == item->Schluessel)
            continue;
        // A copy is added because each list owns its items; the next Clear must not destroy
        // entries of the full list.
        auto copy = std::make_unique<TMWSTListItem>();
        copy->Assign(item);
        list.Add(std::move(copy));
    }
    auto split = std::make_unique<TMWSTListItem>();
    split->Firmennummer = firma;
    split->Schluessel = MWSTSchluesselAufteilung;
    split->Bezeichnung = u"Aufteilung"_s;
    list.Add(std::move(split));
    List = &list;
}

void InitMWST32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database)
{
    Q_UNUSED(SettingsKey);
    TMWSTState &st = mwstState();
    st.database = Database;
    SetMasterDataApp(App);
    // Only the full list is dropped. The company list holds copies and stays until the next
    // GetMWSTTabFirma clears it or DoneMWST32 frees it.
    st.all.reset();
}

void DoneMWST32()
{
    mwstState() = TMWSTState();
}
