// The data list view: loading rows in both modes with their captions and cell texts,
// sorting by detected column types, saved layout strings, single records after changes in
// the database, and loads that are stopped or asked for twice.
#include "ui/DBListViewPreload.h"
#include "common/EngineConnection.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"
#include "tests/ui/DBListViewTestRows.h"
#include "ui/KeyState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

using ListViewTest::modeName;
using ListViewTest::str;

namespace {

// awkward inputs
const QString kTwoLines = u"Müller\r\nGmbH"_s;
// What a cell shows for kTwoLines: the pair CR LF gives way to a no-break space, a middle dot and
// a plain space, so "Müller", line break, "GmbH" fills a single line.
const QString kTwoLinesFlat = u"Müller\u00a0\u00b7 GmbH"_s; // as one line
// Expected as "Zeile 1", CR LF, "Größe": the first \par becomes the line break, \'f6 and \'df
// become ö and ß, the font table leaves no text, and the \par at the very end adds no empty line.
const QString kRtf = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Zeile 1\\par "
                     u"Gr\\'f6\\'dfe\\par}"_s;
// Two bytes, 124 and 0x89. Being a QByteArray, it also makes expressions such as "0" + kTab +
// "154" build a byte array, where two bare literals could not be added.
const QByteArray kTab = "|\x89"; // a tab in a layout string

// Warnings of Qt (and of the model tester) during one test; none is expected.
class WarningCollector
{
public:
    // The message list is static and outlives the collector, so it is emptied first; otherwise
    // warnings of an earlier test would fail this one. Handlers nest: a second collector remembers
    // the first one's handler as its previous one, so collectors have to go in the reverse order
    // of their creation, as local Harness objects do.
    WarningCollector()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&collect);
    }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    // Static because collect() is handed to Qt as a plain function pointer and has no object to
    // write to. The list inside the function is created on first use.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    // Keeps warnings, critical and fatal messages and drops debug and info output. Nothing is
    // passed on to the previous handler, so while a collector lives its messages appear just in
    // the failure text of ~Harness().
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages().append(message);
    }
    // The handler in force before this collector, put back by the destructor.
    QtMessageHandler m_previous;
};

// A list with the model tester attached; the test fails on any warning.
struct Harness
{
    // The mode is set before the tester is attached, so the tester watches the model in the mode
    // under test from its first check. In the Warning mode the tester reports a broken model rule
    // through Qt's message handler instead of ending the process, which is how it reaches the
    // collector.
    explicit Harness(bool cached)
    {
        list.setObjectName(u"lvTest"_s);
        list.SetCached(cached);
        tester = std::make_unique<QAbstractItemModelTester>(
            list.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~Harness()
    {
        // The tester goes first, while the model it watches still exists; the members, the list
        // among them, are destroyed after this body. The messages are joined into the failure text
        // because the handler has kept them from being printed.
        tester.reset();
        EXPECT_TRUE(WarningCollector::messages().isEmpty())
            << str(WarningCollector::messages().join(u'\n'));
    }

    // The texts of every row, column by column ("a|b|c").
    QStringList rows() const
    {
        // Reads through the list's own GetTexts(), not through the model, and so gives the texts
        // in the current row order. A null or empty cell shows up as two bars in a row, as in
        // "2|||apfel||5".
        QStringList out;
        for (int r = 0; r < list.ItemsCount(); ++r)
            out << list.GetTexts(r).join(u'|');
        return out;
    }
    QStringList column(int col) const
    {
        // The same reading path as rows(), for one column. Tests compare it with shown() to prove
        // that the list and its model agree on texts and order.
        QStringList out;
        for (int r = 0; r < list.ItemsCount(); ++r)
            out << list.GetCellText(col, r);
        return out;
    }
    // The texts as the view shows them (the model's display data).
    QStringList shown(int col) const
    {
        // Goes through the model with the display role, the path the view itself takes when
        // painting. An invalid value turns into an empty string here, so it cannot be told apart
        // from an empty text.
        QStringList out;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            out << list.model()->index(r, col).data().toString();
        return out;
    }
    void clickHeader(int col)
    {
        // Clicks 4 pixels inside the left edge of the section and half-way down the header, in
        // viewport coordinates. The column is a logical index, so the click finds its section
        // wherever it is displayed, but the spot has to lie inside the viewport; a test with many
        // columns makes the list wide first.
        QHeaderView *header = list.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(col) + 4, header->height() / 2));
    }

    // The order of the members matters. The collector is built first and destroyed last, so its
    // handler is in place while the list is created and attached; the tester comes last because it
    // needs the list's model.
    WarningCollector warnings;
    TDBListViewPreload list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Texts

TEST(DBListViewTextTest, CaptionsFromFieldNames)
{
    // The rows pin down where capitals stay. After "_" or "(" the next letter is a capital:
    // KONTO_NR gives Konto_Nr. Around a space or "-" it is the letter in front that stays one and
    // the letter behind that turns small: "EK PREIS" gives "EK preis", and in "A-B-C" the B stays
    // while the last C becomes c. Umlauts follow the same rule, and a trailing "_" does no harm.
    const struct
    {
        QString name, caption;
    } cases[] = {
        {u"KONTO_NR"_s, u"Konto_Nr"_s},
        {u"EK PREIS"_s, u"EK preis"_s},
        {u"KUNDE_NAME(KURZ)"_s, u"Kunde_Name(Kurz)"_s},
        {u"A-B-C"_s, u"A-B-c"_s},
        {u"ID"_s, u"Id"_s},
        {u"Belegnummer"_s, u"Belegnummer"_s}, // not all upper case: as it is
        {u"ÄNDERUNG_AM"_s, u"Änderung_Am"_s},
        {u"NAME_"_s, u"Name_"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDBListViewPreload::CaptionFromFieldName(c.name), c.caption) << str(c.name);
}

TEST(DBListViewTextTest, RichTextBecomesPlainText)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        {kRtf, u"Zeile 1\r\nGröße"_s},
        {u"{\\rtf1\\ansi {\\*\\generator X;}A\\tab B\\~C \\{x\\}\\u8364?}"_s,
         u"A\tB\u00a0C {x}€"_s},
        {u"NULL"_s, QString()},
        {u"kein RTF {\\b}"_s, u"kein RTF {\\b}"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDBListViewPreload::RtfToPlainText(c.in), c.out) << str(c.in);
}

TEST(DBListViewTextTest, CellTextsByFieldClassAndName)
{
    // One record supplies a value for each formatting rule. The cases further down address the
    // fields by their index, so a new field belongs at the end of this list, together with a value
    // at the end of the record.
    TMemDataSet ds;
    ds.AddField(u"BELEGNR"_s, ftFloat);
    ds.AddField(u"NETTOBETRAG"_s, ftFloat);
    ds.AddField(u"MENGE"_s, ftFloat);
    ds.AddField(u"STUECKPREISX"_s, ftFloat);
    // The same kind of amount name and the same value as NETTOBETRAG, but with a display format.
    // This shows which rule wins: "1234,500" by the format instead of "1.234,50" by the name.
    ds.AddField(u"BETRAG"_s, ftFloat).SetDisplayFormat(u"0.000"_s);
    ds.AddField(u"AKTIV"_s, ftBoolean);
    ds.AddField(u"FREIGABE"_s, ftBoolean).SetDisplayValues(u"Ja;Nein"_s);
    ds.AddField(u"STATUS"_s, ftInteger);
    ds.AddField(u"DATUM"_s, ftDate);
    ds.AddField(u"NOTIZ"_s, ftMemo);
    ds.AddField(u"NAME"_s, ftString, 40);
    ds.AddField(u"NULLDATUM"_s, ftDate);
    ds.AppendRecord({12.0, 1234.5, 2.25, 3.0, 1234.5, true, false, 2, QDate(2024, 5, 15), kRtf,
                     kTwoLines, QDate(1900, 1, 1)});
    ds.Open();

    // The list needs neither a data set nor loaded rows here, because FormatCellText() gets the
    // field passed in.
    TDBListViewPreload list;
    TDBListViewPickList &states = list.PickLists().Add();
    // Column 7 is STATUS. Its value 2 is a position counted from 0 in the pick list, so the
    // expected text is the third entry, "gebucht".
    states.Column = 7;
    states.PickList = {u"offen"_s, u"geprüft"_s, u"gebucht"_s};

    // One call of FormatCellText(): the field's index, the list's zero suppression and the editing
    // flag, with the text that must come out.
    struct Case
    {
        const char *what;
        int field;
        bool zero, editing;
        QString text;
    };
    // For floats without a format the name decides: BELEGNR shows 12.0 as "12", a name that
    // contains PREIS shows 3.0 as "3,00". The two boolean rows differ just in the editing flag,
    // which turns "True" into "Wahr". The two rows for 1 January 1900 differ just in zero
    // suppression, which empties that date.
    const Case cases[] = {
        {"a number by its name", 0, false, false, u"12"_s},
        {"an amount by its name", 1, false, false, u"1.234,50"_s},
        {"plain float: its display text", 2, false, false, u"2,25"_s},
        {"PREIS anywhere in the name", 3, false, false, u"3,00"_s},
        {"display format before the name", 4, false, false, u"1234,500"_s},
        {"boolean: the field's text", 5, false, false, u"True"_s},
        {"boolean for editing", 5, false, true, u"Wahr"_s},
        {"boolean with own texts", 6, false, false, u"Nein"_s},
        {"integer through its pick list", 7, false, false, u"gebucht"_s},
        {"date", 8, false, false, u"15.05.2024"_s},
        {"memo as plain text", 9, false, false, u"Zeile 1\r\nGröße"_s},
        {"text on one line", 10, false, false, kTwoLinesFlat},
        {"1 January 1900 kept", 11, false, false, u"01.01.1900"_s},
        {"1 January 1900 suppressed", 11, true, false, QString()},
    };
    for (const Case &c : cases) {
        // Set anew for each case, since one list serves them all and the last row leaves
        // suppression switched on.
        list.SetZeroSuppress(c.zero);
        TField &field = ds.Fields(c.field);
        EXPECT_EQ(list.FormatCellText(c.field, field.DisplayText(), &field, c.editing), c.text)
            << c.what;
    }
    // zero suppressed amounts; no field at all
    TMemDataSet zeros;
    // A data set of its own for an amount of exactly 0. With suppression the cell is empty,
    // without it the name SALDO gives the two decimals of "0,00".
    zeros.AddField(u"SALDO"_s, ftFloat);
    zeros.AppendRecord({0.0});
    zeros.Open();
    list.SetZeroSuppress(true);
    EXPECT_EQ(list.FormatCellText(0, zeros.Fields(0).DisplayText(), &zeros.Fields(0), false),
              QString());
    list.SetZeroSuppress(false);
    EXPECT_EQ(list.FormatCellText(0, zeros.Fields(0).DisplayText(), &zeros.Fields(0), false),
              u"0,00"_s);
    // Without a field there is no class, name or format to go by: a value is simply turned into
    // text, and an invalid one gives an empty text instead of failing.
    EXPECT_EQ(list.FormatCellText(0, 17, nullptr, false), u"17"_s);
    EXPECT_EQ(list.FormatCellText(0, QVariant(), nullptr, false), QString());
}

// ---------------------------------------------------------------------------------------
// Loading, in both modes

namespace {

// Rows of typed fields; floats carry display formats, so both modes show the same amount.
void fillTyped(TMemDataSet &ds)
{
    // The tests refer to these fields by position: 0 is the row's identifier, 5 the image index, 3
    // the text whose declared size of 30 exceeds the 20 characters used for measuring the width.
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"NETTOBETRAG"_s, ftFloat).SetDisplayFormat(u"#,##0.00"_s);
    ds.AddField(u"DATUM"_s, ftDate);
    ds.AddField(u"KUNDE_NAME(KURZ)"_s, ftString, 30);
    ds.AddField(u"FREIGABE"_s, ftBoolean).SetDisplayValues(u"Ja;Nein"_s);
    ds.AddField(u"BILD"_s, ftInteger);
    // The identifiers come as 3, 1, 2, so a list in ascending order has certainly been sorted. The
    // last record has null for amount, date and boolean, which is where the two modes give
    // different texts.
    ds.AppendRecord({3, 1234.5, QDate(2024, 5, 15), kTwoLines, true, 7});
    ds.AppendRecord({1, -2.5, QDate(2023, 12, 24), u"Ärger"_s, false, 2});
    ds.AppendRecord({2, QVariant(), QVariant(), u"apfel"_s, QVariant(), 5});
}

} // namespace

