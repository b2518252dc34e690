/*
 * Produces the text of report elements and puts it on the canvas, into a label printer's command
 * string or into a worksheet cell. The two label classes build their text in Value, where the
 * report's OnGetValue hook may replace it; painting, measuring and sheet export take theirs from
 * ValueFmt. Positions are millimetres relative to the owning band, and drawing rectangles hold
 * hundredths of a millimetre. RealHeight and PaintText share the element's font cache, its rich
 * text document and the report's measuring canvas, so the order of their steps matters. Prepare
 * resets the memory that PaintIfChanged relies on, and Paint and OLEtoExcel both end in Cleanup.
 */
#include "reportengine/QvReportElements.h"

#include "foundation/UtStrin.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "reportengine/uOLEtoExcelSupport.h"
#include "reportengine/uRTF.h"
#include "reportengine/uShapedText.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include <algorithm>

namespace QvReportElementsDetail {

// Rich text holding only "NULL" or "NUL" (any case) is empty.
static QString WithoutNullText(const QString &text)
{
    // The whole text has to match: "null" becomes empty, while "NULL " with a trailing space is
    // kept.
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("NUL"), Qt::CaseInsensitive) == 0)
        return QString();
    return text;
}

} // namespace QvReportElementsDetail

// Picks the three comma-separated font values of the label printer's text command by point size.
// Only 300 dpi has its own table; every other resolution uses the second one. Size 10 gives
// "4,1,1" at 300 dpi but "3,1,1" otherwise. Sizes below 1 match no range and end in the last
// return, just like very large ones.
QString GetZebraFontParams(int pointSize, int dpi)
{
    const char *small = "1,1,1";
    const int s = pointSize;
    if (dpi == 300) {
        if (s >= 1 && s <= 5)
            return QString::fromLatin1(small);
        if (s == 6 || s == 7)
            return QStringLiteral("2,1,1");
        if (s == 8 || s == 9)
            return QStringLiteral("3,1,1");
        if (s == 10 || s == 11)
            return QStringLiteral("4,1,1");
        if (s >= 12 && s <= 14)
            return QStringLiteral("2,2,2");
        if (s >= 15 && s <= 18)
            return QStringLiteral("3,2,2");
        if (s == 19 || s == 20)
            return QStringLiteral("4,2,2");
        return QStringLiteral("5,1,1");
    }
    if (s >= 1 && s <= 6)
        return QString::fromLatin1(small);
    if (s == 7 || s == 8)
        return QStringLiteral("2,1,1");
    if (s == 9 || s == 10)
        return QStringLiteral("3,1,1");
    if (s >= 11 && s <= 13)
        return QStringLiteral("4,1,1");
    if (s >= 14 && s <= 19)
        return QStringLiteral("2,2,2");
    if (s >= 20 && s <= 22)
        return QStringLiteral("3,2,2");
    return QStringLiteral("5,1,1");
}

// --- TQvReportElement ----------------------------------------------------------------------

TQvReportElement::TQvReportElement(TQvReportList *ownerList) : TQvReportListItem(ownerList)
{
    // An element created without a report has no design grid and uses a step of 1.
    const double grid = OwnerReport() ? OwnerReport()->Design.Grid() : 1;
    m_drawRect = {grid, grid, 30, grid + 4};
    // A new element starts with its band's font, so it counts among the elements that follow later
    // font changes of the band.
    if (TQvReportListItem *band = OwnerBand())
        TQvReportListItem::SetFont(band->Font());
    TPropertyList &p = PropertyList();
    p.AddItem(QStringLiteral("AlignmentH"), QStringLiteral("Ausrichtung H"), dfOrderProp);
    p.AddItem(QStringLiteral("AlignmentV"), QStringLiteral("Ausrichtung V"), dfOrderProp);
    p.AddItem(QStringLiteral("AutoHeight"), QStringLiteral("Auto. Höhe"), dfBoolean);
    p.AddItem(QStringLiteral("PaintIfChanged"), QStringLiteral("Bei Änderung anzeigen"), dfBoolean);
    p.AddItem(QStringLiteral("TextAngle"), QStringLiteral("Textrichtung"), dfTextAngle);
}

// Defaulted here, where QTextDocument is a complete type, as deleting the owned document requires.
TQvReportElement::~TQvReportElement() = default;

// Null when the owning list is not an element list, so callers check the result before using the
// band.
TQvReportListItem *TQvReportElement::OwnerBand() const
{
    auto *elements = dynamic_cast<TQvReportElements *>(OwnerList());
    return elements ? elements->OwnerBand() : nullptr;
}

