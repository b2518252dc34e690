// The in-memory workbook: typed cells, formats laid over each other the way a
// spreadsheet program applies them, widths, merges, sheet names, the file written whole
// and the translation of localised number formats.
#include "platform/Workbook.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QProcess>

#include <map>
#include <random>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TCellFormat bold()
{
    TCellFormat f;
    f.Bold = true;
    return f;
}

TCellFormat numberFormat(const QString &code)
{
    TCellFormat f;
    f.NumberFormat = code;
    return f;
}

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One part of a written workbook file, as unzip gives it.
QByteArray filePart(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    EXPECT_TRUE(unzip.waitForFinished(60000)) << "unzip did not finish";
    return unzip.readAllStandardOutput();
}

} // namespace

TEST(WorkbookTest, CellsKeepTheirKindAndValue)
{
    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Liste"_s);
    sheet.SetText(0, 0, u"0815"_s);
    sheet.SetText(0, 1, u"=A1"_s);
    sheet.SetNumber(1, 0, 0.1 + 0.2);
    sheet.SetFormula(2, 0, u"=SUM(A2:A2)"_s, 0.3);
    sheet.SetDate(3, 0, 45366.5, u"dd.mm.yyyy hh:mm"_s);

    EXPECT_EQ(sheet.Value(0, 0).Kind, TCellKind::Text);
    EXPECT_EQ(sheet.Value(0, 0).Text, u"0815"_s);
    EXPECT_EQ(sheet.Value(0, 1).Kind, TCellKind::Text);
    EXPECT_EQ(sheet.Value(1, 0).Kind, TCellKind::Number);
    EXPECT_EQ(sheet.Value(1, 0).Number, 0.1 + 0.2); // every bit of the double
    EXPECT_EQ(sheet.Value(2, 0).Kind, TCellKind::Formula);
    EXPECT_EQ(sheet.Value(2, 0).Text, u"=SUM(A2:A2)"_s);
    EXPECT_EQ(sheet.Value(3, 0).Number, 45366.5);
    EXPECT_EQ(sheet.EffectiveFormat(3, 0).NumberFormat, u"dd.mm.yyyy hh:mm"_s);
    EXPECT_EQ(sheet.Value(9, 9).Kind, TCellKind::Empty);
    EXPECT_EQ(sheet.UsedRows(), 4);
    EXPECT_EQ(sheet.UsedColumns(), 2);

    // a value replaced keeps the cell's format; clearing keeps it too
    sheet.FormatRange(0, 0, 0, 0, bold());
    sheet.SetNumber(0, 0, 815);
    sheet.ClearValue(0, 0);
    EXPECT_EQ(sheet.Value(0, 0).Kind, TCellKind::Empty);
    EXPECT_EQ(sheet.EffectiveFormat(0, 0).Bold, true);
}

TEST(WorkbookTest, FormatsLayOverEachOtherLikeRangesInASpreadsheet)
{
    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Liste"_s);
    sheet.SetNumber(0, 0, 1);
    sheet.SetNumber(1, 0, 2);
    sheet.FormatRange(0, 0, 0, 1, bold());
    TCellFormat red;
    red.FontColor = 0xFF0000;
    sheet.FormatRange(0, 1, 1, 1, red);
    // the whole column: cells formatted before keep bold, cells written later get it too
    sheet.FormatColumns(0, 0, numberFormat(u"#,##0.00"_s));
    sheet.SetNumber(5, 0, 3);
    // a later cell format wins over the column's
    sheet.FormatRange(1, 0, 1, 0, numberFormat(u"0"_s));

    const TCellFormat a1 = sheet.EffectiveFormat(0, 0);
    EXPECT_EQ(a1.Bold, true);
    EXPECT_EQ(a1.NumberFormat, u"#,##0.00"_s);
    EXPECT_FALSE(a1.FontColor);
    EXPECT_EQ(sheet.EffectiveFormat(1, 0).NumberFormat, u"0"_s);
    EXPECT_FALSE(sheet.EffectiveFormat(1, 0).Bold);
    EXPECT_EQ(sheet.EffectiveFormat(5, 0).NumberFormat, u"#,##0.00"_s);
    const TCellFormat b1 = sheet.EffectiveFormat(0, 1);
    EXPECT_EQ(b1.Bold, true);
    EXPECT_EQ(b1.FontColor, 0xFF0000u);
    EXPECT_FALSE(b1.NumberFormat);
    EXPECT_EQ(sheet.EffectiveFormat(1, 1).FontColor, 0xFF0000u);
    EXPECT_FALSE(sheet.EffectiveFormat(1, 1).Bold);

    // equal formats are kept once
    EXPECT_EQ(book.InternFormat(bold()), book.InternFormat(bold()));
    EXPECT_EQ(book.InternFormat(TCellFormat()), -1);
}