// Runs each test below once per mode; the parameter is the value handed to SetCached(). Where the
// modes differ by design, a test branches on cached().
class DBListViewLoadTest : public testing::TestWithParam<bool>
{
protected:
    bool cached() const { return GetParam(); }
};

// Follows a first load from the fields to the screen: captions and alignments come from the field
// definitions, widths are measured, rows are sorted, and the model must report what the list
// reports.
TEST_P(DBListViewLoadTest, ShowsEveryRowWithCaptionsAndCellTexts)
{
    TMemDataSet ds;
    fillTyped(ds);
    Harness h(cached());
    // BILD is an integer and would be right-aligned like ID. Merely having a pick list for its
    // column, even an empty one, is enough to keep it on the left.
    h.list.PickLists().Add().Column = 5; // a numeric column with codes stays left-aligned
    int afterPreload = 0;
    h.list.OnAfterPreload = [&](TDBListViewPreload &) { ++afterPreload; };
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);

    EXPECT_EQ(afterPreload, 1);
    EXPECT_FALSE(ds.Active()); // the list keeps no open dataset
    ASSERT_EQ(h.list.ColumnCount(), 6);
    QStringList captions;
    QList<TAlignment> alignments;
    for (int c = 0; c < 6; ++c) {
        captions << h.list.GetHeaderCaption(c);
        alignments << h.list.GetHeaderAlignment(c);
        // The header is checked through the model as well, since that is where the view gets its
        // captions.
        EXPECT_EQ(h.list.model()->headerData(c, Qt::Horizontal).toString(), captions.last());
    }
    EXPECT_EQ(captions, (QStringList{u"Id"_s, u"Nettobetrag"_s, u"Datum"_s, u"Kunde_Name(Kurz)"_s,
                                     u"Freigabe"_s, u"Bild"_s}));
    // Right-aligned are the integer ID and the float amount; date, texts, boolean and the column
    // with the pick list stay on the left.
    EXPECT_EQ(alignments, (QList<TAlignment>{taRightJustify, taRightJustify, taLeftJustify,
                                             taLeftJustify, taLeftJustify, taLeftJustify}));
    // measured from the field class: an integer's sample, a string's size (at most 20)
    EXPECT_EQ(h.list.GetColumnWidth(0), h.list.CanvasTextWidth(u"8888888888"_s) + 14);
    // The field's size is 30, so the sample is cut to 20 times "X". The caption is measured too
    // and the wider of the two counts, plus the same margin of 14 pixels as for the ID column.
    EXPECT_EQ(h.list.GetColumnWidth(3), std::max(h.list.CanvasTextWidth(QString(20, u'X')),
                                                 h.list.CanvasTextWidth(u"Kunde_Name(Kurz)"_s)) +
                                            14);

    // sorted by the first column after the first load
    EXPECT_TRUE(h.list.IsSorted());
    // Cached texts ignore the field's display values and line rule: "False" instead of "Nein", and
    // the line break of kTwoLines is kept. The amounts agree because the field carries a display
    // format. A null amount is empty here but "0,00" with kept rows.
    if (cached()) {
        // the cache's own texts: variants as they are
        EXPECT_EQ(h.rows(), (QStringList{u"1|-2,50|24.12.2023|Ärger|False|2"_s, u"2|||apfel||5"_s,
                                         u"3|1.234,50|15.05.2024|"_s + kTwoLines + u"|True|7"_s}));
    } else {
        // a null amount reads as 0 and takes the display format
        EXPECT_EQ(h.rows(),
                  (QStringList{u"1|-2,50|24.12.2023|Ärger|Nein|2"_s, u"2|0,00||apfel||5"_s,
                               u"3|1.234,50|15.05.2024|"_s + kTwoLinesFlat + u"|Ja|7"_s}));
    }
    EXPECT_EQ(h.shown(3), h.column(3));
}

// Covers the two host callbacks and the values a row takes from its fields. BeforePreloadRec
// decides whether a record becomes a row; AfterPreloadRec may change the finished item.
TEST_P(DBListViewLoadTest, RowsCarryTheirIdentifierAndImageAndHostsSeeEveryRow)
{
    TMemDataSet ds;
    fillTyped(ds);
    // A fourth record behind the three typed ones. It carries the smallest image index and makes
    // the gap in the record numbers visible at the end of the test.
    ds.AppendRecord({4, 1.0, QDate(2024, 1, 1), u"Zebra"_s, true, 1});
    Harness h(cached());
    h.list.SetUniqueIDCol(0);
    h.list.SetImageIndexCol(5);
    QList<TDataSetCache *> senders;
    // Returning false leaves the record out. The callback is still told of that record, hence four
    // calls for three rows. The cache argument is the list's own cache in cached mode and null
    // otherwise, so a host has to check it.
    h.list.BeforePreloadRec = [&](TDBListViewPreload &, TDataSetCache *cache, TDataSet &data) {
        senders << cache;
        return data.Fields(0).AsInteger() != 2; // record 2 is skipped
    };
    QList<int> seen;
    // The item is changed in place. For kept rows this happens once, during the load; for cached
    // rows it happens on fetching, so the "#" has to be put in front again each time a row is
    // fetched.
    h.list.AfterPreloadRec = [&](TDBListViewPreload &, TListItem &item) {
        seen << int(item.Data());
        item.SetCaption(u"#"_s + item.Caption());
    };
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);

    ASSERT_EQ(h.list.ItemsCount(), 3);
    EXPECT_EQ(senders.size(), 4);
    for (TDataSetCache *sender : senders)
        EXPECT_EQ(sender, cached() ? h.list.Cache() : nullptr);
    QList<qintptr> data;
    QList<int> images;
    for (int r = 0; r < 3; ++r) {
        data << h.list.RowData(r);
        images << h.list.Item(r)->ImageIndex();
    }
    // The rows are sorted by ID, and record 2 is missing because the callback refused it. Image
    // indexes and row data must have moved along with their rows.
    EXPECT_EQ(data, (QList<qintptr>{1, 3, 4}));
    EXPECT_EQ(images, (QList<int>{2, 7, 1}));
    EXPECT_EQ(h.list.MaxImageIndex(), 7);
    EXPECT_EQ(h.list.MinImageIndex(), 1);
    // Items: told of every row while loading. Cached: of every row fetched for showing.
    if (!cached()) {
        // The order of reading, before the sort: the records come as 3, 1, 2, 4, and 2 was
        // skipped.
        EXPECT_EQ(seen, (QList<int>{3, 1, 4}));
    }
    // Emptied so that just the calls caused by the refresh and the reading of column 0 are
    // counted. For cached rows that is one call per row in display order; "#1" instead of "##1"
    // shows that the prefix was not added twice.
    seen.clear();
    h.list.RefreshDisplay();
    EXPECT_EQ(h.shown(0), (QStringList{u"#1"_s, u"#3"_s, u"#4"_s}));
    if (cached()) {
        EXPECT_EQ(seen, (QList<int>{1, 3, 4}));
    }

    if (!cached()) {
        // the record number, also of records that were skipped
        h.list.SetUniqueIDCol(-99);
        // No sort column, so that the rows keep the order of reading and their numbers can be
        // compared by position. The record skipped is the third one read, hence 1, 2 and 4.
        h.list.SetSortColumn(-1);
        h.list.Preload(false);
        EXPECT_EQ(h.list.RowData(0), 1);
        EXPECT_EQ(h.list.RowData(1), 2);
        EXPECT_EQ(h.list.RowData(2), 4);
    }
}

// Ties selection and focus to the identifier in the row data rather than to the position. The
// identifier column is therefore set before the first load.
TEST_P(DBListViewLoadTest, SelectionSurvivesAReloadByTheRowsData)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"NAME"_s, ftString, 20);
    for (int i = 1; i <= 6; ++i)
        ds.AppendRecord({i, u"N%1"_s.arg(i)});
    Harness h(cached());
    h.list.SetMultiSelect(true);
    h.list.SetUniqueIDCol(0);
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    // After the first load the rows are sorted by ID, so row 1 holds ID 2 and row 3 holds ID 4.
    h.list.SetRowSelected(1, true); // ID 2
    h.list.SetRowSelected(3, true); // ID 4
    h.list.SetFocusedRow(3);

    // the rows come back in another order, with a new one in front
    ds.Close();
    // The data set is closed before its rows are exchanged; the next load opens it again.
    ds.ClearRows();
    ds.AppendRecord({0, u"neu"_s});
    for (int i = 6; i >= 1; --i)
        ds.AppendRecord({i, u"N%1"_s.arg(i)});
    // Without a sort column the new order of reading stays: 0, 6, 5, 4, 3, 2, 1. Restoring the
    // selection by position would pick rows 1 and 3, that is IDs 6 and 4; by identifier it is rows
    // 3 and 5, IDs 4 and 2.
    h.list.SetSortColumn(-1);
    h.list.Preload(false);

    ASSERT_EQ(h.list.ItemsCount(), 7);
    QList<qintptr> selected;
    for (int r = 0; r < h.list.ItemsCount(); ++r)
        if (h.list.RowSelected(r))
            selected << h.list.RowData(r);
    EXPECT_EQ(selected, (QList<qintptr>{4, 2}));
    EXPECT_EQ(h.list.RowData(h.list.FocusedRow()), 4);
    EXPECT_EQ(h.list.SelCount(), 2);
}

