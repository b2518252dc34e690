/*
 * Builds the query behind a list of open accounting items and reads its rows. OpenItemsSQL picks a
 * SQL builder by data-source group; SetOpenItemsQuery puts that text into the query and binds the
 * values, and the caller opens it afterwards. The builders and the binding must agree on the
 * parameter names. The builders also select their columns in the order of TOpenItemColumn, because
 * headings, row reading and cell texts go by position alone. Once the query is open, OpenItemOf
 * turns the current row into an item and OpenItemText formats single cells.
 */
#include "invoicebook/OpenItemList.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The voucher kinds of the pressed buttons, in the order ER, AR, EG, AG.
QStringList pressedKinds(int kinds)
{
    // kinds is a bit mask: each set bit adds its text, so ER and AG pressed give the list ER, AG,
    // and 0 gives an empty list.
    QStringList result;
    if (kinds & bfER)
        result << u"ER"_s;
    if (kinds & bfAR)
        result << u"AR"_s;
    if (kinds & bfEG)
        result << u"EG"_s;
    if (kinds & bfAG)
        result << u"AG"_s;
    return result;
}

// One of the chosen kinds; the chain ends with a kind that never matches, so that no
// button pressed lists nothing.
QString kindCondition(const QString &column, int kinds, bool withSatzart)
{
    // With ER and AG pressed and withSatzart false the result is AND (O.BS_Bezeichnung = 'ER' OR
    // O.BS_Bezeichnung = 'AG' OR O.BS_Bezeichnung = 'xx'). The kinds can stand in the text as
    // literals because they come from the fixed list above, not from input.
    QStringList chosen = pressedKinds(kinds);
    // Without this entry an empty choice would produce AND (), which is not valid SQL.
    chosen << u"xx"_s;
    QStringList terms;
    for (const QString &kind : chosen) {
        // With withSatzart the record kind is tested inside each term, so a builder that passes
        // true needs no Satzart line of its own, while one that passes false has to add it.
        terms << (withSatzart ? u"(O.SATZART=:Satzart and "_s + column + u" = '"_s + kind + u"')"_s
                              : column + u" = '"_s + kind + u'\'');
    }
    return u"AND ("_s + terms.join(u" OR "_s) + u')';
}

// A chosen text takes precedence over the list and uses the unnumbered parameter. Otherwise each
// text gets a numbered one, counted from 1: two texts give AND (O.Zuordnung = :Zuordnung1 OR
// O.Zuordnung = :Zuordnung2). SetOpenItemsQuery repeats this choice and counting when it binds, so
// the two must change together. With neither set the parentheses would be empty; OpenItemsSQL
// returns before that can happen.
QString assignmentCondition(const TOpenItemsFilter &filter)
{
    if (!filter.Zuordnung.isEmpty())
        return u"AND (O.Zuordnung = :Zuordnung)"_s;
    QStringList terms;
    for (int i = 1; i <= filter.Zuordnungen.size(); ++i)
        terms << u"O.Zuordnung = :Zuordnung"_s + QString::number(i);
    return u"AND ("_s + terms.join(u" OR "_s) + u')';
}

