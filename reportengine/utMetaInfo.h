#pragma once

// Meta-information files: a text file that describes a report data source. One main table,
// whose SELECT becomes the SQL of a detail band's query, and further tables whose rows are
// read once into memory and joined to every main row by key fields; the usable fields of
// such a cached table are extra columns of the main query named "alias.field". Every field
// also carries what the designer and the elements show of it (display name, description,
// default width and alignment, summability, format, value list).
//
// The file: lines of "Key=<TAB>value<TAB>value..."; sections "[Main]", "[Tables]" (or
// "[Tables:<internal name>]") and per table "[Fields:<table name>]", "[Fields:<index>]",
// "[Fields:<internal name>.<index>]" or "[Fields:<internal name>.<table name>]"; a fields
// header may name a file to insert ("[Fields:X] include other.txt"). In the tables and
// fields sections the values stand in columns: the "TableIndex=" line makes one table per
// value, the "FieldName_DB=" line one field per value, and every other line gives its
// values to them in order. Values may be enclosed in double quotes.
//
// Damage (a line with more values than tables, a value out of range, a missing fields
// section, an unreadable include) stops the load with an exception; the reader never
// reads past its lines.

#include "foundation/uDataSetCache.h"
#include "foundation/uSQL.h"
#include "platform/DataSet.h"
#include "reportengine/QvReportElements.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

class TDatabase;
class TQuery;

// The field classes of the class library (TFieldType, DataSet.h) and three of our own.
using TQvFieldType = int;
enum : int { ftMORVEKKonto = 38, ftPeriode = 39, ftIntDate = 40 };

enum TLinkStrategy { stratIsMain, stratCache, stratSQLwhere, stratSQLjoin };
enum TLinkByOption { lboNone, lboAny, lboEqualOrZero };

class TMetaInfo;
class TMetaInfoTable;
class TMetaInfoFields;

class TMetaInfoField
{
public:
    TMetaInfoField(TMetaInfoFields *owner, int index);

    TMetaInfoFields *Owner() const { return m_owner; }
    TMetaInfoTable *OwnerTable() const;
    // The field's index in its table's list.
    int FieldIndex() const;
    TQvFieldType FieldType() const;
    // The conversion the format asks for (TFormatVarKind); worked out once.
    int FormatType() const;
    // "alias.field" for a field of a cached table, else the alias.
    QString FieldNameInQuery() const;

    // The value of this field for the main row: the cached row found by the link keys.
    // cacheItem carries the row found from field to field of one table; tableChanged
    // looks it up anew.
    QVariant GetValue(TDataSet &dataSet, TDataSetCacheItem *&cacheItem, bool tableChanged);
    // The text of a value by the field's format and value list.
    QString FormatValue(const QVariant &value) const;

    QString FieldName; // SQL expression of the column
    QString FieldAlias;
    QString FieldDisplayName;
    QString Description;
    int DefaultWidth = 20; // mm
    TAlignment DefaultAlignment = taLeftJustify;
    bool Summable = false;
    QString Format;
    bool Usable = false;
    QString GroupName;
    QStringList FieldValues;

private:
    friend class TMetaInfoFields;
    TMetaInfoFields *m_owner;
    int m_index;
    mutable int m_fieldType = -1;
    mutable int m_formatType = 0;
};

class TMetaInfoFields
{
public:
    explicit TMetaInfoFields(TMetaInfoTable *owner) : m_owner(owner) {}
    TMetaInfoTable *Owner() const { return m_owner; }
    int Count() const { return int(m_items.size()); }
    TMetaInfoField *Items(int index) const;
    int IndexOf(const TMetaInfoField *field) const;

    // Reads the body of the table's fields section.
    void LoadFromStringList(const QStringList &lines);
    int IndexByAlias(const QString &fieldName) const;
    // A leading "<table alias>." is removed first.
    TMetaInfoField *FieldByAlias(const QString &fieldName) const;
    TMetaInfoField *FieldByNameInQuery(const QString &fieldNameInQuery) const;
    TMetaInfoField *FieldByFieldName(const QString &fieldName) const;

private:
    TMetaInfoTable *m_owner;
    std::vector<std::unique_ptr<TMetaInfoField>> m_items;
};

class TMetaInfoTable
{
public:
    explicit TMetaInfoTable(TMetaInfo *owner);
    ~TMetaInfoTable();

    TMetaInfo *Owner() const { return m_owner; }
    TMetaInfoFields &Fields() { return m_fields; }
    const TMetaInfoFields &Fields() const { return m_fields; }
    // The table's query, made by BuildSQLStatement (null before).
    TQuery *Query() const { return m_query.get(); }
    TDataSetCache *DataSetCache() const { return m_cache.get(); }

