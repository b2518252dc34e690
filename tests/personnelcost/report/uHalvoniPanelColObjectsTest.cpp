/*
 * Exercises the column objects of a THalvoniGrid: the values they are constructed with, how they
 * refer to each other by name, how they take typed values and how they paint a cell. Most tests
 * build a grid, empty it with DeleteAll, add the lines or columns they need and then call the
 * column object directly. After DeleteAll they rely on a group in column 1, a range in column 3
 * and the first added line landing in row 2. Clock, cell editor, beeps and messages are replaced
 * or recorded by test helpers, so no dialog is needed. Painting is checked on single pixels and
 * against a stored picture.
 */
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include "HalvoniTestHost.h"

#include "common/TestSupport.h"
#include "foundation/cStringWithParams.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QMetaProperty>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Answers the grid's cell editor with a fixed text (or cancels) and counts the calls; the
// grid has no host again afterwards.
struct CellEditorScope
{
    // The answer is copied into the callback, but the counters are reached through this, so the
    // scope has to stay in place for as long as the grid may call its editor.
    CellEditorScope(THalvoniGrid &grid, std::optional<QString> answer) : grid(grid)
    {
        THalvoniTestHost::Install(grid)->CellEditor =
            [this, answer](THalvoniGrid &, int, int, QString &text, const QFont *font) {
                ++calls;
                gotFont = font != nullptr;
                // An answer of nullopt stands for the user cancelling: the callback returns false
                // and leaves the text as it was. An empty string is a real answer and clears the
                // cell.
                if (!answer)
                    return false;
                text = *answer;
                return true;
            };
    }
    // The callback points into this object, so the grid must lose its host before the object is
    // gone.
    ~CellEditorScope() { grid.SetHost(nullptr); }
    THalvoniGrid &grid;
    int calls = 0;
    bool gotFont = false;
};

// A caption column whose caption knows the year.
class YearColumn : public TPersColObject
{
public:
    using TPersColObject::TPersColObject;
    // Adds its own parameter after those of the base class. BisJahr is not set here, which lets
    // the caption test see what happens to a parameter without a value.
    void FillParams(TStringWithParams &Params) const override
    {
        TPersColObject::FillParams(Params);
        Params.SetParamInt(u"VonJahr"_s, 2024);
    }
};

} // namespace

