#pragma once

// Raw printing: a label printer gets one text of printer commands (EPL) as a single raw
// job, past the printer driver's rendering. The job goes through a spooler interface whose
// calls follow the spooler's own order (open the printer, start a document and a page,
// write, end page and document, close); the program's spooler is CUPS, tests install a
// fake. A job counts as printed only when every step succeeded and all bytes were taken.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

class IRawPrintSpooler
{
public:
    virtual ~IRawPrintSpooler();
    // False when there is no such printer.
    virtual bool OpenPrinter(const QString &printerName) = 0;
    virtual bool StartDoc(const QString &docName, const QString &dataType) = 0;
    virtual bool StartPage() = 0;
    // The number of bytes taken.
    virtual qint64 Write(const QByteArray &data) = 0;
    virtual bool EndPage() = 0;
    // False when the spooler refused the finished job.
    virtual bool EndDoc() = 0;
    virtual void ClosePrinter() = 0;
};

// The spooler for CUPS raw jobs ("application/vnd.cups-raw").
std::unique_ptr<IRawPrintSpooler> CreateCupsRawPrintSpooler();

// Where raw jobs go and which printer is current; the forms layer installs the program's
// printer selection, tests a fake spooler. Empty members give CUPS and its default
// destination.
struct TRawPrintHooks
{
    std::function<std::unique_ptr<IRawPrintSpooler>()> CreateSpooler;
    std::function<QString()> CurrentPrinterName;
};
TRawPrintHooks &RawPrintHooks();

// The name of the printer currently selected for printing.
QString GetCurrentPrinterName();
// Sends count bytes of data as one raw job "My Document" to the printer; true when the
// spooler took exactly count bytes and accepted the job. A count beyond the data sends
// the data and gives false. Nothing is shown.
bool RawPrint(const QString &printerName, const QByteArray &data, qint64 count);
// The text as Windows-1252 bytes (one per character) to the current printer. A failure is
// traced as an error and given back to the caller.
bool RawPrintToCurrentPrinter(const QString &data);
