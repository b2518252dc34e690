#include "foundation/uDataSetCache.h"

#include "foundation/UtStrin.h"
#include "foundation/uCollationKeys.h"
#include "foundation/uDataSetCacheStore.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <bit>
#include <cmath>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char16_t *kColTypeNames[] = {
    u"sctDetect",    u"sctString",      u"sctNumeric",      u"sctDateTime",
    u"sctDataAsInt", u"sctMorvekKonto", u"sctInteger",      u"sctPeriod",
    u"sctTelephone", u"sctNone",        u"sctStringForced",
};
constexpr int kColTypeCount = int(std::size(kColTypeNames));

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

bool isDateLike(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : VariantText(v);
}

// A non-text value as a number, as the class library converts a variant; false
// (with the message) for values that have none.
bool toNumber(const QVariant &v, double &out, QString *error = nullptr)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        out = v.toDouble();
        return true;
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::QDate:
        out = FromQDate(v.toDate());
        return true;
    case QMetaType::QDateTime:
        out = FromQDateTime(v.toDateTime());
        return true;
    case QMetaType::QTime:
        out = v.toTime().msecsSinceStartOfDay() / 86400000.0;
        return true;
    default:
        if (error)
            *error = QStringLiteral("Could not convert variant of type (%1) into type (Double)")
                         .arg(QString::fromLatin1(v.typeName()));
        return false;
    }
}

// A text read as a number in full (for comparing texts with numbers).
bool textToNumber(const QString &text, bool asDate, double &out)
{
    if (asDate) {
        TDateTime dt = 0;
        if (!TryStrToDateTime(text, dt))
            return false;
        out = dt;
        return true;
    }
    return TryStrToFloat(text, out);
}

// The class library's variant equality: numbers by value, texts exactly, a text and
// a number by the text's value.
bool variantEquals(const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    if (isText(a) && isText(b))
        return textOf(a) == textOf(b);
    double x = 0;
    double y = 0;
    if (isText(a)) {
        if (!textToNumber(textOf(a), isDateLike(b), x) || !toNumber(b, y))
            return false;
    } else if (isText(b)) {
        if (!toNumber(a, x) || !textToNumber(textOf(b), isDateLike(a), y))
            return false;
    } else if (!toNumber(a, x) || !toNumber(b, y)) {
        return a == b;
    }
    return x == y;
}

// The value as an integer without raising; false when it has none.
bool tryToInteger(const QVariant &v, qint64 &out)
{
    if (isNull(v))
        return false;
    if (isText(v)) {
        const QString t = Trim(textOf(v));
        if (TryStrToInt64(t, out))
            return true;
        double d = 0;
        if (!TryStrToFloat(t, d) || !std::isfinite(d) || std::fabs(d) > 9.2e18)
            return false;
        out = Round(d);
        return true;
    }
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        out = v.toLongLong();
        return true;
    default:
        if (!toNumber(v, d) || !std::isfinite(d) || std::fabs(d) > 9.2e18)
            return false;
        out = Round(d);
        return true;
    }
}

bool rowHasID(const TDataSetCacheItem &row, int fieldIndex, int id)
{
    qint64 value = 0;
    return !row.InvalidIndex(fieldIndex) && tryToInteger(row.Data[fieldIndex], value) &&
           value == id;
}

} // namespace

// ---------------------------------------------------------------------------------
// Sorting. The keys of every row are read once before the sort; texts get a collation
// key by the rules of the locale-aware text comparison (TCollationKeys, the same as
// TextCollator), at most once per row: for the rows that the first key leaves equal, or
// for all rows when the first key is a text, on several threads. The comparison treats
// unconvertible values as equal to anything, which is no strict weak ordering; the merge
// sort below only compares elements inside its ranges, so it stays correct in bounds for
// any comparison. The work arrays stay with the cache between sorts: a list is sorted
// again and again, and fresh arrays of that size cost more in page faults than the sort
// itself.

// What the sort reads of a cache: the physical rows, their objects and the store.
struct TDataSetCacheAccess
{
    static const TDataSetCacheItem *object(const TDataSetCache &c, int p) { return c.objectAt(p); }
    static const TDataSetCacheStore &store(const TDataSetCache &c) { return *c.m_store; }
    static const std::vector<qint32> &order(const TDataSetCache &c) { return c.m_order; }
};

