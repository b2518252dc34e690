/*
 * Checks report bands one at a time: default names and sort positions, selection, fonts, heights,
 * painting, and what a detail band makes of its data. A minimal report holding just a band list
 * takes the place of a full one, and an in-memory data set is registered under the name by which
 * the detail band finds it. CacheData() fills the band's cache with the sorted and filtered rows,
 * which group changes, sums and row variables then read. A test therefore calls it after setting
 * sort order or filter and before reading rows.
 */
#include "reportengine/QvReportBands.h"

#include "common/EngineConnection.h"
#include "expression/Evaluate.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class TBandsTestReport : public TQvReportBase
{
public:
    TQvReportList bands{this};
    TQvReportList *Bands() const override { return const_cast<TQvReportList *>(&bands); }
    TQvReportListItem *FirstDetailBand() const override
    {
        for (int i = 0; i < bands.Count(); ++i)
            if (qobject_cast<TQvReportDetailBand *>(bands.Items(i)))
                return bands.Items(i);
        return nullptr;
    }
};

class ReportBandsTest : public ::testing::Test
{
protected:
    TBandsTestReport report;
    TReportDataSets dataSets;
    TMemDataSet data;

    void SetUp() override
    {
        report.DataSets = &dataSets;
        data.AddField(u"Name"_s, ftString, 40);
        data.AddField(u"Ort"_s, ftString, 40);
        data.AddField(u"Betrag"_s, ftFloat);
        dataSets.Register(&data, u"qryKunden"_s);
    }

    template <class T> T *AddBand()
    {
        return static_cast<T *>(report.bands.Add(std::make_unique<T>(&report.bands)));
    }

    // Adds the rows and binds the band but does not call CacheData(); the tests do that
    // themselves, once a sort order or filter is set.
    TQvReportDetailBand *BoundDetail(const QList<QVariantList> &rows)
    {
        for (const QVariantList &row : rows)
            data.AppendRecord(row);
        auto *d = AddBand<TQvReportDetailBand>();
        d->SetDataSetName(u"qryKunden"_s);
        return d;
    }

    QStringList Names(TQvReportDetailBand *d, int field)
    {
        QStringList names;
        for (int i = 0; i < d->DataCache()->Count(); ++i)
            names << d->DataCache()->GetAsString(i, field);
        return names;
    }
};

} // namespace

TEST_F(ReportBandsTest, DefaultNamesAndSortIndexes)
{
    // Has to come first: with no detail band in the list a group header has nothing to belong to,
    // and its constructor throws.
    EXPECT_THROW(TQvReportGroupHeaderBand g(&report.bands), Exception);
    auto *plain = AddBand<TQvReportBand>();
    auto *head1 = AddBand<TQvReportPageHeaderBand>();
    auto *head2 = AddBand<TQvReportPageHeaderBand>();
    auto *detail = AddBand<TQvReportDetailBand>();
    detail->SetSelected(true); // new group bands take the selected detail band
    auto *group = AddBand<TQvReportGroupHeaderBand>();
    auto *footer = AddBand<TQvReportGroupFooterBand>();
    auto *pageFooter = AddBand<TQvReportPageFooterBand>();
    // The sort index puts the bands in page order. Page headers count up from -99, plain bands use
    // their own number, the group header lies just below the detail band's 1000 and the group
    // footer just above it (999 and 1001), and page footers start at 100001.
    struct Case
    {
        TQvReportBand *band;
        QString name;
        int sortIndex;
        TVPosition position;
    } cases[] = {
        {plain, u"Band 1"_s, 1, vpOther},
        {head1, u"Überschrift 1"_s, -99, vpPageHeader},
        {head2, u"Überschrift 2"_s, -98, vpPageHeader},
        {detail, u"Detailband 1"_s, 1000, vpDetail},
        {group, u"Gruppe 1"_s, 999, vpGroupHeader},
        {footer, u"Gruppenfuß 1"_s, 1001, vpGroupFooter},
        {pageFooter, u"Fußzeile 1"_s, 100001, vpPageFooter},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.band->Name(), c.name);
        EXPECT_EQ(c.band->GetBandSortIndex(), c.sortIndex) << c.name.toStdString();
        EXPECT_EQ(c.band->VPosition(), c.position) << c.name.toStdString();
        EXPECT_DOUBLE_EQ(c.band->Height(), 10);
        EXPECT_DOUBLE_EQ(c.band->Width(), 190); // the printable width
    }
    EXPECT_EQ(footer->GroupHeader(), group);
    EXPECT_TRUE(pageFooter->PrintIfEOF());
    EXPECT_EQ(plain->PropertyList().ItemByName(u"Top"_s), nullptr);

    // selecting a detail band co-selects its group bands
    detail->SetSelected(false);
    // The band was first selected before its group bands existed, so it had to be deselected; this
    // second selection is the one that reaches them.
    detail->SetSelected(true);
    EXPECT_TRUE(group->CoSelected());
    EXPECT_TRUE(footer->CoSelected());
    head1->SetSelected(true);
    EXPECT_FALSE(detail->Selected());
    EXPECT_TRUE(head2->CoSelected());
    EXPECT_FALSE(group->CoSelected());

    // an unbound group footer sorts at its bare index, among the plain bands
    TBandsTestReport empty;
    // The list has no detail band that a new group footer could take, hence the loading state; the
    // owner is then given by name, and "Weg" matches no band.
    empty.Loading = true;
    empty.bands.Add(std::make_unique<TQvReportBand>(&empty.bands));
    auto *loose = static_cast<TQvReportGroupFooterBand *>(
        empty.bands.Add(std::make_unique<TQvReportGroupFooterBand>(&empty.bands)));
    loose->SetOwnerDetailBandName(u"Weg"_s);
    EXPECT_EQ(loose->GetBandSortIndex(), 1);
}

