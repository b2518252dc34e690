/*
 * Turns dataset columns into printed text and typed spreadsheet cells: single values, sums over a
 * range of rows, and barcodes. Prepare resolves the column's position for a run. Value and
 * ValueFmt then read the detail band's row cache, apply the cut range and the caption, and end in
 * ReportValue. Sums share one piece of running state, the first cache row not yet totalled.
 * Prepare resets it, Accumulate reads it and Cleanup moves it on, so Cleanup has to come after the
 * value has been read. The spreadsheet transfer first writes the printed text and then puts a
 * typed value over it.
 */
#include "reportengine/QvReportFields.h"

#include "expression/Evaluate.h"
#include "expression/uExecFunc.h"
#include "foundation/UtStrin.h"
#include "foundation/uDataSetCache.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/utMetaInfo.h"

#include <algorithm>

// --- TQvReportField ------------------------------------------------------------------------

TQvReportField::TQvReportField(TQvReportList *ownerList) : TQvReportElement(ownerList)
{
    TQvReportBase *report = OwnerReport();
    // The check applies only to an element created in the list of a report that is not loading.
    // During loading, elements can be created before a detail band exists.
    if (ownerList && report && !report->Loading && !report->FirstDetailBand())
        throw Exception(QStringLiteral("The report has no detail band."));
    TPropertyList &p = PropertyList();
    p.AddItem(QStringLiteral("FieldName"), QStringLiteral("Datenfeld"), dfField);
    p.AddItem(QStringLiteral("Caption"), QStringLiteral("Text"), dfString);
    p.AddItem(QStringLiteral("RichText"), QStringLiteral("RichText"), dfBoolean);
    p.AddItem(QStringLiteral("UseNextRecord"), QStringLiteral("Datensatz+1"), dfBoolean);
}

TQvReportField::~TQvReportField() = default;

void TQvReportField::Assign(const TQvReportListItem &source)
{
    TQvReportElement::Assign(source);
    if (const auto *f = qobject_cast<const TQvReportField *>(&source)) {
        // Going through the setter splits the bracket range off again and drops the column
        // position and metadata found for the old name.
        SetFieldName(f->FieldName());
        m_caption = f->m_caption;
        // 257 means "not computed yet". The caption was copied past its setter, so the kind cached
        // for the old caption has to be dropped here.
        m_captionFmtType = 257;
        m_useNextRecord = f->m_useNextRecord;
    }
}

// Rebuilds the name together with its cut range, where 0 stands for an open end. For a field NAME,
// 3 and 5 give "NAME[3..5]", 3 and 3 give "NAME[3]", 0 and 5 give "NAME[..5]", and 3 and 0 give
// "NAME[3..]". SetFieldName parses the same notation, so Assign can pass the text on.
QString TQvReportField::FieldName() const
{
    const int a = m_fieldCutFrom;
    const int b = m_fieldCutTo;
    if (a == 0 && b == 0)
        return m_fieldName;
    if (a == b)
        return m_fieldName + Format(QStringLiteral("[%d]"), {a});
    if (a == 0)
        return m_fieldName + Format(QStringLiteral("[..%d]"), {b});
    if (b == 0)
        return m_fieldName + Format(QStringLiteral("[%d..]"), {a});
    return m_fieldName + Format(QStringLiteral("[%d..%d]"), {a, b});
}

void TQvReportField::SetFieldName(const QString &value)
{
    // Compares the whole notation, so a change of the range alone also counts as a change.
    if (FieldName() == value)
        return;
    if (OwnerReport())
        OwnerReport()->MarkModified();
    m_fieldName = StripBracketPart(value);
    // The position belongs to the old name. Until the next Prepare the field has no column, and
    // the value methods read nothing from the cache for it.
    m_fieldIndex = -1;
    m_metaInfoFieldKnown = false;
    int a = 0, b = 0;
    if (!ParseBracketRange(BracketPart(value), a, b))
        a = b = 0;
    m_fieldCutFrom = a;
    m_fieldCutTo = b;
    Invalidate();
}