// The account column here already holds the kind digit in front of eight further digits, so it is
// selected as it stands. The join to the address relies on whole-number division to get that digit
// back: 100070000 / 100000000 gives 1.
QStringList isamSQL(const TOpenItemsFilter &filter)
{
    return {
        u"SELECT O.Zuordnung AS \"Zuordnungstext\", O.Belegnummer AS \"BelegNr\", "
        u"O.Konto_Nr AS \"Konto\", A.Kurzanschrift AS \"Kurzanschrift\", "
        u"O.BS_Bezeichnung AS \"BS\", O.Beleg_Datum AS \"BelegDat\", "
        u"O.EROEFFNUNGSDATUM AS \"EröffnungsDat\", O.EW_BETRAG AS \"Betrag\", "
        u"O.FW_BETRAG AS \"Betrag [FW]\", O.WAEHRUNGS_BEZ AS \"Währung\", "
        u"O.STEUER_PROZ AS \"USt %\", O.TEXT_FREMDBELEG_NR AS \"Buchungstext\", "
        u"O.NETTO_FAELLIG_DATUM AS \"NettoDat\", O.SKTO1_FAELLIG_DATUM AS \"Skto1 Datum\", "
        u"O.SKONTO1_BETRAG AS \"Skto1 Betrag\", O.Unter_Beleg AS \"Unter BelegNr\", "
        u"O.Unter_OP_Nummer AS \"Unter OP-Nr\", O.Sperr_KZ AS \"Sperre\", "
        u"O.SPERRDAT_VON AS \"Sperre von\", O.SPERRDAT_BIS AS \"Sperre bis\""_s,
        u"FROM FBOPS O, ANKOM A"_s,
        u"WHERE O.FIRMENNUMMER = :Firma"_s,
        u"AND O.Satzart = :Satzart"_s,
        kindCondition(u"O.BS_BEZEICHNUNG"_s, filter.Kinds, false),
        assignmentCondition(filter),
        u"AND O.EW_BETRAG <> 0"_s,
        u"AND A.Firmennummer = O.Firmennummer"_s,
        u"AND A.PERSKTO_SA = O.KONTO_NR / 100000000"_s,
        u"AND A.PERSKTO_NR = O.KONTO_NR"_s,
        u"AND A.Beleg_Nr = 0"_s,
        u"AND A.Unter_Beleg = 0"_s,
        // the own address of the account (the suite's driver reads the blank as empty)
        u"AND A.Leerstelle = ''"_s,
    };
}

// The account is put together from two columns: kind 1 and number 70000 give 1 * 100000000 + 70000
// = 100070000. The address key is text with leading zeros, made by adding a larger number and
// cutting off its first digit: company 7 becomes 1007, then 007, and account 70000 becomes
// 200070000, then 00070000. With the kind in between twice, the key is 0071100070000.
QStringList msSqlSQL(const TOpenItemsFilter &filter)
{
    return {
        u"SELECT O.Zuordnung AS \"Zuordnungstext\", O.Belegnummer AS \"BelegNr\", "
        u"convert(int, O.Konto_SA) * 100000000 + O.Konto_NR AS \"Konto\", A.Kurzanschrift, "
        u"O.BS_Bezeichnung AS \"BS\", O.Belegdatum, O.Eroeffnungsdatum, "
        u"O.EW_Betrag AS \"Betrag\", O.FW_Betrag AS \"Betrag [FW]\", O.Waehrungs_ISO_Bez, "
        u"O.Steuerprozentsatz, O.Text_Fremdbeleg_Nr, O.Netto_Faelligdatum, "
        u"O.Skto1_Faelligdatum, O.Skonto1_Betrag, O.Unter_Belegnummer, O.Unter_OP_Nummer, "
        u"O.Sperr_KZ AS \"Sperre\", O.Sperrdat_von AS \"Sperre von\", "
        u"O.Sperrdat_bis AS \"Sperre bis\""_s,
        u"FROM Offene_Posten O, Anschrift A"_s,
        u"WHERE O.Firmennummer = :Firma"_s,
        u"AND O.Satzart = :Satzart"_s,
        kindCondition(u"O.BS_Bezeichnung"_s, filter.Kinds, false),
        assignmentCondition(filter),
        u"AND O.EW_Betrag <> 0"_s,
        u"AND A.Anschriften_SL = Substring(Str(1000+O.Firmennummer,4),2,3)+O.Konto_SA+"
        u"O.Konto_SA+Substring(Str(200000000+O.Konto_NR,9),2,8)"_s,
        u"AND A.Belegnummer = 0"_s,
        u"AND A.Unter_Belegnummer = 0"_s,
    };
}

