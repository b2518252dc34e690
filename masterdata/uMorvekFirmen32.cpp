/*
 * Keeps the company list and the currency list for the running application and works out
 * exchange-rate factors. InitFirmen32 must set database and application first; GetCompanies then
 * reads the companies when needed and serves later calls from the kept list. Financial and cost
 * accounting share readCompanies, which takes each company's latest started fiscal year, its
 * settings, name and fiscal years, while fixed assets have their own reader. GetWaehrungen refills
 * the currency list after finding the company through GetCompanies, and GetKurs uses it to get the
 * currency number for its rate query. DoneFirmen32 drops both lists.
 */
#include "masterdata/uMorvekFirmen32.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFirmenUnit = u"uMORVEKFirmen32"_s;

// The lists are owned here, and GetCompanies and GetWaehrungen hand out plain pointers to them.
// Such a pointer is dead after InitFirmen32 or DoneFirmen32. The database is only referenced and
// never deleted here.
struct TFirmenState
{
    TDatabase *database = nullptr;
    std::unique_ptr<TFirmenList> companies;
    std::unique_ptr<TWaehrungList> currencies;
    // false while the list is being read and after a read that failed: the next
    // request reads again
    bool companiesRead = false;
};

TFirmenState &firmenState()
{
    return RunState<TFirmenState>();
}

// The check saves the output, not the work: callers have already built their texts by the time it
// runs. On a path that runs often, test TraceActive before building anything.
void firmenTraceIfActive(int kind, const QString &text, const QString &detail = QString())
{
    if (TraceActive)
        TraceMsg(kind, 0, text, detail);
}

constexpr TDatasourceTypes kinds(std::initializer_list<TDatasourceType> list)
{
    return DatasourceTypeSet(list);
}

// Goes through the text of the field, so a key such as "001" gives 1.
int intOf(const TField &field)
{
    return int(ParseIntOrZero(field.AsString()));
}

// The cost accounting's tables hold the numbers as numbers.
int fieldInt(const TField &field)
{
    return field.AsInteger();
}

// Only the text "1" counts, with blanks around it allowed. Other values, such as "2" or "01", are
// false, whereas the tests for non-zero elsewhere accept them.
bool isOne(const TField &field)
{
    return field.AsString().trimmed() == u"1"_s;
}

// A stored 8 means 7 digits, and both 1 and 0 give 0. Without the lower limit a stored 0 would
// become -1 and wrap to 65535 in the unsigned result.
quint16 lengthOf(int stored)
{
    // the suite stores the length plus one; 0 means not set
    return quint16(stored - 1 < 0 ? 0 : stored - 1);
}

// True when the current user holds the start right for the company in the given application.
// Without a current user access is denied.
bool companyAccess(const QString &app, int firma)
{
    TUserListItem *user = CurrentUser();
    if (!user)
        return false;
    return user->CheckRight(CurrentMandant(), app, firma, FirmenZugriffProgrammNr)
        .Contains(berStart);
}

// A day in May 2024 gives "202405", the form in which the queries compare periods.
QString todayPeriodText(TDateTime today)
{
    return FormatDateTime(u"yyyymm"_s, today);
}

// ---- SQL texts ----------------------------------------------------------------------------

// The settings columns of the financial-accounting company master, by position.
const QStringList kSettingsFiBuShort = {
    u"HAUSWAEHRUNG"_s,       u"EING_FIL_UNTERKTN"_s,  u"EING_VALUTADATUM"_s,
    u"EING_KORE_2_KST"_s,    u"KR_ITEGRATION_SZ"_s,   u"KR_UEBERG_FIRMA"_s,
    u"KR_PRUEF_FIRMA"_s,     u"SKTO_AN_KST_SZ"_s,     u"KR_FREMD_ANWENDUNG"_s,
    u"BA_INTEGRATION_SZ"_s,  u"UEBERGR_ANSCHRIFT"_s,  u"UEBERGR_SACHKONTEN"_s,
    u"UEBERGR_BILGUV_POS"_s, u"UEBERGR_BUCHARTEN"_s,  u"UEBERGR_STEUERS"_s,
    u"UEBERGR_ZAHLKOND"_s,   u"UEBERGR_WAEHRUNGEN"_s, u"KURSVORGABE"_s,
    u"EING_KURSDATUM"_s,     u"KURS_DIFF_BUCHUNG"_s,  u"KR_FREMD_ANWENDUNG"_s,
    u"KR_FREMD_KST_SA"_s,    u"BELEG_11ST_SZ"_s,      u"LAENGE_PERS_KTO_NR"_s,
    u"LAENGE_SACHKTO_NR"_s,  u"EING_KORE_KST_NULL"_s, u"EING_KORE_KOA_NR"_s,
};
// Must match the short list position by position, since the readers use column numbers only. The
// foreign-application column stands at 8 and again at 20; removing the repetition would shift the
// columns behind it. New columns belong at the end, because settingsSql cuts the list to a leading
// part.
const QStringList kSettingsFiBuLong = {
    u"Hauswaehrung"_s,       u"Eing_Fil_Unterkten"_s, u"Eing_Valutadatum"_s,
    u"Eing_KORE_KST2"_s,     u"KR_Integration_SZ"_s,  u"KR_Ueberg_Firma"_s,
    u"KR_Pruef_Firma"_s,     u"Skt_an_KST_SZ"_s,      u"KR_Fremd_Anwendung"_s,
    u"BA_Integration_SZ"_s,  u"Uebergr_Anschrift"_s,  u"Uebergr_Sachkonten"_s,
    u"Uebergr_BilGuV_Pos"_s, u"Uebergr_Buch_Arten"_s, u"Uebergr_Steuer_S"_s,
    u"Uebergr_Zahl_Kond"_s,  u"Uebergr_Waehrungen"_s, u"Kursvorgabe"_s,
    u"Eing_Kursdatum"_s,     u"Kurs_Diff_Buchart"_s,  u"KR_Fremd_Anwendung"_s,
    u"KR_Fremd_KST_SA"_s,    u"Belegnr_11st_SZ"_s,    u"Laenge_Perskto_Nr"_s,
    u"Laenge_Sachkto_Nr"_s,  u"Eing_KORE_KST_Null"_s, u"Eing_KORE_KOA_Nr"_s,
};