// A dot before any bracket names another dataset, as in "Orders.No". Dots inside a range such as
// "[1..3]" do not count.
bool TQvReportField::ForeignField() const
{
    return m_fieldName.section(QLatin1Char('['), 0, 0).contains(QLatin1Char('.'));
}

void TQvReportField::SetCaption(const QString &value)
{
    if (!ChangeProperty(m_caption, value, false))
        return;
    m_captionFmtType = 257;
    Invalidate();
}

void TQvReportField::SetUseNextRecord(bool value)
{
    ChangeProperty(m_useNextRecord, value, false);
}

// The result is kept, including a null one: the flag tells "searched and not found" from "not
// searched yet". The search runs again when the band hands out a different metadata object,
// because the kept pointer came from the old one.
TMetaInfoField *TQvReportField::MetaInfoField()
{
    auto *band = qobject_cast<TQvReportDetailBand *>(OwnerDetailBand());
    const TMetaInfo *info = band ? band->MetaInfo() : nullptr;
    if (!m_metaInfoFieldKnown || info != m_metaInfoSource) {
        m_metaInfoField = info ? info->FindField(m_fieldName) : nullptr;
        m_metaInfoSource = info;
        m_metaInfoFieldKnown = true;
    }
    return m_metaInfoField;
}

// Looks the column up by name once, so that rows can be read by position while printing. It must
// run again after the field name or the band's dataset changes.
void TQvReportField::Prepare()
{
    m_fieldIndex = -1;
    m_metaInfoFieldKnown = false;
    TQvReportListItem *band = OwnerDetailBand();
    if (TDataSet *ds = band ? band->DataSet() : nullptr) {
        if (TField *f = ds->FindField(m_fieldName))
            m_fieldIndex = f->Index();
    }
    TQvReportElement::Prepare();
}

TDataSetCache *TQvReportField::Cache() const
{
    TQvReportListItem *band = OwnerDetailBand();
    return band ? band->DataCache() : nullptr;
}

// Picks the row to print, or null when there is none. UseNextRecord takes effect only while the
// report is changing groups, so that a field can show the group that is about to begin.
TDataSetCacheItem *TQvReportField::Row() const
{
    TDataSetCache *cache = Cache();
    if (!cache)
        return nullptr;
    const TQvReportBase *report = OwnerReport();
    if (m_useNextRecord && report && report->GroupChanging) {
        const int next = cache->CurrentRowIndex() + 1;
        // Past the last row there is nothing to show: with 10 rows and current row 9, next is 10
        // and the result is null. A current index of -1 gives 0, which is refused as well.
        return next >= 1 && next < cache->Count() ? cache->GetItems(next) : nullptr;
    }
    return cache->CurrentRow();
}

QString TQvReportField::Cut(QString text) const
{
    if (m_fieldCutFrom != 0 || m_fieldCutTo != 0)
        CopyPart(text, m_fieldCutFrom, m_fieldCutTo);
    return text;
}

int TQvReportField::CaptionFmtType()
{
    if (m_captionFmtType == 257)
        m_captionFmtType = FormatVarType(m_caption);
    return m_captionFmtType;
}

// The placeholder shown in the designer. With the caption "No: " and the field "Orders.Id" whose
// display label is "Number", it reads "No: [Orders].[Number]". If the dataset or field is not
// found, the typed name stays.
QString TQvReportField::DesignText() const
{
    if (ForeignField()) {
        // the dataset the field comes from and the field's caption, not the band's dataset
        const qsizetype dot = m_fieldName.indexOf(QLatin1Char('.'));
        const QString dataSetName = m_fieldName.left(dot);
        QString fieldText = m_fieldName.mid(dot + 1);
        const TQvReportBase *report = OwnerReport();
        if (TDataSet *ds =
                report && report->DataSets ? report->DataSets->Find(dataSetName) : nullptr) {
            if (const TField *f = ds->FindField(fieldText))
                fieldText = f->DisplayLabel();
        }
        return m_caption + QLatin1Char('[') + dataSetName + QLatin1String("].[") + fieldText +
               QLatin1Char(']');
    }
    TQvReportListItem *band = OwnerDetailBand();
    if (TDataSet *ds = band ? band->DataSet() : nullptr) {
        const TQvReportBase *report = OwnerReport();
        QString name = report && report->DataSets ? report->DataSets->NameOf(ds) : QString();
        if (name.isEmpty())
            name = ds->Name();
        return m_caption + QLatin1Char('[') + name + QLatin1String("].[") + m_fieldName +
               QLatin1Char(']');
    }
    return m_caption + QLatin1Char('[') + m_fieldName + QLatin1Char(']');
}