TEST_F(ReportBandsTest, TopMovesTheBandInTheList)
{
    TQvReportBand *b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = AddBand<TQvReportBand>();
        // Painting normally records this. Set by hand, with the default height of 10, the bands
        // cover 0 to 10, 10 to 20 and 20 to 30.
        b[i]->LastTop = 10.0 * i;
    }
    b[0]->SetTop(16); // its middle at 21 lies in the third band
    EXPECT_EQ(report.bands.IndexOf(b[0]), 2);
    EXPECT_EQ(report.bands.IndexOf(b[1]), 0);
    // The value given to SetTop only chooses a place in the list; Top() does not give back the 16.
    EXPECT_DOUBLE_EQ(b[0]->Top(), 0);
    b[0]->SetTop(-50); // above the first band
    EXPECT_EQ(report.bands.IndexOf(b[0]), 0);
    report.Loading = true;
    // 100 would otherwise send the band to the end, but while loading the order of the list must
    // stay.
    b[0]->SetTop(100);
    EXPECT_EQ(report.bands.IndexOf(b[0]), 0);
}

TEST_F(ReportBandsTest, FontAndPenPassToElementsThatKeptTheBands)
{
    auto *band = AddBand<TQvReportBand>();
    report.Loading = true;
    auto *same = static_cast<TQvReportLabel *>(
        band->Elements().Add(std::make_unique<TQvReportLabel>(&band->Elements())));
    auto *own = static_cast<TQvReportLabel *>(
        band->Elements().Add(std::make_unique<TQvReportLabel>(&band->Elements())));
    TQvFont f = own->Font();
    f.Size = 20;
    own->SetFont(f);
    TQvFont newFont = band->Font();
    newFont.Name = u"Courier"_s;
    newFont.Size = 8;
    newFont.Style = 1;
    // The comparison runs attribute by attribute: "own" still had the band's name and style and
    // takes the new ones, but its size of 20 differed and stays.
    band->SetFont(newFont);
    EXPECT_EQ(same->Font(), newFont);
    EXPECT_EQ(own->Font().Name, u"Courier"_s);
    EXPECT_EQ(own->Font().Size, 20);
    EXPECT_EQ(own->Font().Style, 1u);

    TQvPen pen = band->Pen();
    pen.Color = clMaroon;
    band->SetPen(pen);
    EXPECT_EQ(same->Pen().Color, clMaroon);
}

