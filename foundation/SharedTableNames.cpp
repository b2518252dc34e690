#include "foundation/SharedTableNames.h"

using namespace Qt::Literals::StringLiterals;

namespace {
TSharedTableNames g_names;

void fillIfEmpty(QString &name, const QString &defaultName)
{
    if (name.isEmpty())
        name = defaultName;
}
} // namespace

TSharedTableNames &SharedTableNames()
{
    return g_names;
}

void ResetSharedTableNames()
{
    g_names = TSharedTableNames();
}

void FillEmptySharedTableNames(TDatasourceType type)
{
    const bool shortNames = type == dtTransoft || type == dtTransoftServer;
    fillIfEmpty(g_names.Rechnungen, shortNames ? u"FBPXR"_s : u"PXRechnungen"_s);
    fillIfEmpty(g_names.Bemerkungen, shortNames ? u"FBPXB"_s : u"PXBemerkungen"_s);
    fillIfEmpty(g_names.Kassen, shortNames ? u"FBPXK"_s : u"PXKassen"_s);
    fillIfEmpty(g_names.WaehrDef, shortNames ? u"FBPXW"_s : u"PXWaehrDef"_s);
    fillIfEmpty(g_names.Anschrift, shortNames ? u"FBKRA"_s : u"KRAnschrift"_s);
}
