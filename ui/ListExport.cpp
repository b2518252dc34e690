/*
 * Transfers the rows of a TListRowSource to an Excel sheet, an OpenOffice sheet or the clipboard.
 * OLEtoEXCEL is the way in for both sheets: it checks the list, asks UseOpenOfficeExport for the
 * target and falls back to the clipboard when Excel cannot be started. A cell travels from
 * CellText through RestoreLineBreaks and SheetValue, which picks its kind by column type, to
 * putValue. Two ways of counting meet here: putValue and the THojaCalc calls take rows and columns
 * from 1, TWorksheet takes them from 0.
 */
#include "ui/ListExport.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "ui/ListRowSource.h"
#include "ui/uOOCalc.h"

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTraceOther = 0;
// All three colour bytes are equal, so the value reads the same in either byte order.
constexpr quint32 kSilver = 0xC0C0C0;

// Kept in RunState. The switch is empty until UseOpenOfficeExport or SetUseOpenOfficeExport fills
// it; both reach it through the reference from openOfficeSwitch.
struct TExportState
{
    std::optional<bool> useOpenOffice; // decided at first use
};

std::optional<bool> &openOfficeSwitch()
{
    return RunState<TExportState>().useOpenOffice;
}

// CRs removed and trailing characters below 33 cut: how texts go into cells.
QString cellText(const QString &text)
{
    // The CRs go first, so a CR LF inside the text stays as a plain LF: "A\r\nB \r\n" becomes
    // "A\nB".
    return TrimTrailing(RemoveStr(text, u"\r"_s));
}

QString dateFormat()
{
    const TFormatSettings &fs = FormatSettings();
    return NeutralDateFormat(fs.ShortDateFormat, fs.DateSeparator, fs.TimeSeparator);
}

QString timeFormat()
{
    const TFormatSettings &fs = FormatSettings();
    return NeutralDateFormat(fs.ShortTimeFormat, fs.DateSeparator, fs.TimeSeparator);
}

// Row and column count from 1 here and are lowered by one for TWorksheet, so putValue(sheet, 1, 1,
// ...) writes the cell that FormatRange addresses as 0, 0.
void putValue(TWorksheet &sheet, int row, int col, const TSheetValue &v)
{
    switch (v.Kind) {
    case TSheetValue::svEmpty:
        sheet.ClearValue(row - 1, col - 1);
        break;
    case TSheetValue::svNumber:
        sheet.SetNumber(row - 1, col - 1, v.Number);
        break;
    case TSheetValue::svText:
        sheet.SetText(row - 1, col - 1, v.Text);
        break;
    case TSheetValue::svDate:
        sheet.SetDate(row - 1, col - 1, v.Number, v.DateFormat);
        break;
    }
}

// Right is tested before centre, and whatever has neither flag, such as justified text, becomes
// left.
THorzAlign horzAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return THorzAlign::Right;
    if (a & Qt::AlignHCenter)
        return THorzAlign::Center;
    return THorzAlign::Left;
}

// The progress window of a transfer, hidden again however the transfer ends.
class TProgress
{
public:
    // There may be no sink; each call then does nothing and the transfer runs without a window.
    explicit TProgress(int max) : m_sink(Platform::CreateProgressSink())
    {
        if (m_sink)
            m_sink->Start(max, QString());
    }
    ~TProgress()
    {
        if (m_sink)
            m_sink->Finish();
    }
    void Step()
    {
        if (m_sink)
            m_sink->Step(1);
    }

private:
    std::unique_ptr<Platform::IProgressSink> m_sink;
};

// The sheet's title: the list's caption when it is not just the component's name.
std::optional<QString> sheetTitle(const TListRowSource &src)
{
    // Without a title the caller puts the column headers into row 1; with one they move to row 3.
    const QString caption = src.Caption();
    if (caption == src.ComponentName() || caption.trimmed().isEmpty())
        return std::nullopt;
    return cellText(caption);
}

} // namespace

bool UseOpenOfficeExport()
{
    // The installed programs are looked up once and the answer is kept. OpenOffice is chosen only
    // where Excel is missing; with both or neither installed the result is false.
    std::optional<bool> &v = openOfficeSwitch();
    if (!v)
        v = IsOpenOfficeInstalled() && !IsExcelInstalled();
    return *v;
}