void TQvReportElement::Assign(const TQvReportListItem &source)
{
    TQvReportListItem::Assign(source);
    // A source of another item class passes on only what the base class copies.
    if (const auto *e = qobject_cast<const TQvReportElement *>(&source)) {
        m_alignmentH = e->m_alignmentH;
        m_alignmentV = e->m_alignmentV;
        m_richText = e->m_richText;
        m_textAngle = e->m_textAngle;
    }
}

// Moves the element and keeps its height. Outside loading the position is limited to the band: in
// a band 20 high, an element 5 high asked to go to 18 lands at 15. While loading, the value is
// stored as given, without limit, snapping or modified mark.
void TQvReportElement::SetTop(double value)
{
    // Read before Top changes, because the new bottom edge is derived from it.
    const double height = Height();
    if (!Loading) {
        value = std::max(value, 0.0);
        if (TQvReportListItem *band = OwnerBand()) {
            if (band->Height() - height <= value)
                value = band->Height() - height;
        }
        // Compared after limiting, so pushing an element further against the band's edge does not
        // mark the report as modified.
        if (value == Top())
            return;
        if (OwnerReport()) {
            OwnerReport()->MarkModified();
            if (OwnerReport()->Design.GridSnap)
                value = SnapToGrid(value);
        }
    }
    m_drawRect.Top = value;
    m_drawRect.Bottom = value + height;
    if (!Loading)
        SetHeight(height);
}

// Works like SetTop, with the printable width of the page as the limit: on a page 190 wide, an
// element 30 wide asked to go to 175 lands at 160.
void TQvReportElement::SetLeft(double value)
{
    const double width = Width();
    // A stored width below 1 is a special case in which Width() need not equal the stored extent.
    // The extent is then moved unchanged and SetWidth is skipped, so that the width reported at
    // this moment is not written into the element.
    const bool fullWidth = m_drawRect.Right - m_drawRect.Left < 1;
    if (!Loading) {
        value = std::max(value, 0.0);
        if (OwnerReport()) {
            const TDoubleRect &page = OwnerReport()->DrawRect;
            value = std::min(value, (page.Right - page.Left) - width);
        }
        if (value == Left())
            return;
        if (OwnerReport()) {
            OwnerReport()->MarkModified();
            if (OwnerReport()->Design.GridSnap)
                value = SnapToGrid(value);
        }
    }
    const double stored = m_drawRect.Right - m_drawRect.Left;
    m_drawRect.Left = value;
    m_drawRect.Right = value + stored;
    if (!Loading && !fullWidth)
        SetWidth(width);
}

void TQvReportElement::SetAlignmentH(int value)
{
    ChangeProperty(m_alignmentH, value, false);
}

void TQvReportElement::SetAlignmentV(int value)
{
    ChangeProperty(m_alignmentV, value, false);
}

void TQvReportElement::SetRichText(bool value)
{
    if (!ChangeProperty(m_richText, value, false))
        return;
    // Rich text has no rotation; SetTextAngle also forces 0 while it is on.
    m_textAngle = 0;
    Invalidate();
    // The editor kind of a label's Caption depends on RichText, so the designer has to hear about
    // the changed property list.
    if (OwnerReport() && OwnerReport()->Design.OnPropertyListChanged)
        OwnerReport()->Design.OnPropertyListChanged(this);
}

void TQvReportElement::SetTextAngle(int value)
{
    if (m_richText)
        value = 0;
    ChangeProperty(m_textAngle, value);
}

// Builds DrawText-style flags. Left alignment adds no bit; centred text at the bottom gives
// DT_CENTER, DT_SINGLELINE and DT_BOTTOM together.
int TQvReportElement::AlignmentFlags(bool withVertical) const
{
    int flags = 0;
    if (m_alignmentH == taRightJustify)
        flags = DT_RIGHT;
    else if (m_alignmentH == taCenter)
        flags = DT_CENTER;
    if (!withVertical)
        return flags;
    switch (m_alignmentV) {
    case tljTop:
        return flags | DT_SINGLELINE;
    case tljCenter:
        return flags | DT_SINGLELINE | DT_VCENTER;
    case tljBottom:
        return flags | DT_SINGLELINE | DT_BOTTOM;
    default:
        return flags | DT_WORDBREAK;
    }
}

