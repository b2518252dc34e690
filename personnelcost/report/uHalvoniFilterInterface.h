#pragma once

// The general filter of a personnel-cost report and the value filters of its range columns.
//
// A filter is a table of cells (TFilterDefList): each grid column is bound to one data field,
// each row is an alternative; the cells of a row must all hold, the rows are ORed. One cell
// holds one operation (an index into the nine operations below, -1 for none) with its values.
// The text form of a cell (FilterDefItemToText) is cut by TFilterList into elementary
// conditions, which are tested against a value in memory or rendered as an SQL condition.
//
// SQL text: every value enters GetSqlText only as a literal. A whole number (optional sign,
// digits) is written as it stands; anything else becomes a text in single quotes with each
// quote doubled. A text value holding a backslash or a control character is refused with a
// German message: MariaDB reads a backslash inside a literal as an escape.

#include "platform/OwnedList.h"

#include <QtCore/QString>

#include <memory>

// ---- Operations ----------------------------------------------------------------------------

inline constexpr int FilterOperationCount = 9;
// "von-bis", "gleich", "größer", "größer/gleich", "kleiner", "kleiner/gleich", "enthält",
// "enthält nicht", "ungleich".
QString FilterOperationCaption(int index);
// "-", "=", ">", ">=", "<", "<=", "in ", "not in ", "<>" (the trailing blanks belong to them).
QString FilterOperationSymbol(int index);
// 0 "AND", 1 "OR".
QString FilterConjunctionWord(int index);
// How the conditions parsed from one cell of Operation combine, as the mode of
// CheckStringValue / CheckFloatValue and the conjunction of GetSqlText: a list cell
// "enthält" holds when one of its values matches (1), "enthält nicht" when none does, that is
// when every one of its "not in" conditions holds (0). Every other operation carries one
// condition, for which both modes agree (1).
int FilterCellMatchMode(int Operation);
// The index of a caption or a symbol (exact); anything else raises EConvertError
// "Ungültige Filteroperation : ..." or "Ungültiges Filtersymbol : ...".
int FilterOperationIndex(const QString &Caption);
int FilterSymbolIndex(const QString &Symbol);

// ---- Cells ---------------------------------------------------------------------------------

class TFilterDefListItem
{
public:
    QString DataField;
    qint8 Operation = -1; // -1 none, else 0-8
    QString FromValue;    // for 6 and 7 a list "1, 2, 3"
    QString ToValue;      // range (0) only
    int Column = 0;       // 1-based grid column; 0 in cells of old report files
    int Row = 0;          // 1-based alternative
};

// The text of one cell: "" without an operation, "100-200" for a range, "in  1, 2" and
// "not in  1, 2" for the lists, the symbol and the value otherwise.
QString FilterDefItemToText(const TFilterDefListItem &Item);
// Copies field, operation and values, not the place.
void CopyFilterCell(TFilterDefListItem &Dest, const TFilterDefListItem &Source);
// One whole number, or whole numbers separated by commas (blanks around each, one trailing
// comma allowed); an empty element or an empty text gives false.
bool IsIntegerList(const QString &Text);

// The cells of a filter. Cells of one data field stand together.
class TFilterDefList : public TOwnedList<TFilterDefListItem>
{
public:
    virtual ~TFilterDefList() = default;
    // Replaces the cells by copies of Source's (nullptr empties the list).
    void Assign(const TFilterDefList *Source);
    // Inserts behind the last cell of the same field, else appends.
    TFilterDefListItem *AddSorted(std::unique_ptr<TFilterDefListItem> Item);
    // Whether a cell of Field lies in a column other than Column.
    bool DatafieldExists(const QString &Field, int Column) const;
    int GetIndexByColRow(int Column, int Row) const;
    // Raises EListError for a cell that does not exist.
    TFilterDefListItem *GetItemByColRow(int Column, int Row) const;
    // Gives cells of old report files (Column 0) a column: the one of an earlier cell of the
    // same field, else a new one behind the highest column seen so far.
    void KonvertOlderVersions();
};

// The sub-groups of a group column: each cell's DataField is the sub-group's name, its
// operation and values the condition on the key; the first cell that holds names the group.
// Records that meet none form the rest group when it is active, else they are dropped.
class ThvSubGroupList : public TFilterDefList
{
public:
    QString OthersCaption = QStringLiteral("Sonstige");
    bool OthersActive = true;
    // The cells and the rest group of Source.
    void AssignSubGroups(const ThvSubGroupList &Source);
};

// ---- Parsed conditions ---------------------------------------------------------------------

class TFilterListItem
{
public:
    QString FromValue; // at most 100 characters
    QString ToValue;   // "0" except for ranges
    QString Operator;  // one of the symbols, at most 8 characters
};

class TFilterList : public TOwnedList<TFilterListItem>
{
public:
    QString FilterText;

    // Stores and parses Text: pieces between commas, each a value ("12", "'abc'"), a range
    // ("1-9") or an operator and a value ("<>3"); "not in " carries over to the rest of a
    // list; empty pieces are skipped. A piece that is neither raises EConvertError with the
    // German message; the conditions before it stay in the list.
    void SetFilterText(const QString &Text);
    // Mode 0: all conditions must hold; mode 1: one must hold. An empty list gives true.
    // Texts are compared ordinally.
    bool CheckStringValue(const QString &Value, int Mode) const;
    // As CheckStringValue with numbers compared as numbers in whole cents. A blank bound
    // takes the previous condition's bound (none before the first: below every value); a
    // bound that is not a number fails the test.
    bool CheckFloatValue(int Mode, double Value) const;
    // The conditions as one SQL condition on FieldExpr joined with Conjunction (0 AND, 1 OR):
    // "((t.X = 1) OR (t.X = 2))"; empty without conditions. Raises EConvertError for a text
    // value that cannot be written safely (backslash, control character).
    QString GetSqlText(int Conjunction, const QString &FieldExpr) const;
};

// The program's shared parser (callers set a text and use it before the next one is set).
TFilterList &FilterList();
