/*
 * Turns stored invoice rows into a typed table in memory and writes that table to a worksheet or a
 * text file. ReadExportData runs the statement from ExportSQL and appends one list of values per
 * row, and both writers read those lists by position against ExportColumns, so column order is the
 * contract that ties everything together. Values stay raw until a writer formats them: the text
 * path goes through ExportDisplayText, while the sheet path stores numbers and leaves their look
 * to column formats. Saved choices take a separate path through the registry helpers, and their
 * status index gets its meaning from ExportStatusRange.
 */
#include "invoicebook/uExport.h"

#include "foundation/uDate.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Remarks.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"

#include <QtCore/QDate>

#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExportKeyPrefix = u"__Export:"_s;
// These three masks serve ExportDisplayText through the column table. FillExportSheet does not
// read them; it picks its formats by column kind, so a change here leaves the worksheet as it is.
const QString kAmountFormat = u"#,##0.00"_s;
const QString kRateFormat = u"#,##0.0"_s;
const QString kDueDateFormat = u"dd.mm.yyyy"_s;

QString exportKey(const char16_t *name)
{
    return kExportKeyPrefix + QString::fromUtf16(name);
}

// Computed dates are empty below 1, as the list shows them.
QVariant exportDueDate(TDateTime date)
{
    // The empty case is a double 0.0, not an invalid QVariant, so a Date column holds one type
    // throughout. Both ExportDisplayText and FillExportSheet test for at least 1 and show nothing
    // for it.
    return date >= 1 ? QVariant(date) : QVariant(0.0);
}

// Trailing blanks of the fixed-width columns (servers differ in keeping them).
QString exportText(const QString &text)
{
    // Leading and inner blanks stay, and a text of blanks only becomes empty. Tabs and other
    // control characters are left for the writers, which treat them differently.
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

// The sheet's texts: no carriage returns, no trailing control characters.
QString exportSheetText(QString text)
{
    // Inner line feeds survive as line breaks within the cell: "a\r\nb\r\n" becomes "a\nb". A text
    // made only of control characters ends up empty, and FillExportSheet then writes no cell for
    // it.
    text.remove(u'\r');
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() < 0x20)
        --n;
    return text.left(n);
}

// A field of the text export: a tab or line break inside a text would end the field or the
// line, so every control character becomes a blank.
QString exportLineText(QString text)
{
    // Characters are replaced one for one, so the length stays the same: "a\r\nb" becomes "a", two
    // blanks and "b".
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

// Account and cost-object numbers as the sheet shows them: number × 10 + kind digit.
double exportNumberWithKind(int value)
{
    // Moves the kind from the front of the stored number to its last digit. Kind 2 with number
    // 70001 is stored as 200070001 and becomes 70001 × 10 + 2 = 700012, which the sheet's withKind
    // format shows as 70001.2. The two belong together: without that format the number looks ten
    // times too large.
    return double(value % KontoArtFaktor) * 10 + value / KontoArtFaktor;
}

} // namespace

std::pair<int, int> ExportDefaultPeriods(const TFirmenListItem *firma, const QDate &today)
{
    // A fiscal year counts only when its first period is set and its last is not before it;
    // otherwise the calendar year below applies.
    if (const TGeschJahrListItem *gj = firma ? firma->AktuellesGJ() : nullptr;
        gj && gj->PeriodeVon > 0 && gj->PeriodeBis >= gj->PeriodeVon) {
        // closing periods 13-15 are no month of the dialog: the year ends with its twelfth
        // month
        int bis = gj->PeriodeBis;
        if (bis % 100 > 12) {
            // Counts months from year 0 so that the year can roll over. For a start of 202407 this
            // gives 2024 × 12 + 7 - 1 + 11 = 24305, which is year 2025 with remainder 5, hence
            // 202506. The added 1 turns the zero-based remainder back into a month; a start of
            // 202401 gives 202412.
            const int months = gj->PeriodeVon / 100 * 12 + gj->PeriodeVon % 100 - 1 + 11;
            bis = months / 12 * 100 + months % 12 + 1;
        }
        return {gj->PeriodeVon, bis};
    }
    return {today.year() * 100 + 1, today.year() * 100 + 12};
}

