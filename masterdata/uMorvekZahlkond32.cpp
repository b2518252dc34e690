/*
 * Keeps the payment terms of one company at a time and reads them again when another company is
 * asked for. InitZahlkond32 has to supply the database first. GetZahlkondTab then checks the
 * connection, compares the wanted company with the remembered one and, if they differ, lets
 * readTerms refill the same list object. Items obtained for the previous company are therefore
 * gone after a switch, although the list pointer stays the same.
 */
#include "masterdata/uMorvekZahlkond32.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The list and the company number belong together: the number says whose terms the list holds.
// Since -1 marks "nothing read", it cannot serve as a company number, because a request for it
// would count as already answered.
struct TZahlkondState
{
    TDatabase *database = nullptr;
    std::unique_ptr<TZahlkondList> list;
    int firma = -1; // the company the list was read for; -1: none
};

TZahlkondState &zahlkondState()
{
    return RunState<TZahlkondState>();
}

const QString kSelectShort =
    u"SELECT FIRMENNUMMER, KONDITIONS_NR, MATCHCODE, BEZEICHNUNG, SKONTO1_TG, SKONTO1_STICHTG, "
    u"SKONTO1_PROZENT, NETTO_TG, NETTO_STICHTG, SZ_BEZUGSDATUM,  SKONTO2_TG, SKONTO2_STICHTG, "
    u"SKONTO2_PROZENT FROM ANZAK WHERE FIRMENNUMMER = :FIRMA AND LOESCHDATUM = 0 "_s;
// Ends directly after the parameter, so each condition appended in zahlkondSql must begin with a
// space. The columns have the same order as in kSelectShort because readTerms reads them by
// position.
const QString kSelectLong =
    u"SELECT Firmennummer, Zahl_Kond_Nummer, Matchcode, Bezeichnung, Skonto1_Tage, "
    u"Skonto1_Stichtag, Skonto1_Proz, Netto_Faellig_Tage, Netto_Stichtag, Bezugsdatum_SZ,  "
    u"Skonto2_Tage, Skonto2_Stichtag, Skonto2_Proz FROM Zahlungskondition WHERE Firmennummer = "
    u":FIRMA"_s;

// MySQL is taken out of the relational set so that it matches only its own entry, which also
// accepts 0 as "not deleted".
QString zahlkondSql(TDatasourceType kind)
{
    return SqlForKind(kind, {{IsamKinds, kSelectShort},
                             {RelationalKinds & ~DatasourceTypeBit(dtMySQL),
                              kSelectLong + u" AND Loeschdatum IS NULL "_s},
                             {DatasourceTypeBit(dtMySQL),
                              kSelectLong + u" AND (Loeschdatum IS NULL or Loeschdatum=0) "_s}});
}

std::unique_ptr<TZahlkondListItem> sofortFaellig(int firma)
{
    auto item = std::make_unique<TZahlkondListItem>();
    item->Firmennummer = firma;
    item->Schluessel = 0;
    item->Matchcode = u"sofort fällig"_s;
    item->Bezeichnung = u"sofort fällig"_s;
    return item;
}

float floatOf(const TField &field)
{
    return float(field.AsFloat());
}

// Rebuilds the list for one company. If company 7 uses the cross-company terms, the rows of
// company 0 are read but each item carries number 7, so callers can match on the company they
// asked for.
void readTerms(TDatabase &db, TZahlkondList &list, int firma)
{
    // a company that uses the cross-company terms reads those of company 0
    const int source = ReadCompanyFlag(db, firma, u"Uebergr_Zahlkond"_s) == 1 ? 0 : firma;
    TQuery query(&db);
    SetQueryText(query, {zahlkondSql(CurrentDatasourceType())});
    if (TParam *p = query.Params().FindParam(u"FIRMA"_s))
        p->SetAsInteger(source);
    // Clearing and adding term 0 happen before the query is opened, so this term is present even
    // when the query fails or returns no row.
    list.Clear();
    list.Add(sofortFaellig(firma));
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            auto item = std::make_unique<TZahlkondListItem>();
            item->Firmennummer = firma;
            item->Schluessel = save_AsInteger(query.Fields(1));
            item->Matchcode = query.Fields(2).AsString().left(ZahlkondMatchcodeLen);
            item->Bezeichnung = query.Fields(3).AsString().left(ZahlkondBezeichnungLen);
            // Day counts are narrowed to 16 bits, so 32767 is the largest value that is kept
            // unchanged.
            item->SkontoTage = qint16(save_AsInteger(query.Fields(4)));
            item->SkontoStichtag = floatOf(query.Fields(5));
            item->SkontoProzent = floatOf(query.Fields(6));
            item->NettoTage = qint16(save_AsInteger(query.Fields(7)));
            item->NettoStichtag = floatOf(query.Fields(8));
            item->Bezugsdatum = TBezugsdatum(quint8(save_AsInteger(query.Fields(9))));
            item->Skonto2Tage = qint16(save_AsInteger(query.Fields(10)));
            item->Skonto2Stichtag = floatOf(query.Fields(11));
            item->Skonto2Prozent = floatOf(query.Fields(12));
            list.Add(std::move(item));
            query.Next();
        }
    } catch (const Exception &e) {
        query.Close();
        TraceMsg(tkErrorSQL, 0, u"uMORVEKZahlkond32.GetZahlkondTab: "_s + e.Message(),
                 query.SQL().Text());
        MessageDlg(u"MorvekZahlKond32.DLL "_s + DsnPrefix() +
                       u"Fehler bei der Abfrage der Zahlungskonditionen"_s + ErrorTextBreak +
                       e.Message(),
                   mtError, mbOK);
    }
}

} // namespace

void GetZahlkondTab(TZahlkondList *&List, int Firma)
{
    TZahlkondState &st = zahlkondState();
    MORVEK_CHECK(st.database);
    // Runs before the cache is looked at, so even a list already read for this company is not
    // handed out while the connection is missing.
    if (!ConnectOnDemand(*st.database, u"MorvekZahlkond32.DLL: Database not connected!"_s))
        return;
    if (!st.list)
        st.list = std::make_unique<TZahlkondList>();
    if (Firma != st.firma) {
        readTerms(*st.database, *st.list, Firma);
        // Also reached after a read error that readTerms reported. The failed read is then not
        // repeated until another company is requested or InitZahlkond32 runs.
        st.firma = Firma;
    }
    List = st.list.get();
}

void InitZahlkond32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database)
{
    Q_UNUSED(SettingsKey);
    TZahlkondState &st = zahlkondState();
    st.database = Database;
    SetMasterDataApp(App);
    // Must be reset along with the list. With the old number left in place, the next call for that
    // company would skip the read and return a new, empty list.
    st.firma = -1;
    st.list.reset();
}

void DoneZahlkond32()
{
    zahlkondState() = TZahlkondState();
}
