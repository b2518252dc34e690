#pragma once

#include "ui/ListRowSource.h"

class TDBListViewPreload;

// A data list view as the row source of printing and the exports: its columns, display
// order, widths, alignments, cell texts (cached or not), selection, detected column
// types and font.
class TDBListViewRows : public TListRowSource
{
public:
    explicit TDBListViewRows(TDBListViewPreload &list) : m_list(list) {}

    QString ComponentName() const override;
    QString Caption() const override;
    int ColumnCount() const override;
    int RowCount() const override;
    QList<int> DisplayOrder() const override;
    QString HeaderCaption(int col) const override;
    int ColumnWidth(int col) const override;
    Qt::Alignment HeaderAlignment(int col) const override;
    QString CellText(int col, int row) const override;
    double CellFloat(int col, int row) const override;
    int SubItemCount(int row) const override;
    void ItemTexts(int row, QString &caption, QStringList &subItems) const override;
    qintptr RowData(int row) const override;
    bool RowSelected(int row) const override;
    int SelCount() const override;
    TSortColType ColumnType(int col) override;
    int GuessDecimals(int col) override;
    QFont Font() const override;

private:
    TDBListViewPreload &m_list;
};
