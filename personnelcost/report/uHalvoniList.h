#pragma once

// The evaluation list: the in-memory result of one evaluation run. Every accepted payroll
// movement record is filed under its group key (one value per group column) and, within
// the key, under its payroll period; the table generation walks the entries in key order and
// the grid's columns read sums, person counts and employee texts from them by entry index.
//
// Keys compare field by field by their sort texts in Windows-1252 byte order. The text form
// decides the order: an integer key is fourteen zero-padded digits ("00000000000042"), a
// float key right-aligned "%14.2f" ("         42,00"), so integer 42 and float 42 are two keys.
//
// While a run fills the list, entries are found by a hash of their key; the first read
// afterwards sorts them into the index vector the grid's rows refer to. The list must not be
// filled again between a table generation and the next run (Clear starts a run).
//
// The records of a period are kept by value, side by side. A run that needs none of them
// (no person counts, value filters or drill-down) keeps only each entry's first record; the
// sums are kept either way.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"
#include "personnelcost/report/uHalvoniValueSource.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <bit>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <vector>

class TFilterDefList;
class TFilterList;

// One group-field value of a key. Value and Text are written through the setters only:
// they also make the hash by which the list finds the key.
class ThvFieldListItem
{
public:
    double Value = 0;
    QString Text; // the sort key; for text fields the value itself
    QString FieldName;
    TFieldType FieldType = ftString; // only ftString counts as text

    void SetAsInteger(qint64 N); // Text "00000000000042", "-00000000000042"
    void SetAsFloat(double X);   // Text Format("%14.2f")
    void SetAsString(const QString &S);
    qint64 AsInteger() const; // Value rounded
    double AsFloat() const { return Value; }
    QString AsString() const { return Text; }
    // Copies type and name; a text item its Text, a numeric one its Value in float form.
    void Assign(const ThvFieldListItem *Source);
    // A hash of Text: texts that compare equal hash alike. A text in the integer or the whole
    // float form is hashed by its number, which the numeric setters know without reading it.
    quint64 KeyHash() const { return m_keyHash; }

private:
    void hashText();
    quint64 m_keyHash = 1469598103934665603ULL; // of the empty text
};

// The group key of one movement record with its amounts.
class ThvFieldList : public TOwnedList<ThvFieldListItem>
{
public:
    double AmountDM = 0;
    double AmountEuro = 0;
    double Quantity = 0;

    int IndexOfField(const QString &Name) const;
    void Assign(const ThvFieldList *Source);
    int GetFirmennummer() const;
    int GetBetriebsstaettenNr() const; // -1 without that field
    int GetLohnartenNr() const;
    int GetPersonalNr() const;
    int GetTariftabelle() const;
    // The display text of key field Index: value, two blanks and description, the value or
    // the description; a sub-group field gives its name.
    QString GetFieldDescription(int Index,
                                MorvekPersonalstamm32TypeDef::TAndruckArt AndruckArt) const;

private:
    int fieldAsInteger(const char16_t *name, int absent) const;
};

// The field lists into which the cost-centre split turns one record (not owned).
class ThvFieldsHolderList
{
public:
    void Add(ThvFieldList *List) { m_items.push_back(List); }
    int Count() const { return int(m_items.size()); }
    ThvFieldList *Items(int i) const
    {
        CheckListIndex(i, Count());
        return m_items[size_t(i)];
    }

private:
    std::vector<ThvFieldList *> m_items;
};

// One accepted movement record. Its cost centre (after the split over secondary cost centres)
// and its cost type are the record's own, whatever the key holds; NotRead when the run that
// filed it did not read them (no group column and no value filter asked for them).
class ThvDataRowListItem
{
public:
    static constexpr int NotRead = std::numeric_limits<int>::min();
    int Firma = 0;
    int Betriebsstaette = 0;
    int Abrechnungskreis = 0;
    int Periode = 0;
    int Personalnummer = 0;
    int Lohnart = 0;
    int Kostenstelle = NotRead;
    int Kostenart = NotRead;
    double AmountDM = 0;
    double AmountEuro = 0;
    double Quantity = 0;

    double GetValue(HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const;
    // The fields a row keeps for the value filters.
    static const QStringList &FieldNames();
    // Raises Exception for a field the row does not keep, and for a cost centre or cost type
    // the run did not read.
    int FieldByNameAsInteger(const QString &Name) const;
};

// Memory for the records of many lists: carved in order from large chunks that the kernel
// maps in whole, given back all at once by Clear or the destructor. The evaluation writes a
// million records across thousands of lists: one call per chunk instead of a page fault per
// page and an allocator call per block.
class ThvDataRowArena
{
public:
    ThvDataRowArena() = default;
    ThvDataRowArena(const ThvDataRowArena &) = delete;
    ThvDataRowArena &operator=(const ThvDataRowArena &) = delete;
    ~ThvDataRowArena() { Clear(); }

