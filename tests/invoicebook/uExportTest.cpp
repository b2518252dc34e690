// The export of invoices: the selection by status range, assignment text and split lines
// on both engines, the computed columns, the text file byte by byte against a golden
// file, the worksheet as LibreOffice reads it, and the dialog's rules and remembered
// choices.
#include "invoicebook/uExport.h"

#include "common/DialogDriver.h"
#include "common/LibreOfficeReadBack.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/Remarks.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufExport.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Workbook.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kExportFirma = 1;
const QString kFormulaText = u"=SUMME(A1:A3)"_s; // must arrive as text
const QString kUmlautText = u"Bürobedarf Müller"_s;
// The kind is packed into the account number together with 1234; the sheet test expects it back as
// 1234.2, the number first and the kind after the dot.
const int kCreditor1234 = MakeKonto(kaKreditor, 1234);

// Rows of CSV written by LibreOffice (";" separated, texts quoted).
QList<QStringList> exportParseCsv(const QString &text)
{
    // One pass over the characters with one piece of state, inside or outside quotes. A cell is
    // finished by a semicolon or a line feed, a row only by a line feed, so text after the last
    // line feed is not returned.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            // A doubled quote inside a quoted cell stands for one quote, so the second is skipped:
            // "a""b" gives a"b. This must be asked before the plain closing quote, or the cell
            // would end in the middle.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                // Inside quotes, semicolons and line breaks are content of the cell. The sheet
                // test relies on this, since the two lines of its remark must come back as one
                // cell.
                cell += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u';') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else if (c != u'\r') {
            // Carriage returns are dropped outside quotes, so rows ending in CR LF and rows ending
            // in LF parse alike.
            cell += c;
        }
    }
    return rows;
}

// The first sheet of an .xlsx as LibreOffice shows its cells (German locale).
QList<QStringList> exportReadWithLibreOffice(const QString &file)
{
    return exportParseCsv(QString::fromUtf8(TestSupport::ReadBackWithLibreOffice(file)));
}

// Each test runs once per engine it is instantiated for, on five invoices that differ in status,
// texts, payment term and split lines. The map from status to running number lets a test recognise
// the row of a certain invoice.
class ExportTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // GTEST_FAIL leaves SetUp at once; googletest then skips the test body but still calls
        // TearDown.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // The table names are chosen for the engine just opened, so this stands after Open and
        // before the first insert.
        UseInvoiceBookTableNames(engine.Kind);
        // 2 % within 10 days, 1 % within 20, net in 30, counted from the voucher date
        auto term = std::make_unique<TZahlkondListItem>();
        term->Firmennummer = kExportFirma;
        term->Schluessel = 7;
        term->SkontoTage = 10;
        term->SkontoProzent = 2;
        term->Skonto2Tage = 20;
        term->Skonto2Prozent = 1;
        term->NettoTage = 30;
        terms.Add(std::move(term));
        // The shared lists receive a pointer to a member of this fixture, so they have to be reset
        // before the fixture is destroyed, which TearDown does.
        CompanyLists().Zahlkond = &terms;

        // one invoice per status in May 2030, a head with two lines, other texts
        const QString statuses[] = {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        double belegnummer = 9001;
        for (const QString &status : statuses) {
            TRechnungRow head =
                InvoiceRows::Kopf(kExportFirma, kCreditor1234, 1190, 190, belegnummer++);
            head.Status = status;
            head.Buchungsperiode = 203005;
            head.BelegDat = head.Valutadatum = 20300510;
            head.BuchDat = 20300512;
            // Only the invoice with status 1 refers to term 7. Key 0 on the others is the case
            // without a payment term, for which no discount and no due date are expected.
            head.ZahlkondSchluessel = status == u"1"_s ? 7 : 0;
            // "Projekt Nord" stands on one invoice and "Verwaltung" on four, so the number of rows
            // tells whether the filter was applied.
            head.Zuordnungstext = status == u"2"_s ? u"Projekt Nord"_s : u"Verwaltung"_s;
            head.Buchungstext = status == u"0"_s ? kFormulaText : kUmlautText;
            QList<TRechnungRow> lines;
            // Two lines of 595 gross with 95 tax add up to the head's 1190 and 190. The other
            // invoices are heads alone, so only status 1 yields more than one row.
            if (status == u"1"_s)
                lines = {InvoiceRows::Zeile(head, 4711, 595, 95),
                         InvoiceRows::Zeile(head, 4712, 595, 95)};
            InvoiceRows::Insert(db, head, lines);
            heads[status] = head.LfdNr;
        }
        SaveRemark(db, heads[u"1"_s], u"Rückfrage\r\nbei Einkauf"_s);
    }
    void TearDown() override
    {
        CompanyLists().Reset();
        ResetCurrentDatasourceType();
    }

    // Periods and dates cover the whole of 2030, so among the fixture's invoices the status index
    // alone decides. Aufteil keeps its default, which includes the split lines, as the row counts
    // of the first test show.
    TExportCriteria criteria(int status)
    {
        TExportCriteria c;
        c.Firma = kExportFirma;
        c.PerVon = 203001;
        c.PerBis = 203012;
        c.DatVon = 20300101;
        c.DatBis = 20301231;
        c.Status = status;
        return c;
    }
    // Finding the column by name keeps the tests independent of its position. An unknown name
    // fails the test without stopping it, and 0 is returned so that the caller still has an index
    // to use.
    static int column(const char16_t *name)
    {
        const QList<TExportColumn> &cols = ExportColumns();
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].Name == QString::fromUtf16(name))
                return i;
        ADD_FAILURE() << "no column";
        return 0;
    }

    // Members are destroyed in reverse order of declaration, so the engine goes first, while the
    // database and the builder it was opened with still exist.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TZahlkondList terms;
    std::map<QString, int> heads;
};