// The columns of kinds 3, 6, 9, 16 (with "+0" on the amounts) and of 13, 14 (without).
QString plainColumns(const QString &konto, bool plusZero)
{
    // With plusZero the two amounts are selected as expressions (O.EW_BETRAG+0) instead of bare
    // columns; the numeric value stays the same.
    const QString zero = plusZero ? u"+0"_s : QString();
    return u"SELECT O.Zuordnung Zuordnungstext, O.Belegnummer BelegNr, "_s + konto +
           u" Konto, A.Kurzanschrift, O.BS_Bezeichnung BS, O.Belegdatum BelegDat, "
           u"O.Eroeffnungsdatum EroeffnungsDat, O.EW_BETRAG"_s +
           zero + u" Betrag, O.FW_BETRAG"_s + zero +
           u" BetragFW, O.Waehrungs_ISO_Bez Waehrung, O.Steuerprozentsatz USt, "
           u"O.Text_Fremdbeleg_Nr Buchungstext, O.Netto_Faelligdatum, O.Skto1_Faelligdatum, "
           u"O.Skonto1_Betrag, O.Unter_Belegnummer, O.Unter_OP_Nummer, O.Sperr_KZ Sperre, "
           u"O.Sperrdat_von SperreVon, O.Sperrdat_bis SperreBis"_s;
}

// The shared lines come first and the switch appends only the join to the address, because each
// engine concatenates the key in its own way. There is no separate Satzart line: kindCondition is
// called with true and puts the test into each term.
QStringList oracleEtSQL(TDatasourceType kind, const TOpenItemsFilter &filter)
{
    QStringList lines = {
        plainColumns(u"O.KONTO_SA*100000000+O.KONTO_NR"_s, true),
        u"FROM Offene_Posten O, Anschrift A"_s,
        u"WHERE O.Firmennummer = :Firma"_s,
        kindCondition(u"O.BS_BEZEICHNUNG"_s, filter.Kinds, true),
        assignmentCondition(filter),
        u"AND O.EW_BETRAG <> 0"_s,
    };
    switch (kind) {
    case dtInformix:
        // The padding works as in msSqlSQL: 1000 + 7 cut from position 2 gives 007.
        lines << u"AND Substr(1000+O.Firmennummer,2,3)||O.Konto_SA||O.Konto_SA||"
                 u"Substr(200000000+O.Konto_NR,2,8) = A.Anschriften_SL"_s
              << u"AND A.Belegnummer = 0"_s << u"AND A.Unter_Belegnummer = 0"_s;
        break;
    case dtMySQL:
        // Concat is needed because MySQL reads || as a logical OR in its default mode.
        lines << u"AND Concat(Substr(1000+O.Firmennummer,2,3),O.Konto_SA,O.Konto_SA,"
                 u"Substr(200000000+O.Konto_NR,2,8)) = A.Anschriften_SL"_s
              << u"AND A.Belegnummer = 0"_s << u"AND A.Unter_Belegnummer = 0"_s;
        break;
    default: // Oracle
        // FM suppresses the leading blank that To_Char otherwise reserves for the sign, and the 0
        // in the mask forces leading zeros: 7 becomes 007. The two blanks at the end are part of
        // the value compared with the address key.
        lines << u"AND To_Char(O.Firmennummer,'FM099')||To_Char(O.Konto_SA)||"
                 u"To_Char(O.Konto_SA)||To_Char(O.Konto_NR,'FM09999999')||'  ' = "
                 u"A.Anschriften_SL"_s;
        break;
    }
    return lines;
}

// Konto_SA is cast with int for the account sum but used as text in the address key. Char turns
// the padded numbers into text before Substring drops their first digit.
QStringList db2SQL(const TOpenItemsFilter &filter)
{
    return {
        plainColumns(u"int(O.KONTO_SA)*100000000+O.KONTO_NR"_s, false),
        u"FROM Offene_Posten O, Anschrift A"_s,
        u"WHERE O.Firmennummer = :Firma"_s,
        u"AND O.Satzart = :Satzart"_s,
        kindCondition(u"O.BS_Bezeichnung"_s, filter.Kinds, false),
        assignmentCondition(filter),
        u"AND O.EW_BETRAG <> 0"_s,
        u"AND Substring(Char(1000+O.Firmennummer),2,3)||O.Konto_SA||O.Konto_SA||"
        u"Substring(Char(200000000+O.Konto_NR),2,8) = A.Anschriften_SL"_s,
        u"AND A.Belegnummer = 0"_s,
        u"AND A.Unter_Belegnummer = 0"_s,
    };
}

