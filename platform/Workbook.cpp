/*
 * Holds a workbook in memory (sheets of cells, columns, merges, interned formats and chart sheets)
 * and writes it as an xlsx file through libxlsxwriter. Cells and columns store an index into the
 * workbook's list of formats, and a cell's own format lies over its column's, both while editing
 * and when saving. SaveAs sets up a sheet's columns first and then sends its rows down one of two
 * paths: streamed as XML into the writer's temporary file, or through the writer's own cell store,
 * which charts need. Rows and columns count from 0 here; messages and the file count from 1.
 */
#include "platform/Workbook.h"

#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTraceWarning = 17;
// Width in characters of a column without a width of its own; ColumnWidth, AutoFitColumn and
// SaveAs share it, so the screen and the file agree.
constexpr double kDefaultColumnWidth = 8.43;
// The spreadsheet format allows no wider column; SetColumnWidth and AutoFitColumn clamp to it.
constexpr double kMaxColumnWidth = 255;

// A property that is not set in other leaves mine as it is. One that is set wins even when its
// value is false, so an overlay can switch bold off again.
template <class T> void overlayOne(std::optional<T> &mine, const std::optional<T> &other)
{
    if (other)
        mine = other;
}

// Takes 0-based positions and reports them 1-based: row 0, column 0 appears in the message as
// "Zeile 1, Spalte 1". Private::cell grows the storage to whatever position it is given, so this
// check must come before it.
void checkCell(int row, int col)
{
    if (row < 0 || row >= WorkbookMaxRows || col < 0 || col >= WorkbookMaxColumns)
        throw EInvalidArgument(
            u"Die Zelle (Zeile %1, Spalte %2) liegt außerhalb der Tabelle."_s.arg(row + 1).arg(col +
                                                                                               1));
}

void checkColumn(int col)
{
    if (col < 0 || col >= WorkbookMaxColumns)
        throw EInvalidArgument(u"Die Spalte %1 liegt außerhalb der Tabelle."_s.arg(col + 1));
}

// A key that tells formats apart, for interning: each property's presence and its bytes.
QByteArray formatKey(const TCellFormat &f)
{
    // The fields follow one another in a fixed order, with a presence byte before each, so an
    // unset property and one set to zero give different keys. A property added to TCellFormat must
    // be added here and in Overlay too; left out here, two formats that differ only in it would
    // share one index.
    QByteArray k;
    k.reserve(64);
    auto add = [&k](const auto &opt) {
        if (opt) {
            const auto value = *opt;
            k += '\1';
            k.append(reinterpret_cast<const char *>(&value), sizeof value);
        } else {
            k += '\0';
        }
    };
    auto text = [&k](const std::optional<QString> &opt) {
        if (opt) {
            // The length goes before the characters, so the end of a text cannot be mistaken for
            // the start of the next property.
            const qsizetype n = opt->size();
            k += '\1';
            k.append(reinterpret_cast<const char *>(&n), sizeof n);
            k.append(reinterpret_cast<const char *>(opt->utf16()), n * 2);
        } else {
            k += '\0';
        }
    };
    text(f.FontName);
    add(f.FontSize);
    add(f.Bold);
    add(f.Italic);
    add(f.Underline);
    add(f.StrikeOut);
    add(f.Wrap);
    add(f.FontColor);
    add(f.BackColor);
    add(f.HorzAlign);
    add(f.VertAlign);
    text(f.NumberFormat);
    add(f.BorderTop);
    add(f.BorderLeft);
    add(f.BorderBottom);
    add(f.BorderRight);
    add(f.BorderTopColor);
    add(f.BorderLeftColor);
    add(f.BorderBottomColor);
    add(f.BorderRightColor);
    return k;
}

// Returns the reason why a name cannot be used, or an empty string when it can. AddSheet,
// RenameSheet and AddChartSheet put the reason into their exceptions, so a bad name is refused at
// once and not when the file is written.
QString sheetNameProblem(const QString &name)
{
    if (name.isEmpty())
        return u"Der Name ist leer."_s;
    if (name.size() > WorkbookMaxSheetNameLength)
        return u"Der Name ist länger als %1 Zeichen."_s.arg(WorkbookMaxSheetNameLength);
    for (QChar c : name) {
        if (QStringView(u":\\/?*[]").contains(c))
            return u"Das Zeichen \"%1\" ist nicht erlaubt."_s.arg(c);
    }
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return u"Ein Apostroph am Anfang oder Ende ist nicht erlaubt."_s;
    return QString();
}

// True when the number format shows a date or a time.
bool isDateFormat(const QString &format)
{
    // The first telling character outside quotes decides: in "0.00" the 0 makes it a number, in
    // "dd.mm.yyyy" the d makes it a date. Quoted text and a character after a backslash are
    // literals and do not count.
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'\\') {
            ++i;
        } else if (!quoted && (c == u'0' || c == u'#')) {
            return false;
        } else if (!quoted && QStringView(u"dDyYhH").contains(c)) {
            return true;
        }
    }
    return false;
}

// How a number format shows a number, read once per format (its first section only).
struct TNumberLayout
{
    // General also stands for an empty format; Fixed covers everything that is neither General nor
    // a date.
    enum Kind { General, Date, Fixed } kind = General;
    int dateLength = 0; // a date: the characters of its pattern
    // The zeros after the point; these places are shown even when they are 0.
    int decimals = 0;
    bool grouping = false;
    // Characters shown besides the number itself: quoted text, escaped characters and the gaps
    // made by "_".
    int literals = 0;
};

// Reads the format into counts, so that AutoFitColumn can measure many cells without parsing it
// again. The format #,##0.00" kg" gives grouping, 2 decimals and 3 literals (the blank, k and g).
TNumberLayout numberLayout(const QString &format)
{
    TNumberLayout l;
    if (format.isEmpty() || format.compare(u"General"_s, Qt::CaseInsensitive) == 0)
        return l;
    if (isDateFormat(format)) {
        l.kind = TNumberLayout::Date;
        // A date is taken to be as long as its pattern without quotes and backslashes:
        // "dd.mm.yyyy" gives 10, whatever the day.
        l.dateLength = int(format.section(u';', 0, 0).remove(u'"').remove(u'\\').size());
        return l;
    }
    l.kind = TNumberLayout::Fixed;
    const QString first = format.section(u';', 0, 0);
    bool afterPoint = false;
    bool quoted = false;
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QChar c = first.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            // Inside quotes a point, comma or zero is plain text, so this test must come before
            // the ones that give those characters a meaning.
            ++l.literals;
        } else if (c == u'\\') {
            ++l.literals;
            ++i;
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            l.grouping = true;
        } else if (c == u'0' && afterPoint) {
            ++l.decimals;
        } else if (c == u'_') {
            // "_" leaves a gap as wide as the character after it; that character is not shown, so
            // the pair counts as one.
            ++l.literals;
            ++i;
        }
    }
    return l;
}

// The characters a number takes when shown with the layout. Fixed formats are counted
// without building the text where that is exact: below 10^15, not negative and rounding to
// zero, and with an integer part that cannot carry into one more digit.
int numberDisplayLength(double value, const TNumberLayout &l)
{
    switch (l.kind) {
    case TNumberLayout::General:
        // Up to 11 significant digits, as a close estimate of what a cell without a number format
        // shows.
        return int(QString::number(value, 'g', 11).size());
    case TNumberLayout::Date:
        return l.dateLength;
    case TNumberLayout::Fixed:
        break;
    }
    // For -1234.5 with #,##0.00: four digits, one for the sign, three for the point and decimals,
    // one for the separator, so 9, the length of "-1,234.50". NaN and infinity fail the comparison
    // with 1e15 and take the slow way below.
    const double a = std::fabs(value);
    if (a < 1e15 && !(value < 0 && a < 1)) {
        const double whole = std::floor(a);
        int digits = 1;
        for (double w = whole; w >= 10; w = std::floor(w / 10))
            ++digits;
        // 9, 99, 999 … may round up to one more digit
        bool nines = whole >= 9;
        // Looks at the digits of the integer part from the right and stops at the first that is
        // not 9. 99.999 with two decimals becomes "100.00", one digit more than counted, so such
        // values are built as text below.
        for (double w = whole; nines && w >= 1; w = std::floor(w / 10))
            nines = std::fmod(w, 10) == 9;
        if (!nines) {
            int length = (value < 0 ? 1 : 0) + digits + (l.decimals > 0 ? 1 + l.decimals : 0);
            if (l.grouping)
                length += (digits - 1) / 3;
            return length + l.literals;
        }
    }
    // A fixed English locale keeps the length independent of the user's settings; separators are
    // one character wide here.
    static const QLocale c(QLocale::English, QLocale::UnitedStates);
    const QString text =
        l.grouping ? c.toString(value, 'f', l.decimals) : QString::number(value, 'f', l.decimals);
    return int(text.size()) + l.literals;
}

