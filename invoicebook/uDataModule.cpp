#include "invoicebook/uDataModule.h"

#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <map>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TDataModuleState
{
    TProgramSettings settings;
    TDataModule1 *module = nullptr; // not owned
    // the designation lists of the current company
    TBezeichList Zuordnungstexte;
    TBezeichList Buchungstexte;
    TBezeichList BankLaender;
    TBezeichList Sprachen;

    void Reset()
    {
        settings = TProgramSettings();
        module = nullptr;
        Zuordnungstexte.Clear();
        Buchungstexte.Clear();
        BankLaender.Clear();
        Sprachen.Clear();
    }
};

TDataModuleState &dataModuleState()
{
    return RunState<TDataModuleState>();
}

// Only the value 1 turns such an option on.
bool integerSwitch(const QString &section, const QString &key, int defaultValue)
{
    return GetHKLocalInteger(section, key, defaultValue) == 1;
}

// Any value but 0 turns it on.
bool plainSwitch(const QString &section, const QString &key, int defaultValue)
{
    return GetHKLocalInteger(section, key, defaultValue) != 0;
}

// A voucher that carries an external voucher number: its account and voucher number.
struct TFremdbelegTreffer
{
    int Konto = 0;
    double Belegnummer = 0;
};

// The accounts that carry the number: the first ten, then ", ...".
QString duplicateMessage(const QList<TFremdbelegTreffer> &treffer)
{
    QStringList accounts;
    bool more = false;
    int last = 0;
    for (const TFremdbelegTreffer &t : treffer) {
        if (!accounts.isEmpty() && t.Konto == last)
            continue;
        if (accounts.size() == 10) {
            more = true;
            break;
        }
        accounts.append(KontoToStr(t.Konto, true));
        last = t.Konto;
    }
    return u"Fremdbelegnummer existiert bereits auf folgenden Konten:\r\n"_s +
           accounts.join(u",  "_s) + (more ? u", ..."_s : QString());
}

// An invoice head as far as the question of its external voucher number concerns it.
struct TFremdbelegKopf
{
    int LfdNr = 0;
    int Konto = 0;
    double Belegnummer = 0;
    int Schluessel = 0; // the booking key as stored
    int Herkunft = 0;   // a reversal: the invoice it reverses
};

TFremdbelegKopf fremdbelegKopf(const TRechnungRow &row)
{
    return {row.LfdNr, row.KontoNr, row.Belegnummer, row.Buchungsschluessel,
            int(ParseIntOrZero(row.Herkunft))};
}

// The head in the query's columns from first on: KontoNr, Belegnummer, LfdNr,
// Buchungsschluessel, Herkunft.
TFremdbelegKopf fremdbelegKopf(const TQuery &q, int first)
{
    return {q.Fields(first + 2).AsInteger(), q.Fields(first).AsInteger(),
            q.Fields(first + 1).AsFloat(), q.Fields(first + 3).AsInteger(),
            int(ParseIntOrZero(q.Fields(first + 4).AsString()))};
}

// Whether one of the two reverses the other. A reversal carries the number of the invoice it
// reverses in Herkunft and that invoice's key negated; the reversal of a reversal carries the
// plain key again, and in Herkunft the reversal it cancels.
bool storniert(const TFremdbelegKopf &a, const TFremdbelegKopf &b)
{
    const auto reverses = [](const TFremdbelegKopf &x, const TFremdbelegKopf &y) {
        return x.Herkunft != 0 && x.Herkunft == y.LfdNr &&
               (IstStornoSchluessel(x.Schluessel) || IstStornoSchluessel(y.Schluessel));
    };
    return reverses(a, b) || reverses(b, a);
}

