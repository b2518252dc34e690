#include "invoicebook/uFiBuUebergabe.h"

#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uPhrases.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---- The rows of a run ----------------------------------------------------------------------

// A head with its lines, in the order of the run.
struct TBeleg
{
    TRechnungRow Kopf;
    QList<TRechnungRow> Zeilen;
};

// One row's share of the run: its records and how its status is set.
struct TSchritt
{
    int LfdNr = 0;
    bool Freigabe = false; // the line of a single booking: Freigabe_ID instead of Aenderungs_ID
    QByteArray Buchung;    // may be empty (that line went into its head's record)
    int KST_KTR1 = 0;      // the record's cost objects, for the trace of its writing
    int KST_KTR2 = 0;
    QByteArray Anschrift;        // empty: none
    QByteArray Steueraufteilung; // written after the row: the split booking is complete
};

QString tableName()
{
    return SharedTableNames().Rechnungen;
}

QString failureText(const TRechnungRow &zeile, const QString &message)
{
    return u"Beleg %1 (lfd. Nr. %2): "_s.arg(Format(u"%.0f"_s, {zeile.Belegnummer}))
               .arg(zeile.LfdNr) +
           message;
}

// "0" or "1"; a blank counts as 0 (servers cut the blank of the one-character column).
bool ohneWarenwert(const TRechnungRow &zeile)
{
    const QString text = zeile.OhneWarenwert.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        throw Exception(
            u"Das Kennzeichen \"ohne Warenwert\" [%1] ist keine Zahl."_s.arg(zeile.OhneWarenwert));
    }
    return value != 0;
}

// The rounding of the tax split: to the cent, halves to the even cent.
double roundCents(double value)
{
    return double(Round(value * 100)) / 100;
}

// ---- Building the records -------------------------------------------------------------------

class TAufbau
{
public:
    TAufbau(TDatabase &db, TFirmenListItem &firma, IUebergabeStammdaten &stammdaten,
            const TUebergabeEinstellungen &einstellungen, int uebergabeNr)
        : m_db(db), m_firma(firma), m_stammdaten(stammdaten), m_einstellungen(einstellungen),
          m_uebergabeNr(uebergabeNr), m_jetzt(Now()), m_address(&db)
    {
        m_address.SQL().Add(u"SELECT * FROM  KRAnschrift"_s);
        m_address.SQL().Add(u"WHERE Applikation = :Applikation AND Firmennummer = :Firma AND "
                            u"Kasse = 0 AND PersKto = :PersKto AND Belegnummer = :Belegnummer"_s);
        MapDataSetTableNames(m_address);
    }

    QList<TSchritt> Build(const QList<TBeleg> &belege)
    {
        QList<TSchritt> steps;
        // the question of every head's external voucher number, asked of the whole run
        QList<TRechnungRow> koepfe;
        for (const TBeleg &beleg : belege)
            koepfe.append(beleg.Kopf);
        m_doppelt = FremdbelegMaengel(m_db, koepfe);
        for (const TBeleg &beleg : belege) {
            try {
                addBeleg(beleg, steps);
            } catch (const Exception &e) {
                throw Exception(failureText(beleg.Kopf, e.Message()));
            }
        }
        return steps;
    }

private:
    bool foreign(const TRechnungRow &z) const
    {
        const QString code = z.Waehrung.trimmed();
        return !code.isEmpty() && code != m_firma.Hauswaehrung.trimmed();
    }

    // The rate is asked of the master data for the row's rate date, as the accounting
    // converts: the head's stored rate is the one of the capture, and a split line's
    // column holds it only rounded to a whole number.
    double rate(const TRechnungRow &z)
    {
        const QString code = z.Waehrung.trimmed();
        if (code.isEmpty() || code == m_firma.Hauswaehrung.trimmed())
            return 1;
        const double r = m_stammdaten.Kurs(z.KontoNr, code, IntDateToDate(z.Kursdatum));
        if (!(r > 0) || !std::isfinite(r))
            throw Exception(u"Für die Währung %1 gibt es keinen gültigen Kurs."_s.arg(code));
        return r;
    }

