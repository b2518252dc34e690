/*
 * Reads the payroll master data from the database into the lists held by MasterDataLists(). Each
 * loader picks the table and column names for one of two database layouts, builds a select, and
 * has its rows turned into list items by position. The steps around the query (connection check,
 * fresh list, company right, roll-back and report on failure) sit in readList and runQuery, which
 * the loaders share. A connection must be set with SetMasterDataDatabase before a load, or the
 * readers only report that there is none. LoadMasterData and LoadEmployeeMasterData run the single
 * loaders one after another and pass progress texts to an optional callback.
 */
#include "personnelcost/data/uMorvekPersonalstamm.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "masterdata/MasterDataReader.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// The connection is borrowed: nothing in these functions deletes it, so whoever hands it to
// SetMasterDataDatabase has to keep it alive as long as loads may run.
struct TPayrollReaderState
{
    // Null until SetMasterDataDatabase is called; connected() tests for that and shows a message
    // instead of letting a query start.
    TDatabase *database = nullptr;
};

// Returns a reference to the pointer, not a copy, because SetMasterDataDatabase assigns through
// it.
TDatabase *&database()
{
    return RunState<TPayrollReaderState>().database;
}

// ---- Reading values by their type ------------------------------------------------------------

// A number in the database's plain form ("1234.50", "-3", "1e3"); a decimal comma is taken
// when the text has no point. Group separators are not numbers.
bool parseNumber(QStringView text, double &value)
{
    // Blanks on either side are dropped first, since the sign test and the digit count below look
    // at the first character and the length. A text of blanks alone counts as no number.
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    // the common case: a whole number of up to nine digits
    qsizetype i = text[0] == u'-' || text[0] == u'+' ? 1 : 0;
    // Nine digits at most keep the sum within int: 999999999 fits, while ten digits might not. A
    // lone "-" has nothing after the sign, skips this block and is refused by the full parse
    // below.
    if (i < text.size() && text.size() - i <= 9) {
        int whole = 0;
        qsizetype j = i;
        // The loop stops at the first character that is not a digit. For "12.5" it ends at the
        // point with j short of the end, so the half-built 12 is dropped and the full parse takes
        // over.
        for (; j < text.size() && text[j] >= u'0' && text[j] <= u'9'; ++j)
            whole = whole * 10 + (text[j].unicode() - u'0');
        if (j == text.size()) {
            value = text[0] == u'-' ? -whole : whole;
            return true;
        }
    }
    // Built once and reused by later calls. Group separators have to be rejected here: otherwise
    // "1,234" would already be accepted as 1234 and never reach the decimal-comma branch, which
    // reads it as 1.234.
    static const QLocale plain = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    value = plain.toDouble(text, &ok);
    if (ok)
        return std::isfinite(value);
    // The comma is taken as decimal sign only when no point is present. "12,5" becomes 12.5, while
    // "1.234,50" has both signs and is refused rather than guessed at. Several commas become
    // several points, which the second parse refuses as well.
    if (text.contains(u',') && !text.contains(u'.')) {
        QString withPoint = text.toString();
        withPoint.replace(u',', u'.');
        value = plain.toDouble(withPoint, &ok);
        return ok && std::isfinite(value);
    }
    // The content of value is of no use after a false result; the callers put 0 in its place.
    return false;
}

// Turns a double into an int and answers 0 for whatever int cannot hold, so callers cannot tell
// such a value from a true 0.
int roundToInt(double value)
{
    // The test has to come before the cast, because casting a double outside the int range is
    // undefined. NaN needs isfinite, since both range comparisons are false for it.
    if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
        value > double(std::numeric_limits<int>::max()))
        return 0;
    return int(Round(value));
}

// Reads a column as int whatever type the database delivers, which lets one loader serve both
// layouts even where a column is text in one and a number in the other. Null, bytes, unreadable
// text and values beyond int all give 0.
int intOf(const TField &field)
{
    TFieldData d;
    field.GetData(d);
    switch (d.kind) {
    case TFieldData::Integer:
    case TFieldData::Boolean:
        // The field's integer may be wider than int. A value outside the range gives 0 instead of
        // a cut-off number that would look valid.
        return d.integer >= std::numeric_limits<int>::min() &&
                       d.integer <= std::numeric_limits<int>::max()
                   ? int(d.integer)
                   : 0;
    case TFieldData::Float:
        return roundToInt(d.number);
    case TFieldData::DateTime:
        // the payroll keeps dates as yyyymmdd
        return d.number == 0 ? 0 : DateToIntDate(d.number);
    case TFieldData::Text: {
        double v = 0;
        // Text may hold a fraction: "12,7" is parsed to 12.7 first and only then rounded to a
        // whole number.
        return parseNumber(d.TextView(), v) ? roundToInt(v) : 0;
    }
    case TFieldData::Null:
    case TFieldData::Bytes:
        break;
    }
    return 0;
}

// Counterpart of intOf for amounts and hours, with no range limit. Numbers that are not finite
// become 0, so sums built from the lists cannot be spoiled by NaN.
double floatOf(const TField &field)
{
    TFieldData d;
    field.GetData(d);
    switch (d.kind) {
    case TFieldData::Integer:
    case TFieldData::Boolean:
        return double(d.integer);
    case TFieldData::Float:
        return std::isfinite(d.number) ? d.number : 0;
    case TFieldData::Text: {
        double v = 0;
        return parseNumber(d.TextView(), v) ? v : 0;
    }
    case TFieldData::Null:
    // Dates give 0 here but a yyyymmdd number in intOf, so a date column has to be read with Int
    // and not with Float.
    case TFieldData::DateTime:
    case TFieldData::Bytes:
        break;
    }
    return 0;
}

// The column's text; numbers in their plain form.
QString textValue(const TField &field, bool keepTrailing)
{
    TFieldData d;
    field.GetData(d);
    switch (d.kind) {
    case TFieldData::Text: {
        QStringView text = d.TextView();
        // Cuts characters up to code 32, that is blanks, tabs, line ends and other control
        // characters, and only at the end; leading blanks stay. A text made of blanks alone ends
        // up empty.
        if (!keepTrailing) {
            qsizetype n = text.size();
            while (n > 0 && text[n - 1].unicode() <= 32)
                --n;
            text = text.first(n);
        }
        return text.toString();
    }
    case TFieldData::Integer:
    case TFieldData::Boolean:
        return QString::number(d.integer);
    case TFieldData::Float:
        // Fifteen significant digits keep the noise of binary fractions out of the text: 0.1 is
        // written as "0.1" and not with a tail of further digits.
        return QString::number(d.number, 'g', 15);
    case TFieldData::DateTime:
        return QString::number(DateToIntDate(d.number));
    case TFieldData::Bytes:
        // Raw bytes are taken as Windows-1252 text. They skip the trimming above, so trailing
        // blanks remain even when keepTrailing is false.
        return Cp1252::toUnicode(QByteArray(d.bytes, d.length));
    case TFieldData::Null:
        break;
    }
    return QString();
}

// The columns of the open query by position.
class TRow
{
public:
    // Collects the field pointers once per query. They point at the fields and not at values, so
    // one TRow serves the whole run and shows whichever record the query stands on; it must not
    // outlive the query.
    TRow(const TDataSet &data, int columns)
    {
        // Int, Float, Str and Raw index m_fields without a check of their own. This test makes a
        // select that is too short raise an error before the first access; additional columns are
        // accepted.
        if (data.FieldCount() < columns) {
            throw EDatabaseError(
                u"Die Abfrage liefert %1 statt %2 Spalten"_s.arg(data.FieldCount()).arg(columns));
        }
        m_fields.reserve(size_t(data.FieldCount()));
        for (int i = 0; i < data.FieldCount(); ++i)
            m_fields.push_back(&data.Fields(i));
        m_data = &data;
    }

    // The column counts from 0 and has to stay below the number of columns passed to the
    // constructor, which is why each loader hands its column count to readList.
    int Int(int column) const { return intOf(*m_fields[size_t(column)]); }
    double Float(int column) const { return floatOf(*m_fields[size_t(column)]); }
    // Without trailing blanks; at most maxLength characters when given.
    QString Str(int column, int maxLength = -1) const
    {
        // Trailing blanks go before the length is applied, so padding does not use up the limit.
        // The cut itself can leave a blank at the end: "AB  CD" limited to 4 gives "AB  ".
        const QString s = textValue(*m_fields[size_t(column)], false);
        return maxLength >= 0 && s.size() > maxLength ? s.left(maxLength) : s;
    }
    // Keeps trailing blanks, for columns whose padding is to be preserved; LoadAnBGList uses it
    // for GTS_Kurzname.
    QString Raw(int column) const { return textValue(*m_fields[size_t(column)], true); }
    // The position of a column by name; raises when the query has none.
    int IndexOf(const QString &name) const { return m_data->FieldByName(name).Index(); }

private:
    // Borrowed pointers in select order; the query owns the fields.
    std::vector<const TField *> m_fields;
    // Kept only for the look-up by name in IndexOf, since the vector knows positions alone.
    const TDataSet *m_data = nullptr;
};

// ---- Rights ----------------------------------------------------------------------------------

// The right of the last company asked for; the rows come ordered by company.
class TRightFilter
{
public:
    bool operator()(int firma)
    {
        // Asks for the right only when the company changes. Rows that are not sorted by company
        // still get the correct answer, as each change asks again; sorting just saves checks.
        if (!m_known || firma != m_firma) {
            m_firma = firma;
            m_allowed = HasCompanyPayrollRight(firma);
            m_known = true;
        }
        return m_allowed;
    }

private:
    // Needed because m_firma starts at 0 and 0 is also a real company number. Without the flag, a
    // first row of company 0 would match at once and get the initial false, although
    // HasCompanyPayrollRight(0) is true.
    bool m_known = false;
    int m_firma = 0;
    bool m_allowed = false;
};

// ---- SQL texts ---------------------------------------------------------------------------------

// "PREFIX01, PREFIX02, ..." with the number written with `digits` digits.
QStringList numbered(const QString &prefix, int from, int to, int digits = 2)
{
    // The number is padded with zeros to the given width: "TARIFSTUFE_" from 1 to 16 gives
    // TARIFSTUFE_01 up to TARIFSTUFE_16. With one digit, as LoadAnBGList needs it, the names end
    // in _1 to _5. When from is above to, the list is empty.
    QStringList names;
    for (int i = from; i <= to; ++i)
        names.append(prefix + u"%1"_s.arg(i, digits, 10, QLatin1Char('0')));
    return names;
}

// Builds the statement with each clause as a line of its own. An empty condition or sort order
// leaves its clause out. The texts go in as they are, with no quoting, so callers pass fixed SQL
// fragments only.
QStringList selectSql(const QString &columns, const QString &from, const QString &where,
                      const QString &orderBy, bool distinct = false)
{
    QStringList lines{(distinct ? u"SELECT DISTINCT "_s : u"SELECT "_s) + columns,
                      u"FROM "_s + from};
    if (!where.isEmpty())
        lines.append(u"WHERE "_s + where);
    if (!orderBy.isEmpty())
        lines.append(u"ORDER BY "_s + orderBy);
    return lines;
}