// With auto height or multiline alignment only the horizontal flag is passed on, because
// DT_VCENTER and DT_BOTTOM apply to single-line text.
int TQvReportElement::PaintFlags() const
{
    return AlignmentFlags(!(AutoHeight() || m_alignmentV == tljMultiline));
}

QString TQvReportElement::ReportValue(QString text)
{
    // The handler receives the text by reference and may replace it; without a handler the text
    // passes through unchanged.
    if (OwnerReport() && OwnerReport()->OnGetValue)
        OwnerReport()->OnGetValue(OwnerReport(), this, text);
    return text;
}

// Created on first use and then reused for both measuring and painting. Each use loads its own
// text first, so nothing may rely on what an earlier call left in it.
QTextDocument &TQvReportElement::RichEdit() const
{
    if (!m_richEdit)
        m_richEdit = std::make_unique<QTextDocument>();
    return *m_richEdit;
}

QRect TQvReportElement::ScreenRect() const
{
    // Uses the place where the band was last painted, so the result is only as current as that
    // paint.
    const TQvReportListItem *band = OwnerBand();
    const double bx = band ? band->LastLeft : 0;
    const double by = band ? band->LastTop : 0;
    QPoint tl(int(Round((bx + Left()) * 100)), int(Round((by + Top()) * 100)));
    QPoint br(int(Round((bx + Right()) * 100)), int(Round((by + Bottom()) * 100)));
    if (const TQvReportBase *report = OwnerReport()) {
        LogicalToScreen(report->ScreenCaps, tl, report->Zoom);
        LogicalToScreen(report->ScreenCaps, br, report->Zoom);
    }
    QRect r;
    // setCoords takes the corner points as they are, so right() and bottom() return exactly br,
    // without the minus one of a rectangle built from width and height.
    r.setCoords(tl.x(), tl.y(), br.x(), br.y());
    return r;
}

// Returns the set height in the designer or without auto height. Otherwise the current text is
// laid out on the measuring canvas with DT_CALCRECT, and the bottom of the resulting rectangle
// gives the height. Empty text yields 0.
double TQvReportElement::RealHeight() const
{
    TQvReportBase *report = OwnerReport();
    if (!AutoHeight() || !report || report->Designing)
        return Height();
    auto *self = const_cast<TQvReportElement *>(this);
    const QString text = self->ValueFmt();
    QPainter &calc = report->CalcCanvas();
    calc.setFont(m_qfont.Get(Font(), 96));
    QRect r;
    r.setCoords(0, 0, int(Round((Width() - 2 * FrameOfs()) * 100)),
                int(Round((Height() - 2 * FrameOfs()) * 100)));
    double height = 0;
    if (m_richText) {
        const QString rich = QvReportElementsDetail::WithoutNullText(text);
        if (!rich.isEmpty()) {
            SetRichEditRTF(rich, &RichEdit());
            PrintRichText(&RichEdit(), calc, r, DT_CALCRECT, 1);
            height = r.bottom() / 100.0;
        }
    } else if (!text.isEmpty()) {
        DrawTextInRect(report->ShapedText(), calc, calc, m_textAngle, PaintFlags() | DT_CALCRECT,
                       text, QRect(), r, report->PrinterFontSizeDeviation);
        const int h = calc.fontMetrics().height();
        // Adds both frame offsets and a fifteenth of the line height. A text bottom of 420, an
        // offset of 0.5 and a line height of 450 give (420 + 100 + 30) / 100 = 5.5.
        height = (r.bottom() + Round(2 * FrameOfs() * 100) + h / 15) / 100.0;
    }
    // A band with auto height gets the full height. In a fixed band the element ends at the band's
    // bottom: Top 3 and a text height of 10 in a band 8 high give 5.
    const TQvReportListItem *band = OwnerBand();
    if (band && band->AutoHeight())
        return height;
    if (band && Top() + height > band->Height())
        height = band->Height() - Top();
    return height;
}

void TQvReportElement::Prepare()
{
    // Forgets the value of the previous pass; otherwise PaintIfChanged could suppress the first
    // value of the new one.
    m_lastPaintedValue.clear();
    m_lastPaintedPage = -1;
    TQvReportListItem::Prepare();
}

