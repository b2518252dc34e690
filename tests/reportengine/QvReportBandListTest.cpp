/*
 * Lays out small in-memory reports and compares the bands found on each page with hand-written
 * lists. The fixture registers a three-column data set, builds bands over it and leaves design
 * mode; Page() then paints into a throwaway image and turns the coordinate list into short
 * strings. A detail band has to be added before its group bands, because these join the detail
 * band selected at that moment. Further tests cover cached page counts, layouts resumed from
 * stored page starts, and the order of the band list.
 */
#include "reportengine/QvReportBandList.h"

#include "platform/DataSet.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A report over rows (Konto, Sub, Betrag) whose pages are read back as the bands drawn on
// them: "Name" for page bands, "Name:value" for group bands (their group field at the
// row they show) and "D:KontoSub" for detail rows.
class PagingTest : public ::testing::Test
{
public:
    TQvReport report;
    TReportDataSets dataSets;
    TMemDataSet data;
    // Set by Band() to the detail band added last. Page() reads row values from its cache, and
    // while it is null every value reads as "-".
    TQvReportDetailBand *detail = nullptr;

    void SetUp() override
    {
        RegisterReportClasses();
        report.DataSets = &dataSets;
        data.AddField(u"Konto"_s, ftString, 10);
        data.AddField(u"Sub"_s, ftString, 10);
        data.AddField(u"Betrag"_s, ftFloat);
        data.Open();
        dataSets.Register(&data, u"qryBelege"_s);
    }

    void Rows(const QList<QVariantList> &rows)
    {
        for (const QVariantList &row : rows)
            data.AppendRecord(row);
    }

    template <class T> T *Band(const QString &name, double height = 10)
    {
        auto *band =
            static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
        band->SetName(name);
        band->SetfHeight(height);
        if (auto *d = qobject_cast<TQvReportDetailBand *>(band)) {
            detail = d;
            d->SetDataSetName(u"qryBelege"_s);
            d->SetSelected(true); // group bands created next belong to it
        }
        report.BandList().Renumber();
        return band;
    }
    TQvReportGroupHeaderBand *Group(const QString &name, const QString &field, double height = 10)
    {
        auto *g = Band<TQvReportGroupHeaderBand>(name, height);
        g->SetGroupFields(field);
        return g;
    }

    void Print() { report.SetDesignMode(false); }

    QStringList Page(int page)
    {
        report.CurrentPage = page;
        // Nothing looks at the pixels, so a 50 x 50 image will do for a page of whatever size; the
        // paint is needed for the entries it leaves in the coordinate list.
        QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        report.PaintToCanvas(painter);
        QStringList content;
        TDataSetCache *cache = detail ? detail->DataCache() : nullptr;
        // A row number outside the cache gives "-" instead of a read out of range. A detail band
        // without rows joins two such values and appears as "D:--".
        auto value = [cache](int row, int field) {
            return cache && row >= 0 && row < cache->Count() ? cache->GetAsString(row, field)
                                                             : u"-"_s;
        };
        for (int i = 0; i < report.CoordList().Count(); ++i) {
            const TQvCoordListItem *entry = report.CoordList().Items(i);
            auto *band = qobject_cast<TQvReportBand *>(entry->Owner);
            if (!band)
                continue;
            // A group header picks its column by its group field, but a footer only by the last
            // letter of its name: "FK" reads Konto, every other name Sub. A footer renamed without
            // the final K would therefore show another column.
            QString text = band->Name();
            if (qobject_cast<TQvReportDetailBand *>(band))
                text += u':' + value(entry->RecNo, 0) + value(entry->RecNo, 1);
            else if (auto *g = qobject_cast<TQvReportGroupHeaderBand *>(band))
                text += u':' + value(entry->RecNo, g->GroupFields() == u"Konto" ? 0 : 1);
            else if (qobject_cast<TQvReportGroupFooterBand *>(band))
                text += u':' + value(entry->RecNo, band->Name().endsWith(u'K') ? 0 : 1);
            content << text;
        }
        return content;
    }

    QList<QStringList> AllPages()
    {
        QList<QStringList> pages;
        const int count = report.GetPageCount();
        for (int p = 1; p <= count; ++p)
            pages << Page(p);
        return pages;
    }
};

// One case of a table, with a report of its own.
class PagingCase : public PagingTest
{
public:
    // The gtest base class leaves TestBody pure virtual; the empty body makes it possible to
    // create the fixture as a plain object inside a running test.
    void TestBody() override {}
};

} // namespace

