/*
 * Runs the dialog for a new report through its own widgets and checks what reaches the report grid
 * and the main filter. The fixture hands it a THalvoniGrid and a TFilterGrid, and puts two
 * companies into the global master data from which the company box is filled. The dialog first
 * works on the filter grid of its own frame, which gets its conditions on the way from the first
 * page to the second. Acceptance carries title, columns and filter over to the fixture's grids,
 * while cancelling leaves them alone. Small helpers flatten grids and lists into string lists that
 * compare as one value.
 */
#include "personnelcost/forms/ufNewHalvoniReport.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/uframeHalvoniFilter.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// Expected from two paths: the button that excludes all groups and the one that excludes the
// selected ones, when the latter would empty the list.
const QString kNoGroupMessage = u"Es muss mindestens eine Gruppenspalte definiert werden!"_s;

QStringList listTexts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Every cell of a filter as "col/row:text" with the bound fields in front.
QStringList filterSnapshot(const TFilterGrid &grid)
{
    // Unbound columns keep their separator, so the place of a name in the joined string shows its
    // column. RowCount() includes row 0, so one row of conditions reads as 2.
    QStringList out{grid.FieldNames().join(u'|'), QString::number(grid.RowCount())};
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c <= TFilterGrid::DataColCount; ++c)
            if (grid.IsColumnFiltered(c))
                out << u"%1/%2:%3"_s.arg(c).arg(r).arg(grid.CellText(c, r));
    return out;
}

// The report's columns as "class:name".
QStringList reportColumns(const THalvoniGrid &grid)
{
    QStringList out;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const TPersColObject *col = grid.GetColObject(c);
        // An empty column gets its own entry instead of being skipped, so entry i still stands for
        // column i + 1 and a missing object shows up in the comparison.
        out << (col ? QString::fromLatin1(col->metaObject()->className()) + u':' + col->ColumnName()
                    : u"(empty)"_s);
    }
    return out;
}

// The grids are members and so are built anew for each test, but Responder() and MasterDataLists()
// are shared by the tests. SetUp therefore resets the one and TearDown empties the other.
class NewReportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        auto list = std::make_unique<TFirmenList>();
        // The first element fixes the pair type and the second braces convert to it. The numbers 1
        // and 12 show the padding to three digits in the company box: 001 and 012.
        for (const auto &[number, name] : {std::pair{1, u"Alpha GmbH"_s}, {12, u"Beta KG"_s}}) {
            auto item = std::make_unique<TFirmenListItem>();
            item->FIRMENNUMMER = number;
            item->Bezeichnung = name;
            list->Add(std::move(item));
        }
        MasterDataLists().FirmenList = std::move(list);
        // The arguments are column, row, operation, from and to. The result, =4711 in column 2 of
        // row 1, differs from what the wizard sets up, so a test can tell whether the filter was
        // replaced.
        mainFilter.SetColumnField(TFilterGridChange(mainFilter, u"Filter").Write(), 2,
                                  u"KOSTENSTELLE"_s);
        mainFilter.SetCondition(TFilterGridChange(mainFilter, u"Filter").Write(), 2, 1, 1,
                                u"4711"_s, QString());
        grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(), u"Alt"_s);
    }
    void TearDown() override { MasterDataLists().FirmenList.reset(); }

    QListWidget *src(QWidget *w) { return child<QListWidget>(w, u"SrcList"_s); }
    QListWidget *dst(QWidget *w) { return child<QListWidget>(w, u"DstList"_s); }
    // Leaves exactly the given texts selected. An empty list just clears the selection, and a text
    // that the list does not hold is skipped without a failure.
    void select(QListWidget *list, const QStringList &texts)
    {
        list->clearSelection();
        for (const QString &t : texts)
            for (QListWidgetItem *item : list->findItems(t, Qt::MatchExactly))
                item->setSelected(true);
    }

    THalvoniGrid grid;
    TFilterGrid mainFilter;
};

} // namespace