void SetUseOpenOfficeExport(bool value)
{
    // Overrides an earlier answer; set before the first use, it also keeps the lookup from
    // running.
    openOfficeSwitch() = value;
}

// The value starts as text and changes its kind only after a conversion has succeeded, so a parser
// that throws leaves a text cell behind. An empty or blank text returns the untouched default
// value.
TSheetValue SheetValue(const QString &text, TSortColType type)
{
    TSheetValue v;
    const QString t = Trim(text);
    if (t.isEmpty())
        return v;
    // A text that does not read as its column's type goes in as it is; so does a number
    // whose leading zero or plus sign would be lost ("0815", "+49").
    v.Kind = TSheetValue::svText;
    v.Text = t;
    // "0" and "0,5" do not match, as no digit follows a leading zero there, and are still
    // converted to numbers.
    const bool keepsItsForm =
        (t.size() > 1 && t.at(0) == u'0' && t.at(1).isDigit()) || t.startsWith(u'+');
    if (keepsItsForm && (type == sctNumeric || type == sctInteger))
        return v;
    try {
        switch (type) {
        case sctNumeric:
            v.Number = ParseFloat(t);
            v.Kind = TSheetValue::svNumber;
            v.Text.clear();
            break;
        case sctInteger:
            v.Number = double(ParseInt(t));
            v.Kind = TSheetValue::svNumber;
            v.Text.clear();
            break;
        case sctMorvekKonto: {
            const qint64 konto = StrToKontoComma(t, t.contains(u'.'));
            // Moves the digits above the lowest eight to the end: a konto of 312345678 gives
            // 12345678 * 10 + 3 = 123456783. The number format that FillSheet sets for this column
            // type then shows it as 12345678.3.
            v.Number = double((konto % 100000000) * 10 + konto / 100000000);
            v.Kind = TSheetValue::svNumber;
            v.Text.clear();
            break;
        }
        case sctDateTime: {
            v.Text = cellText(t);
            const TDateTime d = TextToDateTime(v.Text);
            v.Number = d;
            v.Kind = TSheetValue::svDate;
            // The whole part of the value counts days, the fraction is the time. 45000.5 gets date
            // and time, 0.5 the time alone, 45000 the date alone.
            const bool hasTime = d != std::floor(d);
            if (d >= 1 && hasTime)
                v.DateFormat = dateFormat() + u' ' + timeFormat();
            else if (hasTime)
                v.DateFormat = timeFormat();
            else
                v.DateFormat = dateFormat();
            v.Text.clear();
            break;
        }
        default:
            v.Text = cellText(t);
            break;
        }
    } catch (const std::exception &) {
        // the text as far as it got
    }
    return v;
}

TListExporter::TListExporter(TListRowSource &source) : m_source(source) {}

void TListExporter::OLEtoEXCEL(bool SelectedOnly, bool BuildSumFunctions, const QString &Sheetname)
{
    // This check comes first, so it raises even for an empty list. An empty list or an empty
    // selection, in contrast, ends the call silently.
    if (Options.CellEditEnabled)
        throw Exception(u"OLE functions are disabled while editing cells!"_s);
    if (m_source.RowCount() == 0 || m_source.ColumnCount() == 0 ||
        (SelectedOnly && m_source.SelCount() == 0))
        return;
    // Only SelectedOnly is handed on; BuildSumFunctions and Sheetname have no effect on this path.
    if (UseOpenOfficeExport()) {
        OLEtoOOCalcInternal(SelectedOnly);
        return;
    }
    std::unique_ptr<THojaCalc> calc;
    // Covers only the creation of the Excel object; errors while filling go to the caller. The
    // fallback copies every row and column, whatever SelectedOnly says.
    try {
        calc = std::make_unique<THojaCalc>(thcExcel, false);
    } catch (const Exception &e) {
        Platform::Trace(kTraceOther, u"CreateOleObject('Excel.Application'): "_s + e.Message());
        MessageDlg(u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob Excel korrekt "
                   u"installiert ist."_s,
                   mtError, mbOK);
        CopyToClipboard(false);
        return;
    }
    calc->SetKeepAlive(true);
    // The sheet is shown whatever happens: also a half-written one after an error.
    struct TShow
    {
        THojaCalc &calc;
        // A destructor is noexcept by default, so noexcept(false) is needed to let an error of
        // SetVisible reach the caller. While another exception is already unwinding, a second one
        // leaving here would end the program; it is therefore caught and traced.
        ~TShow() noexcept(false)
        {
            if (std::uncaught_exceptions() == 0) {
                calc.SetVisible(true);
                return;
            }
            try {
                calc.SetVisible(true);
            } catch (const Exception &e) {
                Platform::Trace(1, u"OLEtoEXCEL: "_s + e.Message());
            }
        }
    };
    {
        TShow show{*calc};
        FillSheet(*calc, SelectedOnly, BuildSumFunctions, Sheetname);
    }
}