// Reads a field of a dataset other than the band's. An unknown dataset gives an empty text.
QString TQvReportField::ForeignValue(TDataSetCacheItem *row)
{
    TQvReportBase *report = OwnerReport();
    const qsizetype dot = m_fieldName.indexOf(QLatin1Char('.'));
    TDataSet *ds =
        report && report->DataSets ? report->DataSets->Find(m_fieldName.left(dot)) : nullptr;
    if (!ds)
        return QString();
    const QString fieldPart = m_fieldName.mid(dot + 1);
    // The handler runs before the field is read, so a record it selects in the dataset for this
    // row is the one printed. The row may be null.
    if (report->OnGetForeignDataSetField)
        report->OnGetForeignDataSetField(this, row, ds, fieldPart);
    // printed as the host shows it (display format, OnGetText), as a column of the band is
    TField &f = ds->FieldByName(fieldPart);
    return f.IsNull() ? QString() : f.DisplayText();
}

// The value without caption formatting. The caption is only the fallback for a field with no
// column or no current row. The cut range applies here to the unformatted text.
QString TQvReportField::Value()
{
    const bool designing = OwnerReport() && OwnerReport()->Designing;
    QString text = m_caption;
    if (designing) {
        text = DesignText();
    } else if (ForeignField()) {
        text = Cut(ForeignValue(Row()));
    } else if (m_fieldIndex != -1) {
        if (TDataSetCacheItem *row = Row()) {
            try {
                text = Cut(row->GetAsString(m_fieldIndex));
            } catch (const Exception &e) {
                // A failed read prints its message in place of the value, so the report goes on.
                text = e.Message();
            }
        }
    }
    return ReportValue(text);
}

// Builds the printed text in a fixed order: format by metadata if there is any, cut, then add the
// caption. The cut range therefore counts in the formatted text, unlike in Value.
QString TQvReportField::ValueFmt()
{
    QString text;
    if (OwnerReport() && OwnerReport()->Designing) {
        text = DesignText();
    } else {
        try {
            QString raw;
            if (ForeignField()) {
                raw = ForeignValue(Row());
            } else if (m_fieldIndex != -1) {
                if (TDataSetCacheItem *row = Row()) {
                    if (TMetaInfoField *meta = MetaInfoField())
                        raw = meta->FormatValue(row->Data.value(m_fieldIndex));
                    else
                        raw = row->GetAsString(m_fieldIndex);
                }
            }
            raw = Cut(raw);
            const int kind = CaptionFmtType();
            // A caption holding a format is applied to the value. A plain one is put in front:
            // "No. " and "17" give "No. 17".
            text = kind == fvkNone ? m_caption + raw : FormatVariant(m_caption, raw, kind);
        } catch (const Exception &e) {
            text = e.Message();
        }
    }
    return ReportValue(text);
}

// --- TQvReportSum --------------------------------------------------------------------------

TQvReportSum::TQvReportSum(TQvReportList *ownerList) : TQvReportField(ownerList)
{
    SetAlignmentH(taRightJustify);
    TPropertyList &p = PropertyList();
    p.AddItem(QStringLiteral("RunningSum"), QStringLiteral("Mitlaufend"), dfBoolean);
    p.AddItem(QStringLiteral("SumType"), QStringLiteral("Feldtyp"), dfOrderProp);
    p.AddItem(QStringLiteral("Filter"), QStringLiteral("Filter"), dfString);
}

TQvReportSum::~TQvReportSum() = default;

