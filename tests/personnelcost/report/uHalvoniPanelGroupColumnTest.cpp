// The group column: its settings, the value-group column, and the key texts it shows in
// the lines of its group and of the groups inside it.

#include "InMemoryValueSource.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// Columns 1 company, 2 employee, 3 employee information, 4 wage type.
class GroupColumnTest : public ::testing::Test
{
protected:
    // Lines and columns are cleared first, so the layout below does not depend on what a new grid
    // brings along. A column count of 5 means the header column 0 plus columns 1 to 4.
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
        grid.ValueSource = &source;
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 5);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                          std::make_unique<TPersColObjGroup>(&grid));
        // The grid has taken over the column object through the unique_ptr, so the test fetches a
        // plain pointer back from it. The same is done for columns 2 and 4; column 3 needs no
        // pointer.
        company = qobject_cast<TPersColObjGroup *>(grid.GetColObject(1));
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 2,
                          std::make_unique<TPersColObjGroup>(&grid));
        employee = qobject_cast<TPersColObjGroup *>(grid.GetColObject(2));
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3,
                          std::make_unique<TPersColObjPersonInfo>(&grid));
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 4,
                          std::make_unique<TPersColObjGroup>(&grid));
        wageType = qobject_cast<TPersColObjGroup *>(grid.GetColObject(4));
        // The company column gets no field name here because FIRMENNUMMER is what a new group
        // column starts with. It also keeps aaWertBez, number and name, while the employee column
        // prints the name alone.
        employee->SetDataFieldName(u"PERSONALNUMMER"_s);
        employee->SetAndruckArt(aaNurBez);
        wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
        // Both keys belong to entry 5 of the source: level 0 is the company and level 1 the
        // employee. Lines that are to repeat their outer groups must therefore be added with entry
        // 5.
        source.SetKey(5, 0, u"1"_s, u"Muster GmbH"_s);
        source.SetKey(5, 1, u"17"_s, u"Erika Mustermann"_s);
    }

    // Appends a line of the given level and writes its key into the column of its own group. The
    // entry ties the line to the keys in the source; with -1 none of the entries set in SetUp
    // belongs to it.
    TPersRowObject *addRow(TRowType type, int level, const QString &key, int entry = -1)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, QString(), false,
                    type, pcaRight, level);
        // AddRow is expected to append, so the new line is the last one.
        const int r = grid.RowCount() - 1;
        TPersRowObject *row = grid.GetRowObject(r);
        row->SetPwHisIndex(entry);
        // Levels count group columns, and column 3 is none, so from level 2 on one more column is
        // skipped: level 0 gives column 1, level 1 gives column 2, level 2 gives 2 + 1 + 1 = 4.
        const int own = level + 1 + (level >= 2 ? 1 : 0);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), own, r, key);
        return row;
    }

    // Declared before the grid and so destroyed after it, because the grid keeps a pointer to this
    // source.
    InMemoryValueSource source;
    THalvoniGrid grid;
    // These three point to columns that the grid owns. They are valid as long as the grid keeps
    // those column objects.
    TPersColObjGroup *company = nullptr;
    TPersColObjGroup *employee = nullptr;
    TPersColObjGroup *wageType = nullptr;
};

} // namespace

// Unfolded lines get the grid's default row height, and the group column gives its lines
// its row font: a line painted in a new group's or a new line's font must fit that height
// with its descenders (the comma of "4.505.600,00" would otherwise read as a point).
TEST(GroupColumnSettingsTest, TheDefaultFontsFitTheDefaultRowHeight)
{
    THalvoniGrid grid;
    TPersColObjGroup group(nullptr);
    TPersRowObject line(nullptr);
    for (const QFont &font : {group.RowFont(), line.Font()}) {
        SCOPED_TRACE(font.toString().toStdString());
        // The height is negative, hence the qAbs in the calculation below. For -11 the offset is
        // 11 * 4 / 10 = 4 in integer arithmetic, to which the full font height with ascent and
        // descent is added.
        EXPECT_EQ(FontHeight(font), -11);
        // the cell painter starts the text four tenths of the font height below the top
        const int needed = qAbs(FontHeight(font)) * 4 / 10 + QFontMetrics(font).height();
        EXPECT_LE(needed, grid.DefaultRowHeight());
    }
}