// Checks that loads do not nest. A request that arrives during a load stops it, several such
// requests count as one, and the list is then loaded once more from the beginning.
TEST_P(DBListViewLoadTest, ASecondPreloadStopsTheRunningOneAndLoadsOnceMore)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    // Enough records for the running load to get round to its event loop long before the end;
    // otherwise the timers would fire after the load and stop nothing.
    for (int i = 1; i <= 3000; ++i)
        ds.AppendRecord({i});
    Harness h(cached());
    int records = 0;
    int loads = 0;
    h.list.BeforePreloadRec = [&](TDBListViewPreload &list, TDataSetCache *, TDataSet &) {
        // The counter runs on through the second load, so it equals 5 just once and the second
        // load is not interrupted again.
        if (++records == 5) {
            // two more requests arrive through the event loop of the running load
            QTimer::singleShot(0, &list, [&list] { list.Preload(false); });
            QTimer::singleShot(0, &list, [&list] { list.Preload(true); });
        }
        return true;
    };
    // Counts finished loads. The event must not be raised for the load that was stopped, so one
    // call is expected although two loads were started.
    h.list.OnAfterPreload = [&](TDBListViewPreload &) { ++loads; };
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);

    EXPECT_EQ(h.list.ItemsCount(), 3000); // the whole list, not the stopped part
    EXPECT_EQ(loads, 1);                  // the stopped load did not finish
    EXPECT_GT(records, 3000);             // the first load ran ...
    EXPECT_LT(records, 2 * 3000);         // ... in part, the second in full, once
    // After the repeated load the list reports no abort, and it is sorted like after any
    // undisturbed first load. A host sees no trace of the interruption.
    EXPECT_FALSE(h.list.PreloadAborted());
    EXPECT_FALSE(h.list.IsPreloading());
    EXPECT_TRUE(h.list.IsSorted());
}

TEST_P(DBListViewLoadTest, RowsShowWhileTheLoadRuns)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    // Descending from 3000 to 1, so the first row differs before and after the sort: "3000" while
    // loading, "1" at the end.
    for (int i = 1; i <= 3000; ++i)
        ds.AppendRecord({3001 - i});
    Harness h(cached());
    // Starts at -1, which no row count can be. If the timer never fired during the load, the check
    // for a value above 0 would fail.
    int shownDuringLoad = -1;
    QString firstShown;
    h.list.BeforePreloadRec = [&](TDBListViewPreload &list, TDataSetCache *, TDataSet &data) {
        // 2995 is the sixth record read. The timer set there runs as soon as the load handles
        // events, and looks at the model from outside, as a repaint would.
        if (data.Fields(0).AsInteger() == 2995)
            QTimer::singleShot(0, &list, [&] {
                shownDuringLoad = list.model()->rowCount();
                firstShown = list.model()->index(0, 0).data().toString();
            });
        return true;
    };
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    EXPECT_GT(shownDuringLoad, 0);
    EXPECT_LT(shownDuringLoad, 3000);
    EXPECT_EQ(firstShown, u"3000"_s); // in the order read; sorted when the load ends
    EXPECT_EQ(h.list.GetCellText(0, 0), u"1"_s);
    EXPECT_EQ(h.list.model()->rowCount(), 3000);
}

// Two loads of the same data: the first with one Shift key held must run through without a
// question, the second with both must ask once and stop on Yes.
TEST_P(DBListViewLoadTest, BothShiftKeysAndYesStopTheLoad)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    for (int i = 1; i <= 1000; ++i)
        ds.AppendRecord({i});
    Harness h(cached());
    h.list.SetPreloadQuery(&ds);
    SetSideKeyDown(vkLShift, true);
    h.list.Preload(true); // only one Shift key: asks nothing
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_EQ(h.list.ItemsCount(), 1000);

    SetSideKeyDown(vkRShift, true);
    // Queues the answer to the question of the next load. No dialog appears; the responder records
    // the text, type and buttons that would have been shown.
    TestSupport::Responder().answers = {mrYes};
    h.list.Preload(false);
    // The key states are global, so they are released before the first assertion that can leave
    // the test; otherwise the following tests would run with both Shift keys down.
    ResetSideKeys();
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    const auto &asked = TestSupport::Responder().messages.front();
    EXPECT_EQ(asked.text, u"Wollen Sie das Laden der Daten abbrechen?"_s);
    EXPECT_EQ(asked.type, mtConfirmation);
    EXPECT_EQ(asked.buttons, mbYesNo);
    EXPECT_TRUE(h.list.PreloadAborted());
    // The rows read before the question stay in the list: more than none, fewer than 1000.
    EXPECT_GT(h.list.ItemsCount(), 0);
    EXPECT_LT(h.list.ItemsCount(), 1000);
    // PreloadAborted() tells how the last load ended and stays true, while PreloadAbort() is the
    // request itself and must be gone, or the next load would stop as well.
    EXPECT_FALSE(h.list.PreloadAbort()); // cleared at the end of the load
}

TEST_P(DBListViewLoadTest, CachedLoadShowsItsProgress)
{
    // Writes the start and the end of the progress to a log that belongs to the test, and adds up
    // the steps in between. The log is held by reference because the list destroys the sink before
    // the log is examined.
    struct Sink : Platform::IProgressSink
    {
        explicit Sink(QStringList &log) : log(log) {}
        void Start(int max, QString caption) override { log << u"%1 %2"_s.arg(caption).arg(max); }
        void Step(int n) override { steps += n; }
        void Finish() override { log << u"Ende nach %1"_s.arg(steps); }
        QStringList &log;
        int steps = 0;
    };
    QStringList log;
    // The factory is global. The previous one is kept and put back right after the load, before
    // the expectations, so that later tests do not write into a log that no longer exists.
    const Platform::ProgressSinkFactory previous =
        Platform::SetProgressSinkFactory([&log] { return std::make_unique<Sink>(log); });
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    for (int i = 1; i <= 95; ++i)
        ds.AppendRecord({i});
    Harness h(cached());
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    Platform::SetProgressSinkFactory(previous);
    if (cached()) {
        // One start with the caption and the maximum, one end, and steps that add up to 9 for the
        // 95 records. Kept rows use no progress sink at all, so their log stays empty.
        EXPECT_EQ(log, (QStringList{u"Daten laden... 100"_s, u"Ende nach 9"_s}));
    } else {
        EXPECT_TRUE(log.isEmpty());
    }
}

// Runs the suite for kept rows (false) and cached rows (true). The function supplies the readable
// ending of the test names, which has to differ between the two.
INSTANTIATE_TEST_SUITE_P(Modes, DBListViewLoadTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(modeName(info.param));
                         });

// ---------------------------------------------------------------------------------------
// Sorting and column types

namespace {

// Used directly as column numbers, so the order must match the field names in fillSortRows().
enum SortColumns { sID, sBetrag, sDatum, sPeriode, sKonto, sName, sTelefon };

// The texts as lists show them; the rows come in a shuffled order.
void fillSortRows(TMemDataSet &ds)
{
    // Apart from ID the fields are strings, so the field class says nothing about amounts, dates
    // or periods and the list has to recognise the type from the texts.
    for (const QString &name :
         {u"ID"_s, u"BETRAG"_s, u"DATUM"_s, u"PERIODE"_s, u"KONTO"_s, u"NAME"_s, u"TELEFON"_s})
        ds.AddField(name, name == u"ID"_s ? ftInteger : ftString, 20);
    // The identifiers are read in the order 3, 1, 5, 2, 4, which none of the sorted results below
    // equals. No column holds a value twice, so ascending and descending are exact mirror images.
    ds.AppendRecord(
        {3, u"-5,00"_s, u"24.12.2023"_s, u"01.2024"_s, u"70001.1"_s, u"apfel"_s, u"089 9999"_s});
    ds.AppendRecord({1, u"1.234,50"_s, u"15.05.2024"_s, u"03.2024"_s, u"8400.0"_s, u"Zebra"_s,
                     u"0171 1234567"_s});
    ds.AppendRecord(
        {5, u"12,50"_s, u"31.12.2022"_s, u"02.2024"_s, u"10000.1"_s, u"Müller"_s, u"040 5"_s});
    ds.AppendRecord(
        {2, u"99,99"_s, u"01.02.2023"_s, u"12.2023"_s, u"1200.0"_s, u"Ärger"_s, u"030 123456"_s});
    ds.AppendRecord({4, u"1.000,00"_s, u"02.01.2024"_s, u"11.2023"_s, u"900.2"_s, u"Birne"_s,
                     u"0171 1234566"_s});
}

QList<int> ids(const TDBListViewPreload &list)
{
    // Names the present row order by the identifiers, which lets the sort tests state an expected
    // order as a short list of numbers.
    QList<int> out;
    for (int r = 0; r < list.ItemsCount(); ++r)
        out << list.GetCellText(sID, r).toInt();
    return out;
}

} // namespace

class DBListViewSortTest : public testing::TestWithParam<bool>
{
protected:
    bool cached() const { return GetParam(); }
};

