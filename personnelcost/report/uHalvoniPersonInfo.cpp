/*
 * Fills text templates by replacing names in braces with data of an employee, a transfer, an ERA
 * record or a BG record. Each Replace function hands its range of placeholder numbers to
 * replaceAll, which asks back for the text of a placeholder it has found. A field function turns
 * the record into a value and an optional description, and assemble joins these as the
 * placeholder's mode demands. Employee fields come from a table of functions keyed by name, the
 * other three kinds from chains of name comparisons. The data is read from the shared
 * MasterDataLists() at the time of the call, and the lookups for employee fields and descriptions
 * cope with a list that is not loaded.
 */
#include "personnelcost/report/uHalvoniPersonInfo.h"

#include "foundation/uDate.h"
#include "personnelcost/data/uMorvekPwLaender.h"
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"
#include "platform/SysUtils.h"

#include <QtCore/QHash>

#include <functional>

using namespace Qt::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace HalvoniPersonInfo {

namespace PersonInfoUnit {

// One field's parts. Zero: the value is an empty one (no date, an amount or count of 0, no
// wage-rate record) and shows as one blank unless zero values are shown.
struct TFieldParts
{
    QString value;
    QString description;
    // Kept apart from an empty description: a code 5 whose text is not found still shows as "5"
    // plus the separating blank when value and description are asked for.
    bool hasDescription = false;
    bool zero = false;
};

// Holds references, so it must not outlive the list item and the context. GetPersonFieldText
// creates one for a single field and drops it again.
struct TEmployee
{
    const TPersonalstammListItem &p;
    const TPersonInfoContext &ctx;
    bool showZero;
    // Cuts the day off the report date, 20240315 becoming 202403. This is the period by which wage
    // rates, wage factors and tariffs are looked up.
    int month() const { return DateToIntDate(ctx.ReportDate) / 100; }
};

QString amount(double v)
{
    return Format(u"%.2n"_s, {v});
}

// Text is not marked as zero, so it appears as it stands even when zero values are hidden.
TFieldParts text(const QString &v)
{
    return {v, QString(), false, false};
}
// A 0 is shown as "0" here whatever the setting for zero values is. Counts and amounts that should
// turn blank go through count or amountField.
TFieldParts number(qint64 v)
{
    return {QString::number(v), QString(), false, false};
}
// Codes with a plain-text meaning. The value is not marked as zero, so code 0 stays visible along
// with its description.
TFieldParts described(const QString &v, const QString &d)
{
    return {v, d, true, false};
}
TFieldParts described(qint64 v, const QString &d)
{
    return described(QString::number(v), d);
}
// Recognises the empty date by the text FormatPersonDate returns for it, so the two literals must
// stay the same.
TFieldParts date(int d)
{
    const QString t = FormatPersonDate(d);
    return {t, QString(), false, t == u"00.00.0000"};
}
// The test is made on the formatted text: 0.004 becomes "0,00" and counts as zero. It relies on
// Format writing a decimal comma.
TFieldParts amountField(double v)
{
    const QString t = amount(v);
    return {t, QString(), false, t == u"0,00"};
}
// Here the number itself is tested, not its text: with the picture "#,##0" a 0.4 shows as "0" and
// does not turn blank.
TFieldParts count(double v, const QString &picture)
{
    return {FormatFloat(picture, v), QString(), false, v == 0};
}

// A loaded list decides alone, even where it has no text for the code. The built-in texts step in
// only while the list is missing, and then just for kinds above 1000.
QString personalText(int company, int kind, int code)
{
    if (const TPersonalTexteList *texts = MasterDataLists().PersonalTexteList.get())
        return texts->BezeichnungOf(company, kind, code);
    return kind > 1000 ? BuiltInPersonalText(kind, code) : QString();
}

QString institution(int company, int number)
{
    const TInstitutionenList *list = MasterDataLists().InstitutionenList.get();
    return list ? list->BezeichnungOf(company, number) : QString();
}

// The kind selects the level of the name: the callers pass 0 for the company, 1 for a plant and 2
// for a payroll circle, with 0 for the numbers below the level asked for.
QString companyName(int company, int kind, int plant, int circle)
{
    const TFirmenList *list = MasterDataLists().FirmenList.get();
    return list ? list->BezeichnungOf(company, kind, plant, circle) : QString();
}

QString tariffTable(int company, int table, int period)
{
    const TTariftabellenList *list = MasterDataLists().TariftabellenList.get();
    return list ? list->BezeichnungOf(company, table, period) : QString();
}

QString tariffGroup(int company, int table, int group, int period)
{
    const TTarifgruppenList *list = MasterDataLists().TarifgruppenList.get();
    return list ? list->BezeichnungOf(company, table, group, period) : QString();
}

// Returns a pointer into the master list, which the caller does not own, or nullptr when the list
// or the record for the report month is missing. Each field looks the record up anew.
const TLohnsaetzeListItem *wageRate(const TEmployee &e)
{
    const TLohnsaetzeList *list = MasterDataLists().LohnsaetzeList.get();
    const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.PERSONALNUMMER, e.month()) : -1;
    return i < 0 ? nullptr : list->Items(i);
}

// A value of the wage-rate record of the report month ("%.2n"; "%.0n" for free values).
TFieldParts rateValue(const TEmployee &e,
                      const std::function<double(const TLohnsaetzeListItem &)> &get,
                      const QString &format = u"%.2n"_s)
{
    const TLohnsaetzeListItem *r = wageRate(e);
    const double v = r ? get(*r) : 0;
    // Without a record the value is 0 and is marked as zero. A tiny amount such as 0.004 is not,
    // and shows as "0,00", unlike in amountField.
    return {Format(format, {v}), QString(), false, v == 0};
}

// Steps count from 1 to 16 and the array from 0, so step 3 reads TARIFSTUFE[2]. A step outside
// that range, a missing list or an unknown group gives 0.
double tariffStep(int company, int table, int group, int step, int period)
{
    const TTarifgruppenList *list = MasterDataLists().TarifgruppenList.get();
    const int i = list ? list->IndexOf(company, table, group, period) : -1;
    if (i < 0 || step < 1 || step > 16)
        return 0;
    return list->Items(i)->TARIFSTUFE[size_t(step - 1)];
}

const TAnFreieFelderListItem *freeFields(const TEmployee &e)
{
    const TAnFreieFelderList *list = MasterDataLists().AnFreieFelderList.get();
    const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.PERSONALNUMMER) : -1;
    return i < 0 ? nullptr : list->Items(i);
}

