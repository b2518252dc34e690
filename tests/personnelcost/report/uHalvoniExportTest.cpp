// The report worksheet as separated text and as a spreadsheet workbook: the value each
// cell becomes, the borders of the frame values, the line formats and column formats, and
// the workbook file as LibreOffice reads it back.

#include "personnelcost/report/uHalvoniExport.h"

#include "HalvoniTestHost.h"
#include "InMemoryValueSource.h"
#include "common/LibreOfficeReadBack.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ProgressSink.h"
#include "platform/Workbook.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

#include <bit>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// A report with a caption column, an amount column, a percent column, a separator line, a
// page-break column (not visible) and two employee-information columns; lines of each kind
// the exports tell apart.
class HalvoniExportTest : public ::testing::Test
{
protected:
    // Empties the grid, adds the columns, looks up their indices by class and then gives the
    // columns formats, a period and captions. The amount, line and group columns are looked up but
    // not added here, so the grid must already have them by then. The asserts are fatal, and a
    // fatal failure in SetUp makes the test library skip the test body, so no test runs on an
    // index below 1.
    void SetUp() override
    {
        // The change object is a temporary that lives to the end of its statement, so every step
        // on the grid is a change of its own with its own name.
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjHeadline"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjPercent"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjCalc"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFF"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjPersonInfo"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjPersonInfo"_s);
        headline = grid.LastColumnOfClass(u"TPersColObjHeadline"_s);
        amount = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        percent = grid.LastColumnOfClass(u"TPersColObjPercent"_s);
        calc = grid.LastColumnOfClass(u"TPersColObjCalc"_s);
        line = grid.LastColumnOfClass(u"TPersColObjLine"_s);
        pageBreak = grid.LastColumnOfClass(u"TPersColObjFF"_s);
        group = grid.LastColumnOfClass(u"TPersColObjGroup"_s);
        dateInfo = grid.LastColumnOfClass(u"TPersColObjPersonInfo"_s);
        // Two information columns are added one after the other and the lookup gives the last one,
        // so the first must stand directly to its left. The cast below checks that this neighbour
        // really is an information column.
        numberInfo = dateInfo - 1;
        for (const int c :
             {headline, amount, percent, calc, line, pageBreak, group, dateInfo, numberInfo})
            ASSERT_GE(c, 1);
        ASSERT_EQ(qobject_cast<TPersColObjPersonInfo *>(grid.GetColObject(numberInfo)) != nullptr,
                  true);
        // Both information columns are of the same class and differ in their format. That format
        // decides whether a text such as "01.02.2003" or "1.234,5" is exported as a date or as a
        // number.
        info(dateInfo).SetExcelNumberFormat(xnfDatum);
        info(numberInfo).SetExcelNumberFormat(xnfNumber);
        info(numberInfo).SetAlignment(taRightJustify);
        auto *range = qobject_cast<TPersColObjRange *>(grid.GetColObject(amount));
        // The period starts in 202401, so the parameter in the caption "Ist {VonJahr}" becomes
        // 2024. The tests that expect "Ist 2024" depend on this value.
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202412);
        range->SetCaption(u"Ist {VonJahr}"_s);
        grid.GetColObject(percent)->SetCaption(u"Anteil"_s);
        grid.GetColObject(headline)->SetCaption(u"Bezeichnung"_s);
    }

    // The cast result is dereferenced without a check, so c must be the index of an information
    // column. The two indices passed in are confirmed by SetUp before its own calls of this
    // method.
    TPersColObjPersonInfo &info(int c)
    {
        return *qobject_cast<TPersColObjPersonInfo *>(grid.GetColObject(c));
    }

    // Appends a line and returns its grid index. The caption is also written into the caption
    // column's cell, because the exports are checked against the cell texts. Tests that add
    // several lines rely on them following each other directly, as with value, hidden and sum.
    int addRow(TRowType type, const QString &caption, int level = 0)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, caption, false,
                    type, pcaRight, level);
        // The new line is the last one, so its index is one less than the row count. This has to
        // be read after AddRow.
        const int r = grid.RowCount() - 1;
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), headline, r, caption);
        return r;
    }

    THalvoniGrid grid;
    int headline = -1, amount = -1, percent = -1, calc = -1, line = -1, pageBreak = -1, group = -1,
        dateInfo = -1, numberInfo = -1;
};

// Kind keeps its default here, so the text expectations hold only as long as a fresh TRecExport is
// of the text kind.
TRecExport textCell(const QString &s)
{
    TRecExport rec;
    rec.Text = s;
    return rec;
}
TRecExport numberCell(double v)
{
    TRecExport rec;
    rec.Kind = TRecExport::rkNumber;
    rec.Number = v;
    return rec;
}
TRecExport dateCell(int y, int m, int d)
{
    TRecExport rec;
    rec.Kind = TRecExport::rkDate;
    rec.Date = EncodeDate(y, m, d);
    return rec;
}

} // namespace

// How a failed comparison shows a cell (found by the test library next to the type).
void PrintTo(const TRecExport &rec, std::ostream *os)
{
    *os << "kind " << int(rec.Kind) << " text \"" << rec.Text.toStdString() << "\" number "
        << rec.Number << " date " << rec.Date;
}