TExportSettings LoadExportSettings(const TFirmenListItem *firma)
{
    const QString section = LumerantSection();
    TExportSettings s;
    // Must come before the two reads below, which use these values as their fallback. A period the
    // user has stored overrides the fiscal year of whichever company is passed in.
    std::tie(s.PerVon, s.PerBis) = ExportDefaultPeriods(firma, ToQDate(Date()));
    // the default periods are not written back: they follow the year until the user's
    // export stores a choice
    s.PerVon = GetHKLocalInteger(section, exportKey(u"PerVon"), s.PerVon, true);
    s.PerBis = GetHKLocalInteger(section, exportKey(u"PerBis"), s.PerBis, true);
    s.DatVon = GetHKLocalText(section, exportKey(u"DatVon"), s.DatVon);
    s.DatBis = GetHKLocalText(section, exportKey(u"DatBis"), s.DatBis);
    s.Status = GetHKLocalInteger(section, exportKey(u"Status"), s.Status);
    // The index is used with the caption list and with ExportStatusRange, so a stored value
    // outside the list falls back to 0, the choice that covers all invoices in the period.
    if (s.Status < 0 || s.Status >= ExportStatusCaptions().size())
        s.Status = 0;
    // Only a stored 1 switches an option on; any other number reads as off. The fallbacks 1, 1 and
    // 0 repeat the defaults in TExportSettings and have to be changed along with them.
    s.Header = GetHKLocalInteger(section, exportKey(u"Header"), 1) == 1;
    s.Aufteil = GetHKLocalInteger(section, exportKey(u"Aufteil"), 1) == 1;
    s.Bemerkung = GetHKLocalInteger(section, exportKey(u"Bemerkung"), 0) == 1;
    s.File = GetHKLocalText(section, exportKey(u"File"), s.File);
    return s;
}

void SaveExportSettings(const TExportSettings &s, bool withFile)
{
    // Section and key names must match those in LoadExportSettings, or a choice is stored but not
    // found again. Once the periods are written here, later loads return them instead of the
    // current fiscal year.
    const QString section = LumerantSection();
    SetHKLocalInteger(section, exportKey(u"PerVon"), s.PerVon);
    SetHKLocalInteger(section, exportKey(u"PerBis"), s.PerBis);
    SetHKLocalText(section, exportKey(u"DatVon"), s.DatVon);
    SetHKLocalText(section, exportKey(u"DatBis"), s.DatBis);
    SetHKLocalInteger(section, exportKey(u"Status"), s.Status);
    SetHKLocalInteger(section, exportKey(u"Header"), s.Header ? 1 : 0);
    SetHKLocalInteger(section, exportKey(u"Aufteil"), s.Aufteil ? 1 : 0);
    SetHKLocalInteger(section, exportKey(u"Bemerkung"), s.Bemerkung ? 1 : 0);
    // Without withFile the name stored earlier stays in place.
    if (withFile)
        SetHKLocalText(section, exportKey(u"File"), s.File);
}

QStringList ExportStatusCaptions()
{
    // The position of a caption is the stored Status and the index that ExportStatusRange switches
    // on. Reordering the list would change the meaning of choices already saved; a new caption
    // needs its own case there, or it selects everything.
    return {u"alle Rechnungen im Zeitraum"_s, u"geprüfte"_s, u"ungeprüfte"_s,
            u"an FiBu übergeben"_s, u"noch nicht übergeben"_s};
}

std::pair<QString, QString> ExportStatusRange(int index)
{
    // Both ends are inclusive, as they feed a BETWEEN. Being text, they are compared character by
    // character: "3" lies between "0" and "99" because its first character does. "geprüfte" runs
    // up to 2, so an invoice with status 2 appears under choice 1 as well as choice 4.
    switch (index) {
    case 1:
        return {u"1"_s, u"2"_s};
    case 2:
        return {u"0"_s, u"0"_s};
    case 3:
        return {u"3"_s, u"3"_s};
    case 4:
        return {u"0"_s, u"2"_s};
    default:
        return {u"0"_s, u"99"_s};
    }
}