// Takes the insurer from KRANKENKASSE_SV within the employee's company. The rate fields and the
// insurer's business number below rest on this record.
const TInstitutionenListItem *healthInsurer(const TEmployee &e)
{
    const TInstitutionenList *list = MasterDataLists().InstitutionenList.get();
    const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.KRANKENKASSE_SV) : -1;
    return i < 0 ? nullptr : list->Items(i);
}

using TFieldFunction = std::function<TFieldParts(const TEmployee &)>;

// The master fields by placeholder name (without braces).
QHash<QString, TFieldFunction> buildMasterFields()
{
    QHash<QString, TFieldFunction> f;
    // The helpers use the table by reference, but the functions they store copy the member
    // pointer. They have to, since they live on after this function has returned.
    auto str = [&f](const char16_t *name, QString TPersonalstammListItem::*m) {
        f.insert(QString::fromUtf16(name), [m](const TEmployee &e) { return text(e.p.*m); });
    };
    auto num = [&f](const char16_t *name, int TPersonalstammListItem::*m) {
        f.insert(QString::fromUtf16(name), [m](const TEmployee &e) { return number(e.p.*m); });
    };
    // The number at the end is the kind of text that personalText looks up. Choosing one above
    // 1000 also decides that a built-in text can step in when the list is not loaded.
    auto ptext = [&f](const char16_t *name, int TPersonalstammListItem::*m, int kind) {
        f.insert(QString::fromUtf16(name), [m, kind](const TEmployee &e) {
            return described(e.p.*m, personalText(e.p.FIRMENNUMMER, kind, e.p.*m));
        });
    };
    auto dateField = [&f](const char16_t *name, int TPersonalstammListItem::*m) {
        f.insert(QString::fromUtf16(name), [m](const TEmployee &e) { return date(e.p.*m); });
    };
    // For hours that the employee record computes by a method; stored does the same for values
    // held in plain members.
    auto hours = [&f](const char16_t *name, double (TPersonalstammListItem::*m)() const) {
        f.insert(QString::fromUtf16(name),
                 [m](const TEmployee &e) { return amountField((e.p.*m)()); });
    };
    auto stored = [&f](const char16_t *name, double TPersonalstammListItem::*m) {
        f.insert(QString::fromUtf16(name), [m](const TEmployee &e) { return amountField(e.p.*m); });
    };
    auto inst = [&f](const char16_t *name, int TPersonalstammListItem::*m) {
        f.insert(QString::fromUtf16(name), [m](const TEmployee &e) {
            return described(e.p.*m, institution(e.p.FIRMENNUMMER, e.p.*m));
        });
    };
    using P = TPersonalstammListItem;

    num(u"PERSONALNUMMER", &P::PERSONALNUMMER);
    str(u"MATCHCODE", &P::MATCHCODE);
    str(u"FAMILIENNAME", &P::FAMILIENNAME);
    str(u"VORNAME", &P::VORNAME);
    str(u"ARBEITNEHMER_STR", &P::ARBEITNEHMER_STR);
    str(u"ARBEITNEHMER_PLZ", &P::ARBEITNEHMER_PLZ);
    str(u"ARBEITNEHMERORT_1", &P::ARBEITNEHMERORT_1);
    str(u"ARBEITNEHMERORT_2", &P::ARBEITNEHMERORT_2);
    for (const auto &[name, m] : {std::pair{u"STAMMKOSTENSTELLE", &P::STAMMKOSTENSTELLE},
                                  std::pair{u"STAMMKOSTENTRAEGER", &P::KOSTENTRAEGER_OEV}}) {
        // The copy in the capture is needed: the function outlives the loop, and a structured
        // binding cannot be captured by its plain name before C++20.
        f.insert(QString::fromUtf16(name), [m = m](const TEmployee &e) {
            const TKostenstellenList *list = MasterDataLists().KostenstellenList.get();
            return described(e.p.*m,
                             list ? list->BezeichnungOf(e.p.FIRMENNUMMER, e.p.*m) : QString());
        });
    }
    ptext(u"BESCHAEFTART_KTO", &P::BESCHAEFTART_KTO, 17);
    // The tariff of the employee record is looked up with the fixed period 999999, while the
    // fields ending in _LOHNSATZ use the report month.
    f.insert(u"TARIFTABELLEN_SL"_s, [](const TEmployee &e) {
        return described(e.p.TARIFTABELLEN_SL,
                         tariffTable(e.p.FIRMENNUMMER, e.p.TARIFTABELLEN_SL, 999999));
    });
    f.insert(u"TARIFGRUPPEN_SL"_s, [](const TEmployee &e) {
        return described(e.p.TARIFGRUPPEN_SL, tariffGroup(e.p.FIRMENNUMMER, e.p.TARIFTABELLEN_SL,
                                                          e.p.TARIFGRUPPEN_SL, 999999));
    });
    num(u"TARIFSTUFEN_SL", &P::TARIFSTUFEN_SL);
    // The tariff of the wage-rate record of the report month; "0" without one.
    f.insert(u"TARIFTABELLEN_SL_LOHNSATZ"_s, [](const TEmployee &e) {
        const TLohnsaetzeListItem *r = wageRate(e);
        const int t = r ? r->TARIFTABELLEN_SL : 0;
        return described(t, r ? tariffTable(e.p.FIRMENNUMMER, t, e.month()) : QString());
    });
    f.insert(u"TARIFGRUPPEN_SL_LOHNSATZ"_s, [](const TEmployee &e) {
        const TLohnsaetzeListItem *r = wageRate(e);
        const int g = r ? r->TARIFGRUPPEN_SL : 0;
        // The group number has a meaning only within its table, so the table must come from the
        // same wage-rate record and not from the employee record.
        return described(g, r ? tariffGroup(e.p.FIRMENNUMMER, r->TARIFTABELLEN_SL, g, e.month())
                              : QString());
    });
    f.insert(u"TARIFSTUFEN_SL_LOHNSATZ"_s, [](const TEmployee &e) {
        const TLohnsaetzeListItem *r = wageRate(e);
        return number(r ? r->TARIFSTUFEN_SL : 0);
    });
    str(u"ABTEILUNG", &P::ABTEILUNG);
    num(u"HAUSHALTSSTELLE", &P::HAUSHALTSSTELLE);
    ptext(u"MITARBEITERGRUPPE", &P::MITARBEITERGRUPPE, 20);
    ptext(u"MITARBEITERFUNKTION", &P::MITARBEITERFUNK, 21);
    ptext(u"TEXTABTEILUNG", &P::ABTEILUNG_TNR, 24);
    f.insert(u"ABRECHNUNGSART_SZ"_s, [](const TEmployee &e) {
        // The code is held as text. Something that is not a number is looked up as 0, while the
        // value shown remains the original text.
        return described(e.p.ABRECHNUNGSART_SZ,
                         personalText(e.p.FIRMENNUMMER, 1002, e.p.ABRECHNUNGSART_SZ.toInt()));
    });
    str(u"NATIONALITAET", &P::NATIONALITAET);
    for (const auto &[name, m] : {std::pair{u"GEBURTSLAND", &P::EU_GEBURTSLAND},
                                  std::pair{u"STAATSZUGEHOERIGKEIT", &P::Staatszugehoerigk}})
        f.insert(QString::fromUtf16(name),
                 [m = m](const TEmployee &e) { return described(e.p.*m, CountryNameOf(e.p.*m)); });
    for (const auto &[name, m] : {std::pair{u"LAENDERKENNZEICHEN", &P::LAENDERKENNZEICHEN},
                                  std::pair{u"ABWEICH_BESCH_ORT_LAENDERKENNZEICHEN", &P::BO_LDKZ}})
        f.insert(QString::fromUtf16(name), [m = m](const TEmployee &e) {
            return described(e.p.*m, NationalityOfCountryCode(e.p.*m));
        });
    str(u"TELEFONNUMMER", &P::TELEFONNUMMER);
    str(u"SACHBEARBEITER", &P::SACHBEARBEITER);
    ptext(u"EINTRITTSGRUND_SL", &P::EINTRITTSGRUND_SL, 11);
    ptext(u"AUSTRITTSGRUND_SL", &P::AUSTRITTSGRUND_SL, 11);
    dateField(u"GEBURTSDATUM", &P::GEBURTSDATUM);
    dateField(u"EINTRITTSDATUM", &P::EINTRITTSDATUM);
    dateField(u"DATUM_SOZIALLEIST", &P::DATUM_SOZIALLEIST);
    // A second name for DATUM_SOZIALLEIST; both read the same member.
    dateField(u"SOZIALDATUM", &P::DATUM_SOZIALLEIST);
    dateField(u"BESCHAEFT_BEGINN", &P::BESCHAEFT_BEGINN);
    dateField(u"AUSTRITTSDATUM", &P::AUSTRITTSDATUM);
    dateField(u"EINTRITTSDATUM_0", &P::EINTRITTSDATUM_0);
    dateField(u"EINTRITTSDATUM_1", &P::EINTRITTSDATUM_1);
    dateField(u"EINTRITTSDATUM_2", &P::EINTRITTSDATUM_2);
    dateField(u"AUSTRITTSDATUM_0", &P::AUSTRITTSDATUM_0);
    dateField(u"AUSTRITTSDATUM_1", &P::AUSTRITTSDATUM_1);
    dateField(u"AUSTRITTSDATUM_2", &P::AUSTRITTSDATUM_2);
    dateField(u"PROBEZEIT_ENDE", &P::PROBEZEIT_ENDE);
    dateField(u"ARBEITSERL_BEGINN", &P::ARBEITSERL_BEGINN);
    dateField(u"ARBEITSERL_ENDE", &P::ARBEITSERL_ENDE);
    dateField(u"AUFENTHALTS_BEGINN", &P::AUFENTHALTS_BEGINN);
    dateField(u"AUFENTHALTS_ENDE", &P::AUFENTHALTS_ENDE);
    dateField(u"SBH_BEFRISTET_BIS", &P::SBH_BEFRISTET_BIS);
    dateField(u"SBH_GUELTIG_AB", &P::SBH_GUELTIG_AB);
    dateField(u"AUSBILDUNGS_BEGINN", &P::AUSBILDUNG_BEGINN);
    dateField(u"AUSBILDUNGS_ENDE", &P::AUSBILDUNG_ENDE);
    dateField(u"FREISTELLUNG_ATZ", &P::FREISTELLUNG_ATZ);
    dateField(u"ALTERSTEILZEIT_VON", &P::ALTERSTEILZEIT_VON);
    dateField(u"ALTERSTEILZEIT_BIS", &P::ALTERSTEILZEIT_BIS);
    hours(u"REGELARBEIT_MONAT", &P::ArbeitszeitMonat);
    hours(u"REGELARBEIT_TAG", &P::ArbeitszeitTag);
    hours(u"REGELARBEIT_WOCHE", &P::ArbeitszeitWoche);
    hours(u"REGELARBEIT_MONAT_FIRMA", &P::RegelarbeitMonatFirma);
    hours(u"REGELARBEIT_WOCHE_FIRMA", &P::RegelarbeitWocheFirma);
    hours(u"REGELARBEIT_TAG_FIRMA", &P::RegelarbeitTagFirma);
    stored(u"REGELARBEIT_MONAT_TARIF", &P::REGELARBEIT_MONAT_TARIF);
    stored(u"REGELARBEIT_TAG_TARIF", &P::REGELARBEIT_TAG_TARIF);
    stored(u"REGELARBEIT_WOCHE_TARIF", &P::REGELARBEIT_WOCHE_TARIF);
    stored(u"T_URLAUB_ANSPRUCH", &P::T_URLAUB_ANSPRUCH);
    stored(u"T_URLAUB_GENOMMEN", &P::T_URLAUB_GENOMMEN);
    stored(u"T_URLAUB_REST_JAHR", &P::T_URLAUB_REST_JAHR);
    stored(u"T_URLAUB_REST_VJ", &P::T_URLAUB_REST_VJ);
    // The placeholders start with ZU_ while the members start with S_, so a search for one name
    // does not find the other.
    stored(u"ZU_URLAUB_ANSPRUCH", &P::S_URLAUB_ANSPRUCH);
    stored(u"ZU_URLAUB_GENOMMEN", &P::S_URLAUB_GENOMMEN);
    stored(u"ZU_URLAUB_REST_JAHR", &P::S_URLAUB_REST_JAHR);
    stored(u"ZU_URLAUB_REST_VJ", &P::S_URLAUB_REST_VJ);
    num(u"STEUERKLASSE", &P::STEUERKLASSE);
    str(u"LST_ERMITTLUNG_SZ", &P::LST_ERMITTLUNG_SZ);
    str(u"KIST_ARBEITNEHMER", &P::KIST_ARBEITNEHMER);
    str(u"KIST_EHEGATTE", &P::KIST_EHEGATTE);
    str(u"LSTJA_SZ", &P::LSTJA_SZ);
    f.insert(u"ALTER"_s, [](const TEmployee &e) { return number(e.p.Alter(e.ctx.ReportDate)); });
    f.insert(u"ALTER_MONATE"_s,
             [](const TEmployee &e) { return number(e.p.AlterMonate(e.ctx.ReportDate)); });
    // The context's DurationBase chooses the base of the count, and the report date is its end.
    // The months below must use the same pair, or the two fields would disagree.
    f.insert(u"BESCHAEFTIGUNGSDAUER"_s, [](const TEmployee &e) {
        return number(e.p.Beschaeftigungsdauer(e.ctx.DurationBase, e.ctx.ReportDate));
    });
    f.insert(u"BESCHAEFTIGUNGSDAUER_MONATE"_s, [](const TEmployee &e) {
        return number(e.p.BeschaeftigungsdauerMonate(e.ctx.DurationBase, e.ctx.ReportDate));
    });
    f.insert(u"VOLLKRAEFETWERT"_s, [](const TEmployee &e) {
        // Three digits with leading zeros, so 75 becomes 075. Being plain text, a value of 0
        // appears as 000 and not as a blank.
        return text(FormatFloat(u"000"_s, e.p.Vollkraeftewert(e.ctx.FteBase)));
    });
    f.insert(u"BEWERTUNGSZAHL"_s, [](const TEmployee &e) {
        const TAnIstStellenplanList *list = MasterDataLists().AnIstStellenplanList.get();
        const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.PERSONALNUMMER, 999999) : -1;
        // The factor is stored in ten-thousandths: 12500 is shown as 1.25 with four decimals.
        // Without a record the field shows a zero with four decimals.
        const double v = i < 0 ? 0 : list->Items(i)->BEWERTUNGSFAKTOR / 10000.0;
        return text(FormatFloat(u"0.0000"_s, v));
    });
    // Placeholder numbers start at 1 and the arrays at 0: LS_BETRAG_01 reads LOHNSATZ_ALLGEM[0].
    // The wage-rate names LS_BETRAG, LS_STUNDE and LS_ZULAGE carry two digits, the free fields
    // one.
    for (int n = 1; n <= 9; ++n) {
        const size_t k = size_t(n - 1);
        const QString nn = QString::number(n).rightJustified(2, u'0');
        f.insert(u"LS_BETRAG_"_s + nn, [k](const TEmployee &e) {
            return rateValue(e, [k](const TLohnsaetzeListItem &r) { return r.LOHNSATZ_ALLGEM[k]; });
        });
        f.insert(u"LS_STUNDE_"_s + nn, [k](const TEmployee &e) {
            return rateValue(e, [k](const TLohnsaetzeListItem &r) { return r.STUNDENLOHNSATZ[k]; });
        });
        // The fields from here on exist five times each, so a larger n must not reach them.
        if (n <= 5) {
            f.insert(u"LS_ZULAGE_"_s + nn, [k](const TEmployee &e) {
                return rateValue(e,
                                 [k](const TLohnsaetzeListItem &r) { return r.ZULAGEN_BETRAG[k]; });
            });
            const QString one = QString::number(n);
            f.insert(u"LS_FREIER_BETRAG_"_s + one, [k](const TEmployee &e) {
                return rateValue(e,
                                 [k](const TLohnsaetzeListItem &r) { return r.FREIER_BETRAG[k]; });
            });
            // Shown without decimals, unlike the free amounts; the zero test still uses the
            // unrounded value.
            f.insert(u"LS_FREIER_WERT_"_s + one, [k](const TEmployee &e) {
                return rateValue(
                    e, [k](const TLohnsaetzeListItem &r) { return r.FREIER_WERT[k]; }, u"%.0n"_s);
            });
            f.insert(u"FREIER_TEXT_"_s + one, [k](const TEmployee &e) {
                const TAnFreieFelderListItem *ff = freeFields(e);
                return text(ff ? ff->FREIER_TEXT[k] : QString());
            });
            f.insert(u"FREIES_DOKUMENT_"_s + one, [k](const TEmployee &e) {
                const TAnFreieFelderListItem *ff = freeFields(e);
                return text(ff ? ff->FREIES_DOK[k] : QString());
            });
            f.insert(u"FREIES_DATUM_"_s + one, [k](const TEmployee &e) {
                const TAnFreieFelderListItem *ff = freeFields(e);
                // The date is stored as a ddmmyyyy number and must be turned round before date can
                // format it: 31122024 becomes 20241231. An employee without a record gets an empty
                // text instead of an empty date.
                return ff ? date(DdMmYyyyToYyyyMmDd(ff->FREIES_DATUM[k])) : text(QString());
            });
            f.insert(u"FREIE_ENTSCHEIDUNG_"_s + one, [k](const TEmployee &e) {
                const TAnFreieFelderListItem *ff = freeFields(e);
                if (!ff)
                    return text(QString());
                // Anything other than 1 reads as "nein"; an employee without a record gets no
                // answer at all.
                return described(ff->FREIE_SZ[k], ff->FREIE_SZ[k] == 1 ? u"ja"_s : u"nein"_s);
            });
        }
    }
    f.insert(u"LEISTUNGSFAKTOR"_s, [](const TEmployee &e) {
        const TLohnfaktorenList *list = MasterDataLists().LohnfaktorenList.get();
        const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.PERSONALNUMMER, e.month()) : -1;
        const double v = i < 0 ? 0 : list->Items(i)->LEISTUNGSFAKTOR;
        return TFieldParts{Format(u"%.4n"_s, {v}), QString(), false, v == 0};
    });
    // The wage-rate record only serves as a condition here: without one for the report month the
    // result is 0, but table, group and step come from the employee record.
    f.insert(u"TARIFGEHALT_AKTUELL"_s, [](const TEmployee &e) {
        const double v = wageRate(e)
                             ? tariffStep(e.p.FIRMENNUMMER, e.p.TARIFTABELLEN_SL,
                                          e.p.TARIFGRUPPEN_SL, e.p.TARIFSTUFEN_SL, e.month())
                             : 0;
        return TFieldParts{amount(v), QString(), false, v == 0};
    });
    // Takes table, group and step from the wage-rate record itself, so it can differ from
    // TARIFGEHALT_AKTUELL when the employee record holds another tariff.
    f.insert(u"TARIFGEHALT_AKTUELL_LS"_s, [](const TEmployee &e) {
        const TLohnsaetzeListItem *r = wageRate(e);
        const double v = r ? tariffStep(e.p.FIRMENNUMMER, r->TARIFTABELLEN_SL, r->TARIFGRUPPEN_SL,
                                        r->TARIFSTUFEN_SL, e.month())
                           : 0;
        return TFieldParts{amount(v), QString(), false, v == 0};
    });
    ptext(u"PERSONENGRUPPE", &P::PERSONENGRUPPE, 1003);
    ptext(u"STELLUNG_IM_BERUF", &P::STELLUNG_IM_BERUF, 1004);
    ptext(u"AUSBILDUNG", &P::AUSBILDUNG, 1005);
    ptext(u"BESCHAEFTIGUNG_KLARTEXT", &P::BESCHAEFTIGUNG_KLARTEXT, 12);
    str(u"GEFAHRENKLASSE", &P::GEFAHRENKLASSE);
    num(u"ARBEITSZEIT_SZ", &P::ARBEITSZEIT_SZ);
    ptext(u"BEITRAGSGRUPPE_KV", &P::BEITRAGSGRUPPE_KV, 1007);
    ptext(u"BEITRAGSGRUPPE_RV", &P::BEITRAGSGRUPPE_RV, 1008);
    ptext(u"BEITRAGSGRUPPE_AV", &P::BEITRAGSGRUPPE_AV, 1009);
    ptext(u"BEITRAGSGRUPPE_PV", &P::BEITRAGSGRUPPE_PV, 1010);
    f.insert(u"FUNKTION_AMT"_s, [](const TEmployee &e) {
        const TAnPersonalamtList *list = MasterDataLists().AnPersonalamtList.get();
        const int i = list ? list->IndexOf(e.p.FIRMENNUMMER, e.p.PERSONALNUMMER) : -1;
        // Without a record the code is 0, and a text for code 0 is still looked up.
        const int v = i < 0 ? 0 : list->Items(i)->FUNKTION_ZUORD_SL;
        return described(v, personalText(e.p.FIRMENNUMMER, 16, v));
    });
    ptext(u"TEXTAUSBILDUNG", &P::TEXTAUSBILDUNG, 19);
    inst(u"KRANKENKASSE_SV", &P::KRANKENKASSE_SV);
    inst(u"SBH_INSTITAUSSTELLER", &P::SBH_INSTITAUSSTELLER);
    inst(u"FINANZAMT_INSTITUT", &P::Finanzamt_Zuord_SL);
    inst(u"GEMEINDE_INSTITUT", &P::Gemeinde_Zuord_SL);
    inst(u"KRANKENKASSE_UMLAGE_1_2", &P::KrK_Umlage_ZuordSL);
    f.insert(u"FIRMENNUMMER"_s, [](const TEmployee &e) {
        return described(e.p.FIRMENNUMMER, companyName(e.p.FIRMENNUMMER, 0, 0, 0));
    });
    f.insert(u"BETRIEBSSTAETTENNR"_s, [](const TEmployee &e) {
        return described(e.p.BETRIEBSSTAETTENSL,
                         companyName(e.p.FIRMENNUMMER, 1, e.p.BETRIEBSSTAETTENSL, 0));
    });
    f.insert(u"ABRECHNUNGSKREISNR"_s, [](const TEmployee &e) {
        // The circle is looked up under its plant, so both numbers are passed on although only the
        // circle's is shown.
        return described(
            e.p.ABRECHNUNGSKREISSL,
            companyName(e.p.FIRMENNUMMER, 2, e.p.BETRIEBSSTAETTENSL, e.p.ABRECHNUNGSKREISSL));
    });
    ptext(u"GESCHLECHT_SZ", &P::GESCHLECHT_SZ, 1001);
    str(u"GEBURTSORT", &P::GEBURTSORT);
    str(u"GEBURTSNAME", &P::GEBURTSNAME);
    str(u"SV-NUMMER", &P::VERSICHERUNGS_NR);
    num(u"TAETIGKEITSSCHLUESSEL", &P::TAETIGKEITSSCHLUESSEL);
    // Kind 1013 is shared with SBH_ZULASSUNG_AA, UMLAGE_1, UMLAGE_2, ZUSATZURLAUB_SZ and the coded
    // fields in eraField. A change to its texts shows in all of them.
    ptext(u"ZUSCHLAG_PV_KINDERLOS", &P::ZUSCHLAG_PV_KINDERLOS, 1013);
    f.insert(u"KARTEN_FREIBETRAG_JAHR"_s,
             [](const TEmployee &e) { return count(e.p.FREIBETRAG_JAHR, u"#,##0"_s); });
    f.insert(u"KARTEN_FREIBETRAG_MONAT"_s,
             [](const TEmployee &e) { return count(e.p.FREIBETRAG_MONAT, u"#,##0"_s); });
    f.insert(u"ZAHL_KINDERFREIBETRAEGE"_s,
             [](const TEmployee &e) { return count(e.p.KINDERFREIBETR_ANZ, u"#,##0.0"_s); });
    f.insert(u"SBH_STELLEN_BELEGT"_s,
             [](const TEmployee &e) { return count(e.p.SBH_STELLEN_BELEGT, u"#,##0.0"_s); });
    str(u"VORSATZWORT", &P::VORSATZWORT);
    str(u"TITEL", &P::TITEL);
    ptext(u"SBH_ART", &P::SBH_ART, 1015);
    ptext(u"GLEITZONE", &P::GLEITZONE_SZ, 1014);
    str(u"SBH_AUSWEIS", &P::SBH_AUSWEIS);
    ptext(u"SBH_BESCHAEFTIGUNGSART", &P::SBH_BESCHAEFTIGUNGSART, 18);
    ptext(u"SBH_ZULASSUNG_AA", &P::SBH_ZULASSUNG_AA, 1013);
    str(u"NAMENSZUSATZ", &P::NAMENSZUSATZ);
    // The pair type is spelled out because each lambda has a type of its own; as function pointers
    // they fit into one list.
    for (const auto &[name, get] :
         {std::pair<const char16_t *, double (*)(const TInstitutionenListItem &)>{
              u"KRANKENKASSE_SATZ_ALLGEMEIN",
              [](const TInstitutionenListItem &i) { return i.KrK_Beitrag_G_Proz; }},
          std::pair<const char16_t *, double (*)(const TInstitutionenListItem &)>{
              u"KRANKENKASSE_SATZ_ERHOEHT",
              [](const TInstitutionenListItem &i) { return i.KrK_Beitrag_H_Proz; }},
          std::pair<const char16_t *, double (*)(const TInstitutionenListItem &)>{
              u"KRANKENKASSE_SATZ_ERMAESSIGT",
              [](const TInstitutionenListItem &i) { return i.KrK_Beitrag_F_Proz; }},
          std::pair<const char16_t *, double (*)(const TInstitutionenListItem &)>{
              u"KRANKENKASSE_SATZ_KVdR",
              [](const TInstitutionenListItem &i) { return i.KVdR_Beitrag_Proz; }}}) {
        f.insert(QString::fromUtf16(name), [get = get](const TEmployee &e) {
            const TInstitutionenListItem *i = healthInsurer(e);
            // Goes through text and not amountField, so a rate of 0 or a missing insurer shows as
            // an amount of zero instead of a blank.
            return text(amount(i ? get(*i) : 0));
        });
    }
    f.insert(u"KRANKENKASSE_BETRIEBSNR"_s, [](const TEmployee &e) {
        const TInstitutionenListItem *i = healthInsurer(e);
        return number(i ? i->DUEVO_Betriebs_Nr : 0);
    });
    str(u"AMTL_GEMEINDESCHLUESSEL", &P::Amtl_GemeindeSchl);
    ptext(u"UMLAGE_1", &P::KrK_Umlage_1_SZ, 1013);
    ptext(u"UMLAGE_2", &P::KrK_Umlage_2_SZ, 1013);
    str(u"FINANZAMT", &P::Finanzamt);
    str(u"GEMEINDE", &P::Gemeinde);
    ptext(u"FAMILIENSTAND_STEUER", &P::FAMILIENSTAND_ZVK, 1016);
    ptext(u"FAMILIENSTAND_SV", &P::SV_FAMILSTAND_SZ, 1017);
    ptext(u"ANREDE_SZ", &P::ANREDE_SZ, 1018);
    ptext(u"ZUSATZURLAUB_SZ", &P::ZUSATZURLAUB_SZ, 1013);
    str(u"ABWEICH_BESCH_ORT_PLZ", &P::BO_POSTLEITZAHL);
    str(u"ABWEICH_BESCH_ORT_ORT", &P::BO_ORT);
    num(u"TAETIGKEITSSCHLUESSEL_NEU", &P::TAETIGKEITSSCHLUESSEL_NEU);
    f.insert(u"TAETIGKEITS_ID"_s, [](const TEmployee &e) {
        const int v = e.p.TAETIGKEITS_ID;
        // Numbers outside 0 to 24002 do not reach the lookup and are described as "unbekannt"; the
        // number itself is still shown.
        return described(v, v < 0 || v > 24002 ? u"unbekannt"_s : TaetigkeitsBezeichnungOf(v));
    });
    ptext(u"SCHUL_BILDUNG", &P::SCHUL_BILDUNG, 1020);
    ptext(u"BERUFL_AUSBILDUNG", &P::BERUFL_AUSBILDUNG, 1021);
    ptext(u"AN_UEBERLASSUNG", &P::AN_UEBERLASSUNG, 1022);
    ptext(u"ARBEITSVERTRAG", &P::ARBEITSVERTRAG, 1023);
    str(u"ID_NUMMER", &P::Elster_ID_Nr);
    return f;
}