TEST(WorkbookTest, WidthsFitTheShownTextsAndLeaveMergedCellsOut)
{
    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Liste"_s);
    sheet.SetText(0, 0, u"Ein sehr langer Titel über die ganze Breite"_s);
    sheet.Merge(0, 0, 0, 2);
    sheet.SetText(2, 0, u"kurz"_s);
    sheet.SetText(3, 0, u"zwei\nZeilen"_s);
    sheet.SetNumber(2, 1, 1234567.5);
    sheet.FormatColumns(1, 1, numberFormat(u"#,##0.00"_s));
    sheet.AutoFitColumn(0);
    sheet.AutoFitColumn(1);
    sheet.AutoFitColumn(5);

    // "Zeilen" is the longest line outside the title; "1,234,567.50" has 12 characters
    EXPECT_GE(sheet.ColumnWidth(0), 6);
    EXPECT_LT(sheet.ColumnWidth(0), 10);
    EXPECT_GE(sheet.ColumnWidth(1), 12);
    EXPECT_LT(sheet.ColumnWidth(1), 16);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(5), 8.43); // nothing there: the default

    sheet.SetColumnWidth(3, 1000);
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(3), 255);
    sheet.SetColumnHidden(4, true);
    EXPECT_TRUE(sheet.ColumnHidden(4));
    EXPECT_FALSE(sheet.ColumnHidden(3));

    // an overlapping merge replaces the one before
    sheet.Merge(0, 2, 1, 3);
    ASSERT_EQ(sheet.Merges().size(), 1);
    EXPECT_EQ(sheet.Merges().first(), (TWorksheet::TRange{0, 2, 1, 3}));
}

// The width of a number column counts the characters its format shows: without building
// the text where that is exact, through the text where rounding may add a digit or a sign.
TEST(WorkbookTest, NumberWidthsCountTheFormattedCharacters)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        QString format;
        int decimals;
        bool grouping;
        int literals;
    };
    const Case formats[] = {{u"#,##0.00"_s, 2, true, 0},
                            {u"0.000"_s, 3, false, 0},
                            {u"0"_s, 0, false, 0},
                            {u"#,##0"_s, 0, true, 0},
                            {u"#,##0.00 \"€\""_s, 2, true, 1}};
    const double values[] = {0,       0.004,    0.005,    0.999,       -0.001,
                             -0.5,    1,        -1,       9.994,       9.996,
                             99.5,    -99.995,  999.9999, 1000,        1234.5678,
                             -123456, 999999.5, 1000000,  12345678.91, 999999999999.999,
                             1e14,    -9.99e14, 1e15,     1e300,       123.125};
    for (const Case &f : formats) {
        TWorkbook book;
        TWorksheet &sheet = book.AddSheet(u"Zahlen"_s);
        int col = 0;
        for (double v : values) {
            sheet.SetNumber(0, col, v);
            sheet.FormatColumns(col, col, numberFormat(f.format));
            sheet.AutoFitColumn(col);
            const QString shown = f.grouping ? english.toString(v, 'f', f.decimals)
                                             : QString::number(v, 'f', f.decimals);
            EXPECT_DOUBLE_EQ(sheet.ColumnWidth(col),
                             std::min(255.0, shown.size() + f.literals + 1.5))
                << f.format.toStdString() << " " << shown.toStdString();
            ++col;
        }
    }
}