// The grid's report period, year and the new columns' periods and captions come from the
// platform's clock, which a test pins.
TEST(PersColObjectTest, NewGridAndColumnsTakeTheYearOfThePlatformClock)
{
    SetNowProvider([] { return EncodeDate(2031, 3, 15) + EncodeTime(12, 0, 0, 0); });
    THalvoniGrid grid;
    // Periods are year times 100 plus month: March 2031 is 2031 * 100 + 3 = 203103. The year's
    // range runs from 203101 to 203112.
    EXPECT_EQ(grid.ReportPeriod(), 203103);
    EXPECT_EQ(grid.YearPeriodFrom(), 203101);
    EXPECT_EQ(grid.YearPeriodTo(), 203112);
    // AddColumn returns the index of the new column, which leads straight to its object. The
    // THalvoniGridChange temporary lives until the end of the full statement, so the change is
    // still open while AddColumn runs.
    const auto *range = qobject_cast<TPersColObjRange *>(grid.GetColObject(grid.AddColumn(
        THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjRange"_s)));
    const auto *plan = qobject_cast<TPersColObjPlan *>(grid.GetColObject(
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjPlan"_s)));
    const auto *info = qobject_cast<TPersColObjPersonInfo *>(grid.GetColObject(grid.AddColumn(
        THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjPersonInfo"_s)));
    // The clock is released before the ASSERT below, which leaves the test when it fails. Released
    // after it, the pinned date could carry over into later tests.
    SetNowProvider({});
    ASSERT_TRUE(range && plan && info);
    EXPECT_EQ(range->Caption(), u"2031"_s);
    EXPECT_EQ(plan->Caption(), u"Plan 2031"_s);
    EXPECT_EQ(plan->PeriodFrom(), 203101);
    EXPECT_EQ(info->PeriodFrom(), 203101);
    EXPECT_EQ(info->PeriodTo(), 203112);
    EXPECT_EQ(info->PeriodStamm(), 203103);
}

TEST(PersColObjectTest, ConstructionValuesAndTypeCodesOfTheElevenClasses)
{
    THalvoniGrid grid;
    // This test does not pin the clock, so the expected captions of the range and plan columns are
    // built from the current year.
    const QString year = QString::number(QDate::currentDate().year());
    const struct
    {
        QString className;
        QString caption, columnName;
        int type;
        bool sumsValid, dataColumn, visible, executed, canEdit;
    } cases[] = {
        {u"TPersColObject"_s, QString(), QString(), ctUnknown, false, false, true, false, true},
        {u"TPersColObjHeadline"_s, u"Bezeichnung"_s, QString(), ctHeadline, false, false, true,
         false, true},
        {u"TPersColObjLine"_s, QString(), QString(), ctLine, false, false, true, false, false},
        {u"TPersColObjFF"_s, QString(), QString(), ctFF, false, false, false, false, false},
        {u"TPersColObjCalc"_s, u"Differenz"_s, u"Differenz"_s, ctCalc, true, false, true, false,
         true},
        {u"TPersColObjFormula"_s, u"Formel"_s, u"Formel"_s, ctFormula, true, false, true, false,
         true},
        {u"TPersColObjRange"_s, year, year, ctRange, true, true, true, false, true},
        {u"TPersColObjPlan"_s, u"Plan "_s + year, u"Plan "_s + year, ctPlan, true, true, true,
         false, true},
        {u"TPersColObjPercent"_s, u"Prozent"_s, u"Prozent"_s, ctPercent, false, false, true, false,
         true},
        {u"TPersColObjGroup"_s, u"Firmennummer"_s, u"Firmennummer"_s, ctGroup, false, false, true,
         true, true},
        {u"TPersColObjPersonInfo"_s, u"Arbeitnehmer-Info"_s, u"Arbeitnehmer-Info"_s, ctPersonInfo,
         false, false, true, true, true},
    };
    // The table above has one entry per registered class. A twelfth class fails here until it is
    // given its own line in the table.
    EXPECT_EQ(RegisteredPersColObjectClasses().size(), 11);
    for (const auto &c : cases) {
        const TPersColObjectFactory factory = FindPersColObjectClass(c.className);
        ASSERT_TRUE(factory) << c.className.toStdString();
        const std::unique_ptr<TPersColObject> col = factory(&grid, 4);
        // The name in the registry must equal the name in the meta object. A class registered
        // without its own Q_OBJECT macro would report its base class here.
        EXPECT_EQ(QString::fromLatin1(col->metaObject()->className()), c.className);
        EXPECT_EQ(col->TheCol(), 4);
        EXPECT_EQ(col->Caption(), c.caption) << c.className.toStdString();
        EXPECT_EQ(col->ColumnName(), c.columnName) << c.className.toStdString();
        EXPECT_EQ(col->Headline(), c.caption);
        EXPECT_EQ(col->ColumnType(), c.type) << c.className.toStdString();
        EXPECT_EQ(col->SumsValid(), c.sumsValid) << c.className.toStdString();
        EXPECT_EQ(col->DataColumn(), c.dataColumn) << c.className.toStdString();
        EXPECT_EQ(col->Visible(), c.visible) << c.className.toStdString();
        EXPECT_EQ(col->Executed(), c.executed) << c.className.toStdString();
        EXPECT_EQ(col->CanEdit(), c.canEdit) << c.className.toStdString();
        // With a null argument each of the classes must give empty text and not crash.
        EXPECT_EQ(col->GetCellText(nullptr), QString());
    }
    // Class names are looked up with exact case, so the lower-case spelling finds no factory.
    EXPECT_FALSE(FindPersColObjectClass(u"tperscolobjgroup"_s));
}

TEST(PersColObjectTest, StoredPropertiesOfTheBaseAndTheCalculation)
{
    TPersColObjCalc calc(nullptr);
    const QMetaObject *meta = calc.metaObject();
    QStringList stored;
    // The loop starts at 0 and so takes in the inherited properties, beginning with objectName of
    // QObject. The meta object lists base classes first and then declaration order, so adding,
    // removing or reordering a stored property changes this list.
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (meta->property(i).isStored() && meta->property(i).isWritable())
            stored.append(QString::fromLatin1(meta->property(i).name()));
    EXPECT_EQ(stored, (QStringList{u"objectName"_s, u"Caption"_s, u"ColumnName"_s, u"ChangeSign"_s,
                                   u"Visible"_s, u"Column1"_s, u"Column2"_s, u"OP"_s}));
}

TEST(PersColObjectTest, RenamesReachTheOperandsOfOtherColumns)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.SetCol(3);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjCalc"_s);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjPercent"_s);
    // The objects are looked up by class after both columns are added, so the test does not depend
    // on the index at which each was inserted.
    auto *calc = qobject_cast<TPersColObjCalc *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjCalc"_s)));
    auto *percent = qobject_cast<TPersColObjPercent *>(
        grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjPercent"_s)));
    ASSERT_TRUE(calc && percent);
    TPersColObject *range = grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s));
    const QString year = range->ColumnName();
    calc->SetColumn1(year);
    // No column is renamed from "Plan" in this test, so this operand shows that a rename touches
    // only references equal to the old name.
    calc->SetColumn2(u"Plan"_s);
    percent->SetColumn(year);

    // Calculation and percent columns keep their operands as names, not as pointers. The rename
    // therefore has to replace the old year name in both of them, or they would refer to a column
    // that no longer exists.
    range->SetColumnName(u"Ist"_s);
    EXPECT_EQ(calc->Column1(), u"Ist"_s);
    EXPECT_EQ(calc->Column2(), u"Plan"_s);
    EXPECT_EQ(percent->Column(), u"Ist"_s);

    // the same name changes nothing; one differing in case is a rename
    range->SetColumnName(u"Ist"_s);
    range->SetColumnName(u"IST"_s);
    EXPECT_EQ(calc->Column1(), u"IST"_s);

    // a new column made distinct does not take over the references to the older one
    grid.SetCol(grid.ColCount() - 1);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    calc->SetColumn2(u"Formel"_s);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    // Both formula columns start out as "Formel"; the second becomes "Formel_1". AddColumn has
    // also made the new column the current one, which is why Col() finds it.
    EXPECT_EQ(grid.GetColObject(grid.Col())->ColumnName(), u"Formel_1"_s);
    EXPECT_EQ(calc->Column2(), u"Formel"_s);
}

TEST(PersColObjectTest, AssignCopiesTheKindsPropertiesAndTheBase)
{
    TPersColObjCalc source(nullptr, 3);
    source.SetCaption(u"Abweichung"_s);
    source.SetColumnName(u"Abw"_s);
    source.SetColumn1(u"A"_s);
    source.SetColumn2(u"B"_s);
    source.SetOP(3);
    source.SetChangeSign(true);
    // The copy starts at column -1, so the 3 checked below can only have come from Assign: the
    // column index is copied along with the properties.
    TPersColObjCalc copy(nullptr, -1);
    copy.Assign(source);
    EXPECT_EQ(copy.Caption(), u"Abweichung"_s);
    EXPECT_EQ(copy.ColumnName(), u"Abw"_s);
    EXPECT_EQ(copy.Column1(), u"A"_s);
    EXPECT_EQ(copy.Column2(), u"B"_s);
    EXPECT_EQ(copy.OP(), 3);
    EXPECT_EQ(copy.TheCol(), 3);
    EXPECT_TRUE(copy.ChangeSign());

    TPersColObjFormula formula(nullptr);
    formula.SetExpression(u"{A}*2"_s);
    // Set away from the default of true, otherwise the last check could not tell a copied value
    // from an untouched one.
    formula.SetMakeSums(false);
    TPersColObjFormula formulaCopy(nullptr);
    formulaCopy.Assign(formula);
    EXPECT_EQ(formulaCopy.Expression(), u"{A}*2"_s);
    EXPECT_TRUE(formulaCopy.MakeSums()); // not copied
}

// A name is refused with the reason for the dialog that asked, which shows it: the grid
// itself shows nothing.
TEST(PersColObjectTest, ColumnNameRefusalsGoBackToTheCaller)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    TPersColObject *group = grid.GetColObject(1);
    TPersColObject *range = grid.GetColObject(3);
    // Clears messages recorded by earlier tests, so that the empty list checked at the end speaks
    // for this test alone.
    TestSupport::Responder().Reset();
    const struct
    {
        const char *name;
        TPersColObject *column;
        QString columnName;
        QString refusal;
    } cases[] = {
        {"blank", range, u"   "_s, u"Bitte hinterlegen Sie einen Spaltennamen!"_s},
        {"another column's, trimmed", range, u" Firmennummer "_s,
         u"Sie haben diesen Spaltennamen bereits in der Spalte 1 \"Firmennummer\" "
         u"angegeben.\r\nBitte hinterlegen Sie einen anderen Spaltennamen!"_s},
        {"another case", range, u"firmennummer"_s, QString()},
        {"its own name", group, u"Firmennummer"_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means the name is accepted. Names are trimmed and then compared with
        // exact case, so " Firmennummer " collides with column 1 while "firmennummer" does not.
        // The column being named is left out of the comparison, so it may keep its own name.
        EXPECT_EQ(ColumnNameRefusal(*c.column, c.columnName), c.refusal);
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_TRUE(HasColumnName(*group));
    // A line column has no name of its own, in contrast to the group column above.
    EXPECT_FALSE(HasColumnName(TPersColObjLine(nullptr)));
}

TEST(PersColObjectTest, ManualValuesAreStoredInTheGermanFormat)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"M"_s, QString(), false,
                ptManual, pcaRight, 0);
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"V"_s, QString(), false,
                ptValue, pcaRight, 0);
    TPersColObject *range = grid.GetColObject(3);
    // A dot separates thousands and a comma the decimals, on input as well as in the stored text.
    // A trailing minus moves to the front, so "12-" becomes "-12,00". Text that is not a number is
    // kept as typed, and empty input stays empty instead of turning into zero.
    const struct
    {
        QString typed;
        QString stored;
    } cases[] = {
        {u"1234,5"_s, u"1.234,50"_s}, {u"1.234,5"_s, u"1.234,50"_s}, {u"12-"_s, u"-12,00"_s},
        {u"0"_s, u"0,00"_s},          {u"k.A."_s, u"k.A."_s},        {QString(), QString()},
    };
    for (const auto &c : cases) {
        CellEditorScope editor(grid, c.typed);
        // Reset on each pass, so that Changed() below reports this edit and not the previous one
        // or the set-up.
        grid.SetChanged(false);
        EXPECT_TRUE(
            range->EditValue(THalvoniGridChange(*range->Grid(), u"Wert bearbeiten").Write(), 3, 2));
        EXPECT_EQ(grid.Cells(3, 2), c.stored) << c.typed.toStdString();
        EXPECT_TRUE(grid.Changed());
        EXPECT_TRUE(editor.gotFont);
    }
    {
        // The last case of the table left the cell empty, so an empty cell here means that
        // cancelling wrote nothing. The single call shows that the editor was really asked. The
        // inner block takes this host away before the next scope installs its own.
        CellEditorScope cancelled(grid, std::nullopt);
        EXPECT_FALSE(
            range->EditValue(THalvoniGridChange(*range->Grid(), u"Wert bearbeiten").Write(), 3, 2));
        EXPECT_EQ(cancelled.calls, 1);
        EXPECT_EQ(grid.Cells(3, 2), QString());
    }
    CellEditorScope editor(grid, u"5"_s);
    // Row 3 is the ptValue line. The line kind is checked before the editor is opened, hence no
    // calls.
    EXPECT_FALSE(range->EditValue(THalvoniGridChange(*range->Grid(), u"Wert bearbeiten").Write(), 3,
                                  3)); // not a manual-values line
    EXPECT_EQ(editor.calls, 0);
}

TEST(PersColObjectTest, CaptionParametersAndEditorsWithoutAHost)
{
    THalvoniGrid grid;
    YearColumn column(&grid, 1);
    column.SetCaption(u"Umsatz {VonJahr}/{VonJahr} {BisJahr}"_s);
    // Each occurrence of a known parameter is replaced, and one without a value stays in the text
    // with its braces.
    EXPECT_EQ(column.GetCaptionText(), u"Umsatz 2024/2024 {BisJahr}"_s);
    QPoint pos;
    TNavigation navigation = nsNext;
    EXPECT_FALSE(column.Edit(pos, navigation)); // a grid without a host: no editor

    // Zeroed just before the line column is tried, so the count of one belongs to that call. A
    // line column cannot be edited and answers with a beep.
    TestSupport::Responder().beeps = 0;
    TPersColObjLine line(&grid, 2);
    EXPECT_FALSE(line.Edit(pos, navigation));
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
}

TEST(PersColObjectTest, TooWideValuesShowHashes)
{
    // The expected result depends on measured text widths, so the font is pinned and not left to
    // the system default.
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -12);
    const QFontMetrics metrics(font);
    const QString text = u"1.234.567,89 "_s;
    const int width = metrics.horizontalAdvance(text);
    EXPECT_EQ(FitCellText(metrics, text, width + 2), text);
    // A number that does not fit must not be cut off, since "1.234" would read as a valid but
    // wrong amount. Each character becomes a '#', the trailing blank included: 13 characters give
    // 13 marks.
    EXPECT_EQ(FitCellText(metrics, text, width / 2), u"#############"_s);
    // Even a width of zero gives the full row of marks, not an empty text.
    EXPECT_EQ(FitCellText(metrics, text, 0), QString(text.size(), u'#'));
}

TEST(PersColObjectTest, PaintsBackgroundFramesAndValueText)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"V"_s, QString(), false,
                ptValue, pcaRight, 0);
    TPersRowObject *row = grid.GetRowObject(2);
    QFont font(TestSupport::PinnedFontFamily()); // the text's width decides where it lies
    SetFontHeight(font, -11);
    row->SetFont(font);
    row->SetColor(0x0000FF); // red in the class library's byte order
    // The low two bits of a frame value hold the line style and the bits above them the width
    // step: 1 | (1 << 2) is 5, style 1 with step 1.
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), 3, 2,
                        1 | (1 << 2)); // solid, two pixels
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 3, 60);
    // These 18 characters are far too wide for a column of 60 pixels, so the cell shows '#' marks.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 3, 2, u"123.456.789.012,00"_s);

    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read or filled again.
        QPainter painter(&image);
        grid.GetColObject(3)->DrawCellText(painter, QRect(0, 0, 60, 30), grid, row, 0);
    }
    // above the text, whose '#' marks fill the line
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // In a cell 30 pixels high, row 29 is the last one, so the frame has to reach the very edge of
    // the cell.
    EXPECT_EQ(image.pixelColor(30, 29), QColor(Qt::black)); // the bottom edge
    // an invisible line paints nothing
    row->SetVisible(false);
    // Wipes the red of the first pass; without this the white pixel checked below would prove
    // nothing.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        grid.GetColObject(3)->DrawCellText(painter, QRect(0, 0, 60, 30), grid, row, 0);
    }
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

