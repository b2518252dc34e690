#pragma once

// The sort of the row cache. The keys of every row are read once before the sort; texts get a
// collation key of the same collator that the locale-aware text comparison uses, made when a
// comparison first needs it. The comparison treats unconvertible values as equal to
// anything, which is no strict weak ordering; the merge sort below only compares
// elements inside its ranges, so it stays correct in bounds for any comparison. The
// work arrays stay with the cache between sorts: a list is sorted again and again, and
// fresh arrays of that size cost more in page faults than the sort itself.
//
// Internal to the row cache (uDataSetCache.cpp).

#include "foundation/UtStrin.h"
#include "foundation/uDataSetCache.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/SysUtils.h"

#include <QtCore/QCollator>
#include <QtCore/QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace DataSetCacheSort {

using namespace Qt::Literals::StringLiterals;

// What a cached value is, as the class library's variants tell it.
bool isNull(const QVariant &v);
bool isText(const QVariant &v);
bool isDateLike(const QVariant &v);
QString textOf(const QVariant &v);
// A non-text value as a number, as the class library converts a variant; false
// (with the message) for values that have none.
bool toNumber(const QVariant &v, double &out, QString *error = nullptr);

using Rows = std::vector<std::unique_ptr<TDataSetCacheItem>>;

enum class KeyClass { Text, Number, Other };

struct KeyValue
{
    enum Kind : quint8 { Unread, Null, Number, Text, EmptyText, Error };
    Kind kind = Null;
    bool hasNumber = false; // Other: a text that reads as a number
    double number = 0;
};

// A double held by a variant, without the conversion machinery for the common case.
inline bool fastDouble(const QVariant &v, double &out)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        out = *static_cast<const double *>(v.constData());
        return true;
    case QMetaType::Int:
        out = *static_cast<const int *>(v.constData());
        return true;
    case QMetaType::LongLong:
        out = double(*static_cast<const qlonglong *>(v.constData()));
        return true;
    default:
        return false;
    }
}

class KeyColumn
{
public:
    void Reset(const TSortField &key, TSortColType type, const Rows &rows)
    {
        m_field = key.FieldIndex;
        m_ascending = key.Ascending;
        m_cutFrom = key.CutFrom;
        m_cutTo = key.CutTo;
        m_type = type;
        m_rows = &rows;
        switch (type) {
        case sctString:
        case sctStringForced:
            m_class = KeyClass::Text;
            break;
        case sctNumeric:
        case sctDateTime:
        case sctMorvekKonto:
        case sctPeriod:
            m_class = KeyClass::Number;
            break;
        default:
            m_class = KeyClass::Other;
            break;
        }
        const std::size_t n = rows.size();
        m_texts.clear();
        m_collated.clear();
        m_values.clear();
        m_errorTraced = false;
        // Texts are read when a comparison first needs them: with a decisive first key
        // most never are.
        if (m_class == KeyClass::Text)
            return;
        if (m_class == KeyClass::Other) {
            m_texts.resize(n);
            m_collated.resize(n);
        }
        m_values.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Rows and their value arrays are separate objects: fetch ahead.
            if (i + 16 < n)
                __builtin_prefetch(rows[i + 16]->Data.constData());
            if (i + 32 < n)
                __builtin_prefetch(rows[i + 32].get());
            m_values[i] = read(*rows[i], i);
        }
    }

    // Drops what the keys hold beyond the arrays (texts, collation keys).
    void Release()
    {
        m_texts.clear();
        m_collated.clear();
    }

    bool Ascending() const { return m_ascending; }
    bool IsNumber() const { return m_class == KeyClass::Number; }
    const KeyValue &Value(std::size_t i) const { return m_values[i]; }

    int Compare(int a, int b)
    {
        const int c = compareValues(std::size_t(a), std::size_t(b));
        return m_ascending ? c : -c;
    }

