#include "foundation/uDataSetCache.h"

#include "foundation/DataSetCacheSort.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QCollator>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QTime>

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

using DataSetCacheSort::isDateLike;
using DataSetCacheSort::isNull;
using DataSetCacheSort::isText;
using DataSetCacheSort::textOf;
using DataSetCacheSort::toNumber;

namespace {

constexpr const char16_t *kColTypeNames[] = {
    u"sctDetect",    u"sctString",      u"sctNumeric",      u"sctDateTime",
    u"sctDataAsInt", u"sctMorvekKonto", u"sctInteger",      u"sctPeriod",
    u"sctTelephone", u"sctNone",        u"sctStringForced",
};
constexpr int kColTypeCount = int(std::size(kColTypeNames));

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

struct TDataSetCache::SortScratch
{
    std::vector<DataSetCacheSort::KeyColumn> columns;
    std::vector<DataSetCacheSort::SortEntry> order;
    std::vector<DataSetCacheSort::SortEntry> buffer;
    DataSetCacheSort::Rows sorted;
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
    if (type == QMetaType::Float || type == QMetaType::Double) {
        const double d = v.toDouble();
        TDataSet *dataSet = Owner ? Owner->Owner() : nullptr;
        if (dataSet && index < dataSet->FieldCount()) {
            try {
                const QString &format = dataSet->Fields(index).DisplayFormat();
                return format.isEmpty() ? FloatToStr(d) : FormatFloat(format, d);
            } catch (const std::exception &) {
                // a bad display format: the fallback below
            }
        }
        return Format(type == QMetaType::Float ? u"%.1n"_s : u"%.2n"_s, {d});
    }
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
        throw EConvertError(u"'"_s + VariantText(Data[index]) +
                            u"' is not a valid integer value"_s);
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
// TDataSetCache

TDataSetCache::TDataSetCache(TDataSet *owner)
    : fOwner(owner), fFilterDef(std::make_unique<TDataSetFilterDef>())
{}

TDataSetCache::~TDataSetCache() = default;

TDataSetCacheItem *TDataSetCache::GetItems(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_rows[std::size_t(index)].get();
}

void TDataSetCache::SetItems(int index, std::unique_ptr<TDataSetCacheItem> item)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    MORVEK_CHECK(item != nullptr);
    item->Owner = this;
    m_rows[std::size_t(index)] = std::move(item);
}

int TDataSetCache::Add(std::unique_ptr<TDataSetCacheItem> item)
{
    MORVEK_CHECK_RETURN(item != nullptr, -1);
    item->Owner = this;
    m_rows.push_back(std::move(item));
    // After a drop the count would repeat an identifier still in use.
    fLastUniqueID = std::max(Count(), fLastUniqueID + 1);
    m_rows.back()->fUniqueID = fLastUniqueID;
    return Count() - 1;
}

int TDataSetCache::IndexOf(const TDataSetCacheItem *item) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == item)
            return int(i);
    return -1;
}

void TDataSetCache::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_rows.erase(m_rows.begin() + index);
}

void TDataSetCache::Clear()
{
    m_rows.clear();
    fLastUniqueID = 0;
}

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
    return m_rows[std::size_t(fCurrentRowIndex)].get();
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
    if (!anyKey || m_rows.size() < 2)
        return;

    using namespace DataSetCacheSort;
    if (!fSortScratch)
        fSortScratch = std::make_unique<SortScratch>();
    SortScratch &work = *fSortScratch;
    std::size_t used = 0;
    for (const TSortField &key : fSortOrder) {
        if (key.FieldIndex < 0)
            continue;
        if (used == work.columns.size())
            work.columns.emplace_back();
        work.columns[used++].Reset(key, TSortColType(GetColumnType(key.FieldIndex) & 0x7F), m_rows);
    }
    work.columns.resize(used);
    std::vector<KeyColumn> &columns = work.columns;

    const bool numberFirst = columns.front().IsNumber();
    const int firstSign = columns.front().Ascending() ? 1 : -1;
    std::vector<SortEntry> &order = work.order;
    order.resize(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (numberFirst) {
            const KeyValue &k = columns.front().Value(i);
            order[i] = {k.number, int(i), k.kind == KeyValue::Number};
        } else {
            order[i] = {0, int(i), false};
        }
    }
    auto compareFrom = [&columns](std::size_t first, int a, int b) {
        for (std::size_t c = first; c < columns.size(); ++c)
            if (const int r = columns[c].Compare(a, b))
                return r;
        return 0;
    };
    mergeSort(order, work.buffer, [&](const SortEntry &a, const SortEntry &b) {
        if (a.plain && b.plain) {
            if (a.number < b.number)
                return -firstSign;
            if (a.number > b.number)
                return firstSign;
            return compareFrom(1, a.row, b.row);
        }
        return compareFrom(0, a.row, b.row);
    });

    Rows &sorted = work.sorted;
    sorted.clear();
    sorted.reserve(m_rows.size());
    for (const SortEntry &e : order)
        sorted.push_back(std::move(m_rows[std::size_t(e.row)]));
    m_rows.swap(sorted);
    sorted.clear();
    for (KeyColumn &column : columns)
        column.Release();
}

