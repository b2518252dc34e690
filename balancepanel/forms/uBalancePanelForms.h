#pragma once

// TBalanceFormsHost: the balance grids' host of this program for the grids without a window
// of their own (IBalanceGridHost; a window is its own grid's host, TfMainSarvelo, and asks
// this one what belongs to the program). What it answers is chosen when it is made: the
// password of a locked report, and the program's printer with the orientation a report keeps
// and the workbook handed to the desktop's spreadsheet program; it shows the engine's errors
// as messages. InstallBalancePanelForms and InstallBalancePrinting (uBalancePrintForms)
// install it, each keeping what the other switched on.

#include "balancepanel/uBalancePanel.h"

class TBalanceFormsHost : public IBalanceGridHost
{
public:
    // What the host does beyond the defaults.
    struct TServices
    {
        // asks the password of a locked report (ufPasswordDlg)
        bool Password = false;
        // the program's printer and its orientation, the workbook to the spreadsheet program
        bool Printing = false;
    };

    explicit TBalanceFormsHost(TServices Services) : fServices(Services) {}
    const TServices &Services() const { return fServices; }

    bool AskLoadPassword(const QString &Password) override;
    int PrinterOrientation() override;
    void SetPrinterOrientation(int Orientation) override;
    QPagedPaintDevice *Printer() override;
    void OpenWorkbook(TWorkbook &Book, const QString &Name) override;
    void ShowError(const QString &Message) override;

private:
    TServices fServices;
};

// Makes a host with the services of the program's host (when it is one of these) and those
// switched on in Added, and installs it as the program's host (SetBalanceGridHost).
void InstallBalanceFormsHost(TBalanceFormsHost::TServices Added);

// Makes this program's host the host of every grid without one of its own, and lets it ask
// the password of a locked report. A host calls it once at start, after InitBalancePanel.
void InstallBalancePanelForms();
