/*
 * Stores typed values by column and reads them back as cells, variants or strings. SetColumns has
 * to come first; AppendRow then adds a slot and a set null bit to each column, and Put or PutText
 * fills single values of that row. Both settle the column's kind on the first value stored and
 * hand texts to the shared TextStore, which packs the place of the characters into the slot.
 * Reading runs the other way: Get checks the null bit, decodes the slot by the column's kind, and
 * Value and Text build on its cell. Row and column numbers are used unchecked, so callers must
 * keep them in range.
 */
#include "foundation/uDataSetCacheStore.h"

#include "platform/DateTime.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

#include <bit>
#include <cstring>
#include <limits>

namespace {

// One 8-byte slot per row in blocks of 64 Ki slots; the first block grows with its rows,
// so that a list of ten rows does not hold half a megabyte per column.
class Slots
{
public:
    static constexpr int kShift = 16;
    static constexpr quint32 kSize = 1u << kShift;
    static constexpr quint32 kMask = kSize - 1;

    // Blocks are filled strictly in order, which lets the index operators find a slot with a shift
    // and a mask: row 70000 lies in block 1 at 4464 (70000 - 65536).
    void push(quint64 value)
    {
        if (m_blocks.empty() || m_blocks.back().size() == kSize) {
            m_blocks.emplace_back();
            // The new block is already counted here, so size 1 means the first block, which starts
            // at 64 slots and grows; later blocks get their full room at once and are not
            // reallocated while they fill.
            m_blocks.back().reserve(m_blocks.size() == 1 ? 64 : kSize);
        }
        m_blocks.back().push_back(value);
    }
    quint64 &operator[](quint32 i) { return m_blocks[i >> kShift][i & kMask]; }
    quint64 operator[](quint32 i) const { return m_blocks[i >> kShift][i & kMask]; }
    void clear() { m_blocks.clear(); }
    // Counts capacity, not size, so room reserved but not yet filled is included.
    std::size_t memory() const
    {
        std::size_t bytes = m_blocks.capacity() * sizeof(m_blocks[0]);
        for (const auto &b : m_blocks)
            bytes += b.capacity() * sizeof(quint64);
        return bytes;
    }

private:
    std::vector<std::vector<quint64>> m_blocks;
};

// A result of skNone means that the value has no column form; Fits and Put refuse it, after they
// have dealt with null themselves.
TDataSetCacheStore::Kind kindOf(TFieldData::Kind kind)
{
    switch (kind) {
    case TFieldData::Integer:
        return TDataSetCacheStore::skInteger;
    case TFieldData::Float:
        return TDataSetCacheStore::skFloat;
    case TFieldData::Boolean:
        return TDataSetCacheStore::skBoolean;
    case TFieldData::DateTime:
        return TDataSetCacheStore::skDateTime;
    case TFieldData::Text:
        return TDataSetCacheStore::skText;
    default:
        return TDataSetCacheStore::skNone;
    }
}

QTime timeOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s, ms);
}

} // namespace

// A slot counts only while its null bit is clear, so every reader has to test the bit first. The
// field type plays no part in storing; it only selects the variant type in Value.
struct TDataSetCacheStore::Column
{
    Kind kind = skNone; // skNone until the first non-null value
    TFieldType fieldType = ftUnknown;
    Slots slots;
    std::vector<quint64> nulls; // one bit per row, set for null

    // The row number splits into word and bit: row 130 is bit 2 of word 2 (130 = 2 * 64 + 2).
    bool isNull(quint32 row) const { return (nulls[row >> 6] >> (row & 63)) & 1u; }
    void setNull(quint32 row, bool null)
    {
        const quint64 bit = quint64(1) << (row & 63);
        if (null)
            nulls[row >> 6] |= bit;
        else
            nulls[row >> 6] &= ~bit;
    }
};

