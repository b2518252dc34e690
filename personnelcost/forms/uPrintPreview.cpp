/*
 * Connects the general preview dialog to a report grid through a set of callbacks, then runs that
 * dialog modally.
 */
#include "personnelcost/forms/uPrintPreview.h"

#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPrint.h"
#include "platform/Guard.h"

#include <QtGui/QPainter>

using namespace Qt::Literals::StringLiterals;

// The callbacks hold the grid by reference, so it must outlive the source. Paper and layout are
// read anew at each call, so a changed PrinterPaperMM counts from the next one.
TPrintPreviewSource HalvoniPreviewSource(THalvoniGrid &Grid)
{
    TPrintPreviewSource source;
    source.PaperMM = [&Grid] { return Grid.PrinterPaperMM; };
    source.Counts = [&Grid](int) {
        const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(Grid, Grid.PrinterPaperMM);
        return std::make_pair(layout.StripCount(), layout.PageCount());
    };
    source.Draw = [&Grid](QPainter &Canvas, double Zoom, int Strip, int Page, QSize) {
        THalvoniPrintTarget target;
        target.Canvas = &Canvas;
        // A painter without a device has no resolution to ask for; the grid's own then serves.
        target.Dpi = Canvas.device() ? Canvas.device()->logicalDpiX() : Grid.PixelsPerInch();
        target.PaperMM = Grid.PrinterPaperMM;
        target.Scale = Zoom;
        // a paint event lets nothing through: a failing page shows its message
        RunGuarded(nullptr, u"Druckvorschau"_s,
                   [&] { PrintHalvoniGrid(Grid, target, Strip, Page); });
    };
    source.PrinterSetup = [&Grid] { HalvoniPrinterSetup(Grid); };
    source.Print = [&Grid](int Strip, int Page) { PrintHalvoniReport(Grid, Strip, Page); };
    return source;
}

void ShowHalvoniPrintPreview(QWidget *Parent, THalvoniGrid &Grid)
{
    // Comes before the preview is built, because its callbacks read the grid's page data.
    TakeHalvoniPrinterPage(Grid);
    TfPrintPreview preview(Parent, 0, HalvoniPreviewSource(Grid));
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}