const QList<TExportColumn> &ExportColumns()
{
    using K = TExportKind;
    // Entries are matched to values by position alone, so a column added or moved here needs the
    // same change in the row list of ReadExportData. "Bemerkung" has to stay last, because both
    // writers find it as the final index. The list is built on the first call and the returned
    // reference stays valid afterwards.
    static const QList<TExportColumn> columns = {
        {u"LfdNr"_s, u"LfdNr"_s, K::Integer, {}, false},
        {u"KopfsatzLfdNr"_s, u"KopfsatzLfdNr"_s, K::Integer, {}, false},
        {u"Status"_s, u"Status"_s, K::Text, {}, false},
        {u"Firmennummer"_s, u"Firmennummer"_s, K::Integer, {}, false},
        {u"KontoNr"_s, u"KontoNr"_s, K::Account, {}, false},
        {u"KontoBez"_s, u"KontoBez"_s, K::Text, {}, true},
        {u"Gegenkonto"_s, u"Gegenkonto"_s, K::Account, {}, false},
        {u"GegenkontoBez"_s, u"GegenkontoBez"_s, K::Text, {}, true},
        {u"KST"_s, u"KST"_s, K::CostObject, {}, false},
        {u"KTR"_s, u"KTR"_s, K::CostObject, {}, false},
        {u"Belegnummer"_s, u"Belegnummer"_s, K::Float, {}, false},
        {u"BELEGDAT"_s, u"BelegDat"_s, K::IntDate, {}, false},
        {u"BUCHDAT"_s, u"BuchDat"_s, K::IntDate, {}, false},
        {u"UStProz"_s, u"UStProz"_s, K::Percent, kRateFormat, false},
        {u"Zuordnungstext"_s, u"Zuordnungstext"_s, K::Text, {}, false},
        {u"Fremdbelegnummer"_s, u"Fremdbelegnummer"_s, K::Text, {}, false},
        {u"Buchungsschluessel"_s, u"Buchungsschluessel"_s, K::Integer, {}, false},
        {u"Bruttobetrag"_s, u"Bruttobetrag"_s, K::Float, kAmountFormat, false},
        {u"Steuerbetrag"_s, u"Steuerbetrag"_s, K::Float, kAmountFormat, false},
        {u"FW_BETRAG"_s, u"FW_BETRAG"_s, K::Float, kAmountFormat, false},
        {u"BetragSkontofaehig"_s, u"BetragSkontofaehig"_s, K::Float, kAmountFormat, false},
        {u"Buchungsperiode"_s, u"Buchungsperiode"_s, K::Integer, {}, false},
        {u"VALUTADATUM"_s, u"Valutadatum"_s, K::IntDate, {}, false},
        {u"Buchungstext"_s, u"Buchungstext"_s, K::Text, {}, false},
        {u"Filiale"_s, u"Filiale"_s, K::Integer, {}, false},
        {u"Waehrung"_s, u"Waehrung"_s, K::Text, {}, false},
        {u"KTR_Ulx"_s, u"KTR_Ulx"_s, K::Text, {}, false},
        {u"Betrag"_s, u"Betrag"_s, K::Float, kAmountFormat, true},
        {u"SkontoBetrag"_s, u"SkontoBetrag"_s, K::Float, kAmountFormat, true},
        {u"SkontoBetrag2"_s, u"SkontoBetrag2"_s, K::Float, kAmountFormat, true},
        {u"SkontoDat"_s, u"SkontoDat"_s, K::Date, kDueDateFormat, true},
        {u"SkontoDat2"_s, u"SkontoDat2"_s, K::Date, kDueDateFormat, true},
        {u"NettoDat"_s, u"NettoDat"_s, K::Date, kDueDateFormat, true},
        {u"SkontoProzent"_s, u"SkontoProzent"_s, K::Float, kRateFormat, true},
        {u"SkontoProzent2"_s, u"SkontoProzent2"_s, K::Float, kRateFormat, true},
        {u"ZahlkondSchluessel"_s, u"ZahlkondSchluessel"_s, K::Integer, {}, false},
        {u"Bemerkung"_s, u"Bemerkung"_s, K::Text, {}, true},
    };
    return columns;
}