// Clicks each header twice and checks the order, the detected type told to the host, the sort
// arrow and the model.
TEST_P(DBListViewSortTest, HeaderClicksSortByTheDetectedType)
{
    TMemDataSet ds;
    fillSortRows(ds);
    Harness h(cached());
    h.list.SetPreloadQuery(&ds);
    // Wide enough for seven columns side by side, so that clickHeader() hits a visible section for
    // each of them.
    h.list.resize(2400, 300);
    h.list.show();
    h.list.Preload(true);
    EXPECT_EQ(ids(h.list), (QList<int>{1, 2, 3, 4, 5}));

    // Keeps what the host is told after a sort. Two clicks have to give exactly two entries, so a
    // sort that ran twice would show up here.
    QList<std::tuple<int, TSortColType, TSortOrder>> sorted;
    h.list.OnAfterSort = [&](TDBListViewPreload &, int col, TSortOrder order, TSortColType type) {
        sorted << std::make_tuple(col, type, order);
    };
    // Account numbers sort by the part behind the dot first: 1200.0, 8400.0, 10000.1, 70001.1,
    // 900.2. Telephone numbers compare their digits as text, so 0171 comes before 030, and 040 5
    // before 089 9999. ID stands behind other columns on purpose: the list starts sorted by it,
    // and a first click on the present sort column would turn the direction round.
    const struct
    {
        const char *what;
        int column;
        TSortColType type;
        QList<int> ascending;
    } cases[] = {
        {"amounts with German separators", sBetrag, sctNumeric, {3, 5, 2, 4, 1}},
        {"dates", sDatum, sctDateTime, {5, 2, 3, 4, 1}},
        {"periods", sPeriode, sctPeriod, {4, 2, 3, 5, 1}},
        {"account numbers", sKonto, sctMorvekKonto, {2, 1, 5, 3, 4}},
        {"telephone numbers by their digits", sTelefon, sctTelephone, {4, 1, 2, 5, 3}},
        // Items compare upper-cased texts by character code, Cached ones by German rules.
        {"texts", sName, sctString, {}},
        {"integers", sID, sctInteger, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        QList<int> ascending = c.ascending;
        // An empty list marks the case whose result depends on the mode. By character code Ä comes
        // after Z, so "Ärger" (ID 2) is last; by German rules it stands between "apfel" and
        // "Birne".
        if (ascending.isEmpty())
            ascending = cached() ? QList<int>{3, 2, 4, 5, 1} : QList<int>{3, 4, 5, 1, 2};
        QList<int> descending(ascending.rbegin(), ascending.rend());
        sorted.clear();
        h.clickHeader(c.column);
        EXPECT_EQ(ids(h.list), ascending) << c.what;
        h.clickHeader(c.column); // the same column again: the other direction
        EXPECT_EQ(ids(h.list), descending) << c.what;
        EXPECT_EQ(sorted, (QList<std::tuple<int, TSortColType, TSortOrder>>{
                              {c.column, c.type, soAscending}, {c.column, c.type, soDescending}}))
            << c.what;
        EXPECT_EQ(h.list.horizontalHeader()->sortIndicatorSection(), c.column) << c.what;
        // The view must show the same order as the list after the second click, so the model has
        // been told of the change.
        EXPECT_EQ(h.shown(sID), h.column(sID)) << c.what;
    }

    // a host that handles clicks itself: no sorting
    QList<int> clicked;
    // Setting this event takes the click away from the list: the host gets the column number and
    // the rows stay as they were.
    h.list.OnColumnClick = [&](TDBListViewPreload &, int col) { clicked << col; };
    const QList<int> before = ids(h.list);
    h.clickHeader(sBetrag);
    EXPECT_EQ(clicked, QList<int>{sBetrag});
    EXPECT_EQ(ids(h.list), before);
}

// The counterpart to the reload test: here the rows themselves move. No identifier column is set,
// so selection and focus must travel with the rows without one.
TEST_P(DBListViewSortTest, SelectionAndFocusFollowTheirRows)
{
    TMemDataSet ds;
    fillSortRows(ds);
    Harness h(cached());
    h.list.SetMultiSelect(true);
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    h.list.SetRowSelected(0, true); // ID 1
    h.list.SetRowSelected(3, true); // ID 4
    h.list.SetFocusedRow(3);
    // Sorts at once. ID 4 lands on row 3 again and ID 1 moves from row 0 to row 4, so a selection
    // kept by position would be wrong for ID 1.
    h.list.SetSortColumn(sBetrag); // 3, 5, 2, 4, 1
    QList<int> selected;
    for (int r = 0; r < h.list.ItemsCount(); ++r)
        if (h.list.RowSelected(r))
            selected << h.list.GetCellText(sID, r).toInt();
    EXPECT_EQ(selected, (QList<int>{4, 1}));
    EXPECT_EQ(h.list.GetCellText(sID, h.list.FocusedRow()), u"4"_s);
    // The focus is also checked on the item, which must say the same as the list's focused row.
    EXPECT_EQ(h.list.Item(h.list.FocusedRow())->Focused(), true);
}

TEST_P(DBListViewSortTest, ReSortWithoutSortColumn)
{
    TMemDataSet ds;
    fillSortRows(ds);
    Harness h(cached());
    // Set before the first load, because that load would otherwise sort by the first column. The
    // rows then stay in the order of reading and the list does not claim to be sorted.
    h.list.SetSortColumn(-1); // the host wants no sort
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    EXPECT_EQ(ids(h.list), (QList<int>{3, 1, 5, 2, 4}));
    EXPECT_FALSE(h.list.IsSorted());
    h.list.ReSort();
    // a cached list sorts by field 0; the items' comparison has nothing to go by
    const QList<int> expected = cached() ? QList<int>{1, 2, 3, 4, 5} : QList<int>{3, 1, 5, 2, 4};
    EXPECT_EQ(ids(h.list), expected);
    // ReSort() marks the list as sorted in both modes, even where the order of kept rows did not
    // change.
    EXPECT_TRUE(h.list.IsSorted());
    // Taking the mark back must also hide the sort arrow in the header.
    h.list.SetIsSorted(false);
    EXPECT_FALSE(h.list.horizontalHeader()->isSortIndicatorShown());
}

INSTANTIATE_TEST_SUITE_P(Modes, DBListViewSortTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(modeName(info.param));
                         });

TEST(DBListViewDetectTest, ColumnTypesFromTheTexts)
{
    // The numbers 1 to 29, so the text with decimals added to the copy stands in row 30. It must
    // still change the result from integer to numeric.
    QStringList integers;
    for (int i = 1; i <= 29; ++i)
        integers << QString::number(i);
    QStringList late = integers;
    late << u"12,5"_s; // row 30: a number with decimals
    QStringList tooLate;
    // 42 integers, then a text in row 43. That row is no longer looked at, so the column counts as
    // integer although it holds "abc".
    for (int i = 1; i <= 42; ++i)
        tooLate << QString::number(i);
    tooLate << u"abc"_s; // after the sample and the 40 rows behind it

    // Several rows show what does not decide: a lone dash in front of amounts, an empty text
    // between dates, short entries among telephone numbers. A single real text turns dates into
    // strings, and "Zentrale" does the same to telephone numbers.
    const struct
    {
        const char *what;
        QStringList texts;
        TSortColType type;
    } cases[] = {
        {"a dash first, then an amount", {u"-"_s, u"12,50"_s, u"3"_s}, sctNumeric},
        {"periods", {u"03.2024"_s, u"04.2024"_s}, sctPeriod},
        {"account number", {u"1200.5"_s}, sctMorvekKonto},
        {"telephone number", {u"0171 1234567"_s}, sctTelephone},
        {"integers, then decimals", late, sctNumeric},
        {"dates, then a text", {u"01.01.2024"_s, u"02.01.2024"_s, u"abc"_s}, sctString},
        {"only the sample and 40 rows count", tooLate, sctInteger},
        {"zero amount", {u"0,00"_s, u"x"_s}, sctString},
        {"dates", {u"15.05.2024"_s, QString(), u"16.05.2024"_s}, sctDateTime},
        {"names", {u"Müller"_s}, sctString},
        {"short texts among telephone numbers", {u"030 1234"_s, u"-"_s, u"12345"_s}, sctTelephone},
        {"a long text among telephone numbers", {u"030 1234"_s, u"Zentrale"_s}, sctString},
    };
    for (const auto &c : cases) {
        // A new list for each case, because the type found is remembered per column. The second
        // call checks that remembered answer.
        Harness h(false);
        h.list.AddColumn()->SetCaption(u"Wert"_s);
        for (const QString &text : c.texts)
            h.list.AddNewItem()->SetCaption(text);
        EXPECT_EQ(h.list.DetectColumnType(0), c.type) << c.what;
        EXPECT_EQ(h.list.DetectColumnType(0), c.type) << c.what << " (remembered)";
    }
    Harness empty(false);
    // A column without rows stays undecided, so that it can be detected once there are texts; a
    // column number of -1 has no type at all.
    empty.list.AddColumn();
    EXPECT_EQ(empty.list.DetectColumnType(0), sctDetect);
    EXPECT_EQ(empty.list.DetectColumnType(-1), sctNone);
}

// ---------------------------------------------------------------------------------------
// Saved layouts

namespace {

// Builds columns from tuples of tag, width, alignment and caption, the same four values in the
// same order as in a stored layout string.
void addColumns(TDBListViewPreload &list,
                const QList<std::tuple<int, int, TAlignment, QString>> &cols)
{
    for (const auto &[tag, width, alignment, caption] : cols) {
        TListColumn *c = list.AddColumn();
        c->SetTag(tag);
        c->SetWidth(width);
        c->SetAlignment(alignment);
        c->SetCaption(caption);
    }
}

// What a layout string restores, in one comparable value: four lists with one entry per column,
// and the sort. The defaulted comparison lets a test check the whole layout with one EXPECT_EQ.
struct Layout
{
    QList<int> tags, widths;
    QList<TAlignment> alignments;
    QStringList captions;
    int sortColumn;
    TSortOrder sortOrder;
    bool operator==(const Layout &) const = default;
};

Layout layoutOf(const TDBListViewPreload &list)
{
    Layout l;
    // Reads the columns by their index, not by their place on the screen; a changed display order
    // is stored separately, in the order string.
    for (int c = 0; c < list.ColumnCount(); ++c) {
        l.tags << list.Column(c)->Tag();
        l.widths << list.GetColumnWidth(c);
        l.alignments << list.GetHeaderAlignment(c);
        l.captions << list.GetHeaderCaption(c);
    }
    l.sortColumn = list.SortColumn();
    l.sortOrder = list.SortOrder();
    return l;
}

} // namespace

// First the exact bytes of both forms, then a round trip from one list to another with the
// characters most likely to break it.
TEST(DBListViewLayoutTest, LayoutStringHasTheStoredFormAndRoundTrips)
{
    Harness h(false);
    addColumns(h.list, {{0, 154, taLeftJustify, u"Zuordnungstext"_s},
                        {1, 89, taRightJustify, u"Belegnummer"_s}});
    h.list.SetSortColumn(0);
    // Each column gives tag, width, alignment and caption, each closed by the separator: 0, 154,
    // 0, Zuordnungstext. The end "0S0S" is the sort column and the direction, 0 for ascending. The
    // short form in the next check has the number of columns behind "WO", then just the widths and
    // the same ending.
    EXPECT_EQ(h.list.BuildSaveString(false), "0" + kTab + "154" + kTab + "0" + kTab +
                                                 "Zuordnungstext" + kTab + "1" + kTab + "89" +
                                                 kTab + "1" + kTab + "Belegnummer" + kTab + "0S0S");
    EXPECT_EQ(h.list.BuildSaveString(true), "WO2" + kTab + "154" + kTab + "89" + kTab + "0S0S");

    // a "|" and an umlaut in a caption, all alignments, a descending sort
    Harness source(false);
    addColumns(source.list, {{2, 120, taLeftJustify, u"Größe"_s},
                             {0, 60, taCenter, u"Beleg|Nr"_s},
                             {1, 75, taRightJustify, u"Betrag"_s}});
    source.list.SetSortColumn(2);
    source.list.SetSortOrder(soDescending);
    const QByteArray saved = source.list.BuildSaveString(false);
    // The cast is needed because char may be signed: the bytes of the umlauts and of the separator
    // would then be negative and fail the comparison.
    for (const char c : saved)
        EXPECT_GE(static_cast<unsigned char>(c), 32u) << "no control characters";
    Harness target(false);
    // Set beforehand, so that the later check for false proves that restoring a layout clears the
    // mark. The target starts without columns; they come from the string alone.
    target.list.SetHeaderModified(true);
    target.list.BuildListview(saved);
    EXPECT_EQ(layoutOf(target.list), layoutOf(source.list));
    EXPECT_TRUE(target.list.UseColumnTags());
    EXPECT_FALSE(target.list.HeaderModified());
}

