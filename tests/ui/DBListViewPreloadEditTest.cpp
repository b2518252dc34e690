// The data list view's cell editor (placing by click, moving by keys past refused and
// narrow cells, saving, Escape, pick lists, following its row through a sort), the pick
// lists' codes, whole-column changes and the removal of the selected rows.
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "tests/ui/DBListViewTestRows.h"
#include "ui/CheckComboBox.h"
#include "ui/DBListViewPreload.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ListViewTest;

namespace {

// The editor's cell as (display position, row).
QPoint editorCell(const TDBListViewPreload &list)
{
    // The x value is a display position and not a column index. The two agree until a column is
    // moved; after that ColtoOA turns the position into the index.
    return QPoint(list.CellEditCol(), list.CellEditRow());
}

TCheckComboBox *editor(const TDBListViewPreload &list)
{
    return list.findChild<TCheckComboBox *>(u"DBListView_CellEdit_ComboBox"_s);
}

// A key typed into the editor, where the user types: its text field, or the box itself.
void editorKey(TDBListViewPreload &list, Qt::Key key,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    TCheckComboBox *box = editor(list);
    ASSERT_NE(box, nullptr);
    // A box that allows no typing has no line edit, so the key goes to the box itself. The cast
    // brings both branches to one pointer type.
    QWidget *target = box->lineEdit() ? static_cast<QWidget *>(box->lineEdit()) : box;
    QTest::keyClick(target, key, modifiers);
}

void typeInEditor(TDBListViewPreload &list, const QString &text)
{
    TCheckComboBox *box = editor(list);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    TestSupport::typeInto(box->lineEdit(), text);
}

QStringList allTexts(const TDBListViewPreload &list)
{
    QStringList out;
    for (int r = 0; r < list.ItemsCount(); ++r)
        out << list.GetTexts(r).join(u'|');
    return out;
}

// The parameter is the mode handed to ShownList. The Modes suite below runs each of these tests
// with false and with true, so a test must hold in both.
class DBListViewCellEditTest : public testing::TestWithParam<bool>
{
protected:
    bool cached() const { return GetParam(); }
};

} // namespace

// Enabling checks its precondition before it changes something: with a column but no row it
// throws, the switch stays off and no box is created.
TEST(DBListViewCellEditSwitchTest, NeedsRowsAndColumns)
{
    TDBListViewPreload list;
    list.AddColumn();
    try {
        list.SetCellEditEnabled(true);
        ADD_FAILURE() << "an empty list took the cell editor";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"At least one column and one row are required to enable cell "
                               u"editing."_s);
    }
    EXPECT_FALSE(list.CellEditEnabled());
    EXPECT_EQ(editor(list), nullptr);

    list.AddNewItem()->SetCaption(u"a"_s);
    EXPECT_EQ(editorCell(list), QPoint(0, 0)); // as constructed
    list.SetCellEditEnabled(true);
    EXPECT_TRUE(list.CellEditEnabled());
    EXPECT_EQ(editorCell(list), QPoint(-1, -1)); // on no cell until placed
    ASSERT_NE(editor(list), nullptr);
    EXPECT_FALSE(editor(list)->isVisible());
    list.SetCellEditEnabled(false);
    EXPECT_EQ(editorCell(list), QPoint(-1, -1));
}