TEST_F(ReportBandsTest, AutomaticHeight)
{
    auto *band = AddBand<TQvReportBand>();
    band->SetHeight(20);
    band->SetAutoHeight(true);
    EXPECT_DOUBLE_EQ(band->RealHeight(), 20); // no elements
    auto *l = static_cast<TQvReportLabel *>(
        band->Elements().Add(std::make_unique<TQvReportLabel>(&band->Elements())));
    l->Loading = true;
    l->SetTop(2);
    l->SetfHeight(4);
    l->SetCaption(u"eins\nzwei\ndrei\nvier\nfünf"_s);
    l->SetAutoHeight(true);
    l->SetAlignmentV(tljMultiline);
    const double text = l->RealHeight();
    // At its designed 4 mm the label would give 2 + 4 + 14 = 20, the band's set height, and the
    // check below could not tell growth from none; five lines of text rule that out.
    EXPECT_GT(text, 12);
    // the text's bottom plus the designed gap of 14 mm below the element
    EXPECT_DOUBLE_EQ(band->RealHeight(), 2 + text + 14);
    report.Designing = true;
    EXPECT_DOUBLE_EQ(band->RealHeight(), 20);
    band->SetMinimized(true); // shown minimized in the designer only
    EXPECT_DOUBLE_EQ(band->RealHeight(), 5);
    report.Designing = false;
    EXPECT_DOUBLE_EQ(band->RealHeight(), 2 + text + 14);
}

TEST_F(ReportBandsTest, SortOrderWithCutsAndDescendingKeys)
{
    auto *d = BoundDetail({{u"Bergmann"_s, u"Köln"_s, 1.0},
                           {u"Bergfeld"_s, u"Bonn"_s, 2.0},
                           {u"Adler"_s, u"Köln"_s, 3.0},
                           {u"Berger"_s, u"Köln"_s, 4.0}});
    EXPECT_EQ(d->DataSetName(), u"qryKunden"_s);
    // A trailing minus sorts descending, [1..4] compares only characters 1 to 4, and a field the
    // data set does not have is dropped, so three entries give two keys. The expected keys list
    // field index, ascending, first and last character, with 0 and 0 for an uncut text.
    d->SetSortOrder(u"Ort-; Name[1..4]; Gibtsnicht"_s);
    const TSortFields keys = d->ParseSortOrder();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], (TSortField{1, false, 0, 0}));
    EXPECT_EQ(keys[1], (TSortField{0, true, 1, 4}));
    d->CacheData();
    ASSERT_EQ(d->DataCache()->Count(), 4);
    EXPECT_EQ(Names(d, 1), (QStringList{u"Köln"_s, u"Köln"_s, u"Köln"_s, u"Bonn"_s}));
    // Within Köln the cut names are "Berg", "Adle" and "Berg": Adler comes first, while Bergmann
    // and Berger tie, and the test leaves their order open.
    EXPECT_EQ(Names(d, 0).first(), u"Adler"_s);

    // A single number cuts out just that character, from 3 to 3. In [5..2] the end lies before the
    // start and is discarded, leaving 0.
    d->SetSortOrder(u"Name[3];Name[5..2]"_s);
    const TSortFields cut = d->ParseSortOrder();
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0].CutFrom, 3);
    EXPECT_EQ(cut[0].CutTo, 3);
    EXPECT_EQ(cut[1].CutFrom, 5);
    EXPECT_EQ(cut[1].CutTo, 0);

    // Repeated fields are not merged; keys beyond MaxSortKeys are left out without an error.
    QStringList many;
    for (int i = 0; i < 120; ++i)
        many << u"Name"_s;
    d->SetSortOrder(many.join(u';'));
    EXPECT_EQ(d->ParseSortOrder().size(), TQvReportDetailBand::MaxSortKeys);

    d->SetDataSetName(u"qryFehlt"_s); // unknown: unbound, caches nothing, keeps the name
    EXPECT_EQ(d->DataSet(), nullptr);
    EXPECT_EQ(d->DataSetName(), u"qryFehlt"_s);
}

TEST_F(ReportBandsTest, FilterNarrowsTheCachedRows)
{
    auto *d = BoundDetail({{u"A"_s, u"Köln"_s, 1.0}, {u"B"_s, u"Bonn"_s, 2.0}});
    d->CacheData();
    EXPECT_EQ(d->DataCache()->Count(), 2);
    report.PageCount = 7;
    d->SetFilter(u"[Betrag] >= 2"_s);
    d->SetFilterActive(true);
    EXPECT_EQ(report.PageCount, 0); // the rows change: pages are counted again
    // The filter reaches the cached rows with this call: B with 2 passes, A with 1 does not.
    d->CacheData();
    EXPECT_EQ(d->DataCache()->Count(), 1);
}

