#pragma once

// The rows of a dataset held in memory, so that a list can show, sort and search them
// without keeping the dataset open. Rows are read once (CacheRows) through the cache's
// filter and an optional veto, sorted by several typed keys, and single rows re-read
// (RefreshRow) or dropped (EraseRow) by a key field.
//
// Rows read from the dataset lie column by column in a TDataSetCacheStore; the values of
// a row are read by its index (GetAsString(row, field), ...) without any object per row.
// A row object (TDataSetCacheItem) is made the first time a caller asks for one (cache[i],
// CurrentRow, Find) and from then on holds that row's values; rows added with Add are
// row objects from the start.

#include "foundation/uDataSetFilterDefinition.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSetCache;
class TDataSetCacheStore;

// How the values of a column compare; the numbers are stored by the list views.
enum TSortColType : int {
    sctDetect = 0,
    sctString = 1,
    sctNumeric = 2,
    sctDateTime = 3,
    sctDataAsInt = 4,
    sctMorvekKonto = 5, // account number
    sctInteger = 6,
    sctPeriod = 7,
    sctTelephone = 8,
    sctNone = 9,
    sctStringForced = 10,
};
// "sctNumeric" etc.
QString SortColTypeName(TSortColType type);

// One sort key. A negative FieldIndex makes the key inert; CutFrom/CutTo give the
// 1-based character range of a text that is compared (0: from the start, to the end).
struct TSortField
{
    int FieldIndex = -1;
    bool Ascending = true;
    int CutFrom = 0;
    int CutTo = 0;

    bool operator==(const TSortField &other) const = default;
};
using TSortFields = QList<TSortField>;

// One cached row: a value per dataset field, in field order.
class TDataSetCacheItem
{
public:
    TDataSetCacheItem();
    virtual ~TDataSetCacheItem();

    // The row count right after the row was added (1 for the first row), but never one
    // that the cache gave before since it was last emptied; 0 for a row not added to a
    // cache.
    int UniqueID() const { return fUniqueID; }

    // The cache the row belongs to (read for the display format of its values).
    const TDataSetCache *Owner = nullptr;
    QList<QVariant> Data;
    int Tag = 0;

    bool InvalidIndex(int index) const { return index < 0 || index >= Data.size(); }
    // Empty for an invalid index or null; floats by the owner's field display format.
    QString GetAsString(int index) const;
    // 0 for an invalid index, null or a value that is no number.
    double GetAsFloat(int index) const;
    // 0 for an invalid index or null; raises EConvertError for a value that is no number.
    int GetAsInteger(int index) const;
    // The index must lie within Data (CheckLength first).
    void SetAsString(int index, const QString &value);
    void SetAsFloat(int index, double value);
    void SetAsInteger(int index, int value);
    // Makes Data hold at least n values.
    void CheckLength(int n);
    // Copies values and Tag; UniqueID and Owner stay.
    void Assign(const TDataSetCacheItem &source);

private:
    friend class TDataSetCache;
    int fUniqueID = 0;
};

// Makes sql read only the record whose field keyField has the value of the parameter
// paramName: the condition "keyField = :paramName" comes first in the WHERE clause and an
// existing condition follows bracketed behind " AND ", before GROUP BY, ORDER BY and the
// like. False, and sql unchanged, for a text whose rows are not single records of its
// tables (GROUP BY, HAVING or UNION): such a result can only be read whole.
bool SingleRecordSQL(QString &sql, const QString &keyField, const QString &paramName);

class TDataSetCache
{
public:
    // False skips the dataset's current record.
    using TBeforeCacheRow = std::function<bool(TDataSetCache &sender, TDataSet &dataSet)>;
    using TChangeCurrentRow = std::function<void(TDataSetCache &sender, int oldRow, int newRow)>;
    // Told every CachingEventInterval records read (the count so far); false stops
    // reading, the rows read until then stay.
    using TCachingEvent = std::function<bool(TDataSetCache &sender, int recordsRead)>;
    static constexpr int CachingEventInterval = 256;

