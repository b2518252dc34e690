// The column-order dialog: its rows in the list's display order, rows moved by dragging
// and by the menu, the marks switched by keys and clicks, and what OK and Cancel do to the
// list (order, hidden columns, widths, the trace lines).
#include "ui/DBListView_MoveColumns.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Dialogs.h"
#include "tests/ui/DBListViewTestRows.h"
#include "ui/DBListViewPreload.h"
#include "ui/KeyState.h"

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ListViewTest;

namespace {

// The list being arranged: shown in the order Betrag, Name, Datum (hidden), Telefon, Id.
struct Arranged
{
    // Builds the list in items mode. Its dataset is declared first and therefore exists before the
    // list and outlives it.
    Arranged() : h(false, 600)
    {
        fillPeople(ds);
        h.load(ds);
        // Indexed by column, not by display position, and set after the load because that gives
        // each column width 100. The 0 hides Datum.
        const int widths[] = {100, 80, 0, 90, 60};
        for (int c = 0; c < 5; ++c)
            h.list.SetColumnWidth(c, widths[c]);
        // Here the index is the display position: Betrag comes first and Name second.
        const TManyIntegers order{cBetrag, cName, cDatum, cTelefon, cID};
        h.list.SetOrderArray(order);
        // Clears whatever the set-up left in the flag, so a later true can only come from the
        // dialog.
        h.list.SetHeaderModified(false);
    }
    // The columns by display position, hidden ones included. The widths below are listed by column
    // index instead, so the two lists do not line up entry by entry.
    QList<int> order() const
    {
        QList<int> o;
        for (int p = 0; p < h.list.ColumnCount(); ++p)
            o << h.list.ColtoOA(p);
        return o;
    }
    QList<int> widths() const
    {
        QList<int> w;
        for (int c = 0; c < h.list.ColumnCount(); ++c)
            w << h.list.GetColumnWidth(c);
        return w;
    }

    TMemDataSet ds;
    ShownList h;
};

// The dialog's rows as "caption:mark".
QStringList rows(TfDBListView_MoveColumns &dlg)
{
    // A visible column reads "Name:ja"; a hidden one has an empty mark and reads "Datum:".
    QStringList out;
    TDBListViewPreload *list = dlg.dblListViewColumns;
    for (int r = 0; r < list->ItemsCount(); ++r)
        out << list->GetCellText(0, r) + u':' + list->GetCellText(1, r);
    return out;
}

// In viewport coordinates. The x of 40 lies inside the caption column, which is 125 wide.
QPoint rowCentre(TDBListViewPreload *list, int row)
{
    return QPoint(40, list->rowViewportPosition(row) + list->rowHeight(row) / 2);
}

// Selects by a real mouse click, so the dialog has to be shown and laid out before this is called.
void selectRow(TfDBListView_MoveColumns &dlg, int row)
{
    QTest::mouseClick(dlg.dblListViewColumns->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(dlg.dblListViewColumns, row));
}

// A row dragged with the mouse to a point in the list.
void drag(TfDBListView_MoveColumns &dlg, int row, QPoint to)
{
    QWidget *port = dlg.dblListViewColumns->viewport();
    // Worked out before the button goes down, while the row is still at its starting place.
    const QPoint from = rowCentre(dlg.dblListViewColumns, row);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    // Moves in fifths of the way: over 100 pixels the pointer stops at 20, 40, 60, 80 and 100. The
    // last step is the target itself, so the release happens where the pointer already is.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(port, from + (to - from) * i / 5);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
}

// Left Ctrl and a key, as the window system sends them.
void leftCtrlKey(QWidget *target, Qt::Key key)
{
    // Qt::Key_Control is the same for both Ctrl keys; only the native key code tells left from
    // right. That is why the events are built by hand here and not with QTest::keyClick.
    constexpr quint32 leftCtrl = 0xffe3;
    const auto send = [&](QEvent::Type type, int k, Qt::KeyboardModifiers mods, quint32 native) {
        QKeyEvent event(type, k, mods, 0, native, 0);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QApplication::sendEvent(target, &event);
    };
    // The press of Ctrl itself carries no modifier yet; the key pressed and released while it is
    // held does, and so does the release of Ctrl.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, leftCtrl);
    send(QEvent::KeyPress, key, Qt::ControlModifier, 0);
    send(QEvent::KeyRelease, key, Qt::ControlModifier, 0);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, leftCtrl);
}

} // namespace