// Index 1 of the company box is number 12, so the first condition must read =12. Leaving the first
// page a second time must rebuild the conditions rather than add to them, hence the count of 3 at
// the end.
TEST_F(NewReportWizardTest, FreshWizardShowsTheDefaultsAndTheFilterAfterTheFirstPage)
{
    TfNewHalvoniReport wizard(grid, &mainFilter);
    EXPECT_EQ(wizard.windowTitle(), u"Neuer Bericht"_s);
    EXPECT_EQ(child<QLineEdit>(&wizard, u"edTitle"_s)->text(), u"Neuer Bericht"_s);
    EXPECT_EQ(entries(child<QComboBox>(&wizard, u"cbbFirma"_s)),
              (QStringList{u"001 Alpha GmbH"_s, u"012 Beta KG"_s}));
    EXPECT_EQ(listTexts(dst(&wizard)),
              (QStringList{u"FIRMENNUMMER"_s, u"LOHNARTENNUMMER"_s, u"PERSONALNUMMER"_s}));
    // The two lists share 62 fields: three start as groups and 59 remain to choose from. A field
    // stands in one list at a time.
    EXPECT_EQ(src(&wizard)->count(), 59);
    EXPECT_FALSE(src(&wizard)->findItems(u"FIRMENNUMMER"_s, Qt::MatchExactly).size());
    EXPECT_FALSE(child<QWidget>(&wizard, u"btPrev"_s)->isEnabled());
    EXPECT_TRUE(wizard.Frame()->Grid()->FilterDefs().Count() == 0);

    choose(child<QComboBox>(&wizard, u"cbbFirma"_s), 1);
    click(&wizard, u"btNext"_s);
    EXPECT_EQ(child<QTabWidget>(&wizard, u"PageControl"_s)->currentIndex(), 1);
    EXPECT_TRUE(child<QWidget>(&wizard, u"btPrev"_s)->isEnabled());
    const TFilterGrid &filter = *wizard.Frame()->Grid();
    EXPECT_EQ(filterSnapshot(filter),
              (QStringList{u"FIRMENNUMMER|LOHNARTENNUMMER|PERSONALNUMMER||||||||||||"_s, u"2"_s,
                           u"1/1:=12"_s, u"2/1:1033-1033"_s, u"3/1:1-9999999"_s}));
    EXPECT_EQ(wizard.Frame()->View()->columnWidth(0), 130);
    EXPECT_EQ(wizard.Frame()->View()->columnWidth(1), 160);
    EXPECT_EQ(wizard.Frame()->View()->columnWidth(2), 160);
    click(&wizard, u"btNext"_s);
    EXPECT_FALSE(child<QWidget>(&wizard, u"btNext"_s)->isEnabled());
    // back to the first page and away again: the same three conditions, not six
    click(&wizard, u"btPrev"_s);
    click(&wizard, u"btPrev"_s);
    click(&wizard, u"btNext"_s);
    EXPECT_EQ(filter.FilterDefs().Count(), 3);
    // nothing reached the report before OK
    EXPECT_EQ(mainFilter.CellText(2, 1), u"=4711"_s);
}

