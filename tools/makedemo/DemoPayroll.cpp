#include "DemoPayroll.h"

#include "platform/Database.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace DemoClient {

namespace {

constexpr int kFirstMonth = 202301;
// the fare allowance: the wage type that the new-report wizard presets in its filter
constexpr int kFareAllowance = 1033;

int nextMonth(int period)
{
    return period % 100 == 12 ? period + 89 : period + 1;
}

// Whether the employee (entry and exit yyyymmdd, 0 for none) is employed in the month.
bool employedIn(int period, int entry, int exit)
{
    const int first = period * 100 + 1;
    const int last = period * 100 + 31;
    return entry > 0 && entry <= last && (exit == 0 || exit >= first);
}

double toCents(double amount)
{
    return std::round(amount * 100) / 100;
}

// Pay raised by 3 % every July from 2023 on: two years and the two halves of a year differ.
double raised(double amount, int period)
{
    const int raises = period / 100 - 2023 + (period % 100 >= 7 ? 1 : 0);
    return toCents(amount * std::pow(1.03, std::max(0, raises)));
}

QVariantMap movement(int firma, int nr, int period, int loa, double amount, double quantity)
{
    return {
        {u"FIRMENNUMMER"_s, firma},  {u"PERSONALNUMMER"_s, nr},    {u"ABRECHNUNGSMONAT"_s, period},
        {u"LOHNARTENNUMMER"_s, loa}, {u"WAEHRUNGS_SZ"_s, u"E"_s},  {u"END_BETRAG"_s, amount},
        {u"MENGE"_s, quantity},      {u"BETRIEBSSTAETTENNR"_s, 0}, {u"ABRECHNUNGSKREISNR"_s, 0},
        {u"HERKUNFT_SZ"_s, u"1"_s},  {u"KOSTENSTELLE"_s, 0}};
}

} // namespace

int DemoPayrollMonth(const SuiteDb::TSeed &Seed)
{
    return std::max(202412, Seed.Year() * 100 + Seed.Month());
}