// Sorting the start period downwards within a company puts its latest fiscal year already begun
// first, and readCompanies keeps only that row. With years starting 202301, 202401 and 202501, a
// day in May 2024 selects the one from 202401. The suite's files store one more digit in the
// period, hence the division by 10.
QString companiesFiBuSql(TDatasourceType kind, TDateTime today)
{
    const QString text = SqlForKind(
        kind, {{SuiteFileKinds,
                u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FBFIR WHERE ERSTE_PERIODE/10<=%s "
                u"ORDER BY FIRMENNUMMER, ERSTE_PERIODE desc"_s},
               {kinds({dtMSSQL, dtMSSQLNative, dtMySQL}),
                u"SELECT Firmennummer, Geschaeftsjahr FROM Firmenstamm_FB WHERE Erste_Periode<=%s "
                u"ORDER BY Firmennummer, Erste_Periode desc"_s},
               {kinds({dtInformix, dtDB2, dtDB2native}),
                u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR, Erste_Periode FROM FIRMENSTAMM_FB WHERE "
                u"Erste_Periode<=%s ORDER BY FIRMENNUMMER, Erste_Periode desc"_s},
               {kinds({dtORACLE, dtOracleNative}),
                u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FIRMENSTAMM_FB WHERE Erste_Periode<=%s "
                u"ORDER BY FIRMENNUMMER, Erste_Periode desc"_s}});
    return text.isEmpty() ? text : Format(text, {todayPeriodText(today)});
}

// Reads the financial-accounting master for cost-accounting companies too. The first columns names
// are selected: 27 for financial accounting, 25 for cost accounting, whose reader must therefore
// stop at position 24.
QString settingsSql(TDatasourceType kind, int firma, int columns)
{
    const bool suite = KindIn(kind, SuiteFileKinds);
    const QStringList names = (suite ? kSettingsFiBuShort : kSettingsFiBuLong).mid(0, columns);
    const QString from =
        suite ? u" FROM FBFIR WHERE FIRMENNUMMER=%d AND GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s
              : u" FROM Firmenstamm_FB WHERE Firmennummer=%d AND Geschaeftsjahr=:GESCHAEFTSJAHR"_s;
    // Only the company number is filled in here. The fiscal year stays a named parameter that
    // openSettings sets before opening.
    return u"SELECT "_s + names.join(u", "_s) + Format(from, {firma});
}

// Builds one condition per company. The list must not be empty, or the opening bracket would never
// be closed; readCompanyNames returns before that can happen. An unsupported database kind gives
// no lines.
QStringList namesSql(TDatasourceType kind, const QList<int> &firmen, bool koRe)
{
    QString first, line, last;
    if (KindIn(kind, SuiteFileKinds)) {
        first = u"SELECT ANSCHRIFTEN_SCHL, KURZANSCHRIFT, NAME_1 FROM ANKOM_M WHERE ("_s;
        line = u"ANSCHRIFTEN_SCHL='%3.3d' OR"_s;
        last = u"ANSCHRIFTEN_SCHL='%3.3d') "_s;
    } else if (kind == dtMySQL && !koRe) {
        first = u"SELECT trim(Anschriften_SL), Kurzanschrift, Name_1 FROM Anschrift WHERE ("_s;
        line = u"trim(Anschriften_SL)='%3.3d' OR"_s;
        last = u"trim(Anschriften_SL)='%3.3d')"_s;
    } else if (KindIn(kind, RelationalKinds)) {
        first = u"SELECT Anschriften_SL, Kurzanschrift, Name_1 FROM Anschrift WHERE ("_s;
        line = u"Anschriften_SL='%3.3d' OR"_s;
        last = u"Anschriften_SL='%3.3d')"_s;
    } else {
        return {};
    }
    // The replacement turns the key of company 7 from '007' into '7'.
    if (koRe) {
        // cost-accounting companies are keyed without leading zeros
        line.replace(u"%3.3d"_s, u"%d"_s);
        last.replace(u"%3.3d"_s, u"%d"_s);
    }
    QStringList lines{first};
    // Each condition but the last ends in OR, and the last closes the bracket. Companies 1 and 2
    // give "...='001' OR" and then "...='002')".
    for (int i = 0; i < firmen.size(); ++i)
        lines.append(Format(i + 1 < firmen.size() ? line : last, {firmen[i]}));
    return lines;
}

// Unlike the company query this has no date limit, so years that have not begun yet are listed
// too. Both variants must keep the column order that fiscalYearFromRow and readFiscalYearsFiBu
// read by number. The division by 10 brings the suite's longer periods to the year-and-month form.
QString fiscalYearsFiBuSql(TDatasourceType kind, int firma)
{
    const QString text = SqlForKind(
        kind,
        {{SuiteFileKinds,
          u" SELECT GESCHAEFTSJAHR, HAUSWAEHRUNG, ERSTE_PERIODE/10, LETZTE_PERIODE/10, "
          u"KALENDERJAHR, BUCHUNGSDATUM_VON, BUCHUNGSDATUM_BIS, AKTUELLE_PERIODE/10,    "
          u"BUCHENSPERRDAT_VON, BUCHENSPERRDAT_BIS  FROM FBFIR WHERE FIRMENNUMMER=%d "
          u"ORDER BY ERSTE_PERIODE "_s},
         {RelationalKinds,
          u" SELECT Geschaeftsjahr, Hauswaehrung, Erste_Periode, Letzte_Periode, "
          u"Kalenderjahr, Buchungsdatum_von, Buchungsdatum_bis, Akt_Periode,    "
          u"Buchensperrdat_von, Buchensperrdat_bis  FROM Firmenstamm_FB WHERE Firmennummer=%d "
          u"ORDER BY Erste_Periode "_s}});
    return text.isEmpty() ? text : Format(text, {firma});
}