// Built at the first call and then shared. The functions fetch the master lists each time they run
// and keep no pointer to them, so the table stays usable when the lists are loaded again.
const QHash<QString, TFieldFunction> &masterFields()
{
    static const QHash<QString, TFieldFunction> fields = buildMasterFields();
    return fields;
}

// Value 5 with description "Lohn" gives "5", "Lohn" or "5 Lohn" depending on the mode. The
// description alone is empty for fields that have none. A hidden zero becomes one blank and not an
// empty text.
QString assemble(const TFieldParts &parts, bool showZero, TAndruckArt mode)
{
    const QString value = parts.zero && !showZero ? u" "_s : parts.value;
    switch (mode) {
    case aaNurWert:
        return value;
    case aaNurBez:
        return parts.description;
    case aaWertBez:
        break;
    }
    return parts.hasDescription ? value + u' ' + parts.description : value;
}

// The placeholder name without braces; the free fields carry their caption.
QString placeholderName(int index)
{
    // value() returns a copy, and an empty string for an index outside the list, so removing the
    // braces does not touch the shared names.
    QString name = PersonPlaceholders().value(index);
    name.remove(u'{').remove(u'}');
    // These 30 entries are six kinds of free field with five each: index 110 gives k = 7 and thus
    // caption [1][2]. The caption is part of the name searched for, so a template has to carry the
    // caption in its current wording.
    if (index >= 103 && index <= 132) {
        const int k = index - 103;
        QString caption = FreieFelderCaptions()[size_t(k / 5)][size_t(k % 5)];
        // Braces inside a caption are removed because replaceAll uses them as the limits of a
        // placeholder.
        name += u" ("_s + caption.remove(u'{').remove(u'}') + u')';
    }
    return name;
}