void AddDemoPayroll(TDatabase &db, TDatasourceType kind, const SuiteDb::TSuiteDatabase &builder)
{
    const int currentMonth = DemoPayrollMonth(builder.Seed());
    SuiteDb::TTable wageTypes = builder.Table(u"PWLOA"_s);
    wageTypes.Rows = {{{u"FIRMENNUMMER"_s, 0},
                       {u"LOHNARTENNUMMER"_s, kFareAllowance},
                       {u"VON_MONATSDATUM"_s, 200001},
                       {u"BIS_MONATSDATUM"_s, 999999},
                       {u"LOHNARTENBEZEICHNG"_s, u"Fahrtkostenzuschuss"_s},
                       {u"KTO_ZWISUMME_SL"_s, 0},
                       {u"KTO_BUCHZEILE_SL"_s, 10},
                       {u"KOSTENVERTEIL_SZ"_s, 1},
                       {u"MENGEN_EINHEIT_SZ"_s, 0},
                       {u"IST_MENGE_SZ"_s, 0},
                       {u"Bezug_Abzug_SZ"_s, 1},
                       {u"Zeitlohnarten_SZ"_s, 0},
                       {u"Mengen_Kurzbezeich"_s, QString()},
                       {u"Druck_Kst_Liste_SZ"_s, u"0"_s}}};
    // the employees' cost centres have one name in every company that uses them: the
    // payroll's names for all companies (company 0) in place of single companies' own
    SuiteDb::TTable costCentres = builder.Table(u"PWBEZ"_s);
    costCentres.Rows.clear();
    for (const auto &[nr, text] : {std::pair{100, u"Produktion"_s}, std::pair{200, u"Verwaltung"_s},
                                   std::pair{300, u"Vertrieb und Service"_s}})
        costCentres.Rows.append({{u"FIRMENNUMMER"_s, 0},
                                 {u"BEZEICH_SATZART"_s, u"4"_s},
                                 {u"BEZEICHNUNGS_NR"_s, nr},
                                 {u"KST_KTR_BEZEICHNG"_s, text}});
    SuiteDb::TTable history = builder.Table(u"PWHIS"_s);
    SuiteDb::TTable current = builder.Table(u"PWAUS"_s);
    SuiteDb::TTable accounts = builder.Table(u"PWKONTO"_s);
    history.Rows.clear();
    current.Rows.clear();
    accounts.Rows.clear();
    for (const QVariantMap &e : builder.Table(u"PWANST"_s).Rows) {
        const int firma = e.value(u"FIRMENNUMMER"_s).toInt();
        const int nr = e.value(u"PERSONALNUMMER"_s).toInt();
        const int entry = e.value(u"EINTRITTSDATUM"_s).toInt();
        const int exit = e.value(u"AUSTRITTSDATUM"_s).toInt();
        const int costCentre = e.value(u"STAMMKOSTENSTELLE"_s).toInt();
        const bool hourly = nr % 3 == 0;
        for (int period = kFirstMonth; period <= currentMonth; period = nextMonth(period)) {
            if (!employedIn(period, entry, exit))
                continue;
            // a salary between 2,200 and 5,800 euro by person
            const double salary = raised(2200 + (nr * 17 % 37) * 100, period);
            const int month = period % 100;
            QList<QVariantMap> rows;
            if (firma == 2) {
                // piece wages: the month's pieces at the salary's rate of 170 pieces
                const int pieces = 150 + (nr * 7 + month * 11) % 41;
                rows << movement(firma, nr, period, 300, toCents(salary * pieces / 170), pieces);
            } else {
                rows << movement(firma, nr, period, 100, salary, 1);
            }
            if (hourly) {
                // the month's hours
                const int hours = 5 + (nr + month * 7 + period / 100) % 16;
                rows << movement(firma, nr, period, 200, toCents(hours * raised(18.5, period)),
                                 hours);
            }
            if (month == 6)
                rows << movement(firma, nr, period, 1000, toCents(salary / 2), 0);
            rows << movement(firma, nr, period, kFareAllowance, 30 + (nr % 4) * 10, 1);
            rows << movement(firma, nr, period, 1205, 25.00, 1);
            for (const QVariantMap &r : rows)
                (period == currentMonth ? current : history).Rows.append(r);
            accounts.Rows.append({{u"FIRMENNUMMER"_s, firma},
                                  {u"PERSONALNUMMER"_s, nr},
                                  {u"ABRECHNUNGSMONAT"_s, period},
                                  {u"RUECKRECH_MONAT"_s, 999999},
                                  {u"STAMMKOSTENSTELLE"_s, costCentre},
                                  {u"KOSTENTRAEGER_OEV"_s, 0},
                                  {u"TAETIKEIT_ANGABEN"_s, u"431041131"_s},
                                  {u"BEITRAGGRUPP_SCHL"_s, 1111},
                                  {u"BEITRAGSGRUPPE_PV"_s, 1}});
        }
    }
    TTransaction tx(db);
    for (const SuiteDb::TTable *t : {&history, &current, &accounts}) {
        db.Execute(u"DELETE FROM "_s + t->Name(kind));
        builder.InsertRows(db, kind, *t);
    }
    builder.InsertRows(db, kind, wageTypes);
    db.Execute(u"DELETE FROM "_s + costCentres.Name(kind) +
               u" WHERE BEZEICH_SATZART = '4' AND BEZEICHNUNGS_NR IN (100, 200, 300)"_s);
    builder.InsertRows(db, kind, costCentres);
    // Every payroll company takes the payroll's cost-centre names: a company integrated with
    // the cost accounting would read that one's centres, whose numbers carry their record
    // kind as a last digit and so never name the payroll's 100, 200 and 300.
    db.Execute(u"UPDATE "_s + builder.Table(u"PWFIRMA"_s).Name(kind) +
               u" SET Appl_Integrat_SZ = 0 WHERE Appl_Integrat_SZ IN (2, 3)"_s);
    tx.Commit();
}

} // namespace DemoClient
