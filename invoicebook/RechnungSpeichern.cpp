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
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <QtCore/QStringList>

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
    case TKopfFeld::Waehrung:
        return u"cbWaehrung"_s;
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
        // a stored branch the company no longer keeps, or none (an imported invoice's), is
        // named, not replaced
        return rsAbgelehnt(TKopfFeld::Filiale, true, false,
                           kopf.Filiale != 0
                               ? Format(u"Filiale: Die Filiale %d ist nicht angelegt. Bitte eine "
                                        u"Filiale auswählen."_s,
                                        {kopf.Filiale})
                               : u"Filiale: Die Rechnung hat keine Filiale. Bitte eine "
                                 u"Filiale auswählen."_s);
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
    // the currency gives the rate of the amount
    if (!e.WaehrungHinweis.isEmpty())
        return rsAbgelehnt(TKopfFeld::Waehrung, true, false, e.WaehrungHinweis);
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
                   const TZeilenUmgebung &u, const TRechnungRow *gelesen)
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
    if (gelesen && kopf.UstSchluessel == gelesen->UstSchluessel &&
        kopf.BelegDat == gelesen->BelegDat)
        kopf.UStProz = gelesen->UStProz;

    kopf.Gegenkonto = rsEinheitlich(z, rzGegenkonto) && !blank(z.front()->Gegenkonto)
                          ? z.front()->GegenkontoWert()
                          : 0;

    if (rsEinheitlich(z, rzKST)) {
        if (!blank(z.front()->KST))
            kopf.KST = z.front()->KSTWert(satzart);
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
                    kopf.KTR = z.front()->KTRWert(satzart);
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
    // what the line shows as it was read keeps the stored value (an amount of more than two
    // decimals, a text with the blanks of its width)
    const auto betrag = [](double shown, double stored) {
        return shown == Cents(stored) ? stored : Cents(shown);
    };
    const auto text = [](const QString &shown, const QString &stored) {
        return shown == TrimTrailing(stored) ? stored : shown;
    };
    TRechnungRow row = base;
    row.KopfsatzLfdNr = kopf.LfdNr;
    row.Firmennummer = kopf.Firmennummer;
    row.Kasse = kopf.Kasse;
    row.Belegnummer = kopf.Belegnummer;
    row.KontoNr = kopf.KontoNr;
    row.KST = z.KSTWert(satzart);
    if (u.AlphaKTR)
        row.KTR_Ulx = text(z.KTR, base.KTR_Ulx);
    else
        row.KTR = z.KTRWert(satzart);
    row.Gegenkonto = z.GegenkontoWert();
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
    row.Buchungstext = text(z.Text, base.Buchungstext);
    row.FW_Betrag = betrag(z.Brutto, base.FW_Betrag);
    row.Bruttobetrag = BruttoAusFW(row.FW_Betrag, u.Kurs);
    row.Menge = z.Menge;
    row.Mengeneinheit = text(z.ME, base.Mengeneinheit);
    // the stored rate stays while the line's key and voucher date do
    row.UStProz =
        base.LfdNr > 0 && row.UstSchluessel == base.UstSchluessel && row.BelegDat == base.BelegDat
            ? base.UStProz
            : UStProzent(u, row.UstSchluessel);
    row.Steuerbetrag = -betrag(z.Steuer, -base.Steuerbetrag);
    row.Buchungsperiode = kopf.Buchungsperiode;
    row.Valutadatum = kopf.Valutadatum;
    row.Filiale = kopf.Filiale;
    row.Auftragsnummer = kopf.Auftragsnummer;
    row.UebergabeNr = 0;
    row.OhneWarenwert = u"0"_s;
    row.HatBemerkung = u"0"_s;
    return row;
}

std::vector<TZeilenBefund> ZeilenBefunde(const TRechnungRow &kopf,
                                         const std::vector<TRechZeile> &zeilen,
                                         const std::vector<TRechnungRow> &gelesen,
                                         const TZeilenUmgebung &u)
{
    std::vector<TZeilenBefund> befunde;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        const TRechZeile &z = zeilen[i];
        if (z.Geloescht)
            continue;
        const TRechnungRow *base = nullptr;
        for (const TRechnungRow &g : gelesen) {
            if (z.LfdNr > 0 && g.LfdNr == z.LfdNr)
                base = &g;
        }
        const TRechnungRow row = ZeilenRow(kopf, z, u, base ? *base : TRechnungRow());
        TZeilenWerte w = ZeilenWerte(row);
        w.BelegDat = u.BelegDatum; // the date the company's table was read for
        const TZeilenMangel m = ZeilenMangel(w, u.Firma, u.MWST, false);
        if (!m)
            continue;
        TZeilenBefund b;
        b.Zeile = int(i);
        b.Mangel = m;
        if (base) {
            const TZeilenWerte alt = ZeilenWerte(*base);
            b.Geaendert = alt.Gegenkonto != w.Gegenkonto || alt.KST != w.KST || alt.KTR != w.KTR ||
                          alt.UStSchl != w.UStSchl || alt.Menge != w.Menge || alt.ME != w.ME ||
                          base->BelegDat != row.BelegDat || base->BuchDat != row.BuchDat;
        }
        befunde.push_back(b);
    }
    return befunde;
}

