#pragma once

// The invoices of the demo client: a few hundred heads per company of every status, voucher
// kind and currency the company holds, each with its split lines, some with remarks, and the
// accounting's open items of the transferred ones, so that every column and sum of the
// invoice book's lists shows something real. Accounts, contra accounts, cost centres, payment
// terms, assignment texts and exchange rates are those of the master data; every invoice is
// stored as the invoice editor saves it, so that opening and saving one changes nothing, each
// line as the line editor leaves it on its contra account (the account's tax key, fixed cost
// centre and quantity unit; a cost centre where the account asks for one; an account that
// can be booked at its date), due as its payment term says: every record passes the
// program's checks (tests/invoicebook/DemoClientChecksTest.cpp).

#include "fixtures/SuiteDatabase.h"
#include "invoicebook/uLumerantFilterImport.h"

#include <QtCore/QDate>

class TDatabase;

namespace DemoClient {

// The demo's own master data on the suite's seed: valid tax keys and payment terms for
// every company (the seed's damaged keys are for the tests), output-tax keys 6 and 7
// (Umsatzsteuer 19 % and 7 %) that the revenue accounts and customers propose, two branches
// of company 1 (which captures branches), exchange rates from 2020 on, a sundry creditor
// "Diverse Kreditoren" of company 1, no open items but those of the demo's invoices. The
// cost objects of every company's financial accounting (the designations of kind 9, keyed by
// number and record kind: 20001 is cost centre 2000) are the bookable ones of its cost
// accounting; an account's fixed cost centre and a personal account's fixed contra account
// name one the company has (Brenner's premises costs 4200 go to its administration 10001).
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
// over its expense accounts (a cost centre where the account asks for one) at 19 or 7 %,
// heads matching their lines, due as their payment term says.
QList<TImportFilterRec> DemoImportRecords(const SuiteDb::TSuiteDatabase &builder,
                                          const QDate &today);

} // namespace DemoClient
