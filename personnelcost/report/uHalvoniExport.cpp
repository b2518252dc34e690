/*
 * Turns the report grid into a text file, a workbook or an old-format spreadsheet file.
 * HalvoniExportCell decides for one grid cell whether it goes out as number, date or text, and
 * both spreadsheet writers take their cells from it, so a change there reaches both formats. The
 * text file goes its own way and writes the grid's texts untyped. HalvoniExportToSpreadsheet sits
 * on top: it picks the format, asks for a file name where needed and hands the finished file on.
 * Grid row 0 and column 0 are left out by the loops, which start at 1.
 */
#include "personnelcost/report/uHalvoniExport.h"

#include "foundation/UtStrin.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniValueSource.h"
#include "personnelcost/report/uNativeXLSExport.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
namespace HalvoniExportDetail {

using namespace HalvoniPanelDefs;

// Decides two things at once: these columns are parsed into numbers by HalvoniExportCell and
// right-aligned by columnAlignment. A column type added here changes both.
bool isNumberKind(int type)
{
    return type == ctCalc || type == ctPercent || type == ctPlan || type == ctRange ||
           type == ctFormula;
}

TRecExport text(const QString &s)
{
    TRecExport rec;
    rec.Text = s;
    return rec;
}

TRecExport number(double value)
{
    TRecExport rec;
    rec.Kind = TRecExport::rkNumber;
    rec.Number = value;
    return rec;
}

// An employee-information cell: by the column's spreadsheet format for master data, the
// text for the other kinds and whenever the text does not read as the format asks.
TRecExport personInfoCell(const TPersColObjPersonInfo &col, const QString &cell)
{
    QString s = cell;
    // Line breaks inside a cell go out as a bare LF, and every text returned below carries this
    // form, including those that fail to read as date or number.
    s.replace(u"\r\n"_s, u"\n"_s);
    if (col.Datatype() != idtStamm)
        return text(s);
    switch (col.ExcelNumberFormat()) {
    case xnfDatum: {
        TDateTime date = 0;
        // The dot is asked for first, so that a run of digits alone is not tried as a date:
        // "31.12.2020" is tried, "31122020" stays a text.
        if (s.contains(u'.') && TryStrToDate(Trim(s), date, ReportFormatSettings())) {
            TRecExport rec;
            rec.Kind = TRecExport::rkDate;
            rec.Date = date;
            return rec;
        }
        return text(s);
    }
    case xnfNumber: {
        double value = 0;
        if (TryParseReportNumber(Trim(s), value))
            return number(value);
        return text(s);
    }
    case xnfText:
        break;
    }
    return text(s);
}

// The progress display of an export while the grid is shown, moved at most every 800 ms.
class TExportProgress
{
public:
    TExportProgress(const THalvoniGrid &grid, const QString &caption)
    {
        // A grid that is not shown gets no display. m_sink then stays null, which is why each use
        // of it is tested.
        if (grid.Visible)
            m_sink = grid.Host().CreateProgress();
        if (m_sink)
            m_sink->Start(grid.RowCount(), caption);
        m_timer.start();
    }
    ~TExportProgress()
    {
        // Being in the destructor, this also closes the display when an exception ends the export
        // halfway.
        if (m_sink)
            m_sink->Finish();
    }
    void Step()
    {
        ++m_pending;
        // Rows are collected until 800 ms have passed and then reported in one step: 250 rows done
        // in that time give a single Step(250). Rows still pending at the end are not reported,
        // since Finish closes the display anyway.
        if (m_sink && m_timer.elapsed() >= 800) {
            m_sink->Step(m_pending);
            m_pending = 0;
            m_timer.restart();
        }
    }

private:
    std::unique_ptr<Platform::IProgressSink> m_sink;
    QElapsedTimer m_timer;
    int m_pending = 0;
};

quint32 rgbOf(TColor color)
{
    // QColor's rgb() carries the alpha value in the top byte. The mask drops it and leaves
    // 0xRRGGBB.
    return quint32(ColorToQColor(color).rgb() & 0xFFFFFF);
}

QString neutralGerman(const QString &format)
{
    // The patterns in this code are in German notation, so the comma is named as decimal sign and
    // the dot as thousands sign.
    return NeutralNumberFormat(format, u',', u'.');
}

// The number format of a column's rows below the captions.
QString columnNumberFormat(const TPersColObject &col)
{
    switch (col.ColumnType()) {
    case ctPercent:
        // The percent sign in a number format makes the spreadsheet show the value times 100. This
        // belongs together with the division by 100 in HalvoniExportCell: 12.5 is stored as 0.125
        // and shown as 12.50 %. Changing one without the other shifts the figures by a factor of
        // 100.
        return neutralGerman(u"#.##0,00 %"_s);
    case ctRange:
        // Only a range column that counts persons shows whole numbers. Other range columns leave
        // the switch and get the two decimals at the end.
        if (const auto *range = qobject_cast<const TPersColObjRange *>(&col);
            range && range->WerteArt() == waPersonalNrCount)
            return neutralGerman(u"#.##0"_s);
        break;
    case ctGroup:
        return u"0"_s;
    case ctPersonInfo: {
        const auto *info = qobject_cast<const TPersColObjPersonInfo *>(&col);
        // "@" is the spreadsheet's text format. It keeps digits in such columns from being treated
        // as numbers when a user edits the cell later.
        if (!info || info->Datatype() != idtStamm)
            return u"@"_s;
        switch (info->ExcelNumberFormat()) {
        case xnfDatum:
            return NeutralDateFormat(u"TT.MM.JJJJ"_s, u'.', u':');
        case xnfText:
            return u"@"_s;
        case xnfNumber:
            // Numeric master data takes the two-decimal format at the end of the function, like
            // the amounts.
            break;
        }
        break;
    }
    default:
        break;
    }
    return neutralGerman(u"#.##0,00"_s);
}

THorzAlign columnAlignment(const TPersColObject &col)
{
    if (isNumberKind(col.ColumnType()))
        return THorzAlign::Right;
    if (const auto *info = qobject_cast<const TPersColObjPersonInfo *>(&col)) {
        switch (info->Alignment()) {
        case taRightJustify:
            return THorzAlign::Right;
        case taCenter:
            return THorzAlign::Center;
        case taLeftJustify:
            break;
        }
    }
    return THorzAlign::Left;
}

TCellFormat rowFormat(const TPersRowObject &row)
{
    const QFont font = row.Font();
    TCellFormat f;
    f.FontColor = rgbOf(row.FontColor());
    f.FontName = font.family();
    // Qt gives a point size of -1 for a font whose size was set in pixels. The height is then
    // converted at 96 dots per inch: 16 pixels become 16 * 72 / 96 = 12 points.
    f.FontSize = font.pointSizeF() > 0 ? font.pointSizeF() : qAbs(FontHeight(font)) * 72.0 / 96;
    f.Bold = font.bold();
    f.Italic = font.italic();
    f.Underline = font.underline();
    f.StrikeOut = font.strikeOut();
    // A white line gets no fill at all, so the sheet's own grid lines stay visible behind it.
    if (row.Color() != clWhite)
        f.BackColor = rgbOf(row.Color());
    return f;
}

// The borders of one cell from the effective frame values of its four edges.
TCellFormat cellBorders(const THalvoniGrid &grid, int c, int r)
{
    TCellFormat f;
    // The rectangle covers just this one cell, so GetFrameState answers for a single edge and the
    // allSet and allEqual results are not needed.
    const TGridRect cell{c, r, c, r};
    // The edge bits are 1 top, 2 left, 4 bottom and 8 right, the same as in nativeBorderFlags. An
    // edge without a frame state leaves its border unset.
    const auto edge = [&](int which) -> std::optional<TBorderLine> {
        bool allSet = false;
        bool allEqual = false;
        int value = 0;
        if (!grid.GetFrameState(cell, which, allSet, allEqual, value))
            return std::nullopt;
        return HalvoniBorderLine(value);
    };
    f.BorderTop = edge(0x1);
    f.BorderLeft = edge(0x2);
    f.BorderBottom = edge(0x4);
    f.BorderRight = edge(0x8);
    return f;
}

} // namespace HalvoniExportDetail

