/*
 * Checks how report fields, sums and barcodes turn dataset rows into text, and how a text becomes
 * an Excel cell value. The fixture fills a memory dataset with five rows, caches them and ties
 * both to one detail band. No report is run: tests choose the row with SetCurrentRowIndex and
 * imitate the printing situation through PaintState, GroupChanging and groupLast, then compare
 * ValueFmt and Value. Tests that append rows call CacheRows again before they read them.
 */
#include "reportengine/QvReportFields.h"

#include "expression/Evaluate.h"
#include "foundation/uDataSetCache.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "reportengine/ReportDataSets.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A detail band in its simplest form: a dataset, its row cache and the row variables.
class TFieldsTestBand : public TQvReportListItem
{
    Q_OBJECT

public:
    using TQvReportListItem::TQvReportListItem;
    void SetLeft(double) override {}
    void SetTop(double) override {}
    double RealHeight() const override { return Height(); }
    QRect ScreenRect() const override { return {}; }
    TDataSet *DataSet() const override { return dataSet; }
    TDataSetCache *DataCache() const override { return cache; }
    // groupLast is the index of the group's last row, that row included. The default of -1 means
    // there is no such group, and the sums then find their range without it.
    bool GroupLastRow(int &last) override
    {
        last = groupLast;
        return groupLast >= 0;
    }
    // Supplies the names a sum's filter may use. The value comes from the row passed in, not the
    // current one, so Betrag > 1 can be tested for each row of a range.
    void FillVariablenList(TVariablenList &variables, int row) override
    {
        variables.AddVariable(u"Betrag"_s, erDouble, cache->GetAsFloat(row, 1));
    }

    TDataSet *dataSet = nullptr;
    TDataSetCache *cache = nullptr;
    int groupLast = -1;
};

class TFieldsTestReport : public TQvReportBase
{
public:
    // Fields cannot be created while this is null, unless the report is loading;
    // FieldsNeedADetailBand clears it for that purpose.
    TQvReportListItem *FirstDetailBand() const override { return detail; }
    TQvReportListItem *detail = nullptr;
};

class ReportFieldsTest : public ::testing::Test
{
protected:
    TFieldsTestReport report;
    TQvReportList bands{&report};
    TFieldsTestBand *detail = nullptr;
    TMemDataSet data;
    // Reads from data, so it is declared after it and destroyed before it.
    std::unique_ptr<TDataSetCache> cache;
    std::unique_ptr<TQvReportElements> elements;
    TReportDataSets dataSets;

    void SetUp() override
    {
        data.SetName(u"qryNamen"_s);
        data.AddField(u"Name"_s, ftString, 40);
        data.AddField(u"Betrag"_s, ftFloat);
        // The amount is the row index plus 1, which makes sums easy to follow: rows 0 to 2 give 1
        // + 2 + 3 = 6. Row 2 has an empty name on purpose.
        const QList<QVariantList> rows = {
            {u"Schmidt"_s, 1.0}, {u"A"_s, 2.0}, {QString(), 3.0}, {u"B"_s, 4.0}, {u"C"_s, 5.0}};
        for (const QVariantList &row : rows)
            data.AppendRecord(row);
        cache = std::make_unique<TDataSetCache>(&data);
        cache->CacheRows();
        detail =
            static_cast<TFieldsTestBand *>(bands.Add(std::make_unique<TFieldsTestBand>(&bands)));
        detail->dataSet = &data;
        detail->cache = cache.get();
        detail->SetOwnerDetailBand(detail);
        report.detail = detail;
        report.DataSets = &dataSets;
        dataSets.Register(&data);
        elements = std::make_unique<TQvReportElements>(detail, &report);
    }

    // The name is set before Prepare, so the returned element is ready to read rows. For sums,
    // Prepare also puts the start of the range at the first row.
    template <class T> T *Add(const QString &fieldName)
    {
        auto *e = static_cast<T *>(elements->Add(std::make_unique<T>(elements.get())));
        e->SetFieldName(fieldName);
        e->Prepare();
        return e;
    }
};

} // namespace