TEST(MoveColumnsTest, RowsShowTheColumnsAsTheHeaderDoes)
{
    Arranged a;
    TfDBListView_MoveColumns dlg(&a.h.list);
    EXPECT_EQ(dlg.windowTitle(), u"Spalten verschieben"_s);
    EXPECT_EQ(dlg.dblListViewColumns->GetHeaderCaption(0), u"Spalten"_s);
    EXPECT_EQ(dlg.dblListViewColumns->GetHeaderCaption(1), u"sichtbar"_s);
    EXPECT_EQ(dlg.dblListViewColumns->GetColumnWidth(0), 125);
    // The hidden column is listed too, at its display position, so that it can be switched on
    // again.
    EXPECT_EQ(rows(dlg), (QStringList{u"Betrag:ja"_s, u"Name:ja"_s, u"Datum:"_s, u"Telefon:ja"_s,
                                      u"Id:ja"_s}));
    QStringList menu;
    // The separator is an action as well and gives the empty text in the middle of the expected
    // list.
    for (QAction *action : dlg.PopupMenu1->actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{u"alle Felder &sichtbar machen"_s,
                                 u"alle Felder &unsichtbar machen"_s, QString(),
                                 u"Feld an den &Anfang stellen"_s, u"Feld ans &Ende stellen"_s}));
    // a click on a header does not sort the rows
    dlg.show();
    // The dialog is shown first so that the header has its size; x 20 lies in the caption column.
    QHeaderView *header = dlg.dblListViewColumns->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, header->height() / 2));
    EXPECT_EQ(rows(dlg).first(), u"Betrag:ja"_s);
}