TEST(WorkbookTest, RefusesCellsAndNamesTheFileCannotHold)
{
    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Liste"_s);
    EXPECT_THROW(sheet.SetNumber(-1, 0, 1), EInvalidArgument);
    EXPECT_THROW(sheet.SetNumber(WorkbookMaxRows, 0, 1), EInvalidArgument);
    EXPECT_THROW(sheet.SetText(0, WorkbookMaxColumns, u"x"_s), EInvalidArgument);
    EXPECT_NO_THROW(sheet.SetNumber(WorkbookMaxRows - 1, WorkbookMaxColumns - 1, 1));

    sheet.SetText(0, 0, QString(WorkbookMaxTextLength + 10, u'x'));
    EXPECT_EQ(sheet.Value(0, 0).Text.size(), WorkbookMaxTextLength);

    const QString refused[] = {
        QString(), u"Ist:Plan"_s, u"a/b"_s,     u"a\\b"_s,  u"a?"_s,
        u"*"_s,    u"[x]"_s,      u"'Anfang"_s, u"Ende'"_s, QString(32, u'x'),
    };
    for (const QString &name : refused) {
        EXPECT_THROW(book.AddSheet(name), EInvalidArgument) << name.toStdString();
        EXPECT_THROW(book.RenameSheet(0, name), EInvalidArgument) << name.toStdString();
    }
    EXPECT_THROW(book.AddSheet(u"liste"_s), EInvalidArgument); // taken, whatever the case
    EXPECT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.Sheet(0).Name(), u"Liste"_s);
    book.RenameSheet(0, u"LISTE"_s); // its own name in another case is fine
    book.AddSheet(u"Mitte's Plan"_s, 0);
    EXPECT_EQ(book.IndexOfSheet(u"liste"_s), 1);
    EXPECT_EQ(book.IndexOfSheet(u"liste"_s, Qt::CaseSensitive), -1);
    EXPECT_THROW(book.Sheet(2), EListError);
}

TEST(WorkbookTest, SavingReplacesTheFileWholeOrLeavesItAlone)
{
    const QString dir = TestSupport::FreshDir(u"workbook-save"_s);
    const QString name = dir + u"/Liste.xlsx"_s;
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alter Inhalt");
    }
    TWorkbook book;
    book.AddSheet(u"Liste"_s).SetText(0, 0, u"Grüße"_s);
    book.SaveAs(name);
    const QByteArray written = readAll(name);
    EXPECT_TRUE(written.startsWith("PK")); // a zip container
    EXPECT_GT(written.size(), 1000);

    // a folder that is not there, and a folder in the file's place
    EXPECT_THROW(book.SaveAs(dir + u"/fehlt/Liste.xlsx"_s), EInOutError);
    EXPECT_THROW(book.SaveAs(dir), EInOutError);
    // a read-only folder: the old file stays as it was, no temporary file is left
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir).isWritable()) {
        EXPECT_THROW(book.SaveAs(name), EInOutError);
        EXPECT_EQ(readAll(name), written);
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{u"Liste.xlsx"_s});
}

TEST(WorkbookTest, LocalisedFormatsBecomeNeutral)
{
    const struct
    {
        QString localized;
        QChar decimal;
        QChar thousand;
        QString neutral;
    } numbers[] = {
        {u"#.##0,00"_s, u',', u'.', u"#,##0.00"_s},
        {u"#.##0"_s, u',', u'.', u"#,##0"_s},
        {u"#,##0.000"_s, u'.', u',', u"#,##0.000"_s},
        {u"# ##0,0"_s, u',', u' ', u"#,##0.0"_s},
        // quoted texts and escaped characters stay; a neutral separator that is none here
        // becomes a literal
        {u"0,00\" Stk.\""_s, u',', u'.', u"0.00\" Stk.\""_s},
        {u"########\\.#"_s, u',', u'.', u"########\\.#"_s},
        {u"0,00 m/s"_s, u',', u'\'', u"0.00 m/s"_s},
        {u"0.0"_s, u',', u'\'', u"0\\.0"_s},
    };
    for (const auto &c : numbers)
        EXPECT_EQ(NeutralNumberFormat(c.localized, c.decimal, c.thousand), c.neutral)
            << c.localized.toStdString();

    const struct
    {
        QString format;
        QChar dateSeparator;
        QString neutral;
    } dates[] = {
        {u"TT.MM.JJJJ"_s, u'.', u"dd.mm.yyyy"_s},
        {u"dd/mm/yyyy"_s, u'.', u"dd.mm.yyyy"_s},
        {u"dd/mm/yyyy"_s, u'-', u"dd-mm-yyyy"_s},
        {u"mm/dd/yyyy"_s, u'/', u"mm\\/dd\\/yyyy"_s},
        {u"dd.mm.yyyy hh:nn"_s, u'.', u"dd.mm.yyyy hh:mm"_s},
        {u"hh:nn:ss"_s, u'.', u"hh:mm:ss"_s},
        {u"d. 'Tag'"_s, u'.', u"d. \"Tag\""_s},
    };
    for (const auto &c : dates)
        EXPECT_EQ(NeutralDateFormat(c.format, c.dateSeparator, u':'), c.neutral)
            << c.format.toStdString();
}

