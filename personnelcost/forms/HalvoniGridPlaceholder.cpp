/*
 * Shows a grid's cell texts in a read-only table view through a model that keeps no copy of them.
 * Grid row 0 supplies the column captions and grid column 0 is not shown. When the grid emits
 * Invalidated, the model resets and the view reads everything again. The grid is held by reference
 * and must outlive the view.
 */
#include "personnelcost/forms/HalvoniGridPlaceholder.h"

#include "personnelcost/report/uHalvoniPanel.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QHeaderView>

class THalvoniGridPlaceholder::Model : public QAbstractTableModel
{
public:
    Model(THalvoniGrid &grid, QObject *parent) : QAbstractTableModel(parent), m_grid(grid)
    {
        connect(&grid, &THalvoniGrid::Invalidated, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex &parent) const override
    {
        // The caption row is not counted; qMax keeps an empty grid from reporting -1 rows.
        return parent.isValid() ? 0 : qMax(0, m_grid.RowCount() - 1);
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : qMax(0, m_grid.ColCount() - 1);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Cells takes the column first; view cell (0, 0) is grid cell (1, 1).
        return m_grid.Cells(index.column() + 1, index.row() + 1);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return m_grid.Cells(section + 1, 0);
        return section + 1;
    }

private:
    THalvoniGrid &m_grid;
};

THalvoniGridPlaceholder::THalvoniGridPlaceholder(THalvoniGrid &grid, QWidget *parent)
    : QTableView(parent), m_model(new Model(grid, this))
{
    setModel(m_model);
    horizontalHeader()->setDefaultSectionSize(140);
}

THalvoniGridPlaceholder::~THalvoniGridPlaceholder() = default;
