/*
 * Checks how the new-report wizard's choices become a finished report. The company list supplies
 * entries such as "012 Beta KG", SetNewReportDefaultFilter turns the chosen entry into conditions
 * in row 1 of a TFilterGrid, and ApplyNewReport carries those cells and the grouping fields into
 * the report grid and the filter behind it. The company list hangs on the shared MasterDataLists,
 * so the fixture drops it after each test.
 */
#include "personnelcost/report/uHalvoniNewReport.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

class NewReportTest : public ::testing::Test
{
protected:
    // MasterDataLists outlives a single test, and the company test expects to start with no list
    // loaded. A list left behind would make that check depend on the order of the tests.
    void TearDown() override { MasterDataLists().FirmenList.reset(); }

    static void addCompany(TFirmenList &list, int number, int kind, const QString &name)
    {
        auto item = std::make_unique<TFirmenListItem>();
        item->FIRMENNUMMER = number;
        item->FIRMENSTRUKTURART = kind;
        item->Bezeichnung = name;
        list.Add(std::move(item));
    }

    // "field op from-to" of every cell of row 1, by column.
    static QStringList rowOne(const TFilterGrid &grid)
    {
        // Columns without a cell in row 1 are skipped, so a position in the result is not a column
        // number: with cells in columns 1 and 3 only, entry 1 belongs to column 3.
        QStringList out;
        for (int c = 1; c <= TFilterGrid::DataColCount; ++c) {
            const int i = grid.FilterDefs().GetIndexByColRow(c, 1);
            if (i < 0)
                continue;
            const TFilterDefListItem *cell = grid.FilterDefs()[i];
            // Both values go in through one arg call, which fills %4 and %5 in a single pass, so a
            // percent sign and digit inside the first value is not taken for a placeholder.
            out << u"%1:%2 %3 %4-%5"_s.arg(c)
                       .arg(cell->DataField)
                       .arg(cell->Operation)
                       .arg(cell->FromValue, cell->ToValue);
        }
        return out;
    }
};

} // namespace

TEST_F(NewReportTest, OffersTheCompaniesOfTheCompanyList)
{
    EXPECT_TRUE(NewReportCompanyEntries().isEmpty()); // not loaded
    auto list = std::make_unique<TFirmenList>();
    addCompany(*list, 1, 0, u"Alpha GmbH"_s);
    addCompany(*list, 1, 1, u"Werk Nord"_s); // a plant
    addCompany(*list, 12, 0, u"Beta KG"_s);
    addCompany(*list, 12, 2, u"Kreis 1"_s); // a payroll circle
    MasterDataLists().FirmenList = std::move(list);
    // Only the two items of kind 0 are offered, and the number is padded to three digits: 1 gives
    // "001" and 12 gives "012".
    EXPECT_EQ(NewReportCompanyEntries(), (QStringList{u"001 Alpha GmbH"_s, u"012 Beta KG"_s}));
}

