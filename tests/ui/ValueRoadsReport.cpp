/*
 * Puts a detail band over a caller's dataset and reads back what it prints and which rows it
 * keeps. The constructor registers the dataset by name and binds the band to that name. Printed
 * and Ids each set the band's filter state, refill its row cache and walk it, so their order does
 * not matter.
 */
#include "ui/ValueRoadsReport.h"

#include "foundation/uDataSetCache.h"
#include "platform/DataSet.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class TRoadsReport : public TQvReportBase
{
public:
    TQvReportList bands{this};
    TQvReportList *Bands() const override { return const_cast<TQvReportList *>(&bands); }
    TQvReportListItem *FirstDetailBand() const override { return bands.Items(0); }
};

} // namespace

struct TReportRoad::Private
{
    TRoadsReport report;
    TReportDataSets dataSets;
    // Borrowed: the report's band list took ownership in Add.
    TQvReportDetailBand *detail = nullptr;
    QList<TQvReportField *> fields;
};

TReportRoad::TReportRoad(TDataSet &dataSet, const QStringList &fields, const QStringList &captions)
    : d(std::make_unique<Private>())
{
    d->report.DataSets = &d->dataSets;
    d->dataSets.Register(&dataSet, u"qryWerte"_s);
    d->detail = static_cast<TQvReportDetailBand *>(
        d->report.bands.Add(std::make_unique<TQvReportDetailBand>(&d->report.bands)));
    d->detail->SetDataSetName(u"qryWerte"_s);
    // captions is indexed along with fields and must be at least as long; two empty lists give a
    // band without fields, which Ids can still use.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        auto *f = static_cast<TQvReportField *>(
            d->detail->Elements().Add(std::make_unique<TQvReportField>(&d->detail->Elements())));
        f->SetFieldName(fields[i]);
        f->SetCaption(captions[i]);
        f->Prepare();
        d->fields << f;
    }
}

// Defaulted here because unique_ptr needs the complete Private to delete it.
TReportRoad::~TReportRoad() = default;

QList<QStringList> TReportRoad::Printed()
{
    // An earlier Ids call leaves its filter active, which would drop rows here.
    d->detail->SetFilterActive(false);
    d->detail->CacheData();
    TDataSetCache &cache = *d->detail->DataCache();
    QList<QStringList> printed;
    for (int r = 0; r < cache.Count(); ++r) {
        // ValueFmt takes no row, so the cache's current row decides what the fields give.
        cache.SetCurrentRowIndex(r);
        QStringList row;
        for (TQvReportField *f : d->fields)
            row << f->ValueFmt();
        printed << row;
    }
    return printed;
}

QList<int> TReportRoad::Ids(const QString &filter)
{
    d->detail->SetFilterActive(true);
    d->detail->SetFilter(filter);
    d->detail->CacheData();
    const TDataSetCache &cache = *d->detail->DataCache();
    QList<int> ids;
    for (int r = 0; r < cache.Count(); ++r)
        ids << cache.GetAsString(r, 0).toInt();
    return ids;
}