// Writes the cells first, then fonts, alignment and number formats, and last the column widths and
// sums. q is the header's row counted from 1 and n the number of rows written, so data fills rows
// q + 1 to q + n; for TWorksheet the header is row q - 1 and the first data row is q.
void TListExporter::FillSheet(THojaCalc &calc, bool SelectedOnly, bool BuildSumFunctions,
                              const QString &Sheetname)
{
    TListRowSource &src = m_source;
    // Sheet column i shows list column order[i]. Calls to the source take order[i], calls to the
    // sheet and the types vector take i.
    const QList<int> order = src.DisplayOrder();
    const int lastCol = int(order.size());
    const int items = src.RowCount();
    if (lastCol == 0 || !calc.ActiveSheet())
        return;
    TProgress progress(items);

    calc.SetActiveSheetName(Sheetname);
    TWorksheet &sheet = *calc.ActiveSheet();
    int q = 1;

    if (const std::optional<QString> title = sheetTitle(src)) {
        // This width does not last: the column loop further down fits or hides column 0.
        sheet.SetColumnWidth(0, 100);
        putValue(sheet, 1, 1, SheetValue(*title, sctString));
        TCellFormat centred;
        centred.HorzAlign = THorzAlign::Center;
        sheet.FormatRange(0, 0, 0, 0, centred);
        sheet.Merge(0, 0, 0, lastCol - 1);
        // Row 2 stays blank between title and headers.
        q = 3;
    }

    for (int i = 0; i < lastCol; ++i)
        sheet.SetText(q - 1, i, src.HeaderCaption(order[i]));
    // Repeats everything down to the header row on each printed page, the title included.
    sheet.SetPrintTitleRows(0, q - 1);

    {
        TCellFormat header;
        if (Options.WYSIWYG)
            header.BackColor = kSilver;
        // Top and bottom lines run along the whole header, the left and right ones only at its
        // ends. The ranges overlap, so each TCellFormat sets just the fields it is meant to
        // change.
        header.BorderTop = TBorderLine::Thin;
        header.BorderBottom = TBorderLine::Thin;
        sheet.FormatRange(q - 1, 0, q - 1, lastCol - 1, header);
        TCellFormat left;
        left.BorderLeft = TBorderLine::Thin;
        sheet.FormatRange(q - 1, 0, q - 1, 0, left);
        TCellFormat right;
        right.BorderRight = TBorderLine::Thin;
        sheet.FormatRange(q - 1, lastCol - 1, q - 1, lastCol - 1, right);
    }

    // Fetched once per column, as the cells, the number formats and the sums all need the types.
    std::vector<TSortColType> types(static_cast<size_t>(lastCol));
    for (int i = 0; i < lastCol; ++i)
        types[size_t(i)] = src.ColumnType(order[i]);

    int n = 0;
    for (int r = 0; r < items; ++r) {
        if (!SelectedOnly || src.RowSelected(r)) {
            // Counts by n, not r, so rows that are not selected leave no gaps: with q = 3 and rows
            // 0 and 4 selected, they land in sheet rows 4 and 5.
            const int row = q + n + 1;
            for (int i = 0; i < lastCol; ++i)
                putValue(
                    sheet, row, i + 1,
                    SheetValue(RestoreLineBreaks(src.CellText(order[i], r)), types[size_t(i)]));
            QColor background;
            QColor text;
            if (Options.WYSIWYG && src.RowColors(r, background, text)) {
                TCellFormat colours;
                // rgb() carries the alpha in its top byte; the mask leaves 0xRRGGBB. A white
                // background is not set at all.
                if (background.isValid() && background.rgb() != QColor(Qt::white).rgb())
                    colours.BackColor = background.rgb() & 0xFFFFFF;
                if (text.isValid())
                    colours.FontColor = text.rgb() & 0xFFFFFF;
                sheet.FormatRange(row - 1, 0, row - 1, lastCol - 1, colours);
            }
            // Raised before the handler runs, so the handler gets the list row from 0 and the
            // count with this row included: 1 for the first one written.
            ++n;
            if (OnExportRow)
                OnExportRow(r, n);
        }
        // Steps for skipped rows too, because the progress maximum is the number of all rows.
        progress.Step();
    }

    const QFont font = src.Font();
    {
        TCellFormat body;
        body.FontName = font.family();
        // Qt returns -1 for a font whose size was set in pixels; the cells then keep their own
        // size.
        if (font.pointSizeF() > 0)
            body.FontSize = font.pointSizeF();
        body.Bold = font.bold();
        body.Italic = font.italic();
        body.Underline = font.underline();
        body.StrikeOut = font.strikeOut();
        sheet.FormatRange(q, 0, q + n, lastCol - 1, body);
        TCellFormat bold;
        bold.Bold = true;
        // Comes after the body format and covers only the title and header rows.
        sheet.FormatRange(0, 0, q - 1, lastCol - 1, bold);
    }

    for (int i = 0; i < lastCol; ++i) {
        TCellFormat align;
        // The alignment of the list's header applies to the header cell and to the data below it.
        align.HorzAlign = horzAlign(src.HeaderAlignment(order[i]));
        sheet.FormatRange(q - 1, i, q + n, i, align);
    }

    const TFormatSettings &fs = FormatSettings();
    for (int i = 0; i < lastCol; ++i) {
        const int col = order[i];
        TCellFormat number;
        switch (types[size_t(i)]) {
        case sctNumeric: {
            const int nk = src.GuessDecimals(col);
            QString localized = u"#"_s + fs.ThousandSeparator + u"##0"_s;
            if (nk > 0) {
                // One, three and four decimals are kept, any other positive number becomes two.
                // With German separators 3 gives "#.##0,000", 5 gives "#.##0,00" and 0 gives
                // "#.##0"; NeutralNumberFormat then translates the local form.
                const int zeros = nk == 1 || nk == 3 || nk == 4 ? nk : 2;
                localized += fs.DecimalSeparator + QString(zeros, u'0');
            }
            number.NumberFormat =
                NeutralNumberFormat(localized, fs.DecimalSeparator, fs.ThousandSeparator);
            break;
        }
        case sctDateTime:
            // With a dot as date separator the column gets a four-digit year whatever the short
            // date format says.
            number.NumberFormat =
                fs.DateSeparator == u'.'
                    ? NeutralDateFormat(u"TT.MM.JJJJ"_s, fs.DateSeparator, fs.TimeSeparator)
                    : dateFormat();
            break;
        case sctMorvekKonto:
            number.NumberFormat = u"########\\.#"_s;
            break;
        case sctInteger:
            number.NumberFormat = u"###0"_s;
            break;
        case sctPeriod:
            number.NumberFormat = u"#0_.0000"_s;
            break;
        default:
            break;
        }
        number.VertAlign = TVertAlign::Top;
        sheet.FormatColumns(i, i, number);
        // Fitted after the number format, so that the formatted numbers fit.
        if (src.ColumnWidth(col) != 0)
            sheet.AutoFitColumn(i);
        else
            sheet.SetColumnHidden(i, true);
    }

    if (BuildSumFunctions) {
        // Below the rows as counted from the items; a row counter moved by OnExportRow
        // must not put the sums onto written rows.
        int sumRow = items + 4;
        // With 10 items the sums go to row 14, below the last possible data row: 11 without a
        // title, 13 with one. If the counter was moved to n = 20 with q = 3, rows reach 23 and the
        // sums go to 25.
        if (sumRow <= q + n)
            sumRow = q + n + 2;
        // Only sctNumeric columns are summed, not sctInteger ones. With q = 3 and n = 10 the range
        // covers rows 4 to 13.
        for (int i = 0; i < lastCol; ++i) {
            if (types[size_t(i)] == sctNumeric)
                calc.PutCellFormula(sumRow, i + 1,
                                    u"=SUM("_s + CellRangeStr(i + 1, q + 1, i + 1, q + n) + u')');
        }
    }

    sheet.SetLandscape(Options.Landscape);
}