TEST_F(ReportFieldsTest, CutsOfTheFieldName)
{
    cache->SetCurrentRowIndex(0); // Schmidt
    struct Case
    {
        QString written;
        QString readBack;
        QString printed;
    } cases[] = {
        {u"Name[2..4]"_s, u"Name[2..4]"_s, u"chm"_s}, {u"Name[..3]"_s, u"Name[..3]"_s, u"Sch"_s},
        {u"Name[5..]"_s, u"Name[5..]"_s, u"idt"_s},   {u"Name[3]"_s, u"Name[3]"_s, u"h"_s},
        {u"Name[4..2]"_s, u"Name[4..]"_s, u"midt"_s}, {u"Name-"_s, u"Name"_s, u"Schmidt"_s},
        {u"Name"_s, u"Name"_s, u"Schmidt"_s},
    };
    // Positions count from 1 and include both ends, so [2..4] of Schmidt is chm. An end before the
    // start is dropped: [4..2] reads back as [4..] and prints midt. A trailing minus disappears
    // from the name, and PlainFieldName leaves out the cut.
    for (const Case &c : cases) {
        auto *f = Add<TQvReportField>(c.written);
        EXPECT_EQ(f->FieldName(), c.readBack) << c.written.toStdString();
        EXPECT_EQ(f->PlainFieldName(), u"Name"_s);
        EXPECT_EQ(f->ValueFmt(), c.printed) << c.written.toStdString();
        EXPECT_EQ(f->Value(), c.printed) << c.written.toStdString();
    }
}

TEST_F(ReportFieldsTest, CaptionPrefixFormatAndDesignText)
{
    cache->SetCurrentRowIndex(0);
    auto *f = Add<TQvReportField>(u"Name"_s);
    f->SetCaption(u"Kunde: "_s);
    EXPECT_EQ(f->ValueFmt(), u"Kunde: Schmidt"_s);
    f->SetCaption(u"<%s>"_s);
    EXPECT_EQ(f->ValueFmt(), u"<Schmidt>"_s);
    // The designer shows dataset and field name in place of row data, but still applies the
    // caption as a prefix.
    report.Designing = true;
    f->SetCaption(u"Kunde: "_s);
    EXPECT_EQ(f->ValueFmt(), u"Kunde: [qryNamen].[Name]"_s);
    EXPECT_EQ(f->Value(), u"Kunde: [qryNamen].[Name]"_s);
    report.Designing = false;

    // an unknown field prints the caption only
    auto *g = Add<TQvReportField>(u"Gibtsnicht"_s);
    g->SetCaption(u"x"_s);
    EXPECT_EQ(g->FieldIndex(), -1);
    EXPECT_EQ(g->ValueFmt(), u"x"_s);
    // behind the last row there is no row either
    cache->SetCurrentRowIndex(99);
    EXPECT_EQ(f->ValueFmt(), u"Kunde: "_s);
}

// The caption's format gets the row's amount as the row shows it ("1.234,50") and prints
// its value, in every format kind that takes a number.
TEST_F(ReportFieldsTest, DecimalCaptionsPrintTheRowsAmount)
{
    data.AppendRecord({u"D"_s, 1234.5});
    data.AppendRecord({u"E"_s, -12.5});
    cache->CacheRows();
    auto *f = Add<TQvReportField>(u"Betrag"_s);
    struct Case
    {
        QString caption;
        int row;
        QString printed;
    } cases[] = {
        {u"Betrag %.1f"_s, 5, u"Betrag 1234,5"_s},
        {u"Betrag %m"_s, 5, u"Betrag 1.234,50 €"_s},
        {u"%.3n"_s, 5, u"1.234,500"_s},
        {u"%d Stück"_s, 5, u"1234 Stück"_s},
        {u"Betrag %.1f"_s, 6, u"Betrag -12,5"_s},
        {u"%8.2f"_s, 6, u"  -12,50"_s},
        {u"%d"_s, 6, u"-12"_s},
        {u"Betrag %.1f"_s, 1, u"Betrag 2,0"_s},
        {u"<%s>"_s, 5, u"<1.234,50>"_s}, // the text as the row shows it
    };
    // The five rows of the fixture come first, so the new ones are 5 and 6. The amount is read
    // back from its German form: 1.234,50 gives 1234,5 with %.1f and 1.234,500 with %.3n. In %8.2f
    // the six characters of -12,50 are padded to eight with two blanks.
    for (const Case &c : cases) {
        cache->SetCurrentRowIndex(c.row);
        f->SetCaption(c.caption);
        EXPECT_EQ(f->ValueFmt(), c.printed) << c.caption.toStdString();
    }
    // a text that is no number still prints 0
    auto *name = Add<TQvReportField>(u"Name"_s);
    // The name in row 5 is D. Unlike a missing value, a text that cannot be read as a number is
    // formatted as 0.
    name->SetCaption(u"%.2f"_s);
    cache->SetCurrentRowIndex(5);
    EXPECT_EQ(name->ValueFmt(), u"0,00"_s);
}

