#pragma once

// TFilterGrid: the general filter of a report as a table: one data field per column
// (columns 1-15), one alternative per row (rows 1 and below; row 0 is the header, column 0
// the row labels). It owns the cells (TFilterDefList) and reads and writes the filter file
// (".HVF"). The view in personnelcost/forms draws it and opens the pickers; the movement
// query, the in-memory filter test and the report file read it through the plain accessors.
//
// Invariant: a bound column has exactly one cell for every condition row; an unbound column
// has none (except right after a load, where a column whose cells hold no condition comes
// back unbound and keeps its cells).
//
// As an item model: model row r is grid row r + 1, model column c grid column c + 1; the
// display text is the cell's filter text, the header the field name and the row label.
//
// The general filter is part of its report (ReportGrid), which its evaluation reads: a change
// of the filter is a change of the report (TFilterGridChange), refused while the evaluation
// runs, and the operations that change the conditions take the token only such a change gives
// (TFilterGridWrite).
//
// Filter file: a value stream of the build number, the number of cells and per cell the
// field, operation, from and to values, column and row. Loading reads the whole file into a
// new list first; a damaged file raises EReadError with a German message and the grid keeps
// what it showed.

#include "personnelcost/report/uHalvoniFilterInterface.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <memory>

class TFilterGrid;
class THalvoniGrid;
class THalvoniGridChange;

// The right to change a filter grid's conditions, made only by an open change of it
// (TFilterGridChange::Write): an operation outside a change has no token to pass and does not
// compile.
class TFilterGridWrite
{
public:
    TFilterGridWrite(const TFilterGridWrite &) = delete;
    TFilterGridWrite &operator=(const TFilterGridWrite &) = delete;
    TFilterGrid &Grid() const { return fGrid; }

private:
    friend class TFilterGridChange;
    explicit TFilterGridWrite(TFilterGrid &Grid) : fGrid(Grid) {}
    TFilterGrid &fGrid;
};

// One change of a filter grid by a command: a change of its report (ReportGrid) as well,
// opened under Operation, which the report's running evaluation refuses (and says so in the
// report's status line). A filter of no report is never refused.
class TFilterGridChange
{
public:
    TFilterGridChange(TFilterGrid &Grid, QStringView Operation);
    ~TFilterGridChange();
    TFilterGridChange(const TFilterGridChange &) = delete;
    TFilterGridChange &operator=(const TFilterGridChange &) = delete;
    // False: refused, nothing may be changed.
    explicit operator bool() const { return !fRefused; }
    // The token the grid's changing operations take (a refused change's is a programming
    // error: a soft assertion).
    const TFilterGridWrite &Write() const;

private:
    std::unique_ptr<THalvoniGridChange> fReport;
    TFilterGridWrite fWrite;
    bool fRefused = false;
};

class TFilterGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColCount = 16; // row labels and 15 data columns
    static constexpr int DataColCount = 15;
    static constexpr int DefaultColWidth = 200;

    explicit TFilterGrid(QObject *parent = nullptr);
    ~TFilterGrid() override;

    // The report whose general filter this is (not owned; nullptr: none): while its
    // evaluation runs, every change of the filter is refused (TFilterGridChange).
    THalvoniGrid *ReportGrid = nullptr;

    // ---- Plain accessors ------------------------------------------------------------------
    const TFilterDefList &FilterDefs() const { return fFilterDefs; }
    // The cells for the report grid's FilterDefinition, through which the report file and
    // the new-report wizard write the general filter; the item model is not told (the
    // writer shows the filter afresh).
    TFilterDefList &WritableFilterDefs() { return fFilterDefs; }
    // 15 entries; entry c-1 is the field of column c, empty when the column is not bound.
    const QStringList &FieldNames() const { return fFieldNames; }
    // Rows including the header row; never below 2.
    int RowCount() const { return fRowCount; }
    QString FileName;
    int Col() const { return fCol; }
    int Row() const { return fRow; }
    void SetCurrentCell(int ACol, int ARow);

    bool IsColumnFiltered(int ACol) const;
    // The grid's text of a cell: header field names, row labels ("1. Bedingung",
    // "2. ... oder"), the filter text of a condition cell.
    QString CellText(int ACol, int ARow) const;

    // ---- Operations -----------------------------------------------------------------------
    // The operations that change the conditions take the token of an open change (Write).
    // No cells, no fields, one condition row, no file name, current cell (1, 1).
    void Clear(const TFilterGridWrite &Write);
    // A new last row with an empty cell in every bound column.
    void AddARow(const TFilterGridWrite &Write);
    // A new last row copying the current row's cells; the current cell moves there. Nothing
    // happens without cells.
    void CopyAndPasteActiveRow(const TFilterGridWrite &Write);
    // Removes a condition row and renumbers the rows below it (the last row stays).
    void DeleteARow(const TFilterGridWrite &Write, int ARow);
    // Binds column ACol to Field (empty: unbinds it and removes its cells). A field bound to
    // another column is refused (false): each field filters in one column only.
    bool SetColumnField(const TFilterGridWrite &Write, int ACol, const QString &Field);
    // Stores the condition of an existing cell; false when the cell does not exist.
    bool SetCondition(const TFilterGridWrite &Write, int ACol, int ARow, int Operation,
                      const QString &FromValue, const QString &ToValue);
    // After cells were added: binds the columns of cells with a condition and adds rows up to
    // the highest cell row, with empty cells where bound columns lack one.
    void Rebuild(const TFilterGridWrite &Write);
    // Replaces the cells by copies of Source (the report file's filter) and rebuilds.
    void Assign(const TFilterGridWrite &Write, const TFilterDefList &Source);

    // ---- Filter file ----------------------------------------------------------------------
    // Write FileName through a temporary file; raise EWriteError/EInOutError on failure.
    void SaveToFile();
    // Reads FileName; on damage raises EReadError and leaves the grid as it was.
    void LoadFromFile(const TFilterGridWrite &Write);
    static QByteArray FileBytes(const TFilterDefList &Cells);
    // Parses a whole filter file; raises EReadError naming the file (Name) on damage.
    static std::unique_ptr<TFilterDefList> ParseFile(const QByteArray &Bytes, const QString &Name);

    // ---- QAbstractItemModel ---------------------------------------------------------------
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void addEmptyCell(int ACol, int ARow);
    void clearState();
    void rebuildState();
    void replaceCells(std::unique_ptr<TFilterDefList> cells);

    TFilterDefList fFilterDefs;
    QStringList fFieldNames;
    int fRowCount = 2;
    int fCol = 1;
    int fRow = 1;
};