lxw_color_t lxwColor(quint32 rgb)
{
    // Drops the top byte, so that only red, green and blue remain. The writer takes the value 0
    // for "no colour set", so black has to go through its own constant or it would be lost.
    rgb &= 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

uint8_t lxwBorder(TBorderLine b)
{
    // There is no default branch, so a compiler can warn when TBorderLine gains a value that has
    // no line style here.
    switch (b) {
    case TBorderLine::Thin:
        return LXW_BORDER_THIN;
    case TBorderLine::Medium:
        return LXW_BORDER_MEDIUM;
    case TBorderLine::Thick:
        return LXW_BORDER_THICK;
    case TBorderLine::Dashed:
        return LXW_BORDER_DASHED;
    case TBorderLine::Dotted:
        return LXW_BORDER_DOTTED;
    case TBorderLine::DashDot:
        return LXW_BORDER_DASH_DOT;
    case TBorderLine::DashDotDot:
        return LXW_BORDER_DASH_DOT_DOT;
    case TBorderLine::MediumDashed:
        return LXW_BORDER_MEDIUM_DASHED;
    case TBorderLine::MediumDashDot:
        return LXW_BORDER_MEDIUM_DASH_DOT;
    case TBorderLine::MediumDashDotDot:
        return LXW_BORDER_MEDIUM_DASH_DOT_DOT;
    case TBorderLine::None:
        break;
    }
    return LXW_BORDER_NONE;
}

} // namespace

// ---------------------------------------------------------------------------------
// TCellFormat

void TCellFormat::Overlay(const TCellFormat &o)
{
    // Goes through the same properties as formatKey; one missing here would be silently dropped
    // whenever formats are combined.
    overlayOne(FontName, o.FontName);
    overlayOne(FontSize, o.FontSize);
    overlayOne(Bold, o.Bold);
    overlayOne(Italic, o.Italic);
    overlayOne(Underline, o.Underline);
    overlayOne(StrikeOut, o.StrikeOut);
    overlayOne(Wrap, o.Wrap);
    overlayOne(FontColor, o.FontColor);
    overlayOne(BackColor, o.BackColor);
    overlayOne(HorzAlign, o.HorzAlign);
    overlayOne(VertAlign, o.VertAlign);
    overlayOne(NumberFormat, o.NumberFormat);
    overlayOne(BorderTop, o.BorderTop);
    overlayOne(BorderLeft, o.BorderLeft);
    overlayOne(BorderBottom, o.BorderBottom);
    overlayOne(BorderRight, o.BorderRight);
    overlayOne(BorderTopColor, o.BorderTopColor);
    overlayOne(BorderLeftColor, o.BorderLeftColor);
    overlayOne(BorderBottomColor, o.BorderBottomColor);
    overlayOne(BorderRightColor, o.BorderRightColor);
}

bool TCellFormat::IsEmpty() const
{
    return *this == TCellFormat();
}

// ---------------------------------------------------------------------------------
// TWorksheet

namespace {

// A cell takes 16 bytes: a sheet holds many of them, mostly numbers. Texts (and formulas)
// live in the sheet's list of texts; the cell keeps its place there.
struct TCell
{
    double number = 0;  // the number, or the formula's last value
    // An index into the workbook's formats. The column's format is not mixed in, so a later change
    // to the column still reaches the cell.
    qint32 format = -1; // the cell's own format, -1: none
    // A text in place 5 is stored as 5 * 4 plus the kind and is found at texts[4]. Place 0 means
    // that there is no text, which is why places count from 1.
    quint32 packed = 0; // the kind in the low two bits, above them the text's place + 1

    TCellKind kind() const { return TCellKind(packed & 3); }
    quint32 textSlot() const { return packed >> 2; } // 0: no text
};
static_assert(sizeof(TCell) == 16);
// The kind has two bits in packed; a fifth kind would spill into the text's place.
static_assert(int(TCellKind::Formula) <= 3);
// The 30 bits left beside the kind limit how many places a sheet can address.
constexpr quint32 kMaxTextSlot = (1u << 30) - 1;

struct TColumn
{
    // Without a value the default width applies. Being optional keeps a column that was set to the
    // default apart from one that nobody touched.
    std::optional<double> width;
    bool hidden = false;
    int format = -1; // applies to every cell of the column
};

} // namespace

struct TWorksheet::Private
{
    // Not owned: the workbook owns the sheet and must outlive it, as overlaid and EffectiveFormat
    // look up formats through this pointer.
    TWorkbook *book = nullptr;
    QString name;
    // Rows differ in length, and a row or cell beyond the end simply does not exist. Read through
    // find, which tells this by a null pointer; cell creates what is missing.
    std::vector<std::vector<TCell>> rows;
    std::vector<TColumn> columns;
    // Merge keeps these free of overlaps and of single cells; insideMerge and collectRow stop at
    // the first range that matches and rely on it.
    QList<TRange> merges;
    // First and last row, both included, the smaller first.
    std::optional<std::pair<int, int>> titles;
    std::optional<std::pair<int, int>> titleColumns;
    std::optional<bool> landscape;
    bool protect = false;
    // Kept in order, so the streamer finds the last hidden row at the end of the set.
    std::set<int> hiddenRows;
    // Entries stay right for the life of the sheet because the workbook only appends formats: an
    // index once handed out keeps its meaning.
    QHash<QByteArray, int> overlays; // (format index, overlay key) -> format index
    std::vector<QString> texts;      // the texts and formulas of the cells
    // Holds 1-based places, as textSlot gives them, not indexes into texts.
    std::vector<quint32> freeSlots;  // places in texts no cell uses

    // The reference points into texts, or to a shared empty string. Do not keep it across a call
    // that sets a text, since the list may move when it grows.
    const QString &text(const TCell &c) const
    {
        static const QString none;
        const quint32 slot = c.textSlot();
        return slot ? texts[slot - 1] : none;
    }

    // Gives the cell a kind with a text, reusing its place or a free one.
    void setText(TCell &c, TCellKind kind, QString text)
    {
        // A cell that already has a text keeps its place and the old text is overwritten, so
        // setting a cell again and again does not make the list grow.
        quint32 slot = c.textSlot();
        if (!slot && !freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        }
        if (slot) {
            texts[slot - 1] = std::move(text);
        } else {
            // Thrown before the cell's kind or place changes; one place more would no longer fit
            // into packed.
            if (texts.size() >= kMaxTextSlot)
                throw EInvalidArgument(
                    u"Die Tabelle \"%1\" kann keine weiteren Texte aufnehmen."_s.arg(name));
            texts.push_back(std::move(text));
            // Taken after the push, so the size is already the 1-based place: the fifth text gets
            // place 5.
            slot = quint32(texts.size());
        }
        c.packed = (slot << 2) | quint32(kind);
    }

    // Gives the cell a kind without a text; its place becomes free.
    void setKind(TCell &c, TCellKind kind)
    {
        if (const quint32 slot = c.textSlot()) {
            // Releases the string's memory now; the entry itself stays, because the places of
            // other cells count from the start of the list.
            texts[slot - 1] = QString();
            freeSlots.push_back(slot);
        }
        c.packed = quint32(kind);
    }

    // Gives the cell for writing and creates the row and the cells up to it when needed. The
    // reference holds only until the same row grows, so fetch it again after asking for a cell
    // further right.
    TCell &cell(int row, int col)
    {
        checkCell(row, col);
        if (size_t(row) >= rows.size())
            rows.resize(size_t(row) + 1);
        std::vector<TCell> &r = rows[size_t(row)];
        if (size_t(col) >= r.size()) {
            // a new row is mostly as wide as the one above: room for that at once
            if (r.empty() && row > 0)
                r.reserve(std::max(size_t(col) + 1, rows[size_t(row) - 1].size()));
            r.resize(size_t(col) + 1);
        }
        return r[size_t(col)];
    }

    // Looks without creating anything: null for a position that was never stored, and also for one
    // outside the sheet. Reading a large sheet therefore takes no extra memory.
    const TCell *find(int row, int col) const
    {
        if (row < 0 || col < 0 || size_t(row) >= rows.size())
            return nullptr;
        const std::vector<TCell> &r = rows[size_t(row)];
        return size_t(col) < r.size() ? &r[size_t(col)] : nullptr;
    }

    // As cell does for cells: creates the columns up to col. The reference is lost when a later
    // call makes the list grow.
    TColumn &column(int col)
    {
        checkColumn(col);
        if (size_t(col) >= columns.size())
            columns.resize(size_t(col) + 1);
        return columns[size_t(col)];
    }