// Replaces every placeholder of names[first..first+count) in all three modes; the text of a
// placeholder is computed only when it occurs.
QString replaceAll(const QString &Template, int first, int count,
                   const std::function<QString(int, TAndruckArt)> &fieldText)
{
    QString out = Template;
    for (int i = first; i < first + count; ++i) {
        QString bare;
        for (const TAndruckArt mode : {aaWertBez, aaNurWert, aaNurBez}) {
            // Tested again for each mode, so the work ends as soon as the last brace is gone.
            if (!out.contains(u'{'))
                return out;
            // The name is built once and then serves all three modes, which differ just in the
            // suffix before the closing brace.
            if (bare.isEmpty())
                bare = placeholderName(i);
            const QString placeholder = u'{' + bare + AndruckArtSuffix(mode) + u'}';
            qsizetype at = out.indexOf(placeholder);
            if (at < 0)
                continue;
            // Computed once and used for each occurrence of this placeholder.
            const QString value = fieldText(i, mode);
            while (at >= 0) {
                out.replace(at, placeholder.size(), value);
                // The search goes on behind the inserted value: a value of 3 characters put in at
                // 4 continues at 7. A value that contains its own placeholder therefore cannot
                // cause an endless loop.
                at = out.indexOf(placeholder, at + value.size());
            }
        }
    }
    return out;
}

