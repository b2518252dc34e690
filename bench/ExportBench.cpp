// Exporting 100,000 invoices into a workbook file (the worksheet "Export" filled through
// the workbook layer, then written) against writing the same cells with the same number
// formats with libxlsxwriter directly. Goal: at most 1.5 times the direct writing.
//
//   bench_export [--export_dir=<folder>] [benchmark options]
#include "foundation/uDate.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uExport.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Workbook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the writing of one set of made-up invoices to a workbook file, once through
// FillExportSheet and TWorkbook and once with direct libxlsxwriter calls. exportData builds the
// rows on its first call, which both benchmarks make ahead of their timed loop. main has to settle
// g_exportDir and create the folder before the benchmarks run, as both derive their file names
// from it.
constexpr int kInvoices = 100000;
QString g_exportDir;

// Built once and then shared. Each row gets one cell per entry of ExportColumns in the same order,
// so cell c belongs to column c; BM_XlsxDirect relies on this when it picks the format by column.
const TExportData &exportData()
{
    static const TExportData data = [] {
        TExportData d;
        const QList<TExportColumn> &cols = ExportColumns();
        d.Rows.reserve(kInvoices);
        for (int i = 0; i < kInvoices; ++i) {
            QList<QVariant> row;
            row.reserve(cols.size());
            for (const TExportColumn &c : cols) {
                switch (c.Kind) {
                case TExportKind::Integer:
                    row << QVariant(c.Name == u"LfdNr"_s ? i + 1 : 4);
                    break;
                case TExportKind::Account:
                    row << QVariant(MakeKonto(kaKreditor, 70001 + i % 50));
                    break;
                case TExportKind::CostObject:
                    row << QVariant(1000 + i % 7);
                    break;
                case TExportKind::IntDate:
                    // Adding at most 19 to the number keeps it a real calendar day, from 20240510
                    // to 20240529.
                    row << QVariant(20240510 + i % 20);
                    break;
                case TExportKind::Float:
                    row << QVariant(-1190.0 - i % 100);
                    break;
                case TExportKind::Percent:
                    row << QVariant(19.0);
                    break;
                case TExportKind::Date:
                    // Here whole days are added to a date value, so the month may roll over: the
                    // last of the 30 days is 8 July.
                    row << QVariant(EncodeDate(2024, 6, 9) + i % 30);
                    break;
                case TExportKind::Text:
                    row << QVariant(c.Name == u"Bemerkung"_s ? QString()
                                                             : u"Text %1 Büro"_s.arg(i % 1000));
                    break;
                }
            }
            d.Rows << row;
        }
        return d;
    }();
    return data;
}

void BM_ExportWorkbook(benchmark::State &state)
{
    const TExportData &data = exportData();
    const QString file = g_exportDir + u"/export.xlsx"_s;
    for (auto _ : state) {
        TWorkbook book;
        TExportSheetOptions options;
        FillExportSheet(book.AddSheet(u"Export"_s), data, options);
        // Saving is part of the timed work, as closing the workbook is on the direct side.
        book.SaveAs(file);
    }
    state.SetItemsProcessed(state.iterations() * kInvoices);
}

// The same cells and formats, written straight through libxlsxwriter.
void BM_XlsxDirect(benchmark::State &state)
{
    const TExportData &data = exportData();
    const QList<TExportColumn> &cols = ExportColumns();
    const QByteArray file = QFile::encodeName(g_exportDir + u"/direct.xlsx"_s);
    for (auto _ : state) {
        lxw_workbook *wb = workbook_new(file.constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Export");
        // The formats belong to the workbook, and workbook_close releases them with it.
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format *amount = workbook_add_format(wb);
        format_set_num_format(amount, "#,##0.00");
        lxw_format *integer = workbook_add_format(wb);
        format_set_num_format(integer, "###0");
        lxw_format *kind = workbook_add_format(wb);
        format_set_num_format(kind, "########\\.#");
        lxw_format *percent = workbook_add_format(wb);
        format_set_num_format(percent, "#,##0.0 %");
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        // Leaving out the last column is right only as long as the remark stands at the end of
        // ExportColumns.
        const int last = int(cols.size()) - 1; // no remark
        for (int c = 0; c < last; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), cols[c].Header.toUtf8().constData(), bold);
        for (int r = 0; r < data.Rows.size(); ++r) {
            const QList<QVariant> &row = data.Rows[r];
            // Sheet row 0 holds the headers, so the data starts one row further down.
            const lxw_row_t y = lxw_row_t(r + 1);
            for (int c = 0; c < last; ++c) {
                const QVariant &v = row[c];
                switch (cols[c].Kind) {
                case TExportKind::Integer:
                case TExportKind::CostObject:
                    worksheet_write_number(ws, y, lxw_col_t(c), v.toInt(), integer);
                    break;
                case TExportKind::Account:
                    // Moves the leading digit of the account to the end, where the format sets it
                    // off with a literal point: 200070001 becomes 70001 * 10 + 2 = 700012 and
                    // shows as 70001.2.
                    worksheet_write_number(
                        ws, y, lxw_col_t(c),
                        double(v.toInt() % 100000000) * 10 + v.toInt() / 100000000, kind);
                    break;
                case TExportKind::IntDate:
                    // A number such as 20240510 is no day count, so it is converted first; the
                    // Date cells below are written as they are.
                    worksheet_write_number(ws, y, lxw_col_t(c), IntDateToDate(v.toInt()), date);
                    break;
                case TExportKind::Date:
                    worksheet_write_number(ws, y, lxw_col_t(c), v.toDouble(), date);
                    break;
                case TExportKind::Percent:
                    worksheet_write_number(ws, y, lxw_col_t(c), v.toDouble() / 100, percent);
                    // A percent format shows the value times 100, so 19.0 is stored as 0.19 and
                    // appears as 19.0 %.
                    break;
                case TExportKind::Float:
                    // The document number is kept as a Float column but is shown without decimals
                    // or thousands separators.
                    worksheet_write_number(ws, y, lxw_col_t(c), v.toDouble(),
                                           cols[c].Name == u"Belegnummer"_s ? integer : amount);
                    break;
                case TExportKind::Text:
                    worksheet_write_string(ws, y, lxw_col_t(c), v.toString().toUtf8().constData(),
                                           nullptr);
                    break;
                }
            }
        }
        // libxlsxwriter assembles and writes the file only on closing, so this call carries a good
        // part of the cost and is where a failed write shows up.
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close failed");
    }
    state.SetItemsProcessed(state.iterations() * kInvoices);
}

// Both run exactly two iterations, so each writes its file twice.
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_XlsxDirect)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    g_exportDir = QDir::tempPath() + u"/morvek-export-bench"_s;
    for (int i = 1; i < argc; ++i) {
        // 13 is the length of "--export_dir=", so the folder name starts right behind it.
        if (std::strncmp(argv[i], "--export_dir=", 13) == 0)
            g_exportDir = QString::fromLocal8Bit(argv[i] + 13);
    }
    QDir().mkpath(g_exportDir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
