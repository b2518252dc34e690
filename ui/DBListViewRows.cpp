/*
 * Answers the questions of printing and the exports by asking the list behind m_list anew on each
 * call. It keeps nothing but that reference, so the list must outlive it and changes to the list
 * show at the next call. Two queries add fallbacks of their own: the display order and the texts
 * of a missing item.
 */
#include "ui/DBListViewRows.h"

#include "ui/DBListViewPreload.h"

QString TDBListViewRows::ComponentName() const
{
    return m_list.objectName();
}

QString TDBListViewRows::Caption() const
{
    return m_list.windowTitle();
}

int TDBListViewRows::ColumnCount() const
{
    return m_list.ColumnCount();
}

int TDBListViewRows::RowCount() const
{
    return m_list.ItemsCount();
}

QList<int> TDBListViewRows::DisplayOrder() const
{
    TManyIntegers order{};
    m_list.GetOrderArray(order);
    QList<int> result;
    const int n = m_list.ColumnCount();
    result.reserve(n);
    // An entry outside 0 to n - 1 is replaced by its own position, so callers can use each result
    // as a column index: with three columns, 1, 0, -1 becomes 1, 0, 2.
    for (int p = 0; p < n; ++p)
        result.append(order[size_t(p)] >= 0 && order[size_t(p)] < n ? order[size_t(p)] : p);
    return result;
}

QString TDBListViewRows::HeaderCaption(int col) const
{
    return m_list.GetHeaderCaption(col);
}

int TDBListViewRows::ColumnWidth(int col) const
{
    return m_list.GetColumnWidth(col);
}

Qt::Alignment TDBListViewRows::HeaderAlignment(int col) const
{
    switch (m_list.GetHeaderAlignment(col)) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

QString TDBListViewRows::CellText(int col, int row) const
{
    return m_list.GetCellText(col, row);
}

double TDBListViewRows::CellFloat(int col, int row) const
{
    return m_list.GetCellFloat(col, row);
}

int TDBListViewRows::SubItemCount(int row) const
{
    // A cached list is counted by its columns, without asking for an item: five columns give 4.
    if (m_list.Cached())
        return m_list.ColumnCount() - 1;
    const TListItem *item = m_list.Item(row);
    return item ? int(item->SubItems().size()) : 0;
}

void TDBListViewRows::ItemTexts(int row, QString &caption, QStringList &subItems) const
{
    // Both outputs are written even without an item, so no texts of an earlier row remain in them.
    const TListItem *item = m_list.Item(row);
    caption = item ? item->Caption() : QString();
    subItems = item ? item->SubItems() : QStringList();
}

qintptr TDBListViewRows::RowData(int row) const
{
    return m_list.RowData(row);
}

bool TDBListViewRows::RowSelected(int row) const
{
    return m_list.RowSelected(row);
}

int TDBListViewRows::SelCount() const
{
    return m_list.SelCount();
}

TSortColType TDBListViewRows::ColumnType(int col)
{
    return m_list.DetectColumnType(col);
}

int TDBListViewRows::GuessDecimals(int col)
{
    return m_list.GuessNK(col);
}

QFont TDBListViewRows::Font() const
{
    return m_list.font();
}
