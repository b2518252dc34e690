// The column chooser on a data list view: the three sources of its candidates (a
// dataset's fields, the list's columns, a prepared table), moving entries across and in
// order, and what OK does to the list's columns or rows.
#include "masterdata/forms/ufFeldauswahl.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "ui/DBListViewPreload.h"
#include "ui/OpenOnce.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// The texts come in display order, so a comparison with the result checks the order of the lines
// as well as their presence.
QStringList lines(QWidget *form, const QString &name)
{
    QStringList texts;
    auto *list = child<QListWidget>(form, name);
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Replaces the selection by exactly the given lines. Each text must occur once in the list;
// otherwise the ASSERT leaves this helper only, and the calling test runs on with the failure
// recorded.
void selectLines(QWidget *form, const QString &name, const QStringList &texts)
{
    auto *list = child<QListWidget>(form, name);
    list->clearSelection();
    for (const QString &text : texts) {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found.first()->setSelected(true);
    }
}

bool enabled(QWidget *form, const QString &name)
{
    return child<QWidget>(form, name)->isEnabled();
}

// The columns of a list: "caption/tag/width/alignment".
QStringList columnsOf(const TDBListViewPreload &list)
{
    QStringList out;
    for (int c = 0; c < list.ColumnCount(); ++c) {
        const TListColumn &col = *list.Column(c);
        // The alignment is printed as its number: 0 is left, 1 right and 2 centred, as the
        // expected strings below show.
        out << u"%1/%2/%3/%4"_s.arg(col.Caption())
                   .arg(col.Tag())
                   .arg(list.GetColumnWidth(c))
                   .arg(int(col.Alignment()));
    }
    return out;
}

// The width belongs to the list and is set by column index, so the column has to be added before
// its width can be given.
void addColumn(TDBListViewPreload &list, const QString &caption, int tag, int width,
               TAlignment alignment = taLeftJustify)
{
    TListColumn *c = list.AddColumn();
    c->SetCaption(caption);
    c->SetTag(tag);
    c->SetAlignment(alignment);
    list.SetColumnWidth(c->Index(), width);
}

// Five candidates prepared by the caller, as the account dialog prepares its fields.
QList<TCol> preparedTable()
{
    // Each entry holds the line shown in the chooser, the column caption, the width, the alignment
    // and the tag. Delta thus becomes the column "D-Spalte/14/63/1". The entries stand out of
    // order and "alpha" is in lower case so that the sorting has something to do.
    return {
        {u"Bravo"_s, u"B-Spalte"_s, 61, Qt::AlignLeft, 12},
        {u"Delta"_s, u"D-Spalte"_s, 63, Qt::AlignRight, 14},
        {u"alpha"_s, u"A-Spalte"_s, 60, Qt::AlignHCenter, 11},
        {u"Echo"_s, u"E-Spalte"_s, 64, Qt::AlignLeft, 15},
        {u"Charlie"_s, u"C-Spalte"_s, 62, Qt::AlignLeft, 13},
    };
}

TEST(FeldauswahlTest, MovesEntriesAcrossAndKeepsTheSourceSorted)
{
    TDBListViewPreload list;
    // Without a dataset and with an empty list the constructor finds no candidates. The table is
    // therefore set afterwards, and FillSrcDst has to run again to spread it over the two lists.
    TfFeldauswahl dlg(nullptr, nullptr, &list, lvoColumns);
    EXPECT_EQ(dlg.windowTitle(), u"Feldauswahl"_s);
    EXPECT_NE(dlg.findChild<TOpenOnce *>(u"OpenOnce1"_s), nullptr);
    dlg.Cols = preparedTable();
    dlg.FillSrcDst();
    // sorted as the user reads, not by code points
    EXPECT_EQ(lines(&dlg, u"SrcList"_s),
              (QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s}));
    EXPECT_TRUE(lines(&dlg, u"DstList"_s).isEmpty());
    EXPECT_FALSE(enabled(&dlg, u"btOK"_s));
    EXPECT_FALSE(enabled(&dlg, u"ExcludeBtn"_s));

    // two selected lines arrive in reverse order
    selectLines(&dlg, u"SrcList"_s, {u"Bravo"_s, u"Delta"_s});
    TestSupport::click(&dlg, u"IncludeBtn"_s);
    EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"Delta"_s, u"Bravo"_s}));
    EXPECT_EQ(lines(&dlg, u"SrcList"_s), (QStringList{u"alpha"_s, u"Charlie"_s, u"Echo"_s}));
    // the source's line at the first selected place is the next one selected
    auto *src = child<QListWidget>(&dlg, u"SrcList"_s);
    // Bravo and Delta left rows 1 and 3 of the five lines, so row 1 now holds Charlie.
    EXPECT_EQ(src->currentRow(), 1);
    EXPECT_TRUE(src->item(1)->isSelected());
    EXPECT_TRUE(enabled(&dlg, u"btOK"_s));

    // back again: the source sorts it in
    selectLines(&dlg, u"DstList"_s, {u"Delta"_s});
    TestSupport::click(&dlg, u"ExcludeBtn"_s);
    EXPECT_EQ(lines(&dlg, u"SrcList"_s),
              (QStringList{u"alpha"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s}));
    EXPECT_EQ(lines(&dlg, u"DstList"_s), QStringList{u"Bravo"_s});

    // all across and all back leave nothing to show: OK is off
    TestSupport::click(&dlg, u"IncAllBtn"_s);
    // Moving everything appends the source in its own order behind Bravo, whereas the button for
    // selected lines reversed them.
    EXPECT_EQ(lines(&dlg, u"DstList"_s),
              (QStringList{u"Bravo"_s, u"alpha"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s}));
    EXPECT_FALSE(enabled(&dlg, u"IncludeBtn"_s));
    EXPECT_FALSE(enabled(&dlg, u"IncAllBtn"_s));
    TestSupport::click(&dlg, u"ExAllBtn"_s);
    EXPECT_TRUE(lines(&dlg, u"DstList"_s).isEmpty());
    EXPECT_EQ(lines(&dlg, u"SrcList"_s).size(), 5);
    EXPECT_FALSE(enabled(&dlg, u"btOK"_s));
    EXPECT_FALSE(enabled(&dlg, u"sbUp"_s));
    EXPECT_FALSE(enabled(&dlg, u"ExAllBtn"_s));
    // nothing chosen: applying leaves the list alone
    addColumn(list, u"bleibt"_s, 3, 70);
    // The column is added behind the dialog's back, after its lists were filled, so an apply that
    // rebuilt the list from the empty choice would show up as a missing column.
    dlg.btApplyClick();
    EXPECT_EQ(columnsOf(list), QStringList{u"bleibt/3/70/0"_s});
}