void TQvReportElement::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    // The element shows only if its caller is visible and its own page rule agrees.
    const bool v = pVisible && IsVisibleOnPage(page);
    TQvReportListItem::Paint(canvas, x0, y0, page, v);
    TQvReportBase *report = OwnerReport();
    const bool designing = report && report->Designing;
    if (designing && (report->Design.ShowNamesAndFrames || Selected())) {
        QRect r;
        r.setCoords(int(Round((x0 + Left()) * 100)), int(Round((y0 + Top()) * 100)),
                    int(Round((x0 + Right()) * 100)), int(Round((y0 + Bottom()) * 100)));
        const QBrush brush = ToQBrush(Brush());
        canvas.save();
        canvas.setPen(ToQPen(Pen()));
        DrawDesignOutline(canvas, r, true, InheritanceLevel() == ihReadOnly, !IsVisibleOnPage(page),
                          &brush, CornerBit(coBottomRight), Selected(), 1);
        canvas.restore();
    }
    // A hidden element prints nothing, but Cleanup still runs so that its per-row state moves on.
    // The designer goes on and draws hidden elements too.
    if (!designing && !v) {
        Cleanup();
        return;
    }
    const QString text = ValueFmt();
    // With PaintIfChanged a value is left out while it repeats on the same page: rows A, A, B
    // print A, nothing, B. A page change prints it again, so each page shows its first value.
    if (designing || !m_paintIfChanged || text != m_lastPaintedValue || page != m_lastPaintedPage) {
        PaintText(canvas, x0, y0, text);
        if (m_paintIfChanged) {
            m_lastPaintedValue = text;
            m_lastPaintedPage = page;
        }
    }
    Cleanup();
}

void TQvReportElement::PaintText(QPainter &canvas, double x0, double y0, const QString &text)
{
    TQvReportBase *report = OwnerReport();
    const bool designing = report && report->Designing;
    TQvFont font = Font();
    // This replaces the font name in the local copy only; the element's own font stays as set.
    if (report && report->LabelPrinterType)
        font.Name = QStringLiteral("Courier New");
    if (designing && InheritanceLevel() == ihReadOnly)
        font.Color = clMaroon;
    else if (Invisible())
        font.Color = 0xB0FF80;
    const int dpi = DeviceCaps(canvas).LogPixelsY;
    const double h = RealHeight(); // measures with its own font on the measuring canvas
    canvas.save();
    const QFont &qfont = m_qfont.Get(font, dpi);
    canvas.setFont(qfont);
    canvas.setPen(ColorToQColor(font.Color));
    canvas.setBackgroundMode(Qt::TransparentMode);
    QPainter &calc = report ? report->CalcCanvas() : canvas;
    // Has to follow the RealHeight call, which may leave its 96 dpi font on the measuring canvas;
    // lines would then be measured with a different font from the one they are drawn in.
    calc.setFont(qfont);

    const double fo = FrameOfs();
    QRect t;
    // t is the text area inside the frame offset, c below the full element. With x0 10, Left 5,
    // Width 30 and an offset of 0.5, t runs from 1550 to 4450 and c from 1500 to 4500.
    t.setCoords(int(Round((x0 + Left() + fo) * 100)), int(Round((y0 + Top() + fo) * 100)),
                int(Round((Width() + x0 + Left() - fo) * 100)),
                int(Round((y0 + Top() - fo + h) * 100)));
    QRect c;
    c.setCoords(int(Round((x0 + Left()) * 100)), int(Round((y0 + Top()) * 100)),
                int(Round((Width() + x0 + Left()) * 100)), int(Round((h + y0 + Top()) * 100)));
    const int percent = report ? report->PrinterFontSizeDeviation : 100;
    // Stands in for the report's line cache when the element has no report, and lasts for this
    // call only.
    TShapedTextCache ownLines(16);
    TShapedTextCache &lines = report ? report->ShapedText() : ownLines;
    // A label printer gets every element as a command and nothing on the canvas.
    if (report && report->PrintResultStr) {
        // The printer command carries plain characters, so rich text is reduced to its text
        // content first.
        QString plain = text;
        if (m_richText) {
            SetRichEditRTF(QvReportElementsDetail::WithoutNullText(text), &RichEdit());
            plain = RichEdit().toPlainText();
        }
        AppendLabelPrinterText(t, plain);
    } else if (m_richText) {
        SetRichEditRTF(QvReportElementsDetail::WithoutNullText(text), &RichEdit());
        PrintRichText(&RichEdit(), canvas, t, 0, report ? report->Zoom : 1);
    } else {
        DrawTextInRect(lines, canvas, calc, m_textAngle, PaintFlags(), text, c, t, percent);
    }
    canvas.restore();
}