// Writes a text into a cell and compares what the export makes of it. The column's class and
// format and the type of the line decide together: "1.234,50" becomes 1234.5 on a value line,
// while "1,00" in the same column stays text on a constant line. An empty amount on a value line
// becomes 0, but a single blank on a sum line stays a blank text. Whatever does not parse, such as
// "Fehler!" or 31.02.2003, keeps its text.
TEST_F(HalvoniExportTest, CellsBecomeNumbersDatesOrTextsByColumnAndLine)
{
    const int value = addRow(ptValue, u"Gehälter"_s);
    const int sum = addRow(ptSum, u"Summe"_s);
    const int text = addRow(ptConst, u"Hinweis"_s);
    const struct
    {
        const char *what;
        int row;
        // Points at the fixture's column index. It is read only in the loop, after SetUp has
        // filled it.
        int *col;
        QString cell;
        TRecExport expected;
    } cases[] = {
        {"percent on a value line", value, &percent, u"12,50 %"_s, numberCell(0.125)},
        {"amount on a value line", value, &amount, u"1.234,50"_s, numberCell(1234.5)},
        {"negative amount", value, &amount, u"-7,25"_s, numberCell(-7.25)},
        {"empty amount on a value line", value, &amount, QString(), numberCell(0)},
        {"hidden blank sum", sum, &amount, u" "_s, textCell(u" "_s)},
        {"sum shown", sum, &amount, u"99,00"_s, numberCell(99)},
        {"calculation error stays text", value, &calc, u"Fehler!"_s, textCell(u"Fehler!"_s)},
        {"amount on a constant line", text, &amount, u"1,00"_s, textCell(u"1,00"_s)},
        {"date information", value, &dateInfo, u" 01.02.2003 "_s, dateCell(2003, 2, 1)},
        {"date information without point", value, &dateInfo, u"2003"_s, textCell(u"2003"_s)},
        {"impossible date", value, &dateInfo, u"31.02.2003"_s, textCell(u"31.02.2003"_s)},
        {"number information", value, &numberInfo, u"1.234,5"_s, numberCell(1234.5)},
        {"number information not a number", value, &numberInfo, u"ledig"_s, textCell(u"ledig"_s)},
        {"information line break", value, &numberInfo, u"a\r\nb"_s, textCell(u"a\nb"_s)},
        {"formula-like caption", text, &headline, u"=A1+1"_s, textCell(u"=A1+1"_s)},
    };
    // All cases share one grid, and several write to the same cell. Each text is therefore set
    // directly before its export is read.
    for (const auto &c : cases) {
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), *c.col, c.row, c.cell);
        EXPECT_EQ(HalvoniExportCell(grid, *c.col, c.row), c.expected) << c.what;
    }
    // not master data: the text whatever the format
    info(dateInfo).SetDatatype(idtWiedervorlage);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), dateInfo, value, u"01.02.2003"_s);
    EXPECT_EQ(HalvoniExportCell(grid, dateInfo, value), textCell(u"01.02.2003"_s));
    // the column-header line gives the captions with their parameters replaced
    EXPECT_EQ(HalvoniExportCell(grid, amount, 1), textCell(u"Ist 2024"_s));
}

// With the outline shown, a group column exports the text stored in the grid. Without it, the
// inner group column exports its grid text behind two blanks, and the outer one fetches its text
// from the value source through the line's index.
TEST_F(HalvoniExportTest, GroupTextsWithoutOutline)
{
    // SetUp provides for one group column. The second one makes two group levels, 0 for the outer
    // and 1 for the inner column, and both are asserted before use.
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
    const int outer = grid.GroupColumnOfLevel(0);
    const int inner = grid.GroupColumnOfLevel(1);
    ASSERT_GE(outer, 1);
    ASSERT_GE(inner, 1);
    InMemoryValueSource source;
    // The index 4 is the one the line gets below through SetPwHisIndex, and the 0 matches the
    // outer group level. Key and name differ, so the result shows that aaNurBez takes "Verwaltung"
    // and leaves out "100".
    source.SetKey(4, 0, u"100"_s, u"Verwaltung"_s);
    grid.ValueSource = &source;
    qobject_cast<TPersColObjGroup *>(grid.GetColObject(outer))
        ->SetAndruckArt(MorvekPersonalstamm32TypeDef::aaNurBez);
    const int r = addRow(ptValue, u"Müller"_s, 1);
    grid.GetRowObject(r)->SetPwHisIndex(4);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), inner, r, u"4711 Müller"_s);
    // A text of its own in the outer cell tells the two origins apart: "steht im Gitter" can come
    // only from the grid and "Verwaltung" only from the value source.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), outer, r, u"steht im Gitter"_s);

    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), true);
    EXPECT_EQ(HalvoniExportCell(grid, outer, r), textCell(u"steht im Gitter"_s));
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), false);
    EXPECT_EQ(HalvoniExportCell(grid, inner, r), textCell(u"  4711 Müller"_s));
    EXPECT_EQ(HalvoniExportCell(grid, outer, r), textCell(u"  Verwaltung"_s));
    // With index -1 the line has no entry in the source. The outer cell is then empty and does not
    // fall back to the text stored in the grid.
    grid.GetRowObject(r)->SetPwHisIndex(-1);
    EXPECT_EQ(HalvoniExportCell(grid, outer, r), textCell(QString()));
    // The source is local to this test while the grid belongs to the fixture and outlives it, so
    // the pointer is taken back before the source is destroyed.
    grid.ValueSource = nullptr;
}

