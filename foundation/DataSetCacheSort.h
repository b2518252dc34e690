#pragma once

// The sort of the row cache. The keys of every row are read once before the sort; texts get a
// collation key by the rules of the locale-aware text comparison (TCollationKeys, the same
// as TextCollator), at most once per row: for the rows that the first key leaves equal, or
// for all rows when the first key is a text, on several threads. The comparison treats
// unconvertible values as equal to anything, which is no strict weak ordering; the merge sort below
// only compares elements inside its ranges, so it stays correct in bounds for any comparison. The
// work arrays stay with the cache between sorts: a list is sorted again and again, and
// fresh arrays of that size cost more in page faults than the sort itself.
//
// Internal to the row cache (uDataSetCache.cpp).

#include "foundation/UtStrin.h"
#include "foundation/uCollationKeys.h"
#include "foundation/uDataSetCache.h"
#include "foundation/uDataSetCacheStore.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/SysUtils.h"

#include <QtCore/QVariant>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// What the sort reads of a cache: the physical rows, their objects and the store.
struct TDataSetCacheAccess
{
    static const TDataSetCacheItem *object(const TDataSetCache &c, int p) { return c.objectAt(p); }
    static const TDataSetCacheStore &store(const TDataSetCache &c) { return *c.m_store; }
    static const std::vector<qint32> &order(const TDataSetCache &c) { return c.m_order; }
};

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

using Store = TDataSetCacheStore;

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

// A stored number as the variant of the field would convert (dates as TDateTime).
inline bool storedNumber(const Store::Cell &c, double &out)
{
    switch (c.kind) {
    case Store::skInteger:
    case Store::skBoolean:
        out = double(c.integer);
        return true;
    case Store::skFloat:
    case Store::skDateTime:
        out = c.number;
        return true;
    default:
        return false;
    }
}

class KeyColumn
{
public:
    void Reset(const TSortField &key, TSortColType type, const TDataSetCache &cache,
               TCollationKeys &collation)
    {
        m_collation = &collation;
        m_field = key.FieldIndex;
        m_ascending = key.Ascending;
        m_cutFrom = key.CutFrom;
        m_cutTo = key.CutTo;
        m_type = type;
        m_cache = &cache;
        m_store = &TDataSetCacheAccess::store(cache);
        m_phys = &TDataSetCacheAccess::order(cache);
        m_storeField = m_field >= 0 && m_field < m_store->ColumnCount();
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
        const std::size_t n = m_phys->size();
        m_texts.clear();
        m_keys.clear();
        m_values.clear();
        m_errorTraced = false;
        // Texts are read when a comparison first needs them: with a decisive first key
        // most never are.
        if (m_class == KeyClass::Text)
            return;
        m_values.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_values[i] = read(i);
    }

    // Drops what the keys hold beyond the arrays (texts, collation keys).
    void Release()
    {
        m_texts = std::vector<QString>();
        m_keys = std::vector<TCollationKeys::Key>();
    }

    bool Ascending() const { return m_ascending; }
    bool IsNumber() const { return m_class == KeyClass::Number; }
    bool IsText() const { return m_class == KeyClass::Text; }
    const KeyValue &Value(std::size_t i) const { return m_values[i]; }
    // Text columns: the row's value, and for a text its collation key.
    const KeyValue &TextValue(std::size_t i, const TCollationKeys::Key *&key)
    {
        const KeyValue &k = value(i);
        key = k.kind == KeyValue::Text ? &collated(i) : nullptr;
        return k;
    }

    // Text columns: reads the values and makes the collation keys of the rows marked (all
    // rows for nullptr) at once, on several threads when there are many. Each thread takes
    // one stretch of rows, so that no two write near each other, and has its own collator
    // and key blocks, which then join this column's.
    void PrepareTexts(const std::vector<bool> *marked)
    {
        if (m_class != KeyClass::Text)
            return;
        const std::size_t n = m_phys->size();
        if (m_values.empty()) {
            m_values.assign(n, KeyValue{KeyValue::Unread, false, 0});
            m_keys.resize(n);
        }
        auto wanted = [marked](std::size_t i) { return !marked || (*marked)[i]; };
        const std::size_t threads =
            std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
        if (n < 20000 || threads < 2) {
            for (std::size_t i = 0; i < n; ++i)
                if (wanted(i) && value(i).kind == KeyValue::Text)
                    collated(i);
            return;
        }
        std::vector<std::unique_ptr<TCollationKeys>> own(threads);
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t) {
            own[t] = std::make_unique<TCollationKeys>();
            workers.emplace_back([&, t] {
                QString scratch;
                TCollationKeys &keys = *own[t];
                for (std::size_t i = n * t / threads; i < n * (t + 1) / threads; ++i) {
                    if (!wanted(i))
                        continue;
                    if (m_values[i].kind == KeyValue::Unread)
                        m_values[i] = read(i);
                    if (m_values[i].kind == KeyValue::Text && m_keys[i].where == 0) {
                        foldedText(i, scratch);
                        // marked as this thread's until its blocks are taken over
                        m_keys[i] = keys.Add(scratch);
                        m_keys[i].where |= kThreadMade;
                    }
                }
            });
        }
        for (std::thread &w : workers)
            w.join();
        for (std::size_t t = 0; t < threads; ++t) {
            const quint64 base = m_collation->Adopt(*own[t]);
            for (std::size_t i = n * t / threads; i < n * (t + 1) / threads; ++i)
                if (m_keys[i].where & kThreadMade) {
                    m_keys[i].where &= ~kThreadMade;
                    m_keys[i] = TCollationKeys::Rebased(m_keys[i], base);
                }
        }
    }

    int Compare(int a, int b)
    {
        const int c = compareValues(std::size_t(a), std::size_t(b));
        return m_ascending ? c : -c;
    }