TEST(WorkbookTest, ChartSheetsDrawTheirRangesWithColoursLegendAndTitle)
{
    const QString file = TestSupport::FreshDir(u"workbook-chart"_s) + u"/Diagramm.xlsx"_s;
    TWorkbook book;
    TWorksheet &data = book.AddSheet(u"Werte 2026"_s); // a name that needs quoting
    for (int r = 0; r < 3; ++r) {
        data.SetText(r, 0, u"Punkt %1"_s.arg(r + 1));
        data.SetNumber(r, 1, 10.5 * (r + 1));
    }
    TChartSheet &columns = book.AddChartSheet(u"Säulen"_s);
    columns.Chart.Kind = TChartKind::Column;
    columns.Chart.Title = u"=SUMME(A1:A3)"_s; // a text, not a reference
    columns.Chart.Legend = false;
    columns.Chart.CategoryLabelsLow = true;
    TChartSeries series;
    series.Name = u"=B1"_s;
    series.Categories = {u"Werte 2026"_s, 0, 0, 2, 0};
    series.Values = {u"Werte 2026"_s, 0, 1, 2, 1};
    series.PointColors = {0x0000FF, 0xC0C0C0};
    columns.Chart.Series << series;
    TChartSheet &pie = book.AddChartSheet(u"Torte"_s);
    pie.Chart.Kind = TChartKind::Pie;
    series.Name.clear();
    series.PointColors.clear();
    pie.Chart.Series << series;

    // chart sheets and worksheets share one set of names
    EXPECT_THROW(book.AddSheet(u"säulen"_s), EInvalidArgument);
    EXPECT_THROW(book.AddChartSheet(u"WERTE 2026"_s), EInvalidArgument);
    EXPECT_THROW(book.AddChartSheet(u"a/b"_s), EInvalidArgument);
    EXPECT_THROW(book.ChartSheet(2), EListError);
    EXPECT_EQ(book.ChartSheetCount(), 2);

    book.SaveAs(file);
    const QByteArray workbook = filePart(file, u"xl/workbook.xml"_s);
    const qsizetype dataAt = workbook.indexOf("name=\"Werte 2026\"");
    const qsizetype columnsAt = workbook.indexOf("name=\"S\xc3\xa4ulen\"");
    const qsizetype pieAt = workbook.indexOf("name=\"Torte\"");
    EXPECT_TRUE(dataAt >= 0 && columnsAt > dataAt && pieAt > columnsAt) << workbook.constData();
    EXPECT_TRUE(workbook.contains("activeTab=\"2\"")) << workbook.constData();

    const QByteArray chart1 = filePart(file, u"xl/charts/chart1.xml"_s);
    EXPECT_TRUE(chart1.contains("<c:barChart>")) << chart1.constData();
    EXPECT_TRUE(chart1.contains("<c:barDir val=\"col\"/>"));
    EXPECT_TRUE(chart1.contains("<c:f>'Werte 2026'!$B$1:$B$3</c:f>")) << chart1.constData();
    EXPECT_TRUE(chart1.contains("<c:f>'Werte 2026'!$A$1:$A$3</c:f>"));
    // the cached values come from the sheet, so a reader that does not calculate shows them
    EXPECT_TRUE(chart1.contains("<c:v>31.5</c:v>")) << chart1.constData();
    EXPECT_TRUE(chart1.contains("<a:t>=SUMME(A1:A3)</a:t>")) << chart1.constData();
    EXPECT_FALSE(chart1.contains("<c:f>SUMME")) << chart1.constData();
    EXPECT_TRUE(chart1.contains("<c:v>=B1</c:v>")) << chart1.constData();
    EXPECT_FALSE(chart1.contains("<c:legend>"));
    EXPECT_TRUE(chart1.contains(
        "<c:dPt><c:idx val=\"0\"/><c:spPr><a:solidFill><a:srgbClr val=\"0000FF\"/>"))
        << chart1.constData();
    EXPECT_TRUE(chart1.contains(
        "<c:dPt><c:idx val=\"1\"/><c:spPr><a:solidFill><a:srgbClr val=\"C0C0C0\"/>"));
    EXPECT_TRUE(chart1.contains("<c:tickLblPos val=\"low\"/>")) << chart1.constData();

    const QByteArray chart2 = filePart(file, u"xl/charts/chart2.xml"_s);
    EXPECT_TRUE(chart2.contains("<c:pieChart>")) << chart2.constData();
    EXPECT_TRUE(chart2.contains("<c:legend>"));
    EXPECT_TRUE(chart2.contains("<c:autoTitleDeleted val=\"1\"/>")) << chart2.constData();
    EXPECT_FALSE(chart2.contains("<c:title>"));
}