    explicit TDataSetCache(TDataSet *owner);
    virtual ~TDataSetCache();
    TDataSetCache(const TDataSetCache &) = delete;
    TDataSetCache &operator=(const TDataSetCache &) = delete;

    // --- the list of rows (owned) ---
    int Count() const { return int(m_order.size()); }
    // The row object at index (made when the row has none yet).
    TDataSetCacheItem *GetItems(int index) const;
    TDataSetCacheItem *operator[](int index) const { return GetItems(index); }
    // Replaces the row at index; the old row is freed.
    void SetItems(int index, std::unique_ptr<TDataSetCacheItem> item);
    // Appends the row, makes it this cache's and gives it its UniqueID; returns its index.
    int Add(std::unique_ptr<TDataSetCacheItem> item);
    // The same, placed at index (0 .. Count); returns the index.
    int Insert(int index, std::unique_ptr<TDataSetCacheItem> item);
    int IndexOf(const TDataSetCacheItem *item) const;
    void Delete(int index);
    // Deletes the rows at these indexes (any order; invalid ones are skipped) in one pass.
    void DeleteRows(const std::vector<int> &rows);
    void Clear();

    // --- values by row index, without a row object (what the list views read) ---
    int UniqueIDOf(int row) const;
    int TagOf(int row) const;
    void SetTagOf(int row, int tag);
    // Number of values of the row (the owner's field count for rows read from it).
    int ValueCount(int row) const;
    // As the row object's functions of the same names; an invalid row reads as empty.
    bool IsNull(int row, int index) const; // also for an invalid index
    QVariant Value(int row, int index) const;
    QString GetAsString(int row, int index) const;
    double GetAsFloat(int row, int index) const;
    // Raises EConvertError for a value that is no number.
    int GetAsInteger(int row, int index) const;
    // Stores the text, growing the row to index + 1 values first.
    void SetAsString(int row, int index, const QString &value);

    // --- owner and filter ---
    TDataSet *Owner() const { return fOwner; }
    // Another owner frees all rows and invalidates the cache.
    void SetOwner(TDataSet *owner);
    TDataSetFilterDef &FilterDef() { return *fFilterDef; }
    const TDataSetFilterDef &FilterDef() const { return *fFilterDef; }

    // --- column types ---
    TSortColType GetColumnType(int column) const;
    void SetColumnType(int index, TSortColType type);

    // --- cursor ---
    // The row at the cursor, or nullptr before the first (BOF) or behind the last (EOF).
    TDataSetCacheItem *CurrentRow();
    int CurrentRowIndex() const { return fCurrentRowIndex; }
    void SetCurrentRowIndex(int index);
    // EOF and BOF of the cursor (named as the dataset's).
    bool Eof() const { return fEOF; }
    bool Bof() const { return fBOF; }

    // --- options and state ---
    bool CacheAsStrings() const { return fCacheAsStrings; }
    void SetCacheAsStrings(bool on) { fCacheAsStrings = on; }
    bool ShowProgress() const { return fShowProgress; }
    void SetShowProgress(bool on) { fShowProgress = on; }
    const TBeforeCacheRow &BeforeCacheRow() const { return fBeforeCacheRow; }
    void SetBeforeCacheRow(TBeforeCacheRow handler) { fBeforeCacheRow = std::move(handler); }
    const TChangeCurrentRow &CurrentRowChanged() const { return fCurrentRowChanged; }
    void SetCurrentRowChanged(TChangeCurrentRow handler)
    {
        fCurrentRowChanged = std::move(handler);
    }
    const TCachingEvent &OnCaching() const { return fOnCaching; }
    void SetOnCaching(TCachingEvent handler) { fOnCaching = std::move(handler); }
    bool IsCaching() const { return fIsCaching; }
    // The last CacheRows ended early (OnCaching or the progress display asked to stop).
    bool Stopped() const { return fStopped; }
    bool Valid() const { return fValid; }
    void Invalidate() { fValid = false; }

