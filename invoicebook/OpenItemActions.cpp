/*
 * Writes an action on marked open items, or an assignment text on invoice heads, to the database
 * in batches within one transaction. OPGruppe picks the table form, OPAktionSQL builds the
 * statement text, and FuehreOPAktionAus binds keys and values to it and runs it. Both writing
 * functions end in CommitOderNachlesen, handing it a check that reads the same rows back and tells
 * whether they hold the new values. Statement, binding and check must therefore agree on parameter
 * names and on the form of each value.
 */
#include "invoicebook/OpenItemActions.h"

#include "foundation/uDate.h"
#include "invoicebook/AenderungAusgang.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace OpenItemActionsUnit {

// Items per statement: a long marking is split, all parts in one transaction.
constexpr int kItemsPerStatement = 100;

// Column names differ between the groups, parameter names do not, so one binding routine serves
// both. Sperren and Entsperren share the same clause; only the bound values tell them apart.
QString setClause(TOPGruppe gruppe, TOPAktion aktion)
{
    const bool idx = gruppe == TOPGruppe::Indexed;
    const QString status = idx ? u"STATUS_KZ"_s : u"Status_KZ"_s;
    const QString sperre = idx ? u"SPERR_KZ"_s : u"Sperr_KZ"_s;
    const QString von = idx ? u"SPERRDAT_VON"_s : u"Sperrdat_von"_s;
    const QString bis = idx ? u"SPERRDAT_BIS"_s : u"Sperrdat_bis"_s;
    const QString zuordnung = idx ? u"ZUORDNUNG"_s : u"Zuordnung"_s;
    const QString lock = status + u" = :StatusKZ, "_s + sperre + u" = :SperrKZ, "_s + von +
                         u" = :Sperrdat_von, "_s + bis + u" = :Sperrdat_bis"_s;
    switch (aktion) {
    case TOPAktion::Sperren:
    case TOPAktion::Entsperren:
        return lock;
    case TOPAktion::Weiterleiten:
        return zuordnung + u" = :Zuordnung"_s;
    case TOPAktion::Geprueft:
        return lock + u", "_s + zuordnung + u" = :Zuordnung"_s;
    }
    return QString();
}

// Whether a row holds what the action writes (the set clause as a condition; a date of
// none is NULL in the SQL group).
QString holdsValues(TOPGruppe gruppe, TOPAktion aktion, bool lock)
{
    const bool idx = gruppe == TOPGruppe::Indexed;
    const QString zuordnung = (idx ? u"ZUORDNUNG"_s : u"Zuordnung"_s) + u" = :Zuordnung"_s;
    if (aktion == TOPAktion::Weiterleiten)
        return zuordnung;
    const QString von = idx ? u"SPERRDAT_VON"_s : u"Sperrdat_von"_s;
    const QString bis = idx ? u"SPERRDAT_BIS"_s : u"Sperrdat_bis"_s;
    // In SQL a comparison with NULL is never true, so a cleared date of the SQL group has to be
    // tested with IS NULL. The indexed group stores 0 for no date, which compares normally. The
    // date parameters are then absent from the statement, and bindValues must cope with that.
    const bool keinDatum = !idx && !lock;
    QString values = (idx ? u"STATUS_KZ"_s : u"Status_KZ"_s) + u" = :StatusKZ AND "_s +
                     (idx ? u"SPERR_KZ"_s : u"Sperr_KZ"_s) + u" = :SperrKZ AND "_s +
                     (keinDatum ? von + u" IS NULL AND "_s + bis + u" IS NULL"_s
                                : von + u" = :Sperrdat_von AND "_s + bis + u" = :Sperrdat_bis"_s);
    if (aktion == TOPAktion::Geprueft)
        values += u" AND "_s + zuordnung;
    return values;
}

// Company and Satzart carry no number because all items share them; arg replaces every %1, so item
// 2 gets :Beleg2, :UBeleg2 and so on. The parentheses keep each item's ANDs together when the
// conditions are joined by OR.
QString condition(TOPGruppe gruppe, int i)
{
    if (gruppe == TOPGruppe::Indexed)
        return u"(FIRMENNUMMER = :Firma and SATZART = :Satzart and KONTO_NR = :Konto%1 and "
               u"BELEGNUMMER = :Beleg%1 and UNTER_BELEG = :UBeleg%1 and "
               u"UNTER_OP_NUMMER = :UOP%1)"_s.arg(i);
    return u"(Firmennummer = :Firma and Satzart = :Satzart and Konto_SA = :KontoSA%1 and "
           u"Konto_NR = :KontoNR%1 and Belegnummer = :Beleg%1 and "
           u"Unter_Belegnummer = :UBeleg%1 and Unter_OP_Nummer = :UOP%1)"_s.arg(i);
}

