#include "balancepanel/forms/uBalancePanelForms.h"

#include "balancepanel/forms/ufPasswordDlg.h"
#include "platform/Dialogs.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtPrintSupport/QPrinter>

bool TBalanceFormsHost::AskLoadPassword(const QString &Password)
{
    return fServices.Password ? ::AskLoadPassword(Password)
                              : IBalanceGridHost::AskLoadPassword(Password);
}

int TBalanceFormsHost::PrinterOrientation()
{
    if (!fServices.Printing)
        return IBalanceGridHost::PrinterOrientation();
    return GetPrinterOrientation() == QPageLayout::Landscape ? 1 : 0;
}

void TBalanceFormsHost::SetPrinterOrientation(int Orientation)
{
    // a report keeps the orientation the program's printer had when it was saved and gives
    // it back to the printer when it is opened
    if (fServices.Printing)
        ::Printer().SetLandscape(Orientation == 1);
}

QPagedPaintDevice *TBalanceFormsHost::Printer()
{
    if (!fServices.Printing)
        return IBalanceGridHost::Printer();
    // the way of every print: the printer, or a PDF file where none is set up (declined:
    // nothing is printed)
    return ::Printer().ChooseOutput() ? &::Printer().Device() : nullptr;
}

void TBalanceFormsHost::OpenWorkbook(TWorkbook &Book, const QString &Name)
{
    // the workbook goes the way of every other one: the user's hand-over folder, or where the
    // user says when no program opens it
    if (fServices.Printing)
        ShowWorkbook(Book, Name);
}

void TBalanceFormsHost::ShowError(const QString &Message)
{
    MessageDlg(Message, mtError, mbOK);
}

void InstallBalanceFormsHost(TBalanceFormsHost::TServices Added)
{
    TBalanceFormsHost::TServices services = Added;
    if (const auto installed = std::dynamic_pointer_cast<TBalanceFormsHost>(BalanceGridHost())) {
        services.Password = services.Password || installed->Services().Password;
        services.Printing = services.Printing || installed->Services().Printing;
    }
    SetBalanceGridHost(std::make_shared<TBalanceFormsHost>(services));
}

void InstallBalancePanelForms()
{
    InstallBalanceFormsHost({.Password = true});
}
