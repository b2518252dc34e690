/*
 * Drives the dialogs that edit the columns, conditions and cells of the personnel-cost report,
 * without the program's window. The fixture builds one grid holding each kind of column and
 * installs a test host whose callbacks open the real dialogs, while the filter frame's condition
 * editor is replaced by a queue of prepared answers. A test queues its answers and dialog steps
 * first, then calls Edit, which returns once the dialog has closed, and last compares the column
 * with what was entered. Messages and beeps collect in a shared responder, and the data source
 * type and master data are global too, so they are reset around the tests. The placement and
 * row-tidying rules are also checked on their own, without a grid.
 */
#include "personnelcost/forms/uHalvoniColumnEditors.h"

#include "../report/HalvoniTestHost.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "foundation/uSQL.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/ufEditPersColObjPersonInfo.h"
#include "personnelcost/forms/ufEditPersGridCell.h"
#include "personnelcost/forms/ufLookupListSimple.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QMetaProperty>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;
using namespace HalvoniPanelDefs;

namespace {

// Every stored property of a column, for "nothing changed".
QVariantMap storedProperties(const QObject &object)
{
    // Reads the values by property name through the meta object, so a property added to a column
    // class later is compared without a change here. Properties not marked as stored are left out,
    // as they may differ without the report having changed.
    QVariantMap map;
    const QMetaObject *meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isStored())
            map.insert(QString::fromLatin1(p.name()), p.read(&object));
    }
    return map;
}

QTableWidget *table(QDialog *dlg, const QString &name)
{
    return child<QTableWidget>(dlg, name);
}

// A cell that has no item yields a null string. QString compares null and empty as equal, so the
// expectations may write {} or an empty literal for such a cell.
QStringList rowTexts(QTableWidget *t, int row)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return texts;
}

// Owns the grid, the host and the column numbers the tests use. The host's callbacks capture this
// fixture, so a test changes how dialogs open simply by setting dialogWindow, cellRect or
// conditionAnswers before it calls edit.
class ColumnEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the dialogs as the program's window opens them for its grid
        host = THalvoniTestHost::Install(grid);
        // The grid passes only a point, so the header becomes a rectangle of one pixel at that
        // point. The last argument stands in for the filter frame: the dialog calls it whenever a
        // condition row is to be edited, and false means cancelled.
        host->ColumnEditor = [this](TPersColObject &Column, QPoint &At, TNavigation &Navigation) {
            return EditColumnInDialog(
                Column, QRect(At, QSize(1, 1)), bounds(), Navigation, dialogWindow,
                [this](TFilterDefListItem &item, const QPoint &) { return editCondition(item); });
        };
        host->CellEditor = [this](THalvoniGrid &, int c, int r, QString &Text, const QFont *Font) {
            // Tests that don't care about the place leave cellRect empty; the editor then opens at
            // the mouse pointer, as wide as the column.
            const QRect cell =
                cellRect ? cellRect(c, r) : QRect(QCursor::pos(), QSize(grid.ColWidths(c), 1));
            return EditCellInDialog(cell, bounds(), Text, Font, dialogWindow);
        };

        // 1 group FIRMENNUMMER, 2 line, 3 range; then the other kinds behind.
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        // The dynamic periods are counted from this month: offset 0 gives 03.2024 and offset -4
        // gives 11.2023.
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202403);
        range = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        // "Ist" here and "Plan" below are the names the formula and difference tests look for in
        // their lists, and the two a duplicate name is taken from.
        grid.GetColObject(range)->SetColumnName(u"Ist"_s);
        for (const QString &kind :
             {u"TPersColObjPlan"_s, u"TPersColObjCalc"_s, u"TPersColObjPercent"_s,
              u"TPersColObjFormula"_s, u"TPersColObjHeadline"_s}) {
            // The old column count is the index of the column about to be added. The grid has to
            // grow first, so that column c exists when its object is set; the factory found by
            // class name gets the same index.
            const int c = grid.ColCount();
            grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), c + 1);
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c,
                              FindPersColObjectClass(kind)(&grid, c));
        }
        plan = grid.LastColumnOfClass(u"TPersColObjPlan"_s);
        grid.GetColObject(plan)->SetColumnName(u"Plan"_s);
        calc = grid.LastColumnOfClass(u"TPersColObjCalc"_s);
        percent = grid.LastColumnOfClass(u"TPersColObjPercent"_s);
        formula = grid.LastColumnOfClass(u"TPersColObjFormula"_s);
        headline = grid.LastColumnOfClass(u"TPersColObjHeadline"_s);
        // a second group by employee and its information column
        const int g = grid.ColCount();
        // Grows by two at once: the group goes to g and its information column to g + 1. That
        // makes group2 the last group column and info the last column of all, which the tests on
        // sum lines and on neighbours rely on.
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), g + 2);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), g,
                          FindPersColObjectClass(u"TPersColObjGroup"_s)(&grid, g));
        auto *persons = static_cast<TPersColObjGroup *>(grid.GetColObject(g));
        persons->SetDataFieldName(u"PERSONALNUMMER"_s);
        persons->SetCaption(u"Personalnummer"_s);
        persons->SetColumnName(u"PERSONALNUMMER"_s);
        group2 = g;
        info = g + 1;
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), info,
                          FindPersColObjectClass(u"TPersColObjPersonInfo"_s)(&grid, info));
        grid.GetColObject(info)->SetCaption(u"Info"_s);
        grid.GetColObject(info)->TakeColumnName(u"Info"_s);
        // Drops whatever was reported while the grid was built, since several tests compare the
        // exact number or list of messages.
        Responder().Reset();
    }
    void TearDown() override
    {
        // Both are global and outlive the fixture. Some tests choose a data source type or put in
        // their own list of texts, and without this the next test would start with them.
        ResetCurrentDatasourceType();
        MorvekPersonalstamm32TypeDef::FreeMasterDataLists();
    }

    TPersColObject &col(int c) { return *grid.GetColObject(c); }
    // An empty rectangle when no window is set, which goes with the missing parent.
    QRect bounds() const { return dialogWindow ? dialogWindow->frameGeometry() : QRect(); }
    // The condition editor of the filter frame: answers from conditionAnswers.
    bool editCondition(TFilterDefListItem &item)
    {
        // Noted before the answer is looked at, so cancelled calls are counted as well. The list
        // therefore shows how often the editor was opened and for which field.
        conditionCaptions << item.DataField;
        // An empty queue counts as cancelled, so a test only has to queue answers for the rows it
        // wants filled.
        if (conditionAnswers.empty())
            return false;
        const TFilterDefListItem answer = conditionAnswers.front();
        conditionAnswers.erase(conditionAnswers.begin());
        if (answer.Operation < 0)
            return false; // cancelled
        // Only the operation and the two values are taken over. The data field stays as the dialog
        // passed it, as the answers built by answer() leave theirs unset.
        item.Operation = answer.Operation;
        item.FromValue = answer.FromValue;
        item.ToValue = answer.ToValue;
        return true;
    }

    // Edits column c with the steps run on its dialog.
    bool edit(int c, TNavigation &navigation, const std::function<void(QDialog *)> &steps)
    {
        // The script has to stand before Edit is called: Edit comes back only after the dialog is
        // closed, so the steps must run from inside it.
        DialogScript script({steps});
        QPoint at(100, 100);
        return col(c).Edit(at, navigation);
    }
    bool edit(int c, const std::function<void(QDialog *)> &steps)
    {
        // With neither nsPrevious nor nsNext set, both step buttons of the dialog are disabled.
        // Tests that want to walk on pass their own value.
        TNavigation navigation = 0;
        return edit(c, navigation, steps);
    }

    // Builds one entry for conditionAnswers. The operation is the number the column stores, for
    // example 1 for "gleich" and 2 for "größer"; -1 makes editCondition cancel.
    static TFilterDefListItem answer(int op, const QString &v1, const QString &v2)
    {
        TFilterDefListItem item;
        item.Operation = qint8(op);
        item.FromValue = v1;
        item.ToValue = v2;
        return item;
    }

    THalvoniGrid grid;
    std::shared_ptr<THalvoniTestHost> host;
    // the window the dialogs stand in (none: no parent, no bounds), the cells' places
    QWidget *dialogWindow = nullptr;
    // Takes column and row, in this order. Left empty, the cell editor falls back to the mouse
    // pointer.
    std::function<QRect(int ACol, int ARow)> cellRect;
    // Column numbers found by SetUp; -1 until then. They depend on the order in which SetUp adds
    // the columns.
    int range = -1, plan = -1, calc = -1, percent = -1, formula = -1, headline = -1;
    int group2 = -1, info = -1;
    QStringList conditionCaptions;
    std::vector<TFilterDefListItem> conditionAnswers; // Operation -1: cancel
};

