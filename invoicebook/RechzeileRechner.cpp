#include "invoicebook/RechzeileRechner.h"

#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uPhrases.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// ---- Amounts ---------------------------------------------------------------------------

TZeilenBetraege BetraegeAusBrutto(double brutto, double f)
{
    TZeilenBetraege b;
    b.Brutto = Cents(brutto);
    b.Steuer = RoundToDecimals(2, brutto * f);
    b.Netto = Cents(b.Brutto - b.Steuer);
    return b;
}

TZeilenBetraege NettoBestaetigt(double netto, bool modified, int vz, double steuerFaktor,
                                bool nichtAbzgfhg, double aktuelleSteuer)
{
    double n = modified ? netto * vz : netto;
    double t = modified ? RoundToDecimals(2, steuerFaktor * n) : aktuelleSteuer;
    // only a net typed: a stored line's tax stays where it is when the field is left
    if (nichtAbzgfhg && modified) {
        n += t;
        t = 0;
    }
    return {Cents(n), Cents(t), Cents(n + t)};
}

TZeilenBetraege SteuerBestaetigt(double steuer, bool modified, int vz, bool nettoLesbar,
                                 double netto, double steuerFaktor)
{
    const double t = modified ? steuer * vz : steuer;
    double n = netto;
    if (!nettoLesbar)
        n = steuerFaktor != 0 ? RoundToDecimals(2, t / steuerFaktor) : 0;
    return {Cents(n), Cents(t), Cents(n + t)};
}

TZeilenBetraege BruttoImNettofeld(double wert, int vz, double rueckrechFaktor)
{
    const double g = std::fabs(wert) * vz;
    const double t = rueckrechFaktor * g;
    return {Cents(g - t), Cents(t), Cents(g)};
}

TZeilenBetraege NeuAufteilen(double brutto, bool mitSchluessel, double rueckrechFaktor)
{
    const double g = brutto;
    const double n = mitSchluessel ? g - rueckrechFaktor * g : g;
    // the tax is what the rounded net leaves of the gross, so the three add up
    return {Cents(n), Cents(g - Cents(n)), Cents(g)};
}

// ---- The OK of the line editor -------------------------------------------------------------

TKontenListItem *FindGegenkonto(const TFirmenListItem *firma, int konto, int kassennummer)
{
    return FindKonto(firma, konto, kassennummer != 0 ? 7 : 1);
}

namespace {

bool rrAddOnActive()
{
    const TProgramSettings &s = ProgramSettings();
    return s.UlxIntegration || s.ObnIntegration;
}

constexpr int rrKinds(std::initializer_list<int> kinds)
{
    int mask = 0;
    for (int k : kinds)
        mask |= 1 << k;
    return mask;
}

// A cost-object text as a number; false when it does not parse.
bool rrNumber(const QString &text, bool withKind, int &number)
{
    number = 0;
    if (Trim(text).isEmpty())
        return true;
    return ReadTypedKonto(text, withKind, number);
}

QString rrDate(TDateTime d)
{
    return d == 0 ? QString() : DateToStr(d);
}

} // namespace

int VorgeschriebenerSteuerschluessel(const TKontenListItem *gk)
{
    // a personal account and an account without VAT take no key at all: the line editor
    // clears it there
    if (!gk || gk->Satzart != 0 || gk->OhneUst)
        return 0;
    return gk->UStSchl;
}