// The vouchers other than invoice eigen that carry its number: those of the accounting
// when there are any (inAccounting), else the invoice heads. buchhaltung holds the
// accounting's vouchers with the number in account and voucher order, rechnungen the
// company's heads with it in account, voucher and LfdNr order (eigen among them or not).
// An invoice, its reversal, the reversal of that reversal and so on are one voucher: they
// keep its voucher number, account and external number, and neither they nor the chain's
// postings in the accounting count against each other.
QList<TFremdbelegTreffer> fremdbelegRegel(const TFremdbelegKopf &eigen,
                                          const QList<TFremdbelegTreffer> &buchhaltung,
                                          const QList<TFremdbelegKopf> &rechnungen,
                                          bool &inAccounting)
{
    QList<TFremdbelegKopf> kette{eigen};
    const auto inKette = [&kette](const TFremdbelegKopf &k) {
        return std::any_of(kette.begin(), kette.end(),
                           [&k](const TFremdbelegKopf &g) { return g.LfdNr == k.LfdNr; });
    };
    for (bool gewachsen = true; gewachsen;) {
        gewachsen = false;
        for (const TFremdbelegKopf &k : rechnungen) {
            if (inKette(k) || std::none_of(kette.begin(), kette.end(),
                                           [&k](const auto &g) { return storniert(k, g); }))
                continue;
            kette.append(k);
            gewachsen = true;
        }
    }
    const bool storno = IstStornoSchluessel(eigen.Schluessel) || kette.size() > 1;

    inAccounting = false;
    QList<TFremdbelegTreffer> treffer;
    for (const TFremdbelegTreffer &t : buchhaltung) {
        // the chain's own postings
        if (storno && t.Konto == eigen.Konto && t.Belegnummer == eigen.Belegnummer)
            continue;
        treffer.append(t);
    }
    if (!treffer.isEmpty()) {
        inAccounting = true;
        return treffer;
    }
    for (const TFremdbelegKopf &k : rechnungen) {
        if (!inKette(k))
            treffer.append({k.Konto, k.Belegnummer});
    }
    return treffer;
}

// The invoice lfdNr as stored; only its number when it is no stored head (a new invoice).
TFremdbelegKopf fremdbelegEigen(TDatabase &db, int lfdNr)
{
    TRechnungKopf kopf;
    if (lfdNr <= 0 || !kopf.Load(db, lfdNr) || kopf.Row.KopfsatzLfdNr != 0)
        return {lfdNr};
    return fremdbelegKopf(kopf.Row);
}

// The number as the tables keep it, to be bound: the SQL schema keeps it blank-padded to its
// 25 characters, the suite's files trimmed.
QString gebundeneNummer(const QString &FremdbelegNr)
{
    return KindIn(CurrentDatasourceType(), SuiteFileKinds) ? Trim(FremdbelegNr)
                                                           : PadRight(FremdbelegNr, 25);
}

// Whether the number is asked about at all: the setting is on and it is not blank.
bool fremdbelegGefragt(const QString &FremdbelegNr)
{
    return ProgramSettings().PruefFremdbelegnummer && !IsBlank(FremdbelegNr);
}

// The accounting's postings of the company that carry the number: :Fremdbelegnummer, or with
// run that of each invoice head r of the run in front of them; distinct by account and voucher.
QString buchhaltungSQL(bool run)
{
    const TDatasourceType type = CurrentDatasourceType();
    const QString b = run ? u"b."_s : QString();
    const QString vorne = run ? u"r.LfdNr, "_s : QString();
    const QString belege = KindIn(type, SuiteFileKinds) ? u"FBKON"_s : u"Beleg"_s;
    const QString von = run ? u" LMRechnungen r, "_s + belege + u" b"_s : belege;
    if (KindIn(type, SuiteFileKinds)) {
        return u"SELECT DISTINCT "_s + vorne + b + u"KONTO_NR, "_s + b + u"BELEGNUMMER FROM "_s +
               von + u"\nWHERE "_s + b + u"FIRMENNUMMER = "_s +
               (run ? u"r.Firmennummer"_s : u":Firma"_s) + u" AND "_s + b +
               u"TEXT_FREMDBELEG_NR = "_s +
               (run ? u"r.Fremdbelegnummer"_s : u":Fremdbelegnummer"_s);
    }
    return u"SELECT DISTINCT "_s + vorne + KontoColumnExpr(b + u"Konto"_s, QString(), type) +
           u", "_s + b + u"Belegnummer FROM "_s + von + u"\nWHERE "_s + b + u"Firmennummer = "_s +
           (run ? u"r.Firmennummer"_s : u":Firma"_s) + u" AND "_s + b + u"Text_Fremdbeleg_Nr = "_s +
           (run ? u"r.Fremdbelegnummer"_s : u":Fremdbelegnummer"_s);
}

