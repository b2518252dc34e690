// The expression evaluator against muparser on the same numeric formula with changing
// variable values, and the heap allocations per evaluation of numeric, text and truth-value
// expressions. Every malloc of the process is counted (operator new and Qt's containers
// both end there); "allocs_per_eval" is the count during the timed loop divided by its
// evaluations.
#include "expression/Evaluate.h"

#include "platform/FormatSettings.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
std::atomic<long long> g_allocations{0};
} // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);

void *malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

constexpr int kValues = 256;

struct Rows
{
    std::vector<double> a, b, c, d, dNoHalf;
    std::vector<QByteArray> s, t;
    Rows()
    {
        for (int i = 0; i < kValues; ++i) {
            a.push_back(100.0 + i * 3.7);
            b.push_back(i * 0.25 - 10);
            c.push_back(i % 17); // c + 2 is never 0
            d.push_back(i * 0.5 - 33);
            dNoHalf.push_back(i * 0.2 - 32.99); // muparser's rint takes halves up
            s.push_back(QByteArray::number(100000 + i * 7919) + "-Kst");
            t.push_back(i % 3 == 0 ? QByteArray("abc") : QByteArray("xyz") + QByteArray::number(i));
        }
    }
};

const Rows &rows()
{
    static const Rows r;
    return r;
}

// Runs body once per iteration and reports the allocations per evaluation.
template <class Body> void measure(benchmark::State &state, Body body)
{
    SetFormatSettings(TFormatSettings::German());
    std::size_t i = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load(std::memory_order_relaxed);
        body(i++ & (kValues - 1));
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs_per_eval"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}

const QString kNumeric = u"({a}*1.19 - {b}) / ({c} + 2) + round({d})"_s;

void BM_Evaluate_Numeric(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    TVariable *a = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 0.0);
    TVariable *b = e.VariablenList().AddVariable(u"{b}"_s, erDouble, 0.0);
    TVariable *c = e.VariablenList().AddVariable(u"{c}"_s, erDouble, 0.0);
    TVariable *d = e.VariablenList().AddVariable(u"{d}"_s, erDouble, 0.0);
    e.SetExpression(kNumeric);
    if (e.Error() != 0)
        state.SkipWithError("does not compile");
    measure(state, [&](std::size_t i) {
        a->SetAsFloat(r.a[i]);
        b->SetAsFloat(r.b[i]);
        c->SetAsFloat(r.c[i]);
        d->SetAsFloat(r.d[i]);
        benchmark::DoNotOptimize(e.ResultDouble());
    });
}
BENCHMARK(BM_Evaluate_Numeric)->Iterations(1000000);

// The same formula in muparser's notation; rint rounds halves to even like round.
void BM_MuParser_Numeric(benchmark::State &state)
{
    const Rows &r = rows();
    double a = 0, b = 0, c = 0, d = 0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.DefineVar("d", &d);
    parser.SetExpr("(a*1.19 - b) / (c + 2) + rint(d)");
    parser.Eval(); // compiles to bytecode
    measure(state, [&](std::size_t i) {
        a = r.a[i];
        b = r.b[i];
        c = r.c[i];
        d = r.d[i];
        benchmark::DoNotOptimize(parser.Eval());
    });
}
BENCHMARK(BM_MuParser_Numeric)->Iterations(1000000);

// The two side by side: rounds of 10000 evaluations each, alternating, so that other load
// on the machine hits both alike; the fastest round of each counts.
void BM_Numeric_Ratio(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    TVariable *va = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 0.0);
    TVariable *vb = e.VariablenList().AddVariable(u"{b}"_s, erDouble, 0.0);
    TVariable *vc = e.VariablenList().AddVariable(u"{c}"_s, erDouble, 0.0);
    TVariable *vd = e.VariablenList().AddVariable(u"{d}"_s, erDouble, 0.0);
    e.SetExpression(kNumeric);
    double a = 0, b = 0, c = 0, d = 0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.DefineVar("d", &d);
    parser.SetExpr("(a*1.19 - b) / (c + 2) + rint(d)");
    parser.Eval();
    constexpr int perRound = 10000;
    double ours = 1e300, theirs = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < perRound; ++i) {
                const std::size_t k = std::size_t(i) & (kValues - 1);
                va->SetAsFloat(r.a[k]);
                vb->SetAsFloat(r.b[k]);
                vc->SetAsFloat(r.c[k]);
                vd->SetAsFloat(r.d[k]);
                benchmark::DoNotOptimize(e.ResultDouble());
            }
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < perRound; ++i) {
                const std::size_t k = std::size_t(i) & (kValues - 1);
                a = r.a[k];
                b = r.b[k];
                c = r.c[k];
                d = r.d[k];
                benchmark::DoNotOptimize(parser.Eval());
            }
            auto t2 = std::chrono::steady_clock::now();
            ours = std::min(ours, std::chrono::duration<double, std::nano>(t1 - t0).count());
            theirs = std::min(theirs, std::chrono::duration<double, std::nano>(t2 - t1).count());
        }
    }
    state.counters["ours_ns"] = ours / perRound;
    state.counters["muparser_ns"] = theirs / perRound;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_Numeric_Ratio)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both give the same numbers.