bool PruefeGegenkontoSperre(const TKontenListItem &gk, int konto, TDateTime buchDat)
{
    const bool ignorieren = ProgramSettings().SperrdatumIgnorieren;
    const QString kontoText = KontoToStr(konto, true);
    if (gk.IsLocked(buchDat)) {
        TraceMsg(tkWarning, 0,
                 Format(u"Sachkontensperre auf %s: Sperrdat von %s bis %s, BuchDat %s"_s,
                        {kontoText, rrDate(gk.BuchSperrDatVon), rrDate(gk.BuchSperrDatBis),
                         rrDate(buchDat)}));
        if (!ignorieren) {
            MessageDlg(Format(rsGegenkontoGesperrt(), {kontoText}), mtError, mbOK);
            return false;
        }
    }
    if (ignorieren)
        return true;
    if (gk.IsDeleted(buchDat)) {
        MessageDlg(Format(rsGegenkontoLoeschung(), {kontoText}), mtError, mbOK);
        return false;
    }
    return !gk.WillBeDeleted(buchDat) ||
           MessageDlg(Format(rsGegenkontoWirdGeloescht(), {kontoText}), mtInformation,
                      mbCancel | mbIgnore) == mrIgnore;
}

QString SteuerschluesselFehltHinweis(int key, const QString &woher)
{
    return u"Steuerschlüssel: Den Steuerschlüssel %1%2 gibt es in der Steuertabelle der Firma "
           u"nicht (oder er gilt zum Belegdatum nicht); die Zeile würde ohne Steuer gebucht. "
           u"Bitte wählen Sie einen anderen Steuerschlüssel oder lassen Sie den Kontenstamm "
           u"prüfen."_s.arg(key)
               .arg(woher.isEmpty() ? QString() : u' ' + woher);
}

namespace {

// The reasons of the refusals that show no message of their own: the editor shows them at
// the field.
QString rrNichtAngelegt(const QString &feld, const QString &text)
{
    return feld + u": \u201e"_s + Trim(text) + u"\u201c ist nicht angelegt."_s;
}

QString rrGesperrt(const QString &feld, const QString &text)
{
    return feld + u": \u201e"_s + Trim(text) + u"\u201c ist gesperrt."_s;
}

} // namespace

