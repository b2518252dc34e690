/*
 * Reads the invoice list from the database and presents it as a fixed set of fields, partly table
 * columns and partly values computed per row. SetFilter puts the SQL and parameters together;
 * opening then maps each entry of kFields to its source in m_source. GetFieldData follows that map
 * and lets calculate fill the computed values at most once per row, using the callbacks in
 * Lookups. Converted texts are made by showText and remembered per field, account names per
 * account; both memories last until the query is closed or opened again. The free functions supply
 * the default column layout, single display texts, sum column tests and date ranges.
 */
#include "invoicebook/InvoiceList.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "platform/Codepages.h"
#include "platform/SysUtils.h"

#include <array>
#include <bit>
#include <cmath>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// How a field is shown.
enum class TShow {
    Plain,      // as the list shows the value
    Konto,      // account number with kind digit
    Gegenkonto, // a head's contra account: "div" for a split booking (0), else as Konto
    KST,        // cost object, "div." for none
    BS,         // booking key as voucher kind
    IntDate,    // integer date
    Date,       // date
    Betrag,     // amount "%.2n" (the row cache's own text of a float)
    Format,     // FormatFloat with the field's format
};

// The computed fields, numbered as m_calc holds them.
enum TCalc : int {
    // The values index m_calc and are also coded into m_source, so they must run from 0 without
    // gaps up to cCount.
    cKontoBez,
    cGegenkontoBez,
    cBetrag,
    cNettoFaelligDat,
    cZahlungskondition,
    cSkontoDat,
    cSkontobetrag,
    cSkontoDat2,
    cSkontoProzent,
    cSkontoProzent2,
    cSkontobetrag2,
    cWaehrungskurs,
    cKontoKurzanschrift,
    cCount
};

struct TFieldSpec
{
    const char16_t *name;
    const char16_t *label; // nullptr: the name
    TShow show;
    const char16_t *format = nullptr;
    // Tells the two sorts of field apart: -1 reads the table column called name, 0 or more is a
    // TCalc. calcType and calcSize count only for the latter, since a table column brings its own
    // type and size.
    int calc = -1; // a computed field
    TFieldType calcType = ftUnknown;
    int calcSize = 0;
};

