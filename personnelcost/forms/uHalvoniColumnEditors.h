#pragma once

// The program's host of a report grid (THalvoniFormsHost): a column's Edit opens the dialog
// of its kind at its header cell, EditCellText the cell editor over the cell. Each grid is
// given its own host; the grid view walks from column to column with EditColumnsFrom while
// the user chooses the previous or next column in a dialog.

#include "personnelcost/forms/ufEditPersColObjBase.h"
#include "personnelcost/report/uHalvoniPanel.h"

#include <QtCore/QRect>

#include <functional>
#include <memory>

class QWidget;

struct THalvoniColumnEditorEnvironment
{
    // The main window: parent of the dialogs and the bounds they stay inside. Without it,
    // the active window.
    std::function<QWidget *()> MainWindow;
    // The screen rectangle of a grid cell, for the cell editor. Without it, the editor
    // stands at the mouse with the column's width.
    std::function<QRect(const THalvoniGrid &Grid, int ACol, int ARow)> CellScreenRect;
    // The condition editor of the value-filter and sub-group rows (the filter frame's).
    TConditionEditorHook ConditionEditor;
};

// The column dialogs and the cell editor for one grid (THalvoniGrid::SetHost), placed and
// parented as the environment says.
class THalvoniFormsHost : public IHalvoniGridHost
{
public:
    explicit THalvoniFormsHost(THalvoniColumnEditorEnvironment Environment = {});
    bool EditColumn(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation) override;
    bool EditCellText(THalvoniGrid &Grid, int ACol, int ARow, QString &Text,
                      const QFont *Font) override;
    // Shown through the dialog seam, as a plain note for mtCustom.
    void ShowMessage(const QString &Text, TMsgDlgType Kind) override;

private:
    QWidget *mainWindow() const;
    THalvoniColumnEditorEnvironment fEnvironment;
};

// The dialog of a column's kind, filled from the column; nullptr for kinds without one.
std::unique_ptr<TfEditPersColObjBase> CreateColumnEditor(TPersColObject &Column, QWidget *parent);

// Opens the column's dialog at Header (screen) inside Bounds; Navigation says on entry
// which steps are possible and on confirmation holds the one chosen (0 for OK). True when
// confirmed; the column changed only then.
bool EditColumnInDialog(TPersColObject &Column, const QRect &Header, const QRect &Bounds,
                        TNavigation &Navigation, QWidget *parent = nullptr,
                        const TConditionEditorHook &ConditionEditor = {});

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
