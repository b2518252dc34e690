#include "makedemo/DemoBalances.h"

#include <QtCore/QMap>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace DemoClient {

namespace {

constexpr int kKind = 100000000;

QVariantMap periodBalance(int firma, int account, int month, int kind, double debit, double credit)
{
    return {{u"Firmennummer"_s, firma},
            {u"KONTO_NR"_s, account},
            {u"Konto_SA"_s, QString::number(account / kKind)},
            {u"Konto_Nr"_s, account % kKind},
            {u"BUCHUNGSPERIODE"_s, month * 10 + kind},
            {u"Buch_Periode"_s, month},
            {u"Buch_Periode_Art"_s, kind},
            {u"Soll_Anfangs_Saldo"_s, debit},
            {u"Haben_Saldo"_s, credit},
            {u"Menge_Warenwert"_s, 0.0}};
}

double demoCents(double v)
{
    return std::round(v * 100) / 100;
}

// The balance-sheet accounts a company's bookings need: the equity that takes the carried
// result, the suppliers' payables, the bank; 0 where its chart has none.
struct TDemoChart
{
    int equity = 0, payables = 0, bank = 0;
    QList<int> assets, liabilities;           // all balance-sheet accounts of the chart
    QList<std::pair<int, int>> profitAndLoss; // account and kind (3 expense, 4 revenue)
};

// The opening balance of an asset account in the first year of the demo.
double openingAsset(int firma, int account)
{
    if (account >= 100 && account < 800)
        return 85000.0 + 5000.0 * firma; // land and buildings
    if (account >= 1000 && account < 1100)
        return 1500.0; // the cash box
    return 20000.0 + 1000.0 * firma;
}

// The bookings of one company, as one movement (debit positive, credit negative) by
// account and month: every month's bookings add up to zero.
class TDemoBooks
{
public:
    explicit TDemoBooks(const TDemoChart &chart) : c(chart) {}

    // The purchases of material (the expense accounts below 4000) in Month, which the
    // suppliers are paid in the month after.
    double purchases(int firma, int month) const
    {
        double total = 0;
        for (const auto &[account, kind] : c.profitAndLoss)
            if (kind == 3 && account < 4000)
                total += DemoMonthlyAmount(firma, account, kind, month);
        return total;
    }

    QMap<int, double> month(int firma, int month) const
    {
        QMap<int, double> m;
        const auto book = [&](int debit, int credit, double amount) {
            m[debit] = demoCents(m.value(debit) + amount);
            m[credit] = demoCents(m.value(credit) - amount);
        };
        for (const auto &[account, kind] : c.profitAndLoss) {
            const double amount = DemoMonthlyAmount(firma, account, kind, month);
            if (kind == 4)
                book(c.bank, account, -amount); // sales paid into the bank
            else if (account < 4000 && c.payables != 0)
                book(account, c.payables, amount); // material bought on credit
            else
                book(account, c.bank, amount); // other costs paid from the bank
        }
        if (c.payables != 0)
            book(c.payables, c.bank, purchases(firma, previousMonth(month)));
        return m;
    }

    // The balances the first year opens with: the assets, last month's purchases still
    // owed, and the equity that balances them.
    QMap<int, double> opening(int firma, int firstMonth) const
    {
        QMap<int, double> m;
        double total = 0;
        for (int account : c.assets) {
            m[account] = openingAsset(firma, account);
            total += m[account];
        }
        if (c.payables != 0) {
            m[c.payables] = -purchases(firma, previousMonth(firstMonth));
            total += m[c.payables];
        }
        m[c.equity] = demoCents(m.value(c.equity) - total);
        return m;
    }