// The filter evaluator is not copied. RowPassesFilter creates one for each element when it is
// first needed.
void TQvReportSum::Assign(const TQvReportListItem &source)
{
    TQvReportField::Assign(source);
    if (const auto *s = qobject_cast<const TQvReportSum *>(&source)) {
        m_formatStr = s->m_formatStr;
        m_runningSum = s->m_runningSum;
        m_sumType = s->m_sumType;
        m_filter = s->m_filter;
    }
}

void TQvReportSum::SetFilter(const QString &value)
{
    // Trimming makes a filter of blanks equal to no filter, which lets every row pass.
    const QString v = Trim(value);
    if (v == m_filter)
        return;
    if (OwnerReport())
        OwnerReport()->MarkModified();
    m_filter = v;
    Invalidate();
}

void TQvReportSum::SetRunningSum(bool value)
{
    ChangeProperty(m_runningSum, value, false);
}

void TQvReportSum::SetSumType(int value)
{
    ChangeProperty(m_sumType, value);
}

void TQvReportSum::Prepare()
{
    TraceMsg(tkOther, 0, QStringLiteral("TQvReportSum.Prepare() called"));
    // A new run starts totalling at the first cache row again.
    m_lastCacheIndex = 0;
    TQvReportField::Prepare();
}

// Evaluates the filter for one cache row. The variables are filled anew for each row, before the
// evaluation. The evaluator is kept between rows, and the expression is set only when it has
// changed.
bool TQvReportSum::RowPassesFilter(int row)
{
    if ((OwnerReport() && OwnerReport()->Designing) || m_filter.isEmpty())
        return true;
    if (!m_filterEval)
        m_filterEval = std::make_unique<TEvaluate>();
    if (TQvReportListItem *band = OwnerDetailBand())
        band->FillVariablenList(m_filterEval->VariablenList(), row);
    if (m_filterEval->Expression() != m_filter)
        m_filterEval->SetExpression(m_filter);
    return m_filterEval->ResultBoolean();
}

// Totals the rows this element stands for. Returns false only without a detail band, and the
// callers then print the field name in brackets. Without a cache the total stays zero or empty and
// the result is true.
bool TQvReportSum::Accumulate(Total &total)
{
    TQvReportListItem *detail = OwnerDetailBand();
    if (!detail)
        return false;
    TDataSetCache *cache = detail->DataCache();
    if (!cache)
        return true;
    const int current = cache->CurrentRowIndex();
    // By default the range runs from the first row not yet totalled to the current one: a start of
    // 4 and current row 7 add rows 4 to 7. A running sum starts at row 0 instead. In a band that
    // knows its group's last row, the range looks ahead from the current row to that row.
    int first = m_lastCacheIndex;
    int last = current;
    int groupLast = 0;
    if (m_runningSum) {
        first = 0;
    } else if (TQvReportListItem *band = OwnerBand(); band && band->GroupLastRow(groupLast)) {
        first = current;
        last = groupLast;
    }
    // Keeps the range inside the cache. With an empty cache last becomes -1 and the loop does not
    // run.
    last = std::min(last, cache->Count() - 1);
    first = std::max(first, 0);
    // For a text sum the caption is the separator between the parts.
    const QString separator = Caption().isEmpty() ? QStringLiteral(" \u2022 ") : Caption();
    int count = 0;
    for (int row = first; row <= last; ++row) {
        if (!RowPassesFilter(row))
            continue;
        switch (m_sumType) {
        case stCount:
            // Counts the rows that pass the filter, whatever the field holds and even if it has no
            // column.
            ++count;
            break;
        case stTextSum:
            if (FieldIndex() != -1) {
                const QString t = Trim(cache->GetAsString(row, FieldIndex()));
                // Blank values are skipped so that no separators double up: "A", "" and "B" give
                // one separator between A and B.
                if (!t.isEmpty())
                    total.Text += (total.Text.isEmpty() ? QString() : separator) + t;
            }
            break;
        default:
            if (FieldIndex() != -1)
                total.Sum += ParseFloatOrZero(cache->GetAsString(row, FieldIndex()));
            break;
        }
    }
    if (m_sumType == stCount)
        total.Sum = count;
    return true;
}