// The vouchers of the company other than invoice lfdNr that carry the number, as
// fremdbelegRegel answers (inAccounting when given). Empty when the setting is off or the
// number blank.
QList<TFremdbelegTreffer> fremdbelegTreffer(TDatabase &db, int firma, const QString &FremdbelegNr,
                                            int lfdNr, bool *inAccounting = nullptr)
{
    if (inAccounting)
        *inAccounting = false;
    if (!fremdbelegGefragt(FremdbelegNr))
        return {};
    const QString number = gebundeneNummer(FremdbelegNr);

    QList<TFremdbelegTreffer> buchhaltung;
    TQuery accounting(&db);
    for (const QString &line : buchhaltungSQL(false).split(u'\n'))
        accounting.SQL().Add(line);
    // In account order, so that the message lists the same accounts each time.
    accounting.SQL().Add(u"ORDER BY 1, 2"_s);
    accounting.ParamByName(u"Firma"_s).SetAsInteger(firma);
    accounting.ParamByName(u"Fremdbelegnummer"_s).SetAsString(number);
    accounting.Open();
    for (; !accounting.Eof(); accounting.Next())
        buchhaltung.append({accounting.Fields(0).AsInteger(), accounting.Fields(1).AsFloat()});

    QList<TFremdbelegKopf> rechnungen;
    TQuery invoices(&db);
    invoices.SQL().Add(
        u"SELECT KontoNr, Belegnummer, LfdNr, Buchungsschluessel, Herkunft FROM  LMRechnungen"_s);
    invoices.SQL().Add(u"WHERE Firmennummer = :Firma AND Fremdbelegnummer = :Fremdbelegnummer"_s);
    invoices.SQL().Add(u"AND LfdNr <> :LfdNr AND KopfsatzLfdNr = 0"_s);
    invoices.SQL().Add(u"ORDER BY KontoNr, Belegnummer, LfdNr"_s);
    MapDataSetTableNames(invoices);
    invoices.ParamByName(u"Firma"_s).SetAsInteger(firma);
    invoices.ParamByName(u"Fremdbelegnummer"_s).SetAsString(number);
    invoices.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    invoices.Open();
    for (; !invoices.Eof(); invoices.Next())
        rechnungen.append(fremdbelegKopf(invoices, 0));

    if (buchhaltung.isEmpty() && rechnungen.isEmpty())
        return {};
    // the invoice itself is read once a voucher carries the number
    bool imFiBu = false;
    const QList<TFremdbelegTreffer> treffer =
        fremdbelegRegel(fremdbelegEigen(db, lfdNr), buchhaltung, rechnungen, imFiBu);
    if (inAccounting)
        *inAccounting = imFiBu;
    return treffer;
}

// What "geprüft" and the transfer say of an invoice whose number others carry.
QString fremdbelegMangelText(const QString &FremdbelegNr, const QList<TFremdbelegTreffer> &treffer,
                             bool inAccounting)
{
    if (treffer.isEmpty())
        return QString();
    QStringList belege;
    for (const TFremdbelegTreffer &t : treffer) {
        if (belege.size() == 10) {
            belege.append(u"..."_s);
            break;
        }
        belege.append(u"Beleg %1 (Konto %2)"_s.arg(Format(u"%.0f"_s, {t.Belegnummer}),
                                                   KontoToStr(t.Konto, true)));
    }
    return u"Fremdbelegnummer „%1“ existiert bereits%2: "_s.arg(
               Trim(FremdbelegNr), inAccounting ? u" in der Finanzbuchhaltung"_s : QString()) +
           belege.join(u", "_s);
}