// In binary the cases group by their lowest two bits. With 0 there (0 and 4) there is no line,
// with 1 a solid one, with 2 a dashed one and with 3 a dotted one. The solid line gets heavier
// from 1 over 5 to 9 and stays thick at 13, while 2 and 10 give the same dashed line.
TEST(HalvoniExportBorders, FrameValuesBecomeBorderLines)
{
    const struct
    {
        int frame;
        std::optional<TBorderLine> line;
    } cases[] = {
        {0, std::nullopt},         {1, TBorderLine::Thin},   {5, TBorderLine::Medium},
        {9, TBorderLine::Thick},   {13, TBorderLine::Thick}, {2, TBorderLine::Dashed},
        {10, TBorderLine::Dashed}, {3, TBorderLine::Dotted}, {4, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HalvoniBorderLine(c.frame), c.line) << c.frame;
}

// Reads the file as raw bytes, so that the encoding, the doubled quotes and the line ends are
// checked as they are stored. The cell texts each bring one special case: a quote inside the text,
// an umlaut, the euro sign and a tab.
TEST_F(HalvoniExportTest, CsvQuotesEveryFieldInWindows1252)
{
    const int r = addRow(ptValue, u"Löhne \"brutto\""_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, r, u"a\"b"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent, r, u"5 €"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), numberInfo, r, u"x\ty"_s);
    const QString file = TestSupport::FreshDir(u"csv"_s) + u"/export.csv"_s;
    HalvoniExportToCsv(grid, file);
    // The file is opened without text mode, since that could turn CR LF into a bare LF and the
    // check for the CR would fail.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Splitting at LF leaves the CR at the end of each line and an empty piece after the last LF.
    // That piece makes up for grid row 0, which is not exported, so the number of pieces equals
    // RowCount.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), grid.RowCount()); // rows 1 .. RowCount-1, each ending CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    // Grid column 0 is not exported either, hence one field fewer than ColCount.
    const int fields = grid.ColCount() - 1;
    // The loop stops before the empty last piece, which has no line end to check.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith("\";\r")) << lines[i].toStdString();
        // Each field closes with a quote and a semicolon, the last one too, so counting that pair
        // counts the fields. A cell text with a quote directly before a semicolon would upset the
        // count, and the texts used here have none.
        EXPECT_EQ(lines[i].count("\";"), fields) << lines[i].toStdString();
    }
    // the header line: the captions with their parameters replaced
    EXPECT_TRUE(lines[0].contains("\"Ist 2024\";")) << lines[0].toStdString();
    const QByteArray row = lines[1];
    EXPECT_TRUE(row.contains("\"a\"\"b\";")) << row.toStdString();
    // The hex escape ends before the h because h is not a hex digit. With a letter from a to f
    // after it, the escape would swallow that letter as well.
    EXPECT_TRUE(row.contains("\"L\xF6hne \"\"brutto\"\"\";")) << row.toStdString();
    EXPECT_TRUE(row.contains("\"5 \x80\";")) << row.toStdString();
    EXPECT_TRUE(row.contains("\"x y\";")) << row.toStdString(); // control characters: blanks
}

// The export must raise when the folder does not exist, and it must not create the folder or the
// file on the way.
TEST_F(HalvoniExportTest, CsvIntoAMissingFolderRaises)
{
    const QString dir = TestSupport::FreshDir(u"csvfail"_s);
    EXPECT_THROW(HalvoniExportToCsv(grid, dir + u"/fehlt/export.csv"_s), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(dir + u"/fehlt/export.csv"_s));
}

// Fills a worksheet in memory and checks formats without writing a file. The three lines follow
// each other directly, which the border checks need: the line below value is hidden, and the one
// above it is the caption line.
TEST_F(HalvoniExportTest, WorksheetCarriesBordersLineFormatsAndColumnFormats)
{
    const int value = addRow(ptValue, u"Gehälter"_s);
    const int hidden = addRow(ptValue, u"verborgen"_s);
    const int sum = addRow(ptSum, u"Summe"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent, value, u"12,50 %"_s);
    // The frame values are those of the border test: 9 gives a thick line, 3 a dotted one and 2 a
    // dashed one.
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 9);
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 3);
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value,
                        2); // the cell below shares this edge
    // Height 0 is how the grid hides a line. The export must turn it into a hidden sheet row
    // rather than leave the row out, or all rows below would move up.
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), hidden, 0);
    TPersRowObject &sumRow = *grid.GetRowObject(sum);
    QFont font(u"Arial"_s);
    font.setPointSize(12);
    font.setBold(true);
    font.setItalic(true);
    sumRow.SetFont(font);
    sumRow.SetFontColor(clNavy);
    sumRow.SetColor(clSilver);

    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Halvonistat"_s);
    FillHalvoniWorksheet(grid, sheet);
    // The grid is addressed by column and row from 1, the sheet by row and column from 0. Grid
    // cell (3, 2) is therefore read at sheet row 1, column 2.
    const auto at = [&](int c, int r) { return sheet.EffectiveFormat(r - 1, c - 1); };

    EXPECT_EQ(sheet.Value(value - 1, percent - 1).Kind, TCellKind::Number);
    EXPECT_DOUBLE_EQ(sheet.Value(value - 1, percent - 1).Number, 0.125);
    EXPECT_EQ(at(amount, value).BorderTop, TBorderLine::Thick);
    EXPECT_EQ(at(amount, value).BorderRight, TBorderLine::Dotted);
    EXPECT_EQ(at(amount, value).BorderBottom, TBorderLine::Dashed);
    // An edge belongs to both cells that meet there. The bottom of value has to appear as the top
    // of the line below, and the top of value as the bottom of the caption line above.
    EXPECT_EQ(at(amount, hidden).BorderTop, TBorderLine::Dashed);
    EXPECT_EQ(at(amount, value - 1).BorderBottom, TBorderLine::Thick);
    // An edge without a frame stays unset. That differs from an explicit border value, so
    // has_value is what is checked.
    EXPECT_FALSE(at(amount, value).BorderLeft.has_value());

    EXPECT_TRUE(sheet.RowHidden(hidden - 1));
    EXPECT_FALSE(sheet.RowHidden(value - 1));

    const TCellFormat s = at(amount, sum);
    EXPECT_EQ(s.FontName, u"Arial"_s);
    EXPECT_EQ(s.FontSize, 12.0);
    EXPECT_EQ(s.Bold, true);
    EXPECT_EQ(s.Italic, true);
    // The colours are expected in the order red, green, blue: navy has only the lowest byte, blue,
    // set to 0x80.
    EXPECT_EQ(s.FontColor, 0x000080u);
    EXPECT_EQ(s.BackColor, 0xC0C0C0u);
    EXPECT_FALSE(at(amount, value).BackColor.has_value()); // white lines stay unfilled

    // The percent format belongs to the value 0.125 checked above. The cell stores the fraction,
    // and the format makes it appear as 12,50 %.
    EXPECT_EQ(at(percent, value).NumberFormat, u"#,##0.00 %"_s);
    EXPECT_EQ(at(amount, value).NumberFormat, u"#,##0.00"_s);
    EXPECT_EQ(at(dateInfo, value).NumberFormat, u"dd.mm.yyyy"_s);
    EXPECT_EQ(at(group, value).NumberFormat, u"0"_s);
    EXPECT_FALSE(at(amount, 1).NumberFormat.has_value()); // the captions keep theirs
    // The caption takes over the column's alignment although it takes no number format, so the
    // header stands above right-aligned amounts.
    EXPECT_EQ(at(amount, 1).HorzAlign, THorzAlign::Right);
    EXPECT_EQ(at(numberInfo, value).HorzAlign, THorzAlign::Right);
    EXPECT_EQ(at(dateInfo, value).HorzAlign, THorzAlign::Left);

    // The separator column has no values to show. It becomes a narrow column whose right border
    // draws the line, on sum lines as well.
    EXPECT_EQ(sheet.ColumnWidth(line - 1), 5);
    EXPECT_EQ(at(line, sum).BorderRight, TBorderLine::Thin);
    // The page-break column is hidden but keeps its place, so the index conversion holds for the
    // columns to its right too.
    EXPECT_TRUE(sheet.ColumnHidden(pageBreak - 1));
    EXPECT_FALSE(sheet.ColumnHidden(amount - 1));

    // The column now counts persons instead of adding up amounts, which needs a format without
    // decimals. A second workbook is filled because the formats are taken from the grid while the
    // sheet is being filled.
    qobject_cast<TPersColObjRange *>(grid.GetColObject(amount))->SetWerteArt(waPersonalNrCount);
    TWorkbook counts;
    FillHalvoniWorksheet(grid, counts.AddSheet(u"Halvonistat"_s));
    EXPECT_EQ(counts.Sheet(0).EffectiveFormat(value - 1, amount - 1).NumberFormat, u"#,##0"_s);
}

