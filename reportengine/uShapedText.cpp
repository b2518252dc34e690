/*
 * Lays out single lines of text once and keeps them, so that repeated measuring and drawing need
 * no new shaping. A TShapedLine holds one text with its width and, as a rule, its layout, and is
 * valid for one font, resolution and direction. TShapedTextCache first tries the line it returned
 * last, then two generations of kept texts, and lays out a new line only when these fail. Lines
 * are handed out as shared pointers, so one in use outlives its removal from the cache.
 */
#include "reportengine/uShapedText.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <bit>

namespace {

// QFontMetrics::horizontalAdvance ends a text at this character (the separator of a text's
// variants of several lengths); such a line is measured the same way.
constexpr char16_t kVariantSeparator = 0x9C;

int DpiOf(const QPaintDevice *device)
{
    return device ? device->logicalDpiY() : 0;
}

} // namespace

TShapedLine::TShapedLine(const QString &text, const QFont &font, const QPaintDevice *device,
                         Qt::LayoutDirection direction)
    : m_text(text), m_font(font), m_dpi(DpiOf(device)), m_direction(direction),
      m_drawsItself(font.underline() || font.strikeOut() || font.overline())
{
    if (m_text.isEmpty())
        return;
    if (m_text.contains(QChar(kVariantSeparator))) {
        const QFontMetrics fm = device ? QFontMetrics(font, device) : QFontMetrics(font);
        m_width = fm.horizontalAdvance(m_text);
        m_drawsItself = true;
        return;
    }
    // One line without wrapping, and so wide that nothing breaks it. Trailing blanks count towards
    // the width. The cache flag keeps the shaped glyphs after endLayout for later drawing.
    m_layout = std::make_unique<QTextLayout>(m_text, m_font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(direction);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, 0));
        // the advance, not the natural width: that one adds the overhang of a last glyph
        m_width = qRound(line.horizontalAdvance());
    }
    m_layout->endLayout();
}

TShapedLine::TShapedLine(TShapedLine &&) noexcept = default;
TShapedLine &TShapedLine::operator=(TShapedLine &&) noexcept = default;
TShapedLine::~TShapedLine() = default;

bool TShapedLine::Serves(const QString &text, const QFont &font, int dpi,
                         Qt::LayoutDirection direction) const
{
    return dpi == m_dpi && direction == m_direction && text == m_text && font == m_font;
}

// Draws at x = 0 with the baseline at y = ascent, so the caller moves the painter to the line's
// place. The drawText branch uses the painter's own font, which must therefore be the line's font.
void TShapedLine::Draw(QPainter &canvas, int ascent) const
{
    if (m_text.isEmpty())
        return;
    if (m_drawsItself || !m_layout || m_layout->lineCount() == 0) {
        canvas.drawText(QPoint(0, ascent), m_text);
        return;
    }
    // A line is placed by its top edge: with ascent 12 and a line ascent of 11.25 the top lies at
    // 0.75.
    const QTextLine line = m_layout->lineAt(0);
    // The line's own ascent is exact (1/64 units), so the baseline lands on ascent exactly.
    line.draw(&canvas, QPointF(0, ascent - line.ascent()));
}

namespace {
constexpr int kSeenOnceFrom = 256;
} // namespace

TShapedTextCache::TShapedTextCache(int capacity) : m_capacity(std::max(1, capacity)) {}

TShapedTextCache::~TShapedTextCache() = default;

// Keeps the fonts used lately, the latest in front. The reference points into m_fonts and holds
// only until the next call or Clear.
const QFont &TShapedTextCache::Font(const QPainter &canvas)
{
    const int dpi = DpiOf(canvas.device());
    const QFont &font = canvas.font();
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i].dpi == dpi && m_fonts[i].font == font) {
            if (i > 0)
                std::swap(m_fonts[i], m_fonts[0]);
            return m_fonts[0].font;
        }
    }
    // the painter's font is already at the device's resolution
    constexpr size_t kFonts = 4;
    if (m_fonts.size() < kFonts)
        m_fonts.push_back({});
    // Moves the last entry to the front, where it is overwritten. With four fonts held, the last
    // one in the list is the one lost.
    std::rotate(m_fonts.rbegin(), m_fonts.rbegin() + 1, m_fonts.rend());
    m_fonts[0] = TKeptFont{font, dpi};
    return m_fonts[0].font;
}

std::shared_ptr<const TShapedLine> TShapedTextCache::Line(const QString &text,
                                                          const QPainter &canvas)
{
    const QFont &font = Font(canvas);
    const int dpi = DpiOf(canvas.device());
    const Qt::LayoutDirection direction = canvas.layoutDirection();
    auto served = [&](const std::shared_ptr<const TShapedLine> &l) {
        return l->Serves(text, font, dpi, direction);
    };
    if (m_last && served(m_last))
        return m_last;
    m_last = Find(text, font, dpi, direction, canvas.device());
    return m_last;
}

// A line found in m_past is put into m_present again, so texts in use survive the next change of
// generation.
std::shared_ptr<const TShapedLine> TShapedTextCache::Find(const QString &text, const QFont &font,
                                                          int dpi, Qt::LayoutDirection direction,
                                                          const QPaintDevice *device)
{
    auto served = [&](const std::shared_ptr<const TShapedLine> &l) {
        return l->Serves(text, font, dpi, direction);
    };
    auto present = m_present.find(text);
    if (present != m_present.end()) {
        if (auto it = std::find_if(present->begin(), present->end(), served); it != present->end())
            return *it;
    }
    std::shared_ptr<const TShapedLine> line;
    if (auto past = m_past.find(text); past != m_past.end()) {
        if (auto it = std::find_if(past->begin(), past->end(), served); it != past->end())
            line = *it;
    }
    if (!line) {
        line = std::make_shared<const TShapedLine>(text, font, device, direction);
        // a text held in no form yet is kept from its second use on (in a cache of a size
        // to serve a report; a small one keeps every text)
        if (present == m_present.end() && m_capacity >= kSeenOnceFrom) {
            // The set lowest bit keeps the hash from being 0, which marks a free slot.
            const size_t hash = size_t(qHash(text)) | 1;
            // four slots a text the cache holds, made on the first text laid out
            if (m_seenOnce.empty())
                m_seenOnce.assign(std::bit_ceil(4 * size_t(m_capacity)), 0);
            // The table size is a power of two, and the top bits of the product give the slot:
            // capacity 1000 makes 4096 slots and 12 bits. Texts that share a slot overwrite each
            // other, which costs a further layout but does not give a wrong line.
            const int bits = std::countr_zero(m_seenOnce.size());
            size_t &slot =
                m_seenOnce[size_t((quint64(hash) * 0x9E3779B97F4A7C15ULL) >> (64 - bits))];
            if (slot != hash) {
                slot = hash;
                return line;
            }
        }
    }
    if (present == m_present.end()) {
        // A full generation becomes the past one and the former past is dropped, so at capacity
        // 256 at most 512 entries are held. More fonts for a text already present do not count.
        if (m_present.size() >= m_capacity) {
            m_past = std::move(m_present);
            m_present.clear();
        }
        present = m_present.insert(text, {});
    }
    present->push_back(line);
    return line;
}

void TShapedTextCache::Clear()
{
    m_fonts.clear();
    m_last.reset();
    m_present.clear();
    m_past.clear();
    m_seenOnce.clear();
}

// Counts texts, not lines. A text taken over from m_past stays there too and counts in both.
int TShapedTextCache::Count() const
{
    return int(m_present.size() + m_past.size());
}
