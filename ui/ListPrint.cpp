/*
 * Turns the rows of a TListRowSource into painter calls on a printer page, one Job object per
 * pass. Print guards against re-entry and calls run, which opens a document if needed, scales the
 * painter to screen pixels and hands over to Job::run. That measures columns and fonts, draws the
 * first page head, then walks the rows, breaking pages and closing groups as it goes. The drawing
 * steps share one vertical position, the public TopCounter, which each block advances by its own
 * height and which event handlers can move. Font and pen go through setFont and pen, because text
 * measuring and pen caching depend on what those two recorded last.
 */
#include "ui/ListPrint.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "ui/ListRowSource.h"
#include "ui/Printer.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <array>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTraceSettings = 14;
constexpr int kTraceWarning = 17;
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

int rnd(double v)
{
    return int(Round(v));
}

// Screen resolution of one axis, with 96 as the fallback when there is no screen. Layout and
// painter scale both use it, so they must get the same value: at 600 dpi on the printer and 96
// here, one layout pixel covers 6.25 printer dots.
double screenDpi(bool y)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return y ? screen->logicalDotsPerInchY() : screen->logicalDotsPerInchX();
}

} // namespace

// State of a single pass. It is built anew for every run, so widths, fonts and caches never carry
// over from one print to the next; only TopCounter lives in the owner. The references must stay
// valid until run() returns.
struct TListPrinter::Job
{
    TListPrinter &owner;
    TListRowSource &src;
    const TListPrintOptions &opt;
    QPainter &p;
    double zoom;

    QList<int> order;
    std::vector<int> widths;  // header width of each display position (unscaled)
    std::vector<int> scaled;  // rnd(width x zoom)
    std::vector<bool> summed; // display positions whose numbers add up in group sums
    int pageWidth = 0;
    int pageHeight = 0;
    int tableWidth = 0;
    int leftMargin = 0;
    int sideMargin = 0;
    int topMargin = 0;
    int lineHeight = 0;
    QFont bodyFont;
    QFont titleFont;
    int bodyHeight = 0;                   // pixel height of the body font
    std::optional<QFontMetricsF> metrics; // of the painter's font
    QFont metricsFont;
    // The initial zeros would count as measured widths, so setFont has to run before any text is
    // measured; it fills the array with -1.
    std::array<double, 256> advances{}; // of Latin-1 characters; -1: not measured yet
    std::vector<Qt::Alignment> aligns;  // of each display position
    // Starts as an invalid colour, which equals no real one, so the first pen() call always
    // reaches the painter.
    QColor penColor;                    // the pen last set by pen()
    QList<QRectF> gridRects;

    Job(TListPrinter &o, QPainter &painter, double z)
        : owner(o), src(o.m_source), opt(o.Options), p(painter), zoom(z)
    {}

    // An alias of the owner's TopCounter, so a handler that moves the counter moves the next line
    // drawn here.
    int &top() { return owner.TopCounter; }