TEST_P(DBListViewCellEditTest, AClickPlacesTheEditorAndWritesNothing)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    const QStringList before = allTexts(h.list);
    h.list.SetCellEditEnabled(true);
    int saves = 0, cellClicks = 0;
    QList<QPoint> placed;
    h.list.CellEditSave = [&](TDBListViewPreload &, TCheckComboBox &, int &, int &) {
        ++saves;
        return true;
    };
    h.list.CellEditXYChanged = [&](TDBListViewPreload &, TCheckComboBox &, int col, int row) {
        placed << QPoint(col, row);
    };
    h.list.OnCellClick = [&](TDBListViewPreload &, int, int) { ++cellClicks; };

    h.click(0, 0);
    TCheckComboBox *box = editor(h.list);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(editorCell(h.list), QPoint(0, 0));
    EXPECT_EQ(box->currentText(), h.list.GetCellText(cName, 0));
    EXPECT_FALSE(h.list.CellEditModified());
    EXPECT_EQ(h.list.FocusedRow(), 0);
    EXPECT_TRUE(h.list.RowSelected(0));
    // over its cell, two pixels larger on every side
    const int col = h.list.ColtoOA(0);
    // The extra 4 on the size balances the shift by 2: a cell at x = 100 that is 80 wide gets a
    // box from 98 with a width of 84, which ends 2 pixels behind the cell.
    EXPECT_EQ(box->geometry(),
              QRect(h.list.columnViewportPosition(col) - 2, h.list.rowViewportPosition(0) - 2,
                    h.list.columnWidth(col) + 4, h.list.rowHeight(0) + 4));

    h.click(2, 3);
    h.click(1, 4);
    EXPECT_EQ(editorCell(h.list), QPoint(1, 4));
    EXPECT_EQ(box->currentText(), h.list.GetCellText(h.list.ColtoOA(1), 4));
    EXPECT_EQ(h.list.FocusedRow(), 4);
    EXPECT_EQ(h.list.SelCount(), 1);
    EXPECT_EQ(placed, (QList<QPoint>{{0, 0}, {2, 3}, {1, 4}}));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(cellClicks, 0); // the release does nothing while the editor is on
    EXPECT_EQ(allTexts(h.list), before);
}

// Arrow keys look for the next cell in their direction that is allowed and wide enough. At the
// edge of the list the editor stays where it is. A narrow cell is passed over, except at the first
// and the last position.
TEST_P(DBListViewCellEditTest, ArrowKeysSkipRefusedAndNarrowCells)
{
    struct Case
    {
        const char *what;
        QPoint start;
        QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        int narrowPosition; // a position made 4 pixels wide (-1: none)
        QPoint end;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
    // A trace of the second case: Right from position 1 finds 2 refused by the handler and 3 just
    // 4 pixels wide, so it ends at 4. In the Shift case Right leads from (1, 1) to (3, 1) and Down
    // to (3, 2), since row 2 is refused at position 0 alone.
    const Case cases[] = {
        {"over the refused position 2", {1, 0}, {{Qt::Key_Right, none}}, -1, {3, 0}},
        {"over a narrow one as well", {1, 0}, {{Qt::Key_Right, none}}, 3, {4, 0}},
        {"back over position 2", {3, 0}, {{Qt::Key_Left, none}}, -1, {1, 0}},
        {"the first position counts even when narrow", {1, 1}, {{Qt::Key_Left, none}}, 0, {0, 1}},
        {"the last position counts even when narrow", {3, 1}, {{Qt::Key_Right, none}}, 4, {4, 1}},
        {"no further than the last", {4, 1}, {{Qt::Key_Right, none}}, -1, {4, 1}},
        {"down over the refused row 2", {0, 1}, {{Qt::Key_Down, none}}, -1, {0, 3}},
        {"up over it", {0, 3}, {{Qt::Key_Up, none}}, -1, {0, 1}},
        {"row 2 is refused only at position 0", {1, 1}, {{Qt::Key_Down, none}}, -1, {1, 2}},
        {"Shift+arrows move as well",
         {1, 1},
         {{Qt::Key_Right, shift}, {Qt::Key_Down, shift}},
         -1,
         {3, 2}},
        {"Shift+Enter goes up", {1, 3}, {{Qt::Key_Return, shift}}, -1, {1, 2}},
        {"Shift+Enter stops at the top", {1, 0}, {{Qt::Key_Return, shift}}, -1, {1, 0}},
    };
    for (const Case &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached(), 700);
        h.load(ds);
        if (c.narrowPosition >= 0)
            h.list.SetColumnWidth(h.list.ColtoOA(c.narrowPosition), 4);
        h.list.SetCellEditEnabled(true);
        // True lets the editor in. The handler gets the display position and the row; it refuses
        // position 2 in every row and, at position 0, row 2.
        h.list.CellEditAllowed = [](TDBListViewPreload &, int col, int row) {
            return col != 2 && !(col == 0 && row == 2);
        };
        h.list.Edit(c.start.x(), c.start.y(), false);
        ASSERT_EQ(editorCell(h.list), c.start) << c.what;
        // One press per step is enough as nothing has been typed. In a changed text Left and Right
        // first move the caret, as LeftAndRightMoveTheCaretInsideTheText shows.
        for (const auto &[key, modifiers] : c.keys)
            editorKey(h.list, key, modifiers);
        EXPECT_EQ(editorCell(h.list), c.end) << c.what;
    }
}

