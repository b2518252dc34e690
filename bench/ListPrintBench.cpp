// Printing a list of 10,000 rows to PDF: the page layout, the group sums and the PDF
// writer together, over a plain table and over the data list view in both modes. The figure to
// watch is the CPU time per print (target: under 3 s).
#include "foundation/UtStrin.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"
#include "ui/ListExport.h"
#include "ui/ListPrint.h"
#include "ui/ListRowSource.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Invoices: number, account, name, date, amount, text; 20 rows per account.
class TInvoiceRows : public TListRowSource
{
public:
    // Formats all cells up front, so that CellText is a mere lookup while printing. FloatToStrF
    // follows the global format settings, so the German ones must be set before an object is
    // built.
    explicit TInvoiceRows(int rows)
    {
        m_rows.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            // Whole-number division gives 20 rows in a row the same account: rows 0 to 19 get
            // 70000, row 20 starts 70001, and 10,000 rows make 500 accounts.
            const int account = 70000 + i / 20;
            // The order of the cells is the column numbering that the captions, widths, types and
            // alignments below rely on. Days end at 28, so the date exists in any month: row 45
            // gives 18.10.2024.
            m_rows.push_back({QString::number(100000 + i), QString::number(account) + u".2"_s,
                              u"Lieferant %1 GmbH & Co. KG"_s.arg(account),
                              u"%1.%2.2024"_s.arg(1 + i % 28, 2, 10, QChar(u'0'))
                                  .arg(1 + i % 12, 2, 10, QChar(u'0')),
                              FloatToStrF(i * 1.37 + 0.5, ffNumber, 15, 2),
                              u"Rechnung über Waren und Leistungen"_s});
        }
    }

    QString ComponentName() const override { return u"lvRechnungen"_s; }
    QString Caption() const override { return u"Eingangsrechnungen"_s; }
    int ColumnCount() const override { return 6; }
    int RowCount() const override { return int(m_rows.size()); }
    QList<int> DisplayOrder() const override { return {0, 1, 2, 3, 4, 5}; }
    QString HeaderCaption(int col) const override
    {
        static const QStringList captions = {u"Beleg"_s, u"Konto"_s,  u"Name"_s,
                                             u"Datum"_s, u"Betrag"_s, u"Text"_s};
        // An index out of range gives an empty caption here, whereas ColumnWidth and ColumnType
        // index their arrays unchecked and need 0 to 5.
        return captions.value(col);
    }
    int ColumnWidth(int col) const override
    {
        static const int widths[] = {60, 70, 180, 75, 90, 200};
        return widths[col];
    }
    Qt::Alignment HeaderAlignment(int col) const override
    {
        // Document number and amount are the right-aligned columns.
        return col == 0 || col == 4 ? Qt::AlignRight : Qt::AlignLeft;
    }
    QString CellText(int col, int row) const override { return m_rows[size_t(row)][col]; }
    // The row number itself serves as the row's data value.
    qintptr RowData(int row) const override { return row; }
    bool RowSelected(int) const override { return false; }
    int SelCount() const override { return 0; }
    TSortColType ColumnType(int col) override
    {
        static const TSortColType types[] = {sctInteger,  sctMorvekKonto, sctString,
                                             sctDateTime, sctNumeric,     sctString};
        return types[col];
    }
    // Agrees with the two decimals that the constructor writes into the amount column.
    int GuessDecimals(int col) override { return col == 4 ? 2 : 0; }
    QFont Font() const override { return QFont(u"DejaVu Sans"_s, 8); }

private:
    std::vector<QStringList> m_rows;
};