    // The width of a one-line text from the advances of its characters, cached per
    // font; kerning is left out, so the result may be off by a little. nullopt for a
    // text with characters beyond Latin-1.
    std::optional<double> quickWidth(const QString &text)
    {
        double width = 0;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= advances.size())
                return std::nullopt;
            double &a = advances[u];
            if (a < 0)
                a = metrics->horizontalAdvance(c);
            width += a;
        }
        return width;
    }

    // One line of text, vertically centred and aligned in r. A list of thousands of rows
    // spends most of its time here, so a text is shaped only once, to draw it: its
    // width comes from the character advances, and only a text that does not clearly
    // fit or clearly overflow is measured as a whole. Texts that overflow are clipped,
    // except right-aligned ones, which rather run over the box's left edge than lose
    // digits.
    void drawCellText(const QRect &r, const QString &text, Qt::Alignment align)
    {
        if (text.isEmpty())
            return;
        // The point-based drawText further down does not handle line breaks. Such texts take the
        // rectangle overload, where TextSingleLine turns the breaks into spaces; the right-aligned
        // case again goes unclipped.
        if (text.contains(u'\n') || text.contains(u'\r')) {
            int flags = Qt::TextSingleLine | Qt::AlignVCenter | int(align);
            if (align & Qt::AlignRight)
                flags |= Qt::TextDontClip;
            p.drawText(r, flags, text);
            return;
        }
        const QFontMetricsF &fm = *metrics;
        const double baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        std::optional<double> width = quickWidth(text);
        constexpr double kSlack = 1.5;
        // The estimate is trusted only when it is at least 3 pixels away from the box width. For a
        // box of 100, an estimate of 90 is used as it is, while 98 is replaced by a real
        // measurement, as is a text that quickWidth could not add up.
        if (!width || std::abs(*width - r.width()) < kSlack * 2)
            width = fm.horizontalAdvance(text);
        double x = r.left();
        // QRect::right() is left + width - 1, so the 1 gives the true right edge. A text wider
        // than the box gets an x left of the box.
        if (align & Qt::AlignRight)
            x = r.right() + 1 - *width;
        else if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - *width) / 2;
        if (*width <= r.width() || (align & Qt::AlignRight)) {
            p.drawText(QPointF(x, baseline), text);
            return;
        }
        // Save and restore keep the clip to this one text. Pen and font do not change in between,
        // so penColor and metricsFont still match the painter afterwards.
        p.save();
        p.setClipRect(r);
        p.drawText(QPointF(x, baseline), text);
        p.restore();
    }

    // The font is set on the painter every time, since a handler may have changed it behind our
    // back. Metrics and cached advances are rebuilt only when the font differs from the one they
    // were measured with.
    void setFont(const QFont &font)
    {
        p.setFont(font);
        if (metrics && font == metricsFont)
            return;
        metricsFont = font;
        metrics.emplace(font, p.device());
        advances.fill(-1);
    }

    // A header or sum box: a button on the button face colour (its inside left for the
    // text) or a thin black frame on white.
    QRect drawBox(const QRect &box)
    {
        if (opt.WYSIWYG) {
            p.fillRect(box, kButtonFace);
            // Light top and left edges with dark bottom and right ones make the box look raised.
            // The pen is left black, as in the framed variant.
            pen(Qt::white);
            p.drawLine(box.left(), box.top(), box.right(), box.top());
            p.drawLine(box.left(), box.top(), box.left(), box.bottom());
            pen(QColor(0x69, 0x69, 0x69));
            p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
            p.drawLine(box.right(), box.top(), box.right(), box.bottom());
            pen(Qt::black);
            return box.adjusted(2, 2, -2, -2);
        }
        p.fillRect(box, Qt::white);
        pen(Qt::black);
        // The half-pixel inset puts the centre of the 1-pixel pen inside the box, so the frame
        // does not spill into the neighbouring column.
        p.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        return box.adjusted(1, 1, -1, -1);
    }

    // Converts the page from printer dots to layout pixels: 4800 dots at 600 dpi and 96 screen dpi
    // give 768. It runs for each page head and needs scaled to be filled. leftMargin comes out
    // negative when the table is wider than the page; pageHead relies on that before it clamps the
    // value.
    void computePage()
    {
        const TPrinter &printer = owner.m_printer;
        const double sx = screenDpi(false);
        const double sy = screenDpi(true);
        pageWidth = rnd(double(printer.PageWidth()) / printer.ResolutionX() * sx);
        pageHeight = rnd(double(printer.PageHeight()) / printer.ResolutionY() * sy);
        tableWidth = 0;
        for (int w : scaled)
            tableWidth += w;
        leftMargin = (pageWidth - tableWidth) / 2;
    }

    // Starts a page at position 0 and leaves top() one pixel below the header boxes, with the body
    // font set for the rows that follow. The host part comes first, because the title starts
    // wherever the handler left pageRect.top().
    void pageHead()
    {
        top() = 0;
        computePage();
        setFont(titleFont);
        if (owner.Events.PrintPageHeader) {
            QRect pageRect(
                QPoint(std::max(leftMargin, sideMargin), std::max(top(), topMargin)),
                QPoint(leftMargin + tableWidth - 2 * sideMargin, pageHeight - 2 * topMargin));
            owner.Events.PrintPageHeader(owner, p, pageRect);
            penColor = QColor(); // the host may have drawn with its own pen
            top() = pageRect.top();
            setFont(titleFont);
        }
        const int titleHeight = QFontMetrics(titleFont, p.device()).height();
        // Equals the page width, apart from rounding, even for a table that is too wide: page 800
        // and table 1000 give a margin of -100, and 1000 - 200 is 800. The title is therefore
        // centred on the page, which is why leftMargin is clamped only after this.
        const int titleRight = tableWidth + 2 * leftMargin;
        const QString title = src.Caption();
        const QRect measureIn(0, top(), titleRight, 4 * titleHeight);
        const QRect measured =
            title.isEmpty() ? QRect(0, top(), titleRight, 0)
                            : p.boundingRect(measureIn, Qt::AlignHCenter | Qt::TextWordWrap, title);
        pen(Qt::black);
        p.drawText(QRect(0, measured.top(), titleRight, measured.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, title);
        const int headerTop = measured.bottom() + 1 + titleHeight;

        leftMargin = std::max(leftMargin, 0);
        setFont(bodyFont);
        const int headerBottom = headerTop + 2 * bodyHeight;
        int x = leftMargin;
        for (int pos = 0; pos < int(order.size()); ++pos) {
            // Columns of width 0 or 1 get no box and no text. The loop still counts their
            // position, so pos stays a valid index into order, widths and scaled.
            if (widths[size_t(pos)] <= 1)
                continue;
            const QRect inside = drawBox(
                QRect(QPoint(x, headerTop), QPoint(x + scaled[size_t(pos)] - 1, headerBottom - 1)));
            const int col = order[pos];
            pen(Qt::black);
            drawCellText(inside.adjusted(4, 0, -4, 0), src.HeaderCaption(col),
                         src.HeaderAlignment(col));
            x += scaled[size_t(pos)];
        }
        top() = headerBottom + 1;
    }

    // Draws at fixed distances from the page bottom and does not move top(). The text starts h + 2
    // pixels above the bottom margin and the line sits 4 pixels higher. The previous font is
    // restored before the host's footer handler is called.
    void pageFoot()
    {
        const QFont saved = p.font();
        QFont foot = bodyFont;
        foot.setPixelSize(8);
        foot.setBold(false);
        foot.setItalic(false);
        setFont(foot);
        pen(Qt::black);
        const QString stamp = ToQDateTime(Now()).toString(u"dd.MM.yyyy  HH:mm"_s);
        const int h = QFontMetrics(foot, p.device()).height();
        const QRect footRect(QPoint(sideMargin, pageHeight - h - 2 - topMargin),
                             QPoint(pageWidth - 2 - 2 * sideMargin, pageHeight));
        p.drawText(footRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, stamp);
        p.drawText(footRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                   u"Seite: %1"_s.arg(owner.m_printer.PageNumber()));
        const int lineY = pageHeight - h - 6 - topMargin;
        p.drawLine(sideMargin, lineY, pageWidth - sideMargin, lineY);
        setFont(saved);
        if (owner.Events.PrintPageFooter) {
            QRect pageRect(
                QPoint(std::max(leftMargin, sideMargin), std::max(top(), topMargin)),
                QPoint(pageWidth - 2 * leftMargin - 2 * sideMargin, pageHeight - 2 * topMargin));
            owner.Events.PrintPageFooter(owner, p, pageRect);
            penColor = QColor();
        }
    }

    // Tells whether a block of this height would enter the bottom zone, which is 5% of the page,
    // both top margins and the reserved footer rows. With a page of 1100, a margin of 25, 2 footer
    // lines and a line height of 17 the limit is 995, so a row at 940 fits (940 + 17 + 34 = 991)
    // and one at 950 does not.
    bool beyondPage(int height)
    {
        return top() + height + opt.FooterLines * lineHeight > pageHeight * 0.95 - 2 * topMargin;
    }

    // The foot has to come first: it prints the current page number and belongs to the page that
    // NewPage leaves behind.
    void newPage()
    {
        pageFoot();
        owner.m_printer.NewPage();
        pageHead();
    }

    // A line of framed texts, entry i under display position i; an empty list is an
    // empty line.
    void framedLine(const QStringList &texts)
    {
        if (texts.isEmpty()) {
            // A blank line is not checked against the page end; the next row or framed line makes
            // that check.
            top() += lineHeight;
            return;
        }
        const int height = 2 * bodyHeight;
        // A sum line that would run into the page foot goes to the next page.
        if (beyondPage(height + 1))
            newPage();
        // Needed although newPage ends with the body font, because a handler may have drawn in
        // another font just before this line.
        setFont(bodyFont);
        const int lineTop = top();
        int x = leftMargin;
        for (int pos = 0; pos < int(order.size()); ++pos) {
            if (widths[size_t(pos)] <= 1)
                continue;
            const QRect inside = drawBox(QRect(
                QPoint(x, lineTop), QPoint(x + scaled[size_t(pos)] - 1, lineTop + height - 1)));
            // A handler may return fewer texts than there are columns; the remaining boxes are
            // drawn empty.
            if (pos < texts.size()) {
                pen(Qt::black);
                drawCellText(inside.adjusted(4, 0, -4, 0), texts.at(pos),
                             src.HeaderAlignment(order[pos]));
            }
            x += scaled[size_t(pos)];
        }
        top() = lineTop + height + 1;
    }

    QStringList emptyTexts() const { return QStringList(order.size(), QString()); }

    // Runs a sum event while it asks for another line, at most MaxEventLines times.
    template <class Round> void eventLines(const QString &event, Round &&round)
    {
        bool another = true;
        for (int n = 0; another; ++n) {
            if (n == MaxEventLines) {
                Platform::Trace(kTraceWarning,
                                u"%1.Print(): %2 asked for more than %3 lines; stopped there"_s
                                    .arg(src.ComponentName(), event)
                                    .arg(MaxEventLines));
                return;
            }
            another = false;
            if (!round(another))
                return;
        }
    }

    // Rows belong to one group while consecutive keys are equal, so equal values that are not
    // adjacent form separate groups. Without GroupByData and with a negative SortColumn every key
    // is empty and the whole list is one group.
    QString groupKey(int row) const
    {
        if (opt.GroupByData)
            return QString::number(src.RowData(row));
        return opt.SortColumn >= 0 ? src.CellText(opt.SortColumn, row) : QString();
    }

    // Prints the sums of the group that ends at curItem and sets them back to zero for the next
    // one. A sum of exactly 0 becomes an empty text, which also keeps columns that are not summed
    // blank. Without a handler a blank line follows; with one, the handler decides on further
    // lines and gets the same texts back, including its own changes, in each round.
    void printGroup(std::vector<double> &sums, int curItem)
    {
        QStringList texts;
        for (double v : sums)
            texts.append(v == 0 ? QString() : Format(u"%.2n"_s, {v}));
        if (!owner.Events.OnPrintGroup) {
            framedLine(texts);
            top() += lineHeight;
        } else {
            eventLines(u"OnPrintGroup"_s, [&](bool &another) {
                if (!owner.Events.OnPrintGroup(owner, texts, curItem, another))
                    return false;
                framedLine(texts);
                return true;
            });
        }
        std::fill(sums.begin(), sums.end(), 0.0);
    }

    // Sets the pen only when it changes: every change is written into the PDF.
    void pen(const QColor &color)
    {
        if (penColor != color) {
            p.setPen(QPen(color, 1));
            penColor = color;
        }
    }

    void drawRow(int row)
    {
        const bool images = src.HasImages();
        const int rowTop = top();
        const int rowBottom = rowTop + lineHeight;
        const int shown = std::min(int(order.size()), src.SubItemCount(row) + 1);
        if (opt.GridLines) {
            gridRects.clear();
            int x = leftMargin + 4;
            for (int e = 0; e < shown; ++e) {
                const int wPrev = e > 0 ? scaled[size_t(e - 1)] : 0;
                // Here x is still the text start of the previous column, including its 4-pixel
                // padding. With a left margin of 10 and widths of 50 and 30, the rectangles start
                // at 11, 60 and, for a third column, 90.
                const int left = e == 0 ? x - 3 : x + wPrev - 4;
                gridRects.append(
                    QRectF(left + 0.5, rowTop + 0.5, scaled[size_t(e)], rowBottom + 1 - rowTop));
                x += wPrev;
            }
            pen(kButtonFace);
            // drawRects fills with the current brush, so it is switched off to draw outlines only.
            p.setBrush(Qt::NoBrush);
            p.drawRects(gridRects);
        }
        pen(Qt::black);
        int x = leftMargin + 4;
        for (int e = 0; e < shown; ++e) {
            const int col = order[e];
            if (e > 0)
                x += scaled[size_t(e - 1)];
            // Leaves 4 pixels free on both sides: a column of 60 gives its text 52. It is computed
            // before the image shift below, so an image narrows the text instead of pushing it
            // into the next column.
            const int right = x + scaled[size_t(e)] - 8;
            if (images) {
                const QRect square(QPoint(x, rowTop), QPoint(x + lineHeight - 3, rowBottom - 3));
                const QPixmap image = src.CellImage(row, col);
                if (!image.isNull())
                    p.drawPixmap(square, image);
                // Only column 0 makes room for its image. The shift is taken back at the end of
                // the pass, as x also carries the start of the next column.
                if (col == 0)
                    x += lineHeight;
            }
            if (widths[size_t(e)] > 1)
                drawCellText(QRect(QPoint(x, rowTop), QPoint(right - 1, rowBottom - 1)),
                             src.CellText(col, row), aligns[size_t(e)]);
            if (images && col == 0)
                x -= lineHeight;
        }
    }

    // The order matters: column widths and fonts must be known before pageHead, and lineHeight
    // before the first beyondPage or framedLine.
    void run()
    {
        order = src.DisplayOrder();
        const int columns = int(order.size());
        widths.resize(size_t(columns));
        scaled.resize(size_t(columns));
        summed.resize(size_t(columns));
        aligns.resize(size_t(columns));
        for (int pos = 0; pos < columns; ++pos) {
            const int col = order[pos];
            widths[size_t(pos)] = src.ColumnWidth(col);
            aligns[size_t(pos)] = src.HeaderAlignment(col);
            scaled[size_t(pos)] = rnd(widths[size_t(pos)] * zoom);
            // Without grouping the flags stay false and no cell is read as a number.
            if (opt.PrintGrouped) {
                const TSortColType type = src.ColumnType(col);
                summed[size_t(pos)] = type == sctNumeric || type == sctInteger;
            }
        }
        // The extra margins move the page foot, the page break limit and the rectangles offered to
        // the host. The horizontal position of the table does not depend on them.
        if (owner.m_printer.PrinterName().contains(u"FAXmaker"_s)) {
            sideMargin = 25;
            topMargin = 25;
        }

        // The list's font at the printer's resolution, brought back to screen pixels.
        const double sy = screenDpi(true);
        const int py = owner.m_printer.ResolutionY();
        QFont base = src.Font();
        if (base.family() == u"MS Sans Serif"_s)
            base.setFamily(u"Arial"_s);
        // pointSizeF() is not positive for a font defined by pixel size; its points are then
        // derived from the pixels and the screen resolution.
        double points = base.pointSizeF();
        if (points <= 0)
            points = base.pixelSize() * 72.0 / sy;
        // A font of 10 points at 600 dpi has 83 dots, which at zoom 1 and 96 screen dpi become a
        // body height of 13 and a title height of 20. With a LineHeight of 1 the row height is
        // then 17. The lower limit of 1 keeps very small zooms from producing a height of zero.
        const int h = rnd(points * py / 72.0);
        bodyHeight = std::max(1, rnd(h * zoom * sy / py));
        bodyFont = base;
        bodyFont.setPixelSize(bodyHeight);
        titleFont = base;
        titleFont.setPixelSize(std::max(1, rnd(h * zoom * sy / py * 15 / 10)));

        pageHead();
        lineHeight = std::max(1, rnd(bodyHeight * zoom * 13 / 10 * opt.LineHeight));

        if (owner.Events.OnPrintOldSums) {
            // The list is created once, so a second line starts with the texts of the first. An
            // emptied list ends the old sums without printing a line, whereas OnPrintSums below
            // gets fresh texts in each round.
            QStringList texts = emptyTexts();
            eventLines(u"OnPrintOldSums"_s, [&](bool &another) {
                owner.Events.OnPrintOldSums(owner, texts, another);
                if (texts.isEmpty())
                    return false;
                framedLine(texts);
                return true;
            });
        }

        const int rows = src.RowCount();
        const bool selectedOnly = opt.PrintSelected && src.SelCount() > 0;
        std::vector<double> sums(size_t(columns), 0.0);
        // Row 0 exists here, because TListPrinter::run returns early for an empty list.
        QString key = groupKey(0);
        setFont(bodyFont);
        for (int r = 0; r < rows; ++r) {
            if (selectedOnly && !src.RowSelected(r))
                continue;
            // The finished group is printed before the page check of the new row, since its sum
            // line can use up the space or start a new page itself.
            if (opt.PrintGrouped) {
                const QString rowKey = groupKey(r);
                if (rowKey != key) {
                    printGroup(sums, r - 1);
                    key = rowKey;
                }
            }
            // Checked once per row and not in a loop, so a row too high for any page is still
            // drawn and the print moves on.
            if (beyondPage(lineHeight))
                newPage();
            drawRow(r);
            if (opt.PrintGrouped) {
                for (int e = 0; e < columns; ++e) {
                    if (summed[size_t(e)])
                        sums[size_t(e)] += src.CellFloat(order[e], r);
                }
            }
            top() += lineHeight;
        }

        // The loop closes a group only when the key changes, so the last one is still open here.
        if (opt.PrintGrouped)
            printGroup(sums, rows - 1);
        if (owner.Events.OnPrintSums) {
            QStringList texts;
            eventLines(u"OnPrintSums"_s, [&](bool &another) {
                texts = emptyTexts();
                owner.Events.OnPrintSums(owner, texts, another);
                // An empty list together with a request for another line prints a blank line; an
                // empty list alone prints nothing.
                if (!texts.isEmpty() || another)
                    framedLine(texts);
                return true;
            });
        }
        pageFoot();
    }
};