// Strings that BuildSaveString() does not write in this form but that must still be read. In the
// older form the byte literals are cut into pieces because a hexadecimal escape takes in any hex
// digits behind it: "\x8944" would be one single escape.
TEST(DBListViewLayoutTest, LayoutStringsAsStoredByOlderAndOtherForms)
{
    const struct
    {
        const char *what;
        QByteArray text;
        Layout expected;
    } cases[] = {
        {"a width of 0 gets the minimum width",
         "5" + kTab + "0" + kTab + "1" + kTab + "Konto" + kTab + "0S1S",
         {{5}, {33}, {taRightJustify}, {u"Konto"_s}, 0, soDescending}},
        {"the older escape character 255",
         QByteArray("3\xFF\x89"
                    "44\xFF\x89"
                    "2\xFF\x89"
                    "Stra\xDF"
                    "e\xFF\x89"
                    "-1S0S"),
         {{3}, {44}, {taCenter}, {u"Straße"_s}, -1, soAscending}},
        {"a sort column behind the columns ends as -1",
         "0" + kTab + "40" + kTab + "0" + kTab + "A" + kTab + "7S0S",
         {{0}, {40}, {taLeftJustify}, {u"A"_s}, -1, soAscending}},
        {"fields read as their numeric prefix; no sort part",
         "1x" + kTab + "5o" + kTab + "?" + kTab + "B" + kTab,
         {{1}, {5}, {taLeftJustify}, {u"B"_s}, -1, soAscending}},
    };
    for (const auto &c : cases) {
        Harness h(false);
        // Just a width of 0 is raised to this minimum of 33; the last case restores a width of 5
        // and keeps it. There "1x" reads as 1, "5o" as 5, and "?" as 0, which is left alignment.
        h.list.SetColWidthMinimum(33);
        // Two columns that must disappear. If the strings merely changed existing columns, the
        // expected layouts with one column would not match.
        addColumns(h.list, {{9, 10, taLeftJustify, u"weg"_s}, {9, 10, taLeftJustify, u"weg"_s}});
        h.list.SetSortColumn(1); // behind the one column that the strings restore
        h.list.BuildListview(c.text);
        EXPECT_EQ(layoutOf(h.list), c.expected) << c.what;
    }

    // A list whose header counts as modified, for strings that are not layouts. They must change
    // neither the columns nor that mark, so the user's own changes still count as unsaved.
    Harness h(false);
    addColumns(h.list, {{0, 10, taLeftJustify, u"A"_s}, {1, 20, taLeftJustify, u"B"_s}});
    h.list.SetHeaderModified(true);
    const Layout before = layoutOf(h.list);
    h.list.BuildListview("0\t154\t0\tA\t0S0S"); // neither "|" nor 255: not a layout
    h.list.BuildListview("   ");
    EXPECT_EQ(layoutOf(h.list), before);
    EXPECT_TRUE(h.list.HeaderModified());

    // widths only: a width of 0 stays 0, columns beyond the list are ignored
    h.list.BuildListview("WO3" + kTab + "0" + kTab + "70" + kTab + "80" + kTab + "1S1S");
    // The string names three widths for two columns: 0 and 70 are applied, 80 has no column. The
    // ending "1S1S" sets sort column 1, descending.
    EXPECT_EQ(h.list.GetColumnWidth(0), 0);
    EXPECT_EQ(h.list.GetColumnWidth(1), 70);
    EXPECT_EQ(h.list.SortColumn(), 1);
    EXPECT_EQ(h.list.SortOrder(), soDescending);
    EXPECT_EQ(h.list.ColumnCount(), 2);
}

