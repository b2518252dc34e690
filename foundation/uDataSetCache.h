#pragma once

// The rows of a dataset held in memory as variants, so that a list can show, sort and
// search them without keeping the dataset open. Rows are read once (CacheRows) through
// the cache's filter and an optional veto, sorted by several typed keys, and single rows
// re-read (RefreshRow) or dropped (EraseRow) by a key field.

#include "foundation/uDataSetFilterDefinition.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSetCache;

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

    TDataSetCache *Owner = nullptr;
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

class TDataSetCache
{
public:
    // False skips the dataset's current record.
    using TBeforeCacheRow = std::function<bool(TDataSetCache &sender, TDataSet &dataSet)>;
    using TChangeCurrentRow = std::function<void(TDataSetCache &sender, int oldRow, int newRow)>;

    explicit TDataSetCache(TDataSet *owner);
    virtual ~TDataSetCache();
    TDataSetCache(const TDataSetCache &) = delete;
    TDataSetCache &operator=(const TDataSetCache &) = delete;

    // --- the list of rows (owned) ---
    int Count() const { return int(m_rows.size()); }
    TDataSetCacheItem *GetItems(int index) const;
    TDataSetCacheItem *operator[](int index) const { return GetItems(index); }
    // Replaces the row at index; the old row is freed.
    void SetItems(int index, std::unique_ptr<TDataSetCacheItem> item);
    // Appends the row, makes it this cache's and gives it its UniqueID; returns its index.
    int Add(std::unique_ptr<TDataSetCacheItem> item);
    int IndexOf(const TDataSetCacheItem *item) const;
    void Delete(int index);
    void Clear();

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
    bool IsCaching() const { return fIsCaching; }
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
    // Reads all rows of the owner that pass the filter and the veto.
    void CacheRows();
    // Re-reads the row whose field has the value ID (the owner must be a query); true
    // when the record no longer exists (the row is then dropped).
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

private:
    void fillRow(TDataSetCacheItem &row, TDataSet &dataSet) const;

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
    bool fIsCaching = false;
    bool fShowProgress = false;
    bool fValid = false;
    bool fEOF = false;
    bool fBOF = false;
    int iLastFound = -1;
    int fLastUniqueID = 0;
    TSortFields fSortOrder;
    std::vector<std::unique_ptr<TDataSetCacheItem>> m_rows;
};
