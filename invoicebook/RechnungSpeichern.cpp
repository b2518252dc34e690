#include "invoicebook/RechnungSpeichern.h"

#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <map>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// ---- The checks ---------------------------------------------------------------------------

QString KopfFeldName(TKopfFeld feld)
{
    switch (feld) {
    case TKopfFeld::Keins:
        return QString();
    case TKopfFeld::BelegNr:
        return u"edBelegNr"_s;
    case TKopfFeld::BelegDat:
        return u"edBelegDat"_s;
    case TKopfFeld::Valuta:
        return u"edValuta"_s;
    case TKopfFeld::BuchPer:
        return u"edBuchPer"_s;
    case TKopfFeld::Filiale:
        return u"cbFiliale"_s;
    case TKopfFeld::Konto:
        return u"edKonto"_s;
    case TKopfFeld::Brutto:
        return u"edBruttoNum"_s;
    case TKopfFeld::ZK:
        return u"edZK"_s;
    case TKopfFeld::Skontofaehig:
        return u"edSkontofaehig"_s;
    case TKopfFeld::Fremdbeleg:
        return u"edFremdbeleg"_s;
    }
    return QString();
}

QString KeineFilialenText(int firma)
{
    return Format(u"Es sind keine Filialen für Firma %d angelegt. Bitte legen Sie zuerst eine "
                  u"Filiale in der FiBu an, bevor Sie weiter versuchen zu buchen!"_s,
                  {firma});
}

QString KontoHinweis(const TFirmenListItem *firma, int kontoNr)
{
    if (kontoNr == 0)
        return u"Debitor/Kreditor: Bitte ein Konto eingeben."_s;
    return Format(u"Debitor/Kreditor: Das Konto %s ist kein Debitor oder Kreditor der Firma %d. "
                  u"Personenkonten beginnen mit der Kontoart (1 Debitor, 2 Kreditor)."_s,
                  {KontoToStr(kontoNr, true), firma ? firma->Firmennummer : 0});
}

QString KontoTextHinweis(const QString &text)
{
    return u"Debitor/Kreditor: \u201e"_s + text +
           u"\u201c ist keine Kontonummer. Personenkonten beginnen mit der Kontoart (1 Debitor, "
           u"2 Kreditor) und enden mit der Gruppenziffer."_s;
}

int PeriodeDesSpeicherns(const QString &text)
{
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return 0;
    const QString digits = text.mid(point + 1, 4) + text.left(point);
    bool ok = false;
    const int periode = Trim(digits).toInt(&ok);
    return ok && periode >= 200001 && periode <= 210000 ? periode : 0;
}

bool BelegDuplikatFrage(bool exists, double belegnummer, bool &alreadyIgnored)
{
    if (!exists || alreadyIgnored)
        return true;
    const int answer =
        MessageDlg(Format(u"Ein Beleg %.0f existiert auf diesem Konto bereits!"_s, {belegnummer}),
                   mtError, mbOK | mbIgnore);
    if (answer == mrIgnore) {
        alreadyIgnored = true;
        return true;
    }
    return false;
}

namespace {

// A date more than ten years old (an empty one too).
bool rsZuAlt(TDateTime jetzt, int intDate)
{
    return jetzt - 3650 > IntDateToDate(intDate);
}

TKopfPruefung rsAbgelehnt(TKopfFeld feld, bool beep = true, bool markieren = true,
                          const QString &hinweis = QString())
{
    if (beep)
        Beep();
    TKopfPruefung r;
    r.Feld = feld;
    r.Markieren = markieren;
    r.Hinweis = hinweis;
    return r;
}

// The hint of a refused date: missing, or more than ten years old.
QString rsDatumHinweis(const QString &feld, int intDate)
{
    return intDate == 0 ? feld + u": Bitte ein gültiges Datum eingeben."_s
                        : feld + u": Das Datum liegt mehr als zehn Jahre zurück."_s;
}

} // namespace

