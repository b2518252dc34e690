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
// Filter file: a value stream of the build number, the number of cells and per cell the
// field, operation, from and to values, column and row. Loading reads the whole file into a
// new list first; a damaged file raises EReadError with a German message and the grid keeps
// what it showed.

#include "personnelcost/report/uHalvoniFilterInterface.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TFilterGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColCount = 16; // row labels and 15 data columns
    static constexpr int DataColCount = 15;
    static constexpr int DefaultColWidth = 200;

    explicit TFilterGrid(QObject *parent = nullptr);
    ~TFilterGrid() override;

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
    // No cells, no fields, one condition row, no file name, current cell (1, 1).
    void Clear();
    // A new last row with an empty cell in every bound column.
    void AddARow();
    // A new last row copying the current row's cells; the current cell moves there. Nothing
    // happens without cells.
    void CopyAndPasteActiveRow();
    // Removes a condition row and renumbers the rows below it (the last row stays).
    void DeleteARow(int ARow);
    // Binds column ACol to Field (empty: unbinds it and removes its cells). A field bound to
    // another column is refused (false): each field filters in one column only.
    bool SetColumnField(int ACol, const QString &Field);
    // Stores the condition of an existing cell; false when the cell does not exist.
    bool SetCondition(int ACol, int ARow, int Operation, const QString &FromValue,
                      const QString &ToValue);
    // After cells were added: binds the columns of cells with a condition and adds rows up to
    // the highest cell row, with empty cells where bound columns lack one.
    void Rebuild();
    // Replaces the cells by copies of Source (the report file's filter) and rebuilds.
    void Assign(const TFilterDefList &Source);

    // ---- Filter file ----------------------------------------------------------------------
    // Write FileName through a temporary file; raise EWriteError/EInOutError on failure.
    void SaveToFile();
    // Reads FileName; on damage raises EReadError and leaves the grid as it was.
    void LoadFromFile();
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