// A plainer transfer than FillSheet: title, headers, values and widths, without sums, borders, row
// colours or calls of OnExportRow. It relies on OLEtoEXCEL having turned away an empty list.
void TListExporter::OLEtoOOCalcInternal(bool SelectedOnly)
{
    TListRowSource &src = m_source;
    const QList<int> order = src.DisplayOrder();
    int q = 1;
    THojaCalc calc(thcOpenOffice, false);
    calc.SetFileName(QString());
    calc.ActivateSheetByIndex(1);
    if (calc.IsActiveSheetProtected())
        ShowMessage(u"sheet \"%1\" is protected"_s.arg(calc.ActiveSheetName()));
    calc.SetKeepAlive(true);
    struct TShow
    {
        THojaCalc &calc;
        ~TShow() noexcept(false)
        {
            if (std::uncaught_exceptions() == 0) {
                calc.SetVisible(true);
                return;
            }
            try {
                calc.SetVisible(true);
            } catch (const Exception &e) {
                Platform::Trace(1, u"OLEtoOOCalcInternal: "_s + e.Message());
            }
        }
    } show{calc};
    // Declared after show and so destroyed before it: the progress window is gone when the sheet
    // appears.
    TProgress progress(src.RowCount());

    calc.SetActiveSheetName(u"Liste"_s);
    TWorksheet &sheet = *calc.ActiveSheet();
    if (const std::optional<QString> title = sheetTitle(src)) {
        putValue(sheet, 1, 1, SheetValue(*title, sctString));
        q = 3;
    }
    for (int s = 0; s < int(order.size()); ++s) {
        calc.PutCellText(q, s + 1, src.HeaderCaption(order[s]));
        calc.Bold(q, s + 1);
        if (Options.WYSIWYG)
            calc.BackgroundColor(q, s + 1, qint32(kSilver));
    }
    std::vector<TSortColType> types(size_t(order.size()));
    for (int s = 0; s < int(order.size()); ++s)
        types[size_t(s)] = src.ColumnType(order[s]);
    int n = 0;
    for (int r = 0; r < src.RowCount(); ++r) {
        if (!SelectedOnly || src.RowSelected(r)) {
            for (int s = 0; s < int(order.size()); ++s)
                putValue(
                    sheet, q + n + 1, s + 1,
                    SheetValue(RestoreLineBreaks(src.CellText(order[s], r)), types[size_t(s)]));
            ++n;
        }
        progress.Step();
    }
    // Widths are not carried over: a column gets 0 where the source has 0, and -1 otherwise.
    for (int s = 0; s < int(order.size()); ++s)
        calc.ColumnWidth(s + 1, src.ColumnWidth(order[s]) != 0 ? -1 : 0);
}