    void addBeleg(const TBeleg &beleg, QList<TSchritt> &steps)
    {
        const TRechnungRow &kopf = beleg.Kopf;
        if (kopf.KontoNr == 0)
            throw Exception(u"Die Rechnung hat kein Personenkonto."_s);
        // an external voucher number the company already carries would be posted twice
        if (const auto doppelt = m_doppelt.find(kopf.LfdNr); doppelt != m_doppelt.end())
            throw Exception(doppelt->second + u"."_s);
        const int n = int(beleg.Zeilen.size());
        // a line the editor would refuse goes to the accounting neither (a key the tax table
        // lacks would post without tax, an account it deleted or never had, ...)
        for (int i = 0; i < n; ++i) {
            if (const QString grund = m_stammdaten.Zeilenmangel(beleg.Zeilen[i]); !grund.isEmpty())
                throw Exception(u"Zeile %1: "_s.arg(i + 1) + grund +
                                (grund.endsWith(u'.') ? QString() : u"."_s));
        }
        const bool split = kopf.Gegenkonto == 0 || n > 1 || m_einstellungen.ImmerDivSab;
        ++m_zeilenzaehler;

        TBuchungsart art = baBUC;
        int steuerschluessel = kopf.UstSchluessel;
        double menge = kopf.Menge;
        QString einheit = kopf.Mengeneinheit.trimmed();
        std::unique_ptr<TKardoSteueraufteilung> aufteilung;
        if (split) {
            art = baDIV;
            m_transaktion = m_zeilenzaehler;
            if (n > 0) {
                int lowest = beleg.Zeilen.first().UstSchluessel;
                int highest = lowest;
                for (const TRechnungRow &z : beleg.Zeilen) {
                    lowest = std::min(lowest, z.UstSchluessel);
                    highest = std::max(highest, z.UstSchluessel);
                }
                if (lowest == highest)
                    steuerschluessel = lowest;
                else
                    aufteilung = std::make_unique<TKardoSteueraufteilung>();
            }
            trace(u"TfMain.sbToFibuClick(%1): DIV"_s, kopf);
        } else {
            if (n == 1) {
                const TRechnungRow &einzige = beleg.Zeilen.first();
                steuerschluessel = einzige.UstSchluessel;
                menge = einzige.Menge;
                einheit = einzige.Mengeneinheit.trimmed();
            }
            trace(u"TfMain.sbToFibuClick(%1): BUC"_s, kopf);
        }

        TKardoBuchung buchung = record(kopf, art, steuerschluessel, menge, einheit);
        const double r = rate(kopf);
        buchung.SetKonto(kopf.KontoNr);
        buchung.SetGegenkonto(kopf.Gegenkonto);
        buchung.SetBetragEW(kopf.Bruttobetrag);
        buchung.SetSteuerbetragEW(kopf.Steuerbetrag / r);
        if (foreign(kopf)) {
            buchung.SetBetragFW(kopf.FW_Betrag);
            buchung.SetSteuerbetragFW(kopf.Steuerbetrag);
            buchung.SetWaehrungsnummer(m_stammdaten.WaehrungNr(kopf.Waehrung.trimmed()));
        } else {
            buchung.SetBetragFW(0);
            buchung.SetSteuerbetragFW(0);
            buchung.SetWaehrungsnummer(0);
        }
        int offen = n;
        double rest = -(buchung.GetBetragEW() + buchung.GetSteuerbetragEW());
        finish(buchung, kopf, art);

        TSchritt head;
        head.LfdNr = kopf.LfdNr;
        head.Buchung = buchung.DataStr();
        head.KST_KTR1 = buchung.GetKST_KTR1();
        head.KST_KTR2 = buchung.GetKST_KTR2();
        head.Anschrift = address(kopf);
        if (aufteilung)
            aufteilung->FillFrom(&buchung);
        steps.append(head);

        if (!split) {
            // the single line's values went into its head's record
            if (n == 1) {
                TSchritt line;
                line.LfdNr = beleg.Zeilen.first().LfdNr;
                line.Freigabe = true;
                steps.append(line);
            }
            return;
        }

        for (const TRechnungRow &z : beleg.Zeilen) {
            ++m_zeilenzaehler;
            trace(u"TfMain.sbToFibuClick(%1): SAB"_s, z);
            if (z.Gegenkonto == 0)
                throw Exception(u"Eine Aufteilungszeile hat kein Gegenkonto."_s);
            TKardoBuchung sab =
                record(z, baSAB, z.UstSchluessel, z.Menge, z.Mengeneinheit.trimmed());
            const double rz = rate(z);
            sab.SetKonto(z.Gegenkonto);
            sab.SetGegenkonto(z.KontoNr);
            sab.SetBetragEW(z.Bruttobetrag + z.Steuerbetrag / rz);
            --offen;
            rest -= sab.GetBetragEW();
            // the last line takes the rounding difference
            if (offen == 0)
                sab.SetBetragEW(sab.GetBetragEW() + rest);
            sab.SetSteuerbetragEW(z.Steuerbetrag / rz);
            sab.SetBetragFW(0);
            sab.SetSteuerbetragFW(0);
            sab.SetWaehrungsnummer(0);
            finish(sab, z, baSAB);
            if (aufteilung) {
                if (foreign(z)) {
                    aufteilung->AddRecord(z.UstSchluessel,
                                          roundCents(z.Bruttobetrag + z.Steuerbetrag / rz),
                                          -z.Steuerbetrag / rz);
                } else {
                    aufteilung->AddRecord(z.UstSchluessel, z.Bruttobetrag + z.Steuerbetrag,
                                          -z.Steuerbetrag);
                }
            }
            TSchritt line;
            line.LfdNr = z.LfdNr;
            line.Buchung = sab.DataStr();
            line.KST_KTR1 = sab.GetKST_KTR1();
            line.KST_KTR2 = sab.GetKST_KTR2();
            steps.append(line);
        }
        if (aufteilung)
            steps.last().Steueraufteilung = aufteilung->DataStr();
    }

    // The record of a row with the fields every kind shares.
    TKardoBuchung record(const TRechnungRow &z, TBuchungsart art, int steuerschluessel,
                         double menge, const QString &einheit)
    {
        const int index = BelegartIndex(z.Buchungsschluessel);
        TKardoBuchung b(u"LM"_s, QString::fromLatin1(BelegartEintrag(index).Code));
        b.Firma = &m_firma;
        b.UlxIntegration = m_einstellungen.UlxIntegration;
        b.ObnIntegration = m_einstellungen.ObnIntegration;
        b.SetBuchungsart(art);
        b.SetErfassungsStapelNr(m_uebergabeNr);
        b.SetTransaktionsNr(m_transaktion);
        b.SetFirmennummer(z.Firmennummer);
        b.SetFiliale(z.Filiale);
        b.SetBuchungsperiode(z.Buchungsperiode);
        b.SetErfassungsdatum(m_jetzt);
        b.SetOhneWarenwert(ohneWarenwert(z));
        if (art != baDIV && (menge != 0 || !einheit.isEmpty())) {
            b.SetMenge(menge * BelegartEintrag(index).MengenVorzeichen);
            b.SetME(einheit);
        }
        b.SetSteuersatznummer(steuerschluessel);
        return b;
    }

    // The fields after the amounts: texts, dates, tax rate, cost objects, payment.
    void finish(TKardoBuchung &b, const TRechnungRow &z, TBuchungsart art)
    {
        b.SetBuchungstext(z.Buchungstext);
        b.SetBelegdatum(IntDateToDate(z.BelegDat));
        b.SetValutadatum(IntDateToDate(z.Valutadatum));
        b.SetBetragEW_EUR(m_firma.Hauswaehrung.trimmed() != u"EUR"_s);
        b.SetBelegnummer(z.Belegnummer);
        b.SetAuftragsnummer(z.Auftragsnummer);
        if (z.UStProz < 0) {
            throw Exception(
                u"Der Steuerprozentsatz %1 ist negativ."_s.arg(Format(u"%.2f"_s, {z.UStProz})));
        }
        b.SetSteuerprozentsatz(z.UStProz);

        if (TraceActive) {
            TraceMsg(tkSettings, 0,
                     u"TfMain.sbToFibuClick(): KOAeingabe=%1, KST=%2, KTR=%3"_s
                         .arg(m_firma.KOAeingabe ? 1 : 0)
                         .arg(z.KST)
                         .arg(z.KTR));
        }
        const auto trace = [](const QString &text) {
            if (TraceActive)
                TraceMsg(tkSettings, 0, u"TfMain.sbToFibuClick(): "_s + text);
        };
        if (m_firma.KOAeingabe) {
            trace(u"KOA_KST + KST_KTR1 gefüllt"_s);
            b.SetKOA_KST(z.KTR);
            b.SetKST_KTR1(z.KST);
        } else if ((m_einstellungen.UlxIntegration || m_einstellungen.ObnIntegration) &&
                   m_firma.KOREStammFirma == -1) {
            trace(u"Ulx/Obn Logik wird benutzt"_s);
            if (art != baDIV)
                b.SetLieferscheinnummer(z.KTR_Ulx);
            if (z.KST != 0)
                b.SetKST_KTR1(z.KST);
        } else if (z.KTR != 0) {
            trace(u"KST_KTR1 + KST_KTR2 gefüllt"_s);
            b.SetKST_KTR1(z.KTR);
            b.SetKST_KTR2(z.KST);
        } else {
            trace(u"nur KST_KTR1 gefüllt"_s);
            b.SetKST_KTR1(z.KST);
        }

        b.SetZahlungskondition(z.ZahlkondSchluessel);
        b.SetSkontofaehig(z.BetragSkontofaehig);
        b.SetZuordnung(m_einstellungen.ZuordnungstextLeeren ? QString() : z.Zuordnungstext);
        b.SetTextFremdbelegNr(z.Fremdbelegnummer);
    }

