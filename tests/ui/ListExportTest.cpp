// Handing a list to the spreadsheet: the value each cell text becomes, the sheet's
// layout and formats, the file as LibreOffice reads it, and the clipboard text.
#include "ui/ListExport.h"

#include "TableRowSource.h"
#include "common/LibreOfficeReadBack.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"
#include "ui/uOOCalc.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A cell of a CSV file written by LibreOffice with every text cell quoted.
struct CsvCell
{
    // The content without the enclosing quotes, with doubled quotes reduced to one.
    QString text;
    // Tells a text from a number: the text 0815 arrives in quotes, a number does not.
    bool quoted = false;
    // Compares the quoting as well, so the text "12" and the number 12 count as different cells.
    bool operator==(const CsvCell &) const = default;
};
using CsvRow = QList<CsvCell>;

// GoogleTest uses this to print cells when a comparison fails; the quotes make a wrong cell type
// visible.
std::ostream &operator<<(std::ostream &os, const CsvCell &c)
{
    return os << (c.quoted ? "\"" : "") << c.text.toStdString() << (c.quoted ? "\"" : "");
}

CsvCell txt(const QString &s)
{
    return {s, true};
}
// Stands for whatever arrives unquoted, which includes dates and formula results, in the form
// LibreOffice displays them.
CsvCell num(const QString &s)
{
    return {s, false};
}
// An empty cell has no quotes either, so it differs from txt() of an empty text.
const CsvCell none;

// Walks the text once and carries the open cell, the open row and the quote state along.
// Separators and line ends count only outside quotes, so a cell may contain both. A row is added
// at its line feed, so the input has to end with one.
QList<CsvRow> parseCsv(const QString &text)
{
    QList<CsvRow> rows;
    CsvRow row;
    CsvCell cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            // Within quotes a doubled quote stands for one: "a""b" gives a"b. This must be tested
            // before the closing quote, or the cell would end too early.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell.text += c;
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                cell.text += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            cell.quoted = true;
        } else if (c == u';') {
            row << cell;
            // A fresh cell also clears the quoted flag, which would otherwise carry over to the
            // next cell.
            cell = CsvCell();
        } else if (c == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell = CsvCell();
        } else if (c != u'\r') {
            cell.text += c;
        }
    }
    return rows;
}

// Converts .xlsx files to CSV with LibreOffice in one run: German locale, formulas
// calculated on loading, cells as shown, texts in quotes.
std::map<QString, QList<CsvRow>> readWithLibreOffice(const QStringList &files)
{
    TestSupport::TLibreOfficeReadBack how;
    // Makes LibreOffice work out the sums itself instead of showing the values stored in the file.
    how.RecalcOnLoad = true;
    // Keyed by file name, so callers need not rely on the order in which the results come back.
    std::map<QString, QList<CsvRow>> result;
    for (const auto &[file, csv] : TestSupport::ReadBackWithLibreOffice(files, how))
        result[file] = parseCsv(QString::fromUtf8(csv));
    return result;
}

// Keeps a copy of each workbook handed to the desktop.
class KeptWorkbooks
{
public:
    // Replaces the global opener for the lifetime of this object. The lambda holds this, so the
    // object must stay at its address until the destructor puts the previous opener back.
    explicit KeptWorkbooks(const QString &dir) : m_dir(dir)
    {
        m_previous = SetSpreadsheetOpener([this](const QString &file) {
            // Numbered from 1 in the order of export. QFile::copy does not overwrite an existing
            // file, so the directory has to be fresh.
            const QString copy = m_dir + u"/liste%1.xlsx"_s.arg(files.size() + 1);
            EXPECT_TRUE(QFile::copy(file, copy));
            files << copy;
            return true;
        });
    }
    ~KeptWorkbooks() { SetSpreadsheetOpener(m_previous); }
    // The copies in order of export; tests use the position to find the sheet they want.
    QStringList files;

private:
    QString m_dir;
    TSpreadsheetOpener m_previous;
};

