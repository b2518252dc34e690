#include "invoicebook/uSharedFunc.h"

#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uTraceDB.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceTable.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdlib>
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
    int kstFirma = -1; // the company whose cost objects kst and wz hold; -1 none read

    void Reset()
    {
        templates.Clear();
        kasse = -1;
        kst.Clear();
        wz.Clear();
        kstFirma = -1;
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

// The server gave up one of two crossing transactions (40001): the whole step runs again.
bool isSerializationFailure(const EODBCError &e)
{
    return e.SqlState() == u"40001"_s;
}

// A wait for a lock that another connection held ran out (MariaDB's 1205). That is no race:
// the other one holds its transaction open (a long step, or a workstation gone silent,
// until the server ends it), so the step runs again only a few times.
bool isLockWaitTimeout(const EODBCError &e)
{
    return e.NativeError() == 1205;
}
constexpr int kLockWaitAttempts = 3;

// SQLite takes its write lock at a transaction's first write. Two connections that both
// read the highest number first would then wait for each other until the busy timeout
// runs out (each holds the read lock the other's commit needs). A write at the start makes
// the second save wait for the first instead; it changes no row.
void takeWriteLockFirst(TDatabase &db)
{
    if (!db.DbmsName().startsWith(u"SQLite"_s, Qt::CaseInsensitive))
        return;
    TQuery lock(&db);
    lock.SQL().Add(u"UPDATE  LMRechnungen SET LfdNr = LfdNr WHERE LfdNr = -1"_s);
    MapDataSetTableNames(lock);
    lock.ExecSQL();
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

QString LockWaitText()
{
    return u"Die Rechnungen werden gerade an einem anderen Arbeitsplatz geändert, und die "
           u"Datenbank hat zu lange darauf gewartet. Es wurde nichts gespeichert; bitte "
           u"versuchen Sie es später noch einmal."_s;
}

int SaveWithNewLfdNr(TDatabase &db, const std::function<void(int lfdNr)> &insertRows,
                     int maxAttempts)
{
    // An integrity error is only a collision when another connection has taken numbers
    // meanwhile; the next attempt's read of the highest number tells.
    std::exception_ptr refusal;
    int refusedNr = 0;
    int lockWaits = 0;
    for (int attempt = 1;; ++attempt) {
        int lfdNr = 0;
        bool ownError = false;
        try {
            TTransaction tx(db);
            takeWriteLockFirst(db);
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
            if (isLockWaitTimeout(e)) {
                if (++lockWaits >= kLockWaitAttempts)
                    throw Exception(LockWaitText() + u"\r\n\r\n"_s + e.Message());
                refusal = nullptr;
            } else if (isSerializationFailure(e)) {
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

bool IstStornoSchluessel(int storedKey)
{
    return NormalizeBuchungsschluessel(storedKey) < 0;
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
    st.kstFirma = Firma ? Firma->Firmennummer : -1;
    if (!Firma || !Firma->KORE)
        return;
    TKSTList *read = nullptr;
    GetKSTTab(Firma, read, false);
    if (read)
        st.kst.Merge(*read, false);
    if (Firma->KOAeingabe) {
        read = nullptr;
        GetWZTabOfCostAccounting(Firma, read);
        if (read)
            st.wz.Merge(*read, false);
    }
}

bool KostenobjekteGelesen(const TFirmenListItem *Firma)
{
    return Firma && state().kstFirma == Firma->Firmennummer;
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

QString KostenobjektName(const TKSTListItem &item)
{
    const QString name = Trim(item.Bezeichnung);
    return name.isEmpty() ? Trim(item.Matchcode) : name;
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

// ---- Tax keys of stored lines ---------------------------------------------------------------

bool SteuerschluesselDerZeile(const TMWSTList *list, const TFirmenListItem &firma, int key,
                              TDateTime belegDatum)
{
    // a fixed key and the untaxed rest of a partial base are stored negative: the key is
    // theirs all the same
    if (key == 0)
        return true;
    key = std::abs(key);
    return key != MWSTSchluesselAufteilung && list && list->IndexOf(firma, key, belegDatum) >= 0;
}

QString SteuerschluesselFehltGrund(int key, int firma, TDateTime belegDatum)
{
    return u"Steuerschlüssel %1 fehlt in der Steuertabelle der Firma %2 (zum Belegdatum %3)"_s
        .arg(key)
        .arg(firma)
        .arg(FormatDateTime(u"dd.mm.yyyy"_s, belegDatum));
}

// ---- Copies, reversals and deletion -------------------------------------------------------

QString UserKuerzel()
{
    const TUserListItem *user = CurrentUser();
    // the user columns hold three characters
    return user ? ColumnText(user->Kuerzel, RechnungTextBreite(u"Aenderungs_ID"_s)) : u"..."_s;
}

namespace {

// The letter of the invoice book's rows in the one-time address table.
QString addressApplication()
{
    return IsCashBookTable() ? u"K"_s : u"R"_s;
}

// The columns of a one-time address that a copy takes along.
const QStringList &copiedAddressColumns()
{
    static const QStringList columns = {
        u"Name_1"_s,
        u"Name_2"_s,
        u"Abteilung_Empfaeng"_s,
        u"PLZ_Postfach"_s,
        u"Postfach"_s,
        u"Strasse"_s,
        u"Postleitzahl"_s,
        u"Ort_1"_s,
        u"Ort_2"_s,
        u"Zust_Postamt"_s,
        u"Land"_s,
        u"Region"_s,
        u"Sprachen_SZ"_s,
        u"Kurzanschrift"_s,
        u"Telefonnummer2"_s,
        u"Telefonnummer1"_s,
        u"Telefaxnummer"_s,
        u"Bank1_Land"_s,
        u"Bank1_Leitzahl"_s,
        u"Bank1_Kontonummer"_s,
    };
    return columns;
}

void bindFieldValue(TParam &param, const TField &field)
{
    if (field.IsNull()) {
        param.SetDataType(field.DataType());
        param.Clear();
    } else {
        param.SetValue(field.Value());
    }
}

// One row of the copy: the source row with new numbers, today's dates, status "0" and, for
// a reversal (sign -1), the negated key and amounts. faellig: a copy's due date (its head's).
TRechnungRow copiedRow(const TRechnungRow &source, int lfdNr, int kopfsatz, double belegnummer,
                       int sign, int today, const QString &kuerzel, int faellig)
{
    TRechnungRow row = source;
    row.LfdNr = lfdNr;
    row.KopfsatzLfdNr = kopfsatz;
    row.BelegDat = today;
    row.BuchDat = today;
    // a copy's value date that was its source's voucher date is its own voucher date (the
    // payment terms' due dates run from it); another one is copied
    if (sign > 0 && source.Valutadatum == source.BelegDat)
        row.Valutadatum = today;
    // a copy is a new invoice: booked into the period of its voucher date, due from its dates
    if (sign > 0) {
        row.Buchungsperiode = today / 100;
        row.FaelligDat = faellig;
    }
    row.Status = StatusCode(stErfasst);
    row.Belegnummer = belegnummer;
    int key = source.Buchungsschluessel * sign;
    if (key < 0)
        key += 100;
    row.Buchungsschluessel = key;
    row.Bruttobetrag = source.Bruttobetrag * sign;
    row.Steuerbetrag = source.Steuerbetrag * sign;
    row.BetragSkontofaehig = source.BetragSkontofaehig * sign;
    row.FW_Betrag = source.FW_Betrag * sign;
    row.Menge = source.Menge * sign;
    row.Herkunft = sign < 0 ? QString::number(source.LfdNr) : u"0"_s;
    row.OhneWarenwert = QString::number(ParseIntOrZero(source.OhneWarenwert));
    row.UebergabeNr = 0;
    row.UebergabeDat = 0;
    row.HatBemerkung = u"0"_s;
    // written out rather than left to the server's defaults: no NULLs in the table
    row.Lfd_Nr_Adresse = 0;
    row.Aenderungsdatum = today;
    row.Aenderungs_ID = kuerzel;
    row.Freigabe_ID = u" "_s;
    return row;
}

void copyAddress(TDatabase &db, const TRechnungRow &source, int newHead)
{
    const QStringList &columns = copiedAddressColumns();
    TQuery read(&db);
    read.SQL().Add(u"SELECT "_s + columns.join(u", "_s) + u" FROM  KRAnschrift"_s);
    read.SQL().Add(u"WHERE Applikation = :Applikation AND Firmennummer = :Firma AND "
                   u"Kasse = :Kasse AND PersKto = :PersKto AND Belegnummer = :Belegnummer"_s);
    MapDataSetTableNames(read);
    read.ParamByName(u"Applikation"_s).SetAsString(addressApplication());
    read.ParamByName(u"Firma"_s).SetAsInteger(source.Firmennummer);
    read.ParamByName(u"Kasse"_s).SetAsInteger(source.Kasse);
    read.ParamByName(u"PersKto"_s).SetAsInteger(source.KontoNr);
    read.ParamByName(u"Belegnummer"_s).SetAsInteger(source.LfdNr);
    read.Open();
    if (read.Eof())
        return;

    TQuery next(&db);
    next.SQL().Add(u"SELECT max(LfdNr) FROM  KRAnschrift"_s);
    MapDataSetTableNames(next);
    next.Open();
    const int lfdNr = next.Fields(0).AsInteger() + 1;
    next.Close();

    TQuery insert(&db);
    insert.SQL().Add(u"INSERT INTO  KRAnschrift (LfdNr, Applikation, Firmennummer, Kasse, "
                     u"PersKto, Belegnummer, "_s +
                     columns.join(u", "_s) + u')');
    insert.SQL().Add(u"VALUES (:LfdNr, :Applikation, :Firma, :Kasse, :PersKto, :Belegnummer, :"_s +
                     columns.join(u", :"_s) + u')');
    MapDataSetTableNames(insert);
    insert.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    insert.ParamByName(u"Applikation"_s).SetAsString(addressApplication());
    insert.ParamByName(u"Firma"_s).SetAsInteger(source.Firmennummer);
    insert.ParamByName(u"Kasse"_s).SetAsInteger(source.Kasse);
    insert.ParamByName(u"PersKto"_s).SetAsInteger(source.KontoNr);
    insert.ParamByName(u"Belegnummer"_s).SetAsInteger(newHead);
    for (const QString &column : columns)
        bindFieldValue(insert.ParamByName(column), read.FieldByName(column));
    insert.ExecSQL();
}

} // namespace

int FaelligDatDerZahlkond(const TZahlkondList *terms, const TRechnungRow &kopf)
{
    const int index = terms ? terms->IndexOf(kopf.Firmennummer, kopf.ZahlkondSchluessel) : -1;
    if (index < 0)
        return -1;
    return DateToIntDate(terms->Items(index)->NettoFaellig(IntDateToDate(kopf.BelegDat),
                                                           IntDateToDate(kopf.Valutadatum)));
}

namespace {

// The due date of the copy of head source dated today: what its term gives; without the term
// the source's days between voucher and due date from today.
int copiedFaelligDat(const TRechnungRow &source, int today)
{
    TRechnungRow copy = source;
    copy.BelegDat = today;
    if (source.Valutadatum == source.BelegDat)
        copy.Valutadatum = today;
    if (const int faellig = FaelligDatDerZahlkond(CompanyLists().Zahlkond, copy); faellig >= 0)
        return faellig;
    if (source.FaelligDat == 0 || source.BelegDat == 0)
        return source.FaelligDat;
    const double days = IntDateToDate(source.FaelligDat) - IntDateToDate(source.BelegDat);
    return DateToIntDate(IntDateToDate(today) + days);
}

} // namespace

int CopyOrReverseBeleg(TDatabase &db, int LfdNr, int Mode)
{
    const int sign = Mode == cmReverse ? -1 : 1;
    const int today = DateToIntDate(Date());
    const QString kuerzel = UserKuerzel();
    bool found = false;
    const int newHead = SaveWithNewLfdNr(db, [&](int h) {
        TQuery read(&db);
        read.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        MapDataSetTableNames(read);
        read.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
        read.Open();
        found = !read.Eof();
        if (!found)
            return; // deleted at another workstation meanwhile
        const TRechnungRow source = ReadRechnungRow(read);
        read.Close();
        if (Mode == cmReverse && Trim(source.Status) != StatusCode(stUebergeben)) {
            throw Exception(u"Die Rechnung kann nicht storniert werden: nur eine übergebene "
                            u"Rechnung kann storniert werden, diese hat inzwischen den Status "
                            u"%1."_s.arg(Trim(source.Status)));
        }

        double belegnummer = source.Belegnummer;
        if (Mode == cmCopy) {
            TQuery max(&db);
            max.SQL().Add(u"SELECT max(Belegnummer) FROM  LMRechnungen WHERE Kasse = :Kasse"_s);
            MapDataSetTableNames(max);
            max.ParamByName(u"Kasse"_s).SetAsInteger(source.Kasse);
            max.Open();
            belegnummer = max.Fields(0).AsFloat() + 1;
        }
        // An opening balance of the cash-book program is not copied but removed.
        if (belegnummer == -1 && IsCashBookTable() &&
            TrimTrailing(source.Buchungstext) == u"Eröffnungssaldo"_s) {
            TQuery del(&db);
            del.SQL().Add(u"DELETE FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
            MapDataSetTableNames(del);
            del.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
            del.ExecSQL();
            return;
        }

        TQuery insert(&db);
        int next = h;
        const int faellig = copiedFaelligDat(source, today);
        // Inserts one row of the copy under the next running number; kopfsatz is 0 for the
        // head, h for a line.
        const auto CopyBelegRow = [&](const TRechnungRow &row, int kopfsatz) {
            InsertRechnungRow(insert, copiedRow(row, next++, kopfsatz, belegnummer, sign, today,
                                                kuerzel, faellig));
        };
        CopyBelegRow(source, 0);
        TQuery lines(&db);
        lines.SQL().Add(
            u"SELECT * FROM  LMRechnungen WHERE KopfsatzLfdNr = :LfdNr ORDER BY LfdNr"_s);
        MapDataSetTableNames(lines);
        lines.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
        lines.Open();
        for (; !lines.Eof(); lines.Next())
            CopyBelegRow(ReadRechnungRow(lines), h);
        lines.Close();

        if (Mode == cmReverse) {
            TQuery status(&db);
            status.SQL().Add(u"UPDATE  LMRechnungen SET Status = :Status"_s);
            status.SQL().Add(u"WHERE (LfdNr = :LfdNr OR KopfsatzLfdNr = :LfdNr) AND "
                             u"Status = :Uebergeben"_s);
            MapDataSetTableNames(status);
            status.ParamByName(u"Status"_s).SetAsString(StatusCode(stStorniert));
            status.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
            status.ParamByName(u"Uebergeben"_s).SetAsString(StatusCode(stUebergeben));
            status.ExecSQL();
        }
        copyAddress(db, source, h);
    });
    return found ? newHead : -1;
}

namespace {

// DeleteBeleg's statements, inside the caller's transaction.
int deleteBelegRows(TDatabase &db, int LfdNr)
{
    int result = -1;
    {
        TQuery read(&db);
        read.SQL().Add(
            u"SELECT Buchungsschluessel, Herkunft FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        MapDataSetTableNames(read);
        read.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
        read.Open();
        if (!read.Eof() && IstStornoSchluessel(read.Fields(0).AsInteger())) {
            // a reversal: its source is transferred again
            result = int(ParseIntOrZero(read.Fields(1).AsString()));
            TQuery source(&db);
            source.SQL().Add(u"UPDATE  LMRechnungen SET Status = :Status"_s);
            source.SQL().Add(u"WHERE (LfdNr = :Quelle OR KopfsatzLfdNr = :Quelle) AND "
                             u"Status = :Storniert"_s);
            MapDataSetTableNames(source);
            source.ParamByName(u"Status"_s).SetAsString(StatusCode(stUebergeben));
            source.ParamByName(u"Quelle"_s).SetAsInteger(result);
            source.ParamByName(u"Storniert"_s).SetAsString(StatusCode(stStorniert));
            source.ExecSQL();
        }
    }
    const auto remove = [&db, LfdNr](const QString &sql, bool withApplication = false) {
        TQuery q(&db);
        q.SQL().Add(sql);
        MapDataSetTableNames(q);
        q.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
        if (withApplication)
            q.ParamByName(u"Applikation"_s).SetAsString(addressApplication());
        q.ExecSQL();
    };
    remove(u"DELETE FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
    remove(u"DELETE FROM  LMRechnungen WHERE KopfsatzLfdNr = :LfdNr"_s);
    remove(u"DELETE FROM  LMBemerkungen WHERE LfdNr = :LfdNr"_s);
    remove(u"DELETE FROM  KRAnschrift WHERE Applikation = :Applikation AND Belegnummer = :LfdNr"_s,
           true);
    return result;
}

} // namespace

int DeleteBeleg(TDatabase &db, int LfdNr)
{
    TTransaction tx(db);
    const int result = deleteBelegRows(db, LfdNr);
    tx.Commit();
    return result;
}

QList<int> DeleteBelege(TDatabase &db, const QList<int> &LfdNrs)
{
    QList<int> sources;
    if (LfdNrs.isEmpty())
        return sources;
    TTransaction tx(db);
    for (int lfdNr : LfdNrs) {
        const int source = deleteBelegRows(db, lfdNr);
        if (source != -1)
            sources.append(source);
    }
    tx.Commit();
    return sources;
}
