// Filing movement records into the evaluation list and reading the sums back, against the
// plain form of the same work: a sorted vector of entries searched by bisection with an
// insertion per new key.
//
//   bench_evaluationlist [--benchmark_filter=...]
//
// Records: three key fields (company, cost centre, wage type) over Arg(0) distinct keys,
// twelve periods, 200,000 records in a fixed random order.
#include "personnelcost/report/uHalvoniList.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the filing of the same random records into ThvList and into a sorted vector, each followed
// by adding up the amounts. makeRecords runs before the timed loop, while makeKey and makeRow run
// inside it on both sides, so their cost weighs on both alike. Each iteration starts with an empty
// container.
constexpr int kRecords = 200000;

struct TRecord
{
    int company;
    int centre;
    int wageType;
    int period;
    double euro;
};

// The fixed seed gives both benchmarks the same records on every run. Braced initialisation
// evaluates from left to right, so the period is drawn before the amount.
std::vector<TRecord> makeRecords(int keys)
{
    std::mt19937 rng(7);
    std::vector<TRecord> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const int k = int(rng() % unsigned(keys));
        // Splits k into three fields so that different k never share a key, since 3 companies
        // times 500 centres make 1500 combinations per wage type. For k = 4567 that is company 2,
        // centre 1022 and wage type 103.
        out.push_back({1 + k % 3, 1000 + (k / 3) % 500, 100 + k / 1500, 202401 + int(rng() % 12),
                       double(int(rng() % 100000)) / 100});
    }
    return out;
}

std::unique_ptr<ThvFieldList> makeKey(const TRecord &r)
{
    auto key = std::make_unique<ThvFieldList>();
    const std::pair<QString, int> fields[] = {{u"FIRMENNUMMER"_s, r.company},
                                              {u"KOSTENSTELLE"_s, r.centre},
                                              {u"LOHNARTENNUMMER"_s, r.wageType}};
    for (const auto &[name, v] : fields) {
        auto f = std::make_unique<ThvFieldListItem>();
        f->FieldName = name;
        f->FieldType = ftInteger;
        f->SetAsInteger(v);
        key->Add(std::move(f));
    }
    key->AmountEuro = r.euro;
    return key;
}

std::unique_ptr<ThvDataRowListItem> makeRow(const TRecord &r)
{
    auto row = std::make_unique<ThvDataRowListItem>();
    row->Firma = r.company;
    row->Kostenstelle = r.centre;
    row->Lohnart = r.wageType;
    row->Periode = r.period;
    // The records have no personnel number, so the cost centre fills the field.
    row->Personalnummer = r.centre;
    row->AmountEuro = r.euro;
    return row;
}

void BM_EvaluationList(benchmark::State &state)
{
    const std::vector<TRecord> records = makeRecords(int(state.range(0)));
    for (auto _ : state) {
        ThvList list;
        for (const TRecord &r : records)
            list.AddSorted(makeKey(r), r.period, makeRow(r));
        double sum = 0;
        // The period range covers all twelve months that makeRecords hands out, so no record falls
        // outside it.
        for (int i = 0; i < list.Count(); ++i)
            sum += list.GetSums(i, 1, 202401, 202412, HalvoniPanelDefs::waValue, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The plain form: entries in a sorted vector, found by bisection, new ones inserted in place.
void BM_SortedVector(benchmark::State &state)
{
    const std::vector<TRecord> records = makeRecords(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::unique_ptr<ThvListItem>> entries;
        for (const TRecord &r : records) {
            std::unique_ptr<ThvFieldList> key = makeKey(r);
            // Finds the first entry that is not less than the key. This needs the entries sorted
            // by CompareFields, and inserting at that very place keeps them so.
            const auto at =
                std::lower_bound(entries.begin(), entries.end(), key.get(),
                                 [](const std::unique_ptr<ThvListItem> &e, const ThvFieldList *k) {
                                     return ThvList::CompareFields(e->Fields, *k) < 0;
                                 });
            ThvListItem *entry = nullptr;
            if (at != entries.end() && ThvList::CompareFields((*at)->Fields, *key) == 0) {
                entry = at->get();
            } else {
                auto item = std::make_unique<ThvListItem>();
                // Takes the fields out from the front until the key is empty, which keeps their
                // order in the new entry.
                while (key->Count() > 0)
                    item->Fields.Add(key->Extract(0));
                // The vector shifts only the owning pointers, so the entry itself stays where it
                // is and the raw pointer holds.
                entry = entries.insert(at, std::move(item))->get();
            }
            auto period = std::make_unique<ThvPeriodListItem>();
            period->Periode = r.period;
            period->AmountEuro = r.euro;
            entry->Periods.AddDistinct(std::move(period), makeRow(r));
        }
        double sum = 0;
        for (const auto &e : entries)
            for (const auto &p : e->Periods)
                sum += p->AmountEuro;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// With 1000 keys about 200 records share a key and most searches hit; with 30000 it is about 7, so
// insertions weigh more.
BENCHMARK(BM_EvaluationList)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedVector)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