    ThvDataRowListItem *Allocate(size_t Rows);
    // Every list carved from the arena must be gone.
    void Clear();

private:
    struct Chunk
    {
        void *at;
        size_t size;
    };
    std::vector<Chunk> m_chunks;
    char *m_next = nullptr;
    size_t m_left = 0;
};

// The records of one period by value, in the order filed. They lie in blocks of 8, 16 and
// 32 records, then of 64 each: a record is written once and never moved, a list of a few
// records stays small, and a long one leaves less than a block unused. The blocks come from
// the heap, or from an arena that outlives the list.
class ThvDataRowList
{
public:
    ThvDataRowList() = default;
    explicit ThvDataRowList(ThvDataRowArena *Arena) : m_arena(Arena) {}
    ThvDataRowList(ThvDataRowList &&) noexcept = default;
    ThvDataRowList &operator=(ThvDataRowList &&) noexcept = default;
    // Before the first record only.
    void UseArena(ThvDataRowArena *Arena) { m_arena = Arena; }

    int Count() const { return m_count; }
    const ThvDataRowListItem *Items(int Index) const
    {
        CheckListIndex(Index, Count());
        const size_t i = size_t(Index);
        if (i >= kGrowingRows)
            return &m_blocks[kGrowingBlocks + (i - kGrowingRows) / kBlock]
                            [(i - kGrowingRows) % kBlock];
        const unsigned q = unsigned(i / kFirstBlock + 1);
        const int block = std::bit_width(q) - 1;
        return &m_blocks[size_t(block)][i - kFirstBlock * ((size_t(1) << block) - 1)];
    }
    const ThvDataRowListItem *operator[](int Index) const { return Items(Index); }
    void Add(const ThvDataRowListItem &Row);
    void Add(std::unique_ptr<ThvDataRowListItem> Row) { Add(*Row); }

private:
    static constexpr size_t kFirstBlock = 8;
    static constexpr size_t kGrowingBlocks = 3; // 8, 16, 32
    static constexpr size_t kGrowingRows = kFirstBlock * ((size_t(1) << kGrowingBlocks) - 1);
    static constexpr size_t kBlock = kFirstBlock << kGrowingBlocks; // 64
    static size_t blockSize(size_t Block)
    {
        return Block < kGrowingBlocks ? kFirstBlock << Block : kBlock;
    }
    struct FreeBlock
    {
        bool fromHeap = true;
        void operator()(ThvDataRowListItem *Block) const;
    };
    std::vector<std::unique_ptr<ThvDataRowListItem[], FreeBlock>> m_blocks;
    ThvDataRowArena *m_arena = nullptr;
    int m_count = 0;
    int m_free = 0; // room left in the last block
};

// One period of one entry with the sums and the records of that period.
class ThvPeriodListItem
{
public:
    int Periode = 0;
    double AmountDM = 0;
    double AmountEuro = 0;
    double Quantity = 0;
    ThvDataRowList DataRows;

    double GetValue(HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const;
};

// The distinct periods of an entry in order of first appearance.
class ThvPeriodList : public TOwnedList<ThvPeriodListItem>
{
public:
    // Adds the sums and the row to the item of the same period, else appends the item.
    // Period 0 raises.
    void AddDistinct(std::unique_ptr<ThvPeriodListItem> Item,
                     std::unique_ptr<ThvDataRowListItem> Row);
};

class ThvListItem
{
public:
    ThvFieldList Fields;
    ThvPeriodList Periods;
    // The record that made the entry (its employee), kept also when the rows are not.
    ThvDataRowListItem FirstRow;
};

// A period-range column's value filters, parsed once: per data field its cells, each parsed on
// its own ("enthält nicht" holds when none of its values matches). A row passes when every
// field passes; the cells of one field are alternatives, a field whose cells test nothing
// passes every row.
class ThvValueFilter
{
public:
    explicit ThvValueFilter(const TFilterDefList &Filters); // raises on a bad filter text
    ~ThvValueFilter();
    bool IsEmpty() const { return m_fields.empty(); }
    bool Accepts(const ThvDataRowListItem &Row) const;

private:
    struct Field;
    std::vector<Field> m_fields;
};

class ThvList : public IHalvoniValueSource, public MorvekPersonalstamm32TypeDef::TPlanKeySource
{
public:
    ThvList();
    ~ThvList() override;
    ThvList(const ThvList &) = delete;
    ThvList &operator=(const ThvList &) = delete;

    TDateTime ReportDate = 0;
    int DurationBase = 0;
    int FteBase = 0;

