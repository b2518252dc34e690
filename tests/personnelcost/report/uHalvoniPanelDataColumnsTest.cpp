// The period-range and plan columns: months in effect, sums from the value source, sign
// reversal, zero suppression and formats.

#include "InMemoryValueSource.h"
#include "foundation/cStringWithParams.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QMetaProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// One grid with a range column and a plan column over an in-memory value source, with 202401 as
// the report month. Tests set months and formats on the columns, store figures in the source and
// read the result through GetCellText, so neither a database nor painting takes part.
class DataColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.ValueSource = &source;
        // Months are numbers of the form yyyymm; the dynamic period offsets count from this one.
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202401);
        // DeleteAll leaves a range column behind, which is looked up here instead of being added;
        // the plan column has to be added.
        range = qobject_cast<TPersColObjRange *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
        grid.SetCol(range->TheCol());
        plan = qobject_cast<TPersColObjPlan *>(grid.GetColObject(grid.AddColumn(
            THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjPlan"_s)));
        // A cast to the wrong class gives null as well, so this stops a test before it
        // dereferences a column that is not of the expected kind.
        ASSERT_TRUE(range && plan);
    }

    // AddRow appends, so the new row is the last one. The entry is the key under which the value
    // source is asked for this line's figures; -1 means that the line has none.
    TPersRowObject *addRow(TRowType type, int level, int entry)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    type, pcaRight, level);
        TPersRowObject *row = grid.GetRowObject(grid.RowCount() - 1);
        row->SetPwHisIndex(entry);
        return row;
    }

    // Declared before the grid, and so destroyed after it, because the grid is given its address.
    InMemoryValueSource source;
    THalvoniGrid grid;
    TPersColObjRange *range = nullptr;
    TPersColObjPlan *plan = nullptr;
};

} // namespace

TEST_F(DataColumnsTest, DynamicMonthsFollowTheReportMonth)
{
    // Offsets are calendar steps, not subtraction on the number: one month before 202401 is
    // 202312, eleven before is 202302, and twelve after is 202501.
    const struct
    {
        int fromOffset, toOffset, from, to;
    } cases[] = {{-1, -1, 202312, 202312}, {-11, 0, 202302, 202401}, {0, 12, 202401, 202501}};
    for (const auto &c : cases) {
        range->SetPeriodFromDynamic(true);
        range->SetPeriodToDynamic(true);
        range->SetPeriodFromMonthOffset(c.fromOffset);
        range->SetPeriodToMonthOffset(c.toOffset);
        EXPECT_EQ(range->PeriodFromCalc(), c.from);
        EXPECT_EQ(range->PeriodToCalc(), c.to);
    }
    // fixed months stay; the caption parameters follow what is in effect
    range->SetPeriodFromDynamic(false);
    // The end keeps its offset of 12 from the last case, so it is still dynamic: 1/2025 for report
    // month 202401, and 6/2022 once the report month is 202106.
    range->SetPeriodFrom(202001);
    range->SetCaption(u"Umsatz {VonMonat}/{VonJahr}-{BisMonat}/{BisJahr}"_s);
    EXPECT_EQ(range->GetCaptionText(), u"Umsatz 1/2020-1/2025"_s);
    grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202106);
    EXPECT_EQ(range->GetCaptionText(), u"Umsatz 1/2020-6/2022"_s);
}

TEST_F(DataColumnsTest, RangeSumsOfValueLinesWithTheirFormats)
{
    range->SetPeriodFrom(202302);
    range->SetPeriodTo(202401);
    source.SetValue(1, 202301, 1000); // before the range
    // Both ends belong to the range: 1234.5 from its first month and 0.25 from its last add up to
    // 1.234,75, while the 1000 of 202301 stay out.
    source.SetValue(1, 202302, 1234.5);
    source.SetValue(1, 202401, 0.25, 2, 3);
    TPersRowObject *row = addRow(ptValue, 1, 1);
    EXPECT_EQ(range->GetCellText(row), u"1.234,75"_s);

    range->SetWerteArt(waPersonalNrCount);
    range->SetVorzeichenUmkehr(true);
    EXPECT_EQ(range->GetCellText(row), u"-3"_s); // reversed, no decimals
    // The last argument is what waPersonalNrCount sums: 1231 here and 3 in 202401 make 1234, shown
    // with the thousands point but without decimals.
    source.SetValue(1, 202312, 0, 0, 1231);
    range->SetVorzeichenUmkehr(false);
    EXPECT_EQ(range->GetCellText(row), u"1.234"_s);

    // only value lines with an evaluation entry show anything
    EXPECT_EQ(range->GetCellText(addRow(ptSum, 1, 1)), QString());
    EXPECT_EQ(range->GetCellText(addRow(ptValue, 1, -1)), QString());
    EXPECT_EQ(range->GetCellText(nullptr), QString());
    // an entry the source does not know sums to 0
    range->SetWerteArt(waValue);
    // A value line with an entry but no figures shows a zero, unlike the lines above, which give
    // an empty text.
    EXPECT_EQ(range->GetCellText(addRow(ptValue, 1, 99)), u"0,00"_s);
}