TZeilenPruefung PruefeZeile(const TZeilenEingabe &e)
{
    const TProgramSettings &settings = ProgramSettings();
    const TFirmenListItem *firma = e.Firma;
    const bool satzart = firma && firma->KORESatzart;
    TZeilenPruefung r;

    // a key that the tax table lacks would book no tax: it is named, whether the user typed
    // it or the contra account prescribes it (a line's stored fixed key and a copy's or an
    // import's lines keep theirs)
    if (!e.UStGewaehlt && e.UStSchlFeld > 0 && e.UStSchlFeld != 999 && !e.UStSchlFixiert &&
        e.Herkunft == 0) {
        // a key the user cannot change came with the contra account: that is the field
        r.Feld = e.UStListeAktiv ? TZeilenFeld::UstSchl : TZeilenFeld::Gegenkonto;
        r.Hinweis = SteuerschluesselFehltHinweis(e.UStSchlFeld);
        return r;
    }

    // 1. a key must be chosen while the list is open to choice
    if (e.UStListeAktiv && !e.UStGewaehlt) {
        r.Feld = TZeilenFeld::UstSchl;
        r.Hinweis = u"Steuerschlüssel: Bitte wählen Sie einen Steuerschlüssel aus."_s;
        return r;
    }

    // 3. to 6. the contra account
    int konto = 0;
    if (!rrNumber(e.Gegenkonto, true, konto)) {
        r.Feld = TZeilenFeld::Gegenkonto;
        r.Hinweis = KontoLesbarHinweis(u"Gegenkonto"_s, e.Gegenkonto);
        return r;
    }
    TKontenListItem *gk = FindGegenkonto(firma, konto, e.Kassennummer);
    if (!gk) {
        const QString t = Trim(e.Gegenkonto);
        const bool leer = t.isEmpty() || t == u"0.0"_s;
        if ((!leer || e.Kassennummer != 0) && e.Herkunft == 0) {
            r.Feld = TZeilenFeld::Gegenkonto;
            r.Hinweis = rrNichtAngelegt(u"Gegenkonto"_s, e.Gegenkonto);
            return r;
        }
    } else if (!PruefeGegenkontoSperre(*gk, konto, e.BuchDat)) {
        r.Feld = TZeilenFeld::Gegenkonto;
        return r;
    }

    const bool addOn = rrAddOnActive();
    const bool pruefen = settings.PruefKSTEingabe;

    // 7. the cost unit
    const TKSTListItem *ktr = nullptr;
    int ktrNr = 0;
    if (addOn) {
        ktr = FindKSTItemAlpha(firma, Trim(e.KTR));
        ktrNr = Trim(e.KTR).isEmpty() ? 0 : 1;
    } else if (!rrNumber(e.KTR, satzart, ktrNr)) {
        r.Feld = TZeilenFeld::KTR;
        r.Hinweis = KontoLesbarHinweis(u"Kostenträger"_s, e.KTR);
        return r;
    } else if (ktrNr != 0) {
        ktr = FindZeilenKTR(firma, ktrNr);
    }
    if (!ktr) {
        if (ktrNr != 0 && e.KTRAktiv && !addOn && e.Herkunft == 0 && pruefen) {
            r.Feld = TZeilenFeld::KTR;
            r.Hinweis = rrNichtAngelegt(u"Kostenträger"_s, e.KTR);
            return r;
        }
        if (ktrNr == 0)
            r.KTRLeeren = true;
    } else if (ktr->IsLocked(Now())) {
        r.KTRGesperrt = true;
        r.KTRCaption = u"gesperrt"_s;
        r.Feld = TZeilenFeld::KTR;
        r.Hinweis = rrGesperrt(u"Kostenträger"_s, e.KTR);
        return r;
    }

    // 8. the cost centre
    int kstNr = 0;
    const TKSTListItem *kst = nullptr;
    if (!rrNumber(e.KST, satzart, kstNr)) {
        r.Feld = TZeilenFeld::KST;
        r.Hinweis = KontoLesbarHinweis(u"Kostenstelle"_s, e.KST);
        return r;
    }
    if (kstNr != 0)
        kst = FindZeilenKST(firma, kstNr);
    if (!kst) {
        if (kstNr != 0 && e.KSTAktiv && !addOn && e.Herkunft == 0 && pruefen) {
            r.Feld = TZeilenFeld::KST;
            r.Hinweis = rrNichtAngelegt(u"Kostenstelle"_s, e.KST);
            return r;
        }
        if (kstNr == 0 && e.Herkunft == 0)
            r.KSTLeeren = true;
    } else if (kst->IsLocked(Now())) {
        r.KSTGesperrt = true;
        r.KSTCaption = u"gesperrt"_s;
        r.Feld = TZeilenFeld::KST;
        r.Hinweis = rrGesperrt(u"Kostenstelle"_s, e.KST);
        return r;
    }

    // 9. one of the two where the company asks for one
    if ((e.KSTAktiv || e.KTRAktiv) && !kst && !ktr && firma && !firma->KSTundKTRnull &&
        e.Herkunft == 0 && pruefen) {
        r.Feld = e.KTRAktiv ? TZeilenFeld::KTR : TZeilenFeld::KST;
        MessageDlg(rsKeinKSTuKTR(), mtError, mbOK);
        return r;
    }

    if (gk) {
        // 10. an account that allows one key only; also a stored key the line still
        // carries while the list is locked (the account's rule came after the line)
        const int vorgeschrieben = VorgeschriebenerSteuerschluessel(gk);
        const bool gesperrtFalsch = !e.UStListeAktiv && !e.UStSchlFixiert && vorgeschrieben != 0 &&
                                    e.UStSchlFeld != vorgeschrieben;
        if ((e.UStListeAktiv && !gk->ValidateUStSchl(e.UStSchl)) || gesperrtFalsch) {
            r.KorrigierterUStSchl = gk->UStSchl;
            r.Feld = TZeilenFeld::UstSchl;
            MessageDlg(rsSteuerschlKorrigiert(), mtInformation, mbOK);
            return r;
        }
        // 11. the account's range against the booking kind
        const bool falsch = (gk->Satzart == kaDebitor && e.VZ > 0) ||
                            (gk->Satzart == kaKreditor && e.VZ < 0) ||
                            (gk->Satzart == 0 && gk->Kontenart == 4 && (e.BS == 4 || e.BS == 6)) ||
                            (gk->Satzart == 0 && gk->Kontenart == 3 && (e.BS == 3 || e.BS == 5));
        if (falsch && MessageDlg(rsFalscherBS(), mtConfirmation, mbOK | mbIgnore) != mrIgnore) {
            r.Feld = TZeilenFeld::Gegenkonto;
            return r;
        }
    }

    // and the rules every stored line meets, as the save, the check and the transfer ask them
    TZeilenWerte w;
    w.Gegenkonto = konto;
    w.KST = r.KSTLeeren ? 0 : kstNr;
    w.KTR = addOn || r.KTRLeeren ? 0 : ktrNr;
    w.UStSchl = e.UStSchlFeld > 0 && e.UStSchlFeld != MWSTSchluesselAufteilung ? e.UStSchlFeld : 0;
    w.Menge = MengeAusText(e.Menge, 0);
    w.ME = e.ME;
    w.Kasse = e.Kassennummer;
    w.BelegDat = e.BelegDat;
    w.BuchDat = e.BuchDat;
    if (const TZeilenMangel m = ZeilenMangel(w, firma, e.MWST, false)) {
        r.Feld = m.Feld;
        r.Hinweis = m.Grund;
        return r;
    }
    r.Ok = true;
    return r;
}