// Cost accounting limits by the first booking date instead of a period, so the date has to be
// written in the way each database understands. The order again puts the latest year already begun
// first for each company. Kinds not named in the switch get an empty text.
QString companiesKoReSql(TDatasourceType kind, TDateTime today)
{
    const QString german = FormatDateTime(u"dd.mm.yyyy"_s, today);
    const QString iso = FormatDateTime(u"yyyy-mm-dd"_s, today);
    const QString upperText =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM FIRMENSTAMM_KR WHERE BUCHUNGSDATUM_VON<=%s "
        u"ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s;
    const QString withDateText =
        u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR, BUCHUNGSDATUM_VON FROM FIRMENSTAMM_KR WHERE "
        u"BUCHUNGSDATUM_VON<=%s ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s;
    switch (kind) {
    case dtTransoft:
    case dtTransoftServer:
        return Format(u"SELECT FIRMENNUMMER, GESCHAEFTSJAHR FROM KRFIR WHERE BUCHUNGSDATUM_VON<=%d "
                      u"ORDER BY FIRMENNUMMER, BUCHUNGSDATUM_VON desc"_s,
                      {DateToIntDate(today)});
    case dtMSSQL:
    case dtMSSQLNative:
        // Style 104 is SQL Server's code for dd.mm.yyyy, so the conversion does not depend on the
        // language of the session.
        return Format(u"SELECT Firmennummer, Geschaeftsjahr FROM Firmenstamm_KR WHERE "
                      u"Buchungsdatum_von<=%s ORDER BY Firmennummer, Buchungsdatum_von desc"_s,
                      {u"convert(DateTime, '"_s + german + u"', 104)"_s});
    case dtInformix:
        // The date pattern with its own percent signs is passed as an argument, not written into
        // the format text, where Format would take %d for a placeholder.
        return Format(withDateText, {u"TO_DATE('"_s + german + u"', '%d.%m.%Y')"_s});
    case dtMySQL:
        // MariaDB compares dates only in the ISO form
        return Format(upperText, {u"'"_s + iso + u"'"_s});
    case dtORACLE:
    case dtOracleNative:
        return Format(upperText, {u"TO_DATE('"_s + german + u"', 'DD.MM.YYYY')"_s});
    case dtDB2:
    case dtDB2native:
        return Format(withDateText, {u"DATE('"_s + iso + u"')"_s});
    default:
        return QString();
    }
}

// The two booking dates are selected but not used by readFiscalYearsKoRe. They keep the current
// period at position 7, as in the financial-accounting query.
QString fiscalYearsKoReSql(TDatasourceType kind, int firma)
{
    const QString text = SqlForKind(
        kind, {{SuiteFileKinds,
                u" SELECT GESCHAEFTSJAHR, ISO_WAEHRUNGS_KZ, ERSTE_PERIODE, LETZTE_PERIODE, "
                u"KALENDERJAHR, BUCHUNGSDATUM_VON, BUCHUNGSDATUM_BIS, AKT_PERIODE  FROM KRFIR "
                u"WHERE FIRMENNUMMER=%d ORDER BY ERSTE_PERIODE "_s},
               {RelationalKinds,
                u" SELECT Geschaeftsjahr, ISO_Waehrungs_KZ, Erste_Periode, Letzte_Periode, "
                u"Kalenderjahr, Buchungsdatum_von, Buchungsdatum_bis, Akt_Periode  FROM "
                u"Firmenstamm_KR WHERE Firmennummer=%d ORDER BY Erste_Periode "_s}});
    return text.isEmpty() ? text : Format(text, {firma});
}

// Grouping with max yields the latest year already begun directly, so the reader needs no skipping
// of older rows. The name comes along in the third column, which saves the look-up in the address
// table.
QString companiesAnBuSql(TDatasourceType kind, TDateTime today)
{
    const QString text = SqlForKind(
        kind,
        {{SuiteFileKinds,
          u"SELECT FIRMENNUMMER, max(GESCHAEFTSJAHR), FIRMENNAME_1 FROM ABFIR WHERE "
          u"(FISK_ANFANG_PER<=%0:s)  GROUP BY FIRMENNUMMER, FIRMENNAME_1 "_s},
         {RelationalKinds, u"SELECT Firmennummer, max(Geschaeftsjahr), Firmenname_1 FROM "
                           u"Firmenstamm_AB WHERE FISK_Anfang_Per<=%0:s  GROUP BY Firmennummer, "
                           u"Firmenname_1 "_s}});
    return text.isEmpty() ? text : Format(text, {todayPeriodText(today)});
}

// The relational variant joins two tables, because the switch for the calculatory area is kept in
// the second one. A company without a matching row there for the year gets no settings row, and
// its item keeps the defaults.
QString settingsAnBuSql(TDatasourceType kind, int firma)
{
    const QString text = SqlForKind(
        kind,
        {{SuiteFileKinds,
          u"SELECT HAUSWAEHRUNG, INTEGRATION_KR_SZ, KR_UEBERG_FIRMA, KR_PRUEF_FIRMA, "
          u"INTEGRAT_FREMD_SZ,       UEBERGREIF_KSTKTR, UEBERGREIF_GRUPPEN, "
          u"UEBERGREIF_BILPOS, UEBERGREIF_SACH, ABSUMMIERUNGS_SZ,       FISK_SZ_AKTIV, "
          u"HAND_SZ_AKTIV, KALK_SZ_AKTIV FROM ABFIR WHERE FIRMENNUMMER=%d AND "
          u"GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s},
         {RelationalKinds,
          u"SELECT A.HAUSWAEHRUNG, A.PRUEFUNG_KORE_SZ, A.KR_UEBERG_FIRMA, A.KR_PRUEF_FIRMA, "
          u"A.INTEGRAT_FREMD_SZ,       A.UEBERGREIF_KSTKTR, A.UEBERGREIF_GRUPPEN, "
          u"A.UEBERGREIF_BILPOS, A.UEBERGREIF_SACH, A.ABSUMMIERUNGS_SZ,       A.FISK_SZ_Aktiv, "
          u"A.HAND_SZ_Aktiv, K.KALK_SZ_Aktiv FROM Firmenstamm_AB A, Firmenstamm_KALK K WHERE "
          u"K.Firmennummer=A.Firmennummer AND K.GESCHAEFTSJAHR=A.GESCHAEFTSJAHR AND "
          u"A.Firmennummer=%d AND A.GESCHAEFTSJAHR=:GESCHAEFTSJAHR"_s}});
    return text.isEmpty() ? text : Format(text, {firma});
}

// ---- Reading --------------------------------------------------------------------------------

// Opens the settings query of one company; a failure is reported and raised again.
void openSettings(TQuery &query, const QString &sql, const QString &fiscalYear,
                  const QString &routine, const QString &table)
{
    SetQueryText(query, {sql});
    // The settings queries carry the fiscal year as a parameter, which has to be set before the
    // query is opened.
    if (TParam *p = query.Params().FindParam(u"GESCHAEFTSJAHR"_s))
        p->SetAsString(fiscalYear);
    try {
        OpenQuery(query);
    } catch (const Exception &e) {
        query.Close();
        const QString text = query.SQL().Text();
        ReportQueryError(routine, e, text, QueryFailureText(table, e, text));
        // Passing the error on ends the reading of the whole company list. GetCompanies has by
        // then marked the list as not read, so the next request starts again.
        throw;
    }
}

// Fills the names of the companies from the address table; false when the query failed.
bool readCompanyNames(TDatabase &db, TFirmenList &list, bool koRe, const QString &routine)
{
    // Nothing to look up counts as success, and namesSql could not build a valid condition from an
    // empty list.
    if (list.Count() == 0)
        return true;
    QList<int> numbers;
    for (int i = 0; i < list.Count(); ++i)
        numbers.append(list.Items(i)->Firmennummer);
    const QStringList lines = namesSql(CurrentDatasourceType(), numbers, koRe);
    if (!koRe)
        firmenTraceIfActive(tkGetData, routine + u": Firmennamen werden gelesen"_s,
                            lines.join(u"\r\n"_s));
    TQuery query(&db);
    SetQueryText(query, lines);
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            // The address key is turned into a number to find the company again. A company without
            // an address row simply keeps the name it had.
            if (TFirmenListItem *item = list.ItemOf(intOf(query.Fields(0)))) {
                const QString shortName = query.Fields(1).AsString();
                // The short address is preferred; the first name line is used only when the short
                // one is empty.
                item->Bezeichnung = shortName.isEmpty() ? query.Fields(2).AsString() : shortName;
            }
            query.Next();
        }
        return true;
    } catch (const Exception &e) {
        ReportQueryError(routine, e, query.SQL().Text(),
                         u"Fehler beim Zugriff auf die Firmenbezeichnungen:"_s + ErrorTextBreak +
                             e.Message());
        return false;
    }
}