// The list's fields in the order the layouts number them.
const TFieldSpec kFields[] = {
    {u"Zuordnungstext", nullptr, TShow::Plain},
    {u"Belegnummer", nullptr, TShow::Format, u"#0"},
    {u"KontoNr", u"Konto", TShow::Konto},
    {u"KontoBez", nullptr, TShow::Plain, nullptr, cKontoBez, ftString, 60},
    {u"Gegenkonto", nullptr, TShow::Gegenkonto},
    {u"GegenkontoBez", nullptr, TShow::Plain, nullptr, cGegenkontoBez, ftString, 60},
    {u"Buchungsschluessel", u"BS", TShow::BS},
    {u"Betrag", u"Nettobetrag", TShow::Betrag, u"#,##0.00", cBetrag, ftFloat},
    {u"FW_Betrag", u"Betrag [FW]", TShow::Betrag, u"#,##0.00"},
    {u"Steuerbetrag", nullptr, TShow::Betrag, u"#,##0.00"},
    {u"Waehrung", u" ", TShow::Plain},
    {u"UstSchluessel", nullptr, TShow::Plain},
    {u"UStProz", u"USt %", TShow::Format, u"#,##0.0%"},
    {u"Buchungstext", nullptr, TShow::Plain},
    {u"NettoFaelligDat", u"Netto Fällig", TShow::Date, nullptr, cNettoFaelligDat, ftDate},
    {u"ZahlkondSchluessel", u"Zahlkond.", TShow::Plain},
    {u"Zahlungskondition", nullptr, TShow::Plain, nullptr, cZahlungskondition, ftString, 50},
    {u"SkontoDat", u"Skonto Fällig", TShow::Date, nullptr, cSkontoDat, ftDate},
    {u"Skontobetrag", nullptr, TShow::Betrag, u"#,##0.00", cSkontobetrag, ftFloat},
    {u"LfdNr", nullptr, TShow::Plain},
    {u"Status", nullptr, TShow::Plain},
    {u"Fremdbelegnummer", nullptr, TShow::Plain},
    {u"Firmennummer", nullptr, TShow::Plain},
    {u"Buchungsperiode", nullptr, TShow::Plain},
    {u"Filiale", nullptr, TShow::Plain},
    {u"HatBemerkung", nullptr, TShow::Plain},
    {u"KTR_Ulx", nullptr, TShow::Plain},
    {u"OhneWarenwert", nullptr, TShow::Plain},
    {u"Kurs", nullptr, TShow::Plain},
    {u"Herkunft", nullptr, TShow::Plain},
    {u"Auftragsnummer", nullptr, TShow::Plain},
    {u"Lfd_Nr_Adresse", nullptr, TShow::Plain},
    {u"Aenderungs_ID", nullptr, TShow::Plain},
    {u"Freigabe_ID", nullptr, TShow::Plain},
    {u"KST", nullptr, TShow::KST},
    {u"KTR", nullptr, TShow::KST},
    {u"Bruttobetrag", nullptr, TShow::Betrag, u"#,##0.00"},
    {u"BetragSkontofaehig", u"Skontofähig", TShow::Betrag, u"#,##0.00"},
    {u"UebergabeNr", u"ÜbergabeNr", TShow::Plain},
    {u"SkontoDat2", u"Skonto Fällig 2", TShow::Date, nullptr, cSkontoDat2, ftDate},
    {u"SkontoProzent", nullptr, TShow::Format, u"#,##0.0", cSkontoProzent, ftFloat},
    {u"SkontoProzent2", nullptr, TShow::Format, u"#,##0.0", cSkontoProzent2, ftFloat},
    {u"Skontobetrag2", nullptr, TShow::Betrag, u"#,##0.00", cSkontobetrag2, ftFloat},
    {u"BelegDat", nullptr, TShow::IntDate},
    {u"FaelligDat", u"FälligDat", TShow::IntDate},
    {u"BuchDat", nullptr, TShow::IntDate},
    {u"Valutadatum", u"ValutaDat", TShow::IntDate},
    {u"Kursdatum", nullptr, TShow::IntDate},
    {u"UebergabeDat", u"ÜbergabeDat", TShow::IntDate},
    {u"Aenderungsdatum", nullptr, TShow::IntDate},
    {u"Menge", nullptr, TShow::Format, u"#,##0.000"},
    {u"Mengeneinheit", u"ME", TShow::Plain},
    {u"Waehrungskurs", u"Währungskurs", TShow::Format, u"#,##0.0000", cWaehrungskurs, ftFloat},
    {u"KontoKurzanschrift", nullptr, TShow::Plain, nullptr, cKontoKurzanschrift, ftString, 25},
};
// An index into kFields is the field's number everywhere: in m_source, in m_texts, in Fields() and
// in layouts. Inserting or moving an entry would make an existing layout point to other fields, so
// a new field belongs at the end.
constexpr int kFieldCount = int(std::size(kFields));

// Source of a field that the table does not have: read as null.
constexpr int kMissing = -1000000;

// The columns the computed fields read.
enum TInput : int {
    // Must stay in the same order as kInputs, which gives the column name for each value.
    iKontoNr,
    iGegenkonto,
    iFW_Betrag,
    iSteuerbetrag,
    iZahlkondSchluessel,
    iBelegDat,
    iValutadatum,
    iBetragSkontofaehig,
    iKurs,
    iBruttobetrag,
    iCount
};
// Each name must also be in kFields as a table column. A computed one, such as Betrag, would have
// a negative source and be read as 0 by calculate.
const char16_t *const kInputs[iCount] = {
    u"KontoNr",  u"Gegenkonto",  u"FW_Betrag",          u"Steuerbetrag", u"ZahlkondSchluessel",
    u"BelegDat", u"Valutadatum", u"BetragSkontofaehig", u"Kurs",         u"Bruttobetrag",
};