// Enter on a changed cell runs in a fixed order: ask CellEditSave, write the text to the cell,
// then go one row down.
TEST_P(DBListViewCellEditTest, EnterSavesAndMovesDown)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetCellEditEnabled(true);
    QList<QPoint> saved;
    // During the call the box holds the new text and the cell still the old one, so a handler can
    // compare the two. Returning true lets the write go on.
    h.list.CellEditSave = [&](TDBListViewPreload &list, TCheckComboBox &box, int &col, int &row) {
        saved << QPoint(col, row);
        EXPECT_NE(list.GetCellTextAtPos(col, row), box.currentText()); // not written yet
        return true;
    };
    h.list.Edit(cTelefon, 3, false);
    typeInEditor(h.list, u"0561 1234"_s);
    EXPECT_TRUE(h.list.CellEditModified());
    editorKey(h.list, Qt::Key_Return);
    EXPECT_EQ(saved, QList<QPoint>{QPoint(cTelefon, 3)});
    EXPECT_EQ(h.list.GetCellText(cTelefon, 3), u"0561 1234"_s);
    EXPECT_EQ(editorCell(h.list), QPoint(cTelefon, 4));

    // unchanged: nothing to save
    editorKey(h.list, Qt::Key_Up);
    EXPECT_EQ(editorCell(h.list), QPoint(cTelefon, 3));
    EXPECT_EQ(saved.size(), 1);

    // the last row: saved, and the editor stays
    h.list.Edit(cTelefon, 4, false);
    // Row 4 is the last of five. Enter has no row to go to, yet it saves and clears the modified
    // flag, so leaving the cell later finds nothing more to save.
    typeInEditor(h.list, u"0800 5"_s);
    editorKey(h.list, Qt::Key_Return);
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(h.list.GetCellText(cTelefon, 4), u"0800 5"_s);
    EXPECT_EQ(editorCell(h.list), QPoint(cTelefon, 4));
    EXPECT_FALSE(h.list.CellEditModified());
}

TEST_P(DBListViewCellEditTest, EscapeBringsBackTheStoredText)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetCellEditEnabled(true);
    int saves = 0;
    h.list.CellEditSave = [&](TDBListViewPreload &, TCheckComboBox &, int &, int &) {
        ++saves;
        return true;
    };
    h.list.Edit(cName, 1, false);
    const QString stored = h.list.GetCellText(cName, 1);
    typeInEditor(h.list, u"xyz"_s);
    editorKey(h.list, Qt::Key_Escape);
    EXPECT_EQ(editor(h.list)->currentText(), stored);
    EXPECT_EQ(editor(h.list)->lineEdit()->selectedText(), stored);
    EXPECT_FALSE(h.list.CellEditModified());
    EXPECT_EQ(editorCell(h.list), QPoint(cName, 1));
    editorKey(h.list, Qt::Key_Down);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(h.list.GetCellText(cName, 1), stored);
}

TEST_P(DBListViewCellEditTest, LeftAndRightMoveTheCaretInsideTheText)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetCellEditEnabled(true);
    h.list.Edit(2, 1, false);
    typeInEditor(h.list, u"abc"_s);
    QLineEdit *text = editor(h.list)->lineEdit();
    editorKey(h.list, Qt::Key_Left);
    EXPECT_EQ(text->cursorPosition(), 2);
    EXPECT_EQ(editorCell(h.list), QPoint(2, 1));
    editorKey(h.list, Qt::Key_Right);
    EXPECT_EQ(text->cursorPosition(), 3);
    editorKey(h.list, Qt::Key_Home);
    editorKey(h.list, Qt::Key_Right); // inside again
    EXPECT_EQ(editorCell(h.list), QPoint(2, 1));
    editorKey(h.list, Qt::Key_Home);
    editorKey(h.list, Qt::Key_Left); // at the start: the cell to the left
    EXPECT_EQ(editorCell(h.list), QPoint(1, 1));
    // Leaving to the left wrote the text. This test sets no CellEditSave, so a list without the
    // handler saves without asking.
    EXPECT_EQ(h.list.GetCellTextAtPos(2, 1), u"abc"_s);
}

