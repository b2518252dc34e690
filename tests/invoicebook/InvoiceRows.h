#pragma once

// Invoices written and read back by the tests of the invoice book: a head with its lines,
// inserted under the next free running numbers, and plain reads of rows.

#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace InvoiceRows {

// An incoming invoice of company firma on account konto: gross -brutto, tax of the other
// sign, status "1", voucher and booking date 10.05.2024, euro.
inline TRechnungRow Kopf(int firma, int konto, double brutto, double steuer, double belegnummer)
{
    TRechnungRow row;
    row.Firmennummer = firma;
    row.KontoNr = konto;
    row.BelegDat = 20240510;
    row.BuchDat = 20240512;
    row.FaelligDat = 20240609;
    row.Valutadatum = 20240510;
    row.Kursdatum = 20240510;
    row.Buchungsperiode = 202405;
    row.Buchungsschluessel = bsEingangsrechnung;
    row.Status = QStringLiteral("1");
    row.Waehrung = QStringLiteral("EUR");
    row.Kurs = 10000000;
    row.Bruttobetrag = -brutto;
    row.FW_Betrag = -brutto;
    row.BetragSkontofaehig = -brutto;
    row.Steuerbetrag = steuer;
    row.UStProz = 19;
    row.UstSchluessel = 1;
    row.ZahlkondSchluessel = 1;
    row.Belegnummer = belegnummer;
    row.Fremdbelegnummer = QStringLiteral("RE-%1").arg(belegnummer, 0, 'f', 0);
    row.Buchungstext = QStringLiteral("Rohmaterial");
    row.Aenderungs_ID = QStringLiteral("ANN");
    row.Freigabe_ID = QStringLiteral("BRN");
    return row;
}

// A split line of the head: the other side, contra account gegenkonto, the line's tax
// stored negated.
inline TRechnungRow Zeile(const TRechnungRow &kopf, int gegenkonto, double brutto, double steuer,
                          int ustSchluessel = 1)
{
    TRechnungRow row = kopf;
    row.Gegenkonto = gegenkonto;
    row.Bruttobetrag = brutto;
    row.FW_Betrag = brutto;
    row.Steuerbetrag = -steuer;
    row.UstSchluessel = ustSchluessel;
    row.UStProz = ustSchluessel == 2 ? 7 : 19;
    return row;
}

// Inserts the head and its lines under the next free numbers (head first); sets LfdNr and
// KopfsatzLfdNr in the rows and returns the head's number.
inline int Insert(TDatabase &db, TRechnungRow &kopf, QList<TRechnungRow> &zeilen)
{
    int next = GetNextLfdNr(db);
    TQuery q(&db);
    kopf.LfdNr = next++;
    kopf.KopfsatzLfdNr = 0;
    InsertRechnungRow(q, kopf);
    for (TRechnungRow &z : zeilen) {
        z.LfdNr = next++;
        z.KopfsatzLfdNr = kopf.LfdNr;
        z.Status = kopf.Status;
        InsertRechnungRow(q, z);
    }
    return kopf.LfdNr;
}

inline int Insert(TDatabase &db, TRechnungRow &kopf)
{
    QList<TRechnungRow> none;
    return Insert(db, kopf, none);
}

inline QList<TRechnungRow> Read(TDatabase &db, const QString &where, int value)
{
    TQuery q(&db);
    q.SQL().Add(MapTableNames(QStringLiteral("SELECT * FROM  LMRechnungen WHERE ") + where +
                              QStringLiteral(" ORDER BY LfdNr")));
    q.ParamByName(QStringLiteral("V")).SetAsInteger(value);
    q.Open();
    QList<TRechnungRow> rows;
    for (; !q.Eof(); q.Next())
        rows.append(ReadRechnungRow(q));
    return rows;
}

// The row with that number; LfdNr -1 when there is none.
inline TRechnungRow Row(TDatabase &db, int lfdNr)
{
    const QList<TRechnungRow> rows = Read(db, QStringLiteral("LfdNr = :V"), lfdNr);
    return rows.isEmpty() ? TRechnungRow() : rows.first();
}

inline QList<TRechnungRow> Lines(TDatabase &db, int head)
{
    return Read(db, QStringLiteral("KopfsatzLfdNr = :V"), head);
}

// The statuses of the head and its lines, trimmed ("3", "3").
inline QStringList Statuses(TDatabase &db, int head)
{
    QStringList result{Row(db, head).Status.trimmed()};
    for (const TRechnungRow &line : Lines(db, head))
        result.append(line.Status.trimmed());
    return result;
}

inline int Scalar(TDatabase &db, const QString &sql)
{
    TQuery q(&db);
    q.SQL().Add(MapTableNames(sql));
    q.Open();
    return q.Fields(0).AsInteger();
}

} // namespace InvoiceRows
