/*
 * Keeps a report's filter conditions as a flat list of cells and shows them as a table model, with
 * the field names per column and the row count held beside the list. Commands open a
 * TFilterGridChange, test it and pass its token to the changing methods, which update cells,
 * counts and model signals together. Saving turns the cells into a byte stream. Loading parses
 * such a stream into a separate list first, and replaceCells then swaps it in. After such a swap
 * rebuildState derives the bound columns and the row count from the cells and fills the gaps.
 */
#include "personnelcost/report/uHalvoniFilterGrid.h"

#include "BuildVersion.h"
#include "foundation/uValueStream.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include <map>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;

namespace HalvoniFilterGridUnit {

// A filter file holds a few hundred cells at most; anything far larger is not one.
constexpr qint64 maxFilterFileSize = 4 * 1024 * 1024;

// The message has to keep its opening words: ParseFile recognises a finished message by them and
// would otherwise wrap it a second time.
[[noreturn]] void refuse(const QString &name, const QString &why)
{
    throw EReadError(u"Die Filterdatei \"%1\" ist beschädigt: %2"_s.arg(name, why));
}

} // namespace HalvoniFilterGridUnit

namespace hfg = HalvoniFilterGridUnit;

// A filter without a report stays unrefused because fReport remains null. With a report, the
// report's change stays open for as long as this object lives, so the object must outlast the
// edits made under it.
TFilterGridChange::TFilterGridChange(TFilterGrid &Grid, QStringView Operation) : fWrite(Grid)
{
    if (!Grid.ReportGrid)
        return;
    fReport = std::make_unique<THalvoniGridChange>(*Grid.ReportGrid, Operation);
    fRefused = !*fReport;
}

// Defined here because the header only forward declares THalvoniGridChange, and unique_ptr needs
// the complete type to delete it.
TFilterGridChange::~TFilterGridChange() = default;

const TFilterGridWrite &TFilterGridChange::Write() const
{
    if (fRefused)
        Platform::AssertFailed("a refused change of the filter writes");
    return fWrite;
}

TFilterGrid::TFilterGrid(QObject *parent) : QAbstractTableModel(parent)
{
    // From here on the list has exactly 15 entries. clearState empties the strings but keeps the
    // entries, so ACol - 1 is a valid index for columns 1 to 15.
    for (int i = 0; i < DataColCount; ++i)
        fFieldNames << QString();
}

TFilterGrid::~TFilterGrid() = default;

// Positions outside the table are pulled to the nearest condition cell. The upper row limit cannot
// fall below 1 because fRowCount starts at 2 and DeleteARow stops there; std::clamp requires the
// limits in that order.
void TFilterGrid::SetCurrentCell(int ACol, int ARow)
{
    fCol = std::clamp(ACol, 1, DataColCount);
    fRow = std::clamp(ARow, 1, fRowCount - 1);
}

bool TFilterGrid::IsColumnFiltered(int ACol) const
{
    // The range test comes first, so column 0 or 16 counts as unbound instead of reading outside
    // the list.
    return ACol >= 1 && ACol <= DataColCount && !fFieldNames[ACol - 1].isEmpty();
}

QString TFilterGrid::CellText(int ACol, int ARow) const
{
    // The header row is tested before the label column, which makes the corner cell (0, 0) empty.
    if (ARow == 0)
        return ACol >= 1 && ACol <= DataColCount ? fFieldNames[ACol - 1] : QString();
    if (ACol == 0)
        return ARow == 1 ? u"1. Bedingung"_s : QString::number(ARow) + u". ... oder"_s;
    // A column can be unbound and still own cells after a load; their text stays hidden until
    // SetColumnField binds the column.
    if (!IsColumnFiltered(ACol))
        return QString();
    const int i = fFilterDefs.GetIndexByColRow(ACol, ARow);
    return i < 0 ? QString() : FilterDefItemToText(*fFilterDefs[i]);
}

// Sends no model signals, so callers enclose it in a model reset. It also drops FileName, which
// replaceCells therefore saves beforehand.
void TFilterGrid::clearState()
{
    fFilterDefs.Clear();
    for (QString &f : fFieldNames)
        f.clear();
    FileName.clear();
    fRowCount = 2;
    fCol = 1;
    fRow = 1;
}

void TFilterGrid::Clear(const TFilterGridWrite &)
{
    beginResetModel();
    clearState();
    endResetModel();
}

// The column must be bound already, since the cell takes its field from fFieldNames. No signal is
// sent; callers do this inside their own insert, reset or dataChanged step.
void TFilterGrid::addEmptyCell(int ACol, int ARow)
{
    auto cell = std::make_unique<TFilterDefListItem>();
    cell->DataField = fFieldNames[ACol - 1];
    cell->Column = ACol;
    cell->Row = ARow;
    fFilterDefs.AddSorted(std::move(cell));
}