    const TColumn *findColumn(int col) const
    {
        return col >= 0 && size_t(col) < columns.size() ? &columns[size_t(col)] : nullptr;
    }

    // -1 when the column has no format or was never touched; FormatAt turns -1 into an empty
    // format.
    int columnFormat(int col) const
    {
        const TColumn *c = findColumn(col);
        return c ? c->format : -1;
    }

    // Overlays format on the format index `from`, remembering results in memo (for one
    // call) and in the sheet's list of overlays done (for all: a sheet is formatted cell by
    // cell with few formats). formatKeyBytes: the overlay's key, made on first need.
    int overlaid(int from, const TCellFormat &format, QHash<int, int> &memo,
                 QByteArray &formatKeyBytes)
    {
        // The memo is keyed by the old index alone, so it is good for one overlay format only;
        // callers start a new one for each call. In a range of unformatted cells the first one
        // does the work and the rest find -1 here.
        auto it = memo.constFind(from);
        if (it != memo.constEnd())
            return *it;
        // A finished key is never empty, as each property adds at least its presence byte, so an
        // empty one means "not made yet".
        if (formatKeyBytes.isEmpty())
            formatKeyBytes = formatKey(format);
        QByteArray key(reinterpret_cast<const char *>(&from), sizeof from);
        key += formatKeyBytes;
        auto done = overlays.constFind(key);
        if (done == overlays.constEnd()) {
            // Works on a copy: the stored format is shared by other cells and must not change.
            TCellFormat f = from >= 0 ? book->FormatAt(from) : TCellFormat();
            f.Overlay(format);
            done = overlays.insert(key, book->InternFormat(f));
        }
        memo.insert(from, *done);
        return *done;
    }

    // topLeft is written only when the result is true; set it before the call. The search goes
    // through the whole list of merges.
    bool insideMerge(int row, int col, bool *topLeft) const
    {
        for (const TRange &m : merges) {
            if (row >= m.Row1 && row <= m.Row2 && col >= m.Col1 && col <= m.Col2) {
                *topLeft = row == m.Row1 && col == m.Col1;
                return true;
            }
        }
        return false;
    }
};

TWorksheet::TWorksheet(TWorkbook &book, const QString &name) : d(std::make_unique<Private>())
{
    d->book = &book;
    d->name = name;
}

TWorksheet::~TWorksheet() = default;

const QString &TWorksheet::Name() const
{
    return d->name;
}

TWorkbook &TWorksheet::Workbook() const
{
    return *d->book;
}

void TWorksheet::SetNumber(int row, int col, double value)
{
    // Setting a value leaves the cell's format alone; setKind gives back the place of a text or
    // formula the cell held before.
    TCell &c = d->cell(row, col);
    d->setKind(c, TCellKind::Number);
    c.number = value;
}

void TWorksheet::SetText(int row, int col, const QString &text)
{
    TCell &c = d->cell(row, col);
    // Clears the number of an earlier value, which Value would otherwise still return beside the
    // text.
    c.number = 0;
    // A text over the limit is cut and traced instead of refused, so one long entry does not stop
    // a whole export.
    if (text.size() > WorkbookMaxTextLength) {
        Platform::Trace(
            kTraceWarning,
            u"TWorkbook: Text in %1!%2 auf %3 Zeichen gekürzt"_s.arg(d->name).arg(row + 1).arg(
                WorkbookMaxTextLength));
        d->setText(c, TCellKind::Text, text.left(WorkbookMaxTextLength));
    } else {
        d->setText(c, TCellKind::Text, text);
    }
}

void TWorksheet::SetFormula(int row, int col, const QString &formula, double value)
{
    TCell &c = d->cell(row, col);
    // The value is what the file shows until a program recalculates the formula, and what
    // AutoFitColumn measures. It is not computed or checked against the formula here.
    c.number = value;
    d->setText(c, TCellKind::Formula, formula);
}

void TWorksheet::SetDate(int row, int col, double dateTime, const QString &numberFormat)
{
    // A date is an ordinary number that its format makes readable. FormatRange lays only the
    // number format over the cell, so font, colours and borders stay.
    SetNumber(row, col, dateTime);
    TCellFormat f;
    f.NumberFormat = numberFormat;
    FormatRange(row, col, row, col, f);
}

void TWorksheet::ClearValue(int row, int col)
{
    // The test keeps clearing from creating cells. The format stays, so a formatted cell still
    // counts in UsedRows and UsedColumns.
    if (d->find(row, col)) {
        TCell &c = d->cell(row, col);
        d->setKind(c, TCellKind::Empty);
        c.number = 0;
    }
}

TCellValue TWorksheet::Value(int row, int col) const
{
    TCellValue v;
    // A cell that was never stored gives a default TCellValue, with no exception for positions
    // outside the sheet.
    if (const TCell *c = d->find(row, col)) {
        v.Kind = c->kind();
        v.Number = c->number;
        v.Text = d->text(*c);
    }
    return v;
}

void TWorksheet::FormatRange(int row1, int col1, int row2, int col2, const TCellFormat &format)
{
    if (row1 > row2)
        std::swap(row1, row2);
    if (col1 > col2)
        std::swap(col1, col2);
    // Both corners are checked before the loop, so a bad range throws without having formatted
    // part of the cells.
    checkCell(row1, col1);
    checkCell(row2, col2);
    QHash<int, int> memo;
    QByteArray key;
    for (int r = row1; r <= row2; ++r) {
        for (int c = col1; c <= col2; ++c) {
            // Creates the cells of the range, even empty ones, since a border or background must
            // show without a value. For whole columns use FormatColumns, which stores one format
            // per column.
            TCell &cell = d->cell(r, c);
            cell.format = d->overlaid(cell.format, format, memo, key);
        }
    }
}

void TWorksheet::FormatColumns(int col1, int col2, const TCellFormat &format)
{
    if (col1 > col2)
        std::swap(col1, col2);
    checkColumn(col1);
    checkColumn(col2);
    QHash<int, int> memo;
    QByteArray key;
    for (int c = col1; c <= col2; ++c) {
        TColumn &column = d->column(c);
        column.format = d->overlaid(column.format, format, memo, key);
    }
    // Cells formatted before keep their own properties, but not the ones set now.
    QHash<int, int> cellMemo;
    for (std::vector<TCell> &row : d->rows) {
        for (int c = col1; c <= col2 && size_t(c) < row.size(); ++c) {
            TCell &cell = row[size_t(c)];
            // A cell's own format wins over the column's. A blue cell in a column now made red
            // would stay blue, so the new format is laid over the cell's too. Cells without a
            // format take the column's anyway and stay at -1.
            if (cell.format >= 0)
                cell.format = d->overlaid(cell.format, format, cellMemo, key);
        }
    }
}

TCellFormat TWorksheet::EffectiveFormat(int row, int col) const
{
    TCellFormat f;
    // The column's format is the base and the cell's own lies on top; TFormatWriter::Get combines
    // them in the same order, so this is also what the file shows.
    const int columnFormat = d->columnFormat(col);
    if (columnFormat >= 0)
        f = d->book->FormatAt(columnFormat);
    if (const TCell *c = d->find(row, col); c && c->format >= 0)
        f.Overlay(d->book->FormatAt(c->format));
    return f;
}

void TWorksheet::SetColumnWidth(int col, double width)
{
    d->column(col).width = std::clamp(width, 0.0, kMaxColumnWidth);
}

void TWorksheet::AutoFitColumn(int col)
{
    checkColumn(col);
    double widest = 0;
    // the formats of a column are few: each is read once
    QHash<QString, TNumberLayout> layouts;
    for (int r = 0; r < int(d->rows.size()); ++r) {
        const TCell *c = d->find(r, col);
        if (!c || c->kind() == TCellKind::Empty)
            continue;
        // A merged cell spreads its content over several columns, so its length says nothing about
        // the width of this one.
        bool topLeft = false;
        if (d->insideMerge(r, col, &topLeft))
            continue;
        const TCellFormat f = EffectiveFormat(r, col);
        int length = 0;
        if (c->kind() == TCellKind::Text) {
            // the longest line
            const QString &text = d->text(*c);
            qsizetype from = 0;
            // Measures the lines between breaks; the part after the last break, or a text without
            // one, is measured after the loop.
            for (qsizetype at; (at = text.indexOf(u'\n', from)) >= 0; from = at + 1)
                length = std::max(length, int(at - from));
            length = std::max(length, int(text.size() - from));
        } else {
            const QString format = f.NumberFormat.value_or(QString());
            auto it = layouts.constFind(format);
            if (it == layouts.constEnd())
                it = layouts.insert(format, numberLayout(format));
            // Also used for formulas, which are measured by their stored value and not by the text
            // of the formula.
            length = numberDisplayLength(c->number, it.value());
        }
        // Lengths count characters at 11 points, and bold is taken as a tenth wider. Ten
        // characters in bold 11 points give 10 * 1.1 + 1.5 = 12.5; in plain 22 points, 10 * 2 +
        // 1.5 = 21.5. The 1.5 is a margin.
        double factor = f.FontSize.value_or(11.0) / 11.0;
        if (f.Bold.value_or(false))
            factor *= 1.1;
        widest = std::max(widest, length * factor + 1.5);
    }
    // Nothing to measure gives the default width, not 0, which would make the column vanish.
    d->column(col).width = widest > 0 ? std::min(widest, kMaxColumnWidth) : kDefaultColumnWidth;
}

