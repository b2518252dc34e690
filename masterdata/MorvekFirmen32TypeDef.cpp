/*
 * Copies, searches and evaluates companies, fiscal years and currencies held in memory. Look-ups
 * by date run from GetGJ through MonthToGJFirst into monthToGJ, which answers with an index into
 * the company's GeschJahre, valid only while that list stays unchanged. TFirmenList remembers the
 * company ItemOf found last, and Delete and Clear drop that pointer before the item goes. Items
 * handed out by the look-ups stay owned by their lists, so callers must not delete them.
 */
#include "masterdata/MorvekFirmen32TypeDef.h"

#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isEur(const QString &currency)
{
    return currency == u"EUR"_s;
}

} // namespace

// ---- TGeschJahrListItem -----------------------------------------------------------------

void TGeschJahrListItem::Assign(const TGeschJahrListItem &item)
{
    // The target keeps its own SperrdatumVon and SperrdatumBis, so a newly created year filled
    // from here has no lock and IsLocked gives false for it.
    Bezeichnung = item.Bezeichnung;
    PeriodeVon = item.PeriodeVon;
    PeriodeBis = item.PeriodeBis;
    Hauswaehrung = item.Hauswaehrung;
    Kalenderjahr = item.Kalenderjahr;
    AktuellePeriode = item.AktuellePeriode;
    BuchDatVon = item.BuchDatVon;
    BuchDatBis = item.BuchDatBis;
}

bool TGeschJahrListItem::CheckBuchungsdatum(TDateTime aDate) const
{
    // Closing periods have no calendar month of their own: 202314 is treated as December 2023, so
    // dates of that December pass. A month of 0 counts as January.
    int m = AktuellePeriode % 100;
    if (m <= 0)
        m = 1;
    else if (m > 12)
        m = 12;
    TDateTime first = 0;
    // a fiscal year without a current period has no booking month
    if (!TryEncodeDate(AktuellePeriode / 100, m, 1, first))
        return false;
    return first <= aDate && aDate <= LastDayOfMonth(first);
}

bool TGeschJahrListItem::IsLocked(TDateTime dat) const
{
    // Without this test two unset dates would read as a lock from day 0 with an open end, and
    // every later date would be locked.
    if (SperrdatumVon == 0 && SperrdatumBis == 0)
        return false;
    // Both ends belong to the lock. With only SperrdatumBis set, the start of 0 lets the lock
    // reach back over all earlier dates from day 0 on.
    return SperrdatumVon <= dat && (SperrdatumBis >= dat || SperrdatumBis == 0);
}

// ---- TGeschJahrList ---------------------------------------------------------------------

TGeschJahrListItem *TGeschJahrList::GetJahr(const QString &index) const
{
    for (const auto &item : *this) {
        if (item->Bezeichnung == index)
            return item.get();
    }
    return nullptr;
}

void TGeschJahrList::FillStringList(TStringObjectList &strings) const
{
    strings.clear();
    for (int i = 0; i < Count(); ++i)
        strings.append({Items(i)->Bezeichnung, i});
}

// ---- TFirmenListItem --------------------------------------------------------------------

TFirmenListItem::TFirmenListItem() = default;
TFirmenListItem::~TFirmenListItem() = default;

TGeschJahrListItem *TFirmenListItem::GetAktuellesGJ() const
{
    return GeschJahre.GetJahr(Geschaeftsjahr);
}

void TFirmenListItem::Assign(const TFirmenListItem &item)
{
    Firmennummer = item.Firmennummer;
    Bezeichnung = item.Bezeichnung;
    // The cuts match the lengths the fields are declared for. IsEUR compares the whole code, so
    // the cut also decides its answer: "EURO" in the source becomes "EUR" here.
    Geschaeftsjahr = item.Geschaeftsjahr.left(4);
    Hauswaehrung = item.Hauswaehrung.left(3);
    Filiallogik = item.Filiallogik;
    Valutaeingabe = item.Valutaeingabe;
    BelegnummerLen = item.BelegnummerLen;
    SachkontoLen = item.SachkontoLen;
    PersonenkontoLen = item.PersonenkontoLen;
    KORE = item.KORE;
    KOREfirma = item.KOREfirma;
    KOREStammFirma = item.KOREStammFirma;
    KORESatzart = item.KORESatzart;
    KOREPruefenANBEZ = item.KOREPruefenANBEZ;
    KSTundKTReingabe = item.KSTundKTReingabe;
    UEBERGR_ANSCHRIFT = item.UEBERGR_ANSCHRIFT;
    UEBERGR_SACHKONTEN = item.UEBERGR_SACHKONTEN;
    UEBERGR_BILGUV_POS = item.UEBERGR_BILGUV_POS;
    UEBERGR_BUCHARTEN = item.UEBERGR_BUCHARTEN;
    UEBERGR_STEUERS = item.UEBERGR_STEUERS;
    UEBERGR_ZAHLKOND = item.UEBERGR_ZAHLKOND;
    UEBERGR_WAEHRUNGEN = item.UEBERGR_WAEHRUNGEN;
    Waehrung_Kurstyp = item.Waehrung_Kurstyp;
    Waehrung_Kursdatum = item.Waehrung_Kursdatum;
    Waehrung_FesteKurse = item.Waehrung_FesteKurse;
    AFABereich = item.AFABereich;
    AFABereiche = item.AFABereiche;
    PWAbrechnungsmonat = item.PWAbrechnungsmonat;
    ZugriffErlaubt = item.ZugriffErlaubt;
    // The years are replaced, not added to, and each is a separate copy, so the source may change
    // afterwards. Pointers got earlier from GetGJ or GetAktuellesGJ on this company are no longer
    // valid.
    GeschJahre.Clear();
    for (int i = 0; i < item.GeschJahre.Count(); ++i) {
        auto copy = std::make_unique<TGeschJahrListItem>();
        copy->Assign(*item.GeschJahre.Items(i));
        GeschJahre.Add(std::move(copy));
    }
}

