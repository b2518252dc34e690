/*
 * Converts a list's column layout to its stored text and back. ListLayoutString joins the fields
 * with tabs, adds the sort part and escapes the whole. ReadListLayout unescapes first and then
 * takes the fields off the front in the order they were written, so both functions must change
 * together. It collects into a local layout, and the caller's is replaced only once everything has
 * passed.
 */
#include "foundation/ListLayout.h"

#include "foundation/UtStrin.h"
#include "platform/Codepages.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Control characters, and the escape character itself, as "|" and the character with
// bit 7 set: the reader turns "|" + x back into x without bit 7, so a "|" in a caption
// comes back as "|".
QByteArray escapeListLayout(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 4);
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        // A tab (9) is stored as "|" and 0x89, and "|" (0x7C) as "|" and 0xFC.
        if (b < 32 || c == '|') {
            out += '|';
            out += static_cast<char>(b | 0x80);
        } else {
            out += c;
        }
    }
    return out;
}

// Checked as 64 bits, before the callers narrow the width to int.
bool layoutWidthOk(qint64 width)
{
    return width >= 0 && width <= ListLayoutMaxWidth;
}

} // namespace

QByteArray ListLayoutString(const TListLayout &layout)
{
    QByteArray raw;
    // Widths 100 and 80 give "WO2", 100 and 80, each followed by a tab.
    if (layout.WidthOnly) {
        raw += "WO" + QByteArray::number(qsizetype(layout.Columns.size())) + '\t';
        for (const TListLayoutColumn &column : layout.Columns)
            raw += QByteArray::number(column.Width) + '\t';
    } else {
        for (const TListLayoutColumn &column : layout.Columns)
            raw += QByteArray::number(column.Tag) + '\t' + QByteArray::number(column.Width) + '\t' +
                   QByteArray::number(column.Alignment) + '\t' +
                   Cp1252::fromUnicode(column.Caption) + '\t';
    }
    // Column 3 with order 1 gives "3S1S". An order without a column is not written, as the reader
    // would take it for the column.
    if (layout.SortColumn) {
        raw += QByteArray::number(*layout.SortColumn) + 'S';
        if (layout.SortOrder)
            raw += QByteArray::number(*layout.SortOrder) + 'S';
    }
    return escapeListLayout(raw);
}

bool ReadListLayout(const QByteArray &text, TListLayout &layout, QString &why)
{
    why.clear();
    if (TrimAnsi(text).isEmpty())
        return false;
    // Each column brings tabs, and these are stored escaped, so a text without an escape character
    // holds no columns.
    if (!text.contains('|') && !text.contains('\xFF')) {
        why = u"kein Spaltenlayout"_s;
        return false;
    }
    TListLayout read;
    QByteArray s = UnescapeCtrlCharsAnsi(text, '|');
    // The full form starts with a numeric tag and so cannot be mistaken for "WO".
    if (!s.startsWith("WO")) {
        // The sort part has no tab, so it is what remains in s when the loop ends. Captions are
        // consumed by then, and an "S" in one cannot pass for a sort mark.
        while (s.contains('\t')) {
            const int k = int(read.Columns.size()) + 1;
            if (k > ListLayoutMaxColumns) {
                why = u"mehr als %1 Spalten"_s.arg(ListLayoutMaxColumns);
                return false;
            }
            const qint64 tag = FetchIntAnsi(s, "\t");
            const qint64 width = FetchIntAnsi(s, "\t");
            const qint64 alignment = FetchIntAnsi(s, "\t");
            const QString caption = Cp1252::toUnicode(FetchTokenAnsi(s, "\t"));
            // The upper bound keeps the conversion to int below from changing the tag.
            if (tag < 0 || tag > std::numeric_limits<int>::max()) {
                why = u"Spalte %1: Kennung %2 ungültig"_s.arg(k).arg(tag);
                return false;
            }
            if (!layoutWidthOk(width)) {
                why = u"Spalte %1: Breite %2 ungültig"_s.arg(k).arg(width);
                return false;
            }
            if (alignment < 0 || alignment > 2) {
                why = u"Spalte %1: Ausrichtung %2 ungültig"_s.arg(k).arg(alignment);
                return false;
            }
            read.Columns.push_back({int(tag), int(width), int(alignment), caption});
        }
        // Reached by a text that holds nothing but a sort part, for example.
        if (read.Columns.empty()) {
            why = u"keine Spalte"_s;
            return false;
        }
    } else {
        read.WidthOnly = true;
        s = s.mid(2, 999);
        const qint64 count = FetchIntAnsi(s, "\t");
        // Bounds the loop below. Unlike the full form, a count of 0 is accepted and gives a layout
        // without columns.
        if (count < 0 || count > ListLayoutMaxColumns) {
            why = u"Spaltenzahl %1 ungültig"_s.arg(count);
            return false;
        }
        for (qint64 k = 1; k <= count; ++k) {
            // A missing width reads as 0 and passes, so a text with fewer widths than its count is
            // filled up with zeros.
            const qint64 width = FetchIntAnsi(s, "\t");
            if (!layoutWidthOk(width)) {
                why = u"Spalte %1: Breite %2 ungültig"_s.arg(k).arg(width);
                return false;
            }
            read.Columns.push_back({0, int(width), 0, QString()});
        }
    }
    if (s.contains('S')) {
        // a column behind the list (or no number at all) ends as "none"
        const qint64 column = FetchIntAnsi(s, "S");
        // Column 255 is kept, 256 becomes -1.
        read.SortColumn = column >= -1 && column < ListLayoutMaxColumns ? int(column) : -1;
        // Without a second "S" the order stays unset; a number other than 1 means ascending.
        if (s.contains('S'))
            read.SortOrder = FetchIntAnsi(s, "S") == 1 ? 1 : 0;
    }
    layout = std::move(read);
    return true;
}