void TWorksheet::SetColumnHidden(int col, bool hidden)
{
    d->column(col).hidden = hidden;
}

double TWorksheet::ColumnWidth(int col) const
{
    const TColumn *c = d->findColumn(col);
    // A hidden column still reports its width, so it comes back unchanged when it is shown again.
    return c && c->width ? *c->width : kDefaultColumnWidth;
}

bool TWorksheet::ColumnHidden(int col) const
{
    const TColumn *c = d->findColumn(col);
    return c && c->hidden;
}

void TWorksheet::SetRowHidden(int row, bool hidden)
{
    // Only the row can be wrong here; column 0 just completes the call.
    checkCell(row, 0);
    if (hidden)
        d->hiddenRows.insert(row);
    else
        d->hiddenRows.erase(row);
}

bool TWorksheet::RowHidden(int row) const
{
    return d->hiddenRows.count(row) > 0;
}

void TWorksheet::Merge(int row1, int col1, int row2, int col2)
{
    if (row1 > row2)
        std::swap(row1, row2);
    if (col1 > col2)
        std::swap(col1, col2);
    checkCell(row1, col1);
    checkCell(row2, col2);
    // A single cell is not a merge: the call does nothing and leaves existing merges as they are.
    if (row1 == row2 && col1 == col2)
        return;
    const TRange range{row1, col1, row2, col2};
    // A merge that overlaps others replaces them, as the spreadsheet programs do.
    d->merges.removeIf([&](const TRange &m) {
        // Two ranges are apart when one ends above, below, left or right of the other; anything
        // else overlaps. Merging B2:C3 removes an earlier A1:B2, because both hold B2. Values of
        // covered cells stay stored but are not written to the file.
        return !(m.Row2 < row1 || m.Row1 > row2 || m.Col2 < col1 || m.Col1 > col2);
    });
    d->merges.append(range);
}

QList<TWorksheet::TRange> TWorksheet::Merges() const
{
    return d->merges;
}

void TWorksheet::SetPrintTitleRows(int first, int last)
{
    // A negative first row removes the titles. Otherwise both rows must exist, and they may come
    // in either order.
    if (first < 0) {
        d->titles.reset();
        return;
    }
    checkCell(first, 0);
    checkCell(last, 0);
    d->titles = std::make_pair(std::min(first, last), std::max(first, last));
}

std::optional<std::pair<int, int>> TWorksheet::PrintTitleRows() const
{
    return d->titles;
}

void TWorksheet::SetPrintTitleColumns(int first, int last)
{
    // The same convention as for the title rows: a negative first column clears the setting.
    if (first < 0) {
        d->titleColumns.reset();
        return;
    }
    checkColumn(first);
    checkColumn(last);
    d->titleColumns = std::make_pair(std::min(first, last), std::max(first, last));
}

std::optional<std::pair<int, int>> TWorksheet::PrintTitleColumns() const
{
    return d->titleColumns;
}

void TWorksheet::SetLandscape(std::optional<bool> landscape)
{
    // Without a value SaveAs sets no orientation and leaves the writer's default.
    d->landscape = landscape;
}

std::optional<bool> TWorksheet::Landscape() const
{
    return d->landscape;
}

bool TWorksheet::Protected() const
{
    return d->protect;
}

void TWorksheet::SetProtected(bool on)
{
    d->protect = on;
}

int TWorksheet::UsedRows() const
{
    for (int r = int(d->rows.size()) - 1; r >= 0; --r) {
        for (const TCell &c : d->rows[size_t(r)]) {
            // A cell that has only a format counts as used, as it shows in the file. Column
            // formats, hidden rows and merges do not count.
            if (c.kind() != TCellKind::Empty || c.format >= 0)
                return r + 1;
        }
    }
    return 0;
}

int TWorksheet::UsedColumns() const
{
    int used = 0;
    for (const std::vector<TCell> &row : d->rows) {
        // Goes only as far left as the widest row found so far; a shorter row cannot add anything
        // and costs no time.
        for (int c = int(row.size()) - 1; c >= used; --c) {
            if (row[size_t(c)].kind() != TCellKind::Empty || row[size_t(c)].format >= 0) {
                used = c + 1;
                break;
            }
        }
    }
    return used;
}

// ---------------------------------------------------------------------------------
// TWorkbook

struct TWorkbook::Private
{
    // Held by pointer, so references from AddSheet and Sheet stay valid when the list grows or
    // sheets are inserted before them.
    std::vector<std::unique_ptr<TWorksheet>> sheets;
    std::vector<std::unique_ptr<TChartSheet>> chartSheets;

    bool chartSheetNamed(const QString &name) const
    {
        // Sheets and chart sheets share one set of names in the file, and case does not tell them
        // apart there, so the methods that give names check both lists.
        return std::any_of(chartSheets.begin(), chartSheets.end(), [&](const auto &c) {
            return c->Name.compare(name, Qt::CaseInsensitive) == 0;
        });
    }
    // Append-only: cells, columns and the sheets' overlay lists keep indexes into it, so entries
    // must not be removed or moved. A reference to an entry may end when the next format is added.
    std::vector<TCellFormat> formats;
    QHash<QByteArray, int> formatIndex;
    // Set by SetWriteCellsThroughLibrary; see the choice in SaveAs.
    bool libraryCells = false;
};

TWorkbook::TWorkbook() : d(std::make_unique<Private>()) {}

TWorkbook::~TWorkbook() = default;

int TWorkbook::SheetCount() const
{
    return int(d->sheets.size());
}

TWorksheet &TWorkbook::Sheet(int index) const
{
    if (index < 0 || index >= SheetCount())
        throw EListError(u"Die Mappe hat kein Tabellenblatt Nummer %1."_s.arg(index + 1));
    return *d->sheets[size_t(index)];
}

int TWorkbook::IndexOfSheet(const QString &name, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < SheetCount(); ++i) {
        if (d->sheets[size_t(i)]->Name().compare(name, cs) == 0)
            return i;
    }
    return -1;
}

TWorksheet &TWorkbook::AddSheet(const QString &name, int index)
{
    if (const QString problem = sheetNameProblem(name); !problem.isEmpty())
        throw EInvalidArgument(
            u"Ungültiger Name für ein Tabellenblatt \"%1\": %2"_s.arg(name, problem));
    if (IndexOfSheet(name) >= 0 || d->chartSheetNamed(name))
        throw EInvalidArgument(u"Ein Tabellenblatt \"%1\" gibt es schon."_s.arg(name));
    // An index outside the list means "at the end", so no exception comes from it.
    if (index < 0 || index > SheetCount())
        index = SheetCount();
    auto sheet = std::unique_ptr<TWorksheet>(new TWorksheet(*this, name));
    TWorksheet &result = *sheet;
    d->sheets.insert(d->sheets.begin() + index, std::move(sheet));
    return result;
}

void TWorkbook::RenameSheet(int index, const QString &name)
{
    TWorksheet &sheet = Sheet(index);
    if (const QString problem = sheetNameProblem(name); !problem.isEmpty())
        throw EInvalidArgument(
            u"Ungültiger Name für ein Tabellenblatt \"%1\": %2"_s.arg(name, problem));
    const int other = IndexOfSheet(name);
    // The sheet may match its own name, so a change of case alone is allowed. Formulas and chart
    // ranges that name the sheet are not rewritten; checkChartRange refuses a chart range with the
    // old name when saving.
    if ((other >= 0 && other != index) || d->chartSheetNamed(name))
        throw EInvalidArgument(u"Ein Tabellenblatt \"%1\" gibt es schon."_s.arg(name));
    sheet.d->name = name;
}

void TWorkbook::DeleteSheet(int index)
{
    // Called for its range check, which throws before erase could get a bad position. References
    // to the deleted sheet end here; its formats stay in the workbook.
    Sheet(index);
    d->sheets.erase(d->sheets.begin() + index);
}

