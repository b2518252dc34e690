/*
 * Holds the rows of a dataset in memory so that they can be shown, sorted, searched and refreshed
 * after the dataset is closed. CacheRows reads the owner record by record into a column store; a
 * record the store cannot take, or a row handed out or edited as an object, lives in a row object
 * that from then on takes precedence over the store. Callers number rows by position, and m_order
 * turns a position into the physical row that indexes the store, the identifiers, the tags and the
 * objects. Sorting and deleting therefore change only m_order and leave the stored values where
 * they are. RefreshRow reads a single record again through a temporarily changed SQL text, which
 * is put back on every way out.
 */
#include "foundation/uDataSetCache.h"

#include "foundation/DataSetCacheSort.h"

#include "foundation/UtStrin.h"
#include "foundation/uCollationKeys.h"
#include "foundation/uDataSetCacheStore.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

using DataSetCacheSort::isDateLike;
using DataSetCacheSort::isText;
using DataSetCacheSort::textOf;
using DataSetCacheSort::toNumber;

namespace {

// Indexed by the numeric value of TSortColType, so the order here must follow the enumeration:
// value 2 gives "sctNumeric". A new type needs its name at the matching place.
constexpr const char16_t *kColTypeNames[] = {
    u"sctDetect",    u"sctString",      u"sctNumeric",      u"sctDateTime",
    u"sctDataAsInt", u"sctMorvekKonto", u"sctInteger",      u"sctPeriod",
    u"sctTelephone", u"sctNone",        u"sctStringForced",
};
constexpr int kColTypeCount = int(std::size(kColTypeNames));

// A text read as a number in full (for comparing texts with numbers).
bool textToNumber(const QString &text, bool asDate, double &out)
{
    // The other operand decides how the text is read: against a date the text becomes a TDateTime,
    // so that both sides are compared as the same kind of number.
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
    // Null equals only null. This comes first because the conversions below would otherwise have
    // to give a null some number.
    if (DataSetCacheSort::isNull(a) || DataSetCacheSort::isNull(b))
        return DataSetCacheSort::isNull(a) && DataSetCacheSort::isNull(b);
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
        // Neither side is a text and at least one has no numeric value, so QVariant's own
        // comparison decides.
        return a == b;
    }
    return x == y;
}

// The value as an integer without raising; false when it has none.
bool tryToInteger(const QVariant &v, qint64 &out)
{
    if (DataSetCacheSort::isNull(v))
        return false;
    // Texts are tried as integers first because a double holds only 53 bits: "9007199254740993"
    // read through a double would come out as 9007199254740992. Only a text that is no integer,
    // such as one with decimals, takes the way through the float and is rounded.
    if (isText(v)) {
        const QString t = Trim(textOf(v));
        if (TryStrToInt64(t, out))
            return true;
        double d = 0;
        // The bound lies just below the largest qint64 (about 9.223e18), so the rounded value
        // always fits; infinities and NaN are refused before it.
        if (!TryStrToFloat(t, d) || !std::isfinite(d) || std::fabs(d) > 9.2e18)
            return false;
        out = Round(d);
        return true;
    }
    double d = 0;
    // Signed integers are taken directly and keep all their digits; everything else goes through a
    // double with the same limits as for texts.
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

// A missing column, a null or a value without an integer reading counts as "not this row" instead
// of raising, so a search can run over mixed data.
bool rowHasID(const TDataSetCacheItem &row, int fieldIndex, int id)
{
    qint64 value = 0;
    return !row.InvalidIndex(fieldIndex) && tryToInteger(row.Data[fieldIndex], value) &&
           value == id;
}

} // namespace

// Working arrays of Sort, kept between calls so that repeated sorting need not allocate them
// again. The two text arrays are the exception: Sort empties them before it returns.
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
    // A null query is allowed and makes the whole object do nothing; CacheRows relies on this for
    // an owner that is no TQuery.
    explicit QueryTextScope(TQuery *query) : m_query(query)
    {
        if (m_query)
            m_saved = m_query->SQL().Lines();
    }
    ~QueryTextScope() { restore(); }
    QueryTextScope(const QueryTextScope &) = delete;
    QueryTextScope &operator=(const QueryTextScope &) = delete;

    // The exchange clears m_query first, so the text is put back at most once, even if the
    // destructor runs after an explicit call. The query is closed before its text changes. An
    // error is only traced, because this also runs from the destructor, where an exception during
    // unwinding would end the program.
    void restore()
    {
        if (!m_query)
            return;
        TQuery *q = std::exchange(m_query, nullptr);
        try {
            q->Close();
            q->SQL().Assign(m_saved);
        } catch (const std::exception &e) {
            TraceMsg(tkError, 0, u"TDataSetCache: SQL text not restored: "_s + ExceptionText(e));
        }
    }