TEST(FeldauswahlTest, UpAndDownMoveTheCurrentLineAndStopAtTheEnds)
{
    // Each case starts from A, B, C with one current row and names the button, the order expected
    // after one click and the row that is current then. The last two cases check that the current
    // row follows the moved line, so that repeated clicks would carry the same line on.
    const struct
    {
        const char *what;
        int current;
        const char *button;
        QStringList order;
        int currentAfter;
    } cases[] = {
        {"up on the first", 0, "sbUp", {u"A"_s, u"B"_s, u"C"_s}, 0},
        {"down on the last", 2, "sbDown", {u"A"_s, u"B"_s, u"C"_s}, 2},
        {"up on the second", 1, "sbUp", {u"B"_s, u"A"_s, u"C"_s}, 0},
        {"down on the first", 0, "sbDown", {u"B"_s, u"A"_s, u"C"_s}, 1},
    };
    // List and dialog are made anew in each case, so no case starts from the order that another
    // one left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TDBListViewPreload list;
        addColumn(list, u"A"_s, 1, 50);
        addColumn(list, u"B"_s, 2, 50);
        addColumn(list, u"C"_s, 3, 50);
        TfFeldauswahl dlg(nullptr, nullptr, &list, lvoColumns);
        // the list's own columns are the candidates, all shown
        EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        EXPECT_TRUE(lines(&dlg, u"SrcList"_s).isEmpty());
        auto *dst = child<QListWidget>(&dlg, u"DstList"_s);
        dst->setCurrentRow(c.current);
        TestSupport::click(&dlg, QString::fromLatin1(c.button));
        EXPECT_EQ(lines(&dlg, u"DstList"_s), c.order);
        EXPECT_EQ(dst->currentRow(), c.currentAfter);
    }
}

