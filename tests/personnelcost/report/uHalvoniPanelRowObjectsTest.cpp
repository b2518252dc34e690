/*
 * Checks the line object of the report, mostly without a grid: its properties and defaults, its
 * height, the reading of account texts into ranges, and what a copy takes over. Setters that
 * affect the computed values clear the executed mark, which is what makes a later partial
 * calculation pick the line up again. Object numbers and automatic heights need a real grid, since
 * they depend on the grid's children, cells and column widths. The last tests hold the caption
 * tables and the named sets of line kinds against the enumeration.
 */
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include "common/TestSupport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <QtCore/QMetaProperty>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

// Names, order and stored flags together fix what a saved report contains. A property that is
// renamed, moved or given another stored flag shows up here as a difference in one of the two
// lists.
TEST(PersRowObjectTest, PropertiesInDeclarationOrderWithTheirStoredFlags)
{
    TPersRowObject row;
    const QMetaObject *meta = row.metaObject();
    QStringList stored, notStored;
    // Starting at propertyOffset leaves out what QObject brings along, such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        (p.isStored() ? stored : notStored).append(QString::fromLatin1(p.name()));
    }
    EXPECT_EQ(stored,
              (QStringList{u"Accounts"_s,   u"Alignment"_s,    u"AutoHeight"_s,  u"Caption"_s,
                           u"ChangeSign"_s, u"Color"_s,        u"Font"_s,        u"FontColor"_s,
                           u"Height"_s,     u"NotSummed"_s,    u"PanelName"_s,   u"PanelType"_s,
                           u"PanelLevel"_s, u"HasChilds"_s,    u"PanelShowOn"_s, u"ColumnAlign"_s,
                           u"ObjectID"_s,   u"SumSameLevel"_s, u"Visible"_s,     u"Collapsed"_s}));
    EXPECT_EQ(notStored,
              (QStringList{u"AccountList"_s, u"Executed"_s, u"TheRow"_s, u"PwHisIndex"_s}));
    // the values of a new line
    EXPECT_EQ(row.Font().family(), u"ARIAL"_s);
    EXPECT_EQ(row.Height(), 20);
    EXPECT_EQ(row.PanelType(), ptSpace);
    EXPECT_EQ(row.PanelShowOn(), atAlways);
    EXPECT_EQ(row.ColumnAlign(), pcaRight);
    EXPECT_EQ(row.Color(), clWhite);
    EXPECT_EQ(row.TheRow(), -1);
    EXPECT_EQ(row.PwHisIndex(), -1);
    EXPECT_TRUE(row.AccountList()->StripDuplicates());
    // enumerations go to the report file by name
    EXPECT_STREQ(meta->property(meta->indexOfProperty("PanelType")).enumerator().valueToKey(ptSum),
                 "ptSum");
}

TEST(PersRowObjectTest, HeightFollowsCaptionLinesAndFont)
{
    // The height is lines * font height * 1.8, rounded. Three caption lines at height 13 give 70.2
    // and so 70, while an empty caption counts as one line. Both setting the font and setting the
    // caption recompute it.
    TPersRowObject row;
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -13);
    row.SetFont(font);
    EXPECT_EQ(row.Height(), 23); // round(13 * 1.8) for an empty caption
    row.SetCaption(u"eins\nzwei\ndrei"_s);
    EXPECT_EQ(row.Height(), 70);
    row.SetCaption(u"eins"_s);
    EXPECT_EQ(row.Height(), 23);
}

// The cases run in order on one line object, and the "same" cases rely on the case before them: a
// setter given the value already held must not clear the mark.
TEST(PersRowObjectTest, SettersOfWhatTheLineComputesClearExecuted)
{
    TPersRowObject row;
    const struct
    {
        const char *name;
        std::function<void()> set;
        bool clears;
    } cases[] = {
        {"Accounts", [&] { row.SetAccounts(u"100"_s); }, true},
        {"same Accounts", [&] { row.SetAccounts(u"100"_s); }, false},
        {"ChangeSign", [&] { row.SetChangeSign(true); }, true},
        {"PanelType", [&] { row.SetPanelType(ptSum); }, true},
        {"same PanelType", [&] { row.SetPanelType(ptSum); }, false},
        {"PanelShowOn", [&] { row.SetPanelShowOn(atNegative); }, true},
        {"SumSameLevel", [&] { row.SetSumSameLevel(true); }, true},
        {"Caption", [&] { row.SetCaption(u"x"_s); }, false},
        {"Color", [&] { row.SetColor(5); }, false},
    };
    for (const auto &c : cases) {
        // The mark is set anew before each case, so a case that clears it cannot hide the result
        // of the next one.
        row.SetExecuted(true);
        c.set();
        EXPECT_EQ(row.Executed(), !c.clears) << c.name;
    }
    // the show-on value reaches the ranges
    EXPECT_EQ(row.AccountList()->Items(0)->AccountType, atNegative);
}