    // The three parts of the table's statement (main and cached tables); the other
    // strategies leave them as the previous table left them.
    void BuildSQLStatement(QString &sSelect, QString &sFrom, QString &sWhere);
    // Reads all rows of the table's query, sorted by its link-on fields.
    void CacheData();
    // The names of the extra columns this cached table adds to a main query that already
    // has the columns taken ("alias.field", "alias.field1", ...), with their fields.
    QList<QPair<QString, TMetaInfoField *>> CalculatedColumns(QStringList &taken) const;

    int TableIndex = 0;
    QString TableName;
    QString TableAlias;
    QString TableDisplayName;
    TLinkStrategy LinkStrategy = stratIsMain;
    QString LinkOn;
    QString LinkInto;
    QString LinkBy;
    QString LinkConstraint;
    QString Constraint;
    QString MinimumConstraint;
    int TableGroupID = 0;

private:
    friend class TMetaInfoField;
    TMetaInfo *m_owner;
    TMetaInfoFields m_fields;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<TDataSetCache> m_cache;
    TSortFields m_linkOnFields;
    QList<int> m_linkByFields; // field indexes in the main dataset
    QList<TLinkByOption> m_linkByOptions;
};

class TMetaInfo
{
public:
    // The file (relative names below the program's folder) and the database its
    // queries run on.
    TMetaInfo(const QString &fileName, TDatabase *database);
    ~TMetaInfo();
    TMetaInfo(const TMetaInfo &) = delete;
    TMetaInfo &operator=(const TMetaInfo &) = delete;

    int TableCount() const { return int(m_tables.size()); }
    TMetaInfoTable *Tables(int index) const;
    // The first table of exactly this name, else null.
    TMetaInfoTable *TableByName(const QString &tableName) const;
    TDatabase *Database() const { return m_database; }

    // Reads the file: "[Main]", the tables, every table's fields. EInOutError when the
    // file cannot be read; Exception with the item's text for damage.
    void Load();
    // The same from lines (tests, callers that hold the text).
    void LoadFromStringList(QStringList lines);
    // Only "[Main]".
    void LoadHeader();
    void LoadHeaderFromStringList(const QStringList &lines);

    // Builds every table's statement and query; all statements, each followed by CR LF.
    QString BuildSQLStatements();
    // The statement of the last main table; false without one.
    bool MainStatement(QStringList &sql) const;
    // Gives qry the statement of the main table; false without one. Open it through a
    // TMetaInfoDataSet to get the cached tables' columns.
    bool BuildMainQuery(TQuery &qry) const;
    // Caches the rows of every cached table (before the main query opens).
    void BeforeOpen();
    // Every cached table's extra columns for a main query with these columns, in order.
    QList<QPair<QString, TMetaInfoField *>> CalculatedColumns(const QStringList &mainColumns) const;

    TMetaInfoField *FindField(const QString &fieldAlias) const;
    TMetaInfoField *FindFieldByNameInQuery(const QString &fieldNameInQuery) const;
    TMetaInfoField *FindFieldByFieldName(const QString &fieldName) const;

    QString Filename;
    QString InternalName;
    QString DatasetName;
    QString DatasetDescription;
    TDatasourceTypes DatasetDialect = 0;
    QString Version;
    int FileTableCount = 0; // "TableCount=" of the file
    QString Application;

private:
    void loadTables(QStringList &lines);
    TDatabase *m_database;
    std::vector<std::unique_ptr<TMetaInfoTable>> m_tables;
};

// The main query with the extra columns of the cached tables: the main query's rows and
// columns, then one text column per usable field of each cached table joined into the main
// table ("alias.field"; a name taken already gets 1, 2, ...), filled row by row through the
// link look-up. Opening caches the tables' rows first.
class TMetaInfoDataSet : public TDataSet
{
public:
    TMetaInfoDataSet(TMetaInfo &info, TDataSet &main);
    ~TMetaInfoDataSet() override;

    int RecordCount() const override { return m_main.RecordCount(); }
    // The meta field behind a column; null for the main query's own columns.
    TMetaInfoField *MetaField(int index) const;

protected:
    bool InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst() override;
    bool InternalNext() override;
    void GetFieldData(int index, TFieldData &data) const override;

private:
    void calculate();

    TMetaInfo &m_info;
    TDataSet &m_main;
    int m_mainCount = 0;
    QList<QPair<QString, TMetaInfoField *>> m_calculated;
    QList<QVariant> m_values; // of the calculated columns for the current row
};