// A false from CellEditSave blocks the whole move, not just the write: the editor keeps its cell
// and the typed text, so the user can correct it.
TEST_P(DBListViewCellEditTest, ARefusedSaveKeepsTheEditorOnTheChangedCell)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetCellEditEnabled(true);
    bool accept = false;
    h.list.CellEditSave = [&](TDBListViewPreload &, TCheckComboBox &, int &, int &) {
        return accept;
    };
    h.click(cTelefon, 1);
    const QString stored = h.list.GetCellText(cTelefon, 1);
    typeInEditor(h.list, u"abc"_s);
    h.click(cName, 3);
    EXPECT_EQ(editorCell(h.list), QPoint(cTelefon, 1));
    EXPECT_EQ(editor(h.list)->currentText(), u"abc"_s);
    EXPECT_EQ(h.list.GetCellText(cTelefon, 1), stored);
    accept = true;
    h.click(cName, 3);
    EXPECT_EQ(editorCell(h.list), QPoint(cName, 3));
    EXPECT_EQ(h.list.GetCellText(cTelefon, 1), u"abc"_s);
}

TEST_P(DBListViewCellEditTest, RowAndColumnPropertiesMoveTheEditor)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    h.list.SetCellEditEnabled(true);
    h.list.Edit(1, 2, false);
    h.list.SetCellEditRow(4);
    EXPECT_EQ(editorCell(h.list), QPoint(1, 4));
    EXPECT_EQ(editor(h.list)->currentText(), h.list.GetCellTextAtPos(1, 4));
    h.list.SetCellEditCol(3);
    EXPECT_EQ(editorCell(h.list), QPoint(3, 4));
    // The row is cut down to the last one, 99 to 4, where the editor already stands. Edit below
    // treats a bad position differently: 17 is ignored together with the valid row 0.
    h.list.SetCellEditRow(99); // as far as there are rows
    EXPECT_EQ(editorCell(h.list), QPoint(3, 4));
    h.list.Edit(0, 17, false); // outside: nothing
    EXPECT_EQ(editorCell(h.list), QPoint(3, 4));
}

// The editor is tied to its record and not to a row number. Sorting moves it along without saving,
// so typed text that is not yet stored goes with it.
TEST_P(DBListViewCellEditTest, TheEditorFollowsItsRowThroughASort)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds); // sorted by name: Adler, Meier, meister, Müller, Zander
    h.list.SetCellEditEnabled(true);
    h.list.Edit(cName, 1, false);
    ASSERT_EQ(h.list.GetCellText(cID, 1), u"2"_s);
    typeInEditor(h.list, u"Meyer"_s);
    // Meier is second by name and second by amount, so the row number stays 1. Reversing the order
    // of the five rows puts it at 4 - 1 = 3.
    h.list.SetSortColumn(cBetrag); // meister, Meier, Müller, Zander, Adler
    EXPECT_EQ(editorCell(h.list), QPoint(cName, 1));
    h.list.SetSortOrder(soDescending); // Adler, Zander, Müller, Meier, meister
    EXPECT_EQ(editorCell(h.list), QPoint(cName, 3));
    EXPECT_TRUE(h.list.CellEditModified());
    editorKey(h.list, Qt::Key_Up);
    // Searched for instead of read from a fixed row. ID 2 in the found row shows that the save
    // reached Meier's record and not another one that the sort had put elsewhere.
    const int row = h.list.FindSubitem(0, cName, u"Meyer"_s, false, true, false);
    ASSERT_GE(row, 0);
    EXPECT_EQ(h.list.GetCellText(cID, row), u"2"_s);

    // a column moved by code: the editor stays on its column
    h.list.Edit(cTelefon, 0, false);
    h.list.horizontalHeader()->moveSection(cTelefon, 0);
    EXPECT_EQ(editorCell(h.list), QPoint(0, 0));
    EXPECT_EQ(h.list.ColtoOA(h.list.CellEditCol()), int(cTelefon));

    // the host writes the cell: an unchanged editor shows it, a changed one keeps its text
    h.list.SetCellText(cTelefon, 0, u"0800 2"_s);
    EXPECT_EQ(editor(h.list)->currentText(), u"0800 2"_s);
    EXPECT_FALSE(h.list.CellEditModified());
    typeInEditor(h.list, u"0800 3"_s);
    h.list.SetCellText(cTelefon, 0, u"0800 4"_s);
    EXPECT_EQ(editor(h.list)->currentText(), u"0800 3"_s);

    // its row goes: the editor stands on no cell
    h.list.DeleteItem(0);
    // Deleting the row throws away the typed 0800 3. The search over the rows gives -1 for no
    // match, so the text did not land in the row that moved up either.
    EXPECT_EQ(editorCell(h.list), QPoint(-1, -1));
    EXPECT_FALSE(editor(h.list)->isVisible());
    EXPECT_EQ(h.list.FindSubitem(0, cTelefon, u"0800 3"_s, false, true, false), -1);
}