QString HalvoniGroupExportText(const THalvoniGrid &Grid, int ACol, int ARow)
{
    using namespace HalvoniExportDetail;
    const auto *group = qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(ACol));
    const TPersRowObject *row = Grid.GetRowObject(ARow);
    if (!group || !row)
        return QString();
    const int nInfo = Grid.CountColumnsOfClass(u"TPersColObjPersonInfo"_s, ACol);
    const int level = row->PanelLevel();
    // The group columns follow the employee-information columns, and grid column 0 accounts for
    // the + 1. With two information columns, a line of level 1 has its own text in column 2 + 1 +
    // 1 = 4.
    if (level + nInfo + 1 == ACol)
        return u"  "_s + Grid.Cells(ACol, ARow);
    // Columns left of the own one repeat the outer keys, so that a line can be read without the
    // lines above it. With two information columns, grid column 3 asks for key field 3 - 2 - 1 =
    // 0. A line without an evaluation entry (PwHisIndex below 0) has no key to read, and columns
    // of deeper levels fall through to the empty text.
    if (ACol <= nInfo + level && row->PwHisIndex() >= 0 && Grid.ValueSource)
        return u"  "_s + Grid.ValueSource->GetFieldDescription(row->PwHisIndex(), ACol - nInfo - 1,
                                                               group->AndruckArt());
    return QString();
}

