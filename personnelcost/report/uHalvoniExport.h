#pragma once

// The report worksheet handed to other programs: a semicolon-separated text file in
// Windows-1252, and a spreadsheet workbook (sheet "Halvonistat") with the cells typed,
// framed, coloured and formatted as the grid shows them.
//
// Grid cell (c, r) becomes worksheet cell (r - 1, c - 1) of the workbook (0-based): the
// column-header line is the sheet's first row, grid column 1 its column A. Texts are
// always written as texts, never as formulas ("=A1" stays "=A1").

#include "platform/DateTime.h"
#include "platform/Workbook.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class THalvoniGrid;

// One worksheet cell chosen from the grid.
struct TRecExport
{
    enum TKind { rkText = 1, rkNumber = 2, rkDate = 3 };
    TKind Kind = rkText;
    QString Text;
    double Number = 0;
    TDateTime Date = 0;
    bool operator==(const TRecExport &) const = default;
};

// What a group column's cell of row r gives in a spreadsheet while the outline is off: the
// key text of the line's own level, or of an outer level from the line's evaluation entry,
// each behind two blanks; empty otherwise.
QString HalvoniGroupExportText(const THalvoniGrid &Grid, int ACol, int ARow);

// The value of grid cell (ACol, ARow), ARow >= 1, in a spreadsheet: the column captions in
// row 1; numbers of the data and computed columns on value and sum lines (a percentage
// divided by 100); dates and numbers of the employee-information columns by their format;
// the group texts; the cell text otherwise.
TRecExport HalvoniExportCell(const THalvoniGrid &Grid, int ACol, int ARow);

// The worksheet border of a frame value (style bits 0-1, width bits 2-3); nullopt for none.
std::optional<TBorderLine> HalvoniBorderLine(int FrameValue);

// Writes the grid as separated text: every field quoted and followed by ";", lines ending
// CR LF, Windows-1252. The file is replaced whole; raises EInOutError (German) on failure.
void HalvoniExportToCsv(const THalvoniGrid &Grid, const QString &FileName);

// Fills Sheet with the grid's cells, borders, line fonts and colours, hidden lines, column
// number formats, alignments and widths.
void FillHalvoniWorksheet(const THalvoniGrid &Grid, TWorksheet &Sheet);

// Writes the grid into a new workbook file (sheet "Halvonistat"); raises EInOutError.
void HalvoniExportToXlsx(const THalvoniGrid &Grid, const QString &FileName);

// The native old-format file (BIFF2): grid cell (c, r) becomes file cell (r, c), so the
// file's first row and column stay empty; borders from the cells' frames; numbers as
// numbers, dates as "dd.mm.yyyy" texts, texts as texts. The file is replaced whole; raises
// EInOutError (German) on failure and when the grid exceeds the format (65535 rows, 255
// columns).
void HalvoniExportToNativeXls(const THalvoniGrid &Grid, const QString &FileName);

// True when the fifth command-line parameter (Arguments[5], Arguments[0] being the program)
// is "NOEXCEL": the spreadsheet export then always writes the native file.
bool HalvoniNoExcel(const QStringList &Arguments);

// What the spreadsheet command needs from the program around it.
struct THalvoniSpreadsheetExport
{
    QStringList Arguments;            // the command line
    bool SpreadsheetAvailable = true; // a spreadsheet program can take a workbook
    QString ProgramDir;               // where the native file's save dialog opens
    QString WorkbookFileName;         // where the workbook goes (the caller's temporary file)
    std::function<bool(const QString &FileName)> OpenFile; // hands a file to the desktop
};

// The spreadsheet command: the workbook, handed to the spreadsheet program; the native file
// instead with "NOEXCEL" or without a spreadsheet program (after the message "Excel konnte
// nicht geöffnet werden." to the grid's host), its name asked of the grid's host
// (AskSaveFileName). The file written, empty when the user cancelled the dialog.
QString HalvoniExportToSpreadsheet(const THalvoniGrid &Grid, const THalvoniSpreadsheetExport &How);