void TFilterGrid::AddARow(const TFilterGridWrite &)
{
    // fRowCount includes the header, so it is also the number of the next grid row. With rows 1
    // and 2 present it is 3: the new grid row is 3 and its model row is 2.
    const int row = fRowCount;
    beginInsertRows(QModelIndex(), row - 1, row - 1);
    ++fRowCount;
    for (int c = 1; c <= DataColCount; ++c)
        if (IsColumnFiltered(c))
            addEmptyCell(c, row);
    endInsertRows();
}

void TFilterGrid::CopyAndPasteActiveRow(const TFilterGridWrite &)
{
    if (fFilterDefs.Count() == 0)
        return;
    const int source = fRow;
    const int row = fRowCount;
    beginInsertRows(QModelIndex(), row - 1, row - 1);
    ++fRowCount;
    for (int c = 1; c <= DataColCount; ++c) {
        if (!IsColumnFiltered(c))
            continue;
        auto cell = std::make_unique<TFilterDefListItem>();
        // A source cell that is missing is replaced by an empty one, so the new row still has a
        // cell in each bound column.
        const int i = fFilterDefs.GetIndexByColRow(c, source);
        if (i >= 0)
            CopyFilterCell(*cell, *fFilterDefs[i]);
        else
            cell->DataField = fFieldNames[c - 1];
        // CopyFilterCell leaves the position out, so it is set here, before AddSorted takes
        // ownership of the cell.
        cell->Column = c;
        cell->Row = row;
        fFilterDefs.AddSorted(std::move(cell));
    }
    endInsertRows();
    fRow = row;
}

// The header row, rows beyond the end and the last remaining condition row are left alone.
// Deleting row 2 of rows 1 to 3 removes its cells, turns the cells of row 3 into row 2 and lowers
// fRowCount from 4 to 3.
void TFilterGrid::DeleteARow(const TFilterGridWrite &, int ARow)
{
    if (ARow < 1 || ARow >= fRowCount || fRowCount <= 2)
        return;
    beginRemoveRows(QModelIndex(), ARow - 1, ARow - 1);
    // Runs backwards so that deleting entry i does not shift entries still to be visited.
    for (int i = fFilterDefs.Count() - 1; i >= 0; --i) {
        TFilterDefListItem *cell = fFilterDefs[i];
        if (cell->Row == ARow)
            fFilterDefs.Delete(i);
        else if (cell->Row > ARow)
            --cell->Row;
    }
    --fRowCount;
    endRemoveRows();
    // The current row becomes the one that moved up into the gap, or the new last row when the
    // last one was deleted.
    fRow = std::min(ARow, fRowCount - 1);
}

bool TFilterGrid::SetColumnField(const TFilterGridWrite &, int ACol, const QString &Field)
{
    if (ACol < 1 || ACol > DataColCount)
        return false;
    // A field is taken when a cell of another column carries it, even if that column shows as
    // unbound after a load, or when a heading holds it. The last test lets a column be bound again
    // to the field it already has.
    if (!Field.isEmpty() &&
        (fFilterDefs.DatafieldExists(Field, ACol) || fFieldNames.indexOf(Field) >= 0) &&
        fFieldNames[ACol - 1] != Field)
        return false;
    fFieldNames[ACol - 1] = Field;
    bool hadCells = false;
    for (int i = fFilterDefs.Count() - 1; i >= 0; --i) {
        TFilterDefListItem *cell = fFilterDefs[i];
        if (cell->Column != ACol)
            continue;
        // Existing cells keep their conditions when the column changes its field; only a column
        // that had no cells gets empty ones further down.
        hadCells = true;
        if (Field.isEmpty())
            fFilterDefs.Delete(i);
        else
            cell->DataField = Field;
    }
    if (!Field.isEmpty()) {
        // Keep cells of one field together: take the column's cells out and add them again.
        std::vector<std::unique_ptr<TFilterDefListItem>> column;
        // Taken out from the back and put in at the front, the cells keep their order when
        // AddSorted appends them to the group of their new field.
        for (int i = fFilterDefs.Count() - 1; i >= 0; --i)
            if (fFilterDefs[i]->Column == ACol)
                column.insert(column.begin(), fFilterDefs.Extract(i));
        for (auto &cell : column)
            fFilterDefs.AddSorted(std::move(cell));
        if (!hadCells)
            for (int r = 1; r < fRowCount; ++r)
                addEmptyCell(ACol, r);
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, ACol - 1, ACol - 1);
    Q_EMIT dataChanged(index(0, ACol - 1), index(fRowCount - 2, ACol - 1));
    return true;
}

