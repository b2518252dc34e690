#pragma once

// The main window's list of invoices: the heads of the invoice table of one company in a
// date range, current or history, filtered by assignment text and voucher kinds, with the
// computed columns (account names, net amount, discount and due dates, exchange rate) and
// the texts the list shows for accounts, booking keys, cost objects and integer dates.
//
// The query presents its fields in one fixed order (InvoiceListFieldNames): saved column
// layouts refer to fields by their position, so the order never changes, whatever order
// the database returns its columns in.
//
// Main thread only.

#include "foundation/uDataSetCache.h"
#include "platform/Database.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class TZahlkondListItem;

// ---- Voucher kinds --------------------------------------------------------------------------

// The four kind buttons as one number, the way "__BSselection" stores them.
enum TBelegartFilter : int {
    bfER = 1, // incoming invoices
    bfEG = 2, // incoming credit notes
    bfAR = 4, // outgoing invoices
    bfAG = 8, // outgoing credit notes
    bfAlle = bfER | bfEG | bfAR | bfAG,
};

// The booking keys of one kind: the key, its reversal and its reversal stored plus 100
// (ER 4, -4, 96; EG 6, -6, 94; AR 3, -3, 97; AG 5, -5, 95).
QList<int> BelegartKeys(TBelegartFilter kind);

// ---- The query text ---------------------------------------------------------------------------

// What one load of the list asks for.
struct TInvoiceListFilter
{
    int Firma = 0;
    bool Historie = false; // statuses 3 and 4 instead of 0 to 2
    int VonDat = 0;        // integer dates; 0 and 29991231 when not limited
    int BisDat = 29991231;
    QString Zuordnung; // empty: every assignment text ("alle")
    int Kinds = bfAlle;
};

// The lines of the list's query: all columns of the invoice table (logical name) for
// :Firma, :MinStatus to :MaxStatus (status codes), heads only, :vonDat to :bisDat,
// followed by the free last line.
QStringList InvoiceListSQL();
// The free last line: the assignment text as the bound parameter :Zuordnung when one is
// given, and the booking keys of the kinds asked for ("EG", "ER", "AR", "AG" in this
// order). With no kind the list shows nothing, and no query is made at all.
QString InvoiceListFilterLine(const TInvoiceListFilter &filter);

// ---- Fields -------------------------------------------------------------------------------------

// The list's fields in their fixed order: columns of the invoice table and the computed
// ones, as the list's default layout and saved layouts number them.
const QStringList &InvoiceListFieldNames();
// The default column layout (until the user saves one), as the list's layout string.
QByteArray InvoiceListDefaultLayout();

// The texts the list shows (accounts as KontoAnzeige of InvoiceTable.h).
// A cost centre or cost unit: "div." for none; with record kinds like an account, else
// the number.
QString KSTText(int kst, bool mitSatzart);
// An integer date in the program's date format; empty for 0 and for values that are no
// date.
QString IntDateText(int intDate);
// A date; empty before day 1.
QString DateText(TDateTime date);
// An amount, "%.2n".
QString BetragText(double betrag);
// The text of an amount (as BetragText gives it) in the currency waehrung: followed by a
// blank and the currency's code unless that is the home currency (hauswaehrung) or none,
// so that a foreign amount never stands among the home currency's as one of them. Codes
// are compared trimmed and upper-cased; an empty text stays empty.
QString BetragMitWaehrung(const QString &betragText, const QString &waehrung,
                          const QString &hauswaehrung);

// ---- The query ------------------------------------------------------------------------------

class TInvoiceListQuery : public TQuery
{
public:
    // What the computed columns and texts look up. Unset functions leave the texts empty
    // and the discount values 0.
    struct TLookups
    {
        // The text of an account: kind 0 its name, 2 its short address.
        std::function<QString(int konto, int textKind)> KontoText;
        // The company's payment terms of that key; nullptr when unknown.
        std::function<const TZahlkondListItem *(int key)> Zahlkond;
        // Cost objects carry their record kind (they are shown like accounts).
        bool KSTMitSatzart = false;
    };

    explicit TInvoiceListQuery(TDatabase *database);

    TLookups Lookups;

    // Sets the query text with the filter's last line and binds the parameters. False
    // when the filter asks for no kind: the list is then to be emptied, not loaded.
    bool SetFilter(const TInvoiceListFilter &filter);

    // How a column of this field sorts (accounts by number and kind, integer dates by date,
    // amounts and formatted numbers by value); sctNone for the fields whose texts show it.
    TSortColType SortColTypeOf(int fieldIndex) const;

    // The field whose value marks an account (the search shows these as accounts).
    bool IsKontoField(int fieldIndex) const;

protected:
    bool InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst() override;
    bool InternalNext() override;
    void GetFieldData(int index, TFieldData &data) const override;

private:
    void setUpFields();
    void calculate() const;
    QVariant column(int dbIndex) const;
    QString fieldText(int index, const TField &field);

    // Texts by a 64-bit key (open addressing: one probe for most of the look-ups made for
    // every cell).
    class TTextTable
    {
    public:
        const QString *find(quint64 key) const;
        // A key that find did not know.
        void insert(quint64 key, const QString &text);
        qsizetype size() const { return qsizetype(m_texts.size()); }
        void clear();

    private:
        struct Slot
        {
            quint64 key = 0;
            quint32 text = 0; // 1 + the index of the text, 0 for a free slot
        };
        std::size_t slotOf(quint64 key) const;
        void place(quint64 key, quint32 text);
        std::vector<Slot> m_slots; // a power of two, at most half used
        std::vector<quint64> m_keys;
        std::vector<QString> m_texts;
        int m_bits = 0;
    };

    // The texts already made of each field's values while the query is open: the row cache
    // asks for every row's texts, and accounts, dates and rates repeat from row to row.
    struct TTextMemo
    {
        TTextTable texts;
        int lookups = 0;
        int misses = 0;
        bool off = false; // the values hardly repeat (voucher numbers)
    };
    std::vector<TTextMemo> m_texts;
    bool m_textsKSTMitSatzart = false;
    // The account texts the computed columns looked up while open (account, kind).
    mutable TTextTable m_kontoTexts;

    // For each field of the fixed order: the query's column, or -1 - k for computed k.
    std::vector<int> m_source;
    int m_row = 0;              // counts the rows the cursor reached
    mutable int m_calcRow = -1; // the row the computed values belong to
    // A computed value of the current row: a number (or date) unless null, or a text.
    struct TCalcValue
    {
        bool null = true;
        double number = 0;
        QString text;
    };
    mutable std::vector<TCalcValue> m_calc;
};

// ---- The sum line and date ranges ---------------------------------------------------------------

// Columns whose caption (upper-cased) contains "BETRAG" and not "[FW]" get their sum.
bool IsSumColumnCaption(const QString &caption);
// The amounts in the invoice's own currency (the field "Waehrung"): the foreign amount, the
// net amount, the tax, the discountable amount and both discounts. The gross amount is the
// home currency's. A sum of these adds up only over rows of one currency.
bool IsInvoiceCurrencyField(int fieldIndex);

// The date ranges of the view menu, by the item's tag: 1 today, 2 yesterday, 3 this
// month, 4 the previous month, 5 the year of yesterday. False for another tag.
bool DateRangeOf(int tag, TDateTime today, TDateTime &von, TDateTime &bis);