TRecExport HalvoniExportCell(const THalvoniGrid &Grid, int ACol, int ARow)
{
    using namespace HalvoniExportDetail;
    const TPersColObject *col = Grid.GetColObject(ACol);
    // The caption row comes before any look at the column type, as a caption must not be parsed as
    // a number or date.
    if (ARow == 1)
        return text(col ? col->GetCaptionText() : Grid.Cells(ACol, ARow));
    const QString cell = Grid.Cells(ACol, ARow);
    if (!col)
        return text(cell);
    const int type = col->ColumnType();
    const TPersRowObject *row = Grid.GetRowObject(ARow);
    // A line without a row object is treated as a spacer line.
    const TRowType rowType = row ? row->PanelType() : ptSpace;

    if (isNumberKind(type) && IsEvaluatedLineType(rowType)) {
        const QString trimmed = Trim(cell);
        // a sum that is not shown keeps its blank text
        if (trimmed.isEmpty() && rowType != ptValue)
            return text(cell);
        // On a value line a blank amount means nothing was booked, and it goes out as a real 0.
        if (trimmed.isEmpty())
            return number(0);
        double value = 0;
        // a message such as "Fehler!" stays a text: it is no zero
        if (!TryParseReportNumber(trimmed, value))
            return text(cell);
        return number(type == ctPercent ? value / 100 : value);
    }
    // Reached on all kinds of lines below the captions, not only value lines. The conversion falls
    // back to text by itself where a cell holds no date or number.
    if (const auto *info = qobject_cast<const TPersColObjPersonInfo *>(col))
        return personInfoCell(*info, cell);
    if (type == ctGroup && !Grid.ShowOutline())
        return text(HalvoniGroupExportText(Grid, ACol, ARow));
    return text(cell);
}

std::optional<TBorderLine> HalvoniBorderLine(int FrameValue)
{
    // Bits 0-1 hold the style, bits 2-3 the width, and the width counts for solid lines only. A
    // value of 5 (binary 0101) is style 1 with width 1, thus Medium; 9 (1001) is Thick; 6 (0110)
    // is style 2 and gives Dashed whatever its width.
    switch (FrameValue & 0x3) {
    case 1:
        switch ((FrameValue >> 2) & 0x3) {
        case 0:
            return TBorderLine::Thin;
        case 1:
            return TBorderLine::Medium;
        default:
            return TBorderLine::Thick;
        }
    case 2:
        return TBorderLine::Dashed;
    case 3:
        return TBorderLine::Dotted;
    default:
        return std::nullopt;
    }
}

void HalvoniExportToCsv(const THalvoniGrid &Grid, const QString &FileName)
{
    using namespace HalvoniExportDetail;
    QString out;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        const TPersRowObject *row = Grid.GetRowObject(r);
        for (int c = 1; c < Grid.ColCount(); ++c) {
            const TPersColObject *col = Grid.GetColObject(c);
            QString field;
            // The headline column is tested before the header line, so it shows the line's own
            // caption even there. qobject_cast gives null for a null column, so no separate test
            // is needed.
            if (row && qobject_cast<const TPersColObjHeadline *>(col))
                field = row->Caption();
            else if (row && col && row->PanelType() == ptColHeader)
                field = col->GetCaptionText();
            else
                field = Grid.Cells(c, r);
            out += QuoteCsvField(field);
            // The separator also follows the last field, so a line of three columns ends with its
            // third ";" before the line break.
            out += u';';
        }
        out += u"\r\n"_s;
    }
    // The whole text is built in memory first. The target file is touched only once nothing in the
    // grid can fail any more.
    Platform::ReplaceFileWith(FileName, Cp1252::fromUnicode(out));
}