// Heads of a run per statement of FremdbelegMaengel.
constexpr qsizetype kKoepfeProAbfrage = 100;

} // namespace

// ---- Program settings -------------------------------------------------------------------------

TProgramSettings ReadProgramSettings(const QString &Section)
{
    const QString &s = Section;
    TProgramSettings r;
    r.MeldungenAnzeigen = integerSwitch(s, u"Meldungen anzeigen?"_s, 1);
    r.Zusatztext = GetHKLocalText(s, u"_Zusatztext"_s, u"alle"_s);
    r.Datenpfad = GetHKLocalText(s, u"Datenpfad"_s, GetProgramFolder() + u"LumerantDaten"_s);
    r.Vorerfassung = integerSwitch(s, u"Vorerfassung von Rechnungen erlauben?"_s, 0);
    r.OPVerfolgung = integerSwitch(s, u"OP-Verfolgung erlauben?"_s, 1);
    r.AlleBuchungsarten = integerSwitch(s, u"Vorerfassung: Alle Buchungsarten zulassen?"_s, 0);
    r.MatchcodeStattKontoname = integerSwitch(s, u"Vorerfassung: Matchcode statt Kontoname?"_s, 1);
    r.FarbeTabellierpapier = GetHKLocalInteger(s, u"Farbe: Tabellierpapier"_s, 16777200);
    r.Archivsystem = integerSwitch(s, u"Archivsystem zur Beleganzeige vorhanden?"_s, 0);
    r.PruefBelegdatum = integerSwitch(s, u"Prüfstufe: Belegdatum gegen aktuelle Periode?"_s, 1);
    r.PruefFremdbelegnummer = GetHKLocalBool(s, u"Prüfstufe: Fremdbelegnummer eindeutig?"_s, true);
    r.PruefKSTEingabe = integerSwitch(s, u"Prüfstufe: Eingegebene KST etc. prüfen?"_s, 1);
    r.ZuordnungstextLeeren =
        plainSwitch(s, u"FiBu Übergabe: Zuordnungstext auf [leer] stellen?"_s, 0);
    r.ImmerDivSab = plainSwitch(s, u"FiBu Übergabe: Immer in DIV/SAB aufteilen?"_s, 0);
    r.PersonenkontenThread = plainSwitch(s, u"_Thread für Personenkonten benutzen"_s, 0);
    r.UntergeordneteKSTNichtAuswerten = plainSwitch(s, u"_Untergeordnete KST nicht auswerten"_s, 1);
    r.ERBuchungstextKreditor = plainSwitch(s, u"ER: Buchungstext aus Kreditorennamen füllen?"_s, 0);
    r.ARBuchungstextDebitor = plainSwitch(s, u"AR: Buchungstext aus Debitorennamen füllen?"_s, 0);
    r.LoeschenInHistorie = plainSwitch(s, u"Löschen in der Historie möglich?"_s, 1);
    r.StandardMwStSchluessel = GetHKLocalInteger(s, u"Standard MwSt-Schlüssel"_s, 1);
    bool ok = false;
    const int gegenkonto = GetHKLocalText(s, u"Standard Gegenkonto"_s, u"0"_s).toInt(&ok);
    r.StandardGegenkonto = ok ? gegenkonto : 0;
    r.StandardGegenkontoNegativ = r.StandardGegenkonto < 0;
    r.GegenkontoBeibehalten = GetHKLocalBool(s, u"Bei Eingabe Gegenkonto beibehalten?"_s, true);
    r.SperrdatumIgnorieren = plainSwitch(s, u"_SperrdatumIgnorieren?"_s, 0);
    r.BeleglisteAktualisieren = plainSwitch(s, u"_Belegliste automatisch aktualisieren?"_s, 1);
    r.UlxIntegration = integerSwitch(s, u"Kostenrechnung: Ulx-Integration aktiv?"_s, 0);
    r.ObnIntegration = integerSwitch(s, u"Kostenrechnung: Obn-Integration aktiv?"_s, 0);

    DeleteHKLocal(s, u"Ist die Hauswährung EURO?"_s);
    DeleteHKLocal(s, u"Vorerfassung: Matchcode statt Kontoname"_s);
    return r;
}