TEST_F(ReportBandsTest, FilterOverAQueryKeepsEveryRowItsConditionsPass)
{
    // The database compares texts by code and never matches NULL; the filter reads "Ärger"
    // before "b" and NULL as an empty text.
    TDatabase db;
    db.SetLoginPrompt(false);
    db.SetConnectionString(TestSupport::EngineConnection(u"sqlite"_s, u"bandsdb"_s, u"bands.db"_s));
    db.Open();
    db.Execute(
        u"CREATE TABLE kunden (Name VARCHAR(40), Ort VARCHAR(40), Betrag DOUBLE PRECISION)"_s);
    db.Execute(u"INSERT INTO kunden VALUES ('Ärger', 'Köln', 1), ('apfel', NULL, NULL), "
               u"('Birne', 'Bonn', 2), (NULL, 'Ulm', 3)"_s);
    TQuery query(&db);
    query.SQL().Add(u"SELECT Name, Ort, Betrag FROM kunden"_s);
    query.Open(); // (the fields are known, as in a report whose query was open before)
    query.Close();
    dataSets.Register(&query, u"qryDb"_s);
    auto *d = AddBand<TQvReportDetailBand>();
    d->SetDataSetName(u"qryDb"_s);
    d->SetFilterActive(true);
    // Names come in the order of insertion, and the row without a name reads as an empty text.
    // That text is less than "b", so the first filter keeps it. The missing Betrag of apfel passes
    // both < 2 and <> 1, although SQL would drop the row for its NULL.
    const struct
    {
        const char16_t *filter;
        QStringList names;
    } cases[] = {
        {u"[Name] < \"b\"", {u"Ärger"_s, u"apfel"_s, u""_s}},
        {u"[Ort] ZERO \"\"", {u"apfel"_s}},
        {u"[Betrag] < 2", {u"Ärger"_s, u"apfel"_s}},
        {u"[Name] <> \"Birne\"~AND~[Betrag] <> 1", {u"apfel"_s, u""_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.filter).toStdString());
        d->SetFilter(QString::fromUtf16(c.filter));
        d->CacheData();
        EXPECT_EQ(Names(d, 0), c.names);
    }
}

TEST_F(ReportBandsTest, GroupChangesCompareTextsWithoutCaseAndNumbersByValue)
{
    auto *d = BoundDetail({{u"AB"_s, u"x"_s, 1.0},
                           {u"ab"_s, u"x"_s, 1.0},
                           {u"ab"_s, u"x"_s, 2.0},
                           {u"C"_s, u"x"_s, 2.0}});
    d->SetSelected(true);
    auto *byName = AddBand<TQvReportGroupHeaderBand>();
    byName->SetGroupFields(u"Name; Gibtsnicht"_s);
    auto *byAmount = AddBand<TQvReportGroupHeaderBand>();
    byAmount->SetGroupFields(u"Betrag"_s);
    d->CacheData();
    TDataSetCache *cache = d->DataCache();
    byName->Prepare();
    byAmount->Prepare();
    EXPECT_EQ(byName->GroupFieldArray().size(), 1);

    std::vector<int> nameChanges, amountChanges;
    for (int row = 0; row < cache->Count(); ++row) {
        cache->SetCurrentRowIndex(row);
        if (byName->StartNewGroup(row, false))
            nameChanges.push_back(row);
        if (byAmount->StartNewGroup(row, false))
            amountChanges.push_back(row);
    }
    // AB and ab are one group by name, so only C at row 3 starts another; the amounts 1, 1, 2, 2
    // change at row 2. Row 0 opens a group in both.
    EXPECT_EQ(nameChanges, (std::vector<int>{0, 3}));
    EXPECT_EQ(amountChanges, (std::vector<int>{0, 2}));

    // the last row of the group that starts at row 0, and a sum in the group header
    byName->Prepare();
    cache->SetCurrentRowIndex(0);
    EXPECT_TRUE(byName->StartNewGroup(0, false));
    EXPECT_EQ(byName->LastRowInGroup(), 2);
    // The sum takes its format from the field: 1 + 1 + 2 over rows 0 to 2 gives 4, shown with a
    // decimal comma although the pattern is written with a point.
    data.Fields(2).SetDisplayFormat(u"#,##0.00"_s);
    auto *sum = static_cast<TQvReportSum *>(
        byName->Elements().Add(std::make_unique<TQvReportSum>(&byName->Elements())));
    sum->SetFieldName(u"Betrag"_s);
    sum->Prepare();
    EXPECT_EQ(sum->ValueFmt(), u"4,00"_s);
}