// Joins the column names in list order, and that order fixes the positions the row functions read.
QStringList selectSql(const QStringList &columns, const QString &from, const QString &where,
                      const QString &orderBy, bool distinct = false)
{
    return selectSql(columns.join(u", "_s), from, where, orderBy, distinct);
}

// One column of the employee query: the short schema's expression, the long one's (empty:
// the same).
struct TEmployeeColumn
{
    const char16_t *Old;
    const char16_t *New = nullptr;
};

// The place in this table is the column number used in LoadPersonalstammList, so a new column
// belongs at the end, or else all later numbers there must move too. Where a layout lacks a
// column, a constant such as "0 as Taet_ID" holds its place. For the same reason the long layout
// selects BEITRAGGRUPP_NEU four times, at 52 to 55, although only 52 is read from it.
const TEmployeeColumn kEmployeeColumns[] = {
    {u"FIRMENNUMMER"},
    {u"PERSONALNUMMER"},
    {u"MATCHCODE"},
    {u"FAMILIENNAME"},
    {u"VORNAME"},
    {u"ARBEITNEHMER_STR_N as ARBEITNEHMER_STR"},
    {u"ARBEITNEHMER_PLZ"},
    {u"ARBEITNEHMERORT_1"},
    {u"ARBEITNEHMERORT_2"},
    {u"STAMMKOSTENSTELLE"},
    {u"BESCHAEFTART_KTO"}, // 10
    {u"TARIFTAB_GRUNDVERG as TARIFTABELLEN_SL"},
    {u"TARIFGRP_GRUNDVERG as TARIFGRUPPEN_SL"},
    {u"TARIFSTF_GRUNDVERG as TARIFSTUFEN_SL"},
    {u"ABTEILUNG_N as ABTEILUNG"},
    {u"0 as HAUSHALTSSTELLE"},
    {u"MITARB_GRP_TNR as MITARBEITERGRUPPE"},
    {u"MITARB_FUNKT_TNR as MITARBEITERFUNK"},
    {u"ABRECHNUNGSART_SZ"},
    {u"NATIONALITAET"},
    {u"TELEFONNUMMER"}, // 20
    {u"SACHBEARBEITER"},
    {u"EINTRITTSGRUND_SL"},
    {u"GEBURTSDATUM"},
    {u"EINTRITTSDATUM"},
    {u"DATUM_SOZIALLEIST"},
    {u"BESCHAEFT_BEGINN"},
    {u"ERNEUT_AUSTRITT_1"},
    {u"ERNEUT_AUSTRITT_2"},
    {u"ERNEUT_EINTRITT_1"},
    {u"ERNEUT_EINTRITT_2"}, // 30
    {u"AUSTRITTSDATUM"},
    {u"AUSTRITTSGRUND_SL"},
    {u"REGELARBEIT_MONAT"},
    {u"REGELARBEIT_TAG"},
    {u"REGELARBEIT_WOCHE"},
    {u"STEUERKLASSE"},
    {u"LST_ERMITTLUNG_SZ"},
    {u"KIST_ARBEITNEHMER"},
    {u"KIST_EHEGATTE"},
    {u"LSTJA_SZ"}, // 40
    {u"T_URLAUB_ANSPRUCH"},
    {u"T_URLAUB_GENOMMEN"},
    {u"T_URLAUB_REST_JAHR"},
    {u"T_URLAUB_REST_VJ"},
    {u"SV_PERSONENGRUPPE as PERSONENGRUPPE"},
    {u"BETRIEBSSTAETTENSL"},
    {u"ABRECHNUNGSKREISSL"},
    {u"TAETIGKEIT_ANGABEN"},
    {u"BESCHAEFT_ZUORD_SL as BESCHAEFTIGUNG_KLARTEXT"},
    {u"GEFAHRENKL_BG_N as GEFAHRENKLASSE"}, // 50
    {u"ARBEITSZEIT_SZ"},
    {u"BEITRAG_GRUPPE_KV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_KV"},
    {u"BEITRAG_GRUPPE_RV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_RV"},
    {u"BEITRAG_GRUPPE_AV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_AV"},
    {u"BEITRAG_GRUPPE_PV", u"BEITRAGGRUPP_NEU as BEITRAG_GRUPPE_PV"},
    {u"TEXT_NR_AUSB as TEXTAUSBILDUNG"},
    {u"EU_GEBURTSLAND"},
    {u"Staatszugehoerigk"},
    {u"ABTEILUNG_TNR"},
    {u"KrK_SV_Zuord_SL as KRANKENKASSE_SV"}, // 60
    {u"GESCHLECHT_SZ"},
    {u"GEBURTSORT"},
    {u"GEBURTSNAME"},
    {u"VERSICHERUNGS_NR"},
    {u"PV_SZ_KINDERLOS as ZUSCHLAG_PV_KINDERLOS"},
    {u"KINDERFREIBETR_ANZ"},
    {u"FREIBETRAG_JAHR"},
    {u"FREIBETRAG_MONAT"},
    {u"PROBEZEIT_ENDE"},
    {u"ARBEITSERL_BEGINN"}, // 70
    {u"ARBEITSERL_ENDE"},
    {u"AUFENTHALTS_BEGINN"},
    {u"AUFENTHALTS_ENDE"},
    {u"VORSATZWORT"},
    {u"TITEL"},
    {u"SCHWERBEHINDERT_SZ as SBH_ART"},
    {u"GLEITZONE_SZ"},
    {u"SCHWERBEH_AUSWEIS as SBH_AUSWEIS", u"SBH_AUSWEIS as SBH_AUSWEIS"},
    {u"SBH_GUELTIG_BIS as SBH_BEFRISTET_BIS", u"SBH_BEFRISTET_BIS as SBH_BEFRISTET_BIS"},
    {u"SBH_GUELTIG_AB"}, // 80
    {u"SCHWERBEH_ZUORD_SL as SBH_INSTITAUSSTELLER"},
    {u"BESCHAEFTART_SBH as SBH_BESCHAEFTIGUNGSART"},
    {u"SBH_STELLEN_BELEGT"},
    {u"AUSBILDUNGSBEGINN as AUSBILDUNG_BEGINN"},
    {u"AUSBILDUNGSENDE as AUSBILDUNG_ENDE"},
    {u"ZULASSUNG_AA as SBH_ZULASSUNG_AA"},
    {u"NAMENSZUSATZ"},
    {u"LNR_KOSTENVERTEIL"},
    {u"Tarifl_Zeit_Monat as REGELARBEIT_MONAT_TARIF"},
    {u"Tarifl_Zeit_Tag as REGELARBEIT_TAG_TARIF"}, // 90
    {u"Tarifl_Zeit_Woche as REGELARBEIT_WOCHE_TARIF"},
    {u"FREIST_DATUM_ATZ as FREISTELLUNG_ATZ"},
    {u"VON_DATUM_ATZ as ALTERSTEILZEIT_VON"},
    {u"BIS_DATUM_ATZ as ALTERSTEILZEIT_BIS"},
    {u"NATIONALITAET as LAENDERKENNZEICHEN"},
    {u"Finanzamt_Zuord_SL"},
    {u"Gemeinde_Zuord_SL"},
    {u"Amtl_GemeindeSchl"},
    {u"KrK_Umlage_ZuordSL"},
    {u"KrK_Umlage_1_SZ"}, // 100
    {u"KrK_Umlage_2_SZ"},
    {u"Finanzamt"},
    {u"Gemeinde"},
    {u"FAMILIENSTAND_ZVK"},
    {u"SV_FAMILSTAND_SZ"},
    {u"ANREDE_SZ"},
    {u"SONDERURLAUB_SZ as ZUSATZURLAUB_SZ"},
    {u"S_URLAUB_ANSPRUCH"},
    {u"S_URLAUB_GENOMMEN"},
    {u"S_URLAUB_REST_JAHR"}, // 110
    {u"S_URLAUB_REST_VJ"},
    {u"KOSTENTRAEGER_OEV"},
    {u"BO_POSTLEITZAHL"},
    {u"BO_ORT"},
    {u"BO_LDKZ"},
    {u"0 as Taet_ID", u"Taet_ID as Taet_ID"},
    {u"0 as Taet_Schluessel", u"Taet_Schluessel as Taet_Schluessel"},
    {u"' ' as Elster_ID_Nr", u"Elster_ID_Nr as Elster_ID_Nr"},
};
constexpr int kEmployeeColumnCount = int(std::size(kEmployeeColumns));
// Stops the build when a column is added or dropped without a look at the numbers in
// LoadPersonalstammList. It guards the count only: two swapped rows pass unnoticed.
static_assert(kEmployeeColumnCount == 119);

// Chooses between the names of the two layouts. The order is flag, short, long, though most calls
// name the long text first.
QString pick(bool newSchema, const QString &oldText, const QString &newText)
{
    return newSchema ? newText : oldText;
}

// ---- The reader frame --------------------------------------------------------------------------

struct TReader
{
    // TReader carries the texts that differ between the readers; the steps themselves are shared.
    QString Routine; // for the trace
    QString Subject; // "der Firmen": completes the connection message
    QString Table;   // "FirmenstammPw-Tabelle": completes the query-error message
    // When set, the failure dialog shows the SQL text too. The clipboard and the trace receive it
    // either way.
    bool SqlInMessage = false;
};

QString notConnectedText(const QString &subject)
{
    return u"Fehler beim Lesen "_s + subject +
           u": Es existiert keine Verbindung zu den Morvek-Daten!"_s;
}

// First step of a read. False means that nothing may be queried; for a missing database pointer
// the message has already been shown at this point.
bool connected(const TReader &reader)
{
    if (!database()) {
        MessageDlg(notConnectedText(reader.Subject), mtError, mbOK);
        return false;
    }
    // ConnectOnDemand is handed the same message text, so a failed connection reads the same to
    // the user as one that was never set.
    return ConnectOnDemand(*database(), notConnectedText(reader.Subject));
}

// Puts the SQL on the clipboard and into the trace before the dialog opens, so both are in place
// while the user reads the message. Whatever was on the clipboard before is replaced.
void reportQueryFailure(const TReader &reader, const QString &table, const Exception &error,
                        const QString &sql)
{
    Platform::SetClipboardText(sql);
    TraceMsg(tkErrorSQL, 0, reader.Routine + u": "_s + error.Message(), sql);
    QString text = u"MorvekPersonalstamm32 "_s + DsnPrefix() + u"Fehler bei der Abfrage der "_s +
                   table + ErrorTextBreak + error.Message();
    if (reader.SqlInMessage)
        text += ErrorTextBreak + sql;
    MessageDlg(text, mtError, mbOK);
}