const TProgramSettings &ProgramSettings()
{
    return dataModuleState().settings;
}

void SetProgramSettings(const TProgramSettings &settings)
{
    dataModuleState().settings = settings;
}

// ---- Table names and scratch folder -----------------------------------------------------------

void SetInvoiceBookTableNames(TDatasourceType type)
{
    const bool shortNames = KindIn(type, SuiteFileKinds);
    TSharedTableNames &names = SharedTableNames();
    names.Rechnungen = shortNames ? u"FBLMR"_s : u"LMRechnungen"_s;
    names.Bemerkungen = shortNames ? u"FBLMB"_s : u"LMBemerkungen"_s;
    names.Anschrift = shortNames ? u"FBKRA"_s : u"KRAnschrift"_s;
    names.Kassen.clear();
    names.WaehrDef.clear();
}

QString PrepareScratchFolder()
{
    // The temporary path is shared by all users here: the folder carries the user's name
    // and is kept to its owner.
    const QString folder =
        QDir(QDir::tempPath()).absoluteFilePath(u"Lumerant-"_s + WindowsUserName());
    if (!QDir().mkpath(folder))
        throw Exception(u"Der temporäre Ordner ["_s + folder + u"] kann nicht angelegt werden."_s);
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::getuid()))
        throw Exception(u"Der temporäre Ordner ["_s + folder +
                        u"] gehört einem anderen Benutzer."_s);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// ---- The designation lists --------------------------------------------------------------------

TBezeichList &Zuordnungstexte()
{
    return dataModuleState().Zuordnungstexte;
}

TBezeichList &Buchungstexte()
{
    return dataModuleState().Buchungstexte;
}

TBezeichList &BankLaender()
{
    return dataModuleState().BankLaender;
}

TBezeichList &Sprachen()
{
    return dataModuleState().Sprachen;
}

// ---- Checks on the invoice table --------------------------------------------------------------

bool ValidateFremdbelegNr(TDatabase &db, const TFirmenListItem &Firma, const QString &FremdbelegNr,
                          QString &ResultStr, int LMRechnungLfdNr)
{
    ResultStr.clear();
    const QList<TFremdbelegTreffer> treffer =
        fremdbelegTreffer(db, Firma.Firmennummer, FremdbelegNr, LMRechnungLfdNr);
    if (treffer.isEmpty())
        return true;
    ResultStr = duplicateMessage(treffer);
    return false;
}

QString FremdbelegMangel(TDatabase &db, const TRechnungRow &kopf)
{
    bool inAccounting = false;
    const QList<TFremdbelegTreffer> treffer =
        fremdbelegTreffer(db, kopf.Firmennummer, kopf.Fremdbelegnummer, kopf.LfdNr, &inAccounting);
    return fremdbelegMangelText(kopf.Fremdbelegnummer, treffer, inAccounting);
}