// The columns both fiscal-year queries start with: name, currency, periods, calendar year.
std::unique_ptr<TGeschJahrListItem> fiscalYearFromRow(TQuery &query)
{
    auto gj = std::make_unique<TGeschJahrListItem>();
    gj->Bezeichnung = query.Fields(0).AsString().left(4);
    gj->Hauswaehrung = query.Fields(1).AsString().left(3);
    gj->PeriodeVon = query.Fields(2).AsInteger();
    gj->PeriodeBis = query.Fields(3).AsInteger();
    gj->Kalenderjahr = quint16(query.Fields(4).AsInteger());
    return gj;
}

// Appends the company's years in the order of their first period. When a row fails, the years
// already added stay in the item and the result is false.
bool readFiscalYearsFiBu(TDatabase &db, TFirmenListItem &item, const QString &routine)
{
    TQuery query(&db);
    SetQueryText(query, {fiscalYearsFiBuSql(CurrentDatasourceType(), item.Firmennummer)});
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            std::unique_ptr<TGeschJahrListItem> gj = fiscalYearFromRow(query);
            gj->BuchDatVon = FieldToDateTime(query.Fields(5));
            gj->BuchDatBis = FieldToDateTime(query.Fields(6));
            gj->AktuellePeriode = query.Fields(7).AsInteger();
            gj->SperrdatumVon = FieldToDateTime(query.Fields(8));
            gj->SperrdatumBis = FieldToDateTime(query.Fields(9));
            item.GeschJahre.Add(std::move(gj));
            query.Next();
        }
        return true;
    } catch (const Exception &e) {
        ReportQueryError(routine, e, query.SQL().Text(),
                         u"Fehler beim Zugriff auf die FiBu Geschäftsjahre von Firma "_s +
                             QString::number(item.Firmennummer) + u':' + ErrorTextBreak +
                             e.Message());
        return false;
    }
}

// The first day of the period's month (a month above 12 counts as 12); 0 when the period
// names no month.
TDateTime periodStart(int periode)
{
    // The last two digits are the month. 202113, a thirteenth period, counts as December and gives
    // 1 December 2021; month 0 is no valid date and leads to 0.
    int m = periode % 100;
    if (m > 12)
        m = 12;
    TDateTime result = 0;
    if (!TryEncodeDate(periode / 100, m, 1, result))
        return 0;
    return result;
}

// Takes the booking range from the periods instead of the stored dates. Periods 202101 to 202113
// give 1 January to 31 December 2021. A period without a valid month leaves its date at 0 and is
// traced, but the year is still added and the result stays true.
bool readFiscalYearsKoRe(TDatabase &db, TFirmenListItem &item, const QString &routine)
{
    TQuery query(&db);
    SetQueryText(query, {fiscalYearsKoReSql(CurrentDatasourceType(), item.Firmennummer)});
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            std::unique_ptr<TGeschJahrListItem> gj = fiscalYearFromRow(query);
            firmenTraceIfActive(tkGetData, routine + u": Firma ["_s +
                                               QString::number(item.Firmennummer) + u"] GJ: ["_s +
                                               gj->Bezeichnung + u"] Periode: "_s +
                                               QString::number(gj->PeriodeVon) + u'-' +
                                               QString::number(gj->PeriodeBis));
            // the stored booking dates are not kept up; the periods are
            gj->BuchDatVon = periodStart(gj->PeriodeVon);
            if (gj->BuchDatVon == 0) {
                TraceMsg(tkError, 0,
                         routine + u": Firma "_s + QString::number(item.Firmennummer) +
                             u": kein Buchungsdatum zur Periode "_s +
                             QString::number(gj->PeriodeVon));
            }
            const TDateTime lastMonth = periodStart(gj->PeriodeBis);
            // The end has to be the last day of the month, while periodStart delivers the first. A
            // 0 must not go through LastDayOfMonth, since it marks a missing date and would turn
            // into a real one.
            gj->BuchDatBis = lastMonth == 0 ? 0 : LastDayOfMonth(lastMonth);
            if (lastMonth == 0) {
                TraceMsg(tkError, 0,
                         routine + u": Firma "_s + QString::number(item.Firmennummer) +
                             u": kein Buchungsdatum zur Periode "_s +
                             QString::number(gj->PeriodeBis));
            }
            gj->AktuellePeriode = query.Fields(7).AsInteger();
            item.GeschJahre.Add(std::move(gj));
            query.Next();
        }
        return true;
    } catch (const Exception &e) {
        ReportQueryError(routine, e, query.SQL().Text(),
                         u"Fehler beim Zugriff auf die KoRe Geschäftsjahre von Firma "_s +
                             QString::number(item.Firmennummer) + u':' + ErrorTextBreak +
                             e.Message());
        return false;
    }
}

// Moves to the next company row; a failing fetch is traced and ends the reading.
bool nextCompany(TQuery &companies)
{
    // The error is swallowed, so the caller must stop its loop on false; otherwise it would stay
    // on the same row.
    try {
        companies.Next();
        return true;
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, u"qry.Next failed"_s, e.Message());
        return false;
    }
}

// Adds the names and fiscal years to the companies read; false when any of it failed.
bool completeCompanies(TDatabase &db, TFirmenList &list, bool koRe, const QString &routine)
{
    bool ok = readCompanyNames(db, list, koRe, routine);
    firmenTraceIfActive(tkGetData, routine + u": Geschäftsjahre zu den Firmen werden gelsen"_s);
    for (int i = 0; i < list.Count(); ++i) {
        TFirmenListItem &item = *list.Items(i);
        // The read stands before "&& ok" on purpose: with ok in front, one failure would skip the
        // fiscal years of the companies after it.
        ok = (koRe ? readFiscalYearsKoRe(db, item, routine)
                   : readFiscalYearsFiBu(db, item, routine)) &&
             ok;
    }
    firmenTraceIfActive(tkFinish, routine + u": done"_s);
    return ok;
}

