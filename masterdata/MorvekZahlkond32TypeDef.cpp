/*
 * Works out when the discounts and the net amount of a payment term fall due. The three due-date
 * methods let SelectBezugsdatum pick the date to count from, stop with 0 when there is none, and
 * pass it with their own days and fixed-day rule to CalcFaelligkeit, which does the calendar
 * arithmetic.
 */
#include "masterdata/MorvekZahlkond32TypeDef.h"

#include "foundation/uTrace.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Division that rounds down where C++ rounds towards zero: floorDiv(-1, 12) is -1, so a month
// index below 0 falls into the year before.
int floorDiv(int a, int b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

TDateTime CalcFaelligkeit(int Tage, double Stichtag, TDateTime Datum)
{
    if (Tage != 0)
        return Datum + Tage;
    if (Stichtag == 0)
        return Datum;
    int year = 0, month = 0, day = 0;
    DecodeDate(Datum, year, month, day);
    // D.MMM: the day before the point, the months to add in the three decimals
    const int d = int(std::trunc(Stichtag));
    // Rounds because a float's 31.001 is stored slightly too small: truncating would give 31000
    // and lose the month, lround gives 31001 and leaves 1.
    const int months = int(std::lround(Stichtag * 1000)) % 1000;
    if (d > 0)
        day = d;
    // months past December carry into the years; the day fits the target month
    const int monthIndex = month - 1 + months;
    // November plus 3 months: index 10 + 3 = 13, so the year goes up by 1 and the month becomes 13
    // - 12 + 1 = 2.
    year += floorDiv(monthIndex, 12);
    month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    TDateTime result = 0;
    // The year is tested first, so the calendar functions are not called for a year outside 1 to
    // 9999.
    if (year < 1 || year > 9999 ||
        !TryEncodeDate(year, month, std::min(day, DaysInAMonth(year, month)), result)) {
        TraceMsg(tkError, 0,
                 Format(u"CalcFaelligkeit: Stichtag %g ergibt ab %s kein Datum"_s,
                        {Stichtag, FormatDateTime(u"dd.mm.yyyy"_s, Datum)}));
        return Datum;
    }
    return result;
}

void TZahlkondListItem::Assign(const TZahlkondListItem *Item)
{
    if (!Item)
        return;
    *this = *Item;
    Matchcode = Item->Matchcode.left(ZahlkondMatchcodeLen);
    Bezeichnung = Item->Bezeichnung.left(ZahlkondBezeichnungLen);
}

TDateTime TZahlkondListItem::SelectBezugsdatum(TDateTime BelegDat, TDateTime ValutaDat) const
{
    if (Bezugsdatum == bezdatValuta && ValutaDat > 0)
        return ValutaDat;
    if (Bezugsdatum == bezdatBeleg && BelegDat > 0)
        return BelegDat;
    if (ValutaDat > 0)
        return ValutaDat;
    return BelegDat;
}

TDateTime TZahlkondListItem::SkontoFaellig(TDateTime BelegDat, TDateTime ValutaDat) const
{
    const TDateTime r = SelectBezugsdatum(BelegDat, ValutaDat);
    if (SkontoProzent == 0 || r == 0)
        return 0;
    return CalcFaelligkeit(SkontoTage, SkontoStichtag, r);
}

TDateTime TZahlkondListItem::Skonto2Faellig(TDateTime BelegDat, TDateTime ValutaDat) const
{
    const TDateTime r = SelectBezugsdatum(BelegDat, ValutaDat);
    if (Skonto2Prozent == 0 || r == 0)
        return 0;
    return CalcFaelligkeit(Skonto2Tage, Skonto2Stichtag, r);
}

TDateTime TZahlkondListItem::NettoFaellig(TDateTime BelegDat, TDateTime ValutaDat) const
{
    const TDateTime r = SelectBezugsdatum(BelegDat, ValutaDat);
    if (r == 0)
        return 0;
    return CalcFaelligkeit(NettoTage, NettoStichtag, r);
}

int TZahlkondList::IndexOf(int Firma, int Schluessel) const
{
    for (int i = 0; i < Count(); ++i) {
        const TZahlkondListItem *item = Items(i);
        if (item->Firmennummer == Firma && item->Schluessel == Schluessel)
            return i;
    }
    return -1;
}