std::map<int, QString> FremdbelegMaengel(TDatabase &db, const QList<TRechnungRow> &koepfe)
{
    std::map<int, QString> result;
    QList<const TRechnungRow *> gefragt;
    for (const TRechnungRow &kopf : koepfe) {
        if (fremdbelegGefragt(kopf.Fremdbelegnummer))
            gefragt.append(&kopf);
    }
    for (qsizetype first = 0; first < gefragt.size(); first += kKoepfeProAbfrage) {
        const QList<const TRechnungRow *> teil = gefragt.mid(first, kKoepfeProAbfrage);
        QStringList params;
        for (qsizetype i = 0; i < teil.size(); ++i)
            params << u":K"_s + QString::number(i);
        const QString welche = u"r.LfdNr IN ("_s + params.join(u", "_s) + u')';
        const auto binden = [&teil](TQuery &q) {
            MapDataSetTableNames(q);
            for (qsizetype i = 0; i < teil.size(); ++i)
                q.ParamByName(u"K"_s + QString::number(i)).SetAsInteger(teil[i]->LfdNr);
        };

        // each head's number among the accounting's postings and the company's heads, the
        // run's own among them, both compared by the database as the single question does
        std::map<int, QList<TFremdbelegTreffer>> buchhaltung;
        TQuery accounting(&db);
        for (const QString &line : buchhaltungSQL(true).split(u'\n'))
            accounting.SQL().Add(line);
        accounting.SQL().Add(u"AND "_s + welche);
        accounting.SQL().Add(u"ORDER BY 1, 2, 3"_s);
        binden(accounting);
        accounting.Open();
        for (; !accounting.Eof(); accounting.Next()) {
            buchhaltung[accounting.Fields(0).AsInteger()].append(
                {accounting.Fields(1).AsInteger(), accounting.Fields(2).AsFloat()});
        }

        std::map<int, QList<TFremdbelegKopf>> rechnungen;
        TQuery invoices(&db);
        invoices.SQL().Add(u"SELECT r.LfdNr, o.KontoNr, o.Belegnummer, o.LfdNr, "
                           u"o.Buchungsschluessel, o.Herkunft"_s);
        invoices.SQL().Add(u"FROM  LMRechnungen r, LMRechnungen o"_s);
        invoices.SQL().Add(u"WHERE o.Firmennummer = r.Firmennummer AND "
                           u"o.Fremdbelegnummer = r.Fremdbelegnummer"_s);
        invoices.SQL().Add(u"AND o.LfdNr <> r.LfdNr AND o.KopfsatzLfdNr = 0 AND "_s + welche);
        invoices.SQL().Add(u"ORDER BY 1, o.KontoNr, o.Belegnummer, o.LfdNr"_s);
        binden(invoices);
        invoices.Open();
        for (; !invoices.Eof(); invoices.Next())
            rechnungen[invoices.Fields(0).AsInteger()].append(fremdbelegKopf(invoices, 1));

        for (const TRechnungRow *kopf : teil) {
            const auto b = buchhaltung.find(kopf->LfdNr);
            const auto r = rechnungen.find(kopf->LfdNr);
            if (b == buchhaltung.end() && r == rechnungen.end())
                continue;
            bool inAccounting = false;
            const QList<TFremdbelegTreffer> treffer = fremdbelegRegel(
                fremdbelegKopf(*kopf),
                b == buchhaltung.end() ? QList<TFremdbelegTreffer>() : b->second,
                r == rechnungen.end() ? QList<TFremdbelegKopf>() : r->second, inAccounting);
            if (!treffer.isEmpty())
                result[kopf->LfdNr] =
                    fremdbelegMangelText(kopf->Fremdbelegnummer, treffer, inAccounting);
        }
    }
    return result;
}

