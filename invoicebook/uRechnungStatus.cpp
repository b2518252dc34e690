/*
 * Moves invoices between the states of the workflow by updating their rows and confirming the
 * result. A marking is first turned into a plan without touching the database; the plan's heads
 * and new status have the form that SetzeRechnungStatus takes. The three updating routines share
 * one pattern: run the update in a transaction, add up the affected rows, then commit with a check
 * that can read from the data whether the change arrived. The undo command sits on top, reading
 * the invoice, asking the user and calling one of two of these routines.
 */
#include "invoicebook/uRechnungStatus.h"

#include "foundation/UtStrin.h"
#include "invoicebook/AenderungAusgang.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Heads per statement: a long marking is split, all parts in one transaction.
constexpr int kHeadsPerStatement = 100;

} // namespace

// Works on the icons shown, not on the stored status. Example for Pruefen with icons 0, 2, 1: the
// first sets the target "1" and is included if it validates, the second is left out, the third is
// included.
TStatusAenderung PlanStatusAenderung(const QList<TMarkierteRechnung> &markiert,
                                     TStatusBefehl befehl,
                                     const std::function<bool(int lfdNr)> &validate)
{
    TStatusAenderung plan;
    if (markiert.isEmpty())
        return plan;
    // Only the first item decides the direction for the whole marking, so the order of the list
    // matters.
    plan.ZielGeprueft = markiert.first().Icon == stErfasst;
    if (befehl == TStatusBefehl::Historie)
        plan.NeuerStatus = StatusCode(stUebergeben);
    else
        plan.NeuerStatus = StatusCode(plan.ZielGeprueft ? stGeprueft : stErfasst);
    for (const TMarkierteRechnung &item : markiert) {
        // Validation also runs when the direction is unchecking; an item with icon 0 that passes
        // is then left out below as already there. An empty validate lets every item through.
        if (befehl == TStatusBefehl::Pruefen && item.Icon == stErfasst && validate &&
            !validate(item.LfdNr)) {
            plan.Unvollstaendig.append(item.LfdNr);
            continue;
        }
        const bool alreadyThere =
            plan.ZielGeprueft ? item.Icon == stUebergabeStorniert : item.Icon == stErfasst;
        if (!alreadyThere)
            plan.Einbezogen.append(item.LfdNr);
    }
    return plan;
}