    // The one-time address of an invoice on a sundry personal account.
    QByteArray address(const TRechnungRow &kopf)
    {
        const TUebergabeKonto konto = m_stammdaten.Konto(kopf.KontoNr);
        if (!konto.Gefunden || !konto.Personenkonto || konto.Kontenart != 2)
            return {};
        m_address.ParamByName(u"Applikation"_s).SetAsString(IsCashBookTable() ? u"K"_s : u"R"_s);
        m_address.ParamByName(u"Firma"_s).SetAsInteger(kopf.Firmennummer);
        m_address.ParamByName(u"PersKto"_s).SetAsInteger(kopf.KontoNr);
        m_address.ParamByName(u"Belegnummer"_s).SetAsInteger(kopf.LfdNr);
        m_address.Open();
        QByteArray result;
        if (!m_address.Eof()) {
            TKardoAnschriften a(u"LM"_s);
            a.SetInteger(Iko::Firmennummer, kopf.Firmennummer);
            a.SetKonto(kopf.KontoNr);
            a.SetFloat(Iko::Belegnummer, kopf.Belegnummer);
            const auto text = [this, &a](Iko::Feld feld, const char16_t *column) {
                if (const TField *f = m_address.FindField(QString::fromUtf16(column)))
                    a.SetText(feld, f->IsNull() ? QString() : f->AsString());
            };
            const auto integer = [this, &a](Iko::Feld feld, const char16_t *column) {
                if (const TField *f = m_address.FindField(QString::fromUtf16(column)))
                    a.SetInteger(feld, f->IsNull() ? 0 : int(ParseIntOrZero(f->AsString())));
            };
            text(Iko::Matchcode, u"Kurzanschrift");
            text(Iko::Name_1, u"Name_1");
            text(Iko::Name_2, u"Name_2");
            text(Iko::Abteilung_Empfaenger, u"Abteilung_Empfaeng");
            text(Iko::PLZ_Postfach, u"PLZ_Postfach");
            text(Iko::Postfach, u"Postfach");
            text(Iko::Strasse, u"Strasse");
            text(Iko::Postleitzahl, u"Postleitzahl");
            text(Iko::Ort_1, u"Ort_1");
            text(Iko::Ort_2, u"Ort_2");
            text(Iko::Zustell_Postamt, u"Zust_Postamt");
            text(Iko::Staaten_Kennzeichen, u"Land");
            text(Iko::Laender_Kennzeichen, u"Region");
            integer(Iko::Sprachenschluessel, u"Sprachen_SZ");
            text(Iko::Kurzanschrift, u"Kurzanschrift");
            text(Iko::Telefonnummer_2, u"Telefonnummer2");
            text(Iko::Telefonnummer_1, u"Telefonnummer1");
            text(Iko::Telefaxnummer, u"Telefaxnummer");
            integer(Iko::Bank1_Land, u"Bank1_Land");
            text(Iko::Bank1_Leitzahl, u"Bank1_Leitzahl");
            text(Iko::Bank1_Bankkonto_Nummer, u"Bank1_Kontonummer");
            // both columns are younger than the table: older databases lack them
            text(Iko::IBAN_Nummer, u"Internat_Bank_Nr");
            text(Iko::Bank3_Leitzahl, u"SWIFT_Adresse");
            result = a.DataStr();
        }
        m_address.Close();
        return result;
    }

    void trace(const QString &text, const TRechnungRow &z) const
    {
        if (TraceActive)
            TraceMsg(tkSettings, 0, text.arg(Format(u"%.0f"_s, {z.Belegnummer})));
    }

    TDatabase &m_db;
    TFirmenListItem &m_firma;
    IUebergabeStammdaten &m_stammdaten;
    const TUebergabeEinstellungen &m_einstellungen;
    const int m_uebergabeNr;
    const TDateTime m_jetzt;
    TQuery m_address;
    int m_zeilenzaehler = 2;
    int m_transaktion = 0;
    std::map<int, QString> m_doppelt; // FremdbelegMaengel of the run
};

// Reads the rows of status "1" and "2" of the company and puts every line behind its
// head. A line whose head is not among them is left out (and stays as it is).
QList<TBeleg> readBelege(TDatabase &db, int firma)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT "_s + RechnungColumns().join(u", "_s));
    q.SQL().Add(u"FROM  LMRechnungen"_s);
    q.SQL().Add(u"WHERE Firmennummer = :Firma AND Status BETWEEN :MinStatus AND :MaxStatus"_s);
    q.SQL().Add(u"ORDER BY Belegnummer, BelegDat, LfdNr, KontoNr, KopfsatzLfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"Firma"_s).SetAsInteger(firma);
    q.ParamByName(u"MinStatus"_s).SetAsString(StatusCode(stGeprueft));
    q.ParamByName(u"MaxStatus"_s).SetAsString(StatusCode(stUebergabeStorniert));
    try {
        q.Open();
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, u"TfMain.sbToFibuClick(): qryToMorvek: "_s + e.Message(),
                 q.SQL().Text());
        throw;
    }
    QList<TBeleg> belege;
    std::map<int, qsizetype> headIndex;
    QList<TRechnungRow> lines;
    for (; !q.Eof(); q.Next()) {
        TRechnungRow z = ReadRechnungRow(q);
        if (z.KopfsatzLfdNr == 0) {
            headIndex[z.LfdNr] = belege.size();
            belege.append({std::move(z), {}});
        } else {
            lines.append(std::move(z));
        }
    }
    for (const TRechnungRow &z : lines) {
        const auto it = headIndex.find(z.KopfsatzLfdNr);
        if (it == headIndex.end()) {
            TraceMsg(tkWarning, 0,
                     u"TfMain.sbToFibuClick(): Zeile %1 ohne ihren Kopfsatz %2 wird nicht "
                     u"übertragen"_s.arg(z.LfdNr)
                         .arg(z.KopfsatzLfdNr));
            continue;
        }
        belege[it->second].Zeilen.append(z);
    }
    return belege;
}

