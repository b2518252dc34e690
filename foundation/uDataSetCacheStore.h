#pragma once

// The values of a row cache held column by column: one 8-byte slot per value (an integer,
// the bits of a double, or where a text lies in a shared character store) and one null bit,
// so that a million rows cost a few allocations instead of one per row and value. Rows are
// appended and addressed by number; the cache keeps their order. A column takes its kind
// from its first non-null value; a value of another kind does not fit, and the cache then
// keeps that row as a row object of its own.

#include "platform/DataSet.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class TDataSetCacheStore
{
public:
    enum Kind : quint8 { skNone, skInteger, skFloat, skBoolean, skDateTime, skText };

    // A stored text: UTF-16, or Latin-1 when every character fits (half the bytes).
    struct TextView
    {
        const void *data = nullptr;
        qsizetype length = 0;
        bool latin1 = false;

        qsizetype size() const { return length; }
        QString toString() const
        {
            return latin1 ? QString::fromLatin1(static_cast<const char *>(data), length)
                          : QString(static_cast<const QChar *>(data), length);
        }
    };

    // A stored value as it lies in the store; text points into the store and is valid
    // until the next text is put.
    struct Cell
    {
        Kind kind = skNone; // skNone: null
        qint64 integer = 0; // skInteger, skBoolean (0/1)
        double number = 0;  // skFloat, skDateTime (TDateTime)
        TextView text;      // skText
    };

    TDataSetCacheStore();
    ~TDataSetCacheStore();
    TDataSetCacheStore(const TDataSetCacheStore &) = delete;
    TDataSetCacheStore &operator=(const TDataSetCacheStore &) = delete;

    // No rows and no columns.
    void Clear();
    // Drops all rows and sets the columns; the field types decide the variant types that
    // Value gives (dates, times, large integers).
    void SetColumns(const std::vector<TFieldType> &fieldTypes);
    int ColumnCount() const { return int(m_columns.size()); }
    int RowCount() const { return m_rowCount; }

    // Appends a row of nulls and gives its number.
    int AppendRow();
    // Whether the value can be put into the column (its kind matches the column's).
    bool Fits(int column, const TFieldData &value) const;
    // Puts a value (Fits must hold) or a text; false when the store has no room left.
    bool Put(int row, int column, const TFieldData &value);
    bool PutText(int row, int column, QStringView text);

    bool IsNull(int row, int column) const;
    Cell Get(int row, int column) const;
    // The value as the dataset's field gives it (TField::Value).
    QVariant Value(int row, int column) const;
    // The stored text of a text value, empty for every other value.
    QString Text(int row, int column) const;

    // Bytes held (for the benchmarks' memory figures).
    std::size_t MemoryUsed() const;

private:
    struct Column;
    struct TextStore;
    std::vector<std::unique_ptr<Column>> m_columns;
    std::unique_ptr<TextStore> m_texts;
    int m_rowCount = 0;
};