// Expects the 27 columns of the settings list at fixed positions; 25 and 26 exist only in this
// query, not in the shorter one for cost accounting.
void fillFiBuItem(TFirmenListItem &item, const TQuery &s)
{
    item.Hauswaehrung = s.Fields(0).AsString().left(3);
    item.Filiallogik = intOf(s.Fields(1)) != 0;
    item.Valutaeingabe = intOf(s.Fields(2)) != 0;
    item.KSTundKTRnull = intOf(s.Fields(25)) != 0;
    item.KOAeingabe = intOf(s.Fields(26)) != 0;
    // Any one of the links to cost accounting is enough: its own integration, cash discount on
    // cost centres, a foreign application or the column at position 9, which alone also decides
    // Zelbau.
    item.KORE = intOf(s.Fields(4)) != 0 || intOf(s.Fields(7)) != 0 || intOf(s.Fields(8)) != 0 ||
                intOf(s.Fields(9)) != 0 || intOf(s.Fields(20)) != 0;
    item.Zelbau = intOf(s.Fields(9)) != 0;
    item.UEBERGR_ANSCHRIFT = isOne(s.Fields(10));
    // This flag and the one for booking kinds stay off in financial accounting whatever columns 11
    // and 13 hold; koReItem takes both from the row.
    item.UEBERGR_SACHKONTEN = false;
    item.UEBERGR_BILGUV_POS = isOne(s.Fields(12));
    item.UEBERGR_BUCHARTEN = false;
    item.UEBERGR_STEUERS = isOne(s.Fields(14));
    item.UEBERGR_ZAHLKOND = isOne(s.Fields(15));
    item.UEBERGR_WAEHRUNGEN = isOne(s.Fields(16));
    item.Waehrung_Kurstyp = intOf(s.Fields(17));
    item.Waehrung_Kursdatum = isOne(s.Fields(18));
    item.Waehrung_FesteKurse = isOne(s.Fields(19));
    // Document numbers have 11 digits when the switch is set and 7 otherwise.
    item.BelegnummerLen = isOne(s.Fields(22)) ? 11 : 7;
    item.PersonenkontoLen = lengthOf(intOf(s.Fields(23)));
    item.SachkontoLen = lengthOf(intOf(s.Fields(24)));
}

// Builds a company's item from its number, its fiscal year and its settings row.
using CompanyItemMaker = std::unique_ptr<TFirmenListItem> (*)(int firma, const QString &fiscalYear,
                                                              const TQuery &settings);

// Reads the companies' rows, one item a company from its first row (the query sorts them),
// with the company's settings; then their names and fiscal years.
bool readCompanies(TDatabase &db, TFirmenList &list, const QString &routine, TDatasourceType kind,
                   const QString &sql, const QString &table, bool koRe, int settingsColumns,
                   int (*firmaOf)(const TField &), CompanyItemMaker makeItem)
{
    bool ok = true;

    // Company rows and settings come from separate queries, because the outer one stays open at
    // its current row while the settings are read for each company.
    TQuery companies(&db);
    SetQueryText(companies, {sql});
    if (OpenMasterDataQuery(companies, routine, table)) {
        firmenTraceIfActive(tkGetData, routine + u": Firmen wurden eingelesen"_s);
        TQuery settings(&db);
        // The flag is needed because company number 0 would equal the starting value of previous
        // and be skipped as a repetition.
        bool first = true;
        int previous = 0;
        while (!companies.Eof()) {
            const int firma = firmaOf(companies.Fields(0));
            // Later rows of the same company are older fiscal years and are passed over. This
            // works only while the query sorts by company first.
            if (first || firma != previous) {
                first = false;
                previous = firma;
                const QString fiscalYear = companies.Fields(1).AsString();
                // The one settings query is given a new text and opened again for each company. An
                // error leaves this method as an exception and not as a false result.
                openSettings(settings, settingsSql(kind, firma, settingsColumns), fiscalYear,
                             routine, table);
                list.Add(makeItem(firma, fiscalYear, settings));
                firmenTraceIfActive(tkGetData, routine + u": Firma ["_s + QString::number(firma) +
                                                   u"] GJ: ["_s + fiscalYear + u']');
            }
            // Companies read before a failed step stay in the list and are still completed below,
            // but the result becomes false.
            if (!nextCompany(companies)) {
                ok = false;
                break;
            }
        }
    } else {
        ok = false;
    }

    // Names and fiscal years are read even after an earlier failure, so the call stands in front
    // of ok. The caller gets a list as full as possible, and false makes the next request read
    // again.
    return completeCompanies(db, list, koRe, routine) && ok;
}

// Matches CompanyItemMaker and expects the settings query to be open at the company's row. Values
// that do not depend on the settings are set first, so a company without a settings row still has
// its number, access right and year.
std::unique_ptr<TFirmenListItem> fiBuItem(int firma, const QString &fiscalYear,
                                          const TQuery &settings)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = firma;
    item->ZugriffErlaubt = companyAccess(u"FB"_s, firma);
    item->KOREfirma = firma;
    item->Bezeichnung.clear();
    item->Geschaeftsjahr = fiscalYear.left(4);
    // Here -1 means that there is no cost-accounting master company.
    item->KOREStammFirma = -1;
    item->KORESatzart = false;
    item->KSTundKTReingabe = true;
    item->AFABereich = afaInvalid;
    if (!settings.Eof())
        fillFiBuItem(*item, settings);
    return item;
}

bool GetCompaniesFiBu(TDatabase &db, TFirmenList &list)
{
    const QString routine = kFirmenUnit + u".GetCompaniesFiBu"_s;
    firmenTraceIfActive(tkStart, routine);
    const TDatasourceType kind = CurrentDatasourceType();
    // Asks for 27 settings columns, since fillFiBuItem reads up to position 26, and takes the
    // company number through its text with intOf.
    return readCompanies(db, list, routine, kind, companiesFiBuSql(kind, Date()),
                         u"Firmenstammdatei FiBu"_s, false, 27, intOf, fiBuItem);
}

