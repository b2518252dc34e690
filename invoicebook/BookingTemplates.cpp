/*
 * Keeps the templates as rows of the invoice table that have company, account and head number all
 * zero. That one condition, shared by the statements here, separates them from the invoice lines,
 * and an insert writes the same zeros so that the later statements find the row again. Names pass
 * through a split on the way in and a join on the way out, and the text columns lose their
 * trailing blanks when read.
 */
#include "invoicebook/BookingTemplates.h"

#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"
#include "platform/Exception.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Cuts blanks at the end only; leading blanks and other white space stay.
QString templateTrimEnd(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

// Added to each statement beside the number, so that the LfdNr of an ordinary invoice line matches
// nothing and can be neither changed nor deleted here.
const QString kTemplateWhere = u"Firmennummer = 0 AND KontoNr = 0 AND KopfsatzLfdNr = 0"_s;

} // namespace

std::pair<QString, QString> SplitTemplateName(const QString &name)
{
    // The cut to 45 comes first, so the second part never exceeds 20 characters: a name of 50
    // gives 25 and 20, one of 30 gives 25 and 5, one of 25 or fewer an empty second part.
    const QString n = name.left(TemplateNameLength);
    return {n.left(TemplateNamePart1), n.mid(TemplateNamePart1)};
}

QString JoinTemplateName(const QString &part1, const QString &part2)
{
    const QString second = templateTrimEnd(part2);
    if (second.isEmpty())
        return templateTrimEnd(part1);
    // "Miete" with "Nord" gets 20 blanks between them, so that a new split cuts at the same place;
    // the last argument cuts a first part longer than 25.
    return part1.leftJustified(TemplateNamePart1, u' ', true) + second;
}

QString BookingTemplateSelectionSQL()
{
    // The brackets round the OR are needed: AND binds tighter, and without them every row with
    // Kasse 0 would match, invoice lines included.
    return u"SELECT LfdNr, Fremdbelegnummer, Zuordnungstext FROM  PXRechnungen WHERE "_s +
           kTemplateWhere + u" AND (Kasse = :Kasse OR Kasse = 0)"_s;
}

std::optional<TBookingTemplate> LoadBookingTemplate(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    q.SQL().Add(
        MapTableNames(u"SELECT * FROM  PXRechnungen WHERE LfdNr = :LfdNr AND "_s + kTemplateWhere));
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    const TRechnungRow row = ReadRechnungRow(q);
    TBookingTemplate t;
    t.LfdNr = row.LfdNr;
    t.Kasse = row.Kasse;
    t.Name = JoinTemplateName(row.Fremdbelegnummer, row.Zuordnungstext);
    t.Buchungstext = templateTrimEnd(row.Buchungstext);
    t.UstSchluessel = row.UstSchluessel;
    t.Gegenkonto = row.Gegenkonto;
    t.KST = row.KST;
    t.KTR = row.KTR;
    t.Buchungsschluessel = row.Buchungsschluessel;
    return t;
}

int InsertBookingTemplate(TDatabase &db, TBookingTemplate &tmpl)
{
    const auto [part1, part2] = SplitTemplateName(tmpl.Name);
    TRechnungRow row;
    // These zeros make the row meet kTemplateWhere.
    row.Firmennummer = 0;
    row.KontoNr = 0;
    row.KopfsatzLfdNr = 0;
    row.UebergabeNr = 0;
    row.BelegDat = 0;
    row.Kasse = tmpl.Kasse;
    row.Fremdbelegnummer = part1;
    row.Zuordnungstext = part2;
    row.Buchungstext = tmpl.Buchungstext;
    row.UstSchluessel = tmpl.UstSchluessel;
    row.Gegenkonto = tmpl.Gegenkonto;
    row.KST = tmpl.KST;
    row.KTR = tmpl.KTR;
    row.Buchungsschluessel = tmpl.Buchungsschluessel;
    // The number is known only inside the callback, so the row takes it there, just before the
    // insert; if saving throws, tmpl keeps its old LfdNr.
    tmpl.LfdNr = SaveWithNewLfdNr(db, [&db, &row](int lfdNr) {
        row.LfdNr = lfdNr;
        TQuery q(&db);
        InsertRechnungRow(q, row);
    });
    return tmpl.LfdNr;
}

bool UpdateBookingTemplate(TDatabase &db, const TBookingTemplate &before,
                           const TBookingTemplate &after)
{
    if (before == after)
        return false;
    const auto [part1, part2] = SplitTemplateName(after.Name);
    TQuery q(&db);
    q.SQL().Add(MapTableNames(
        u"UPDATE  PXRechnungen SET Kasse = :Kasse, Fremdbelegnummer = :Fremdbelegnummer, "
        u"Zuordnungstext = :Zuordnungstext, Buchungstext = :Buchungstext, "
        u"UstSchluessel = :UstSchluessel, Gegenkonto = :Gegenkonto, KST = :KST, KTR = :KTR, "
        u"Buchungsschluessel = :Buchungsschluessel WHERE LfdNr = :OLD_LfdNr AND "_s +
        kTemplateWhere));
    // Cuts to the column's width and stores one blank for an empty text; LoadBookingTemplate trims
    // that blank away again.
    const auto text = [](const QString &s, const char16_t *column) {
        const QString fitted = ColumnText(s, RechnungTextBreite(QString::fromUtf16(column)));
        return fitted.isEmpty() ? u" "_s : fitted;
    };
    q.ParamByName(u"Kasse"_s).SetAsInteger(after.Kasse);
    q.ParamByName(u"Fremdbelegnummer"_s).SetAsString(text(part1, u"Fremdbelegnummer"));
    q.ParamByName(u"Zuordnungstext"_s).SetAsString(text(part2, u"Zuordnungstext"));
    q.ParamByName(u"Buchungstext"_s).SetAsString(text(after.Buchungstext, u"Buchungstext"));
    q.ParamByName(u"UstSchluessel"_s).SetAsInteger(after.UstSchluessel);
    q.ParamByName(u"Gegenkonto"_s).SetAsInteger(after.Gegenkonto);
    q.ParamByName(u"KST"_s).SetAsInteger(after.KST);
    q.ParamByName(u"KTR"_s).SetAsInteger(after.KTR);
    q.ParamByName(u"Buchungsschluessel"_s).SetAsInteger(after.Buchungsschluessel);
    // The row is found by the number in before; a different LfdNr in after is not written.
    q.ParamByName(u"OLD_LfdNr"_s).SetAsInteger(before.LfdNr);
    TTransaction tx(db);
    q.ExecSQL();
    // (MariaDB counts only rows whose values changed)
    if (q.RowsAffected() == 0 && !LoadBookingTemplate(db, before.LfdNr))
        throw EDatabaseError(
            u"Die Vorlage wurde inzwischen von einem anderen Benutzer gelöscht."_s);
    tx.Commit();
    return true;
}

void DeleteBookingTemplate(TDatabase &db, int lfdNr)
{
    TQuery q(&db);
    q.SQL().Add(
        MapTableNames(u"DELETE FROM  PXRechnungen WHERE LfdNr = :LfdNr AND "_s + kTemplateWhere));
    q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    q.ExecSQL();
}