// Open items with one column of each kind, a hidden one, and a changed display order.
TTableRowSource openItems()
{
    TTableRowSource list;
    list.caption = u"Offene Posten"_s;
    list.columns = {
        {u"Beleg"_s, 80, Qt::AlignLeft, sctString},
        {u"Betrag"_s, 90, Qt::AlignRight, sctNumeric, 2},
        {u"Konto"_s, 70, Qt::AlignRight, sctMorvekKonto},
        {u"Datum"_s, 80, Qt::AlignHCenter, sctDateTime},
        {u"Menge"_s, 50, Qt::AlignRight, sctInteger},
        {u"Periode"_s, 60, Qt::AlignLeft, sctPeriod},
        {u"Intern"_s, 0, Qt::AlignLeft, sctString},
    };
    // Display position to column index: position 1 shows column 2 (Konto) and position 2 shows
    // column 1 (Betrag). The rows below are still given in column order, while the expected sheets
    // are in display order.
    list.order = {0, 2, 1, 3, 4, 5, 6};
    list.addRow({u"0815"_s, u"1.234,50"_s, u"4711.2"_s, u"15.03.2024"_s, u"12"_s, u"03.2024"_s,
                 u"geheim"_s});
    // "n/a" stands in a numeric column on purpose: it must stay a text and be left out of the sum.
    list.addRow(
        {u"+49 171"_s, u"n/a"_s, u"12345.1"_s, u"01.01.2024"_s, u"7"_s, u"12.2023"_s, u"x"_s});
    // "=A1" must arrive as a text and not as a formula, and the missing date as an empty cell.
    list.addRow({u"=A1"_s, u"0,10"_s, u"1.0"_s, QString(), u"0"_s, u"01.2024"_s, QString()});
    list.addRow(
        {u"Müller"_s, u"-2,25"_s, u"99999999.9"_s, u"29.02.2024"_s, u"-3"_s, u"02.2024"_s, u"y"_s});
    return list;
}

} // namespace