// The bare name without the caption of a free field. The field functions are chosen by this name,
// while placeholderName gives the one that stands in the template.
QString fieldName(int index)
{
    return PersonPlaceholders().value(index).remove(u'{').remove(u'}');
}

// Compares whole names, so VERWENDUNGSZWECK, which is free text, stays distinct from
// VERWENDUNGSZWECK1 and VERWENDUNGSZWECK2, which are codes with a description. A name not listed
// gives an empty text, and its placeholder then vanishes from the template.
TFieldParts transferField(const QString &name, const TAnUeberweisungenListItem &r)
{
    if (name == u"UEBERWEISUNGSART")
        return described(r.UEBERWEISUNGSART, TransferKindText(r.UEBERWEISUNGSART));
    if (name == u"INSTITUTION")
        return described(r.INSTITUT_ZUORD_NR, institution(r.FIRMENNUMMER, r.INSTITUT_ZUORD_NR));
    if (name == u"FOLGENUMMER")
        return number(r.FOLGENUMMER);
    if (name == u"INTERVALL")
        return number(r.INTERVALL);
    if (name == u"BANKLEITZAHL")
        return text(FormatFloat(u"0"_s, r.EMPFAENGER_BLZ));
    if (name == u"KONTONUMMER")
        return text(FormatFloat(u"0"_s, r.EMPFAENGER_KTO_NR));
    if (name == u"EMPFAENGERNAME")
        return text(r.EMPFAENGER_NAME);
    if (name == u"VERWENDUNGSZWECK")
        return text(r.VERWENDUNGSZWECK_1);
    if (name == u"VERWENDUNGSZWECK1")
        return described(r.VERWZWECK1_ZUOR_SL,
                         personalText(r.FIRMENNUMMER, 13, r.VERWZWECK1_ZUOR_SL));
    if (name == u"VERWENDUNGSZWECK2")
        return described(r.VERWZWECK2_ZUOR_SL,
                         personalText(r.FIRMENNUMMER, 14, r.VERWZWECK2_ZUOR_SL));
    if (name == u"ZAHLUNGSART")
        return described(r.ZAHLUNGSTEXT_SZ, PaymentKindText(r.ZAHLUNGSTEXT_SZ));
    // An amount of exactly 0 is marked as zero, so assemble can show a blank for it.
    if (name == u"BETRAG")
        return {amount(r.UEBERW_BETRAG_1), QString(), false, r.UEBERW_BETRAG_1 == 0};
    return text(QString());
}