// Runs one query into list, each row through fill; on a failure the rows of this query are
// taken out again and the failure is reported.
template <class TList, class Fill>
void runQuery(TList &list, const TReader &reader, const QString &table, const QStringList &sql,
              int columns, Fill &&fill)
{
    // The list may already hold rows of an earlier query, as in LoadKostenstellenList. The
    // starting count marks how far the clean-up may go back.
    const int before = list.Count();
    // Declared outside the try block because the catch block still reads the SQL text from the
    // query and closes it.
    TQuery query(database());
    SetQueryText(query, sql);
    try {
        OpenQuery(query);
        // An empty result skips the TRow and its column check; the list then stays as it was and
        // nothing is reported.
        if (!query.Eof()) {
            const TRow row(query, columns);
            while (!query.Eof()) {
                fill(row);
                query.Next();
            }
        }
        query.Close();
    } catch (const Exception &e) {
        // The text is fetched before the query is closed, and it comes from the query itself, so
        // the report shows the statement as it was set there.
        const QString text = query.SQL().Text();
        query.Close();
        // Removes from the end backwards down to the starting count. With 40 rows from a first
        // query and a failure after 12 more, the 12 go and the 40 stay. That also removes a
        // half-filled item, because append puts items into the list before their fields are read.
        while (list.Count() > before)
            list.Delete(list.Count() - 1);
        // The failure ends here: nothing is thrown on and nothing is returned, so the caller
        // carries on with the rows that remain.
        reportQueryFailure(reader, table, e, text);
    }
}

// The common steps: the connection, a fresh list in place of the unit's one, the query.
template <class TList, class Fill>
void readList(std::unique_ptr<TList> &slot, TList *&var, const TReader &reader,
              const QStringList &sql, int columns, Fill &&fill)
{
    // Without a connection the method leaves both slot and var alone, so a list from an earlier
    // load stays usable.
    if (!connected(reader))
        return;
    // Replacing the slot destroys the previous list, and pointers to it or its items kept
    // elsewhere become invalid. As this happens before the query runs, a failed query leaves an
    // empty list and not the old one.
    slot = std::make_unique<TList>();
    TList &list = *slot;
    // Gives the caller a plain pointer to the new list; the slot remains the owner, so the caller
    // must not delete it.
    var = &list;
    // A fresh filter for each read, so a right that changed since the last load is seen.
    TRightFilter allowed;
    runQuery(list, reader, reader.Table, sql, columns, [&](const TRow &row) {
        // the company is the first column of every payroll query
        if (allowed(row.Int(0)))
            fill(list, row);
    });
}

// The list takes ownership at once and the caller fills the item in place through the reference.
template <class TItem, class TList> TItem &append(TList &list)
{
    return *list.Add(std::make_unique<TItem>());
}

} // namespace

// ---- Database and rights ------------------------------------------------------------------------

void SetMasterDataDatabase(const QString &, int, TDatabase *Database)
{
    database() = Database;
}

// Gives back the pointer last set, which may be null. It says nothing about whether the connection
// is open.
TDatabase *MasterDataDatabase()
{
    return database();
}

// Decides whether rows of a company may enter the lists; TRightFilter calls it for each change of
// company.
bool HasCompanyPayrollRight(int Firma)
{
    // Company 0 is open to everyone, even with no user logged on, so this test has to stay ahead
    // of the user look-up.
    if (Firma == 0)
        return true;
    TUserListItem *user = CurrentUser();
    if (!user)
        return false;
    const TMORVEKBerechtigungen rights =
        user->CheckRight(CurrentMandant(), u"PW"_s, Firma, PersonalstammProgrammNr);
    // Either right is enough: a user who may only view gets the same rows as one who may start the
    // program.
    return rights.Contains(berStart) || rights.Contains(berView);
}

// The layout follows from the kind of data source alone, not from a look at the tables. The
// loaders ask once per call and use the answer for table names, column names and the quoting of
// constants.
bool UsesNewPayrollSchema()
{
    return KindIn(CurrentDatasourceType(), SqlServerKinds);
}

// ---- Company-level readers ----------------------------------------------------------------------

void LoadFirmenList(TFirmenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns{
        u"FIRMENNUMMER"_s,
        u"FS_NAME_1_AK_BEZ"_s,
        u"FIRMENNAME_2"_s,
        u"FIRMENSTRUKTURART"_s,
        u"BETRIEBSSTAETTENNR"_s,
        u"ABRECHNUNGSKREISNR"_s,
        u"KONSOLID_FIRMEN_SL as KONSOLFIRMA"_s,
        u"Appl_Integrat_SZ"_s,
        u"Abw_Firmen_Nr_FB"_s,
        u"Abw_Firmen_Nr_KR"_s,
        pick(n, u"REGELARB_MONAT as REGELARBEIT_MONAT"_s, u"REGELARBEIT_MONAT"_s),
        u"REGELARBEIT_WOCHE"_s,
        u"REGELARBEIT_TAG"_s,
        u"FIRMENKURZNAME"_s,
        u"ABRECHNUNGSMONAT"_s,
        u"FIRMENSTRASSE"_s,
        u"FIRMEN_PLZ"_s,
        u"FIRMENORTSNAME_1"_s,
        u"FIRMENORTSNAME_2"_s};
    const QStringList sql = selectSql(
        columns, pick(n, u"PWFIRMA"_s, u"FIRMENSTAMM_PW"_s), u"BIS_MONATSDATUM=999999"_s,
        u"FIRMENNUMMER, FIRMENSTRUKTURART, BETRIEBSSTAETTENNR, ABRECHNUNGSKREISNR"_s, true);
    const TReader reader{u"LoadFirmenList"_s, u"der Firmen"_s, u"FirmenstammPw-Tabelle"_s, true};
    readList(MasterDataLists().FirmenList, List, reader, sql, 19,
             [](TFirmenList &list, const TRow &r) {
                 TFirmenListItem &item = append<TFirmenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.FS_NAME_1_AK_BEZ = r.Str(1);
                 item.FIRMENNAME_2 = r.Str(2);
                 item.FIRMENSTRUKTURART = r.Int(3);
                 item.BETRIEBSSTAETTENNR = r.Int(4);
                 item.ABRECHNUNGSKREISNR = r.Int(5);
                 item.KONSOLFIRMA = r.Int(6);
                 item.Appl_Integrat_SZ = r.Int(7);
                 item.Abw_Firmen_Nr_FB = r.Int(8);
                 // A differing company number of 0 means that there is none, so the row's own
                 // number is put in: company 12 with 0 here gets 12. FIRMENNUMMER therefore has to
                 // be assigned first; the same goes for Abw_Firmen_Nr_KR below.
                 if (item.Abw_Firmen_Nr_FB == 0)
                     item.Abw_Firmen_Nr_FB = item.FIRMENNUMMER;
                 item.Abw_Firmen_Nr_KR = r.Int(9);
                 if (item.Abw_Firmen_Nr_KR == 0)
                     item.Abw_Firmen_Nr_KR = item.FIRMENNUMMER;
                 item.REGELARBEIT_MONAT = r.Float(10);
                 item.REGELARBEIT_WOCHE = r.Float(11);
                 item.REGELARBEIT_TAG = r.Float(12);
                 // Rows of structure kind 2 are labelled with the name from column 1, other kinds
                 // with FIRMENKURZNAME from column 13.
                 item.Bezeichnung = item.FIRMENSTRUKTURART == 2 ? item.FS_NAME_1_AK_BEZ : r.Str(13);
                 item.ABRECHNUNGSMONAT = r.Int(14);
                 item.FIRMENSTRASSE = r.Str(15);
                 item.FIRMEN_PLZ = r.Str(16);
                 item.FIRMENORTSNAME_1 = r.Str(17);
                 item.FIRMENORTSNAME_2 = r.Str(18);
             });
}

// Reads only the rows whose BIS_MONATSDATUM is 999999, so earlier periods of an institution do not
// appear. The two period columns are selected but not stored; they still count as positions 2 and
// 3, which is why the short name is read from 4.
void LoadInstitutionenList(TInstitutionenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns{u"FIRMENNUMMER"_s,
                              u"INSTITUT_KRK_NR"_s,
                              u"VON_MONATSDATUM"_s,
                              u"BIS_MONATSDATUM"_s,
                              pick(n, u"INNSTITUT_KURZNAME"_s, u"INSTITUT_KURZNAME"_s),
                              u"KrK_Beitrag_G_Proz"_s,
                              u"KrK_Beitrag_H_Proz"_s,
                              u"KrK_Beitrag_F_Proz"_s,
                              u"KVdR_Beitrag_Proz"_s,
                              u"DUEVO_Betriebs_Nr"_s};
    const QStringList sql =
        selectSql(columns, pick(n, u"PWINS"_s, u"INSTITUTION"_s), u"BIS_MONATSDATUM = 999999"_s,
                  u"Firmennummer, Institut_KRK_NR, BIS_MONATSDATUM"_s);
    const TReader reader{u"LoadInstitutionenList"_s, u"der Institutionen"_s,
                         u"Institutionen-Tabelle"_s, true};
    readList(MasterDataLists().InstitutionenList, List, reader, sql, 10,
             [](TInstitutionenList &list, const TRow &r) {
                 TInstitutionenListItem &item = append<TInstitutionenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.INSTITUT_KRK_NR = r.Int(1);
                 item.INSTITUT_KURZNAME = r.Str(4);
                 item.KrK_Beitrag_G_Proz = r.Float(5);
                 item.KrK_Beitrag_H_Proz = r.Float(6);
                 item.KrK_Beitrag_F_Proz = r.Float(7);
                 item.KVdR_Beitrag_Proz = r.Float(8);
                 item.DUEVO_Betriebs_Nr = r.Int(9);
             });
}