// Gives the factor that turns an amount in the home currency of the period's fiscal year into the
// company's present home currency. Any currency other than EUR is taken as DEM. For a DEM year in
// a EUR company, 100 becomes 100 / 1.95583, about 51.13; for a EUR year in a DEM company it
// becomes 195.583. A period that no year holds gets 1.
double TFirmenListItem::GetConversionFactor(int periode) const
{
    double result = 1;
    for (int i = 0; i < GeschJahre.Count(); ++i) {
        const TGeschJahrListItem *gj = GeschJahre.Items(i);
        // The yyyymm values compare correctly as plain integers. The loop runs on after a hit, so
        // the last matching year decides if ranges overlap.
        if (gj->PeriodeVon <= periode && periode <= gj->PeriodeBis) {
            const bool yearEur = isEur(gj->Hauswaehrung);
            const bool companyEur = IsEUR();
            if (yearEur == companyEur)
                result = 1;
            else if (companyEur)
                result = 1 / DemPerEur;
            else
                result = DemPerEur;
        }
    }
    return result;
}

// Converts into the company's home currency from EUR (fromEur) or from DEM, without looking at
// fiscal years. A EUR company gets 1 and about 0.5113, a DEM company 1.95583 and 1.
double TFirmenListItem::GetCurrentConversionFactor(bool fromEur) const
{
    if (fromEur)
        return IsEUR() ? 1 : DemPerEur;
    return IsEUR() ? 1 / DemPerEur : 1;
}

TGeschJahrListItem *TFirmenListItem::GetGJ(TDateTime datum) const
{
    int year = 0, month = 0, day = 0;
    DecodeDate(datum, year, month, day);
    int iGJ = -1, period = 0;
    // 15 March 2024 is passed as 202403. Through MonthToGJFirst a month outside all years yields
    // the next later one, so the result is null only when no year starts later either.
    MonthToGJFirst(year * 100 + month, iGJ, period);
    return iGJ < 0 ? nullptr : GeschJahre.Items(iGJ);
}

void TFirmenListItem::MonthToGJFirst(int month, int &iGJ, int &period) const
{
    monthToGJ(month, iGJ, period, true);
}

void TFirmenListItem::MonthToGJLast(int month, int &iGJ, int &period) const
{
    monthToGJ(month, iGJ, period, false);
}

// Looks for the year holding the first day of the month, then falls back on a neighbouring year in
// the direction given by first. Both outputs are set on every path, and iGJ must be tested for -1
// before it is used as an index.
void TFirmenListItem::monthToGJ(int month, int &iGJ, int &period, bool first) const
{
    const QString head = (first ? u"MonthToGJFirst(Firma: "_s : u"MonthToGJLast (Firma: "_s) +
                         QString::number(Firmennummer) + u", Monat: "_s + QString::number(month);
    iGJ = -1;
    period = 1;
    // Periods 13 to 15 name no date, so 202314 is looked up as 1 December 2023. A month of 0 is
    // not raised to 1 and ends in the branch without a date.
    int m = month % 100;
    if (m > 12)
        m = 12;
    TDateTime d = 0;
    if (!TryEncodeDate(month / 100, m, 1, d)) {
        // no date for this month: the caller gets no fiscal year instead of an error
        period = first ? 1 : 15;
        TraceMsg(tkError, 0, head + u" ->, kein gültiger Monat)"_s);
        return;
    }
    for (int i = 0; i < GeschJahre.Count(); ++i) {
        const TGeschJahrListItem *gj = GeschJahre.Items(i);
        // Only the first of the month is tested, so a year whose BuchDatVon falls later within
        // that month does not hold it.
        if (gj->BuchDatVon <= d && d <= gj->BuchDatBis) {
            iGJ = i;
            // Counts months from the start of the year. For a year beginning in 202304, month
            // 202402 gives 2 - 4 + 1 = -1, and adding 12 makes it period 11.
            period = month % 100 - gj->PeriodeVon % 100 + 1;
            if (period <= 0)
                period += 12;
        }
    }
    // A closing period keeps its own number: 202314 stays 14, whatever month the year begins in.
    if (month % 100 > 12)
        period = month % 100;
    if (iGJ == -1) {
        if (first) {
            period = 1;
            // The ascending order of the years makes the first hit the nearest later one. With
            // years 2022 and 2024 only, month 202305 gives 2024 with period 1 here, and 2022 with
            // period 15 in the other branch.
            for (int i = 0; i < GeschJahre.Count(); ++i) {
                if (GeschJahre.Items(i)->BuchDatVon > d) {
                    iGJ = i;
                    break;
                }
            }
        } else {
            period = 15;
            // Walks backwards so that the first hit is the nearest earlier year. Period 15 stays
            // set even when there is none.
            for (int i = GeschJahre.Count() - 1; i >= 0; --i) {
                if (GeschJahre.Items(i)->BuchDatBis < d) {
                    iGJ = i;
                    break;
                }
            }
        }
    }
    if (iGJ == -1) {
        TraceMsg(tkFinish, 0,
                 head + u" ->, GJ: nicht gefunden, Period: "_s + QString::number(period) + u')');
    } else {
        TraceMsg(tkFinish, 0,
                 head + u" ->, GJ: ["_s + GeschJahre.Items(iGJ)->Bezeichnung + u"], Period: "_s +
                     QString::number(period) + u')');
    }
}