// Appends one text command for the rectangle t. The report and its PrintResultStr are used
// unchecked; PaintText calls this only when both are set.
void TQvReportElement::AppendLabelPrinterText(const QRect &t, const QString &text)
{
    TQvReportBase *report = OwnerReport();
    const double dpiX = report->LabelPrinterDpiX;
    const double dpiY = report->LabelPrinterDpiY;
    // Hundredths of a millimetre become printer dots by way of inches: 2540 is one inch, which is
    // 203 dots at 203 dpi.
    double x = t.left() / 100.0 / 25.4 * dpiX;
    double y = t.top() / 100.0 / 25.4 * dpiY;
    const double dy = (t.bottom() - t.top()) / 100.0 / 25.4 * dpiY;
    const double dx = (t.right() - t.left()) / 100.0 / 25.4 * dpiX;
    int r = 0;
    // The command counts quarter turns the opposite way to the text angle, so 90 becomes 3 and 270
    // becomes 1. The start point moves to the corner where the turned text begins: bottom left for
    // 90, bottom right for 180, top right for 270. Other angles print unrotated from the top left.
    switch (m_textAngle) {
    case 90:
        r = 3;
        y += dy;
        break;
    case 180:
        r = 2;
        y += dy;
        x += dx;
        break;
    case 270:
        r = 1;
        x += dx;
        break;
    default:
        break;
    }
    // The command text stays in the printer's code page; one character per byte here.
    *report->PrintResultStr +=
        Format(QStringLiteral("A%.0f,%.0f,%d,%s,N,"),
               {x, y, r, GetZebraFontParams(Font().Size, report->LabelPrinterDpiX)}) +
        QLatin1Char('"') + QString::fromLatin1(EscapeToOem(text)) + QLatin1String("\"\n");
}

// --- TQvReportLabel ------------------------------------------------------------------------

TQvReportLabel::TQvReportLabel(TQvReportList *ownerList) : TQvReportElement(ownerList)
{
    // Called here because a call from the base constructor could not reach this class's version.
    UpdatePropertyList();
}

void TQvReportLabel::UpdatePropertyList()
{
    TPropertyList &p = PropertyList();
    // Removed and added again because the editor kind of an existing entry has to follow RichText.
    // The RichText entry itself never changes and is added just once.
    p.RemoveItem(QStringLiteral("Caption"));
    p.AddItem(QStringLiteral("Caption"), QStringLiteral("Text"), RichText() ? dfRichText : dfMemo);
    if (!p.ItemByName(QStringLiteral("RichText")))
        p.AddItem(QStringLiteral("RichText"), QStringLiteral("RichText"), dfBoolean);
}

void TQvReportLabel::Assign(const TQvReportListItem &source)
{
    TQvReportElement::Assign(source);
    if (const auto *l = qobject_cast<const TQvReportLabel *>(&source))
        m_caption = l->m_caption;
}

void TQvReportLabel::SetCaption(const QString &value)
{
    ChangeProperty(m_caption, value);
}

QString TQvReportLabel::Value()
{
    return ReportValue(m_caption);
}

// --- TQvReportSystemDataLabel --------------------------------------------------------------

TQvReportSystemDataLabel::TQvReportSystemDataLabel(TQvReportList *ownerList)
    : TQvReportElement(ownerList)
{
    UpdatePropertyList();
}

void TQvReportSystemDataLabel::UpdatePropertyList()
{
    TPropertyList &p = PropertyList();
    // Caption serves as the sign that the fixed entries exist, so repeated calls add them once.
    // VariableName is rebuilt each time and is present only for the variable type.
    if (!p.ItemByName(QStringLiteral("Caption"))) {
        p.AddItem(QStringLiteral("Caption"), QStringLiteral("Text"), dfString);
        p.AddItem(QStringLiteral("SystemDataType"), QStringLiteral("Feldtyp"), dfOrderProp);
    }
    p.RemoveItem(QStringLiteral("VariableName"));
    if (m_systemDataType == sdVariable)
        p.AddItem(QStringLiteral("VariableName"), QStringLiteral("Variable"), dfVariable);
}

void TQvReportSystemDataLabel::Assign(const TQvReportListItem &source)
{
    TQvReportElement::Assign(source);
    if (const auto *l = qobject_cast<const TQvReportSystemDataLabel *>(&source)) {
        m_caption = l->m_caption;
        m_systemDataType = l->m_systemDataType;
        m_variableName = l->m_variableName;
        // 257 marks the caption's format type as not yet determined; Value works it out on next
        // use. Every change of m_caption needs this reset, or the new caption would be formatted
        // by the old one's type.
        m_captionFmtType = 257;
    }
}