// Both layouts take the columns in the source's own order, not in display order. With OnlyColumns
// every field is followed by a tab; otherwise the header line still ends with one, but in the rows
// tabs stand only between caption and subitems.
QString TListExporter::ClipboardText(bool OnlyColumns) const
{
    const TListRowSource &src = m_source;
    QString text;
    {
        TFastString out(text);
        const int columns = src.ColumnCount();
        const int rows = src.RowCount();
        if (OnlyColumns) {
            std::vector<int> shown;
            for (int c = 0; c < columns; ++c) {
                // A width of 1 counts as hidden here, while the sheet transfers hide a column only
                // at 0.
                if (src.ColumnWidth(c) > 1)
                    shown.push_back(c);
            }
            for (int c : shown) {
                out.Add(src.HeaderCaption(c));
                out.Add(u"\t"_s);
            }
            out.Add(u"\r\n"_s);
            for (int r = 0; r < rows; ++r) {
                for (int c : shown) {
                    out.Add(src.CellText(c, r));
                    out.Add(u"\t"_s);
                }
                out.Add(u"\r\n"_s);
            }
        } else {
            for (int c = 0; c < columns; ++c) {
                out.Add(src.HeaderCaption(c));
                out.Add(u"\t"_s);
            }
            out.Add(u"\r\n"_s);
            QString caption;
            QStringList subItems;
            for (int r = 0; r < rows; ++r) {
                src.ItemTexts(r, caption, subItems);
                out.Add(caption);
                for (const QString &sub : std::as_const(subItems)) {
                    out.Add(u"\t"_s);
                    out.Add(sub);
                }
                out.Add(u"\r\n"_s);
            }
        }
    }
    return text;
}

void TListExporter::CopyToClipboard(bool OnlyColumns) const
{
    Platform::SetClipboardText(ClipboardText(OnlyColumns));
}