TEST(MoveColumnsTest, RowsAndMarksAreChangedAsTheUserDoes)
{
    // One user action on a fresh dialog and the rows expected afterwards. The text names the case
    // when an expectation fails.
    struct Case
    {
        const char *what;
        std::function<void(TfDBListView_MoveColumns &)> act;
        QStringList rows;
    };
    // Each case starts from Betrag, Name, Datum, Telefon, Id with only Datum unmarked. A dragged
    // row takes the place of the row it is dropped on: row 0 dropped on row 3 ends up fourth, and
    // row 4 dropped on row 1 ends up second.
    const Case cases[] = {
        {"a row dragged onto another",
         [](TfDBListView_MoveColumns &dlg) { drag(dlg, 0, rowCentre(dlg.dblListViewColumns, 3)); },
         {u"Name:ja"_s, u"Datum:"_s, u"Telefon:ja"_s, u"Betrag:ja"_s, u"Id:ja"_s}},
        {"a row dragged upwards",
         [](TfDBListView_MoveColumns &dlg) { drag(dlg, 4, rowCentre(dlg.dblListViewColumns, 1)); },
         {u"Betrag:ja"_s, u"Id:ja"_s, u"Name:ja"_s, u"Datum:"_s, u"Telefon:ja"_s}},
        {"a row dropped below the last one goes to the end",
         [](TfDBListView_MoveColumns &dlg) { drag(dlg, 1, QPoint(40, 200)); },
         {u"Betrag:ja"_s, u"Datum:"_s, u"Telefon:ja"_s, u"Id:ja"_s, u"Name:ja"_s}},
        {"Enter switches the mark",
         [](TfDBListView_MoveColumns &dlg) {
             // Datum starts unmarked and Telefon marked, so both directions of the switch are
             // covered.
             selectRow(dlg, 2);
             QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Return);
             selectRow(dlg, 3);
             QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Return);
         },
         {u"Betrag:ja"_s, u"Name:ja"_s, u"Datum:ja"_s, u"Telefon:"_s, u"Id:ja"_s}},
        {"a double click switches it",
         [](TfDBListView_MoveColumns &dlg) {
             QTest::mouseDClick(dlg.dblListViewColumns->viewport(), Qt::LeftButton, Qt::NoModifier,
                                rowCentre(dlg.dblListViewColumns, 1));
         },
         {u"Betrag:ja"_s, u"Name:"_s, u"Datum:"_s, u"Telefon:ja"_s, u"Id:ja"_s}},
        {"Insert sets it, Delete and left Ctrl+X clear it",
         [](TfDBListView_MoveColumns &dlg) {
             selectRow(dlg, 2);
             // Pressed twice to show that Insert sets the mark and does not toggle it: the second
             // press leaves "ja" in place.
             QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Insert);
             QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Insert);
             selectRow(dlg, 0);
             QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Delete);
             selectRow(dlg, 4);
             // Clears the mark of Id through the left Ctrl key, which needs the native key code.
             leftCtrlKey(dlg.dblListViewColumns, Qt::Key_X);
         },
         {u"Betrag:"_s, u"Name:ja"_s, u"Datum:ja"_s, u"Telefon:ja"_s, u"Id:"_s}},
        {"all invisible",
         [](TfDBListView_MoveColumns &dlg) { dlg.pAllInvisible->trigger(); },
         {u"Betrag:"_s, u"Name:"_s, u"Datum:"_s, u"Telefon:"_s, u"Id:"_s}},
        {"all visible",
         [](TfDBListView_MoveColumns &dlg) { dlg.pAllVisible->trigger(); },
         {u"Betrag:ja"_s, u"Name:ja"_s, u"Datum:ja"_s, u"Telefon:ja"_s, u"Id:ja"_s}},
        {"to the top and to the end",
         [](TfDBListView_MoveColumns &dlg) {
             selectRow(dlg, 3);
             dlg.pMoveTop->trigger();
             // The selection follows the moved row to the top.
             EXPECT_EQ(dlg.dblListViewColumns->SelectedRow(), 0);
             // After the first move the rows are Telefon, Betrag, Name, Datum, Id, so row 1 is now
             // Betrag, and that is what goes to the end.
             selectRow(dlg, 1);
             dlg.pMoveBottom->trigger();
         },
         {u"Telefon:ja"_s, u"Name:ja"_s, u"Datum:"_s, u"Id:ja"_s, u"Betrag:ja"_s}},
    };
    for (const Case &c : cases) {
        // The state of the side keys is kept outside the dialog, so it is reset before each case
        // and once after the last; otherwise a Ctrl key from one test could count as held in the
        // next.
        ResetSideKeys();
        Arranged a;
        TfDBListView_MoveColumns dlg(&a.h.list);
        dlg.show();
        // Lets the dialog finish showing itself, since the clicks are computed from the rows'
        // positions.
        QApplication::processEvents();
        c.act(dlg);
        EXPECT_EQ(rows(dlg), c.rows) << c.what;
        EXPECT_TRUE(dlg.isVisible()) << c.what; // no key closed the dialog
    }
    ResetSideKeys();
}

