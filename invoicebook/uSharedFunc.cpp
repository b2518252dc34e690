#include "invoicebook/uSharedFunc.h"

#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uTraceDB.h"
#include "invoicebook/InvoiceTable.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/RunState.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The logical names in the order they are replaced, each with the current name it stands
// for.
enum class TRole { Rechnungen, Bemerkungen, Kassen, WaehrDef, Anschrift };

struct TLogicalName
{
    const char16_t *name;
    TRole role;
};

constexpr TLogicalName kLogicalNames[] = {
    {u" LMRechnungen", TRole::Rechnungen}, {u" LMBemerkungen", TRole::Bemerkungen},
    {u" PXRechnungen", TRole::Rechnungen}, {u" PXBemerkungen", TRole::Bemerkungen},
    {u" PXKassen", TRole::Kassen},         {u" PXWaehrDef", TRole::WaehrDef},
    {u" KRAnschrift", TRole::Anschrift},   {u" FBLMR", TRole::Rechnungen},
    {u" FBLMB", TRole::Bemerkungen},       {u" FBPXR", TRole::Rechnungen},
    {u" FBPXB", TRole::Bemerkungen},       {u" FBPXK", TRole::Kassen},
    {u" FBPXW", TRole::WaehrDef},          {u" FBKRA", TRole::Anschrift},
};

const QString &currentName(TRole role)
{
    const TSharedTableNames &names = SharedTableNames();
    switch (role) {
    case TRole::Rechnungen:
        return names.Rechnungen;
    case TRole::Bemerkungen:
        return names.Bemerkungen;
    case TRole::Kassen:
        return names.Kassen;
    case TRole::WaehrDef:
        return names.WaehrDef;
    case TRole::Anschrift:
        break;
    }
    return names.Anschrift;
}

// The lists of the current company that the windows share.
struct TSharedFuncState
{
    TGespBuchungList templates;
    int kasse = -1; // the cash desk whose templates the cash-book program loads
    TKSTList kst;
    TKSTList wz;

    void Reset()
    {
        templates.Clear();
        kasse = -1;
        kst.Clear();
        wz.Clear();
    }
};

TSharedFuncState &state()
{
    return RunState<TSharedFuncState>();
}

// Kind digits from 0 to 15 can be allowed by a mask.
bool kindAllowed(int kind, int mask)
{
    return kind >= 0 && kind <= 15 && (mask & (1 << kind)) != 0;
}

// The account list of a kind; nullptr while it has not been read.
TKontenList *accountList(int kind)
{
    TKontenList &list = kind == kaDebitor    ? DebitorenCache()
                        : kind == kaKreditor ? KreditorenCache()
                                             : SachkontenCache();
    return list.ReadStatus() == TKontenReadStatus::NotRead ? nullptr : &list;
}

// The company whose cost objects a company books on.
int costAccountingCompany(const TFirmenListItem &firma)
{
    return firma.KOREStammFirma != -1 ? firma.KOREStammFirma : firma.Firmennummer;
}

TKSTListItem *findCostObject(const TKSTList &list, const TFirmenListItem *firma, int number,
                             int mask)
{
    if (!firma || number < 0)
        return nullptr;
    if (firma->KORESatzart && !kindAllowed(number / KontoArtFaktor, mask))
        return nullptr;
    return list.FindItem(costAccountingCompany(*firma), number);
}

// A conflict with rows another connection wrote: the unique index refused our number, or
// the server gave up one of two crossing transactions.
bool isIntegrityError(const EODBCError &e)
{
    return e.SqlState().startsWith(u"23"_s);
}

bool isSerializationFailure(const EODBCError &e)
{
    return e.SqlState() == u"40001"_s;
}

} // namespace

// ---- Table names ------------------------------------------------------------------------

QString MapTableNames(const QString &sql)
{
    QString result = sql;
    for (const TLogicalName &logical : kLogicalNames)
        result =
            ReplaceStr(result, QString::fromUtf16(logical.name), u' ' + currentName(logical.role));
    return result;
}

void MapDataSetTableNames(TQuery &query)
{
    TSQLStrings &sql = query.SQL();
    for (int i = 0; i < sql.Count(); ++i) {
        const QString mapped = MapTableNames(sql[i]);
        if (mapped != sql[i])
            sql.SetStrings(i, mapped);
    }
}

bool IsCashBookTable()
{
    const QString &name = SharedTableNames().Rechnungen;
    return name == u"FBPXR"_s || name == u"PXRechnungen"_s;
}

// ---- Running numbers ----------------------------------------------------------------------