private:
    int physical(std::size_t i) const { return (*m_phys)[i]; }

    KeyValue read(std::size_t i)
    {
        const int p = physical(i);
        if (const TDataSetCacheItem *row = TDataSetCacheAccess::object(*m_cache, p))
            return readVariant(*row, i);
        KeyValue k;
        if (!m_storeField)
            return k;
        const Store::Cell c = m_store->Get(p, m_field);
        if (c.kind == Store::skNone)
            return k;
        switch (m_class) {
        case KeyClass::Text:
            k.kind = KeyValue::Text;
            if (cutLeavesNothing(c.kind == Store::skText
                                     ? c.text.size()
                                     : VariantText(m_store->Value(p, m_field)).size()))
                k.kind = KeyValue::EmptyText;
            return k;
        case KeyClass::Number:
            if (storedNumber(c, k.number)) {
                k.kind = KeyValue::Number;
            } else {
                k.number = numberOfText(c.text.toString());
                k.kind = KeyValue::Number;
            }
            return k;
        case KeyClass::Other:
            if (storedNumber(c, k.number)) {
                k.kind = KeyValue::Number;
            } else {
                k.kind = KeyValue::Text;
                textSlot(i) = c.text.toString();
                k.hasNumber = TryStrToFloat(m_texts[i], k.number);
            }
            return k;
        }
        return k;
    }

    // The value of a row object, as the variant it holds.
    KeyValue readVariant(const TDataSetCacheItem &row, std::size_t i)
    {
        KeyValue k;
        if (row.InvalidIndex(m_field))
            return k;
        const QVariant &v = row.Data[m_field];
        if (m_class == KeyClass::Number && fastDouble(v, k.number)) {
            k.kind = KeyValue::Number;
            return k;
        }
        if (isNull(v))
            return k;
        switch (m_class) {
        case KeyClass::Text:
            k.kind = KeyValue::Text;
            if (cutLeavesNothing(v.typeId() == QMetaType::QString
                                     ? static_cast<const QString *>(v.constData())->size()
                                     : VariantText(v).size()))
                k.kind = KeyValue::EmptyText;
            return k;
        case KeyClass::Number: {
            QString error;
            if (isText(v)) {
                k.number = numberOfText(textOf(v));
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
                textSlot(i) = textOf(v);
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

    // The texts of the Other class, made when the first text value is read (a column of
    // numbers needs none).
    QString &textSlot(std::size_t i)
    {
        if (m_texts.empty()) {
            m_texts.resize(m_phys->size());
            m_keys.resize(m_phys->size());
        }
        return m_texts[i];
    }

    // Whether the cut range leaves nothing of a text of this length (with its blank).
    bool cutLeavesNothing(qsizetype textLength) const
    {
        if (m_cutFrom == 0 && m_cutTo == 0)
            return false;
        const qsizetype len = textLength + 1;
        const qsizetype first = m_cutFrom <= 0 ? 1 : m_cutFrom;
        const qsizetype last = (m_cutTo == 0 || m_cutTo > len) ? len : m_cutTo;
        return last < first;
    }

    double numberOfText(const QString &s) const
    {
        switch (m_type) {
        case sctDateTime:
            return TextToDateTimeOrZero(s);
        case sctMorvekKonto:
            return StrToKontoOrZero(s, false);
        case sctPeriod:
            return periodOrZero(s);
        default:
            return ParseFloatOrZero(s);
        }
    }

    static double periodOrZero(const QString &s)
    {
        int period = 0;
        return TryStrToPeriod12(s, period) ? period : 0;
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

    // The text of a value as the text comparison sees it.
    // The text of a text column's value with one blank appended, cut and case-folded, in
    // the scratch text (no allocation per row).
    void foldedText(std::size_t i, QString &text) const
    {
        const int p = physical(i);
        text.clear();
        if (const TDataSetCacheItem *row = TDataSetCacheAccess::object(*m_cache, p)) {
            text.append(textOf(row->Data[m_field]));
        } else {
            const Store::Cell c = m_store->Get(p, m_field);
            if (c.kind != Store::skText)
                text.append(VariantText(m_store->Value(p, m_field)));
            else if (c.text.latin1)
                text.append(
                    QLatin1StringView(static_cast<const char *>(c.text.data), c.text.size()));
            else
                text.append(static_cast<const QChar *>(c.text.data), c.text.size());
        }
        text.append(u' ');
        if (m_cutFrom != 0 || m_cutTo != 0)
            CopyPart(text, m_cutFrom, m_cutTo);
        text = std::move(text).toCaseFolded();
    }

    // Text columns compare the value's text with a blank appended, cut and without
    // case; other columns the text as it is.
    const TCollationKeys::Key &collated(std::size_t i)
    {
        TCollationKeys::Key &key = m_keys[i];
        if (key.where == 0) {
            if (m_class == KeyClass::Text) {
                foldedText(i, m_scratch);
                key = m_collation->Add(m_scratch);
            } else {
                key = m_collation->Add(m_texts[i]);
            }
        }
        return key;
    }

    static int sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int normalise(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

    const KeyValue &value(std::size_t i)
    {
        if (m_values.empty()) {
            m_values.assign(m_phys->size(), KeyValue{KeyValue::Unread, false, 0});
            m_keys.resize(m_phys->size());
        }
        KeyValue &k = m_values[i];
        if (k.kind == KeyValue::Unread)
            k = read(i);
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
            return m_collation->Compare(collated(a), collated(b));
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
                return m_collation->Compare(collated(a), collated(b));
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

    // Marks a key made on another thread (the block numbers never reach the top bit).
    static constexpr quint64 kThreadMade = quint64(1) << 63;

    int m_field = -1;
    bool m_ascending = true;
    int m_cutFrom = 0;
    int m_cutTo = 0;
    TSortColType m_type = sctNone;
    KeyClass m_class = KeyClass::Other;
    const TDataSetCache *m_cache = nullptr;
    const Store *m_store = nullptr;
    TCollationKeys *m_collation = nullptr;
    QString m_scratch;
    const std::vector<qint32> *m_phys = nullptr;
    bool m_storeField = false;
    bool m_errorTraced = false;
    std::vector<KeyValue> m_values;
    std::vector<QString> m_texts;
    std::vector<TCollationKeys::Key> m_keys;
};

// One element of the sort: the row and the first key's value inline, so that most
// comparisons need no other memory: a number, or the first 16 bytes of a text's collation
// key. Packed: a million of them, and the merge needs a second array of the same size.
struct __attribute__((packed)) NumberEntry
{
    double number;
    quint32 row : 31;
    quint32 plain : 1; // the first key is a number (not null, not an error)
};
static_assert(sizeof(NumberEntry) == 12);

struct __attribute__((packed)) TextEntry
{
    quint64 high; // the collation key's bytes 0-7 and 8-15, big-endian
    quint64 low;
    quint32 row : 31;
    quint32 plain : 1; // the first key is a text (not null, not cut to nothing)
};
static_assert(sizeof(TextEntry) == 20);

template <class T, class Compare>
void mergeSort(T *items, std::size_t n, std::vector<T> &buffer, Compare compare)
{
    constexpr std::size_t run = 12;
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
    if (n <= run)
        return;
    if (buffer.size() < n)
        buffer.resize(n);
    T *from = items;
    T *to = buffer.data();
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            if (mid >= hi || compare(from[mid - 1], from[mid]) <= 0) {
                std::copy(from + lo, from + hi, to + lo);
                continue;
            }
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const bool right = compare(from[j], from[i]) < 0;
                to[k++] = right ? from[j] : from[i];
                j += right;
                i += !right;
            }
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + n, items);
}

// By the first key alone; then each run of rows that the first key leaves equal by the
// other keys. The rows of one run are few, and their texts' collation keys stay in the
// processor's cache while the run is sorted.
template <class Entry, class First>
void sortEntries(std::vector<KeyColumn> &columns, std::vector<Entry> &order,
                 std::vector<Entry> &buffer, First byFirst)
{
    mergeSort(order.data(), order.size(), buffer, byFirst);
    if (columns.size() < 2)
        return;
    auto byOthers = [&columns](const Entry &a, const Entry &b) {
        for (std::size_t c = 1; c < columns.size(); ++c)
            if (const int r = columns[c].Compare(int(a.row), int(b.row)))
                return r;
        return 0;
    };
    // the runs, and the rows in them
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<bool> inRuns(order.size(), false);
    std::size_t i = 0;
    while (i < order.size()) {
        std::size_t j = i + 1;
        while (j < order.size() && byFirst(order[j - 1], order[j]) == 0)
            ++j;
        if (j - i > 1) {
            runs.emplace_back(i, j);
            for (std::size_t k = i; k < j; ++k)
                inRuns[order[k].row] = true;
        }
        i = j;
    }
    if (runs.empty())
        return;
    columns[1].PrepareTexts(&inRuns);
    inRuns = std::vector<bool>();
    for (const auto &[from, to] : runs)
        mergeSort(order.data() + from, to - from, buffer, byOthers);
}

} // namespace DataSetCacheSort