TEST_F(PagingTest, WithoutDetailBandThereIsNoPage)
{
    Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    Print();
    EXPECT_EQ(report.GetPageCount(), 0);
    EXPECT_TRUE(Page(1).isEmpty());
}

TEST_F(PagingTest, TwoGroupLevelsPaintInnerFooterFirstAndHeadersOuterFirst)
{
    Rows({{u"A"_s, u"x"_s, 1.0}, {u"A"_s, u"y"_s, 2.0}, {u"B"_s, u"y"_s, 3.0}});
    Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    Band<TQvReportDetailBand>(u"D"_s);
    Group(u"GS"_s, u"Sub"_s);   // created first: the inner level
    Group(u"GK"_s, u"Konto"_s); // the outer level
    Band<TQvReportGroupFooterBand>(u"FS"_s);
    Band<TQvReportGroupFooterBand>(u"FK"_s);
    Band<TQvReportPageFooterBand>(u"Fuss"_s);
    Print();
    EXPECT_EQ(report.GetPageCount(), 1);
    // Between the rows Ay and By only Konto changes. The inner group still closes and opens again
    // with the same value y, since a change of the outer level ends the level inside it.
    EXPECT_EQ(Page(1), (QStringList{u"Kopf"_s, u"GK:A"_s, u"GS:x"_s, u"D:Ax"_s, u"FS:x"_s,
                                    u"GS:y"_s, u"D:Ay"_s, u"FS:y"_s, u"FK:A"_s, u"GK:B"_s,
                                    u"GS:y"_s, u"D:By"_s, u"FS:y"_s, u"FK:B"_s, u"Fuss"_s}));
}