// ---- The rules every line meets ----------------------------------------------------------

TZeilenWerte ZeilenWerte(const TRechnungRow &zeile)
{
    TZeilenWerte w;
    w.Gegenkonto = zeile.Gegenkonto;
    w.KST = zeile.KST;
    w.KTR = zeile.KTR;
    w.UStSchl = zeile.UstSchluessel;
    w.Menge = zeile.Menge;
    w.ME = Trim(zeile.Mengeneinheit);
    w.Kasse = zeile.Kasse;
    w.BelegDat = IntDateToDate(zeile.BelegDat);
    w.BuchDat = zeile.BuchDat != 0 ? IntDateToDate(zeile.BuchDat) : w.BelegDat;
    return w;
}

TKSTListItem *FindZeilenKTR(const TFirmenListItem *firma, int ktr)
{
    return firma && firma->KOAeingabe ? FindKTRItem(firma, ktr, 0xFFFF)
                                      : FindKSTItem(firma, ktr, rrKinds({2, 3, 4}));
}

TKSTListItem *FindZeilenKST(const TFirmenListItem *firma, int kst)
{
    const int mask = ProgramSettings().ObnIntegration   ? 0xFFFF
                     : firma && firma->KSTundKTReingabe ? rrKinds({1, 3, 4})
                                                        : rrKinds({1, 2, 3, 4});
    return FindKSTItem(firma, kst, mask);
}

