#include "masterdata/MorvekMWST32TypeDef.h"

#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void raiseIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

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

TMWSTListItem *TMWSTList::Items(int index) const
{
    if (index < 0 || index >= Count())
        raiseIndexError(index);
    return m_items[size_t(index)].get();
}

TMWSTListItem *TMWSTList::Add(std::unique_ptr<TMWSTListItem> item)
{
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void TMWSTList::Delete(int index)
{
    if (index < 0 || index >= Count())
        raiseIndexError(index);
    m_items.erase(m_items.begin() + index);
}

int TMWSTList::IndexOf(const TFirmenListItem &Firma, int Schluessel, TDateTime GueltigAb) const
{
    const int firma = Firma.UEBERGR_STEUERS ? 0 : Firma.Firmennummer;
    int result = -1;
    for (int i = 0; i < Count(); ++i) {
        const TMWSTListItem &item = *m_items[size_t(i)];
        if (item.Firmennummer != firma || item.Schluessel != Schluessel ||
            item.GueltigAb > GueltigAb)
            continue;
        if (result < 0 || item.GueltigAb > m_items[size_t(result)]->GueltigAb)
            result = i;
    }
    return result;
}

double TMWSTList::GetSteuerFaktor(int Index) const
{
    if (Index < 0 || Index >= Count())
        return 0;
    const TMWSTListItem &item = *m_items[size_t(Index)];
    const double f = item.RueckrechFaktor;
    if (1.0 - f == 0.0) {
        TraceMsg(tkError, 0,
                 Format(u"TMWSTList.GetSteuerFaktor: Firma=%3.3d Schlüssel=%3.3d: der "
                        u"Rückrechnungsfaktor 1 ergibt keinen Steuersatz"_s,
                        {item.Firmennummer, item.Schluessel}));
        return 0;
    }
    return double(Round(f / (1.0 - f) * 1000000.0)) / 1000000.0;
}

double TMWSTList::GetRueckrechFaktor(int Index) const
{
    if (Index < 0 || Index >= Count())
        return 1;
    return m_items[size_t(Index)]->RueckrechFaktor;
}

QString ProzentEinheit(bool iH)
{
    return iH ? u"i.H."_s : u"%"_s;
}
