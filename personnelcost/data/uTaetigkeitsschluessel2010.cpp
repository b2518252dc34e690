/*
 * Resolves an activity id to its title or occupation code by using the id directly as the row
 * index, so both lookups depend on rows numbered without gaps.
 */
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"

using namespace Qt::Literals::StringLiterals;

QString TaetigkeitsBezeichnungOf(int Id)
{
    const auto rows = Taetigkeitsschluessel2010();
    if (Id < 0 || size_t(Id) >= rows.size())
        return u"unbekannt"_s;
    return QString::fromUtf16(rows[size_t(Id)].Bezeichnung);
}

int TaetigkeitsschluesselOf(int Id)
{
    const auto rows = Taetigkeitsschluessel2010();
    if (Id < 0 || size_t(Id) >= rows.size())
        return 0;
    return rows[size_t(Id)].Schluessel;
}