QString TQvReportSum::DesignValue() const
{
    static const char *const names[] = {"Summe(", "Anzahl(", "TextSum("};
    // A type outside the table is shown as the first name, in line with Accumulate, which adds up
    // numbers for types other than count and text.
    const int t = m_sumType >= 0 && m_sumType <= 2 ? m_sumType : 0;
    return QLatin1String(names[t]) + FieldName() + QLatin1Char(')');
}

// The total without display formatting, which the spreadsheet transfer can parse back into a
// number.
QString TQvReportSum::Value()
{
    QString text;
    Total total;
    if (OwnerReport() && OwnerReport()->Designing)
        text = DesignValue();
    else if (!Accumulate(total))
        text = QLatin1Char('[') + FieldName() + QLatin1Char(']');
    else
        text = m_sumType == stTextSum ? total.Text : FloatToStr(total.Sum);
    return ReportValue(text);
}

QString TQvReportSum::ValueFmt()
{
    QString text;
    Total total;
    if (OwnerReport() && OwnerReport()->Designing) {
        text = DesignValue();
    } else if (!Accumulate(total)) {
        text = QLatin1Char('[') + FieldName() + QLatin1Char(']');
    } else {
        // The band cannot be null here, because Accumulate has returned true.
        TDataSet *ds = OwnerDetailBand()->DataSet();
        if (m_sumType == stTextSum)
            text = total.Text;
        else if (TMetaInfoField *meta = MetaInfoField())
            text = meta->FormatValue(total.Sum);
        else if (FieldIndex() != -1 && ds && FieldIndex() < ds->FieldCount() &&
                 IsNumericFieldType(ds->Fields(FieldIndex()).DataType()))
            text = FormatFloat(ds->Fields(FieldIndex()).DisplayFormat(), total.Sum);
        else
            text = Format(QStringLiteral("%.2n"), {total.Sum});
        // A format in the caption replaces the text built above and is applied to the bare total.
        // A caption without a format is not put in front of the total, unlike in a plain field.
        const int kind = CaptionFmtType();
        if (kind != fvkNone)
            text = m_sumType == stTextSum ? FormatVariant(Caption(), total.Text, kind)
                                          : FormatVariant(Caption(), total.Sum, kind);
    }
    return ReportValue(text);
}

// Sets where the next total begins. In group or page footers the current row has already been
// totalled, so after row 7 the next range starts at 8. In other bands it starts at the current row
// itself.
void TQvReportSum::Cleanup()
{
    TDataSetCache *cache = Cache();
    if (!cache)
        return;
    const bool footers =
        OwnerReport() && (OwnerReport()->PaintState & (psGroupFooters | psPageFooters)) != 0;
    m_lastCacheIndex = cache->CurrentRowIndex() + (footers ? 1 : 0);
}

// Saves the start row so that a pass can be repeated from the same point. RestorePassState must
// take the values in the order they were pushed, and each sum uses exactly one entry.
void TQvReportSum::SavePassState(std::vector<int> &state) const
{
    state.push_back(m_lastCacheIndex);
}

void TQvReportSum::RestorePassState(const std::vector<int> &state, size_t &pos)
{
    // With no entry left, the start row stays as it is.
    if (pos < state.size())
        m_lastCacheIndex = state[pos++];
}

TQvCoordListItem *TQvReportSum::RememberCoordinates(const QRect &screenRect)
{
    TQvCoordListItem *entry = TQvReportField::RememberCoordinates(screenRect);
    if (!entry)
        return nullptr;
    TDataSetCache *cache = Cache();
    entry->RecNoRangeFrom = m_runningSum ? 0 : m_lastCacheIndex;
    entry->RecNoRangeTo = cache ? cache->CurrentRowIndex() - 1 : -1;
    return entry;
}

// --- TQvReportBarcode ----------------------------------------------------------------------

TQvReportBarcode::TQvReportBarcode(TQvReportList *ownerList) : TQvReportField(ownerList)
{
    TPropertyList &p = PropertyList();
    p.AddItem(QStringLiteral("BarCodeType"), QStringLiteral("Barcode Typ"), dfOrderProp);
    p.AddItem(QStringLiteral("ShowCaption"), QStringLiteral("Text sichtbar"), dfBoolean);
    UpdatePropertyList();
}