int GetNextLfdNr(TDatabase &db)
{
    TQuery query(&db);
    query.SQL().Add(u"SELECT max(LfdNr) FROM "_s + SharedTableNames().Rechnungen);
    query.Open();
    return query.Fields(0).AsInteger() + 1;
}

int SaveWithNewLfdNr(TDatabase &db, const std::function<void(int lfdNr)> &insertRows,
                     int maxAttempts)
{
    // An integrity error is only a collision when another connection has taken numbers
    // meanwhile; the next attempt's read of the highest number tells.
    std::exception_ptr refusal;
    int refusedNr = 0;
    for (int attempt = 1;; ++attempt) {
        int lfdNr = 0;
        bool ownError = false;
        try {
            TTransaction tx(db);
            lfdNr = GetNextLfdNr(db);
            if (refusal && lfdNr <= refusedNr) {
                ownError = true;
            } else {
                insertRows(lfdNr);
                tx.Commit();
                return lfdNr;
            }
        } catch (const EODBCError &e) {
            // rolled back here
            if (isSerializationFailure(e)) {
                refusal = nullptr;
            } else if (isIntegrityError(e) && lfdNr > 0) {
                refusal = std::current_exception();
                refusedNr = lfdNr;
            } else {
                throw;
            }
            if (attempt >= maxAttempts) {
                if (refusal && GetNextLfdNr(db) <= refusedNr)
                    throw;
                throw Exception(u"Es konnte keine neue laufende Nummer vergeben werden: "
                                u"andere Arbeitsplätze speichern gleichzeitig. Bitte "
                                u"speichern Sie noch einmal.\r\n\r\n"_s +
                                e.Message());
            }
            TraceMsg(tkOther, 0,
                     u"SaveWithNewLfdNr: LfdNr %1 vergeben, neuer Versuch %2"_s.arg(lfdNr).arg(
                         attempt + 1),
                     e.Message());
            // The connection that just won starts its next save at once; a short random
            // pause keeps one workstation from losing every race.
            QThread::msleep(QRandomGenerator::global()->bounded(1u + uint(std::min(attempt, 10))));
        }
        if (ownError)
            std::rethrow_exception(refusal);
    }
}

// ---- Booking keys ---------------------------------------------------------------------------

int NormalizeBuchungsschluessel(int key)
{
    return key > 50 ? key - 100 : key;
}

// ---- Rights ---------------------------------------------------------------------------------

bool HasRight(int bit)
{
    if (bit < 0 || bit > 31)
        return false;
    return (CurrentRights().Bits() & (quint32(1) << bit)) != 0;
}

// ---- Accounts and cost objects of the current company ---------------------------------------

TKontenListItem *FindKontoItem(int Firma, int Konto, int Mask)
{
    if (Konto < 0 || !kindAllowed(KontoArt(Konto), Mask))
        return nullptr;
    const TKontenList *list = accountList(KontoArt(Konto));
    return list ? list->FindItem(Firma, Konto) : nullptr;
}

TKontenListItem *FindKonto(const TFirmenListItem *Firma, int Konto, int Mask)
{
    return Firma ? FindKontoItem(Firma->Firmennummer, Konto, Mask) : nullptr;
}

QString GetKontoText(int Firma, int Konto, int Textart)
{
    const int kind = KontoArt(Konto);
    if (Konto < 0 || kind > kaKreditor)
        return QString();
    const TKontenList *list = accountList(kind);
    const int index = list ? list->IndexOf(Firma, Konto) : -1;
    if (index < 0)
        return QString();
    const TKontenListItem &konto = *list->Items(index);
    switch (Textart) {
    case 1:
        return konto.Matchcode + u'/' + konto.Bezeichnung;
    case 2:
        return konto.Kurzanschrift;
    default:
        return konto.Bezeichnung;
    }
}

const TKSTList &KSTListe()
{
    return state().kst;
}

const TKSTList &WZListe()
{
    return state().wz;
}

void LoadKostenobjekte(const TFirmenListItem *Firma)
{
    TSharedFuncState &st = state();
    st.kst.Clear();
    st.wz.Clear();
    if (!Firma || !Firma->KORE)
        return;
    TKSTList *read = nullptr;
    GetKSTTab(Firma, read, false);
    if (read)
        st.kst.Merge(*read, false);
    if (Firma->KOAeingabe) {
        read = nullptr;
        GetWZTab(Firma, read);
        if (read)
            st.wz.Merge(*read, false);
    }
}