// Loads the wage types with all their periods, as the select has no condition. The list is sorted
// again at the end because its look-up bisects. The null test before that sort covers a first load
// without a connection, where readList never created a list.
void LoadLohnartenList(TLohnartenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns{
        u"FIRMENNUMMER"_s,
        u"LOHNARTENNUMMER"_s,
        u"LOHNARTENBEZEICHNG"_s,
        u"LOHNARTEN_TYP_SZ"_s,
        u"KTO_ZWISUMME_SL"_s,
        u"KTO_BUCHZEILE_SL"_s,
        pick(n, u"KOSTENVERTEIL as KOSTENVERTEIL_SZ"_s, u"KOSTENVERTEIL_SZ"_s),
        u"VON_MONATSDATUM"_s,
        u"BIS_MONATSDATUM"_s,
        u"MENGEN_EINHEIT_SZ"_s,
        u"IST_MENGE_SZ"_s,
        u"Bezug_Abzug_SZ"_s,
        pick(n, u"ZEITLOHNART_SZ"_s, u"Zeitlohnarten_SZ as Zeitlohnart_SZ"_s),
        u"Mengen_Kurzbezeich"_s,
        u"Druck_Kst_Liste_SZ"_s};
    const QStringList sql = selectSql(columns, pick(n, u"PWLOA"_s, u"LOHNART"_s), QString(),
                                      u"FIRMENNUMMER, LOHNARTENNUMMER, BIS_MONATSDATUM"_s);
    const TReader reader{u"LoadLohnartenList"_s, u"der Lohnarten"_s, u"Lohnartenstamm-Tabelle"_s};
    readList(MasterDataLists().LohnartenList, List, reader, sql, 15,
             [](TLohnartenList &list, const TRow &r) {
                 TLohnartenListItem &item = append<TLohnartenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.LOHNARTENNUMMER = r.Int(1);
                 item.LOHNARTENBEZEICHNG = r.Str(2);
                 item.LOHNARTEN_TYP_SZ = r.Int(3);
                 item.KTO_ZWISUMME_SL = r.Int(4);
                 item.KTO_BUCHZEILE_SL = r.Int(5);
                 const int verteilung = r.Int(6);
                 // Only 1 to 3 are taken over; a value such as 7 or an empty column becomes 0, so
                 // later code has four cases to deal with.
                 item.KOSTENVERTEIL_SZ = verteilung >= 1 && verteilung <= 3 ? verteilung : 0;
                 item.VON_MONATSDATUM = r.Int(7);
                 item.BIS_MONATSDATUM = r.Int(8);
                 item.MENGEN_EINHEIT_SZ = r.Int(9);
                 item.IST_MENGE_SZ = r.Int(10);
                 item.Bezug_Abzug_SZ = r.Int(11);
                 item.ZEITLOHNART_SZ = r.Int(12);
                 // Limited to four characters, whatever the width of the database column.
                 item.Mengen_Kurzbezeich = r.Str(13, 4);
                 // Only the value 1 switches this on; an empty column and other numbers count as
                 // no.
                 item.Druck_Kst_Liste_SZ = r.Int(14) == 1;
             });
    // the look-up bisects; a database may order differently than the payroll files
    if (MasterDataLists().LohnartenList)
        MasterDataLists().LohnartenList->Sort();
}

// Loads the account assignments of all companies the user may see. The row function copies the
// seven columns in select order, so a new column has to be added in both places and in the count
// passed to readList.
void LoadKontenList(TKontenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql = selectSql(
        u"FIRMENNUMMER, TABELLENART, KONTOZUORDNUNGS_NR, BESCHAEFTIGUNGSART, SACHKONTO_NR, "
        u"KOSTENART_NR, KONTOBEZEICHNUNG"_s,
        pick(n, u"PWKTO"_s, u"KONTOZUORDNUNG"_s), QString(),
        u"FIRMENNUMMER, KONTOZUORDNUNGS_NR, BESCHAEFTIGUNGSART"_s);
    const TReader reader{u"LoadKontenList"_s, u"der Kontenzuordnungen"_s,
                         u"Kontenzuordnungs-Tabelle"_s};
    readList(MasterDataLists().KontenList, List, reader, sql, 7,
             [](TKontenList &list, const TRow &r) {
                 TKontenListItem &item = append<TKontenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.TABELLENART = r.Int(1);
                 item.KONTOZUORDNUNGS_NR = r.Int(2);
                 item.BESCHAEFTIGUNGSART = r.Int(3);
                 item.SACHKONTO_NR = r.Int(4);
                 item.KOSTENART_NR = r.Int(5);
                 item.KONTOBEZEICHNUNG = r.Str(6);
             });
}

// Fills one list from two queries, which is why it repeats the first steps of readList instead of
// calling it: a second readList would throw the first rows away. Art tells the sources apart, 0
// for the payroll's texts and 1 for the cost accounting. If one query fails, it is reported and
// the rows of the other still stand.
void LoadKostenstellenList(TKostenstellenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const TReader reader{u"LoadKostenstellenList"_s, u"der Kostenstellen"_s,
                         u"BezeichnungPW-Tabelle"_s};
    if (!connected(reader))
        return;
    std::unique_ptr<TKostenstellenList> &slot = MasterDataLists().KostenstellenList;
    slot = std::make_unique<TKostenstellenList>();
    TKostenstellenList &list = *slot;
    List = &list;

    // The payroll's own texts, for every company.
    const QStringList texts =
        selectSql(u"FIRMENNUMMER, BEZEICHNUNGS_NR, KST_KTR_BEZEICHNG"_s,
                  pick(n, u"PWBEZ"_s, u"BEZEICHNUNG_PW"_s),
                  pick(n, u"BEZEICH_SATZART=4"_s, u"BEZEICH_SATZART='4'"_s), QString());
    runQuery(list, reader, reader.Table, texts, 3, [&](const TRow &r) {
        TKostenstellenListItem &item = append<TKostenstellenListItem>(list);
        item.FIRMENNUMMER = r.Int(0);
        item.Nummer = r.Int(1);
        item.Bezeichnung = r.Str(2);
        // These rows pass no right check, unlike those of the second query, so texts of companies
        // the user may not see are in the list as well.
        item.Art = 0;
    });

    // The cost centres of the cost accounting, keyed with their record-kind digit.
    const QStringList centres =
        n ? selectSql(u"FIRMENNUMMER, KST_KTR_NUMMER, KST_KTR_SATZART, BEZEICHNUNG_1"_s,
                      u"KST_KTR_GER_AUFTR"_s, u"KST_KTR_SATZART='1'"_s, QString())
          : selectSql(
                u"FIRMENNUMMER, KST_KTR_NR-100000000 as KST_KTR_NR, KST_KTR_SA, BEZEICHNUNG_1"_s,
                u"KRKST"_s, u"KST_KTR_SA='1'"_s, QString());
    // runQuery does no filtering of its own, so the right check that readList would supply is done
    // here. Without a sort order the filter may ask for the same company more than once.
    TRightFilter allowed;
    runQuery(list, reader, u"Kostenstellen PW"_s, centres, 4, [&](const TRow &r) {
        if (!allowed(r.Int(0)))
            return;
        TKostenstellenListItem &item = append<TKostenstellenListItem>(list);
        item.FIRMENNUMMER = r.Int(0);
        // Appends the record kind as last digit. The condition admits only kind 1, so centre 4711
        // gets the number 47111. Code that looks up a cost centre from the cost accounting has to
        // build its key the same way.
        item.Nummer = r.Int(1) * 10 + r.Int(2);
        item.Bezeichnung = r.Str(3);
        item.Art = 1;
    });
}

// Takes only the standard texts of table kind 2. Company, text kind and text number together name
// a text, and the rows are asked for in that order.
void LoadPersonalTexteList(TPersonalTexteList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql = selectSql(u"FIRMENNUMMER, TEXTART, STANDARDTEXT_NR, STANDARDTEXT"_s,
                                      pick(n, u"PWTXT"_s, u"STANDARDTEXT_PW"_s),
                                      pick(n, u"TABELLENART=2"_s, u"TABELLENART='2'"_s),
                                      u"FIRMENNUMMER, TEXTART, STANDARDTEXT_NR"_s);
    const TReader reader{u"LoadPersonalTexteList"_s, u"der Personaltexte"_s,
                         u"TextstammdateiPw-Tabelle"_s};
    readList(MasterDataLists().PersonalTexteList, List, reader, sql, 4,
             [](TPersonalTexteList &list, const TRow &r) {
                 TPersonalTexteListItem &item = append<TPersonalTexteListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.TEXTART = r.Int(1);
                 item.STANDARDTEXT_NR = r.Int(2);
                 item.STANDARDTEXT = r.Str(3);
             });
}

namespace {

// The join of the long schema's tariff tables with the index that holds their start.
const QString kTariffJoin =
    u"B.FIRMENNUMMER=I.FIRMENNUMMER AND B.TARIFTABELLEN_NR=I.TARIFTABELLEN_NR AND "
    u"B.TARIFGRUPPEN_NR=I.TARIFGRUPPEN_NR AND B.BIS_MONATSDATUM=I.BIS_MONATSDATUM"_s;

} // namespace

// Takes the rows with tariff group 0, which stand for the table as a whole; LoadTarifgruppenList
// reads the rows above 0. The short layout has the start of the period in the same table, the long
// one needs the join with TARTAB_INDEX to get it. No sort order is asked for, so the list is in
// whatever order the database returns.
void LoadTariftabellenList(TTariftabellenList *&List)
{
    const QStringList sql =
        UsesNewPayrollSchema()
            ? selectSql(u"B.FIRMENNUMMER, B.TARIFTABELLEN_NR, B.TARIFTABELLEN_BEZ, "
                        u"I.VON_MONATSDATUM, B.BIS_MONATSDATUM"_s,
                        u"TABELLENBASIS B, TARTAB_INDEX I"_s,
                        u"B.TARIFGRUPPEN_NR=0 AND "_s + kTariffJoin, QString())
            : selectSql(u"FIRMENNUMMER, TARIFTABELLEN_NR, TARIFTABELLEN_BEZ, VON_MONATSDATUM, "
                        u"BIS_MONATSDATUM"_s,
                        u"PWTARTAB"_s, u"TARIFGRUPPEN_NR=0"_s, QString());
    const TReader reader{u"LoadTariftabellenList"_s, u"der Tariftabellen"_s, u"Tariftabellen Pw"_s};
    readList(MasterDataLists().TariftabellenList, List, reader, sql, 5,
             [](TTariftabellenList &list, const TRow &r) {
                 TTariftabellenListItem &item = append<TTariftabellenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.TARIFTABELLEN_NR = r.Int(1);
                 item.TARIFTABELLEN_BEZ = r.Str(2);
                 item.VON_MONATSDATUM = r.Int(3);
                 item.BIS_MONATSDATUM = r.Int(4);
             });
}

// Loads the groups of the tariff tables with their sixteen steps. Six fixed columns plus sixteen
// steps make the 22 columns passed to readList.
void LoadTarifgruppenList(TTarifgruppenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    QString columns = n ? u"B.FIRMENNUMMER, B.TARIFTABELLEN_NR, B.TARIFGRUPPEN_NR, "
                          u"B.TARIFGRUPPEN_BEZ, I.VON_MONATSDATUM, B.BIS_MONATSDATUM"_s
                        : u"FIRMENNUMMER, TARIFTABELLEN_NR, TARIFGRUPPEN_NR, TARIFGRUPPEN_BEZ, "
                          u"VON_MONATSDATUM, BIS_MONATSDATUM"_s;
    // Adds TARIFSTUFE_01 to TARIFSTUFE_16 as positions 6 to 21, which the loop in the row function
    // reads back as 6 + i.
    for (const QString &step : numbered(u"TARIFSTUFE_"_s, 1, 16))
        columns += u" ,"_s + step;
    const QStringList sql =
        n ? selectSql(columns, u"TARIFGRUPPE B, TARTAB_INDEX I"_s,
                      u"B.TARIFGRUPPEN_NR>0 AND "_s + kTariffJoin, QString())
          : selectSql(columns, u"PWTARGRP"_s, u"TARIFGRUPPEN_NR>0"_s, QString());
    const TReader reader{u"LoadTarifgruppenList"_s, u"der Tarifgruppen"_s, u"Tariftabellen Pw"_s};
    readList(MasterDataLists().TarifgruppenList, List, reader, sql, 22,
             [](TTarifgruppenList &list, const TRow &r) {
                 TTarifgruppenListItem &item = append<TTarifgruppenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.TARIFTABELLEN_NR = r.Int(1);
                 item.TARIFGRUPPEN_NR = r.Int(2);
                 item.TARIFGRUPPEN_BEZ = r.Str(3);
                 item.VON_MONATSDATUM = r.Int(4);
                 item.BIS_MONATSDATUM = r.Int(5);
                 for (int i = 0; i < 16; ++i)
                     item.TARIFSTUFE[size_t(i)] = r.Float(6 + i);
             });
}