TEST(WorkbookTest, AChartOverAMissingSheetIsRefusedAndLeavesTheFileAlone)
{
    const QString file = TestSupport::FreshDir(u"workbook-chart-missing"_s) + u"/D.xlsx"_s;
    TWorkbook book;
    book.AddSheet(u"Daten"_s).SetNumber(0, 0, 1);
    TChartSeries series;
    series.Categories = {u"Daten"_s, 0, 0, 0, 0};
    series.Values = {u"Fehlt"_s, 0, 0, 0, 0};
    book.AddChartSheet(u"Diagramm"_s).Chart.Series << series;
    EXPECT_THROW(book.SaveAs(file), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

// Title rows and columns end up in the one defined name the file format has for them.
TEST(WorkbookTest, PrintTitleRowsAndColumnsShareOneDefinedName)
{
    const QString dir = TestSupport::FreshDir(u"workbook-titles"_s);
    TWorkbook book;
    TWorksheet &both = book.AddSheet(u"Bilanz 2026"_s); // a name that needs quoting
    both.SetText(0, 0, u"Konto"_s);
    both.SetPrintTitleRows(1, 0);
    both.SetPrintTitleColumns(2, 0);
    EXPECT_EQ(both.PrintTitleColumns(), (std::pair<int, int>(0, 2)));
    TWorksheet &columnsOnly = book.AddSheet(u"Spalten"_s);
    columnsOnly.SetPrintTitleColumns(27, 27);
    TWorksheet &removed = book.AddSheet(u"Ohne"_s);
    removed.SetPrintTitleColumns(0, 1);
    removed.SetPrintTitleColumns(-1, 0);
    EXPECT_EQ(removed.PrintTitleColumns(), std::nullopt);
    EXPECT_THROW(removed.SetPrintTitleColumns(0, WorkbookMaxColumns), EInvalidArgument);
    EXPECT_EQ(removed.PrintTitleColumns(), std::nullopt);

    const QString file = dir + u"/Titel.xlsx"_s;
    book.SaveAs(file);
    const QByteArray workbook = filePart(file, u"xl/workbook.xml"_s);
    EXPECT_TRUE(workbook.contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                  "'Bilanz 2026'!$A:$C,'Bilanz 2026'!$1:$2</definedName>"))
        << workbook.constData();
    EXPECT_TRUE(workbook.contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">"
                                  "Spalten!$AB:$AB</definedName>"))
        << workbook.constData();
    EXPECT_FALSE(workbook.contains("localSheetId=\"2\"")) << workbook.constData();
}