TEST_P(ExportTest, StatusRangesSelectTheirInvoicesInBothFormats)
{
    const struct
    {
        int index;
        std::set<QString> statuses;
    } ranges[] = {
        {0, {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {1, {u"1"_s, u"2"_s}},
        {2, {u"0"_s}},
        {3, {u"3"_s}},
        {4, {u"0"_s, u"1"_s, u"2"_s}},
    };
    const int status = column(u"Status");
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.index);
        const TExportData data = ReadExportData(db, criteria(r.index));
        // Split lines carry the status of their head, so the set folds them together: range 1
        // returns the statuses 1, 1, 1 and 2, and the set holds 1 and 2.
        std::set<QString> seen;
        for (const QList<QVariant> &row : data.Rows)
            seen.insert(row[status].toString());
        EXPECT_EQ(seen, r.statuses);
        // heads and the two lines of the checked invoice
        const int expectedRows = int(r.statuses.size()) + (r.statuses.count(u"1"_s) ? 2 : 0);
        // Range 0 expects 5 heads and 2 lines, so 7 rows; range 4 expects 3 and 2, so 5; ranges 2
        // and 3 expect a single row.
        EXPECT_EQ(data.Rows.size(), expectedRows);

        // the text: header plus one line per row, each field followed by a tab
        const QList<QByteArray> lines = ExportTextBytes(data, true).split('\n');
        EXPECT_EQ(lines.size(), expectedRows + 2); // and the empty piece after the last CR LF
        // Splitting at LF leaves the CR on each piece, hence the expected ending of tab and CR.
        // The bound i + 1 leaves out the empty last piece.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].endsWith("\t\r")) << lines[i].toStdString();
            // A tab follows each field, so counting tabs counts the fields written. The expected
            // number is one less than the column table holds: one column does not go into the text
            // file.
            EXPECT_EQ(lines[i].count('\t'), ExportColumns().size() - 1);
        }
        // the sheet: header plus the same rows
        TWorkbook book;
        FillExportSheet(book.AddSheet(u"Export"_s), data, {});
        EXPECT_EQ(book.Sheet(0).UsedRows(), expectedRows + 1);
    }
}