// Each text is read into ranges and written back in the normal form: company in brackets, sign,
// first account and, for a real range, the last one. A number without a sign becomes ±, and a
// range without an end runs to 99999999.
TEST(PersRowObjectTest, ReadsTheAccountText)
{
    TPersRowObject row;
    const struct
    {
        QString text;
        QString ranges; // BuildAccountString of the result
    } cases[] = {
        {u"[5] +100 - 200; -300"_s, u"-300; [5] +100 - 200; "_s},
        {u"4711"_s, u"±4711; "_s},
        {u"100; -200"_s, u"±100 - 200; "_s}, // a "-" after a number is a range's dash
        {u"±7 - "_s, u"±7 - 99999999; "_s},
        {u"[3]"_s, QString()}, // a company without an account
        {u"5"_s, u"±5; "_s},   // a one-digit account at the end is not lost
        {u"abc"_s, QString()},
        {u"٣٤ 12"_s, u"±12; "_s}, // digits of another script are no account
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        // Emptied first, so each case starts without ranges of the previous one.
        row.SetAccounts(QString());
        row.SetAccounts(c.text);
        EXPECT_EQ(row.AccountList()->BuildAccountString(), c.ranges) << c.text.toStdString();
    }
    row.SetAccounts(u"[5] +100 - 200; -300"_s);
    const TAccountList &list = *row.AccountList();
    // A single account is a range with equal ends, such as 300 to 300, and an entry without
    // brackets gets company 0. The entry for company 0 stands before that for company 5, although
    // the text names company 5 first.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(*list.Items(1), (TAccountListItem{5, 100, 200, atPositive}));
    EXPECT_EQ(*list.Items(0), (TAccountListItem{0, 300, 300, atNegative}));
}

// Target and source differ in colour and panel name beforehand, so that the checks can tell a
// value left alone from one copied. The source entry is state of a calculation, and the target
// keeps its -1.
TEST(PersRowObjectTest, AssignCopiesTheDefinitionNotTheState)
{
    TPersRowObject source;
    source.SetAccounts(u"100"_s);
    source.SetCaption(u"Titel"_s);
    source.SetPanelType(ptSum);
    source.SetPanelLevel(2);
    source.SetColumnAlign(pcaCenter);
    // Set after the caption, because setting a caption recomputes the height. That 55 arrives in
    // the target shows that the copied height also wins over the one derived from the copied
    // caption.
    source.SetHeight(55);
    source.SetColor(0x111111);
    source.SetPanelName(u"Quelle"_s);
    source.SetPwHisIndex(9);
    TPersRowObject target;
    target.SetColor(0x222222);
    target.SetPanelName(u"Ziel"_s);
    target.Assign(source);
    EXPECT_EQ(target.Accounts(), u"100"_s);
    EXPECT_EQ(target.Caption(), u"Titel"_s);
    EXPECT_EQ(target.PanelType(), ptSum);
    EXPECT_EQ(target.PanelLevel(), 2);
    EXPECT_EQ(target.ColumnAlign(), pcaCenter);
    EXPECT_EQ(target.Height(), 55);
    EXPECT_EQ(target.Color(), 0x222222);
    EXPECT_EQ(target.PanelName(), u"Ziel"_s);
    EXPECT_EQ(target.PwHisIndex(), -1);
}

TEST(PersRowObjectTest, ObjectIdDefaultsToTheIndexAmongTheGridsObjects)
{
    THalvoniGrid grid;
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"A"_s, QString(), false,
                ptValue, pcaRight, 0);
    TPersRowObject *row = grid.GetRowObject(2);
    // The number is the position among the grid's child objects plus one, so a line at child index
    // 5 has the number 6. Once set by hand, the number no longer depends on that position.
    const int index = int(grid.children().indexOf(row));
    EXPECT_EQ(row->GetObjectID(), index + 1);
    row->SetObjectID(77);
    EXPECT_EQ(row->GetObjectID(), 77);

    // read from the last row up, each still takes its own component index; a number
    // given before stays
    for (int i = 0; i < 20; ++i)
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R%1"_s.arg(i), QString(),
                    false, ptValue, pcaRight, 0);
    // Going from the bottom up matters: numbers handed out by a counter in the order of reading
    // would pass from the top down but fail here.
    for (int r = grid.RowCount() - 1; r >= 1; --r) {
        TPersRowObject *each = grid.GetRowObject(r);
        // The line with the fixed number 77 is left out, as its number has nothing to do with its
        // index.
        if (!each || each == row)
            continue;
        EXPECT_EQ(each->GetObjectID(), int(grid.children().indexOf(each)) + 1) << r;
    }
    EXPECT_EQ(row->GetObjectID(), 77);
}