TChartSheet &TWorkbook::AddChartSheet(const QString &name)
{
    if (const QString problem = sheetNameProblem(name); !problem.isEmpty())
        throw EInvalidArgument(
            u"Ungültiger Name für ein Tabellenblatt \"%1\": %2"_s.arg(name, problem));
    if (IndexOfSheet(name) >= 0 || d->chartSheetNamed(name))
        throw EInvalidArgument(u"Ein Tabellenblatt \"%1\" gibt es schon."_s.arg(name));
    d->chartSheets.push_back(std::make_unique<TChartSheet>());
    // SaveAs writes chart sheets after the tables, in the order in which they were added.
    d->chartSheets.back()->Name = name;
    return *d->chartSheets.back();
}

int TWorkbook::ChartSheetCount() const
{
    return int(d->chartSheets.size());
}

TChartSheet &TWorkbook::ChartSheet(int index) const
{
    if (index < 0 || index >= ChartSheetCount())
        throw EListError(u"Die Mappe hat kein Diagrammblatt Nummer %1."_s.arg(index + 1));
    return *d->chartSheets[size_t(index)];
}

int TWorkbook::InternFormat(const TCellFormat &format)
{
    // An empty format gets no entry: -1 means "no format" throughout, so cells without properties
    // need no style in the file.
    if (format.IsEmpty())
        return -1;
    const QByteArray key = formatKey(format);
    auto it = d->formatIndex.constFind(key);
    if (it != d->formatIndex.constEnd())
        return *it;
    const int index = int(d->formats.size());
    d->formats.push_back(format);
    d->formatIndex.insert(key, index);
    return index;
}

void TWorkbook::SetWriteCellsThroughLibrary(bool on)
{
    d->libraryCells = on;
}

const TCellFormat &TWorkbook::FormatAt(int index) const
{
    // Callers may pass -1 without asking first; it and unknown indexes give the empty format,
    // which changes nothing when laid over another.
    static const TCellFormat none;
    return index >= 0 && size_t(index) < d->formats.size() ? d->formats[size_t(index)] : none;
}

namespace {

// Turns interned formats into the writer's formats, each once.
class TFormatWriter
{
public:
    TFormatWriter(lxw_workbook *wb, const TWorkbook &book) : m_wb(wb), m_book(book) {}

    lxw_format *Get(int columnFormat, int cellFormat)
    {
        if (columnFormat < 0 && cellFormat < 0)
            return nullptr;
        // Both indexes are moved up by one, so that -1 becomes 0 and no sign bits run into the
        // other half. Column format 2 with no cell format gives 3 in the upper half and 0 in the
        // lower.
        const qint64 key = (qint64(columnFormat + 1) << 32) | quint32(cellFormat + 1);
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd())
            return *it;
        TCellFormat f = m_book.FormatAt(columnFormat);
        f.Overlay(m_book.FormatAt(cellFormat));
        lxw_format *lf = f.IsEmpty() ? nullptr : Make(f);
        // A null result is kept as well, so an empty combination is not worked out again. The
        // formats belong to the writer's workbook and end when it is closed.
        m_cache.insert(key, lf);
        return lf;
    }

private:
    lxw_format *Make(const TCellFormat &f)
    {
        // A new format has everything switched off, so a property that is unset or false needs no
        // call.
        lxw_format *lf = workbook_add_format(m_wb);
        if (!lf)
            throw EOutOfMemory();
        if (f.FontName)
            format_set_font_name(lf, f.FontName->toUtf8().constData());
        if (f.FontSize)
            format_set_font_size(lf, *f.FontSize);
        if (f.Bold.value_or(false))
            format_set_bold(lf);
        if (f.Italic.value_or(false))
            format_set_italic(lf);
        if (f.Underline.value_or(false))
            format_set_underline(lf, LXW_UNDERLINE_SINGLE);
        if (f.StrikeOut.value_or(false))
            format_set_font_strikeout(lf);
        if (f.Wrap.value_or(false))
            format_set_text_wrap(lf);
        if (f.FontColor)
            format_set_font_color(lf, lxwColor(*f.FontColor));
        if (f.BackColor) {
            // A background colour shows only together with a fill pattern.
            format_set_pattern(lf, LXW_PATTERN_SOLID);
            format_set_bg_color(lf, lxwColor(*f.BackColor));
        }
        if (f.HorzAlign) {
            switch (*f.HorzAlign) {
            case THorzAlign::Left:
                format_set_align(lf, LXW_ALIGN_LEFT);
                break;
            case THorzAlign::Center:
                format_set_align(lf, LXW_ALIGN_CENTER);
                break;
            case THorzAlign::Right:
                format_set_align(lf, LXW_ALIGN_RIGHT);
                break;
            // General leaves the alignment to the program: numbers to the right, texts to the
            // left.
            case THorzAlign::General:
                break;
            }
        }
        if (f.VertAlign) {
            switch (*f.VertAlign) {
            case TVertAlign::Top:
                format_set_align(lf, LXW_ALIGN_VERTICAL_TOP);
                break;
            case TVertAlign::Center:
                format_set_align(lf, LXW_ALIGN_VERTICAL_CENTER);
                break;
            case TVertAlign::Bottom:
                format_set_align(lf, LXW_ALIGN_VERTICAL_BOTTOM);
                break;
            }
        }
        if (f.NumberFormat && !f.NumberFormat->isEmpty())
            format_set_num_format(lf, f.NumberFormat->toUtf8().constData());
        if (f.BorderTop)
            format_set_top(lf, lxwBorder(*f.BorderTop));
        if (f.BorderLeft)
            format_set_left(lf, lxwBorder(*f.BorderLeft));
        if (f.BorderBottom)
            format_set_bottom(lf, lxwBorder(*f.BorderBottom));
        if (f.BorderRight)
            format_set_right(lf, lxwBorder(*f.BorderRight));
        if (f.BorderTopColor)
            format_set_top_color(lf, lxwColor(*f.BorderTopColor));
        if (f.BorderLeftColor)
            format_set_left_color(lf, lxwColor(*f.BorderLeftColor));
        if (f.BorderBottomColor)
            format_set_bottom_color(lf, lxwColor(*f.BorderBottomColor));
        if (f.BorderRightColor)
            format_set_right_color(lf, lxwColor(*f.BorderRightColor));
        return lf;
    }

    // Derived from EInOutError, so code that handles a failed write handles this too.
    class EOutOfMemory : public EInOutError
    {
    public:
        EOutOfMemory() : EInOutError(u"Kein Speicher für die Formate der Tabelle."_s) {}
    };

    lxw_workbook *m_wb;
    const TWorkbook &m_book;
    QHash<qint64, lxw_format *> m_cache;
};

// Closes the writer's workbook on every path (closing writes the file).
struct TLxwWorkbook
{
    lxw_workbook *wb = nullptr;
    ~TLxwWorkbook()
    {
        // Reached when an exception left SaveAs before Close: frees the writer's memory and its
        // files. An error from closing is dropped here, as a destructor must not throw.
        if (wb)
            workbook_close(wb);
    }
    lxw_error Close()
    {
        // Takes the pointer out first, since closing frees the workbook even when it fails; the
        // destructor would otherwise free it twice.
        lxw_workbook *w = std::exchange(wb, nullptr);
        return workbook_close(w);
    }
};

void check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        throw EInOutError(u"Die Tabelle konnte nicht geschrieben werden (%1): %2"_s.arg(
            what, QString::fromUtf8(lxw_strerror(error))));
}

// The writer reads a name or title that begins with "=" as a reference; ours are texts,
// so they go straight into the field the writer fills for a plain text.
void setChartText(char *&field, const QString &text)
{
    // The writer frees the field later with free, so the new text must come from its own
    // lxw_strdup and the old one must go first.
    free(field);
    field = lxw_strdup(text.toUtf8().constData());
}

lxw_chart_fill solidFill(quint32 rgb)
{
    lxw_chart_fill fill{};
    fill.color = lxwColor(rgb);
    return fill;
}

void checkChartRange(const TChartRange &r, const TWorkbook &book, const QString &chartSheet)
{
    // Both ends are included, so one row or column is enough. The sheet's name must match in case
    // too. This runs at save time, after sheets may have been renamed or deleted.
    const bool inside = r.Row1 >= 0 && r.Col1 >= 0 && r.Row2 >= r.Row1 && r.Col2 >= r.Col1 &&
                        r.Row2 < WorkbookMaxRows && r.Col2 < WorkbookMaxColumns;
    if (!inside || book.IndexOfSheet(r.Sheet, Qt::CaseSensitive) < 0)
        throw EInOutError(
            u"Das Diagramm \"%1\" bezieht sich auf Zellen, die es nicht gibt (\"%2\")."_s.arg(
                chartSheet, r.Sheet));
}