int fieldIndexOf(const QString &name)
{
    // Ignores case, so the database's spelling of a name does not matter. Gives -1 for an unknown
    // name; InvoiceListDefaultLayout and calculate use the result as an index without testing it,
    // so their names must be in kFields.
    for (int i = 0; i < kFieldCount; ++i) {
        if (name.compare(QString::fromUtf16(kFields[i].name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

double numberOf(const TFieldData &d)
{
    switch (d.kind) {
    case TFieldData::Integer:
    case TFieldData::Boolean:
        return double(d.integer);
    case TFieldData::Float:
    case TFieldData::DateTime:
        return d.number;
    case TFieldData::Text:
        // A text value comes either as a pointer to a QString or as a UTF-16 pointer with a
        // length; column reads it the same way.
        return ParseFloatOrZero(d.string ? *d.string : QString::fromUtf16(d.utf16, d.length));
    default:
        return 0;
    }
}

// The value of the field as read once (d): numbers straight from the buffer, anything
// else through the field's own conversion.
int integerOf(const TField &field, const TFieldData &d)
{
    return d.kind == TFieldData::Integer ? int(d.integer) : field.AsInteger();
}

double floatOf(const TField &field, const TFieldData &d)
{
    switch (d.kind) {
    case TFieldData::Integer:
        return double(d.integer);
    case TFieldData::Float:
    case TFieldData::DateTime:
        return d.number;
    default:
        return field.AsFloat();
    }
}

TDateTime dateOf(const TField &field, const TFieldData &d)
{
    return d.kind == TFieldData::DateTime || d.kind == TFieldData::Float ? d.number
                                                                         : field.AsDateTime();
}

QString showText(const TFieldSpec &spec, const TField &field, const TFieldData &d,
                 bool kstMitSatzart)
{
    // Tested ahead of the kinds so that a null contra account or cost object shows nothing, while
    // a stored 0 shows "div" or "div.".
    if (d.kind == TFieldData::Null)
        return QString();
    switch (spec.show) {
    case TShow::Konto:
        return KontoAnzeige(integerOf(field, d));
    case TShow::Gegenkonto: {
        const int konto = integerOf(field, d);
        return konto == 0 ? u"div"_s : KontoAnzeige(konto);
    }
    case TShow::KST:
        return KSTText(integerOf(field, d), kstMitSatzart);
    case TShow::BS:
        return BuchungsschluesselText(integerOf(field, d));
    case TShow::IntDate:
        return IntDateText(integerOf(field, d));
    case TShow::Date:
        return DateText(dateOf(field, d));
    case TShow::Format: {
        const double value = floatOf(field, d);
        // whole numbers shown as such (voucher numbers) need no format to be parsed
        if (std::u16string_view(spec.format) == u"#0" && value == std::trunc(value) &&
            std::abs(value) < 1e15)
            return QString::number(qint64(value));
        return FormatFloat(QString::fromUtf16(spec.format), value);
    }
    default:
        return field.AsString();
    }
}

QString showText(const TFieldSpec &spec, const TField &field, bool kstMitSatzart)
{
    TFieldData d;
    field.GetData(d);
    return showText(spec, field, d, kstMitSatzart);
}

} // namespace

// ---- Voucher kinds --------------------------------------------------------------------------

QList<int> BelegartKeys(TBelegartFilter kind)
{
    // Each kind has its key, the negative of it and 100 minus it: 4, -4 and 96 for bfER. A
    // combination of kinds matches no case and gives an empty list, so callers must ask for one
    // kind at a time.
    switch (kind) {
    case bfER:
        return {4, -4, 96};
    case bfEG:
        return {6, -6, 94};
    case bfAR:
        return {3, -3, 97};
    case bfAG:
        return {5, -5, 95};
    default:
        return {};
    }
}

// ---- The query text ---------------------------------------------------------------------------

QStringList InvoiceListSQL()
{
    // The last line is a blank placeholder that SetFilter replaces with the filter line, so it has
    // to stay last. BETWEEN includes both ends of the status and date ranges.
    return {u"SELECT *"_s,
            u"FROM  LMRechnungen"_s,
            u"WHERE Firmennummer = :Firma"_s,
            u"  AND Status BETWEEN :MinStatus AND :MaxStatus"_s,
            u"  AND KopfsatzLfdNr = 0"_s,
            u"  AND BelegDat BETWEEN :vonDat AND :bisDat"_s,
            u" "_s};
}

QString InvoiceListFilterLine(const TInvoiceListFilter &filter)
{
    // The :Zuordnung parameter exists only when the filter has a text; SetFilter binds it under
    // the same condition, and the two must stay in step.
    QString line = filter.Zuordnung.isEmpty() ? u" "_s : u" AND Zuordnungstext = :Zuordnung "_s;
    QStringList kinds;
    for (TBelegartFilter kind : {bfEG, bfER, bfAR, bfAG}) {
        if (!(filter.Kinds & kind))
            continue;
        QStringList keys;
        for (int key : BelegartKeys(kind))
            keys << u"Buchungsschluessel = "_s + QString::number(key);
        kinds << keys.join(u" OR "_s);
    }
    // The brackets are needed because AND binds tighter than OR; without them the later keys would
    // match whatever the company, status or date. For bfEG alone the line ends in "AND
    // (Buchungsschluessel = 6 OR Buchungsschluessel = -6 OR Buchungsschluessel = 94)". With no
    // kind chosen the SQL does not restrict kinds, and SetFilter's return value tells the caller.
    if (!kinds.isEmpty())
        line += u" AND ("_s + kinds.join(u" OR "_s) + u')';
    return line;
}

// ---- Fields -------------------------------------------------------------------------------------

const QStringList &InvoiceListFieldNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TFieldSpec &spec : kFields)
            n << QString::fromUtf16(spec.name);
        return n;
    }();
    return names;
}

QByteArray InvoiceListDefaultLayout()
{
    // field, width, alignment (1 right)
    const struct
    {
        const char16_t *field;
        int width, alignment;
    } columns[] = {
        {u"Zuordnungstext", 154, 0},
        {u"Belegnummer", 89, 1},
        {u"KontoNr", 74, 1},
        {u"KontoBez", 154, 0},
        {u"Gegenkonto", 74, 1},
        {u"GegenkontoBez", 154, 0},
        {u"Buchungsschluessel", 74, 1},
        {u"Betrag", 89, 1},
        {u"FW_Betrag", 89, 1},
        {u"Steuerbetrag", 89, 1},
        {u"Waehrung", 73, 0},
        {u"UstSchluessel", 74, 1},
        {u"UStProz", 89, 1},
        {u"Buchungstext", 154, 0},
        {u"NettoFaelligDat", 73, 0},
        {u"ZahlkondSchluessel", 74, 1},
        {u"Zahlungskondition", 154, 0},
        {u"SkontoDat", 73, 0},
        {u"Skontobetrag", 89, 1},
        {u"LfdNr", 74, 1},
        {u"Status", 73, 0},
        {u"KST", 74, 1},
        {u"Fremdbelegnummer", 154, 0},
        {u"Firmennummer", 74, 1},
        {u"Bruttobetrag", 89, 1},
        {u"Buchungsperiode", 74, 1},
    };
    QByteArray raw;
    // Each column becomes four values, each followed by a tab: field number, width, alignment and
    // caption. KontoNr gives 2, 74, 1 and "Konto". The caption is encoded in code page 1252 and
    // the whole text is escaped at the end, tabs included.
    for (const auto &c : columns) {
        const int field = fieldIndexOf(QString::fromUtf16(c.field));
        const TFieldSpec &spec = kFields[field];
        const QString caption = QString::fromUtf16(spec.label ? spec.label : spec.name);
        raw += QByteArray::number(field) + '\t' + QByteArray::number(c.width) + '\t' +
               QByteArray::number(c.alignment) + '\t' + Cp1252::fromUnicode(caption) + '\t';
    }
    raw += "-1S0S";
    return EscapeCtrlCharsAnsi(raw, '|');
}

QString KSTText(int kst, bool mitSatzart)
{
    // Cost object 0 means none, or several, so it gets a word in place of a number in both display
    // modes.
    if (kst == 0)
        return u"div."_s;
    return mitSatzart ? KontoToStr(kst, true) : QString::number(kst);
}

QString IntDateText(int intDate)
{
    const TDateTime date = IntDateToDate(intDate);
    return date > 0 ? DateToStr(date) : QString();
}

QString DateText(TDateTime date)
{
    // The whole part of a TDateTime counts days, so a value below 1 holds no day and gives an
    // empty text.
    return date >= 1 ? DateToStr(date) : QString();
}

QString BetragText(double betrag)
{
    return Format(u"%.2n"_s, {betrag});
}

QString BetragMitWaehrung(const QString &betragText, const QString &waehrung,
                          const QString &hauswaehrung)
{
    // Codes are compared trimmed and in capitals. With home currency "EUR", the text "10,00" and
    // "usd " give "10,00 USD", while "eur" leaves the text as it is. An empty amount gets no code,
    // so a null stays blank.
    const QString code = waehrung.trimmed().toUpper();
    if (betragText.isEmpty() || code.isEmpty() || code == hauswaehrung.trimmed().toUpper())
        return betragText;
    return betragText + u' ' + code;
}

// ---- The query ------------------------------------------------------------------------------

TInvoiceListQuery::TInvoiceListQuery(TDatabase *database) : TQuery(database)
{
    SetName(u"qryVorerfasste"_s);
    // The parameters are named in the SQL text, so it is assigned before they are set.
    SQL().Assign(InvoiceListSQL());
    ParamByName(u"Firma"_s).SetAsInteger(0);
    ParamByName(u"MinStatus"_s).SetAsString(StatusCode(stErfasst));
    ParamByName(u"MaxStatus"_s).SetAsString(StatusCode(stUebergabeStorniert));
    ParamByName(u"vonDat"_s).SetAsInteger(0);
    ParamByName(u"bisDat"_s).SetAsInteger(20031231);
}

bool TInvoiceListQuery::SetFilter(const TInvoiceListFilter &filter)
{
    // Leaves the query closed: the caller opens it afterwards, and InternalOpen then rebuilds the
    // field map and empties the text memories.
    Close();
    QStringList lines = InvoiceListSQL();
    lines.last() = InvoiceListFilterLine(filter);
    if (SQL().Lines() != lines)
        SQL().Assign(lines);
    ParamByName(u"Firma"_s).SetAsInteger(filter.Firma);
    // The usual list covers the codes from stErfasst to stUebergabeStorniert, the history those
    // from stUebergeben to stStorniert. The comparison in the SQL is on the code texts, so the
    // ranges depend on how the codes sort.
    ParamByName(u"MinStatus"_s).SetAsString(StatusCode(filter.Historie ? stUebergeben : stErfasst));
    ParamByName(u"MaxStatus"_s)
        .SetAsString(StatusCode(filter.Historie ? stStorniert : stUebergabeStorniert));
    ParamByName(u"vonDat"_s).SetAsInteger(filter.VonDat);
    ParamByName(u"bisDat"_s).SetAsInteger(filter.BisDat);
    if (!filter.Zuordnung.isEmpty())
        ParamByName(u"Zuordnung"_s).SetAsString(ColumnText(filter.Zuordnung, ZuordnungBreite));
    // False when no voucher kind is chosen. The SQL would then return vouchers of every kind, so
    // the caller has to handle this case itself.
    return (filter.Kinds & bfAlle) != 0;
}

TSortColType TInvoiceListQuery::SortColTypeOf(int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= kFieldCount)
        return sctNone;
    switch (kFields[fieldIndex].show) {
    case TShow::Konto:
    case TShow::Gegenkonto:
        return sctMorvekKonto;
    case TShow::KST:
        // Follows KSTText: with the kind digit the text has the form of an account number, without
        // it that of a plain number.
        return Lookups.KSTMitSatzart ? sctMorvekKonto : sctNumeric;
    case TShow::IntDate:
    case TShow::Date:
        return sctDateTime;
    case TShow::BS:
        return sctString;
    case TShow::Betrag:
    case TShow::Format:
        // their texts carry separators, a "%" or nothing for NULL
        return sctNumeric;
    default:
        return sctNone;
    }
}

