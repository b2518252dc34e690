#pragma once

// The main window's list of the accounting's open items that belong to the company's
// assignment texts: its query, one SQL text per group of data-source kinds, and what each
// row carries and shows. The list only reads.
//
// The query's result columns, in this order: 0 assignment text, 1 voucher number,
// 2 account, 3 short address, 4 voucher kind, 5 voucher date, 6 opening date, 7 amount,
// 8 foreign amount, 9 currency, 10 tax percentage, 11 booking text (the external voucher
// number), 12 net due date, 13 first discount date, 14 first discount amount, 15
// sub-voucher number, 16 sub-item number, 17 lock flag, 18 lock from, 19 lock until.
//
// Main thread only.

#include "foundation/uSQL.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "platform/Database.h"
#include "platform/DateTime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TDataSet;
class TField;

enum TOpenItemColumn : int {
    opZuordnung = 0,
    opBelegNr = 1,
    opKonto = 2,
    opKurzanschrift = 3,
    opBS = 4,
    opBelegDat = 5,
    opEroeffnungsDat = 6,
    opBetrag = 7,
    opBetragFW = 8,
    opWaehrung = 9,
    opUStProz = 10,
    opBuchungstext = 11,
    opNettoDat = 12,
    opSkonto1Dat = 13,
    opSkonto1Betrag = 14,
    opUnterBelegNr = 15,
    opUnterOPNr = 16,
    opSperre = 17,
    opSperreVon = 18,
    opSperreBis = 19,
    opColumnCount = 20
};

// What one load of the list asks for.
struct TOpenItemsFilter
{
    int Firma = 0;
    int Satzart = 0; // 10 for a company whose home currency is EUR, else 0
    int Kinds = 0;   // the kind buttons (TBelegartFilter of InvoiceList.h)
    // The assignment texts of the company; Zuordnung the one chosen, empty for all.
    QStringList Zuordnungen;
    QString Zuordnung;
};

// The list's headings by result column. The SQL texts alias their columns as each dialect
// allows ("Betrag [FW]" where quoted names are possible, "BetragFW" where not, the column's
// own name in others): the list shows these headings whatever the engine names them.
const QStringList &OpenItemHeadings();

// The list's query: the result columns carry OpenItemHeadings as their display labels.
class TOpenItemsQuery : public TQuery
{
public:
    using TQuery::TQuery;

protected:
    bool InternalOpen() override;
};

// The SQL lines for the data-source kind; every value is a bound parameter (:Firma,
// :Satzart, :Zuordnung or :Zuordnung1 … :ZuordnungN). Empty for the kinds no text is kept
// for (4, 7, 8, 11, 15, 17) and when the company has no assignment texts.
QStringList OpenItemsSQL(TDatasourceType kind, const TOpenItemsFilter &filter);
// Sets the query to that text and binds the parameters; false (and the query untouched)
// when there is no text.
bool SetOpenItemsQuery(TQuery &query, TDatasourceType kind, const TOpenItemsFilter &filter);

// A date of the list: a date field as it is, a number as an integer date (yyyymmdd);
// anything unreadable, and no date, as 0.
TDateTime OpenItemDate(const TField &field);
// Locked when today lies within the lock dates, both days included; without an end date
// nothing is locked, without a start date the lock runs from any day up to its end.
bool OpenItemLocked(TDateTime sperreVon, TDateTime sperreBis, TDateTime today);

// The row's item: company, account, voucher and sub numbers, amounts, texts and the lock.
TOPListItem OpenItemOf(const TDataSet &row, int firma, TDateTime today);

// The text a result column shows, when it differs from the value's own: the account with
// its kind digit, dates, amounts "%.2n" and the tax percentage "%.1n"; nullopt for the
// others.
std::optional<QString> OpenItemText(int column, const TField &field);

// The result columns whose sums the sum line shows: amount, foreign amount, discount.
inline constexpr int OpenItemSumColumns[] = {opBetrag, opBetragFW, opSkonto1Betrag};