int countTransfer(TDatabase &db, int uebergabeNr)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT COUNT(*) FROM  LMRechnungen WHERE UebergabeNr = :UebergabeNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"UebergabeNr"_s).SetAsInteger(uebergabeNr);
    q.Open();
    return q.Fields(0).AsInteger();
}

QString busyText()
{
    return u"Gerade läuft an einem anderen Arbeitsplatz eine Übergabe an die FiBu, oder eine "
           u"frühere Übergabe dieses Arbeitsplatzes, deren Verbindung zur Datenbank abgebrochen "
           u"ist, hält sie noch: die Datenbank gibt sie nach einigen Minuten frei. Bitte "
           u"versuchen Sie es später noch einmal."_s;
}

// On MariaDB the runs are serialised by a named lock of the server instead of a lock on the
// invoice table: a locking read of the highest number would lock every row it scans, and
// every other workstation's save would wait for the whole run. The lock belongs to the
// connection; it is released once the run's transaction has ended (or the connection
// with it).
class TNummernSperre
{
public:
    // Raises belegt when another session holds the lock for longer than timeoutMs.
    TNummernSperre(TDatabase &db, int timeoutMs, const QString &belegt = busyText()) : m_db(db)
    {
        if (CurrentDatasourceType() != dtMySQL)
            return;
        TQuery q(&m_db);
        q.SQL().Add(UebergabeSperreSQL(true));
        q.ParamByName(u"Sekunden"_s).SetAsInteger(std::max(1, (timeoutMs + 999) / 1000));
        try {
            q.Open();
        } catch (const Exception &e) {
            TraceMsg(tkErrorSQL, 0, u"TfMain.sbToFibuClick(): "_s + e.Message(), q.SQL().Text());
            throw;
        }
        if (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != 1)
            throw Exception(belegt);
        m_held = true;
    }
    ~TNummernSperre()
    {
        if (!m_held)
            return;
        try {
            TQuery q(&m_db);
            q.SQL().Add(UebergabeSperreSQL(false));
            q.Open();
        } catch (...) {
            TraceMsg(tkErrorSQL, 0,
                     u"TfMain.sbToFibuClick(): Sperre der Übergabenummer nicht "
                     u"freigegeben"_s);
        }
    }
    TNummernSperre(const TNummernSperre &) = delete;
    TNummernSperre &operator=(const TNummernSperre &) = delete;

private:
    TDatabase &m_db;
    bool m_held = false;
};

// Whether a run that left its journal had committed, once that cannot change any more: a
// session of this program whose connection was lost, and those that programs of this
// workstation killed meanwhile left on the server, are ended first, and the transfer number's
// lock is taken, which the run's session holds until it ends, a session of another workstation
// too. A late COMMIT of it would otherwise commit rows whose records were just cut off.
bool committedTransfer(TDatabase &db, int uebergabeNr, int sperrMs)
{
    const QString offen = u"Ob die Übergabe Nummer %1 an die FiBu in die Datenbank übernommen "
                          u"wurde, lässt sich noch nicht feststellen: "_s.arg(uebergabeNr);
    if (!db.EndLostSessions()) {
        // the journal stays until the outcome can be told; the user learns what keeps it open
        throw Exception(offen +
                        u"nicht jede Sitzung auf dem Datenbankserver, die sie noch abschließen "
                        u"könnte, ist beendet. Die Schnittstellendateien bleiben, wie sie sind; "
                        u"bitte versuchen Sie es noch einmal, sobald das behoben ist.\r\n\r\n"_s +
                        db.LostSessionsFailure());
    }
    const TNummernSperre sperre(
        db, sperrMs,
        offen + u"ihre Sitzung auf dem Datenbankserver, oder eine Übergabe an einem anderen "
                u"Arbeitsplatz, hält noch die Sperre der Übergabenummern; die Datenbank gibt sie "
                u"nach einigen Minuten frei. Bitte versuchen Sie es dann noch einmal."_s);
    return countTransfer(db, uebergabeNr) > 0;
}

int nextTransferNumber(TDatabase &db)
{
    TQuery q(&db);
    const QStringList statements = UebergabeNummerSQL(CurrentDatasourceType());
    try {
        for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
            q.SQL().Clear();
            q.SQL().Add(statements[i]);
            q.ExecSQL();
        }
        q.SQL().Clear();
        q.SQL().Add(statements.last());
        q.Open();
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, u"TfMain.sbToFibuClick(): "_s + e.Message(), q.SQL().Text());
        throw;
    }
    return q.Fields(0).AsInteger() + 1;
}

// The text of the error being handled, of whatever type.
QString currentErrorText()
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return u"Nicht genügend Arbeitsspeicher."_s;
    } catch (const std::exception &e) {
        return ExceptionText(e);
    } catch (...) {
        return u"Unbekannter Fehler."_s;
    }
}

// The status update of one row; the row must still be waiting for its transfer.
class TStatusUpdate
{
public:
    TStatusUpdate(TDatabase &db, bool freigabe, int uebergabeNr, const QString &kuerzel)
        : m_query(&db)
    {
        m_query.SQL().Add(u"UPDATE  LMRechnungen SET Status = :Status, UebergabeNr = :UebergabeNr, "
                          u"UebergabeDat = :UebergabeDat, "_s +
                          (freigabe ? u"Freigabe_ID"_s : u"Aenderungs_ID"_s) + u" = :Kuerzel"_s);
        m_query.SQL().Add(u"WHERE LfdNr = :LfdNr AND Status IN (:Geprueft, :Storniert)"_s);
        MapDataSetTableNames(m_query);
        m_query.ParamByName(u"Status"_s).SetAsString(StatusCode(stUebergeben));
        m_query.ParamByName(u"UebergabeNr"_s).SetAsInteger(uebergabeNr);
        m_query.ParamByName(u"UebergabeDat"_s).SetAsInteger(DateToIntDate(Date()));
        m_query.ParamByName(u"Kuerzel"_s).SetAsString(kuerzel);
        m_query.ParamByName(u"Geprueft"_s).SetAsString(StatusCode(stGeprueft));
        m_query.ParamByName(u"Storniert"_s).SetAsString(StatusCode(stUebergabeStorniert));
        m_query.Prepare();
    }