TKSTListItem *FindKSTItem(const TFirmenListItem *Firma, int KST, int Mask)
{
    return findCostObject(state().kst, Firma, KST, Mask);
}

TKSTListItem *FindKSTItemAlpha(const TFirmenListItem *Firma, const QString &KSTAlpha)
{
    return Firma ? state().kst.FindItemAlpha(Firma->Firmennummer, KSTAlpha) : nullptr;
}

TKSTListItem *FindKTRItem(const TFirmenListItem *Firma, int KTR, int Mask)
{
    return findCostObject(state().wz, Firma, KTR, Mask);
}

// ---- Booking templates --------------------------------------------------------------------

void TGespBuchungList::LoadData(TDatabase &db, int Firma)
{
    TraceMsg(tkEnter, 0, u"TGespBuchungList.LoadData() enter"_s);
    TQuery query(&db);
    query.SQL().Add(u"SELECT Buchungstext, KST, Gegenkonto, KTR, UstSchluessel, "
                    u"Fremdbelegnummer, Zuordnungstext, Buchungsschluessel"_s);
    query.SQL().Add(u"FROM  PXRechnungen"_s);
    query.SQL().Add(u"WHERE Firmennummer = 0 AND KontoNr = 0 AND (Kasse = :Kasse OR Kasse = 0)"_s);
    // The list order decides which of two equal templates IndexOf returns.
    query.SQL().Add(u"ORDER BY LfdNr"_s);
    MapDataSetTableNames(query);
    query.ParamByName(u"Kasse"_s).SetAsInteger(IsCashBookTable() ? state().kasse : Firma);

    Clear();
    try {
        query.Open();
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, u"TGespBuchungList.LoadData: "_s + e.Message(), query.SQL().Text());
        TraceMsg(tkLeave, 0, u"TGespBuchungList.LoadData()"_s);
        return;
    }
    for (; !query.Eof(); query.Next()) {
        try {
            auto item = std::make_unique<TGespBuchungListItem>();
            // The name is kept in two fixed-width columns; servers that drop the
            // trailing blanks of the first would glue the parts together.
            const QString zuordnung = query.FieldByName(u"Zuordnungstext"_s).AsString();
            QString name = query.FieldByName(u"Fremdbelegnummer"_s).AsString();
            if (!zuordnung.isEmpty())
                name = PadRight(name, 25) + zuordnung;
            item->Bezeichnung = TrimTrailing(name);
            item->Buchungstext = TrimTrailing(query.FieldByName(u"Buchungstext"_s).AsString());
            item->UStSchl = save_AsInteger(query.FieldByName(u"UstSchluessel"_s));
            item->Gegenkonto = save_AsInteger(query.FieldByName(u"Gegenkonto"_s));
            item->KST = save_AsInteger(query.FieldByName(u"KST"_s));
            item->KTR = save_AsInteger(query.FieldByName(u"KTR"_s));
            item->BS = save_AsInteger(query.FieldByName(u"Buchungsschluessel"_s));
            Add(std::move(item));
        } catch (const Exception &e) {
            TraceMsg(tkErrorSQL, 0,
                     u"TGespBuchungList.LoadData: Error while reading records: "_s + e.Message());
            TraceQueryFields(query);
        }
    }
    TraceMsg(tkLeave, 0, u"TGespBuchungList.LoadData()"_s);
}

void TGespBuchungList::FillStringList(TStringObjectList &Strings, int BuchungsSchluessel) const
{
    Strings.clear();
    for (int i = 0; i < Count(); ++i) {
        const TGespBuchungListItem &item = *Items(i);
        if (BuchungsSchluessel == 0 || item.BS == 0 || item.BS == BuchungsSchluessel)
            Strings.append({item.Bezeichnung, i});
    }
}

int TGespBuchungList::IndexOf(int UStSchl, int Gegenkonto, int KST, int KTR, int BuchungsSchluessel,
                              const QString &Buchungstext) const
{
    int candidate = -1;
    for (int i = 0; i < Count(); ++i) {
        const TGespBuchungListItem &item = *Items(i);
        if (item.UStSchl != UStSchl || item.Gegenkonto != Gegenkonto || item.KST != KST ||
            item.KTR != KTR || (item.BS != BuchungsSchluessel && item.BS != 0))
            continue;
        if (item.Buchungstext == Buchungstext)
            return i;
        candidate = i;
    }
    return candidate;
}

TGespBuchungList &GespBuchungList()
{
    return state().templates;
}

int GespBuchungKasse()
{
    return state().kasse;
}

void SetGespBuchungKasse(int kasse)
{
    state().kasse = kasse;
}
