#include "balancepanel/forms/uBalancePrintForms.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelExport.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "platform/Guard.h"
#include "platform/Workbook.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

using namespace Qt::Literals::StringLiterals;

void InstallBalancePrinting()
{
    SetBalancePrinterHook([]() -> QPagedPaintDevice * { return &Printer().Device(); });
    // the workbook goes the way of every other one: the user's hand-over folder, or where the
    // user says when no program opens it
    SetBalanceWorkbookOpener([](TWorkbook &Book) { ShowWorkbook(Book, u"Report"_s); });
}

namespace {

// The printable area of the program's printer in mm, placed on its paper.
QRectF PrintableMM()
{
    const QRectF area = Printer().Device().pageRect(QPrinter::Millimeter);
    return area.isEmpty() ? QRectF(0, 0, 210, 297) : area;
}

QSize MMToPixels(const QSizeF &mm, double dpi)
{
    return QSize(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi));
}

} // namespace

TPrintPreviewSource BalancePreviewSource(TBalanceGrid &Grid)
{
    TPrintPreviewSource source;
    source.PaperMM = [] { return Printer().Device().paperRect(QPrinter::Millimeter).size(); };
    source.Counts = [&Grid](int Strip) {
        // the layout at the screen's resolution, as the pages are drawn at zoom 1
        const int dpi = Grid.PixelsPerInch();
        const TBalancePrintLayout layout =
            BalancePrintLayoutFor(Grid, MMToPixels(PrintableMM().size(), dpi), dpi, dpi);
        return std::make_pair(int(layout.Ranges.size()), layout.PageCount(Strip));
    };
    source.Draw = [&Grid](QPainter &Canvas, double Zoom, int Strip, int Page, QSize) {
        const double dpi = Canvas.device() ? Canvas.device()->logicalDpiX() : 96;
        const QRectF area = PrintableMM();
        const QSize size = MMToPixels(area.size(), dpi * Zoom);
        const QPoint offset(qRound(area.left() / 25.4 * dpi * Zoom),
                            qRound(area.top() / 25.4 * dpi * Zoom));
        int range = Strip;
        int page = Page;
        // a paint event lets nothing through: a failing page shows its message
        RunGuarded(nullptr, u"Druckvorschau"_s,
                   [&] { Grid.Print(&Canvas, range, page, Zoom, offset, size); });
    };
    source.Print = [&Grid](int Strip, int Page) {
        int range = Strip;
        int page = Page;
        Grid.Print(nullptr, range, page, 1.0, QPoint(), QSize());
    };
    return source;
}

void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent)
{
    TfPrintPreview preview(Parent, BalancePreviewSource(Grid));
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}
