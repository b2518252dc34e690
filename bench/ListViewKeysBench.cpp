// The data list view's type-ahead search over 1,000,000 cached rows (amount, name),
// sorted by the column searched. Each keystroke starts a new search from the first row,
// so the figure is the scan to the row found:
//
//   bench_listview_keys [--benchmark_filter=...]
//
//   BM_TypeAheadText    "Z" in the names (the Z... rows come last: nearly every row)
//   BM_TypeAheadAmount  "9000" in the amounts (about the middle)
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 1000000;

TDBListViewPreload &loadedList()
{
    static TDBListViewPreload *list = [] {
        static TMemDataSet ds;
        ds.AddField(u"ID"_s, ftInteger);
        ds.AddField(u"BETRAG"_s, ftFloat);
        ds.AddField(u"NAME"_s, ftString, 40);
        const QStringList last = {u"Müller"_s, u"Schmidt"_s, u"Weber"_s,   u"Becker"_s,
                                  u"Koch"_s,   u"Richter"_s, u"Özdemir"_s, u"Zimmermann"_s};
        QRandomGenerator random(17);
        for (int i = 0; i < kRows; ++i)
            ds.AppendRecord({i + 1, random.bounded(20000) * 1.0,
                             last[random.bounded(last.size())] + u' ' +
                                 QString::number(random.bounded(100000))});
        ds.Open();
        auto *l = new TDBListViewPreload;
        l->SetCached(true);
        l->SetUniqueIDCol(0);
        l->SetPreloadQuery(&ds);
        l->Preload(true);
        return l;
    }();
    return *list;
}

void typeAhead(benchmark::State &state, int column, const QString &typed)
{
    TDBListViewPreload &list = loadedList();
    list.SetSortColumn(column);
    qint64 now = 0;
    list.SetTickSource([&now] { return now; });
    int found = -1;
    for (auto _ : state) {
        now += 10000; // a new search
        for (const QChar c : typed) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&list, &key);
        }
        found = list.FocusedRow();
    }
    state.counters["rows"] = list.ItemsCount();
    state.counters["row_found"] = found;
    list.SetTickSource({});
}

void BM_TypeAheadText(benchmark::State &state)
{
    typeAhead(state, 2, u"Z"_s);
}
BENCHMARK(BM_TypeAheadText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TypeAheadAmount(benchmark::State &state)
{
    typeAhead(state, 1, u"9000"_s);
}
BENCHMARK(BM_TypeAheadAmount)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
