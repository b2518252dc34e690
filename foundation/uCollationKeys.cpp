#include "foundation/uCollationKeys.h"

#include "platform/FormatSettings.h"

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

namespace {

// Where a key lies: block (24 bits), offset in the block (20 bits), length (20 bits).
constexpr int kOffsetBits = 20;
constexpr int kLengthBits = 20;
constexpr quint32 kBlockBytes = 1u << kOffsetBits;
constexpr quint32 kMaxLength = (1u << kLengthBits) - 1;

quint64 where(quint64 block, quint64 offset, quint64 length)
{
    return (block << (kOffsetBits + kLengthBits)) | (offset << kLengthBits) | length;
}

} // namespace

struct TCollationKeys::Private
{
    UCollator *collator = nullptr; // nullptr: the "C" rules, character codes
    std::vector<std::unique_ptr<quint8[]>> blocks;
    quint32 used = kBlockBytes; // in the last block
    std::vector<quint8> scratch = std::vector<quint8>(512);

    const quint8 *bytes(quint64 w) const
    {
        const quint64 block = w >> (kOffsetBits + kLengthBits);
        const quint64 offset = (w >> kLengthBits) & (kBlockBytes - 1);
        return blocks[std::size_t(block)].get() + offset;
    }
    static quint32 length(quint64 w) { return quint32(w & kMaxLength); }

    // The key of text into scratch; its length.
    qsizetype makeKey(QStringView text)
    {
        if (!collator) {
            // character codes, two bytes each, big-endian: the order of QString::compare
            const qsizetype n = text.size() * 2;
            if (qsizetype(scratch.size()) < n)
                scratch.resize(std::size_t(n));
            for (qsizetype i = 0; i < text.size(); ++i) {
                scratch[std::size_t(2 * i)] = quint8(text[i].unicode() >> 8);
                scratch[std::size_t(2 * i + 1)] = quint8(text[i].unicode());
            }
            return n;
        }
        const auto *source = reinterpret_cast<const UChar *>(text.utf16());
        const auto sourceLength = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
        int32_t n = ucol_getSortKey(collator, source, sourceLength, scratch.data(),
                                    int32_t(scratch.size()));
        if (n > int32_t(scratch.size())) {
            scratch.resize(std::size_t(n));
            n = ucol_getSortKey(collator, source, sourceLength, scratch.data(),
                                int32_t(scratch.size()));
        }
        // without the closing zero: a key that is the start of another sorts first
        return n > 0 ? n - 1 : 0;
    }
};

TCollationKeys::TCollationKeys() : d(std::make_unique<Private>())
{
    const QString name = QLocale(FormatSettings().CollationLocale).name();
    if (name == u"C" || name.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    d->collator = ucol_open(name.toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        d->collator = nullptr;
        return;
    }
    // The settings of QCollator (case-sensitive): its compare and these keys agree.
    ucol_setAttribute(d->collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(d->collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(d->collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(d->collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

TCollationKeys::~TCollationKeys()
{
    if (d->collator)
        ucol_close(d->collator);
}

TCollationKeys::Key TCollationKeys::Add(QStringView text)
{
    const qsizetype made = d->makeKey(text);
    // Keys of over a mebibyte (texts of hundreds of thousands of characters) are cut.
    const quint32 n = quint32(std::min<qsizetype>(made, kMaxLength));
    Key key;
    for (quint32 i = 0; i < 8; ++i)
        key.prefix = (key.prefix << 8) | (i < n ? d->scratch[i] : 0);
    if (d->used + n > kBlockBytes) {
        d->blocks.push_back(std::make_unique<quint8[]>(std::max<std::size_t>(kBlockBytes, n)));
        d->used = 0;
    }
    std::memcpy(d->blocks.back().get() + d->used, d->scratch.data(), n);
    // A key of length 0 at offset 0 of block 0 would read as "no key": it holds one
    // unused byte.
    key.where = where(d->blocks.size() - 1, d->used, n);
    if (key.where == 0)
        key.where = where(0, 1, 0), ++d->used;
    d->used += n;
    return key;
}

quint64 TCollationKeys::SecondPrefix(const Key &key) const
{
    const quint32 n = Private::length(key.where);
    const quint8 *bytes = d->bytes(key.where);
    quint64 value = 0;
    for (quint32 i = 8; i < 16; ++i)
        value = (value << 8) | (i < n ? bytes[i] : 0);
    return value;
}

int TCollationKeys::Compare(const Key &a, const Key &b) const
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    const quint32 la = Private::length(a.where);
    const quint32 lb = Private::length(b.where);
    if (la > 8 && lb > 8) {
        const int c =
            std::memcmp(d->bytes(a.where) + 8, d->bytes(b.where) + 8, std::min(la, lb) - 8);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

quint64 TCollationKeys::Adopt(TCollationKeys &other)
{
    const quint64 base = d->blocks.size();
    for (auto &block : other.d->blocks)
        d->blocks.push_back(std::move(block));
    other.d->blocks.clear();
    other.d->used = kBlockBytes;
    // new keys go to a block of their own
    d->used = kBlockBytes;
    return base;
}

TCollationKeys::Key TCollationKeys::Rebased(const Key &key, quint64 base)
{
    Key k = key;
    k.where += base << (kOffsetBits + kLengthBits);
    return k;
}

void TCollationKeys::Clear()
{
    d->blocks.clear();
    d->used = kBlockBytes;
}

std::size_t TCollationKeys::MemoryUsed() const
{
    return d->blocks.size() * kBlockBytes;
}