lxw_chartsheet *writeChartSheet(lxw_workbook *wb, const TChartSheet &sheet, const TWorkbook &book)
{
    const TChart &c = sheet.Chart;
    lxw_chartsheet *cs = workbook_add_chartsheet(wb, sheet.Name.toUtf8().constData());
    if (!cs)
        throw EInOutError(
            u"Das Diagrammblatt \"%1\" konnte nicht angelegt werden."_s.arg(sheet.Name));
    // Kinds other than line and pie are drawn as columns.
    uint8_t type = LXW_CHART_COLUMN;
    if (c.Kind == TChartKind::Line)
        type = LXW_CHART_LINE;
    else if (c.Kind == TChartKind::Pie)
        type = LXW_CHART_PIE;
    lxw_chart *chart = workbook_add_chart(wb, type);
    if (!chart)
        throw EInOutError(u"Das Diagramm \"%1\" konnte nicht angelegt werden."_s.arg(sheet.Name));

    for (const TChartSeries &s : c.Series) {
        checkChartRange(s.Categories, book, sheet.Name);
        checkChartRange(s.Values, book, sheet.Name);
        // The ranges are left out here and set below by row and column numbers, which spares
        // building and quoting reference texts.
        lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
        if (!series)
            throw EInOutError(
                u"Das Diagramm \"%1\" konnte nicht angelegt werden."_s.arg(sheet.Name));
        const QByteArray catSheet = s.Categories.Sheet.toUtf8();
        const QByteArray valSheet = s.Values.Sheet.toUtf8();
        chart_series_set_categories(series, catSheet.constData(), lxw_row_t(s.Categories.Row1),
                                    lxw_col_t(s.Categories.Col1), lxw_row_t(s.Categories.Row2),
                                    lxw_col_t(s.Categories.Col2));
        chart_series_set_values(series, valSheet.constData(), lxw_row_t(s.Values.Row1),
                                lxw_col_t(s.Values.Col1), lxw_row_t(s.Values.Row2),
                                lxw_col_t(s.Values.Col2));
        if (!s.Name.isEmpty())
            setChartText(series->title.name, s.Name);
        if (s.LineColor) {
            lxw_chart_line line{};
            line.color = lxwColor(*s.LineColor);
            chart_series_set_line(series, &line);
        }
        if (!s.PointColors.isEmpty()) {
            // the writer copies the fills; the array ends with a null entry
            std::vector<lxw_chart_fill> fills;
            fills.reserve(size_t(s.PointColors.size()));
            for (const quint32 rgb : s.PointColors)
                fills.push_back(solidFill(rgb));
            // The points keep addresses of the fills, so fills must be complete before this and
            // must not grow afterwards. Both lists may end after the call, as the writer has
            // copied them.
            std::vector<lxw_chart_point> points(fills.size());
            std::vector<lxw_chart_point *> list;
            for (size_t i = 0; i < fills.size(); ++i) {
                points[i].fill = &fills[i];
                list.push_back(&points[i]);
            }
            list.push_back(nullptr);
            check(chart_series_set_points(series, list.data()), sheet.Name);
        }
    }
    if (c.Title) {
        chart_title_set_name(chart, "-");
        setChartText(chart->title.name, *c.Title);
    } else {
        // Without this, spreadsheet programs put the series' name over a chart with a single
        // series.
        chart_title_off(chart);
    }
    if (!c.Legend)
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    // A pie has no axes. The low position keeps the labels at the edge of the chart, where columns
    // below zero do not cover them.
    if (c.CategoryLabelsLow && c.Kind != TChartKind::Pie && chart->x_axis) {
        chart_axis_set_major_tick_mark(chart->x_axis, LXW_CHART_AXIS_TICK_MARK_OUTSIDE);
        chart_axis_set_minor_tick_mark(chart->x_axis, LXW_CHART_AXIS_TICK_MARK_NONE);
        chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    }
    check(chartsheet_set_chart(cs, chart), sheet.Name);
    return cs;
}

// The writer's form of a number ("%.16G"), with a point whatever the C locale says.
void appendNumber(QByteArray &out, double value)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.16G", value);
    for (int i = 0; i < n; ++i) {
        // The format never produces thousands separators, so a comma can only be the decimal one
        // of a locale such as the German: "0,5" becomes "0.5".
        if (text[i] == ',')
            text[i] = '.';
    }
    out.append(text, n);
}

void appendEscaped(QByteArray &out, const QByteArray &text)
{
    // Quotes may stay, as the text goes between tags and not into an attribute. Working on bytes
    // is fine: in UTF-8 the parts of longer characters never equal these three.
    for (const char ch : text) {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else
            out += ch;
    }
}

// One cell of a row as the file gets it.
struct TOutCell
{
    int col = 0;
    TCellKind kind = TCellKind::Empty; // Empty: a blank cell with its style
    int style = 0;                     // the style number, 0: none
    double number = 0;
    quint32 stringIndex = 0; // a text: its place among the shared strings
    QByteArray formula;      // without its "="
};

