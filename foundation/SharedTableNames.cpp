/*
 * Holds one set of table names that callers change through the returned reference, and completes
 * it with defaults that depend on the data source kind.
 */
#include "foundation/SharedTableNames.h"

#include "foundation/uSQL.h"
#include "platform/RunState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void fillIfEmpty(QString &name, const QString &defaultName)
{
    if (name.isEmpty())
        name = defaultName;
}
} // namespace

TSharedTableNames &SharedTableNames()
{
    return RunState<TSharedTableNames>();
}

void ResetSharedTableNames()
{
    SharedTableNames() = TSharedTableNames();
}

// Names already set are kept, including defaults from an earlier call: after a fill for kind 5,
// one for kind 2 changes nothing unless ResetSharedTableNames runs between.
void FillEmptySharedTableNames(TDatasourceType type)
{
    TSharedTableNames &names = SharedTableNames();
    const bool shortNames = KindIn(type, SuiteFileKinds);
    fillIfEmpty(names.Rechnungen, shortNames ? u"FBPXR"_s : u"PXRechnungen"_s);
    fillIfEmpty(names.Bemerkungen, shortNames ? u"FBPXB"_s : u"PXBemerkungen"_s);
    fillIfEmpty(names.Kassen, shortNames ? u"FBPXK"_s : u"PXKassen"_s);
    fillIfEmpty(names.WaehrDef, shortNames ? u"FBPXW"_s : u"PXWaehrDef"_s);
    fillIfEmpty(names.Anschrift, shortNames ? u"FBKRA"_s : u"KRAnschrift"_s);
}