TEST_F(PagingTest, PageBreakTables)
{
    struct Case
    {
        const char *name;
        std::function<void(PagingTest &)> build;
        QList<QStringList> pages;
    };
    const QList<QVariantList> abRows = {
        {u"A"_s, u"x"_s, 1.0}, {u"A"_s, u"y"_s, 2.0}, {u"B"_s, u"y"_s, 3.0}};
    const Case cases[] = {
        {"a title page holds the headers up to it and the footers",
         [&](PagingTest &t) {
             t.Rows(abRows);
             // The break ends page 1 after this header, so the second header and all rows move to
             // page 2, while the page footer appears on both.
             t.Band<TQvReportPageHeaderBand>(u"Titel"_s)->SetPagebreak(true);
             t.Band<TQvReportPageHeaderBand>(u"Kopf"_s);
             t.Band<TQvReportDetailBand>(u"D"_s);
             t.Band<TQvReportPageFooterBand>(u"Fuss"_s);
         },
         {{u"Titel"_s, u"Fuss"_s}, {u"Kopf"_s, u"D:Ax"_s, u"D:Ay"_s, u"D:By"_s, u"Fuss"_s}}},
        {"a footer's page break at the very end opens no empty page",
         [&](PagingTest &t) {
             t.Rows(abRows);
             t.Band<TQvReportDetailBand>(u"D"_s);
             t.Group(u"GK"_s, u"Konto"_s);
             // The footer breaks after Konto A and after Konto B, but only the first break has
             // something to follow it: two pages, not three.
             t.Band<TQvReportGroupFooterBand>(u"FK"_s)->SetPagebreak(true);
         },
         {{u"GK:A"_s, u"D:Ax"_s, u"D:Ay"_s, u"FK:A"_s}, {u"GK:B"_s, u"D:By"_s, u"FK:B"_s}}},
        {"a row that does not fit goes to the next page; footers without print-if-end "
         "leave the last page",
         [&](PagingTest &t) {
             t.Rows(abRows);
             // The margin comes to 187 mm. The page header runs from 10 to 30, and the printable
             // area ends at 110, where the two footers of 10 mm each take the space from 90 on.
             // Rows Ax (30 to 60) and Ay (60 to 90) just fill the rest.
             t.report.SetBottomMargin(297 - 10 - 100); // 100 mm print area
             t.Band<TQvReportPageHeaderBand>(u"Kopf"_s, 20);
             t.Band<TQvReportDetailBand>(u"D"_s, 30);
             t.Band<TQvReportPageFooterBand>(u"Ende"_s, 10);
             t.Band<TQvReportPageFooterBand>(u"Fuss"_s, 10)->SetPrintIfEOF(false);
         },
         // rows at 30 and 60 mm; a third would end at 120, below the footers at 90
         {{u"Kopf"_s, u"D:Ax"_s, u"D:Ay"_s, u"Fuss"_s, u"Ende"_s},
          {u"Kopf"_s, u"D:By"_s, u"Ende"_s}}},
        {"a detail band with a page break takes one page per row",
         [&](PagingTest &t) {
             t.Rows(abRows);
             t.Band<TQvReportDetailBand>(u"D"_s)->SetPagebreak(true);
         },
         {{u"D:Ax"_s}, {u"D:Ay"_s}, {u"D:By"_s}}},
        {"without rows the detail band is painted once, the group header not",
         [&](PagingTest &t) {
             t.Band<TQvReportDetailBand>(u"D"_s);
             t.Group(u"GK"_s, u"Konto"_s);
         },
         {{u"D:--"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp only for the fixture it creates itself, so each case calls it by hand
        // before adding rows or bands. A fresh object keeps the bands and rows of one case out of
        // the next.
        PagingCase t;
        t.SetUp();
        c.build(t);
        t.Print();
        EXPECT_EQ(t.AllPages(), c.pages);
    }
}

TEST_F(PagingTest, StalePageShowsHeadersAndFootersOnlyThenNothing)
{
    Rows({{u"A"_s, u"x"_s, 1.0}, {u"B"_s, u"x"_s, 2.0}});
    Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    Band<TQvReportDetailBand>(u"D"_s)->SetPagebreak(true);
    Band<TQvReportPageFooterBand>(u"Fuss"_s);
    Print();
    ASSERT_EQ(report.GetPageCount(), 2);
    EXPECT_EQ(Page(2), (QStringList{u"Kopf"_s, u"D:Bx"_s, u"Fuss"_s}));
    // One row a page makes page 3 the first past the end and page 4 the second; only the first of
    // them still gets its header and footer.
    EXPECT_EQ(Page(3), (QStringList{u"Kopf"_s, u"Fuss"_s}));
    EXPECT_TRUE(Page(4).isEmpty());
}

TEST_F(PagingTest, ChangesOfDataOrModeCountAgain)
{
    Rows({{u"A"_s, u"x"_s, 1.0}, {u"B"_s, u"x"_s, 2.0}});
    Band<TQvReportDetailBand>(u"D"_s)->SetPagebreak(true);
    Print();
    EXPECT_EQ(report.GetPageCount(), 2);
    data.AppendRecord({u"C"_s, u"x"_s, 3.0});
    EXPECT_EQ(report.GetPageCount(), 2); // cached until the data is invalidated
    detail->InvalidateCachedData();
    EXPECT_EQ(report.GetPageCount(), 3);

    // Design mode drops the count to -1, the mark for pages not yet counted, and the next request
    // after leaving it counts afresh.
    report.SetDesignMode(true);
    EXPECT_EQ(report.PageCount, -1);
    report.SetDesignMode(false);
    EXPECT_EQ(report.GetPageCount(), 3);
    // Three one-row pages cannot give 7, so getting 3 back shows that SetPrintOriginal discarded
    // the stored count.
    report.PageCount = 7; // a stale cached value
    report.SetPrintOriginal(false);
    EXPECT_EQ(report.GetPageCount(), 3);
}

TEST_F(PagingTest, ResumedPagesEqualPagesLaidOutFromTheStart)
{
    QList<QVariantList> rows;
    // Konto changes every 7 rows and Sub every 3, so the levels cut across each other: rows 6 to 8
    // all have Sub 2, but Konto goes from A to B at row 7.
    for (int i = 0; i < 60; ++i)
        rows.append({QString(QChar(u'A' + i / 7)), QString::number(i / 3), double(i)});
    Rows(rows);
    // Leaves 80 mm, of which page header and footer take 20. A full Konto group has 49 mm of rows
    // plus at least 14 mm of headers, more than the remaining 60, so groups and their sums run
    // across page ends.
    report.SetBottomMargin(297 - 10 - 80);
    Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    Band<TQvReportDetailBand>(u"D"_s, 7);
    Group(u"GS"_s, u"Sub"_s, 6);
    Group(u"GK"_s, u"Konto"_s, 8);
    Band<TQvReportGroupFooterBand>(u"FS"_s, 5);
    auto *fk = Band<TQvReportGroupFooterBand>(u"FK"_s, 9);
    auto *sum = static_cast<TQvReportSum *>(
        fk->Elements().Add(std::make_unique<TQvReportSum>(&fk->Elements())));
    sum->SetFieldName(u"Betrag"_s);
    Band<TQvReportPageFooterBand>(u"Fuss"_s);
    Print();
    const int count = report.GetPageCount();
    ASSERT_GT(count, 10);

    // every page from the start, as the first pass of a fresh count would lay it out
    QList<QStringList> fresh;
    QStringList freshSums;
    for (int p = 1; p <= count; ++p) {
        report.BandList().InvalidatePageStarts();
        fresh << Page(p);
        freshSums << sum->ValueFmt();
        EXPECT_EQ(report.BandList().LastResumedFrom(), 0);
    }
    // now in turn: each page starts from the one before it
    report.BandList().InvalidatePageStarts();
    for (int p = 1; p <= count; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Page(p), fresh[p - 1]);
        EXPECT_EQ(sum->ValueFmt(), freshSums[p - 1]);
        // Page 1 has no page before it and page 2 is left unchecked; from page 3 on the layout
        // must have resumed, page 3 at 2, page 4 at 3.
        if (p > 2) {
            EXPECT_EQ(report.BandList().LastResumedFrom(), p - 1);
        }
    }
    EXPECT_GE(report.BandList().PageStartCount(), count - 1);
    // backwards too, and past the end
    for (int p = count; p >= 1; --p)
        EXPECT_EQ(Page(p), fresh[p - 1]) << p;
    report.BandList().InvalidatePageStarts();
    // The first call works without stored starts, the second may use what the first left behind;
    // both must give the same page.
    const QStringList stale = Page(count + 1);
    EXPECT_EQ(Page(count + 1), stale);
    EXPECT_EQ(stale, (QStringList{u"Kopf"_s, u"Fuss"_s}));
    // a change of the report forgets the page starts
    fk->SetName(u"FK2"_s);
    EXPECT_EQ(report.BandList().PageStartCount(), 0);
}

TEST_F(PagingTest, EveryPageShowsItsNumberAndTheCount)
{
    for (int i = 0; i < 3; ++i)
        Rows({{QString::number(i), u"x"_s, 1.0}});
    auto *head = Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    Band<TQvReportDetailBand>(u"D"_s)->SetPagebreak(true);
    auto *count = static_cast<TQvReportSystemDataLabel *>(
        head->Elements().Add(std::make_unique<TQvReportSystemDataLabel>(&head->Elements())));
    count->SetSystemDataType(sdNumPages);
    count->SetCaption(u"von %d"_s);
    auto *number = static_cast<TQvReportSystemDataLabel *>(
        head->Elements().Add(std::make_unique<TQvReportSystemDataLabel>(&head->Elements())));
    number->SetCaption(u"Seite %d"_s);
    QStringList shown;
    report.OnGetValue = [&shown](TQvReportBase *, TQvReportListItem *, QString &text) {
        shown << text;
    };
    Print();
    // painting a page before the pages are counted counts them first, on the page asked
    report.PageCount = -1;
    // Exactly two texts may arrive: the counting pass that runs first must not report label texts,
    // and it has to leave CurrentPage at 2.
    Page(2);
    EXPECT_EQ(shown, (QStringList{u"von 3"_s, u"Seite 2"_s}));
    EXPECT_EQ(report.CurrentPage, 2);
    shown.clear();
    Page(3);
    EXPECT_EQ(shown, (QStringList{u"von 3"_s, u"Seite 3"_s}));
}

TEST_F(PagingTest, SortAndRenumberKeepThePageOrder)
{
    Band<TQvReportPageFooterBand>(u"Fuss"_s);
    Band<TQvReportDetailBand>(u"D1"_s);
    Group(u"G1"_s, u"Konto"_s);
    Group(u"G2"_s, u"Sub"_s);
    Band<TQvReportGroupFooterBand>(u"F1"_s);
    Band<TQvReportBand>(u"Frei"_s);
    Band<TQvReportPageHeaderBand>(u"Kopf"_s);
    QStringList order;
    for (int i = 0; i < report.BandList().Count(); ++i)
        order << report.BandList().Band(i)->Name() + u'/' +
                     QString::number(report.BandList().Band(i)->VPosIndex());
    // The number after the slash counts within a band's kind. Group headers count upwards from the
    // detail band: G1, created first, is 1 and lies next to it, G2 is 2 and lies outside.
    EXPECT_EQ(order, (QStringList{u"Kopf/1"_s, u"Frei/1"_s, u"G2/2"_s, u"G1/1"_s, u"D1/1"_s,
                                  u"F1/1"_s, u"Fuss/1"_s}));
    EXPECT_EQ(report.BandList().ItemByName(u"G1"_s)->Name(), u"G1"_s);
    EXPECT_EQ(report.BandList().ItemByName(u"g1"_s), nullptr);
}