namespace {

// A sheet as LibreOffice saves it in its flat XML form: each cell's value type, value,
// shown text and style, the hidden rows and columns, the cell styles' properties.
struct FodsCell
{
    QString type; // "string", "float", "percentage", "date"; empty for an empty cell
    // The stored value in the file's own notation, with a decimal point or as an ISO date, for
    // example "1234.5" or "2003-02-01". Text cells leave it empty.
    QString value;
    // The text as displayed, for example "1.234,50" for the value above. Several paragraphs are
    // joined with line breaks.
    QString text;
    QString style;
};
struct FodsSheet
{
    // Indexed by row and then by column, both from 0. The rows can differ in length, so access
    // goes through cell().
    QList<QList<FodsCell>> rows;
    QList<bool> hiddenRows;
    QList<bool> hiddenColumns;
    // Maps a style's name to its properties, and each property's full name to its value. Cell and
    // text properties of one style share the inner map.
    std::map<QString, std::map<QString, QString>> styles;
    // A position beyond the cells that were read gives an empty cell, so a check there sees an
    // empty type instead of reading outside the lists.
    FodsCell cell(int row, int col) const
    {
        return row < rows.size() && col < rows[row].size() ? rows[row][col] : FodsCell();
    }
    // A property of the cell's style ("fo:border-top"); empty when none.
    QString property(int row, int col, const QString &name) const
    {
        const auto style = styles.find(cell(row, col).style);
        if (style == styles.end())
            return QString();
        const auto it = style->second.find(name);
        return it == style->second.end() ? QString() : it->second;
    }
};

constexpr int kFodsLimit = 40; // rows and columns read; the sheet's empty rest is left out

// Reads the XML in one pass and keeps the first table only. A cell's start element appends the
// cell, the character data and blank elements up to its end fill in the text, and the end element
// hands the text to repeated copies. Styles are gathered by name as they come, and cells only note
// a style's name, so property() can join the two afterwards.
FodsSheet parseFods(const QByteArray &xml)
{
    FodsSheet sheet;
    QXmlStreamReader r(xml);
    // The name of the style read last. The property elements are nested in their style, so what
    // follows is filed under this name.
    QString style;
    // Points into the last row's list and is valid only until that list grows. It is cleared at
    // the cell's end, before the next cell is appended, and while it is null any text is ignored.
    FodsCell *cell = nullptr;
    bool inTable = false;
    int paragraphs = 0; // of the current cell
    int repeated = 0;   // further copies of the current cell
    // Only characters inside a paragraph count. Line breaks and indentation between the XML
    // elements would otherwise end up in the cell text.
    bool inParagraph = false;
    while (!r.atEnd()) {
        r.readNext();
        // The qualified name includes the prefix, so the comparisons below expect the usual
        // prefixes such as table: and text:.
        const QString name = r.qualifiedName().toString();
        const QXmlStreamAttributes a = r.attributes();
        if (r.isStartElement()) {
            if (name == u"style:style"_s) {
                style = a.value(u"style:name"_s).toString();
            } else if (name == u"style:table-cell-properties"_s ||
                       name == u"style:text-properties"_s) {
                for (const QXmlStreamAttribute &attr : a)
                    sheet.styles[style][attr.qualifiedName().toString()] = attr.value().toString();
            } else if (name == u"table:table"_s) {
                // The rows are still empty only at the first table. At a later one inTable becomes
                // false, and its columns, rows and cells are passed over.
                inTable = sheet.rows.isEmpty();
            } else if (inTable && name == u"table:table-column"_s) {
                // A missing attribute reads as 0, and the qMax below turns that into one column. A
                // repeat count of 1000 is cut to 40, so the long empty rest of a sheet does not
                // blow up the list.
                const int n = qMin(a.value(u"table:number-columns-repeated"_s).toInt(), kFodsLimit);
                for (int i = 0; i < qMax(n, 1); ++i)
                    sheet.hiddenColumns << (a.value(u"table:visibility"_s) == u"collapse"_s);
            } else if (inTable && name == u"table:table-row"_s) {
                // Once 40 rows have been read, leaving the table makes the branches for further
                // rows and cells fail, and the reader just runs on to the end of the document.
                if (sheet.rows.size() >= kFodsLimit) {
                    inTable = false;
                    continue;
                }
                sheet.rows.append(QList<FodsCell>());
                sheet.hiddenRows << (a.value(u"table:visibility"_s) == u"collapse"_s);
            } else if (inTable &&
                       (name == u"table:table-cell"_s || name == u"table:covered-table-cell"_s)) {
                const int n = qMin(a.value(u"table:number-columns-repeated"_s).toInt(), kFodsLimit);
                FodsCell c;
                c.type = a.value(u"office:value-type"_s).toString();
                // A date cell has its value in an attribute of its own. When neither attribute is
                // there, as with a text cell, the value is empty.
                c.value = a.hasAttribute(u"office:date-value"_s)
                              ? a.value(u"office:date-value"_s).toString()
                              : a.value(u"office:value"_s).toString();
                c.style = a.value(u"table:style-name"_s).toString();
                for (int i = 0; i < qMax(n, 1); ++i)
                    sheet.rows.last() << c;
                // With a repeat count of 3, three cells are appended and repeated becomes 2. If
                // the row then has 5 cells, the text gathers in cell 4, and the end element copies
                // it to cells 2 and 3.
                repeated = qMax(n, 1) - 1;
                // Taken only after all copies are appended, since appending may move the list's
                // memory and leave the pointer dangling.
                cell = &sheet.rows.last().last();
                paragraphs = 0;
            } else if (cell && name == u"text:s"_s) {
                // The format collapses runs of blanks, so it writes them as elements with a count,
                // and a missing count means one blank. Without this branch a cell holding just " "
                // would be read as empty.
                cell->text += QString(qMax(a.value(u"text:c"_s).toInt(), 1), u' ');
            } else if (cell && name == u"text:p"_s) {
                // The break goes in front of the second and each later paragraph, so the text
                // neither starts nor ends with an extra one.
                if (paragraphs++ > 0)
                    cell->text += u'\n';
                inParagraph = true;
            }
        } else if (r.isCharacters() && cell && inParagraph) {
            // Text may arrive in several pieces, for example before and after a blank element, so
            // it is appended and not assigned.
            cell->text += r.text();
        } else if (r.isEndElement() && name == u"text:p"_s) {
            inParagraph = false;
        } else if (r.isEndElement() &&
                   (name == u"table:table-cell"_s || name == u"table:covered-table-cell"_s)) {
            // a repeated cell ("Info", "Info") carries its text once: give it to every copy
            if (cell && inTable)
                for (qsizetype i = sheet.rows.last().size() - 1 - repeated;
                     i < sheet.rows.last().size() - 1; ++i)
                    sheet.rows.last()[i].text = cell->text;
            cell = nullptr;
        } else if (r.isEndElement() && name == u"table:table"_s) {
            inTable = false;
        }
    }
    // A syntax error also ends the loop above. The check does not abort the test, so the cells
    // read up to that point are still returned and compared.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return sheet;
}

// Converts a workbook file with LibreOffice (German locale) into its flat XML form.
FodsSheet readWithLibreOffice(const QString &file)
{
    TestSupport::TLibreOfficeReadBack how;
    how.Filter = u"fods"_s;
    how.Extension = u"fods"_s;
    return parseFods(TestSupport::ReadBackWithLibreOffice(file, how));
}

} // namespace