// An empty cell is measured like a single blank, so a line without text still gets the height of
// one text line plus a margin taken from the font height.
TEST(PersRowObjectTest, AutoHeightMeasuresTheWidestWrappedCell)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"A"_s, QString(), false,
                ptValue, pcaRight, 0);
    TPersRowObject *row = grid.GetRowObject(2);
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -12);
    row->SetFont(font);
    const QFontMetrics metrics(font);
    // The rectangle uses the flags of a right-aligned, wrapping cell. Its height of 20000 leaves
    // room for any wrapping, so the result is the text's own height.
    const int blank =
        metrics.boundingRect(QRect(0, 0, 64, 20000), Qt::AlignRight | Qt::TextWordWrap, u" "_s)
            .height();
    // The margin is computed in whole numbers: 12 * 6 / 10 is 72 / 10, which gives 7.
    EXPECT_EQ(row->GetAutoHeight(grid), blank + 12 * 6 / 10);
    // a long text in a narrow column wraps to several lines
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 3, 40);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 3, 2,
                  u"ein sehr langer Text in einer schmalen Spalte"_s);
    EXPECT_GT(row->GetAutoHeight(grid), 3 * blank);
}

TEST(PersRowObjectTest, CaptionTablesFollowTheLineKinds)
{
    // The tables are indexed directly by the enumeration value, so their size must equal the
    // number of line kinds. The two tables differ in wording: ptColHeader has one text as a kind
    // of line and another in the line captions.
    ASSERT_EQ(RowTypeCaptions().size(), 11u);
    EXPECT_EQ(RowTypeCaptions()[ptColHeader], u"Spaltenüberschriften"_s);
    EXPECT_EQ(RowTypeCaptions()[ptSumPrevious], u"Summe"_s);
    EXPECT_EQ(RowTypeLineCaptions()[ptFF], u"Seitenumbruch"_s);
    EXPECT_EQ(RowTypeLineCaptions()[ptColHeader], u"Zeilenüberschriften"_s);
}

// The named sets of the line kinds, each kind by name: the evaluated lines are the value lines
// and the sums, the number lines those and the manual lines; a line across the columns is no
// caption-only line and no number line; every kind is in exactly one of number,
// across-columns and caption-only lines.
TEST(PersRowObjectTest, LineKindSetsByName)
{
    const QList<TRowType> sums = {ptSum, ptSumPrevious};
    const QList<TRowType> evaluated = {ptValue, ptSum, ptSumPrevious};
    const QList<TRowType> numbers = {ptValue, ptSum, ptSumPrevious, ptManual};
    const QList<TRowType> valueOrHead = {ptValue, ptSum};
    const QList<TRowType> across = {ptColHeader, ptCenter, ptFF};
    const QList<TRowType> fullWidth = {ptCenter, ptFF};
    const QList<TRowType> captionOnly = {ptConst, ptLeft, ptRight, ptSpace};
    const QList<TRowType> pageBreak = {ptFF, ptColHeader};
    const QList<TRowType> empty = {ptFF, ptSpace};
    // Running over the whole caption table covers a newly added kind as well; it then fails here
    // until the lists above name it.
    for (int t = 0; t < int(RowTypeCaptions().size()); ++t) {
        const auto type = TRowType(t);
        SCOPED_TRACE(RowTypeLineCaptions()[size_t(t)].toStdString());
        EXPECT_EQ(IsSumLineType(type), sums.contains(type));
        EXPECT_EQ(IsEvaluatedLineType(type), evaluated.contains(type));
        EXPECT_EQ(IsNumberLineType(type), numbers.contains(type));
        EXPECT_EQ(IsValueOrHeadSumLineType(type), valueOrHead.contains(type));
        EXPECT_EQ(IsAcrossColumnsLineType(type), across.contains(type));
        EXPECT_EQ(IsFullWidthLineType(type), fullWidth.contains(type));
        EXPECT_EQ(IsCaptionOnlyLineType(type), captionOnly.contains(type));
        EXPECT_EQ(IsPageBreakLineType(type), pageBreak.contains(type));
        EXPECT_EQ(IsEmptyLineType(type), empty.contains(type));
        // The three tests are added as numbers, so 0 means a kind in no set and 2 a kind in two.
        // With 4 number, 3 across-columns and 4 caption-only kinds, the eleven kinds are used up.
        EXPECT_EQ(int(IsNumberLineType(type)) + int(IsAcrossColumnsLineType(type)) +
                      int(IsCaptionOnlyLineType(type)),
                  1);
    }
}
