#pragma once

// Hands the rows of a list to a spreadsheet (through THojaCalc) or to the clipboard.
//
// The spreadsheet gets the columns in display order; a column whose width is 0 is
// hidden there. Each cell text becomes a typed value by its column's detected type:
// numbers and integers as numbers with their full precision, account numbers as
// number x 10 + group digit, dates as date values, everything else (periods included)
// as text, so that "0815", "+49" or "=A1" stay texts.

#include "foundation/uDataSetCache.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

class TListRowSource;
class THojaCalc;

// True when the transfer goes to OpenOffice Calc instead of Excel: a program counts as
// installed when its writer is there (decided at first use, part of the run state).
bool UseOpenOfficeExport();
void SetUseOpenOfficeExport(bool value);

// The value a cell text becomes in a sheet.
struct TSheetValue
{
    enum TKind { svEmpty, svNumber, svText, svDate };
    TKind Kind = svEmpty;
    double Number = 0; // the number, or the date-time
    QString Text;
    // For dates: the neutral number format that shows it (date, date and time, time).
    QString DateFormat;

    bool operator==(const TSheetValue &) const = default;
};
TSheetValue SheetValue(const QString &cellText, TSortColType type);

struct TListExportOptions
{
    bool WYSIWYG = true;          // header in silver, row colours of the host's drawing
    bool CellEditEnabled = false; // the transfer refuses to run while cells are edited
    // Page orientation of the sheet; nullopt leaves the program's.
    std::optional<bool> Landscape = false;
};

class TListExporter
{
public:
    explicit TListExporter(TListRowSource &source);

    TListExportOptions Options;
    // Told after each written row (Row: the row's index); may move the row counter, for
    // example to leave rows free.
    std::function<void(int Row, int &ExportIndex)> OnExportRow;

    // The transfer to the spreadsheet: title, header, rows, fonts, alignments, widths,
    // number formats, sum formulas under the numeric columns (BuildSumFunctions), print
    // titles and orientation; the sheet is shown to the user at the end (also after an
    // error, which then passes on). Raises "OLE functions are disabled while editing
    // cells!" while cells are edited; does nothing for a list without rows or columns
    // or, with SelectedOnly, without a selection. Goes to the OpenOffice transfer when
    // UseOpenOfficeExport().
    void OLEtoEXCEL(bool SelectedOnly, bool BuildSumFunctions, const QString &Sheetname);
    // The plainer transfer of the OpenOffice branch: title, bold header, rows, widths.
    void OLEtoOOCalcInternal(bool SelectedOnly);
    // Writes the list as OLEtoEXCEL does into the active sheet of calc (which it renames
    // to Sheetname), without showing it; a host may put several lists into one workbook.
    void FillSheet(THojaCalc &calc, bool SelectedOnly, bool BuildSumFunctions,
                   const QString &Sheetname);

    // The list as tab-separated text, lines ending CR LF. OnlyColumns: the columns wider
    // than 1, in index order, each text followed by a tab; otherwise every column caption
    // followed by a tab, then per item its caption and each subitem behind a tab.
    QString ClipboardText(bool OnlyColumns) const;
    void CopyToClipboard(bool OnlyColumns) const;

private:
    TListRowSource &m_source;
};