// Counterpart of fiBuItem for cost accounting, where a company is at first its own master company.
// Without a settings row those first values remain.
std::unique_ptr<TFirmenListItem> koReItem(int firma, const QString &fiscalYear,
                                          const TQuery &settings)
{
    auto item = std::make_unique<TFirmenListItem>();
    item->Firmennummer = firma;
    item->ZugriffErlaubt = companyAccess(u"KR"_s, firma);
    item->Bezeichnung.clear();
    item->KOREfirma = firma;
    item->KOREStammFirma = firma;
    item->KORESatzart = true;
    item->AFABereich = afaInvalid;
    if (!settings.Eof()) {
        const TQuery &s = settings;
        item->Geschaeftsjahr = fiscalYear.left(4);
        item->Hauswaehrung = s.Fields(0).AsString().left(3);
        item->Filiallogik = s.Fields(1).AsInteger() != 0;
        item->Valutaeingabe = s.Fields(2).AsInteger() != 0;
        item->KSTundKTReingabe = s.Fields(3).AsInteger() != 0;
        item->KORE = s.Fields(4).AsInteger() != 0 || s.Fields(7).AsInteger() != 0 ||
                     s.Fields(8).AsInteger() != 0 || s.Fields(9).AsInteger() != 0 ||
                     s.Fields(20).AsInteger() != 0;
        item->UEBERGR_ANSCHRIFT = isOne(s.Fields(10));
        item->UEBERGR_SACHKONTEN = isOne(s.Fields(11));
        item->UEBERGR_BILGUV_POS = isOne(s.Fields(12));
        item->UEBERGR_BUCHARTEN = isOne(s.Fields(13));
        item->UEBERGR_STEUERS = isOne(s.Fields(14));
        item->UEBERGR_ZAHLKOND = isOne(s.Fields(15));
        item->UEBERGR_WAEHRUNGEN = isOne(s.Fields(16));
        item->Waehrung_Kurstyp = s.Fields(17).AsInteger();
        item->Waehrung_Kursdatum = isOne(s.Fields(18));
        item->Waehrung_FesteKurse = isOne(s.Fields(19));
        // When bookings go to another application, the company is no longer its own master
        // company, and the record-type switch comes from column 21 instead of being on.
        if (s.Fields(9).AsInteger() != 0 || s.Fields(20).AsInteger() != 0) {
            item->KOREStammFirma = -1;
            item->KORESatzart = isOne(s.Fields(21));
        }
        item->BelegnummerLen = isOne(s.Fields(22)) ? 11 : 7;
        item->PersonenkontoLen = lengthOf(s.Fields(23).AsInteger());
        item->SachkontoLen = lengthOf(s.Fields(24).AsInteger());
    }
    return item;
}

bool GetCompaniesKoRe(TDatabase &db, TFirmenList &list)
{
    const QString routine = kFirmenUnit + u".GetCompaniesKoRe"_s;
    firmenTraceIfActive(tkStart, routine);
    const TDatasourceType kind = CurrentDatasourceType();
    // Passes true for koRe, which selects address keys without leading zeros and fiscal years with
    // dates taken from the periods. 25 settings columns are enough for koReItem.
    return readCompanies(db, list, routine, kind, companiesKoReSql(kind, Date()),
                         u"Firmenstammdatei KoRe"_s, true, 25, fieldInt, koReItem);
}

// Reads the fixed-asset companies in one pass: name and latest year come with the company row, so
// neither the address table nor the list of fiscal years is read. Errors from the settings query
// or from moving to the next row leave it as exceptions.
bool GetCompaniesAnBu(TDatabase &db, TFirmenList &list)
{
    const QString routine = kFirmenUnit + u".GetCompaniesAnBu"_s;
    const TDatasourceType kind = CurrentDatasourceType();
    TQuery companies(&db);
    SetQueryText(companies, {companiesAnBuSql(kind, Date())});
    if (!OpenMasterDataQuery(companies, routine, u"Firmenstammdatei AnBu"_s))
        return false;
    TQuery settings(&db);
    while (!companies.Eof()) {
        const int firma = intOf(companies.Fields(0));
        const QString fiscalYear = companies.Fields(1).AsString();
        // The settings are those of the year just found for this company, so the year goes along
        // as the parameter.
        openSettings(settings, settingsAnBuSql(kind, firma), fiscalYear, routine,
                     u"Firmenstammdatei AnBu"_s);
        auto item = std::make_unique<TFirmenListItem>();
        item->Firmennummer = firma;
        item->Geschaeftsjahr = fiscalYear.left(4);
        item->Bezeichnung = companies.Fields(2).AsString();
        if (!settings.Eof()) {
            const TQuery &s = settings;
            const int area = intOf(s.Fields(9));
            // The stored number is range-checked before the cast, and one outside the enumeration
            // becomes afaInvalid.
            item->AFABereich =
                area >= afaFiskalisch && area <= afaInvalid ? TAFABereich(area) : afaInvalid;
            // Collects the active depreciation areas as bits, so several can be set at once. The
            // set starts empty for a company with a settings row.
            item->AFABereiche = 0;
            if (intOf(s.Fields(10)) != 0)
                item->AFABereiche |= AFABereichBit(afaFiskalisch);
            if (intOf(s.Fields(11)) != 0)
                item->AFABereiche |= AFABereichBit(afaHandelsrechtlich);
            if (intOf(s.Fields(12)) != 0)
                item->AFABereiche |= AFABereichBit(afaKalkulatorisch);
            // The value is more than a switch: non-zero turns cost entry on, but 2 is treated like
            // 0 when the linked companies are chosen below.
            const int integration = intOf(s.Fields(1));
            item->KSTundKTReingabe = integration != 0;
            item->KORE = integration != 0 || intOf(s.Fields(2)) != 0 || intOf(s.Fields(3)) != 0 ||
                         intOf(s.Fields(4)) != 0;
            // With 0 or 2 there is no linked company and both numbers are -1. With 1, columns 2
            // and 3 name them; values of 10 and 20 give KOREfirma 10 and KOREStammFirma 20.
            if (integration == 0 || integration == 2) {
                item->KOREfirma = -1;
                item->KOREStammFirma = -1;
            } else {
                item->KOREfirma = intOf(s.Fields(2));
                item->KOREStammFirma = intOf(s.Fields(3));
            }
            item->KORESatzart = true;
            item->UEBERGR_SACHKONTEN = isOne(s.Fields(8));
            item->UEBERGR_BILGUV_POS = isOne(s.Fields(7));
        }
        list.Add(std::move(item));
        firmenTraceIfActive(tkGetData, routine + u": Firma ["_s + QString::number(firma) +
                                           u"] GJ: ["_s + fiscalYear + u']');
        companies.Next();
    }
    return true;
}

} // namespace

