// The demo client's balances read through the balance and value-line columns, cell for cell
// against the sums of the demo's own rows.

#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "makedemo/DemoBalances.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/masterdata/SuiteEngine.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

class SarveloDemoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DemoClient::MakeDemoMasterData(builder);
        DemoClient::MakeDemoBalances(builder);
        ASSERT_TRUE(engine.Open(u"sqlite"_s, db, builder));
        auto user = std::make_unique<TUserListItem>();
        user->Username = u"DEMO"_s;
        for (const QString &app : {u"FB"_s, u"KR"_s}) {
            for (int firma = 1; firma <= 3; ++firma) {
                auto right = std::make_unique<TMORVEKRightListItem>();
                right->Mandant = 1;
                right->Applikation = app;
                right->Firma = firma;
                right->ProgrammNr = FirmenZugriffProgrammNr;
                right->Berechtigung = {berStart, berView};
                user->Rights().Add(std::move(right));
            }
        }
        user->Rights().RightsRead = true;
        SetCurrentUser(UserList().Add(std::move(user)));
        SetCurrentMandant(1);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
    }
    void TearDown() override { SetSarveloDatabase(nullptr); }

    // The sum of Key over the rows of a table that Take accepts.
    double sum(const QString &table, const QString &key,
               const std::function<bool(const QVariantMap &)> &take) const
    {
        double total = 0;
        for (const QVariantMap &r : builder.Table(table).Rows) {
            if (take(r))
                total += r.value(key).toDouble();
        }
        return total;
    }

    QString cell(TColObject &column, const QString &rowAccounts)
    {
        TRowObject row;
        row.SetPanelType(ptAccount);
        row.SetAccounts(rowAccounts);
        QString text;
        column.GetValue(&row, text);
        return text;
    }

    static QString money(double v) { return Format(u"%.2n"_s, {v}); }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_F(SarveloDemoTest, BalancePlanAndValueLineCellsAddUpTheDemoRows)
{
    const int y = builder.Seed().Year();
    const auto of = [](int firma, int account, int fromMonth, int toMonth, bool carry) {
        return [=](const QVariantMap &r) {
            const int month = r.value(u"Buch_Periode"_s).toInt();
            const int kind = r.value(u"Buch_Periode_Art"_s).toInt();
            return r.value(u"Firmennummer"_s).toInt() == firma &&
                   r.value(u"KONTO_NR"_s).toInt() == account && month >= fromMonth &&
                   month <= toMonth && (carry ? kind == 0 : kind != 0);
        };
    };

    TColObjRange range(nullptr);
    range.SetPeriodFrom((y - 1) * 100 + 1);
    range.SetPeriodTo((y - 1) * 100 + 12);
    const QString revenue = u"[1] 8400"_s;
    const double lastYear = sum(u"Periodensaldo"_s, u"Haben_Saldo"_s,
                                of(1, 8400, (y - 1) * 100 + 1, (y - 1) * 100 + 12, false));
    ASSERT_LT(lastYear, 0);
    EXPECT_EQ(cell(range, revenue), money(lastYear));

    // the bank with this year's carry-forward
    range.SetPeriodFrom(y * 100 + 1);
    range.SetPeriodTo(DemoClient::DemoBalanceMonth(builder.Seed()));
    range.SetUseVortrag(true);
    const double carry = sum(u"Periodensaldo"_s, u"Soll_Anfangs_Saldo"_s,
                             of(1, 1200, y * 100 + 1, y * 100 + 1, true));
    const double movements = sum(u"Periodensaldo"_s, u"Soll_Anfangs_Saldo"_s,
                                 of(1, 1200, y * 100 + 1, y * 100 + 12, false));
    ASSERT_GT(carry, 0);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), money(carry + movements));

    // the first branch's share of the revenues
    range.SetUseVortrag(false);
    range.SetFilialen(u"1"_s);
    ASSERT_EQ(range.Filialen(), u"1"_s);
    {
        const double branch =
            sum(u"Statistik_Saldo"_s, u"Haben_Saldo"_s, [&](const QVariantMap &r) {
                return r.value(u"Filialnummer"_s).toInt() == 1 &&
                       r.value(u"KONTO_NR"_s).toInt() == 8400 &&
                       r.value(u"Periode"_s).toInt() / 100 == y;
            });
        EXPECT_EQ(cell(range, revenue), money(branch));
    }

    TColObjPlan plan(nullptr);
    plan.SetPeriodFrom(y * 100 + 1);
    plan.SetPeriodTo(y * 100 + 12);
    plan.SetPlanname(DemoClient::DemoPlanName(builder.Seed()));
    const double planned = sum(u"Plansaldo"_s, u"Soll_Saldo"_s, [](const QVariantMap &r) {
        return r.value(u"Firmennummer"_s).toInt() == 1 &&
               r.value(u"Position_Konto"_s).toInt() == 4200;
    });
    ASSERT_GT(planned, 0);
    EXPECT_EQ(cell(plan, u"[1] 4200"_s), money(planned));

    // material of the first cost centre over last year (periods 1 to 13)
    TColObjKST kst(nullptr);
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom((y - 1) * 100 + 1);
    kst.SetPeriodTo((y - 1) * 100 + 12);
    double material = 0;
    for (const QVariantMap &r : builder.Table(u"Wertzeilenwert"_s).Rows) {
        if (r.value(u"KST_KTR_NR"_s).toInt() != 100001000 ||
            r.value(u"WERTZEILEN_NR"_s).toInt() != 100 ||
            r.value(u"Wertzeilenkennung"_s).toString() != u"IA"_s ||
            r.value(u"Geschaeftsjahr"_s).toString() != QString::number(y - 1))
            continue;
        for (int p = 1; p <= 13; ++p)
            material += r.value(u"Period_WZ_Wert_%1"_s.arg(p, 2, 10, QChar(u'0'))).toDouble() / 100;
    }
    ASSERT_GT(material, 0);
    EXPECT_EQ(cell(kst, u"100"_s), money(material));
    EXPECT_GT(ValueLineCache().Count(), 0);
    EXPECT_GT(CostObjectCache().Count(), 0);
}

} // namespace