// Tabs and line breaks inside texts (the table holds what other programs and older
// imports wrote) do not split a row or add fields: each becomes a blank in the text file.
TEST_P(ExportTest, EveryRowIsOneLineWhateverItsTextsHold)
{
    TRechnungRow head = InvoiceRows::Kopf(kExportFirma, kCreditor1234, 119, 19, 9101);
    head.Status = u"0"_s;
    head.Buchungsperiode = 203005;
    head.BelegDat = head.Valutadatum = 20300511;
    // Tab, CR and LF are replaced one by one, so the CR LF in this text turns into two blanks,
    // visible as the double blank in the expected result.
    head.Buchungstext = u"Stahl\tRohre\r\nzweite Zeile"_s;
    head.Zuordnungstext = u"Projekt\nSüd"_s;
    head.Fremdbelegnummer = u"RE\t17"_s;
    InvoiceRows::Insert(db, head);

    const TExportData data = ReadExportData(db, criteria(0));
    const QString text = Cp1252::toUnicode(ExportTextBytes(data, true));
    QStringList lines = text.split(u"\r\n"_s);
    ASSERT_EQ(lines.takeLast(), QString()) << "the file ends with CR LF";
    ASSERT_EQ(lines.size(), data.Rows.size() + 1);
    int found = 0;
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
        EXPECT_EQ(line.count(u'\t'), ExportColumns().size() - 1) << line.toStdString();
        const QStringList fields = line.split(u'\t');
        // The header and the other invoices are passed over here. The count checked after the loop
        // makes sure the row looked for was not passed over too; it is 1 because this invoice has
        // no split lines.
        if (fields.value(column(u"LfdNr")) != QString::number(head.LfdNr))
            continue;
        ++found;
        EXPECT_EQ(fields.value(column(u"Buchungstext")), u"Stahl Rohre  zweite Zeile"_s);
        EXPECT_EQ(fields.value(column(u"Zuordnungstext")), u"Projekt Süd"_s);
        EXPECT_EQ(fields.value(column(u"Fremdbelegnummer")), u"RE 17"_s);
    }
    EXPECT_EQ(found, 1);
}

TEST_P(ExportTest, AssignmentTextAndHeadsOnly)
{
    TExportCriteria c = criteria(0);
    // Without split lines the two extra rows of the status 1 invoice disappear, leaving 5 instead
    // of 7.
    c.Aufteil = false;
    const TExportData heads = ReadExportData(db, c);
    EXPECT_EQ(heads.Rows.size(), 5);
    c.Zuordnung = u"Projekt Nord"_s;
    const TExportData nord = ReadExportData(db, c);
    ASSERT_EQ(nord.Rows.size(), 1);
    EXPECT_EQ(nord.Rows[0][column(u"Zuordnungstext")].toString(), u"Projekt Nord"_s);
    // Cut to 20 characters this is "Projekt Nord und noc". It equals no stored text, and "Projekt
    // Nord" does not count as a partial match, so nothing is found.
    c.Zuordnung = u"Projekt Nord und noch viel mehr Text"_s; // first 20 characters
    EXPECT_EQ(ReadExportData(db, c).Rows.size(), 0);
    c.Zuordnung = u"Verwaltung"_s;
    // "Verwaltung" alone would match four heads, but their period 203005 lies after the new upper
    // bound.
    c.PerBis = 203004; // outside the periods
    EXPECT_EQ(ReadExportData(db, c).Rows.size(), 0);
}