void TDataSetCache::Swap(int i, int j)
{
    TDataSetCacheItem *a = GetItems(i);
    TDataSetCacheItem *b = GetItems(j);
    if (a == b)
        return;
    TDataSetCacheItem temp;
    temp.Assign(*a);
    a->Assign(*b);
    b->Assign(temp);
}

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

void TDataSetCache::CacheRows()
{
    if (!fOwner) {
        Clear();
        TraceMsg(tkError, 0, u"TDataSetCache.CacheRows: Owner is NIL; no rows to cache!"_s);
        return;
    }
    fValid = true;
    iLastFound = -1;
    TraceMsg(tkProfiling, 0, u"TDataSetCache.CacheRows: Caching starts"_s);
    fIsCaching = true;

    std::unique_ptr<Platform::IProgressSink> progress;
    if (fShowProgress) {
        progress = Platform::CreateProgressSink();
        if (progress)
            progress->Start(100, u"Daten laden..."_s);
    }
    const auto finish = qScopeGuard([&] {
        if (progress) {
            progress->Finish();
            progress.reset();
        }
        fBOF = fEOF = m_rows.empty();
        fIsCaching = false;
    });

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
        for (int i = 0; i < n; ++i) {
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
        int read = 0;
        while (!fOwner->Eof()) {
            if (fFilterDef->RecordOK(fOwner) &&
                (!fBeforeCacheRow || fBeforeCacheRow(*this, *fOwner))) {
                auto row = std::make_unique<TDataSetCacheItem>();
                fillRow(*row, *fOwner);
                Add(std::move(row));
            }
            ++read;
            if (progress && read % 10 == 0)
                progress->Step(1);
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
             u"TDataSetCache.CacheRows: Caching finished, reccount="_s + QString::number(Count()));
}

bool TDataSetCache::RefreshRow(int fieldIndex, int id)
{
    TQuery *query = dynamic_cast<TQuery *>(fOwner);
    if (!query)
        throw Exception(u"TDataSetCache.RefreshRow(): Owner is not a TQuery"_s);
    if (fieldIndex < 0 || fieldIndex >= query->FieldCount())
        throw EListError(QStringLiteral("TDataSetCache.RefreshRow(): no field %1").arg(fieldIndex));

    // The key condition goes before GROUP BY, HAVING and ORDER BY; an old condition
    // is bracketed so that an OR in it cannot escape the AND.
    const QString condition =
        u' ' + query->Fields(fieldIndex).FieldName() + u" = "_s + QString::number(id);
    QString sql = query->SQL().Text();
    const TSqlClausePositions at = FindSqlClauses(sql);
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
        int index = -1;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (rowHasID(*m_rows[i], fieldIndex, id)) {
                index = int(i);
                break;
            }
        }
        if (!query->Eof()) {
            if (index < 0) {
                auto row = std::make_unique<TDataSetCacheItem>();
                fillRow(*row, *query);
                Add(std::move(row));
            } else {
                fillRow(*m_rows[std::size_t(index)], *query);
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
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (rowHasID(*m_rows[i], fieldIndex, id)) {
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

TDataSetCacheItem *TDataSetCache::Find(const TSortFields &keys, const QList<QVariant> &values)
{
    auto matches = [&](const TDataSetCacheItem &row) {
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            if (isNull(values[i]))
                continue;
            const int field = keys[i].FieldIndex;
            if (row.InvalidIndex(field) || !variantEquals(row.Data[field], values[i]))
                return false;
        }
        return true;
    };
    if (iLastFound >= 0 && iLastFound < Count() && matches(*m_rows[std::size_t(iLastFound)]))
        return m_rows[std::size_t(iLastFound)].get();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (matches(*m_rows[i])) {
            iLastFound = int(i);
            return m_rows[i].get();
        }
    }
    iLastFound = -1;
    return nullptr;
}

int TDataSetCache::FindByID(int searchUniqueID) const
{
    if (searchUniqueID == -1)
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->UniqueID() == searchUniqueID)
            return int(i);
    return -1;
}

QString TDataSetCache::CachedRowsText() const
{
    QString text;
    for (const auto &row : m_rows) {
        for (const QVariant &v : row->Data) {
            if (!isNull(v))
                text += FlattenLineBreaks(VariantText(v));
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