TKopfPruefung PruefeKopf(const TKopfPruefEingabe &e, TRechnungRow &kopf, bool &alreadyIgnoredBNr)
{
    const TDateTime jetzt = e.Jetzt != 0 ? e.Jetzt : Now();
    const TDateTime buchDat = IntDateToDate(kopf.BuchDat);

    // 1. the company's fiscal year is locked at the booking date
    if (e.Firma) {
        if (const TGeschJahrListItem *gj = e.Firma->AktuellesGJ(); gj && gj->IsLocked(buchDat)) {
            MessageDlg(u"Buchen in der Firma "_s + QString::number(e.Firma->Firmennummer) +
                           u" ist gesperrt. Sperrdatum: "_s +
                           FormatDateTime(u"dd.mm.yyyy"_s, gj->SperrdatumVon) + u'-' +
                           FormatDateTime(u"dd.mm.yyyy"_s, gj->SperrdatumBis),
                       mtWarning, mbOK);
            return rsAbgelehnt(TKopfFeld::BelegNr);
        }
    }
    // 2., 3. voucher and value date not older than ten years
    if (rsZuAlt(jetzt, kopf.BelegDat))
        return rsAbgelehnt(TKopfFeld::BelegDat, true, true,
                           rsDatumHinweis(u"Belegdatum"_s, kopf.BelegDat));
    if (e.ValutaAktiv && rsZuAlt(jetzt, kopf.Valutadatum))
        return rsAbgelehnt(TKopfFeld::Valuta, true, true,
                           rsDatumHinweis(u"Valutadatum"_s, kopf.Valutadatum));
    // 4. period
    const int periode = PeriodeDesSpeicherns(e.BuchPerText);
    if (periode == 0)
        return rsAbgelehnt(TKopfFeld::BuchPer, true, true,
                           u"Buchungsperiode: Bitte eine Periode im Format MM.JJJJ zwischen "
                           u"01.2000 und 12.2099 eingeben."_s);
    // 5. branch; a company that keeps branches and has none cannot book at all, which the
    // save says again rather than only moving the focus into the empty box
    if (e.FilialeSichtbar && !e.FilialeGewaehlt) {
        if (!e.FilialenVorhanden && e.Firma) {
            MessageDlg(KeineFilialenText(e.Firma->Firmennummer), mtError, mbOK);
            return rsAbgelehnt(TKopfFeld::Filiale, false, false);
        }
        return rsAbgelehnt(TKopfFeld::Filiale, true, false,
                           u"Filiale: Bitte eine Filiale auswählen."_s);
    }
    // 6. account among debtors and creditors; an imported or copied invoice may keep one
    // that is gone
    const TKontenListItem *konto = FindKonto(e.Firma, kopf.KontoNr, 6);
    if (!konto && ParseIntOrZero(kopf.Herkunft) == 0)
        return rsAbgelehnt(TKopfFeld::Konto, true, true, KontoHinweis(e.Firma, kopf.KontoNr));
    // 7. account lock
    if (konto && konto->IsLocked(buchDat)) {
        TraceMsg(tkWarning, 0,
                 Format(u"Sachkontensperre auf %s: Sperrdat von %s bis %s, BuchDat %s"_s,
                        {KontoToStr(kopf.KontoNr, true),
                         FormatDateTime(FormatSettings().ShortDateFormat, konto->BuchSperrDatVon),
                         FormatDateTime(FormatSettings().ShortDateFormat, konto->BuchSperrDatBis),
                         FormatDateTime(FormatSettings().ShortDateFormat, buchDat)}));
        if (!e.SperrdatumIgnorieren) {
            MessageDlg(u"Das ausgewählte Konto "_s + KontoToStr(kopf.KontoNr, true) +
                           u" ist zum Buchen gesperrt!"_s,
                       mtError, mbOK);
            return rsAbgelehnt(TKopfFeld::Konto);
        }
    }
    // 8. gross
    if (kopf.FW_Betrag == 0)
        return rsAbgelehnt(TKopfFeld::Brutto, true, true,
                           u"Brutto: Bitte den Bruttobetrag eingeben (er darf nicht 0 sein)."_s);
    // 9. payment term (a head without one needs the term 0 in the list)
    if (!e.Zahlkond || !e.Firma ||
        e.Zahlkond->IndexOf(e.Firma->Firmennummer, kopf.ZahlkondSchluessel) < 0)
        return rsAbgelehnt(TKopfFeld::ZK, true, true,
                           Format(u"Zahlungskondition: Der Schlüssel %d ist nicht angelegt."_s,
                                  {kopf.ZahlkondSchluessel}));
    // 10. the lines balance the head
    if (e.AufteilungSichtbar && Round(kopf.FW_Betrag * 100) + Round(e.SummeBrutto * 100) != 0) {
        Beep();
        MessageDlg(Format(u"Die Summe der Bruttobeträge aus den Einzelpositionen ist nicht gleich "
                          u"dem Gesamtbruttobetrag. Die Abweichung beträgt %.2n %s."_s,
                          {std::fabs(kopf.FW_Betrag + e.SummeBrutto), e.WaehrungText}),
                   mtInformation, mbOK);
        return rsAbgelehnt(TKopfFeld::Brutto, false);
    }
    // 11. duplicate voucher
    if (!BelegDuplikatFrage(e.BelegExists && e.BelegExists(), kopf.Belegnummer, alreadyIgnoredBNr))
        return rsAbgelehnt(TKopfFeld::BelegNr, false);
    // 12. discountable amount
    if (std::fabs(kopf.BetragSkontofaehig) - std::fabs(kopf.FW_Betrag) > 0.01) {
        MessageDlg(u"Der skontofähige Betrag ist größer als der Bruttobetrag!"_s, mtError, mbOK);
        kopf.BetragSkontofaehig = kopf.FW_Betrag;
        return rsAbgelehnt(TKopfFeld::Skontofaehig, false);
    }
    // 13. external voucher number
    if (e.FremdbelegOk) {
        QString message;
        if (!e.FremdbelegOk(message) && MessageDlg(message, mtError, mbOK | mbIgnore) != mrIgnore)
            return rsAbgelehnt(TKopfFeld::Fremdbeleg, false);
    }

    TKopfPruefung r;
    r.Ok = true;
    r.Periode = periode;
    r.Konto = konto;
    return r;
}

