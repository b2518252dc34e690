/*
 * Keeps name and pointer pairs in registration order and finds them by linear scan; a replaced
 * entry keeps its place in Names().
 */
#include "reportengine/ReportDataSets.h"

#include "platform/DataSet.h"

#include <algorithm>

void TReportDataSets::Register(TDataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return;
    const QString key = name.isEmpty() ? dataSet->Name() : name;
    for (Entry &e : m_entries) {
        if (e.Name.compare(key, Qt::CaseInsensitive) == 0) {
            // Only the pointer changes: after "Kunden", registering "KUNDEN" still lists "Kunden".
            e.DataSet = dataSet;
            return;
        }
    }
    m_entries.push_back({key, dataSet});
}

void TReportDataSets::Unregister(TDataSet *dataSet)
{
    // A dataset may sit under several names; all of them go. The pointer is compared, not
    // dereferenced.
    std::erase_if(m_entries, [dataSet](const Entry &e) { return e.DataSet == dataSet; });
}

TDataSet *TReportDataSets::Find(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return e.DataSet;
    return nullptr;
}

QString TReportDataSets::NameOf(const TDataSet *dataSet) const
{
    for (const Entry &e : m_entries)
        if (e.DataSet == dataSet)
            return e.Name;
    return QString();
}

QStringList TReportDataSets::Names() const
{
    QStringList names;
    for (const Entry &e : m_entries)
        names << e.Name;
    return names;
}
