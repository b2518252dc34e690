#include "balancepanel/forms/uBalanceDialogs.h"

#include "balancepanel/forms/ufColObjCalc.h"
#include "balancepanel/forms/ufColObjHeadline.h"
#include "balancepanel/forms/ufRowObjAccounts.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "platform/Dialogs.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

using namespace BalanceRowDefs;

std::unique_ptr<TfRowObjHeadline> CreateRowDialog(TRowObject &Row, const QPoint &ScreenPoint,
                                                  QWidget *parent)
{
    switch (Row.PanelType()) {
    case ptFF:
    case ptSpace:
        return nullptr;
    case ptAccount:
    case ptCapital:
    case ptSingleAccount:
    case ptKelboArtikel:
        return std::make_unique<TfRowObjAccounts>(Row, ScreenPoint, parent);
    case ptSum:
        return std::make_unique<TfRowObjSum>(Row, ScreenPoint, parent);
    case ptLoss:
    case ptCapitalLoss:
        return std::make_unique<TfRowObjSaldo>(Row, ScreenPoint, parent);
    case ptColHeader:
        return std::make_unique<TfRowObjCaption>(Row, ScreenPoint, parent);
    case ptManual:
        return std::make_unique<TfRowObjManual>(Row, ScreenPoint, parent);
    case ptCalc:
        return std::make_unique<TfRowObjCalc>(Row, ScreenPoint, parent);
    case ptWZ:
    case ptSingleWZ:
        return std::make_unique<TfRowObjWZ>(Row, ScreenPoint, parent);
    case ptKST:
    case ptSingleKST:
        return std::make_unique<TfRowObjKST>(Row, ScreenPoint, parent);
    case ptPersStat:
        return std::make_unique<TfRowObjPersStat>(Row, ScreenPoint, parent);
    case ptKOA:
    case ptSingleKOA:
        return std::make_unique<TfRowObjKOA>(Row, ScreenPoint, parent);
    default:
        // ptConst, the heading kinds, ptKelboStat, ptKelboKassen
        return std::make_unique<TfRowObjText>(Row, ScreenPoint, parent);
    }
}

int EditRowObject(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
{
    std::unique_ptr<TfRowObjHeadline> dialog = CreateRowDialog(Row, ScreenPoint, parent);
    if (!dialog) {
        Beep();
        return rdNothingToEdit;
    }
    dialog->exec();
    const int result = dialog->ResultCode();
    dialog.reset();
    const TBalanceGrid *grid = Row.Grid();
    if (grid && Row.TheRow() >= 0 && Row.TheRow() < grid->RowCount() &&
        grid->RowHeights(Row.TheRow()) > 0)
        Row.SetFoldedUp(-1);
    return result;
}

std::unique_ptr<QDialog> CreateColumnDialog(TColObject &Column, const QPoint &ScreenPoint,
                                            QWidget *parent)
{
    // the most derived kinds first
    if (auto *c = qobject_cast<TColObjKST *>(&Column))
        return std::make_unique<TfColObjKST>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjWZ *>(&Column))
        return std::make_unique<TfColObjWZ>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjRange *>(&Column)) {
        if (Column.Grid() && Column.Grid()->ReportType == repPWstat)
            return std::make_unique<TfColObjRange_PW>(*c, ScreenPoint, parent);
        return std::make_unique<TfColObjRange>(*c, ScreenPoint, parent);
    }
    if (auto *c = qobject_cast<TColObjPlan *>(&Column))
        return std::make_unique<TfColObjPlan>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjManual *>(&Column))
        return std::make_unique<TfColObjManual>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjCalc *>(&Column))
        return std::make_unique<TfColObjCalcTriv>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjCalc2 *>(&Column))
        return std::make_unique<TfColObjCalc>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjPercent *>(&Column))
        return std::make_unique<TfColObjPercent>(*c, ScreenPoint, parent);
    if (qobject_cast<TColObjHeadline *>(&Column))
        return std::make_unique<TfColObjHeadline>(&Column, ScreenPoint, parent);
    return nullptr;
}

bool EditColumnObject(TColObject &Column, const QPoint &ScreenPoint, QWidget *parent)
{
    std::unique_ptr<QDialog> dialog = CreateColumnDialog(Column, ScreenPoint, parent);
    return dialog && dialog->exec() == QDialog::Accepted;
}

void InstallBalanceDialogs(TBalanceGrid &Grid, QWidget *Parent,
                           std::function<QPoint(int ACol, int ARow)> CellScreenPoint)
{
    QPointer<QWidget> parent(Parent);
    const auto point = [CellScreenPoint](int ACol, int ARow) {
        return CellScreenPoint ? CellScreenPoint(ACol, ARow) : QPoint();
    };
    Grid.RowEditor = [parent, point](TRowObject &RowObject, int ARow) {
        return EditRowObject(RowObject, point(0, ARow), parent.data());
    };
    Grid.ColumnEditor = [parent, point](TColObject &ColObject, int ACol) {
        return EditColumnObject(ColObject, point(ACol, 0), parent.data());
    };
}