private:
    KeyValue read(const TDataSetCacheItem &row, std::size_t i)
    {
        KeyValue k;
        if (row.InvalidIndex(m_field))
            return k;
        const QVariant &v = row.Data[m_field];
        // The common case first: a number in a numeric column.
        if (m_class == KeyClass::Number && fastDouble(v, k.number)) {
            k.kind = KeyValue::Number;
            return k;
        }
        if (isNull(v))
            return k;
        switch (m_class) {
        case KeyClass::Text:
            // The text itself is made when a comparison first needs it; here only
            // whether the cut leaves anything.
            k.kind = KeyValue::Text;
            if (m_cutFrom != 0 || m_cutTo != 0) {
                const qsizetype len = (v.typeId() == QMetaType::QString
                                           ? static_cast<const QString *>(v.constData())->size()
                                           : VariantText(v).size()) +
                                      1;
                const qsizetype first = m_cutFrom <= 0 ? 1 : m_cutFrom;
                const qsizetype last = (m_cutTo == 0 || m_cutTo > len) ? len : m_cutTo;
                if (last < first)
                    k.kind = KeyValue::EmptyText;
            }
            return k;
        case KeyClass::Number: {
            QString error;
            if (isText(v)) {
                const QString s = textOf(v);
                switch (m_type) {
                case sctDateTime:
                    k.number = TextToDateTimeOrZero(s);
                    break;
                case sctMorvekKonto:
                    k.number = StrToKontoOrZero(s, false);
                    break;
                case sctPeriod:
                    k.number = periodOrZero(s);
                    break;
                default:
                    k.number = ParseFloatOrZero(s);
                    break;
                }
                k.kind = KeyValue::Number;
            } else if (toNumber(v, k.number, &error)) {
                k.kind = KeyValue::Number;
            } else {
                k.kind = KeyValue::Error;
                traceError(SortColTypeName(m_type), error);
            }
            return k;
        }
        case KeyClass::Other:
            if (isText(v)) {
                k.kind = KeyValue::Text;
                m_texts[i] = textOf(v);
                k.hasNumber = TryStrToFloat(m_texts[i], k.number);
            } else if (toNumber(v, k.number)) {
                k.kind = KeyValue::Number;
            } else {
                k.kind = KeyValue::Error;
            }
            return k;
        }
        return k;
    }

    static double periodOrZero(const QString &s)
    {
        try {
            return StrToPeriod12(s);
        } catch (const std::exception &) {
            return 0;
        }
    }

    // Once per column and sort: a column of unconvertible values would otherwise trace
    // for every row.
    void traceError(const QString &branch, const QString &message)
    {
        if (std::exchange(m_errorTraced, true))
            return;
        TraceMsg(tkError, 0,
                 u"uDataSetCache: CompareDataSetCacheItems("_s + QString::number(m_field) +
                     u"): "_s + branch + u": "_s + message);
    }

    // Text columns compare the value's text with a blank appended, cut and without
    // case; other columns the text as it is.
    const QCollatorSortKey &collated(std::size_t i)
    {
        std::optional<QCollatorSortKey> &key = m_collated[i];
        if (!key) {
            if (m_class == KeyClass::Text) {
                QString s = textOf((*m_rows)[i]->Data[m_field]) + u' ';
                CopyPart(s, m_cutFrom, m_cutTo);
                key.emplace(QCollator::defaultSortKey(s.toCaseFolded()));
            } else {
                key.emplace(QCollator::defaultSortKey(m_texts[i]));
            }
        }
        return *key;
    }

    static int sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int normalise(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

    const KeyValue &value(std::size_t i)
    {
        if (m_values.empty()) {
            m_values.assign(m_rows->size(), KeyValue{KeyValue::Unread, false, 0});
            m_collated.resize(m_rows->size());
        }
        KeyValue &k = m_values[i];
        if (k.kind == KeyValue::Unread)
            k = read(*(*m_rows)[i], i);
        return k;
    }

    int compareValues(std::size_t a, std::size_t b)
    {
        const KeyValue &x = value(a);
        const KeyValue &y = value(b);
        if (x.kind == KeyValue::Null || y.kind == KeyValue::Null)
            return x.kind == y.kind ? 0 : (x.kind == KeyValue::Null ? -1 : 1);
        switch (m_class) {
        case KeyClass::Text:
            // Empty texts (a cut range beyond the text) sort last.
            if (x.kind == KeyValue::EmptyText || y.kind == KeyValue::EmptyText)
                return x.kind == y.kind ? 0 : (x.kind == KeyValue::EmptyText ? 1 : -1);
            return normalise(collated(a).compare(collated(b)));
        case KeyClass::Number:
            if (x.kind == KeyValue::Error || y.kind == KeyValue::Error)
                return 0;
            return sign(x.number, y.number);
        case KeyClass::Other:
            if (x.kind == KeyValue::Error || y.kind == KeyValue::Error) {
                traceError(u"sctOther"_s, u"values cannot be compared"_s);
                return 0;
            }
            if (x.kind == KeyValue::Text && y.kind == KeyValue::Text)
                return normalise(collated(a).compare(collated(b)));
            if ((x.kind == KeyValue::Text && !x.hasNumber) ||
                (y.kind == KeyValue::Text && !y.hasNumber)) {
                const QString &t =
                    x.kind == KeyValue::Text && !x.hasNumber ? m_texts[a] : m_texts[b];
                traceError(u"sctOther"_s, u"'"_s + t + u"' is not a valid floating point value"_s);
                return 0;
            }
            return sign(x.number, y.number);
        }
        return 0;
    }

    int m_field = -1;
    bool m_ascending = true;
    int m_cutFrom = 0;
    int m_cutTo = 0;
    TSortColType m_type = sctNone;
    KeyClass m_class = KeyClass::Other;
    const Rows *m_rows = nullptr;
    bool m_errorTraced = false;
    std::vector<KeyValue> m_values;
    std::vector<QString> m_texts;
    std::vector<std::optional<QCollatorSortKey>> m_collated;
};

// One element of the sort: the row and, for a numeric first key, its value inline so
// that most comparisons need no other memory.
struct SortEntry
{
    double number;
    int row;
    bool plain; // the first key is a number (not null, not an error)
};

// Stable bottom-up merge sort: insertion sort of short runs, then merges. Every
// comparison reads two elements inside the current ranges, so any comparison keeps it
// in bounds and gives a permutation.
template <class T, class Compare>
void mergeSort(std::vector<T> &items, std::vector<T> &buffer, Compare compare)
{
    constexpr std::size_t run = 12;
    const std::size_t n = items.size();
    for (std::size_t start = 0; start < n; start += run) {
        const std::size_t end = std::min(start + run, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            const T v = items[i];
            std::size_t j = i;
            while (j > start && compare(v, items[j - 1]) < 0) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = v;
        }
    }
    buffer.resize(n);
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            if (mid >= hi || compare(items[mid - 1], items[mid]) <= 0) {
                std::copy(items.begin() + std::ptrdiff_t(lo), items.begin() + std::ptrdiff_t(hi),
                          buffer.begin() + std::ptrdiff_t(lo));
                continue;
            }
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const bool right = compare(items[j], items[i]) < 0;
                buffer[k++] = right ? items[j] : items[i];
                j += right;
                i += !right;
            }
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

} // namespace DataSetCacheSort
