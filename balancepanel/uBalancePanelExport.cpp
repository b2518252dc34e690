/*
 * Turns a balance grid into a spreadsheet workbook or into a semicolon-separated text file. The
 * workbook is filled in passes over one sheet: contents, frames and row looks first, then the
 * cells' own number formats and backgrounds, then the colour of values that are not current, and
 * last print titles and columns. The order carries meaning, because later passes read numbers and
 * formats back from the sheet, rescale them and lay their attributes over the earlier ones. The
 * text file takes a separate path that reads only the grid.
 */
#include "balancepanel/uBalancePanelExport.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/FileReplace.h"
#include "platform/FormatSettings.h"
#include "reportengine/uColor.h"

#include <QtCore/QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr int kTraceExport = 16;

// QColor::rgb() carries an opaque alpha in its top byte; the mask leaves 0xRRGGBB, so red
// 0xFFFF0000 becomes 0xFF0000.
quint32 rgbOf(TColor color)
{
    return ColorToQColor(color).rgb() & 0xFFFFFF;
}

// The cell's number format in the file's form. A format in thousands scales the amount by
// the trailing thousands separator: the cell keeps the amount and shows it as on screen.
QString spreadsheetFormat(int t)
{
    const TNumberFormatInfo &info = NumberFormatInfo(t);
    // The table's formats are read with a comma as decimal and a point as thousands separator,
    // whatever the user has set; valueFormat() passes the user's own separators instead.
    const QString format = NeutralNumberFormat(info.SpreadsheetFormat, u',', u'.');
    return info.Thousands ? format + u',' : format;
}

// The value format of the sheet: "#.##0,00" with the user's separators, in the file's form.
QString valueFormat()
{
    const TFormatSettings &settings = FormatSettings();
    QString f = u"#.##0,00"_s;
    // Indices 1 and 5 are the point and the comma of the pattern above; a changed pattern needs
    // both adjusted.
    f[1] = settings.ThousandSeparator;
    f[5] = settings.DecimalSeparator;
    return NeutralNumberFormat(f, settings.DecimalSeparator, settings.ThousandSeparator);
}

void setFormat(TWorksheet &sheet, int row, int col, const TCellFormat &format)
{
    sheet.FormatRange(row, col, row, col, format);
}

// The value goes in as given, so callers divide a percentage by 100 before passing a percent
// format: 12.5 goes in as 0.125.
void setNumber(TWorksheet &sheet, int row, int col, double value, const QString &format)
{
    sheet.SetNumber(row, col, value);
    TCellFormat f;
    f.NumberFormat = format;
    setFormat(sheet, row, col, f);
}

bool isNumberText(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && IsFloatStrAnsi(t.toLatin1());
}

} // namespace

std::optional<TBorderLine> BalanceSheetBorder(int Code)
{
    switch (Code) {
    case 1:
        return TBorderLine::Dashed;
    case 2:
        return TBorderLine::Dotted;
    case 3:
        return TBorderLine::Thin;
    case 4:
        return TBorderLine::Medium;
    case 5:
    case 6:
        return TBorderLine::Thick;
    default:
        return std::nullopt;
    }
}

void SetSheetCellText(TWorksheet &Sheet, int Row, int Col, const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return;
    QString text = Text;
    text.remove(u'\r');
    text = TrimTrailing(text);
    // trimmed() knows only white space: a text of other control characters passes the first test
    // and is empty only now. Leading blanks are kept.
    if (text.isEmpty())
        return;
    // a text cell is never a formula: "=A1" stays a text
    Sheet.SetText(Row, Col, text);
}