// ---- Employee-level readers --------------------------------------------------------------------

void LoadPersonalstammList(TPersonalstammList *&List)
{
    const bool n = UsesNewPayrollSchema();
    QStringList columns;
    // The long expression is used only where the table has one; elsewhere both layouts share the
    // short one. Each entry adds exactly one column, which keeps the numbering equal for both.
    for (const TEmployeeColumn &c : kEmployeeColumns)
        columns.append(QString::fromUtf16(n && c.New ? c.New : c.Old));
    const QStringList sql = selectSql(columns, pick(n, u"PWANST"_s, u"ARBEITNEHMER_2003"_s),
                                      QString(), u"FIRMENNUMMER, PERSONALNUMMER"_s);
    const TReader reader{u"LoadPersonalstammList"_s, u"der Arbeitnehmer"_s,
                         u"Arbeitnehmerstamm-Tabelle"_s};
    readList(MasterDataLists().PersonalstammList, List, reader, sql, kEmployeeColumnCount,
             [n](TPersonalstammList &list, const TRow &r) {
                 TPersonalstammListItem &p = append<TPersonalstammListItem>(list);
                 p.FIRMENNUMMER = r.Int(0);
                 p.PERSONALNUMMER = r.Int(1);
                 p.MATCHCODE = r.Str(2);
                 p.FAMILIENNAME = r.Str(3);
                 p.VORNAME = r.Str(4);
                 p.ARBEITNEHMER_STR = r.Str(5);
                 p.ARBEITNEHMER_PLZ = r.Str(6);
                 p.ARBEITNEHMERORT_1 = r.Str(7);
                 p.ARBEITNEHMERORT_2 = r.Str(8);
                 p.STAMMKOSTENSTELLE = r.Int(9);
                 p.BESCHAEFTART_KTO = r.Int(10);
                 p.TARIFTABELLEN_SL = r.Int(11);
                 p.TARIFGRUPPEN_SL = r.Int(12);
                 p.TARIFSTUFEN_SL = r.Int(13);
                 p.ABTEILUNG = r.Str(14);
                 // Always 0, since the table selects the constant 0 at this position in both
                 // layouts.
                 p.HAUSHALTSSTELLE = r.Int(15);
                 p.MITARBEITERGRUPPE = r.Int(16);
                 p.MITARBEITERFUNK = r.Int(17);
                 // The length limits on single columns cut these codes to a fixed size: one
                 // character here, three for the country codes, two for the church tax entries.
                 p.ABRECHNUNGSART_SZ = r.Str(18, 1);
                 p.NATIONALITAET = r.Str(19, 3);
                 p.TELEFONNUMMER = r.Str(20);
                 p.SACHBEARBEITER = r.Str(21);
                 p.EINTRITTSGRUND_SL = r.Int(22);
                 p.GEBURTSDATUM = r.Int(23);
                 p.DATUM_SOZIALLEIST = r.Int(25);
                 p.BESCHAEFT_BEGINN = r.Int(26);
                 // The order of the arguments differs from the order of the columns: first the
                 // three entry dates (24, 29, 30), then the three exit dates (31, 27, 28). All are
                 // plain ints, so a mix-up would compile without a word.
                 p.SetEintrittAustritt(r.Int(24), r.Int(29), r.Int(30), r.Int(31), r.Int(27),
                                       r.Int(28));
                 p.AUSTRITTSGRUND_SL = r.Int(32);
                 p.REGELARBEIT_MONAT = r.Float(33);
                 p.REGELARBEIT_TAG = r.Float(34);
                 p.REGELARBEIT_WOCHE = r.Float(35);
                 p.STEUERKLASSE = r.Int(36);
                 p.LST_ERMITTLUNG_SZ = r.Str(37, 1);
                 p.KIST_ARBEITNEHMER = r.Str(38, 2);
                 p.KIST_EHEGATTE = r.Str(39, 2);
                 p.LSTJA_SZ = r.Str(40, 1);
                 p.T_URLAUB_ANSPRUCH = r.Float(41);
                 p.T_URLAUB_GENOMMEN = r.Float(42);
                 p.T_URLAUB_REST_JAHR = r.Float(43);
                 p.T_URLAUB_REST_VJ = r.Float(44);
                 p.PERSONENGRUPPE = r.Int(45);
                 p.BETRIEBSSTAETTENSL = r.Int(46);
                 p.ABRECHNUNGSKREISSL = r.Int(47);
                 p.SetTaetigkeitAngaben(r.Str(48));
                 p.BESCHAEFTIGUNG_KLARTEXT = r.Int(49);
                 p.GEFAHRENKLASSE = r.Str(50);
                 p.ARBEITSZEIT_SZ = r.Int(51);
                 // The long layout has the four contribution groups in one column, which the
                 // setter receives as a whole; the short layout has a column for each. Positions
                 // 53 to 55 are read only in the short one.
                 if (n) {
                     p.SetBeitragsgruppeNeu(r.Int(52));
                 } else {
                     p.BEITRAGSGRUPPE_KV = r.Int(52);
                     p.BEITRAGSGRUPPE_RV = r.Int(53);
                     p.BEITRAGSGRUPPE_AV = r.Int(54);
                     p.BEITRAGSGRUPPE_PV = r.Int(55);
                 }
                 p.TEXTAUSBILDUNG = r.Int(56);
                 p.EU_GEBURTSLAND = r.Int(57);
                 p.Staatszugehoerigk = r.Int(58);
                 p.ABTEILUNG_TNR = r.Int(59);
                 p.KRANKENKASSE_SV = r.Int(60);
                 p.GESCHLECHT_SZ = r.Int(61);
                 p.GEBURTSORT = r.Str(62);
                 p.GEBURTSNAME = r.Str(63);
                 p.VERSICHERUNGS_NR = r.Str(64);
                 p.ZUSCHLAG_PV_KINDERLOS = r.Int(65);
                 p.KINDERFREIBETR_ANZ = r.Float(66);
                 p.FREIBETRAG_JAHR = r.Int(67);
                 p.FREIBETRAG_MONAT = r.Int(68);
                 p.PROBEZEIT_ENDE = r.Int(69);
                 p.ARBEITSERL_BEGINN = r.Int(70);
                 p.ARBEITSERL_ENDE = r.Int(71);
                 p.AUFENTHALTS_BEGINN = r.Int(72);
                 p.AUFENTHALTS_ENDE = r.Int(73);
                 p.VORSATZWORT = r.Str(74);
                 p.TITEL = r.Str(75);
                 p.SBH_ART = r.Int(76);
                 p.GLEITZONE_SZ = r.Int(77);
                 p.SBH_AUSWEIS = r.Str(78);
                 p.SBH_BEFRISTET_BIS = r.Int(79);
                 p.SBH_GUELTIG_AB = r.Int(80);
                 p.SBH_INSTITAUSSTELLER = r.Int(81);
                 p.SBH_BESCHAEFTIGUNGSART = r.Int(82);
                 p.SBH_STELLEN_BELEGT = r.Float(83);
                 p.AUSBILDUNG_BEGINN = r.Int(84);
                 p.AUSBILDUNG_ENDE = r.Int(85);
                 p.SBH_ZULASSUNG_AA = r.Int(86);
                 p.NAMENSZUSATZ = r.Str(87);
                 p.LNR_KOSTENVERTEIL = r.Int(88);
                 p.REGELARBEIT_MONAT_TARIF = r.Float(89);
                 p.REGELARBEIT_TAG_TARIF = r.Float(90);
                 p.REGELARBEIT_WOCHE_TARIF = r.Float(91);
                 p.FREISTELLUNG_ATZ = r.Int(92);
                 p.ALTERSTEILZEIT_VON = r.Int(93);
                 p.ALTERSTEILZEIT_BIS = r.Int(94);
                 p.LAENDERKENNZEICHEN = r.Str(95, 3);
                 p.Finanzamt_Zuord_SL = r.Int(96);
                 p.Gemeinde_Zuord_SL = r.Int(97);
                 p.Amtl_GemeindeSchl = r.Str(98);
                 p.KrK_Umlage_ZuordSL = r.Int(99);
                 p.KrK_Umlage_1_SZ = r.Int(100);
                 p.KrK_Umlage_2_SZ = r.Int(101);
                 p.Finanzamt = r.Str(102);
                 p.Gemeinde = r.Str(103);
                 p.FAMILIENSTAND_ZVK = r.Int(104);
                 p.SV_FAMILSTAND_SZ = r.Int(105);
                 p.ANREDE_SZ = r.Int(106);
                 p.ZUSATZURLAUB_SZ = r.Int(107);
                 p.S_URLAUB_ANSPRUCH = r.Float(108);
                 p.S_URLAUB_GENOMMEN = r.Float(109);
                 p.S_URLAUB_REST_JAHR = r.Float(110);
                 p.S_URLAUB_REST_VJ = r.Float(111);
                 p.KOSTENTRAEGER_OEV = r.Int(112);
                 p.BO_POSTLEITZAHL = r.Str(113);
                 p.BO_ORT = r.Str(114);
                 p.BO_LDKZ = r.Str(115, 3);
                 p.TAETIGKEITS_ID = r.Int(116);
                 // The short layout selects the constant 0 for 116 and 117, so the setter is
                 // called with 0 for all its employees. Elster_ID_Nr is a single blank there,
                 // which Str trims to an empty text.
                 p.SetTaetSchluessel(r.Int(117));
                 p.Elster_ID_Nr = r.Str(118);
             });
    // the look-up bisects; a database may order differently than the payroll files
    if (MasterDataLists().PersonalstammList)
        MasterDataLists().PersonalstammList->Sort();
}

// Reads only the records of kind '5'. The condition does not make an employee unique, so the list
// may hold several rows for one person.
void LoadAnPersonalamtList(TAnPersonalamtList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql =
        selectSql(u"FIRMENNUMMER, PERSONALNUMMER, FUNKTION_ZUORD_SL"_s,
                  pick(n, u"PWANOEV"_s, u"AN_PERSONALAMT"_s), u"MEHRFACHDATENART = '5'"_s,
                  u"FIRMENNUMMER, PERSONALNUMMER"_s);
    const TReader reader{u"LoadAnPersonalamtList"_s, u"der An-Personalamt-Daten"_s,
                         u"AN_Personalamt-Tabelle"_s};
    readList(MasterDataLists().AnPersonalamtList, List, reader, sql, 3,
             [](TAnPersonalamtList &list, const TRow &r) {
                 TAnPersonalamtListItem &item = append<TAnPersonalamtListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.FUNKTION_ZUORD_SL = r.Int(2);
             });
}