    static int previousMonth(int month)
    {
        return month % 100 == 1 ? (month / 100 - 1) * 100 + 12 : month - 1;
    }

private:
    const TDemoChart &c;
};

TDemoChart demoChart(const SuiteDb::TSuiteDatabase &builder, int firma)
{
    TDemoChart c;
    for (const QVariantMap &account : builder.Table(u"Sachkonto"_s).Rows) {
        const int nr = account.value(u"SACHKONTO_NR"_s).toInt();
        const int kind = account.value(u"Kontenart"_s).toInt();
        if (account.value(u"Firmennummer"_s).toInt() != firma || nr / kKind != 0 || kind == 0)
            continue;
        if (kind == 1) {
            c.assets << nr;
            if (nr >= 1200 && nr < 1300 && c.bank == 0)
                c.bank = nr;
        } else if (kind == 2) {
            c.liabilities << nr;
            if (nr >= 800 && nr < 900 && c.equity == 0)
                c.equity = nr;
            if (nr >= 1600 && nr < 1700 && c.payables == 0)
                c.payables = nr;
        } else {
            c.profitAndLoss << std::pair{nr, kind};
        }
    }
    return c;
}

// The demo's companies keep double-entry books: each needs its equity, which the first
// opening balances and every year's result go to. A chart without one gets "Gezeichnetes
// Kapital" (800).
void addEquityAccounts(SuiteDb::TSuiteDatabase &builder)
{
    QList<QVariantMap> &chart = builder.Table(u"Sachkonto"_s).Rows;
    QSet<int> companies, withEquity;
    for (const QVariantMap &account : chart) {
        const int firma = account.value(u"Firmennummer"_s).toInt();
        const int nr = account.value(u"SACHKONTO_NR"_s).toInt();
        if (firma == 0)
            continue;
        companies.insert(firma);
        if (account.value(u"Kontenart"_s).toInt() == 2 && nr >= 800 && nr < 900)
            withEquity.insert(firma);
    }
    QList<int> missing(companies.begin(), companies.end());
    std::sort(missing.begin(), missing.end());
    for (int firma : missing) {
        if (withEquity.contains(firma))
            continue;
        chart.append({{u"Firmennummer"_s, firma},
                      {u"Kontenart"_s, 2},
                      {u"SACHKONTO_NR"_s, 800},
                      {u"Sachkonto_SA"_s, u"0"_s},
                      {u"Sachkonto_NR"_s, 800},
                      {u"Bezeichnung"_s, u"Gezeichnetes Kapital"_s},
                      {u"Matchcode"_s, u"KAPITAL"_s},
                      {u"KST_FIX_SA"_s, u"0"_s},
                      {u"Konzern_Konto_SA"_s, u"0"_s},
                      {u"Tageskonto_SZ"_s, 1}});
    }
}

// The decimal places of every value line, as its master gives them.
QMap<int, int> valueLineDecimals(const SuiteDb::TSuiteDatabase &builder)
{
    QMap<int, int> decimals;
    for (const QVariantMap &line : builder.Table(u"Wertzeilen_SL"_s).Rows)
        if (line.contains(u"Nachkommastellen"_s))
            decimals.insert(line.value(u"WERTZEILEN_NR"_s).toInt(),
                            line.value(u"Nachkommastellen"_s).toInt());
    return decimals;
}

} // namespace

QString DemoPlanName(const SuiteDb::TSeed &Seed)
{
    return u"Budget %1"_s.arg(Seed.Year());
}

int DemoBalanceMonth(const SuiteDb::TSeed &Seed)
{
    return Seed.Year() * 100 + Seed.Month();
}

double DemoMonthlyAmount(int Firma, int Account, int Kontenart, int Month)
{
    // a base by account and company, a little seasonal swing by month, and a year that
    // differs from the one before
    const double base = (Account % 97 + 10) * 10.0 + Firma * 5.0;
    const double swing = 1.0 + ((Month % 100) % 4) * 0.05;
    const double growth = 1.0 + ((Month / 100) % 5) * 0.04;
    const double amount = demoCents(base * swing * growth);
    // assets and expenses on the debit side, liabilities and revenues on the credit side
    return Kontenart == 2 || Kontenart == 4 ? -amount : amount;
}

QList<SuiteDb::TValueLineRow> DemoValueLines(const SuiteDb::TSuiteDatabase &builder)
{
    // value lines of Brenner's cost centres: material (100) and wages (110) as actual and
    // plan amounts, hours (kind 1, 200) as quantities
    const int y = builder.Seed().Year();
    const int lastMonth = DemoBalanceMonth(builder.Seed());
    QList<SuiteDb::TValueLineRow> lines;
    int index = 0;
    for (const QVariantMap &costObject : builder.Table(u"KST_KTR_GER_AUFTR"_s).Rows) {
        // the statistical cost centres take no costs
        if (costObject.value(u"Firmennummer"_s).toInt() != 1 ||
            costObject.value(u"KST_KTR_Satzart"_s).toString() != u"1"_s ||
            costObject.value(u"Bebuchbar_statist"_s).toString() == u"1"_s)
            continue;
        const int kst = costObject.value(u"KST_KTR_NR"_s).toInt();
        ++index;
        for (int year = y - 1; year <= y; ++year) {
            const int months = year < y ? 12 : std::min(12, lastMonth % 100);
            QList<double> material, wages, hours, planMaterial;
            for (int m = 1; m <= months; ++m) {
                material << 1000.0 * index + 10 * m;
                wages << 2500.0 * index + 25 * m;
                hours << 160.0 + index;
            }
            for (int m = 1; m <= 12; ++m)
                planMaterial << 1050.0 * index;
            const QString gj = QString::number(year);
            lines << SuiteDb::TValueLineRow{1,
                                            gj,
                                            kst,
                                            100,
                                            u"IA"_s,
                                            material,
                                            year < y ? 0.0 : 500.0 * index}
                  << SuiteDb::TValueLineRow{1, gj, kst, 110, u"IA"_s, wages, 0}
                  << SuiteDb::TValueLineRow{1, gj, kst, 1 * kKind + 200, u"IM"_s, hours, 0}
                  << SuiteDb::TValueLineRow{1, gj, kst, 100, u"PA"_s, planMaterial, 0};
        }
    }
    return lines;
}