namespace {

// "Steuerschlüssel: Beleg 310016 (Konto 70001.2), Zeile 2: …." — the field, the invoice, the
// line and why.
QString ZeilenBefundText(const TRechnungRow &kopf, const TZeilenBefund &b)
{
    // the reasons of the tax key and the contra account begin with their field already
    const QString feld =
        b.Mangel.Feld == TZeilenFeld::UstSchl ? u"Steuerschlüssel: "_s
        : b.Mangel.Feld == TZeilenFeld::Gegenkonto && !b.Mangel.Grund.startsWith(u"Gegenkonto"_s)
            ? u"Gegenkonto: "_s
            : QString();
    const QString text = ZeilenMangelText(kopf, b.Zeile + 1, b.Mangel);
    return feld + text + (text.endsWith(u'.') ? QString() : u"."_s);
}

} // namespace

QString ZeilenBefundHinweis(const TRechnungRow &kopf, const TZeilenBefund &b)
{
    return ZeilenBefundText(kopf, b) +
           (b.Mangel.Feld == TZeilenFeld::UstSchl
                ? u" Bitte die Zeile mit einem Steuerschlüssel der Firma erfassen."_s
                : u" Bitte die Zeile korrigieren."_s);
}

void KopfBehaeltSchluessel(TRechnungRow &kopf, const TRechnungRow &gelesen,
                           const std::vector<TZeilenBefund> &befunde)
{
    for (const TZeilenBefund &b : befunde) {
        if (!b.Geaendert) {
            kopf.UstSchluessel = gelesen.UstSchluessel;
            kopf.UStProz = gelesen.UStProz;
            return;
        }
    }
}

QString BehalteneZeilenHinweis(const TRechnungRow &kopf, const std::vector<TZeilenBefund> &befunde)
{
    QStringList zeilen;
    for (const TZeilenBefund &b : befunde) {
        if (!b.Geaendert)
            zeilen << ZeilenBefundText(kopf, b);
    }
    if (zeilen.isEmpty())
        return {};
    return u"Die Rechnung wurde gespeichert. Diese Zeilen wurden unverändert gespeichert, obwohl "
           u"sie nicht gebucht werden können; \u201egeprüft\u201c und die Übergabe an die "
           u"Finanzbuchhaltung lehnen die Rechnung so ab:\n"_s +
           zeilen.join(u'\n');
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
// (alt); otherwise nullopt with the first line that came, went or changed in geaendert.
std::optional<std::map<int, TRechnungRow>> rsZeilenWieGelesen(TDatabase &db, int kopfLfdNr,
                                                              const std::vector<TRechnungRow> &alt,
                                                              int &geaendert)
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
        if (!gelesen.count(lfdNr)) {
            geaendert = lfdNr;
            return std::nullopt;
        }
    }
    std::map<int, TRechnungRow> stored;
    for (const auto &[lfdNr, row] : gelesen) {
        const std::optional<TRechnungRow> now = rsGesperrt(db, lfdNr);
        if (!now || now->KopfsatzLfdNr != kopfLfdNr || !SameRechnungRow(*now, *row)) {
            geaendert = lfdNr;
            return std::nullopt;
        }
        stored.emplace(lfdNr, *now);
    }
    return stored;
}

// What one save wrote: the rows as written, the lines it deleted.
struct TGeschrieben
{
    std::vector<TRechnungRow> Zeilen;
    std::vector<int> Geloescht;
};

// Servers may cut the trailing blanks of fixed-width columns and keep an empty text as a blank.
TRechnungRow rsTexteWieGelesen(TRechnungRow r)
{
    for (QString *t : {&r.IsDM, &r.Zuordnungstext, &r.Fremdbelegnummer, &r.Status, &r.Buchungstext,
                       &r.Waehrung, &r.Herkunft, &r.HatBemerkung, &r.KTR_Ulx, &r.OhneWarenwert,
                       &r.Mengeneinheit, &r.Auftragsnummer, &r.Aenderungs_ID, &r.Freigabe_ID})
        *t = TrimTrailing(BlankIfEmpty(*t));
    return r;
}