// Keeps references only, so source and printer must outlive this object.
TListPrinter::TListPrinter(TListRowSource &source, TPrinter &printer)
    : m_source(source), m_printer(printer)
{}

TListPrinter::~TListPrinter() = default;

void TListPrinter::Print(double Zoom)
{
    if (m_printing) {
        // Only one request is remembered: a later one from the same run replaces the zoom of the
        // earlier one.
        m_pending = Zoom;
        return;
    }
    m_printing = true;
    // Clears the flag even when run throws; otherwise every later Print would only be noted and
    // never carried out.
    struct TDone
    {
        TListPrinter &p;
        ~TDone() { p.m_printing = false; }
    } done{*this};
    std::optional<double> zoom = Zoom;
    while (zoom) {
        // Also drops a request left behind by an earlier Print that ended with an exception before
        // it could be served.
        m_pending.reset();
        run(*zoom);
        zoom = std::exchange(m_pending, std::nullopt);
    }
}

void TListPrinter::run(double zoom)
{
    // Leaves before BeginDoc, so an empty list does not create an empty document.
    if (m_source.RowCount() == 0)
        return;
    const bool wasPrinting = m_printer.Printing();
    if (!wasPrinting) {
        m_printer.SetTitle(Platform::ApplicationTitle());
        if (Options.Landscape) {
            m_printer.SetLandscape(*Options.Landscape);
            Platform::Trace(kTraceSettings,
                            u"DBListView.Print(): Printer.Orientation set to %1"_s.arg(
                                *Options.Landscape ? u"poLandscape"_s : u"poPortrait"_s));
        }
        m_printer.BeginDoc();
    }
    // Ends only a document begun here. The printer goes back to portrait whenever the option held
    // a value; with nullopt its orientation is not touched.
    auto finish = [&] {
        if (wasPrinting)
            return;
        m_printer.EndDoc();
        if (Options.Landscape)
            m_printer.SetLandscape(false);
    };
    QPainter &painter = *m_printer.Canvas();
    painter.save();
    try {
        // Discards the caller's transform for the duration of the print, so that layout pixels map
        // straight to printer dots; the restore below brings it back.
        painter.resetTransform();
        painter.scale(m_printer.ResolutionX() / screenDpi(false),
                      m_printer.ResolutionY() / screenDpi(true));
        Job job(*this, painter, zoom);
        job.run();
    } catch (...) {
        painter.restore();
        try {
            finish();
        } catch (const Exception &e) {
            Platform::Trace(1, u"%1.Print(): %2"_s.arg(m_source.ComponentName(), e.Message()));
        }
        throw;
    }
    painter.restore();
    finish();
}