// Every line kind under every column kind, with frames of each style, row colours, a
// selected block and the focused cell, painted cell by cell as the worksheet view paints
// them, compared with a reference picture made by this painter. A picture is redrawn into
// the source tree with MORVEK_WRITE_REFERENCES=1.
TEST(PersColObjectTest, PaintedCellsOfEveryLineAndColumnKindMatchTheirReference)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    for (const QString &kind :
         {u"TPersColObjCalc"_s, u"TPersColObjPercent"_s, u"TPersColObjFormula"_s,
          u"TPersColObjPersonInfo"_s, u"TPersColObjFF"_s, u"TPersColObjPlan"_s})
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), kind);
    const struct
    {
        TRowType type;
        int level;
        TPanelColAlign align;
        TColor color;
    } lines[] = {
        {ptColHeader, 0, pcaRight, 0xFFFFFF}, {ptValue, 1, pcaRight, 0xFFFFFF},
        {ptValue, 2, pcaCenter, 0xE0FFE0},    {ptSum, 1, pcaLeft, 0xC0C0C0},
        {ptConst, 0, pcaRight, 0xF0E0D0},     {ptLeft, 1, pcaRight, 0xFFFFFF},
        {ptCenter, 0, pcaRight, 0xFFFFFF},    {ptRight, 0, pcaRight, 0xD0D0FF},
        {ptFF, 0, pcaRight, 0xFFFFFF},        {ptSpace, 0, pcaRight, 0xFFFFFF},
        {ptManual, 0, pcaRight, 0xFFFFFF},    {ptSumPrevious, 1, pcaRight, 0xFFFFFF},
    };
    // The lines are added in table order and land in rows 2 to 13. The formatting loop below
    // relies on this when it starts at 2 and counts up alongside the table.
    for (const auto &l : lines)
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"Zeile"_s,
                    u"Überschrift der Zeile"_s, false, l.type, l.align, l.level);
    // The reference picture holds glyphs of this font. Another family or height moves the text and
    // calls for a new reference.
    QFont font(u"DejaVu Sans"_s);
    SetFontHeight(font, -13);
    int r = 2;
    for (const auto &l : lines) {
        TPersRowObject *row = grid.GetRowObject(r);
        row->SetFont(font);
        row->SetColor(l.color);
        // Rows 3, 6, 9 and 12 get maroon text, the others black.
        row->SetFontColor(r % 3 == 0 ? clMaroon : clBlack);
        grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), r, 22);
        // Rows 4, 8 and 12 take the long number; the others take a short one that differs by cell,
        // such as "6.234,50" in row 2, column 3, from 2 * 3. A mix-up of cells thus shows in the
        // picture.
        for (int c = 1; c < grid.ColCount(); ++c)
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, r,
                          r % 4 == 0 ? u"123.456.789.012,00"_s : u"%1.234,50"_s.arg(r * c));
        ++r;
    }
    for (int c = 1; c < grid.ColCount(); ++c) {
        // The frames below cover all four sides, three styles and four widths. Style sits in the
        // low two bits and width above: 3 | (2 << 2) is 11, style 3 with step 2, and 1 | (3 << 2)
        // is 13, style 1 with step 3.
        grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), c, 90);
        grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, 3, 1); // solid, hair
        grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, 4,
                            2 | (1 << 2)); // dashed, two pixels
        grid.SetFrameLeft(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, 7,
                          3 | (2 << 2)); // dotted, four pixels
        grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, 12,
                           1 | (3 << 2)); // solid, six pixels
        grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, grid.RowCount() - 1,
                            1 | (1 << 2));
    }
    // Left, top, right, bottom: columns 2 to 3 in rows 5 to 6, four cells in all.
    const TGridRect selected{2, 5, 3, 6};

    // Column 0 and row 0 are fixed and not painted here, so both sums start at 1, as do the
    // painting loops. The two must agree, or the picture would be cut off or keep a white margin.
    int width = 0;
    for (int c = 1; c < grid.ColCount(); ++c)
        width += grid.ColWidths(c);
    int height = 0;
    for (int row = 1; row < grid.RowCount(); ++row)
        height += grid.RowHeights(row);
    QImage painted(width, height, QImage::Format_RGB32);
    painted.fill(Qt::white);
    {
        QPainter painter(&painted);
        int y = 0;
        for (int row = 1; row < grid.RowCount(); ++row) {
            int x = 0;
            for (int c = 1; c < grid.ColCount(); ++c) {
                const QRect rect(x, y, grid.ColWidths(c), grid.RowHeights(row));
                int state = 0;
                if (c >= selected.Left && c <= selected.Right && row >= selected.Top &&
                    row <= selected.Bottom)
                    state |= gdSelected;
                // The focused cell lies outside the selected block, so each state is seen on its
                // own.
                if (c == 4 && row == 9)
                    state |= gdFocused;
                // The clip keeps wide text and thick frames from spilling into neighbouring cells.
                // Save and restore stop a font, pen or clip set for one cell from reaching the
                // next.
                painter.save();
                painter.setClipRect(rect);
                grid.GetColObject(c)->DrawCellText(painter, rect, grid, grid.GetRowObject(row),
                                                   state);
                painter.restore();
                x += grid.ColWidths(c);
            }
            y += grid.RowHeights(row);
        }
    }

    const QString file = QStringLiteral(MORVEK_REFERENCE_DIR) + u"/painted-cells.png"_s;
    if (qEnvironmentVariableIntValue("MORVEK_WRITE_REFERENCES") == 1) {
        // QImage::save does not create missing directories, so the path is made first.
        QDir().mkpath(QStringLiteral(MORVEK_REFERENCE_DIR));
        ASSERT_TRUE(painted.save(file)) << file.toStdString();
        // Writing mode ends here without any comparison. A pass with the variable set says nothing
        // about whether the painting is right.
        return;
    }
    const QImage reference(file);
    // QImage is null when the file is missing or cannot be read. Both stop the test here, before
    // any pixel is compared.
    ASSERT_FALSE(reference.isNull()) << "no reference picture " << file.toStdString();
    // A loaded PNG may come in another pixel format. Bringing it to RGB32 like the painted image
    // leaves only colour to differ.
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    // The loops below read both images at the same coordinates, so the sizes have to match first.
    ASSERT_EQ(painted.size(), expected.size());
    // Each unequal pixel adds one, and up to half a percent of the area may differ: a picture of
    // 800 by 300 pixels allows 240000 / 200 = 1200. The message operands are evaluated only when
    // the check fails, so the painted picture is saved to the temp directory only then.
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            differing += painted.pixel(x, y) != expected.pixel(x, y);
    // glyph edges may move by a pixel between font versions; painting changes move more
    EXPECT_LE(differing, painted.width() * painted.height() / 200)
        << "kept as " << QDir::temp().filePath(u"painted-cells.png"_s).toStdString()
        << (painted.save(QDir::temp().filePath(u"painted-cells.png"_s)) ? "" : " (not saved)");
}