// A field of no row (an empty detail band, behind the last row) and a NULL amount print
// nothing under a number caption, as under any other; a stored 0 prints as 0.
TEST_F(ReportFieldsTest, ANumberCaptionOverNoValuePrintsNothing)
{
    data.AppendRecord({u"Null"_s, QVariant()});
    data.AppendRecord({u"Null"_s, 0.0});
    cache->CacheRows();
    auto *f = Add<TQvReportField>(u"Betrag"_s);
    constexpr int kNoRow = 99, kNull = 5, kZero = 6;
    struct Case
    {
        QString caption;
        int row;
        QString printed;
    } cases[] = {
        {u"Zeile %d"_s, kNoRow, QString()},
        {u"%m"_s, kNoRow, QString()},
        {u"%.0m"_s, kNoRow, QString()},
        {u"Betrag %8.2f"_s, kNoRow, QString()},
        {u"%.1n"_s, kNoRow, QString()},
        {u"Zeile %d"_s, kNull, QString()},
        {u"%m"_s, kNull, QString()},
        {u"Zeile %d"_s, kZero, u"Zeile 0"_s},
        {u"%m"_s, kZero, u"0,00 €"_s},
        {u"<%s>"_s, kNoRow, u"<>"_s},
        {u"Betrag: "_s, kNoRow, u"Betrag: "_s},
    };
    // With a number format the whole text goes when there is no value, so Zeile %d prints nothing
    // and not just Zeile. A %s caption keeps its surroundings and gives <>, and a caption without
    // a format stays as it is.
    for (const Case &c : cases) {
        cache->SetCurrentRowIndex(c.row);
        f->SetCaption(c.caption);
        EXPECT_EQ(f->ValueFmt(), c.printed) << c.caption.toStdString() << " row " << c.row;
    }
}

TEST_F(ReportFieldsTest, ForeignFieldsReadTheRegisteredDataSet)
{
    TMemDataSet kunden;
    kunden.AddField(u"Ort"_s, ftString, 30);
    kunden.AppendRecord({u"Köln"_s});
    kunden.AppendRecord({QVariant()});
    kunden.Open();
    dataSets.Register(&kunden, u"Kunden"_s);
    int calls = 0;
    report.OnGetForeignDataSetField = [&](TQvReportListItem *, TDataSetCacheItem *row, TDataSet *ds,
                                          const QString &field) {
        EXPECT_EQ(ds, &kunden);
        EXPECT_EQ(field, u"Ort"_s);
        EXPECT_NE(row, nullptr);
        ++calls;
    };
    cache->SetCurrentRowIndex(1);
    // The part before the dot names the registered dataset, without regard to case. The value
    // comes from that dataset's own current record, not from the cached row, which is why
    // kunden.Next() changes it below.
    auto *f = Add<TQvReportField>(u"kunden.Ort[..2]"_s);
    EXPECT_TRUE(f->ForeignField());
    EXPECT_EQ(f->ValueFmt(), u"Kö"_s);
    EXPECT_EQ(f->Value(), u"Kö"_s);
    EXPECT_EQ(calls, 2);
    kunden.Next(); // a null value reads as empty
    EXPECT_EQ(f->ValueFmt(), QString());

    // printed as the host shows the field; the designer names its own dataset and caption
    kunden.First();
    // The cut is applied to the text the handler returns: in Köln shortened to two characters is
    // in.
    kunden.FieldByName(u"Ort"_s).SetOnGetText(
        [](const TField &field, QString &text, bool) { text = u"in "_s + field.AsString(); });
    kunden.FieldByName(u"Ort"_s).SetDisplayLabel(u"Wohnort"_s);
    EXPECT_EQ(f->ValueFmt(), u"in"_s); // cut to two characters
    auto *whole = Add<TQvReportField>(u"Kunden.Ort"_s);
    EXPECT_EQ(whole->ValueFmt(), u"in Köln"_s);
    EXPECT_EQ(whole->Value(), u"in Köln"_s);
    report.Designing = true;
    whole->SetCaption(u"Ort: "_s);
    EXPECT_EQ(whole->ValueFmt(), u"Ort: [Kunden].[Wohnort]"_s);
    report.Designing = false;

    // The bracketed form is not taken as a reference to another dataset.
    EXPECT_FALSE(Add<TQvReportField>(u"[Kunden].[Ort]"_s)->ForeignField());
    auto *missing = Add<TQvReportField>(u"Lieferanten.Ort"_s);
    missing->SetCaption(u"Ort: "_s);
    EXPECT_EQ(missing->ValueFmt(), u"Ort: "_s);
    // kunden is local to this test while the registry belongs to the fixture, so the entry must go
    // before kunden is destroyed.
    dataSets.Unregister(&kunden);
    EXPECT_EQ(dataSets.Find(u"Kunden"_s), nullptr);
}

