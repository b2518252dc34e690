// The row editor over the selected row of a data list view: saving with the texts as the
// list shows them, cancelling, a host that refuses the save (the form comes again), a
// switch to another program, which fields may be typed in, several lines of fields,
// dates, pick lists, and a new row edited at once.
#include "ui/ufInPlaceLineEdit.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "foundation/UtStrin.h"
#include "platform/Dialogs.h"
#include "tests/ui/DBListViewTestRows.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ListViewTest;

namespace {

using Step = std::function<void(TfInPlaceLineEdit &)>;

// Runs one step each time the row editor comes up, in order; a step must end the round
// (OK, Cancel, ...). A round beyond the steps is cancelled and counted.
class RowEditorSteps
{
public:
    // Polling starts at once, so the object must be built before the call that opens the form:
    // Edit returns after the form has closed, and the steps run from timers while it waits.
    RowEditorSteps(TDBListViewPreload &list, QList<Step> steps) : m_state(std::make_shared<State>())
    {
        m_state->list = &list;
        m_state->steps = std::move(steps);
        arm(m_state);
    }
    // A timer may still be pending here. It holds its own reference to the state and tests this
    // flag first, so it never touches a list that is gone by then.
    ~RowEditorSteps() { m_state->done = true; }
    int Rounds() const { return m_state->rounds; }
    int Extra() const { return m_state->extra; }

private:
    // Shared between the object and the pending timer callback, whichever of them lives longer.
    struct State
    {
        // Not owned; read by a poll only while done is false.
        TDBListViewPreload *list = nullptr;
        QList<Step> steps;
        int rounds = 0;
        int extra = 0;
        // Polls in a row that found no visible form; every round sets it back to zero.
        int idle = 0;
        bool done = false;
    };
    // Each shot handles one poll and then arms the next, so no more than one timer is pending for
    // a state. The lambda holds the shared pointer by value, which keeps the state alive until it
    // has run.
    static void arm(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(0, [state] {
            if (state->done)
                return;
            TfInPlaceLineEdit *form = state->list->InPlaceLineEdit();
            if (!form || !form->isVisible()) {
                // The 200th empty poll in a row arms no further timer, so polling ends by itself
                // when no form comes. A form that opened after that would get no step.
                if (++state->idle < 200)
                    arm(state);
                return;
            }
            state->idle = 0;
            // Counted before looking for a step, so Rounds() includes the rounds that Extra()
            // counts.
            ++state->rounds;
            if (state->steps.isEmpty()) {
                ++state->extra;
                // Without this the unexpected form would stay open and the test would wait in
                // Edit; so it ends, and Extra() shows the surplus round.
                form->done(mrCancel);
            } else {
                // The step leaves the list before it runs, so each one serves a single round.
                state->steps.takeFirst()(*form);
            }
            // The next poll takes any visible form for a new round. A step that leaves its form
            // open therefore hands the same form to the following step.
            arm(state);
        });
    }
    std::shared_ptr<State> m_state;
};

// The form's field of a column (tag 42000 + column).
template <typename T = QWidget> T *field(TfInPlaceLineEdit &form, int col)
{
    // Widgets without a tag read as 0 and never match; column 4, for example, is tag 42004. A
    // field of another class than T gives null without a failure, while a missing column also
    // records one.
    for (QWidget *w : form.findChildren<QWidget *>())
        if (w->property("tag").toInt() == 42000 + col)
            return qobject_cast<T *>(w);
    ADD_FAILURE() << "no field for column " << col;
    return nullptr;
}

// Does nothing when the column's field is not a line edit, such as a pick list's combo box.
void type(TfInPlaceLineEdit &form, int col, const QString &text)
{
    if (auto *edit = field<QLineEdit>(form, col))
        TestSupport::typeInto(edit, text);
}

// A missing field or one of another kind gives a text that no expectation uses, so the comparison
// fails instead of a null pointer being used.
QString fieldText(TfInPlaceLineEdit &form, int col)
{
    QWidget *w = field(form, col);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return u"<none>"_s;
}

// The row of a person by ID.
int rowOf(const TDBListViewPreload &list, int id)
{
    // Tests ask for the row by the person's ID instead of fixing an index, so they do not depend
    // on the order in which the list shows the people.
    return list.FindSubitem(0, cID, QString::number(id), false, true, false);
}

// The selection is what the editor needs: with none, Edit returns mrCancel and no form comes up,
// as NoSelectedRowNoEditor checks.
void selectRow(TDBListViewPreload &list, int row)
{
    list.SetFocusedRow(row);
    list.SetRowSelected(row, true);
}

// Another program becomes active.
void switchToAnotherProgram()
{
    // Sends the signal alone; the application's real state stays as it is, so the test needs no
    // second program.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
}

// The parameter is handed to ShownList as its cached mode, and every test of this fixture runs
// once with false and once with true.
class RowEditorTest : public testing::TestWithParam<bool>
{
protected:
    bool cached() const { return GetParam(); }
};

} // namespace

