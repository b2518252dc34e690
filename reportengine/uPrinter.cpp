/*
 * Sends a block of bytes to a printer as one raw job. RawPrint walks a spooler through its fixed
 * order of calls and undoes started steps when one of them raises; the spooler comes from the
 * installed hook or else is the CUPS one. RawPrintToCurrentPrinter adds the choice of printer, the
 * conversion to bytes and the error trace. The hooks are one shared object looked up at each call,
 * so a newly installed hook counts from the next job on.
 */
#include "reportengine/uPrinter.h"

#include "foundation/uTrace.h"
#include "platform/Codepages.h"

#include <cups/cups.h>

using namespace Qt::Literals::StringLiterals;

IRawPrintSpooler::~IRawPrintSpooler() = default;

namespace uPrinterDetail {

// The job is created in StartDoc, its document opened in StartPage and closed in EndDoc. Printer
// name and title are kept as UTF-8 members because later calls pass them to CUPS again.
class CupsRawPrintSpooler : public IRawPrintSpooler
{
public:
    ~CupsRawPrintSpooler() override
    {
        // A job that was created but never reached EndDoc is cancelled, so an aborted run does not
        // leave it open.
        if (m_job > 0 && !m_finished)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, m_printer.constData(), m_job, 0);
        if (m_dest)
            cupsFreeDests(1, m_dest);
    }

    bool OpenPrinter(const QString &printerName) override
    {
        m_printer = printerName.toUtf8();
        m_dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, m_printer.constData(), nullptr);
        return m_dest != nullptr;
    }

    // The data type is ignored here; StartPage names the raw format when it opens the document.
    bool StartDoc(const QString &docName, const QString &) override
    {
        m_title = docName.toUtf8();
        m_job = cupsCreateJob(CUPS_HTTP_DEFAULT, m_printer.constData(), m_title.constData(), 0,
                              nullptr);
        return m_job > 0;
    }

    // The final 1 marks this as the last document of the job, so one job carries one page call.
    bool StartPage() override
    {
        return cupsStartDocument(CUPS_HTTP_DEFAULT, m_printer.constData(), m_job,
                                 m_title.constData(), CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    }

    // All or nothing: the result is the full size or 0, never a part. Empty data gives 0 without
    // asking CUPS, which RawPrint still counts as success for a count of 0.
    qint64 Write(const QByteArray &data) override
    {
        if (data.isEmpty())
            return 0;
        return cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) ==
                       HTTP_STATUS_CONTINUE
                   ? data.size()
                   : 0;
    }

    bool EndPage() override { return true; }

    bool EndDoc() override
    {
        // Set before the call, so the destructor leaves the job alone whatever the finish reports.
        m_finished = true;
        return cupsFinishDocument(CUPS_HTTP_DEFAULT, m_printer.constData()) == IPP_STATUS_OK;
    }

    // The destination is released in the destructor instead.
    void ClosePrinter() override {}

private:
    QByteArray m_printer;
    QByteArray m_title;
    cups_dest_t *m_dest = nullptr;
    int m_job = 0;
    bool m_finished = false;
};

} // namespace uPrinterDetail

std::unique_ptr<IRawPrintSpooler> CreateCupsRawPrintSpooler()
{
    return std::make_unique<uPrinterDetail::CupsRawPrintSpooler>();
}

TRawPrintHooks &RawPrintHooks()
{
    static TRawPrintHooks hooks;
    return hooks;
}

QString GetCurrentPrinterName()
{
    if (RawPrintHooks().CurrentPrinterName)
        return RawPrintHooks().CurrentPrinterName();
    // A null name asks CUPS for the default destination; its name is copied before the record is
    // freed.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return QString();
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

bool RawPrint(const QString &printerName, const QByteArray &data, qint64 count)
{
    std::unique_ptr<IRawPrintSpooler> spooler = RawPrintHooks().CreateSpooler
                                                    ? RawPrintHooks().CreateSpooler()
                                                    : CreateCupsRawPrintSpooler();
    if (!spooler || !spooler->OpenPrinter(printerName))
        return false;
    // The clean-up steps run also when a step raises; the first exception goes on.
    const auto quietly = [](const auto &step) {
        try {
            step();
        } catch (...) {
        }
    };
    // These flags tell the handler below which steps are still open when a call raises.
    bool docStarted = false;
    bool pageStarted = false;
    try {
        if (!spooler->StartDoc(u"My Document"_s, u"RAW"_s)) {
            spooler->ClosePrinter();
            return false;
        }
        docStarted = true;
        bool written = false;
        if (spooler->StartPage()) {
            pageStarted = true;
            // With 10 bytes of data and a count of 12, 10 bytes are sent and 10 == 12 fails. A
            // negative count sends nothing and fails as well.
            written = spooler->Write(data.left(std::max<qint64>(0, count))) == count;
            // Cleared before EndPage runs, so that the handler does not call it a second time if
            // it raises; docStarted is treated the same way.
            pageStarted = false;
            written = spooler->EndPage() && written;
        }
        docStarted = false;
        // The document is ended even when the page could not be started or written; the result is
        // then false through written.
        const bool accepted = spooler->EndDoc();
        spooler->ClosePrinter();
        return accepted && written;
    } catch (...) {
        if (pageStarted)
            quietly([&] { spooler->EndPage(); });
        if (docStarted)
            quietly([&] { spooler->EndDoc(); });
        quietly([&] { spooler->ClosePrinter(); });
        throw;
    }
}

bool RawPrintToCurrentPrinter(const QString &data)
{
    const QString printer = GetCurrentPrinterName();
    const QByteArray bytes = Cp1252::fromUnicode(data, '?');
    if (RawPrint(printer, bytes, bytes.size()))
        return true;
    TraceMsg(tkError, 0,
             u"RawPrintToCurrentPrinter(): Der Druckauftrag an den Drucker \"%1\" ist "
             u"fehlgeschlagen (%2 Bytes)."_s.arg(printer)
                 .arg(bytes.size()));
    return false;
}
