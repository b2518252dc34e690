/*
 * Answers a list's questions about columns, cells, selection and colours from public containers
 * that a test fills directly. The overrides read the containers on each call, so the counts follow
 * the sizes and a later change shows at once. Nothing ties the containers together: whoever fills
 * them has to keep columns, rows, data and selected consistent.
 */
#pragma once

// A list held in plain tables, for the tests of printing and the exports.

#include "foundation/UtStrin.h"
#include "ui/ListRowSource.h"

#include <functional>
#include <vector>

class TTableRowSource : public TListRowSource
{
public:
    struct Column
    {
        QString caption;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft;
        TSortColType type = sctString;
        int decimals = 2;
    };

    QString name = QStringLiteral("lvListe");
    QString caption;
    std::vector<Column> columns;
    std::vector<QStringList> rows; // the texts of each row, in column order
    // If filled, it needs an entry for each row asked for, because RowData indexes it directly.
    std::vector<qintptr> data;     // empty: the row index
    std::vector<int> selected;     // selected row indexes
    QList<int> order;              // empty: creation order
    QFont font = QFont(QStringLiteral("DejaVu Sans"), 9);
    std::function<bool(int row, QColor &background, QColor &text)> colors;

    void addRow(const QStringList &texts) { rows.push_back(texts); }

    QString ComponentName() const override { return name; }
    QString Caption() const override { return caption; }
    int ColumnCount() const override { return int(columns.size()); }
    int RowCount() const override { return int(rows.size()); }
    QList<int> DisplayOrder() const override
    {
        if (!order.isEmpty())
            return order;
        // With three columns and no order set, the result is 0, 1, 2.
        QList<int> identity;
        for (int c = 0; c < ColumnCount(); ++c)
            identity << c;
        return identity;
    }
    // Like the other column getters, this needs col between 0 and ColumnCount() - 1.
    QString HeaderCaption(int col) const override { return columns[size_t(col)].caption; }
    int ColumnWidth(int col) const override { return columns[size_t(col)].width; }
    Qt::Alignment HeaderAlignment(int col) const override { return columns[size_t(col)].alignment; }
    QString CellText(int col, int row) const override
    {
        if (row < 0 || row >= RowCount())
            return QString();
        // value() gives an empty string past the row's end, so a row may hold fewer texts than
        // there are columns.
        return rows[size_t(row)].value(col);
    }
    qintptr RowData(int row) const override { return data.empty() ? row : data[size_t(row)]; }
    bool RowSelected(int row) const override
    {
        return std::find(selected.begin(), selected.end(), row) != selected.end();
    }
    int SelCount() const override { return int(selected.size()); }
    TSortColType ColumnType(int col) override { return columns[size_t(col)].type; }
    int GuessDecimals(int col) override { return columns[size_t(col)].decimals; }
    QFont Font() const override { return font; }
    bool RowColors(int row, QColor &background, QColor &text) override
    {
        // Without a callback the answer is false and both colours stay as passed.
        return colors && colors(row, background, text);
    }
};