TEST_P(RowEditorTest, SavesTheTypedTextsAsTheListShowsThem)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(cached());
    h.load(ds);
    const int row = rowOf(h.list, 2); // Meier
    selectRow(h.list, row);
    QList<bool> saves;
    h.list.BeforeSave = [&](TDBListViewPreload &, bool inserting, bool &wasSaved) {
        // The flag arrives as true, so a host that does nothing accepts the save; it refuses by
        // setting the flag to false.
        EXPECT_TRUE(wasSaved);
        saves << inserting;
    };
    // Filled inside the step, because the list no longer has a form once Edit has returned.
    QRect geometry, nameField;
    RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                             geometry = form.geometry();
                             nameField = field(form, cName)->geometry();
                             EXPECT_EQ(fieldText(form, cName), u"Meier"_s);
                             type(form, cName, u"Meierhof"_s);
                             type(form, cBetrag, u"7,5"_s);
                             form.btOK->click();
                         }});
    EXPECT_EQ(h.list.Edit(-1, true), int(mrOk));
    EXPECT_EQ(steps.Rounds(), 1);
    // One accepted save asks the host once, and false tells it that an existing row is being
    // changed.
    EXPECT_EQ(saves, QList<bool>{false});
    EXPECT_EQ(h.list.GetCellText(cName, row), u"Meierhof"_s);
    EXPECT_EQ(h.list.GetCellText(cBetrag, row), u"7,50"_s); // formatted by its field's name
    EXPECT_EQ(h.list.GetCellText(cTelefon, row), u"030 12345"_s);
    EXPECT_TRUE(h.list.Modified());
    EXPECT_EQ(h.list.InPlaceLineEdit(), nullptr);
    // laid over the row: two pixels above it, the name under its column
    const QPoint rowTop =
        h.list.viewport()->mapToGlobal(QPoint(0, h.list.rowViewportPosition(row)));
    EXPECT_EQ(geometry.top(), rowTop.y() - 2);
    EXPECT_EQ(geometry.left(), rowTop.x());
    // Starting two pixels above the row and being four pixels higher, the form also reaches two
    // pixels below it.
    EXPECT_EQ(geometry.height(), h.list.rowHeight(row) + 4);
    // The form's left edge is the viewport's left edge, so a position inside the form can be
    // compared directly with a column position in the viewport.
    EXPECT_EQ(nameField.left(), h.list.columnViewportPosition(cName));
    EXPECT_EQ(nameField.width(), h.list.columnWidth(cName));
}