// Loads the periods of the position plan, limited to records of kind '7' with sequence number 0.
// Two missing values are replaced while reading: an open end and an empty factor.
void LoadAnIstStellenplanList(TAnIstStellenplanList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql = selectSql(
        u"FIRMENNUMMER, PERSONALNUMMER, VON_GUELTIG_DATUM, BIS_GUELTIG_DATUM, BEWERTUNGSFAKTOR"_s,
        pick(n, u"PWANSPL"_s, u"AN_Ist_Stellenplan"_s),
        u"MEHRFACHDATENART = '7' AND FOLGENUMMER = 0"_s,
        u"FIRMENNUMMER, PERSONALNUMMER, VON_GUELTIG_DATUM, BIS_GUELTIG_DATUM"_s);
    const TReader reader{u"LoadAnIstStellenplanList"_s, u"des Stellenplans"_s,
                         u"AN_IST_STELLENPLAN-Tabelle"_s};
    readList(MasterDataLists().AnIstStellenplanList, List, reader, sql, 5,
             [](TAnIstStellenplanList &list, const TRow &r) {
                 TAnIstStellenplanListItem &item = append<TAnIstStellenplanListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.VON_GUELTIG_DATUM = r.Int(2);
                 item.BIS_GUELTIG_DATUM = r.Int(3);
                 // A missing end date becomes 999999, so a comparison with the end of the period
                 // need not treat 0 as a special case.
                 if (item.BIS_GUELTIG_DATUM == 0)
                     item.BIS_GUELTIG_DATUM = 999999;
                 // The factor is kept as a whole number in ten-thousandths: 0.5 becomes 5000. A
                 // result of 0, from an empty column or from a factor too small to show, is then
                 // replaced by 10000, which stands for a full 1.0.
                 item.BEWERTUNGSFAKTOR = roundToInt(r.Float(4) * 10000);
                 if (item.BEWERTUNGSFAKTOR == 0)
                     item.BEWERTUNGSFAKTOR = 10000;
             });
}

// Turns each yearly plan row into twelve monthly items, which carry the same key and period and
// differ in month, amount and positions. The columns are set up so that the twelve monthly
// divisors lie side by side at 9 to 20.
void LoadPlankostenList(TPlankostenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    // The column names of the two layouts differ, but the five positions mean the same in both, so
    // the row function needs no case for the layout.
    QStringList columns =
        n ? QStringList{u"FIRMENNUMMER"_s, u"BEREICH_SATZART"_s, u"U_BEREICH_SATZART"_s,
                        u"BEZEICHNUNGS_NR"_s, u"U_BEZEICHNUNGS_NR as BEZEICHNUNGS_NR1"_s}
          : QStringList{u"FIRMENNUMMER"_s, u"SATZART"_s, u"SATZART1"_s, u"BEZEICHNUNGS_NR"_s,
                        u"BEZEICHNUNGS_NR1"_s};
    columns << u"VON_MONATSDATUM"_s << u"BIS_MONATSDATUM"_s << u"BETRAG_SOLL*1 as BETRAG_SOLL"_s
            << u"STELLENZAHL_SOLL*1 as STELLENZAHL_SOLL"_s
            << pick(n, u"DIVISOR_AN"_s, u"DIVISOR_JAN as DIVISOR_AN"_s);
    // January is already in the list as DIVISOR_AN, so only eleven months follow. The order is the
    // calendar order, because the row function reads month m from position 9 + m, counted from 0.
    for (const char16_t *month :
         {u"FEB", u"MAR", u"APR", u"MAI", u"JUN", u"JUL", u"AUG", u"SEP", u"OKT", u"NOV", u"DEZ"})
        columns << u"DIVISOR_"_s + QString::fromUtf16(month);
    const QStringList sql =
        selectSql(columns, pick(n, u"PWBUDGET"_s, u"PLANKOSTEN_PW"_s), QString(),
                  pick(n, u"FIRMENNUMMER, SATZART, SATZART1"_s,
                       u"FIRMENNUMMER, BEREICH_SATZART, U_BEREICH_SATZART"_s));
    const TReader reader{u"LoadPlankostenList"_s, u"der Plankosten"_s, u"Plankosten-Tabelle"_s};
    readList(MasterDataLists().PlankostenList, List, reader, sql, 21,
             [](TPlankostenList &list, const TRow &r) {
                 const double betrag = r.Float(7);
                 const double stellen = r.Float(8);
                 // A row with neither an amount nor positions yields no items at all, instead of
                 // twelve empty ones.
                 if (betrag == 0 && stellen == 0)
                     return;
                 double divisors[12];
                 double sum = 0;
                 for (int m = 0; m < 12; ++m) {
                     divisors[m] = r.Float(9 + m);
                     // The divisors are weights rather than shares of a fixed total, so their sum
                     // is needed before the first amount can be worked out; that is the reason for
                     // a loop of its own.
                     sum += divisors[m];
                 }
                 // positions a month in hundredths; December takes what is left of the year
                 const double monthly = double(roundToInt(stellen / 12 * 100)) / 100;
                 for (int m = 1; m <= 12; ++m) {
                     TPlankostenListItem &item = append<TPlankostenListItem>(list);
                     item.FIRMENNUMMER = r.Int(0);
                     item.Art1 = quint8(PlanArtToDataField(r.Int(1)));
                     item.Art2 = quint8(PlanArtToDataField(r.Int(2)));
                     item.BEZEICHNUNGS_NR = r.Int(3);
                     item.BEZEICHNUNGS_NR1 = r.Int(4);
                     item.VON_MONATSDATUM = r.Int(5);
                     item.BIS_MONATSDATUM = r.Int(6);
                     item.Monat = m;
                     // The month takes its weight's part of the yearly amount: 12000 with twelve
                     // equal divisors gives 1000 a month. When the divisors add up to 0, the
                     // division is avoided and the amount is 0 in all months, while the positions
                     // are still spread.
                     item.Betrag = sum != 0 ? divisors[m - 1] * betrag / sum : 0;
                     item.Stellen = m < 12 ? monthly : stellen - 11 * monthly;
                 }
             });
}

// Loads up to ten further cost centres per employee and period, each with its share. Rows in which
// no slot has both a centre and a share are left out.
void LoadNebenKstList(TNebenKstList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns =
        QStringList{u"FIRMENNUMMER"_s, u"PERSONALNUMMER"_s, u"FOLGENUMMER"_s, u"VON_MONATSDATUM"_s,
                    u"BIS_MONATSDATUM"_s} +
        numbered(u"NEBENKOSTENST_"_s, 1, 10) + numbered(u"NEBENKST_ANTEIL_"_s, 1, 10);
    const QStringList sql =
        selectSql(columns, pick(n, u"PWANNKP"_s, u"AN_NebenKst_Proz"_s),
                  pick(n, u"VERTEILUNGSART = 0"_s, u"VERTEILUNGSART = '0'"_s), QString());
    const TReader reader{u"LoadNebenKstList"_s, u"der Nebenkostenstellen"_s,
                         u"Nebenkostenstellen"_s};
    // the slots are found by their names
    std::vector<int> centreAt, shareAt;
    readList(MasterDataLists().NebenKstList, List, reader, sql, 25,
             [&](TNebenKstList &list, const TRow &r) {
                 // The positions can be looked up only while the query is open, so this is done on
                 // the first row that passes the right check and not beforehand. IndexOf raises if
                 // a name is missing, and runQuery then reports that like any other query failure.
                 if (centreAt.empty()) {
                     for (const QString &name : numbered(u"NEBENKOSTENST_"_s, 1, 10))
                         centreAt.push_back(r.IndexOf(name));
                     for (const QString &name : numbered(u"NEBENKST_ANTEIL_"_s, 1, 10))
                         shareAt.push_back(r.IndexOf(name));
                 }
                 // Built outside the list, unlike in the other loaders, because it is only known
                 // after the slots whether the row is kept. A row that is dropped frees its item
                 // on return.
                 auto item = std::make_unique<TNebenKstListItem>();
                 bool anySlot = false;
                 for (size_t i = 0; i < 10; ++i) {
                     const int centre = r.Int(centreAt[i]);
                     const double share = r.Float(shareAt[i]);
                     // A slot counts only with both parts: a centre without a share, or a share
                     // without a centre, is ignored. Used slots keep their place, so with only the
                     // third one filled the entry is at index 2 and the others stay at their
                     // initial values.
                     if (centre != 0 && share != 0) {
                         item->NEBENKOSTENST[i] = centre;
                         item->NEBENKST_ANTEIL[i] = share;
                         anySlot = true;
                     }
                 }
                 if (!anySlot)
                     return;
                 item->FIRMENNUMMER = r.Int(0);
                 item->PERSONALNUMMER = r.Int(1);
                 item->FOLGENUMMER = r.Int(2);
                 item->VON_MONATSDATUM = r.Int(3);
                 item->BIS_MONATSDATUM = r.Int(4);
                 // Hands the item over to the list; item is empty afterwards and must not be used
                 // again.
                 list.Add(std::move(item));
             });
}

// Loads the pay rates per employee and period. The numbered blocks have 9, 9, 5, 5 and 5 columns
// after seven single ones, which makes the 40 columns passed to readList.
void LoadLohnsaetzeList(TLohnsaetzeList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns =
        QStringList{u"FIRMENNUMMER"_s, u"PERSONALNUMMER"_s, u"VON_MONATSDATUM"_s,
                    u"BIS_MONATSDATUM"_s} +
        (n ? QStringList{u"TARIFTABELLEN_SL"_s, u"TARIFGRUPPEN_SL"_s, u"TARIFSTUFEN_SL"_s}
           : QStringList{u"TARIFTABELLE_SL"_s, u"TARIFGRUPPE_SL"_s, u"TARIFSTUFE_SL"_s}) +
        numbered(u"LOHNSATZ_ALLGEM_"_s, 1, 9) + numbered(u"STUNDENLOHNSATZ_"_s, 1, 9) +
        numbered(u"ZULAGEN_BETRAG_"_s, 1, 5) + numbered(u"FREIER_WERT_"_s, 1, 5) +
        numbered(u"FREIER_BETRAG_"_s, 1, 5);
    const QStringList sql = selectSql(columns, pick(n, u"PWANLS"_s, u"AN_LOHNSAETZE"_s), QString(),
                                      u"FIRMENNUMMER, PERSONALNUMMER"_s);
    const TReader reader{u"LoadLohnsaetzeList"_s, u"der Lohnsätze"_s, u"Lohnsätze-Tabelle"_s};
    readList(MasterDataLists().LohnsaetzeList, List, reader, sql, 40,
             [](TLohnsaetzeList &list, const TRow &r) {
                 TLohnsaetzeListItem &item = append<TLohnsaetzeListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.VON_MONATSDATUM = r.Int(2);
                 item.BIS_MONATSDATUM = r.Int(3);
                 item.TARIFTABELLEN_SL = r.Int(4);
                 item.TARIFGRUPPEN_SL = r.Int(5);
                 item.TARIFSTUFEN_SL = r.Int(6);
                 // One running position covers all five blocks: 7 to 15, 16 to 24, 25 to 29, 30 to
                 // 34 and 35 to 39. The loops must follow the order of the select, and the arrays
                 // must be as long as their blocks, since one entry more or less would shift all
                 // the values after it.
                 int c = 7;
                 for (double &v : item.LOHNSATZ_ALLGEM)
                     v = r.Float(c++);
                 for (double &v : item.STUNDENLOHNSATZ)
                     v = r.Float(c++);
                 for (double &v : item.ZULAGEN_BETRAG)
                     v = r.Float(c++);
                 for (double &v : item.FREIER_WERT)
                     v = r.Float(c++);
                 for (double &v : item.FREIER_BETRAG)
                     v = r.Float(c++);
             });
}