// Walks one box through three kinds of column: 0 takes listed entries only, 1 has a list but
// allows free text, 2 has no list. The box has to change its mode and its entries on the way.
TEST(DBListViewCellEditPickTest, PickListsGiveTheEditorItsEntries)
{
    TDBListViewPreload list;
    for (const QString &caption : {u"Status"_s, u"Art"_s, u"Notiz"_s})
        list.AddColumn()->SetCaption(caption);
    // The reference is used again after the second Add, so PickLists() must not move its entries
    // when it grows.
    TDBListViewPickList &states = list.PickLists().Add();
    states.Column = 0;
    states.PickList = {u"offen"_s, u"geprüft"_s, u"gebucht"_s};
    TDBListViewPickList &kinds = list.PickLists().Add();
    kinds.Column = 1;
    kinds.PickList = {u"Rechnung"_s, u"Gutschrift"_s};
    kinds.DropDownList = false;
    for (const QStringList &row : {QStringList{u"offen"_s, u"Rechnung"_s, u"a"_s},
                                   QStringList{u"gebucht"_s, u"Gutschrift"_s, u"b"_s},
                                   QStringList{u"unbekannt"_s, u"Sonstiges"_s, u"c"_s}}) {
        // The caption is column 0 and the subitems are the columns from 1 on, hence mid(1). The
        // first two texts of the third row are in no pick list.
        TListItem *item = list.AddNewItem();
        item->SetCaption(row[0]);
        item->SetSubItems(row.mid(1));
    }
    list.resize(500, 200);
    list.show();
    list.SetCellEditEnabled(true);
    int changes = 0;
    list.CellEditOnChange = [&](TDBListViewPreload &, TCheckComboBox &, int, int) { ++changes; };

    list.Edit(0, 0, false);
    TCheckComboBox *box = editor(list);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(TestSupport::entries(box), states.PickList);
    EXPECT_EQ(box->currentText(), u"offen"_s);
    TestSupport::choose(box, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(list.CellEditModified());
    list.Edit(0, 2, false); // the choice is written on leaving
    EXPECT_EQ(list.GetCellText(0, 0), u"gebucht"_s);
    // a stored text that is no entry: the box shows nothing, and leaving keeps the text
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_FALSE(list.CellEditModified());
    list.Edit(0, 1, false);
    EXPECT_EQ(list.GetCellText(0, 2), u"unbekannt"_s);
    // Delete takes the choice away
    QTest::keyClick(box, Qt::Key_Delete);
    // The key was sent to the box, as it has no text field here. An index of -1 stands for no
    // choice and is written as an empty text on leaving.
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(changes, 2);
    list.Edit(1, 1, false);
    EXPECT_EQ(list.GetCellText(0, 1), QString());

    // a list with free text, and a column without list: the plain edit
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(TestSupport::entries(box), kinds.PickList);
    EXPECT_EQ(box->currentText(), u"Gutschrift"_s);
    list.Edit(2, 1, false);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentText(), u"b"_s);

    // the drop-down width
    list.Edit(1, 0, false);
    list.SetCellEditPopupWidth(260);
    box->showPopup();
    EXPECT_EQ(box->view()->minimumWidth(), 260);
    box->hidePopup();
    list.SetCellEditPopupWidth(5000); // no wider than the list to the right of the box
    box->showPopup();
    // With a box at x = 98 in the 500 wide list, the request of 5000 is cut to 402, so the popup
    // does not reach past the right edge of the list.
    EXPECT_EQ(box->view()->minimumWidth(), list.width() - box->x());
    box->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Modes, DBListViewCellEditTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(modeName(info.param));
                         });