// Expects a sheet without contents: the first pass writes nothing for an empty cell, and the later
// passes rescale whatever number they find there.
void FillBalanceWorksheet(TBalanceGrid &Grid, TWorksheet &Sheet)
{
    const int lastCol = Grid.ColCount() - 1;
    const int rowCount = Grid.RowCount();
    if (lastCol < 1 || rowCount < 2)
        return;
    const QString f = valueFormat();
    // The percent sign is also a mark: the second pass looks for it to see that a number has
    // already been divided by 100.
    const QString fPercent = f + u" %"_s;
    const auto caption = [&](int r, int c, const QString &text, THorzAlign align) {
        SetSheetCellText(Sheet, r - 1, c - 1, text);
        TCellFormat a;
        a.HorzAlign = align;
        setFormat(Sheet, r - 1, c - 1, a);
    };
    TBalanceProgress progress(Grid, TBalanceProgressKind::Transfer);
    progress.Start(rowCount, u"Übertragung..."_s);
    for (int r = 1; r < rowCount; ++r) {
        TraceMsg(kTraceExport, 0,
                 u"TBalanceGrid.OLEtoExcel(): transfer of row "_s + QString::number(r));
        TRowObject *row = Grid.GetRowObject(r);
        // A row without an object counts as ptConst, so its cell texts still go out; the heading
        // branches, which use row unchecked, rely on ptConst being no heading type.
        const TRowType type = row ? row->PanelType() : TRowType(ptConst);
        for (int c = 1; c <= lastCol; ++c) {
            TColObject *column = Grid.GetColObject(c);
            const bool percent = qobject_cast<TColObjPercent *>(column);
            const int sr = r - 1;
            const int sc = c - 1;
            // The order of this chain decides: a page heading runs through line columns too, and a
            // line column gets only lines in the rows that remain, the column headings included.
            if (IsPageHeadingRowType(type)) {
                if (c == 1) {
                    caption(r, c, row->Caption(), THorzAlign::Center);
                    if (lastCol > 1)
                        Sheet.Merge(sr, 0, sr, lastCol - 1);
                }
            } else if (qobject_cast<TColObjLine *>(column)) {
                TCellFormat line;
                line.BorderLeft = TBorderLine::Thin;
                // In the heading row the line column also gets top and bottom lines, so the
                // heading's frame is not interrupted there.
                if (type == ptColHeader) {
                    line.BorderTop = TBorderLine::Thin;
                    line.BorderBottom = TBorderLine::Thin;
                }
                setFormat(Sheet, sr, sc, line);
            } else if (type == ptSpace) {
            } else if (IsHeadingRowType(type)) {
                // a heading within the caption column (those over the page went above)
                if (c == 1)
                    caption(r, c, row->Caption(),
                            type == ptLeft    ? THorzAlign::Left
                            : type == ptRight ? THorzAlign::Right
                                              : THorzAlign::Center);
            } else if (type == ptColHeader) {
                const bool headline = qobject_cast<TColObjHeadline *>(column);
                if (column)
                    SetSheetCellText(Sheet, sr, sc, column->GetCaptionWithVariables());
                TCellFormat h;
                h.BorderTop = TBorderLine::Thin;
                h.BorderBottom = TBorderLine::Thin;
                const auto alignment = row ? row->Alignment() : CellLookDefs::taRightJustify;
                // The caption column's heading is left-aligned whatever the row asks for; the
                // others follow the row.
                h.HorzAlign = alignment == CellLookDefs::taLeftJustify || headline
                                  ? THorzAlign::Left
                              : alignment == CellLookDefs::taCenter ? THorzAlign::Center
                                                                    : THorzAlign::Right;
                setFormat(Sheet, sr, sc, h);
            } else if (qobject_cast<TColObjHeadline *>(column)) {
                if (row)
                    SetSheetCellText(Sheet, sr, sc, row->Caption());
            } else if (qobject_cast<TColObjFF *>(column) || type == ptFF) {
            } else if (type == ptCalc) {
                const double v = Grid.GetCellValue(c, r);
                // A cell counts as filled if it shows a text or holds a value, so a value whose
                // text is blank still goes out as a number.
                if (!Grid.Cells(c, r).trimmed().isEmpty() || Grid.GetCellObject(c, r)->HasValue) {
                    // An infinite or undefined result cannot be a sheet number; the text shown in
                    // the grid takes its place.
                    if (std::isfinite(v))
                        setNumber(Sheet, sr, sc, percent ? v / 100 : v, percent ? fPercent : f);
                    else
                        SetSheetCellText(Sheet, sr, sc, Grid.Cells(c, r));
                }
            } else if (type == ptConst) {
                // Stays a text even where it reads as a number: "2024" must not turn into an
                // amount with separators and decimals.
                SetSheetCellText(Sheet, sr, sc, Grid.Cells(c, r));
            } else {
                const QString text = Grid.Cells(c, r);
                const bool hasValue = Grid.GetCellObject(c, r)->HasValue;
                const double v = Grid.GetCellValue(c, r);
                if (text.trimmed().isEmpty() && !hasValue) {
                } else if (percent && std::isfinite(v)) {
                    setNumber(Sheet, sr, sc, v / 100, fPercent);
                } else if ((hasValue || isNumberText(text)) && std::isfinite(v)) {
                    // Without a stored value the text itself must read as a number; a remark among
                    // the figures goes out as text.
                    setNumber(Sheet, sr, sc, v, f);
                } else {
                    SetSheetCellText(Sheet, sr, sc, text);
                }
            }
            // the cell's own frame lines
            if (Grid.HasCellObject(c, r)) {
                const TCellObject *cell = Grid.GetCellObject(c, r);
                TCellFormat frames;
                frames.BorderTop = BalanceSheetBorder(cell->FrameTop);
                frames.BorderLeft = BalanceSheetBorder(cell->FrameLeft);
                frames.BorderBottom = BalanceSheetBorder(cell->FrameBottom);
                frames.BorderRight = BalanceSheetBorder(cell->FrameRight);
                // Comes after the formats above, so a cell's own frame replaces the thin line of a
                // heading or line column; sides with no frame stay unset.
                if (!frames.IsEmpty())
                    setFormat(Sheet, sr, sc, frames);
            }
        }
        if (row) {
            const QFont font = row->Font();
            TCellFormat look;
            look.FontColor = rgbOf(row->FontColor());
            look.FontName = font.family();
            // A font sized in pixels reports -1 here; the sheet's own font size then stays.
            if (font.pointSizeF() > 0)
                look.FontSize = font.pointSizeF();
            look.Bold = font.bold();
            look.Italic = font.italic();
            look.Underline = font.underline();
            look.StrikeOut = font.strikeOut();
            // White counts as no fill, since a white fill would cover the sheet's grid lines.
            if (row->Color() != clWhite)
                look.BackColor = rgbOf(row->Color());
            // Must come before the second pass, where a cell's own background replaces that of its
            // row.
            Sheet.FormatRange(r - 1, 0, r - 1, lastCol - 1, look);
            if (!row->Visible())
                Sheet.SetRowHidden(r - 1, true);
        }
        progress.MoveTo(r + 1);
    }

    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): transfer of cell formats"_s);
    for (int r = 1; r < rowCount; ++r) {
        for (int c = 1; c <= lastCol; ++c) {
            if (!Grid.HasCellObject(c, r))
                continue;
            const TCellObject *cell = Grid.GetCellObject(c, r);
            const int t = cell->NumberFormat;
            const int sr = r - 1;
            const int sc = c - 1;
            const bool percent = qobject_cast<TColObjPercent *>(Grid.GetColObject(c));
            TCellValue value = Sheet.Value(sr, sc);
            TCellFormat format;
            // Formats 4 to 6 need a fraction. In a percent column 12.5 already went in as 0.125
            // under a percent format and stays; elsewhere 12.5 is still whole and is divided here.
            if (t >= 4 && t <= 6) {
                const QString current =
                    Sheet.EffectiveFormat(sr, sc).NumberFormat.value_or(QString());
                if (!current.contains(u'%') && value.Kind == TCellKind::Number)
                    Sheet.SetNumber(sr, sc, value.Number / 100);
                format.NumberFormat = spreadsheetFormat(t);
            } else if ((t >= 1 && t <= 3) || (t >= 8 && t <= 12)) {
                format.NumberFormat = spreadsheetFormat(t);
                // The reverse case: an amount format in a percent column has to get back the 12.5
                // that the first pass stored as 0.125.
                if (percent && value.Kind == TCellKind::Number)
                    Sheet.SetNumber(sr, sc, value.Number * 100);
            }
            if (cell->BackColor != clWhite)
                format.BackColor = rgbOf(cell->BackColor);
            if (!format.IsEmpty())
                setFormat(Sheet, sr, sc, format);
        }
    }

    // a value not computed since the sheet changed goes in the colour the sheet shows it in,
    // never as a current one
    const quint32 outdated = rgbOf(Grid.ColorInvalidData());
    for (int r = 1; r < rowCount; ++r) {
        for (int c = 1; c <= lastCol; ++c) {
            // Texts and blank cells keep their row's colour. This pass has to follow the row
            // looks, whose font colour would otherwise cover the mark.
            if (Sheet.Value(r - 1, c - 1).Kind != TCellKind::Number || Grid.IsValueCurrent(c, r))
                continue;
            TCellFormat grey;
            grey.FontColor = outdated;
            setFormat(Sheet, r - 1, c - 1, grey);
        }
    }

    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): adding headers"_s);
    // Bounded by the rows present: 5 header lines with a rowCount of 4 give min(5, 3) - 1 = 2, so
    // sheet rows 0 to 2 repeat.
    if (Grid.Settings().HeaderLines > 0)
        Sheet.SetPrintTitleRows(0, qMin(Grid.Settings().HeaderLines, rowCount - 1) - 1);
    if (Grid.Settings().LeftMarginLines > 0)
        Sheet.SetPrintTitleColumns(0, qMin(Grid.Settings().LeftMarginLines, lastCol) - 1);

    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): hiding invisible columns"_s);
    for (int c = 1; c <= lastCol; ++c) {
        TColObject *column = Grid.GetColObject(c);
        // Widths go from millimetres to the sheet's character units, so 49 mm become 25; 255 is
        // the widest a spreadsheet column may be. A column without an object is hidden as well.
        if (column && column->Visible())
            Sheet.SetColumnWidth(c - 1, qBound(0.0, Grid.GetColWidthMM(c) / 1.96, 255.0));
        else
            Sheet.SetColumnHidden(c - 1, true);
    }
    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): finished"_s);
}