// Loads one performance factor per employee and period. The value is stored as the database gives
// it, unlike the factor in LoadAnIstStellenplanList, which is scaled and has a default.
void LoadLohnfaktorenList(TLohnfaktorenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql = selectSql(
        u"FIRMENNUMMER, PERSONALNUMMER, VON_MONATSDATUM, BIS_MONATSDATUM, LEISTUNGSFAKTOR"_s,
        pick(n, u"PWANLF"_s, u"AN_Lohnfaktoren"_s), QString(), u"FIRMENNUMMER, PERSONALNUMMER"_s);
    const TReader reader{u"LoadLohnfaktorenList"_s, u"der Lohnfaktoren"_s,
                         u"Lohnfaktoren-Tabelle"_s};
    readList(MasterDataLists().LohnfaktorenList, List, reader, sql, 5,
             [](TLohnfaktorenList &list, const TRow &r) {
                 TLohnfaktorenListItem &item = append<TLohnfaktorenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.VON_MONATSDATUM = r.Int(2);
                 item.BIS_MONATSDATUM = r.Int(3);
                 item.LEISTUNGSFAKTOR = r.Float(4);
             });
}

// Loads the reminder entries. An employee may have several for one text number, told apart by
// FOLGENUMMER. A reminder date that is not set comes through as 0.
void LoadWiedervorlageList(TWiedervorlageList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList sql =
        selectSql(u"FIRMENNUMMER, PERSONALNUMMER, WVL_TEXTNUMMER, FOLGENUMMER, "
                  u"ERINNERUNGSDATUM_1, ERINNERUNGSDATUM_2, ERINNERUNGSDATUM_3, INFORMATIONSTEXT"_s,
                  pick(n, u"PWANSAG"_s, u"An_Sonstige_Angabe"_s), QString(),
                  u"FIRMENNUMMER, PERSONALNUMMER, WVL_TEXTNUMMER, FOLGENUMMER"_s);
    const TReader reader{u"LoadWiedervorlageList"_s, u"der Sonstigen Angaben"_s,
                         u"Sonstige Angaben-Tabelle"_s};
    readList(MasterDataLists().WiedervorlageList, List, reader, sql, 8,
             [](TWiedervorlageList &list, const TRow &r) {
                 TWiedervorlageListItem &item = append<TWiedervorlageListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.WVL_TEXTNUMMER = r.Int(2);
                 item.FOLGENUMMER = r.Int(3);
                 item.ERINNERUNGSDATUM_1 = r.Int(4);
                 item.ERINNERUNGSDATUM_2 = r.Int(5);
                 item.ERINNERUNGSDATUM_3 = r.Int(6);
                 item.INFORMATIONSTEXT = r.Str(7);
             });
}

// Loads the bank transfers of the employees. Only the names of the two validity columns depend on
// the layout; their positions 5 and 6 do not.
void LoadAnUeberweisungenList(TAnUeberweisungenList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns{u"FIRMENNUMMER"_s,
                              u"PERSONALNUMMER"_s,
                              u"UEBERWEISUNGSART"_s,
                              u"INSTITUT_ZUORD_NR"_s,
                              u"FOLGENUMMER"_s,
                              pick(n, u"VON_GUELTIG_DAT"_s, u"VON_GUELTIG_DATUM"_s),
                              pick(n, u"BIS_GUELTIG_DAT"_s, u"BIS_GUELTIG_DATUM"_s),
                              u"INTERVALL"_s,
                              u"EMPFAENGER_BLZ"_s,
                              u"EMPFAENGER_KTO_NR"_s,
                              u"EMPFAENGER_NAME"_s,
                              u"VERWZWECK1_ZUOR_SL"_s,
                              u"VERWZWECK2_ZUOR_SL"_s,
                              u"VERWENDUNGSZWECK_1"_s,
                              u"ZAHLUNGSTEXT_SZ"_s,
                              u"UEBERW_BETRAG_1"_s};
    const QStringList sql = selectSql(
        columns, pick(n, u"PWANUEB"_s, u"AN_Ueberweisung"_s), QString(),
        u"FIRMENNUMMER, PERSONALNUMMER, UEBERWEISUNGSART, INSTITUT_ZUORD_NR, FOLGENUMMER"_s);
    const TReader reader{u"LoadAnUeberweisungenList"_s, u"der Überweisungen/VWL"_s,
                         u"AN_Ueberweisung-Tabelle"_s};
    readList(MasterDataLists().AnUeberweisungenList, List, reader, sql, 16,
             [](TAnUeberweisungenList &list, const TRow &r) {
                 TAnUeberweisungenListItem &item = append<TAnUeberweisungenListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 item.UEBERWEISUNGSART = r.Int(2);
                 item.INSTITUT_ZUORD_NR = r.Int(3);
                 item.FOLGENUMMER = r.Int(4);
                 item.VON_GUELTIG_DATUM = r.Int(5);
                 item.BIS_GUELTIG_DATUM = r.Int(6);
                 item.INTERVALL = r.Int(7);
                 // Bank code and account number are read as double because Int gives 0 for numbers
                 // above 2147483647; an account such as 5000000000 would be lost. A double holds
                 // whole numbers of that size exactly. Leading zeros are not kept.
                 item.EMPFAENGER_BLZ = r.Float(8);
                 item.EMPFAENGER_KTO_NR = r.Float(9);
                 item.EMPFAENGER_NAME = r.Str(10);
                 item.VERWZWECK1_ZUOR_SL = r.Int(11);
                 item.VERWZWECK2_ZUOR_SL = r.Int(12);
                 item.VERWENDUNGSZWECK_1 = r.Str(13);
                 item.ZAHLUNGSTEXT_SZ = r.Int(14);
                 item.UEBERW_BETRAG_1 = r.Float(15);
             });
}

// Loads the ERA pay data. The 39 columns are 19 single ones, nine numbered allowances, three
// single ones, six numbered amounts and two more at the end; the positions in the row function
// follow these blocks.
void LoadAnEraList(TAnEraList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns =
        QStringList{u"Firmennummer"_s,
                    u"Personalnummer"_s,
                    u"Von_Monatsdatum"_s,
                    u"Bis_Monatsdatum"_s,
                    u"Entgeltpunkte"_s,
                    u"Entgeltgruppe"_s,
                    u"AZUBI_Verguetung"_s,
                    u"SZ_Eingangsstufe"_s,
                    u"SZ_Zusatzstufe"_s,
                    u"Zusatzstufennr"_s,
                    u"Datum_Hoeherstufng"_s,
                    u"Aufgabe_Nr"_s,
                    u"Aufgabe_Bez as Arbeitsaufgabe_Bez_1"_s,
                    u"Aufgabe_Bez as Arbeitsaufgabe_Bez_2"_s,
                    u"Punkte_Leist_Zul"_s,
                    u"Proz_Leist_Zul"_s,
                    u"Betr_Leist_Zul"_s,
                    u"SZ_Entg_Methode"_s,
                    u"SZ_Firmenschnitt"_s} +
        numbered(u"Zul_Betr"_s, 1, 9) +
        QStringList{u"Pos_Ausgl_Betr"_s, u"Neg_Ausgl_Betr"_s, u"Ueber_Zulage"_s} +
        numbered(u"Betrag"_s, 5, 10) + QStringList{u"Systemkosten_Alt"_s, u"SZ_Tariferh_Verr"_s};
    const QStringList sql =
        selectSql(columns, pick(n, u"PWANLSE"_s, u"AN_Era_Lohnsatz"_s), QString(),
                  u"FIRMENNUMMER, PERSONALNUMMER, Bis_Monatsdatum"_s);
    const TReader reader{u"LoadAnEraList"_s, u"der Era-Daten"_s, u"AN_Era_Lohnsatz-Tabelle"_s};
    readList(MasterDataLists().AnEraList, List, reader, sql, 39,
             [](TAnEraList &list, const TRow &r) {
                 TAnEraListItem &item = append<TAnEraListItem>(list);
                 item.Firmennummer = r.Int(0);
                 item.Personalnummer = r.Int(1);
                 item.Von_Monatsdatum = r.Int(2);
                 item.Bis_Monatsdatum = r.Int(3);
                 item.Entgeltpunkte = r.Int(4);
                 item.Entgeltgruppe = r.Int(5);
                 item.AZUBI_Verguetung = r.Float(6);
                 item.SZ_Eingangsstufe = r.Int(7);
                 item.SZ_Zusatzstufe = r.Int(8);
                 item.Zusatzstufennr = r.Int(9);
                 item.Datum_Hoeherstufng = r.Int(10);
                 item.Aufgabe_Nr = r.Str(11);
                 item.Arbeitsaufgabe_Bez_1 = r.Str(12);
                 item.Arbeitsaufgabe_Bez_2 = r.Str(13);
                 item.Punkte_Leist_Zul = r.Float(14);
                 item.Proz_Leist_Zul = r.Float(15);
                 item.Betr_Leist_Zul = r.Float(16);
                 item.SZ_Entg_Methode = r.Int(17);
                 item.SZ_Firmenschnitt = r.Int(18);
                 // The running position covers only the nine allowances at 19 to 27. The columns
                 // after them are read by fixed numbers from 28 on, so a change to the size of
                 // that block means renumbering them.
                 int c = 19;
                 for (double &v : item.Zul_Betr)
                     v = r.Float(c++);
                 item.Pos_Ausgl_Betr = r.Float(28);
                 item.Neg_Ausgl_Betr = r.Float(29);
                 item.Ueber_Zulage = r.Float(30);
                 // The numbered amounts start at 05 and not at 01, so Betrag05 is at position 31
                 // and Betrag10 at 36.
                 item.Betrag05 = r.Float(31);
                 item.Betrag06 = r.Float(32);
                 item.Betrag07 = r.Float(33);
                 item.Betrag08 = r.Float(34);
                 item.Betrag09 = r.Float(35);
                 item.Betrag10 = r.Float(36);
                 item.Systemkosten_Alt = r.Float(37);
                 item.SZ_Tariferh_Verr = r.Int(38);
             });
}