// Whether a stored row holds what a save wrote.
bool rsWieGeschrieben(const TRechnungRow &gespeichert, const TRechnungRow &geschrieben)
{
    return SameRechnungRow(rsTexteWieGelesen(gespeichert), rsTexteWieGelesen(geschrieben));
}

// Whether a stored invoice already holds everything this save of it writes (head as kopf):
// an earlier save of the same edit went through, though its end was not confirmed. Its new
// lines have their numbers then; they are matched in list order.
bool rsSchonGespeichert(TDatabase &db, const TRechnungSpeicherung &s, const TRechnungRow &kopf)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :Kopf OR KopfsatzLfdNr = :Kopf "
                u"ORDER BY LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"Kopf"_s).SetAsInteger(kopf.LfdNr);
    q.Open();
    std::map<int, TRechnungRow> rows;
    for (; !q.Eof(); q.Next()) {
        const TRechnungRow row = ReadRechnungRow(q);
        rows.emplace(row.LfdNr, row);
    }
    const auto head = rows.find(kopf.LfdNr);
    if (head == rows.end() || !rsWieGeschrieben(head->second, kopf))
        return false;
    rows.erase(head);
    std::map<int, const TRechnungRow *> gelesen;
    for (const TRechnungRow &row : s.ZeilenAlt)
        gelesen.emplace(row.LfdNr, &row);
    std::vector<const TRechZeile *> neue;
    for (const TRechZeile &z : s.Zeilen) {
        if (z.LfdNr < 0) {
            if (!z.Geloescht)
                neue.push_back(&z);
            continue;
        }
        const auto now = rows.find(z.LfdNr);
        const auto alt = gelesen.find(z.LfdNr);
        if (z.Geloescht) {
            if (now != rows.end())
                return false;
            continue;
        }
        if (now == rows.end() || alt == gelesen.end() ||
            !rsWieGeschrieben(now->second, ZeilenRow(kopf, z, s.Umgebung, *alt->second)))
            return false;
        rows.erase(now);
    }
    // what is left are the new lines, in the order they were inserted
    if (rows.size() != neue.size())
        return false;
    auto row = rows.begin();
    for (const TRechZeile *z : neue) {
        TRechnungRow written = ZeilenRow(kopf, *z, s.Umgebung);
        written.LfdNr = row->first;
        if (!rsWieGeschrieben(row->second, written))
            return false;
        ++row;
    }
    return true;
}

enum class TAusgang { Gespeichert, NichtGespeichert, Unbekannt };

// Whether the database holds what the save wrote, read on a new connection (the lost one is
// closed); Unbekannt when that cannot be read either.
TAusgang rsNachgelesen(TDatabase &db, const TGeschrieben &g)
{
    // The lost session may still commit (its COMMIT held on a silent line): only once the
    // server has ended it does the read tell for good.
    if (!db.EndLostSessions()) {
        TraceMsg(tkErrorSQL, 0, u"SpeichereRechnung(): alte Sitzung nicht zu beenden"_s);
        return TAusgang::Unbekannt;
    }
    try {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        MapDataSetTableNames(q);
        const auto gelesen = [&q](int lfdNr) -> std::optional<TRechnungRow> {
            q.Close();
            q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
            q.Open();
            if (q.Eof())
                return std::nullopt;
            return ReadRechnungRow(q);
        };
        // one transaction: all of it or nothing is there
        for (const TRechnungRow &row : g.Zeilen) {
            const std::optional<TRechnungRow> now = gelesen(row.LfdNr);
            if (!now || !rsWieGeschrieben(*now, row))
                return TAusgang::NichtGespeichert;
        }
        for (const int lfdNr : g.Geloescht) {
            if (gelesen(lfdNr))
                return TAusgang::NichtGespeichert;
        }
        return TAusgang::Gespeichert;
    } catch (const std::exception &e) {
        TraceMsg(tkErrorSQL, 0, u"SpeichereRechnung(): nicht nachzulesen"_s, ExceptionText(e));
        return TAusgang::Unbekannt;
    }
}