TEST_F(ReportBandsTest, VariablesOfARow)
{
    auto *d = BoundDetail({{u"Adler"_s, u"Köln"_s, 2.5}, {u"Berg"_s, u"Bonn"_s, 4.0}});
    d->CacheData();
    // Given as name=value, report variables can be used in expressions next to the fields of the
    // chosen row.
    report.Variables = {u"Mandant=Schmidt"_s};
    TEvaluate eval;
    d->FillVariablenList(eval.VariablenList(), 1);
    eval.SetExpression(u"{Betrag} * 2"_s);
    EXPECT_DOUBLE_EQ(eval.ResultDouble(), 8.0);
    eval.SetExpression(u"{Ort}"_s);
    EXPECT_EQ(eval.ResultString(), u"Bonn"_s);
    TEvaluate first;
    d->FillVariablenList(first.VariablenList(), 0);
    first.SetExpression(u"{Mandant}"_s);
    EXPECT_EQ(first.ResultString(), u"Schmidt"_s);
    EXPECT_EQ(d->Next(), nullptr);
    auto *second = AddBand<TQvReportDetailBand>();
    EXPECT_EQ(d->Next(), second);
}

TEST_F(ReportBandsTest, TitlePageHeaderIsOnPageOneOnly)
{
    auto *h = AddBand<TQvReportPageHeaderBand>();
    // With the page break on, the visibility is held at 1: the 3 below is refused with an
    // exception and the old value stays. Once the break is off, the same 3 is accepted.
    h->SetPagebreak(true);
    EXPECT_EQ(h->Visibility(), 1);
    try {
        h->SetVisibility(3);
        FAIL() << "a title page on other pages";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"HeaderBands with a pagebreak must be visible on page one only!"_s);
    }
    EXPECT_EQ(h->Visibility(), 1);
    h->SetPagebreak(false);
    EXPECT_NO_THROW(h->SetVisibility(3));
}

TEST_F(ReportBandsTest, PaintAdvancesBelowVisibleBands)
{
    auto *band = AddBand<TQvReportBand>();
    band->SetHeight(12);
    QString commands; // the elements show up as label-printer commands
    report.PrintResultStr = &commands;
    report.Loading = true;
    auto *l = static_cast<TQvReportLabel *>(
        band->Elements().Add(std::make_unique<TQvReportLabel>(&band->Elements())));
    report.Loading = false;
    l->SetCaption(u"x"_s);
    std::vector<bool> seen;
    report.AfterPaintBand = [&](TQvReportBase *, TQvReportListItem *b, bool visible) {
        EXPECT_EQ(b, band);
        seen.push_back(visible);
    };
    QImage img(10, 10, QImage::Format_ARGB32);
    QPainter p(&img);
    double x0 = 10, y0 = 20;
    // Paint moves y0 by the band's height, 20 + 12 = 32, so the next band can start there; LastTop
    // keeps the 20 where this one began.
    band->Paint(p, x0, y0, 1, true);
    EXPECT_DOUBLE_EQ(y0, 32);
    EXPECT_DOUBLE_EQ(band->LastTop, 20);
    EXPECT_DOUBLE_EQ(band->LastLeft, 10);
    // One label gives one line of commands, so the number of line ends tells whether the elements
    // were painted.
    EXPECT_EQ(commands.count(u'\n'), 1);

    // The flag comes in by reference, so the handler can hide the band for this paint;
    // AfterPaintBand is still called, with false.
    report.BeforePaintBand = [](TQvReportBase *, TQvReportListItem *, bool &visible) {
        visible = false;
    };
    band->Paint(p, x0, y0, 1, true); // hidden: no advance, nothing printed
    EXPECT_DOUBLE_EQ(y0, 32);
    EXPECT_EQ(commands.count(u'\n'), 1);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}
