#pragma once

// The elements that print data of the report's detail rows: a column of the current row
// (cut to a range of characters, formatted by a caption), the sum, count or joined texts
// of a column over a range of rows, and the barcode (a data field with bar-code settings
// that is printed as text).
//
// Rows come from the data cache of the element's detail band. A field name "Kunden.Ort"
// reads the field Ort of the dataset the report's host registered as "Kunden".

#include "reportengine/QvReportElements.h"

#include <QtCore/QVariant>

#include <functional>
#include <memory>

class TDataSet;
class TMetaInfo;
class TMetaInfoField;
class TDataSetCacheItem;
class TEvaluate;

enum TSumType { stSum, stCount, stTextSum };

class TQvReportField : public TQvReportElement
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool UseNextRecord READ UseNextRecord WRITE SetUseNextRecord)

public:
    // Raises Exception "The report has no detail band." for a report without one (unless
    // it is loading).
    explicit TQvReportField(TQvReportList *ownerList);
    ~TQvReportField() override;

    void Assign(const TQvReportListItem &source) override;

    // The plain name with its cut: "Name[2..4]", "Name[..3]", "Name[5..]", "Name[3]".
    QString FieldName() const;
    void SetFieldName(const QString &value);
    const QString &PlainFieldName() const { return m_fieldName; }
    int FieldCutFrom() const { return m_fieldCutFrom; }
    int FieldCutTo() const { return m_fieldCutTo; }
    // "Dataset.Field": the part before the first "[" holds a point.
    bool ForeignField() const;
    int FieldIndex() const { return m_fieldIndex; }
    // The field's entry in the detail band's meta information (null when none); looked up
    // once per pass and again after FieldName changes.
    TMetaInfoField *MetaInfoField();

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    bool UseNextRecord() const { return m_useNextRecord; }
    void SetUseNextRecord(bool value);

    QString Value() override;
    QString ValueFmt() override;
    void Prepare() override;
    // After reading from a file: the caption's format kind is computed again.
    void ForgetCaptionFormat() { m_captionFmtType = 257; }
    // The element's transfer, then the raw value typed after the field (the
    // meta-information field's type, else the dataset field's).
    void OLEtoExcel(TWorksheet &sheet, int &row) override;
    // The type number of the field for the spreadsheet (37 when unknown).
    int ExcelFieldType();

    // The row the element reads: the detail band's current row, or the next one while a
    // group change is painted and UseNextRecord is set; null when there is none.
    TDataSetCacheItem *Row() const;
    TDataSetCache *Cache() const;
    // The value of a foreign field for that row (empty when its dataset is missing).
    QString ForeignValue(TDataSetCacheItem *row);

protected:
    // Caption + "[dataset].[field]" (design mode).
    QString DesignText() const;
    QString Cut(QString text) const;
    int CaptionFmtType();

private:
    QString m_fieldName;
    int m_fieldCutFrom = 0;
    int m_fieldCutTo = 0;
    int m_fieldIndex = -1;
    TMetaInfoField *m_metaInfoField = nullptr;
    const TMetaInfo *m_metaInfoSource = nullptr; // what m_metaInfoField was found in
    bool m_metaInfoFieldKnown = false;
    bool m_useNextRecord = false;
    QString m_caption;
    int m_captionFmtType = 257;
};

class TQvReportSum : public TQvReportField
{
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString FormatStr READ FormatStr WRITE SetFormatStr)
    Q_PROPERTY(bool RunningSum READ RunningSum WRITE SetRunningSum)
    Q_PROPERTY(int SumType READ SumType WRITE SetSumType)

public:
    explicit TQvReportSum(TQvReportList *ownerList);
    ~TQvReportSum() override;

    void Assign(const TQvReportListItem &source) override;

    const QString &Filter() const { return m_filter; }
    // Stored trimmed.
    void SetFilter(const QString &value);
    const QString &FormatStr() const { return m_formatStr; }
    void SetFormatStr(const QString &value) { m_formatStr = value; }
    bool RunningSum() const { return m_runningSum; }
    void SetRunningSum(bool value);
    int SumType() const { return m_sumType; }
    void SetSumType(int value);
    // The first row of the next range.
    int LastCacheIndex() const { return m_lastCacheIndex; }

    QString Value() override;
    QString ValueFmt() override;
    void Prepare() override;
    void Cleanup() override;
    TQvCoordListItem *RememberCoordinates(const QRect &screenRect) override;
    void SavePassState(std::vector<int> &state) const override;
    void RestorePassState(const std::vector<int> &state, size_t &pos) override;

    // True in design mode or without a filter; else the filter's value for that row.
    bool RowPassesFilter(int row);

private:
    struct Total
    {
        double Sum = 0;
        QString Text;
    };
    // Sums the rows of the current range; false without a detail band.
    bool Accumulate(Total &total);
    QString DesignValue() const;

    QString m_formatStr;
    bool m_runningSum = false;
    int m_sumType = stSum;
    QString m_filter;
    std::unique_ptr<TEvaluate> m_filterEval;
    int m_lastCacheIndex = 0;
};

// Printed as its text on screen, printers and metafiles; left out of label-printer output.
class TQvReportBarcode : public TQvReportField
{
    Q_OBJECT
    Q_PROPERTY(int BarCodeType READ BarCodeType WRITE SetBarCodeType)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(int BarCodeBarWidth READ BarCodeBarWidth WRITE SetBarCodeBarWidth)
    Q_PROPERTY(int BarCodeBarRatio READ BarCodeBarRatio WRITE SetBarCodeBarRatio)

public:
    explicit TQvReportBarcode(TQvReportList *ownerList);

    void Assign(const TQvReportListItem &source) override;
    // 0 "Code39", 1 "Code128B".
    int BarCodeType() const { return m_barCodeType; }
    void SetBarCodeType(int value);
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool value);
    // 0 automatic, 1 to 6 dots.
    int BarCodeBarWidth() const { return m_barCodeBarWidth; }
    void SetBarCodeBarWidth(int value);
    // 0 automatic, 2 "1:2", 3 "1:3".
    int BarCodeBarRatio() const { return m_barCodeBarRatio; }
    void SetBarCodeBarRatio(int value);

    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    void UpdatePropertyList() override;

private:
    int m_barCodeType = 0;
    bool m_showCaption = true;
    int m_barCodeBarWidth = 0;
    int m_barCodeBarRatio = 0;
};

// A cell of the spreadsheet transfer: the typed value and its number format.
struct TExcelCellValue
{
    QVariant Value; // invalid: nothing is written
    QString NumberFormat;
};
// Field types 2, 3, 4, 14 as integers; 6, 7 as numbers with two decimals; 38 account
// numbers (the leading digit of nine moves behind the others), 39 periods yyyymm as
// mmyyyy, 40 dates yyyymmdd as the short date; any other type as text ("=" quoted,
// carriage returns and trailing control characters removed).
TExcelCellValue ExcelCellValue(int fieldType, const QString &text);
// Writes the typed value of text into the cell (row, col); nothing for a blank text. A
// cell the sheet refuses keeps what it held.
void ExcelWriteCell(TWorksheet &sheet, int row, int col, int fieldType, const QString &text);

void RegisterReportFieldClasses();