void BM_Check_SameResults(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    for (const char16_t *name : {u"{a}", u"{b}", u"{c}", u"{d}"})
        e.VariablenList().AddVariable(QString::fromUtf16(name), erDouble, 0.0);
    e.SetExpression(kNumeric);
    double a = 0, b = 0, c = 0, d = 0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.DefineVar("d", &d);
    parser.SetExpr("(a*1.19 - b) / (c + 2) + rint(d)");
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) {
            e.VariablenList().Items(0)->SetAsFloat(a = r.a[size_t(i)]);
            e.VariablenList().Items(1)->SetAsFloat(b = r.b[size_t(i)]);
            e.VariablenList().Items(2)->SetAsFloat(c = r.c[size_t(i)]);
            e.VariablenList().Items(3)->SetAsFloat(d = r.dNoHalf[size_t(i)]);
            if (e.ResultDouble() != parser.Eval()) {
                state.SkipWithError("different results");
                return;
            }
        }
    }
}
BENCHMARK(BM_Check_SameResults)->Iterations(1);

void BM_Evaluate_Text(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    TVariable *s = e.VariablenList().AddVariable(u"{s}"_s, erString, QString());
    TVariable *t = e.VariablenList().AddVariable(u"{t}"_s, erString, QString());
    e.SetExpression(u"{s}[2..4] + '/' + upper({t}) + Trim('  ' + {t}[1..8] + '  ')"_s);
    if (e.Error() != 0 || e.ResultType() != erString)
        state.SkipWithError("does not compile");
    measure(state, [&](std::size_t i) {
        s->SetAsAnsiString(r.s[i]);
        t->SetAsAnsiString(r.t[i]);
        benchmark::DoNotOptimize(e.ResultAnsiString().data());
    });
}
BENCHMARK(BM_Evaluate_Text)->Iterations(1000000);

// The same, handed out as a QString (one allocation for the result itself).
void BM_Evaluate_TextAsQString(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    TVariable *s = e.VariablenList().AddVariable(u"{s}"_s, erString, QString());
    TVariable *t = e.VariablenList().AddVariable(u"{t}"_s, erString, QString());
    e.SetExpression(u"{s}[2..4] + '/' + upper({t}) + Trim('  ' + {t}[1..8] + '  ')"_s);
    measure(state, [&](std::size_t i) {
        s->SetAsAnsiString(r.s[i]);
        t->SetAsAnsiString(r.t[i]);
        QString result = e.ResultString();
        benchmark::DoNotOptimize(result);
    });
}
BENCHMARK(BM_Evaluate_TextAsQString)->Iterations(1000000);

void BM_Evaluate_Truth(benchmark::State &state)
{
    const Rows &r = rows();
    TEvaluate e;
    TVariable *a = e.VariablenList().AddVariable(u"{a}"_s, erDouble, 0.0);
    TVariable *s = e.VariablenList().AddVariable(u"{s}"_s, erString, QString());
    TVariable *t = e.VariablenList().AddVariable(u"{t}"_s, erString, QString());
    e.SetExpression(u"{a} >= 500 & In('9', {s}) \\ {t} = 'abc' \\ not(even(trunc({a})))"_s);
    if (e.Error() != 0 || e.ResultType() != erBoolean)
        state.SkipWithError("does not compile");
    measure(state, [&](std::size_t i) {
        a->SetAsFloat(r.a[i]);
        s->SetAsAnsiString(r.s[i]);
        t->SetAsAnsiString(r.t[i]);
        benchmark::DoNotOptimize(e.ResultBoolean());
    });
}
BENCHMARK(BM_Evaluate_Truth)->Iterations(1000000);

// Compiling, for scale: a report compiles once per element, then runs per row.
void BM_Compile_Numeric(benchmark::State &state)
{
    TEvaluate e;
    for (const char16_t *name : {u"{a}", u"{b}", u"{c}", u"{d}"})
        e.VariablenList().AddVariable(QString::fromUtf16(name), erDouble, 0.0);
    measure(state, [&](std::size_t) { e.SetExpression(kNumeric); });
}
BENCHMARK(BM_Compile_Numeric);

// Compiling a formula nested 40 levels deep, each level a text comparison of an IF: the
// operand is tried as a number, then as a text, so a compiler that does not keep what it
// learnt about a part would double its work per level. Goal: at most 1 ms.
void BM_Compile_Nested40(benchmark::State &state)
{
    QString text = u"{s}"_s;
    for (int i = 0; i < 40; ++i)
        text = u"IF("_s + text + u"=\"c\",\"a\",\"b\")"_s;
    TEvaluate e;
    e.VariablenList().AddVariable(u"{s}"_s, erString, u"x"_s);
    for (auto _ : state) {
        e.SetExpression(text);
        benchmark::DoNotOptimize(e.Error());
    }
    if (e.Error() != 0 || e.ResultString() != u"b"_s)
        state.SkipWithError("the nested formula did not compile");
    state.counters["characters"] = double(text.size());
}
BENCHMARK(BM_Compile_Nested40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