TEST_F(NewReportTest, DefaultFilterPutsThreeConditionsIntoRowOne)
{
    TFilterGrid filter;
    // the user bound FIRMENNUMMER to column 4 and KOSTENSTELLE to column 1 before
    filter.SetColumnField(TFilterGridChange(filter, u"Filter").Write(), 4, u"FIRMENNUMMER"_s);
    filter.SetColumnField(TFilterGridChange(filter, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
    // FIRMENNUMMER has to move from column 4 to column 1 and displace KOSTENSTELLE there.
    // FieldNames counts from zero, so index 3 below is column 4, which must end up unbound.
    SetNewReportDefaultFilter(filter, u"012 Beta KG"_s);
    const QStringList want{u"1:FIRMENNUMMER 1 12-"_s, u"2:LOHNARTENNUMMER 0 1033-1033"_s,
                           u"3:PERSONALNUMMER 0 1-9999999"_s};
    EXPECT_EQ(rowOne(filter), want);
    EXPECT_EQ(filter.FieldNames()[3], QString());
    EXPECT_EQ(filter.FilterDefs().Count(), 3);
    // leaving the first page again writes the values again, with the company chosen now
    filter.SetCondition(TFilterGridChange(filter, u"Filter").Write(), 2, 1, 1, u"5"_s, QString());
    // The 5 just written into column 2 has to give way to 1033 again. The count staying at 3 shows
    // that cells are replaced and not added a second time.
    SetNewReportDefaultFilter(filter, u"001 Alpha GmbH"_s);
    EXPECT_EQ(rowOne(filter)[0], u"1:FIRMENNUMMER 1 1-"_s);
    EXPECT_EQ(rowOne(filter)[1], u"2:LOHNARTENNUMMER 0 1033-1033"_s);
    EXPECT_EQ(filter.FilterDefs().Count(), 3);
}

TEST_F(NewReportTest, BuildsGroupColumnsAndOneRangeColumn)
{
    THalvoniGrid grid;
    TFilterGrid wizardFilter;
    SetNewReportDefaultFilter(wizardFilter, u"001 Alpha GmbH"_s);
    TFilterGrid mainFilter;
    mainFilter.SetColumnField(TFilterGridChange(mainFilter, u"Filter").Write(), 5,
                              u"KOSTENSTELLE"_s);
    // Read before ApplyNewReport, because that call doubles the height of row 1.
    const int rowHeight = grid.RowHeights(1);

    ApplyNewReport(grid, u"Personalkosten 2024"_s, wizardFilter.FilterDefs(),
                   {u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s}, &mainFilter);

    EXPECT_EQ(grid.ReportTitle(), u"Personalkosten 2024"_s);
    ASSERT_EQ(grid.ColCount(), 4); // the fixed column, two groups, one range
    const QStringList fields{u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s};
    for (int c = 1; c <= 2; ++c) {
        auto *group = qobject_cast<TPersColObjGroup *>(grid.GetColObject(c));
        ASSERT_NE(group, nullptr) << c;
        EXPECT_EQ(group->DataFieldName(), fields[c - 1]);
        EXPECT_EQ(group->Caption(), fields[c - 1]);
        EXPECT_EQ(group->ColumnName(), fields[c - 1]);
        EXPECT_EQ(grid.Cells(c, 0), fields[c - 1]);
    }
    auto *range = qobject_cast<TPersColObjRange *>(grid.GetColObject(3));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Caption(), u"{BisMonat}.{BisJahr}"_s);
    EXPECT_EQ(grid.RowHeights(1), 2 * rowHeight);
    // the main window's filter is the wizard's now
    EXPECT_EQ(rowOne(mainFilter), rowOne(wizardFilter));
    // Column 5 (index 4) was bound to KOSTENSTELLE, which the wizard's filter does not use. Old
    // bindings therefore have to go as well as old cells.
    EXPECT_EQ(mainFilter.FieldNames()[4], QString());
}

TEST_F(NewReportTest, WithoutAMainFilterTheGridsFilterTakesTheCells)
{
    THalvoniGrid grid;
    TFilterDefList general;
    grid.FilterDefinition = &general;
    TFilterGrid wizardFilter;
    SetNewReportDefaultFilter(wizardFilter, u"001 Alpha GmbH"_s);
    ApplyNewReport(grid, u"T"_s, wizardFilter.FilterDefs(), {u"PERSONALNUMMER"_s}, nullptr);
    ASSERT_EQ(general.Count(), 3);
    EXPECT_EQ(general[0]->DataField, wizardFilter.FilterDefs()[0]->DataField);
    // The fixed column, one group and one range make three.
    ASSERT_EQ(grid.ColCount(), 3);
    EXPECT_NE(qobject_cast<TPersColObjGroup *>(grid.GetColObject(1)), nullptr);
    EXPECT_NE(qobject_cast<TPersColObjRange *>(grid.GetColObject(2)), nullptr);
}
