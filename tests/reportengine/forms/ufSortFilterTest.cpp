// The sort-order and filter dialogs of a detail band: order texts read and written back
// through the dataset's labels, and the OR groups of the dataset filter on their tabs.
#include "reportengine/forms/ufDataSetFilter.h"
#include "reportengine/forms/ufSQLFilter.h"
#include "reportengine/forms/ufSortOrder.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "reportengine/forms/uPropertyEditor.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;
using TestSupport::click;

// A dataset whose fields come with opening, as with a query never opened.
class SortFilterLateFields : public TDataSet
{
public:
    int RecordCount() const override { return 0; }

protected:
    bool InternalOpen() override
    {
        // The fields are set here and not in a constructor, so FieldCount() is 0 until the dataset
        // is opened. Returning false does not mean that opening failed: the test that uses this
        // class finds it Active() afterwards.
        SetFields({TFieldDef{u"Konto"_s, ftInteger, 0}});
        return false;
    }
    void InternalClose() override {}
    bool InternalFirst() override { return false; }
    bool InternalNext() override { return false; }
    void GetFieldData(int, TFieldData &) const override {}
};

// Labels that differ from the field names, as the invoice book's queries give them.
class SortFilterTest : public ::testing::Test
{
protected:
    // Each test gets its own fixture object and so its own dataset. The dialogs take its address,
    // and it outlives them because they are locals of the test body.
    TMemDataSet data;

    void SetUp() override
    {
        // The responder is shared by all tests, so answers or messages left by an earlier one
        // would otherwise show up here.
        TestSupport::Responder().Reset();
        data.SetName(u"qryBuchungen"_s);
        // The labels sort alphabetically in the same order as the fields are added: Belegdatum,
        // Bruttobetrag, Buchungstext. Expected lists read the same either way, which a new field
        // or label could change.
        data.AddField(u"Datum"_s, ftInteger).SetDisplayLabel(u"Belegdatum"_s);
        data.AddField(u"Betrag"_s, ftFloat).SetDisplayLabel(u"Bruttobetrag (EUR)"_s);
        data.AddField(u"Text"_s, ftString, 40).SetDisplayLabel(u"Buchungstext"_s);
        data.AppendRecord({20250101, 12.5, u"eins"_s});
    }

    static QStringList Texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    static void Select(QListWidget *list, const QString &text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        // ASSERT leaves this helper but not the calling test, which goes on after the recorded
        // failure.
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        // Clearing first leaves exactly one entry selected whatever the list's selection mode is.
        // When a text occurs twice, the first match is taken.
        list->clearSelection();
        list->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }

    // "Feld OP Wert" per row of the list now shown.
    static QStringList Rows(TfDataSetFilter &dlg)
    {
        QStringList out;
        auto *lv = child<QTreeWidget>(&dlg, u"lvConditions"_s);
        for (int i = 0; i < lv->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *r = lv->topLevelItem(i);
            // The quotes in the expected rows come from the list's own value column: a text value
            // shows as "eins" in quotes, a value marked numeric as plain 100,5.
            out << r->text(0) + u' ' + r->text(1) + u' ' + r->text(2);
        }
        return out;
    }

    // Types a new condition on the shown tab and stores it.
    static void AddCondition(TfDataSetFilter &dlg, const QString &label, TCompOp op,
                             const QString &value)
    {
        // btnNew has to come first: while a row is selected, btnAdd stores into that row and does
        // not insert a new one.
        click(&dlg, u"btnNew"_s);
        auto *feld = child<QComboBox>(&dlg, u"cbFeld"_s);
        TestSupport::choose(feld, feld->findText(label));
        // Uses the enum value as the row number, so cbOp must list the operators in the order of
        // TCompOp.
        child<QComboBox>(&dlg, u"cbOp"_s)->setCurrentIndex(int(op));
        TestSupport::typeInto(&dlg, u"edWert"_s, value);
        click(&dlg, u"btnAdd"_s);
    }

    static void ShowTab(TfDataSetFilter &dlg, int tab)
    {
        // Emits the signal of a mouse click on the tab, which setCurrentIndex would not send. The
        // index may also lie past the last tab, as one test needs.
        Q_EMIT child<QTabBar>(&dlg, u"tcGroups"_s)->tabBarClicked(tab);
    }