QString ExportSQL(const TExportCriteria &c)
{
    // User input enters only through parameters; the criteria merely decide which clauses are
    // added. The BETWEEN limits are inclusive, so equal limits select a single period or day.
    QString sql = u"SELECT * FROM  LMRechnungen WHERE Firmennummer = :Firma"
                  u" AND Buchungsperiode BETWEEN :PerVon AND :PerBis"
                  u" AND Status BETWEEN :StatusVon AND :StatusBis"
                  u" AND BelegDat BETWEEN :DatVon AND :DatBis"_s;
    // A split line carries its head's LfdNr in KopfsatzLfdNr. Heads have 0 or NULL there, and NULL
    // needs its own test since a comparison with 0 does not match it.
    if (!c.Aufteil)
        sql += u" AND (KopfsatzLfdNr = 0 OR KopfsatzLfdNr IS NULL)"_s;
    // The parameter exists only when this clause is added, so ReadExportData binds it under the
    // same condition.
    if (!c.Zuordnung.isEmpty())
        sql += u" AND Zuordnungstext = :Zuordnung"_s;
    sql += u" ORDER BY LfdNr"_s;
    return sql;
}

TExportData ReadExportData(TDatabase &db, const TExportCriteria &c)
{
    TQuery q(&db);
    // The statement names the table logically; MapTableNames has to run on it before the query is
    // opened.
    q.SQL().Add(MapTableNames(ExportSQL(c)));
    q.ParamByName(u"Firma"_s).SetAsInteger(c.Firma);
    q.ParamByName(u"PerVon"_s).SetAsInteger(c.PerVon);
    q.ParamByName(u"PerBis"_s).SetAsInteger(c.PerBis);
    const auto [statusVon, statusBis] = ExportStatusRange(c.Status);
    q.ParamByName(u"StatusVon"_s).SetAsString(statusVon);
    q.ParamByName(u"StatusBis"_s).SetAsString(statusBis);
    q.ParamByName(u"DatVon"_s).SetAsInteger(c.DatVon);
    q.ParamByName(u"DatBis"_s).SetAsInteger(c.DatBis);
    if (!c.Zuordnung.isEmpty())
        q.ParamByName(u"Zuordnung"_s).SetAsString(ColumnText(c.Zuordnung, ZuordnungBreite));
    q.Open();

    const TZahlkondList *terms = CompanyLists().Zahlkond;
    TExportData data;
    // Remembers which LfdNr the remark text belongs to, so consecutive rows with the same number
    // share one read. This relies on the ORDER BY LfdNr of the query. The remark is reloaded for
    // each new number, and an invoice without one gets an empty text, never that of the row
    // before.
    int remarkOf = -1;
    QString remark;
    for (; !q.Eof(); q.Next()) {
        const TRechnungRow r = ReadRechnungRow(q);
        // Stays null when there is no list of terms or the key is not in it. The row is still
        // exported, with discount rates and amounts of 0 and empty due dates.
        const TZahlkondListItem *term = nullptr;
        if (terms) {
            const int i = terms->IndexOf(c.Firma, r.ZahlkondSchluessel);
            if (i >= 0)
                term = terms->Items(i);
        }
        const TDateTime valuta = IntDateToDate(r.Valutadatum);
        const TDateTime beleg = IntDateToDate(r.BelegDat);
        const double skontoProzent = term ? term->SkontoProzent : 0;
        const double skontoProzent2 = term ? term->Skonto2Prozent : 0;
        if (c.Bemerkung && r.LfdNr != remarkOf) {
            remarkOf = r.LfdNr;
            remark = LoadRemark(db, r.LfdNr).value_or(QString());
        }
        // The order here is that of ExportColumns, value for value; a swap would put data under
        // the wrong heading without any error. Betrag is the sum of FW_Betrag and Steuerbetrag.
        // The discount amounts apply the term's percentage to the discountable part only: 2 % of
        // 1190.00 gives 23.80.
        data.Rows.append({
            r.LfdNr,
            r.KopfsatzLfdNr,
            exportText(r.Status),
            r.Firmennummer,
            r.KontoNr,
            GetKontoText(c.Firma, r.KontoNr, 0),
            r.Gegenkonto,
            GetKontoText(c.Firma, r.Gegenkonto, 0),
            r.KST,
            r.KTR,
            r.Belegnummer,
            r.BelegDat,
            r.BuchDat,
            r.UStProz,
            exportText(r.Zuordnungstext),
            exportText(r.Fremdbelegnummer),
            r.Buchungsschluessel,
            r.Bruttobetrag,
            r.Steuerbetrag,
            r.FW_Betrag,
            r.BetragSkontofaehig,
            r.Buchungsperiode,
            r.Valutadatum,
            exportText(r.Buchungstext),
            r.Filiale,
            exportText(r.Waehrung),
            exportText(r.KTR_Ulx),
            r.FW_Betrag + r.Steuerbetrag,
            skontoProzent * r.BetragSkontofaehig / 100,
            skontoProzent2 * r.BetragSkontofaehig / 100,
            exportDueDate(term ? term->SkontoFaellig(beleg, valuta) : 0),
            exportDueDate(term ? term->Skonto2Faellig(beleg, valuta) : 0),
            exportDueDate(term ? term->NettoFaellig(beleg, valuta) : 0),
            skontoProzent,
            skontoProzent2,
            r.ZahlkondSchluessel,
            c.Bemerkung ? remark : QString(),
        });
    }
    q.Close();
    return data;
}