// Writes a real workbook file and checks what another program makes of it: types, stored values,
// shown texts, hidden rows and columns, and styles. The two formula-like texts are the sensitive
// cells, because they have to come back as plain strings and not be calculated.
TEST_F(HalvoniExportTest, WorkbookFileReadBackByLibreOffice)
{
    const int value = addRow(ptValue, u"=A1+1"_s);
    const int hidden = addRow(ptValue, u"verborgen"_s);
    const int sum = addRow(ptSum, u"Summe"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent, value, u"12,50 %"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, value, u"1.234,50"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), dateInfo, value, u"01.02.2003"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), numberInfo, value,
                  u"=SUMME(A1:A3)"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, hidden, u"7,00"_s);
    // A sum line with a single blank must come back as a text cell with that blank. Written as a
    // number it would show a zero.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, sum, u" "_s);
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 9);
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 3);
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), hidden, 0);
    grid.GetRowObject(sum)->SetColor(clSilver);
    const QString file = TestSupport::FreshDir(u"xlsx"_s) + u"/Halvonistat.xlsx"_s;
    HalvoniExportToXlsx(grid, file);

    const FodsSheet sheet = readWithLibreOffice(file);
    // This file starts with the caption line in row 0 and the first column in column 0, so both
    // grid indices are lowered by one.
    const auto cell = [&](int c, int r) { return sheet.cell(r - 1, c - 1); };
    // Index sum - 1 is the highest row read below, so sum rows are enough. The check is fatal, as
    // the comparisons after it would only repeat the same failure.
    ASSERT_GE(sheet.rows.size(), sum);

    // every grid cell in its place: captions, then the lines
    for (int c = 1; c < grid.ColCount(); ++c) {
        // A column without a caption must leave a truly empty cell, without a type, rather than an
        // empty string.
        const QString caption = grid.GetColObject(c)->GetCaptionText();
        EXPECT_EQ(cell(c, 1).text, caption) << c;
        EXPECT_EQ(cell(c, 1).type, caption.isEmpty() ? QString() : u"string"_s) << c;
    }
    EXPECT_EQ(cell(headline, value).type.toStdString(), u"string"_s.toStdString());
    EXPECT_EQ(cell(headline, value).text.toStdString(), u"=A1+1"_s.toStdString());
    EXPECT_EQ(cell(numberInfo, value).type.toStdString(), u"string"_s.toStdString());
    EXPECT_EQ(cell(numberInfo, value).text.toStdString(), u"=SUMME(A1:A3)"_s.toStdString());
    // The percent format makes LibreOffice report the type percentage, while the stored value
    // stays the fraction 0.125.
    EXPECT_EQ(cell(percent, value).type.toStdString(), u"percentage"_s.toStdString());
    EXPECT_EQ(cell(percent, value).value.toStdString(), u"0.125"_s.toStdString());
    EXPECT_EQ(cell(percent, value).text.toStdString(), u"12,50 %"_s.toStdString());
    EXPECT_EQ(cell(amount, value).type.toStdString(), u"float"_s.toStdString());
    EXPECT_EQ(cell(amount, value).value.toStdString(), u"1234.5"_s.toStdString());
    EXPECT_EQ(cell(amount, value).text.toStdString(), u"1.234,50"_s.toStdString());
    EXPECT_EQ(cell(dateInfo, value).type.toStdString(), u"date"_s.toStdString());
    EXPECT_EQ(cell(dateInfo, value).value.toStdString(), u"2003-02-01"_s.toStdString());
    EXPECT_EQ(cell(dateInfo, value).text.toStdString(), u"01.02.2003"_s.toStdString());
    // The hidden line keeps its values. Hiding affects only the row, not what is written into it.
    EXPECT_EQ(cell(amount, hidden).value.toStdString(), u"7"_s.toStdString());
    EXPECT_EQ(cell(amount, sum).type.toStdString(), u"string"_s.toStdString());
    EXPECT_EQ(cell(amount, sum).text.toStdString(), u" "_s.toStdString());
    EXPECT_EQ(cell(headline, sum).text.toStdString(), u"Summe"_s.toStdString());

    // For an index beyond the list, value() returns false. The checks for hidden entries therefore
    // also prove that the entry was read, whereas those for visible ones do not.
    EXPECT_TRUE(sheet.hiddenRows.value(hidden - 1));
    EXPECT_FALSE(sheet.hiddenRows.value(value - 1));
    EXPECT_TRUE(sheet.hiddenColumns.value(pageBreak - 1));
    EXPECT_FALSE(sheet.hiddenColumns.value(amount - 1));

    const QString thick = sheet.property(value - 1, amount - 1, u"fo:border-top"_s);
    EXPECT_TRUE(thick.contains(u"solid"_s)) << thick.toStdString();
    // Takes the number in front of "pt": "2.5pt solid #000000" would give 2.5. An empty property
    // gives 0 and fails the comparison.
    EXPECT_GE(thick.section(u"pt"_s, 0, 0).toDouble(), 2.0) << thick.toStdString();
    EXPECT_TRUE(sheet.property(value - 1, amount - 1, u"fo:border-right"_s).contains(u"dotted"_s));
    EXPECT_EQ(sheet.property(sum - 1, headline - 1, u"fo:background-color"_s), u"#c0c0c0"_s);
    EXPECT_NE(sheet.property(value - 1, headline - 1, u"fo:background-color"_s), u"#c0c0c0"_s);
}

