#pragma once

// The column dialogs and the cell editor as the grid's host opens them (the main window,
// TfMainHalvoni, is its grid's host): the dialog of a column's kind at its header cell, the
// cell editor over a cell, both kept inside the window; the walk from column to column while
// the user chooses the previous or next column in a dialog.

#include "personnelcost/forms/ufEditPersColObjBase.h"
#include "personnelcost/report/uHalvoniPanel.h"

#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QFont;
class QWidget;

// The dialog of a column's kind, filled from the column; nullptr for kinds without one.
std::unique_ptr<TfEditPersColObjBase> CreateColumnEditor(TPersColObject &Column, QWidget *parent);

// Opens the column's dialog at Header (screen) inside Bounds; Navigation says on entry
// which steps are possible and on confirmation holds the one chosen (0 for OK). True when
// confirmed; the column changed only then.
bool EditColumnInDialog(TPersColObject &Column, const QRect &Header, const QRect &Bounds,
                        TNavigation &Navigation, QWidget *parent = nullptr,
                        const TConditionEditorHook &ConditionEditor = {});

// The cell editor over Cell (screen) inside Bounds, in Font (nullptr: the editor's own); true
// when the user accepted Text.
bool EditCellInDialog(const QRect &Cell, const QRect &Bounds, QString &Text, const QFont *Font,
                      QWidget *parent = nullptr);

// What the grid view supplies for walking between columns.
struct TColumnNavigator
{
    // The screen rectangle of a column's header cell.
    std::function<QRect(int ACol)> HeaderRect;
    // The previous (nsPrevious) or next (nsNext) column to edit from ACol; -1 for none.
    // Without it, NeighbourEditableColumn.
    std::function<int(int ACol, int Step)> Neighbour;
    // Called after each confirmed dialog (the grid recalculates and repaints).
    std::function<void(int ACol)> Edited;
};

// The nearest column before or after ACol whose object can be edited; -1 for none.
int NeighbourEditableColumn(const THalvoniGrid &Grid, int ACol, int Step);

// Edits column ACol and goes on to the previous or next column while the user asks for
// it. Gives the number of dialogs confirmed.
int EditColumnsFrom(THalvoniGrid &Grid, int ACol, const TColumnNavigator &Navigator);