TFieldParts eraField(const QString &name, const TAnEraListItem &r)
{
    const auto money = [](double v) { return TFieldParts{amount(v), QString(), false, v == 0}; };
    if (name == u"BEWERTUNGSPUNKTE")
        return number(r.Entgeltpunkte);
    if (name == u"ENTGELTGRUPPE")
        return number(r.Entgeltgruppe);
    if (name == u"ZUSATZSTUFENUMMER")
        return number(r.Zusatzstufennr);
    // Four codes that share one kind of text. The table pairs each name with this record's value,
    // so a further code of that kind needs one more entry.
    const std::pair<const char16_t *, int> coded[] = {
        {u"EINGANGSSTUFE", r.SZ_Eingangsstufe},
        {u"ZUSATZSTUFE", r.SZ_Zusatzstufe},
        {u"BERUECKS_FIRMENSCHN", r.SZ_Firmenschnitt},
        {u"TARIFERHOEH_VERRECHNET", r.SZ_Tariferh_Verr}};
    for (const auto &[n, v] : coded)
        if (name == QStringView(n))
            return described(v, personalText(r.Firmennummer, 1013, v));
    if (name == u"ENTGELTMETHODE")
        return described(r.SZ_Entg_Methode, personalText(r.Firmennummer, 1018, r.SZ_Entg_Methode));
    if (name == u"NAECHSTEHOEHERSTUFUNG")
        return text(r.Datum_Hoeherstufng == 0 ? u"00.0000"_s : PeriodToStr12(r.Datum_Hoeherstufng));
    if (name == u"ARBEITSAUFGABE_NR")
        return text(r.Aufgabe_Nr);
    if (name == u"ARBEITSAUFGABE_BEZ_1")
        return described(QString(), r.Arbeitsaufgabe_Bez_1);
    if (name == u"ARBEITSAUFGABE_BEZ_2")
        return described(QString(), r.Arbeitsaufgabe_Bez_2);
    const std::pair<const char16_t *, double> amounts[] = {
        {u"AUSBILDUNGSVERGUETUNG", r.AZUBI_Verguetung},
        {u"LEISTUNGSZULAGE_PUNKTE", r.Punkte_Leist_Zul},
        {u"LEISTUNGSZULAGE_PROZENT", r.Proz_Leist_Zul},
        {u"LEISTUNGSZULAGE_BETRAG", r.Betr_Leist_Zul},
        {u"AUSGLEICHSBETRAG_POSITIV", r.Pos_Ausgl_Betr},
        {u"AUSGLEICHSBETRAG_NEGATIV", r.Neg_Ausgl_Betr},
        {u"UEBERSCHREITERZULAGE", r.Ueber_Zulage},
        {u"BETRAG_05", r.Betrag05},
        {u"BETRAG_06", r.Betrag06},
        {u"BETRAG_07", r.Betrag07},
        {u"BETRAG_08", r.Betrag08},
        {u"BETRAG_09", r.Betrag09},
        {u"BETRAG_10", r.Betrag10},
        {u"SYSTEMKOSTEN_ALT", r.Systemkosten_Alt}};
    for (const auto &[n, v] : amounts)
        if (name == QStringView(n))
            return money(v);
    if (name.startsWith(u"ZULAGE_")) {
        // The seven characters of "ZULAGE_" are cut off and the rest is read as a number:
        // "ZULAGE_3" reads Zul_Betr[2]. A rest that is no number gives 0 and falls through to the
        // empty text.
        const int k = name.mid(7).toInt();
        if (k >= 1 && k <= 9)
            return money(r.Zul_Betr[size_t(k - 1)]);
    }
    return text(QString());
}