TEST_P(ExportTest, ComputedColumnsFromPaymentTermAndRemark)
{
    TExportCriteria c = criteria(1);
    // Range 1 with split lines would give four rows. Heads only leaves two, status 1 before status
    // 2, and the row indexes below rely on that order.
    c.Aufteil = false;
    c.Bemerkung = true;
    const TExportData data = ReadExportData(db, c);
    ASSERT_EQ(data.Rows.size(), 2);
    const QList<QVariant> &row = data.Rows[0]; // status 1 with payment term 7
    EXPECT_EQ(row[column(u"LfdNr")].toInt(), heads[u"1"_s]);
    // The amount is net, and the invoice of a creditor comes out negative: gross 1190 less 190 tax
    // gives -1000.
    EXPECT_DOUBLE_EQ(row[column(u"Betrag")].toDouble(), -1190 + 190);
    EXPECT_DOUBLE_EQ(row[column(u"SkontoProzent")].toDouble(), 2);
    // The discount is taken from the gross amount and keeps its sign: 2 % of 1190 is 23.80, 1 % is
    // 11.90.
    EXPECT_DOUBLE_EQ(row[column(u"SkontoBetrag")].toDouble(), -23.8);
    EXPECT_DOUBLE_EQ(row[column(u"SkontoBetrag2")].toDouble(), -11.9);
    // Counted from 10.05.2030, 10 days give 20.05., 20 days 30.05. and 30 days 09.06., as May has
    // 31 days.
    EXPECT_EQ(ExportDisplayText(ExportColumns()[column(u"SkontoDat")], row[column(u"SkontoDat")]),
              u"20.05.2030"_s);
    EXPECT_EQ(ExportDisplayText(ExportColumns()[column(u"SkontoDat2")], row[column(u"SkontoDat2")]),
              u"30.05.2030"_s);
    EXPECT_EQ(ExportDisplayText(ExportColumns()[column(u"NettoDat")], row[column(u"NettoDat")]),
              u"09.06.2030"_s);
    EXPECT_EQ(row[column(u"Bemerkung")].toString(), u"Rückfrage\r\nbei Einkauf"_s);
    // without payment term: no discount, no due dates
    EXPECT_DOUBLE_EQ(data.Rows[1][column(u"SkontoProzent")].toDouble(), 0);
    EXPECT_EQ(
        ExportDisplayText(ExportColumns()[column(u"NettoDat")], data.Rows[1][column(u"NettoDat")]),
        QString());
}