// OK is pressed on the second page, so the last page need not be visited. The wizard's filter
// replaces the old one completely: KOSTENSTELLE becomes a group column, yet its former condition
// =4711 is gone.
TEST_F(NewReportWizardTest, GroupsAThenBGiveTwoGroupColumnsAndOneRangeColumn)
{
    TfNewHalvoniReport wizard(grid, &mainFilter);
    const ModalRun run = runModal(wizard, [&](QDialog &d) {
        typeInto(&d, u"edTitle"_s, u"Kosten je Stelle"_s);
        click(&d, u"btNext"_s);
        click(&d, u"ExAllBtn"_s); // the last one stays
        EXPECT_EQ(listTexts(dst(&d)), QStringList{u"FIRMENNUMMER"_s});
        // With a group still selected, the included field would go to the top. Clearing the
        // selection makes KOSTENSTELLE follow FIRMENNUMMER.
        select(dst(&d), {});
        select(src(&d), {u"KOSTENSTELLE"_s});
        click(&d, u"IncludeBtn"_s);
        click(&d, u"btOK"_s);
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(Responder().Texts(), QStringList{kNoGroupMessage});
    EXPECT_EQ(grid.ReportTitle(), u"Kosten je Stelle"_s);
    EXPECT_EQ(reportColumns(grid),
              (QStringList{u"TPersColObjGroup:FIRMENNUMMER"_s, u"TPersColObjGroup:KOSTENSTELLE"_s,
                           u"TPersColObjRange:"_s + grid.GetColObject(3)->ColumnName()}));
    EXPECT_EQ(grid.GetColObject(3)->Caption(), u"{BisMonat}.{BisJahr}"_s);
    EXPECT_EQ(qobject_cast<TPersColObjGroup *>(grid.GetColObject(2))->DataFieldName(),
              u"KOSTENSTELLE"_s);
    // the main window's filter is the wizard's now
    EXPECT_EQ(filterSnapshot(mainFilter),
              (QStringList{u"FIRMENNUMMER|LOHNARTENNUMMER|PERSONALNUMMER||||||||||||"_s, u"2"_s,
                           u"1/1:=1"_s, u"2/1:1033-1033"_s, u"3/1:1-9999999"_s}));
}

// Two of three groups may go at once, as one is left. Excluding that one is refused with an error,
// and it must neither leave the list nor appear among the source fields.
TEST_F(NewReportWizardTest, ExcludingTheLastGroupIsRefused)
{
    TfNewHalvoniReport wizard(grid, &mainFilter);
    click(&wizard, u"btNext"_s);
    select(dst(&wizard), {u"FIRMENNUMMER"_s, u"PERSONALNUMMER"_s});
    click(&wizard, u"ExcludeBtn"_s);
    EXPECT_EQ(listTexts(dst(&wizard)), QStringList{u"LOHNARTENNUMMER"_s});
    EXPECT_TRUE(Responder().Texts().isEmpty());
    // The 59 fields at the start plus the two just excluded.
    EXPECT_EQ(src(&wizard)->count(), 61);
    EXPECT_FALSE(src(&wizard)->findItems(u"PERSONALNUMMER"_s, Qt::MatchExactly).isEmpty());

    select(dst(&wizard), {u"LOHNARTENNUMMER"_s});
    click(&wizard, u"ExcludeBtn"_s);
    EXPECT_EQ(Responder().Texts(), QStringList{kNoGroupMessage});
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages[0].type, mtError);
    EXPECT_EQ(listTexts(dst(&wizard)), QStringList{u"LOHNARTENNUMMER"_s});
    EXPECT_TRUE(src(&wizard)->findItems(u"LOHNARTENNUMMER"_s, Qt::MatchExactly).isEmpty());
    // the source list stays sorted
    QStringList sorted = listTexts(src(&wizard));
    sorted.sort();
    EXPECT_EQ(listTexts(src(&wizard)), sorted);
}

// The selection in the group list decides where Include puts a field: with none it is appended,
// with one it goes to the top, even though the selected ALTER stands last.
TEST_F(NewReportWizardTest, IncludeAppendsOrPutsOnTopAndUpDownReorder)
{
    TfNewHalvoniReport wizard(grid, &mainFilter);
    // the group lists act only on their page
    select(src(&wizard), {u"ALTER"_s});
    click(&wizard, u"IncludeBtn"_s);
    EXPECT_EQ(dst(&wizard)->count(), 3);

    click(&wizard, u"btNext"_s);
    select(dst(&wizard), {});
    select(src(&wizard), {u"ALTER"_s});
    click(&wizard, u"IncludeBtn"_s);
    EXPECT_EQ(listTexts(dst(&wizard)).last(), u"ALTER"_s);
    select(dst(&wizard), {u"ALTER"_s});
    select(src(&wizard), {u"KOSTENSTELLE"_s});
    click(&wizard, u"IncludeBtn"_s);
    EXPECT_EQ(listTexts(dst(&wizard)).first(), u"KOSTENSTELLE"_s);

    // Up and Down act on the current row. The entry must stay current after moving down, otherwise
    // sbUp would not bring the same one back to the top.
    dst(&wizard)->setCurrentRow(0);
    click(&wizard, u"sbDown"_s);
    EXPECT_EQ(listTexts(dst(&wizard)).mid(0, 2),
              (QStringList{u"FIRMENNUMMER"_s, u"KOSTENSTELLE"_s}));
    click(&wizard, u"sbUp"_s);
    EXPECT_EQ(listTexts(dst(&wizard)).first(), u"KOSTENSTELLE"_s);
    EXPECT_EQ(wizard.Groups(), listTexts(dst(&wizard)));

    // Takes over whatever is left, so the group list reaches the full 62 and both include buttons
    // have nothing more to act on.
    click(&wizard, u"IncAllBtn"_s);
    EXPECT_EQ(src(&wizard)->count(), 0);
    EXPECT_FALSE(child<QWidget>(&wizard, u"IncludeBtn"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&wizard, u"IncAllBtn"_s)->isEnabled());
    EXPECT_EQ(dst(&wizard)->count(), 62);
}

TEST_F(NewReportWizardTest, CancelChangesNothing)
{
    // Columns 1 and 2 enter the snapshot this way. Acceptance with the default groups would give
    // four, so an unwanted takeover could not go unnoticed.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 3);
    const QStringList columnsBefore = reportColumns(grid);
    const QStringList filterBefore = filterSnapshot(mainFilter);
    TfNewHalvoniReport wizard(grid, &mainFilter);
    const ModalRun run = runModal(wizard, [&](QDialog &d) {
        typeInto(&d, u"edTitle"_s, u"Verworfen"_s);
        click(&d, u"btNext"_s);
        select(src(&d), {u"ALTER"_s});
        click(&d, u"IncludeBtn"_s);
        click(&d, u"btNext"_s);
        click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(grid.ReportTitle(), u"Alt"_s);
    EXPECT_EQ(reportColumns(grid), columnsBefore);
    EXPECT_EQ(filterSnapshot(mainFilter), filterBefore);
}

// The key goes to the dialog itself with nothing typed before, so the defaults of the first page
// must be enough for a complete report.
TEST_F(NewReportWizardTest, F3ActsAsOk)
{
    TfNewHalvoniReport wizard(grid, &mainFilter);
    const ModalRun run = runModal(wizard, [&](QDialog &d) { QTest::keyClick(&d, Qt::Key_F3); });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(grid.ReportTitle(), u"Neuer Bericht"_s);
    EXPECT_EQ(reportColumns(grid).size(), 4); // three default groups and the range column
}
