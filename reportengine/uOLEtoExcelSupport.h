#pragma once

// The look of a report item (font, background, frame lines) on a range of a worksheet of
// the in-memory workbook (platform/Workbook.h), as the report's spreadsheet transfer
// gives it. The spreadsheet program's own line-style and weight constants are kept, so the
// mapping reads as it always has; the workbook turns them into the file's border styles.

#include "reportengine/ucInvoiceUtils.h"

class TWorksheet;

// A range of a worksheet, both corners included, counted from 0.
struct TExcelRange
{
    TWorksheet *Sheet = nullptr;
    int Row1 = 0;
    int Col1 = 0;
    int Row2 = 0;
    int Col2 = 0;
};

// Border indexes of the spreadsheet program.
enum : int {
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
};
// Line styles and weights of the spreadsheet program.
enum : int {
    xlContinuous = 1,
    xlDashDot = 4,
    xlDashDotDot = 5,
    xlDash = -4115,
    xlDot = -4118,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
};

// The line style for a pen style and the weight for a pen width.
int ExcelLineStyle(int penStyle);
int ExcelBorderWeight(int penWidth);

// A colour other than black, then name and size; bold, italic, underline and strike-out
// are switched on where the font has them (styles it lacks are left as they are).
void ExcelSetFont(const TExcelRange &range, const TQvFont &font);
// A background other than white.
void ExcelSetInterior(const TExcelRange &range, const TQvBrush &brush);
// One border of the range (index 7 to 12); EInvalidArgument for another index.
void ExcelSetBorder(const TExcelRange &range, int index, const TQvPen &pen);