// A line may keep a system colour (a report made with clBtnFace): it paints as the palette
// has it, not as the near-black its low bytes would give.
TEST(PersColObjectTest, SystemColoursOfALinePaintThroughThePalette)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"V"_s, QString(), false,
                ptValue, pcaRight, 0);
    TPersRowObject *row = grid.GetRowObject(2);
    row->SetColor(clBtnFace);
    QImage image(60, 30, QImage::Format_RGB32);
    // Starting from white makes sure that the colour read below was painted by the cell.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        grid.GetColObject(3)->DrawCellText(painter, QRect(0, 0, 60, 30), grid, row, 0);
    }
    // The expected colour comes from the running application's palette, so the test holds under
    // any theme.
    const QColor button = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(image.pixelColor(2, 10), button);
    // This is what taking the low byte 0x0F of clBtnFace as plain red would give.
    EXPECT_NE(image.pixelColor(2, 10), QColor(0x0F, 0, 0));
}

TEST(PersColObjectTest, ConstantTablesOfTheUnit)
{
    // The tables are indexed by the enum values, so their order has to follow the enum. One entry
    // of each is checked as a sample.
    EXPECT_EQ(ExcelNumberFormats()[xnfDatum], u"TT.MM.JJJJ"_s);
    EXPECT_EQ(ExcelNumberFormatCaptions()[xnfText], u"Text"_s);
    // The comparison is exact: the result holds the horizontal flag alone, and a caller wanting a
    // vertical alignment has to add it.
    EXPECT_EQ(AlignmentFlags(taCenter), Qt::AlignHCenter);
    EXPECT_EQ(AlignmentFlags(taRightJustify), Qt::AlignRight);
}