void BM_PrintListToPdf(benchmark::State &state)
{
    TInvoiceRows rows(int(state.range(0)));
    // Declared before the printer, so the folder is removed only after the printer is gone.
    QTemporaryDir dir;
    TPrinter printer;
    printer.Device().setOutputFormat(QPrinter::PdfFormat);
    printer.Device().setOutputFileName(dir.path() + u"/liste.pdf"_s);
    TListPrinter job(rows, printer);
    job.Options.PrintGrouped = true;
    // Column 1 is the account; the rows already lie in account order, so equal accounts are
    // neighbours.
    job.Options.SortColumn = 1;
    job.Options.GridLines = true;
    for (auto _ : state)
        job.Print(1.0);
    // The library multiplies the value by the number of iterations and divides by the time: 10,000
    // rows at 0.5 s per print show as 20,000 rows/s.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    // All prints go to the same file name, so this is the size of one PDF, not a sum.
    state.counters["PDF KiB"] = double(QFile(dir.path() + u"/liste.pdf"_s).size()) / 1024;
}
BENCHMARK(BM_PrintListToPdf)->Arg(10000)->Unit(benchmark::kMillisecond);

// The data list view itself, loaded from a dataset of the same rows (Arg 1: cached).
void BM_PrintDBListViewToPdf(benchmark::State &state)
{
    const int count = int(state.range(0));
    TInvoiceRows rows(count);
    // Outlives the list, which is declared later and so destroyed first; the list is given only a
    // pointer to it.
    TMemDataSet ds;
    ds.AddField(u"BELEG"_s, ftInteger);
    ds.AddField(u"KONTO"_s, ftString, 12);
    ds.AddField(u"NAME"_s, ftString, 40);
    ds.AddField(u"DATUM"_s, ftDate);
    ds.AddField(u"BETRAG"_s, ftFloat);
    ds.AddField(u"TEXT"_s, ftString, 40);
    for (int r = 0; r < count; ++r) {
        // Turns the cell texts back into typed values. ParseFloat has to read what FloatToStrF
        // wrote, so both need the same format settings, and the date pattern relies on the
        // zero-padded day and month.
        ds.AppendRecord({rows.CellText(0, r).toInt(), rows.CellText(1, r), rows.CellText(2, r),
                         QDate::fromString(rows.CellText(3, r), u"dd.MM.yyyy"_s),
                         ParseFloat(rows.CellText(4, r)), rows.CellText(5, r)});
    }
    TDBListViewPreload list;
    // Name and title match ComponentName and Caption of TInvoiceRows.
    list.setObjectName(u"lvRechnungen"_s);
    list.setWindowTitle(u"Eingangsrechnungen"_s);
    // Mode and dataset are set before Preload, and loading ends before the timed loop, so only
    // printing is measured.
    list.SetCached(state.range(1) != 0);
    list.SetPreloadQuery(&ds);
    list.Preload(true);
    list.SetSortColumn(1);
    list.SetPrintGrouped(true);
    list.SetGridLines(true);
    QTemporaryDir dir;
    // Print takes no printer, so format and file are set on the one that Printer() returns. They
    // are set anew on each call of this function because the folder is a new one.
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(dir.path() + u"/liste.pdf"_s);
    for (auto _ : state)
        list.Print(1.0);
    state.counters["rows/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}
// Runs twice with 10,000 rows, first with cached 0, then with 1; the names appear in the run's
// label.
BENCHMARK(BM_PrintDBListViewToPdf)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"rows", "cached"})
    ->Unit(benchmark::kMillisecond);

// The same list as a spreadsheet file with its formats and sums.
void BM_ExportListToXlsx(benchmark::State &state)
{
    TInvoiceRows rows(int(state.range(0)));
    QTemporaryDir dir;
    TListExporter exporter(rows);
    for (auto _ : state) {
        // A new document for each pass, so its set-up and clean-up count in the time along with
        // filling and saving; the exporter is reused.
        THojaCalc calc(thcExcel, false);
        exporter.FillSheet(calc, false, true, u"Liste"_s);
        calc.SaveDocAs(dir.path() + u"/liste.xlsx"_s);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportListToXlsx)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Needed before the benchmarks run, as they format and parse amounts with these settings while
    // preparing their rows.
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