// A stored layout no list could have made is refused whole for every list: traced, and
// the columns the host set up stay (so nothing damaged is saved back).
TEST(DBListViewLayoutTest, DamagedLayoutStringsAreTracedAndTheColumnsStay)
{
    QByteArray manyColumns;
    // A well-formed string apart from its length: 5000 valid columns against a limit of 256, which
    // the expected message names.
    for (int c = 0; c < 5000; ++c)
        manyColumns += QByteArray::number(c) + kTab + "40" + kTab + "0" + kTab + "S" + kTab;
    // Each text has one defect, and the last member is the part of the warning that must name it.
    // 2147483648 is one more than the largest 32-bit signed integer, so it also checks that
    // reading the count does not wrap round to a negative or small number.
    const struct
    {
        const char *what;
        QByteArray text;
        const char *why;
    } cases[] = {
        {"a negative tag", "-1" + kTab + "40" + kTab + "0" + kTab + "A" + kTab + "0S0S",
         "Kennung -1"},
        {"5,000 columns", manyColumns + "0S0S", "mehr als 256 Spalten"},
        {"a width count of 2^31", "WO2147483648" + kTab + "70" + kTab + "0S0S", "Spaltenzahl"},
        {"a negative width count", "WO-1" + kTab + "0S0S", "Spaltenzahl"},
        {"a negative width", "0" + kTab + "-40" + kTab + "0" + kTab + "A" + kTab, "Breite -40"},
        {"a width beyond any screen", "0" + kTab + "2147483647" + kTab + "0" + kTab + "A" + kTab,
         "Breite 2147483647"},
        {"a width-only width beyond any screen", "WO1" + kTab + "99999" + kTab, "Breite 99999"},
        {"an alignment that does not exist", "0" + kTab + "40" + kTab + "7" + kTab + "A" + kTab,
         "Ausrichtung 7"},
        {"no column at all", "0S0S|\xC1", "keine Spalte"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(false);
        addColumns(h.list, {{0, 10, taLeftJustify, u"A"_s}, {1, 20, taRightJustify, u"B"_s}});
        h.list.SetSortColumn(1);
        h.list.SetHeaderModified(true);
        // The state before the attempt, once as the visible layout and once as the string that
        // would be saved. Both must be the same afterwards, including the sort column 1 set above.
        const Layout before = layoutOf(h.list);
        const QByteArray savedBefore = h.list.BuildSaveString(false);
        // Created after the columns are set up, so that just the warning about the refused string
        // is captured.
        TraceCapture viewer;
        EXPECT_FALSE(h.list.BuildListview(c.text));
        EXPECT_EQ(layoutOf(h.list), before);
        EXPECT_TRUE(h.list.HeaderModified());
        EXPECT_EQ(h.list.BuildSaveString(false), savedBefore);
        const auto warnings = viewer.OfKind(tkWarning);
        // Exactly one warning per refused string. This has to be an ASSERT because the next line
        // reads the first entry.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].text.contains(QString::fromLatin1(c.why)))
            << warnings[0].text.toStdString();
    }
}

// The order string holds, besides the display order, the column widths and optionally the font
// size. It is first written by one list and then read by another with one column more.
TEST(DBListViewLayoutTest, OrderStringHasTheStoredFormAndIsRestored)
{
    Harness h(false);
    addColumns(h.list, {{0, 100, taLeftJustify, u"A"_s},
                        {1, 50, taLeftJustify, u"B"_s},
                        {2, 120, taLeftJustify, u"C"_s}});
    QFont font = h.list.font();
    font.setPointSize(8);
    h.list.setFont(font);
    // Maps places to columns: place 0 shows column 2, place 1 column 0, place 2 column 1. The
    // braces set the remaining entries to 0.
    TManyIntegers order{};
    order[0] = 2;
    order[1] = 0;
    order[2] = 1;
    h.list.SetOrderArray(order);
    // The two directions of the mapping: the column at place 0 is 2, and column 2 stands at place
    // 0.
    EXPECT_EQ(h.list.ColtoOA(0), 2);
    EXPECT_EQ(h.list.OAtoCol(2), 0);
    // In each entry the two numbers belong to different things: the first is the column shown at
    // that place, the second the width of the column with the entry's own index. So "002!0100"
    // means that place 0 shows column 2 and that column 0 is 100 wide. The part "^8" is the font
    // size, written on request.
    EXPECT_EQ(h.list.BuildSaveStringOrderArray(true), "OA 002!0100 000!0050 001!0120^8");
    EXPECT_EQ(h.list.BuildSaveStringOrderArray(false), "OA 002!0100 000!0050 001!0120");

    Harness other(false);
    addColumns(other.list, {{0, 10, taLeftJustify, u"A"_s},
                            {1, 10, taLeftJustify, u"B"_s},
                            {2, 10, taLeftJustify, u"C"_s},
                            {3, 10, taLeftJustify, u"D"_s}});
    other.list.SetHeaderModified(true);
    other.list.RestoreOrderArray("OA 002!0100 000!0050 001!0120^8");
    TManyIntegers read{};
    // Four columns are reported although the string has three entries; column 3 keeps its place
    // behind them.
    ASSERT_EQ(other.list.GetOrderArray(read), 4);
    EXPECT_EQ(QList<int>(read.begin(), read.begin() + 4), (QList<int>{2, 0, 1, 3}));
    // Column 2 gets 120 from the third entry. As it is displayed first, the width at place 0 is
    // 120 too.
    EXPECT_EQ(other.list.GetColumnWidth(2), 120);
    EXPECT_EQ(other.list.GetColumnWidthAtPos(0), 120);
    EXPECT_EQ(other.list.font().pointSize(), 8);
    // The row height follows the restored font, 4 pixels more than its text height; rows would
    // otherwise keep the height of the old font.
    EXPECT_EQ(other.list.verticalHeader()->defaultSectionSize(),
              other.list.fontMetrics().height() + 4);
    EXPECT_FALSE(other.list.HeaderModified());

    // The cases build on one another, as one list goes through them in turn. In the second the
    // order is applied and just the font size is refused; the third is ignored as a whole, so it
    // expects the order of the second.
    const struct
    {
        const char *what;
        QByteArray text;
        QList<int> order;
        int fontSize;
    } cases[] = {
        {"fewer entries: the rest keep their places", "OA 001!0070 000!0080", {1, 0, 2, 3}, 8},
        {"a font size of 5 is ignored", "OA 000!0070 002!0070 001!0070^5", {0, 2, 1, 3}, 8},
        {"not an order string", "XA 003!0070", {0, 2, 1, 3}, 8},
    };
    for (const auto &c : cases) {
        other.list.RestoreOrderArray(c.text);
        other.list.GetOrderArray(read);
        EXPECT_EQ(QList<int>(read.begin(), read.begin() + 4), c.order) << c.what;
        EXPECT_EQ(other.list.font().pointSize(), c.fontSize) << c.what;
    }
    // left Shift and left Ctrl held: nothing is applied
    SetSideKeyDown(vkLShift, true);
    // With these two keys held the user opens a list without its stored order. The string would
    // restore 0, 1, 2, 3, so the unchanged order 0, 2, 1, 3 shows that it was not applied.
    SetSideKeyDown(vkLControl, true);
    other.list.RestoreOrderArray("OA 000!0010 001!0010 002!0010 003!0010");
    ResetSideKeys();
    other.list.GetOrderArray(read);
    EXPECT_EQ(QList<int>(read.begin(), read.begin() + 4), (QList<int>{0, 2, 1, 3}));
}

// A separate header control, for example above a row of totals, takes its sections from the list's
// columns in the order in which they are displayed.
TEST(DBListViewLayoutTest, LinkedHeaderFollowsTheDisplayOrder)
{
    Harness h(false);
    addColumns(h.list, {{0, 100, taLeftJustify, u"A"_s},
                        {1, 50, taRightJustify, u"B"_s},
                        {2, 120, taCenter, u"C"_s}});
    TManyIntegers order{};
    order[0] = 2;
    order[1] = 0;
    order[2] = 1;
    h.list.SetOrderArray(order);
    THeaderControl sums;
    h.list.SetLinkedHeaderControl(&sums);
    h.list.BuildLinkedHeaderSections();
    ASSERT_EQ(sums.SectionCount(), 3);
    const QList<int> widths = {sums.SectionWidth(0), sums.SectionWidth(1), sums.SectionWidth(2)};
    // Places 0 to 2 show the columns 2, 0 and 1, so their widths come as 120, 100 and 50. These
    // add up to the 270 in the check of the control's width, which has another 1000 pixels added.
    EXPECT_EQ(widths, (QList<int>{120, 100, 50}));
    EXPECT_EQ(sums.SectionAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(sums.width(), 270 + 1000);
}

// ---------------------------------------------------------------------------------------
// Rows and cells

TEST(DBListViewRowsTest, MoveSwapAndSearch)
{
    Harness h(false);
    h.list.SetMultiSelect(true);
    h.list.AddColumn();
    h.list.AddColumn();
    // Row 6 alone has the mixed-case "Müller" without a number; the other rows have "MÜLLER" and
    // their number. Searches can thus tell exact, partial and case-sensitive matching apart.
    for (int i = 0; i < 8; ++i) {
        TListItem *item = h.list.AddNewItem();
        item->SetCaption(u"r%1"_s.arg(i));
        item->SetSubItem(0, i == 6 ? u"Müller"_s : u"MÜLLER %1"_s.arg(i));
        item->SetData(i);
    }
    // Row 5 is taken out and put in at row 2, and the rows between move down by one. In the next
    // call a target of -1 means the end of the list.
    h.list.Move(5, 2);
    EXPECT_EQ(h.column(0), (QStringList{u"r0"_s, u"r1"_s, u"r5"_s, u"r2"_s, u"r3"_s, u"r4"_s,
                                        u"r6"_s, u"r7"_s}));
    h.list.Move(0, -1);
    EXPECT_EQ(h.column(0).first(), u"r1"_s);
    EXPECT_EQ(h.column(0).last(), u"r0"_s);
    h.list.SetRowSelected(1, true);
    h.list.SetFocusedRow(1);
    // Before the swap the rows are r1, r5, r2, r3, r4, r6, r7, r0. Afterwards r5 stands at row 4
    // and r4 at row 1; the row numbers expected by the searches below count on this order.
    h.list.Swap(1, 4); // contents, selection and focus change places
    EXPECT_EQ(h.list.GetCellText(0, 4), u"r5"_s);
    EXPECT_TRUE(h.list.RowSelected(4));
    EXPECT_FALSE(h.list.RowSelected(1));
    EXPECT_EQ(h.list.FocusedRow(), 4);

    // The four flags are, as the results show, partial match, search in the other columns too,
    // start again at the top, and case-sensitive. "Müller" as a whole cell is found in r6 at row
    // 5.
    EXPECT_EQ(h.list.FindText(0, u"Müller"_s, false, true, false, true), 5);
    EXPECT_EQ(h.list.FindText(0, u"müller 7"_s, false, true, false, false), -1); // ASCII only
    EXPECT_EQ(h.list.FindText(0, u"mÜller 7"_s, false, true, false, false), 6);
    // From row 6 on there are just r7 and r0, so nothing is found. With starting again at the top
    // switched on, the same search reaches r1 at row 0.
    EXPECT_EQ(h.list.FindText(6, u"R1"_s, true, false, false, false), -1);
    EXPECT_EQ(h.list.FindText(6, u"R1"_s, true, false, true, false), 0);
    EXPECT_EQ(h.list.FindSubitem(0, 1, u"MÜLLER 3"_s, false, true, false), 3);
    // The start row itself is left out when the fifth argument is false: row 3 holds the text
    // searched for and is not found. In the next call "LER" is in row 0 as well, yet row 1 is the
    // answer.
    EXPECT_EQ(h.list.FindSubitem(3, 1, u"MÜLLER 3"_s, false, false, false), -1);
    EXPECT_EQ(h.list.FindSubitem(0, 1, u"LER"_s, true, false, false), 1);
    // Counts the texts behind the caption from 0, so this 0 is the same column as the 1 passed to
    // FindSubitem().
    EXPECT_EQ(h.list.IndexOfSubitems(0, u"Müller"_s), 5);
    EXPECT_EQ(h.list.ColumnFromCaption(u""_s), 0);
}

TEST(DBListViewRowsTest, CellsColumnsAndItemEvents)
{
    Harness h(false);
    // Without any column the questions about a column still have answers: a maximum of 0, and
    // uniform.
    EXPECT_EQ(h.list.ColumnMax(0), 0);
    EXPECT_TRUE(h.list.ColumnIsUniform(0, -1));
    h.list.AddColumn()->SetCaption(u"Betrag"_s);
    h.list.AddColumn()->SetCaption(u"Text"_s);
    const QList<std::pair<QString, qintptr>> rows = {
        {u"1.234,50"_s, 7}, {u"-3"_s, 9}, {u"abc"_s, 9}, {u"10,5"_s, 4}};
    for (const auto &[text, data] : rows) {
        TListItem *item = h.list.AddNewItem();
        item->SetCaption(text);
        item->SetData(data);
    }
    // "abc" is no number and adds nothing; the German separators of "1.234,50" are understood, so
    // the sum is 1242.
    EXPECT_DOUBLE_EQ(h.list.ColumnSum(0), 1234.5 - 3 + 10.5);
    EXPECT_DOUBLE_EQ(h.list.ColumnMax(0), 1234.5);
    // The column number -2 asks for the largest row data instead of a cell text; the rows carry 7,
    // 9, 9 and 4.
    EXPECT_DOUBLE_EQ(h.list.ColumnMax(-2), 9);
    // The column is found by its caption regardless of case: "TEXT" means the column "Text".
    h.list.SetCellTextByCaption(u"TEXT"_s, 1, u"gleich"_s);
    h.list.SetCellText(1, 2, u"gleich"_s);
    h.list.SetCellText(1, 3, u"gleich"_s);
    // There is no column 5. The text is dropped and no column is added, which the texts of row 1
    // and the whole second column confirm below.
    h.list.SetCellText(5, 2, u"außerhalb"_s);
    EXPECT_TRUE(h.list.ColumnIsUniform(1, 7)); // rows with Data 7 do not count
    // With -1 no row is left out, so the empty cell of the first row counts and differs from
    // "gleich".
    EXPECT_FALSE(h.list.ColumnIsUniform(1, -1));
    EXPECT_EQ(h.list.GetTexts(1), (QStringList{u"-3"_s, u"gleich"_s}));
    EXPECT_EQ(h.shown(1), (QStringList{QString(), u"gleich"_s, u"gleich"_s, u"gleich"_s}));
    // The amounts have up to two digits behind the comma: "1.234,50" has two, "10,5" one.
    EXPECT_EQ(h.list.GuessNK(0), 2);

    QList<qintptr> deleted;
    // The event comes while the item still exists, so the host can read its data, for example to
    // release what belongs to it.
    h.list.BeforeDeleteItem = [&](TDBListViewPreload &, TListItem &item) {
        deleted << item.Data();
    };
    h.list.DeleteItem(1);
    // A row that does not exist is ignored and raises no event; the list of deleted rows holds
    // just the 9 of row 1.
    h.list.DeleteItem(17);
    EXPECT_EQ(deleted, (QList<qintptr>{9}));
    h.list.Clear(); // last row first
    EXPECT_EQ(deleted, (QList<qintptr>{9, 4, 9, 7}));
    EXPECT_EQ(h.list.ItemsCount(), 0);

    // A factor below 1 is raised to 1; larger ones are taken as they are.
    h.list.SetPrinterLineheight(0.5);
    EXPECT_EQ(h.list.PrinterLineheight(), 1.0);
    h.list.SetPrinterLineheight(1.5);
    EXPECT_EQ(h.list.PrinterLineheight(), 1.5);
}

// Amounts in the currency of their rows add up to one total only over rows of one
// currency; rows of four have none. Cached rows read the amount's number, kept rows the
// cell's text.
TEST(DBListViewRowsTest, AColumnOfSeveralCurrenciesHasNoSum)
{
    const QList<std::pair<double, QString>> fourCurrencies = {
        {1234.5, u"EUR"_s}, {-6891.32, u"USD"_s}, {100, u"CHF"_s}, {15000, u"JPY"_s}};
    // "usd " differs from "USD" in case and by a blank and must still count as the same currency.
    // The sum is -6891.32 + 0.1 + 0.2 = -6891.02.
    const QList<std::pair<double, QString>> oneCurrency = {
        {-6891.32, u"USD"_s}, {0.1, u"usd "_s}, {0.2, u"USD"_s}};
    // The last case has no rows at all. It must give a sum of 0 without a currency, which is not
    // the same as having no sum.
    const QList<QList<std::pair<double, QString>>> cases = {fourCurrencies, oneCurrency, {}};
    for (const bool cached : {true, false}) {
        for (const auto &rows : cases) {
            TMemDataSet ds;
            ds.AddField(u"BETRAG"_s, ftFloat);
            ds.AddField(u"WAEHRUNG"_s, ftString, 3);
            for (const auto &[amount, currency] : rows)
                ds.AppendRecord({amount, currency});
            Harness h(cached);
            h.list.SetPreloadQuery(&ds);
            h.list.Preload(true);
            ASSERT_EQ(h.list.ItemsCount(), int(rows.size()));
            // The list does not know which column holds the currency; the function passed in names
            // the currency of a row, here from column 1.
            const auto sum = h.list.ColumnSumInOneCurrency(
                0, [&](int row) { return h.list.GetCellText(1, row); });
            if (rows == fourCurrencies) {
                EXPECT_FALSE(sum) << cached;
                continue;
            }
            // Stops the test if there is no result, because the checks below access it. The sum is
            // compared with a tolerance as 0.1 and 0.2 have no exact binary form.
            ASSERT_TRUE(sum) << cached << " " << rows.size();
            EXPECT_EQ(sum->Currency, rows.isEmpty() ? QString() : u"USD"_s);
            EXPECT_NEAR(sum->Sum, rows.isEmpty() ? 0 : -6891.02, 1e-9) << cached;
        }
    }
}

// In cached mode the columns are views on the fields of a cache row. The test follows the way from
// column to tag to field, when reading as well as when writing.
TEST(DBListViewRowsTest, CachedCellsComeFromTheirFields)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"NAME"_s, ftString, 20);
    ds.AddField(u"ORT"_s, ftString, 20);
    ds.AppendRecord({1, u"Apfel"_s, u"Bonn"_s});
    ds.AppendRecord({2, u"Birne"_s, u"Köln"_s});
    Harness h(true);
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    EXPECT_EQ(h.list.GetTexts(1), (QStringList{u"2"_s, u"Birne"_s, u"Köln"_s}));
    // The start row 2 lies behind the last row, so the search begins at the top. In the two
    // following calls the start row 1 is valid, and the last argument decides whether the rows
    // before it are searched.
    EXPECT_EQ(h.list.OwnerDataFind(u"2"_s, false, 2, false), 1); // from the first row again
    EXPECT_EQ(h.list.OwnerDataFind(u"1"_s, false, 1, true), 0);
    EXPECT_EQ(h.list.OwnerDataFind(u"1"_s, false, 1, false), -1);

    // tags name the fields; a tag outside the fields shows field 0
    h.list.SetUseColumnTags(true);
    // Column 1 now shows field 2, ORT, instead of NAME. The load with false keeps the columns, so
    // the tags set here take effect.
    h.list.Column(1)->SetTag(2);
    h.list.Column(2)->SetTag(-1);
    h.list.Preload(false);
    EXPECT_EQ(h.list.GetTexts(0), (QStringList{u"1"_s, u"Bonn"_s, u"1"_s}));
    EXPECT_EQ(h.shown(1), (QStringList{u"Bonn"_s, u"Köln"_s}));

    // a cell text goes into the cache row, which grows as needed
    h.list.SetCellText(1, 0, u"Berlin"_s);
    // The text was written to column 1 but has to arrive in field 2, because the tag of that
    // column leads there.
    EXPECT_EQ(h.list.Cache()->GetAsString(0, 2), u"Berlin"_s);
    EXPECT_EQ(h.shown(1).first(), u"Berlin"_s);
    h.list.DeleteItem(0);
    EXPECT_EQ(h.list.ItemsCount(), 1);
    // The row must leave the cache as well, or the row numbers of list and cache would no longer
    // match.
    EXPECT_EQ(h.list.Cache()->Count(), 1);
}