bool TFilterGrid::SetCondition(const TFilterGridWrite &, int ACol, int ARow, int Operation,
                               const QString &FromValue, const QString &ToValue)
{
    // Only the cell's existence and the operation number are checked here; the values are stored
    // as given. Operation -1 is accepted and means a cell without a condition.
    const int i = fFilterDefs.GetIndexByColRow(ACol, ARow);
    if (i < 0 || Operation < -1 || Operation >= FilterOperationCount)
        return false;
    TFilterDefListItem *cell = fFilterDefs[i];
    cell->Operation = qint8(Operation);
    cell->FromValue = FromValue;
    cell->ToValue = ToValue;
    Q_EMIT dataChanged(index(ARow - 1, ACol - 1), index(ARow - 1, ACol - 1));
    return true;
}

void TFilterGrid::Rebuild(const TFilterGridWrite &)
{
    beginResetModel();
    rebuildState();
    endResetModel();
}

void TFilterGrid::rebuildState()
{
    // Every row holds a cell of each bound column, so no row lies beyond the number of
    // cells; a cell outside that (only a damaged source gives one) cannot be shown or
    // edited and is dropped rather than grown into rows.
    const int lastRow = std::max(1, fFilterDefs.Count());
    // lastRow is fixed before this loop, so dropping a cell does not tighten the limit for those
    // still to be checked.
    for (int i = fFilterDefs.Count() - 1; i >= 0; --i) {
        const TFilterDefListItem *cell = fFilterDefs[i];
        if (cell->Row < 1 || cell->Row > lastRow) {
            Platform::Trace(17, u"uHalvoniFilterGrid.Rebuild: Bedingung außerhalb der Zeilen"_s,
                            u"Feld [%1] Spalte %2 Zeile %3"_s.arg(cell->DataField)
                                .arg(cell->Column)
                                .arg(cell->Row));
            fFilterDefs.Delete(i);
        }
    }
    // Only cells that hold a condition bind their column. Take three such cells: column 1 in rows
    // 1 and 3, column 2 in row 1. The highest row is 3, fRowCount becomes 4, and the last loop
    // adds the empty cells (1,2), (2,2) and (2,3).
    int highest = 1;
    std::set<std::pair<int, int>> places;
    for (const auto &cell : fFilterDefs) {
        if (cell->Operation != -1 && !cell->DataField.isEmpty() && cell->Column >= 1 &&
            cell->Column <= DataColCount)
            fFieldNames[cell->Column - 1] = cell->DataField;
        highest = std::max(highest, cell->Row);
        places.insert({cell->Column, cell->Row});
    }
    fRowCount = std::max(fRowCount, highest + 1);
    for (int r = 1; r < fRowCount; ++r)
        for (int c = 1; c <= DataColCount; ++c)
            if (IsColumnFiltered(c) && !places.contains({c, r}))
                addEmptyCell(c, r);
}

void TFilterGrid::replaceCells(std::unique_ptr<TFilterDefList> cells)
{
    // clearState would lose the file name, yet a load or an assignment changes only the
    // conditions.
    const QString fileName = FileName;
    beginResetModel();
    clearState();
    FileName = fileName;
    while (cells->Count() > 0)
        fFilterDefs.AddSorted(cells->Extract(0));
    rebuildState();
    endResetModel();
}

void TFilterGrid::Assign(const TFilterGridWrite &, const TFilterDefList &Source)
{
    // The copy is complete before the grid is cleared, so Source may even be the grid's own list.
    auto copy = std::make_unique<TFilterDefList>();
    copy->Assign(&Source);
    replaceCells(std::move(copy));
}

QByteArray TFilterGrid::FileBytes(const TFilterDefList &Cells)
{
    // The order of the values is the file format: ParseFile reads them back in exactly this
    // sequence, so both must change together.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TValueWriter w(buffer);
    w.WriteInteger(MORVEK_VERSION_TWEAK);
    w.WriteInteger(Cells.Count());
    for (const auto &cell : Cells) {
        w.WriteString(cell->DataField);
        w.WriteInteger(cell->Operation);
        w.WriteString(cell->FromValue);
        w.WriteString(cell->ToValue);
        w.WriteInteger(cell->Column);
        w.WriteInteger(cell->Row);
    }
    w.FlushBuffer();
    return bytes;
}

