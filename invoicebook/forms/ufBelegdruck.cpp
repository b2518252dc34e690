#include "invoicebook/forms/ufBelegdruck.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/Belegdruck.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "ui/Printer.h"

#include <QtCore/QScopeGuard>
#include <QtPrintSupport/QPrinter>

using namespace Qt::Literals::StringLiterals;

TfBelegdruck::TfBelegdruck(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode,
                           int KopfsatzLfdNr, TDatabase &db, const TFirmenListItem *firma)
    : TfReportPreview(owner, pDefaultFilename, pDesignMode, TDeferFormCreate{}),
      m_kopfsatzLfdNr(KopfsatzLfdNr), m_daten(std::make_unique<TBelegdruckDaten>(db, firma))
{
    setObjectName(u"fBelegdruck"_s);
    setWindowTitle(u"Belegdruck"_s);
    // the lines first: they are the base dataset of new detail bands
    DataSets().Register(&m_daten->qryBuchungen, u"qryBuchungen"_s);
    DataSets().Register(&m_daten->qryKopfsatz, u"qryKopfsatz"_s);
    // Fields of the other dataset ("qryBuchungen.Adresse" in the head) show its first row:
    // the values every line of one invoice shares.
    Report().OnGetForeignDataSetField = [](TQvReportListItem *, TDataSetCacheItem *, TDataSet *ds,
                                           const QString &) {
        if (!ds->Active()) // reading the rows into a band's cache closed it
            ds->Open();
        ds->First();
    };
    FormCreate();
}

TfBelegdruck::~TfBelegdruck()
{
    Report().OnGetForeignDataSetField = nullptr;
}

void TfBelegdruck::FormCreate()
{
    TfReportPreview::FormCreate();
    m_daten->Open(m_kopfsatzLfdNr);
    SetDocumentTitle(BelegdruckTitel(m_daten->Database(), {m_kopfsatzLfdNr}));
    Report().InvalidateCachedData();
    tbPreviewClick(false);
}

void RunBelegdruck(QWidget *owner, TDatabase &db, const TFirmenListItem *firma,
                   const QList<int> &lfdNrs)
{
    const bool designer = HasRight(berChef);
    if (lfdNrs.size() == 1) {
        TfBelegdruck form(owner, u"Beleg.mrd"_s, designer, lfdNrs.first(), db, firma);
        form.exec();
        return;
    }
    // Without a replaced print target the vouchers go to the program's printer as one
    // document, named after them: one job, or one PDF file asked for once where no printer
    // is set up.
    TPrinter &printer = Printer();
    const bool oneDocument = !ReportPrinterTarget() && !printer.Printing();
    if (oneDocument) {
        printer.SetTitle(BelegdruckTitel(db, lfdNrs));
        QPageLayout layout = printer.Device().pageLayout();
        layout.setOrientation(QPageLayout::Portrait);
        layout.setMode(QPageLayout::FullPageMode); // the report places itself on the paper
        printer.Device().setPageLayout(layout);
        try {
            printer.BeginDoc();
        } catch (const EAbort &) {
            return; // the user declined the file
        }
    }
    auto ended = qScopeGuard([&] {
        if (oneDocument)
            printer.Abort();
    });
    bool first = true;
    for (int lfdNr : lfdNrs) {
        TfBelegdruck form(owner, u"Beleg.mrd"_s, designer, lfdNr, db, firma);
        if (oneDocument && !first)
            printer.NewPage();
        first = false;
        form.tbPrintClick(false);
    }
    if (oneDocument) {
        ended.dismiss();
        printer.EndDoc();
    }
}

void InstallBelegdruck()
{
    ReportProgramSection() = LumerantSection();
    ReportClientsSection() = LumerantClientsSection();
    TfMain::BelegdruckDefault() = [](TfMain &main, const QList<int> &lfdNrs) {
        RunBelegdruck(&main, main.Database(), main.CurrentFirma(), lfdNrs);
    };
}