// ---------------------------------------------------------------------------------------
// On the engines: queries, single records, failures

namespace {

// One combination of database engine and list mode; both also form the name of the test.
struct EngineParam
{
    const char *engine;
    bool cached;
};

} // namespace

// Runs the list against real databases. Each test gets a new connection and a small table with
// four rows, which is dropped again at the end.
class DBListViewEngineTest : public testing::TestWithParam<EngineParam>
{
protected:
    void SetUp() override
    {
        const QString connection = TestSupport::EngineConnection(
            QString::fromLatin1(GetParam().engine), u"listdb"_s, u"list.db"_s);
        // A missing server is a failure, not a skipped test. The fatal failure leaves SetUp() and
        // the test body does not run, but TearDown() does.
        if (connection.isEmpty())
            GTEST_FAIL() << "no server";
        db.SetLoginPrompt(false);
        db.SetConnectionString(connection);
        db.Open();
        // A run that broke off may have left a table of the same name behind, and creating it
        // would then fail.
        db.Execute(T(u"DROP TABLE IF EXISTS lv_rows"_s));
        db.Execute(T(u"CREATE TABLE lv_rows (ID INTEGER, BETRAG DOUBLE PRECISION, DATUM DATE, "
                     u"NAME VARCHAR(40))"_s));
        db.Execute(T(u"INSERT INTO lv_rows VALUES (1, 10.5, '2024-01-15', 'Apfel'), "
                     u"(2, 20, '2024-02-01', 'Birne'), (3, 1234.5, '2023-12-24', 'Kirsche'), "
                     u"(4, 5, NULL, 'Pflaume')"_s));
    }
    void TearDown() override
    {
        // After a failed SetUp() there may be no connection, and dropping the table would raise a
        // second error on top of the real one.
        if (db.Connected())
            db.Execute(T(u"DROP TABLE IF EXISTS lv_rows"_s));
    }

    // One table per process: tests of several processes share the server's database.
    QString T(QString sql) const { return sql.replace(u"lv_rows"_s, table); }

    // The query of the list; its amount field shows two decimals in both modes.
    void prepare(TQuery &query, const QStringList &sql)
    {
        // The query is opened once so that its fields exist and the amount can be given its
        // format. The format has to survive the closing, as the load opens the query again.
        // Queries without an amount field are allowed; FindField() then gives null.
        query.SQL().Assign(sql);
        query.Open();
        if (TField *amount = query.FindField(u"BETRAG"_s))
            amount->SetDisplayFormat(u"#,##0.00"_s);
        query.Close();
    }

    int rowOf(const TDBListViewPreload &list, int id) const
    {
        // Finds a row by the identifier in its data, so it needs SetUniqueIDCol() before the load.
        // It returns -1 if there is no such row, which the test of a deleted record relies on.
        for (int r = 0; r < list.ItemsCount(); ++r)
            if (list.RowData(r) == id)
                return r;
        return -1;
    }

    TDatabase db;
    // Initialised with the fixture, so T() can be used from SetUp() on. The process number keeps
    // parallel test processes apart.
    QString table = u"lv_rows_"_s + QString::number(QCoreApplication::applicationPid());
};

