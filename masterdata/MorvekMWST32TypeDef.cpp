/*
 * Finds the tax key that applies to a company on a date and turns its stored factor into a tax
 * rate. A caller takes the index from IndexOf to GetSteuerFaktor or GetRueckrechFaktor; both
 * accept the -1 of a failed look-up and answer it with 0 and 1.
 */
#include "masterdata/MorvekMWST32TypeDef.h"

#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

void TMWSTListItem::Assign(const TMWSTListItem *Item)
{
    if (!Item)
        return;
    *this = *Item;
    Bezeichnung = Item->Bezeichnung.left(MWSTBezeichnungLen);
}

bool TMWSTListItem::Gesperrt(TDateTime Buchungsdatum) const
{
    return Sperrdatum != 0 && Sperrdatum <= Buchungsdatum && Buchungsdatum > 1;
}

int TMWSTList::IndexOf(const TFirmenListItem &Firma, int Schluessel, TDateTime GueltigAb) const
{
    // A company that uses the cross-company keys is searched under company 0 alone; keys stored
    // under its own number are not tried.
    const int firma = Firma.UEBERGR_STEUERS ? 0 : Firma.Firmennummer;
    int result = -1;
    for (int i = 0; i < Count(); ++i) {
        const TMWSTListItem &item = *Items(i);
        if (item.Firmennummer != firma || item.Schluessel != Schluessel ||
            item.GueltigAb > GueltigAb)
            continue;
        // Keeps the latest start date found so far, so the list needs no order by date.
        if (result < 0 || item.GueltigAb > Items(result)->GueltigAb)
            result = i;
    }
    return result;
}

double TMWSTList::GetSteuerFaktor(int Index) const
{
    if (Index < 0 || Index >= Count())
        return 0;
    const TMWSTListItem &item = *Items(Index);
    const double f = item.RueckrechFaktor;
    if (1.0 - f == 0.0) {
        TraceMsg(tkError, 0,
                 Format(u"TMWSTList.GetSteuerFaktor: Firma=%3.3d Schlüssel=%3.3d: der "
                        u"Rückrechnungsfaktor 1 ergibt keinen Steuersatz"_s,
                        {item.Firmennummer, item.Schluessel}));
        return 0;
    }
    // The rounding removes the error of a shortened factor: 0.159664 / 0.840336 = 0.19000019
    // becomes 0.19.
    return double(Round(f / (1.0 - f) * 1000000.0)) / 1000000.0;
}

double TMWSTList::GetRueckrechFaktor(int Index) const
{
    if (Index < 0 || Index >= Count())
        return 1;
    return Items(Index)->RueckrechFaktor;
}

QString ProzentEinheit(bool iH)
{
    return iH ? u"i.H."_s : u"%"_s;
}