    void Execute(int lfdNr)
    {
        m_query.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
        m_query.ExecSQL();
        if (m_query.RowsAffected() != 1)
            throw Exception(ZeileGeaendertText(lfdNr));
    }

private:
    TQuery m_query;
};

QString abortText(const QString &message)
{
    return u"Die Übergabe an die FiBu wurde abgebrochen, es wurde nichts übertragen.\r\n\r\n"_s +
           message;
}

} // namespace

// ---- Master data -------------------------------------------------------------------------------

TUebergabeStammdaten::TUebergabeStammdaten(TFirmenListItem &firma) : m_firma(firma) {}

TUebergabeKonto TUebergabeStammdaten::Konto(int kontoNr)
{
    const auto it = m_konten.find(kontoNr);
    if (it != m_konten.end())
        return it->second;
    TUebergabeKonto konto;
    if (const TKontenListItem *item = FindKonto(&m_firma, kontoNr, 7)) {
        konto.Gefunden = true;
        konto.Personenkonto = item->IsPersonenkonto();
        konto.Satzart = item->Satzart;
        konto.Kontenart = item->Kontenart;
    }
    m_konten.emplace(kontoNr, konto);
    return konto;
}

double TUebergabeStammdaten::Kurs(int kontoNr, const QString &waehrung, TDateTime datum)
{
    // the rate depends on the account only by its record kind
    const TKontenListItem *item = FindKonto(&m_firma, kontoNr, 7);
    const auto key = std::make_tuple(waehrung, datum, item && item->Satzart == 2);
    const auto it = m_kurse.find(key);
    if (it != m_kurse.end())
        return it->second;
    const double rate = GetKurs(&m_firma, item, waehrung, datum);
    m_kurse.emplace(key, rate);
    return rate;
}

QString TUebergabeStammdaten::Zeilenmangel(const TRechnungRow &zeile)
{
    TMWSTList *list = nullptr;
    GetMWSTTab(list);
    // a missing contra account is the run's own refusal of a split line
    return ZeilenMangel(ZeilenWerte(zeile), &m_firma, list, false).Grund;
}

int TUebergabeStammdaten::WaehrungNr(const QString &waehrung)
{
    const auto it = m_waehrungen.find(waehrung);
    if (it != m_waehrungen.end())
        return it->second;
    TWaehrungList *list = nullptr;
    GetWaehrungen(m_firma.Firmennummer, list);
    const int nummer = list ? list->GetWaehrungNr(waehrung) : 0;
    m_waehrungen.emplace(waehrung, nummer);
    return nummer;
}

// ---- The run -----------------------------------------------------------------------------------

TUebergabeEinstellungen TUebergabeEinstellungen::Aus(const TProgramSettings &settings)
{
    TUebergabeEinstellungen e;
    e.ZuordnungstextLeeren = settings.ZuordnungstextLeeren;
    e.ImmerDivSab = settings.ImmerDivSab;
    e.UlxIntegration = settings.UlxIntegration;
    e.ObnIntegration = settings.ObnIntegration;
    return e;
}

TFiBuUebergabe::TFiBuUebergabe(TDatabase &db, TFirmenListItem &firma,
                               IUebergabeStammdaten &stammdaten)
    : Kuerzel(UserKuerzel()), m_db(db.ShortWaits()), m_firma(firma), m_stammdaten(stammdaten)
{}

TUebergabeSaetze TFiBuUebergabe::Reste(const QString &verzeichnis)
{
    const TDatabaseWait wait(m_db, u"Die Übergabe an die FiBu wird vorbereitet"_s);
    return UebergabeReste(m_db, verzeichnis, m_firma.Firmennummer);
}