// INSTITUT_BG has to be asked first, because the other names are expected to end in a digit from 1
// to 5 and are turned away without one. That digit selects the array entry, so PROZENT_2 reads
// GTS_Prozent[1].
TFieldParts bgField(const QString &name, const TAnBGListItem &r)
{
    if (name == u"INSTITUT_BG")
        return number(r.Institut_BG_Nr);
    const int k = name.right(1).toInt();
    if (k < 1 || k > 5)
        return text(QString());
    const size_t i = size_t(k - 1);
    if (name.startsWith(u"BETRIEBSNUMMER_GTS_"))
        return number(r.Betriebs_Nr_GTS[i]);
    if (name.startsWith(u"GEFAHRENTARIF_"))
        return described(TrimRight(r.BG_Gefahrtarif[i]), r.GTS_Kurzname[i]);
    if (name.startsWith(u"PROZENT_"))
        return {amount(r.GTS_Prozent[i]), QString(), false, r.GTS_Prozent[i] == 0};
    return text(QString());
}

} // namespace PersonInfoUnit

namespace piu = PersonInfoUnit;

QString FormatPersonDate(int D)
{
    const TDateTime date = IntDateToDate(D);
    // Days up to and including 01.01.1900 count as no date; the first one shown is 02.01.1900. The
    // date function relies on the exact text returned here to mark a field as zero.
    if (date <= 2) // 01.01.1900
        return u"00.00.0000"_s;
    return FormatDateTime(u"dd.mm.yyyy"_s, date);
}