TEST_F(ReportFieldsTest, NextRecordWhileTheGroupChanges)
{
    auto *f = Add<TQvReportField>(u"Name"_s);
    f->SetCaption(u"N: "_s);
    f->SetUseNextRecord(true);
    cache->SetCurrentRowIndex(0);
    EXPECT_EQ(f->ValueFmt(), u"N: Schmidt"_s);
    // UseNextRecord has an effect only while this is set: with row 0 current the field then prints
    // A from row 1.
    report.GroupChanging = true;
    EXPECT_EQ(f->ValueFmt(), u"N: A"_s);
    cache->SetCurrentRowIndex(4); // the last row: no next one
    EXPECT_EQ(f->ValueFmt(), u"N: "_s);
}

TEST_F(ReportFieldsTest, CountsAndTextSums)
{
    cache->SetCurrentRowIndex(2);
    auto *count = Add<TQvReportSum>(u"Name"_s);
    count->SetSumType(stCount);
    EXPECT_EQ(count->AlignmentH(), taRightJustify);
    count->SetRunningSum(true);
    // The running count covers rows 0 to 2, and the row with the empty name counts too. ValueFmt
    // adds two decimals, Value does not.
    EXPECT_EQ(count->ValueFmt(), u"3,00"_s);
    EXPECT_EQ(count->Value(), u"3"_s);
    count->SetCaption(u"%d Posten"_s);
    EXPECT_EQ(count->ValueFmt(), u"3 Posten"_s);

    cache->SetCurrentRowIndex(3);
    auto *text = Add<TQvReportSum>(u"Name"_s);
    text->SetSumType(stTextSum);
    text->SetRunningSum(true);
    text->Prepare();
    // rows 1 to 3: A, an empty text, B; row 0 (Schmidt) is cut off by the filter below
    text->SetFilter(u"  Betrag > 1 "_s);
    EXPECT_EQ(text->Filter(), u"Betrag > 1"_s);
    EXPECT_EQ(text->ValueFmt(), u"A \u2022 B"_s);
    // For a text sum the caption is the separator between the texts, not a prefix; without one a
    // bullet is used.
    text->SetCaption(u", "_s);
    EXPECT_EQ(text->ValueFmt(), u"A, B"_s);

    report.Designing = true;
    EXPECT_EQ(count->Value(), u"Anzahl(Name)"_s);
    EXPECT_EQ(text->ValueFmt(), u"TextSum(Name)"_s);
}

TEST_F(ReportFieldsTest, RunningGroupAndHeaderRanges)
{
    data.Fields(1).SetDisplayFormat(u"#,##0.00"_s);
    auto *group = Add<TQvReportSum>(u"Betrag"_s);
    auto *running = Add<TQvReportSum>(u"Betrag"_s);
    running->SetRunningSum(true);

    // the group footer after rows 0..2, then after rows 3..4
    report.PaintState = psGroupFooters;
    // A group sum runs from LastCacheIndex to the current row. Cleanup moves that start behind the
    // current row, here to 3, so the next footer adds only 4 + 5 = 9. The running sum still begins
    // at row 0 and reaches 15.
    cache->SetCurrentRowIndex(2);
    EXPECT_EQ(group->ValueFmt(), u"6,00"_s);
    group->Cleanup();
    EXPECT_EQ(group->LastCacheIndex(), 3);
    cache->SetCurrentRowIndex(4);
    EXPECT_EQ(group->ValueFmt(), u"9,00"_s);
    EXPECT_EQ(running->ValueFmt(), u"15,00"_s);
    EXPECT_EQ(running->Value(), u"15"_s);
    group->Prepare(); // a new pass starts at the first row
    EXPECT_EQ(group->ValueFmt(), u"15,00"_s);

    // in a group header: from the current row to the group's last row
    detail->groupLast = 3;
    // Rows 1 to 3 give 2 + 3 + 4 = 9, while the running sum takes rows 0 and 1, 1 + 2 = 3.
    // PaintState is unchanged, so it is the band's answer in GroupLastRow that selects this range.
    cache->SetCurrentRowIndex(1);
    EXPECT_EQ(group->ValueFmt(), u"9,00"_s);
    EXPECT_EQ(running->ValueFmt(), u"3,00"_s); // running sums ignore the group

    // the sum's drill-down range
    group->Cleanup();
    report.PaintState = 0;
    detail->groupLast = -1;
    // Cleanup ran at row 1, so the range starts at 2. With PaintState at 0 it also ends at 2,
    // before the current row 3.
    cache->SetCurrentRowIndex(3);
    TQvCoordListItem *entry = group->RememberCoordinates(QRect(0, 0, 10, 10));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->RecNoRangeFrom, 2);
    EXPECT_EQ(entry->RecNoRangeTo, 2);
}