// The lock dates as the group stores them: numbers YYYYMMDD (0: none) or date-times
// (NULL: none).
void bindDate(TParam &p, TOPGruppe gruppe, TDateTime date)
{
    if (gruppe == TOPGruppe::Indexed) {
        p.SetAsInteger(date == 0 ? 0 : DateToIntDate(date));
        return;
    }
    // The type is set explicitly, since a cleared parameter has no value to take it from.
    p.SetDataType(ftDateTime);
    if (date == 0)
        p.Clear();
    else
        p.SetAsDateTime(date);
}

} // namespace OpenItemActionsUnit

TOPGruppe OPGruppe(TDatasourceType kind)
{
    if (KindIn(kind, IsamKinds))
        return TOPGruppe::Indexed;
    if (KindIn(kind, RelationalKinds))
        return TOPGruppe::SQL;
    // A kind in neither set ends here; the callers then build no statement and report 0 rows.
    return TOPGruppe::None;
}

QStringList OPAktionSQL(TOPGruppe gruppe, TOPAktion aktion, int items)
{
    using namespace OpenItemActionsUnit;
    if (gruppe == TOPGruppe::None || items <= 0)
        return {};
    QStringList conditions;
    for (int i = 0; i < items; ++i)
        conditions << condition(gruppe, i);
    const QString table = gruppe == TOPGruppe::Indexed ? u"FBOPS"_s : u"Offene_Posten"_s;
    // FuehreOPAktionAus takes these two lines apart again: the table name is the second
    // blank-separated word of the first, and the conditions start after the six characters of
    // "WHERE ". A second blank after UPDATE would yield an empty table name.
    return {u"UPDATE "_s + table + u" SET "_s + setClause(gruppe, aktion),
            u"WHERE "_s + conditions.join(u" OR "_s)};
}

int FuehreOPAktionAus(TDatabase &db, TDatasourceType kind, const TOPAktionWerte &werte,
                      const QList<TOPListItem> &items)
{
    using namespace OpenItemActionsUnit;
    const TOPGruppe gruppe = OPGruppe(kind);
    if (gruppe == TOPGruppe::None || items.isEmpty())
        return 0;
    const bool lock = werte.Aktion == TOPAktion::Sperren;
    const auto bindItems = [&](TQuery &q, qsizetype first, int count) {
        q.ParamByName(u"Firma"_s).SetAsInteger(werte.Firma);
        q.ParamByName(u"Satzart"_s).SetAsInteger(werte.Satzart);
        for (int i = 0; i < count; ++i) {
            const TOPListItem &op = items[first + i];
            const QString n = QString::number(i);
            if (gruppe == TOPGruppe::Indexed) {
                q.ParamByName(u"Konto"_s + n).SetAsInteger(op.Kontonummer);
            } else {
                // The SQL group keeps the account in two columns, the kind as text: 200070001 is
                // bound as "2" and 70001.
                q.ParamByName(u"KontoSA"_s + n)
                    .SetAsString(QString::number(op.Kontonummer / 100000000));
                q.ParamByName(u"KontoNR"_s + n).SetAsInteger(op.Kontonummer % 100000000);
            }
            q.ParamByName(u"Beleg"_s + n).SetAsFloat(op.Belegnummer);
            q.ParamByName(u"UBeleg"_s + n).SetAsInteger(op.Unterbelegnummer);
            q.ParamByName(u"UOP"_s + n).SetAsInteger(op.UnterOPnummer);
        }
    };
    // the values the action writes (a date of none is no parameter of the read-back)
    const auto bindValues = [&](TQuery &q) {
        if (werte.Aktion != TOPAktion::Weiterleiten) {
            q.ParamByName(u"StatusKZ"_s).SetAsString(lock ? u"G"_s : u" "_s);
            q.ParamByName(u"SperrKZ"_s).SetAsString(lock ? u"LM"_s : u" "_s);
            // Looked up with FindParam because the read-back of a cleared date in the SQL group
            // has no such parameter.
            if (TParam *von = q.Params().FindParam(u"Sperrdat_von"_s))
                bindDate(*von, gruppe, lock ? werte.Heute : 0);
            // The lock ends 365 days after its start, which is one day short of a calendar year
            // when a 29 February lies between.
            if (TParam *bis = q.Params().FindParam(u"Sperrdat_bis"_s))
                bindDate(*bis, gruppe, lock ? werte.Heute + 365 : 0);
        }
        if (werte.Aktion == TOPAktion::Weiterleiten)
            q.ParamByName(u"Zuordnung"_s).SetAsString(ColumnText(werte.Zuordnung, ZuordnungBreite));
        else if (werte.Aktion == TOPAktion::Geprueft)
            q.ParamByName(u"Zuordnung"_s).SetAsString(u" "_s);
    };
    TTransaction tx(db);
    int changed = 0;
    // 250 items run as batches of 100, 100 and 50. Parameter numbers restart at 0 in each batch,
    // so first + i finds the item.
    for (qsizetype first = 0; first < items.size(); first += kItemsPerStatement) {
        const int count = int(std::min<qsizetype>(kItemsPerStatement, items.size() - first));
        const QStringList sql = OPAktionSQL(gruppe, werte.Aktion, count);
        const auto bindKeys = [&](TQuery &q) { bindItems(q, first, count); };
        // the rows the items still name (a server may count only rows whose values
        // differ as changed)
        TQuery found(&db);
        // Counted with the same conditions as the update; a key given twice within a batch counts
        // its row once.
        found.SQL().Add(u"SELECT COUNT(*) FROM "_s + sql[0].section(u' ', 1, 1));
        found.SQL().Add(sql[1]);
        bindKeys(found);
        found.Open();
        changed += found.Eof() ? 0 : found.Fields(0).AsInteger();
        found.Close();

        TQuery q(&db);
        for (const QString &line : sql)
            q.SQL().Add(line);
        bindKeys(q);
        bindValues(q);
        q.ExecSQL();
    }
    // the items still found that do not hold the values yet
    CommitOderNachlesen(tx, db, u"FuehreOPAktionAus()"_s, u"am Datenbestand der FiBu"_s, [&] {
        for (qsizetype first = 0; first < items.size(); first += kItemsPerStatement) {
            const int count = int(std::min<qsizetype>(kItemsPerStatement, items.size() - first));
            const QStringList sql = OPAktionSQL(gruppe, werte.Aktion, count);
            TQuery q(&db);
            q.SQL().Add(u"SELECT COUNT(*) FROM "_s + sql[0].section(u' ', 1, 1));
            // Counts the named rows that do not hold the values yet. A NULL column makes the
            // comparison unknown, and a plain NOT would lose that row; CASE sends it to ELSE, so
            // it counts. The parentheses around the conditions are needed because AND binds
            // tighter than OR.
            q.SQL().Add(u"WHERE ("_s + sql[1].mid(6) + u") AND CASE WHEN "_s +
                        holdsValues(gruppe, werte.Aktion, lock) + u" THEN 0 ELSE 1 END = 1"_s);
            bindItems(q, first, count);
            bindValues(q);
            q.Open();
            // One differing row decides. A row that no longer exists is not counted and so does
            // not fail the check.
            if (q.Fields(0).AsInteger() > 0)
                return false;
        }
        return true;
    });
    return changed;
}