// ---- what every dialog shares ------------------------------------------------------------

struct KindCase
{
    const char *kind;
    const char *dialog;
    const char *nameField; // where a name is refused; nullptr: no name (last entry)
};

// The order matters at the end: the suite for named columns cuts off the last entry by its
// position, not by its null name. A new kind that has a name belongs before the caption column.
const KindCase kKinds[] = {
    {"TPersColObjRange", "fEditPersColObjRange", "edName"},
    {"TPersColObjPlan", "fEditPersColObjPlan", "edName"},
    {"TPersColObjGroup", "fEditPersColObjGroup", "edName"},
    {"TPersColObjPersonInfo", "fEditPersColObjPersonInfo", "edTitle"},
    {"TPersColObjCalc", "fEditPersColObjCalc", "edName"},
    {"TPersColObjPercent", "fEditPersColObjPercent", "edName"},
    {"TPersColObjFormula", "fEditPersColObjFormula", "edName"},
    {"TPersColObjHeadline", "fEditPersColObjHeadline", nullptr},
};

class EveryKindTest : public ColumnEditorsTest, public ::testing::WithParamInterface<KindCase>
{
protected:
    // Takes the last column of the class. For the group kind this is the second group, by
    // PERSONALNUMMER, and not column 1.
    int column() { return grid.LastColumnOfClass(QString::fromLatin1(GetParam().kind)); }
    QString dialogName() const { return QString::fromLatin1(GetParam().dialog); }
};

TEST_P(EveryKindTest, OpensItsDialogAndOKTakesTheNewTitle)
{
    const int c = column();
    ASSERT_GE(c, 1);
    QString seen;
    const bool confirmed = edit(c, [&](QDialog *dlg) {
        seen = dlg->objectName();
        EXPECT_FALSE(child<QWidget>(dlg, u"btPrev"_s)->isEnabled());
        EXPECT_FALSE(child<QWidget>(dlg, u"btNext"_s)->isEnabled());
        typeInto(dlg, u"edTitle"_s, u"Neuer Titel"_s);
        click(dlg, u"btOK"_s);
    });
    EXPECT_EQ(seen, dialogName());
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(col(c).Caption(), u"Neuer Titel"_s);
}