// The same grid is exported twice, first not visible and then visible. Only the second run may
// report progress, with one start entry and one closing entry in this order.
TEST_F(HalvoniExportTest, ShownGridShowsTheExportsProgress)
{
    TestSupport::ProgressLog progress;
    QStringList &log = progress.log;
    addRow(ptValue, u"Gehälter"_s);
    TWorkbook hiddenGrid;
    FillHalvoniWorksheet(grid, hiddenGrid.AddSheet(u"Halvonistat"_s)); // not shown: none
    EXPECT_TRUE(log.isEmpty());
    grid.Visible = true;
    TWorkbook shown;
    FillHalvoniWorksheet(grid, shown.AddSheet(u"Halvonistat"_s));
    EXPECT_EQ(log, (QStringList{u"Exportiere nach Excel ... 3"_s, u"Ende"_s}));
}

namespace {

// The cells of a BIFF2 file as its records give them: kind, text or number, border bits.
struct NativeCell
{
    quint16 record = 0; // 0x0003 number, 0x0004 label
    QString text;
    double number = 0;
    quint8 borders = 0; // the third attribute byte's border bits
};

// Walks through the file record by record: two bytes of number, two bytes of length, then the
// body. A cell's body holds the row at offset 0, the column at 2, three attribute bytes from 4,
// and from 7 on either eight bytes of number or a length byte with the text after it. The result
// is keyed by row and then column. lastCol may be null if the caller does not need it.
std::map<std::pair<int, int>, NativeCell> readNativeCells(const QString &file, int *lastCol)
{
    std::map<std::pair<int, int>, NativeCell> cells;
    const QByteArray data = TestSupport::ReadFile(file);
    // Joins two bytes with the low one first, so the bytes 04 00 give 0x0004. The casts through
    // quint8 keep bytes from 0x80 on from turning negative.
    const auto u16 = [&](qsizetype at) {
        return quint16(quint8(data[at]) | (quint8(data[at + 1]) << 8));
    };
    qsizetype at = 0;
    bool ended = false;
    while (at + 4 <= data.size()) {
        const quint16 number = u16(at);
        const quint16 length = u16(at + 2);
        const qsizetype body = at + 4;
        EXPECT_LE(body + length, data.size()) << "record past the end";
        // The expectation alone would let the loop go on. Leaving here keeps the reads below from
        // running past the end of the data.
        if (body + length > data.size())
            break;
        if (number == 0x0000 && lastCol)
            *lastCol = u16(body + 6);
        if (number == 0x0003 || number == 0x0004) {
            NativeCell cell;
            cell.record = number;
            // The mask keeps bits 3 to 6 and drops the rest of the byte, so a test can compare the
            // border bits exactly whatever the other bits are.
            cell.borders = quint8(data[body + 6]) & 0x78;
            if (number == 0x0003) {
                // Starts with the last byte and shifts it up, so the first byte in the file ends
                // up lowest. The number comes out right whatever the byte order of the machine.
                quint64 bits = 0;
                for (int i = 7; i >= 0; --i)
                    bits = (bits << 8) | quint8(data[body + 7 + i]);
                cell.number = std::bit_cast<double>(bits);
            } else {
                cell.text = QString::fromLatin1(data.mid(body + 8, quint8(data[body + 7])));
            }
            // A second record for the same cell would replace the first, so the size of the map
            // counts distinct cells.
            cells[{u16(body), u16(body + 2)}] = cell;
        }
        // Set anew for each record, so after the loop it tells whether the last record was the end
        // record. One in the middle of the file does not count.
        ended = number == 0x000A;
        at = body + length;
    }
    EXPECT_TRUE(ended) << "no EOF record at the end";
    EXPECT_EQ(at, data.size());
    return cells;
}

} // namespace

