#pragma once

// Collation keys of texts as bytes in a few large blocks: comparing two keys bytewise gives
// the order in which TextCollator().compare puts their texts (the same ICU rules and
// settings), so a sort makes each text's key once and then compares bytes. The first eight
// bytes of every key travel with it as a number, which decides most comparisons without
// reading the blocks.

#include <QtCore/QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class TCollationKeys
{
public:
    struct Key
    {
        quint64 prefix = 0; // the first eight bytes, big-endian, zero-padded
        quint64 where = 0;  // where the bytes lie; 0: no key
    };

    // The rules of FormatSettings().CollationLocale at the time of construction.
    TCollationKeys();
    ~TCollationKeys();
    TCollationKeys(const TCollationKeys &) = delete;
    TCollationKeys &operator=(const TCollationKeys &) = delete;

    Key Add(QStringView text);
    // Bytes 8 to 15 of the key, big-endian, zero-padded.
    quint64 SecondPrefix(const Key &key) const;
    // -1, 0 or 1.
    int Compare(const Key &a, const Key &b) const;
    // Takes over the blocks of keys made by another (on another thread); the keys made
    // there are valid here after Rebased with the number returned.
    quint64 Adopt(TCollationKeys &other);
    static Key Rebased(const Key &key, quint64 base);
    // Drops all keys (the blocks are freed).
    void Clear();
    std::size_t MemoryUsed() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