TEST_P(EveryKindTest, CancelChangesNothing)
{
    const int c = column();
    const QVariantMap before = storedProperties(col(c));
    // Both steps are allowed here, so the test also covers a dialog whose step buttons are
    // enabled.
    TNavigation navigation = nsPrevious | nsNext;
    const bool confirmed = edit(c, navigation, [&](QDialog *dlg) {
        typeInto(dlg, u"edTitle"_s, u"Verworfen"_s);
        // Clicks the boxes so that there really are changes to throw away. Whether a box is
        // enabled is asked just before its own click, since an earlier click may have switched it
        // on or off.
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            if (box->isEnabled())
                box->click();
        click(dlg, u"btCancel"_s);
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(storedProperties(col(c)), before);
}

TEST_P(EveryKindTest, EscapeCancels)
{
    const int c = column();
    const QString caption = col(c).Caption();
    const bool confirmed = edit(c, [&](QDialog *dlg) {
        QWidget *title = child<QWidget>(dlg, u"edTitle"_s);
        typeInto(dlg, u"edTitle"_s, u"Verworfen"_s);
        title->setFocus();
        // The key goes to the title field and not to the dialog itself, so Escape has to work
        // while the user is typing.
        QTest::keyClick(title, Qt::Key_Escape);
        // On failure the dialog is closed here, so that edit returns and the test goes on to
        // report the failure.
        if (dlg->isVisible()) {
            ADD_FAILURE() << "Escape did not close the dialog";
            dlg->reject();
        }
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(col(c).Caption(), caption);
}

TEST_P(EveryKindTest, PageUpAndPageDownConfirmWithTheStep)
{
    const int c = column();
    for (const auto &keyAndStep :
         {std::pair{Qt::Key_PageDown, int(nsNext)}, std::pair{Qt::Key_PageUp, int(nsPrevious)}}) {
        const Qt::Key key = keyAndStep.first;
        const int step = keyAndStep.second;
        // Goes in as the steps that are possible and comes back as the one step taken: both bits
        // before, only nsNext after Page Down and only nsPrevious after Page Up.
        TNavigation navigation = nsPrevious | nsNext;
        const bool confirmed = edit(c, navigation, [&](QDialog *dlg) {
            // The step's number is part of the title, so the second pass can't succeed on the
            // title stored by the first.
            typeInto(dlg, u"edTitle"_s, u"Titel "_s + QString::number(step));
            QWidget *title = child<QWidget>(dlg, u"edTitle"_s);
            title->setFocus();
            QTest::keyClick(title, key);
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the key did not close the dialog";
                dlg->reject();
            }
        });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(navigation, step);
        EXPECT_EQ(col(c).Caption(), u"Titel "_s + QString::number(step));
    }
}

bool isButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w);
}

// Leaves a list or a memo (which keep Return) as a user does: for the next field in tab
// order, or, when none follows, for the first button (Tab).
void focusNextField(QWidget *From)
{
    // The focus chain is a ring through the window and its children. Once the walk has come past
    // the window itself, further fields lie before the start in tab order and no longer count as
    // the next one. The first button met is remembered, even beyond that point, and is used only
    // if no field follows.
    QWidget *button = nullptr;
    bool wrapped = false;
    for (QWidget *w = From->nextInFocusChain(); w && w != From; w = w->nextInFocusChain()) {
        wrapped = wrapped || w == From->window();
        // Leaves out what Tab would not stop at: widgets of other windows, those without tab
        // focus, those that pass their focus on, and disabled or invisible ones, such as fields on
        // a tab that is not in front.
        if (w->window() != From->window() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy() || !w->isEnabled() || !w->isVisible())
            continue;
        if (!isButton(w) && !wrapped) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        if (isButton(w) && !button)
            button = w;
    }
    if (button)
        button->setFocus(Qt::TabFocusReason);
}

// Return walks the dialog's fields as the suite's keyboard navigation does (the title typed
// and Return goes on, the dialog stays open), passes the buttons over and confirms from the
// last field; a list and a memo keep it and are left as a user leaves them. On a button
// Return presses that one: "Abbrechen" cancels, ">>" goes on to the next column.
TEST_P(EveryKindTest, ReturnWalksTheFieldsAndConfirmsFromTheLast)
{
    const int c = column();
    QStringList walked;
    const bool confirmed = edit(c, [&](QDialog *dlg) {
        dlg->activateWindow();
        // QApplication::focusWidget, which the walk relies on, gives a widget only while a window
        // of the program is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
        typeInto(dlg, u"edTitle"_s, u"Gegangen"_s);
        child<QWidget>(dlg, u"edTitle"_s)->setFocus();
        // The limit of 80 steps ends the walk should Return go round in a circle; the check behind
        // the loop then reports the path taken.
        for (int guard = 0; guard < 80 && dlg->isVisible(); ++guard) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused || focused->window() != dlg) {
                ADD_FAILURE() << "the focus left the dialog";
                break;
            }
            // Inside a combo box the focus can sit on an inner widget. The box's own name is noted
            // then, so that the path in a failure message can be read.
            QWidget *field = qobject_cast<QComboBox *>(focused->parentWidget())
                                 ? focused->parentWidget()
                                 : focused;
            walked << field->objectName();
            if (qobject_cast<QAbstractItemView *>(focused) ||
                qobject_cast<QPlainTextEdit *>(focused)) {
                focusNextField(focused);
                continue;
            }
            // Asked before the key is sent, as the key may move the focus or close the dialog. A
            // button can be reached here only through focusNextField, when no field follows a list
            // or memo; Return then presses it, and where the focus goes next is not checked.
            const bool onButton = isButton(focused);
            QTest::keyClick(focused, Qt::Key_Return);
            // Return from a field walks to a field, never onto a button
            if (dlg->isVisible() && !onButton)
                EXPECT_FALSE(isButton(QApplication::focusWidget()))
                    << walked.join(u' ').toStdString();
        }
        if (dlg->isVisible()) {
            ADD_FAILURE() << "Return did not confirm: " << walked.join(u' ').toStdString();
            dlg->reject();
        }
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(col(c).Caption(), u"Gegangen"_s);
    // the title's Return did not confirm
    EXPECT_GE(walked.size(), 2) << walked.join(u' ').toStdString();

    // on a button Return presses that one
    const struct
    {
        // The step is compared only for a confirmed dialog, so the 0 beside the cancel button is
        // never looked at.
        QString button;
        bool confirmed;
        int step;
    } presses[] = {{u"btCancel"_s, false, 0}, {u"btNext"_s, true, int(nsNext)}};
    for (const auto &p : presses) {
        SCOPED_TRACE(p.button.toStdString());
        TNavigation navigation = nsPrevious | nsNext;
        const bool done = edit(c, navigation, [&](QDialog *dlg) {
            QWidget *button = child<QWidget>(dlg, p.button);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            if (dlg->isVisible()) {
                ADD_FAILURE() << "Return on the button did not press it";
                dlg->reject();
            }
        });
        EXPECT_EQ(done, p.confirmed);
        if (p.confirmed)
            EXPECT_EQ(navigation, p.step);
    }
}

// The kinds that name their column (all but the caption column).
class NamedKindTest : public EveryKindTest
{
};

// A name another column uses is refused with the German message naming that column; the
// dialog stays open with what was typed, and the report is as it was.
TEST_P(NamedKindTest, ADuplicateNameKeepsTheDialogOpen)
{
    const int c = column();
    const QString field = QString::fromLatin1(GetParam().nameField);
    // Takes the name of the plan column, or that of the range column when the plan column itself
    // is being edited, so a column never collides with its own name.
    const int other = c == plan ? range : plan;
    const QString taken = col(other).ColumnName();
    const QString before = col(c).ColumnName();
    // Keeps the stored properties of all columns from 1 on, not just of the edited one, so that a
    // refused OK that touched a neighbour would be noticed.
    QList<QVariantMap> report;
    for (int i = 1; i < grid.ColCount(); ++i)
        report.append(storedProperties(col(i)));
    // Cleared here, so that a set flag after the refused OK can only come from the dialog.
    grid.SetChanged(false);
    bool stayedOpen = false;
    QString kept;
    // the name, not the widget: the dialog and its fields are gone when edit returns
    std::optional<QString> focused;
    const bool confirmed = edit(c, [&](QDialog *dlg) {
        typeInto(dlg, field, taken);
        click(dlg, u"btOK"_s);
        stayedOpen = dlg->isVisible();
        if (const QWidget *widget = dlg->focusWidget())
            focused = widget->objectName();
        kept = child<QLineEdit>(dlg, field)->text();
        EXPECT_EQ(col(c).ColumnName(), before) << "nothing reaches the column before OK";
        QList<QVariantMap> now;
        for (int i = 1; i < grid.ColCount(); ++i)
            now.append(storedProperties(col(i)));
        EXPECT_EQ(now, report) << "the report is as it was";
        EXPECT_FALSE(grid.Changed());
        // The same dialog is then confirmed with a free name, which shows that the refusal left it
        // usable. That second OK is why edit returns true, and it must add no further message.
        typeInto(dlg, field, u"Einmalig"_s);
        click(dlg, u"btOK"_s);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_TRUE(focused.has_value());
    EXPECT_EQ(*focused, field);
    EXPECT_EQ(kept, taken);
    ASSERT_EQ(Responder().messages.size(), 1);
    // The message names the other column by its number and caption, not by the name in conflict.
    EXPECT_EQ(Responder().messages.first().text,
              u"Sie haben diesen Spaltennamen bereits in der Spalte %1 \"%2\" angegeben.\r\n"
              u"Bitte hinterlegen Sie einen anderen Spaltennamen!"_s.arg(other)
                  .arg(col(other).Caption()));
    EXPECT_EQ(Responder().messages.first().type, mtError);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(col(c).ColumnName(), u"Einmalig"_s);
}

// The class name becomes part of the test's name, so it has to be unique within the table and made
// of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.kind); });
INSTANTIATE_TEST_SUITE_P(Kinds, NamedKindTest,
                         ::testing::ValuesIn(std::begin(kKinds), std::end(kKinds) - 1),
                         [](const auto &info) { return std::string(info.param.kind); });

// ---- walking between columns -------------------------------------------------------------

TEST_F(ColumnEditorsTest, TheNextButtonOpensTheNextEditableColumnsDialog)
{
    QStringList seen;
    // One step function for each dialog, in the order in which they open. The first dialog is left
    // with ">>", which confirms it and opens the formula column behind it.
    DialogScript script({[&](QDialog *dlg) {
                             seen << dlg->objectName();
                             click(dlg, u"btNext"_s);
                         },
                         [&](QDialog *dlg) {
                             seen << dlg->objectName();
                             EXPECT_TRUE(child<QWidget>(dlg, u"btPrev"_s)->isEnabled());
                             typeInto(dlg, u"edTitle"_s, u"Formel neu"_s);
                             click(dlg, u"btOK"_s);
                         }});
    QList<int> edited;
    TColumnNavigator navigator;
    navigator.HeaderRect = [](int c) { return QRect(c * 50, 10, 50, 20); };
    navigator.Edited = [&](int c) { edited << c; };
    // Leaving a dialog by ">>" counts as an edit like OK does: the result is 2, and Edited is
    // called for the percent column as well as for the formula column.
    EXPECT_EQ(EditColumnsFrom(grid, percent, navigator), 2);
    EXPECT_EQ(seen, (QStringList{u"fEditPersColObjPercent"_s, u"fEditPersColObjFormula"_s}));
    EXPECT_EQ(edited, (QList<int>{percent, formula}));
    EXPECT_EQ(col(formula).Caption(), u"Formel neu"_s);
}

TEST_F(ColumnEditorsTest, NeighboursSkipColumnsThatCannotBeEdited)
{
    // column 2 is the separator line
    EXPECT_EQ(NeighbourEditableColumn(grid, range, nsPrevious), 1);
    // -1 means that there is no editable column in that direction: column 1 is the first one and
    // info the last. From column 1 the next is range, column 3, as the line in column 2 is passed
    // over.
    EXPECT_EQ(NeighbourEditableColumn(grid, 1, nsPrevious), -1);
    EXPECT_EQ(NeighbourEditableColumn(grid, info, nsNext), -1);
    EXPECT_EQ(NeighbourEditableColumn(grid, 1, nsNext), range);
}

TEST_F(ColumnEditorsTest, DialogsStandAtTheHeaderInsideTheMainWindow)
{
    QWidget main;
    main.setGeometry(0, 0, 640, 480);
    dialogWindow = &main;
    // Gives each cell a place that can be worked out from its numbers: column c starts at c * 20
    // and row r at r * 10.
    cellRect = [](int c, int r) { return QRect(c * 20, r * 10, 120, 18); };

    QRect placed;
    QWidget *parent = nullptr;
    // Opens the column's dialog with its header at the given point, notes its place and parent
    // while it is open, and cancels it.
    const auto at = [&](int c, QPoint header) {
        DialogScript script({[&](QDialog *dlg) {
            placed = dlg->frameGeometry();
            parent = dlg->parentWidget();
            click(dlg, u"btCancel"_s);
        }});
        TNavigation navigation = 0;
        col(c).Edit(header, navigation);
    };
    at(percent, QPoint(100, 50));
    // A dialog stands 4 pixels right of and below the header's top left corner, so (100, 50)
    // becomes (104, 54).
    EXPECT_EQ(placed.topLeft(), QPoint(104, 54));
    EXPECT_EQ(parent, &main);
    at(percent, QPoint(600, 50));              // moved left, 4 pixels inside the right edge
    const QRect bounds = main.frameGeometry(); // the window's outer edges
    EXPECT_EQ(placed.x() + placed.width(), bounds.x() + bounds.width() - 4);
    EXPECT_EQ(placed.y(), 54);
    at(1, QPoint(100, 400)); // the group dialog moves up as well
    // The group dialog is opened at y 400 in a window 480 high and must end 4 pixels above the
    // window's lower edge. The percent dialog opened at the same point stays at 400 + 4.
    EXPECT_EQ(placed.y() + placed.height(), bounds.y() + bounds.height() - 4);
    at(percent, QPoint(100, 400)); // the others do not
    EXPECT_EQ(placed.y(), 404);

    // Adds a manual line for the cell editor to work on. It is appended, so its index is the row
    // count less one.
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"M"_s, u"Manuell"_s, false,
                ptManual, pcaRight, 0);
    const int r = grid.RowCount() - 1;
    DialogScript script({[&](QDialog *dlg) {
        placed = dlg->frameGeometry();
        click(dlg, u"btCancel"_s);
    }});
    EXPECT_FALSE(col(range).EditValue(
        THalvoniGridChange(*col(range).Grid(), u"Wert bearbeiten").Write(), range, r));
    // Unlike the column dialogs, the cell editor starts exactly at the cell's corner, without the
    // 4 pixels.
    EXPECT_EQ(placed.topLeft(), QPoint(range * 20, r * 10));
}

TEST(ColumnDialogPlacementTest, StaysInsideTheMainWindow)
{
    // With a window of 1000 by 700 and a dialog of 300 by 200, the furthest left edge is 1000 -
    // 300 - 4 = 696 and the lowest top edge 700 - 200 - 4 = 496. Without moveUp the top edge stays
    // at 604 although the dialog then reaches down to 804.
    const QRect main(0, 0, 1000, 700);
    const QSize dlg(300, 200);
    struct Case
    {
        QRect header;
        bool moveUp;
        QPoint expected;
    } cases[] = {
        {QRect(100, 50, 80, 20), false, QPoint(104, 54)},
        {QRect(900, 50, 80, 20), false, QPoint(696, 54)},   // right edge 4 inside
        {QRect(100, 600, 80, 20), false, QPoint(104, 604)}, // only some move up
        {QRect(100, 600, 80, 20), true, QPoint(104, 496)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnDialogPosition(c.header, dlg, main, c.moveUp), c.expected)
            << c.header.x() << "," << c.header.y();
}

// ---- condition rows ------------------------------------------------------------------------

TEST(TidyConditionRowsTest, DropsEmptyRowsAndMovesAValueForward)
{
    // A row holds field, operation, first value and second value. The first row has only a second
    // value, so its trimmed form "4711" becomes the first value, while the second keeps its
    // blanks. For "von-bis" an empty start has a meaning, so nothing is moved there.
    std::vector<TConditionRow> rows = {
        {u"KOSTENSTELLE"_s, u"gleich"_s, u""_s, u" 4711 "_s},
        {u"FIRMENNUMMER"_s, u"von-bis"_s, u""_s, u""_s},     // both empty
        {u"FIRMENNUMMER"_s, u"  "_s, u"1"_s, u"2"_s},        // no operation
        {u"LOHNARTENNUMMER"_s, u"von-bis"_s, u""_s, u"9"_s}, // a range keeps its empty start
        {u"KOSTENART_NR"_s, u"größer"_s, u"5"_s, u"7"_s},
        {u"FIRMENNUMMER"_s, u"von-bis"_s, u" "_s, u" "_s}, // last row, blank values
    };
    TidyConditionRows(rows);
    const std::vector<TConditionRow> expected = {
        {u"KOSTENSTELLE"_s, u"gleich"_s, u"4711"_s, u" 4711 "_s},
        {u"LOHNARTENNUMMER"_s, u"von-bis"_s, u""_s, u"9"_s},
        {u"KOSTENART_NR"_s, u"größer"_s, u"5"_s, u"7"_s},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(ColumnEditorsTest, RangeFilterRowsAreTidiedAndStored)
{
    // first row: condition editor cancelled (dropped); second: "gleich" with only value 2
    conditionAnswers = {answer(-1, {}, {}), answer(1, u""_s, u"4711"_s)};
    // Three calls of the condition editor are expected. The first is cancelled, the second answers
    // with a second value only, and the third, for the duplicated row, finds the queue empty and
    // is cancelled too.
    const bool confirmed = edit(range, [&](QDialog *dlg) {
        click(dlg, u"btAddRow"_s);
        click(dlg, u"btAddRow"_s);
        QTableWidget *t = table(dlg, u"sgFilter"_s);
        EXPECT_EQ(rowTexts(t, 0), (QStringList{u"FIRMENNUMMER"_s, u"von-bis"_s, {}, {}}));
        // Changes the field directly in the table. The duplicate takes it over, so the third call
        // of the condition editor is for KOSTENSTELLE.
        t->item(1, 0)->setText(u"KOSTENSTELLE"_s);
        // a third row, duplicated from the second and cancelled in the editor: kept as is
        t->setCurrentCell(1, 0);
        click(dlg, u"btDuplicateRow"_s);
        EXPECT_EQ(t->rowCount(), 3);
        EXPECT_EQ(t->currentRow(), 2);
        click(dlg, u"btOK"_s);
    });
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(conditionCaptions,
              (QStringList{u"FIRMENNUMMER"_s, u"FIRMENNUMMER"_s, u"KOSTENSTELLE"_s}));
    const TFilterDefList &filters = static_cast<TPersColObjRange &>(col(range)).ValueFilters();
    // Row 1 had no values and is dropped. Rows 2 and 3 both remain, since equal conditions are not
    // merged, and in each the single value has moved from the second place to the first.
    ASSERT_EQ(filters.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(filters.Items(i)->DataField, u"KOSTENSTELLE"_s);
        EXPECT_EQ(filters.Items(i)->Operation, 1);
        EXPECT_EQ(filters.Items(i)->FromValue, u"4711"_s);
    }
    EXPECT_FALSE(col(range).Executed());
}

TEST_F(ColumnEditorsTest, ACancelledLastFilterRowIsDroppedOnOK)
{
    auto &r = static_cast<TPersColObjRange &>(col(range));
    auto kept = std::make_unique<TFilterDefListItem>();
    kept->DataField = u"FIRMENNUMMER"_s;
    kept->Operation = 0;
    kept->FromValue = u"1"_s;
    kept->ToValue = u"9"_s;
    // The list takes over the item, so kept must not be used after this line. In the dialog it is
    // the first row, and the cancelled new one stands behind it.
    r.ValueFilters().AddSorted(std::move(kept));
    conditionAnswers = {answer(-1, {}, {})};
    ASSERT_TRUE(edit(range, [&](QDialog *dlg) {
        click(dlg, u"btAddRow"_s);
        EXPECT_EQ(table(dlg, u"sgFilter"_s)->rowCount(), 2);
        click(dlg, u"btOK"_s);
    }));
    ASSERT_EQ(r.ValueFilters().Count(), 1);
    EXPECT_EQ(r.ValueFilters().Items(0)->ToValue, u"9"_s);
}

TEST_F(ColumnEditorsTest, AnOperationTypedByHandIsRefused)
{
    // Column 1 is the group column. Both dialogs hold a table of conditions, but under different
    // names, so the table is looked up by its type.
    for (const int c : {range, 1}) {
        SCOPED_TRACE(c);
        Responder().Reset();
        const QVariantMap before = storedProperties(col(c));
        bool stayedOpen = false;
        const bool confirmed = edit(c, [&](QDialog *dlg) {
            QTableWidget *t = dlg->findChild<QTableWidget *>();
            ASSERT_NE(t, nullptr);
            click(dlg, u"btAddRow"_s);
            t->item(t->rowCount() - 1, 1)->setText(u"ungefähr"_s);
            // The value is needed: a row with both values empty would be dropped on OK, and the
            // wrong operation in it would not be refused.
            t->item(t->rowCount() - 1, 2)->setText(u"5"_s);
            click(dlg, u"btOK"_s);
            stayedOpen = dlg->isVisible();
            click(dlg, u"btCancel"_s);
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(confirmed);
        ASSERT_EQ(Responder().messages.size(), 1);
        EXPECT_TRUE(Responder().messages.first().text.contains(u"ungefähr"_s));
        EXPECT_EQ(storedProperties(col(c)), before);
    }
}

// ---- periods -------------------------------------------------------------------------------

TEST_F(ColumnEditorsTest, APeriodRangeBackwardsIsRefused)
{
    bool stayedOpen = false;
    ASSERT_TRUE(edit(range, [&](QDialog *dlg) {
        // Six digits are read as month and year, so 052024 becomes 05.2024 and is stored as
        // 202405. An end of 04.2024 lies before it and is refused; 01.2025 is later, although its
        // month is the smaller number.
        typeInto(dlg, u"edFrom"_s, u"052024"_s);
        EXPECT_EQ(child<QLineEdit>(dlg, u"edFrom"_s)->text(), u"05.2024"_s) << "point put in";
        typeInto(dlg, u"edTo"_s, u"04.2024"_s);
        click(dlg, u"btOK"_s);
        stayedOpen = dlg->isVisible();
        typeInto(dlg, u"edTo"_s, u"012025"_s);
        click(dlg, u"btOK"_s);
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Die angegebene Von-Periode ist größer als die Bis-Periode!"_s});
    EXPECT_GE(Responder().beeps, 1);
    const auto &r = static_cast<TPersColObjRange &>(col(range));
    EXPECT_EQ(r.PeriodFrom(), 202405);
    EXPECT_EQ(r.PeriodTo(), 202501);
}

TEST_F(ColumnEditorsTest, AWrongPeriodKeepsTheFocusWhenLeft)
{
    ASSERT_FALSE(edit(plan, [&](QDialog *dlg) {
        auto *from = child<QLineEdit>(dlg, u"edFrom"_s);
        typeInto(from, u"13.2024"_s);
        leave(dlg, u"edFrom"_s);
        EXPECT_EQ(Responder().beeps, 1);
        // The whole text is selected after the beep, so that the next typing replaces it.
        EXPECT_EQ(from->selectedText(), u"13.2024"_s);
        typeInto(from, u"072024"_s);
        leave(dlg, u"edFrom"_s);
        EXPECT_EQ(from->text(), u"07.2024"_s);
        // Still one beep in all: the corrected period was accepted without another.
        EXPECT_EQ(Responder().beeps, 1);
        click(dlg, u"btCancel"_s);
    }));
}

// OK with month 13 in a period field stays open and says which field and why.
TEST_F(ColumnEditorsTest, OkWithAWrongPeriodSaysWhichFieldAndWhy)
{
    const auto &r = static_cast<TPersColObjRange &>(col(range));
    const int before = r.PeriodTo();
    bool stayedOpen = false;
    ASSERT_FALSE(edit(range, [&](QDialog *dlg) {
        // Sets the text without leaving the field, so it is OK that has to find the wrong month,
        // not the check made on leaving.
        child<QLineEdit>(dlg, u"edTo"_s)->setText(u"13.2024"_s);
        click(dlg, u"btOK"_s);
        stayedOpen = dlg->isVisible();
        click(dlg, u"btCancel"_s);
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_GE(Responder().beeps, 1);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Das Feld \"Zeitbereich bis\" enthält keine gültige Periode: "
                          u"\"13.2024\".\r\nBitte geben Sie den Monat (01 bis 12) und das Jahr "
                          u"ein, z. B. 05.2024."_s});
    EXPECT_EQ(r.PeriodTo(), before);
}

TEST_F(ColumnEditorsTest, ReportMonthOffsetsDriveThePeriodFields)
{
    auto &p = static_cast<TPersColObjPlan &>(col(plan));
    // Fixed periods to start from. The beginning is then tied to the report month, while the end
    // stays fixed and must keep its value.
    p.SetPeriodFrom(202301);
    p.SetPeriodTo(202312);
    ASSERT_TRUE(edit(plan, [&](QDialog *dlg) {
        auto *from = child<QLineEdit>(dlg, u"edFrom"_s);
        auto *offset = child<QComboBox>(dlg, u"cbFromOffset"_s);
        EXPECT_EQ(offset->count(), 97);
        EXPECT_EQ(offset->currentText(), u"  0"_s);
        EXPECT_FALSE(offset->isEnabled());
        child<QCheckBox>(dlg, u"cbFromDynamic"_s)->click();
        EXPECT_FALSE(from->isEnabled());
        EXPECT_TRUE(offset->isEnabled());
        EXPECT_EQ(from->text(), u"03.2024"_s);
        // The entries are padded to three characters, hence the blank before -4. Four months back
        // from 03.2024 crosses the year and gives 11.2023.
        choose(offset, offset->findText(u" -4"_s));
        EXPECT_EQ(from->text(), u"11.2023"_s);
        child<QCheckBox>(dlg, u"cbFromDynamic"_s)->click();
        EXPECT_EQ(from->text(), u"01.2023"_s) << "the stored period again";
        child<QCheckBox>(dlg, u"cbFromDynamic"_s)->click();
        click(dlg, u"btOK"_s);
    }));
    EXPECT_TRUE(p.PeriodFromDynamic());
    EXPECT_EQ(p.PeriodFromMonthOffset(), -4);
    // OK stores the calculated month beside the offset, so the fixed 202301 is replaced.
    EXPECT_EQ(p.PeriodFrom(), 202311);
    EXPECT_FALSE(p.PeriodToDynamic());
    EXPECT_EQ(p.PeriodTo(), 202312);
}

// ---- group ---------------------------------------------------------------------------------

TEST_F(ColumnEditorsTest, ChoosingAFieldRenamesTheGroupUnlessItIsTheTitle)
{
    // A title that has nothing to do with the field. Choosing KOSTENSTELLE therefore replaces both
    // title and name.
    col(1).SetCaption(u"Umsatz"_s);
    ASSERT_TRUE(edit(1, [&](QDialog *dlg) {
        auto *field = child<QComboBox>(dlg, u"cbDataField"_s);
        EXPECT_EQ(field->count(), 62);
        EXPECT_FALSE(child<QWidget>(dlg, u"cbMengenBez"_s)->isEnabled());
        choose(field, field->findText(u"KOSTENSTELLE"_s));
        EXPECT_EQ(child<QLineEdit>(dlg, u"edTitle"_s)->text(), u"Kostenstelle"_s);
        EXPECT_EQ(child<QLineEdit>(dlg, u"edName"_s)->text(), u"KOSTENSTELLE"_s);
        // Differs from the next field's name only in upper and lower case. That counts as the same
        // title, so choosing LOHNARTENNUMMER leaves the title and also the name "Lohnart" alone.
        typeInto(dlg, u"edTitle"_s, u"lohnartennummer"_s);
        typeInto(dlg, u"edName"_s, u"Lohnart"_s);
        choose(field, field->findText(u"LOHNARTENNUMMER"_s));
        EXPECT_EQ(child<QLineEdit>(dlg, u"edTitle"_s)->text(), u"lohnartennummer"_s);
        EXPECT_EQ(child<QLineEdit>(dlg, u"edName"_s)->text(), u"Lohnart"_s);
        EXPECT_TRUE(child<QWidget>(dlg, u"cbMengenBez"_s)->isEnabled());
        child<QCheckBox>(dlg, u"cbMengenBez"_s)->click();
        click(dlg, u"btOK"_s);
    }));
    const auto &g = static_cast<TPersColObjGroup &>(col(1));
    EXPECT_EQ(g.DataFieldName(), u"LOHNARTENNUMMER"_s);
    EXPECT_EQ(g.ColumnName(), u"Lohnart"_s);
    EXPECT_TRUE(g.ShowLoaMengenBez());
}

TEST_F(ColumnEditorsTest, GrandTotalOnlyInTheFirstColumnAndWithoutSubGroups)
{
    // The box is disabled for the second group, as only the first column may hold the grand total.
    ASSERT_FALSE(edit(group2, [&](QDialog *dlg) {
        auto *total = child<QCheckBox>(dlg, u"cbGesamtsumme"_s);
        EXPECT_FALSE(total->isEnabled());
        EXPECT_FALSE(total->isChecked());
        click(dlg, u"btCancel"_s);
    }));
    auto &g = static_cast<TPersColObjGroup &>(col(1));
    // Gives the group a sub group, so that the end of the test can show that a grand total removes
    // it on OK.
    auto sub = std::make_unique<TFilterDefListItem>();
    sub->DataField = u"Klein"_s;
    sub->Operation = 0;
    sub->FromValue = u"1"_s;
    sub->ToValue = u"5"_s;
    g.SubGroups().Add(std::move(sub));
    ASSERT_TRUE(edit(1, [&](QDialog *dlg) {
        auto *total = child<QCheckBox>(dlg, u"cbGesamtsumme"_s);
        auto *field = child<QComboBox>(dlg, u"cbDataField"_s);
        auto *tabs = child<QTabWidget>(dlg, u"Tabs"_s);
        EXPECT_TRUE(total->isEnabled());
        // Switched on, off and on again. While on, the field is locked to GESAMTSUMME and the tab
        // with index 2 is hidden; switching off brings back the tab and the first entry of the
        // field list.
        total->click();
        EXPECT_TRUE(field->isEditable());
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->currentText(), u"GESAMTSUMME"_s);
        EXPECT_FALSE(tabs->isTabVisible(2));
        total->click();
        EXPECT_FALSE(field->isEditable());
        EXPECT_EQ(field->currentIndex(), 0);
        EXPECT_TRUE(tabs->isTabVisible(2));
        total->click();
        typeInto(dlg, u"edName"_s, u"Gesamt"_s);
        click(dlg, u"btOK"_s);
    }));
    EXPECT_TRUE(g.Gesamtsumme());
    EXPECT_EQ(g.DataFieldName(), u"GESAMTSUMME"_s);
    EXPECT_EQ(g.SubGroups().Count(), 0);
}

TEST_F(ColumnEditorsTest, SubGroupRowsAreAddedEditedAndStoredInOrder)
{
    // Only the first row gets a condition. The second is cancelled and keeps "von-bis" without
    // values, which is why OK drops it.
    conditionAnswers = {answer(2, u"100"_s, u""_s), answer(-1, {}, {})};
    ASSERT_TRUE(edit(1, [&](QDialog *dlg) {
        click(dlg, u"btAddRow"_s);
        click(dlg, u"btAddRow"_s); // cancelled: dropped
        QTableWidget *t = table(dlg, u"sgSubGroups"_s);
        EXPECT_EQ(rowTexts(t, 0), (QStringList{u"Untergruppe 1"_s, u"größer"_s, u"100"_s, u""_s}));
        EXPECT_EQ(rowTexts(t, 1), (QStringList{u"Untergruppe 2"_s, u"von-bis"_s, {}, {}}));
        // Return on a row opens the condition editor again (nothing scripted: cancelled)
        t->setFocus();
        t->setCurrentCell(0, 0);
        QTest::keyClick(t, Qt::Key_Return);
        EXPECT_EQ(conditionCaptions.size(), 3);
        typeInto(dlg, u"edOthersCaption"_s, u"Rest"_s);
        click(dlg, u"btOK"_s);
    }));
    // The condition editor is given the group's data field. The row's own name, such as
    // "Untergruppe 1", is what ends up in DataField of the stored item.
    EXPECT_EQ(conditionCaptions,
              (QStringList{u"FIRMENNUMMER"_s, u"FIRMENNUMMER"_s, u"FIRMENNUMMER"_s}));
    const auto &g = static_cast<TPersColObjGroup &>(col(1));
    ASSERT_EQ(g.SubGroups().Count(), 1);
    EXPECT_EQ(g.SubGroups().Items(0)->DataField, u"Untergruppe 1"_s);
    EXPECT_EQ(g.SubGroups().Items(0)->Operation, 2);
    EXPECT_EQ(g.SubGroups().OthersCaption, u"Rest"_s);
}

TEST_F(ColumnEditorsTest, AValueGroupWithoutSubGroupsIsRefused)
{
    auto &g = static_cast<TPersColObjGroup &>(col(group2));
    // Set on the column directly and without sub groups, the state that OK has to refuse.
    g.SetIsValueGroup(true);
    bool stayedOpen = false;
    ASSERT_FALSE(edit(group2, [&](QDialog *dlg) {
        EXPECT_EQ(child<QComboBox>(dlg, u"cbDataField"_s)->currentText(), u"WERTEGRUPPE"_s);
        click(dlg, u"btOK"_s);
        stayedOpen = dlg->isVisible();
        click(dlg, u"btCancel"_s);
    }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(
        Responder().Texts(),
        QStringList{
            u"Sie haben das Feld \"Wertegruppe\" aktiviert, aber keine Untergruppen definiert!"_s});
}

TEST_F(ColumnEditorsTest, SwitchingOnAPageBreakTellsWhenItComes)
{
    const QString notice = u"Sie haben für diese Gruppe einen Seitenvorschub aktiviert.\r\n"
                           u"Bitte beachten Sie, daß dieser erst nach der Aktualisierung \r\n"
                           u"der Daten erzeugt wird."_s;
    auto &g = static_cast<TPersColObjGroup &>(col(1));
    ASSERT_FALSE(g.FormFeedPrev() || g.FormFeedAfter());
    // The steps build on each other: each OK stores the setting that the next dialog starts from.
    // The notice comes only when a page break is switched on from none, so moving it from before
    // the group to after it says nothing.
    const struct
    {
        const char *button;
        bool told;
    } steps[] = {
        {"rbFFPrev", true},   // switched on
        {"rbFFAfter", false}, // on already, only moved
        {"rbFFNone", false},  // switched off
        {"rbFFAfter", true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.button);
        Responder().Reset();
        ASSERT_TRUE(edit(1, [&](QDialog *dlg) {
            child<QRadioButton>(dlg, QString::fromLatin1(step.button))->click();
            click(dlg, u"btOK"_s);
        }));
        EXPECT_EQ(Responder().Texts(), step.told ? QStringList{notice} : QStringList());
    }
    EXPECT_TRUE(g.FormFeedAfter());
}

TEST_F(ColumnEditorsTest, TheLastGroupColumnShowsBothSumLinesFixed)
{
    auto &g = static_cast<TPersColObjGroup &>(col(group2));
    // The stored kind is the footer alone. The dialog must nevertheless show header and footer for
    // the last group column, and must not let it be changed there.
    g.SetSumShowType(MorvekPersonalstamm32TypeDef::sstFooter);
    ASSERT_FALSE(edit(group2, [&](QDialog *dlg) {
        auto *sums = child<QComboBox>(dlg, u"cbSumShowType"_s);
        EXPECT_FALSE(sums->isEnabled());
        EXPECT_EQ(sums->currentText(), u"Gruppenkopf- und fuß"_s);
        click(dlg, u"btCancel"_s);
    }));
    ASSERT_FALSE(edit(1, [&](QDialog *dlg) {
        EXPECT_TRUE(child<QWidget>(dlg, u"cbSumShowType"_s)->isEnabled());
        click(dlg, u"btCancel"_s);
    }));
}

// ---- employee information ------------------------------------------------------------------

TEST_F(ColumnEditorsTest, TheKindOfInformationChoosesTabsAndFields)
{
    SetCurrentDatasourceType(dtTransoft);
    ASSERT_TRUE(edit(info, [&](QDialog *dlg) {
        auto *type = child<QComboBox>(dlg, u"cbDatatype"_s);
        auto *tabs = child<QTabWidget>(dlg, u"Tabs"_s);
        auto *fields = child<QComboBox>(dlg, u"cbField"_s);
        EXPECT_EQ(type->count(), 4) << "no insurance data on this data source";
        EXPECT_EQ(child<QComboBox>(dlg, u"cbColumn"_s)->currentText(), u"Personalnummer"_s);
        EXPECT_EQ(fields->count(), 201);
        EXPECT_GE(fields->findText(u"FREIER_TEXT_1 (Freier Text 1)"_s), 0);
        // The kind's value serves as the index in the list, so the order of the entries has to
        // follow the enumeration.
        choose(type, int(idtWiedervorlage));
        EXPECT_FALSE(tabs->isTabVisible(0));
        EXPECT_TRUE(tabs->isTabVisible(1));
        EXPECT_EQ(child<QComboBox>(dlg, u"cbExcelFormat"_s)->currentText(), u"Text"_s);
        EXPECT_FALSE(child<QWidget>(dlg, u"cbExcelFormat"_s)->isEnabled());
        choose(type, int(idtUeberweisungenVwl));
        EXPECT_TRUE(tabs->isTabVisible(0));
        EXPECT_EQ(tabs->tabText(0), u"Überweisungen/VWL"_s);
        // The list of fields is filled anew for each kind: 201 entries for the first kind, 12 for
        // this one.
        EXPECT_EQ(fields->count(), 12);
        EXPECT_FALSE(child<QWidget>(dlg, u"cbUeberweisungsart"_s)->isHidden());
        EXPECT_FALSE(child<QWidget>(dlg, u"cbCurrent"_s)->isEnabled());
        EXPECT_TRUE(child<QCheckBox>(dlg, u"cbCurrent"_s)->isChecked());
        choose(child<QComboBox>(dlg, u"cbAlignment"_s), 1);
        click(dlg, u"btOK"_s);
    }));
    const auto &i = static_cast<TPersColObjPersonInfo &>(col(info));
    EXPECT_EQ(i.Datatype(), idtUeberweisungenVwl);
    EXPECT_EQ(i.Alignment(), taCenter);
    EXPECT_EQ(i.Column(), u"Personalnummer"_s);
}

TEST_F(ColumnEditorsTest, InsuranceDataOnServerSourcesWithTheirMonth)
{
    // With this data source the list has a fifth kind, the insurance data. TearDown resets the
    // choice.
    SetCurrentDatasourceType(dtMySQL);
    ASSERT_TRUE(edit(info, [&](QDialog *dlg) {
        auto *type = child<QComboBox>(dlg, u"cbDatatype"_s);
        ASSERT_EQ(type->count(), 5);
        choose(type, int(idtStammBG));
        EXPECT_EQ(child<QComboBox>(dlg, u"cbField"_s)->count(), 16);
        auto *current = child<QCheckBox>(dlg, u"cbCurrent"_s);
        auto *month = child<QLineEdit>(dlg, u"edMonth"_s);
        EXPECT_TRUE(current->isEnabled());
        EXPECT_FALSE(month->isEnabled());
        // The month can be entered only while the box for the current data is off; 022024 is then
        // stored as 202402.
        current->click();
        EXPECT_TRUE(month->isEnabled());
        typeInto(month, u"022024"_s);
        click(dlg, u"btOK"_s);
    }));
    const auto &i = static_cast<TPersColObjPersonInfo &>(col(info));
    EXPECT_EQ(i.Datatype(), idtStammBG);
    EXPECT_FALSE(i.PeriodStammUseCurrent());
    EXPECT_EQ(i.PeriodStamm(), 202402);
}

TEST_F(ColumnEditorsTest, AFieldGoesIntoTheTemplateAtTheCaret)
{
    ASSERT_TRUE(edit(info, [&](QDialog *dlg) {
        auto *memo = child<QPlainTextEdit>(dlg, u"meFieldText"_s);
        memo->setPlainText(u"Name: , fertig"_s);
        QTextCursor cursor = memo->textCursor();
        // Position 6 lies behind "Name: " and before the comma. The inserted text has 22
        // characters, so the caret ends at 28, right behind it.
        cursor.setPosition(6);
        memo->setTextCursor(cursor);
        auto *fields = child<QComboBox>(dlg, u"cbField"_s);
        fields->setCurrentIndex(fields->findText(u"FAMILIENNAME"_s));
        auto *andruck = child<QComboBox>(dlg, u"cbFieldAndruck"_s);
        andruck->setCurrentIndex(1);
        click(dlg, u"btAddField"_s);
        EXPECT_EQ(memo->textCursor().position(), 6 + int(u"{FAMILIENNAME_NurWert}"_s.size()));
        // The choice of what to print goes back to the first entry after each insertion, so it
        // holds for one field only.
        EXPECT_EQ(andruck->currentIndex(), 0);
        click(dlg, u"btOK"_s);
    }));
    EXPECT_EQ(static_cast<TPersColObjPersonInfo &>(col(info)).FieldText(),
              u"Name: {FAMILIENNAME_NurWert}, fertig"_s);
}

TEST_F(ColumnEditorsTest, F7PicksAReminderReason)
{
    using namespace MorvekPersonalstamm32TypeDef;
    auto texts = std::make_unique<TPersonalTexteList>();
    const auto addText = [&](int kind, int number, const QString &text) {
        auto item = std::make_unique<TPersonalTexteListItem>();
        item->FIRMENNUMMER = 1;
        item->TEXTART = kind;
        item->STANDARDTEXT_NR = number;
        item->STANDARDTEXT = text;
        texts->Add(std::move(item));
    };
    addText(ptkWiedervorlageGrund, 12, u"Probezeit"_s);
    // A text of another kind, placed between the two reasons; the picker must leave it out.
    addText(ptkTextAbteilung, 99, u"Abteilung"_s);
    addText(ptkWiedervorlageGrund, 34, u"Geburtstag"_s);
    // Hands the texts over to the global master data, where the dialog finds them. TearDown frees
    // them.
    MasterDataLists().PersonalTexteList = std::move(texts);
    static_cast<TPersColObjPersonInfo &>(col(info)).SetDatatype(idtWiedervorlage);

    QStringList listed;
    QString caption;
    const auto pick = [&](QDialog *picker) {
        caption = picker->windowTitle();
        auto *list = child<QTreeWidget>(picker, u"lvList"_s);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed << list->topLevelItem(i)->text(1);
        // The second entry shown is number 34. The picker is confirmed with it, and the number
        // goes into the field F7 was pressed in.
        list->setCurrentItem(list->topLevelItem(1));
        click(picker, u"btOK"_s);
    };
    DialogScript script({[&](QDialog *dlg) {
        ASSERT_EQ(dlg->objectName(), u"fEditPersColObjPersonInfo"_s);
        auto *von = child<QLineEdit>(dlg, u"edGrundVon"_s);
        von->setFocus();
        DialogScript picker({pick}); // the picker runs inside this step
        // The picker opens and closes within this call, so its script has to exist beforehand and
        // the field already holds the number on the next line.
        QTest::keyClick(von, Qt::Key_F7);
        EXPECT_EQ(von->text(), u"34"_s);
        click(dlg, u"btOK"_s);
    }});
    QPoint at(10, 10);
    TNavigation navigation = 0;
    ASSERT_TRUE(col(info).Edit(at, navigation));
    EXPECT_EQ(caption, u"Matchcode-Anzeige für  WVL-Titel"_s);
    EXPECT_EQ(listed, (QStringList{u"12"_s, u"34"_s}));
    EXPECT_EQ(static_cast<TPersColObjPersonInfo &>(col(info)).GrundVon(), 34);
}

TEST(LookupListSimpleTest, ConfirmingWithoutASelectionAsks)
{
    for (const int answer : {int(mrOk), int(mrCancel)}) {
        Responder().Reset();
        // The answer the responder gives to the question about the missing selection, queued
        // before the picker opens.
        Responder().answers = {answer};
        TfLookupListSimple picker(u"WVL-Titel"_s, {{u"1"_s, u"7"_s, u"Sieben"_s}}, nullptr);
        const ModalRun run =
            runModal(picker, [&](TfLookupListSimple &dlg) { click(&dlg, u"btOK"_s); });
        EXPECT_EQ(Responder().Texts(), QStringList{u"Bitte wählen Sie einen Eintrag aus!"_s});
        // OK returns to the list (left open, then cancelled by the driver), Cancel closes it
        EXPECT_EQ(run.openAfterSteps, answer == mrOk);
        EXPECT_EQ(run.result, int(QDialog::Rejected));
    }
}

// ---- formula and difference ----------------------------------------------------------------

TEST_F(ColumnEditorsTest, FormulaNamesAreInsertedAndBracketsClosed)
{
    ASSERT_TRUE(edit(formula, [&](QDialog *dlg) {
        auto *names = child<QComboBox>(dlg, u"cbColumnNames"_s);
        const QStringList offered = entries(names);
        EXPECT_TRUE(offered.contains(u"Ist"_s));
        EXPECT_TRUE(offered.contains(u"Plan"_s));
        EXPECT_FALSE(offered.contains(col(calc).ColumnName())) << "no difference columns";
        EXPECT_FALSE(offered.contains(col(formula).ColumnName())) << "not itself";
        QStringList sorted = offered;
        sorted.sort();
        EXPECT_EQ(offered, sorted);
        auto *memo = child<QPlainTextEdit>(dlg, u"meFormula"_s);
        memo->clear();
        memo->setFocus();
        // Typing an opening bracket adds the closing one and leaves the caret between them, at
        // position 1.
        QTest::keyClicks(memo, u"("_s);
        EXPECT_EQ(memo->toPlainText(), u"()"_s);
        EXPECT_EQ(memo->textCursor().position(), 1);
        names->setCurrentIndex(names->findText(u"Ist"_s));
        click(dlg, u"btInsert"_s);
        // The inserted name stays selected, with a blank on either side. The caret is therefore
        // set anew below, as typing would otherwise replace it.
        EXPECT_EQ(memo->textCursor().selectedText(), u" {Ist} "_s);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(1);
        memo->setTextCursor(cursor);
        QTest::keyClicks(memo, u"\""_s); // before a blank: closed
        EXPECT_EQ(memo->toPlainText(), u"(\"\" {Ist} )"_s);
        // The text is now ("" {Ist} ), with the bracket at 0, the quotes at 1 and 2, the blank at
        // 3 and the brace at 4.
        cursor.setPosition(4); // before "{": not closed
        memo->setTextCursor(cursor);
        QTest::keyClicks(memo, u"'"_s);
        EXPECT_EQ(memo->toPlainText(), u"(\"\" '{Ist} )"_s);
        click(dlg, u"btOK"_s);
    }));
    EXPECT_EQ(static_cast<TPersColObjFormula &>(col(formula)).Expression(), u"(\"\" '{Ist} )"_s);
}

TEST_F(ColumnEditorsTest, DifferenceOperandsAndOperator)
{
    ASSERT_TRUE(edit(calc, [&](QDialog *dlg) {
        auto *one = child<QComboBox>(dlg, u"cbColumn1"_s);
        // columns with sums only: no percent, difference or formula columns
        EXPECT_EQ(entries(one), (QStringList{u"Ist"_s, u"Plan"_s}));
        EXPECT_EQ(one->currentText(), u"nicht zugewiesen"_s);
        // The list holds "Ist" and "Plan", so index 1 is "Plan". The operands are chosen against
        // their order in the list, to show that they are not swapped or sorted.
        one->setCurrentIndex(1);
        child<QComboBox>(dlg, u"cbColumn2"_s)->setCurrentIndex(0);
        child<QComboBox>(dlg, u"cbOperator"_s)->setCurrentIndex(3);
        click(dlg, u"btOK"_s);
    }));
    const auto &c = static_cast<TPersColObjCalc &>(col(calc));
    EXPECT_EQ(c.Column1(), u"Plan"_s);
    EXPECT_EQ(c.Column2(), u"Ist"_s);
    EXPECT_EQ(c.OP(), 3);
    // The operand is stored by its name; the column number is worked out from it and has to lead
    // to the plan column.
    EXPECT_EQ(c.ColumnIndex1(), plan);
}

// ---- cell editor ---------------------------------------------------------------------------

TEST_F(ColumnEditorsTest, TheCellEditorEditsAManualLine)
{
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"M"_s, u"Manuell"_s, false,
                ptManual, pcaRight, 0);
    const int r = grid.RowCount() - 1;
    DialogScript script({[&](QDialog *dlg) {
        EXPECT_EQ(dlg->objectName(), u"fEditPersGridCell"_s);
        // A decimal comma is typed and Page Down confirms. The cell then shows the number with a
        // thousands point and two decimals: 1234,5 becomes 1.234,50.
        typeInto(dlg, u"Memo1"_s, u"1234,5"_s);
        QTest::keyClick(child<QWidget>(dlg, u"Memo1"_s), Qt::Key_PageDown);
    }});
    ASSERT_TRUE(col(range).EditValue(
        THalvoniGridChange(*col(range).Grid(), u"Wert bearbeiten").Write(), range, r));
    EXPECT_EQ(grid.Cells(range, r), u"1.234,50"_s);

    DialogScript cancelled({[&](QDialog *dlg) {
        typeInto(dlg, u"Memo1"_s, u"99"_s);
        click(dlg, u"btCancel"_s);
    }});
    EXPECT_FALSE(col(range).EditValue(
        THalvoniGridChange(*col(range).Grid(), u"Wert bearbeiten").Write(), range, r));
    EXPECT_EQ(grid.Cells(range, r), u"1.234,50"_s);
}

TEST(EditPersGridCellTest, PlacedOverTheCellWithItsButtonsRight)
{
    TfEditPersGridCell cell(nullptr);
    cell.PlaceAt(QPoint(100, 50), 200);
    auto *ok = cell.findChild<QWidget *>(u"btOK"_s);
    auto *cancel = cell.findChild<QWidget *>(u"btCancel"_s);
    EXPECT_EQ(cell.pos(), QPoint(100, 50));
    // The text area keeps the full width of the cell, 200, and the window grows to the right by
    // the two buttons and 8 more pixels.
    EXPECT_EQ(cell.width(), 200 + ok->width() + cancel->width() + 8);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. The cancel button ends
    // 4 pixels before the window's edge, and OK touches it on the left.
    EXPECT_EQ(cancel->geometry().right() + 1, cell.width() - 4);
    EXPECT_EQ(ok->geometry().right() + 1, cancel->x());
    cell.PlaceAt(QPoint(900, 50), 200, QRect(0, 0, 1000, 700));
    // At x 900 the editor would reach beyond the bounds of 1000, so it is moved left until it ends
    // 4 pixels inside, at 996.
    EXPECT_EQ(cell.x() + cell.width(), 996);
}

} // namespace
