#pragma once

// The export of the current company's invoices ("Datenexport"): the per-user choices, the
// query over a range of periods, voucher dates and statuses, the computed columns (account
// names, payment-term discounts and due dates, the remark) and the two writers, a
// worksheet "Export" and a tab-separated Windows-1252 text with CR LF.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <utility>

class QDate;
class TDatabase;
class TFirmenListItem;
class TWorksheet;
namespace Platform {
class IProgressSink;
}

// ---- Choices ------------------------------------------------------------------------------

// What the dialog remembers per user (keys "__Export:..." of the program's section).
struct TExportSettings
{
    int PerVon = 0; // yyyymm; LoadExportSettings offers ExportDefaultPeriods while none is stored
    int PerBis = 0;
    QString DatVon = QStringLiteral("01.01.2000");
    QString DatBis = QStringLiteral("31.12.2222");
    int Status = 0; // index into ExportStatusCaptions()
    bool Header = true;
    bool Aufteil = true;
    bool Bemerkung = false;
    QString File = QStringLiteral("LumerantExport.txt");
};
// The periods offered while the user has stored none: the company's current fiscal year
// (its months, without closing periods), else, without company or fiscal year, the calendar
// year of today.
std::pair<int, int> ExportDefaultPeriods(const TFirmenListItem *firma, const QDate &today);
// The stored choices; a period not stored is the default of the company's current year.
TExportSettings LoadExportSettings(const TFirmenListItem *firma = nullptr);
// Writes every choice but the file name; withFile also the file name.
void SaveExportSettings(const TExportSettings &settings, bool withFile);

// "alle Rechnungen im Zeitraum", "geprüfte", "ungeprüfte", "an FiBu übergeben",
// "noch nicht übergeben".
QStringList ExportStatusCaptions();
// The status codes from and to of a choice (as text, the column's type): 0 "0".."99",
// 1 "1".."2", 2 "0".."0", 3 "3".."3", 4 "0".."2"; other indexes as 0.
std::pair<QString, QString> ExportStatusRange(int index);

// The selection of one export run.
struct TExportCriteria
{
    int Firma = 0;
    int PerVon = 0; // yyyymm
    int PerBis = 0;
    int DatVon = 0; // yyyymmdd
    int DatBis = 0;
    int Status = 0;         // index
    bool Aufteil = true;    // with split lines (only heads without)
    QString Zuordnung;      // empty: every assignment text; else its first 20 characters
    bool Bemerkung = false; // read each invoice's remark
};

// ---- Columns and rows ----------------------------------------------------------------------

enum class TExportKind {
    Integer,    // whole number
    Account,    // kind × 100000000 + number
    CostObject, // cost centre / unit, with a record kind when the company's numbers carry one
    IntDate,    // yyyymmdd
    Float,      // number with its display format
    Percent,    // the tax rate
    Date,       // computed due date (TDateTime, empty below 1)
    Text,
};

struct TExportColumn
{
    QString Name;
    QString Header;
    TExportKind Kind = TExportKind::Text;
    QString DisplayFormat; // "#,##0.00" for the amounts; empty: plain
    bool Computed = false;
};

// The export's columns in order; the last one is "Bemerkung".
const QList<TExportColumn> &ExportColumns();

// The rows: one value per column (int, double or QString; a Date column holds a double).
struct TExportData
{
    QList<QList<QVariant>> Rows;
};

// The export query's SQL text (logical table names) for the criteria.
QString ExportSQL(const TExportCriteria &criteria);
// Reads the invoices of the criteria with their computed columns; the payment terms and
// account names come from the current company's lists (CompanyLists(), GetKontoText).
// A database error passes to the caller.
TExportData ReadExportData(TDatabase &db, const TExportCriteria &criteria);

// A value as the list shows it: amounts with thousands separators ("1.234,56"), the tax
// rate "19,0", integer dates as yyyymmdd, due dates "dd.mm.yyyy" (empty when none).
QString ExportDisplayText(const TExportColumn &column, const QVariant &value);

// ---- Writers ----------------------------------------------------------------------------

struct TExportSheetOptions
{
    bool Header = true;         // the headers in bold in the first row
    bool Bemerkung = false;     // the remark column takes part
    bool KSTMitSatzart = false; // cost-object numbers carry a record kind
};
// Fills the sheet: typed values (accounts as number × 10 + kind, the tax rate as a
// fraction, dates as dates, texts as texts whatever they begin with), the columns' number
// formats over all written rows, widths fitted. The progress advances per row.
void FillExportSheet(TWorksheet &sheet, const TExportData &data, const TExportSheetOptions &options,
                     Platform::IProgressSink *progress = nullptr);
// The text export's bytes: Windows-1252, every field followed by a tab, lines ending
// CR LF; without the remark column. Every row is one line of its fields: a control
// character inside a text (a tab, a line break) is written as a blank.
QByteArray ExportTextBytes(const TExportData &data, bool header);
// Writes them as the file (through a temporary file; an existing file is replaced).
// Raises EInOutError with a German message.
void WriteExportText(const TExportData &data, bool header, const QString &fileName);
