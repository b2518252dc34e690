#pragma once

#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "platform/Database.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// The payroll movement data of the fetch and evaluation benchmarks: 1,000,000 history
// records of 2 companies x 2,000 employees x 12 months in the short payroll files, kept in
// the temporary folder, and the movement join over them (three group levels, twelve months).
namespace MovementBenchData {

using namespace Qt::Literals::StringLiterals;

constexpr int kRows = 1000000;

inline QString DatabaseFile()
{
    return QDir::tempPath() + u"/bench_movements_%1.db"_s.arg(kRows);
}

// Points a database at the file; an engine ("NATIVE", "ODBC") is chosen by the connection's
// parameter line, none leaves the program's choice.
inline void Open(TDatabase &db, const QString &engine = QString())
{
    db.SetLoginPrompt(false);
    if (!engine.isEmpty())
        db.Params() << u"SQLITE ENGINE="_s + engine;
    db.SetConnectionString(u"DRIVER=SQLite3;Database=%1;StepAPI=1"_s.arg(DatabaseFile()));
}

// Creates the tables and rows in an open, empty database.
inline void Fill(TDatabase &db)
{
    db.Execute(u"CREATE TABLE PWHIS (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHNUNGSMONAT INTEGER, LOHNARTENNUMMER INTEGER, WAEHRUNGS_SZ CHAR(1), "
               u"END_BETRAG DOUBLE, MENGE DOUBLE, BETRIEBSSTAETTENNR INTEGER, "
               u"ABRECHNUNGSKREISNR INTEGER, HERKUNFT_SZ CHAR(1), KOSTENSTELLE INTEGER)"_s);
    db.Execute(u"CREATE TABLE PWANST (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"PRIMARY KEY (FIRMENNUMMER, PERSONALNUMMER))"_s);
    db.Execute(u"CREATE TABLE PWKONTO (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHNUNGSMONAT INTEGER, RUECKRECH_MONAT INTEGER, STAMMKOSTENSTELLE INTEGER, "
               u"KOSTENTRAEGER_OEV INTEGER, "
               u"PRIMARY KEY (FIRMENNUMMER, PERSONALNUMMER, ABRECHNUNGSMONAT, RUECKRECH_MONAT))"_s);
    db.Execute(u"CREATE TABLE PWAUS (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHUNGSMONAT INTEGER, LOHNARTENNUMMER INTEGER, WAEHRUNGS_SZ CHAR(1), "
               u"END_DIFF_BETRAG DOUBLE, MENGE DOUBLE, BETRIEBSSTAETTENNR INTEGER, "
               u"ABRECHNUNGSKREISNR INTEGER, HERKUNFT_SZ CHAR(1), KOSTENSTELLE INTEGER)"_s);
    TTransaction tx(db);
    // 2 companies x 2,000 employees x 12 months; about 21 records per employee and month
    db.Execute(u"WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 3999) "
               u"INSERT INTO PWANST SELECT 1 + i % 2, 1 + i / 2 FROM e"_s);
    db.Execute(u"WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 47999) "
               u"INSERT INTO PWKONTO SELECT 1 + (i / 12) % 2, 1 + (i / 12) / 2, 202401 + i % 12, "
               u"999999, 100 * (1 + (i / 12) % 40), 0 FROM e"_s);
    db.Execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               u"INSERT INTO PWHIS SELECT 1 + (i / 12) % 2, 1 + ((i / 12) / 2) % 2000, "
               u"202401 + i % 12, 100 + (i * 7) % 60, 'E', 10 + (i % 997) * 1.5, 1 + i % 3, 0, 0, "
               u"'1', 0 FROM n"_s.arg(kRows - 1));
    tx.Commit();
}

inline QString MovementSql()
{
    static TMovementQueryReport report = [] {
        TMovementQueryReport r;
        r.Kind = dtTransoft;
        r.Groups = {{1, u"FIRMENNUMMER"_s}, {2, u"KOSTENSTELLE"_s}, {3, u"LOHNARTENNUMMER"_s}};
        for (int m = 0; m < 12; ++m)
            r.Periods.push_back({202401 + m, 202401 + m});
        return r;
    }();
    return THalvoniMovementQuery(report).BuildMovementSelect(TMovementPass::History);
}

// Makes the database file once; later runs reuse it.
inline void Make()
{
    if (QFile::exists(DatabaseFile()))
        return;
    TDatabase db;
    Open(db, u"NATIVE"_s);
    Fill(db);
}

// What a read of every value of a result gives: the row count, the sum of the numbers and
// the length of the texts.
struct TSums
{
    qint64 rows = 0;
    double numbers = 0;
    qint64 textLength = 0;
};

inline bool IsTextField(const TField &field)
{
    return field.DataType() == ftString || field.DataType() == ftMemo;
}

// Every value of every row once through the dataset layer: numbers as numbers, texts as
// UTF-16 without a copy.
__attribute__((noinline)) inline TSums ReadDataset(TDatabase &db, const QString &sql)
{
    TSums s;
    TQuery q(&db);
    q.SQL().SetText(sql);
    q.Open();
    std::vector<TField *> fields;
    std::vector<bool> isText;
    for (int f = 0; f < q.FieldCount(); ++f) {
        fields.push_back(&q.Fields(f));
        isText.push_back(IsTextField(q.Fields(f)));
    }
    TFieldData data;
    for (; !q.Eof(); q.Next()) {
        for (size_t f = 0; f < fields.size(); ++f) {
            if (isText[f]) {
                fields[f]->GetData(data);
                s.textLength += data.TextView().size();
            } else {
                s.numbers += fields[f]->AsFloat();
            }
        }
        ++s.rows;
    }
    return s;
}

// Which result columns the dataset layer gives as text: expressions without a declared type
// are texts to the SQLite driver, so their stored numbers are read as text there too.
inline std::vector<bool> TextColumns(TDatabase &db, const QString &sql)
{
    TQuery q(&db);
    q.SQL().SetText(sql);
    q.Open();
    std::vector<bool> isText;
    for (int f = 0; f < q.FieldCount(); ++f)
        isText.push_back(IsTextField(q.Fields(f)));
    return isText;
}

// Times a read without the dataset layer (named `bare`) and the dataset's read one right
// after the other in each repetition, so that the ratio holds under load, and sets the
// counters rows, <bare>_ms, dataset_ms and ratio. A repetition in which the two read other
// rows or texts ends the benchmark with `mismatch`.
template <typename ReadBare, typename ReadDataset>
void CompareWithDataset(benchmark::State &state, const char *bare, const char *mismatch,
                        ReadBare readBare, ReadDataset readDataset)
{
    double bareSeconds = 0, datasetSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const TSums without = readBare();
        const auto t1 = Clock::now();
        const TSums dataset = readDataset();
        const auto t2 = Clock::now();
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
        datasetSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (without.rows != dataset.rows || without.textLength != dataset.textLength) {
            std::fprintf(stderr,
                         "%s: %lld rows, %lld characters; dataset: %lld rows, %lld "
                         "characters\n",
                         bare, (long long)without.rows, (long long)without.textLength,
                         (long long)dataset.rows, (long long)dataset.textLength);
            state.SkipWithError(mismatch);
            return;
        }
        state.counters["rows"] = double(dataset.rows);
    }
    state.counters[std::string(bare) + "_ms"] = 1000 * bareSeconds / double(state.iterations());
    state.counters["dataset_ms"] = 1000 * datasetSeconds / double(state.iterations());
    state.counters["ratio"] = datasetSeconds / bareSeconds;
}

} // namespace MovementBenchData