    static void SelectRow(TfDataSetFilter &dlg, int row)
    {
        auto *lv = child<QTreeWidget>(&dlg, u"lvConditions"_s);
        // Keeps topLevelItem() from returning null for a row that is not there.
        ASSERT_LT(row, lv->topLevelItemCount());
        lv->setCurrentItem(lv->topLevelItem(row));
    }
};

TEST_F(SortFilterTest, OrderRoundTripsThroughDifferingLabels)
{
    // An order text is a list of field names, each ended by ";", with "-" as an optional suffix.
    // The list shows the label and keeps the suffix, so "Datum-" becomes "Belegdatum-".
    TfSortOrder dlg(nullptr, &data, u"Datum-;Betrag;"_s);
    auto *dst = child<QListWidget>(&dlg, u"DstList"_s);
    EXPECT_EQ(Texts(dst), (QStringList{u"Belegdatum-"_s, u"Bruttobetrag (EUR)"_s}));
    EXPECT_EQ(Texts(child<QListWidget>(&dlg, u"SrcList"_s)),
              (QStringList{u"Belegdatum"_s, u"Bruttobetrag (EUR)"_s, u"Buchungstext"_s}));
    // accept() turns the labels back into field names and writes SortOrderStr, so the result has
    // to be read after it.
    dlg.accept();
    EXPECT_EQ(dlg.SortOrderStr, u"Datum-;Betrag;"_s);
}

TEST_F(SortFilterTest, OrderEntriesAreReadByTheirFieldNames)
{
    struct Case
    {
        QString order;
        QStringList shown;
        QString written;
    };
    // Unknown fields are dropped together with their suffix, and known ones around them stay. The
    // second case covers loose spelling: blanks are trimmed, "betrag" finds Betrag in any case,
    // the range [1..4] is kept, and the missing last ";" is added on writing.
    const QList<Case> cases = {
        {u"Datum;Unbekannt;Text;"_s, {u"Belegdatum"_s, u"Buchungstext"_s}, u"Datum;Text;"_s},
        {u" Text[1..4] ; betrag-"_s,
         {u"Buchungstext[1..4]"_s, u"Bruttobetrag (EUR)-"_s},
         u"Text[1..4];Betrag-;"_s},
        {u"Unbekannt-;"_s, {}, QString()},
        {QString(), {}, QString()},
    };
    for (const Case &c : cases) {
        TfSortOrder dlg(nullptr, &data, c.order);
        EXPECT_EQ(Texts(child<QListWidget>(&dlg, u"DstList"_s)), c.shown) << c.order.toStdString();
        dlg.accept();
        EXPECT_EQ(dlg.SortOrderStr, c.written) << c.order.toStdString();
    }
}

TEST_F(SortFilterTest, FieldsAreIncludedTwiceAndEditedWithASuffix)
{
    TfSortOrder dlg(nullptr, &data, QString());
    auto *src = child<QListWidget>(&dlg, u"SrcList"_s);
    auto *dst = child<QListWidget>(&dlg, u"DstList"_s);
    auto *edit = child<QLineEdit>(&dlg, u"edFeldname"_s);
    // With nothing selected in DstList there is no entry to remove or edit, so both controls start
    // disabled.
    EXPECT_FALSE(child<QWidget>(&dlg, u"btnExclude"_s)->isEnabled());
    EXPECT_FALSE(edit->isEnabled());

    Select(src, u"Buchungstext"_s);
    click(&dlg, u"btnInclude"_s);
    Select(src, u"Buchungstext"_s);
    click(&dlg, u"btnInclude"_s);
    Select(src, u"Belegdatum"_s);
    click(&dlg, u"btnInclude"_s);
    EXPECT_EQ(Texts(dst), (QStringList{u"Buchungstext"_s, u"Buchungstext"_s, u"Belegdatum"_s}));
    // Including copies the field: SrcList still holds all three, which is what makes including one
    // twice possible.
    EXPECT_EQ(src->count(), 3);

    // A suffix typed into the edit goes to the selected entry.
    Select(dst, u"Belegdatum"_s);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->text(), u"Belegdatum"_s);
    TestSupport::typeInto(edit, u"Belegdatum-"_s);
    // Two clicks take the entry from row 2 to row 0. This works only if the selection moves along
    // with the entry; otherwise the second click would move another one.
    click(&dlg, u"btnUp"_s);
    click(&dlg, u"btnUp"_s);
    EXPECT_EQ(Texts(dst), (QStringList{u"Belegdatum-"_s, u"Buchungstext"_s, u"Buchungstext"_s}));

    // Removes one of the two equal entries by its row. The other must stay, and SrcList must not
    // gain an entry.
    dst->setCurrentRow(1);
    click(&dlg, u"btnExclude"_s);
    EXPECT_EQ(Texts(dst), (QStringList{u"Belegdatum-"_s, u"Buchungstext"_s}));
    EXPECT_EQ(src->count(), 3);
    dlg.accept();
    EXPECT_EQ(dlg.SortOrderStr, u"Datum-;Text;"_s);

    // accept() closes the dialog but the object lives on, so the test can go on using it. The
    // second accept() replaces SortOrderStr.
    click(&dlg, u"btnExcludeAll"_s);
    EXPECT_EQ(dst->count(), 0);
    EXPECT_FALSE(child<QWidget>(&dlg, u"btnUp"_s)->isEnabled());
    click(&dlg, u"btnIncludeAll"_s);
    dlg.accept();
    EXPECT_EQ(dlg.SortOrderStr, u"Datum;Betrag;Text;"_s);
}