bool TInvoiceListQuery::IsKontoField(int fieldIndex) const
{
    return fieldIndex >= 0 && fieldIndex < kFieldCount &&
           (kFields[fieldIndex].show == TShow::Konto ||
            kFields[fieldIndex].show == TShow::Gegenkonto);
}

bool TInvoiceListQuery::InternalOpen()
{
    MapDataSetTableNames(*this);
    // Has to come first: the loop below looks up the columns as the database delivered them, and
    // SetFields then replaces that list with the fixed one.
    const bool hasRow = TQuery::InternalOpen();
    // The fixed order over the columns as the database gave them.
    QList<TFieldDef> defs;
    // One number per field says where its value comes from: 0 or more is a database column, -1 and
    // below a computed field, kMissing neither.
    m_source.assign(std::size_t(kFieldCount), kMissing);
    for (int i = 0; i < kFieldCount; ++i) {
        const TFieldSpec &spec = kFields[i];
        const QString name = QString::fromUtf16(spec.name);
        if (spec.calc >= 0) {
            // Shifted by one so that computed field 0 does not collide with database column 0:
            // cKontoBez (0) becomes -1, cBetrag (2) becomes -3. GetFieldData reverses it with -1 -
            // source.
            m_source[std::size_t(i)] = -1 - spec.calc;
            defs.append({name, spec.calcType, spec.calcSize});
            continue;
        }
        // A column the table lacks still gets a definition, as an empty text field, so the numbers
        // of the fields after it do not shift.
        TFieldDef def{name, ftString, 0};
        if (const TField *f = FindField(name)) {
            m_source[std::size_t(i)] = f->Index();
            def.type = f->DataType();
            def.size = f->Size();
        }
        defs.append(def);
    }
    SetFields(defs);
    setUpFields();
    // texts of the last opening may follow other format settings or look-ups
    m_texts.assign(std::size_t(kFieldCount), TTextMemo());
    m_textsKSTMitSatzart = Lookups.KSTMitSatzart;
    m_kontoTexts.clear();
    // m_row is no position in the list but a count that grows with every opening and move.
    // calculate compares it with m_calcRow, and -1 there forces a new calculation.
    ++m_row;
    m_calcRow = -1;
    return hasRow;
}