void MakeDemoBalances(SuiteDb::TSuiteDatabase &builder)
{
    SuiteDb::AddBalanceTables(builder);
    addEquityAccounts(builder);
    const int y = builder.Seed().Year();
    const int lastMonth = DemoBalanceMonth(builder.Seed());
    QList<QVariantMap> &balances = builder.Table(u"Periodensaldo"_s).Rows;
    QList<QVariantMap> &statistics = builder.Table(u"Statistik_Saldo"_s).Rows;
    QList<QVariantMap> &planBalances = builder.Table(u"Plansaldo"_s).Rows;
    QList<QVariantMap> &plans = builder.Table(u"Planstamm"_s).Rows;
    balances.clear();
    statistics.clear();
    planBalances.clear();
    plans.clear();
    const QString plan = DemoPlanName(builder.Seed());
    plans.append({{u"Firmennummer"_s, 1}, {u"Bezeichnung"_s, plan}});

    QSet<int> companySet;
    for (const QVariantMap &account : builder.Table(u"Sachkonto"_s).Rows)
        if (const int firma = account.value(u"Firmennummer"_s).toInt(); firma != 0)
            companySet.insert(firma);
    QList<int> companies(companySet.begin(), companySet.end());
    std::sort(companies.begin(), companies.end());

    for (int firma : companies) {
        const TDemoChart chart = demoChart(builder, firma);
        if (chart.equity == 0 || chart.bank == 0)
            continue;
        const TDemoBooks books(chart);
        // the balance-sheet accounts carry their balance into the next year, the equity
        // also the year's result
        QMap<int, double> carry = books.opening(firma, (y - 1) * 100 + 1);
        for (int year = y - 1; year <= y; ++year) {
            for (auto it = carry.cbegin(); it != carry.cend(); ++it)
                if (it.value() != 0)
                    balances.append(periodBalance(firma, it.key(), year * 100 + 1, 0,
                                                  it.value() > 0 ? it.value() : 0,
                                                  it.value() < 0 ? it.value() : 0));
            for (int m = 1; m <= 12 && year * 100 + m <= lastMonth; ++m) {
                const int month = year * 100 + m;
                const QMap<int, double> movements = books.month(firma, month);
                for (auto it = movements.cbegin(); it != movements.cend(); ++it) {
                    const int nr = it.key();
                    const double amount = it.value();
                    balances.append(periodBalance(firma, nr, month, 1, amount > 0 ? amount : 0,
                                                  amount < 0 ? amount : 0));
                    const bool profitAndLoss =
                        !chart.assets.contains(nr) && !chart.liabilities.contains(nr);
                    carry[profitAndLoss ? chart.equity : nr] =
                        demoCents(carry.value(profitAndLoss ? chart.equity : nr) + amount);
                    // Brenner's revenues by its two branches (60 and 40 per cent)
                    if (firma == 1 && chart.profitAndLoss.contains(std::pair{nr, 4})) {
                        const double first = demoCents(amount * 0.6);
                        for (const auto &[branch, share] :
                             {std::pair{1, first}, std::pair{2, demoCents(amount - first)}}) {
                            statistics.append({{u"Firmennummer"_s, firma},
                                               {u"Art"_s, 0},
                                               {u"KONTO_NR"_s, nr},
                                               {u"Konto_SA"_s, u"0"_s},
                                               {u"Konto_Nr"_s, nr},
                                               {u"UNTER_KONTO_NR"_s, 0},
                                               {u"Unter_Konto_SA"_s, u"0"_s},
                                               {u"Unter_Konto_Nr"_s, 0},
                                               {u"PERIODE"_s, month * 10 + 1},
                                               {u"Periode"_s, month},
                                               {u"Periode_Art"_s, 1},
                                               {u"Filialnummer"_s, branch},
                                               {u"Haben_Saldo"_s, share}});
                        }
                    }
                }
            }
        }
        // the plan: the year's movements of the profit-and-loss accounts, five per cent up
        for (const auto &[nr, kontenart] : chart.profitAndLoss) {
            for (int m = 1; m <= 12; ++m) {
                const double amount =
                    demoCents(DemoMonthlyAmount(firma, nr, kontenart, y * 100 + m) * 1.05);
                planBalances.append({{u"Firmennummer"_s, firma},
                                     {u"ART"_s, 3},
                                     {u"Bezeichnung"_s, plan},
                                     {u"Position_Konto"_s, nr},
                                     {u"Plan_Periode"_s, y * 100 + m},
                                     {u"Plan_Periode_Art"_s, u"0"_s},
                                     {u"Soll_Saldo"_s, amount > 0 ? amount : 0.0},
                                     {u"Haben_Saldo"_s, amount < 0 ? amount : 0.0},
                                     {u"Euroumstellung_SZ"_s, u"1"_s}});
            }
        }
    }

    // stored at the decimal places the value-line master gives each line
    builder.AddTables(
        {SuiteDb::ValueLineValues(DemoValueLines(builder), valueLineDecimals(builder))});
}

} // namespace DemoClient