int LeiteRechnungenWeiter(TDatabase &db, const QList<int> &lfdNrs, const QString &zuordnung)
{
    using namespace OpenItemActionsUnit;
    if (lfdNrs.isEmpty())
        return 0;
    // what the column holds, written and read back alike
    const QString text = ColumnText(zuordnung, ZuordnungBreite);
    // the heads of one statement: the write and its read-back name them alike
    const auto heads = [](int count) {
        QStringList conditions;
        for (int i = 0; i < count; ++i)
            conditions << u"(LfdNr = :L%1)"_s.arg(i);
        // The head condition leaves split lines alone even if their numbers are in the list; the
        // parentheses make it apply to every number and let the read-back append a further AND.
        return u"WHERE KopfsatzLfdNr = 0 AND ("_s + conditions.join(u" OR "_s) + u')';
    };
    const auto bindHeads = [&](TQuery &q, qsizetype first, int count) {
        for (int i = 0; i < count; ++i)
            q.ParamByName(u"L%1"_s.arg(i)).SetAsInteger(lfdNrs[first + i]);
    };
    TTransaction tx(db);
    int changed = 0;
    for (qsizetype first = 0; first < lfdNrs.size(); first += kItemsPerStatement) {
        const int count = int(std::min<qsizetype>(kItemsPerStatement, lfdNrs.size() - first));
        TQuery q(&db);
        q.SQL().Add(u"UPDATE  LMRechnungen SET Zuordnungstext = :Zuordnungstext"_s);
        q.SQL().Add(heads(count));
        MapDataSetTableNames(q);
        q.ParamByName(u"Zuordnungstext"_s).SetAsString(text);
        bindHeads(q, first, count);
        q.ExecSQL();
        // A negative count from the driver is taken as 0, so it cannot reduce the sum of earlier
        // batches.
        changed += int(std::max<qint64>(q.RowsAffected(), 0));
    }
    CommitOderNachlesen(tx, db, u"LeiteRechnungenWeiter()"_s, u"am Datenbestand"_s, [&] {
        for (qsizetype first = 0; first < lfdNrs.size(); first += kItemsPerStatement) {
            const int count = int(std::min<qsizetype>(kItemsPerStatement, lfdNrs.size() - first));
            TQuery q(&db);
            q.SQL().Add(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
            // As with the open items, a head whose Zuordnungstext is NULL falls to ELSE and counts
            // as not written. The comparison uses the cut text, since the full one could never
            // equal a column of 20 characters.
            q.SQL().Add(heads(count) +
                        u" AND CASE WHEN Zuordnungstext = :Zuordnungstext THEN 0 ELSE 1 END = 1"_s);
            MapDataSetTableNames(q);
            q.ParamByName(u"Zuordnungstext"_s).SetAsString(text);
            bindHeads(q, first, count);
            q.Open();
            if (q.Fields(0).AsInteger() > 0)
                return false;
        }
        return true;
    });
    return changed;
}