void TInvoiceListQuery::InternalClose()
{
    TQuery::InternalClose();
    m_calcRow = -1;
    m_texts.clear();
    m_kontoTexts.clear();
}

bool TInvoiceListQuery::InternalFirst()
{
    // Raised on every move, including a return to the first row; otherwise calculate would hand
    // out the values of the row left behind.
    ++m_row;
    return TQuery::InternalFirst();
}

bool TInvoiceListQuery::InternalNext()
{
    ++m_row;
    return TQuery::InternalNext();
}

void TInvoiceListQuery::setUpFields()
{
    for (int i = 0; i < kFieldCount; ++i) {
        const TFieldSpec &spec = kFields[i];
        TField &field = Fields(i);
        field.SetDisplayLabel(QString::fromUtf16(spec.label ? spec.label : spec.name));
        field.SetCalculated(spec.calc >= 0);
        if (spec.format)
            field.SetDisplayFormat(QString::fromUtf16(spec.format));
        // Amounts keep their numbers in the row cache (its text of a float is "%.2n");
        // every other converted text is what the cache keeps and shows.
        if (spec.show == TShow::Plain || spec.show == TShow::Betrag)
            continue;
        // The handler keeps the field's number, which fieldText needs to find both the kFields
        // entry and the memo of that field.
        field.SetOnGetText(
            [this, i](const TField &sender, QString &text, bool) { text = fieldText(i, sender); });
    }
}