std::unique_ptr<TFilterDefList> TFilterGrid::ParseFile(const QByteArray &Bytes, const QString &Name)
{
    QByteArray data = Bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    auto cells = std::make_unique<TFilterDefList>();
    try {
        TValueReader r(buffer);
        r.ReadInteger(); // the writer's build
        // The count is checked against the file size before a cell is built: 5 cells need at least
        // 60 bytes. The product is formed in 64 bits so that a huge count cannot overflow.
        const qint32 n = r.ReadInteger();
        // A cell takes at least twelve bytes.
        if (n < 0 || qint64(n) * 12 > Bytes.size())
            hfg::refuse(Name, u"ungültige Anzahl von Bedingungen (%1)."_s.arg(n));
        std::set<std::pair<int, int>> places;
        std::map<int, QString> fieldOfColumn;
        std::map<QString, int> columnOfField;
        for (int i = 0; i < n; ++i) {
            auto cell = std::make_unique<TFilterDefListItem>();
            cell->DataField = r.ReadString();
            const qint32 op = r.ReadInteger();
            cell->FromValue = r.ReadString();
            cell->ToValue = r.ReadString();
            cell->Column = r.ReadInteger();
            cell->Row = r.ReadInteger();
            const QString where = u"Bedingung %1: "_s.arg(i + 1);
            // The field names later go into SQL: only the data fields are accepted.
            if (MorvekPersonalstamm32TypeDef::DataFieldIndexOf(cell->DataField) < 0)
                hfg::refuse(Name, where + u"unbekanntes Feld."_s);
            if (op < -1 || op >= FilterOperationCount)
                hfg::refuse(Name, where + u"ungültige Operation (%1)."_s.arg(op));
            // The range check above comes first because the narrowing to 8 bits could turn a wrong
            // number into a valid one.
            cell->Operation = qint8(op);
            if (cell->Column < 1 || cell->Column > DataColCount)
                hfg::refuse(Name, where + u"ungültige Spalte (%1)."_s.arg(cell->Column));
            // A grid has at least one cell in each row once a column is bound, so row numbers
            // cannot exceed the cell count. The limit also bounds the rows rebuildState will
            // create.
            if (cell->Row < 1 || cell->Row > n)
                hfg::refuse(Name, where + u"ungültige Zeile (%1)."_s.arg(cell->Row));
            if (!places.insert({cell->Column, cell->Row}).second)
                hfg::refuse(Name, where + u"Zelle doppelt."_s);
            // The two maps keep fields and columns one to one. The first cell of a column or field
            // sets the pair; a later cell with the same field in column 3 instead of 2, or another
            // field in column 2, is refused.
            const auto field = fieldOfColumn.try_emplace(cell->Column, cell->DataField).first;
            const auto column = columnOfField.try_emplace(cell->DataField, cell->Column).first;
            if (field->second != cell->DataField || column->second != cell->Column)
                hfg::refuse(Name, where + u"Feld und Spalte passen nicht zusammen."_s);
            cells->AddSorted(std::move(cell));
        }
        if (!r.AtEnd())
            hfg::refuse(Name, u"Daten hinter der letzten Bedingung."_s);
    } catch (const EReadError &e) {
        // Messages made by refuse pass unchanged; those of the value reader, for instance, lack
        // the file name and get it here.
        if (e.Message().startsWith(u"Die Filterdatei"))
            throw;
        hfg::refuse(Name, e.Message());
    }
    return cells;
}

void TFilterGrid::SaveToFile()
{
    try {
        Platform::ReplaceFileWith(FileName, FileBytes(fFilterDefs));
    } catch (const EInOutError &e) {
        throw EWriteError(u"Die Filterdatei \"%1\" kann nicht geschrieben werden: %2"_s.arg(
            FileName, e.Message()));
    }
}

void TFilterGrid::LoadFromFile(const TFilterGridWrite &)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(u"Die Filterdatei \"%1\" kann nicht geöffnet werden: %2"_s.arg(
            FileName, file.errorString()));
    // Checked before readAll, so an oversized file is not brought into memory.
    if (file.size() > hfg::maxFilterFileSize)
        hfg::refuse(FileName, u"die Datei ist zu groß."_s);
    const QByteArray bytes = file.readAll();
    file.close();
    // ParseFile runs to its end before replaceCells starts, which is why a refused file leaves the
    // shown cells untouched.
    replaceCells(ParseFile(bytes, FileName));
}

int TFilterGrid::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0; the header row is not a model row and
    // is subtracted.
    return parent.isValid() ? 0 : fRowCount - 1;
}

int TFilterGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : DataColCount;
}

QVariant TFilterGrid::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return QVariant();
    return CellText(index.column() + 1, index.row() + 1);
}

QVariant TFilterGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    // The section is compared with the column count before it is used as an index.
    if (orientation == Qt::Horizontal)
        return section < DataColCount ? QVariant(fFieldNames[section]) : QVariant();
    return section < fRowCount - 1 ? QVariant(CellText(0, section + 1)) : QVariant();
}