// Hands out a list that stays owned by the state; the caller must not delete it. Without a
// connection List is left as it was, so callers should set it to null before the call.
void GetCompanies(TFirmenList *&List)
{
    TFirmenState &st = firmenState();
    // asked for every balance cell of a recalculation: nothing is built while the list is
    // read and tracing is off
    if (st.companies && st.companiesRead && !TraceActive) {
        List = st.companies.get();
        return;
    }
    const QString routine = kFirmenUnit + u".GetCompanies"_s;
    firmenTraceIfActive(tkStart, routine);
    // Reached with a complete list as well when tracing is on; then only the trace lines are
    // written and nothing is read again.
    if (!(st.companies && st.companiesRead)) {
        firmenTraceIfActive(tkStart, routine + u" - list is empty, loading data for "_s +
                                         MorvekAppName(MasterDataApp()));
        MORVEK_CHECK(st.database);
        if (!ConnectOnDemand(*st.database,
                             u"Database ["_s + st.database->DatabaseName() + u"] not connected!"_s))
            return;
        // An existing list object is emptied and reused, so a pointer to the list from an earlier
        // call still points to it after a repeated read.
        if (st.companies)
            st.companies->Clear();
        else
            st.companies = std::make_unique<TFirmenList>();
        // Set to false before the readers start, because they may leave by an exception. It
        // becomes true only through a reader's successful result.
        st.companiesRead = false;
        // The application set by InitFirmen32 decides the reader. Anything other than cost
        // accounting or fixed assets is read as financial accounting.
        switch (MasterDataApp()) {
        case varKoRe:
            st.companiesRead = GetCompaniesKoRe(*st.database, *st.companies);
            break;
        case varAnBu:
            st.companiesRead = GetCompaniesAnBu(*st.database, *st.companies);
            break;
        default:
            st.companiesRead = GetCompaniesFiBu(*st.database, *st.companies);
            break;
        }
    }
    // The list is handed out after a failed read too, with whatever was read. companiesRead is
    // then still false, so the next call tries again.
    List = st.companies.get();
    firmenTraceIfActive(tkFinish,
                        Format(u"uMORVEKFirmen32.GetCompanies done - Count=%d"_s, {List->Count()}));
}

// Returns null when the list still has to be read and no connection can be made, so callers must
// test the result.
TFirmenList *GetCompanies()
{
    TFirmenList *list = nullptr;
    GetCompanies(list);
    return list;
}

// Must run before the lists are requested. Changing database or application drops both lists, as
// they were read for the old setting, and the next request reads afresh.
void InitFirmen32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database)
{
    Q_UNUSED(SettingsKey);
    TFirmenState &st = firmenState();
    st.database = Database;
    SetMasterDataApp(App);
    st.companies.reset();
    st.companiesRead = false;
    st.currencies.reset();
}

// Ends the use of the database and forgets it without closing it. InitFirmen32 is needed before
// the lists can be requested again.
void DoneFirmen32()
{
    TFirmenState &st = firmenState();
    st.companies.reset();
    st.companiesRead = false;
    st.currencies.reset();
    st.database = nullptr;
}

// ---- Currencies and exchange rates -----------------------------------------------------------

namespace {

// GetWaehrungen reads the first three columns by position, so both variants start with company,
// currency number and short name. A currency appears once per stored rate date, and the caller
// removes the repetitions.
QString currenciesSql(TDatasourceType kind, int firma)
{
    const QString text = SqlForKind(
        kind, {{SuiteFileKinds,
                u"SELECT FIRMENNUMMER, KURS_NR, KURZBEZEICHNUNG FROM ANWKU WHERE FIRMENNUMMER=%d "
                u"AND BASIS_KURS_NR=0 ORDER BY FIRMENNUMMER, BASIS_KURS_NR, KURS_NR, "
                u"GUELTIG_AB_DATUM"_s},
               {RelationalKinds,
                u"SELECT Firmennummer, Waehrungsnummer, Waehrungs_ISO_Bez, Basis_Waehrung, "
                u"Gueltig_ab_Dat_umg FROM Waehrungskurs WHERE Firmennummer=%d AND Basis_Waehrung=0 "
                u"ORDER BY Firmennummer, Basis_Waehrung, Waehrungsnummer, Gueltig_ab_Dat_umg"_s}});
    return text.isEmpty() ? text : Format(text, {firma});
}

// Only rates against the home currency: a cross rate against another currency is no
// factor for an amount in the home currency.
QString ratesSql(TDatasourceType kind, int firma, int waehrung)
{
    // Company 0's rates are read as a fallback. The downward order by company puts the company's
    // own rates in front of them, and GetKurs takes the first row that fits.
    if (KindIn(kind, SuiteFileKinds)) {
        return u" SELECT FIRMENNUMMER, GUELTIG_AB_DATUM,    BRIEFKURS, ANZ_NACHK_B_KURS,    "
               u"GELDKURS, ANZ_NACHK_G_KURS,    MITTELKURS, ANZ_NACHK_M_KURS, RUNDUNGS_SZ,    "
               u"WAEHRUNGSEINHEIT  FROM ANWKU  WHERE (FIRMENNUMMER="_s +
               QString::number(firma) + u" or FIRMENNUMMER=0) "_s + u"   AND (KURS_NR="_s +
               QString::number(waehrung) + u") "_s + u"   AND (BASIS_KURS_NR=0) "_s +
               u" ORDER BY FIRMENNUMMER desc, GUELTIG_AB_DATUM "_s;
    }
    return u" SELECT Firmennummer, Gueltig_ab_Dat_umg,    Briefkurs_neu, Anz_Nachk_B_Kurs,    "
           u"Geldkurs_neu, Anz_Nachk_G_Kurs,    Mittelkurs_neu, Anz_Nachk_M_Kurs, Rundungs_SZ,    "
           u"Waehrungseinheit  FROM Waehrungskurs  WHERE (Firmennummer="_s +
           QString::number(firma) + u" or Firmennummer=0) "_s + u"   AND (Waehrungsnummer="_s +
           QString::number(waehrung) + u") "_s + u"   AND (Basis_Waehrung=0) "_s +
           u" ORDER BY Firmennummer desc, Gueltig_ab_Dat_umg "_s;
}

// A stored rate: the integer in one column, its decimals in the next.
double storedRate(const TField &rate, const TField &decimals)
{
    // A stored 10850 with 4 decimals is the rate 1.085.
    return rate.AsFloat() / std::pow(10.0, decimals.AsInteger());
}

} // namespace