TEST_P(RowEditorTest, EveryWayOutButOKLeavesTheRowAsItWas)
{
    const struct
    {
        const char *what;
        // Each refusal adds one round. With two, the first OK and the second OK are refused and
        // the third round takes the way out: three rounds and two questions to the host.
        int refusals; // saves the host refuses before the way out
        Step out;
        int result;
    } cases[] = {
        {"Cancel button", 0, [](TfInPlaceLineEdit &form) { form.btCancel->click(); }, mrCancel},
        {"Escape", 0,
         [](TfInPlaceLineEdit &form) { QTest::keyClick(form.focusWidget(), Qt::Key_Escape); },
         mrCancel},
        {"another program", 0, [](TfInPlaceLineEdit &) { switchToAnotherProgram(); }, mrCancel},
        {"Cancel after a refused save", 1, [](TfInPlaceLineEdit &form) { form.btCancel->click(); },
         mrCancel},
        {"another program after two refused saves", 2,
         [](TfInPlaceLineEdit &) { switchToAnotherProgram(); }, mrCancel},
        {"Page Down after a refused save", 1,
         [](TfInPlaceLineEdit &form) { QTest::keyClick(form.focusWidget(), Qt::Key_PageDown); },
         mrOk},
    };
    for (const auto &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached());
        h.load(ds);
        const int row = rowOf(h.list, 4); // meister
        selectRow(h.list, row);
        // A refused save has already written the typed texts into the row, so leaving by Cancel
        // afterwards must bring these texts back.
        const QStringList before = h.list.GetTexts(row);
        int refusals = c.refusals;
        int asked = 0;
        // Refuses as often as the case says, then leaves the flag as it came, which accepts.
        h.list.BeforeSave = [&](TDBListViewPreload &, bool, bool &wasSaved) {
            ++asked;
            if (refusals > 0) {
                --refusals;
                wasSaved = false;
            }
        };
        QList<Step> rounds;
        rounds << [](TfInPlaceLineEdit &form) {
            type(form, cName, u"Meister Eder"_s);
            type(form, cBetrag, u"1000"_s);
            type(form, cTelefon, u"089 1"_s);
            form.btOK->click();
        };
        for (int i = 0; i < c.refusals; ++i) {
            rounds << [i, &c](TfInPlaceLineEdit &form) {
                // the form comes again with the typed texts, as saved into the row
                EXPECT_EQ(fieldText(form, cName), u"Meister Eder"_s) << c.what;
                // The amount typed as 1000 comes back as 1.000,00, which shows that the new form
                // is filled from the row and not from the earlier input.
                EXPECT_EQ(fieldText(form, cBetrag), u"1.000,00"_s) << c.what;
                // All repeated rounds but the last press OK again to earn the next refusal; the
                // last one takes the way out under test.
                if (i + 1 < c.refusals)
                    form.btOK->click();
                else
                    c.out(form);
            };
        }
        // Without refusals there is no second round, so the first one types and leaves directly,
        // and the host is never asked.
        if (c.refusals == 0)
            rounds.first() = [&c](TfInPlaceLineEdit &form) {
                type(form, cName, u"Meister Eder"_s);
                type(form, cBetrag, u"1000"_s);
                c.out(form);
            };
        RowEditorSteps steps(h.list, rounds);
        // Starts from a known state, so the flag checked below tells what this edit did.
        h.list.SetModified(false);
        EXPECT_EQ(h.list.Edit(-1, true), c.result) << c.what;
        EXPECT_EQ(steps.Rounds(), 1 + c.refusals) << c.what;
        EXPECT_EQ(steps.Extra(), 0) << c.what;
        // Page Down saves like OK: after one refusal the host is asked a second time and accepts,
        // making two. The ways that cancel add no question of their own.
        EXPECT_EQ(asked, c.result == mrOk ? c.refusals + 1 : c.refusals) << c.what;
        if (c.result == mrOk) {
            EXPECT_EQ(h.list.GetCellText(cName, row), u"Meister Eder"_s) << c.what;
            EXPECT_TRUE(h.list.Modified()) << c.what;
        } else {
            EXPECT_EQ(h.list.GetTexts(row), before) << c.what;
            EXPECT_FALSE(h.list.Modified()) << c.what;
        }
        EXPECT_TRUE(h.list.RowSelected(row)) << c.what;
    }
}

