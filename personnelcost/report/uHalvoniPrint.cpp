/*
 * Cuts the grid into printable pages and paints them. The layout functions only read the grid:
 * they divide its columns into strips and, independently of that, its rows into pages with a y for
 * each row. PrintHalvoniGrid then walks the strips and, inside each, the pages; a page is the
 * transform, the header box, the rows and the footer, in that order. Row positions come from the
 * layout, while column positions are summed up during painting, so the grid's sizes must stay the
 * same between the two steps. The grid's view and the painter's state belong to the caller and are
 * put back by scope guards, even when a page fails.
 */
#include "personnelcost/report/uHalvoniPrint.h"

#include "foundation/uDate.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPageLayout>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>

#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace HalvoniPrintDetail {

// The painter's state saved for a scope: a page that fails midway leaves no saved state
// behind on the caller's painter.
struct TSavedPainter
{
    explicit TSavedPainter(QPainter &Painter) : painter(Painter) { painter.save(); }
    ~TSavedPainter() { painter.restore(); }
    // A copy would restore a second time and pop a state that was saved elsewhere.
    TSavedPainter(const TSavedPainter &) = delete;
    TSavedPainter &operator=(const TSavedPainter &) = delete;
    QPainter &painter;
};

// A page ends when the next row would reach below this share of the printable height.
constexpr double PageFill = 0.95;

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// ComputeColumnStrip: the strip from First on (raised past the repeated columns).
THalvoniPrintStrip columnStrip(const THalvoniGrid &Grid, int First, int Width)
{
    THalvoniPrintStrip strip;
    const int repeated = Grid.LeftMarginLines();
    // The repeated columns use up part of the width first, so the strip's own columns share only
    // what remains.
    int sum = 0;
    for (int c = 1; c <= repeated && c < Grid.ColCount(); ++c)
        sum += Grid.ColWidths(c);
    First = std::min(std::max(First, repeated + 1), Grid.ColCount() - 1);
    int last = First - 1;
    int lastWidth = 0;
    // Columns are added until the width is reached or passed. With Width 700, repeated columns of
    // 100 and further ones of 250, the sum runs 350, 600, 850; the third column is then taken back
    // and the strip ends at 600.
    while (last < Grid.ColCount() - 1 && sum < Width) {
        ++last;
        const TPersColObject *column = Grid.GetColObject(last);
        // A hidden column adds no width but still falls inside First to Last, so the next strip
        // does not start with it again.
        lastWidth = (!column || column->Visible()) ? Grid.ColWidths(last) : 0;
        sum += lastWidth;
        if (qobject_cast<const TPersColObjFF *>(column))
            break;
    }
    // Only the column added last can have overflowed. It stays if it is the strip's first one: a
    // column wider than the paper gets a strip of its own instead of being pushed on forever.
    if (sum > Width && last > First) {
        --last;
        sum -= lastWidth;
    }
    // When the repeated columns alone fill the width, the loop above adds nothing and last is
    // still First - 1. Raising it makes the strip cover at least one new column; without that the
    // caller's loop would ask for the same strip endlessly.
    last = std::max(last, First);
    strip.First = First;
    strip.Last = last;
    strip.Width = sum;
    for (int c = 1; c <= repeated && c < Grid.ColCount(); ++c)
        strip.Columns.push_back(c);
    for (int c = First; c <= last; ++c) {
        const TPersColObject *column = Grid.GetColObject(c);
        if (column && column->Visible())
            strip.Columns.push_back(c);
    }
    return strip;
}

// A line without a row object counts as an ordinary line.
bool isPageBreakRow(const THalvoniGrid &Grid, int ARow)
{
    const TPersRowObject *row = Grid.GetRowObject(ARow);
    return row && row->PanelType() == HalvoniPanelDefs::ptFF;
}

QFont headerFont(int height, bool bold)
{
    QFont font(u"Arial"_s);
    font.setPixelSize(height);
    font.setBold(bold);
    return font;
}

