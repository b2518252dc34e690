#include "invoicebook/forms/ufBelegdruck.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/Belegdruck.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Guard.h"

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
    for (int lfdNr : lfdNrs) {
        TfBelegdruck form(owner, u"Beleg.mrd"_s, designer, lfdNr, db, firma);
        form.tbPrintClick(false);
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