    // --- sorting ---
    const TSortFields &SortOrder() const { return fSortOrder; }
    // Sorts when the keys differ from the current ones.
    void SetSortOrder(const TSortFields &keys);
    void ClearSortOrder() { fSortOrder.clear(); }
    void Sort();
    // Exchanges values and tags of two rows; the row objects (and UniqueIDs) stay.
    void Swap(int i, int j);

    // --- reading and changing rows ---
    // Reads all rows of the owner that pass the filter and the veto. The owner is opened
    // afresh, unless OwnerJustOpened says that the caller opened it for this read: then an
    // owner that is still at its first row is read as it is (when the filter adds nothing
    // to a query's text), and its statement does not run a second time.
    void CacheRows(bool OwnerJustOpened = false);
    // Re-reads the row whose field has the value ID (the owner must be a query); true
    // when the record no longer exists (the row is then dropped). A query that can only
    // be read whole (SingleRecordSQL) is cached again.
    bool RefreshRow(int fieldIndex, int id);
    // Frees the first row whose field reads as the integer ID.
    void EraseRow(int fieldIndex, int id);

    // --- searching ---
    // The first row whose fields equal the non-null values (nulls are wildcards); the
    // row found last is tried first.
    TDataSetCacheItem *Find(const TSortFields &keys, const QList<QVariant> &values);
    // The index of the row with this UniqueID, -1 when none.
    int FindByID(int searchUniqueID) const;

    // All rows as text: values tab-separated (each followed by a tab), rows ended by CR LF.
    QString CachedRowsText() const;
    void CachedRowsToClipboard() const;

    // Bytes held by the rows (for the benchmarks' memory figures).
    std::size_t MemoryUsed() const;

private:
    friend class TDataSetCacheItem;
    friend struct TDataSetCacheAccess;
    void fillRow(TDataSetCacheItem &row, TDataSet &dataSet) const;
    // Appends a row for the dataset's current record (in the store when its values fit).
    void appendRecord(TDataSet &dataSet);
    // Puts the current record's values into store row p; false when they do not fit.
    bool putRecord(int p, TDataSet &dataSet);
    int appendPhysical();
    int nextUniqueID();
    TDataSetCacheItem *objectAt(int p) const
    {
        return std::size_t(p) < m_objects.size() ? m_objects[std::size_t(p)].get() : nullptr;
    }
    TDataSetCacheItem &materialize(int p) const;
    int physical(int row) const;
    bool validRow(int row) const { return row >= 0 && row < Count(); }
    int rowIndexOfID(int fieldIndex, int id) const;
    void cacheAgain();

    // Work arrays of Sort, kept for the next sort.
    struct SortScratch;
    std::unique_ptr<SortScratch> fSortScratch;

    TDataSet *fOwner = nullptr;
    std::unique_ptr<TDataSetFilterDef> fFilterDef;
    std::vector<TSortColType> fColumnType;
    int fCurrentRowIndex = 0;
    bool fCacheAsStrings = false;
    TBeforeCacheRow fBeforeCacheRow;
    TChangeCurrentRow fCurrentRowChanged;
    TCachingEvent fOnCaching;
    bool fIsCaching = false;
    bool fStopped = false;
    bool fShowProgress = false;
    bool fValid = false;
    bool fEOF = false;
    bool fBOF = false;
    int iLastFound = -1;
    int fLastUniqueID = 0;
    TSortFields fSortOrder;

    // Rows: m_order maps a row index to its physical row in the store; per physical row
    // its UniqueID, its tag (empty until one is set) and its row object (empty until the
    // first one is made). A physical row that was deleted stays unused until Clear.
    std::unique_ptr<TDataSetCacheStore> m_store;
    std::vector<qint32> m_order;
    std::vector<qint32> m_uid;
    mutable std::vector<qint32> m_tag;
    mutable std::vector<std::unique_ptr<TDataSetCacheItem>> m_objects;
};
