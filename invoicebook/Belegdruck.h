#pragma once

// The data of the voucher print: the invoice's head (qryKopfsatz) and its split lines
// (qryBuchungen) with the values the voucher layout prints beside the stored columns
// (account name and address, cost-object names, contra-account text, the payment term's
// discounts and due dates, the exchange rate, company and user; the currency all amounts of
// a line are in, Rechnungswaehrung, which the voucher's amount headings name; the due date
// it prints, Faelligkeit: the stored one, the payment term's only where none is stored) and
// the texts of the stored codes (accounts, dates, period, voucher kind:
// BuchungsschluesselText; the rate: KursFromInt, both InvoiceTable.h).
//
// Both datasets are filled in memory from one query each; the detail bands of "Beleg.mrd"
// name them. Look-ups go to the current company's lists (uSharedFunc, CompanyLists());
// a failing look-up gives its fallback text and never stops the print.

#include "platform/DataSet.h"

#include <QtCore/QString>

class TDatabase;
class TFirmenListItem;

// The calculated columns of qryBuchungen, in their order behind the stored ones.
const QStringList &BelegdruckCalcFields();

// The name of the document the voucher print makes of the invoices (the heads' LfdNr, in
// list order), after their voucher numbers: "Beleg 310004", "Belege 310004 bis 310010";
// "Belegdruck" where none is found. It names the print job and the PDF file offered.
QString BelegdruckTitel(TDatabase &db, const QList<int> &lfdNrs);

class TBelegdruckDaten
{
public:
    // firma: the current company (nullptr: none, every look-up fails).
    TBelegdruckDaten(TDatabase &db, const TFirmenListItem *firma);
    ~TBelegdruckDaten();
    TBelegdruckDaten(const TBelegdruckDaten &) = delete;
    TBelegdruckDaten &operator=(const TBelegdruckDaten &) = delete;

    TMemDataSet qryKopfsatz;
    TMemDataSet qryBuchungen;

    // Reads the head LfdNr and its lines; both datasets are open afterwards (empty when
    // there is no such invoice). A database error passes to the caller.
    void Open(int kopfsatzLfdNr);
    void Close();
    TDatabase &Database() const { return m_db; }

    // The user printed in the foot; empty: "---".
    QString Benutzername;
    // The add-on cost accountings (the program's settings at creation).
    bool UlxIntegration = false;
    bool ObnIntegration = false;

private:
    TDatabase &m_db;
    const TFirmenListItem *m_firma;
};