TEST_F(SortFilterTest, AClosedDatasetIsOpenedForTheDialogOnly)
{
    SortFilterLateFields closed;
    EXPECT_EQ(closed.FieldCount(), 0);
    {
        // Konto becomes known only when the dialog opens the dataset; without that, the entry
        // would be dropped like any unknown field. The block makes sure the dialog is destroyed
        // before the dataset is checked again.
        TfSortOrder dlg(nullptr, &closed, u"Konto-;"_s);
        EXPECT_TRUE(closed.Active());
        dlg.accept();
        EXPECT_EQ(dlg.SortOrderStr, u"Konto-;"_s);
    }
    // The dialog opened the dataset, so it also has to close it, at the latest in its destructor.
    EXPECT_FALSE(closed.Active());
}

TEST_F(SortFilterTest, SqlFilterGivesTheMemoBack)
{
    TfSQLFilter dlg(nullptr, &data, u"Betrag > 0"_s);
    auto *memo = child<QPlainTextEdit>(&dlg, u"Memo1"_s);
    EXPECT_EQ(memo->toPlainText(), u"Betrag > 0"_s);
    // The line break must come back unchanged: the memo's text is returned as it stands, not
    // joined into one line.
    memo->setPlainText(u"Betrag > 0\nAND Datum = 20250101"_s);
    click(&dlg, u"btnOK"_s);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.SQLFilterStr, u"Betrag > 0\nAND Datum = 20250101"_s);
}

TEST_F(SortFilterTest, NewConditionOnTheNextTabOpensAGroup)
{
    TfDataSetFilter dlg(nullptr, &data, QString());
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"Miete"_s);
    AddCondition(dlg, u"Belegdatum"_s, coGreater, u"20250101"_s);
    // new conditions go to the start of the group
    EXPECT_EQ(Rows(dlg),
              (QStringList{u"Belegdatum > \"20250101\""_s, u"Buchungstext = \"Miete\""_s}));
    // A reference into the dialog's own definition, so the changes made on the next tab show up in
    // def without fetching it again.
    TDataSetFilterDef &def = dlg.DataSetFilterDef();
    ASSERT_EQ(def.Count(), 2);
    // Conjunction ties a condition to the one after it in a single flat list, and OR marks the end
    // of a group. With one group the last condition still holds AND.
    EXPECT_EQ(def[1]->Conjunction, cjAND);

    ShowTab(dlg, 2); // past the tab after the last group: goes back to it
    EXPECT_EQ(dlg.CurrentTab(), 1);
    EXPECT_TRUE(Rows(dlg).isEmpty());
    // The steps of AddCondition are written out here because the numeric box has to be ticked
    // between typing the value and storing it.
    click(&dlg, u"btnNew"_s);
    auto *feld = child<QComboBox>(&dlg, u"cbFeld"_s);
    TestSupport::choose(feld, feld->findText(u"Bruttobetrag (EUR)"_s));
    child<QComboBox>(&dlg, u"cbOp"_s)->setCurrentIndex(coLess);
    TestSupport::typeInto(&dlg, u"edWert"_s, u"100,5"_s);
    auto *numeric = child<QCheckBox>(&dlg, u"cbIsNumeric"_s);
    EXPECT_TRUE(numeric->isEnabled());
    numeric->setChecked(true);
    click(&dlg, u"btnAdd"_s);

    // The flat list is now Datum AND, Text OR, Betrag: two conditions in the first group and one
    // in the second. Adding to a new group therefore also changes the condition before it.
    ASSERT_EQ(def.Count(), 3);
    EXPECT_EQ(def[0]->Conjunction, cjAND);
    EXPECT_EQ(def[1]->Conjunction, cjOR); // last of group 1 now ends it
    // A condition keeps both names: FieldNameDB is the dataset's field name, AliasName the label
    // shown in the list.
    EXPECT_EQ(def[2]->FieldNameDB, u"Betrag"_s);
    EXPECT_EQ(def[2]->AliasName, u"Bruttobetrag (EUR)"_s);
    EXPECT_TRUE(def[2]->IsNumeric);
    EXPECT_EQ(Rows(dlg), (QStringList{u"Bruttobetrag (EUR) < 100,5"_s}));
    EXPECT_EQ(dlg.GroupCount(), 2);

    dlg.accept();
    // Reads the written text into a fresh definition. If the OR at index 1 were lost on the way,
    // the two groups would merge into one when the filter is next opened.
    TDataSetFilterDef back;
    back.SetFilterStr(dlg.FilterStr);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back[1]->Conjunction, cjOR);
    EXPECT_EQ(back[2]->Operation, coLess);
}