TEST_P(ExportTest, TextFileMatchesTheGoldenFile)
{
    const TExportData data = ReadExportData(db, criteria(0));
    const QString file = TestSupport::FreshDir(u"export-text"_s) + u"/export.txt"_s;
    WriteExportText(data, true, file);
    // The golden file is read before the optional rewrite further down, so a run that rewrites it
    // still compares with the former content and only the next run sees the new one.
    const QByteArray golden =
        TestSupport::ReadFile(QStringLiteral(MORVEK_EXPORT_GOLDEN_DIR) + u"/export.txt"_s);
    // the running numbers depend on the fixture's rows: the golden file counts from 0
    QByteArray actual = TestSupport::ReadFile(file);
    // The invoice with status 0 is inserted first, so its running number is taken as the zero
    // point.
    const int base = heads[u"0"_s];
    QList<QByteArray> lines = actual.split('\n');
    for (QByteArray &line : lines) {
        QList<QByteArray> fields = line.split('\t');
        // The first two fields are shifted by the base: with a base of 41, the number 43 becomes
        // 2. Header names do not convert and numbers below the base stay as they are; the size
        // check covers the empty piece after the last line feed.
        for (int i : {0, 1}) {
            bool ok = false;
            const int n = fields.size() > i ? fields[i].toInt(&ok) : 0;
            if (ok && n >= base)
                fields[i] = QByteArray::number(n - base);
        }
        line = fields.join('\t');
    }
    actual = lines.join('\n');
    if (qEnvironmentVariableIsSet("MORVEK_WRITE_GOLDEN"))
        TestSupport::WriteFile(QStringLiteral(MORVEK_EXPORT_GOLDEN_DIR) + u"/export.txt"_s, actual);
    EXPECT_EQ(actual, golden);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// The periods offered while none is stored: the company's current fiscal year (without its
// closing periods), else the calendar year.
TEST(ExportDefaultsTest, PeriodsFollowTheCompanysCurrentYear)
{
    struct Case
    {
        const char *what;
        QString name; // the company's current fiscal year; empty: no company
        int von, bis; // that year's periods
        int expectVon, expectBis;
    };
    // Periods are written as year times 100 plus month, and closing periods have a month above 12.
    // The expected end is the twelfth month from the start: 202515 becomes 202512, and a year from
    // 202407 to 202513 ends with 202506.
    const Case cases[] = {
        {"no company: the calendar year", QString(), 0, 0, 202601, 202612},
        {"calendar fiscal year", u"2025"_s, 202501, 202512, 202501, 202512},
        {"with closing periods", u"2025"_s, 202501, 202515, 202501, 202512},
        {"shifted year", u"2425"_s, 202407, 202506, 202407, 202506},
        {"shifted year with closing period", u"2425"_s, 202407, 202513, 202407, 202506},
        {"current year not among the years", u"2099"_s, 202501, 202512, 202601, 202612},
    };
    const QDate today(2026, 3, 15);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name.isEmpty()) {
            EXPECT_EQ(ExportDefaultPeriods(nullptr, today),
                      std::make_pair(c.expectVon, c.expectBis));
            continue;
        }
        TFirmenListItem firma;
        firma.Firmennummer = 1;
        firma.Geschaeftsjahr = c.name;
        auto gj = std::make_unique<TGeschJahrListItem>();
        // In the 2099 case the only year in the list is named 2025, so the current year is not
        // found and the calendar year of the fixed date is expected, 202601 to 202612.
        gj->Bezeichnung = c.name == u"2099"_s ? u"2025"_s : c.name;
        gj->PeriodeVon = c.von;
        gj->PeriodeBis = c.bis;
        firma.GeschJahre.Add(std::move(gj));
        EXPECT_EQ(ExportDefaultPeriods(&firma, today), std::make_pair(c.expectVon, c.expectBis));
    }
}

// A stored period wins over the company's year; without one the dialog offers that year.
TEST(ExportDefaultsTest, StoredPeriodsWinOverTheDefault)
{
    // A fresh directory means nothing is stored yet, which the first loads below depend on.
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"export-defaults"_s));
    TFirmenListItem firma;
    firma.Firmennummer = 1;
    firma.Geschaeftsjahr = u"2425"_s;
    auto gj = std::make_unique<TGeschJahrListItem>();
    gj->Bezeichnung = u"2425"_s;
    gj->PeriodeVon = 202407;
    gj->PeriodeBis = 202506;
    firma.GeschJahre.Add(std::move(gj));

    TExportSettings s = LoadExportSettings(&firma);
    EXPECT_EQ(s.PerVon, 202407);
    EXPECT_EQ(s.PerBis, 202506);
    const int year = ToQDate(Date()).year();
    EXPECT_EQ(LoadExportSettings().PerVon, year * 100 + 1);
    EXPECT_EQ(LoadExportSettings().PerBis, year * 100 + 12);

    // These months lie outside the company's year, so getting them back shows that the stored
    // values were used.
    s.PerVon = 202103;
    s.PerBis = 202104;
    SaveExportSettings(s, false);
    EXPECT_EQ(LoadExportSettings(&firma).PerVon, 202103);
    EXPECT_EQ(LoadExportSettings(&firma).PerBis, 202104);
}

