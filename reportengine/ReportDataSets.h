#pragma once

// The datasets a report can print, found by name. The host of a report (a form with its
// queries) registers its datasets here; detail bands and foreign fields ("Kunden.Ort")
// look them up. The registry does not own the datasets.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class TDataSet;

class TReportDataSets
{
public:
    // Under the dataset's own name unless a name is given; a name registered before is
    // replaced. Names compare case-insensitively.
    void Register(TDataSet *dataSet, const QString &name = QString());
    void Unregister(TDataSet *dataSet);
    TDataSet *Find(const QString &name) const;
    // The name the dataset is registered under (empty when it is not).
    QString NameOf(const TDataSet *dataSet) const;
    QStringList Names() const;
    int Count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString Name;
        TDataSet *DataSet;
    };
    std::vector<Entry> m_entries;
};