TEST_P(RowEditorTest, ANewRowEditedAtOnce)
{
    const struct
    {
        const char *what;
        bool ok;
    } cases[] = {{"OK keeps the copy below the row", true},
                 {"Cancel leaves the list as it was", false}};
    for (const auto &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(cached());
        h.load(ds);
        QStringList before;
        // Each row becomes one text, so the whole list can be compared at once, including the
        // order of its rows.
        for (int r = 0; r < h.list.ItemsCount(); ++r)
            before << h.list.GetTexts(r).join(u'|');
        const int row = rowOf(h.list, 1); // Müller
        selectRow(h.list, row);
        QList<bool> saves;
        // Leaves the saved flag alone and so accepts; it just notes whether the save was for a new
        // row.
        h.list.BeforeSave = [&](TDBListViewPreload &, bool inserting, bool &) {
            saves << inserting;
        };
        RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                                 EXPECT_EQ(fieldText(form, cName), u"Müller"_s) << c.what;
                                 type(form, cName, u"Müller-Lüdenscheidt"_s);
                                 if (c.ok)
                                     form.btOK->click();
                                 else
                                     form.btCancel->click();
                             }});
        EXPECT_EQ(h.list.InsertAndEdit(-1), c.ok ? int(mrOk) : int(mrCancel)) << c.what;
        QStringList after;
        for (int r = 0; r < h.list.ItemsCount(); ++r)
            after << h.list.GetTexts(r).join(u'|');
        if (c.ok) {
            // the copy below the row, which stays as it was; the others are untouched
            ASSERT_EQ(after.size(), before.size() + 1) << c.what;
            // Taking the copy out leaves the other rows, which must equal the list from before.
            // The size is asserted first because takeAt needs a valid index.
            const QStringList copy = after.takeAt(row + 1).split(u'|');
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(copy[cName], u"Müller-Lüdenscheidt"_s) << c.what;
            EXPECT_EQ(copy[cTelefon], u"0171 5550"_s) << c.what;
            // The copy keeps the ID of its source row; the editor gives it no new one.
            EXPECT_EQ(copy[cID], u"1"_s) << c.what;
            // Compared as a number, so the way the cell formats the amount does not matter.
            EXPECT_EQ(ParseFloatOrZero(copy[cBetrag]), 12.5) << c.what;
            EXPECT_EQ(h.list.FocusedRow(), row + 1) << c.what;
            EXPECT_EQ(saves, QList<bool>{true}) << c.what;
        } else {
            EXPECT_EQ(after, before) << c.what;
            // Cancelling a new row removes it without asking the host.
            EXPECT_TRUE(saves.isEmpty()) << c.what;
            EXPECT_EQ(h.list.SelCount(), 1) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RowEditorTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             // The mode's name becomes the last part of the test name, which must
                             // be unique within the suite.
                             return std::string(modeName(info.param));
                         });

TEST(RowEditorFieldsTest, WhichFieldsMayBeTyped)
{
    TMemDataSet ds;
    ds.AddField(u"FREI"_s, ftString, 10);
    ds.AddField(u"GESCHUETZT"_s, ftString, 10).SetReadOnly(true);
    ds.AddField(u"VERBORGEN"_s, ftString, 10).SetVisible(false);
    TField &both = ds.AddField(u"BEIDES"_s, ftString, 10);
    both.SetReadOnly(true);
    both.SetVisible(false);
    ds.AddField(u"NUMMER"_s, ftAutoInc);
    ds.AddField(u"SCHMAL"_s, ftString, 10);
    ds.AppendRecord({u"a"_s, u"b"_s, u"c"_s, u"d"_s, 1, u"f"_s});
    ds.Open();

    const struct
    {
        const char *what;
        bool withQuery, mayEditAll;
        // One entry per column in the order the fields are added. In the first case the read-only
        // column 1 is locked and the invisible column 2 is open; the right to edit all opens
        // column 1, but not column 3, which is read-only and invisible. The automatic number opens
        // only without the query, and the narrow column 5 never does.
        QList<bool> enabled;
    } cases[] = {
        {"the fields' own rights", true, false, {true, false, true, false, false, false}},
        {"all may be typed: the visible ones", true, true, {true, true, true, false, false, false}},
        {"without query: every column wide enough",
         false,
         false,
         {true, true, true, true, true, false}},
    };
    for (const auto &c : cases) {
        ShownList h(false, 800);
        h.list.SetSortColumn(-1);
        h.load(ds);
        // One pixel is too narrow for typing, whatever the rights of the field.
        h.list.SetColumnWidth(5, 1);
        if (!c.withQuery)
            h.list.SetPreloadQuery(nullptr);
        selectRow(h.list, 0);
        QList<bool> enabled;
        bool autoLooksNormal = false;
        RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                                 for (int col = 0; col < 6; ++col)
                                     enabled << field(form, col)->isEnabled();
                                 // Column 4 is the automatic number. Its field is locked but must
                                 // keep the background of an active field instead of a greyed one.
                                 const QPalette pal = field(form, 4)->palette();
                                 autoLooksNormal = pal.color(QPalette::Disabled, QPalette::Base) ==
                                                   pal.color(QPalette::Active, QPalette::Base);
                                 form.btCancel->click();
                             }});
        h.list.Edit(-1, c.mayEditAll);
        EXPECT_EQ(enabled, c.enabled) << c.what;
        // Without the query this field is enabled, so its look while disabled says nothing there.
        if (c.withQuery) {
            EXPECT_TRUE(autoLooksNormal) << c.what << ": a number the database gives";
        }
    }
}

