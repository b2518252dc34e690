/*
 * Maps rows of the invoice table to and from queries, builds their INSERT and UPDATE texts, and
 * holds the conversions for the codes, rates and texts stored in them. RechnungColumns is the
 * shared backbone: both statements take their column and parameter names from it, and one binding
 * routine fills either. A write sets the statement, binds the row, then executes. A rate is stored
 * as digits without its power of ten, so KursToInt and KursFromInt form a pair that needs the
 * invoice's two amounts to get the rate back. ReversalRows only builds the rows of a reversal;
 * storing them is up to the caller.
 */
#include "invoicebook/InvoiceTable.h"

#include "foundation/UtStrin.h"
#include "invoicebook/uSharedFunc.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// ---- Status ---------------------------------------------------------------------------------

QString StatusCode(TRechnungStatus status)
{
    // Adds the status number to the character '0', so status 3 becomes "3". This holds for the
    // single digits 0 to 9 only.
    return QString(QChar(u'0' + int(status)));
}

bool IsHistoryStatus(int status)
{
    // Any other number, an unknown one included, counts as not being history.
    return status == stUebergeben || status == stStorniert;
}

// ---- Booking keys and voucher kinds ------------------------------------------------------------

QString Belegart(int storedKey)
{
    // Indexed by the key without its sign, 0 to 10. Keys 7 and 9 share "AZ", and 8 and 10 share
    // "EZ".
    static const char16_t *const kinds[] = {u"  ", u"SO", u"HA", u"AR", u"ER", u"AG",
                                            u"EG", u"AZ", u"EZ", u"AZ", u"EZ"};
    // Dropping the sign gives a reversal the same kind as the key it reverses.
    const int key = std::abs(NormalizeBuchungsschluessel(storedKey));
    // Keeps the index inside the table; a larger key reads as two blanks, just as key 0 does.
    if (key > 10)
        return u"  "_s;
    return QString::fromUtf16(kinds[key]);
}

QString BuchungsschluesselText(int storedKey)
{
    const QString kind = Belegart(storedKey);
    // The reversal is tested on the stored key, since the text from Belegart no longer tells the
    // two apart.
    return IstStornoSchluessel(storedKey) ? u"storno "_s + kind : kind;
}

QStringList BuchungsschluesselNamen()
{
    // The entry at index i belongs to key i + 1. Keys 9 and 10, which Belegart also knows, have no
    // entry.
    return {u"1 - Sollbuchung"_s,      u"2 - Habenbuchung"_s,       u"3 - Ausgangsrechnung"_s,
            u"4 - Eingangsrechnung"_s, u"5 - Ausgangsgutschrift"_s, u"6 - Eingangsgutschrift"_s,
            u"7 - Ausgangszahlung"_s,  u"8 - Eingangszahlung"_s};
}

// ---- Account numbers --------------------------------------------------------------------------

QString KontoAnzeige(int konto)
{
    return KontoToStr(konto, true);
}

// ---- Exchange rate --------------------------------------------------------------------------

int KursToInt(double rate)
{
    // Written as a negation so that NaN is refused together with zero and negative rates. The 0
    // returned here is read by KursFromInt as "no rate".
    if (!(rate > 0) || !std::isfinite(rate))
        return 0;
    // Shifts the decimal point so that the leading digits become a whole number: 125.5 has
    // exponent 5 and gives 12550000, 1.95583 has exponent 7 and gives 19558300. Because trunc goes
    // toward zero, rates below 1 mostly keep seven digits: 0.5 gives 5000000. The exponent is not
    // stored.
    const double exponent = 7 - std::trunc(std::log10(rate));
    const double scaled = rate * std::pow(10.0, exponent);
    // a rate too small for a double's powers of ten has no eight digits to keep
    if (!(scaled >= 1e6 && scaled < 1e8 + 1))
        return 0;
    // The check above keeps the value at about 1e8 at most, so it fits an int.
    return int(Round(scaled));
}

namespace {

// 10^n: exact from a table where a double holds it exactly, else as pow gives it.
double powerOfTen(double n)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The index drops any fraction, so n must be a whole number here; KursFromInt passes only
    // truncated values.
    if (n >= 0 && n <= 22)
        return kPowers[int(n)];
    return std::pow(10.0, n);
}

} // namespace

