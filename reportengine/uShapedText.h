#pragma once

// Text shaped once. Qt's text engine lays a line out (fonts per script, shaping with kerning
// and ligatures, glyph advances) on every QFontMetrics::horizontalAdvance and again on every
// QPainter::drawText, and with the fonts a desktop substitutes for "Arial" each layout reloads
// the glyph advances from the font file. A TShapedLine is laid out a single time and serves
// the width for wrapping and alignment and the painting; TShapedTextCache keeps lines by
// text, so a caption or a header repeated on every page is laid out once for the whole
// report.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextLayout;

class TShapedLine
{
public:
    // Lays text out (one line, no line breaks in it) with font as the device resolves it.
    TShapedLine(const QString &text, const QFont &font, const QPaintDevice *device,
                Qt::LayoutDirection direction);
    TShapedLine(TShapedLine &&) noexcept;
    TShapedLine &operator=(TShapedLine &&) noexcept;
    ~TShapedLine();

    const QString &Text() const { return m_text; }
    // The advance of the whole line, rounded as QFontMetrics::horizontalAdvance rounds it.
    int Width() const { return m_width; }
    // Whether a line laid out for text with font on a device of dpi (logical, vertical)
    // serves this text.
    bool Serves(const QString &text, const QFont &font, int dpi,
                Qt::LayoutDirection direction) const;
    // Draws the line with its baseline start at (0, ascent) as QPainter::drawText(QPoint(0,
    // ascent), Text()) would draw it; the canvas must carry the font the line was laid out
    // with.
    void Draw(QPainter &canvas, int ascent) const;

private:
    QString m_text;
    QFont m_font;
    int m_dpi = 0;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    int m_width = 0;
    // Underlined, struck-out or overlined text is drawn by QPainter::drawText: the text
    // layout draws those lines in another way, a pixel off.
    bool m_drawsItself = false;
    std::unique_ptr<QTextLayout> m_layout;
};

// Lines laid out before, by text: a line asked for again with the same font on a device of the
// same resolution is taken from here instead of being laid out anew (a report's captions,
// headers, account numbers, dates and amounts repeat from row to row and page to page). It
// holds the lines of two generations of capacity texts each: a line used in the last
// generation moves into the present one, the older ones go. A cache of 256 texts or more
// keeps a text from its second use on: most texts of a long list occur once, and keeping
// each of them only churned the heap (a table of the hashes of texts seen once tells the
// second use, now and then a text more than once).
// The line asked for last is at hand whether kept or not (measured, then drawn).
class TShapedTextCache
{
public:
    explicit TShapedTextCache(int capacity = 2048);
    TShapedTextCache(const TShapedTextCache &) = delete;
    TShapedTextCache &operator=(const TShapedTextCache &) = delete;
    ~TShapedTextCache();

    // The line for text with the canvas's font, from the cache or laid out now.
    std::shared_ptr<const TShapedLine> Line(const QString &text, const QPainter &canvas);
    // A font equal to the canvas's, at the canvas's resolution, that keeps the font engines
    // Qt finds for it: a painter's setFont makes a new font object every time, and each new
    // one looks its engines up in the font database again (for its metrics and for every
    // line laid out with it). Lines are laid out with it.
    const QFont &Font(const QPainter &canvas);
    void Clear();
    // The texts held (both generations).
    int Count() const;

private:
    std::shared_ptr<const TShapedLine> Find(const QString &text, const QFont &font, int dpi,
                                            Qt::LayoutDirection direction,
                                            const QPaintDevice *device);

    using TVariants = std::vector<std::shared_ptr<const TShapedLine>>;
    int m_capacity;
    // the line found last: measuring a line and drawing it ask for it twice in a row
    std::shared_ptr<const TShapedLine> m_last;
    QHash<QString, TVariants> m_present;
    QHash<QString, TVariants> m_past;
    // by its hash, the hash of the text last seen once there (0: none)
    std::vector<size_t> m_seenOnce;
    struct TKeptFont
    {
        QFont font;
        int dpi = 0;
    };
    std::vector<TKeptFont> m_fonts; // a few, the one used last first
};
