#pragma once

// The report's road of ValueRoadsTest: a detail band over a dataset, its fields printed under
// their captions, its filter. Compiled on its own: the report engine's names clash with the
// list view's.

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <memory>

class TDataSet;

class TReportRoad
{
public:
    // fields and captions: one printed field of the band per column
    TReportRoad(TDataSet &dataSet, const QStringList &fields, const QStringList &captions);
    ~TReportRoad();
    TReportRoad(const TReportRoad &) = delete;
    TReportRoad &operator=(const TReportRoad &) = delete;

    // What the band prints of each row, field by field (no filter).
    QList<QStringList> Printed();
    // The first column's value of each row the band keeps under the filter.
    QList<int> Ids(const QString &filter);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