// The bar settings are offered only for a label printer. Removing them first lets this run
// repeatedly without double entries and follows a change of the printer type.
void TQvReportBarcode::UpdatePropertyList()
{
    TPropertyList &p = PropertyList();
    const bool labelPrinter = OwnerReport() && OwnerReport()->LabelPrinterType;
    p.RemoveItem(QStringLiteral("BarCodeBarWidth"));
    p.RemoveItem(QStringLiteral("BarCodeBarRatio"));
    if (labelPrinter) {
        p.AddItem(QStringLiteral("BarCodeBarWidth"), QStringLiteral("Barcode Bar [px]"),
                  dfOrderProp);
        p.AddItem(QStringLiteral("BarCodeBarRatio"), QStringLiteral("Barcode Ratio"), dfOrderProp);
    }
}

void TQvReportBarcode::Assign(const TQvReportListItem &source)
{
    TQvReportField::Assign(source);
    if (const auto *b = qobject_cast<const TQvReportBarcode *>(&source)) {
        m_barCodeType = b->m_barCodeType;
        m_showCaption = b->m_showCaption;
    }
}

namespace QvReportFieldsDetail {
// Marks the report as modified only when the value really changes. It does not ask for a repaint.
static void SetMarked(TQvReportBase *report, int &field, int value)
{
    if (field == value)
        return;
    if (report)
        report->MarkModified();
    field = value;
}
} // namespace QvReportFieldsDetail

void TQvReportBarcode::SetBarCodeType(int value)
{
    QvReportFieldsDetail::SetMarked(OwnerReport(), m_barCodeType, value);
}

void TQvReportBarcode::SetShowCaption(bool value)
{
    ChangeProperty(m_showCaption, value, false);
}

void TQvReportBarcode::SetBarCodeBarWidth(int value)
{
    QvReportFieldsDetail::SetMarked(OwnerReport(), m_barCodeBarWidth, value);
}

void TQvReportBarcode::SetBarCodeBarRatio(int value)
{
    QvReportFieldsDetail::SetMarked(OwnerReport(), m_barCodeBarRatio, value);
}

// When printer commands are produced, the inherited painting still runs, but as for an invisible
// element.
void TQvReportBarcode::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    const bool labelOutput = OwnerReport() && OwnerReport()->PrintResultStr;
    TQvReportField::Paint(canvas, x0, y0, page, pVisible && !labelOutput);
}

// --- spreadsheet cells ---------------------------------------------------------------------

TExcelCellValue ExcelCellValue(int fieldType, const QString &text)
{
    // For blank text the value stays invalid, which tells ExcelWriteCell to leave the cell alone.
    TExcelCellValue cell;
    if (Trim(text).isEmpty())
        return cell;
    const TFormatSettings &fs = FormatSettings();
    switch (fieldType) {
    case 2:
    case 3:
    case 4:
    case 14:
        cell.Value = ParseIntOrZero(text);
        break;
    case 6:
    case 7:
        cell.Value = ParseFloatOrZero(text);
        // Built with the local separators. ExcelWriteCell converts the pattern to the neutral form
        // before using it.
        cell.NumberFormat = QStringLiteral("#") + fs.ThousandSeparator + QStringLiteral("##0") +
                            fs.DecimalSeparator + QStringLiteral("00");
        break;
    case 38: {
        const qint64 n = ParseIntOrZero(text);
        // Moves the digits in front of the last eight to the end: 512345678 becomes 123456785,
        // which the format shows as 12345678.5. The dot is a literal character, not a decimal
        // point.
        cell.Value = (n % 100000000) * 10 + n / 100000000;
        cell.NumberFormat = QStringLiteral("#######0\\.0");
        break;
    }
    case 39: {
        const qint64 n = ParseIntOrZero(text);
        // Moves the last two digits to the front: 123456 becomes 561234, shown as 56.1234.
        cell.Value = (n % 100) * 10000 + n / 100;
        cell.NumberFormat = QStringLiteral("00\\.0000");
        break;
    }
    case 40: {
        const qint64 n = ParseIntOrZero(text);
        cell.Value = FormatDateTime(fs.ShortDateFormat, IntDateToDate(int(n)));
        // Uses the German letters for year and day: "dd.mm.yyyy" becomes "TT.MM.JJJJ".
        cell.NumberFormat = fs.ShortDateFormat.toUpper()
                                .replace(QLatin1Char('Y'), QLatin1Char('J'))
                                .replace(QLatin1Char('D'), QLatin1Char('T'));
        break;
    }
    default: {
        QString t = text;
        // The quote keeps a text such as "=A1" from being taken as a formula.
        if (t.startsWith(QLatin1Char('=')))
            t.prepend(QLatin1Char('\''));
        cell.Value = TrimTrailing(RemoveStr(t, QStringLiteral("\r")));
        break;
    }
    }
    return cell;
}

