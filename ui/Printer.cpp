/*
 * Runs one print document at a time on a QPrinter. BeginDoc lets ChooseOutput settle the target,
 * opens a painter on the device and starts at page 1; callers then paint on Canvas, move on with
 * NewPage and finish with EndDoc or Abort. The open painter is what marks a document as begun:
 * without it EndDoc, Abort and NewPage do nothing, and with it a second BeginDoc throws. Printer()
 * creates the shared instance on first use and keeps it in the run state.
 */
#include "ui/Printer.h"

#include "foundation/uRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/RunState.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

using namespace Qt::Literals::StringLiterals;

struct TPrinter::Private
{
    QPrinter printer{QPrinter::HighResolution};
    // Set exactly while a document is open. It is declared after the printer so that it is
    // destroyed first, as a painter must not outlive its device.
    std::unique_ptr<QPainter> painter;
    int page = 0;
    // the PDF file offered for one document where no printer is set up: the next document
    // asks again
    QString offeredFile;
};

TPrinter::TPrinter() : d(std::make_unique<Private>()) {}

TPrinter::~TPrinter()
{
    if (d->painter)
        Abort();
}

QPrinter &TPrinter::Device() const
{
    return d->printer;
}

QString TPrinter::PrinterName() const
{
    return d->printer.outputFormat() == QPrinter::PdfFormat ? u"PDF"_s : d->printer.printerName();
}

QString TPrinter::Title() const
{
    return d->printer.docName();
}

void TPrinter::SetTitle(const QString &title)
{
    d->printer.setDocName(title);
}

bool TPrinter::Landscape() const
{
    return d->printer.pageLayout().orientation() == QPageLayout::Landscape;
}

void TPrinter::SetLandscape(bool landscape)
{
    d->printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Tries three outputs in turn: a PDF file set on the device by other code, a system printer, then
// a PDF file asked for here. Comparing with offeredFile tells the first from the last, as both
// look the same on the device.
bool TPrinter::ChooseOutput()
{
    QPrinter &printer = d->printer;
    const QString file = printer.outputFileName();
    // a file the user chose for the printer (its set-up, a test) stays the output
    if (printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty() && file != d->offeredFile)
        return true;
    // the file offered for the last document is not this one's
    if (!d->offeredFile.isEmpty()) {
        // Cleared before asking, so that a declined prompt cannot leave the last document's file
        // as the output.
        printer.setOutputFileName(QString());
        d->offeredFile.clear();
    }
    IPrinterSelection &selection = PrinterSelection();
    const QStringList printers = selection.Printers();
    if (!printers.isEmpty()) {
        if (printer.outputFormat() != QPrinter::NativeFormat)
            printer.setOutputFormat(QPrinter::NativeFormat);
        // the printer the user chose for the program
        const QString chosen = printers.value(selection.PrinterIndex());
        // An index outside the list yields an empty name, and the device then keeps the printer it
        // has.
        if (!chosen.isEmpty())
            printer.setPrinterName(chosen);
        return true;
    }
    // no printer: a PDF file, for this document
    TFileDialogRequest request;
    request.title = u"Es ist kein Drucker eingerichtet \u2013 In PDF-Datei drucken"_s;
    request.filter = u"PDF-Dateien (*.pdf)|*.pdf"_s;
    request.defaultExt = u"pdf"_s;
    request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // the document's title names the file, without the characters a file name cannot hold
    QString title = printer.docName().trimmed();
    // A title "Liste 3/4" is offered as "Liste 3_4.pdf", an empty one as "Druck.pdf".
    for (QChar &c : title)
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    request.fileName = (title.isEmpty() ? u"Druck"_s : title) + u".pdf"_s;
    const QString chosen = PromptSaveFileName(request);
    if (chosen.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(chosen);
    d->offeredFile = chosen;
    return true;
}

void TPrinter::BeginDoc()
{
    if (d->painter)
        throw EInOutError(u"Auf dem Drucker läuft schon ein Druck."_s);
    if (!ChooseOutput())
        throw EAbort(u"Drucken abgebrochen"_s);
    // Held locally until begin() succeeds, so a failed start leaves Printing() false and the page
    // number at 0.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&d->printer)) {
        const QString file = d->printer.outputFileName();
        if (d->printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty())
            throw EInOutError(u"Die Datei \"%1\" kann nicht geschrieben werden."_s.arg(
                QDir::toNativeSeparators(file)));
        // An empty name, or PDF output without a file, means there is no real printer the message
        // could name.
        const QString name = PrinterName();
        throw EInOutError(name.isEmpty() || name == u"PDF"_s
                              ? u"Es ist kein Drucker eingerichtet."_s
                              : u"Der Drucker \"%1\" kann nicht drucken."_s.arg(name));
    }
    d->painter = std::move(painter);
    d->page = 1;
}

void TPrinter::EndDoc()
{
    if (!d->painter)
        return;
    const bool ok = d->painter->end();
    // The state is cleared before the result is judged, so even after a failure the next BeginDoc
    // can start.
    d->painter.reset();
    d->page = 0;
    if (!ok)
        throw EInOutError(u"Der Druck konnte nicht abgeschlossen werden."_s);
}

void TPrinter::Abort()
{
    if (!d->painter)
        return;
    d->printer.abort();
    // Ending comes before the removal below, because it is the step that finishes the file.
    d->painter->end();
    d->painter.reset();
    d->page = 0;
    // Qt's PDF engine cannot abort and finishes the file on end: an aborted file job
    // leaves no file that looks complete
    const QString file = d->printer.outputFileName();
    if (!file.isEmpty())
        QFile::remove(file);
}

void TPrinter::NewPage()
{
    if (!d->painter)
        return;
    // On failure the page number stays as it was and the document remains open until EndDoc or
    // Abort.
    if (!d->printer.newPage())
        throw EInOutError(u"Der Drucker kann keine neue Seite beginnen."_s);
    ++d->page;
}

bool TPrinter::Printing() const
{
    return d->painter != nullptr;
}

QPainter *TPrinter::Canvas() const
{
    // The painter still belongs to the printer object; the pointer is valid only until EndDoc or
    // Abort.
    return d->painter.get();
}

int TPrinter::PageNumber() const
{
    return d->page;
}

int TPrinter::PageWidth() const
{
    // The paint rectangle leaves out the margins: A4 with 10 mm on each side at 600 dpi is 190 /
    // 25.4 * 600, about 4488 pixels wide.
    return d->printer.pageLayout().paintRectPixels(d->printer.resolution()).width();
}

int TPrinter::PageHeight() const
{
    return d->printer.pageLayout().paintRectPixels(d->printer.resolution()).height();
}

int TPrinter::ResolutionX() const
{
    return d->printer.logicalDpiX();
}

int TPrinter::ResolutionY() const
{
    return d->printer.logicalDpiY();
}

namespace {

struct TPrinterState
{
    std::unique_ptr<TPrinter> printer;
};

} // namespace

QPageLayout::Orientation GetPrinterOrientation()
{
    // Asking may create the printer first, so an exception from that step also ends in the
    // portrait answer.
    try {
        return Printer().Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait;
    } catch (...) {
        return QPageLayout::Portrait;
    }
}

bool PrinterIsPrinting()
{
    try {
        return Printer().Printing();
    } catch (...) {
        return false;
    }
}

TPrinter &Printer()
{
    // A reference to the slot in the run state, so that the new printer is stored there and later
    // calls find it.
    std::unique_ptr<TPrinter> &p = RunState<TPrinterState>().printer;
    if (!p)
        p = std::make_unique<TPrinter>();
    return *p;
}