namespace {

// The parts of a written workbook file by name, the document properties (which hold the
// time of writing) left out.
std::map<QString, QByteArray> fileParts(const QString &file)
{
    QProcess list;
    list.start(u"unzip"_s, {u"-Z1"_s, file});
    EXPECT_TRUE(list.waitForFinished(60000));
    std::map<QString, QByteArray> parts;
    for (const QByteArray &name : list.readAllStandardOutput().split('\n')) {
        const QString part = QString::fromUtf8(name.trimmed());
        if (!part.isEmpty() && part != u"docProps/core.xml"_s)
            parts[part] = filePart(file, part);
    }
    return parts;
}

// A sheet of every kind of cell, format, merge and hidden row, with the corners the file's
// row spans, style numbers and dimensions depend on.
void fillVariedSheets(TWorkbook &book, unsigned seed)
{
    TWorksheet &a = book.AddSheet(u"Werte"_s);
    a.SetNumber(0, 0, 0.1 + 0.2);
    a.SetNumber(0, 1, 1e20);
    a.SetNumber(0, 2, -0.0);
    a.SetNumber(0, 3, 1e-7);
    a.SetNumber(0, 4, 123456789012345678.0);
    a.SetNumber(0, 5, 1.0 / 3);
    a.SetText(1, 0, u"Konto <&> \"x\""_s);
    a.SetText(1, 1,
              u"A\x01"
              u"B\tC"_s);
    a.SetText(1, 2, u"Konto <&> \"x\""_s); // shared
    a.SetText(1, 3, QString());            // empty: nothing
    a.SetText(1, 4, QString());
    a.FormatRange(1, 4, 1, 4, bold()); // empty with a format: a blank
    a.SetFormula(2, 0, u"=SUM(A1:B1)&\"<\""_s, 0.3);
    a.SetFormula(2, 1, u"A1+1"_s);
    a.SetFormula(2, 2, u""_s, 2);
    a.FormatColumns(6, 7, numberFormat(u"#,##0.00"_s));
    a.SetNumber(3, 6, 1234.5); // takes the column's format
    a.SetText(3, 7, u"in der Spalte"_s);
    a.SetColumnWidth(8, 20);
    a.SetColumnHidden(9, true);
    a.Merge(4, 0, 5, 3); // over two rows, with a value and a format
    a.SetText(4, 0, u"Titel"_s);
    a.FormatRange(4, 0, 4, 0, bold());
    a.Merge(6, 0, 6, 1); // without a value or a format
    a.Merge(6, 3, 8, 4); // beside it, formatted but empty
    a.FormatRange(6, 3, 6, 3, numberFormat(u"0%"_s));
    a.SetNumber(7, 3, 5); // hidden under the merge
    a.SetRowHidden(5, true);
    a.SetRowHidden(12, true); // no cells, in a block with cells
    a.SetNumber(15, 20, 1);   // widens the first block's spans
    a.SetNumber(16, 2, 2);    // the second block
    a.SetRowHidden(40, true); // beyond the cells
    a.Merge(44, 5, 45, 6);    // beyond the cells, formatted
    a.FormatRange(44, 5, 44, 5, bold());
    a.SetPrintTitleRows(0, 0);

    // random cells over a block of rows: kinds, formats and merges in any order
    TWorksheet &b = book.AddSheet(u"Zufall"_s);
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int i = 0; i < 400; ++i) {
        const int r = 2 + pick(60);
        const int c = 2 + pick(14);
        switch (pick(6)) {
        case 0:
            b.SetNumber(r, c, (pick(2000000) - 1000000) / 100.0);
            break;
        case 1:
            b.SetText(r, c, u"Text %1"_s.arg(pick(30)));
            break;
        case 2:
            b.SetFormula(r, c, u"=C%1*2"_s.arg(r), pick(100));
            break;
        case 3: {
            TCellFormat f;
            f.Italic = pick(2) == 0;
            f.BorderTop = TBorderLine(pick(4));
            f.BackColor = pick(2) ? std::optional<quint32>(0xF0F0F0) : std::nullopt;
            b.FormatRange(r, c, r + pick(3), c + pick(3), f);
            break;
        }
        case 4:
            b.ClearValue(r, c);
            break;
        default:
            if (pick(4) == 0)
                b.Merge(r, c, r + pick(3), c + 1 + pick(3));
            else
                b.SetRowHidden(r, pick(2) == 0);
        }
    }
    b.FormatColumns(4, 4, bold());

    book.AddSheet(u"Leer"_s);
}

} // namespace

// The rows are streamed into the file; the file is the one the writer's own cell store
// gives, part for part and byte for byte.
TEST(WorkbookTest, StreamedRowsWriteTheFileTheWritersCellStoreWrites)
{
    const QString dir = TestSupport::FreshDir(u"workbook-streamed"_s);
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        TWorkbook book;
        fillVariedSheets(book, seed);
        book.SaveAs(dir + u"/gestreamt.xlsx"_s);
        book.SetWriteCellsThroughLibrary(true);
        book.SaveAs(dir + u"/bibliothek.xlsx"_s);
        const auto streamed = fileParts(dir + u"/gestreamt.xlsx"_s);
        const auto reference = fileParts(dir + u"/bibliothek.xlsx"_s);
        ASSERT_EQ(streamed.size(), reference.size()) << seed;
        for (const auto &[name, bytes] : reference) {
            ASSERT_TRUE(streamed.count(name)) << name.toStdString();
            EXPECT_EQ(streamed.at(name), bytes) << seed << " " << name.toStdString();
        }
        // the first sheet holds what it was given
        const QByteArray sheet = streamed.at(u"xl/worksheets/sheet1.xml"_s);
        EXPECT_TRUE(sheet.contains("<mergeCell ref=\"A5:D6\"/>")) << sheet.constData();
        EXPECT_TRUE(sheet.contains("<row r=\"13\" hidden=\"1\"/>")) << sheet.constData();
    }
}
