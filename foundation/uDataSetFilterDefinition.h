#pragma once

// A user-defined filter over the fields of a dataset: conditions "field, operator,
// value", each possibly negated and joined to the next by AND or OR. The same filter
// tests records one by one (RecordOK), narrows a query's SQL (AddWhereToQuery) and is
// stored as one line of text (FilterStr).

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

class TDataSet;
class TQuery;

enum TConjunction : int { cjAND, cjOR };

enum TCompOp : int {
    coNone,
    coEqual,
    coNotEqual,
    coIsNull,
    coIsZero,
    coGreater,
    coGreaterEqual,
    coLess,
    coLessEqual,
    coContains,
    coContainedIn,
};
constexpr int CompOpCount = coContainedIn + 1;

// The operator's token in the text form ("NOP", "=", "<>", "NULL", ...).
QString CompOpToken(TCompOp op);
// The operator's name for users ("ist gleich", ...).
QString CompOpDisplayName(TCompOp op);
// "~AND~" / "~OR~".
QString ConjunctionToken(TConjunction conjunction);

// The class library's text of a variant value: floats and dates by the regional
// settings, booleans "True"/"False", empty for null.
QString VariantText(const QVariant &value);

// Positions of the clauses of a SELECT text that filters are spliced into. Keywords
// count only at bracket depth 0, outside quoted text and comments, in any case.
struct TSqlClausePositions
{
    qsizetype whereStart = -1;    // the "W" of WHERE, -1 when there is none
    qsizetype whereEnd = -1;      // the character behind WHERE
    qsizetype tailStart = -1;     // the first GROUP BY, HAVING, ORDER BY or LIMIT, -1 when none
    bool wholeResultOnly = false; // GROUP BY, HAVING or UNION: rows are no single records
};
TSqlClausePositions FindSqlClauses(const QString &sql);
// Whether text put in at pos would land inside a line comment ("--" up to the end of its
// line); such text must begin on a line of its own.
bool InLineComment(const QString &sql, qsizetype pos);

// Values that a WHERE clause refers to as parameters; named so that they do not
// clash with the query's own parameters.
class TWhereBindings
{
public:
    explicit TWhereBindings(TQuery *query = nullptr);
    // A fresh parameter for the value; returns its reference (":DSFilter1").
    QString Bind(const QVariant &value);
    const QList<QPair<QString, QVariant>> &Values() const { return m_values; }
    // Puts the values into the query's parameters (after its SQL text was set).
    void ApplyTo(TQuery &query) const;

private:
    QStringList m_taken;
    QList<QPair<QString, QVariant>> m_values;
    int m_next = 1;
};

class TDataSetFilterDef;

// One condition of a filter.
class TDataSetFilterDefItem
{
public:
    explicit TDataSetFilterDefItem(TDataSetFilterDef *owner);
    virtual ~TDataSetFilterDefItem();

    // Copies the condition (not the owner, not the field index).
    virtual void Assign(const TDataSetFilterDefItem &source);

    TDataSetFilterDef *Owner = nullptr;
    bool Negation = false;
    QString FieldNameDB; // the column in the database
    QString AliasName;   // the field in the dataset
    TCompOp Operation = coNone;
    QVariant FieldValue; // kept as text by the text form
    bool IsNumeric = false;
    bool UseSQL = false;
    TConjunction Conjunction = cjAND;

    // The field's index in the owner's current dataset, looked up once: -1 not yet
    // known, -2 no such field.
    int FieldIndex();
    // Whether the current record of the owner's current dataset passes this condition.
    bool RecordOK();
    // The SQL condition for the owner's current dataset (a query); values are bound
    // through bindings. " (1=1) " where no safe condition can be given.
    QString MakeWhereStatement(TWhereBindings &bindings);

    // Forgets the looked-up field index (for another dataset).
    void ResetFieldIndex() { fFieldIndex = -1; }

private:
    int fFieldIndex = -1;
};

// The filter: an owning list of conditions. AND binds closer than OR.
class TDataSetFilterDef
{
public:
    TDataSetFilterDef();
    ~TDataSetFilterDef();
    TDataSetFilterDef(const TDataSetFilterDef &) = delete;
    TDataSetFilterDef &operator=(const TDataSetFilterDef &) = delete;

    int Count() const { return int(m_items.size()); }
    TDataSetFilterDefItem *GetItems(int index) const;
    TDataSetFilterDefItem *operator[](int index) const { return GetItems(index); }
    // Replaces the item at index (the old one is freed); the list takes the new one.
    void SetItems(int index, std::unique_ptr<TDataSetFilterDefItem> item);
    // A new empty item owned by this list, appended.
    TDataSetFilterDefItem *Add();
    int Add(std::unique_ptr<TDataSetFilterDefItem> item);
    int IndexOf(const TDataSetFilterDefItem *item) const;
    void Delete(int index);
    void Clear();
    // Removes and frees the item; an OR on it passes to the item before. False when
    // the item is not in the list.
    bool DeleteItem(TDataSetFilterDefItem *item);
    void Assign(const TDataSetFilterDef *source);

    // Items joined to their successor by OR (the last one counts too).
    int Count_OR() const;

    QString FilterStr() const;
    void SetFilterStr(const QString &text);

    // Whether the dataset's current record passes; an empty filter passes all.
    bool RecordOK(TDataSet *dataSet);
    // Narrows the query's SQL by the filter's conditions.
    void AddWhereToQuery(TQuery &query);

    // Set only during RecordOK and AddWhereToQuery.
    TDataSet *CurrentDataSet() const { return fCurrentDataSet; }
    TDataSet *fCurrentDataSet = nullptr;

    // The items look their fields up again on next use.
    void ResetFieldIndexes();

private:
    std::vector<std::unique_ptr<TDataSetFilterDefItem>> m_items;
};