TEST_F(SortFilterTest, NewConditionOnTheFirstTabStaysInTheFirstGroup)
{
    TDataSetFilterDef def;
    auto *a = def.Add();
    a->FieldNameDB = a->AliasName = u"Text"_s;
    a->Operation = coEqual;
    a->FieldValue = u"a"_s;
    // OR on the first condition ends its group there, so the two conditions form two groups of one
    // each.
    a->Conjunction = cjOR;
    auto *b = def.Add();
    b->FieldNameDB = b->AliasName = u"Text"_s;
    b->Operation = coEqual;
    b->FieldValue = u"b"_s;
    // The dialog receives the filter as text and builds its own definition, so later edits are
    // looked up in the dialog and not in def.
    TfDataSetFilter dlg(nullptr, &data, def.FilterStr());
    EXPECT_EQ(dlg.GroupCount(), 2);
    AddCondition(dlg, u"Belegdatum"_s, coEqual, u"1"_s);
    TDataSetFilterDef &now = dlg.DataSetFilterDef();
    ASSERT_EQ(now.Count(), 3);
    EXPECT_EQ(now[0]->FieldNameDB, u"Datum"_s);
    // The new condition goes in front of "a" and must be tied to it with AND; an OR here would
    // make it a third group. The list then reads Datum AND, a OR, b.
    EXPECT_EQ(now[0]->Conjunction, cjAND);
    EXPECT_EQ(now[1]->Conjunction, cjOR);
    EXPECT_EQ(dlg.GroupCount(), 2);
    // Three conditions exist, but the list shows the two of the current tab.
    EXPECT_EQ(Rows(dlg).size(), 2);
}

TEST_F(SortFilterTest, DeletingAGroupsOnlyConditionMovesLaterGroupsDown)
{
    TfDataSetFilter dlg(nullptr, &data, QString());
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"eins"_s);
    // With one group present, tab 1 is the empty one behind it, and a condition added there starts
    // the next group. The same step with tab 2 gives three groups of one condition each.
    ShowTab(dlg, 1);
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"zwei"_s);
    ShowTab(dlg, 2);
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"drei"_s);
    EXPECT_EQ(dlg.GroupCount(), 3);

    ShowTab(dlg, 1);
    // Selecting a row loads it into the edit fields and changes btnAdd from "einfügen" to
    // "speichern".
    SelectRow(dlg, 0);
    EXPECT_EQ(child<QPushButton>(&dlg, u"btnAdd"_s)->text(), u"speichern"_s);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edWert"_s)->text(), u"zwei"_s);
    click(&dlg, u"btnDelete"_s);

    // Taking "zwei" out leaves its group empty, so the group goes too. "drei" moves from tab 2 to
    // tab 1, and the current tab, still 1, has to show it.
    EXPECT_EQ(dlg.GroupCount(), 2);
    EXPECT_EQ(Rows(dlg), (QStringList{u"Buchungstext = \"drei\""_s}));
    ShowTab(dlg, 0);
    EXPECT_EQ(Rows(dlg), (QStringList{u"Buchungstext = \"eins\""_s}));
    ShowTab(dlg, 2);
    EXPECT_EQ(dlg.CurrentTab(), 2); // the tab after the last group is open again
    EXPECT_TRUE(Rows(dlg).isEmpty());
}