// A conversion that throws counts as 0, so one unreadable value does not stop the reading of the
// whole row.
double numberOrZero(const TField &field)
{
    try {
        return field.AsFloat();
    } catch (const std::exception &) {
        return 0;
    }
}

int integerOrZero(const TField &field)
{
    try {
        return field.AsInteger();
    } catch (const std::exception &) {
        return 0;
    }
}

// Blanks at both ends are removed, so a column padded to a fixed width gives the plain text.
QString textOrEmpty(const TField &field)
{
    try {
        return field.AsString().trimmed();
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace

// The order must match TOpenItemColumn, since InternalOpen assigns the headings by index. The list
// is built on the first call and lives until the program ends, so the returned reference stays
// valid.
const QStringList &OpenItemHeadings()
{
    static const QStringList headings = {
        u"Zuordnungstext"_s, u"BelegNr"_s,     u"Konto"_s,
        u"Kurzanschrift"_s,  u"BS"_s,          u"BelegDat"_s,
        u"EröffnungsDat"_s,  u"Betrag"_s,      u"Betrag [FW]"_s,
        u"Währung"_s,        u"USt %"_s,       u"Buchungstext"_s,
        u"NettoDat"_s,       u"Skto1 Datum"_s, u"Skto1 Betrag"_s,
        u"Unter BelegNr"_s,  u"Unter OP-Nr"_s, u"Sperre"_s,
        u"Sperre von"_s,     u"Sperre bis"_s,
    };
    return headings;
}

// The labels are set after the inherited open, when the result's fields are there to be counted.
// The loop stops at the shorter of fields and headings, so a result with fewer or more columns
// does not run past either.
bool TOpenItemsQuery::InternalOpen()
{
    const bool hasRow = TQuery::InternalOpen();
    const QStringList &headings = OpenItemHeadings();
    for (int i = 0; i < FieldCount() && i < headings.size(); ++i)
        Fields(i).SetDisplayLabel(headings[i]);
    return hasRow;
}

QStringList OpenItemsSQL(TDatasourceType kind, const TOpenItemsFilter &filter)
{
    // This guard keeps assignmentCondition from building an empty pair of parentheses. A chosen
    // Zuordnung alone is enough to get past it.
    if (filter.Zuordnung.isEmpty() && filter.Zuordnungen.isEmpty())
        return {};
    switch (DatasourceGroupOf(kind)) {
    case TDatasourceGroup::Isam:
        return isamSQL(filter);
    case TDatasourceGroup::MsSql:
        return msSqlSQL(filter);
    // one text for these: unquoted aliases, the record kind per voucher kind
    case TDatasourceGroup::Oracle:
    case TDatasourceGroup::Informix:
    case TDatasourceGroup::MySql:
        return oracleEtSQL(kind, filter);
    case TDatasourceGroup::Db2:
        return db2SQL(filter);
    case TDatasourceGroup::None:
        break;
    }
    return {};
}

// The text is built before the query is touched, which is what leaves it unchanged when false is
// returned. On true the query is closed, with text and parameters set, and still has to be opened.
bool SetOpenItemsQuery(TQuery &query, TDatasourceType kind, const TOpenItemsFilter &filter)
{
    const QStringList lines = OpenItemsSQL(kind, filter);
    if (lines.isEmpty())
        return false;
    query.Close();
    // The text depends on the source kind, the pressed buttons, and whether one text or how many
    // are asked for, not on the values. Choosing another single assignment text therefore keeps
    // the SQL and only binds anew.
    if (query.SQL().Lines() != lines)
        query.SQL().Assign(lines);
    // Binding comes after the text is in place, because the text decides which parameter names
    // exist.
    query.ParamByName(u"Firma"_s).SetAsInteger(filter.Firma);
    query.ParamByName(u"Satzart"_s).SetAsInteger(filter.Satzart);
    // the assignment column holds 20 characters
    if (!filter.Zuordnung.isEmpty()) {
        query.ParamByName(u"Zuordnung"_s)
            .SetAsString(ColumnText(filter.Zuordnung, ZuordnungBreite));
    } else {
        // The index runs from 0 but the names from 1, as in assignmentCondition.
        for (int i = 0; i < filter.Zuordnungen.size(); ++i) {
            query.ParamByName(u"Zuordnung"_s + QString::number(i + 1))
                .SetAsString(ColumnText(filter.Zuordnungen.at(i), ZuordnungBreite));
        }
    }
    return true;
}

// The same column can arrive as a date, a number or text, depending on the engine, so the field's
// type decides the conversion. The text "20240315" is first read as the integer 20240315 and then
// turned into 15 March 2024.
TDateTime OpenItemDate(const TField &field)
{
    try {
        if (field.IsNull())
            return 0;
        if (IsDateTimeFieldType(field.DataType()))
            return field.AsDateTime();
        if (IsNumericFieldType(field.DataType()))
            return IntDateToDate(field.AsInteger());
        return IntDateToDate(int(ParseIntOrZero(field.AsString())));
    } catch (const std::exception &) {
        return 0;
    }
}

// Times are cut off on all sides, so a lock from 10 to 12 March holds through the whole of the
// 12th. A missing date is 0: as the end it fails the test for at least 1, as the start it lies
// before any current day.
bool OpenItemLocked(TDateTime sperreVon, TDateTime sperreBis, TDateTime today)
{
    const TDateTime day = DateOf(today);
    return sperreBis >= 1 && day >= DateOf(sperreVon) && day <= DateOf(sperreBis);
}

// Reads the record the data set currently stands on. The company comes from the caller because the
// query filters by it but does not select it.
TOPListItem OpenItemOf(const TDataSet &row, int firma, TDateTime today)
{
    TOPListItem item;
    item.Firmennummer = firma;
    item.Zuordnung = textOrEmpty(row.Fields(opZuordnung));
    item.Belegnummer = numberOrZero(row.Fields(opBelegNr));
    item.Kontonummer = integerOrZero(row.Fields(opKonto));
    item.Schluessel_BEZ = textOrEmpty(row.Fields(opBS));
    item.Belegdatum = OpenItemDate(row.Fields(opBelegDat));
    item.Betrag = numberOrZero(row.Fields(opBetrag));
    item.BetragFW = numberOrZero(row.Fields(opBetragFW));
    item.WaehrungFW = textOrEmpty(row.Fields(opWaehrung));
    item.Steuer = numberOrZero(row.Fields(opUStProz));
    item.Buchungstext = textOrEmpty(row.Fields(opBuchungstext));
    item.FaelligDat = OpenItemDate(row.Fields(opNettoDat));
    item.Unterbelegnummer = integerOrZero(row.Fields(opUnterBelegNr));
    item.UnterOPnummer = integerOrZero(row.Fields(opUnterOPNr));
    // The lock is worked out from the two dates and the given day; the lock flag column opSperre
    // is not consulted.
    item.Locked = OpenItemLocked(OpenItemDate(row.Fields(opSperreVon)),
                                 OpenItemDate(row.Fields(opSperreBis)), today);
    return item;
}

// An empty string and nullopt mean different things: the first shows a blank cell, the second
// leaves the value's own text to the caller.
std::optional<QString> OpenItemText(int column, const TField &field)
{
    switch (column) {
    case opKonto:
        return field.IsNull() ? QString() : KontoAnzeige(integerOrZero(field));
    case opBelegDat:
    case opEroeffnungsDat:
    case opNettoDat:
    case opSkonto1Dat:
    case opSperreVon:
    case opSperreBis:
        return DateText(OpenItemDate(field));
    case opBetrag:
    case opBetragFW:
    case opSkonto1Betrag:
        // A null amount stays blank, so it can be told apart from a stored zero, which is
        // formatted with two decimals.
        return field.IsNull() ? QString() : Format(u"%.2n"_s, {numberOrZero(field)});
    case opUStProz:
        return field.IsNull() ? QString() : Format(u"%.1n"_s, {numberOrZero(field)});
    default:
        return std::nullopt;
    }
}