// ---- Voucher numbers of the cash desk --------------------------------------------------

QString LfdBuchungsNrKey(int kasse, int storedKey, bool alleBuchungsarten)
{
    if (alleBuchungsarten)
        return Format(u"__LfdBuchungsNr%8.8d%2d"_s,
                      {kasse, std::abs(NormalizeBuchungsschluessel(storedKey))});
    return Format(u"__LfdBuchungsNr%8.8d"_s, {kasse});
}

double NaechsteBelegNr(int kasse, int storedKey, bool alleBuchungsarten)
{
    const QByteArray last =
        GetHKLocal(LumerantSection(), LfdBuchungsNrKey(kasse, storedKey, alleBuchungsarten), "0");
    return ParseFloatOrZero(Trim(QString::fromLatin1(last))) + 1;
}

void MerkeVorerfassung(int kasse, int storedKey, bool alleBuchungsarten, double belegnummer,
                       int periode)
{
    SetHKLocalInteger(LumerantSection(), u"__VorerfassungBuchper"_s, periode);
    SetHKLocal(LumerantSection(), LfdBuchungsNrKey(kasse, storedKey, alleBuchungsarten),
               Format(u"%.0f"_s, {belegnummer}).toLatin1());
}

// ---- The head from its lines -----------------------------------------------------------

double UStProzent(const TZeilenUmgebung &u, int key)
{
    if (!u.MWST || !u.Firma)
        return 0;
    try {
        // the factor has six decimals: so has the percentage (7, not 7.000000000000001)
        return RoundToDecimals(
            4, u.MWST->GetSteuerFaktor(u.MWST->IndexOf(*u.Firma, key, u.BelegDatum)) * 100);
    } catch (const std::exception &) {
        return 0;
    }
}

namespace {

// The lines that count: those not marked for deletion.
std::vector<const TRechZeile *> rsZaehlend(const std::vector<TRechZeile> &zeilen)
{
    std::vector<const TRechZeile *> result;
    for (const TRechZeile &z : zeilen) {
        if (!z.Geloescht)
            result.push_back(&z);
    }
    return result;
}

bool rsEinheitlich(const std::vector<const TRechZeile *> &zeilen, int column)
{
    if (zeilen.empty())
        return false;
    const QString first = zeilen.front()->Spalte(column);
    for (const TRechZeile *z : zeilen) {
        if (z->Spalte(column) != first)
            return false;
    }
    return true;
}

} // namespace