// The header's bold title font: 15 units high, smaller (down to 8) while the wrapped
// title would reach below Box.
QFont titleFont(const QString &title, const QSize &box)
{
    QFont font = headerFont(15, true);
    for (int height = 15; height > 8; --height) {
        font = headerFont(height, true);
        // The height of the measuring rectangle is practically unlimited, so the result shows how
        // tall the title becomes when wrapped at the box's width. The first size that fits is
        // taken.
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, box.width(), 100000), Qt::AlignLeft | Qt::TextWordWrap, title);
        if (needed.height() <= box.height())
            break;
    }
    return font;
}

// Text with its top-left corner at (x, y), unclipped.
void drawTextAt(QPainter &Canvas, int x, int y, const QString &text)
{
    Canvas.drawText(QRect(x, y, 100000, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    text);
}

// Holds references to the grid, target and layout, so it must not outlive them. The time is taken
// once per print run, which gives all its pages the same date and time in the header.
struct Printing
{
    THalvoniGrid &grid;
    const THalvoniPrintTarget &target;
    const THalvoniPrintLayout &layout;
    QString version;
    TDateTime now = 0;

    int mm(double m) const { return HalvoniPrintMM(grid, m); }

    // The transform of a page: origin at the margins, logical units onto device pixels.
    void setupPage() const
    {
        QPainter &c = *target.Canvas;
        // Without the reset, the shift and scale of the previous page would add up with those of
        // this one.
        c.resetTransform();
        // Device pixels per millimetre: 600 dpi at Scale 1 gives 23.6, so a margin of 10 mm shifts
        // the origin by 236 pixels. The shift has to come before the scaling, because it is
        // measured in device pixels.
        const double devPerMM = target.Dpi * target.Scale / 25.4;
        c.translate(target.PaperOrigin.x() + grid.MarginLeft() * devPerMM,
                    target.PaperOrigin.y() + grid.MarginTop() * devPerMM);
        // Device pixels per logical unit: 600 dpi over 96 units per inch gives 6.25. At PrintScale
        // 2 an inch holds 48 units and the factor becomes 12.5.
        const double k = double(target.Dpi) * target.Scale / HalvoniPrintUnitsPerInch(grid);
        c.scale(k, k);
        // Set anew for each page because pageFooter leaves the painter in transparent mode.
        c.setBackgroundMode(Qt::OpaqueMode);
        c.setBackground(Qt::white);
    }

    void pageHeader() const
    {
        QPainter &c = *target.Canvas;
        const int W = layout.Width;
        const int y0 = 0;
        // A pen of width 0 is cosmetic: the lines stay one device pixel thin whatever the
        // transform's scale.
        c.setPen(QPen(Qt::black, 0));
        const int bottom = y0 + mm(10) - 1;
        c.drawLine(0, y0, W, y0);
        c.drawLine(0, y0, 0, bottom);
        c.drawLine(W, y0, W, bottom);
        c.drawLine(0, bottom, W, bottom);
        c.setBackgroundMode(Qt::TransparentMode);
        // On A4 with margins of 10 mm at 96 units per inch, W is 718: mid becomes 357 + 19 - 36 =
        // 340, left 342 and right 399. The title box then starts at 4 and is 329 wide, ending at
        // 333, just before the middle texts.
        const int mid =
            roundHalfEven((W - mm(1)) / 2.0) + mm(5) - roundHalfEven((W - mm(1)) / 20.0);
        const int left = roundHalfEven(W / 2.0) + mm(5) - roundHalfEven(W / 20.0);
        // a long title wraps before the middle texts instead of running into them, and
        // stays inside the box: its lines get smaller until they fit below the top line
        const int titleWidth = std::max(mm(10), std::min(mid, left) - mm(3));
        const QRect titleBox(mm(1), y0 + mm(1), titleWidth, bottom - y0 - mm(1));
        c.setFont(titleFont(grid.ReportTitle(), titleBox.size()));
        c.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, grid.ReportTitle());
        c.setFont(headerFont(11, false));
        const int right = roundHalfEven(W / 2.0) + mm(20) - roundHalfEven(W / 20.0);
        // a value starts at its place, but stays inside the box and never runs into its
        // label (fonts wider than Arial would)
        const QFontMetrics metrics = c.fontMetrics();
        const auto labelled = [&](int labelX, int valueX, int y, const QString &label,
                                  const QString &value) {
            drawTextAt(c, labelX, y, label);
            // The minimum pulls a wide value back from the right edge, the maximum below keeps it
            // behind its label. If both cannot be met, the label wins and the value may pass the
            // edge.
            const int inBox = std::min(valueX, W - mm(1) - metrics.horizontalAdvance(value));
            drawTextAt(c, std::max(inBox, labelX + metrics.horizontalAdvance(label + u' ')), y,
                       value);
        };
        labelled(mid, right, y0 + mm(1), u"Programm: "_s, u"Halvoni/"_s + version);
        labelled(left, right, y0 + mm(5), u"Währung:"_s,
                 (grid.Currency() != 0 ? u"DEM"_s : u"EUR"_s) + u"  Monat: "_s +
                     PeriodToStr12(grid.ReportPeriod()));
        labelled(W - mm(29), W - mm(17), y0 + mm(1), u"Datum:"_s,
                 FormatDateTime(u"dd.mm.yyyy"_s, now));
        labelled(W - mm(29), W - mm(17), y0 + mm(5), u"Uhrzeit:"_s,
                 FormatDateTime(u"hh:nn:ss"_s, now));
        c.setBackgroundMode(Qt::OpaqueMode);
    }

    // The footer lies below the printable height, in the bottom margin: a rule at H and the texts
    // from H + T to H + 2T. The margin therefore needs room for two text heights.
    void pageFooter(int page) const
    {
        QPainter &c = *target.Canvas;
        const QFont kept = c.font();
        const int W = layout.Width;
        const int H = layout.Height;
        c.setFont(headerFont(11, false));
        c.setPen(QPen(Qt::black, 0));
        c.setBackgroundMode(Qt::TransparentMode);
        const QFontMetrics metrics = c.fontMetrics();
        const int T = metrics.height();
        if (grid.PrintFilename() && !grid.FileName.isEmpty())
            drawTextAt(c, (W - metrics.horizontalAdvance(grid.FileName) - 1) / 2, H + T,
                       grid.FileName);
        const QString number = Format(u"Seite %d"_s, {page});
        c.drawText(QRect(0, H + T, W, 100000), Qt::AlignRight | Qt::AlignTop, number);
        drawTextAt(c, 0, H + T,
                   u"Berichtsdatum: "_s + FormatDateTime(u"dd.mm.yyyy"_s, grid.ReportDate()));
        c.drawLine(0, H, W, H);
        c.setFont(kept);
    }

    void gridRow(const THalvoniPrintStrip &strip, const THalvoniPrintRow &row) const
    {
        QPainter &c = *target.Canvas;
        TPersRowObject *rowObject = grid.GetRowObject(row.Row);
        const int height = grid.RowHeights(row.Row);
        // Positions count from the strip's own left edge, not from the grid's scroll position, so
        // the repeated columns land at the same x on each strip.
        int x = 0;
        for (const int col : strip.Columns) {
            const int width = grid.ColWidths(col);
            if (TPersColObject *column = grid.GetColObject(col)) {
                // Saved per cell, so that a font, pen or clip set by one column's drawing does not
                // carry over to the next cell.
                const TSavedPainter saved(c);
                column->DrawCellText(c, QRect(x, row.Y, width, height), grid, rowObject, 0);
            }
            x += width;
        }
    }

    void page(const THalvoniPrintStrip &strip, int pageIndex) const
    {
        setupPage();
        pageHeader();
        // the heading lines at the page's top last: the tree lines of the line below them
        // reach up into the line above, which the heading's own painting covers again
        const std::vector<THalvoniPrintRow> &rows = layout.Pages[size_t(pageIndex)].Rows;
        // Counts the leading rows that belong to the heading, whether they stand there as the
        // grid's first rows or as repeats. Each row carries its own y, so drawing them last does
        // not move them.
        size_t headings = 0;
        while (headings < rows.size() && rows[headings].Row <= grid.HeaderLines())
            ++headings;
        for (size_t i = headings; i < rows.size(); ++i)
            gridRow(strip, rows[i]);
        for (size_t i = 0; i < headings; ++i)
            gridRow(strip, rows[i]);
        pageFooter(pageIndex + 1);
    }
};

} // namespace HalvoniPrintDetail

