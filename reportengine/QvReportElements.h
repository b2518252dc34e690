#pragma once

// The elements printed inside a band that show text: the element base with alignment,
// rotation, rich text and "print only when changed", the fixed label and the label of
// report data (page number, page count, date and time, title, variables ...).
//
// An element's rectangle is relative to its band. Painting goes to the canvas, or, when the
// report produces label-printer commands, to one "A" command line per element.

#include "reportengine/QvReportListItem.h"

#include <QtCore/QString>

class QTextDocument;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TSystemDataType {
    sdPageNo,
    sdNumPages,
    sdDateTime,
    sdTitle,
    sdSubtitle,
    sdUser,
    sdVersion,
    sdFilename,
    sdRecNo,
    sdVariable,
};

// The font of a label-printer text command for a point size at the printer's resolution
// (300 dpi, else 203 dpi): "height,width-multiplier,height-multiplier".
QString GetZebraFontParams(int pointSize, int dpi);

class TQvReportElement : public TQvReportListItem
{
    Q_OBJECT
    Q_PROPERTY(int AlignmentH READ AlignmentH WRITE SetAlignmentH)
    Q_PROPERTY(int AlignmentV READ AlignmentV WRITE SetAlignmentV)
    Q_PROPERTY(bool PaintIfChanged READ PaintIfChanged WRITE SetPaintIfChanged)
    Q_PROPERTY(bool RichText READ RichText WRITE SetRichText)
    Q_PROPERTY(int TextAngle READ TextAngle WRITE SetTextAngle)

public:
    explicit TQvReportElement(TQvReportList *ownerList);
    ~TQvReportElement() override;

    void Assign(const TQvReportListItem &source) override;

    // The band the element lies in (null for a free element).
    TQvReportListItem *OwnerBand() const;
    // While the report is loading, Top and Left are stored as they come.
    bool Loading = false;

    void SetTop(double value) override;
    void SetLeft(double value) override;
    double Right() const { return m_drawRect.Right; }
    double Bottom() const { return m_drawRect.Bottom; }

    int AlignmentH() const { return m_alignmentH; }
    void SetAlignmentH(int value);
    int AlignmentV() const { return m_alignmentV; }
    void SetAlignmentV(int value);
    bool PaintIfChanged() const { return m_paintIfChanged; }
    void SetPaintIfChanged(bool value) { m_paintIfChanged = value; }
    bool RichText() const { return m_richText; }
    void SetRichText(bool value);
    // 0, 90, 180 or 270 degrees counter-clockwise; always 0 with rich text.
    int TextAngle() const { return m_textAngle; }
    void SetTextAngle(int value);

    // The raw text and the text as printed (both pass the report's OnGetValue).
    virtual QString Value() = 0;
    virtual QString ValueFmt() { return Value(); }

    QRect ScreenRect() const override;
    double RealHeight() const override;
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    void Prepare() override;
    // The printed text into the cell (row, the element's index in its band) with the
    // element's font, background and frame.
    void OLEtoExcel(TWorksheet &sheet, int &row) override;

    // The DrawTextInRect flags of the alignment.
    int AlignmentFlags(bool withVertical) const;
    // The flags a plain text is painted with: with AutoHeight or multi-line every line from
    // the top (the horizontal alignment only), else the whole alignment. AutoHeight measures
    // with them, so that the height it gives holds every painted line.
    int PaintFlags() const;

protected:
    // The printed text and the cell format of the spreadsheet transfer.
    void ExcelTransfer(TWorksheet &sheet, int row);
    // The text after the report's OnGetValue.
    QString ReportValue(QString text);
    // Paints text (the value as printed) into the element's place.
    void PaintText(QPainter &canvas, double x0, double y0, const QString &text);
    // Appends the label-printer command of text in rectangle t (logical units).
    void AppendLabelPrinterText(const QRect &t, const QString &text);

private:
    QTextDocument &RichEdit() const;

    int m_alignmentH = taLeftJustify;
    int m_alignmentV = tljTop;
    bool m_paintIfChanged = false;
    QString m_lastPaintedValue;
    int m_lastPaintedPage = -1;
    bool m_richText = false;
    int m_textAngle = 0;
    mutable std::unique_ptr<QTextDocument> m_richEdit;
    mutable TQFontMemo m_qfont; // the QFont of the font painted or measured last
};

class TQvReportLabel : public TQvReportElement
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TQvReportLabel(TQvReportList *ownerList);

    void Assign(const TQvReportListItem &source) override;
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    QString Value() override;
    void UpdatePropertyList() override;

private:
    QString m_caption;
};

class TQvReportSystemDataLabel : public TQvReportElement
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int SystemDataType READ SystemDataType WRITE SetSystemDataType)
    Q_PROPERTY(QString VariableName READ VariableName WRITE SetVariableName)

public:
    explicit TQvReportSystemDataLabel(TQvReportList *ownerList);

    void Assign(const TQvReportListItem &source) override;
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    int SystemDataType() const { return m_systemDataType; }
    void SetSystemDataType(int value);
    const QString &VariableName() const { return m_variableName; }
    void SetVariableName(const QString &value) { m_variableName = value; }
    // Raises EConvertError when a page caption holds an invalid format.
    QString Value() override;
    void UpdatePropertyList() override;
    // After reading from a file: the caption's format kind is computed again.
    void ForgetCaptionFormat() { m_captionFmtType = 257; }

private:
    QString m_caption;
    int m_systemDataType = sdPageNo;
    QString m_variableName;
    int m_captionFmtType = 257;
};

// Registers the element classes of this unit by name.
void RegisterReportElementClasses();
