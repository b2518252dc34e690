#include "balancepanel/forms/uBalancePanelForms.h"

#include "balancepanel/forms/ufPasswordDlg.h"
#include "ui/Printer.h"

#include <QtPrintSupport/QPrinter>

namespace {

bool gAsksPassword = false;
bool gPrinting = false;

void installProgramHost()
{
    SetBalanceGridHost(std::make_shared<TBalanceFormsHost>());
}

} // namespace

bool TBalanceFormsHost::EditCellText(const TBalanceGrid::TCellEditRequest &Request, QString &Text)
{
    return CellEditor ? CellEditor(Request, Text) : IBalanceGridHost::EditCellText(Request, Text);
}

std::optional<int> TBalanceFormsHost::EditRow(TRowObject &RowObject, int ARow)
{
    if (!RowEditor)
        return IBalanceGridHost::EditRow(RowObject, ARow);
    return RowEditor(RowObject, ARow);
}

std::optional<bool> TBalanceFormsHost::EditColumn(TColObject &ColObject, int ACol)
{
    if (!ColumnEditor)
        return IBalanceGridHost::EditColumn(ColObject, ACol);
    return ColumnEditor(ColObject, ACol);
}

int TBalanceFormsHost::RowEditDialog(TRowObject &Row, const QPoint &ScreenPoint)
{
    return RowDialog ? RowDialog(Row, ScreenPoint)
                     : IBalanceGridHost::RowEditDialog(Row, ScreenPoint);
}

bool TBalanceFormsHost::AskLoadPassword(const QString &Password)
{
    return gAsksPassword ? ::AskLoadPassword(Password)
                         : IBalanceGridHost::AskLoadPassword(Password);
}

int TBalanceFormsHost::PrinterOrientation()
{
    if (!gPrinting)
        return IBalanceGridHost::PrinterOrientation();
    return GetPrinterOrientation() == QPageLayout::Landscape ? 1 : 0;
}

void TBalanceFormsHost::SetPrinterOrientation(int Orientation)
{
    // a report keeps the orientation the program's printer had when it was saved and gives
    // it back to the printer when it is opened
    if (gPrinting)
        ::Printer().SetLandscape(Orientation == 1);
}

QPagedPaintDevice *TBalanceFormsHost::Printer()
{
    return gPrinting ? &::Printer().Device() : IBalanceGridHost::Printer();
}

TBalanceFormsHost &BalanceFormsHost(TBalanceGrid &Grid)
{
    if (auto own = std::dynamic_pointer_cast<TBalanceFormsHost>(Grid.OwnHost()))
        return *own;
    auto host = std::make_shared<TBalanceFormsHost>();
    Grid.SetHost(host);
    return *host;
}

void InstallBalancePanelForms()
{
    gAsksPassword = true;
    installProgramHost();
}

void EnableBalanceFormsPrinting()
{
    gPrinting = true;
    installProgramHost();
}
