/*
 * Opens the dialogs that edit a grid's columns and cells, and walks from column to column while
 * the user asks for the neighbour. CreateColumnEditor matches the column's class to a dialog, and
 * EditColumnInDialog runs that dialog and writes back on confirmation. EditColumnsFrom drives the
 * walk through the column object's own Edit and finds the next column with NeighbourEditableColumn
 * or the navigator's replacement. Navigation values serve both ways: possible steps go in, the
 * chosen step comes out.
 */
#include "personnelcost/forms/uHalvoniColumnEditors.h"

#include "personnelcost/forms/ufEditPersColObjCalc.h"
#include "personnelcost/forms/ufEditPersColObjFormula.h"
#include "personnelcost/forms/ufEditPersColObjGroup.h"
#include "personnelcost/forms/ufEditPersColObjHeadline.h"
#include "personnelcost/forms/ufEditPersColObjPercent.h"
#include "personnelcost/forms/ufEditPersColObjPersonInfo.h"
#include "personnelcost/forms/ufEditPersColObjRange.h"
#include "personnelcost/forms/ufEditPersGridCell.h"
#include "personnelcost/report/uHalvoniPanel.h"

#include <QtGui/QFont>
#include <QtWidgets/QLineEdit>

std::unique_ptr<TfEditPersColObjBase> CreateColumnEditor(TPersColObject &Column, QWidget *parent)
{
    // The first matching cast wins, and qobject_cast also accepts derived classes, so a kind that
    // derives from another has to be tested before it.
    std::unique_ptr<TfEditPersColObjBase> dlg;
    if (qobject_cast<TPersColObjPlan *>(&Column))
        dlg = std::make_unique<TfEditPersColObjPlan>(Column, parent);
    else if (qobject_cast<TPersColObjRange *>(&Column))
        dlg = std::make_unique<TfEditPersColObjRange>(Column, parent);
    else if (qobject_cast<TPersColObjGroup *>(&Column))
        dlg = std::make_unique<TfEditPersColObjGroup>(Column, parent);
    else if (qobject_cast<TPersColObjPersonInfo *>(&Column))
        dlg = std::make_unique<TfEditPersColObjPersonInfo>(Column, parent);
    else if (qobject_cast<TPersColObjCalc *>(&Column))
        dlg = std::make_unique<TfEditPersColObjCalc>(Column, parent);
    else if (qobject_cast<TPersColObjPercent *>(&Column))
        dlg = std::make_unique<TfEditPersColObjPercent>(Column, parent);
    else if (qobject_cast<TPersColObjFormula *>(&Column))
        dlg = std::make_unique<TfEditPersColObjFormula>(Column, parent);
    else if (qobject_cast<TPersColObjHeadline *>(&Column))
        dlg = std::make_unique<TfEditPersColObjHeadline>(Column, parent);
    if (dlg)
        dlg->Fill();
    return dlg;
}

bool EditColumnInDialog(TPersColObject &Column, const QRect &Header, const QRect &Bounds,
                        TNavigation &Navigation, QWidget *parent,
                        const TConditionEditorHook &ConditionEditor)
{
    std::unique_ptr<TfEditPersColObjBase> dlg = CreateColumnEditor(Column, parent);
    if (!dlg)
        return false;
    // The hook, the possible steps and the position must be set before exec, which returns only
    // when the dialog is closed.
    dlg->ConditionEditor = ConditionEditor;
    dlg->SetNavigation(Navigation);
    dlg->PlaceAt(Header, Bounds);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    // Apply is reached only after acceptance, so a cancelled dialog leaves both the column and the
    // caller's Navigation as they were.
    dlg->Apply();
    Navigation = dlg->NavigationStep();
    return true;
}

bool EditCellInDialog(const QRect &Cell, const QRect &Bounds, QString &Text, const QFont *Font,
                      QWidget *parent)
{
    TfEditPersGridCell dlg(parent);
    dlg.PlaceAt(Cell.topLeft(), Cell.width(), Bounds);
    if (Font)
        dlg.Memo()->setFont(*Font);
    // The whole text is selected so that typing replaces it at once.
    dlg.Memo()->setText(Text);
    dlg.Memo()->selectAll();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Text = dlg.Memo()->text();
    return true;
}

int NeighbourEditableColumn(const THalvoniGrid &Grid, int ACol, int Step)
{
    // Only a single step gives a direction; 0 or both steps combined give -1.
    const int delta = Step == nsPrevious ? -1 : Step == nsNext ? 1 : 0;
    if (delta == 0)
        return -1;
    // From column 3 with nsPrevious this tries 2 and then 1; column 0 is never offered, and
    // columns without an object or not editable are skipped.
    for (int c = ACol + delta; c >= 1 && c < Grid.ColCount(); c += delta)
        if (const TPersColObject *col = Grid.GetColObject(c); col && col->CanEdit())
            return c;
    return -1;
}

int EditColumnsFrom(THalvoniGrid &Grid, int ACol, const TColumnNavigator &Navigator)
{
    const auto neighbour = [&](int c, int step) {
        return Navigator.Neighbour ? Navigator.Neighbour(c, step)
                                   : NeighbourEditableColumn(Grid, c, step);
    };
    int confirmed = 0;
    int col = ACol;
    while (col >= 1 && col < Grid.ColCount()) {
        TPersColObject *object = Grid.GetColObject(col);
        if (!object)
            break;
        // Offers a step only where a neighbour exists, so the dialog cannot lead to a column that
        // is not there.
        TNavigation navigation = (neighbour(col, nsPrevious) >= 0 ? nsPrevious : 0) |
                                 (neighbour(col, nsNext) >= 0 ? nsNext : 0);
        QPoint at = Navigator.HeaderRect ? Navigator.HeaderRect(col).topLeft() : QPoint();
        if (!object->Edit(at, navigation))
            break;
        ++confirmed;
        // Runs before the next neighbour is looked up, so the lookup sees the grid as the callback
        // left it.
        if (Navigator.Edited)
            Navigator.Edited(col);
        if (navigation != nsPrevious && navigation != nsNext)
            break;
        // A result of -1 ends the loop through its own condition.
        col = neighbour(col, navigation);
    }
    return confirmed;
}