TEST(FeldauswahlTest, OkBuildsTheColumnsFromThePreparedTableAndCancelLeavesThemAlone)
{
    TDBListViewPreload list;
    // The tags 12, 13 and 15 are those of Bravo, Charlie and Echo in the prepared table, which is
    // how the chooser recognises them as shown. Their widths 90 to 92 differ from the table's, so
    // columns rebuilt by mistake would be noticed.
    addColumn(list, u"B-Spalte"_s, 12, 90);
    addColumn(list, u"C-Spalte"_s, 13, 91);
    addColumn(list, u"E-Spalte"_s, 15, 92);
    list.SetSortColumn(2);
    ASSERT_EQ(list.SortColumn(), 2);
    const QStringList before = columnsOf(list);

    {
        TfFeldauswahl dlg(nullptr, nullptr, &list, lvoColumns);
        dlg.Cols = preparedTable();
        dlg.FillSrcDst();
        // The steps run while the dialog is open. The first one empties the shown list, so the
        // cancel that follows has a real change to discard.
        const TestSupport::ModalRun run = TestSupport::runModal(dlg, [](TfFeldauswahl &d) {
            TestSupport::click(&d, u"ExAllBtn"_s);
            TestSupport::click(&d, u"BitBtn2"_s);
        });
        EXPECT_EQ(run.result, QDialog::Rejected);
        EXPECT_EQ(columnsOf(list), before);
    }

    TfFeldauswahl dlg(nullptr, nullptr, &list, lvoColumns);
    dlg.Cols = preparedTable();
    dlg.FillSrcDst();
    // the shown columns stand on the right in their order
    EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"Bravo"_s, u"Charlie"_s, u"Echo"_s}));
    const TestSupport::ModalRun run = TestSupport::runModal(dlg, [](TfFeldauswahl &d) {
        TestSupport::click(&d, u"ExAllBtn"_s);
        // The two lines are moved together and arrive reversed, Delta before alpha, which is why
        // D-Spalte becomes the first column.
        selectLines(&d, u"SrcList"_s, {u"alpha"_s, u"Delta"_s});
        TestSupport::click(&d, u"IncludeBtn"_s);
        TestSupport::click(&d, u"btOK"_s);
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_FALSE(run.openAfterSteps);
    // Captions, tags, widths and alignments now all come from the prepared table: D-Spalte has 14,
    // 63 and right, A-Spalte 11, 60 and centred. Nothing of the three old columns is left.
    EXPECT_EQ(columnsOf(list), (QStringList{u"D-Spalte/14/63/1"_s, u"A-Spalte/11/60/2"_s}));
    EXPECT_TRUE(list.UseColumnTags());
    // fewer columns than the sort column's index: sorted by the first one
    EXPECT_EQ(list.SortColumn(), 0);
}

// A closed-off dataset with one field for each type the chooser has to tell apart, and an empty
// list. Columns and rows refer to a field by its index, kept in the column's tag or in the row's
// data.
class FeldauswahlDataSetTest : public testing::Test
{
protected:
    FeldauswahlDataSetTest()
    {
        // The label makes the display name differ from the field name, so the tests see which of
        // the two the chooser shows. GEHEIM at index 5 is the hidden field.
        data.Fields(1).SetDisplayLabel(u"Name des Kunden"_s);
        data.Fields(5).SetVisible(false);
        data.Open();
    }

    // The position in this table is the field index that the tests use as tag: KONTO is 0 and
    // KUERZEL is 6. The hidden field keeps its index, so the one behind it is not renumbered.
    TMemDataSet data{{{u"KONTO"_s, ftInteger, 0},
                      {u"NAME"_s, ftString, 30},
                      {u"BETRAG"_s, ftFloat, 0},
                      {u"DATUM"_s, ftDate, 0},
                      {u"AKTIV"_s, ftBoolean, 0},
                      {u"GEHEIM"_s, ftString, 10},
                      {u"KUERZEL"_s, ftString, 3}}};
    TDBListViewPreload list;
};

TEST_F(FeldauswahlDataSetTest, FieldsWithoutAColumnGetAMeasuredWidth)
{
    // The caption is deliberately not the display name: the column is matched to field 1 by its
    // tag.
    addColumn(list, u"Name"_s, 1, 120);
    TfFeldauswahl dlg(nullptr, &data, &list, lvoColumns);
    // hidden fields are not offered; the field in a column is shown
    EXPECT_EQ(lines(&dlg, u"SrcList"_s),
              (QStringList{u"AKTIV"_s, u"BETRAG"_s, u"DATUM"_s, u"KONTO"_s, u"KUERZEL"_s}));
    EXPECT_EQ(lines(&dlg, u"DstList"_s), QStringList{u"Name des Kunden"_s});
    // The candidates include the hidden field, so an index into Cols is also the field's index. A
    // width of -1 marks a field without a column, whose width is measured only when the choice is
    // applied.
    EXPECT_EQ(dlg.ColsCount(), data.FieldCount());
    EXPECT_EQ(dlg.Cols[1].Width, 120);
    EXPECT_EQ(dlg.Cols[0].Width, -1);

    TestSupport::click(&dlg, u"IncAllBtn"_s);
    dlg.btApplyClick();
    // the sample of the field's type, never narrower than the caption
    const auto w = [&](const QString &sample, const QString &caption) {
        // The wider of the two texts counts, plus a margin of 14. For KUERZEL the sample is three
        // letters, the size of the field, so the caption of seven letters can be the wider one.
        return std::max(list.CanvasTextWidth(sample), list.CanvasTextWidth(caption)) + 14;
    };
    // The field that already had a column comes first and keeps its width of 120; the others
    // follow in the sorted order of the source. The number fields BETRAG and KONTO are aligned
    // right.
    const struct
    {
        QString caption;
        int width;
        TAlignment alignment;
    } expected[] = {
        {u"Name des Kunden"_s, 120, taLeftJustify},
        {u"AKTIV"_s, w(u"8"_s, u"AKTIV"_s), taLeftJustify},
        {u"BETRAG"_s, w(u"-888.888.888,88"_s, u"BETRAG"_s), taRightJustify},
        {u"DATUM"_s, w(u"88.88.8888"_s, u"DATUM"_s), taLeftJustify},
        {u"KONTO"_s, w(u"8888888888"_s, u"KONTO"_s), taRightJustify},
        {u"KUERZEL"_s, w(u"XXX"_s, u"KUERZEL"_s), taLeftJustify},
    };
    // The loop below reads six columns by index, so a wrong count has to end the test here.
    ASSERT_EQ(list.ColumnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(expected[c].caption.toStdString());
        EXPECT_EQ(list.Column(c)->Caption(), expected[c].caption);
        EXPECT_EQ(list.GetColumnWidth(c), expected[c].width);
        EXPECT_EQ(list.Column(c)->Alignment(), expected[c].alignment);
        // The new tag leads back to the field the column was made for.
        EXPECT_EQ(data.Fields(list.Column(c)->Tag()).DisplayName(), expected[c].caption);
    }
}

TEST_F(FeldauswahlDataSetTest, RowModeAddsTheChosenFieldsAndDropsTheOthers)
{
    // Two rows exist beforehand, for KONTO and NAME. Each carries its field index as data, as the
    // tags do in column mode.
    for (const int field : {0, 1}) {
        TListItem *row = list.AddNewItem();
        row->SetCaption(data.Fields(field).DisplayName());
        row->SetData(field);
    }
    // The pointer is kept to tell an untouched row from one that was removed and made again with
    // the same content.
    TListItem *kept = list.Item(0);
    TfFeldauswahl dlg(nullptr, &data, &list, lvoRows);
    EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"KONTO"_s, u"Name des Kunden"_s}));
    selectLines(&dlg, u"DstList"_s, {u"Name des Kunden"_s});
    TestSupport::click(&dlg, u"ExcludeBtn"_s);
    // The fields are moved one at a time, so the shown order is the order of the clicks and does
    // not depend on how several selected lines are placed.
    selectLines(&dlg, u"SrcList"_s, {u"DATUM"_s});
    TestSupport::click(&dlg, u"IncludeBtn"_s);
    selectLines(&dlg, u"SrcList"_s, {u"BETRAG"_s});
    TestSupport::click(&dlg, u"IncludeBtn"_s);
    selectLines(&dlg, u"SrcList"_s, {u"AKTIV"_s});
    TestSupport::click(&dlg, u"IncludeBtn"_s);
    selectLines(&dlg, u"SrcList"_s, {u"KUERZEL"_s});
    TestSupport::click(&dlg, u"IncludeBtn"_s);
    dlg.btApplyClick();

    QStringList rows;
    for (int r = 0; r < list.ItemsCount(); ++r) {
        const TListItem &item = *list.Item(r);
        // Each row is written as caption, field index, image and number of subitems. KONTO has
        // image -1 and no subitems because the test added it that way. KUERZEL shows that the
        // image does not follow the index: field 6 has image 1, while for the other new rows the
        // two numbers happen to agree.
        rows << u"%1/%2/%3/%4"_s.arg(item.Caption())
                    .arg(item.Data())
                    .arg(item.ImageIndex())
                    .arg(item.SubItems().size());
    }
    // the row that stays is the same item; new rows carry the image of their field's type
    EXPECT_EQ(rows, (QStringList{u"KONTO/0/-1/0"_s, u"DATUM/3/3/2"_s, u"BETRAG/2/2/2"_s,
                                 u"AKTIV/4/4/2"_s, u"KUERZEL/6/1/2"_s}));
    EXPECT_EQ(list.Item(0), kept);
}