// Head, lines, deletions and address in one transaction; saved gets the head's LfdNr, g what
// was written.
void rsSchreiben(TDatabase &db, const TRechnungSpeicherung &s, int &saved, TGeschrieben &g)
{
    SaveWithNewLfdNr(db, [&](int next) {
        g = TGeschrieben();
        TRechnungRow kopf = s.Kopf;
        TQuery insert(&db);
        TQuery update(&db);
        std::map<int, TRechnungRow> stored;
        if (s.Neu) {
            kopf.LfdNr = next++;
            kopf.KopfsatzLfdNr = 0;
            InsertRechnungRow(insert, kopf);
            g.Zeilen.push_back(kopf);
        } else {
            // the head first: every change of another workstation's commands touches it
            const std::optional<TRechnungRow> head = rsGesperrt(db, kopf.LfdNr);
            if (!head) {
                throw Exception(
                    u"Die Rechnung (laufende Nummer %1) wurde inzwischen an einem anderen "
                    u"Arbeitsplatz gelöscht und kann nicht gespeichert werden."_s.arg(kopf.LfdNr));
            }
            int geaendert = kopf.LfdNr;
            std::optional<std::map<int, TRechnungRow>> zeilen;
            if (SameRechnungRow(*head, s.KopfAlt))
                zeilen = rsZeilenWieGelesen(db, kopf.LfdNr, s.ZeilenAlt, geaendert);
            if (!zeilen) {
                // what holds this save's own rows is no change of another workstation
                if (rsSchonGespeichert(db, s, kopf)) {
                    saved = kopf.LfdNr;
                    return;
                }
                throw Exception(ZeileGeaendertText(geaendert));
            }
            stored = std::move(*zeilen);
            if (!SameRechnungRow(kopf, *head))
                UpdateRechnungRow(update, kopf);
            g.Zeilen.push_back(kopf);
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
                    g.Geloescht.push_back(z.LfdNr);
                }
                continue;
            }
            if (gespeichert) {
                const TRechnungRow &base = stored.at(z.LfdNr);
                const TRechnungRow row = ZeilenRow(kopf, z, s.Umgebung, base);
                if (!SameRechnungRow(row, base))
                    UpdateRechnungRow(update, row);
                g.Zeilen.push_back(row);
            } else {
                TRechnungRow row = ZeilenRow(kopf, z, s.Umgebung);
                row.LfdNr = next++;
                InsertRechnungRow(insert, row);
                g.Zeilen.push_back(row);
            }
            TraceMsg(tkProfiling, 0, u"SpeichereRechnung(): detail record saved"_s);
        }
        if (s.Adresse)
            s.Adresse(db, kopf);
        saved = kopf.LfdNr;
    });
}

} // namespace

QString RechnungSpeichernWarteText()
{
    return u"Die Rechnung wird gespeichert"_s;
}

QString RechnungDochGespeichertText(int lfdNr)
{
    return u"Die Verbindung zur Datenbank ist beim Speichern abgebrochen. Die Rechnung "
           u"(laufende Nummer %1) wurde aber vollständig gespeichert."_s.arg(lfdNr);
}

QString RechnungNichtGespeichertText()
{
    return u"Die Verbindung zur Datenbank ist beim Speichern abgebrochen. Die Rechnung wurde "
           u"nicht gespeichert; bitte speichern Sie sie noch einmal."_s;
}

QString RechnungUnbekanntText()
{
    return u"Die Verbindung zur Datenbank ist beim Speichern abgebrochen, und die Datenbank "
           u"kann es noch nicht sagen: ob die Rechnung gespeichert wurde, ist nicht bekannt. "
           u"Bitte sehen Sie in der Rechnungsliste nach, ob sie dort steht, bevor Sie sie noch "
           u"einmal speichern."_s;
}

int SpeichereRechnung(TDatabase &connection, const TRechnungSpeicherung &s, QString *Hinweis)
{
    TraceMsg(tkProfiling, 0, u"SpeichereRechnung()"_s);
    // the user waits: a silent server ends the save after the short wait, and the window
    // says what it waits for meanwhile
    TDatabase &db = connection.ShortWaits();
    const TDatabaseWait wait(db, RechnungSpeichernWarteText());
    int saved = s.Kopf.LfdNr;
    TGeschrieben geschrieben;
    try {
        rsSchreiben(db, s, saved, geschrieben);
    } catch (const ECommitUnknown &e) {
        // the commit's answer was lost: what the database holds now tells
        switch (rsNachgelesen(db, geschrieben)) {
        case TAusgang::Gespeichert:
            TraceMsg(tkErrorSQL, 0,
                     u"SpeichereRechnung(): Verbindung beim Commit verloren, Rechnung %1 "
                     u"gespeichert"_s.arg(saved),
                     e.DriverMessage());
            if (Hinweis)
                *Hinweis = RechnungDochGespeichertText(saved);
            return saved;
        case TAusgang::NichtGespeichert:
            throw Exception(RechnungNichtGespeichertText() + u"\r\n\r\n"_s + e.DriverMessage());
        case TAusgang::Unbekannt:
            break;
        }
        // what keeps the outcome open, when it is known, above the driver's text
        const QString grund = db.LostSessionsFailure();
        throw Exception(RechnungUnbekanntText() + u"\r\n\r\n"_s +
                        (grund.isEmpty() ? QString() : grund + u"\r\n\r\n"_s) + e.DriverMessage());
    }
    return saved;
}