bool TFiBuUebergabe::HatRechnungen()
{
    const TDatabaseWait wait(m_db, u"Die Übergabe an die FiBu wird vorbereitet"_s);
    TQuery q(&m_db);
    q.SQL().Add(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    q.SQL().Add(u"WHERE Firmennummer = :Firma AND Status BETWEEN :MinStatus AND :MaxStatus"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"Firma"_s).SetAsInteger(m_firma.Firmennummer);
    q.ParamByName(u"MinStatus"_s).SetAsString(StatusCode(stGeprueft));
    q.ParamByName(u"MaxStatus"_s).SetAsString(StatusCode(stUebergabeStorniert));
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

TUebergabeErgebnis TFiBuUebergabe::Ausfuehren(const QString &verzeichnis)
{
    const TDatabaseWait wait(m_db, u"Die Rechnungen werden an die FiBu übergeben"_s);
    // A database error that leaves the run unwrapped comes before anything was written: the
    // transaction cannot start, or the connection is lost (no rollback of its own to report).
    try {
        return lauf(verzeichnis);
    } catch (const EODBCError &e) {
        throw Exception(abortText(e.Message()));
    }
}

TUebergabeErgebnis TFiBuUebergabe::lauf(const QString &verzeichnis)
{
    TUebergabeErgebnis result;
    TFiBuSchnittstelle files(verzeichnis);
    result.DateiBuchungen = files.DateiName(sdBuchungen);
    result.DateiSteueraufteilung = files.DateiName(sdSteueraufteilung);
    files.Sperren(SperrTimeoutMs);
    files.Pruefen();
    files.Recover([this](int nr) { return committedTransfer(m_db, nr, SperrTimeoutMs); });
    const int hoechsteImVerzeichnis = files.HoechsteUebergabeNr();

    const QString kuerzel = Kuerzel.isEmpty() ? u" "_s : Kuerzel;
    // Declared in this order, the guards end the run the other way round: the transaction
    // rolls back unless committed, then the number lock is released, then the files are
    // cut back unless committed, whatever ends the run.
    std::optional<TNummernSperre> nummernSperre;
    TTransaction tx(m_db);
    QList<TSchritt> steps;
    try {
        nummernSperre.emplace(m_db, SperrTimeoutMs);
        // An undone transfer leaves no row with its number, but its lines stay in the
        // files: the number the folder keeps counts as well.
        result.UebergabeNr = std::max(nextTransferNumber(m_db), hoechsteImVerzeichnis + 1);
        const QList<TBeleg> belege = readBelege(m_db, m_firma.Firmennummer);
        // every record is built before anything is written
        TAufbau aufbau(m_db, m_firma, m_stammdaten, Einstellungen, result.UebergabeNr);
        steps = aufbau.Build(belege);
        for (const TBeleg &b : belege)
            result.Koepfe.append(b.Kopf.LfdNr);
    } catch (const Exception &e) {
        tx.Rollback();
        throw Exception(abortText(e.Message()));
    }
    if (steps.isEmpty()) {
        tx.Rollback();
        result.UebergabeNr = 0;
        return result;
    }

    try {
        files.Oeffnen(result.UebergabeNr);
        TStatusUpdate aenderung(m_db, false, result.UebergabeNr, kuerzel);
        TStatusUpdate freigabe(m_db, true, result.UebergabeNr, kuerzel);
        for (int i = 0; i < steps.size(); ++i) {
            const TSchritt &step = steps[i];
            if (Hook)
                Hook(TUebergabeSchritt::VorZeile, i);
            if (!step.Buchung.isEmpty()) {
                if (TraceActive) {
                    TraceMsg(tkSettings, 0,
                             u"TfMain.sbToFibuClick(): Schreibe Schnittstellendatei [%1], "
                             u"KST_KTR1=%2, KST_KTR2=%3"_s.arg(files.DateiName(sdBuchungen))
                                 .arg(step.KST_KTR1)
                                 .arg(step.KST_KTR2));
                }
                files.Anhaengen(sdBuchungen, step.Buchung);
                ++result.Buchungen;
            }
            if (!step.Anschrift.isEmpty()) {
                files.Anhaengen(sdAnschriften, step.Anschrift);
                ++result.Anschriften;
            }
            (step.Freigabe ? freigabe : aenderung).Execute(step.LfdNr);
            ++result.Zeilen;
            if (!step.Steueraufteilung.isEmpty()) {
                files.Anhaengen(sdSteueraufteilung, step.Steueraufteilung);
                ++result.Steueraufteilungen;
            }
            if (Hook)
                Hook(TUebergabeSchritt::NachZeile, i);
        }
        if (Hook)
            Hook(TUebergabeSchritt::VorSync, int(steps.size()));
        files.Flush();
        if (Hook)
            Hook(TUebergabeSchritt::VorCommit, int(steps.size()));
    } catch (const Exception &e) {
        try {
            tx.Rollback();
        } catch (const Exception &rollbackError) {
            TraceMsg(tkErrorSQL, 0,
                     u"TfMain.sbToFibuClick(): Rollback: "_s + rollbackError.Message());
        }
        QString message = e.Message();
        try {
            files.Rollback();
        } catch (const Exception &fileError) {
            message += u"\r\n\r\n"_s + fileError.Message();
        }
        throw Exception(abortText(message));
    }

    try {
        tx.Commit();
    } catch (...) {
        // Whether the server committed is not known: the database tells, once the lost
        // session is ended (a COMMIT held on a silent line could commit after the read).
        QString message;
        try {
            throw;
        } catch (const ECommitUnknown &e) {
            message = e.DriverMessage(); // a resolved outcome is told alone
        } catch (...) {
            message = currentErrorText();
        }
        bool committed = false;
        try {
            if (!m_db.EndLostSessions())
                throw Exception(m_db.LostSessionsFailure());
            committed = countTransfer(m_db, result.UebergabeNr) > 0;
        } catch (...) {
            // what keeps the outcome open, as far as the program knows it, above the driver's
            // text of the lost commit
            const QString grund = currentErrorText();
            files.Offenlassen();
            throw Exception(
                u"Die Übergabe Nummer %1 an die FiBu konnte nicht abgeschlossen werden; "
                u"ob die Datenbank sie übernommen hat, lässt sich nicht feststellen. Die "
                u"nächste Übergabe prüft das und bereinigt die Schnittstellendateien."
                u"\r\n\r\n"_s.arg(result.UebergabeNr) +
                (grund.isEmpty() || grund == message ? QString() : grund + u"\r\n\r\n"_s) +
                message);
        }
        if (!committed) {
            files.Rollback();
            throw Exception(abortText(message));
        }
    }
    // The database has committed: from here on the files are kept, whatever happens.
    try {
        if (Hook)
            Hook(TUebergabeSchritt::NachCommit, int(steps.size()));
    } catch (...) {
        files.Commit();
        throw;
    }
    files.Commit();
    return result;
}

// ---- Records a transfer writes again -----------------------------------------------------------

namespace {

// Transfer numbers per statement: many numbers are asked in parts.
constexpr int kNummernProAbfrage = 100;

QString anzahl(int n, const QString &eins, const QString &mehrere)
{
    return QString::number(n) + u' ' + (n == 1 ? eins : mehrere);
}

QString nummernText(const QList<int> &nummern)
{
    QStringList parts;
    for (int nr : nummern)
        parts << u"["_s + QString::number(nr) + u']';
    return (nummern.size() == 1 ? u"der Übergabe Nummer "_s : u"der Übergaben Nummer "_s) +
           parts.join(u", "_s);
}

// "Die Schnittstellendatei [..XXSEQINP] enthält noch 3 Buchungssätze <wessen>, die
// Schnittstellendatei [..XXSEQISA] noch 1 Steueraufteilungssatz."; "Sie enthält ..." for the
// posting file when the question names it already.
QString dateienText(const QString &verzeichnis, const TUebergabeSaetze &saetze,
                    const QString &wessen, bool buchungenGenannt = false)
{
    QStringList parts;
    const auto part = [&](TSchnittstelle datei, const QString &anzahlText) {
        const QString name = SchnittstellenDatei(verzeichnis, datei);
        if (!parts.isEmpty())
            parts << u"die Schnittstellendatei [%1] noch %2"_s.arg(name, anzahlText);
        else if (datei == sdBuchungen && buchungenGenannt)
            parts << u"Sie enthält noch %1 "_s.arg(anzahlText) + wessen;
        else
            parts << u"Die Schnittstellendatei [%1] enthält noch %2 "_s.arg(name, anzahlText) +
                         wessen;
    };
    if (saetze.Buchungen > 0)
        part(sdBuchungen, anzahl(saetze.Buchungen, u"Buchungssatz"_s, u"Buchungssätze"_s));
    if (saetze.Steueraufteilungen > 0) {
        part(sdSteueraufteilung, anzahl(saetze.Steueraufteilungen, u"Steueraufteilungssatz"_s,
                                        u"Steueraufteilungssätze"_s));
    }
    return parts.join(u", "_s) + u'.';
}

} // namespace

TUebergabeSaetze UebergabeReste(TDatabase &db, const QString &verzeichnis, int firma)
{
    const TSatzZaehlung dateien[] = {SchnittstellenSaetze(verzeichnis, sdBuchungen),
                                     SchnittstellenSaetze(verzeichnis, sdSteueraufteilung)};
    TUebergabeSaetze result;
    if (dateien[0].empty() && dateien[1].empty())
        return result;
    // the invoices a transfer of the company takes now
    std::set<TRechnungKennung> laufend;
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT DISTINCT Firmennummer, Belegnummer, KontoNr FROM  LMRechnungen"_s);
        q.SQL().Add(u"WHERE Firmennummer = :Firma AND Status BETWEEN :MinStatus AND :MaxStatus"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Firma"_s).SetAsInteger(firma);
        q.ParamByName(u"MinStatus"_s).SetAsString(StatusCode(stGeprueft));
        q.ParamByName(u"MaxStatus"_s).SetAsString(StatusCode(stUebergabeStorniert));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            laufend.insert({q.Fields(0).AsInteger(), qint64(std::llround(q.Fields(1).AsFloat())),
                            q.Fields(2).AsInteger()});
        }
    }
    const auto kennung = [](const TSatzKennung &k) {
        return TRechnungKennung{k.Firma, k.Belegnummer, k.Konto};
    };
    std::set<int> nummern;
    for (const TSatzZaehlung &saetze : dateien) {
        for (const auto &[k, n] : saetze) {
            if (k.UebergabeNr > 0 && laufend.count(kennung(k)))
                nummern.insert(k.UebergabeNr);
        }
    }
    // what the invoice table still holds under those numbers
    std::set<TSatzKennung> gehalten;
    const QList<int> liste(nummern.begin(), nummern.end());
    for (qsizetype first = 0; first < liste.size(); first += kNummernProAbfrage) {
        const qsizetype count = std::min<qsizetype>(kNummernProAbfrage, liste.size() - first);
        QStringList params;
        for (qsizetype i = 0; i < count; ++i)
            params << u":N"_s + QString::number(i);
        TQuery q(&db);
        q.SQL().Add(u"SELECT DISTINCT UebergabeNr, Firmennummer, Belegnummer, KontoNr"_s);
        q.SQL().Add(u"FROM  LMRechnungen WHERE UebergabeNr IN ("_s + params.join(u", "_s) + u')');
        MapDataSetTableNames(q);
        for (qsizetype i = 0; i < count; ++i)
            q.ParamByName(u"N"_s + QString::number(i)).SetAsInteger(liste[first + i]);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TSatzKennung k;
            k.UebergabeNr = q.Fields(0).AsInteger();
            k.Firma = q.Fields(1).AsInteger();
            k.Belegnummer = qint64(std::llround(q.Fields(2).AsFloat()));
            k.Konto = q.Fields(3).AsInteger();
            gehalten.insert(k);
        }
    }
    // An invoice's records of an undone transfer that a later transfer of it has written
    // again already belong to that one: a reversal's copy, which carries the same voucher
    // and account, writes other records.
    std::map<TRechnungKennung, int> spaetesteGehaltene;
    for (const TSatzKennung &k : gehalten) {
        int &nr = spaetesteGehaltene[kennung(k)];
        nr = std::max(nr, k.UebergabeNr);
    }
    std::set<int> reste;
    for (int i = 0; i < 2; ++i) {
        for (const auto &[k, n] : dateien[i]) {
            if (k.UebergabeNr <= 0 || !laufend.count(kennung(k)) || gehalten.count(k))
                continue;
            const auto spaeter = spaetesteGehaltene.find(kennung(k));
            if (spaeter != spaetesteGehaltene.end() && spaeter->second > k.UebergabeNr)
                continue;
            (i == 0 ? result.Buchungen : result.Steueraufteilungen) += n;
            reste.insert(k.UebergabeNr);
        }
    }
    result.UebergabeNrn = QList<int>(reste.begin(), reste.end());
    return result;
}

