#pragma once

#include "foundation/uDataSetCache.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPixmap>

// What printing and the exports read of a list: its columns in creation order (the
// header may show them in another order), its rows, their texts and marks. The data
// list view answers it; tests and benchmarks answer it from plain tables.
class TListRowSource
{
public:
    virtual ~TListRowSource() = default;

    // The component name and the window text (the title of prints and sheets).
    virtual QString ComponentName() const = 0;
    virtual QString Caption() const = 0;

    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    // Entry p is the column shown at display position p.
    virtual QList<int> DisplayOrder() const = 0;
    virtual QString HeaderCaption(int col) const = 0;
    // Pixels; 0 (or 1) for a column the user has hidden.
    virtual int ColumnWidth(int col) const = 0;
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    virtual Qt::Alignment HeaderAlignment(int col) const = 0;

    // The text shown in a cell; empty for a cell that does not exist.
    virtual QString CellText(int col, int row) const = 0;
    // The number in a cell as the list reads it (0 for a text that is none).
    virtual double CellFloat(int col, int row) const;
    // The number of subitems of the row's item (its texts after the first).
    virtual int SubItemCount(int /*row*/) const { return ColumnCount() - 1; }
    // The item's own texts: its caption and all its subitems.
    virtual void ItemTexts(int row, QString &caption, QStringList &subItems) const;
    virtual qintptr RowData(int row) const = 0;
    virtual bool RowSelected(int row) const = 0;
    virtual int SelCount() const = 0;

    // The column's detected type, and the decimal places its texts use.
    virtual TSortColType ColumnType(int col) = 0;
    virtual int GuessDecimals(int col) = 0;

    virtual QFont Font() const = 0;
    // The colours the host's drawing gives the row; false: the list's own colours.
    virtual bool RowColors(int row, QColor &background, QColor &text)
    {
        Q_UNUSED(row);
        Q_UNUSED(background);
        Q_UNUSED(text);
        return false;
    }
    // Small images: true when the list has an image list; then CellImage gives the
    // image of a row's column (column 0: the item's image), a null pixmap for none.
    virtual bool HasImages() const { return false; }
    virtual QPixmap CellImage(int row, int col) const
    {
        Q_UNUSED(row);
        Q_UNUSED(col);
        return QPixmap();
    }
};
