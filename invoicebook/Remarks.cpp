/*
 * Keeps an invoice's remark row and the flag on its head in step. SaveRemark first brings the text
 * into the form the column takes, then deletes, updates or inserts the row and sets the flag, with
 * one commit at the end. Statements are built as SQL text whose table names go through
 * MapDataSetTableNames before the parameters are bound. LoadRemark only reads the row and does not
 * look at the flag.
 */
#include "invoicebook/Remarks.h"

#include "foundation/UtStrin.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A null text leaves the Bemerkung parameter unbound, as the DELETE has no such parameter.
void run(TDatabase &db, const QStringList &sql, int lfdNr, const QString *text = nullptr)
{
    TQuery q(&db);
    q.SQL().Assign(sql);
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    if (text)
        q.ParamByName(u"Bemerkung"_s).SetAsString(*text);
    q.ExecSQL();
}

bool remarkExists(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    q.SQL().Assign({u"SELECT count(*) FROM  LMBemerkungen"_s, u"WHERE LfdNr = :LfdNr"_s});
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

} // namespace

std::optional<QString> LoadRemark(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    q.SQL().Assign({u"SELECT LfdNr, Bemerkung FROM  LMBemerkungen"_s, u"WHERE LfdNr = :LfdNr"_s});
    MapDataSetTableNames(q);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    return TrimTrailing(q.Fields(1).AsString());
}

bool SaveRemark(TDatabase &db, int lfdNr, const QString &text)
{
    // The emptiness test below works on this trimmed result, so a text of blanks takes the delete
    // branch instead of storing an empty row.
    const QString remark = ColumnText(TrimTrailing(text), RemarkLength);
    const bool keep = !remark.isEmpty();
    TTransaction tx(db);
    if (!keep) {
        run(db, {u"DELETE FROM  LMBemerkungen"_s, u"WHERE LfdNr = :LfdNr"_s}, lfdNr);
    } else if (remarkExists(db, lfdNr)) {
        run(db,
            {u"UPDATE  LMBemerkungen"_s, u"SET Bemerkung = :Bemerkung"_s,
             u"WHERE LfdNr = :LfdNr"_s},
            lfdNr, &remark);
    } else {
        run(db,
            {u"INSERT INTO  LMBemerkungen (LfdNr, Bemerkung)"_s, u"VALUES (:LfdNr, :Bemerkung)"_s},
            lfdNr, &remark);
    }
    // Runs before the commit so that the row and the flag become visible together.
    SetHatBemerkung(db, lfdNr, keep);
    tx.Commit();
    return keep;
}

void SetHatBemerkung(TDatabase &db, int lfdNr, bool hatBemerkung)
{
    TQuery q(&db);
    q.SQL().Assign({u"UPDATE  LMRechnungen"_s, u"SET HatBemerkung = :HatBemerkung"_s,
                    u"WHERE LfdNr = :LfdNr"_s});
    MapDataSetTableNames(q);
    q.ParamByName(u"HatBemerkung"_s).SetAsString(hatBemerkung ? u"1"_s : u"0"_s);
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.ExecSQL();
}