// Writes a sheet's rows straight into the part the writer assembles, in the form its own
// cell store gives them (row spans per block of 16 rows, styles numbered in the order of
// their first use, texts as shared strings), so that the writer never holds the cells: it
// runs in its constant-memory mode and copies the rows from its temporary file. Columns,
// styles, shared strings and the package stay the writer's.
template <class TSheet> class TSheetStreamer
{
public:
    // For one sheet and one Run: the position in the list of merges only moves forward. The
    // arguments are kept by reference and must outlive the object.
    TSheetStreamer(lxw_workbook *wb, lxw_worksheet *ws, const TSheet &sheet, TFormatWriter &formats)
        : m_wb(wb), m_ws(ws), m_sheet(sheet), m_formats(formats)
    {}

    void Run()
    {
        const TSheet &s = m_sheet;
        // The writer has this file only in constant-memory mode, which SaveAs must therefore have
        // switched on.
        if (!m_ws->optimize_tmpfile)
            throw EInOutError(
                u"Die Tabelle konnte nicht geschrieben werden (%1): keine temporäre Datei."_s.arg(
                    s.name));
        // the writer numbers the columns' styles first, as it writes the columns first
        for (int c = 0; c < int(s.columns.size()); ++c) {
            const TColumn &col = s.columns[size_t(c)];
            if (lxw_format *f = col.format >= 0 ? m_formats.Get(col.format, -1) : nullptr)
                lxw_format_get_xf_index(f);
        }
        int lastRow = int(s.rows.size()) - 1;
        for (const TWorksheet::TRange &m : s.merges) {
            const TCell *first = s.find(m.Row1, m.Col1);
            m_merges.push_back(
                {m, m_formats.Get(s.columnFormat(m.Col1), first ? first->format : -1)});
            // Entered in the writer's list by hand, because worksheet_merge_range would also write
            // the cells of the range, which collectRow does itself. The writer frees the entry
            // with the sheet.
            auto *range = static_cast<lxw_merged_range *>(calloc(1, sizeof(lxw_merged_range)));
            if (!range)
                throw EInOutError(u"Kein Speicher für die Tabelle \"%1\"."_s.arg(s.name));
            range->first_row = lxw_row_t(m.Row1);
            range->last_row = lxw_row_t(m.Row2);
            range->first_col = lxw_col_t(m.Col1);
            range->last_col = lxw_col_t(m.Col2);
            STAILQ_INSERT_TAIL(m_ws->merged_ranges, range, list_pointers);
            ++m_ws->merged_range_count;
            extend(m.Row2, m.Col2);
            // A merge may reach below the stored rows; its blank cells there need rows too.
            lastRow = std::max(lastRow, m.Row2);
        }
        // Sorted by first row, so collectRow can take up merges in passing instead of searching
        // them all for each row.
        std::sort(m_merges.begin(), m_merges.end(),
                  [](const TMerge &a, const TMerge &b) { return a.range.Row1 < b.range.Row1; });
        // a row's options count in the dimensions at the first column known so far
        for (const int r : s.hiddenRows)
            extend(r, m_ws->dim_colmin != LXW_COL_MAX ? int(m_ws->dim_colmin) : 0);
        if (!s.hiddenRows.empty())
            lastRow = std::max(lastRow, *s.hiddenRows.rbegin());

        constexpr int kBlock = 16; // the rows one span covers
        std::vector<std::vector<TOutCell>> block(kBlock);
        QByteArray out;
        for (int top = 0; top <= lastRow; top += kBlock) {
            int spanFirst = WorkbookMaxColumns;
            int spanLast = -1;
            for (int i = 0; i < kBlock; ++i) {
                block[size_t(i)].clear();
                if (top + i <= lastRow)
                    collectRow(top + i, block[size_t(i)]);
                if (!block[size_t(i)].empty()) {
                    // Cells are collected from left to right, so the first and last give the row's
                    // extent. A span covers the 16 rows of its block (row index 20 lies in 16 to
                    // 31), so the block is collected before any of it is written.
                    spanFirst = std::min(spanFirst, block[size_t(i)].front().col);
                    spanLast = std::max(spanLast, block[size_t(i)].back().col);
                }
            }
            out.clear();
            for (int i = 0; i < kBlock && top + i <= lastRow; ++i)
                writeRow(out, top + i, block[size_t(i)], spanFirst, spanLast);
            // A short count means that not everything reached the file, for instance on a full
            // disk; going on would leave a damaged sheet.
            if (!out.isEmpty() && std::fwrite(out.constData(), 1, size_t(out.size()),
                                              m_ws->optimize_tmpfile) != size_t(out.size()))
                throw EInOutError(
                    u"Die Tabelle konnte nicht geschrieben werden (%1): die temporäre Datei "
                    u"nimmt keine Daten mehr auf."_s.arg(s.name));
        }
    }

private:
    struct TMerge
    {
        TWorksheet::TRange range;
        lxw_format *format;
    };

    void extend(int row, int col)
    {
        // Widens the area the writer reports as the sheet's size; it does not see the streamed
        // cells and so cannot work this out itself.
        m_ws->dim_rowmin = std::min(m_ws->dim_rowmin, lxw_row_t(row));
        m_ws->dim_rowmax = std::max(m_ws->dim_rowmax, lxw_row_t(row));
        m_ws->dim_colmin = std::min(m_ws->dim_colmin, lxw_col_t(col));
        m_ws->dim_colmax = std::max(m_ws->dim_colmax, lxw_col_t(col));
    }

    // The style of a cell; one without a format takes its column's, as in the writer.
    int style(lxw_format *f, int col) const
    {
        // Filled by worksheet_set_column_opt, so SaveAs has to set the columns before the rows are
        // streamed.
        if (!f && col < m_ws->col_formats_max)
            f = m_ws->col_formats[col];
        return f ? int(lxw_format_get_xf_index(f)) : 0;
    }

    TOutCell &add(std::vector<TOutCell> &cells, int col, TCellKind kind, lxw_format *f)
    {
        // The reference returned is good until the next cell is added to the row.
        TOutCell &o = cells.emplace_back();
        o.col = col;
        o.kind = kind;
        o.style = style(f, col);
        return o;
    }

    void blank(std::vector<TOutCell> &cells, int col, lxw_format *f)
    {
        // An empty cell without a format leaves no trace in the file.
        if (f)
            add(cells, col, TCellKind::Empty, f);
    }

    void collectRow(int r, std::vector<TOutCell> &cells)
    {
        const TSheet &s = m_sheet;
        // Takes up the merges that begin by this row and then drops those that ended above it.
        // This works only when rows come in rising order. The pointers stay valid because m_merges
        // no longer changes once Run has sorted it.
        while (m_nextMerge < m_merges.size() && m_merges[m_nextMerge].range.Row1 <= r)
            m_active.push_back(&m_merges[m_nextMerge++]);
        m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                      [r](const TMerge *m) { return m->range.Row2 < r; }),
                       m_active.end());
        const std::vector<TCell> *row = size_t(r) < s.rows.size() ? &s.rows[size_t(r)] : nullptr;
        int width = row ? int(row->size()) : 0;
        for (const TMerge *m : m_active)
            width = std::max(width, m->range.Col2 + 1);
        for (int c = 0; c < width; ++c) {
            const TMerge *merge = nullptr;
            for (const TMerge *m : m_active) {
                if (c >= m->range.Col1 && c <= m->range.Col2) {
                    merge = m;
                    break;
                }
            }
            const TCell *cell = row && size_t(c) < row->size() ? &(*row)[size_t(c)] : nullptr;
            // a merged range shows its first cell; the others are blanks in its style
            if (merge && (!cell || r != merge->range.Row1 || c != merge->range.Col1)) {
                blank(cells, c, merge->format);
                continue;
            }
            // An empty cell without its own or a column's format is left out; a cell that is not
            // stored takes its look from the column's entry in the file.
            if (!cell ||
                (cell->kind() == TCellKind::Empty && cell->format < 0 && s.columnFormat(c) < 0))
                continue;
            lxw_format *f = m_formats.Get(s.columnFormat(c), cell->format);
            switch (cell->kind()) {
            case TCellKind::Empty:
                blank(cells, c, f);
                break;
            case TCellKind::Number:
                add(cells, c, TCellKind::Number, f).number = cell->number;
                break;
            case TCellKind::Text: {
                const QByteArray text = s.text(*cell).toUtf8();
                if (text.isEmpty()) { // the writer takes an empty text for a blank
                    blank(cells, c, f);
                    break;
                }
                // Adds the text to the shared strings or finds it there, so equal texts share one
                // index.
                sst_element *element = lxw_get_sst_index(m_wb->sst, text.constData(), 0);
                if (!element)
                    throw EInOutError(
                        u"Kein Speicher für die Texte der Tabelle \"%1\"."_s.arg(s.name));
                add(cells, c, TCellKind::Text, f).stringIndex = element->index;
                break;
            }
            case TCellKind::Formula: {
                TOutCell &o = add(cells, c, TCellKind::Formula, f);
                o.number = cell->number;
                o.formula = s.text(*cell).toUtf8();
                // The file holds formulas without the sign; callers of SetFormula may give it or
                // not.
                if (o.formula.startsWith('='))
                    o.formula.remove(0, 1);
                break;
            }
            }
        }
        for (const TOutCell &o : cells)
            extend(r, o.col);
    }

    void writeRow(QByteArray &out, int r, const std::vector<TOutCell> &cells, int spanFirst,
                  int spanLast)
    {
        const bool hidden = m_sheet.hiddenRows.count(r) > 0;
        // An empty row is written only when it is hidden, since that mark needs a row to stand on.
        if (cells.empty() && !hidden)
            return;
        out += "<row r=\"";
        out += QByteArray::number(r + 1);
        out += '"';
        if (!cells.empty()) {
            // Row index 4 in a block whose cells run from column B to D gets r="5" spans="2:4".
            out += " spans=\"";
            out += QByteArray::number(spanFirst + 1);
            out += ':';
            out += QByteArray::number(spanLast + 1);
            out += '"';
        }
        if (hidden)
            out += " hidden=\"1\"";
        if (cells.empty()) {
            out += "/>";
            return;
        }
        out += '>';
        char ref[LXW_MAX_CELL_NAME_LENGTH];
        for (const TOutCell &o : cells) {
            // Turns the 0-based pair into the cell's name: row 4, column 1 becomes B5.
            lxw_rowcol_to_cell(ref, lxw_row_t(r), lxw_col_t(o.col));
            out += "<c r=\"";
            out += ref;
            out += '"';
            if (o.style) {
                out += " s=\"";
                out += QByteArray::number(o.style);
                out += '"';
            }
            switch (o.kind) {
            case TCellKind::Empty:
                out += "/>";
                // Goes on with the next cell, as a blank is already closed and must not get the
                // end of a value below the switch.
                continue;
            case TCellKind::Number:
                out += "><v>";
                appendNumber(out, o.number);
                break;
            case TCellKind::Text:
                out += " t=\"s\"><v>";
                out += QByteArray::number(o.stringIndex);
                break;
            case TCellKind::Formula:
                out += "><f>";
                appendEscaped(out, o.formula);
                out += "</f><v>";
                appendNumber(out, o.number);
                break;
            }
            out += "</v></c>";
        }
        out += "</row>";
    }

    lxw_workbook *m_wb;
    lxw_worksheet *m_ws;
    const TSheet &m_sheet;
    TFormatWriter &m_formats;
    std::vector<TMerge> m_merges; // by first row
    size_t m_nextMerge = 0;
    std::vector<const TMerge *> m_active; // the merges over the current row
};