// The sheet as LibreOffice reads it back: typed cells, kinds in account numbers, the tax
// rate as a percentage, dates as dates, a formula-like text as text, the remark.
TEST(ExportSheetTest, WorkbookReadsBackCellByCell)
{
    const QList<TExportColumn> &cols = ExportColumns();
    TExportData data;
    QList<QVariant> row;
    // Each column starts with a neutral value of its kind, as only some are set below. Dates left
    // at 0 must come out as empty cells, which the checks of BUCHDAT and SkontoDat2 expect.
    for (const TExportColumn &c : cols) {
        switch (c.Kind) {
        case TExportKind::Text:
            row << QVariant(QString());
            break;
        case TExportKind::Float:
        case TExportKind::Percent:
        case TExportKind::Date:
            row << QVariant(0.0);
            break;
        default:
            row << QVariant(0);
        }
    }
    // The lambda changes the row by reference, so its calls must come before the row is copied
    // into the data. Dates appear in two forms: BELEGDAT as the number 20240510, SkontoDat as a
    // day number from EncodeDate.
    const auto set = [&row, &cols](const char16_t *name, const QVariant &v) {
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].Name == QString::fromUtf16(name))
                row[i] = v;
    };
    set(u"LfdNr", 17);
    set(u"Status", u"1"_s);
    set(u"KontoNr", kCreditor1234);
    set(u"KST", MakeKonto(1, 300));
    set(u"Belegnummer", 4711.0);
    set(u"BELEGDAT", 20240510);
    set(u"UStProz", 19.0);
    set(u"Buchungstext", kFormulaText);
    set(u"Bruttobetrag", -1234.5);
    set(u"SkontoDat", EncodeDate(2024, 5, 20));
    set(u"Bemerkung", u"Zeile eins\r\nZeile zwei\r\n"_s);
    data.Rows << row;

    TWorkbook book;
    TExportSheetOptions options;
    options.Bemerkung = true;
    options.KSTMitSatzart = true;
    FillExportSheet(book.AddSheet(u"Export"_s), data, options);
    EXPECT_EQ(book.Sheet(0).EffectiveFormat(0, 0).Bold, std::optional<bool>(true));
    // Columns 13 and 11 are addressed by position, unlike the rest of this test, so a column
    // inserted before them shifts these two checks.
    EXPECT_EQ(book.Sheet(0).EffectiveFormat(1, 13).NumberFormat,
              std::optional<QString>(u"#,##0.0 %"_s));
    EXPECT_EQ(book.Sheet(0).EffectiveFormat(1, 11).NumberFormat,
              std::optional<QString>(u"dd.mm.yyyy"_s));
    const QString file = TestSupport::FreshDir(u"export-sheet"_s) + u"/export.xlsx"_s;
    book.SaveAs(file);

    const QList<QStringList> cells = exportReadWithLibreOffice(file);
    // Header and one row. The line break inside the remark does not add a row, because the cell is
    // quoted.
    ASSERT_EQ(cells.size(), 2);
    QStringList headers;
    for (const TExportColumn &c : cols)
        headers << c.Header;
    EXPECT_EQ(cells[0], headers);
    const auto cell = [&](const char16_t *name) {
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].Name == QString::fromUtf16(name))
                return cells[1].value(i);
        // This marker equals none of the expected texts, so a misspelt column name cannot pass as
        // an empty cell.
        return u"<keine Spalte>"_s;
    };
    EXPECT_EQ(cell(u"LfdNr"), u"17"_s);
    EXPECT_EQ(cell(u"Status"), u"1"_s);
    EXPECT_EQ(cell(u"KontoNr"), u"1234.2"_s);
    EXPECT_EQ(cell(u"KST"), u"300.1"_s);
    EXPECT_EQ(cell(u"Belegnummer"), u"4711"_s);
    EXPECT_EQ(cell(u"BELEGDAT"), u"10.05.2024"_s);
    EXPECT_EQ(cell(u"BUCHDAT"), QString()) << "no date";
    // The % in a number format displays the cell's value times 100, so the sheet must hold 0.19
    // for the rate 19.
    EXPECT_EQ(cell(u"UStProz"), u"19,0 %"_s);
    EXPECT_EQ(cell(u"Buchungstext"), kFormulaText);
    EXPECT_EQ(cell(u"Bruttobetrag"), u"-1.234,50"_s);
    EXPECT_EQ(cell(u"SkontoDat"), u"20.05.2024"_s);
    EXPECT_EQ(cell(u"SkontoDat2"), QString());
    // The CR LF between the lines arrives as a plain line feed, and the line break at the end is
    // gone.
    EXPECT_EQ(cell(u"Bemerkung"), u"Zeile eins\nZeile zwei"_s);
}