// Loads the user-defined fields of the employees, five each of text, date, code and document.
// Their captions come from a file and not from the database, see LoadFreieFelderCaptions.
void LoadAnFreieFelderList(TAnFreieFelderList *&List)
{
    const bool n = UsesNewPayrollSchema();
    const QStringList columns = QStringList{u"FIRMENNUMMER"_s, u"PERSONALNUMMER"_s} +
                                numbered(u"FREIER_TEXT_"_s, 1, 5) +
                                numbered(u"FREIES_DATUM_"_s, 1, 5) +
                                numbered(u"FREIE_SZ_"_s, 1, 5) + numbered(u"FREIES_DOK_"_s, 1, 5);
    const QStringList sql = selectSql(columns, pick(n, u"PWANFF"_s, u"An_Freie_Felder"_s),
                                      QString(), u"FIRMENNUMMER, PERSONALNUMMER"_s);
    const TReader reader{u"LoadAnFreieFelderList"_s, u"der Freien Felder"_s,
                         u"AN_FREIE_FELDER-Tabelle"_s};
    readList(MasterDataLists().AnFreieFelderList, List, reader, sql, 22,
             [](TAnFreieFelderList &list, const TRow &r) {
                 TAnFreieFelderListItem &item = append<TAnFreieFelderListItem>(list);
                 item.FIRMENNUMMER = r.Int(0);
                 item.PERSONALNUMMER = r.Int(1);
                 // The select lists the fields block by block, so the four values with the same
                 // index lie five columns apart: for i = 2 these are 4, 9, 14 and 19. Texts are
                 // cut to 40 characters and document entries to 128.
                 for (int i = 0; i < 5; ++i) {
                     item.FREIER_TEXT[size_t(i)] = r.Str(2 + i, 40);
                     item.FREIES_DATUM[size_t(i)] = r.Int(7 + i);
                     item.FREIE_SZ[size_t(i)] = r.Int(12 + i);
                     item.FREIES_DOK[size_t(i)] = r.Str(17 + i, 128);
                 }
             });
}

// Loads up to five tariff entries per employee and period from a table that only the long layout
// has. Its numbered columns carry a single digit, hence the width of 1.
void LoadAnBGList(TAnBGList *&List)
{
    const QStringList columns =
        QStringList{u"Firmennummer"_s, u"Personalnummer"_s, u"Von_Gueltig_Datum"_s,
                    u"Bis_Gueltig_Datum"_s, u"Institut_BG_Nr"_s} +
        numbered(u"Betriebs_Nr_GTS_"_s, 1, 5, 1) + numbered(u"BG_Gefahrtarif_"_s, 1, 5, 1) +
        numbered(u"GTS_Kurzname_"_s, 1, 5, 1) + numbered(u"GTS_Prozent_"_s, 1, 5, 1);
    const QStringList sql = selectSql(columns, u"AN_BG"_s, QString(),
                                      u"FIRMENNUMMER, PERSONALNUMMER, Bis_Gueltig_Datum"_s);
    const TReader reader{u"LoadAnBGList"_s, u"der BG-Daten"_s, u"AN_BG-Tabelle"_s};
    if (!UsesNewPayrollSchema()) {
        // the payroll files have no such table
        if (!connected(reader))
            return;
        // An empty list rather than null lets code that walks the list work without asking for the
        // layout.
        MasterDataLists().AnBGList = std::make_unique<TAnBGList>();
        List = MasterDataLists().AnBGList.get();
        return;
    }
    readList(MasterDataLists().AnBGList, List, reader, sql, 25, [](TAnBGList &list, const TRow &r) {
        TAnBGListItem &item = append<TAnBGListItem>(list);
        item.Firmennummer = r.Int(0);
        item.Personalnummer = r.Int(1);
        item.Von_Gueltig_Datum = r.Int(2);
        item.Bis_Gueltig_Datum = r.Int(3);
        item.Institut_BG_Nr = r.Int(4);
        for (int i = 0; i < 5; ++i) {
            item.Betriebs_Nr_GTS[size_t(i)] = r.Int(5 + i);
            item.BG_Gefahrtarif[size_t(i)] = r.Str(10 + i);
            // The only text here that keeps its trailing blanks; code that compares it with
            // trimmed text has to allow for that.
            item.GTS_Kurzname[size_t(i)] = r.Raw(15 + i);
            item.GTS_Prozent[size_t(i)] = r.Float(20 + i);
        }
    });
}

// ---- Free-field captions ------------------------------------------------------------------------

QString FreieFelderCaptionsFile()
{
    const QString server = ServerDirectory();
    if (server.isEmpty())
        return QString();
    const QString global = FindFileCaseInsensitive(LocalPath(server), u"global"_s);
    if (global.isEmpty())
        return QString();
    return FindFileCaseInsensitive(global, u"PWCAL007.INI"_s);
}

// Reads the captions of the free fields from the first line of a fixed-width file. A missing or
// unreadable file is no error: the method returns without a message and the captions keep their
// former values.
void LoadFreieFelderCaptions()
{
    const QString fileName = FreieFelderCaptionsFile();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray line = file.readLine();
    // An empty line and a failed read look alike in the returned bytes, so the error state is
    // asked for. Going on after a failure would overwrite all captions with blanks.
    if (file.error() != QFileDevice::NoError)
        return;
    // The file is opened in binary mode, so a Windows line end arrives as two characters, and both
    // are taken off before the text is padded.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Decoding comes before the cutting, so the widths below count characters. The text is then
    // brought to exactly 900 characters, 6 groups of 5 fields with 30 each: a short line is padded
    // and gives empty captions at its end, a longer one is cut.
    const QString text = Cp1252::toUnicode(line).leftJustified(900, u' ', true);
    TFreieFelderCaptions &captions = FreieFelderCaptions();
    for (int g = 0; g < 6; ++g) {
        // A group takes 150 characters and a field 30. Group 2, field 3, both counted from 0,
        // starts at 2 * 150 + 3 * 30 = 390 and ends before 420.
        for (int f = 0; f < 5; ++f)
            captions[size_t(g)][size_t(f)] = text.mid(g * 150 + f * 30, 30).trimmed();
    }
}

// ---- The loaders --------------------------------------------------------------------------------

namespace {

// The callback may be empty; the load then runs without progress texts.
void step(const TLoadStatus &status, const QString &text)
{
    if (status)
        status(text);
}

} // namespace

// Loads the company-level lists and the captions. A loader that fails reports it itself and the
// next one runs all the same, so with no database set the user sees one message for each of the
// eight lists. The captions need no connection and are read in any case.
void LoadMasterData(const TLoadStatus &status)
{
    TMasterDataLists &lists = MasterDataLists();
    // The loaders want a pointer variable to set, so local ones are passed. They start with the
    // present lists and are dropped at the end; what lasts is in MasterDataLists(). Their start
    // values stop being valid once the loader in question has replaced its list.
    TFirmenList *firmen = lists.FirmenList.get();
    TInstitutionenList *institutionen = lists.InstitutionenList.get();
    TLohnartenList *lohnarten = lists.LohnartenList.get();
    TKontenList *konten = lists.KontenList.get();
    TKostenstellenList *kostenstellen = lists.KostenstellenList.get();
    TPersonalTexteList *texte = lists.PersonalTexteList.get();
    TTariftabellenList *tariftabellen = lists.TariftabellenList.get();
    TTarifgruppenList *tarifgruppen = lists.TarifgruppenList.get();
    // Each text goes out before its loader starts, so the display names the list the user is
    // waiting for and not the one just finished.
    step(status, u"Lade Firmenstamm..."_s);
    LoadFirmenList(firmen);
    step(status, u"Lade Institutionen..."_s);
    LoadInstitutionenList(institutionen);
    step(status, u"Lade Lohnarten..."_s);
    LoadLohnartenList(lohnarten);
    step(status, u"Lade Kontenstamm..."_s);
    LoadKontenList(konten);
    step(status, u"Lade Kostenstellen..."_s);
    LoadKostenstellenList(kostenstellen);
    step(status, u"Lade Personaltexte..."_s);
    LoadPersonalTexteList(texte);
    step(status, u"Lade Tariftabellen..."_s);
    LoadTariftabellenList(tariftabellen);
    step(status, u"Lade Tarifgruppen..."_s);
    LoadTarifgruppenList(tarifgruppen);
    step(status, u"Lade Bez. für Freie Felder..."_s);
    LoadFreieFelderCaptions();
}

// Loads the employee-level lists in the same way as LoadMasterData does for the company level. The
// loaders do not use each other's results, so a failure in one leaves the others complete.
// Pointers into the former lists have to be fetched again from MasterDataLists() after this call.
void LoadEmployeeMasterData(const TLoadStatus &status)
{
    TMasterDataLists &lists = MasterDataLists();
    TPersonalstammList *personal = lists.PersonalstammList.get();
    TAnPersonalamtList *personalamt = lists.AnPersonalamtList.get();
    TAnIstStellenplanList *stellenplan = lists.AnIstStellenplanList.get();
    TPlankostenList *plankosten = lists.PlankostenList.get();
    TNebenKstList *nebenKst = lists.NebenKstList.get();
    TLohnsaetzeList *lohnsaetze = lists.LohnsaetzeList.get();
    TLohnfaktorenList *lohnfaktoren = lists.LohnfaktorenList.get();
    TWiedervorlageList *wiedervorlage = lists.WiedervorlageList.get();
    TAnUeberweisungenList *ueberweisungen = lists.AnUeberweisungenList.get();
    TAnEraList *era = lists.AnEraList.get();
    TAnFreieFelderList *freieFelder = lists.AnFreieFelderList.get();
    TAnBGList *bg = lists.AnBGList.get();
    step(status, u"Lade Personalstamm..."_s);
    LoadPersonalstammList(personal);
    step(status, u"Lade Personalamt..."_s);
    LoadAnPersonalamtList(personalamt);
    step(status, u"Lade Stellenplan..."_s);
    LoadAnIstStellenplanList(stellenplan);
    step(status, u"Lade Plankosten..."_s);
    LoadPlankostenList(plankosten);
    step(status, u"Lade Nebenkostenstellen..."_s);
    LoadNebenKstList(nebenKst);
    step(status, u"Lade Lohnsätze..."_s);
    LoadLohnsaetzeList(lohnsaetze);
    step(status, u"Lade Lohnfaktoren..."_s);
    LoadLohnfaktorenList(lohnfaktoren);
    step(status, u"Lade Sonstige Angaben..."_s);
    LoadWiedervorlageList(wiedervorlage);
    step(status, u"Lade Überweisungen/VWL..."_s);
    LoadAnUeberweisungenList(ueberweisungen);
    step(status, u"Lade ERA-Lohnsätze..."_s);
    LoadAnEraList(era);
    step(status, u"Lade Freie Felder..."_s);
    LoadAnFreieFelderList(freieFelder);
    step(status, u"Lade BG-Angaben..."_s);
    LoadAnBGList(bg);
}