TZeilenMangel ZeilenMangel(const TZeilenWerte &z, const TFirmenListItem *firma,
                           const TMWSTList *mwst, bool vollstaendig)
{
    const TProgramSettings &settings = ProgramSettings();
    const auto mangel = [](TZeilenFeld feld, const QString &grund) {
        return TZeilenMangel{feld, grund};
    };
    const QString kontoText = KontoToStr(z.Gegenkonto, true);

    // the contra account
    const TKontenListItem *gk = nullptr;
    if (z.Gegenkonto == 0) {
        if (vollstaendig)
            return mangel(TZeilenFeld::Gegenkonto, u"fehlendes Gegenkonto"_s);
    } else if (firma) { // a company the program does not know has no master data to ask
        gk = FindGegenkonto(firma, z.Gegenkonto, z.Kasse);
        if (!gk)
            return mangel(TZeilenFeld::Gegenkonto, rrNichtAngelegt(u"Gegenkonto"_s, kontoText));
        if (!settings.SperrdatumIgnorieren && gk->IsDeleted(z.BuchDat))
            return mangel(TZeilenFeld::Gegenkonto,
                          u"Gegenkonto: Das Gegenkonto %1 wurde gelöscht (Buchungsdatum %2)."_s.arg(
                              kontoText, rrDate(z.BuchDat)));
        if (!settings.SperrdatumIgnorieren && gk->IsLocked(z.BuchDat))
            return mangel(TZeilenFeld::Gegenkonto,
                          u"Gegenkonto: Das Gegenkonto %1 ist zum Buchen gesperrt (Buchungsdatum "
                          u"%2)."_s.arg(kontoText, rrDate(z.BuchDat)));
    }

    // the tax key: in the table at the voucher date
    if (firma && !SteuerschluesselDerZeile(mwst, *firma, z.UStSchl, z.BelegDat))
        return mangel(
            TZeilenFeld::UstSchl,
            SteuerschluesselFehltGrund(std::abs(z.UStSchl), firma->Firmennummer, z.BelegDat));
    // the key the contra account prescribes (a fixed or partial-base key by its absolute
    // value: the untaxed rest of a split keeps the first part's key)
    if (const int vorgeschrieben = VorgeschriebenerSteuerschluessel(gk);
        vorgeschrieben != 0 && std::abs(z.UStSchl) != vorgeschrieben)
        return mangel(
            TZeilenFeld::UstSchl,
            u"Steuerschlüssel: Im Gegenkonto %1 ist nur der Steuerschlüssel %2 "
            u"zulässig; die Zeile trägt %3."_s.arg(kontoText)
                .arg(vorgeschrieben)
                .arg(z.UStSchl == 0 ? u"keinen"_s : QString::number(std::abs(z.UStSchl))));
    // the cost objects the line names, and one where the account asks for it
    const bool addOn = rrAddOnActive();
    if (!addOn && settings.PruefKSTEingabe && firma && firma->KORE && KostenobjekteGelesen(firma)) {
        if (z.KTR != 0 && !FindZeilenKTR(firma, z.KTR))
            return mangel(
                TZeilenFeld::KTR,
                rrNichtAngelegt(u"Kostenträger"_s, KontoToStr(z.KTR, firma && firma->KORESatzart)));
        if (z.KST != 0 && !FindZeilenKST(firma, z.KST))
            return mangel(
                TZeilenFeld::KST,
                rrNichtAngelegt(u"Kostenstelle"_s, KontoToStr(z.KST, firma && firma->KORESatzart)));
    }
    if (vollstaendig && !addOn && firma && firma->KORE && z.KST == 0 && z.KTR == 0 &&
        z.Gegenkonto != 0) {
        const TKontenListItem *konto = FindKonto(firma, z.Gegenkonto, 7);
        if (konto && konto->KostenrechnungSZ)
            return mangel(TZeilenFeld::KST,
                          u"fehlende KST/KTR (das Gegenkonto "_s + kontoText +
                              u" verlangt eine Kostenstelle oder einen Kostenträger)"_s);
    }

    // a quantity counts in its unit
    if (z.Menge != 0 && Trim(z.ME).isEmpty())
        return mangel(
            TZeilenFeld::Gegenkonto,
            u"Menge: Die Zeile trägt die Menge %1 ohne Mengeneinheit."_s.arg(MengeText(z.Menge)));
    return {};
}

QString ZeilenMangelText(const TRechnungRow &kopf, int zeile, const TZeilenMangel &m)
{
    return u"Beleg %1 (Konto %2), Zeile %3: "_s
               .arg(Format(u"%.0f"_s, {kopf.Belegnummer}), KontoToStr(kopf.KontoNr, true))
               .arg(zeile) +
           m.Grund;
}