QString ExportDisplayText(const TExportColumn &column, const QVariant &value)
{
    // Accounts and cost objects appear here as stored, for example 200070001, whereas the sheet
    // shows 70001.2. The tax rate is likewise not divided: 19 gives "19,0".
    switch (column.Kind) {
    case TExportKind::Integer:
    case TExportKind::Account:
    case TExportKind::CostObject:
    case TExportKind::IntDate:
        return QString::number(value.toInt());
    case TExportKind::Float:
    case TExportKind::Percent:
        return column.DisplayFormat.isEmpty() ? FloatToStr(value.toDouble())
                                              : FormatFloat(column.DisplayFormat, value.toDouble());
    case TExportKind::Date:
        return value.toDouble() >= 1 ? FormatDateTime(column.DisplayFormat, value.toDouble())
                                     : QString();
    case TExportKind::Text:
        return value.toString();
    }
    return value.toString();
}

void FillExportSheet(TWorksheet &sheet, const TExportData &data, const TExportSheetOptions &options,
                     Platform::IProgressSink *progress)
{
    const QList<TExportColumn> &columns = ExportColumns();
    const int columnCount = static_cast<int>(columns.size());
    // Being the last column, the remark can be skipped without leaving a gap or shifting the other
    // columns.
    const int bemerkung = columnCount - 1;
    // The columns' number formats, German codes in the file's neutral form; set on the
    // whole columns before the rows are written, so that the cells need no format of their own.
    const QString dateFormat = NeutralDateFormat(u"TT.MM.JJJJ"_s, u'.', u':');
    const QString amount = NeutralNumberFormat(u"#.##0,00"_s, u',', u'.');
    // A percent format displays the cell value times 100, which is why the rows below store the
    // rate divided by 100: 19 is written as 0.19 and shown as 19,0 %.
    const QString percent = NeutralNumberFormat(u"#.##0,0 %"_s, u',', u'.');
    const QString integer = NeutralNumberFormat(u"###0"_s, u',', u'.');
    // The backslash makes the point a literal character, not a separator, so it simply stands
    // before the last digit, the kind.
    const QString withKind = NeutralNumberFormat(u"########\\.#"_s, u',', u'.');
    for (int col = 0; col < columnCount; ++col) {
        const TExportColumn &column = columns.at(col);
        TCellFormat f;
        switch (column.Kind) {
        case TExportKind::Integer:
            f.NumberFormat = integer;
            break;
        case TExportKind::Account:
            f.NumberFormat = withKind;
            break;
        case TExportKind::CostObject:
            // Has to follow the same option as the value written for this kind further down. If
            // only one of them changed, the kind digit would be missing or be read as part of the
            // number.
            f.NumberFormat = options.KSTMitSatzart ? withKind : integer;
            break;
        case TExportKind::IntDate:
        case TExportKind::Date:
            f.NumberFormat = dateFormat;
            break;
        case TExportKind::Percent:
            f.NumberFormat = percent;
            break;
        case TExportKind::Float:
            // The voucher number is a Float column but not an amount, so it is recognised by name
            // to avoid decimals and grouping. Renaming the column in ExportColumns would silently
            // give it the amount format.
            f.NumberFormat = column.Name == u"Belegnummer"_s ? integer : amount;
            break;
        case TExportKind::Text:
            break;
        }
        if (f.NumberFormat)
            sheet.FormatColumns(col, col, f);
    }
    int row = 0;
    if (options.Header) {
        for (int col = 0; col < columnCount; ++col) {
            if (col != bemerkung || options.Bemerkung)
                sheet.SetText(row, col, columns.at(col).Header);
        }
        TCellFormat bold;
        bold.Bold = true;
        // Spans all columns, so the first cell of the remark column is bold even when the remark
        // is left out.
        sheet.FormatRange(0, 0, 0, columnCount - 1, bold);
        ++row;
    }
    if (progress)
        progress->Start(static_cast<int>(data.Rows.size()), u"Übertragung..."_s);
    for (const QList<QVariant> &values : data.Rows) {
        for (int col = 0; col < columnCount; ++col) {
            if (col == bemerkung && !options.Bemerkung)
                continue;
            const TExportColumn &column = columns.at(col);
            const QVariant &v = values.at(col);
            switch (column.Kind) {
            case TExportKind::Integer:
                sheet.SetNumber(row, col, v.toInt());
                break;
            case TExportKind::Account:
                sheet.SetNumber(row, col, exportNumberWithKind(v.toInt()));
                break;
            case TExportKind::CostObject:
                sheet.SetNumber(
                    row, col, options.KSTMitSatzart ? exportNumberWithKind(v.toInt()) : v.toInt());
                break;
            case TExportKind::IntDate:
                // A date that does not convert leaves the cell empty; a 0 would be displayed as a
                // date under the column's format. The TDateTime goes in as the plain day count,
                // which the format turns into a date.
                if (const TDateTime d = IntDateToDate(v.toInt()); d > 0)
                    sheet.SetNumber(row, col, d);
                break;
            case TExportKind::Date:
                if (v.toDouble() >= 1)
                    sheet.SetNumber(row, col, v.toDouble());
                break;
            case TExportKind::Percent:
                sheet.SetNumber(row, col, v.toDouble() / 100);
                break;
            case TExportKind::Float:
                sheet.SetNumber(row, col, v.toDouble());
                break;
            case TExportKind::Text:
                // Empty texts are not written, so those cells stay truly blank.
                if (const QString text = exportSheetText(v.toString()); !text.isEmpty())
                    sheet.SetText(row, col, text);
                break;
            }
        }
        ++row;
        if (progress)
            progress->Step(1);
    }
    // Runs after the rows because the fitted widths depend on the contents.
    for (int col = 0; col < columnCount; ++col) {
        if (col != bemerkung || options.Bemerkung)
            sheet.AutoFitColumn(col);
    }
    if (progress)
        progress->Finish();
}

QByteArray ExportTextBytes(const TExportData &data, bool header)
{
    const QList<TExportColumn> &columns = ExportColumns();
    // Header and rows share this count, which keeps the fields under their headings.
    const qsizetype columnCount = columns.size() - 1; // never the remark
    QString text;
    if (header) {
        for (qsizetype col = 0; col < columnCount; ++col)
            text += columns.at(col).Header + u'\t';
        text += u"\r\n"_s;
    }
    for (const QList<QVariant> &values : data.Rows) {
        // The text is cleaned before the tab is appended; the other way round the separator itself
        // would become a blank. The last field also gets a tab, so each line has as many tabs as
        // fields.
        for (qsizetype col = 0; col < columnCount; ++col)
            text += exportLineText(ExportDisplayText(columns.at(col), values.at(col))) + u'\t';
        text += u"\r\n"_s;
    }
    return Cp1252::fromUnicode(text);
}

void WriteExportText(const TExportData &data, bool header, const QString &fileName)
{
    // The bytes are complete before the replacement starts, so an error while building them leaves
    // an existing file untouched.
    Platform::ReplaceFileWith(fileName, ExportTextBytes(data, header));
}