// Checks the file's records directly, without another program in between. Each record is compared
// with what HalvoniExportCell gives for the same grid cell, and some cells are checked against
// fixed values as well, so a mistake shared by both paths would still show.
TEST_F(HalvoniExportTest, NativeFileKeepsGridIndicesAndTypesEveryCell)
{
    const int value = addRow(ptValue, u"=A1+1"_s);
    const int sum = addRow(ptSum, u"Summe"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent, value, u"12,50 %"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, value, u"1.234,50"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), dateInfo, value, u"01.02.2003"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), numberInfo, value,
                  u"=SUMME(A1:A3)"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, sum, u" "_s);
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 9);
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), amount, value, 3);
    const QString file = TestSupport::FreshDir(u"xls"_s) + u"/Halvonistat.xls"_s;
    HalvoniExportToNativeXls(grid, file);

    int lastCol = -1;
    const auto cells = readNativeCells(file, &lastCol);
    EXPECT_EQ(lastCol, 100);
    // one record per grid cell, at the grid's own indices
    EXPECT_EQ(int(cells.size()), (grid.RowCount() - 1) * (grid.ColCount() - 1));
    for (const auto &[at, cell] : cells) {
        EXPECT_GE(at.first, 1);
        EXPECT_GE(at.second, 1);
        // The map's key is row and then column, while HalvoniExportCell takes the column first,
        // hence the swapped order.
        const TRecExport expected = HalvoniExportCell(grid, at.second, at.first);
        // Dates fall into the other branch: this file holds them as text records, just like
        // captions.
        if (expected.Kind == TRecExport::rkNumber) {
            EXPECT_EQ(cell.record, 0x0003);
            EXPECT_DOUBLE_EQ(cell.number, expected.Number);
        } else {
            EXPECT_EQ(cell.record, 0x0004) << at.first << "," << at.second;
        }
    }
    // A missing cell makes at() throw, so the test fails there instead of comparing with an empty
    // default cell.
    const auto at = [&](int c, int r) { return cells.at({r, c}); };
    EXPECT_EQ(at(amount, 1).text, grid.GetColObject(amount)->GetCaptionText());
    EXPECT_DOUBLE_EQ(at(percent, value).number, 0.125);
    EXPECT_DOUBLE_EQ(at(amount, value).number, 1234.5);
    EXPECT_EQ(at(dateInfo, value).record, 0x0004);
    EXPECT_EQ(at(dateInfo, value).text, u"01.02.2003"_s);
    EXPECT_EQ(at(headline, value).text, u"=A1+1"_s);
    EXPECT_EQ(at(numberInfo, value).text, u"=SUMME(A1:A3)"_s);
    EXPECT_EQ(at(amount, sum).text, u" "_s);
    // top 0x20, right 0x10 of the framed cell; its upper neighbour gets no bottom of its own
    EXPECT_EQ(at(amount, value).borders, 0x20 | 0x10);
    EXPECT_EQ(at(headline, value).borders, 0);
}

// Here the grid's indices are also the file's indices, unlike in the workbook file. Row 0 and
// column 0 stay empty, and the captions stand in row 1.
TEST_F(HalvoniExportTest, NativeFileReadBackByLibreOffice)
{
    const int value = addRow(ptValue, u"=A1+1"_s);
    const int sum = addRow(ptSum, u"Summe"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent, value, u"12,50 %"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, value, u"1.234,50"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), dateInfo, value, u"01.02.2003"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, sum, u" "_s);
    const QString file = TestSupport::FreshDir(u"xls"_s) + u"/Halvonistat.xls"_s;
    HalvoniExportToNativeXls(grid, file);

    const FodsSheet sheet = readWithLibreOffice(file);
    // Without the shift by one, the sum line is read at index sum, so there must be more than sum
    // rows.
    ASSERT_GT(sheet.rows.size(), sum);
    // the file's first row and column stay empty: grid indices are file indices
    for (int c = 0; c < grid.ColCount(); ++c)
        EXPECT_TRUE(sheet.cell(0, c).type.isEmpty()) << c;
    for (int r = 0; r < grid.RowCount(); ++r)
        EXPECT_TRUE(sheet.cell(r, 0).type.isEmpty()) << r;
    for (int c = 1; c < grid.ColCount(); ++c)
        EXPECT_EQ(sheet.cell(1, c).text, grid.GetColObject(c)->GetCaptionText()) << c;
    const auto cell = [&](int c, int r) { return sheet.cell(r, c); };
    // The value is the same fraction as in the workbook file, but it comes back as a plain number
    // and not as a percentage.
    EXPECT_EQ(cell(percent, value).type, u"float"_s);
    EXPECT_EQ(cell(percent, value).value, u"0.125"_s);
    EXPECT_EQ(cell(amount, value).value, u"1234.5"_s);
    EXPECT_EQ(cell(dateInfo, value).type, u"string"_s);
    EXPECT_EQ(cell(dateInfo, value).text, u"01.02.2003"_s);
    EXPECT_EQ(cell(headline, value).type, u"string"_s);
    EXPECT_EQ(cell(headline, value).text, u"=A1+1"_s);
    EXPECT_EQ(cell(amount, sum).type, u"string"_s);
    EXPECT_EQ(cell(amount, sum).text, u" "_s);
    // LibreOffice does not show the cell attributes' borders of this old format; the border
    // bits are read from the records in NativeFileKeepsGridIndicesAndTypesEveryCell.
}