QString TInvoiceListQuery::fieldText(int index, const TField &field)
{
    const TFieldSpec &spec = kFields[index];
    // The remembered texts hold for the KSTMitSatzart setting at opening. If it changed since, or
    // the query is closed and m_texts is empty, the text is made afresh and not stored.
    if (std::size_t(index) >= m_texts.size() || m_textsKSTMitSatzart != Lookups.KSTMitSatzart)
        return showText(spec, field, Lookups.KSTMitSatzart);
    TTextMemo &memo = m_texts[std::size_t(index)];
    TFieldData d;
    field.GetData(d);
    if (memo.off || d.kind == TFieldData::Null)
        return showText(spec, field, d, Lookups.KSTMitSatzart);
    // the value exactly as the text is made of it
    quint64 key = 0;
    // Whole numbers are widened with their sign, so -4 and 4 have different keys. Dates and floats
    // use the bit pattern of the double: only identical values share a text, and nothing is
    // rounded together.
    switch (spec.show) {
    case TShow::Konto:
    case TShow::Gegenkonto:
    case TShow::KST:
    case TShow::BS:
    case TShow::IntDate:
        key = quint64(qint64(integerOf(field, d)));
        break;
    case TShow::Date:
        key = std::bit_cast<quint64>(double(dateOf(field, d)));
        break;
    case TShow::Format:
        key = std::bit_cast<quint64>(floatOf(field, d));
        break;
    default:
        return showText(spec, field, d, Lookups.KSTMitSatzart);
    }
    ++memo.lookups;
    if (const QString *known = memo.texts.find(key))
        return *known;
    QString text = showText(spec, field, d, Lookups.KSTMitSatzart);
    ++memo.misses;
    // Gives up remembering for a field whose values rarely repeat. After 2000 look-ups with 1001
    // misses the memo is emptied and stays off until the next opening; with exactly 1000 misses it
    // goes on.
    if (memo.lookups >= 2000 && memo.misses * 2 > memo.lookups) {
        memo.off = true;
        memo.texts.clear();
    } else if (memo.texts.size() < 20000) {
        memo.texts.insert(key, text);
    }
    return text;
}

std::size_t TInvoiceListQuery::TTextTable::slotOf(quint64 key) const
{
    // Fibonacci hashing: the high bits of the product spread keys that differ in low bits
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
}

const QString *TInvoiceListQuery::TTextTable::find(quint64 key) const
{
    // Also protects slotOf, which with m_bits at 0 would shift by 64, and that is undefined in
    // C++.
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    // Probes slot after slot, wrapping round at the end, until the key or an empty slot turns up.
    // insert keeps at least half of the slots empty, so the loop ends. A slot's text is the index
    // in m_texts plus 1, with 0 meaning empty.
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.text == 0)
            return nullptr;
        if (slot.key == key)
            return &m_texts[slot.text - 1];
    }
}