void FillHalvoniWorksheet(const THalvoniGrid &Grid, TWorksheet &Sheet)
{
    using namespace HalvoniExportDetail;
    const int lastCol = Grid.ColCount() - 1;
    const int lastRow = Grid.RowCount() - 1;
    // A grid without columns or lines leaves the sheet as it was and shows no progress.
    if (lastCol < 1 || lastRow < 1)
        return;
    TExportProgress progress(Grid, u"Exportiere nach Excel ..."_s);
    const QString dateFormat = NeutralDateFormat(u"TT.MM.JJJJ"_s, u'.', u':');

    // Cells are written line by line, and the formats are put on in layers: borders per cell, font
    // and fill per line, then number format and alignment per column. Each TCellFormat sets only
    // the members of its own layer, since the ranges overlap.
    for (int r = 1; r <= lastRow; ++r) {
        for (int c = 1; c <= lastCol; ++c) {
            const TRecExport rec = HalvoniExportCell(Grid, c, r);
            switch (rec.Kind) {
            case TRecExport::rkNumber:
                Sheet.SetNumber(r - 1, c - 1, rec.Number);
                break;
            case TRecExport::rkDate:
                Sheet.SetDate(r - 1, c - 1, rec.Date, dateFormat);
                break;
            case TRecExport::rkText:
                // An empty text leaves the sheet cell truly blank. It still gets its borders and
                // line format below.
                if (!rec.Text.isEmpty())
                    Sheet.SetText(r - 1, c - 1, rec.Text);
                break;
            }
            const TCellFormat borders = cellBorders(Grid, c, r);
            if (!borders.IsEmpty())
                Sheet.FormatRange(r - 1, c - 1, r - 1, c - 1, borders);
        }
        if (const TPersRowObject *row = Grid.GetRowObject(r))
            Sheet.FormatRange(r - 1, 0, r - 1, lastCol - 1, rowFormat(*row));
        // A height of 0 is how the grid hides a line. The line is exported with its contents and
        // only hidden, so the row numbers of grid and sheet stay in step.
        if (Grid.RowHeights(r) == 0)
            Sheet.SetRowHidden(r - 1, true);
        progress.Step();
    }

    for (int c = 1; c <= lastCol; ++c) {
        const TPersColObject *col = Grid.GetColObject(c);
        if (!col)
            continue;
        // The number format starts at sheet row 1, below the captions. With only the caption line
        // there, the range would run from row 1 back to row 0.
        if (lastRow >= 2) {
            TCellFormat number;
            number.NumberFormat = columnNumberFormat(*col);
            Sheet.FormatRange(1, c - 1, lastRow - 1, c - 1, number);
        }
        TCellFormat align;
        align.HorzAlign = columnAlignment(*col);
        // Unlike the number format, the alignment starts at sheet row 0, so a caption stands over
        // its figures.
        Sheet.FormatRange(0, c - 1, lastRow - 1, c - 1, align);
        const bool separator = qobject_cast<const TPersColObjLine *>(col) != nullptr;
        if (separator) {
            TCellFormat line;
            line.BorderRight = TBorderLine::Thin;
            Sheet.FormatColumns(c - 1, c - 1, line);
        }
        // Visibility is asked first, so a hidden separator column stays hidden instead of getting
        // the width 5. The widths are set after all texts and fonts are in, because the automatic
        // fit depends on them.
        if (!col->Visible()) {
            Sheet.SetColumnWidth(c - 1, 0);
            Sheet.SetColumnHidden(c - 1, true);
        } else if (separator) {
            Sheet.SetColumnWidth(c - 1, 5);
        } else {
            Sheet.AutoFitColumn(c - 1);
        }
    }
}

void HalvoniExportToXlsx(const THalvoniGrid &Grid, const QString &FileName)
{
    TWorkbook book;
    FillHalvoniWorksheet(Grid, book.AddSheet(u"Halvonistat"_s));
    book.SaveAs(FileName);
}

namespace HalvoniExportDetail {

// The writer's border flags of one cell from the effective frame values of its edges.
quint16 nativeBorderFlags(const THalvoniGrid &grid, int c, int r)
{
    const TGridRect cell{c, r, c, r};
    const auto framed = [&](int which) {
        bool allSet = false;
        bool allEqual = false;
        int value = 0;
        // The flags can only say that an edge has a line. Style and width are lost here, so thin,
        // thick and dashed frames look the same in this format.
        return grid.GetFrameState(cell, which, allSet, allEqual, value) && value != 0;
    };
    quint16 flags = 0;
    if (framed(0x1))
        flags |= TXLSWriter::xfBorderTop;
    if (framed(0x2))
        flags |= TXLSWriter::xfBorderLeft;
    if (framed(0x4))
        flags |= TXLSWriter::xfBorderBottom;
    if (framed(0x8))
        flags |= TXLSWriter::xfBorderRight;
    return flags;
}

} // namespace HalvoniExportDetail