    // Files one record: the entry of an equal key gets the period's sums and the row; a new
    // key becomes an entry (taking the key's fields).
    void AddSorted(std::unique_ptr<ThvFieldList> Key, int Periode,
                   std::unique_ptr<ThvDataRowListItem> Row);
    // The same for a key the caller keeps: the fields move into the list only when they
    // become a new entry (then true, and Key is left without fields); otherwise Key stays
    // as it was and can be filled again for the next record.
    bool AddSorted(ThvFieldList &Key, int Periode, std::unique_ptr<ThvDataRowListItem> Row);
    bool AddSorted(ThvFieldList &Key, int Periode, const ThvDataRowListItem &Row);
    // The same with the record's rows (one per cost centre of its split, their amounts the
    // parts of the key's); the period's sums take the key's amounts. At least one row.
    bool AddSorted(ThvFieldList &Key, int Periode, std::span<const ThvDataRowListItem> Rows);

    // Whether the periods keep their records (true after construction and Clear). Without
    // them person counts, value filters and the records of an entry cannot be read: asking
    // for them is a programming error (traced; the answer is empty).
    void SetRowsKept(bool Kept);
    bool RowsKept() const;
    // Compares the first A.Count() fields by their texts in byte order.
    static int CompareFields(const ThvFieldList &A, const ThvFieldList &B);

    void Clear();
    int Count() const override;
    ThvListItem *Items(int Index) const;

    double GetSums(int Index, int Level, int PeriodFrom, int PeriodTo,
                   HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                   const TFilterDefList *ValueFilters) const;
    // Without value filters.
    double GetSums(int Index, int Level, int PeriodFrom, int PeriodTo,
                   HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const
    {
        return GetSums(Index, Level, PeriodFrom, PeriodTo, WerteArt, Currency,
                       static_cast<const TFilterDefList *>(nullptr));
    }
    // The same with filters parsed beforehand (a column parses its filters once for all rows).
    double GetSums(int Index, int Level, int PeriodFrom, int PeriodTo,
                   HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                   const ThvValueFilter &ValueFilter) const;
    // One line "company.persnr" per distinct employee of the entry in the periods.
    QStringList GetPersonCountStrList(int Start, int PeriodFrom, int PeriodTo) const override;
    bool CheckValueFilters(int Index, int PeriodIndex, const TFilterDefList &ValueFilters,
                           int RowIndex) const;
    bool NextGroupIsIdentical(int Index, int Level) const;
    // The first entry of the group that entry Index belongs to at Level: the entries of a
    // group (equal key texts on the levels 0..Level) stand together. Index itself outside
    // the list.
    int GroupFirstEntry(int Index, int Level) const;

    // IHalvoniValueSource
    bool HasEntries() const override { return Count() > 0; }
    double GetSums(int EntryIndex, int Level, int PeriodFrom, int PeriodTo,
                   HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                   const ThvValueFilter *ValueFilter) const override;
    double GetPlanSum(int EntryIndex, int PeriodFrom, int PeriodTo, int Level,
                      HalvoniPanelDefs::TPlanValueKind WerteArt) const override;
    // The display text of key field Level for the group of the entry at that level, made from
    // the group's first entry that has a name (from GroupFirstEntry on; the first entry when
    // none has): one name for the group on every line that shows it. Empty outside the list
    // or the key.
    QString GetFieldDescription(int EntryIndex, int Level,
                                MorvekPersonalstamm32TypeDef::TAndruckArt Art) const override;
    QString GetPersonInfo(int EntryIndex, int Level, int Column, const QString &Template,
                          bool ShowZero) const override;
    QString GetPersonWiedervorlagen(int EntryIndex, int Level, int Column, int PeriodFrom,
                                    int PeriodTo, int GrundVon, int GrundBis) const override;
    QString GetPersonUeberweisungInfo(int EntryIndex, int Column, const QString &Template,
                                      bool ShowZero, int Ueberweisungsart,
                                      int ReportPeriod) const override;
    QString GetPersonEraInfo(int EntryIndex, int Level, int Column, const QString &Template,
                             bool ShowZero) const override;
    QString GetPersonBGInfo(int EntryIndex, int Level, int Column, const QString &Template,
                            bool ShowZero, int Period) const override;

    // TPlanKeySource
    int KeyFieldCount(int entry) const override;
    QString KeyFieldName(int entry, int level) const override;
    int KeyFieldValue(int entry, int level) const override;
    int Firmennummer(int entry) const override;
    bool SameKey(int a, int b) const override;

    // The employee of an entry (company and personnel number of its first record) in the
    // employee list; -1 when it is not there.
    int PersonIndexOf(int Index) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    const std::vector<std::unique_ptr<ThvListItem>> &sorted() const;
    double sumOf(const ThvListItem &entry, int PeriodFrom, int PeriodTo,
                 HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                 const ThvValueFilter *filter) const;
};

// The program's evaluation list (run state: emptied at the start of every run).
ThvList &EvaluationList();