// Checks the values of a new group column, then which settings Assign carries over. Each setting
// is changed away from its initial value first, so a value that arrives in the copy can only come
// from the source.
TEST(GroupColumnSettingsTest, ConstructionValuesAndCopies)
{
    TPersColObjGroup source(nullptr);
    EXPECT_EQ(source.DataFieldName(), u"FIRMENNUMMER"_s);
    EXPECT_EQ(source.RowFont().family(), u"ARIAL"_s);
    EXPECT_EQ(source.RowColor(), clWhite);
    EXPECT_EQ(source.SumShowType(), sstBoth);
    EXPECT_EQ(source.AndruckArt(), aaWertBez);
    EXPECT_TRUE(source.Executed());
    // A group column takes no filters: the call is accepted, but the list stays empty.
    source.SetFilters({u"alt"_s});
    EXPECT_TRUE(source.Filters().isEmpty());

    source.SetDataFieldName(u"KOSTENSTELLE"_s);
    source.SetRowColor(0x00FF00);
    source.SetRowFrameStyle(3);
    source.SetFormFeedAfter(true);
    source.SetAndruckArt(aaNurWert);
    // This setting and the sum display below are the two that the copy does not take over. The
    // copy keeps an empty value-group column and sstBoth although the source holds a caption and
    // sstFooter.
    source.SetValueGroupColumn(u"Umsatz 2024"_s);
    source.SetSumShowType(sstFooter);
    // the column clipboard: a new column takes the copy
    TPersColObjGroup copy(nullptr, -1);
    copy.Assign(source);
    EXPECT_EQ(copy.DataFieldName(), u"KOSTENSTELLE"_s);
    EXPECT_EQ(copy.RowColor(), 0x00FF00);
    EXPECT_EQ(copy.RowFrameStyle(), 3);
    EXPECT_TRUE(copy.FormFeedAfter());
    EXPECT_EQ(copy.AndruckArt(), aaNurWert);
    EXPECT_EQ(copy.ValueGroupColumn(), QString());
    EXPECT_EQ(copy.SumShowType(), sstBoth);

    // stored enumerations out of range fall back to the first value
    copy.setProperty("SumShowType", 9);
    EXPECT_EQ(copy.SumShowType(), sstBoth);
}

TEST_F(GroupColumnTest, ValueGroupColumnIsFoundByItsShownCaption)
{
    // One column more, so that index 5 exists for the range column.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 6);
    auto ownedRange = std::make_unique<TPersColObjRange>(&grid);
    // The plain pointer is taken before the move, since ownedRange is empty once the grid has the
    // column.
    auto *range = ownedRange.get();
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 5, std::move(ownedRange));
    range->SetCaption(u"Umsatz {VonJahr}"_s);
    range->SetPeriodFrom(202401);
    // The group stores a caption text, not a column index. It is compared with the caption as
    // shown, in which {VonJahr} has become the year of the start period: 202401 gives "Umsatz
    // 2024".
    company->SetValueGroupColumn(u"Umsatz 2024"_s);
    EXPECT_EQ(company->ValueGroupColumnIndex(), 5);
    // The shown caption now reads "Umsatz 2023", so the stored text matches no column and the
    // result is -1. The link is worked out on each request and can be lost by a mere change of
    // period.
    range->SetPeriodFrom(202301);
    EXPECT_EQ(company->ValueGroupColumnIndex(), -1);
    EXPECT_EQ(grid.FindGroupColumn(u"LOHNARTENNUMMER"_s), 4);
}

TEST_F(GroupColumnTest, KeyTextsByLevelWithoutOutline)
{
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), false);
    // Levels start at 0 and count group columns alone: columns 1, 2 and 4 are levels 0, 1 and 2.
    EXPECT_EQ(grid.GetGroupLevel(4), 2);
    TPersRowObject *top = addRow(ptSum, 0, u"1 Muster GmbH mit langem Namen"_s);
    TPersRowObject *value = addRow(ptValue, 2, u"1000 Gehalt"_s, 5);
    // the own column and the continuation of a long key in the next group column
    EXPECT_EQ(company->GroupText(grid, *top), u"  1 Muster GmbH mit langem Namen"_s);
    // The level-0 key runs on into the employee column but ends there; the wage-type column stays
    // empty for this line.
    EXPECT_EQ(employee->GroupText(grid, *top), u"  1 Muster GmbH mit langem Namen"_s);
    EXPECT_EQ(wageType->GroupText(grid, *top), QString());
    // a deeper line repeats its outer groups in each column's way of printing
    EXPECT_EQ(wageType->GroupText(grid, *value), u"  1000 Gehalt"_s);
    // The outer texts come from the source's entry 5 and not from the cells of the line above,
    // which is why "mit langem Namen" is missing. The company column prints number and name, the
    // employee column the name alone.
    EXPECT_EQ(company->GroupText(grid, *value), u"  1 Muster GmbH"_s);
    EXPECT_EQ(employee->GroupText(grid, *value), u"  Erika Mustermann"_s);
}