// ---------------------------------------------------------------------------------------
// Pick-list codes, columns, selected rows

TEST(DBListViewCodesTest, EncodeDecodeAndPickListItems)
{
    TDBListViewPreload list;
    TDBListViewPickList &states = list.PickLists().Add();
    states.Column = 1;
    states.PickList = {u"offen"_s, QString(), u"gebucht"_s};
    // Codes runs parallel to PickList by index. A 0 means that the entry has no code and its index
    // is used: the empty entry 1 encodes to 1, offen to 2 and gebucht to 7.
    states.Codes = {2, 0, 7}; // entry 0 stands for the code 2
    const struct
    {
        const char *what;
        QString value;
        int column;
        bool found;
        QString code;
    } encodes[] = {
        {"an entry with its own code", u"offen"_s, 1, true, u"2"_s},
        {"an entry without code: its index", u"gebucht"_s, 1, true, u"7"_s},
        {"the empty entry, as a blank", u" "_s, 1, true, u"1"_s},
        {"no entry: unchanged", u"storniert"_s, 1, false, u"storniert"_s},
        {"case counts", u"Offen"_s, 1, false, u"Offen"_s},
        {"empty: nothing to do", QString(), 1, true, QString()},
        {"a column without pick list", u"offen"_s, 0, true, u"offen"_s},
    };
    for (const auto &c : encodes) {
        QString value = c.value;
        EXPECT_EQ(list.Encode(value, c.column), c.found) << c.what;
        EXPECT_EQ(value, c.code) << c.what;
    }
    const struct
    {
        // Decode takes 0 and 2 as indexes here: 2 gives gebucht, although 2 is also the code of
        // offen. An index past the end, -1 or a column without pick list gives an empty text.
        int value, column;
        QString text;
    } decodes[] = {
        {0, 1, u"offen"_s}, {2, 1, u"gebucht"_s}, {3, 1, QString()},
        {-1, 1, QString()}, {0, 0, QString()},
    };
    for (const auto &c : decodes)
        EXPECT_EQ(list.Decode(c.value, c.column), c.text) << c.value << "/" << c.column;

    // entry 0 has the code 2, yet item 2 is the entry of index 2 (below the count)
    EXPECT_EQ(list.GetPickListItem(0, 2), 2);
    // The first argument is the index of the pick list and not its column. 7 is no index among
    // three entries, so the codes are searched and entry 2 is found; 8 is neither.
    EXPECT_EQ(list.GetPickListItem(0, 7), 2);
    EXPECT_EQ(list.GetPickListItem(0, 8), -1);
    EXPECT_EQ(list.GetPickListItem(1, 0), -1);
}