// Refills one shared list, so the contents from an earlier call are gone, even if that call was
// for another company. The list stays owned by the state. Without a connection List is left
// untouched, which GetKurs uses to recognise that case.
void GetWaehrungen(int Firma, TWaehrungList *&List)
{
    TFirmenState &st = firmenState();
    MORVEK_CHECK(st.database);
    if (!ConnectOnDemand(*st.database, u"Database not connected!"_s))
        return;
    if (!st.currencies)
        st.currencies = std::make_unique<TWaehrungList>();
    TWaehrungList &list = *st.currencies;
    TFirmenList *companies = GetCompanies();
    TFirmenListItem *company = companies ? companies->ItemOf(Firma) : nullptr;
    // An unknown company gives an empty list, not a null pointer, and no query is run.
    if (!company) {
        list.Clear();
        List = &list;
        return;
    }
    // A company that shares its currencies uses the table of company 0, but the home currency set
    // below remains its own.
    const int firma = company->UEBERGR_WAEHRUNGEN ? 0 : Firma;
    list.Clear();
    list.Hauswaehrung = company->Hauswaehrung;

    const QString routine = kFirmenUnit + u".GetWaehrungen"_s;
    TQuery query(st.database);
    SetQueryText(query, {currenciesSql(CurrentDatasourceType(), firma)});
    try {
        OpenQuery(query);
        while (!query.Eof()) {
            const int rowFirma = query.Fields(0).AsInteger();
            const int nummer = query.Fields(1).AsInteger();
            // a currency with rates for several dates is listed once
            if (list.IndexOf(rowFirma, nummer) < 0) {
                auto item = std::make_unique<TWaehrungListItem>();
                item->Firmennummer = rowFirma;
                item->WaehrungNr = nummer;
                item->Bezeichnung = query.Fields(2).AsString().left(3);
                list.Add(std::move(item));
            }
            query.Next();
        }
    } catch (const Exception &e) {
        const QString sql = query.SQL().Text();
        TraceMsg(tkErrorSQL, 0, routine + u": "_s + e.Message(), sql);
        MessageDlg(u"MorvekFirmen32.DLL "_s + DsnPrefix() +
                       QueryFailureText(u"Währungstabelle"_s, e, sql),
                   mtError, mbOK);
        // After an error the partly filled list is emptied, so the caller sees no currencies
        // instead of an incomplete selection.
        list.Clear();
    }
    List = &list;
}

// Gives the factor between a currency and the company's home currency on a given day. Without a
// usable rate the factor is 1 and a warning is traced; Found tells this apart from a real rate of
// 1. A failing rate query is traced and raised again, so callers have to expect an exception.
double GetKurs(TFirmenListItem *Firma, const TKontenListItem *Konto, const QString &Waehrung,
               TDateTime Datum, bool *Found)
{
    if (Found)
        *Found = false;
    MORVEK_CHECK_RETURN(Firma, 1.0);
    const QString routine = kFirmenUnit + u".GetKurs"_s;
    const auto notFound = [&](const QString &why) {
        TraceMsg(tkWarning, 0,
                 routine + u": kein gültiger Kurs für "_s + Waehrung + u" per "_s +
                     DateToStr(Datum) + u" (Firma "_s + QString::number(Firma->Firmennummer) +
                     u"): "_s + why + u"; Faktor 1"_s);
    };

    double rate = 1;
    // The home currency needs no database access: the factor is 1 and counts as found.
    if (Waehrung == Firma->Hauswaehrung) {
        if (Found)
            *Found = true;
    } else {
        TWaehrungList *currencies = nullptr;
        GetWaehrungen(Firma->Firmennummer, currencies);
        // The pointer is still null only when GetWaehrungen could not connect, so the rate query
        // is not attempted.
        if (!currencies) {
            notFound(u"keine Verbindung zur Datenbank"_s);
            return 1;
        }
        const int waehrung = currencies->GetWaehrungNr(Waehrung);
        TQuery query(firmenState().database);
        SetQueryText(query, {ratesSql(CurrentDatasourceType(), Firma->Firmennummer, waehrung)});
        try {
            OpenQuery(query);
        } catch (const Exception &e) {
            TraceMsg(tkErrorSQL, 0, routine + u": "_s + e.Message(), query.SQL().Text());
            throw;
        }
        if (query.Eof()) {
            notFound(u"keine Kurse"_s);
        } else {
            // From here 0 stands for "no rate yet", so that a missing rate and a stored rate of 0
            // can be handled together below.
            rate = 0;
            bool valid = false;
            while (!query.Eof()) {
                // stored as 99999999 - yyyymmdd: the newest date comes first
                const TDateTime from = IntDateToDate(99999999 - query.Fields(1).AsInteger());
                // 15 January 2024 is stored as 79759884, and later days have smaller numbers, so
                // ascending order runs from new to old and the first date not after Datum is the
                // right one. Company 0's rows follow the company's own, so an older rate of the
                // company wins over a newer one of company 0.
                if (from <= Datum) {
                    valid = true;
                    break;
                }
                query.Next();
            }
            if (valid) {
                // Rate type 1 uses the middle rate for every account. Otherwise accounts of record
                // type 2 take the buying rate in columns 4 and 5, and other accounts, or a call
                // without an account, the selling rate in columns 2 and 3.
                if (Firma->Waehrung_Kurstyp == 1)
                    rate = storedRate(query.Fields(6), query.Fields(7));
                else if (Konto && Konto->Satzart == 2)
                    rate = storedRate(query.Fields(4), query.Fields(5));
                else
                    rate = storedRate(query.Fields(2), query.Fields(3));
                // The rate may be quoted for 100 or 1000 units and is brought down to one unit:
                // 64.5 with unit 2 becomes 0.645. Other values leave it as it is.
                const int unit = query.Fields(9).AsInteger();
                if (unit == 2)
                    rate /= 100;
                else if (unit == 3)
                    rate /= 1000;
                if (TraceActive) {
                    TraceMsg(tkGetData, 0,
                             Format(u"uMORVEKFirmen32.GetKurs: Ermittelt: %s per %s: %.5n"_s,
                                    {Waehrung, DateToStr(Datum), rate}));
                }
            }
            // Replacing 0 by 1 also protects the division in the last line. Found stays false
            // here, with a trace telling whether the rate was 0 or none was valid on that day.
            if (rate == 0) {
                notFound(valid ? u"Kurs 0"_s : u"kein Kurs gültig"_s);
                rate = 1;
            } else if (Found) {
                *Found = true;
            }
        }
    }
    // The direction depends on the home currency: a stored 1.25 is returned as 1.25 when IsEUR is
    // true and as 0.8 otherwise.
    return Firma->IsEUR() ? rate : 1 / rate;
}
