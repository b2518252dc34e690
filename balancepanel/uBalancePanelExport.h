#pragma once

// The balance worksheet handed to other programs: a semicolon-separated text file
// (Windows-1252, every field quoted and followed by ";", lines ending CR LF), and a
// spreadsheet workbook (sheet "Report") with numbers as numbers under number formats,
// percent columns as fractions under percent formats, texts as texts (never formulas),
// merged headings, frame lines, row fonts and colours, hidden rows and columns, widths and
// print titles.
//
// Grid cell (c, r) becomes worksheet cell (r - 1, c - 1) of the workbook (0-based): grid row 1
// is the sheet's first row, grid column 1 its column A.

#include "platform/Workbook.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class TBalanceGrid;

// The worksheet line of a frame code: 1 dashed, 2 dotted, 3 thin, 4 medium, 5 and 6 thick;
// nullopt for 0 and others.
std::optional<TBorderLine> BalanceSheetBorder(int Code);
// Writes Text into the worksheet cell: nothing for a text that trims to empty; carriage
// returns and trailing control characters and blanks are dropped.
void SetSheetCellText(TWorksheet &Sheet, int Row, int Col, const QString &Text);
// Fills Sheet with the grid.
void FillBalanceWorksheet(TBalanceGrid &Grid, TWorksheet &Sheet);
// A new workbook holding the grid on its sheet "Report".
std::unique_ptr<TWorkbook> BalanceWorkbook(TBalanceGrid &Grid);

// The name a report's workbook is offered under: the report file's name without its
// extension, else the report's name from its settings, else "Bericht".
QString BalanceWorkbookName(const TBalanceGrid &Grid);