namespace DataSetCacheSort {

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

struct TDataSetCache::SortScratch
{
    std::vector<DataSetCacheSort::KeyColumn> columns;
    std::vector<DataSetCacheSort::NumberEntry> numbers;
    std::vector<DataSetCacheSort::NumberEntry> numberBuffer;
    std::vector<DataSetCacheSort::TextEntry> texts;
    std::vector<DataSetCacheSort::TextEntry> textBuffer;
    std::vector<qint32> sorted;
};

namespace {

// Keeps the cache's caching flag and the query's SQL text for the time of one read.
class QueryTextScope
{
public:
    explicit QueryTextScope(TQuery *query) : m_query(query)
    {
        if (m_query)
            m_saved = m_query->SQL().Lines();
    }
    ~QueryTextScope() { restore(); }
    QueryTextScope(const QueryTextScope &) = delete;
    QueryTextScope &operator=(const QueryTextScope &) = delete;

    void restore()
    {
        if (!m_query)
            return;
        TQuery *q = std::exchange(m_query, nullptr);
        try {
            q->Close();
            q->SQL().Assign(m_saved);
        } catch (const std::exception &e) {
            TraceMsg(tkError, 0,
                     u"TDataSetCache: SQL text not restored: "_s + QString::fromUtf8(e.what()));
        }
    }

private:
    TQuery *m_query;
    QStringList m_saved;
};

} // namespace

QString SortColTypeName(TSortColType type)
{
    const int t = int(type);
    if (t >= 0 && t < kColTypeCount)
        return QString::fromUtf16(kColTypeNames[t]);
    return QString::number(t);
}

namespace {

// A cached float as text: by the display format of the owner's field of that index
// (the general form without one), else as "%.1n" (single precision) or "%.2n".
QString floatText(const TDataSetCache *cache, int index, double d, bool single)
{
    TDataSet *dataSet = cache ? cache->Owner() : nullptr;
    if (dataSet && index < dataSet->FieldCount()) {
        try {
            const QString &format = dataSet->Fields(index).DisplayFormat();
            return format.isEmpty() ? FloatToStr(d) : FormatFloat(format, d);
        } catch (const std::exception &) {
            // a bad display format: the fallback below
        }
    }
    return Format(single ? u"%.1n"_s : u"%.2n"_s, {d});
}

[[noreturn]] void raiseNoInteger(const QVariant &v)
{
    throw EConvertError(u"'"_s + VariantText(v) + u"' is not a valid integer value"_s);
}

} // namespace

// ---------------------------------------------------------------------------------
// TDataSetCacheItem

TDataSetCacheItem::TDataSetCacheItem() = default;

TDataSetCacheItem::~TDataSetCacheItem() = default;

QString TDataSetCacheItem::GetAsString(int index) const
{
    if (InvalidIndex(index) || isNull(Data[index]))
        return QString();
    const QVariant &v = Data[index];
    const int type = v.typeId();
    if (type == QMetaType::Float || type == QMetaType::Double)
        return floatText(Owner, index, v.toDouble(), type == QMetaType::Float);
    return VariantText(v);
}

double TDataSetCacheItem::GetAsFloat(int index) const
{
    if (InvalidIndex(index) || isNull(Data[index]))
        return 0;
    const QVariant &v = Data[index];
    double d = 0;
    if (isText(v))
        return TryStrToFloat(Trim(textOf(v)), d) ? d : 0;
    return toNumber(v, d) ? d : 0;
}

int TDataSetCacheItem::GetAsInteger(int index) const
{
    if (InvalidIndex(index) || isNull(Data[index]))
        return 0;
    qint64 value = 0;
    if (!tryToInteger(Data[index], value) || value < INT_MIN || value > INT_MAX)
        raiseNoInteger(Data[index]);
    return int(value);
}

void TDataSetCacheItem::SetAsString(int index, const QString &value)
{
    MORVEK_CHECK(!InvalidIndex(index));
    Data[index] = value;
}

void TDataSetCacheItem::SetAsFloat(int index, double value)
{
    MORVEK_CHECK(!InvalidIndex(index));
    Data[index] = value;
}

void TDataSetCacheItem::SetAsInteger(int index, int value)
{
    MORVEK_CHECK(!InvalidIndex(index));
    Data[index] = value;
}

void TDataSetCacheItem::CheckLength(int n)
{
    if (Data.size() < n)
        Data.resize(n);
}

void TDataSetCacheItem::Assign(const TDataSetCacheItem &source)
{
    Data = source.Data;
    Tag = source.Tag;
}

// ---------------------------------------------------------------------------------
// SingleRecordSQL

bool SingleRecordSQL(QString &sql, const QString &keyField, const QString &paramName)
{
    const TSqlClausePositions at = FindSqlClauses(sql);
    if (at.wholeResultOnly)
        return false;
    // The key condition goes before GROUP BY, HAVING and ORDER BY; an old condition
    // is bracketed so that an OR in it cannot escape the AND.
    const QString condition = u' ' + keyField + u" = :"_s + paramName;
    auto trimBack = [&sql](qsizetype end, qsizetype floor) {
        while (end > floor && sql[end - 1].isSpace())
            --end;
        return end;
    };
    if (at.whereStart >= 0) {
        const qsizetype oldEnd =
            trimBack(at.tailStart >= 0 ? at.tailStart : sql.size(), at.whereEnd);
        const QString old = sql.mid(at.whereEnd, oldEnd - at.whereEnd);
        sql = sql.left(at.whereEnd) + condition +
              (IsBlank(old) ? QString() : u" AND ("_s + old + u')') + sql.mid(oldEnd);
    } else if (at.tailStart >= 0) {
        const qsizetype p = trimBack(at.tailStart, 0);
        sql = sql.left(p) + u" WHERE "_s + condition + sql.mid(p);
    } else {
        sql = sql.left(trimBack(sql.size(), 0)) + u" WHERE "_s + condition;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// TDataSetCache

TDataSetCache::TDataSetCache(TDataSet *owner)
    : fOwner(owner), fFilterDef(std::make_unique<TDataSetFilterDef>()),
      m_store(std::make_unique<TDataSetCacheStore>())
{}

TDataSetCache::~TDataSetCache() = default;

int TDataSetCache::physical(int row) const
{
    return m_order[std::size_t(row)];
}

TDataSetCacheItem &TDataSetCache::materialize(int p) const
{
    if (TDataSetCacheItem *row = objectAt(p))
        return *row;
    if (m_objects.size() < std::size_t(m_store->RowCount()))
        m_objects.resize(std::size_t(m_store->RowCount()));
    auto row = std::make_unique<TDataSetCacheItem>();
    row->Owner = const_cast<TDataSetCache *>(this);
    row->fUniqueID = m_uid[std::size_t(p)];
    row->Tag = std::size_t(p) < m_tag.size() ? m_tag[std::size_t(p)] : 0;
    const int n = m_store->ColumnCount();
    row->Data.reserve(n);
    for (int c = 0; c < n; ++c)
        row->Data.append(m_store->Value(p, c));
    m_objects[std::size_t(p)] = std::move(row);
    return *m_objects[std::size_t(p)];
}

TDataSetCacheItem *TDataSetCache::GetItems(int index) const
{
    if (!validRow(index))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return &materialize(physical(index));
}

void TDataSetCache::SetItems(int index, std::unique_ptr<TDataSetCacheItem> item)
{
    if (!validRow(index))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    MORVEK_CHECK(item != nullptr);
    const int p = physical(index);
    if (m_objects.size() < std::size_t(m_store->RowCount()))
        m_objects.resize(std::size_t(m_store->RowCount()));
    item->Owner = this;
    m_uid[std::size_t(p)] = item->fUniqueID;
    m_objects[std::size_t(p)] = std::move(item);
}

int TDataSetCache::nextUniqueID()
{
    // After a drop the count would repeat an identifier still in use.
    fLastUniqueID = std::max(Count(), fLastUniqueID + 1);
    return fLastUniqueID;
}

int TDataSetCache::appendPhysical()
{
    const int p = m_store->AppendRow();
    m_order.push_back(p);
    m_uid.push_back(nextUniqueID());
    if (!m_tag.empty())
        m_tag.push_back(0);
    return p;
}

int TDataSetCache::Add(std::unique_ptr<TDataSetCacheItem> item)
{
    MORVEK_CHECK_RETURN(item != nullptr, -1);
    const int p = appendPhysical();
    m_objects.resize(std::size_t(m_store->RowCount()));
    item->Owner = this;
    item->fUniqueID = m_uid[std::size_t(p)];
    m_objects[std::size_t(p)] = std::move(item);
    return Count() - 1;
}

int TDataSetCache::IndexOf(const TDataSetCacheItem *item) const
{
    if (!item)
        return -1;
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (objectAt(m_order[i]) == item)
            return int(i);
    return -1;
}

void TDataSetCache::Delete(int index)
{
    if (!validRow(index))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const int p = physical(index);
    m_order.erase(m_order.begin() + index);
    if (std::size_t(p) < m_objects.size())
        m_objects[std::size_t(p)].reset();
}

void TDataSetCache::Clear()
{
    m_order.clear();
    m_order.shrink_to_fit();
    m_uid.clear();
    m_uid.shrink_to_fit();
    m_tag.clear();
    m_tag.shrink_to_fit();
    m_objects.clear();
    m_objects.shrink_to_fit();
    m_store->Clear();
    fLastUniqueID = 0;
}

std::size_t TDataSetCache::MemoryUsed() const
{
    std::size_t bytes = m_store->MemoryUsed() + m_order.capacity() * sizeof(qint32) +
                        m_uid.capacity() * sizeof(qint32) + m_tag.capacity() * sizeof(qint32) +
                        m_objects.capacity() * sizeof(m_objects[0]);
    for (const auto &row : m_objects)
        if (row)
            bytes += sizeof(TDataSetCacheItem) + std::size_t(row->Data.size()) * sizeof(QVariant);
    return bytes;
}

// --- values by row index ---

int TDataSetCache::UniqueIDOf(int row) const
{
    if (!validRow(row))
        return 0;
    const int p = physical(row);
    const TDataSetCacheItem *object = objectAt(p);
    return object ? object->UniqueID() : m_uid[std::size_t(p)];
}

int TDataSetCache::TagOf(int row) const
{
    if (!validRow(row))
        return 0;
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->Tag;
    return std::size_t(p) < m_tag.size() ? m_tag[std::size_t(p)] : 0;
}

void TDataSetCache::SetTagOf(int row, int tag)
{
    MORVEK_CHECK(validRow(row));
    const int p = physical(row);
    if (TDataSetCacheItem *object = objectAt(p)) {
        object->Tag = tag;
        return;
    }
    if (m_tag.empty()) {
        if (tag == 0)
            return;
        m_tag.resize(std::size_t(m_store->RowCount()), 0);
    }
    m_tag[std::size_t(p)] = tag;
}

int TDataSetCache::ValueCount(int row) const
{
    if (!validRow(row))
        return 0;
    const int p = physical(row);
    const TDataSetCacheItem *object = objectAt(p);
    return object ? int(object->Data.size()) : m_store->ColumnCount();
}

bool TDataSetCache::IsNull(int row, int index) const
{
    if (!validRow(row))
        return true;
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->InvalidIndex(index) || isNull(object->Data[index]);
    return index < 0 || index >= m_store->ColumnCount() || m_store->IsNull(p, index);
}

QVariant TDataSetCache::Value(int row, int index) const
{
    if (!validRow(row))
        return QVariant();
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->InvalidIndex(index) ? QVariant() : object->Data[index];
    if (index < 0 || index >= m_store->ColumnCount())
        return QVariant();
    return m_store->Value(p, index);
}

QString TDataSetCache::GetAsString(int row, int index) const
{
    if (!validRow(row))
        return QString();
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->GetAsString(index);
    if (index < 0 || index >= m_store->ColumnCount())
        return QString();
    const TDataSetCacheStore::Cell c = m_store->Get(p, index);
    switch (c.kind) {
    case TDataSetCacheStore::skNone:
        return QString();
    case TDataSetCacheStore::skText:
        return c.text.toString();
    case TDataSetCacheStore::skFloat:
        return floatText(this, index, c.number, false);
    default:
        return VariantText(m_store->Value(p, index));
    }
}

double TDataSetCache::GetAsFloat(int row, int index) const
{
    if (!validRow(row))
        return 0;
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->GetAsFloat(index);
    if (index < 0 || index >= m_store->ColumnCount())
        return 0;
    const TDataSetCacheStore::Cell c = m_store->Get(p, index);
    double d = 0;
    switch (c.kind) {
    case TDataSetCacheStore::skNone:
        return 0;
    case TDataSetCacheStore::skText:
        return TryStrToFloat(Trim(c.text.toString()), d) ? d : 0;
    case TDataSetCacheStore::skInteger:
    case TDataSetCacheStore::skBoolean:
        return double(c.integer);
    default:
        return c.number;
    }
}

int TDataSetCache::GetAsInteger(int row, int index) const
{
    if (!validRow(row))
        return 0;
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->GetAsInteger(index);
    if (index < 0 || index >= m_store->ColumnCount())
        return 0;
    const TDataSetCacheStore::Cell c = m_store->Get(p, index);
    if (c.kind == TDataSetCacheStore::skNone)
        return 0;
    if (c.kind == TDataSetCacheStore::skInteger && c.integer >= INT_MIN && c.integer <= INT_MAX)
        return int(c.integer);
    const QVariant v = m_store->Value(p, index);
    qint64 value = 0;
    if (!tryToInteger(v, value) || value < INT_MIN || value > INT_MAX)
        raiseNoInteger(v);
    return int(value);
}

void TDataSetCache::SetAsString(int row, int index, const QString &value)
{
    MORVEK_CHECK(validRow(row) && index >= 0);
    TDataSetCacheItem &object = materialize(physical(row));
    object.CheckLength(index + 1);
    object.SetAsString(index, value);
}

// --- owner, types, cursor ---

void TDataSetCache::SetOwner(TDataSet *owner)
{
    if (owner == fOwner)
        return;
    Clear();
    Invalidate();
    fOwner = owner;
    // The filter's field indexes belonged to the old dataset.
    fFilterDef->ResetFieldIndexes();
}

TSortColType TDataSetCache::GetColumnType(int column) const
{
    if (column < 0 || column >= int(fColumnType.size()))
        return sctNone;
    return fColumnType[std::size_t(column)];
}

void TDataSetCache::SetColumnType(int index, TSortColType type)
{
    TraceMsg(tkSettings, 3,
             Format(u"TDataSetCache.SetColumnType(): Index=%d: ColumnTyp=%s"_s,
                    {index, SortColTypeName(type)}));
    MORVEK_CHECK(index >= 0);
    if (index >= int(fColumnType.size()))
        fColumnType.resize(std::size_t(index) + 1, sctNone);
    fColumnType[std::size_t(index)] = type;
}

TDataSetCacheItem *TDataSetCache::CurrentRow()
{
    if (fCurrentRowIndex < 0) {
        fBOF = true;
        fEOF = false;
        return nullptr;
    }
    if (fCurrentRowIndex >= Count()) {
        fBOF = false;
        fEOF = true;
        return nullptr;
    }
    fBOF = false;
    fEOF = false;
    return &materialize(physical(fCurrentRowIndex));
}

void TDataSetCache::SetCurrentRowIndex(int index)
{
    int newIndex = index;
    if (index < 0) {
        newIndex = -1;
        fBOF = true;
        fEOF = false;
    } else if (index >= Count()) {
        newIndex = Count();
        fBOF = false;
        fEOF = true;
    } else {
        fBOF = false;
        fEOF = false;
    }
    if (newIndex == fCurrentRowIndex)
        return;
    const int old = fCurrentRowIndex;
    fCurrentRowIndex = newIndex;
    if (fCurrentRowChanged)
        fCurrentRowChanged(*this, old, newIndex);
}

// --- sorting ---

void TDataSetCache::SetSortOrder(const TSortFields &keys)
{
    if (keys == fSortOrder)
        return;
    fSortOrder = keys;
    Sort();
}

void TDataSetCache::Sort()
{
    TraceMsg(tkEnter, 0, u"TDataSetCache.Sort;"_s);
    bool anyKey = false;
    for (const TSortField &key : fSortOrder) {
        if (key.FieldIndex < 0)
            continue;
        anyKey = true;
        TraceMsg(tkEnter, 0,
                 u"  FieldNo="_s + QString::number(key.FieldIndex) + u"; ColumnType="_s +
                     SortColTypeName(GetColumnType(key.FieldIndex)));
    }
    if (!anyKey || m_order.size() < 2)
        return;

    using namespace DataSetCacheSort;
    if (!fSortScratch)
        fSortScratch = std::make_unique<SortScratch>();
    SortScratch &work = *fSortScratch;
    // made anew for each sort: the regional settings decide its rules
    TCollationKeys collation;
    std::size_t used = 0;
    for (const TSortField &key : fSortOrder) {
        if (key.FieldIndex < 0)
            continue;
        if (used == work.columns.size())
            work.columns.emplace_back();
        work.columns[used++].Reset(key, TSortColType(GetColumnType(key.FieldIndex) & 0x7F), *this,
                                   collation);
    }
    work.columns.resize(used);
    std::vector<KeyColumn> &columns = work.columns;

    KeyColumn &first = columns.front();
    std::vector<qint32> &sorted = work.sorted;
    sorted.resize(m_order.size());
    if (first.IsText()) {
        first.PrepareTexts(nullptr);
        std::vector<TextEntry> &order = work.texts;
        order.resize(m_order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const TCollationKeys::Key *key = nullptr;
            first.TextValue(i, key);
            order[i] = {key ? key->prefix : 0, key ? collation.SecondPrefix(*key) : 0, quint32(i),
                        key != nullptr};
        }
        const int sign = first.Ascending() ? 1 : -1;
        sortEntries(columns, order, work.textBuffer, [&](const TextEntry &a, const TextEntry &b) {
            if (a.plain && b.plain && (a.high != b.high || a.low != b.low)) {
                const bool less = a.high != b.high ? a.high < b.high : a.low < b.low;
                return less ? -sign : sign;
            }
            return columns.front().Compare(int(a.row), int(b.row));
        });
        for (std::size_t k = 0; k < order.size(); ++k)
            sorted[k] = m_order[std::size_t(order[k].row)];
    } else {
        std::vector<NumberEntry> &order = work.numbers;
        order.resize(m_order.size());
        // Two numbers compare as numbers in every class of column; only the others need
        // the column's comparison.
        for (std::size_t i = 0; i < order.size(); ++i) {
            const KeyValue &k = first.Value(i);
            order[i] = {k.number, quint32(i), k.kind == KeyValue::Number};
        }
        const int sign = first.Ascending() ? 1 : -1;
        sortEntries(columns, order, work.numberBuffer,
                    [&](const NumberEntry &a, const NumberEntry &b) {
                        if (a.plain && b.plain)
                            return a.number < b.number ? -sign : (a.number > b.number ? sign : 0);
                        return columns.front().Compare(int(a.row), int(b.row));
                    });
        for (std::size_t k = 0; k < order.size(); ++k)
            sorted[k] = m_order[std::size_t(order[k].row)];
    }
    // The text arrays are large and needed only for text sorts: they go at once.
    work.texts = std::vector<TextEntry>();
    work.textBuffer = std::vector<TextEntry>();
    m_order.swap(sorted);
    for (KeyColumn &column : columns)
        column.Release();
}

void TDataSetCache::Swap(int i, int j)
{
    if (!validRow(i))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    if (!validRow(j))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(j));
    if (i == j)
        return;
    const int pi = physical(i);
    const int pj = physical(j);
    if (objectAt(pi) || objectAt(pj)) {
        // Row objects stay where they are and exchange their contents.
        TDataSetCacheItem &a = materialize(pi);
        TDataSetCacheItem &b = materialize(pj);
        TDataSetCacheItem temp;
        temp.Assign(a);
        a.Assign(b);
        b.Assign(temp);
        return;
    }
    // The values and tags move; the identifiers stay with the positions.
    std::swap(m_order[std::size_t(i)], m_order[std::size_t(j)]);
    std::swap(m_uid[std::size_t(pi)], m_uid[std::size_t(pj)]);
}

// --- reading rows ---

void TDataSetCache::fillRow(TDataSetCacheItem &row, TDataSet &dataSet) const
{
    const int n = dataSet.FieldCount();
    row.Data.clear();
    row.Data.reserve(n);
    for (int i = 0; i < n; ++i) {
        const TField &field = dataSet.Fields(i);
        if (fCacheAsStrings || field.OnGetText())
            row.Data.append(field.DisplayText());
        else
            row.Data.append(field.Value());
    }
}

bool TDataSetCache::putRecord(int p, TDataSet &dataSet)
{
    const int n = dataSet.FieldCount();
    if (n != m_store->ColumnCount())
        return false;
    TFieldData d;
    for (int i = 0; i < n; ++i) {
        const TField &field = dataSet.Fields(i);
        if (fCacheAsStrings || field.OnGetText()) {
            if (!m_store->PutText(p, i, field.DisplayText()))
                return false;
            continue;
        }
        field.GetData(d);
        if (!m_store->Put(p, i, d))
            return false;
    }
    return true;
}

void TDataSetCache::appendRecord(TDataSet &dataSet)
{
    const int p = appendPhysical();
    if (putRecord(p, dataSet))
        return;
    // A value the store cannot take: this row keeps its values in a row object.
    TDataSetCacheItem &row = materialize(p);
    fillRow(row, dataSet);
}

void TDataSetCache::CacheRows()
{
    if (!fOwner) {
        Clear();
        TraceMsg(tkError, 0, u"TDataSetCache.CacheRows: Owner is NIL; no rows to cache!"_s);
        return;
    }
    fValid = true;
    fStopped = false;
    iLastFound = -1;
    TraceMsg(tkProfiling, 0, u"TDataSetCache.CacheRows: Caching starts"_s);
    fIsCaching = true;

    std::unique_ptr<Platform::IProgressSink> progress;
    if (fShowProgress) {
        progress = Platform::CreateProgressSink();
        if (progress)
            progress->Start(100, u"Daten laden..."_s);
    }
    auto finish = [&]() {
        if (progress) {
            progress->Finish();
            progress.reset();
        }
        fBOF = fEOF = m_order.empty();
        fIsCaching = false;
    };

    TQuery *query = dynamic_cast<TQuery *>(fOwner);
    try {
        fOwner->Close();
        QueryTextScope text(query);
        if (query)
            fFilterDef->AddWhereToQuery(*query);
        fOwner->Open();
        Clear();
        const int n = fOwner->FieldCount();
        fColumnType.assign(std::size_t(n), sctString);
        std::vector<TFieldType> fieldTypes(std::size_t(n), ftUnknown);
        for (int i = 0; i < n; ++i) {
            fieldTypes[std::size_t(i)] = fOwner->Fields(i).DataType();
            switch (fOwner->Fields(i).DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftBoolean:
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
            case ftDate:
            case ftAutoInc:
            case ftLargeint:
                fColumnType[std::size_t(i)] = sctNumeric;
                break;
            case ftTime:
            case ftDateTime:
            case ftTimeStamp:
                fColumnType[std::size_t(i)] = sctDateTime;
                break;
            default:
                break;
            }
        }
        m_store->SetColumns(fieldTypes);
        const bool filtered = fFilterDef->Count() > 0;
        int read = 0;
        while (!fOwner->Eof()) {
            if ((!filtered || fFilterDef->RecordOK(fOwner)) &&
                (!fBeforeCacheRow || fBeforeCacheRow(*this, *fOwner)))
                appendRecord(*fOwner);
            ++read;
            if (progress && read % 10 == 0) {
                progress->Step(1);
                if (progress->Cancelled())
                    fStopped = true;
            }
            if (fOnCaching && read % CachingEventInterval == 0 && !fOnCaching(*this, read))
                fStopped = true;
            if (fStopped)
                break;
            fOwner->Next();
        }
        fOwner->Close();
    } catch (...) {
        // A failed read leaves no half-filled cache behind.
        try {
            fOwner->Close();
        } catch (const std::exception &) {
        }
        Clear();
        fValid = false;
        finish();
        throw;
    }
    finish();
    TraceMsg(tkProfiling, 0,
             u"TDataSetCache.CacheRows: Caching finished, reccount="_s + QString::number(Count()) +
                 (fStopped ? u" (stopped)"_s : QString()));
}

int TDataSetCache::rowIndexOfID(int fieldIndex, int id) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const int p = physical(i);
        if (const TDataSetCacheItem *object = objectAt(p)) {
            if (rowHasID(*object, fieldIndex, id))
                return i;
            continue;
        }
        if (fieldIndex < 0 || fieldIndex >= m_store->ColumnCount())
            continue;
        const TDataSetCacheStore::Cell c = m_store->Get(p, fieldIndex);
        if (c.kind == TDataSetCacheStore::skInteger) {
            if (c.integer == id)
                return i;
        } else if (c.kind != TDataSetCacheStore::skNone) {
            qint64 value = 0;
            if (tryToInteger(m_store->Value(p, fieldIndex), value) && value == id)
                return i;
        }
    }
    return -1;
}