std::unique_ptr<TWorkbook> BalanceWorkbook(TBalanceGrid &Grid)
{
    auto book = std::make_unique<TWorkbook>();
    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): Connection to the workbook opened"_s);
    FillBalanceWorksheet(Grid, book->AddSheet(u"Report"_s));
    return book;
}

QString BalanceWorkbookName(const TBalanceGrid &Grid)
{
    // completeBaseName() cuts only the last extension, so "plan.2.dat" gives "plan.2"; an empty
    // file name falls through to the report name.
    if (const QString file = QFileInfo(Grid.FileName).completeBaseName(); !file.isEmpty())
        return file;
    if (const QString name = Grid.Settings().ReportName.trimmed(); !name.isEmpty())
        return name;
    return u"Bericht"_s;
}

void TBalanceGrid::OLEtoExcel()
{
    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): enter---------------"_s);
    std::unique_ptr<TWorkbook> book = BalanceWorkbook(*this);
    // The host gets a reference to a book that is destroyed when this method returns, so it must
    // be done with it within the call.
    Host().OpenWorkbook(*book, BalanceWorkbookName(*this));
    TraceMsg(kTraceExport, 0, u"TBalanceGrid.OLEtoExcel(): exit--------------"_s);
}

// Writes texts rather than numbers, and includes hidden rows and columns, as visibility is not
// asked for.
void TBalanceGrid::ExportToFile(const QString &FileName)
{
    QString out;
    for (int r = 1; r < RowCount(); ++r) {
        TRowObject *row = GetRowObject(r);
        for (int c = 1; c < ColCount(); ++c) {
            TColObject *column = GetColObject(c);
            QString field;
            // Tested before the column headings, so the caption column gives the row's caption in
            // a heading row too.
            if (row && qobject_cast<TColObjHeadline *>(column))
                field = row->Caption();
            else if (row && column && row->PanelType() == ptColHeader)
                field = column->Caption();
            else
                field = Cells(c, r);
            out += QuoteCsvField(field);
            out += u';';
        }
        out += u"\r\n"_s;
    }
    // The text is complete before the file is touched, so a problem while collecting it leaves an
    // existing file as it was.
    Platform::ReplaceFileWith(FileName, Cp1252::fromUnicode(out));
}