void KopfAusZeilen(TRechnungRow &kopf, const std::vector<TRechZeile> &zeilen,
                   const TZeilenUmgebung &u)
{
    const std::vector<const TRechZeile *> z = rsZaehlend(zeilen);
    const bool satzart = u.Firma && u.Firma->KORESatzart;
    const auto blank = [](const QString &s) { return Trim(s).isEmpty(); };

    if (rsEinheitlich(z, rzUSt) && !blank(z.front()->UStSchl)) {
        kopf.UstSchluessel = int(ParseIntOrZero(Trim(z.front()->UStSchl)));
        kopf.UStProz = UStProzent(u, kopf.UstSchluessel);
    } else {
        kopf.UstSchluessel = 999;
        kopf.UStProz = 0;
    }

    kopf.Gegenkonto = rsEinheitlich(z, rzGegenkonto) && !blank(z.front()->Gegenkonto)
                          ? StrToKontoOrZero(Trim(z.front()->Gegenkonto), true)
                          : 0;

    if (rsEinheitlich(z, rzKST)) {
        if (!blank(z.front()->KST))
            kopf.KST = StrToKontoOrZero(Trim(z.front()->KST), satzart);
    } else {
        kopf.KST = 0;
    }

    if (rsEinheitlich(z, rzME)) {
        double menge = 0;
        for (const TRechZeile *l : z)
            menge += l->Menge;
        kopf.Menge = menge;
        kopf.Mengeneinheit = z.front()->ME;
    } else {
        kopf.Menge = 0;
        kopf.Mengeneinheit = u"div"_s;
    }

    if (!z.empty()) {
        if (rsEinheitlich(z, rzKTR)) {
            // a blank cost unit on every line leaves the head's
            if (!blank(z.front()->KTR)) {
                if (u.AlphaKTR)
                    kopf.KTR_Ulx = z.front()->KTR;
                else
                    kopf.KTR = StrToKontoOrZero(Trim(z.front()->KTR), satzart);
            }
        } else if (u.AlphaKTR) {
            kopf.KTR_Ulx = u"div."_s;
        } else {
            kopf.KTR = 0;
        }
    }
}

TRechnungRow ZeilenRow(const TRechnungRow &kopf, const TRechZeile &z, const TZeilenUmgebung &u,
                       const TRechnungRow &base)
{
    const bool satzart = u.Firma && u.Firma->KORESatzart;
    TRechnungRow row = base;
    row.KopfsatzLfdNr = kopf.LfdNr;
    row.Firmennummer = kopf.Firmennummer;
    row.Kasse = kopf.Kasse;
    row.Belegnummer = kopf.Belegnummer;
    row.KontoNr = kopf.KontoNr;
    row.KST = StrToKontoOrZero(Trim(z.KST), satzart);
    if (u.AlphaKTR)
        row.KTR_Ulx = z.KTR;
    else
        row.KTR = StrToKontoOrZero(Trim(z.KTR), satzart);
    row.Gegenkonto = StrToKontoOrZero(Trim(z.Gegenkonto), true);
    row.BelegDat = kopf.BelegDat;
    row.FaelligDat = kopf.FaelligDat;
    row.BuchDat = kopf.BuchDat;
    row.Waehrung = kopf.Waehrung;
    row.Kursdatum = kopf.Kursdatum;
    row.Kurs = kopf.Kurs;
    row.UstSchluessel = int(ParseIntOrZero(Trim(z.UStSchl)));
    row.ZahlkondSchluessel = kopf.ZahlkondSchluessel;
    row.Zuordnungstext = kopf.Zuordnungstext;
    row.Fremdbelegnummer = kopf.Fremdbelegnummer;
    row.Status = kopf.Status;
    row.Buchungsschluessel = kopf.Buchungsschluessel;
    row.Buchungstext = z.Text;
    row.FW_Betrag = Cents(z.Brutto);
    row.Bruttobetrag = BruttoAusFW(row.FW_Betrag, u.Kurs);
    row.Menge = z.Menge;
    row.Mengeneinheit = z.ME;
    row.UStProz = UStProzent(u, row.UstSchluessel);
    row.Steuerbetrag = -Cents(z.Steuer);
    row.Buchungsperiode = kopf.Buchungsperiode;
    row.Valutadatum = kopf.Valutadatum;
    row.Filiale = kopf.Filiale;
    row.Auftragsnummer = kopf.Auftragsnummer;
    row.UebergabeNr = 0;
    row.OhneWarenwert = u"0"_s;
    row.HatBemerkung = u"0"_s;
    return row;
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

// Reads a stored row and holds it until the transaction ends, so that no other
// workstation changes it between the comparison and the write. SQLite needs no lock here:
// the save's transaction took the database's write lock at its start (SaveWithNewLfdNr).
std::optional<TRechnungRow> rsGesperrt(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    switch (CurrentDatasourceType()) {
    case dtMSSQL:
    case dtMSSQLNative:
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WITH (UPDLOCK, ROWLOCK) WHERE LfdNr = :LfdNr"_s);
        break;
    case dtMySQL:
    case dtORACLE:
    case dtOracleNative:
    case dtDB2:
    case dtDB2native:
    case dtInformix:
    case dtInformixNative:
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr FOR UPDATE"_s);
        break;
    default:
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        break;
    }
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    return ReadRechnungRow(q);
}

// The stored lines of a head as they are now, by LfdNr, when they are still the ones read
// (alt); otherwise raises with the first line that came, went or changed.
std::map<int, TRechnungRow> rsZeilenWieGelesen(TDatabase &db, int kopfLfdNr,
                                               const std::vector<TRechnungRow> &alt)
{
    std::map<int, const TRechnungRow *> gelesen;
    for (const TRechnungRow &row : alt)
        gelesen.emplace(row.LfdNr, &row);
    // a line another workstation added
    TQuery q(&db);
    q.SQL().Add(u"SELECT LfdNr FROM  LMRechnungen WHERE KopfsatzLfdNr = :Kopf ORDER BY LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"Kopf"_s).SetAsInteger(kopfLfdNr);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int lfdNr = q.Fields(0).AsInteger();
        if (!gelesen.count(lfdNr))
            throw Exception(ZeileGeaendertText(lfdNr));
    }
    std::map<int, TRechnungRow> stored;
    for (const auto &[lfdNr, row] : gelesen) {
        const std::optional<TRechnungRow> now = rsGesperrt(db, lfdNr);
        if (!now || now->KopfsatzLfdNr != kopfLfdNr || !SameRechnungRow(*now, *row))
            throw Exception(ZeileGeaendertText(lfdNr));
        stored.emplace(lfdNr, *now);
    }
    return stored;
}

} // namespace