void TDataSetCache::cacheAgain()
{
    const bool progress = fShowProgress;
    fShowProgress = false;
    try {
        CacheRows();
    } catch (...) {
        fShowProgress = progress;
        throw;
    }
    fShowProgress = progress;
}

bool TDataSetCache::RefreshRow(int fieldIndex, int id)
{
    TQuery *query = dynamic_cast<TQuery *>(fOwner);
    if (!query)
        throw Exception(u"TDataSetCache.RefreshRow(): Owner is not a TQuery"_s);
    if (fieldIndex < 0 || fieldIndex >= query->FieldCount())
        throw EListError(QStringLiteral("TDataSetCache.RefreshRow(): no field %1").arg(fieldIndex));

    QString sql = query->SQL().Text();
    QString param = u"CacheRowID"_s;
    for (int k = 2; query->Params().FindParam(param); ++k)
        param = u"CacheRowID"_s + QString::number(k);
    if (!SingleRecordSQL(sql, query->Fields(fieldIndex).FieldName(), param)) {
        // Grouped or united rows cannot be read one by one.
        const bool existed = rowIndexOfID(fieldIndex, id) >= 0;
        cacheAgain();
        return existed && rowIndexOfID(fieldIndex, id) < 0;
    }

    fIsCaching = true;
    bool dropped = false;
    {
        QueryTextScope text(query);
        struct CachingFlag
        {
            bool &flag;
            ~CachingFlag() { flag = false; }
        } caching{fIsCaching};

        query->Close();
        query->SQL().SetText(sql);
        query->ParamByName(param).SetAsInteger(id);
        try {
            query->Open();
        } catch (const std::exception &e) {
            if (TraceActive) {
                const auto *ex = dynamic_cast<const Exception *>(&e);
                TraceMsg(tkErrorSQL, 4,
                         u"TDataSetCache.RefreshRow() (DB: "_s + query->DatabaseName() + u"): "_s +
                             (ex ? ex->Message() : QString::fromUtf8(e.what())),
                         query->SQL().Text());
            }
            throw;
        }
        const int index = rowIndexOfID(fieldIndex, id);
        if (!query->Eof()) {
            if (index < 0) {
                appendRecord(*query);
            } else {
                const int p = physical(index);
                if (TDataSetCacheItem *object = objectAt(p))
                    fillRow(*object, *query);
                else if (!putRecord(p, *query))
                    fillRow(materialize(p), *query);
            }
        } else if (index >= 0) {
            Delete(index);
            dropped = true;
        }
    }
    return dropped;
}