void HalvoniExportToNativeXls(const THalvoniGrid &Grid, const QString &FileName)
{
    using namespace HalvoniExportDetail;
    const int lastRow = Grid.RowCount() - 1;
    const int lastCol = Grid.ColCount() - 1;
    // Tested before any file is created. The limits also protect the quint16 casts below: row
    // 65536 would wrap round to 0 and overwrite the first row.
    if (lastRow > 0xFFFF || lastCol > 0xFF)
        throw EInOutError(u"Die Tabelle ist für eine Excel-Datei im alten Format zu groß "
                          u"(höchstens 65535 Zeilen und 255 Spalten)."_s);

    // Written beside the target and put in its place only when complete.
    Platform::ReplaceFileByName(FileName, [&](const QString &tempName) {
        try {
            TXLSWriter writer(tempName);
            // The last column must be known before WriteDimensions is called, so it is raised
            // first. The column limit above keeps the value within quint16.
            if (writer.LastCol < Grid.ColCount())
                writer.LastCol = quint16(Grid.ColCount() + 1);
            writer.WriteBOF();
            writer.WriteDimensions();
            // Declared inside the try block, so the display is already closed when an error leaves
            // this function and is reported.
            TExportProgress progress(Grid, u"Exportiere Daten ..."_s);
            for (int r = 1; r <= lastRow; ++r) {
                for (int c = 1; c <= lastCol; ++c) {
                    const TRecExport rec = HalvoniExportCell(Grid, c, r);
                    const quint16 flags = nativeBorderFlags(Grid, c, r);
                    switch (rec.Kind) {
                    case TRecExport::rkNumber:
                        writer.WriteNumber(quint16(r), quint16(c), flags, rec.Number);
                        break;
                    case TRecExport::rkDate:
                        writer.WriteLabel(quint16(r), quint16(c), flags,
                                          ToQDate(rec.Date).toString(u"dd.MM.yyyy"_s));
                        break;
                    case TRecExport::rkText:
                        // Empty texts are written too, unlike in the workbook, because the border
                        // flags travel with the cell record. Skipping them would lose the frames
                        // of empty cells.
                        writer.WriteLabel(quint16(r), quint16(c), flags, rec.Text);
                        break;
                    }
                }
                progress.Step();
            }
            writer.WriteEOF();
            // Closed here and not left to the destructor: a failure while closing still becomes an
            // EInOutError, and the file is no longer open when it is put in the target's place.
            writer.Close();
        } catch (const EInOutError &) {
            // Must stand before the general handler, which would otherwise wrap the message a
            // second time.
            throw;
        } catch (const Exception &e) {
            // a write error: the old file stays, the message names the target
            throw EInOutError(u"Die Datei \"%1\" konnte nicht geschrieben werden: %2"_s.arg(
                FileName, e.Message()));
        }
    });
}

bool HalvoniNoExcel(const QStringList &Arguments)
{
    // The size test keeps at(5) within the list. The comparison is exact, so "noexcel" in small
    // letters does not count.
    return Arguments.size() > 5 && Arguments.at(5) == u"NOEXCEL"_s;
}

QString HalvoniExportToSpreadsheet(const THalvoniGrid &Grid, const THalvoniSpreadsheetExport &How)
{
    bool native = HalvoniNoExcel(How.Arguments);
    if (!native && !How.SpreadsheetAvailable) {
        // Shown only when the workbook was wanted. With NOEXCEL the native file is the expected
        // result and no message appears.
        Grid.Host().ShowMessage(u"Excel konnte nicht geöffnet werden."_s + sLineBreak +
                                    u"Bitte prüfen Sie ob Excel korrekt installiert ist."_s,
                                mtError);
        native = true;
    }
    QString fileName;
    if (native) {
        TFileDialogRequest request;
        request.filter = u"Microsoft Excel Datei|*.xls"_s;
        request.initialDir = How.ProgramDir;
        request.fileName = u"Halvonistat"_s;
        request.defaultExt = u"xls"_s;
        fileName = Grid.Host().AskSaveFileName(request);
        // A cancelled dialog ends the command before anything is written or opened.
        if (fileName.isEmpty())
            return {};
        HalvoniExportToNativeXls(Grid, fileName);
    } else {
        fileName = How.WorkbookFileName;
        HalvoniExportToXlsx(Grid, fileName);
    }
    // Reached only with a finished file, as a failed export has left by exception. An empty
    // OpenFile is allowed, and its answer does not change the returned name.
    if (How.OpenFile)
        How.OpenFile(fileName);
    return fileName;
}