TEST_F(DataColumnsTest, ZeroSuppressionAfterSignReversal)
{
    // With showZero off, a value that rounds to zero at two decimals gives two blanks, not an
    // empty text. The test for zero and the display round differently: 0.005 counts as zero under
    // suppression, yet reads 0,01 when zeros are shown.
    const struct
    {
        double value;
        bool reverse, showZero;
        QString expected;
    } cases[] = {
        {0.004, false, false, u"  "_s},   {0.006, false, false, u"0,01"_s},
        {0.005, false, false, u"  "_s}, // half to even: 0
        {0.016, false, false, u"0,02"_s}, {-0.004, true, false, u"  "_s},
        {0.004, false, true, u"0,00"_s},  {0.125, false, true, u"0,13"_s},
        {0.005, false, true, u"0,01"_s},  {-5, true, true, u"5,00"_s},
    };
    source.SetValue(1, 202401, 0);
    TPersRowObject *row = addRow(ptValue, 1, 1);
    range->SetPeriodFrom(202401);
    range->SetPeriodTo(202401);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // SetValue replaces the month's figure instead of adding to it, so the cases do not build
        // on each other: the last one reads exactly 5,00.
        source.SetValue(1, 202401, c.value);
        range->SetVorzeichenUmkehr(c.reverse);
        range->SetShowZeroValues(c.showZero);
        EXPECT_EQ(range->GetCellText(row), c.expected);
    }
}

TEST_F(DataColumnsTest, PlanValuesOfValueAndSumLinesBelowTheTop)
{
    plan->SetPeriodFrom(202401);
    plan->SetPeriodTo(202412);
    // Plan figures are kept by entry, level and month: this one belongs to entry 2 on level 1.
    source.SetPlan(2, 1, 202403, 500);
    source.SetPlan(2, 1, 202501, 900); // after the range
    EXPECT_EQ(plan->GetCellText(addRow(ptValue, 1, 2)), u"500,00"_s);
    EXPECT_EQ(plan->GetCellText(addRow(ptSum, 1, 2)), u"500,00"_s);
    EXPECT_EQ(plan->GetCellText(addRow(ptSumPrevious, 1, 2)), u"500,00"_s);
    EXPECT_EQ(plan->GetCellText(addRow(ptValue, 0, 2)), QString());
    EXPECT_EQ(plan->GetCellText(addRow(ptManual, 1, 2)), QString());
    EXPECT_EQ(plan->GetCellText(addRow(ptValue, 1, -1)), QString());
    plan->SetVorzeichenUmkehr(true);
    plan->SetShowZeroValues(false);
    EXPECT_EQ(plan->GetCellText(addRow(ptValue, 1, 2)), u"-500,00"_s);
    // Entry 2 has no plan on level 2, so the sum is 0 and is suppressed to two blanks; a line that
    // does not qualify gives an empty text instead.
    EXPECT_EQ(plan->GetCellText(addRow(ptValue, 2, 2)), u"  "_s);
}

TEST_F(DataColumnsTest, AssignAndStoredPropertiesInTheirOrder)
{
    range->SetPeriodFromDynamic(true);
    range->SetPeriodFromMonthOffset(-3);
    range->SetWerteArt(waQuantity);
    range->SetShowZeroValues(false);
    // The copy has no grid, so Assign must carry the settings over without one.
    TPersColObjRange copy(nullptr);
    copy.Assign(*range);
    EXPECT_TRUE(copy.PeriodFromDynamic());
    EXPECT_EQ(copy.PeriodFromMonthOffset(), -3);
    EXPECT_EQ(copy.WerteArt(), waQuantity);
    EXPECT_FALSE(copy.ShowZeroValues());

    plan->SetWerteArt(pvkStellen);
    plan->SetPeriodTo(202406);
    TPersColObjPlan planCopy(nullptr);
    planCopy.Assign(*plan);
    EXPECT_EQ(planCopy.WerteArt(), pvkStellen);
    EXPECT_EQ(planCopy.PeriodTo(), 202406);

    // Inherited properties come first in the meta object, so starting at the property count of
    // TPersColObject leaves those the derived classes add, in the order of their declaration.
    const auto stored = [](const QObject &o) {
        QStringList names;
        const QMetaObject *meta = o.metaObject();
        for (int i = TPersColObject::staticMetaObject.propertyCount(); i < meta->propertyCount();
             ++i)
            if (meta->property(i).isStored())
                names << QString::fromLatin1(meta->property(i).name());
        return names.join(u',');
    };
    // Order counts as much as content: WerteArt stands third for the range column but last for the
    // plan column, so moving a property declaration fails the test.
    EXPECT_EQ(stored(copy), u"PeriodFrom,PeriodTo,WerteArt,ShowZeroValues,VorzeichenUmkehr,"
                            "PeriodFromDynamic,PeriodToDynamic,PeriodFromMonthOffset,"
                            "PeriodToMonthOffset"_s);
    EXPECT_EQ(stored(planCopy), u"PeriodFrom,PeriodTo,ShowZeroValues,VorzeichenUmkehr,"
                                "PeriodFromDynamic,PeriodToDynamic,PeriodFromMonthOffset,"
                                "PeriodToMonthOffset,WerteArt"_s);
}