int HalvoniPrintUnitsPerInch(const THalvoniGrid &Grid)
{
    // At least 1, because setupPage and the millimetre conversions rely on a positive number of
    // units.
    return std::max(1, HalvoniPrintDetail::roundHalfEven(Grid.PixelsPerInch() / Grid.PrintScale()));
}

int HalvoniPrintMM(const THalvoniGrid &Grid, double Millimetres)
{
    // Multiplying by the print scale makes these lengths grow with the print: at 96 pixels per
    // inch, 10 mm is 38 units at PrintScale 1 and also at 2, where 38 units cover about 20 mm of
    // paper.
    return HalvoniPrintDetail::roundHalfEven(Millimetres / 25.4 * HalvoniPrintUnitsPerInch(Grid) *
                                             Grid.PrintScale());
}

THalvoniPrintLayout ComputeHalvoniPrintLayout(const THalvoniGrid &Grid, int Width, int Height)
{
    using namespace HalvoniPrintDetail;
    THalvoniPrintLayout layout;
    layout.Width = Width;
    layout.Height = Height;
    layout.HeaderHeight = HalvoniPrintMM(Grid, 15);

    int last = 0;
    int first = 0;
    // Each strip ends at or after its first column, so the loop advances until the last column is
    // covered. The starting value 0 is raised past the repeated columns by columnStrip.
    while (last < Grid.ColCount() - 1) {
        THalvoniPrintStrip strip = columnStrip(Grid, first, Width);
        last = strip.Last;
        first = last + 1;
        layout.Strips.push_back(std::move(strip));
    }

    // There is one page even for a grid without rows, which then shows just header and footer.
    layout.Pages.emplace_back();
    int y = layout.HeaderHeight;
    // Example: Height 1047 gives a limit of 994.65. Rows of 20 units starting at y 57 reach 977
    // after 46 rows; the 47th would end at 997 and opens the next page.
    const double limit = PageFill * Height;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        const int h = Grid.RowHeights(r);
        const bool pageBreak = isPageBreakRow(Grid, r);
        // The height is not tested again on the new page, so a row taller than a page is still
        // placed, directly below the repeated headings.
        if (y + h > limit || pageBreak) {
            layout.Pages.emplace_back();
            y = layout.HeaderHeight;
            for (int hr = 1; hr <= Grid.HeaderLines() && hr < Grid.RowCount(); ++hr) {
                layout.Pages.back().Rows.push_back({hr, y});
                y += Grid.RowHeights(hr);
            }
        }
        if (pageBreak)
            continue;
        layout.Pages.back().Rows.push_back({r, y});
        y += h;
    }
    return layout;
}