int SpeichereRechnung(TDatabase &db, const TRechnungSpeicherung &s)
{
    TraceMsg(tkProfiling, 0, u"SpeichereRechnung()"_s);
    int saved = s.Kopf.LfdNr;
    SaveWithNewLfdNr(db, [&](int next) {
        TRechnungRow kopf = s.Kopf;
        TQuery insert(&db);
        TQuery update(&db);
        std::map<int, TRechnungRow> stored;
        if (s.Neu) {
            kopf.LfdNr = next++;
            kopf.KopfsatzLfdNr = 0;
            InsertRechnungRow(insert, kopf);
        } else {
            // the head first: every change of another workstation's commands touches it
            const std::optional<TRechnungRow> head = rsGesperrt(db, kopf.LfdNr);
            if (!head) {
                throw Exception(
                    u"Die Rechnung (laufende Nummer %1) wurde inzwischen an einem anderen "
                    u"Arbeitsplatz gelöscht und kann nicht gespeichert werden."_s.arg(kopf.LfdNr));
            }
            if (!SameRechnungRow(*head, s.KopfAlt))
                throw Exception(ZeileGeaendertText(kopf.LfdNr));
            stored = rsZeilenWieGelesen(db, kopf.LfdNr, s.ZeilenAlt);
            if (!SameRechnungRow(kopf, *head))
                UpdateRechnungRow(update, kopf);
        }
        TraceMsg(tkProfiling, 0, u"SpeichereRechnung(): main record saved"_s);

        for (const TRechZeile &z : s.Zeilen) {
            const bool gespeichert = !s.Neu && z.LfdNr >= 0;
            if (gespeichert && !stored.count(z.LfdNr)) {
                // a line of the list that is no stored line of this head as read
                throw Exception(ZeileGeaendertText(z.LfdNr));
            }
            if (z.Geloescht) {
                if (gespeichert) {
                    TQuery del(&db);
                    del.SQL().Add(u"DELETE FROM  LMRechnungen WHERE LfdNr = :LfdNr AND "
                                  u"KopfsatzLfdNr = :Kopf"_s);
                    MapDataSetTableNames(del);
                    del.ParamByName(u"LfdNr"_s).SetAsInteger(z.LfdNr);
                    del.ParamByName(u"Kopf"_s).SetAsInteger(kopf.LfdNr);
                    del.ExecSQL();
                }
                continue;
            }
            if (gespeichert) {
                const TRechnungRow &base = stored.at(z.LfdNr);
                const TRechnungRow row = ZeilenRow(kopf, z, s.Umgebung, base);
                if (!SameRechnungRow(row, base))
                    UpdateRechnungRow(update, row);
            } else {
                TRechnungRow row = ZeilenRow(kopf, z, s.Umgebung);
                row.LfdNr = next++;
                InsertRechnungRow(insert, row);
            }
            TraceMsg(tkProfiling, 0, u"SpeichereRechnung(): detail record saved"_s);
        }
        if (s.Adresse)
            s.Adresse(db, kopf);
        saved = kopf.LfdNr;
    });
    return saved;
}