private:
    TQuery *m_query;
    QStringList m_saved;
};

} // namespace

QString SortColTypeName(TSortColType type)
{
    // A value outside the table is shown as its number, for example "11", so tracing never reads
    // past the end.
    const int t = int(type);
    if (t >= 0 && t < kColTypeCount)
        return QString::fromUtf16(kColTypeNames[t]);
    return QString::number(t);
}

namespace {

// A cached float as text: by the display format of the owner's field of that index, else
// as "%.1n" (single precision) or "%.2n". The rows are read when the owner is closed again,
// where the class library had no field objects and so always took "%.2n" for a field without
// display format; the cells and report bands rely on "1.234,50", not "1234,5".
QString floatText(const TDataSetCache *cache, int index, double d, bool single)
{
    // Cached columns have the same numbers as the owner's fields, so index selects the field
    // directly. The range check covers an owner that has fewer fields at the moment, or none.
    TDataSet *dataSet = cache ? cache->Owner() : nullptr;
    if (dataSet && index >= 0 && index < dataSet->FieldCount()) {
        try {
            const QString &format = dataSet->Fields(index).DisplayFormat();
            if (!format.isEmpty())
                return FormatFloat(format, d);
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
    if (InvalidIndex(index) || DataSetCacheSort::isNull(Data[index]))
        return QString();
    const QVariant &v = Data[index];
    const int type = v.typeId();
    if (type == QMetaType::Float || type == QMetaType::Double)
        return floatText(Owner, index, v.toDouble(), type == QMetaType::Float);
    return VariantText(v);
}

// A text that is no number gives 0 here, whereas GetAsInteger raises for the same text. Callers
// that must tell 0 from "not readable" cannot do so with this method.
double TDataSetCacheItem::GetAsFloat(int index) const
{
    if (InvalidIndex(index) || DataSetCacheSort::isNull(Data[index]))
        return 0;
    const QVariant &v = Data[index];
    double d = 0;
    if (isText(v))
        return TryStrToFloat(Trim(textOf(v)), d) ? d : 0;
    return toNumber(v, d) ? d : 0;
}

// Null and a missing column give 0, but a value that is present and has no int reading raises
// EConvertError. That includes numbers that are merely too large: 3000000000 passes tryToInteger
// and fails against INT_MAX (2147483647).
int TDataSetCacheItem::GetAsInteger(int index) const
{
    if (InvalidIndex(index) || DataSetCacheSort::isNull(Data[index]))
        return 0;
    qint64 value = 0;
    if (!tryToInteger(Data[index], value) || value < INT_MIN || value > INT_MAX)
        raiseNoInteger(Data[index]);
    return int(value);
}

// The value must already exist: the setters do not lengthen the row. Call CheckLength(index + 1)
// first, as TDataSetCache::SetAsString does.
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

// Only lengthens, never cuts; the added values are default-constructed QVariants.
void TDataSetCacheItem::CheckLength(int n)
{
    if (Data.size() < n)
        Data.resize(n);
}

// Copies the values and the tag but neither Owner nor the identifier. TDataSetCache::Swap depends
// on this: contents change places while each object keeps its identity.
void TDataSetCacheItem::Assign(const TDataSetCacheItem &source)
{
    Data = source.Data;
    Tag = source.Tag;
}

// ---------------------------------------------------------------------------------
// SingleRecordSQL

bool SingleRecordSQL(QString &sql, const QString &keyField, const QString &paramName)
{
    // Narrows a query to one record by its key. With key ID and parameter P, "SELECT * FROM T
    // WHERE A=1 OR B=2 ORDER BY C" becomes "SELECT * FROM T WHERE ID = :P AND ( A=1 OR B=2) ORDER
    // BY C". When the clauses show that the statement only makes sense as a whole result, it
    // returns false and leaves sql untouched, and the caller has to read everything again.
    const TSqlClausePositions at = FindSqlClauses(sql);
    if (at.wholeResultOnly)
        return false;
    // The key condition goes before GROUP BY, HAVING and ORDER BY; an old condition
    // is bracketed so that an OR in it cannot escape the AND.
    const QString condition = u' ' + keyField + u" = :"_s + paramName;
    // Steps back over white space so that new text joins the last visible character and the
    // original spacing stays in front of the tail. The floor keeps it from running back past WHERE
    // when the old condition is blank.
    auto trimBack = [&sql](qsizetype end, qsizetype floor) {
        while (end > floor && sql[end - 1].isSpace())
            --end;
        return end;
    };
    // Text put in behind a line comment ("--") starts a line of its own.
    const auto lineBreakAt = [&sql](qsizetype pos) {
        return InLineComment(sql, pos) ? u"\n"_s : QString();
    };
    if (at.whereStart >= 0) {
        const qsizetype oldEnd =
            trimBack(at.tailStart >= 0 ? at.tailStart : sql.size(), at.whereEnd);
        // The old condition runs from just behind WHERE to the tail, or to the end of the text if
        // there is no tail. A blank one is dropped, since "AND ()" would be no valid SQL.
        const QString old = sql.mid(at.whereEnd, oldEnd - at.whereEnd);
        sql = sql.left(at.whereEnd) + condition +
              (IsBlank(old) ? QString() : u" AND ("_s + old + lineBreakAt(oldEnd) + u')') +
              sql.mid(oldEnd);
    } else if (at.tailStart >= 0) {
        const qsizetype p = trimBack(at.tailStart, 0);
        sql = sql.left(p) + lineBreakAt(p) + u" WHERE "_s + condition + sql.mid(p);
    } else {
        const qsizetype p = trimBack(sql.size(), 0);
        sql = sql.left(p) + lineBreakAt(p) + u" WHERE "_s + condition;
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

// Translates a position as callers see it into the physical row used by m_store, m_uid, m_tag and
// m_objects. There is no range check here; callers test validRow first.
int TDataSetCache::physical(int row) const
{
    return m_order[std::size_t(row)];
}

// Turns a physical row into a row object, copying identifier, tag and all values out of the store
// on the first call and returning the same object later. From then on the object is the valid copy
// and the store's values for that row are stale, which is why every reader asks objectAt first.
// The objects are held by unique_ptr, so a reference stays good when m_objects grows.
TDataSetCacheItem &TDataSetCache::materialize(int p) const
{
    if (TDataSetCacheItem *row = objectAt(p))
        return *row;
    if (m_objects.size() < std::size_t(m_store->RowCount()))
        m_objects.resize(std::size_t(m_store->RowCount()));
    auto row = std::make_unique<TDataSetCacheItem>();
    row->Owner = this;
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

// Puts the caller's object in the place of the row and destroys the object that was there, so
// pointers obtained from it become invalid. Unlike Add, the row takes over the identifier the item
// brings along, and m_uid is kept equal to it.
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

// Identifiers start at 1 after Clear, because the new row is already counted when this is called.
// With rows 1, 2 and 3, deleting one and appending another gives a count of 3 but a last
// identifier of 3, so the new row gets max(3, 4) = 4.
int TDataSetCache::nextUniqueID()
{
    // After a drop the count would repeat an identifier still in use.
    fLastUniqueID = std::max(Count(), fLastUniqueID + 1);
    return fLastUniqueID;
}

// Adds an empty row to the store and the matching entries to the vectors, which must stay in step
// with the store's row count. The tag vector is extended only if it exists at all, because an
// empty one means that all tags are 0.
int TDataSetCache::appendPhysical()
{
    const int p = m_store->AppendRow();
    m_order.push_back(p);
    m_uid.push_back(nextUniqueID());
    if (!m_tag.empty())
        m_tag.push_back(0);
    return p;
}

// The store row added here stays empty; it only reserves the physical number under which the
// object is found. The item's identifier is overwritten with a fresh one. Returns the new
// position, or -1 for a null item.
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

// Inserting at 1 into the order [0, 1, 2] first appends physical row 3 and then rotates the tail,
// giving [0, 3, 1, 2]. An index equal to Count() appends.
int TDataSetCache::Insert(int index, std::unique_ptr<TDataSetCacheItem> item)
{
    MORVEK_CHECK_RETURN(index >= 0 && index <= Count(), -1);
    const int last = Add(std::move(item));
    if (last < 0)
        return -1;
    // the new row's order entry moves from the end to its place
    std::rotate(m_order.begin() + index, m_order.end() - 1, m_order.end());
    return index;
}

// Finds only rows that exist as objects, by address. The search is linear over the current order,
// and the result holds only until rows are sorted, inserted or deleted.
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
    // Only the order entry and the object go. The store row, its identifier and its tag stay
    // behind unused until Clear, so the physical numbers of the other rows remain valid. Pointers
    // to the deleted row's object dangle afterwards.
    const int p = physical(index);
    m_order.erase(m_order.begin() + index);
    if (std::size_t(p) < m_objects.size())
        m_objects[std::size_t(p)].reset();
}

// All row numbers refer to the order before the call, so the caller need not adjust them for rows
// removed earlier in the list. Duplicates and numbers out of range have no effect. One pass closes
// the gaps, where repeated Delete calls would shift the rest of the order each time.
void TDataSetCache::DeleteRows(const std::vector<int> &rows)
{
    std::vector<bool> gone(m_order.size(), false);
    for (const int row : rows)
        if (validRow(row))
            gone[std::size_t(row)] = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const int p = m_order[i];
        if (!gone[i]) {
            m_order[kept++] = p;
        } else if (std::size_t(p) < m_objects.size()) {
            m_objects[std::size_t(p)].reset();
        }
    }
    m_order.resize(kept);
}

// Drops the rows but not the column types, the sort order, the filter or the cursor position.
// Identifiers begin again at 1, so one remembered from before may later name a different row.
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

// An estimate: text contents held by the QVariants of row objects are not counted, only the
// QVariants themselves.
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
    // Once a row object exists, its own identifier counts.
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
    // The tag vector is created only with the first tag other than 0, so a cache without tags
    // needs no memory for them. Setting 0 while it is missing changes nothing, since a missing
    // vector already reads as 0.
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
    // Row objects may be longer or shorter than the store's columns, for example after SetAsString
    // behind the last column, so each row has to be asked for its own count.
    return object ? int(object->Data.size()) : m_store->ColumnCount();
}

bool TDataSetCache::IsNull(int row, int index) const
{
    if (!validRow(row))
        return true;
    const int p = physical(row);
    if (const TDataSetCacheItem *object = objectAt(p))
        return object->InvalidIndex(index) || DataSetCacheSort::isNull(object->Data[index]);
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
    // Store cells are formatted without first building a row object, so displaying a large cache
    // does not turn its rows into objects.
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
    // The common case avoids the QVariant. Integers outside the int range fall through to the code
    // below, which raises with the value in the message, just as the row object's method does.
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
    // Editing a value turns the row into an object, lengthened if the column lies behind its last
    // value. The store keeps the old value, which is no longer read.
    MORVEK_CHECK(validRow(row) && index >= 0);
    TDataSetCacheItem &object = materialize(physical(row));
    object.CheckLength(index + 1);
    object.SetAsString(index, value);
}

// --- owner, types, cursor ---

void TDataSetCache::SetOwner(TDataSet *owner)
{
    // Setting the same owner again keeps the cached rows; another owner drops them, since their
    // columns belong to the old dataset.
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
    // Types may be set for columns not yet known; columns skipped over become sctNone. CacheRows
    // replaces the whole list, so a type set by hand must be set after loading.
    MORVEK_CHECK(index >= 0);
    if (index >= int(fColumnType.size()))
        fColumnType.resize(std::size_t(index) + 1, sctNone);
    fColumnType[std::size_t(index)] = type;
}

// Works out BOF and EOF anew from the index, because rows may have been added or deleted since the
// cursor was set. Null means that the cursor stands before the first or behind the last row.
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

// Limits the index to -1 (before the first row) up to Count() (behind the last): with 5 rows, 99
// becomes 5. The flags are set even if the position does not change. The handler runs last, with
// the new index already in force, so it can read the new current row.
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
    // Equal keys do not sort again, even if rows were added or changed meanwhile; call Sort for
    // that.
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
    // Without a usable key, or with fewer than two rows, the present order stays as it is; the
    // order of loading is not restored.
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
        // Existing column helpers are reset and used again, and the resize after the loop removes
        // those left over from a sort with more keys. The columns refer to the local collation and
        // must not be used once this function has returned.
        if (used == work.columns.size())
            work.columns.emplace_back();
        work.columns[used++].Reset(key, TSortColType(GetColumnType(key.FieldIndex) & 0x7F), *this,
                                   collation);
    }
    work.columns.resize(used);
    std::vector<KeyColumn> &columns = work.columns;

    // The reference is taken only now that the column list has its final size, because growing it
    // would have moved the elements.
    KeyColumn &first = columns.front();
    std::vector<qint32> &sorted = work.sorted;
    sorted.resize(m_order.size());
    if (first.IsText()) {
        first.PrepareTexts(nullptr);
        std::vector<TextEntry> &order = work.texts;
        order.resize(m_order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Each entry carries the first 16 bytes of its collation key as two numbers. A row
            // without a key gets zeros and plain = false, so those zeros are never compared.
            const TCollationKeys::Key *key = nullptr;
            first.TextValue(i, key);
            order[i] = {key ? key->prefix : 0, key ? collation.SecondPrefix(*key) : 0, quint32(i),
                        key != nullptr};
        }
        const int sign = first.Ascending() ? 1 : -1;
        sortEntries(columns, order, work.textBuffer, [&](const TextEntry &a, const TextEntry &b) {
            // Different prefixes settle the order at once; descending merely turns the sign. Equal
            // prefixes prove nothing, as the keys may differ after byte 16 or only in the zero
            // padding, so the column then compares the full values.
            if (a.plain && b.plain && (a.high != b.high || a.low != b.low)) {
                const bool less = a.high != b.high ? a.high < b.high : a.low < b.low;
                return less ? -sign : sign;
            }
            return columns.front().Compare(int(a.row), int(b.row));
        });
        // The entries hold positions in the old order, which m_order still translates into
        // physical rows. It may be replaced only after sorting, since the columns read their
        // values by those old positions.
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
                        // With values 2 and 5, ascending gives -1 and descending gives 1, so 5
                        // comes first when descending.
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
    // The old order vector goes back to the scratch space and serves as the buffer of the next
    // sort.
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
    // Callers may hold pointers to row objects, so if either row has one, both become objects and
    // exchange values and tags in place.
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
    // If position 0 holds physical row 5 with identifier 6, and position 1 holds row 7 with
    // identifier 8, position 0 afterwards holds row 7, and m_uid[7] is now 6. Values have moved,
    // while each position still answers with its former identifier.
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

// Writes the current record into store row p. It may stop half-way when the column count differs
// or a value does not fit; false then means that the row is incomplete, and the caller must fill a
// row object, which hides whatever was already written. Which fields are stored as display text
// must agree with fillRow.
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

void TDataSetCache::CacheRows(bool OwnerJustOpened)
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
    // Runs on every way out from here on. After a failed read the catch block has already emptied
    // the cache, so both flags become true.
    const auto finish = qScopeGuard([&] {
        if (progress) {
            progress->Finish();
            progress.reset();
        }
        fBOF = fEOF = m_order.empty();
        fIsCaching = false;
    });

    TQuery *query = dynamic_cast<TQuery *>(fOwner);
    try {
        // An already open dataset is read as it is only if it stands at its first record and no
        // filter has to be written into the SQL. For an owner that is no TQuery a filter is no
        // obstacle, because RecordOK tests each record in the loop below.
        const bool asItIs = OwnerJustOpened && fOwner->Active() && fOwner->Bof() &&
                            (!query || fFilterDef->Count() == 0);
        std::optional<QueryTextScope> text;
        if (!asItIs) {
            fOwner->Close();
            // The SQL text is saved before the filter's condition is added, and it comes back when
            // the try block is left, whether normally or by an exception.
            text.emplace(query);
            if (query)
                fFilterDef->AddWhereToQuery(*query);
            fOwner->Open();
        }
        Clear();
        const int n = fOwner->FieldCount();
        // Columns of types not named below keep sctString. Note that ftDate counts as numeric,
        // while ftTime, ftDateTime and ftTimeStamp count as date and time.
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
        // The order and identifier vectors take the row count once, where the dataset
        // knows it, rather than growing row by row (a query knows the rows fetched so far).
        if (const int known = fOwner->RecordCount(); known > 0) {
            m_order.reserve(std::size_t(known));
            m_uid.reserve(std::size_t(known));
        }
        const bool filtered = fFilterDef->Count() > 0;
        int read = 0;
        while (!fOwner->Eof()) {
            // The filter comes first, so fBeforeCacheRow sees only records that passed it and can
            // still reject them. read counts rejected records too, so progress and fOnCaching
            // follow the records read, not the rows kept.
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
            // A stop by the user or a handler is no error: the rows read so far stay in the cache,
            // and fStopped tells that they are not all.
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
        throw;
    }
    TraceMsg(tkProfiling, 0,
             u"TDataSetCache.CacheRows: Caching finished, reccount="_s + QString::number(Count()) +
                 (fStopped ? u" (stopped)"_s : QString()));
}

// Returns the first matching position in the current order. Integer cells are compared directly;
// other kinds are converted first, so a key cached as text is found as well. -1 means no match.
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

// Reloads without the progress display and restores the setting even if loading fails.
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

// Brings one row up to date with the database. Returns true only if the row was cached and its
// record is gone, so the caller knows that the positions behind it have moved.
bool TDataSetCache::RefreshRow(int fieldIndex, int id)
{
    TQuery *query = dynamic_cast<TQuery *>(fOwner);
    if (!query)
        throw Exception(u"TDataSetCache.RefreshRow(): Owner is not a TQuery"_s);
    if (fieldIndex < 0 || fieldIndex >= query->FieldCount())
        throw EListError(QStringLiteral("TDataSetCache.RefreshRow(): no field %1").arg(fieldIndex));

    QString sql = query->SQL().Text();
    // The name must not clash with a parameter of the query, whose value would otherwise be
    // overwritten with id. If "CacheRowID" is taken, "CacheRowID2" is tried, then "CacheRowID3".
    QString param = u"CacheRowID"_s;
    for (int k = 2; query->Params().FindParam(param); ++k)
        param = u"CacheRowID"_s + QString::number(k);
    if (!SingleRecordSQL(sql, query->Fields(fieldIndex).FieldName(), param)) {
        // Grouped or united rows cannot be read one by one.
        const bool existed = rowIndexOfID(fieldIndex, id) >= 0;
        // Everything is read again, so all row objects are replaced and earlier pointers to them
        // are invalid. Comparing before and after tells whether the row disappeared.
        cacheAgain();
        return existed && rowIndexOfID(fieldIndex, id) < 0;
    }

    fIsCaching = true;
    bool dropped = false;
    {
        // Must exist before the text changes. On leaving the block the flag is cleared first, then
        // the query is closed and its SQL restored.
        QueryTextScope text(query);
        struct CachingFlag
        {
            bool &flag;
            ~CachingFlag() { flag = false; }
        } caching{fIsCaching};

        query->Close();
        // The parameter belongs to the new text only, so the text has to be set before the value.
        query->SQL().SetText(sql);
        query->ParamByName(param).SetAsInteger(id);
        try {
            query->Open();
        } catch (const std::exception &e) {
            if (TraceActive) {
                TraceMsg(tkErrorSQL, 4,
                         u"TDataSetCache.RefreshRow() (DB: "_s + query->DatabaseName() + u"): "_s +
                             ExceptionText(e),
                         query->SQL().Text());
            }
            // Nothing in the cache has changed up to this point, so a failed query leaves the old
            // row in place.
            throw;
        }
        const int index = rowIndexOfID(fieldIndex, id);
        if (!query->Eof()) {
            if (index < 0) {
                // A record not yet cached goes to the end, whatever the sort order; an updated row
                // likewise keeps its position. Call Sort if the order matters.
                appendRecord(*query);
            } else {
                const int p = physical(index);
                // An existing object is refilled in place, so pointers to it stay valid. Otherwise
                // the store is updated, and only a record it refuses becomes an object.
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
    // Removes the row from the cache only, and only the first one with this key; an unknown key
    // has no effect.
    const int index = rowIndexOfID(fieldIndex, id);
    if (index >= 0)
        Delete(index);
}

// --- searching ---

TDataSetCacheItem *TDataSetCache::Find(const TSortFields &keys, const QList<QVariant> &values)
{
    auto matches = [&](int row) {
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            // A null search value matches anything, so this search cannot look for nulls. Keys
            // without a value, and values without a key, are ignored too.
            if (DataSetCacheSort::isNull(values[i]))
                continue;
            const int field = keys[i].FieldIndex;
            if (field < 0 || field >= ValueCount(row) ||
                !variantEquals(Value(row, field), values[i]))
                return false;
        }
        return true;
    };
    // The last hit is tried first, which makes repeated searches for the same row cheap. With
    // duplicates it may thus return the earlier hit instead of the first match in the order. The
    // range and the values are checked again because rows may have been sorted or deleted since.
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
    // -1 stands for "no identifier" and never matches a row.
    if (searchUniqueID == -1)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (UniqueIDOf(i) == searchUniqueID)
            return i;
    return -1;
}

// Every value is followed by a tab, the last one too, and every row ends with CR LF: the values 1,
// null and "a" give "1", tab, tab, "a", tab, line end. A null keeps its empty place so that the
// columns stay aligned. Numbers are written by VariantText, without the display formats that
// GetAsString applies.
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
    Platform::SetClipboardText(CachedRowsText());
}