TEST(RowEditorFieldsTest, ColumnsWiderThanTheListTakeMoreLines)
{
    const struct
    {
        // The columns are 100 wide and a field that would pass the list's edge starts a new line.
        // At 300, three fit and the fourth, which would end at 400, moves down; at 150, not even
        // two fit, so each has its own line.
        int listWidth, lines;
        QList<QPoint> at; // field positions in lines and columns widths
    } cases[] = {
        {800, 1, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}},
        {300, 2, {{0, 0}, {100, 0}, {200, 0}, {0, 1}, {100, 1}}},
        {150, 5, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
    };
    for (const auto &c : cases) {
        TMemDataSet ds;
        fillPeople(ds);
        ShownList h(false, c.listWidth);
        h.load(ds);
        selectRow(h.list, 0);
        int lineheight = 0, height = 0;
        QList<QPoint> at;
        RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                                 lineheight = form.Lineheight;
                                 height = form.height();
                                 for (int col = 0; col < 5; ++col) {
                                     const QRect r = field(form, col)->geometry();
                                     // The division turns the pixel position into a line number,
                                     // while x stays in pixels.
                                     at << QPoint(r.x(), r.y() / form.Lineheight);
                                     EXPECT_EQ(r.height(), form.Lineheight);
                                 }
                                 form.btCancel->click();
                             }});
        h.list.Edit(-1, true);
        // A line is as high as the form of a single line: the row plus two pixels above and below.
        EXPECT_EQ(lineheight, h.list.rowHeight(0) + 4) << c.listWidth;
        EXPECT_EQ(height, c.lines * lineheight) << c.listWidth;
        EXPECT_EQ(at, c.at) << c.listWidth;
    }
}

TEST(RowEditorFieldsTest, DatesGetTheirPointsWhileTyped)
{
    const struct
    {
        QString typed, shown;
    } cases[] = {
        {u"241"_s, u"24.1"_s},
        {u"24122"_s, u"24.12.2"_s},
        {u"24122024"_s, u"24.12.2024"_s},
        {u"24.12.2024"_s, u"24.12.2024"_s},
        {u"2"_s, u"2"_s},
        {u"24.1"_s, u"24.1"_s},
        // a one-digit day or month typed with its point: no second point
        {u"2.1"_s, u"2.1"_s},
        {u"24.1.20"_s, u"24.1.20"_s},
    };
    for (const auto &c : cases) {
        QLineEdit edit;
        // textEdited comes from typing and not from setText, so a text set by the handler itself
        // does not call it again.
        QObject::connect(&edit, &QLineEdit::textEdited, &edit,
                         [&edit] { TfInPlaceLineEdit::DateChange(&edit); });
        // The keys arrive one by one and the handler runs after each: 24122 has passed 24.1 and
        // 24.12 before it ends as 24.12.2.
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(str(edit.text()), str(c.shown)) << str(c.typed);
    }

    // the row editor's date field
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    h.load(ds);
    selectRow(h.list, 0);
    int maxLength = 0;
    RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                             auto *date = field<QLineEdit>(form, cDatum);
                             maxLength = date->maxLength();
                             // The field must be empty first: with at most ten characters, a full
                             // date would leave no room for the new digits.
                             date->clear();
                             QTest::keyClicks(date, u"01032024"_s);
                             form.btOK->click();
                         }});
    h.list.Edit(-1, true);
    EXPECT_EQ(maxLength, 10);
    EXPECT_EQ(h.list.GetCellText(cDatum, 0), u"01.03.2024"_s);
}