bool ValidateRecord(TDatabase &db, int LfdNr, QString *Grund)
{
    const auto incomplete = [Grund](const QString &why) {
        if (Grund)
            *Grund = why;
        return false;
    };
    // the head and its lines, every line in its place, so that the message can name it
    TQuery q(&db);
    q.SQL().Add(u"SELECT "_s + RechnungColumns().join(u", "_s) + u" FROM  LMRechnungen"_s);
    q.SQL().Add(u"WHERE LfdNr = :LfdNr OR KopfsatzLfdNr = :Kopf ORDER BY KopfsatzLfdNr, LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(LfdNr);
    q.ParamByName(u"Kopf"_s).SetAsInteger(LfdNr);
    q.Open();
    if (q.Eof() || q.FieldByName(u"KopfsatzLfdNr"_s).AsInteger() != 0)
        return incomplete(u"Rechnung %1: nicht mehr vorhanden"_s.arg(LfdNr));
    const TRechnungRow kopf = ReadRechnungRow(q);
    if (kopf.KontoNr == 0) {
        // the invoice as the list shows it: voucher number and account
        return incomplete(Format(u"Beleg %.0f"_s, {kopf.Belegnummer}) +
                          u": fehlendes Konto (Debitor/Kreditor)"_s);
    }
    // the question the editor asks of the head's external voucher number
    if (const QString doppelt = FremdbelegMangel(db, kopf); !doppelt.isEmpty()) {
        return incomplete(u"Beleg %1 (Konto %2): "_s.arg(Format(u"%.0f"_s, {kopf.Belegnummer}),
                                                         KontoToStr(kopf.KontoNr, true)) +
                          doppelt);
    }
    TFirmenList *companies = GetCompanies();
    const TFirmenListItem *firma = companies ? companies->ItemOf(kopf.Firmennummer) : nullptr;
    // the keys of the company's tax table at each line's voucher date
    TMWSTList *steuertabelle = nullptr;
    if (firma)
        GetMWSTTab(steuertabelle);
    int zeile = 0;
    for (q.Next(); !q.Eof(); q.Next()) {
        ++zeile;
        const TZeilenMangel m =
            ZeilenMangel(ZeilenWerte(ReadRechnungRow(q)), firma, steuertabelle, true);
        if (m)
            return incomplete(ZeilenMangelText(kopf, zeile, m));
    }
    return true;
}

QString UnvollstaendigListe(const QStringList &gruende)
{
    if (gruende.isEmpty())
        return QString();
    constexpr int kShown = 10;
    QString text = u"\r\n\r\n"_s + gruende.mid(0, kShown).join(u"\r\n"_s);
    if (gruende.size() > kShown)
        text += u"\r\n... und %1 weitere"_s.arg(gruende.size() - kShown);
    return text;
}

// ---- The data module ----------------------------------------------------------------------------

TDataModule1::TDataModule1()
{
    TDataModuleState &st = dataModuleState();
    st.settings = ReadProgramSettings(LumerantSection());
    SetUntergeordneteKSTNichtAuswerten(st.settings.UntergeordneteKSTNichtAuswerten);
    SetInvoiceBookTableNames(CurrentDatasourceType());

    try {
        m_scratchFolder = PrepareScratchFolder();
    } catch (const Exception &e) {
        ShowMessage(e.Message());
        throw EProgramExit(1);
    }

    // Server, user and password come from the client's data-source settings only.
    QString errorText;
    OpenClientDatabase(dbMORVEK, u"dbMORVEK"_s, LumerantSection(), LumerantClientsSection(),
                       errorText);
    st.module = this;
}

TDataModule1::~TDataModule1()
{
    if (dataModuleState().module == this)
        dataModuleState().module = nullptr;
    dbMORVEK.Close();
}

bool TDataModule1::ValidateFremdbelegNr(const TFirmenListItem &Firma, const QString &FremdbelegNr,
                                        QString &ResultStr, int LMRechnungLfdNr)
{
    return ::ValidateFremdbelegNr(dbMORVEK, Firma, FremdbelegNr, ResultStr, LMRechnungLfdNr);
}

bool TDataModule1::ValidateRecord(int LfdNr)
{
    return ::ValidateRecord(dbMORVEK, LfdNr);
}

TDataModule1 *DataModule1()
{
    return dataModuleState().module;
}
