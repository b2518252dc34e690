// The employee-information column: its reference to the employee group column and the
// information it asks for, by kind, in the lines of the employees.

#include "InMemoryValueSource.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Column 1 groups by company, column 2 by employee ("Mitarbeiter"), column 3 informs.
class PersonInfoColumnTest : public ::testing::Test
{
protected:
    // Replaces the default columns by three placed by hand. The employee column must be in its
    // slot before the information column is created, because the latter finds its reference in the
    // grid; nothing here sets it.
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
        grid.ValueSource = &source;
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202405);
        // Four columns are the fixed column 0 and three slots, which the calls below fill from
        // left to right.
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 4);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                          std::make_unique<TPersColObjGroup>(&grid));
        auto ownedEmployee = std::make_unique<TPersColObjGroup>(&grid);
        // The plain pointer serves to set field and caption before ownership moves into the grid;
        // the caption must be final before the information column looks for it.
        auto *employee = ownedEmployee.get();
        employee->SetDataFieldName(u"PERSONALNUMMER"_s);
        employee->SetCaption(u"Mitarbeiter"_s);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 2,
                          std::move(ownedEmployee));
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3,
                          std::make_unique<TPersColObjPersonInfo>(&grid));
        info = qobject_cast<TPersColObjPersonInfo *>(grid.GetColObject(3));
        info->SetFieldText(u"{NAME}"_s);
    }

    // Appends a line with the given kind, level and source entry. The grid owns the returned
    // object.
    TPersRowObject *addRow(TRowType type, int level, int entry)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, QString(), false,
                    type, pcaRight, level);
        TPersRowObject *row = grid.GetRowObject(grid.RowCount() - 1);
        row->SetPwHisIndex(entry);
        return row;
    }

    InMemoryValueSource source;
    THalvoniGrid grid;
    TPersColObjPersonInfo *info = nullptr;
};

} // namespace

// The stored reference is the caption text, looked up again when the index is asked for. The
// information column counts to the level of the employee group, which is 1 because the company
// group before it has level 0.
TEST_F(PersonInfoColumnTest, RefersToTheEmployeeGroupColumn)
{
    EXPECT_EQ(info->Column(), u"Mitarbeiter"_s);
    EXPECT_EQ(info->ColumnIndex(), 2);
    EXPECT_EQ(grid.GetGroupLevel(3), 1);
    // the employee column's caption changed: no reference, empty cells
    grid.GetColObject(2)->SetCaption(u"Personal"_s);
    EXPECT_EQ(info->ColumnIndex(), -1);
    EXPECT_EQ(info->GetCellText(addRow(ptValue, 1, 4)), QString());

    // The default columns of an emptied report group by company only, so a column created for this
    // grid finds no employee group and its reference stays empty.
    THalvoniGrid other;
    other.DeleteAll(THalvoniGridChange(other, u"Bericht leeren").Write());
    TPersColObjPersonInfo lonely(&other);
    EXPECT_EQ(lonely.Column(), QString());
}

TEST_F(PersonInfoColumnTest, AsksForItsKindInEmployeeLinesOnly)
{
    // Entry 4 appears as the first number in each expected text, which shows that the line's entry
    // reaches the source.
    TPersRowObject *employee = addRow(ptValue, 1, 4);
    const struct
    {
        TInfoDataType type;
        QString expected;
    } cases[] = {
        {idtStamm, u"Stamm 4/2/2 {NAME} 1"_s},
        {idtWiedervorlage, u"WV 4/2/2 202403-202405 10-20"_s},
        {idtUeberweisungenVwl, u"UEB 4/2 {NAME} 1 2 202405"_s},
        {idtStammERA, u"ERA 4/2/2 {NAME} 1"_s},
        {idtStammBG, u"BG 4/2/2 {NAME} 1 999999"_s},
    };
    // Both ends of the period follow the report period 202405. The offset of -2 months moves the
    // start to 202403 and the end stays at 202405, which gives 202403-202405 in the second case.
    info->SetPeriodFromDynamic(true);
    info->SetPeriodFromMonthOffset(-2);
    info->SetPeriodToDynamic(true);
    info->SetGrundVon(10);
    info->SetGrundBis(20);
    info->SetUeberweisungsart(2);
    info->SetPeriodStamm(202301);
    for (const auto &c : cases) {
        info->SetDatatype(c.type);
        EXPECT_EQ(info->GetCellText(employee), c.expected);
    }
    // The loop ended with idtStammBG, so that kind is still set. Without the use of the current
    // period, the fixed 202301 takes the place of 999999.
    info->SetPeriodStammUseCurrent(false);
    EXPECT_EQ(info->GetCellText(employee), u"BG 4/2/2 {NAME} 1 202301"_s);

    // companies, manual lines and lines without an entry stay empty
    EXPECT_EQ(info->GetCellText(addRow(ptSum, 0, 4)), QString());
    EXPECT_EQ(info->GetCellText(addRow(ptManual, 1, 4)), QString());
    EXPECT_EQ(info->GetCellText(addRow(ptValue, 1, -1)), QString());
    // A foot sum on the employee level does show the information, unlike the company line above:
    // here the level and the entry decide, not whether the line is a sum.
    EXPECT_NE(info->GetCellText(addRow(ptSumPrevious, 1, 4)), QString());
}

TEST_F(PersonInfoColumnTest, CopiesKeepTheirOwnAlignmentAndExportFormat)
{
    info->SetAlignment(taRightJustify);
    info->SetExcelNumberFormat(xnfDatum);
    info->SetDatatype(idtStammERA);
    info->SetGrundBis(500);
    // The copy has no grid, yet the reference survives because it is a caption and not an index.
    TPersColObjPersonInfo copy(nullptr, -1);
    copy.Assign(*info);
    EXPECT_EQ(copy.Alignment(), taLeftJustify);
    EXPECT_EQ(copy.ExcelNumberFormat(), xnfNumber);
    EXPECT_EQ(copy.Datatype(), idtStammERA);
    EXPECT_EQ(copy.GrundBis(), 500);
    EXPECT_EQ(copy.Column(), u"Mitarbeiter"_s);
    const QDate today = QDate::currentDate();
    // The period is year * 100 + month, so May 2024 reads 202405. The copied column was never
    // given a period, which leaves the current month as the expected default.
    EXPECT_EQ(copy.PeriodStamm(), today.year() * 100 + today.month());
    // Writing 7 through the Qt property system must leave the export format as it was.
    copy.setProperty("ExcelNumberFormat", 7);
    EXPECT_EQ(copy.ExcelNumberFormat(), xnfNumber);
}