TEST(RowEditorFieldsTest, HostEventsAndPickLists)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    TDBListViewPickList &calls = h.list.PickLists().Add();
    calls.Column = cTelefon;
    // The empty entry is offered as a single blank, as the expected entries below show.
    calls.PickList = {u"030 12345"_s, QString(), u"0800 1"_s};
    h.load(ds);
    const int row = rowOf(h.list, 2); // Meier
    selectRow(h.list, row);

    QList<int> created;
    // Called once for each column from left to right, when the control already has its tag.
    h.list.AfterFieldCreate = [&](QWidget &control, int col) {
        created << col;
        EXPECT_EQ(control.property("tag").toInt(), 42000 + col);
    };
    QList<std::pair<int, QString>> left;
    // The value is passed by reference, so the host can replace what was typed: Meyer goes in and
    // MEYER ends up in the row.
    h.list.OnEditFieldExit = [&](QWidget &, int col, QString &value) {
        left << std::make_pair(col, value);
        if (col == cName) {
            value = value.toUpper();
            // a host that writes another cell of the row: the form shows it
            h.list.SetCellText(cID, row, u"77"_s);
        }
    };
    QStringList entries, entriesLater;
    QString shownID;
    RowEditorSteps steps(h.list, {[&](TfInPlaceLineEdit &form) {
                             auto *combo = field<QComboBox>(form, cTelefon);
                             // A failure here leaves just this lambda, with the form still open.
                             // The next poll finds no step left and cancels the form, so the test
                             // does not hang.
                             ASSERT_NE(combo, nullptr);
                             entries = TestSupport::entries(combo);
                             EXPECT_EQ(combo->currentText(), u"030 12345"_s);
                             type(form, cName, u"Meyer"_s);
                             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                             // Sent directly instead of moving the focus, so the exit event has
                             // been handled when the call returns and the ID read next already
                             // shows the host's change.
                             QApplication::sendEvent(field(form, cName), &out);
                             shownID = fieldText(form, cID);
                             // the host changed the pick list: entering the box shows it
                             calls.PickList.append(u"0900 9"_s);
                             QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
                             QApplication::sendEvent(combo, &in);
                             entriesLater = TestSupport::entries(combo);
                             // Reloading the entries must not lose the text that was chosen
                             // before.
                             EXPECT_EQ(combo->currentText(), u"030 12345"_s);
                             TestSupport::choose(combo, 2);
                             form.btOK->click();
                         }});
    EXPECT_EQ(h.list.Edit(-1, true), int(mrOk));
    EXPECT_EQ(created, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(entries, (QStringList{u"030 12345"_s, u" "_s, u"0800 1"_s}));
    EXPECT_EQ(entriesLater, (QStringList{u"030 12345"_s, u" "_s, u"0800 1"_s, u"0900 9"_s}));
    ASSERT_FALSE(left.isEmpty());
    // Just the first exit is compared; it must carry the text as typed, before the host's change.
    EXPECT_EQ(left.first(), std::make_pair(int(cName), u"Meyer"_s));
    EXPECT_EQ(shownID, u"77"_s);
    EXPECT_EQ(h.list.GetCellText(cName, row), u"MEYER"_s);
    EXPECT_EQ(h.list.GetCellText(cTelefon, row), u"0800 1"_s);
    // The form had taken over the host's 77, so saving does not write the old ID 2 back over it.
    EXPECT_EQ(h.list.GetCellText(cID, row), u"77"_s);
}

TEST(RowEditorFieldsTest, NoSelectedRowNoEditor)
{
    TMemDataSet ds;
    fillPeople(ds);
    ShownList h(false);
    h.load(ds);
    h.list.ClearSelection();
    // With no steps given, a form that came up against expectation would be cancelled and counted.
    RowEditorSteps steps(h.list, {});
    EXPECT_EQ(h.list.Edit(-1, true), int(mrCancel));
    // Gives the poll its chance to run, since Edit may return without having served any timer.
    QApplication::processEvents();
    EXPECT_EQ(steps.Rounds(), 0);
}