// ---- The dialog ----------------------------------------------------------------------------

class ExportDialogTest : public ExportTest
{
};

TEST_P(ExportDialogTest, RulesRememberedChoicesAndBothExports)
{
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"export-settings"_s));
    TFirmenListItem firma;
    firma.Firmennummer = kExportFirma;
    const QStringList zuordnung = {u"alle"_s, u"Projekt Nord"_s, u"Verwaltung"_s};
    const QString dir = TestSupport::FreshDir(u"export-dialog"_s);
    {
        // nothing stored: the company's current fiscal year
        TFirmenListItem shifted;
        shifted.Firmennummer = kExportFirma;
        shifted.Geschaeftsjahr = u"2425"_s;
        auto gj = std::make_unique<TGeschJahrListItem>();
        gj->Bezeichnung = u"2425"_s;
        gj->PeriodeVon = 202407;
        gj->PeriodeBis = 202513;
        shifted.GeschJahre.Add(std::move(gj));
        // This dialog is dropped without an export, and the next one still finds nothing stored.
        TfExport dlg(nullptr, db, shifted, zuordnung, 0);
        EXPECT_EQ(TestSupport::child<QLineEdit>(&dlg, u"edPeriodeVon"_s)->text(), u"07.2024"_s);
        EXPECT_EQ(TestSupport::child<QLineEdit>(&dlg, u"edPeriodeBis"_s)->text(), u"06.2025"_s);
    }
    {
        TfExport dlg(nullptr, db, firma, zuordnung, 0);
        auto *aufteil = TestSupport::child<QCheckBox>(&dlg, u"cbAufteilung"_s);
        auto *bem = TestSupport::child<QCheckBox>(&dlg, u"cbBem"_s);
        auto *ascii = TestSupport::child<QPushButton>(&dlg, u"BitBtn3"_s);
        // nothing stored, a company without fiscal years: the calendar year of today
        EXPECT_EQ(TestSupport::child<QLineEdit>(&dlg, u"edPeriodeVon"_s)->text(),
                  u"01.%1"_s.arg(ToQDate(Date()).year()));
        EXPECT_EQ(TestSupport::child<QLineEdit>(&dlg, u"edPeriodeBis"_s)->text(),
                  u"12.%1"_s.arg(ToQDate(Date()).year()));
        EXPECT_TRUE(aufteil->isChecked());
        // an assignment text: heads only
        TestSupport::choose(TestSupport::child<QComboBox>(&dlg, u"cbBezeichner"_s), 2);
        // Entry 2 of the list is "Verwaltung". Choosing an assignment text both unticks and locks
        // the box for split lines, while the remark box locks the text export as long as it is
        // ticked.
        EXPECT_FALSE(aufteil->isEnabled());
        EXPECT_FALSE(aufteil->isChecked());
        bem->setChecked(true);
        EXPECT_FALSE(ascii->isEnabled());
        bem->setChecked(false);
        EXPECT_TRUE(ascii->isEnabled());

        TestSupport::typeInto(&dlg, u"edPeriodeVon"_s, u"01.2030"_s);
        TestSupport::typeInto(&dlg, u"edPeriodeBis"_s, u"12.2030"_s);
        TestSupport::typeInto(&dlg, u"edDatVon"_s, u"01.01.2030"_s);
        TestSupport::typeInto(&dlg, u"edDatBis"_s, u"31.12.2030"_s);
        TestSupport::child<QRadioButton>(&dlg, u"rgStatus4"_s)->setChecked(true);
        // The file name has to be queued before the click, because the export asks for it while
        // the click is being handled.
        TestSupport::Responder().fileAnswers = {dir + u"/verwaltung.txt"_s};
        dlg.BitBtn3Click();
        ASSERT_EQ(TestSupport::Responder().fileRequests.size(), 1);
        EXPECT_EQ(TestSupport::Responder().fileRequests[0].fileName, u"LumerantExport.txt"_s);
        // "Verwaltung", not yet transferred: the heads with status 0 and 1
        const QList<QByteArray> lines =
            TestSupport::ReadFile(dir + u"/verwaltung.txt"_s).split('\n');
        // The header, two heads and the empty piece after the last line feed. The invoice with
        // status 2 is within the range but has the other assignment text.
        EXPECT_EQ(lines.size(), 1 + 2 + 1);

        // the spreadsheet goes to the desktop's program
        QStringList opened;
        // The opener is replaced for the whole program and its lambda refers to local variables,
        // so the previous one is put back right after the click.
        const TSpreadsheetOpener previous = SetSpreadsheetOpener([&](const QString &f) {
            const QString copy = dir + u"/export.xlsx"_s;
            EXPECT_TRUE(QFile::copy(f, copy));
            opened << copy;
            return true;
        });
        dlg.BitBtn1Click();
        SetSpreadsheetOpener(previous);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

        // a date or period that cannot be read is refused by name, not searched for
        const struct
        {
            const char16_t *field, *typed, *message;
        } refusals[] = {
            {u"edDatVon", u"31.02.2030",
             u"Belegdatum von: \u201e31.02.2030\u201c ist kein gültiges Datum."},
            {u"edDatBis", u"", u"Belegdatum bis: Bitte geben Sie ein Datum ein."},
            {u"edPeriodeBis", u"13.2030",
             u"Periode bis: \u201e13.2030\u201c ist keine gültige Periode (MM.JJJJ)."},
        };
        for (const auto &r : refusals) {
            const QString field = QString::fromUtf16(r.field);
            auto *edit = TestSupport::child<QLineEdit>(&dlg, field);
            const QString before = edit->text();
            TestSupport::typeInto(&dlg, field, QString::fromUtf16(r.typed));
            TestSupport::Responder().Reset();
            // A file name is queued although none may be asked for: if the input were accepted
            // after all, the file would be written and the existence check after the loop would
            // notice.
            TestSupport::Responder().fileAnswers = {dir + u"/nie.txt"_s};
            dlg.BitBtn3Click();
            EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{QString::fromUtf16(r.message)});
            EXPECT_TRUE(TestSupport::Responder().fileRequests.isEmpty());
            EXPECT_EQ(edit->text(), QString::fromUtf16(r.typed)) << "the typed text stays";
            // Each round puts the field back, so the next refusal is caused by its own field
            // alone.
            edit->setText(before);
        }
        EXPECT_FALSE(QFile::exists(dir + u"/nie.txt"_s));
        TestSupport::Responder().Reset();

        // nothing found
        TestSupport::typeInto(&dlg, u"edPeriodeVon"_s, u"01.2031"_s);
        TestSupport::typeInto(&dlg, u"edPeriodeBis"_s, u"12.2031"_s);
        dlg.BitBtn3Click();
        EXPECT_EQ(
            TestSupport::Responder().Texts(),
            QStringList{
                u"Es wurden keine Datensätze gefunden, die zu den aktuellen Kriterien passen."_s});
    }
    // the choices are remembered for the user
    const TExportSettings s = LoadExportSettings();
    // The period typed last is remembered even though its search found nothing. The file is still
    // the one of the successful export, not the name queued for the refused ones.
    EXPECT_EQ(s.PerVon, 203101);
    EXPECT_EQ(s.Status, 4);
    EXPECT_FALSE(s.Aufteil);
    EXPECT_EQ(s.File, dir + u"/verwaltung.txt"_s);
    TfExport again(nullptr, db, firma, zuordnung, 0);
    EXPECT_EQ(TestSupport::child<QLineEdit>(&again, u"edPeriodeVon"_s)->text(), u"01.2031"_s);
    EXPECT_TRUE(TestSupport::child<QRadioButton>(&again, u"rgStatus4"_s)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportDialogTest, testing::Values("sqlite"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