// A number loses the leading zero of its day, so it is first padded to eight digits: 1022024
// becomes "01022024" and then 20240201. A 0, or a text that cannot be read back as a number, gives
// 0.
int DdMmYyyyToYyyyMmDd(int N)
{
    if (N == 0)
        return 0;
    const QString t = FormatFloat(u"00000000"_s, N);
    bool ok = false;
    const int v = (t.mid(4, 4) + t.mid(2, 2) + t.mid(0, 2)).toInt(&ok);
    return ok ? v : 0;
}

// The position in the table is the stored code, from 0 to 5, so entries must not be reordered and
// the limit has to grow with the table. Other codes give "unbekannt".
QString TransferKindText(int Kind)
{
    static const char16_t *const texts[] = {u"Lohn/Gehalt",      u"VWL ohne Institut",
                                            u"VWL mit Institut", u"Sonstige",
                                            u"Pfändung",         u"Abschlag"};
    return Kind >= 0 && Kind < 6 ? QString::fromUtf16(texts[Kind]) : u"unbekannt"_s;
}

// Works like TransferKindText for the codes 0 to 8.
QString PaymentKindText(int Kind)
{
    static const char16_t *const texts[] = {u"Verwend-Zweck1", u"Lohn",      u"Gehalt",
                                            u"Bezüge",         u"Vergütung", u"Rente",
                                            u"Pension",        u"Besoldung", u"Entgelt"};
    return Kind >= 0 && Kind < 9 ? QString::fromUtf16(texts[Kind]) : u"unbekannt"_s;
}

// Gives the text of one master field without a template. The result is empty when the employee
// list is not loaded, when one of the two indexes is out of range or when the field has no
// function. FieldNo is the position in PersonPlaceholders(), not a count within some group.
QString GetPersonFieldText(int FieldNo, int EmployeeIndex, bool ShowZeroValues, TAndruckArt Mode,
                           const TPersonInfoContext &Context)
{
    const TPersonalstammList *persons = MasterDataLists().PersonalstammList.get();
    if (!persons || EmployeeIndex < 0 || EmployeeIndex >= persons->Count() || FieldNo < 0 ||
        FieldNo >= PlaceholdersMasterCount)
        return QString();
    const auto it = piu::masterFields().constFind(piu::fieldName(FieldNo));
    if (it == piu::masterFields().constEnd())
        return QString();
    // The context is kept by reference, so it has to stay alive until the field function below has
    // run.
    const piu::TEmployee e{*persons->Items(EmployeeIndex), Context, ShowZeroValues};
    return piu::assemble((*it)(e), ShowZeroValues, Mode);
}

QString ReplacePersonFields(const QString &Template, int EmployeeIndex, bool ShowZeroValues,
                            const TPersonInfoContext &Context)
{
    // A negative index drops the whole template. An index past the end of the list keeps the
    // surrounding text and only empties the master placeholders.
    if (EmployeeIndex < 0)
        return QString();
    return piu::replaceAll(
        Template, PlaceholdersMasterStart, PlaceholdersMasterCount, [&](int i, TAndruckArt mode) {
            return GetPersonFieldText(i, EmployeeIndex, ShowZeroValues, mode, Context);
        });
}

// The list must be loaded and RecordIndex must name a record in it, because the record is fetched
// before the template is looked at. Placeholders outside the transfer range stay as they are, so
// the result can be handed to another Replace function.
QString ReplaceUeberweisungFields(const QString &Template, int RecordIndex, bool ShowZeroValues)
{
    const TAnUeberweisungenListItem &r =
        *MasterDataLists().AnUeberweisungenList->Items(RecordIndex);
    return piu::replaceAll(Template, PlaceholdersTransferStart, PlaceholdersTransferCount,
                           [&](int i, TAndruckArt mode) {
                               return piu::assemble(piu::transferField(piu::fieldName(i), r),
                                                    ShowZeroValues, mode);
                           });
}

// Needs a loaded list and a valid index in the same way as the transfers. One call fills the
// template from one record; for several records each call has to start from the original template,
// since the placeholders are gone afterwards.
QString ReplaceEraFields(const QString &Template, int RecordIndex, bool ShowZeroValues)
{
    const TAnEraListItem &r = *MasterDataLists().AnEraList->Items(RecordIndex);
    return piu::replaceAll(
        Template, PlaceholdersEraStart, PlaceholdersEraCount, [&](int i, TAndruckArt mode) {
            return piu::assemble(piu::eraField(piu::fieldName(i), r), ShowZeroValues, mode);
        });
}

// Needs a loaded AnBGList and a valid index. One record holds up to five tariffs, so a template
// can show them side by side through the digit at the end of the name without a further call.
QString ReplaceBGFields(const QString &Template, int RecordIndex, bool ShowZeroValues)
{
    const TAnBGListItem &r = *MasterDataLists().AnBGList->Items(RecordIndex);
    return piu::replaceAll(
        Template, PlaceholdersBGStart, PlaceholdersBGCount, [&](int i, TAndruckArt mode) {
            return piu::assemble(piu::bgField(piu::fieldName(i), r), ShowZeroValues, mode);
        });
}

} // namespace HalvoniPersonInfo