// Each call rewrites a column from the texts it holds at that moment, so the calls build on each
// other and their order counts.
TEST(DBListViewCodesTest, WholeColumnsAreReformatted)
{
    TDBListViewPreload list;
    list.AddColumn();
    list.AddColumn();
    const QStringList texts = {u"false"_s, u"Falsch"_s, QString(), u"wahr"_s, u"2,5"_s, u"3,5"_s};
    for (const QString &text : texts) {
        TListItem *item = list.AddNewItem();
        item->SetCaption(text);
        item->SetSubItems({text});
    }
    // false and Falsch become the first tag; the other texts, the empty one included, become the
    // second. The neighbour column with the same texts stays as it was.
    list.SetTags(0, u"N"_s, u"J"_s);
    EXPECT_EQ(list.GetTexts(0), (QStringList{u"N"_s, u"false"_s}));
    QStringList tags;
    for (int r = 0; r < list.ItemsCount(); ++r)
        tags << list.GetCellText(0, r);
    EXPECT_EQ(tags, (QStringList{u"N"_s, u"N"_s, u"J"_s, u"J"_s, u"J"_s, u"J"_s}));

    list.FormatColumnAsFloat(1, u"%.3f"_s);
    EXPECT_EQ(list.GetCellText(1, 4), u"2,500"_s);
    EXPECT_EQ(list.GetCellText(1, 0), u"0,000"_s);
    // Reads the 2,500 and 3,500 left by the float format: 2.5 goes to 2 and 3.5 to 4.
    list.FormatColumnAsInteger(1, u"Nr. %d"_s); // halves to the even number
    QStringList numbers;
    for (int r = 0; r < list.ItemsCount(); ++r)
        numbers << list.GetCellText(1, r);
    EXPECT_EQ(numbers, (QStringList{u"Nr. 0"_s, u"Nr. 0"_s, u"Nr. 0"_s, u"Nr. 0"_s, u"Nr. 2"_s,
                                    u"Nr. 4"_s}));
    list.FormatColumnAsFloat(5, u"%.3f"_s); // no such column: nothing
    EXPECT_EQ(list.GetCellText(0, 0), u"N"_s);
}

class DBListViewDeleteTest : public testing::TestWithParam<bool>
{
};

TEST_P(DBListViewDeleteTest, DeleteSelectedRowsRemovesExactlyThem)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"NAME"_s, ftString, 10);
    // IDs run from 1 to 60 and row r holds ID r + 1 at first. NAME has just the values 0 to 6, so
    // sorting by it mixes the IDs.
    for (int i = 1; i <= 60; ++i)
        ds.AppendRecord({i, QString::number(i % 7)});
    ds.Open();
    ShownList h(GetParam());
    h.list.SetUniqueIDCol(0);
    h.list.SetMultiSelect(true);
    int told = 0;
    h.list.BeforeDeleteItem = [&](TDBListViewPreload &, TListItem &) { ++told; };
    h.list.SetPreloadQuery(&ds);
    h.list.Preload(true);
    const auto ids = [&] {
        QList<int> out;
        for (int r = 0; r < h.list.ItemsCount(); ++r)
            out << h.list.GetCellText(0, r).toInt();
        return out;
    };

    // a few rows: told to the view one stretch at a time
    for (const int r : {1, 2, 3, 10})
        h.list.SetRowSelected(r, true);
    EXPECT_EQ(h.list.DeleteSelectedRows(), 4);
    QList<int> expected;
    for (int i = 1; i <= 60; ++i)
        if (i != 2 && i != 3 && i != 4 && i != 11)
            expected << i;
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(h.list.SelCount(), 0);

    // every other row: many stretches at once; the current row keeps its place
    h.list.SetFocusedRow(21); // ID 26
    // Of the 56 rows left, the 28 with an even number go. Row 21 is odd and survives: behind the
    // gaps row r holds ID r + 5, which makes it ID 26.
    for (int r = 0; r < h.list.ItemsCount(); r += 2)
        h.list.SetRowSelected(r, true);
    EXPECT_EQ(h.list.DeleteSelectedRows(), 28);
    expected.clear();
    for (int i = 1; i <= 60; ++i)
        if (i != 2 && i != 3 && i != 4 && i != 11)
            expected << i;
    QList<int> odd;
    for (int k = 1; k < expected.size(); k += 2)
        odd << expected[k];
    EXPECT_EQ(ids(), odd);
    // The current row follows its record: ID 26 was in row 21 and is now in row 10.
    EXPECT_EQ(h.list.GetCellText(0, h.list.FocusedRow()), u"26"_s);
    EXPECT_EQ(told, 0);
    if (GetParam()) {
        EXPECT_EQ(h.list.Cache()->Count(), odd.size());
        // Sorting rebuilds the order from the cache. A deleted record still kept there would turn
        // up again in the comparison below.
        h.list.SetSortColumn(1);
        h.list.SetSortColumn(0); // sorted again: nothing comes back
        EXPECT_EQ(ids(), odd);
    }
    EXPECT_EQ(h.list.DeleteSelectedRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, DBListViewDeleteTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(modeName(info.param));
                         });