TEST(MoveColumnsTest, OKGivesTheListOrderAndVisibility)
{
    Arranged a;
    TfDBListView_MoveColumns dlg(&a.h.list);
    dlg.show();
    QApplication::processEvents();
    // Datum is shown again, Telefon hidden, Id goes to the top
    selectRow(dlg, 2);
    QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Insert);
    selectRow(dlg, 3);
    QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Delete);
    selectRow(dlg, 4);
    dlg.pMoveTop->trigger();
    ASSERT_EQ(rows(dlg), (QStringList{u"Id:ja"_s, u"Betrag:ja"_s, u"Name:ja"_s, u"Datum:ja"_s,
                                      u"Telefon:"_s}));
    // Only the click on OK is traced, so the lines checked below come from handing the result to
    // the list.
    const QStringList lines = TestSupport::TracedLines([&] { dlg.btOK->click(); });
    EXPECT_EQ(dlg.result(), int(mrOk));
    // By display position: Id has moved to the front, and the others keep their order behind it.
    EXPECT_EQ(a.order(), (QList<int>{cID, cBetrag, cName, cDatum, cTelefon}));
    // the hidden column comes back 100 wide, the visible ones keep their widths
    EXPECT_EQ(a.widths(), (QList<int>{100, 80, 100, 0, 60}));
    EXPECT_TRUE(a.h.list.HeaderModified());
    const QString head = u"TfDBListView_MoveColumns.btOKClick(): "_s;
    // Field is the column and Col its new display position: Id is field 4, now at position 0 with
    // its old width of 60. The order of the lines does not matter.
    for (const QString &expected : {u"Field=4; Col=0; Width=60"_s, u"Field=1; Col=1; Width=80"_s,
                                    u"Field=0; Col=2; Width=100"_s, u"Field=2; Col=3; Width=100"_s,
                                    u"Field=3; Col=4; Width=0"_s})
        EXPECT_TRUE(TestSupport::AnyLineContains(lines, head + expected))
            << expected.toStdString() << "\n"
            << lines.join(u'\n').toStdString();

    // all hidden: every width 0
    TfDBListView_MoveColumns again(&a.h.list);
    again.pAllInvisible->trigger();
    again.btOK->click();
    EXPECT_EQ(a.widths(), (QList<int>{0, 0, 0, 0, 0}));
}

TEST(MoveColumnsTest, CancelLeavesTheListAsItWas)
{
    Arranged a;
    // Taken before the dialog exists, as the state to compare with afterwards.
    const QList<int> order = a.order();
    const QList<int> widths = a.widths();
    {
        TfDBListView_MoveColumns dlg(&a.h.list);
        dlg.show();
        QApplication::processEvents();
        // Changes the order, all marks and then a single mark, so each kind of edit has something
        // to discard.
        drag(dlg, 0, rowCentre(dlg.dblListViewColumns, 4));
        dlg.pAllVisible->trigger();
        selectRow(dlg, 1);
        QTest::keyClick(dlg.dblListViewColumns, Qt::Key_Delete);
        dlg.btCancel->click();
        // The dialog is destroyed at the end of this block, so the comparisons below also cover
        // what closing and destroying it might do to the list.
        EXPECT_EQ(dlg.result(), int(mrCancel));
    }
    EXPECT_EQ(a.order(), order);
    EXPECT_EQ(a.widths(), widths);
    // The set-up cleared this flag, so false means the cancelled dialog did not touch the header.
    EXPECT_FALSE(a.h.list.HeaderModified());
}

TEST(MoveColumnsTest, TheListOpensTheDialog)
{
    // Both cases make the same edit and differ only in the button: with OK, Id stands before
    // Telefon; with Cancel, the order stays as it was.
    const struct
    {
        const char *what;
        QString button;
        bool result;
        QList<int> order;
    } cases[] = {
        {"OK", u"btOK"_s, true, {cBetrag, cName, cDatum, cID, cTelefon}},
        {"Cancel", u"btCancel"_s, false, {cBetrag, cName, cDatum, cTelefon, cID}},
    };
    for (const auto &c : cases) {
        Arranged a;
        // The script is set up before the call because DlgMoveColumns returns only after the
        // dialog is closed; the steps run while it is open.
        TestSupport::DialogScript script({[&](QDialog *dialog) {
            auto *dlg = qobject_cast<TfDBListView_MoveColumns *>(dialog);
            ASSERT_NE(dlg, nullptr);
            selectRow(*dlg, 4);
            // Moves the selected row directly, without the mouse: Id goes from row 4 to row 3 and
            // pushes Telefon to the end.
            dlg->dblListViewColumns->Move(4, 3);
            TestSupport::click(dialog, c.button);
        }});
        // The call returns true for OK and false for Cancel.
        EXPECT_EQ(a.h.list.DlgMoveColumns(), c.result) << c.what;
        // Exactly one dialog of this class was opened, and no further question came up.
        EXPECT_EQ(script.Seen(), QStringList{u"TfDBListView_MoveColumns"_s}) << c.what;
        EXPECT_EQ(a.order(), c.order) << c.what;
    }
}