void TDataSetCache::EraseRow(int fieldIndex, int id)
{
    const int index = rowIndexOfID(fieldIndex, id);
    if (index >= 0)
        Delete(index);
}

// --- searching ---

TDataSetCacheItem *TDataSetCache::Find(const TSortFields &keys, const QList<QVariant> &values)
{
    auto matches = [&](int row) {
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            if (isNull(values[i]))
                continue;
            const int field = keys[i].FieldIndex;
            if (field < 0 || field >= ValueCount(row) ||
                !variantEquals(Value(row, field), values[i]))
                return false;
        }
        return true;
    };
    if (iLastFound >= 0 && iLastFound < Count() && matches(iLastFound))
        return GetItems(iLastFound);
    for (int i = 0; i < Count(); ++i) {
        if (matches(i)) {
            iLastFound = i;
            return GetItems(i);
        }
    }
    iLastFound = -1;
    return nullptr;
}

int TDataSetCache::FindByID(int searchUniqueID) const
{
    if (searchUniqueID == -1)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (UniqueIDOf(i) == searchUniqueID)
            return i;
    return -1;
}

QString TDataSetCache::CachedRowsText() const
{
    QString text;
    for (int row = 0; row < Count(); ++row) {
        const int n = ValueCount(row);
        for (int i = 0; i < n; ++i) {
            if (!IsNull(row, i))
                text += FlattenLineBreaks(VariantText(Value(row, i)));
            text += u'\t';
        }
        text += u"\r\n"_s;
    }
    return text;
}

void TDataSetCache::CachedRowsToClipboard() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(CachedRowsText());
}