// Recovers the rate, foreign currency per unit of home currency, from its stored digits. The
// amounts give only its rough size; the digits give its precision. With kurs 19558300 and amounts
// 195.58 and 100.00 the ratio is 1.9558, the candidates are 1.95583, 0.195583 and 19.5583, and the
// first is nearest.
double KursFromInt(int kurs, double fwBetrag, double bruttobetrag)
{
    if (bruttobetrag == 0)
        return 1;
    const double ratio = fwBetrag / bruttobetrag;
    // Amounts of opposite sign or a zero foreign amount give no usable ratio, and the result is 1.
    // A reversal negates both amounts, so its ratio stays positive and its rate is found as usual.
    if (!(ratio > 0) || !std::isfinite(ratio) || kurs <= 0)
        return 1;
    // a rate of 1 on equal amounts (most invoices): what the search below finds, at once
    if (kurs == 10000000 && ratio == 1)
        return 1;
    // The amounts are rounded to cents, so near a power of ten their ratio may fall on the
    // other side of it than the rate did; the neighbouring exponents are tried too.
    const double logRatio = std::log10(ratio);
    const double e0 = std::trunc(logRatio);
    double best = 1;
    double bestDistance = HUGE_VAL;
    // Example: rate 9.9996 is stored as 99996000, but amounts 1.00 and 0.10 have the ratio 10, so
    // e0 is 1 and gives 99.996. Exponent e0 - 1 gives 9.9996, which is nearer and wins.
    for (double e : {e0, e0 - 1, e0 + 1}) {
        const double candidate = kurs / powerOfTen(7 - e);
        // Measured between logarithms, so a candidate ten times too large is as far off as one ten
        // times too small.
        const double distance = std::fabs(std::log10(candidate) - logRatio);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

double BruttoAusFW(double fwBetrag, double rate)
{
    // Rounds to whole cents: 195.58 at 1.95583 is 99.9985 and becomes 100.00. The rate is the
    // divisor and must not be 0.
    return double(Round(fwBetrag / rate * 100)) / 100;
}

// ---- Fixed-width texts --------------------------------------------------------------------

QString ColumnText(const QString &text, int width)
{
    // The width counts characters, while units counts UTF-16 code units. A surrogate pair is one
    // character of two units, so it is kept or dropped whole and the result can have more units
    // than width. A width of 0 gives an empty text.
    qsizetype units = 0;
    for (int n = 0; n < width && units < text.size(); ++n) {
        // The bounds check comes before the look at the next unit; a lone surrogate at the end
        // counts as one character.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

// Finds a text column's width in characters, ignoring case. An unlisted column gets 0, and
// ColumnText then cuts its value to nothing, so each text column that is bound needs an entry
// here.
int RechnungTextBreite(const QString &column)
{
    static const struct
    {
        const char16_t *column;
        int width;
    } widths[] = {
        {u"IsDM", 1},
        {u"Zuordnungstext", ZuordnungBreite},
        {u"Fremdbelegnummer", 25},
        {u"Status", 1},
        {u"Buchungstext", 50},
        {u"Waehrung", 3},
        {u"Herkunft", 10},
        {u"HatBemerkung", 1},
        {u"KTR_Ulx", 15},
        {u"OhneWarenwert", 1},
        {u"Mengeneinheit", 3},
        {u"Auftragsnummer", 15},
        {u"Aenderungs_ID", 3},
        {u"Freigabe_ID", 3},
    };
    for (const auto &w : widths) {
        if (column.compare(QString::fromUtf16(w.column), Qt::CaseInsensitive) == 0)
            return w.width;
    }
    return 0;
}

// ---- Rows -------------------------------------------------------------------------------------

const QStringList &RechnungColumns()
{
    // These names serve as columns and as parameters. A new column also has to be bound in
    // invoiceTableBindRow and read in ReadRechnungRow, and a text column needs its width in
    // RechnungTextBreite.
    static const QStringList columns = {
        u"LfdNr"_s,
        u"Firmennummer"_s,
        u"KontoNr"_s,
        u"KST"_s,
        u"BelegDat"_s,
        u"FaelligDat"_s,
        u"Gegenkonto"_s,
        u"BuchDat"_s,
        u"IsDM"_s,
        u"UstSchluessel"_s,
        u"ZahlkondSchluessel"_s,
        u"Zuordnungstext"_s,
        u"Fremdbelegnummer"_s,
        u"Status"_s,
        u"Buchungsschluessel"_s,
        u"Bruttobetrag"_s,
        u"UStProz"_s,
        u"Steuerbetrag"_s,
        u"Buchungsperiode"_s,
        u"Valutadatum"_s,
        u"KopfsatzLfdNr"_s,
        u"Buchungstext"_s,
        u"Filiale"_s,
        u"BetragSkontofaehig"_s,
        u"Kasse"_s,
        u"Waehrung"_s,
        u"Kursdatum"_s,
        u"Kurs"_s,
        u"FW_Betrag"_s,
        u"Herkunft"_s,
        u"UebergabeDat"_s,
        u"UebergabeNr"_s,
        u"KTR"_s,
        u"HatBemerkung"_s,
        u"Belegnummer"_s,
        u"KTR_Ulx"_s,
        u"OhneWarenwert"_s,
        u"Menge"_s,
        u"Mengeneinheit"_s,
        u"Auftragsnummer"_s,
        u"Lfd_Nr_Adresse"_s,
        u"Aenderungsdatum"_s,
        u"Aenderungs_ID"_s,
        u"Freigabe_ID"_s,
    };
    return columns;
}

QString RechnungInsertSQL()
{
    const QStringList &columns = RechnungColumns();
    // The separator stands only between names, so the first parameter's colon is part of the text
    // before the list: "VALUES (:LfdNr, :Firmennummer, ...".
    return u"INSERT INTO  LMRechnungen ("_s + columns.join(u", "_s) + u") VALUES (:"_s +
           columns.join(u", :"_s) + u')';
}

namespace {

// Binds every column of the row to the parameter of its name.
void invoiceTableBindRow(TQuery &query, const TRechnungRow &row)
{
    const auto integer = [&query](const QString &name, int value) {
        query.ParamByName(name).SetAsInteger(value);
    };
    const auto number = [&query](const QString &name, double value) {
        query.ParamByName(name).SetAsFloat(value);
    };
    // Some servers keep an empty text as NULL; the table's texts are never NULL.
    const auto text = [&query](const QString &name, const QString &value) {
        // Cut first, then checked for being empty, so that a text left empty by the cut is caught
        // as well.
        query.ParamByName(name).SetAsString(
            BlankIfEmpty(ColumnText(value, RechnungTextBreite(name))));
    };
    integer(u"LfdNr"_s, row.LfdNr);
    integer(u"Firmennummer"_s, row.Firmennummer);
    integer(u"KontoNr"_s, row.KontoNr);
    integer(u"KST"_s, row.KST);
    integer(u"BelegDat"_s, row.BelegDat);
    integer(u"FaelligDat"_s, row.FaelligDat);
    integer(u"Gegenkonto"_s, row.Gegenkonto);
    integer(u"BuchDat"_s, row.BuchDat);
    text(u"IsDM"_s, row.IsDM);
    integer(u"UstSchluessel"_s, row.UstSchluessel);
    integer(u"ZahlkondSchluessel"_s, row.ZahlkondSchluessel);
    text(u"Zuordnungstext"_s, row.Zuordnungstext);
    text(u"Fremdbelegnummer"_s, row.Fremdbelegnummer);
    text(u"Status"_s, row.Status);
    integer(u"Buchungsschluessel"_s, row.Buchungsschluessel);
    number(u"Bruttobetrag"_s, row.Bruttobetrag);
    number(u"UStProz"_s, row.UStProz);
    number(u"Steuerbetrag"_s, row.Steuerbetrag);
    integer(u"Buchungsperiode"_s, row.Buchungsperiode);
    integer(u"Valutadatum"_s, row.Valutadatum);
    integer(u"KopfsatzLfdNr"_s, row.KopfsatzLfdNr);
    text(u"Buchungstext"_s, row.Buchungstext);
    integer(u"Filiale"_s, row.Filiale);
    number(u"BetragSkontofaehig"_s, row.BetragSkontofaehig);
    integer(u"Kasse"_s, row.Kasse);
    text(u"Waehrung"_s, row.Waehrung);
    integer(u"Kursdatum"_s, row.Kursdatum);
    integer(u"Kurs"_s, row.Kurs);
    number(u"FW_Betrag"_s, row.FW_Betrag);
    text(u"Herkunft"_s, row.Herkunft);
    integer(u"UebergabeDat"_s, row.UebergabeDat);
    integer(u"UebergabeNr"_s, row.UebergabeNr);
    integer(u"KTR"_s, row.KTR);
    text(u"HatBemerkung"_s, row.HatBemerkung);
    // A double in the row, unlike the other numbers that identify something, so it is bound as a
    // float and read back as one.
    number(u"Belegnummer"_s, row.Belegnummer);
    text(u"KTR_Ulx"_s, row.KTR_Ulx);
    text(u"OhneWarenwert"_s, row.OhneWarenwert);
    number(u"Menge"_s, row.Menge);
    text(u"Mengeneinheit"_s, row.Mengeneinheit);
    text(u"Auftragsnummer"_s, row.Auftragsnummer);
    integer(u"Lfd_Nr_Adresse"_s, row.Lfd_Nr_Adresse);
    integer(u"Aenderungsdatum"_s, row.Aenderungsdatum);
    text(u"Aenderungs_ID"_s, row.Aenderungs_ID);
    text(u"Freigabe_ID"_s, row.Freigabe_ID);
}

void invoiceTableSetSQL(TQuery &query, const QString &sql)
{
    if (query.SQL().Count() != 1 || query.SQL()[0] != sql) {
        query.SQL().Clear();
        query.SQL().Add(sql);
    }
}

} // namespace

void InsertRechnungRow(TQuery &query, const TRechnungRow &row)
{
    // The statement has to be in place before the binding, which looks its parameters up by name.
    // The row must already carry its LfdNr.
    invoiceTableSetSQL(query, MapTableNames(RechnungInsertSQL()));
    invoiceTableBindRow(query, row);
    query.ExecSQL();
}

QString RechnungUpdateSQL()
{
    QStringList sets;
    for (const QString &column : RechnungColumns()) {
        // LfdNr selects the line and is never changed. It still appears as a parameter in the
        // WHERE clause, so the same binding fits both this statement and the insert.
        if (column != u"LfdNr"_s)
            sets.append(column + u" = :"_s + column);
    }
    return u"UPDATE  LMRechnungen SET "_s + sets.join(u", "_s) + u" WHERE LfdNr = :LfdNr"_s;
}

qint64 UpdateRechnungRow(TQuery &query, const TRechnungRow &row)
{
    invoiceTableSetSQL(query, MapTableNames(RechnungUpdateSQL()));
    invoiceTableBindRow(query, row);
    query.ExecSQL();
    // The line is selected by LfdNr alone; 0 means that no line was updated.
    return query.RowsAffected();
}

QString ZeileGeaendertText(int lfdNr)
{
    return u"Die Rechnungszeile %1 wurde inzwischen an einem anderen Arbeitsplatz geändert oder "
           u"übertragen."_s.arg(lfdNr);
}

TRechnungRow ReadRechnungRow(const TDataSet &dataSet)
{
    TRechnungRow row;
    // A column that the data set lacks and one that is NULL are treated alike: the row keeps its
    // initial value. A row read from a query with only some columns should not go to
    // UpdateRechnungRow, which writes every column and would overwrite the others with those
    // initial values.
    const auto field = [&dataSet](const char16_t *name) -> const TField * {
        const TField *f = dataSet.FindField(QString::fromUtf16(name));
        return f && !f->IsNull() ? f : nullptr;
    };
    const auto integer = [&field](const char16_t *name, int &value) {
        if (const TField *f = field(name))
            value = f->AsInteger();
    };
    const auto number = [&field](const char16_t *name, double &value) {
        if (const TField *f = field(name))
            value = f->AsFloat();
    };
    const auto text = [&field](const char16_t *name, QString &value) {
        if (const TField *f = field(name))
            value = f->AsString();
    };
    integer(u"LfdNr", row.LfdNr);
    integer(u"Firmennummer", row.Firmennummer);
    integer(u"KontoNr", row.KontoNr);
    integer(u"KST", row.KST);
    integer(u"BelegDat", row.BelegDat);
    integer(u"FaelligDat", row.FaelligDat);
    integer(u"Gegenkonto", row.Gegenkonto);
    integer(u"BuchDat", row.BuchDat);
    text(u"IsDM", row.IsDM);
    integer(u"UstSchluessel", row.UstSchluessel);
    integer(u"ZahlkondSchluessel", row.ZahlkondSchluessel);
    text(u"Zuordnungstext", row.Zuordnungstext);
    text(u"Fremdbelegnummer", row.Fremdbelegnummer);
    text(u"Status", row.Status);
    integer(u"Buchungsschluessel", row.Buchungsschluessel);
    number(u"Bruttobetrag", row.Bruttobetrag);
    number(u"UStProz", row.UStProz);
    number(u"Steuerbetrag", row.Steuerbetrag);
    integer(u"Buchungsperiode", row.Buchungsperiode);
    integer(u"Valutadatum", row.Valutadatum);
    integer(u"KopfsatzLfdNr", row.KopfsatzLfdNr);
    text(u"Buchungstext", row.Buchungstext);
    integer(u"Filiale", row.Filiale);
    number(u"BetragSkontofaehig", row.BetragSkontofaehig);
    integer(u"Kasse", row.Kasse);
    text(u"Waehrung", row.Waehrung);
    integer(u"Kursdatum", row.Kursdatum);
    integer(u"Kurs", row.Kurs);
    number(u"FW_Betrag", row.FW_Betrag);
    text(u"Herkunft", row.Herkunft);
    integer(u"UebergabeDat", row.UebergabeDat);
    integer(u"UebergabeNr", row.UebergabeNr);
    integer(u"KTR", row.KTR);
    text(u"HatBemerkung", row.HatBemerkung);
    number(u"Belegnummer", row.Belegnummer);
    text(u"KTR_Ulx", row.KTR_Ulx);
    text(u"OhneWarenwert", row.OhneWarenwert);
    number(u"Menge", row.Menge);
    text(u"Mengeneinheit", row.Mengeneinheit);
    text(u"Auftragsnummer", row.Auftragsnummer);
    integer(u"Lfd_Nr_Adresse", row.Lfd_Nr_Adresse);
    integer(u"Aenderungsdatum", row.Aenderungsdatum);
    text(u"Aenderungs_ID", row.Aenderungs_ID);
    text(u"Freigabe_ID", row.Freigabe_ID);
    return row;
}

// Builds the reversal of an invoice, its head first and then its lines. lfdNr comes in as the last
// number used and goes out as the last one given: from 100, a head with two lines gets 101, 102
// and 103, and both lines point to head 101.
QList<QVariantMap> ReversalRows(const QVariantMap &head, const QList<QVariantMap> &lines, int key,
                                int &lfdNr)
{
    const auto reversed = [key, &lfdNr](QVariantMap row, std::initializer_list<QString> negated) {
        // Read before LfdNr is overwritten below; the copy keeps it in Herkunft as a reference to
        // the row it reverses. The row is passed by value, so the caller's maps stay unchanged.
        const QString source = row.value(u"LfdNr"_s).toString();
        // A column that is missing or NULL converts to 0 and is stored as a zero amount.
        for (const QString &column : negated)
            row.insert(column, -row.value(column).toDouble());
        // Replaces the values copied from the source, so the new row starts as a freshly entered
        // one with no transfer, release or remark taken over.
        row.insert({{u"LfdNr"_s, ++lfdNr},
                    {u"Buchungsschluessel"_s, key},
                    {u"Status"_s, StatusCode(stErfasst)},
                    {u"Herkunft"_s, source},
                    {u"UebergabeNr"_s, 0},
                    {u"UebergabeDat"_s, 0},
                    {u"Freigabe_ID"_s, u" "_s},
                    {u"HatBemerkung"_s, u"0"_s}});
        return row;
    };
    QList<QVariantMap> rows;
    rows.reserve(1 + lines.size());
    rows.append(reversed(
        head, {u"FW_Betrag"_s, u"Bruttobetrag"_s, u"BetragSkontofaehig"_s, u"Steuerbetrag"_s}));
    // Taken before the loop, because every line advances lfdNr further.
    const int copy = lfdNr;
    for (const QVariantMap &line : lines) {
        // Unlike the head, a line keeps its BetragSkontofaehig as it was.
        QVariantMap row = reversed(line, {u"FW_Betrag"_s, u"Bruttobetrag"_s, u"Steuerbetrag"_s});
        // Links the line to the new head instead of the one it was copied from.
        row.insert(u"KopfsatzLfdNr"_s, copy);
        rows.append(row);
    }
    return rows;
}