void TQvReportSystemDataLabel::SetCaption(const QString &value)
{
    if (!ChangeProperty(m_caption, value, false))
        return;
    // Reset before Invalidate, so that a repaint classifies the new caption.
    m_captionFmtType = 257;
    Invalidate();
}

void TQvReportSystemDataLabel::SetSystemDataType(int value)
{
    ChangeProperty(m_systemDataType, value);
}

QString TQvReportSystemDataLabel::Value()
{
    TQvReportBase *report = OwnerReport();
    QString text;
    // A caption containing "%" is a Format pattern, otherwise the number follows it: "Page %d" and
    // "Page" both give "Page 3" for 3. Trim removes the leading blank when the caption is empty.
    auto numbered = [this](int n) {
        if (m_caption.contains(QLatin1Char('%')))
            return Format(m_caption, {n});
        return Trim(m_caption + QLatin1Char(' ') + IntToStr(n));
    };
    switch (m_systemDataType) {
    case sdPageNo:
        text = numbered(report ? report->CurrentPage : 0);
        break;
    case sdNumPages:
        text = numbered(report ? report->PageCountForPrint() : 0);
        break;
    case sdDateTime: {
        const TDateTime now = report ? report->Now() : ::Now();
        // Wrapping the caption in quotes swaps literal and pattern: in Printed "dd.mm.yyyy" the
        // outer word becomes literal text and the quoted part the date pattern. Without quotes in
        // the caption, the date in default format follows it.
        if (m_caption.contains(QLatin1Char('"')))
            text = FormatDateTime(QLatin1Char('"') + m_caption + QLatin1Char('"'), now);
        else
            text = Trim(m_caption + QLatin1Char(' ') + DateToStr(now));
        break;
    }
    case sdTitle:
        text = report ? report->Title : QString();
        break;
    case sdSubtitle:
        text = report ? report->Subtitle : QString();
        break;
    case sdUser:
        text = report ? report->Username : QString();
        break;
    case sdVersion:
        text = report ? report->ProgramVersion : QString();
        break;
    case sdFilename:
        text = report ? report->ReportFilename : QString();
        break;
    // Row indexes start at 0 and printed numbers at 1. Without a detail band or a current row the
    // text stays empty.
    case sdRecNo: {
        int index = 0;
        TQvReportListItem *detail = OwnerDetailBand();
        if (detail && detail->CurrentRowIndex(index))
            text = IntToStr(index + 1);
        break;
    }
    case sdVariable: {
        QString found;
        if (report) {
            // Entries have the form name=value. The first name that matches, ignoring case, wins,
            // and the value is all that follows the first "=", so it may contain further ones. An
            // unknown name leaves the value empty.
            for (const QString &line : report->Variables) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq >= 0 && line.left(eq).compare(m_variableName, Qt::CaseInsensitive) == 0) {
                    found = line.mid(eq + 1);
                    break;
                }
            }
        }
        // The type is worked out once per caption and kept, since Value runs again for each
        // printed row.
        if (m_captionFmtType == 257)
            m_captionFmtType = FormatVarType(m_caption);
        if (m_captionFmtType == 1)
            text = m_caption + found;
        else
            text = FormatVariant(m_caption, found, m_captionFmtType);
        break;
    }
    default:
        break;
    }
    // The hook comes last for every type, so the host can replace page numbers and dates as well
    // as variables.
    return ReportValue(text);
}

// Registers a factory under each class name; the shared base TQvReportElement gets none.
void RegisterReportElementClasses()
{
    RegisterReportItemClass(QStringLiteral("TQvReportLabel"), [](TQvReportList *list) {
        return std::make_unique<TQvReportLabel>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportSystemDataLabel"), [](TQvReportList *list) {
        return std::make_unique<TQvReportSystemDataLabel>(list);
    });
}

void TQvReportElement::OLEtoExcel(TWorksheet &sheet, int &row)
{
    // The row is not advanced here: all elements of a band share one sheet row, and the band moves
    // on.
    ExcelTransfer(sheet, row);
    Cleanup(); // as after a paint: a sum's next range starts behind this one
}

void TQvReportElement::ExcelTransfer(TWorksheet &sheet, int row)
{
    // The element's index serves as its column, so its horizontal position on the page has no
    // effect here.
    const int col = Index();
    sheet.SetText(row, col, ValueFmt());
    const TExcelRange cell{&sheet, row, col, row, col};
    ExcelSetFont(cell, Font());
    ExcelSetInterior(cell, Brush());
    ExcelFrame(sheet, row, col, row, col);
}
