#pragma once

// TFilterGridView: the table in which the user edits the general filter (TFilterGrid).
// Header cells show a filter picture and the bound field in small bold blue, row labels
// "1. Bedingung", "2. ... oder" in small bold green, condition cells their filter text
// word-wrapped and centred; unbound columns are grey.
//
// Mouse: the corner selects all condition cells, a header cell its column, a row label its
// row; dragging over headers or labels extends that selection. With Shift the new range is
// taken out of the selection where they overlap (unless the rest would not be a rectangle)
// and otherwise joined into the smallest rectangle holding both. Dragging a header edge
// sizes the column or row.
//
// Double-click on a header cell edits the column's field, on a condition cell its condition;
// Enter edits the current cell. Editing goes through the hooks the filter frame installs
// (field picker, condition editor); a condition cell that does not exist beeps.

#include "personnelcost/report/uHalvoniFilterGrid.h"

#include <QtWidgets/QTableView>

#include <functional>
#include <optional>

class QHeaderView;

class TFilterGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TFilterGridView(TFilterGrid *grid, QWidget *parent = nullptr);
    ~TFilterGridView() override;

    TFilterGrid *Grid() const { return fGrid; }

    // The field picker: (column 1-15, the column's current field, screen point) → the chosen
    // field, or nullopt when cancelled.
    std::function<std::optional<QString>(int, const QString &, const QPoint &)> OnEditColumnField;
    // The condition editor: (cell, screen point) → true when the cell was changed.
    std::function<bool(TFilterDefListItem &, const QPoint &)> OnEditCondition;

    // The picker or the editor of a column or cell, each inside a change of the filter
    // ("Filter bearbeiten", TFilterGridChange): refused while the filter's report is evaluated.
    void EditColumn(int ACol);
    void EditRow(int ACol, int ARow);

    // The selected grid range (columns 1-15, rows 1..), empty when nothing is selected.
    QRect SelectedRange() const;
    // Selects grid columns and rows (as with a click on headers; Shift semantics with Join).
    void SelectRange(const QRect &range, bool shift);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    class Header;
    class Delegate;
    void headerPressed(Qt::Orientation orientation, int section, Qt::KeyboardModifiers mods);
    void headerDragged(Qt::Orientation orientation, int section);
    void cornerPressed();
    void applySelection(const QRect &range);

    TFilterGrid *fGrid;
    Header *fColumnHeader;
    Header *fRowHeader;
    QRect fPressRange; // the range a header press started
    int fPressSection = -1;
};