void TInvoiceListQuery::TTextTable::insert(quint64 key, const QString &text)
{
    // Does not look for an existing entry, so the caller must have tried find first; a key
    // inserted twice would take up two slots.
    m_keys.push_back(key);
    m_texts.push_back(text);
    // Grows as soon as more than half of the slots would be used. The first text creates 64 slots
    // (6 bits), the 33rd makes 66 > 64 and doubles them to 128. Since slotOf depends on m_bits,
    // all keys are then placed again, the new one among them.
    if (m_texts.size() * 2 > m_slots.size()) {
        m_bits = std::max(m_bits + 1, 6);
        m_slots.assign(std::size_t(1) << m_bits, Slot());
        for (std::size_t k = 0; k < m_keys.size(); ++k)
            place(m_keys[k], quint32(k + 1));
    } else {
        place(key, quint32(m_texts.size()));
    }
}

void TInvoiceListQuery::TTextTable::place(quint64 key, quint32 text)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slotOf(key);
    while (m_slots[i].text != 0)
        i = (i + 1) & mask;
    m_slots[i] = Slot{key, text};
}

void TInvoiceListQuery::TTextTable::clear()
{
    m_slots.clear();
    m_keys.clear();
    m_texts.clear();
    // Goes together with the empty slots: the next insert starts again at 64 slots.
    m_bits = 0;
}

QVariant TInvoiceListQuery::column(int dbIndex) const
{
    TFieldData d;
    // Calls the base class on purpose: dbIndex counts the database's own columns, whereas this
    // class's GetFieldData expects a field number of kFields.
    TQuery::GetFieldData(dbIndex, d);
    switch (d.kind) {
    case TFieldData::Null:
        return QVariant();
    case TFieldData::Text:
        return d.string ? *d.string : QString::fromUtf16(d.utf16, d.length);
    default:
        return numberOf(d);
    }
}

void TInvoiceListQuery::calculate() const
{
    // GetFieldData comes here for every computed field, so all of them are filled together on the
    // first request and the others of that row are served from m_calc.
    if (m_calcRow == m_row)
        return;
    m_calcRow = m_row;
    static const std::array<int, iCount> inputFields = [] {
        std::array<int, iCount> a{};
        for (int k = 0; k < iCount; ++k)
            a[std::size_t(k)] = fieldIndexOf(QString::fromUtf16(kInputs[k]));
        return a;
    }();
    // Starts at zero, and an input stays zero when its column is missing; a null value also
    // becomes 0 through numberOf.
    double in[iCount] = {};
    for (int k = 0; k < iCount; ++k) {
        const int source = m_source[std::size_t(inputFields[std::size_t(k)])];
        if (source >= 0) {
            TFieldData d;
            TQuery::GetFieldData(source, d);
            in[k] = numberOf(d);
        }
    }
    const int konto = int(in[iKontoNr]);
    const int gegenkonto = int(in[iGegenkonto]);
    const auto kontoText = [this](int account, int kind) {
        // the same accounts come back row after row: one look-up each while open
        const quint64 key = quint64(quint32(account)) << 8 | quint64(quint8(kind));
        if (const QString *known = m_kontoTexts.find(key))
            return *known;
        // "[Konto]" stays when the look-up fails.
        QString text = u"[Konto]"_s;
        try {
            text = Lookups.KontoText ? Lookups.KontoText(account, kind) : QString();
        } catch (const std::exception &) {
        }
        // The "[Konto]" of a failed look-up is remembered too, so the same account is not asked
        // for again on every row while the query is open.
        if (m_kontoTexts.size() < 20000)
            m_kontoTexts.insert(key, text);
        return text;
    };

    m_calc.resize(cCount);
    const auto number = [this](TCalc c, double value) {
        m_calc[c].null = false;
        m_calc[c].number = value;
    };
    const auto text = [this](TCalc c, const QString &value) {
        m_calc[c].null = false;
        m_calc[c].text = value;
    };
    // a date before the first day shows nothing
    const auto date = [this](TCalc c, TDateTime value) {
        m_calc[c].null = value < 1;
        m_calc[c].number = value;
    };
    number(cBetrag, in[iFW_Betrag] + in[iSteuerbetrag]);
    text(cKontoBez, kontoText(konto, 0));
    text(cKontoKurzanschrift, kontoText(konto, 2));
    text(cGegenkontoBez, gegenkonto == 0 ? u"div"_s : kontoText(gegenkonto, 0));

    double skonto = 0;
    double skonto2 = 0;
    TDateTime skontoDat = 0;
    TDateTime skontoDat2 = 0;
    TDateTime nettoDat = 0;
    const TZahlkondListItem *terms =
        Lookups.Zahlkond ? Lookups.Zahlkond(int(in[iZahlkondSchluessel])) : nullptr;
    // Without terms the percentages and dates keep their zeros: the rates and discount amounts
    // show as 0, the three due dates become null, and the name reads "ungültig".
    if (terms) {
        skonto = terms->SkontoProzent;
        skonto2 = terms->Skonto2Prozent;
        const TDateTime belegDat = IntDateToDate(int(in[iBelegDat]));
        const TDateTime valuta = IntDateToDate(int(in[iValutadatum]));
        skontoDat = terms->SkontoFaellig(belegDat, valuta);
        skontoDat2 = terms->Skonto2Faellig(belegDat, valuta);
        nettoDat = terms->NettoFaellig(belegDat, valuta);
    }
    text(cZahlungskondition, terms ? terms->Bezeichnung : u"ungültig"_s);
    number(cSkontoProzent, skonto);
    number(cSkontoProzent2, skonto2);
    date(cSkontoDat, skontoDat);
    date(cSkontoDat2, skontoDat2);
    date(cNettoFaelligDat, nettoDat);
    // The rate is in percent: 2 on a discountable amount of 150.00 gives 3.00. The second discount
    // is worked out from the same full amount, not from what the first one leaves.
    number(cSkontobetrag, skonto * in[iBetragSkontofaehig] / 100);
    number(cSkontobetrag2, skonto2 * in[iBetragSkontofaehig] / 100);
    number(cWaehrungskurs, KursFromInt(int(in[iKurs]), in[iFW_Betrag], in[iBruttobetrag]));
}