TUebergabeSaetze SaetzeDerUebergabe(const QString &verzeichnis, int uebergabeNr,
                                    const std::optional<TRechnungKennung> &rechnung)
{
    TUebergabeSaetze result;
    if (uebergabeNr <= 0)
        return result;
    const auto of = [&](TSchnittstelle datei) {
        int n = 0;
        for (const auto &[k, count] : SchnittstellenSaetze(verzeichnis, datei)) {
            if (k.UebergabeNr != uebergabeNr)
                continue;
            if (rechnung && (k.Firma != rechnung->Firma || k.Belegnummer != rechnung->Belegnummer ||
                             k.Konto != rechnung->Konto))
                continue;
            n += count;
        }
        return n;
    };
    result.Buchungen = of(sdBuchungen);
    result.Steueraufteilungen = of(sdSteueraufteilung);
    if (!result.Leer())
        result.UebergabeNrn = {uebergabeNr};
    return result;
}

QString UebergabeResteText(const QString &verzeichnis, const TUebergabeSaetze &reste)
{
    if (reste.Leer())
        return QString();
    return dateienText(verzeichnis, reste, u"aus "_s + nummernText(reste.UebergabeNrn), true) +
           u" Ihre Rechnungen gelten nicht mehr als übergeben: die Übergabe wurde rückgängig "
           u"gemacht, oder Rechnungen wurden reaktiviert oder gelöscht. Werden diese Rechnungen "
           u"jetzt wieder übergeben, stehen sie danach zweimal in den Dateien; hat die FiBu die "
           u"Dateien bis dahin nicht eingelesen, bucht sie die Rechnungen doppelt."_s;
}