TEST_F(GroupColumnTest, KeyTextsAndTreeLinesWithOutline)
{
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), true);
    TPersRowObject *top = addRow(ptSum, 0, u"1 Muster GmbH"_s);
    addRow(ptSum, 1, u"17 Erika"_s, 5);
    TPersRowObject *value = addRow(ptValue, 2, u"1000 Gehalt"_s, 5);
    // With the outline shown, a key still continues in the next group column, but a deeper line no
    // longer repeats its outer groups: both outer columns are empty for the level-2 line.
    EXPECT_EQ(employee->GroupText(grid, *top), u"  1 Muster GmbH"_s);
    EXPECT_EQ(company->GroupText(grid, *value), QString());
    EXPECT_EQ(employee->GroupText(grid, *value), QString());

    // the tree line of the level-1 line runs through the company column's left part
    TPersRowObject *employeeRow = grid.GetRowObject(top->TheRow() + 1);
    // The sibling must exist before the drawing. It is what makes the vertical tree line run on to
    // the bottom edge instead of ending at the branch.
    addRow(ptSum, 1, u"18 Max"_s, 5);
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        company->DrawCellText(painter, QRect(0, 0, 60, 30), grid, employeeRow, 0);
    }
    EXPECT_EQ(image.pixelColor(4, 2), ColorToQColor(clMaroon));
    EXPECT_EQ(image.pixelColor(4, 28), ColorToQColor(clMaroon)); // a sibling follows
    // Half way down the 30 pixel high cell the branch leads to the right.
    EXPECT_EQ(image.pixelColor(30, 15), ColorToQColor(clMaroon));
}

TEST_F(GroupColumnTest, GroupFormatReachesTheLinesOfItsLevel)
{
    // Three lines that differ in one respect each: a sum line of the group's level, a manual line
    // of the same level, and a value line one level deeper. Only the first may take the format.
    TPersRowObject *top = addRow(ptSum, 0, u"1"_s);
    TPersRowObject *manual = addRow(ptManual, 0, QString());
    TPersRowObject *inner = addRow(ptValue, 1, u"17"_s);
    company->SetRowColor(0x00FF00);
    company->SetRowFont(QFont(u"Courier"_s));
    company->SetRowFrameRect(true);
    company->SetRowFrameStyle(2); // 4*2-7
    grid.ApplyGroupFormat(THalvoniGridChange(grid, u"Gruppenformat").Write(), 1);
    EXPECT_EQ(top->Color(), 0x00FF00);
    EXPECT_EQ(top->Font().family(), u"Courier"_s);
    EXPECT_NE(manual->Color(), 0x00FF00);
    EXPECT_NE(inner->Color(), 0x00FF00);
    const int r = top->TheRow();
    // The frame encloses the line as a whole: the left edge is checked at the first column, the
    // right edge at the last, column 4. Style 2 gives 4 * 2 - 7 = 1 as the value on each side.
    EXPECT_EQ(grid.GetFrameTop(1, r), 1);
    EXPECT_EQ(grid.GetFrameBottom(4, r), 1);
    EXPECT_EQ(grid.GetFrameLeft(1, r), 1);
    EXPECT_EQ(grid.GetFrameRight(4, r), 1);
    EXPECT_EQ(grid.GetFrameTop(1, inner->TheRow()), 0);
    // a column that is no group column formats nothing
    grid.ApplyGroupFormat(THalvoniGridChange(grid, u"Gruppenformat").Write(), 3);
    EXPECT_EQ(grid.GetFrameTop(3, inner->TheRow()), 0);
}

TEST_F(GroupColumnTest, ZeroValueLinesAreDeletedWhateverTheirPercentages)
{
    // Makes room for columns 5 to 7: a range, a percentage and a plan column.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 8);
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 5,
                      std::make_unique<TPersColObjRange>(&grid));
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 6,
                      std::make_unique<TPersColObjPercent>(&grid));
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 7,
                      std::make_unique<TPersColObjPlan>(&grid));
    addRow(ptSum, 0, u"1"_s);
    // A line goes when both its range and its plan text are zero or blank; the percentage has no
    // say. "50,00 %" therefore does not save the first line, while "0,50" alone saves the second.
    const struct
    {
        QString range, percent, plan;
        bool stays;
    } lines[] = {
        {u"0,00"_s, u"50,00 %"_s, u"  "_s, false},
        {u"0,50"_s, QString(), u"0,00"_s, true}, // German decimals read as such
        {u"  "_s, QString(), u"-1.234,00"_s, true},
        {u"0,00"_s, QString(), u"0,00"_s, false},
    };
    for (const auto &l : lines) {
        TPersRowObject *row = addRow(ptValue, 1, u"17"_s);
        // The caption serves as a mark by which the surviving lines are recognised: range "0,50"
        // and plan "0,00" give "0,500,00".
        row->SetCaption(l.range + l.plan);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 5, row->TheRow(), l.range);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 6, row->TheRow(), l.percent);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 7, row->TheRow(), l.plan);
    }
    const int before = grid.RowCount();
    grid.DeleteZeroRows(THalvoniGridChange(grid, u"Nullzeilen löschen").Write());
    // Two of the four value lines go. The sum line stays although its value cells were never
    // filled.
    EXPECT_EQ(grid.RowCount(), before - 2);
    QStringList kept;
    // Row 0 is the column header and is left out.
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.GetRowObject(r)->PanelType() == ptValue)
            kept << grid.GetRowObject(r)->Caption();
    EXPECT_EQ(kept, (QStringList{u"0,500,00"_s, u"  -1.234,00"_s}));
}
