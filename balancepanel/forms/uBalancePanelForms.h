#pragma once

// TBalanceFormsHost: the balance grid's host in this program (IBalanceGridHost). For every
// grid it asks the password of a locked report (once InstallBalancePanelForms ran) and hands
// the report's orientation to the program's printer and prints on it (once
// InstallBalancePrinting ran); a window's grid gets a host of its own that adds the window's
// editors: the in-place cell editor (InstallCellEditor, ufEditCell) and the row and column
// dialogs (InstallBalanceDialogs, uBalanceDialogs).

#include "balancepanel/uBalancePanel.h"

#include <functional>
#include <memory>
#include <optional>

class TBalanceFormsHost : public IBalanceGridHost
{
public:
    // The window's editors (empty: the default answer).
    std::function<bool(const TBalanceGrid::TCellEditRequest &Request, QString &Text)> CellEditor;
    std::function<int(TRowObject &RowObject, int ARow)> RowEditor;
    std::function<bool(TColObject &ColObject, int ACol)> ColumnEditor;
    std::function<int(TRowObject &Row, const QPoint &ScreenPoint)> RowDialog;

    bool EditCellText(const TBalanceGrid::TCellEditRequest &Request, QString &Text) override;
    std::optional<int> EditRow(TRowObject &RowObject, int ARow) override;
    std::optional<bool> EditColumn(TColObject &ColObject, int ACol) override;
    int RowEditDialog(TRowObject &Row, const QPoint &ScreenPoint) override;
    bool AskLoadPassword(const QString &Password) override;
    int PrinterOrientation() override;
    void SetPrinterOrientation(int Orientation) override;
    QPagedPaintDevice *Printer() override;
};

// The grid's own host of this program, installed on the first call (a host of another kind is
// replaced).
TBalanceFormsHost &BalanceFormsHost(TBalanceGrid &Grid);

// Makes this program's host the host of every grid without one of its own, and lets it ask
// the password of a locked report. A host calls it once at start, after InitBalancePanel.
void InstallBalancePanelForms();

// Lets the hosts print on the program's printer and keep its orientation with a report
// (InstallBalancePrinting).
void EnableBalanceFormsPrinting();