// The result counts rows, not heads: split lines are included, so it can exceed the length of the
// list.
int SetzeRechnungStatus(TDatabase &db, const QList<int> &lfdNrs, const QString &status,
                        const QString &kuerzel)
{
    if (lfdNrs.isEmpty())
        return 0;
    // the statement per part of the heads: the update, or the count of the rows of the
    // current list that do not hold the new values yet
    const auto statement = [&](TQuery &q, qsizetype first, bool nachlesen) {
        // The last part takes the rest: 250 heads give parts of 100, 100 and 50.
        const qsizetype count = std::min<qsizetype>(kHeadsPerStatement, lfdNrs.size() - first);
        QStringList conditions;
        // Both places of %1 get the same number, so one bound value finds the head and its split
        // lines.
        for (qsizetype i = 0; i < count; ++i)
            conditions.append(u"(LfdNr = :L%1 OR KopfsatzLfdNr = :L%1)"_s.arg(i));
        // The parentheses around the OR list keep the status limit on every head; without them AND
        // would bind it to the first one only.
        const QString where =
            u"WHERE Status IN (:S0, :S1, :S2) AND ("_s + conditions.join(u" OR "_s) + u')';
        if (nachlesen) {
            q.SQL().Add(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
            // The CASE also counts rows whose Freigabe_ID is NULL, which a plain negated
            // comparison would pass over.
            q.SQL().Add(where + u" AND CASE WHEN Status = :Status AND Freigabe_ID = :Kuerzel "
                                u"THEN 0 ELSE 1 END = 1"_s);
        } else {
            q.SQL().Add(u"UPDATE  LMRechnungen SET Status = :Status, Freigabe_ID = :Kuerzel"_s);
            q.SQL().Add(where);
        }
        // Has to follow the last Add, since it rewrites only the lines already in the query.
        MapDataSetTableNames(q);
        q.ParamByName(u"Status"_s).SetAsString(status);
        q.ParamByName(u"Kuerzel"_s).SetAsString(BlankIfEmpty(kuerzel));
        q.ParamByName(u"S0"_s).SetAsString(StatusCode(stErfasst));
        q.ParamByName(u"S1"_s).SetAsString(StatusCode(stGeprueft));
        q.ParamByName(u"S2"_s).SetAsString(StatusCode(stUebergabeStorniert));
        for (qsizetype i = 0; i < count; ++i)
            q.ParamByName(u"L%1"_s.arg(i)).SetAsInteger(lfdNrs[first + i]);
    };
    // Opened before the first part, so that an error in a later part leaves none of the earlier
    // ones committed.
    TTransaction tx(db);
    int changed = 0;
    for (qsizetype first = 0; first < lfdNrs.size(); first += kHeadsPerStatement) {
        TQuery q(&db);
        statement(q, first, false);
        q.ExecSQL();
        // A negative count adds nothing instead of lowering the sum.
        changed += int(std::max<qint64>(q.RowsAffected(), 0));
    }
    // a change of the history takes the rows out of the current list: none is left there
    CommitOderNachlesen(tx, db, u"SetzeRechnungStatus()"_s, u"am Datenbestand"_s, [&] {
        for (qsizetype first = 0; first < lfdNrs.size(); first += kHeadsPerStatement) {
            TQuery q(&db);
            statement(q, first, true);
            q.Open();
            // One row still without the new values is enough to say that the change did not
            // arrive.
            if (q.Fields(0).AsInteger() > 0)
                return false;
        }
        return true;
    });
    return changed;
}

int LeseUebergabeNr(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT UebergabeNr FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

int UebergabeRueckgaengig(TDatabase &db, int uebergabeNr)
{
    // 0 stands for "no transfer"; let through, it would match every row never transferred and set
    // it to status "2".
    if (uebergabeNr == 0)
        return 0;
    TTransaction tx(db);
    TQuery q(&db);
    // Clearing the number in the same statement means a second call with it finds no rows and
    // returns 0.
    q.SQL().Add(u"UPDATE  LMRechnungen SET UebergabeNr = 0, Status = :Status"_s);
    q.SQL().Add(u"WHERE UebergabeNr = :UebergabeNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"Status"_s).SetAsString(StatusCode(stUebergabeStorniert));
    q.ParamByName(u"UebergabeNr"_s).SetAsInteger(uebergabeNr);
    q.ExecSQL();
    const int changed = int(std::max<qint64>(q.RowsAffected(), 0));
    // undone: no row carries the number any more
    CommitOderNachlesen(tx, db, u"UebergabeRueckgaengig()"_s, u"am Datenbestand"_s, [&] {
        TQuery left(&db);
        left.SQL().Add(u"SELECT COUNT(*) FROM  LMRechnungen WHERE UebergabeNr = :UebergabeNr"_s);
        MapDataSetTableNames(left);
        left.ParamByName(u"UebergabeNr"_s).SetAsInteger(uebergabeNr);
        left.Open();
        return left.Fields(0).AsInteger() == 0;
    });
    return changed;
}

// Takes a single invoice out of its transfer; the other invoices of that transfer keep their
// number and status.
int ReaktiviereRechnung(TDatabase &db, int lfdNr)
{
    // the update, or the count of the invoice's rows that it has yet to change
    const auto statement = [lfdNr](TQuery &q, bool nachlesen) {
        q.SQL().Add(nachlesen ? u"SELECT COUNT(*) FROM  LMRechnungen"_s
                              : u"UPDATE  LMRechnungen SET UebergabeNr = 0, Status = :Status"_s);
        // Shared by both forms: the update moves its rows to status "0", outside this condition,
        // so a count of 0 afterwards shows that it took effect.
        q.SQL().Add(u"WHERE (LfdNr = :LfdNr OR KopfsatzLfdNr = :LfdNr) AND Status IN (:S3, :S4)"_s);
        MapDataSetTableNames(q);
        // The counting form has no :Status parameter, so it is bound for the update only.
        if (!nachlesen)
            q.ParamByName(u"Status"_s).SetAsString(StatusCode(stErfasst));
        q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
        q.ParamByName(u"S3"_s).SetAsString(StatusCode(stUebergeben));
        q.ParamByName(u"S4"_s).SetAsString(StatusCode(stStorniert));
    };
    TTransaction tx(db);
    TQuery q(&db);
    statement(q, false);
    q.ExecSQL();
    const int changed = int(std::max<qint64>(q.RowsAffected(), 0));
    CommitOderNachlesen(tx, db, u"ReaktiviereRechnung()"_s, u"am Datenbestand"_s, [&] {
        TQuery left(&db);
        statement(left, true);
        left.Open();
        return left.Fields(0).AsInteger() == 0;
    });
    return changed;
}

namespace {

// The records of the transfer (of one invoice of it) that the files still hold, as the
// question tells them.
QString saetzeText(const QString &verzeichnis,
                   const std::function<QString(const QString &verzeichnis)> &text)
{
    if (verzeichnis.isEmpty())
        return QString();
    // A failure to read the files becomes part of the question instead of ending the command, so
    // the user can still decide.
    try {
        const QString t = text(verzeichnis);
        return t.isEmpty() ? QString() : u"\r\n\r\n"_s + t;
    } catch (const std::exception &e) {
        return u"\r\n\r\n"_s + SaetzeUnbekanntText(ExceptionText(e));
    }
}

} // namespace

// Up to two questions: Yes to the first undoes the whole transfer, any other answer leads on to
// reactivating this one invoice.
bool UebergabeRueckgaengigBefehl(TDatabase &db, int lfdNr, const QString &verzeichnis)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT UebergabeNr, Firmennummer, Belegnummer, KontoNr FROM  LMRechnungen "
                u"WHERE LfdNr = :LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    if (q.Eof())
        return false;
    const int uebergabeNr = q.Fields(0).AsInteger();
    TRechnungKennung rechnung;
    rechnung.Firma = q.Fields(1).AsInteger();
    // The number arrives as floating point; rounding turns 4710.9999 into 4711, where a plain cast
    // would cut it to 4710.
    rechnung.Belegnummer = qint64(std::llround(q.Fields(2).AsFloat()));
    rechnung.Konto = q.Fields(3).AsInteger();
    q.Close();

    if (uebergabeNr != 0) {
        const QString frage =
            u"Wollen Sie die Übergabe Nummer ["_s + QString::number(uebergabeNr) +
            u"] rückgängig machen?"_s + saetzeText(verzeichnis, [uebergabeNr](const QString &v) {
                return UebergabeRueckgaengigText(v, SaetzeDerUebergabe(v, uebergabeNr));
            });
        // Yes ends the command here even if no row changed; the second question does not follow.
        if (MessageDlg(frage, mtConfirmation, mbYesNo) == mrYes)
            return UebergabeRueckgaengig(db, uebergabeNr) > 0;
    }
    // Here the file note covers only this invoice's records, found by company, voucher number and
    // account; without a transfer number there is no note.
    const QString frage =
        u"Wollen Sie den markierten Satz reaktivieren?"_s +
        (uebergabeNr == 0 ? QString()
                          : saetzeText(verzeichnis, [uebergabeNr, rechnung](const QString &v) {
                                return ReaktivierungText(
                                    v, uebergabeNr, SaetzeDerUebergabe(v, uebergabeNr, rechnung));
                            }));
    if (MessageDlg(frage, mtConfirmation, mbYesNo) != mrYes)
        return false;
    // The status is tested again inside the update, so an invoice that is not in status "3" or "4"
    // at that moment stays unchanged and the result is false.
    return ReaktiviereRechnung(db, lfdNr) > 0;
}
