#pragma once

// The voucher print "Belegdruck": the report designer and preview form with the report
// "Beleg.mrd" and the invoice's two datasets (qryBuchungen, the split lines and the base
// dataset of new detail bands; qryKopfsatz, the head; invoicebook/Belegdruck). It always
// opens in print view at page 1; with the designer right the user may switch to the
// designer and save the report.
//
// This header brings in the report engine, whose names clash with the list view's
// (ui/DBListViewPreload.h): a unit that includes it must not include that one, and is kept
// out of the unity batches.

#include "reportengine/forms/uReportPreview.h"

#include <QtCore/QList>

#include <memory>

class TBelegdruckDaten;
class TDatabase;
class TFirmenListItem;

class TfBelegdruck : public TfReportPreview
{
    Q_OBJECT

public:
    // firma: the current company of the look-ups. A relative report file is read from
    // the program's folder; a missing one leaves the report empty.
    TfBelegdruck(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode,
                 int KopfsatzLfdNr, TDatabase &db, const TFirmenListItem *firma);
    ~TfBelegdruck() override;

    // The inherited start, then both datasets for the head, then print view at page 1.
    void FormCreate() override;

    int KopfsatzLfdNr() const { return m_kopfsatzLfdNr; }
    TBelegdruckDaten &Daten() const { return *m_daten; }

private:
    int m_kopfsatzLfdNr;
    std::unique_ptr<TBelegdruckDaten> m_daten;
};

// The voucher print of the invoices (the heads' LfdNr, in list order): one is shown in the
// preview, modally; several are printed one after another without a print dialog (all pages
// each), on the program's printer as one document named after them (BelegdruckTitel): where
// no printer is set up, one PDF file is asked for the whole batch. Each print is named after
// its document, so the file offered is never the last document's. Designer only with the
// right berChef.
void RunBelegdruck(QWidget *owner, TDatabase &db, const TFirmenListItem *firma,
                   const QList<int> &lfdNrs);

// Makes RunBelegdruck the main window's voucher print and gives the report engine the
// program's settings sections (part of InstallLumerantForms).
void InstallBelegdruck();