void TInvoiceListQuery::GetFieldData(int index, TFieldData &data) const
{
    // An index outside the map, as after construction when m_source is still empty, is treated
    // like a missing column.
    const int source =
        index >= 0 && index < int(m_source.size()) ? m_source[std::size_t(index)] : kMissing;
    if (source >= 0) {
        TQuery::GetFieldData(source, data);
        return;
    }
    data = TFieldData();
    if (source == kMissing)
        return;
    calculate();
    const TCalcValue &value = m_calc[std::size_t(-1 - source)];
    const TFieldType type = kFields[index].calcType;
    if (type == ftString) {
        data.kind = TFieldData::Text;
        // Hands out a pointer into m_calc, not a copy. The text changes when calculate runs for
        // another row, so a reader must use or copy it before moving on.
        data.string = &value.text;
    } else if (!value.null) {
        data.kind = IsDateTimeFieldType(type) ? TFieldData::DateTime : TFieldData::Float;
        data.number = value.number;
    }
}

// ---- The sum line and date ranges ---------------------------------------------------------------

bool IsSumColumnCaption(const QString &caption)
{
    // Works on the caption, not the field: "Nettobetrag" counts, "Betrag [FW]" and "Skontofähig"
    // do not. Renaming a column therefore changes whether it is summed.
    const QString upper = caption.toUpper();
    return upper.contains(u"BETRAG"_s) && !upper.contains(u"[FW]"_s);
}

bool IsInvoiceCurrencyField(int fieldIndex)
{
    static const QList<int> fields = [] {
        QList<int> f;
        for (const char16_t *name : {u"FW_Betrag", u"Betrag", u"Steuerbetrag",
                                     u"BetragSkontofaehig", u"Skontobetrag", u"Skontobetrag2"})
            f << fieldIndexOf(QString::fromUtf16(name));
        return f;
    }();
    // The test for a negative index matters because fieldIndexOf gives -1 for an unknown name,
    // which would otherwise match a caller's -1 for "no field".
    return fieldIndex >= 0 && fields.contains(fieldIndex);
}

bool DateRangeOf(int tag, TDateTime today, TDateTime &von, TDateTime &bis)
{
    // Drops the time of day, so the ranges begin and end on whole days. For an unknown tag von and
    // bis keep the caller's values.
    today = DateOf(today);
    switch (tag) {
    case 1:
        von = bis = today;
        return true;
    case 2:
        von = bis = today - 1;
        return true;
    case 3:
        von = FirstDayOfMonth(today);
        bis = LastDayOfMonth(today);
        return true;
    case 4:
        // Goes by way of the last day of the previous month, which also gets the turn of the year
        // right: from 15 January, bis is 31 December and von 1 December of the year before.
        bis = FirstDayOfMonth(today) - 1;
        von = FirstDayOfMonth(bis);
        return true;
    case 5:
        von = FirstDayOfYear(today - 1);
        bis = LastDayOfYear(today - 1);
        return true;
    default:
        return false;
    }
}