// The cells through the writer's own cell store: every cell held a second time until the
// file is closed. The reference the streamed rows are compared with.
template <class TSheet>
void writeThroughLibrary(lxw_worksheet *ws, const TSheet &s, TFormatWriter &formats)
{
    for (const TWorksheet::TRange &m : s.merges) {
        const TCell *first = s.find(m.Row1, m.Col1);
        // Must come before the cells: it writes an empty text into the first cell of the range,
        // which the loop below then overwrites with the real value.
        check(worksheet_merge_range(
                  ws, lxw_row_t(m.Row1), lxw_col_t(m.Col1), lxw_row_t(m.Row2), lxw_col_t(m.Col2),
                  "", formats.Get(s.columnFormat(m.Col1), first ? first->format : -1)),
              s.name);
    }
    for (const int r : s.hiddenRows) {
        lxw_row_col_options opt{};
        opt.hidden = 1;
        check(worksheet_set_row_opt(ws, lxw_row_t(r), LXW_DEF_ROW_HEIGHT, nullptr, &opt), s.name);
    }
    for (int r = 0; r < int(s.rows.size()); ++r) {
        const std::vector<TCell> &row = s.rows[size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            const TCell &cell = row[size_t(c)];
            bool topLeft = false;
            // The merge has already given the covered cells their style; writing their stored
            // values would put hidden content into the file.
            if (!s.merges.isEmpty() && s.insideMerge(r, c, &topLeft) && !topLeft)
                continue;
            lxw_format *f = formats.Get(s.columnFormat(c), cell.format);
            const auto lr = lxw_row_t(r);
            const auto lc = lxw_col_t(c);
            switch (cell.kind()) {
            case TCellKind::Empty:
                // A blank exists only for its format, so without one there is nothing to write.
                if (f)
                    check(worksheet_write_blank(ws, lr, lc, f), s.name);
                break;
            case TCellKind::Number:
                check(worksheet_write_number(ws, lr, lc, cell.number, f), s.name);
                break;
            case TCellKind::Text:
                check(worksheet_write_string(ws, lr, lc, s.text(cell).toUtf8().constData(), f),
                      s.name);
                break;
            case TCellKind::Formula:
                check(worksheet_write_formula_num(ws, lr, lc, s.text(cell).toUtf8().constData(), f,
                                                  cell.number),
                      s.name);
                break;
            }
        }
    }
}

template <class TSheet>
void streamSheet(lxw_workbook *wb, lxw_worksheet *ws, const TSheet &sheet, TFormatWriter &formats)
{
    TSheetStreamer<TSheet>(wb, ws, sheet, formats).Run();
}

} // namespace

void TWorkbook::SaveAs(const QString &fileName) const
{
    const QFileInfo target(fileName);
    const QString dir = target.absolutePath();
    // Checked up front, so that a missing folder gives a clear message instead of a failure inside
    // the writer.
    if (target.fileName().isEmpty() || !QFileInfo(dir).isDir())
        throw EInOutError(
            u"Die Tabelle kann nicht gespeichert werden: der Ordner \"%1\" fehlt."_s.arg(dir));
    if (target.isDir())
        throw EInOutError(
            u"Die Tabelle kann nicht gespeichert werden: \"%1\" ist ein Ordner."_s.arg(fileName));

    // written under a temporary name beside the target, which takes the name when whole
    Platform::ReplaceFileByName(fileName, [&](const QString &temp) {
        const QByteArray tempName = QFile::encodeName(temp);
        {
            // The inner block ends the book, and with it the writer's hold on the file, before the
            // function returns and the file takes its final name.
            TLxwWorkbook book;
            lxw_workbook_options options{};
            // The writer keeps no cells: the rows are streamed into its temporary files. Charts
            // take the values they show from the writer's cells, so a workbook with charts
            // keeps them there.
            const bool streamed = !d->libraryCells && d->chartSheets.empty();
            options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
            book.wb = workbook_new_opt(tempName.constData(), &options);
            if (!book.wb)
                throw EInOutError(u"Die Tabelle konnte nicht angelegt werden."_s);
            TFormatWriter formats(book.wb, *this);

            // A workbook file needs at least one sheet, so an empty workbook gets one blank table.
            if (d->sheets.empty()) {
                if (!workbook_add_worksheet(book.wb, "Tabelle1"))
                    throw EInOutError(u"Die Tabelle konnte nicht angelegt werden."_s);
            }
            for (const std::unique_ptr<TWorksheet> &sheetPtr : d->sheets) {
                const TWorksheet::Private &s = *sheetPtr->d;
                lxw_worksheet *ws = workbook_add_worksheet(book.wb, s.name.toUtf8().constData());
                if (!ws)
                    throw EInOutError(
                        u"Das Tabellenblatt \"%1\" konnte nicht angelegt werden."_s.arg(s.name));
                for (int c = 0; c < int(s.columns.size()); ++c) {
                    const TColumn &col = s.columns[size_t(c)];
                    // Untouched columns get no entry. One that is only hidden or formatted is
                    // written with the default width.
                    if (!col.width && !col.hidden && col.format < 0)
                        continue;
                    lxw_row_col_options opt{};
                    opt.hidden = col.hidden ? 1 : 0;
                    check(worksheet_set_column_opt(ws, lxw_col_t(c), lxw_col_t(c),
                                                   col.width.value_or(kDefaultColumnWidth),
                                                   formats.Get(col.format, -1), &opt),
                          s.name);
                }
                if (streamed) {
                    streamSheet(book.wb, ws, s, formats);
                } else {
                    writeThroughLibrary(ws, s, formats);
                }
                if (s.titles)
                    check(worksheet_repeat_rows(ws, lxw_row_t(s.titles->first),
                                                lxw_row_t(s.titles->second)),
                          s.name);
                // with rows: one defined name holding both, "Blatt!$A:$B,Blatt!$1:$2"
                if (s.titleColumns)
                    check(worksheet_repeat_columns(ws, lxw_col_t(s.titleColumns->first),
                                                   lxw_col_t(s.titleColumns->second)),
                          s.name);
                if (s.landscape) {
                    if (*s.landscape)
                        worksheet_set_landscape(ws);
                    else
                        worksheet_set_portrait(ws);
                }
                // Protected without a password and with the writer's default permissions: it
                // guards against slips, and a user can lift it.
                if (s.protect)
                    worksheet_protect(ws, nullptr, nullptr);
            }
            lxw_chartsheet *lastChart = nullptr;
            for (const std::unique_ptr<TChartSheet> &chartSheet : d->chartSheets)
                lastChart = writeChartSheet(book.wb, *chartSheet, *this);
            // The file opens on the last chart sheet when there is one, otherwise on the first
            // table.
            if (lastChart)
                chartsheet_activate(lastChart);
            // Closing is what assembles the file, so many write errors appear only here; the check
            // keeps a failed file from passing as finished.
            check(book.Close(), target.fileName());
        }
    });
}

// ---------------------------------------------------------------------------------
// Format translation

QString NeutralNumberFormat(const QString &localized, QChar decimalSeparator,
                            QChar thousandSeparator)
{
    // Turns a format in the user's notation into the neutral one of the file: with a decimal comma
    // and a thousands point, "#.##0,00" becomes "#,##0.00". Quoted text is copied unchanged.
    QString out;
    out.reserve(localized.size());
    bool quoted = false;
    for (qsizetype i = 0; i < localized.size(); ++i) {
        const QChar c = localized.at(i);
        if (c == u'"') {
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else if (c == u'\\' && i + 1 < localized.size()) {
            // The backslash and the character after it are copied as a pair, so an escaped
            // separator is not translated.
            out += c;
            out += localized.at(++i);
        } else if (c == decimalSeparator) {
            out += u'.';
        } else if (c == thousandSeparator) {
            out += u',';
        } else if (c == u'.' || c == u',') {
            // a neutral separator character that means something else here: literal
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

QString NeutralDateFormat(const QString &format, QChar dateSeparator, QChar timeSeparator)
{
    // Turns a date pattern in German or class-library letters into the file's: "TT.MM.JJJJ"
    // becomes "dd.mm.yyyy" and "hh:nn" becomes "hh:mm". Letters are compared without case and
    // written in lower case.
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            quoted = !quoted;
            // The file knows only double quotes for literal text, so single ones are changed to
            // them.
            out += u'"';
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u't': // German "Tag"
            out += u'd';
            break;
        case u'j': // German "Jahr"
            out += u'y';
            break;
        case u'n': // the class library's minutes
            out += u'm';
            break;
        case u'd':
        case u'm':
        case u'y':
        case u'h':
        case u's':
            out += c.toLower();
            break;
        case u'/':
            // The slash stands for the user's date separator: with a point, "dd/mm/yyyy" becomes
            // "dd.mm.yyyy". A real slash is escaped, because a bare one in the file would be
            // replaced again by the separator of the reader's system.
            out += dateSeparator == u'/' ? u"\\/"_s : QString(dateSeparator);
            break;
        case u':':
            out += timeSeparator;
            break;
        default:
            // Other letters are escaped so that they show as text and are not read as format
            // codes: "KW" becomes "\K\W". Points, blanks and digits pass unchanged.
            if (c.isLetter()) {
                out += u'\\';
                out += c;
            } else {
                out += c;
            }
        }
    }
    return out;
}