TEST(ListExportTest, CellTextsBecomeValuesOfTheirColumnsType)
{
    // A cell becomes a number only if nothing of the text is lost: leading zeros and a plus sign
    // keep it a text. The accounts drop their point, so 4711.2 becomes 47112 and 4711 becomes
    // 47110. 9007199254740993 is 2^53 + 1, which a double cannot hold, hence the neighbour ending
    // in 992. Dates are day numbers with the time as fraction, so noon adds 0.5; 31.02.2024 does
    // not exist and stays a text.
    const struct
    {
        QString text;
        TSortColType type;
        TSheetValue value;
    } cases[] = {
        {u"1.234,50"_s, sctNumeric, {TSheetValue::svNumber, 1234.5, {}, {}}},
        {u"  0,1 "_s, sctNumeric, {TSheetValue::svNumber, 0.1, {}, {}}},
        {u"n/a"_s, sctNumeric, {TSheetValue::svText, 0, u"n/a"_s, {}}},
        {u"   "_s, sctNumeric, {}},
        {u"12"_s, sctInteger, {TSheetValue::svNumber, 12, {}, {}}},
        {u"9007199254740993"_s, sctInteger, {TSheetValue::svNumber, 9007199254740992.0, {}, {}}},
        {u"zwölf"_s, sctInteger, {TSheetValue::svText, 0, u"zwölf"_s, {}}},
        {u"0815"_s, sctInteger, {TSheetValue::svText, 0, u"0815"_s, {}}},
        {u"+49"_s, sctInteger, {TSheetValue::svText, 0, u"+49"_s, {}}},
        {u"0"_s, sctInteger, {TSheetValue::svNumber, 0, {}, {}}},
        {u"-12"_s, sctInteger, {TSheetValue::svNumber, -12, {}, {}}},
        {u"0,50"_s, sctNumeric, {TSheetValue::svNumber, 0.5, {}, {}}},
        {u"007,5"_s, sctNumeric, {TSheetValue::svText, 0, u"007,5"_s, {}}},
        {u"4711.2"_s, sctMorvekKonto, {TSheetValue::svNumber, 47112, {}, {}}},
        {u"4711"_s, sctMorvekKonto, {TSheetValue::svNumber, 47110, {}, {}}},
        {u"47.11.2"_s, sctMorvekKonto, {TSheetValue::svText, 0, u"47.11.2"_s, {}}},
        {u"15.03.2024"_s, sctDateTime, {TSheetValue::svDate, 45366, {}, u"dd.mm.yyyy"_s}},
        {u"15.03.2024 12:00"_s,
         sctDateTime,
         {TSheetValue::svDate, 45366.5, {}, u"dd.mm.yyyy hh:mm"_s}},
        {u"31.02.2024"_s, sctDateTime, {TSheetValue::svText, 0, u"31.02.2024"_s, {}}},
        {u"03.2024"_s, sctPeriod, {TSheetValue::svText, 0, u"03.2024"_s, {}}},
        {u"0815"_s, sctStringForced, {TSheetValue::svText, 0, u"0815"_s, {}}},
        {u"0815"_s, sctString, {TSheetValue::svText, 0, u"0815"_s, {}}},
        {u"=A1"_s, sctString, {TSheetValue::svText, 0, u"=A1"_s, {}}},
        {u"+49 171 1234567"_s, sctTelephone, {TSheetValue::svText, 0, u"+49 171 1234567"_s, {}}},
        {u"erste\r\nzweite  "_s, sctString, {TSheetValue::svText, 0, u"erste\nzweite"_s, {}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SheetValue(c.text, c.type), c.value) << c.text.toStdString();
}

TEST(ListExportTest, SheetHasTitleHeaderFormatsAndSums)
{
    TTableRowSource list = openItems();
    // The row is the list's own, counted from 0. With title, blank row and header above, list row
    // 1 is sheet row 4.
    list.colors = [](int row, QColor &background, QColor &text) {
        background = row == 1 ? QColor(0xF8, 0xF8, 0xE0) : QColor(Qt::white);
        text = row == 1 ? QColor(Qt::red) : QColor(Qt::black);
        return true;
    };
    list.font = QFont(u"DejaVu Sans"_s, 9, QFont::Normal, true);
    TListExporter exporter(list);
    exporter.Options.Landscape = true;
    THojaCalc calc(thcExcel, false);
    exporter.FillSheet(calc, false, true, u"Liste"_s);
    const TWorksheet &s = *calc.ActiveSheet();

    EXPECT_EQ(s.Name(), u"Liste"_s);
    EXPECT_EQ(s.Value(0, 0).Text, u"Offene Posten"_s);
    // The range is first row, first column, last row, last column; it spans all seven columns, the
    // hidden one included.
    EXPECT_EQ(s.Merges(), (QList<TWorksheet::TRange>{{0, 0, 0, 6}}));
    EXPECT_EQ(s.EffectiveFormat(0, 0).HorzAlign, THorzAlign::Center);
    // Rows 0 to 2 are the title, the blank row and the header.
    EXPECT_EQ(s.PrintTitleRows(), std::make_pair(0, 2));
    EXPECT_EQ(s.Landscape(), true);

    // the header: display order, bold, silver, framed as one row
    EXPECT_EQ(s.Value(2, 1).Text, u"Konto"_s);
    const TCellFormat first = s.EffectiveFormat(2, 0);
    const TCellFormat last = s.EffectiveFormat(2, 6);
    EXPECT_EQ(first.Bold, true);
    EXPECT_EQ(first.BackColor, 0xC0C0C0u);
    EXPECT_EQ(first.BorderLeft, TBorderLine::Thin);
    // The frame runs around the whole header, so inner cells have no side borders; only the last
    // column closes it on the right.
    EXPECT_FALSE(first.BorderRight);
    EXPECT_EQ(last.BorderRight, TBorderLine::Thin);
    EXPECT_EQ(s.EffectiveFormat(2, 3).BorderTop, TBorderLine::Thin);
    EXPECT_EQ(s.EffectiveFormat(2, 3).BorderBottom, TBorderLine::Thin);

    // the rows: the list's font, the host's colours, the columns' alignments
    const TCellFormat plain = s.EffectiveFormat(3, 0);
    EXPECT_EQ(plain.FontName, u"DejaVu Sans"_s);
    EXPECT_EQ(plain.FontSize, 9.0);
    EXPECT_EQ(plain.Italic, true);
    // Either unset or false will do here, whereas the background below must be unset: the host's
    // white is not written as a colour.
    EXPECT_FALSE(plain.Bold.value_or(false));
    EXPECT_FALSE(plain.BackColor);
    // List row 1, display column 2: the amount "n/a", which keeps the column's right alignment
    // although it is a text.
    const TCellFormat coloured = s.EffectiveFormat(4, 2);
    EXPECT_EQ(coloured.BackColor, 0xF8F8E0u);
    EXPECT_EQ(coloured.FontColor, 0xFF0000u);
    EXPECT_EQ(coloured.HorzAlign, THorzAlign::Right);
    EXPECT_EQ(s.EffectiveFormat(3, 3).HorzAlign, THorzAlign::Center);
    EXPECT_EQ(s.EffectiveFormat(5, 0).VertAlign, TVertAlign::Top);

    // number formats by column type; widths fitted; the hidden column hidden
    const std::pair<int, std::optional<QString>> formats[] = {
        {0, std::nullopt},    {1, u"########\\.#"_s}, {2, u"#,##0.00"_s},
        {3, u"dd.mm.yyyy"_s}, {4, u"###0"_s},         {5, u"#0_.0000"_s},
    };
    // The formats belong to the column and not to the value: the cell in column 2 of this row
    // holds "n/a" and still has the amount format.
    for (const auto &[col, format] : formats)
        EXPECT_EQ(s.EffectiveFormat(4, col).NumberFormat, format) << col;
    EXPECT_TRUE(s.ColumnHidden(6));
    EXPECT_FALSE(s.ColumnHidden(0));
    // The title stands in column 0 too, but as it is merged across the sheet it must not widen
    // that column.
    EXPECT_LT(s.ColumnWidth(0), 20); // not the title's width

    // the sum under the amounts, with the value readers without calculation show
    const TCellValue sum = s.Value(7, 2);
    EXPECT_EQ(sum.Kind, TCellKind::Formula);
    // The four items fill sheet rows 3 to 6 counted from 0, which are rows 4 to 7 in the formula.
    EXPECT_EQ(sum.Text, u"=SUM(C4:C7)"_s);
    // The sum is 1232.35; "n/a" adds nothing.
    EXPECT_DOUBLE_EQ(sum.Number, 1234.5 + 0.1 - 2.25);
    EXPECT_EQ(s.Value(7, 4).Kind, TCellKind::Empty); // integers get no sum
}

TEST(ListExportTest, SumsStayBelowTheRowsWrittenAndTheTransferRefusesWhileEditing)
{
    // ten items, three selected: the sums stand in row 14 and cover the three rows
    TTableRowSource list;
    // A caption equal to the name gives no title rows, so the header moves up to row 0.
    list.name = u"lvAuswahl"_s;
    list.caption = list.name; // no title
    list.columns = {{u"Text"_s, 80}, {u"Betrag"_s, 80, Qt::AlignRight, sctNumeric}};
    for (int i = 1; i <= 10; ++i)
        list.addRow({u"Zeile %1"_s.arg(i), QString::number(i)});
    // Indexes count from 0, so these are "Zeile 2", "Zeile 5" and "Zeile 9" with the amounts 2, 5
    // and 9.
    list.selected = {1, 4, 8};
    {
        TListExporter exporter(list);
        THojaCalc calc(thcExcel, false);
        exporter.FillSheet(calc, true, true, u"Liste"_s);
        const TWorksheet &s = *calc.ActiveSheet();
        EXPECT_EQ(s.Value(0, 0).Text, u"Text"_s);
        EXPECT_EQ(s.Value(3, 0).Text, u"Zeile 9"_s);
        // The position follows the ten items of the list, but the range covers just the three rows
        // written.
        EXPECT_EQ(s.Value(13, 1).Text, u"=SUM(B2:B4)"_s);
        EXPECT_EQ(s.Value(13, 1).Number, 2 + 5 + 9);
        EXPECT_EQ(s.UsedRows(), 14);
    }
    {
        // a host that leaves two rows free after each row: the sums go below them
        TListExporter exporter(list);
        // Each row then takes three sheet rows, so item i stands in row 1 + 3 * i and the tenth in
        // row 28.
        exporter.OnExportRow = [](int, int &index) { index += 2; };
        THojaCalc calc(thcExcel, false);
        exporter.FillSheet(calc, false, true, u"Liste"_s);
        const TWorksheet &s = *calc.ActiveSheet();
        EXPECT_EQ(s.Value(1 + 27, 0).Text, u"Zeile 10"_s);
        // The range runs on through the two rows left free after the last item; blank cells do not
        // change the sum.
        EXPECT_EQ(s.Value(32, 1).Text, u"=SUM(B2:B31)"_s);
        EXPECT_EQ(s.Value(32, 1).Number, 55);
    }

    TListExporter editing(list);
    // This alone must stop the export: the list has rows, so only the editing state can be the
    // cause.
    editing.Options.CellEditEnabled = true;
    try {
        editing.OLEtoEXCEL(false, false, u"Liste"_s);
        ADD_FAILURE() << "exported while editing";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"OLE functions are disabled while editing cells!"_s);
    }
    // nothing selected: nothing happens
    KeptWorkbooks kept(TestSupport::FreshDir(u"export-nothing"_s));
    // With the selection asked for and none made, no workbook may reach the opener; the list
    // without rows below is the same case for a full export.
    list.selected.clear();
    TListExporter(list).OLEtoEXCEL(true, false, u"Liste"_s);
    TTableRowSource empty;
    TListExporter(empty).OLEtoEXCEL(false, false, u"Liste"_s);
    EXPECT_TRUE(kept.files.isEmpty());
}

TEST(ListExportTest, ExportedListOpensInLibreOfficeCellByCell)
{
    const QString dir = TestSupport::FreshDir(u"export-libreoffice"_s);
    KeptWorkbooks kept(dir);
    SetUseOpenOfficeExport(false);
    TTableRowSource items = openItems();
    // The three exports of this test must keep their order, since the checks pick the sheets by
    // position in kept.files.
    TListExporter(items).OLEtoEXCEL(false, true, u"Liste"_s);

    TTableRowSource ten;
    ten.name = u"lvAuswahl"_s;
    ten.caption = ten.name;
    // Three decimals, so that amounts such as 2,125 are shown unrounded.
    ten.columns = {{u"Text"_s, 80}, {u"Betrag"_s, 80, Qt::AlignRight, sctNumeric, 3}};
    for (int i = 1; i <= 10; ++i)
        ten.addRow({u"Zeile %1"_s.arg(i), u"%1,125"_s.arg(i)});
    ten.selected = {1, 4, 8};
    TListExporter(ten).OLEtoEXCEL(true, true, u"Auswahl"_s);

    // the plainer branch: no formats, but values of the same types
    TListExporter(items).OLEtoOOCalcInternal(false);
    // Must hold before the files are converted and indexed below.
    ASSERT_EQ(kept.files.size(), 3);

    const auto sheets = readWithLibreOffice(kept.files);
    // The cells as displayed: the stored account 47112 shows as 4711.2 through its number format.
    // The hidden column is exported like the others, and the last row is the sum that LibreOffice
    // calculated.
    const QList<CsvRow> expected = {
        {txt(u"Offene Posten"_s), none, none, none, none, none, none},
        {none, none, none, none, none, none, none},
        {txt(u"Beleg"_s), txt(u"Konto"_s), txt(u"Betrag"_s), txt(u"Datum"_s), txt(u"Menge"_s),
         txt(u"Periode"_s), txt(u"Intern"_s)},
        {txt(u"0815"_s), num(u"4711.2"_s), num(u"1.234,50"_s), num(u"15.03.2024"_s), num(u"12"_s),
         txt(u"03.2024"_s), txt(u"geheim"_s)},
        {txt(u"+49 171"_s), num(u"12345.1"_s), txt(u"n/a"_s), num(u"01.01.2024"_s), num(u"7"_s),
         txt(u"12.2023"_s), txt(u"x"_s)},
        {txt(u"=A1"_s), num(u"1.0"_s), num(u"0,10"_s), none, num(u"0"_s), txt(u"01.2024"_s), none},
        {txt(u"Müller"_s), num(u"99999999.9"_s), num(u"-2,25"_s), num(u"29.02.2024"_s),
         num(u"-3"_s), txt(u"02.2024"_s), txt(u"y"_s)},
        {none, none, num(u"1.232,35"_s), none, none, none, none},
    };
    EXPECT_EQ(sheets.at(kept.files[0]), expected);

    QList<CsvRow> selection = {
        {txt(u"Text"_s), txt(u"Betrag"_s)},
        {txt(u"Zeile 2"_s), num(u"2,125"_s)},
        {txt(u"Zeile 5"_s), num(u"5,125"_s)},
        {txt(u"Zeile 9"_s), num(u"9,125"_s)},
    };
    // Nine blank rows lie between the three items in rows 2 to 4 and the sums in row 14.
    for (int row = 5; row <= 13; ++row)
        selection.append({none, none});
    // 2,125 + 5,125 + 9,125 = 16,375.
    selection.append({none, num(u"16,375"_s)});
    EXPECT_EQ(sheets.at(kept.files[1]), selection);

    // without number formats the numbers show in full; dates keep a date format
    const QList<CsvRow> &plain = sheets.at(kept.files[2]);
    // Title, blank row, header and four items; this export writes no sum row.
    ASSERT_EQ(plain.size(), 7);
    EXPECT_EQ(plain[2][0], txt(u"Beleg"_s));
    // With no format to set the point, the account shows its stored value 47112, and the amount
    // loses its thousands point and its trailing zero.
    EXPECT_EQ(plain[3],
              (CsvRow{txt(u"0815"_s), num(u"47112"_s), num(u"1234,5"_s), num(u"15.03.2024"_s),
                      num(u"12"_s), txt(u"03.2024"_s), txt(u"geheim"_s)}));
    EXPECT_EQ(plain[5][2], num(u"0,1"_s));
}

TEST(ListExportTest, ClipboardTextHasTabsAndLineEnds)
{
    TTableRowSource list;
    // Column B has the width 1; ClipboardText(true) leaves it out, ClipboardText(false) keeps it.
    list.columns = {{u"A"_s, 50}, {u"B"_s, 1}, {u"C"_s, 50}};
    list.addRow({u"a1"_s, u"b1"_s, u"c1"_s});
    list.addRow({u"a2"_s, QString(), u"c2"_s});
    TListExporter exporter(list);
    // In this form only the header line ends in a tab. The empty cell in the second row keeps its
    // place between two tabs.
    EXPECT_EQ(exporter.ClipboardText(false), u"A\tB\tC\t\r\na1\tb1\tc1\r\na2\t\tc2\r\n"_s);
    // In this form the rows end in a tab as well, like the header.
    EXPECT_EQ(exporter.ClipboardText(true), u"A\tC\t\r\na1\tc1\t\r\na2\tc2\t\r\n"_s);
    exporter.CopyToClipboard(true);
    // Compares what actually lies on the clipboard with the text checked above, so the copy must
    // not alter tabs or line ends.
    EXPECT_EQ(TestSupport::ClipboardText(), exporter.ClipboardText(true));
}
