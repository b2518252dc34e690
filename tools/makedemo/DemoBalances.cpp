#include "makedemo/DemoBalances.h"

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

void MakeDemoBalances(SuiteDb::TSuiteDatabase &builder)
{
    SuiteDb::AddBalanceTables(builder);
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

    for (const QVariantMap &account : builder.Table(u"Sachkonto"_s).Rows) {
        const int firma = account.value(u"Firmennummer"_s).toInt();
        const int nr = account.value(u"SACHKONTO_NR"_s).toInt();
        const int kontenart = account.value(u"Kontenart"_s).toInt();
        if (firma == 0 || nr / kKind != 0 || kontenart == 0)
            continue;
        // the balance-sheet accounts carry their balance into the next year
        double carry = kontenart <= 2 ? DemoMonthlyAmount(firma, nr, kontenart, 0) * 10 : 0.0;
        for (int year = y - 1; year <= y; ++year) {
            if (kontenart <= 2)
                balances.append(periodBalance(firma, nr, year * 100 + 1, 0, carry, 0));
            for (int m = 1; m <= 12 && year * 100 + m <= lastMonth; ++m) {
                const int month = year * 100 + m;
                const double amount = DemoMonthlyAmount(firma, nr, kontenart, month);
                balances.append(periodBalance(firma, nr, month, 1, amount > 0 ? amount : 0,
                                              amount < 0 ? amount : 0));
                if (kontenart <= 2)
                    carry = demoCents(carry + amount);
                // Brenner's revenues by its two branches (60 and 40 per cent)
                if (firma == 1 && kontenart == 4) {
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
        // the plan: the year's movements of the profit-and-loss accounts, five per cent up
        if (kontenart >= 3) {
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

    // value lines of Brenner's cost centres: material (100) and wages (110) as actual and plan
    // amounts, hours (kind 1, 200) as quantities
    QList<SuiteDb::TValueLineRow> lines;
    int index = 0;
    for (const QVariantMap &costObject : builder.Table(u"KST_KTR_GER_AUFTR"_s).Rows) {
        if (costObject.value(u"Firmennummer"_s).toInt() != 1 ||
            costObject.value(u"KST_KTR_Satzart"_s).toString() != u"1"_s)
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
    builder.AddTables({SuiteDb::ValueLineValues(lines, {})});
}

} // namespace DemoClient