// ---- TFirmenList ------------------------------------------------------------------------

void TFirmenList::Delete(int index)
{
    // The comparison has to come before the item is removed; otherwise ItemOf could go on
    // returning a destroyed company.
    if (Items(index) == fLastCompanyItem) {
        fLastCompanyNo = -1;
        fLastCompanyItem = nullptr;
    }
    TOwnedList::Delete(index);
}

void TFirmenList::Clear()
{
    // the remembered item would dangle
    fLastCompanyNo = -1;
    fLastCompanyItem = nullptr;
    TOwnedList::Clear();
}

int TFirmenList::IndexOf(int firma) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Firmennummer == firma)
            return i;
    }
    return -1;
}

TFirmenListItem *TFirmenList::ItemOf(int firma)
{
    // The number is compared with the remembered one, not with the item, so Firmennummer of a
    // listed company must not be changed in place. A miss below leaves the remembered company as
    // it was.
    if (fLastCompanyItem && firma == fLastCompanyNo)
        return fLastCompanyItem;
    const int index = IndexOf(firma);
    if (index < 0)
        return nullptr;
    fLastCompanyNo = firma;
    fLastCompanyItem = Items(index);
    return fLastCompanyItem;
}

int TFirmenList::GetSachkontoLen(int firma)
{
    const TFirmenListItem *item = ItemOf(firma);
    return item ? item->SachkontoLen : 0;
}

int TFirmenList::GetPersonenkontoLen(int firma)
{
    const TFirmenListItem *item = ItemOf(firma);
    return item ? item->PersonenkontoLen : 0;
}

void TFirmenList::FillStringList(TStringObjectList &strings) const
{
    strings.clear();
    for (const auto &item : *this)
        strings.append({QString::number(item->Firmennummer), item->Firmennummer});
}

void TFirmenList::Assign(const TFirmenList &sourceList)
{
    // counted first: a list may be assigned to itself
    const int count = sourceList.Count();
    for (int i = 0; i < count; ++i) {
        auto copy = std::make_unique<TFirmenListItem>();
        copy->Assign(*sourceList.Items(i));
        Add(std::move(copy));
    }
}

// ---- TWaehrungList ----------------------------------------------------------------------

int TWaehrungList::IndexOf(int firma, int nummer) const
{
    for (int i = 0; i < Count(); ++i) {
        const TWaehrungListItem &item = *Items(i);
        // Both numbers must match; rows of company 0 are not tried as a substitute for another
        // company.
        if (item.Firmennummer == firma && item.WaehrungNr == nummer)
            return i;
    }
    return -1;
}

TWaehrungListItem *TWaehrungList::ItemOf(int firma, int nummer) const
{
    const int index = IndexOf(firma, nummer);
    return index < 0 ? nullptr : Items(index);
}

QString TWaehrungList::GetBezeichnung(int nummer) const
{
    // 0 stands for the home currency even if the list holds a row with that number.
    if (nummer != 0) {
        for (const auto &item : *this) {
            if (item->WaehrungNr == nummer)
                return item->Bezeichnung;
        }
    }
    return Hauswaehrung;
}

int TWaehrungList::GetWaehrungNr(const QString &bezeichnung) const
{
    for (const auto &item : *this) {
        if (item->Bezeichnung == bezeichnung)
            return item->WaehrungNr;
    }
    // GetBezeichnung reads this 0 as the home currency, so callers that must tell an unknown name
    // apart have to test for it.
    return 0;
}

void TWaehrungList::FillStringList(TStringObjectList &strings) const
{
    strings.clear();
    for (const auto &item : *this)
        strings.append({item->Bezeichnung, item->WaehrungNr});
}
