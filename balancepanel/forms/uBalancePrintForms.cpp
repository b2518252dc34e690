#include "balancepanel/forms/uBalancePrintForms.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelExport.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "platform/Workbook.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>

using namespace Qt::Literals::StringLiterals;

void InstallBalancePrinting()
{
    SetBalancePrinterHook([]() -> QPagedPaintDevice * { return &Printer().Device(); });
    SetBalanceWorkbookOpener([](TWorkbook &Book) {
        const QString dir =
            QStandardPaths::writableLocation(QStandardPaths::TempLocation) + u"/sarvelo"_s;
        QDir().mkpath(dir);
        const QString file = dir + u"/Report.xlsx"_s;
        Book.SaveAs(file);
        THojaCalc shown(file, true);
    });
}

void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent)
{
    QPrintPreviewDialog preview(&Printer().Device(), Parent);
    preview.setWindowTitle(u"Druckvorschau"_s);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&Grid](QPrinter *printer) {
                         int range = -1;
                         int page = -1;
                         PrintBalanceOnDevice(Grid, *printer, range, page);
                     });
    preview.exec();
}