THalvoniPrintLayout ComputeHalvoniPrintLayout(const THalvoniGrid &Grid, const QSizeF &PaperMM)
{
    const int unitsPerInch = HalvoniPrintUnitsPerInch(Grid);
    const double widthMM = PaperMM.width() - Grid.MarginLeft() - Grid.MarginRight();
    const double heightMM = PaperMM.height() - Grid.MarginTop() - Grid.MarginBottom();
    // Margins that use up the whole paper would give zero or a negative size; the area is kept at
    // one unit or more.
    return ComputeHalvoniPrintLayout(
        Grid, std::max(1, HalvoniPrintDetail::roundHalfEven(widthMM / 25.4 * unitsPerInch)),
        std::max(1, HalvoniPrintDetail::roundHalfEven(heightMM / 25.4 * unitsPerInch)));
}

THalvoniPrintTarget HalvoniPrintTarget(QPainter &Canvas, QPagedPaintDevice &Device)
{
    THalvoniPrintTarget target;
    target.Canvas = &Canvas;
    target.Dpi = Device.logicalDpiX();
    const QPageLayout page = Device.pageLayout();
    // the painter's origin is the printable area's corner: the paper's lies before it
    const QRect paint = page.paintRectPixels(target.Dpi);
    target.PaperOrigin = -paint.topLeft();
    target.PaperMM = page.fullRect(QPageLayout::Millimeter).size();
    // The function keeps a reference to the device, which must live as long as the target is used.
    // The exception stops the print run when the device refuses a page.
    target.NewPage = [&Device] {
        if (!Device.newPage())
            throw EInOutError(u"Der Drucker kann keine neue Seite beginnen."_s);
    };
    return target;
}