TEST_F(ReportFieldsTest, FieldsNeedADetailBand)
{
    report.detail = nullptr;
    try {
        TQvReportField f(elements.get());
        FAIL() << "created without a detail band";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"The report has no detail band."_s);
    }
    // While the report is loading, a missing detail band is accepted and the constructors do not
    // throw.
    report.Loading = true;
    EXPECT_NO_THROW(TQvReportSum s(elements.get()));
    EXPECT_NO_THROW(TQvReportLabel l(elements.get()));
}

TEST_F(ReportFieldsTest, BarcodePrintsAsTextButNotOnLabelPrinters)
{
    report.Font.Name = u"DejaVu Sans"_s;
    cache->SetCurrentRowIndex(0);
    auto *b = Add<TQvReportBarcode>(u"Name"_s);
    EXPECT_TRUE(b->ShowCaption());
    EXPECT_EQ(b->PropertyList().ItemByName(u"BarCodeBarWidth"_s), nullptr);
    // Paints the barcode on a white image and returns the number of pixels that changed. The
    // painter is ended before the pixels are read.
    auto paint = [&] {
        QImage img(200, 60, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::white);
        QPainter p(&img);
        SetZoomMapping(p, 0, 0, 1);
        double x0 = 0, y0 = 0;
        b->Paint(p, x0, y0, 1, true);
        p.end();
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += img.pixel(x, y) != QColor(Qt::white).rgb();
        return ink;
    };
    EXPECT_GT(paint(), 20);
    QString commands;
    report.PrintResultStr = &commands;
    report.LabelPrinterType = true;
    // On a label printer the barcode leaves neither ink nor a text command, although a command
    // string is present.
    EXPECT_EQ(paint(), 0);
    EXPECT_TRUE(commands.isEmpty());
    b->UpdatePropertyList();
    EXPECT_NE(b->PropertyList().ItemByName(u"BarCodeBarWidth"_s), nullptr);

    auto *copy = Add<TQvReportBarcode>(u"x"_s);
    b->SetBarCodeType(1);
    b->SetShowCaption(false);
    // Assign also takes over the field name, so x is replaced by Name.
    copy->Assign(*b);
    EXPECT_EQ(copy->BarCodeType(), 1);
    EXPECT_FALSE(copy->ShowCaption());
    EXPECT_EQ(copy->FieldName(), u"Name"_s);
}

TEST(ReportFieldsExcelTest, CellValuesByFieldType)
{
    struct Case
    {
        int type;
        QString text;
        QVariant value;
        QString format;
    } cases[] = {
        {3, u"42"_s, qint64(42), QString()},
        {3, u"x"_s, qint64(0), QString()},
        {6, u"1.234,5"_s, 1234.5, u"#.##0,00"_s},
        {38, u"123456789"_s, qint64(234567891), u"#######0\\.0"_s},
        {39, u"202612"_s, qint64(122026), u"00\\.0000"_s},
        {40, u"20261215"_s, u"15.12.2026"_s, u"TT.MM.JJJJ"_s},
        {1, u"=A1"_s, u"'=A1"_s, QString()},
        {1, u"a\rb\n\t"_s, u"ab"_s, QString()},
        {1, u"  "_s, QVariant(), QString()},
    };
    // Type 38 moves the first digit to the end, and the format sets a dot before it: 123456789
    // becomes 234567891, shown as 23456789.1. Type 39 puts the last two digits in front, so 202612
    // is shown as 12.2026. A text starting with = gets an apostrophe, line breaks and tabs are
    // removed, and blanks alone give an empty value. For type 3 a text that is no number becomes
    // 0.
    for (const Case &c : cases) {
        const TExcelCellValue cell = ExcelCellValue(c.type, c.text);
        EXPECT_EQ(cell.Value, c.value) << c.type << " " << c.text.toStdString();
        EXPECT_EQ(cell.NumberFormat, c.format) << c.type;
    }
}

#include "QvReportFieldsTest.moc"