// Texts lie one after another in chunks of at most 4 Mi characters, those whose characters
// all fit into Latin-1 as one byte each in chunks of their own. A slot holds the position
// (chunk << 22 | offset) in its low 32 bits, the length in the next 31 and the Latin-1 mark
// in the top bit. Texts of over 1 Mi characters are kept whole; their slot's length is
// kLongText and its position their index.
namespace {

// Append-only character storage. A text never spans two chunks, which is why a plain pointer and a
// length are enough to read it.
template <class Char> struct Chunks
{
    static constexpr int kChunkBits = 22;
    static constexpr quint32 kChunkChars = 1u << kChunkBits;
    // 10 bits of the 32-bit position are left for the chunk number, hence 1024 chunks.
    static constexpr quint32 kMaxChunks = 1u << (32 - kChunkBits);

    std::vector<std::vector<Char>> chunks;

    // Room for n more characters; false when the store is full.
    bool reserve(qsizetype n)
    {
        // Only the last chunk is ever filled further; when a text does not fit there, the rest of
        // that chunk stays unused.
        if (!chunks.empty() && chunks.back().size() + std::size_t(n) <= kChunkChars)
            return true;
        if (chunks.size() >= kMaxChunks)
            return false;
        chunks.emplace_back();
        chunks.back().reserve(chunks.size() == 1 ? 256 : kChunkChars);
        return true;
    }
    // Gives the place of the next character, so it must be read after reserve and before the
    // characters are appended. Chunk 2 with 5 characters gives 2 * 4194304 + 5 = 8388613.
    quint32 position() const
    {
        return quint32((chunks.size() - 1) << kChunkBits) | quint32(chunks.back().size());
    }
    const Char *at(quint32 position) const
    {
        return chunks[position >> kChunkBits].data() + (position & (kChunkChars - 1));
    }
    std::size_t memory() const
    {
        std::size_t bytes = 0;
        for (const auto &c : chunks)
            bytes += c.capacity() * sizeof(Char);
        return bytes;
    }
};

bool fitsLatin1(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

struct TDataSetCacheStore::TextStore
{
    // Doubles as the mask for the 31 length bits and as the mark of a long text. The two cannot
    // clash, because a text kept in a chunk has at most 1048576 characters.
    static constexpr quint32 kLongText = 0x7FFFFFFFu;
    static constexpr quint64 kLatin1 = quint64(1) << 63;

    Chunks<char16_t> wide;
    Chunks<char> narrow;
    std::vector<QString> longTexts;

    // Writes slot only on success. Characters stored earlier are never released singly, so
    // replacing a value leaves its old text in the store until Clear.
    bool add(QStringView text, quint64 &slot)
    {
        const qsizetype n = text.size();
        if (n > qsizetype(Chunks<char>::kChunkChars / 4)) {
            if (longTexts.size() >= kLongText)
                return false;
            slot = quint64(longTexts.size()) | (quint64(kLongText) << 32);
            longTexts.push_back(text.toString());
            return true;
        }
        const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
        if (narrow.reserve(n)) {
            // copied as Latin-1 while every character fits, else taken back
            const quint32 position = narrow.position();
            std::vector<char> &chunk = narrow.chunks.back();
            const std::size_t at = chunk.size();
            // Grows the chunk for the whole text first and narrows in the same pass that tests the
            // characters, which saves a separate scan for texts that turn out to be Latin-1.
            chunk.resize(at + std::size_t(n));
            char *out = chunk.data() + at;
            qsizetype k = 0;
            for (; k < n && in[k] <= 0xFF; ++k)
                out[k] = char(in[k]);
            if (k == n) {
                // For example, 3 characters at position 10 give 10 in the low half, 3 in the
                // length bits and the top bit set.
                slot = quint64(position) | (quint64(n) << 32) | kLatin1;
                return true;
            }
            // A character above 0xFF was met: the partial copy is dropped, and the text goes to
            // the wide chunks instead.
            chunk.resize(at);
        } else if (fitsLatin1(text)) {
            return false;
        }
        if (!wide.reserve(n))
            return false;
        const quint32 position = wide.position();
        std::vector<char16_t> &chunk = wide.chunks.back();
        chunk.insert(chunk.end(), in, in + n);
        slot = quint64(position) | (quint64(n) << 32);
        return true;
    }

    TDataSetCacheStore::TextView view(quint64 slot) const
    {
        const quint32 position = quint32(slot);
        const quint32 length = quint32(slot >> 32) & kLongText;
        TDataSetCacheStore::TextView v;
        // Must be tested before the Latin-1 mark: a long text has that mark clear, and its
        // position is an index into longTexts, not a place in a chunk.
        if (length == kLongText) {
            const QString &s = longTexts[position];
            v.data = s.constData();
            v.length = s.size();
        } else if (slot & kLatin1) {
            v.data = narrow.at(position);
            v.length = length;
            v.latin1 = true;
        } else {
            v.data = wide.at(position);
            v.length = length;
        }
        return v;
    }

    std::size_t memory() const
    {
        std::size_t bytes = wide.memory() + narrow.memory();
        for (const QString &s : longTexts)
            bytes += sizeof(QString) + std::size_t(s.capacity()) * 2;
        return bytes;
    }
};

TDataSetCacheStore::TDataSetCacheStore() : m_texts(std::make_unique<TextStore>()) {}

// Defined here because the unique_ptr members need Column and TextStore as complete types to
// delete them.
TDataSetCacheStore::~TDataSetCacheStore() = default;

// The text store is replaced rather than reset to null, since Put and Get use it without a check.
// Text views handed out before are invalid afterwards.
void TDataSetCacheStore::Clear()
{
    m_columns.clear();
    m_texts = std::make_unique<TextStore>();
    m_rowCount = 0;
}

void TDataSetCacheStore::SetColumns(const std::vector<TFieldType> &fieldTypes)
{
    Clear();
    m_columns.reserve(fieldTypes.size());
    for (TFieldType type : fieldTypes) {
        m_columns.push_back(std::make_unique<Column>());
        m_columns.back()->fieldType = type;
    }
}

// A new null word starts at every 64th row with all bits set, and the slot is pushed as 0 so that
// slots and row numbers stay in step.
int TDataSetCacheStore::AppendRow()
{
    const quint32 row = quint32(m_rowCount);
    for (const auto &c : m_columns) {
        c->slots.push(0);
        if ((row & 63) == 0)
            c->nulls.push_back(~quint64(0));
        else
            c->setNull(row, true);
    }
    return m_rowCount++;
}

// Judges the kind only, not the room for text, so Put can still return false for a text that fits.
bool TDataSetCacheStore::Fits(int column, const TFieldData &value) const
{
    if (value.kind == TFieldData::Null)
        return true;
    const Kind kind = kindOf(value.kind);
    if (kind == skNone)
        return false; // bytes are kept in row objects
    const Kind own = m_columns[std::size_t(column)]->kind;
    return own == skNone || own == kind;
}

// On false the cell and the column's kind are unchanged, but values already put into other columns
// of the row remain.
bool TDataSetCacheStore::Put(int row, int column, const TFieldData &value)
{
    Column &c = *m_columns[std::size_t(column)];
    if (value.kind == TFieldData::Null) {
        // The old slot stays behind the null bit, and the column keeps its kind even if all its
        // values become null.
        c.setNull(quint32(row), true);
        return true;
    }
    const Kind kind = kindOf(value.kind);
    if (kind == skNone || (c.kind != skNone && c.kind != kind))
        return false;
    quint64 slot = 0;
    switch (kind) {
    case skInteger:
    case skBoolean:
        slot = quint64(value.integer);
        break;
    case skFloat:
    case skDateTime:
        // Keeps the exact bits of the double, so Get returns the same number without rounding.
        slot = std::bit_cast<quint64>(value.number);
        break;
    case skText: {
        if (!m_texts->add(value.TextView(), slot))
            return false;
        break;
    }
    case skNone:
        return false;
    }
    // Set only after the text was stored, so a failed first value does not fix the column's kind.
    c.kind = kind;
    c.slots[quint32(row)] = slot;
    c.setNull(quint32(row), false);
    return true;
}

// An empty text is stored as a value of length 0 and is not null.
bool TDataSetCacheStore::PutText(int row, int column, QStringView text)
{
    Column &c = *m_columns[std::size_t(column)];
    if (c.kind != skNone && c.kind != skText)
        return false;
    quint64 slot = 0;
    if (!m_texts->add(text, slot))
        return false;
    c.kind = skText;
    c.slots[quint32(row)] = slot;
    c.setNull(quint32(row), false);
    return true;
}

bool TDataSetCacheStore::IsNull(int row, int column) const
{
    return m_columns[std::size_t(column)]->isNull(quint32(row));
}

TDataSetCacheStore::Cell TDataSetCacheStore::Get(int row, int column) const
{
    const Column &c = *m_columns[std::size_t(column)];
    Cell cell;
    if (c.isNull(quint32(row)))
        return cell;
    const quint64 slot = c.slots[quint32(row)];
    cell.kind = c.kind;
    switch (c.kind) {
    case skInteger:
    case skBoolean:
        cell.integer = qint64(slot);
        break;
    case skFloat:
    case skDateTime:
        cell.number = std::bit_cast<double>(slot);
        break;
    case skText:
        cell.text = m_texts->view(slot);
        break;
    case skNone:
        break;
    }
    return cell;
}

QVariant TDataSetCacheStore::Value(int row, int column) const
{
    const Cell cell = Get(row, column);
    const TFieldType type = m_columns[std::size_t(column)]->fieldType;
    switch (cell.kind) {
    case skNone:
        return QVariant();
    case skInteger:
        // The variant type can differ within one column: outside ftLargeint, 7 comes back as int
        // but 5000000000 as qlonglong.
        if (type != ftLargeint && cell.integer >= std::numeric_limits<int>::min() &&
            cell.integer <= std::numeric_limits<int>::max())
            return QVariant(int(cell.integer));
        return QVariant(qlonglong(cell.integer));
    case skFloat:
        return QVariant(cell.number);
    case skBoolean:
        return QVariant(cell.integer != 0);
    case skDateTime:
        // All three date and time types share one kind in the store; only the field type tells
        // which part of the number is given out.
        if (type == ftDate)
            return QVariant(ToQDate(cell.number));
        if (type == ftTime)
            return QVariant(timeOf(cell.number));
        return QVariant(ToQDateTime(cell.number));
    case skText:
        return QVariant(cell.text.toString());
    }
    return QVariant();
}

QString TDataSetCacheStore::Text(int row, int column) const
{
    const Cell cell = Get(row, column);
    return cell.kind == skText ? cell.text.toString() : QString();
}

std::size_t TDataSetCacheStore::MemoryUsed() const
{
    std::size_t bytes = m_texts->memory();
    for (const auto &c : m_columns)
        bytes += sizeof(Column) + c->slots.memory() + c->nulls.capacity() * sizeof(quint64);
    return bytes;
}