TEST_F(HalvoniExportTest, NativeFileFailureKeepsTheOldFile)
{
    addRow(ptValue, u"Gehälter"_s);
    EXPECT_THROW(HalvoniExportToNativeXls(grid, TestSupport::FreshDir(u"gone"_s) +
                                                    u"/missing/Halvonistat.xls"_s),
                 EInOutError);
    // a grid beyond the format is refused before anything is written
    const QString file = TestSupport::FreshDir(u"wide"_s) + u"/Halvonistat.xls"_s;
    TestSupport::WriteFile(file, "old");
    // The old format has room for 256 columns, so 300 cannot be stored and the export must refuse
    // the grid.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 300);
    EXPECT_THROW(HalvoniExportToNativeXls(grid, file), EInOutError);
    EXPECT_EQ(TestSupport::ReadFile(file), QByteArray("old"));
    // The old file must be the only entry in the folder. Hidden files are listed too, so a
    // temporary file left behind would be noticed.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"Halvonistat.xls"_s});
}

TEST_F(HalvoniExportTest, SpreadsheetCommandChoosesWorkbookOrNativeFile)
{
    addRow(ptValue, u"Gehälter"_s);
    const QString dir = TestSupport::FreshDir(u"route"_s);
    const QString xls = dir + u"/Halvonistat.xls"_s;
    const QStringList plain{u"halvoni"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    const QStringList noExcel = plain + QStringList{u"NOEXCEL"_s};
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool available;
        bool expectNative;
        bool expectMessage;
    } cases[] = {
        {"workbook", plain, true, false, false},
        {"NOEXCEL", noExcel, true, true, false},
        {"no spreadsheet program", plain, false, true, true},
        {"noexcel in lower case is no switch", plain + QStringList{u"noexcel"_s}, true, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs a host of its own, so the messages compared at the end come from this
        // case alone.
        const std::shared_ptr<THalvoniTestHost> host = THalvoniTestHost::Install(grid);
        // the native file's name is the host's to ask
        std::vector<TFileDialogRequest> asked;
        host->SaveFileName = [&](const TFileDialogRequest &request) {
            asked.push_back(request);
            return xls;
        };
        TestSupport::Responder().Reset();
        // The cases share the folder. A native file left by an earlier case would satisfy the
        // check for existence even if nothing had been written this time.
        QFile::remove(xls);
        QStringList opened;
        THalvoniSpreadsheetExport how;
        how.Arguments = c.arguments;
        how.SpreadsheetAvailable = c.available;
        how.ProgramDir = dir;
        how.WorkbookFileName = dir + u"/temp.xlsx"_s;
        // Takes the place of opening the file in a program: it notes the name and reports success,
        // so no program is started.
        how.OpenFile = [&](const QString &f) {
            opened << f;
            return true;
        };
        const QString written = HalvoniExportToSpreadsheet(grid, how);
        // The command returns the path it wrote, and the same path must have been opened exactly
        // once.
        EXPECT_EQ(written, c.expectNative ? xls : how.WorkbookFileName);
        EXPECT_EQ(opened, QStringList{written});
        EXPECT_TRUE(QFileInfo::exists(written));
        // Fatal, because the access to the first request below needs the list to have an entry.
        ASSERT_EQ(asked.size(), c.expectNative ? 1u : 0u);
        if (c.expectNative) {
            const TFileDialogRequest &r = asked.front();
            EXPECT_EQ(r.fileName, u"Halvonistat"_s);
            EXPECT_EQ(r.filter, u"Microsoft Excel Datei|*.xls"_s);
            EXPECT_EQ(r.defaultExt, u"xls"_s);
            EXPECT_EQ(r.initialDir, dir);
        }
        // the library opens no dialog of its own
        EXPECT_TRUE(TestSupport::Responder().fileRequests.isEmpty());
        // the message goes to the grid's host, which shows it
        std::vector<THalvoniTestHost::TMessage> expected;
        if (c.expectMessage)
            expected.push_back({u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob "
                                u"Excel korrekt installiert ist."_s,
                                mtError});
        EXPECT_EQ(host->Messages, expected);
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
    // the save dialog cancelled, or no host to ask: nothing written, nothing opened
    for (const bool withHost : {true, false}) {
        // Both ways must end the same: an empty result, no file and nothing opened. NOEXCEL is set
        // so that the command takes the path that asks for a file name.
        SCOPED_TRACE(withHost ? "cancelled" : "no host");
        if (withHost)
            THalvoniTestHost::Install(grid)->SaveFileName = [](const TFileDialogRequest &) {
                return QString();
            };
        else
            grid.SetHost(nullptr);
        TestSupport::Responder().Reset();
        // An answer is kept ready for a dialog the library might open itself. If it did, it would
        // get a valid name, and the request or the written file would give it away. The answer has
        // to be set after Reset.
        TestSupport::Responder().fileAnswers = {xls};
        QFile::remove(xls);
        THalvoniSpreadsheetExport how;
        how.Arguments = noExcel;
        bool opened = false;
        // The assignment is also the return value, so the call is noted and reported as successful
        // at once.
        how.OpenFile = [&](const QString &) { return opened = true; };
        EXPECT_TRUE(HalvoniExportToSpreadsheet(grid, how).isEmpty());
        EXPECT_FALSE(opened);
        EXPECT_FALSE(QFileInfo::exists(xls));
        EXPECT_TRUE(TestSupport::Responder().fileRequests.isEmpty());
    }
}