QString UebergabeRueckgaengigText(const QString &verzeichnis, const TUebergabeSaetze &saetze)
{
    if (saetze.Leer())
        return QString();
    return dateienText(verzeichnis, saetze, u"dieser Übergabe"_s) +
           u" Sie bleiben dort stehen, und die nächste Übergabe schreibt diese Rechnungen noch "
           u"einmal hinein; hat die FiBu die Dateien bis dahin nicht eingelesen, bucht sie die "
           u"Rechnungen doppelt."_s;
}

QString ReaktivierungText(const QString &verzeichnis, int uebergabeNr,
                          const TUebergabeSaetze &saetze)
{
    if (saetze.Leer())
        return QString();
    return dateienText(verzeichnis, saetze,
                       u"dieser Rechnung aus der Übergabe Nummer [%1]"_s.arg(uebergabeNr)) +
           u" Sie bleiben dort stehen, und wird die Rechnung wieder übergeben, schreibt die "
           u"Übergabe sie noch einmal hinein; hat die FiBu die Dateien bis dahin nicht "
           u"eingelesen, bucht sie die Rechnung doppelt."_s;
}

QString SaetzeUnbekanntText(const QString &error)
{
    return u"Ob die Schnittstellendateien noch Sätze davon enthalten, lässt sich nicht "
           u"feststellen: "_s +
           error +
           u"\r\nStehen sie noch darin, schreibt die nächste Übergabe sie ein zweites Mal "
           u"hinein."_s;
}

// ---- Around the run ----------------------------------------------------------------------------

QString UebergabeVerzeichnis(int mandant)
{
    const QString stored = MandantenList().GetPath(mandant).trimmed();
    if (!stored.isEmpty()) {
        const QString local = LocalPath(stored);
        if (QFileInfo(local).isDir())
            return local;
    }
    const QString server = ServerDirectory().trimmed();
    if (server.isEmpty())
        return QString();
    const QString local = LocalPath(server);
    return QFileInfo(local).isDir() ? local : QString();
}

TWiederherstellung RecoverUebergabe(TDatabase &db, const QString &verzeichnis, int timeoutMs,
                                    int sperrMs)
{
    // a link at the journal's name counts as a journal (and is refused by Recover)
    const QFileInfo journal(SchnittstellenJournal(verzeichnis));
    if (verzeichnis.isEmpty() || (!journal.isSymLink() && !journal.exists()))
        return TWiederherstellung::NichtsZuTun;
    TFiBuSchnittstelle files(verzeichnis);
    if (!files.VersucheSperre(timeoutMs))
        return TWiederherstellung::NichtsZuTun;
    // a run's lost sessions are known to the connection it ran on
    TDatabase &kurz = db.ShortWaits();
    const TDatabaseWait wait(kurz, u"Eine abgebrochene Übergabe an die FiBu wird abgeschlossen"_s);
    return files.Recover([&kurz, sperrMs](int nr) { return committedTransfer(kurz, nr, sperrMs); });
}

QStringList UebergabeNummerSQL(TDatasourceType kind)
{
    const QString table = tableName();
    const QString max = u"SELECT max(UebergabeNr) FROM "_s + table;
    switch (kind) {
    case dtMySQL:
        // serialised by the named lock of UebergabeSperreSQL, taken before
        return {max};
    case dtMSSQL:
    case dtMSSQLNative:
        return {max + u" WITH (TABLOCKX, HOLDLOCK)"_s};
    case dtORACLE:
    case dtOracleNative:
    case dtDB2:
    case dtDB2native:
    case dtInformix:
    case dtInformixNative:
        return {u"LOCK TABLE "_s + table + u" IN EXCLUSIVE MODE"_s, max};
    default:
        // The indexed-file kinds (SQLite here) lock the database with the first write.
        return {u"UPDATE "_s + table + u" SET UebergabeNr = UebergabeNr WHERE LfdNr = -1"_s, max};
    }
}

QString UebergabeSperreSQL(bool nehmen)
{
    const QString name = u"CONCAT('Lumerant.UebergabeNr.', DATABASE())"_s;
    return nehmen ? u"SELECT GET_LOCK("_s + name + u", :Sekunden)"_s
                  : u"SELECT RELEASE_LOCK("_s + name + u')';
}

std::optional<TUebergabeErgebnis>
UebertrageGepruefteRechnungen(TFiBuUebergabe &uebergabe, const QString &verzeichnis,
                              bool meldungenAnzeigen,
                              const std::function<void(const TUebergabeErgebnis &)> &nachUebergabe)
{
    bool hatRechnungen = false;
    try {
        hatRechnungen = uebergabe.HatRechnungen();
    } catch (const EODBCError &e) {
        // a database that cannot be reached ends the command before anything is transferred
        throw Exception(abortText(e.Message()));
    }
    if (!hatRechnungen) {
        if (meldungenAnzeigen)
            MessageDlg(rsToFiBuKeineBuchungenLM(), mtInformation, mbOK);
        return std::nullopt;
    }
    if (meldungenAnzeigen && MessageDlg(rsToFiBuConfirmationLM(), mtConfirmation, mbYesNo) != mrYes)
        return std::nullopt;
    if (verzeichnis.isEmpty()) {
        throw Exception(u"Es gibt weder das Datenverzeichnis des Mandanten noch das "
                        u"Serververzeichnis: die Schnittstellendateien können nicht geschrieben "
                        u"werden."_s);
    }
    const QString inp = SchnittstellenDatei(verzeichnis, sdBuchungen);
    if (QFileInfo::exists(inp)) {
        // the records of undone transfers it holds reach the accounting twice: the user
        // decides knowing how many
        QString frage = Format(rsToFiBuFileExists(), {inp});
        TUebergabeSaetze reste;
        try {
            reste = uebergabe.Reste(verzeichnis);
        } catch (const EODBCError &e) {
            throw Exception(abortText(e.Message()));
        }
        if (!reste.Leer())
            frage += u"\r\n\r\n"_s + UebergabeResteText(verzeichnis, reste);
        if (MessageDlg(frage, mtConfirmation, mbYes | mbCancel) != mrYes)
            return std::nullopt;
    }
    TUebergabeErgebnis result = uebergabe.Ausfuehren(verzeichnis);
    if (nachUebergabe)
        nachUebergabe(result);
    MessageDlg(Format(rsToFiBuSuccess(), {result.DateiBuchungen, result.DateiSteueraufteilung}),
               mtInformation, mbOK);
    return result;
}
