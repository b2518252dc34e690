// The movement query run on the suite's database (SQLite with the short payroll files, MariaDB
// with the long tables) and its records evaluated: both passes, German marks converted,
// origin 8 not read, origin 5 without quantity, recalculated payroll accounts left out.

#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "platform/Database.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class MovementEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        MorvekPersonalstamm32TypeDef::FreeMasterDataLists();
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }
    void TearDown() override { list.Clear(); }

    // "company/wage type | DM | euro | quantity" per entry.
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            const ThvListItem *e = list.Items(i);
            double dm = 0, euro = 0, qty = 0;
            for (int p = 0; p < e->Periods.Count(); ++p) {
                dm += e->Periods.Items(p)->AmountDM;
                euro += e->Periods.Items(p)->AmountEuro;
                qty += e->Periods.Items(p)->Quantity;
            }
            out.append(u"%1/%2 | %3 | %4 | %5"_s.arg(e->Fields.Items(0)->AsInteger())
                           .arg(e->Fields.Items(1)->AsInteger())
                           .arg(dm, 0, 'f', 2)
                           .arg(euro, 0, 'f', 2)
                           .arg(qty, 0, 'f', 2));
        }
        return out;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    ThvList list;
};

} // namespace

TEST_P(MovementEngineTest, BothPassesReadAndEvaluateTheMovements)
{
    TFilterDefList filter;
    auto cell = std::make_unique<TFilterDefListItem>();
    cell->DataField = u"LOHNARTENNUMMER"_s;
    cell->Operation = 6;
    cell->FromValue = u"100, 200, 300"_s;
    cell->Column = 1;
    cell->Row = 1;
    filter.AddSorted(std::move(cell));

    TMovementQueryReport report;
    report.Kind = engine.Kind;
    report.Groups = {{1, u"FIRMENNUMMER"_s}, {2, u"LOHNARTENNUMMER"_s}};
    report.Periods = {{202401, 202403}};
    report.Filter = &filter;

    TEvaluationSettings settings;
    for (const TMovementQueryGroup &g : report.Groups) {
        TEvaluationGroup eg;
        eg.DataFieldName = g.DataFieldName;
        settings.Groups.push_back(eg);
    }
    settings.Filter = &filter;
    settings.CompanyRight = [](int) { return true; };

    THalvoniMovementQuery builderOfSql(report);
    std::vector<std::unique_ptr<TQuery>> queries;
    ASSERT_TRUE(RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
        auto q = std::make_unique<TQuery>(&db);
        q->SQL().SetText(builderOfSql.BuildMovementSelect(pass));
        q->Open();
        EXPECT_EQ(q->FieldCount(), THalvoniMovementQuery::FixedSelectColumns + 2);
        queries.push_back(std::move(q));
        return queries.back().get();
    }));
    // 1/100: 3000 + 3000 + 2500 (history) + 3100 (current); 2023 and origin 8 stay out
    EXPECT_EQ(entries(), QStringList({u"1/100 | 22687.63 | 11600.00 | 4.00"_s,
                                      u"1/200 | 586.75 | 300.00 | 10.00"_s,
                                      u"2/300 | 2347.00 | 1200.00 | 400.00"_s}))
        << entries().join(u'\n').toStdString();
    EXPECT_TRUE(builderOfSql.Warnings().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, MovementEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });
