#pragma once

// The invoices of the demo client: a few hundred heads per company of every status, voucher
// kind and currency the company holds, each with its split lines, some with remarks, and the
// accounting's open items of the transferred ones, so that every column and sum of the
// invoice book's lists shows something real. Accounts, contra accounts, cost centres, payment
// terms, assignment texts and exchange rates are those of the master data; every invoice is
// stored as the invoice editor saves it, so that opening and saving one changes nothing.

#include "fixtures/SuiteDatabase.h"
#include "invoicebook/uLumerantFilterImport.h"

#include <QtCore/QDate>

class TDatabase;

namespace DemoClient {

// The demo's own master data on the suite's seed: valid tax keys and payment terms for
// every company (the seed's damaged keys are for the tests), two branches of company 1
// (which captures branches), exchange rates from 2020 on, a sundry creditor "Diverse
// Kreditoren" of company 1, no open items but those of the demo's invoices.
void MakeDemoMasterData(SuiteDb::TSuiteDatabase &builder);

// How many invoice heads each company gets.
struct TDemoInvoiceCounts
{
    int Firma = 1;
    int Count = 0;
};

// The demo's counts: 320, 160 and 100 heads in companies 1, 2 and 3.
QList<TDemoInvoiceCounts> DemoInvoiceCounts();

// Replaces the fixture's invoices, remarks and one-time addresses in the database that was
// built from builder (kind chooses the table names) by the demo's, with their split lines,
// reversals and open items; the booking templates stay, running numbers continue after
// theirs. One transaction. The same builder always gives the same rows.
void AddDemoInvoices(TDatabase &db, TDatasourceType kind, const SuiteDb::TSuiteDatabase &builder,
                     const QList<TDemoInvoiceCounts> &counts);
// The same rows put into the builder's tables, so that a database built from it holds the
// demo's invoices (and a test may copy an earlier build of the same builder).
void MakeDemoInvoices(SuiteDb::TSuiteDatabase &builder, const QList<TDemoInvoiceCounts> &counts);

// The records the demo's filter library serves: a handful of new incoming invoices of
// company 1 from this month, each from one of its creditors, with one to three split lines
// over its expense accounts and cost centres at 19 or 7 %, heads matching their lines.
QList<TImportFilterRec> DemoImportRecords(const SuiteDb::TSuiteDatabase &builder,
                                          const QDate &today);

} // namespace DemoClient