void ExcelWriteCell(TWorksheet &sheet, int row, int col, int fieldType, const QString &text)
{
    const TExcelCellValue cell = ExcelCellValue(fieldType, text);
    // A blank value leaves what ExcelTransfer has already put into the cell.
    if (!cell.Value.isValid())
        return;
    try {
        const TFormatSettings &fs = FormatSettings();
        TCellFormat format;
        if (fieldType == ftIntDate) {
            // The spreadsheet reads the date text as a date.
            const int n = int(ParseIntOrZero(text));
            sheet.SetDate(row, col, IntDateToDate(n),
                          NeutralDateFormat(cell.NumberFormat, fs.DateSeparator, fs.TimeSeparator));
            return;
        }
        if (cell.Value.typeId() == QMetaType::QString) {
            // The workbook keeps a text as text: no quote before "=".
            QString t = cell.Value.toString();
            // Takes away only the quote that ExcelCellValue added. A quote that the data itself
            // starts with is kept, since such a text does not begin with "=".
            if (text.startsWith(QLatin1Char('=')) && t.startsWith(QLatin1Char('\'')))
                t.remove(0, 1);
            sheet.SetText(row, col, t);
        } else
            sheet.SetNumber(row, col, cell.Value.toDouble());
        if (!cell.NumberFormat.isEmpty()) {
            format.NumberFormat =
                NeutralNumberFormat(cell.NumberFormat, fs.DecimalSeparator, fs.ThousandSeparator);
            sheet.FormatRange(row, col, row, col, format);
        }
    } catch (const Exception &e) {
        // A cell that fails is traced, and the transfer goes on with the next one.
        TraceMsg(tkError, 0, QStringLiteral("ExcelWriteCell: ") + e.Message());
    }
}

int TQvReportField::ExcelFieldType()
{
    // The type used when neither metadata nor a dataset column is found. ExcelCellValue has no
    // case for it, so the value is written as text.
    int type = 37;
    if (TMetaInfoField *meta = MetaInfoField())
        return meta->FieldType();
    auto *band = qobject_cast<TQvReportDetailBand *>(OwnerDetailBand());
    TDataSet *ds = band ? band->DataSet() : nullptr;
    if (ds && FieldIndex() >= 0 && FieldIndex() < ds->FieldCount())
        type = int(ds->Fields(FieldIndex()).DataType());
    return type;
}

void TQvReportField::OLEtoExcel(TWorksheet &sheet, int &row)
{
    // The order matters: this writes the printed text and the cell format, and the typed value
    // then replaces the text. The other way round, numbers would end up as text. Cleanup comes
    // last because a sum moves its start row there, and Value would then total the wrong rows.
    ExcelTransfer(sheet, row);
    ExcelWriteCell(sheet, row, Index(), ExcelFieldType(), Value());
    Cleanup();
}

// Links each class name to a function that creates the element for a list. A further field class
// needs its own entry to be created by name.
void RegisterReportFieldClasses()
{
    RegisterReportItemClass(QStringLiteral("TQvReportField"), [](TQvReportList *list) {
        return std::make_unique<TQvReportField>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportBarcode"), [](TQvReportList *list) {
        return std::make_unique<TQvReportBarcode>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportSum"), [](TQvReportList *list) {
        return std::make_unique<TQvReportSum>(list);
    });
}