TEST_F(SortFilterTest, ChangedConditionStaysInPlace)
{
    TfDataSetFilter dlg(nullptr, &data, QString());
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"eins"_s);
    AddCondition(dlg, u"Belegdatum"_s, coEqual, u"2"_s);
    // New conditions go to the front, so "eins", added first, is now in row 1.
    SelectRow(dlg, 1);
    TestSupport::typeInto(&dlg, u"edWert"_s, u"neu"_s);
    EXPECT_FALSE(child<QCheckBox>(&dlg, u"cbIsNumeric"_s)->isEnabled());
    click(&dlg, u"btnAdd"_s);
    // Storing a changed condition keeps its row, unlike a new one, which would go to row 0.
    EXPECT_EQ(Rows(dlg), (QStringList{u"Belegdatum = \"2\""_s, u"Buchungstext = \"neu\""_s}));
    // no row selected: the button waits for a field
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btnAdd"_s)->isEnabled());
    EXPECT_EQ(child<QPushButton>(&dlg, u"btnAdd"_s)->text(), u"einfügen"_s);
}

TEST_F(SortFilterTest, DeleteAllAsksFirst)
{
    TfDataSetFilter dlg(nullptr, &data, QString());
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"eins"_s);
    ShowTab(dlg, 1);
    AddCondition(dlg, u"Buchungstext"_s, coEqual, u"zwei"_s);
    // The answers are used up in order, one per question: the first click is refused and leaves
    // both conditions, the second deletes them.
    TestSupport::Responder().answers = {mrNo, mrYes};
    click(&dlg, u"btnDeleteAll"_s);
    EXPECT_EQ(dlg.DataSetFilterDef().Count(), 2);
    click(&dlg, u"btnDeleteAll"_s);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList(2, u"Sollen alle Filterbedingungen gelöscht werden?"_s));
    EXPECT_EQ(dlg.DataSetFilterDef().Count(), 0);
    // Tab 1 was current before; with all groups gone the dialog has to return to the first tab.
    EXPECT_EQ(dlg.CurrentTab(), 0);
    EXPECT_TRUE(Rows(dlg).isEmpty());
}

TEST_F(SortFilterTest, TheInspectorOpensTheDialogs)
{
    // The table of editors is global. Emptying it first proves that the install call fills it, and
    // emptying it again at the end keeps the dialogs from reaching later tests.
    PropertyDialogEditors() = {};
    InstallSortFilterDialogs();
    TPropertyDialogEditors &editors = PropertyDialogEditors();
    ASSERT_TRUE(editors.SortOrder && editors.SQLFilter && editors.DataSetFilter);

    QString order = u"Text;"_s;
    // The call that opens the dialog returns only after it is closed, so the clicks must be
    // prepared beforehand and run from the script while it is open.
    TestSupport::DialogScript script({[](QDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"Feldliste zusammenstellen"_s);
        auto *src = dlg->findChild<QListWidget *>(u"SrcList"_s);
        src->setCurrentRow(0); // sorted: "Belegdatum"
        click(dlg, u"btnInclude"_s);
        click(dlg, u"btnOK"_s);
    }});
    // order is passed by reference and rewritten on OK. The included field is appended, so "Text;"
    // becomes "Text;Datum;".
    EXPECT_TRUE(editors.SortOrder(nullptr, u"Feldliste zusammenstellen"_s, &data, order));
    EXPECT_EQ(order, u"Text;Datum;"_s);

    QString filter = u"x"_s;
    // Without a dataset the call returns false at once and must leave the caller's text alone,
    // even one like "x".
    EXPECT_FALSE(editors.DataSetFilter(nullptr, nullptr, filter)); // no dataset: no dialog
    EXPECT_EQ(filter, u"x"_s);
    PropertyDialogEditors() = {};
}

} // namespace