void THalvoniGrid::UpdatePageSize()
{
    // Measures the whole paper, margins included, unlike the layout, which subtracts them.
    PageWidthPx = HalvoniPrintDetail::roundHalfEven(PrinterPaperMM.width() / 25.4 *
                                                    PixelsPerInch() / PrintScale());
    PageHeightPx = HalvoniPrintDetail::roundHalfEven(PrinterPaperMM.height() / 25.4 *
                                                     PixelsPerInch() / PrintScale());
    invalidate();
}

THalvoniPrintResult PrintHalvoniGrid(THalvoniGrid &Grid, const THalvoniPrintTarget &Target,
                                     int Strip, int Page, bool WithProgress)
{
    using namespace HalvoniPrintDetail;
    THalvoniPrintResult result;
    if (!Target.Canvas)
        return result;
    const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(Grid, Target.PaperMM);
    result.Strips = layout.StripCount();
    result.Pages = layout.PageCount();
    // A single page needs both numbers; if either is negative, everything is drawn. Numbers beyond
    // the layout draw nothing and leave Printed at 0.
    const bool all = Strip < 0 || Page < 0;

    // the strips scroll the grid to their first column; the view gets back what it showed
    Grid.IsPrinting = true;
    // Done in a destructor so that the view also returns when a page throws. The state is captured
    // here, before the first SetLeftCol changes it.
    struct Restore
    {
        THalvoniGrid &grid;
        THalvoniViewState shown;
        ~Restore()
        {
            grid.IsPrinting = false;
            grid.SetViewState(shown);
        }
    } restore{Grid, Grid.ViewState()};

    const Printing printing{Grid, Target, layout, THalvoniGrid::GetVersionText(), Now()};
    std::unique_ptr<Platform::IProgressSink> progress;
    if (WithProgress && all)
        progress = Grid.Host().CreateProgress();
    QPainter &canvas = *Target.Canvas;
    const TSavedPainter saved(canvas);
    for (int s = 0; s < layout.StripCount(); ++s) {
        const THalvoniPrintStrip &strip = layout.Strips[size_t(s)];
        if (!all && s + 1 != Strip)
            continue;
        Grid.SetLeftCol(strip.First);
        try {
            if (progress)
                progress->Start(std::max(1, Grid.RowCount() - 1),
                                Format(u"Drucken [Spalte %d-%d]"_s, {strip.First, strip.Last}));
            QElapsedTimer shown;
            shown.start();
            int pending = 0;
            for (int p = 0; p < layout.PageCount(); ++p) {
                if (!all && p + 1 != Page)
                    continue;
                // Printed counts across strips, so the first page of a later strip also begins a
                // new sheet, while the very first page uses the one the device already has open.
                if (result.Printed > 0 && Target.NewPage)
                    Target.NewPage();
                printing.page(strip, p);
                ++result.Printed;
                pending += int(layout.Pages[size_t(p)].Rows.size());
                // The display moves at most every 800 ms; rows drawn in between, repeated headings
                // included, collect in pending and are reported together.
                if (progress && shown.elapsed() >= 800) {
                    progress->Step(pending);
                    pending = 0;
                    shown.restart();
                }
            }
            if (progress)
                progress->Finish();
        } catch (const std::exception &e) {
            // The display is closed before the new exception leaves, since the normal Finish above
            // is skipped on this path.
            if (progress)
                progress->Finish();
            // the event boundary shows it; the printing caller aborts its job first
            throw Exception(u"Beim Ausdruck ist ein Fehler aufgetreten. \r\n\r\n"_s +
                            ExceptionText(e));
        }
    }
    return result;
}