TEST_P(DBListViewEngineTest, ShowsTheQueryAndFollowsSingleRecords)
{
    TQuery query(&db);
    // The statement is given as three lines so that it can be compared line by line later. Its
    // condition holds an OR: an added "ID = 2 AND" without brackets would let record 4 through as
    // well.
    const QStringList sql = {T(u"SELECT ID, BETRAG, DATUM, NAME FROM lv_rows"_s),
                             u"WHERE NAME <> 'x' OR ID = 4"_s, u"ORDER BY ID DESC"_s};
    prepare(query, sql);
    Harness h(GetParam().cached);
    h.list.SetUniqueIDCol(0);
    h.list.SetPreloadQuery(&query);
    h.list.Preload(true);
    // The query delivers the rows in descending order; the ascending order here is the list's own
    // sort by the first column.
    EXPECT_EQ(h.rows(), (QStringList{u"1|10,50|15.01.2024|Apfel"_s, u"2|20,00|01.02.2024|Birne"_s,
                                     u"3|1.234,50|24.12.2023|Kirsche"_s, u"4|5,00||Pflaume"_s}));
    EXPECT_FALSE(query.Active());

    // a changed record: only its row changes, although the condition holds an OR
    db.Execute(T(u"UPDATE lv_rows SET NAME = 'Birnen', BETRAG = 21 WHERE ID = 2"_s));
    TListItem *item = h.list.LoadSingleRecord(2, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Data(), 2);
    EXPECT_EQ(h.list.GetTexts(rowOf(h.list, 2)).join(u'|'), u"2|21,00|01.02.2024|Birnen"_s);
    EXPECT_EQ(h.list.GetTexts(rowOf(h.list, 4)).join(u'|'), u"4|5,00||Pflaume"_s);
    // For reading one record the statement is changed for a moment. Afterwards the host's query
    // must have its old text and be closed, or the next full load would bring just one row.
    EXPECT_EQ(query.SQL().Lines(), sql);
    EXPECT_FALSE(query.Active());

    // a new record: only without UpdateOnly, and in its sorted place
    db.Execute(T(u"INSERT INTO lv_rows VALUES (0, 1, '2024-03-03', 'Quitte')"_s));
    // With true as second argument a record that has no row yet is not added: the result is null
    // and the count stays at 4. The same call with false adds it, and ID 0 is sorted to the top.
    EXPECT_EQ(h.list.LoadSingleRecord(0, true), nullptr);
    EXPECT_EQ(h.list.ItemsCount(), 4);
    item = h.list.LoadSingleRecord(0, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(h.list.ItemsCount(), 5);
    EXPECT_EQ(h.list.GetTexts(0).join(u'|'), u"0|1,00|03.03.2024|Quitte"_s);

    // a deleted record: the row goes
    db.Execute(T(u"DELETE FROM lv_rows WHERE ID = 3"_s));
    // The database no longer has the record, so there is nothing to return, and the outdated row
    // is taken out of the list.
    EXPECT_EQ(h.list.LoadSingleRecord(3, false), nullptr);
    EXPECT_EQ(rowOf(h.list, 3), -1);
    EXPECT_EQ(h.list.ItemsCount(), 4);
    // Removes just the row; record 1 is still in the table. An identifier without a row, such as
    // 42, changes nothing.
    h.list.EraseSingleRecord(1);
    h.list.EraseSingleRecord(42);
    EXPECT_EQ(h.column(0), (QStringList{u"0"_s, u"2"_s, u"4"_s}));
    EXPECT_EQ(query.SQL().Lines(), sql);
}

// A statement with GROUP BY and an aggregate, but without a condition that could be extended.
// Reading record 2 must still bring its new name and leave the other rows and the statement alone.
TEST_P(DBListViewEngineTest, GroupedRowsAreReadWhole)
{
    TQuery query(&db);
    const QStringList sql = {
        T(u"SELECT ID, MAX(NAME) AS NAME FROM lv_rows GROUP BY ID ORDER BY ID"_s)};
    prepare(query, sql);
    Harness h(GetParam().cached);
    h.list.SetUniqueIDCol(0);
    h.list.SetPreloadQuery(&query);
    h.list.Preload(true);
    db.Execute(T(u"UPDATE lv_rows SET NAME = 'Birnen' WHERE ID = 2"_s));
    TListItem *item = h.list.LoadSingleRecord(2, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Data(), 2);
    EXPECT_EQ(h.column(1), (QStringList{u"Apfel"_s, u"Birnen"_s, u"Kirsche"_s, u"Pflaume"_s}));
    EXPECT_EQ(query.SQL().Lines(), sql);
}

// Starts from a filled list, so that the empty list after the failure is a real result: rows of an
// earlier load must not pass for current data.
TEST_P(DBListViewEngineTest, AFailedLoadSaysSoOnceAndLeavesAnEmptyList)
{
    TQuery query(&db);
    prepare(query, {T(u"SELECT ID, NAME FROM lv_rows"_s)});
    Harness h(GetParam().cached);
    h.list.SetPreloadQuery(&query);
    h.list.Preload(true);
    ASSERT_EQ(h.list.ItemsCount(), 4);

    query.SQL().Assign({u"SELECT ID, NAME FROM lv_fehlt"_s});
    h.list.Preload(false);
    // One message for one failed load. Its text has to name the data source, say in plain words
    // what failed and contain the database's own reason with the name of the missing table.
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    const auto &shown = TestSupport::Responder().messages.front();
    EXPECT_TRUE(shown.text.startsWith(u"[DSN: "_s)) << str(shown.text);
    EXPECT_TRUE(shown.text.contains(u"Die Daten der Liste konnten nicht geladen werden."_s));
    EXPECT_TRUE(shown.text.contains(u"lv_fehlt"_s, Qt::CaseInsensitive)) << str(shown.text);
    EXPECT_EQ(shown.type, mtError);
    EXPECT_EQ(h.list.ItemsCount(), 0);
    // The failure must also end the loading state and close the query; the load that follows could
    // not run otherwise.
    EXPECT_FALSE(h.list.IsPreloading());
    EXPECT_FALSE(query.Active());

    // still usable
    query.SQL().Assign({T(u"SELECT ID, NAME FROM lv_rows WHERE ID > 2"_s)});
    h.list.Preload(false);
    EXPECT_EQ(h.column(0), (QStringList{u"3"_s, u"4"_s}));
    EXPECT_EQ(TestSupport::Responder().messages.size(), 1);
}

// The preconditions are checked one after the other: a query must be set, it must be a TQuery, and
// the identifier column must exist. Each step below removes one obstacle and meets the next.
TEST_P(DBListViewEngineTest, SingleRecordsNeedAQueryAndAnIdentifier)
{
    Harness h(GetParam().cached);
    // Runs a call and gives the message of its exception, or an empty text if there was none, so a
    // call that wrongly succeeds shows up as a difference in the comparison.
    auto messageOf = [&](const std::function<void()> &call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf([&] { h.list.LoadSingleRecord(1, false); }),
              u"TDBListViewPreload.LoadSingleRecord: Property PreloadQuery is NIL"_s);
    TMemDataSet mem;
    mem.AddField(u"ID"_s, ftInteger);
    h.list.SetPreloadQuery(&mem);
    // EraseSingleRecord() makes the same checks, and the message names LoadSingleRecord here too.
    EXPECT_EQ(messageOf([&] { h.list.EraseSingleRecord(1); }),
              u"TDBListViewPreload.LoadSingleRecord: Property PreloadQuery is not a TQuery"_s);
    TQuery query(&db);
    prepare(query, {T(u"SELECT ID, NAME FROM lv_rows"_s)});
    h.list.SetPreloadQuery(&query);
    // The query has the fields 0 and 1, so 2 is the first number behind them.
    h.list.SetUniqueIDCol(2);
    EXPECT_EQ(messageOf([&] { h.list.LoadSingleRecord(1, false); }),
              u"TDBListViewPreload.LoadSingleRecord: Property UniqueIDCol is invalid"_s);
}

// Both engines in both modes. The test name is put together from the engine and the mode, for
// example to run a single combination.
INSTANTIATE_TEST_SUITE_P(Engines, DBListViewEngineTest,
                         testing::Values(EngineParam{"sqlite", false}, EngineParam{"sqlite", true},
                                         EngineParam{"mariadb", false},
                                         EngineParam{"mariadb", true}),
                         [](const testing::TestParamInfo<EngineParam> &info) {
                             return std::string(info.param.engine) + modeName(info.param.cached);
                         });

// The statement that reads one record, as the servers we cannot run here get it.
TEST(DBListViewRecordingTest, SingleRecordBindsTheIdAndBracketsTheCondition)
{
    for (const bool cached : {false, true}) {
        TDatabase db;
        // Statements are recorded instead of being sent, so no server is needed; the provider
        // below supplies the results.
        db.SetRecording(true);
        const QList<TFieldDef> fields = {{u"RECHNR"_s, ftInteger, 0}, {u"NAME"_s, ftString, 20}};
        // Tells the two reads apart by the parameter name: a statement with "RowID" is the one for
        // a single record and gets the new name, the full load gets two old rows. Anything but
        // opening a query gets no scripted result.
        db.SetResultProvider([&](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            if (st.kind != TRecordedStatement::Open)
                return std::nullopt;
            if (st.text.contains(u"RowID"_s))
                return TScriptedResult::Rows(fields, {{7, u"neu"_s}});
            return TScriptedResult::Rows(fields, {{7, u"alt"_s}, {8, u"acht"_s}});
        });
        TQuery query(&db);
        query.SQL().Assign({u"SELECT RECHNR, NAME FROM LMRechnungen"_s,
                            u"WHERE STATUS = :STATUS OR NAME LIKE 'A%'"_s, u"ORDER BY NAME"_s});
        query.ParamByName(u"STATUS"_s).SetAsInteger(1);
        Harness h(cached);
        h.list.SetUniqueIDCol(0);
        h.list.SetPreloadQuery(&query);
        h.list.Preload(true);
        // Forgets the full load, so that the one statement left is the one for the single record.
        db.ClearRecorded();
        ASSERT_NE(h.list.LoadSingleRecord(7, true), nullptr);
        ASSERT_EQ(db.Recorded().size(), 1) << modeName(cached);
        const TRecordedStatement &st = db.Recorded().front();
        // The two modes bind the identifier under different names; the rest of the statement is
        // the same.
        const QString param = cached ? u"CacheRowID"_s : u"ListRowID"_s;
        // The new condition comes first and the old one follows in brackets. Without them the OR
        // would also accept records whose name begins with A, whatever their number.
        EXPECT_EQ(st.text, u"SELECT RECHNR, NAME FROM LMRechnungen\r\nWHERE RECHNR = :"_s + param +
                               u" AND ( STATUS = :STATUS OR NAME LIKE 'A%')\r\nORDER BY NAME\r\n"_s)
            << modeName(cached);
        EXPECT_EQ(st.Param(param), QVariant(7)) << modeName(cached);
        // The host's own parameter must keep its value next to the added one.
        EXPECT_EQ(st.Param(u"STATUS"_s), QVariant(1)) << modeName(cached);
        // Just row 7 has the new name; row 8 still shows the text of the full load.
        EXPECT_EQ(h.column(1), (QStringList{u"neu"_s, u"acht"_s})) << modeName(cached);
    }
}

// Owner data: the host holds the rows and fills each one when it is shown or read; the
// list keeps nothing per row and leaves the order of the rows to the host.
TEST(DBListViewOwnerDataTest, RowsComeFromTheHostWhoAlsoSortsThem)
{
    // The host's own record. The list never sees this type; it gets texts, a number and an image
    // index through OnData.
    struct Row
    {
        QString name;
        int number;
    };
    QList<Row> rows = {{u"Becker"_s, 30}, {u"Ärger"_s, 10}, {u"Zander"_s, 20}, {u"Adler"_s, 40}};
    int fills = 0;
    QList<std::pair<int, TSortOrder>> sorts;

    Harness h(false);
    // Switched on before there are rows, as from then on SetItemsCount() tells how many the host
    // has.
    h.list.SetOwnerData(true);
    EXPECT_TRUE(h.list.OwnerData());
    h.list.SetUseColumnTags(false);
    h.list.AddColumn()->SetCaption(u"Name"_s);
    h.list.AddColumn()->SetCaption(u"Nummer"_s);
    h.list.SetSortColumn(-1);
    // Called when the list needs a row; Index() says which. The lambda reads the vector by
    // reference, so a new order of the rows shows without being copied anywhere.
    h.list.OnData = [&](TDBListViewPreload &, TListItem &item) {
        ++fills;
        const Row &r = rows[item.Index()];
        item.SetCaption(r.name);
        item.SetSubItems({QString::number(r.number)});
        item.SetData(r.number);
        item.SetImageIndex(r.number / 10);
    };
    // The list reports the column and direction, and the host does the sorting. Descending uses a
    // comparison of its own instead of negating the ascending one, because that would call equal
    // rows smaller than each other, which std::stable_sort does not allow.
    h.list.OnAfterSort = [&](TDBListViewPreload &, int col, TSortOrder order, TSortColType) {
        sorts.append({col, order});
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
            const bool less = col == 0 ? AnsiCompareText(a.name, b.name) < 0 : a.number < b.number;
            const bool greater =
                col == 0 ? AnsiCompareText(b.name, a.name) < 0 : b.number < a.number;
            return order == soAscending ? less : greater;
        });
    };
    // The list takes just this number, so it has to match the host's vector; OnData uses the row
    // number as an index into it without a check.
    h.list.SetItemsCount(int(rows.size()));
    ASSERT_EQ(h.list.ItemsCount(), 4);

    EXPECT_EQ(h.rows(),
              (QStringList{u"Becker|30"_s, u"Ärger|10"_s, u"Zander|20"_s, u"Adler|40"_s}));
    EXPECT_EQ(h.shown(0), h.column(0));
    // the row asked for twice in a row is fetched once
    fills = 0;
    EXPECT_EQ(h.list.GetCellText(1, 2), u"20"_s);
    // Both cells are in row 2, so the item filled for the first call serves the second one as
    // well.
    EXPECT_EQ(h.list.GetCellText(0, 2), u"Zander"_s);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(h.list.RowData(3), 40);
    ASSERT_NE(h.list.Item(1), nullptr);
    EXPECT_EQ(h.list.Item(1)->ImageIndex(), 1);
    // Row 4 is one behind the last. The result is null and OnData is not asked, which would read
    // beyond the vector.
    EXPECT_EQ(h.list.Item(4), nullptr);

    // a header click tells the host, who reorders its rows; the list shows the new order
    h.clickHeader(0);
    // No sort column was set, so the first click on a header starts ascending.
    EXPECT_EQ(sorts, (QList<std::pair<int, TSortOrder>>{{0, soAscending}}));
    EXPECT_EQ(h.column(0), (QStringList{u"Adler"_s, u"Ärger"_s, u"Becker"_s, u"Zander"_s}));
    // The fetched row must not be reused after the sort, as the same row number now stands for
    // another record. The comparison with the model covers this too.
    EXPECT_EQ(h.shown(0), h.column(0));
    h.clickHeader(0);
    EXPECT_EQ(sorts.last(), (std::pair<int, TSortOrder>{0, soDescending}));
    EXPECT_EQ(h.shown(0), (QStringList{u"Zander"_s, u"Becker"_s, u"Ärger"_s, u"Adler"_s}));
    h.clickHeader(1);
    EXPECT_EQ(sorts.last(), (std::pair<int, TSortOrder>{1, soAscending}));
    EXPECT_EQ(h.column(1), (QStringList{u"10"_s, u"20"_s, u"30"_s, u"40"_s}));

    // the texts are the host's: writing a cell changes nothing; rows can only be dropped
    h.list.SetCellText(0, 0, u"anders"_s);
    // The rows are sorted by number now, so row 0 is "Ärger" with 10. Writing and swapping leave
    // it unchanged.
    EXPECT_EQ(h.list.GetCellText(0, 0), u"Ärger"_s);
    h.list.Swap(0, 1);
    EXPECT_EQ(h.list.GetCellText(0, 0), u"Ärger"_s);
    // Lowers the list's count by one; the host's vector still has its four rows, as the next check
    // shows.
    h.list.DeleteItem(3);
    EXPECT_EQ(h.list.ItemsCount(), 3);
    EXPECT_EQ(rows.size(), 4);
    h.list.Clear();
    EXPECT_EQ(h.list.ItemsCount(), 0);
    EXPECT_EQ(h.list.model()->rowCount(), 0);

    // switched off, the list keeps rows of its own again
    h.list.SetOwnerData(false);
    // OnData is still set, but is no longer the source of the texts: the added row shows its own
    // caption.
    EXPECT_FALSE(h.list.OwnerData());
    h.list.AddNewItem()->SetCaption(u"eigen"_s);
    EXPECT_EQ(h.column(0), QStringList{u"eigen"_s});
}