TEST(FeldauswahlQueryTest, ADataSetTheChooserOpenedIsClosedWithIt)
{
    TDatabase db;
    db.SetRecording(true);
    // Only opening a query gets a scripted answer. It has two fields and no rows, which is enough
    // because the chooser offers fields and not data.
    db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
        if (st.kind != TRecordedStatement::Open)
            return std::nullopt;
        return TScriptedResult::Rows({{u"RECHNR"_s, ftInteger, 0}, {u"LIEFERANT"_s, ftString, 20}},
                                     {});
    });
    for (const bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore ? "open before" : "closed before");
        TQuery query(&db);
        query.SQL().Assign({u"SELECT RECHNR, LIEFERANT FROM LMRechnungen"_s});
        if (openBefore)
            query.Open();
        TDBListViewPreload list;
        {
            // The dialog lives in a block of its own so that the query's state can be checked both
            // after it closes and after it is destroyed.
            TfFeldauswahl dlg(nullptr, &query, &list, lvoColumns);
            EXPECT_EQ(dlg.OpenedByForm, !openBefore);
            EXPECT_EQ(lines(&dlg, u"SrcList"_s), (QStringList{u"LIEFERANT"_s, u"RECHNR"_s}));
            EXPECT_TRUE(query.Active());
            TestSupport::runModal(dlg,
                                  [](TfFeldauswahl &d) { TestSupport::click(&d, u"BitBtn2"_s); });
            // The state from before is restored as soon as the dialog closes: a query it opened is
            // closed again, and one that was open stays open.
            EXPECT_EQ(query.Active(), openBefore);
        }
        EXPECT_EQ(query.Active(), openBefore);
    }
}

TEST(FeldauswahlTest, ALineDraggedWithinTheShownListMovesThere)
{
    TDBListViewPreload list;
    // The letter's code serves as a distinct tag, from 65 for A to 68 for D.
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        addColumn(list, name, name.at(0).unicode(), 50);
    TfFeldauswahl dlg(nullptr, nullptr, &list, lvoColumns);
    dlg.show();
    auto *dst = child<QListWidget>(&dlg, u"DstList"_s);
    dst->setCurrentRow(0);
    // The drag has to start while A is still the current line, since the current row is moved to
    // the target before the drop.
    dlg.DstListStartDrag();
    dst->setCurrentRow(2); // where the mouse let go
    dlg.DstListDragDrop();
    // A went from row 0 to row 2: without it the others are B, C, D, and A is put back at index 2,
    // before D.
    EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
    EXPECT_EQ(dst->currentRow(), 2);
    EXPECT_TRUE(enabled(&dlg, u"btOK"_s));

    // a drop that did not start in the list (here: from nowhere) changes nothing
    QMimeData mime;
    mime.setText(u"fremd"_s);
    // The drop aims at the middle of the first line, a place where a line could land, so the
    // position is no reason to refuse it.
    const QPointF at = dst->visualItemRect(dst->item(0)).center();
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event is sent straight to the viewport and handled before the call returns. No drag is
    // running in the program, so the event has no source widget.
    QApplication::sendEvent(dst->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(lines(&dlg, u"DstList"_s), (QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
}

} // namespace
